#pragma once
// The service-status answer retConsStatServ.

#include <string>

#include "core/DataHora.h"
#include "core/fcConversao.h"
#include "webservices/mensagens/fcRespostaSefaz.h"

namespace fiscorra::webservices {

class TRetConsStatServ {
public:
  std::string versao;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taProducao;
  core::TDateTime dhRecbto = 0;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  std::string verAplic;
  int tMed = 0;
  core::TDateTime dhRetorno = 0;
  std::string xObs;
};

// Reads a retConsStatServ element; a date that cannot be read raises core::Exception.
TRetConsStatServ LerRetConsStatServ(const TElementoResposta& e);

}  // namespace fiscorra::webservices
