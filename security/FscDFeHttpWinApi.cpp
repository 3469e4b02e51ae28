/*
 * Sends the facade's SOAP request through one of two platform request objects and turns each
 * failure into an exception. The constructor picks the request object once, from the facade's
 * SSLHttpLib. Before every send, ConfigurarHTTP copies the facade's certificate, proxy, time-out
 * and CA settings into that object; Enviar then runs it and sorts the outcome. The free helpers
 * build the failure text shared with the other transports, open the facade's PFX when the crypto
 * back-end gives no certificate context, and work out the deadline for the whole call.
 */
#include "security/FscDFeHttpWinApi.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "security/FscWinHTTPReqResp.h"
#include "security/FscWinINetReqResp.h"

namespace fiscorra::security {

namespace {

// A PFX file is a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kTamanhoMaximoPFX = 1u << 20;

std::string LerArquivoPFX(const std::string& caminho) {
  std::error_code ec;
  // The error_code form makes a missing file raise this module's message instead of a filesystem
  // error, and the size is checked before anything is read.
  const auto tamanho = std::filesystem::file_size(caminho, ec);
  if (ec || tamanho > kTamanhoMaximoPFX)
    throw core::EFscDFeException("Arquivo PFX inválido ou não encontrado: " + caminho);
  std::ifstream f(caminho, std::ios::binary);
  std::string dados((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The read goes through the stream buffer, so this mainly catches a file that could not be
  // opened: the stream fails without reaching end of file.
  if (!f && !f.eof()) throw core::EFscDFeException("Erro lendo o arquivo PFX: " + caminho);
  return dados;
}

}  // namespace

std::string TextoErroTransporte(std::int32_t codigoErroInterno, std::int32_t codigoHttp,
                                const std::string& url, const std::string& detalhe) {
  return "Erro Interno: " + core::InteiroParaTexto(codigoErroInterno) + "\r\n" +
         "Erro HTTP: " + core::InteiroParaTexto(codigoHttp) + "\r\n" + "URL: " + url + "\r\n" +
         detalhe;
}

EFscDFeHttpResposta ErroDeRespostaHttp(std::int32_t codigoErroInterno, std::int32_t codigoHttp,
                                       const std::string& url, const std::string& detalhe,
                                       std::string corpo) {
  std::string texto = TextoErroTransporte(codigoErroInterno, codigoHttp, url, detalhe);
  // The separator is added only after a non-empty detail, because the base text already ends with
  // CR LF after the URL. With an empty detail the text ends "URL: x", CR LF, "Falha SOAP: reason".
  if (const std::string falha = core::TextoFalhaSoap(corpo); !falha.empty())
    texto += (detalhe.empty() ? "" : "\r\n") + std::string("Falha SOAP: ") + falha;
  // The body travels inside the exception so the caller can still read the server's answer.
  return EFscDFeHttpResposta(texto, std::move(corpo));
}

std::shared_ptr<const platform::CertificadoCliente> CertificadoPFXDoFacade(TDFeSSL& dfeSSL) {
  std::string pfx = dfeSSL.SSLCryptClass().LerDadosPFX();
  // The crypto back-end's PFX data win; the file is read only when there are no data.
  if (pfx.empty() && !dfeSSL.ArquivoPFX().empty()) pfx = LerArquivoPFX(dfeSSL.ArquivoPFX());
  if (pfx.empty()) return nullptr;
  std::string erro;
  auto certificado = platform::CertificadoCliente::DePfx(pfx, dfeSSL.Senha(), erro);
  if (!certificado) throw core::EFscDFeException("Erro ao abrir o certificado PFX: " + erro);
  return certificado;
}

std::int64_t PrazoTotalDoEnvio(const TDFeSSLHttpClass& transporte) {
  // A transport without a facade, or a TimeOut of 0 or less, sets no overall limit.
  const std::int64_t t = transporte.DFeSSL ? transporte.DFeSSL->TimeOut : 0;
  if (t <= 0) return 0;
  // Example: TimeOut 5000 gives 5000 when PrazoTotal is set and 10000 otherwise.
  return transporte.PrazoTotal ? t : 2 * t;
}

TDFeHttpWinHttp::TDFeHttpWinHttp(TDFeSSL& dfeSSL) : TDFeSSLHttpClass(dfeSSL) {
  // Any other choice, including httpWinHttp, gets the WinHTTP-style request.
  if (dfeSSL.SSLHttpLib() == TSSLHttpLib::httpWinINet)
    reqResp_ = std::make_unique<TFscWinINetReqResp>();
  else
    reqResp_ = std::make_unique<TFscWinHTTPReqResp>();
}

std::int32_t TDFeHttpWinHttp::CodigoHTTP() { return reqResp_->CodigoHTTP; }

std::int32_t TDFeHttpWinHttp::CodigoErroInterno() { return reqResp_->CodigoErroInterno; }

bool TDFeHttpWinHttp::RequisicaoEnviada() { return reqResp_->RequisicaoEnviada; }

void TDFeHttpWinHttp::ConfigurarHTTP(const std::string& URL, const std::string& SoapAction,
                                     const std::string& MimeType) {
  TDFeSSL& f = *DFeSSL;
  TFscWinReqResp& r = *reqResp_;
  // Both are cleared on every call so a certificate from an earlier send does not stay once
  // UseCertificateHTTP is off.
  r.CertContext = nullptr;
  r.CertificadoCliente.reset();
  if (f.UseCertificateHTTP) {
    r.CertContext = f.ContextoCertificado();  // loads the certificate
    // A crypto back-end without certificate contexts: the facade's PFX stands in.
    if (r.CertContext == nullptr) r.CertificadoCliente = CertificadoPFXDoFacade(f);
  }
  r.SSLType = f.SSLType;
  r.ProxyHost = f.ProxyHost;
  r.ProxyPort = f.ProxyPort;
  r.ProxyUser = f.ProxyUser;
  r.ProxyPass = f.ProxyPass;
  r.TimeOut = f.TimeOut;
  r.TimeOutTotal = PrazoTotalDoEnvio(*this);
  r.VerificarCertificadoServidor = f.VerificarCertificadoServidor;
  // The root bundle is empty when no file was found.
  r.ArquivoCAPadrao = ArquivoRaizesPadrao();
  r.ArquivoCA = f.ArquivoCA;
  r.URL = URL;
  r.SoapAction = SoapAction;
  r.MimeType = MimeType;
}

std::string TDFeHttpWinHttp::Enviar(const std::string& ConteudoXML, const std::string& URL,
                                    const std::string& SoapAction, const std::string& MimeType) {
  std::string resultado;
  // This is cleared before configuring, so a failure in ConfigurarHTTP (a PFX that cannot be
  // opened) still reports the request as not sent.
  reqResp_->RequisicaoEnviada = false;
  ConfigurarHTTP(URL, SoapAction, MimeType);
  std::string detalhe;
  bool falhou = false;
  bool statusRecusado = false;
  try {
    reqResp_->ExecutarEnvio(ConteudoXML, resultado);
    // The status is judged only when ExecutarEnvio returned. Example: 200, 201 and 202 pass; 203
    // or 500 are refused.
    statusRecusado = reqResp_->CodigoHTTP < 200 || reqResp_->CodigoHTTP > 202;
  } catch (const std::exception& e) {
    falhou = true;
    detalhe = e.what();
  }
  // A refused status is never paired with a caught exception, so its detail is always empty here.
  if (statusRecusado)
    throw ErroDeRespostaHttp(CodigoErroInterno(), CodigoHTTP(), URL, detalhe, std::move(resultado));
  if (falhou)
    throw core::EFscDFeException::CreateDireto(
        TextoErroTransporte(CodigoErroInterno(), CodigoHTTP(), URL, detalhe));
  return resultado;
}

void TDFeHttpWinHttp::Interromper() { reqResp_->Interromper(); }

}  // namespace fiscorra::security
