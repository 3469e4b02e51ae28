#include "webservices/fcRetEnviNFe.h"

#include <exception>

namespace fiscorra::webservices {

using enum core::TTipoCampoXml;

bool TretEnvNFe::AnalisarRetorno() {
  try {
    Leitor.SetGrupo(Leitor.Arquivo());
    if (Leitor.ExtrairGrupo(1, "retEnviNFe").empty()) return false;
    versao = Leitor.LerAtributo("versao");
    bool ok = false;
    tpAmb = core::StrParaTipoAmbiente(ok, Leitor.LerCampo(ctTexto, "tpAmb").Texto());
    verAplic = Leitor.LerCampo(ctTexto, "verAplic").Texto();
    cStat = static_cast<int>(Leitor.LerCampo(ctInteiro, "cStat").Inteiro());
    xMotivo = Leitor.LerCampo(ctTexto, "xMotivo").Texto();
    cUF = static_cast<int>(Leitor.LerCampo(ctInteiro, "cUF").Inteiro());
    infRec.nRec = Leitor.LerCampo(ctTexto, "nRec").Texto();
    infRec.dhRecbto = Leitor.LerCampo(ctDataHora, "dhRecbto").DataHora();
    infRec.tMed = static_cast<int>(Leitor.LerCampo(ctInteiro, "tMed").Inteiro());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace fiscorra::webservices
