#pragma once
// The taxpayer-register query ConsCad.

#include <string>

#include "core/fcGerador.h"

namespace fiscorra::webservices {

class TConsCad {
public:
  core::TGerador Gerador;
  std::string UF;
  std::string IE;
  std::string CNPJ;
  std::string CPF;
  std::string Versao;

  // Writes the request into Gerador.ArquivoFormatoXML: only the first non-empty of IE, CNPJ
  // and CPF is written. True when no alert was registered.
  bool MontarXML();
};

}  // namespace fiscorra::webservices
