#pragma once
// Reader of one NF-e or NFC-e (layouts 2.00 to 4.00), bare (`NFe`) or processed (`nfeProc` with
// `protNFe`), into the document model. It works on the text with the XML reader TLeitor, which
// cuts groups by nesting level; no tree is built. The caller puts the document's text into
// `Leitor.Arquivo` and calls InterpretarXML.

#include "core/fcLeitor.h"

namespace fiscorra::document {

class TNFe;

class TNFeR {
 public:
  // The document is not owned; it must outlive the reader (or be replaced through `NFe`).
  explicit TNFeR(TNFe& nfe);

  // Reads `Leitor.Arquivo` into `NFe`. Fields and lists that the text holds are overwritten
  // (each list is cleared just before it is read); everything else keeps its value. Raises
  // core::Exception when `infNFe` has no usable `Id` or `versao` attribute and
  // core::EConvertError for an item number or a `forDia` day that is not a whole number.
  // On return `Leitor.Arquivo` holds the text it held on entry.
  bool InterpretarXML();

  core::TLeitor Leitor;
  TNFe* NFe;
};

}  // namespace fiscorra::document
