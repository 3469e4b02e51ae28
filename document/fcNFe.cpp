/*
 * Gives the document model its few behaviours: presence marks kept per field key, the infNFe
 * version with its fallback of 2.00, the description of a vehicle's fuel code, and the copy of the
 * whole tree. TNFe's copy constructor and its assignment both go through CopiarDe, so that one
 * routine copies every group.
 */
#include "document/fcNFe.h"

#include <array>
#include <cstdint>

#include "core/Numero.h"

namespace fiscorra::document {

namespace {
constexpr double kVersaoPadrao = 2.00;
}  // namespace

// Keeps at most one mark per key. A known key is updated in place, or removed when marked
// pdNaoLido. An unknown key is added only when its state is not pdNaoLido.
void TPresencas::Marcar(std::uint32_t chave, TPresencaNoDocumento estado, std::string_view lido) {
  for (auto m = marcas_.begin(); m != marcas_.end(); ++m)
    if (m->chave == chave) {
      if (estado == TPresencaNoDocumento::pdNaoLido) {
        marcas_.erase(m);
      } else {
        m->estado = estado;
        m->lido.assign(lido);
      }
      return;
    }
  if (estado != TPresencaNoDocumento::pdNaoLido)
    marcas_.push_back({chave, estado, std::string(lido)});
}

// A version of zero or below reads as 2.00, so VersaoStr of a group without one gives
// versao="2.00".
double TInfNFe::LerVersao() const { return versao_ > 0 ? versao_ : kVersaoPadrao; }

std::string TInfNFe::VersaoStr() const {
  // The picture "#0.00": at least one integer digit, exactly two decimals, a point.
  return "versao=\"" + core::ArredondarDecimal(LerVersao(), 2, '.') + "\"";
}

void TInfNFe::CopiarDe(const TInfNFe& origem) {
  ID = origem.ID;
  // Copies the version as read, so a source without one gives the copy an explicit 2.00.
  versao_ = origem.LerVersao();
}

std::string TveicProd::LerCombDescricao() const {
  static constexpr std::array<const char*, 18> kDescricoes = {
      "01 - ALCOOL",
      "02 - GASOLINA",
      "03 - DIESEL",
      "04 - GASOGENIO",
      "05 - GAS METANO",
      "06 - ELETRICO/FONTE INTERNA",
      "07 - ELETRICO/FONTE EXTERNA",
      "08 - GASOL/GAS NATURAL COMBUSTIVEL",
      "09 - ALCOOL/GAS NATURAL COMBUSTIVEL",
      "10 - DIESEL/GAS NATURAL COMBUSTIVEL",
      "11 - VIDE/CAMPO/OBSERVACAO",
      "12 - ALCOOL/GAS NATURAL VEICULAR",
      "13 - GASOLINA/GAS NATURAL VEICULAR",
      "14 - DIESEL/GAS NATURAL VEICULAR",
      "15 - GAS NATURAL VEICULAR",
      "16 - ALCOOL/GASOLINA",
      "17 - GASOLINA/ALCOOL/GAS NATURAL",
      "18 - GASOLINA/ELETRICO",
  };
  // "02" reads as 2 and gives "02 - GASOLINA". Text that is not an integer, or a code outside 1 to
  // 18, comes back unchanged.
  std::int64_t codigo = 0;
  if (!core::LerInteiro(tpComb, codigo)) codigo = 0;
  if (codigo >= 1 && codigo <= static_cast<std::int64_t>(kDescricoes.size()))
    return kDescricoes[static_cast<std::size_t>(codigo - 1)];
  return tpComb;
}

TNFe::TNFe() {
  Emit.EnderEmit.xPais = "BRASIL";
  Emit.EnderEmit.cPais = 1058;
  Dest.EnderDest.xPais = "BRASIL";
  Dest.EnderDest.cPais = 1058;
}

void TNFe::CopiarDe(const TNFe& origem) {
  // Assignment to itself stops here, so nothing is copied onto itself.
  if (this == &origem) return;
  infNFe.CopiarDe(origem.infNFe);
  Ide.CopiarDe(origem.Ide);
  Emit.CopiarDe(origem.Emit);
  Avulsa.CopiarDe(origem.Avulsa);
  Dest.CopiarDe(origem.Dest);
  Retirada.CopiarDe(origem.Retirada);
  Entrega.CopiarDe(origem.Entrega);
  autXML = origem.autXML;
  Det = origem.Det;
  Total.CopiarDe(origem.Total);
  Transp.CopiarDe(origem.Transp);
  Cobr.CopiarDe(origem.Cobr);
  pag.CopiarDe(origem.pag);
  InfAdic.CopiarDe(origem.InfAdic);
  exporta.CopiarDe(origem.exporta);
  compra.CopiarDe(origem.compra);
  cana.CopiarDe(origem.cana);
  infNFeSupl.CopiarDe(origem.infNFeSupl);
  signature.Assign(origem.signature);
  procNFe.CopiarDe(origem.procNFe);
  infRespTec.CopiarDe(origem.infRespTec);
}

}  // namespace fiscorra::document
