// DF-e distribution: the three forms of the distDFeInt request (checked by xmllint against the
// official schema), the envelope without header, and the retDistDFeInt answer whose documents
// are compressed here by Python's gzip and zlib and Base64-encoded: fields, names, saved files,
// summary text, and the failures of damaged data.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/DataHora.h"
#include "core/FscDFeException.h"
#include "tests/webservices/RespostaTeste.h"
#include "tests/webservices/ServicosTeste.h"
#include "webservices/mensagens/fcDistDFeInt.h"
#include "webservices/mensagens/fcRetDistDFeInt.h"

namespace fiscorra::webservices {
namespace {

namespace fs = std::filesystem;
using core::TSchemaDFe;

// Access key shared by every document below. The third request case shows it passes the writer's
// key check, while "ruim", which differs only in the last digit, fails that check. Tests expect
// this key verbatim in fields, Ids and file names.
constexpr const char* kChave = "35250111222333000181550010000001231000000012";
// Prefix that a failure of this service carries before its cause; the transport case at the end
// expects it followed by "Erro ao Transmitir".
constexpr const char* kFalha =
    "WebService Distribuição de DFe:\r\n- Inativo ou Inoperante tente novamente.\r\n";

// Summary of an invoice with its namespace but no XML declaration, so the stored XML must gain
// one. The escaped ampersand must come back as "&", tpNF 1 as tnSaida and cSitNFe 2 as sitDFe2.
const std::string kResNFe =
    std::string("<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>") +
    kChave +
    "</chNFe><CNPJ>11222333000181</CNPJ><xNome>EMPRESA &amp; FILHOS</xNome>"
    "<IE>110042490114</IE><dhEmi>2025-01-20T10:00:00-03:00</dhEmi><tpNF>1</tpNF>"
    "<vNF>1234.56</vNF><digVal>YWJj</digVal><dhRecbto>2025-01-20T10:00:05-03:00</dhRecbto>"
    "<nProt>135250000000001</nProt><cSitNFe>2</cSitNFe></resNFe>";

// Event summary that already starts with a declaration and has no namespace, so the reader must
// keep a single declaration in front. Its author is a CPF, which lands in CNPJCPF, and its numeric
// character references must decode to "Confirmação da Operação".
const std::string kResEvento =
    std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><resEvento versao=\"1.01\">"
                "<cOrgao>91</cOrgao><CPF>12345678909</CPF><chNFe>") +
    kChave +
    "</chNFe><dhEvento>2025-01-20T11:00:00-03:00</dhEvento><tpEvento>210200</tpEvento>"
    "<nSeqEvento>1</nSeqEvento><xEvento>Confirma&#231;&#227;o da Opera&#231;&#227;o</xEvento>"
    "<dhRecbto>2025-01-20T11:00:01-03:00</dhRecbto><nProt>891250000000002</nProt></resEvento>";

// Processed invoice whose protocol status is the argument: 101 yields sitDFe3 and 135 leaves
// sitDFe1. In both, tpNF 0 reads as tnEntrada and the 10.50 total as Currency 10.5; the file name
// it gets ends in "-nfe.xml".
std::string NfeProc(int cStat) {
  return std::string("<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                     "<NFe><infNFe versao=\"4.00\" Id=\"NFe") +
         kChave +
         "\"><ide><tpNF>0</tpNF><dhEmi>2025-01-19T09:30:00-03:00</dhEmi></ide><emit>"
         "<CNPJ>11222333000181</CNPJ><xNome>EMISSOR LTDA</xNome><IE>110042490114</IE></emit>"
         "<dest><CNPJ>11222333000181</CNPJ></dest><total><ICMSTot><vNF>10.50</vNF></ICMSTot>"
         "</total></infNFe></NFe><protNFe versao=\"4.00\"><infProt><digVal>ZGln</digVal>"
         "<dhRecbto>2025-01-19T09:30:02-03:00</dhRecbto><nProt>135250000000003</nProt><cStat>" +
         std::to_string(cStat) + "</cStat></infProt></protNFe></nfeProc>";
}

// Processed cancellation event. Its Id is "ID110111" plus the key plus sequence "01", which is
// also how its saved file name starts; the retEvento part supplies the Id, cStat 135 and
// dhRegEvento read back later.
const std::string kProcEvento =
    std::string("<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID110111") +
    kChave +
    "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + kChave +
    "</chNFe><dhEvento>2025-01-20T12:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
    "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
    "<descEvento>Cancelamento</descEvento><nProt>135250000000003</nProt>"
    "<xJust>Pedido cancelado &amp; devolvido</xJust></detEvento></infEvento></evento>"
    "<retEvento versao=\"1.00\"><infEvento Id=\"ID135250000000004\"><tpAmb>2</tpAmb>"
    "<verAplic>SP_EVENTOS</verAplic><cOrgao>35</cOrgao><cStat>135</cStat>"
    "<xMotivo>Evento registrado</xMotivo><chNFe>" + kChave +
    "</chNFe><tpEvento>110111</tpEvento><xEvento>Cancelamento</xEvento>"
    "<nSeqEvento>1</nSeqEvento><dhRegEvento>2025-01-20T12:00:03-03:00</dhRegEvento>"
    "<nProt>135250000000004</nProt></infEvento></retEvento></procEventoNFe>";

// Fixture for the service. The base class provides nfe_, the scripted SOAP answer resposta_, the
// recorded sends envios_ and the temporary folder dir_; SetUp points the distribution service at a
// test URL and fills in the interested party.
class DistTeste : public test::ServicosTeste {
protected:
  void SetUp() override {
    ServicosTeste::SetUp();
    // A skipping base must stop here, or the schema requirement and the configuration below would
    // still run in a skipped test.
    if (IsSkipped()) return;
    FSC_REQUIRE_SHARED("schemas/PL_009_V4/distDFeInt_v1.01.xsd");
    // The service table is loaded from this text, so the only distribution address is the test URL
    // that the request test compares with envios_.
    nfe_.Configuracoes().WebServices().Params.SetText(
        "[NFe_AN_H]\nNFeDistribuicaoDFe_1.01=https://an.teste/ws/NFeDistribuicaoDFe.asmx\n");
    nfe_.CarregarTabelaServicos(false);
    // The request writer needs an interested party; every request in the fixture is built for this
    // CNPJ, and cUFAutor 35 is set with it.
    Dist().CNPJCPF = "11222333000181";
    Dist().cUFAutor = 35;
  }
  TDistribuicaoDFe& Dist() { return *nfe_.WebServices().DistribuicaoDFe; }

  // The document compressed by Python (gzip or zlib) and Base64-encoded.
  std::string Compactado(const std::string& documento, const char* modo) {
    // The document goes through a file so that Python reads its bytes untouched; modo names the
    // Python module ("gzip" or "zlib") whose compress() runs before Base64. EXPECT is used instead
    // of ASSERT because ASSERT only works in void functions: on failure the output, possibly
    // empty, is still returned.
    const auto arquivo = dir_.path() / "documento.xml";
    test::GravarArquivo(arquivo, documento);
    std::string saida;
    const std::string script =
        std::string("import sys,gzip,zlib,base64; d=open(sys.argv[1],'rb').read(); ") +
        "sys.stdout.write(base64.b64encode(" + modo + ".compress(d)).decode())";
    EXPECT_EQ(test::RunCommand("/usr/bin/python3 -c " + test::Aspas(script) + " " +
                                   test::Aspas(arquivo.string()),
                               &saida, false),
              0);
    return saida;
  }

  // One entry of loteDistDFeInt with the content inserted exactly as given, so tests can pass
  // Base64 that is deliberately invalid.
  static std::string DocZip(const std::string& nsu, const std::string& schema,
                            const std::string& conteudo) {
    return "<docZip NSU=\"" + nsu + "\" schema=\"" + schema + "\">" + conteudo + "</docZip>";
  }

  // Reads a retDistDFeInt text directly, without the service; any other root makes LerResposta
  // throw core::Exception, as the last test checks.
  static TRetDistDFeInt LerDist(const std::string& texto) {
    return test::LerResposta(texto, {"retDistDFeInt"}, [](const TElementoResposta& e) {
      return LerRetDistDFeInt(e, "NFe");
    });
  }

  // Answer with ultNSU fixed at 206 and maxNSU at 210; with no documents, loteDistDFeInt is left
  // out, as in a 137 answer.
  static std::string Ret(int cStat, const std::string& docs) {
    return "<retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\">"
           "<tpAmb>2</tpAmb><verAplic>1.5.11</verAplic><cStat>" + std::to_string(cStat) +
           "</cStat><xMotivo>Documento(s) localizado(s)</xMotivo>"
           "<dhResp>2025-01-21T12:00:00-03:00</dhResp><ultNSU>000000000000206</ultNSU>"
           "<maxNSU>000000000000210</maxNSU>" +
           (docs.empty() ? std::string() : "<loteDistDFeInt>" + docs + "</loteDistDFeInt>") +
           "</retDistDFeInt>";
  }
};

// The request takes one of three forms. An NSU gives consNSU even when a key and ultNSU are also
// set; a key alone gives consChNFe; nothing at all gives distNSU. cUFAutor 0 leaves its tag out.
// Every NSU is written with 15 digits, so "123" becomes 000000000000123 and extra leading zeros
// are dropped; more than 15 significant digits, or a letter, gives zero.
TEST(DistDFeInt, FormasDaRequisicaoENSUCom15Digitos) {
  struct Caso {
    const char *nsu, *chave, *ult;
    int cUFAutor;
    const char* esperado;
  } casos[] = {
      {"123", "", "", 35,
       "<cUFAutor>35</cUFAutor><CNPJ>11222333000181</CNPJ><consNSU><NSU>000000000000123</NSU>"
       "</consNSU>"},
      {"123", kChave, "9", 0, "<CNPJ>11222333000181</CNPJ><consNSU><NSU>000000000000123</NSU>"
                              "</consNSU>"},
      {"", kChave, "9", 0,
       "<CNPJ>11222333000181</CNPJ><consChNFe><chNFe>35250111222333000181550010000001231000000012"
       "</chNFe></consChNFe>"},
      {"", "", "", 0, "<CNPJ>11222333000181</CNPJ><distNSU><ultNSU>000000000000000</ultNSU>"
                      "</distNSU>"},
      // An NSU has 15 digits: past 2^31 and up to the last 15-digit number it goes as it is.
      {"", "", "3000000000", 0,
       "<CNPJ>11222333000181</CNPJ><distNSU><ultNSU>000003000000000</ultNSU></distNSU>"},
      {"", "", "2147483647", 0,
       "<CNPJ>11222333000181</CNPJ><distNSU><ultNSU>000002147483647</ultNSU></distNSU>"},
      {"", "", "000002147483648", 0,
       "<CNPJ>11222333000181</CNPJ><distNSU><ultNSU>000002147483648</ultNSU></distNSU>"},
      {"999999999999999", "", "", 0,
       "<CNPJ>11222333000181</CNPJ><consNSU><NSU>999999999999999</NSU></consNSU>"},
      {"", "", "0000999999999999999", 0,
       "<CNPJ>11222333000181</CNPJ><distNSU><ultNSU>999999999999999</ultNSU></distNSU>"},
      // Not an NSU (the service refuses these before writing): 0.
      {"", "", "1000000000000000", 0,
       "<CNPJ>11222333000181</CNPJ><distNSU><ultNSU>000000000000000</ultNSU></distNSU>"},
      {"", "", "12a", 0, "<CNPJ>11222333000181</CNPJ><distNSU><ultNSU>000000000000000</ultNSU>"
                         "</distNSU>"},
  };
  for (const auto& c : casos) {
    // The third and fourth arguments name the key element and its group, as the expected
    // chNFe/consChNFe output shows. The last argument is written verbatim into the root tag. A
    // non-empty fifth argument wraps the document in an element of that name, as "ruim" shows.
    TDistDFeInt d("1.01", true, "chNFe", "consChNFe", "", "xmlns=\"urn:n\"");
    d.CNPJCPF = "11222333000181";
    d.NSU = c.nsu;
    d.chDFe = c.chave;
    d.ultNSU = c.ult;
    d.cUFAutor = c.cUFAutor;
    // Each case must build without alerts; on failure the alert list is printed.
    EXPECT_TRUE(d.MontarXML()) << d.Gerador.ListaDeAlertas.Text();
    EXPECT_EQ(d.Gerador.ArquivoFormatoXML, "<distDFeInt xmlns=\"urn:n\" versao=\"1.01\">"
                                           "<tpAmb>2</tpAmb>" + std::string(c.esperado) +
                                               "</distDFeInt>");
  }
  // An 11-digit party is written as CPF. A key with a wrong check digit makes MontarXML return
  // false with an alert, yet the XML is still produced, key group included, inside the "fora"
  // wrapper.
  TDistDFeInt ruim("1.01", false, "chNFe", "consChNFe", "fora", "xmlns=\"urn:n\"");
  ruim.CNPJCPF = "12345678909";
  ruim.chDFe = "35250111222333000181550010000001231000000013";
  EXPECT_FALSE(ruim.MontarXML());
  EXPECT_NE(ruim.Gerador.ListaDeAlertas.Text().find("Chave do DFe inválida"), std::string::npos);
  // rfind(text, 0) == 0 is a starts-with test; the same idiom appears throughout these files.
  EXPECT_EQ(ruim.Gerador.ArquivoFormatoXML.rfind("<fora><distDFeInt ", 0), 0u);
  EXPECT_NE(ruim.Gerador.ArquivoFormatoXML.find("<CPF>12345678909</CPF><consChNFe>"),
            std::string::npos);
}

TEST_F(DistTeste, RequisicaoValidaSemCabecalhoNoCorpoDaDistribuicao) {
  FSC_REQUIRE_TOOL("xmllint");
  // Spaces around the key: the request built from it must still pass the schema check below.
  Dist().chNFe = std::string(" ") + kChave + " ";
  // A 137 answer comes without loteDistDFeInt; the result element named here is the one the SOAP
  // reader looks for.
  resposta_ = RespostaSoap(Ret(137, ""), "nfeDistDFeInteresseResult");
  EXPECT_TRUE(Dist().Processar());  // 137: nothing found, still a success
  ASSERT_EQ(envios_.size(), 1u);
  const std::string ns = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe";
  EXPECT_EQ(envios_[0].url, "https://an.teste/ws/NFeDistribuicaoDFe.asmx");
  EXPECT_EQ(envios_[0].acao, ns + "/nfeDistDFeInteresse");
  const std::string& env = envios_[0].dados;
  // The distribution envelope carries no SOAP header at all, not even an empty one.
  EXPECT_EQ(env.find("Header"), std::string::npos) << env;
  EXPECT_NE(env.find("<soap12:Body><nfeDistDFeInteresse xmlns=\"" + ns +
                     "\"><nfeDadosMsg><distDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                     "versao=\"1.01\">"),
            std::string::npos)
      << env;
  // statusDuranteEnvio_ is recorded by the fixture at send time, so this is the status while the
  // request was in flight, not after Processar returned.
  EXPECT_EQ(statusDuranteEnvio_, status::stDistDFeInt);

  std::string distDFeInt = Dist().MensagemDados;
  // 13 is the length of "<nfeDadosMsg>" and 14 the length of "</nfeDadosMsg>". Cutting both leaves
  // distDFeInt alone, which is what the schema describes; this arithmetic only holds while the
  // wrapper tag has no attributes.
  distDFeInt = distDFeInt.substr(13, distDFeInt.size() - 13 - 14);  // without nfeDadosMsg
  const auto arquivo = dir_.path() / "distDFeInt.xml";
  test::GravarArquivo(arquivo, distDFeInt);
  std::string saida;
  // --nonet keeps xmllint from fetching anything over the network; exit code 0 means the file is
  // valid against the schema.
  EXPECT_EQ(test::RunCommand(
                "xmllint --noout --nonet --schema " +
                    test::Aspas((test::SharedDir() / "schemas/PL_009_V4/distDFeInt_v1.01.xsd")
                                    .string()) +
                    " " + test::Aspas(arquivo.string()),
                &saida),
            0)
      << saida << distDFeInt;
  // Each line is "label: value " followed by CRLF; dhResp is shown as dd/mm/yyyy hh:mm:ss without
  // its offset.
  EXPECT_EQ(Dist().TextoDeRetorno(),
            "Versão Layout: 1.01 \r\nAmbiente: 2 \r\nVersão Aplicativo: 1.5.11 \r\n"
            "Status Código: 137 \r\nStatus Descrição: Documento(s) localizado(s) \r\n"
            "Resposta: 21/01/2025 12:00:00 \r\nÚltimo NSU: 000000000000206 \r\n"
            "Máximo NSU: 000000000000210 \r\n");
}

// Six documents in one answer, processed twice: first with SalvarEvento off, then with it on.
TEST_F(DistTeste, DocumentosLidosNomeadosESalvos) {
  FSC_REQUIRE_TOOL("/usr/bin/python3");
  TArquivosConfNFe& arquivos = nfe_.Configuracoes().Arquivos();
  arquivos.Salvar = true;
  // Summaries and invoices go to "down" and events to "eventos", so the file counts below can tell
  // them apart.
  arquivos.DownloadNFe.PathDownload = (dir_.path() / "down").string();
  arquivos.PathEvento = (dir_.path() / "eventos").string();
  const std::string docs =
      DocZip("000000000000201", "resNFe_v1.01.xsd", Compactado(kResNFe, "gzip")) +
      DocZip("000000000000202", "resEvento_v1.01.xsd", Compactado(kResEvento, "zlib")) +
      DocZip("000000000000203", "procNFe_v4.00.xsd", Compactado(NfeProc(101), "gzip")) +
      DocZip("000000000000204", "procEventoNFe_v1.00.xsd", Compactado(kProcEvento, "gzip")) +
      // Another document family: no name and no file, whatever its root.
      DocZip("000000000000205", "resCTe_v1.00.xsd", Compactado(kResNFe, "gzip")) +
      // A known schema with an unknown root: skipped.
      DocZip("000000000000206", "resNFe_v1.01.xsd", Compactado("<outro/>", "gzip"));
  resposta_ = RespostaSoap(Ret(138, docs));

  // Each Processar rebuilds the name list from the same answer, so both rounds expect the same
  // four names rather than a list that grows.
  for (const bool salvarEvento : {false, true}) {
    arquivos.SalvarEvento = salvarEvento;
    ASSERT_TRUE(Dist().Processar());
    const TRetDistDFeInt& r = Dist().RespostaDistribuicao;
    ASSERT_EQ(r.docZip.Count(), 6);
    // Event file names are tpEvento, then the key, then the two-digit sequence, then the kind,
    // e.g. "210200" + key + "01-resEventoNFe.xml".
    const std::string nomeEvento = std::string("210200") + kChave + "01-resEventoNFe.xml";
    const std::string nomeProcEvento = std::string("110111") + kChave + "01-procEventoNFe.xml";
    // Four names: the documents of NSU 205 (another family) and 206 (unknown root) get none.
    ASSERT_EQ(Dist().NomesArquivos->Count(), 4);
    EXPECT_EQ((*Dist().NomesArquivos)[0], std::string(kChave) + "-resNFe.xml");
    EXPECT_EQ((*Dist().NomesArquivos)[1], nomeEvento);
    EXPECT_EQ((*Dist().NomesArquivos)[2], std::string(kChave) + "-nfe.xml");
    EXPECT_EQ((*Dist().NomesArquivos)[3], nomeProcEvento);
    EXPECT_EQ(Dist().NomeArquivoAtual, "");  // the last document had none

    int resumos = 0, eventos = 0;
    // Only the summary and the processed invoice land in "down"; in both rounds, events never go
    // there.
    for (const auto& e : fs::recursive_directory_iterator(dir_.path() / "down"))
      if (e.is_regular_file()) ++resumos;
    // With SalvarEvento off the folder may not exist at all, hence the exists check before
    // iterating.
    if (fs::exists(dir_.path() / "eventos"))
      for (const auto& e : fs::recursive_directory_iterator(dir_.path() / "eventos"))
        if (e.is_regular_file()) {
          ++eventos;
          EXPECT_TRUE(e.path().filename() == nomeEvento || e.path().filename() == nomeProcEvento)
              << e.path();
        }
    EXPECT_EQ(resumos, 2);
    EXPECT_EQ(eventos, salvarEvento ? 2 : 0);
    // Cleared so that the second round counts only its own files; "eventos" is not cleared, but
    // the first round wrote nothing there.
    fs::remove_all(dir_.path() / "down");
  }

  const TRetDistDFeInt& r = Dist().RespostaDistribuicao;
  EXPECT_EQ(r.cStat, 138);
  EXPECT_EQ(r.maxNSU, "000000000000210");

  const TdocZipCollectionItem& res = r.docZip.Items(0);
  EXPECT_EQ(res.NSU, "000000000000201");
  EXPECT_EQ(res.schema, TSchemaDFe::schresNFe);
  // kResNFe had no declaration, so one is prepended; the rest is the decompressed text byte for
  // byte.
  EXPECT_EQ(res.XML, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + kResNFe);
  EXPECT_EQ(res.resDFe.chDFe, kChave);
  EXPECT_EQ(res.resDFe.xNome, "EMPRESA & FILHOS");
  EXPECT_EQ(res.resDFe.vNF, core::Currency(1234.56));
  EXPECT_EQ(res.resDFe.tpNF, core::TfcTipoNFe::tnSaida);
  EXPECT_EQ(res.resDFe.cSitDFe, core::TSituacaoDFe::sitDFe2);
  // The -03:00 offset is not applied: dhEmi holds the clock time as written, 10:00.
  EXPECT_EQ(res.resDFe.dhEmi, core::CodificarDataHora(2025, 1, 20, 10, 0, 0));

  const TresEvento& ev = r.docZip.Items(1).resEvento;
  EXPECT_EQ(ev.CNPJCPF, "12345678909");
  EXPECT_EQ(ev.tpEvento, core::TfcTpEvento::teManifDestConfirmacao);
  EXPECT_EQ(ev.nSeqEvento, 1);
  EXPECT_EQ(ev.xEvento, "Confirmação da Operação");
  // kResEvento brought its own declaration, and the stored XML starts with exactly that one, not
  // with a second.
  EXPECT_EQ(r.docZip.Items(1).XML.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><resEvento", 0),
            0u);

  const TresDFe& proc = r.docZip.Items(2).resDFe;
  EXPECT_EQ(proc.chDFe, kChave);
  EXPECT_EQ(proc.CNPJCPF, "11222333000181");
  EXPECT_EQ(proc.xNome, "EMISSOR LTDA");
  EXPECT_EQ(proc.tpNF, core::TfcTipoNFe::tnEntrada);
  EXPECT_EQ(proc.vNF, core::Currency(10.5));
  EXPECT_EQ(proc.nProt, "135250000000003");
  EXPECT_EQ(proc.cSitDFe, core::TSituacaoDFe::sitDFe3);  // 101

  const TprocEvento& pe = r.docZip.Items(3).procEvento;
  EXPECT_EQ(pe.Id, std::string("ID110111") + kChave + "01");
  EXPECT_EQ(pe.tpEvento, core::TfcTpEvento::teCancelamento);
  EXPECT_EQ(pe.detEvento.xJust, "Pedido cancelado & devolvido");
  EXPECT_EQ(pe.detEvento.versao, "1.00");
  EXPECT_EQ(pe.RetInfEvento.Id, "ID135250000000004");
  EXPECT_EQ(pe.RetInfEvento.cStat, 135);
  EXPECT_EQ(pe.RetInfEvento.dhRegEvento, core::CodificarDataHora(2025, 1, 20, 12, 0, 3));

  // The schema name is known, so it parses to schresCTe even though no name or file follows for
  // this document.
  EXPECT_EQ(r.docZip.Items(4).schema, TSchemaDFe::schresCTe);
  // Known schema, unknown root: nothing is kept as XML.
  EXPECT_EQ(r.docZip.Items(5).XML, "");
  // With no document failing, the summary is xMotivo alone; in the damaged-data test a line per
  // failed document follows it.
  EXPECT_EQ(Dist().TextoResumo, "Documento(s) localizado(s)");
}

// Only a protocol status of 100 or 101 changes the situation here: with 135, cSitDFe stays at
// sitDFe1, yet nProt is still read.
TEST_F(DistTeste, ProtocoloDeOutroStatusDeixaASituacaoInicial) {
  FSC_REQUIRE_TOOL("/usr/bin/python3");
  const TRetDistDFeInt r = LerDist(
      Ret(138, DocZip("1", "procNFe_v4.00.xsd", Compactado(NfeProc(135), "zlib"))));
  EXPECT_EQ(r.docZip.Items(0).resDFe.cSitDFe, core::TSituacaoDFe::sitDFe1);
  EXPECT_EQ(r.docZip.Items(0).resDFe.nProt, "135250000000003");
}

// Keys come from outside: only their digits reach the file name, so a file cannot be placed
// outside the download folder.
TEST_F(DistTeste, ChaveComCaminhoNaoSaiDaPastaDeDownload) {
  FSC_REQUIRE_TOOL("/usr/bin/python3");
  TArquivosConfNFe& arquivos = nfe_.Configuracoes().Arquivos();
  arquivos.DownloadNFe.PathDownload = (dir_.path() / "down").string();
  std::string doc = kResNFe;
  // Replaces the first occurrence of the key, the one in chNFe, with a relative path ending in the
  // same key. Keeping only the digits rebuilds exactly kChave as the name.
  doc.replace(doc.find(kChave), 44, std::string("../../fora/") + kChave);
  resposta_ = RespostaSoap(Ret(138, DocZip("1", "resNFe_v1.01.xsd", Compactado(doc, "gzip"))));
  ASSERT_TRUE(Dist().Processar());
  ASSERT_EQ(Dist().NomesArquivos->Count(), 1);
  EXPECT_EQ((*Dist().NomesArquivos)[0], std::string(kChave) + "-resNFe.xml");
  EXPECT_FALSE(fs::exists(dir_.path() / "fora"));
  int arquivosSalvos = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir_.path() / "down"))
    if (e.is_regular_file()) ++arquivosSalvos;
  // One file in total: nothing else was written anywhere under "down" either.
  EXPECT_EQ(arquivosSalvos, 1);
}

// A damaged document costs only itself: it keeps its NSU and the reason, the documents around
// it are read and saved, and the call reports it instead of failing.
// A processing instruction inside a document is no declaration: the document gets its own.
TEST_F(DistTeste, DocumentoComInstrucaoDeProcessamentoRecebeADeclaracao) {
  FSC_REQUIRE_TOOL("/usr/bin/python3");
  std::string comInstrucao = kResNFe;
  // The instruction goes just before the first <CNPJ>, inside the root; it must stay where it is
  // while a declaration is still added in front.
  comInstrucao.insert(comInstrucao.find("<CNPJ>"), "<?origem sistema?>");
  const TRetDistDFeInt r =
      LerDist(Ret(138, DocZip("1", "resNFe_v1.01.xsd", Compactado(comInstrucao, "gzip"))));
  ASSERT_EQ(r.docZip.Count(), 1);
  EXPECT_EQ(r.docZip.Items(0).XML, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + comInstrucao);
  EXPECT_EQ(r.docZip.Items(0).resDFe.chDFe, kChave);
}

TEST_F(DistTeste, DadosDanificadosFicamNoProprioDocumento) {
  FSC_REQUIRE_TOOL("/usr/bin/python3");
  nfe_.Configuracoes().Arquivos().DownloadNFe.PathDownload = (dir_.path() / "down").string();
  std::string truncado = Compactado(kResNFe, "gzip");
  // Half of the Base64 text, rounded down to a multiple of 4 by "& ~3", stays valid Base64 but
  // holds a gzip stream that ends early. For example, a length of 300 gives 150, then 148.
  truncado = truncado.substr(0, (truncado.size() / 2) & ~std::size_t{3});
  // Cases: characters outside Base64; a stream cut short; valid Base64 that is no compressed
  // stream; a schema name the enum does not know, reported as "sch" plus the part before "_v"; and
  // text that decompresses but is not exactly one whole element.
  struct Caso {
    std::string doc;
    std::string mensagem;  // empty: any message
  } casos[] = {
      {DocZip("7", "resNFe_v1.01.xsd", "@@@@"), "Conteúdo Base64 inválido no documento de NSU 7"},
      {DocZip("8", "resNFe_v1.01.xsd", truncado), ""},
      {DocZip("9", "resNFe_v1.01.xsd", "AAAAAAAA"), ""},
      {DocZip("10", "resXYZ_v1.00.xsd", Compactado(kResNFe, "gzip")),
       "\"schresXYZ\" não é um valor TSchemaDFe válido."},
      // Valid gzip of a document cut short, or whose root never closes: no document either.
      {DocZip("11", "resNFe_v1.01.xsd",
              Compactado(std::string(kResNFe).substr(0, std::string(kResNFe).size() - 12), "gzip")),
       "O documento descompactado está incompleto (resNFe não se fecha)"},
      {DocZip("12", "resNFe_v1.01.xsd",
              Compactado(std::string(kResNFe) + "<resNFe/>", "gzip")),
       "O documento descompactado traz mais de um elemento raiz (resNFe, resNFe)"},
  };
  // A sound document on each side shows that the failure of the middle one touches neither
  // neighbour.
  const std::string bom = DocZip("1", "resNFe_v1.01.xsd", Compactado(kResNFe, "gzip"));
  for (const auto& c : casos) {
    SCOPED_TRACE(c.doc.substr(0, 40));
    // Read without the service, the damaged entry still takes position 1, with its error, an empty
    // XML and empty fields.
    const TRetDistDFeInt r = LerDist(Ret(138, bom + c.doc + bom));
    ASSERT_EQ(r.docZip.Count(), 3);
    const TdocZipCollectionItem& ruim = r.docZip.Items(1);
    if (c.mensagem.empty())
      EXPECT_FALSE(ruim.Erro.empty());
    else
      EXPECT_EQ(ruim.Erro, c.mensagem);
    EXPECT_EQ(ruim.XML, "");
    EXPECT_EQ(ruim.resDFe.chDFe, "");
    EXPECT_EQ(r.docZip.Items(0).Erro, "");
    EXPECT_EQ(r.docZip.Items(2).resDFe.chDFe, kChave);

    // The service run starts with no download folder, so the existence check below shows the run
    // created it.
    fs::remove_all(dir_.path() / "down");
    resposta_ = RespostaSoap(Ret(138, bom + c.doc + bom));
    ASSERT_TRUE(Dist().Processar());
    // Only the two sound documents are named; the raw copy of the damaged one is not in this list.
    EXPECT_EQ(Dist().NomesArquivos->Count(), 2);
    EXPECT_TRUE(fs::exists(dir_.path() / "down"));
    // The raw copy is named by the NSU padded to 15 digits: "7" gives
    // "000000000000007-docZip.xml".
    std::string nsu = c.doc.substr(c.doc.find("NSU=\"") + 5);
    nsu = nsu.substr(0, nsu.find('"'));
    // Kept as it came, named by its NSU, so that nothing SEFAZ sent is lost.
    const fs::path bruto = dir_.path() / "down" / (std::string(15 - nsu.size(), '0') + nsu + "-docZip.xml");
    // For each failed document, the summary gains one line after a CRLF, holding the NSU, the
    // reader's error and where the copy went; the same line must reach the log.
    const std::string linha = "Documento de NSU " + nsu + " não lido: " +
                              Dist().RespostaDistribuicao.docZip.Items(1).Erro +
                              " (guardado como recebido em " + bruto.string() + ")";
    EXPECT_EQ(Dist().TextoResumo, "Documento(s) localizado(s)\r\n" + linha);
    EXPECT_TRUE(NoLog(linha));
    ASSERT_TRUE(fs::exists(bruto));
    const std::string guardado = test::LerArquivo(bruto);
    // The Base64 text as sent lies between the first ">" and "</docZip>"; the copy must hold it
    // and the NSU attribute unchanged.
    const std::string base64 = c.doc.substr(c.doc.find('>') + 1, c.doc.find("</docZip>") - c.doc.find('>') - 1);
    EXPECT_NE(guardado.find(base64 + "</docZip>"), std::string::npos) << guardado;
    EXPECT_NE(guardado.find("NSU=\"" + nsu + "\""), std::string::npos) << guardado;
  }
  // A root other than retDistDFeInt is no answer at all, so reading it throws instead of giving an
  // empty result.
  EXPECT_THROW(LerDist("<outro/>"), core::Exception);
  // A transport failure is still the service's failure.
  erroInterno_ = 5;
  // With erroInterno_ set, the send fails; Falha returns the message of what Processar throws.
  EXPECT_EQ(Falha([&] { Dist().Processar(); }), std::string(kFalha) + "Erro ao Transmitir");
}

}  // namespace
}  // namespace fiscorra::webservices
