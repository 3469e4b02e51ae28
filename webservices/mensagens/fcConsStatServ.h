#pragma once
// The service-status request consStatServ.

#include <string>

#include "core/fcConversao.h"
#include "core/fcGerador.h"

namespace fiscorra::webservices {

class TConsStatServ {
public:
  // `atributoNamespace` is written as it stands inside the root tag (e.g. xmlns="...");
  // `sufixoTag` is appended to the root element's name.
  TConsStatServ(std::string versao, std::string atributoNamespace, std::string sufixoTag,
                bool gerarcUF);

  core::TGerador Gerador;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taHomologacao;
  int cUF = 0;
  std::string versao;
  std::string AtributoNamespace;
  std::string SufixoTag;
  bool GerarcUF = true;

  // Writes the request into Gerador.ArquivoFormatoXML; true when no alert was registered.
  bool MontarXML();
};

}  // namespace fiscorra::webservices
