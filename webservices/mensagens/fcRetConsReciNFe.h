#pragma once
// The receipt-query answer retConsReciNFe: the batch's state and, once processed, one
// protocol per document.

#include <string>

#include "core/Colecao.h"
#include "core/DataHora.h"
#include "core/fcConversao.h"
#include "webservices/mensagens/fcRespostaSefaz.h"

namespace fiscorra::webservices {

// One protocol (protNFe) of the answer.
class TProtDFeCollectionItem {
public:
  std::string Id;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taProducao;
  std::string verAplic;
  std::string chDFe;  // the access key
  core::TDateTime dhRecbto = 0;
  std::string nProt;
  std::string digVal;
  int cStat = 0;
  std::string xMotivo;
  // The whole protocol element as received, standing on its own (the namespaces it inherits from
  // the answer declared on it, except the NF-e default one).
  std::string XmlDoProtocolo;
};

class TProtDFeCollection : public core::TCollection<TProtDFeCollectionItem> {
public:
  TProtDFeCollectionItem& NovoItem() { return Add(); }
  TProtDFeCollectionItem& ItemNaPosicao(int indice) { return Items(indice); }
  const TProtDFeCollectionItem& ItemNaPosicao(int indice) const { return Items(indice); }
};

class TRetConsReciDFe {
public:
  std::string versao;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taProducao;
  std::string verAplic;
  std::string nRec;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  int cMsg = 0;
  std::string xMsg;
  TProtDFeCollection ProtDFe;
};

// Reads a retConsReci<documento> element (retConsReciNFe), with its protocols (prot<documento>)
// only when the batch is processed (104). A date that cannot be read raises core::Exception.
TRetConsReciDFe LerRetConsReciDFe(const TElementoResposta& e, const std::string& documento = "NFe");

}  // namespace fiscorra::webservices
