// The writer's last check: the document it wrote, judged by the national schema of its layout.
// The group writers check what the layout says field by field, but the schema restricts more
// than they know (codes a group takes, patterns, signs, which groups go together): whatever the
// schema rejects becomes an alert naming the element, so output SEFAZ would refuse as invalid
// is never reported as written.

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/FscUtil.h"
#include "document/fcNFeW.h"

namespace fiscorra::document {

namespace esquemas {
extern const std::string_view kLeiaute400;
extern const std::string_view kTipos400;
extern const std::string_view kLeiaute310;
extern const std::string_view kTipos310;
}  // namespace esquemas

namespace {

constexpr const char* kXs = "http://www.w3.org/2001/XMLSchema";
constexpr const char* kNFe = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kDSig = "http://www.w3.org/2000/09/xmldsig#";
constexpr int kOpcoesLeitura = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

struct LiberarDoc {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, LiberarDoc>;

bool EhXs(const xmlNode* n, const char* nome) {
  return n->type == XML_ELEMENT_NODE && n->ns && xmlStrEqual(n->ns->href, BAD_CAST kXs) &&
         xmlStrEqual(n->name, BAD_CAST nome);
}

std::string Atributo(xmlNode* n, const char* nome) {
  xmlChar* v = xmlGetProp(n, BAD_CAST nome);
  std::string r = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return r;
}

// The signature block is the signer's, checked where it is made and verified: inside the
// document schema it is any element of the signature namespace, taken as it stands, and may be
// absent (the writer writes documents before they are signed).
void SoltarAssinatura(xmlNode* no) {
  for (xmlNode* n = no->children; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (EhXs(n, "element")) {
      const std::string ref = Atributo(n, "ref");
      if (ref.size() > 3 && ref.compare(0, 3, "ds:") == 0) {
        xmlNodeSetName(n, BAD_CAST "any");
        xmlUnsetProp(n, BAD_CAST "ref");
        xmlSetProp(n, BAD_CAST "namespace", BAD_CAST kDSig);
        xmlSetProp(n, BAD_CAST "processContents", BAD_CAST "skip");
        xmlSetProp(n, BAD_CAST "minOccurs", BAD_CAST "0");
        continue;
      }
      const std::string tipo = Atributo(n, "type");
      if (tipo.size() > 3 && tipo.compare(0, 3, "ds:") == 0)
        xmlSetProp(n, BAD_CAST "type", BAD_CAST "xs:base64Binary");  // a digest value
    }
    SoltarAssinatura(n);
  }
}

// One schema document of the layout: its own file with the basic types put in place of their
// inclusion, the signature namespace left out, and the document element declared.
xmlSchema* CompilarEsquema(std::string_view leiaute, std::string_view tipos) {
  Doc doc(xmlReadMemory(leiaute.data(), static_cast<int>(leiaute.size()), "leiaute.xsd", nullptr,
                        kOpcoesLeitura));
  Doc docTipos(xmlReadMemory(tipos.data(), static_cast<int>(tipos.size()), "tipos.xsd", nullptr,
                             kOpcoesLeitura));
  if (!doc || !docTipos) return nullptr;
  xmlNode* raiz = xmlDocGetRootElement(doc.get());
  for (xmlNode* n = raiz->children; n;) {
    xmlNode* proximo = n->next;
    if (EhXs(n, "include") || EhXs(n, "import")) {
      xmlUnlinkNode(n);
      xmlFreeNode(n);
    }
    n = proximo;
  }
  // The basic types name each other through prefixes of their own file (nfe:TString): those
  // prefixes must be in scope where the types land.
  xmlNode* raizTipos = xmlDocGetRootElement(docTipos.get());
  for (xmlNs* ns = raizTipos->nsDef; ns; ns = ns->next)
    if (ns->prefix && !xmlSearchNs(doc.get(), raiz, ns->prefix)) xmlNewNs(raiz, ns->href, ns->prefix);
  for (xmlNode* n = raizTipos->children; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE) xmlAddChild(raiz, xmlDocCopyNode(n, doc.get(), 1));
  SoltarAssinatura(raiz);
  xmlNode* nfe = xmlNewChild(raiz, raiz->ns, BAD_CAST "element", nullptr);
  xmlSetProp(nfe, BAD_CAST "name", BAD_CAST "NFe");
  xmlSetProp(nfe, BAD_CAST "type", BAD_CAST "TNFe");

  xmlSchemaParserCtxt* ctx = xmlSchemaNewDocParserCtxt(doc.get());
  if (!ctx) return nullptr;
  xmlSchemaSetParserStructuredErrors(ctx, [](void*, xmlError*) {}, nullptr);
  xmlSchema* esquema = xmlSchemaParse(ctx);
  xmlSchemaFreeParserCtxt(ctx);
  return esquema;
}

// The schemas of the layouts that have one, compiled once and shared (read only) by every
// writer on every thread.
const xmlSchema* Esquema(double versao) {
  static std::once_flag feito;
  static xmlSchema* v400 = nullptr;
  static xmlSchema* v310 = nullptr;
  std::call_once(feito, [] {
    xmlInitParser();
    v400 = CompilarEsquema(esquemas::kLeiaute400, esquemas::kTipos400);
    v310 = CompilarEsquema(esquemas::kLeiaute310, esquemas::kTipos310);
  });
  if (versao >= 4.00 - 1e-9) return versao < 4.01 - 1e-9 ? v400 : nullptr;
  if (versao >= 3.10 - 1e-9) return v310;
  return nullptr;
}

// The path of an element's groups from the document element down, as alerts show it.
std::string CaminhoDe(const xmlNode* n) {
  std::string r;
  for (const xmlNode* p = n ? n->parent : nullptr; p && p->type == XML_ELEMENT_NODE;
       p = p->parent) {
    if (xmlStrEqual(p->name, BAD_CAST "NFe")) break;
    if (xmlStrEqual(p->name, BAD_CAST "infNFe")) continue;
    r.insert(0, "<" + std::string(reinterpret_cast<const char*>(p->name)) + ">");
  }
  return r;
}

struct Erros {
  core::TGerador* gerador;
  bool algum = false;
};

void Registrar(void* dados, xmlError* erro) {
  auto& e = *static_cast<Erros*>(dados);
  if (!erro || erro->level < XML_ERR_ERROR) return;
  e.algum = true;
  const xmlNode* no = static_cast<const xmlNode*>(erro->node);
  std::string tag = no && no->type == XML_ELEMENT_NODE && no->name
                        ? std::string(reinterpret_cast<const char*>(no->name))
                        : std::string();
  std::string mensagem = erro->message ? erro->message : "";
  while (!mensagem.empty() && (mensagem.back() == '\n' || mensagem.back() == ' '))
    mensagem.pop_back();
  // libxml2 names the element as {namespace}name; the namespace is the layout's own.
  for (std::size_t p; (p = mensagem.find(std::string("{") + kNFe + "}")) != std::string::npos;)
    mensagem.erase(p, std::char_traits<char>::length(kNFe) + 2);
  core::TGerador& g = *e.gerador;
  // A field the group writers already reported needs no second alert.
  for (const auto& linha : g.ListaDeAlertas)
    if (!tag.empty() && linha.find("/" + tag + "(") != std::string::npos) return;
  const std::string caminho = g.CaminhoDosGrupos();
  g.SetCaminhoDosGrupos(CaminhoDe(no));
  g.RegistrarAlerta("", tag, "", "Rejeitado pelo esquema do leiaute: " + mensagem);
  g.SetCaminhoDosGrupos(caminho);
}

// The NFe element of the written text (inside nfeProc when the document is processed).
xmlNode* ElementoNFe(xmlNode* n) {
  for (; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (xmlStrEqual(n->name, BAD_CAST "NFe")) return n;
    if (xmlNode* r = ElementoNFe(n->children)) return r;
  }
  return nullptr;
}

}  // namespace

bool TNFeW::ConferirEsquema() {
  const xmlSchema* esquema = Esquema(Versao());
  if (!esquema) return true;  // layouts before 3.10 have no schema here
  const std::string& xml = Gerador.ArquivoFormatoXML;
  if (xml.empty()) return true;  // only checked, not written
  Erros erros{&Gerador};
  Doc doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "NFe.xml", "UTF-8",
                        kOpcoesLeitura));
  xmlNode* nfe = doc ? ElementoNFe(xmlDocGetRootElement(doc.get())) : nullptr;
  if (!nfe) {
    Gerador.RegistrarAlerta("", "NFe", "", "Rejeitado pelo esquema do leiaute: XML mal formado");
    return false;
  }
  xmlSchemaValidCtxt* ctx = xmlSchemaNewValidCtxt(const_cast<xmlSchema*>(esquema));
  const int r = ctx ? (xmlSchemaSetValidStructuredErrors(ctx, Registrar, &erros),
                       xmlSchemaValidateOneElement(ctx, nfe))
                    : -1;
  if (ctx) xmlSchemaFreeValidCtxt(ctx);
  if (r != 0 && !erros.algum)
    Gerador.RegistrarAlerta("", "NFe", "", "Rejeitado pelo esquema do leiaute");
  return r == 0;
}

}  // namespace fiscorra::document
