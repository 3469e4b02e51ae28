#include "integrador/FscIntegrador.h"

#include <libxml/parser.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include "core/DataHora.h"
#include "core/FscUtil.h"
#include "core/Texto.h"

namespace fiscorra::integrador {

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr auto kEsperaMinima = 25s;        // whatever the time-out, the integrator gets this long
constexpr auto kIntervaloRecriacao = 5s;   // an untaken command file is written again this often
constexpr auto kIntervaloConsulta = 100ms;
constexpr auto kPausaListagem = 50ms;
constexpr auto kPausaReleitura = 500ms;
constexpr int kReleituras = 5;

// A command name becomes part of a file name: anything but letters, digits, "-", "_" and "."
// is replaced, so no name can leave the input folder.
std::string NomeDeArquivoSeguro(std::string_view nome) {
  std::string r(nome);
  for (char& c : r) {
    const bool permitido = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!permitido) c = '_';
  }
  return r;
}

enum class Leitura { Lido, Ausente, Falhou };

// Reads a whole answer file. Links and anything but a regular file are not answers; neither is
// a file above the size limit.
Leitura LerArquivo(const fs::path& caminho, std::string& texto) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(caminho, ec);
  if (ec || !fs::exists(st)) return Leitura::Ausente;
  if (!fs::is_regular_file(st)) return Leitura::Ausente;
  const std::uintmax_t tamanho = fs::file_size(caminho, ec);
  if (ec) return Leitura::Falhou;
  if (tamanho > TComandoIntegrador::kTamanhoMaximoResposta) return Leitura::Ausente;
  std::ifstream f(caminho, std::ios::binary);
  if (!f) return fs::exists(caminho, ec) ? Leitura::Falhou : Leitura::Ausente;
  texto.assign(static_cast<std::size_t>(tamanho), '\0');
  f.read(texto.data(), static_cast<std::streamsize>(tamanho));
  texto.resize(static_cast<std::size_t>(f.gcount()));
  if (f.bad()) return Leitura::Falhou;
  return Leitura::Lido;
}

// The answer is whole: a well-formed XML document, its root element closed. An integrator still
// writing it leaves a text that is not. Read with no network, no DTD loading and no entity
// substitution; only the structure counts here (the text is already UTF-8).
bool XmlInteiro(const std::string& texto) {
  if (texto.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  xmlDocPtr doc = xmlReadMemory(texto.data(), static_cast<int>(texto.size()), nullptr, "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) return false;
  const bool raiz = xmlDocGetRootElement(doc) != nullptr;
  xmlFreeDoc(doc);
  return raiz;
}

// The session number as the answer writes it: digits only (blanks around them aside), read
// as an integer; "12a", "1.2", "+12" or an empty value name no session.
bool MesmaSessao(std::string_view valor, std::int32_t sessao) {
  const std::string t = core::Trim(valor);
  if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  std::uint64_t n = 0;
  const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), n);
  return erro == std::errc() && fim == t.data() + t.size() && sessao >= 0 &&
         n == static_cast<std::uint64_t>(sessao);
}

bool ArquivoExiste(const std::string& caminho) {
  std::error_code ec;
  return fs::exists(caminho, ec);
}

}  // namespace

// --- TComandoIntegrador ----------------------------------------------------------------------

TComandoIntegrador::TComandoIntegrador(TFscIntegrador& owner) : owner_(owner) {
  SetPastaInput("C:/Integrador/Input/");
  SetPastaOutput("C:/Integrador/Output/");
}

void TComandoIntegrador::SetPastaInput(std::string_view pasta) {
  pastaInput_ = core::PastaComBarra(pasta);
}

void TComandoIntegrador::SetPastaOutput(std::string_view pasta) {
  pastaOutput_ = core::PastaComBarra(pasta);
}

void TComandoIntegrador::Limpar() {
  Erro.clear();
  Resposta.clear();
  ErroTimeout = false;
  IntegradorResposta.Zerar();
}

void TComandoIntegrador::LevantarErro(const std::string& texto) {
  owner_.GravarLog("EComandoIntegradorException: " + texto);
  throw EComandoIntegradorException(texto);
}

std::string TComandoIntegrador::CriarArquivo(std::string_view caminhoBase, std::string_view xml) {
  const std::string temporario = std::string(caminhoBase) + ".tmp";
  owner_.GravarLog("Criando arquivo: " + temporario);
  try {
    core::GravarArquivo(temporario, xml);
  } catch (const core::Exception&) {
    // Reported below: the file is not there.
  }
  if (!ArquivoExiste(temporario)) LevantarErro("Erro ao criar o arquivo: " + temporario);
  const std::string final = std::string(caminhoBase) + ".xml";
  owner_.GravarLog("Renomeando arquivo: " + temporario + " para: " + final);
  std::error_code ec;
  fs::rename(temporario, final, ec);
  if (ec) {
    fs::remove(temporario, ec);
    LevantarErro("Erro ao renomear o arquivo: " + temporario + " para: " + final);
  }
  return final;
}

std::string TComandoIntegrador::AguardarResposta(std::int32_t numeroSessao) {
  owner_.GravarLog(core::FormatarDataHoraBr(core::Agora()) +
                   " - AguardaArqResposta, sessao: " + std::to_string(numeroSessao));
  core::TStringList arquivos;
  core::ListarArquivos(pastaOutput_ + "*.xml", arquivos, true, 2, 1);
  // The size of each file when listed: one that grows while we look is still being written.
  std::vector<std::uintmax_t> tamanhos;
  for (const std::string& arquivo : arquivos) {
    std::error_code ec;
    const std::uintmax_t t = fs::file_size(arquivo, ec);
    tamanhos.push_back(ec ? std::uintmax_t(-1) : t);
  }
  std::this_thread::sleep_for(kPausaListagem);

  for (int i = 0; i < arquivos.Count(); ++i) {
    const std::string& arquivo = arquivos[i];
    std::string texto;
    Leitura r = LerArquivo(arquivo, texto);
    // A file the integrator is still holding is tried again a few times.
    for (int tentativa = 0; r == Leitura::Falhou && tentativa < kReleituras; ++tentativa) {
      std::this_thread::sleep_for(kPausaReleitura);
      r = LerArquivo(arquivo, texto);
    }
    if (r != Leitura::Lido) continue;
    // Only a whole answer is taken (and then deleted): a file still growing, or not yet a whole
    // XML document, is left where it is for a later look, until the wait runs out.
    if (texto.size() != tamanhos[static_cast<std::size_t>(i)]) continue;
    std::string utf8 = core::ParaUTF8(texto);
    if (!XmlInteiro(utf8)) continue;

    Leitor.SetArquivo(std::move(utf8));
    if (Leitor.ExtrairGrupo(1, "Identificador").empty()) continue;
    if (!MesmaSessao(Leitor.LerCampo(core::TTipoCampoXml::ctTexto, "Valor").Texto(), numeroSessao))
      continue;
    std::error_code ec;
    fs::remove(arquivo, ec);
    return core::Trim(Leitor.Arquivo());
  }
  return {};
}

std::string TComandoIntegrador::ExtrairRetorno(std::string_view resposta) {
  Leitor.SetArquivo(std::string(resposta));
  std::string valor;
  if (!Leitor.ExtrairGrupo(1, "retorno").empty())
    valor = Leitor.LerCampo(core::TTipoCampoXml::ctTexto, "retorno").Texto();
  else if (!Leitor.ExtrairGrupo(1, "Resposta").empty())
    valor = Leitor.LerCampo(core::TTipoCampoXml::ctTexto, "Resposta").Texto();
  const std::string_view erro = Leitor.ExtrairGrupo(1, "Erro");
  if (!erro.empty()) Erro = std::string(erro);
  if (valor.empty() && Erro.empty()) return std::string(resposta);
  return valor;
}

std::string TComandoIntegrador::EnviarArquivo(std::int32_t numeroSessao,
                                              std::string_view comando, std::string_view xml,
                                              int timeout) {
  Limpar();
  const std::string nomeBase =
      pastaInput_ + NomeDeArquivoSeguro(core::MinusculasAscii(comando)) + "-" +
      std::to_string(numeroSessao);
  std::string arquivo = CriarArquivo(nomeBase, xml);

  auto agora = Relogio::now();
  auto proximaRecriacao = agora + kIntervaloRecriacao;
  const auto espera = std::max<Relogio::duration>(
      std::chrono::seconds(timeout < 1 ? Timeout : timeout), kEsperaMinima);
  const auto limite = agora + espera;

  std::string resposta = AguardarResposta(numeroSessao);
  while (resposta.empty() && agora < limite) {
    std::this_thread::sleep_for(kIntervaloConsulta);
    resposta = AguardarResposta(numeroSessao);
    agora = Relogio::now();
    if (agora > proximaRecriacao) {
      proximaRecriacao = agora + kIntervaloRecriacao;
      // Still there: the integrator has not taken it; write it again under a new name.
      if (ArquivoExiste(arquivo)) {
        owner_.GravarLog("Apagando arquivo não processado: " + arquivo);
        std::error_code ec;
        fs::remove(arquivo, ec);
        arquivo = CriarArquivo(nomeBase + "-" + core::FormatarDataHoraBr(core::Agora(), "hhnnss"),
                               xml);
      }
    }
  }

  if (ArquivoExiste(arquivo)) {
    owner_.GravarLog("Apagando arquivo: " + arquivo);
    std::error_code ec;
    fs::remove(arquivo, ec);
  }
  if (resposta.empty()) {
    ErroTimeout = true;
    LevantarErro("Sem Resposta do Integrador");
  }

  owner_.GravarLog("RespostaIntegrador: " + resposta);
  Resposta = resposta;
  IntegradorResposta.AnalisarResposta(resposta);
  if (IntegradorResposta.Codigo == "EE") return resposta;
  return ExtrairRetorno(resposta);
}

// --- TFscIntegrador --------------------------------------------------------------------------

TFscIntegrador::TFscIntegrador(core::TFscComponent* owner) : core::TFscComponent(owner) {
  ZerarParametros();
}

void TFscIntegrador::ZerarParametros() {
  NumeroSessao = 0;
  NomeMetodo.clear();
  NomeComponente.clear();
  Parametros.Clear();
}

void TFscIntegrador::AjustarNomeMetodo(std::string_view nome, bool homologacao) {
  NomeMetodo = (homologacao ? "H" : "") + std::string(nome);
}

void TFscIntegrador::GravarLog(const std::string& texto) {
  bool tratado = false;
  if (OnGravarLog) OnGravarLog(texto, tratado);
  if (!tratado && !ArqLOG.empty())
    core::AnotarLog(ArqLOG,
                    core::FormatarDataHoraBr(core::Agora(), "dd/mm/yy hh:nn:ss:zzz") + " - " + texto,
                    false);
}

void TFscIntegrador::LevantarErro(const std::string& texto) {
  GravarLog("EIntegradorException: " + texto);
  throw EIntegradorException(texto);
}

std::string TFscIntegrador::DespacharComando(bool comNumeroSessao) {
  RespostaLinhas.Clear();
  ComandoIntegrador.Limpar();

  static thread_local std::mt19937 sorteio{std::random_device{}()};
  const std::int32_t sorteado = std::uniform_int_distribution<std::int32_t>(0, 999998)(sorteio);
  std::int32_t sessao = sorteado;
  if (OnGetNumeroSessao) OnGetNumeroSessao(sessao);
  if (sessao <= 0) sessao = sorteado;
  NumeroSessao = sessao;
  const std::string textoSessao = std::to_string(sessao);

  if (comNumeroSessao) Parametros.Insert(0, "numeroSessao=" + textoSessao);

  Metodo.AbrirComando(sessao, NomeComponente, NomeMetodo);
  if (Metodo.ComParametros)
    for (int i = 0; i < Parametros.Count(); ++i) {
      const std::string valor = Parametros.ValueFromIndex(i);
      Parametro.EscreverParametro(Parametros.Names(i), valor,
                                  valor.find("<![CDATA[") == std::string::npos);
    }
  Metodo.FecharComando();
  const std::string xml = Gerador.ArquivoFormatoXML;

  if (NomeMetodo.empty()) LevantarErro("NomeMetodo não definido");
  const std::string comando =
      NomeMetodo + "-" + core::FormatarDataHoraBr(core::Agora(), "yyyymmddhhnnss");

  GravarLog("Sessão: " + textoSessao + ", Dados: " + xml);
  std::string resposta = ComandoIntegrador.EnviarArquivo(sessao, comando, xml, 0);
  GravarLog("Sessão: " + textoSessao + ", Resposta: " + resposta);

  if (resposta.empty())
    LevantarErro(ComandoIntegrador.Erro.empty() ? std::string("Sem resposta do Integrador")
                                                : ComandoIntegrador.Erro);
  if (resposta.starts_with("\\\"")) resposta.erase(0, 2);
  core::DividirTexto(resposta, '|', RespostaLinhas, '|');
  return resposta;
}

}  // namespace fiscorra::integrador
