#pragma once
// The number-voiding answer retInutNFe.

#include <string>

#include "core/DataHora.h"
#include "core/fcConversao.h"
#include "webservices/mensagens/fcRespostaSefaz.h"

namespace fiscorra::webservices {

class TRetInutNFe {
public:
  std::string versao;
  std::string Id;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  std::string xJust;
  int cUF = 0;
  int ano = 0;
  std::string CNPJ;  // the issuer: by its CNPJ
  std::string CPF;   // or by its CPF
  int Modelo = 0;
  int Serie = 0;
  int nNFIni = 0;
  int nNFFin = 0;
  core::TDateTime dhRecbto = 0;
  std::string nProt;
};

// Reads the retInutNFe in (or that is) `e`, else its infInut; `Id` and `xJust` come from the
// request's infInut when `e` holds one (a processed voiding). Raises core::Exception when
// neither group is there, or for a date that cannot be read.
TRetInutNFe LerRetInutNFe(const TElementoResposta& e);

}  // namespace fiscorra::webservices
