#pragma once
// The DANFE printer interface: the two-way link to the NF-e component, the print entry
// points a layout overrides, and the text builders shared by DANFE layouts. It is what the
// component prints through (IImpressoraDANFE, declared beside the invoice set, below the
// component).

#include <cstdint>
#include <string>

#include "core/Currency.h"
#include "core/fcConversao.h"
#include "document/fcNFe.h"
#include "document/fcSituacaoNFe.h"
#include "webservices/impressao/FscDFeReport.h"
#include "webservices/notas/FscNFeImpressoraDANFE.h"

namespace fiscorra::webservices {

class TFscNFe;

// How the approximate tax line is printed.
enum class TfcTributos : std::uint8_t { trbNenhum, trbNormal, trbSeparadamente };
// Where an item's additional information goes.
enum class TinfAdcProd : std::uint8_t { infNenhum, infDescricao, infSeparadamente };

class TFscDFeDANFeReport : public TFscDFeReport, public IImpressoraDANFE {
public:
  explicit TFscDFeDANFeReport(core::TFscComponent* AOwner = nullptr);
  ~TFscDFeDANFeReport() override;
  std::string NomeDaClasse() const override { return "TFscDFeDANFeReport"; }

  // --- Link to the NF-e component (kept in both directions) ---
  TFscNFe* FscNFe() const { return FFscNFe; }
  void SetFscNFe(TFscNFe* AValue);
  // Raises EFscNFeException "FscDANFE.NFE deve ser do tipo TFscNFe" for another kind.
  void VincularFscNFe(core::TFscComponent* AValue);
  TComponenteNFe* ComponenteNFe() const override;
  void VincularComponenteNFe(TComponenteNFe* AValue) override;

  bool ImprimeTotalLiquido = true;
  bool MarcaDeCancelamento = false;
  bool ImprimeCodigoEan = false;
  core::Currency ValorTributosFederais;
  core::Currency ValorTributosEstaduais;
  core::Currency ValorTributosMunicipais;
  TfcTributos ImprimeTributos = TfcTributos::trbNormal;
  bool QuebraLinhaEmDetalhamentos = true;
  bool ExibeTotalTributosItem = false;
  TinfAdcProd ExibeInforAdicProduto = TinfAdcProd::infDescricao;
  bool ImprimeNomeFantasia = false;
  bool ImprimeEmUmaLinha = false;
  core::TfcTipoImpressao TipoDANFE() const override { return FTipoDANFE; }
  void SetTipoDANFE(core::TfcTipoImpressao valor) { DefinirTipoDANFE(valor); }

  // --- Virtual operations ---
  virtual void DefinirTipoDANFE(core::TfcTipoImpressao valor);
  // Print entries; each takes the document to print (may be null). The base raises
  // EFscNFeException "<entry> não implementado em: <class>".
  void ImprimirDANFE(const document::TNFe* NFe) override;
  // Marks the report as cancelled, then prints.
  virtual void ImprimirNotaCancelada(const document::TNFe* NFe);
  virtual void ImprimirDANFEResumido(const document::TNFe* NFe);
  void ImprimirDANFEPDF(const document::TNFe* NFe) override;
  virtual void ImprimirDANFEResumidoPDF(const document::TNFe* NFe);
  virtual void ImprimirEVENTO(const document::TNFe* NFe);
  virtual void ImprimirEVENTOPDF(const document::TNFe* NFe);
  virtual void ImprimirINUTILIZACAO(const document::TNFe* NFe);
  virtual void ImprimirINUTILIZACAOPDF(const document::TNFe* NFe);

  // Text builders.
  virtual std::string ObterSeparadorDetalhe();
  virtual std::string EscolherCodigoProduto(const std::string& cEAN, const std::string& cProd);
  virtual std::string EscolherNomeEmitente(const std::string& xNome, const std::string& xFant);
  virtual std::string EmpilharTextos(const std::string& primeiro, const std::string& segundo);
  virtual std::string MascararQuantidades(double qCom, double qTrib);
  virtual std::string MascararValoresUnitarios(double vUnCom, double vUnTrib);
  virtual std::string MontarInfAdFisco(const document::TNFe& NFe);
  virtual std::string RotularDocumento(const std::string& CNPJCPF);
  virtual std::string MontarInfAdProduto(const document::TNFe& NFe, int item);
  virtual std::string MontarInfComplementar(const document::TNFe& NFe);
  virtual std::string MontarObsContribuinte(const document::TNFe& NFe);
  virtual std::string MontarObsFisco(const document::TNFe& NFe);
  virtual std::string MontarProcessoReferenciado(const document::TNFe& NFe);
  virtual std::string MascararTotalItem(core::Currency vDesc, core::Currency vProd);
  virtual std::string EscolherCodigoSituacao(bool usarCST, core::TfcCSOSNIcms CSOSN,
                                             core::TfcCSTIcms CST);
  virtual std::string MascararTributosItem(core::Currency vTotTrib);

  // The legal status of a document to print: that of the linked component's invoice holding
  // it (its protocol and registered events), else of the document alone.
  document::TSituacaoNFe SituacaoDoDocumento(const document::TNFe& NFe) const;
  // What checking the signature of that invoice's text found; null for a document held by no
  // invoice (one built in memory has no text to check).
  const document::TAssinaturaNFe* AssinaturaDoDocumento(const document::TNFe& NFe) const;

  // With an NF-e link and a loaded invoice, the storage folder of the first invoice under
  // `pasta` (created); else `pasta`.
  std::string MontarPastaPDF(const std::string& pasta) override;
  std::string PathPDF() override { return TFscDFeReport::PathPDF(); }

protected:
  void Notification(core::TFscComponent* AComponent, core::TOperation Operation) override;
  // Raises EFscNFeException "<nome> não implementado em: <class name>".
  [[noreturn]] void ErroNaoImplementado(const std::string& nome) const;

private:
  TFscNFe* FFscNFe = nullptr;
  core::TfcTipoImpressao FTipoDANFE = core::TfcTipoImpressao::tiRetrato;
};

}  // namespace fiscorra::webservices
