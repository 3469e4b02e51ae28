#include "app/SeletorCertificado.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include "app/Dialogos.h"
#include "app/cadConfiguracoes.h"
#include "core/FscUtil.h"
#include "platform/wincompat/certstore.h"
#include "security/FscDFeSSL.h"
#include "security/FscDFeWinCrypt.h"

namespace fiscorra::app {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// "12345678909" -> "123.456.789-09"; a CNPJ with its own mask; anything else as it stands.
std::string FormatarDocumento(const std::string& doc) {
  const std::string d = core::ApenasDigitos(doc);
  if (d.size() == 14) return FormatarCNPJ(d);
  if (d.size() == 11) return d.substr(0, 3) + "." + d.substr(3, 3) + "." + d.substr(6, 3) + "-" + d.substr(9);
  return doc;
}

bool NaThreadDaTela() {
  auto* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

TSeletorCertificado::TSeletorCertificado(const std::vector<std::shared_ptr<platform::Certificado>>& candidatos,
                                         const platform::PedidoSelecaoCertificado& pedido, QWidget* dono)
    : QDialog(dono) {
  setWindowTitle(Q(pedido.Titulo));
  auto* raiz = new QVBoxLayout(this);
  lblTexto = new QLabel(Q(pedido.Texto), this);
  raiz->addWidget(lblTexto);
  tblCertificados = new QTableWidget(static_cast<int>(candidatos.size()), 5, this);
  tblCertificados->setHorizontalHeaderLabels(
      {"Titular", "CNPJ/CPF", "Emissor", "Validade", "Número de série"});
  tblCertificados->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblCertificados->setSelectionMode(QAbstractItemView::SingleSelection);
  tblCertificados->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblCertificados->verticalHeader()->hide();
  for (std::size_t i = 0; i < candidatos.size(); ++i) {
    security::TDadosCertificado d;
    security::LerDadosCertificado(*candidatos[i], d, false);
    const std::string titular = d.RazaoSocial.empty() ? d.SubjectName() : d.RazaoSocial;
    const std::string emissor = d.Autoridade.empty() ? d.IssuerName() : d.Autoridade;
    const int linha = static_cast<int>(i);
    const std::string colunas[] = {titular, FormatarDocumento(d.CNPJ), emissor,
                                   d.Validade > 0 ? core::FormatarDataBr(d.Validade) : std::string(),
                                   d.NumeroSerie};
    for (int c = 0; c < 5; ++c) {
      auto* item = new QTableWidgetItem(Q(colunas[c]));
      // The whole names stay reachable where the column shows a short form.
      if (c == 0) item->setToolTip(Q(d.SubjectName()));
      if (c == 2) item->setToolTip(Q(d.IssuerName()));
      tblCertificados->setItem(linha, c, item);
    }
  }
  tblCertificados->resizeColumnsToContents();
  tblCertificados->horizontalHeader()->setStretchLastSection(true);
  raiz->addWidget(tblCertificados);
  auto* botoes = new QDialogButtonBox(this);
  btnOk = botoes->addButton("OK", QDialogButtonBox::AcceptRole);
  btnCancelar = botoes->addButton("Cancelar", QDialogButtonBox::RejectRole);
  connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(tblCertificados, &QTableWidget::cellDoubleClicked, this, [this] { accept(); });
  auto atualizar = [this] { btnOk->setEnabled(Escolhido() >= 0); };
  connect(tblCertificados, &QTableWidget::itemSelectionChanged, this, atualizar);
  raiz->addWidget(botoes);
  if (!candidatos.empty()) tblCertificados->selectRow(0);
  atualizar();
  resize(760, 320);
}

int TSeletorCertificado::Escolhido() const {
  const auto linhas = tblCertificados->selectionModel()->selectedRows();
  return linhas.isEmpty() ? -1 : linhas.front().row();
}

TDialogoPin::TDialogoPin(const std::string& nomeToken, const std::string& aviso, QWidget* dono) : QDialog(dono) {
  setWindowTitle("PIN");
  auto* raiz = new QVBoxLayout(this);
  lblPergunta = new QLabel(Q("Informe o PIN de " + nomeToken + ":"), this);
  raiz->addWidget(lblPergunta);
  lblAviso = new QLabel(Q(aviso), this);
  lblAviso->setWordWrap(true);
  lblAviso->setStyleSheet("color: #b00020");
  lblAviso->setVisible(!aviso.empty());
  raiz->addWidget(lblAviso);
  edtPin = new QLineEdit(this);
  edtPin->setEchoMode(QLineEdit::Password);
  raiz->addWidget(edtPin);
  auto* botoes = new QDialogButtonBox(this);
  btnOk = botoes->addButton("OK", QDialogButtonBox::AcceptRole);
  btnCancelar = botoes->addButton("Cancelar", QDialogButtonBox::RejectRole);
  connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
  raiz->addWidget(botoes);
  edtPin->setFocus();
}

std::string TDialogoPin::Pin() const { return edtPin->text().toStdString(); }

bool EntrarNoToken(platform::ChavePrivada& chave, const std::string& nomeToken) {
  namespace erro = platform::erro_cripto;
  std::string aviso;
  while (true) {
    std::string pin;
    if (!Dialogos().PedirPin(nomeToken, aviso, pin)) return false;
    const std::uint32_t codigo = pin.empty() ? erro::kPinErrado : chave.DefinirPin(pin);
    std::fill(pin.begin(), pin.end(), '\0');
    if (codigo == 0) return true;
    if (codigo == erro::kPinErrado) {
      aviso = "O cartão não pode ser acessado porque o PIN errado foi apresentado.";
      continue;
    }
    if (codigo == erro::kPinBloqueado)
      Dialogos().Erro(
          "O cartão não pode ser acessado porque o número máximo de tentativas de entrada de PIN foi "
          "atingido");
    else
      Dialogos().Erro("Falha ao Definir PIN do Certificado. Erro: " + security::CodigoErroHex(codigo));
    return false;
  }
}

void InstalarSeletorCertificado() {
  platform::DefinirSeletorCertificado(
      [](const std::vector<std::shared_ptr<platform::Certificado>>& candidatos,
         const platform::PedidoSelecaoCertificado& pedido) -> std::vector<std::size_t> {
        std::size_t i = 0;
        if (!NaThreadDaTela() || !Dialogos().EscolherCertificado(candidatos, pedido, i) ||
            i >= candidatos.size())
          return {};
        // A key on a token asks for its PIN now (Evp goes through the prompt below); a
        // cancelled PIN cancels the choice.
        auto chave = candidatos[i]->TemChave() ? candidatos[i]->Chave() : nullptr;
        if (chave != nullptr && chave->EmHardware() && chave->Evp() == nullptr) return {};
        return {i};
      });
  platform::DefinirPedidoPinToken([](platform::ChavePrivada& chave, const std::string& nomeToken) {
    return NaThreadDaTela() && EntrarNoToken(chave, "token " + nomeToken);
  });
}

void RemoverSeletorCertificado() {
  platform::DefinirSeletorCertificado({});
  platform::DefinirPedidoPinToken({});
}

}  // namespace fiscorra::app
