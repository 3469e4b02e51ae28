#pragma once
// NFC-e receipt settings over the DANFE printer interface, and the text of one payment line.
// The concrete NFC-e printer derives from TFscNFeDANFCEClass and overrides the print entries.

#include <cstdint>
#include <string>

#include "core/Currency.h"
#include "document/fcNFe.h"
#include "webservices/impressao/FscDFeDANFeReport.h"

namespace fiscorra::webservices {

// Parts of a payment line.
enum class TDescricaoPagamento : std::uint8_t { icaTipo, icaBandeira, icaAutorizacao };

// A set of TDescricaoPagamento.
class TDescricaoPagamentos {
public:
  constexpr TDescricaoPagamentos() = default;
  constexpr TDescricaoPagamentos(std::initializer_list<TDescricaoPagamento> itens) {
    for (TDescricaoPagamento i : itens) Incluir(i);
  }
  constexpr bool Contem(TDescricaoPagamento i) const { return (bits_ >> Bit(i)) & 1u; }
  constexpr void Incluir(TDescricaoPagamento i) { bits_ |= static_cast<std::uint8_t>(1u << Bit(i)); }
  constexpr void Excluir(TDescricaoPagamento i) {
    bits_ &= static_cast<std::uint8_t>(~(1u << Bit(i)));
  }
  constexpr bool operator==(const TDescricaoPagamentos&) const = default;

private:
  static constexpr unsigned Bit(TDescricaoPagamento i) { return static_cast<unsigned>(i); }
  std::uint8_t bits_ = 0;
};

class TFscNFeDANFCEClass : public TFscDFeDANFeReport {
public:
  explicit TFscNFeDANFCEClass(core::TFscComponent* AOwner = nullptr);
  std::string NomeDaClasse() const override { return "TFscNFeDANFCEClass"; }

  int EspacoFinal = 38;     // pixels
  int LarguraBobina = 302;  // pixels
  bool ImprimeDescAcrescItem = true;
  bool ImprimeItens = true;
  bool ViaDoConsumidor = false;
  core::Currency TrocoInformado;  // printed when the document's pag.vTroco is 0
  bool ImprimeQRCodeLateral = false;
  bool ImprimeLogoLateral = false;
  TDescricaoPagamentos DescricaoPagamentos{TDescricaoPagamento::icaTipo,
                                           TDescricaoPagamento::icaBandeira};

  // Payment name, card brand and authorisation, as DescricaoPagamentos asks.
  virtual std::string DescreverPagamento(const document::TpagCollectionItem& pagamento);
};

// The name the application uses for the NFC-e printer base.
using TFscNFeDANFEClass = TFscNFeDANFCEClass;

}  // namespace fiscorra::webservices
