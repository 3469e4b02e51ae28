// Hostile texts: n elements opened and n end tags that close none of them (<a><a>...</b></b>),
// the shape that made the element index quadratic, at 56 KB and 448 KB, through every road an
// outside text takes to the readers:
//  - the NF-e reader, with the elements in infNFe and inside an item (det);
//  - the invoice set loading the text (CarregarTexto);
//  - the status-query answer reader (retConsSitNFe).
// Prints, for each road, the time at 448 KB over the time at 56 KB: about 8 is linear (64
// would be quadratic). Each document ends in an error or reads nothing of the elements; the
// time until then is what is measured.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/Razao.h"
#include "core/FscDFeException.h"
#include "document/fcNFe.h"
#include "document/fcNFeR.h"
#include "webservices/componente/FscNFe.h"
#include "webservices/notas/FscNFeNotasFiscais.h"
#include "webservices/mensagens/fcRetConsSitNFe.h"

namespace {

using namespace fiscorra;

constexpr const char* kNs = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kId = "NFe35190511222333000181550010000012341123456780";

// n "<a>" then n "</b>": seven bytes a pair.
std::string Forma(std::size_t bytes) {
  const std::size_t n = bytes / 7;
  std::string s;
  s.reserve(7 * n);
  for (std::size_t i = 0; i < n; ++i) s += "<a>";
  for (std::size_t i = 0; i < n; ++i) s += "</b>";
  return s;
}

std::string Documento(const std::string& dentroDoInfNFe) {
  return std::string("<NFe xmlns=\"") + kNs + "\"><infNFe versao=\"4.00\" Id=\"" + kId + "\">" +
         dentroDoInfNFe + "<total><ICMSTot><vNF>1.00</vNF></ICMSTot></total></infNFe></NFe>";
}

enum Caminho { kNoInfNFe, kNoItem, kCarregarTexto, kRespostaConsulta, kCaminhos };
constexpr const char* kNomes[kCaminhos] = {"TNFeR, in infNFe", "TNFeR, in an item", "CarregarTexto",
                                           "retConsSitNFe"};

std::string Texto(Caminho c, std::size_t bytes) {
  const std::string forma = Forma(bytes);
  switch (c) {
    case kNoInfNFe:
    case kCarregarTexto:
      return Documento(forma);
    case kNoItem:
      return Documento("<det nItem=\"1\"><prod>" + forma + "</prod></det>");
    default:
      return std::string("<retConsSitNFe versao=\"4.00\" xmlns=\"") + kNs +
             "\"><tpAmb>2</tpAmb><cStat>100</cStat><xMotivo>ok</xMotivo>" + forma + "<chNFe>" +
             (kId + 3) + "</chNFe></retConsSitNFe>";
  }
}

void BM_Hostil(benchmark::State& state) {
  const auto caminho = static_cast<Caminho>(state.range(1));
  const std::string texto = Texto(caminho, static_cast<std::size_t>(state.range(0)) * 1024);
  static webservices::TFscNFe* componente = new webservices::TFscNFe();
  for (auto _ : state) {
    try {
      switch (caminho) {
        case kNoInfNFe:
        case kNoItem: {
          document::TNFe nfe;
          document::TNFeR leitor(nfe);
          leitor.Leitor.SetArquivo(texto);
          leitor.InterpretarXML();
          benchmark::DoNotOptimize(nfe);
          break;
        }
        case kCarregarTexto:
          componente->NotasFiscais().Clear();
          componente->NotasFiscais().CarregarTexto(texto);
          break;
        default: {
          const webservices::TRespostaSefaz resposta(texto, {"retConsSitNFe"});
          benchmark::DoNotOptimize(webservices::LerRetConsSitNFe(resposta.Elemento()));
        }
      }
    } catch (const core::Exception&) {
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * texto.size()));
}

BENCHMARK(BM_Hostil)
    ->ArgsProduct({{56, 448}, {kNoInfNFe, kNoItem, kCarregarTexto, kRespostaConsulta}})
    ->Unit(benchmark::kMillisecond);

void Razoes(const bench::ReporterComRazao& m) {
  for (int c = 0; c < kCaminhos; ++c) {
    const std::string s = "/" + std::to_string(c);
    const double r = m.Razao("BM_Hostil/448" + s, "BM_Hostil/56" + s);
    if (r >= 0)
      std::printf("%-18s n-open/n-mismatched-close, 448 KB / 56 KB = %.1f (linear: about 8)\n",
                  kNomes[c], r);
  }
}

}  // namespace

int main(int argc, char** argv) { return fiscorra::bench::Executar(argc, argv, Razoes); }
