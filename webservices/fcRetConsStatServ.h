#pragma once
// The service-status answer retConsStatServ.

#include <string>

#include "core/DataHora.h"
#include "core/fcConversao.h"
#include "core/fcLeitor.h"

namespace fiscorra::webservices {

class TRetConsStatServ {
public:
  explicit TRetConsStatServ(std::string sufixoTag = {});

  std::string versao;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taProducao;
  core::TDateTime dhRecbto = 0;
  int cStat = 0;
  core::TLeitor Leitor;
  std::string xMotivo;
  int cUF = 0;
  std::string verAplic;
  int tMed = 0;
  core::TDateTime dhRetorno = 0;
  std::string xObs;
  std::string SufixoTag;

  // Reads the answer from Leitor's text; false when the group is missing or unreadable.
  bool AnalisarRetorno();
};

}  // namespace fiscorra::webservices
