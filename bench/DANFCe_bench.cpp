// A 100-item NFC-e receipt written as PDF, in both item layouts, against a plain QPdfWriter
// page holding the same text lines in the same fonts (goal: at most 2x), and against the same
// receipt with its lines already laid out (only written by the report engine). Prints the
// ratios, says when the first is above its goal, and the cost of one item (from the 1-item and
// the 100-item receipts).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include "bench/Razao.h"
#include "danfe/FscDANFCeBandedFr.h"
#include "danfe/FscDFeReportBanded.h"
#include "platform/relatorio/RelatorioBandas.h"
#include "tests/document/NotasExemplo.h"

namespace {

using namespace fiscorra;

constexpr int kItens = 100;

std::filesystem::path Pasta() {
  static const auto p = [] {
    auto d = std::filesystem::temp_directory_path() / "fiscorra-bench-danfce";
    std::filesystem::create_directories(d);
    return d;
  }();
  return p;
}

document::TNFe NotaComItens(int itens) {
  document::TNFe nfe;
  test::NFCe400(nfe);
  // The key its QR code consults: a receipt prints only the document's own QR code.
  nfe.infNFe.ID = "NFe35190578393592000146650010000006041028190697";
  for (int i = 1; i < itens; ++i) {
    auto& p = test::ItemProduto(nfe).Prod;
    p.xProd = "Produto de teste número " + std::to_string(i + 1);
  }
  return nfe;
}

void BM_Recibo(benchmark::State& state) {
  const document::TNFe nfe = NotaComItens(static_cast<int>(state.range(1)));
  danfe::TFscNFeDANFCeBanded danfe;
  danfe.SetPathPDF(Pasta().string());
  danfe.ImprimeEmUmaLinha = state.range(0) == 1;
  bench::Repetir(state, [&] { danfe.ImprimirDANFEPDF(&nfe); });
}

// The same 100-item page with its lines already laid out, only written: what the receipt
// costs without measuring its lines.
void BM_PaginaPronta(benchmark::State& state) {
  const document::TNFe nfe = NotaComItens(kItens);
  danfe::TFscNFeDANFCeBanded danfe;
  danfe.ImprimeEmUmaLinha = state.range(0) == 1;
  danfe.NotaEmImpressao = &nfe;
  danfe::TFscNFeDANFCeBandedFr form(danfe);
  auto& r = form.rlVenda;
  r.LarguraPixels = danfe.LarguraBobina;
  r.MargemEsquerda = danfe.MargemEsquerda;
  r.MargemDireita = danfe.MargemDireita;
  r.MargemSuperior = danfe.MargemSuperior;
  r.MargemInferior = danfe.MargemInferior;
  form.PrepararVenda();
  const auto arquivo = (Pasta() / "pronta.pdf").string();
  bench::Repetir(state, [&] { r.SalvarPDF(arquivo); });
}

// The receipt's text lines with their fonts, one under the other, as a plain page holds them.
struct LinhaSimples {
  QFont fonte;
  QString texto;
  double y = 0;
};

void ColherLinhas(const std::vector<platform::TElementoRelatorio>& pilha,
                  std::vector<LinhaSimples>& linhas, double& y) {
  using T = platform::TElementoRelatorio::TTipo;
  for (const auto& e : pilha) {
    if (e.Tipo == T::Colunas) {
      ColherLinhas(e.Esquerda, linhas, y);
      ColherLinhas(e.Direita, linhas, y);
    } else if (e.Tipo == T::Texto) {
      const QFont fonte = platform::CriarQFont(e.Fonte);
      const QFontMetricsF fm(fonte);
      for (const QString& t : QString::fromStdString(e.Texto).split(QChar('\n'))) {
        y += fm.height();
        linhas.push_back({fonte, t, y});
      }
    }
  }
}

// The floor of writing the receipt: the same lines drawn on one QPdfWriter page of the roll's
// width, fonts set only where they change.
void BM_PaginaSimples(benchmark::State& state) {
  const document::TNFe nfe = NotaComItens(kItens);
  danfe::TFscNFeDANFCeBanded danfe;
  danfe.ImprimeEmUmaLinha = state.range(0) == 1;
  danfe.NotaEmImpressao = &nfe;
  danfe::TFscNFeDANFCeBandedFr form(danfe);
  form.rlVenda.LarguraPixels = danfe.LarguraBobina;
  form.PrepararVenda();
  std::vector<LinhaSimples> linhas;
  double altura = 0;
  for (const auto& b : form.rlVenda.Bandas) ColherLinhas(b.Elementos, linhas, altura);
  const QString arquivo = QString::fromStdString((Pasta() / "simples.pdf").string());
  const QPageSize papel(QSizeF(form.rlVenda.LarguraPapelMm(), altura / platform::PixelsPorMilimetro + 1),
                        QPageSize::Millimeter, QStringLiteral("Bobina"), QPageSize::ExactMatch);
  bench::Repetir(state, [&] {
    QPdfWriter pdf(arquivo);
    pdf.setResolution(96);
    pdf.setPageLayout(QPageLayout(papel, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter p(&pdf);
    const QFont* atual = nullptr;
    for (const LinhaSimples& l : linhas) {
      if (!atual || !(*atual == l.fonte)) {
        p.setFont(l.fonte);
        atual = &l.fonte;
      }
      p.drawText(QPointF(0, l.y), l.texto);
    }
    p.end();
  });
}

BENCHMARK(BM_Recibo)
    ->ArgsProduct({{0, 1}, {1, kItens}})
    ->ArgNames({"uma_linha", "itens"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaginaPronta)->Arg(0)->Arg(1)->ArgName("uma_linha")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaginaSimples)->Arg(0)->Arg(1)->ArgName("uma_linha")->Unit(benchmark::kMillisecond);

void Razoes(const bench::ReporterComRazao& m) {
  for (const char* forma : {"uma_linha:0", "uma_linha:1"}) {
    const std::string base = std::string("BM_Recibo/") + forma + "/itens:";
    const std::string muitosItens = base + std::to_string(kItens);
    const std::string simples = std::string("BM_PaginaSimples/") + forma;
    const std::string pronta = std::string("BM_PaginaPronta/") + forma;
    const std::string nome = std::to_string(kItens) + "-item receipt (" +
                             (forma[10] == '1' ? "one-line items" : "two-line items") + ")";
    bench::Meta(nome + " / a plain page of its lines", m.Razao(muitosItens, simples), 2,
                "wall time; " + m.Faltas(muitosItens, simples));
    const double um = m.Tempo(base + "1");
    const double muitos = m.Tempo(muitosItens);
    const double r = m.Razao(muitosItens, pronta);
    if (um < 0 || r < 0) continue;
    std::printf("%s / the same page already laid out = %.2f; %.3f ms per item (%s)\n",
                nome.c_str(), r, (muitos - um) / (kItens - 1), m.Faltas(muitosItens, pronta).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const int r = fiscorra::bench::Executar(argc, argv, Razoes, fiscorra::bench::Relogio::Real);
  std::error_code ec;
  std::filesystem::remove_all(Pasta(), ec);
  return r;
}
