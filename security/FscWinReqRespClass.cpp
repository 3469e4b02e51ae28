/*
 * Holds what the request classes share: error texts, header building, CA-file checks, proxy and
 * URL strings, the choice of client certificate, and the session that guards the single reused
 * request object. Sessao takes the mutex to reset the request and mark the session open, and its
 * destructor marks it closed. FecharSessao, called from Interromper or the destructor, aborts the
 * request only while a session is open. The next ChecarAberta inside Execute then throws.
 * ExecutarEnvio stores the body, clears RequisicaoEnviada and calls the overridden Execute.
 */
#include "security/FscWinReqRespClass.h"

#include <filesystem>
#include <utility>

#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/Texto.h"

namespace fiscorra::security {

namespace {

// Texts for the codes whose message-table text the platform may lack.
std::string TextoFixoDoErro(std::int32_t codigo) {
  // Codes not listed give an empty text, and MensagemErro then shows the number alone.
  switch (codigo) {
    case 12002: return "TimeOut de Requisição";
    case 12007: return "O nome do servidor não pode ser resolvido";
    case 12029: return "Conexão com o Servidor falhou";
    case 12030:
      return "A conexão com o servidor foi redefinida ou encerrada, ou um protocolo SSL "
             "incompatível foi encontrado";
    case 12031: return "A conexão com o servidor foi redefinida";
    case 12045: return "Certificado raiz não é confiável pelo provedor de confiança";
    case 12057:
      return "Revogação do Certificado não pode ser verificada porque o servidor de revogação "
             "está offline";
    case 12157: return "Erro relacionado ao Canal Seguro";
    case 12175:
      return "Um ou mais erros foram encontrados no certificado Secure Sockets Layer (SSL) "
             "enviado pelo servidor";
    case 12185:
      return "O contexto para o certificado de cliente SSL não tem uma chave privada associada "
             "a ele. O certificado de cliente pode ter sido importado para o computador sem a "
             "chave privada";
    case 12186: return "Falha ao obter a Chave Privada do Certificado para comunicação segura";
    default: return {};
  }
}

}  // namespace

EFscWinReqResp::EFscWinReqResp(const std::string& mensagem)
    : core::Exception(core::TextoNativo(mensagem)) {}

TFscWinReqResp::~TFscWinReqResp() { FecharSessao(); }

std::string TFscWinReqResp::MensagemErro(std::int32_t codigo) {
  // Negative codes skip the platform lookup. The platform's text is flattened to one line, with
  // its line breaks turned into spaces, then trimmed.
  std::string texto = codigo < 0 ? std::string() : platform::TextoDoErroHttp(static_cast<std::uint32_t>(codigo));
  texto = core::Trim(core::TrocarQuebraLinha(texto, " "));
  // The fixed text is used only when the platform gives none, so it never replaces a platform
  // message; for example, code 12002 with no platform text gives "Erro: 12002 - TimeOut de
  // Requisição".
  if (texto.empty()) texto = TextoFixoDoErro(codigo);
  std::string r = "Erro: " + core::InteiroParaTexto(codigo);
  if (!texto.empty()) r += " - " + texto;
  return r;
}

std::string TFscWinReqResp::MensagemErroDaRequisicao(const platform::HttpRequisicao& requisicao) {
  std::string r = MensagemErro(static_cast<std::int32_t>(requisicao.CodigoErro()));
  // The request's own text is added only for an answer that could not be read, because there the
  // code alone does not say what was wrong.
  if (requisicao.CodigoErro() == platform::erro_http::kRespostaInvalida && !requisicao.TextoErro().empty())
    r += " - " + requisicao.TextoErro();
  return r;
}

void TFscWinReqResp::GuardarUltimoErro(const platform::HttpRequisicao* requisicao) {
  // Without a request, the code comes from ultimoErro_, which Execute sets before it throws.
  CodigoErroInterno = requisicao ? static_cast<std::int32_t>(requisicao->CodigoErro()) : ultimoErro_;
  CodigoHTTP = 0;
  if (requisicao) CodigoHTTP = static_cast<std::int32_t>(requisicao->CodigoHTTP());
  RequisicaoEnviada = requisicao != nullptr && requisicao->RequisicaoEnviada();
}

void TFscWinReqResp::Execute(std::string&) {
  // The message names the actual class through the virtual NomeDaClasse, so a descendant that does
  // not override Execute is identified.
  throw EFscWinReqResp("Metodo \"Execute\" não implementado em " + NomeDaClasse());
}

void TFscWinReqResp::Interromper() { FecharSessao(); }

void TFscWinReqResp::ExecutarEnvio(const std::string& corpo, std::string& resposta) {
  Dados = corpo;
  // This is cleared before Execute so that a failure before the send does not report the previous
  // call's state.
  RequisicaoEnviada = false;
  Execute(resposta);
}

std::vector<std::string> TFscWinReqResp::MontarCabecalhos(const platform::PartesUrl& url) const {
  const bool seguro = Seguro(url);
  // A host containing ':' is an IPv6 literal and is put in brackets; for example, ::1 on port 8443
  // over HTTPS gives [::1]:8443, while port 443 with HTTPS or 80 with HTTP is left out.
  std::string host = url.Host.find(':') != std::string::npos ? "[" + url.Host + "]" : url.Host;
  if (url.Porta != (seguro ? "443" : "80")) host += ":" + url.Porta;
  // All four values are checked before any line is built, so a bad value raises before anything is
  // sent.
  for (const auto& [nome, valor] : {std::pair<const char*, const std::string*>{"Host", &host},
                                    {"Content-Type", &MimeType},
                                    {"Accept-Charset", &Charset},
                                    {"SOAPAction", &SoapAction}})
    if (std::string erro = platform::ErroValorCabecalho(nome, *valor); !erro.empty())
      throw EFscWinReqResp(erro);
  std::vector<std::string> linhas{"Host: " + host,
                                  "Content-Type: " + MimeType + "; charset=" + Charset,
                                  "Accept-Charset: " + Charset};
  // The SOAPAction value is written in double quotes, the form SOAP 1.1 uses.
  if (!SoapAction.empty()) linhas.push_back("SOAPAction: \"" + SoapAction + "\"");
  return linhas;
}

void TFscWinReqResp::ChecarArquivosCA() const {
  // With checking off, the files are not looked at even when they are named.
  if (!VerificarCertificadoServidor) return;
  for (const std::string* arquivo : {&ArquivoCAPadrao, &ArquivoCA}) {
    std::error_code ec;
    // The error_code overload keeps is_regular_file from throwing, so a path that cannot be read
    // counts as missing.
    if (!arquivo->empty() && !std::filesystem::is_regular_file(*arquivo, ec))
      throw EFscWinReqResp("Arquivo de certificados de CA não encontrado: " + *arquivo);
  }
}

bool TFscWinReqResp::Seguro(const platform::PartesUrl& url) {
  // Only the protocol decides, and case is ignored, so "https" counts as secure.
  return core::MaiusculasAscii(url.Protocolo) == "HTTPS";
}

std::string TFscWinReqResp::UrlDaRequisicao(const platform::PartesUrl& url) {
  std::string host = url.Host.find(':') != std::string::npos ? "[" + url.Host + "]" : url.Host;
  // The port is always written out here, even the default one, unlike the Host header.
  return url.Protocolo + "://" + host + ":" + url.Porta + url.Caminho;
}

std::string TFscWinReqResp::EnderecoProxy() const {
  std::string endereco = ProxyHost;
  // For example, host proxy.local with port 3128 gives "proxy.local:3128"; an empty port or "0"
  // gives the host alone.
  if (!ProxyPort.empty() && ProxyPort != "0") endereco += ":" + ProxyPort;
  return endereco;
}

std::shared_ptr<const platform::CertificadoCliente> TFscWinReqResp::CertificadoDoCliente(
    std::string& erro, std::uint32_t& codigo) {
  erro.clear();
  codigo = 0;
  // When both are set, CertContext wins; if its conversion fails, null is returned with erro and
  // codigo filled by the platform call.
  if (CertContext != nullptr) return platform::CertificadoDoContexto(CertContext, erro, codigo);
  return CertificadoCliente;
}

// --- Session -------------------------------------------------------------------------------------

TFscWinReqResp::Sessao::Sessao(TFscWinReqResp& dono) : dono_(dono) {
  // Reiniciar runs under the lock, so an Interromper from another thread cannot abort the request
  // while it is being reset.
  std::lock_guard<std::mutex> trava(dono_.mutex_);
  dono_.requisicao_.Reiniciar();
  dono_.sessaoAberta_ = true;
}

TFscWinReqResp::Sessao::~Sessao() {
  std::lock_guard<std::mutex> trava(dono_.mutex_);
  // Once the session is closed, a later Interromper no longer aborts the request.
  dono_.sessaoAberta_ = false;
}

void TFscWinReqResp::Sessao::ChecarAberta() const {
  // This reads only the request's abort flag, so it throws after any abort made during this
  // session.
  if (dono_.requisicao_.Abortada()) throw EFscWinReqResp("Conexão foi abortada");
}

void TFscWinReqResp::FecharSessao() {
  std::lock_guard<std::mutex> trava(mutex_);
  // Outside a running Execute nothing is aborted, so Interromper between calls leaves the next
  // request untouched.
  if (sessaoAberta_) requisicao_.Abortar();
}

}  // namespace fiscorra::security
