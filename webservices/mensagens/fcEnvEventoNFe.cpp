/*
 * Builds the envEvento batch: one root with idLote, then for each event an evento with its
 * infEvento, its type-specific detail and, when a signature URI is set, the signature block.
 * MontarXML computes and stores each event's Id before writing it, and takes the issuing body and
 * the time zone from the event. The detail is handed to MontarDetalhe, which uses the key's model
 * characters to choose between the two EPEC recipient forms. Checks add alerts to the shared
 * generator instead of stopping, so the return value covers every event.
 */
#include "webservices/mensagens/fcEnvEventoNFe.h"

#include "core/FscDFeUtil.h"
#include "core/FscTimeZone.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "core/fcAuxiliar.h"

namespace fiscorra::webservices {

using core::TfcTpEvento;
using enum core::TTipoCampoXml;

namespace {

constexpr const char* kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";

// A local date-time with the offset of the state of a body code.
std::string DataHoraComFuso(core::TDateTime momento, int codigoUF) {
  // The offset is looked up for the state and for the moment itself, then appended to the
  // date-time written without one.
  return core::DataHoraIsoSemFuso(momento) +
         core::FusoHorarioDaUF(core::SiglaDoCodigoUF(codigoUF), momento);
}

}  // namespace

bool TEventoNFe::MontarXML() {
  Gerador.ArquivoFormatoXML.clear();
  const std::string versao = core::EscaparAtributoXml(Versao);
  Gerador.GerarGrupo(std::string("envEvento xmlns=\"") + kNamespaceNFe + "\" versao=\"" +
                     versao + "\"");
  Gerador.GerarCampo(ctInteiro, "HP03", "idLote", 1, 15, 1, idLote, "Numero do Lote");

  for (TInfEventoCollectionItem& item : Evento) {
    TInfEvento& ev = item.InfEvento;
    // The key as it stands (a CNPJ's letters kept): an Id of its digits alone would be another's.
    const std::string chave = core::CaracteresDaChave(ev.chNFe);
    // Id is "ID", the type text, the key characters and the sequence as two digits. With a
    // six-character type and a 44-character key that makes 2+6+44+2 = 54 characters, the length
    // checked below. The Id is stored on the event, so the caller sees it after the call.
    ev.Id = "ID" + ev.TextoDoTipo() + chave + core::Int64ComZeros(ev.nSeqEvento, 2);
    // Key characters 21 and 22 give the model that picks the EPEC recipient form. A key shorter
    // than 22 gives an empty model, which takes the NFC-e form.
    const std::string modelo = chave.size() >= 22 ? chave.substr(20, 2) : std::string();

    Gerador.GerarGrupo(std::string("evento xmlns=\"") + kNamespaceNFe + "\" versao=\"" + versao +
                       "\"");
    Gerador.GerarGrupo("infEvento Id=\"" + core::EscaparAtributoXml(ev.Id) + "\"");
    // An empty type text or a short key leaves the Id under 54 and adds this alert, while the
    // event is still written.
    if (core::TamanhoTexto(ev.Id) < 54)
      Gerador.RegistrarAlerta("HP07", "ID", "", "ID de Evento inválido");

    // cOrgao falls back to the key's first two digits, and the same code picks the time zone of
    // dhEvento.
    const int orgao = ev.OrgaoDoEvento();
    Gerador.GerarCampo(ctInteiro, "HP08", "cOrgao", 1, 2, 1, orgao);
    Gerador.GerarCampo(ctTexto, "HP09", "tpAmb", 1, 1, 1, core::TipoAmbienteParaStr(ev.tpAmb),
                       "Identificação do Ambiente");
    const std::string autor = core::CNPJCPFSemMascara(core::Trim(ev.CNPJ));
    // Any non-digit sends the author through GerarCNPJComLetras. Otherwise 11 digits are a CPF and
    // 14 a CNPJ, each also check-digit tested. Any other length, the empty one included, writes no
    // author element and no alert here.
    if (!autor.empty() && !core::TextoNumerico(autor)) {
      // Written as it stands, never as the CPF or CNPJ its digits would make; the layout admits
      // digits only, so the generator refuses it.
      Gerador.GerarCNPJComLetras("HP10", autor, 1, "CNPJ(MF)");
    } else if (autor.size() == 11) {
      Gerador.GerarCampo(ctTexto, "HP11", "CPF", 11, 11, 1, autor, "CPF");
      if (!core::ChecarCPF(autor)) Gerador.RegistrarAlerta("HP11", "CPF", "", "Conteúdo inválido");
    } else if (autor.size() == 14) {
      Gerador.GerarCampo(ctTexto, "HP10", "CNPJ", 14, 14, 1, autor, "CNPJ(MF)");
      if (!core::ChecarCNPJ(autor))
        Gerador.RegistrarAlerta("HP10", "CNPJ", "", "Conteúdo inválido");
    }
    Gerador.GerarCampo(ctTexto, "HP12", "chNFe", 44, 44, 1, ev.chNFe, "Chave do DFe");
    if (!core::ChecarChaveAcesso(ev.chNFe))
      Gerador.RegistrarAlerta("HP12", "chNFe", "", "Chave de NFe inválida");
    Gerador.GerarCampo(ctTexto, "HP13", "dhEvento", 1, 50, 1, DataHoraComFuso(ev.dhEvento, orgao));
    Gerador.GerarCampo(ctInteiro, "HP14", "tpEvento", 6, 6, 1, ev.TextoDoTipo());
    Gerador.GerarCampo(ctInteiro, "HP15", "nSeqEvento", 1, 2, 1, ev.nSeqEvento);
    Gerador.GerarCampo(ctTexto, "HP16", "verEvento", 1, 4, 1, Versao);

    Gerador.GerarGrupo("detEvento versao=\"" + versao + "\"");
    Gerador.GerarCampo(ctTexto, "HP19", "descEvento", 4, 60, 1, ev.DescricaoDoTipo());
    MontarDetalhe(ev, modelo);
    Gerador.GerarGrupo("/detEvento");
    Gerador.GerarGrupo("/infEvento");

    // The signature takes the batch's indentation setting before it is generated, so its text is
    // inserted in the same layout; without a URI no signature is written.
    if (!item.signature.URI.empty()) {
      item.signature.Gerador.Opcoes.IdentarXML = Gerador.Opcoes.IdentarXML;
      item.signature.GerarBloco();
      Gerador.IncluirTexto(item.signature.Gerador.ArquivoFormatoXML);
    }
    Gerador.GerarGrupo("/evento");
  }
  Gerador.GerarGrupo("/envEvento");
  return Gerador.ListaDeAlertas.Count() == 0;
}

void TEventoNFe::MontarDetalhe(const TInfEvento& ev, const std::string& modelo) {
  const TDetEvento& d = ev.detEvento;
  // Types not listed, such as the recipient manifestations other than the unperformed-operation
  // one, write nothing after descEvento.
  switch (ev.tpEvento) {
    case TfcTpEvento::teCCe:
      Gerador.GerarCampo(ctTexto, "HP20", "xCorrecao", 15, 1000, 1, d.xCorrecao);
      Gerador.GerarCampo(ctTexto, "HP20a", "xCondUso", 1, 5000, 1, d.xCondUso);
      break;
    case TfcTpEvento::teCancelamento:
      Gerador.GerarCampo(ctTexto, "HP20", "nProt", 15, 15, 1, d.nProt);
      Gerador.GerarCampo(ctTexto, "HP21", "xJust", 15, 255, 1, d.xJust);
      break;
    case TfcTpEvento::teManifDestOperNaoRealizada:
      Gerador.GerarCampo(ctTexto, "HP21", "xJust", 15, 255, 1, d.xJust);
      break;
    case TfcTpEvento::teEPECNFe:
      Gerador.GerarCampo(ctInteiro, "P20", "cOrgaoAutor", 1, 2, 1, d.cOrgaoAutor);
      Gerador.GerarCampo(ctTexto, "P21", "tpAutor", 1, 1, 1, core::TipoAutorParaStr(d.tpAutor));
      Gerador.GerarCampo(ctTexto, "P22", "verAplic", 1, 20, 1, d.verAplic);
      Gerador.GerarCampo(ctTexto, "P23", "dhEmi", 1, 50, 1, DataHoraComFuso(d.dhEmi, d.cOrgaoAutor));
      Gerador.GerarCampo(ctTexto, "P24", "tpNF", 1, 1, 1, core::TipoNFeParaStr(d.tpNF));
      Gerador.GerarCampo(ctTexto, "P25", "IE", 2, 14, 1, d.IE);
      // Model "55" gets the full dest group with IE, vNF, vICMS and vST. Any other model, the
      // empty one included, gets the NFC-e form, where dest is optional and vST is absent.
      if (modelo == "55")
        MontarDestEPEC(d);
      else
        MontarDestEPECNFCe(d);
      break;
    case TfcTpEvento::tePedProrrog1:
    case TfcTpEvento::tePedProrrog2:
      Gerador.GerarCampo(ctTexto, "P19", "nProt", 15, 15, 1, d.nProt);
      // One itemPedido per requested item, numbered by its numItem attribute; an empty list writes
      // only nProt.
      for (const TitemPedidoCollectionItem& it : d.itemPedido) {
        Gerador.GerarGrupo("itemPedido numItem=\"" + std::to_string(it.numItem) + "\"");
        Gerador.GerarCampo(ctDecimal2, "P22", "qtdeItem", 1, 15, 1, it.qtdeItem, "***");
        Gerador.GerarGrupo("/itemPedido");
      }
      break;
    case TfcTpEvento::teCanPedProrrog1:
    case TfcTpEvento::teCanPedProrrog2:
      Gerador.GerarCampo(ctTexto, "P19", "idPedidoCancelado", 54, 54, 1, d.idPedidoCancelado);
      Gerador.GerarCampo(ctTexto, "P20", "nProt", 15, 15, 1, d.nProt);
      break;
    case TfcTpEvento::teCancSubst:
      Gerador.GerarCampo(ctInteiro, "HP20", "cOrgaoAutor", 1, 2, 1, d.cOrgaoAutor);
      // The author type is written as 1 here, whatever d.tpAutor holds.
      Gerador.GerarCampo(ctInteiro, "HP21", "tpAutor", 1, 1, 1, 1);
      Gerador.GerarCampo(ctTexto, "HP22", "verAplic", 1, 20, 1, d.verAplic);
      Gerador.GerarCampo(ctTexto, "HP23", "nProt", 15, 15, 1, d.nProt);
      Gerador.GerarCampo(ctTexto, "HP30", "xJust", 15, 255, 1, d.xJust);
      Gerador.GerarCampo(ctTexto, "HP31", "chNFeRef", 44, 44, 1, d.chNFeRef, "Chave do DFe");
      if (!core::ChecarChaveAcesso(d.chNFeRef))
        Gerador.RegistrarAlerta("HP31", "chNFeRef", "", "Chave de NFe Refenciada inválida");
      break;
    default:
      break;
  }
}

void TEventoNFe::MontarIdentificacaoDest(const TDestinatario& dest) {
  Gerador.GerarCampo(ctTexto, "P27", "UF", 2, 2, 1, dest.UF);
  // A foreign recipient (idEstrangeiro set, or UF "EX") is identified by idEstrangeiro alone and
  // returns before any CPF or CNPJ. With UF "EX" and no idEstrangeiro, the empty value is still
  // written.
  if (!dest.idEstrangeiro.empty() || dest.UF == "EX") {
    Gerador.GerarCampo(ctTexto, "P30", "idEstrangeiro", 5, 20, 1, dest.idEstrangeiro);
    return;
  }
  const std::string doc = core::CNPJCPFSemMascara(core::Trim(dest.CNPJCPF));
  // Same precedence as the event author: letters first, then 11 digits, then 14; other lengths
  // write nothing.
  if (!doc.empty() && !core::TextoNumerico(doc)) {
    Gerador.GerarCNPJComLetras("P28", doc, 1, "CNPJ(MF)");
  } else if (doc.size() == 11) {
    Gerador.GerarCampo(ctTexto, "P29", "CPF", 11, 11, 1, doc, "CPF");
    if (!core::ChecarCPF(doc)) Gerador.RegistrarAlerta("P29", "CPF", "", "Conteúdo inválido");
  } else if (doc.size() == 14) {
    Gerador.GerarCampo(ctTexto, "P28", "CNPJ", 14, 14, 1, doc, "CNPJ(MF)");
    if (!core::ChecarCNPJ(doc)) Gerador.RegistrarAlerta("P28", "CNPJ", "", "Conteúdo inválido");
  }
}

void TEventoNFe::MontarDestEPEC(const TDetEvento& d) {
  Gerador.GerarGrupo("dest");
  MontarIdentificacaoDest(d.dest);
  if (!d.dest.IE.empty()) Gerador.GerarCampo(ctTexto, "P31", "IE", 2, 14, 1, d.dest.IE);
  Gerador.GerarCampo(ctDecimal2, "P32", "vNF", 1, 15, 1, d.vNF, "Valor Total do DF-e");
  Gerador.GerarCampo(ctDecimal2, "P33", "vICMS", 1, 15, 1, d.vICMS, "Valor do ICMS");
  Gerador.GerarCampo(ctDecimal2, "P34", "vST", 1, 15, 1, d.vST,
                     "Valor TOTAL Icms substituição Tributária");
  Gerador.GerarGrupo("/dest");
}

void TEventoNFe::MontarDestEPECNFCe(const TDetEvento& d) {
  // dest appears only with a UF and some identification; without it only the two totals follow.
  if (!d.dest.UF.empty() && (!d.dest.CNPJCPF.empty() || !d.dest.idEstrangeiro.empty())) {
    Gerador.GerarGrupo("dest");
    MontarIdentificacaoDest(d.dest);
    Gerador.GerarGrupo("/dest");
  }
  Gerador.GerarCampo(ctDecimal2, "P32", "vNF", 1, 15, 1, d.vNF, "Valor Total do DF-e");
  Gerador.GerarCampo(ctDecimal2, "P33", "vICMS", 1, 15, 1, d.vICMS, "Valor do ICMS");
}

}  // namespace fiscorra::webservices
