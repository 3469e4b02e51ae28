#pragma once
// libxml2 as the independent reading some fuzz targets compare with: a text is read only when
// libxml2 takes it without a single report, and the node helpers the comparisons share.

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/FscUtil.h"

namespace fiscorra::fuzz {

struct LiberarDocumentoLibxml2 {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocumentoLibxml2 = std::unique_ptr<xmlDoc, LiberarDocumentoLibxml2>;

// The text read by libxml2 as UTF-8, the way the signature check reads it (no network, no DTD
// loading, no entity substitution); null when libxml2 reports anything at all (namespace
// errors and warnings included) or finds no root element.
inline DocumentoLibxml2 LerComLibxml2(std::string_view texto) {
  int erros = 0;
  xmlSetStructuredErrorFunc(&erros,
                            [](void* contador, xmlErrorPtr) { ++*static_cast<int*>(contador); });
  DocumentoLibxml2 doc(xmlReadMemory(texto.data(), static_cast<int>(texto.size()), nullptr, "UTF-8",
                                     XML_PARSE_NONET));
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (erros > 0 || !doc || !xmlDocGetRootElement(doc.get())) return nullptr;
  return doc;
}

// The namespace URI of a node; empty for none.
inline std::string_view NsLibxml2(xmlNodePtr no) {
  return no && no->ns && no->ns->href ? reinterpret_cast<const char*>(no->ns->href) : "";
}

// A node's text as libxml2 gives it (character data and CDATA of it and its descendants),
// trimmed; empty for no node.
inline std::string TextoLibxml2(xmlNodePtr no) {
  if (!no) return {};
  xmlChar* t = xmlNodeGetContent(no);
  std::string r = core::Trim(t ? reinterpret_cast<const char*>(t) : "");
  xmlFree(t);
  return r;
}

}  // namespace fiscorra::fuzz
