#pragma once
// Transport back-end that posts with the SOAP HTTP request object and sets the client
// certificate and proxy credentials on its request just before the post.

#include <cstdint>
#include <string>

#include "platform/wincompat/httpcliente.h"
#include "security/FscDFeSSL.h"

namespace fiscorra::security {

class TDFeHttpIndy : public TDFeSSLHttpClass {
public:
  explicit TDFeHttpIndy(TDFeSSL& dfeSSL);
  std::string NomeDaClasse() const override { return "TDFeHttpIndy"; }

  std::int32_t CodigoHTTP() override;  // HTTP status of the last request
  bool RequisicaoEnviada() override;
  void ConfigurarHTTP(const std::string& URL, const std::string& SoapAction,
                      const std::string& MimeType) override;
  // Raises the transport failure text when the request object fails (it refuses statuses
  // outside 200 to 202 and plain-text or HTML answers).
  std::string Enviar(const std::string& ConteudoXML, const std::string& URL,
                     const std::string& SoapAction, const std::string& MimeType) override;
  void Interromper() override;  // stops the running request

  platform::RequisicaoSoapHttp ReqResp;

private:
  void AntesDePostar(platform::HttpRequisicao& requisicao);

  std::string mimeType_;
};

}  // namespace fiscorra::security
