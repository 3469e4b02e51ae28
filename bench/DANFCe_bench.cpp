// A 100-item NFC-e receipt written as PDF, in both item layouts, against a plain QPdfWriter
// page holding the same text lines in the same fonts (goal: at most 1.3x in CPU time), and
// against the same receipt with its lines already laid out (only written by the report
// engine). Each layout is one comparison, round by round, with the 1-item receipt beside it
// for the cost of one item.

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

#include "bench/Bancada.h"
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

// The receipt and its references in one item layout (`umaLinha`): the receipt of 1 and of 100
// items, the same 100-item page already laid out (what the receipt costs without measuring its
// lines), and the floor of writing it: the same lines drawn on one QPdfWriter page of the
// roll's width, fonts set only where they change.
void Recibo(bench::Confronto& c, bool umaLinha) {
  struct Estado {
    document::TNFe um = NotaComItens(1), muitos = NotaComItens(kItens);
    danfe::TFscNFeDANFCeBanded danfe, pronto;
    std::unique_ptr<danfe::TFscNFeDANFCeBandedFr> form;
    std::vector<LinhaSimples> linhas;
    double altura = 0;
  };
  auto e = std::make_shared<Estado>();
  e->danfe.SetPathPDF(Pasta().string());
  e->danfe.ImprimeEmUmaLinha = umaLinha;
  e->pronto.ImprimeEmUmaLinha = umaLinha;
  e->pronto.NotaEmImpressao = &e->muitos;
  e->form = std::make_unique<danfe::TFscNFeDANFCeBandedFr>(e->pronto);
  auto& r = e->form->rlVenda;
  r.LarguraPixels = e->pronto.LarguraBobina;
  r.MargemEsquerda = e->pronto.MargemEsquerda;
  r.MargemDireita = e->pronto.MargemDireita;
  r.MargemSuperior = e->pronto.MargemSuperior;
  r.MargemInferior = e->pronto.MargemInferior;
  e->form->PrepararVenda();
  for (const auto& b : r.Bandas) ColherLinhas(b.Elementos, e->linhas, e->altura);
  if (e->linhas.empty()) throw std::runtime_error("the receipt has no text lines");

  // The PDF a run wrote: it must be there and hold something.
  const auto escrito = [](const std::filesystem::path& arquivo) {
    std::error_code erro;
    const auto tamanho = std::filesystem::file_size(arquivo, erro);
    std::filesystem::remove(arquivo, erro);
    return tamanho > 0 ? std::string() : "no PDF written: " + arquivo.string();
  };
  c.Trabalho("receipt/itens:1", [=] {
    e->danfe.ImprimirDANFEPDF(&e->um);
    return escrito(e->danfe.ArquivoPDF());
  });
  c.Trabalho("receipt/itens:" + std::to_string(kItens), [=] {
    e->danfe.ImprimirDANFEPDF(&e->muitos);
    return escrito(e->danfe.ArquivoPDF());
  });
  c.Trabalho("laid out", [=] {
    const auto arquivo = Pasta() / "pronta.pdf";
    e->form->rlVenda.SalvarPDF(arquivo.string());
    return escrito(arquivo);
  });
  c.Trabalho("plain page", [=] {
    const auto arquivo = Pasta() / "simples.pdf";
    const QPageSize papel(QSizeF(e->form->rlVenda.LarguraPapelMm(),
                                 e->altura / platform::PixelsPorMilimetro + 1),
                          QPageSize::Millimeter, QStringLiteral("Bobina"), QPageSize::ExactMatch);
    {
      QPdfWriter pdf(QString::fromStdString(arquivo.string()));
      pdf.setResolution(96);
      pdf.setPageLayout(QPageLayout(papel, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
      QPainter p(&pdf);
      const QFont* atual = nullptr;
      for (const LinhaSimples& l : e->linhas) {
        if (!atual || !(*atual == l.fonte)) {
          p.setFont(l.fonte);
          atual = &l.fonte;
        }
        p.drawText(QPointF(0, l.y), l.texto);
      }
      p.end();
    }
    return escrito(arquivo);
  });
  const std::string muitos = "receipt/itens:" + std::to_string(kItens);
  const std::string nome = std::to_string(kItens) + "-item receipt (" +
                           (umaLinha ? "one-line items" : "two-line items") + ")";
  c.Razao(nome + " / a plain page of its lines", muitos, "plain page", 1.3);
  c.Razao(nome + " / the same page already laid out", muitos, "laid out");
  c.Linha([=](const bench::Resultados& r) {
    return nome + ": " +
           bench::Numero((r.Tempo(muitos) - r.Tempo("receipt/itens:1")) * 1e3 / (kItens - 1)) +
           " ms per item (CPU time, from the 1-item and the " + std::to_string(kItens) +
           "-item receipts)";
  });
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  namespace bench = fiscorra::bench;
  const int r = bench::Executar(argc, argv, [] {
    bench::Comparar("recibo/uma_linha:0", [](bench::Confronto& c) { Recibo(c, false); });
    bench::Comparar("recibo/uma_linha:1", [](bench::Confronto& c) { Recibo(c, true); });
  });
  std::error_code ec;
  std::filesystem::remove_all(Pasta(), ec);
  return r;
}
