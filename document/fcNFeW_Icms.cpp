// ICMS group of an item: the variant chosen by the issuer's tax regime and the item's CST or
// CSOSN, each with its fields in the order of the national layout.

#include <cstring>

#include "core/fcConversao.h"
#include "document/fcNFeW.h"
#include "document/fcNFeW_Campos.h"

namespace fiscorra::document {

using core::Currency;
using core::TfcCSTIcms;
using core::TfcCSOSNIcms;

namespace {

constexpr const char* kNenhumValorIcms = "Nenhum valor informado";
constexpr const char* kConteudoInvalidoIcms = "Conteúdo inválido";

// Where a field's value lives in TICMS, its kind, size and description. Text fields have no
// member: their value comes from the enumeration converters in FieldText below.
struct DefCampoIcms {
  const char* tag;
  TipoCampoNFe tipo;
  int min, max;
  const char* descricao;
  Currency TICMS::*valor;
};

constexpr DefCampoIcms kCampos[] = {
    {"orig", TipoCampoNFe::Texto, 1, 1, "Origem da mercadoria", nullptr},
    {"CST", TipoCampoNFe::Texto, 2, 2, "Código da situação tributária ", nullptr},
    {"CSOSN", TipoCampoNFe::Texto, 3, 3, "Código de Situação da Operação – Simples Nacional", nullptr},
    {"modBC", TipoCampoNFe::Texto, 1, 1, "Modalidade de determinação da BC do ICMS", nullptr},
    {"pRedBC", TipoCampoNFe::Percentual, 0, 0, "Percentual da Redução de BC", &TICMS::pRedBC},
    {"vBC", TipoCampoNFe::Valor2, 1, 15, "Valor da BC do ICMS", &TICMS::vBC},
    {"pICMS", TipoCampoNFe::Percentual, 0, 0, "Alíquota do imposto", &TICMS::pICMS},
    {"vICMS", TipoCampoNFe::Valor2, 1, 15, "Valor do ICMS", &TICMS::vICMS},
    {"vICMSOp", TipoCampoNFe::Valor2, 1, 15, "Valor do ICMS", &TICMS::vICMSOp},
    {"pDif", TipoCampoNFe::Percentual, 0, 0, "Alíquota do imposto", &TICMS::pDif},
    {"vICMSDif", TipoCampoNFe::Valor2, 1, 15, "Valor do ICMS", &TICMS::vICMSDif},
    {"vBCFCP", TipoCampoNFe::Valor2, 1, 15, "Valor da Base de Cálculo do FCP", &TICMS::vBCFCP},
    {"pFCP", TipoCampoNFe::Percentual, 0, 0,
     "Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)", &TICMS::pFCP},
    {"vFCP", TipoCampoNFe::Valor2, 1, 15,
     "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)", &TICMS::vFCP},
    {"modBCST", TipoCampoNFe::Texto, 1, 1, "Modalidade de determinação da BC do ICMS ST", nullptr},
    {"pMVAST", TipoCampoNFe::Percentual, 0, 0,
     "Percentual da margem de valor Adicionado do ICMS ST", &TICMS::pMVAST},
    {"pRedBCST", TipoCampoNFe::Percentual, 0, 0, "Percentual da Redução de BC do ICMS ST",
     &TICMS::pRedBCST},
    {"vBCST", TipoCampoNFe::Valor2, 1, 15, "Valor da BC do ICMS ST", &TICMS::vBCST},
    {"pICMSST", TipoCampoNFe::Percentual, 0, 0, "Alíquota do imposto do ICMS ST", &TICMS::pICMSST},
    {"vICMSST", TipoCampoNFe::Valor2, 1, 15, "Valor do ICMS Substituição Tributaria",
     &TICMS::vICMSST},
    {"vBCFCPST", TipoCampoNFe::Valor2, 1, 15,
     "Valor da Base de Cálculo do FCP por Substituição Tributária", &TICMS::vBCFCPST},
    {"pFCPST", TipoCampoNFe::Percentual, 0, 0,
     "Percentual do FCP retido por Substituição Tributária", &TICMS::pFCPST},
    {"vFCPST", TipoCampoNFe::Valor2, 1, 15, "Valor do FCP retido por Substituição Tributária",
     &TICMS::vFCPST},
    {"pBCOp", TipoCampoNFe::Percentual, 0, 0, "Percentual da BC operação própria", &TICMS::pBCOp},
    {"UFST", TipoCampoNFe::Texto, 2, 2, "UF para qual é devido o ICMS ST", nullptr},
    {"vICMSDeson", TipoCampoNFe::Valor2, 1, 15, "Valor do ICMS Desoneração", &TICMS::vICMSDeson},
    {"motDesICMS", TipoCampoNFe::Texto, 1, 2, "Motivo da desoneração do ICMS", nullptr},
    {"vBCSTRet", TipoCampoNFe::Valor2, 1, 15, "Valor da BC do ICMS ST Retido", &TICMS::vBCSTRet},
    {"pST", TipoCampoNFe::Percentual, 0, 0, "Alíquota suportada pelo Consumidor Final",
     &TICMS::pST},
    {"vICMSSTRet", TipoCampoNFe::Valor2, 1, 15, "Valor do ICMS Substituição Tributaria Retido",
     &TICMS::vICMSSTRet},
    {"vBCFCPSTRet", TipoCampoNFe::Valor2, 1, 15,
     "Valor da Base de Cálculo do FCP por Substituição Tributária", &TICMS::vBCFCPSTRet},
    {"pFCPSTRet", TipoCampoNFe::Percentual, 0, 0,
     "Percentual do FCP retido anteriormente por Substituição Tributária", &TICMS::pFCPSTRet},
    {"vFCPSTRet", TipoCampoNFe::Valor2, 1, 15, "Valor do FCP retido por Substituição Tributária",
     &TICMS::vFCPSTRet},
    {"pRedBCEfet", TipoCampoNFe::Percentual, 0, 0,
     "Percentual de redução da base de cálculo efetiva", &TICMS::pRedBCEfet},
    {"vBCEfet", TipoCampoNFe::Valor2, 1, 15, "Valor da base de cálculo efetiva", &TICMS::vBCEfet},
    {"pICMSEfet", TipoCampoNFe::Percentual, 0, 0, "Alíquota do ICMS efetiva", &TICMS::pICMSEfet},
    {"vICMSEfet", TipoCampoNFe::Valor2, 1, 15, "Valor do ICMS efetivo", &TICMS::vICMSEfet},
    {"vBCSTDest", TipoCampoNFe::Valor2, 1, 15, "BC do ICMS ST da UF de destino", &TICMS::vBCSTDest},
    {"vICMSSTDest", TipoCampoNFe::Valor2, 1, 15, "BC do ICMS ST da UF de destino",
     &TICMS::vICMSSTDest},
    {"pCredSN", TipoCampoNFe::Percentual, 0, 0,
     "Alíquota aplicável de cálculo do crédito (Simples Nacional).", &TICMS::pCredSN},
    {"vCredICMSSN", TipoCampoNFe::Valor2, 1, 15,
     "Valor crédito do ICMS que pode ser aproveitado nos termos do art. 23 da LC 123 (Simples "
     "Nacional)",
     &TICMS::vCredICMSSN},
};

const DefCampoIcms& Def(const char* tag) {
  for (const auto& d : kCampos)
    if (std::strcmp(d.tag, tag) == 0) return d;
  return kCampos[0];  // unreachable for the tags used below
}

// Writes the fields of one ICMS variant.
class EscritorIcms {
public:
  EscritorIcms(TNFeW& w, const TICMS& icms) : c_(w), icms_(icms), versao_(c_.Versao()) {}

  bool Desde(double v) const { return versao_ >= v - 1e-9; }

  // One field of the dictionary. `tipo` and `descricao` override the dictionary where a
  // variant writes the field differently (two-decimal percentages, the ICMSST descriptions).
  void F(const char* id, const char* tag, int ocorrencia, const char* descricao = nullptr,
         TipoCampoNFe tipo = TipoCampoNFe::Nenhum, int maxTexto = 0) {
    const DefCampoIcms& d = Def(tag);
    const char* desc = descricao ? descricao : d.descricao;
    const TipoCampoNFe t = tipo == TipoCampoNFe::Nenhum ? d.tipo : tipo;
    if (d.valor == nullptr) {
      c_.Texto(id, tag, d.min, maxTexto ? maxTexto : d.max, ocorrencia, TextoDoCampo(tag), desc);
    } else {
      c_.Numero(t, id, tag, d.min, d.max, ocorrencia, icms_.*(d.valor), desc);
    }
  }

  // An alert on a field of the dictionary, with its description.
  void Alertar(const char* id, const char* tag, const char* mensagem) {
    c_.Gerador().RegistrarAlerta(id, tag, Def(tag).descricao, mensagem);
  }

  bool Algum(std::initializer_list<Currency TICMS::*> campos) const {
    for (auto m : campos)
      if (icms_.*m > 0) return true;
    return false;
  }

private:
  std::string TextoDoCampo(const char* tag) const {
    const std::string t = tag;
    if (t == "orig") return core::OrigemMercadoriaParaStr(icms_.orig);
    if (t == "CST") return core::CSTIcmsParaStr(icms_.CST);
    if (t == "CSOSN") return core::CSOSNIcmsParaStr(icms_.CSOSN);
    if (t == "modBC") return core::DeterminacaoBaseIcmsParaStr(icms_.modBC);
    if (t == "modBCST") return core::DeterminacaoBaseIcmsSTParaStr(icms_.modBCST);
    if (t == "motDesICMS") return core::MotivoDesoneracaoICMSParaStr(icms_.motDesICMS);
    return icms_.UFST;
  }

  CamposNFe c_;
  const TICMS& icms_;
  double versao_;
};

// The FCP of the own operation and of the ICMS-ST, from 4.00. The layout takes each trio whole or
// not at all, so once one of its values is informed all three are written.
void FcpProprio(EscritorIcms& e, const char* id1, const char* id2, const char* id3) {
  if (e.Desde(4.0) && e.Algum({&TICMS::vBCFCP, &TICMS::pFCP, &TICMS::vFCP})) {
    e.F(id1, "vBCFCP", 1);
    e.F(id2, "pFCP", 1);
    e.F(id3, "vFCP", 1);
  }
}

void FcpST(EscritorIcms& e) {
  if (e.Desde(4.0) && e.Algum({&TICMS::vBCFCPST, &TICMS::pFCPST, &TICMS::vFCPST})) {
    e.F("N23a", "vBCFCPST", 1);
    e.F("N23b", "pFCPST", 1);
    e.F("N23d", "vFCPST", 1);
  }
}

void BlocoST(EscritorIcms& e) {
  e.F("N18", "modBCST", 1);
  e.F("N19", "pMVAST", 0);
  e.F("N20", "pRedBCST", 0);
  e.F("N21", "vBCST", 1);
  e.F("N22", "pICMSST", 1);
  e.F("N23", "vICMSST", 1);
}

void Desoneracao(EscritorIcms& e, const char* id1 = "N27a", const char* id2 = "N28") {
  if (e.Algum({&TICMS::vICMSDeson})) {
    e.F(id1, "vICMSDeson", 1);
    e.F(id2, "motDesICMS", 1);
  }
}

// The effective base and rate of the operation to the final consumer, from 4.00; the layout
// takes the four whole or not at all.
void Efetivo(EscritorIcms& e) {
  if (e.Algum({&TICMS::pRedBCEfet, &TICMS::vBCEfet, &TICMS::pICMSEfet, &TICMS::vICMSEfet})) {
    e.F("N34", "pRedBCEfet", 1);
    e.F("N35", "vBCEfet", 1);
    e.F("N36", "pICMSEfet", 1);
    e.F("N37", "vICMSEfet", 1);
  }
}

// ICMS-ST withheld earlier, with its FCP and the effective values (ICMS60 and SN500).
void Retido(EscritorIcms& e) {
  if (e.Algum({&TICMS::vBCSTRet, &TICMS::vICMSSTRet})) {
    e.F("N26", "vBCSTRet", 1);
    if (e.Desde(4.0)) e.F("N26.1", "pST", 1);
    e.F("N27", "vICMSSTRet", 1);
  }
  if (e.Desde(4.0) && e.Algum({&TICMS::vBCFCPSTRet, &TICMS::pFCPSTRet, &TICMS::vFCPSTRet})) {
    e.F("N23a", "vBCFCPSTRet", 1);
    e.F("N27b", "pFCPSTRet", 1);
    e.F("N27d", "vFCPSTRet", 1);
  }
  if (e.Desde(4.0)) Efetivo(e);
}

// The own operation with a reduced base (ICMS20, ICMS70).
void ProprioComReducao(EscritorIcms& e) {
  e.F("N13", "modBC", 1);
  e.F("N14", "pRedBC", 1);
  e.F("N15", "vBC", 1);
  e.F("N16", "pICMS", 1);
  e.F("N17", "vICMS", 1);
}

// The own operation of the "other" groups (ICMS90, SN900), only with a base or a value; vBC
// comes before pRedBC here. In ICMS90 its FCP belongs to it and comes only with it.
void ProprioSeHouver(EscritorIcms& e, bool comFcp) {
  if (e.Algum({&TICMS::vBC, &TICMS::vICMS})) {
    e.F("N13", "modBC", 1);
    e.F("N15", "vBC", 1);
    e.F("N14", "pRedBC", 0);
    e.F("N16", "pICMS", 1);
    e.F("N17", "vICMS", 1);
    if (comFcp) FcpProprio(e, "N17a", "N17b", "N17c");
  }
}

// The ICMS-ST of the "other" groups (ICMS90, SN900), only with a base or a value, its FCP
// belonging to it.
void STSeHouver(EscritorIcms& e) {
  if (e.Algum({&TICMS::vBCST, &TICMS::vICMSST})) {
    BlocoST(e);
    FcpST(e);
  }
}

// The own operation and the ICMS-ST of the sharing group (ICMSPart), which has neither FCP nor
// relief in any layout.
void Partilha(EscritorIcms& e) {
  e.F("N13", "modBC", 1);
  e.F("N15", "vBC", 1);
  e.F("N14", "pRedBC", 0);
  e.F("N16", "pICMS", 1);
  e.F("N17", "vICMS", 1);
  BlocoST(e);
  e.F("N25", "pBCOp", 1);
  e.F("N24", "UFST", 1);
}

// The CST whose group the item is written in. A CST 10 or 90 that carries the sharing data (the
// state the ICMS-ST is due to, or the own operation's share of the base) is written as ICMSPart,
// the only group of the layout with room for them.
TfcCSTIcms CSTDoGrupo(const TICMS& i) {
  const bool partilha = !i.UFST.empty() || i.pBCOp != 0;
  if (partilha && i.CST == TfcCSTIcms::cst10) return TfcCSTIcms::cstPart10;
  if (partilha && i.CST == TfcCSTIcms::cst90) return TfcCSTIcms::cstPart90;
  return i.CST;
}

// Whether the layout has a group for the code: not the codes of other documents (80, 81, the
// other state's ICMS), the Simples Nacional marker, 45 or the empty code; CST 60 passed on to
// the destination state only from 4.00 (before it ICMSST takes CST 41 alone).
bool TemGrupoNoLeiaute(TfcCSTIcms cst, const EscritorIcms& e) {
  switch (cst) {
    case TfcCSTIcms::cst45:
    case TfcCSTIcms::cst80:
    case TfcCSTIcms::cst81:
    case TfcCSTIcms::cstVazio:
    case TfcCSTIcms::cstICMSOutraUF:
    case TfcCSTIcms::cstICMSSN:
      return false;
    case TfcCSTIcms::cstRep60:
      return e.Desde(4.0);
    default:
      return true;
  }
}

void CamposRegimeNormal(EscritorIcms& e, const TICMS& i, TfcCSTIcms cst) {
  switch (cst) {
    case TfcCSTIcms::cst00:
      e.F("N13", "modBC", 1);
      e.F("N15", "vBC", 1);
      e.F("N16", "pICMS", 1);
      e.F("N17", "vICMS", 1);
      if (e.Desde(4.0) && e.Algum({&TICMS::pFCP, &TICMS::vFCP})) {
        e.F("N17b", "pFCP", 1);
        e.F("N17c", "vFCP", 1);
      }
      break;
    case TfcCSTIcms::cst10:
      e.F("N13", "modBC", 1);
      e.F("N15", "vBC", 1);
      e.F("N16", "pICMS", 1);
      e.F("N17", "vICMS", 1);
      FcpProprio(e, "N17a", "N17b", "N17c");
      BlocoST(e);
      FcpST(e);
      break;
    case TfcCSTIcms::cstPart10:
      Partilha(e);
      break;
    case TfcCSTIcms::cst20:
      ProprioComReducao(e);
      FcpProprio(e, "N17a", "N17b", "N17c");
      if (e.Desde(3.10)) Desoneracao(e);
      break;
    case TfcCSTIcms::cst30:
      BlocoST(e);
      FcpST(e);
      if (e.Desde(3.10)) Desoneracao(e);
      break;
    case TfcCSTIcms::cst40:
    case TfcCSTIcms::cst41:
    case TfcCSTIcms::cst50:
      if (!e.Desde(3.10)) {
        // Below 3.10 the exempted amount travels in vICMS.
        e.F("N17", "vICMS", 0);
        if (e.Algum({&TICMS::vICMS}))
          e.F("N28", "motDesICMS", 0, nullptr, TipoCampoNFe::Nenhum, 1);
      } else {
        Desoneracao(e, "N13a", "N13b");
      }
      break;
    case TfcCSTIcms::cst51:
      if (i.modBC != core::TfcDeterminacaoBaseIcms::dbiNenhum) e.F("N13", "modBC", 0);
      e.F("N14", "pRedBC", 0);
      e.F("N15", "vBC", 0);
      e.F("N16", "pICMS", 0);
      e.F("N16a", "vICMSOp", 0);
      e.F("N16b", "pDif", 0);
      e.F("N16c", "vICMSDif", 0);
      // A rate or a deferral calls for the value, even zero; a document read keeps what it had.
      e.F("N17", "vICMS",
          i.vICMSPresenca == TPresencaNoDocumento::pdPresente ||
                  (i.vICMSPresenca == TPresencaNoDocumento::pdNaoLido &&
                   (i.pICMS != 0 || i.pDif != 0))
              ? 1
              : 0);
      FcpProprio(e, "N17a", "N17b", "N17c");
      break;
    case TfcCSTIcms::cst60:
      if (e.Desde(2.0)) {
        Retido(e);
      } else {
        e.F("N21", "vBCST", 1);
        e.F("N23", "vICMSST", 1);
      }
      break;
    case TfcCSTIcms::cst70:
      ProprioComReducao(e);
      FcpProprio(e, "N23a", "N23b", "N23d");
      BlocoST(e);
      FcpST(e);
      if (e.Desde(3.0)) Desoneracao(e);
      break;
    case TfcCSTIcms::cst90:
      ProprioSeHouver(e, true);
      STSeHouver(e);
      if (e.Desde(3.10)) Desoneracao(e);
      break;
    case TfcCSTIcms::cstPart90:
      // ICMSPart requires both the own operation and the ICMS-ST fields: they are always
      // written, and a group of which nothing was informed is reported, not sent as zeros.
      if (!e.Algum({&TICMS::vBC, &TICMS::pICMS, &TICMS::vICMS}))
        e.Alertar("N15", "vBC", kNenhumValorIcms);
      if (!e.Algum({&TICMS::vBCST, &TICMS::pICMSST, &TICMS::vICMSST}))
        e.Alertar("N21", "vBCST", kNenhumValorIcms);
      Partilha(e);
      break;
    case TfcCSTIcms::cstRep41:
    case TfcCSTIcms::cstRep60:
      e.F("N26", "vBCSTRet", 1, "BC do ICMS ST retido");
      // From 4.00 the group carries, as ICMS60 does, the rate borne by the final consumer and
      // the effective values; they are written under the same conditions.
      if (e.Desde(4.0) && e.Algum({&TICMS::vBCSTRet, &TICMS::vICMSSTRet}))
        e.F("N26.1", "pST", 0);
      e.F("N27", "vICMSSTRet", 1);
      // The FCP withheld earlier came with 4.00.
      if (e.Desde(4.0) &&
          e.Algum({&TICMS::vBCFCPSTRet, &TICMS::pFCPSTRet, &TICMS::vFCPSTRet})) {
        e.F("N27a", "vBCFCPSTRet", 1, "Valor da Base de Cálculo do FCP");
        e.F("N27b", "pFCPSTRet", 1,
            "Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)");
        e.F("N27c", "vFCPSTRet", 1, "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)");
      }
      e.F("N31", "vBCSTDest", 1);
      e.F("N32", "vICMSSTDest", 1);
      if (e.Desde(4.0)) Efetivo(e);
      break;
    default:  // the codes without a group of their own
      break;
  }
}

void CamposSimples(EscritorIcms& e, const TICMS& i) {
  switch (i.CSOSN) {
    case TfcCSOSNIcms::csosn101:
      e.F("N29", "pCredSN", 1);
      e.F("N30", "vCredICMSSN", 1);
      break;
    case TfcCSOSNIcms::csosn201:
      BlocoST(e);
      FcpST(e);
      e.F("N29", "pCredSN", 1);
      e.F("N30", "vCredICMSSN", 1);
      break;
    case TfcCSOSNIcms::csosn202:
    case TfcCSOSNIcms::csosn203:
      BlocoST(e);
      FcpST(e);
      break;
    case TfcCSOSNIcms::csosn500:
      Retido(e);
      break;
    case TfcCSOSNIcms::csosn900:
      ProprioSeHouver(e, false);
      STSeHouver(e);
      if (e.Algum({&TICMS::pCredSN})) {
        e.F("N29", "pCredSN", 1);
        e.F("N30", "vCredICMSSN", 1);
      }
      break;
    default:
      break;
  }
}

}  // namespace

std::string TNFeW::SufixoGrupoICMS(TfcCSTIcms CST) const {
  switch (CST) {
    case TfcCSTIcms::cstPart10:
    case TfcCSTIcms::cstPart90:
      return "Part";
    case TfcCSTIcms::cstRep41:
    case TfcCSTIcms::cstRep60:
      // CST 60 passed on to the destination state keeps the ICMSST group in every layout: the
      // 4.00 ICMS60 group has no place for vBCSTDest and vICMSSTDest.
      return "ST";
    case TfcCSTIcms::cst41:
    case TfcCSTIcms::cst50:
      return "40";
    case TfcCSTIcms::cst45:
    case TfcCSTIcms::cstVazio:
    case TfcCSTIcms::cstICMSOutraUF:
    case TfcCSTIcms::cstICMSSN:
      return "";
    default:
      return core::CSTIcmsParaStr(CST);
  }
}

void TNFeW::MontarICMS(int i) {
  CamposNFe c(*this);
  const TICMS& icms = c.Nota().Det.ObterItem(i).Imposto.ICMS;
  auto& g = c.Gerador();
  g.GerarGrupo("ICMS", "N01");
  EscritorIcms e(*this, icms);
  // An item that holds a Simples Nacional situation and no CST of its own (as read from a
  // document whose items are of both regimes) keeps its Simples group: the normal regime's
  // group would give it a CST it never had and drop its credit values.
  const bool soSimples =
      icms.CST == TfcCSTIcms::cstVazio && icms.CSOSN != TfcCSOSNIcms::csosnVazio;
  switch (soSimples ? core::TfcCRT::crtSimplesNacional : c.Nota().Emit.CRT) {
    case core::TfcCRT::crtSimplesNacional: {
      const std::string grupo = "ICMSSN" + core::CSOSNIcmsParaGrupoSN(icms.CSOSN);
      g.GerarGrupo(grupo, "N" + core::CSOSNIcmsParaIdGrupo(icms.CSOSN));
      e.F("N11", "orig", 1);
      e.F("N12a", "CSOSN", 1);
      // No CSOSN is written as "0", which no layout lists.
      if (icms.CSOSN == TfcCSOSNIcms::csosnVazio)
        e.Alertar("N12a", "CSOSN", kConteudoInvalidoIcms);
      CamposSimples(e, icms);
      g.GerarGrupo("/" + grupo, "");
      break;
    }
    case core::TfcCRT::crtSimplesExcessoReceita:
    case core::TfcCRT::crtRegimeNormal: {
      const TfcCSTIcms cst = CSTDoGrupo(icms);
      const std::string grupo = "ICMS" + SufixoGrupoICMS(cst);
      g.GerarGrupo(grupo, "N" + core::CSTIcmsParaIdGrupo(cst));
      e.F("N11", "orig", 1);
      e.F("N12", "CST", 1);
      // A code the layout does not list is written as it stands, and reported (an empty one
      // is already reported as missing).
      if (!TemGrupoNoLeiaute(cst, e) && !core::CSTIcmsParaStr(cst).empty())
        e.Alertar("N12", "CST", kConteudoInvalidoIcms);
      CamposRegimeNormal(e, icms, cst);
      g.GerarGrupo("/" + grupo, "");
      break;
    }
  }
  g.GerarGrupo("/ICMS", "");
}

}  // namespace fiscorra::document
