// The libxml2 route on its own: schema validation reports the validator's errors, the signature
// search and the reference follow the arguments the services pass, and the check borrows the
// document's certificate only for its own duration.

#include "tests/security/FscDFeXsTeste.h"

#include "core/FscDFeException.h"
#include "platform/wincompat/xmldsig.h"
#include "security/FscDFeXsLibXml2.h"

namespace fiscorra::test {
namespace {

using core::TSSLCryptLib;
using core::TSSLXmlSignLib;
using security::TDFeSSL;

class LibXml2 : public ::testing::Test {
protected:
  void SetUp() override {
    FSC_REQUIRE_TOOL("openssl");
    security::RegistrarCryptClass(TSSLCryptLib::cryWinCrypt, [](TDFeSSL& s) {
      return std::make_unique<TCryptoTeste>(s);
    });
    ssl_.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
    ssl_.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
  }
  security::TDFeSSLXmlSignLibXml2& Xs() {
    return dynamic_cast<security::TDFeSSLXmlSignLibXml2&>(ssl_.SSLXmlSignClass());
  }
  TDFeSSL ssl_;
  TempDir dir_;
};

TEST_F(LibXml2, SchemaValidationGivesTheValidatorsError) {
  FSC_REQUIRE_SHARED(kSchemaInut);
  const std::string schema = (SharedDir() / kSchemaInut).string();
  const std::string assinado = ssl_.Assinar(InutDeExemplo(), "inutNFe", "infInut");
  std::string msg;
  EXPECT_TRUE(ssl_.Validar(assinado, schema, msg)) << msg;
  EXPECT_EQ(msg, "");

  std::string ruim = assinado;
  ruim.replace(ruim.find("<cUF>35</cUF>"), 13, "<cUF>99</cUF>");
  EXPECT_FALSE(ssl_.Validar(ruim, schema, msg));
  // The library's code, " - " and its message, which names the element and the value.
  EXPECT_EQ(msg.rfind("18", 0), 0u) << msg;
  EXPECT_NE(msg.find(" - Element '{http://www.portalfiscal.inf.br/nfe}cUF'"), std::string::npos)
      << msg;
  EXPECT_NE(msg.find("'99'"), std::string::npos) << msg;

  EXPECT_FALSE(ssl_.Validar("<inutNFe", schema, msg));
  EXPECT_EQ(msg, "Erro: Falha ao interpretar o XML \"xmlParseDoc\"");
}

TEST_F(LibXml2, ASchemaThatDoesNotParseOrDoesNotExist) {
  GravarArquivo(dir_ / "ruim.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">");
  std::string msg;
  EXPECT_FALSE(ssl_.Validar(InutDeExemplo(), (dir_ / "ruim.xsd").string(), msg));
  EXPECT_EQ(msg, "Erro: Schema inválido");
  const std::string falta = (dir_ / "falta.xsd").string();
  try {
    ssl_.Validar(InutDeExemplo(), falta, msg);
    FAIL() << "a missing schema file must raise";
  } catch (const core::EFscDFeException& e) {
    EXPECT_EQ(e.Message(), "Arquivo \r\n" + falta + "\r\nNão encontrado");
  }
}

TEST_F(LibXml2, ADocumentWithoutIdIsSignedWhole) {
  FSC_REQUIRE_TOOL("xmlsec1");
  const std::string xml = "<consulta><chave>123</chave><!-- nota --></consulta>";
  const std::string assinado = ssl_.Assinar(xml, "consulta", "");
  EXPECT_NE(assinado.find("<Reference URI=\"\">"), std::string::npos);
  std::string saida;
  EXPECT_EQ(VerificarComXmlSec(assinado, "", &saida), 0) << saida << assinado;
  std::string msg;
  EXPECT_TRUE(Xs().ValidarAssinatura(assinado, msg, "", "", "", "", "")) << msg;
  std::string alterado = assinado;
  alterado.replace(alterado.find("123"), 3, "124");
  EXPECT_FALSE(Xs().ValidarAssinatura(alterado, msg, "", "", "", "", ""));
}

TEST_F(LibXml2, APrefixedInfElementFindsTheSignatureBesideIt) {
  const std::string assinado = ssl_.Assinar(InutDeExemplo(), "inutNFe", "nfe:infInut");
  std::string msg;
  EXPECT_TRUE(Xs().ValidarAssinatura(assinado, msg, "nfe:infInut", "", "", "", "")) << msg;
  EXPECT_FALSE(Xs().ValidarAssinatura(InutDeExemplo(), msg, "infInut", "", "", "", ""));
  EXPECT_EQ(msg, "Erro: Falha ao localizar o nó de Assinatura");
  EXPECT_FALSE(Xs().ValidarAssinatura(assinado, msg, "naoExiste", "", "", "", ""));
  EXPECT_EQ(msg, "Erro: Falha ao localizar o nó de Assinatura");
  EXPECT_FALSE(Xs().ValidarAssinatura("<a", msg, "infInut", "", "", "", ""));
  EXPECT_EQ(msg, "Erro: Falha ao interpretar o XML \"xmlParseDoc\"");
}

// The check loads the document's certificate and unloads it afterwards, so the configured one
// is loaded again by the next operation that needs it.
TEST_F(LibXml2, TheCheckLeavesNoCertificateLoaded) {
  const std::string assinado = ssl_.Assinar(InutDeExemplo(), "inutNFe", "infInut");
  ASSERT_TRUE(ssl_.CertificadoCarregado());
  std::string msg;
  EXPECT_TRUE(Xs().ValidarAssinatura(assinado, msg, "infInut", "", "", "", "")) << msg;
  EXPECT_FALSE(ssl_.CertificadoCarregado());
  // A certificate element that holds no certificate fails the check instead of falling back
  // on the configured certificate.
  std::string semCertificado = assinado;
  std::size_t i = semCertificado.find("<X509Certificate>") + 17;
  semCertificado.replace(i, semCertificado.find("</X509Certificate>") - i, "AAAA");
  EXPECT_FALSE(Xs().ValidarAssinatura(semCertificado, msg, "infInut", "", "", "", ""));
  EXPECT_EQ(msg, "X509Certificate não encontrado");
}

// A message that carries signed documents of its own: the new signature covers the element
// its reference names and its own SignedInfo, not the inner signatures'.
TEST_F(LibXml2, InnerSignaturesDoNotEnterTheNewOne) {
  std::string lote = ssl_.Assinar(InutDeExemplo(), "inutNFe", "infInut");
  lote = "<envio xmlns=\"urn:lote\"><infEnvio Id=\"L1\"><n>1</n></infEnvio>" + lote + "</envio>";
  const std::string assinado = ssl_.Assinar(lote, "envio", "infEnvio");
  EXPECT_EQ(Ocorrencias(assinado, "<Signature "), 2u);
  EXPECT_NE(assinado.find("<Reference URI=\"#L1\">"), std::string::npos);
  std::string msg;
  EXPECT_TRUE(Xs().ValidarAssinatura(assinado, msg, "infEnvio", "", "", "", "")) << msg;
  EXPECT_TRUE(Xs().ValidarAssinatura(assinado, msg, "infInut", "", "", "", "")) << msg;
}

TEST_F(LibXml2, CanonicalFormOfTheNamedElements) {
  platform::DocXml doc = platform::LerXmlSeguro(
      "<r xmlns=\"urn:r\"><x:inf xmlns:x=\"urn:x\" b=\"2\" a=\"1\"><v>1</v></x:inf>"
      "<inf><v>2</v></inf></r>");
  ASSERT_TRUE(doc);
  EXPECT_EQ(Xs().CanonizarXML(doc.get(), "q:inf"),
            "<x:inf xmlns=\"urn:r\" xmlns:x=\"urn:x\" a=\"1\" b=\"2\"><v>1</v></x:inf>"
            "<inf xmlns=\"urn:r\"><v>2</v></inf>");
  EXPECT_THROW(Xs().CanonizarXML(doc.get(), "nada"), core::EFscDFeException);
}

// Signature wrapping: the check must cover the infNFe a reader of the document takes (the
// document's own first one), not any element that happens to carry the signed Id.
TEST_F(LibXml2, AWrappedDocumentIsRejected) {
  const std::string assinado = ssl_.Assinar(NFeDeExemplo(), "NFe", "infNFe");
  std::string msg;
  ASSERT_TRUE(Xs().ValidarAssinatura(assinado, msg, "infNFe", "", "", "", "")) << msg;
  // Inside an nfeProc the document's infNFe is still the one signed.
  const std::string proc = "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">" +
                           assinado + "<protNFe versao=\"4.00\"/></nfeProc>";
  EXPECT_TRUE(Xs().ValidarAssinatura(proc, msg, "infNFe", "", "", "", "")) << msg;

  const std::size_t inicio = assinado.find("<infNFe ");
  const std::size_t fim = assinado.find("</infNFe>") + 9;
  const std::string real = assinado.substr(inicio, fim - inicio);
  const std::string id = real.substr(real.find("Id=\"") + 4, 47);
  std::string forjado = real;
  forjado.replace(forjado.find("<vNF>"), forjado.find("</vNF>") - forjado.find("<vNF>"),
                  "<vNF>1.00");
  std::string outroId = forjado;
  outroId.replace(outroId.find(id), id.size(), "NFe35190578393592000146550010000006051028190690");
  // The real infNFe moved into an element the reader never looks at.
  const auto embrulhado = [&](const std::string& primeiro) {
    std::string x = assinado;
    x.replace(inicio, fim - inicio, primeiro);
    const std::size_t assinatura = x.find("<Signature");
    x.insert(x.find("</Signature>", assinatura) + 12,
             "<infAdic><guardado>" + real + "</guardado></infAdic>");
    return x;
  };
  struct Caso {
    const char* nome;
    std::string xml, mensagem;
  } casos[] = {
      {"forged infNFe with another Id first", embrulhado(outroId),
       "Assinatura inválida: a referência \"#" + id + "\" não é o elemento infNFe do documento"},
      {"forged infNFe with the same Id first", embrulhado(forjado),
       "Assinatura inválida: o Id \"" + id + "\" aparece em mais de um elemento do documento"},
      {"reference to another element",
       [&] {
         std::string x = assinado;
         x.insert(x.find("<ide>"), "");
         x.replace(x.find("<ide>"), 5, "<ide Id=\"X1\">");
         x.replace(x.find("URI=\"#" + id + "\""), 7 + id.size(), "URI=\"#X1\"");
         return x;
       }(),
       "Assinatura inválida: a referência \"#X1\" não é o elemento infNFe do documento"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_FALSE(Xs().ValidarAssinatura(c.xml, msg, "infNFe", "", "", "", ""));
    EXPECT_EQ(msg, c.mensagem);
  }
}

}  // namespace
}  // namespace fiscorra::test
