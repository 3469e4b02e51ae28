// A 100-item NFC-e receipt written as PDF, in both item layouts, against the same page with
// its lines already laid out (only written). Prints the receipt's time over the written page's
// and the cost of one item (from the 1-item and the 100-item receipts).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>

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

BENCHMARK(BM_Recibo)
    ->ArgsProduct({{0, 1}, {1, kItens}})
    ->ArgNames({"uma_linha", "itens"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaginaPronta)->Arg(0)->Arg(1)->ArgName("uma_linha")->Unit(benchmark::kMillisecond);

void Razoes(const bench::ReporterComRazao& m) {
  for (const char* forma : {"uma_linha:0", "uma_linha:1"}) {
    const std::string base = std::string("BM_Recibo/") + forma + "/itens:";
    const std::string muitosItens = base + std::to_string(kItens);
    const double um = m.Tempo(base + "1");
    const double muitos = m.Tempo(muitosItens);
    const double r = m.Razao(muitosItens, std::string("BM_PaginaPronta/") + forma);
    if (um < 0 || r < 0) continue;
    std::printf("%d-item receipt (%s) / the same page already laid out = %.2f; %.3f ms per item "
                "(%s)\n",
                kItens, forma[10] == '1' ? "one-line items" : "two-line items", r,
                (muitos - um) / (kItens - 1),
                m.Faltas(muitosItens, std::string("BM_PaginaPronta/") + forma).c_str());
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
