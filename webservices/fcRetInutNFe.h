#pragma once
// The number-voiding answer retInutNFe.

#include <string>

#include "core/DataHora.h"
#include "core/fcConversao.h"
#include "core/fcLeitor.h"

namespace fiscorra::webservices {

class TRetInutNFe {
public:
  TRetInutNFe() = default;

  std::string versao;
  std::string Id;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taProducao;
  std::string verAplic;
  core::TLeitor Leitor;
  int cStat = 0;
  std::string xMotivo;
  std::string xJust;
  int cUF = 0;
  int ano = 0;
  std::string CNPJ;
  int Modelo = 0;
  int Serie = 0;
  int nNFIni = 0;
  int nNFFin = 0;
  core::TDateTime dhRecbto = 0;
  std::string nProt;

  // Reads the answer (or, without retInutNFe, the infInut group) from Leitor's text; false
  // when neither is there or the text is unreadable.
  bool AnalisarRetorno();
};

}  // namespace fiscorra::webservices
