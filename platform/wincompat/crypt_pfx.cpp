// PFX (PKCS#12) import and export, and the certificate chain that goes with an export.

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <mutex>

#include "platform/wincompat/certstore.h"
#include "platform/wincompat/crypt.h"

namespace fiscorra::platform {

namespace {

// Deleter that lets a unique_ptr free the PKCS12 object, so each early return below releases it
// without an explicit PKCS12_free.
struct LiberarPkcs12 {
  void operator()(PKCS12* p) const { PKCS12_free(p); }
};
using Pkcs12 = std::unique_ptr<PKCS12, LiberarPkcs12>;

// PFX files written by older tools encrypt with RC2; OpenSSL 3 keeps it in the legacy
// provider, loaded once for the process next to the default one (fallbacks retained) and
// unloaded at exit, before OpenSSL's own clean-up (registered earlier, so run later).
OSSL_PROVIDER* g_provedorLegado = nullptr;

// std::call_once makes the load happen at most once, even with concurrent imports. A failed load
// is not treated as an error: the queued OpenSSL error is cleared so it does not end up in later
// error texts, and a PFX that needs a legacy algorithm then simply fails to open.
void CarregarProvedorLegado() {
  static std::once_flag uma;
  std::call_once(uma, [] {
    g_provedorLegado = OSSL_PROVIDER_try_load(nullptr, "legacy", 1);
    if (g_provedorLegado == nullptr) {
      ERR_clear_error();
      return;
    }
    // The unload is registered only when the load succeeded, so it never runs on a null provider.
    std::atexit([] { OSSL_PROVIDER_unload(g_provedorLegado); });
  });
}

// d2i_PKCS12 advances the pointer it is given, so a local copy is passed and `dados` stays
// untouched; the result is null when the bytes are not a PKCS#12 structure.
Pkcs12 LerPkcs12(std::string_view dados) {
  const auto* p = reinterpret_cast<const unsigned char*>(dados.data());
  return Pkcs12(d2i_PKCS12(nullptr, &p, static_cast<long>(dados.size())));
}


}  // namespace

// Empty input is rejected before any parse is attempted.
bool EhPfx(std::string_view dados) { return !dados.empty() && LerPkcs12(dados) != nullptr; }

bool VerificarSenhaPfx(std::string_view dados, const std::string& senha) {
  CarregarProvedorLegado();
  Pkcs12 p12 = LerPkcs12(dados);
  if (p12 == nullptr) return false;
  // With a MAC, the password is checked by the MAC alone. For an empty password a null password is
  // tried as well, because PKCS#12 treats an empty password and an absent one as different inputs
  // to the MAC.
  if (PKCS12_mac_present(p12.get())) {
    if (PKCS12_verify_mac(p12.get(), senha.c_str(), static_cast<int>(senha.size()))) return true;
    return senha.empty() && PKCS12_verify_mac(p12.get(), nullptr, 0);
  }
  // Without a MAC only the decryption can tell.
  EVP_PKEY* chave = nullptr;
  X509* cert = nullptr;
  // The key and certificate are only a by-product of the trial decryption; they are freed at once,
  // and only success or failure is returned.
  const bool ok = PKCS12_parse(p12.get(), senha.c_str(), &chave, &cert, nullptr) == 1;
  EVP_PKEY_free(chave);
  X509_free(cert);
  return ok;
}

std::shared_ptr<StoreCertificados> ImportarPfx(std::string_view dados, const std::string& senha,
                                               bool exportavel) {
  CarregarProvedorLegado();
  Pkcs12 p12 = LerPkcs12(dados);
  if (p12 == nullptr) {
    DefinirErroCripto(erro_cripto::kDadosInvalidos);
    return nullptr;
  }
  // The password is checked before the full parse; a parse failure after a successful check is
  // reported as kSenhaInvalida too.
  if (!VerificarSenhaPfx(dados, senha)) {
    DefinirErroCripto(erro_cripto::kSenhaInvalida);
    return nullptr;
  }
  EVP_PKEY* chave = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* outros = nullptr;
  if (PKCS12_parse(p12.get(), senha.c_str(), &chave, &cert, &outros) != 1) {
    DefinirErroCripto(erro_cripto::kSenhaInvalida);
    return nullptr;
  }
  auto store = StoreCertificados::AbrirMemoria();
  if (cert != nullptr) {
    std::shared_ptr<ChavePrivada> ligada;
    // The key is linked only when it matches the leaf certificate; a key that does not match stays
    // in `chave` and is freed further down.
    if (chave != nullptr && X509_check_private_key(cert, chave) == 1) {
      auto c = Certificado::DeX509(cert, nullptr);
      // The container name is "pfx-" followed by the lower-case hex of the SHA-1 thumbprint (bytes
      // 0A 1B ... give "pfx-0a1b..."). The software key now owns the EVP_PKEY, so `chave` is set
      // to null to keep the free below from releasing it.
      ligada = CriarChaveSoftware(chave, exportavel, "pfx-" + Hexadecimal(c->ImpressaoDigitalSha1(), true));
      chave = nullptr;
    }
    // DeX509 takes its own reference, so the X509_free of `cert` further down leaves the
    // certificate alive inside the context.
    store->Adicionar(Certificado::DeX509(cert, ligada), true);
  }
  // sk_X509_num returns -1 for a null stack, so a PFX without extra certificates skips this loop.
  for (int i = 0; i < sk_X509_num(outros); ++i)
    store->Adicionar(Certificado::DeX509(sk_X509_value(outros, i), nullptr), false);
  EVP_PKEY_free(chave);
  X509_free(cert);
  sk_X509_pop_free(outros, X509_free);
  return store;
}

bool ExportarPfx(const StoreCertificados& store, const std::string& senha, bool comChaves,
                 bool somenteTestar, std::string& saida) {
  // `saida` is emptied first, so it is also empty on every failure path.
  saida.clear();
  const auto& itens = store.Certificados();
  std::shared_ptr<Certificado> principal;
  EVP_PKEY* chave = nullptr;
  // Every linked key must be exportable, even though only the first certificate with a key becomes
  // the principal one and goes into the PFX with its key.
  if (comChaves) {
    for (const auto& c : itens) {
      if (!c->TemChave()) continue;
      auto k = c->Chave();
      if (!k->Exportavel()) {
        DefinirErroCripto(erro_cripto::kChaveNaoExportavel);
        return false;
      }
      if (principal == nullptr) {
        principal = c;
        chave = k->Evp();
        // Evp leaves its own code in ErroCripto when the key cannot be obtained.
        if (chave == nullptr) return false;
      }
    }
  }
  if (comChaves && principal == nullptr) {
    // A PFX asked for with its key is of no use without one.
    DefinirErroCripto(erro_cripto::kChaveNaoEncontrada);
    return false;
  }
  // Without keys, the first certificate of the store takes the principal place.
  if (principal == nullptr && !itens.empty()) principal = itens.front();
  if (principal == nullptr) {
    DefinirErroCripto(erro_cripto::kParametroInvalido);
    return false;
  }
  // Test mode returns only after all the checks that a real export would fail on.
  if (somenteTestar) return true;

  STACK_OF(X509)* outros = sk_X509_new_null();
  for (const auto& c : itens) {
    // The principal certificate and any byte-identical copies of it are left out of the extra
    // list, as are repeats within that list.
    if (c == principal || X509_cmp(c->X509Ptr(), principal->X509Ptr()) == 0) continue;
    bool repetido = false;
    for (int i = 0; i < sk_X509_num(outros) && !repetido; ++i)
      repetido = X509_cmp(sk_X509_value(outros, i), c->X509Ptr()) == 0;
    if (!repetido) sk_X509_push(outros, c->X509Ptr());
  }
  // The 0 ids and iteration count pick the library's defaults. A mac_iter of -1 leaves the MAC out
  // here, so that PKCS12_set_mac can add one with SHA-256 next.
  PKCS12* p12 = PKCS12_create(senha.c_str(), nullptr, chave, principal->X509Ptr(), outros, 0, 0,
                              0, -1, 0);
  // sk_X509_free releases only the stack, not the X509 objects in it.
  sk_X509_free(outros);  // the certificates belong to the contexts
  bool ok = p12 != nullptr && PKCS12_set_mac(p12, senha.c_str(), -1, nullptr, 0,
                                             PKCS12_DEFAULT_ITER, EVP_sha256()) == 1;
  if (ok) {
    unsigned char* der = nullptr;
    // i2d_PKCS12 allocates the output buffer; it is copied into `saida` and then released with
    // OPENSSL_free.
    const int n = i2d_PKCS12(p12, &der);
    ok = n > 0;
    if (ok) saida.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
    OPENSSL_free(der);
  }
  PKCS12_free(p12);
  if (!ok) DefinirErroCripto(erro_cripto::kFalhaInterna);
  return ok;
}

// Candidates are searched in order: `extra` first, then My, CA and Root of the current user, then
// the same stores of the local machine. The first issuer found is the one taken.
std::vector<std::shared_ptr<Certificado>> CadeiaDoCertificado(
    const std::shared_ptr<Certificado>& certificado, const StoreCertificados* extra) {
  std::vector<std::shared_ptr<Certificado>> cadeia{certificado};
  std::vector<std::shared_ptr<Certificado>> candidatos;
  if (extra != nullptr)
    candidatos.insert(candidatos.end(), extra->Certificados().begin(), extra->Certificados().end());
  for (LocalStore local : {LocalStore::UsuarioAtual, LocalStore::MaquinaLocal})
    for (const char* nome : {"My", "CA", "Root"})
      if (auto s = StoreCertificados::AbrirSistema(local, nome, true))
        candidatos.insert(candidatos.end(), s->Certificados().begin(), s->Certificados().end());

  // Walk up by issuer; a chain of a few links at most, bounded against loops of cross
  // certificates.
  constexpr std::size_t kMaximo = 16;
  while (cadeia.size() < kMaximo) {
    X509* atual = cadeia.back()->X509Ptr();
    // A self-signed certificate ends the chain.
    if (X509_check_issued(atual, atual) == X509_V_OK) break;  // self-signed
    std::shared_ptr<Certificado> emissor;
    for (const auto& c : candidatos)
      if (X509_check_issued(c->X509Ptr(), atual) == X509_V_OK) {
        emissor = c;
        break;
      }
    if (emissor == nullptr) break;
    bool jaNaCadeia = false;
    // An issuer already in the chain, compared by content, stops the walk, so cross certificates
    // that issue each other cannot make it go round.
    for (const auto& c : cadeia) jaNaCadeia = jaNaCadeia || X509_cmp(c->X509Ptr(), emissor->X509Ptr()) == 0;
    if (jaNaCadeia) break;
    cadeia.push_back(emissor);
  }
  return cadeia;
}

}  // namespace fiscorra::platform
