/*
 * Copies each field of a service-status answer element into a new TRetConsStatServ, converting
 * tpAmb, the integer fields and the two date-times.
 */
#include "webservices/fcRetConsStatServ.h"

namespace fiscorra::webservices {

TRetConsStatServ LerRetConsStatServ(const TElementoResposta& e) {
  TRetConsStatServ r;
  r.versao = e.Atributo("versao");
  bool ok = false;
  r.tpAmb = core::StrParaTipoAmbiente(ok, e.Texto("tpAmb"));
  r.verAplic = e.Texto("verAplic");
  r.cStat = e.Inteiro("cStat");
  r.xMotivo = e.Texto("xMotivo");
  r.cUF = e.Inteiro("cUF");
  r.dhRecbto = e.DataHora("dhRecbto");
  r.tMed = e.Inteiro("tMed");
  r.dhRetorno = e.DataHora("dhRetorno");
  r.xObs = e.Texto("xObs");
  return r;
}

}  // namespace fiscorra::webservices
