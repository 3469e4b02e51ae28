#pragma once
// The answer of the taxpayer-register query (retConsCad): the status and the register
// entries (infCad).

#include <string>

#include "core/Colecao.h"
#include "core/DataHora.h"
#include "webservices/mensagens/fcRespostaSefaz.h"

namespace fiscorra::webservices {

// One register entry.
class TInfCadCollectionItem {
public:
  std::string IE;
  std::string CNPJ;  // 14 digits when given shorter
  std::string CPF;   // 11 digits when given shorter
  std::string UF;
  int cSit = 0;
  int indCredNFe = 0;
  int indCredCTe = 0;
  std::string xNome;
  std::string xFant;
  std::string xRegApur;
  int CNAE = 0;
  core::TDateTime dIniAtiv = 0;
  core::TDateTime dUltSit = 0;
  core::TDateTime dBaixa = 0;
  std::string IEUnica;
  std::string IEAtual;
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  int CEP = 0;
};

class TInfCadCollection : public core::TCollection<TInfCadCollectionItem> {
public:
  TInfCadCollectionItem& NovoItem() { return Add(); }
  TInfCadCollectionItem& ItemNaPosicao(int indice) { return Items(indice); }
};

class TRetConsCad {
public:
  std::string versao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  std::string UF;
  std::string IE;
  std::string CNPJ;  // the header's (infCons): the one queried; each entry keeps its own
  std::string CPF;   // likewise
  core::TDateTime dhCons = 0;
  int cUF = 0;
  TInfCadCollection InfCad;
};

// Reads a retConsCad element: its infCons and every infCad entry, at least one (possibly
// empty). Raises core::Exception without infCons or for a date that cannot be read.
TRetConsCad LerRetConsCad(const TElementoResposta& e);

}  // namespace fiscorra::webservices
