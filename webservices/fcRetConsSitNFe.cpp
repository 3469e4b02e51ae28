/*
 * Parses a document-status answer held in Leitor in several steps. It reads the header fields,
 * then the protocol, then the cancellation block, then every procEventoNFe group. Which optional
 * parts are read depends on cStat, which Entre checks against fixed lists of codes. Each event is
 * handed to its own TRetEventoNFe, which parses its own copy of the group text. Exceptions end the
 * read with false.
 */
#include "webservices/fcRetConsSitNFe.h"

#include <exception>

namespace fiscorra::webservices {

using enum core::TTipoCampoXml;

namespace {

// Linear search: returns true when cStat equals any listed code, and false for an empty list.
bool Entre(int cStat, std::initializer_list<int> codigos) {
  for (int c : codigos)
    if (c == cStat) return true;
  return false;
}

}  // namespace

bool TRetConsSitNFe::AnalisarRetorno() {
  try {
    if (Leitor.ExtrairGrupo(1, "retConsSitNFe").empty()) return false;
    const auto texto = [this](const char* tag) { return Leitor.LerCampo(ctTexto, tag).Texto(); };
    const auto inteiro = [this](const char* tag) {
      return static_cast<int>(Leitor.LerCampo(ctInteiro, tag).Inteiro());
    };
    bool ok = false;

    versao = Leitor.LerAtributo("versao");
    tpAmb = core::StrParaTipoAmbiente(ok, texto("tpAmb"));
    verAplic = texto("verAplic");
    nRec = texto("nRec");
    cStat = inteiro("cStat");
    xMotivo = texto("xMotivo");
    cUF = inteiro("cUF");
    dhRecbto = Leitor.LerCampo(ctDataHora, "dhRecbto").DataHora();
    chNfe = texto("chNFe");

    // protNFe is looked for only under the listed status codes. Its raw text goes to XMLprotNFe
    // even when it has no infProt group.
    if (Entre(cStat, {100, 101, 104, 110, 150, 151, 155, 301, 302, 303})) {
      const std::string_view prot = Leitor.ExtrairGrupo(1, "protNFe");
      if (!prot.empty()) {
        XMLprotNFe = std::string(prot);
        if (!Leitor.ExtrairGrupo(2, "infProt").empty()) {
          protNFe.tpAmb = core::StrParaTipoAmbiente(ok, texto("tpAmb"));
          protNFe.verAplic = texto("verAplic");
          protNFe.chNFe = texto("chNFe");
          protNFe.dhRecbto = Leitor.LerCampo(ctDataHora, "dhRecbto").DataHora();
          protNFe.nProt = texto("nProt");
          protNFe.digVal = texto("digVal");
          protNFe.cStat = inteiro("cStat");
          protNFe.xMotivo = texto("xMotivo");
        }
      }
    }

    // cStat is cleared first, so zero after the call means no infCanc group was read this time;
    // the other retCancNFe fields are not cleared.
    retCancNFe.cStat = 0;
    if (Entre(cStat, {101, 151, 155}) && !Leitor.ExtrairGrupo(1, "infCanc").empty()) {
      retCancNFe.tpAmb = core::StrParaTipoAmbiente(ok, texto("tpAmb"));
      retCancNFe.verAplic = texto("verAplic");
      retCancNFe.cStat = inteiro("cStat");
      retCancNFe.xMotivo = texto("xMotivo");
      retCancNFe.cUF = inteiro("cUF");
      retCancNFe.chNFE = texto("chNFe");
      retCancNFe.dhRecbto = Leitor.LerCampo(ctDataHora, "dhRecbto").DataHora();
      retCancNFe.nProt = texto("nProt");
    }

    // The collection is replaced, so no events from an earlier read remain.
    procEventoNFe = TRetEventoNFeCollection();
    for (int n = 1;; ++n) {
      const std::string_view grupo = Leitor.ExtrairGrupo(1, "procEventoNFe", {}, n);
      if (grupo.empty()) break;
      // The item's constructor creates its TRetEventoNFe, so the pointer is already set when it is
      // dereferenced here.
      TRetEventoNFe& evento = *procEventoNFe.NovoItem().RetEventoNFe;
      evento.XML = std::string(grupo);
      evento.Leitor.SetArquivo(evento.XML);
      // The result is not checked, so the item stays in the collection either way.
      evento.AnalisarRetorno();
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace fiscorra::webservices
