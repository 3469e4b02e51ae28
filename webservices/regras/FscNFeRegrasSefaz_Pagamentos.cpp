// Payment rules: the payments against the invoice total, the change and the means of payment.

#include "webservices/regras/FscNFeRegrasSefaz_Regras.h"

namespace fiscorra::webservices::regras {

namespace {

using C = ContextoRegras;
using document::TpagCollectionItem;
using FP = core::TfcFormaPagamento;
using FN = core::TfcFinalidadeNFe;

// Adds the vPag of every payment entry; with no entries the result is a default-constructed
// Currency.
Currency SomaPagamentos(const C& c) {
  Currency soma;
  for (const auto& p : c.nfe.pag) soma += p.vPag;
  return soma;
}

// For layouts before 4.00 only: a sum either above or below vNF fails.
const Regra<> kPagamentoNFCe310[] = {
    {767, "767-Rejeição: NFC-e com somatório dos pagamentos diferente do total da Nota Fiscal",
     [](const C& c) { return SomaPagamentos(c) != c.nfe.Total.ICMSTot.vNF; }},
};

const Regra<> kPagamento400[] = {
    // Bonus, shipment and import NF-e are paid with nothing: "no payment" is wrong only on a
    // consumer receipt.
    {899, "899-Rejeição: Informado incorretamente o campo meio de pagamento",
     [](const C& c) {
       // Only an NFC-e (model 65) can fail this rule.
       if (c.Modelo() != 65) return false;
       for (const auto& p : c.nfe.pag)
         if (p.tPag == FP::fpSemPagamento) return true;
       return false;
     }},
    {865, "865-Rejeição: Total dos pagamentos menor que o total da nota",
     [](const C& c) { return c.Modelo() == 65 && c.nfe.Total.ICMSTot.vNF > SomaPagamentos(c); }},
    {866,
     "866-Rejeição: Ausência de troco quando o valor dos pagamentos informados for maior "
     "que o total da nota",
     [](const C& c) {
       // 866 applies to both models: with vNF 100, payments of 120 and vTroco 0, the rule fails.
       return c.nfe.pag.vTroco == 0 && c.nfe.Total.ICMSTot.vNF < SomaPagamentos(c);
     }},
    {869, "869-Rejeição: Valor do troco incorreto",
     [](const C& c) {
       // When change is given, payments minus change must equal vNF exactly: payments of 120 with
       // vTroco 15 leave 105, not 100, so it fails.
       return c.nfe.pag.vTroco > 0 &&
              c.nfe.Total.ICMSTot.vNF != SomaPagamentos(c) - c.nfe.pag.vTroco;
     }},
};

const Regra<TpagCollectionItem> kPagamentoDevolucao[] = {
    {871, "871-Rejeição: O campo Meio de Pagamento deve ser preenchido com a opção Sem Pagamento",
     [](const C&, const TpagCollectionItem& p) { return p.tPag != FP::fpSemPagamento; }},
};

}  // namespace

// Before layout 4.00 only an NFC-e is checked. From 4.00 on, the rule set is picked by purpose,
// and an adjustment invoice gets no payment rule.
void ConferirPagamentos(ContextoRegras& c) {
  if (!c.Layout400()) {
    if (c.Modelo() == 65) Avaliar(c, kPagamentoNFCe310, {});
    return;
  }
  switch (c.nfe.Ide.finNFe) {
    case FN::fnNormal:
    case FN::fnComplementar:
      Avaliar(c, kPagamento400, {});
      break;
    case FN::fnDevolucao:
      // Each entry is judged alone, so every entry other than "no payment" adds its own 871 line.
      for (const auto& p : c.nfe.pag) Avaliar(c, kPagamentoDevolucao, {}, p);
      break;
    case FN::fnAjuste:
      break;
  }
}

}  // namespace fiscorra::webservices::regras
