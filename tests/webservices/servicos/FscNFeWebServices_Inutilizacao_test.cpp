// Number voiding: the inutNFe request (Id, alerts), the justification rules, the request signed
// through the security facade with a PFX (checked by xmlsec1 and, with the processed voiding
// document, by xmllint against the official schemas), the answer and the saved files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/FscDFeException.h"
#include "core/FscValidador.h"
#include "tests/webservices/RespostaTeste.h"
#include "tests/webservices/ServicosTeste.h"
#include "webservices/mensagens/fcInutNFe.h"
#include "webservices/mensagens/fcRetInutNFe.h"

namespace fiscorra::webservices {
namespace {

namespace fs = std::filesystem;
using core::TfcVersaoDF;

// The accented justification is expected in the request as "NUMERO NAO UTILIZADO POR FALHA
// TECNICA", so building the request removes the diacritics. The text is longer than the
// 15-character minimum that DefinirJustificativa enforces.
constexpr const char* kJustificativa = "NÚMERO NÃO UTILIZADO POR FALHA TÉCNICA";
// Id digits of the voiding of number 123, series 1, model 55, 2025, SP, CNPJ 11.222.333/0001-81.
constexpr const char* kDigitosId = "35251122233300018155001000000123000000123";

// Only the status code and the versao attribute vary. The protocol number, the reception time and
// the range stay fixed for the tests to assert. xMotivo uses numeric character references, which
// the tests expect back decoded in TextoResumo.
std::string RetInut(int cStat, const std::string& versao = "4.00") {
  return "<retInutNFe versao=\"" + versao +
         "\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infInut><tpAmb>2</tpAmb>"
         "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>" +
         std::to_string(cStat) +
         "</cStat><xMotivo>Inutiliza&#231;&#227;o de n&#250;mero homologado</xMotivo>"
         "<cUF>35</cUF><ano>25</ano><CNPJ>11222333000181</CNPJ><mod>55</mod><serie>1</serie>"
         "<nNFIni>123</nNFIni><nNFFin>123</nNFFin><dhRecbto>2025-01-21T12:00:05-03:00</dhRecbto>"
         "<nProt>135250000012345</nProt></infInut></retInutNFe>";
}

// Every fixture test starts from the voiding of number 123 with a valid justification, and saves
// its voiding files under the temporary directory.
class InutTeste : public test::ServicosTeste {
protected:
  void SetUp() override {
    ServicosTeste::SetUp();
    // A skipped base setup leaves nfe_ unprepared, so nothing below may run.
    if (IsSkipped()) return;
    // Set before the service is prepared, so the processed files are expected under "inu" inside
    // the temporary directory.
    nfe_.Configuracoes().Arquivos().PathInu = (dir_.path() / "inu").string();
    TNFeInutilizacao& s = InutilizacaoDo123("11.222.333/0001-81");
    s.DefinirJustificativa(kJustificativa);
  }
  TNFeInutilizacao& Inut() { return *nfe_.WebServices().Inutilizacao; }

  // A real signing route: OpenSSL crypto back-end with an RSA PFX, libxml2 signing back-end.
  void ComAssinatura() {
    // Callers check IsSkipped and HasFatalFailure after calling this helper, because a skip or a
    // failed ASSERT here only returns from the helper, not from the test.
    FSC_REQUIRE_TOOL("openssl");
    const fs::path d = dir_.path();
    std::string saida;
    // Creates a self-signed RSA certificate and key and exports them to cert.pfx with password
    // 1234. cert.pem stays in the directory for the xmlsec1 check.
    ASSERT_EQ(test::RunCommand(
                  "(cd " + test::Aspas(d.string()) +
                      " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "
                      "'/CN=EMPRESA TESTE:11222333000181' -keyout chave.pem -out cert.pem && "
                      "openssl pkcs12 -export -in cert.pem -inkey chave.pem -out cert.pfx "
                      "-passout pass:1234)",
                  &saida),
              0)
        << saida;
    TConfiguracoesNFe& c = nfe_.Configuracoes();
    c.Geral().SetSSLCryptLib(core::TSSLCryptLib::cryOpenSSL);
    c.Geral().SetSSLXmlSignLib(core::TSSLXmlSignLib::xsLibXml2);
    // The PFX is given as bytes, and the password below must match the -passout used when
    // exporting it.
    c.Certificados().SetDadosPFX(test::LerArquivo(d / "cert.pfx"));
    c.Certificados().SetSenha("1234");
    assinando_ = true;
  }

  // Overwrites validar.xml on each call and runs xmllint against a schema from the shared
  // directory. With --nonet, schema imports must resolve locally. The result is xmllint's exit
  // code, where 0 means valid, and its output is left in saida.
  int Validar(const std::string& xml, const std::string& esquema, std::string* saida) {
    const auto arquivo = dir_.path() / "validar.xml";
    test::GravarArquivo(arquivo, xml);
    return test::RunCommand("xmllint --noout --nonet --schema " +
                                test::Aspas((test::SharedDir() / esquema).string()) + " " +
                                test::Aspas(arquivo.string()),
                            saida);
  }

  bool assinando_ = false;
};

// The year 2024 is reduced to 24. The 43-character Id is "ID", then 35, 24, the 14 CNPJ digits,
// 65, series 001 and both numbers padded to nine digits (000000123).
TEST(InutNFe, IdDeQuarentaETresCaracteresEAnoReduzido) {
  TinutNFe i;
  i.cUF = 35;
  i.ano = 2024;
  i.CNPJ = "11.222.333/0001-81";
  i.modelo = 65;
  i.serie = 1;
  i.nNFIni = 123;
  i.nNFFin = 123;
  i.xJust = kJustificativa;
  i.Versao = "4.00";
  EXPECT_TRUE(i.MontarXML()) << i.Gerador.ListaDeAlertas.Text();
  EXPECT_EQ(i.ID, "ID35241122233300018165001000000123000000123");
  EXPECT_EQ(i.ano, 24);
  const std::string& x = i.Gerador.ArquivoFormatoXML;
  // rfind at position 0 is a prefix check. tpAmb is never set here and comes out as 1. The CNPJ
  // loses its mask.
  EXPECT_EQ(x.rfind("<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                    "<infInut Id=\"ID35241122233300018165001000000123000000123\"><tpAmb>1</tpAmb>"
                    "<xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>24</ano>"
                    "<CNPJ>11222333000181</CNPJ><mod>65</mod><serie>1</serie>"
                    "<nNFIni>123</nNFIni><nNFFin>123</nNFFin>",
                    0),
            0u)
      << x;
  EXPECT_NE(x.find("<xJust>NUMERO NAO UTILIZADO POR FALHA TECNICA</xJust></infInut></inutNFe>"),
            std::string::npos)
      << x;
}

// Each bad field makes MontarXML return false and add an alert. The XML is still generated to the
// end.
TEST(InutNFe, AlertasNaoImpedemOTexto) {
  struct Caso {
    int cUF;
    const char* CNPJ;
    int ini, fin;
    const char* alerta;
  } casos[] = {
      {35, "11222333000181", 10, 9, "O numero final não pode ser menor que o inicial"},
      {99, "11222333000181", 1, 1, "cUF"},
      {35, "11222333000182", 1, 1, "CNPJ"},
      // Written as it stands (never as the number its digits make) and refused by the layout.
      {35, "12.ABC.345/01DE-35", 1, 1, "CNPJ com letras não admitido pelo leiaute"},
  };
  // A fresh TinutNFe per case keeps one case's alerts out of the next.
  for (const auto& c : casos) {
    TinutNFe i;
    i.cUF = c.cUF;
    i.ano = 25;
    i.CNPJ = c.CNPJ;
    i.modelo = 55;
    i.nNFIni = c.ini;
    i.nNFFin = c.fin;
    i.xJust = kJustificativa;
    EXPECT_FALSE(i.MontarXML()) << c.alerta;
    EXPECT_NE(i.Gerador.ListaDeAlertas.Text().find(c.alerta), std::string::npos)
        << i.Gerador.ListaDeAlertas.Text();
    EXPECT_NE(i.Gerador.ArquivoFormatoXML.find("</inutNFe>"), std::string::npos);
    const std::string cnpj = core::CNPJCPFSemMascara(c.CNPJ);
    EXPECT_NE(i.Gerador.ArquivoFormatoXML.find("<CNPJ>" + cnpj + "</CNPJ>"), std::string::npos);
    // Offset 6 skips "ID" (2), cUF (2) and ano (2), so the next 14 characters are the CNPJ written
    // as given.
    EXPECT_EQ(i.ID.substr(6, 14), cnpj);
  }
}

// The text is trimmed first: blanks alone count as empty, and "abcdefghijklmn" has 14 characters
// and is refused.
TEST_F(InutTeste, Justificativa) {
  TNFeInutilizacao& s = Inut();
  EXPECT_EQ(Falha([&] { s.DefinirJustificativa("   "); }),
            "Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica");
  EXPECT_EQ(Falha([&] { s.DefinirJustificativa("  abcdefghijklmn  "); }),
            "A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter "
            "no minimo 15 caracteres");
  // The length is counted in characters, not bytes: ç takes two bytes in UTF-8, so a byte count
  // would give 16.
  s.DefinirJustificativa("  çbcdefghijklmno  ");  // 15 characters, 16 bytes
  EXPECT_EQ(s.xJust, "çbcdefghijklmno");
  // A handled log line keeps the call going: the text is taken all the same.
  tratarLog_ = true;
  // Still trimmed, although only 5 characters long.
  s.DefinirJustificativa(" curta ");
  EXPECT_EQ(s.xJust, "curta");
}

TEST_F(InutTeste, AssinadaAceitaGeraEGuardaOProcessamento) {
  ComAssinatura();
  if (IsSkipped() || HasFatalFailure()) return;
  FSC_REQUIRE_TOOL("xmlsec1");
  FSC_REQUIRE_TOOL("xmllint");
  // The second argument names the result element that wraps retInutNFe in the SOAP answer.
  resposta_ = RespostaSoap(RetInut(102), "nfeInutilizacaoNF2Result");
  TNFeInutilizacao& s = Inut();
  // Status 102 makes Processar return true.
  ASSERT_TRUE(s.Processar());
  ASSERT_EQ(envios_.size(), 1u);
  EXPECT_EQ(envios_[0].url, "https://sp.teste/ws/nfeinutilizacao4.asmx");
  EXPECT_EQ(envios_[0].acao,
            "http://www.portalfiscal.inf.br/nfe/wsdl/NFeInutilizacao4/nfeInutilizacaoNF");
  // Layout 4.00 sends no SOAP header. Compare the 3.10 test, where nfeCabecMsg is expected.
  EXPECT_EQ(envios_[0].dados.find("<soap12:Header>"), std::string::npos);
  EXPECT_EQ(s.Id, std::string("ID") + kDigitosId);
  EXPECT_EQ(s.cStat, 102);
  EXPECT_EQ(s.nProt, "135250000012345");
  EXPECT_EQ(s.TextoResumo, "Inutilização de número homologado");
  // Each line is "label: value " followed by CRLF. The UF code 35 is shown as SP, and dhRecbto is
  // shown as dd/mm/yyyy hh:mm:ss without its offset.
  EXPECT_EQ(s.TextoDeRetorno(),
            "Versão Layout: 4.00 \r\nAmbiente: 2 \r\nVersão Aplicativo: SP_NFE_PL009_V4 \r\n"
            "Status Código: 102 \r\nStatus Descrição: Inutilização de número homologado \r\n"
            "UF: SP \r\nRecebimento: 21/01/2025 12:00:05 \r\n");

  // The signature holds: xmlsec1 checks it with the certificate, xmllint the schema.
  std::string saida;
  const auto pedido = dir_.path() / "pedido.xml";
  test::GravarArquivo(pedido, s.MensagemDados);
  // --id-attr:Id infInut lets xmlsec1 resolve the signature reference to the Id attribute of
  // infInut. The check uses the cert.pem made in ComAssinatura.
  EXPECT_EQ(test::RunCommand("xmlsec1 --verify --pubkey-cert-pem " +
                                 test::Aspas((dir_.path() / "cert.pem").string()) +
                                 " --id-attr:Id infInut " + test::Aspas(pedido.string()),
                             &saida),
            0)
      << saida << s.MensagemDados;
  EXPECT_EQ(Validar(s.MensagemDados, "schemas/PL_009_V4/inutNFe_v4.00.xsd", &saida), 0) << saida;

  // Processed document, in memory and in the voiding folder.
  const std::string nome = std::string(kDigitosId) + "-procInutNFe.xml";
  EXPECT_EQ(s.ArquivoProcInut, (dir_.path() / "inu" / nome).string());
  // Prefix check: the XML declaration, the root with version and namespace, then the signed
  // request.
  EXPECT_EQ(s.XmlProcInutNFe.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProcInutNFe "
                                   "versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                                   "<inutNFe ",
                                   0),
            0u)
      << s.XmlProcInutNFe;
  EXPECT_EQ(Validar(s.XmlProcInutNFe, "schemas/PL_009_V4/procInutNFe_v4.00.xsd", &saida), 0)
      << saida << s.XmlProcInutNFe;
  // The saved file must match the in-memory document byte for byte.
  EXPECT_EQ(test::LerArquivo(s.ArquivoProcInut), s.XmlProcInutNFe);

  // The exchange files, named by the Id digits, in the save folder and the voiding folder.
  for (const char* pasta : {"salvar", "inu"})
    for (const char* sufixo : {"-ped-inu.xml", "-inu.xml"})
      EXPECT_TRUE(fs::exists(dir_.path() / pasta / (std::string(kDigitosId) + sufixo)))
          << pasta << sufixo;
}

TEST_F(InutTeste, Layout310NaBahiaComCabecalhoEEsquema) {
  ComAssinatura();
  if (IsSkipped() || HasFatalFailure()) return;
  FSC_REQUIRE_TOOL("xmllint");
  // Layout and UF are changed after signing is configured and before Processar, so the request is
  // built for 3.10 in BA.
  Layout(TfcVersaoDF::ve310);
  nfe_.Configuracoes().WebServices().SetUF("BA");
  // No result element name is given, unlike the 4.00 test.
  resposta_ = RespostaSoap(RetInut(102, "3.10"));
  ASSERT_TRUE(Inut().Processar());
  ASSERT_EQ(envios_.size(), 1u);
  const std::string ns = "http://www.portalfiscal.inf.br/nfe/wsdl/NfeInutilizacao";
  EXPECT_EQ(envios_[0].acao, ns + "/NfeInutilizacao");
  // Layout 3.10 carries a header with the BA code 29 and the data version, in the NfeInutilizacao
  // namespace.
  EXPECT_NE(envios_[0].dados.find("<soap12:Header><nfeCabecMsg xmlns=\"" + ns +
                                  "\"><cUF>29</cUF><versaoDados>3.10</versaoDados>"),
            std::string::npos)
      << envios_[0].dados;
  std::string saida;
  EXPECT_EQ(Validar(Inut().MensagemDados, "schemas/PL_008i2/inutNFe_v3.10.xsd", &saida), 0)
      << saida << Inut().MensagemDados;
}

TEST_F(InutTeste, Status563GuardaOProcessamentoMasNaoEhSucesso) {
  // Signing is replaced by the facade's hook, which hands the text back unchanged.
  nfe_.SetOnAntesDeAssinar([](std::string& xml, const std::string&, const std::string&,
                              const std::string&, const std::string&, const std::string&) {
    xml += " ";
  });
  resposta_ = RespostaSoap(RetInut(563));
  // Status 563 is not success. The status is still read, and the processed document is still
  // written.
  EXPECT_FALSE(Inut().Processar());
  EXPECT_EQ(Inut().cStat, 563);
  EXPECT_TRUE(fs::exists(Inut().ArquivoProcInut)) << Inut().ArquivoProcInut;

  // Separated by CNPJ: the digits name the sub-folder. The status is in the name, so that it
  // never takes the place of the accepted voiding of the range.
  nfe_.Configuracoes().Arquivos().SepararPorCNPJ = true;
  EXPECT_FALSE(Inut().Processar());
  // The path is inu/11222333000181/35251122233300018155001000000123000000123-563-procInutNFe.xml,
  // so the status-563 document gets its own name.
  EXPECT_EQ(Inut().ArquivoProcInut, (dir_.path() / "inu" / "11222333000181" /
                                     (std::string(kDigitosId) + "-563-procInutNFe.xml"))
                                        .string());
  EXPECT_TRUE(fs::exists(Inut().ArquivoProcInut));

  // Saving switched off: the document is built but not written.
  nfe_.Configuracoes().Arquivos().Salvar = false;
  // The file is removed first, so the later existence check shows that nothing was written with
  // saving off.
  fs::remove(Inut().ArquivoProcInut);
  // Status 102 here still builds XmlProcInutNFe, even though it is not saved.
  resposta_ = RespostaSoap(RetInut(102));
  EXPECT_TRUE(Inut().Processar());
  EXPECT_FALSE(Inut().XmlProcInutNFe.empty());
  EXPECT_FALSE(fs::exists(Inut().ArquivoProcInut));
}

TEST_F(InutTeste, FalhasDePreparoEDeAssinatura) {
  Inut().modelo = 57;
  // The model is checked before anything is signed or sent.
  EXPECT_EQ(Falha([&] { Inut().Processar(); }), "Modelo Inválido: 57");
  EXPECT_TRUE(envios_.empty());

  // No signing back-end chosen.
  Inut().modelo = 55;
  // This test never calls ComAssinatura, so signing fails with the back-end's "não implementado"
  // message, appended after CRLF to the operation's message.
  EXPECT_EQ(Falha([&] { Inut().Processar(); }),
            "Falha ao assinar Inutilização Nota Fiscal Eletrônica \r\n"
            "TDFeSSLXmlSignClass.Assinar, não implementado");
  EXPECT_TRUE(envios_.empty());
  // After the failure, the status returns to idle.
  EXPECT_EQ(nfe_.CodigoStatus(), status::stIdle);
}

TEST(RetInutNFe, ProcessamentoERespostaSoComInfInut) {
  // Inside procInutNFe, Id and xJust come from the request and cStat and nProt from the answer.
  const TRetInutNFe r = test::LerResposta(
      "<procInutNFe versao=\"4.00\"><inutNFe versao=\"4.00\"><infInut Id=\"ID3525\">"
      "<xJust>Justificativa longa</xJust></infInut></inutNFe><retInutNFe versao=\"4.00\">"
      "<infInut><cStat>102</cStat><nProt>135</nProt></infInut></retInutNFe></procInutNFe>",
      {"procInutNFe"}, LerRetInutNFe);
  EXPECT_EQ(r.Id, "ID3525");
  EXPECT_EQ(r.versao, "4.00");
  EXPECT_EQ(r.cStat, 102);
  EXPECT_EQ(r.nProt, "135");
  EXPECT_EQ(r.xJust, "Justificativa longa");

  // A bare retInutNFe is read too, including mod and serie into Modelo and Serie.
  const TRetInutNFe s = test::LerResposta(
      "<retInutNFe><infInut><cStat>102</cStat><mod>65</mod><serie>7</serie><nProt>1</nProt>"
      "</infInut></retInutNFe>",
      {"retInutNFe"}, LerRetInutNFe);
  EXPECT_EQ(s.cStat, 102);
  EXPECT_EQ(s.Modelo, 65);
  EXPECT_EQ(s.Serie, 7);

  // A root that is not in the accepted list throws core::Exception.
  EXPECT_THROW(test::LerResposta("<outro/>", {"retInutNFe"}, LerRetInutNFe), core::Exception);
}

}  // namespace
}  // namespace fiscorra::webservices
