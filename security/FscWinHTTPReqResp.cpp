/*
 * Runs one request through the platform's HTTP request object, following the steps of the WinHTTP
 * API: session and proxy, time-outs, secure protocol, connection, client certificate,
 * server-certificate check, proxy credentials, then the send. Before most steps it checks that
 * Interromper has not aborted the session. A failure sets ultimoErro_ and raises EFscWinReqResp,
 * with the API option's name in the message. After the send, GuardarUltimoErro records the error
 * code, the HTTP status and whether the request went out.
 */
#include "security/FscWinHTTPReqResp.h"

#include "core/FscUtil.h"

namespace fiscorra::security {

namespace {

platform::VersaoTls VersaoDoTipo(TSSLType tipo) {
  switch (tipo) {
    case TSSLType::LT_SSLv2: return platform::VersaoTls::SSLv2;
    case TSSLType::LT_SSLv3: return platform::VersaoTls::SSLv3;
    case TSSLType::LT_TLSv1: return platform::VersaoTls::TLSv1_0;
    case TSSLType::LT_TLSv1_1: return platform::VersaoTls::TLSv1_1;
    case TSSLType::LT_TLSv1_2: return platform::VersaoTls::TLSv1_2;
    // Any other choice negotiates the best protocol both sides speak (never SSL 2 or 3).
    default: return platform::VersaoTls::Qualquer;
  }
}

}  // namespace

void TFscWinHTTPReqResp::Execute(std::string& resposta) {
  const platform::PartesUrl url = platform::DividirUrl(URL);
  const bool seguro = Seguro(url);
  Sessao sessao(*this);  // everything it holds is released at the end, in every case
  platform::HttpRequisicao& req = sessao.Requisicao();

  // Session: without a proxy of ours, the user's system proxy (the environment's) applies.
  sessao.ChecarAberta();
  req.AgenteUsuario = "WinHTTP Fsc/1.0";
  // Proxy credentials are cleared here and set only further down, so values left from an earlier
  // Execute on the same request are not kept unless set again.
  req.Proxy = ProxyHost.empty() ? std::string() : EnderecoProxy();
  req.ProxyUsuario.clear();
  req.ProxySenha.clear();

  sessao.ChecarAberta();
  req.DefinirTimeOut(TimeOut);  // 0: the API's own limits
  // TimeOutTotal overrides only when positive; otherwise the request keeps what DefinirTimeOut
  // set.
  if (TimeOutTotal > 0) req.TimeOutTotal = TimeOutTotal;

  req.Versao = platform::VersaoTls::Qualquer;
  if (seguro) {
    sessao.ChecarAberta();
    req.Versao = VersaoDoTipo(SSLType);
    // A chosen version the platform does not support stops the request here with
    // kParametroInvalido, instead of falling back to another version.
    if (!platform::VersaoTlsSuportada(req.Versao)) {
      ultimoErro_ = static_cast<std::int32_t>(platform::erro_http::kParametroInvalido);
      throw EFscWinReqResp("Falha ajustando WINHTTP_OPTION_SECURE_PROTOCOLS. Erro:" +
                           MensagemErro(ultimoErro_));
    }
  }

  sessao.ChecarAberta();
  if (url.Host.empty()) {
    ultimoErro_ = static_cast<std::int32_t>(platform::erro_http::kUrlInvalida);
    // With null, GuardarUltimoErro takes ultimoErro_ as the internal code, sets CodigoHTTP to 0
    // and sets RequisicaoEnviada to false.
    GuardarUltimoErro(nullptr);
    throw EFscWinReqResp("Falha ao conectar no Host. Erro:" + MensagemErro(ultimoErro_));
  }

  sessao.ChecarAberta();
  req.Url = UrlDaRequisicao(url);
  req.Certificado.reset();
  CodigoErroInterno = 0;
  CodigoHTTP = 0;

  // Only HTTPS requests send a client certificate; inside CertificadoDoCliente, CertContext takes
  // precedence over CertificadoCliente.
  if (seguro && (CertContext != nullptr || CertificadoCliente)) {
    sessao.ChecarAberta();
    std::string erro;
    std::uint32_t codigo = 0;
    req.Certificado = CertificadoDoCliente(erro, codigo);
    if (!req.Certificado) {
      ultimoErro_ = static_cast<std::int32_t>(codigo);
      CodigoErroInterno = ultimoErro_;
      throw EFscWinReqResp("Falha ajustando WINHTTP_OPTION_CLIENT_CERT_CONTEXT. Erro:" +
                           MensagemErro(ultimoErro_));
    }
  }

  // Server certificate: checked unless explicitly turned off.
  sessao.ChecarAberta();
  req.VerificarCertificadoServidor = VerificarCertificadoServidor;
  req.ArquivoCAPadrao = ArquivoCAPadrao;
  req.ArquivoCA = ArquivoCA;
  // This raises before anything is sent when server checking is on and a named CA file does not
  // exist.
  ChecarArquivosCA();
  // A proxy that asks for credentials gets the configured ones.
  if (!ProxyHost.empty() && !core::Trim(ProxyUser).empty()) {
    // Credentials go only with a named proxy and a user that is not blank; the password is passed
    // as given, even when empty.
    req.ProxyUsuario = ProxyUser;
    req.ProxySenha = ProxyPass;
  }

  if (CodificarUTF8) Dados = core::ParaUTF8(Dados);
  resposta.clear();
  req.Cabecalhos = MontarCabecalhos(url);

  sessao.ChecarAberta();
  if (!req.Enviar(Dados, resposta)) {
    GuardarUltimoErro(&req);
    // The three messages tell where the request stopped: nothing went out, it went out and part of
    // a body arrived, or it went out and nothing arrived.
    if (!req.RequisicaoEnviada())
      throw EFscWinReqResp("Falha no Envio da Requisição.\r\n" + MensagemErroDaRequisicao(req));
    if (!resposta.empty())
      throw EFscWinReqResp("Falha Lendo dados. Erro:" + MensagemErroDaRequisicao(req));
    throw EFscWinReqResp("Falha Recebendo Dados. Erro:" + MensagemErroDaRequisicao(req));
  }
  // On success the HTTP status is recorded but not judged here.
  GuardarUltimoErro(&req);
}

}  // namespace fiscorra::security
