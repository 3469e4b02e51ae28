// Files and folders: the program's folder, listing and deleting by mask, writing and logging.

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Texto.h"

namespace fiscorra::core {

namespace fs = std::filesystem;

namespace {

// Folder part of a mask (with its trailing "/", empty when none) and the name pattern.
std::pair<std::string, std::string> DividirMascara(std::string_view mascara) {
  const std::size_t barra = mascara.rfind('/');
  if (barra == std::string_view::npos) return {std::string(), std::string(mascara)};
  return {std::string(mascara.substr(0, barra + 1)), std::string(mascara.substr(barra + 1))};
}

// Yields one entry per code point, with only ASCII letters upper-cased. Matching therefore ignores
// case for ASCII alone, and "?" stands for one code point rather than one byte.
std::vector<char32_t> Codigos(std::string_view s) {
  std::vector<char32_t> r;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const char32_t c = Utf8Proximo(s, pos);
    r.push_back(c < 128 ? static_cast<char32_t>(MaiusculaAscii(static_cast<char>(c))) : c);
  }
  return r;
}

// "*" any run of characters, "?" one character; letters compared without regard to case.
bool CasaCuringa(const std::vector<char32_t>& p, const std::vector<char32_t>& n) {
  // Matches greedily and backtracks to the last "*" seen. estrela holds that star's place in the
  // pattern and marca the name position it was tried from; each mismatch lets the star absorb one
  // more character. For "A*C" against "ABBC", the star grows over "B", then "BB", and then "C"
  // matches.
  std::size_t i = 0, j = 0, estrela = std::string::npos, marca = 0;
  while (j < n.size()) {
    if (i < p.size() && (p[i] == '?' || p[i] == n[j])) {
      ++i;
      ++j;
    } else if (i < p.size() && p[i] == '*') {
      estrela = i++;
      marca = j;
    } else if (estrela != std::string::npos) {
      i = estrela + 1;
      j = ++marca;
    } else {
      return false;
    }
  }
  while (i < p.size() && p[i] == '*') ++i;
  return i == p.size();
}

// Converts the pattern once and reuses it for the retry. For "NOTA.*" against "NOTA", the first
// test fails because a "." is required, and the retry against "NOTA." succeeds with the star
// taking nothing.
bool CasaMascara(const std::string& padrao, const std::string& nome) {
  const auto p = Codigos(padrao);
  if (CasaCuringa(p, Codigos(nome))) return true;
  // As on the original platform, "name.*" also matches a name without an extension.
  return padrao.size() >= 2 && padrao.compare(padrao.size() - 2, 2, ".*") == 0 &&
         nome.find('.') == std::string::npos && CasaCuringa(p, Codigos(nome + "."));
}

// Holds the name as listed, the full path used for stat and removal, and whether the entry is a
// folder.
struct Entrada {
  std::string nome;
  fs::path caminho;
  bool pasta = false;
};

// Entries of the mask's folder whose names match and do not contain "..".
std::vector<Entrada> Enumerar(std::string_view mascara) {
  const auto [pasta, padrao] = DividirMascara(mascara);
  std::vector<Entrada> r;
  std::error_code ec;
  // The error_code overloads mean a folder that cannot be opened gives an empty list rather than
  // an exception.
  fs::directory_iterator it(pasta.empty() ? fs::path(".") : fs::path(pasta),
                            fs::directory_options::skip_permission_denied, ec);
  // The loop stops at the first read error and keeps the entries gathered so far.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string nome = it->path().filename().string();
    // Names containing ".." are left out whatever the pattern says.
    if (nome.find("..") != std::string::npos || !CasaMascara(padrao, nome)) continue;
    std::error_code ec2;
    // If the type cannot be read, is_directory returns false, so the entry counts as a file.
    const bool ehPasta = it->is_directory(ec2);
    r.push_back({std::move(nome), it->path(), ehPasta});
  }
  return r;
}

[[noreturn]] void ErroArquivo(std::string_view acao, const fs::path& p, int erro) {
  throw Exception(std::string(acao) + " " + p.string() + ": " +
                  std::error_code(erro, std::system_category()).message());
}

// write may take fewer bytes than asked, so the loop repeats on the rest and retries EINTR. Any
// other failure returns false with errno left for the caller.
bool GravarTudo(int fd, std::string_view dados) {
  while (!dados.empty()) {
    const ssize_t n = ::write(fd, dados.data(), dados.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    dados.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A temporary file beside `alvo` holding `dados`, written whole and flushed to the disk; the
// caller renames it to its place. `modo` is the mode of the file it stands in for (0 for none).
fs::path TemporarioCompleto(const fs::path& alvo, std::string_view dados, mode_t modo) {
  // The temporary file goes in the target's own folder, so the later rename stays within one file
  // system.
  const fs::path pasta = alvo.has_parent_path() ? alvo.parent_path() : fs::path(".");
  std::random_device rd;
  fs::path temp;
  int fd = -1;
  for (int tentativa = 0; fd < 0 && tentativa < 20; ++tentativa) {
    // The hidden name carries a random number. O_EXCL refuses an existing name, so another
    // writer's file is never reused; only EEXIST leads to another try, up to 20.
    temp = pasta / ("." + alvo.filename().string() + "." + std::to_string(rd()) + ".tmp");
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) ErroArquivo("Erro ao criar o arquivo", alvo, errno);
  }
  // If all 20 names were taken, the error is reported as EEXIST.
  if (fd < 0) ErroArquivo("Erro ao criar o arquivo", alvo, EEXIST);

  int erro = 0;
  // Carries the replaced file's permission bits over. With 0, the mode given to open (0666 less
  // the umask) stands.
  if (modo != 0) ::fchmod(fd, modo & 07777);
  // fsync runs before the rename so the data are on disk before the name points to them. erro
  // keeps the first errno seen.
  if (!GravarTudo(fd, dados) || ::fsync(fd) != 0) erro = errno;
  // An error from close counts only when nothing failed before it.
  if (::close(fd) != 0 && erro == 0) erro = errno;
  if (erro != 0) {
    ::unlink(temp.c_str());
    ErroArquivo("Erro ao gravar o arquivo", alvo, erro);
  }
  return temp;
}

// Makes a rename in `pasta` durable.
void SincronizarPasta(const fs::path& alvo) {
  const fs::path pasta = alvo.has_parent_path() ? alvo.parent_path() : fs::path(".");
  // If the folder cannot be opened, nothing is done and no error is raised.
  const int fdPasta = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fdPasta >= 0) {
    ::fsync(fdPasta);
    ::close(fdPasta);
  }
}

// Writes `dados` to a new file in the target's folder and renames it over the target, so the
// previous copy survives any failure.
void SubstituirArquivo(fs::path alvo, std::string_view dados) {
  std::error_code ec;
  // A link is resolved so the rename replaces the file it points to rather than the link itself.
  // If resolution fails, the link path is used.
  if (fs::is_symlink(alvo, ec)) {
    const fs::path real = fs::weakly_canonical(alvo, ec);
    if (!ec) alvo = real;
  }
  struct stat antigo {};
  // Reads the old file's mode so the new copy keeps the same permissions.
  const bool existia = ::stat(alvo.c_str(), &antigo) == 0;
  const fs::path temp = TemporarioCompleto(alvo, dados, existia ? antigo.st_mode : 0);
  // rename swaps the name in one step, so readers see either the old content or the new, never a
  // partial file.
  if (::rename(temp.c_str(), alvo.c_str()) != 0) {
    const int erro = errno;
    ::unlink(temp.c_str());
    ErroArquivo("Erro ao gravar o arquivo", alvo, erro);
  }
  SincronizarPasta(alvo);
}

void AcrescentarArquivo(const fs::path& p, std::string_view dados) {
  // With O_APPEND, every write lands at the current end even while others are appending.
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) ErroArquivo("Erro ao abrir o arquivo", p, errno);
  // Other writers (another log line, another process) wait for this one.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  // errno is captured right after the write, before close can change it.
  int erro = GravarTudo(fd, dados) ? 0 : errno;
  if (::close(fd) != 0 && erro == 0) erro = errno;
  if (erro != 0) ErroArquivo("Erro ao gravar o arquivo", p, erro);
}

}  // namespace

// Trims first, then adds "/" only to non-empty text: " /tmp " becomes "/tmp/" and "" stays "".
std::string PastaComBarra(std::string_view caminho) {
  std::string t = Trim(caminho);
  if (!t.empty() && t.back() != '/') t += '/';
  return t;
}

// The folder is chosen in this order: FISCORRA_HOME when set and non-empty; the executable's
// folder when it is writable; otherwise a "fiscorra" folder under XDG_DATA_HOME (accepted only
// when absolute) or under HOME/.local/share.
std::string PastaAplicacao() {
  if (const char* casa = std::getenv("FISCORRA_HOME"); casa && *casa) return PastaComBarra(casa);
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && ::access(exe.parent_path().c_str(), W_OK) == 0)
    return PastaComBarra(exe.parent_path().string());
  fs::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = fs::path(home) / ".local" / "share";
  // ec here still comes from read_symlink. With no base folder, the result is the executable's
  // folder even though it is not writable, or "./" when the link could not be read.
  if (base.empty()) return ec ? std::string("./") : PastaComBarra(exe.parent_path().string());
  const fs::path pasta = base / "fiscorra";
  // A failure to create the folder is ignored, and its path is returned anyway.
  fs::create_directories(pasta, ec);
  return PastaComBarra(pasta.string());
}

void ListarArquivos(std::string_view mascara, TStringList& lista, bool comCaminho,
                    int modoOrdenacao, int ordem) {
  lista.Clear();
  // The prefix is the mask's folder part exactly as written, not a resolved path.
  const std::string prefixo = comCaminho ? DividirMascara(mascara).first : std::string();
  std::vector<std::string> textos;
  for (const Entrada& e : Enumerar(mascara)) {
    std::string texto = prefixo + e.nome;
    // In mode 1, each text gets a 14-digit "yyyymmddhhnnss|" prefix, so a plain text sort orders
    // entries by modification time. When stat fails, the date 0 is formatted instead.
    if (modoOrdenacao == 1) {
      struct stat st {};
      const TDateTime quando = ::stat(e.caminho.c_str(), &st) == 0 ? DeUnixLocal(st.st_mtime) : 0;
      texto = DataHoraCompacta(quando) + "|" + texto;
    }
    textos.push_back(std::move(texto));
  }
  // Mode 0 keeps the order the folder was read in. Any other non-zero mode sorts
  // case-insensitively, and stable_sort keeps equal texts in the order they were read.
  if (modoOrdenacao != 0) {
    std::stable_sort(textos.begin(), textos.end(), [](const std::string& a, const std::string& b) {
      return CompararSemCaixa(a, b) < 0;
    });
    if (modoOrdenacao == 1)
      for (std::string& t : textos) t.erase(0, t.find('|') + 1);
    // Order 2 reverses the list, giving descending order; any other value keeps it ascending.
    if (ordem == 2) std::reverse(textos.begin(), textos.end());
  }
  for (std::string& t : textos) lista.Add(std::move(t));
}

// Returns true when at least one name matches, folders included.
bool ExisteArquivoMascara(std::string_view mascara) { return !Enumerar(mascara).empty(); }

// Matching folders are skipped. Removal stops at the first failure only when levantarErro is set,
// and files already removed stay removed.
void ApagarArquivos(std::string_view mascara, bool levantarErro) {
  const std::string pasta = DividirMascara(mascara).first;
  for (const Entrada& e : Enumerar(mascara)) {
    if (e.pasta) continue;
    std::error_code ec;
    fs::remove(e.caminho, ec);
    if (ec && levantarErro) throw Exception("Erro ao apagar: " + pasta + e.nome);
  }
}

void GravarTextoArquivo(std::string_view nomeArquivo, std::string_view texto, bool acrescentar,
                        bool quebraLinha, bool criarPasta) {
  // An empty file name does nothing at all.
  if (nomeArquivo.empty()) return;
  const fs::path p{std::string(nomeArquivo)};
  std::error_code ec;
  const bool existe = fs::exists(p, ec);
  // An existing file with empty text is left as it is, even in replace mode, so it is neither
  // emptied nor given a bare line break.
  if (existe && texto.empty()) return;
  // Missing folders are created only for a new file and only when asked.
  if (!existe && criarPasta && p.has_parent_path() && !fs::exists(p.parent_path(), ec)) {
    fs::create_directories(p.parent_path(), ec);
    if (ec) ErroArquivo("Erro ao criar a pasta", p.parent_path(), ec.value());
  }
  std::string dados(texto);
  // The line break is CR LF.
  if (quebraLinha) dados += "\r\n";
  // Appending works under the lock; replacing goes through a temporary file and a rename.
  if (acrescentar)
    AcrescentarArquivo(p, dados);
  else
    SubstituirArquivo(p, dados);
}

void GravarArquivo(std::string_view nomeArquivo, std::string_view texto) {
  GravarTextoArquivo(nomeArquivo, texto, false, false, false);
}

bool GravarArquivoNovo(std::string_view nomeArquivo, std::string_view texto) {
  const fs::path alvo{std::string(nomeArquivo)};
  std::error_code ec;
  // symlink_status does not follow links, so anything already at the name, even a link pointing
  // nowhere, returns false with nothing written.
  if (fs::symlink_status(alvo, ec).type() != fs::file_type::not_found && !ec) return false;
  const fs::path temp = TemporarioCompleto(alvo, texto, 0);
  // The name is taken only while it is free: a file another writer put there meanwhile stays.
  int erro = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, alvo.c_str(), RENAME_NOREPLACE) == 0
                 ? 0
                 : errno;
  // Some file systems reject RENAME_NOREPLACE, which shows as EINVAL or ENOSYS. In that case link,
  // which also fails with EEXIST on a taken name, is used instead. Every path removes the
  // temporary name.
  if (erro == EINVAL || erro == ENOSYS) {
    // A file system without that rename: a hard link takes the name only while it is free too.
    erro = ::link(temp.c_str(), alvo.c_str()) == 0 ? 0 : errno;
    ::unlink(temp.c_str());
  } else if (erro != 0) {
    ::unlink(temp.c_str());
  }
  // A name taken by another writer is a plain false, not an exception.
  if (erro == EEXIST) return false;
  if (erro != 0) ErroArquivo("Erro ao gravar o arquivo", alvo, erro);
  SincronizarPasta(alvo);
  return true;
}

// An empty file name turns logging off. Each line is appended with CR LF.
void AnotarLog(std::string_view nomeArquivo, std::string_view linha, bool traduzir) noexcept {
  if (nomeArquivo.empty()) return;
  try {
    GravarTextoArquivo(nomeArquivo, traduzir ? TraduzirControles(linha) : std::string(linha), true,
                       true, false);
  } catch (...) {
    // Logging never disturbs the caller.
  }
}

std::string TraduzirControles(std::string_view s) {
  // Control codes without a name here are written in the numeric "[n]" form.
  static constexpr const char* kNomes[32] = {
      "[NUL]", "[SOH]", "[STX]", "[ETX]", nullptr, "[ENQ]", "[ACK]", nullptr,
      "[BS]",  "[TAB]", "[LF]",  nullptr, "[FF]",  "[CR]",  nullptr, nullptr,
      nullptr, "[WAK]", nullptr, nullptr, nullptr, "[NAK]", nullptr, nullptr,
      nullptr, nullptr, nullptr, "[ESC]", "[FS]",  "[GS]",  nullptr, nullptr};
  std::string r;
  r.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t antes = pos;
    char32_t c = Utf8Proximo(s, pos);
    // A byte that is not part of valid UTF-8 is shown by its own value.
    if (c == 0xFFFD && pos - antes == 1) c = static_cast<unsigned char>(s[antes]);
    // Only printable ASCII is copied as is. DEL and every code point above it are numbered, so "ã"
    // becomes "[227]".
    if (c >= 32 && c <= 126) {
      r += static_cast<char>(c);
    } else if (c < 32 && kNomes[c]) {
      r += kNomes[c];
    } else {
      r += "[" + std::to_string(static_cast<std::uint32_t>(c)) + "]";
    }
  }
  return r;
}

// Returns fewer than n only at end of file and retries EINTR. An error returns -1 even after a
// partial read.
long long LerAte(int fd, char* destino, std::size_t n) {
  std::size_t lidos = 0;
  while (lidos < n) {
    const ssize_t r = ::read(fd, destino + lidos, n - lidos);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    lidos += static_cast<std::size_t>(r);
  }
  return static_cast<long long>(lidos);
}

}  // namespace fiscorra::core
