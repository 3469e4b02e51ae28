// NF-e reader: the items (`det`) with their products and taxes.

#include <string>
#include <string_view>
#include <utility>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/fcConversao.h"
#include "core/fcConversaoNFe.h"
#include "document/fcNFe.h"
#include "document/fcNFeR.h"
#include "document/fcNFeR_Leitura.h"

namespace fiscorra::document::leitura {

using namespace fiscorra::core;

void LeituraNFe::LerItens() {
  // The items are the det children of infNFe, in document order; the layout allows 990.
  int quantidade = 0;
  constexpr Nome kDet = "det";
  for (std::size_t d = FilhoDe(infNFe_, infNFe_ + 1, ns_, kDet); d != kAusente;
       d = FilhoDe(infNFe_, X[d].depois, ns_, kDet))
    if (++quantidade > TNFeR::kMaximoDeItens)
      throw Exception("A NF-e tem mais de " + InteiroParaTexto(TNFeR::kMaximoDeItens) +
                      " itens (<det>), o máximo que o leiaute admite; ela não foi lida");

  NFe.Det.Clear();
  int i = 0;
  for (std::size_t d = FilhoDe(infNFe_, infNFe_ + 1, ns_, kDet); d != kAusente;
       d = FilhoDe(infNFe_, X[d].depois, ns_, kDet)) {
    if (!X.Fechado(d)) throw Exception("Grupo sem marca de fim: <det>");
    // The item number must be a whole number; anything else stops the reading.
    const std::string escrito = X.ValorDoAtributo(d, "nItem");
    try {
      TextoParaInteiro(escrito);
    } catch (const EConvertError&) {
      throw EConvertError("Grupo <det> com nItem inválido: '" + escrito + "'");
    }
    // The item is level 1 while it is read.
    nivel_[1] = d;
    ausente_[1] = false;
    grupo_ = d;
    for (auto& r : retomadas_) r.ocorrencia = 0;

    auto& item = NFe.Det.Incluir();
    item.Prod.nItem = i + 1;  // the position in the document, whatever the attribute says
    LerItem(item);
    ++i;
  }
}

void LeituraNFe::LerItem(TDetCollectionItem& item) {
  LerCampos(CamposDet(), item);
  LerProduto(item);
  LerImpostos(item);
}

void LeituraNFe::LerProduto(TDetCollectionItem& item) {
  Extrair(2, "prod");  // read whether or not it is present: absent fields give their defaults
  LerCampos(CamposProd(), item.Prod);
  LerListasDoProduto(item);
  LerVeiculoMedicamentoArma(item);
  LerCombustivel(item);
}

void LeituraNFe::LerListasDoProduto(TDetCollectionItem& item) {
  auto& p = item.Prod;
  p.NVE.Clear();
  for (int n = 1; Extrair(3, "NVE", n); ++n) LerCampos(CamposNVE(), p.NVE.Incluir());

  p.DI.Clear();
  for (int n = 1; Extrair(3, "DI", n); ++n) {
    auto& di = p.DI.Incluir();
    LerCampos(CamposDI(), di);
    for (int k = 1; Extrair(4, "adi", k); ++k) LerCampos(CamposAdi(), di.adi.Incluir());
  }

  p.detExport.Clear();
  for (int n = 1; Extrair(3, "detExport", n); ++n) {
    auto& d = p.detExport.Incluir();
    LerCampos(CamposDetExport(), d);
    if (Extrair(4, "exportInd")) LerCampos(CamposExportInd(), d);
  }

  p.rastro.Clear();
  for (int n = 1; Extrair(3, "rastro", n); ++n) LerCampos(CamposRastro(), p.rastro.Incluir());
}

void LeituraNFe::LerVeiculoMedicamentoArma(TDetCollectionItem& item) {
  auto& p = item.Prod;
  if (Extrair(3, "veicProd")) LerCampos(CamposVeicProd(), p.veicProd);
  p.med.Clear();
  for (int n = 1; Extrair(3, "med", n); ++n) LerCampos(CamposMed(), p.med.Incluir());
  p.arma.Clear();
  for (int n = 1; Extrair(3, "arma", n); ++n) LerCampos(CamposArma(), p.arma.Incluir());
}

void LeituraNFe::LerCombustivel(TDetCollectionItem& item) {
  if (!Extrair(3, "comb")) return;
  auto& c = item.Prod.comb;
  LerCampos(CamposComb(), c, [&](const TCampoNFe<TComb>& f) {
    if (f.texto != &TComb::UFcons) return false;
    // Both take the first UFCons of the group (the 2.00 layout spells ICMSCons's "UFcons");
    // ICMSCons's own replaces the second below.
    c.UFcons = Texto("UFCons", "UFcons");
    c.ICMSCons.UFcons = c.UFcons;
    return true;
  });
  if (Extrair(4, "CIDE")) LerCampos(CamposCIDE(), c.CIDE);
  if (Extrair(4, "encerrante")) LerCampos(CamposEncerrante(), c.encerrante);
  // The ICMS groups of the layouts before 2.00 are read from a document of any layout, so that
  // one that holds them is refused when written in a layout without them, not changed.
  const auto qualquer = [](const auto&) { return false; };
  if (Extrair(4, "ICMSComb")) LerCampos(CamposICMSComb(), c.ICMS, lnf110, qualquer);
  if (Extrair(4, "ICMSInter")) LerCampos(CamposICMSInter(), c.ICMSInter, lnf110, qualquer);
  if (Extrair(4, "ICMSCons")) {
    LerCampos(CamposICMSCons(), c.ICMSCons, lnf110, [&](const TCampoNFe<TICMSCons>& f) {
      if (f.texto != &TICMSCons::UFcons) return false;
      c.ICMSCons.UFcons = Texto("UFCons", "UFcons");
      return true;
    });
  }
}

void LeituraNFe::LerImpostos(TDetCollectionItem& item) {
  Extrair(2, "imposto");
  LerCampos(CamposImposto(), item.Imposto);
  LerIcms(item);
  if (Extrair(3, "ICMSUFDest")) {
    LerCampos(CamposICMSUFDest(), item.Imposto.ICMSUFDest);
  }
  LerIpiEOutros(item);
  if (Extrair(2, "impostoDevol")) {
    item.Presencas.Marcar("impostoDevol");
    LerCampos(CamposImpostoDevol(), item);
    if (Extrair(3, "IPI")) LerCampos(CamposIPIDevol(), item);
  }
}

namespace {

// A TICMS as read from a group that holds none of its fields: each code as its converter reads
// an absent element.
const TICMS& IcmsVazio() {
  static const TICMS vazio = [] {
    TICMS v;
    for (int g = 0; g < kGruposIcms; ++g)
      for (const auto& f : CamposICMS(static_cast<TGrupoIcms>(g)).campos)
        if (f.codigo) f.codigo->ler(v, f.codigo->numerico ? "0" : "");
    return v;
  }();
  return vazio;
}

}  // namespace

void LeituraNFe::LerIcms(TDetCollectionItem& item) {
  if (!Extrair(3, "ICMS")) return;
  auto& icms = item.Imposto.ICMS;
  icms = IcmsVazio();
  // The group is the first child of ICMS; its table says what it holds.
  const std::size_t icmsGrupo = grupo_;
  std::size_t filho = icmsGrupo + 1;
  while (filho < X[icmsGrupo].depois && X[filho].ns != ns_) filho = X[filho].depois;
  const TTabelaCamposNFe<TICMS>* tabela = nullptr;
  TGrupoIcms qual{};
  if (filho < X[icmsGrupo].depois)
    for (int g = 0; g < kGruposIcms && !tabela; ++g)
      if (TIndiceXml::NomesIguais(X.NomeLocal(filho), NomeDoGrupoIcms(static_cast<TGrupoIcms>(g)))) {
        qual = static_cast<TGrupoIcms>(g);
        tabela = &CamposICMS(qual);
      }
  if (!tabela) {
    // A group the layout does not list (a code of another document, as this writer keeps it):
    // its origin and code, wherever they are in ICMS.
    const auto& cst = CamposICMS(TGrupoIcms::ICMS00).campos;
    LerCampos(TTabelaCamposNFe<TICMS>{"", cst.first(2)}, icms);
    LerCampos(TTabelaCamposNFe<TICMS>{"", CamposICMS(TGrupoIcms::ICMSSN102).campos.subspan(1, 1)},
              icms);
    return;
  }
  Extrair(4, Nome::De(X.NomeLocal(filho)));
  LerCampos(*tabela, icms);

  if (qual == TGrupoIcms::ICMSPart) {
    if (icms.CST == TfcCSTIcms::cst10)
      icms.CST = TfcCSTIcms::cstPart10;
    else if (icms.CST == TfcCSTIcms::cst90)
      icms.CST = TfcCSTIcms::cstPart90;
  } else if (qual == TGrupoIcms::ICMSST) {
    if (icms.CST == TfcCSTIcms::cst41)
      icms.CST = TfcCSTIcms::cstRep41;
    else if (icms.CST == TfcCSTIcms::cst60)
      icms.CST = TfcCSTIcms::cstRep60;
  }
}

void LeituraNFe::LerIpiEOutros(TDetCollectionItem& item) {
  auto& imp = item.Imposto;
  if (Extrair(3, "IPI")) {
    LerCampos(CamposIPI(), imp.IPI);
    // Without IPITrib or IPINT the situation is the non-taxed code of the document's direction.
    if (NFe.Ide.tpNF == TfcTipoNFe::tnEntrada)
      imp.IPI.CST = TfcCstIpi::ipi03;
    else if (NFe.Ide.tpNF == TfcTipoNFe::tnSaida)
      imp.IPI.CST = TfcCstIpi::ipi53;
    if (Extrair(4, "IPITrib")) LerCampos(CamposIPITrib(), imp.IPI);
    if (Extrair(4, "IPINT")) LerCampos(CamposIPINT(), imp.IPI);
  }
  if (Extrair(3, "II")) LerCampos(CamposII(), imp.II);
  // PIS and COFINS are optional: an item without them keeps none. Every field of a group is
  // read from it whatever its subgroup: the "other" one holds them all.
  imp.PIS.Presencas.Grupo = TPresencaNoDocumento::pdAusente;
  if (Extrair(3, "PIS")) LerCampos(CamposPIS(TGrupoPisCofins::Outr), imp.PIS);
  if (Extrair(3, "PISST")) LerCampos(CamposPISST(), imp.PISST);
  imp.COFINS.Presencas.Grupo = TPresencaNoDocumento::pdAusente;
  if (Extrair(3, "COFINS")) LerCampos(CamposCOFINS(TGrupoPisCofins::Outr), imp.COFINS);
  if (Extrair(3, "COFINSST")) LerCampos(CamposCOFINSST(), imp.COFINSST);
  if (Extrair(3, "ISSQN")) LerCampos(CamposISSQN(), imp.ISSQN);
}

}  // namespace fiscorra::document::leitura
