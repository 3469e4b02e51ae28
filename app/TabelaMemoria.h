#pragma once
// In-memory table of the program: typed fields, rows, a current row, a text filter of
// "FIELD=value" / "FIELD <> ''" terms joined by AND, an index field, aggregates over the rows
// in view, and the XML data packet used to keep a table in a file.

#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fiscorra::app {

// The whole file as bytes; raises core::Exception when it cannot be read.
std::string LerArquivoInteiro(const std::string& arquivo);
// The whole of a regular file of at most `limite` bytes. Anything else (a folder, a FIFO, a
// device, a link to one) is refused without waiting on it, and so is a larger file; the
// message says why, without the path (callers name the file). `comumNaListagem`: the folder's
// listing already found a regular file there (following a link, as the check before opening
// would), so that check is spared; the opened file's type is checked all the same.
std::string LerArquivoComum(const std::string& arquivo, std::uintmax_t limite, bool comumNaListagem = false);

enum class TTipoCampo : std::uint8_t { ftTexto, ftInteiro, ftDataHora, ftData, ftMoeda, ftBooleano };

struct TCampo {
  std::string Nome;
  TTipoCampo Tipo = TTipoCampo::ftTexto;
  int Tamanho = 0;
  std::string Rotulo;
  int Largura = 0;
  bool Visivel = true;
  bool Calculado = false;  // computed, never kept in the data packet
};

enum class TEstadoTabela : std::uint8_t { dsInativa, dsNavegando, dsEditando, dsIncluindo };

class TTabelaMemoria {
 public:
  // A row as it is edited: one value per field.
  using TLinha = std::vector<QVariant>;

  std::vector<TCampo> Campos;
  std::string NomeCampoIndice;  // rows in view are ordered by it (case-insensitive name)

  // Events (empty = none).
  std::function<void()> AposIncluir, AposGravar, AposApagar;
  std::function<void()> AoMudarDados;  // current row or one of its values changed
  // Fills the calculated fields of the row being posted, or of the current row when one of
  // them is read (a row posted in a batch is calculated only when read: a folder load then
  // runs it for the rows the operator looks at, not for every row).
  std::function<void(TTabelaMemoria&)> AoCalcularCampos;

  void CriarVazia();  // drops every row and opens the table
  void Fechar();
  bool Aberta() const { return FEstado != TEstadoTabela::dsInativa; }
  TEstadoTabela Estado() const { return FEstado; }

  int IndiceCampo(std::string_view nome) const;  // -1 when absent (case-insensitive)
  const TCampo& Campo(const std::string& nome) const;

  // Filter text; empty or "1=1" shows every row. Raises core::Exception for a term that is
  // not understood, leaving the previous filter in force.
  void DefinirFiltro(const std::string& filtro);
  const std::string& Filtro() const { return FFiltro; }

  // --- Rows in view (filtered and ordered); a closed table counts as empty ---
  int Contagem() const { return static_cast<int>(FVisao.size()); }
  bool Vazia() const { return FVisao.empty(); }
  int Posicao() const { return FPosicao; }  // position of the current row in view, -1 none
  void IrPara(int posicao);
  void Primeiro() { IrPara(0); }
  void Ultimo() { IrPara(Contagem() - 1); }
  bool Localizar(const std::string& campo, const QVariant& valor);
  QVariant ValorNaVisao(int posicao, const std::string& campo) const;
  // The same by the field's index (IndiceCampo), for a walk over many rows.
  QVariant ValorNaVisao(int posicao, int campo) const;
  // The values of several fields (by index) of the view's row `posicao`, into `valores` in the
  // order of `campos`: the row's kept values are walked once for all of them. With
  // `tamanhosDosTextos`, a text is not made: its length in UTF-16 units goes there in its place
  // (its value stays null), and -1 for every other field.
  void ValoresNaVisao(int posicao, const std::vector<int>& campos, std::vector<QVariant>& valores,
                      std::vector<qsizetype>* tamanhosDosTextos = nullptr) const;
  // The positions of the view (0 to Contagem() - 1) in the order their rows are kept: a walk over
  // every row in view that does not care for the view's order reads the rows' bytes in the order
  // they lie in memory instead of jumping between them.
  std::vector<int> PosicoesNaOrdemGuardada() const;

  // --- Current row ---
  QVariant Valor(const std::string& campo) const;
  std::string Texto(const std::string& campo) const;
  long long Inteiro(const std::string& campo) const;
  void DefinirValor(std::string_view campo, const QVariant& valor);
  // The same by the field's index (IndiceCampo), for a caller that fills many rows.
  void DefinirValor(int campo, QVariant valor);

  // A batch of appended rows (a folder load): while it is open, each posted new row joins the
  // end of the view when it passes the filter, and the aggregates follow it; the view is
  // ordered once, by ConcluirLote. Keeps the cost of a load linear in its rows.
  void IniciarLote();
  void ConcluirLote();
  bool EmLote() const { return FLote; }

  // Rows kept, in view or not; a row's place among them (0-based) stays while the table is open.
  int QuantidadeDeLinhas() const { return static_cast<int>(FLinhas.size()); }
  // Changes the kept row at `linha` (in view or not): `preencher` sets its values through
  // DefinirValor, as for a row being edited. The row is then posted: the filter, the order and
  // the aggregates follow it (in a batch, when the batch ends), its calculated fields are worked
  // out when next read, and the current row stays the current one. A failure in `preencher`
  // leaves the row as it was.
  void AlterarLinha(int linha, const std::function<void()>& preencher);

  void Incluir();  // appends an empty row being inserted
  void Editar();
  void Gravar();   // posts the row being inserted or edited
  void Cancelar();
  void Apagar();   // deletes the current row

  // --- Aggregates over the rows in view (null when empty) ---
  QVariant Soma(const std::string& campo) const;
  // How many rows in view have a value in the field (the rows Soma sums).
  int ContarNaoNulos(const std::string& campo) const;
  QVariant Minimo(const std::string& campo) const;
  QVariant Maximo(const std::string& campo) const;

  // --- XML data packet ---
  // The rows, and the current one (when browsing) in PARAMS LINHA_ATUAL, which loading makes
  // the current row again.
  std::string PacoteXml() const;
  void CarregarPacoteXml(const std::string& xml);  // raises core::Exception when malformed
  void SalvarEmArquivo(const std::string& arquivo) const;
  void CarregarDeArquivo(const std::string& arquivo);

 private:
  bool PassaFiltro(int linha) const;
  void Reconstruir(int linhaAtual);
  // The view put in the order of the index field, `linhaAtual` current again.
  void Ordenar(int linhaAtual);
  void Avisar() { if (AoMudarDados) AoMudarDados(); }
  // The value of a field of a kept row (the row being edited as it stands).
  QVariant Celula(int linha, int campo) const;
  // The same when it is a whole number or null (`n` empty), read without making a value; false
  // for a value of any other type.
  bool NumeroGuardado(int linha, int campo, std::optional<long long>& n) const;
  // The current row's, edited or not.
  QVariant ValorAtual(int campo) const;
  // The kept row `linha` opened for editing, and the edited row kept again.
  void Abrir(int linha);
  void Guardar();
  void CalcularLinhaAtual();

  // Sum (money in ten-thousandths, integers as they are), minimum and maximum of one field
  // over the rows in view, kept until the view changes other than by an appended row.
  struct TAgregado {
    long long soma = 0;
    int naoNulos = 0;
    bool somaInteira = false;
    QVariant minimo, maximo;
  };
  const TAgregado& Agregado(int campo) const;
  static void Acumular(TAgregado& a, const QVariant& v);

  struct TTermo {
    int campo = -1;  // -1: always true
    bool naoVazio = false;
    QVariant valor;
  };
  // The rows kept, each packed into one block of bytes (TLinhaGuardada in the source): a folder
  // of a year of invoices is hundreds of thousands of rows, and a row of values of their own
  // took several times the bytes of its values. The row being edited (FLinhaEditada) is open in
  // FAberta; its kept bytes stay as they were until it is posted, so cancelling drops it.
  std::vector<std::string> FLinhas;
  std::vector<int> FVisao;  // indexes into FLinhas
  std::vector<TTermo> FTermos;
  std::string FFiltro;
  int FPosicao = -1;
  int FLinhaEditada = -1;
  TLinha FAberta;
  TEstadoTabela FEstado = TEstadoTabela::dsInativa;
  bool FLote = false;
  // A kept row changed during the batch: its place in the view, and the totals, are judged
  // again when the batch ends.
  bool FLoteAlterado = false;
  bool FCalculando = false;
  mutable std::vector<std::pair<int, TAgregado>> FAgregados;
};

}  // namespace fiscorra::app
