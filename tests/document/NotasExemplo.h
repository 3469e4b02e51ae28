/*
 * Builds complete example documents by filling a TNFe in place through small helpers that each set
 * one group: identification, issuer, recipient, item, totals, payment and signature. NFe400,
 * NFCe400 and NFe310Servico call these helpers and then override what their model or layout needs.
 * The helpers share fixed numbers, so the totals match one ItemProduto item and the payment
 * matches vNF. Protocolo reads Ide, Emit and the signature, so it runs on a document that is
 * already built. NFeRica400 extends NFe400 with extra items, references and groups, and it
 * rewrites the totals and the payment.
 */
#pragma once
// Example documents for the writer's tests: each is complete and valid against the official
// schema of its layout, so a test changes only what it is about and can validate the result.

#include <string>

#include "core/Currency.h"
#include "core/DataHora.h"
#include "document/fcNFe.h"

namespace fiscorra::test {

using document::TNFe;
namespace core = fiscorra::core;

// A valid, made-up signature: the writer writes the block when all three values are set.
inline void AssinaturaFicticia(TNFe& nfe) {
  // Protocolo falls back to this same digest when the signature is empty, so the protocol's digVal
  // and the signature agree.
  nfe.signature.DigestValue = "q7z0sSIRG0pQ2FDo8iWJbT3GmQA=";
  nfe.signature.SignatureValue = "U2lnbmF0dXJlVmFsdWVGaWN0aWNpb1BhcmFUZXN0ZXM=";
  nfe.signature.X509Certificate = "Q2VydGlmaWNhZG9GaWN0aWNpb1BhcmFUZXN0ZXM=";
}

// The issuer's CNPJ also goes into the access key that Protocolo builds, so changing it changes
// the protocol's chNFe.
inline void Emitente(TNFe& nfe) {
  auto& e = nfe.Emit;
  e.CNPJCPF = "78393592000146";
  e.xNome = "Empresa de Teste Ltda";
  e.xFant = "Teste";
  e.IE = "110042490114";
  e.CRT = core::TfcCRT::crtRegimeNormal;
  auto& a = e.EnderEmit;
  a.xLgr = "Rua das Flores";
  a.nro = "100";
  a.xBairro = "Centro";
  a.cMun = 3550308;
  a.xMun = "Sao Paulo";
  a.UF = "SP";
  // The CEP is held as an integer, so a code with a leading zero is stored without it.
  a.CEP = 1001000;
  a.cPais = 1058;
  a.xPais = "BRASIL";
  a.fone = "1133334444";
}

// Sets the layout version before the rest of ide.
inline void Identificacao(TNFe& nfe, int modelo, double versao) {
  nfe.infNFe.SetVersao(versao);
  auto& i = nfe.Ide;
  // cUF, cNF, serie, nNF, dEmi and modelo below are the fields Protocolo feeds into the access
  // key.
  i.cUF = 35;
  i.cNF = 2819069;
  i.natOp = "Venda de mercadoria";
  i.modelo = modelo;
  i.serie = 1;
  i.nNF = 604;
  i.dEmi = core::CodificarDataHora(2019, 5, 10, 14, 30, 0);
  i.tpNF = core::TfcTipoNFe::tnSaida;
  i.idDest = core::TfcDestinoOperacao::doInterna;
  i.cMunFG = 3550308;
  // The model picks the print type and the final-consumer flag: 65 gives tiNFCe and
  // cfConsumidorFinal, and 55 gives tiRetrato and cfNao.
  i.tpImp = modelo == 65 ? core::TfcTipoImpressao::tiNFCe : core::TfcTipoImpressao::tiRetrato;
  i.tpEmis = core::TfcTipoEmissao::teNormal;
  // Every example is issued in the homologation environment, and Protocolo copies this value.
  i.tpAmb = core::TfcTipoAmbiente::taHomologacao;
  i.finNFe = core::TfcFinalidadeNFe::fnNormal;
  i.indFinal = modelo == 65 ? core::TfcConsumidorFinal::cfConsumidorFinal
                            : core::TfcConsumidorFinal::cfNao;
  i.indPres = core::TfcPresencaComprador::pcPresencial;
  i.procEmi = core::TfcProcessoEmissao::peAplicativoContribuinte;
  i.verProc = "Fiscorra 1.0";
}

inline void Destinatario(TNFe& nfe) {
  auto& d = nfe.Dest;
  d.CNPJCPF = "11222333000181";
  d.xNome = "Cliente de Teste SA";
  d.indIEDest = core::TfcindIEDest::inContribuinte;
  d.IE = "110042490114";
  auto& a = d.EnderDest;
  a.xLgr = "Avenida Brasil";
  a.nro = "2000";
  a.xBairro = "Jardins";
  a.cMun = 3550308;
  a.xMun = "Sao Paulo";
  a.UF = "SP";
  a.CEP = 1310000;
  a.cPais = 1058;
  a.xPais = "BRASIL";
}

// One product item taxed by ICMS 00, PIS and COFINS by rate.
inline document::TDetCollectionItem& ItemProduto(TNFe& nfe) {
  // Incluir appends the new item, so Count() after it is the item's 1-based number: the first call
  // gives nItem 1 and the fourth gives 4.
  auto& det = nfe.Det.Incluir();
  auto& p = det.Prod;
  p.nItem = nfe.Det.Count();
  p.cProd = "001";
  p.cEAN = "SEM GTIN";
  p.xProd = "Produto de teste";
  p.NCM = "84713012";
  p.CFOP = "5102";
  p.uCom = "UN";
  // 2 units at 50 give vProd 100, which every tax base below repeats.
  p.qCom = core::Currency(2);
  p.vUnCom = 50;
  p.vProd = core::Currency(100);
  p.cEANTrib = "SEM GTIN";
  p.uTrib = "UN";
  p.qTrib = core::Currency(2);
  p.vUnTrib = 50;
  p.IndTot = core::TfcIndicadorTotal::itSomaTotalNFe;
  auto& icms = det.Imposto.ICMS;
  icms.orig = core::TfcOrigemMercadoria::oeNacional;
  icms.CST = core::TfcCSTIcms::cst00;
  icms.modBC = core::TfcDeterminacaoBaseIcms::dbiValorOperacao;
  icms.vBC = core::Currency(100);
  // 18% of the 100 base gives vICMS 18. In the same way, PIS at 1.65% gives 1.65 and COFINS at
  // 7.6% gives 7.6.
  icms.pICMS = core::Currency(18);
  icms.vICMS = core::Currency(18);
  det.Imposto.PIS.CST = core::TfcCstPis::pis01;
  det.Imposto.PIS.vBC = core::Currency(100);
  det.Imposto.PIS.pPIS = core::Currency(1.65);
  det.Imposto.PIS.vPIS = core::Currency(1.65);
  det.Imposto.COFINS.CST = core::TfcCstCofins::cof01;
  det.Imposto.COFINS.vBC = core::Currency(100);
  det.Imposto.COFINS.pCOFINS = core::Currency(7.6);
  det.Imposto.COFINS.vCOFINS = core::Currency(7.6);
  // Returns the item so that callers can turn it into another kind, as NFe310Servico and
  // NFeRica400 do.
  return det;
}

// The totals fit exactly one ItemProduto item. A document with more items must overwrite them, as
// NFeRica400 does.
inline void Totais(TNFe& nfe) {
  auto& t = nfe.Total.ICMSTot;
  t.vBC = core::Currency(100);
  t.vICMS = core::Currency(18);
  t.vProd = core::Currency(100);
  t.vPIS = core::Currency(1.65);
  t.vCOFINS = core::Currency(7.6);
  // vNF is set equal to vProd, so a single payment of 100 covers the note.
  t.vNF = core::Currency(100);
  nfe.Transp.modFrete = core::TfcModalidadeFrete::mfSemFrete;
}

inline void PagamentoDinheiro(TNFe& nfe, core::Currency valor) {
  // Appends, so each call adds one more payment.
  auto& p = nfe.pag.Incluir();
  p.tPag = core::TfcFormaPagamento::fpDinheiro;
  p.vPag = valor;
}

// NF-e (model 55), layout 4.00, one item, one payment.
inline void NFe400(TNFe& nfe) {
  Identificacao(nfe, 55, 4.0);
  Emitente(nfe);
  Destinatario(nfe);
  ItemProduto(nfe);
  Totais(nfe);
  // The payment of 100 equals the vNF that Totais set.
  PagamentoDinheiro(nfe, core::Currency(100));
  AssinaturaFicticia(nfe);
}

// NFC-e (model 65), layout 4.00, consumer not identified, QR code and address of the query.
inline void NFCe400(TNFe& nfe) {
  // Model 65 makes Identificacao choose the NFC-e print type and the final-consumer flag. No
  // recipient is filled.
  Identificacao(nfe, 65, 4.0);
  Emitente(nfe);
  ItemProduto(nfe);
  Totais(nfe);
  PagamentoDinheiro(nfe, core::Currency(100));
  // The QR code and the query address are fixed text, not built from the fields above, so changing
  // the issuer or the numbering leaves them unchanged.
  nfe.infNFeSupl.qrCode =
      "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/"
      "ConsultaQRCode.aspx?p=35190578393592000146650010000006041028190697|2|2|1|"
      "0123456789ABCDEF0123456789ABCDEF01234567";
  nfe.infNFeSupl.urlChave = "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica";
  AssinaturaFicticia(nfe);
}

// NF-e, layout 3.10, with one service item (ISSQN, no ICMS).
inline void NFe310Servico(TNFe& nfe) {
  // In layout 3.10 indPag is set in ide. NFeRica400, for 4.00, sets it on the payment instead.
  Identificacao(nfe, 55, 3.10);
  nfe.Ide.indPag = core::TfcIndicadorPagamento::ipVista;
  Emitente(nfe);
  nfe.Emit.IM = "12345";
  nfe.Emit.CNAE = "6201501";
  Destinatario(nfe);
  // Reuses the taxed product item and turns it into a service by replacing its NCM, CFOP and
  // description. PIS and COFINS stay as ItemProduto set them.
  auto& det = ItemProduto(nfe);
  det.Prod.NCM = "00";
  det.Prod.CFOP = "5933";
  det.Prod.xProd = "Servico de teste";
  det.Prod.cEAN.clear();  // "SEM GTIN" arrived with layout 4.00
  det.Prod.cEANTrib.clear();
  // A default TICMS drops the ICMS data ItemProduto set, and ISSQN takes its place.
  det.Imposto.ICMS = document::TICMS();
  auto& iss = det.Imposto.ISSQN;
  iss.vBC = core::Currency(100);
  // 5% of the 100 base gives vISSQN 5, repeated as vISS in the service totals.
  iss.vAliq = core::Currency(5);
  iss.vISSQN = core::Currency(5);
  iss.cMunFG = 3550308;
  iss.cListServ = "14.01";
  iss.indISS = core::TfcindISS::iiExigivel;
  iss.indIncentivo = core::TfcindIncentivo::iiNao;
  // Totais fills the one-item values, then the ICMS base, ICMS and product totals are zeroed
  // because the item's 100 counts as service in ISSQNtot. vNF stays 100.
  Totais(nfe);
  nfe.Total.ICMSTot.vBC = core::Currency(0);
  nfe.Total.ICMSTot.vICMS = core::Currency(0);
  nfe.Total.ICMSTot.vProd = core::Currency(0);
  auto& st = nfe.Total.ISSQNtot;
  st.vServ = core::Currency(100);
  st.vBC = core::Currency(100);
  st.vISS = core::Currency(5);
  st.dCompet = core::CodificarData(2019, 5, 10);
  AssinaturaFicticia(nfe);
}

}  // namespace fiscorra::test

#include "core/FscDFeUtil.h"
#include "core/Numero.h"

namespace fiscorra::test {

// Authorisation protocol of the document as the writer will key it (its own key and its
// signature's digest), so that the writer wraps the document in nfeProc and the protocol is
// the document's own.
inline void Protocolo(TNFe& nfe) {
  // Reads Ide, Emit and the signature, so call it after the example is built and after any change
  // to those fields.
  auto& p = nfe.procNFe;
  p.tpAmb = nfe.Ide.tpAmb;
  p.verAplic = "SP_NFE_PL009_V4";
  std::int64_t tpEmis = 1;
  // MontarChaveAcesso takes the emission type as an int, so its text code is parsed back into an
  // integer. The variable starts at 1.
  core::LerInteiro(core::TipoEmissaoParaStr(nfe.Ide.tpEmis), tpEmis);
  p.chNFe = core::MontarChaveAcesso(nfe.Ide.cUF, nfe.Emit.CNPJCPF, nfe.Ide.serie, nfe.Ide.dEmi,
                                    nfe.Ide.nNF, static_cast<int>(tpEmis), nfe.Ide.cNF,
                                    nfe.Ide.modelo);
  p.dhRecbto = core::CodificarDataHora(2019, 5, 10, 14, 31, 5);
  p.nProt = "135190000000001";
  // Uses the same digest AssinaturaFicticia sets when the document is not yet signed, so the
  // protocol matches a later fictitious signature.
  p.digVal = nfe.signature.DigestValue.empty() ? "q7z0sSIRG0pQ2FDo8iWJbT3GmQA="
                                               : nfe.signature.DigestValue;
  p.cStat = 100;
  p.xMotivo = "Autorizado o uso da NF-e";
}

// A new vehicle sold by a dealer, every field in the layout's range.
inline void VeiculoNovo(document::TveicProd& v) {
  v.tpOP = core::TfcTipoOperacao::toVendaConcessionaria;
  v.chassi = "9BWZZZ377VT004251";
  v.cCor = "1";
  v.xCor = "Branco";
  v.pot = "100";
  v.Cilin = "1600";
  v.pesoL = "1000";
  v.pesoB = "1200";
  v.nSerie = "123456789";
  v.tpComb = "16";
  v.nMotor = "MOTOR123";
  v.CMT = "1500.0000";
  v.dist = "2600";
  v.anoMod = 2019;
  v.anoFab = 2019;
  v.tpPint = "M";
  v.tpVeic = 6;
  v.espVeic = 1;
  v.VIN = "N";
  v.condVeic = core::TfcCondicaoVeiculo::cvAcabado;
  v.cMod = "123456";
  v.cCorDENATRAN = "01";
  v.lota = 5;
  v.tpRest = 0;
}

// NF-e 4.00 with one element in every list of the layout (nested lists included) and every
// optional group that a list or a choice of the schema allows beside the others.
inline void NFeRica400(TNFe& nfe) {
  // Starts from NFe400, so item 0 already exists for ObterItem(0), and a cash payment exists that
  // is cleared further down.
  NFe400(nfe);
  const core::TDateTime dia = core::CodificarData(2019, 5, 2);
  // This one key is used both as refNFe and as the export record's chNFe.
  const std::string chaveRef =
      core::MontarChaveAcesso(35, "78393592000146", 1, dia, 603, 1, 12345678, 55);

  // Five entries, each filling a different kind of reference that the NFref choice allows.
  auto& r1 = nfe.Ide.NFref.Incluir();
  r1.refNFe = chaveRef;
  auto& r2 = nfe.Ide.NFref.Incluir();
  r2.RefNF.cUF = 35;
  r2.RefNF.AAMM = "1905";
  r2.RefNF.CNPJ = "11222333000181";
  r2.RefNF.modelo = 1;
  r2.RefNF.serie = 1;
  r2.RefNF.nNF = 10;
  auto& r3 = nfe.Ide.NFref.Incluir();
  r3.RefNFP.cUF = 35;
  r3.RefNFP.AAMM = "1905";
  r3.RefNFP.CNPJCPF = "12345678909";
  r3.RefNFP.IE = "ISENTO";
  r3.RefNFP.modelo = "04";
  r3.RefNFP.serie = 1;
  r3.RefNFP.nNF = 11;
  auto& r4 = nfe.Ide.NFref.Incluir();
  r4.refCTe = core::MontarChaveAcesso(35, "11222333000181", 1, dia, 77, 1, 7654321, 57);
  auto& r5 = nfe.Ide.NFref.Incluir();
  r5.RefECF.modelo = core::TfcECFModRef::ECFModRef2D;
  r5.RefECF.nECF = "001";
  r5.RefECF.nCOO = "000123";

  auto& ret = nfe.Retirada;
  ret.CNPJCPF = "11222333000181";
  ret.xLgr = "Rua da Retirada";
  ret.nro = "1";
  ret.xBairro = "Centro";
  ret.cMun = 3550308;
  ret.xMun = "Sao Paulo";
  ret.UF = "SP";
  auto& ent = nfe.Entrega;
  ent.CNPJCPF = "12345678909";
  ent.xLgr = "Rua da Entrega";
  ent.nro = "2";
  ent.xBairro = "Centro";
  ent.cMun = 3550308;
  ent.xMun = "Sao Paulo";
  ent.UF = "SP";
  nfe.autXML.Incluir().CNPJCPF = "11222333000181";

  // Item 1: import declaration with its addition, export, batch, medicine and NVE.
  auto& p1 = nfe.Det.ObterItem(0).Prod;
  p1.NVE.Incluir().NVE = "AA0001";
  auto& di = p1.DI.Incluir();
  di.nDi = "191234567890";
  di.dDi = dia;
  di.xLocDesemb = "Santos";
  di.UFDesemb = "SP";
  di.dDesemb = dia;
  di.tpViaTransp = core::TfcTipoViaTransp::tvMaritima;
  di.vAFRMM = 10;
  di.tpIntermedio = core::TfcTipoIntermedio::tiContaPropria;
  di.cExportador = "EXP1";
  auto& adi = di.adi.Incluir();
  adi.nAdicao = 1;
  adi.nSeqAdi = 1;
  adi.cFabricante = "FAB1";
  auto& ex = p1.detExport.Incluir();
  ex.nDraw = "20190000007";
  ex.nRE = "190000000001";
  ex.chNFe = chaveRef;
  ex.qExport = 1;
  auto& lote = p1.rastro.Incluir();
  lote.nLote = "L1";
  lote.qLote = 1;
  lote.dFab = dia;
  lote.dVal = core::CodificarData(2021, 5, 2);
  auto& med = p1.med.Incluir();
  med.cProdANVISA = "1234567890123";
  med.vPMC = 60;

  // Item 2: a new vehicle.
  auto& p2 = ItemProduto(nfe).Prod;
  VeiculoNovo(p2.veicProd);

  // Item 3: a firearm.
  auto& arma = ItemProduto(nfe).Prod.arma.Incluir();
  arma.tpArma = core::TfcTipoArma::taUsoPermitido;
  arma.nSerie = "A1";
  arma.nCano = "C1";
  arma.descr = "Arma de teste";

  // Item 4: fuel with CIDE and the pump readings.
  auto& c = ItemProduto(nfe).Prod.comb;
  c.cProdANP = 320102001;
  c.descANP = "GASOLINA C COMUM";
  c.UFcons = "SP";
  // 10 units at 0.1 give vCIDE 1. The pump readings from 1000 to 1010 span the same 10.
  c.CIDE.qBCProd = 10;
  c.CIDE.vAliqProd = core::Currency(0.1);
  c.CIDE.vCIDE = 1;
  c.encerrante.nBico = 1;
  c.encerrante.nTanque = 1;
  c.encerrante.vEncIni = 1000;
  c.encerrante.vEncFin = 1010;

  auto& t = nfe.Total.ICMSTot;
  // There are four identical items, so each total is four times ItemProduto's: base and products
  // 400, ICMS 4×18=72, PIS 4×1.65=6.6, COFINS 4×7.6=30.4.
  t.vBC = 400;
  t.vICMS = 72;
  t.vProd = 400;
  t.vPIS = core::Currency(6.6);
  t.vCOFINS = core::Currency(30.4);
  t.vNF = 400;

  auto& tr = nfe.Transp;
  tr.modFrete = core::TfcModalidadeFrete::mfContaEmitente;
  tr.Transporta.CNPJCPF = "11222333000181";
  tr.Transporta.xNome = "Transportes";
  tr.Transporta.UF = "SP";
  tr.retTransp.vServ = 10;
  tr.retTransp.vBCRet = 10;
  tr.retTransp.pICMSRet = 12;
  // 12% of the 10 retained gives 1.2.
  tr.retTransp.vICMSRet = core::Currency(1.2);
  tr.retTransp.CFOP = "5352";
  tr.retTransp.cMunFG = 3550308;
  tr.veicTransp.placa = "ABC1234";
  tr.veicTransp.UF = "SP";
  auto& reb = tr.Reboque.Incluir();
  reb.placa = "XYZ9876";
  reb.UF = "PR";
  auto& vol = tr.Vol.Incluir();
  vol.qVol = 1;
  vol.esp = "Caixa";
  vol.pesoL = 1;
  vol.pesoB = 2;
  vol.Lacres.Incluir().nLacre = "L1";

  nfe.Cobr.Fat.nFat = "1";
  // The invoice, its single installment and the payment all equal vNF 400.
  nfe.Cobr.Fat.vOrig = 400;
  nfe.Cobr.Fat.vLiq = 400;
  auto& dup = nfe.Cobr.Dup.Incluir();
  dup.nDup = "001";
  dup.dVenc = core::CodificarData(2019, 6, 10);
  dup.vDup = 400;

  // Removes the cash payment of 100 from NFe400, so the only payment is this card payment of 400.
  nfe.pag.Clear();
  auto& pg = nfe.pag.Incluir();
  pg.indPag = core::TfcIndicadorPagamento::ipPrazo;
  pg.tPag = core::TfcFormaPagamento::fpCartaoCredito;
  pg.vPag = 400;
  pg.tpIntegra = core::TtpIntegra::tiPagIntegrado;
  pg.CNPJ = "11222333000181";
  pg.tBand = core::TfcBandeiraCartao::bcVisa;
  pg.cAut = "AUT1";

  auto& ad = nfe.InfAdic;
  ad.infCpl = "Informacoes complementares";
  auto& oc = ad.obsCont.Incluir();
  oc.xCampo = "Campo";
  oc.xTexto = "Texto";
  auto& of = ad.obsFisco.Incluir();
  of.xCampo = "Fisco";
  of.xTexto = "Texto";
  auto& pr = ad.procRef.Incluir();
  pr.nProc = "123";
  pr.indProc = core::TfcIndicadorProcesso::ipSEFAZ;

  nfe.exporta.UFSaidaPais = "SP";
  nfe.exporta.xLocExporta = "Santos";
  nfe.compra.xPed = "P1";
  auto& cana = nfe.cana;
  cana.safra = "2018/2019";
  cana.ref = "05/2019";
  auto& fd = cana.fordia.Incluir();
  fd.dia = 1;
  fd.qtde = 1;
  cana.qTotMes = 1;
  cana.qTotAnt = 0;
  // The overall total is this month's 1 plus the earlier 0.
  cana.qTotGer = 1;
  auto& de = cana.deduc.Incluir();
  de.xDed = "Taxa";
  de.vDed = 1;
  cana.vFor = 10;
  cana.vTotDed = 1;
  // 10 supplied minus the 1 deducted gives the net 9.
  cana.vLiqFor = 9;

  auto& rt = nfe.infRespTec;
  rt.CNPJ = "11222333000181";
  rt.xContato = "Contato";
  rt.email = "tecnico@exemplo.com.br";
  rt.fone = "1133334444";
}

}  // namespace fiscorra::test
