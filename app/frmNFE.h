#pragma once
// The main window: folder loading into the invoice list, filters, footer, row colours, the
// list of missing numbers and the operator's actions.

#include <QAbstractTableModel>
#include <QColor>
#include <QMainWindow>

#include <functional>
#include <string>
#include <vector>

#include "app/MapaDeChaves.h"
#include "app/PlanilhaXLS.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace fiscorra::document {
struct TSituacaoNFe;
}
namespace fiscorra::webservices {
class NotaFiscal;
}

namespace fiscorra::app {

class TdtmNFE;
class TfrmNFE;

// The grid's model: the invoice list's rows in view, nine columns.
class TModeloNotas : public QAbstractTableModel {
 public:
  TModeloNotas(TfrmNFE& form, TdtmNFE& dm);  // owned by the form
  int rowCount(const QModelIndex& pai = {}) const override;
  int columnCount(const QModelIndex& pai = {}) const override;
  QVariant data(const QModelIndex& indice, int papel) const override;
  QVariant headerData(int secao, Qt::Orientation orientacao, int papel) const override;
  void Recarregar();         // the rows in view again (after they were ordered or filtered)
  void AcrescentarLinhas();  // rows appended to the view since the last call

 private:
  TfrmNFE& FForm;
  TdtmNFE& FDm;
  int FLinhas = 0;  // rows the view was told about
};

// Brazilian texts: "1.234,56" and "R$ 1.234,56".
std::string FormatarValorBr(double valor);

class TfrmNFE : public QMainWindow {
  Q_OBJECT

 public:
  static const std::vector<std::string>& ColunasDaGrade();

  explicit TfrmNFE(TdtmNFE& dm, QWidget* dono = nullptr);
  ~TfrmNFE() override;

  TdtmNFE& Dm() { return FDm; }
  std::string PastaSelecionada;
  // The pause between two numbers of the voiding loop (tests shorten it). The window answers
  // during it, so "Parar" is heard.
  std::function<void(int ms)> Pausar;
  // How often, in milliseconds, a load shows its new rows, the footer and its count (tests make
  // it every file); the window answers at least this often during a load.
  int IntervaloDaCarga = 250;

  // --- Handlers ---
  void FormShow();
  void CarregarNotasFiscais1Click();
  void CarregarPasta(const std::string& pasta);  // steps after the picker
  void Filtrar();
  void GerarInutilizadas();
  // Longest list of missing numbers written into the "Inutilizar" memo at once.
  static constexpr long long MaximoDeFaltantes = 10000;
  // Unreadable files of the last load whose numbers could not be recovered: a number listed
  // as missing may be one of theirs.
  std::vector<std::string> ArquivosSemNumero;
  // Most unreadable files named one by one in the message at the end of a load.
  static constexpr std::size_t MaximoDeFalhasListadas = 100;
  // Most memory a load leaves free in the program's heap for the next load to reuse; past it,
  // the free pages go back to the system.
  static constexpr std::size_t MaximoLivreRetido = std::size_t{512} << 20;
  // Background of a row in view; invalid when nothing is changed.
  QColor CorDaLinha(int posicao) const;

  void btnConsultarClick();
  void btnImprimirClick();
  void btnEnviarClick();
  void Button2Click();
  void btnInutilizarClick();
  void btnPararClick();  // stops the voiding loop before its next number
  void Button1Click();
  void ExportarparaXLS1Click();
  void Configuraes1Click();
  void VerificarConexo1Click();
  void Sair1Click();

  // The rows in view as the spreadsheet holds them (title row first).
  std::vector<TLinhaXLS> LinhasDaPlanilha() const;
  // The file the export proposes: "notas-<folder>-<YYYY-MM-DD>.xls" in the user's documents
  // (else home) folder, never inside the invoice folder.
  std::string PlanilhaProposta() const;
  void AtualizarVisao();  // model, footer, detail page
  // The row of this access key as its invoice stands now (protocol, cancellation, colour,
  // values, filter membership), with the footer and the detail page; a key with no row gets one
  // when the set holds an invoice of it.
  void AtualizarLinhaDaChave(const std::string& chave);
  void AtualizarRodape();
  void AjustarColunas();  // columns sized to their content

  // --- Controls ---
  QButtonGroup* radAmbiente = nullptr;
  QCheckBox* chkEmitida = nullptr;
  QComboBox* edtEmissao = nullptr;
  QTableView* grdNotasFiscais = nullptr;
  TModeloNotas* Modelo = nullptr;
  QCheckBox* chkConfirmada = nullptr;
  QComboBox* cbIdDest = nullptr;
  QComboBox* cbIndIEDest = nullptr;
  QCheckBox* chkValida = nullptr;
  QLineEdit* edtVersao = nullptr;
  QLabel* lblPrimeira = nullptr;
  QLabel* lblUltima = nullptr;
  QLabel* lblQuantidade = nullptr;
  QLabel* lblTotal = nullptr;
  QLabel* StatusPainel0 = nullptr;
  QLabel* StatusPainel1 = nullptr;
  QPlainTextEdit* memInutilizar = nullptr;
  QPlainTextEdit* memErro = nullptr;
  QPlainTextEdit* memSucesso = nullptr;
  QPushButton* btnConsultar = nullptr;
  QPushButton* btnTransmitir = nullptr;
  QPushButton* btnImprimir = nullptr;
  QPushButton* btnEnviar = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* btnInutilizar = nullptr;
  QPushButton* btnParar = nullptr;
  QPushButton* Button1 = nullptr;
  QLabel* StatusMensagem = nullptr;     // what the last action did, and what long work is doing
  // Counts the files of a load; moves while a SEFAZ call runs or an e-mail goes out.
  QProgressBar* StatusProgresso = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void MontarTela();
  void MostrarLinhasNovas();
  // The row of an invoice's key: a new one, or (a key already shown) the one it has, filled
  // again from the invoice the program uses for that key.
  // `chave`: the invoice's access key (ChaveDeAcesso), which every caller already has.
  void IncluirLinha(webservices::NotaFiscal& nota, const std::string& chave);
  void PreencherLinha(const webservices::NotaFiscal& nota, const std::string& chave);  // the row being edited
  // The row's legal status in the grid's and the export's words ("Cancelada", "Denegada", "Sem
  // protocolo", "Assinatura inválida", "Arquivos em conflito" ...); empty only for a sale, a row
  // "Valor total" sums (`venda`).
  static QString SituacaoDaLinha(const webservices::NotaFiscal& nota, const document::TSituacaoNFe& situacao,
                                 bool conflito, bool venda);
  void AtualizarStatusEmitente();
  // The actions that start work are off while a load, a SEFAZ call or the voiding loop runs.
  void AtualizarAcoes();
  // The status bar's bar for work that only moves it (a SEFAZ call, an e-mail going out).
  void AtualizarIndicador();
  QString FUltimoAviso;  // the data module's last word, said again after a SEFAZ call
  bool Ocupada() const;
  static QString LinhasRecusadas(std::size_t n);
  // What the unreadable files without a recovered number mean for the voiding list.
  QString AvisoDeArquivosSemNumero() const;
  TdtmNFE& FDm;
  bool FCarregando = false;    // a folder load is running
  bool FInutilizando = false;  // the voiding loop is running
  bool FParar = false;         // "Parar" was pressed
  bool FInterromperCarga = false;  // the window was closed during a load
  // Access key -> place of its row among the list's kept rows (TTabelaMemoria::AlterarLinha).
  TMapaDeChaves<int> FLinhaDaChave;
  // The list's fields the row fill sets, by index (the data module makes them once, before the
  // window).
  const std::vector<int> FCamposDaLinha;
  std::vector<QWidget*> FAcoes;     // disabled while busy
  std::vector<QAction*> FAcoesMenu;
};

}  // namespace fiscorra::app
