#pragma once
// The issuer-profile dialog "Configurações": a navigator, the fields of the current profile and
// a list of the profiles to choose from.

#include <QDialog>

#include <string>

#include "app/SeletorCertificado.h"

class QComboBox;
class QKeyEvent;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;

namespace fiscorra::app {

class TdtmNFE;

// "12345678000195" -> "12.345.678/0001-95" (digits beyond the mask are dropped).
std::string FormatarCNPJ(const std::string& digitos);

class TcadConfiguracoes : public QDialog {
  Q_OBJECT

 public:
  TcadConfiguracoes(TdtmNFE& dm, QWidget* dono);

  // Navigator actions.
  void Primeiro();
  void Anterior();
  void Proximo();
  void Ultimo();
  void Incluir();
  void Apagar();  // asks first; the file is written at once
  void Editar();
  void Gravar();  // takes the edits into the row and posts it; refuses a CNPJ that is not valid
  void Cancelar();
  void Atualizar();  // shows the current row again
  // "...": certificate choice, into the fields (kept by "Gravar"). Its holder and CNPJ fill
  // "Descrição" and "CNPJ" where they are empty; what they hold otherwise is replaced only when
  // the operator agrees, and a certificate without a CNPJ leaves "CNPJ" as it is. An expired
  // or not yet valid certificate is said so at once.
  void Button1Click();
  // The fields hold something not yet kept in the profile file: typed, or a certificate chosen.
  bool EdicaoPendente() const;

  QLineEdit* edtEmitente = nullptr;
  QLineEdit* edtCNPJ = nullptr;
  QLineEdit* edtValidade = nullptr;     // read-only: the expiry of the certificate in "Certificado"
  QLineEdit* edtCertificado = nullptr;  // read-only: chosen with "..."

  QComboBox* cbUF = nullptr;
  QComboBox* cbAmbiente = nullptr;
  QListWidget* lstEmitentes = nullptr;
  // Why the certificate cannot be used: not found, expired, not yet valid, or another
  // company's than the profile's CNPJ.
  QLabel* lblProblemaCertificado = nullptr;

  // Escape or the window's close: what was typed is kept or given up as the operator answers.
  void reject() override;

 protected:
  // Enter in a field keeps the profile; it never activates a navigator button.
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  // Before the dialog moves to another profile: what was typed is kept first, as the table
  // itself keeps a row being edited when it moves.
  void GuardarPendente();
  bool CampoDeDados(const QWidget* w) const;
  void Mostrar();
  void TomarEdicao();  // the controls' values into the row being edited
  // "Validade" and the problem line for the certificate in "Certificado".
  void MostrarCertificado(const TPeriodoDeValidade& periodo, const std::string& problema);
  // The warning for a profile whose certificate names another company (another CNPJ base, or
  // none) than the profile's CNPJ; empty when it is the company's or either is missing.
  std::string CertificadoDeOutraEmpresa() const;
  TdtmNFE& FDm;
};

}  // namespace fiscorra::app
