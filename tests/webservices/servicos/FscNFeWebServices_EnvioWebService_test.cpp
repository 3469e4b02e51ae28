// Generic envelope sender: the caller's message, address and action go out in the engine's
// envelope (header only below 4.00, with the message's version), the answer body comes back as
// received, and the failures of a missing body, address or action.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/webservices/ServicosTeste.h"

namespace fiscorra::webservices {
namespace {

namespace fs = std::filesystem;
using core::TfcVersaoDF;

// The action is expected twice: as the action of the request, and as the namespace of nfeDadosMsg
// and nfeCabecMsg inside the envelope.
constexpr const char* kAcao = "http://www.portalfiscal.inf.br/nfe/wsdl/RecepcaoEvento";
constexpr const char* kEndereco = "https://caller.teste/ws/evento";

// SetUp gives the generic sender an address and an action, so each test only sets its message or
// clears one of the two to reach a failure.
class EnvioTeste : public test::ServicosTeste {
protected:
  void SetUp() override {
    ServicosTeste::SetUp();
    // A skipped base leaves no engine to configure, so the sender is left alone.
    if (IsSkipped()) return;
    Envio().EnderecoDeEnvio = kEndereco;
    Envio().AcaoSoap = kAcao;
  }
  // The generic sender held by the engine's web services; every test reads and writes its fields
  // through here.
  TNFeEnvioWebService& Envio() { return *nfe_.WebServices().EnvioWebService; }
};

TEST_F(EnvioTeste, CabecalhoComVersaoDaMensagemSoAbaixoDe400) {
  // At 3.10 the header carries cUF 35 and the message's versao attribute (1.00), or an empty
  // versaoDados when the message has none; at 4.00 there is no header.
  struct Caso {
    TfcVersaoDF versao;
    const char* xml;
    const char* cabecalho;  // empty: no Header element
  } casos[] = {
      {TfcVersaoDF::ve310, "<envEvento versao=\"1.00\" xmlns=\"urn:x\"><idLote>1</idLote></envEvento>",
       "<soap12:Header><nfeCabecMsg xmlns=\""
       "http://www.portalfiscal.inf.br/nfe/wsdl/RecepcaoEvento\"><cUF>35</cUF>"
           "<versaoDados>1.00</versaoDados></nfeCabecMsg></soap12:Header>"},
      {TfcVersaoDF::ve310, "<pedido><a>1</a></pedido>", "<versaoDados></versaoDados>"},
      {TfcVersaoDF::ve400, "<envEvento versao=\"1.00\"><idLote>1</idLote></envEvento>", ""},
  };
  // One canned answer serves every case; envios_ is cleared per case so envios_[0] is always this
  // case's request.
  resposta_ = RespostaSoap("<retEnvEvento/>");
  for (const auto& c : casos) {
    Layout(c.versao);
    envios_.clear();
    Envio().XmlParaEnviar = c.xml;
    ASSERT_TRUE(Envio().Processar()) << c.xml;
    ASSERT_EQ(envios_.size(), 1u);
    const std::string& env = envios_[0].dados;
    EXPECT_EQ(envios_[0].url, kEndereco);
    EXPECT_EQ(envios_[0].acao, kAcao);
    // The message must appear verbatim, wrapped only in nfeDadosMsg under the action's namespace.
    EXPECT_NE(env.find("<soap12:Body><nfeDadosMsg xmlns=\"" + std::string(kAcao) + "\">" +
                       c.xml + "</nfeDadosMsg></soap12:Body>"),
              std::string::npos)
        << env;
    // An empty expected header means the word Header must not appear anywhere in the envelope.
    if (*c.cabecalho)
      EXPECT_NE(env.find(c.cabecalho), std::string::npos) << env;
    else
      EXPECT_EQ(env.find("Header"), std::string::npos) << env;
    EXPECT_EQ(Envio().MensagemDados, c.xml);
    // The status is stEnvioWebService only while sending and goes back to stIdle once the call
    // returns.
    EXPECT_EQ(statusDuranteEnvio_, status::stEnvioWebService);
    EXPECT_EQ(nfe_.CodigoStatus(), status::stIdle);
    // The header element is restored for the next call.
    EXPECT_EQ(Envio().ElementoCabecalho, "nfeCabecMsg");
  }
}

TEST_F(EnvioTeste, CorpoDaRespostaDevolvidoComoRecebidoSemArquivos) {
  const std::string corpo =
      "<nfeResultMsg xmlns=\"urn:y\"><ret versao=\"1.00\"><x>A &amp; B &#231;</x></ret>"
      "</nfeResultMsg>";
  // The server's own header must not leak into the extracted body, and the entities in the body
  // stay exactly as received.
  resposta_ = "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"urn:s\"><soap:Header><h/>"
              "</soap:Header><soap:Body>" +
              corpo + "</soap:Body></soap:Envelope>";
  Envio().XmlParaEnviar = "<a versao=\"2.00\"/>";
  ASSERT_TRUE(Envio().Processar());
  EXPECT_EQ(Envio().RespostaExtraida, corpo);
  EXPECT_EQ(Envio().RespostaBruta, resposta_);
  // VersaoDados comes from the versao attribute of the sent message, 2.00 here.
  EXPECT_EQ(Envio().VersaoDados, "2.00");
  EXPECT_EQ(Envio().TextoDeRetorno(), "");
  // No file suffixes: nothing is saved even with saving on.
  EXPECT_TRUE(nfe_.Configuracoes().Geral().Salvar);
  // The folder of saved files either does not exist or is empty.
  EXPECT_FALSE(fs::exists(Salvos()) && !fs::is_empty(Salvos()));
}

TEST_F(EnvioTeste, SemCorpoNaRespostaFalhaComOTextoDoServico) {
  Envio().XmlParaEnviar = "<a/>";
  // An envelope whose Body is not the SOAP one counts as no body: the failure names the action and
  // ends with the raw answer.
  resposta_ = "<soap:Envelope><Body>x</Body></soap:Envelope>";
  EXPECT_EQ(Falha([&] { Envio().Processar(); }),
            "WebService: " + std::string(kAcao) +
                "\r\n- Inativo ou Inoperante tente novamente.\r\n"
                "Erro ao obter resposta do webservice.\r\n" + resposta_);
  EXPECT_EQ(nfe_.CodigoStatus(), status::stIdle);
}

TEST_F(EnvioTeste, EnderecoOuAcaoVaziosFalhamAntesDeEnviar) {
  Envio().XmlParaEnviar = "<a/>";
  Envio().EnderecoDeEnvio.clear();
  // Only the missing address has its exact text checked; for the missing action only the suffix is
  // checked.
  EXPECT_EQ(Falha([&] { Envio().Processar(); }), "URL não definida para: TNFeEnvioWebService");
  Envio().EnderecoDeEnvio = kEndereco;
  Envio().AcaoSoap.clear();
  EXPECT_NE(Falha([&] { Envio().Processar(); }).find("definido para: TNFeEnvioWebService"),
            std::string::npos);
  // Neither failure reached the transport.
  EXPECT_TRUE(envios_.empty());
  EXPECT_EQ(nfe_.CodigoStatus(), status::stIdle);
}

TEST_F(EnvioTeste, AcaoAsteriscoVaiSemAcao) {
  Envio().XmlParaEnviar = "<a/>";
  // The action "*" sends the request with an empty action.
  Envio().AcaoSoap = "*";
  resposta_ = RespostaSoap("<r/>");
  ASSERT_TRUE(Envio().Processar());
  ASSERT_EQ(envios_.size(), 1u);
  EXPECT_EQ(envios_[0].acao, "");
}

}  // namespace
}  // namespace fiscorra::webservices
