#pragma once
// The batch-submission answer retEnviNFe (asynchronous: the receipt to query later).

#include <string>

#include "core/DataHora.h"
#include "core/fcConversao.h"
#include "webservices/mensagens/fcRespostaSefaz.h"

namespace fiscorra::webservices {

class TInfREC {
public:
  std::string nRec;
  core::TDateTime dhRecbto = 0;
  int tMed = 0;  // seconds
};

class TretEnvNFe {
public:
  std::string versao;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taProducao;
  int cStat = 0;
  int cUF = 0;
  std::string verAplic;
  std::string xMotivo;
  TInfREC infRec;
};

// Reads a retEnviNFe element; a date that cannot be read raises core::Exception.
TretEnvNFe LerRetEnviNFe(const TElementoResposta& e);

}  // namespace fiscorra::webservices
