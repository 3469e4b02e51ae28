// Receipt query: one consReciNFe, answer reported only; no invoice changes.

#include "webservices/FscNFeWebServices.h"

#include <string>

#include "core/FscUtil.h"
#include "core/fcAuxiliar.h"
#include "webservices/FscNFe.h"
#include "webservices/FscNFeConfiguracoes.h"
#include "webservices/fcRetConsReciNFe.h"

namespace fiscorra::webservices {

using core::TLayoutServicoNFe;

TNFeRecibo::TNFeRecibo(TFscNFe& AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeLoteWebService(AOwner, ANotasFiscais) {
  TNFeRecibo::Reiniciar();
}

TNFeRecibo::~TNFeRecibo() = default;

void TNFeRecibo::Reiniciar() {
  TNFeWebService::Reiniciar();
  CodigoStatus = status::stNFeRecibo;
  Layout = TLayoutServicoNFe::svNfeRetRecepcao;
  SufixoEnvio = "ped-rec";
  SufixoResposta = "pro-rec";
  versao.clear();
  xMsg.clear();
  cMsg = 0;
  verAplic.clear();
  cStat = 0;
  xMotivo.clear();
  if (ConfiguracoesNFe) {
    tpAmb = ConfiguracoesNFe->WebServices().Ambiente;
    cUF = ConfiguracoesNFe->WebServices().UFCodigo();
  }
  // Each reset drops the previous answer object.
  RespostaRecibo = std::make_unique<TRetConsReciDFe>("NFe");
}

// The authorisation flow has its own return layout; any other flow uses the reception-return
// layout.
TLayoutServicoNFe TNFeRecibo::LayoutDoServico(bool autorizacao) const {
  return autorizacao ? TLayoutServicoNFe::svNfeRetAutorizacao
                     : TLayoutServicoNFe::svNfeRetRecepcao;
}

void TNFeRecibo::DefinirServicoEAction() { DefinirServicoEActionRetorno(); }

void TNFeRecibo::PrepararIntegrador() { PrepararIntegradorRetorno(); }

// After a query, tpAmb holds the last answer's environment until Reiniciar, so a later query sends
// that one.
void TNFeRecibo::DefinirDadosMsg() { MontarConsultaRecibo(nRec, tpAmb); }

bool TNFeRecibo::TratarResposta() {
  LerRespostaRecibo(*RespostaRecibo);
  const TRetConsReciDFe& r = *RespostaRecibo;
  versao = r.versao;
  tpAmb = r.tpAmb;
  verAplic = r.verAplic;
  cStat = r.cStat;
  xMotivo = r.xMotivo;
  cUF = r.cUF;
  xMsg = r.xMsg;
  cMsg = r.cMsg;
  TextoResumo = xMotivo;
  // Only status 104 counts as success; the fields of any other answer are still copied for the
  // report.
  return cStat == 104;
}

std::string TNFeRecibo::TextoDeRetorno() {
  const TRetConsReciDFe& r = *RespostaRecibo;
  // The report reads the answer object, so it also gives the receipt number nRec.
  return "Versão Layout: " + r.versao + " \r\n" +
         "Ambiente: " + core::TipoAmbienteParaStr(r.tpAmb) + " \r\n" +
         "Versão Aplicativo: " + r.verAplic + " \r\n" +
         "Recibo: " + r.nRec + " \r\n" +
         "Status Código: " + std::to_string(r.cStat) + " \r\n" +
         "Status Descrição: " + r.xMotivo + " \r\n" +
         "UF: " + core::SiglaDoCodigoUF(r.cUF) + " \r\n";
}

}  // namespace fiscorra::webservices

