// Checking signatures when documents are loaded, against the same work done with the libraries
// directly, in the same run:
//  - one signed NFC-e: the invoice set's check of a text (parse, find the document, check the
//    signature's form, digest the canonical infNFe, verify SignatureValue with the KeyInfo
//    certificate) against libxml2 parsing it + C14N of infNFe and of SignedInfo + SHA-1 +
//    decoding the certificate + RSA verification (goal: at most 1.0x);
//  - 10,000 signed NFC-e files loaded into the invoice set with the check, against the same
//    load with the check turned off (goal: at most 2x); and 2,500 files with the check, for the
//    growth (10000 / 2500 about 4: linear);
//  - 10,000 files signed half with one certificate and half with another (a shop's year across
//    a certificate renewal), alternating in the folder's order, against the 10,000 signed with
//    one (goal: at most 1.1x: each certificate is decoded once, not at every switch).
// The documents are the NFC-e fixture, numbered so every file differs, each signed with a
// throw-away RSA 2048 key made for the run (bench/AssinaturaDeTeste.h).

#include <benchmark/benchmark.h>
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/AssinaturaDeTeste.h"
#include "bench/PastaTemporaria.h"
#include "bench/Razao.h"
#include "platform/wincompat/xmldsig.h"
#include "webservices/componente/FscNFe.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

namespace {

namespace fs = std::filesystem;
using namespace fiscorra;
namespace p = fiscorra::platform;

#ifndef FSC_TESTS_DIR
#define FSC_TESTS_DIR "tests"
#endif

std::string Ler(const fs::path& c) {
  std::ifstream f(c, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The NFC-e fixture numbered i, its signature made again over its content (with the renewed
// certificate's key when `renovada`).
std::string NFCeAssinada(int i, bool renovada = false) {
  static const std::string modelo = Ler(fs::path(FSC_TESTS_DIR) / "document/data/leitor-nfce-400.xml");
  std::string t = modelo;
  const std::string n = "<nNF>777</nNF>";
  t.replace(t.find(n), n.size(), "<nNF>" + std::to_string(i) + "</nNF>");
  return bench::AssinarNFe(t, renovada ? bench::ChaveDeTeste::Renovada()
                                       : bench::ChaveDeTeste::DaExecucao());
}

class Pasta {
 public:
  static Pasta& Instancia() {
    static Pasta p;
    return p;
  }
  // n files signed with one certificate, or (`duas`) every other one with the renewed one.
  std::vector<std::string> Arquivos(int n, bool duas = false) {
    auto& lista = arquivos_[{n, duas}];
    if (!lista.empty()) return lista;
    const fs::path pasta = base_ / ((duas ? "nfce-duas" : "nfce") + std::to_string(n));
    fs::create_directories(pasta);
    for (int i = 1; i <= n; ++i) {
      const fs::path a = pasta / (std::to_string(i) + "-nfe.xml");
      std::ofstream(a, std::ios::binary) << NFCeAssinada(i, duas && i % 2 == 0);
      lista.push_back(a.string());
    }
    return lista;
  }
 private:
  Pasta() = default;
  bench::PastaTemporaria pasta_{"assinatura-"};
  const fs::path& base_ = pasta_.Caminho();
  std::map<std::pair<int, bool>, std::vector<std::string>> arquivos_;
};

// --- one document -----------------------------------------------------------------------------

void BM_VerificarUma(benchmark::State& state) {
  const std::string texto = NFCeAssinada(1);
  if (!webservices::VerificarAssinaturaNFe(texto).Valida) state.SkipWithError("não verifica");
  bench::Repetir(state, [&] { benchmark::DoNotOptimize(webservices::VerificarAssinaturaNFe(texto)); });
}

int DentroDe(void* raiz, xmlNodePtr no, xmlNodePtr pai) {
  for (xmlNodePtr n = (no && no->type == XML_NAMESPACE_DECL) ? pai : no; n; n = n->parent)
    if (n == raiz) return 1;
  return 0;
}

std::string C14N(xmlDocPtr doc, xmlNodePtr raiz) {
  xmlOutputBufferPtr buf = xmlAllocOutputBuffer(nullptr);
  xmlC14NExecute(doc, DentroDe, raiz, XML_C14N_1_0, nullptr, 0, buf);
  std::string r(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buf)),
                xmlOutputBufferGetSize(buf));
  xmlOutputBufferClose(buf);
  return r;
}

xmlNodePtr Primeiro(xmlNodePtr no, const char* nome) {
  for (; no; no = no->next) {
    if (no->type == XML_ELEMENT_NODE && xmlStrEqual(no->name, BAD_CAST nome)) return no;
    if (xmlNodePtr f = Primeiro(no->children, nome)) return f;
  }
  return nullptr;
}

std::string DeBase64(xmlNodePtr no) {
  std::string b;
  xmlChar* c = xmlNodeGetContent(no);
  p::DeBase64(reinterpret_cast<const char*>(c), b);
  xmlFree(c);
  return b;
}

// The same checks with the libraries directly: parse, C14N + SHA-1 of infNFe against
// DigestValue, C14N of SignedInfo, decode the certificate, verify SignatureValue.
bool Referencia(const std::string& texto) {
  xmlDocPtr doc = xmlReadMemory(texto.data(), static_cast<int>(texto.size()), nullptr, "UTF-8",
                                XML_PARSE_NONET);
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  xmlNodePtr inf = Primeiro(raiz, "infNFe");
  xmlNodePtr si = Primeiro(raiz, "SignedInfo");
  const std::string canonico = C14N(doc, inf);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(canonico.data(), canonico.size(), md, &n, EVP_sha1(), nullptr);
  bool ok = DeBase64(Primeiro(raiz, "DigestValue")) == std::string(reinterpret_cast<char*>(md), n);
  const std::string signedInfo = C14N(doc, si);
  const std::string der = DeBase64(Primeiro(raiz, "X509Certificate"));
  const std::string valor = DeBase64(Primeiro(raiz, "SignatureValue"));
  const auto* d = reinterpret_cast<const unsigned char*>(der.data());
  X509* x = d2i_X509(nullptr, &d, static_cast<long>(der.size()));
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ok = ok && x && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, X509_get0_pubkey(x)) == 1 &&
       EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(valor.data()), valor.size(),
                        reinterpret_cast<const unsigned char*>(signedInfo.data()),
                        signedInfo.size()) == 1;
  EVP_MD_CTX_free(ctx);
  X509_free(x);
  xmlFreeDoc(doc);
  return ok;
}

void BM_ReferenciaUma(benchmark::State& state) {
  const std::string texto = NFCeAssinada(1);
  if (!Referencia(texto)) state.SkipWithError("referência não verifica");
  bench::Repetir(state, [&] { benchmark::DoNotOptimize(Referencia(texto)); });
}

// --- a folder ---------------------------------------------------------------------------------

void Carregar(benchmark::State& state, bool verificar, bool duasChaves = false) {
  const auto arquivos = Pasta::Instancia().Arquivos(static_cast<int>(state.range(0)), duasChaves);
  webservices::TFscNFe componente;
  componente.NotasFiscais().VerificarAssinaturas = verificar;
  for (std::size_t i = 0; i < std::min<std::size_t>(2, arquivos.size()); ++i) {
    componente.NotasFiscais().Clear();
    componente.NotasFiscais().CarregarArquivo(arquivos[i]);
    if (verificar && !componente.NotasFiscais().ObterNota(0).Assinatura().Valida)
      state.SkipWithError("não verifica");
  }
  bench::Repetir(state, [&] {
    componente.NotasFiscais().Clear();
    for (const auto& a : arquivos) componente.NotasFiscais().CarregarArquivo(a, false);
  });
}
void BM_CarregarComVerificacao(benchmark::State& state) { Carregar(state, true); }
void BM_CarregarSemVerificacao(benchmark::State& state) { Carregar(state, false); }
void BM_CarregarDuasChaves(benchmark::State& state) { Carregar(state, true, true); }

BENCHMARK(BM_VerificarUma)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenciaUma)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CarregarComVerificacao)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CarregarSemVerificacao)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CarregarDuasChaves)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void Razoes(const bench::ReporterComRazao& m) {
  std::printf("one signed NFC-e: check / libxml2 + C14N + SHA-1 + certificate + RSA = %.2f "
              "(CPU time; goal <= 1.0; %s)\n",
              m.Razao("BM_VerificarUma", "BM_ReferenciaUma"),
              m.Faltas("BM_VerificarUma", "BM_ReferenciaUma").c_str());
  const std::string com = "BM_CarregarComVerificacao/10000/iterations:3";
  const std::string sem = "BM_CarregarSemVerificacao/10000/iterations:3";
  std::printf("10000 signed NFC-e files: load with the check / without = %.2f (CPU time; goal <= 2; "
              "%s)\n",
              m.Razao(com, sem), m.Faltas(com, sem).c_str());
  std::printf("load with the check, 10000 / 2500 files = %.2f (CPU time; linear: about 4)\n",
              m.Razao(com, "BM_CarregarComVerificacao/2500/iterations:3"));
  const std::string duas = "BM_CarregarDuasChaves/10000/iterations:3";
  std::printf("10000 files signed by two certificates, alternating / by one = %.2f (CPU time; goal "
              "<= 1.1; %s)\n",
              m.Razao(duas, com), m.Faltas(duas, com).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int r = fiscorra::bench::Executar(argc, argv, Razoes);
  xmlCleanupParser();
  return r;
}
