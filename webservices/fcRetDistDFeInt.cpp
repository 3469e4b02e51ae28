/*
 * Parses a distribution answer held in Leitor. After the header fields, each docZip group's Base64
 * content is decoded and decompressed, then LerDocumento reads it as a document or event summary
 * or as a processed document or event. The whole answer is refused when it holds more than
 * kMaximoDocumentos groups, or when the decompressed total goes past kLimiteDescompactadoTotal. A
 * single unreadable document is instead kept with its NSU, its Base64 text and an Erro message. A
 * missing root returns false; every failure is raised as a core::Exception.
 */
#include "webservices/fcRetDistDFeInt.h"

#include <exception>
#include <new>
#include <string>
#include <utility>

#include "core/Base64.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Texto.h"

namespace fiscorra::webservices {

using enum core::TTipoCampoXml;

namespace {

constexpr const char* kCabecalhoUTF8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Readers of one typed field of the group cut last.
struct Campos {
  // The reader is borrowed, so Campos must not outlive it. Each call reads from whatever group the
  // reader cut last.
  core::TLeitor& l;
  std::string Texto(const char* tag) { return l.LerCampo(ctTexto, tag).Texto(); }
  // A text field with its XML references decoded.
  std::string Decodificado(const char* tag) {
    return core::ConverterEntidadesXml(Texto(tag), true, true);
  }
  int Inteiro(const char* tag) { return static_cast<int>(l.LerCampo(ctInteiro, tag).Inteiro()); }
  core::TDateTime DataHora(const char* tag) { return l.LerCampo(ctDataHora, tag).DataHora(); }
  core::TDateTime Data(const char* tag) { return l.LerCampo(ctData, tag).DataHora(); }
  // The conversion flag is not checked, so an unknown event code gets whatever StrParaTpEventoNFe
  // returns for it.
  core::TfcTpEvento TpEvento(const char* tag) {
    bool ok = false;
    return core::StrParaTpEventoNFe(ok, Texto(tag));
  }
};

}  // namespace

TRetDistDFeInt::TRetDistDFeInt(std::string documento) : Documento(std::move(documento)) {}

bool TRetDistDFeInt::AnalisarRetorno() {
  try {
    // The whole answer text is saved to XML before parsing starts, so it is kept even when reading
    // fails later.
    XML = Leitor.Arquivo();
    if (Leitor.ExtrairGrupo(1, "retDistDFeInt").empty()) return false;
    Campos c{Leitor};
    versao = Leitor.LerAtributo("versao");
    bool ok = false;
    tpAmb = core::StrParaTipoAmbiente(ok, c.Texto("tpAmb"));
    verAplic = c.Texto("verAplic");
    cStat = c.Inteiro("cStat");
    xMotivo = c.Texto("xMotivo");
    dhResp = c.DataHora("dhResp");
    ultNSU = c.Texto("ultNSU");
    maxNSU = c.Texto("maxNSU");

    // The bounds hold before anything is unpacked: an answer beyond them is refused whole.
    if (!Leitor.ExtrairGrupo(2, "docZip", {}, kMaximoDocumentos + 1).empty())
      throw core::Exception("A resposta da distribuição traz mais de " +
                            std::to_string(kMaximoDocumentos) + " documentos");
    // Running total of decompressed bytes. Each document may use only what is left of
    // kLimiteDescompactadoTotal: with limit L and a first document of 1000 bytes, the second is
    // decompressed with limit L - 1000.
    std::size_t descompactado = 0;
    for (int n = 1;; ++n) {
      // Documents are taken by occurrence, counting from 1, until the first missing docZip group.
      const std::string grupo(Leitor.ExtrairGrupo(2, "docZip", {}, n));
      if (grupo.empty()) break;
      TdocZipCollectionItem& item = docZip.NovoItem();
      // NSU and the raw Base64 text are read outside the inner try, so an item that fails can
      // still carry them.
      item.NSU = Leitor.LerAtributo("NSU");
      item.docZip = core::TrechoEntre(grupo, ">", "</docZip", false);
      try {
        const std::string schema = Leitor.LerAtributo("schema");
        // Only the part of schema before the first underscore is used: "resNFe_v1.01" becomes
        // "schresNFe". Without an underscore, the whole text is kept.
        item.schema = core::StrParaSchemaDFe("sch" + schema.substr(0, schema.find('_')));
        std::string compactado;
        if (!core::DecodificarBase64(item.docZip, compactado))
          throw core::Exception("Conteúdo Base64 inválido no documento de NSU " + item.NSU);
        std::string documento =
            core::DescompactarTexto(compactado, kLimiteDescompactadoTotal - descompactado);
        descompactado += documento.size();
        LerDocumento(item, std::move(documento));
      } catch (const core::ELimiteDescompactado&) {
        throw core::Exception(
            "A resposta da distribuição excede o limite de " +
            std::to_string(kLimiteDescompactadoTotal / (1024u * 1024u)) +
            " MiB de documentos descompactados (documento de NSU " + item.NSU + ")");
      } catch (const std::bad_alloc&) {
        // Running out of memory is not treated as one bad document: it propagates, and the outer
        // handler turns it into a core::Exception with the same what() text.
        throw;
      } catch (const std::exception& e) {
        // One bad document does not cost the others: it is reported with its NSU.
        const std::string nsu = item.NSU, base64 = item.docZip;
        // The item is reset so that no half-read fields remain, and then its NSU and Base64 text
        // are put back.
        item = TdocZipCollectionItem();
        item.NSU = nsu;
        item.docZip = base64;
        // An exception with an empty message is recorded with a default text.
        item.Erro = *e.what() ? e.what() : "Documento inválido";
      }
    }
    return true;
  } catch (const core::Exception& e) {
    throw core::Exception(e.Message());
  } catch (const std::exception& e) {
    throw core::Exception(e.what());
  }
}

// Reads one decompressed document with a fresh reader. The four group checks are independent, and
// each one that matches sets item.XML, so a later matching kind overwrites the XML of an earlier
// one.
void TRetDistDFeInt::LerDocumento(TdocZipCollectionItem& item, std::string documento) {
  core::TLeitor l;
  l.SetArquivo(std::move(documento));
  Campos c{l};
  // Tag names follow Documento: "NFe" gives chNFe, resNFe, nfeProc and procEventoNFe.
  const std::string tagChave = "ch" + Documento;
  auto comCabecalho = [](std::string_view grupo) {
    return core::AcrescentarCabecalhoXml(grupo, kCabecalhoUTF8);
  };

  // Summary of a document.
  if (const auto grupo = l.ExtrairGrupo(1, "res" + Documento); !grupo.empty()) {
    // The cut group is stored with a UTF-8 XML declaration added in front.
    item.XML = comCabecalho(grupo);
    TresDFe& r = item.resDFe;
    r.chDFe = c.Texto(tagChave.c_str());
    r.CNPJCPF = l.LerCNPJCPF();
    r.xNome = c.Decodificado("xNome");
    r.IE = c.Texto("IE");
    r.dhEmi = c.DataHora("dhEmi");
    bool ok = false;
    r.tpNF = core::StrParaTipoNFe(ok, c.Texto("tpNF"));
    r.vNF = l.LerCampo(ctDecimal2, "vNF").Moeda();
    r.digVal = c.Texto("digVal");
    r.dhRecbto = c.DataHora("dhRecbto");
    r.nProt = c.Texto("nProt");
    r.cSitDFe = core::StrParaSituacaoDFe(ok, c.Texto("cSitNFe"));
  }

  // Summary of an event.
  if (const auto grupo = l.ExtrairGrupo(1, "resEvento"); !grupo.empty()) {
    item.XML = comCabecalho(grupo);
    TresEvento& r = item.resEvento;
    r.cOrgao = c.Inteiro("cOrgao");
    r.CNPJCPF = l.LerCNPJCPF();
    r.chDFe = c.Texto(tagChave.c_str());
    r.dhEvento = c.DataHora("dhEvento");
    r.tpEvento = c.TpEvento("tpEvento");
    r.nSeqEvento = static_cast<std::uint8_t>(c.Inteiro("nSeqEvento"));
    r.xEvento = c.Decodificado("xEvento");
    r.dhRecbto = c.DataHora("dhRecbto");
    r.nProt = c.Texto("nProt");
  }

  // A processed document.
  if (const auto grupo = l.ExtrairGrupo(1, core::MinusculasAscii(Documento) + "Proc");
      !grupo.empty()) {
    item.XML = comCabecalho(grupo);
    TresDFe& r = item.resDFe;
    // CT-e uses "infCte" rather than "inf" + "CTe", so it is handled as a special case.
    const std::string grupoInf = Documento == "CTe" ? "infCte" : "inf" + Documento;
    const std::string inf(l.ExtrairGrupo(1, grupoInf));
    // Both quote styles are tried. The key is the 44 characters that follow Id=, the quote and
    // Documento, so the prefix itself is not part of the key.
    for (const char aspas : {'"', '\''}) {
      const std::string inicioId = std::string("Id=") + aspas + Documento;
      if (const std::size_t p = inf.find(inicioId); p != std::string::npos) {
        r.chDFe = inf.substr(p + inicioId.size(), 44);
        break;
      }
    }
    if (!l.ExtrairGrupo(2, "emit").empty()) {
      r.CNPJCPF = l.LerCNPJCPF();
      r.xNome = c.Decodificado("xNome");
      r.IE = c.Texto("IE");
    }
    if (!l.ExtrairGrupo(2, "ide").empty()) {
      r.dhEmi = c.DataHora("dhEmi");
      // When dhEmi reads as zero, the date-only dEmi is used instead.
      if (r.dhEmi == 0) r.dhEmi = c.Data("dEmi");
      bool ok = false;
      r.tpNF = core::StrParaTipoNFe(ok, c.Texto("tpNF"));
    }
    if (!l.ExtrairGrupo(2, "total").empty()) r.vNF = l.LerCampo(ctDecimal2, "vNF").Moeda();
    // When total gave a zero value and a vPrest group exists, vTPrest is used instead.
    if (r.vNF == core::Currency() && !l.ExtrairGrupo(2, "vPrest").empty())
      r.vNF = l.LerCampo(ctDecimal2, "vTPrest").Moeda();
    if (!l.ExtrairGrupo(1, "infProt").empty()) {
      r.digVal = c.Texto("digVal");
      r.dhRecbto = c.DataHora("dhRecbto");
      r.nProt = c.Texto("nProt");
      // Only these four cStat values set cSitDFe; any other value leaves it unchanged.
      switch (c.Inteiro("cStat")) {
        case 100: r.cSitDFe = core::TSituacaoDFe::sitDFe1; break;
        case 110: r.cSitDFe = core::TSituacaoDFe::sitDFe2; break;
        case 101: r.cSitDFe = core::TSituacaoDFe::sitDFe3; break;
        case 132: r.cSitDFe = core::TSituacaoDFe::sitDFe4; break;
        default: break;
      }
    }
  }

  // A processed event.
  if (const auto grupo = l.ExtrairGrupo(1, "procEvento" + Documento); !grupo.empty()) {
    item.XML = comCabecalho(grupo);
    TprocEvento& p = item.procEvento;
    p.Id = l.LerAtributo("Id");
    p.cOrgao = c.Inteiro("cOrgao");
    p.tpAmb = c.Texto("tpAmb");
    p.CNPJ = c.Texto("CNPJ");
    p.chDFe = c.Texto(tagChave.c_str());
    p.dhEvento = c.DataHora("dhEvento");
    p.tpEvento = c.TpEvento("tpEvento");
    p.nSeqEvento = c.Inteiro("nSeqEvento");
    p.verEvento = c.Texto("verEvento");
    // The CTe and emit blocks inside detEvento are read at level 3, each one only when it is
    // present.
    if (!l.ExtrairGrupo(2, "detEvento").empty()) {
      TprocEvento_DetEvento& d = p.detEvento;
      d.versao = l.LerAtributo("versao");
      d.nProt = c.Texto("nProt");
      d.xJust = c.Decodificado("xJust");
      d.xCorrecao = c.Decodificado("xCorrecao");
      d.descEvento = c.Decodificado("descEvento");
      if (!l.ExtrairGrupo(3, "CTe").empty()) {
        d.CTe.chCTe = c.Texto("chCTe");
        bool ok = false;
        d.CTe.modal = core::StrParaModalCTe(ok, c.Texto("modal"));
        d.CTe.dhEmi = c.DataHora("dhEmi");
        d.CTe.nProt = c.Texto("nProt");
        d.CTe.dhRecbto = c.DataHora("dhRecbto");
      }
      if (!l.ExtrairGrupo(3, "emit").empty()) {
        d.emit.CNPJ = c.Texto("CNPJ");
        d.emit.IE = c.Texto("IE");
        d.emit.xNome = c.Decodificado("xNome");
      }
    }
    // The registration answer is read at level 2, inside the same processed-event group.
    if (!l.ExtrairGrupo(2, "retEvento").empty()) {
      TprocEvento_RetInfEvento& r = p.RetInfEvento;
      r.Id = l.LerAtributo("Id");
      r.tpAmb = c.Texto("tpAmb");
      r.verAplic = c.Texto("verAplic");
      r.cOrgao = c.Inteiro("cOrgao");
      r.cStat = c.Inteiro("cStat");
      r.xMotivo = c.Decodificado("xMotivo");
      r.chDFe = c.Texto(tagChave.c_str());
      r.tpEvento = c.TpEvento("tpEvento");
      r.xEvento = c.Decodificado("xEvento");
      r.nSeqEvento = c.Inteiro("nSeqEvento");
      r.CNPJDest = c.Texto("CNPJDest");
      r.dhRegEvento = c.DataHora("dhRegEvento");
      r.nProt = c.Texto("nProt");
    }
  }
}

}  // namespace fiscorra::webservices
