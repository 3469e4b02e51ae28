#pragma once
// The program's certificate picker: a list of the certificates offered (those of the folder
// store and of the tokens present) with holder, CNPJ/CPF, issuer, validity and serial number,
// where a PFX file (an A1 certificate with its password) can be added to the program's store;
// and the PIN prompt of a key on a token. Both reach the operator through Dialogos(), so tests
// replace them.

#include <QDialog>

#include <cstdint>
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
enum class LocalStore : std::uint8_t;
}  // namespace fiscorra::platform

namespace fiscorra::security {
class TDadosCertificado;
}

namespace fiscorra::app {

class TSeletorCertificado : public QDialog {
  Q_OBJECT

 public:
  TSeletorCertificado(const std::vector<std::shared_ptr<platform::Certificado>>& candidatos,
                      const platform::PedidoSelecaoCertificado& pedido, QWidget* dono);
  // The row chosen (in the order of Candidatos()), -1 when none.
  int Escolhido() const;
  // The certificates offered, followed by those added from PFX files.
  const std::vector<std::shared_ptr<platform::Certificado>>& Candidatos() const { return FCandidatos; }

  // "Adicionar PFX...": asks for the file and its password (Dialogos()), puts the certificate
  // with its key into the program's store and selects it; a failure is shown and changes nothing.
  void AdicionarPfx();

  QLabel* lblTexto = nullptr;
  QLabel* lblDica = nullptr;  // shown while there is nothing to choose: where certificates come from
  QTableWidget* tblCertificados = nullptr;
  QPushButton* btnAdicionarPfx = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancelar = nullptr;

 private:
  void MostrarLinha(int linha, const platform::Certificado& certificado);
  std::vector<std::shared_ptr<platform::Certificado>> FCandidatos;
};

class TDialogoPin : public QDialog {
  Q_OBJECT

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

// Installs the picker and the token PIN prompt for the certificate back-ends. The picker works on
// the GUI thread only (elsewhere it cancels); the PIN prompt also serves a SEFAZ call running on
// its own thread (TChamadaSefaz), shown by the GUI thread. A PFX added in the picker goes into
// the store `nomeStore` at `local`, the one the back-ends read. Removing them restores the
// silent defaults.
void InstalarSeletorCertificado(platform::LocalStore local, const std::string& nomeStore);
void RemoverSeletorCertificado();
// The store a PFX added in the picker goes into.
platform::LocalStore LocalDoStoreDoSeletor();
std::string NomeDoStoreDoSeletor();
// The serial number of a certificate added from a PFX and chosen in the last picker shown, and
// forgets it. The back-ends offer the certificates their store held when the picker opened, so
// this one comes back here (and the back-end's own choice is empty).
std::string TomarCertificadoAdicionado();

// When a certificate may be used (local date-times; 0 where not known).
struct TPeriodoDeValidade {
  double Inicio = 0;
  double Fim = 0;
};
TPeriodoDeValidade PeriodoDeValidade(const platform::Certificado& certificado);
// Of a loaded certificate's data: its end as read, its start from the certificate itself.
TPeriodoDeValidade PeriodoDeValidade(const security::TDadosCertificado& dados);
// Why a certificate cannot be used at `agora` ("venceu em 10/01/2025", "só é válido a partir de
// 01/02/2026"); empty when it can.
std::string ProblemaDeValidade(const TPeriodoDeValidade& periodo, double agora);
// Its end as shown beside it: "31/12/2026", "10/01/2025 (vencido)", "31/12/2027 (válido a partir
// de 01/02/2026)"; empty when not known.
std::string TextoDaValidade(const TPeriodoDeValidade& periodo, double agora);

}  // namespace fiscorra::app
