#include "platform/relatorio/RelatorioBandas.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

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

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The text's lines as drawn in a width: line breaks kept, long lines wrapped at blanks (a word
// wider than the width stays whole).
std::vector<QString> QuebrarLinhas(const std::string& texto, const QFontMetricsF& fm, double largura) {
  std::vector<QString> linhas;
  QString t = Q(texto);
  t.remove(QChar('\r'));
  for (const QString& paragrafo : t.split(QChar('\n'))) {
    if (fm.horizontalAdvance(paragrafo) <= largura) {
      linhas.push_back(paragrafo);
      continue;
    }
    QString atual;
    for (const QString& palavra : paragrafo.split(QChar(' '))) {
      QString candidata = atual.isEmpty() ? palavra : atual + QChar(' ') + palavra;
      if (!atual.isEmpty() && fm.horizontalAdvance(candidata) > largura) {
        linhas.push_back(atual);
        atual = palavra;
      } else {
        atual = candidata;
      }
    }
    linhas.push_back(atual);
  }
  return linhas;
}

double AlturaElemento(const TElementoRelatorio& e, double largura);

double AlturaPilha(const std::vector<TElementoRelatorio>& pilha, double largura) {
  double h = 0;
  for (const auto& e : pilha) h += AlturaElemento(e, largura);
  return h;
}

double AlturaElemento(const TElementoRelatorio& e, double largura) {
  using T = TElementoRelatorio::TTipo;
  switch (e.Tipo) {
    case T::Texto: {
      QFontMetricsF fm(CriarQFont(e.Fonte));
      double h = fm.height() * static_cast<double>(QuebrarLinhas(e.Texto, fm, largura).size());
      return std::max(h, static_cast<double>(e.Altura));
    }
    case T::Imagem: {
      double h = e.AlturaCaixa > 0 ? e.AlturaCaixa : e.Imagem.height();
      return std::max(h, static_cast<double>(e.Altura));
    }
    case T::Regua: return 3;
    case T::Espaco: return std::max(0, e.Altura);
    case T::Colunas: {
      double esq = AlturaPilha(e.Esquerda, e.LarguraEsquerda);
      double dir = AlturaPilha(e.Direita, std::max(0.0, largura - e.LarguraEsquerda));
      return std::max({esq, dir, static_cast<double>(e.Altura)});
    }
  }
  return 0;
}

double DesenharElemento(QPainter& p, const TElementoRelatorio& e, double x, double y, double largura);

void DesenharPilha(QPainter& p, const std::vector<TElementoRelatorio>& pilha, double x, double y,
                   double largura) {
  for (const auto& e : pilha) y += DesenharElemento(p, e, x, y, largura);
}

double DesenharElemento(QPainter& p, const TElementoRelatorio& e, double x, double y, double largura) {
  using T = TElementoRelatorio::TTipo;
  double altura = AlturaElemento(e, largura);
  switch (e.Tipo) {
    case T::Texto: {
      QFont f = CriarQFont(e.Fonte);
      QFontMetricsF fm(f);
      p.setFont(f);
      p.setPen(e.Cor);
      double ly = y;
      for (const QString& linha : QuebrarLinhas(e.Texto, fm, largura)) {
        double w = fm.horizontalAdvance(linha);
        double lx = x;
        if (e.Alinhamento == TAlinhamentoTexto::atCentro) lx = x + (largura - w) / 2;
        else if (e.Alinhamento == TAlinhamentoTexto::atDireita) lx = x + largura - w;
        p.drawText(QPointF(lx, ly + fm.ascent()), linha);
        ly += fm.height();
      }
      break;
    }
    case T::Imagem: {
      if (e.Imagem.isNull()) break;
      QSizeF caixa(e.LarguraCaixa > 0 ? e.LarguraCaixa : e.Imagem.width(),
                   e.AlturaCaixa > 0 ? e.AlturaCaixa : e.Imagem.height());
      QSizeF tam = QSizeF(e.Imagem.size()).scaled(caixa, Qt::KeepAspectRatio);
      // The box is centred in the available width, the picture in the box.
      double cx = x + (largura - caixa.width()) / 2 + (caixa.width() - tam.width()) / 2;
      double cy = y + (caixa.height() - tam.height()) / 2;
      p.drawImage(QRectF(QPointF(cx, cy), tam), e.Imagem);
      break;
    }
    case T::Regua: {
      p.setPen(QPen(Qt::black, 1));
      p.drawLine(QPointF(x, y + 1.5), QPointF(x + largura, y + 1.5));
      break;
    }
    case T::Espaco: break;
    case T::Colunas:
      DesenharPilha(p, e.Esquerda, x, y, e.LarguraEsquerda);
      DesenharPilha(p, e.Direita, x + e.LarguraEsquerda, y, std::max(0.0, largura - e.LarguraEsquerda));
      break;
  }
  return altura;
}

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
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested,
                     [&relatorio](QPrinter* pr) { relatorio.DesenharEm(*pr); });
    dlg.exec();
  }
  void Imprimir(const TRelatorioBandas& relatorio, bool mostrarDialogo) override {
    QPrinter printer;
    Configurar(printer, relatorio);
    if (mostrarDialogo) {
      QPrintDialog dlg(&printer);
      if (dlg.exec() != QDialog::Accepted) return;
    }
    relatorio.DesenharEm(printer);
  }

private:
  static void Configurar(QPrinter& printer, const TRelatorioBandas& relatorio) {
    const auto& cfg = ConfigImpressora();
    printer.setCopyCount(cfg.Copias);
    if (!cfg.Impressora.empty()) printer.setPrinterName(Q(cfg.Impressora));
    printer.setDocName(Q(relatorio.Titulo));
  }
};

TSaidaRelatorio* g_saida = nullptr;

}  // namespace

QFont CriarQFont(const TFonteRelatorio& fonte) {
  QFont f(Q(fonte.Nome));
  f.setPixelSize(std::max(1, fonte.Tamanho));
  f.setBold(fonte.Negrito);
  f.setItalic(fonte.Italico);
  return f;
}

double LarguraTexto(const std::string& texto, const TFonteRelatorio& fonte) {
  return QFontMetricsF(CriarQFont(fonte)).horizontalAdvance(Q(texto));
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
  Bandas.emplace_back();
  Bandas.back().Nome = std::move(nome);
  return Bandas.back();
}

int TRelatorioBandas::LarguraPapelMm() const {
  return static_cast<int>(std::lround(LarguraPixels / PixelsPorMilimetro));
}

double TRelatorioBandas::LarguraUtil() const {
  return std::max(1.0, LarguraPapelMm() * PixelsPorMilimetro -
                           (MargemEsquerda + MargemDireita) * PixelsPorMilimetro);
}

double TRelatorioBandas::AlturaConteudo() const {
  double h = 0;
  for (const auto& b : Bandas) h += AlturaPilha(b.Elementos, LarguraUtil());
  return h;
}

void TRelatorioBandas::Desenhar(QPainter& painter) const {
  double x = MargemEsquerda * PixelsPorMilimetro;
  double y = MargemSuperior * PixelsPorMilimetro;
  for (const auto& b : Bandas) {
    for (const auto& e : b.Elementos) y += DesenharElemento(painter, e, x, y, LarguraUtil());
  }
}

void TRelatorioBandas::DesenharEm(QPagedPaintDevice& dispositivo) const {
  // Unlimited height: one page exactly as tall as the contents and the margins.
  double alturaMm = AlturaConteudo() / PixelsPorMilimetro + MargemSuperior + MargemInferior;
  QPageSize papel(QSizeF(LarguraPapelMm(), std::max(1.0, alturaMm)), QPageSize::Millimeter,
                  QStringLiteral("Bobina"), QPageSize::ExactMatch);
  dispositivo.setPageLayout(QPageLayout(papel, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  QPainter painter;
  if (!painter.begin(&dispositivo)) throw std::runtime_error("Não foi possível iniciar a impressão");
  // Painter units become 96-dpi pixels whatever the device's resolution.
  double escala = dispositivo.logicalDpiX() / 96.0;
  painter.scale(escala, escala);
  Desenhar(painter);
  painter.end();
}

void TRelatorioBandas::SalvarPDF(const std::string& arquivo) const {
  QPdfWriter pdf(Q(arquivo));
  pdf.setResolution(96);
  pdf.setTitle(Q(Titulo));
  pdf.setCreator(QStringLiteral("Fiscorra"));
  DesenharEm(pdf);
}

void TRelatorioBandas::SalvarHTML(const std::string& arquivo) const {
  std::ofstream out(arquivo, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Não foi possível criar o arquivo: " + arquivo);
  out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
  GravarEscapado(out, Titulo);
  out << "</title></head><body>\n";
  for (const auto& b : Bandas) GravarPilhaHTML(out, b.Elementos);
  out << "</body></html>\n";
  if (!out) throw std::runtime_error("Falha ao gravar o arquivo: " + arquivo);
}

TConfigImpressora& ConfigImpressora() {
  static TConfigImpressora cfg;
  return cfg;
}

TSaidaRelatorio& SaidaRelatorio() {
  static TSaidaQt qt;
  return g_saida ? *g_saida : qt;
}

void DefinirSaidaRelatorio(TSaidaRelatorio* saida) { g_saida = saida; }

}  // namespace fiscorra::platform
