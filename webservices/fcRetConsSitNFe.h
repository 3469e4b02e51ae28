#pragma once
// The answer retConsSitNFe of the document status query: the authorisation protocol, the
// old-style cancellation data and the events registered for the document.

#include <memory>
#include <string>

#include "core/Colecao.h"
#include "core/DataHora.h"
#include "core/fcConversao.h"
#include "core/fcLeitor.h"
#include "document/fcProcNFe.h"
#include "webservices/fcRetEnvEventoNFe.h"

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
  TRetEventoNFeCollectionItem() : RetEventoNFe(std::make_unique<TRetEventoNFe>()) {}
  TRetEventoNFeCollectionItem(const TRetEventoNFeCollectionItem& o)
      : RetEventoNFe(std::make_unique<TRetEventoNFe>(*o.RetEventoNFe)) {}
  TRetEventoNFeCollectionItem& operator=(const TRetEventoNFeCollectionItem& o) {
    if (this != &o) *RetEventoNFe = *o.RetEventoNFe;
    return *this;
  }
  std::unique_ptr<TRetEventoNFe> RetEventoNFe;
};

class TRetEventoNFeCollection : public core::TCollection<TRetEventoNFeCollectionItem> {
public:
  TRetEventoNFeCollectionItem& NovoItem() { return Add(); }
  TRetEventoNFeCollectionItem& ItemNaPosicao(int indice) { return Items(indice); }
  const TRetEventoNFeCollectionItem& ItemNaPosicao(int indice) const { return Items(indice); }
};

class TRetConsSitNFe {
public:
  core::TLeitor Leitor;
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
  TRetEventoNFeCollection procEventoNFe;  // replaced at each reading
  std::string nRec;
  std::string XMLprotNFe;  // the protNFe group as read

  // Reads Leitor's text; false without a retConsSitNFe group or when it is unreadable.
  bool AnalisarRetorno();
};

}  // namespace fiscorra::webservices
