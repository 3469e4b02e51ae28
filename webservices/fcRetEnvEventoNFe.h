#pragma once
// The event answer retEnvEvento (or a single retEvento) and its reader, which also reads an
// evento element with its signature, so that a stored processed event can be read back.

#include <string>

#include "core/Colecao.h"
#include "core/fcConversao.h"
#include "core/fcLeitor.h"
#include "core/fcSignature.h"
#include "document/fcSituacaoNFe.h"
#include "webservices/fcEventoNFe.h"

namespace fiscorra::webservices {

class TRetInfEventoCollectionItem {
public:
  TRetInfEvento RetInfEvento;
};

class TRetInfEventoCollection : public core::TCollection<TRetInfEventoCollectionItem> {
public:
  TRetInfEventoCollectionItem& NovoItem() { return Add(); }
  TRetInfEventoCollectionItem& ItemNaPosicao(int indice) { return Items(indice); }
  const TRetInfEventoCollectionItem& ItemNaPosicao(int indice) const { return Items(indice); }
};

class TRetEventoNFe {
public:
  int idLote = 0;
  std::string versao;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taProducao;
  std::string verAplic;
  core::TLeitor Leitor;  // the caller puts the text into it
  int cStat = 0;
  int cOrgao = 0;
  std::string xMotivo;
  TRetInfEventoCollection retEvento;
  TInfEvento InfEvento;       // the evento read back
  core::TSignature signature;  // its signature
  std::string XML;             // not filled by the reader

  // Reads Leitor's text; false when neither an event nor an answer was read, or the text is
  // unreadable (the fields read so far stay).
  bool AnalisarRetorno();
};

// What an answer item states SEFAZ registered, as evidence for the document of its key
// (document::SituacaoDaNFe).
document::TRegistroDeEvento RegistroDoEvento(const TRetInfEvento& item);

}  // namespace fiscorra::webservices
