/*
 * Tests the XML signature helpers and the TSignature block writer. ModeloElementoAssinatura builds
 * a Signature template whose algorithm URIs follow the chosen digest. UriDoAtributoId reads an
 * attribute's double-quoted value. DocumentoTemAssinatura looks for an unprefixed Signature tag in
 * any letter case. TSignature holds four texts and writes them through its Gerador, and the tests
 * check that each GerarBloco call replaces the text, alerts and indentation state instead of
 * adding to them. Tests that call openssl or xmllint validate the block against the xmldsig schema
 * and compare its canonical SignedInfo with the template's.
 */
#include "core/fcSignature.h"

#include <gtest/gtest.h>

#include <string>

#include "core/FscDFeException.h"
#include "tests/support/TestSupport.h"

namespace fiscorra::core {
namespace {

using test::Aspas;
using test::RunCommand;

// std::string::find of an empty string returns 0, so an empty trecho always counts as found.
bool Contem(const std::string& s, const std::string& trecho) {
  return s.find(trecho) != std::string::npos;
}

TEST(ModeloElementoAssinatura, AlgoritmosPorDigest) {
  // MD5 is expected to produce the SHA-1 signature and digest URIs, so it shares the SHA-1 case.
  const std::string sha1 = ModeloElementoAssinatura("NFe1", true, "", TSSLDgst::dgstMD5);
  EXPECT_TRUE(Contem(sha1, "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\" />"));
  EXPECT_TRUE(Contem(sha1, "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\" />"));
  const std::string sha256 = ModeloElementoAssinatura("NFe1", true, "", TSSLDgst::dgstSHA256);
  EXPECT_TRUE(Contem(sha256, "Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\" />"));
  EXPECT_TRUE(Contem(sha256, "Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\" />"));
  // An empty id and a false certificate flag do not affect the algorithms, which depend on the
  // digest alone.
  const std::string sha512 = ModeloElementoAssinatura("", false, "", TSSLDgst::dgstSHA512);
  EXPECT_TRUE(Contem(sha512, "Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha512\" />"));
  EXPECT_TRUE(Contem(sha512, "Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha512\" />"));
}

TEST(ModeloElementoAssinatura, TextoCompleto) {
  // The third argument is inserted verbatim after the default namespace. The template closes empty
  // elements with " />", while TSignature writes "/>".
  EXPECT_EQ(
      ModeloElementoAssinatura("NFe35", true, " xmlns:ds=\"x\"", TSSLDgst::dgstSHA1),
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" xmlns:ds=\"x\"><SignedInfo>"
      "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
      "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\" />"
      "<Reference URI=\"#NFe35\"><Transforms>"
      "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />"
      "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
      "</Transforms><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\" />"
      "<DigestValue></DigestValue></Reference></SignedInfo><SignatureValue></SignatureValue>"
      "<KeyInfo><X509Data><X509Certificate></X509Certificate></X509Data></KeyInfo></Signature>");
  // An empty id gives an empty URI with no '#'. A false second argument leaves KeyInfo without
  // X509Data.
  const std::string semUri = ModeloElementoAssinatura("", false, "", TSSLDgst::dgstSHA1);
  EXPECT_TRUE(Contem(semUri, "<Reference URI=\"\">"));
  EXPECT_TRUE(Contem(semUri, "<KeyInfo></KeyInfo>"));
}

TEST(UriDoAtributoId, ValorDaPrimeiraOcorrencia) {
  // Only the first match counts, so the later Id="2" is ignored. An empty attribute name still
  // finds Id here.
  EXPECT_EQ(UriDoAtributoId("<infNFe versao=\"4.00\" Id=\"NFe1\"><x Id=\"2\"/>", ""), "NFe1");
  EXPECT_EQ(UriDoAtributoId("<infEvento Id=\"ID1101\">", "Id"), "ID1101");
  // Any attribute name works, not only Id.
  EXPECT_EQ(UriDoAtributoId("<a versao=\"4.00\">", "versao"), "4.00");
  // A missing attribute returns an empty string and throws nothing.
  EXPECT_EQ(UriDoAtributoId("<a b=\"1\">", "Id"), "");
  // Only double quotes are accepted. A single-quoted value fails at the opening quote.
  try {
    UriDoAtributoId("<a Id='NFe1'>", "Id");
    ADD_FAILURE() << "no exception";
  } catch (const EFscDFeException& e) {
    EXPECT_EQ(e.Message(), "Não encontrei inicio do URI: aspas inicial");
  }
  // An opening quote with no closing quote fails with a different message.
  try {
    UriDoAtributoId("<a Id=\"NFe1>", "Id");
    ADD_FAILURE() << "no exception";
  } catch (const EFscDFeException& e) {
    EXPECT_EQ(e.Message(), "Não encontrei inicio do URI: aspas final");
  }
}

TEST(DocumentoTemAssinatura, QualquerCaixaSemPrefixo) {
  // The tag name matches in any case.
  EXPECT_TRUE(DocumentoTemAssinatura("<NFe><SIGNATURE xmlns=\"x\"/></NFe>"));
  EXPECT_TRUE(DocumentoTemAssinatura("<signature>"));
  // A prefixed tag such as ds:Signature is not matched.
  EXPECT_FALSE(DocumentoTemAssinatura("<ds:Signature>"));
  EXPECT_FALSE(DocumentoTemAssinatura("<NFe/>"));
}

// A default TSignature uses SHA-1 and writes every value element empty. Only the URI is set here.
TEST(TSignature, BlocoComValoresVazios) {
  TSignature s;
  s.URI = "#NFe1";
  EXPECT_TRUE(s.GerarBloco());
  const std::string& xml = s.Gerador.ArquivoFormatoXML;
  EXPECT_EQ(xml,
            "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
            "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
            "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
            "<Reference URI=\"#NFe1\"><Transforms>"
            "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
            "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
            "</Transforms><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
            "<DigestValue></DigestValue></Reference></SignedInfo><SignatureValue></SignatureValue>"
            "<KeyInfo><X509Data><X509Certificate></X509Certificate></X509Data></KeyInfo>"
            "</Signature>");
  // Written again into the same generator: the text is replaced, not appended.
  s.DigestValue = "abc=";
  EXPECT_TRUE(s.GerarBloco());
  // rfind with position 0 returns 0 only if the text starts with "<Signature ". This shows that
  // the second write did not append to the first.
  EXPECT_EQ(s.Gerador.ArquivoFormatoXML.rfind("<Signature "), 0u);
  EXPECT_TRUE(Contem(s.Gerador.ArquivoFormatoXML, "<DigestValue>abc=</DigestValue>"));
}

// A 1000-character value passes some length limit of the writer. It is still written in full, but
// it adds one alert and makes GerarBloco return false.
TEST(TSignature, ValorLongoDemaisAlertaEDevolveFalso) {
  TSignature s;
  s.DigestValue = std::string(1000, 'A');
  EXPECT_FALSE(s.GerarBloco());
  EXPECT_TRUE(Contem(s.Gerador.ArquivoFormatoXML, std::string(1000, 'A')));
  EXPECT_EQ(s.Gerador.ListaDeAlertas.Count(), 1);
  // The next write starts afresh: the old alert neither stays nor decides its result.
  s.DigestValue = "abc=";
  // The result depends only on this write's alerts, because the list is cleared at its start.
  EXPECT_TRUE(s.GerarBloco());
  EXPECT_EQ(s.Gerador.ListaDeAlertas.Count(), 0);
}

// The Base64 body of a fresh self-signed certificate of a 2048-bit key (about 1,800
// characters), as documents carry it in X509Certificate.
std::string CertificadoReal(const test::TempDir& dir) {
  // If openssl fails, the function returns an empty string, and the ASSERT_GT on the certificate
  // size stops the test.
  const std::string cert = (dir / "cert.pem").string();
  std::string saida;
  if (RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj " +
                     Aspas("/CN=EMPRESA DE TESTE LTDA:78393592000146") + " -keyout " +
                     Aspas((dir / "chave.pem").string()) + " -out " + Aspas(cert) + " 2>&1",
                 &saida) != 0)
    return {};
  std::string b64;
  const std::string pem = test::LerArquivo(cert);
  // Skips the BEGIN line, then gathers every character up to the END marker except line breaks.
  std::size_t ini = pem.find('\n');
  const std::size_t fim = pem.find("-----END");
  for (std::size_t p = ini + 1; p < fim; ++p)
    if (pem[p] != '\n' && pem[p] != '\r') b64 += pem[p];
  return b64;
}

TEST(TSignature, CertificadoRealEscritoInteiroEValido) {
  FSC_REQUIRE_TOOL("openssl");
  FSC_REQUIRE_TOOL("xmllint");
  FSC_REQUIRE_SHARED("schemas/PL_009_V4/xmldsig-core-schema_v1.01.xsd");
  test::TempDir dir;
  TSignature s;
  s.URI = "#NFe35190511222333000181550010000001231000001238";
  s.DigestValue = "2jmj7l5rSw0yVb/vlWAYkK/YBwk=";
  // 344 is the Base64 length of a 256-byte value: 256/3 rounds up to 86 groups, and 86 × 4 = 344.
  s.SignatureValue = std::string(344, 'Q');
  s.X509Certificate = CertificadoReal(dir);
  ASSERT_GT(s.X509Certificate.size(), 1000u);
  // A certificate of about 1,800 characters must raise no alert, unlike the 1000-character digest.
  EXPECT_TRUE(s.GerarBloco());
  EXPECT_EQ(s.Gerador.ListaDeAlertas.Count(), 0);
  EXPECT_TRUE(Contem(s.Gerador.ArquivoFormatoXML,
                     "<X509Certificate>" + s.X509Certificate + "</X509Certificate>"));
  test::GravarArquivo(dir / "sig.xml", s.Gerador.ArquivoFormatoXML);
  std::string saida;
  EXPECT_EQ(RunCommand("xmllint --noout --nonet --schema " +
                           Aspas((test::SharedDir() /
                                  "schemas/PL_009_V4/xmldsig-core-schema_v1.01.xsd")
                                     .string()) +
                           " " + Aspas((dir / "sig.xml").string()),
                       &saida),
            0)
      << saida;
}

// Writing the same block again and again keeps the generator's state the size of one write.
TEST(TSignature, EscritasRepetidasNaoAcumulamEstado) {
  // Indented writing is the mode that moves the indentation level and the group path. After 50
  // writes both must be back at their starting values and the text identical to the first write.
  TSignature s;
  s.URI = "#NFe1";
  s.X509Certificate = std::string(1800, 'M');
  s.Gerador.Opcoes.IdentarXML = true;
  ASSERT_TRUE(s.GerarBloco());
  const std::string primeiro = s.Gerador.ArquivoFormatoXML;
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(s.GerarBloco());
  EXPECT_EQ(s.Gerador.ArquivoFormatoXML, primeiro);
  EXPECT_EQ(s.Gerador.ListaDeAlertas.Count(), 0);
  EXPECT_EQ(s.Gerador.CaminhoDosGrupos(), "");
  EXPECT_EQ(s.Gerador.Opcoes.NivelDeRecuo, 0);
}

// Indented output uses CRLF line breaks, and the closing tag comes back to level 0.
TEST(TSignature, IndentacaoDoBlocoVoltaAZero) {
  TSignature s;
  s.Gerador.Opcoes.IdentarXML = true;
  s.GerarBloco();
  EXPECT_EQ(s.Gerador.Opcoes.NivelDeRecuo, 0);
  EXPECT_TRUE(Contem(s.Gerador.ArquivoFormatoXML, "\r\n</Signature>\r\n"));
}

// Copy construction and assignment carry the four texts but not the generated XML.
TEST(TSignature, CopiaLevaOsTextosENaoOGerador) {
  TSignature a;
  a.URI = "#1";
  a.DigestValue = "d";
  a.SignatureValue = "s";
  a.X509Certificate = "c";
  a.GerarBloco();
  TSignature b(a);
  EXPECT_EQ(b.URI, "#1");
  EXPECT_EQ(b.DigestValue, "d");
  EXPECT_EQ(b.SignatureValue, "s");
  EXPECT_EQ(b.X509Certificate, "c");
  EXPECT_TRUE(b.Gerador.ArquivoFormatoXML.empty());
  TSignature c;
  c = a;
  EXPECT_EQ(c.X509Certificate, "c");
}

// An outside URI has its quotes and angle brackets written as entities, so it cannot close the
// attribute or add elements.
TEST(TSignature, UriDeForaEhEscapada) {
  TSignature s;
  s.URI = "#a\"><x/>";
  s.GerarBloco();
  EXPECT_TRUE(Contem(s.Gerador.ArquivoFormatoXML, "<Reference URI=\"#a&quot;&gt;&lt;x/&gt;\">"));
}

// The canonical SignedInfo of a document holding `assinatura`.
std::string SignedInfoCanonico(const std::string& assinatura, const test::TempDir& dir,
                               const std::string& nome) {
  // Places the signature inside an NFe next to an infNFe with Id NFe35, so that both compared
  // blocks are canonicalised under the same namespace context.
  const std::string arquivo = (dir / nome).string();
  test::GravarArquivo(arquivo, "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                               "<infNFe Id=\"NFe35\"><x>1</x></infNFe>" +
                                   assinatura + "</NFe>");
  std::string c14n;
  EXPECT_EQ(RunCommand("xmllint --nonet --c14n " + Aspas(arquivo), &c14n, false), 0);
  const std::size_t i = c14n.find("<SignedInfo>");
  const std::size_t f = c14n.find("</SignedInfo>");
  // The missing-element case returns the whole output with a marker, so a failed comparison shows
  // what xmllint printed.
  if (i == std::string::npos || f == std::string::npos) return "(sem SignedInfo) " + c14n;
  // 13 is the length of "</SignedInfo>", so the closing tag is included in the substring.
  return c14n.substr(i, f + 13 - i);
}

// The two texts differ in " />" against "/>" and the template adds its own '#'. After
// canonicalisation both SignedInfo elements must be identical.
TEST(TSignature, ModeloEBlocoTemOMesmoSignedInfoCanonico) {
  FSC_REQUIRE_TOOL("xmllint");
  test::TempDir dir;
  TSignature s;
  s.URI = "#NFe35";
  s.DigestValue = "";
  ASSERT_TRUE(s.GerarBloco());
  const std::string doModelo = SignedInfoCanonico(
      ModeloElementoAssinatura("NFe35", true, "", TSSLDgst::dgstSHA1), dir, "modelo.xml");
  const std::string doBloco = SignedInfoCanonico(s.Gerador.ArquivoFormatoXML, dir, "bloco.xml");
  EXPECT_EQ(doModelo, doBloco);
  EXPECT_TRUE(Contem(doBloco, "<DigestValue></DigestValue>")) << doBloco;
}

// Short placeholder values are enough for the schema, which checks only structure and Base64 form.
TEST(TSignature, BlocoValidaNoSchemaDeAssinatura) {
  FSC_REQUIRE_SHARED("schemas/PL_009_V4/xmldsig-core-schema_v1.01.xsd");
  FSC_REQUIRE_TOOL("xmllint");
  TSignature s;
  s.URI = "#NFe35190511222333000181550010000001231000001238";
  s.DigestValue = "2jmj7l5rSw0yVb/vlWAYkK/YBwk=";
  s.SignatureValue = "aGVsbG8gd29ybGQ=";
  s.X509Certificate = "MIIBszCCAVmgAwIBAgIUe1R0bhQ=";
  ASSERT_TRUE(s.GerarBloco());
  test::TempDir dir;
  test::GravarArquivo(dir / "sig.xml", s.Gerador.ArquivoFormatoXML);
  std::string saida;
  EXPECT_EQ(RunCommand("xmllint --noout --nonet --schema " +
                           Aspas((test::SharedDir() / "schemas/PL_009_V4/xmldsig-core-schema_v1.01.xsd")
                                     .string()) +
                           " " + Aspas((dir / "sig.xml").string()),
                       &saida),
            0)
      << saida;
}

}  // namespace
}  // namespace fiscorra::core
