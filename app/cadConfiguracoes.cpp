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
  // Twelve letters or digits and two check digits: a CNPJ with letters is typed as it stands
  // (its letters upper-cased as typed, as a CNPJ holds them).
  edtCNPJ->setInputMask(">NN.NNN.NNN/NNNN-00;_");
  edtCNPJ->installEventFilter(this);
  // Both come from the certificate: nothing typed there would mean anything.
  edtValidade = new QLineEdit(dados);
  edtValidade->setReadOnly(true);
  edtValidade->setFocusPolicy(Qt::NoFocus);
  edtCertificado = new QLineEdit(dados);
  edtCertificado->setMaxLength(60);
  edtCertificado->setReadOnly(true);
  edtCertificado->setPlaceholderText(tr("escolha com \"...\""));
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
    if (linha < 0 || linha == FDm.tblConfiguracoes.Posicao()) return;
    ExecutarProtegido([this, linha] {
      GuardarPendente();
      FDm.tblConfiguracoes.IrPara(linha);
      Mostrar();
    });
    // Not moved (what was typed could not be kept, and said why): the list marks the profile
    // the fields still hold.
    const QSignalBlocker bloqueio(lstEmitentes);
    lstEmitentes->setCurrentRow(FDm.tblConfiguracoes.Posicao());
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
  TPeriodoDeValidade periodo;
  std::string problema;
  if (temLinha) {
    try {
      periodo = FDm.PeriodoDoCertificado();
    } catch (const std::exception& e) {
      problema = e.what();
    }
  }
  if (temLinha && problema.empty()) problema = CertificadoDeOutraEmpresa();
  MostrarCertificado(periodo, problema);
}

void TcadConfiguracoes::MostrarCertificado(const TPeriodoDeValidade& periodo, const std::string& problema) {
  const double agora = core::Agora();
  edtValidade->setText(Q(TextoDaValidade(periodo, agora)));
  QString texto = Q(problema);
  if (const std::string validade = ProblemaDeValidade(periodo, agora); texto.isEmpty() && !validade.empty())
    texto = tr("Este certificado %1: com ele nenhuma requisição é enviada à SEFAZ. Escolha um certificado "
               "válido com \"...\".")
                .arg(Q(validade));
  lblProblemaCertificado->setText(texto);
  lblProblemaCertificado->setVisible(!texto.isEmpty());
}

void TcadConfiguracoes::TomarEdicao() {
  auto& t = FDm.tblConfiguracoes;
  t.DefinirValor("TX_EMITENTE", edtEmitente->text());
  t.DefinirValor("TX_CNPJ", core::CNPJCPFSemMascara(edtCNPJ->text().toStdString()).empty() ? QString() : edtCNPJ->text());
  t.DefinirValor("CD_CERTIFICADO", edtCertificado->text());
  t.DefinirValor("TX_UF", cbUF->currentText());
  if (cbAmbiente->currentIndex() >= 0) t.DefinirValor("TP_AMBIENTE", cbAmbiente->currentData());
}

bool TcadConfiguracoes::EdicaoPendente() const {
  const auto& t = FDm.tblConfiguracoes;
  const std::string cnpj = core::CNPJCPFSemMascara(edtCNPJ->text().toStdString());
  if (t.Vazia() || t.Estado() == TEstadoTabela::dsIncluindo)
    return !edtEmitente->text().isEmpty() || !cnpj.empty() || !edtCertificado->text().isEmpty() ||
           cbUF->currentIndex() >= 0 || cbAmbiente->currentIndex() >= 0;
  // Against what the fields show of the row (Mostrar), so a value the fields cannot hold as
  // stored (a longer name, a state in lower case) is not taken for an edit.
  return edtEmitente->text() != Q(t.Texto("TX_EMITENTE")).left(edtEmitente->maxLength()) ||
         cnpj != core::CNPJCPFSemMascara(t.Texto("TX_CNPJ")) ||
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
  // A CNPJ cut short or mistyped would be the issuer every request names: it is corrected
  // before it is kept, and the fields keep what was typed.
  if (const std::string cnpj = core::CNPJCPFSemMascara(edtCNPJ->text().toStdString()); !cnpj.empty()) {
    const std::string erro = cnpj.size() != 14 ? tr("um CNPJ tem 14 caracteres.").toStdString() : core::ErroDeCNPJ(cnpj);
    if (!erro.empty())
      throw core::Exception(tr("O CNPJ \"%1\" não é válido: %2 O emitente não foi gravado; corrija o CNPJ ou "
                               "deixe-o em branco.")
                                .arg(Q(cnpj.size() == 14 ? FormatarCNPJ(cnpj) : cnpj), Q(erro))
                                .toStdString());
  }
  // The first profile is typed into an empty dialog: saving it makes its row.
  if (t.Estado() == TEstadoTabela::dsNavegando) {
    if (t.Vazia()) t.Incluir();
    else t.Editar();
  }
  TomarEdicao();
  t.Gravar();
  Mostrar();
  // Kept as typed, but said at once: SEFAZ refuses what this certificate signs for it.
  if (const std::string aviso = CertificadoDeOutraEmpresa(); !aviso.empty()) Dialogos().Erro(aviso);
}

std::string TcadConfiguracoes::CertificadoDeOutraEmpresa() const {
  const std::string cnpj = core::CNPJCPFSemMascara(FDm.tblConfiguracoes.Texto("TX_CNPJ"));
  if (cnpj.empty() || FDm.FscNFe.Configuracoes().Certificados().NumeroSerie().empty()) return {};
  std::string doCertificado;
  try {
    doCertificado = FDm.FscNFe.SSL()->CNPJCertificado();
  } catch (const std::exception&) {
    return {};  // a certificate that cannot be read says so itself (Mostrar)
  }
  const std::string base = core::BaseDoCNPJ(doCertificado);
  if (!base.empty() && base == core::BaseDoCNPJ(cnpj)) return {};
  return tr("O certificado não é da empresa deste emitente (CNPJ %1): %2. A SEFAZ recusa o que ele "
            "assinar por este emitente, e o programa não envia.")
      .arg(Q(FormatarCNPJ(cnpj)),
           base.empty() ? tr("ele não traz CNPJ de empresa") : tr("ele é do CNPJ %1").arg(Q(FormatarCNPJ(doCertificado))))
      .toStdString();
}

void TcadConfiguracoes::Cancelar() { FDm.tblConfiguracoes.Cancelar(); Mostrar(); }
void TcadConfiguracoes::Atualizar() { Mostrar(); }

void TcadConfiguracoes::Button1Click() {
  auto* ssl = FDm.FscNFe.SSL();
  // The picker loads the certificate it chose into the component. Until the profile is saved
  // the component goes on with the saved profile's certificate, so one given up (the changes
  // discarded) is never the one used.
  const std::string doPerfil = FDm.FscNFe.Configuracoes().Certificados().NumeroSerie();
  struct Volta {
    security::TDFeSSL* ssl;
    const std::string& serie;
    ~Volta() {
      try {
        ssl->SetNumeroSerie(serie);
      } catch (...) {
      }
    }
  } volta{ssl, doPerfil};
  std::string serie = ssl->SelecionarCertificado();
  if (serie.empty()) {
    // A certificate added from a PFX in the picker: the store holds it now; it is read from there.
    serie = TomarCertificadoAdicionado();
    if (!serie.empty()) ssl->SetNumeroSerie(serie);
  }
  // Cancelled: the profile keeps the certificate it had.
  if (serie.empty()) return;
  ssl->GarantirCertificadoCarregado();
  const security::TDadosCertificado dados = ssl->DadosCertificado();

  // Into the fields, as if typed: "Gravar" (or Enter) keeps them with the rest. Only empty
  // fields are filled at once; what they hold is replaced when the operator agrees.
  edtCertificado->setText(Q(serie));
  const QString nome = Q(dados.RazaoSocial);
  // A person's certificate (a CPF), one without a document, or one whose number is no valid CNPJ
  // (one in lower case, say) names no CNPJ for the profile. A CNPJ with letters as it stands.
  const std::string doCertificado = core::CNPJCPFSemMascara(dados.CNPJ);
  const std::string cnpj =
      doCertificado.size() == 14 && core::ErroDeCNPJ(doCertificado).empty() ? doCertificado : std::string();
  const std::string cnpjAtual = core::CNPJCPFSemMascara(edtCNPJ->text().toStdString());
  QStringList trocas;
  bool trocarNome = false, trocarCNPJ = false;
  if (!nome.isEmpty() && edtEmitente->text() != nome) {
    if (edtEmitente->text().isEmpty()) edtEmitente->setText(nome);
    else {
      trocarNome = true;
      trocas << tr("Descrição: \"%1\" por \"%2\"").arg(edtEmitente->text(), nome);
    }
  }
  if (!cnpj.empty() && cnpjAtual != cnpj) {
    if (cnpjAtual.empty()) edtCNPJ->setText(Q(FormatarCNPJ(cnpj)));
    else {
      trocarCNPJ = true;
      trocas << tr("CNPJ: %1 por %2").arg(edtCNPJ->text(), Q(FormatarCNPJ(cnpj)));
    }
  }
  if (!trocas.isEmpty() &&
      Dialogos().Confirmar(tr("Certificado escolhido").toStdString(),
                           tr("O certificado escolhido é de %1. Substituir o que está nos campos?\n- %2")
                               .arg(nome.isEmpty() ? Q(serie) : nome, trocas.join("\n- "))
                               .toStdString())) {
    if (trocarNome) edtEmitente->setText(nome);
    if (trocarCNPJ) edtCNPJ->setText(Q(FormatarCNPJ(cnpj)));
  }

  const TPeriodoDeValidade periodo = PeriodoDeValidade(dados);
  MostrarCertificado(periodo, {});
  if (const std::string problema = ProblemaDeValidade(periodo, core::Agora()); !problema.empty())
    Dialogos().Erro(tr("O certificado escolhido (%1, série %2) %3: com ele nenhuma requisição é enviada à SEFAZ.")
                        .arg(nome.isEmpty() ? tr("sem nome") : nome, Q(serie), Q(problema))
                        .toStdString());
}

bool TcadConfiguracoes::CampoDeDados(const QWidget* w) const {
  for (const QWidget* c : {static_cast<QWidget*>(edtEmitente), static_cast<QWidget*>(edtCNPJ),
                           static_cast<QWidget*>(edtCertificado), static_cast<QWidget*>(cbUF),
                           static_cast<QWidget*>(cbAmbiente)})
    if (w == c || (w != nullptr && c->isAncestorOf(w))) return true;
  return false;
}

bool TcadConfiguracoes::eventFilter(QObject* objeto, QEvent* evento) {
  // A click past what "CNPJ" holds leaves the cursor past the mask's blanks, where nothing typed
  // is taken: it goes to the first blank, so typing after a click fills the CNPJ.
  if (objeto == edtCNPJ && evento->type() == QEvent::MouseButtonRelease && !edtCNPJ->hasSelectedText()) {
    const int vaga = edtCNPJ->displayText().indexOf('_');
    if (vaga >= 0 && edtCNPJ->cursorPosition() > vaga) edtCNPJ->setCursorPosition(vaga);
  }
  return QDialog::eventFilter(objeto, evento);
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
    const TDecisaoAlteracoes decisao =
        Dialogos().DecidirAlteracoes(tr("Configurações").toStdString(),
                                     tr("O emitente \"%1\" tem alterações não gravadas.").arg(nome).toStdString());
    // Back to the fields, as they were.
    if (decisao == TDecisaoAlteracoes::Cancelar) return;
    if (decisao == TDecisaoAlteracoes::Salvar) {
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
