#pragma once
// The receipt query consReciNFe (and its kin for other document types: the element names
// carry the document-type suffix).

#include <string>

#include "core/fcConversao.h"
#include "core/fcGerador.h"

namespace fiscorra::webservices {

class TConsReciDFe {
public:
  // `atributoNamespace` is written as it stands inside the root tag (e.g. xmlns="...");
  // `documento` is the suffix of the element names ("NFe").
  TConsReciDFe(std::string versao, std::string documento, std::string atributoNamespace);

  core::TGerador Gerador;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taHomologacao;
  std::string nRec;
  std::string Versao;
  std::string Namespace;
  std::string Documento;

  // Writes the request into Gerador.ArquivoFormatoXML; true when no alert was registered.
  bool MontarXML();
};

}  // namespace fiscorra::webservices
