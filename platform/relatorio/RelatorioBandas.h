#pragma once
// A small banded report engine for receipts on a paper roll: bands of texts, images, rules and
// spaces stacked top-down on one page as tall as its contents, drawn with QPainter into a PDF
// file, a printer or a print preview. Sizes are pixels at 96 dots per inch, margins are mm.
// Text measuring needs a QGuiApplication (QT_QPA_PLATFORM=offscreen without a display).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>

class QPainter;
class QPagedPaintDevice;

namespace fiscorra::platform {

// Pixels per millimetre at 96 dots per inch.
inline constexpr double PixelsPorMilimetro = 3.7795275590551181103;

enum class TAlinhamentoTexto : std::uint8_t { atEsquerda, atCentro, atDireita };

struct TFonteRelatorio {
  std::string Nome = "Arial";
  int Tamanho = 9;  // character height in pixels
  bool Negrito = false;
  bool Italico = false;
  // Text laid out in character columns: when the family is not installed, the system's
  // monospace family stands in for it instead of a proportional one.
  bool Monoespacada = false;
};

QFont CriarQFont(const TFonteRelatorio& fonte);
// Width in pixels of a one-line text in a font. The metrics of each font are built once and
// kept (GUI thread) until the application object goes away.
double LarguraTexto(const std::string& texto, const TFonteRelatorio& fonte);

// One element of a band. Elements of a band stack top-down; a column pair puts two stacks
// side by side (the band is as high as the higher one).
struct TElementoRelatorio {
  enum class TTipo : std::uint8_t { Texto, Imagem, Regua, Espaco, Colunas, QRCode };
  TTipo Tipo = TTipo::Texto;
  // Texto: line breaks start new lines; long lines wrap at blanks.
  std::string Texto;
  TFonteRelatorio Fonte;
  TAlinhamentoTexto Alinhamento = TAlinhamentoTexto::atEsquerda;
  QColor Cor = Qt::black;
  // Texto of one line: its width in its font when whoever made the element measured it (the
  // engine then takes it rather than measure the line again); negative when not measured.
  double LarguraMedida = -1;
  // Imagem: centred and scaled (aspect kept) into a box of LarguraCaixa x AlturaCaixa, or
  // drawn at its own size when the box is 0 x 0. A box (or picture) wider than the space
  // available is narrowed to it; a picture at its own size keeps its aspect.
  // QRCode: Imagem holds the modules, one pixel each (dark = dark module); they are drawn as
  // filled squares, so the code stays sharp at any resolution, in the box as an Imagem.
  QImage Imagem;
  int LarguraCaixa = 0;
  int AlturaCaixa = 0;
  // Espaco: its height; Texto, Imagem: a minimum height.
  int Altura = 0;
  // Colunas: a left stack of LarguraEsquerda pixels and a right stack in the rest.
  std::vector<TElementoRelatorio> Esquerda;
  std::vector<TElementoRelatorio> Direita;
  int LarguraEsquerda = 0;

  static TElementoRelatorio CriarTexto(std::string texto, TFonteRelatorio fonte = {},
                                       TAlinhamentoTexto alinhamento = TAlinhamentoTexto::atEsquerda);
  static TElementoRelatorio CriarImagem(QImage imagem, int largura, int altura);
  static TElementoRelatorio CriarQRCode(QImage modulos, int largura, int altura);
  static TElementoRelatorio CriarRegua();
  static TElementoRelatorio CriarEspaco(int altura);
};

struct TBandaRelatorio {
  std::string Nome;
  std::vector<TElementoRelatorio> Elementos;
  TBandaRelatorio& Adicionar(TElementoRelatorio e) {
    Elementos.push_back(std::move(e));
    return *this;
  }
};

class TRelatorioBandas {
public:
  std::string Titulo;        // print-job title
  int LarguraPixels = 302;   // paper width in pixels
  double MargemEsquerda = 0, MargemDireita = 0, MargemSuperior = 0, MargemInferior = 0;  // mm
  bool MostrarProgresso = false;  // kept for the callers; the engine is fast enough to need none
  std::vector<TBandaRelatorio> Bandas;

  TBandaRelatorio& AdicionarBanda(std::string nome = {});

  // Paper width in whole millimetres (302 pixels give 80 mm).
  int LarguraPapelMm() const;
  // Width available to the bands (paper less the side margins), in pixels.
  double LarguraUtil() const;
  // Height of the contents in pixels, margins excluded.
  double AlturaConteudo() const;
  // Pages the report has once prepared: 1 with any band, 0 without.
  int Preparar() const { return Bandas.empty() ? 0 : 1; }

  // Draws the whole report on a painter whose unit is a 96-dpi pixel.
  void Desenhar(QPainter& painter) const;
  // Sets the device to custom paper of LarguraPapelMm by the contents' height and draws.
  void DesenharEm(QPagedPaintDevice& dispositivo) const;
  // Writes the report as a one-page PDF; raises core-free std::runtime_error on failure.
  void SalvarPDF(const std::string& arquivo) const;
  // Writes the report's texts as a simple HTML page.
  void SalvarHTML(const std::string& arquivo) const;
};

// Process-wide printer settings, as on the report platform: the last request that set them wins.
struct TConfigImpressora {
  int Copias = 1;
  std::string Impressora;  // empty = the default printer
};
TConfigImpressora& ConfigImpressora();

// Where a report goes on screen or paper; tests replace it (DefinirSaidaRelatorio).
class TSaidaRelatorio {
public:
  virtual ~TSaidaRelatorio() = default;
  virtual void Visualizar(const TRelatorioBandas& relatorio) = 0;
  virtual void Imprimir(const TRelatorioBandas& relatorio, bool mostrarDialogo) = 0;
};
// The output in use: the one set last, else the Qt one (QPrintPreviewDialog, QPrinter).
TSaidaRelatorio& SaidaRelatorio();
// nullptr restores the Qt output. The object is not owned.
void DefinirSaidaRelatorio(TSaidaRelatorio* saida);

}  // namespace fiscorra::platform
