#pragma once
// One SOAP POST over HTTPS through an HTTP API of the platform, with a client certificate, an
// optional proxy, a time-out and a TLS protocol choice. TFscWinReqResp holds the request and
// reports errors; TFscWinINetReqResp and TFscWinHTTPReqResp run it, each with the steps and
// messages of its API.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/FscDFeException.h"
#include "core/FscSSLTipos.h"
#include "platform/wincompat/httpcliente.h"
#include "security/FscDFeSSL.h"

namespace fiscorra::security {

// Failure of a request class; its text passes through TextoNativo.
class EFscWinReqResp : public core::Exception {
public:
  explicit EFscWinReqResp(const std::string& mensagem);
};

class TFscWinReqResp {
public:
  TFscWinReqResp() = default;
  // Closes what a running Execute holds (the descendants' destructors do their own).
  virtual ~TFscWinReqResp();
  TFscWinReqResp(const TFscWinReqResp&) = delete;
  TFscWinReqResp& operator=(const TFscWinReqResp&) = delete;

  virtual std::string NomeDaClasse() const { return "TFscWinReqResp"; }

  // Client certificate from the certificate store; none sends without one unless
  // CertificadoCliente is given.
  TContextoCertificado CertContext = nullptr;
  // Client certificate given as PEM/PFX (already read), used when there is no CertContext.
  std::shared_ptr<const platform::CertificadoCliente> CertificadoCliente;
  bool CodificarUTF8 = false;
  std::string SoapAction;  // empty: no SOAPAction header
  std::string MimeType = "application/soap+xml";
  std::string Charset = "utf-8";
  std::string Dados;
  std::string ProxyHost;
  std::string ProxyPass;
  std::string ProxyPort;
  std::string ProxyUser;
  TSSLType SSLType = TSSLType::LT_all;
  std::int32_t TimeOut = 0;  // milliseconds, 0 = the API's own
  std::int64_t TimeOutTotal = 0;  // the whole call, milliseconds; 0 = TimeOut (or the API's own)
  std::string URL;
  bool VerificarCertificadoServidor = true;
  std::string ArquivoCAPadrao;  // roots trusted by default besides the system's
  std::string ArquivoCA;        // CAs trusted besides those
  std::int32_t CodigoErroInterno = 0;
  std::int32_t CodigoHTTP = 0;
  // True once the whole request of the last ExecutarEnvio went out: a failure after it came
  // while the answer was awaited.
  bool RequisicaoEnviada = false;

  // "Erro: <code>", followed by " - " and the code's text when there is one.
  virtual std::string MensagemErro(std::int32_t codigo);
  // Keeps the last error and the HTTP status of the request (none: status 0).
  virtual void GuardarUltimoErro(const platform::HttpRequisicao* requisicao);
  // MensagemErro of the request's error; for an answer that could not be read, whose text says
  // only that, followed by " - " and what was wrong with it.
  std::string MensagemErroDaRequisicao(const platform::HttpRequisicao& requisicao);
  // Runs the request with Dados as body; the answer's body goes to `resposta`.
  virtual void Execute(std::string& resposta);
  // Closes the handles of a running Execute; safe from another thread.
  virtual void Interromper();

  void ExecutarEnvio(const std::string& corpo, std::string& resposta);

  // The header lines of a request to `url`: Host (with the port unless it is the protocol's
  // default), Content-Type with the charset, Accept-Charset and, when set, SOAPAction. A value
  // holding CR or LF raises EFscWinReqResp naming the header.
  std::vector<std::string> MontarCabecalhos(const platform::PartesUrl& url) const;
  // With the server check on, a CA file named that does not exist raises EFscWinReqResp.
  void ChecarArquivosCA() const;

protected:
  // What one Execute holds, in place of the API's handles.
  class Sessao {
  public:
    explicit Sessao(TFscWinReqResp& dono);
    ~Sessao();
    Sessao(const Sessao&) = delete;
    Sessao& operator=(const Sessao&) = delete;
    platform::HttpRequisicao& Requisicao() { return dono_.requisicao_; }
    // Raises "Conexão foi abortada" once Interromper closed the session.
    void ChecarAberta() const;

  private:
    TFscWinReqResp& dono_;
  };

  static bool Seguro(const platform::PartesUrl& url);
  // The URL the request goes to: protocol, host and port of `url` and its path.
  static std::string UrlDaRequisicao(const platform::PartesUrl& url);
  // "host[:port]" of the proxy settings; the port only when set and not "0".
  std::string EnderecoProxy() const;
  // The client certificate for a secure request; null when there is none. `erro` and
  // `codigo` are set when one is configured but cannot be used.
  std::shared_ptr<const platform::CertificadoCliente> CertificadoDoCliente(std::string& erro,
                                                                           std::uint32_t& codigo);
  void FecharSessao();

  std::int32_t ultimoErro_ = 0;  // stands for the thread's last error

private:
  std::mutex mutex_;
  platform::HttpRequisicao requisicao_;
  bool sessaoAberta_ = false;
};

}  // namespace fiscorra::security
