#pragma once
// The issuer-profile dialog "Configurações": a navigator, the fields of the current profile and
// a list of the profiles to choose from.

#include <QDialog>

#include <string>

class QComboBox;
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
  void Gravar();  // takes the edits into the row and posts it
  void Cancelar();
  void Atualizar();  // shows the current row again
  void Button1Click();  // "...": certificate choice

  QLineEdit* edtEmitente = nullptr;
  QLineEdit* edtCNPJ = nullptr;
  QLineEdit* edtValidade = nullptr;
  QLineEdit* edtCertificado = nullptr;
  QComboBox* cbUF = nullptr;
  QComboBox* cbAmbiente = nullptr;
  QListWidget* lstEmitentes = nullptr;
  QLabel* lblProblemaCertificado = nullptr;  // why the certificate's expiry cannot be shown

 private:
  void Mostrar();
  void TomarEdicao();  // the controls' values into the row being edited
  TdtmNFE& FDm;
};

}  // namespace fiscorra::app
