#include "platform/wincompat/certstore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

namespace fiscorra::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kArquivoSegredo = "store.secret";
constexpr const char* kExtensaoEntrada = ".pem";
constexpr std::size_t kTamanhoMaximoEntrada = 1024 * 1024;

std::string Ambiente(const char* nome) {
  const char* v = std::getenv(nome);
  return v != nullptr ? std::string(v) : std::string();
}

// Creates the folder and the missing ones above it, each 0700.
bool CriarPastaPrivada(const fs::path& pasta) {
  std::error_code erro;
  if (fs::is_directory(pasta, erro)) return true;
  if (pasta.has_parent_path() && pasta.parent_path() != pasta &&
      !CriarPastaPrivada(pasta.parent_path()))
    return false;
  return ::mkdir(pasta.c_str(), 0700) == 0 || errno == EEXIST;
}

bool LerArquivoLimitado(const fs::path& caminho, std::string& conteudo) {
  std::error_code erro;
  const auto tamanho = fs::file_size(caminho, erro);
  if (erro || tamanho > kTamanhoMaximoEntrada) return false;
  std::ifstream f(caminho, std::ios::binary);
  if (!f) return false;
  conteudo.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return static_cast<bool>(f) || f.eof();
}

// Writes through a new 0600 file in the same folder, renamed over the target.
bool GravarArquivoPrivado(const fs::path& destino, std::string_view conteudo) {
  std::string modelo = (destino.parent_path() / ".entrada-XXXXXX").string();
  const int fd = ::mkstemp(modelo.data());
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  bool ok = true;
  for (std::size_t feito = 0; ok && feito < conteudo.size();) {
    const ssize_t n = ::write(fd, conteudo.data() + feito, conteudo.size() - feito);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) feito += static_cast<std::size_t>(n);
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(modelo.c_str(), destino.c_str()) == 0;
  if (!ok) ::unlink(modelo.c_str());
  return ok;
}

// The secret that encrypts the private keys of the store entries: 32 random bytes in
// hexadecimal, made on first need.
bool SegredoDoStore(bool criar, std::string& segredo) {
  static std::mutex trava;
  std::lock_guard<std::mutex> guarda(trava);
  const fs::path raiz = PastaStoreCertificados();
  const fs::path arquivo = raiz / kArquivoSegredo;
  if (LerArquivoLimitado(arquivo, segredo) && segredo.size() >= 32) return true;
  segredo.clear();
  if (!criar || !CriarPastaPrivada(raiz)) return false;
  unsigned char aleatorio[32];
  if (RAND_bytes(aleatorio, sizeof aleatorio) != 1) return false;
  const std::string novo =
      Hexadecimal(std::string_view(reinterpret_cast<char*>(aleatorio), sizeof aleatorio), true);
  OPENSSL_cleanse(aleatorio, sizeof aleatorio);
  const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) {
    // Another process made it first.
    return errno == EEXIST && LerArquivoLimitado(arquivo, segredo) && segredo.size() >= 32;
  }
  const bool ok = ::write(fd, novo.data(), novo.size()) == static_cast<ssize_t>(novo.size());
  ::close(fd);
  if (ok) segredo = novo;
  return ok;
}

// Key of a store entry, decrypted on first use.
class ChaveDaEntrada : public ChavePrivada {
public:
  ChaveDaEntrada(std::string pemCifrado, std::string container)
      : pem_(std::move(pemCifrado)), container_(std::move(container)) {}
  ~ChaveDaEntrada() override { EVP_PKEY_free(chave_); }
  bool EmHardware() const override { return false; }
  bool Exportavel() const override { return true; }
  EVP_PKEY* Evp() override {
    std::lock_guard<std::mutex> guarda(trava_);
    if (chave_ != nullptr) return chave_;
    std::string segredo;
    if (SegredoDoStore(false, segredo)) {
      BIO* bio = BIO_new_mem_buf(pem_.data(), static_cast<int>(pem_.size()));
      chave_ = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, segredo.data());
      BIO_free(bio);
      OPENSSL_cleanse(segredo.data(), segredo.size());
    }
    if (chave_ == nullptr) DefinirErroCripto(erro_cripto::kChaveCorrompida);
    return chave_;
  }
  std::uint32_t DefinirPin(const std::string&) override { return 0; }
  std::string NomeProvedor() const override { return "Fiscorra Certificate Store"; }
  std::string NomeContainer() const override { return container_; }

private:
  std::mutex trava_;
  std::string pem_;
  std::string container_;
  EVP_PKEY* chave_ = nullptr;
};

std::shared_ptr<Certificado> LerEntrada(const fs::path& arquivo) {
  std::string texto;
  if (!LerArquivoLimitado(arquivo, texto)) return nullptr;
  BIO* bio = BIO_new_mem_buf(texto.data(), static_cast<int>(texto.size()));
  X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (x == nullptr) return nullptr;
  std::shared_ptr<ChavePrivada> chave;
  static constexpr std::string_view kInicio = "-----BEGIN ENCRYPTED PRIVATE KEY-----";
  static constexpr std::string_view kFim = "-----END ENCRYPTED PRIVATE KEY-----";
  const std::size_t i = texto.find(kInicio);
  const std::size_t f = i == std::string::npos ? i : texto.find(kFim, i);
  if (f != std::string::npos)
    chave = std::make_shared<ChaveDaEntrada>(texto.substr(i, f + kFim.size() - i) + "\n",
                                             arquivo.filename().string());
  auto c = Certificado::DeX509(x, chave);
  X509_free(x);
  return c;
}

bool NomeDeStoreValido(std::string_view nome) {
  return !nome.empty() && nome.size() <= 255 && nome != "." && nome != ".." &&
         nome.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::mutex g_seletorTrava;
SeletorCertificado g_seletor;
PedidoPinToken g_pedidoPin;

}  // namespace

fs::path PastaStoreCertificados() {
  const std::string propria = Ambiente("FSC_CERTSTORE");
  if (!propria.empty()) return fs::path(propria);
  const std::string xdg = Ambiente("XDG_DATA_HOME");
  if (!xdg.empty()) return fs::path(xdg) / "fiscorra" / "certstore";
  return fs::path(Ambiente("HOME")) / ".local" / "share" / "fiscorra" / "certstore";
}

std::shared_ptr<StoreCertificados> StoreCertificados::AbrirMemoria(std::string nome) {
  std::shared_ptr<StoreCertificados> s(new StoreCertificados());
  s->nome_ = std::move(nome);
  return s;
}

std::shared_ptr<StoreCertificados> StoreCertificados::AbrirSistema(LocalStore local,
                                                                   std::string_view nome,
                                                                   bool somenteLeitura) {
  if (local == LocalStore::Memoria) return AbrirMemoria();
  if (local == LocalStore::ActiveDirectory) {
    DefinirErroCripto(erro_cripto::kNaoEncontrado);
    return nullptr;
  }
  if (!NomeDeStoreValido(nome)) {
    DefinirErroCripto(erro_cripto::kParametroInvalido);
    return nullptr;
  }
  std::shared_ptr<StoreCertificados> s(new StoreCertificados());
  s->local_ = local;
  s->nome_ = std::string(nome);
  s->somenteLeitura_ = somenteLeitura || local == LocalStore::SmartCard;
  if (local != LocalStore::SmartCard) {
    s->pasta_ = PastaStoreCertificados() /
                (local == LocalStore::MaquinaLocal ? "LocalMachine" : "CurrentUser") / s->nome_;
    std::error_code erro;
    if (!somenteLeitura && !CriarPastaPrivada(s->pasta_)) {
      DefinirErroCripto(erro_cripto::kAcessoNegado);
      return nullptr;
    }
    if (fs::exists(s->pasta_, erro)) {
      std::vector<fs::path> arquivos;
      fs::directory_iterator it(s->pasta_, erro);
      if (erro) {
        DefinirErroCripto(erro_cripto::kAcessoNegado);
        return nullptr;
      }
      for (const auto& e : it)
        if (e.path().extension() == kExtensaoEntrada && e.is_regular_file(erro))
          arquivos.push_back(e.path());
      std::sort(arquivos.begin(), arquivos.end());
      for (const auto& a : arquivos)
        if (auto c = LerEntrada(a)) s->itens_.push_back(std::move(c));
    }
  }
  // Certificates of the smart cards present show in the user's personal store.
  if (local == LocalStore::SmartCard || (local == LocalStore::UsuarioAtual && s->nome_ == "My")) {
    auto tokens = CertificadosDosTokens();
    s->itens_.insert(s->itens_.end(), tokens.begin(), tokens.end());
  }
  return s;
}

std::shared_ptr<Certificado> StoreCertificados::ProcurarPorSerie(std::string_view numeroSerie) const {
  for (const auto& c : itens_)
    if (c->NumeroSerie() == numeroSerie) return c;
  DefinirErroCripto(erro_cripto::kNaoEncontrado);
  return nullptr;
}

bool StoreCertificados::Adicionar(const std::shared_ptr<Certificado>& certificado, bool substituir) {
  if (certificado == nullptr) {
    DefinirErroCripto(erro_cripto::kParametroInvalido);
    return false;
  }
  if (somenteLeitura_) {
    DefinirErroCripto(erro_cripto::kAcessoNegado);
    return false;
  }
  // One entry per certificate; a folder store names its files by serial number.
  const std::string serie = certificado->NumeroSerie();
  auto existente = std::find_if(itens_.begin(), itens_.end(), [&](const auto& c) {
    return c->Der() == certificado->Der() || (!pasta_.empty() && c->NumeroSerie() == serie);
  });
  if (existente != itens_.end() && !substituir) {
    DefinirErroCripto(erro_cripto::kParametroInvalido);
    return false;
  }
  if (!pasta_.empty() && !GravarEntrada(*certificado)) return false;
  if (existente != itens_.end())
    *existente = certificado;
  else
    itens_.push_back(certificado);
  return true;
}

bool StoreCertificados::GravarEntrada(const Certificado& certificado) {
  const std::string serie = certificado.NumeroSerie();
  if (serie.empty() || !CriarPastaPrivada(pasta_)) {
    DefinirErroCripto(erro_cripto::kAcessoNegado);
    return false;
  }
  BIO* bio = BIO_new(BIO_s_mem());
  bool ok = PEM_write_bio_X509(bio, certificado.X509Ptr()) == 1;
  if (ok && certificado.TemChave()) {
    auto chave = certificado.Chave();
    EVP_PKEY* evp = chave->Exportavel() ? chave->Evp() : nullptr;
    if (evp != nullptr) {
      std::string segredo;
      ok = SegredoDoStore(true, segredo) &&
           PEM_write_bio_PKCS8PrivateKey(bio, evp, EVP_aes_256_cbc(), segredo.data(),
                                         static_cast<int>(segredo.size()), nullptr,
                                         nullptr) == 1;
      OPENSSL_cleanse(segredo.data(), segredo.size());
    }
  }
  if (ok) {
    char* dados = nullptr;
    const long n = BIO_get_mem_data(bio, &dados);
    ok = GravarArquivoPrivado(pasta_ / (serie + kExtensaoEntrada),
                              std::string_view(dados, static_cast<std::size_t>(n)));
  }
  BIO_free(bio);
  if (!ok) DefinirErroCripto(erro_cripto::kAcessoNegado);
  return ok;
}

void StoreCertificados::Fechar() { itens_.clear(); }

// --- Adding a PFX to a store ------------------------------------------------------------------

std::shared_ptr<Certificado> AdicionarPfxAoStore(std::string_view dados, const std::string& senha,
                                                 LocalStore local, std::string_view nome) {
  // Exportable, so the store can keep the key in its own (encrypted) entry.
  auto pfx = ImportarPfx(dados, senha, true);
  if (pfx == nullptr) return nullptr;
  std::shared_ptr<Certificado> certificado;
  for (const auto& c : pfx->Certificados())
    if (c->TemChave()) {
      certificado = c;
      break;
    }
  if (certificado == nullptr) {
    DefinirErroCripto(erro_cripto::kChaveNaoEncontrada);
    return nullptr;
  }
  auto store = StoreCertificados::AbrirSistema(local, nome, false);
  if (store == nullptr || !store->Adicionar(certificado, true)) return nullptr;
  return certificado;
}

// --- Certificate picker ----------------------------------------------------------------------

void DefinirSeletorCertificado(SeletorCertificado seletor) {
  std::lock_guard<std::mutex> guarda(g_seletorTrava);
  g_seletor = std::move(seletor);
}

std::vector<std::size_t> SelecionarCertificados(
    const std::vector<std::shared_ptr<Certificado>>& candidatos,
    const PedidoSelecaoCertificado& pedido) {
  SeletorCertificado seletor;
  {
    std::lock_guard<std::mutex> guarda(g_seletorTrava);
    seletor = g_seletor;
  }
  std::vector<std::size_t> escolhidos;
  if (seletor) escolhidos = seletor(candidatos, pedido);
  std::erase_if(escolhidos, [&](std::size_t i) { return i >= candidatos.size(); });
  // A single choice keeps the first the picker gave.
  if (!pedido.Multipla && escolhidos.size() > 1)
    escolhidos.erase(escolhidos.begin() + 1, escolhidos.end());
  if (escolhidos.empty()) DefinirErroCripto(erro_cripto::kCancelado);
  return escolhidos;
}

void DefinirPedidoPinToken(PedidoPinToken pedido) {
  std::lock_guard<std::mutex> guarda(g_seletorTrava);
  g_pedidoPin = std::move(pedido);
}

PedidoPinToken PedidoPinTokenAtual() {
  std::lock_guard<std::mutex> guarda(g_seletorTrava);
  return g_pedidoPin;
}

}  // namespace fiscorra::platform
