// Round trips: a document written, read back and written again gives the same text, in every
// layout, so nothing the writer writes is lost or changed by the reader.

#include <gtest/gtest.h>

#include <cstring>

#include "core/FscTimeZone.h"
#include "document/fcNFeR.h"
#include "tests/document/EscritaTeste.h"
#include "tests/document/NotasExemplo.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra;
using namespace fiscorra::test;
using document::TNFe;

namespace {

class IdaEVolta : public ::testing::Test {
protected:
  TzScope tz_{"America/Sao_Paulo"};
  FixedClock relogio_{core::CodificarData(2019, 5, 10)};
};

// Writes `origem`, reads the text into a new document and writes that one.
void ConferirIdaEVolta(TNFe& origem) {
  const auto primeira = Escrever(origem);
  TNFe lido;
  document::TNFeR leitor(lido);
  leitor.Leitor.SetArquivo(primeira.xml);
  ASSERT_TRUE(leitor.InterpretarXML());
  const auto segunda = Escrever(lido);
  EXPECT_EQ(segunda.xml, primeira.xml);
  EXPECT_EQ(segunda.alertas, primeira.alertas);
}

}  // namespace

TEST_F(IdaEVolta, EveryLayoutAndKind) {
  struct Caso {
    const char* nome;
    void (*montar)(TNFe&);
    double versao;  // 0: keep the example's
  } casos[] = {
      {"NF-e 4.00", NFe400, 0},
      {"NFC-e 4.00", NFCe400, 0},
      {"rich NF-e 4.00", NFeRica400, 0},
      {"NF-e 3.10 with a service item", NFe310Servico, 0},
      {"rich NF-e as 3.10", NFeRica400, 3.10},
      {"rich NF-e as 3.00", NFeRica400, 3.00},
      {"rich NF-e as 2.00", NFeRica400, 2.00},
      {"rich NF-e as 1.10", NFeRica400, 1.10},
      {"fuel with the ICMS groups of 1.10",
       [](TNFe& n) {
         NFeRica400(n);
         auto& c = n.Det.ObterItem(3).Prod.comb;
         c.ICMS.vBCICMS = 100;
         c.ICMS.vICMS = 18;
         c.ICMSInter.vBCICMSSTDest = 50;
         c.ICMSInter.vICMSSTDest = 9;
         c.ICMSCons.vBCICMSSTCons = 40;
         c.ICMSCons.vICMSSTCons = 7;
         c.ICMSCons.UFcons = "PR";
       },
       1.10},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe;
    c.montar(nfe);
    if (c.versao > 0) nfe.infNFe.SetVersao(c.versao);
    ConferirIdaEVolta(nfe);
  }
}

// A numeric code of eight zeros is read back as the code 0 itself, so the key survives.
TEST_F(IdaEVolta, NumericCodeZero) {
  TNFe nfe;
  NFCe400(nfe);
  nfe.Ide.cNF = -2;
  ConferirIdaEVolta(nfe);
  EXPECT_NE(Escrever(nfe).xml.find("<cNF>00000000</cNF>"), std::string::npos);
}

TEST_F(IdaEVolta, ProcessedDocument) {
  TNFe nfe;
  NFe400(nfe);
  Protocolo(nfe);
  ConferirIdaEVolta(nfe);
  nfe.infNFe.SetVersao(3.10);
  ConferirIdaEVolta(nfe);
}

TEST_F(IdaEVolta, EveryIcmsVariant) {
  using core::TfcCSTIcms;
  for (int cst = 0; cst <= static_cast<int>(TfcCSTIcms::cstRep60); ++cst) {
    TNFe nfe;
    NFe400(nfe);
    auto& i = nfe.Det.ObterItem(0).Imposto.ICMS;
    i.CST = static_cast<TfcCSTIcms>(cst);
    if (i.CST == TfcCSTIcms::cst45 || i.CST == TfcCSTIcms::cstVazio ||
        i.CST == TfcCSTIcms::cstICMSOutraUF || i.CST == TfcCSTIcms::cstICMSSN)
      continue;  // no variant group of their own: the reader cannot tell them apart
    i.UFST = (i.CST == TfcCSTIcms::cstPart10 || i.CST == TfcCSTIcms::cstPart90) ? "RJ" : "";
    i.vBCST = 10;
    i.vICMSST = 1;
    i.vBCSTRet = 2;
    i.vICMSSTRet = 1;
    i.vICMSDeson = 1;
    SCOPED_TRACE(cst);
    ConferirIdaEVolta(nfe);
  }
  for (int csosn = 1; csosn <= static_cast<int>(core::TfcCSOSNIcms::csosn900); ++csosn) {
    TNFe nfe;
    NFe400(nfe);
    nfe.Emit.CRT = core::TfcCRT::crtSimplesNacional;
    auto& i = nfe.Det.ObterItem(0).Imposto.ICMS;
    i.CSOSN = static_cast<core::TfcCSOSNIcms>(csosn);
    i.pCredSN = 2;
    i.vBCST = 10;
    SCOPED_TRACE(csosn);
    ConferirIdaEVolta(nfe);
  }
}

// The time-zone setting fixed at -03:00 for every date while it lives.
struct FusoManual {
  core::TTimeZoneConf anterior;
  FusoManual() {
    anterior.Assign(core::ConfigFusoHorario());
    core::ConfigFusoHorario().SetModoDeteccao(core::TTimeZoneModoDeteccao::tzManual);
    core::ConfigFusoHorario().SetTimeZoneStr("-03:00");
  }
  ~FusoManual() { core::ConfigFusoHorario().Assign(anterior); }
  FusoManual(const FusoManual&) = delete;
  FusoManual& operator=(const FusoManual&) = delete;
};

// A document read and written again keeps each date-time's own offset, whatever the setting
// says for that date today: a date of the former summer time keeps -02:00, another state's
// document keeps its own. A date-time changed after reading takes the setting's offset.
TEST_F(IdaEVolta, DateTimesKeepTheOffsetTheyWereReadWith) {
  const FusoManual fuso;  // -03:00 for every date, whatever the date
  const char* const tags[] = {"dhEmi", "dhSaiEnt", "dhCont", "dhRecbto"};
  struct Caso {
    const char* lido;     // offset in the text read
    const char* escrito;  // offset written back
  } casos[] = {{"-02:00", "-02:00"}, {"-05:00", "-05:00"}, {"+00:00", "+00:00"}, {"Z", "+00:00"}};
  TNFe modelo;
  NFe400(modelo);
  modelo.Ide.dEmi = core::CodificarDataHora(2018, 12, 1, 10, 0, 0);  // summer time in SP
  modelo.Ide.dSaiEnt = core::CodificarDataHora(2018, 12, 2, 8, 0, 0);
  modelo.Ide.dhCont = core::CodificarDataHora(2018, 12, 1, 9, 0, 0);
  modelo.Ide.xJust = "Falha de comunicacao com o servidor da SEFAZ";
  Protocolo(modelo);
  modelo.procNFe.dhRecbto = core::CodificarDataHora(2018, 12, 1, 10, 1, 0);
  const std::string texto = Escrever(modelo).xml;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.lido);
    // The same document as another program wrote it, each date-time with the case's offset.
    std::string outro = texto;
    for (const char* tag : tags) {
      const std::string fim = std::string("</") + tag + ">";
      const std::size_t p = outro.find(fim);
      ASSERT_NE(p, std::string::npos) << tag;
      outro.replace(p - 6, 6, c.lido);
    }
    TNFe lido;
    document::TNFeR leitor(lido);
    leitor.Leitor.SetArquivo(outro);
    ASSERT_TRUE(leitor.InterpretarXML());
    const std::string escrito = Escrever(lido).xml;
    for (const char* tag : tags)
      EXPECT_EQ(Grupo(escrito, tag).substr(std::strlen(tag) + 2 + 19, 6), c.escrito) << tag;
    // The emission moved a day: its offset is the setting's again, the others stay.
    lido.Ide.dEmi += 1;
    const std::string mudado = Escrever(lido).xml;
    EXPECT_NE(Grupo(mudado, "dhEmi").find("2018-12-02T10:00:00-03:00"), std::string::npos)
        << Grupo(mudado, "dhEmi");
    EXPECT_NE(Grupo(mudado, "dhSaiEnt").find(std::string("08:00:00") + c.escrito),
              std::string::npos);
    // A copy of the document keeps them too.
    TNFe copia(lido);
    EXPECT_EQ(Escrever(copia).xml, mudado);
  }
}

// Found by fuzzing: a date-time whose text holds a CDATA section, a comment or a reference (a
// signature still verifies, since XML reads the same value) keeps its offset too.
TEST_F(IdaEVolta, OffsetReadAsXmlGivesTheText) {
  const FusoManual fuso;
  // The emission as written: 2018-12-01T10:00:00-02:00, in other spellings of the same value.
  const char* const casos[] = {
      "2018-12-01T<![CDATA[10:00:00-02:00]]>",
      "<![CDATA[2018-12-01T10:00:00-02:00]]>",
      "2018-12-01T10:00:00&#45;02&#x3A;00",
      "2018-12-01T10:00:00-02<!-- fuso -->:00",
  };
  TNFe modelo;
  NFe400(modelo);
  modelo.Ide.dEmi = core::CodificarDataHora(2018, 12, 1, 10, 0, 0);
  const std::string texto = Escrever(modelo).xml;
  const std::size_t de = texto.find("<dhEmi>") + 7, ate = texto.find("</dhEmi>");
  ASSERT_LT(de, ate);
  for (const char* c : casos) {
    SCOPED_TRACE(c);
    std::string outro = texto;
    outro.replace(de, ate - de, c);
    TNFe lido;
    document::TNFeR leitor(lido);
    leitor.Leitor.SetArquivo(outro);
    ASSERT_TRUE(leitor.InterpretarXML());
    EXPECT_EQ(Grupo(Escrever(lido).xml, "dhEmi"), "<dhEmi>2018-12-01T10:00:00-02:00</dhEmi>");
  }
}
