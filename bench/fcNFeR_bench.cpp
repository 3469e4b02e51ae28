// Reading an NF-e into the document model (TNFeR) against two parsers building their trees of
// the same text, at 1, 10, 100 and 990 items: pugixml (xml_document::load_buffer, a parser near
// the floor of what reading XML costs; goal: at most 4x at 990 items) and libxml2
// (xmlReadMemory; goal: at most 1x). Each size is one comparison of the three, round by round.

#include <libxml/parser.h>

#include <pugixml.hpp>

#include <memory>
#include <string>

#include "bench/Bancada.h"
#include "bench/NotaComItens.h"
#include "document/fcNFe.h"
#include "document/fcNFeR.h"

namespace {

using namespace fiscorra;

void Leitura(bench::Confronto& c, int n) {
  auto texto = std::make_shared<const std::string>(bench::NotaComItens(n));
  c.Trabalho("TNFeR", [texto, n] {
    document::TNFe nfe;
    document::TNFeR leitor(nfe);
    leitor.Leitor.SetArquivo(*texto);
    leitor.InterpretarXML();
    benchmark::DoNotOptimize(nfe);
    return nfe.Det.Count() == n ? std::string() : "read " + std::to_string(nfe.Det.Count()) + " items";
  });
  c.Trabalho("pugixml", [texto] {
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(texto->data(), texto->size());
    benchmark::DoNotOptimize(doc.first_child());
    return r ? std::string() : std::string("pugixml did not parse the text: ") + r.description();
  });
  c.Trabalho("xmlReadMemory", [texto] {
    xmlDocPtr doc = xmlReadMemory(texto->data(), static_cast<int>(texto->size()), "nfe.xml",
                                  nullptr, XML_PARSE_NONET);
    const bool lido = doc != nullptr;
    xmlFreeDoc(doc);
    return lido ? std::string() : "libxml2 did not parse the text";
  });
  const std::string itens = "itens=" + std::to_string(n) + ": ";
  // The goal holds for the full document; small ones are shown for the trend.
  c.Razao(itens + "TNFeR / pugixml's parse", "TNFeR", "pugixml", n == 990 ? 4 : bench::kSemMeta);
  c.Razao(itens + "TNFeR / xmlReadMemory", "TNFeR", "xmlReadMemory", 1);
}

}  // namespace

int main(int argc, char** argv) {
  namespace bench = fiscorra::bench;
  const int r = bench::Executar(argc, argv, [] {
    for (int n : {1, 10, 100, 990})
      bench::Comparar("leitura/itens:" + std::to_string(n), [n](bench::Confronto& c) { Leitura(c, n); });
  });
  xmlCleanupParser();
  return r;
}
