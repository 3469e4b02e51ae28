#pragma once
// Crypto back-end of the CAPICOM route: loads the certificate as TDFeWinCrypt does, then takes
// the same certificate once more through the certificate-object interface of the store (by
// serial number in the store of StoreLocation, or from the PFX file), reads its data that
// way and puts it into a memory store named "FscStore". The XML signing of that route signs
// with this certificate. Digests, signatures, PFX export and the certificate handle are those
// of TDFeWinCrypt.

#include <memory>
#include <string>

#include "security/FscDFeWinCrypt.h"

namespace fiscorra::security {

class TDFeCapicom : public TDFeWinCrypt {
public:
  explicit TDFeCapicom(TDFeSSL& dfeSSL);
  ~TDFeCapicom() override;

  std::string NomeDaClasse() const override { return "TDFeCapicom"; }

  void AbrirCertificado() override;
  void LiberarCertificado() override;
  // Returns the loaded serial number, or empty when the picker was cancelled.
  std::string SelecionarCertificado() override;

  // The certificate object of the loaded certificate and the memory store holding it; null
  // when unloaded.
  std::shared_ptr<platform::Certificado> CertificadoCapicom;
  std::shared_ptr<platform::StoreCertificados> StoreMemoria;
};

// CNPJ from the certificate's extensions as their display text gives it: the first line that
// names 2.16.76.1.3.3, the hexadecimal bytes after its "=", digits only. No CPF fallback.
std::string CNPJDasExtensoesCapicom(const platform::Certificado& certificado);

}  // namespace fiscorra::security
