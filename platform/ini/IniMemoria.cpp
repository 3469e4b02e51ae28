/*
 * Sections live in a vector in file order, with a map from the upper-cased name to each one's
 * position; each section keeps its entries the same way. Lookups go through Procurar and Valor.
 * Writes check names and values first, then go through Obter, which appends a missing section.
 * Erasing shifts the positions that follow, so both erase paths rebuild the index they change.
 * CarregarTexto fills this structure from text, listing unreadable lines in erros_; Texto renders
 * it back, and SalvarArquivo writes that text through a temporary file and a rename.
 */
#include "platform/ini/IniMemoria.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fiscorra::platform {

namespace fs = std::filesystem;

namespace {

// Only ASCII 'a' to 'z' are folded, by subtracting 32; bytes of multibyte UTF-8 characters are
// kept, so "ação" becomes "AçãO" and never matches "AÇÃO".
std::string Maiusculas(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

// Bytes 0 to 32 (space, tab, CR, LF and other control bytes) count as blanks; the unsigned cast
// keeps bytes 128 and up above 32, so UTF-8 text is never trimmed.
std::string_view Aparar(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// Values the text form would alter (trimmed ends, a pair of quotes taken off) are quoted.
bool PrecisaAspas(std::string_view v) {
  // An empty value is written bare, since "k=" already reads back as empty.
  if (v.empty()) return false;
  if (static_cast<unsigned char>(v.front()) <= 32 || static_cast<unsigned char>(v.back()) <= 32)
    return true;
  // Example: the value "x" with its own quotes would lose them on reading, so it is written as
  // ""x"", and reading takes off only the outer pair.
  return v.size() >= 2 && v.front() == '"' && v.back() == '"';
}

bool TemQuebra(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

void ExigirSecao(std::string_view secao) {
  // A trimmed size that differs from the raw size means blanks at an end, which reading would
  // drop: " A" is refused.
  const std::string_view a = Aparar(secao);
  if (a.empty() || a.size() != secao.size() || TemQuebra(secao) ||
      secao.find(']') != std::string_view::npos)
    throw std::invalid_argument("Nome de seção INI inválido: \"" + std::string(secao) + "\"");
}

void ExigirChave(std::string_view chave) {
  const std::string_view a = Aparar(chave);
  // front() is reached only once the emptiness test has failed; a key starting with ';' would read
  // back as a comment, one starting with '[' as a section header.
  if (a.empty() || a.size() != chave.size() || TemQuebra(chave) ||
      chave.find('=') != std::string_view::npos || chave.front() == ';' || chave.front() == '[')
    throw std::invalid_argument("Nome de chave INI inválido: \"" + std::string(chave) + "\"");
}

void ExigirValor(std::string_view chave, std::string_view valor) {
  // '=' and ';' inside a value are allowed, since reading splits only at the first '=' and checks
  // ';' only at the start of a line.
  if (TemQuebra(valor))
    throw std::invalid_argument("Valor da chave INI \"" + std::string(chave) +
                                "\" contém quebra de linha");
}

}  // namespace

TIniMemoria::TIniMemoria(std::string nomeArquivo) : nomeArquivo_(std::move(nomeArquivo)) {
  std::error_code ec;
  // The error_code overload keeps a missing or unreachable path from throwing, leaving the INI
  // empty; a file that exists but cannot be opened still throws from CarregarArquivo.
  if (!nomeArquivo_.empty() && fs::is_regular_file(nomeArquivo_, ec)) CarregarArquivo(nomeArquivo_);
}

const TIniMemoria::Secao* TIniMemoria::Procurar(std::string_view secao) const {
  const auto it = indice_.find(Maiusculas(secao));
  // The pointer refers into secoes_ and is no longer valid once a section is added or erased.
  return it == indice_.end() ? nullptr : &secoes_[it->second];
}

TIniMemoria::Secao* TIniMemoria::Procurar(std::string_view secao) {
  const auto it = indice_.find(Maiusculas(secao));
  return it == indice_.end() ? nullptr : &secoes_[it->second];
}

TIniMemoria::Secao& TIniMemoria::Obter(std::string_view secao) {
  if (Secao* s = Procurar(secao)) return *s;
  // The index entry records the size before push_back, which is the new element's position; the
  // name keeps the spelling of this first call.
  indice_.emplace(Maiusculas(secao), secoes_.size());
  secoes_.push_back(Secao{std::string(secao), {}, {}});
  return secoes_.back();
}

const std::string* TIniMemoria::Valor(const Secao& s, std::string_view chave) {
  const auto it = s.indice.find(Maiusculas(chave));
  return it == s.indice.end() ? nullptr : &s.entradas[it->second].second;
}

// After one entry is erased, each entry after it moves down one place, so every stored position
// past it would be off by one.
void TIniMemoria::ReindexarSecao(Secao& s) {
  s.indice.clear();
  for (std::size_t i = 0; i < s.entradas.size(); ++i) s.indice.emplace(Maiusculas(s.entradas[i].first), i);
}

void TIniMemoria::Reindexar() {
  indice_.clear();
  for (std::size_t i = 0; i < secoes_.size(); ++i) indice_.emplace(Maiusculas(secoes_[i].nome), i);
}

bool TIniMemoria::ExisteSecao(std::string_view secao) const { return Procurar(secao) != nullptr; }

bool TIniMemoria::ExisteChave(std::string_view secao, std::string_view chave) const {
  const Secao* s = Procurar(secao);
  return s && Valor(*s, chave);
}

std::string TIniMemoria::LerTexto(std::string_view secao, std::string_view chave,
                                  std::string_view padrao) const {
  const Secao* s = Procurar(secao);
  const std::string* v = s ? Valor(*s, chave) : nullptr;
  return v ? *v : std::string(padrao);
}

std::int64_t TIniMemoria::LerInteiro(std::string_view secao, std::string_view chave,
                                     std::int64_t padrao) const {
  const Secao* s = Procurar(secao);
  const std::string* v = s ? Valor(*s, chave) : nullptr;
  if (!v) return padrao;
  // Trace: " 0x1F " trims to "0x1F", switches to base 16 and reads 31; "+12" drops its sign and
  // reads 12; "0x" alone is not longer than 2, stays decimal and fails.
  std::string_view t = Aparar(*v);
  int base = 10;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  } else if (!t.empty() && t.front() == '+') {
    t.remove_prefix(1);
  }
  // The '+' is dropped only on the decimal path, so "+0x10" stays "0x10", decimal parsing stops at
  // 'x' and padrao is returned.
  if (t.empty() || (base == 16 && t.front() == '-')) return padrao;
  std::int64_t r = 0;
  if (base == 16) {
    // Hexadecimal is a bit pattern: "0xFFFFFFFF" is read as the unsigned value it writes.
    std::uint64_t u = 0;
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), u, 16);
    // Values above INT64_MAX give padrao rather than a negative number: "0xFFFFFFFF" gives
    // 4294967295, but sixteen F digits give padrao.
    if (ec != std::errc() || p != t.data() + t.size() ||
        u > static_cast<std::uint64_t>(INT64_MAX))
      return padrao;
    return static_cast<std::int64_t>(u);
  }
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), r, 10);
  // Trailing text ("12abc") and values outside the 64-bit range both end here with padrao.
  if (ec != std::errc() || p != t.data() + t.size()) return padrao;
  return r;
}

bool TIniMemoria::LerBooleano(std::string_view secao, std::string_view chave, bool padrao) const {
  // Words such as "true" or "yes" are not numbers, so they give padrao.
  return LerInteiro(secao, chave, padrao ? 1 : 0) != 0;
}

std::vector<std::string> TIniMemoria::Secoes() const {
  std::vector<std::string> r;
  r.reserve(secoes_.size());
  for (const Secao& s : secoes_) r.push_back(s.nome);
  return r;
}

std::vector<std::string> TIniMemoria::ChavesDaSecao(std::string_view secao) const {
  std::vector<std::string> r;
  if (const Secao* s = Procurar(secao))
    for (const auto& [k, v] : s->entradas) r.push_back(k);
  return r;
}

std::vector<std::pair<std::string, std::string>> TIniMemoria::ValoresDaSecao(
    std::string_view secao) const {
  const Secao* s = Procurar(secao);
  return s ? s->entradas : std::vector<std::pair<std::string, std::string>>{};
}

void TIniMemoria::GravarTexto(std::string_view secao, std::string_view chave,
                              std::string_view valor) {
  ExigirSecao(secao);
  ExigirChave(chave);
  ExigirValor(chave, valor);
  Secao& s = Obter(secao);
  // Replacing a value keeps the key's first spelling and its place in the section.
  const auto it = s.indice.find(Maiusculas(chave));
  if (it != s.indice.end()) {
    s.entradas[it->second].second = std::string(valor);
    return;
  }
  s.indice.emplace(Maiusculas(chave), s.entradas.size());
  s.entradas.emplace_back(std::string(chave), std::string(valor));
}

void TIniMemoria::GravarInteiro(std::string_view secao, std::string_view chave,
                                std::int64_t valor) {
  // The longest int64 text, "-9223372036854775808", is 20 characters, so to_chars always fits in
  // 24 bytes.
  char buf[24];
  const auto [p, ec] = std::to_chars(buf, buf + sizeof buf, valor);
  (void)ec;
  GravarTexto(secao, chave, std::string_view(buf, static_cast<std::size_t>(p - buf)));
}

void TIniMemoria::GravarBooleano(std::string_view secao, std::string_view chave, bool valor) {
  GravarTexto(secao, chave, valor ? "1" : "0");
}

void TIniMemoria::ApagarSecao(std::string_view secao) {
  const auto it = indice_.find(Maiusculas(secao));
  if (it == indice_.end()) return;
  // Every section after the erased one moves down, so the whole name index is rebuilt.
  secoes_.erase(secoes_.begin() + static_cast<std::ptrdiff_t>(it->second));
  Reindexar();
}

void TIniMemoria::ApagarChave(std::string_view secao, std::string_view chave) {
  Secao* s = Procurar(secao);
  if (!s) return;
  const auto it = s->indice.find(Maiusculas(chave));
  if (it == s->indice.end()) return;
  s->entradas.erase(s->entradas.begin() + static_cast<std::ptrdiff_t>(it->second));
  ReindexarSecao(*s);
}

void TIniMemoria::Limpar() {
  secoes_.clear();
  indice_.clear();
  erros_.clear();
}

void TIniMemoria::CarregarTexto(std::string_view texto) {
  Limpar();
  if (texto.substr(0, 3) == "\xEF\xBB\xBF") texto.remove_prefix(3);
  Secao* atual = nullptr;
  bool antesDaPrimeiraSecao = true;
  std::size_t pos = 0;
  // numero counts every physical line from 1, skipped ones included, so the error messages point
  // at the real line.
  for (std::size_t numero = 1; pos < texto.size(); ++numero) {
    std::size_t fim = texto.find_first_of("\r\n", pos);
    if (fim == std::string_view::npos) fim = texto.size();
    const std::string_view linha = Aparar(texto.substr(pos, fim - pos));
    pos = fim;
    if (pos < texto.size())  // CR LF, LF or a lone CR
      pos += (texto[pos] == '\r' && pos + 1 < texto.size() && texto[pos + 1] == '\n') ? 2 : 1;
    if (linha.empty() || linha.front() == ';') continue;
    // "[" alone ends with '[', not ']', so it falls through to the broken-header case; "[]" opens
    // a section with an empty name.
    if (linha.front() == '[' && linha.back() == ']' && linha.size() >= 2) {
      const std::string_view nome = Aparar(linha.substr(1, linha.size() - 2));
      atual = &Obter(nome);
      antesDaPrimeiraSecao = false;
      continue;
    }
    if (linha.front() == '[') {
      antesDaPrimeiraSecao = false;
      // Its keys must not land in the section before it, nor be dropped unsaid.
      erros_.push_back("linha " + std::to_string(numero) + ": cabeçalho de seção sem \"]\": " +
                       std::string(linha) +
                       "; as chaves que o seguem, até a próxima seção, não foram lidas");
      atual = nullptr;
      continue;
    }
    if (antesDaPrimeiraSecao) {
      // A key of no section would otherwise be lost without a word (or taken for another's).
      erros_.push_back("linha " + std::to_string(numero) + ": linha fora de qualquer seção: " +
                       std::string(linha) + "; não foi lida");
      continue;
    }
    const std::size_t igual = linha.find('=');
    if (!atual || igual == std::string_view::npos) continue;
    const std::string_view chave = Aparar(linha.substr(0, igual));
    std::string_view valor = Aparar(linha.substr(igual + 1));
    // The quote pair is taken off after trimming, so k = " a " keeps the blanks around a.
    if (valor.size() >= 2 && valor.front() == '"' && valor.back() == '"')
      valor = valor.substr(1, valor.size() - 2);
    if (chave.empty()) continue;
    // emplace fails for a key already present, so a repeated key keeps its first value and the
    // later line is dropped without an entry in erros_.
    if (atual->indice.emplace(Maiusculas(chave), atual->entradas.size()).second)
      atual->entradas.emplace_back(std::string(chave), std::string(valor));
  }
}

std::string TIniMemoria::Texto() const {
  std::string r;
  for (std::size_t i = 0; i < secoes_.size(); ++i) {
    // CR LF before each section after the first, added to the previous line's CR LF, leaves a
    // blank line between sections.
    if (i > 0) r += "\r\n";
    r += '[';
    r += secoes_[i].nome;
    r += "]\r\n";
    for (const auto& [k, v] : secoes_[i].entradas) {
      r += k;
      r += '=';
      if (PrecisaAspas(v)) {
        r += '"';
        r += v;
        r += '"';
      } else {
        r += v;
      }
      r += "\r\n";
    }
  }
  return r;
}

void TIniMemoria::CarregarArquivo(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) throw std::runtime_error("Não foi possível ler o arquivo INI: " + caminho);
  const std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) throw std::runtime_error("Não foi possível ler o arquivo INI: " + caminho);
  CarregarTexto(texto);
}

void TIniMemoria::SalvarArquivo(const std::string& caminho) const {
  const auto falha = [&caminho](const char* passo) {
    return std::runtime_error(std::string("Não foi possível gravar o arquivo INI (") + passo +
                              "): " + caminho + ": " + std::strerror(errno));
  };
  if (caminho.empty()) throw std::runtime_error("Nome do arquivo INI não informado");
  mode_t modo = S_IRUSR | S_IWUSR;
  struct stat st {};
  // An existing file lends its permission bits, including the special bits kept by the 07777 mask;
  // a new one gets owner read and write only.
  if (::stat(caminho.c_str(), &st) == 0) modo = st.st_mode & 07777;

  std::string temp = caminho + ".XXXXXX";
  // mkstemp fills in the XXXXXX suffix and creates the file in the same folder as the target, so
  // the final rename stays on one file system.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw falha("temporário");
  const std::string texto = Texto();
  std::size_t feito = 0;
  bool ok = ::fchmod(fd, modo) == 0;
  while (ok && feito < texto.size()) {
    const ssize_t n = ::write(fd, texto.data() + feito, texto.size() - feito);
    // An interrupted write is retried; a zero-byte write counts as failure so the loop cannot spin
    // forever.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) feito += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // errno is saved before close can overwrite it, so a failed write, fchmod or fsync reports its
  // own error.
  const int erro = errno;
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(temp.c_str(), caminho.c_str()) != 0) {
    // When every step up to close succeeded, the failure was the rename, and its errno is the one
    // reported.
    const int e = ok ? errno : erro;
    ::unlink(temp.c_str());
    errno = e;
    throw falha("escrita");
  }
}

// An empty NomeArquivo makes SalvarArquivo raise before any file is touched.
void TIniMemoria::Salvar() const { SalvarArquivo(nomeArquivo_); }

}  // namespace fiscorra::platform
