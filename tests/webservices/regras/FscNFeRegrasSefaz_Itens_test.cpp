// Item, total and payment rules: each case changes one thing of a valid document and expects
// exactly the lines named.

#include "tests/webservices/RegrasSefazTeste.h"

namespace fiscorra::test {
namespace {

using core::Currency;
using N = TNFe;
using K = TConfiguracoesNFe;
using CST = core::TfcCSTIcms;
using FN = core::TfcFinalidadeNFe;
using FP = core::TfcFormaPagamento;

const core::TDateTime kAgora = AgoraDosTestes();
constexpr int kGLP = 210203001;
const char* const kGTINValido = "7891000315507";
const char* const kGTINDigitoErrado = "7891000315508";
const char* const kGTINPrefixoInvalido = "3811234567897";  // prefix 381 is not assigned

// Every helper below edits the first item only, so each case assumes the valid document from
// NotaValida has at least one item and changes nothing in any other item.
document::TDetCollectionItem& Item(N& n) { return n.Det.Items(0); }
document::TProd& Prod(N& n) { return Item(n).Prod; }
document::TICMS& ICMS(N& n) { return Item(n).Imposto.ICMS; }

// Fills the fuel group of the first item with the GLP product code, sets uTrib, and sets the
// starting value vPart and the GLP percentage. The cases show how these are checked: 60 + 30 + 10
// = 100 passes, 50 alone gives 855, vPart 0 gives 856, and "UN" gives 854. The lowercase "kg" case
// reports only 856.
void GLP(N& n, const char* uTrib, Currency vPart, Currency pGLP) {
  auto& p = Prod(n);
  p.comb.cProdANP = kGLP;
  p.comb.descANP = "GLP";
  p.comb.UFcons = "SP";
  p.comb.vPart = vPart;
  p.comb.pGLP = pGLP;
  p.uTrib = uTrib;
}

// Appends a new payment line rather than editing the valid document's own one, and returns it for
// further edits. Adding a payment raises the sum paid above the note total unless vPag is zero.
document::TpagCollectionItem& Pagamento(N& n, Currency valor, FP tipo = FP::fpDinheiro) {
  auto& p = n.pag.Incluir();
  p.tPag = tipo;
  p.vPag = valor;
  return p;
}

// The CST of a valid item whose ICMS is left as it is.
void SemTributacaoPropria(N& n, CST cst) { ICMS(n).CST = cst; }

// Each case holds a name, the kind of base document, a lambda that changes that document, and the
// exact list of messages expected. An empty list means the change must pass every rule.
const CasoRegra kItens[] = {
    {"NCMIncompleto", Base::NFe, [](N& n, K&) { Prod(n).NCM = " 8471 "; },
     {Item1("777-Rejeição: Obrigatória a informação do NCM completo [nItem: ")}},
    {"CFOPInterestadualEmNFCe", Base::NFCe, [](N& n, K&) { Prod(n).CFOP = "6102"; },
     {Item1("725-Rejeição: NFC-e com CFOP inválido [nItem: ")}},
    {"CFOPFormatadoEmNFCe", Base::NFCe, [](N& n, K&) { Prod(n).CFOP = "5.405"; }, {}},
    {"ItemForaDoTotalEmNFCe", Base::NFCe,
     [](N& n, K&) { Prod(n).IndTot = core::TfcIndicadorTotal::itNaoSomaTotalNFe; },
     {Item1("774-Rejeição: NFC-e com indicador de item não participante do total [nItem: "),
      "531-Rejeição: Total da BC ICMS difere do somatório dos itens",
      "532-Rejeição: Total do ICMS difere do somatório dos itens",
      "564-Rejeição: Total do Produto / Serviço difere do somatório dos itens",
      "602-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ICMS",
      "603-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ICMS",
      "610-Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF."}},
    {"VeiculoEmNFCe", Base::NFCe, [](N& n, K&) { Prod(n).veicProd.chassi = "9BWZZZ377VT004251"; },
     {Item1("736-Rejeição: NFC-e com grupo de Veículos novos [nItem: ")}},
    {"MedicamentoEmNFCe", Base::NFCe,
     [](N& n, K&) { Prod(n).med.Incluir().cProdANVISA = "1234567890123"; },
     {Item1("737-Rejeição: NFC-e com grupo de Medicamentos [nItem: "),
      Item1("873-Rejeição: Operação com medicamentos e não informado os campos de "
            "rastreabilidade [nItem: ")}},
    {"ArmaEmNFCe", Base::NFCe, [](N& n, K&) { Prod(n).arma.Incluir().nSerie = "A1"; },
     {Item1("738-Rejeição: NFC-e com grupo de Armamentos [nItem: ")}},
    {"RECOPIEmNFCe", Base::NFCe, [](N& n, K&) { Prod(n).nRECOPI = "20130000000000000000"; },
     {Item1("348-Rejeição: NFC-e com grupo RECOPI [nItem: ")}},
    {"CST50EmNFCe", Base::NFCe, [](N& n, K&) { SemTributacaoPropria(n, CST::cst50); },
     {Item1("766-Rejeição: NFC-e com CST 50-Suspensão [nItem: ")}},
    {"CST51EmNFCe", Base::NFCe, [](N& n, K&) { SemTributacaoPropria(n, CST::cst51); },
     {Item1("740-Rejeição: NFC-e com CST 51-Diferimento [nItem: ")}},
    {"PartilhaEmNFCe", Base::NFCe, [](N& n, K&) { SemTributacaoPropria(n, CST::cstPart90); },
     {Item1("741-Rejeição: NFC-e com Partilha de ICMS entre UF [nItem: ")}},
    {"CST51EmNFe", Base::NFe, [](N& n, K&) { SemTributacaoPropria(n, CST::cst51); }, {}},
    {"IPIEmNFCe", Base::NFCe, [](N& n, K&) { Item(n).Imposto.IPI.cEnq = "999"; },
     {Item1("742-Rejeição: NFC-e com grupo do IPI [nItem: ")}},
    {"IIEmNFCe", Base::NFCe, [](N& n, K&) { Item(n).Imposto.II.vIOF = 1; },
     {Item1("743-Rejeição: NFC-e com grupo do II [nItem: ")}},
    {"ImportacaoEmNFCe", Base::NFCe, [](N& n, K&) { Prod(n).CFOP = "3102"; },
     {Item1("725-Rejeição: NFC-e com CFOP inválido [nItem: "),
      Item1("743-Rejeição: NFC-e com grupo do II [nItem: ")}},
    {"PISSTEmNFCe", Base::NFCe, [](N& n, K&) { Item(n).Imposto.PISST.qBCProd = 1; },
     {Item1("746-Rejeição: NFC-e com grupo do PIS-ST [nItem: ")}},
    {"COFINSSTEmNFCe", Base::NFCe, [](N& n, K&) { Item(n).Imposto.COFINSST.pCOFINS = 3; },
     {Item1("749-Rejeição: NFC-e com grupo da COFINS-ST [nItem: ")}},
    {"GLPSemValorDePartida", Base::NFe, [](N& n, K&) { GLP(n, "kg", 0, 100); },
     {Item1("856-Rejeição: Campo valor de partida não preenchido para produto GLP [nItem: ")}},
    {"GLPCompleto", Base::NFe,
     [](N& n, K&) {
       // 60 + 30 + 10 adds up to exactly 100 and vPart is non-zero, so none of the GLP rules 854,
       // 855 or 856 fires.
       GLP(n, "KG", 10, 60);
       Prod(n).comb.pGNn = 30;
       Prod(n).comb.pGNi = 10;
     },
     {}},
    {"GLPEmUnidadeErrada", Base::NFe, [](N& n, K&) { GLP(n, "UN", 10, 100); },
     {Item1("854-Rejeição: Unidade Tributável (tag:uTrib) incompatível com produto informado "
            "[nItem: ")}},
    {"GLPComPercentuaisErrados", Base::NFe, [](N& n, K&) { GLP(n, "KG", 10, 50); },
     {Item1("855-Rejeição: Somatório percentuais de GLP derivado do petróleo, GLGNn e GLGNi "
            "diferente de 100 [nItem: ")}},
    {"PercentualDeGLPEmGasolina", Base::NFe,
     [](N& n, K&) {
       // A product code other than kGLP, given only a GLGNi percentage, is enough for 461.
       Prod(n).comb.cProdANP = 320102001;
       Prod(n).comb.pGNi = 1;
     },
     {Item1("461-Rejeição: Informado campos de percentual de GLP e/ou GLGNn e/ou GLGNi para "
            "produto diferente de GLP [nItem: ")}},
    {"ICMSUmCentavoAcima", Base::NFe,
     [](N& n, K&) {
       // Item and total are raised together, so only the base times rate rule is tested. Read with
       // the next case, a one-cent gap is accepted and a two-cent gap gives 528.
       ICMS(n).vICMS = Currency(18.01);
       n.Total.ICMSTot.vICMS = Currency(18.01);
     },
     {}},
    {"ICMSDoisCentavosAcima", Base::NFe,
     [](N& n, K&) {
       ICMS(n).vICMS = Currency(18.02);
       n.Total.ICMSTot.vICMS = Currency(18.02);
     },
     {Item1("528-Rejeição: Valor do ICMS difere do produto BC e Alíquota [nItem: ")}},
    {"ICMSUmCentavoAbaixoComAliquotaFracionada", Base::NFe,
     [](N& n, K&) {
       // With a fractional rate, a value one cent below the product still passes. This shows the
       // tolerance works in both directions.
       ICMS(n).pICMS = Currency(17.5);
       ICMS(n).vICMS = Currency(17.49);
       n.Total.ICMSTot.vICMS = Currency(17.49);
     },
     {}},
    {"ICMSErradoEmAjuste", Base::NFe,
     [](N& n, K&) {
       // The same kind of ICMS mismatch passes when finNFe is fnAjuste, so the 528 check does not
       // apply to adjustment notes.
       n.Ide.finNFe = FN::fnAjuste;
       ICMS(n).vICMS = Currency(20);
       n.Total.ICMSTot.vICMS = Currency(20);
     },
     {}},
    {"IsencaoZonaFrancaSemSuframa", Base::NFe,
     [](N& n, K&) {
       // A whitespace-only ISUF is enough to avoid 625 here. The next case sets the same reason
       // but leaves ISUF as it is in the valid document, and it gets 625.
       ICMS(n).motDesICMS = core::TfcMotivoDesoneracaoICMS::mdiSuframa;
       n.Dest.ISUF = " ";
     },
     {}},
    {"IsencaoZonaFrancaSemInscricao", Base::NFe,
     [](N& n, K&) { ICMS(n).motDesICMS = core::TfcMotivoDesoneracaoICMS::mdiSuframa; },
     {Item1("625-Rejeição: Inscrição SUFRAMA deve ser informada na venda com isenção para ZFM "
            "[nItem: ")}},
    {"ISSQNSemInscricaoMunicipal", Base::NFe,
     [](N& n, K&) { Item(n).Imposto.ISSQN.cListServ = "14.01"; },
     {Item1("530-Rejeição: Operação com tributação de ISSQN sem informar a Inscrição Municipal "
            "[nItem: ")}},
    {"MunicipioDoISSQNComDigitoErrado", Base::NFe,
     [](N& n, K&) {
       // IM is set so that 530 does not fire, which leaves 287 as the only line expected.
       n.Emit.IM = "12345";
       Item(n).Imposto.ISSQN.cMunFG = 3550307;
     },
     {Item1("287-Rejeição: Código Município do FG - ISSQN: dígito inválido [nItem: ")}},
    {"GTINsValidos", Base::NFe,
     [](N& n, K&) {
       // Both codes use the same valid GTIN, which shows that no rule asks them to differ.
       Prod(n).cEAN = kGTINValido;
       Prod(n).cEANTrib = kGTINValido;
     },
     {}},
    {"GTINComDigitoErrado", Base::NFe,
     [](N& n, K&) {
       // A wrong check digit in cEAN gives both 611 and 882. The prefix check also rejects a code
       // that fails its check digit, while cEANTrib stays valid.
       Prod(n).cEAN = kGTINDigitoErrado;
       Prod(n).cEANTrib = kGTINValido;
     },
     {Item1("611-Rejeição: GTIN (cEAN) inválido [nItem: "),
      Item1("882-Rejeição: GTIN (cEAN) com prefixo inválido [nItem: ")}},
    {"GTINsComPrefixoInvalido", Base::NFe,
     [](N& n, K&) {
       // Both codes pass the check digit but share a prefix that is refused, so only the two
       // prefix rules fire, 882 for cEAN and 884 for cEANTrib.
       Prod(n).cEAN = kGTINPrefixoInvalido;
       Prod(n).cEANTrib = kGTINPrefixoInvalido;
     },
     {Item1("882-Rejeição: GTIN (cEAN) com prefixo inválido [nItem: "),
      Item1("884-Rejeição: GTIN da unidade tributável (cEANTrib) com prefixo inválido [nItem: ")}},
    {"GTINSemOTributavel", Base::NFe, [](N& n, K&) { Prod(n).cEAN = kGTINValido; },
     {Item1("885-Rejeição: GTIN informado, mas não informado o GTIN da unidade tributável "
            "[nItem: ")}},
    {"GTINTributavelComDigitoErrado", Base::NFe,
     [](N& n, K&) {
       // This mirrors the cEAN case: a wrong digit in cEANTrib alone gives 612 together with its
       // prefix rule 884.
       Prod(n).cEAN = kGTINValido;
       Prod(n).cEANTrib = kGTINDigitoErrado;
     },
     {Item1("612-Rejeição: GTIN da unidade tributável (cEANTrib) inválido [nItem: "),
      Item1("884-Rejeição: GTIN da unidade tributável (cEANTrib) com prefixo inválido [nItem: ")}},
    {"SoOGTINTributavel", Base::NFe, [](N& n, K&) { Prod(n).cEANTrib = kGTINValido; },
     {Item1("886-Rejeição: GTIN da unidade tributável informado, mas não informado o GTIN "
            "[nItem: ")}},
    {"SemGTIN", Base::NFe, [](N& n, K&) { Prod(n).cEAN = " "; },
     {Item1("889-Rejeição: Obrigatória a informação do GTIN para o produto [nItem: ")}},
    {"SemGTINNoLayout310", Base::NFe,
     [](N& n, K&) {
       // Under layout version 3.10, with payments cleared and an empty cEAN, nothing is reported,
       // while SemGTIN with the default version gets 889.
       n.infNFe.SetVersao(3.10);
       n.pag.Clear();
       Prod(n).cEAN.clear();
     },
     {}},
    {"EscalaNaoRelevanteSemFabricante", Base::NFe,
     [](N& n, K&) { Prod(n).indEscala = core::TfcIndEscala::ieNaoRelevante; },
     {Item1("879-Rejeição: Informado item Produzido em Escala NÃO Relevante e não informado "
            "CNPJ do Fabricante [nItem: ")}},
    {"CNPJDoFabricante", Base::NFe, [](N& n, K&) { Prod(n).CNPJFab = "11222333000182"; },
     {Item1("489-Rejeição: CNPJFab informado inválido (DV ou zeros) [nItem: ")}},
    {"LotesComDatasErradas", Base::NFe,
     [](N& n, K&) {
       // The first lot's manufacture date is one day after the issue date, which gives 877 and
       // nothing for its validity date.
       auto& futuro = Prod(n).rastro.Incluir();
       futuro.dFab = n.Ide.dEmi + 1;
       futuro.dVal = n.Ide.dEmi + 30;
       // The second lot expires one day before it was made, 10 days before issue against 11 days
       // before issue, which gives 870.
       auto& vencido = Prod(n).rastro.Incluir();
       vencido.dFab = n.Ide.dEmi - 10;
       vencido.dVal = n.Ide.dEmi - 11;
     },
     {Item1("877-Rejeição: Data de fabricação maior que a data de processamento [nItem: "),
      Item1("870-Rejeição: Data de validade incompatível com data de fabricação [nItem: ")}},
    {"MedicamentoSemLote", Base::NFe,
     [](N& n, K&) { Prod(n).med.Incluir().cProdANVISA = "1234567890123"; },
     {Item1("873-Rejeição: Operação com medicamentos e não informado os campos de "
            "rastreabilidade [nItem: ")}},
    {"InterestadualNaMesmaUF", Base::NFe,
     [](N& n, K&) { n.Ide.idDest = core::TfcDestinoOperacao::doInterestadual; },
     {"772-Rejeição: Operação Interestadual e UF de destino igual à UF do emitente"}},
    {"InterestadualNaMesmaUFComCombustivelDeOutra", Base::NFe,
     [](N& n, K&) {
       // A fuel consumption UF that differs from the issuer's removes 772, even though the
       // operation is interstate and the destination UF is still the same.
       n.Ide.idDest = core::TfcDestinoOperacao::doInterestadual;
       Prod(n).comb.UFcons = "RJ";
     },
     {}},
};
// Each entry of kItens becomes one run of the parameterized test below, named through NomeDoCaso.
INSTANTIATE_TEST_SUITE_P(Itens, RegrasSefaz, ::testing::ValuesIn(kItens), NomeDoCaso);

const CasoRegra kTotais[] = {
    {"ServicoForaDosProdutos", Base::NFe,
     [](N& n, K&) {
       // The issuer's IM is filled in so that the new ISSQN item does not trigger 530.
       n.Emit.IM = "12345";
       auto& s = ItemProduto(n);  // a second item: a service
       s.Prod.NCM = "00";
       s.Prod.CFOP = "5933";
       // Resetting ICMS, PIS and COFINS to default-built groups leaves the second item taxed only
       // by ISSQN.
       s.Imposto.ICMS = document::TICMS();
       s.Imposto.PIS = document::TPIS();
       s.Imposto.COFINS = document::TCOFINS();
       // The service base of 100 goes into vNF and the payment, which both become 200, but not
       // into the product total. No 564 is expected, so a service item stays out of vProd.
       s.Imposto.ISSQN.vBC = 100;
       s.Imposto.ISSQN.cMunFG = 3550308;
       n.Total.ICMSTot.vNF = 200;
       n.pag.Items(0).vPag = 200;
     },
     {}},
    {"ServicoSomadoAosProdutos", Base::NFe,
     [](N& n, K&) {
       // Turning the first item into a service with NCM "00" while the totals still count it as a
       // product gives 564 and 610.
       Prod(n).NCM = "00";
       n.Emit.IM = "12345";
     },
     {"564-Rejeição: Total do Produto / Serviço difere do somatório dos itens",
      "610-Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF."}},
    {"ServicoEmAjusteContaComoProduto", Base::NFe,
     [](N& n, K&) {
       // The same change on an adjustment note passes, so the NCM "00" item counts as a product
       // there.
       Prod(n).NCM = "00";
       n.Ide.finNFe = FN::fnAjuste;
     },
     {}},
    {"TotalDaNotaErrado", Base::NFe,
     [](N& n, K&) {
       // The payment is raised together with vNF so that no payment rule adds a line, and only 610
       // remains.
       n.Total.ICMSTot.vNF = 101;
       n.pag.Items(0).vPag = 101;
     },
     {"610-Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF."}},
    {"TotalDaNotaErradoComImportacao", Base::NFe,
     [](N& n, K&) {
       // With an import CFOP, the same wrong vNF gives no 610.
       Prod(n).CFOP = "3102";
       n.Total.ICMSTot.vNF = 101;
       n.pag.Items(0).vPag = 101;
     },
     {}},
    {"DesoneracaoDescontadaOuNao", Base::NFe,
     [](N& n, K&) {
       // With vNF left unchanged, 10 of desoneration passes. The next case subtracts it (100 − 10
       // = 90) and also passes, so either form of the total is accepted.
       ICMS(n).vICMSDeson = 10;
       n.Total.ICMSTot.vICMSDeson = 10;
     },
     {}},
    {"DesoneracaoDescontada", Base::NFe,
     [](N& n, K&) {
       ICMS(n).vICMSDeson = 10;
       n.Total.ICMSTot.vICMSDeson = 10;
       n.Total.ICMSTot.vNF = 90;
       n.pag.Items(0).vPag = 90;
     },
     {}},
    {"STNaoEntraNoFaturamentoDireto", Base::NFe,
     [](N& n, K&) {
       // In direct billing, ICMS-ST of 10 in the item and the total is accepted without raising
       // vNF, while STEntraNoTotal gets 610 for the same values.
       Prod(n).veicProd.tpOP = core::TfcTipoOperacao::toFaturamentoDireto;
       ICMS(n).vICMSST = 10;
       n.Total.ICMSTot.vST = 10;
     },
     {}},
    {"STEntraNoTotal", Base::NFe,
     [](N& n, K&) {
       // vST goes up by 10 but vNF does not, so the total sum is off by 10 and only 610 fires.
       ICMS(n).vICMSST = 10;
       n.Total.ICMSTot.vST = 10;
     },
     {"610-Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF."}},
    {"TributosAproximados", Base::NFe, [](N& n, K&) { Item(n).Imposto.vTotTrib = 5; },
     {"685-Rejeição: Total do Valor Aproximado dos Tributos difere do somatório dos itens"}},
    {"TotaisSoDaNFeIgnoradosNaNFCe", Base::NFCe,
     [](N& n, K&) {
       // These three totals are off from the item sums by 1 each, yet an NFC-e reports nothing for
       // them.
       n.Total.ICMSTot.vFCPST = 1;
       n.Total.ICMSTot.vFCPSTRet = 1;
       n.Total.ICMSTot.vIPIDevol = 1;
     },
     {}},
};
INSTANTIATE_TEST_SUITE_P(Totais, RegrasSefaz, ::testing::ValuesIn(kTotais), NomeDoCaso);

const CasoRegra kPagamentos[] = {
    {"NFCe310PagamentoIgualAoTotal", Base::NFCe, [](N& n, K&) { n.infNFe.SetVersao(3.10); }, {}},
    {"NFCe310PagamentoMenor",
     Base::NFCe,
     [](N& n, K&) {
       // On an NFC-e with layout 3.10, a shortfall in payment is reported as 767. On the current
       // layout, PagamentoMenorNaNFCe gets 865 for the same change.
       n.infNFe.SetVersao(3.10);
       n.pag.Items(0).vPag = 90;
     },
     {"767-Rejeição: NFC-e com somatório dos pagamentos diferente do total da Nota Fiscal"}},
    // "No payment" is refused on a consumer receipt only: bonus, shipment and import NF-e
    // carry it legitimately.
    {"SemPagamentoNumaNFCe",
     Base::NFCe,
     [](N& n, K&) {
       // Two zero-value lines with fpSemPagamento are added after the valid payment. The expected
       // list holds 899 once, not once per line.
       Pagamento(n, 0, FP::fpSemPagamento);
       Pagamento(n, 0, FP::fpSemPagamento);
     },
     {"899-Rejeição: Informado incorretamente o campo meio de pagamento"}},
    {"SemPagamentoNumaNFe",
     Base::NFe,
     [](N& n, K&) {
       // The same two lines on an NF-e raise nothing.
       Pagamento(n, 0, FP::fpSemPagamento);
       Pagamento(n, 0, FP::fpSemPagamento);
     },
     {}},
    {"NFeDeBonificacaoSoSemPagamento",
     Base::NFe,
     [](N& n, K&) {
       // A payment list made of a single fpSemPagamento line, with nothing paid, passes on an
       // NF-e.
       n.pag.Clear();
       Pagamento(n, 0, FP::fpSemPagamento);
     },
     {}},
    {"PagamentoMenorNaNFCe",
     Base::NFCe,
     [](N& n, K&) { n.pag.Items(0).vPag = 90; },
     {"865-Rejeição: Total dos pagamentos menor que o total da nota"}},
    {"PagamentoMenorNaNFe", Base::NFe, [](N& n, K&) { n.pag.Items(0).vPag = 90; }, {}},
    {"PagamentoMaiorSemTroco",
     Base::NFCe,
     [](N& n, K&) { Pagamento(n, 10); },
     {"866-Rejeição: Ausência de troco quando o valor dos pagamentos informados for maior que "
      "o total da nota"}},
    {"PagamentoMaiorComTroco",
     Base::NFCe,
     [](N& n, K&) {
       // Paying 10 more than the total is accepted once vTroco holds exactly that excess of 10.
       Pagamento(n, 10);
       n.pag.vTroco = 10;
     },
     {}},
    {"TrocoErrado",
     Base::NFe,
     [](N& n, K&) {
       // The payment is 110 against a total that the cases above put at 100, so the change should
       // be 10. Declaring 5 gives 869.
       n.pag.Items(0).vPag = 110;
       n.pag.vTroco = 5;
     },
     {"869-Rejeição: Valor do troco incorreto"}},
    {"DevolucaoComPagamentos",
     Base::NFe,
     [](N& n, K&) {
       // The note refers to its own key, read from ID after the first three characters.
       n.Ide.finNFe = FN::fnDevolucao;
       n.Ide.NFref.Incluir().refNFe = n.infNFe.ID.substr(3);
       // Two 871 lines are expected, which matches the two payments that are not fpSemPagamento:
       // the valid document's first payment and the 5 added here.
       Pagamento(n, 0, FP::fpSemPagamento);
       Pagamento(n, 5);
     },
     {"871-Rejeição: O campo Meio de Pagamento deve ser preenchido com a opção Sem Pagamento",
      "871-Rejeição: O campo Meio de Pagamento deve ser preenchido com a opção Sem Pagamento"}},
    {"AjusteSemConferenciaDePagamento",
     Base::NFe,
     [](N& n, K&) {
       // On an adjustment note, a payment of 1 against the full total is not checked at all.
       n.Ide.finNFe = FN::fnAjuste;
       n.pag.Items(0).vPag = 1;
     },
     {}},
};
INSTANTIATE_TEST_SUITE_P(Pagamentos, RegrasSefaz, ::testing::ValuesIn(kPagamentos), NomeDoCaso);

// Every instance of the three suites runs this single body, which compares the reported lines with
// the case's list.
TEST_P(RegrasSefaz, ReportaExatamenteAsRegrasDoCaso) { ConferirCaso(GetParam()); }

// Every total against its own sum: raising one total fails exactly its rule.
struct CasoTotal {
  std::string mensagem;
  // A pointer to a Currency member of TICMSTot, so one loop can change any of these totals.
  Currency document::TICMSTot::*campo;
};

TEST(RegrasSefazTotais, CadaTotalDiferenteDaSomaFalhaSuaRegra) {
  using T = document::TICMSTot;
  const CasoTotal casos[] = {
      {"531-Rejeição: Total da BC ICMS difere do somatório dos itens", &T::vBC},
      {"532-Rejeição: Total do ICMS difere do somatório dos itens", &T::vICMS},
      {"795-Rejeição: Total do ICMS desonerado difere do somatório dos itens", &T::vICMSDeson},
      {"533-Rejeição: Total da BC ICMS-ST difere do somatório dos itens", &T::vBCST},
      {"534-Rejeição: Total do ICMS-ST difere do somatório dos itens", &T::vST},
      {"564-Rejeição: Total do Produto / Serviço difere do somatório dos itens", &T::vProd},
      {"535-Rejeição: Total do Frete difere do somatório dos itens", &T::vFrete},
      {"536-Rejeição: Total do Seguro difere do somatório dos itens", &T::vSeg},
      {"537-Rejeição: Total do Desconto difere do somatório dos itens", &T::vDesc},
      {"601-Rejeição: Total do II difere do somatório dos itens", &T::vII},
      {"538-Rejeição: Total do IPI difere do somatório dos itens", &T::vIPI},
      {"602-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ICMS", &T::vPIS},
      {"603-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ICMS",
       &T::vCOFINS},
      {"604-Rejeição: Total do vOutro difere do somatório dos itens", &T::vOutro},
      {"861-Rejeição: Total do FCP difere do somatório dos itens", &T::vFCP},
      {"862-Rejeição: Total do FCP ST difere do somatório dos itens", &T::vFCPST},
      {"859-Rejeição: Total do FCP retido anteriormente por Substituição Tributária difere do "
       "somatório dos itens",
       &T::vFCPSTRet},
      {"863-Rejeição: Total do IPI devolvido difere do somatório dos itens", &T::vIPIDevol},
  };
  // The clock is fixed at AgoraDosTestes for the whole loop, so date-based rules give the same
  // answer in every iteration.
  FixedClock relogio(AgoraDosTestes());
  TConfiguracoesNFe conf;
  for (const auto& caso : casos) {
    // A fresh valid document is built in each iteration, so only the one total named by the case
    // differs from the item sums.
    TNFe nfe = NotaValida(Base::NFe);
    // A single cent added to a total is enough to break its own rule. vNF is not in this list,
    // which is why the expected result is exactly one message and never 610 as well.
    nfe.Total.ICMSTot.*caso.campo += Currency(0.01);
    EXPECT_EQ(Conferir(nfe, conf), std::vector<std::string>{caso.mensagem});
  }
}

}  // namespace
}  // namespace fiscorra::test
