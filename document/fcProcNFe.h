#pragma once
// The authorisation protocol of one document (protNFe) and, around it, the assembly of the
// processed document nfeProc. A document keeps one as TNFe::procNFe; the services use
// temporary ones for one assembly.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/DataHora.h"
#include "core/fcConversao.h"
#include "core/FscTimeZone.h"
#include "core/fcGerador.h"
#include "core/fcLeitor.h"

namespace fiscorra::document {

inline constexpr std::string_view kUriNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";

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
  core::TFusoLido FusoRecbto;  // the offset a read protocol carried with dhRecbto
  std::string nProt;
  std::string digVal;
  int cStat = 0;
  std::string xMotivo;
  // The Id of infProt as a protocol read from a text carries it (the assembly below writes its
  // own, from nProt).
  std::string Id;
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
  // or, with neither file, from the fields above. The NFe element (the first document of
  // XML_NFe, which may be an nfeProc) and the protNFe element are placed as they stand, the
  // NFe carrying the namespaces it inherits; the protocol must name the NFe's own key and, for
  // a status that registers the document, its signature's digest. True when no alert was
  // registered; on false the output text is empty and the alerts say why.
  bool MontarNFeProc();

 private:
  void ReunirTextos();
  std::string ProtocoloDoRecibo();
  std::string ProtocoloDaSituacao();
  std::string ProtocoloDosCampos() const;
};

// --- Documents inside XML texts, found by structure -----------------------------------------
// Where a document starts and ends, and which protocol stands beside it, is read from the
// element index of the text: comments, CDATA sections, processing instructions and the spelling
// of attributes cannot move a cut or a key check.

// One NF-e document of an indexed text.
struct TDocumentoNFeNoTexto {
  std::size_t nfe = core::TIndiceXml::npos;         // its NFe element
  std::size_t envoltorio = core::TIndiceXml::npos;  // its nfeProc or procNFe wrapper
  std::size_t protocolo = core::TIndiceXml::npos;   // the protNFe beside it in that wrapper
};

// Every NFe element of the text that is a document (in the NF-e namespace or in none, closed,
// with an infNFe, not inside another NFe), in document order, whatever holds it (nothing,
// nfeProc, enviNFe, a bundle of events).
std::vector<TDocumentoNFeNoTexto> DocumentosNFe(const core::TIndiceXml& x);
// The same among the elements [de, ate) of the index (a top element and its descendants).
std::vector<TDocumentoNFeNoTexto> DocumentosNFe(const core::TIndiceXml& x, std::size_t de,
                                                std::size_t ate);

// The stretch of the text that is the document exactly as it stands there, when it is one: a
// top element (the NFe, or its nfeProc or procNFe holding it alone); nullopt when it must be
// put together.
std::optional<std::pair<std::size_t, std::size_t>> TrechoDoDocumentoNFe(
    const core::TIndiceXml& x, const TDocumentoNFeNoTexto& d);

// The document as a text of its own (without XML declaration): its stretch when it has one;
// else its NFe carrying the namespaces it inherits, inside an nfeProc of the NF-e namespace
// with its protocol when it has one, or alone (an NFe taken out of an enviNFe).
std::string TextoDoDocumentoNFe(const core::TIndiceXml& x, const TDocumentoNFeNoTexto& d);

// The access key of an NFe element: the characters of its infNFe's Id (a CNPJ's letters
// kept), as an XML reader reads the attribute (blanks around "=", either quote, character
// references).
std::string ChaveDoElementoNFe(const core::TIndiceXml& x, std::size_t nfe);
// The DigestValue of an NFe element's signature (empty without one).
std::string DigestDoElementoNFe(const core::TIndiceXml& x, std::size_t nfe);
// The text of the first field `nome` inside element i (entities decoded, trimmed).
std::string CampoDoElemento(const core::TIndiceXml& x, std::size_t i, std::string_view nome);
// The first element inside element i (or in the whole text, for npos) whose local name (the
// name without its prefix) is `nome`; npos when none.
std::size_t ElementoPorNomeLocal(const core::TIndiceXml& x, std::size_t i, std::string_view nome);

// "<name>" + the text between the first <name> and the following </name> of the XML (empty
// when either is missing) + "</name>": the element is always returned.
std::string ExtrairGrupoTag(const std::string& nome, const std::string& xml);

}  // namespace fiscorra::document
