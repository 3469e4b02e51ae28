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

bool Preenchido(const std::string& s) { return !core::Trim(s).empty(); }

// Written as an attribute inside a start tag: escaped, so a value can never break the tag.
std::string Atributo(const std::string& nome, const std::string& valor) {
  return nome + "=\"" + core::EscaparAtributoXml(valor) + "\"";
}

}  // namespace

void TNFeW::MontarTotal() {
  CamposNFe c(*this);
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
    if (!f.NoLeiaute(leiaute)) continue;
    // In the 3.10 TXT the sharing values between the states have records of their own (in
    // 4.00 they are part of the totals' record, and their ids have no record there).
    const bool partilha = f.moeda == &TICMSTot::vFCPUFDest ||
                          f.moeda == &TICMSTot::vICMSUFDest || f.moeda == &TICMSTot::vICMSUFRemet;
    if (partilha && t.*f.moeda != Currency(0)) g.DefinirIDNivel(f.id);
    c.Campo(f, t);
    if (partilha) g.IDNivel = "W02";
  }
  g.GerarGrupo("/ICMSTot", "");
}

void TNFeW::MontarISSQNtot() {
  CamposNFe c(*this);
  const auto& t = c.Nota().Total.ISSQNtot;
  if (!(t.vServ > 0 || t.vBC > 0 || t.vISS > 0 || t.vPIS > 0 || t.vCOFINS > 0)) return;
  c.Gerador().GerarGrupo("ISSQNtot", "W17");
  c.Valor2("W18", "vServ", 1, 15, 0, t.vServ,
           "Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do "
           "Serviço");
  c.Valor2("W19", "vBC", 1, 15, 0, t.vBC, "Valor da BC do ICMS");
  c.Valor2("W20", "vISS", 1, 15, 0, t.vISS, "Valor do Imposto sobre Serviço");
  c.Valor2("W21", "vPIS", 1, 15, 0, t.vPIS, "Valor do PIS");
  c.Valor2("W22", "vCOFINS", 1, 15, 0, t.vCOFINS, "Valor do COFINS");
  if (c.Desde(3.10)) {
    c.Data("W22a", "dCompet", 10, 10, 1, t.dCompet, "Data da Prestação do Serviço");
    c.Valor2("W22b", "vDeducao", 1, 15, 0, t.vDeducao, "Valor da Dedução");
    c.Valor2("W22c", "vOutro", 1, 15, 0, t.vOutro, "Valor Outras Deduções");
    c.Valor2("W22d", "vDescIncond", 1, 15, 0, t.vDescIncond, "Valor Desconto Incondicionado");
    c.Valor2("W22e", "vDescCond", 1, 15, 0, t.vDescCond, "Valor Desconto Condicionado");
    c.Valor2("W22f", "vISSRet", 1, 15, 0, t.vISSRet, "Valor Retenção ISS");
    if (t.cRegTrib != core::TfcRegTribISSQN::RTISSNenhum)
      c.Texto("W22g", "cRegTrib", 1, 1, 0, core::RegTribISSQNParaStr(t.cRegTrib),
              "Código do Regime Especial de Tributação");
  }
  c.Gerador().GerarGrupo("/ISSQNtot", "");
}

void TNFeW::MontarRetTrib() {
  CamposNFe c(*this);
  const auto& r = c.Nota().Total.retTrib;
  if (!(r.vRetPIS > 0 || r.vRetCOFINS > 0 || r.vRetCSLL > 0 || r.vBCIRRF > 0 || r.vIRRF > 0 ||
        r.vBCRetPrev > 0 || r.vRetPrev > 0))
    return;
  c.Gerador().GerarGrupo("retTrib", "W23");
  c.Campos(CamposRetTrib(), r);
  c.Gerador().GerarGrupo("/retTrib", "");
}

void TNFeW::MontarTransp() {
  CamposNFe c(*this);
  const auto& t = c.Nota().Transp;
  c.Gerador().GerarGrupo("transp", "X01");
  c.Texto("X02", "modFrete", 1, 1, 1, core::ModalidadeFreteParaStr(t.modFrete),
          "Modalidade do Frete");
  MontarTransporta();
  MontarRetTransp();
  MontarVeicTransp();
  MontarReboque();
  c.Texto("X25a", "vagao", 1, 20, 0, t.vagao, "Identificação do vagão");
  c.Texto("X25b", "balsa", 1, 20, 0, t.balsa, "Identificação da balsa");
  MontarVol();
  c.Gerador().GerarGrupo("/transp", "");
}

void TNFeW::MontarTransporta() {
  CamposNFe c(*this);
  const auto& t = c.Nota().Transp.Transporta;
  if (!(Preenchido(t.CNPJCPF) || Preenchido(t.xNome) || Preenchido(t.IE) ||
        Preenchido(t.xEnder) || Preenchido(t.xMun) || Preenchido(t.UF)))
    return;
  auto& g = c.Gerador();
  g.GerarGrupo("transporta", "X03");
  if (Preenchido(t.CNPJCPF)) g.GerarCNPJCPF("X04", "X05", t.CNPJCPF, 1, true);
  c.Texto("X06", "xNome", 1, 60, 0, t.xNome, "Razão Social ou Nome");
  if (core::Trim(t.IE) == "ISENTO") {
    c.Texto("X07", "IE", 2, 14, 0, t.IE, "Inscrição Estadual");
  } else {
    c.Texto("X07", "IE", 2, 14, 0, core::ApenasDigitos(t.IE), "Inscrição Estadual");
    if (Opcoes.ValidarInscricoes() && !t.IE.empty() && !core::ChecarIE(t.IE, t.UF))
      g.RegistrarAlerta("X07", "IE", "Inscrição Estadual", "Conteúdo inválido");
  }
  c.Texto("X08", "xEnder", 1, 60, 0, t.xEnder, "Endereço Completo");
  c.Texto("X09", "xMun", 1, 60, 0, t.xMun, "Nome do Município");
  if (Preenchido(t.UF)) {
    c.Texto("X10", "UF", 1, 2, 0, t.UF, "Sigla da UF");
    if (!core::ChecarSiglaUF(t.UF)) g.RegistrarAlerta("X10", "UF", "Sigla da UF", "Conteúdo inválido");
  }
  g.GerarGrupo("/transporta", "");
}

void TNFeW::MontarRetTransp() {
  CamposNFe c(*this);
  const auto& r = c.Nota().Transp.retTransp;
  if (!(r.vServ > 0 || r.vBCRet > 0 || r.pICMSRet > 0 || r.vICMSRet > 0 || Preenchido(r.CFOP) ||
        r.cMunFG > 0))
    return;
  auto& g = c.Gerador();
  g.GerarGrupo("retTransp", "X11");
  c.Campos(CamposRetTransp(), r);
  if (!core::ChecarCodigoMunicipio(r.cMunFG))
    g.RegistrarAlerta("X17", "cMunFG", "Código do Município FG", "Conteúdo inválido");
  g.GerarGrupo("/retTransp", "");
}

void TNFeW::MontarVeicTransp() {
  CamposNFe c(*this);
  const auto& v = c.Nota().Transp.veicTransp;
  if (!(Preenchido(v.placa) || Preenchido(v.UF) || Preenchido(v.RNTC))) return;
  auto& g = c.Gerador();
  g.GerarGrupo("veicTransp", "X18");
  c.Texto("X19", "placa", 6, 7, 1, v.placa, "Placa do Veículo");
  c.Texto("X20", "UF", 2, 2, 1, v.UF, "Sigla da UF");
  if (!core::ChecarSiglaUF(v.UF)) g.RegistrarAlerta("X20", "UF", "Sigla da UF", "Conteúdo inválido");
  c.Texto("X21", "RNTC", 1, 20, 0, v.RNTC, "Registro Nacional de Transportador de Carga (ANTT)");
  g.GerarGrupo("/veicTransp", "");
}

void TNFeW::MontarReboque() {
  CamposNFe c(*this);
  const auto& lista = c.Nota().Transp.Reboque;
  auto& g = c.Gerador();
  if (lista.Count() > 5) AlertarLimite("X22", "reboque", "Reboque", 5);
  for (int i = 0; i < lista.Count(); ++i) {
    const auto& r = lista.ObterItem(i);
    g.GerarGrupo("reboque", "X22");
    c.Texto("X23", "placa", 6, 7, 1, r.placa, "Placa do Veículo");
    c.Texto("X24", "UF", 2, 2, 1, r.UF, "Sigla da UF");
    if (!core::ChecarSiglaUF(r.UF))
      g.RegistrarAlerta("X24", "UF", "Sigla da UF", "Conteúdo inválido");
    c.Texto("X25", "RNTC", 1, 20, 0, r.RNTC, "Registro Nacional de Transportador de Carga (ANTT)");
    g.GerarGrupo("/reboque", "");
  }
}

void TNFeW::MontarVol() {
  CamposNFe c(*this);
  const auto& lista = c.Nota().Transp.Vol;
  auto& g = c.Gerador();
  for (int i = 0; i < lista.Count(); ++i) {
    const auto& v = lista.ObterItem(i);
    g.GerarGrupo("vol", "X26");
    c.Inteiro("X27", "qVol", 1, 15, 0, v.qVol, "Quantidade de volumes transportados");
    c.Texto("X28", "esp", 1, 60, 0, v.esp, "Espécie dos volumes transportados");
    c.Texto("X29", "marca", 1, 60, 0, v.marca, "Marca dos volumes transportados");
    c.Texto("X30", "nVol", 1, 60, 0, v.nVol, "Numeração dos volumes transportados");
    c.Decimal(TTipoCampoXml::ctDecimal3, "X31", "pesoL", 1, 15, 0, v.pesoL, "Peso Líquido (em kg)");
    c.Decimal(TTipoCampoXml::ctDecimal3, "X32", "pesoB", 1, 15, 0, v.pesoB, "Peso Bruto (em kg)");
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
    c.Texto("X34", "nLacre", 1, 60, 1, lacres.ObterItem(k).nLacre, "Número dos Lacres");
    g.GerarGrupo("/lacres", "");
  }
}

void TNFeW::MontarCobr() {
  CamposNFe c(*this);
  const auto& cobr = c.Nota().Cobr;
  const auto& f = cobr.Fat;
  if (!(Preenchido(f.nFat) || f.vOrig > 0 || f.vDesc > 0 || f.vLiq > 0 || cobr.Dup.Count() > 0))
    return;
  c.Gerador().GerarGrupo("cobr", "Y01");
  MontarFat();
  MontarDup();
  c.Gerador().GerarGrupo("/cobr", "");
}

void TNFeW::MontarFat() {
  CamposNFe c(*this);
  const auto& f = c.Nota().Cobr.Fat;
  if (!(Preenchido(f.nFat) || f.vOrig > 0 || f.vDesc > 0 || f.vLiq > 0)) return;
  const int oc = core::EscolherVariant(Opcoes.CamposFatObrigatorios && c.Desde(4.0), 1, 0);
  c.Gerador().GerarGrupo("fat", "Y02");
  c.Texto("Y03", "nFat", 1, 60, oc, f.nFat, "Número da fatura");
  c.Valor2("Y04", "vOrig", 1, 15, oc, f.vOrig, "Valor Original da Fatura");
  c.Valor2("Y05", "vDesc", 1, 15, oc, f.vDesc, "Valor do desconto");
  c.Valor2("Y06", "vLiq", 1, 15, oc, f.vLiq, "Valor Líquido da Fatura");
  c.Gerador().GerarGrupo("/fat", "");
}

void TNFeW::MontarDup() {
  CamposNFe c(*this);
  const auto& lista = c.Nota().Cobr.Dup;
  auto& g = c.Gerador();
  const int oc = c.Desde(4.0) ? 1 : 0;
  for (int i = 0; i < lista.Count(); ++i) {
    const auto& d = lista.ObterItem(i);
    g.GerarGrupo("dup", "Y07");
    c.Texto("Y08", "nDup", 1, 60, oc, d.nDup, "Número da duplicata");
    c.Data("Y09", "dVenc", 10, 10, oc, d.dVenc, "Data de vencimento");
    c.Valor2("Y10", "vDup", 1, 15, 1, d.vDup, "Valor da duplicata");
    g.GerarGrupo("/dup", "");
  }
  if (lista.Count() > 120) AlertarLimite("Y07", "dup", "Numero do item", 120);
}

void TNFeW::MontarPag() {
  CamposNFe c(*this);
  const auto& pag = c.Nota().pag;
  auto& g = c.Gerador();
  const bool d400 = c.Desde(4.0);
  if (d400) g.GerarGrupo("pag", "YA01");
  for (int i = 0; i < pag.Count(); ++i) {
    const auto& p = pag.ObterItem(i);
    g.GerarGrupo(d400 ? "detPag" : "pag", d400 ? "YA01a" : "YA01");
    if (d400)
      c.Texto("YA01b", "indPag", 1, 1, 0, core::IndicadorPagamentoParaStr(p.indPag),
              "Indicador da forma de pagamento");
    c.Texto("YA02", "tPag", 2, 2, 1, core::FormaPagamentoParaStr(p.tPag), "Forma de Pagamento");
    c.Valor2("YA03", "vPag", 1, 15, 1, p.vPag, "Valor do Pagamento");
    const bool cartao = p.tPag == core::TfcFormaPagamento::fpCartaoCredito ||
                        p.tPag == core::TfcFormaPagamento::fpCartaoDebito;
    // CNPJ, brand and authorisation are each optional. A payment built in code has a brand
    // when it names the card's acquirer or authorisation; one read keeps what it held.
    const bool bandeira =
        p.tBandPresenca == TPresencaNoDocumento::pdPresente ||
        (p.tBandPresenca == TPresencaNoDocumento::pdNaoLido &&
         (!p.CNPJ.empty() || !p.cAut.empty()));
    if (cartao && (!p.CNPJ.empty() || p.tpIntegra != core::TtpIntegra::tiNaoInformado ||
                   bandeira || !p.cAut.empty())) {
      g.GerarGrupo("card", "YA04");
      c.Texto("YA04a", "tpIntegra", 1, 1, 1, core::TpIntegraParaStr(p.tpIntegra),
              "Tipo de Integração para pagamento");
      c.Texto("YA05", "CNPJ", 14, 14, 0, p.CNPJ, "CNPJ(MF)");
      if (bandeira)
        c.Texto("YA06", "tBand", 2, 2, 0, core::BandeiraCartaoParaStr(p.tBand),
                "Bandeira da Operadora de Cartão");
      c.Texto("YA07", "cAut", 1, 20, 0, p.cAut, "Número da Autorização");
      g.GerarGrupo("/card", "");
    }
    g.GerarGrupo(d400 ? "/detPag" : "/pag", "");
  }
  if (d400) {
    if (pag.vTroco != Currency(0)) g.DefinirIDNivel("YA09");  // the change has a TXT record
    c.Valor2("YA09", "vTroco", 1, 15, 0, pag.vTroco, "Valor do Pagamento");
    g.GerarGrupo("/pag", "");
    // The layout requires at least one payment; a document without one would be rejected.
    if (pag.Count() == 0)
      g.RegistrarAlerta("YA01a", "detPag", "Grupo Detalhamento da Forma de Pagamento",
                        "Nenhum valor informado");
  }
  if (pag.Count() > 100) AlertarLimite("YA01", "pag", "", 100);
}

void TNFeW::MontarInfAdic() {
  CamposNFe c(*this);
  const auto& a = c.Nota().InfAdic;
  if (!Preenchido(a.infAdFisco) && !Preenchido(a.infCpl) && a.obsCont.Count() == 0 &&
      a.obsFisco.Count() == 0 && a.procRef.Count() == 0)
    return;
  c.Gerador().GerarGrupo("infAdic", "Z01");
  c.Texto("Z02", "infAdFisco", 1, 2000, 0, a.infAdFisco,
          "Informações adicionais de interesse do Fisco");
  c.Texto("Z03", "infCpl", 1, 5000, 0, a.infCpl,
          "Informações complementares de interesse do contribuinte");
  MontarObsCont();
  MontarObsFisco();
  MontarProcRef();
  c.Gerador().GerarGrupo("/infAdic", "");
}

namespace {

// The list-limit alert comes before the elements; the callers add it.
template <class Lista>
void EscreverObservacoes(CamposNFe& c, const Lista& lista, const char* grupo, const char* id,
                         const char* idCampo, const char* idTexto, bool atributoAparado) {
  auto& g = c.Gerador();
  for (int i = 0; i < lista.Count(); ++i) {
    const auto& o = lista.ObterItem(i);
    const std::string campo = core::Trim(o.xCampo);
    g.GerarGrupo(std::string(grupo) + " " + Atributo("xCampo", atributoAparado ? campo : o.xCampo),
                 id);
    if (core::TamanhoTexto(campo) > 20)
      g.RegistrarAlerta(idCampo, "xCampo", "Identificação do Campo",
                        "Tamanho maior que o máximo permitido");
    if (campo.empty())
      g.RegistrarAlerta(idCampo, "xCampo", "Identificação do Campo", "Nenhum valor informado");
    c.Texto(idTexto, "xTexto", 1, 60, 1, o.xTexto, "Conteúdo do Campo");
    g.GerarGrupo(std::string("/") + grupo, "");
  }
}

}  // namespace

void TNFeW::MontarObsCont() {
  CamposNFe c(*this);
  const auto& lista = c.Nota().InfAdic.obsCont;
  if (lista.Count() > 10)
    AlertarLimite("Z04", "obsCont", "Observações de interesse do contribuite", 10);
  EscreverObservacoes(c, lista, "obsCont", "Z04", "ZO5", "Z06", false);
}

void TNFeW::MontarObsFisco() {
  CamposNFe c(*this);
  const auto& lista = c.Nota().InfAdic.obsFisco;
  if (lista.Count() > 10) AlertarLimite("Z07", "obsFisco", "Observações de interesse do fisco", 10);
  EscreverObservacoes(c, lista, "obsFisco", "Z07", "ZO8", "Z09", true);
}

void TNFeW::MontarProcRef() {
  CamposNFe c(*this);
  const auto& lista = c.Nota().InfAdic.procRef;
  auto& g = c.Gerador();
  for (int i = 0; i < lista.Count(); ++i) {
    const auto& p = lista.ObterItem(i);
    g.GerarGrupo("procRef", "Z10");
    c.Texto("Z11", "nProc", 1, 60, 1, p.nProc, "Identificador do processo ou ato concessório");
    c.Texto("Z12", "indProc", 1, 1, 1, core::IndicadorProcessoParaStr(p.indProc),
            "Indicador da origem do processo");
    g.GerarGrupo("/procRef", "");
  }
}

void TNFeW::MontarExporta() {
  CamposNFe c(*this);
  const auto& e = c.Nota().exporta;
  auto& g = c.Gerador();
  const char* descUF = "Sigla da UF onde ocorrerá o embarque dos produtos";
  if (!c.Desde(3.10)) {
    if ((core::Trim(e.UFembarq) + core::Trim(e.xLocEmbarq)).empty()) return;
    g.GerarGrupo("exporta", "ZA01");
    c.Texto("ZA02", "UFEmbarq", 2, 2, 1, e.UFembarq, descUF);
    if (!core::ChecarSiglaUF(e.UFembarq))
      g.RegistrarAlerta("ZA02", "UFEmbarq", descUF, "Conteúdo inválido");
    c.Texto("ZA03", "xLocEmbarq", 1, 60, 1, e.xLocEmbarq,
            "Local onde ocorrerá o embarque dos produtos");
  } else {
    if ((core::Trim(e.UFSaidaPais) + core::Trim(e.xLocExporta)).empty()) return;
    g.GerarGrupo("exporta", "ZA01");
    c.Texto("ZA02", "UFSaidaPais", 2, 2, 1, e.UFSaidaPais, descUF);
    if (!core::ChecarSiglaUF(e.UFSaidaPais))
      g.RegistrarAlerta("ZA02", "UFSaidaPais", descUF, "Conteúdo inválido");
    c.Texto("ZA03", "xLocExporta", 1, 60, 1, e.xLocExporta,
            "Local onde ocorrerá o embarque dos produtos");
    c.Texto("ZA04", "xLocDespacho", 1, 60, 0, e.xLocDespacho, "Local de Despacho");
  }
  g.GerarGrupo("/exporta", "");
}

void TNFeW::MontarCompra() {
  CamposNFe c(*this);
  const auto& k = c.Nota().compra;
  if ((core::Trim(k.xNEmp) + core::Trim(k.xPed) + core::Trim(k.xCont)).empty()) return;
  c.Gerador().GerarGrupo("compra", "ZB01");
  c.Texto("ZB02", "xNEmp", 1, 22, 0, k.xNEmp, "Nota de Empenho");
  c.Texto("ZB03", "xPed", 1, 60, 0, k.xPed, "Pedido");
  c.Texto("ZB04", "xCont", 1, 60, 0, k.xCont, "Contrato");
  c.Gerador().GerarGrupo("/compra", "");
}

void TNFeW::MontarCana() {
  CamposNFe c(*this);
  const auto& k = c.Nota().cana;
  if (!(Preenchido(k.safra) || Preenchido(k.ref) || k.fordia.Count() > 0 || k.deduc.Count() > 0))
    return;
  c.Gerador().GerarGrupo("cana", "ZC01");
  c.Texto("ZC02", "safra", 4, 9, 0, k.safra, "Identificação da safra");
  c.Texto("ZC03", "ref", 4, 9, 0, k.ref, "Mês e ano de referência");
  MontarForDia();
  c.Real(TTipoCampoXml::ctDecimal10, "ZC07", "qTotMes", 1, 21, 1, k.qTotMes, "Quantidade Total do Mês");
  c.Real(TTipoCampoXml::ctDecimal10, "ZC08", "qTotAnt", 1, 21, 1, k.qTotAnt,
         "Quantidade Total Anterior");
  c.Real(TTipoCampoXml::ctDecimal10, "ZC09", "qTotGer", 1, 21, 1, k.qTotGer, "Quantidade Total Geral");
  MontarDeduc();
  c.Valor2("ZC13", "vFor", 1, 15, 1, k.vFor, "Valor dos Fornecimentos");
  c.Valor2("ZC14", "vTotDed", 1, 15, 1, k.vTotDed, "Valor Total da Dedução");
  c.Valor2("ZC15", "vLiqFor", 1, 15, 1, k.vLiqFor, "Valor Líquido dos Fornecimentos");
  c.Gerador().GerarGrupo("/cana", "");
}

void TNFeW::MontarForDia() {
  CamposNFe c(*this);
  const auto& lista = c.Nota().cana.fordia;
  auto& g = c.Gerador();
  if (lista.Count() > 31)
    AlertarLimite("ZC04", "forDia", "Grupo de Fornecimento diário de cana", 31);
  for (int i = 0; i < lista.Count(); ++i) {
    const auto& f = lista.ObterItem(i);
    g.GerarGrupo("forDia " + Atributo("dia", std::to_string(f.dia)), "ZC04");
    c.Real(TTipoCampoXml::ctDecimal10, "ZC06", "qtde", 11, 21, 1, f.qtde, "Quantidade");
    g.GerarGrupo("/forDia", "");
  }
}

void TNFeW::MontarDeduc() {
  CamposNFe c(*this);
  const auto& lista = c.Nota().cana.deduc;
  auto& g = c.Gerador();
  if (lista.Count() > 10)
    AlertarLimite("ZC10", "deduc", "Grupo de Deduções – Taxas e Contribuições", 10);
  for (int i = 0; i < lista.Count(); ++i) {
    const auto& d = lista.ObterItem(i);
    g.GerarGrupo("deduc", "ZC10");
    c.Texto("ZC11", "xDed", 1, 60, 1, d.xDed, "Descrição da Dedução");
    c.Valor2("ZC12", "vDed", 1, 15, 1, d.vDed, "Valor da Dedução");
    g.GerarGrupo("/deduc", "");
  }
}

void TNFeW::MontarInfRespTec() {
  CamposNFe c(*this);
  const auto& r = c.Nota().infRespTec;
  if (r.CNPJ.empty()) return;
  auto& g = c.Gerador();
  g.GerarGrupo("infRespTec", "#081");
  g.GerarCNPJ("#82", r.CNPJ, 1058, true);
  c.Texto("#083", "xContato", 2, 60, 1, r.xContato, "Nome do Contato");
  c.Texto("#084", "email", 6, 60, 1, r.email, "Endereço de Email");
  c.Texto("#085", "fone", 6, 14, 1, core::ApenasDigitos(r.fone), "Telefone");
  if (IdCSRT != 0 && !CSRT.empty()) {
    c.Inteiro("#086", "idCSRT", 2, 2, 1, IdCSRT,
              "Identificador CSRT - Código de Segurança do Responsável Técnico");
    c.Texto("#087", "hashCSRT", 28, 28, 1, core::CodificarBase64(core::Sha1DeTextos(CSRT, ChaveNFe)),
            "Hash do CSRT - Código de Segurança do Responsável Técnico");
  } else if (r.idCSRT != 0 && !r.hashCSRT.empty()) {
    // Without a code of its own the writer keeps the pair the document carried (MontarXML drops
    // it when the key it was made for changed).
    c.Inteiro("#086", "idCSRT", 2, 2, 1, r.idCSRT,
              "Identificador CSRT - Código de Segurança do Responsável Técnico");
    c.Texto("#087", "hashCSRT", 28, 28, 1, r.hashCSRT,
            "Hash do CSRT - Código de Segurança do Responsável Técnico");
  }
  g.GerarGrupo("/infRespTec", "");
}

}  // namespace fiscorra::document
