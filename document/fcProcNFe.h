#pragma once
// The authorisation protocol of one document (protNFe) and, around it, the assembly of the
// processed document nfeProc. A document keeps one as TNFe::procNFe; the services use
// temporary ones for one assembly.

#include <string>

#include "core/DataHora.h"
#include "core/fcConversao.h"
#include "core/fcGerador.h"

namespace fiscorra::document {

class TProcNFe {
 public:
  TProcNFe() = default;
  // Copies take the fields, never the generator: each object keeps its own.
  TProcNFe(const TProcNFe& origem) { CopiarDe(origem); }
  TProcNFe& operator=(const TProcNFe& origem) {
    CopiarDe(origem);
    return *this;
  }

  // Generator of the assembled text and holder of its alerts; owned.
  core::TGerador Gerador;

  std::string PathNFe;             // file of the NF-e
  std::string PathRetConsReciNFe;  // file of a receipt-query answer (retConsReciNFe)
  std::string PathRetConsSitNFe;   // file of a status-query answer (retConsSitNFe)
  core::TfcTipoAmbiente tpAmb{};
  std::string verAplic;
  std::string chNFe;
  core::TDateTime dhRecbto = 0;
  std::string nProt;
  std::string digVal;
  int cStat = 0;
  std::string xMotivo;
  std::string Versao;  // version of the protocol and of nfeProc
  int cMsg = 0;
  std::string xMsg;
  std::string XML_NFe;   // the NF-e text to assemble
  std::string XML_prot;  // the protNFe text to assemble

  // Copies every field except Gerador.
  void CopiarDe(const TProcNFe& origem);

  // Assembles nfeProc into Gerador.ArquivoFormatoXML from XML_NFe and XML_prot. When both
  // are empty they are gathered first: the NF-e from PathNFe, the protocol from the
  // receipt-query answer (PathRetConsReciNFe), the status-query answer (PathRetConsSitNFe)
  // or, with neither file, from the fields above. True when no alert was registered; on
  // false the output text is empty and the alerts say why.
  bool MontarNFeProc();

 private:
  void ReunirTextos();
  std::string ProtocoloDoRecibo();
  std::string ProtocoloDaSituacao();
  std::string ProtocoloDosCampos() const;
};

// "<name>" + the text between the first <name> and the following </name> of the XML (empty
// when either is missing) + "</name>": the element is always returned.
std::string ExtrairGrupoTag(const std::string& nome, const std::string& xml);

}  // namespace fiscorra::document
