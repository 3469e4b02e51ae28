#include "app/frmNFE.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <libxml/parser.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <filesystem>
#include <iterator>
#include <limits>
#include <map>
#include <set>

#include "app/Dialogos.h"
#include "app/Inutilizacoes.h"
#include "app/Numeracao.h"
#include "app/cadConfiguracoes.h"
#include "app/dmNFE.h"
#include "core/DataHora.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/Texto.h"

namespace fiscorra::app {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The fields a row of the list is filled with, in the order of kNomesDosCamposDaLinha.
enum TCampoDaLinha : std::size_t {
  clNota, clChave, clEmissao, clProtocolo, clValor, clAmbiente, clConfirmada, clTipoEmissao, clJustificativa,
  clDestino, clIndicadorIE, clVersao, clCancelada, clDenegada, clVenda, clSituacao, clObservacao, clInfProt,
  clRecibo, clQuantosCampos
};
constexpr const char* kNomesDosCamposDaLinha[clQuantosCampos] = {
  "ID_NOTA", "CD_CHAVE", "DT_EMISSAO", "CD_PROTOCOLO", "VL_NOTA", "TP_AMBIENTE", "TP_CONFIRMADA",
  "TP_EMISSAO", "TX_JUSTIFICATIVA", "NR_IDDEST", "NR_IND_IE_DEST", "CD_VERSAO", "TP_CANCELADA", "TP_DENEGADA",
  "VL_VENDA", "TX_SITUACAO", "TX_OBSERVACAO", "CD_INFPROT", "DT_RECIBO"};

// Their indexes in the list's table, in that order.
std::vector<int> CamposDaLinha(const TTabelaMemoria& t) {
  std::vector<int> campos;
  for (const char* nome : kNomesDosCamposDaLinha) {
    const int c = t.IndiceCampo(nome);
    if (c < 0) throw core::Exception(std::string("Campo não encontrado: ") + nome);
    campos.push_back(c);
  }
  return campos;
}

std::vector<std::string> Linhas(const QPlainTextEdit* memo) {
  std::vector<std::string> r;
  const std::string t = memo->toPlainText().toStdString();
  if (t.empty()) return r;
  std::size_t de = 0;
  while (de <= t.size()) {
    const auto fim = t.find('\n', de);
    if (fim == std::string::npos) {
      if (de < t.size()) r.push_back(t.substr(de));
      break;
    }
    r.push_back(t.substr(de, fim - de));
    de = fim + 1;
  }
  return r;
}

void DefinirLinhas(QPlainTextEdit* memo, const std::vector<std::string>& linhas) {
  std::string t;
  for (const auto& l : linhas) t += l + "\n";
  memo->setPlainText(Q(t));
}

void Acrescentar(QPlainTextEdit* memo, const std::string& linha) {
  // At the end, on a line of its own, without rewriting what the memo holds.
  QTextCursor c(memo->document());
  c.movePosition(QTextCursor::End);
  const bool linhaAberta = !memo->document()->lastBlock().text().isEmpty();
  c.insertText((linhaAberta ? "\n" : "") + Q(linha) + "\n");
}

// Removes the first line that reads `linha` (blanks aside), with its line break.
void RemoverLinha(QPlainTextEdit* memo, const std::string& linha) {
  const std::string procurada = NormalizarLinha(linha);
  for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next()) {
    if (NormalizarLinha(b.text().toStdString()) != procurada) continue;
    QTextCursor c(b);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    if (b.next().isValid()) c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    return;
  }
}

// Why a file that added no invoice counts as unreadable; empty for well-formed XML of another
// kind (an event, a voiding), which holds no invoice by nature.
std::string ProblemaDoArquivoSemNota(const std::string& texto) {
  if (texto.find_first_not_of(" \t\r\n") == std::string::npos)
    return TfrmNFE::tr("arquivo vazio").toStdString();
  // Read with no network, no DTD loading and no entity substitution; only well-formedness.
  xmlDocPtr doc = xmlReadMemory(texto.data(), static_cast<int>(texto.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc != nullptr) {
    xmlFreeDoc(doc);
    return {};
  }
  return TfrmNFE::tr("não é um XML legível (cortado ou danificado)").toStdString();
}

std::string TextoDataHora(const QVariant& v) {
  if (v.isNull() || v.toDouble() == 0) return {};
  return core::FormatarDataHoraBr(v.toDouble());
}

}  // namespace

std::string FormatarValorBr(double valor) {
  std::string t = core::ArredondarDecimal(valor, 2, ',');
  std::string sinal;
  if (!t.empty() && t[0] == '-') {
    sinal = "-";
    t.erase(0, 1);
  }
  const auto virgula = t.find(',');
  std::string inteiro = t.substr(0, virgula);
  const std::string fracao = virgula == std::string::npos ? ",00" : t.substr(virgula);
  for (int i = static_cast<int>(inteiro.size()) - 3; i > 0; i -= 3) inteiro.insert(static_cast<std::size_t>(i), ".");
  return "R$ " + sinal + inteiro + fracao;
}

// ---------------------------------------------------------------------------------------------

const std::vector<std::string>& TfrmNFE::ColunasDaGrade() {
  static const std::vector<std::string> c = {"ID_NOTA",  "CD_CHAVE", "DT_EMISSAO", "CD_PROTOCOLO", "DT_RECIBO",
                                             "VL_NOTA", "TP_AMBIENTE", "TX_JUSTIFICATIVA", "CD_INFPROT",
                                             "TX_SITUACAO", "TX_OBSERVACAO"};
  return c;
}

TModeloNotas::TModeloNotas(TfrmNFE& form, TdtmNFE& dm) : QAbstractTableModel(&form), FForm(form), FDm(dm) {}

int TModeloNotas::rowCount(const QModelIndex& pai) const { return pai.isValid() ? 0 : FLinhas; }
int TModeloNotas::columnCount(const QModelIndex& pai) const {
  return pai.isValid() ? 0 : static_cast<int>(TfrmNFE::ColunasDaGrade().size());
}

QVariant TModeloNotas::data(const QModelIndex& indice, int papel) const {
  if (!indice.isValid() || indice.row() >= FDm.tblNotasFiscais.Contagem()) return {};
  const auto& t = FDm.tblNotasFiscais;
  if (papel == Qt::BackgroundRole) {
    const QColor c = FForm.CorDaLinha(indice.row());
    return c.isValid() ? QVariant(c) : QVariant();
  }
  if (papel != Qt::DisplayRole) return {};
  const std::string& campo = TfrmNFE::ColunasDaGrade()[static_cast<std::size_t>(indice.column())];
  const QVariant v = t.ValorNaVisao(indice.row(), campo);
  if (v.isNull()) return {};
  switch (t.Campo(campo).Tipo) {
    case TTipoCampo::ftDataHora:
    case TTipoCampo::ftData: return Q(TextoDataHora(v));
    case TTipoCampo::ftMoeda: return Q(FormatarValorBr(v.toDouble()));
    default: break;
  }
  if (campo == "TP_AMBIENTE") return Q(FDm.TextoAmbiente(v.toLongLong()));
  return v;
}

QVariant TModeloNotas::headerData(int secao, Qt::Orientation orientacao, int papel) const {
  if (papel != Qt::DisplayRole || orientacao != Qt::Horizontal) return QAbstractTableModel::headerData(secao, orientacao, papel);
  const auto& cols = TfrmNFE::ColunasDaGrade();
  if (secao < 0 || secao >= static_cast<int>(cols.size())) return {};
  return Q(FDm.tblNotasFiscais.Campo(cols[static_cast<std::size_t>(secao)]).Rotulo);
}

void TModeloNotas::Recarregar() {
  beginResetModel();
  FLinhas = FDm.tblNotasFiscais.Contagem();
  endResetModel();
}

void TModeloNotas::AcrescentarLinhas() {
  const int agora = FDm.tblNotasFiscais.Contagem();
  if (agora <= FLinhas) return;
  beginInsertRows({}, FLinhas, agora - 1);
  FLinhas = agora;
  endInsertRows();
}

// ---------------------------------------------------------------------------------------------

TfrmNFE::TfrmNFE(TdtmNFE& dm, QWidget* dono)
    : QMainWindow(dono), FDm(dm), FCamposDaLinha(CamposDaLinha(dm.tblNotasFiscais)) {
  Pausar = [this](int ms) {
    QEventLoop espera;
    QTimer::singleShot(ms, &espera, &QEventLoop::quit);
    connect(btnParar, &QPushButton::clicked, &espera, &QEventLoop::quit);
    espera.exec();
  };
  MontarTela();
  // A SEFAZ call runs while the window answers: it shows what is being done and for how long,
  // and nothing that would start other work is available meanwhile.
  FDm.Chamada.AoMudarEstado = [this](bool emAndamento) {
    // An e-mail still going out is said again once the call is over.
    if (!emAndamento) StatusMensagem->setText(FDm.EnviandoEmail() ? FUltimoAviso : QString());
    AtualizarIndicador();
    AtualizarAcoes();
  };
  FDm.Chamada.AoProgredir = [this](const std::string& descricao, int segundos) {
    StatusMensagem->setText(tr("%1... %2 s").arg(Q(descricao)).arg(segundos));
  };
  FDm.AoInformar = [this](const std::string& texto) {
    FUltimoAviso = Q(texto);
    StatusMensagem->setText(FUltimoAviso);
    AtualizarIndicador();
  };
  FDm.AoAlterarNota = [this](const std::string& chave) { AtualizarLinhaDaChave(chave); };
}

TfrmNFE::~TfrmNFE() {
  FDm.Chamada.AoMudarEstado = nullptr;
  FDm.Chamada.AoProgredir = nullptr;
  FDm.AoInformar = nullptr;
  FDm.AoAlterarNota = nullptr;
}

bool TfrmNFE::Ocupada() const { return FCarregando || FInutilizando || FDm.Chamada.EmAndamento(); }

void TfrmNFE::AtualizarAcoes() {
  const bool livre = !Ocupada();
  for (QWidget* w : FAcoes) w->setEnabled(livre);
  for (QAction* a : FAcoesMenu) a->setEnabled(livre);
  memInutilizar->setReadOnly(FInutilizando);
  btnParar->setEnabled(FInutilizando && !FParar);
}

void TfrmNFE::AtualizarIndicador() {
  // A load counts its files on the bar itself; a SEFAZ call or an e-mail only moves it.
  if (FCarregando) return;
  StatusProgresso->setRange(0, 0);
  StatusProgresso->setTextVisible(false);
  StatusProgresso->setVisible(FDm.Chamada.EmAndamento() || FDm.EnviandoEmail());
}

void TfrmNFE::closeEvent(QCloseEvent* e) {
  // The call's thread works on the program's data: the window waits for it (a call ends within
  // its time-out), and the voiding loop is stopped first.
  if (FDm.Chamada.EmAndamento() || FInutilizando) {
    btnPararClick();
    StatusMensagem->setText(tr("Aguarde o fim da chamada à SEFAZ para fechar o programa."));
    e->ignore();
    return;
  }
  // A load stops at its next file (it reads between the window's events): the program ends at
  // once instead of working on unseen behind a closed window.
  if (FCarregando) FInterromperCarga = true;
  QMainWindow::closeEvent(e);
}

void TfrmNFE::MontarTela() {
  setWindowTitle(tr("Fiscorra"));
  auto* central = new QWidget(this);
  auto* raiz = new QVBoxLayout(central);

  // Filters.
  auto* filtros = new QHBoxLayout;
  auto* grupo = new QGroupBox(tr(" Ambiente "), central);
  auto* lg = new QHBoxLayout(grupo);
  radAmbiente = new QButtonGroup(this);
  int id = 0;
  for (const QString& item : {tr("Todos"), tr("Produção"), tr("Homologação")}) {
    auto* r = new QRadioButton(item, grupo);
    radAmbiente->addButton(r, id++);
    lg->addWidget(r);
  }
  radAmbiente->button(0)->setChecked(true);
  filtros->addWidget(grupo);
  chkEmitida = new QCheckBox(tr("Somente Emitidas"), central);
  chkEmitida->setChecked(true);
  filtros->addWidget(chkEmitida);
  auto* emissao = new QVBoxLayout;
  emissao->addWidget(new QLabel(tr("Emissão"), central));
  edtEmissao = new QComboBox(central);
  edtEmissao->addItems({tr("Todas"), tr("Normal"), tr("Contingencia"), tr("SCAN"), tr("DPEC"), tr("FSDA"), tr("SVCAN"),
                        tr("SVCRS"), tr("SVCSP"), tr("OffLine")});
  emissao->addWidget(edtEmissao);
  filtros->addLayout(emissao);
  filtros->addStretch();
  raiz->addLayout(filtros);

  // List and side pages.
  auto* meio = new QHBoxLayout;
  grdNotasFiscais = new QTableView(central);
  Modelo = new TModeloNotas(*this, FDm);
  grdNotasFiscais->setModel(Modelo);
  grdNotasFiscais->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdNotasFiscais->setSelectionMode(QAbstractItemView::SingleSelection);
  grdNotasFiscais->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdNotasFiscais->setWordWrap(false);  // a date and its time stay on one line
  // Display widths are in characters, as the list's fields give them.
  const int largura = grdNotasFiscais->fontMetrics().averageCharWidth();
  for (std::size_t i = 0; i < ColunasDaGrade().size(); ++i)
    grdNotasFiscais->setColumnWidth(static_cast<int>(i), largura * FDm.tblNotasFiscais.Campo(ColunasDaGrade()[i]).Largura + 8);
  meio->addWidget(grdNotasFiscais, 3);

  auto* paginas = new QTabWidget(central);
  auto* detalhes = new QWidget(paginas);
  auto* ld = new QVBoxLayout(detalhes);
  chkConfirmada = new QCheckBox(tr("Confirmada"), detalhes);
  ld->addWidget(chkConfirmada);
  ld->addWidget(new QLabel(tr("Identificação de operações"), detalhes));
  cbIdDest = new QComboBox(detalhes);
  cbIdDest->addItems({tr("Interna"), tr("Interestadual"), tr("Exterior")});
  ld->addWidget(cbIdDest);
  ld->addWidget(new QLabel(tr("Indicador da IE do Destinatário"), detalhes));
  cbIndIEDest = new QComboBox(detalhes);
  cbIndIEDest->addItems({tr("Contribuinte ICMS"), tr("Contribuinte isento"), tr("Não Contribuinte")});
  ld->addWidget(cbIndIEDest);
  chkValida = new QCheckBox(tr("Válida"), detalhes);
  ld->addWidget(chkValida);
  ld->addWidget(new QLabel(tr("Versão"), detalhes));
  edtVersao = new QLineEdit(detalhes);
  edtVersao->setReadOnly(true);
  ld->addWidget(edtVersao);
  ld->addStretch();
  for (QWidget* w : std::initializer_list<QWidget*>{chkConfirmada, cbIdDest, cbIndIEDest, chkValida}) w->setEnabled(false);
  paginas->addTab(detalhes, tr("Detalhes"));

  auto* inut = new QWidget(paginas);
  auto* li = new QGridLayout(inut);
  QLabel* rotulos[3] = {new QLabel(tr("Inutilizar"), inut), new QLabel(tr("Falha"), inut), new QLabel(tr("Sucesso"), inut)};
  memInutilizar = new QPlainTextEdit(inut);
  memErro = new QPlainTextEdit(inut);
  memSucesso = new QPlainTextEdit(inut);
  QPlainTextEdit* memos[3] = {memInutilizar, memErro, memSucesso};
  // One above the other, each as wide as the page, a line kept on one line: it names the
  // series, the number (the issuer, when they vary) and what became of it.
  for (int i = 0; i < 3; ++i) {
    li->addWidget(rotulos[i], 2 * i, 0, 1, 3);
    li->addWidget(memos[i], 2 * i + 1, 0, 1, 3);
    rotulos[i]->installEventFilter(this);
    memos[i]->viewport()->installEventFilter(this);
    memos[i]->setLineWrapMode(QPlainTextEdit::NoWrap);
  }
  btnInutilizar = new QPushButton(tr("Inutilizar"), inut);
  btnParar = new QPushButton(tr("Parar"), inut);
  btnParar->setEnabled(false);
  Button1 = new QPushButton(tr("Limpar"), inut);
  li->addWidget(btnInutilizar, 6, 0);
  li->addWidget(btnParar, 6, 1);
  li->addWidget(Button1, 6, 2);
  paginas->addTab(inut, tr("Inutilizações"));
  meio->addWidget(paginas, 2);
  raiz->addLayout(meio, 1);

  // Footer and buttons.
  auto* baixo = new QHBoxLayout;
  btnConsultar = new QPushButton(tr("Consultar"), central);
  btnTransmitir = new QPushButton(tr("Transmitir"), central);
  btnImprimir = new QPushButton(tr("Visualizar"), central);
  btnEnviar = new QPushButton(tr("Enviar"), central);
  Button2 = new QPushButton(tr("Validar"), central);
  for (auto* b : {btnConsultar, btnTransmitir, btnImprimir, btnEnviar, Button2}) baixo->addWidget(b);
  baixo->addStretch();
  lblPrimeira = new QLabel(central);
  lblUltima = new QLabel(central);
  lblQuantidade = new QLabel(central);
  lblTotal = new QLabel(central);
  baixo->addWidget(new QLabel(tr("Primeira Nota:"), central));
  baixo->addWidget(lblPrimeira);
  baixo->addWidget(new QLabel(tr("Última Nota:"), central));
  baixo->addWidget(lblUltima);
  baixo->addWidget(new QLabel(tr("Quantidade:"), central));
  baixo->addWidget(lblQuantidade);
  baixo->addWidget(new QLabel(tr("Valor total:"), central));
  baixo->addWidget(lblTotal);
  raiz->addLayout(baixo);
  setCentralWidget(central);

  StatusPainel0 = new QLabel(this);
  StatusPainel0->setMinimumWidth(500);
  StatusPainel1 = new QLabel(this);
  statusBar()->addWidget(StatusPainel0);
  statusBar()->addWidget(StatusPainel1, 1);
  StatusMensagem = new QLabel(this);
  StatusProgresso = new QProgressBar(this);
  StatusProgresso->setRange(0, 0);  // no end known: it moves while the call runs
  StatusProgresso->setMaximumWidth(200);
  StatusProgresso->setVisible(false);
  statusBar()->addPermanentWidget(StatusMensagem);
  statusBar()->addPermanentWidget(StatusProgresso);

  auto* arquivo = menuBar()->addMenu(tr("Arquivo"));
  auto* carregar = arquivo->addAction(tr("Carregar Notas Fiscais"));
  carregar->setShortcut(QKeySequence("Ctrl+O"));
  auto* exportar = arquivo->addAction(tr("Exportar para XLS"));
  exportar->setShortcut(QKeySequence("Ctrl+E"));
  arquivo->addSeparator();
  auto* sair = arquivo->addAction(tr("Sair"));
  auto* cadastro = menuBar()->addMenu(tr("Cadastro"));
  auto* configuracoes = cadastro->addAction(tr("Configurações"));
  configuracoes->setShortcut(QKeySequence("Ctrl+S"));
  auto* ferramentas = menuBar()->addMenu(tr("Ferramentas"));
  auto* verificar = ferramentas->addAction(tr("Verificar Conexão"));
  FAcoesMenu = {carregar, exportar, configuracoes, verificar};
  FAcoes = {grupo, chkEmitida, edtEmissao, btnConsultar, btnTransmitir, btnImprimir, btnEnviar, Button2, btnInutilizar, Button1};

  auto protegido = [](std::function<void()> f) { return [f] { ExecutarProtegido(f); }; };
  connect(carregar, &QAction::triggered, this, protegido([this] { CarregarNotasFiscais1Click(); }));
  connect(exportar, &QAction::triggered, this, protegido([this] { ExportarparaXLS1Click(); }));
  connect(sair, &QAction::triggered, this, [this] { Sair1Click(); });
  connect(configuracoes, &QAction::triggered, this, protegido([this] { Configuraes1Click(); }));
  connect(verificar, &QAction::triggered, this, protegido([this] { VerificarConexo1Click(); }));
  connect(radAmbiente, &QButtonGroup::idClicked, this, protegido([this] { Filtrar(); }));
  connect(chkEmitida, &QCheckBox::clicked, this, protegido([this] { Filtrar(); }));
  connect(edtEmissao, &QComboBox::currentIndexChanged, this, protegido([this] { Filtrar(); }));
  connect(btnConsultar, &QPushButton::clicked, this, protegido([this] { btnConsultarClick(); }));
  connect(btnImprimir, &QPushButton::clicked, this, protegido([this] { btnImprimirClick(); }));
  connect(btnEnviar, &QPushButton::clicked, this, protegido([this] { btnEnviarClick(); }));
  connect(Button2, &QPushButton::clicked, this, protegido([this] { Button2Click(); }));
  connect(btnInutilizar, &QPushButton::clicked, this, protegido([this] { btnInutilizarClick(); }));
  connect(btnParar, &QPushButton::clicked, this, [this] { btnPararClick(); });
  connect(Button1, &QPushButton::clicked, this, protegido([this] { Button1Click(); }));
  connect(grdNotasFiscais->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& atual) {
            if (atual.isValid() && atual.row() != FDm.tblNotasFiscais.Posicao()) {
              FDm.tblNotasFiscais.IrPara(atual.row());
              AtualizarVisao();
            }
          });
  AtualizarVisao();
}

void TfrmNFE::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  ExecutarProtegido([this] { FormShow(); });
}

bool TfrmNFE::eventFilter(QObject* objeto, QEvent* evento) {
  // A click on the voiding page's labels or memos runs the status query of the current row
  // (not while other work runs).
  if (evento->type() == QEvent::MouseButtonPress && !Ocupada()) ExecutarProtegido([this] { btnConsultarClick(); });
  return QMainWindow::eventFilter(objeto, evento);
}

void TfrmNFE::AtualizarStatusEmitente() {
  const auto& c = FDm.tblConfiguracoes;
  const std::string emitente = c.Vazia() ? std::string() : c.Texto("TX_EMITENTE");
  StatusPainel0->setText(tr("Emitente: %1 - Ambiente: %2").arg(Q(emitente), Q(FDm.AmbienteDaConfiguracao())));
}

void TfrmNFE::FormShow() { AtualizarStatusEmitente(); }

void TfrmNFE::CarregarNotasFiscais1Click() {
  // The window answers the operator between files; a second load started from there would
  // mix two folders' invoices in one list.
  if (Ocupada()) return;
  std::string pasta = PastaSelecionada;
  if (!Dialogos().EscolherPasta(tr("Selecione uma pasta").toStdString(), pasta)) return;
  CarregarPasta(pasta);
}

void TfrmNFE::CarregarPasta(const std::string& pasta) {
  namespace fs = std::filesystem;
  if (Ocupada()) return;
  FCarregando = true;
  AtualizarAcoes();
  auto& t = FDm.tblNotasFiscais;
  // However the load ends, the list is left posted and ordered, and a new load can start.
  struct Fim {
    TfrmNFE& form;
    // Where the heap ended when the load began (the allocator's main arena grows from the
    // program break; asking it for its free bytes walks every free block).
    const char* topoAntes = static_cast<const char*>(sbrk(0));
    ~Fim() {
      form.FCarregando = false;
      try {
        form.FDm.tblNotasFiscais.Cancelar();
        form.FDm.tblNotasFiscais.ConcluirLote();
        form.AtualizarAcoes();
        form.AtualizarIndicador();
      } catch (...) {
      }
      // What reading the files needed for a while (each file's text, index and tree, the list
      // of files) was freed between the invoices kept, and the load's own lists are gone by
      // now. When the load took a real share of the program's memory from the system for the
      // new list (the first folder, a larger one), the whole pages left free go back to it,
      // instead of staying with the program for as long as the list is open. A load that fit
      // in what the program already held, or nearly (a folder after a larger one, or after one
      // of its size), keeps them for the next load, up to a limit: given back, every one of
      // them would be faulted in again by the next load (a third of a 10,000-file load after a
      // 40,000-file one), and looking for them walks every free block (a hundredth of a
      // 40,000-file load, for the few pages such a load leaves free).
      static const char* const inicioDoHeap = topoAntes;
      const char* topo = static_cast<const char*>(sbrk(0));
      const auto limite = static_cast<std::ptrdiff_t>(MaximoLivreRetido);
      if (topo - topoAntes > (topo - inicioDoHeap) / 8 ||
          (topo - inicioDoHeap > limite && mallinfo2().fordblks > MaximoLivreRetido))
        malloc_trim(0);
    }
  } fimDaCarga{*this};
  FInterromperCarga = false;
  PastaSelecionada = pasta;
  StatusPainel1->setText(Q(pasta));
  t.Fechar();
  t.CriarVazia();
  FDm.LimparNotas();
  FDm.Numeracao.Limpar();
  ArquivosSemNumero.clear();
  // The numbers missing in the previous folder, and what became of them, are no business of
  // this one.
  memInutilizar->clear();
  memErro->clear();
  memSucesso->clear();
  AtualizarVisao();

  // Every readable file is loaded; the others are listed by name at the end, and the numbers
  // their access keys still tell are kept out of the voiding list.
  std::vector<std::string> falhas;
  int naoCarregados = 0;
  const auto falhou = [&](const fs::path& caminho, const std::string& motivo, const std::string& texto) {
    const std::string nome = caminho.filename().string();
    ++naoCarregados;
    falhas.push_back(nome + ": " + motivo);
    if (!FDm.Numeracao.RegistrarArquivoIlegivel(nome, texto)) ArquivosSemNumero.push_back(nome);
  };
  // The folder is the evidence: processed events in files of their own count for the invoices
  // of their key once every file is read, and a key met in several files (a copy, an nfeProc
  // beside its signed NFe, a status bundle) keeps one row, shown as the invoice the program uses.
  std::vector<document::TRegistroDeEvento> eventos;
  std::set<std::string> chavesRevistas;
  FLinhaDaChave.clear();
  // The files are listed first, so the status bar counts them as they are read.
  // With each, whether the listing saw a regular file (the file is then opened without looking
  // its path up once more; anything else takes the reader's own check and message).
  std::vector<std::pair<fs::path, bool>> arquivos;
  std::error_code erro;
  for (fs::directory_iterator it(fs::path(pasta), erro), fim; !erro && it != fim; it.increment(erro)) {
    std::error_code tipo;
    if (it->is_directory(tipo)) continue;
    if (it->path().extension().string() != ".xml") continue;  // ".XML" is skipped on purpose
    std::error_code comum;
    arquivos.emplace_back(it->path(), it->is_regular_file(comum) && !comum);
  }
  const int total = static_cast<int>(std::min<std::size_t>(arquivos.size(), std::numeric_limits<int>::max()));
  StatusProgresso->setRange(0, total);
  StatusProgresso->setValue(0);
  StatusProgresso->setFormat(tr("%v de %m"));
  StatusProgresso->setTextVisible(true);
  StatusProgresso->setVisible(true);
  StatusMensagem->setText(tr("Carregando a pasta %1...").arg(Q(pasta)));
  int lidos = 0;
  QElapsedTimer desdeAMostra, desdeAResposta;
  desdeAMostra.start();
  desdeAResposta.start();
  bool respondeu = false;
  t.IniciarLote();
  for (const auto& [caminho, comum] : arquivos) {
    ++lidos;
    auto& notas = FDm.FscNFe.NotasFiscais();
    const int notasAntes = notas.Count();
    std::string texto;
    std::vector<document::TRegistroDeEvento> registros;
    try {
      if (FDm.CarregarArquivo(caminho.string(), &texto, &registros, comum) == nullptr) {
        // No invoice: a processed event or voiding is evidence about others. The events were
        // proved as the file was read; a voiding is looked for by structure (its name only
        // spares reading files that cannot hold one).
        bool evidencia = !registros.empty();
        std::move(registros.begin(), registros.end(), std::back_inserter(eventos));
        if (texto.find("nutNFe") != std::string::npos) {
          const auto inutilizacoes = InutilizacoesDoTexto(texto);
          evidencia = evidencia || !inutilizacoes.empty();
          FDm.RegistrarInutilizacoes(inutilizacoes);
        }
        // Other well-formed XML holds nothing for the program; an empty, cut or damaged file
        // may have held an invoice.
        if (!evidencia)
          if (const std::string problema = ProblemaDoArquivoSemNota(texto); !problema.empty())
            falhou(caminho, problema, texto);
        continue;
      }
      for (int i = notasAntes; i < notas.Count(); ++i) {
        auto& nota = notas.ObterNota(i);
        const std::string chave = nota.ChaveDeAcesso();
        if (chave.empty()) {
          IncluirLinha(nota, chave);
        } else if (FLinhaDaChave.contains(chave)) {
          chavesRevistas.insert(chave);
        } else {
          IncluirLinha(*FDm.NotaPorChave(chave), chave);
        }
      }
      // While the file's last document is at hand (the set keeps one read at a time).
      FDm.RegistrarNumeracaoDasNotas(notasAntes);
    } catch (const std::exception& e) {
      // Neither a row nor an invoice of a file that failed halfway stays behind.
      t.Cancelar();
      FDm.DescartarNotasDesde(notasAntes);
      // The numbers its keys tell are kept out of the voiding list: read again the text a
      // discarded invoice had taken.
      if (texto.empty()) try {
          texto = LerArquivoComum(caminho.string(), TdtmNFE::TamanhoMaximoArquivoNota, comum);
        } catch (const std::exception&) {
        }
      falhou(caminho, e.what(), texto);
      continue;
    }
    // The window repaints and answers between files, at once after the first and then at least
    // a hundred times a second, and as often as it shows the new rows (asking it after every file
    // cost as much as a tenth of a load);
    // the grid, the footer and the count catch up a few times a second rather than after every
    // file, which would make the load quadratic.
    if (desdeAMostra.elapsed() >= IntervaloDaCarga) {
      MostrarLinhasNovas();
      StatusProgresso->setValue(lidos);
      desdeAMostra.restart();
    }
    if (!respondeu || desdeAResposta.elapsed() >= std::min(IntervaloDaCarga, 10)) {
      QCoreApplication::processEvents();
      desdeAResposta.restart();
      respondeu = true;
      if (FInterromperCarga) return;
    }
  }
  StatusProgresso->setValue(lidos);
  // What the program saved itself of earlier answers (voidings, status queries), what the
  // folder's events and the copies' files registered.
  for (const std::string& f : FDm.LerRespostasSalvas(eventos, &chavesRevistas)) falhas.push_back(f);
  for (const std::string& chave : FDm.RegistrarEventos(eventos)) chavesRevistas.insert(chave);
  for (const std::string& chave : chavesRevistas)
    if (auto* nota = FDm.NotaPorChave(chave); nota != nullptr && FLinhaDaChave.contains(chave))
      t.AlterarLinha(FLinhaDaChave[chave], [&] { PreencherLinha(*nota, chave); });
  t.ConcluirLote();
  // The operator starts at the top of the list: the first row is the one the actions use.
  t.Primeiro();
  AtualizarVisao();
  grdNotasFiscais->scrollToTop();
  AjustarColunas();
  if (erro) falhas.push_back(tr("Erro ao listar a pasta: %1").arg(Q(erro.message())).toStdString());
  // How the load ended, where the operator watched it run.
  const int linhas = t.QuantidadeDeLinhas();
  QString comoTerminou = arquivos.empty()
                           ? tr("Carga concluída: nenhum arquivo .xml na pasta %1.").arg(Q(pasta))
                           : tr("Carga concluída: %1 da pasta %2, %3 na lista.")
                                 .arg(lidos == 1 ? tr("1 arquivo lido") : tr("%1 arquivos lidos").arg(lidos), Q(pasta),
                                      linhas == 1 ? tr("1 nota") : tr("%1 notas").arg(linhas));
  if (naoCarregados > 0)
    comoTerminou += " " + (naoCarregados == 1 ? tr("1 arquivo não pôde ser carregado.")
                                            : tr("%1 arquivos não puderam ser carregados.").arg(naoCarregados));
  if (erro) comoTerminou += " " + tr("A pasta não pôde ser listada inteira.");
  StatusMensagem->setText(comoTerminou);
  GerarInutilizadas();
  if (!falhas.empty()) {
    QString msg = falhas.size() == 1 ? tr("Não foi possível carregar 1 arquivo da pasta %1:").arg(Q(pasta))
                                     : tr("Não foi possível carregar %1 arquivos da pasta %2:")
                                           .arg(QString::number(falhas.size()), Q(pasta));
    // A box the operator can still read: the first names, then how many more.
    const std::size_t mostrar = falhas.size() > MaximoDeFalhasListadas ? MaximoDeFalhasListadas - 1 : falhas.size();
    for (std::size_t i = 0; i < mostrar; ++i) msg += "\n" + Q(falhas[i]);
    if (mostrar < falhas.size())
      msg += "\n" + tr("... e mais %1 arquivos.").arg(static_cast<qulonglong>(falhas.size() - mostrar));
    if (!ArquivosSemNumero.empty()) msg += "\n\n" + AvisoDeArquivosSemNumero();
    Dialogos().Erro(msg.toStdString());
  }
}

void TfrmNFE::IncluirLinha(webservices::NotaFiscal& nota, const std::string& chave) {
  auto& t = FDm.tblNotasFiscais;
  const int linha = t.QuantidadeDeLinhas();
  t.Incluir();
  PreencherLinha(nota, chave);
  t.Gravar();
  if (!chave.empty()) FLinhaDaChave[chave] = linha;
}

void TfrmNFE::PreencherLinha(const webservices::NotaFiscal& nota, const std::string& chave) {
  // Read only: the set may let the model go again once the row is made.
  const auto& nfe = nota.NFe();
  // The protocol columns show the document's own protocol only (same key, same digest).
  const document::TSituacaoNFe situacao = nota.Situacao();
  // A key whose files conflict is no sale until a status query proves one of them.
  const std::string conflito = FDm.ConflitoDaChave(chave);
  // As AceitaPelaSefaz judges it, from the situation at hand.
  const bool aceita = conflito.empty() && nota.FscNFe().StatusDeAceite(situacao.cStat);
  const bool denegada = conflito.empty() && situacao.Estado == document::TEstadoNFe::enDenegada;
  auto& t = FDm.tblNotasFiscais;
  const auto definir = [&](TCampoDaLinha campo, QVariant valor) { t.DefinirValor(FCamposDaLinha[campo], std::move(valor)); };
  definir(clNota, nfe.Ide.nNF);
  definir(clChave, Q(chave));
  definir(clEmissao, nfe.Ide.dEmi);
  definir(clProtocolo, Q(situacao.nProt));
  const double valor = nfe.Total.ICMSTot.vNF.ParaDouble();
  definir(clValor, valor);
  definir(clAmbiente, static_cast<int>(nfe.Ide.tpAmb) + 1);
  definir(clConfirmada, aceita);
  definir(clTipoEmissao, static_cast<int>(nfe.Ide.tpEmis));
  definir(clJustificativa, Q(nfe.Ide.xJust));
  definir(clDestino, static_cast<int>(nfe.Ide.idDest));
  definir(clIndicadorIE, static_cast<int>(nfe.Dest.indIEDest));
  definir(clVersao, Q(nfe.Ide.verProc));
  // A cancelled or denied sale is shown, but never counted as one; nor are conflicting files or
  // an invoice without a proven authorisation.
  definir(clCancelada, situacao.Cancelada());
  definir(clDenegada, denegada);
  // The total sums sales: an invoice whose authorisation its files prove (its own signature by
  // its issuer, its own protocol), never one SEFAZ has not authorised, whatever the filter shows.
  const bool venda = aceita && situacao.Autorizada();
  definir(clVenda, venda ? QVariant(valor) : QVariant());
  definir(clSituacao, SituacaoDaLinha(nota, situacao, !conflito.empty(), venda));
  // A conflict a status query settled: the row is the copy SEFAZ's protocol proved, and the
  // operator is told which files of the key it disproved.
  QString observacao;
  if (conflito.empty())
    if (const std::vector<std::string> divergentes = FDm.ArquivosDivergentes(chave);
        !divergentes.empty()) {
      QString nomes;
      for (const std::string& d : divergentes) nomes += (nomes.isEmpty() ? "" : ", ") + Q(d);
      observacao = tr("Comprovada pela consulta") + "; " +
                   (divergentes.size() == 1 ? tr("arquivo divergente: %1") : tr("arquivos divergentes: %1")).arg(nomes);
    }
  definir(clObservacao, observacao);
  const std::string idProtocolo = situacao.nProt.empty() ? std::string() : nota.IdDoProtocolo();
  definir(clInfProt, idProtocolo.empty() ? QVariant() : QVariant(Q(core::Utf8Trecho(idProtocolo, 0, 17))));
  definir(clRecibo, aceita ? QVariant(situacao.dhRecbto) : QVariant());
}

QString TfrmNFE::SituacaoDaLinha(const webservices::NotaFiscal& nota, const document::TSituacaoNFe& situacao,
                                 bool conflito, bool venda) {
  // Words of the grid and the export alike: a row says nothing only when it is a sale the
  // footer sums, and otherwise says why it is none.
  if (conflito) return tr("Arquivos em conflito");
  if (venda) return {};
  switch (situacao.Estado) {
    case document::TEstadoNFe::enCancelada: return tr("Cancelada");
    case document::TEstadoNFe::enDenegada: return tr("Denegada");
    default: break;
  }
  const document::TAssinaturaNFe& a = nota.Assinatura();
  if (!a.Valida) {
    if (a.Motivo.rfind("assinatura de outro emitente", 0) == 0) return tr("Assinatura de outro emitente");
    if (a.Motivo == "assinatura ausente" || a.Motivo == "documento sem assinatura") return tr("Sem assinatura");
    return tr("Assinatura inválida");
  }
  const std::string& recusa = situacao.Recusa;
  if (recusa.rfind("protocolo de outro ambiente", 0) == 0) return tr("Protocolo de outro ambiente");
  if (recusa.rfind("protocolo de outra chave", 0) == 0) return tr("Protocolo de outra chave");
  if (!recusa.empty()) return tr("Protocolo de outro conteúdo");
  return tr("Sem protocolo");
}

void TfrmNFE::AtualizarLinhaDaChave(const std::string& chave) {
  auto& t = FDm.tblNotasFiscais;
  if (chave.empty() || !t.Aberta()) return;
  if (auto* nota = FDm.NotaPorChave(chave)) {
    if (const auto it = FLinhaDaChave.find(chave); it != FLinhaDaChave.end())
      t.AlterarLinha(it->second, [&] { PreencherLinha(*nota, chave); });
    else
      IncluirLinha(*nota, chave);
  }
  AtualizarVisao();
}

void TfrmNFE::MostrarLinhasNovas() {
  Modelo->AcrescentarLinhas();
  AtualizarRodape();
  // What the footer shows while files are still being read is not the folder's total yet.
  if (FCarregando && !lblTotal->text().isEmpty()) lblTotal->setText(tr("%1 (parcial)").arg(lblTotal->text()));
}

void TfrmNFE::AjustarColunas() {
  // Every column as wide as its widest text (and its title), never narrower than the field's
  // display width. A column's widest text is among its longest ones (digits take one width in
  // the grid's fonts, dates have one form, amounts grow with their digits): only the rows holding
  // a column's few longest values are measured as the view measures a cell. Measuring a thousand
  // rows of every column, as the view's own fitting does, cost a tenth of loading a folder.
  const auto& t = FDm.tblNotasFiscais;
  const int largura = grdNotasFiscais->fontMetrics().averageCharWidth();
  const int linhas = Modelo->rowCount();
  constexpr std::size_t kMedidas = 4;
  struct TColuna {
    const TCampo* campo = nullptr;
    bool umaForma = false;
    std::vector<std::pair<qsizetype, int>> maiores;  // (length, row), the longest first
    // The shown text of a value the grid turns into a text of its own (a lookup), by value.
    std::unordered_map<qlonglong, qsizetype> mostrados;
    std::optional<bool> numeroComoTexto;  // numbers shown as written: their digits count
  };
  std::vector<TColuna> colunas(ColunasDaGrade().size());
  std::vector<int> indices;
  bool algumaDeVariasFormas = false;
  for (std::size_t i = 0; i < colunas.size(); ++i) {
    const int indice = t.IndiceCampo(ColunasDaGrade()[i]);
    indices.push_back(indice);
    colunas[i].campo = &t.Campos[static_cast<std::size_t>(indice)];
    colunas[i].umaForma =
      colunas[i].campo->Tipo == TTipoCampo::ftData || colunas[i].campo->Tipo == TTipoCampo::ftDataHora;
    algumaDeVariasFormas = algumaDeVariasFormas || !colunas[i].umaForma;
  }
  // Each row's kept values are read once for every column, the rows in the order they lie in
  // memory (in the view's order every row was a jump elsewhere, and the walk a third slower).
  std::vector<QVariant> valores;
  std::vector<qsizetype> tamanhos;  // a text's length, without making the text
  std::vector<int> ordem;
  if (algumaDeVariasFormas)
    ordem = t.PosicoesNaOrdemGuardada();
  else if (linhas > 0)
    ordem = {0};
  // The longest first; of equally long ones, the one higher in the view, whatever the walk's order.
  const auto antes = [](const std::pair<qsizetype, int>& a, const std::pair<qsizetype, int>& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  };
  for (const int r : ordem) {
    if (r >= linhas) continue;
    t.ValoresNaVisao(r, indices, valores, &tamanhos);
    for (std::size_t i = 0; i < colunas.size(); ++i) {
      TColuna& coluna = colunas[i];
      if (coluna.umaForma && r > 0) continue;
      const int c = static_cast<int>(i);
      const QVariant& v = valores[i];
      qsizetype n = tamanhos[i];
      if (n >= 0) {
        // a text
      } else if (v.isNull()) {
        continue;
      } else if (coluna.campo->Tipo == TTipoCampo::ftMoeda) {
        const double valor = v.toDouble();
        n = valor < 0 ? 2 : 1;
        for (double a = std::fabs(valor); a >= 10; a /= 10) ++n;
      } else {
        const qlonglong numero = v.toLongLong();
        if (!coluna.numeroComoTexto)
          coluna.numeroComoTexto =
            Modelo->data(Modelo->index(r, c), Qt::DisplayRole).toString() == QString::number(numero);
        if (*coluna.numeroComoTexto) {
          n = numero < 0 ? 2 : 1;
          for (qlonglong a = numero < 0 ? -(numero / 10) : numero / 10; a > 0; a /= 10) ++n;
        } else {
          const auto [it, novo] = coluna.mostrados.try_emplace(numero, 0);
          if (novo) it->second = Modelo->data(Modelo->index(r, c), Qt::DisplayRole).toString().size();
          n = it->second;
        }
      }
      auto& maiores = coluna.maiores;
      const std::pair<qsizetype, int> medida{n, r};
      if (maiores.size() == kMedidas && !antes(medida, maiores.back())) continue;
      if (maiores.size() == kMedidas) maiores.pop_back();
      maiores.insert(std::upper_bound(maiores.begin(), maiores.end(), medida, antes), medida);
    }
  }
  for (std::size_t i = 0; i < colunas.size(); ++i) {
    const int c = static_cast<int>(i);
    int largo = grdNotasFiscais->horizontalHeader()->sectionSizeHint(c);
    for (const auto& [n, r] : colunas[i].maiores)
      largo = std::max(largo, grdNotasFiscais->sizeHintForIndex(Modelo->index(r, c)).width() +
                                  (grdNotasFiscais->showGrid() ? 1 : 0));
    grdNotasFiscais->setColumnWidth(c, std::max(largo, largura * colunas[i].campo->Largura + 8));
  }
}

void TfrmNFE::Filtrar() {
  std::string f = "1=1";
  const int amb = radAmbiente->checkedId();
  if (amb == 1 || amb == 2) f += " AND TP_AMBIENTE=" + std::to_string(amb);
  if (chkEmitida->isChecked()) f += std::string(" AND ") + TdtmNFE::FiltroDasEmitidas;
  if (edtEmissao->currentIndex() > 0) f += " AND TP_EMISSAO=" + std::to_string(edtEmissao->currentIndex() - 1);
  FDm.tblNotasFiscais.DefinirFiltro(f);
  AtualizarVisao();
}

void TfrmNFE::GerarInutilizadas() {
  auto& numeracao = FDm.Numeracao;
  numeracao.Calcular(MaximoDeFaltantes);
  std::string linhas;
  for (const auto& f : numeracao.Faltantes()) linhas += f.Linha + "\n";
  memInutilizar->setPlainText(Q(linhas));
  const long long total = numeracao.TotalDeFaltantes();
  const auto listados = static_cast<long long>(numeracao.Faltantes().size());
  if (total <= listados) return;
  // A range of millions lists its first MaximoDeFaltantes numbers and says how many there are.
  QString msg = tr("Faltam %1 números; a lista de inutilização mostra os %2 primeiros.").arg(total).arg(listados);
  for (const auto& r : numeracao.Resumos())
    msg += "\n" + (r.Faltam == 1 ? tr("%1: 1 número entre %2 e %3").arg(Q(r.Texto)).arg(r.Menor).arg(r.Maior)
                                  : tr("%1: %2 números entre %3 e %4").arg(Q(r.Texto)).arg(r.Faltam).arg(r.Menor).arg(r.Maior));
  Dialogos().Informacao(msg.toStdString());
}

QColor TfrmNFE::CorDaLinha(int posicao) const {
  const auto& t = FDm.tblNotasFiscais;
  if (t.Vazia()) return {};
  // A denied invoice used its number but is no sale: never in the authorised colours.
  if (t.ValorNaVisao(posicao, "TP_DENEGADA").toBool()) return QColor(0xC0, 0xC0, 0xC0);
  if (!t.ValorNaVisao(posicao, "TP_CONFIRMADA").toBool()) return QColor(0xFF, 0x63, 0x47);
  const double dias = std::fabs(t.ValorNaVisao(posicao, "DT_RECIBO").toDouble() -
                                t.ValorNaVisao(posicao, "DT_EMISSAO").toDouble());
  // Whole days, with the same millisecond tolerance as the date arithmetic.
  if (std::floor(dias + 0.5 / 86400000.0) < 1) return QColor(0x43, 0xCD, 0x80);
  return QColor(0xFF, 0xA5, 0x00);
}

void TfrmNFE::AtualizarRodape() {
  auto& t = FDm.tblNotasFiscais;
  auto texto = [](const QVariant& v) { return v.isNull() ? QString() : v.toString(); };
  lblPrimeira->setText(texto(t.Minimo("ID_NOTA")));
  lblUltima->setText(texto(t.Maximo("ID_NOTA")));
  // The sales in view, the rows "Valor total" sums; and how many rows the list shows when some
  // are no sale (not authorised, cancelled, denied, in conflict).
  const int vendas = t.ContarNaoNulos("VL_VENDA");
  lblQuantidade->setText(vendas == t.Contagem() ? QString::number(vendas)
                                                 : tr("%1 (de %2 na lista)").arg(vendas).arg(t.Contagem()));
  const QVariant total = t.Soma("VL_VENDA");
  lblTotal->setText(total.isNull() ? QString() : Q(FormatarValorBr(total.toDouble())));
}

void TfrmNFE::AtualizarVisao() {
  Modelo->Recarregar();
  AtualizarRodape();
  auto& t = FDm.tblNotasFiscais;
  if (t.Vazia()) {
    chkConfirmada->setChecked(false);
    chkValida->setChecked(false);
    edtVersao->clear();
    return;
  }
  grdNotasFiscais->selectRow(t.Posicao());
  chkConfirmada->setChecked(t.Valor("TP_CONFIRMADA").toBool());
  cbIdDest->setCurrentIndex(static_cast<int>(t.Inteiro("NR_IDDEST")));
  cbIndIEDest->setCurrentIndex(static_cast<int>(t.Inteiro("NR_IND_IE_DEST")));
  chkValida->setChecked(t.Valor("TP_VALIDA").toBool());
  edtVersao->setText(t.Valor("CD_VERSAO").toString());
}

void TfrmNFE::btnConsultarClick() { FDm.ConsultarNotaAtual(); }
void TfrmNFE::btnImprimirClick() { FDm.ImprimirNotaAtual(); }

void TfrmNFE::btnEnviarClick() {
  std::string email;
  if (!Dialogos().PedirTexto("Email", "Insira um email válido", email)) return;
  FDm.EnviarNotaPorEmail(email);
}

void TfrmNFE::Button2Click() { FDm.ValidarNotaAtual(); }

QString TfrmNFE::AvisoDeArquivosSemNumero() const {
  return ArquivosSemNumero.size() == 1
             ? tr("O número de 1 arquivo ilegível da pasta não pôde ser identificado: um número da lista de "
                  "inutilização pode ser o dele. Confira antes de inutilizar.")
             : tr("O número de %1 arquivos ilegíveis da pasta não pôde ser identificado: um número da lista de "
                  "inutilização pode ser de um deles. Confira antes de inutilizar.")
                   .arg(ArquivosSemNumero.size());
}

QString TfrmNFE::LinhasRecusadas(std::size_t n) {
  return n == 1 ? tr("1 linha da lista não é um número faltante das notas carregadas: veja a lista Falha.")
                : tr("%1 linhas da lista não são números faltantes das notas carregadas: veja a lista Falha.").arg(n);
}

void TfrmNFE::btnInutilizarClick() {
  if (Ocupada()) return;
  // Every line is checked before anything is sent: it must name a number missing in a series
  // of the loaded documents, and that series must be the active profile's.
  std::vector<const TNumeroFaltante*> validos, deOutroEmitente;
  std::vector<std::string> recusadas, mantidas;
  std::set<std::string> motivos;
  for (const auto& linha : Linhas(memInutilizar)) {
    const std::string normalizada = NormalizarLinha(linha);
    if (normalizada.empty()) continue;
    const TNumeroFaltante* f = FDm.Numeracao.Localizar(normalizada);
    if (f == nullptr) {
      // A line that names no gap of these documents is reported and leaves the list.
      recusadas.push_back(normalizada + " - " + tr("não é um número faltante das notas carregadas").toStdString());
      continue;
    }
    const auto repetida = [f](const std::vector<const TNumeroFaltante*>& v) {
      return std::find(v.begin(), v.end(), f) != v.end();
    };
    if (repetida(validos) || repetida(deOutroEmitente)) continue;
    mantidas.push_back(f->Linha);
    // Another issuer's, state's or environment's numbers stay listed, unsent, for when that
    // issuer is the active one.
    if (const std::string motivo = FDm.MotivoDeRecusaDaInutilizacao(f->Serie); !motivo.empty()) {
      deOutroEmitente.push_back(f);
      motivos.insert(motivo);
      continue;
    }
    validos.push_back(f);
  }
  for (const auto& r : recusadas) Acrescentar(memErro, r);
  DefinirLinhas(memInutilizar, mantidas);
  if (validos.empty()) {
    if (recusadas.empty() && deOutroEmitente.empty()) return;
    QString msg = tr("Nenhum número foi enviado para inutilização.");
    if (!recusadas.empty()) msg += "\n" + LinhasRecusadas(recusadas.size());
    for (const auto& m : motivos) msg += "\n" + tr("Recusado: %1.").arg(Q(m));
    Dialogos().Erro(msg.toStdString());
    return;
  }

  // One confirmation names the company, and the model, series and count of what goes out.
  const auto& perfil = FDm.tblConfiguracoes;
  const QString emitente = Q(perfil.Texto("TX_EMITENTE")), cnpj = Q(FormatarCNPJ(validos.front()->Serie.CNPJ)),
                ambiente = Q(FDm.AmbienteDaConfiguracao());
  QString msg = validos.size() == 1
                    ? tr("Inutilizar na SEFAZ 1 número em nome de %1 (CNPJ %2), ambiente de %3:").arg(emitente, cnpj, ambiente)
                    : tr("Inutilizar na SEFAZ %4 números em nome de %1 (CNPJ %2), ambiente de %3:")
                          .arg(emitente, cnpj, ambiente, QString::number(validos.size()));
  std::map<std::pair<int, int>, std::vector<int>> porSerie;
  for (const auto* f : validos) porSerie[{f->Serie.modelo, f->Serie.serie}].push_back(f->Numero);
  for (const auto& [modelo, numeros] : porSerie) {
    const QString serie = tr("%1 (modelo %2) série %3")
                              .arg(Q(TNumeracao::NomeDoModelo(modelo.first)))
                              .arg(modelo.first)
                              .arg(modelo.second);
    // Every number that goes out (one request each), never a range that would take in others.
    msg += "\n- " + (numeros.size() == 1 ? tr("%1: o número %2").arg(serie).arg(numeros.front())
                                         : tr("%1: %2 números: %3")
                                               .arg(serie)
                                               .arg(numeros.size())
                                               .arg(Q(TextoDosNumeros(numeros))));
  }
  if (!deOutroEmitente.empty()) {
    msg += "\n\n" + (deOutroEmitente.size() == 1
                          ? tr("1 número da lista não será enviado e continua nela:")
                          : tr("%1 números da lista não serão enviados e continuam nela:").arg(deOutroEmitente.size()));
    for (const auto& m : motivos) msg += "\n- " + Q(m);
  }
  if (!recusadas.empty()) msg += "\n\n" + LinhasRecusadas(recusadas.size());
  if (!ArquivosSemNumero.empty()) msg += "\n\n" + AvisoDeArquivosSemNumero();
  msg += "\n\n" + tr("A inutilização não pode ser desfeita. Continuar?");
  if (!Dialogos().Confirmar(tr("Inutilizar números").toStdString(), msg.toStdString())) return;

  FInutilizando = true;
  FParar = false;
  AtualizarAcoes();
  struct Fim {
    TfrmNFE& form;
    ~Fim() {
      form.FInutilizando = false;
      form.AtualizarAcoes();
    }
  } fim{*this};
  int sucessos = 0, falhas = 0;
  for (std::size_t i = 0; i < validos.size() && !FParar; ++i) {
    if (i > 0) {
      Pausar(500);
      if (FParar) break;
    }
    const TNumeroFaltante& f = *validos[i];
    std::string resultado;
    const bool ok = FDm.InutilizarNumero(f.Serie, f.Numero, resultado);
    (ok ? sucessos : falhas)++;
    Acrescentar(ok ? memSucesso : memErro, f.Linha + " - " + resultado);
    RemoverLinha(memInutilizar, f.Linha);
  }
  QString resumo = tr("Inutilização: %1 com sucesso, %2 com falha.").arg(sucessos).arg(falhas);
  if (FParar) resumo += " " + tr("Interrompida: os números que faltaram continuam na lista.");
  StatusMensagem->setText(resumo);
  AtualizarVisao();
}

void TfrmNFE::btnPararClick() {
  if (!FInutilizando) return;
  FParar = true;
  AtualizarAcoes();
  StatusMensagem->setText(tr("Parando a inutilização depois do número em andamento..."));
}

void TfrmNFE::Button1Click() {
  memInutilizar->clear();
  memErro->clear();
  memSucesso->clear();
}

std::vector<TLinhaXLS> TfrmNFE::LinhasDaPlanilha() const {
  const auto& t = FDm.tblNotasFiscais;
  std::vector<TLinhaXLS> linhas;
  TLinhaXLS titulo;
  for (const auto& c : ColunasDaGrade()) titulo.emplace_back(t.Campo(c).Rotulo);
  linhas.push_back(std::move(titulo));
  for (int i = 0; i < t.Contagem(); ++i) {
    TLinhaXLS l;
    for (const auto& c : ColunasDaGrade()) {
      const QVariant v = t.ValorNaVisao(i, c);
      const auto tipo = t.Campo(c).Tipo;
      // Zero values and empty texts stay blank.
      if (v.isNull() || (tipo != TTipoCampo::ftTexto && v.toDouble() == 0) || v.toString().isEmpty()) {
        l.emplace_back(std::monostate{});
      } else if (c == "TP_AMBIENTE") {
        l.emplace_back(FDm.TextoAmbiente(v.toLongLong()));
      } else if (tipo == TTipoCampo::ftInteiro) {
        l.emplace_back(v.toDouble());
      } else if (tipo == TTipoCampo::ftDataHora || tipo == TTipoCampo::ftData) {
        l.emplace_back(TDataHoraXLS{v.toDouble()});
      } else if (tipo == TTipoCampo::ftMoeda) {
        l.emplace_back(TMoedaXLS{v.toDouble()});
      } else {
        l.emplace_back(v.toString().toStdString());
      }
    }
    linhas.push_back(std::move(l));
  }
  return linhas;
}

std::string TfrmNFE::PlanilhaProposta() const {
  namespace fs = std::filesystem;
  std::error_code erro;
  const auto canonica = [&](const fs::path& p) { return fs::weakly_canonical(p, erro).lexically_normal(); };
  const auto semBarraFinal = [](fs::path p) { return p.has_filename() || !p.has_parent_path() ? p : p.parent_path(); };
  const fs::path notas = PastaSelecionada.empty() ? fs::path() : semBarraFinal(canonica(fs::path(PastaSelecionada)));
  // Inside the invoice folder (or that folder itself): the folder is the loads' evidence, and
  // an export there would sit among the documents.
  const auto dentroDasNotas = [&](const fs::path& p) {
    if (notas.empty()) return false;
    const fs::path c = semBarraFinal(canonica(p));
    return std::mismatch(notas.begin(), notas.end(), c.begin(), c.end()).first == notas.end();
  };
  std::vector<fs::path> candidatas;
  for (const auto local : {QStandardPaths::DocumentsLocation, QStandardPaths::HomeLocation})
    if (const QString p = QStandardPaths::writableLocation(local); !p.isEmpty()) candidatas.emplace_back(p.toStdString());
  if (!notas.empty()) candidatas.push_back(notas.parent_path());
  fs::path pasta;
  for (const fs::path& c : candidatas)
    if (fs::is_directory(c, erro) && !dentroDasNotas(c)) {
      pasta = c;
      break;
    }
  // The name says what it holds: the folder it came from and the day.
  const std::string data = core::FormatarDataBr(core::Agora(), "yyyy-mm-dd");
  const std::string origem = notas.empty() ? std::string() : notas.filename().string();
  const std::string nome = "notas" + (origem.empty() ? std::string() : "-" + origem) + "-" + data + ".xls";
  return pasta.empty() ? nome : (pasta / nome).string();
}

void TfrmNFE::ExportarparaXLS1Click() {
  if (FDm.tblNotasFiscais.Vazia()) return;
  std::string arquivo = PlanilhaProposta();
  if (!Dialogos().SalvarComo("XLS|*.xls", arquivo)) return;
  const int linhas = FDm.tblNotasFiscais.Contagem();
  StatusMensagem->setText(tr("Gravando a planilha %1...").arg(Q(arquivo)));
  try {
    GravarPlanilhaXLS(arquivo, "Planilha1", LinhasDaPlanilha());
  } catch (...) {
    StatusMensagem->setText(tr("A planilha não foi gravada."));
    throw;
  }
  // Where it went, whatever the dialog made of the name typed.
  std::error_code erro;
  const std::string onde = std::filesystem::absolute(std::filesystem::path(arquivo), erro).string();
  StatusMensagem->setText(tr("Planilha gravada em %1 (%2).")
                              .arg(Q(erro ? arquivo : onde), linhas == 1 ? tr("1 nota") : tr("%1 notas").arg(linhas)));
}

void TfrmNFE::Configuraes1Click() {
  {
    TcadConfiguracoes dlg(FDm, this);
    Dialogos().ExecutarModal(&dlg);
  }
  AtualizarStatusEmitente();
}

void TfrmNFE::VerificarConexo1Click() { FDm.VerificarStatusServico(); }

void TfrmNFE::Sair1Click() { close(); }

}  // namespace fiscorra::app
