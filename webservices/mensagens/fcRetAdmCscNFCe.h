#pragma once
// The answer of the NFC-e CSC administration (retAdmCscNFCe).

#include <string>

#include "core/Colecao.h"
#include "core/fcConversao.h"
#include "webservices/mensagens/fcRespostaSefaz.h"

namespace fiscorra::webservices {

class TRetdadosCscCollectionItem {
public:
  int idCsc = 0;
  std::string codigoCsc;
};

class TRetdadosCscCollection : public core::TCollection<TRetdadosCscCollectionItem> {
public:
  TRetdadosCscCollectionItem& NovoItem() { return Add(); }
  TRetdadosCscCollectionItem& ItemNaPosicao(int indice) { return Items(indice); }
};

class TRetAdmCSCNFCe {
public:
  std::string versao;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taProducao;
  core::TfcIndOperacao indOP = core::TfcIndOperacao::ioConsultaCSC;
  int cStat = 0;
  std::string xMotivo;
  TRetdadosCscCollection dadosCsc;
};

// Reads a retAdmCscNFCe element; dadosCsc holds at least one (possibly empty) item.
TRetAdmCSCNFCe LerRetAdmCSCNFCe(const TElementoResposta& e);

}  // namespace fiscorra::webservices
