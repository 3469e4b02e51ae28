#pragma once
// The data of one NF-e event (TInfEvento with its kind-specific detail TDetEvento) and SEFAZ's
// answer to one event (TRetInfEvento).

#include <string>

#include "core/Colecao.h"
#include "core/Currency.h"
#include "core/DataHora.h"
#include "core/fcConversao.h"

namespace fiscorra::webservices {

// Recipient of a prior-issue registration (EPEC).
class TDestinatario {
public:
  std::string UF;
  std::string CNPJCPF;
  std::string idEstrangeiro;
  std::string IE;
};

class TitemPedidoCollectionItem {
public:
  core::Currency qtdeItem;
  int numItem = 0;
};

class TitemPedidoCollection : public core::TCollection<TitemPedidoCollectionItem> {
public:
  TitemPedidoCollectionItem& NovoItem() { return Add(); }
  TitemPedidoCollectionItem& ItemNaPosicao(int indice) { return Items(indice); }
  const TitemPedidoCollectionItem& ItemNaPosicao(int indice) const { return Items(indice); }
};

class TDetEvento {
public:
  std::string xCorrecao;
  std::string xCondUso;  // set through DefinirCondicaoUso
  std::string nProt;
  std::string xJust;
  int cOrgaoAutor = 0;
  core::TTipoAutor tpAutor = core::TTipoAutor::tpAutor1;
  std::string verAplic;
  core::TDateTime dhEmi = 0;
  core::TfcTipoNFe tpNF = core::TfcTipoNFe::tnEntrada;
  std::string IE;
  TDestinatario dest;
  core::Currency vNF;
  core::Currency vICMS;
  core::Currency vST;
  TitemPedidoCollection itemPedido;
  std::string idPedidoCancelado;
  std::string chNFeRef;

  // Stores the conditions of use; an empty text stores the fixed conditions of a correction
  // letter instead.
  void DefinirCondicaoUso(const std::string& texto);
};

// The fixed conditions of use of a correction letter.
extern const char* const kCondicaoUsoCCe;

class TInfEvento {
public:
  std::string Id;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taProducao;
  std::string CNPJ;  // CNPJ or CPF of the author
  int cOrgao = 0;    // read through OrgaoDoEvento
  std::string chNFe;
  core::TDateTime dhEvento = 0;  // local time; the offset is added when written
  core::TfcTpEvento tpEvento = core::TfcTpEvento::teNaoMapeado;
  int nSeqEvento = 0;
  std::string versaoEvento;
  TDetEvento detEvento;

  // cOrgao, or when 0 the state code in the first two digits of the key (0 when not a number).
  int OrgaoDoEvento() const;
  // The descEvento text of the kind (empty for kinds without one).
  std::string DescricaoDoTipo() const;
  // The 6-digit code of the kind; empty when the kind has none.
  std::string TextoDoTipo() const;
};

class TRetchNFePendCollectionItem {
public:
  std::string ChavePend;
};

class TRetchNFePendCollection : public core::TCollection<TRetchNFePendCollectionItem> {
public:
  TRetchNFePendCollectionItem& NovoItem() { return Add(); }
  TRetchNFePendCollectionItem& ItemNaPosicao(int indice) { return Items(indice); }
  const TRetchNFePendCollectionItem& ItemNaPosicao(int indice) const { return Items(indice); }
};

// SEFAZ's answer to one event.
class TRetInfEvento {
public:
  std::string Id;
  std::string NomeArquivo;  // full name of the saved processed event
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taProducao;
  std::string verAplic;
  int cOrgao = 0;
  int cStat = 0;
  std::string xMotivo;
  std::string chNFe;
  core::TfcTpEvento tpEvento = core::TfcTpEvento::teNaoMapeado;
  std::string xEvento;
  int nSeqEvento = 0;
  std::string CNPJDest;
  std::string emailDest;
  int cOrgaoAutor = 0;
  core::TDateTime dhRegEvento = 0;
  std::string nProt;
  TRetchNFePendCollection chNFePend;
  std::string XML;
};

}  // namespace fiscorra::webservices
