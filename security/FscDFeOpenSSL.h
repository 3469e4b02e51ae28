#pragma once
// Crypto back-end on OpenSSL's libcrypto: the certificate and private key come from a PFX
// (PKCS#12) file or PFX data with its password; it reads the certificate data, computes
// digests and RSA PKCS#1 v1.5 signatures, checks them, and loads a public certificate for
// signature checks. It has no certificate store: a serial number alone cannot load anything.
//
// MD4 and the RC2/3DES encryption of PFX files exported by older tools live in OpenSSL 3's
// legacy provider; the back-end loads that provider once per process (keeping the default
// one). MD2 and SHA-0 ("sha") are not in OpenSSL 3 at all: asking for them raises
// "Erro ao carregar Digest: " with the name.

#include <istream>
#include <memory>
#include <string>

#include <openssl/types.h>

#include "security/FscDFeSSL.h"

namespace fiscorra::platform {
class Certificado;
class StoreCertificados;
}  // namespace fiscorra::platform

namespace fiscorra::security {

// OpenSSL's name of a digest ("md2", "md4", "md5", "rmd160", "sha", "sha1", "sha256",
// "sha512"); empty for a value outside that list.
std::string NomeDigestOpenSSL(TSSLDgst digest);

class TDFeOpenSSL : public TDFeSSLCryptClass {
public:
  explicit TDFeOpenSSL(TDFeSSL& dfeSSL);
  ~TDFeOpenSSL() override;

  std::string NomeDaClasse() const override { return "TDFeOpenSSL"; }

  // The platform certificate context the request-based transports present, imported from the
  // same PFX data and password on first use (loads the certificate first); valid while the
  // certificate stays loaded.
  TContextoCertificado ContextoCertificado() override;
  std::string CalcHash(std::istream& dados, TSSLDgst digest, bool assina) override;
  bool ValidarHash(std::istream& dados, TSSLDgst digest, const std::string& hash,
                   bool assinado) override;
  // Loads from ArquivoPFX (when the file exists; its content becomes the facade's DadosPFX)
  // or from DadosPFX, with the facade's Senha.
  void AbrirCertificado() override;
  void LiberarCertificado() override;
  // Loads only the certificate (for signature checks); false, with nothing loaded, for text
  // that is not a Base64 DER certificate.
  bool CarregarCertificadoPublico(const std::string& derBase64) override;

  // The loaded private key and certificate (owned here; nullptr when unloaded).
  EVP_PKEY* ChavePrivada() const { return chavePrivada_.get(); }
  X509* Certificado() const { return certificado_.get(); }

private:
  struct LiberaChave {
    void operator()(EVP_PKEY* p) const;
  };
  struct LiberaX509 {
    void operator()(X509* p) const;
  };

  // Parses the PFX data with the facade's password into ChavePrivada and Certificado and
  // fills the certificate data; false when the data are not a PFX, the password is wrong or
  // there is no certificate.
  bool LerPFX(const std::string& dados);

  std::unique_ptr<EVP_PKEY, LiberaChave> chavePrivada_;
  std::unique_ptr<X509, LiberaX509> certificado_;
  // Made on demand by ContextoCertificado, freed with the rest.
  std::shared_ptr<platform::StoreCertificados> storeWin_;
  std::shared_ptr<platform::Certificado> contextoWin_;
};

}  // namespace fiscorra::security
