// Hostile texts: n elements opened and n end tags that close none of them (<a><a>...</b></b>),
// the shape that made the element index quadratic, at 56 KB and 448 KB, through every road an
// outside text takes to the readers:
//  - the NF-e reader, with the elements in infNFe and inside an item (det);
//  - the invoice set loading the text (CarregarTexto);
//  - the status-query answer reader (retConsSitNFe).
// Prints, for each road, the time at 448 KB over the time at 56 KB, both sizes run round by
// round: about 8 is linear (64 would be quadratic). Each document ends in an error or reads
// nothing of the elements; the time until then is what is measured. Quick mode: 7 and 56 KB.

#include <memory>
#include <string>

#include "bench/Bancada.h"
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
constexpr const char* kChaves[kCaminhos] = {"infNFe", "det", "CarregarTexto", "retConsSitNFe"};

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

// One run of the road on the text; an error when it raises anything but the fiscal code's own
// exception (a refusal is the expected end).
std::string Percorrer(Caminho caminho, const std::string& texto, webservices::TFscNFe& componente) {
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
        componente.NotasFiscais().Clear();
        componente.NotasFiscais().CarregarTexto(texto);
        break;
      default: {
        const webservices::TRespostaSefaz resposta(texto, {"retConsSitNFe"});
        benchmark::DoNotOptimize(webservices::LerRetConsSitNFe(resposta.Elemento()));
      }
    }
  } catch (const core::Exception&) {
  }
  return {};
}

void Hostil(bench::Confronto& c, Caminho caminho) {
  const int menor = bench::Rapido() ? 7 : 56, maior = 8 * menor;
  auto componente = std::make_shared<webservices::TFscNFe>();
  for (const int kb : {menor, maior}) {
    auto texto = std::make_shared<const std::string>(Texto(caminho, static_cast<std::size_t>(kb) * 1024));
    c.Trabalho(std::to_string(kb) + " KB", [=] { return Percorrer(caminho, *texto, *componente); });
  }
  char oQue[96];
  std::snprintf(oQue, sizeof oQue, "%-18s n-open/n-mismatched-close, %d KB / %d KB", kNomes[caminho],
                maior, menor);
  c.Razao(oQue, std::to_string(maior) + " KB", std::to_string(menor) + " KB", bench::kSemMeta,
          "linear: about 8");
}

}  // namespace

int main(int argc, char** argv) {
  namespace bench = fiscorra::bench;
  return bench::Executar(argc, argv, [] {
    for (int c = 0; c < kCaminhos; ++c)
      bench::Comparar(std::string("hostil/") + kChaves[c],
                      [c](bench::Confronto& x) { Hostil(x, static_cast<Caminho>(c)); });
  });
}
