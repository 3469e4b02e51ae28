/*
 * Hands every NF-e field table to one caller-supplied callable, so a test can go over all of them
 * in a single pass. The tables have different types, so the callable must be generic, and it is
 * called once per table in the order written here. Tables that depend on a group are reached once
 * for each group: each ICMS group, and each of the four PIS and COFINS groups.
 */
#pragma once
// Every field table of the NF-e groups, for the tests that go over all of them.

#include "document/fcNFe_Campos.h"

namespace fiscorra::test {

// Calls `f` with each table (a generic callable: the tables are of different groups).
template <class F>
void CadaTabela(F&& f) {
  using namespace fiscorra::document;
  f(CamposIde());
  f(CamposNFref());
  f(CamposRefNF());
  f(CamposRefNFP());
  f(CamposRefECF());
  f(CamposEmit());
  f(CamposEnderEmit());
  f(CamposAvulsa());
  f(CamposDest());
  f(CamposEnderDest());
  f(CamposRetirada());
  f(CamposEntrega());
  f(CamposAutXML());
  f(CamposDet());
  f(CamposProd());
  f(CamposNVE());
  f(CamposDI());
  f(CamposAdi());
  f(CamposDetExport());
  f(CamposExportInd());
  f(CamposRastro());
  f(CamposVeicProd());
  f(CamposMed());
  f(CamposArma());
  f(CamposComb());
  f(CamposCIDE());
  f(CamposEncerrante());
  f(CamposICMSComb());
  f(CamposICMSInter());
  f(CamposICMSCons());
  f(CamposImposto());
  // Casts each index from 0 up to kGruposIcms to TGrupoIcms, so this relies on the ICMS groups
  // being numbered contiguously from 0.
  for (int g = 0; g < kGruposIcms; ++g) f(CamposICMS(static_cast<TGrupoIcms>(g)));
  for (const auto g : {TGrupoPisCofins::Aliq, TGrupoPisCofins::Qtde, TGrupoPisCofins::NT,
                       TGrupoPisCofins::Outr}) {
    // Each of the four groups reaches both the PIS table and the COFINS table, giving eight calls.
    f(CamposPIS(g));
    f(CamposCOFINS(g));
  }
  f(CamposPISST());
  f(CamposCOFINSST());
  f(CamposIPI());
  f(CamposIPITrib());
  f(CamposIPINT());
  f(CamposII());
  f(CamposISSQN());
  f(CamposICMSUFDest());
  f(CamposImpostoDevol());
  f(CamposIPIDevol());
  f(CamposICMSTot());
  f(CamposISSQNtot());
  f(CamposRetTrib());
  f(CamposTransp());
  f(CamposTransporta());
  f(CamposRetTransp());
  f(CamposVeicTransp());
  f(CamposReboque());
  f(CamposVol());
  f(CamposLacres());
  f(CamposFat());
  f(CamposDup());
  f(CamposPag());
  f(CamposDetPag());
  f(CamposCard());
  f(CamposInfAdic());
  f(CamposObsCont());
  f(CamposObsFisco());
  f(CamposProcRef());
  f(CamposExporta());
  f(CamposCompra());
  f(CamposCana());
  f(CamposForDia());
  f(CamposDeduc());
  f(CamposInfRespTec());
}

}  // namespace fiscorra::test
