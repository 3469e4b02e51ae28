/*
 * Reads a number-voiding answer from the text in Leitor into this object's fields, accepting
 * either a retInutNFe answer or a bare infInut group.
 */
#include "webservices/fcRetInutNFe.h"

#include <exception>

namespace fiscorra::webservices {

using enum core::TTipoCampoXml;

bool TRetInutNFe::AnalisarRetorno() {
  try {
    // The Id of a stored inutNFe request is taken first, so it is kept even when the method then
    // returns false for a missing answer.
    if (!Leitor.ExtrairGrupo(1, "inutNFe").empty()) Id = Leitor.LerAtributo("Id=");

    if (Leitor.ExtrairGrupo(1, "retInutNFe").empty() &&
        Leitor.ExtrairGrupo(1, "infInut").empty())
      return false;

    const auto inteiro = [this](const char* tag) {
      return static_cast<int>(Leitor.LerCampo(ctInteiro, tag).Inteiro());
    };
    const auto texto = [this](const char* tag) { return Leitor.LerCampo(ctTexto, tag).Texto(); };

    versao = Leitor.LerAtributo("versao");
    bool ok = false;
    tpAmb = core::StrParaTipoAmbiente(ok, texto("tpAmb"));
    verAplic = texto("verAplic");
    cStat = inteiro("cStat");
    xMotivo = texto("xMotivo");
    cUF = inteiro("cUF");
    ano = inteiro("ano");
    CNPJ = texto("CNPJ");
    Modelo = inteiro("mod");
    Serie = inteiro("serie");
    nNFIni = inteiro("nNFIni");
    nNFFin = inteiro("nNFFin");
    dhRecbto = Leitor.LerCampo(ctDataHora, "dhRecbto").DataHora();
    nProt = texto("nProt");

    // The justification is read only from an infInut group, so an answer without one leaves xJust
    // unchanged.
    if (!Leitor.ExtrairGrupo(1, "infInut").empty()) xJust = texto("xJust");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace fiscorra::webservices
