// Groups that follow the items: totals, transport, billing, payments, additional information,
// export, purchase, sugar-cane supply and the technical-responsible group.

#include "core/Base64.h"
#include "core/FscDFeUtil.h"
#include "core/FscUtil.h"
#include "core/fcAuxiliar.h"
#include "core/fcConversao.h"
#include "document/fcNFeW.h"
#include "document/fcNFeW_Campos.h"

namespace fiscorra::document {

using core::Currency;
using core::TTipoCampoXml;

namespace {

// True when the text holds anything besides whitespace, so a value of only spaces counts as not
// given.
bool Preenchido(const std::string& s) { return !core::Trim(s).empty(); }

// A state's initials (a row tagged UF): written, then checked when required or given.
template <class G>
bool SiglaUF(CamposNFe& c, const TCampoNFe<G>& f, const G& grupo) {
  // Returning false hands every other row back to Campos to write its own way; true tells the
  // caller the row is already written. An optional UF left empty goes unchecked, while a required
  // one is checked even when empty.
  if (f.tipo != TTipoCampoNFe::Texto || f.tag.texto != "UF") return false;
  c.Campo(f, grupo);
  const std::string& uf = grupo.*f.texto;
  if ((f.ocorrencia == 1 || Preenchido(uf)) && !core::ChecarSiglaUF(uf))
    c.Gerador().RegistrarAlerta(f.id, f.tag.texto, f.descricao, "Conteúdo inválido");
  return true;
}

// An IE: "ISENTO" as it stands, otherwise its digits, checked against the state when asked.
template <class G>
void EscreverIE(CamposNFe& c, const TCampoNFe<G>& f, const std::string& ie,
                const std::string& uf, bool validar) {
  // The match is made on the trimmed text, but the untrimmed text is what gets written.
  if (core::Trim(ie) == "ISENTO") {
    c.Texto(f.id, f.tag.texto, f.min, f.max, f.ocorrencia, ie, f.descricao);
    return;
  }
  // Only the digits are written, so "12.345-6" goes out as "123456". The state check still
  // receives the value as given, and only when validation is asked for and the value is not empty.
  c.Texto(f.id, f.tag.texto, f.min, f.max, f.ocorrencia, core::ApenasDigitos(ie), f.descricao);
  if (validar && !ie.empty() && !core::ChecarIE(ie, uf))
    c.Gerador().RegistrarAlerta(f.id, f.tag.texto, f.descricao, "Conteúdo inválido");
}

}  // namespace

void TNFeW::MontarTotal() {
  CamposNFe c(*this);
  // The three total subgroups sit inside one total group in this fixed order; each decides on its
  // own whether it appears.
  c.Gerador().GerarGrupo("total", "W01");
  MontarICMSTot();
  MontarISSQNtot();
  MontarRetTrib();
  c.Gerador().GerarGrupo("/total", "");
}

void TNFeW::MontarICMSTot() {
  CamposNFe c(*this);
  const auto& t = c.Nota().Total.ICMSTot;
  const TLeiauteNFe leiaute = LeiauteDaVersao(c.Versao());
  auto& g = c.Gerador();
  g.GerarGrupo("ICMSTot", "W02");
  for (const auto& f : CamposICMSTot().campos) {
    // Rows outside the layout of the document's version are skipped entirely, neither written nor
    // checked.
    if (!f.NoLeiaute(leiaute)) continue;
    // A field with a TXT record of its own (the sharing values between the states in 3.10)
    // starts that record, under its id, when it holds a value.
    const bool proprio = f.RegistroTXTProprio(leiaute);
    // The record is started only when the field is actually written. IDNivel goes back to W02
    // either way, so the fields that follow stay in the ICMSTot record.
    if (proprio && CamposNFe::Escrito(f, t)) g.DefinirIDNivel(f.id);
    c.Campo(f, t);
    if (proprio) g.IDNivel = "W02";
  }
  g.GerarGrupo("/ICMSTot", "");
}

void TNFeW::MontarISSQNtot() {
  CamposNFe c(*this);
  const auto& t = c.Nota().Total.ISSQNtot;
  // The whole group is dropped when Escrever, given the group and whether any of these five totals
  // is above zero, answers false.
  if (!CamposNFe::Escrever(t,
                           t.vServ > 0 || t.vBC > 0 || t.vISS > 0 || t.vPIS > 0 || t.vCOFINS > 0))
    return;
  c.Gerador().GerarGrupo("ISSQNtot", "W17");
  // Returning true marks the row as handled without writing it. That is how the special-regime
  // code is left out when cRegTrib is RTISSNenhum; every other row returns false and is written
  // normally.
  c.Campos(CamposISSQNtot(), t, [&](const TCampoNFe<TISSQNtot>& f) {
    // The special regime is written only when there is one.
    return f.tipo == TTipoCampoNFe::Codigo && t.cRegTrib == core::TfcRegTribISSQN::RTISSNenhum;
  });
  c.Gerador().GerarGrupo("/ISSQNtot", "");
}

void TNFeW::MontarRetTrib() {
  CamposNFe c(*this);
  const auto& r = c.Nota().Total.retTrib;
  if (!c.AlgumValor(CamposRetTrib(), r)) return;
  c.Gerador().GerarGrupo("retTrib", "W23");
  c.Campos(CamposRetTrib(), r);
  c.Gerador().GerarGrupo("/retTrib", "");
}

void TNFeW::MontarTransp() {
  CamposNFe c(*this);
  const auto& t = c.Nota().Transp;
  c.Gerador().GerarGrupo("transp", "X01");
  // The carrier, the withheld ICMS, the vehicle and the trailers come between the mode of
  // freight and the wagon.
  c.Campos(CamposTransp(), t, [&](const TCampoNFe<TTransp>& f) {
    // The callback returns false even at the wagon row. The four subgroups are written ahead of it
    // and the wagon field is still written afterwards by Campos.
    if (f.texto != &TTransp::vagao) return false;
    MontarTransporta();
    MontarRetTransp();
    MontarVeicTransp();
    MontarReboque();
    return false;
  });
  // Volumes come after every field of the transport table, each one with its own seals.
  MontarVol();
  c.Gerador().GerarGrupo("/transp", "");
}

void TNFeW::MontarTransporta() {
  CamposNFe c(*this);
  const auto& t = c.Nota().Transp.Transporta;
  const auto& tabela = CamposTransporta();
  // A carrier with no field holding a value produces no group at all.
  if (!c.AlgumValor(tabela, t)) return;
  auto& g = c.Gerador();
  g.GerarGrupo("transporta", "X03");
  c.Campos(tabela, t, [&](const TCampoNFe<TTransporta>& f) {
    // An empty CNPJ/CPF writes nothing, yet the row still counts as handled, so Campos does not
    // write it either.
    if (f.tipo == TTipoCampoNFe::CNPJCPF) {
      if (Preenchido(t.CNPJCPF)) c.CNPJCPF(tabela, f, t.CNPJCPF, 1);
      return true;
    }
    if (f.texto == &TTransporta::IE) {
      // The IE is checked against the carrier's own UF, and only when the writer's options ask for
      // inscriptions to be validated.
      EscreverIE(c, f, t.IE, t.UF, Opcoes.ValidarInscricoes());
      return true;
    }
    return SiglaUF(c, f, t);
  });
  g.GerarGrupo("/transporta", "");
}

void TNFeW::MontarRetTransp() {
  CamposNFe c(*this);
  const auto& r = c.Nota().Transp.retTransp;
  if (!c.AlgumValor(CamposRetTransp(), r)) return;
  auto& g = c.Gerador();
  g.GerarGrupo("retTransp", "X11");
  c.Campos(CamposRetTransp(), r);
  // The municipality check runs on every retTransp group written, whatever cMunFG holds, after its
  // fields.
  if (!core::ChecarCodigoMunicipio(r.cMunFG))
    g.RegistrarAlerta("X17", "cMunFG", "Código do Município FG", "Conteúdo inválido");
  g.GerarGrupo("/retTransp", "");
}

void TNFeW::MontarVeicTransp() {
  CamposNFe c(*this);
  const auto& v = c.Nota().Transp.veicTransp;
  if (!c.AlgumValor(CamposVeicTransp(), v)) return;
  c.Gerador().GerarGrupo("veicTransp", "X18");
  c.Campos(CamposVeicTransp(), v, [&](const auto& f) { return SiglaUF(c, f, v); });
  c.Gerador().GerarGrupo("/veicTransp", "");
}

void TNFeW::MontarReboque() {
  CamposNFe c(*this);
  const auto& lista = c.Nota().Transp.Reboque;
  auto& g = c.Gerador();
  // The limit is only reported: seven trailers raise the alert and are still written as seven
  // groups.
  if (lista.Count() > 5) AlertarLimite("X22", "reboque", "Reboque", 5);
  for (int i = 0; i < lista.Count(); ++i) {
    const auto& r = lista.ObterItem(i);
    g.GerarGrupo("reboque", "X22");
    c.Campos(CamposReboque(), r, [&](const auto& f) { return SiglaUF(c, f, r); });
    g.GerarGrupo("/reboque", "");
  }
}

void TNFeW::MontarVol() {
  CamposNFe c(*this);
  const auto& lista = c.Nota().Transp.Vol;
  auto& g = c.Gerador();
  for (int i = 0; i < lista.Count(); ++i) {
    g.GerarGrupo("vol", "X26");
    c.Campos(CamposVol(), lista.ObterItem(i));
    // The volume's index is passed so that each volume writes only its own seals.
    MontarLacres(i);
    g.GerarGrupo("/vol", "");
  }
}

void TNFeW::MontarLacres(int i) {
  CamposNFe c(*this);
  const auto& lacres = c.Nota().Transp.Vol.ObterItem(i).Lacres;
  auto& g = c.Gerador();
  for (int k = 0; k < lacres.Count(); ++k) {
    g.GerarGrupo("lacres", "X33");
    c.Campos(CamposLacres(), lacres.ObterItem(k));
    g.GerarGrupo("/lacres", "");
  }
}

void TNFeW::MontarCobr() {
  CamposNFe c(*this);
  const auto& cobr = c.Nota().Cobr;
  // Billing appears when the invoice holds a value or at least one duplicate exists, subject to
  // what Escrever decides for the group.
  if (!CamposNFe::Escrever(cobr, c.AlgumValor(CamposFat(), cobr.Fat) || cobr.Dup.Count() > 0))
    return;
  c.Gerador().GerarGrupo("cobr", "Y01");
  MontarFat();
  MontarDup();
  c.Gerador().GerarGrupo("/cobr", "");
}

void TNFeW::MontarFat() {
  CamposNFe c(*this);
  const auto& f = c.Nota().Cobr.Fat;
  if (!c.AlgumValor(CamposFat(), f)) return;
  // Some states want every field of the invoice from 4.00: an option of the writer.
  const bool todos = Opcoes.CamposFatObrigatorios && c.Desde(4.0);
  c.Gerador().GerarGrupo("fat", "Y02");
  c.Campos(CamposFat(), f, [&](const TCampoNFe<TFat>& campo) {
    if (!todos) return false;
    c.Campo(campo, f, 1);
    return true;
  });
  c.Gerador().GerarGrupo("/fat", "");
}

void TNFeW::MontarDup() {
  CamposNFe c(*this);
  const auto& lista = c.Nota().Cobr.Dup;
  auto& g = c.Gerador();
  for (int i = 0; i < lista.Count(); ++i) {
    g.GerarGrupo("dup", "Y07");
    c.Campos(CamposDup(), lista.ObterItem(i));
    g.GerarGrupo("/dup", "");
  }
  // Duplicates past 120 are all still written, and the alert follows them.
  if (lista.Count() > 120) AlertarLimite("Y07", "dup", "Numero do item", 120);
}

void TNFeW::MontarPag() {
  CamposNFe c(*this);
  const auto& pag = c.Nota().pag;
  auto& g = c.Gerador();
  // From 4.00 a single outer pag group holds one detPag per payment. Before that, each payment is
  // its own pag group and there is no wrapper.
  const bool d400 = c.Desde(4.0);
  if (d400) g.GerarGrupo("pag", "YA01");
  for (int i = 0; i < pag.Count(); ++i) {
    const auto& p = pag.ObterItem(i);
    g.GerarGrupo(d400 ? "detPag" : "pag", d400 ? "YA01a" : "YA01");
    c.Campos(CamposDetPag(), p);
    const bool cartao = p.tPag == core::TfcFormaPagamento::fpCartaoCredito ||
                        p.tPag == core::TfcFormaPagamento::fpCartaoDebito;
    // CNPJ, brand and authorisation are each optional. A payment built in code has a brand
    // when it names the card's acquirer or authorisation; one read keeps what it held, its card
    // included.
    const bool lido = GrupoLido(p);
    // A read payment always counts as having a brand. A built one needs a CNPJ, an authorisation
    // or a tBand marked present.
    const bool bandeira = lido || !p.CNPJ.empty() || !p.cAut.empty() ||
                          p.Presencas.Estado("tBand") == TPresencaNoDocumento::pdPresente;
    // Example: a built credit-card payment with only tpIntegra set gets a card group. It has no
    // tBand, because bandeira stays false. A read payment gets a card only when its card was
    // marked present.
    const bool comCartao = p.Presencas.Estado("card") == TPresencaNoDocumento::pdPresente ||
                           (!lido && cartao &&
                            (!p.CNPJ.empty() || p.tpIntegra != core::TtpIntegra::tiNaoInformado ||
                             bandeira || !p.cAut.empty()));
    if (comCartao) {
      g.GerarGrupo("card", "YA04");
      // Returning true skips the tBand row when there is no brand; every other card row is written
      // by Campos.
      c.Campos(CamposCard(), p, [&](const TCampoNFe<TpagCollectionItem>& f) {
        return !bandeira && f.tag.texto == "tBand";
      });
      g.GerarGrupo("/card", "");
    }
    g.GerarGrupo(d400 ? "/detPag" : "/pag", "");
  }
  if (d400) {
    // The collection-level fields such as the change come after the payments. Each one that will
    // be written first opens its own TXT record, and returning false lets Campos write it.
    c.Campos(CamposPag(), pag, [&](const TCampoNFe<TpagCollection>& f) {
      if (CamposNFe::Escrito(f, pag)) g.DefinirIDNivel(f.id);  // the change has a TXT record
      return false;
    });
    g.GerarGrupo("/pag", "");
    // The layout requires at least one payment; a document without one would be rejected.
    if (pag.Count() == 0)
      g.RegistrarAlerta("YA01a", "detPag", "Grupo Detalhamento da Forma de Pagamento",
                        "Nenhum valor informado");
  }
  // This limit applies in both layouts and only raises an alert; all payments are still written.
  if (pag.Count() > 100) AlertarLimite("YA01", "pag", "", 100);
}

void TNFeW::MontarInfAdic() {
  CamposNFe c(*this);
  const auto& a = c.Nota().InfAdic;
  // The group is omitted only when none of its fields holds a value and all three lists are empty.
  if (!c.AlgumValor(CamposInfAdic(), a) && a.obsCont.Count() == 0 && a.obsFisco.Count() == 0 &&
      a.procRef.Count() == 0)
    return;
  c.Gerador().GerarGrupo("infAdic", "Z01");
  c.Campos(CamposInfAdic(), a);
  MontarObsCont();
  MontarObsFisco();
  MontarProcRef();
  c.Gerador().GerarGrupo("/infAdic", "");
}

void TNFeW::MontarObsCont() {
  CamposNFe c(*this);
  const auto& lista = c.Nota().InfAdic.obsCont;
  // The alert comes before the loop, and every observation is still written.
  if (lista.Count() > 10)
    AlertarLimite("Z04", "obsCont", "Observações de interesse do contribuite", 10);
  for (int i = 0; i < lista.Count(); ++i) {
    // Each observation is wrapped in its own AbrirGrupo/FecharGrupo pair, which also sets its
    // record under Z04.
    c.AbrirGrupo(CamposObsCont(), lista.ObterItem(i), "Z04");
    c.Campos(CamposObsCont(), lista.ObterItem(i));
    c.FecharGrupo(CamposObsCont());
  }
}

void TNFeW::MontarObsFisco() {
  CamposNFe c(*this);
  const auto& lista = c.Nota().InfAdic.obsFisco;
  if (lista.Count() > 10) AlertarLimite("Z07", "obsFisco", "Observações de interesse do fisco", 10);
  for (int i = 0; i < lista.Count(); ++i) {
    c.AbrirGrupo(CamposObsFisco(), lista.ObterItem(i), "Z07");
    c.Campos(CamposObsFisco(), lista.ObterItem(i));
    c.FecharGrupo(CamposObsFisco());
  }
}

void TNFeW::MontarProcRef() {
  CamposNFe c(*this);
  const auto& lista = c.Nota().InfAdic.procRef;
  auto& g = c.Gerador();
  for (int i = 0; i < lista.Count(); ++i) {
    g.GerarGrupo("procRef", "Z10");
    c.Campos(CamposProcRef(), lista.ObterItem(i));
    g.GerarGrupo("/procRef", "");
  }
}

void TNFeW::MontarExporta() {
  CamposNFe c(*this);
  const auto& e = c.Nota().exporta;
  if (!c.AlgumValor(CamposExporta(), e)) return;
  c.Gerador().GerarGrupo("exporta", "ZA01");
  // The state of shipment has the same rule under either name.
  c.Campos(CamposExporta(), e, [&](const TCampoNFe<TExporta>& f) {
    // Unlike SiglaUF, this check runs even when the state of shipment is empty.
    if (f.id != std::string_view("ZA02")) return false;
    c.Campo(f, e);
    if (!core::ChecarSiglaUF(e.*f.texto))
      c.Gerador().RegistrarAlerta(f.id, f.tag.texto, f.descricao, "Conteúdo inválido");
    return true;
  });
  c.Gerador().GerarGrupo("/exporta", "");
}

void TNFeW::MontarCompra() {
  CamposNFe c(*this);
  const auto& k = c.Nota().compra;
  if (!c.AlgumValor(CamposCompra(), k)) return;
  c.Gerador().GerarGrupo("compra", "ZB01");
  c.Campos(CamposCompra(), k);
  c.Gerador().GerarGrupo("/compra", "");
}

void TNFeW::MontarCana() {
  CamposNFe c(*this);
  const auto& k = c.Nota().cana;
  // Whitespace-only safra or ref does not count as given; any daily supply or deduction does.
  if (!CamposNFe::Escrever(k, Preenchido(k.safra) || Preenchido(k.ref) || k.fordia.Count() > 0 ||
                                  k.deduc.Count() > 0))
    return;
  c.Gerador().GerarGrupo("cana", "ZC01");
  // The daily supplies follow the month, the deductions the quantities.
  c.Campos(CamposCana(), k, [&](const TCampoNFe<TCana>& f) {
    if (f.real == &TCana::qTotMes) MontarForDia();
    if (f.moeda == &TCana::vFor) MontarDeduc();
    return false;
  });
  c.Gerador().GerarGrupo("/cana", "");
}

void TNFeW::MontarForDia() {
  CamposNFe c(*this);
  const auto& lista = c.Nota().cana.fordia;
  // A month has at most 31 daily supplies; extra ones are reported and still written.
  if (lista.Count() > 31)
    AlertarLimite("ZC04", "forDia", "Grupo de Fornecimento diário de cana", 31);
  for (int i = 0; i < lista.Count(); ++i) {
    c.AbrirGrupo(CamposForDia(), lista.ObterItem(i), "ZC04");
    c.Campos(CamposForDia(), lista.ObterItem(i));
    c.FecharGrupo(CamposForDia());
  }
}

void TNFeW::MontarDeduc() {
  CamposNFe c(*this);
  const auto& lista = c.Nota().cana.deduc;
  auto& g = c.Gerador();
  if (lista.Count() > 10)
    AlertarLimite("ZC10", "deduc", "Grupo de Deduções – Taxas e Contribuições", 10);
  for (int i = 0; i < lista.Count(); ++i) {
    g.GerarGrupo("deduc", "ZC10");
    c.Campos(CamposDeduc(), lista.ObterItem(i));
    g.GerarGrupo("/deduc", "");
  }
}

void TNFeW::MontarInfRespTec() {
  CamposNFe c(*this);
  // The group is copied, so filling in idCSRT and hashCSRT below changes only this copy, never the
  // document.
  auto r = c.Nota().infRespTec;
  // Without a CNPJ the whole group is left out, CSRT included.
  if (r.CNPJ.empty()) return;
  auto& g = c.Gerador();
  // The hash is made of the writer's own code and the key; without a code of its own the writer
  // keeps the pair the document carried (MontarXML drops it when the key it was made for
  // changed). Neither is written without the other.
  if (IdCSRT != 0 && !CSRT.empty()) {
    r.idCSRT = IdCSRT;
    // The hash is computed from the writer's CSRT and the current ChaveNFe and stored in Base64.
    r.hashCSRT = core::CodificarBase64(core::Sha1DeTextos(CSRT, ChaveNFe));
  }
  // (A document read keeps an identifier of zero with its hash.)
  const bool csrt = (r.idCSRT != 0 || GrupoLido(r)) && !r.hashCSRT.empty();
  g.GerarGrupo("infRespTec", "#081");
  c.Campos(CamposInfRespTec(), r, [&](const TCampoNFe<TinfRespTec>& f) {
    if (f.texto == &TinfRespTec::CNPJ) {
      // The CNPJ is written through GerarCNPJ instead of the table row; returning true keeps
      // Campos from writing it a second time.
      g.GerarCNPJ("#82", r.CNPJ, 1058, true);
      return true;
    }
    // When the pair is incomplete, both idCSRT and hashCSRT are skipped together.
    return !csrt && (f.inteiro == &TinfRespTec::idCSRT || f.texto == &TinfRespTec::hashCSRT);
  });
  g.GerarGrupo("/infRespTec", "");
}

}  // namespace fiscorra::document
