#pragma once
// The number-voiding request inutNFe.

#include <memory>
#include <string>

#include "core/fcConversao.h"
#include "core/fcGerador.h"
#include "core/fcLeitor.h"
#include "core/fcSignature.h"
#include "webservices/mensagens/fcRetInutNFe.h"

namespace fiscorra::webservices {

class TinutNFe {
public:
  TinutNFe() = default;

  core::TGerador Gerador;
  core::TLeitor Leitor;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taProducao;
  int cUF = 0;
  int ano = 0;  // four digits are accepted: above 2000 it is reduced by 2000 when written
  std::string CNPJ;
  int modelo = 0;
  int serie = 0;
  int nNFIni = 0;
  int nNFFin = 0;
  std::string xJust;
  std::string ID;  // built by MontarXML
  std::string Versao;
  TRetInutNFe RetInutNFe;
  core::TSignature signature;

  // Writes the request into Gerador.ArquivoFormatoXML (with the signature block when
  // signature.URI is set); true when no alert was registered.
  bool MontarXML();
  // xJust as it is written: cleaned with the generator's accent and blank options, line
  // breaks as ";", escaped for XML.
  std::string JustificativaEscrita() const;
  // The number of characters of that text as the receiver reads it (references decoded).
  std::size_t TamanhoJustificativaEscrita() const;
};

}  // namespace fiscorra::webservices
