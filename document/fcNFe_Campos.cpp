/*
 * Defines the field tables of the ICMS totals, the ICMS withheld on transport, the withheld taxes
 * and the ICMS shared with the recipient's state, and the accessors that hand them out. Each table
 * is a constexpr array of rows built by Campo and its modifiers. Each accessor pairs its array
 * with the group's element path in a function-local static TTabelaCamposNFe. The writer, the
 * reader and the TXT record builders walk a table's rows in array order and keep a row only where
 * NoLeiaute or NoTXT accepts the layout, so the order of the rows is the order of the fields.
 */
#include "document/fcNFe_Campos.h"

namespace fiscorra::document {

namespace {

using T = TTipoCampoNFe;
// kTodosOsLeiautes has the bits of 2.00 through 4.00 but not lnf110. A row with these bits still
// belongs to 1.10 through NoLeiaute, because its lnf200 bit is set and desde200 is not.
constexpr std::uint8_t kTodos = kTodosOsLeiautes;
// Only the lnf400 bit is set, so NoLeiaute rejects these rows for 1.10 through 3.10, and NomesTXT
// leaves them out of those records.
constexpr std::uint8_t kDesde400 = lnf400;

// Totals of the ICMS, in the layout's order. The sharing values between the states came with
// 3.10 (whose TXT file gives each a record of its own); the poverty funds and the returned IPI
// with 4.00.
constexpr TCampoNFe<TICMSTot> kICMSTot[] = {
    Campo("W03", "vBC", T::Valor2, 1, 15, 1, kTodos, "Valor da BC do ICMS", &TICMSTot::vBC),
    Campo("W04", "vICMS", T::Valor2, 1, 15, 1, kTodos, "Valor do ICMS", &TICMSTot::vICMS),
    Campo("W04a", "vICMSDeson", T::Valor2, 1, 15, 1, kDesde310, "Valor do ICMS Desoneração",
          &TICMSTot::vICMSDeson),
    Campo("W04c", "vFCPUFDest", T::Valor2, 1, 15, 0, kDesde310, "Valor do ICMS",
          &TICMSTot::vFCPUFDest)
        .ComRegistroTXT(lnf310),
    Campo("W04e", "vICMSUFDest", T::Valor2, 1, 15, 0, kDesde310, "Valor do ICMS",
          &TICMSTot::vICMSUFDest)
        .ComRegistroTXT(lnf310),
    Campo("W04g", "vICMSUFRemet", T::Valor2, 1, 15, 0, kDesde310, "Valor do ICMS",
          &TICMSTot::vICMSUFRemet)
        .ComRegistroTXT(lnf310),
    Campo("W04h", "vFCP", T::Valor2, 1, 15, 1, kDesde400,
          "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)", &TICMSTot::vFCP),
    Campo("W05", "vBCST", T::Valor2, 1, 15, 1, kTodos, "Valor da BC do ICMS ST", &TICMSTot::vBCST),
    Campo("W06", "vST", T::Valor2, 1, 15, 1, kTodos, "Valor TOTAL Icms substituição Tributária",
          &TICMSTot::vST),
    Campo("W06a", "vFCPST", T::Valor2, 1, 15, 1, kDesde400,
          "Valor do FCP retido por Substituição Tributária", &TICMSTot::vFCPST),
    Campo("W06b", "vFCPSTRet", T::Valor2, 1, 15, 1, kDesde400,
          "Valor do FCP retido por Substituição Tributária", &TICMSTot::vFCPSTRet),
    Campo("W07", "vProd", T::Valor2, 1, 15, 1, kTodos, "Valor Total Bruto dos Produtos ou Serviços",
          &TICMSTot::vProd),
    Campo("W08", "vFrete", T::Valor2, 1, 15, 1, kTodos, "Valor Total do Frete", &TICMSTot::vFrete),
    Campo("W09", "vSeg", T::Valor2, 1, 15, 1, kTodos, "Valor Total do Seguro", &TICMSTot::vSeg),
    Campo("W10", "vDesc", T::Valor2, 1, 15, 1, kTodos, "Valor do desconto", &TICMSTot::vDesc),
    Campo("W11", "vII", T::Valor2, 1, 15, 1, kTodos, "Valor do Imposto de Importação",
          &TICMSTot::vII),
    Campo("W12", "vIPI", T::Valor2, 1, 15, 1, kTodos,
          "Valor do Imposto sobre Produtos Industrializados", &TICMSTot::vIPI),
    Campo("W12a", "vIPIDevol", T::Valor2, 1, 15, 1, kDesde400, "Valor do IPI Devolvido",
          &TICMSTot::vIPIDevol),
    Campo("W13", "vPIS", T::Valor2, 1, 15, 1, kTodos, "Valor do PIS", &TICMSTot::vPIS),
    Campo("W14", "vCOFINS", T::Valor2, 1, 15, 1, kTodos, "Valor do COFINS", &TICMSTot::vCOFINS),
    Campo("W15", "vOutro", T::Valor2, 1, 15, 1, kTodos, "Outras Despesas Acessórias",
          &TICMSTot::vOutro),
    Campo("W16", "vNF", T::Valor2, 1, 15, 1, kTodos, "Valor Total do DF-e", &TICMSTot::vNF),
    Campo("W16a", "vTotTrib", T::Valor2, 1, 15, 0, kTodos, "Valor Aproximado Total de Tributos",
          &TICMSTot::vTotTrib),
};

// ICMS withheld on the transport service.
constexpr TCampoNFe<TretTransp> kRetTransp[] = {
    Campo("X12", "vServ", T::Valor2, 1, 15, 1, kTodos,
          "Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do "
          "Serviço",
          &TretTransp::vServ),
    Campo("X13", "vBCRet", T::Valor2, 1, 15, 1, kTodos, "BC da Retenção do ICMS",
          &TretTransp::vBCRet),
    Campo("X14", "pICMSRet", T::Percentual, 0, 0, 1, kTodos, "Alíquota da Retenção",
          &TretTransp::pICMSRet),
    Campo("X15", "vICMSRet", T::Valor2, 1, 15, 1, kTodos, "Valor do ICMS Retido",
          &TretTransp::vICMSRet),
    Campo("X16", "CFOP", T::Digitos, 4, 4, 1, kTodos, "CFOP", &TretTransp::CFOP),
    Campo("X17", "cMunFG", T::Inteiro, 7, 7, 1, kTodos, "Código do Município FG",
          &TretTransp::cMunFG),
};

// Taxes withheld, each optional.
constexpr TCampoNFe<TretTrib> kRetTrib[] = {
    Campo("W24", "vRetPIS", T::Valor2, 1, 15, 0, kTodos, "Valor Retido do PIS", &TretTrib::vRetPIS),
    Campo("W25", "vRetCOFINS", T::Valor2, 1, 15, 0, kTodos, "Valor Retido do COFINS",
          &TretTrib::vRetCOFINS),
    Campo("W26", "vRetCSLL", T::Valor2, 1, 15, 0, kTodos,
          "Valor Retido da CONTRIBUIÇÃO SOCIAL SOBRE O LUCRO LÍQUIDO", &TretTrib::vRetCSLL),
    Campo("W27", "vBCIRRF", T::Valor2, 1, 15, 0, kTodos, "Base de Cálculo do IRRF",
          &TretTrib::vBCIRRF),
    Campo("W28", "vIRRF", T::Valor2, 1, 15, 0, kTodos, "Valor do Imposto de Renda Retido na Fonte",
          &TretTrib::vIRRF),
    Campo("W29", "vBCRetPrev", T::Valor2, 1, 15, 0, kTodos,
          "Base de Cálculo da Retenção da Previdência Social", &TretTrib::vBCRetPrev),
    Campo("W30", "vRetPrev", T::Valor2, 1, 15, 0, kTodos, "Valor da Retenção da Previdência Social",
          &TretTrib::vRetPrev),
};

// The ICMS shared with the recipient's state (3.10 on). The poverty fund of that state became
// optional in 4.00, which added its base.
constexpr std::uint8_t kAte310 = lnf200 | lnf300 | lnf310;
// One description serves both pFCPUFDest rows, so the optional and required variants always show
// the same text.
constexpr const char* kDescFCPUFDest = "Alíquota do ICMS realtivo ao Fundo de Combate à Pobreza";
// Shared by the two vFCPUFDest rows, for the same reason as the rate's description.
constexpr const char* kDescVFCPUFDest = "Valor do ICMS realtivo ao Fundo de Combate à Pobreza";
// pFCPUFDest and vFCPUFDest each have two consecutive rows for one member, and MesmoMembro holds
// for each pair. In 3.10, NoLeiaute(lnf310) accepts only the kAte310 row (required). In 4.00 it
// accepts only the kDesde400 row (optional, so a zero is left out). The kAte310 rows also pass for
// 1.10 through their lnf200 bit.
constexpr TCampoNFe<TICMSUFDest> kICMSUFDest[] = {
    Campo("NA03", "vBCUFDest", T::Valor2, 1, 15, 1, kTodos,
          "Valor da BC do ICMS na UF do destinatário", &TICMSUFDest::vBCUFDest),
    Campo("NA04", "vBCFCPUFDest", T::Valor2, 1, 15, 0, kDesde400,
          "Valor da BC do ICMS na UF do destinatário", &TICMSUFDest::vBCFCPUFDest),
    Campo("NA05", "pFCPUFDest", T::Percentual, 0, 0, 1, kAte310, kDescFCPUFDest,
          &TICMSUFDest::pFCPUFDest),
    Campo("NA05", "pFCPUFDest", T::Percentual, 0, 0, 0, kDesde400, kDescFCPUFDest,
          &TICMSUFDest::pFCPUFDest),
    Campo("NA07", "pICMSUFDest", T::Percentual, 0, 0, 1, kTodos,
          "Alíquota interna da UF do destinatário", &TICMSUFDest::pICMSUFDest),
    // One of the interstate rates "4.00", "7.00" or "12.00".
    Campo("NA09", "pICMSInter", T::Valor2, 1, 5, 1, kTodos,
          "Alíquota interestadual das UF envolvidas", &TICMSUFDest::pICMSInter),
    Campo("NA11", "pICMSInterPart", T::Percentual, 0, 0, 1, kTodos,
          "Percentual provisório de partilha entre os Estados", &TICMSUFDest::pICMSInterPart),
    Campo("NA13", "vFCPUFDest", T::Valor2, 1, 15, 1, kAte310, kDescVFCPUFDest,
          &TICMSUFDest::vFCPUFDest),
    Campo("NA13", "vFCPUFDest", T::Valor2, 1, 15, 0, kDesde400, kDescVFCPUFDest,
          &TICMSUFDest::vFCPUFDest),
    Campo("NA15", "vICMSUFDest", T::Valor2, 1, 15, 1, kTodos,
          "Valor do ICMS de partilha para a UF do destinatário", &TICMSUFDest::vICMSUFDest),
    Campo("NA17", "vICMSUFRemet", T::Valor2, 1, 15, 1, kTodos,
          "Valor do ICMS de partilha para a UF do remetente", &TICMSUFDest::vICMSUFRemet),
};

}  // namespace

// The static is built on the first call, which C++ makes thread-safe. Later calls return the same
// object.
const TTabelaCamposNFe<TretTrib>& CamposRetTrib() {
  // The span views kRetTrib, an array with static storage, so the returned reference stays valid.
  // NomeDoGrupo takes "retTrib" from this path.
  static const TTabelaCamposNFe<TretTrib> t{"total/retTrib", kRetTrib};
  return t;
}

// The path lies under the item (det/imposto), not under total. The reader and the writer therefore
// meet this group once per item.
const TTabelaCamposNFe<TICMSUFDest>& CamposICMSUFDest() {
  static const TTabelaCamposNFe<TICMSUFDest> t{"det/imposto/ICMSUFDest", kICMSUFDest};
  return t;
}

// The three sharing values carry ComRegistroTXT(lnf310). In 3.10, NomesTXT leaves them out of the
// ICMSTot record, and NomeTXTProprio(t, lnf310, 0), (…, 1) and (…, 2) give vFCPUFDest, vICMSUFDest
// and vICMSUFRemet. In 4.00 they sit in the group's record in table order.
const TTabelaCamposNFe<TICMSTot>& CamposICMSTot() {
  static const TTabelaCamposNFe<TICMSTot> t{"total/ICMSTot", kICMSTot};
  return t;
}

// NomeDoGrupo takes "retTransp" from this path, as the element name under transp.
const TTabelaCamposNFe<TretTransp>& CamposRetTransp() {
  static const TTabelaCamposNFe<TretTransp> t{"transp/retTransp", kRetTransp};
  return t;
}

}  // namespace fiscorra::document
