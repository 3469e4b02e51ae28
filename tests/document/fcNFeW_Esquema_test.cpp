// Whole documents written by the writer validate against the official schemas of their layout.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/document/EscritaTeste.h"
#include "tests/document/NotasExemplo.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra;
using namespace fiscorra::test;

namespace {

// A fresh fixture is built for each test, so every case below writes under the same zone and the
// same fixed date, whatever the machine's own settings.
class EsquemaNFe : public ::testing::Test {
protected:
  TzScope tz_{"America/Sao_Paulo"};
  // Import and export numbers carry a year that is checked against the current one.
  FixedClock relogio_{core::CodificarData(2019, 5, 10)};
};

// These paths are relative to the shared directory: each test passes one to FSC_REQUIRE_SHARED and
// then validates against SharedDir() / path, using the 3.10 schema wherever a case sets a version
// below 4.0.
const char* kNFe400 = "schemas/PL_009_V4/nfe_v4.00.xsd";
const char* kProc400 = "schemas/PL_009_V4/procNFe_v4.00.xsd";
const char* kNFe310 = "schemas/PL_008i2/nfe_v3.10.xsd";

// The groups the cases below change, filled with values the layout takes.
document::TveicProd& VeiculoDeTeste(document::TNFe& n) {
  // Every helper here works on item 0, so the base note must already hold at least one item.
  auto& v = n.Det.ObterItem(0).Prod.veicProd;
  // An empty chassi marks a vehicle group never filled, so the group is filled only once; the
  // valid step that follows the invalid one changes just the field it sets on top of it.
  if (v.chassi.empty()) VeiculoNovo(v);
  return v;
}

document::TmedCollectionItem& MedicamentoDeTeste(document::TNFe& n) {
  auto& lista = n.Det.ObterItem(0).Prod.med;
  // The list gets one entry only when it is empty, so the invalid and valid lambdas of a case both
  // act on the same first entry.
  if (lista.Count() == 0) {
    auto& m = lista.Incluir();
    // Thirteen digits is the form the cases accept; the rejected variants are five digits and
    // thirteen letters.
    m.cProdANVISA = "1234567890123";
    m.vPMC = 60;
  }
  return lista.ObterItem(0);
}

document::TComb& CombustivelDeTeste(document::TNFe& n) {
  auto& c = n.Det.ObterItem(0).Prod.comb;
  // A product code of zero marks the fuel group as unset. The code, description and consumer's
  // state then make a complete group, and the 3.10 case later clears UFcons from it.
  if (c.cProdANP == 0) {
    c.cProdANP = 820101012;
    c.descANP = "OLEO DIESEL B S10 - COMUM";
    c.UFcons = "SP";
  }
  return c;
}

// Unlike the other helpers, this one sets its three fields on every call and never touches fone. A
// phone set by the invalid step therefore stays until the valid step overwrites it.
document::TinfRespTec& ContatoTecnico(document::TNFe& n) {
  auto& r = n.infRespTec;
  r.CNPJ = "11222333000181";
  r.xContato = "Contato";
  r.email = "tecnico@exemplo.com.br";
  return r;
}

}  // namespace

// Each of these tests builds a sample note, writes it and expects success and an empty validation
// report. On failure it prints the alerts or the written text.
TEST_F(EsquemaNFe, NFCe400) {
  FSC_REQUIRE_SHARED(kNFe400);
  document::TNFe nfe;
  NFCe400(nfe);
  const auto e = Escrever(nfe);
  EXPECT_TRUE(e.ok) << e.TodosAlertas();
  EXPECT_EQ(ValidarEsquema(e.xml, SharedDir() / kNFe400), "") << e.xml;
}

TEST_F(EsquemaNFe, NFe400) {
  FSC_REQUIRE_SHARED(kNFe400);
  document::TNFe nfe;
  NFe400(nfe);
  const auto e = Escrever(nfe);
  EXPECT_TRUE(e.ok) << e.TodosAlertas();
  EXPECT_EQ(ValidarEsquema(e.xml, SharedDir() / kNFe400), "") << e.xml;
}

// The service item must be written with ISSQN and without ICMS: the checks expect a text for the
// first group and an empty one for the second.
TEST_F(EsquemaNFe, NFe310WithAServiceItem) {
  FSC_REQUIRE_SHARED(kNFe310);
  document::TNFe nfe;
  NFe310Servico(nfe);
  const auto e = Escrever(nfe);
  EXPECT_TRUE(e.ok) << e.TodosAlertas();
  EXPECT_EQ(ValidarEsquema(e.xml, SharedDir() / kNFe310), "") << e.xml;
  EXPECT_NE(Grupo(e.xml, "ISSQN"), "");
  EXPECT_EQ(Grupo(e.xml, "ICMS"), "");
}

TEST_F(EsquemaNFe, ProcessedDocument400) {
  FSC_REQUIRE_SHARED(kProc400);
  document::TNFe nfe;
  NFe400(nfe);
  // The protocol is added to the finished note, and the result is checked against the
  // processed-document schema rather than the plain one.
  Protocolo(nfe);
  const auto e = Escrever(nfe);
  EXPECT_TRUE(e.ok) << e.TodosAlertas();
  EXPECT_EQ(ValidarEsquema(e.xml, SharedDir() / kProc400), "") << e.xml;
}

TEST_F(EsquemaNFe, RichNFe400AndItsCopyWriteTheSameValidText) {
  FSC_REQUIRE_SHARED(kNFe400);
  document::TNFe nfe;
  NFeRica400(nfe);
  document::TNFe copia;
  // The copy is taken before the original is written, so no change that writing makes to nfe can
  // reach it. Equal text then shows that CopiarDe carries every field that reaches the XML.
  copia.CopiarDe(nfe);
  const auto e = Escrever(nfe);
  EXPECT_TRUE(e.ok) << e.TodosAlertas();
  EXPECT_EQ(ValidarEsquema(e.xml, SharedDir() / kNFe400), "") << e.xml;
  EXPECT_EQ(Escrever(copia).xml, e.xml);
  // Each listed tag must appear at least once, so this one sample exercises every optional group
  // it names.
  for (const char* grupo : {"NFref", "refNF", "refNFP", "refCTe", "refECF", "retirada", "entrega",
                            "autXML", "DI", "adi", "detExport", "rastro", "med", "veicProd",
                            "arma", "comb", "CIDE", "encerrante", "NVE", "retTransp", "reboque",
                            "vol", "lacres", "fat", "dup", "card", "obsCont", "obsFisco",
                            "procRef", "exporta", "compra", "forDia", "deduc", "infRespTec"})
    EXPECT_NE(e.xml.find("<" + std::string(grupo)), std::string::npos) << grupo;
}

// Values the schema rejects are never written as a success: each one draws its alert naming the
// field, and the same document with the value in range is written without alert and validates.
TEST_F(EsquemaNFe, ValuesTheSchemaRejectsRaiseTheirAlert) {
  // Both layouts appear in the table, so both schema files are required before any case runs.
  FSC_REQUIRE_SHARED(kNFe400);
  FSC_REQUIRE_SHARED(kNFe310);
  using core::TfcCSTIcms;
  // The loop applies invalido and then valido to the same document, so valido only needs to undo
  // what invalido broke.
  struct Caso {
    const char* nome;
    double versao;
    std::function<void(document::TNFe&)> invalido;
    // Matched as a substring of all the alerts joined, so a prefix such as "ID:N21/vBCST" is
    // enough.
    std::string alerta;  // a text of the alert line
    std::function<void(document::TNFe&)> valido;
  };
  // This is a sharing group of CST 90 with UFST and pBCOp set but no ICMS-ST values. On its own it
  // must draw the N21 alert, and the next three cases build on it.
  auto part90 = [](document::TNFe& n) {
    auto& i = n.Det.ObterItem(0).Imposto.ICMS;
    i.CST = TfcCSTIcms::cstPart90;
    i.UFST = "MG";
    i.pBCOp = 50;
  };
  const Caso casos[] = {
      {"negative series", 4.0, [](document::TNFe& n) { n.Ide.serie = -1; },
       "ID:B07/serie(Série do Documento Fiscal) - Conteúdo inválido",
       [](document::TNFe& n) { n.Ide.serie = 0; }},
      {"series of four digits", 4.0, [](document::TNFe& n) { n.Ide.serie = 1000; },
       "ID:B07/serie(Série do Documento Fiscal) - Tamanho maior que o máximo permitido [1000]",
       [](document::TNFe& n) { n.Ide.serie = 999; }},
      {"number of ten digits", 4.0, [](document::TNFe& n) { n.Ide.nNF = 1234567890; },
       "ID:B08/nNF(Número do Documento Fiscal) - Tamanho maior que o máximo permitido "
       "[1234567890]",
       [](document::TNFe& n) { n.Ide.nNF = 999999999; }},
      {"number zero", 4.0, [](document::TNFe& n) { n.Ide.nNF = 0; },
       "ID:B08/nNF(Número do Documento Fiscal) - Conteúdo inválido",
       [](document::TNFe& n) { n.Ide.nNF = 1; }},
      {"negative series 3.10", 3.10, [](document::TNFe& n) { n.Ide.serie = -5; },
       "ID:B07/serie(Série do Documento Fiscal) - Conteúdo inválido",
       [](document::TNFe& n) { n.Ide.serie = 5; }},
      {"ICMSPart 90 without ICMS-ST", 4.0, part90, "ID:N21/vBCST",
       [](document::TNFe& n) {
         // The three values agree with one another: 18% of a base of 10 is 1.8.
         auto& i = n.Det.ObterItem(0).Imposto.ICMS;
         i.vBCST = 10;
         i.pICMSST = 18;
         i.vICMSST = core::Currency(1.8);
       }},
      {"ICMSPart 90 without ICMS-ST 3.10", 3.10, part90, "ID:N21/vBCST",
       [](document::TNFe& n) { n.Det.ObterItem(0).Imposto.ICMS.vICMSST = 1; }},
      {"ICMSPart 90 without own operation", 4.0,
       [&](document::TNFe& n) {
         // Starting from part90, the own-operation values are zeroed and an ST base is given. The
         // missing value is now vBC, so the alert names N15 instead of N21.
         part90(n);
         auto& i = n.Det.ObterItem(0).Imposto.ICMS;
         i.vBC = 0;
         i.pICMS = 0;
         i.vICMS = 0;
         i.vBCST = 10;
       },
       "ID:N15/vBC", [](document::TNFe& n) { n.Det.ObterItem(0).Imposto.ICMS.vBC = 10; }},
      // Restrictions of the schema the group writers do not spell out: a relief reason ICMS20
      // does not take, a negative product value, a sugar-cane month not written MM/AAAA.
      {"relief reason ICMS20 does not take", 4.0,
       [](document::TNFe& n) {
         // A CST 20 with a reduced base and a relieved value is complete except for its reason.
         // The valid step swaps that reason for mdiOutros.
         auto& i = n.Det.ObterItem(0).Imposto.ICMS;
         i.CST = TfcCSTIcms::cst20;
         i.pRedBC = 10;
         i.vICMSDeson = 5;
         i.motDesICMS = core::TfcMotivoDesoneracaoICMS::mdiTaxi;
       },
       "/motDesICMS() - Rejeitado pelo esquema do leiaute",
       [](document::TNFe& n) {
         n.Det.ObterItem(0).Imposto.ICMS.motDesICMS = core::TfcMotivoDesoneracaoICMS::mdiOutros;
       }},
      {"negative product value", 4.0,
       [](document::TNFe& n) { n.Det.ObterItem(0).Prod.vProd = -10; },
       "/vProd() - Rejeitado pelo esquema do leiaute",
       [](document::TNFe& n) { n.Det.ObterItem(0).Prod.vProd = 10; }},
      {"negative product value 3.10", 3.10,
       [](document::TNFe& n) { n.Det.ObterItem(0).Prod.vProd = -10; },
       "/vProd() - Rejeitado pelo esquema do leiaute",
       [](document::TNFe& n) { n.Det.ObterItem(0).Prod.vProd = 10; }},
      {"sugar-cane month not MM/AAAA", 4.0,
       [](document::TNFe& n) {
         // The harvest, the reference and one daily entry make the group be written at all. A ref
         // of "2019/05" breaks the MM/AAAA form, and "05/2019" meets it.
         n.cana.safra = "2018/2019";
         n.cana.ref = "2019/05";
         auto& dia = n.cana.fordia.Incluir();
         dia.dia = 1;
         dia.qtde = 10;
       },
       "TAG:<cana> ID:/ref() - Rejeitado pelo esquema do leiaute",
       [](document::TNFe& n) { n.cana.ref = "05/2019"; }},
      // Sizes: one past what the schema takes is refused, its shortest and longest written.
      {"engine size of five characters", 4.0,
       [](document::TNFe& n) { VeiculoDeTeste(n).Cilin = "16000"; }, "ID:J07/cilin",
       [](document::TNFe& n) { VeiculoDeTeste(n).Cilin = "150"; }},
      {"towing capacity of ten characters", 4.0,
       [](document::TNFe& n) { VeiculoDeTeste(n).CMT = "12345.6789"; }, "ID:J13/CMT",
       [](document::TNFe& n) { VeiculoDeTeste(n).CMT = "1.5000"; }},
      {"engine size empty", 4.0, [](document::TNFe& n) { VeiculoDeTeste(n).Cilin = ""; },
       "ID:J07/cilin", [](document::TNFe& n) { VeiculoDeTeste(n).Cilin = "1"; }},
      {"medicine registration of five digits", 4.0,
       [](document::TNFe& n) { MedicamentoDeTeste(n).cProdANVISA = "12345"; },
       "ID:K01a/cProdANVISA",
       [](document::TNFe& n) {
         // ISENTO in place of the registration needs an exemption reason beside it. Both calls
         // return the same entry.
         MedicamentoDeTeste(n).cProdANVISA = "ISENTO";
         MedicamentoDeTeste(n).xMotivoIsencao = "RDC 238/2018";
       }},
      {"medicine registration of thirteen letters", 4.0,
       [](document::TNFe& n) { MedicamentoDeTeste(n).cProdANVISA = "ABCDEFGHIJKLM"; },
       "ID:K01a/cProdANVISA",
       [](document::TNFe& n) { MedicamentoDeTeste(n).cProdANVISA = "1234567890123"; }},
      {"vehicle's fuel type of three characters", 4.0,
       [](document::TNFe& n) { VeiculoDeTeste(n).tpComb = "123"; }, "ID:J11/tpComb",
       [](document::TNFe& n) { VeiculoDeTeste(n).tpComb = "2"; }},
      // A value below zero is written and reported, never dropped with its group.
      {"negative CIDE alone", 4.0,
       [](document::TNFe& n) { CombustivelDeTeste(n).CIDE.vCIDE = -5; },
       "/vCIDE() - Rejeitado pelo esquema do leiaute",
       [](document::TNFe& n) { CombustivelDeTeste(n).CIDE.vCIDE = 5; }},
      {"negative pump reading of nozzle zero", 4.0,
       [](document::TNFe& n) { CombustivelDeTeste(n).encerrante.vEncFin = -1; },
       "/vEncFin() - Rejeitado pelo esquema do leiaute",
       [](document::TNFe& n) { CombustivelDeTeste(n).encerrante.vEncFin = 1; }},
      {"fuel without the consumer's state", 3.10,
       [](document::TNFe& n) { CombustivelDeTeste(n).UFcons = ""; }, "ID:L120/UFCons",
       [](document::TNFe& n) { CombustivelDeTeste(n).UFcons = "PR"; }},
      {"technical contact's phone of five digits", 4.0,
       [](document::TNFe& n) { ContatoTecnico(n).fone = "12345"; }, "ID:#085/fone",
       [](document::TNFe& n) { ContatoTecnico(n).fone = "123456"; }},
      {"technical contact's phone of fifteen digits", 4.0,
       [](document::TNFe& n) { ContatoTecnico(n).fone = "123456789012345"; }, "ID:#085/fone",
       [](document::TNFe& n) { ContatoTecnico(n).fone = "(55) 11 9999-888877"; }},
  };
  for (const Caso& c : casos) {
    // All cases share the assertions below, so the trace names the case in any failure.
    SCOPED_TRACE(c.nome);
    document::TNFe nfe;
    NFe400(nfe);
    // The version is set after NFe400, so one base note serves both layouts.
    nfe.infNFe.SetVersao(c.versao);
    if (c.versao < 4.0) {  // no payment group and no "SEM GTIN" before 4.00
      nfe.pag.Clear();
      nfe.Det.ObterItem(0).Prod.cEAN.clear();
      nfe.Det.ObterItem(0).Prod.cEANTrib.clear();
    }
    // invalido runs on a complete base note, so the alert can only come from its change.
    c.invalido(nfe);
    auto e = Escrever(nfe);
    EXPECT_FALSE(e.ok);
    EXPECT_NE(e.TodosAlertas().find(c.alerta), std::string::npos) << e.TodosAlertas();
    // A search for "vBC" also matches "vBCST". This extra check therefore covers the three N21
    // cases and the N15 one, where zeros count as values not informed.
    if (c.alerta.find("vBC") != std::string::npos) {
      EXPECT_NE(e.TodosAlertas().find("Nenhum valor informado"), std::string::npos);
    }
    // valido works on the document that just failed, so a clean second write shows the refusal
    // came from that one field.
    c.valido(nfe);
    e = Escrever(nfe);
    EXPECT_TRUE(e.ok) << e.TodosAlertas();
    EXPECT_EQ(ValidarEsquema(e.xml, SharedDir() / (c.versao < 4.0 ? kNFe310 : kNFe400)), "")
        << e.xml;
  }
}

// What the schema admits is written as given: rates with the four decimals their type takes,
// never rounded to two, and optional values that need no companion, never dropped.
TEST_F(EsquemaNFe, ValuesTheSchemaAdmitsAreWrittenAsGiven) {
  FSC_REQUIRE_SHARED(kNFe400);
  FSC_REQUIRE_SHARED(kNFe310);
  using core::TfcCSTIcms;
  // Every case gets a consistent ICMS base. 18% of 100 is 18, and 18% of the ST base 130 is 23.4;
  // less the own 18, that leaves 5.4, the vICMSST set here.
  auto icms = [](document::TNFe& n, TfcCSTIcms cst) -> document::TICMS& {
    auto& i = n.Det.ObterItem(0).Imposto.ICMS;
    i.CST = cst;
    i.vBC = 100;
    i.pICMS = 18;
    i.vICMS = 18;
    i.vBCST = 130;
    i.pICMSST = 18;
    i.vICMSST = core::Currency(5.4);
    return i;
  };
  // Each case changes the base note and names a group, together with a text fragment that must
  // appear inside that group as written.
  struct Caso {
    const char* nome;
    double versao;
    std::function<void(document::TNFe&)> muda;
    const char* grupo;
    const char* trecho;
  };
  // The rates carry four decimals, such as 40.1234. Rounding to two would write 40.12, and the
  // fragment would not match.
  const Caso casos[] = {
      {"ICMS90 margin", 4.0,
       [&](document::TNFe& n) { icms(n, TfcCSTIcms::cst90).pMVAST = core::Currency(40.1234); },
       "ICMS90", "<pMVAST>40.1234</pMVAST>"},
      {"ICMS90 margin 3.10", 3.10,
       [&](document::TNFe& n) { icms(n, TfcCSTIcms::cst90).pMVAST = core::Currency(40.1234); },
       "ICMS90", "<pMVAST>40.1234</pMVAST>"},
      {"sharing CST 90 margin", 4.0,
       [&](document::TNFe& n) {
         // Sharing with CST 90 needs UFST and pBCOp, as in the refusal table; the margin is the
         // value under test.
         auto& i = icms(n, TfcCSTIcms::cstPart90);
         i.UFST = "MG";
         i.pBCOp = 50;
         i.pMVAST = core::Currency(40.1234);
       },
       "ICMSPart", "<pMVAST>40.1234</pMVAST>"},
      {"sharing CST 10 base reduction 3.10", 3.10,
       [&](document::TNFe& n) {
         // The base reduction has four decimals here, in layout 3.10, where the sharing group is
         // also written.
         auto& i = icms(n, TfcCSTIcms::cstPart10);
         i.UFST = "MG";
         i.pBCOp = 50;
         i.pRedBC = core::Currency(12.3456);
       },
       "ICMSPart", "<pRedBC>12.3456</pRedBC>"},
      {"transport retention rate", 4.0,
       [](document::TNFe& n) {
         // 12.3456% of 10 is 1.23456, and vICMSRet holds it with two decimals as 1.23. The
         // fragment checks that the rate itself keeps all four.
         auto& r = n.Transp.retTransp;
         r.vServ = 10;
         r.vBCRet = 10;
         r.pICMSRet = core::Currency(12.3456);
         r.vICMSRet = core::Currency(1.23);
         r.CFOP = "5352";
         r.cMunFG = 3550308;
       },
       "retTransp", "<pICMSRet>12.3456</pICMSRet>"},
      {"pick-up and delivery places exempt from IE", 4.0,
       [](document::TNFe& n) {
         // Both places come from the rich sample, which fills them; only IE changes. The check
         // looks inside "entrega" alone.
         document::TNFe rica;
         NFeRica400(rica);
         n.Retirada = rica.Retirada;
         n.Entrega = rica.Entrega;
         n.Retirada.IE = n.Entrega.IE = "ISENTO";
       },
       "entrega", "<IE>ISENTO</IE>"},
      {"card with brand and authorisation, without the acquirer's CNPJ", 4.0,
       [](document::TNFe& n) {
         // The expected fragment fixes the whole card group, so no CNPJ element may be written,
         // and tpIntegra and tBand must appear as 2 and 03.
         auto& p = n.pag.ObterItem(0);
         p.tPag = core::TfcFormaPagamento::fpCartaoDebito;
         p.tpIntegra = core::TtpIntegra::tiPagNaoIntegrado;
         p.tBand = core::TfcBandeiraCartao::bcAmericanExpress;
         p.cAut = "AUT9";
       },
       "card", "<card><tpIntegra>2</tpIntegra><tBand>03</tBand><cAut>AUT9</cAut></card>"},
  };
  // The same preparation as in the refusal table. This time a single write must succeed and keep
  // the given value.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    document::TNFe nfe;
    NFe400(nfe);
    nfe.infNFe.SetVersao(c.versao);
    if (c.versao < 4.0) {  // no payment group and no "SEM GTIN" before 4.00
      nfe.pag.Clear();
      nfe.Det.ObterItem(0).Prod.cEAN.clear();
      nfe.Det.ObterItem(0).Prod.cEANTrib.clear();
    }
    c.muda(nfe);
    const auto e = Escrever(nfe);
    EXPECT_TRUE(e.ok) << e.TodosAlertas();
    // The fragment must lie within the named group as written, and on failure only that group is
    // printed.
    EXPECT_NE(Grupo(e.xml, c.grupo).find(c.trecho), std::string::npos) << Grupo(e.xml, c.grupo);
    EXPECT_EQ(ValidarEsquema(e.xml, SharedDir() / (c.versao < 4.0 ? kNFe310 : kNFe400)), "")
        << e.xml;
  }
}
