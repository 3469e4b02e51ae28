/*
 * Fills a TretEnvNFe from an answer element: its version attribute, environment, status, reason,
 * state code and the receipt data (number, receipt time and average time).
 */
#include "webservices/fcRetEnviNFe.h"

namespace fiscorra::webservices {

TretEnvNFe LerRetEnviNFe(const TElementoResposta& e) {
  TretEnvNFe r;
  r.versao = e.Atributo("versao");
  bool ok = false;
  r.tpAmb = core::StrParaTipoAmbiente(ok, e.Texto("tpAmb"));
  r.verAplic = e.Texto("verAplic");
  r.cStat = e.Inteiro("cStat");
  r.xMotivo = e.Texto("xMotivo");
  r.cUF = e.Inteiro("cUF");
  r.infRec.nRec = e.Texto("nRec");
  r.infRec.dhRecbto = e.DataHora("dhRecbto");
  r.infRec.tMed = e.Inteiro("tMed");
  return r;
}

}  // namespace fiscorra::webservices
