#pragma once
// What the NF-e component (and the invoice set through it) needs of the DANFE printer it is
// linked to: the kind of DANFE new invoices take, printing a document on paper or as a PDF and
// where the PDF goes, and the link back to the component. The DANFE base classes
// (webservices/impressao) implement it above the component, which never includes them.

#include <string>

#include "core/fcConversao.h"

namespace fiscorra::document {
class TNFe;
}

namespace fiscorra::webservices {

class TComponenteNFe;

class IImpressoraDANFE {
public:
  virtual core::TfcTipoImpressao TipoDANFE() const = 0;
  virtual void ImprimirDANFE(const document::TNFe* NFe) = 0;
  virtual void ImprimirDANFEPDF(const document::TNFe* NFe) = 0;
  // The folder the PDF files are written to, ending in a separator.
  virtual std::string PathPDF() = 0;

  // The component this printer prints for (null for none). The component keeps the link in
  // both directions: linking a printer to it links the component to the printer.
  virtual TComponenteNFe* ComponenteNFe() const = 0;
  virtual void VincularComponenteNFe(TComponenteNFe* AValue) = 0;

protected:
  ~IImpressoraDANFE() = default;
};

}  // namespace fiscorra::webservices
