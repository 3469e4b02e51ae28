// Checking signatures when documents are loaded, against the same work done with the libraries
// directly, in the same run:
//  - one signed NFC-e: the invoice set's check of a text (parse, find the document, check the
//    signature's form, digest the canonical infNFe, verify SignatureValue with the KeyInfo
//    certificate) against libxml2 parsing it + C14N of infNFe and of SignedInfo + SHA-1 +
//    decoding the certificate + RSA verification (goal: at most 1x);
//  - 10,000 signed NFC-e files loaded into the invoice set with the check, against reading the
//    same files' bytes warm (goal: at most 8x) and against the same load with the check turned
//    off (goal: at most 2x); 2,500 files with the check, for the growth (10000 / 2500 about 4:
//    linear);
//  - 10,000 files signed half with one certificate and half with another (a shop's year across
//    a certificate renewal), alternating in the folder's order, against the 10,000 signed with
//    one (goal: at most 1.1x: each certificate is decoded once, not at every switch).
// The documents are the NFC-e fixture, numbered so every file differs, each signed with a
// throw-away RSA 2048 key made for the run whose certificate names the fixture's issuer
// (bench/AssinaturaDeTeste.h): a load counts a signature only from a certificate of the
// document's issuer. Quick mode: 40 and 10 files.

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/Arquivos.h"
#include "bench/AssinaturaDeTeste.h"
#include "bench/Bancada.h"
#include "bench/PastaTemporaria.h"
#include "platform/wincompat/xmldsig.h"
#include "webservices/componente/FscNFe.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

namespace {

namespace fs = std::filesystem;
using namespace fiscorra;
namespace p = fiscorra::platform;

// The issuer of the NFC-e fixture: the run's certificates are this company's.
constexpr const char* kEmitente = "11222333000181";

const bench::ChaveDeTeste& Chave() {
  static const bench::ChaveDeTeste c(kEmitente);
  return c;
}
// A second key of the same issuer, as after a certificate renewal.
const bench::ChaveDeTeste& Renovada() {
  static const bench::ChaveDeTeste c(kEmitente);
  return c;
}

// The NFC-e fixture numbered i, its signature made again over its content (with the renewed
// certificate's key when `renovada`).
std::string NFCeAssinada(int i, bool renovada = false) {
  static const std::string modelo = bench::Fixture("document/data/leitor-nfce-400.xml");
  std::string t = modelo;
  const std::string n = "<nNF>777</nNF>";
  t.replace(t.find(n), n.size(), "<nNF>" + std::to_string(i) + "</nNF>");
  return bench::AssinarNFe(t, renovada ? Renovada() : Chave());
}

class Pasta {
 public:
  static Pasta& Instancia() {
    static Pasta p;
    return p;
  }
  // n files signed with one certificate, or (`duas`) every other one with the renewed one.
  const std::vector<std::string>& Arquivos(int n, bool duas = false) {
    auto& lista = arquivos_[{n, duas}];
    if (!lista.empty()) return lista;
    const fs::path pasta = base_ / ((duas ? "nfce-duas" : "nfce") + std::to_string(n));
    fs::create_directories(pasta);
    for (int i = 1; i <= n; ++i) {
      const fs::path a = pasta / (std::to_string(i) + "-nfe.xml");
      bench::GravarArquivo(a.string(), NFCeAssinada(i, duas && i % 2 == 0));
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

void Uma(bench::Confronto& c) {
  auto texto = std::make_shared<const std::string>(NFCeAssinada(1));
  c.Trabalho("check", [texto] {
    const auto a = webservices::VerificarAssinaturaNFe(*texto);
    return a.Valida ? std::string() : "the signature does not verify: " + a.Motivo;
  });
  c.Trabalho("libraries", [texto] {
    return Referencia(*texto) ? std::string() : "the signature does not verify";
  });
  c.Razao("one signed NFC-e: check / libxml2 parse + C14N + SHA-1 + certificate + RSA", "check",
          "libraries", 1);
}

// --- a folder ---------------------------------------------------------------------------------

// Loads the files into the set; an error unless every one loaded and (with the check) every
// signature verified.
std::string Carregar(webservices::TFscNFe& componente, const std::vector<std::string>& arquivos,
                     bool verificar) {
  auto& notas = componente.NotasFiscais();
  notas.VerificarAssinaturas = verificar;
  notas.Clear();
  for (const auto& a : arquivos) notas.CarregarArquivo(a, false);
  if (notas.Count() != static_cast<int>(arquivos.size()))
    return std::to_string(notas.Count()) + " of " + std::to_string(arquivos.size()) + " files loaded";
  if (verificar)
    for (int i = 0; i < notas.Count(); ++i)
      if (!notas.ObterNota(i).Assinatura().Valida)
        return "the signature of " + arquivos[static_cast<std::size_t>(i)] +
               " does not count: " + notas.ObterNota(i).Assinatura().Motivo;
  return {};
}

void Pastas(bench::Confronto& c) {
  const int n = bench::Rapido() ? 40 : 10000;
  const int menor = n / 4;
  const std::string N = std::to_string(n), M = std::to_string(menor);
  auto& pasta = Pasta::Instancia();
  const auto& arquivos = pasta.Arquivos(n);
  const auto& poucos = pasta.Arquivos(menor);
  const auto& duas = pasta.Arquivos(n, true);
  auto componente = std::make_shared<webservices::TFscNFe>();
  c.Trabalho("check/" + N, [=, &arquivos] { return Carregar(*componente, arquivos, true); });
  c.Trabalho("check/" + M, [=, &poucos] { return Carregar(*componente, poucos, true); });
  c.Trabalho("no check/" + N, [=, &arquivos] { return Carregar(*componente, arquivos, false); });
  c.Trabalho("two certificates/" + N, [=, &duas] { return Carregar(*componente, duas, true); });
  c.Trabalho("bytes/" + N, [&arquivos] {
    return bench::LerBytes(arquivos) > 0 ? std::string() : "a file could not be read";
  });
  c.Razao(N + " signed NFC-e files: load with the check / reading their bytes warm", "check/" + N,
          "bytes/" + N, 8);
  c.Razao(N + " signed NFC-e files: load with the check / without", "check/" + N, "no check/" + N, 2);
  c.Razao("load with the check, " + N + " / " + M + " files", "check/" + N, "check/" + M,
          bench::kSemMeta, "linear: about 4");
  c.Razao(N + " files signed by two certificates, alternating / by one", "two certificates/" + N,
          "check/" + N, 1.1);
  c.Rodadas(5);
}

}  // namespace

int main(int argc, char** argv) {
  namespace bench = fiscorra::bench;
  const int r = bench::Executar(argc, argv, [] {
    bench::Comparar("verificacao/uma", Uma);
    bench::Comparar("verificacao/pasta", Pastas);
  });
  xmlCleanupParser();
  return r;
}
