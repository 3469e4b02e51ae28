/*
 * Reads an event answer out of the text held in Leitor, filling this object's fields, and builds
 * event records from answer items. AnalisarRetorno first looks for a stored evento (its infEvento,
 * detEvento, dest and Signature groups), then for a retEnvEvento or retEvento answer, whose header
 * it reads before walking each infEvento item into the retEvento collection. Every field read
 * comes right after the extraction of the group it belongs to, so the order of the ExtrairGrupo
 * calls decides where each field is taken from. RegistroDoEvento turns one answer item into the
 * record kept as evidence for its document.
 */
#include "webservices/fcRetEnvEventoNFe.h"

#include <exception>

#include "core/Numero.h"

namespace fiscorra::webservices {

using enum core::TTipoCampoXml;

bool TRetEventoNFe::AnalisarRetorno() {
  bool resultado = false;
  try {
    const auto texto = [this](const char* tag) { return Leitor.LerCampo(ctTexto, tag).Texto(); };
    const auto inteiro = [this](const char* tag) {
      return static_cast<int>(Leitor.LerCampo(ctInteiro, tag).Inteiro());
    };
    bool ok = false;

    // Once an evento group is found, the result becomes true even if no answer follows, so a
    // stored event alone counts as a successful read.
    if (!Leitor.ExtrairGrupo(1, "evento").empty()) {
      if (!Leitor.ExtrairGrupo(2, "infEvento").empty()) {
        InfEvento.Id = Leitor.LerAtributo("Id");
        InfEvento.cOrgao = inteiro("cOrgao");
        InfEvento.tpAmb = core::StrParaTipoAmbiente(ok, texto("tpAmb"));
        InfEvento.CNPJ = texto("CNPJ");
        InfEvento.chNFe = texto("chNFe");
        InfEvento.dhEvento = Leitor.LerCampo(ctDataHora, "dhEvento").DataHora();
        InfEvento.tpEvento = core::StrParaTpEventoNFe(ok, texto("tpEvento"));
        InfEvento.nSeqEvento = inteiro("nSeqEvento");
        InfEvento.versaoEvento = core::DoubleParaTexto(Leitor.LerCampo(ctDecimal2, "verEvento").Real());

        if (!Leitor.ExtrairGrupo(3, "detEvento").empty()) {
          TDetEvento& d = InfEvento.detEvento;
          d.xCorrecao = texto("xCorrecao");
          d.DefinirCondicaoUso(texto("xCondUso"));
          d.nProt = texto("nProt");
          d.xJust = texto("xJust");
          d.cOrgaoAutor = inteiro("cOrgaoAutor");
          d.tpAutor = core::StrParaTipoAutor(ok, texto("tpAutor"));
          d.verAplic = texto("verAplic");
          d.dhEmi = Leitor.LerCampo(ctDataHora, "dhEmi").DataHora();
          d.tpNF = core::StrParaTipoNFe(ok, texto("tpNF"));
          d.IE = texto("IE");
          // The value fields vNF, vICMS and vST are read only inside this branch, so they stay
          // unread when the event carries no dest group.
          if (!Leitor.ExtrairGrupo(4, "dest").empty()) {
            d.dest.UF = texto("UF");
            d.dest.CNPJCPF = Leitor.LerCNPJCPF();
            d.dest.idEstrangeiro = texto("idEstrangeiro");
            d.dest.IE = texto("IE");
            d.vNF = Leitor.LerCampo(ctDecimal2, "vNF").Moeda();
            d.vICMS = Leitor.LerCampo(ctDecimal2, "vICMS").Moeda();
            d.vST = Leitor.LerCampo(ctDecimal2, "vST").Moeda();
          }
        }
      }
      // The signature is looked for whether or not infEvento was found, since it sits beside it at
      // the same level.
      if (!Leitor.ExtrairGrupo(2, "Signature").empty()) {
        signature.URI = Leitor.LerAtributo("Reference URI=");
        signature.DigestValue = texto("DigestValue");
        signature.SignatureValue = texto("SignatureValue");
        signature.X509Certificate = texto("X509Certificate");
      }
      resultado = true;
    }

    // Without an answer element the method ends here, returning true only when an evento was read
    // above.
    if (Leitor.ExtrairGrupo(1, "retEnvEvento").empty() &&
        Leitor.ExtrairGrupo(1, "retEvento").empty())
      return resultado;

    versao = Leitor.LerAtributo("versao");
    idLote = inteiro("idLote");
    tpAmb = core::StrParaTipoAmbiente(ok, texto("tpAmb"));
    verAplic = texto("verAplic");
    cOrgao = inteiro("cOrgao");
    cStat = inteiro("cStat");
    xMotivo = texto("xMotivo");

    // Collects the nth infEvento answer item until the first missing one: with two items, n=1 and
    // n=2 each append an item and n=3 stops the loop. Items are appended to retEvento, which is
    // not cleared here.
    for (int n = 1;; ++n) {
      const std::string_view grupo = Leitor.ExtrairGrupo(2, "infEvento", {}, n);
      if (grupo.empty()) break;
      TRetInfEvento& r = retEvento.NovoItem().RetInfEvento;
      // Keeps the raw text of the item, not just its parsed fields.
      r.XML = std::string(grupo);
      r.Id = Leitor.LerAtributo("Id");
      r.tpAmb = core::StrParaTipoAmbiente(ok, texto("tpAmb"));
      r.verAplic = texto("verAplic");
      r.cOrgao = inteiro("cOrgao");
      r.cStat = inteiro("cStat");
      r.xMotivo = texto("xMotivo");
      r.chNFe = texto("chNFe");
      r.tpEvento = core::StrParaTpEventoNFe(ok, texto("tpEvento"));
      r.xEvento = texto("xEvento");
      r.nSeqEvento = inteiro("nSeqEvento");
      r.CNPJDest = texto("CNPJDest");
      // An item names either a company or a person as recipient, so the CPF is taken when no CNPJ
      // was read.
      if (r.CNPJDest.empty()) r.CNPJDest = texto("CPFDest");
      r.emailDest = texto("emailDest");
      r.cOrgaoAutor = inteiro("cOrgaoAutor");
      r.dhRegEvento = Leitor.LerCampo(ctDataHora, "dhRegEvento").DataHora();
      r.nProt = texto("nProt");
      // The pending keys are the level 3 groups of the current item, walked the same way until the
      // first missing one.
      for (int m = 1;; ++m) {
        const std::string_view pend = Leitor.ExtrairGrupo(3, "chNFePend", {}, m);
        if (pend.empty()) break;
        r.chNFePend.NovoItem().ChavePend = Leitor.LerCampo(ctTexto, "chNFePend").Texto();
      }
    }
    resultado = true;
  } catch (const std::exception&) {
  }
  return resultado;
}

// Copies the key, the event type as text, the status, the protocol, the registration time and the
// reason into the record, in that order.
document::TRegistroDeEvento RegistroDoEvento(const TRetInfEvento& item) {
  return {item.chNFe, core::TpEventoParaStr(item.tpEvento), item.cStat, item.nProt,
          item.dhRegEvento, item.xMotivo};
}

}  // namespace fiscorra::webservices
