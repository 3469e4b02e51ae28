// The send thread: one send on a worker thread with its own transport object, under the
// facade's lock, so that the caller can stop waiting after a time-out.

#include <exception>

#include "core/FscDFeException.h"
#include "security/FscDFeSSL.h"

namespace fiscorra::security {

namespace {

TSituacaoEnvio SituacaoDe(TDFeSSLHttpClass& t) {
  return {t.CodigoHTTP(), t.CodigoErroInterno(), t.RequisicaoEnviada()};
}

TDFeSSL& FachadaValida(TDFeSSL* dfeSSL, const std::string& ConteudoXML, const std::string& URL) {
  if (dfeSSL == nullptr || ConteudoXML.empty() || URL.empty())
    throw core::EFscDFeException("TDFeSendThread, parâmetros inválidos");
  return *dfeSSL;
}

}  // namespace

TDFeSendThread::TDFeSendThread(TDFeSSL* dfeSSL, const std::string& ConteudoXML,
                               const std::string& URL, const std::string& SoapAction,
                               const std::string& MimeType)
    : transporte_(FachadaValida(dfeSSL, ConteudoXML, URL).CriarHttpClass()),
      trava_(dfeSSL->Trava()),
      conteudoXML_(ConteudoXML),
      url_(URL),
      soapAction_(SoapAction),
      mimeType_(MimeType) {
  transporte_->PrazoTotal = false;
  thread_ = std::thread(&TDFeSendThread::Execute, this);
}

TDFeSendThread::~TDFeSendThread() {
  ocioso_ = true;
  if (thread_.joinable()) thread_.join();
}

void TDFeSendThread::Execute() {
  ocioso_ = false;
  {
    std::lock_guard<std::mutex> lk(dados_);
    resposta_.clear();
    erro_.clear();
    corpoErro_.clear();
  }
  try {
    std::lock_guard<std::mutex> trava(trava_);
    if (abortado_) throw core::EFscDFeException("Envio interrompido");
    std::string resposta = transporte_->Enviar(conteudoXML_, url_, soapAction_, mimeType_);
    {
      std::lock_guard<std::mutex> lk(dados_);
      situacao_ = SituacaoDe(*transporte_);
      resposta_ = std::move(resposta);
    }
    ocioso_ = true;
  } catch (const EFscDFeHttpResposta& e) {
    std::lock_guard<std::mutex> lk(dados_);
    situacao_ = SituacaoDe(*transporte_);
    erro_ = e.what();
    corpoErro_ = e.Corpo;
  } catch (const std::exception& e) {
    std::lock_guard<std::mutex> lk(dados_);
    situacao_ = SituacaoDe(*transporte_);
    erro_ = e.what();
  } catch (...) {
    std::lock_guard<std::mutex> lk(dados_);
    situacao_ = SituacaoDe(*transporte_);
    erro_ = "Erro desconhecido";
  }
  ocioso_ = true;
  terminado_ = true;
}

bool TDFeSendThread::Terminou() const {
  if (terminado_) return true;
  std::lock_guard<std::mutex> lk(dados_);
  return !resposta_.empty() || !erro_.empty();
}

void TDFeSendThread::Abortar() {
  // Also before the thread has started its send (a busy machine may start it late): the flag
  // keeps it from starting, and the interruption stops one already under way.
  if (terminado_ || abortado_.exchange(true)) return;
  ocioso_ = true;
  transporte_->Interromper();
}

std::string TDFeSendThread::Resposta() const {
  std::lock_guard<std::mutex> lk(dados_);
  return resposta_;
}

std::string TDFeSendThread::Erro() const {
  std::lock_guard<std::mutex> lk(dados_);
  return erro_;
}

TSituacaoEnvio TDFeSendThread::Situacao() const {
  std::lock_guard<std::mutex> lk(dados_);
  return situacao_;
}

std::string TDFeSendThread::CorpoDoErro() const {
  std::lock_guard<std::mutex> lk(dados_);
  return corpoErro_;
}

}  // namespace fiscorra::security
