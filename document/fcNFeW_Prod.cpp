// NF-e writer: the items (det) with their product group and its subgroups.

#include "core/FscDFeUtil.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "core/Numero.h"
#include "core/fcAuxiliar.h"
#include "core/fcConversaoNFe.h"
#include "document/fcNFeW.h"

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
constexpr const char* kDescANVISA = "Código de Produto da ANVISA";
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
  if (Trim(v.chassi).empty()) return;
  const double versao = Versao();
  Gerador.GerarGrupo("veicProd", "J01");
  Gerador.GerarCampo(ctTexto, "J02", "tpOp", 1, 1, 1, TipoOperacaoParaStr(v.tpOP),
                     "Tipo da operação");
  Gerador.GerarCampo(ctTexto, "J03", "chassi", 17, 17, 1, v.chassi, "Número do chassi");
  // Each maker's own colour code, of one to four characters.
  Gerador.GerarCampo(ctTexto, "J04", "cCor", 1, 4, 1, v.cCor, "Cor do Veículo");
  Gerador.GerarCampo(ctTexto, "J05", "xCor", 1, 40, 1, v.xCor, "Descrição da Cor");
  Gerador.GerarCampo(ctTexto, "J06", "pot", 1, 4, 1, v.pot, "Potência Motor");
  Gerador.GerarCampo(ctTexto, "J07", versao < 2.00 ? "CM3" : "cilin", 1, 4, 1, v.Cilin,
                     "Cilindradas");
  Gerador.GerarCampo(ctTexto, "J08", "pesoL", 0, 9, 1, v.pesoL, "Peso Líquido (em kg)");
  Gerador.GerarCampo(ctTexto, "J09", "pesoB", 0, 9, 1, v.pesoB, "Peso Bruto (em kg)");
  Gerador.GerarCampo(ctTexto, "J10", "nSerie", 0, 9, 1, v.nSerie, "Número de série");
  Gerador.GerarCampo(ctTexto, "J11", "tpComb", 2, 2, 1, v.tpComb, "Tipo de combustível");
  Gerador.GerarCampo(ctTexto, "J12", "nMotor", 0, 21, 1, v.nMotor, "Número de Motor");
  Gerador.GerarCampo(ctTexto, "J13", versao < 2.00 ? "CMKG" : "CMT", 1, 9, 1, v.CMT,
                     "Capacidade Máxima de Tração");
  Gerador.GerarCampo(ctTexto, "J14", "dist", 0, 4, 1, v.dist, "Distância entre os eixos");
  Gerador.GerarCampo(ctInteiro, "J16", "anoMod", 0, 4, 1, v.anoMod, "Ano do Modelo de Fabricação");
  Gerador.GerarCampo(ctInteiro, "J17", "anoFab", 0, 4, 1, v.anoFab, "Ano de Fabricação");
  Gerador.GerarCampo(ctTexto, "J18", "tpPint", 0, 1, 1, v.tpPint, "Tipo de Pintura");
  Gerador.GerarCampo(ctInteiro, "J19", "tpVeic", 0, 2, 1, v.tpVeic, "Tipo de Veículo");
  Gerador.GerarCampo(ctInteiro, "J20", "espVeic", 0, 1, 1, v.espVeic, "Espécie de veículo");
  Gerador.GerarCampo(ctTexto, "J21", "VIN", 0, 1, 1, v.VIN, "Condição do VIN");
  Gerador.GerarCampo(ctTexto, "J22", "condVeic", 0, 1, 1, CondicaoVeiculoParaStr(v.condVeic),
                     "Condições do Veículo");
  Gerador.GerarCampo(ctTexto, "J23", "cMod", 0, 6, 1, v.cMod, "Modelo do Veículo");
  if (versao >= 2.00) {
    Gerador.GerarCampo(ctTexto, "J24", "cCorDENATRAN", 0, 2, 1, v.cCorDENATRAN,
                       "Código da Cor DENATRAN");
    Gerador.GerarCampo(ctInteiro, "J25", "lota", 1, 3, 1, v.lota, "Indicador de lotação");
    Gerador.GerarCampo(ctInteiro, "J26", "tpRest", 1, 1, 1, v.tpRest, "Restrição");
  }
  Gerador.GerarGrupo("/veicProd", "");
}

void TNFeW::MontarMed(int item) {
  const TmedCollection& lista = NFe->Det.ObterItem(item).Prod.med;
  const bool v400 = Versao() >= 4.00;
  for (int i = 0; i < lista.Count(); ++i) {
    const TmedCollectionItem& m = lista.ObterItem(i);
    Gerador.GerarGrupo("med", "K01");
    if (v400) {
      // The registration number, or the literal "ISENTO" for a medicine exempt from it.
      if (Trim(m.cProdANVISA) == kIsento)
        Gerador.GerarCampo(ctTexto, "K01a", "cProdANVISA", 6, 6, 1, kIsento, kDescANVISA);
      else
        Gerador.GerarCampo(ctDigitos, "K01a", "cProdANVISA", 13, 13, 1, m.cProdANVISA,
                           kDescANVISA);
      Gerador.GerarCampo(ctTexto, "K01b", "xMotivoIsencao", 1, 255, 0, m.xMotivoIsencao,
                         kDescANVISA);
    } else {
      Gerador.GerarCampo(ctTexto, "K02", "nLote", 1, 20, 1, m.nLote, kDescLote);
      Gerador.GerarCampo(ctDecimal3, "K03", "qLote", 0, 11, 1, m.qLote, kDescQLote);
      Gerador.GerarCampo(ctData, "K04", "dFab", 10, 10, 1, m.dFab, kDescFab);
      Gerador.GerarCampo(ctData, "K05", "dVal", 10, 10, 1, m.dVal, kDescVal);
    }
    Gerador.GerarCampo(ctDecimal2, "K06", "vPMC", 0, 15, 1, m.vPMC, "Preço Máximo ao Consumidor");
    Gerador.GerarGrupo("/med", "");
  }
  const int limite = v400 ? 1 : 500;
  if (lista.Count() > limite) AlertarLimite("K01", "med", kDescItem, limite);
}

void TNFeW::MontarArma(int item) {
  const TarmaCollection& lista = NFe->Det.ObterItem(item).Prod.arma;
  for (int i = 0; i < lista.Count(); ++i) {
    const TarmaCollectionItem& a = lista.ObterItem(i);
    Gerador.GerarGrupo("arma", "L01");
    Gerador.GerarCampo(ctTexto, "L02", "tpArma", 1, 1, 1, TipoArmaParaStr(a.tpArma),
                       "Indicador do tipo de arma de fogo");
    Gerador.GerarCampo(ctTexto, "L03", "nSerie", 1, 15, 1, a.nSerie, "Número de série");
    Gerador.GerarCampo(ctTexto, "L04", "nCano", 1, 15, 1, a.nCano, "Numero de série do cano");
    Gerador.GerarCampo(ctTexto, "L05", "descr", 1, 256, 1, a.descr, "Descrição completa");
    Gerador.GerarGrupo("/arma", "");
  }
  if (lista.Count() > 500) AlertarLimite("L01", "arma", kDescItem, 500);
}

// ---------------------------------------------------------------------------------------------
// Fuel

void TNFeW::MontarComb(int item) {
  const TComb& c = NFe->Det.ObterItem(item).Prod.comb;
  if (c.cProdANP <= 0) return;
  const double versao = Versao();
  Gerador.GerarGrupo("comb", "L01");
  Gerador.GerarCampo(ctInteiro, "L102", "cProdANP", 9, 9, 1, c.cProdANP, "Código do produto ANP");
  if (versao >= 4.00) {
    Gerador.GerarCampo(ctTexto, "LA03", "descANP", 2, 95, 1, c.descANP,
                       "Descrição do produto conforme ANP");
    if (c.cProdANP == kProdutoGLP) {
      // A share of exactly 100% is written with two decimals and may be left out; any other
      // share is required, with four decimals.
      auto percentual = [&](const char* id, const char* tag, Currency valor, const char* desc) {
        const bool cem = valor == Currency(100);
        Gerador.GerarCampo(cem ? ctDecimal2 : ctDecimal4, id, tag, 1, 7, cem ? 0 : 1, valor, desc);
      };
      percentual("LA03a", "pGLP", c.pGLP, "Percentual do GLP derivado do petróleo no produto GLP");
      percentual("LA03b", "pGNn", c.pGNn,
                 "Percentual de Gás Natural Nacional – GLGNn para o produto GLP");
      percentual("LA03c", "pGNi", c.pGNi,
                 "Percentual de Gás Natural Importado – GLGNi para o produto GLP");
      Gerador.GerarCampo(ctDecimal2, "LA03d", "vPart", 1, 15, 0, c.vPart, "Valor de partida");
    }
  } else {
    Gerador.GerarCampo(ctDecimal4, "L102a", "pMixGN", 0, 6, 0, c.pMixGN,
                       "Percentual de Gás Natural");
  }
  if (!Trim(c.CODIF).empty())
    Gerador.GerarCampo(ctDigitos, "L103", "CODIF", 0, 21, 1, c.CODIF,
                       "Código de autorização / registro do CODIF");
  if (c.qTemp != Currency(0))
    Gerador.GerarCampo(ctDecimal4, "L104", "qTemp", 1, 16, 1, c.qTemp,
                       "Quantidade de combustível faturada à temperatura ambiente.");
  const bool comValoresICMS =
      c.ICMS.vBCICMS > 0 || c.ICMS.vICMS > 0 || c.ICMS.vBCICMSST > 0 || c.ICMS.vICMSST > 0 ||
      c.ICMSInter.vBCICMSSTDest > 0 || c.ICMSInter.vICMSSTDest > 0 ||
      c.ICMSCons.vBCICMSSTCons > 0 || c.ICMSCons.vICMSSTCons > 0;
  if (versao >= 2.00 || !comValoresICMS) {
    Gerador.GerarCampo(ctTexto, "L120", "UFCons", 2, 2, 1, c.UFcons, kDescUFCons);
    AlertarSeInvalido(ChecarSiglaUF(c.UFcons), "L120", "UFcons", kDescUFCons);
    MontarCIDE(item);
    if (c.encerrante.nBico > 0) MontarEncerrante(item);
  } else {
    MontarCIDE(item);
    MontarICMSComb(item);
    MontarICMSInter(item);
    MontarICMSCons(item);
  }
  Gerador.GerarGrupo("/comb", "");
}

void TNFeW::MontarCIDE(int item) {
  const TCIDE& cide = NFe->Det.ObterItem(item).Prod.comb.CIDE;
  if (!(cide.qBCProd > 0 || cide.vAliqProd > 0 || cide.vCIDE > 0)) return;
  Gerador.GerarGrupo("CIDE", "L105");
  Gerador.GerarCampo(ctDecimal4, "L106", "qBCProd", 1, 16, 1, cide.qBCProd, "BC da CIDE");
  Gerador.GerarCampo(ctDecimal4, "L107", "vAliqProd", 1, 15, 1, cide.vAliqProd,
                     "Valor da alíquota (em reais)");
  Gerador.GerarCampo(ctDecimal2, "L108", "vCIDE", 1, 15, 1, cide.vCIDE, "Valor da CIDE");
  Gerador.GerarGrupo("/CIDE", "");
}

void TNFeW::MontarEncerrante(int item) {
  const Tencerrante& e = NFe->Det.ObterItem(item).Prod.comb.encerrante;
  Gerador.GerarGrupo("encerrante", "LA11");
  Gerador.GerarCampo(ctInteiro, "LA12", "nBico", 1, 3, 1, e.nBico,
                     "Número de identificação do bico");
  Gerador.GerarCampo(ctInteiro, "LA13", "nBomba", 1, 3, 0, e.nBomba,
                     "Número de identificação da bomba");
  Gerador.GerarCampo(ctInteiro, "LA14", "nTanque", 1, 3, 1, e.nTanque,
                     "Número de identificação do tanque");
  Gerador.GerarCampo(ctDecimal3, "LA15", "vEncIni", 1, 15, 1, e.vEncIni,
                     "Valor do Encerrante no início do abastecimento");
  Gerador.GerarCampo(ctDecimal3, "LA16", "vEncFin", 1, 15, 1, e.vEncFin,
                     "Valor do Encerrante no final do abastecimento");
  Gerador.GerarGrupo("/encerrante", "");
}

void TNFeW::MontarICMSComb(int item) {
  const TICMSComb& i = NFe->Det.ObterItem(item).Prod.comb.ICMS;
  Gerador.GerarGrupo("ICMSComb", "L109");
  Gerador.GerarCampo(ctDecimal2, "L110", "vBCICMS", 1, 15, 1, i.vBCICMS, "BC do ICMS");
  Gerador.GerarCampo(ctDecimal2, "L111", "vICMS", 1, 15, 1, i.vICMS, "Valor do ICMS");
  Gerador.GerarCampo(ctDecimal2, "L112", "vBCICMSST", 1, 15, 1, i.vBCICMSST,
                     "BC do ICMS ST retido");
  Gerador.GerarCampo(ctDecimal2, "L113", "vICMSST", 1, 15, 1, i.vICMSST,
                     "Valor do ICMS Substituição Tributaria");
  Gerador.GerarGrupo("/ICMSComb", "");
}

void TNFeW::MontarICMSInter(int item) {
  const TICMSInter& i = NFe->Det.ObterItem(item).Prod.comb.ICMSInter;
  if (!(i.vBCICMSSTDest > 0 || i.vICMSSTDest > 0)) return;
  Gerador.GerarGrupo("ICMSInter", "L114");
  Gerador.GerarCampo(ctDecimal2, "L115", "vBCICMSSTDest", 1, 15, 1, i.vBCICMSSTDest,
                     "BC do ICMS ST da UF de destino");
  Gerador.GerarCampo(ctDecimal2, "L116", "vICMSSTDest", 1, 15, 1, i.vICMSSTDest,
                     "Valor do ICMS Substituição Tributaria da UF de Destino");
  Gerador.GerarGrupo("/ICMSInter", "");
}

void TNFeW::MontarICMSCons(int item) {
  const TICMSCons& i = NFe->Det.ObterItem(item).Prod.comb.ICMSCons;
  if (!(i.vBCICMSSTCons > 0 || i.vICMSSTCons > 0 || !Trim(i.UFcons).empty())) return;
  Gerador.GerarGrupo("ICMSCons", "L117");
  Gerador.GerarCampo(ctDecimal2, "L118", "vBCICMSSTCons", 1, 15, 1, i.vBCICMSSTCons,
                     "Valor do ICMS ST da UF de consumo");
  Gerador.GerarCampo(ctDecimal2, "L119", "vICMSSTCons", 1, 15, 1, i.vICMSSTCons,
                     "Valor do ICMS Substituição Tributaria da UF de Consumo");
  Gerador.GerarCampo(ctTexto, "L120", "UFCons", 2, 2, 1, i.UFcons, kDescUFCons);
  AlertarSeInvalido(ChecarSiglaUF(i.UFcons), "L120", "UFcons", kDescUFCons);
  Gerador.GerarGrupo("/ICMSCons", "");
}

}  // namespace fiscorra::document
