#pragma once
// The document status query consSitNFe.

#include <string>

#include "core/fcConversao.h"
#include "core/fcGerador.h"

namespace fiscorra::webservices {

class TConsSitNFe {
public:
  core::TGerador Gerador;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taHomologacao;
  std::string chNFe;
  std::string versao;

  // Writes the request into Gerador.ArquivoFormatoXML; true when no alert was registered.
  bool MontarXML();
};

}  // namespace fiscorra::webservices
