#pragma once
// Every dialog and message box of the program goes through TDialogos, so tests replace it and
// every flow runs headless. TDialogosQt is the real one.

#include <QCoreApplication>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace fiscorra::platform {
class Certificado;
struct PedidoSelecaoCertificado;
}  // namespace fiscorra::platform

namespace fiscorra::app {

// What to do with changes not yet kept, as the operator answers when a window with them closes.
enum class TDecisaoAlteracoes : std::uint8_t { Cancelar, Salvar, Descartar };

class TDialogos {
  Q_DECLARE_TR_FUNCTIONS(TDialogos)

 public:
  virtual ~TDialogos() = default;
  virtual void Mensagem(const std::string& texto) = 0;    // plain box, OK
  virtual void Informacao(const std::string& texto) = 0;  // information box, OK
  virtual void Erro(const std::string& texto) = 0;        // error box, OK
  // Folder picker; false when cancelled. `pasta` holds the initial folder on entry.
  virtual bool EscolherPasta(const std::string& titulo, std::string& pasta) = 0;
  // Input box; false when cancelled.
  virtual bool PedirTexto(const std::string& titulo, const std::string& pergunta, std::string& valor) = 0;
  // Save dialog; `arquivo` holds the proposed name on entry; false when cancelled.
  virtual bool SalvarComo(const std::string& filtro, std::string& arquivo) = 0;
  // Shows a dialog modally (tests may close it at once).
  virtual void ExecutarModal(QWidget* janela) = 0;
  // Certificate picker: false when cancelled, else `escolhido` indexes `candidatos`. The
  // picker may add a PFX to the program's certificate store: its certificate is then appended
  // to `candidatos`. Unless replaced, it cancels.
  virtual bool EscolherCertificado(std::vector<std::shared_ptr<platform::Certificado>>& candidatos,
                                   const platform::PedidoSelecaoCertificado& pedido,
                                   std::size_t& escolhido);
  // PIN of the token `nomeToken`; `aviso` is empty or says why it is asked again. False when
  // cancelled. Unless replaced, it cancels.
  virtual bool PedirPin(const std::string& nomeToken, const std::string& aviso, std::string& pin);
  // A question answered Yes or No; true for Yes. Unless replaced, No.
  virtual bool Confirmar(const std::string& titulo, const std::string& texto);
  // File picker for reading; `arquivo` holds the initial name on entry; false when cancelled.
  // `filtro` as in SalvarComo. Unless replaced, it cancels.
  virtual bool AbrirArquivo(const std::string& titulo, const std::string& filtro, std::string& arquivo);
  // A password typed without echo; false when cancelled. Unless replaced, it cancels.
  virtual bool PedirSenha(const std::string& titulo, const std::string& pergunta, std::string& senha);
  // Changes not yet kept: "Salvar", "Descartar" or "Cancelar" (back to them). Cancelar is the
  // default, so neither Enter nor Escape loses anything. Unless replaced, Cancelar.
  virtual TDecisaoAlteracoes DecidirAlteracoes(const std::string& titulo, const std::string& texto);
};

class TDialogosQt : public TDialogos {
 public:
  void Mensagem(const std::string& texto) override;
  void Informacao(const std::string& texto) override;
  void Erro(const std::string& texto) override;
  bool EscolherPasta(const std::string& titulo, std::string& pasta) override;
  bool PedirTexto(const std::string& titulo, const std::string& pergunta, std::string& valor) override;
  bool SalvarComo(const std::string& filtro, std::string& arquivo) override;
  void ExecutarModal(QWidget* janela) override;
  bool EscolherCertificado(std::vector<std::shared_ptr<platform::Certificado>>& candidatos,
                           const platform::PedidoSelecaoCertificado& pedido,
                           std::size_t& escolhido) override;
  bool PedirPin(const std::string& nomeToken, const std::string& aviso, std::string& pin) override;
  bool Confirmar(const std::string& titulo, const std::string& texto) override;
  bool AbrirArquivo(const std::string& titulo, const std::string& filtro, std::string& arquivo) override;
  bool PedirSenha(const std::string& titulo, const std::string& pergunta, std::string& senha) override;
  TDecisaoAlteracoes DecidirAlteracoes(const std::string& titulo, const std::string& texto) override;
};

// The program's dialogs (a TDialogosQt until replaced).
TDialogos& Dialogos();
// Replaces the dialogs; returns the previous ones. nullptr restores the real ones.
std::unique_ptr<TDialogos> DefinirDialogos(std::unique_ptr<TDialogos> novos);

// The default error handler: runs `acao`, showing any exception's message in an error box, so
// no exception leaves a handler of the window.
void ExecutarProtegido(const std::function<void()>& acao);

}  // namespace fiscorra::app
