/*
 * Reads a service-status answer: the shared header, then the receipt and return times, the mean
 * time tMed and the observation xObs.
 */
#include "webservices/mensagens/fcRetConsStatServ.h"

namespace fiscorra::webservices {

TRetConsStatServ LerRetConsStatServ(const TElementoResposta& e) {
  TRetConsStatServ r;
  LerCabecalhoDaResposta(e, r);
  r.dhRecbto = e.DataHora("dhRecbto");
  r.tMed = e.Inteiro("tMed");
  r.dhRetorno = e.DataHora("dhRetorno");
  r.xObs = e.Texto("xObs");
  return r;
}

}  // namespace fiscorra::webservices
