// Whole documents written by the writer validate against the official schemas of their layout.

#include <gtest/gtest.h>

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
