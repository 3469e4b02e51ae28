/*
 * Builds a TRetAdmCSCNFCe from an answer element by copying its header fields and adding one
 * collection item for each dadosCsc group.
 */
#include "webservices/fcRetAdmCscNFCe.h"

namespace fiscorra::webservices {

TRetAdmCSCNFCe LerRetAdmCSCNFCe(const TElementoResposta& e) {
  TRetAdmCSCNFCe r;
  r.versao = e.Atributo("versao");
  bool ok = false;
  r.tpAmb = core::StrParaTipoAmbiente(ok, e.Texto("tpAmb"));
  r.indOP = core::StrParaIndOperacao(ok, e.Texto("indOp"));
  r.cStat = e.Inteiro("cStat");
  r.xMotivo = e.Texto("xMotivo");
  for (const TElementoResposta& dados : e.Grupos("dadosCsc")) {
    TRetdadosCscCollectionItem& item = r.dadosCsc.NovoItem();
    item.idCsc = dados.Inteiro("idCsc");
    item.codigoCsc = dados.Texto("codigoCsc");
  }
  // With no dadosCsc group, one empty item is still added, so the collection is never empty.
  if (r.dadosCsc.Count() == 0) r.dadosCsc.NovoItem();
  return r;
}

}  // namespace fiscorra::webservices
