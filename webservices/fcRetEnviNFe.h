#pragma once
// The batch-submission answer retEnviNFe (asynchronous: the receipt to query later).

#include <string>

#include "core/DataHora.h"
#include "core/fcConversao.h"
#include "core/fcLeitor.h"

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
  core::TLeitor Leitor;  // the caller puts the answer text into it
  int cUF = 0;
  std::string verAplic;
  std::string xMotivo;
  TInfREC infRec;

  // Reads the answer from Leitor's text; false when the root element is missing or reading
  // failed (the fields keep what was read until then). Never raises.
  bool AnalisarRetorno();
};

}  // namespace fiscorra::webservices
