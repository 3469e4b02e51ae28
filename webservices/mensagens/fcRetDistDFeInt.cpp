/*
 * Reads a DF-e distribution answer and unpacks each docZip group. LerRetDistDFeInt keeps the
 * answer's text and header, refuses more than kMaximoDocumentos groups, then for each group
 * decodes Base64, decompresses within what is left of kLimiteDescompactadoTotal and hands the text
 * to LerDocumento. LerDocumento indexes that text, demands exactly one root with every element
 * closed, and fills resDFe, resEvento or procEvento by the root's name, storing that element
 * behind a UTF-8 declaration. A failure in one document is recorded on its item; breaking the size
 * budget or running out of memory ends the whole answer.
 */
#include "webservices/mensagens/fcRetDistDFeInt.h"

#include <exception>
#include <new>
#include <string>
#include <vector>

#include "core/Base64.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Texto.h"

namespace fiscorra::webservices {

namespace {

constexpr const char* kCabecalhoUTF8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Reads field campo as an NF-e event type; shared by resEvento, procEvento and retEvento.
core::TfcTpEvento TpEvento(const TElementoResposta& e, std::string_view campo) {
  bool ok = false;
  return core::StrParaTpEventoNFe(ok, e.Texto(campo));
}

// Reads one unpacked document by what its root is: a summary of a document or of an event, a
// processed document or a processed event; a document of none of these kinds keeps no XML.
void LerDocumento(TdocZipCollectionItem& item, const std::string& documento,
                  const std::string& Documento) {
  const core::TIndiceXml x(documento);
  // The root is the first entry with no parent (pai -1); text with no element at all leaves raiz
  // at Quantidade and is refused.
  std::size_t raiz = 0;
  while (raiz < x.Quantidade() && x[raiz].pai != -1) ++raiz;
  if (raiz >= x.Quantidade()) throw core::Exception("O documento descompactado não tem elemento XML");
  // A document cut short, or one whose elements do not close, is no document: told by its NSU,
  // never passed over.
  for (std::size_t i = 0; i < x.Quantidade(); ++i)
    if (!x.Fechado(i))
      throw core::Exception("O documento descompactado está incompleto (" +
                            std::string(x.Nome(i)) + " não se fecha)");
  // Any later entry that also has no parent is a second root, as in <a/><b/>, and is refused.
  for (std::size_t i = x[raiz].depois; i < x.Quantidade(); ++i)
    if (x[i].pai == -1)
      throw core::Exception("O documento descompactado traz mais de um elemento raiz (" +
                            std::string(x.Nome(raiz)) + ", " + std::string(x.Nome(i)) + ")");
  const TElementoResposta doc(x, raiz);
  // For Documento "NFe" this is chNFe, the key's tag in summaries and events alike.
  const std::string tagChave = "ch" + Documento;
  // An element's text never holds a declaration (a processing instruction inside it is none).
  // A document whose root never closes keeps no XML: it is no document to save.
  auto comCabecalho = [](const TElementoResposta& grupo) {
    const std::string_view integral = grupo.Integral();
    // An element with text <resNFe>…</resNFe> becomes the declaration followed directly by that
    // text.
    return integral.empty() ? std::string() : kCabecalhoUTF8 + std::string(integral);
  };
  bool ok = false;

  // Summary of a document.
  if (const TElementoResposta g = doc.ProprioOuGrupo("res" + Documento)) {
    // The four checks below are not exclusive: when several match, the last one's element ends in
    // XML, and resDFe can be written by both the summary and the processed-document branches.
    item.XML = comCabecalho(g);
    TresDFe& r = item.resDFe;
    r.chDFe = g.Texto(tagChave);
    r.CNPJCPF = g.CNPJCPF();
    r.xNome = g.Texto("xNome");
    r.IE = g.Texto("IE");
    r.dhEmi = g.DataHora("dhEmi");
    r.tpNF = core::StrParaTipoNFe(ok, g.Texto("tpNF"));
    r.vNF = g.Moeda("vNF");
    r.digVal = g.Texto("digVal");
    r.dhRecbto = g.DataHora("dhRecbto");
    r.nProt = g.Texto("nProt");
    r.cSitDFe = core::StrParaSituacaoDFe(ok, g.Texto("cSitNFe"));
  }

  // Summary of an event.
  if (const TElementoResposta g = doc.ProprioOuGrupo("resEvento")) {
    item.XML = comCabecalho(g);
    TresEvento& r = item.resEvento;
    r.cOrgao = g.Inteiro("cOrgao");
    r.CNPJCPF = g.CNPJCPF();
    r.chDFe = g.Texto(tagChave);
    r.dhEvento = g.DataHora("dhEvento");
    r.tpEvento = TpEvento(g, "tpEvento");
    // Narrowed to 8 bits: a value of 300 would be stored as 44.
    r.nSeqEvento = static_cast<std::uint8_t>(g.Inteiro("nSeqEvento"));
    r.xEvento = g.Texto("xEvento");
    r.dhRecbto = g.DataHora("dhRecbto");
    r.nProt = g.Texto("nProt");
  }

  // A processed document.
  if (const TElementoResposta g = doc.ProprioOuGrupo(core::MinusculasAscii(Documento) + "Proc")) {
    item.XML = comCabecalho(g);
    TresDFe& r = item.resDFe;
    // A CT-e's info group is spelled infCte; other kinds use inf plus the kind, as infNFe.
    const TElementoResposta inf = g.Grupo(Documento == "CTe" ? "infCte" : "inf" + Documento);
    // For an Id made of "NFe" plus 44 digits, substr(3, 44) takes the key; an Id that does not
    // start with the kind leaves chDFe empty.
    if (const std::string id = inf.Atributo("Id"); id.starts_with(Documento))
      r.chDFe = id.substr(Documento.size(), 44);
    if (const TElementoResposta emit = inf.Grupo("emit")) {
      r.CNPJCPF = emit.CNPJCPF();
      r.xNome = emit.Texto("xNome");
      r.IE = emit.Texto("IE");
    }
    if (const TElementoResposta ide = inf.Grupo("ide")) {
      r.dhEmi = ide.DataHora("dhEmi");
      // When dhEmi is absent or reads as 0, the date-only dEmi is used instead.
      if (r.dhEmi == 0) r.dhEmi = ide.Data("dEmi");
      r.tpNF = core::StrParaTipoNFe(ok, ide.Texto("tpNF"));
    }
    if (const TElementoResposta total = inf.Grupo("total")) r.vNF = total.Moeda("vNF");
    // With no vNF in total (a zero Currency), vTPrest of a vPrest group gives the value.
    if (r.vNF == core::Currency())
      if (const TElementoResposta prest = inf.Grupo("vPrest")) r.vNF = prest.Moeda("vTPrest");
    if (const TElementoResposta prot = g.Grupo("infProt")) {
      r.digVal = prot.Texto("digVal");
      r.dhRecbto = prot.DataHora("dhRecbto");
      r.nProt = prot.Texto("nProt");
      // The protocol's cStat picks the situation: 100, 110, 101 and 132 map to the four values;
      // any other code leaves cSitDFe as it was.
      switch (prot.Inteiro("cStat")) {
        case 100: r.cSitDFe = core::TSituacaoDFe::sitDFe1; break;
        case 110: r.cSitDFe = core::TSituacaoDFe::sitDFe2; break;
        case 101: r.cSitDFe = core::TSituacaoDFe::sitDFe3; break;
        case 132: r.cSitDFe = core::TSituacaoDFe::sitDFe4; break;
        default: break;
      }
    }
  }

  // A processed event.
  if (const TElementoResposta g = doc.ProprioOuGrupo("procEvento" + Documento)) {
    item.XML = comCabecalho(g);
    TprocEvento& p = item.procEvento;
    p.Id = g.Grupo("infEvento").Atributo("Id");
    p.cOrgao = g.Inteiro("cOrgao");
    // Kept as text here, unlike the enum of the answer's own header.
    p.tpAmb = g.Texto("tpAmb");
    p.CNPJ = g.Grupo("infEvento").CNPJCPF();  // the author: a CNPJ or a CPF
    p.chDFe = g.Texto(tagChave);
    p.dhEvento = g.DataHora("dhEvento");
    p.tpEvento = TpEvento(g, "tpEvento");
    // Kept as a full int here, unlike the 8-bit field of resEvento.
    p.nSeqEvento = g.Inteiro("nSeqEvento");
    p.verEvento = g.Texto("verEvento");
    if (const TElementoResposta det = g.Grupo("detEvento")) {
      TprocEvento_DetEvento& d = p.detEvento;
      d.versao = det.Atributo("versao");
      d.nProt = det.Texto("nProt");
      d.xJust = det.Texto("xJust");
      d.xCorrecao = det.Texto("xCorrecao");
      d.descEvento = det.Texto("descEvento");
      if (const TElementoResposta cte = det.Grupo("CTe")) {
        d.CTe.chCTe = cte.Texto("chCTe");
        d.CTe.modal = core::StrParaModalCTe(ok, cte.Texto("modal"));
        d.CTe.dhEmi = cte.DataHora("dhEmi");
        d.CTe.nProt = cte.Texto("nProt");
        d.CTe.dhRecbto = cte.DataHora("dhRecbto");
      }
      if (const TElementoResposta emit = det.Grupo("emit")) {
        d.emit.CNPJ = emit.Texto("CNPJ");
        d.emit.IE = emit.Texto("IE");
        d.emit.xNome = emit.Texto("xNome");
      }
    }
    if (const TElementoResposta ret = g.Grupo("retEvento")) {
      TprocEvento_RetInfEvento& r = p.RetInfEvento;
      r.Id = ret.Grupo("infEvento").Atributo("Id");
      r.tpAmb = ret.Texto("tpAmb");
      r.verAplic = ret.Texto("verAplic");
      r.cOrgao = ret.Inteiro("cOrgao");
      r.cStat = ret.Inteiro("cStat");
      r.xMotivo = ret.Texto("xMotivo");
      r.chDFe = ret.Texto(tagChave);
      r.tpEvento = TpEvento(ret, "tpEvento");
      r.xEvento = ret.Texto("xEvento");
      r.nSeqEvento = ret.Inteiro("nSeqEvento");
      r.CNPJDest = ret.Texto("CNPJDest");
      if (r.CNPJDest.empty()) r.CNPJDest = ret.Texto("CPFDest");  // a recipient by CPF
      r.dhRegEvento = ret.DataHora("dhRegEvento");
      r.nProt = ret.Texto("nProt");
    }
  }
}

}  // namespace

TRetDistDFeInt LerRetDistDFeInt(const TElementoResposta& e, const std::string& Documento) {
  TRetDistDFeInt r;
  try {
    r.XML = e.Xml();
    LerCabecalhoDaResposta(e, r);
    r.dhResp = e.DataHora("dhResp");
    r.ultNSU = e.Texto("ultNSU");
    r.maxNSU = e.Texto("maxNSU");

    // The bounds hold before anything is unpacked: an answer beyond them is refused whole.
    const std::vector<TElementoResposta> documentos = e.Grupos("docZip");
    // An answer with 51 docZip groups is refused here, before any of them is decoded.
    if (documentos.size() > static_cast<std::size_t>(TRetDistDFeInt::kMaximoDocumentos))
      throw core::Exception("A resposta da distribuição traz mais de " +
                            std::to_string(TRetDistDFeInt::kMaximoDocumentos) + " documentos");
    // Bytes unpacked so far across all documents; each call may use only the rest of the budget,
    // so after 60 MiB the next document may unpack to at most 4 MiB.
    std::size_t descompactado = 0;
    for (const TElementoResposta& doc : documentos) {
      TdocZipCollectionItem& item = r.docZip.NovoItem();
      item.NSU = doc.Atributo("NSU");
      // The group's raw content, the Base64 text as received.
      item.docZip = std::string(doc.Indice().Conteudo(doc.Posicao()));
      try {
        const std::string schema = doc.Atributo("schema");
        // A schema such as resNFe_v1.01 becomes schresNFe: sch plus the part before the first
        // underscore, or the whole value when there is none.
        item.schema = core::StrParaSchemaDFe("sch" + schema.substr(0, schema.find('_')));
        std::string compactado;
        if (!core::DecodificarBase64(item.docZip, compactado))
          throw core::Exception("Conteúdo Base64 inválido no documento de NSU " + item.NSU);
        const std::string documento = core::DescompactarTexto(
            compactado, TRetDistDFeInt::kLimiteDescompactadoTotal - descompactado);
        // Counted only after a successful unpack, so a document that fails leaves the budget
        // unchanged.
        descompactado += documento.size();
        LerDocumento(item, documento, Documento);
      } catch (const core::ELimiteDescompactado&) {
        throw core::Exception(
            "A resposta da distribuição excede o limite de " +
            std::to_string(TRetDistDFeInt::kLimiteDescompactadoTotal / (1024u * 1024u)) +
            " MiB de documentos descompactados (documento de NSU " + item.NSU + ")");
      } catch (const std::bad_alloc&) {
        // Out of memory is not recorded on the item; the outer handler turns it into
        // core::Exception.
        throw;
      } catch (const std::exception& erro) {
        // One bad document does not cost the others: it is reported with its NSU.
        const std::string nsu = item.NSU, base64 = item.docZip;
        // The item is reset so that nothing half-read survives; only NSU and the Base64 come back,
        // and XML stays empty.
        item = TdocZipCollectionItem();
        item.NSU = nsu;
        item.docZip = base64;
        // An exception with an empty what() gets a default text, so Erro is never empty for a
        // failed document.
        item.Erro = *erro.what() ? erro.what() : "Documento inválido";
        // The whole docZip group as received, so the document can be kept and read again.
        item.Bruto = doc.Xml();
      }
    }
    return r;
  } catch (const core::Exception& erro) {
    // Every failure, a standard one such as bad_alloc included, leaves as core::Exception with the
    // same text.
    throw core::Exception(erro.Message());
  } catch (const std::exception& erro) {
    throw core::Exception(erro.what());
  }
}

}  // namespace fiscorra::webservices
