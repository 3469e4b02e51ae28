// NF-e writer: the items (det) with their product group and its subgroups.

#include "core/FscDFeUtil.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "core/Numero.h"
#include "core/fcAuxiliar.h"
#include "core/fcConversaoNFe.h"
#include "document/fcNFeW.h"
#include "document/fcNFeW_Campos.h"

namespace fiscorra::document {

using namespace fiscorra::core;

namespace {

constexpr const char* kDescItem = "Numero do item";
constexpr const char* kIsento = "ISENTO";
constexpr const char* kDescDrawback = "Número do Drawback";
constexpr const char* kDescLote = "Número do Lote do medicamento";
constexpr const char* kDescQLote = "Quantidade de produto no Lote do medicamento";
constexpr const char* kDescFab = "Data de fabricação";
constexpr const char* kDescVal = "Data de validade";
constexpr const char* kDescCEST = "Código Identificador da Substitução Tributária";
constexpr const char* kDescUFCons = "Sigla da UF de consumo";
constexpr const char* kDescSiglaUF = "Sigla da UF";
constexpr const char* kHomologacaoProd =
    "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
constexpr int kProdutoGLP = 210203001;

}  // namespace

void TNFeW::ChecarCodigoBarras(const std::string& gtin, const std::string& id,
                               const std::string& tag, const std::string& descricao) {
  if (gtin.empty() || gtin == "SEM GTIN") return;
  const std::string erro = ErroDeGTIN(gtin);
  if (!erro.empty()) Gerador.RegistrarAlerta(id, tag, descricao, erro);
}

void TNFeW::MontarDet() {
  const TDetCollection& det = NFe->Det;
  for (int i = 0; i < det.Count(); ++i) {
    const TDetCollectionItem& item = det.ObterItem(i);
    const std::string nItem = InteiroParaTexto(item.Prod.nItem);
    Gerador.GerarGrupo("det nItem=\"" + nItem + "\"", "H01");
    Gerador.PreencherCampoTXT("nItem", nItem);
    MontarProd(i);
    MontarImposto(i);
    if (item.pDevol > 0) MontarImpostoDevol(i);
    Gerador.IDNivel = "H01";
    Gerador.GerarCampo(ctTexto, "V01", "infAdProd", 1, 500, 0, item.infAdProd,
                       "Informações adicionais do Produto");
    Gerador.GerarGrupo("/det", "");
  }
  if (det.Count() > 990) AlertarLimite("H02", "nItem", kDescItem, 990);
}

void TNFeW::MontarProd(int item) {
  const TProd& prod = NFe->Det.ObterItem(item).Prod;
  const double versao = Versao();
  Gerador.GerarGrupo("prod", "I01");
  Gerador.GerarCampo(ctTexto, "I02", "cProd", 1, 60, 1, prod.cProd, "Código do produto ou serviço");
  Gerador.GerarCampo(ctTexto, "I03", "cEAN", 0, 14, 1, prod.cEAN, "Código de Barra do Item");
  ChecarCodigoBarras(prod.cEAN, "I03", "cEAN", "Código de Barra do Item");
  const bool homologacao = prod.nItem == 1 &&
                           NFe->Ide.tpAmb == TfcTipoAmbiente::taHomologacao &&
                           NFe->Ide.modelo == 65;
  Gerador.GerarCampo(ctTexto, "I04", "xProd", 1, 120, 1,
                     homologacao ? std::string(kHomologacaoProd) : prod.xProd,
                     "Descrição do Produto ou Serviço");
  Gerador.GerarCampo(ctTexto, "I05", "NCM", 2, 8, versao >= 2.00 ? 1 : 0, prod.NCM, "Código NCM");
  MontarNVE(item);
  if (versao >= 4.00) {
    const std::string cest = ApenasDigitos(prod.CEST);
    if (!cest.empty()) {
      Gerador.GerarCampo(ctTexto, "I05c", "CEST", 7, 7, 1, cest, kDescCEST);
      Gerador.GerarCampo(ctTexto, "I05d", "indEscala", 1, 1, 0, IndEscalaParaStr(prod.indEscala),
                         "Indicador de Escala de Produção");
      Gerador.GerarCampo(ctTexto, "I05e", "CNPJFab", 14, 14, 0, prod.CNPJFab,
                         "CNPJ do Fabricante da Mercadoria");
    }
    Gerador.GerarCampo(ctTexto, "I05f", "cBenef", 8, 10, 0, prod.cBenef,
                       "Código de Benefício Fiscal na UF aplicado ao item");
  } else {
    // Below 4.00 the code has a TXT record of its own (2.00 keeps it in the product's).
    const std::string cest = ApenasDigitos(prod.CEST);
    if (!cest.empty()) Gerador.DefinirIDNivel("I05c");
    Gerador.GerarCampo(ctTexto, "I05w", "CEST", 7, 7, 0, cest, kDescCEST);
    Gerador.IDNivel = "I01";
  }
  Gerador.GerarCampo(ctTexto, "I06", "EXTIPI", 2, 3, 0, prod.EXTIPI, "EX_TIPI");
  Gerador.GerarCampo(ctDigitos, "I08", "CFOP", 4, 4, 1, ApenasDigitos(prod.CFOP), "CFOP");
  Gerador.GerarCampo(ctTexto, "I09", "uCom", 1, 6, 1, prod.uCom, "Unidade Comercial");
  Gerador.GerarCampo(ctDecimal4, "I10", "qCom", 0, 15, 1, prod.qCom, "Quantidade Comercial");
  const TTipoCampoXml tipoUnitario = versao >= 2.00 ? ctDecimal10 : ctDecimal4;
  Gerador.GerarCampo(tipoUnitario, "I10a", "vUnCom", 0, 21, 1, prod.vUnCom,
                     "Valor Unitário de Comercialização");
  Gerador.GerarCampo(ctDecimal2, "I11", "vProd", 0, 15, 1, prod.vProd,
                     "Valor Total Bruto dos Produtos ou Serviços");
  Gerador.GerarCampo(ctTexto, "I12", "cEANTrib", 0, 14, 1, prod.cEANTrib,
                     "Código de Barra do Item Tributação");
  ChecarCodigoBarras(prod.cEANTrib, "I12", "cEANTrib", "Código de Barra do Item Tributação");
  Gerador.GerarCampo(ctTexto, "I13", "uTrib", 1, 6, 1, prod.uTrib, "Unidade Tributável");
  Gerador.GerarCampo(ctDecimal4, "I14", "qTrib", 0, 15, 1, prod.qTrib, "Quantidade Tributável");
  Gerador.GerarCampo(tipoUnitario, "I14a", "vUnTrib", 0, 21, 1, prod.vUnTrib,
                     "Valor unitário de Tributação");
  Gerador.GerarCampo(ctDecimal2, "I15", "vFrete", 0, 15, 0, prod.vFrete, "Valor Total do Frete");
  Gerador.GerarCampo(ctDecimal2, "I16", "vSeg", 0, 15, 0, prod.vSeg, "Valor Total do Seguro");
  Gerador.GerarCampo(ctDecimal2, "I17", "vDesc", 0, 15, 0, prod.vDesc, "Valor do desconto");
  Gerador.GerarCampo(ctDecimal2, "I17a", "vOutro", 0, 15, 0, prod.vOutro,
                     "Outras Despesas Acessórias");
  if (versao >= 2.00)
    Gerador.GerarCampo(ctTexto, "I17b", "indTot", 1, 1, 1, IndicadorTotalParaStr(prod.IndTot),
                       "Indicador de soma no total da NFe");
  MontarDI(item);
  MontarDetExport(item);
  Gerador.GerarCampo(ctTexto, "I30", "xPed", 1, 15, 0, prod.xPed, "Pedido");
  Gerador.GerarCampo(ctTexto, "I31", "nItemPed", 6, 6, 0, ApenasDigitos(prod.nItemPed),
                     "Item do Pedido de Compra da DI – adição");
  Gerador.GerarCampo(ctTexto, "I70", "nFCI", 36, 36, 0, prod.nFCI, "Número de Controle da FCI");
  MontarRastro(item);
  MontarVeicProd(item);
  MontarMed(item);
  MontarArma(item);
  MontarComb(item);
  // The RECOPI number has a TXT record of its own from 3.10 (2.00 keeps it in the product's).
  if (!Trim(prod.nRECOPI).empty()) Gerador.DefinirIDNivel("LB");
  Gerador.GerarCampo(ctTexto, "L109", "nRECOPI", 20, 20, 0, prod.nRECOPI, "Número do RECOPI");
  if (!Trim(prod.nRECOPI).empty())
    AlertarSeInvalido(ChecarNumeroRECOPI(prod.nRECOPI), "L109", "nRECOPI", "Número do RECOPI");
  Gerador.GerarGrupo("/prod", "");
}

void TNFeW::MontarNVE(int item) {
  const TNVECollection& lista = NFe->Det.ObterItem(item).Prod.NVE;
  const char* desc = "Nomenclatura de Valor Aduaneiro e Estatística";
  for (int i = 0; i < lista.Count(); ++i) {
    const std::string& nve = lista.ObterItem(i).NVE;
    Gerador.DefinirIDNivel("I05a");  // one TXT record per code
    Gerador.GerarCampo(ctTexto, "I05a", "NVE", 6, 6, 0, nve, desc);
    AlertarSeInvalido(ChecarCodigoNVE(nve), "I05a", "NVE", desc);
  }
  Gerador.IDNivel = "I01";
  if (lista.Count() > 8) AlertarLimite("I05a", "NVE", kDescItem, 8);
}

// ---------------------------------------------------------------------------------------------
// Import declarations and export details

void TNFeW::MontarDI(int item) {
  const TDICollection& lista = NFe->Det.ObterItem(item).Prod.DI;
  const double versao = Versao();
  for (int i = 0; i < lista.Count(); ++i) {
    const TDICollectionItem& di = lista.ObterItem(i);
    Gerador.GerarGrupo("DI", "I18");
    const char* descDI = "Numero do Documento de Importação DI/DSI/DA";
    Gerador.GerarCampo(ctTexto, "I19", "nDI", 1, 12, 1, di.nDi, descDI);
    AlertarSeInvalido(ChecarNumeroDIAno(di.nDi) || ChecarNumeroDIDigito(di.nDi), "I19", "nDI",
                      descDI);
    Gerador.GerarCampo(ctData, "I20", "dDI", 10, 10, 1, di.dDi, "Data de registro da DI/DSI/DA");
    Gerador.GerarCampo(ctTexto, "I21", "xLocDesemb", 1, 60, 1, di.xLocDesemb,
                       "Local de Desembaraço");
    const char* descUF = "Sigla da UF onde ocorreu o Desembaraço Aduaneiro";
    Gerador.GerarCampo(ctTexto, "I22", "UFDesemb", 2, 2, 1, di.UFDesemb, descUF);
    AlertarSeInvalido(ChecarSiglaUF(di.UFDesemb), "I22", "UFDesemb", descUF);
    Gerador.GerarCampo(ctData, "I23", "dDesemb", 10, 10, 1, di.dDesemb,
                       "Data do Desembaraço Aduaneiro");
    if (versao >= 3.00) {
      Gerador.GerarCampo(ctTexto, "I23a", "tpViaTransp", 2, 2, 1,
                         TipoViaTranspParaStr(di.tpViaTransp), "Via de Transporte Internacional");
      Gerador.GerarCampo(ctDecimal2, "I23b", "vAFRMM", 0, 15,
                         di.tpViaTransp == TfcTipoViaTransp::tvMaritima ? 1 : 0, di.vAFRMM,
                         "Valor da AFRMM");
      Gerador.GerarCampo(ctTexto, "I23c", "tpIntermedio", 1, 1, 1,
                         TipoIntermedioParaStr(di.tpIntermedio), "Forma de Importação");
      Gerador.GerarCampo(ctTexto, "I23d", "CNPJ", 14, 14, 0, di.CNPJ, "CNPJ(MF)");
      Gerador.GerarCampo(ctTexto, "I23e", "UFTerceiro", 2, 2, 0, di.UFTerceiro, kDescSiglaUF);
      if (!di.UFTerceiro.empty())
        AlertarSeInvalido(ChecarSiglaUF(di.UFTerceiro), "I23e", "UFTerceiro", kDescSiglaUF);
    }
    Gerador.GerarCampo(ctTexto, "I24", "cExportador", 1, 60, 1, di.cExportador,
                       "Código do exportador");
    MontarAdi(item, i);
    Gerador.GerarGrupo("/DI", "");
  }
  if (lista.Count() > 100) AlertarLimite("I18", "DI", kDescItem, 100);
}

void TNFeW::MontarAdi(int item, int di) {
  const TAdiCollection& lista = NFe->Det.ObterItem(item).Prod.DI.ObterItem(di).adi;
  for (int i = 0; i < lista.Count(); ++i) {
    const TAdiCollectionItem& adi = lista.ObterItem(i);
    Gerador.GerarGrupo("adi", "I25");
    Gerador.GerarCampo(ctInteiro, "I26", "nAdicao", 1, 3, 1, adi.nAdicao, "Numero da Adição");
    Gerador.GerarCampo(ctInteiro, "I27", "nSeqAdic", 1, 3, 1, adi.nSeqAdi,
                       "Numero seqüencial do item dentro da adição");
    Gerador.GerarCampo(ctTexto, "I28", "cFabricante", 1, 60, 1, adi.cFabricante, "Fabricante");
    Gerador.GerarCampo(ctDecimal2, "I29", "vDescDI", 0, 15, 0, adi.vDescDI,
                       "Valor do desconto do item da DI – adição");
    Gerador.GerarCampo(ctTexto, "I29a", "nDraw", 9, 11, 0, adi.nDraw, kDescDrawback);
    if (!Trim(adi.nDraw).empty())
      AlertarSeInvalido(ChecarNumeroDrawback(adi.nDraw), "I29a", "nDraw", kDescDrawback);
    Gerador.GerarGrupo("/adi", "");
  }
  if (lista.Count() > 100) AlertarLimite("I25", "adi", kDescItem, 100);
}

void TNFeW::MontarDetExport(int item) {
  const TdetExportCollection& lista = NFe->Det.ObterItem(item).Prod.detExport;
  for (int i = 0; i < lista.Count(); ++i) {
    const TdetExportCollectionItem& ex = lista.ObterItem(i);
    Gerador.GerarGrupo("detExport", "I50");
    Gerador.GerarCampo(ctTexto, "I51", "nDraw", 9, 11, 0, ex.nDraw, kDescDrawback);
    if (!Trim(ex.nDraw).empty())
      AlertarSeInvalido(ChecarNumeroDrawback(ex.nDraw), "I51", "nDraw", kDescDrawback);
    if (!ex.nRE.empty() || !ex.chNFe.empty()) {
      Gerador.GerarGrupo("exportInd", "I52");
      const char* descRE = "Número do Registro de Exportação";
      Gerador.GerarCampo(ctTexto, "I53", "nRE", 12, 12, 1, ex.nRE, descRE);
      AlertarSeInvalido(ChecarNumeroRE(ex.nRE), "I53", "nRE", descRE);
      const char* descChave = "Chave de acesso das NF-e referenciadas";
      Gerador.GerarCampo(ctDigitos, "I54", "chNFe", 44, 44, 1, CaracteresDaChave(ex.chNFe),
                         descChave);
      AlertarSeInvalido(ChecarChaveAcesso(ex.chNFe), "I54", "chNFe", descChave);
      Gerador.GerarCampo(ctDecimal4, "I55", "qExport", 0, 15, 1, ex.qExport, "Qtde Exportada");
      Gerador.GerarGrupo("/exportInd", "");
    }
    Gerador.GerarGrupo("/detExport", "");
  }
  if (lista.Count() > 500) AlertarLimite("I50", "detExport", kDescItem, 500);
}

void TNFeW::MontarRastro(int item) {
  if (Versao() < 4.00) return;
  const TrastroCollection& lista = NFe->Det.ObterItem(item).Prod.rastro;
  for (int i = 0; i < lista.Count(); ++i) {
    const TrastroCollectionItem& r = lista.ObterItem(i);
    Gerador.GerarGrupo("rastro", "I80");
    Gerador.GerarCampo(ctTexto, "I81", "nLote", 1, 20, 1, r.nLote, kDescLote);
    Gerador.GerarCampo(ctDecimal3, "I82", "qLote", 0, 11, 1, r.qLote, kDescQLote);
    Gerador.GerarCampo(ctData, "I83", "dFab", 10, 10, 1, r.dFab, kDescFab);
    Gerador.GerarCampo(ctData, "I84", "dVal", 10, 10, 1, r.dVal, kDescVal);
    Gerador.GerarCampo(ctTexto, "I85", "cAgreg", 1, 20, 0, r.cAgreg, "Código de Agregação");
    Gerador.GerarGrupo("/rastro", "");
  }
  if (lista.Count() > 500) AlertarLimite("I80", "rastro", kDescItem, 500);
}

// ---------------------------------------------------------------------------------------------
// Vehicles, medicines and firearms

void TNFeW::MontarVeicProd(int item) {
  const TveicProd& v = NFe->Det.ObterItem(item).Prod.veicProd;
  CamposNFe c(*this);
  // A vehicle given without its chassis number is still written, so that the missing number is
  // reported instead of the vehicle being dropped.
  if (!c.AlgumValor(CamposVeicProd(), v)) return;
  Gerador.GerarGrupo("veicProd", "J01");
  c.Campos(CamposVeicProd(), v);
  Gerador.GerarGrupo("/veicProd", "");
}

void TNFeW::MontarMed(int item) {
  const TmedCollection& lista = NFe->Det.ObterItem(item).Prod.med;
  CamposNFe c(*this);
  for (int i = 0; i < lista.Count(); ++i) {
    const TmedCollectionItem& m = lista.ObterItem(i);
    Gerador.GerarGrupo("med", "K01");
    c.Campos(CamposMed(), m, [&](const TCampoNFe<TmedCollectionItem>& f) {
      if (f.texto != &TmedCollectionItem::cProdANVISA) return false;
      // The registration number, or the literal "ISENTO" for a medicine exempt from it.
      if (Trim(m.cProdANVISA) == kIsento)
        c.Texto(f.id, f.tag.texto, 6, 6, f.ocorrencia, kIsento, f.descricao);
      else
        c.Digitos(f.id, f.tag.texto, 13, 13, f.ocorrencia, m.cProdANVISA, f.descricao);
      return true;
    });
    Gerador.GerarGrupo("/med", "");
  }
  const int limite = c.Desde(4.00) ? 1 : 500;
  if (lista.Count() > limite) AlertarLimite("K01", "med", kDescItem, limite);
}

void TNFeW::MontarArma(int item) {
  const TarmaCollection& lista = NFe->Det.ObterItem(item).Prod.arma;
  CamposNFe c(*this);
  for (int i = 0; i < lista.Count(); ++i) {
    Gerador.GerarGrupo("arma", "L01");
    c.Campos(CamposArma(), lista.ObterItem(i));
    Gerador.GerarGrupo("/arma", "");
  }
  if (lista.Count() > 500) AlertarLimite("L01", "arma", kDescItem, 500);
}

// ---------------------------------------------------------------------------------------------
// Fuel

namespace {

// A subgroup of the fuel, written whole when one of its fields holds a value (a negative one
// included: it is written and the schema's check reports it, rather than lost).
template <class G>
void GrupoComValor(CamposNFe& c, const TTabelaCamposNFe<G>& t, const G& grupo, const char* id,
                   std::string_view fim) {
  if (!c.AlgumValor(t, grupo)) return;
  c.Gerador().GerarGrupo(NomeDoGrupo(t), id);
  c.Campos(t, grupo);
  c.Gerador().GerarGrupo(fim, "");
}

// Whether one of the group's money fields is above zero.
template <class G>
bool AlgumAcimaDeZero(const TTabelaCamposNFe<G>& t, const G& grupo) {
  for (const auto& f : t.campos)
    if (f.moeda && grupo.*f.moeda > Currency(0)) return true;
  return false;
}

}  // namespace

void TNFeW::MontarComb(int item) {
  const TComb& cb = NFe->Det.ObterItem(item).Prod.comb;
  CamposNFe c(*this);
  // A fuel given without its product code is still written, so that the missing code is
  // reported instead of the fuel being dropped.
  if (cb.cProdANP <= 0 && !c.AlgumValor(CamposComb(), cb) && !c.AlgumValor(CamposCIDE(), cb.CIDE) &&
      !c.AlgumValor(CamposEncerrante(), cb.encerrante) &&
      !c.AlgumValor(CamposICMSComb(), cb.ICMS) && !c.AlgumValor(CamposICMSInter(), cb.ICMSInter) &&
      !c.AlgumValor(CamposICMSCons(), cb.ICMSCons))
    return;
  const bool glp = cb.cProdANP == kProdutoGLP;
  // Before 2.00 the ICMS groups of the fuel, when they held values, took the place of the
  // consumer's state and of the pump readings.
  const bool gruposICMS =
      !c.Desde(2.00) && (AlgumAcimaDeZero(CamposICMSComb(), cb.ICMS) ||
                         AlgumAcimaDeZero(CamposICMSInter(), cb.ICMSInter) ||
                         AlgumAcimaDeZero(CamposICMSCons(), cb.ICMSCons));
  Gerador.GerarGrupo("comb", "L01");
  c.Campos(CamposComb(), cb, [&](const TCampoNFe<TComb>& f) {
    if (glp && (f.moeda == &TComb::pGLP || f.moeda == &TComb::pGNn || f.moeda == &TComb::pGNi)) {
      // The shares of a GLP are stated even when zero, with four decimals, unless the document
      // read had left the share out; a share of exactly 100% takes two decimals.
      const Currency valor = cb.*f.moeda;
      const TPresencaNoDocumento presenca = f.moeda == &TComb::pGLP   ? cb.pGLPPresenca
                                            : f.moeda == &TComb::pGNn ? cb.pGNnPresenca
                                                                      : cb.pGNiPresenca;
      const bool cem = valor == Currency(100);
      const int ocorrencia = cem || presenca == TPresencaNoDocumento::pdAusente ? 0 : 1;
      c.Decimal(cem ? ctDecimal2 : ctDecimal4, f.id, f.tag.texto, f.min, f.max, ocorrencia,
                valor, f.descricao);
      return true;
    }
    if (f.inteiro == &TComb::cProdANP) {
      c.Campo(f, cb);
      // Zero is no product of the agency's list: the code was not given.
      if (cb.cProdANP <= 0)
        Gerador.RegistrarAlerta(f.id, f.tag.texto, f.descricao, "Nenhum valor informado");
      return true;
    }
    if (f.texto == &TComb::CODIF) {
      // Written as given: a code holding more than digits is reported, not cut down.
      if (!Trim(cb.CODIF).empty())
        c.Digitos(f.id, f.tag.texto, f.min, f.max, 1, cb.CODIF, f.descricao);
      return true;
    }
    if (f.texto == &TComb::UFcons) {
      if (!gruposICMS) {
        c.Campo(f, cb);
        AlertarSeInvalido(ChecarSiglaUF(cb.UFcons), f.id, "UFcons", f.descricao);
      }
      return true;
    }
    return false;
  });
  MontarCIDE(item);
  if (gruposICMS) {
    MontarICMSComb(item);
    MontarICMSInter(item);
    MontarICMSCons(item);
  } else {
    MontarEncerrante(item);
  }
  Gerador.GerarGrupo("/comb", "");
}

void TNFeW::MontarCIDE(int item) {
  CamposNFe c(*this);
  GrupoComValor(c, CamposCIDE(), NFe->Det.ObterItem(item).Prod.comb.CIDE, "L105", "/CIDE");
}

void TNFeW::MontarEncerrante(int item) {
  CamposNFe c(*this);
  GrupoComValor(c, CamposEncerrante(), NFe->Det.ObterItem(item).Prod.comb.encerrante, "LA11",
                "/encerrante");
}

void TNFeW::MontarICMSComb(int item) {
  CamposNFe c(*this);
  Gerador.GerarGrupo("ICMSComb", "L109");
  c.Campos(CamposICMSComb(), NFe->Det.ObterItem(item).Prod.comb.ICMS);
  Gerador.GerarGrupo("/ICMSComb", "");
}

void TNFeW::MontarICMSInter(int item) {
  CamposNFe c(*this);
  GrupoComValor(c, CamposICMSInter(), NFe->Det.ObterItem(item).Prod.comb.ICMSInter, "L114",
                "/ICMSInter");
}

void TNFeW::MontarICMSCons(int item) {
  CamposNFe c(*this);
  const TICMSCons& i = NFe->Det.ObterItem(item).Prod.comb.ICMSCons;
  GrupoComValor(c, CamposICMSCons(), i, "L117", "/ICMSCons");
  if (c.AlgumValor(CamposICMSCons(), i))
    AlertarSeInvalido(ChecarSiglaUF(i.UFcons), "L120", "UFcons", kDescUFCons);
}

}  // namespace fiscorra::document
