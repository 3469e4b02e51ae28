#pragma once
// Route of a web-service request through an external fiscal integrator program: the command is
// written as an XML file into the integrator's input folder, and the answer is the XML file with
// the same session number that the integrator leaves in its output folder. The caller's thread
// waits for it (polling every 100 ms, at least 25 s).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/FscBase.h"
#include "core/FscDFeException.h"
#include "core/ListaTexto.h"
#include "core/fcGerador.h"
#include "core/fcLeitor.h"
#include "integrador/FscIntegradorResposta.h"
#include "integrador/fcVFPe.h"

namespace fiscorra::integrador {

// Failures of the file exchange.
class EComandoIntegradorException : public core::Exception {
public:
  using core::Exception::Exception;
};

// Failures of the integrator component.
class EIntegradorException : public core::Exception {
public:
  using core::Exception::Exception;
};

using TFscIntegradorGetNumeroSessao = std::function<void(std::int32_t& NumeroSessao)>;
using TFscGravarLog = std::function<void(const std::string& ALogLine, bool& Tratado)>;

class TFscIntegrador;

// The file exchange with the integrator.
class TComandoIntegrador {
public:
  explicit TComandoIntegrador(TFscIntegrador& owner);
  TComandoIntegrador(const TComandoIntegrador&) = delete;
  TComandoIntegrador& operator=(const TComandoIntegrador&) = delete;

  core::TLeitor Leitor;
  int Timeout = 30;  // seconds; the wait lasts at least 25 s all the same
  std::string Erro;  // the Erro group of the last answer
  bool ErroTimeout = false;
  std::string Resposta;  // the last answer file's text
  TIntegradorResposta IntegradorResposta;

  // Folders, stored with a closing "/".
  const std::string& PastaInput() const { return pastaInput_; }
  void SetPastaInput(std::string_view pasta);
  const std::string& PastaOutput() const { return pastaOutput_; }
  void SetPastaOutput(std::string_view pasta);

  void Limpar();
  // Writes the command file, waits for the answer of `numeroSessao` and returns it (the whole
  // answer for an error answer, else its service value). `timeout` below 1 takes Timeout.
  std::string EnviarArquivo(std::int32_t numeroSessao, std::string_view comando,
                            std::string_view xml, int timeout);
  // One look at the output folder: the trimmed text of the answer file of the session (the
  // file is then deleted), or an empty text. A file is the session's answer when it is whole
  // (a well-formed XML document whose size held while it was looked at) and its Identificador
  // Valor is the session number written in digits only; any other file is left untouched.
  std::string AguardarResposta(std::int32_t numeroSessao);
  // The service value of an answer (retorno, else Resposta); keeps its Erro group in Erro.
  std::string ExtrairRetorno(std::string_view resposta);
  // Writes `xml` to caminhoBase + ".tmp" and renames it to caminhoBase + ".xml", so the
  // integrator never sees a half-written command; returns the final path.
  std::string CriarArquivo(std::string_view caminhoBase, std::string_view xml);
  [[noreturn]] void LevantarErro(const std::string& texto);

  // Answer files above this size are not read (they cannot be an answer of ours).
  static constexpr std::uintmax_t kTamanhoMaximoResposta = 32u * 1024u * 1024u;

private:
  TFscIntegrador& owner_;
  std::string pastaInput_;
  std::string pastaOutput_;
};

class TFscIntegrador : public core::TFscComponent {
public:
  explicit TFscIntegrador(core::TFscComponent* owner = nullptr);

  std::string NomeDaClasse() const override { return "TFscIntegrador"; }

  core::TGerador Gerador;
  TComandoIntegrador ComandoIntegrador{*this};
  std::string NomeMetodo;
  std::string NomeComponente;
  std::int32_t NumeroSessao = 0;
  TFscIntegradorGetNumeroSessao OnGetNumeroSessao;
  TParametro Parametro{Gerador};
  TMetodo Metodo{Gerador};
  core::TStringList Parametros;     // name=value lines, written in this order
  core::TStringList RespostaLinhas;  // the last answer split at "|"
  std::string ArqLOG;
  TFscGravarLog OnGravarLog;

  // Settings kept by the file exchange.
  const std::string& PastaInput() const { return ComandoIntegrador.PastaInput(); }
  void SetPastaInput(std::string_view pasta) { ComandoIntegrador.SetPastaInput(pasta); }
  const std::string& PastaOutput() const { return ComandoIntegrador.PastaOutput(); }
  void SetPastaOutput(std::string_view pasta) { ComandoIntegrador.SetPastaOutput(pasta); }
  int Timeout() const { return ComandoIntegrador.Timeout; }
  void SetTimeout(int segundos) { ComandoIntegrador.Timeout = segundos; }
  bool ErroTimeout() const { return ComandoIntegrador.ErroTimeout; }

  void ZerarParametros();
  // "H" + name in homologation.
  void AjustarNomeMetodo(std::string_view nome, bool homologacao);
  // Sends the command built from NomeComponente, NomeMetodo and Parametros (with the session
  // as the first parameter "numeroSessao" when asked) and returns the answer, also split into
  // RespostaLinhas.
  std::string DespacharComando(bool comNumeroSessao);
  void GravarLog(const std::string& texto);
  [[noreturn]] void LevantarErro(const std::string& texto);
};

}  // namespace fiscorra::integrador
