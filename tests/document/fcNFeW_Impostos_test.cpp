// The item's tax groups: the ICMS variant of every regime and code, the other taxes, and the
// field kinds that depend on the layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "document/fcNFeR.h"
#include "tests/document/EscritaTeste.h"
#include "tests/document/NotasExemplo.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra;
using namespace fiscorra::test;
using core::Currency;
using core::TfcCSOSNIcms;
using core::TfcCSTIcms;
using document::TICMS;
using document::TNFe;
using V = std::vector<std::string>;

namespace {

const char* kNFe400 = "schemas/PL_009_V4/nfe_v4.00.xsd";

// Each test gets its own fixture. Changes to nfe_ never reach another test, but they do accumulate
// within one test.
class Impostos : public ::testing::Test {
protected:
  // Declared before nfe_, so the zone is in force while the note is built and is restored only
  // after the note is destroyed.
  TzScope tz_{"America/Sao_Paulo"};
  TNFe nfe_;
  void SetUp() override {
    // The schema file is required before the example is built, so every test in the fixture
    // depends on the shared directory holding it.
    FSC_REQUIRE_SHARED(kNFe400);
    NFe400(nfe_);
  }
  // Both accessors return references into item 0 of nfe_. Every assignment through them persists
  // across later Escrever calls in the same test. The example note must hold at least one item.
  TICMS& Icms() { return nfe_.Det.ObterItem(0).Imposto.ICMS; }
  document::TImposto& Imp() { return nfe_.Det.ObterItem(0).Imposto; }
};

// One row of the ICMS table: the emitter's regime, a change to the item's ICMS, and the variant
// group and field names expected in the output.
struct CasoIcms {
  const char* nome;
  core::TfcCRT crt;
  // Rows that do not call Zerar keep the example's ICMS values. That is why the "00" row expects
  // vBC, pICMS and vICMS without setting them.
  std::function<void(TICMS&)> preparar;
  const char* grupo;       // variant group inside ICMS
  V campos;                // its elements in order
  bool valido400 = true;   // the 4.00 schema accepts the code
};

// Replaces the whole ICMS with a default-built one, so only the fields the row sets afterwards can
// reach the output.
void Zerar(TICMS& i) { i = TICMS(); }

}  // namespace

// Every row builds its own note, so no row sees the previous one's changes. A failure is labelled
// with the row's name by SCOPED_TRACE.
TEST_F(Impostos, EveryIcmsVariantHasItsGroupAndFieldOrder) {
  using core::TfcCRT;
  const CasoIcms casos[] = {
      {"00", TfcCRT::crtRegimeNormal, [](TICMS& i) { i.CST = TfcCSTIcms::cst00; }, "ICMS00",
       {"orig", "CST", "modBC", "vBC", "pICMS", "vICMS"}},
      {"00 fcp", TfcCRT::crtRegimeNormal,
       [](TICMS& i) { i.CST = TfcCSTIcms::cst00; i.pFCP = 2; i.vFCP = 2; }, "ICMS00",
       {"orig", "CST", "modBC", "vBC", "pICMS", "vICMS", "pFCP", "vFCP"}},
      {"10", TfcCRT::crtRegimeNormal,
       [](TICMS& i) { i.CST = TfcCSTIcms::cst10; i.vBCST = 10; i.pICMSST = 18; i.vICMSST = 1.8; },
       "ICMS10",
       {"orig", "CST", "modBC", "vBC", "pICMS", "vICMS", "modBCST", "vBCST", "pICMSST",
        "vICMSST"}},
      {"10 with UFST is a sharing group", TfcCRT::crtRegimeNormal,
       [](TICMS& i) { i.CST = TfcCSTIcms::cst10; i.UFST = "RJ"; i.pBCOp = 100; i.pRedBC = 10; },
       "ICMSPart",
       {"orig", "CST", "modBC", "vBC", "pRedBC", "pICMS", "vICMS", "modBCST", "vBCST", "pICMSST",
        "vICMSST", "pBCOp", "UFST"}},
      {"Part10", TfcCRT::crtRegimeNormal,
       [](TICMS& i) { i.CST = TfcCSTIcms::cstPart10; i.UFST = "RJ"; i.pBCOp = 100; }, "ICMSPart",
       {"orig", "CST", "modBC", "vBC", "pICMS", "vICMS", "modBCST", "vBCST", "pICMSST", "vICMSST",
        "pBCOp", "UFST"}},
      {"20 relieved", TfcCRT::crtRegimeNormal,
       [](TICMS& i) {
         // A nonzero vICMSDeson with its reason adds the pair at the end of ICMS20, after vICMS.
         i.CST = TfcCSTIcms::cst20; i.pRedBC = 10; i.vICMSDeson = 1;
         i.motDesICMS = core::TfcMotivoDesoneracaoICMS::mdiOutros;
       },
       "ICMS20",
       {"orig", "CST", "modBC", "pRedBC", "vBC", "pICMS", "vICMS", "vICMSDeson", "motDesICMS"}},
      {"30", TfcCRT::crtRegimeNormal, [](TICMS& i) { Zerar(i); i.CST = TfcCSTIcms::cst30; },
       "ICMS30", {"orig", "CST", "modBCST", "vBCST", "pICMSST", "vICMSST"}},
      {"40", TfcCRT::crtRegimeNormal, [](TICMS& i) { Zerar(i); i.CST = TfcCSTIcms::cst40; },
       "ICMS40", {"orig", "CST"}},
      {"41 relieved", TfcCRT::crtRegimeNormal,
       [](TICMS& i) {
         Zerar(i); i.CST = TfcCSTIcms::cst41; i.vICMSDeson = 5;
         i.motDesICMS = core::TfcMotivoDesoneracaoICMS::mdiOutros;
       },
       "ICMS40", {"orig", "CST", "vICMSDeson", "motDesICMS"}},
      {"51 deferred", TfcCRT::crtRegimeNormal,
       [](TICMS& i) {
         // modBC dbiNenhum keeps modBC out of the expected list. vICMS comes last, after the
         // deferred pair pDif and vICMSDif.
         Zerar(i); i.CST = TfcCSTIcms::cst51; i.modBC = core::TfcDeterminacaoBaseIcms::dbiNenhum;
         i.vBC = 100; i.pICMS = 12; i.vICMSOp = 12; i.pDif = 100; i.vICMSDif = 12;
       },
       "ICMS51", {"orig", "CST", "vBC", "pICMS", "vICMSOp", "pDif", "vICMSDif", "vICMS"}},
      {"51 nothing", TfcCRT::crtRegimeNormal,
       [](TICMS& i) { Zerar(i); i.CST = TfcCSTIcms::cst51; i.modBC = core::TfcDeterminacaoBaseIcms::dbiNenhum; },
       "ICMS51", {"orig", "CST"}},
      {"60 withheld", TfcCRT::crtRegimeNormal,
       [](TICMS& i) { Zerar(i); i.CST = TfcCSTIcms::cst60; i.vBCSTRet = 10; i.pST = 18; i.vICMSSTRet = 1.8; },
       "ICMS60", {"orig", "CST", "vBCSTRet", "pST", "vICMSSTRet"}},
      {"70", TfcCRT::crtRegimeNormal,
       [](TICMS& i) { i.CST = TfcCSTIcms::cst70; i.pRedBC = 10; },
       "ICMS70",
       {"orig", "CST", "modBC", "pRedBC", "vBC", "pICMS", "vICMS", "modBCST", "vBCST", "pICMSST",
        "vICMSST"}},
      {"90 all zero", TfcCRT::crtRegimeNormal, [](TICMS& i) { Zerar(i); i.CST = TfcCSTIcms::cst90; },
       "ICMS90", {"orig", "CST"}},
      {"90 own and ST", TfcCRT::crtRegimeNormal,
       [](TICMS& i) { i.CST = TfcCSTIcms::cst90; i.pRedBC = 5; i.vBCST = 10; i.vICMSST = 1; i.pMVAST = 30; },
       "ICMS90",
       {"orig", "CST", "modBC", "vBC", "pRedBC", "pICMS", "vICMS", "modBCST", "pMVAST", "vBCST",
        "pICMSST", "vICMSST"}},
      {"Part90", TfcCRT::crtRegimeNormal,
       [](TICMS& i) { i.CST = TfcCSTIcms::cstPart90; i.UFST = "MG"; i.pBCOp = 50; i.vBCST = 10; },
       "ICMSPart",
       {"orig", "CST", "modBC", "vBC", "pICMS", "vICMS", "modBCST", "vBCST", "pICMSST", "vICMSST",
        "pBCOp", "UFST"}},
      {"Part90 without values still writes every field the group requires (with alerts)",
       TfcCRT::crtRegimeNormal,
       [](TICMS& i) { Zerar(i); i.CST = TfcCSTIcms::cstPart90; i.UFST = "MG"; i.pBCOp = 50; },
       "ICMSPart",
       {"orig", "CST", "modBC", "vBC", "pICMS", "vICMS", "modBCST", "vBCST", "pICMSST", "vICMSST",
        "pBCOp", "UFST"}},
      {"Rep41", TfcCRT::crtRegimeNormal,
       [](TICMS& i) { Zerar(i); i.CST = TfcCSTIcms::cstRep41; },
       "ICMSST", {"orig", "CST", "vBCSTRet", "vICMSSTRet", "vBCSTDest", "vICMSSTDest"}},
      {"Rep60 keeps ICMSST in 4.00", TfcCRT::crtRegimeNormal,
       [](TICMS& i) { Zerar(i); i.CST = TfcCSTIcms::cstRep60; i.vBCSTRet = 1; i.vICMSSTDest = 2; },
       "ICMSST", {"orig", "CST", "vBCSTRet", "vICMSSTRet", "vBCSTDest", "vICMSSTDest"}},
      {"Rep60 with the consumer's rate", TfcCRT::crtRegimeNormal,
       [](TICMS& i) {
         // A nonzero pST is placed between vBCSTRet and vICMSSTRet. Without it, as in the row
         // above, only the four ST values follow CST.
         Zerar(i); i.CST = TfcCSTIcms::cstRep60; i.vBCSTRet = 1; i.pST = 18; i.vICMSSTDest = 2;
       },
       "ICMSST", {"orig", "CST", "vBCSTRet", "pST", "vICMSSTRet", "vBCSTDest", "vICMSSTDest"}},
      {"Rep41 with the consumer's rate and the effective values", TfcCRT::crtRegimeNormal,
       [](TICMS& i) {
         // The four effective values go after the destination pair and appear only when set.
         // Compare this row's list with the plain Rep41 row.
         Zerar(i); i.CST = TfcCSTIcms::cstRep41; i.vBCSTRet = 100; i.pST = 18; i.vICMSSTRet = 18;
         i.pRedBCEfet = 10; i.vBCEfet = 90; i.pICMSEfet = 12; i.vICMSEfet = 10.8;
       },
       "ICMSST",
       {"orig", "CST", "vBCSTRet", "pST", "vICMSSTRet", "vBCSTDest", "vICMSSTDest", "pRedBCEfet",
        "vBCEfet", "pICMSEfet", "vICMSEfet"}},
      {"45 empty group", TfcCRT::crtRegimeNormal, [](TICMS& i) { Zerar(i); i.CST = TfcCSTIcms::cst45; },
       "ICMS", {"orig", "CST"}, false},
      {"SN101", TfcCRT::crtSimplesNacional,
       [](TICMS& i) { i.CSOSN = TfcCSOSNIcms::csosn101; i.pCredSN = 2; i.vCredICMSSN = 2; },
       "ICMSSN101", {"orig", "CSOSN", "pCredSN", "vCredICMSSN"}},
      {"SN300 is written as 102", TfcCRT::crtSimplesNacional,
       [](TICMS& i) { i.CSOSN = TfcCSOSNIcms::csosn300; }, "ICMSSN102", {"orig", "CSOSN"}},
      {"SN201", TfcCRT::crtSimplesNacional,
       [](TICMS& i) { Zerar(i); i.CSOSN = TfcCSOSNIcms::csosn201; },
       "ICMSSN201",
       {"orig", "CSOSN", "modBCST", "vBCST", "pICMSST", "vICMSST", "pCredSN", "vCredICMSSN"}},
      {"SN202", TfcCRT::crtSimplesNacional,
       [](TICMS& i) { Zerar(i); i.CSOSN = TfcCSOSNIcms::csosn203; i.vFCPST = 1; },
       "ICMSSN202",
       {"orig", "CSOSN", "modBCST", "vBCST", "pICMSST", "vICMSST", "vBCFCPST", "pFCPST", "vFCPST"}},
      {"SN500", TfcCRT::crtSimplesNacional,
       [](TICMS& i) { Zerar(i); i.CSOSN = TfcCSOSNIcms::csosn500; i.vICMSSTRet = 1; i.vBCEfet = 3; },
       "ICMSSN500",
       {"orig", "CSOSN", "vBCSTRet", "pST", "vICMSSTRet", "pRedBCEfet", "vBCEfet", "pICMSEfet",
        "vICMSEfet"}},
      {"SN900 credit only", TfcCRT::crtSimplesNacional,
       [](TICMS& i) { Zerar(i); i.CSOSN = TfcCSOSNIcms::csosn900; i.pCredSN = 3; },
       "ICMSSN900", {"orig", "CSOSN", "pCredSN", "vCredICMSSN"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe;
    NFe400(nfe);
    // The regime decides which code the expectation follows. Regime-normal rows set CST, and
    // Simples Nacional rows set CSOSN.
    nfe.Emit.CRT = c.crt;
    c.preparar(nfe.Det.ObterItem(0).Imposto.ICMS);
    const auto e = Escrever(nfe);
    // The first name inside ICMS is the variant group, and every later name is one of its fields.
    // For code 45 the expected variant name is ICMS itself.
    const std::string icms = Grupo(e.xml, "ICMS");
    ASSERT_FALSE(icms.empty()) << e.xml;
    const V elementos = Elementos(icms);
    ASSERT_FALSE(elementos.empty());
    EXPECT_EQ(elementos[0], c.grupo);
    // Compares the field names after the variant group in order, so a field moved to another
    // position fails as surely as a missing one.
    EXPECT_EQ(V(elementos.begin() + 1, elementos.end()), c.campos);
    // Rows marked invalid for 4.00 skip the schema, as does any run where the schema file is
    // absent.
    if (c.valido400 && std::filesystem::exists(SharedDir() / kNFe400)) {
      EXPECT_EQ(ValidarEsquema(e.xml, SharedDir() / kNFe400), "") << icms;
    }
  }
}

// Only the pICMS format changes with the version: four decimals at 3.10 and 4.00, two at 3.00 and
// 2.00. The loop ends with version 2.0 set, so the rest of this test writes in that layout.
TEST_F(Impostos, PercentagesFollowTheLayout) {
  struct Caso {
    double versao;
    const char* pICMS;
  } casos[] = {{4.0, "<pICMS>18.0000</pICMS>"}, {3.10, "<pICMS>18.0000</pICMS>"},
               {3.0, "<pICMS>18.00</pICMS>"}, {2.0, "<pICMS>18.00</pICMS>"}};
  for (const auto& c : casos) {
    nfe_.infNFe.SetVersao(c.versao);
    EXPECT_NE(Escrever(nfe_).xml.find(c.pICMS), std::string::npos) << c.versao;
  }
  // pRedBC of a sharing ICMS10 and pMVAST of ICMS90 keep two decimals in every layout.
  Icms().CST = TfcCSTIcms::cst10;
  // With UFST set, CST 10 becomes the sharing group. pRedBC is written only there (see the table's
  // ICMSPart row).
  Icms().UFST = "RJ";
  Icms().pRedBC = Currency(12.5);
  EXPECT_NE(Escrever(nfe_).xml.find("<pRedBC>12.50</pRedBC>"), std::string::npos);
  Icms().CST = TfcCSTIcms::cst90;
  // Clearing UFST makes CST 90 write ICMS90. The nonzero vBCST brings in the ST fields, pMVAST
  // among them.
  Icms().UFST.clear();
  Icms().vBCST = 10;
  Icms().pMVAST = Currency(40);
  EXPECT_NE(Escrever(nfe_).xml.find("<pMVAST>40.00</pMVAST>"), std::string::npos);
}

// Covers how the relief amount is carried in each layout, using one ICMS model rewritten at
// several versions.
TEST_F(Impostos, ExemptionAndDesonerationByLayout) {
  // Below 3.10 the exempted amount travels in vICMS with a one-character reason.
  nfe_.infNFe.SetVersao(3.0);
  // Starts from an empty ICMS so the example's values cannot add fields to ICMS40.
  Icms() = TICMS();
  Icms().CST = TfcCSTIcms::cst40;
  Icms().vICMS = 10;
  Icms().motDesICMS = core::TfcMotivoDesoneracaoICMS::mdiOutros;  // code "9"
  auto e = Escrever(nfe_);
  EXPECT_EQ(Elementos(Grupo(e.xml, "ICMS40")), (V{"orig", "CST", "vICMS", "motDesICMS"}));
  // From 3.10 only vICMSDeson opens the pair.
  nfe_.infNFe.SetVersao(3.10);
  e = Escrever(nfe_);
  EXPECT_EQ(Elementos(Grupo(e.xml, "ICMS40")), (V{"orig", "CST"}));
  // ICMS70 writes the relief from 3.00, ICMS20 only from 3.10.
  nfe_.infNFe.SetVersao(3.0);
  // vICMSDeson 3 is set once and kept. Only CST and the version decide whether it appears.
  Icms().vICMSDeson = 3;
  Icms().CST = TfcCSTIcms::cst70;
  EXPECT_NE(Grupo(Escrever(nfe_).xml, "ICMS70").find("<vICMSDeson>"), std::string::npos);
  Icms().CST = TfcCSTIcms::cst20;
  EXPECT_EQ(Grupo(Escrever(nfe_).xml, "ICMS20").find("<vICMSDeson>"), std::string::npos);
}

// Only the rate is nonzero. The expected ICMS51 still holds vICMS as 0.00 because a rate is
// present.
TEST_F(Impostos, DeferralWithARateRequiresVICMS) {
  Icms() = TICMS();
  Icms().CST = TfcCSTIcms::cst51;
  Icms().modBC = core::TfcDeterminacaoBaseIcms::dbiNenhum;
  Icms().pICMS = 12;
  EXPECT_NE(Grupo(Escrever(nfe_).xml, "ICMS51").find("<vICMS>0.00</vICMS>"), std::string::npos);
}

// ipi refers to the item's IPI, so each step builds on the model left by the step before it.
TEST_F(Impostos, IpiCases) {
  auto& ipi = Imp().IPI;
  // CST 00, everything zero, no cEnq: no IPI.
  EXPECT_EQ(Grupo(Escrever(nfe_).xml, "IPI"), "");
  // A value without cEnq writes the default framework code and keeps it in the document.
  ipi.vIPI = 5;
  // Percentage basis: base 100 at 5 percent gives the vIPI of 5 set above.
  ipi.vBC = 100;
  ipi.pIPI = 5;
  auto e = Escrever(nfe_);
  EXPECT_EQ(Elementos(Grupo(e.xml, "IPI")), (V{"cEnq", "IPITrib", "CST", "vBC", "pIPI", "vIPI"}));
  // The default code is written back into the model, so every later write in this test keeps cEnq
  // 999.
  EXPECT_EQ(ipi.cEnq, "999");
  EXPECT_EQ(ValidarEsquema(e.xml, SharedDir() / kNFe400), "");
  // Tax by unit wins, with the mixed-basis alert, when both pairs are set.
  ipi.qUnid = 10;
  // Both the unit pair and the percentage pair are now set. Only qUnid and vUnid reach IPITrib,
  // and exactly one alert quotes the pair that was dropped.
  ipi.vUnid = Currency(0.5);
  e = Escrever(nfe_);
  EXPECT_EQ(Elementos(Grupo(e.xml, "IPITrib")), (V{"CST", "qUnid", "vUnid", "vIPI"}));
  ASSERT_EQ(e.alertas.size(), 1u);
  EXPECT_NE(e.alertas[0].find("As TAG <vBC> e <pIPI> não podem ser informadas em conjunto"),
            std::string::npos);
  // A not-taxed code writes IPINT.
  ipi = document::TIPI();
  // A fresh TIPI clears the values and the stored cEnq. The expected IPI still starts with cEnq,
  // ahead of IPINT.
  ipi.CST = core::TfcCstIpi::ipi52;
  e = Escrever(nfe_);
  EXPECT_EQ(Elementos(Grupo(e.xml, "IPI")), (V{"cEnq", "IPINT", "CST"}));
  // An NFC-e never carries IPI.
  nfe_.Ide.modelo = 65;
  ipi.vIPI = 5;
  EXPECT_EQ(Grupo(Escrever(nfe_).xml, "IPI"), "");
}

// pis refers to the item's PIS, and each row changes only the model, CST and, when asked, the
// percentage values. Rows without the zerar flag keep what earlier rows and the example left.
TEST_F(Impostos, PisAndCofinsSubgroups) {
  auto& pis = Imp().PIS;
  struct Caso {
    int modelo;
    core::TfcCstPis cst;
    bool zerar;
    // Example: model 65 with CST 01 and every value zero gives no PIS, while model 55 with the
    // same data gives PISAliq.
    const char* grupo;  // empty: no PIS
  } casos[] = {
      {65, core::TfcCstPis::pis07, true, "PISNT"},
      {65, core::TfcCstPis::pis01, true, ""},
      {55, core::TfcCstPis::pis01, true, "PISAliq"},
      {55, core::TfcCstPis::pis03, false, "PISQtde"},
      {55, core::TfcCstPis::pis99, false, "PISOutr"},
  };
  for (const auto& c : casos) {
    nfe_.Ide.modelo = c.modelo;
    pis.CST = c.cst;
    if (c.zerar) pis.vBC = pis.pPIS = pis.vPIS = 0;
    const std::string g = Grupo(Escrever(nfe_).xml, "PIS");
    // An empty expected name means the whole PIS group must be absent.
    if (*c.grupo == 0) {
      EXPECT_EQ(g, "") << static_cast<int>(c.cst);
    } else {
      EXPECT_EQ(Elementos(g).at(0), c.grupo) << static_cast<int>(c.cst);
    }
  }
  // Other operations with both bases: quantity form, one alert.
  nfe_.Ide.modelo = 55;
  // Both bases set under CST 99: the quantity form is written, and the single alert names PISOutr.
  pis.CST = core::TfcCstPis::pis99;
  pis.vBC = 10;
  pis.pPIS = 1;
  pis.qBCProd = 3;
  pis.vAliqProd = 1;
  const auto e = Escrever(nfe_);
  EXPECT_EQ(Elementos(Grupo(e.xml, "PISOutr")), (V{"CST", "qBCProd", "vAliqProd", "vPIS"}));
  ASSERT_EQ(e.alertas.size(), 1u);
  EXPECT_NE(e.alertas[0].find("PISOutr"), std::string::npos);
}

// The substitution PIS gets both a percentage pair and a quantity pair. The output must hold two
// PISST opening tags and one alert. COFINSST stays untouched, so it must not appear.
TEST_F(Impostos, SubstitutionGroupsCanRepeat) {
  auto& st = Imp().PISST;
  st.vBc = 10;
  st.pPis = 1;
  st.qBCProd = 2;
  st.vAliqProd = 1;
  st.vPIS = 1;
  const auto e = Escrever(nfe_);
  EXPECT_EQ(Contar(e.xml, "<PISST>"), 2);
  EXPECT_EQ(e.alertas.size(), 1u);
  EXPECT_EQ(Contar(e.xml, "<COFINSST>"), 0);
}

// A substitution PIS or COFINS holding only its value is not dropped in silence: the layout wants
// its base and rate (or quantity) with it, so the group is written and the write refused
// with the first such group named (the schema check stops at it).
TEST_F(Impostos, SubstitutionValueAloneIsReported) {
  // The untouched example writes with no alert, so every later alert comes from the two values set
  // here.
  ASSERT_TRUE(Escrever(nfe_).alertas.empty());
  Imp().PISST.vPIS = 1.5;
  Imp().COFINSST.vCOFINS = 2.5;
  const auto e = Escrever(nfe_);
  // The base and rate are written as zeros beside the value, leaving the field order the layout
  // requires for the schema check to reject.
  EXPECT_EQ(Elementos(Grupo(e.xml, "PISST")), (V{"vBC", "pPIS", "vPIS"}));
  EXPECT_NE(Grupo(e.xml, "PISST").find("<vPIS>1.50</vPIS>"), std::string::npos);
  EXPECT_EQ(Elementos(Grupo(e.xml, "COFINSST")), (V{"vBC", "pCOFINS", "vCOFINS"}));
  EXPECT_NE(Grupo(e.xml, "COFINSST").find("<vCOFINS>2.50</vCOFINS>"), std::string::npos);
  EXPECT_FALSE(e.ok);
  const std::string alertas = e.TodosAlertas();
  // Only PISST has to be named, since it is the first such group in the output.
  EXPECT_NE(alertas.find("<PISST>"), std::string::npos) << alertas;
}

TEST_F(Impostos, ImportTaxServiceItemsAndSharedIcms) {
  // An import CFOP writes II with zeros.
  nfe_.Det.ObterItem(0).Prod.CFOP = "3102";
  // II is written with all four fields even though every value is zero.
  EXPECT_EQ(Elementos(Grupo(Escrever(nfe_).xml, "II")), (V{"vBC", "vDespAdu", "vII", "vIOF"}));
  // Any other CFOP from this point removes II. The rest of the test runs with this CFOP.
  nfe_.Det.ObterItem(0).Prod.CFOP = "5102";
  EXPECT_EQ(Grupo(Escrever(nfe_).xml, "II"), "");

  // A service item from 3.10: ISSQN instead of ICMS and II; in 3.00 the list item alone does
  // not make a service item.
  Imp().ISSQN.cListServ = "14.01";
  Imp().ISSQN.cMunFG = 3550308;
  // vIPI 1 keeps IPI present, showing that IPI stays beside ISSQN in a 3.10 service item.
  Imp().IPI.vIPI = 1;
  nfe_.infNFe.SetVersao(3.10);
  auto e = Escrever(nfe_);
  EXPECT_EQ(Grupo(e.xml, "ICMS"), "");
  EXPECT_NE(Grupo(e.xml, "ISSQN"), "");
  EXPECT_NE(Grupo(e.xml, "IPI"), "");
  nfe_.infNFe.SetVersao(3.0);
  e = Escrever(nfe_);
  EXPECT_NE(Grupo(e.xml, "ICMS"), "");
  EXPECT_EQ(Grupo(e.xml, "ISSQN"), "");
  nfe_.infNFe.SetVersao(4.0);
  // Restores 4.00 and clears the service and IPI data, so the ICMSUFDest checks start from the
  // example's taxes alone.
  Imp().ISSQN = document::TISSQN();
  Imp().IPI = document::TIPI();

  // ICMSUFDest only with a sharing percentage; pICMSInter keeps two decimals.
  auto& u = Imp().ICMSUFDest;
  u.pICMSInter = 12;
  u.vBCUFDest = 100;
  // Base and interstate rate without pICMSInterPart: the group is not written at all.
  EXPECT_EQ(Grupo(Escrever(nfe_).xml, "ICMSUFDest"), "");
  u.pICMSInterPart = 100;
  u.vBCFCPUFDest = 100;
  u.pFCPUFDest = 2;
  u.vFCPUFDest = 2;
  const std::string g = Grupo(Escrever(nfe_).xml, "ICMSUFDest");
  EXPECT_EQ(Elementos(g), (V{"vBCUFDest", "vBCFCPUFDest", "pFCPUFDest", "pICMSUFDest",
                            "pICMSInter", "pICMSInterPart", "vFCPUFDest", "vICMSUFDest",
                            "vICMSUFRemet"}));
  // pICMSInter keeps two decimals, while pICMSInterPart gets four.
  EXPECT_NE(g.find("<pICMSInter>12.00</pICMSInter>"), std::string::npos);
  EXPECT_NE(g.find("<pICMSInterPart>100.0000</pICMSInterPart>"), std::string::npos);
  // The destination state's poverty fund is optional from 4.00: without it neither goes out.
  u.pFCPUFDest = u.vFCPUFDest = 0;
  const auto sem = Escrever(nfe_);
  EXPECT_EQ(Elementos(Grupo(sem.xml, "ICMSUFDest")),
            (V{"vBCUFDest", "vBCFCPUFDest", "pICMSUFDest", "pICMSInter", "pICMSInterPart",
               "vICMSUFDest", "vICMSUFRemet"}));
  EXPECT_EQ(ValidarEsquema(sem.xml, SharedDir() / kNFe400), "");
}

// The returned-goods group must come after the closing imposto tag, not inside it.
TEST_F(Impostos, ReturnedGoodsIpiFollowsTheTaxes) {
  auto& det = nfe_.Det.ObterItem(0);
  EXPECT_EQ(Grupo(Escrever(nfe_).xml, "impostoDevol"), "");
  det.pDevol = 100;
  det.vIPIDevol = 5;
  const auto e = Escrever(nfe_);
  const auto fimImposto = e.xml.find("</imposto>");
  const auto devol = e.xml.find("<impostoDevol>");
  ASSERT_NE(devol, std::string::npos);
  // Comparing positions in the text checks the order, since both tags occur once for the single
  // item.
  EXPECT_GT(devol, fimImposto);
  // IPI here wraps vIPIDevol, so its name appears between pDevol and the value.
  EXPECT_EQ(Elementos(Grupo(e.xml, "impostoDevol")), (V{"pDevol", "IPI", "vIPIDevol"}));
  EXPECT_EQ(ValidarEsquema(e.xml, SharedDir() / kNFe400), "");
}

// An item holding ICMS, IPI, PIS, COFINS and ISSQN keeps every group its layout admits: up to
// 1.10 all of them, the service tax last; from 2.00 a layout has either the goods' taxes or the
// service tax (with the IPI from 3.00), so the groups it cannot hold are refused with an alert
// naming each, never dropped in silence. Read again, a 1.10 document keeps both kinds.
TEST_F(Impostos, CadaGrupoQueOLeiauteAdmiteOuUmAlertaComSeuNome) {
  auto& imp = Imp();
  imp.IPI.cEnq = "999";
  imp.IPI.CST = core::TfcCstIpi::ipi50;
  imp.IPI.vBC = 100;
  imp.IPI.pIPI = 10;
  imp.IPI.vIPI = 10;
  auto& iss = imp.ISSQN;
  iss.vBC = 100;
  iss.vAliq = 5;
  iss.vISSQN = 5;
  iss.cMunFG = 3550308;
  const auto grupos = [](const std::string& xml) {
    V r;
    for (const std::string& e : Elementos(Grupo(xml, "imposto")))
      if (e == "ICMS" || e == "IPI" || e == "II" || e == "PIS" || e == "COFINS" || e == "ISSQN")
        r.push_back(e);
    return r;
  };
  const auto alertou = [](const Escrita& e, const char* id, const char* tag) {
    // A refusal alert is expected to contain the group's id and tag as ID:id/tag( — for example
    // ID:N01/ICMS( for ICMS.
    return e.TodosAlertas().find(std::string("ID:") + id + "/" + tag + "(") != std::string::npos;
  };
  const struct {
    double versao;
    const char* cListServ;
    bool servicoPeloCodigo;  // the situation code of 2.00 and 3.00
    V escritos;
    V recusados;  // ids of the refused groups
  } casos[] = {
      {1.10, "1401", false, {"ICMS", "IPI", "PIS", "COFINS", "ISSQN"}, {}},
      {2.00, "1401", true, {"ISSQN", "PIS", "COFINS"}, {"N01", "O01"}},
      {2.00, "1401", false, {"ICMS", "IPI", "PIS", "COFINS"}, {"U01"}},
      {3.00, "1401", true, {"IPI", "ISSQN", "PIS", "COFINS"}, {"N01"}},
      {3.10, "14.01", false, {"IPI", "ISSQN", "PIS", "COFINS"}, {"N01"}},
      {4.00, "14.01", false, {"IPI", "ISSQN", "PIS", "COFINS"}, {"N01"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.versao) + (c.servicoPeloCodigo ? " service code" : ""));
    // The version and the ISSQN fields are set again on every row, and the IPI and ISSQN values
    // set above stay the same.
    nfe_.infNFe.SetVersao(c.versao);
    iss.cListServ = c.cListServ;
    iss.cSitTrib = c.servicoPeloCodigo ? core::TfcISSQNcSitTrib::ISSQNcSitTribNORMAL
                                       : core::TfcISSQNcSitTrib::ISSQNcSitTribVazio;
    const Escrita e = Escrever(nfe_);
    EXPECT_EQ(grupos(e.xml), c.escritos);
    // For each of the three groups, an alert must exist exactly when its id is listed as refused.
    // Example: 2.00 with the service code must name N01 and O01 but not U01.
    for (const auto& [id, tag] :
         {std::pair{"N01", "ICMS"}, std::pair{"O01", "IPI"}, std::pair{"U01", "ISSQN"}}) {
      const bool recusado =
          std::find(c.recusados.begin(), c.recusados.end(), std::string(id)) != c.recusados.end();
      EXPECT_EQ(alertou(e, id, tag), recusado) << tag << "\n" << e.TodosAlertas();
    }
    // Only a layout below 2.00 keeps both kinds of tax, so only there is the output read back into
    // a fresh model and written again.
    if (c.versao < 2.0) {
      document::TNFe lido;
      document::TNFeR leitor(lido);
      leitor.Leitor.SetArquivo(e.xml);
      ASSERT_TRUE(leitor.InterpretarXML());
      const auto& li = lido.Det.ObterItem(0).Imposto;
      // The test never sets vICMS, so the expected 18 is the value the example item already holds.
      EXPECT_EQ(li.ICMS.vICMS, Currency(18));
      EXPECT_EQ(li.IPI.vIPI, Currency(10));
      EXPECT_EQ(li.ISSQN.vISSQN, Currency(5));
      // Writing the read model must give the same groups in the same order as the original write.
      EXPECT_EQ(grupos(Escrever(lido).xml), c.escritos);
    }
  }
}

// A document built through the model leaves an optional zero out, unless the field is marked
// present: then the zero is written (and forgetting the mark leaves it out again).
TEST_F(Impostos, ZeroDeUmDocumentoMontadoSoComAMarca) {
  // Zero and unmarked: vTotTrib is left out.
  Imp().vTotTrib = 0;
  EXPECT_EQ(Grupo(Escrever(nfe_).xml, "vTotTrib"), "");
  Imp().Presencas.Marcar("vTotTrib");
  const Escrita e = Escrever(nfe_);
  EXPECT_EQ(Grupo(e.xml, "vTotTrib"), "<vTotTrib>0.00</vTotTrib>");
  EXPECT_EQ(ValidarEsquema(e.xml, SharedDir() / kNFe400), "");
  // Marking the field as not read takes the presence back, so the zero is left out again.
  Imp().Presencas.Marcar("vTotTrib", document::TPresencaNoDocumento::pdNaoLido);
  EXPECT_EQ(Grupo(Escrever(nfe_).xml, "vTotTrib"), "");
}
