#pragma once
// The DF-e distribution request distDFeInt: from the last NSU received, one NSU, or one
// access key.

#include <string>

#include "core/fcConversao.h"
#include "core/fcGerador.h"

namespace fiscorra::webservices {

class TDistDFeInt {
public:
  // `atributoNamespace` goes into the root tag as it stands (xmlns="..."); `elementoExterno`,
  // when not empty, is written around the request.
  TDistDFeInt(std::string versao, bool comCUFAutor, std::string tagChave,
              std::string grupoChave, std::string elementoExterno,
              std::string atributoNamespace);

  core::TGerador Gerador;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taHomologacao;
  int cUFAutor = 0;
  std::string CNPJCPF;
  std::string ultNSU;
  std::string NSU;
  std::string chDFe;
  std::string Versao;
  std::string Namespace;
  std::string ElementoExterno;
  std::string GrupoChave;
  std::string TagChave;
  bool ComCUFAutor = true;

  // Writes the request into Gerador.ArquivoFormatoXML; the first non-empty of NSU, chDFe and
  // ultNSU decides its form. True when no alert was registered.
  bool MontarXML();
};

// An NSU text (digits only, at most 15 once leading zeros are dropped) as 15 digits; any other
// text, the empty one included, counts as 0.
std::string NSUCom15Digitos(const std::string& nsu);
// Whether a text is an NSU: digits only, at most 15 once leading zeros are dropped.
bool NSUValido(const std::string& nsu);

}  // namespace fiscorra::webservices
