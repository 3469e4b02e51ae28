#pragma once
// One HTTP(S) POST over libcurl with what the system's transports ask of their HTTP APIs:
// exact header lines, a client certificate with its private key, proxy, time-outs, TLS
// protocol choice, a cap on the answer and an abort that another thread may call.
//
// The TLS client verifies the server's certificate and host name against the system CAs plus
// the roots the program ships (ArquivoCAPadrao) and an optional CA bundle (ArquivoCA); only
// the explicit setting `VerificarCertificadoServidor` = false turns that off.
//
// Every call has a total deadline besides the limits on silence, so a server that answers one
// byte at a time cannot hold a call open. A header line holding CR, LF or NUL is refused before
// anything is sent: it would end the line and let the value add headers of its own.
//
// Failures carry an error code in the numbering of the Windows internet APIs (12002 time-out,
// 12029 connection failed ...), which the callers' messages are built around, plus the
// library's own detail text.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace fiscorra::platform {

// Error codes (Windows internet API numbering) given by HttpRequisicao::CodigoErro.
namespace erro_http {
inline constexpr std::uint32_t kParametroInvalido = 87;
inline constexpr std::uint32_t kTimeOut = 12002;
inline constexpr std::uint32_t kErroInterno = 12004;
inline constexpr std::uint32_t kUrlInvalida = 12005;
inline constexpr std::uint32_t kProtocoloNaoReconhecido = 12006;
inline constexpr std::uint32_t kNomeNaoResolvido = 12007;
inline constexpr std::uint32_t kOperacaoCancelada = 12017;
inline constexpr std::uint32_t kCertificadoDataInvalida = 12037;
inline constexpr std::uint32_t kCertificadoNomeInvalido = 12038;
inline constexpr std::uint32_t kCertificadoClienteExigido = 12044;
inline constexpr std::uint32_t kAutoridadeDesconhecida = 12045;
inline constexpr std::uint32_t kConexaoFalhou = 12029;
inline constexpr std::uint32_t kConexaoEncerrada = 12030;
inline constexpr std::uint32_t kConexaoRedefinida = 12031;
inline constexpr std::uint32_t kRespostaInvalida = 12152;
inline constexpr std::uint32_t kCanalSeguro = 12157;
inline constexpr std::uint32_t kCertificadoServidorInvalido = 12175;
inline constexpr std::uint32_t kSemChavePrivada = 12185;
}  // namespace erro_http

// Message-table text for an error code of the list above, without line breaks; empty for the
// codes whose text the transports carry themselves and for unknown codes.
std::string TextoDoErroHttp(std::uint32_t codigo);

// Text of the failure of a header value holding CR, LF or NUL (which would end the header line
// and let the value add lines of its own), naming the header; empty for a value that is fine.
std::string ErroValorCabecalho(std::string_view nome, std::string_view valor);

// Parts of a URL: protocol, host, port and path with query. A missing protocol is "http", a
// missing port 80 for http and 443 for https, a missing path "/". An IPv6 host is given
// without its brackets.
struct PartesUrl {
  std::string Protocolo;
  std::string Usuario;
  std::string Senha;
  std::string Host;
  std::string Porta;
  std::string Caminho;
};
PartesUrl DividirUrl(std::string_view url);

// A client certificate with its private key (and any chain certificates), ready for a TLS
// handshake. Immutable once made; shared between requests.
class CertificadoCliente {
public:
  ~CertificadoCliente();
  CertificadoCliente(const CertificadoCliente&) = delete;
  CertificadoCliente& operator=(const CertificadoCliente&) = delete;

  // From PFX (PKCS#12) data and its password. On failure returns null, and `erro` holds the
  // reason and `codigo` an error code (kSemChavePrivada for a PFX without key).
  static std::shared_ptr<const CertificadoCliente> DePfx(std::string_view dados,
                                                         const std::string& senha,
                                                         std::string& erro,
                                                         std::uint32_t* codigo = nullptr);
  // From PEM text holding the certificate (the first one; others are its chain) and its
  // private key, which may be encrypted with `senha`.
  static std::shared_ptr<const CertificadoCliente> DePem(std::string_view pem,
                                                         const std::string& senha,
                                                         std::string& erro,
                                                         std::uint32_t* codigo = nullptr);
  // From objects held elsewhere (a certificate store entry, a key on a token); takes its own
  // references. Fails when the key is missing or does not match the certificate.
  static std::shared_ptr<const CertificadoCliente> DeObjetos(X509* certificado, EVP_PKEY* chave,
                                                             const std::vector<X509*>& cadeia,
                                                             std::string& erro,
                                                             std::uint32_t* codigo = nullptr);

  X509* Certificado() const { return certificado_; }
  EVP_PKEY* Chave() const { return chave_; }
  const std::vector<X509*>& Cadeia() const { return cadeia_; }

private:
  CertificadoCliente() = default;
  X509* certificado_ = nullptr;
  EVP_PKEY* chave_ = nullptr;
  std::vector<X509*> cadeia_;
};

// Turns a certificate context of the certificate store (the handle the crypto back-ends give
// the transports) into a client certificate. The certificate store installs its conversion;
// until one is installed, contexts are refused with kCertificadoClienteExigido.
using ConversorDeContexto = std::function<std::shared_ptr<const CertificadoCliente>(
    const void* contexto, std::string& erro, std::uint32_t& codigo)>;
void DefinirConversorDeContexto(ConversorDeContexto conversor);
std::shared_ptr<const CertificadoCliente> CertificadoDoContexto(const void* contexto,
                                                                std::string& erro,
                                                                std::uint32_t& codigo);

// TLS protocol of a request: `Qualquer` lets the library negotiate.
enum class VersaoTls : std::uint8_t { Qualquer, SSLv2, SSLv3, TLSv1_0, TLSv1_1, TLSv1_2 };
// Whether the TLS library here can speak that protocol at all.
bool VersaoTlsSuportada(VersaoTls versao);
// The TLS library's version text ("OpenSSL 3.0.x ...").
std::string VersaoBibliotecaTls();

// A POST request. Set the fields, call Enviar, read the results; may be sent again.
class HttpRequisicao {
public:
  HttpRequisicao();
  ~HttpRequisicao();
  HttpRequisicao(const HttpRequisicao&) = delete;
  HttpRequisicao& operator=(const HttpRequisicao&) = delete;

  std::string Url;
  // Complete header lines ("Name: value"), sent as given and in this order; a "Host" line
  // replaces the library's own.
  std::vector<std::string> Cabecalhos;
  std::string AgenteUsuario;
  // "host[:port]"; empty uses the environment's proxy settings, if any.
  std::string Proxy;
  std::string ProxyUsuario;
  std::string ProxySenha;
  // Milliseconds, 0 = no limit. Connection covers name resolution, TCP and TLS handshake;
  // send and receive are the longest silence while sending or awaiting the answer; total is
  // the whole call, from the start to the last byte of the answer. The defaults are the
  // usual ones of the platform HTTP APIs, so no request waits for ever.
  static constexpr std::int64_t kTimeOutConexaoPadrao = 60000;
  static constexpr std::int64_t kTimeOutEnvioPadrao = 30000;
  static constexpr std::int64_t kTimeOutRecepcaoPadrao = 30000;
  static constexpr std::int64_t kTimeOutTotalPadrao = kTimeOutConexaoPadrao + kTimeOutRecepcaoPadrao;
  std::int64_t TimeOutConexao = kTimeOutConexaoPadrao;
  std::int64_t TimeOutEnvio = kTimeOutEnvioPadrao;
  std::int64_t TimeOutRecepcao = kTimeOutRecepcaoPadrao;
  std::int64_t TimeOutTotal = kTimeOutTotalPadrao;
  // All four limits := `ms` when above 0, else the defaults.
  void DefinirTimeOut(std::int64_t ms);
  VersaoTls Versao = VersaoTls::Qualquer;
  bool VerificarCertificadoServidor = true;
  // PEM file of root certificates trusted by default besides the system's (the roots the
  // program ships); empty for none.
  std::string ArquivoCAPadrao;
  // PEM file of CA certificates trusted besides the system's and the default roots. A file
  // named here that does not exist fails the request before it is sent.
  std::string ArquivoCA;
  std::shared_ptr<const CertificadoCliente> Certificado;
  std::size_t TamanhoMaximoResposta = 64u * 1024u * 1024u;

  // Sends `corpo` with POST. True when an HTTP answer arrived (whatever its status); its body
  // is in `resposta`. False on any failure: see CodigoErro and TextoErro. A server that asks
  // for a client certificate when none is set fails with kCertificadoClienteExigido.
  bool Enviar(std::string_view corpo, std::string& resposta);
  // Stops a running Enviar (it then fails with kOperacaoCancelada) and makes later calls fail
  // at once, until Reiniciar. Safe from any thread.
  void Abortar();
  bool Abortada() const { return abortada_.load(); }
  // Takes back an abort, so the request may be sent again.
  void Reiniciar() { abortada_ = false; }

  long CodigoHTTP() const { return codigoHttp_; }
  std::uint32_t CodigoErro() const { return codigoErro_; }
  const std::string& TextoErro() const { return textoErro_; }
  // Content-Type of the answer, empty when none.
  const std::string& TipoConteudo() const { return tipoConteudo_; }
  // True once the whole request went out (the failure, if any, came while awaiting the answer).
  bool RequisicaoEnviada() const { return enviada_; }

private:
  void Falhar(std::uint32_t codigo, std::string texto);

  std::atomic<bool> abortada_{false};
  std::mutex mutex_;
  void* multi_ = nullptr;  // the running transfer, for Abortar to wake it
  bool enviada_ = false;
  long codigoHttp_ = 0;
  std::uint32_t codigoErro_ = 0;
  std::string textoErro_;
  std::string tipoConteudo_;
};

// --- SOAP request object -------------------------------------------------------------------------

// The SOAP-over-HTTP request object that the SOAP transport posts with: SOAP action, proxy
// with credentials, connect/send/receive time-outs, an event just before the post that may
// adjust the request (client certificate, headers), and a failure for anything but an
// accepted answer, including an answer typed as plain text or HTML (an error page, not SOAP).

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
  // Milliseconds; 0 leaves the defaults of HttpRequisicao.
  std::int64_t ConnectTimeout = 0;
  std::int64_t SendTimeout = 0;
  std::int64_t ReceiveTimeout = 0;
  bool UseUTF8InHeader = false;  // "; charset=utf-8" on the default content type
  bool VerificarCertificadoServidor = true;
  std::string ArquivoCAPadrao;  // the roots trusted by default besides the system's
  std::string ArquivoCA;        // CAs trusted besides those
  // The whole call, in milliseconds; 0 leaves the default of HttpRequisicao.
  std::int64_t TotalTimeout = 0;
  // Called with the prepared request just before it goes out.
  std::function<void(RequisicaoSoapHttp&, HttpRequisicao&)> OnBeforePost;

  // Posts `corpo`; the answer's body goes to `resposta`. Raises ErroSoapHttp when the request
  // fails, the status is not 200 to 202 or the answer is plain text or HTML.
  void Execute(std::string_view corpo, std::string& resposta);
  // Stops a running Execute; safe from any thread.
  void Abortar() { requisicao_.Abortar(); }

  long CodigoHTTP() const { return requisicao_.CodigoHTTP(); }
  std::uint32_t CodigoErro() const { return requisicao_.CodigoErro(); }
  bool RequisicaoEnviada() const { return requisicao_.RequisicaoEnviada(); }

  // Replaces the header of the same name in the request (or adds the line).
  static void SubstituirCabecalho(HttpRequisicao& requisicao, const std::string& linha);

private:
  HttpRequisicao requisicao_;
};

}  // namespace fiscorra::platform
