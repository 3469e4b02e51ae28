/*
 * Exercises URL splitting, the loading of client certificates from PFX and PEM, and HttpRequisicao
 * against a loopback HTTPS server. The fixture starts one ServidorHttps for the whole suite, and
 * only when the test certificates are ready. Each test's SetUp then gives req_ the client
 * certificate, the CA bundle and a default header. The test changes the URL or a setting, calls
 * Enviar, and reads the outcome through CodigoHTTP, CodigoErro, TextoErro and RequisicaoEnviada.
 * The /eco path answers with the request it received, so header order and body bytes can be
 * checked in resposta_.
 */
#include "platform/wincompat/httpcliente.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/security/ServidorHttps.h"

namespace fiscorra::platform {
namespace {

using test::CertificadosTeste;
using test::ServidorHttps;
using Relogio = std::chrono::steady_clock;

TEST(DividirUrl, PartesEPortasPadrao) {
  struct Caso {
    const char* url;
    const char* protocolo;
    const char* host;
    const char* porta;
    const char* caminho;
  };
  // Covers default ports from the scheme (443, 80) and http assumed when no scheme is given. It
  // also covers "/" for an empty path with the query kept after it, the scheme's case preserved,
  // user info kept out of the host, and IPv6 brackets removed.
  const Caso casos[] = {
      {"https://nfe.sefaz.rs.gov.br/ws/Status.asmx", "https", "nfe.sefaz.rs.gov.br", "443", "/ws/Status.asmx"},
      {"HTTPS://h:8443/a?wsdl", "HTTPS", "h", "8443", "/a?wsdl"},
      {"http://h", "http", "h", "80", "/"},
      {"h:81?x=1", "http", "h", "81", "/?x=1"},
      {"https://u:s@h/p", "https", "h", "443", "/p"},
      {"https://[::1]:9/p", "https", "::1", "9", "/p"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.url);
    PartesUrl p = DividirUrl(c.url);
    EXPECT_EQ(p.Protocolo, c.protocolo);
    EXPECT_EQ(p.Host, c.host);
    EXPECT_EQ(p.Porta, c.porta);
    EXPECT_EQ(p.Caminho, c.caminho);
  }
  EXPECT_EQ(DividirUrl("https://u:s@h/p").Usuario, "u");
  EXPECT_EQ(DividirUrl("https://u:s@h/p").Senha, "s");
}

TEST(CertificadoCliente, PfxPemEFalhas) {
  FSC_REQUIRE_CERTIFICADOS();
  const auto& c = CertificadosTeste::Obter();
  std::string erro;
  std::uint32_t codigo = 0;
  // "1234" is the client PFX's password throughout this file.
  EXPECT_NE(CertificadoCliente::DePfx(c.Ler("cliente.pfx"), "1234", erro), nullptr) << erro;
  EXPECT_EQ(CertificadoCliente::DePfx(c.Ler("cliente.pfx"), "errada", erro), nullptr);
  EXPECT_FALSE(erro.empty());
  EXPECT_EQ(CertificadoCliente::DePfx("lixo", "", erro), nullptr);
  EXPECT_NE(CertificadoCliente::DePem(c.Ler("cliente_com_chave.pem"), "", erro), nullptr) << erro;
  // A PEM holding only a certificate, and one whose key belongs to another certificate, both fail
  // with the same kSemChavePrivada code.
  EXPECT_EQ(CertificadoCliente::DePem(c.Ler("cliente.pem"), "", erro, &codigo), nullptr);
  EXPECT_EQ(codigo, erro_http::kSemChavePrivada);
  // A key that belongs to another certificate.
  EXPECT_EQ(CertificadoCliente::DePem(c.Ler("cliente.pem") + c.Ler("servidor.key"), "", erro, &codigo),
            nullptr);
  EXPECT_EQ(codigo, erro_http::kSemChavePrivada);
}

class HttpRequisicaoTeste : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    test::SemProxyDoAmbiente();
    // When the certificates are not ready, servidor_ stays null; SetUp checks
    // FSC_REQUIRE_CERTIFICADOS before it asserts on the pointer.
    if (CertificadosTeste::Obter().Pronto()) servidor_ = new ServidorHttps("servidor", true);
  }
  static void TearDownTestSuite() {
    delete servidor_;
    // Resetting to nullptr keeps the pointer from dangling once the suite's server is gone.
    servidor_ = nullptr;
  }
  void SetUp() override {
    FSC_REQUIRE_CERTIFICADOS();
    ASSERT_TRUE(servidor_ && servidor_->Pronto()) << "the loopback HTTPS server did not start";
    std::string erro;
    cliente_ = CertificadoCliente::DePfx(CertificadosTeste::Obter().Ler("cliente.pfx"), "1234", erro);
    ASSERT_NE(cliente_, nullptr) << erro;
    req_.ArquivoCA = CertificadosTeste::Obter().Arquivo("ca.pem").string();
    req_.Certificado = cliente_;
    req_.Cabecalhos = {"Content-Type: text/xml"};
  }
  // Owned by the suite: created once in SetUpTestSuite, shared by every test, deleted in
  // TearDownTestSuite.
  static ServidorHttps* servidor_;
  std::shared_ptr<const CertificadoCliente> cliente_;
  HttpRequisicao req_;
  std::string resposta_;
};
ServidorHttps* HttpRequisicaoTeste::servidor_ = nullptr;

TEST_F(HttpRequisicaoTeste, PostaComCabecalhosNaOrdemDada) {
  req_.Url = servidor_->Url("/eco");
  // Replaces the default headers; the explicit Host must be what the server sees right after the
  // request line.
  req_.Cabecalhos = {"Host: exemplo:1", "Content-Type: text/xml", "X-Um: 1"};
  req_.AgenteUsuario = "Agente/1";
  ASSERT_TRUE(req_.Enviar("<a>ç</a>", resposta_)) << req_.TextoErro();
  EXPECT_EQ(req_.CodigoHTTP(), 200);
  EXPECT_EQ(req_.CodigoErro(), 0u);
  EXPECT_TRUE(req_.RequisicaoEnviada());
  EXPECT_EQ(req_.TipoConteudo(), "application/soap+xml; charset=utf-8");
  EXPECT_EQ(resposta_.rfind("POST /eco HTTP/1.1\r\nHost: exemplo:1\r\n", 0), 0u) << resposta_;
  EXPECT_NE(resposta_.find("User-Agent: Agente/1\r\n"), std::string::npos);
  EXPECT_LT(resposta_.find("Content-Type: text/xml\r\n"), resposta_.find("X-Um: 1\r\n"));
  EXPECT_EQ(resposta_.find("Expect:"), std::string::npos);
  // The last 9 bytes are the body: "<a>" is 3, ç is 2 in UTF-8 and "</a>" is 4, so the body goes
  // out unconverted.
  EXPECT_EQ(resposta_.substr(resposta_.size() - 9), "<a>ç</a>");
}

// The server's certificate is checked against the system CAs plus the configured bundle, and
// the host name with it; only the explicit setting turns that off.
TEST_F(HttpRequisicaoTeste, VerificaOCertificadoDoServidor) {
  ServidorHttps outraCa("servidor_outraca", false), outroNome("servidor_outronome", false);
  ASSERT_TRUE(outraCa.Pronto() && outroNome.Pronto());
  struct Caso {
    std::string url;
    bool comBundle;
    std::uint32_t codigo;
  };
  // The main server's CA is only in the bundle, so without the bundle it gives the same
  // unknown-authority code as a server from another CA. Reaching it as localhost with the bundle
  // is the one case that succeeds.
  const Caso casos[] = {
      {outraCa.Url("/eco"), true, erro_http::kAutoridadeDesconhecida},
      {outroNome.Url("/eco"), true, erro_http::kCertificadoNomeInvalido},
      {servidor_->Url("/eco"), false, erro_http::kAutoridadeDesconhecida},
      {servidor_->Url("/eco", "localhost"), true, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.url);
    req_.Url = c.url;
    req_.ArquivoCA = c.comBundle ? CertificadosTeste::Obter().Arquivo("ca.pem").string() : "";
    // Enviar reports success exactly when the expected code is 0.
    EXPECT_EQ(req_.Enviar("x", resposta_), c.codigo == 0) << req_.TextoErro();
    EXPECT_EQ(req_.CodigoErro(), c.codigo) << req_.TextoErro();
    // Each failing case must succeed once verification is off; it is turned back on for the next
    // case.
    req_.VerificarCertificadoServidor = false;
    EXPECT_TRUE(req_.Enviar("x", resposta_)) << req_.TextoErro();
    EXPECT_EQ(req_.CodigoHTTP(), 200);
    req_.VerificarCertificadoServidor = true;
  }
}

TEST_F(HttpRequisicaoTeste, ServidorRecusaClienteSemCertificado) {
  req_.Url = servidor_->Url("/eco");
  // Without the client certificate the handshake fails, so there is an error code but no HTTP
  // status.
  req_.Certificado.reset();
  EXPECT_FALSE(req_.Enviar("x", resposta_));
  EXPECT_NE(req_.CodigoErro(), 0u);
  EXPECT_EQ(req_.CodigoHTTP(), 0);
}

// Both end long before the 30 s the server takes to answer; the bounds leave room for a busy
// machine.
TEST_F(HttpRequisicaoTeste, TempoDeRecepcaoEsgotado) {
  req_.Url = servidor_->Url("/lento/30000");
  req_.TimeOutRecepcao = 300;
  const auto inicio = Relogio::now();
  EXPECT_FALSE(req_.Enviar("x", resposta_));
  EXPECT_EQ(req_.CodigoErro(), erro_http::kTimeOut);
  // The request did go out; only the wait for the answer ran past the 300 ms.
  EXPECT_TRUE(req_.RequisicaoEnviada());
  EXPECT_LT(Relogio::now() - inicio, std::chrono::seconds(12));
}

TEST_F(HttpRequisicaoTeste, AbortarDeOutraThreadEReiniciar) {
  req_.Url = servidor_->Url("/lento/30000");
  // Abortar runs on another thread about 300 ms into the blocking Enviar; joining before the
  // checks ensures it has finished.
  std::thread t([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    req_.Abortar();
  });
  const auto inicio = Relogio::now();
  EXPECT_FALSE(req_.Enviar("x", resposta_));
  t.join();
  EXPECT_EQ(req_.CodigoErro(), erro_http::kOperacaoCancelada);
  EXPECT_LT(Relogio::now() - inicio, std::chrono::seconds(12));
  EXPECT_FALSE(req_.Enviar("x", resposta_)) << "an aborted request stays closed";
  // Only Reiniciar reopens the request after an abort.
  req_.Reiniciar();
  req_.Url = servidor_->Url("/eco");
  EXPECT_TRUE(req_.Enviar("x", resposta_)) << req_.TextoErro();
}

TEST_F(HttpRequisicaoTeste, RespostaAcimaDoLimite) {
  req_.Url = servidor_->Url("/eco");
  // The echo of a 100-byte body plus the request headers exceeds 40 bytes, so the reply is refused
  // with kRespostaInvalida and resposta_ holds no more than the limit.
  req_.TamanhoMaximoResposta = 40;
  EXPECT_FALSE(req_.Enviar(std::string(100, 'x'), resposta_));
  EXPECT_EQ(req_.CodigoErro(), erro_http::kRespostaInvalida);
  EXPECT_LE(resposta_.size(), 40u);
}

TEST_F(HttpRequisicaoTeste, ProtocolosSslAntigosRecusados) {
  req_.Url = servidor_->Url("/eco");
  for (VersaoTls v : {VersaoTls::SSLv2, VersaoTls::SSLv3}) {
    req_.Versao = v;
    EXPECT_FALSE(req_.Enviar("x", resposta_));
    EXPECT_EQ(req_.CodigoErro(), erro_http::kParametroInvalido);
  }
  // The refused versions leave req_ usable: switching to TLS 1.2 succeeds on the same object.
  req_.Versao = VersaoTls::TLSv1_2;
  EXPECT_TRUE(req_.Enviar("x", resposta_)) << req_.TextoErro();
}

TEST_F(HttpRequisicaoTeste, ProxyInacessivel) {
  req_.Url = servidor_->Url("/eco");
  // A proxy on loopback port 1 is expected to refuse the connection, which is reported as
  // kConexaoFalhou.
  req_.Proxy = "127.0.0.1:1";
  EXPECT_FALSE(req_.Enviar("x", resposta_));
  EXPECT_EQ(req_.CodigoErro(), erro_http::kConexaoFalhou) << req_.TextoErro();
}

}  // namespace
}  // namespace fiscorra::platform
