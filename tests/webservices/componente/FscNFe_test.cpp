// The NF-e component: status codes, layout choices, contingency addresses and the NFC-e QR-code
// text (expected values computed independently with Python's hashlib).

#include "webservices/componente/FscNFe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/DataHora.h"
#include "core/FscDFeException.h"
#include "core/FscTimeZone.h"
#include "document/fcNFe.h"
#include "tests/support/TestSupport.h"
#include "tests/webservices/ConfiguracoesTeste.h"

namespace fiscorra::webservices {
namespace {

namespace fs = std::filesystem;
using core::TfcModeloDF;
using core::TfcTipoAmbiente;
using core::TfcVersaoDF;
using core::TfcVersaoQrCode;
using core::TLayoutServicoNFe;

// Each test gets a fresh component whose schema folder holds three stub XSD files, so schema
// lookups resolve to real files without valid contents.
class FscNFeTeste : public test::AmbienteConfiguracoes {
protected:
  void SetUp() override {
    AmbienteConfiguracoes::SetUp();
    fs::create_directories(dir_ / "schemas");
    for (const char* n : {"consStatServ_v4.00.xsd", "consStatServ_v3.10.xsd", "enviNFe_v4.00.xsd"})
      test::GravarArquivo(dir_ / "schemas" / n, "<xs:schema/>");
    // The component resolves schemas against this folder; SchemaDoLayout results below begin with
    // this path.
    nfe_.Configuracoes().Arquivos().SetPathSchemas((dir_ / "schemas").string());
  }
  // Replaces the whole service table with the given INI-style text and reloads it. Sections are
  // named model_UF_environment, with H for homologation and P for production, as in "[NFe_PR_H]".
  void Tabela(const std::string& texto) {
    nfe_.Configuracoes().WebServices().Params.SetText(texto);
    // Without this reload, the new Params text would not reach the lookups that VersaoDoLayout,
    // ResolverServicoDoLayout and the NFC-e address builders make.
    nfe_.CarregarTabelaServicos(false);
  }

  TFscNFe nfe_;
};

TEST_F(FscNFeTeste, UsaAutorizacao) {
  // One row per combination of layout version, model and state code, with the expected answer.
  struct Caso {
    TfcVersaoDF versao;
    TfcModeloDF modelo;
    int uf;
    bool esperado;
  } casos[] = {
      {TfcVersaoDF::ve310, TfcModeloDF::moNFCe, 13, false},
      {TfcVersaoDF::ve310, TfcModeloDF::moNFCe, 35, true},
      {TfcVersaoDF::ve310, TfcModeloDF::moNFe, 13, true},
      {TfcVersaoDF::ve300, TfcModeloDF::moNFe, 35, false},
      {TfcVersaoDF::ve200, TfcModeloDF::moNFCe, 35, false},
      {TfcVersaoDF::ve400, TfcModeloDF::moNFCe, 13, true},
  };
  // The streamed version, model and UF name the failing row, since all rows share one assertion.
  for (const auto& k : casos)
    EXPECT_EQ(nfe_.UsaAutorizacao(k.versao, k.modelo, k.uf), k.esperado)
        << static_cast<int>(k.versao) << " " << static_cast<int>(k.modelo) << " " << k.uf;
}

// Three disjoint groups. Accepted codes are also "to be handled"; cancellation codes are never
// accepted; the codes in the last group belong to neither set.
TEST_F(FscNFeTeste, StatusCodeSets) {
  for (int c : {100, 110, 150, 301, 302, 303}) {
    EXPECT_TRUE(nfe_.StatusDeAceite(c)) << c;
    EXPECT_TRUE(nfe_.StatusDeTratamento(c)) << c;
    EXPECT_FALSE(nfe_.StatusDeCancelamento(c)) << c;
  }
  for (int c : {101, 151, 155}) {
    EXPECT_TRUE(nfe_.StatusDeCancelamento(c)) << c;
    EXPECT_FALSE(nfe_.StatusDeAceite(c)) << c;
  }
  for (int c : {0, 102, 135, 204, 999}) {
    EXPECT_FALSE(nfe_.StatusDeAceite(c)) << c;
    EXPECT_FALSE(nfe_.StatusDeCancelamento(c)) << c;
  }
}

TEST_F(FscNFeTeste, MudarStatusFiresOnlyOnChangeAndMailDispatchReturnsToIdle) {
  std::vector<int> vistos;
  // The callback reads CodigoStatus at the moment it fires, so vistos records the state after each
  // change.
  nfe_.OnStatusChange = [&](core::TFscComponent* s) {
    EXPECT_EQ(s, &nfe_);
    vistos.push_back(nfe_.CodigoStatus());
  };
  EXPECT_EQ(nfe_.CodigoStatus(), 0);
  nfe_.MudarStatus(status::stNFeConsulta);
  // A second change to the same status must not fire; the expected list therefore holds only two
  // entries, 4 then 0.
  nfe_.MudarStatus(status::stNFeConsulta);
  nfe_.MudarStatus(status::stIdle);
  EXPECT_EQ(vistos, (std::vector<int>{4, 0}));

  vistos.clear();
  // With no documents or attachments, the dispatch fails, yet the status still passes through the
  // mail state (9) and returns to idle (0) before the exception leaves.
  EXPECT_THROW(nfe_.DespacharEmail("a@b.c", "x", nullptr, nullptr, nullptr, nullptr, ""),
               core::EFscDFeException);
  EXPECT_EQ(vistos, (std::vector<int>{9, 0}));
}

TEST_F(FscNFeTeste, NamesOfModelSchemaAndNamespace) {
  EXPECT_EQ(nfe_.NomeModeloDFe(), "NFe");
  nfe_.Configuracoes().Geral().SetModeloDF(TfcModeloDF::moNFCe);
  EXPECT_EQ(nfe_.NomeModeloDFe(), "NFCe");
  EXPECT_EQ(nfe_.NomeSchemaDoServico("NfeStatusServico"), "consStatServ");
  // A key with no schema of its own, here the QR-code address, maps to an empty name.
  EXPECT_EQ(nfe_.NomeSchemaDoServico("URL-QRCode"), "");
  EXPECT_EQ(nfe_.NamespaceDFe(), "http://www.portalfiscal.inf.br/nfe");
  const std::string pasta = nfe_.Configuracoes().Arquivos().PathSchemas();
  // The expectations show 3.5 resolving to the 3.10 stub file. For 2.0 no stub is written in
  // SetUp, so the result is empty.
  EXPECT_EQ(nfe_.SchemaDoLayout(TLayoutServicoNFe::svNfeStatusServico, 3.5),
            pasta + "consStatServ_v3.10.xsd");
  EXPECT_EQ(nfe_.SchemaDoLayout(TLayoutServicoNFe::svNfeStatusServico, 2.0), "");
}

TEST_F(FscNFeTeste, VersionAndAddressOfALayout) {
  // Only the production section exists for SVC-RS, which is why the environment is switched to
  // production before that lookup.
  Tabela(
      "[NFe_PR_H]\r\nNfeStatusServico_3.10=https://pr/310\r\nNfeStatusServico_4.00=https://pr/400\r\n"
      "[NFe_SVC-AN_H]\r\nNfeStatusServico_4.00=https://svcan/400\r\n"
      "[NFe_SVC-RS_P]\r\nNfeStatusServico_4.00=https://svcrs/400\r\n");
  auto& c = nfe_.Configuracoes();
  c.WebServices().SetUF("PR");
  // With no version set, the default layout resolves to 4.00; setting VersaoDF to 3.10 changes the
  // answer.
  EXPECT_EQ(nfe_.VersaoDoLayout(TLayoutServicoNFe::svNfeStatusServico), "4.00");
  c.Geral().VersaoDF = TfcVersaoDF::ve310;
  EXPECT_EQ(nfe_.VersaoDoLayout(TLayoutServicoNFe::svNfeStatusServico), "3.10");

  const auto resolver = [&] {
    // Sentinel values show that every output is overwritten: the version and URL come from the
    // table, while the namespace and SOAP action come back empty.
    double versao = -1;
    std::string url = "x", ns = "x", soap = "x";
    nfe_.ResolverServicoDoLayout(TLayoutServicoNFe::svNfeStatusServico, versao, url, ns, soap);
    EXPECT_EQ(ns, "");
    EXPECT_EQ(soap, "");
    return std::make_pair(url, versao);
  };
  c.Geral().VersaoDF = TfcVersaoDF::ve400;
  EXPECT_EQ(resolver(), std::make_pair(std::string("https://pr/400"), 4.0));
  // Contingency emission redirects the lookup from the state's own section to the SVC section,
  // which has only a 4.00 entry.
  c.Geral().FormaEmissao = core::TfcTipoEmissao::teSVCAN;
  EXPECT_EQ(resolver().first, "https://svcan/400");
  c.Geral().FormaEmissao = core::TfcTipoEmissao::teSVCRS;
  c.WebServices().Ambiente = TfcTipoAmbiente::taProducao;
  EXPECT_EQ(resolver().first, "https://svcrs/400");
}

// --- NFC-e addresses -------------------------------------------------------------------------------

constexpr const char* kTabelaNFCe =
    "[NFCe_SP_H]\r\n"
    "URL-QRCode=https://qr.sp/qr?x=1\r\n"
    "URL-QRCode_2.00=https://qr.sp/qrcode\r\n"
    "URL-ConsultaNFCe=www.sp/consulta\r\n"
    "URL-ConsultaNFCe_2.00=www.sp/consulta2\r\n"
    "[NFCe_RJ_P]\r\n"
    "Usar=NFCe_SVRS_P\r\n"
    "URL-QRCode=https://qr.rj/q\r\n"
    "[NFCe_SVRS_P]\r\n"
    "NfeStatusServico_4.00=https://svrs\r\n";

// Builds NFC-e QR texts from a fixed table with CSC "CSCTESTE" and CSC id "1". The time-zone
// detection mode is global, so it is saved in SetUp and restored in TearDown for later tests.
class QRCodeTeste : public FscNFeTeste {
protected:
  void SetUp() override {
    FscNFeTeste::SetUp();
    Tabela(kTabelaNFCe);
    auto& g = nfe_.Configuracoes().Geral();
    g.SetModeloDF(TfcModeloDF::moNFCe);
    g.SetCSC("CSCTESTE");
    g.SetIdCSC("1");
    // The offset written is the state's own (SP and RJ: -03:00 in 2025).
    modoAnterior_ = core::ConfigFusoHorario().ModoDeteccao();
    // tzUF takes the offset from the state code passed to MontarURLQRCode, not from the machine's
    // zone.
    core::ConfigFusoHorario().SetModoDeteccao(core::TTimeZoneModoDeteccao::tzUF);
  }
  void TearDown() override { core::ConfigFusoHorario().SetModoDeteccao(modoAnterior_); }
  core::TTimeZoneModoDeteccao modoAnterior_{};
  // Fixed inputs: emission on 2025-01-21 at 10:30, vNF 105000 units written "10.50", vICMS 18900
  // units written "1.89", so DeUnidades counts ten-thousandths. The digest value is "abc=".
  std::string QR(int uf, TfcTipoAmbiente amb, const std::string& chave, const std::string& dest,
                 double versao) {
    return nfe_.MontarURLQRCode(uf, amb, chave, dest, core::CodificarDataHora(2025, 1, 21, 10, 30, 0),
                                core::Currency::DeUnidades(105000),
                                core::Currency::DeUnidades(18900), "abc=", versao);
  }
};

TEST_F(QRCodeTeste, Version1LowerCaseForSaoPauloAndNoEmptyConsumer) {
  nfe_.Configuracoes().Geral().VersaoQRCode = TfcVersaoQrCode::veqr100;
  // The table URL already has "?x=1", so parameters follow with "&". A consumer of only spaces
  // counts as none and no cDest is written. In version 1 the CSC id "1" becomes cIdToken=000001.
  EXPECT_EQ(QR(35, TfcTipoAmbiente::taHomologacao,
               "NFe35250111222333000181650010000001231123456785", "  ", 4.0),
            "https://qr.sp/qr?x=1&chNFe=35250111222333000181650010000001231123456785&nVersao=100"
            "&tpAmb=2&dhEmi=323032352d30312d32315431303a33303a30302d30333a3030&vNF=10.50&vICMS=1.89"
            "&digVal=6162633d&cIdToken=000001&cHashQRCode=C9F07DE72699FE0E3AB10B0C62278EBFF49B8626");
}

TEST_F(QRCodeTeste, Version1UpperCaseElsewhereWithConsumer) {
  // Layout 3.10 always takes QR version 1, whatever the setting.
  nfe_.Configuracoes().Geral().VersaoQRCode = TfcVersaoQrCode::veqr200;
  EXPECT_EQ(QR(33, TfcTipoAmbiente::taProducao, "33250111222333000181650010000001231123456780",
               " 12345678909 ", 3.10),
            "https://qr.rj/q?chNFe=33250111222333000181650010000001231123456780&nVersao=100"
            "&tpAmb=1&cDest=12345678909&dhEmi=323032352D30312D32315431303A33303A30302D30333A3030"
            "&vNF=10.50&vICMS=1.89&digVal=6162633D&cIdToken=000001"
            "&cHashQRCode=E97CABB03DC2E9D2DEB8FDF534A2853DD7E91156");
}

TEST_F(QRCodeTeste, Version2OnlineAndOffline) {
  nfe_.Configuracoes().Geral().VersaoQRCode = TfcVersaoQrCode::veqr200;
  // Online form: key|2|2|1|hash. The CSC id is written "1", with no padding.
  EXPECT_EQ(QR(35, TfcTipoAmbiente::taHomologacao,
               "35250111222333000181650010000001231123456785", "", 4.0),
            "https://qr.sp/qrcode?p=35250111222333000181650010000001231123456785|2|2|1|"
            "7E4612880ADC3B1D4A61309B079F65EBD1FCDDE6");
  // This key differs from the online one only in the digit after the number (9 instead of 1). That
  // digit selects the offline form, which adds day 21, vNF 10.50 and the digest value in hex
  // before the CSC id.
  EXPECT_EQ(QR(35, TfcTipoAmbiente::taHomologacao,
               "35250111222333000181650010000001239123456780", "", 4.0),
            "https://qr.sp/qrcode?p=35250111222333000181650010000001239123456780|2|2|21|10.50|"
            "6162633d|1|F696C307145EFCCCC2E63CACDD1C776CC65F6572");
}

TEST_F(QRCodeTeste, WithoutCSCASubstituteFromTheKeyIsUsed) {
  // With an empty CSC, the prefix stays the same but the last 40 characters differ from the hash
  // made with "CSCTESTE".
  nfe_.Configuracoes().Geral().SetCSC("");
  nfe_.Configuracoes().Geral().VersaoQRCode = TfcVersaoQrCode::veqr200;
  const std::string qr = QR(35, TfcTipoAmbiente::taHomologacao,
                            "35250111222333000181650010000001231123456785", "", 4.0);
  EXPECT_EQ(qr.rfind("https://qr.sp/qrcode?p=35250111222333000181650010000001231123456785|2|2|1|", 0),
            0u);
  EXPECT_NE(qr.substr(qr.size() - 40), "7E4612880ADC3B1D4A61309B079F65EBD1FCDDE6");
  // A key too short for the substitute still gives a text, not a crash.
  EXPECT_NO_THROW(QR(35, TfcTipoAmbiente::taHomologacao, "123", "", 4.0));
}

// Version 2 with layout 4.0 reads the "_2.00" entry. Layout 3.10, or QR version 000, reads the
// plain "URL-ConsultaNFCe".
TEST_F(QRCodeTeste, ConsultAddressFollowsTheQrVersion) {
  auto& g = nfe_.Configuracoes().Geral();
  g.VersaoQRCode = TfcVersaoQrCode::veqr200;
  EXPECT_EQ(nfe_.MontarURLConsultaNFCe(35, TfcTipoAmbiente::taHomologacao, 4.0), "www.sp/consulta2");
  EXPECT_EQ(nfe_.MontarURLConsultaNFCe(35, TfcTipoAmbiente::taHomologacao, 3.10), "www.sp/consulta");
  g.VersaoQRCode = TfcVersaoQrCode::veqr000;
  EXPECT_EQ(nfe_.MontarURLConsultaNFCe(35, TfcTipoAmbiente::taHomologacao, 4.0), "www.sp/consulta");
  // RJ holds no consult page and its authoriser neither.
  EXPECT_THROW(nfe_.MontarURLConsultaNFCe(33, TfcTipoAmbiente::taProducao, 4.0),
               core::EFscDFeException);
}

// The codes above (their hashes computed with hashlib) set against the document they were made
// from, and against what it is not: every field is the document's or the code is refused naming
// it; the hash is checked with the CSC of its holder only.
TEST_F(QRCodeTeste, ACodeIsCheckedFieldByFieldAgainstItsDocument) {
  const std::string online = "35250111222333000181650010000001231123456785";
  const std::string offline = "35250111222333000181650010000001239123456780";
  const std::string v1 =
      "https://qr.sp/qr?x=1&chNFe=" + online + "&nVersao=100&tpAmb=2&dhEmi="
      "323032352d30312d32315431303a33303a30302d30333a3030&vNF=10.50&vICMS=1.89&digVal=6162633d"
      "&cIdToken=000001&cHashQRCode=C9F07DE72699FE0E3AB10B0C62278EBFF49B8626";
  const std::string v2 = "https://qr.sp/qrcode?p=" + online + "|2|2|1|7E4612880ADC3B1D4A61309B079F65EBD1FCDDE6";
  const std::string v2Offline = "https://qr.sp/qrcode?p=" + offline +
                                "|2|2|21|10.50|6162633d|1|F696C307145EFCCCC2E63CACDD1C776CC65F6572";
  // Replaces the first occurrence only. std::string::replace throws std::out_of_range if de does
  // not occur in t, so each case's search text must be present.
  const auto trocar = [](std::string t, const std::string& de, const std::string& para) {
    return t.replace(t.find(de), de.size(), para);
  };
  struct Caso {
    const char* nome;
    std::string qrCode;
    // Refusal texts are matched by substring, so each entry need only hold a distinctive part of
    // the message.
    std::string recusa;  // a part of the refusal; empty: the code is the document's
    // Left empty, the case is checked against the base document built in the loop. Otherwise the
    // function edits that document, for example its key or totals.
    std::function<void(document::TNFe&)> documento = {};
  };
  const Caso casos[] = {
      {"version 2", v2, ""},
      {"version 2, its hash in lower case", trocar(v2, "7E4612880ADC", "7e4612880adc"), ""},
      {"version 2, offline", v2Offline, "", [&](document::TNFe& n) { n.infNFe.ID = "NFe" + offline; }},
      {"version 1 after the page's own parameter", v1, ""},
      {"version 1 of a consumer the document does not name", trocar(v1, "&dhEmi=", "&cDest=12345678909&dhEmi="),
       "identifica um consumidor (cDest 12345678909)"},
      {"version 1 without the consumer the document names", v1, "não tem o consumidor (cDest 12345678909)",
       [](document::TNFe& n) { n.Dest.CNPJCPF = "12345678909"; }},
      {"version 1 of another emission time", trocar(v1, "2d30333a3030", "2d30323a3030"),
       "a emissão (dhEmi) do QR Code, 2025-01-21T10:30:00-02:00, não é a do documento, 2025-01-21T10:30:00-03:00"},
      {"version 1 of another vICMS", trocar(v1, "vICMS=1.89", "vICMS=0.00"), "o ICMS (vICMS) do QR Code, 0.00"},
      {"version 1 without vICMS", trocar(v1, "&vICMS=1.89", ""), "não tem o parâmetro \"vICMS\""},
      {"version 1 in another order", trocar(trocar(v1, "&vNF=10.50", ""), "&digVal=", "&vNF=10.50&digVal="),
       "não estão na ordem"},
      {"version 1 with a CSC id of five digits", trocar(v1, "cIdToken=000001", "cIdToken=00001"), "seis dígitos"},
      {"version 2 with a CSC id of leading zeros", trocar(v2, "|1|7E46", "|01|7E46"), "sem zeros à esquerda"},
      {"version 2 of a layout 3.10 document", v2, "leiaute 3.10",
       [](document::TNFe& n) { n.infNFe.SetVersao(3.10); }},
      {"version 2 of another day", trocar(v2Offline, "|21|", "|22|"), "o dia da emissão no QR Code, \"22\"",
       [&](document::TNFe& n) { n.infNFe.ID = "NFe" + offline; }},
      {"version 2 without the offline fields", "https://qr.sp/qrcode?p=" + offline + "|2|2|1|" + std::string(40, 'A'),
       "não tem o dia, o vNF e o digVal", [&](document::TNFe& n) { n.infNFe.ID = "NFe" + offline; }},
      // The page over http where the table says https is the same page; another host is not.
      {"version 2 at the page over http", trocar(v2, "https://", "http://"), ""},
      {"version 2 at another host", trocar(v2, "qr.sp/", "qr.sp.example/"), "não é o endereço de consulta"},
      // A value written without its decimals ("0", "10"), as the code's schema admits, is the
      // same value; the hash covers the text as written.
      {"version 1 whose vICMS of zero is written 0",
       trocar(trocar(v1, "vICMS=1.89", "vICMS=0"), "C9F07DE72699FE0E3AB10B0C62278EBFF49B8626",
              "063528294113A75287D7D95DD2A48E3FFDE8EC5F"),
       "", [](document::TNFe& n) { n.Total.ICMSTot.vICMS = core::Currency(); }},
      {"version 2, offline, whose vNF of 10.00 is written 10",
       "https://qr.sp/qrcode?p=" + offline + "|2|2|21|10|6162633d|1|522FE60107B21D5D72A004E23C235BAC5351E203", "",
       [&](document::TNFe& n) {
         // Both the key and the total must change together: the offline code carries day 21 and
         // vNF written "10", and it is checked against 100000 units (10.00).
         n.infNFe.ID = "NFe" + offline;
         n.Total.ICMSTot.vNF = core::Currency::DeUnidades(100000);
       }},
      {"version 2, offline, of 10 for a sale of 10.50",
       "https://qr.sp/qrcode?p=" + offline + "|2|2|21|10|6162633d|1|522FE60107B21D5D72A004E23C235BAC5351E203",
       "o valor total (vNF) do QR Code, 10, não é o do documento, 10.50",
       [&](document::TNFe& n) { n.infNFe.ID = "NFe" + offline; }},
  };
  // Every case builds a new document that matches the codes above: state 35, homologation, emitter
  // 11222333000181, the same date and totals.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    document::TNFe n;
    n.infNFe.ID = "NFe" + online;
    n.infNFe.SetVersao(4.00);
    n.Ide.cUF = 35;
    n.Ide.tpAmb = TfcTipoAmbiente::taHomologacao;
    n.Ide.dEmi = core::CodificarDataHora(2025, 1, 21, 10, 30, 0);
    n.Emit.CNPJCPF = "11222333000181";
    n.Total.ICMSTot.vNF = core::Currency::DeUnidades(105000);
    n.Total.ICMSTot.vICMS = core::Currency::DeUnidades(18900);
    // The adjustment runs after the base fields and before the QR text is attached, so it can
    // override any of them.
    if (c.documento) c.documento(n);
    n.infNFeSupl.qrCode = c.qrCode;
    // The CSC holder matches the document's emitter, state and environment, so the hash is
    // verified with the configured CSC.
    nfe_.TitularDoCSC = {"11222333000181", 35, TfcTipoAmbiente::taHomologacao};
    const TConferenciaQRCode r = nfe_.ConferirQRCode(n, "abc=");
    if (c.recusa.empty()) {
      EXPECT_EQ(r.Recusa, "");
      EXPECT_EQ(r.HashNaoConferido, "");
    } else {
      // On refusal only the message is checked; HashNaoConferido is not asserted here.
      EXPECT_NE(r.Recusa.find(c.recusa), std::string::npos) << r.Recusa;
    }
    // Without a holder every other field is checked alike, and the hash is named as unchecked.
    nfe_.TitularDoCSC = {};
    const TConferenciaQRCode semCSC = nfe_.ConferirQRCode(n, "abc=");
    EXPECT_NE(semCSC.Recusa.find(c.recusa), std::string::npos) << semCSC.Recusa;
    EXPECT_EQ(semCSC.Recusa.find("cHashQRCode"), std::string::npos) << semCSC.Recusa;
    // When another field already refuses the code, HashNaoConferido stays empty; the note appears
    // only for codes that pass every other check.
    EXPECT_EQ(semCSC.HashNaoConferido, c.recusa.empty() ? "não há CSC configurado para conferi-lo" : "");
  }
}

}  // namespace
}  // namespace fiscorra::webservices
