/*
 * Lays out and draws banded receipts. AlturaElemento and AlturaPilha work out each element's
 * height, and DesenharElemento draws it and advances y by that same height, so the page sized in
 * DesenharEm ends exactly where the drawing ends. Text is broken into lines once per drawing and
 * cached by element address in a TLinhasMedidas shared by the height pass and the draw pass. Fonts
 * and their metrics are cached process-wide in g_metricas under a mutex and cleared when the
 * application object goes away. Output goes to a PDF, a printer or preview through the replaceable
 * TSaidaRelatorio, or to a text-only HTML page.
 */
#include "platform/relatorio/RelatorioBandas.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QString>

namespace fiscorra::platform {

namespace {

// The explicit size keeps embedded NUL bytes instead of stopping at the first one.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Building a font's metrics costs far more than measuring a text with them, and a receipt
// measures thousands of texts in a handful of fonts: each font and its metrics are built once.
using TChaveFonte = std::tuple<std::string, int, bool, bool, bool>;
// The QFont is kept beside its metrics so that drawing can set it on the painter without
// rebuilding it.
struct TFonteMedida {
  QFont fonte;
  QFontMetricsF metricas;
};
std::mutex g_mutexMetricas;
// A std::map never moves its nodes on insert, so the references FonteMedida returns, and the
// pointer TDesenho keeps, stay valid until LimparMetricas clears the map.
std::map<TChaveFonte, TFonteMedida> g_metricas;
// LimparMetricas resets this flag, so a later application object registers the cleanup again.
bool g_limpezaRegistrada = false;

// Fonts must not outlive the application object that owns the font engines.
void LimparMetricas() {
  std::lock_guard<std::mutex> trava(g_mutexMetricas);
  g_metricas.clear();
  g_limpezaRegistrada = false;
}

const TFonteMedida& FonteMedida(const TFonteRelatorio& fonte) {
  std::lock_guard<std::mutex> trava(g_mutexMetricas);
  // The size is clamped the same way as in CriarQFont, so Tamanho 0 and -3 share the entry of size
  // 1.
  TChaveFonte chave{fonte.Nome, std::max(1, fonte.Tamanho), fonte.Negrito, fonte.Italico,
                    fonte.Monoespacada};
  auto it = g_metricas.find(chave);
  if (it != g_metricas.end()) return it->second;
  // The cleanup is registered on the first miss, which is also when the first font gets built.
  if (!g_limpezaRegistrada) {
    qAddPostRoutine(LimparMetricas);
    g_limpezaRegistrada = true;
  }
  QFont f = CriarQFont(fonte);
  QFontMetricsF m(f);
  return g_metricas.emplace(std::move(chave), TFonteMedida{std::move(f), std::move(m)})
      .first->second;
}

const QFontMetricsF& Metricas(const TFonteRelatorio& fonte) { return FonteMedida(fonte).metricas; }

// The box a picture is drawn into: the element's box, a zero side taken from the picture;
// never wider than the space available (a picture at its own size shrinks with its aspect).
QSizeF CaixaImagem(const TElementoRelatorio& e, double largura) {
  // Worked example: a 400x200 picture with no box and 300 pixels available becomes 300x150. A
  // 500x100 box is only narrowed to 300x100, and the picture then keeps its own aspect inside it
  // when it is drawn.
  QSizeF caixa(e.LarguraCaixa > 0 ? e.LarguraCaixa : e.Imagem.width(),
               e.AlturaCaixa > 0 ? e.AlturaCaixa : e.Imagem.height());
  largura = std::max(0.0, largura);
  if (caixa.width() > largura) {
    if (e.LarguraCaixa <= 0 && e.AlturaCaixa <= 0 && caixa.width() > 0)
      caixa.setHeight(caixa.height() * largura / caixa.width());
    caixa.setWidth(largura);
  }
  return caixa;
}

// The dark modules as squares (runs of a row merged) filled in one operation: one fill leaves
// no seams between neighbouring modules when a viewer smooths the edges. Given as rectangles, a
// PDF holds each as one short operator rather than as a path of five points, a third of the
// bytes the page's compression has to go through.
void DesenharModulos(QPainter& p, const QImage& modulos, const QRectF& area) {
  // lado is one module's side in painter units. Heights use the same lado, so the area is expected
  // to be square, which it is for a square image scaled with its aspect kept.
  const double lado = area.width() / modulos.width();
  std::vector<QRectF> escuros;
  for (int y = 0; y < modulos.height(); ++y) {
    int x = 0;
    while (x < modulos.width()) {
      // A gray level of 128 or more counts as light. For example, a row of light, dark, dark,
      // dark, light yields one rectangle that starts at module 1 and is 3*lado wide.
      if (qGray(modulos.pixel(x, y)) >= 128) {
        ++x;
        continue;
      }
      const int inicio = x;
      while (x < modulos.width() && qGray(modulos.pixel(x, y)) < 128) ++x;
      escuros.emplace_back(area.x() + inicio * lado, area.y() + y * lado, (x - inicio) * lado, lado);
    }
  }
  // save and restore keep the pen, brush and hints of the elements drawn after this one. The white
  // fill makes the light modules and the quiet zone white whatever lies underneath.
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(area, Qt::white);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawRects(escuros.data(), static_cast<int>(escuros.size()));
  p.restore();
}

// One line of a text as drawn, with its width when it was measured (-1 when not).
struct TLinha {
  QString texto;
  double largura = -1;
};

// The text's lines as drawn in a width: line breaks kept, long lines wrapped at blanks (a word
// wider than the width stays whole).
std::vector<TLinha> QuebrarLinhas(const std::string& texto, const QFontMetricsF& fm, double largura) {
  std::vector<TLinha> linhas;
  QString t = Q(texto);
  // Carriage returns are dropped before the split on LF, so CR LF ends a line once and a lone CR
  // is simply removed.
  t.remove(QChar('\r'));
  for (const QString& paragrafo : t.split(QChar('\n'))) {
    const double inteiro = fm.horizontalAdvance(paragrafo);
    // A paragraph that fits keeps its measured width, so aligned drawing need not measure it
    // again. An empty paragraph becomes an empty line.
    if (inteiro <= largura) {
      linhas.push_back({paragrafo, inteiro});
      continue;
    }
    QString atual;
    double larguraAtual = -1;
    // Words are added while the joined line stays within the width. A line that holds a single
    // word was never measured alone, so it carries -1 and is measured at draw time when it has to
    // be aligned.
    for (const QString& palavra : paragrafo.split(QChar(' '))) {
      if (atual.isEmpty()) {
        atual = palavra;
        larguraAtual = -1;
        continue;
      }
      QString candidata = atual + QChar(' ') + palavra;
      const double w = fm.horizontalAdvance(candidata);
      // A word wider than the width ends the current line and starts its own. If the next word
      // also fails to fit, that word is pushed whole with width -1.
      if (w > largura) {
        linhas.push_back({atual, larguraAtual});
        atual = palavra;
        larguraAtual = -1;
      } else {
        atual = std::move(candidata);
        larguraAtual = w;
      }
    }
    linhas.push_back({atual, larguraAtual});
  }
  return linhas;
}

// The lines of each text element of one drawing, broken once: the page's height is worked out
// from them and they are then drawn as they stand.
using TLinhasMedidas = std::unordered_map<const TElementoRelatorio*, std::vector<TLinha>>;

const std::vector<TLinha>& LinhasDe(const TElementoRelatorio& e, const QFontMetricsF& fm,
                                    double largura, TLinhasMedidas& medidas) {
  // The cache is keyed by the element's address only, and a hit ignores largura. Within one
  // TLinhasMedidas, each element must therefore be measured and drawn at the same width, which the
  // two passes do.
  auto it = medidas.find(&e);
  if (it == medidas.end()) {
    // The caller's width is trusted only for a single line that fits, and so needs no breaking.
    if (e.LarguraMedida >= 0 && e.LarguraMedida <= largura && e.Texto.find_first_of("\r\n") == std::string::npos)
      it = medidas.emplace(&e, std::vector<TLinha>{{Q(e.Texto), e.LarguraMedida}}).first;
    else
      it = medidas.emplace(&e, QuebrarLinhas(e.Texto, fm, largura)).first;
  }
  return it->second;
}

// Declared ahead because column pairs make AlturaElemento and AlturaPilha call each other.
double AlturaElemento(const TElementoRelatorio& e, double largura, TLinhasMedidas& medidas);

double AlturaPilha(const std::vector<TElementoRelatorio>& pilha, double largura,
                   TLinhasMedidas& medidas) {
  double h = 0;
  for (const auto& e : pilha) h += AlturaElemento(e, largura, medidas);
  return h;
}

double AlturaElemento(const TElementoRelatorio& e, double largura, TLinhasMedidas& medidas) {
  using T = TElementoRelatorio::TTipo;
  switch (e.Tipo) {
    case T::Texto: {
      const QFontMetricsF& fm = Metricas(e.Fonte);
      // Example: 3 lines in a font 12 pixels high give 36; with Altura 40, the element takes 40.
      double h = fm.height() * static_cast<double>(LinhasDe(e, fm, largura, medidas).size());
      return std::max(h, static_cast<double>(e.Altura));
    }
    case T::Imagem:
    case T::QRCode: {
      // With no picture and no box height, only the minimum height counts.
      if (e.Imagem.isNull() && e.AlturaCaixa <= 0) return std::max(0, e.Altura);
      return std::max(CaixaImagem(e, largura).height(), static_cast<double>(e.Altura));
    }
    // A rule always takes 3 pixels, and its 1-pixel line is drawn through the middle, at y + 1.5.
    case T::Regua: return 3;
    case T::Espaco: return std::max(0, e.Altura);
    case T::Colunas: {
      double esq = AlturaPilha(e.Esquerda, e.LarguraEsquerda, medidas);
      // The right stack gets what the left leaves, never less than zero. For example, 290
      // available with LarguraEsquerda 100 gives 190.
      double dir = AlturaPilha(e.Direita, std::max(0.0, largura - e.LarguraEsquerda), medidas);
      return std::max({esq, dir, static_cast<double>(e.Altura)});
    }
  }
  // Reached only for a Tipo value outside the listed ones.
  return 0;
}

// One drawing: the painter, the lines measured for it and the font set last (set again only
// when it changes).
struct TDesenho {
  QPainter& p;
  TLinhasMedidas& medidas;
  // The pointer refers to an entry of g_metricas, which stays put.
  const TFonteMedida* fonte = nullptr;
};

double DesenharElemento(TDesenho& d, const TElementoRelatorio& e, double x, double y, double largura);

void DesenharPilha(TDesenho& d, const std::vector<TElementoRelatorio>& pilha, double x, double y,
                   double largura) {
  for (const auto& e : pilha) y += DesenharElemento(d, e, x, y, largura);
}

double DesenharElemento(TDesenho& d, const TElementoRelatorio& e, double x, double y, double largura) {
  using T = TElementoRelatorio::TTipo;
  QPainter& p = d.p;
  // The returned height comes from AlturaElemento, not from what was drawn, so y advances exactly
  // as the page height was computed.
  double altura = AlturaElemento(e, largura, d.medidas);
  switch (e.Tipo) {
    case T::Texto: {
      const TFonteMedida& f = FonteMedida(e.Fonte);
      const QFontMetricsF& fm = f.metricas;
      // setFont runs only when the font entry changes between consecutive text elements.
      if (d.fonte != &f) {
        p.setFont(f.fonte);
        d.fonte = &f;
      }
      p.setPen(e.Cor);
      double ly = y;
      for (const TLinha& linha : LinhasDe(e, fm, largura, d.medidas)) {
        double lx = x;
        if (e.Alinhamento != TAlinhamentoTexto::atEsquerda) {
          const double w = linha.largura >= 0 ? linha.largura : fm.horizontalAdvance(linha.texto);
          lx = e.Alinhamento == TAlinhamentoTexto::atCentro ? x + (largura - w) / 2 : x + largura - w;
        }
        // drawText places the baseline, so the ascent moves the line's top to ly.
        p.drawText(QPointF(lx, ly + fm.ascent()), linha.texto);
        ly += fm.height();
      }
      break;
    }
    case T::Imagem:
    case T::QRCode: {
      if (e.Imagem.isNull()) break;
      const QSizeF caixa = CaixaImagem(e, largura);
      // Example: a 21x21 module image in a 150x100 box becomes 100x100, 25 pixels in from each
      // side of the box.
      QSizeF tam = QSizeF(e.Imagem.size()).scaled(caixa, Qt::KeepAspectRatio);
      if (tam.isEmpty()) break;
      // The box is centred in the available width, the picture in the box.
      double cx = x + (largura - caixa.width()) / 2 + (caixa.width() - tam.width()) / 2;
      double cy = y + (caixa.height() - tam.height()) / 2;
      if (e.Tipo == T::QRCode) DesenharModulos(p, e.Imagem, QRectF(QPointF(cx, cy), tam));
      else p.drawImage(QRectF(QPointF(cx, cy), tam), e.Imagem);
      break;
    }
    case T::Regua: {
      p.setPen(QPen(Qt::black, 1));
      p.drawLine(QPointF(x, y + 1.5), QPointF(x + largura, y + 1.5));
      break;
    }
    case T::Espaco: break;
    case T::Colunas:
      // Both stacks start at the same y. The caller advances by the pair's height, which is the
      // larger of the two.
      DesenharPilha(d, e.Esquerda, x, y, e.LarguraEsquerda);
      DesenharPilha(d, e.Direita, x + e.LarguraEsquerda, y, std::max(0.0, largura - e.LarguraEsquerda));
      break;
  }
  return altura;
}

// Escapes the characters that are special in HTML text and attributes. LF becomes <br> and CR is
// dropped.
void GravarEscapado(std::ofstream& out, const std::string& s) {
  for (char c : s) {
    switch (c) {
      case '<': out << "&lt;"; break;
      case '>': out << "&gt;"; break;
      case '&': out << "&amp;"; break;
      case '"': out << "&quot;"; break;
      case '\n': out << "<br>"; break;
      case '\r': break;
      default: out << c;
    }
  }
}

// Only texts and rules are written. A column pair writes its left stack and then its right one,
// and images, QR codes and spaces leave nothing.
void GravarPilhaHTML(std::ofstream& out, const std::vector<TElementoRelatorio>& pilha) {
  using T = TElementoRelatorio::TTipo;
  for (const auto& e : pilha) {
    if (e.Tipo == T::Texto) {
      out << "<p>";
      GravarEscapado(out, e.Texto);
      out << "</p>\n";
    } else if (e.Tipo == T::Regua) {
      out << "<hr>\n";
    } else if (e.Tipo == T::Colunas) {
      GravarPilhaHTML(out, e.Esquerda);
      GravarPilhaHTML(out, e.Direita);
    }
  }
}

class TSaidaQt final : public TSaidaRelatorio {
public:
  void Visualizar(const TRelatorioBandas& relatorio) override {
    QPrinter printer;
    Configurar(printer, relatorio);
    QPrintPreviewDialog dlg(&printer);
    // The preview asks for a repaint whenever it renders. Capturing relatorio by reference holds
    // because exec blocks until the dialog closes.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested,
                     [&relatorio](QPrinter* pr) { relatorio.DesenharEm(*pr); });
    dlg.exec();
  }
  void Imprimir(const TRelatorioBandas& relatorio, bool mostrarDialogo) override {
    QPrinter printer;
    Configurar(printer, relatorio);
    if (mostrarDialogo) {
      QPrintDialog dlg(&printer);
      // A cancelled dialog prints nothing and raises no error.
      if (dlg.exec() != QDialog::Accepted) return;
    }
    relatorio.DesenharEm(printer);
  }

private:
  // Reads the process-wide settings at each call. An empty printer name leaves QPrinter's default
  // printer.
  static void Configurar(QPrinter& printer, const TRelatorioBandas& relatorio) {
    const auto& cfg = ConfigImpressora();
    printer.setCopyCount(cfg.Copias);
    if (!cfg.Impressora.empty()) printer.setPrinterName(Q(cfg.Impressora));
    printer.setDocName(Q(relatorio.Titulo));
  }
};

// Not owned; set by DefinirSaidaRelatorio.
TSaidaRelatorio* g_saida = nullptr;

}  // namespace

QFont CriarQFont(const TFonteRelatorio& fonte) {
  QFont f(Q(fonte.Nome));
  // The style hint picks a monospace family when the named one is missing.
  if (fonte.Monoespacada) {
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
  }
  // A pixel size keeps Tamanho in pixels whatever the device's resolution.
  f.setPixelSize(std::max(1, fonte.Tamanho));
  f.setBold(fonte.Negrito);
  f.setItalic(fonte.Italico);
  return f;
}

double LarguraTexto(const std::string& texto, const TFonteRelatorio& fonte) {
  // The text is measured as one line. Line breaks are not split, and no wrapping is done.
  return Metricas(fonte).horizontalAdvance(Q(texto));
}

TElementoRelatorio TElementoRelatorio::CriarTexto(std::string texto, TFonteRelatorio fonte,
                                                  TAlinhamentoTexto alinhamento) {
  TElementoRelatorio e;
  e.Tipo = TTipo::Texto;
  e.Texto = std::move(texto);
  e.Fonte = std::move(fonte);
  e.Alinhamento = alinhamento;
  return e;
}

TElementoRelatorio TElementoRelatorio::CriarImagem(QImage imagem, int largura, int altura) {
  TElementoRelatorio e;
  e.Tipo = TTipo::Imagem;
  e.Imagem = std::move(imagem);
  e.LarguraCaixa = largura;
  e.AlturaCaixa = altura;
  return e;
}

TElementoRelatorio TElementoRelatorio::CriarQRCode(QImage modulos, int largura, int altura) {
  // A QR code is built like an image, and only its type differs.
  TElementoRelatorio e = CriarImagem(std::move(modulos), largura, altura);
  e.Tipo = TTipo::QRCode;
  return e;
}

TElementoRelatorio TElementoRelatorio::CriarRegua() {
  TElementoRelatorio e;
  e.Tipo = TTipo::Regua;
  return e;
}

TElementoRelatorio TElementoRelatorio::CriarEspaco(int altura) {
  TElementoRelatorio e;
  e.Tipo = TTipo::Espaco;
  e.Altura = altura;
  return e;
}

TBandaRelatorio& TRelatorioBandas::AdicionarBanda(std::string nome) {
  // The reference returned points into Bandas, so the next AdicionarBanda, which may reallocate
  // the vector, can leave it dangling.
  Bandas.emplace_back();
  Bandas.back().Nome = std::move(nome);
  return Bandas.back();
}

int TRelatorioBandas::LarguraPapelMm() const {
  // Example: 302 / 3.7795 is about 79.9, which rounds to 80 mm.
  return static_cast<int>(std::lround(LarguraPixels / PixelsPorMilimetro));
}

double TRelatorioBandas::LarguraUtil() const {
  // The rounded paper width is used, not LarguraPixels. For example, 80 mm with margins of 2 and 2
  // gives 76 * 3.7795, about 287.2 pixels. The result is never below 1.
  return std::max(1.0, LarguraPapelMm() * PixelsPorMilimetro -
                           (MargemEsquerda + MargemDireita) * PixelsPorMilimetro);
}

double TRelatorioBandas::AlturaConteudo() const {
  // Each call builds its own line cache, so nothing is kept between calls.
  TLinhasMedidas medidas;
  double h = 0;
  for (const auto& b : Bandas) h += AlturaPilha(b.Elementos, LarguraUtil(), medidas);
  return h;
}

namespace {

// Bands follow one another with no gap. The margins are converted from mm to pixels for the
// starting point.
void DesenharBandas(const TRelatorioBandas& r, QPainter& painter, TLinhasMedidas& medidas) {
  TDesenho d{painter, medidas};
  double x = r.MargemEsquerda * PixelsPorMilimetro;
  double y = r.MargemSuperior * PixelsPorMilimetro;
  const double largura = r.LarguraUtil();
  for (const auto& b : r.Bandas) {
    for (const auto& e : b.Elementos) y += DesenharElemento(d, e, x, y, largura);
  }
}

}  // namespace

void TRelatorioBandas::Desenhar(QPainter& painter) const {
  TLinhasMedidas medidas;
  DesenharBandas(*this, painter, medidas);
}

void TRelatorioBandas::DesenharEm(QPagedPaintDevice& dispositivo) const {
  // Unlimited height: one page exactly as tall as the contents and the margins.
  TLinhasMedidas medidas;
  double conteudo = 0;
  // The same cache then goes to DesenharBandas, so the lines that fixed the page height are the
  // ones drawn.
  for (const auto& b : Bandas) conteudo += AlturaPilha(b.Elementos, LarguraUtil(), medidas);
  // Example: 378 pixels of contents is 100 mm; with top and bottom margins of 5 mm, the page is
  // 110 mm tall.
  double alturaMm = conteudo / PixelsPorMilimetro + MargemSuperior + MargemInferior;
  // The height is at least 1 mm, so a report with no bands still gets a valid page. ExactMatch
  // keeps the custom size instead of snapping to a standard one.
  QPageSize papel(QSizeF(LarguraPapelMm(), std::max(1.0, alturaMm)), QPageSize::Millimeter,
                  QStringLiteral("Bobina"), QPageSize::ExactMatch);
  // The page has no margins of its own, because the report's margins are already in the drawing
  // offsets.
  dispositivo.setPageLayout(QPageLayout(papel, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  QPainter painter;
  if (!painter.begin(&dispositivo)) throw std::runtime_error("Não foi possível iniciar a impressão");
  // Painter units become 96-dpi pixels whatever the device's resolution.
  double escala = dispositivo.logicalDpiX() / 96.0;
  painter.scale(escala, escala);
  DesenharBandas(*this, painter, medidas);
  painter.end();
}

void TRelatorioBandas::SalvarPDF(const std::string& arquivo) const {
  QPdfWriter pdf(Q(arquivo));
  // At 96 dpi, the scale in DesenharEm is 1.
  pdf.setResolution(96);
  pdf.setTitle(Q(Titulo));
  pdf.setCreator(QStringLiteral("Fiscorra"));
  DesenharEm(pdf);
}

void TRelatorioBandas::SalvarHTML(const std::string& arquivo) const {
  // Binary mode writes each "\n" as it stands, with no platform translation.
  std::ofstream out(arquivo, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Não foi possível criar o arquivo: " + arquivo);
  out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
  GravarEscapado(out, Titulo);
  out << "</title></head><body>\n";
  for (const auto& b : Bandas) GravarPilhaHTML(out, b.Elementos);
  out << "</body></html>\n";
  // The stream state is checked once, after every write, so a failure at any point is reported
  // here.
  if (!out) throw std::runtime_error("Falha ao gravar o arquivo: " + arquivo);
}

TConfigImpressora& ConfigImpressora() {
  static TConfigImpressora cfg;
  return cfg;
}

TSaidaRelatorio& SaidaRelatorio() {
  static TSaidaQt qt;
  // A replacement output set through DefinirSaidaRelatorio wins over the built-in Qt output.
  return g_saida ? *g_saida : qt;
}

void DefinirSaidaRelatorio(TSaidaRelatorio* saida) { g_saida = saida; }

}  // namespace fiscorra::platform
