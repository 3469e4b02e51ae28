#pragma once
// The receipt-query answer retConsReciNFe: the batch's state and, once processed, one
// protocol per document.

#include <string>

#include "core/Colecao.h"
#include "core/DataHora.h"
#include "core/fcConversao.h"
#include "core/fcLeitor.h"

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
  std::string XmlDoProtocolo;  // the whole protocol element as received
};

class TProtDFeCollection : public core::TCollection<TProtDFeCollectionItem> {
public:
  TProtDFeCollectionItem& NovoItem() { return Add(); }
  TProtDFeCollectionItem& ItemNaPosicao(int indice) { return Items(indice); }
  const TProtDFeCollectionItem& ItemNaPosicao(int indice) const { return Items(indice); }
};

class TRetConsReciDFe {
public:
  explicit TRetConsReciDFe(std::string documento = "NFe");

  core::TLeitor Leitor;  // the caller puts the answer text into it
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
  std::string Documento;

  // Reads the answer from Leitor's text; the protocols only when the batch is processed
  // (104). False when the root element is missing or reading failed (the fields keep what
  // was read until then). Never raises.
  bool AnalisarRetorno();
};

}  // namespace fiscorra::webservices
