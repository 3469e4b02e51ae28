// The field tables of the item's groups: its taxes.

#include <array>

#include "core/fcConversao.h"
#include "document/fcNFe_Campos.h"

namespace fiscorra::document {

namespace {

using T = TTipoCampoNFe;
using core::TfcCSOSNIcms;
using core::TfcCSTIcms;
constexpr std::uint8_t kTodos = kTodosOsLeiautes;
constexpr std::uint8_t kDesde400 = lnf400;
constexpr std::uint8_t kDesde300 = lnf300 | lnf310 | lnf400;
constexpr std::uint8_t kAte300 = lnf200 | lnf300;

// --- ICMS -------------------------------------------------------------------------------------

// The codes of TICMS, each with its converters.
constexpr TCodigoNFe<TICMS> kOrig{
    [](const TICMS& g) { return core::OrigemMercadoriaParaStr(g.orig); },
    [](TICMS& g, std::string_view s) {
      bool ok = false;
      g.orig = core::StrParaOrigemMercadoria(ok, s);
    }};
// A group without CST (a Simples Nacional one) has no CST: the converter's fallback would give
// the item a taxed situation, 00, that the document never stated.
constexpr TCodigoNFe<TICMS> kCST{
    [](const TICMS& g) { return core::CSTIcmsParaStr(g.CST); },
    [](TICMS& g, std::string_view s) {
      bool ok = false;
      g.CST = s.empty() ? TfcCSTIcms::cstVazio : core::StrParaCSTIcms(ok, s);
    }};
constexpr TCodigoNFe<TICMS> kCSOSN{
    [](const TICMS& g) { return core::CSOSNIcmsParaStr(g.CSOSN); },
    [](TICMS& g, std::string_view s) {
      bool ok = false;
      g.CSOSN = core::StrParaCSOSNIcms(ok, s);
    },
    true};
constexpr TCodigoNFe<TICMS> kModBC{
    [](const TICMS& g) { return core::DeterminacaoBaseIcmsParaStr(g.modBC); },
    [](TICMS& g, std::string_view s) {
      bool ok = false;
      g.modBC = core::StrParaDeterminacaoBaseIcms(ok, s);
    }};
constexpr TCodigoNFe<TICMS> kModBCST{
    [](const TICMS& g) { return core::DeterminacaoBaseIcmsSTParaStr(g.modBCST); },
    [](TICMS& g, std::string_view s) {
      bool ok = false;
      g.modBCST = core::StrParaDeterminacaoBaseIcmsST(ok, s);
    }};
constexpr TCodigoNFe<TICMS> kMotDesICMS{
    [](const TICMS& g) { return core::MotivoDesoneracaoICMSParaStr(g.motDesICMS); },
    [](TICMS& g, std::string_view s) {
      bool ok = false;
      g.motDesICMS = core::StrParaMotivoDesoneracaoICMS(ok, s);
    }};

// What a field of TICMS is wherever a group holds it: tag, kind, sizes, description, member.
struct CampoIcms {
  TTagNFe tag;
  T tipo;
  std::int16_t min, max;
  const char* descricao;
  core::Currency TICMS::*moeda = nullptr;
  std::string TICMS::*texto = nullptr;
  const TCodigoNFe<TICMS>* codigo = nullptr;
};

constexpr CampoIcms kCampoOrig{"orig", T::Codigo, 1, 1, "Origem da mercadoria", nullptr, nullptr,
                               &kOrig};
constexpr CampoIcms kCampoCST{"CST", T::Codigo, 2, 2, "Código da situação tributária ", nullptr,
                              nullptr, &kCST};
constexpr CampoIcms kCampoCSOSN{"CSOSN", T::Codigo, 3, 3,
                                "Código de Situação da Operação – Simples Nacional", nullptr,
                                nullptr, &kCSOSN};
constexpr CampoIcms kModBCc{"modBC", T::Codigo, 1, 1, "Modalidade de determinação da BC do ICMS",
                            nullptr, nullptr, &kModBC};
constexpr CampoIcms kPRedBC{"pRedBC", T::Percentual, 0, 0, "Percentual da Redução de BC",
                            &TICMS::pRedBC};
constexpr CampoIcms kVBC{"vBC", T::Valor2, 1, 15, "Valor da BC do ICMS", &TICMS::vBC};
constexpr CampoIcms kPICMS{"pICMS", T::Percentual, 0, 0, "Alíquota do imposto", &TICMS::pICMS};
constexpr CampoIcms kVICMS{"vICMS", T::Valor2, 1, 15, "Valor do ICMS", &TICMS::vICMS};
constexpr CampoIcms kVICMSOp{"vICMSOp", T::Valor2, 1, 15, "Valor do ICMS", &TICMS::vICMSOp};
constexpr CampoIcms kPDif{"pDif", T::Percentual, 0, 0, "Alíquota do imposto", &TICMS::pDif};
constexpr CampoIcms kVICMSDif{"vICMSDif", T::Valor2, 1, 15, "Valor do ICMS", &TICMS::vICMSDif};
constexpr CampoIcms kVBCFCP{"vBCFCP", T::Valor2, 1, 15, "Valor da Base de Cálculo do FCP",
                            &TICMS::vBCFCP};
constexpr CampoIcms kPFCP{"pFCP", T::Percentual, 0, 0,
                          "Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)",
                          &TICMS::pFCP};
constexpr CampoIcms kVFCP{"vFCP", T::Valor2, 1, 15,
                          "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)",
                          &TICMS::vFCP};
constexpr CampoIcms kModBCSTc{"modBCST", T::Codigo, 1, 1,
                              "Modalidade de determinação da BC do ICMS ST", nullptr, nullptr,
                              &kModBCST};
constexpr CampoIcms kPMVAST{"pMVAST", T::Percentual, 0, 0,
                            "Percentual da margem de valor Adicionado do ICMS ST", &TICMS::pMVAST};
constexpr CampoIcms kPRedBCST{"pRedBCST", T::Percentual, 0, 0,
                              "Percentual da Redução de BC do ICMS ST", &TICMS::pRedBCST};
constexpr CampoIcms kVBCST{"vBCST", T::Valor2, 1, 15, "Valor da BC do ICMS ST", &TICMS::vBCST};
constexpr CampoIcms kPICMSST{"pICMSST", T::Percentual, 0, 0, "Alíquota do imposto do ICMS ST",
                             &TICMS::pICMSST};
constexpr CampoIcms kVICMSST{"vICMSST", T::Valor2, 1, 15, "Valor do ICMS Substituição Tributaria",
                             &TICMS::vICMSST};
constexpr CampoIcms kVBCFCPST{"vBCFCPST", T::Valor2, 1, 15,
                              "Valor da Base de Cálculo do FCP por Substituição Tributária",
                              &TICMS::vBCFCPST};
constexpr CampoIcms kPFCPST{"pFCPST", T::Percentual, 0, 0,
                            "Percentual do FCP retido por Substituição Tributária",
                            &TICMS::pFCPST};
constexpr CampoIcms kVFCPST{"vFCPST", T::Valor2, 1, 15,
                            "Valor do FCP retido por Substituição Tributária", &TICMS::vFCPST};
constexpr CampoIcms kPBCOp{"pBCOp", T::Percentual, 0, 0, "Percentual da BC operação própria",
                           &TICMS::pBCOp};
constexpr CampoIcms kUFST{"UFST", T::Texto, 2, 2, "UF para qual é devido o ICMS ST", nullptr,
                          &TICMS::UFST};
constexpr CampoIcms kVICMSDeson{"vICMSDeson", T::Valor2, 1, 15, "Valor do ICMS Desoneração",
                                &TICMS::vICMSDeson};
constexpr CampoIcms kMotDes{"motDesICMS", T::Codigo, 1, 2, "Motivo da desoneração do ICMS",
                            nullptr, nullptr, &kMotDesICMS};
constexpr CampoIcms kVBCSTRet{"vBCSTRet", T::Valor2, 1, 15, "Valor da BC do ICMS ST Retido",
                              &TICMS::vBCSTRet};
constexpr CampoIcms kPST{"pST", T::Percentual, 0, 0, "Alíquota suportada pelo Consumidor Final",
                         &TICMS::pST};
constexpr CampoIcms kVICMSSubstituto{"vICMSSubstituto", T::Valor2, 1, 15,
                                     "Valor do ICMS próprio do Substituto",
                                     &TICMS::vICMSSubstituto};
constexpr CampoIcms kVICMSSTRet{"vICMSSTRet", T::Valor2, 1, 15,
                                "Valor do ICMS Substituição Tributaria Retido",
                                &TICMS::vICMSSTRet};
constexpr CampoIcms kVBCFCPSTRet{"vBCFCPSTRet", T::Valor2, 1, 15,
                                 "Valor da Base de Cálculo do FCP por Substituição Tributária",
                                 &TICMS::vBCFCPSTRet};
constexpr CampoIcms kPFCPSTRet{"pFCPSTRet", T::Percentual, 0, 0,
                               "Percentual do FCP retido anteriormente por Substituição Tributária",
                               &TICMS::pFCPSTRet};
constexpr CampoIcms kVFCPSTRet{"vFCPSTRet", T::Valor2, 1, 15,
                               "Valor do FCP retido por Substituição Tributária",
                               &TICMS::vFCPSTRet};
constexpr CampoIcms kPRedBCEfet{"pRedBCEfet", T::Percentual, 0, 0,
                                "Percentual de redução da base de cálculo efetiva",
                                &TICMS::pRedBCEfet};
constexpr CampoIcms kVBCEfet{"vBCEfet", T::Valor2, 1, 15, "Valor da base de cálculo efetiva",
                             &TICMS::vBCEfet};
constexpr CampoIcms kPICMSEfet{"pICMSEfet", T::Percentual, 0, 0, "Alíquota do ICMS efetiva",
                               &TICMS::pICMSEfet};
constexpr CampoIcms kVICMSEfet{"vICMSEfet", T::Valor2, 1, 15, "Valor do ICMS efetivo",
                               &TICMS::vICMSEfet};
constexpr CampoIcms kVBCSTDest{"vBCSTDest", T::Valor2, 1, 15, "BC do ICMS ST da UF de destino",
                               &TICMS::vBCSTDest};
constexpr CampoIcms kVICMSSTDest{"vICMSSTDest", T::Valor2, 1, 15, "BC do ICMS ST da UF de destino",
                                 &TICMS::vICMSSTDest};
constexpr CampoIcms kPCredSN{"pCredSN", T::Percentual, 0, 0,
                             "Alíquota aplicável de cálculo do crédito (Simples Nacional).",
                             &TICMS::pCredSN};
constexpr CampoIcms kVCredICMSSN{
    "vCredICMSSN", T::Valor2, 1, 15,
    "Valor crédito do ICMS que pode ser aproveitado nos termos do art. 23 da LC 123 (Simples "
    "Nacional)",
    &TICMS::vCredICMSSN};

// The blocks of the ICMS groups: fields the layout takes together or not at all.
enum : std::uint8_t {
  bNenhum,
  bFCP,       // the own operation's poverty fund
  bFCPST,     // the ICMS-ST's
  bDeson,     // the relief
  bRetido,    // the ICMS-ST withheld earlier
  bFCPRet,    // its poverty fund
  bEfetivo,   // the effective base and rate of the sale to the final consumer
  bProprio,   // the own operation of the "other" groups
  bST,        // their ICMS-ST
  bCredito,   // the Simples Nacional credit of SN900
  bIsento,    // the exempted amount below 3.10
};

// A row of an ICMS group: its id in that group, occurrence, layouts and block.
struct Bloco {
  std::uint8_t bloco = bNenhum, aciona = bNenhum, dentroDe = bNenhum;
};
constexpr TCampoNFe<TICMS> L(const char* id, const CampoIcms& c, std::uint8_t ocorrencia,
                             std::uint8_t leiautes = kTodos, Bloco b = {},
                             const char* descricao = nullptr) {
  return {id,       c.tag,      c.tipo,   c.min,    c.max,   ocorrencia, leiautes,
          descricao ? descricao : c.descricao,      c.moeda, c.texto,    nullptr,
          c.codigo, b.bloco,    b.aciona, b.dentroDe};
}
// A row that belongs to block `b` and, with a value, writes it.
constexpr Bloco Em(std::uint8_t b, std::uint8_t dentroDe = bNenhum) { return {b, b, dentroDe}; }
// A row that belongs to block `b` without writing it by its value.
constexpr Bloco So(std::uint8_t b, std::uint8_t dentroDe = bNenhum) { return {b, bNenhum, dentroDe}; }

#define ICMS_CST L("N11", kCampoOrig, 1), L("N12", kCampoCST, 1)
#define ICMS_CSOSN L("N11", kCampoOrig, 1), L("N12a", kCampoCSOSN, 1)
#define ICMS_ST                                                                   \
  L("N18", kModBCSTc, 1), L("N19", kPMVAST, 0), L("N20", kPRedBCST, 0),           \
      L("N21", kVBCST, 1), L("N22", kPICMSST, 1), L("N23", kVICMSST, 1)
// The ICMS-ST of the "other" groups, only with a base or a value.
#define ICMS_ST_SE_HOUVER                                                         \
  L("N18", kModBCSTc, 1, kTodos, So(bST)), L("N19", kPMVAST, 0, kTodos, So(bST)), \
      L("N20", kPRedBCST, 0, kTodos, So(bST)), L("N21", kVBCST, 1, kTodos, Em(bST)),  \
      L("N22", kPICMSST, 1, kTodos, So(bST)), L("N23", kVICMSST, 1, kTodos, Em(bST))
#define ICMS_FCP(id1, id2, id3, dentroDe)                                         \
  L(id1, kVBCFCP, 1, kDesde400, Em(bFCP, dentroDe)),                              \
      L(id2, kPFCP, 1, kDesde400, Em(bFCP, dentroDe)),                            \
      L(id3, kVFCP, 1, kDesde400, Em(bFCP, dentroDe))
#define ICMS_FCPST(dentroDe)                                                      \
  L("N23a", kVBCFCPST, 1, kDesde400, Em(bFCPST, dentroDe)),                       \
      L("N23b", kPFCPST, 1, kDesde400, Em(bFCPST, dentroDe)),                     \
      L("N23d", kVFCPST, 1, kDesde400, Em(bFCPST, dentroDe))
#define ICMS_DESON(id1, id2, leiautes)                                            \
  L(id1, kVICMSDeson, 1, leiautes, Em(bDeson)), L(id2, kMotDes, 1, leiautes, So(bDeson))
#define ICMS_EFETIVO                                                              \
  L("N34", kPRedBCEfet, 1, kDesde400, Em(bEfetivo)),                              \
      L("N35", kVBCEfet, 1, kDesde400, Em(bEfetivo)),                             \
      L("N36", kPICMSEfet, 1, kDesde400, Em(bEfetivo)),                           \
      L("N37", kVICMSEfet, 1, kDesde400, Em(bEfetivo))
// The ICMS-ST withheld earlier, with its poverty fund and the effective values (ICMS60, SN500).
#define ICMS_RETIDO                                                               \
  Desde200(L("N26", kVBCSTRet, 1, kTodos, Em(bRetido))),                        \
      L("N26.1", kPST, 1, kDesde400, So(bRetido)),                                \
      L("N26b", kVICMSSubstituto, 0, kDesde400, So(bRetido)),                     \
      Desde200(L("N27", kVICMSSTRet, 1, kTodos, Em(bRetido))),                    \
      L("N23a", kVBCFCPSTRet, 1, kDesde400, Em(bFCPRet)),                         \
      L("N27b", kPFCPSTRet, 1, kDesde400, Em(bFCPRet)),                           \
      L("N27d", kVFCPSTRet, 1, kDesde400, Em(bFCPRet)), ICMS_EFETIVO
// The own operation of the "other" groups, only with a base or a value; vBC before pRedBC.
#define ICMS_PROPRIO_SE_HOUVER                                                    \
  L("N13", kModBCc, 1, kTodos, So(bProprio)), L("N15", kVBC, 1, kTodos, Em(bProprio)),   \
      L("N14", kPRedBC, 0, kTodos, So(bProprio)), L("N16", kPICMS, 1, kTodos, So(bProprio)), \
      L("N17", kVICMS, 1, kTodos, Em(bProprio))

constexpr TCampoNFe<TICMS> kICMS00[] = {
    ICMS_CST,
    L("N13", kModBCc, 1),
    L("N15", kVBC, 1),
    L("N16", kPICMS, 1),
    L("N17", kVICMS, 1),
    L("N17b", kPFCP, 1, kDesde400, Em(bFCP)),
    L("N17c", kVFCP, 1, kDesde400, Em(bFCP)),
};
constexpr TCampoNFe<TICMS> kICMS10[] = {
    ICMS_CST,         L("N13", kModBCc, 1), L("N15", kVBC, 1),
    L("N16", kPICMS, 1), L("N17", kVICMS, 1), ICMS_FCP("N17a", "N17b", "N17c", bNenhum),
    ICMS_ST,          ICMS_FCPST(bNenhum),
};
constexpr TCampoNFe<TICMS> kICMS20[] = {
    ICMS_CST,
    L("N13", kModBCc, 1),
    L("N14", kPRedBC, 1),
    L("N15", kVBC, 1),
    L("N16", kPICMS, 1),
    L("N17", kVICMS, 1),
    ICMS_FCP("N17a", "N17b", "N17c", bNenhum),
    ICMS_DESON("N27a", "N28", kDesde310),
};
constexpr TCampoNFe<TICMS> kICMS30[] = {
    ICMS_CST,
    ICMS_ST,
    ICMS_FCPST(bNenhum),
    ICMS_DESON("N27a", "N28", kDesde310),
};
// Below 3.10 the exempted amount travels in vICMS, its reason with it.
constexpr TCampoNFe<TICMS> kICMS40[] = {
    ICMS_CST,
    L("N17", kVICMS, 0, kAte300, {bNenhum, bIsento}),
    {"N28", "motDesICMS", T::Codigo, 1, 1, 0, kAte300, "Motivo da desoneração do ICMS", nullptr,
     nullptr, nullptr, &kMotDesICMS, bIsento},
    ICMS_DESON("N13a", "N13b", kDesde310),
};
// Every field of the deferral is optional; the writer decides whether vICMS is required.
constexpr TCampoNFe<TICMS> kICMS51[] = {
    ICMS_CST,
    L("N13", kModBCc, 0),
    L("N14", kPRedBC, 0),
    L("N15", kVBC, 0),
    L("N16", kPICMS, 0),
    L("N16a", kVICMSOp, 0),
    L("N16b", kPDif, 0),
    L("N16c", kVICMSDif, 0),
    L("N17", kVICMS, 0),
    ICMS_FCP("N17a", "N17b", "N17c", bNenhum),
};
// Before 2.00 the group held the ICMS-ST's base and value themselves.
constexpr TCampoNFe<TICMS> kICMS60[] = {ICMS_CST, L("N21", kVBCST, 1, lnf110),
                                        L("N23", kVICMSST, 1, lnf110), ICMS_RETIDO};
constexpr TCampoNFe<TICMS> kICMS70[] = {
    ICMS_CST,
    L("N13", kModBCc, 1),
    L("N14", kPRedBC, 1),
    L("N15", kVBC, 1),
    L("N16", kPICMS, 1),
    L("N17", kVICMS, 1),
    ICMS_FCP("N23a", "N23b", "N23d", bNenhum),
    ICMS_ST,
    ICMS_FCPST(bNenhum),
    ICMS_DESON("N27a", "N28", kDesde300),
};
constexpr TCampoNFe<TICMS> kICMS90[] = {
    ICMS_CST,
    ICMS_PROPRIO_SE_HOUVER,
    ICMS_FCP("N17a", "N17b", "N17c", bProprio),
    ICMS_ST_SE_HOUVER,
    ICMS_FCPST(bST),
    ICMS_DESON("N27a", "N28", kDesde310),
};
// The sharing group has neither poverty fund nor relief in any layout.
constexpr TCampoNFe<TICMS> kICMSPart[] = {
    ICMS_CST,
    L("N13", kModBCc, 1),
    L("N15", kVBC, 1),
    L("N14", kPRedBC, 0),
    L("N16", kPICMS, 1),
    L("N17", kVICMS, 1),
    ICMS_ST,
    L("N25", kPBCOp, 1),
    L("N24", kUFST, 1),
};
// CST 41 or 60 with the ICMS-ST passed on to the destination state.
constexpr TCampoNFe<TICMS> kICMSST[] = {
    ICMS_CST,
    L("N26", kVBCSTRet, 1, kTodos, {}, "BC do ICMS ST retido"),
    L("N26.1", kPST, 0, kDesde400),
    L("N26b", kVICMSSubstituto, 0, kDesde400),
    L("N27", kVICMSSTRet, 1),
    L("N27a", kVBCFCPSTRet, 1, kDesde400, Em(bFCPRet), "Valor da Base de Cálculo do FCP"),
    L("N27b", kPFCPSTRet, 1, kDesde400, Em(bFCPRet),
      "Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"),
    L("N27c", kVFCPSTRet, 1, kDesde400, Em(bFCPRet),
      "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"),
    L("N31", kVBCSTDest, 1),
    L("N32", kVICMSSTDest, 1),
    ICMS_EFETIVO,
};
constexpr TCampoNFe<TICMS> kICMSSN101[] = {
    ICMS_CSOSN,
    L("N29", kPCredSN, 1),
    L("N30", kVCredICMSSN, 1),
};
constexpr TCampoNFe<TICMS> kICMSSN102[] = {ICMS_CSOSN};
constexpr TCampoNFe<TICMS> kICMSSN201[] = {
    ICMS_CSOSN, ICMS_ST, ICMS_FCPST(bNenhum), L("N29", kPCredSN, 1), L("N30", kVCredICMSSN, 1),
};
constexpr TCampoNFe<TICMS> kICMSSN202[] = {ICMS_CSOSN, ICMS_ST, ICMS_FCPST(bNenhum)};
constexpr TCampoNFe<TICMS> kICMSSN500[] = {ICMS_CSOSN, ICMS_RETIDO};
constexpr TCampoNFe<TICMS> kICMSSN900[] = {
    ICMS_CSOSN,
    ICMS_PROPRIO_SE_HOUVER,
    ICMS_ST_SE_HOUVER,
    ICMS_FCPST(bST),
    L("N29", kPCredSN, 1, kTodos, Em(bCredito)),
    L("N30", kVCredICMSSN, 1, kTodos, So(bCredito)),
};

#undef ICMS_CST
#undef ICMS_CSOSN
#undef ICMS_ST
#undef ICMS_ST_SE_HOUVER
#undef ICMS_FCP
#undef ICMS_FCPST
#undef ICMS_DESON
#undef ICMS_EFETIVO
#undef ICMS_RETIDO
#undef ICMS_PROPRIO_SE_HOUVER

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

constexpr TCodigoNFe<TPIS> kCSTPis{
    [](const TPIS& g) { return core::CstPisParaStr(g.CST); },
    [](TPIS& g, std::string_view s) {
      bool ok = false;
      g.CST = core::StrParaCstPis(ok, s);
    }};
constexpr TCodigoNFe<TCOFINS> kCSTCofins{
    [](const TCOFINS& g) { return core::CstCofinsParaStr(g.CST); },
    [](TCOFINS& g, std::string_view s) {
      bool ok = false;
      g.CST = core::StrParaCstCofins(ok, s);
    }};

constexpr const char* kDescCST = "Código da situação tributária ";
constexpr const char* kDescVBC = "Valor da BC do ICMS";
constexpr const char* kDescQBCProd = "BC da CIDE";
constexpr const char* kDescVAliqProd = "Valor da alíquota (em reais)";
constexpr std::uint8_t kAliq = kBlocoAliquota, kQtde = kBlocoQuantidade;

// The rows of the PIS or COFINS groups (G), their ids (CST, vBC, rate, value, qBCProd,
// vAliqProd), the rate's and value's tags, descriptions and members.
#define PC_CST(G, id, codigo) \
  {id, "CST", T::Codigo, 2, 2, 1, kTodos, kDescCST, nullptr, nullptr, nullptr, &codigo}
#define PC_VBC(G, id, m, b) \
  {id, "vBC", T::Valor2, 1, 15, 1, kTodos, kDescVBC, &G::m, nullptr, nullptr, nullptr, b, b}
#define PC_P(G, id, tag, desc, m, b) \
  {id, tag, T::Percentual, 0, 0, 1, kTodos, desc, &G::m, nullptr, nullptr, nullptr, b, b}
#define PC_V(G, id, tag, desc, m) {id, tag, T::Valor2, 1, 15, 1, kTodos, desc, &G::m}
#define PC_QBC(G, id, b)                                                                   \
  {id, "qBCProd", T::Decimal4, 1, 16, 1, kTodos, kDescQBCProd, &G::qBCProd, nullptr, nullptr, \
   nullptr, b, b}
#define PC_VALIQ(G, id, b)                                                                 \
  {id, "vAliqProd", T::Decimal4, 1, 15, 1, kTodos, kDescVAliqProd, &G::vAliqProd, nullptr,    \
   nullptr, nullptr, b, b}

constexpr const char* kDescPPIS = "Alíquota do PIS (em percentual)";
constexpr const char* kDescVPIS = "Valor do PIS";
constexpr TCampoNFe<TPIS> kPISAliq[] = {
    PC_CST(TPIS, "Q06", kCSTPis), PC_VBC(TPIS, "Q07", vBC, 0),
    PC_P(TPIS, "Q08", "pPIS", kDescPPIS, pPIS, 0), PC_V(TPIS, "Q09", "vPIS", kDescVPIS, vPIS)};
constexpr TCampoNFe<TPIS> kPISQtde[] = {
    PC_CST(TPIS, "Q06", kCSTPis), PC_QBC(TPIS, "Q10", 0), PC_VALIQ(TPIS, "Q11", 0),
    PC_V(TPIS, "Q09", "vPIS", kDescVPIS, vPIS)};
constexpr TCampoNFe<TPIS> kPISNT[] = {PC_CST(TPIS, "Q06", kCSTPis)};
constexpr TCampoNFe<TPIS> kPISOutr[] = {
    PC_CST(TPIS, "Q06", kCSTPis), PC_VBC(TPIS, "Q07", vBC, kAliq),
    PC_P(TPIS, "Q08", "pPIS", kDescPPIS, pPIS, kAliq), PC_QBC(TPIS, "Q10", kQtde),
    PC_VALIQ(TPIS, "Q11", kQtde), PC_V(TPIS, "Q09", "vPIS", kDescVPIS, vPIS)};
constexpr TCampoNFe<TPISST> kPISST[] = {
    PC_VBC(TPISST, "R02", vBc, kAliq), PC_P(TPISST, "R03", "pPIS", kDescPPIS, pPis, kAliq),
    PC_QBC(TPISST, "R04", kQtde), PC_VALIQ(TPISST, "R05", kQtde),
    PC_V(TPISST, "R06", "vPIS", kDescVPIS, vPIS)};

constexpr const char* kDescPCOFINS = "Alíquota da COFINS (em percentual)";
constexpr const char* kDescVCOFINS = "Valor do COFINS";
constexpr TCampoNFe<TCOFINS> kCOFINSAliq[] = {
    PC_CST(TCOFINS, "S06", kCSTCofins), PC_VBC(TCOFINS, "S07", vBC, 0),
    PC_P(TCOFINS, "S08", "pCOFINS", kDescPCOFINS, pCOFINS, 0),
    PC_V(TCOFINS, "S11", "vCOFINS", kDescVCOFINS, vCOFINS)};
constexpr TCampoNFe<TCOFINS> kCOFINSQtde[] = {
    PC_CST(TCOFINS, "S06", kCSTCofins), PC_QBC(TCOFINS, "S09", 0), PC_VALIQ(TCOFINS, "S10", 0),
    PC_V(TCOFINS, "S11", "vCOFINS", kDescVCOFINS, vCOFINS)};
constexpr TCampoNFe<TCOFINS> kCOFINSNT[] = {PC_CST(TCOFINS, "S06", kCSTCofins)};
constexpr TCampoNFe<TCOFINS> kCOFINSOutr[] = {
    PC_CST(TCOFINS, "S06", kCSTCofins), PC_VBC(TCOFINS, "S07", vBC, kAliq),
    PC_P(TCOFINS, "S08", "pCOFINS", kDescPCOFINS, pCOFINS, kAliq), PC_QBC(TCOFINS, "S09", kQtde),
    PC_VALIQ(TCOFINS, "S10", kQtde), PC_V(TCOFINS, "S11", "vCOFINS", kDescVCOFINS, vCOFINS)};
constexpr TCampoNFe<TCOFINSST> kCOFINSST[] = {
    PC_VBC(TCOFINSST, "T02", vBC, kAliq),
    PC_P(TCOFINSST, "T03", "pCOFINS", kDescPCOFINS, pCOFINS, kAliq), PC_QBC(TCOFINSST, "T04", kQtde),
    PC_VALIQ(TCOFINSST, "T05", kQtde), PC_V(TCOFINSST, "T06", "vCOFINS", kDescVCOFINS, vCOFINS)};

#undef PC_CST
#undef PC_VBC
#undef PC_P
#undef PC_V
#undef PC_QBC
#undef PC_VALIQ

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
constexpr TCampoNFe<TIPI> kIPI[] = {
    {"O02", "clEnq", T::Texto, 1, 5, 0, kAte310,
     "Classe de enquadramento do IPI para Cigarros e Bebidas", nullptr, &TIPI::clEnq},
    {"O03", "CNPJProd", T::Texto, 14, 14, 0, kTodos,
     "CNPJ do produtor da mercadoria, quando diferente do emitente", nullptr, &TIPI::CNPJProd},
    {"O04", "cSelo", T::Texto, 1, 60, 0, kTodos, "Código do selo", nullptr, &TIPI::cSelo},
    {"O05", "qSelo", T::Inteiro, 1, 12, 0, kTodos, "Quantidade de selo de controle", nullptr,
     nullptr, &TIPI::qSelo},
    {"O06", "cEnq", T::Texto, 1, 3, 1, kTodos, "Código de Enquadramento Legal do IPI", nullptr,
     &TIPI::cEnq},
};
constexpr TCodigoNFe<TIPI> kCSTIpi{
    [](const TIPI& g) { return core::CstIpiParaStr(g.CST); },
    [](TIPI& g, std::string_view s) {
      bool ok = false;
      g.CST = core::StrParaCstIpi(ok, s);
    }};
#define IPI_CST {"O09", "CST", T::Codigo, 2, 2, 1, kTodos, kDescCST, nullptr, nullptr, nullptr, &kCSTIpi}
// Taxed by value or by unit, one or the other.
constexpr TCampoNFe<TIPI> kIPITrib[] = {
    IPI_CST,
    {"O10", "vBC", T::Valor2, 1, 15, 1, kTodos, kDescVBC, &TIPI::vBC, nullptr, nullptr, nullptr,
     kAliq, kAliq},
    {"O13", "pIPI", T::Percentual, 0, 0, 1, kTodos, "Alíquota do IPI", &TIPI::pIPI, nullptr,
     nullptr, nullptr, kAliq, kAliq},
    {"O11", "qUnid", T::Decimal4, 1, 16, 1, kTodos,
     "Quantidade total na unidade padrão para tributação (somente para os produtos tributados "
     "por unidade)",
     &TIPI::qUnid, nullptr, nullptr, nullptr, kQtde, kQtde},
    {"O12", "vUnid", T::Decimal4, 1, 15, 1, kTodos, "Valor por Unidade Tributável", &TIPI::vUnid,
     nullptr, nullptr, nullptr, kQtde, kQtde},
    {"O14", "vIPI", T::Valor2, 1, 15, 1, kTodos,
     "Valor do Imposto sobre Produtos Industrializados", &TIPI::vIPI},
};
constexpr TCampoNFe<TIPI> kIPINT[] = {IPI_CST};
#undef IPI_CST

constexpr TCampoNFe<TII> kII[] = {
    {"P02", "vBC", T::Valor2, 1, 15, 1, kTodos, kDescVBC, &TII::vBc},
    {"P03", "vDespAdu", T::Valor2, 1, 15, 1, kTodos, "Valor das despesas aduaneiras",
     &TII::vDespAdu},
    {"P04", "vII", T::Valor2, 1, 15, 1, kTodos, "Valor do Imposto de Importação", &TII::vII},
    {"P05", "vIOF", T::Valor2, 1, 15, 1, kTodos, "Valor do Imposto sobre operações Financeiras",
     &TII::vIOF},
};

constexpr TCampoNFe<TDetCollectionItem> kImpostoDevol[] = {
    {"U51", "pDevol", T::Valor2, 1, 5, 1, kTodos, "Percentual da Mercadoria Devolvida",
     &TDetCollectionItem::pDevol},
};
constexpr TCampoNFe<TDetCollectionItem> kIPIDevol[] = {
    {"U61", "vIPIDevol", T::Valor2, 1, 15, 1, kTodos, "Valor do IPI Devolvido",
     &TDetCollectionItem::vIPIDevol},
};

constexpr TCodigoNFe<TISSQN> kCSitTrib{
    [](const TISSQN& g) { return core::ISSQNcSitTribParaStr(g.cSitTrib); },
    [](TISSQN& g, std::string_view s) {
      bool ok = false;
      g.cSitTrib = core::StrParaISSQNcSitTrib(ok, s);
    }};
constexpr TCodigoNFe<TISSQN> kIndISS{
    [](const TISSQN& g) { return core::IndISSParaStr(g.indISS); },
    [](TISSQN& g, std::string_view s) {
      bool ok = false;
      g.indISS = core::StrParaIndISS(ok, s);
    }};
constexpr TCodigoNFe<TISSQN> kIndIncentivo{
    [](const TISSQN& g) { return core::IndIncentivoParaStr(g.indIncentivo); },
    [](TISSQN& g, std::string_view s) {
      bool ok = false;
      g.indIncentivo = core::StrParaIndIncentivo(ok, s);
    }};
// The service tax of an item. The item of the service list is "nn.nn" from 3.10, three or four
// digits before; the situation code of 2.00 gave way to the requirement indicator and the rest.
constexpr TCampoNFe<TISSQN> kISSQN[] = {
    {"U02", "vBC", T::Valor2, 1, 15, 1, kTodos, "Valor da Base de Cálculo do ISSQN", &TISSQN::vBC},
    {"U03", "vAliq", T::Percentual, 0, 0, 1, kTodos, "Alíquota", &TISSQN::vAliq},
    {"U04", "vISSQN", T::Valor2, 1, 15, 1, kTodos,
     "Valor do Imposto sobre Serviço de Qualquer Natureza", &TISSQN::vISSQN},
    {"U05", "cMunFG", T::Inteiro, 7, 7, 1, kTodos, "Código do Município FG", nullptr, nullptr,
     &TISSQN::cMunFG},
    {"U06", "cListServ", T::Texto, 3, 4, 1, kAte300, "Lista Prestação de Serviços", nullptr,
     &TISSQN::cListServ},
    {"U06", "cListServ", T::Texto, 5, 5, 1, kDesde310, "Lista Prestação de Serviços", nullptr,
     &TISSQN::cListServ},
    Desde200<TISSQN>({"U07", "cSitTrib", T::Codigo, 1, 1, 1, lnf200,
                      "Código de Tributação do ISSQN", nullptr, nullptr, nullptr, &kCSitTrib}),
    {"U07", "vDeducao", T::Valor2, 1, 15, 0, kDesde310, "Valor da Dedução", &TISSQN::vDeducao},
    {"U08", "vOutro", T::Valor2, 1, 15, 0, kDesde310, "Valor Outras Deduções", &TISSQN::vOutro},
    {"U09", "vDescIncond", T::Valor2, 1, 15, 0, kDesde310, "Valor Desconto Incondicionado",
     &TISSQN::vDescIncond},
    {"U10", "vDescCond", T::Valor2, 1, 15, 0, kDesde310, "Valor Desconto Condicionado",
     &TISSQN::vDescCond},
    {"U12", "vISSRet", T::Valor2, 1, 15, 0, kDesde310, "Valor Retenção ISS", &TISSQN::vISSRet},
    {"U13", "indISS", T::Codigo, 1, 1, 1, kDesde310, "Indicador da Exigibilidade do ISS", nullptr,
     nullptr, nullptr, &kIndISS},
    {"U14", "cServico", T::Texto, 1, 20, 0, kDesde310, "Código do Serviço", nullptr,
     &TISSQN::cServico},
    {"U15", "cMun", T::Inteiro, 7, 7, 0, kDesde310, "Código do Município", nullptr, nullptr,
     &TISSQN::cMun},
    {"U16", "cPais", T::Inteiro, 1, 4, 0, kDesde310, "Código do País", nullptr, nullptr,
     &TISSQN::cPais},
    {"U17", "nProcesso", T::Texto, 1, 30, 0, kDesde310, "Número do Processo", nullptr,
     &TISSQN::nProcesso},
    {"U18", "indIncentivo", T::Codigo, 1, 1, 1, kDesde310, "Indicador de Incentivo Fiscal",
     nullptr, nullptr, nullptr, &kIndIncentivo},
};

}  // namespace

const TTabelaCamposNFe<TISSQN>& CamposISSQN() {
  static const TTabelaCamposNFe<TISSQN> t{"det/imposto/ISSQN", kISSQN};
  return t;
}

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

const TTabelaCamposNFe<TDetCollectionItem>& CamposImpostoDevol() {
  static const TTabelaCamposNFe<TDetCollectionItem> t{"det/impostoDevol", kImpostoDevol};
  return t;
}

const TTabelaCamposNFe<TDetCollectionItem>& CamposIPIDevol() {
  static const TTabelaCamposNFe<TDetCollectionItem> t{"det/impostoDevol/IPI", kIPIDevol};
  return t;
}

const TTabelaCamposNFe<TPIS>& CamposPIS(TGrupoPisCofins grupo) {
  return kGruposDoPis[static_cast<std::size_t>(grupo)];
}

const TTabelaCamposNFe<TCOFINS>& CamposCOFINS(TGrupoPisCofins grupo) {
  return kGruposDoCofins[static_cast<std::size_t>(grupo)];
}

const TTabelaCamposNFe<TPISST>& CamposPISST() {
  static const TTabelaCamposNFe<TPISST> t{"det/imposto/PISST", kPISST};
  return t;
}

const TTabelaCamposNFe<TCOFINSST>& CamposCOFINSST() {
  static const TTabelaCamposNFe<TCOFINSST> t{"det/imposto/COFINSST", kCOFINSST};
  return t;
}

const TTabelaCamposNFe<TICMS>& CamposICMS(TGrupoIcms grupo) {
  return kGruposDoIcms[static_cast<std::size_t>(grupo)];
}

std::string_view NomeDoGrupoIcms(TGrupoIcms grupo) { return NomeDoGrupo(CamposICMS(grupo)); }

}  // namespace fiscorra::document
