#include "webservices/fcRetConsStatServ.h"

#include <exception>
#include <utility>

namespace fiscorra::webservices {

using enum core::TTipoCampoXml;

TRetConsStatServ::TRetConsStatServ(std::string sufixoTag) : SufixoTag(std::move(sufixoTag)) {}

bool TRetConsStatServ::AnalisarRetorno() {
  try {
    if (Leitor.ExtrairGrupo(1, "retConsStatServ" + SufixoTag).empty()) return false;
    versao = Leitor.LerAtributo("versao");
    bool ok = false;
    tpAmb = core::StrParaTipoAmbiente(ok, Leitor.LerCampo(ctTexto, "tpAmb").Texto());
    verAplic = Leitor.LerCampo(ctTexto, "verAplic").Texto();
    cStat = static_cast<int>(Leitor.LerCampo(ctInteiro, "cStat").Inteiro());
    xMotivo = Leitor.LerCampo(ctTexto, "xMotivo").Texto();
    cUF = static_cast<int>(Leitor.LerCampo(ctInteiro, "cUF").Inteiro());
    dhRecbto = Leitor.LerCampo(ctDataHora, "dhRecbto").DataHora();
    tMed = static_cast<int>(Leitor.LerCampo(ctInteiro, "tMed").Inteiro());
    dhRetorno = Leitor.LerCampo(ctDataHora, "dhRetorno").DataHora();
    xObs = Leitor.LerCampo(ctTexto, "xObs").Texto();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace fiscorra::webservices
