// Receipt query: one consReciNFe, answer reported only; no invoice changes.

#include "webservices/servicos/FscNFeWebServices.h"

#include <string>

#include "core/FscUtil.h"
#include "core/fcAuxiliar.h"
#include "webservices/notas/FscNFeComponente.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"
#include "webservices/mensagens/fcRetConsReciNFe.h"

namespace fiscorra::webservices {

using core::TLayoutServicoNFe;

// Reiniciar is called qualified, so this class's own defaults are set while the object is being
// built.
TNFeRecibo::TNFeRecibo(TComponenteNFe& AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeLoteWebService(AOwner, ANotasFiscais) {
  TNFeRecibo::Reiniciar();
}

// The shared reset runs first and the receipt settings are laid over it; the last answer is
// replaced by an empty one, so text from an earlier query does not carry into a new one.
void TNFeRecibo::Reiniciar() {
  TNFeWebService::Reiniciar();
  CodigoStatus = status::stNFeRecibo;
  Layout = TLayoutServicoNFe::svNfeRetRecepcao;
  SufixoEnvio = "ped-rec";
  SufixoResposta = "pro-rec";
  ElementosDaResposta = {"retConsReciNFe"};
  RespostaRecibo = RespostaInicial<TRetConsReciDFe>();
}

// The flag picks the layout: true gives svNfeRetAutorizacao, false gives svNfeRetRecepcao.
TLayoutServicoNFe TNFeRecibo::LayoutDoServico(bool autorizacao) const {
  return autorizacao ? TLayoutServicoNFe::svNfeRetAutorizacao
                     : TLayoutServicoNFe::svNfeRetRecepcao;
}

void TNFeRecibo::DefinirServicoEAction() { DefinirServicoEActionRetorno(); }

void TNFeRecibo::PrepararIntegrador() { PrepararIntegradorRetorno(); }

// The query is built from nRec and tpAmb, so both must be set before the call is sent.
void TNFeRecibo::DefinirDadosMsg() { MontarConsultaRecibo(nRec, tpAmb); }

bool TNFeRecibo::TratarResposta() {
  LerRespostaRecibo(RespostaRecibo, nRec);
  TextoResumo = xMotivo;
  // Only code 104 counts as success; any other code, 105 included, returns false.
  return cStat == 104;
}

std::string TNFeRecibo::TextoDeRetorno() {
  const TRetConsReciDFe& r = RespostaRecibo;
  return "Versão Layout: " + r.versao + " \r\n" +
         "Ambiente: " + core::TipoAmbienteParaStr(r.tpAmb) + " \r\n" +
         "Versão Aplicativo: " + r.verAplic + " \r\n" +
         "Recibo: " + r.nRec + " \r\n" +
         "Status Código: " + std::to_string(r.cStat) + " \r\n" +
         "Status Descrição: " + r.xMotivo + " \r\n" +
         "UF: " + core::SiglaDoCodigoUF(r.cUF) + " \r\n";
}

}  // namespace fiscorra::webservices

