/*
 * Reads the asynchronous batch receipt: the shared header, then the receipt number, its time and
 * the mean wait.
 */
#include "webservices/mensagens/fcRetEnviNFe.h"

namespace fiscorra::webservices {

TretEnvNFe LerRetEnviNFe(const TElementoResposta& e) {
  TretEnvNFe r;
  LerCabecalhoDaResposta(e, r);
  r.infRec.nRec = e.Texto("nRec");
  r.infRec.dhRecbto = e.DataHora("dhRecbto");
  r.infRec.tMed = e.Inteiro("tMed");
  return r;
}

}  // namespace fiscorra::webservices
