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

// The issuer a voiding's infInut names, as it stands: a CNPJ with its letters (case left for
// the checks to judge), or a CNPJ or CPF of digits, zero-filled to 14 so that either spelling of
// one number is one issuer. Empty when it names none.
std::string EmitenteDaInutilizacao(const TElementoResposta& infInut);

// What an answer (its infInut, or the retInutNFe itself) says it voided against what the
// signed request's infInut asked, field by field: each field the answer names (SEFAZ echoes
// them when it processes a request) must be the one asked: the issuer as it stands, the
// environment, the year (by its two digits), model, series and numbers (by value). The state
// is not compared: the answer's cUF is that of the authoriser that served the request, and the
// request's own (signed) cUF is the voiding's. One rule for the service that receives the
// answer and for the program that loads the processed voiding later. Empty when they agree;
// else the fields that differ, for a failure's text.
std::string DiferencasDaInutilizacao(const TElementoResposta& pedido,
                                     const TElementoResposta& resposta);

}  // namespace fiscorra::webservices
