/*
 * Parses a receipt-query answer held in Leitor into the batch header. When cStat is 104, it also
 * adds one ProtDFe item per protocol group. Tag names are built from Documento, so with the
 * default "NFe" the root is retConsReciNFe and the protocols are protNFe. Exceptions end the read
 * with false.
 */
#include "webservices/fcRetConsReciNFe.h"

#include <exception>
#include <string_view>
#include <utility>

namespace fiscorra::webservices {

using enum core::TTipoCampoXml;

TRetConsReciDFe::TRetConsReciDFe(std::string documento) : Documento(std::move(documento)) {}

bool TRetConsReciDFe::AnalisarRetorno() {
  try {
    // Sets the current group to the whole answer text, so the root search below covers all of it.
    Leitor.SetGrupo(Leitor.Arquivo());
    if (Leitor.ExtrairGrupo(1, "retConsReci" + Documento).empty()) return false;
    versao = Leitor.LerAtributo("versao", "retConsReci" + Documento);
    bool ok = false;
    tpAmb = core::StrParaTipoAmbiente(ok, Leitor.LerCampo(ctTexto, "tpAmb").Texto());
    verAplic = Leitor.LerCampo(ctTexto, "verAplic").Texto();
    nRec = Leitor.LerCampo(ctTexto, "nRec").Texto();
    cStat = static_cast<int>(Leitor.LerCampo(ctInteiro, "cStat").Inteiro());
    xMotivo = Leitor.LerCampo(ctTexto, "xMotivo").Texto();
    cUF = static_cast<int>(Leitor.LerCampo(ctInteiro, "cUF").Inteiro());
    cMsg = static_cast<int>(Leitor.LerCampo(ctInteiro, "cMsg").Inteiro());
    xMsg = Leitor.LerCampo(ctTexto, "xMsg").Texto();
    // Any status other than 104 has no protocols to read, so only the header is kept.
    if (cStat != 104) return true;

    const std::string tagProt = "prot" + Documento;
    const std::string tagChave = "ch" + Documento;
    // Protocol groups are taken by occurrence, counting from 1, until the first missing one.
    for (int n = 1;; ++n) {
      const std::string_view grupo = Leitor.ExtrairGrupo(1, tagProt, {}, n);
      if (grupo.empty()) break;
      TProtDFeCollectionItem& item = ProtDFe.NovoItem();
      // The raw protocol is stored before infProt is checked. An item without infProt therefore
      // still carries its XML, and its other fields stay at their defaults.
      item.XmlDoProtocolo = std::string(grupo);
      if (Leitor.ExtrairGrupo(2, "infProt").empty()) continue;
      item.Id = Leitor.LerAtributo("Id=", "infProt");
      item.tpAmb = core::StrParaTipoAmbiente(ok, Leitor.LerCampo(ctTexto, "tpAmb").Texto());
      item.verAplic = Leitor.LerCampo(ctTexto, "verAplic").Texto();
      item.chDFe = Leitor.LerCampo(ctTexto, tagChave).Texto();
      item.dhRecbto = Leitor.LerCampo(ctDataHora, "dhRecbto").DataHora();
      item.nProt = Leitor.LerCampo(ctTexto, "nProt").Texto();
      item.digVal = Leitor.LerCampo(ctTexto, "digVal").Texto();
      item.cStat = static_cast<int>(Leitor.LerCampo(ctInteiro, "cStat").Inteiro());
      item.xMotivo = Leitor.LerCampo(ctTexto, "xMotivo").Texto();
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace fiscorra::webservices
