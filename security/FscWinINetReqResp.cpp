#include "security/FscWinINetReqResp.h"

#include "core/FscUtil.h"
#include "platform/wincompat/httpcliente.h"

namespace fiscorra::security {

void TFscWinINetReqResp::Execute(std::string& resposta) {
  const platform::PartesUrl url = platform::DividirUrl(URL);
  const bool seguro = Seguro(url);
  Sessao sessao(*this);  // everything it holds is released at the end, in every case
  platform::HttpRequisicao& req = sessao.Requisicao();

  // Session: a named proxy, else the system's (environment) configuration.
  sessao.ChecarAberta();
  req.AgenteUsuario = platform::kAgenteUsuarioSoap;
  req.Proxy = ProxyHost.empty() ? std::string() : EnderecoProxy();
  req.ProxyUsuario.clear();
  req.ProxySenha.clear();

  sessao.ChecarAberta();
  req.DefinirTimeOut(TimeOut);  // 0: the API's own limits
  if (TimeOutTotal > 0) req.TimeOutTotal = TimeOutTotal;

  // Connection.
  sessao.ChecarAberta();
  if (url.Host.empty()) {
    ultimoErro_ = static_cast<std::int32_t>(platform::erro_http::kUrlInvalida);
    throw EFscWinReqResp("Erro: Internet Connect or Host");
  }

  // Request. This route leaves the protocol version to the system.
  sessao.ChecarAberta();
  req.Url = UrlDaRequisicao(url);
  req.Versao = platform::VersaoTls::Qualquer;
  req.Certificado.reset();
  CodigoErroInterno = 0;
  CodigoHTTP = 0;

  if (seguro && (CertContext != nullptr || CertificadoCliente)) {
    sessao.ChecarAberta();
    std::string erro;
    std::uint32_t codigo = 0;
    req.Certificado = CertificadoDoCliente(erro, codigo);
    if (!req.Certificado) {
      ultimoErro_ = static_cast<std::int32_t>(codigo);
      CodigoErroInterno = ultimoErro_;
      throw EFscWinReqResp("Erro: Problema ao inserir o certificado");
    }
  }

  // Server certificate: checked unless explicitly turned off.
  sessao.ChecarAberta();
  req.VerificarCertificadoServidor = VerificarCertificadoServidor;
  req.ArquivoCAPadrao = ArquivoCAPadrao;
  req.ArquivoCA = ArquivoCA;
  ChecarArquivosCA();

  if (!core::Trim(ProxyUser).empty()) {
    sessao.ChecarAberta();
    req.ProxyUsuario = ProxyUser;
    if (!core::Trim(ProxyPass).empty()) req.ProxySenha = ProxyPass;
  }

  sessao.ChecarAberta();
  req.Cabecalhos = MontarCabecalhos(url);
  if (CodificarUTF8) Dados = core::ParaUTF8(Dados);

  resposta.clear();
  sessao.ChecarAberta();
  const bool enviado = req.Enviar(Dados, resposta);
  if (!enviado) resposta.clear();
  GuardarUltimoErro(&req);
  if (enviado && !resposta.empty()) return;
  // Once the whole request went out, the server may have acted on it: the message must not
  // say it was never sent.
  std::string situacao = "Erro: Requisição não enviada.";
  if (enviado)
    situacao = "Erro: Requisição enviada; a resposta veio sem conteúdo.";
  else if (req.RequisicaoEnviada())
    situacao = "Erro: Requisição enviada, sem resposta do servidor.";
  throw EFscWinReqResp(situacao + "\r\n" + MensagemErroDaRequisicao(req));
}

}  // namespace fiscorra::security
