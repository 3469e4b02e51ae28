// The component's invoice set loading documents, against libxml2 parsing the same texts, each
// comparison round by round:
//  - 10,000 NFC-e files loaded one by one (CarregarArquivo) against reading each file and
//    building its libxml2 tree; goal: at most 3x;
//  - one text holding 2,500 / 5,000 documents (CarregarTexto): the time must grow linearly
//    (5000 / 2500 about 2), also shown against libxml2 parsing each document of the text.
// Memory, each figure in a fresh run of this program (bench/Memoria.h):
//  - 40,000 NFC-e files loaded: what stays resident, over the files' size (goal: at most 1.3);
//  - one file of about 200 MB loaded, peak resident memory over the file's size (goal: at most
//    2.5), NF-e of 990 items each (the most the layout allows), for three kinds of items: the
//    reader fixture's rich items (about 1.5 KB of XML each) and two kinds of short ones
//    (about 500 and 770 B);
//  - a year of a busy shop: one text of 300,000 NFC-e (CarregarTexto): the peak memory the
//    load adds and what stays, over the text's size, and the time per document, against
//    libxml2 parsing the first 10,000 of them in the same run.
// Quick mode: a hundredth of the loads' sizes; 100 files, 1 MB files and 300 documents for the
// memory.

#include <libxml/parser.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/Arquivos.h"
#include "bench/Bancada.h"
#include "bench/Memoria.h"
#include "bench/PastaTemporaria.h"
#include "document/fcNFeR.h"
#include "webservices/componente/FscNFe.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

namespace {

namespace fs = std::filesystem;
using namespace fiscorra;

// A size of the full run, or a hundredth of it in quick mode.
int Tamanho(int n) { return bench::Rapido() ? n / 100 : n; }

// The NFC-e fixture (another system's layout) with its number i, so every file differs.
std::string NFCe(int i) {
  static const std::string modelo = bench::Fixture("document/data/leitor-nfce-400.xml");
  std::string t = modelo;
  const std::string n = "<nNF>777</nNF>";
  t.replace(t.find(n), n.size(), "<nNF>" + std::to_string(i) + "</nNF>");
  return t;
}

std::string SemDeclaracao(const std::string& t) {
  const auto p = t.find("?>");
  return t.substr(t.find('<', p == std::string::npos ? 0 : p + 2));
}

// The items of the large files, each without its start tag.
enum class TipoItem { Fixture, Curto, Medio };

std::vector<std::string> ItensDoFixture(const std::string& proc) {
  std::vector<std::string> dets;
  const auto inicio = proc.find("<det nItem=\"1\">");
  const auto fim = proc.rfind("</det>") + 6;
  for (auto i = inicio; i < fim;) {
    const auto f = proc.find("</det>", i) + 6;
    const std::string d = proc.substr(i, f - i);
    dets.push_back(d.substr(d.find('>') + 1));
    i = proc.find("<det ", f);
    if (i == std::string::npos) break;
  }
  return dets;
}

// Short items as shops issue them: a Simples Nacional sale without taxes to show (about 500 B
// of XML) and a taxed one with ICMS, PIS and COFINS (about 770 B).
const char* const kItemCurto =
    "<prod><cProd>1234</cProd><cEAN>SEM GTIN</cEAN><xProd>ARROZ TIPO 1 5KG</xProd>"
    "<NCM>10063021</NCM><CFOP>5102</CFOP><uCom>UN</uCom><qCom>1.0000</qCom><vUnCom>24.90"
    "</vUnCom><vProd>24.90</vProd><cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib><qTrib>1.0000"
    "</qTrib><vUnTrib>24.90</vUnTrib><indTot>1</indTot></prod><imposto><ICMS><ICMSSN102><orig>0"
    "</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS><PIS><PISNT><CST>07</CST></PISNT></PIS>"
    "<COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS></imposto></det>\n";
const char* const kItemMedio =
    "<prod><cProd>100103</cProd><cEAN>7891000100103</cEAN><xProd>REFRIGERANTE LATA 350ML"
    "</xProd><NCM>22021000</NCM><CEST>0300700</CEST><CFOP>5405</CFOP><uCom>UN</uCom><qCom>"
    "3.0000</qCom><vUnCom>4.5000000000</vUnCom><vProd>13.50</vProd><cEANTrib>7891000100103"
    "</cEANTrib><uTrib>UN</uTrib><qTrib>3.0000</qTrib><vUnTrib>4.5000000000</vUnTrib><indTot>1"
    "</indTot></prod><imposto><vTotTrib>4.05</vTotTrib><ICMS><ICMS00><orig>0</orig><CST>00</CST>"
    "<modBC>3</modBC><vBC>13.50</vBC><pICMS>18.0000</pICMS><vICMS>2.43</vICMS></ICMS00></ICMS>"
    "<PIS><PISAliq><CST>01</CST><vBC>13.50</vBC><pPIS>1.6500</pPIS><vPIS>0.22</vPIS></PISAliq>"
    "</PIS><COFINS><COFINSAliq><CST>01</CST><vBC>13.50</vBC><pCOFINS>7.6000</pCOFINS><vCOFINS>"
    "1.03</vCOFINS></COFINSAliq></COFINS></imposto></det>\n";

// Scratch folder of the run, removed at the end.
class Pasta {
 public:
  static Pasta& Instancia() {
    static Pasta p;
    return p;
  }
  // The folder of n NFC-e files, made once.
  const std::vector<std::string>& Arquivos(int n) {
    auto& lista = arquivos_[n];
    if (!lista.empty()) return lista;
    const fs::path pasta = base_ / ("nfce" + std::to_string(n));
    fs::create_directories(pasta);
    for (int i = 1; i <= n; ++i) {
      const fs::path a = pasta / (std::to_string(i) + "-nfe.xml");
      bench::GravarArquivo(a.string(), NFCe(i));
      lista.push_back(a.string());
    }
    return lista;
  }
  // About `megas` MB of NF-e: the 4.00 fixture with its items replaced by 990 items of the
  // given kind, numbered in turn, again and again.
  std::string ArquivoGrande(int megas, TipoItem tipo, int& itens) {
    const fs::path a = base_ / ("grande" + std::to_string(megas) + "-" +
                                std::to_string(static_cast<int>(tipo)) + ".xml");
    const std::string proc =
        SemDeclaracao(bench::Fixture("document/data/leitor-nfe-400-proc.xml"));
    std::vector<std::string> dets = ItensDoFixture(proc);
    if (tipo == TipoItem::Curto) dets = {kItemCurto};
    if (tipo == TipoItem::Medio) dets = {kItemMedio};
    const auto inicioDets = proc.find("<det nItem=\"1\">");
    const auto fimDets = proc.rfind("</det>") + 6;
    const std::size_t alvo = static_cast<std::size_t>(megas) << 20;
    std::string t;
    itens = 0;
    while (t.size() < alvo) {
      t += proc.substr(0, inicioDets);
      for (int n = 1; n <= document::TNFeR::kMaximoDeItens; ++n, ++itens) {
        t += "<det nItem=\"" + std::to_string(n) + "\">";
        t += dets[static_cast<std::size_t>(itens) % dets.size()];
      }
      t += proc.substr(fimDets);
      t += "\n";
    }
    bench::GravarArquivo(a.string(), t);
    return a.string();
  }
 private:
  Pasta() = default;
  bench::PastaTemporaria pasta_{"notas-"};
  const fs::path& base_ = pasta_.Caminho();
  std::map<int, std::vector<std::string>> arquivos_;
};

// --- time ------------------------------------------------------------------------------------

// Trees kept by a reference as the set keeps its invoices: those of a run are freed at the
// start of the next, as the set is cleared.
struct Arvores {
  std::vector<xmlDocPtr> docs;
  Arvores() = default;
  Arvores(const Arvores&) = delete;
  Arvores& operator=(const Arvores&) = delete;
  ~Arvores() { Liberar(); }
  void Liberar() {
    for (xmlDocPtr d : docs) xmlFreeDoc(d);
    docs.clear();
  }
  std::string Todas(std::size_t n) const {
    const bool todas = docs.size() == n &&
                       std::all_of(docs.begin(), docs.end(), [](xmlDocPtr d) { return d != nullptr; });
    return todas ? std::string() : "libxml2 did not parse every document";
  }
};

// An error unless the set holds n invoices.
std::string Contar(webservices::TFscNFe& componente, int n) {
  const int lidas = componente.NotasFiscais().Count();
  return lidas == n ? std::string() : std::to_string(lidas) + " of " + std::to_string(n) + " invoices loaded";
}

void Arquivos(bench::Confronto& c) {
  const int n = Tamanho(10000);
  const auto& arquivos = Pasta::Instancia().Arquivos(n);
  auto componente = std::make_shared<webservices::TFscNFe>();
  c.Trabalho("invoice set", [componente, &arquivos, n] {
    componente->NotasFiscais().Clear();
    for (const auto& a : arquivos) componente->NotasFiscais().CarregarArquivo(a, false);
    return Contar(*componente, n);
  });
  auto arvores = std::make_shared<Arvores>();
  c.Trabalho("libxml2", [arvores, &arquivos] {
    arvores->Liberar();
    for (const auto& a : arquivos) {
      const std::string t = bench::LerArquivo(a);
      arvores->docs.push_back(xmlReadMemory(t.data(), static_cast<int>(t.size()), "nfce.xml",
                                            nullptr, XML_PARSE_NONET));
    }
    return arvores->Todas(arquivos.size());
  });
  c.Razao(std::to_string(n) + " NFC-e files: invoice set / reading each and its libxml2 tree",
          "invoice set", "libxml2", 3);
  c.Rodadas(5);
}

std::string TextoDeDocumentos(int n) {
  std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  for (int i = 1; i <= n; ++i) t += SemDeclaracao(NFCe(i)) + "\n";
  return t;
}

// Parses each document of the text into a tree and keeps the trees, as the set keeps its
// invoices; the trees of a run are freed at the start of the next, as the set is cleared.
std::vector<xmlDocPtr> ArvoresDoTexto(const std::string& texto, std::size_t limite) {
  std::vector<xmlDocPtr> docs;
  for (std::size_t p = texto.find("<NFe"); p != std::string::npos && docs.size() < limite;
       p = texto.find("<NFe", p)) {
    const std::size_t f = texto.find("</NFe>", p) + 6;
    docs.push_back(xmlReadMemory(texto.data() + p, static_cast<int>(f - p), "nfce.xml", nullptr,
                                 XML_PARSE_NONET));
    p = f;
  }
  return docs;
}

void Textos(bench::Confronto& c) {
  const int tamanhos[] = {Tamanho(2500), Tamanho(5000)};
  auto componente = std::make_shared<webservices::TFscNFe>();
  auto arvores = std::make_shared<Arvores>();
  for (const int n : tamanhos) {
    const std::string N = std::to_string(n);
    auto texto = std::make_shared<const std::string>(TextoDeDocumentos(n));
    c.Trabalho("CarregarTexto/" + N, [componente, texto, n] {
      componente->NotasFiscais().Clear();
      componente->NotasFiscais().CarregarTexto(*texto, false);
      return Contar(*componente, n);
    });
    c.Trabalho("libxml2/" + N, [arvores, texto, n] {
      arvores->Liberar();
      arvores->docs = ArvoresDoTexto(*texto, SIZE_MAX);
      return arvores->Todas(static_cast<std::size_t>(n));
    });
    c.Razao("text of " + N + " documents: CarregarTexto / libxml2 parsing each", "CarregarTexto/" + N,
            "libxml2/" + N);
  }
  const std::string a = std::to_string(tamanhos[0]), b = std::to_string(tamanhos[1]);
  c.Razao("CarregarTexto " + b + " / " + a, "CarregarTexto/" + b, "CarregarTexto/" + a,
          bench::kSemMeta, "linear: about 2");
  c.Rodadas(5);
}

// --- memory, measured in a fresh process -------------------------------------------------------

// --medir-grande FILE: peak bytes the load adds, and the items read (of all its documents).
int MedirArquivoGrande(const char* arquivo) {
  webservices::TFscNFe componente;
  bench::ZerarPico();
  const double antes = bench::Residente();
  componente.NotasFiscais().CarregarArquivo(arquivo, false);
  const double pico = bench::Pico() - antes;
  std::fprintf(stderr, "resident after the load: %.0f MB\n", (bench::Residente() - antes) / 1048576.0);
  // Counted after the peak was taken: each document's model is read again for it.
  double itens = 0;
  auto& notas = componente.NotasFiscais();
  for (int i = 0; i < notas.Count(); ++i) itens += notas.ObterNota(i).NFe().Det.Count();
  std::printf("%.0f %.0f\n", pico, itens);
  return 0;
}

// --medir-notas FOLDER N: resident and heap bytes each loaded invoice adds, and the bytes of
// its XML text it keeps.
int MedirNotas(const fs::path& pasta, int n) {
  std::vector<std::string> nomes;
  for (int i = 1; i <= n; ++i) nomes.push_back((pasta / (std::to_string(i) + "-nfe.xml")).string());
  webservices::TFscNFe componente;
  const double residenteAntes = bench::Residente(), emUsoAntes = bench::EmUso();
  for (const auto& a : nomes) componente.NotasFiscais().CarregarArquivo(a, false);
  const double residente = (bench::Residente() - residenteAntes) / n;
  const double emUso = (bench::EmUso() - emUsoAntes) / n;
  double texto = 0;
  for (auto& nota : componente.NotasFiscais()) texto += static_cast<double>(nota->XmlDaNota.size());
  std::printf("%.1f %.1f %.1f\n", residente, emUso, texto / n);
  return 0;
}

// --medir-ano N: one text of N NFC-e loaded at once. Prints the text's bytes, the peak the
// load adds, what stays resident, the load's time per document and libxml2's time per
// document on the first 10,000 (nanoseconds).
int MedirAno(int n) {
  std::string texto = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  {
    const std::string modelo = SemDeclaracao(NFCe(777));
    const std::string numero = "<nNF>777</nNF>";
    const std::size_t p = modelo.find(numero);
    texto.reserve(static_cast<std::size_t>(n) * (modelo.size() + 8));
    for (int i = 1; i <= n; ++i)
      texto.append(modelo, 0, p)
          .append("<nNF>" + std::to_string(i) + "</nNF>")
          .append(modelo, p + numero.size())
          .append("\n");
  }
  using Relogio = std::chrono::steady_clock;
  webservices::TFscNFe componente;
  bench::ZerarPico();
  const double antes = bench::Residente();
  const auto t0 = Relogio::now();
  componente.NotasFiscais().CarregarTexto(texto, false);
  const double ns = std::chrono::duration<double, std::nano>(Relogio::now() - t0).count();
  const double pico = bench::Pico() - antes;
  const double fica = bench::Residente() - antes;
  if (componente.NotasFiscais().Count() != n) return 1;

  const std::size_t amostra = std::min<std::size_t>(10000, static_cast<std::size_t>(n));
  const auto t1 = Relogio::now();
  std::vector<xmlDocPtr> docs = ArvoresDoTexto(texto, amostra);
  const double nsLibxml2 = std::chrono::duration<double, std::nano>(Relogio::now() - t1).count();
  for (xmlDocPtr d : docs) xmlFreeDoc(d);
  std::printf("%.0f %.0f %.0f %.1f %.1f\n", static_cast<double>(texto.size()), pico, fica, ns / n,
              nsLibxml2 / static_cast<double>(amostra));
  return 0;
}

const char* const kNomesDosItens[] = {"the fixture's items", "short items", "medium items"};

std::string MemoriaArquivoGrande(bench::Saida& s, TipoItem tipo) {
  int itens = 0;
  const int megas = bench::Rapido() ? 1 : 200;
  const std::string arquivo = Pasta::Instancia().ArquivoGrande(megas, tipo, itens);
  const double tamanho = static_cast<double>(fs::file_size(arquivo));
  std::vector<double> v(2);
  if (!bench::EmProcessoNovo("--medir-grande '" + arquivo + "'", v) || v[1] != itens)
    return "the file was not loaded whole";
  char oQue[160];
  std::snprintf(oQue, sizeof oQue, "%d MB file of %s (%d items, %.0f B each): peak memory of the load / file size",
                megas, kNomesDosItens[static_cast<int>(tipo)], itens, tamanho / itens);
  s.Figura(oQue, v[0] / tamanho, 2.5, "fresh run");
  return {};
}

std::string MemoriaNotas(bench::Saida& s) {
  const auto& arquivos = Pasta::Instancia().Arquivos(bench::Rapido() ? 100 : 40000);
  double arquivo = 0;
  for (const auto& a : arquivos) arquivo += static_cast<double>(fs::file_size(a));
  arquivo /= static_cast<double>(arquivos.size());
  const fs::path pasta = fs::path(arquivos.front()).parent_path();
  std::vector<double> v(3);
  if (!bench::EmProcessoNovo(
          "--medir-notas '" + pasta.string() + "' " + std::to_string(arquivos.size()), v))
    return "the files were not loaded in a fresh run";
  char oQue[160];
  std::snprintf(oQue, sizeof oQue, "%zu NFC-e files of %.2f KB in the invoice set: resident / files' size",
                arquivos.size(), arquivo / 1024.0);
  s.Figura(oQue, v[0] / arquivo, 1.3,
           "fresh run; " + bench::Numero(v[0] / 1024.0) + " KB resident and " +
               bench::Numero(v[1] / 1024.0) + " KB of heap per invoice");
  s.Figura("XML text kept per loaded invoice / its file", v[2] / arquivo, bench::kSemMeta, "one copy: 1");
  return {};
}

std::string Ano(bench::Saida& s) {
  const int n = bench::Rapido() ? 300 : 300000;
  std::vector<double> v(5);
  if (!bench::EmProcessoNovo("--medir-ano " + std::to_string(n), v))
    return "the text was not loaded in a fresh run";
  char oQue[160];
  std::snprintf(oQue, sizeof oQue, "a year, %d NFC-e in one text of %.0f MB", n, v[0] / 1048576.0);
  s.Figura(std::string(oQue) + ": peak memory the load adds / text", v[1] / v[0], bench::kSemMeta,
           "fresh run");
  s.Figura(std::string(oQue) + ": resident after the load / text", v[2] / v[0], bench::kSemMeta,
           "fresh run");
  s.Figura(std::string(oQue) + ": time per document / libxml2 parsing up to the first 10,000", v[3] / v[4],
           bench::kSemMeta,
           "wall time, one run; " + bench::Numero(v[3] / 1000.0) + " us against " +
               bench::Numero(v[4] / 1000.0) + " us");
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // Memory is measured with the allocator as every program has it.
  if (argc == 3 && std::string(argv[1]) == "--medir-grande") return MedirArquivoGrande(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "--medir-notas")
    return MedirNotas(argv[2], std::atoi(argv[3]));
  if (argc == 3 && std::string(argv[1]) == "--medir-ano") return MedirAno(std::atoi(argv[2]));
  namespace bench = fiscorra::bench;
  const int r = bench::Executar(argc, argv, [] {
    bench::Comparar("arquivos", Arquivos);
    bench::Comparar("textos", Textos);
    bench::Medir("memoria/notas", MemoriaNotas);
    for (int tipo = 0; tipo < 3; ++tipo)
      bench::Medir("memoria/grande:" + std::to_string(tipo), [tipo](bench::Saida& s) {
        return MemoriaArquivoGrande(s, static_cast<TipoItem>(tipo));
      });
    bench::Medir("memoria/ano", Ano);
  });
  xmlCleanupParser();
  return r;
}
