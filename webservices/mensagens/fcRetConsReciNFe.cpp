/*
 * Reads a receipt-query answer: first the shared header and the batch message, then, only when
 * cStat is 104, one protocol item per prot<documento> group.
 */
#include "webservices/mensagens/fcRetConsReciNFe.h"

#include "document/fcProcNFe.h"

namespace fiscorra::webservices {

TRetConsReciDFe LerRetConsReciDFe(const TElementoResposta& e, const std::string& documento) {
  TRetConsReciDFe r;
  LerCabecalhoDaResposta(e, r);
  bool ok = false;
  r.nRec = e.Texto("nRec");
  r.cMsg = e.Inteiro("cMsg");
  r.xMsg = e.Texto("xMsg");
  // Any status but 104 returns the header alone, with ProtDFe left empty.
  if (r.cStat != 104) return r;

  // The key's tag follows the document kind: for "NFe" it is chNFe.
  const std::string chave = "ch" + documento;
  for (const TElementoResposta& prot : e.Grupos("prot" + documento)) {
    TProtDFeCollectionItem& item = r.ProtDFe.NovoItem();
    item.XmlDoProtocolo = prot.Xml(document::kUriNamespaceNFe);
    const TElementoResposta inf = prot.Grupo("infProt");
    // A protocol without infProt is still kept as an item that holds only its XML.
    if (!inf) continue;
    item.Id = inf.Atributo("Id");
    item.tpAmb = core::StrParaTipoAmbiente(ok, inf.Texto("tpAmb"));
    item.verAplic = inf.Texto("verAplic");
    item.chDFe = inf.Texto(chave);
    item.dhRecbto = inf.DataHora("dhRecbto");
    item.nProt = inf.Texto("nProt");
    item.digVal = inf.Texto("digVal");
    item.cStat = inf.Inteiro("cStat");
    item.xMotivo = inf.Texto("xMotivo");
  }
  return r;
}

}  // namespace fiscorra::webservices
