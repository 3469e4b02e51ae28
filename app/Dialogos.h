#pragma once
// Every dialog and message box of the program goes through TDialogos, so tests replace it and
// every flow runs headless. TDialogosQt is the real one.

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

class TDialogos {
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
  // Certificate picker: false when cancelled, else `escolhido` indexes `candidatos`.
  // Unless replaced, it cancels.
  virtual bool EscolherCertificado(const std::vector<std::shared_ptr<platform::Certificado>>& candidatos,
                                   const platform::PedidoSelecaoCertificado& pedido,
                                   std::size_t& escolhido);
  // PIN of the token `nomeToken`; `aviso` is empty or says why it is asked again. False when
  // cancelled. Unless replaced, it cancels.
  virtual bool PedirPin(const std::string& nomeToken, const std::string& aviso, std::string& pin);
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
  bool EscolherCertificado(const std::vector<std::shared_ptr<platform::Certificado>>& candidatos,
                           const platform::PedidoSelecaoCertificado& pedido,
                           std::size_t& escolhido) override;
  bool PedirPin(const std::string& nomeToken, const std::string& aviso, std::string& pin) override;
};

// The program's dialogs (a TDialogosQt until replaced).
TDialogos& Dialogos();
// Replaces the dialogs; returns the previous ones. nullptr restores the real ones.
std::unique_ptr<TDialogos> DefinirDialogos(std::unique_ptr<TDialogos> novos);

// The default error handler: runs `acao`, showing any exception's message in an error box, so
// no exception leaves a handler of the window.
void ExecutarProtegido(const std::function<void()>& acao);

}  // namespace fiscorra::app
