#pragma once
// Settings shared by every fiscal report (printer, copies, preview, PDF folder, logo,
// margins) and the number masks of quantities and unit values.

#include <string>

#include "core/FscBase.h"
#include "core/fcConversao.h"

namespace fiscorra::webservices {

// Decimals of quantities and unit values, as counts or as explicit masks.
class TCasasDecimais : public core::TFscComponent {
public:
  explicit TCasasDecimais(core::TFscComponent* AOwner = nullptr);
  std::string NomeDaClasse() const override { return "TCasasDecimais"; }

  core::TDetFormato Formato = core::TDetFormato::tdetInteger;
  int qCom() const { return FqCom; }
  void SetqCom(int valor);  // clamped to 0..4
  int vUnCom() const { return FvUnCom; }
  void SetvUnCom(int valor);  // clamped to 0..10
  std::string MaskqCom = ",0.00";
  std::string MaskvUnCom = ",0.00";

private:
  int FqCom = 2;
  int FvUnCom = 2;
};

class TFscDFeReport : public core::TFscComponent {
public:
  explicit TFscDFeReport(core::TFscComponent* AOwner = nullptr);
  std::string NomeDaClasse() const override { return "TFscDFeReport"; }

  // The trimmed setting, else the program folder followed by "pdf"; with
  // UsaSeparadorPathPDF, the folder MontarPastaPDF builds on it. Always ends in a separator.
  std::string PathPDF();
  void SetPathPDF(const std::string& valor);  // stored trimmed, with a trailing separator
  bool UsaSeparadorPathPDF = false;
  std::string Impressora;  // empty: the default printer
  int NumCopias() const { return FNumCopias; }
  void SetNumCopias(int valor);  // values below 1 are ignored
  bool MostraSetup = false;
  bool MostraPreview = true;
  bool MostraStatus = true;
  std::string Logo;  // a file name or the picture data itself
  std::string Sistema = "Fiscorra - fiscal document components - https://fiscorra.dev";
  std::string Usuario;
  std::string Fax;
  std::string Site;
  std::string Email;
  double MargemInferior = 0.8;  // millimetres
  double MargemSuperior = 0.8;
  double MargemEsquerda = 0.6;
  double MargemDireita = 0.51;
  TCasasDecimais& CasasDecimais() const { return *FCasasDecimais; }
  bool ExpandeLogoMarca = false;
  std::string NomeDocumento;  // print-job and PDF name; empty: made from the access key
  const std::string& ArquivoPDF() const { return FArquivoPDF; }

  // --- Virtual operations ---
  // The PDF folder for a base folder; here the folder unchanged.
  virtual std::string MontarPastaPDF(const std::string& pasta);
  // A value with a fraction (or any value when forced) through the quantity mask, else the
  // shortest general form ("3").
  virtual std::string MascararQuantidade(bool forcar, double valor);
  virtual std::string MascararValorUnitario(double valor);

protected:
  // Set by the layout that wrote the PDF.
  std::string FArquivoPDF;

private:
  std::string FPathPDF;
  int FNumCopias = 1;
  TCasasDecimais* FCasasDecimais = nullptr;  // owned through the component tree
};

}  // namespace fiscorra::webservices
