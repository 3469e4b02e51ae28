#pragma once
// The NFC-e DANFE printer on the band engine: chooses the document of each request, sets up
// copies, printer, job title and roll paper, and sends the sale or cancellation receipt to
// the preview, the printer or a PDF file named by the access key.

#include <memory>
#include <string>

#include <QImage>

#include "document/fcNFe.h"
#include "platform/relatorio/RelatorioBandas.h"
#include "webservices/componente/FscNFe.h"
#include "webservices/impressao/FscNFeDANFEClass.h"

namespace fiscorra::danfe {

// Services shared by the banded report layouts.
class TDFeReportBanded {
public:
  // The logo from a file of that name, else from the text taken as picture bytes. False (and
  // an empty image) when the text is blank or no picture could be read; never raises.
  static bool LerImagemLogo(QImage& imagem, const std::string& logo);
};

class TFscNFeDANFCeBanded : public webservices::TFscNFeDANFCEClass {
public:
  explicit TFscNFeDANFCeBanded(core::TFscComponent* AOwner = nullptr);
  std::string NomeDaClasse() const override { return "TFscNFeDANFCeBanded"; }

  // The item lines are laid out in character columns: a monospace family that Linux
  // installs, and the system's monospace family wherever a chosen one is missing.
  platform::TFonteRelatorio FonteLinhaItem{"DejaVu Sans Mono", 7, false, false, true};
  int TamanhoLogoHeight = 50;  // pixels
  int TamanhoLogoWidth = 77;   // pixels
  // The document of the current request (not owned; stale once the invoice set changes).
  const document::TNFe* NotaEmImpressao = nullptr;
  // Its legal status, taken when the request starts: the layouts print what it says.
  document::TSituacaoNFe SituacaoEmImpressao;
  // The QR-code text the current request prints: the document's own, checked against it, or
  // one built from it when it carries none.
  std::string QRCodeEmImpressao;
  // What the last request could not check of the QR code it printed (the hash of a document
  // whose issuer's CSC the linked component lacks), for the operator; empty when all was.
  std::string RessalvaDoQRCode;

  // The document's QR code set against the document (webservices::TFscNFe::ConferirQRCode,
  // with the linked component's CSC and service table, else the built-in table and no CSC):
  // its digest is that of the invoice's checked text, else the one the document writes.
  webservices::TConferenciaQRCode ConferirQRCode(const document::TNFe& NFe) const;
  // The component whose service table says which addresses are the states' official ones: the
  // linked one, else a component of the built-in table, made the first time one is needed and
  // kept for the next receipts (reading the table again for each one cost a receipt more than
  // laying out its items).
  webservices::TFscNFe& TabelaOficial() const;

  void ImprimirDANFE(const document::TNFe* NFe) override;
  void ImprimirNotaCancelada(const document::TNFe* NFe) override;
  void ImprimirDANFEResumido(const document::TNFe* NFe) override;
  void ImprimirDANFEPDF(const document::TNFe* NFe) override;
  void ImprimirDANFEResumidoPDF(const document::TNFe* NFe) override;
  void ImprimirEVENTO(const document::TNFe* NFe) override;
  void ImprimirEVENTOPDF(const document::TNFe* NFe) override;

  // The given document, else the first of the linked component's invoice set. Raises
  // "Componente FscNFe não atribuído" with neither; an empty set raises the index error.
  void SelecionarNFe(const document::TNFe* NFe);
  void ImprimirLayoutVenda(bool resumido, int filtro) { ExecutarRelatorio(false, resumido, filtro); }
  void ImprimirLayoutCancelamento(bool resumido, int filtro) {
    ExecutarRelatorio(true, resumido, filtro);
  }
  // Route 0 preview or printer, 1 PDF, 2 HTML. The sale layout of a document that reads
  // cancelled is refused (EFscNFeException): it would show a sale SEFAZ no longer holds; so is
  // either layout of a document whose QR code is not its own (ConferirQRCode), naming the fields.
  void ExecutarRelatorio(bool cancelamento, bool resumido, int filtro);
  // The print-job title: NomeDocumento, else the key digits (+ "-cancelado") + "-nfe.xml".
  std::string TituloDoRelatorio(bool cancelamento) const;

private:
  // The QR-code text of NotaEmImpressao (see QRCodeEmImpressao); raises when the document's
  // own is refused, and keeps what could not be checked in RessalvaDoQRCode.
  std::string TextoDoQRCode();

  mutable std::unique_ptr<webservices::TFscNFe> FTabelaPadrao;
};

}  // namespace fiscorra::danfe
