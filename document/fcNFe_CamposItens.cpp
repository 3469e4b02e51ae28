// The field tables of the item's groups: its taxes.

#include <array>

#include "core/fcConversao.h"
#include "document/fcNFe_Campos.h"

namespace fiscorra::document {

namespace {

using T = TTipoCampoNFe;
using core::TfcCSOSNIcms;
using core::TfcCSTIcms;
// Each layout set is a bitwise OR of lnf flags. For example, kDesde300 is lnf300 | lnf310 | lnf400
// and kAte300 is lnf200 | lnf300. The rows below pass these sets, or a single flag such as lnf110,
// as the layouts a field belongs to.
constexpr std::uint8_t kTodos = kTodosOsLeiautes;
constexpr std::uint8_t kDesde400 = lnf400;
constexpr std::uint8_t kDesde300 = lnf300 | lnf310 | lnf400;
constexpr std::uint8_t kAte300 = lnf200 | lnf300;

// --- ICMS -------------------------------------------------------------------------------------

// A group without CST (a Simples Nacional one) has no CST: the converter's fallback would give
// the item a taxed situation, 00, that the document never stated.
TfcCSTIcms CSTDoGrupo(bool& ok, std::string_view s) {
  // An empty value sets ok to false and yields cstVazio without calling the converter. Any other
  // text goes to StrParaCSTIcms, which receives the same ok to report on.
  if (s.empty()) {
    ok = false;
    return TfcCSTIcms::cstVazio;
  }
  // Only text that is not empty reaches the core converter, so its fallback can apply only to a
  // code the document actually wrote.
  return core::StrParaCSTIcms(ok, s);
}

// What a field of TICMS is wherever a group holds it: tag, kind, sizes, description, member.
// Each group's row takes one of these with its id, occurrence, layouts and block (Linha).
using core::CSOSNIcmsParaStr;
using core::CSTIcmsParaStr;
using core::DeterminacaoBaseIcmsParaStr;
using core::DeterminacaoBaseIcmsSTParaStr;
using core::MotivoDesoneracaoICMSParaStr;
using core::OrigemMercadoriaParaStr;
using core::StrParaCSOSNIcms;
using core::StrParaDeterminacaoBaseIcms;
using core::StrParaDeterminacaoBaseIcmsST;
using core::StrParaMotivoDesoneracaoICMS;
using core::StrParaOrigemMercadoria;
// These templates are built with an empty id. Linha later gives each one the id, occurrence and
// layouts of a specific group. Enumerated fields pass the member and its two converters as
// template arguments. Value fields pass a TTipoCampoNFe kind and the member as ordinary arguments.
constexpr auto kOrigem = Campo<&TICMS::orig, OrigemMercadoriaParaStr, StrParaOrigemMercadoria>(
    "", "orig", 1, 1, 0, kTodos, "Origem da mercadoria");
// Reading goes through CSTDoGrupo rather than straight to StrParaCSTIcms, so an empty CST keeps
// cstVazio. Writing still uses CSTIcmsParaStr.
constexpr auto kCST = Campo<&TICMS::CST, CSTIcmsParaStr, CSTDoGrupo>(
    "", "CST", 2, 2, 0, kTodos, "Código da situação tributária ");
constexpr auto kCSOSN = Campo<&TICMS::CSOSN, CSOSNIcmsParaStr, StrParaCSOSNIcms, true>(
    "", "CSOSN", 3, 3, 0, kTodos, "Código de Situação da Operação – Simples Nacional");
constexpr auto kModBC =
    Campo<&TICMS::modBC, DeterminacaoBaseIcmsParaStr, StrParaDeterminacaoBaseIcms>(
        "", "modBC", 1, 1, 0, kTodos, "Modalidade de determinação da BC do ICMS");
constexpr auto kPRedBC = Campo("", "pRedBC", T::Percentual, 0, 0, 0, kTodos,
                               "Percentual da Redução de BC", &TICMS::pRedBC);
constexpr auto kVBC =
    Campo("", "vBC", T::Valor2, 1, 15, 0, kTodos, "Valor da BC do ICMS", &TICMS::vBC);
constexpr auto kPICMS =
    Campo("", "pICMS", T::Percentual, 0, 0, 0, kTodos, "Alíquota do imposto", &TICMS::pICMS);
constexpr auto kVICMS =
    Campo("", "vICMS", T::Valor2, 1, 15, 0, kTodos, "Valor do ICMS", &TICMS::vICMS);
constexpr auto kVICMSOp =
    Campo("", "vICMSOp", T::Valor2, 1, 15, 0, kTodos, "Valor do ICMS", &TICMS::vICMSOp);
constexpr auto kPDif =
    Campo("", "pDif", T::Percentual, 0, 0, 0, kTodos, "Alíquota do imposto", &TICMS::pDif);
constexpr auto kVICMSDif =
    Campo("", "vICMSDif", T::Valor2, 1, 15, 0, kTodos, "Valor do ICMS", &TICMS::vICMSDif);
constexpr auto kVBCFCP = Campo("", "vBCFCP", T::Valor2, 1, 15, 0, kTodos,
                               "Valor da Base de Cálculo do FCP", &TICMS::vBCFCP);
constexpr auto kPFCP =
    Campo("", "pFCP", T::Percentual, 0, 0, 0, kTodos,
          "Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)", &TICMS::pFCP);
constexpr auto kVFCP =
    Campo("", "vFCP", T::Valor2, 1, 15, 0, kTodos,
          "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)", &TICMS::vFCP);
constexpr auto kModBCST =
    Campo<&TICMS::modBCST, DeterminacaoBaseIcmsSTParaStr, StrParaDeterminacaoBaseIcmsST>(
        "", "modBCST", 1, 1, 0, kTodos, "Modalidade de determinação da BC do ICMS ST");
constexpr auto kPMVAST =
    Campo("", "pMVAST", T::Percentual, 0, 0, 0, kTodos,
          "Percentual da margem de valor Adicionado do ICMS ST", &TICMS::pMVAST);
constexpr auto kPRedBCST = Campo("", "pRedBCST", T::Percentual, 0, 0, 0, kTodos,
                                 "Percentual da Redução de BC do ICMS ST", &TICMS::pRedBCST);
constexpr auto kVBCST =
    Campo("", "vBCST", T::Valor2, 1, 15, 0, kTodos, "Valor da BC do ICMS ST", &TICMS::vBCST);
constexpr auto kPICMSST = Campo("", "pICMSST", T::Percentual, 0, 0, 0, kTodos,
                                "Alíquota do imposto do ICMS ST", &TICMS::pICMSST);
constexpr auto kVICMSST = Campo("", "vICMSST", T::Valor2, 1, 15, 0, kTodos,
                                "Valor do ICMS Substituição Tributaria", &TICMS::vICMSST);
constexpr auto kVBCFCPST =
    Campo("", "vBCFCPST", T::Valor2, 1, 15, 0, kTodos,
          "Valor da Base de Cálculo do FCP por Substituição Tributária", &TICMS::vBCFCPST);
constexpr auto kPFCPST =
    Campo("", "pFCPST", T::Percentual, 0, 0, 0, kTodos,
          "Percentual do FCP retido por Substituição Tributária", &TICMS::pFCPST);
constexpr auto kVFCPST = Campo("", "vFCPST", T::Valor2, 1, 15, 0, kTodos,
                               "Valor do FCP retido por Substituição Tributária", &TICMS::vFCPST);
constexpr auto kPBCOp = Campo("", "pBCOp", T::Percentual, 0, 0, 0, kTodos,
                              "Percentual da BC operação própria", &TICMS::pBCOp);
constexpr auto kUFST =
    Campo("", "UFST", T::Texto, 2, 2, 0, kTodos, "UF para qual é devido o ICMS ST", &TICMS::UFST);
constexpr auto kVICMSDeson = Campo("", "vICMSDeson", T::Valor2, 1, 15, 0, kTodos,
                                   "Valor do ICMS Desoneração", &TICMS::vICMSDeson);
// This shared template accepts one or two characters. kICMS40 builds its own motDesICMS row, fixed
// at one character, for the layouts below 3.10.
constexpr auto kMotDes =
    Campo<&TICMS::motDesICMS, MotivoDesoneracaoICMSParaStr, StrParaMotivoDesoneracaoICMS>(
        "", "motDesICMS", 1, 2, 0, kTodos, "Motivo da desoneração do ICMS");
constexpr auto kVBCSTRet = Campo("", "vBCSTRet", T::Valor2, 1, 15, 0, kTodos,
                                 "Valor da BC do ICMS ST Retido", &TICMS::vBCSTRet);
constexpr auto kPST = Campo("", "pST", T::Percentual, 0, 0, 0, kTodos,
                            "Alíquota suportada pelo Consumidor Final", &TICMS::pST);
// The layout gained the substitute's own ICMS after its TXT file was fixed: the TXT has no
// place for it.
constexpr auto kVICMSSubstituto =
    Campo("", "vICMSSubstituto", T::Valor2, 1, 15, 0, kTodos, "Valor do ICMS próprio do Substituto",
          &TICMS::vICMSSubstituto)
        .TXTEm(0);
constexpr auto kVICMSSTRet =
    Campo("", "vICMSSTRet", T::Valor2, 1, 15, 0, kTodos,
          "Valor do ICMS Substituição Tributaria Retido", &TICMS::vICMSSTRet);
constexpr auto kVBCFCPSTRet =
    Campo("", "vBCFCPSTRet", T::Valor2, 1, 15, 0, kTodos,
          "Valor da Base de Cálculo do FCP por Substituição Tributária", &TICMS::vBCFCPSTRet);
constexpr auto kPFCPSTRet =
    Campo("", "pFCPSTRet", T::Percentual, 0, 0, 0, kTodos,
          "Percentual do FCP retido anteriormente por Substituição Tributária", &TICMS::pFCPSTRet);
constexpr auto kVFCPSTRet =
    Campo("", "vFCPSTRet", T::Valor2, 1, 15, 0, kTodos,
          "Valor do FCP retido por Substituição Tributária", &TICMS::vFCPSTRet);
constexpr auto kPRedBCEfet =
    Campo("", "pRedBCEfet", T::Percentual, 0, 0, 0, kTodos,
          "Percentual de redução da base de cálculo efetiva", &TICMS::pRedBCEfet);
constexpr auto kVBCEfet = Campo("", "vBCEfet", T::Valor2, 1, 15, 0, kTodos,
                                "Valor da base de cálculo efetiva", &TICMS::vBCEfet);
constexpr auto kPICMSEfet = Campo("", "pICMSEfet", T::Percentual, 0, 0, 0, kTodos,
                                  "Alíquota do ICMS efetiva", &TICMS::pICMSEfet);
constexpr auto kVICMSEfet =
    Campo("", "vICMSEfet", T::Valor2, 1, 15, 0, kTodos, "Valor do ICMS efetivo", &TICMS::vICMSEfet);
constexpr auto kVBCSTDest = Campo("", "vBCSTDest", T::Valor2, 1, 15, 0, kTodos,
                                  "BC do ICMS ST da UF de destino", &TICMS::vBCSTDest);
constexpr auto kVICMSSTDest = Campo("", "vICMSSTDest", T::Valor2, 1, 15, 0, kTodos,
                                    "BC do ICMS ST da UF de destino", &TICMS::vICMSSTDest);
constexpr auto kPCredSN =
    Campo("", "pCredSN", T::Percentual, 0, 0, 0, kTodos,
          "Alíquota aplicável de cálculo do crédito (Simples Nacional).", &TICMS::pCredSN);
constexpr auto kVCredICMSSN =
    Campo("", "vCredICMSSN", T::Valor2, 1, 15, 0, kTodos,
          "Valor crédito do ICMS que pode ser aproveitado nos termos do art. 23 da LC 123 "
          "(Simples Nacional)",
          &TICMS::vCredICMSSN);

// The blocks of the ICMS groups: fields the layout takes together or not at all.
enum : std::uint8_t {
  // bNenhum is zero. FcpST and the ICMS10, 20 and 70 calls to Fcp pass it as dentroDe when their
  // poverty-fund block sits in no other block.
  bNenhum,
  bFCP,      // the own operation's poverty fund
  bFCPST,    // the ICMS-ST's
  bDeson,    // the relief
  bRetido,   // the ICMS-ST withheld earlier
  bFCPRet,   // its poverty fund
  bEfetivo,  // the effective base and rate of the sale to the final consumer
  bProprio,  // the own operation of the "other" groups
  bST,       // their ICMS-ST
  bCredito,  // the Simples Nacional credit of SN900
  bIsento,   // the exempted amount below 3.10
};

// The rows of several tables, one after the other.
template <class G, std::size_t... N>
constexpr auto Juntar(const std::array<TCampoNFe<G>, N>&... partes) {
  // The size is the sum of every part's N, found by a fold at compile time. Joining kComCST (2
  // rows) with kST (6 rows) gives 8. The array is value-initialised first, so TCampoNFe<G> must be
  // default-constructible in a constant expression.
  std::array<TCampoNFe<G>, (N + ...)> r{};
  std::size_t i = 0;
  (
      (void)[&] {
        // The index i is shared by every lambda call. Each part therefore continues where the
        // previous one stopped: the rows of a 2-row part land at 0 and 1, and the next part starts
        // at 2.
        for (const auto& c : partes) r[i++] = c;
      }(),
      ...);
  // The comma fold runs the lambdas left to right, so rows keep the order in which the parts were
  // passed. Moving an argument moves its rows.
  return r;
}

// The parts the ICMS groups share.
constexpr std::array kComCST{kOrigem.Linha("N11", 1), kCST.Linha("N12", 1)};
// This is the Simples Nacional counterpart of kComCST. It uses the same N11 origin row but reads
// CSOSN under id N12a instead of CST.
constexpr std::array kComCSOSN{kOrigem.Linha("N11", 1), kCSOSN.Linha("N12a", 1)};
// The ICMS-ST set for groups where it is not optional: ICMS10, 30, 70 and Part, and SN201 and
// SN202. No row here is in a block. pMVAST and pRedBCST take occurrence 0; the other four take 1.
constexpr std::array kST{kModBCST.Linha("N18", 1),  kPMVAST.Linha("N19", 0),
                         kPRedBCST.Linha("N20", 0), kVBCST.Linha("N21", 1),
                         kPICMSST.Linha("N22", 1),  kVICMSST.Linha("N23", 1)};
// The ICMS-ST of the "other" groups, only with a base or a value.
constexpr std::array kSTSeHouver{
    kModBCST.Linha("N18", 1).NoBloco(bST),  kPMVAST.Linha("N19", 0).NoBloco(bST),
    kPRedBCST.Linha("N20", 0).NoBloco(bST), kVBCST.Linha("N21", 1).AbreBloco(bST),
    kPICMSST.Linha("N22", 1).NoBloco(bST),  kVICMSST.Linha("N23", 1).AbreBloco(bST)};
// The poverty fund of the own operation exists only from 4.00. Its ids are parameters because
// ICMS70 numbers them N23a, N23b and N23d, while the other groups use N17a to N17c. Each of the
// three rows opens bFCP. dentroDe names the block they lie in: bNenhum at the top level, bProprio
// in ICMS90.
constexpr std::array<TCampoNFe<TICMS>, 3> Fcp(const char* id1, const char* id2, const char* id3,
                                              std::uint8_t dentroDe) {
  return {kVBCFCP.Linha(id1, 1, kDesde400).AbreBloco(bFCP, dentroDe),
          kPFCP.Linha(id2, 1, kDesde400).AbreBloco(bFCP, dentroDe),
          kVFCP.Linha(id3, 1, kDesde400).AbreBloco(bFCP, dentroDe)};
}
// Every group gives the ICMS-ST poverty fund the same ids, so only the enclosing block varies.
// Groups pass bST when their ICMS-ST is itself optional (ICMS90, SN900) and bNenhum otherwise.
constexpr std::array<TCampoNFe<TICMS>, 3> FcpST(std::uint8_t dentroDe) {
  return {kVBCFCPST.Linha("N23a", 1, kDesde400).AbreBloco(bFCPST, dentroDe),
          kPFCPST.Linha("N23b", 1, kDesde400).AbreBloco(bFCPST, dentroDe),
          kVFCPST.Linha("N23d", 1, kDesde400).AbreBloco(bFCPST, dentroDe)};
}
// The layouts are a parameter because ICMS70 takes the relief from 3.00, while ICMS20, 30, 40 and
// 90 take it from 3.10. Only the value opens bDeson; the motive merely belongs to it, as in
// kSTSeHouver, where only the base and the value open their block.
constexpr std::array<TCampoNFe<TICMS>, 2> Deson(const char* id1, const char* id2,
                                                std::uint8_t leiautes) {
  return {kVICMSDeson.Linha(id1, 1, leiautes).AbreBloco(bDeson),
          kMotDes.Linha(id2, 1, leiautes).NoBloco(bDeson)};
}
// Each of the four effective-value rows opens bEfetivo on its own, and all four exist only from
// 4.00. This set ends both kRetido and the ICMSST group.
constexpr std::array kEfetivo{kPRedBCEfet.Linha("N34", 1, kDesde400).AbreBloco(bEfetivo),
                              kVBCEfet.Linha("N35", 1, kDesde400).AbreBloco(bEfetivo),
                              kPICMSEfet.Linha("N36", 1, kDesde400).AbreBloco(bEfetivo),
                              kVICMSEfet.Linha("N37", 1, kDesde400).AbreBloco(bEfetivo)};
// The ICMS-ST withheld earlier, with its poverty fund and the effective values (ICMS60, SN500).
constexpr auto kRetido =
    Juntar(std::array{kVBCSTRet.Linha("N26", 1).AbreBloco(bRetido).Desde200(),
                      kPST.Linha("N26.1", 1, kDesde400).NoBloco(bRetido),
                      kVICMSSubstituto.Linha("N26b", 0, kDesde400).NoBloco(bRetido),
                      kVICMSSTRet.Linha("N27", 1).AbreBloco(bRetido).Desde200(),
                      kVBCFCPSTRet.Linha("N23a", 1, kDesde400).AbreBloco(bFCPRet),
                      kPFCPSTRet.Linha("N27b", 1, kDesde400).AbreBloco(bFCPRet),
                      kVFCPSTRet.Linha("N27d", 1, kDesde400).AbreBloco(bFCPRet)},
           kEfetivo);
// The own operation of the "other" groups, only with a base or a value; vBC before pRedBC.
constexpr std::array kProprioSeHouver{
    kModBC.Linha("N13", 1).NoBloco(bProprio), kVBC.Linha("N15", 1).AbreBloco(bProprio),
    kPRedBC.Linha("N14", 0).NoBloco(bProprio), kPICMS.Linha("N16", 1).NoBloco(bProprio),
    kVICMS.Linha("N17", 1).AbreBloco(bProprio)};

// ICMS00 carries only pFCP and vFCP, with no FCP base row. Both exist from 4.00 and both open
// bFCP, which lies in no other block.
constexpr auto kICMS00 = Juntar(
    kComCST, std::array{kModBC.Linha("N13", 1), kVBC.Linha("N15", 1), kPICMS.Linha("N16", 1),
                        kVICMS.Linha("N17", 1), kPFCP.Linha("N17b", 1, kDesde400).AbreBloco(bFCP),
                        kVFCP.Linha("N17c", 1, kDesde400).AbreBloco(bFCP)});
// This is the full own operation with every row required, followed by its FCP, the required
// ICMS-ST set and the ST's FCP.
constexpr auto kICMS10 = Juntar(kComCST,
                                std::array{kModBC.Linha("N13", 1), kVBC.Linha("N15", 1),
                                           kPICMS.Linha("N16", 1), kVICMS.Linha("N17", 1)},
                                Fcp("N17a", "N17b", "N17c", bNenhum), kST, FcpST(bNenhum));
// Unlike ICMS00, 10, 51 and 90, this group requires pRedBC, with occurrence 1. The relief rows
// apply from 3.10.
constexpr auto kICMS20 =
    Juntar(kComCST,
           std::array{kModBC.Linha("N13", 1), kPRedBC.Linha("N14", 1), kVBC.Linha("N15", 1),
                      kPICMS.Linha("N16", 1), kVICMS.Linha("N17", 1)},
           Fcp("N17a", "N17b", "N17c", bNenhum), Deson("N27a", "N28", kDesde310));
// This group has no own-operation rows: the origin, CST, ICMS-ST, its FCP and, from 3.10, the
// relief.
constexpr auto kICMS30 = Juntar(kComCST, kST, FcpST(bNenhum), Deson("N27a", "N28", kDesde310));
// Below 3.10 the exempted amount travels in vICMS, its reason with it.
constexpr auto kICMS40 = Juntar(
    kComCST,
    std::array{
        kVICMS.Linha("N17", 0, kAte300).Aciona(bIsento),
        Campo<&TICMS::motDesICMS, MotivoDesoneracaoICMSParaStr, StrParaMotivoDesoneracaoICMS>(
            "N28", "motDesICMS", 1, 1, 0, kAte300, "Motivo da desoneração do ICMS")
            .NoBloco(bIsento)},
    Deson("N13a", "N13b", kDesde310));
// Every field of the deferral is optional; the writer decides whether vICMS is required.
constexpr auto kICMS51 =
    Juntar(kComCST,
           std::array{kModBC.Linha("N13", 0), kPRedBC.Linha("N14", 0), kVBC.Linha("N15", 0),
                      kPICMS.Linha("N16", 0), kVICMSOp.Linha("N16a", 0), kPDif.Linha("N16b", 0),
                      kVICMSDif.Linha("N16c", 0), kVICMS.Linha("N17", 0)},
           Fcp("N17a", "N17b", "N17c", bNenhum));
// Before 2.00 the group held the ICMS-ST's base and value themselves.
constexpr auto kICMS60 = Juntar(
    kComCST, std::array{kVBCST.Linha("N21", 1, lnf110), kVICMSST.Linha("N23", 1, lnf110)}, kRetido);
// Apart from the relief, which applies from 3.00 instead of 3.10, and the FCP ids, the rows match
// ICMS10 with ICMS20's required pRedBC added.
constexpr auto kICMS70 = Juntar(
    kComCST,
    std::array{kModBC.Linha("N13", 1), kPRedBC.Linha("N14", 1), kVBC.Linha("N15", 1),
               kPICMS.Linha("N16", 1), kVICMS.Linha("N17", 1)},
    Fcp("N23a", "N23b", "N23d", bNenhum), kST, FcpST(bNenhum), Deson("N27a", "N28", kDesde300));
// Both parts of ICMS90 are optional blocks. Its own-operation FCP is nested in bProprio and its
// ICMS-ST FCP in bST, so neither fund stands without its parent block.
constexpr auto kICMS90 = Juntar(kComCST, kProprioSeHouver, Fcp("N17a", "N17b", "N17c", bProprio),
                                kSTSeHouver, FcpST(bST), Deson("N27a", "N28", kDesde310));
// The sharing group has neither poverty fund nor relief in any layout.
constexpr auto kICMSPart =
    Juntar(kComCST,
           std::array{kModBC.Linha("N13", 1), kVBC.Linha("N15", 1), kPRedBC.Linha("N14", 0),
                      kPICMS.Linha("N16", 1), kVICMS.Linha("N17", 1)},
           kST, std::array{kPBCOp.Linha("N25", 1), kUFST.Linha("N24", 1)});
// CST 41 or 60 with the ICMS-ST passed on to the destination state.
constexpr auto kICMSST =
    Juntar(kComCST,
           std::array{
               kVBCSTRet.Linha("N26", 1).ComDescricao("BC do ICMS ST retido"),
               kPST.Linha("N26.1", 0, kDesde400),
               kVICMSSubstituto.Linha("N26b", 0, kDesde400),
               kVICMSSTRet.Linha("N27", 1),
               kVBCFCPSTRet.Linha("N27a", 1, kDesde400)
                   .AbreBloco(bFCPRet)
                   .ComDescricao("Valor da Base de Cálculo do FCP"),
               kPFCPSTRet.Linha("N27b", 1, kDesde400)
                   .AbreBloco(bFCPRet)
                   .ComDescricao("Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"),
               kVFCPSTRet.Linha("N27c", 1, kDesde400)
                   .AbreBloco(bFCPRet)
                   .ComDescricao("Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"),
               kVBCSTDest.Linha("N31", 1),
               kVICMSSTDest.Linha("N32", 1),
           },
           kEfetivo);
// The credit pair is required together in SN101 and SN201. SN900 uses its own copy, where only
// pCredSN opens bCredito.
constexpr std::array kCredito{kPCredSN.Linha("N29", 1), kVCredICMSSN.Linha("N30", 1)};
constexpr auto kICMSSN101 = Juntar(kComCSOSN, kCredito);
// SN102 has no rows beyond the origin and CSOSN, so it reuses kComCSOSN as it stands.
constexpr auto kICMSSN102 = kComCSOSN;
constexpr auto kICMSSN201 = Juntar(kComCSOSN, kST, FcpST(bNenhum), kCredito);
constexpr auto kICMSSN202 = Juntar(kComCSOSN, kST, FcpST(bNenhum));
// SN500 holds the same withheld-ICMS-ST rows as ICMS60, effective values included, after the
// origin and CSOSN.
constexpr auto kICMSSN500 = Juntar(kComCSOSN, kRetido);
// This mirrors ICMS90 with CSOSN in place of CST. It has no own-operation FCP and no relief, but
// it adds the optional credit block.
constexpr auto kICMSSN900 = Juntar(kComCSOSN, kProprioSeHouver, kSTSeHouver, FcpST(bST),
                                   std::array{kPCredSN.Linha("N29", 1).AbreBloco(bCredito),
                                              kVCredICMSSN.Linha("N30", 1).NoBloco(bCredito)});

// CamposICMS uses a TGrupoIcms value directly as the index. The row at position k therefore serves
// the enumerator whose value is k, and these entries must follow that enumeration's order. Each
// path names the tag the group's rows sit under.
const std::array<TTabelaCamposNFe<TICMS>, kGruposIcms> kGruposDoIcms = {{
    {"det/imposto/ICMS/ICMS00", kICMS00},
    {"det/imposto/ICMS/ICMS10", kICMS10},
    {"det/imposto/ICMS/ICMS20", kICMS20},
    {"det/imposto/ICMS/ICMS30", kICMS30},
    {"det/imposto/ICMS/ICMS40", kICMS40},
    {"det/imposto/ICMS/ICMS51", kICMS51},
    {"det/imposto/ICMS/ICMS60", kICMS60},
    {"det/imposto/ICMS/ICMS70", kICMS70},
    {"det/imposto/ICMS/ICMS90", kICMS90},
    {"det/imposto/ICMS/ICMSPart", kICMSPart},
    {"det/imposto/ICMS/ICMSST", kICMSST},
    {"det/imposto/ICMS/ICMSSN101", kICMSSN101},
    {"det/imposto/ICMS/ICMSSN102", kICMSSN102},
    {"det/imposto/ICMS/ICMSSN201", kICMSSN201},
    {"det/imposto/ICMS/ICMSSN202", kICMSSN202},
    {"det/imposto/ICMS/ICMSSN500", kICMSSN500},
    {"det/imposto/ICMS/ICMSSN900", kICMSSN900},
}};

// --- PIS and COFINS ---------------------------------------------------------------------------

using core::CstCofinsParaStr;
using core::CstPisParaStr;
using core::StrParaCstCofins;
using core::StrParaCstPis;

// This is the same text as kCST's description, including the trailing space. It is shared by the
// PIS, COFINS and IPI CST rows.
constexpr const char* kDescCST = "Código da situação tributária ";
constexpr const char* kDescVBC = "Valor da BC do ICMS";
// These are the header's block constants. In each of PISOutr, COFINSOutr, PISST, COFINSST and
// IPITrib, the rate pair opens kAliq and the quantity pair opens kQtde.
constexpr std::uint8_t kAliq = kBlocoAliquota, kQtde = kBlocoQuantidade;

// The fields the PIS and COFINS groups (G) share: the base and rate, or the quantity and the
// rate in reais, each pair the block that tells how the tax was computed.
template <class G>
constexpr TCampoNFe<G> VBC(const char* id, core::Currency G::*m) {
  // The member is a parameter because the structs do not agree on its name: TPISST calls it vBc,
  // while TPIS, TCOFINS and TCOFINSST call it vBC.
  return Campo(id, "vBC", T::Valor2, 1, 15, 1, kTodos, kDescVBC, m);
}
template <class G>
constexpr TCampoNFe<G> QBCProd(const char* id) {
  // This takes the member by name, so every G it is instantiated with (TPIS, TPISST, TCOFINS,
  // TCOFINSST) must have a qBCProd member. VAliqProd below needs vAliqProd in the same way.
  return Campo(id, "qBCProd", T::Decimal4, 1, 16, 1, kTodos, "BC da CIDE", &G::qBCProd);
}
template <class G>
constexpr TCampoNFe<G> VAliqProd(const char* id) {
  return Campo(id, "vAliqProd", T::Decimal4, 1, 15, 1, kTodos, "Valor da alíquota (em reais)",
               &G::vAliqProd);
}

// Unlike the ICMS templates, the PIS and COFINS fields are built with their ids already set and
// occurrence 1. They are used as rows directly, without Linha.
constexpr auto kCSTPis =
    Campo<&TPIS::CST, CstPisParaStr, StrParaCstPis>("Q06", "CST", 2, 2, 1, kTodos, kDescCST);
constexpr const char* kDescPPIS = "Alíquota do PIS (em percentual)";
constexpr auto kVBCPis = VBC("Q07", &TPIS::vBC);
constexpr auto kPPis = Campo("Q08", "pPIS", T::Percentual, 0, 0, 1, kTodos, kDescPPIS, &TPIS::pPIS);
constexpr auto kQBCPis = QBCProd<TPIS>("Q10");
constexpr auto kVAliqPis = VAliqProd<TPIS>("Q11");
constexpr auto kVPis =
    Campo("Q09", "vPIS", T::Valor2, 1, 15, 1, kTodos, "Valor do PIS", &TPIS::vPIS);
// Rows appear in list order rather than id order, so vPIS (Q09) follows pPIS (Q08) in PISAliq but
// follows vAliqProd (Q11) in PISQtde.
constexpr std::array kPISAliq{kCSTPis, kVBCPis, kPPis, kVPis};
constexpr std::array kPISQtde{kCSTPis, kQBCPis, kVAliqPis, kVPis};
constexpr std::array kPISNT{kCSTPis};
// CST and vPIS are outside both blocks. Either vBC or pPIS opens the rate block, and either
// qBCProd or vAliqProd opens the quantity block.
constexpr std::array kPISOutr{kCSTPis,
                              kVBCPis.AbreBloco(kAliq),
                              kPPis.AbreBloco(kAliq),
                              kQBCPis.AbreBloco(kQtde),
                              kVAliqPis.AbreBloco(kQtde),
                              kVPis};
// PIS-ST has no CST row. It has the same two blocks as PISOutr, built on TPISST's own members,
// such as vBc and pPis.
constexpr std::array kPISST{
    VBC("R02", &TPISST::vBc).AbreBloco(kAliq),
    Campo("R03", "pPIS", T::Percentual, 0, 0, 1, kTodos, kDescPPIS, &TPISST::pPis).AbreBloco(kAliq),
    QBCProd<TPISST>("R04").AbreBloco(kQtde), VAliqProd<TPISST>("R05").AbreBloco(kQtde),
    Campo("R06", "vPIS", T::Valor2, 1, 15, 1, kTodos, "Valor do PIS", &TPISST::vPIS)};

// The COFINS rows mirror the PIS rows field for field, with S ids instead of Q ids, in the same
// ordering of rows.
constexpr auto kCSTCofins = Campo<&TCOFINS::CST, CstCofinsParaStr, StrParaCstCofins>(
    "S06", "CST", 2, 2, 1, kTodos, kDescCST);
constexpr const char* kDescPCOFINS = "Alíquota da COFINS (em percentual)";
constexpr auto kVBCCofins = VBC("S07", &TCOFINS::vBC);
constexpr auto kPCofins =
    Campo("S08", "pCOFINS", T::Percentual, 0, 0, 1, kTodos, kDescPCOFINS, &TCOFINS::pCOFINS);
constexpr auto kQBCCofins = QBCProd<TCOFINS>("S09");
constexpr auto kVAliqCofins = VAliqProd<TCOFINS>("S10");
constexpr auto kVCofins =
    Campo("S11", "vCOFINS", T::Valor2, 1, 15, 1, kTodos, "Valor do COFINS", &TCOFINS::vCOFINS);
// These group arrays follow the same pattern as PIS, so the same TGrupoPisCofins value selects
// matching PIS and COFINS groups.
constexpr std::array kCOFINSAliq{kCSTCofins, kVBCCofins, kPCofins, kVCofins};
constexpr std::array kCOFINSQtde{kCSTCofins, kQBCCofins, kVAliqCofins, kVCofins};
constexpr std::array kCOFINSNT{kCSTCofins};
constexpr std::array kCOFINSOutr{kCSTCofins,
                                 kVBCCofins.AbreBloco(kAliq),
                                 kPCofins.AbreBloco(kAliq),
                                 kQBCCofins.AbreBloco(kQtde),
                                 kVAliqCofins.AbreBloco(kQtde),
                                 kVCofins};
constexpr std::array kCOFINSST{
    VBC("T02", &TCOFINSST::vBC).AbreBloco(kAliq),
    Campo("T03", "pCOFINS", T::Percentual, 0, 0, 1, kTodos, kDescPCOFINS, &TCOFINSST::pCOFINS)
        .AbreBloco(kAliq),
    QBCProd<TCOFINSST>("T04").AbreBloco(kQtde), VAliqProd<TCOFINSST>("T05").AbreBloco(kQtde),
    Campo("T06", "vCOFINS", T::Valor2, 1, 15, 1, kTodos, "Valor do COFINS", &TCOFINSST::vCOFINS)};

// CamposPIS indexes this array by the TGrupoPisCofins value, so the order must be Aliq, Qtde, NT,
// Outr to match that enumeration. kGruposDoCofins shares this order.
const std::array<TTabelaCamposNFe<TPIS>, 4> kGruposDoPis = {{
    {"det/imposto/PIS/PISAliq", kPISAliq},
    {"det/imposto/PIS/PISQtde", kPISQtde},
    {"det/imposto/PIS/PISNT", kPISNT},
    {"det/imposto/PIS/PISOutr", kPISOutr},
}};
const std::array<TTabelaCamposNFe<TCOFINS>, 4> kGruposDoCofins = {{
    {"det/imposto/COFINS/COFINSAliq", kCOFINSAliq},
    {"det/imposto/COFINS/COFINSQtde", kCOFINSQtde},
    {"det/imposto/COFINS/COFINSNT", kCOFINSNT},
    {"det/imposto/COFINS/COFINSOutr", kCOFINSOutr},
}};

// --- IPI, import tax, service tax and returned goods ------------------------------------------

// The IPI's framing; the situation and values are in IPITrib or IPINT.
constexpr std::uint8_t kAte310 = lnf200 | lnf300 | lnf310;
// Within the framing, only cEnq is required. clEnq exists only up to 3.10, through kAte310 (lnf200
// | lnf300 | lnf310).
constexpr TCampoNFe<TIPI> kIPI[] = {
    Campo("O02", "clEnq", T::Texto, 1, 5, 0, kAte310,
          "Classe de enquadramento do IPI para Cigarros e Bebidas", &TIPI::clEnq),
    Campo("O03", "CNPJProd", T::Texto, 14, 14, 0, kTodos,
          "CNPJ do produtor da mercadoria, quando diferente do emitente", &TIPI::CNPJProd),
    Campo("O04", "cSelo", T::Texto, 1, 60, 0, kTodos, "Código do selo", &TIPI::cSelo),
    Campo("O05", "qSelo", T::Inteiro, 1, 12, 0, kTodos, "Quantidade de selo de controle",
          &TIPI::qSelo),
    Campo("O06", "cEnq", T::Texto, 1, 3, 1, kTodos, "Código de Enquadramento Legal do IPI",
          &TIPI::cEnq),
};
// This row is shared by IPITrib and IPINT. In IPITrib, the rate block (vBC, pIPI) is listed before
// the unit block (qUnid, vUnid), so O13 precedes O11 and O12. vIPI stays outside both blocks.
constexpr auto kCSTIpi = Campo<&TIPI::CST, core::CstIpiParaStr, core::StrParaCstIpi>(
    "O09", "CST", 2, 2, 1, kTodos, kDescCST);
// Taxed by value or by unit, one or the other.
constexpr std::array kIPITrib{
    kCSTIpi,
    Campo("O10", "vBC", T::Valor2, 1, 15, 1, kTodos, kDescVBC, &TIPI::vBC).AbreBloco(kAliq),
    Campo("O13", "pIPI", T::Percentual, 0, 0, 1, kTodos, "Alíquota do IPI", &TIPI::pIPI)
        .AbreBloco(kAliq),
    Campo("O11", "qUnid", T::Decimal4, 1, 16, 1, kTodos,
          "Quantidade total na unidade padrão para tributação (somente para os produtos "
          "tributados por unidade)",
          &TIPI::qUnid)
        .AbreBloco(kQtde),
    Campo("O12", "vUnid", T::Decimal4, 1, 15, 1, kTodos, "Valor por Unidade Tributável",
          &TIPI::vUnid)
        .AbreBloco(kQtde),
    Campo("O14", "vIPI", T::Valor2, 1, 15, 1, kTodos,
          "Valor do Imposto sobre Produtos Industrializados", &TIPI::vIPI),
};
// Untaxed IPI carries only its CST.
constexpr std::array kIPINT{kCSTIpi};

// The import tax has four required values and no blocks. All of them apply in every layout.
constexpr TCampoNFe<TII> kII[] = {
    Campo("P02", "vBC", T::Valor2, 1, 15, 1, kTodos, kDescVBC, &TII::vBc),
    Campo("P03", "vDespAdu", T::Valor2, 1, 15, 1, kTodos, "Valor das despesas aduaneiras",
          &TII::vDespAdu),
    Campo("P04", "vII", T::Valor2, 1, 15, 1, kTodos, "Valor do Imposto de Importação", &TII::vII),
    Campo("P05", "vIOF", T::Valor2, 1, 15, 1, kTodos,
          "Valor do Imposto sobre operações Financeiras", &TII::vIOF),
};

// pDevol is typed Valor2 but limited to 1 to 5 characters, unlike the 1 to 15 used for the money
// values.
constexpr TCampoNFe<TDetCollectionItem> kImpostoDevol[] = {
    Campo("U51", "pDevol", T::Valor2, 1, 5, 1, kTodos, "Percentual da Mercadoria Devolvida",
          &TDetCollectionItem::pDevol),
};
constexpr TCampoNFe<TDetCollectionItem> kIPIDevol[] = {
    Campo("U61", "vIPIDevol", T::Valor2, 1, 15, 1, kTodos, "Valor do IPI Devolvido",
          &TDetCollectionItem::vIPIDevol),
};

// The service tax of an item. The item of the service list is "nn.nn" from 3.10, three or four
// digits before; the situation code of 2.00 gave way to the requirement indicator and the rest.
constexpr TCampoNFe<TISSQN> kISSQN[] = {
    Campo("U02", "vBC", T::Valor2, 1, 15, 1, kTodos, "Valor da Base de Cálculo do ISSQN",
          &TISSQN::vBC),
    Campo("U03", "vAliq", T::Percentual, 0, 0, 1, kTodos, "Alíquota", &TISSQN::vAliq),
    Campo("U04", "vISSQN", T::Valor2, 1, 15, 1, kTodos,
          "Valor do Imposto sobre Serviço de Qualquer Natureza", &TISSQN::vISSQN),
    Campo("U05", "cMunFG", T::Inteiro, 7, 7, 1, kTodos, "Código do Município FG", &TISSQN::cMunFG),
    Campo("U06", "cListServ", T::Texto, 3, 4, 1, kAte300, "Lista Prestação de Serviços",
          &TISSQN::cListServ),
    Campo("U06", "cListServ", T::Texto, 5, 5, 1, kDesde310, "Lista Prestação de Serviços",
          &TISSQN::cListServ),
    Campo<&TISSQN::cSitTrib, core::ISSQNcSitTribParaStr, core::StrParaISSQNcSitTrib>(
        "U07", "cSitTrib", 1, 1, 1, lnf200, "Código de Tributação do ISSQN")
        .Desde200(),
    Campo("U07", "vDeducao", T::Valor2, 1, 15, 0, kDesde310, "Valor da Dedução", &TISSQN::vDeducao),
    Campo("U08", "vOutro", T::Valor2, 1, 15, 0, kDesde310, "Valor Outras Deduções",
          &TISSQN::vOutro),
    Campo("U09", "vDescIncond", T::Valor2, 1, 15, 0, kDesde310, "Valor Desconto Incondicionado",
          &TISSQN::vDescIncond),
    Campo("U10", "vDescCond", T::Valor2, 1, 15, 0, kDesde310, "Valor Desconto Condicionado",
          &TISSQN::vDescCond),
    Campo("U12", "vISSRet", T::Valor2, 1, 15, 0, kDesde310, "Valor Retenção ISS", &TISSQN::vISSRet),
    Campo<&TISSQN::indISS, core::IndISSParaStr, core::StrParaIndISS>(
        "U13", "indISS", 1, 1, 1, kDesde310, "Indicador da Exigibilidade do ISS"),
    Campo("U14", "cServico", T::Texto, 1, 20, 0, kDesde310, "Código do Serviço", &TISSQN::cServico),
    Campo("U15", "cMun", T::Inteiro, 7, 7, 0, kDesde310, "Código do Município", &TISSQN::cMun),
    Campo("U16", "cPais", T::Inteiro, 1, 4, 0, kDesde310, "Código do País", &TISSQN::cPais),
    Campo("U17", "nProcesso", T::Texto, 1, 30, 0, kDesde310, "Número do Processo",
          &TISSQN::nProcesso),
    Campo<&TISSQN::indIncentivo, core::IndIncentivoParaStr, core::StrParaIndIncentivo>(
        "U18", "indIncentivo", 1, 1, 1, kDesde310, "Indicador de Incentivo Fiscal"),
};

}  // namespace

// The ISSQN rows include two cListServ rows with the same id and tag but disjoint layouts: 3 to 4
// characters up to 3.00 and 5 from 3.10. U07 is likewise used by cSitTrib (only lnf200) and by
// vDeducao (from 3.10). The table is built on the first call, an initialisation C++ runs once even
// with concurrent callers. The reference stays valid for the rest of the program.
const TTabelaCamposNFe<TISSQN>& CamposISSQN() {
  static const TTabelaCamposNFe<TISSQN> t{"det/imposto/ISSQN", kISSQN};
  return t;
}

// This returns the IPI framing table. The CST and values come from CamposIPITrib or CamposIPINT,
// which are separate tables under their own paths.
const TTabelaCamposNFe<TIPI>& CamposIPI() {
  static const TTabelaCamposNFe<TIPI> t{"det/imposto/IPI", kIPI};
  return t;
}

const TTabelaCamposNFe<TIPI>& CamposIPITrib() {
  static const TTabelaCamposNFe<TIPI> t{"det/imposto/IPI/IPITrib", kIPITrib};
  return t;
}

const TTabelaCamposNFe<TIPI>& CamposIPINT() {
  static const TTabelaCamposNFe<TIPI> t{"det/imposto/IPI/IPINT", kIPINT};
  return t;
}

const TTabelaCamposNFe<TII>& CamposII() {
  static const TTabelaCamposNFe<TII> t{"det/imposto/II", kII};
  return t;
}

// The returned-goods percentage is read from the item itself (TDetCollectionItem), not from a tax
// struct. CamposIPIDevol reads the same item.
const TTabelaCamposNFe<TDetCollectionItem>& CamposImpostoDevol() {
  static const TTabelaCamposNFe<TDetCollectionItem> t{"det/impostoDevol", kImpostoDevol};
  return t;
}

const TTabelaCamposNFe<TDetCollectionItem>& CamposIPIDevol() {
  static const TTabelaCamposNFe<TDetCollectionItem> t{"det/impostoDevol/IPI", kIPIDevol};
  return t;
}

// The grupo value is the index, with no range check, so it must be one of the four groups in
// kGruposDoPis.
const TTabelaCamposNFe<TPIS>& CamposPIS(TGrupoPisCofins grupo) {
  return kGruposDoPis[static_cast<std::size_t>(grupo)];
}

// This is indexed exactly like CamposPIS. The same grupo picks the COFINS counterpart of the PIS
// group.
const TTabelaCamposNFe<TCOFINS>& CamposCOFINS(TGrupoPisCofins grupo) {
  return kGruposDoCofins[static_cast<std::size_t>(grupo)];
}

// PIS-ST and COFINS-ST each have a single table, so these accessors take no group. They cache the
// table in a function-local static, like the IPI and II accessors.
const TTabelaCamposNFe<TPISST>& CamposPISST() {
  static const TTabelaCamposNFe<TPISST> t{"det/imposto/PISST", kPISST};
  return t;
}

const TTabelaCamposNFe<TCOFINSST>& CamposCOFINSST() {
  static const TTabelaCamposNFe<TCOFINSST> t{"det/imposto/COFINSST", kCOFINSST};
  return t;
}

// Like CamposPIS, this has no range check: grupo must be below kGruposIcms, and its value selects
// the row in kGruposDoIcms.
const TTabelaCamposNFe<TICMS>& CamposICMS(TGrupoIcms grupo) {
  return kGruposDoIcms[static_cast<std::size_t>(grupo)];
}

// The name comes from the same table CamposICMS returns, so it follows the same index rule and the
// path stored in kGruposDoIcms.
std::string_view NomeDoGrupoIcms(TGrupoIcms grupo) { return NomeDoGrupo(CamposICMS(grupo)); }

}  // namespace fiscorra::document
