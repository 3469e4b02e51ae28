/*
 * Sends SOAP requests through the HTTP client in HttpClient, rebuilding its request on every send.
 * ConfigurarHTTP resets the client, attaches the facade's PFX certificate when needed, and picks
 * the TLS version through VersaoDoTipo. It also sets timeouts, CA files, proxy and headers. Enviar
 * records whether the request went out and splits failures into status errors that keep the body
 * and transport errors.
 */
#include "security/FscDFeHttpOpenSSL.h"

#include "core/FscDFeException.h"
#include "core/fcConversao.h"
#include "security/FscDFeHttpWinApi.h"

namespace fiscorra::security {

namespace {

// The protocol the TLS library is asked for; false for a choice that names none.
bool VersaoDoTipo(TSSLType tipo, platform::VersaoTls& versao) {
  switch (tipo) {
    case TSSLType::LT_all: versao = platform::VersaoTls::Qualquer; return true;
    case TSSLType::LT_SSLv2: versao = platform::VersaoTls::SSLv2; return true;
    case TSSLType::LT_SSLv3: versao = platform::VersaoTls::SSLv3; return true;
    case TSSLType::LT_TLSv1: versao = platform::VersaoTls::TLSv1_0; return true;
    case TSSLType::LT_TLSv1_1: versao = platform::VersaoTls::TLSv1_1; return true;
    case TSSLType::LT_TLSv1_2: versao = platform::VersaoTls::TLSv1_2; return true;
    // Any other TSSLType makes the caller raise an error.
    default: return false;
  }
}

}  // namespace

TDFeHttpOpenSSL::TDFeHttpOpenSSL(TDFeSSL& dfeSSL) : TDFeSSLHttpClass(dfeSSL) {}

std::int32_t TDFeHttpOpenSSL::CodigoHTTP() { return static_cast<std::int32_t>(HttpClient.CodigoHTTP()); }

std::int32_t TDFeHttpOpenSSL::CodigoErroInterno() {
  return static_cast<std::int32_t>(HttpClient.CodigoErro());
}

bool TDFeHttpOpenSSL::RequisicaoEnviada() { return enviada_; }

void TDFeHttpOpenSSL::ConfigurarHTTP(const std::string& URL, const std::string& SoapAction,
                                     const std::string& MimeType) {
  TDFeSSL& f = *DFeSSL;
  platform::HttpRequisicao& c = HttpClient;
  // Reset, headers and certificate are cleared so nothing from the previous send carries over.
  c.Reiniciar();
  c.Cabecalhos.clear();
  c.Certificado.reset();
  if (f.UseCertificateHTTP) c.Certificado = CertificadoPFXDoFacade(f);  // loads the certificate

  platform::VersaoTls versao{};
  // Raises, naming the TLS library version and the chosen type, when the type has no mapping or
  // the library cannot use it.
  if (!VersaoDoTipo(f.SSLType, versao) || !platform::VersaoTlsSuportada(versao))
    throw core::EFscDFeException(platform::VersaoBibliotecaTls() + ", não suporta " +
                                 std::string(core::NomeDoValor(f.SSLType)));
  c.Versao = versao;
  c.DefinirTimeOut(f.TimeOut);  // 0: the client's own limits, so nothing waits for ever
  // The total limit is only set when it is positive; otherwise the client keeps its own.
  if (const std::int64_t total = PrazoTotalDoEnvio(*this); total > 0) c.TimeOutTotal = total;
  c.VerificarCertificadoServidor = f.VerificarCertificadoServidor;
  c.ArquivoCAPadrao = ArquivoRaizesPadrao();
  c.ArquivoCA = f.ArquivoCA;

  // Host "proxy" with port "3128" gives "proxy:3128"; an empty port gives the host alone; an empty
  // host gives an empty proxy.
  c.Proxy = f.ProxyHost.empty() || f.ProxyPort.empty() ? f.ProxyHost : f.ProxyHost + ":" + f.ProxyPort;
  c.ProxyUsuario = f.ProxyUser;
  c.ProxySenha = f.ProxyPass;

  const platform::PartesUrl partes = platform::DividirUrl(URL);
  c.Url = URL;
  c.AgenteUsuario = "Synapse OpenSSL Fsc/1.0";
  c.Cabecalhos.push_back("Host: " + partes.Host);  // without the port
  c.Cabecalhos.push_back("Content-Type: " + MimeType);
  // The action is quoted and the header is left out when the action is empty.
  if (!SoapAction.empty()) c.Cabecalhos.push_back("SOAPAction: \"" + SoapAction + "\"");
}

std::string TDFeHttpOpenSSL::Enviar(const std::string& ConteudoXML, const std::string& URL,
                                    const std::string& SoapAction, const std::string& MimeType) {
  std::string resultado;
  // Cleared before configuring, so an exception there reports the request as not sent.
  enviada_ = false;
  ConfigurarHTTP(URL, SoapAction, MimeType);
  std::string resposta;
  const bool ok = HttpClient.Enviar(ConteudoXML, resposta);
  // Taken from the client even on failure, so callers can tell whether the body left.
  enviada_ = HttpClient.RequisicaoEnviada();
  // A completed exchange with a status outside 200 to 202 (for example 500) raises the response
  // error with the body, even an empty one.
  if (ok && (CodigoHTTP() < 200 || CodigoHTTP() > 202))
    throw ErroDeRespostaHttp(CodigoErroInterno(), CodigoHTTP(), URL, HttpClient.TextoErro(),
                             std::move(resposta));
  // No completed exchange: raises the transport text with the client's error code and message.
  if (!ok)
    throw core::EFscDFeException::CreateDireto(
        TextoErroTransporte(CodigoErroInterno(), CodigoHTTP(), URL, HttpClient.TextoErro()));
  resultado = std::move(resposta);
  return resultado;
}

void TDFeHttpOpenSSL::Interromper() { HttpClient.Abortar(); }

}  // namespace fiscorra::security
