// What the build puts beside the program: the official schemas, found by the component's own
// lookup from the program's data folder and accepted by xmllint for documents and requests of
// both layouts; and the ICP-Brasil roots.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/dmNFE.h"
#include "core/FscUtil.h"
#include "tests/app/AppTeste.h"

namespace fiscorra::test {
namespace {

namespace fs = std::filesystem;

// The program's data folder as a run of the built program sees it.
class PastaDoPrograma {
 public:
  // Saves any FISCORRA_HOME already set so the destructor can put it back, then points it at the
  // build's program folder, overwriting the old value.
  PastaDoPrograma() {
    Aplicacao();
    // tinha_ records that a value existed, so a variable that was unset goes back to unset instead
    // of being set to an empty string.
    if (const char* h = std::getenv("FISCORRA_HOME")) antigo_ = h, tinha_ = true;
    setenv("FISCORRA_HOME", FSC_PASTA_PROGRAMA, 1);
  }
  // Puts the environment back, so later tests in the same process see FISCORRA_HOME as it was
  // before this object.
  ~PastaDoPrograma() {
    if (tinha_) setenv("FISCORRA_HOME", antigo_.c_str(), 1);
    else unsetenv("FISCORRA_HOME");
  }

 private:
  // The saved value, read only when tinha_ is true.
  std::string antigo_;
  bool tinha_ = false;
};

// Used both as chNFe and inside the event Id, so the key in the text and the key in the Id always
// agree.
const std::string kChave = "35190511222333000181650020000007771876543212";

// The Reference URI is "#" plus `id`, which ties the signature to the infEvento whose Id attribute
// carries the same value.
std::string Assinatura(const std::string& id) {
  // Structure only: the schemas check the form of the signature, xmlsec1 tests check the rest.
  return "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
         "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
         "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
         "<Reference URI=\"#" + id + "\"><Transforms>"
         "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
         "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
         "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
         "<DigestValue>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</DigestValue></Reference></SignedInfo>"
         "<SignatureValue>AAAA</SignatureValue><KeyInfo><X509Data><X509Certificate>AAAA</X509Certificate>"
         "</X509Data></KeyInfo></Signature>";
}

std::string Cancelamento() {
  // The Id is built from the tpEvento (110111), the key and a two-digit nSeqEvento (01), all
  // repeated in the text below, so the Id stays consistent with them.
  const std::string id = "ID110111" + kChave + "01";
  return "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>1</idLote>"
         "<evento versao=\"1.00\"><infEvento Id=\"" + id + "\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb>"
         "<CNPJ>11222333000181</CNPJ><chNFe>" + kChave + "</chNFe><dhEvento>2019-05-20T10:00:00-03:00</dhEvento>"
         "<tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento>"
         "<detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento><nProt>135190000000001</nProt>"
         "<xJust>Cancelamento por erro de digitacao</xJust></detEvento></infEvento>" + Assinatura(id) +
         "</evento></envEvento>";
}

TEST(DadosDoPrograma, SchemasAoLadoDoProgramaAchadosPeloComponenteEValidamDocumentos) {
  FSC_REQUIRE_TOOL("xmllint");
  PastaDoPrograma programa;
  app::TdtmNFE dm;
  // With FISCORRA_HOME at the program folder, the component's schema path is that folder's
  // Schemas, ending in a slash.
  EXPECT_EQ(dm.FscNFe.Configuracoes().Arquivos().PathSchemas(), std::string(FSC_PASTA_PROGRAMA) + "/Schemas/");
  TempDir temp;
  struct Caso {
    std::string schema;
    double versao;
    std::string arquivo;  // fixture of tests/document, or a name for `texto`
    std::string texto;
  };
  // An empty `texto` validates the fixture from tests/document; otherwise `texto` is written to
  // the temp folder under `arquivo`. The same cancellation text is checked against both the
  // specific and the generic event schema.
  const Caso casos[] = {
      {"nfe", 4.00, "leitor-nfce-400.xml", ""},
      {"procNFe", 4.00, "leitor-nfe-400-proc.xml", ""},
      {"nfe", 3.10, "leitor-nfce-310.xml", ""},
      {"procNFe", 3.10, "leitor-nfe-310-proc.xml", ""},
      {"consSitNFe", 4.00, "consSit.xml",
       "<consSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
       "<xServ>CONSULTAR</xServ><chNFe>" + kChave + "</chNFe></consSitNFe>"},
      {"consStatServ", 3.10, "consStat.xml",
       "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"3.10\"><tpAmb>2</tpAmb>"
       "<cUF>35</cUF><xServ>STATUS</xServ></consStatServ>"},
      {"envEventoCancNFe", 1.00, "cancelamento.xml", Cancelamento()},
      {"envEvento", 1.00, "evento.xml", Cancelamento()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.schema + " " + c.arquivo);
    // The version is copied into a local so its value after the lookup can be compared with the
    // case's own version.
    double versao = c.versao;
    const std::string schema = dm.FscNFe.LocalizarArquivoSchema(c.schema, versao);
    ASSERT_FALSE(schema.empty());
    EXPECT_EQ(versao, c.versao);
    // This is the fixture path by default; it is replaced by the temp file when the case carries
    // its own text.
    std::string documento = (DataDir("document") / c.arquivo).string();
    if (!c.texto.empty()) {
      documento = (temp / c.arquivo).string();
      core::GravarArquivo(documento, c.texto);
    }
    std::string saida;
    // --nonet stops xmllint from fetching anything over the network, so every schema the main one
    // imports must resolve from the files beside the program; the captured output explains a
    // failure.
    EXPECT_EQ(RunCommand("xmllint --noout --nonet --schema " + Aspas(schema) + " " + Aspas(documento), &saida), 0)
        << saida;
  }
  // A document that breaks the schema is refused through the same files.
  const std::string errado = (temp / "errado.xml").string();
  // The only change from the consStatServ case above is tpAmb 7, so a nonzero exit shows the
  // schema refuses that value.
  core::GravarArquivo(errado, "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"3.10\">"
                              "<tpAmb>7</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>");
  double versao = 3.10;
  EXPECT_NE(RunCommand("xmllint --noout --nonet --schema " +
                           Aspas(dm.FscNFe.LocalizarArquivoSchema("consStatServ", versao)) + " " + Aspas(errado)),
            0);
}

TEST(DadosDoPrograma, PastaDeDadosSemSchemasUsaOsQueAcompanhamOPrograma) {
  // FISCORRA_HOME set to a folder of the operator's own: the shipped schemas are still found.
  FSC_REQUIRE_TOOL("xmllint");
  // Here FISCORRA_HOME is a folder with no Schemas in it, so the lookup has to fall back to the
  // schemas shipped with the program.
  AmbienteDoPrograma amb;
  app::TdtmNFE dm;
  double versao = 4.00;
  const std::string schema = dm.FscNFe.LocalizarArquivoSchema("nfe", versao);
  ASSERT_FALSE(schema.empty()) << dm.FscNFe.Configuracoes().Arquivos().PathSchemas();
  // This check runs after the lookup, which shows the schema it found did not come from the data
  // folder.
  EXPECT_FALSE(fs::exists(amb.pasta / "Schemas"));
  std::string saida;
  EXPECT_EQ(RunCommand("xmllint --noout --nonet --schema " + Aspas(schema) + " " +
                           Aspas((DataDir("document") / "leitor-nfce-400.xml").string()),
                       &saida),
            0)
      << saida;
  // Schemas the operator put in the data folder come first.
  fs::create_directories(amb.pasta / "Schemas");
  // A fresh instance is built after the folder exists, so the path is chosen again with that
  // folder now present.
  app::TdtmNFE outro;
  EXPECT_EQ(outro.FscNFe.Configuracoes().Arquivos().PathSchemas(), (amb.pasta / "Schemas").string() + "/");
}

TEST(DadosDoPrograma, CadeiaIcpBrasilAoLadoDoPrograma) {
  const fs::path ca = fs::path(FSC_PASTA_PROGRAMA) / "ca" / "icp-brasil-raiz.pem";
  // The test skips when the source tree has no data/ca. When that folder exists, the built copy
  // must exist too.
  if (!fs::exists(fs::path(FSC_TESTS_DIR).parent_path() / "data" / "ca"))
    GTEST_SKIP() << "data/ca is not in this tree yet";
  ASSERT_TRUE(fs::exists(ca));
  std::string saida;
  // openssl x509 exits with zero only when it can parse the file as a certificate and print its
  // subject.
  EXPECT_EQ(RunCommand("openssl x509 -noout -subject -in " + Aspas(ca.string()), &saida), 0) << saida;
}

}  // namespace
}  // namespace fiscorra::test
