#pragma once
// Shared tools of the writer's tests: write a document, cut a group out of the text, list the
// elements of a group in order, and validate a text against an official schema with libxml2.

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "document/fcNFe.h"
#include "document/fcNFeW.h"

namespace fiscorra::test {

struct Escrita {
  bool ok = false;
  std::string xml;
  std::vector<std::string> alertas;
  std::string TodosAlertas() const {
    std::string r;
    for (const auto& a : alertas) r += a + "\n";
    return r;
  }
};

inline Escrita Escrever(document::TNFe& nfe) {
  document::TNFeW w(nfe);
  Escrita e;
  e.ok = w.MontarXML();
  e.xml = w.Gerador.ArquivoFormatoXML;
  for (const auto& a : w.Gerador.ListaDeAlertas) e.alertas.push_back(a);
  return e;
}

// The first element named `tag` (start tag possibly with attributes) through its end tag;
// empty when absent.
inline std::string Grupo(const std::string& xml, const std::string& tag, std::size_t de = 0) {
  std::size_t p = de;
  while ((p = xml.find("<" + tag, p)) != std::string::npos) {
    const char c = xml[p + 1 + tag.size()];
    if (c == '>' || c == ' ' || c == '/') break;
    ++p;
  }
  if (p == std::string::npos) return {};
  const auto vazio = xml.find('>', p);
  if (vazio != std::string::npos && xml[vazio - 1] == '/') return xml.substr(p, vazio + 1 - p);
  const std::string fim = "</" + tag + ">";
  const auto f = xml.find(fim, p);
  if (f == std::string::npos) return {};
  return xml.substr(p, f + fim.size() - p);
}

inline int Contar(const std::string& xml, const std::string& texto) {
  int n = 0;
  for (std::size_t p = xml.find(texto); p != std::string::npos; p = xml.find(texto, p + 1)) ++n;
  return n;
}

// Names of the start tags inside a fragment, in order, without the fragment's own tag.
inline std::vector<std::string> Elementos(const std::string& fragmento) {
  std::vector<std::string> r;
  static const std::regex inicio("<([A-Za-z][A-Za-z0-9_.]*)[ >/]");
  for (auto it = std::sregex_iterator(fragmento.begin(), fragmento.end(), inicio);
       it != std::sregex_iterator(); ++it)
    r.push_back((*it)[1]);
  if (!r.empty()) r.erase(r.begin());
  return r;
}

// Validates against an XSD file; returns the validator's messages (empty when valid).
inline std::string ValidarEsquema(const std::string& xml, const std::filesystem::path& xsd) {
  struct Esquema {
    xmlSchemaPtr schema = nullptr;
    ~Esquema() {
      if (schema) xmlSchemaFree(schema);
    }
  };
  static std::map<std::string, std::unique_ptr<Esquema>> cache;
  auto& e = cache[xsd.string()];
  if (!e) {
    e = std::make_unique<Esquema>();
    xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(xsd.string().c_str());
    e->schema = xmlSchemaParse(pc);
    xmlSchemaFreeParserCtxt(pc);
  }
  if (!e->schema) return "schema could not be loaded: " + xsd.string();
  std::string erros;
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "doc.xml", "UTF-8",
                                XML_PARSE_NONET);
  if (!doc) return "not well-formed XML";
  xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(e->schema);
  xmlSchemaSetValidStructuredErrors(
      vc,
      [](void* ctx, xmlErrorPtr err) {
        auto* s = static_cast<std::string*>(ctx);
        *s += err->message ? err->message : "?";
      },
      &erros);
  const int r = xmlSchemaValidateDoc(vc, doc);
  xmlSchemaFreeValidCtxt(vc);
  xmlFreeDoc(doc);
  if (r != 0 && erros.empty()) erros = "invalid (code " + std::to_string(r) + ")";
  return erros;
}

}  // namespace fiscorra::test
