/*
 * Turns a retAdmCscNFCe answer into TRetAdmCSCNFCe: the shared header, the operation indicator,
 * then one item per dadosCsc group.
 */
#include "webservices/mensagens/fcRetAdmCscNFCe.h"

namespace fiscorra::webservices {

TRetAdmCSCNFCe LerRetAdmCSCNFCe(const TElementoResposta& e) {
  TRetAdmCSCNFCe r;
  LerCabecalhoDaResposta(e, r);
  bool ok = false;
  r.indOP = core::StrParaIndOperacao(ok, e.Texto("indOp"));
  for (const TElementoResposta& dados : e.Grupos("dadosCsc")) {
    TRetdadosCscCollectionItem& item = r.dadosCsc.NovoItem();
    item.idCsc = dados.Inteiro("idCsc");
    item.codigoCsc = dados.Texto("codigoCsc");
  }
  // An answer without dadosCsc still yields one item, with idCsc 0 and an empty codigoCsc.
  if (r.dadosCsc.Count() == 0) r.dadosCsc.NovoItem();
  return r;
}

}  // namespace fiscorra::webservices
