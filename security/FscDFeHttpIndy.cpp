/*
 * Sends SOAP requests through the request object held in ReqResp. Before each send, ConfigurarHTTP
 * copies the facade's proxy, timeouts and CA files into it and installs a pre-post callback. Just
 * before the post, that callback attaches the client certificate, the proxy credentials and the
 * Content-Type header. Enviar maps failures to either an HTTP response error that keeps the body
 * or a transport error.
 */
#include "security/FscDFeHttpIndy.h"

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "security/FscDFeHttpWinApi.h"

namespace fiscorra::security {

TDFeHttpIndy::TDFeHttpIndy(TDFeSSL& dfeSSL) : TDFeSSLHttpClass(dfeSSL) {}

std::int32_t TDFeHttpIndy::CodigoHTTP() { return static_cast<std::int32_t>(ReqResp.CodigoHTTP()); }

bool TDFeHttpIndy::RequisicaoEnviada() { return ReqResp.RequisicaoEnviada(); }

void TDFeHttpIndy::ConfigurarHTTP(const std::string& URL, const std::string& SoapAction,
                                  const std::string& MimeType) {
  TDFeSSL& f = *DFeSSL;
  // Cleared every call, so a proxy from an earlier call does not linger once ProxyHost is empty.
  ReqResp.Proxy.clear();
  ReqResp.UserName.clear();
  ReqResp.Password.clear();
  if (!f.ProxyHost.empty()) {
    ReqResp.Proxy = f.ProxyHost + ":" + f.ProxyPort;
    ReqResp.UserName = f.ProxyUser;
    ReqResp.Password = f.ProxyPass;
  }
  // A negative or zero TimeOut gives 0.
  const std::int64_t limite = f.TimeOut > 0 ? f.TimeOut : 0;  // 0: the object's own limits
  ReqResp.ConnectTimeout = limite;
  ReqResp.SendTimeout = limite;
  ReqResp.ReceiveTimeout = limite;
  ReqResp.TotalTimeout = PrazoTotalDoEnvio(*this);  // so a trickling answer cannot hold it
  ReqResp.VerificarCertificadoServidor = f.VerificarCertificadoServidor;
  ReqResp.ArquivoCAPadrao = ArquivoRaizesPadrao();
  ReqResp.ArquivoCA = f.ArquivoCA;
  // Kept because the callback reads it at post time, after this call returns.
  mimeType_ = MimeType;
  // The callback captures this; ReqResp is a member, so it never outlives the object.
  ReqResp.OnBeforePost = [this](platform::RequisicaoSoapHttp&, platform::HttpRequisicao& r) {
    AntesDePostar(r);
  };
  ReqResp.UseUTF8InHeader = true;
  ReqResp.SoapAction = SoapAction;
  ReqResp.URL = URL;
}

void TDFeHttpIndy::AntesDePostar(platform::HttpRequisicao& requisicao) {
  TDFeSSL& f = *DFeSSL;
  if (f.UseCertificateHTTP) {
    std::string erro;
    std::uint32_t codigo = 0;
    if (TContextoCertificado contexto = f.ContextoCertificado()) {
      requisicao.Certificado = platform::CertificadoDoContexto(contexto, erro, codigo);
      // A failed conversion raises with the numeric code that the conversion reported.
      if (!requisicao.Certificado)
        throw core::EFscDFeException("Erro ao ajustar INTERNET_OPTION_CLIENT_CERT_CONTEXT: " +
                                     core::InteiroParaTexto(codigo));
    } else {
      // A crypto back-end without certificate contexts: the facade's PFX stands in.
      requisicao.Certificado = CertificadoPFXDoFacade(f);
    }
  }
  // Credentials are attached only when the user is not blank, and the password only when it is
  // also not blank.
  if (!core::Trim(f.ProxyUser).empty()) {
    requisicao.ProxyUsuario = f.ProxyUser;
    if (!core::Trim(f.ProxyPass).empty()) requisicao.ProxySenha = f.ProxyPass;
  }
  // Replacing rather than adding keeps a single Content-Type header.
  platform::RequisicaoSoapHttp::SubstituirCabecalho(requisicao, "Content-Type: " + mimeType_);
}

std::string TDFeHttpIndy::Enviar(const std::string& ConteudoXML, const std::string& URL,
                                 const std::string& SoapAction, const std::string& MimeType) {
  std::string resultado;
  ConfigurarHTTP(URL, SoapAction, MimeType);
  try {
    ReqResp.Execute(ConteudoXML, resultado);
  } catch (const std::exception& e) {
    // An answer refused for its status still came with a body (a SOAP fault): it is kept.
    if (CodigoHTTP() != 0 && (CodigoHTTP() < 200 || CodigoHTTP() > 202) && !resultado.empty())
      throw ErroDeRespostaHttp(CodigoErroInterno(), CodigoHTTP(), URL, e.what(),
                               std::move(resultado));
    throw core::EFscDFeException::CreateDireto(
        TextoErroTransporte(CodigoErroInterno(), CodigoHTTP(), URL, e.what()));
  }
  return resultado;
}

void TDFeHttpIndy::Interromper() { ReqResp.Abortar(); }

}  // namespace fiscorra::security
