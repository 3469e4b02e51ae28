#pragma once
// Crypto back-end on the certificate store (platform/wincompat/certstore.h): loads the
// certificate from PFX data, a PFX file or the user's store by serial number (smart-card
// certificates included), reads its data (with the ICP-Brasil CNPJ or CPF of the holder),
// presents the smart-card PIN once per serial, makes SHA-1/SHA-256/SHA-512 digests and RSA
// signatures in 32 KB blocks, exports the certificate with its chain as PFX data, and offers
// the certificate picker.
//
// The certificate handle it gives the transports (ContextoCertificado) is the address of the
// platform's certificate context (platform::Certificado), valid while the certificate stays
// loaded.

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "platform/wincompat/certstore.h"
#include "platform/wincompat/crypt.h"
#include "security/FscDFeSSL.h"

namespace fiscorra::security {

// A store and the certificate context found in it.
struct TCertificadoDoPFX {
  std::shared_ptr<platform::StoreCertificados> Store;
  std::shared_ptr<platform::Certificado> Contexto;
};

// Imports PFX data into a memory store and returns it with the first certificate whose
// private key can be had. Raises "PFXDataToCertContextWinApi: ..." for data that are not a
// PFX, a wrong password, a failed import or no certificate with a private key.
TCertificadoDoPFX PFXDataToCertContextWinApi(const std::string& DadosPFX,
                                             const std::string& Senha);

// PFX data of the certificate, its chain and its private key under `Senha`. Raises
// EFscDFeExceptionNoPrivateKey "Certificado não permite Exportar Chave Privada." when the key
// cannot be exported (a key on a token), EFscDFeException for other failures.
std::string ExportCertStoreToPFXData(const std::shared_ptr<platform::Certificado>& contexto,
                                     const std::string& Senha);

// Text of a provider failure code (the four messages of the key providers).
std::string MsgErroGetCryptProvider(std::uint32_t codigo);
// A code as 8 upper-case hexadecimal digits; 0 means the thread's last crypto error.
std::string CodigoErroHex(std::uint32_t codigo = 0);

// Reads the certificate's data into `dados`; with `lerChave`, also the key kind (TipoChave).
void LerDadosCertificado(const platform::Certificado& contexto, TDadosCertificado& dados,
                         bool lerChave);
// CNPJ (14 characters) from the otherName 2.16.76.1.3.3 of the subject alternative name, else
// the CPF (11 characters from the ninth) of 2.16.76.1.3.1; empty when neither is there.
std::string CNPJDosNomesAlternativos(const platform::Certificado& contexto);

// Provider type, provider name and container name of the certificate's private key.
struct TProviderInfo {
  std::uint32_t TipoProvedor = 0;
  std::string NomeProvedor;
  std::string NomeContainer;
};
// False when the certificate has no private key.
bool GetProviderInfo(const platform::Certificado& contexto, TProviderInfo& info);

class TDFeWinCrypt : public TDFeSSLCryptClass {
public:
  explicit TDFeWinCrypt(TDFeSSL& dfeSSL);
  ~TDFeWinCrypt() override;

  std::string NomeDaClasse() const override { return "TDFeWinCrypt"; }

  TContextoCertificado ContextoCertificado() override;
  std::string LerDadosPFX() override;
  std::string CalcHash(std::istream& dados, TSSLDgst digest, bool assina) override;
  bool ValidarHash(std::istream& dados, TSSLDgst digest, const std::string& hash,
                   bool assinado) override;
  void AbrirCertificado() override;
  void LiberarCertificado() override;
  std::string SelecionarCertificado() override;
  void LerCertificadosStore() override;
  bool CarregarCertificadoPublico(const std::string& derBase64) override;

  // The loaded certificate context (null when unloaded), shared with whoever needs it.
  const std::shared_ptr<platform::Certificado>& CertContext() const { return certContext_; }

protected:
  // Opens the store StoreName at StoreLocation unless one is open.
  void AbrirStore();
  void FecharStore();
  // Presents the smart-card PIN of the loaded certificate (see the source).
  void SetCertificadoPIN(const std::string& pin, bool falhaGeral);

  std::shared_ptr<platform::Certificado> certContext_;
  std::shared_ptr<platform::StoreCertificados> store_;
  std::string dadosPFXCache_;
};

}  // namespace fiscorra::security
