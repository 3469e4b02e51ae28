#pragma once
// The program's certificate picker: a list of the certificates offered (those of the folder
// store and of the tokens present) with holder, CNPJ/CPF, issuer, validity and serial number;
// and the PIN prompt of a key on a token. Both reach the operator through Dialogos(), so tests
// replace them.

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace fiscorra::platform {
class Certificado;
class ChavePrivada;
struct PedidoSelecaoCertificado;
}  // namespace fiscorra::platform

namespace fiscorra::app {

class TSeletorCertificado : public QDialog {
 public:
  TSeletorCertificado(const std::vector<std::shared_ptr<platform::Certificado>>& candidatos,
                      const platform::PedidoSelecaoCertificado& pedido, QWidget* dono);
  // The row chosen (in the order of the candidates), -1 when none.
  int Escolhido() const;

  QLabel* lblTexto = nullptr;
  QTableWidget* tblCertificados = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancelar = nullptr;
};

class TDialogoPin : public QDialog {
 public:
  TDialogoPin(const std::string& nomeToken, const std::string& aviso, QWidget* dono);
  std::string Pin() const;

  QLabel* lblPergunta = nullptr;
  QLabel* lblAviso = nullptr;
  QLineEdit* edtPin = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancelar = nullptr;
};

// Logs the key's token in with the PIN the operator types (Dialogos().PedirPin), asking again
// after a wrong one; false when cancelled or when the token refuses for another reason (shown).
bool EntrarNoToken(platform::ChavePrivada& chave, const std::string& nomeToken);

// Installs the picker and the token PIN prompt for the certificate back-ends; both work on the
// GUI thread only (elsewhere they cancel). Removing them restores the silent defaults.
void InstalarSeletorCertificado();
void RemoverSeletorCertificado();

}  // namespace fiscorra::app
