/*
 * Implements the settings shared by fiscal reports: decimal counts limited to fixed ranges, the
 * PDF folder with its fallback and optional subfolder, the copy count, and the quantity and
 * unit-value masks. The masks come from the owned TCasasDecimais, either as explicit masks or as
 * masks built from decimal counts.
 */
#include "webservices/impressao/FscDFeReport.h"

#include <algorithm>

#include "core/FscUtil.h"
#include "core/Numero.h"

namespace fiscorra::webservices {

// --- TCasasDecimais -------------------------------------------------------------------------------

TCasasDecimais::TCasasDecimais(core::TFscComponent* AOwner) : core::TFscComponent(AOwner) {}

// Out-of-range counts are clamped: 7 becomes 4 and -1 becomes 0.
void TCasasDecimais::SetqCom(int valor) { FqCom = std::clamp(valor, 0, 4); }

void TCasasDecimais::SetvUnCom(int valor) { FvUnCom = std::clamp(valor, 0, 10); }

// --- TFscDFeReport --------------------------------------------------------------------------------

TFscDFeReport::TFscDFeReport(core::TFscComponent* AOwner) : core::TFscComponent(AOwner) {
  // The owner frees it, so this class does not delete it.
  FCasasDecimais = new TCasasDecimais(this);  // freed by this component, its owner
  FCasasDecimais->Name = "CasasDecimais";
}

void TFscDFeReport::SetPathPDF(const std::string& valor) {
  FPathPDF = core::PastaComBarra(core::Trim(valor));
}

std::string TFscDFeReport::PathPDF() {
  std::string pasta = core::Trim(FPathPDF);
  // An empty setting falls back to a "pdf" folder under the program folder.
  if (pasta.empty()) pasta = core::PastaComBarra(core::PastaAplicacao() + "pdf");
  // A subclass's MontarPastaPDF builds the subfolder; the separator is added again in case that
  // folder lacks one.
  if (UsaSeparadorPathPDF) pasta = core::PastaComBarra(MontarPastaPDF(pasta));
  return pasta;
}

void TFscDFeReport::SetNumCopias(int valor) {
  // Zero or negative counts leave the current value.
  if (valor >= 1) FNumCopias = valor;
}

std::string TFscDFeReport::MontarPastaPDF(const std::string& pasta) { return pasta; }

std::string TFscDFeReport::MascararQuantidade(bool forcar, double valor) {
  const double inteira = static_cast<double>(core::TruncarSeguro(valor));
  // Only a value with a fractional part is masked unless forced: 3.0 unforced gives "3", while 2.5
  // goes through the mask.
  if (forcar || valor - inteira > 0) {
    const TCasasDecimais& casas = CasasDecimais();
    // An explicit mask wins when Formato asks for one; otherwise the mask is built from the qCom
    // count.
    const std::string mascara = casas.Formato == core::TDetFormato::tdetMascara
                                    ? casas.MaskqCom
                                    : core::MascaraDecimais(casas.qCom(), true);
    return core::FormatarNumeroBr(valor, mascara);
  }
  return core::DoubleParaTexto(valor);
}

std::string TFscDFeReport::MascararValorUnitario(double valor) {
  const TCasasDecimais& casas = CasasDecimais();
  const std::string mascara = casas.Formato == core::TDetFormato::tdetMascara
                                  ? casas.MaskvUnCom
                                  : core::MascaraDecimais(casas.vUnCom(), true);
  return core::FormatarNumeroBr(valor, mascara);
}

}  // namespace fiscorra::webservices
