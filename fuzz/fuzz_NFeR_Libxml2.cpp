// The NF-e reader against libxml2. For every text that libxml2 parses as namespace-well-formed
// XML (read as UTF-8, no network, no DTD loading, no entity substitution, the way the signature
// check reads it) and that the reader reads:
//  - the document read is libxml2's first infNFe element (the one the signature check takes):
//    same Id, same number of items;
//  - each field of a table of text, code, integer and money fields, of the groups, the items,
//    the signature and the protocol, holds libxml2's value for that element, found the way the
//    reader finds it (a group is the n-th child of its name in the document's namespace, a
//    field the first element of its name in its group);
//  - every field the model holds (all the writer writes again, plus the signature, the
//    supplementary group and the protocol) is what reading libxml2's canonical form of the same
//    text gives: no spelling XML allows (references, CDATA, comments, line ends, attribute
//    blanks, quotes, prefixes, redundant declarations) changes what is read.
#include <libxml/c14n.h>
#include <libxml/tree.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/fcConversao.h"
#include "core/fcLeitor.h"
#include "document/fcNFe.h"
#include "document/fcNFeR.h"
#include "document/fcNFeR_Leitura.h"
#include "fuzz/Apoio.h"
#include "fuzz/Libxml2.h"
#include "tests/document/Reescrita.h"

using namespace fiscorra;

namespace {

constexpr std::string_view kNsNFe = "http://www.portalfiscal.inf.br/nfe";
constexpr std::string_view kNsDSig = "http://www.w3.org/2000/09/xmldsig#";

using fuzz::NsLibxml2;
using fuzz::TextoLibxml2;

bool Chamado(xmlNodePtr no, std::string_view local, std::string_view ns) {
  return no && no->type == XML_ELEMENT_NODE &&
         std::string_view(reinterpret_cast<const char*>(no->name)) == local && NsLibxml2(no) == ns;
}

// The n-th child element named `local` in namespace `ns`.
xmlNodePtr Filho(xmlNodePtr pai, std::string_view local, std::string_view ns, int n = 1) {
  if (!pai) return nullptr;
  for (xmlNodePtr c = pai->children; c; c = c->next)
    if (Chamado(c, local, ns) && --n == 0) return c;
  return nullptr;
}

// The first element named `local` of the subtree of `grupo`, itself included, in document order.
xmlNodePtr Campo(xmlNodePtr grupo, std::string_view local, std::string_view ns) {
  if (!grupo) return nullptr;
  if (Chamado(grupo, local, ns)) return grupo;
  for (xmlNodePtr c = grupo->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE)
      if (xmlNodePtr achado = Campo(c, local, ns)) return achado;
  return nullptr;
}

std::string Atributo(xmlNodePtr no, const char* nome) {
  if (!no) return {};
  xmlChar* t = xmlGetNoNsProp(no, reinterpret_cast<const xmlChar*>(nome));
  std::string r = core::Trim(t ? reinterpret_cast<const char*>(t) : "");
  xmlFree(t);
  return r;
}

// libxml2's text of a field converted by the reader's own rules for its kind; the text is
// escaped first, since the conversion reads it as raw content.
core::TVariante Converter(core::TTipoCampoXml tipo, xmlNodePtr grupo, const char* campo,
                          std::string_view ns) {
  return core::ConverterCampoXml(
      tipo, campo,
      core::ConverterEntidadesXml(TextoLibxml2(Campo(grupo, campo, ns)), false, false));
}

// Every field the model holds, as text: the document as the writer writes it again, and what
// the writer leaves out (its alerts follow from the fields).
std::string Modelo(document::TNFe& nfe) {
  const std::string r = test::Reescrita(nfe);
  const auto& s = nfe.signature;
  const auto& p = nfe.procNFe;
  return r + "\n" + s.URI + "|" + s.DigestValue + "|" + s.SignatureValue + "|" + s.X509Certificate +
         "|" + nfe.infNFeSupl.qrCode + "|" + nfe.infNFeSupl.urlChave + "|" +
         core::TipoAmbienteParaStr(p.tpAmb) + "|" + p.verAplic + "|" + p.chNFe + "|" +
         core::DoubleParaTexto(p.dhRecbto) + "|" + p.nProt + "|" + p.digVal + "|" +
         std::to_string(p.cStat) + "|" + p.xMotivo + "|" + std::to_string(nfe.Det.Count());
}

struct Leitura {
  document::TNFe nfe;
  bool leu = false;
  std::string erro;
};

void Ler(const std::string& texto, Leitura& l) {
  document::TNFeR leitor(l.nfe);
  leitor.Leitor.SetArquivo(texto);
  try {
    l.leu = leitor.InterpretarXML();
  } catch (const core::Exception& e) {
    l.erro = e.Message();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string texto = fuzz::Texto(dados, tamanho);
  Leitura lida;
  Ler(texto, lida);
  if (!lida.leu) {
    FSC_EXIGIR(!lida.erro.empty(), "a refusal without a text");
    return 0;
  }

  // Only a text libxml2 takes without complaint is compared.
  const fuzz::DocumentoLibxml2 doc = fuzz::LerComLibxml2(texto);
  if (!doc) return 0;

  document::TNFe& nfe = lida.nfe;
  // The first infNFe of the document, whatever its namespace: the signed element.
  xmlNodePtr inf = nullptr;
  for (xmlNodePtr no = xmlDocGetRootElement(doc.get()); no && !inf;) {
    if (no->type == XML_ELEMENT_NODE &&
        std::string_view(reinterpret_cast<const char*>(no->name)) == "infNFe")
      inf = no;
    else if (no->children)
      no = no->children;
    else {
      while (no && !no->next) no = no->parent;
      if (no) no = no->next;
    }
  }
  FSC_EXIGIR(inf != nullptr, "read a document libxml2 finds no infNFe in");
  const std::string ns(NsLibxml2(inf));
  FSC_EXIGIR(ns.empty() || ns == kNsNFe, ns);
  FSC_EXIGIR(nfe.infNFe.ID == Atributo(inf, "Id"), nfe.infNFe.ID + " / " + Atributo(inf, "Id"));
  xmlNodePtr nfeNo = inf->parent;
  FSC_EXIGIR(Chamado(nfeNo, "NFe", ns), "the infNFe read is not in an NFe");

  auto confere = [&](const std::string& lido, const std::string& esperado, const char* campo) {
    FSC_EXIGIR(lido == esperado,
               std::string(campo) + ": read '" + lido + "', libxml2 '" + esperado + "'");
  };
  auto texto1 = [&](xmlNodePtr grupo, const char* campo) {
    return TextoLibxml2(Campo(grupo, campo, ns));
  };
  auto cnpjCpf = [&](xmlNodePtr grupo) {
    const std::string cnpj = texto1(grupo, "CNPJ");
    return core::Trim(cnpj).empty() ? texto1(grupo, "CPF") : cnpj;
  };
  auto moeda = [&](xmlNodePtr grupo, const char* campo) {
    return document::leitura::MoedaMaisProxima(
        Converter(core::ctDecimal2, grupo, campo, ns).Real());
  };
  auto inteiro = [&](xmlNodePtr grupo, const char* campo) {
    return static_cast<int>(Converter(core::ctInteiro, grupo, campo, ns).Inteiro());
  };

  if (xmlNodePtr ide = Filho(inf, "ide", ns)) {
    confere(nfe.Ide.natOp, texto1(ide, "natOp"), "natOp");
    confere(nfe.Ide.verProc, texto1(ide, "verProc"), "verProc");
    FSC_EXIGIR(nfe.Ide.nNF == inteiro(ide, "nNF"), "nNF");
    FSC_EXIGIR(nfe.Ide.cUF == inteiro(ide, "cUF"), "cUF");
  }
  if (xmlNodePtr emit = Filho(inf, "emit", ns)) {
    confere(nfe.Emit.CNPJCPF, cnpjCpf(emit), "emit CNPJ/CPF");
    confere(nfe.Emit.xNome, texto1(emit, "xNome"), "emit xNome");
    confere(nfe.Emit.IE, texto1(emit, "IE"), "emit IE");
  }
  if (xmlNodePtr dest = Filho(inf, "dest", ns)) {
    confere(nfe.Dest.CNPJCPF, cnpjCpf(dest), "dest CNPJ/CPF");
    confere(nfe.Dest.xNome, texto1(dest, "xNome"), "dest xNome");
    confere(nfe.Dest.Email, texto1(dest, "email"), "dest email");
  }
  int itens = 0;
  for (xmlNodePtr det = Filho(inf, "det", ns); det; det = Filho(inf, "det", ns, ++itens + 1)) {
    FSC_EXIGIR(itens < nfe.Det.Count(), "fewer items read than libxml2 finds");
    const auto& item = nfe.Det[itens];
    confere(item.infAdProd, texto1(det, "infAdProd"), "infAdProd");
    xmlNodePtr prod = Filho(det, "prod", ns);
    confere(item.Prod.cProd, texto1(prod, "cProd"), "cProd");
    confere(item.Prod.xProd, texto1(prod, "xProd"), "xProd");
    FSC_EXIGIR(item.Prod.vProd == moeda(prod, "vProd"), "vProd");
  }
  FSC_EXIGIR(itens == nfe.Det.Count(), std::to_string(itens) + " items in libxml2, " +
                                           std::to_string(nfe.Det.Count()) + " read");
  if (xmlNodePtr total = Filho(inf, "total", ns))
    if (xmlNodePtr icms = Filho(total, "ICMSTot", ns)) {
      FSC_EXIGIR(nfe.Total.ICMSTot.vNF == moeda(icms, "vNF"), "vNF");
      FSC_EXIGIR(nfe.Total.ICMSTot.vProd == moeda(icms, "vProd"), "vProd");
    }
  if (xmlNodePtr infAdic = Filho(inf, "infAdic", ns))
    confere(nfe.InfAdic.infCpl, texto1(infAdic, "infCpl"), "infCpl");

  // The NFe's signature, in the XML-DSig namespace.
  xmlNodePtr assinatura = Filho(nfeNo, "Signature", kNsDSig);
  confere(nfe.signature.DigestValue, TextoLibxml2(Campo(assinatura, "DigestValue", kNsDSig)),
          "DigestValue");
  confere(nfe.signature.X509Certificate,
          TextoLibxml2(Campo(assinatura, "X509Certificate", kNsDSig)), "X509Certificate");
  confere(nfe.signature.URI,
          Atributo(Filho(Filho(assinatura, "SignedInfo", kNsDSig), "Reference", kNsDSig), "URI"),
          "Reference URI");
  // The protocol of the nfeProc around it.
  xmlNodePtr envelope = nfeNo->parent;
  if (Chamado(envelope, "nfeProc", ns) || Chamado(envelope, "procNFe", ns))
    if (xmlNodePtr prot = Filho(envelope, "protNFe", ns)) {
      confere(nfe.procNFe.nProt, texto1(prot, "nProt"), "nProt");
      confere(nfe.procNFe.chNFe, texto1(prot, "chNFe"), "chNFe");
      confere(nfe.procNFe.digVal, texto1(prot, "digVal"), "digVal");
      FSC_EXIGIR(nfe.procNFe.cStat == inteiro(prot, "cStat"), "cStat");
    }

  // Every field the model holds: what libxml2's canonical form of the text reads as.
  xmlChar* canonico = nullptr;
  const int n = xmlC14NDocDumpMemory(doc.get(), nullptr, XML_C14N_1_0, nullptr, 0, &canonico);
  if (n < 0 || !canonico) return 0;  // relative namespace URIs, which the canonical form refuses
  const std::string forma(reinterpret_cast<const char*>(canonico), static_cast<std::size_t>(n));
  xmlFree(canonico);
  Leitura canonica;
  Ler(forma, canonica);
  FSC_EXIGIR(canonica.leu, "the canonical form was refused: " + canonica.erro);
  const std::string a = Modelo(nfe), b = Modelo(canonica.nfe);
  if (a != b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    fuzz::Falhar("the text and its canonical form read differently",
                 "text:      " + a.substr(i > 80 ? i - 80 : 0, 240) +
                     "\ncanonical: " + b.substr(i > 80 ? i - 80 : 0, 240));
  }
  return 0;
}
