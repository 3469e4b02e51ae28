#pragma once
// Transport back-end that posts with the HTTP client over OpenSSL and presents the client
// certificate as PFX data with its password.

#include <cstdint>
#include <string>

#include "platform/wincompat/httpcliente.h"
#include "security/FscDFeSSL.h"

namespace fiscorra::security {

class TDFeHttpOpenSSL : public TDFeSSLHttpClass {
public:
  explicit TDFeHttpOpenSSL(TDFeSSL& dfeSSL);
  std::string NomeDaClasse() const override { return "TDFeHttpOpenSSL"; }

  std::int32_t CodigoHTTP() override;         // the client's result code
  std::int32_t CodigoErroInterno() override;  // the connection's last error code
  bool RequisicaoEnviada() override;
  // Raises "<OpenSSL version>, não suporta <SSLType>" for a protocol the library lacks.
  void ConfigurarHTTP(const std::string& URL, const std::string& SoapAction,
                      const std::string& MimeType) override;
  // Raises the transport failure text unless an answer with status 200 to 202 arrived.
  std::string Enviar(const std::string& ConteudoXML, const std::string& URL,
                     const std::string& SoapAction, const std::string& MimeType) override;
  void Interromper() override;  // aborts the running request

  platform::HttpRequisicao HttpClient;

private:
  bool enviada_ = false;  // of the last Enviar
};

}  // namespace fiscorra::security
