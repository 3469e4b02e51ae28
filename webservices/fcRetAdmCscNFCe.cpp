#include "webservices/fcRetAdmCscNFCe.h"

#include <exception>

namespace fiscorra::webservices {

using enum core::TTipoCampoXml;

bool TRetAdmCSCNFCe::AnalisarRetorno() {
  try {
    Leitor.RestaurarGrupo(0);
    if (Leitor.ExtrairGrupo(1, "retAdmCscNFCe").empty()) return false;
    versao = Leitor.LerAtributo("versao");
    bool ok = false;
    tpAmb = core::StrParaTipoAmbiente(ok, Leitor.LerCampo(ctTexto, "tpAmb").Texto());
    indOP = core::StrParaIndOperacao(ok, Leitor.LerCampo(ctTexto, "indOp").Texto());
    cStat = static_cast<int>(Leitor.LerCampo(ctInteiro, "cStat").Inteiro());
    xMotivo = Leitor.LerCampo(ctTexto, "xMotivo").Texto();
    for (int n = 1; !Leitor.ExtrairGrupo(2, "dadosCsc", {}, n).empty(); ++n) {
      TRetdadosCscCollectionItem& item = dadosCsc.NovoItem();
      item.idCsc = static_cast<int>(Leitor.LerCampo(ctInteiro, "idCsc").Inteiro());
      item.codigoCsc = Leitor.LerCampo(ctTexto, "codigoCsc").Texto();
    }
    if (dadosCsc.Count() == 0) dadosCsc.NovoItem();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace fiscorra::webservices
