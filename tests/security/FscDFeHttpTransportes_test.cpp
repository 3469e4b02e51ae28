// The four HTTPS transports of the facade against a loopback server that requires a client
// certificate of a test CA: what they post, what they answer, and how they fail.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "core/FscDFeException.h"
#include "security/FscDFeHttpIndy.h"
#include "security/FscDFeHttpOpenSSL.h"
#include "security/FscDFeHttpWinApi.h"
#include "security/FscDFeSSL.h"
#include "security/FscWinHTTPReqResp.h"
#include "security/FscWinINetReqResp.h"
#include "platform/wincompat/certstore.h"
#include "tests/security/ServidorHttps.h"

namespace fiscorra::security {
namespace {

using core::EFscDFeException;
using core::TSSLHttpLib;
using test::CertificadosTeste;
using test::ServidorHttps;
using Relogio = std::chrono::steady_clock;
namespace fs = std::filesystem;

const std::string kEnvelope =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap12:Envelope "
    "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDadosMsg "
    "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\"><consStatServ "
    "versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ><xMotivo>ação</xMotivo>"
    "</consStatServ></nfeDadosMsg></soap12:Body></soap12:Envelope>";
const std::string kAcao = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF";

// What the echo path sent back: the request line, the header lines and the body.
struct Eco {
  std::string linhaPedido;
  std::vector<std::string> cabecalhos;
  std::string corpo;
  explicit Eco(const std::string& r) {
    auto fim = r.find("\r\n\r\n");
    std::string cabeca = r.substr(0, fim);
    corpo = fim == std::string::npos ? "" : r.substr(fim + 4);
    std::size_t p = 0;
    for (bool primeira = true; p <= cabeca.size(); primeira = false) {
      auto q = cabeca.find("\r\n", p);
      std::string linha = cabeca.substr(p, q == std::string::npos ? std::string::npos : q - p);
      if (primeira) linhaPedido = linha; else cabecalhos.push_back(linha);
      if (q == std::string::npos) break;
      p = q + 2;
    }
  }
  // The value of the header of that name ("" when absent); the name compared ignoring case.
  std::string Valor(const std::string& nome) const {
    for (const auto& l : cabecalhos)
      if (l.size() > nome.size() && l[nome.size()] == ':' &&
          core::IgualSemCaixa(l.substr(0, nome.size()), nome))
        return l.substr(nome.size() + 2);
    return "";
  }
  int Contar(const std::string& nome) const {
    int n = 0;
    for (const auto& l : cabecalhos)
      if (l.size() > nome.size() && l[nome.size()] == ':' &&
          core::IgualSemCaixa(l.substr(0, nome.size()), nome))
        ++n;
    return n;
  }
};

class Servidores : public ::testing::Environment {
public:
  void SetUp() override {
    test::SemProxyDoAmbiente();
    if (!CertificadosTeste::Obter().Pronto()) return;
    principal = std::make_unique<ServidorHttps>("servidor", true);
    outraCa = std::make_unique<ServidorHttps>("servidor_outraca", false);
    cadeia = std::make_unique<ServidorHttps>("servidor_cadeia", true);
  }
  void TearDown() override {
    principal.reset();
    outraCa.reset();
    cadeia.reset();
  }
  static std::unique_ptr<ServidorHttps> principal, outraCa, cadeia;
};
std::unique_ptr<ServidorHttps> Servidores::principal, Servidores::outraCa, Servidores::cadeia;

// Points the program's data folder (FISCORRA_HOME) somewhere else for the life of the object.
class PastaDeDados {
public:
  explicit PastaDeDados(const std::optional<fs::path>& pasta) {
    if (const char* v = std::getenv("FISCORRA_HOME")) anterior_ = v;
    if (pasta)
      setenv("FISCORRA_HOME", pasta->c_str(), 1);
    else
      unsetenv("FISCORRA_HOME");
  }
  ~PastaDeDados() {
    if (anterior_)
      setenv("FISCORRA_HOME", anterior_->c_str(), 1);
    else
      unsetenv("FISCORRA_HOME");
  }
  PastaDeDados(const PastaDeDados&) = delete;
  PastaDeDados& operator=(const PastaDeDados&) = delete;

private:
  std::optional<std::string> anterior_;
};
const auto* const kAmbiente = ::testing::AddGlobalTestEnvironment(new Servidores);

// Time-outs of the calls. A call that is answered at once gets a bound it never reaches, so a
// busy machine changes nothing; a call whose time-out is meant to fire while the answer is
// awaited needs one that first lets the TLS handshake and the request through (tens of
// milliseconds on an idle machine, some seconds on a crowded one).
constexpr int kPrazoFolgado = 30000;
constexpr int kPrazoDepoisDoEnvio = 10000;

// Per transport: the facade choice and what its request looks like.
struct Transporte {
  TSSLHttpLib lib;
  const char* classe;
  const char* agente;
  bool hostComPorta;
  const char* tipoConteudo;  // as posted with the facade's default MimeType
};

void PrintTo(const Transporte& t, std::ostream* os) { *os << t.classe << "/" << static_cast<int>(t.lib); }

class TransporteTeste : public ::testing::TestWithParam<Transporte> {
protected:
  void SetUp() override {
    FSC_REQUIRE_CERTIFICADOS();
    ASSERT_TRUE(Servidores::principal && Servidores::principal->Pronto() &&
                Servidores::outraCa && Servidores::outraCa->Pronto() && Servidores::cadeia &&
                Servidores::cadeia->Pronto())
        << "the loopback HTTPS servers did not start";
    ssl_.SetSSLHttpLib(GetParam().lib);
    ssl_.SetDadosPFX(CertificadosTeste::Obter().Ler("cliente.pfx"));
    ssl_.SetSenha("1234");
    ssl_.ArquivoCA = CertificadosTeste::Obter().Arquivo("ca.pem").string();
    ssl_.TimeOut = kPrazoFolgado;
  }
  std::string Url(const std::string& caminho) { return Servidores::principal->Url(caminho); }
  // The message of the failure of ssl_.Enviar, or "(no failure)".
  std::string Falha(const std::string& url, const std::string& mime = {}) {
    try {
      ssl_.Enviar(kEnvelope, url, kAcao, mime);
    } catch (const EFscDFeException& e) {
      return e.Message();
    }
    return "(no failure)";
  }
  TDFeSSL ssl_;
};

TEST_P(TransporteTeste, PostaOEnvelopeComOsCabecalhosDoTransporte) {
  EXPECT_EQ(ssl_.SSLHttpClass().NomeDaClasse(), GetParam().classe);
  const std::string resposta = ssl_.Enviar(kEnvelope, Url("/eco"), kAcao);
  Eco eco(resposta);
  EXPECT_EQ(eco.linhaPedido, "POST /eco HTTP/1.1");
  EXPECT_EQ(eco.corpo, kEnvelope);
  EXPECT_EQ(eco.Valor("SOAPAction"), "\"" + kAcao + "\"");
  EXPECT_EQ(eco.Contar("SOAPAction"), 1);
  EXPECT_EQ(eco.Valor("Content-Type"), GetParam().tipoConteudo);
  EXPECT_EQ(eco.Contar("Content-Type"), 1);
  EXPECT_EQ(eco.Valor("User-Agent"), GetParam().agente);
  const std::string porta = std::to_string(Servidores::principal->Porta());
  EXPECT_EQ(eco.Valor("Host"), GetParam().hostComPorta ? "127.0.0.1:" + porta : "127.0.0.1");
  EXPECT_EQ(eco.Valor("Content-Length"), std::to_string(kEnvelope.size()));
  EXPECT_EQ(ssl_.CodigoHTTP(), 200);
  EXPECT_EQ(ssl_.CodigoErroInterno(), 0);
}

TEST_P(TransporteTeste, SemSoapActionNaoHaCabecalho) {
  Eco eco(ssl_.Enviar(kEnvelope, Url("/eco"), "", "text/xml"));
  if (GetParam().lib == TSSLHttpLib::httpIndy) {
    EXPECT_EQ(eco.Valor("SOAPAction"), "\"\"");  // the SOAP object always names an action
  } else {
    EXPECT_EQ(eco.Contar("SOAPAction"), 0);
  }
}

TEST_P(TransporteTeste, Status500EhErroComOTextoDoTransporte) {
  const std::string url = Url("/status/500");
  const std::string detalhe =
      GetParam().lib == TSSLHttpLib::httpIndy ? "O servidor respondeu com o código HTTP 500" : "";
  EXPECT_EQ(Falha(url), "Erro Interno: 0\r\nErro HTTP: 500\r\nURL: " + url + "\r\n" + detalhe);
  EXPECT_EQ(ssl_.CodigoHTTP(), 500);
}

// The call ends at its time-out, not when the answer comes: the bound stays far below the 30 s
// the server takes and leaves room for a busy machine (TLS handshakes slow down under load).
TEST_P(TransporteTeste, TempoEsgotadoDentroDoLimite) {
  ssl_.TimeOut = 400;
  const auto inicio = Relogio::now();
  const std::string msg = Falha(Url("/lento/30000"));
  EXPECT_LT(Relogio::now() - inicio, std::chrono::seconds(12));
  EXPECT_NE(msg.find("Erro HTTP: 0\r\n"), std::string::npos) << msg;
  if (GetParam().lib != TSSLHttpLib::httpIndy) {
    EXPECT_EQ(msg.rfind("Erro Interno: 12002\r\n", 0), 0u) << msg;
  }
}

// Whether the request went out decides what the operator is told of a failure: sent and
// unanswered is not the same as never sent.
TEST_P(TransporteTeste, DizSeARequisicaoSaiuAntesDaFalha) {
  struct Caso {
    std::string nome, url;
    bool enviada;
  };
  const Caso casos[] = {
      {"respondida", Url("/eco"), true},
      {"sem resposta no prazo", Url("/lento/30000"), true},
      {"servidor recusado antes do envio", Servidores::outraCa->Url("/eco"), false},
      {"fechada sem resposta", Url("/fechar"), true},
  };
  ssl_.TimeOut = kPrazoDepoisDoEnvio;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Falha(c.url);
    EXPECT_EQ(ssl_.RequisicaoEnviada(), c.enviada);
  }
}

// The server's certificate is checked unless that is explicitly turned off.
TEST_P(TransporteTeste, CertificadoDoServidorNaoConfiavelRecusado) {
  const std::string url = Servidores::outraCa->Url("/eco");
  const std::string msg = Falha(url);
  EXPECT_EQ(msg.rfind("Erro Interno: ", 0), 0u) << msg;
  EXPECT_NE(msg.find("Erro HTTP: 0\r\nURL: " + url + "\r\n"), std::string::npos) << msg;
  ssl_.ArquivoCA.clear();  // the system CAs alone do not know the test CA either
  EXPECT_NE(Falha(Url("/eco")), "(no failure)");
  ssl_.VerificarCertificadoServidor = false;
  EXPECT_EQ(Eco(ssl_.Enviar(kEnvelope, url, kAcao)).corpo, kEnvelope);
}

TEST_P(TransporteTeste, ServidorRecusaClienteSemCertificado) {
  ssl_.UseCertificateHTTP = false;
  const std::string msg = Falha(Url("/eco"));
  EXPECT_EQ(msg.rfind("Erro Interno: ", 0), 0u) << msg;
  EXPECT_NE(msg.find("Erro HTTP: 0\r\n"), std::string::npos) << msg;
  // Said for what it is, not as a socket error of the library.
  EXPECT_NE(msg.find("O servidor exige um certificado digital do cliente e nenhum foi enviado"),
            std::string::npos)
      << msg;
  EXPECT_EQ(msg.find("getpeername"), std::string::npos) << msg;
  // A server that does not ask for one is reached without.
  ssl_.VerificarCertificadoServidor = false;
  EXPECT_EQ(Eco(ssl_.Enviar(kEnvelope, Servidores::outraCa->Url("/eco"), kAcao)).corpo, kEnvelope);
}

// The time-out bounds the whole call: a server that sends one byte every half second (never
// silent for long) does not keep a 2 s call open for the 60 s it would take (the bound leaves
// room for a busy machine).
TEST_P(TransporteTeste, TempoTotalLimitaServidorQueGoteja) {
  ssl_.TimeOut = 2000;
  const auto inicio = Relogio::now();
  const std::string msg = Falha(Url("/gotejar/120"));
  EXPECT_LT(Relogio::now() - inicio, std::chrono::seconds(20)) << msg;
  EXPECT_EQ(msg.rfind("Erro Interno: ", 0), 0u) << msg;
  if (GetParam().lib != TSSLHttpLib::httpIndy) {
    EXPECT_EQ(msg.rfind("Erro Interno: 12002\r\n", 0), 0u) << msg;
  }
}

// A header value holding CR or LF would end its line and add headers of its own: refused
// before anything is sent, naming the header.
TEST_P(TransporteTeste, QuebraDeLinhaEmValorDeCabecalhoRecusada) {
  struct Caso {
    std::string acao, mime, cabecalho;
  };
  const Caso casos[] = {
      {kAcao + "\r\nX-Injetado: 1", "", "SOAPAction"},
      {kAcao + "\nX-Injetado: 1", "", "SOAPAction"},
      {kAcao, "application/soap+xml\r\nX-Injetado: 1", "Content-Type"},
  };
  for (const Caso& c : casos) {
    std::string msg = "(no failure)";
    try {
      ssl_.Enviar(kEnvelope, Url("/eco"), c.acao, c.mime);
    } catch (const EFscDFeException& e) {
      msg = e.Message();
    }
    EXPECT_NE(msg.find("Valor inválido no cabeçalho HTTP \"" + c.cabecalho + "\""), std::string::npos)
        << msg;
    EXPECT_NE(msg.find("CR/LF"), std::string::npos) << msg;
    EXPECT_NE(msg.find("Erro HTTP: 0\r\n"), std::string::npos) << msg;
  }
  // The same request without the line break goes through.
  EXPECT_EQ(Eco(ssl_.Enviar(kEnvelope, Url("/eco"), kAcao)).Contar("X-Injetado"), 0);
}

// A CA file that is not there is named as such, not as a secure-channel failure.
TEST_P(TransporteTeste, ArquivoCAInexistente) {
  ssl_.ArquivoCA = (CertificadosTeste::Obter().Arquivo("nao-existe") / "ca.pem").string();
  const std::string msg = Falha(Url("/eco"));
  EXPECT_NE(msg.find("Arquivo de certificados de CA não encontrado: " + ssl_.ArquivoCA),
            std::string::npos)
      << msg;
  EXPECT_EQ(msg.find("Canal Seguro"), std::string::npos) << msg;
}

// The roots shipped in the program's data folder (ca/icp-brasil-raiz.pem) are trusted by
// default, besides the system's and ArquivoCA: a server whose chain ends in a root found only
// there is reached; without it in the data folder, the same server is refused.
TEST_P(TransporteTeste, RaizesDaPastaDeDadosConfiaveisPorPadrao) {
  const std::string url = Servidores::cadeia->Url("/eco");
  test::TempDir dados;
  fs::create_directories(dados.path() / "ca");
  fs::copy_file(CertificadosTeste::Obter().Arquivo("raiz.pem"), dados.path() / "ca" / "icp-brasil-raiz.pem");
  {
    PastaDeDados pasta(dados.path());
    EXPECT_EQ(Eco(ssl_.Enviar(kEnvelope, url, kAcao)).corpo, kEnvelope);  // ArquivoCA set too
    ssl_.ArquivoCA.clear();
    EXPECT_EQ(Eco(ssl_.Enviar(kEnvelope, url, kAcao)).corpo, kEnvelope);
  }
  test::TempDir vazia;
  PastaDeDados pasta(vazia.path());
  const std::string msg = Falha(url);
  EXPECT_NE(msg.find("Erro HTTP: 0\r\nURL: " + url), std::string::npos) << msg;
  // ArquivoCA still adds its own file.
  ssl_.ArquivoCA = CertificadosTeste::Obter().Arquivo("raiz.pem").string();
  EXPECT_EQ(Eco(ssl_.Enviar(kEnvelope, url, kAcao)).corpo, kEnvelope);
}

TEST_P(TransporteTeste, SenhaErradaDoPFX) {
  ssl_.SetSenha("errada");
  EXPECT_NE(Falha(Url("/eco")).find("PFX"), std::string::npos);
}

TEST_P(TransporteTeste, ProxyDaConfiguracaoEhUsado) {
  ssl_.ProxyHost = "127.0.0.1";
  ssl_.ProxyPort = "1";
  const std::string msg = Falha(Url("/eco"));
  EXPECT_NE(msg.find("Erro HTTP: 0"), std::string::npos) << msg;
  if (GetParam().lib != TSSLHttpLib::httpIndy) {
    EXPECT_EQ(msg.rfind("Erro Interno: 12029\r\n", 0), 0u) << msg;
  }
}

// Through a CONNECT proxy that wants credentials: the configured ones reach it, wrong ones
// are refused by it.
TEST_P(TransporteTeste, ProxyComCredenciais) {
  test::ProxyLocal proxy("usuario", "s3nha:x");
  ASSERT_TRUE(proxy.Pronto());
  ssl_.ProxyHost = "127.0.0.1";
  ssl_.ProxyPort = std::to_string(proxy.Porta());
  ssl_.ProxyUser = "usuario";
  ssl_.ProxyPass = "s3nha:x";
  EXPECT_EQ(Eco(ssl_.Enviar(kEnvelope, Url("/eco"), kAcao)).corpo, kEnvelope);
  ssl_.ProxyPass = "errada";
  const std::string msg = Falha(Url("/eco"));
  EXPECT_NE(msg.find("Erro HTTP: "), std::string::npos) << msg;
  EXPECT_EQ(msg.find("Erro HTTP: 200"), std::string::npos) << msg;
}

// The facade's send thread gives up at its time-out and interrupts the transport, which then
// stops at once; the next send works without waiting for the 30 s answer of the first.
TEST_P(TransporteTeste, EnvioPorThreadInterrompido) {
  ssl_.TimeOutPorThread = true;
  ssl_.TimeOut = 1000;
  const auto inicio = Relogio::now();
  EXPECT_EQ(Falha(Url("/lento/30000")), "Timeout - Não foi possível obter a resposta do servidor");
  ssl_.TimeOut = kPrazoFolgado;
  EXPECT_EQ(Eco(ssl_.Enviar(kEnvelope, Url("/eco"), kAcao)).corpo, kEnvelope);
  // Well before the first answer would have come (30 s after it was asked for).
  EXPECT_LT(Relogio::now() - inicio, std::chrono::seconds(25));
}

// An answer encoded though no encoding was asked for (nor any Accept-Encoding sent): one that
// can be decoded is taken decoded, one that cannot is a failure that says so.
TEST_P(TransporteTeste, CodificacaoNaoPedidaDecodificadaOuRecusada) {
  EXPECT_EQ(Eco(ssl_.Enviar(kEnvelope, Url("/eco"), kAcao)).Contar("Accept-Encoding"), 0);
  for (const char* c : {"gzip", "deflate"}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(ssl_.Enviar(kEnvelope, Url(std::string("/codificado/") + c), kAcao), "<ok>decodificado</ok>");
  }
  struct Caso {
    const char* rota;
    const char* codificacao;
  };
  for (const Caso& c : {Caso{"/codificado/quebrado", "gzip"}, Caso{"/codificado/x-desconhecida", "x-desconhecida"}}) {
    SCOPED_TRACE(c.rota);
    const std::string msg = Falha(Url(c.rota));
    if (GetParam().lib != TSSLHttpLib::httpIndy) {
      EXPECT_EQ(msg.rfind("Erro Interno: 12152\r\n", 0), 0u) << msg;
    }
    EXPECT_NE(msg.find(std::string("A resposta veio codificada (Content-Encoding: ") + c.codificacao +
                       "), o que não foi pedido, e não pôde ser decodificada"),
              std::string::npos)
        << msg;
  }
}

// A request that went out is never said not to have been sent, whatever the answer did after
// it: stopped half-way, trickled past the time-out, empty with an error status, or a redirect
// with no body. The HTTP status read is the one that came.
TEST_P(TransporteTeste, RequisicaoEnviadaSemRespostaNaoEhDitaNaoEnviada) {
  ssl_.TimeOut = kPrazoDepoisDoEnvio;
  struct Caso {
    const char* rota;
    int status;
  };
  for (const Caso& c : {Caso{"/parar/30000", 200}, Caso{"/gotejar/120", 200}, Caso{"/vazio/500", 500},
                        Caso{"/redirecionar", 302}}) {
    SCOPED_TRACE(c.rota);
    const std::string msg = Falha(Url(c.rota));
    EXPECT_NE(msg, "(no failure)");
    EXPECT_EQ(msg.find("não enviada"), std::string::npos) << msg;
    EXPECT_EQ(ssl_.CodigoHTTP(), c.status) << msg;
    EXPECT_TRUE(ssl_.RequisicaoEnviada()) << msg;
    if (GetParam().lib == TSSLHttpLib::httpWinINet && c.status == 200) {
      EXPECT_NE(msg.find("\r\nErro: Requisição enviada, sem resposta do servidor.\r\n"), std::string::npos) << msg;
    }
  }
}

// With the send thread, the facade's codes are those of the send that ran on it.
TEST_P(TransporteTeste, CodigosDoEnvioPorThread) {
  ssl_.TimeOutPorThread = true;
  struct Caso {
    const char* rota;
    int status;
  };
  for (const Caso& c : {Caso{"/status/500", 500}, Caso{"/vazio/404", 404}, Caso{"/status/301", 301}}) {
    SCOPED_TRACE(c.rota);
    EXPECT_NE(Falha(Url(c.rota)), "(no failure)");
    EXPECT_EQ(ssl_.CodigoHTTP(), c.status);
    EXPECT_TRUE(ssl_.RequisicaoEnviada());
  }
  EXPECT_EQ(Eco(ssl_.Enviar(kEnvelope, Url("/eco"), kAcao)).corpo, kEnvelope);
  EXPECT_EQ(ssl_.CodigoHTTP(), 200);
  EXPECT_EQ(ssl_.CodigoErroInterno(), 0);
  // Given up at the time-out: no status, the time-out's code, and it may have gone out. The
  // thread's own transport has the same time-out as the facade's wait, so on a busy machine
  // either may end it first: both are the time-out.
  ssl_.TimeOut = kPrazoDepoisDoEnvio;
  const std::string esgotado = Falha(Url("/lento/30000"));
  EXPECT_EQ(ssl_.CodigoHTTP(), 0);
  // When the thread's transport gave up first, the text and code are that transport's own.
  if (!esgotado.starts_with("Erro na thread de envio: ")) {
    EXPECT_EQ(esgotado, "Timeout - Não foi possível obter a resposta do servidor");
    EXPECT_EQ(ssl_.CodigoErroInterno(), 12002);
  }
  EXPECT_TRUE(ssl_.RequisicaoEnviada());
  // Back without the thread, the facade's own transport answers again.
  ssl_.TimeOutPorThread = false;
  ssl_.TimeOut = kPrazoFolgado;
  EXPECT_NE(Falha(Url("/status/503")), "(no failure)");
  EXPECT_EQ(ssl_.CodigoHTTP(), 503);
}

const Transporte kTransportes[] = {
    {TSSLHttpLib::httpWinINet, "TDFeHttpWinHttp", "Fsc SOAP/1.0", true,
     "application/soap+xml; charset=utf-8; charset=utf-8"},
    {TSSLHttpLib::httpWinHttp, "TDFeHttpWinHttp", "WinHTTP Fsc/1.0", true,
     "application/soap+xml; charset=utf-8; charset=utf-8"},
    {TSSLHttpLib::httpOpenSSL, "TDFeHttpOpenSSL", "Synapse OpenSSL Fsc/1.0", false,
     "application/soap+xml; charset=utf-8"},
    {TSSLHttpLib::httpIndy, "TDFeHttpIndy", "Fsc SOAP/1.0", true,
     "application/soap+xml; charset=utf-8"},
};
INSTANTIATE_TEST_SUITE_P(Todos, TransporteTeste, ::testing::ValuesIn(kTransportes));

// --- Per transport -------------------------------------------------------------------------------

class WinApiTeste : public TransporteTeste {};

TEST_P(WinApiTeste, StatusAceitos200a202) {
  for (int status : {200, 201, 202, 203, 204, 301, 404}) {
    SCOPED_TRACE(status);
    const std::string url = Url("/status/" + std::to_string(status));
    const bool aceito = status <= 202;
    const std::string msg = Falha(url);
    if (aceito) {
      EXPECT_EQ(msg, "(no failure)");
    } else if (status == 204 && GetParam().lib == TSSLHttpLib::httpWinINet) {
      EXPECT_NE(msg.find("\r\nErro: Requisição enviada; a resposta veio sem conteúdo.\r\nErro: 0"),
                std::string::npos)
          << msg;
    } else {
      EXPECT_EQ(msg, "Erro Interno: 0\r\nErro HTTP: " + std::to_string(status) + "\r\nURL: " + url + "\r\n");
    }
  }
}

TEST_P(WinApiTeste, RespostaSemCorpo) {
  const std::string url = Url("/vazio");
  if (GetParam().lib == TSSLHttpLib::httpWinINet) {
    EXPECT_EQ(Falha(url), "Erro Interno: 0\r\nErro HTTP: 200\r\nURL: " + url +
                              "\r\nErro: Requisição enviada; a resposta veio sem conteúdo.\r\nErro: 0");
  } else {
    EXPECT_EQ(ssl_.Enviar(kEnvelope, url, kAcao), "");
  }
}

TEST_P(WinApiTeste, ServidorFechaSemResposta) {
  const std::string msg = Falha(Url("/fechar"));
  const std::string esperado = GetParam().lib == TSSLHttpLib::httpWinINet
                                   ? "\r\nErro: Requisição enviada, sem resposta do servidor.\r\nErro: 12152 - "
                                   : "\r\nFalha Recebendo Dados. Erro:Erro: 12152 - ";
  EXPECT_NE(msg.find(esperado), std::string::npos) << msg;
  EXPECT_NE(msg.find(" - O servidor encerrou a conexão sem responder"), std::string::npos) << msg;
  EXPECT_EQ(msg.rfind("Erro Interno: 12152\r\nErro HTTP: 0\r\n", 0), 0u) << msg;
}

TEST_P(WinApiTeste, TempoEsgotadoComOTextoDaTabela) {
  // The time-out comes while the answer is awaited.
  ssl_.TimeOut = kPrazoDepoisDoEnvio;
  const std::string msg = Falha(Url("/lento/30000"));
  const std::string fim = GetParam().lib == TSSLHttpLib::httpWinINet
                              ? "\r\nErro: Requisição enviada, sem resposta do servidor.\r\nErro: 12002 - TimeOut de Requisição"
                              : "\r\nFalha Recebendo Dados. Erro:Erro: 12002 - TimeOut de Requisição";
  ASSERT_GE(msg.size(), fim.size());
  EXPECT_EQ(msg.substr(msg.size() - fim.size()), fim);
}

TEST_P(WinApiTeste, ProtocoloSslAntigo) {
  ssl_.SSLType = core::TSSLType::LT_SSLv3;
  const std::string msg = Falha(Url("/eco"));
  if (GetParam().lib == TSSLHttpLib::httpWinHttp) {
    EXPECT_NE(msg.find("\r\nFalha ajustando WINHTTP_OPTION_SECURE_PROTOCOLS. Erro:Erro: 87 - "),
              std::string::npos)
        << msg;
  } else {  // this route leaves the protocol to the system
    EXPECT_EQ(msg, "(no failure)");
  }
}

INSTANTIATE_TEST_SUITE_P(WinINetEWinHTTP, WinApiTeste,
                         ::testing::Values(kTransportes[0], kTransportes[1]));

// With the OpenSSL crypto back-end and a PFX file, the certificate the transports present is
// the one that back-end loaded.
TEST_P(WinApiTeste, CertificadoDoArquivoPFXComBackEndOpenSSL) {
  ssl_.SetSSLCryptLib(core::TSSLCryptLib::cryOpenSSL);
  ssl_.SetArquivoPFX(CertificadosTeste::Obter().Arquivo("cliente.pfx").string());
  ssl_.SetSenha("1234");
  EXPECT_EQ(Eco(ssl_.Enviar(kEnvelope, Url("/eco"), kAcao)).corpo, kEnvelope);
  EXPECT_TRUE(ssl_.CertificadoCarregado());
  EXPECT_EQ(ssl_.CNPJCertificado(), "11222333000181");
}

// The certificate store's context (found by serial number) is what the context-based
// transports present.
class ContextoDoStoreTeste : public TransporteTeste {
protected:
  void SetUp() override {
    TransporteTeste::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ::setenv("FSC_CERTSTORE", store_.path().c_str(), 1);
    auto pfx = platform::ImportarPfx(CertificadosTeste::Obter().Ler("cliente.pfx"), "1234", true);
    ASSERT_TRUE(pfx && !pfx->Certificados().empty());
    auto my = platform::StoreCertificados::AbrirSistema(platform::LocalStore::UsuarioAtual, "My", false);
    ASSERT_TRUE(my && my->Adicionar(pfx->Certificados().front(), true));
    serie_ = pfx->Certificados().front()->NumeroSerie();
  }
  void TearDown() override { ::unsetenv("FSC_CERTSTORE"); }
  test::TempDir store_;
  std::string serie_;
};

TEST_P(ContextoDoStoreTeste, CertificadoDoStorePeloNumeroDeSerie) {
  ssl_.SetDadosPFX("");
  ssl_.SetSSLCryptLib(core::TSSLCryptLib::cryWinCrypt);
  ssl_.SetNumeroSerie(serie_);
  EXPECT_EQ(Eco(ssl_.Enviar(kEnvelope, Url("/eco"), kAcao)).corpo, kEnvelope);
  EXPECT_NE(ssl_.ContextoCertificado(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(PorContexto, ContextoDoStoreTeste,
                         ::testing::Values(kTransportes[0], kTransportes[1], kTransportes[3]));

// The default roots: the data folder's when it has them, else the source tree's data/ca, which
// holds the ICP-Brasil roots the program ships.
TEST(ArquivoRaizesPadrao, PastaDeDadosAntesDaArvoreDeFontes) {
  test::TempDir vazia;
  {
    PastaDeDados pasta(vazia.path());
    const std::string daFonte = ArquivoRaizesPadrao();
    EXPECT_EQ(fs::path(daFonte), test::TestsDir().parent_path() / "data" / "ca" / "icp-brasil-raiz.pem");
    const std::string pem = test::LerArquivo(daFonte);
    int certificados = 0;
    for (std::size_t p = 0; (p = pem.find("-----BEGIN CERTIFICATE-----", p)) != std::string::npos; ++p)
      ++certificados;
    EXPECT_EQ(certificados, 3);
    FSC_REQUIRE_SHARED("ca/icp-brasil-raiz.pem");
    EXPECT_TRUE(pem == test::LerArquivo(test::SharedDir() / "ca" / "icp-brasil-raiz.pem"));
  }
  fs::create_directories(vazia.path() / "ca");
  test::GravarArquivo(vazia.path() / "ca" / "icp-brasil-raiz.pem", "x");
  PastaDeDados pasta(vazia.path());
  EXPECT_EQ(fs::path(ArquivoRaizesPadrao()), vazia.path() / "ca" / "icp-brasil-raiz.pem");
}

// The platform request itself refuses a header line with a line break and sends nothing.
TEST(HttpRequisicao, LinhaDeCabecalhoComQuebraNaoEhEnviada) {
  FSC_REQUIRE_CERTIFICADOS();
  platform::HttpRequisicao r;
  r.Url = Servidores::outraCa->Url("/eco");
  r.VerificarCertificadoServidor = false;
  std::string resposta;
  for (const char* linha : {"X-A: 1\r\nX-Injetado: 1", "X-A: 1\nX-Injetado: 1", "X-A: 1\rX-Injetado: 1"}) {
    r.Cabecalhos = {linha};
    EXPECT_FALSE(r.Enviar("<a/>", resposta)) << linha;
    EXPECT_EQ(r.CodigoErro(), platform::erro_http::kParametroInvalido);
    EXPECT_NE(r.TextoErro().find("\"X-A\""), std::string::npos) << r.TextoErro();
    EXPECT_FALSE(r.RequisicaoEnviada());
  }
  r.Cabecalhos = {"X-A: 1"};
  ASSERT_TRUE(r.Enviar("<a/>", resposta)) << r.TextoErro();
  EXPECT_EQ(Eco(resposta).Valor("X-A"), "1");
}

TEST(TFscWinReqResp, MensagemErro) {
  TFscWinINetReqResp r;
  EXPECT_EQ(r.MensagemErro(12002), "Erro: 12002 - TimeOut de Requisição");
  EXPECT_EQ(r.MensagemErro(12045), "Erro: 12045 - Certificado raiz não é confiável pelo provedor de confiança");
  EXPECT_EQ(r.MensagemErro(12017), "Erro: 12017 - A operação foi cancelada");
  EXPECT_EQ(r.MensagemErro(99999), "Erro: 99999");
  EXPECT_EQ(r.MensagemErro(0), "Erro: 0");
}

TEST(TFscWinReqResp, CabecalhoHostOmiteSoAPortaPadrao) {
  TFscWinHTTPReqResp r;
  r.MimeType = "text/xml";
  r.Charset = "iso-8859-1";
  struct Caso {
    const char* url;
    const char* host;
  };
  for (const Caso& c : {Caso{"https://h/a", "h"}, Caso{"https://h:443/a", "h"},
                        Caso{"https://h:8443/a", "h:8443"}, Caso{"http://h:80/a", "h"},
                        Caso{"http://h:443/a", "h:443"}, Caso{"https://[::1]:9/a", "[::1]:9"}}) {
    auto linhas = r.MontarCabecalhos(platform::DividirUrl(c.url));
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[0], std::string("Host: ") + c.host) << c.url;
    EXPECT_EQ(linhas[1], "Content-Type: text/xml; charset=iso-8859-1");
    EXPECT_EQ(linhas[2], "Accept-Charset: iso-8859-1");
  }
  r.SoapAction = "urn:a";
  EXPECT_EQ(r.MontarCabecalhos(platform::DividirUrl("https://h/")).back(), "SOAPAction: \"urn:a\"");
}

TEST(TFscWinReqResp, BaseNaoExecuta) {
  TFscWinReqResp r;
  std::string resposta;
  try {
    r.ExecutarEnvio("x", resposta);
    FAIL();
  } catch (const EFscWinReqResp& e) {
    EXPECT_EQ(e.Message(), "Metodo \"Execute\" não implementado em TFscWinReqResp");
  }
}

TEST(TFscWinReqResp, InterrompidoAntesDeExecutarNaoAfetaOEnvio) {
  FSC_REQUIRE_CERTIFICADOS();
  ASSERT_TRUE(Servidores::outraCa && Servidores::outraCa->Pronto());
  TFscWinINetReqResp r;
  r.Interromper();
  r.VerificarCertificadoServidor = false;
  r.URL = Servidores::outraCa->Url("/eco");
  std::string resposta;
  r.ExecutarEnvio("abc", resposta);
  EXPECT_EQ(Eco(resposta).corpo, "abc");
  EXPECT_EQ(r.CodigoHTTP, 200);
}

TEST(TDFeHttpOpenSSL, SSLTypeSemProtocolo) {
  TDFeSSL ssl;
  ssl.SetSSLHttpLib(TSSLHttpLib::httpOpenSSL);
  ssl.UseCertificateHTTP = false;
  for (auto tipo : {core::TSSLType::LT_SSHv2, core::TSSLType::LT_SSLv2}) {
    ssl.SSLType = tipo;
    try {
      ssl.Enviar(kEnvelope, "https://127.0.0.1:1/", kAcao);
      FAIL();
    } catch (const EFscDFeException& e) {
      EXPECT_EQ(e.Message(), platform::VersaoBibliotecaTls() + ", não suporta " +
                                 std::string(core::NomeDoValor(tipo)));
    }
  }
}

// TimeOut 0 keeps the client's own limits rather than waiting for ever.
TEST(TDFeHttpOpenSSL, TimeOutZeroDeixaOsLimitesDoCliente) {
  TDFeSSL ssl;
  ssl.SetSSLHttpLib(TSSLHttpLib::httpOpenSSL);
  ssl.UseCertificateHTTP = false;
  auto& t = dynamic_cast<TDFeHttpOpenSSL&>(ssl.SSLHttpClass());
  ssl.TimeOut = 1234;
  t.ConfigurarHTTP("https://h/", "", "text/xml");
  EXPECT_EQ(t.HttpClient.TimeOutConexao, 1234);
  EXPECT_EQ(t.HttpClient.TimeOutRecepcao, 1234);
  ssl.TimeOut = 0;
  t.ConfigurarHTTP("https://h/", "", "text/xml");
  EXPECT_EQ(t.HttpClient.TimeOutConexao, platform::HttpRequisicao::kTimeOutConexaoPadrao);
  EXPECT_EQ(t.HttpClient.TimeOutEnvio, platform::HttpRequisicao::kTimeOutEnvioPadrao);
  EXPECT_EQ(t.HttpClient.TimeOutRecepcao, platform::HttpRequisicao::kTimeOutRecepcaoPadrao);
}

TEST(TDFeHttpOpenSSL, SemCertificadoHTTPNaoCarregaCertificado) {
  FSC_REQUIRE_CERTIFICADOS();
  ASSERT_TRUE(Servidores::outraCa && Servidores::outraCa->Pronto());
  TDFeSSL ssl;
  ssl.SetSSLHttpLib(TSSLHttpLib::httpOpenSSL);
  ssl.SetDadosPFX(CertificadosTeste::Obter().Ler("cliente.pfx"));
  ssl.SetSenha("errada");  // would fail if it were opened
  ssl.UseCertificateHTTP = false;
  ssl.VerificarCertificadoServidor = false;
  ssl.TimeOut = kPrazoFolgado;
  EXPECT_EQ(Eco(ssl.Enviar(kEnvelope, Servidores::outraCa->Url("/eco"), kAcao)).corpo, kEnvelope);
  EXPECT_FALSE(ssl.CertificadoCarregado());
}

TEST(TDFeHttpIndy, RespostaHtmlRecusada) {
  FSC_REQUIRE_CERTIFICADOS();
  ASSERT_TRUE(Servidores::principal && Servidores::principal->Pronto());
  TDFeSSL ssl;
  ssl.SetSSLHttpLib(TSSLHttpLib::httpIndy);
  ssl.SetDadosPFX(CertificadosTeste::Obter().Ler("cliente.pfx"));
  ssl.SetSenha("1234");
  ssl.ArquivoCA = CertificadosTeste::Obter().Arquivo("ca.pem").string();
  ssl.TimeOut = kPrazoFolgado;
  const std::string url = Servidores::principal->Url("/html");
  try {
    ssl.Enviar(kEnvelope, url, kAcao);
    FAIL();
  } catch (const EFscDFeException& e) {
    EXPECT_EQ(e.Message(), "Erro Interno: 0\r\nErro HTTP: 200\r\nURL: " + url +
                               "\r\nTipo de conteúdo inválido na resposta: text/html; charset=utf-8");
  }
}

}  // namespace
}  // namespace fiscorra::security
