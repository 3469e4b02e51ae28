// The DOM/digital-signature route on its own: selection parameters, where the template goes,
// the CAPICOM variant's configuration check, and the messages of its checks.

#include "tests/security/FscDFeXsTeste.h"

#include "core/FscDFeException.h"
#include "security/FscDFeXsMsXml.h"

namespace fiscorra::test {
namespace {

using core::TSSLCryptLib;
using core::TSSLXmlSignLib;
using security::TDFeSSL;
using security::TDFeSSLXmlSignMsXml;

// Fixture for the plain DOM route, with the WinCrypt test back-end and the NFe namespace.
class MsXml : public ::testing::Test {
protected:
  void SetUp() override {
    FSC_REQUIRE_TOOL("openssl");
    security::RegistrarCryptClass(TSSLCryptLib::cryWinCrypt, [](TDFeSSL& s) {
      return std::make_unique<TCryptoTeste>(s);
    });
    ssl_.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
    ssl_.SetSSLXmlSignLib(TSSLXmlSignLib::xsMsXml);
    ssl_.NameSpaceURI = kNsNFe;
  }
  // "no" and "selecao" go in the fourth and fifth places, the signature-node selection and its
  // namespace declarations. The signed element's name stays empty.
  bool Conferir(const std::string& xml, std::string& msg, const std::string& no = "",
                const std::string& selecao = "") {
    return ssl_.SSLXmlSignClass().ValidarAssinatura(xml, msg, "", no, selecao, "", "");
  }
  TDFeSSL ssl_;
};

// Calls the static adjustment with no fixture. Empty arguments get the default node
// ".//ds:Signature" and the ds declaration. A selection lacking ds gets it prepended, with a
// space. A selection that already starts with it is left as it is.
TEST(MsXmlParametros, SelectionDefaults) {
  const std::string ds = TDFeSSLXmlSignMsXml::kDeclaracaoDs;
  struct Caso {
    std::string no, selecao, noEsperado, selecaoEsperada;
  };
  for (const Caso& c : {
           Caso{"", "", ".//ds:Signature", ds},
           Caso{"//ds:Signature[2]", "xmlns:n=\"urn:n\"", "//ds:Signature[2]",
                ds + " xmlns:n=\"urn:n\""},
           Caso{"x", ds + " xmlns:n=\"urn:n\"", "x", ds + " xmlns:n=\"urn:n\""},
       }) {
    std::string no = c.no, selecao = c.selecao;
    TDFeSSLXmlSignMsXml::AjustarParametrosAssinatura(no, selecao);
    EXPECT_EQ(no, c.noEsperado);
    EXPECT_EQ(selecao, c.selecaoEsperada);
  }
  // Pins the declaration's length, so any change to the constant shows up here.
  EXPECT_EQ(ds.size(), 45u);
}

TEST_F(MsXml, AnExistingTemplateIsSignedAndACustomNodeGetsANewOne) {
  // Inserts an unsigned template into inutNFe first. Signing must then fill that template instead
  // of adding another, which is why the count below is 1.
  const std::string modelo =
      ssl_.SSLXmlSignClass().InserirModeloAssinatura(InutDeExemplo(), false, "inutNFe", "", "");
  const std::string assinado = ssl_.Assinar(modelo, "inutNFe", "infInut");
  EXPECT_EQ(Ocorrencias(assinado, "<Signature "), 1u);
  std::string msg;
  EXPECT_TRUE(Conferir(assinado, msg)) << msg;

  // A selection of its own: a second template goes in and that one is signed.
  const std::string segundo = ssl_.Assinar(assinado, "inutNFe", "infInut", "(//ds:Signature)[2]",
                                           "xmlns:n=\"urn:n\"");
  // A custom node selection makes the route insert a second template and sign that one.
  EXPECT_EQ(Ocorrencias(segundo, "<Signature "), 2u);
  // The check is pointed at the second signature by the same selection.
  EXPECT_TRUE(Conferir(segundo, msg, "(//ds:Signature)[2]")) << msg;
}

TEST_F(MsXml, SigningFailuresRaiseTheRoutesMessages) {
  // Returns the exception's message, or "no exception" when signing succeeds, so each expectation
  // reads as a single comparison.
  auto mensagem = [&](const std::string& xml, const std::string& no) {
    try {
      ssl_.Assinar(xml, "inutNFe", "infInut", no);
    } catch (const core::EFscDFeException& e) {
      return e.Message();
    }
    return std::string("no exception");
  };
  // A node selection that matches nothing.
  EXPECT_EQ(mensagem(InutDeExemplo(), "//ds:Nada"), "Erro ao encontrar nó para Assinatura");
  // A missing end tag is reported before any parsing.
  EXPECT_EQ(mensagem("<inutNFe>", ""), "Não encontrei final do elemento: </inutNFe>");
  // Only the prefix is compared, since the rest of the message comes from the parser.
  EXPECT_EQ(mensagem("<inutNFe><a></inutNFe>", "").rfind("Não foi possível carregar XML\r\n", 0),
            0u);
}

TEST_F(MsXml, TheCapicomVariantNeedsTheCapicomCryptoBackEnd) {
  // Switches to the CAPICOM route while the crypto object stays the WinCrypt one, which does not
  // carry the CAPICOM class name.
  ssl_.SetSSLXmlSignLib(TSSLXmlSignLib::xsMsXmlCapicom);
  try {
    ssl_.Assinar(InutDeExemplo(), "inutNFe", "infInut");
    FAIL() << "expected the configuration error";
  } catch (const core::EFscDFeException& e) {
    EXPECT_EQ(e.Message(), "Erro de configuração. SSLCryptClass não é TDFeCapicom");
  }
  // Nothing was done before the check: no certificate was loaded.
  EXPECT_FALSE(ssl_.CertificadoCarregado());
}

TEST_F(MsXml, ChecksReportThroughTheMessage) {
  const std::string assinado = ssl_.Assinar(InutDeExemplo(), "inutNFe", "infInut");
  std::string msg;
  // Input that is not XML at all.
  EXPECT_FALSE(Conferir("<a", msg));
  EXPECT_EQ(msg, "Não foi possível carregar o arquivo.");
  // An unsigned document. The message names the default selection it searched with.
  EXPECT_FALSE(Conferir(InutDeExemplo(), msg));
  EXPECT_EQ(msg, "Não foi possível ler o nó de Assinatura (.//ds:Signature)");
  std::string semDados = assinado;
  // 9 is the length of "<KeyInfo>", so everything inside KeyInfo is erased.
  std::size_t i = semDados.find("<KeyInfo>") + 9;
  semDados.erase(i, semDados.find("</KeyInfo>") - i);
  EXPECT_FALSE(Conferir(semDados, msg));
  EXPECT_EQ(msg, "Erro ao ler <X509Data> da Assinatura");
  std::string certificadoRuim = assinado;
  // 17 is the length of "<X509Certificate>". "AAAA" decodes as base64 but holds no certificate.
  i = certificadoRuim.find("<X509Certificate>") + 17;
  certificadoRuim.replace(i, certificadoRuim.find("</X509Certificate>") - i, "AAAA");
  EXPECT_FALSE(Conferir(certificadoRuim, msg));
  EXPECT_EQ(msg, "Erro obter a Chave Publica de <X509Certificate>");
}

TEST_F(MsXml, SchemaValidationMessages) {
  FSC_REQUIRE_SHARED(kSchemaInut);
  const std::string schema = (SharedDir() / kSchemaInut).string();
  const std::string assinado = ssl_.Assinar(InutDeExemplo(), "inutNFe", "infInut");
  std::string msg;
  EXPECT_TRUE(ssl_.Validar(assinado, schema, msg)) << msg;
  std::string ruim = assinado;
  ruim.replace(ruim.find("<cUF>35</cUF>"), 13, "<cUF>99</cUF>");
  EXPECT_FALSE(ssl_.Validar(ruim, schema, msg));
  // Only the failing element's name is checked, because the rest of the text comes from the
  // validator.
  EXPECT_NE(msg.find("cUF"), std::string::npos) << msg;
  EXPECT_FALSE(ssl_.Validar("<inutNFe>\n<a></inutNFe>", schema, msg));
  EXPECT_EQ(msg.rfind("Não foi possível carregar o arquivo.\r\nErr: ", 0), 0u) << msg;
  EXPECT_NE(msg.find(", Lin: 2, Pos: "), std::string::npos) << msg;
}

}  // namespace
}  // namespace fiscorra::test
