#pragma once
// The SOAP-over-HTTP request object that the SOAP transport posts with: SOAP action, proxy
// with credentials, connect/send/receive time-outs, an event just before the post that may
// adjust the request (client certificate, headers), and a failure for anything but an
// accepted answer, including an answer typed as plain text or HTML (an error page, not SOAP).

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/wincompat/httpcliente.h"

namespace fiscorra::platform {

// User agent of the SOAP request object (also the agent of the WinINet-style transport).
inline constexpr const char* kAgenteUsuarioSoap = "Fsc SOAP/1.0";

class ErroSoapHttp : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class RequisicaoSoapHttp {
public:
  RequisicaoSoapHttp();

  std::string URL;
  std::string SoapAction;
  std::string Proxy;     // "host:port"; empty: the environment's proxy, if any
  std::string UserName;  // proxy credentials
  std::string Password;
  std::int64_t ConnectTimeout = 0;  // milliseconds, 0 = none of ours
  std::int64_t SendTimeout = 0;
  std::int64_t ReceiveTimeout = 0;
  bool UseUTF8InHeader = false;  // "; charset=utf-8" on the default content type
  bool VerificarCertificadoServidor = true;
  std::string ArquivoCA;  // CAs trusted besides the system's
  // Called with the prepared request just before it goes out.
  std::function<void(RequisicaoSoapHttp&, HttpRequisicao&)> OnBeforePost;

  // Posts `corpo`; the answer's body goes to `resposta`. Raises ErroSoapHttp when the request
  // fails, the status is not 200 to 202 or the answer is plain text or HTML.
  void Execute(std::string_view corpo, std::string& resposta);
  // Stops a running Execute; safe from any thread.
  void Abortar() { requisicao_.Abortar(); }

  long CodigoHTTP() const { return requisicao_.CodigoHTTP(); }
  std::uint32_t CodigoErro() const { return requisicao_.CodigoErro(); }

  // Replaces the header of the same name in the request (or adds the line).
  static void SubstituirCabecalho(HttpRequisicao& requisicao, const std::string& linha);

private:
  HttpRequisicao requisicao_;
};

}  // namespace fiscorra::platform
