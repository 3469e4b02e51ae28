#include "integrador/FscIntegrador.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/DataHora.h"
#include "core/FscUtil.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra;
using namespace fiscorra::integrador;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

namespace {

std::vector<std::string> Arquivos(const fs::path& pasta) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(pasta)) r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

std::string Resposta(int sessao, const std::string& corpo) {
  return "<Integrador><Identificador><Valor>" + std::to_string(sessao) +
         "</Valor></Identificador>" + corpo + "</Integrador>";
}

// Stands in for the integrator program: watches the input folder, takes each command file
// (after `atraso` from its start) and leaves the answer that `responder` gives for the
// command's session in the output folder: written aside and renamed, or, with a `pausa`,
// written in place in two steps with that pause between them.
class IntegradorFalso {
public:
  using Responder = std::function<std::string(int sessao)>;

  IntegradorFalso(fs::path entrada, fs::path saida, Responder responder,
                  Relogio::duration atraso = 0ms, Relogio::duration pausa = 0ms)
      : entrada_(std::move(entrada)), saida_(std::move(saida)), responder_(std::move(responder)),
        inicio_(Relogio::now()), atraso_(atraso), pausa_(pausa), thread_([this] { Rodar(); }) {}
  ~IntegradorFalso() {
    parar_ = true;
    thread_.join();
  }

  struct Comando {
    std::string arquivo, xml;
  };
  std::vector<Comando> Recebidos() {
    std::lock_guard<std::mutex> l(m_);
    return recebidos_;
  }

private:
  void Rodar() {
    static const std::regex kSessao("<Identificador><Valor>([0-9]+)</Valor>");
    int n = 0;
    while (!parar_) {
      std::this_thread::sleep_for(20ms);
      if (Relogio::now() - inicio_ < atraso_) continue;
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(entrada_, ec)) {
        if (e.path().extension() != ".xml") continue;
        const std::string xml = test::LerArquivo(e.path());
        fs::remove(e.path(), ec);
        {
          std::lock_guard<std::mutex> l(m_);
          recebidos_.push_back({e.path().filename().string(), xml});
        }
        std::smatch s;
        if (!std::regex_search(xml, s, kSessao)) continue;
        const std::string resposta = responder_(std::stoi(s[1]));
        if (resposta.empty()) continue;
        const fs::path final = saida_ / ("resposta" + std::to_string(++n) + ".xml");
        if (pausa_ > 0ms) {
          std::ofstream f(final, std::ios::binary);
          f << resposta.substr(0, resposta.size() / 2) << std::flush;
          std::this_thread::sleep_for(pausa_);
          f << resposta.substr(resposta.size() / 2) << std::flush;
          continue;
        }
        const fs::path tmp = saida_ / ("resposta" + std::to_string(n) + ".tmp");
        test::GravarArquivo(tmp, resposta);
        fs::rename(tmp, final, ec);
      }
    }
  }

  fs::path entrada_, saida_;
  Responder responder_;
  Relogio::time_point inicio_;
  Relogio::duration atraso_;
  Relogio::duration pausa_;
  std::atomic<bool> parar_{false};
  std::mutex m_;
  std::vector<Comando> recebidos_;
  std::thread thread_;  // last: starts when everything above is ready
};

class Integrador : public ::testing::Test {
protected:
  Integrador() {
    fs::create_directory(entrada());
    fs::create_directory(saida());
    integrador.SetPastaInput(entrada().string());
    integrador.SetPastaOutput(saida().string());
    integrador.OnGravarLog = [this](const std::string& linha, bool& tratado) {
      log.push_back(linha);
      tratado = true;
    };
    integrador.OnGetNumeroSessao = [this](std::int32_t& s) { s = sessao; };
    integrador.NomeComponente = "NFCE";
    integrador.Parametros.Add("versaoDados=4.00");
    integrador.AjustarNomeMetodo("NfeStatusServico2Soap12", true);
  }

  fs::path entrada() const { return tmp_.path() / "Input"; }
  fs::path saida() const { return tmp_.path() / "Output"; }
  bool Registrou(const std::string& inicio) const {
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& l) { return l.starts_with(inicio); });
  }
  int Contar(const std::string& inicio) const {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& l) {
      return l.starts_with(inicio);
    }));
  }

  test::TempDir tmp_;
  test::FixedClock relogio_{core::CodificarDataHora(2024, 3, 9, 14, 30, 0)};
  TFscIntegrador integrador;
  std::vector<std::string> log;
  std::int32_t sessao = 4711;
};

}  // namespace

TEST_F(Integrador, ComandoERespostaPelasPastas) {
  // An answer of another session, already waiting, stays where it is.
  test::GravarArquivo(saida() / "outra.xml", Resposta(1, "<retorno>x</retorno>"));
  IntegradorFalso falso(entrada(), saida(), [](int s) {
    return "\n" + Resposta(s,
                          "<IntegradorResposta><Codigo>AP</Codigo><Valor>ok</Valor>"
                          "</IntegradorResposta><Resposta><retorno>a|b||c</retorno></Resposta>") +
           "\n";
  });

  EXPECT_EQ(integrador.DespacharComando(true), "a|b||c");
  ASSERT_EQ(integrador.RespostaLinhas.Count(), 4);
  EXPECT_EQ(integrador.RespostaLinhas[2], "");
  EXPECT_EQ(integrador.RespostaLinhas[3], "c");
  EXPECT_EQ(integrador.NumeroSessao, 4711);
  EXPECT_EQ(integrador.ComandoIntegrador.IntegradorResposta.Codigo, "AP");
  EXPECT_EQ(integrador.ComandoIntegrador.IntegradorResposta.Identificador, 4711);
  EXPECT_FALSE(integrador.ErroTimeout());

  const auto recebidos = falso.Recebidos();
  ASSERT_EQ(recebidos.size(), 1u);
  EXPECT_EQ(recebidos[0].arquivo, "hnfestatusservico2soap12-20240309143000-4711.xml");
  const std::string xml =
      "<Integrador><Identificador><Valor>4711</Valor></Identificador>"
      "<Componente Nome=\"NFCE\"><Metodo Nome=\"HNfeStatusServico2Soap12\"><Parametros>"
      "<Parametro><Nome>numeroSessao</Nome><Valor>4711</Valor></Parametro>"
      "<Parametro><Nome>versaoDados</Nome><Valor>4.00</Valor></Parametro>"
      "</Parametros></Metodo></Componente></Integrador>";
  EXPECT_EQ(recebidos[0].xml, xml);

  // Nothing of ours is left behind; the other session's answer is untouched.
  EXPECT_TRUE(Arquivos(entrada()).empty());
  EXPECT_EQ(Arquivos(saida()), std::vector<std::string>{"outra.xml"});

  const std::string base = (entrada() / "hnfestatusservico2soap12-20240309143000-4711").string();
  EXPECT_EQ(log.front(), "Sessão: 4711, Dados: " + xml);
  EXPECT_TRUE(Registrou("Criando arquivo: " + base + ".tmp"));
  EXPECT_TRUE(Registrou("Renomeando arquivo: " + base + ".tmp para: " + base + ".xml"));
  EXPECT_TRUE(Registrou("09/03/2024 14:30:00 - AguardaArqResposta, sessao: 4711"));
  EXPECT_TRUE(Registrou("RespostaIntegrador: <Integrador><Identificador><Valor>4711<"));
  EXPECT_EQ(log.back(), "Sessão: 4711, Resposta: a|b||c");
  EXPECT_FALSE(Registrou("Apagando arquivo"));
}

// What each kind of answer gives back.
TEST_F(Integrador, FormasDaResposta) {
  const struct {
    const char* caso;
    std::string corpo;          // inside the Integrador group, after the Identificador
    std::string esperado;       // result; empty: EIntegradorException
    std::string erro;           // its message
  } casos[] = {
      {"retorno", "<retorno>1|2</retorno>", "1|2", ""},
      {"Resposta sem retorno", "<Resposta>3|4</Resposta>", "3|4", ""},
      {"erro do integrador (EE): a resposta inteira",
       "<IntegradorResposta><Codigo>EE</Codigo><Valor>x</Valor></IntegradorResposta>"
       "<retorno>nao usado</retorno>",
       Resposta(4711,
                "<IntegradorResposta><Codigo>EE</Codigo><Valor>x</Valor></IntegradorResposta>"
                "<retorno>nao usado</retorno>"),
       ""},
      {"grupo Erro sem valor", "<Erro><Mensagem>Falha no SAT</Mensagem></Erro>", "",
       "<Erro><Mensagem>Falha no SAT</Mensagem></Erro>"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    log.clear();
    IntegradorFalso falso(entrada(), saida(), [&](int s) { return Resposta(s, c.corpo); });
    if (c.esperado.empty()) {
      try {
        integrador.DespacharComando(false);
        ADD_FAILURE() << "no exception";
      } catch (const EIntegradorException& e) {
        EXPECT_EQ(e.Message(), c.erro);
        EXPECT_EQ(log.back(), "EIntegradorException: " + c.erro);
      }
    } else {
      EXPECT_EQ(integrador.DespacharComando(false), c.esperado);
    }
    EXPECT_TRUE(Arquivos(saida()).empty());
  }
}

// A service value that is not closed gives the whole answer back. (Such an answer is no whole
// XML document, so the folder route never takes it; the extraction stands on its own.)
TEST_F(Integrador, RetornoSemFimDaARespostaInteira) {
  const std::string resposta = Resposta(4711, "<retorno>5|6");
  EXPECT_EQ(integrador.ComandoIntegrador.ExtrairRetorno(resposta), resposta);
}

// An answer that starts with a backslash and a quote loses both before it is split.
TEST_F(Integrador, BarraEAspasIniciais) {
  IntegradorFalso falso(entrada(), saida(),
                        [](int s) { return Resposta(s, "<retorno>\\\"x|y</retorno>"); });
  EXPECT_EQ(integrador.DespacharComando(false), "x|y");
  ASSERT_EQ(integrador.RespostaLinhas.Count(), 2);
  EXPECT_EQ(integrador.RespostaLinhas[0], "x");
}

// Files in the output folder that are not our answer: not XML, a session that is no number, a
// link to a file elsewhere and a file too large to be an answer. None is taken or followed;
// the real answer is.
TEST_F(Integrador, ArquivosEstranhosNaSaida) {
  const fs::path fora = tmp_.path() / "fora.xml";
  test::GravarArquivo(fora, Resposta(4711, "<retorno>de fora</retorno>"));
  fs::create_symlink(fora, saida() / "a-link.xml");
  test::GravarArquivo(saida() / "b-lixo.xml", "<<<\x01\xff nada disso e XML");
  test::GravarArquivo(saida() / "c-sessao.xml",
                      "<Integrador><Identificador><Valor>abc</Valor></Identificador></Integrador>");
  const fs::path grande = saida() / "d-grande.xml";
  test::GravarArquivo(grande, Resposta(4711, "<retorno>grande</retorno>"));
  fs::resize_file(grande, TComandoIntegrador::kTamanhoMaximoResposta + 1);

  IntegradorFalso falso(entrada(), saida(),
                        [](int s) { return Resposta(s, "<retorno>certa</retorno>"); }, 300ms);
  EXPECT_EQ(integrador.DespacharComando(false), "certa");
  EXPECT_EQ(Arquivos(saida()), (std::vector<std::string>{"a-link.xml", "b-lixo.xml",
                                                          "c-sessao.xml", "d-grande.xml"}));
  EXPECT_TRUE(fs::exists(fora));
}

// A method name cannot lead the command file out of the input folder.
TEST_F(Integrador, NomeDoMetodoNaoSaiDaPasta) {
  integrador.NomeMetodo = "../../fora/x y";
  IntegradorFalso falso(entrada(), saida(), [](int s) { return Resposta(s, "<retorno>1</retorno>"); });
  EXPECT_EQ(integrador.DespacharComando(false), "1");
  const auto recebidos = falso.Recebidos();
  ASSERT_EQ(recebidos.size(), 1u);
  EXPECT_EQ(recebidos[0].arquivo, ".._.._fora_x_y-20240309143000-4711.xml");
  EXPECT_FALSE(fs::exists(tmp_.path().parent_path() / "fora"));
  // The name goes into the command as an attribute, escaped.
  EXPECT_NE(recebidos[0].xml.find("<Metodo Nome=\"../../fora/x y\">"), std::string::npos);
}

TEST_F(Integrador, SemNomeDeMetodo) {
  integrador.NomeMetodo.clear();
  try {
    integrador.DespacharComando(true);
    FAIL() << "no exception";
  } catch (const EIntegradorException& e) {
    EXPECT_EQ(e.Message(), "NomeMetodo não definido");
  }
  EXPECT_EQ(log.back(), "EIntegradorException: NomeMetodo não definido");
  EXPECT_TRUE(Arquivos(entrada()).empty());
}

TEST_F(Integrador, PastaDeEntradaInexistente) {
  integrador.SetPastaInput((tmp_.path() / "nao-existe").string());
  const std::string tmp =
      (tmp_.path() / "nao-existe" / "hnfestatusservico2soap12-20240309143000-4711.tmp").string();
  try {
    integrador.DespacharComando(false);
    FAIL() << "no exception";
  } catch (const EComandoIntegradorException& e) {
    EXPECT_EQ(e.Message(), "Erro ao criar o arquivo: " + tmp);
  }
  EXPECT_EQ(log.back(), "EComandoIntegradorException: Erro ao criar o arquivo: " + tmp);
}

// No answer: the wait lasts 25 s even with a time-out of 10, then the command file is removed
// and the time-out is reported.
TEST_F(Integrador, SemRespostaAte25Segundos) {
  integrador.SetTimeout(10);
  // The session's answer, left half-written by the integrator: never read, never deleted.
  const std::string metade = Resposta(4711, "<retorno>1|2|3</retorno>").substr(0, 60);
  test::GravarArquivo(saida() / "metade.xml", metade);
  const auto inicio = Relogio::now();
  try {
    integrador.DespacharComando(false);
    FAIL() << "no exception";
  } catch (const EComandoIntegradorException& e) {
    EXPECT_EQ(e.Message(), "Sem Resposta do Integrador");
  }
  const auto duracao = Relogio::now() - inicio;
  EXPECT_GE(duracao, 25s);
  EXPECT_LT(duracao, 30s);
  EXPECT_TRUE(integrador.ErroTimeout());
  EXPECT_TRUE(Arquivos(entrada()).empty());
  EXPECT_GE(Contar("Apagando arquivo não processado: "), 4);
  EXPECT_TRUE(Registrou("Apagando arquivo: " + entrada().string()));
  EXPECT_EQ(log.back(), "EComandoIntegradorException: Sem Resposta do Integrador");
  EXPECT_EQ(test::LerArquivo(saida() / "metade.xml"), metade);
}

// An integrator that takes 12 s to pick the command up finds it written again twice, under a
// name ending in "-" and the time as hours, minutes and seconds.
TEST_F(Integrador, ComandoRecriadoEnquantoNaoForLido) {
  IntegradorFalso falso(entrada(), saida(),
                        [](int s) { return Resposta(s, "<retorno>tarde</retorno>"); }, 12s);
  EXPECT_EQ(integrador.DespacharComando(false), "tarde");
  EXPECT_EQ(Contar("Apagando arquivo não processado: "), 2);
  const auto recebidos = falso.Recebidos();
  ASSERT_EQ(recebidos.size(), 1u);
  EXPECT_EQ(recebidos[0].arquivo, "hnfestatusservico2soap12-20240309143000-4711-143000.xml");
  EXPECT_TRUE(Arquivos(entrada()).empty());
}

// A session of 0 or less from the event takes the drawn number back.
TEST_F(Integrador, SessaoSorteadaQuandoOEventoDaZero) {
  sessao = 0;
  IntegradorFalso falso(entrada(), saida(), [](int s) { return Resposta(s, "<retorno>ok</retorno>"); });
  EXPECT_EQ(integrador.DespacharComando(false), "ok");
  EXPECT_GE(integrador.NumeroSessao, 0);
  EXPECT_LE(integrador.NumeroSessao, 999998);
  const auto recebidos = falso.Recebidos();
  ASSERT_EQ(recebidos.size(), 1u);
  EXPECT_TRUE(recebidos[0].arquivo.ends_with("-" + std::to_string(integrador.NumeroSessao) + ".xml"));
}

TEST(TFscIntegrador, LogEmArquivoQuandoNaoTratado) {
  test::TempDir tmp;
  test::FixedClock relogio(core::CodificarDataHora(2024, 3, 9, 14, 30, 5) + 0.123 / 86400.0);
  TFscIntegrador integrador;
  integrador.ArqLOG = (tmp.path() / "integrador.log").string();
  integrador.GravarLog("primeira");
  bool chamado = false;
  integrador.OnGravarLog = [&](const std::string& linha, bool& tratado) {
    chamado = true;
    tratado = linha == "tratada";
  };
  integrador.GravarLog("tratada");
  integrador.GravarLog("segunda");
  EXPECT_TRUE(chamado);
  EXPECT_EQ(test::LerArquivo(integrador.ArqLOG),
            "09/03/24 14:30:05:123 - primeira\r\n09/03/24 14:30:05:123 - segunda\r\n");
}

TEST(TFscIntegrador, NomeDoMetodoEParametros) {
  TFscIntegrador integrador;
  integrador.AjustarNomeMetodo("RecepcaoEvento", true);
  EXPECT_EQ(integrador.NomeMetodo, "HRecepcaoEvento");
  integrador.AjustarNomeMetodo("RecepcaoEvento", false);
  EXPECT_EQ(integrador.NomeMetodo, "RecepcaoEvento");
  integrador.NomeComponente = "NFCE";
  integrador.Parametros.Add("cUF=35");
  integrador.NumeroSessao = 9;
  integrador.ZerarParametros();
  EXPECT_EQ(integrador.NomeMetodo, "");
  EXPECT_EQ(integrador.NomeComponente, "");
  EXPECT_EQ(integrador.Parametros.Count(), 0);
  EXPECT_EQ(integrador.NumeroSessao, 0);
  EXPECT_EQ(integrador.Timeout(), 30);
  integrador.SetPastaInput("  /tmp/entrada ");
  EXPECT_EQ(integrador.PastaInput(), "/tmp/entrada/");
}

// An answer is the session's only when its Identificador Valor is the session number written in
// digits: look-alikes of another session stay in the folder, untouched.
TEST_F(Integrador, SessaoPeloValorExatoDoIdentificador) {
  const struct {
    const char* valor;
    bool daSessao;
  } casos[] = {
      {"12", true},    {"012", true},   {" 12\n", true}, {"12a", false},
      {"1.2", false},  {"12.0", false}, {"+12", false},  {"-12", false},
      {"1 2", false},  {"", false},     {"120", false},  {"4294967308", false},  // 2^32 + 12
      {"99999999999999999999999", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string("Valor \"") + c.valor + "\"");
    const std::string texto = "<Integrador><Identificador><Valor>" + std::string(c.valor) +
                              "</Valor></Identificador><retorno>x</retorno></Integrador>";
    test::GravarArquivo(saida() / "resposta.xml", texto);
    EXPECT_EQ(integrador.ComandoIntegrador.AguardarResposta(12), c.daSessao ? texto : "");
    EXPECT_EQ(fs::exists(saida() / "resposta.xml"), !c.daSessao);
    fs::remove(saida() / "resposta.xml");
  }
}

// An answer that is not yet a whole XML document is not read, and not deleted; once whole, it
// is read and deleted.
TEST_F(Integrador, SoARespostaInteiraELida) {
  const std::string inteira = Resposta(12, "<retorno>1|2|3</retorno>") + "\n";
  for (std::size_t corte : {std::size_t{10}, inteira.find("<retorno>") + 12, inteira.size() - 6,
                            inteira.size() - 2}) {
    SCOPED_TRACE(corte);
    test::GravarArquivo(saida() / "resposta.xml", inteira.substr(0, corte));
    EXPECT_EQ(integrador.ComandoIntegrador.AguardarResposta(12), "");
    EXPECT_EQ(test::LerArquivo(saida() / "resposta.xml"), inteira.substr(0, corte));
  }
  test::GravarArquivo(saida() / "resposta.xml", inteira);
  EXPECT_EQ(integrador.ComandoIntegrador.AguardarResposta(12), core::Trim(inteira));
  EXPECT_TRUE(Arquivos(saida()).empty());
}

// An integrator that writes its answer in two steps, with answers of other sessions beside it
// whose identifiers look like ours: the command returns the whole right answer, and leaves the
// others where they are.
TEST_F(Integrador, RespostaEscritaEmDuasEtapasEntreRespostasParecidas) {
  sessao = 12;
  test::GravarArquivo(saida() / "a-12a.xml",
                      "<Integrador><Identificador><Valor>12a</Valor></Identificador>"
                      "<retorno>de outra</retorno></Integrador>");
  test::GravarArquivo(saida() / "b-1.2.xml",
                      "<Integrador><Identificador><Valor>1.2</Valor></Identificador>"
                      "<retorno>de outra</retorno></Integrador>");
  std::string valor;
  for (int i = 0; i < 2000; ++i) valor += "campo" + std::to_string(i) + "|";
  IntegradorFalso falso(
      entrada(), saida(), [&](int s) { return Resposta(s, "<retorno>" + valor + "fim</retorno>"); },
      0ms, 1500ms);
  EXPECT_EQ(integrador.DespacharComando(false), valor + "fim");
  EXPECT_EQ(integrador.RespostaLinhas.Count(), 2001);
  EXPECT_EQ(Arquivos(saida()), (std::vector<std::string>{"a-12a.xml", "b-1.2.xml"}));
}
