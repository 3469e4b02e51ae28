// Sending through the facade: the lock that keeps two sends apart, and the send thread with
// its time-out, with a stand-in transport.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/FscDFeException.h"
#include "security/FscDFeSSL.h"
#include "tests/security/FscDFeSSL_Falsos.h"

namespace fiscorra::security {
namespace {

using namespace teste;
using Relogio = std::chrono::steady_clock;
using std::chrono::milliseconds;

double SegundosDesde(Relogio::time_point inicio) {
  return std::chrono::duration<double>(Relogio::now() - inicio).count();
}

using DFeSSLEnvio = ComFalsos;

TEST_F(DFeSSLEnvio, PassaOPedidoAoTransporteComOTipoPadrao) {
  TDFeSSL ssl;
  Configurar(ssl);
  std::string visto;
  HttpFalso::resposta = [&](HttpFalso&, const std::string& xml, const std::string& url,
                            const std::string& acao, const std::string& mime) {
    visto = xml + "|" + url + "|" + acao + "|" + mime;
    return std::string("<resposta/>");
  };
  EXPECT_EQ(ssl.Enviar("<env/>", "https://sefaz/ws", "acao"), "<resposta/>");
  EXPECT_EQ(visto, "<env/>|https://sefaz/ws|acao|application/soap+xml; charset=utf-8");
  EXPECT_EQ(ssl.Enviar("<env/>", "https://sefaz/ws", "acao", "text/xml"), "<resposta/>");
  EXPECT_EQ(visto, "<env/>|https://sefaz/ws|acao|text/xml");
  EXPECT_EQ(HttpFalso::ultimoUsado.load(), &ssl.SSLHttpClass());
}

TEST_F(DFeSSLEnvio, CertificadoCarregadoSoComUseCertificateHTTP) {
  for (bool usar : {true, false}) {
    TDFeSSL ssl;
    Configurar(ssl);
    ssl.UseCertificateHTTP = usar;
    ssl.Enviar("<env/>", "https://h/", "");
    EXPECT_EQ(ssl.CertificadoCarregado(), usar);
  }
}

TEST_F(DFeSSLEnvio, FalhaDoTransportePassaSemMudanca) {
  TDFeSSL ssl;
  Configurar(ssl);
  HttpFalso::resposta = [](HttpFalso&, const std::string&, const std::string&,
                           const std::string&, const std::string&) -> std::string {
    throw std::runtime_error("conexão recusada");
  };
  EXPECT_THROW(
      {
        try {
          ssl.Enviar("<env/>", "https://h/", "");
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "conexão recusada");
          throw;
        }
      },
      std::runtime_error);
  // The lock was released: the next send goes through.
  HttpFalso::resposta = nullptr;
  EXPECT_EQ(ssl.Enviar("<env/>", "https://h/", ""), "<ok/>");
}

TEST_F(DFeSSLEnvio, DoisEnviosDaMesmaFachadaNuncaSeSobrepoem) {
  HttpFalso::resposta = [](HttpFalso&, const std::string& xml, const std::string&,
                           const std::string&, const std::string&) {
    std::this_thread::sleep_for(milliseconds(5));
    return xml;
  };
  for (bool porThread : {false, true}) {
    SCOPED_TRACE(porThread ? "com thread de envio" : "na thread de quem chama");
    HttpFalso::maxAtivos = 0;
    TDFeSSL ssl;
    Configurar(ssl);
    ssl.TimeOutPorThread = porThread;
    ssl.TimeOut = 60000;  // about overlapping, not time-outs: a busy machine must not matter
    std::vector<std::thread> chamadores;
    std::atomic<int> certas{0};
    for (int i = 0; i < 4; ++i)
      chamadores.emplace_back([&, i] {
        const std::string xml = "<n>" + std::to_string(i) + "</n>";
        for (int j = 0; j < 5; ++j)
          if (ssl.Enviar(xml, "https://h/", "") == xml) ++certas;
      });
    for (std::thread& t : chamadores) t.join();
    EXPECT_EQ(certas, 20);
    EXPECT_EQ(HttpFalso::maxAtivos, 1);
  }
}

// --- Send thread ---------------------------------------------------------------------------------

TEST_F(DFeSSLEnvio, ThreadUsaTransporteProprioEDevolveAResposta) {
  TDFeSSL ssl;
  Configurar(ssl);
  ssl.TimeOutPorThread = true;
  ssl.TimeOut = 3000;
  EXPECT_EQ(ssl.Enviar("<env/>", "https://h/", "acao"), "<ok/>");
  EXPECT_NE(HttpFalso::ultimoUsado.load(), nullptr);
  EXPECT_NE(HttpFalso::ultimoUsado.load(), &ssl.SSLHttpClass());
  EXPECT_EQ(Obs().criadosHttp, 2);  // the facade's and the thread's own
}

TEST_F(DFeSSLEnvio, TempoEsgotadoAbandonaOEnvioEInterrompeOTransporte) {
  TDFeSSL ssl;
  Configurar(ssl);
  ssl.TimeOutPorThread = true;
  ssl.TimeOut = 999;
  HttpFalso::resposta = [](HttpFalso& h, const std::string&, const std::string&,
                           const std::string&, const std::string&) {
    h.AguardarInterrupcao(milliseconds(60000));
    return std::string("<tarde/>");
  };
  const auto inicio = Relogio::now();
  EXPECT_EQ(MensagemDe([&] { ssl.Enviar("<env/>", "https://h/", ""); }),
            "Timeout - Não foi possível obter a resposta do servidor");
  EXPECT_LT(SegundosDesde(inicio), 15.0);  // not the 60 s of the send; room for a busy machine
  EXPECT_EQ(HttpFalso::interrupcoes, 1);
}

TEST_F(DFeSSLEnvio, PrazoContaSegundosInteiros) {
  TDFeSSL ssl;
  Configurar(ssl);
  ssl.TimeOutPorThread = true;
  ssl.TimeOut = 1900;  // one whole second
  HttpFalso::resposta = [](HttpFalso& h, const std::string&, const std::string&,
                           const std::string&, const std::string&) {
    h.AguardarInterrupcao(milliseconds(10000));
    return std::string();
  };
  const auto inicio = Relogio::now();
  EXPECT_EQ(MensagemDe([&] { ssl.Enviar("<env/>", "https://h/", ""); }),
            "Timeout - Não foi possível obter a resposta do servidor");
  const double decorrido = SegundosDesde(inicio);
  EXPECT_GE(decorrido, 1.0);
  EXPECT_LT(decorrido, 1.9);  // 1900 ms count as one whole second
}

TEST_F(DFeSSLEnvio, ErroNaThreadERespostaVazia) {
  struct Caso {
    HttpFalso::Resposta resposta;
    const char* mensagem;
  };
  const Caso casos[] = {
      {[](HttpFalso&, const std::string&, const std::string&, const std::string&,
          const std::string&) -> std::string {
         throw core::EFscDFeException("Erro Interno: 12029");
       },
       "Erro na thread de envio: Erro Interno: 12029"},
      {[](HttpFalso&, const std::string&, const std::string&, const std::string&,
          const std::string&) { return std::string(); },
       "Timeout - Não foi possível obter a resposta do servidor"},
  };
  for (const Caso& c : casos) {
    TDFeSSL ssl;
    Configurar(ssl);
    ssl.TimeOutPorThread = true;
    ssl.TimeOut = 30000;
    HttpFalso::resposta = c.resposta;
    const auto inicio = Relogio::now();
    EXPECT_EQ(MensagemDe([&] { ssl.Enviar("<env/>", "https://h/", ""); }), c.mensagem);
    // An ended thread is not waited for (30 s); room for a busy machine.
    EXPECT_LT(SegundosDesde(inicio), 15.0);
  }
}

TEST_F(DFeSSLEnvio, ParametrosInvalidosDaThread) {
  TDFeSSL ssl;
  Configurar(ssl);
  ssl.TimeOutPorThread = true;
  EXPECT_EQ(MensagemDe([&] { ssl.Enviar("<env/>", "", ""); }),
            "TDFeSendThread, parâmetros inválidos");
  EXPECT_EQ(MensagemDe([&] { ssl.Enviar("", "https://h/", ""); }),
            "TDFeSendThread, parâmetros inválidos");
  EXPECT_EQ(MensagemDe([] { TDFeSendThread t(nullptr, "<a/>", "https://h/", "", ""); }),
            "TDFeSendThread, parâmetros inválidos");
}

TEST_F(DFeSSLEnvio, EnvioAbandonadoGuardaATravaAteTerminar) {
  // A transport that ignores the interruption: the abandoned send ends on its own, and the
  // next send waits for it instead of overlapping.
  TDFeSSL ssl;
  Configurar(ssl);
  ssl.TimeOutPorThread = true;
  ssl.TimeOut = 0;
  std::atomic<bool> primeiro{true};
  HttpFalso::resposta = [&](HttpFalso&, const std::string&, const std::string&,
                            const std::string&, const std::string&) {
    if (primeiro.exchange(false)) std::this_thread::sleep_for(milliseconds(400));
    return std::string("<ok/>");
  };
  const auto inicio = Relogio::now();
  EXPECT_EQ(MensagemDe([&] { ssl.Enviar("<env/>", "https://h/", ""); }),
            "Timeout - Não foi possível obter a resposta do servidor");
  ssl.TimeOutPorThread = false;
  EXPECT_EQ(ssl.Enviar("<env/>", "https://h/", ""), "<ok/>");
  EXPECT_GE(SegundosDesde(inicio), 0.35);
  EXPECT_EQ(HttpFalso::maxAtivos, 1);
}

TEST_F(DFeSSLEnvio, FachadaDestruidaComEnvioAbandonadoEsperaPorEle) {
  // The abandoned send reads the facade; destroying the facade interrupts it and waits, so
  // nothing runs on a freed facade (the sanitizers watch this).
  std::atomic<bool> terminou{false};
  HttpFalso::resposta = [&](HttpFalso& h, const std::string&, const std::string&,
                            const std::string&, const std::string&) {
    h.AguardarInterrupcao(milliseconds(10000));
    std::this_thread::sleep_for(milliseconds(20));
    const std::string lido = h.DFeSSL->StoreName;  // still a live facade
    terminou = true;
    return lido;
  };
  {
    TDFeSSL ssl;
    Configurar(ssl);
    ssl.TimeOutPorThread = true;
    ssl.TimeOut = 0;
    EXPECT_EQ(MensagemDe([&] { ssl.Enviar("<env/>", "https://h/", ""); }),
              "Timeout - Não foi possível obter a resposta do servidor");
    EXPECT_FALSE(terminou);
  }
  EXPECT_TRUE(terminou);
}

TEST_F(DFeSSLEnvio, EnviosAbandonadosQueTerminaramSaoRecolhidos) {
  TDFeSSL ssl;
  Configurar(ssl);
  ssl.TimeOutPorThread = true;
  ssl.TimeOut = 0;
  std::atomic<bool> liberar{false};
  HttpFalso::resposta = [&](HttpFalso&, const std::string&, const std::string&,
                            const std::string&, const std::string&) {
    // Sends abandoned by the caller are held until all three have been abandoned. (A send
    // aborted before its thread got going is not made at all.)
    for (int i = 0; i < 1000 && !liberar; ++i) std::this_thread::sleep_for(milliseconds(5));
    return std::string("<ok/>");
  };
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(MensagemDe([&] { ssl.Enviar("<env/>", "https://h/", ""); }),
              "Timeout - Não foi possível obter a resposta do servidor");
  EXPECT_EQ(Obs().destruidosHttp, 0);
  liberar = true;
  // Time for the three threads to end; nothing frees their transports before the next send.
  std::this_thread::sleep_for(milliseconds(1500));
  EXPECT_EQ(Obs().destruidosHttp, 0);
  ssl.TimeOut = 5000;
  EXPECT_EQ(ssl.Enviar("<env/>", "https://h/", ""), "<ok/>");
  // The three ended sends were freed with their transports, and so was the fourth.
  EXPECT_EQ(Obs().destruidosHttp, 4);
}

}  // namespace
}  // namespace fiscorra::security
