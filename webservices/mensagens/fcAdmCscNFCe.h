#pragma once
// The NFC-e CSC administration request admCscNFCe.

#include <string>

#include "core/fcConversao.h"
#include "core/fcGerador.h"

namespace fiscorra::webservices {

class TAdmCSCNFCe {
public:
  core::TGerador Gerador;
  std::string Versao;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taHomologacao;
  core::TfcIndOperacao indOP = core::TfcIndOperacao::ioConsultaCSC;
  std::string raizCNPJ;
  int idCsc = 0;
  std::string codigoCsc;

  // Writes the request into Gerador.ArquivoFormatoXML; the code to revoke only with
  // ioRevogaCSC. True when no alert was registered.
  bool MontarXML();
};

}  // namespace fiscorra::webservices
