#pragma once
// A call to SEFAZ from the window without freezing it: the call runs on a thread of its own
// while the GUI thread keeps handling events (the window repaints and shows the time passing),
// and one call at a time.
//
// While a call runs, the GUI thread must not use the fiscal component: the window disables its
// actions (AoMudarEstado). Dialogs the call needs (a token's PIN) are brought to the GUI thread
// by the certificate picker's installation (SeletorCertificado.h).

#include <QCoreApplication>

#include <functional>
#include <string>

namespace fiscorra::app {

class TChamadaSefaz {
  Q_DECLARE_TR_FUNCTIONS(TChamadaSefaz)

 public:
  // Runs `trabalho` and returns when it ended, raising what it raised. `descricao` says what is
  // being done ("Consultando a situação da nota"). Without a Qt application it runs right here.
  // A call while another runs raises core::Exception and starts nothing.
  void Executar(const std::string& descricao, const std::function<void()>& trabalho);
  bool EmAndamento() const { return FEmAndamento; }

  // On the GUI thread: true when a call starts, false when it ended.
  std::function<void(bool emAndamento)> AoMudarEstado;
  // On the GUI thread, a few times a second while a call runs: what it does and for how long.
  std::function<void(const std::string& descricao, int segundos)> AoProgredir;

 private:
  bool FEmAndamento = false;
};

// True on the thread of a call that TChamadaSefaz runs (the GUI thread is then handling events
// and can show a dialog for it).
bool NaThreadDaChamadaSefaz();

}  // namespace fiscorra::app
