#pragma once
// The two NFC-e receipt layouts (sale and cancellation) built on the band engine from the
// printer's document and settings.

#include <string>

#include <QImage>

#include "danfe/FscDFeReportBanded.h"
#include "platform/relatorio/RelatorioBandas.h"

namespace fiscorra::danfe {

class TFscNFeDANFCeBandedFr {
public:
  explicit TFscNFeDANFCeBandedFr(TFscNFeDANFCeBanded& componente) : ComponenteDANFE(&componente) {}

  TFscNFeDANFCeBanded* ComponenteDANFE;
  bool Resumido = false;
  int Filtro = 0;  // 0 preview or printer, 1 PDF, 2 HTML
  int IndiceItem = 0;
  int IndicePagamento = 0;

  platform::TRelatorioBandas rlVenda;
  platform::TRelatorioBandas rlCancelamento;

  // Fill the layouts' bands from the component's NotaEmImpressao.
  void PrepararVenda();
  void PrepararCancelamento();

  // The QR picture of a text: UTF-8 with a byte-order mark, level L, one module of quiet zone.
  static QImage DesenharQRCode(const std::string& texto);
  // The font size (not below `minimo`) at which the text fits the width.
  static int EncolherFonteAteCaber(const std::string& texto, platform::TFonteRelatorio fonte,
                                   double largura, int minimo = 5);
  // The "|"-marked text widened to the last length whose width stays below the target.
  // `palpite`, when given: where to start looking (the answer for the line before: the
  // widened length, plus one), and on return this line's. `larguraDoResultado`, when given,
  // receives the result's width when it was measured on the way, else a negative number.
  static std::string DistribuirColunas(const std::string& texto, double largura,
                                       const platform::TFonteRelatorio& fonte,
                                       int* palpite = nullptr, double* larguraDoResultado = nullptr);

  // Texts shared by the layouts.
  std::string MontarEnderecoEmitente() const;
  std::string MontarDocumentosEmitente() const;
  std::string MontarEnderecoConsumidor() const;
  std::string ChaveExibida() const;
  std::string URLConsulta() const;
  std::string TextoQRCode() const;
  // The document's legal status as the request took it; the layouts never read the protocol
  // group of the document directly.
  const document::TSituacaoNFe& Situacao() const;
  bool SemProtocolo() const;

private:
  const document::TNFe& Nota() const;
  void BandasConsumidor(std::vector<platform::TElementoRelatorio>& destino, int tamanho,
                        bool lateral) const;
  void BandasItens(platform::TRelatorioBandas& r);
  void BandasRodapeVenda(platform::TRelatorioBandas& r) const;
};

}  // namespace fiscorra::danfe
