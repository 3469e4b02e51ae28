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

class EsquemaNFe : public ::testing::Test {
protected:
  TzScope tz_{"America/Sao_Paulo"};
  // Import and export numbers carry a year that is checked against the current one.
  FixedClock relogio_{core::CodificarData(2019, 5, 10)};
};

const char* kNFe400 = "schemas/PL_009_V4/nfe_v4.00.xsd";
const char* kProc400 = "schemas/PL_009_V4/procNFe_v4.00.xsd";
const char* kNFe310 = "schemas/PL_008i2/nfe_v3.10.xsd";

}  // namespace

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
  copia.CopiarDe(nfe);
  const auto e = Escrever(nfe);
  EXPECT_TRUE(e.ok) << e.TodosAlertas();
  EXPECT_EQ(ValidarEsquema(e.xml, SharedDir() / kNFe400), "") << e.xml;
  EXPECT_EQ(Escrever(copia).xml, e.xml);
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
  FSC_REQUIRE_SHARED(kNFe400);
  FSC_REQUIRE_SHARED(kNFe310);
  using core::TfcCSTIcms;
  struct Caso {
    const char* nome;
    double versao;
    std::function<void(document::TNFe&)> invalido;
    std::string alerta;  // a text of the alert line
    std::function<void(document::TNFe&)> valido;
  };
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
         auto& i = n.Det.ObterItem(0).Imposto.ICMS;
         i.vBCST = 10;
         i.pICMSST = 18;
         i.vICMSST = core::Currency(1.8);
       }},
      {"ICMSPart 90 without ICMS-ST 3.10", 3.10, part90, "ID:N21/vBCST",
       [](document::TNFe& n) { n.Det.ObterItem(0).Imposto.ICMS.vICMSST = 1; }},
      {"ICMSPart 90 without own operation", 4.0,
       [&](document::TNFe& n) {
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
         n.cana.safra = "2018/2019";
         n.cana.ref = "2019/05";
         auto& dia = n.cana.fordia.Incluir();
         dia.dia = 1;
         dia.qtde = 10;
       },
       "TAG:<cana> ID:/ref() - Rejeitado pelo esquema do leiaute",
       [](document::TNFe& n) { n.cana.ref = "05/2019"; }},
  };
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
    c.invalido(nfe);
    auto e = Escrever(nfe);
    EXPECT_FALSE(e.ok);
    EXPECT_NE(e.TodosAlertas().find(c.alerta), std::string::npos) << e.TodosAlertas();
    if (c.alerta.find("vBC") != std::string::npos) {
      EXPECT_NE(e.TodosAlertas().find("Nenhum valor informado"), std::string::npos);
    }
    c.valido(nfe);
    e = Escrever(nfe);
    EXPECT_TRUE(e.ok) << e.TodosAlertas();
    EXPECT_EQ(ValidarEsquema(e.xml, SharedDir() / (c.versao < 4.0 ? kNFe310 : kNFe400)), "")
        << e.xml;
  }
}
