// The field tables of the specific products of an item: a new vehicle, a medicine, a firearm,
// and the fuel with its CIDE, its pump readings and the ICMS groups of the layouts before 2.00.

#include "core/fcConversaoNFe.h"
#include "document/fcNFe_Campos.h"

namespace fiscorra::document {

namespace {

using T = TTipoCampoNFe;
// kTodos is the mask of every layout. Each entry's layout mask decides the layouts it applies to,
// and an entry applies only where its bits are set.
constexpr std::uint8_t kTodos = kTodosOsLeiautes;
// kAte310 sets the bits of 2.00, 3.00 and 3.10 only, leaving out both 1.10 and 4.00. So the batch
// fields of kMed and pMixGN of kComb are absent from 4.00.
constexpr std::uint8_t kAte310 = lnf200 | lnf300 | lnf310;
using core::CondicaoVeiculoParaStr;
using core::StrParaCondicaoVeiculo;
using core::StrParaTipoArma;
using core::StrParaTipoOperacao;
using core::TipoArmaParaStr;
using core::TipoOperacaoParaStr;

// A new vehicle. Layout 1.10 named the engine size and the towing capacity otherwise and ended
// at cMod.
using V = TveicProd;
// J07 and J13 each appear twice: once with kTodos narrowed by Desde200(), and once with lnf110
// under the older tag (CM3, CMKG). Both copies are bound to the same member, so Cilin and CMT are
// read under the 1.10 tag in 1.10 and under cilin and CMT afterwards. Equal length bounds fix a
// field's size, as chassi's 17 and 17 or anoMod's 4 and 4. The templated Campo form (tpOp,
// condVeic) converts its member through the paired ParaStr and StrPara functions instead of taking
// a field type.
constexpr TCampoNFe<V> kVeicProd[] = {
    Campo<&V::tpOP, TipoOperacaoParaStr, StrParaTipoOperacao>("J02", "tpOp", 1, 1, 1, kTodos,
                                                              "Tipo da operação"),
    Campo("J03", "chassi", T::Texto, 17, 17, 1, kTodos, "Número do chassi", &V::chassi),
    // Each maker's own colour code.
    Campo("J04", "cCor", T::Texto, 1, 4, 1, kTodos, "Cor do Veículo", &V::cCor),
    Campo("J05", "xCor", T::Texto, 1, 40, 1, kTodos, "Descrição da Cor", &V::xCor),
    Campo("J06", "pot", T::Texto, 1, 4, 1, kTodos, "Potência Motor", &V::pot),
    Campo("J07", "cilin", T::Texto, 1, 4, 1, kTodos, "Cilindradas", &V::Cilin).Desde200(),
    Campo("J07", "CM3", T::Texto, 1, 4, 1, lnf110, "Cilindradas", &V::Cilin),
    Campo("J08", "pesoL", T::Texto, 1, 9, 1, kTodos, "Peso Líquido (em kg)", &V::pesoL),
    Campo("J09", "pesoB", T::Texto, 1, 9, 1, kTodos, "Peso Bruto (em kg)", &V::pesoB),
    Campo("J10", "nSerie", T::Texto, 1, 9, 1, kTodos, "Número de série", &V::nSerie),
    Campo("J11", "tpComb", T::Texto, 1, 2, 1, kTodos, "Tipo de combustível", &V::tpComb),
    Campo("J12", "nMotor", T::Texto, 1, 21, 1, kTodos, "Número de Motor", &V::nMotor),
    Campo("J13", "CMT", T::Texto, 1, 9, 1, kTodos, "Capacidade Máxima de Tração", &V::CMT)
        .Desde200(),
    Campo("J13", "CMKG", T::Texto, 1, 9, 1, lnf110, "Capacidade Máxima de Tração", &V::CMT),
    Campo("J14", "dist", T::Texto, 1, 4, 1, kTodos, "Distância entre os eixos", &V::dist),
    Campo("J16", "anoMod", T::Inteiro, 4, 4, 1, kTodos, "Ano do Modelo de Fabricação", &V::anoMod),
    Campo("J17", "anoFab", T::Inteiro, 4, 4, 1, kTodos, "Ano de Fabricação", &V::anoFab),
    Campo("J18", "tpPint", T::Texto, 1, 1, 1, kTodos, "Tipo de Pintura", &V::tpPint),
    Campo("J19", "tpVeic", T::Inteiro, 1, 2, 1, kTodos, "Tipo de Veículo", &V::tpVeic),
    Campo("J20", "espVeic", T::Inteiro, 1, 1, 1, kTodos, "Espécie de veículo", &V::espVeic),
    Campo("J21", "VIN", T::Texto, 1, 1, 1, kTodos, "Condição do VIN", &V::VIN),
    Campo<&V::condVeic, CondicaoVeiculoParaStr, StrParaCondicaoVeiculo>(
        "J22", "condVeic", 1, 1, 1, kTodos, "Condições do Veículo"),
    Campo("J23", "cMod", T::Texto, 1, 6, 1, kTodos, "Modelo do Veículo", &V::cMod),
    Campo("J24", "cCorDENATRAN", T::Texto, 1, 2, 1, kTodos, "Código da Cor DENATRAN",
          &V::cCorDENATRAN)
        .Desde200(),
    Campo("J25", "lota", T::Inteiro, 1, 3, 1, kTodos, "Indicador de lotação", &V::lota).Desde200(),
    Campo("J26", "tpRest", T::Inteiro, 1, 1, 1, kTodos, "Restrição", &V::tpRest).Desde200(),
};

// A medicine: its batch up to 3.10 (4.00 moved the batch to the item's traceability), its
// registration from 4.00.
using M = TmedCollectionItem;
// Shared by cProdANVISA and xMotivoIsencao, so both entries report under the same description.
constexpr const char* kDescANVISA = "Código de Produto da ANVISA";
// The bounds 6 and 13 on cProdANVISA admit both forms: "ISENTO" has six characters, the code
// thirteen. xMotivoIsencao carries 0 where its neighbours carry 1, as the optional fuel fields
// pGLP to vPart do. vPMC alone holds kTodos, so in 1.10 it is the only field of this group.
constexpr TCampoNFe<M> kMed[] = {
    // Thirteen digits, or "ISENTO" for a medicine exempt from registration.
    Campo("K01a", "cProdANVISA", T::Texto, 6, 13, 1, lnf400, kDescANVISA, &M::cProdANVISA),
    Campo("K01b", "xMotivoIsencao", T::Texto, 1, 255, 0, lnf400, kDescANVISA, &M::xMotivoIsencao),
    Campo("K02", "nLote", T::Texto, 1, 20, 1, kAte310, "Número do Lote do medicamento", &M::nLote),
    Campo("K03", "qLote", T::Decimal3, 1, 11, 1, kAte310,
          "Quantidade de produto no Lote do medicamento", &M::qLote),
    Campo("K04", "dFab", T::Data, 10, 10, 1, kAte310, "Data de fabricação", &M::dFab),
    Campo("K05", "dVal", T::Data, 10, 10, 1, kAte310, "Data de validade", &M::dVal),
    Campo("K06", "vPMC", T::Valor2, 1, 15, 1, kTodos, "Preço Máximo ao Consumidor", &M::vPMC),
};

// A firearm.
using A = TarmaCollectionItem;
// Every entry uses kTodos, so the firearm group has the same four fields in each layout. tpArma
// goes through TipoArmaParaStr and StrParaTipoArma rather than a field type.
constexpr TCampoNFe<A> kArma[] = {
    Campo<&A::tpArma, TipoArmaParaStr, StrParaTipoArma>("L02", "tpArma", 1, 1, 1, kTodos,
                                                        "Indicador do tipo de arma de fogo"),
    Campo("L03", "nSerie", T::Texto, 1, 15, 1, kTodos, "Número de série", &A::nSerie),
    Campo("L04", "nCano", T::Texto, 1, 15, 1, kTodos, "Numero de série do cano", &A::nCano),
    Campo("L05", "descr", T::Texto, 1, 256, 1, kTodos, "Descrição completa", &A::descr),
};

// The fuel. 4.00 replaced the share of natural gas by the ANP description and, for liquefied
// petroleum gas, the shares of its sources and the starting price. The consumer's state closes
// the group's own fields; the layouts before 2.00 left it to ICMSCons when that held values.
using C = TComb;
// cProdANP is fixed at nine characters (bounds 9 and 9). descANP and the LA03 shares hold lnf400,
// while pMixGN holds kAte310, so no layout carries both forms. UFCons closes the table with
// kTodos.
constexpr TCampoNFe<C> kComb[] = {
    Campo("L102", "cProdANP", T::Inteiro, 9, 9, 1, kTodos, "Código do produto ANP", &C::cProdANP),
    Campo("LA03", "descANP", T::Texto, 2, 95, 1, lnf400, "Descrição do produto conforme ANP",
          &C::descANP),
    Campo("LA03a", "pGLP", T::Decimal4, 1, 7, 0, lnf400,
          "Percentual do GLP derivado do petróleo no produto GLP", &C::pGLP),
    Campo("LA03b", "pGNn", T::Decimal4, 1, 7, 0, lnf400,
          "Percentual de Gás Natural Nacional – GLGNn para o produto GLP", &C::pGNn),
    Campo("LA03c", "pGNi", T::Decimal4, 1, 7, 0, lnf400,
          "Percentual de Gás Natural Importado – GLGNi para o produto GLP", &C::pGNi),
    Campo("LA03d", "vPart", T::Valor2, 1, 15, 0, lnf400, "Valor de partida", &C::vPart),
    Campo("L102a", "pMixGN", T::Decimal4, 1, 6, 0, kAte310, "Percentual de Gás Natural",
          &C::pMixGN),
    Campo("L103", "CODIF", T::Digitos, 1, 21, 0, kTodos,
          "Código de autorização / registro do CODIF", &C::CODIF),
    Campo("L104", "qTemp", T::Decimal4, 1, 16, 0, kTodos,
          "Quantidade de combustível faturada à temperatura ambiente.", &C::qTemp),
    Campo("L120", "UFCons", T::Texto, 2, 2, 1, kTodos, "Sigla da UF de consumo", &C::UFcons),
};

// The base and the rate take four decimals (Decimal4), while vCIDE, a money value, takes Valor2.
// All three entries apply in every layout and carry 1 in the same position.
constexpr TCampoNFe<TCIDE> kCIDE[] = {
    Campo("L106", "qBCProd", T::Decimal4, 1, 16, 1, kTodos, "BC da CIDE", &TCIDE::qBCProd),
    Campo("L107", "vAliqProd", T::Decimal4, 1, 15, 1, kTodos, "Valor da alíquota (em reais)",
          &TCIDE::vAliqProd),
    Campo("L108", "vCIDE", T::Valor2, 1, 15, 1, kTodos, "Valor da CIDE", &TCIDE::vCIDE),
};

// The pump's readings at the start and the end of the filling.
using E = Tencerrante;
// nBomba is the only entry here with 0 where the others carry 1. Both readings, vEncIni and
// vEncFin, use Decimal3 with up to 15 characters.
constexpr TCampoNFe<E> kEncerrante[] = {
    Campo("LA12", "nBico", T::Inteiro, 1, 3, 1, kTodos, "Número de identificação do bico",
          &E::nBico),
    Campo("LA13", "nBomba", T::Inteiro, 1, 3, 0, kTodos, "Número de identificação da bomba",
          &E::nBomba),
    Campo("LA14", "nTanque", T::Inteiro, 1, 3, 1, kTodos, "Número de identificação do tanque",
          &E::nTanque),
    Campo("LA15", "vEncIni", T::Decimal3, 1, 15, 1, kTodos,
          "Valor do Encerrante no início do abastecimento", &E::vEncIni),
    Campo("LA16", "vEncFin", T::Decimal3, 1, 15, 1, kTodos,
          "Valor do Encerrante no final do abastecimento", &E::vEncFin),
};

// The ICMS of the fuel, of the layouts before 2.00 (which have no schema here). The TXT file of
// 2.00 kept their records.
constexpr std::uint8_t kTXT = lnf110 | lnf200;
// Each entry's own mask is lnf110 only, while TXTEm(kTXT) adds 2.00 for the TXT records. So the
// 2.00 TXT file keeps these fields although no 2.00 entry exists in the layout mask.
constexpr TCampoNFe<TICMSComb> kICMSComb[] = {
    Campo("L110", "vBCICMS", T::Valor2, 1, 15, 1, lnf110, "BC do ICMS", &TICMSComb::vBCICMS).TXTEm(kTXT),
    Campo("L111", "vICMS", T::Valor2, 1, 15, 1, lnf110, "Valor do ICMS", &TICMSComb::vICMS).TXTEm(kTXT),
    Campo("L112", "vBCICMSST", T::Valor2, 1, 15, 1, lnf110, "BC do ICMS ST retido",
          &TICMSComb::vBCICMSST).TXTEm(kTXT),
    Campo("L113", "vICMSST", T::Valor2, 1, 15, 1, lnf110, "Valor do ICMS Substituição Tributaria",
          &TICMSComb::vICMSST).TXTEm(kTXT),
};

// Same pattern as kICMSComb: an lnf110 mask widened by TXTEm(kTXT), for the destination state's ST
// base and value.
constexpr TCampoNFe<TICMSInter> kICMSInter[] = {
    Campo("L115", "vBCICMSSTDest", T::Valor2, 1, 15, 1, lnf110, "BC do ICMS ST da UF de destino",
          &TICMSInter::vBCICMSSTDest).TXTEm(kTXT),
    Campo("L116", "vICMSSTDest", T::Valor2, 1, 15, 1, lnf110,
          "Valor do ICMS Substituição Tributaria da UF de Destino", &TICMSInter::vICMSSTDest).TXTEm(kTXT),
};

// L120 repeats the id and tag of kComb's last entry but binds TICMSCons::UFcons. Its mask here is
// lnf110, against kTodos there, so in 1.10 both tables list the consumer's state.
constexpr TCampoNFe<TICMSCons> kICMSCons[] = {
    Campo("L118", "vBCICMSSTCons", T::Valor2, 1, 15, 1, lnf110, "Valor do ICMS ST da UF de consumo",
          &TICMSCons::vBCICMSSTCons).TXTEm(kTXT),
    Campo("L119", "vICMSSTCons", T::Valor2, 1, 15, 1, lnf110,
          "Valor do ICMS Substituição Tributaria da UF de Consumo", &TICMSCons::vICMSSTCons).TXTEm(kTXT),
    Campo("L120", "UFCons", T::Texto, 2, 2, 1, lnf110, "Sigla da UF de consumo",
          &TICMSCons::UFcons).TXTEm(kTXT),
};

}  // namespace

// Each accessor builds its table as a function-local static on the first call. C++ initializes
// such a static once, even under concurrent first calls, and every later call returns the same
// reference. The string gives the group's path within the item.
const TTabelaCamposNFe<TveicProd>& CamposVeicProd() {
  static const TTabelaCamposNFe<TveicProd> t{"det/prod/veicProd", kVeicProd};
  return t;
}

// Same scheme as CamposVeicProd, with the medicine group placed at det/prod/med.
const TTabelaCamposNFe<TmedCollectionItem>& CamposMed() {
  static const TTabelaCamposNFe<TmedCollectionItem> t{"det/prod/med", kMed};
  return t;
}

// Same scheme, with the firearm group at det/prod/arma.
const TTabelaCamposNFe<TarmaCollectionItem>& CamposArma() {
  static const TTabelaCamposNFe<TarmaCollectionItem> t{"det/prod/arma", kArma};
  return t;
}

// The fuel table's path, det/prod/comb, is the prefix of every path below, so those groups sit
// inside comb.
const TTabelaCamposNFe<TComb>& CamposComb() {
  static const TTabelaCamposNFe<TComb> t{"det/prod/comb", kComb};
  return t;
}

// CIDE nests under comb, and its table holds only the three kCIDE entries.
const TTabelaCamposNFe<TCIDE>& CamposCIDE() {
  static const TTabelaCamposNFe<TCIDE> t{"det/prod/comb/CIDE", kCIDE};
  return t;
}

// The pump readings nest under comb as encerrante.
const TTabelaCamposNFe<Tencerrante>& CamposEncerrante() {
  static const TTabelaCamposNFe<Tencerrante> t{"det/prod/comb/encerrante", kEncerrante};
  return t;
}

// This table exposes the 1.10 fuel ICMS entries, whose TXT reach extends to 2.00 through TXTEm.
const TTabelaCamposNFe<TICMSComb>& CamposICMSComb() {
  static const TTabelaCamposNFe<TICMSComb> t{"det/prod/comb/ICMSComb", kICMSComb};
  return t;
}

// Built from kICMSInter; its entries carry the same lnf110 mask and TXTEm(kTXT) as ICMSComb.
const TTabelaCamposNFe<TICMSInter>& CamposICMSInter() {
  static const TTabelaCamposNFe<TICMSInter> t{"det/prod/comb/ICMSInter", kICMSInter};
  return t;
}

// The last fuel group, whose own UFcons entry overlaps the comb table's L120 in 1.10.
const TTabelaCamposNFe<TICMSCons>& CamposICMSCons() {
  static const TTabelaCamposNFe<TICMSCons> t{"det/prod/comb/ICMSCons", kICMSCons};
  return t;
}

}  // namespace fiscorra::document
