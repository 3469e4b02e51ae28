#pragma once
// The event answer retEnvEvento (or a single retEvento); its reading also reads an evento
// element with its signature, so that a stored processed event can be read back.

#include <cstdint>
#include <string>

#include "core/Colecao.h"
#include "core/fcConversao.h"
#include "core/fcSignature.h"
#include "document/fcSituacaoNFe.h"
#include "webservices/mensagens/fcEventoNFe.h"
#include "webservices/mensagens/fcRespostaSefaz.h"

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
  std::int64_t idLote = 0;  // up to 15 digits
  std::string versao;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taProducao;
  std::string verAplic;
  int cStat = 0;
  int cOrgao = 0;
  std::string xMotivo;
  TRetInfEventoCollection retEvento;
  TInfEvento InfEvento;       // the evento read back
  core::TSignature signature;  // its signature
  std::string XML;             // not filled by the reading
};

// Reads the evento (with its signature) and the retEnvEvento or retEvento that `e` is or holds
// (a procEventoNFe holds both). Raises core::Exception when it holds neither, or for a date
// that cannot be read.
TRetEventoNFe LerRetEventoNFe(const TElementoResposta& e);

// What an answer item states SEFAZ registered, as evidence for the document of its key
// (document::SituacaoDaNFe).
document::TRegistroDeEvento RegistroDoEvento(const TRetInfEvento& item);

}  // namespace fiscorra::webservices
