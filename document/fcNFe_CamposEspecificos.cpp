// The field tables of the specific products of an item: a new vehicle, a medicine, a firearm,
// and the fuel with its CIDE, its pump readings and the ICMS groups of the layouts before 2.00.

#include "core/fcConversaoNFe.h"
#include "document/fcNFe_Campos.h"

namespace fiscorra::document {

namespace {

using T = TTipoCampoNFe;
constexpr std::uint8_t kTodos = kTodosOsLeiautes;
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
constexpr TCampoNFe<V> kVeicProd[] = {
    CampoCodigo<&V::tpOP, TipoOperacaoParaStr, StrParaTipoOperacao>("J02", "tpOp", 1, 1, 1, kTodos,
                                                                    "Tipo da operação"),
    {"J03", "chassi", T::Texto, 17, 17, 1, kTodos, "Número do chassi", nullptr, &V::chassi},
    // Each maker's own colour code.
    {"J04", "cCor", T::Texto, 1, 4, 1, kTodos, "Cor do Veículo", nullptr, &V::cCor},
    {"J05", "xCor", T::Texto, 1, 40, 1, kTodos, "Descrição da Cor", nullptr, &V::xCor},
    {"J06", "pot", T::Texto, 1, 4, 1, kTodos, "Potência Motor", nullptr, &V::pot},
    Desde200(
        TCampoNFe<V>{"J07", "cilin", T::Texto, 1, 4, 1, kTodos, "Cilindradas", nullptr, &V::Cilin}),
    {"J07", "CM3", T::Texto, 1, 4, 1, lnf110, "Cilindradas", nullptr, &V::Cilin},
    {"J08", "pesoL", T::Texto, 1, 9, 1, kTodos, "Peso Líquido (em kg)", nullptr, &V::pesoL},
    {"J09", "pesoB", T::Texto, 1, 9, 1, kTodos, "Peso Bruto (em kg)", nullptr, &V::pesoB},
    {"J10", "nSerie", T::Texto, 1, 9, 1, kTodos, "Número de série", nullptr, &V::nSerie},
    {"J11", "tpComb", T::Texto, 1, 2, 1, kTodos, "Tipo de combustível", nullptr, &V::tpComb},
    {"J12", "nMotor", T::Texto, 1, 21, 1, kTodos, "Número de Motor", nullptr, &V::nMotor},
    Desde200(TCampoNFe<V>{"J13", "CMT", T::Texto, 1, 9, 1, kTodos, "Capacidade Máxima de Tração",
                          nullptr, &V::CMT}),
    {"J13", "CMKG", T::Texto, 1, 9, 1, lnf110, "Capacidade Máxima de Tração", nullptr, &V::CMT},
    {"J14", "dist", T::Texto, 1, 4, 1, kTodos, "Distância entre os eixos", nullptr, &V::dist},
    {"J16", "anoMod", T::Inteiro, 4, 4, 1, kTodos, "Ano do Modelo de Fabricação", nullptr, nullptr,
     &V::anoMod},
    {"J17", "anoFab", T::Inteiro, 4, 4, 1, kTodos, "Ano de Fabricação", nullptr, nullptr,
     &V::anoFab},
    {"J18", "tpPint", T::Texto, 1, 1, 1, kTodos, "Tipo de Pintura", nullptr, &V::tpPint},
    {"J19", "tpVeic", T::Inteiro, 1, 2, 1, kTodos, "Tipo de Veículo", nullptr, nullptr, &V::tpVeic},
    {"J20", "espVeic", T::Inteiro, 1, 1, 1, kTodos, "Espécie de veículo", nullptr, nullptr,
     &V::espVeic},
    {"J21", "VIN", T::Texto, 1, 1, 1, kTodos, "Condição do VIN", nullptr, &V::VIN},
    CampoCodigo<&V::condVeic, CondicaoVeiculoParaStr, StrParaCondicaoVeiculo>(
        "J22", "condVeic", 1, 1, 1, kTodos, "Condições do Veículo"),
    {"J23", "cMod", T::Texto, 1, 6, 1, kTodos, "Modelo do Veículo", nullptr, &V::cMod},
    Desde200(TCampoNFe<V>{"J24", "cCorDENATRAN", T::Texto, 1, 2, 1, kTodos,
                          "Código da Cor DENATRAN", nullptr, &V::cCorDENATRAN}),
    Desde200(TCampoNFe<V>{"J25", "lota", T::Inteiro, 1, 3, 1, kTodos, "Indicador de lotação",
                          nullptr, nullptr, &V::lota}),
    Desde200(TCampoNFe<V>{"J26", "tpRest", T::Inteiro, 1, 1, 1, kTodos, "Restrição", nullptr,
                          nullptr, &V::tpRest}),
};

// A medicine: its batch up to 3.10 (4.00 moved the batch to the item's traceability), its
// registration from 4.00.
using M = TmedCollectionItem;
constexpr const char* kDescANVISA = "Código de Produto da ANVISA";
constexpr TCampoNFe<M> kMed[] = {
    // Thirteen digits, or "ISENTO" for a medicine exempt from registration.
    {"K01a", "cProdANVISA", T::Texto, 6, 13, 1, lnf400, kDescANVISA, nullptr, &M::cProdANVISA},
    {"K01b", "xMotivoIsencao", T::Texto, 1, 255, 0, lnf400, kDescANVISA, nullptr,
     &M::xMotivoIsencao},
    {"K02", "nLote", T::Texto, 1, 20, 1, kAte310, "Número do Lote do medicamento", nullptr,
     &M::nLote},
    {"K03", "qLote", T::Decimal3, 1, 11, 1, kAte310, "Quantidade de produto no Lote do medicamento",
     &M::qLote},
    CampoReal<M>("K04", "dFab", T::Data, 10, 10, 1, kAte310, "Data de fabricação", &M::dFab),
    CampoReal<M>("K05", "dVal", T::Data, 10, 10, 1, kAte310, "Data de validade", &M::dVal),
    {"K06", "vPMC", T::Valor2, 1, 15, 1, kTodos, "Preço Máximo ao Consumidor", &M::vPMC},
};

// A firearm.
using A = TarmaCollectionItem;
constexpr TCampoNFe<A> kArma[] = {
    CampoCodigo<&A::tpArma, TipoArmaParaStr, StrParaTipoArma>("L02", "tpArma", 1, 1, 1, kTodos,
                                                              "Indicador do tipo de arma de fogo"),
    {"L03", "nSerie", T::Texto, 1, 15, 1, kTodos, "Número de série", nullptr, &A::nSerie},
    {"L04", "nCano", T::Texto, 1, 15, 1, kTodos, "Numero de série do cano", nullptr, &A::nCano},
    {"L05", "descr", T::Texto, 1, 256, 1, kTodos, "Descrição completa", nullptr, &A::descr},
};

// The fuel. 4.00 replaced the share of natural gas by the ANP description and, for liquefied
// petroleum gas, the shares of its sources and the starting price. The consumer's state closes
// the group's own fields; the layouts before 2.00 left it to ICMSCons when that held values.
using C = TComb;
constexpr TCampoNFe<C> kComb[] = {
    {"L102", "cProdANP", T::Inteiro, 9, 9, 1, kTodos, "Código do produto ANP", nullptr, nullptr,
     &C::cProdANP},
    {"LA03", "descANP", T::Texto, 2, 95, 1, lnf400, "Descrição do produto conforme ANP", nullptr,
     &C::descANP},
    {"LA03a", "pGLP", T::Decimal4, 1, 7, 0, lnf400,
     "Percentual do GLP derivado do petróleo no produto GLP", &C::pGLP},
    {"LA03b", "pGNn", T::Decimal4, 1, 7, 0, lnf400,
     "Percentual de Gás Natural Nacional – GLGNn para o produto GLP", &C::pGNn},
    {"LA03c", "pGNi", T::Decimal4, 1, 7, 0, lnf400,
     "Percentual de Gás Natural Importado – GLGNi para o produto GLP", &C::pGNi},
    {"LA03d", "vPart", T::Valor2, 1, 15, 0, lnf400, "Valor de partida", &C::vPart},
    {"L102a", "pMixGN", T::Decimal4, 1, 6, 0, kAte310, "Percentual de Gás Natural", &C::pMixGN},
    {"L103", "CODIF", T::Digitos, 1, 21, 0, kTodos, "Código de autorização / registro do CODIF",
     nullptr, &C::CODIF},
    {"L104", "qTemp", T::Decimal4, 1, 16, 0, kTodos,
     "Quantidade de combustível faturada à temperatura ambiente.", &C::qTemp},
    {"L120", "UFCons", T::Texto, 2, 2, 1, kTodos, "Sigla da UF de consumo", nullptr, &C::UFcons},
};

constexpr TCampoNFe<TCIDE> kCIDE[] = {
    {"L106", "qBCProd", T::Decimal4, 1, 16, 1, kTodos, "BC da CIDE", &TCIDE::qBCProd},
    {"L107", "vAliqProd", T::Decimal4, 1, 15, 1, kTodos, "Valor da alíquota (em reais)",
     &TCIDE::vAliqProd},
    {"L108", "vCIDE", T::Valor2, 1, 15, 1, kTodos, "Valor da CIDE", &TCIDE::vCIDE},
};

// The pump's readings at the start and the end of the filling.
using E = Tencerrante;
constexpr TCampoNFe<E> kEncerrante[] = {
    {"LA12", "nBico", T::Inteiro, 1, 3, 1, kTodos, "Número de identificação do bico", nullptr,
     nullptr, &E::nBico},
    {"LA13", "nBomba", T::Inteiro, 1, 3, 0, kTodos, "Número de identificação da bomba", nullptr,
     nullptr, &E::nBomba},
    {"LA14", "nTanque", T::Inteiro, 1, 3, 1, kTodos, "Número de identificação do tanque", nullptr,
     nullptr, &E::nTanque},
    {"LA15", "vEncIni", T::Decimal3, 1, 15, 1, kTodos,
     "Valor do Encerrante no início do abastecimento", &E::vEncIni},
    {"LA16", "vEncFin", T::Decimal3, 1, 15, 1, kTodos,
     "Valor do Encerrante no final do abastecimento", &E::vEncFin},
};

// The ICMS of the fuel, of the layouts before 2.00 (which have no schema here).
constexpr TCampoNFe<TICMSComb> kICMSComb[] = {
    {"L110", "vBCICMS", T::Valor2, 1, 15, 1, lnf200, "BC do ICMS", &TICMSComb::vBCICMS},
    {"L111", "vICMS", T::Valor2, 1, 15, 1, lnf200, "Valor do ICMS", &TICMSComb::vICMS},
    {"L112", "vBCICMSST", T::Valor2, 1, 15, 1, lnf200, "BC do ICMS ST retido",
     &TICMSComb::vBCICMSST},
    {"L113", "vICMSST", T::Valor2, 1, 15, 1, lnf200, "Valor do ICMS Substituição Tributaria",
     &TICMSComb::vICMSST},
};

constexpr TCampoNFe<TICMSInter> kICMSInter[] = {
    {"L115", "vBCICMSSTDest", T::Valor2, 1, 15, 1, lnf200, "BC do ICMS ST da UF de destino",
     &TICMSInter::vBCICMSSTDest},
    {"L116", "vICMSSTDest", T::Valor2, 1, 15, 1, lnf200,
     "Valor do ICMS Substituição Tributaria da UF de Destino", &TICMSInter::vICMSSTDest},
};

constexpr TCampoNFe<TICMSCons> kICMSCons[] = {
    {"L118", "vBCICMSSTCons", T::Valor2, 1, 15, 1, lnf200, "Valor do ICMS ST da UF de consumo",
     &TICMSCons::vBCICMSSTCons},
    {"L119", "vICMSSTCons", T::Valor2, 1, 15, 1, lnf200,
     "Valor do ICMS Substituição Tributaria da UF de Consumo", &TICMSCons::vICMSSTCons},
    {"L120", "UFCons", T::Texto, 2, 2, 1, lnf200, "Sigla da UF de consumo", nullptr,
     &TICMSCons::UFcons},
};

}  // namespace

const TTabelaCamposNFe<TveicProd>& CamposVeicProd() {
  static const TTabelaCamposNFe<TveicProd> t{"det/prod/veicProd", kVeicProd};
  return t;
}

const TTabelaCamposNFe<TmedCollectionItem>& CamposMed() {
  static const TTabelaCamposNFe<TmedCollectionItem> t{"det/prod/med", kMed};
  return t;
}

const TTabelaCamposNFe<TarmaCollectionItem>& CamposArma() {
  static const TTabelaCamposNFe<TarmaCollectionItem> t{"det/prod/arma", kArma};
  return t;
}

const TTabelaCamposNFe<TComb>& CamposComb() {
  static const TTabelaCamposNFe<TComb> t{"det/prod/comb", kComb};
  return t;
}

const TTabelaCamposNFe<TCIDE>& CamposCIDE() {
  static const TTabelaCamposNFe<TCIDE> t{"det/prod/comb/CIDE", kCIDE};
  return t;
}

const TTabelaCamposNFe<Tencerrante>& CamposEncerrante() {
  static const TTabelaCamposNFe<Tencerrante> t{"det/prod/comb/encerrante", kEncerrante};
  return t;
}

const TTabelaCamposNFe<TICMSComb>& CamposICMSComb() {
  static const TTabelaCamposNFe<TICMSComb> t{"det/prod/comb/ICMSComb", kICMSComb};
  return t;
}

const TTabelaCamposNFe<TICMSInter>& CamposICMSInter() {
  static const TTabelaCamposNFe<TICMSInter> t{"det/prod/comb/ICMSInter", kICMSInter};
  return t;
}

const TTabelaCamposNFe<TICMSCons>& CamposICMSCons() {
  static const TTabelaCamposNFe<TICMSCons> t{"det/prod/comb/ICMSCons", kICMSCons};
  return t;
}

}  // namespace fiscorra::document
