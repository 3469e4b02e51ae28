#include "app/cadConfiguracoes.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/Dialogos.h"
#include "app/SeletorCertificado.h"
#include "app/dmNFE.h"
#include "core/DataHora.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "security/FscDFeSSL.h"

namespace fiscorra::app {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

std::string FormatarCNPJ(const std::string& digitos) {
  const std::string d = core::CNPJCPFSemMascara(digitos);  // a CNPJ with letters keeps them
  const char* mascara = "00.000.000/0000-00";
  std::string r;
  std::size_t i = 0;
  for (const char* m = mascara; *m && i < d.size(); ++m) r += (*m == '0') ? d[i++] : *m;
  return r;
}

TcadConfiguracoes::TcadConfiguracoes(TdtmNFE& dm, QWidget* dono) : QDialog(dono), FDm(dm) {
  setWindowTitle(tr("Configurações"));
  auto* raiz = new QVBoxLayout(this);
  auto* nav = new QHBoxLayout;
  auto botao = [&](const QString& texto, void (TcadConfiguracoes::*acao)()) {
    auto* b = new QPushButton(texto, this);
    // No button of the dialog is its default: Enter belongs to the fields (keyPressEvent).
    b->setAutoDefault(false);
    nav->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, acao] { ExecutarProtegido([this, acao] { (this->*acao)(); }); });
  };
  botao(tr("|<"), &TcadConfiguracoes::Primeiro);
  botao(tr("<<"), &TcadConfiguracoes::Anterior);
  botao(tr("<"), &TcadConfiguracoes::Anterior);
  botao(tr(">"), &TcadConfiguracoes::Proximo);
  botao(tr(">>"), &TcadConfiguracoes::Proximo);
  botao(tr(">|"), &TcadConfiguracoes::Ultimo);
  botao(tr("+"), &TcadConfiguracoes::Incluir);
  botao(tr("-"), &TcadConfiguracoes::Apagar);
  botao(tr("Editar"), &TcadConfiguracoes::Editar);
  botao(tr("Gravar"), &TcadConfiguracoes::Gravar);
  botao(tr("Cancelar"), &TcadConfiguracoes::Cancelar);
  botao(tr("Atualizar"), &TcadConfiguracoes::Atualizar);
  raiz->addLayout(nav);

  auto* paginas = new QTabWidget(this);
  auto* dados = new QWidget(paginas);
  auto* f = new QFormLayout(dados);
  edtEmitente = new QLineEdit(dados);
  edtEmitente->setMaxLength(100);
  edtCNPJ = new QLineEdit(dados);
  edtCNPJ->setInputMask("00.000.000/0000-00;_");
  edtValidade = new QLineEdit(dados);
  edtValidade->setReadOnly(true);
  edtCertificado = new QLineEdit(dados);
  edtCertificado->setMaxLength(60);
  auto* cert = new QHBoxLayout;
  cert->addWidget(edtCertificado);
  auto* b1 = new QPushButton(tr("..."), dados);
  b1->setAutoDefault(false);
  cert->addWidget(b1);
  connect(b1, &QPushButton::clicked, this, [this] { ExecutarProtegido([this] { Button1Click(); }); });
  cbUF = new QComboBox(dados);
  for (const char* uf : {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA", "MT", "MS", "MG", "PA",
                         "PB", "PR", "PE", "PI", "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"})
    cbUF->addItem(uf);
  cbAmbiente = new QComboBox(dados);
  for (int i = 0; i < FDm.tblAmbientes.Contagem(); ++i)
    cbAmbiente->addItem(FDm.tblAmbientes.ValorNaVisao(i, "TX_AMBIENTE").toString(),
                        FDm.tblAmbientes.ValorNaVisao(i, "ID_AMBIENTE"));
  f->addRow(tr("Descrição"), edtEmitente);
  f->addRow(tr("CNPJ"), edtCNPJ);
  f->addRow(tr("Validade"), edtValidade);
  f->addRow(tr("Certificado"), cert);
  lblProblemaCertificado = new QLabel(dados);
  lblProblemaCertificado->setWordWrap(true);
  lblProblemaCertificado->setStyleSheet("color: #c00000");
  lblProblemaCertificado->setVisible(false);
  f->addRow(QString(), lblProblemaCertificado);
  f->addRow(tr("UF"), cbUF);
  f->addRow(tr("Ambiente"), cbAmbiente);
  paginas->addTab(dados, tr("Dados"));
  lstEmitentes = new QListWidget(paginas);
  paginas->addTab(lstEmitentes, tr("Selecionar"));
  connect(lstEmitentes, &QListWidget::currentRowChanged, this, [this](int linha) {
    if (linha >= 0 && linha != FDm.tblConfiguracoes.Posicao())
      ExecutarProtegido([this, linha] {
        GuardarPendente();
        FDm.tblConfiguracoes.IrPara(linha);
        Mostrar();
      });
  });
  raiz->addWidget(paginas);
  Mostrar();
}

void TcadConfiguracoes::Mostrar() {
  auto& t = FDm.tblConfiguracoes;
  {
    const QSignalBlocker bloqueio(lstEmitentes);
    lstEmitentes->clear();
    for (int i = 0; i < t.Contagem(); ++i) lstEmitentes->addItem(t.ValorNaVisao(i, "TX_EMITENTE").toString());
    lstEmitentes->setCurrentRow(t.Posicao());
  }
  const bool temLinha = !t.Vazia() || t.Estado() == TEstadoTabela::dsIncluindo;
  edtEmitente->setText(temLinha ? Q(t.Texto("TX_EMITENTE")) : QString());
  edtCNPJ->setText(temLinha ? Q(t.Texto("TX_CNPJ")) : QString());
  edtCertificado->setText(temLinha ? Q(t.Texto("CD_CERTIFICADO")) : QString());
  cbUF->setCurrentIndex(temLinha ? cbUF->findText(Q(t.Texto("TX_UF"))) : -1);
  cbAmbiente->setCurrentIndex(temLinha ? cbAmbiente->findData(t.Valor("TP_AMBIENTE").toLongLong()) : -1);
  // A certificate that is no longer found (renewed, removed) must not keep the operator out of
  // the one place to choose another: the problem is shown here instead.
  double validade = 0;
  std::string problema;
  if (temLinha) {
    try {
      validade = FDm.ValidadeCertificado();
    } catch (const std::exception& e) {
      problema = e.what();
    }
  }
  edtValidade->setText(validade > 0 ? Q(core::FormatarDataBr(validade)) : QString());
  lblProblemaCertificado->setText(Q(problema));
  lblProblemaCertificado->setVisible(!problema.empty());
}

void TcadConfiguracoes::TomarEdicao() {
  auto& t = FDm.tblConfiguracoes;
  t.DefinirValor("TX_EMITENTE", edtEmitente->text());
  t.DefinirValor("TX_CNPJ", core::ApenasDigitos(edtCNPJ->text().toStdString()).empty() ? QString() : edtCNPJ->text());
  t.DefinirValor("CD_CERTIFICADO", edtCertificado->text());
  t.DefinirValor("TX_UF", cbUF->currentText());
  if (cbAmbiente->currentIndex() >= 0) t.DefinirValor("TP_AMBIENTE", cbAmbiente->currentData());
}

bool TcadConfiguracoes::EdicaoPendente() const {
  const auto& t = FDm.tblConfiguracoes;
  const std::string cnpj = core::ApenasDigitos(edtCNPJ->text().toStdString());
  if (t.Vazia() || t.Estado() == TEstadoTabela::dsIncluindo)
    return !edtEmitente->text().isEmpty() || !cnpj.empty() || !edtCertificado->text().isEmpty() ||
           cbUF->currentIndex() >= 0 || cbAmbiente->currentIndex() >= 0;
  // Against what the fields show of the row (Mostrar), so a value the fields cannot hold as
  // stored (a longer name, a state in lower case) is not taken for an edit.
  return edtEmitente->text() != Q(t.Texto("TX_EMITENTE")).left(edtEmitente->maxLength()) ||
         cnpj != core::ApenasDigitos(t.Texto("TX_CNPJ")) ||
         edtCertificado->text() != Q(t.Texto("CD_CERTIFICADO")).left(edtCertificado->maxLength()) ||
         cbUF->currentIndex() != cbUF->findText(Q(t.Texto("TX_UF"))) ||
         cbAmbiente->currentIndex() != cbAmbiente->findData(t.Valor("TP_AMBIENTE").toLongLong());
}

void TcadConfiguracoes::GuardarPendente() {
  if (EdicaoPendente()) Gravar();
}

void TcadConfiguracoes::Primeiro() { GuardarPendente(); FDm.tblConfiguracoes.Primeiro(); Mostrar(); }
void TcadConfiguracoes::Anterior() {
  GuardarPendente();
  FDm.tblConfiguracoes.IrPara(FDm.tblConfiguracoes.Posicao() - 1);
  Mostrar();
}
void TcadConfiguracoes::Proximo() {
  GuardarPendente();
  FDm.tblConfiguracoes.IrPara(FDm.tblConfiguracoes.Posicao() + 1);
  Mostrar();
}
void TcadConfiguracoes::Ultimo() { GuardarPendente(); FDm.tblConfiguracoes.Ultimo(); Mostrar(); }
void TcadConfiguracoes::Incluir() {
  auto& t = FDm.tblConfiguracoes;
  // With no profile yet, what the fields hold was typed for the first one: it stays there.
  const bool primeiro = t.Vazia() && t.Estado() == TEstadoTabela::dsNavegando;
  if (!primeiro) GuardarPendente();
  t.Incluir();
  if (!primeiro) Mostrar();
}
void TcadConfiguracoes::Apagar() {
  auto& t = FDm.tblConfiguracoes;
  // A new row not yet posted is only given up; a profile kept in the file is asked about.
  if (t.Estado() != TEstadoTabela::dsIncluindo) {
    if (t.Vazia()) return;
    const QString nome = Q(t.Texto("TX_EMITENTE"));
    const QString cnpj = Q(t.Texto("TX_CNPJ"));
    if (!Dialogos().Confirmar(tr("Apagar emitente").toStdString(),
                              tr("Apagar o emitente \"%1\"%2? Esta ação não pode ser desfeita.")
                                  .arg(nome, cnpj.isEmpty() ? QString() : tr(" (CNPJ %1)").arg(cnpj))
                                  .toStdString()))
      return;
  }
  t.Apagar();
  Mostrar();
}
void TcadConfiguracoes::Editar() {
  // With no profile there is nothing to edit: the fields take the first one as typed.
  if (FDm.tblConfiguracoes.Vazia()) return;
  FDm.tblConfiguracoes.Editar();
}

void TcadConfiguracoes::Gravar() {
  auto& t = FDm.tblConfiguracoes;
  // The first profile is typed into an empty dialog: saving it makes its row.
  if (t.Estado() == TEstadoTabela::dsNavegando) {
    if (t.Vazia()) t.Incluir();
    else t.Editar();
  }
  TomarEdicao();
  t.Gravar();
  Mostrar();
}

void TcadConfiguracoes::Cancelar() { FDm.tblConfiguracoes.Cancelar(); Mostrar(); }
void TcadConfiguracoes::Atualizar() { Mostrar(); }

void TcadConfiguracoes::Button1Click() {
  auto* ssl = FDm.FscNFe.SSL();
  std::string serie = ssl->SelecionarCertificado();
  if (serie.empty()) {
    // A certificate added from a PFX in the picker: the store holds it now; it is read from there.
    serie = TomarCertificadoAdicionado();
    if (!serie.empty()) FDm.FscNFe.Configuracoes().Certificados().SetNumeroSerie(serie);
  }
  // Cancelled: the profile keeps the certificate it had.
  if (serie.empty()) return;
  // Into the fields, as if typed: "Gravar" (or Enter) keeps them with the rest.
  edtCertificado->setText(Q(serie));
  edtEmitente->setText(Q(ssl->RazaoSocialCertificado()));
  edtCNPJ->setText(Q(FormatarCNPJ(ssl->CNPJCertificado())));
}

bool TcadConfiguracoes::CampoDeDados(const QWidget* w) const {
  for (const QWidget* c : {static_cast<QWidget*>(edtEmitente), static_cast<QWidget*>(edtCNPJ),
                           static_cast<QWidget*>(edtCertificado), static_cast<QWidget*>(cbUF),
                           static_cast<QWidget*>(cbAmbiente)})
    if (w == c || (w != nullptr && c->isAncestorOf(w))) return true;
  return false;
}

void TcadConfiguracoes::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
      (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    if (CampoDeDados(focusWidget())) ExecutarProtegido([this] { Gravar(); });
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TcadConfiguracoes::reject() {
  auto& t = FDm.tblConfiguracoes;
  if (EdicaoPendente()) {
    const QString nome = edtEmitente->text().isEmpty() ? tr("(sem nome)") : edtEmitente->text();
    if (Dialogos().Confirmar(tr("Configurações").toStdString(),
                             tr("Gravar as alterações do emitente \"%1\" antes de fechar?").arg(nome).toStdString())) {
      bool gravou = false;
      ExecutarProtegido([&] {
        Gravar();
        gravou = true;
      });
      // Not kept (the error was shown): the dialog stays open with what was typed.
      if (!gravou) return;
    }
  }
  // A row left being edited or inserted holds nothing the operator wanted kept.
  if (t.Estado() == TEstadoTabela::dsEditando || t.Estado() == TEstadoTabela::dsIncluindo) t.Cancelar();
  QDialog::reject();
}

}  // namespace fiscorra::app
