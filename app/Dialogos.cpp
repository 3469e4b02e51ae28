/*
 * Implements the program's dialogs in two layers. TDialogos's non-pure methods answer as a
 * cancelled dialog would, while TDialogosQt opens the matching Qt box or picker, parented to
 * whichever window is active. A single TDialogos lives in a function-local static that starts as a
 * TDialogosQt. Dialogos() hands it out and DefinirDialogos swaps it, so every call reaches
 * whatever object is current at that moment. ExecutarProtegido routes the exceptions of an action
 * to that current object's Erro.
 */
#include "app/Dialogos.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include <exception>

#include "app/SeletorCertificado.h"
#include "core/FscDFeException.h"

namespace fiscorra::app {

namespace {

// This is the parent of every box and picker. With no active window it is nullptr, and the box is
// then shown without a parent.
QWidget* JanelaAtiva() { return QApplication::activeWindow(); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Built on first use, so Dialogos() works before any setup. A TDialogos& taken earlier keeps
// referring to its own object, which after a swap belongs to whoever received it from
// DefinirDialogos.
std::unique_ptr<TDialogos>& Atuais() {
  static std::unique_ptr<TDialogos> d = std::make_unique<TDialogosQt>();
  return d;
}

// "XLS|*.xls" becomes Qt's "XLS (*.xls)".
QString FiltroQt(const std::string& filtro) {
  // Only the first '|' is split: "XLS|*.xls|CSV|*.csv" becomes "XLS (*.xls|CSV|*.csv)". A filter
  // with no '|' is passed on unchanged.
  QString f = Q(filtro);
  const auto barra = f.indexOf('|');
  if (barra >= 0) f = f.left(barra) + " (" + f.mid(barra + 1) + ")";
  return f;
}

}  // namespace

void TDialogosQt::Mensagem(const std::string& texto) {
  // The title is the application's name, where Informacao uses "Informação".
  QMessageBox::information(JanelaAtiva(), QApplication::applicationName(), Q(texto));
}
void TDialogosQt::Informacao(const std::string& texto) {
  QMessageBox::information(JanelaAtiva(), TDialogos::tr("Informação"), Q(texto));
}
void TDialogosQt::Erro(const std::string& texto) {
  QMessageBox::critical(JanelaAtiva(), TDialogos::tr("Erro"), Q(texto));
}

bool TDialogosQt::EscolherPasta(const std::string& titulo, std::string& pasta) {
  const QString r = QFileDialog::getExistingDirectory(JanelaAtiva(), Q(titulo), Q(pasta));
  // An empty answer means cancelled, and `pasta` then keeps its value on entry.
  if (r.isEmpty()) return false;
  pasta = r.toStdString();
  return true;
}

bool TDialogosQt::PedirTexto(const std::string& titulo, const std::string& pergunta, std::string& valor) {
  bool ok = false;
  const QString r = QInputDialog::getText(JanelaAtiva(), Q(titulo), Q(pergunta), QLineEdit::Normal, Q(valor), &ok);
  // The ok flag, not emptiness, tells a cancel apart: an accepted empty text returns true and
  // empties `valor`.
  if (!ok) return false;
  valor = r.toStdString();
  return true;
}

bool TDialogosQt::SalvarComo(const std::string& filtro, std::string& arquivo) {
  const QString r = QFileDialog::getSaveFileName(JanelaAtiva(), QString(), Q(arquivo), FiltroQt(filtro));
  // An empty file name is taken as a cancel, and `arquivo` keeps the proposed name.
  if (r.isEmpty()) return false;
  arquivo = r.toStdString();
  return true;
}

void TDialogosQt::ExecutarModal(QWidget* janela) {
  // Only a QDialog is shown. Any other widget, or nullptr, makes qobject_cast yield nullptr, and
  // the call returns at once.
  if (auto* d = qobject_cast<QDialog*>(janela)) d->exec();
}

// Each default in the base answers as if the operator cancelled or said No, so a replacement that
// overrides only some methods gets refusals from the rest.
bool TDialogos::EscolherCertificado(std::vector<std::shared_ptr<platform::Certificado>>&,
                                    const platform::PedidoSelecaoCertificado&, std::size_t&) {
  return false;
}

bool TDialogos::PedirPin(const std::string&, const std::string&, std::string&) { return false; }

bool TDialogos::Confirmar(const std::string&, const std::string&) { return false; }

bool TDialogos::AbrirArquivo(const std::string&, const std::string&, std::string&) { return false; }

bool TDialogos::PedirSenha(const std::string&, const std::string&, std::string&) { return false; }

TDecisaoAlteracoes TDialogos::DecidirAlteracoes(const std::string&, const std::string&) {
  return TDecisaoAlteracoes::Cancelar;
}

TDecisaoAlteracoes TDialogosQt::DecidirAlteracoes(const std::string& titulo, const std::string& texto) {
  QMessageBox caixa(QMessageBox::Question, Q(titulo), Q(texto),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, JanelaAtiva());
  // The standard buttons are relabelled through tr, so their texts follow the program's language.
  caixa.button(QMessageBox::Save)->setText(TDialogos::tr("Salvar"));
  caixa.button(QMessageBox::Discard)->setText(TDialogos::tr("Descartar"));
  caixa.button(QMessageBox::Cancel)->setText(TDialogos::tr("Cancelar"));
  // A stray Enter or Escape goes back to the changes: nothing is kept or lost unasked.
  caixa.setDefaultButton(QMessageBox::Cancel);
  caixa.setEscapeButton(QMessageBox::Cancel);
  caixa.exec();
  // The clicked button is compared, not exec's result. Closing the box by its title bar reports
  // the escape button, Cancel.
  if (caixa.clickedButton() == caixa.button(QMessageBox::Save)) return TDecisaoAlteracoes::Salvar;
  if (caixa.clickedButton() == caixa.button(QMessageBox::Discard)) return TDecisaoAlteracoes::Descartar;
  return TDecisaoAlteracoes::Cancelar;
}

bool TDialogosQt::Confirmar(const std::string& titulo, const std::string& texto) {
  QMessageBox caixa(QMessageBox::Question, Q(titulo), Q(texto), QMessageBox::Yes | QMessageBox::No, JanelaAtiva());
  caixa.button(QMessageBox::Yes)->setText(TDialogos::tr("Sim"));
  caixa.button(QMessageBox::No)->setText(TDialogos::tr("Não"));
  // No is the default button: an irreversible act is never taken by a stray Enter.
  caixa.setDefaultButton(QMessageBox::No);
  // Escape or closing the box returns something other than Yes, so it counts as No.
  return caixa.exec() == QMessageBox::Yes;
}

bool TDialogosQt::AbrirArquivo(const std::string& titulo, const std::string& filtro, std::string& arquivo) {
  const QString r = QFileDialog::getOpenFileName(JanelaAtiva(), Q(titulo), Q(arquivo), FiltroQt(filtro));
  if (r.isEmpty()) return false;
  arquivo = r.toStdString();
  return true;
}

bool TDialogosQt::PedirSenha(const std::string& titulo, const std::string& pergunta, std::string& senha) {
  bool ok = false;
  QString r = QInputDialog::getText(JanelaAtiva(), Q(titulo), Q(pergunta), QLineEdit::Password, QString(), &ok);
  if (ok) senha = r.toStdString();
  // The local copy of the typed text is overwritten with zero characters before it goes out of
  // scope, whether or not it was accepted.
  r.fill(QChar(0));
  return ok;
}

bool TDialogosQt::EscolherCertificado(std::vector<std::shared_ptr<platform::Certificado>>& candidatos,
                                      const platform::PedidoSelecaoCertificado& pedido,
                                      std::size_t& escolhido) {
  TSeletorCertificado seletor(candidatos, pedido, JanelaAtiva());
  // Accepted alone is not enough: an accepted picker with a negative Escolhido(), meaning no row
  // chosen, counts as cancelled.
  const bool aceito = seletor.exec() == QDialog::Accepted && seletor.Escolhido() >= 0;
  // This is copied back before the cancel check, so a PFX added in the picker reaches the caller
  // even when the operator then cancels.
  candidatos = seletor.Candidatos();  // with any PFX added meanwhile
  if (!aceito) return false;
  escolhido = static_cast<std::size_t>(seletor.Escolhido());
  return true;
}

bool TDialogosQt::PedirPin(const std::string& nomeToken, const std::string& aviso, std::string& pin) {
  TDialogoPin dialogo(nomeToken, aviso, JanelaAtiva());
  // On cancel, `pin` is left untouched.
  if (dialogo.exec() != QDialog::Accepted) return false;
  pin = dialogo.Pin();
  return true;
}

TDialogos& Dialogos() { return *Atuais(); }

// The caller owns the returned previous dialogs. A nullptr installs a fresh TDialogosQt, so the
// current slot never holds an empty pointer.
std::unique_ptr<TDialogos> DefinirDialogos(std::unique_ptr<TDialogos> novos) {
  if (!novos) novos = std::make_unique<TDialogosQt>();
  std::swap(Atuais(), novos);
  return novos;
}

void ExecutarProtegido(const std::function<void()>& acao) {
  try {
    acao();
  } catch (const core::Exception& e) {
    // core::Exception is tried first, so its Message() is the text shown. Exceptions of other
    // types are not caught and propagate.
    Dialogos().Erro(e.Message());
  } catch (const std::exception& e) {
    Dialogos().Erro(e.what());
  }
}

}  // namespace fiscorra::app
