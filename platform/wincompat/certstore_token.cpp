// Certificates and keys on PKCS#11 tokens (smart cards, USB keys) through libp11.

#include <dlfcn.h>
#include <libp11.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/wincompat/certstore.h"

namespace fiscorra::platform {

namespace {

// PKCS#11 return values the PIN check tells apart.
constexpr unsigned long kCkrPinIncorreto = 0xA0;
constexpr unsigned long kCkrPinInvalido = 0xA1;
constexpr unsigned long kCkrPinTamanho = 0xA2;
constexpr unsigned long kCkrPinBloqueado = 0xA4;
constexpr unsigned long kCkrUsuarioJaLogado = 0x100;

// The loaded module (its context and its slots), shared by every token key; one per process,
// never released (see Sessao): the context stays held here for the life of the process.
struct SessaoTokens {
  SessaoTokens(PKCS11_CTX* contexto, PKCS11_SLOT* lista, unsigned int quantidade)
      : ctx(contexto), slots(lista), n(quantidade) {}
  SessaoTokens(const SessaoTokens&) = delete;
  SessaoTokens& operator=(const SessaoTokens&) = delete;

  PKCS11_CTX* const ctx;
  PKCS11_SLOT* const slots;
  const unsigned int n;
  std::mutex trava;
  // Counts logins and logouts: each one frees the library's key objects, so a key found
  // before is stale afterwards. Guarded by `trava`.
  unsigned long geracao = 0;
};

SessaoTokens* CarregarModulo() {
  const char* proprio = std::getenv("FSC_PKCS11_MODULE");
  std::vector<std::string> modulos;
  if (proprio != nullptr && *proprio != '\0')
    modulos.emplace_back(proprio);
  else
    modulos = {"p11-kit-proxy.so", "libp11-kit.so.0"};
  for (const std::string& m : modulos) {
    // The token library prints the loader's error on stderr for a module that is not
    // installed (p11-kit-proxy.so is optional); try it quietly first and pass over it.
    void* teste = dlopen(m.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (teste == nullptr) continue;
    dlclose(teste);
    PKCS11_CTX* ctx = PKCS11_CTX_new();
    if (ctx == nullptr) break;
    PKCS11_SLOT* slots = nullptr;
    unsigned int n = 0;
    if (PKCS11_CTX_load(ctx, m.c_str()) == 0) {
      if (PKCS11_enumerate_slots(ctx, &slots, &n) == 0)
        return new SessaoTokens(ctx, slots, n);
      PKCS11_CTX_unload(ctx);
    }
    PKCS11_CTX_free(ctx);
  }
  ERR_clear_error();
  return nullptr;
}

// Loaded on first need and kept until the process ends, deliberately never finalised: keys
// handed out refer to its slots, and at exit the modules tear themselves down (p11-kit's and
// SoftHSM's own exit-time clean-up, in an order no static of ours can be placed before), so
// finalising from a destructor of ours called into a module already half gone and crashed the
// program on its way out. The system closes the token sessions with the process.
SessaoTokens* Sessao() {
  static SessaoTokens* const sessao = CarregarModulo();
  return sessao;
}


class ChaveToken : public ChavePrivada {
public:
  // The key is found by the certificate's id: libp11 frees its cached certificate and key
  // objects on every login and logout, so none of them is kept here.
  ChaveToken(SessaoTokens* sessao, PKCS11_SLOT* slot, const PKCS11_CERT& cert)
      : sessao_(sessao),
        slot_(slot),
        id_(reinterpret_cast<const char*>(cert.id), cert.id_len) {}
  ~ChaveToken() override { EVP_PKEY_free(evp_); }

  bool EmHardware() const override { return true; }
  bool Exportavel() const override { return false; }

  EVP_PKEY* Evp() override {
    if (EVP_PKEY* k = Procurar()) return k;
    // Not logged in: the installed prompt may ask the operator for the PIN (once per need; the
    // prompt presents it through DefinirPin, which takes the session lock itself).
    thread_local bool pedindo = false;
    if (auto pedido = PedidoPinTokenAtual(); pedido && !pedindo) {
      pedindo = true;
      bool logado = false;
      try {
        logado = pedido(*this, NomeToken());
      } catch (...) {
        logado = false;
      }
      pedindo = false;
      if (logado)
        if (EVP_PKEY* k = Procurar()) return k;
    }
    DefinirErroCripto(erro_cripto::kChaveNaoEncontrada);
    return nullptr;
  }

  std::uint32_t DefinirPin(const std::string& pin) override {
    std::lock_guard<std::mutex> guarda(sessao_->trava);
    if (pin.empty()) {
      EVP_PKEY_free(evp_);
      evp_ = nullptr;
      ++sessao_->geracao;
      PKCS11_logout(slot_);
      ERR_clear_error();
      return 0;
    }
    int logado = 0;
    if (PKCS11_is_logged_in(slot_, 0, &logado) == 0 && logado) return 0;
    ERR_clear_error();
    ++sessao_->geracao;
    if (PKCS11_login(slot_, 0, pin.c_str()) == 0) return 0;
    const unsigned long e = ERR_peek_last_error();
    ERR_clear_error();
    const unsigned long ckr = ERR_GET_LIB(e) == ERR_get_CKR_code()
                                  ? static_cast<unsigned long>(ERR_GET_REASON(e))
                                  : 0;
    switch (ckr) {
      case kCkrPinIncorreto:
      case kCkrPinInvalido:
      case kCkrPinTamanho: return erro_cripto::kPinErrado;
      case kCkrPinBloqueado: return erro_cripto::kPinBloqueado;
      case kCkrUsuarioJaLogado: return 0;
      default: return erro_cripto::kFalhaInterna;
    }
  }

  std::string NomeProvedor() const override { return "PKCS#11 token " + NomeToken(); }
  std::string NomeContainer() const override { return Hexadecimal(id_); }

private:
  // A private key object is visible once the token's PIN was given.
  EVP_PKEY* Procurar() {
    std::lock_guard<std::mutex> guarda(sessao_->trava);
    if (evp_ != nullptr && geracaoEvp_ == sessao_->geracao) return evp_;
    EVP_PKEY_free(evp_);
    evp_ = nullptr;
    geracaoEvp_ = sessao_->geracao;
    PKCS11_KEY* chaves = nullptr;
    unsigned int n = 0;
    if (slot_->token != nullptr && PKCS11_enumerate_keys(slot_->token, &chaves, &n) == 0)
      for (unsigned int i = 0; i < n && evp_ == nullptr; ++i)
        if (chaves[i].id_len == id_.size() &&
            std::string_view(reinterpret_cast<const char*>(chaves[i].id), chaves[i].id_len) == id_)
          evp_ = PKCS11_get_private_key(&chaves[i]);
    ERR_clear_error();
    return evp_;
  }
  std::string NomeToken() const {
    return slot_->token != nullptr && slot_->token->label != nullptr ? slot_->token->label : "";
  }

  SessaoTokens* sessao_;
  PKCS11_SLOT* slot_;
  std::string id_;
  EVP_PKEY* evp_ = nullptr;
  unsigned long geracaoEvp_ = 0;
};

}  // namespace

std::vector<std::shared_ptr<Certificado>> CertificadosDosTokens() {
  std::vector<std::shared_ptr<Certificado>> r;
  SessaoTokens* sessao = Sessao();
  if (sessao == nullptr) {
    DefinirErroCripto(erro_cripto::kProvedorNaoEncontrado);
    return r;
  }
  std::lock_guard<std::mutex> guarda(sessao->trava);
  for (unsigned int i = 0; i < sessao->n; ++i) {
    PKCS11_SLOT* slot = &sessao->slots[i];
    // An uninitialised token has nothing to offer (and some modules stall on it).
    if (slot->token == nullptr || !slot->token->initialized) continue;
    PKCS11_CERT* certs = nullptr;
    unsigned int n = 0;
    if (PKCS11_enumerate_certs(slot->token, &certs, &n) != 0) continue;
    for (unsigned int j = 0; j < n; ++j)
      if (auto c = Certificado::DeX509(certs[j].x509,
                                       std::make_shared<ChaveToken>(sessao, slot, certs[j])))
        r.push_back(std::move(c));
  }
  ERR_clear_error();
  return r;
}

}  // namespace fiscorra::platform
