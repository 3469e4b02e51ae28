#pragma once
// The answer retConsSitNFe of the document status query: the authorisation protocol, the
// old-style cancellation data and the events registered for the document.

#include <string>

#include "core/Colecao.h"
#include "core/DataHora.h"
#include "core/fcConversao.h"
#include "document/fcProcNFe.h"
#include "webservices/mensagens/fcRetEnvEventoNFe.h"

namespace fiscorra::webservices {

class TRetCancNFe {
public:
  std::string versao;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taProducao;
  core::TDateTime dhRecbto = 0;
  int cStat = 0;
  int cUF = 0;
  std::string chNFE;
  std::string verAplic;
  std::string nProt;
  std::string xMotivo;
};

class TRetEventoNFeCollectionItem {
public:
  TRetEventoNFe RetEventoNFe;
};

class TRetEventoNFeCollection : public core::TCollection<TRetEventoNFeCollectionItem> {
public:
  TRetEventoNFeCollectionItem& NovoItem() { return Add(); }
  TRetEventoNFeCollectionItem& ItemNaPosicao(int indice) { return Items(indice); }
  const TRetEventoNFeCollectionItem& ItemNaPosicao(int indice) const { return Items(indice); }
};

class TRetConsSitNFe {
public:
  std::string versao;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  core::TDateTime dhRecbto = 0;
  std::string chNfe;
  document::TProcNFe protNFe;
  TRetCancNFe retCancNFe;
  TRetEventoNFeCollection procEventoNFe;
  std::string nRec;
  // The protNFe element as received, standing on its own (the namespaces it inherits from the
  // answer declared on it, except the NF-e default one); empty without one.
  std::string XMLprotNFe;
};

// Reads a retConsSitNFe element (or an answer of the same shape: a synchronous batch answer):
// the protocol for the statuses that carry one, the old-style cancellation and the events. A
// date that cannot be read raises core::Exception.
TRetConsSitNFe LerRetConsSitNFe(const TElementoResposta& e);

}  // namespace fiscorra::webservices
