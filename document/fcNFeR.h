#pragma once
// Reader of one NF-e or NFC-e (layouts 2.00 to 4.00), bare (`NFe`) or processed (`nfeProc` with
// `protNFe`), into the document model. It works on the element index of the text; no tree is
// built. The caller puts the document's text into `Leitor.Arquivo` and calls InterpretarXML.

#include "core/fcLeitor.h"

namespace fiscorra::document {

class TNFe;

class TNFeR {
 public:
  // The document is not owned; it must outlive the reader (or be replaced through `NFe`).
  explicit TNFeR(TNFe& nfe);

  // The most items (det) the layout allows; a document with more is refused.
  static constexpr int kMaximoDeItens = 990;

  // Reads `Leitor.Arquivo` into `NFe`: the fields of the document's own infNFe (the first of
  // the text, the element its signature covers), the NFe's signature and supplementary group,
  // and the protocol of the nfeProc that holds it. Elements are matched by namespace and local
  // name, whatever the prefix. Fields and lists that the text holds are overwritten (each list
  // is cleared just before it is read); everything else keeps its value. Raises core::Exception
  // for a text that is no NF-e, holds a document type declaration, puts anything but infNFe,
  // infNFeSupl and Signature into NFe (or anything but NFe and protNFe into nfeProc), holds
  // more than kMaximoDeItens items or has no usable `Id` or `versao` on infNFe, and
  // core::EConvertError for an item number or a `forDia` day that is not a whole number or a
  // reference to no character. On return `Leitor.Arquivo` holds the text it held on entry.
  bool InterpretarXML();
  // The same reading of the document element `documento` of an index made by the caller (its
  // text, the index's, is read as the text of that element alone: the NFe, or the nfeProc or
  // procNFe holding it), so that a text read once for other purposes is not indexed again.
  // `declaracaoDeTipo`: what stands before the document in its own text declares a type.
  // `Leitor` is not used.
  bool InterpretarXML(const core::TIndiceXml& indice, std::size_t documento,
                      bool declaracaoDeTipo = false);

  core::TLeitor Leitor;
  TNFe* NFe;
};

}  // namespace fiscorra::document
