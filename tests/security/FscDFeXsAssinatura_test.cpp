// Both XML-signing routes (libxml2, and the DOM/digital-signature objects with and without the
// CAPICOM store) sign what the fiscal component signs: the signatures are checked by xmlsec1,
// the signed documents by the official schemas, and the routes' own checks reject a document
// changed after signing.

#include "tests/security/FscDFeXsTeste.h"

#include "core/FscDFeException.h"
#include "security/FscDFeSSL.h"

namespace fiscorra::test {
namespace {

using core::TSSLCryptLib;
using core::TSSLDgst;
using core::TSSLXmlSignLib;
using security::TDFeSSL;

class AssinaturaXml : public ::testing::TestWithParam<TSSLXmlSignLib> {
protected:
  void SetUp() override {
    FSC_REQUIRE_TOOL("openssl");
    security::RegistrarCryptClass(TSSLCryptLib::cryWinCrypt, [](TDFeSSL& s) {
      return std::make_unique<TCryptoTeste>(s);
    });
    // The CAPICOM route asks for the CAPICOM crypto back-end by its class name.
    security::RegistrarCryptClass(TSSLCryptLib::cryCapicom, [](TDFeSSL& s) {
      return std::make_unique<TCryptoTeste>(s, "TDFeCapicom");
    });
    // Only the CAPICOM route gets the factory registered under cryCapicom, whose crypto object
    // carries the class name "TDFeCapicom". The MsXml tests show that this route rejects a crypto
    // class by any other name, with a configuration error.
    ssl_.SetSSLCryptLib(GetParam() == TSSLXmlSignLib::xsMsXmlCapicom ? TSSLCryptLib::cryCapicom
                                                                     : TSSLCryptLib::cryWinCrypt);
    ssl_.SetSSLXmlSignLib(GetParam());
    // Set the NFe namespace before any signing, because the xmlsec1 checks below look for the
    // signed element qualified by kNsNFe.
    ssl_.NameSpaceURI = kNsNFe;
  }

  // "NFe" names the document's root element and "infNFe" names the element whose Id the Reference
  // points to.
  std::string AssinarNFe(const std::string& xml) { return ssl_.Assinar(xml, "NFe", "infNFe"); }

  // Calls the route's own check directly, with only the signed element's name. The remaining
  // selection arguments are left empty, so each route falls back on its own defaults.
  bool Conferir(const std::string& xml, const std::string& inf, std::string& msg) {
    return ssl_.SSLXmlSignClass().ValidarAssinatura(xml, msg, inf, "", "", "", "");
  }

  TDFeSSL ssl_;
};

TEST_P(AssinaturaXml, SignedNFeIsAcceptedByXmlSec) {
  FSC_REQUIRE_TOOL("xmlsec1");
  const std::string assinado = AssinarNFe(NFeDeExemplo());
  EXPECT_EQ(Ocorrencias(assinado, "<Signature "), 1u);
  // The signature must follow the closing infNFe immediately and declare the xmldsig namespace as
  // its default.
  EXPECT_NE(assinado.find("</infNFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"),
            std::string::npos);
  EXPECT_NE(assinado.find("<Reference URI=\"#NFe35190578393592000146550010000006041028190699\">"),
            std::string::npos);
  // The embedded certificate must be exactly the base64 of the test key pair's DER.
  EXPECT_NE(assinado.find("<X509Certificate>" +
                          core::CodificarBase64(ParDeChavesTeste::Obter().DER()) +
                          "</X509Certificate>"),
            std::string::npos);
  // find_first_of returns npos only when the output has neither a CR nor an LF anywhere.
  EXPECT_EQ(assinado.find_first_of("\r\n"), std::string::npos);
  std::string saida;
  EXPECT_EQ(VerificarComXmlSec(assinado, std::string(kNsNFe) + ":infNFe", &saida), 0)
      << saida << assinado;
  std::string msg;
  EXPECT_TRUE(Conferir(assinado, "infNFe", msg)) << msg;
}

TEST_P(AssinaturaXml, SignedVoidingRequestIsAcceptedByXmlSec) {
  FSC_REQUIRE_TOOL("xmlsec1");
  // The same call with the voiding-request pair: root element inutNFe and signed element infInut.
  const std::string assinado = ssl_.Assinar(InutDeExemplo(), "inutNFe", "infInut");
  EXPECT_NE(assinado.find("</infInut><Signature "), std::string::npos);
  std::string saida;
  EXPECT_EQ(VerificarComXmlSec(assinado, std::string(kNsNFe) + ":infInut", &saida), 0)
      << saida << assinado;
}

// The official schemas fix the signature's form (algorithms, KeyInfo) besides the document's.
TEST_P(AssinaturaXml, SignedDocumentsAreValidAgainstTheOfficialSchemas) {
  FSC_REQUIRE_SHARED(kSchemaNFe);
  FSC_REQUIRE_SHARED(kSchemaInut);
  FSC_REQUIRE_TOOL("xmllint");
  struct Caso {
    std::string xml;
    const char* schema;
  };
  // Each case signs a fresh document and pairs it with a schema file name. The same name goes to
  // xmllint and, joined to SharedDir, to the route's own Validar.
  for (const Caso& c : {Caso{AssinarNFe(NFeDeExemplo()), kSchemaNFe},
                        Caso{ssl_.Assinar(InutDeExemplo(), "inutNFe", "infInut"), kSchemaInut}}) {
    SCOPED_TRACE(c.schema);
    std::string saida, msg;
    EXPECT_EQ(ValidarComXmllint(c.xml, c.schema, &saida), 0) << saida;
    EXPECT_TRUE(ssl_.Validar(c.xml, (SharedDir() / c.schema).string(), msg)) << msg;
  }
}

TEST_P(AssinaturaXml, OwnCheckRejectsADocumentChangedAfterSigning) {
  const std::string assinado = AssinarNFe(NFeDeExemplo());
  std::string msg;
  // ASSERT rather than EXPECT, so the altered copies below are only judged once the unaltered
  // document is known to pass.
  ASSERT_TRUE(Conferir(assinado, "infNFe", msg)) << msg;

  struct Alteracao {
    const char* de;
    const char* para;
  };
  // The four changes touch, in order, signed content, an attribute of the root, the signature
  // value and SignedInfo. Each one alone must make the check fail and leave a message.
  for (const Alteracao& a : {Alteracao{"<nNF>604</nNF>", "<nNF>605</nNF>"},
                             Alteracao{"versao=\"4.00\"", "versao=\"4.01\""},
                             Alteracao{"<SignatureValue>", "<SignatureValue>AAAA"},
                             Alteracao{"<DigestMethod", "<DigestMethod Id=\"x\""}}) {
    SCOPED_TRACE(a.de);
    std::string alterado = assinado;
    // If a.de were missing from the signed text, find would give npos and replace would throw
    // std::out_of_range.
    alterado.replace(alterado.find(a.de), std::string(a.de).size(), a.para);
    // Clearing msg first means a non-empty message afterwards can only come from this call.
    msg.clear();
    EXPECT_FALSE(Conferir(alterado, "infNFe", msg));
    EXPECT_FALSE(msg.empty());
  }
  // The check of the routes reports which content changed.
  std::string alterado = assinado;
  // 8 is the length of "<nNF>604", so only the number changes.
  alterado.replace(alterado.find("<nNF>604"), 8, "<nNF>605");
  Conferir(alterado, "infNFe", msg);
  // Only libxml2 names the altered element in its message. For the other routes just the common
  // prefix is checked, with rfind(prefix, 0) == 0 acting as a starts-with test.
  if (GetParam() == TSSLXmlSignLib::xsLibXml2)
    EXPECT_EQ(msg, "DigestValue não confere. Conteúdo de \"infNFe\" foi alterado");
  else
    EXPECT_EQ(msg.rfind("Erro ao verificar assinatura do arquivo: ", 0), 0u) << msg;
}

TEST_P(AssinaturaXml, SigningASignedDocumentAgainLeavesOneValidSignature) {
  FSC_REQUIRE_TOOL("xmlsec1");
  const std::string primeira = AssinarNFe(NFeDeExemplo());
  // Switches the digest before signing again. The count that follows proves the old signature was
  // replaced rather than joined by a second one.
  ssl_.SSLDgst = TSSLDgst::dgstSHA256;
  const std::string segunda = AssinarNFe(primeira);
  EXPECT_EQ(Ocorrencias(segunda, "<Signature "), 1u) << segunda;
  std::string saida;
  EXPECT_EQ(VerificarComXmlSec(segunda, std::string(kNsNFe) + ":infNFe", &saida), 0) << saida;
}

TEST_P(AssinaturaXml, LineBreaksOfTheInputAreLeftOutBeforeTheDigest) {
  FSC_REQUIRE_TOOL("xmlsec1");
  std::string xml = NFeDeExemplo();
  // Puts "\r\n  " before each of the four tags. This assumes each tag occurs in the sample,
  // otherwise find gives npos and replace throws.
  for (const char* tag : {"<ide>", "<emit>", "</det>", "<total>"})
    xml.replace(xml.find(tag), std::string(tag).size(), std::string("\r\n  ") + tag);
  const std::string assinado = AssinarNFe(xml);
  EXPECT_EQ(assinado.find_first_of("\r\n"), std::string::npos);
  std::string saida;
  EXPECT_EQ(VerificarComXmlSec(assinado, std::string(kNsNFe) + ":infNFe", &saida), 0) << saida;
}

// A single ssl_ serves all three cases, and SSLDgst is reassigned before each signing, so every
// case runs under its own digest.
TEST_P(AssinaturaXml, EachDigestChoiceGivesAValidSignatureOfItsAlgorithms) {
  FSC_REQUIRE_TOOL("xmlsec1");
  struct Caso {
    TSSLDgst dgst;
    const char* metodo;
  };
  for (const Caso& c : {Caso{TSSLDgst::dgstSHA1, "xmldsig#rsa-sha1"},
                        Caso{TSSLDgst::dgstSHA256, "xmldsig-more#rsa-sha256"},
                        Caso{TSSLDgst::dgstSHA512, "xmldsig-more#rsa-sha512"}}) {
    SCOPED_TRACE(c.metodo);
    ssl_.SSLDgst = c.dgst;
    const std::string assinado = ssl_.Assinar(InutDeExemplo(), "inutNFe", "infInut");
    EXPECT_NE(assinado.find(c.metodo), std::string::npos);
    std::string saida;
    EXPECT_EQ(VerificarComXmlSec(assinado, std::string(kNsNFe) + ":infInut", &saida), 0) << saida;
    std::string msg;
    EXPECT_TRUE(Conferir(assinado, "infInut", msg)) << msg;
  }
}

TEST_P(AssinaturaXml, TheInputsUtf8DeclarationIsKeptAndNoneIsAdded) {
  const std::string declaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  // The output must begin with the same declaration it was given.
  EXPECT_EQ(ssl_.Assinar(declaracao + InutDeExemplo(), "inutNFe", "infInut").rfind(declaracao, 0),
            0u);
  // Without an input declaration, the output starts straight at the root element, so no
  // declaration is added.
  EXPECT_EQ(ssl_.Assinar(InutDeExemplo(), "inutNFe", "infInut").rfind("<inutNFe ", 0), 0u);
}

// Text in memory is UTF-8 even when its declaration names another encoding.
TEST_P(AssinaturaXml, ADeclarationOfAnotherEncodingDoesNotChangeTheText) {
  FSC_REQUIRE_TOOL("xmlsec1");
  std::string xml = InutDeExemplo();
  // 13 is the length of "Numero pulado". The replacement is non-ASCII text held as UTF-8 bytes.
  xml.replace(xml.find("Numero pulado"), 13, "Numeração pulada");
  const std::string assinado = ssl_.Assinar("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + xml,
                                            "inutNFe", "infInut");
  EXPECT_NE(assinado.find("<xJust>Numeração pulada"), std::string::npos) << assinado;
  // The ISO-8859-1 declaration is dropped, while the UTF-8 bytes above stay as they were.
  EXPECT_EQ(assinado.find("ISO-8859-1"), std::string::npos);
  std::string saida;
  EXPECT_EQ(VerificarComXmlSec(assinado, std::string(kNsNFe) + ":infInut", &saida), 0) << saida;
}

TEST_P(AssinaturaXml, TextThatIsNotXmlRaises) {
  // The <a> is never closed. Malformed input must raise EFscDFeException rather than return text.
  EXPECT_THROW(ssl_.Assinar("<NFe><infNFe Id=\"NFe1\"><a></NFe>", "NFe", "infNFe"),
               core::EFscDFeException);
}

INSTANTIATE_TEST_SUITE_P(Rotas, AssinaturaXml,
                         ::testing::Values(TSSLXmlSignLib::xsLibXml2, TSSLXmlSignLib::xsMsXml,
                                           TSSLXmlSignLib::xsMsXmlCapicom),
                         [](const auto& info) {
                           // Each test name comes from the name table, indexed by the enum value.
                           return std::string(core::TabelaDeNomes<TSSLXmlSignLib>::nomes[
                               static_cast<int>(info.param)]);
                         });

}  // namespace
}  // namespace fiscorra::test
