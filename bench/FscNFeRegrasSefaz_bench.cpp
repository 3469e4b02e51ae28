// The SEFAZ business rules (ConferirRegrasSefaz, every rule in order) on 10,000 documents,
// against libxml2 parsing the XML of the same documents, round by round. The documents are 100
// NF-e and NFC-e of layout 4.00 (varied number, items and payment), each checked 100 times.
// Prints the time per document and the ratio of the rules to the parse. Quick mode: each
// document once.

#include <libxml/parser.h>

#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "bench/Bancada.h"
#include "core/FscDFeUtil.h"
#include "core/fcConversao.h"
#include "document/fcNFeW.h"
#include "tests/document/NotasExemplo.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"
#include "webservices/regras/FscNFeRegrasSefaz.h"

namespace {

using namespace fiscorra;
using document::TNFe;

constexpr int kModelos = 100;

struct Documentos {
  std::vector<std::unique_ptr<TNFe>> notas;
  std::vector<std::string> xml;
  webservices::TConfiguracoesNFe conf;

  Documentos() {
    for (int i = 0; i < kModelos; ++i) {
      auto nfe = std::make_unique<TNFe>();
      if (i % 2 == 0)
        test::NFe400(*nfe);
      else
        test::NFCe400(*nfe);
      nfe->Ide.nNF = 1000 + i;
      for (int k = 0; k < i % 5; ++k) test::ItemProduto(*nfe);
      const std::string tpEmis = core::TipoEmissaoParaStr(nfe->Ide.tpEmis);
      int codigo = 0;
      std::from_chars(tpEmis.data(), tpEmis.data() + tpEmis.size(), codigo);
      nfe->infNFe.ID = "NFe" + core::MontarChaveAcesso(nfe->Ide.cUF, nfe->Emit.CNPJCPF,
                                                       nfe->Ide.serie, nfe->Ide.dEmi,
                                                       nfe->Ide.nNF, codigo, nfe->Ide.cNF,
                                                       nfe->Ide.modelo);
      document::TNFeW w(*nfe);
      w.MontarXML();
      xml.push_back(w.Gerador.ArquivoFormatoXML);
      notas.push_back(std::move(nfe));
    }
    // The examples are emitted 2019-05-10 14:30; the rules run two minutes later.
    core::DefinirRelogio([] { return core::CodificarDataHora(2019, 5, 10, 14, 32, 0); });
  }
};

Documentos& Docs() {
  static Documentos d;
  return d;
}

void Regras(bench::Confronto& c) {
  Documentos& d = Docs();
  const int documentos = bench::Rapido() ? kModelos : 100 * kModelos;
  auto erros = std::make_shared<std::string>();
  c.Trabalho("rules", [&d, documentos, erros] {
    int falhas = 0;
    for (int i = 0; i < documentos; ++i)
      falhas += webservices::ConferirRegrasSefaz(*d.notas[i % kModelos], d.conf, *erros) ? 0 : 1;
    benchmark::DoNotOptimize(falhas);
    return std::string();
  });
  c.Trabalho("libxml2", [&d, documentos] {
    int lidos = 0;
    for (int i = 0; i < documentos; ++i) {
      const std::string& t = d.xml[static_cast<std::size_t>(i % kModelos)];
      xmlDocPtr doc = xmlReadMemory(t.data(), static_cast<int>(t.size()), "nfe.xml", nullptr,
                                    XML_PARSE_NONET);
      lidos += doc != nullptr;
      xmlFreeDoc(doc);
    }
    return lidos == documentos ? std::string() : "libxml2 did not parse every document";
  });
  const std::string n = std::to_string(documentos);
  c.Razao("rules on " + n + " documents / libxml2 parsing them", "rules", "libxml2");
  c.Linha([documentos](const bench::Resultados& r) {
    return "rules: " + bench::Duracao(r.Tempo("rules") / documentos) + " per document; libxml2 parse: " +
           bench::Duracao(r.Tempo("libxml2") / documentos) + " per document (CPU time)";
  });
}

}  // namespace

int main(int argc, char** argv) {
  namespace bench = fiscorra::bench;
  const int r = bench::Executar(argc, argv, [] { bench::Comparar("regras", Regras); });
  xmlCleanupParser();
  return r;
}
