/*
 * Runs one SOAP POST per Execute call through a single reused HTTP request object. Each call
 * resets that object and copies in the URL, proxy, credentials, time-outs and certificate
 * settings. It then writes the Content-Type and SOAPAction headers and lets OnBeforePost change
 * the request before sending. Failures surface as ErroSoapHttp: a transport error (prefixed with
 * the table text for its code, when there is one), a status outside 200 to 202, or a plain-text or
 * HTML content type.
 */
#include "platform/wincompat/httpsoap.h"

#include <charconv>

namespace fiscorra::platform {

namespace {

std::string Minusculas(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

std::string_view Aparado(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string Decimal(long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

RequisicaoSoapHttp::RequisicaoSoapHttp() = default;

void RequisicaoSoapHttp::SubstituirCabecalho(HttpRequisicao& requisicao, const std::string& linha) {
  // Names compare case-insensitively, with spaces and tabs trimmed. A line with no ':' uses the
  // whole line as its name, because find gives npos and substr then takes everything. For example,
  // ' content-TYPE : x' replaces 'Content-Type: text/xml'.
  const std::string nome = Minusculas(Aparado(linha.substr(0, linha.find(':'))));
  for (std::string& atual : requisicao.Cabecalhos) {
    if (Minusculas(Aparado(atual.substr(0, atual.find(':')))) == nome) {
      atual = linha;
      return;
    }
  }
  requisicao.Cabecalhos.push_back(linha);
}

void RequisicaoSoapHttp::Execute(std::string_view corpo, std::string& resposta) {
  HttpRequisicao& r = requisicao_;
  r.Reiniciar();
  r.Url = URL;
  r.AgenteUsuario = kAgenteUsuarioSoap;
  r.Proxy = Proxy;
  // Credentials go out only with an explicit proxy; when Proxy is empty they are cleared.
  r.ProxyUsuario = Proxy.empty() ? std::string() : UserName;
  r.ProxySenha = Proxy.empty() ? std::string() : Password;
  r.TimeOutConexao = ConnectTimeout;
  r.TimeOutEnvio = SendTimeout;
  r.TimeOutRecepcao = ReceiveTimeout;
  r.VerificarCertificadoServidor = VerificarCertificadoServidor;
  r.ArquivoCA = ArquivoCA;
  // Cleared here so that a certificate or header added by an earlier OnBeforePost does not carry
  // into this request.
  r.Certificado.reset();
  r.Cabecalhos.clear();
  r.Cabecalhos.push_back(UseUTF8InHeader ? "Content-Type: text/xml; charset=utf-8"
                                         : "Content-Type: text/xml");
  r.Cabecalhos.push_back("SOAPAction: \"" + SoapAction + "\"");
  if (OnBeforePost) OnBeforePost(*this, r);

  if (!r.Enviar(corpo, resposta)) {
    std::string texto = r.TextoErro();
    if (const std::string tabela = TextoDoErroHttp(r.CodigoErro()); !tabela.empty())
      texto = tabela + " - " + texto;
    throw ErroSoapHttp(texto);
  }
  if (r.CodigoHTTP() < 200 || r.CodigoHTTP() > 202)
    throw ErroSoapHttp("O servidor respondeu com o código HTTP " + Decimal(r.CodigoHTTP()));
  // Only the media type before ';' counts, so 'Text/HTML; charset=utf-8' becomes 'text/html' and
  // is refused, while an empty content type passes.
  const std::string tipo = Minusculas(Aparado(std::string_view(r.TipoConteudo()).substr(
      0, r.TipoConteudo().find(';'))));
  if (tipo == "text/plain" || tipo == "text/html")
    throw ErroSoapHttp("Tipo de conteúdo inválido na resposta: " + r.TipoConteudo());
}

}  // namespace fiscorra::platform
