// ICMS group of an item: the variant chosen by the issuer's tax regime and the item's CST or
// CSOSN, each with its fields in the order of the national layout.

#include <initializer_list>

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

// The CST whose group the item is written in. A CST 10 or 90 that carries the sharing data (the
// state the ICMS-ST is due to, or the own operation's share of the base) is written as ICMSPart,
// the only group of the layout with room for them.
TfcCSTIcms CSTDoGrupo(const TICMS& i) {
  const bool partilha = !i.UFST.empty() || i.pBCOp != 0;
  if (partilha && i.CST == TfcCSTIcms::cst10) return TfcCSTIcms::cstPart10;
  if (partilha && i.CST == TfcCSTIcms::cst90) return TfcCSTIcms::cstPart90;
  return i.CST;
}

// The group of a CST of the normal regime; none for the codes of other documents (80, 81, the
// other state's ICMS), the Simples Nacional marker, 45 and the empty code.
const TTabelaCamposNFe<TICMS>* GrupoDoCST(TfcCSTIcms cst) {
  switch (cst) {
    case TfcCSTIcms::cst00: return &CamposICMS(TGrupoIcms::ICMS00);
    case TfcCSTIcms::cst10: return &CamposICMS(TGrupoIcms::ICMS10);
    case TfcCSTIcms::cst20: return &CamposICMS(TGrupoIcms::ICMS20);
    case TfcCSTIcms::cst30: return &CamposICMS(TGrupoIcms::ICMS30);
    case TfcCSTIcms::cst40:
    case TfcCSTIcms::cst41:
    case TfcCSTIcms::cst50: return &CamposICMS(TGrupoIcms::ICMS40);
    case TfcCSTIcms::cst51: return &CamposICMS(TGrupoIcms::ICMS51);
    case TfcCSTIcms::cst60: return &CamposICMS(TGrupoIcms::ICMS60);
    case TfcCSTIcms::cst70: return &CamposICMS(TGrupoIcms::ICMS70);
    case TfcCSTIcms::cst90: return &CamposICMS(TGrupoIcms::ICMS90);
    case TfcCSTIcms::cstPart10:
    case TfcCSTIcms::cstPart90: return &CamposICMS(TGrupoIcms::ICMSPart);
    case TfcCSTIcms::cstRep41:
    case TfcCSTIcms::cstRep60: return &CamposICMS(TGrupoIcms::ICMSST);
    default: return nullptr;
  }
}

const TTabelaCamposNFe<TICMS>* GrupoDoCSOSN(TfcCSOSNIcms csosn) {
  switch (csosn) {
    case TfcCSOSNIcms::csosn101: return &CamposICMS(TGrupoIcms::ICMSSN101);
    case TfcCSOSNIcms::csosn102:
    case TfcCSOSNIcms::csosn103:
    case TfcCSOSNIcms::csosn300:
    case TfcCSOSNIcms::csosn400: return &CamposICMS(TGrupoIcms::ICMSSN102);
    case TfcCSOSNIcms::csosn201: return &CamposICMS(TGrupoIcms::ICMSSN201);
    case TfcCSOSNIcms::csosn202:
    case TfcCSOSNIcms::csosn203: return &CamposICMS(TGrupoIcms::ICMSSN202);
    case TfcCSOSNIcms::csosn500: return &CamposICMS(TGrupoIcms::ICMSSN500);
    case TfcCSOSNIcms::csosn900: return &CamposICMS(TGrupoIcms::ICMSSN900);
    default: return nullptr;
  }
}

// The row of a table that holds a member.
const TCampoNFe<TICMS>& Linha(const TTabelaCamposNFe<TICMS>& t, core::Currency TICMS::*m) {
  for (const auto& f : t.campos)
    if (f.moeda == m) return f;
  return t.campos.front();  // unreachable for the members asked below
}

void Alertar(CamposNFe& c, const TCampoNFe<TICMS>& f, const char* mensagem) {
  c.Gerador().RegistrarAlerta(f.id, f.tag.texto, f.descricao, mensagem);
}

bool Algum(const TICMS& i, std::initializer_list<Currency TICMS::*> campos) {
  for (auto m : campos)
    if (i.*m > 0) return true;
  return false;
}

// The fields of one group, by its table; what the table cannot say is decided here.
void EscreverGrupo(CamposNFe& c, const TTabelaCamposNFe<TICMS>& t, const TICMS& i) {
  const TLeiauteNFe l = LeiauteDaVersao(c.Versao());
  const std::uint32_t ativos = BlocosAtivos(t.campos, i, l);
  const bool icms51 = t.campos.data() == CamposICMS(TGrupoIcms::ICMS51).campos.data();
  for (const auto& f : t.campos) {
    if (!f.NoLeiaute(l) || (f.bloco != 0 && (ativos & (1u << f.bloco)) == 0)) continue;
    int ocorrencia = -1;
    // A rate or a deferral calls for ICMS51's value, even zero (a document read keeps what it
    // had: Campo).
    if (icms51 && f.moeda == &TICMS::vICMS) ocorrencia = i.pICMS != 0 || i.pDif != 0 ? 1 : 0;
    c.Campo(f, i, ocorrencia);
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
  // An item that holds a Simples Nacional situation and no CST of its own (as read from a
  // document whose items are of both regimes) keeps its Simples group: the normal regime's
  // group would give it a CST it never had and drop its credit values.
  const bool soSimples =
      icms.CST == TfcCSTIcms::cstVazio && icms.CSOSN != TfcCSOSNIcms::csosnVazio;
  switch (soSimples ? core::TfcCRT::crtSimplesNacional : c.Nota().Emit.CRT) {
    case core::TfcCRT::crtSimplesNacional: {
      const auto* t = GrupoDoCSOSN(icms.CSOSN);
      const std::string grupo = "ICMSSN" + core::CSOSNIcmsParaGrupoSN(icms.CSOSN);
      g.GerarGrupo(grupo, "N" + core::CSOSNIcmsParaIdGrupo(icms.CSOSN));
      if (t) {
        EscreverGrupo(c, *t, icms);
      } else {
        // No CSOSN is written as "0", which no layout lists.
        const auto& sn = CamposICMS(TGrupoIcms::ICMSSN102).campos;
        c.Campo(sn[0], icms);
        c.Campo(sn[1], icms);
        Alertar(c, sn[1], kConteudoInvalidoIcms);
      }
      g.FecharGrupo(grupo);
      break;
    }
    case core::TfcCRT::crtSimplesExcessoReceita:
    case core::TfcCRT::crtRegimeNormal: {
      const TfcCSTIcms cst = CSTDoGrupo(icms);
      const auto* t = GrupoDoCST(cst);
      const std::string grupo = "ICMS" + SufixoGrupoICMS(cst);
      g.GerarGrupo(grupo, "N" + core::CSTIcmsParaIdGrupo(cst));
      if (cst == TfcCSTIcms::cstPart90) {
        // ICMSPart requires both the own operation and the ICMS-ST fields: they are always
        // written, and a group of which nothing was informed is reported, not sent as zeros.
        if (!Algum(icms, {&TICMS::vBC, &TICMS::pICMS, &TICMS::vICMS}))
          Alertar(c, Linha(*t, &TICMS::vBC), kNenhumValorIcms);
        if (!Algum(icms, {&TICMS::vBCST, &TICMS::pICMSST, &TICMS::vICMSST}))
          Alertar(c, Linha(*t, &TICMS::vBCST), kNenhumValorIcms);
      }
      const auto& cab = CamposICMS(TGrupoIcms::ICMS00).campos;
      EscreverGrupo(c, t ? *t : TTabelaCamposNFe<TICMS>{"", cab.first(2)}, icms);
      // A code the layout does not list is written as it stands, and reported (an empty one
      // is already reported as missing); CST 60 passed on to the destination state has a group
      // only from 4.00 (before it ICMSST takes CST 41 alone).
      const bool semGrupo = !t || (cst == TfcCSTIcms::cstRep60 && !c.Desde(4.0));
      if (semGrupo && !core::CSTIcmsParaStr(cst).empty())
        Alertar(c, CamposICMS(TGrupoIcms::ICMS00).campos[1], kConteudoInvalidoIcms);
      g.FecharGrupo(grupo);
      break;
    }
  }
  g.GerarGrupo("/ICMS", "");
}

}  // namespace fiscorra::document
