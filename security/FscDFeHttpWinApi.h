#pragma once
// Transport back-end of the facade over the platform's HTTP request classes: the
// WinINet-style request for httpWinINet, the WinHTTP-style one for httpWinHttp.

#include <cstdint>
#include <memory>
#include <string>

#include "security/FscDFeSSL.h"
#include "security/FscWinReqRespClass.h"

namespace fiscorra::security {

// The failure text shared by all transports: "Erro Interno: <code>", CR LF, "Erro HTTP:
// <status>", CR LF, "URL: <url>", CR LF and the detail.
std::string TextoErroTransporte(std::int32_t codigoErroInterno, std::int32_t codigoHttp,
                                const std::string& url, const std::string& detalhe);

// The failure of an answer whose status is not accepted: the transport failure text, then,
// when the body is a SOAP fault, a line "Falha SOAP: " with its reason; the body goes with it.
EFscDFeHttpResposta ErroDeRespostaHttp(std::int32_t codigoErroInterno, std::int32_t codigoHttp,
                                       const std::string& url, const std::string& detalhe,
                                       std::string corpo);

// The facade's PFX (data, else the file) as a client certificate opened with its password;
// null when the facade has none. A PFX that cannot be opened raises EFscDFeException.
std::shared_ptr<const platform::CertificadoCliente> CertificadoPFXDoFacade(TDFeSSL& dfeSSL);

// Milliseconds the whole call of a transport may last (see PrazoTotal); 0 when the facade sets
// no TimeOut, which leaves the request's own limits.
std::int64_t PrazoTotalDoEnvio(const TDFeSSLHttpClass& transporte);

class TDFeHttpWinHttp : public TDFeSSLHttpClass {
public:
  explicit TDFeHttpWinHttp(TDFeSSL& dfeSSL);
  std::string NomeDaClasse() const override { return "TDFeHttpWinHttp"; }

  std::int32_t CodigoHTTP() override;
  std::int32_t CodigoErroInterno() override;
  bool RequisicaoEnviada() override;
  void ConfigurarHTTP(const std::string& URL, const std::string& SoapAction,
                      const std::string& MimeType) override;
  // Raises the transport failure text on any failure of the request or a status outside
  // 200 to 202 (then with an empty detail).
  std::string Enviar(const std::string& ConteudoXML, const std::string& URL,
                     const std::string& SoapAction, const std::string& MimeType) override;
  void Interromper() override;

  // The request object, chosen by the facade's SSLHttpLib at creation.
  TFscWinReqResp& ReqResp() { return *reqResp_; }

private:
  std::unique_ptr<TFscWinReqResp> reqResp_;
};

}  // namespace fiscorra::security
