/*
 * Reads an NF-e event answer into a TRetEventoNFe. LerRetEventoNFe first reads any evento that the
 * element is or holds into InfEvento and signature, using LerEvento. It then picks the answer
 * group and reads its header and each infEvento into the retEvento collection. A stored event with
 * no answer comes back with only the event side filled. RegistroDoEvento turns one read answer
 * item into the document's registration record.
 */
#include "webservices/mensagens/fcRetEnvEventoNFe.h"

#include "core/FscDFeException.h"
#include "core/Numero.h"
#include "core/fcSignature.h"

namespace fiscorra::webservices {

namespace {

constexpr std::string_view kNamespaceAssinatura = "http://www.w3.org/2000/09/xmldsig#";

void LerEvento(const TElementoResposta& evento, TRetEventoNFe& r) {
  bool ok = false;
  // Only the signature lies outside infEvento, so without this group the event fields keep their
  // defaults but the signature is still read.
  if (const TElementoResposta inf = evento.Grupo("infEvento")) {
    TInfEvento& i = r.InfEvento;
    i.Id = inf.Atributo("Id");
    i.cOrgao = inf.Inteiro("cOrgao");
    i.tpAmb = core::StrParaTipoAmbiente(ok, inf.Texto("tpAmb"));
    i.CNPJ = inf.CNPJCPF();  // the author: a CNPJ or a CPF
    i.chNFe = inf.Texto("chNFe");
    i.dhEvento = inf.DataHora("dhEvento");
    i.tpEvento = core::StrParaTpEventoNFe(ok, inf.Texto("tpEvento"));
    i.nSeqEvento = inf.Inteiro("nSeqEvento");
    // verEvento is parsed as a number and rewritten by DoubleParaTexto, so its spelling may differ
    // from the one in the XML.
    i.versaoEvento = core::DoubleParaTexto(inf.Real("verEvento"));

    if (const TElementoResposta det = inf.Grupo("detEvento")) {
      TDetEvento& d = i.detEvento;
      d.xCorrecao = det.Texto("xCorrecao");
      d.DefinirCondicaoUso(det.Texto("xCondUso"));
      d.nProt = det.Texto("nProt");
      d.xJust = det.Texto("xJust");
      d.cOrgaoAutor = det.Inteiro("cOrgaoAutor");
      d.tpAutor = core::StrParaTipoAutor(ok, det.Texto("tpAutor"));
      d.verAplic = det.Texto("verAplic");
      d.dhEmi = det.DataHora("dhEmi");
      d.tpNF = core::StrParaTipoNFe(ok, det.Texto("tpNF"));
      d.IE = det.Texto("IE");
      // The recipient and the totals vNF, vICMS and vST are read only within dest; without it they
      // keep their defaults.
      if (const TElementoResposta dest = det.Grupo("dest")) {
        d.dest.UF = dest.Texto("UF");
        d.dest.CNPJCPF = dest.CNPJCPF();
        d.dest.idEstrangeiro = dest.Texto("idEstrangeiro");
        d.dest.IE = dest.Texto("IE");
        d.vNF = dest.Moeda("vNF");
        d.vICMS = dest.Moeda("vICMS");
        d.vST = dest.Moeda("vST");
      }
    }
  }
  // The signature is looked up by the XML-DSig namespace within the evento, beside infEvento
  // rather than under it.
  if (const TElementoResposta sig = evento.Grupo("Signature", kNamespaceAssinatura)) {
    r.signature.URI = sig.Grupo("Reference").Atributo("URI");
    r.signature.DigestValue = sig.Texto("DigestValue");
    r.signature.SignatureValue = sig.Texto("SignatureValue");
    r.signature.X509Certificate = sig.Texto("X509Certificate");
  }
}

}  // namespace

TRetEventoNFe LerRetEventoNFe(const TElementoResposta& e) {
  TRetEventoNFe r;
  const TElementoResposta evento = e.ProprioOuGrupo("evento");
  if (evento) LerEvento(evento, r);

  // A processed event holds SEFAZ's answer as its own child, beside the signed event; a
  // retEvento inside the event (its signature's Object, say) is part of what was signed, not
  // SEFAZ's registration.
  TElementoResposta ret;
  if (e.Nome() == "procEventoNFe") {
    const auto filhos = e.Filhos("retEvento");
    // Only the first retEvento child counts; with none, ret stays empty for the check below.
    if (!filhos.empty()) ret = filhos.front();
  } else {
    ret = e.ProprioOuGrupo("retEnvEvento");
    // retEnvEvento wins over a lone retEvento.
    if (!ret) ret = e.ProprioOuGrupo("retEvento");
  }
  if (!ret) {
    // Here cStat stays 0 and retEvento stays empty, so the caller gets only the event side.
    if (evento) return r;
    throw core::Exception("Resposta sem evento, retEnvEvento nem retEvento");
  }

  bool ok = false;
  LerCabecalhoDaResposta(ret, r);
  // idLote goes through the 15-digit reader because it can exceed the range of int.
  r.idLote = ret.Inteiro15("idLote");
  r.cOrgao = ret.Inteiro("cOrgao");

  for (const TElementoResposta& inf : ret.Grupos("infEvento")) {
    TRetInfEvento& i = r.retEvento.NovoItem().RetInfEvento;
    // The whole infEvento is kept as text beside its parsed fields.
    i.XML = std::string(inf.Integral());
    i.Id = inf.Atributo("Id");
    i.tpAmb = core::StrParaTipoAmbiente(ok, inf.Texto("tpAmb"));
    i.verAplic = inf.Texto("verAplic");
    i.cOrgao = inf.Inteiro("cOrgao");
    i.cStat = inf.Inteiro("cStat");
    i.xMotivo = inf.Texto("xMotivo");
    i.chNFe = inf.Texto("chNFe");
    i.tpEvento = core::StrParaTpEventoNFe(ok, inf.Texto("tpEvento"));
    i.xEvento = inf.Texto("xEvento");
    i.nSeqEvento = inf.Inteiro("nSeqEvento");
    i.CNPJDest = inf.Texto("CNPJDest");
    // The recipient may be named by CNPJ or by CPF; both land in CNPJDest, and the CNPJ wins when
    // both are filled.
    if (i.CNPJDest.empty()) i.CNPJDest = inf.Texto("CPFDest");
    i.emailDest = inf.Texto("emailDest");
    i.cOrgaoAutor = inf.Inteiro("cOrgaoAutor");
    i.dhRegEvento = inf.DataHora("dhRegEvento");
    i.nProt = inf.Texto("nProt");
    for (const TElementoResposta& pend : inf.Grupos("chNFePend"))
      i.chNFePend.NovoItem().ChavePend = pend.Valor();
  }
  return r;
}

document::TRegistroDeEvento RegistroDoEvento(const TRetInfEvento& item) {
  // The event type goes back to its text code, and the last member is left empty.
  return {item.chNFe, core::TpEventoParaStr(item.tpEvento), item.cStat, item.nProt,
          item.dhRegEvento, item.xMotivo, std::nullopt};
}

}  // namespace fiscorra::webservices
