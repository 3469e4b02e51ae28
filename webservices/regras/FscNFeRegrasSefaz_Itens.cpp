// Item rules, the sums of the item pass and the comparison of those sums with the invoice
// totals.

#include "core/FscDFeUtil.h"
#include "core/FscUtil.h"
#include "core/Texto.h"
#include "webservices/regras/FscNFeRegrasSefaz_Regras.h"

namespace fiscorra::webservices::regras {

namespace {

using C = ContextoRegras;
using document::TDetCollectionItem;
using document::TICMSTot;
using document::TmedCollectionItem;
using document::TrastroCollectionItem;
using Item = TDetCollectionItem;
using CST = core::TfcCSTIcms;

// The CFOPs an NFC-e may carry; an item passes when its digits occur in this text.
constexpr std::string_view kCFOPsNFCe = "XXXX,5101,5102,5103,5104,5115,5401,5403,5405,5653,5656,5667,5933";
// An item that gives this text counts as having no GTIN. The text is compared after trimming.
constexpr std::string_view kSemGTIN = "SEM GTIN";

// This single test for GLP fuel is shared by the 856, 854, 461 and 855 rules.
bool GLP(const Item& d) { return d.Prod.comb.cProdANP == kProdutoGLP; }

// A GTIN is given when the trimmed text is neither empty nor "SEM GTIN".
bool GTINInformado(const std::string& gtin) {
  // Leading and trailing blanks are removed before the test, so "  SEM GTIN " counts as not given.
  const auto t = core::Trim(gtin);
  return !t.empty() && t != kSemGTIN;
}

// These rules apply to every item of every model.
const Regra<Item> kItem[] = {
    {777, "777-Rejeição: Obrigatória a informação do NCM completo [nItem: ",
     [](const C&, const Item& d) {
       const auto ncm = core::Trim(d.Prod.NCM);
       // "00" is accepted as a full code. Any other trimmed NCM shorter than 8 characters is
       // rejected, so "8471" is rejected.
       return ncm != "00" && core::TamanhoTexto(ncm) < 8;
     }},
};

// These rules apply only to model 65 items. Each message leaves "[nItem: " open, and the suffix
// built in ConferirItem closes it.
const Regra<Item> kItemNFCe[] = {
    {725, "725-Rejeição: NFC-e com CFOP inválido [nItem: ",
     [](const C&, const Item& d) {
       // The CFOP is reduced to its digits, then searched for as a substring of the list text.
       return kCFOPsNFCe.find(core::ApenasDigitos(d.Prod.CFOP)) == std::string_view::npos;
     }},
    {774, "774-Rejeição: NFC-e com indicador de item não participante do total [nItem: ",
     [](const C&, const Item& d) {
       return d.Prod.IndTot == core::TfcIndicadorTotal::itNaoSomaTotalNFe;
     }},
    {736, "736-Rejeição: NFC-e com grupo de Veículos novos [nItem: ",
     [](const C&, const Item& d) { return !Vazio(d.Prod.veicProd.chassi); }},
    {737, "737-Rejeição: NFC-e com grupo de Medicamentos [nItem: ",
     [](const C&, const Item& d) { return d.Prod.med.Count() > 0; }},
    {738, "738-Rejeição: NFC-e com grupo de Armamentos [nItem: ",
     [](const C&, const Item& d) { return d.Prod.arma.Count() > 0; }},
    {348, "348-Rejeição: NFC-e com grupo RECOPI [nItem: ",
     [](const C&, const Item& d) { return !Vazio(d.Prod.nRECOPI); }},
    {766, "766-Rejeição: NFC-e com CST 50-Suspensão [nItem: ",
     [](const C&, const Item& d) { return d.Imposto.ICMS.CST == CST::cst50; }},
    {740, "740-Rejeição: NFC-e com CST 51-Diferimento [nItem: ",
     [](const C&, const Item& d) { return d.Imposto.ICMS.CST == CST::cst51; }},
    {741, "741-Rejeição: NFC-e com Partilha de ICMS entre UF [nItem: ",
     [](const C&, const Item& d) {
       return d.Imposto.ICMS.CST == CST::cstPart10 || d.Imposto.ICMS.CST == CST::cstPart90;
     }},
    {742, "742-Rejeição: NFC-e com grupo do IPI [nItem: ",
     [](const C&, const Item& d) {
       const auto& i = d.Imposto.IPI;
       return !Vazio(i.cEnq) || i.vBC != 0 || i.qUnid != 0 || i.vUnid != 0 || i.pIPI != 0 ||
              i.vIPI != 0;
     }},
    {743, "743-Rejeição: NFC-e com grupo do II [nItem: ",
     [](const C&, const Item& d) {
       const auto& i = d.Imposto.II;
       // A CFOP starting with '3' counts as an II group even when every II amount is zero.
       return i.vBc > 0 || i.vDespAdu > 0 || i.vII > 0 || i.vIOF > 0 ||
              d.Prod.CFOP.starts_with('3');
     }},
    {746, "746-Rejeição: NFC-e com grupo do PIS-ST [nItem: ",
     [](const C&, const Item& d) {
       const auto& i = d.Imposto.PISST;
       return i.vBc > 0 || i.pPis > 0 || i.qBCProd > 0 || i.vAliqProd > 0 || i.vPIS > 0;
     }},
    {749, "749-Rejeição: NFC-e com grupo da COFINS-ST [nItem: ",
     [](const C&, const Item& d) {
       const auto& i = d.Imposto.COFINSST;
       return i.vBC > 0 || i.pCOFINS > 0 || i.qBCProd > 0 || i.vAliqProd > 0 || i.vCOFINS > 0;
     }},
};

// These are extra item rules for model 55 under layout 4.00.
const Regra<Item> kItemNFe400[] = {
    {856, "856-Rejeição: Campo valor de partida não preenchido para produto GLP [nItem: ",
     [](const C&, const Item& d) { return GLP(d) && !(d.Prod.comb.vPart > 0); }},
};

// These tax rules apply to items of every model and layout.
const Regra<Item> kItemImpostos[] = {
    {528, "528-Rejeição: Valor do ICMS difere do produto BC e Alíquota [nItem: ",
     [](const C& c, const Item& d) {
       const auto& i = d.Imposto.ICMS;
       const bool tributado = i.CST == CST::cst00 || i.CST == CST::cst10 || i.CST == CST::cst20 ||
                              i.CST == CST::cst70;
       // Only ICMS-taxed CSTs 00, 10, 20 and 70 on a normal-purpose note are checked.
       if (!tributado || c.nfe.Ide.finNFe != core::TfcFinalidadeNFe::fnNormal) return false;
       // The expected ICMS is vBC times pICMS over 100, and the difference from the stated vICMS
       // is made absolute below.
       Currency diferenca = i.vBC * i.pICMS / Currency(100) - i.vICMS;
       if (diferenca < 0) diferenca = -diferenca;
       // A gap of one cent passes, and more is rejected. For example, vBC 100 at 18% expects
       // 18.00, so 18.01 passes and 18.02 is rejected.
       return diferenca > Currency(0.01);
     }},
    {625, "625-Rejeição: Inscrição SUFRAMA deve ser informada na venda com isenção para ZFM "
          "[nItem: ",
     [](const C& c, const Item& d) {
       // A SUFRAMA desoneration requires the recipient's SUFRAMA registration.
       return d.Imposto.ICMS.motDesICMS == core::TfcMotivoDesoneracaoICMS::mdiSuframa &&
              c.nfe.Dest.ISUF.empty();
     }},
    {530, "530-Rejeição: Operação com tributação de ISSQN sem informar a Inscrição Municipal "
          "[nItem: ",
     [](const C& c, const Item& d) {
       const auto& i = d.Imposto.ISSQN;
       // Any filled ISSQN amount, municipality or service code requires the emitter's municipal
       // registration.
       return c.nfe.Emit.IM.empty() && (i.vBC > 0 || i.vAliq > 0 || i.vISSQN > 0 ||
                                        i.cMunFG > 0 || !Vazio(i.cListServ));
     }},
    {287, "287-Rejeição: Código Município do FG - ISSQN: dígito inválido [nItem: ",
     [](const C&, const Item& d) {
       const int cMun = d.Imposto.ISSQN.cMunFG;
       // A municipality of 0 or less counts as absent and is not checked.
       return cMun > 0 && !core::ChecarCodigoMunicipio(cMun);
     }},
};

// Layout 4.00: the GTIN of the item, when given ...
const Regra<Item> kGTIN[] = {
    {611, "611-Rejeição: GTIN (cEAN) inválido [nItem: ",
     [](const C&, const Item& d) { return !core::ChecarGTIN(d.Prod.cEAN); }},
    {882, "882-Rejeição: GTIN (cEAN) com prefixo inválido [nItem: ",
     [](const C&, const Item& d) { return !core::ChecarPrefixoGTIN(d.Prod.cEAN); }},
    {885, "885-Rejeição: GTIN informado, mas não informado o GTIN da unidade tributável [nItem: ",
     [](const C&, const Item& d) { return !GTINInformado(d.Prod.cEANTrib); }},
};

// ... and the GTIN of its taxable unit, when given.
const Regra<Item> kGTINTrib[] = {
    {612, "612-Rejeição: GTIN da unidade tributável (cEANTrib) inválido [nItem: ",
     [](const C&, const Item& d) { return !core::ChecarGTIN(d.Prod.cEANTrib); }},
    {884, "884-Rejeição: GTIN da unidade tributável (cEANTrib) com prefixo inválido [nItem: ",
     [](const C&, const Item& d) { return !core::ChecarPrefixoGTIN(d.Prod.cEANTrib); }},
    {886, "886-Rejeição: GTIN da unidade tributável informado, mas não informado o GTIN [nItem: ",
     [](const C&, const Item& d) { return !GTINInformado(d.Prod.cEAN); }},
};

// These product rules apply to every model under layout 4.00.
const Regra<Item> kItemProduto400[] = {
    {889, "889-Rejeição: Obrigatória a informação do GTIN para o produto [nItem: ",
     [](const C&, const Item& d) { return Vazio(d.Prod.cEAN); }},
    {879, "879-Rejeição: Informado item Produzido em Escala NÃO Relevante e não informado CNPJ "
          "do Fabricante [nItem: ",
     [](const C&, const Item& d) {
       // Production at non-relevant scale must name the manufacturer's CNPJ. Rule 489 then
       // validates that CNPJ.
       return d.Prod.indEscala == core::TfcIndEscala::ieNaoRelevante && Vazio(d.Prod.CNPJFab);
     }},
    {489, "489-Rejeição: CNPJFab informado inválido (DV ou zeros) [nItem: ",
     [](const C&, const Item& d) {
       return !Vazio(d.Prod.CNPJFab) && !core::ChecarCNPJ(d.Prod.CNPJFab);
     }},
    {854, "854-Rejeição: Unidade Tributável (tag:uTrib) incompatível com produto informado "
          "[nItem: ",
     [](const C&, const Item& d) { return GLP(d) && core::MaiusculasAscii(d.Prod.uTrib) != "KG"; }},
};

// These rules are evaluated once per traceability entry of an item.
const Regra<TrastroCollectionItem> kRastro[] = {
    {877, "877-Rejeição: Data de fabricação maior que a data de processamento [nItem: ",
     [](const C& c, const TrastroCollectionItem& r) { return r.dFab > c.nfe.Ide.dEmi; }},
    {870, "870-Rejeição: Data de validade incompatível com data de fabricação [nItem: ",
     [](const C&, const TrastroCollectionItem& r) { return r.dFab > r.dVal; }},
};

// The medicine rule reads the item as well: traceability sits beside the medicine group.
struct Medicamento {
  // This holds references only, valid for the single Avaliar call made in ConferirItem.
  const TmedCollectionItem& med;
  const Item& item;
};

// This rule is evaluated once per medicine entry, and it needs the enclosing item to see its
// traceability list.
const Regra<Medicamento> kMedicamento[] = {
    {873, "873-Rejeição: Operação com medicamentos e não informado os campos de "
          "rastreabilidade [nItem: ",
     [](const C&, const Medicamento& m) {
       // A medicine with an ANVISA code requires at least one traceability entry on the same item.
       return !Vazio(m.med.cProdANVISA) && m.item.Prod.rastro.Count() == 0;
     }},
};

// These fuel rules apply under layout 4.00.
const Regra<Item> kCombustivel400[] = {
    {461, "461-Rejeição: Informado campos de percentual de GLP e/ou GLGNn e/ou GLGNi para "
          "produto diferente de GLP [nItem: ",
     [](const C&, const Item& d) {
       const auto& k = d.Prod.comb;
       return !GLP(d) && (k.pGLP > 0 || k.pGNn > 0 || k.pGNi > 0);
     }},
    {855, "855-Rejeição: Somatório percentuais de GLP derivado do petróleo, GLGNn e GLGNi "
          "diferente de 100 [nItem: ",
     [](const C&, const Item& d) {
       const auto& k = d.Prod.comb;
       // The three percentages must add up to exactly 100 in Currency. For example, 60 + 30 + 10
       // passes, and 60 + 30 + 9.99 is rejected.
       return GLP(d) && k.pGLP + k.pGNn + k.pGNi != Currency(100);
     }},
};

// What the item pass accumulates over the items that count in the invoice total.
struct Somas {
  // These running sums are compared field by field with TICMSTot in kTotais.
  Currency vTotTrib, vBC, vICMS, vICMSDeson, vBCST, vICMSST, vFCP, vFCPST, vFCPSTRet;
  Currency vProd, vFrete, vSeg, vDesc, vOutro, vII, vIPI, vPIS, vCOFINS, vBCISSQN, vIPIDevol;
  bool faturamentoDireto = false;   // some item is a vehicle sold by direct billing
  bool importacao = false;          // some item's CFOP starts with "3"
  bool combustivelOutraUF = false;  // some fuel is consumed in another state (layout 4.00)

  // The invoice total the items add up to.
  Currency TotalEsperado() const {
    // The expected total starts with the amounts that add to the note's value.
    Currency total = vProd + vFrete + vSeg + vOutro + vII + vIPI + vBCISSQN;
    // ICMS-ST, FCP-ST and returned IPI are left out when any item is a vehicle sold by direct
    // billing.
    if (!faturamentoDireto) total += vICMSST + vFCPST + vIPIDevol;
    // For example, vProd 100, vFrete 10, vICMSST 5, vDesc 3 and vICMSDeson 2 give 110. With direct
    // billing, the result is 105.
    return total - (vDesc + vICMSDeson);
  }
};

// This function adds one item to the running sums. It must be called once per item, after
// ConferirItem, so that the flags and sums cover the whole note before the totals are compared.
void Acumular(const C& c, const Item& d, Somas& s) {
  const auto& p = d.Prod;
  // The three flags are set before the total-indicator test, so items left out of the total still
  // set them.
  if (p.veicProd.tpOP == core::TfcTipoOperacao::toFaturamentoDireto) s.faturamentoDireto = true;
  if (p.CFOP.starts_with('3')) s.importacao = true;
  if (c.Layout400() && !Vazio(p.comb.UFcons) && p.comb.UFcons != c.nfe.Emit.EnderEmit.UF)
    s.combustivelOutraUF = true;
  // Items marked as not counting in the note total add nothing to the sums.
  if (p.IndTot != core::TfcIndicadorTotal::itSomaTotalNFe) return;

  const auto& imp = d.Imposto;
  const auto& icms = imp.ICMS;
  s.vTotTrib += imp.vTotTrib;
  s.vBC += icms.vBC;
  s.vICMS += icms.vICMS;
  s.vICMSDeson += icms.vICMSDeson;
  s.vBCST += icms.vBCST;
  s.vICMSST += icms.vICMSST;
  s.vFCP += icms.vFCP;
  s.vFCPST += icms.vFCPST;
  s.vFCPSTRet += icms.vFCPSTRet;
  s.vFrete += p.vFrete;
  s.vSeg += p.vSeg;
  s.vDesc += p.vDesc;
  s.vOutro += p.vOutro;
  s.vII += imp.II.vII;
  s.vIPI += imp.IPI.vIPI;
  s.vPIS += imp.PIS.vPIS;
  s.vCOFINS += imp.COFINS.vCOFINS;
  s.vBCISSQN += imp.ISSQN.vBC;
  s.vIPIDevol += d.vIPIDevol;
  // A service (NCM "00") is not a product, except in an adjustment invoice.
  if (p.NCM != "00" || c.nfe.Ide.finNFe == core::TfcFinalidadeNFe::fnAjuste) s.vProd += p.vProd;
}

// This function checks one item against the tables that fit the note's model and layout.
void ConferirItem(C& c, const Item& d) {
  // This text closes the "[nItem: " left open by every item message. For item 3, it is "3]".
  const std::string sufixo = std::to_string(d.Prod.nItem) + "]";
  Avaliar(c, kItem, sufixo, d);
  // Model 65 items get the NFC-e table, and model 55 items get the 4.00 table only under that
  // layout.
  if (c.Modelo() == 65)
    Avaliar(c, kItemNFCe, sufixo, d);
  else if (c.Modelo() == 55 && c.Layout400())
    Avaliar(c, kItemNFe400, sufixo, d);
  // The tax rules run for every model and layout.
  Avaliar(c, kItemImpostos, sufixo, d);
  // Everything after this point checks fields that only layout 4.00 validates.
  if (!c.Layout400()) return;
  // Each GTIN table runs only when its own GTIN is given, so "SEM GTIN" and blank values skip the
  // checks.
  if (GTINInformado(d.Prod.cEAN)) Avaliar(c, kGTIN, sufixo, d);
  if (GTINInformado(d.Prod.cEANTrib)) Avaliar(c, kGTINTrib, sufixo, d);
  // Rule 889 only tests Vazio on cEAN, so the text "SEM GTIN" can satisfy it while still skipping
  // kGTIN.
  Avaliar(c, kItemProduto400, sufixo, d);
  for (const auto& rastro : d.Prod.rastro) Avaliar(c, kRastro, sufixo, rastro);
  for (const auto& med : d.Prod.med) Avaliar(c, kMedicamento, sufixo, Medicamento{med, d});
  Avaliar(c, kCombustivel400, sufixo, d);
}

// These rules run once, after all items, on the finished sums.
const Regra<Somas> kAposItens[] = {
    {772, "772-Rejeição: Operação Interestadual e UF de destino igual à UF do emitente",
     [](const C& c, const Somas& s) {
       // An interstate operation with the same UF on both sides is rejected. It passes when fuel
       // is consumed in another UF, or when the recipient's CNPJCPF is the emitter's own.
       return !s.combustivelOutraUF && c.nfe.Ide.idDest == core::TfcDestinoOperacao::doInterestadual &&
              c.nfe.Dest.EnderDest.UF == c.nfe.Emit.EnderEmit.UF &&
              c.nfe.Dest.CNPJCPF != c.nfe.Emit.CNPJCPF;
     }},
};

// A sum of the items against its invoice total.
struct RegraTotal {
  // This is the rejection code, kept for reference. The comparison loop uses only the message.
  int codigo;
  std::string_view mensagem;
  // This points at a sum in Somas and the matching total in TICMSTot, so one loop compares every
  // pair.
  Currency Somas::*soma;
  Currency TICMSTot::*total;
  // When true, the pair is compared only on model 55 notes.
  bool somenteNFe;  // model 55 only
};

// Each pair is compared by exact Currency equality, with no tolerance.
const RegraTotal kTotais[] = {
    {531, "531-Rejeição: Total da BC ICMS difere do somatório dos itens", &Somas::vBC,
     &TICMSTot::vBC, false},
    {532, "532-Rejeição: Total do ICMS difere do somatório dos itens", &Somas::vICMS,
     &TICMSTot::vICMS, false},
    {795, "795-Rejeição: Total do ICMS desonerado difere do somatório dos itens",
     &Somas::vICMSDeson, &TICMSTot::vICMSDeson, false},
    {533, "533-Rejeição: Total da BC ICMS-ST difere do somatório dos itens", &Somas::vBCST,
     &TICMSTot::vBCST, false},
    {534, "534-Rejeição: Total do ICMS-ST difere do somatório dos itens", &Somas::vICMSST,
     &TICMSTot::vST, false},
    {564, "564-Rejeição: Total do Produto / Serviço difere do somatório dos itens", &Somas::vProd,
     &TICMSTot::vProd, false},
    {535, "535-Rejeição: Total do Frete difere do somatório dos itens", &Somas::vFrete,
     &TICMSTot::vFrete, false},
    {536, "536-Rejeição: Total do Seguro difere do somatório dos itens", &Somas::vSeg,
     &TICMSTot::vSeg, false},
    {537, "537-Rejeição: Total do Desconto difere do somatório dos itens", &Somas::vDesc,
     &TICMSTot::vDesc, false},
    {601, "601-Rejeição: Total do II difere do somatório dos itens", &Somas::vII, &TICMSTot::vII,
     false},
    {538, "538-Rejeição: Total do IPI difere do somatório dos itens", &Somas::vIPI,
     &TICMSTot::vIPI, false},
    {602, "602-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ICMS",
     &Somas::vPIS, &TICMSTot::vPIS, false},
    {603, "603-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ICMS",
     &Somas::vCOFINS, &TICMSTot::vCOFINS, false},
    {604, "604-Rejeição: Total do vOutro difere do somatório dos itens", &Somas::vOutro,
     &TICMSTot::vOutro, false},
    {861, "861-Rejeição: Total do FCP difere do somatório dos itens", &Somas::vFCP,
     &TICMSTot::vFCP, false},
    {862, "862-Rejeição: Total do FCP ST difere do somatório dos itens", &Somas::vFCPST,
     &TICMSTot::vFCPST, true},
    {859, "859-Rejeição: Total do FCP retido anteriormente por Substituição Tributária difere do "
          "somatório dos itens",
     &Somas::vFCPSTRet, &TICMSTot::vFCPSTRet, true},
    {863, "863-Rejeição: Total do IPI devolvido difere do somatório dos itens", &Somas::vIPIDevol,
     &TICMSTot::vIPIDevol, true},
};

// These rules compare the sums with the note's total value and with the approximate tax total.
const Regra<Somas> kTotalDaNota[] = {
    {610, "610-Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF.",
     [](const C& c, const Somas& s) {
       // An import adds customs costs that no item field carries.
       const Currency vNF = c.nfe.Total.ICMSTot.vNF;
       const Currency esperado = s.TotalEsperado();
       // The total may equal the expected value with or without desonerated ICMS taken off. In the
       // TotalEsperado example, vNF 110 and vNF 112 both pass.
       return !s.importacao && esperado != vNF && vNF != esperado + s.vICMSDeson;
     }},
    {685, "685-Rejeição: Total do Valor Aproximado dos Tributos difere do somatório dos itens",
     [](const C& c, const Somas& s) { return s.vTotTrib != c.nfe.Total.ICMSTot.vTotTrib; }},
};

}  // namespace

// This function runs the whole item pass, then every rule that depends on its sums.
void ConferirItensETotais(ContextoRegras& c) {
  Somas somas;
  // Each item is checked, then accumulated, in collection order.
  for (const auto& det : c.nfe.Det) {
    ConferirItem(c, det);
    Acumular(c, det, somas);
  }
  // The sums are complete only here, so rules that read them must run after the loop.
  Avaliar(c, kAposItens, {}, somas);
  const auto& tot = c.nfe.Total.ICMSTot;
  // A failing pair is rejected directly through Reprovar with its message. Every pair is tested,
  // so several totals may be rejected at once.
  for (const auto& r : kTotais)
    if ((!r.somenteNFe || c.Modelo() == 55) && somas.*r.soma != tot.*r.total)
      c.Reprovar(r.mensagem);
  // The total-value rules run last, on the same completed sums.
  Avaliar(c, kTotalDaNota, {}, somas);
}

}  // namespace fiscorra::webservices::regras
