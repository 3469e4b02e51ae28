#include "app/frmNFE.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/Dialogos.h"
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

std::string Aparar(const std::string& s) {
  const auto i = s.find_first_not_of(" \t\r");
  if (i == std::string::npos) return {};
  return s.substr(i, s.find_last_not_of(" \t\r") + 1 - i);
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
  auto l = Linhas(memo);
  l.push_back(linha);
  DefinirLinhas(memo, l);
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
                                             "VL_NOTA", "TP_AMBIENTE", "TX_JUSTIFICATIVA", "CD_INFPROT"};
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

TfrmNFE::TfrmNFE(TdtmNFE& dm, QWidget* dono) : QMainWindow(dono), FDm(dm) {
  Pausar = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
  MontarTela();
}

TfrmNFE::~TfrmNFE() = default;

void TfrmNFE::MontarTela() {
  setWindowTitle("Fiscorra");
  auto* central = new QWidget(this);
  auto* raiz = new QVBoxLayout(central);

  // Filters.
  auto* filtros = new QHBoxLayout;
  auto* grupo = new QGroupBox(" Ambiente ", central);
  auto* lg = new QHBoxLayout(grupo);
  radAmbiente = new QButtonGroup(this);
  int id = 0;
  for (const char* item : {"Todos", "Produção", "Homologação"}) {
    auto* r = new QRadioButton(QString::fromUtf8(item), grupo);
    radAmbiente->addButton(r, id++);
    lg->addWidget(r);
  }
  radAmbiente->button(0)->setChecked(true);
  filtros->addWidget(grupo);
  chkEmitida = new QCheckBox("Somente Emitidas", central);
  chkEmitida->setChecked(true);
  filtros->addWidget(chkEmitida);
  auto* emissao = new QVBoxLayout;
  emissao->addWidget(new QLabel("Emissão", central));
  edtEmissao = new QComboBox(central);
  for (const char* item : {"Todas", "Normal", "Contingencia", "SCAN", "DPEC", "FSDA", "SVCAN", "SVCRS", "SVCSP", "OffLine"})
    edtEmissao->addItem(item);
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
  chkConfirmada = new QCheckBox("Confirmada", detalhes);
  ld->addWidget(chkConfirmada);
  ld->addWidget(new QLabel("Identificação de operações", detalhes));
  cbIdDest = new QComboBox(detalhes);
  cbIdDest->addItems({"Interna", "Interestadual", "Exterior"});
  ld->addWidget(cbIdDest);
  ld->addWidget(new QLabel("Indicador da IE do Destinatário", detalhes));
  cbIndIEDest = new QComboBox(detalhes);
  cbIndIEDest->addItems({"Contribuinte ICMS", "Contribuinte isento", "Não Contribuinte"});
  ld->addWidget(cbIndIEDest);
  chkValida = new QCheckBox("Válida", detalhes);
  ld->addWidget(chkValida);
  ld->addWidget(new QLabel("Versão", detalhes));
  edtVersao = new QLineEdit(detalhes);
  edtVersao->setReadOnly(true);
  ld->addWidget(edtVersao);
  ld->addStretch();
  for (QWidget* w : std::initializer_list<QWidget*>{chkConfirmada, cbIdDest, cbIndIEDest, chkValida}) w->setEnabled(false);
  paginas->addTab(detalhes, "Detalhes");

  auto* inut = new QWidget(paginas);
  auto* li = new QGridLayout(inut);
  QLabel* rotulos[3] = {new QLabel("Inutilizar", inut), new QLabel("Falha", inut), new QLabel("Sucesso", inut)};
  memInutilizar = new QPlainTextEdit(inut);
  memErro = new QPlainTextEdit(inut);
  memSucesso = new QPlainTextEdit(inut);
  QPlainTextEdit* memos[3] = {memInutilizar, memErro, memSucesso};
  for (int i = 0; i < 3; ++i) {
    li->addWidget(rotulos[i], 0, i);
    li->addWidget(memos[i], 1, i);
    rotulos[i]->installEventFilter(this);
    memos[i]->viewport()->installEventFilter(this);
  }
  btnInutilizar = new QPushButton("Inutilizar", inut);
  Button1 = new QPushButton("Limpar", inut);
  li->addWidget(btnInutilizar, 2, 0);
  li->addWidget(Button1, 2, 1);
  paginas->addTab(inut, "Inutilizações");
  meio->addWidget(paginas, 1);
  raiz->addLayout(meio, 1);

  // Footer and buttons.
  auto* baixo = new QHBoxLayout;
  btnConsultar = new QPushButton("Consultar", central);
  btnTransmitir = new QPushButton("Transmitir", central);
  btnImprimir = new QPushButton("Visualizar", central);
  btnEnviar = new QPushButton("Enviar", central);
  Button2 = new QPushButton("Validar", central);
  for (auto* b : {btnConsultar, btnTransmitir, btnImprimir, btnEnviar, Button2}) baixo->addWidget(b);
  baixo->addStretch();
  lblPrimeira = new QLabel(central);
  lblUltima = new QLabel(central);
  lblQuantidade = new QLabel(central);
  lblTotal = new QLabel(central);
  baixo->addWidget(new QLabel("Primeira Nota:", central));
  baixo->addWidget(lblPrimeira);
  baixo->addWidget(new QLabel("Última Nota:", central));
  baixo->addWidget(lblUltima);
  baixo->addWidget(new QLabel("Quantidade:", central));
  baixo->addWidget(lblQuantidade);
  baixo->addWidget(new QLabel("Valor total:", central));
  baixo->addWidget(lblTotal);
  raiz->addLayout(baixo);
  setCentralWidget(central);

  StatusPainel0 = new QLabel(this);
  StatusPainel0->setMinimumWidth(500);
  StatusPainel1 = new QLabel(this);
  statusBar()->addWidget(StatusPainel0);
  statusBar()->addWidget(StatusPainel1, 1);

  auto* arquivo = menuBar()->addMenu("Arquivo");
  auto* carregar = arquivo->addAction("Carregar Notas Fiscais");
  carregar->setShortcut(QKeySequence("Ctrl+O"));
  auto* exportar = arquivo->addAction("Exportar para XLS");
  exportar->setShortcut(QKeySequence("Ctrl+E"));
  arquivo->addSeparator();
  auto* sair = arquivo->addAction("Sair");
  auto* cadastro = menuBar()->addMenu("Cadastro");
  auto* configuracoes = cadastro->addAction("Configurações");
  configuracoes->setShortcut(QKeySequence("Ctrl+S"));
  auto* ferramentas = menuBar()->addMenu("Ferramentas");
  auto* verificar = ferramentas->addAction("Verificar Conexão");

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
  // A click on the voiding page's labels or memos runs the status query of the current row.
  if (evento->type() == QEvent::MouseButtonPress) ExecutarProtegido([this] { btnConsultarClick(); });
  return QMainWindow::eventFilter(objeto, evento);
}

void TfrmNFE::AtualizarStatusEmitente() {
  const auto& c = FDm.tblConfiguracoes;
  const std::string emitente = c.Vazia() ? std::string() : c.Texto("TX_EMITENTE");
  StatusPainel0->setText(Q("Emitente: " + emitente + " - Ambiente: " + FDm.AmbienteDaConfiguracao()));
}

void TfrmNFE::FormShow() { AtualizarStatusEmitente(); }

void TfrmNFE::CarregarNotasFiscais1Click() {
  // The window answers the operator between files; a second load started from there would
  // mix two folders' invoices in one list.
  if (FCarregando) return;
  std::string pasta = PastaSelecionada;
  if (!Dialogos().EscolherPasta("Selecione uma pasta", pasta)) return;
  CarregarPasta(pasta);
}

void TfrmNFE::CarregarPasta(const std::string& pasta) {
  namespace fs = std::filesystem;
  if (FCarregando) return;
  FCarregando = true;
  auto& t = FDm.tblNotasFiscais;
  // However the load ends, the list is left posted and ordered, and a new load can start.
  struct Fim {
    TTabelaMemoria& tabela;
    bool& carregando;
    ~Fim() {
      carregando = false;
      try {
        tabela.Cancelar();
        tabela.ConcluirLote();
      } catch (...) {
      }
    }
  } fimDaCarga{t, FCarregando};
  PastaSelecionada = pasta;
  StatusPainel1->setText(Q(pasta));
  t.Fechar();
  t.CriarVazia();
  FDm.LimparNotas();
  // The numbers missing in the previous folder are no business of this one.
  memInutilizar->clear();
  AtualizarVisao();

  // Every readable file is loaded; the others are listed by name at the end.
  std::vector<std::string> falhas;
  QElapsedTimer desdeAMostra;
  desdeAMostra.start();
  t.IniciarLote();
  std::error_code erro;
  for (fs::directory_iterator it(fs::path(pasta), erro), fim; !erro && it != fim; it.increment(erro)) {
    std::error_code tipo;
    if (it->is_directory(tipo)) continue;
    const fs::path caminho = it->path();
    if (caminho.extension().string() != ".xml") continue;  // ".XML" is skipped on purpose
    const int notasAntes = FDm.FscNFe.NotasFiscais().Count();
    try {
      std::string texto;
      webservices::NotaFiscal* nota = FDm.CarregarArquivo(caminho.string(), &texto);
      if (nota == nullptr) continue;
      IncluirLinha(*nota, texto);
    } catch (const std::exception& e) {
      // Neither a row nor an invoice of a file that failed halfway stays behind.
      t.Cancelar();
      FDm.DescartarNotasDesde(notasAntes);
      falhas.push_back(caminho.filename().string() + ": " + e.what());
      continue;
    }
    // The window repaints and answers between files; the grid and the footer catch up a few
    // times a second rather than after every file, which would make the load quadratic.
    if (desdeAMostra.elapsed() >= 250) {
      MostrarLinhasNovas();
      desdeAMostra.restart();
    }
    QCoreApplication::processEvents();
  }
  t.ConcluirLote();
  AtualizarVisao();
  AjustarColunas();
  if (erro) falhas.push_back("Erro ao listar a pasta: " + erro.message());
  GerarInutilizadas();
  if (!falhas.empty()) {
    std::string msg = "Não foi possível carregar " + std::to_string(falhas.size()) +
                      (falhas.size() == 1 ? " arquivo" : " arquivos") + " da pasta " + pasta + ":";
    // A box the operator can still read: the first names, then how many more.
    const std::size_t mostrar = falhas.size() > MaximoDeFalhasListadas ? MaximoDeFalhasListadas - 1 : falhas.size();
    for (std::size_t i = 0; i < mostrar; ++i) msg += "\n" + falhas[i];
    if (mostrar < falhas.size()) msg += "\n... e mais " + std::to_string(falhas.size() - mostrar) + " arquivos.";
    Dialogos().Erro(msg);
  }
}

void TfrmNFE::IncluirLinha(webservices::NotaFiscal& nota, const std::string& texto) {
  const auto& nfe = nota.NFe;
  auto& t = FDm.tblNotasFiscais;
  t.Incluir();
  t.DefinirValor("ID_NOTA", nfe.Ide.nNF);
  t.DefinirValor("CD_CHAVE", Q(nota.ChaveDeAcesso()));
  t.DefinirValor("DT_EMISSAO", nfe.Ide.dEmi);
  t.DefinirValor("CD_PROTOCOLO", Q(nfe.procNFe.nProt));
  t.DefinirValor("VL_NOTA", nfe.Total.ICMSTot.vNF.ParaDouble());
  t.DefinirValor("TP_AMBIENTE", static_cast<int>(nfe.Ide.tpAmb) + 1);
  t.DefinirValor("TP_CONFIRMADA", nota.AceitaPelaSefaz());
  t.DefinirValor("TP_EMISSAO", static_cast<int>(nfe.Ide.tpEmis));
  t.DefinirValor("TX_JUSTIFICATIVA", Q(nfe.Ide.xJust));
  t.DefinirValor("NR_IDDEST", static_cast<int>(nfe.Ide.idDest));
  t.DefinirValor("NR_IND_IE_DEST", static_cast<int>(nfe.Dest.indIEDest));
  t.DefinirValor("CD_VERSAO", Q(nfe.Ide.verProc));
  const std::string marca = "infProt Id=\"";
  const auto p = texto.find(marca);
  if (p != std::string::npos)
    t.DefinirValor("CD_INFPROT", Q(core::Utf8Trecho(std::string_view(texto).substr(p + marca.size(), 17 * 4), 0, 17)));
  if (nota.AceitaPelaSefaz()) t.DefinirValor("DT_RECIBO", nfe.procNFe.dhRecbto);
  t.Gravar();
}

void TfrmNFE::MostrarLinhasNovas() {
  Modelo->AcrescentarLinhas();
  AtualizarRodape();
}

void TfrmNFE::AjustarColunas() {
  // Every column as wide as its widest text, never narrower than the field's display width.
  const int largura = grdNotasFiscais->fontMetrics().averageCharWidth();
  for (std::size_t i = 0; i < ColunasDaGrade().size(); ++i) {
    const int c = static_cast<int>(i);
    grdNotasFiscais->resizeColumnToContents(c);
    const int minima = largura * FDm.tblNotasFiscais.Campo(ColunasDaGrade()[i]).Largura + 8;
    if (grdNotasFiscais->columnWidth(c) < minima) grdNotasFiscais->setColumnWidth(c, minima);
  }
}

void TfrmNFE::Filtrar() {
  std::string f = "1=1";
  const int amb = radAmbiente->checkedId();
  if (amb == 1 || amb == 2) f += " AND TP_AMBIENTE=" + std::to_string(amb);
  if (chkEmitida->isChecked()) f += " AND CD_PROTOCOLO <> ''";
  if (edtEmissao->currentIndex() > 0) f += " AND TP_EMISSAO=" + std::to_string(edtEmissao->currentIndex() - 1);
  FDm.tblNotasFiscais.DefinirFiltro(f);
  AtualizarVisao();
}

void TfrmNFE::GerarInutilizadas() {
  auto& t = FDm.tblNotasFiscais;
  if (t.Vazia()) return;
  memInutilizar->clear();
  // Walks the numbers in view, not the range between them: the cost follows the rows, and a
  // range of millions lists its first MaximoDeFaltantes numbers and says how many there are.
  std::vector<long long> numeros;
  numeros.reserve(static_cast<std::size_t>(t.Contagem()));
  for (int i = 0; i < t.Contagem(); ++i) {
    const QVariant v = t.ValorNaVisao(i, "ID_NOTA");
    if (!v.isNull()) numeros.push_back(v.toLongLong());
  }
  if (numeros.empty()) return;
  std::sort(numeros.begin(), numeros.end());
  numeros.erase(std::unique(numeros.begin(), numeros.end()), numeros.end());
  std::string linhas;
  long long listados = 0, faltam = 0;
  for (std::size_t i = 1; i < numeros.size(); ++i) {
    faltam += numeros[i] - numeros[i - 1] - 1;
    for (long long n = numeros[i - 1] + 1; n < numeros[i] && listados < MaximoDeFaltantes; ++n, ++listados)
      linhas += std::to_string(n) + "\n";
  }
  memInutilizar->setPlainText(Q(linhas));
  if (faltam > listados)
    Dialogos().Informacao("Faltam " + std::to_string(faltam) + " números entre " + std::to_string(numeros.front()) +
                          " e " + std::to_string(numeros.back()) + "; a lista de inutilização mostra os " +
                          std::to_string(listados) + " primeiros.");
}

QColor TfrmNFE::CorDaLinha(int posicao) const {
  const auto& t = FDm.tblNotasFiscais;
  if (t.Vazia()) return {};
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
  lblQuantidade->setText(QString::number(t.Contagem()));
  const QVariant total = t.Soma("VL_NOTA");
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

void TfrmNFE::btnInutilizarClick() {
  for (auto linhas = Linhas(memInutilizar); !linhas.empty(); linhas = Linhas(memInutilizar)) {
    std::int64_t n = 0;
    const std::string primeira = linhas.front();
    if (!core::LerInteiro(Aparar(primeira), n) || n < INT32_MIN || n > INT32_MAX)
      throw core::EConvertError("'" + primeira + "' is not a valid integer value");
    const bool ok = FDm.InutilizarNumero(static_cast<int>(n));
    Acrescentar(ok ? memSucesso : memErro, primeira);
    linhas.erase(linhas.begin());
    DefinirLinhas(memInutilizar, linhas);
    Pausar(500);
  }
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

void TfrmNFE::ExportarparaXLS1Click() {
  if (FDm.tblNotasFiscais.Vazia()) return;
  std::string arquivo = (PastaSelecionada.empty() ? std::string() : PastaSelecionada + "/") + "output.xls";
  if (!Dialogos().SalvarComo("XLS|*.xls", arquivo)) return;
  GravarPlanilhaXLS(arquivo, "Planilha1", LinhasDaPlanilha());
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
