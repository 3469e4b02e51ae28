// Writing a 990-item NF-e 4.00 with the TXT rendition on, against the same write without it,
// round by round. Prints the time ratio of the two (the TXT is built once from its records: a
// small factor).

#include <string>

#include "bench/Bancada.h"
#include "document/fcNFeW.h"
#include "tests/document/NotasExemplo.h"

namespace {

using namespace fiscorra;

document::TNFe& Documento990() {
  static document::TNFe nfe = [] {
    document::TNFe n;
    test::NFe400(n);
    while (n.Det.Count() < 990) {
      auto& item = test::ItemProduto(n);
      item.infAdProd = "Item " + std::to_string(n.Det.Count());
    }
    return n;
  }();
  return nfe;
}

std::string Escrever(document::TNFe& nfe, bool txt) {
  document::TNFeW w(nfe);
  w.Opcoes.GerarTXTSimultaneamente = txt;
  w.MontarXML();
  benchmark::DoNotOptimize(w.Gerador.ArquivoFormatoXML.data());
  if (w.Gerador.ArquivoFormatoXML.empty()) return "no XML written";
  return w.Gerador.ArquivoFormatoTXT.empty() == !txt ? std::string() : "TXT wrong";
}

void Txt(bench::Confronto& c) {
  document::TNFe& nfe = Documento990();
  c.Trabalho("with TXT", [&nfe] { return Escrever(nfe, true); });
  c.Trabalho("without TXT", [&nfe] { return Escrever(nfe, false); });
  c.Razao("990 items: with TXT / without TXT", "with TXT", "without TXT", bench::kSemMeta,
          "expected below 10");
}

}  // namespace

int main(int argc, char** argv) {
  namespace bench = fiscorra::bench;
  return bench::Executar(argc, argv, [] { bench::Comparar("txt/itens:990", Txt); });
}
