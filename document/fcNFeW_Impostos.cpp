// The item's tax group `imposto` (all taxes but ICMS) and the returned-goods IPI.

#include "core/FscDFeUtil.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/fcAuxiliar.h"
#include "core/fcConversao.h"
#include "document/fcNFeW.h"
#include "document/fcNFeW_Campos.h"

namespace fiscorra::document {

using core::Currency;

namespace {

bool CstIpiTributado(core::TfcCstIpi cst) {
  using core::TfcCstIpi;
  return cst == TfcCstIpi::ipi00 || cst == TfcCstIpi::ipi49 || cst == TfcCstIpi::ipi50 ||
         cst == TfcCstIpi::ipi99;
}

// PIS and COFINS share their situation codes: the XML code decides the subgroup.
TGrupoPisCofins GrupoDoCst(const std::string& codigo) {
  if (codigo == "01" || codigo == "02") return TGrupoPisCofins::Aliq;
  if (codigo == "03") return TGrupoPisCofins::Qtde;
  if (codigo >= "04" && codigo <= "09") return TGrupoPisCofins::NT;
  return TGrupoPisCofins::Outr;
}

// CSTs for which a model other than 55 still writes the group with zero values.
bool CstPisCofinsSempreEscrito(const std::string& codigo) {
  return (codigo >= "04" && codigo <= "09") || codigo == "49" || codigo == "99";
}

constexpr std::uint32_t kAliquota = 1u << kBlocoAliquota, kQuantidade = 1u << kBlocoQuantidade;

// Whether a value of the table's rows is other than zero.
template <class G>
bool AlgumValor(const TTabelaCamposNFe<G>& t, const G& g) {
  for (const auto& f : t.campos)
    if (f.moeda && g.*f.moeda != Currency(0)) return true;
  return false;
}

// What PIS and COFINS do not share: the group's name and ids, and the alert's text.
struct DadosPisCofins {
  const char* grupo;    // "PIS" / "COFINS"
  const char* idGrupo;  // Q01 / S01
  const char* ids[4];   // subgroup ids: Aliq, Qtde, NT, Outr
  const char* alertaOutr;
};

template <class G>
void EscreverPisCofins(CamposNFe& c, const DadosPisCofins& d, const G& grupo,
                       const TTabelaCamposNFe<G>& (*tabela)(TGrupoPisCofins)) {
  const auto& outr = tabela(TGrupoPisCofins::Outr);
  const std::string cst = outr.campos[0].codigo->escrever(grupo);
  const bool zerado = !AlgumValor(outr, grupo);
  // An item read without the group (it is optional) gets none, unless values were given since;
  // one read with it keeps it.
  const TPresencaNoDocumento lido = grupo.Presencas.Grupo;
  if (lido == TPresencaNoDocumento::pdAusente && zerado) return;
  if (lido != TPresencaNoDocumento::pdPresente && c.Nota().Ide.modelo != 55 && zerado &&
      !CstPisCofinsSempreEscrito(cst))
    return;

  auto& g = c.Gerador();
  const TGrupoPisCofins tipo = GrupoDoCst(cst);
  const auto& t = tabela(tipo);
  const std::string sub(NomeDoGrupo(t));
  const std::uint32_t ativos = BlocosAtivos(outr.campos, grupo, LeiauteDaVersao(c.Versao()));
  const bool qtde = (ativos & kQuantidade) != 0;
  g.GerarGrupo(d.grupo, d.idGrupo);
  if (tipo == TGrupoPisCofins::Outr && qtde && (ativos & kAliquota) != 0)
    g.RegistrarAlerta(d.ids[3], sub, "Grupo PIS outras operações", d.alertaOutr);
  g.GerarGrupo(sub, d.ids[static_cast<int>(tipo)]);
  // The other operations take the quantity when it is given, the rate otherwise.
  c.Campos(t, grupo, qtde ? kQuantidade : kAliquota);
  g.FecharGrupo(sub);
  g.FecharGrupo(d.grupo);
}

struct DadosSt {
  const char* grupo;  // PISST / COFINSST
  const char* idGrupo;
  const char* descGrupo;
  const char* alerta;
};

// The ICMS-ST's PIS or COFINS: a group for the rate and another for the quantity, each when
// given (both are reported); a value without either goes with the rate's.
template <class G>
void EscreverSt(CamposNFe& c, const DadosSt& d, const TTabelaCamposNFe<G>& t, const G& grupo) {
  bool algum = false;
  for (const auto& f : t.campos)
    if (grupo.*f.moeda > 0) algum = true;
  if (!CamposNFe::Escrever(grupo, algum)) return;
  auto& g = c.Gerador();
  const std::uint32_t ativos = BlocosAtivos(t.campos, grupo, LeiauteDaVersao(c.Versao()));
  const bool aliq = (ativos & kAliquota) != 0;
  const bool qtde = (ativos & kQuantidade) != 0;
  if (aliq && qtde) g.RegistrarAlerta(d.idGrupo, d.grupo, d.descGrupo, d.alerta);
  for (const std::uint32_t bloco : {kAliquota, kQuantidade}) {
    if (bloco == kAliquota ? !(aliq || !qtde) : !qtde) continue;
    g.GerarGrupo(d.grupo, d.idGrupo);
    c.Campos(t, grupo, bloco);
    g.FecharGrupo(d.grupo);
  }
}

}  // namespace

namespace {

// Whether the item holds an ICMS of its own: one read from a document, a value of any of its
// groups, or a situation other than the model's first.
bool TemIcms(const TICMS& i) {
  if (GrupoLido(i) || !i.Presencas.SemMarcas() || !i.UFST.empty() ||
      i.CST != core::TfcCSTIcms::cst00 || i.CSOSN != core::TfcCSOSNIcms::csosnVazio)
    return true;
  for (int g = 0; g < kGruposIcms; ++g)
    for (const auto& f : CamposICMS(static_cast<TGrupoIcms>(g)).campos)
      if (f.moeda && i.*f.moeda != Currency(0)) return true;
  return false;
}

// Whether each tax group of an item goes out, by its own rule (a document read keeps what it
// had).
bool IpiEscrito(const TIPI& ipi, int modelo, bool naoTributado) {
  const bool vazio = ipi.cEnq.empty() && ipi.CST == core::TfcCstIpi::ipi00 && ipi.vBC == 0 &&
                     ipi.qUnid == 0 && ipi.vUnid == 0 && ipi.pIPI == 0 && ipi.vIPI == 0;
  // An NF-e's, for a taxed situation or with values.
  return CamposNFe::Escrever(ipi,
                             modelo == 55 && (CstIpiTributado(ipi.CST) || naoTributado) && !vazio);
}
bool IiEscrito(const TDetCollectionItem& det) {
  const auto& ii = det.Imposto.II;
  const bool importacao = !det.Prod.CFOP.empty() && det.Prod.CFOP[0] == '3';
  return CamposNFe::Escrever(
      ii, ii.vBc > 0 || ii.vDespAdu > 0 || ii.vII > 0 || ii.vIOF > 0 || importacao);
}
bool IssqnEscrito(const TISSQN& iss) {
  return CamposNFe::Escrever(iss, iss.vBC > 0 || iss.vAliq > 0 || iss.vISSQN > 0 ||
                                      iss.cMunFG >= 1 || !iss.cListServ.empty() ||
                                      iss.cSitTrib != core::TfcISSQNcSitTrib::ISSQNcSitTribVazio);
}

}  // namespace

void TNFeW::MontarImposto(int i) {
  CamposNFe c(*this);
  auto& g = c.Gerador();
  const auto& det = c.Nota().Det.ObterItem(i);
  const auto& imp = det.Imposto;
  g.GerarGrupo("imposto", "M01");
  c.Campos(CamposImposto(), imp);
  const bool issqn = IssqnEscrito(imp.ISSQN);
  if (!c.Desde(2.0)) {
    // Up to 1.10 every item has its ICMS, and the service tax, when there is one, closes the
    // taxes.
    MontarICMS(i);
    MontarIPI(i);
    MontarII(i);
    MontarPIS(i);
    MontarPISST(i);
    MontarCOFINS(i);
    MontarCOFINSST(i);
    if (issqn) MontarISSQN(i);
    MontarICMSUFDest(i);
    g.GerarGrupo("/imposto", "");
    return;
  }
  // From 2.00 an item has either the goods' taxes (ICMS, IPI, II) or the service tax (with the
  // IPI from 3.00). A service item: from 2.00 to 3.00 by its situation code, otherwise (that
  // code is of those layouts alone) by its item of the service list; an item that holds the
  // service tax and no ICMS is one too. A group the layout cannot hold beside the other kind is
  // refused, never dropped in silence.
  const bool icms = TemIcms(imp.ICMS);
  const bool servico = imp.ISSQN.cSitTrib != core::TfcISSQNcSitTrib::ISSQNcSitTribVazio ||
                       (c.Versao() > 3.0 + 1e-9 && !imp.ISSQN.cListServ.empty()) ||
                       (issqn && !icms);
  const auto recusar = [&](const char* id, const char* tag, const char* descricao,
                           const char* outro) {
    g.RegistrarAlerta(id, tag, descricao,
                      "O leiaute " + VersaoTexto + " não admite este grupo no item que tem o " +
                          outro + "; o grupo não foi escrito");
  };
  if (servico) {
    if (icms) recusar("N01", "ICMS", "Grupo do ICMS", "ISSQN");
    if (c.Desde(3.0))
      MontarIPI(i);
    else if (IpiEscrito(imp.IPI, c.Nota().Ide.modelo, Opcoes.GerarTagIPIparaNaoTributado()))
      recusar("O01", "IPI", "Grupo do IPI", "ISSQN");
    if (IiEscrito(det)) recusar("P01", "II", "Grupo do Imposto de Importação", "ISSQN");
    MontarISSQN(i);
  } else {
    MontarICMS(i);
    MontarIPI(i);
    MontarII(i);
    if (issqn) recusar("U01", "ISSQN", "Grupo do ISSQN", "ICMS");
  }
  MontarPIS(i);
  MontarPISST(i);
  MontarCOFINS(i);
  MontarCOFINSST(i);
  MontarICMSUFDest(i);
  g.GerarGrupo("/imposto", "");
}

void TNFeW::MontarIPI(int i) {
  CamposNFe c(*this);
  auto& ipi = c.Nota().Det.ObterItem(i).Imposto.IPI;
  const bool tributado = CstIpiTributado(ipi.CST);
  if (!IpiEscrito(ipi, c.Nota().Ide.modelo, Opcoes.GerarTagIPIparaNaoTributado())) return;

  auto& g = c.Gerador();
  g.GerarGrupo("IPI", "O01");
  if (ipi.cEnq.empty()) ipi.cEnq = "999";  // the legal framework code is required
  c.Campos(CamposIPI(), ipi);
  if (!tributado) {
    g.GerarGrupo("IPINT", "O08");
    c.Campos(CamposIPINT(), ipi);
    g.GerarGrupo("/IPINT", "");
  } else {
    g.GerarGrupo("IPITrib", "O07");
    const std::uint32_t ativos = BlocosAtivos(CamposIPITrib().campos, ipi, LeiauteDaVersao(c.Versao()));
    const bool porUnidade = (ativos & kQuantidade) != 0;
    if ((ativos & kAliquota) != 0 && porUnidade)
      g.RegistrarAlerta("O07", "IPITrib", "IPI Tributável",
                        "As TAG <vBC> e <pIPI> não podem ser informadas em conjunto com as TAG "
                        "<qUnid> e <vUnid>");
    // By unit when its values are given, by value otherwise.
    c.Campos(CamposIPITrib(), ipi, porUnidade ? kQuantidade : kAliquota);
    g.GerarGrupo("/IPITrib", "");
  }
  g.GerarGrupo("/IPI", "");
}

void TNFeW::MontarII(int i) {
  CamposNFe c(*this);
  const auto& det = c.Nota().Det.ObterItem(i);
  const auto& ii = det.Imposto.II;
  if (!IiEscrito(det)) return;
  auto& g = c.Gerador();
  g.GerarGrupo("II", "P01");
  c.Campos(CamposII(), ii);
  g.GerarGrupo("/II", "");
}

void TNFeW::MontarPIS(int i) {
  CamposNFe c(*this);
  const DadosPisCofins d{"PIS", "Q01", {"Q02", "Q03", "Q04", "Q05"},
                         "As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG "
                         "<qBCProd> e <vAliqProd>"};
  EscreverPisCofins(c, d, c.Nota().Det.ObterItem(i).Imposto.PIS, &CamposPIS);
}

void TNFeW::MontarCOFINS(int i) {
  CamposNFe c(*this);
  const DadosPisCofins d{"COFINS", "S01", {"S02", "S03", "S04", "S05"},
                         "As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as "
                         "TAG <qBCProd> e <vAliqProd>"};
  EscreverPisCofins(c, d, c.Nota().Det.ObterItem(i).Imposto.COFINS, &CamposCOFINS);
}

void TNFeW::MontarPISST(int i) {
  CamposNFe c(*this);
  const DadosSt d{"PISST", "R01", "Grupo PIS outras operações",
                  "As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG "
                  "<qBCProd> e <vAliqProd>"};
  EscreverSt(c, d, CamposPISST(), c.Nota().Det.ObterItem(i).Imposto.PISST);
}

void TNFeW::MontarCOFINSST(int i) {
  CamposNFe c(*this);
  const DadosSt d{"COFINSST", "T01", "Grupo de COFINS Substituição Tributária",
                  "As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG "
                  "<qBCProd> e <vAliqProd>"};
  EscreverSt(c, d, CamposCOFINSST(), c.Nota().Det.ObterItem(i).Imposto.COFINSST);
}

void TNFeW::MontarISSQN(int i) {
  CamposNFe c(*this);
  const auto& iss = c.Nota().Det.ObterItem(i).Imposto.ISSQN;
  if (!IssqnEscrito(iss)) return;
  auto& g = c.Gerador();
  const bool desde310 = c.Desde(3.10);
  const TLeiauteNFe l = LeiauteDaVersao(c.Versao());
  g.GerarGrupo("ISSQN", "U01");
  for (const auto& f : CamposISSQN().campos) {
    if (!f.NoLeiaute(l)) continue;
    c.Campo(f, iss);
    if (f.inteiro == &TISSQN::cMunFG && !core::ChecarCodigoMunicipio(iss.cMunFG))
      g.RegistrarAlerta(f.id, f.tag.texto, f.descricao, "Conteúdo inválido");
    if (f.texto == &TISSQN::cListServ && Opcoes.ValidarListaServicos() &&
        !iss.cListServ.empty()) {
      // From 3.10 the item is written "nn.nn"; its number is the four digits without the dot.
      const std::string item = desde310 ? core::Utf8Trecho(iss.cListServ, 0, 2) +
                                              core::Utf8Trecho(iss.cListServ, 3, 2)
                                        : iss.cListServ;
      std::int64_t numero = 0;
      if (!core::LerInteiro(item, numero)) numero = 0;
      if (!core::ChecarItemListaServico(static_cast<int>(numero)))
        g.RegistrarAlerta(f.id, f.tag.texto, f.descricao, "Conteúdo inválido");
    }
  }
  g.GerarGrupo("/ISSQN", "");
}

void TNFeW::MontarImpostoDevol(int i) {
  CamposNFe c(*this);
  const auto& det = c.Nota().Det.ObterItem(i);
  if (!(det.pDevol > 0 || det.Presencas.Estado("impostoDevol") == TPresencaNoDocumento::pdPresente))
    return;
  auto& g = c.Gerador();
  g.GerarGrupo("impostoDevol", "U50");
  c.Campos(CamposImpostoDevol(), det);
  g.GerarGrupo("IPI", "U60");
  c.Campos(CamposIPIDevol(), det);
  g.GerarGrupo("/IPI", "");
  g.GerarGrupo("/impostoDevol", "");
}

void TNFeW::MontarICMSUFDest(int i) {
  CamposNFe c(*this);
  const auto& u = c.Nota().Det.ObterItem(i).Imposto.ICMSUFDest;
  if (!CamposNFe::Escrever(u, u.pICMSInterPart > 0)) return;
  auto& g = c.Gerador();
  g.GerarGrupo("ICMSUFDest", "NA01");
  c.Campos(CamposICMSUFDest(), u);
  g.GerarGrupo("/ICMSUFDest", "");
}

}  // namespace fiscorra::document
