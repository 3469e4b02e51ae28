// The XML-signing routes with the OpenSSL crypto back-end and a PFX file made by the openssl
// command: what they sign is accepted by xmlsec1, and a check in between does not disturb the
// next signature (the configured certificate is loaded again).

#include "tests/security/FscDFeXsTeste.h"

#include "security/FscDFeSSL.h"

namespace fiscorra::test {
namespace {

using core::TSSLCryptLib;
using core::TSSLXmlSignLib;

class XsComOpenSSL : public ::testing::TestWithParam<TSSLXmlSignLib> {
protected:
  void SetUp() override {
    FSC_REQUIRE_TOOL("openssl");
    FSC_REQUIRE_TOOL("xmlsec1");
    const auto& par = ParDeChavesTeste::Obter();
    const std::string pfx = (dir_ / "certificado.pfx").string();
    std::string saida;
    // Builds a PFX from the test key pair with the openssl command, using the same password later
    // passed to SetSenha. The "2>&1" sends the tool's errors into saida, so a failure shows them.
    ASSERT_EQ(RunCommand("openssl pkcs12 -export -inkey " + Aspas(par.ChavePem()) + " -in " +
                             Aspas(par.CertPem()) + " -out " + Aspas(pfx) +
                             " -passout pass:s3nh4 2>&1",
                         &saida),
              0)
        << saida;
    // The OpenSSL back-end takes its certificate from the PFX file set below rather than from a
    // registered test crypto object.
    ssl_.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    ssl_.SetSSLXmlSignLib(GetParam());
    ssl_.SetArquivoPFX(pfx);
    ssl_.SetSenha("s3nh4");
  }
  TempDir dir_;
  security::TDFeSSL ssl_;
};

TEST_P(XsComOpenSSL, SignaturesAreAcceptedByXmlSecBeforeAndAfterACheck) {
  // Runs two rounds. The check in the first round must not stop the second from signing with the
  // configured certificate.
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez);
    const std::string nfe = ssl_.Assinar(NFeDeExemplo(), "NFe", "infNFe");
    std::string saida;
    EXPECT_EQ(VerificarComXmlSec(nfe, std::string(kNsNFe) + ":infNFe", &saida), 0) << saida;
    // Both rounds must embed the test pair's certificate.
    EXPECT_NE(nfe.find(core::CodificarBase64(ParDeChavesTeste::Obter().DER())),
              std::string::npos);
    std::string msg;
    EXPECT_TRUE(ssl_.SSLXmlSignClass().ValidarAssinatura(nfe, msg, "infNFe", "", "", "", ""))
        << msg;
    std::string alterado = nfe;
    alterado.replace(alterado.find("<nNF>604"), 8, "<nNF>605");
    EXPECT_FALSE(ssl_.SSLXmlSignClass().ValidarAssinatura(alterado, msg, "infNFe", "", "", "", ""));
  }
  // After the rounds, a different document type still signs correctly.
  const std::string inut = ssl_.Assinar(InutDeExemplo(), "inutNFe", "infInut");
  std::string saida;
  EXPECT_EQ(VerificarComXmlSec(inut, std::string(kNsNFe) + ":infInut", &saida), 0) << saida;
}

// Only the two routes that do not need the CAPICOM back-end are instantiated here.
INSTANTIATE_TEST_SUITE_P(Rotas, XsComOpenSSL,
                         ::testing::Values(TSSLXmlSignLib::xsLibXml2, TSSLXmlSignLib::xsMsXml),
                         [](const auto& info) {
                           return std::string(core::TabelaDeNomes<TSSLXmlSignLib>::nomes[
                               static_cast<int>(info.param)]);
                         });

}  // namespace
}  // namespace fiscorra::test
