#include "webservices/impressao/FscNFeDANFEClass.h"

#include "core/fcConversao.h"

namespace fiscorra::webservices {

TFscNFeDANFCEClass::TFscNFeDANFCEClass(core::TFscComponent* AOwner)
    : TFscDFeDANFeReport(AOwner) {}

std::string TFscNFeDANFCEClass::DescreverPagamento(
    const document::TpagCollectionItem& pagamento) {
  using core::TfcFormaPagamento;
  std::string bandeira;
  std::string autorizacao;
  if ((pagamento.tPag == TfcFormaPagamento::fpCartaoCredito ||
       pagamento.tPag == TfcFormaPagamento::fpCartaoDebito) &&
      pagamento.tpIntegra == core::TtpIntegra::tiPagIntegrado) {
    // A card read without its brand shows none, not the first brand of the list.
    if (pagamento.Presencas.Estado("tBand") != document::TPresencaNoDocumento::pdAusente)
      bandeira = core::BandeiraCartaoParaDescricao(pagamento.tBand);
    autorizacao = "- Aut: " + pagamento.cAut;
  }
  std::string r;
  if (DescricaoPagamentos.Contem(TDescricaoPagamento::icaTipo))
    r += core::FormaPagamentoParaDescricao(pagamento.tPag) + " ";
  // No brand, no blank: a cash line is the payment name and one blank.
  if (DescricaoPagamentos.Contem(TDescricaoPagamento::icaBandeira) && !bandeira.empty())
    r += bandeira + " ";
  if (DescricaoPagamentos.Contem(TDescricaoPagamento::icaAutorizacao)) r += autorizacao;
  return r;
}

}  // namespace fiscorra::webservices
