#include "danfe/FscDFeReportBanded.h"

#include <filesystem>
#include <memory>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "danfe/FscDANFCeBandedFr.h"
#include "document/fcSituacaoNFe.h"
#include "webservices/componente/FscNFe.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

namespace fiscorra::danfe {

namespace {

// The name with its extension (the part after the last dot of the last path element)
// replaced; a name without one gets the extension appended.
std::string TrocarExtensao(const std::string& nome, const std::string& extensao) {
  auto barra = nome.find_last_of("/\\");
  auto ponto = nome.rfind('.');
  if (ponto == std::string::npos || (barra != std::string::npos && ponto < barra))
    return nome + extensao;
  return nome.substr(0, ponto) + extensao;
}

}  // namespace

bool TDFeReportBanded::LerImagemLogo(QImage& imagem, const std::string& logo) {
  imagem = QImage();
  if (core::Trim(logo).empty()) return false;
  std::error_code ec;
  if (std::filesystem::is_regular_file(logo, ec)) {
    if (imagem.load(QString::fromStdString(logo))) return true;
    imagem = QImage();
    return false;
  }
  // Not a file: the text is the picture itself (a bitmap, or any format Qt recognises).
  if (imagem.loadFromData(reinterpret_cast<const uchar*>(logo.data()),
                          static_cast<int>(logo.size())))
    return true;
  imagem = QImage();
  return false;
}

TFscNFeDANFCeBanded::TFscNFeDANFCeBanded(core::TFscComponent* AOwner)
    : TFscNFeDANFCEClass(AOwner) {}

void TFscNFeDANFCeBanded::SelecionarNFe(const document::TNFe* NFe) {
  if (NFe) {
    NotaEmImpressao = NFe;
    return;
  }
  if (!FscNFe()) throw core::Exception("Componente FscNFe não atribuído");
  NotaEmImpressao = &FscNFe()->NotasFiscais().ObterNota(0).NFe();
}

void TFscNFeDANFCeBanded::ImprimirDANFE(const document::TNFe* NFe) {
  SelecionarNFe(NFe);
  ImprimirLayoutVenda(false, 0);
}

void TFscNFeDANFCeBanded::ImprimirNotaCancelada(const document::TNFe* NFe) {
  SelecionarNFe(NFe);
  ImprimirLayoutCancelamento(true, 0);
}

void TFscNFeDANFCeBanded::ImprimirDANFEResumido(const document::TNFe* NFe) {
  SelecionarNFe(NFe);
  ImprimirLayoutVenda(true, 0);
}

void TFscNFeDANFCeBanded::ImprimirDANFEPDF(const document::TNFe* NFe) {
  SelecionarNFe(NFe);
  ImprimirLayoutVenda(false, 1);
}

void TFscNFeDANFCeBanded::ImprimirDANFEResumidoPDF(const document::TNFe* NFe) {
  SelecionarNFe(NFe);
  ImprimirLayoutVenda(true, 1);
}

void TFscNFeDANFCeBanded::ImprimirEVENTO(const document::TNFe* NFe) { ImprimirNotaCancelada(NFe); }

void TFscNFeDANFCeBanded::ImprimirEVENTOPDF(const document::TNFe* NFe) {
  SelecionarNFe(NFe);
  ImprimirLayoutCancelamento(true, 1);
}

webservices::TConferenciaQRCode TFscNFeDANFCeBanded::ConferirQRCode(const document::TNFe& NFe) const {
  const document::TAssinaturaNFe* assinatura = AssinaturaDoDocumento(NFe);
  const std::string digest = assinatura && assinatura->Valida ? assinatura->Digest : NFe.signature.DigestValue;
  return TabelaOficial().ConferirQRCode(NFe, digest);
}

webservices::TFscNFe& TFscNFeDANFCeBanded::TabelaOficial() const {
  if (auto* nfe = FscNFe()) return *nfe;
  // Without a linked component the built-in service table says what the official addresses are.
  if (!FTabelaPadrao) FTabelaPadrao = std::make_unique<webservices::TFscNFe>();
  return *FTabelaPadrao;
}

std::string TFscNFeDANFCeBanded::TextoDoQRCode() {
  const document::TNFe& n = *NotaEmImpressao;
  // The QR code the document carries lies outside its signature: it is printed only when it is
  // the document's own, field by field; one that would send the customer to another page or
  // another sale is refused, never shown as the check of this one.
  if (!core::Trim(n.infNFeSupl.qrCode).empty()) {
    const webservices::TConferenciaQRCode c = ConferirQRCode(n);
    if (!c.Recusa.empty())
      throw core::EFscNFeException("A NFC-e " + document::ChaveDaNFe(n) + " não pode ser impressa: " + c.Recusa + ".");
    if (!c.HashNaoConferido.empty()) RessalvaDoQRCode = "o hash do QR Code não foi conferido: " + c.HashNaoConferido;
    return n.infNFeSupl.qrCode;
  }
  auto* nfe = FscNFe();
  if (!nfe) return {};
  const std::string destinatario =
      !n.Dest.idEstrangeiro.empty() ? n.Dest.idEstrangeiro : core::CNPJCPFSemMascara(n.Dest.CNPJCPF);
  return nfe->MontarURLQRCode(n.Ide.cUF, n.Ide.tpAmb, document::ChaveDaNFe(n), destinatario, n.Ide.dEmi,
                              n.Total.ICMSTot.vNF, n.Total.ICMSTot.vICMS, n.signature.DigestValue,
                              n.infNFe.Versao(), n.Ide.FusoEmi.Para(n.Ide.dEmi));
}

std::string TFscNFeDANFCeBanded::TituloDoRelatorio(bool cancelamento) const {
  if (!NomeDocumento.empty()) return NomeDocumento;
  std::string titulo = NotaEmImpressao ? document::ChaveDaNFe(*NotaEmImpressao) : "";
  if (cancelamento) titulo += "-cancelado";
  return titulo + "-nfe.xml";
}

void TFscNFeDANFCeBanded::ExecutarRelatorio(bool cancelamento, bool resumido, int filtro) {
  if (!NotaEmImpressao) throw core::Exception("Componente FscNFe não atribuído");
  SituacaoEmImpressao = SituacaoDoDocumento(*NotaEmImpressao);
  if (!cancelamento) {
    // An invoice's contingency receipt goes out before SEFAZ has seen the document: it prints
    // only over a signature that verifies.
    const document::TAssinaturaNFe* assinatura = AssinaturaDoDocumento(*NotaEmImpressao);
    const bool contingencia =
        assinatura && webservices::ContingenciaImpressaAntesDaAutorizacao(NotaEmImpressao->Ide.tpEmis);
    if (SituacaoEmImpressao.Cancelada() || contingencia)
      if (std::string recusa = webservices::RecusaDeVenda(*NotaEmImpressao, SituacaoEmImpressao,
                                                          "impressa", true, assinatura);
          !recusa.empty())
        throw core::EFscNFeException(recusa);
  }
  RessalvaDoQRCode.clear();
  QRCodeEmImpressao = TextoDoQRCode();
  auto form = std::make_unique<TFscNFeDANFCeBandedFr>(*this);
  form->Filtro = filtro;
  form->Resumido = resumido;
  platform::TRelatorioBandas& relatorio = cancelamento ? form->rlCancelamento : form->rlVenda;

  auto& impressora = platform::ConfigImpressora();
  if (NumCopias() > 1) impressora.Copias = NumCopias();
  if (!Impressora.empty()) impressora.Impressora = Impressora;

  relatorio.Titulo = TituloDoRelatorio(cancelamento);
  relatorio.MostrarProgresso = MostraStatus;
  const bool mostrarDialogo = !MostraPreview && Impressora.empty();
  // Roll paper: LarguraBobina pixels wide, the margins in mm, unlimited height.
  relatorio.LarguraPixels = LarguraBobina;
  relatorio.MargemEsquerda = MargemEsquerda;
  relatorio.MargemDireita = MargemDireita;
  relatorio.MargemSuperior = MargemSuperior;
  relatorio.MargemInferior = MargemInferior;
  if (cancelamento) form->PrepararCancelamento();
  else form->PrepararVenda();

  switch (form->Filtro) {
    case 0:
      if (MostraPreview) platform::SaidaRelatorio().Visualizar(relatorio);
      else platform::SaidaRelatorio().Imprimir(relatorio, mostrarDialogo);
      break;
    case 1:
    case 2: {
      if (relatorio.Preparar() <= 0) break;
      std::string arquivo = core::PastaComBarra(PathPDF()) +
                            TrocarExtensao(relatorio.Titulo, ".pdf");
      if (form->Filtro == 1) relatorio.SalvarPDF(arquivo);
      else relatorio.SalvarHTML(arquivo);
      FArquivoPDF = arquivo;
      break;
    }
    default: break;
  }
}

}  // namespace fiscorra::danfe
