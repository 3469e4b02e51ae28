/*
 * Reads a status-query answer in steps: the header, receipt and key, then the protocol for the
 * listed statuses only, then the old-style cancellation only for 101, 151 and 155, then every
 * procEventoNFe child, each read as an event answer with its raw text kept. A group that is absent
 * leaves its members at their defaults.
 */
#include "webservices/mensagens/fcRetConsSitNFe.h"

#include <initializer_list>

namespace fiscorra::webservices {

namespace {

// True when cStat equals one of codigos; an empty list gives false.
bool Entre(int cStat, std::initializer_list<int> codigos) {
  for (int c : codigos)
    if (c == cStat) return true;
  return false;
}

}  // namespace

TRetConsSitNFe LerRetConsSitNFe(const TElementoResposta& e) {
  TRetConsSitNFe r;
  bool ok = false;
  LerCabecalhoDaResposta(e, r);
  r.nRec = e.Texto("nRec");
  r.dhRecbto = e.DataHora("dhRecbto");
  r.chNfe = e.Texto("chNFe");

  if (Entre(r.cStat, {100, 101, 104, 110, 150, 151, 155, 301, 302, 303})) {
    // A listed status without protNFe leaves XMLprotNFe empty and protNFe at its defaults.
    if (const TElementoResposta prot = e.Grupo("protNFe")) {
      r.XMLprotNFe = prot.Xml(document::kUriNamespaceNFe);
      if (const TElementoResposta inf = prot.Grupo("infProt")) {
        document::TProcNFe& p = r.protNFe;
        p.tpAmb = core::StrParaTipoAmbiente(ok, inf.Texto("tpAmb"));
        p.verAplic = inf.Texto("verAplic");
        p.chNFe = inf.Texto("chNFe");
        p.dhRecbto = inf.DataHora("dhRecbto");
        p.nProt = inf.Texto("nProt");
        p.digVal = inf.Texto("digVal");
        p.cStat = inf.Inteiro("cStat");
        p.xMotivo = inf.Texto("xMotivo");
      }
    }
  }

  if (Entre(r.cStat, {101, 151, 155})) {
    if (const TElementoResposta canc = e.Grupo("infCanc")) {
      TRetCancNFe& c = r.retCancNFe;
      c.tpAmb = core::StrParaTipoAmbiente(ok, canc.Texto("tpAmb"));
      c.verAplic = canc.Texto("verAplic");
      c.cStat = canc.Inteiro("cStat");
      c.xMotivo = canc.Texto("xMotivo");
      c.cUF = canc.Inteiro("cUF");
      c.chNFE = canc.Texto("chNFe");
      c.dhRecbto = canc.DataHora("dhRecbto");
      c.nProt = canc.Texto("nProt");
    }
  }

  // The events registered for the document stand beside its protocol, as children of the
  // answer; one anywhere else (inside the protocol or a signature) is none of SEFAZ's.
  for (const TElementoResposta& proc : e.Filhos("procEventoNFe")) {
    // A reference into the new item, so the event is filled in place inside the collection.
    TRetEventoNFe& evento = r.procEventoNFe.NovoItem().RetEventoNFe;
    evento = LerRetEventoNFe(proc);
    // Must come after the assignment above, which replaces the whole event and would otherwise
    // wipe this text.
    evento.XML = std::string(proc.Integral());
  }
  return r;
}

}  // namespace fiscorra::webservices
