/*
 * Tests for the NF-e document model: what a new TNFe holds, how the stored version is read and
 * printed, how fuel codes become descriptions, deep copying through CopiarDe and the copy
 * constructor, assigning whole lists, whether references from Incluir stay valid, and range checks
 * in ObterItem. Preencher puts distinct values into every group and list, nested ones included,
 * and Conferir checks all of them. The copy test runs that same check on the source, on each copy,
 * and again on the source after the copy is changed. A concept with static_asserts checks at
 * compile time that CopiarDe accepts only its own class.
 */
#include "document/fcNFe.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace fiscorra;
using namespace fiscorra::document;
using core::Currency;

namespace {

// Parses text with Currency::Ler. A failed parse is recorded as a non-fatal failure that names the
// text, and whatever c holds afterwards is still returned, so the test keeps running.
Currency Moeda(const char* texto) {
  Currency c;
  EXPECT_TRUE(Currency::Ler(texto, c)) << texto;
  return c;
}

// A document with at least one element in every list, nested lists included, and distinctive
// values at every level.
void Preencher(TNFe& nfe) {
  nfe.infNFe.ID = "NFe35240512345678000195650010000001231000001234";
  // A new document reads version 2.0, so storing 4.0 lets Conferir tell a copied version apart
  // from a default one.
  nfe.infNFe.SetVersao(4.0);

  nfe.Ide.cUF = 35;
  nfe.Ide.natOp = "VENDA";
  nfe.Ide.modelo = 65;
  nfe.Ide.nNF = 123;
  // The fractional part is kept so that Conferir's exact double comparison catches any rounding
  // during a copy.
  nfe.Ide.dEmi = 45413.5;
  nfe.Ide.tpAmb = core::TfcTipoAmbiente::taHomologacao;
  nfe.Ide.finNFe = core::TfcFinalidadeNFe::fnDevolucao;
  // Incluir returns a reference to the new item, and the item is filled in place through that
  // reference.
  auto& ref = nfe.Ide.NFref.Incluir();
  ref.refNFe = "35240512345678000195550010000000011000000019";
  ref.RefNF.AAMM = "2405";
  ref.RefNFP.CNPJCPF = "12345678909";
  ref.RefECF.modelo = core::TfcECFModRef::ECFModRef2D;
  ref.RefECF.nCOO = "000321";

  nfe.Emit.CNPJCPF = "12345678000195";
  nfe.Emit.EnderEmit.xMun = "SAO PAULO";
  nfe.Emit.CRT = core::TfcCRT::crtSimplesNacional;
  nfe.Avulsa.vDAR = Moeda("10.5");
  nfe.Dest.xNome = "CONSUMIDOR";
  nfe.Dest.EnderDest.CEP = 1310100;
  nfe.Dest.indIEDest = core::TfcindIEDest::inNaoContribuinte;
  nfe.Retirada.xLgr = "RUA A";
  nfe.Entrega.Email = "entrega@example.com";
  nfe.autXML.Incluir().CNPJCPF = "11222333000181";

  auto& det = nfe.Det.Incluir();
  det.infAdProd = "INFO ITEM";
  det.pDevol = Moeda("12.5");
  auto& prod = det.Prod;
  prod.nItem = 1;
  prod.cProd = "P001";
  // Nine decimals in a double, compared exactly later, so a copy that rounds or converts this
  // value fails.
  prod.vUnCom = 10.123456789;
  prod.qCom = Moeda("2.5");
  prod.IndTot = core::TfcIndicadorTotal::itNaoSomaTotalNFe;
  // Set through DefinirCFOP but read back in Conferir from the CFOP field as "5102".
  prod.DefinirCFOP("5102");
  prod.NVE.Incluir().NVE = "AA0001";
  auto& di = prod.DI.Incluir();
  di.nDi = "DI-1";
  di.tpViaTransp = core::TfcTipoViaTransp::tvFluvial;
  auto& adi = di.adi.Incluir();
  adi.nAdicao = 7;
  adi.vDescDI = Moeda("1.25");
  prod.detExport.Incluir().nRE = "RE-1";
  prod.rastro.Incluir().nLote = "LOTE-R";
  auto& med = prod.med.Incluir();
  med.cProdANVISA = "ANVISA1";
  med.vPMC = Moeda("99.99");
  prod.arma.Incluir().tpArma = core::TfcTipoArma::taUsoRestrito;
  prod.veicProd.chassi = "9BWZZZ377VT004251";
  // Code "16" is chosen so Conferir can also check the derived text from CombDescricao.
  prod.veicProd.tpComb = "16";
  prod.comb.cProdANP = 320102001;
  prod.comb.pGLP = Moeda("50.1");
  prod.comb.pGNn = Moeda("20.2");
  prod.comb.pGNi = Moeda("10.3");
  prod.comb.vPart = Moeda("3.4");
  prod.comb.CIDE.vCIDE = Moeda("0.5");
  prod.comb.ICMS.vICMS = Moeda("1.5");
  prod.comb.ICMSInter.vICMSSTDest = Moeda("2.5");
  prod.comb.ICMSCons.UFcons = "RJ";
  prod.comb.encerrante.nBico = 4;
  prod.indEscala = core::TfcIndEscala::ieRelevante;
  auto& imp = det.Imposto;
  imp.vTotTrib = Moeda("3.21");
  imp.ICMS.CST = core::TfcCSTIcms::cst60;
  imp.ICMS.vICMSEfet = Moeda("4.44");
  imp.IPI.cEnq = "999";
  imp.II.vBc = Moeda("5");
  imp.PIS.pPIS = Moeda("1.65");
  imp.PISST.pPis = Moeda("0.65");
  imp.COFINS.vCOFINS = Moeda("7.6");
  imp.COFINSST.vAliqProd = Moeda("0.76");
  imp.ISSQN.cListServ = "14.01";
  imp.ICMSUFDest.vICMSUFRemet = Moeda("8.8");

  nfe.Total.ICMSTot.vNF = Moeda("25.31");
  nfe.Total.ISSQNtot.dCompet = 45413;
  nfe.Total.retTrib.vRetPrev = Moeda("0.11");
  nfe.Transp.modFrete = core::TfcModalidadeFrete::mfContaDestinatario;
  nfe.Transp.Transporta.xNome = "TRANSPORTADORA";
  nfe.Transp.retTransp.cMunFG = 3550308;
  nfe.Transp.veicTransp.placa = "ABC1234";
  auto& vol = nfe.Transp.Vol.Incluir();
  vol.qVol = 2;
  vol.pesoB = Moeda("12.345");
  vol.Lacres.Incluir().nLacre = "LACRE-1";
  nfe.Transp.Reboque.Incluir().RNTC = "RNTC-1";
  nfe.Cobr.Fat.nFat = "FAT-1";
  nfe.Cobr.Dup.Incluir().vDup = Moeda("25.31");
  // vTroco is a field of the payment collection itself, not of any item, so copies of the list
  // must carry it separately from the items.
  nfe.pag.vTroco = Moeda("4.69");
  auto& pag = nfe.pag.Incluir();
  pag.tPag = core::TfcFormaPagamento::fpCartaoCredito;
  pag.vPag = Moeda("30");
  pag.tBand = core::TfcBandeiraCartao::bcMasterCard;
  pag.cAut = "AUT1";
  nfe.InfAdic.infCpl = "OBRIGADO";
  auto& obs = nfe.InfAdic.obsCont.Incluir();
  obs.xCampo = "Caixa";
  obs.xTexto = "01";
  nfe.InfAdic.obsFisco.Incluir().xTexto = "FISCO";
  nfe.InfAdic.procRef.Incluir().indProc = core::TfcIndicadorProcesso::ipJusticaEstadual;
  nfe.exporta.UFSaidaPais = "SP";
  nfe.compra.xPed = "PED-9";
  nfe.cana.safra = "2023/2024";
  nfe.cana.qTotMes = 1234.5678;
  nfe.cana.fordia.Incluir().dia = 15;
  nfe.cana.deduc.Incluir().vDed = Moeda("6.5");
  nfe.infNFeSupl.qrCode = "https://example.com/qr?p=1";
  nfe.signature.DigestValue = "ZGlnZXN0";
  nfe.signature.X509Certificate = "Y2VydA==";
  nfe.procNFe.nProt = "135240000000001";
  nfe.procNFe.dhRecbto = 45413.75;
  nfe.procNFe.cStat = 100;
  nfe.procNFe.XML_prot = "<protNFe/>";
  nfe.infRespTec.idCSRT = 1;
}

// Checks the values Preencher gave, at every level.
void Conferir(const TNFe& nfe) {
  // Lists are checked with ASSERT_EQ on Count before ObterItem, because ObterItem throws when the
  // index is missing. ASSERT_EQ in this void helper returns only from Conferir, not from the
  // calling test.
  EXPECT_EQ(nfe.infNFe.ID, "NFe35240512345678000195650010000001231000001234");
  EXPECT_EQ(nfe.infNFe.LerVersao(), 4.0);
  EXPECT_EQ(nfe.Ide.natOp, "VENDA");
  EXPECT_EQ(nfe.Ide.dEmi, 45413.5);
  EXPECT_EQ(nfe.Ide.finNFe, core::TfcFinalidadeNFe::fnDevolucao);
  ASSERT_EQ(nfe.Ide.NFref.Count(), 1);
  const auto& ref = nfe.Ide.NFref.ObterItem(0);
  EXPECT_EQ(ref.refNFe, "35240512345678000195550010000000011000000019");
  EXPECT_EQ(ref.RefNF.AAMM, "2405");
  EXPECT_EQ(ref.RefNFP.CNPJCPF, "12345678909");
  EXPECT_EQ(ref.RefECF.modelo, core::TfcECFModRef::ECFModRef2D);
  EXPECT_EQ(ref.RefECF.nCOO, "000321");

  EXPECT_EQ(nfe.Emit.EnderEmit.xMun, "SAO PAULO");
  // Preencher never sets xPais; this value is the issuer address default, and a copy must keep it.
  EXPECT_EQ(nfe.Emit.EnderEmit.xPais, "BRASIL");
  EXPECT_EQ(nfe.Emit.CRT, core::TfcCRT::crtSimplesNacional);
  EXPECT_EQ(nfe.Avulsa.vDAR, Moeda("10.5"));
  EXPECT_EQ(nfe.Dest.EnderDest.CEP, 1310100);
  EXPECT_EQ(nfe.Dest.indIEDest, core::TfcindIEDest::inNaoContribuinte);
  EXPECT_EQ(nfe.Retirada.xLgr, "RUA A");
  EXPECT_EQ(nfe.Entrega.Email, "entrega@example.com");
  ASSERT_EQ(nfe.autXML.Count(), 1);
  EXPECT_EQ(nfe.autXML.ObterItem(0).CNPJCPF, "11222333000181");

  ASSERT_EQ(nfe.Det.Count(), 1);
  const auto& det = nfe.Det.ObterItem(0);
  EXPECT_EQ(det.infAdProd, "INFO ITEM");
  EXPECT_EQ(det.pDevol, Moeda("12.5"));
  const auto& prod = det.Prod;
  EXPECT_EQ(prod.vUnCom, 10.123456789);
  EXPECT_EQ(prod.qCom, Moeda("2.5"));
  EXPECT_EQ(prod.IndTot, core::TfcIndicadorTotal::itNaoSomaTotalNFe);
  EXPECT_EQ(prod.CFOP, "5102");
  ASSERT_EQ(prod.NVE.Count(), 1);
  EXPECT_EQ(prod.NVE.ObterItem(0).NVE, "AA0001");
  ASSERT_EQ(prod.DI.Count(), 1);
  EXPECT_EQ(prod.DI.ObterItem(0).tpViaTransp, core::TfcTipoViaTransp::tvFluvial);
  ASSERT_EQ(prod.DI.ObterItem(0).adi.Count(), 1);
  EXPECT_EQ(prod.DI.ObterItem(0).adi.ObterItem(0).nAdicao, 7);
  EXPECT_EQ(prod.DI.ObterItem(0).adi.ObterItem(0).vDescDI, Moeda("1.25"));
  ASSERT_EQ(prod.detExport.Count(), 1);
  EXPECT_EQ(prod.detExport.ObterItem(0).nRE, "RE-1");
  ASSERT_EQ(prod.rastro.Count(), 1);
  EXPECT_EQ(prod.rastro.ObterItem(0).nLote, "LOTE-R");
  ASSERT_EQ(prod.med.Count(), 1);
  EXPECT_EQ(prod.med.ObterItem(0).vPMC, Moeda("99.99"));
  ASSERT_EQ(prod.arma.Count(), 1);
  EXPECT_EQ(prod.arma.ObterItem(0).tpArma, core::TfcTipoArma::taUsoRestrito);
  EXPECT_EQ(prod.veicProd.chassi, "9BWZZZ377VT004251");
  // The description is derived from tpComb "16", not stored, so this checks that the copied code
  // still maps correctly.
  EXPECT_EQ(prod.veicProd.CombDescricao(), "16 - ALCOOL/GASOLINA");
  EXPECT_EQ(prod.comb.pGLP, Moeda("50.1"));
  EXPECT_EQ(prod.comb.pGNn, Moeda("20.2"));
  EXPECT_EQ(prod.comb.pGNi, Moeda("10.3"));
  EXPECT_EQ(prod.comb.vPart, Moeda("3.4"));
  EXPECT_EQ(prod.comb.CIDE.vCIDE, Moeda("0.5"));
  EXPECT_EQ(prod.comb.ICMS.vICMS, Moeda("1.5"));
  EXPECT_EQ(prod.comb.ICMSInter.vICMSSTDest, Moeda("2.5"));
  EXPECT_EQ(prod.comb.ICMSCons.UFcons, "RJ");
  EXPECT_EQ(prod.comb.encerrante.nBico, 4);
  EXPECT_EQ(prod.indEscala, core::TfcIndEscala::ieRelevante);
  const auto& imp = det.Imposto;
  EXPECT_EQ(imp.vTotTrib, Moeda("3.21"));
  EXPECT_EQ(imp.ICMS.CST, core::TfcCSTIcms::cst60);
  EXPECT_EQ(imp.ICMS.vICMSEfet, Moeda("4.44"));
  EXPECT_EQ(imp.IPI.cEnq, "999");
  EXPECT_EQ(imp.II.vBc, Moeda("5"));
  EXPECT_EQ(imp.PIS.pPIS, Moeda("1.65"));
  EXPECT_EQ(imp.PISST.pPis, Moeda("0.65"));
  EXPECT_EQ(imp.COFINS.vCOFINS, Moeda("7.6"));
  EXPECT_EQ(imp.COFINSST.vAliqProd, Moeda("0.76"));
  EXPECT_EQ(imp.ISSQN.cListServ, "14.01");
  EXPECT_EQ(imp.ICMSUFDest.vICMSUFRemet, Moeda("8.8"));

  EXPECT_EQ(nfe.Total.ICMSTot.vNF, Moeda("25.31"));
  EXPECT_EQ(nfe.Total.ISSQNtot.dCompet, 45413);
  EXPECT_EQ(nfe.Total.retTrib.vRetPrev, Moeda("0.11"));
  EXPECT_EQ(nfe.Transp.modFrete, core::TfcModalidadeFrete::mfContaDestinatario);
  EXPECT_EQ(nfe.Transp.Transporta.xNome, "TRANSPORTADORA");
  EXPECT_EQ(nfe.Transp.retTransp.cMunFG, 3550308);
  EXPECT_EQ(nfe.Transp.veicTransp.placa, "ABC1234");
  ASSERT_EQ(nfe.Transp.Vol.Count(), 1);
  EXPECT_EQ(nfe.Transp.Vol.ObterItem(0).pesoB, Moeda("12.345"));
  ASSERT_EQ(nfe.Transp.Vol.ObterItem(0).Lacres.Count(), 1);
  EXPECT_EQ(nfe.Transp.Vol.ObterItem(0).Lacres.ObterItem(0).nLacre, "LACRE-1");
  ASSERT_EQ(nfe.Transp.Reboque.Count(), 1);
  EXPECT_EQ(nfe.Transp.Reboque.ObterItem(0).RNTC, "RNTC-1");
  EXPECT_EQ(nfe.Cobr.Fat.nFat, "FAT-1");
  ASSERT_EQ(nfe.Cobr.Dup.Count(), 1);
  EXPECT_EQ(nfe.Cobr.Dup.ObterItem(0).vDup, Moeda("25.31"));
  EXPECT_EQ(nfe.pag.vTroco, Moeda("4.69"));
  ASSERT_EQ(nfe.pag.Count(), 1);
  EXPECT_EQ(nfe.pag.ObterItem(0).tPag, core::TfcFormaPagamento::fpCartaoCredito);
  // Preencher leaves indPag alone, so this is the default of a new payment item, ipNenhum, which
  // differs from the ipVista default of Ide.indPag.
  EXPECT_EQ(nfe.pag.ObterItem(0).indPag, core::TfcIndicadorPagamento::ipNenhum);
  EXPECT_EQ(nfe.pag.ObterItem(0).tBand, core::TfcBandeiraCartao::bcMasterCard);
  EXPECT_EQ(nfe.pag.ObterItem(0).cAut, "AUT1");
  EXPECT_EQ(nfe.InfAdic.infCpl, "OBRIGADO");
  ASSERT_EQ(nfe.InfAdic.obsCont.Count(), 1);
  EXPECT_EQ(nfe.InfAdic.obsCont.ObterItem(0).xCampo, "Caixa");
  ASSERT_EQ(nfe.InfAdic.obsFisco.Count(), 1);
  EXPECT_EQ(nfe.InfAdic.obsFisco.ObterItem(0).xTexto, "FISCO");
  ASSERT_EQ(nfe.InfAdic.procRef.Count(), 1);
  EXPECT_EQ(nfe.InfAdic.procRef.ObterItem(0).indProc,
            core::TfcIndicadorProcesso::ipJusticaEstadual);
  EXPECT_EQ(nfe.exporta.UFSaidaPais, "SP");
  EXPECT_EQ(nfe.compra.xPed, "PED-9");
  EXPECT_EQ(nfe.cana.qTotMes, 1234.5678);
  ASSERT_EQ(nfe.cana.fordia.Count(), 1);
  EXPECT_EQ(nfe.cana.fordia.ObterItem(0).dia, 15);
  ASSERT_EQ(nfe.cana.deduc.Count(), 1);
  EXPECT_EQ(nfe.cana.deduc.ObterItem(0).vDed, Moeda("6.5"));
  EXPECT_EQ(nfe.infNFeSupl.qrCode, "https://example.com/qr?p=1");
  EXPECT_EQ(nfe.signature.DigestValue, "ZGlnZXN0");
  EXPECT_EQ(nfe.signature.X509Certificate, "Y2VydA==");
  EXPECT_EQ(nfe.procNFe.nProt, "135240000000001");
  EXPECT_EQ(nfe.procNFe.dhRecbto, 45413.75);
  EXPECT_EQ(nfe.procNFe.cStat, 100);
  EXPECT_EQ(nfe.procNFe.XML_prot, "<protNFe/>");
  EXPECT_EQ(nfe.infRespTec.idCSRT, 1);
}

// Copying from another class is rejected when compiling.
template <class A, class B>
concept CopiaDe = requires(A a, const B& b) {
  // Satisfied only when a.CopiarDe(b) is well-formed. The asserts below require copying within the
  // same class to compile and copying across classes not to, even between groups of similar shape
  // such as the two address types or pickup and delivery.
  a.CopiarDe(b);
};
static_assert(CopiaDe<TIde, TIde>);
static_assert(!CopiaDe<TIde, TEmit>);
static_assert(!CopiaDe<TenderEmit, TenderDest>);
static_assert(!CopiaDe<TRetirada, TEntrega>);
static_assert(!CopiaDe<TobsContCollectionItem, TobsFiscoCollectionItem>);
static_assert(!CopiaDe<TNFe, TInfNFe>);

}  // namespace

TEST(fcNFe, NewDocumentDefaults) {
  TNFe nfe;
  // An unset version reads 2.0 through both LerVersao and Versao, and VersaoStr prints it with two
  // decimals inside the attribute text.
  EXPECT_EQ(nfe.infNFe.LerVersao(), 2.0);
  EXPECT_EQ(nfe.infNFe.Versao(), 2.0);
  EXPECT_EQ(nfe.infNFe.VersaoStr(), "versao=\"2.00\"");
  EXPECT_EQ(nfe.infNFe.ID, "");

  // Only the issuer's and the recipient's addresses start in Brazil.
  EXPECT_EQ(nfe.Emit.EnderEmit.xPais, "BRASIL");
  EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(nfe.Dest.EnderDest.xPais, "BRASIL");
  EXPECT_EQ(nfe.Dest.EnderDest.cPais, 1058);
  // Pickup and delivery addresses have no country default: code 0 and empty name.
  EXPECT_EQ(nfe.Retirada.cPais, 0);
  EXPECT_EQ(nfe.Retirada.xPais, "");
  EXPECT_EQ(nfe.Entrega.cPais, 0);
  EXPECT_EQ(nfe.Entrega.xPais, "");
  // A standalone TenderEmit has cPais 0, so the 1058 seen in nfe.Emit.EnderEmit is set by what
  // contains it, not by TenderEmit itself.
  TenderEmit solto;
  EXPECT_EQ(solto.cPais, 0);

  EXPECT_EQ(nfe.Emit.CRT, core::TfcCRT::crtRegimeNormal);
  EXPECT_EQ(nfe.Ide.indPag, core::TfcIndicadorPagamento::ipVista);
  EXPECT_EQ(nfe.Ide.tpAmb, core::TfcTipoAmbiente::taProducao);
  EXPECT_EQ(nfe.Ide.tpEmis, core::TfcTipoEmissao::teNormal);
  EXPECT_EQ(nfe.Ide.finNFe, core::TfcFinalidadeNFe::fnNormal);
  EXPECT_EQ(nfe.Ide.cNF, 0);
  EXPECT_EQ(nfe.Ide.dEmi, 0);
  EXPECT_EQ(nfe.Dest.indIEDest, core::TfcindIEDest::inContribuinte);
  EXPECT_EQ(nfe.Transp.modFrete, core::TfcModalidadeFrete::mfContaEmitente);
  EXPECT_EQ(nfe.Total.ISSQNtot.cRegTrib, core::TfcRegTribISSQN::RTISSMicroempresaMunicipal);
  EXPECT_EQ(nfe.Total.ICMSTot.vNF, Currency());
  EXPECT_EQ(nfe.cana.qTotGer, 0.0);

  EXPECT_EQ(nfe.Ide.NFref.Count(), 0);
  EXPECT_EQ(nfe.autXML.Count(), 0);
  EXPECT_EQ(nfe.Det.Count(), 0);
  EXPECT_EQ(nfe.pag.Count(), 0);
  EXPECT_EQ(nfe.pag.vTroco, Currency());
  EXPECT_EQ(nfe.Transp.Vol.Count(), 0);
  EXPECT_EQ(nfe.Transp.Reboque.Count(), 0);
  EXPECT_EQ(nfe.Cobr.Dup.Count(), 0);
  EXPECT_EQ(nfe.InfAdic.obsCont.Count(), 0);
  EXPECT_EQ(nfe.InfAdic.obsFisco.Count(), 0);
  EXPECT_EQ(nfe.InfAdic.procRef.Count(), 0);
  EXPECT_EQ(nfe.cana.fordia.Count(), 0);
  EXPECT_EQ(nfe.cana.deduc.Count(), 0);
  EXPECT_EQ(nfe.signature.DigestValue, "");
  EXPECT_EQ(nfe.procNFe.nProt, "");
  EXPECT_EQ(nfe.procNFe.cStat, 0);

  // A new item: product with its groups present and empty, taxes at their first values.
  const auto& det = nfe.Det.Incluir();
  // A new item, included on the line above, starts with no scale indicator and counts toward the
  // NF-e total.
  EXPECT_EQ(det.Prod.indEscala, core::TfcIndEscala::ieNenhum);
  EXPECT_EQ(det.Prod.IndTot, core::TfcIndicadorTotal::itSomaTotalNFe);
  // Sums the six product list counts; the sum is zero only if every one of these lists starts
  // empty.
  EXPECT_EQ(det.Prod.DI.Count() + det.Prod.NVE.Count() + det.Prod.detExport.Count() +
                det.Prod.rastro.Count() + det.Prod.med.Count() + det.Prod.arma.Count(),
            0);
  EXPECT_EQ(det.Prod.veicProd.chassi, "");
  EXPECT_EQ(det.Prod.veicProd.anoMod, 0);
  EXPECT_EQ(det.Prod.comb.cProdANP, 0);
  EXPECT_EQ(det.Prod.comb.encerrante.vEncFin, Currency());
  EXPECT_EQ(det.Prod.vUnCom, 0.0);
  const auto& imp = det.Imposto;
  EXPECT_EQ(imp.vTotTrib, Currency());
  EXPECT_EQ(imp.ICMS.vICMS, Currency());
  EXPECT_EQ(imp.ICMS.CST, core::TfcCSTIcms::cst00);
  // CST starts at cst00 while CSOSN starts at its empty value, so a new ICMS group has no CSOSN.
  EXPECT_EQ(imp.ICMS.CSOSN, core::TfcCSOSNIcms::csosnVazio);
  EXPECT_EQ(imp.IPI.CST, core::TfcCstIpi::ipi00);
  EXPECT_EQ(imp.PIS.CST, core::TfcCstPis::pis01);
  EXPECT_EQ(imp.COFINS.CST, core::TfcCstCofins::cof01);
  EXPECT_EQ(imp.ISSQN.cSitTrib, core::TfcISSQNcSitTrib::ISSQNcSitTribVazio);
  EXPECT_EQ(imp.ICMSUFDest.vICMSUFDest, Currency());

  // A payment starts without a payment-form indicator.
  EXPECT_EQ(nfe.pag.Incluir().indPag, core::TfcIndicadorPagamento::ipNenhum);
}

// Each case stores a value with SetVersao and checks what LerVersao returns and what VersaoStr
// prints. Zero, negative and NaN values all read as 2.0. Any positive value reads back unchanged
// and prints with two decimals, e.g. 3.1 gives "3.10" and 10 gives "10.00".
TEST(fcNFe, VersaoStrTable) {
  struct Caso {
    double armazenada;
    double lida;
    const char* texto;
  };
  const Caso casos[] = {
      {0, 2.0, "versao=\"2.00\""},
      {2, 2.0, "versao=\"2.00\""},
      {3, 3.0, "versao=\"3.00\""},
      {3.1, 3.1, "versao=\"3.10\""},
      {4, 4.0, "versao=\"4.00\""},
      {1.5, 1.5, "versao=\"1.50\""},
      {10, 10.0, "versao=\"10.00\""},
      {-1, 2.0, "versao=\"2.00\""},
      {std::numeric_limits<double>::quiet_NaN(), 2.0, "versao=\"2.00\""},
  };
  for (const auto& c : casos) {
    // Labels any failure with the expected text, so the failing case can be found in the table.
    SCOPED_TRACE(c.texto);
    // A fresh TInfNFe for each case, so a value from an earlier case cannot leak into a later one.
    TInfNFe inf;
    inf.SetVersao(c.armazenada);
    EXPECT_EQ(inf.LerVersao(), c.lida);
    EXPECT_EQ(inf.VersaoStr(), c.texto);
  }
}

// Codes 1 to 18 map to a two-digit code, " - " and a name, with or without leading zeros: "1"
// gives "01 - ALCOOL" and "018" gives "18 - GASOLINA/ELETRICO". Out-of-range, negative,
// non-numeric, partly numeric, too-large and empty codes are returned exactly as given.
TEST(fcNFe, CombDescricaoTable) {
  struct Caso {
    const char* tpComb;
    const char* descricao;
  };
  const Caso casos[] = {
      {"1", "01 - ALCOOL"},
      {"02", "02 - GASOLINA"},
      {"2", "02 - GASOLINA"},
      {"3", "03 - DIESEL"},
      {"4", "04 - GASOGENIO"},
      {"5", "05 - GAS METANO"},
      {"6", "06 - ELETRICO/FONTE INTERNA"},
      {"7", "07 - ELETRICO/FONTE EXTERNA"},
      {"8", "08 - GASOL/GAS NATURAL COMBUSTIVEL"},
      {"9", "09 - ALCOOL/GAS NATURAL COMBUSTIVEL"},
      {"10", "10 - DIESEL/GAS NATURAL COMBUSTIVEL"},
      {"11", "11 - VIDE/CAMPO/OBSERVACAO"},
      {"12", "12 - ALCOOL/GAS NATURAL VEICULAR"},
      {"13", "13 - GASOLINA/GAS NATURAL VEICULAR"},
      {"14", "14 - DIESEL/GAS NATURAL VEICULAR"},
      {"15", "15 - GAS NATURAL VEICULAR"},
      {"16", "16 - ALCOOL/GASOLINA"},
      {"17", "17 - GASOLINA/ALCOOL/GAS NATURAL"},
      {"018", "18 - GASOLINA/ELETRICO"},
      // Anything else comes back unchanged.
      {"19", "19"},
      {"0", "0"},
      {"-1", "-1"},
      {"GASOLINA", "GASOLINA"},
      {"2a", "2a"},
      {"99999999999999999999", "99999999999999999999"},
      {"", ""},
  };
  // Each case uses a new TveicProd and requires LerCombDescricao and CombDescricao to agree.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tpComb);
    TveicProd veic;
    veic.tpComb = c.tpComb;
    EXPECT_EQ(veic.LerCombDescricao(), c.descricao);
    EXPECT_EQ(veic.CombDescricao(), c.descricao);
  }
}

// Checks that copies made by CopiarDe and by the copy constructor equal the source, and share no
// nested item, group or list with it.
TEST(fcNFe, CopyIsDeepAndIndependent) {
  TNFe origem;
  Preencher(origem);
  {
    SCOPED_TRACE("source");
    Conferir(origem);
  }

  TNFe copia;
  // The target already holds an item, so Conferir's Det.Count() of 1 shows that CopiarDe replaces
  // existing items rather than appending to them.
  copia.Det.Incluir().infAdProd = "replaced by the copy";
  copia.CopiarDe(origem);
  {
    SCOPED_TRACE("copy");
    Conferir(copia);
  }
  // The copy constructor must give the same result as CopiarDe.
  TNFe construida(origem);
  {
    SCOPED_TRACE("copy-constructed");
    Conferir(construida);
  }

  // Changing nested items, groups and lists of the copy leaves the source as it was.
  auto& prod = copia.Det.ObterItem(0).Prod;
  // Each change below reaches a different depth or kind of member: an item inside a nested list, a
  // new nested item, a subgroup field, a cleared list, a tax value, a seal, a reference, an
  // address, the list-level change field, the signature, the protocol and the version.
  prod.DI.ObterItem(0).adi.ObterItem(0).nAdicao = 99;
  prod.DI.ObterItem(0).adi.Incluir();
  prod.comb.ICMSCons.UFcons = "MG";
  prod.med.Clear();
  copia.Det.ObterItem(0).Imposto.ICMS.vICMSEfet = Moeda("0");
  copia.Transp.Vol.ObterItem(0).Lacres.ObterItem(0).nLacre = "OUTRO";
  copia.Ide.NFref.ObterItem(0).RefECF.nCOO = "999";
  copia.Emit.EnderEmit.xMun = "CAMPINAS";
  copia.pag.vTroco = Moeda("0");
  copia.pag.ObterItem(0).cAut = "AUT2";
  copia.signature.DigestValue = "b3V0cm8=";
  copia.procNFe.nProt = "";
  // The version is changed too, so it must be stored per copy.
  copia.infNFe.SetVersao(3.1);
  // Adds a second item to the copy only; the source must still have one, checked below.
  copia.Det.Incluir();
  {
    SCOPED_TRACE("source after changing the copy");
    Conferir(origem);
  }
  EXPECT_EQ(origem.Det.Count(), 1);

  // Self-copy keeps everything.
  origem.CopiarDe(origem);
  {
    // Copying an object onto itself must keep every value and list, so a copy that empties the
    // target before reading the source would fail here.
    SCOPED_TRACE("source after self-copy");
    Conferir(origem);
  }
}

// Checks that the unset state of the version is copied rather than the target keeping its own
// value.
TEST(fcNFe, CopyOfUnsetVersionReadsTwo) {
  TNFe origem;
  // A negative version counts as unset and reads 2.0.
  origem.infNFe.SetVersao(-3);
  TNFe copia;
  copia.infNFe.SetVersao(4);
  // The target's stored 4 is overwritten, so the copy reads 2.0 and prints "2.00".
  copia.CopiarDe(origem);
  EXPECT_EQ(copia.infNFe.LerVersao(), 2.0);
  EXPECT_EQ(copia.infNFe.VersaoStr(), "versao=\"2.00\"");
}

// Checks that assigning a whole collection copies its items and list-level fields, so later
// changes to either side stay separate.
TEST(fcNFe, GivingAWholeListCopiesItsItems) {
  TNFe nfe;
  {
    TautXMLCollection lista;
    lista.Incluir().CNPJCPF = "11222333000181";
    // Assignment copies the items; changing the item and adding another afterwards must not reach
    // nfe.autXML, which keeps one item.
    nfe.autXML = lista;
    lista.ObterItem(0).CNPJCPF = "changed";
    lista.Incluir();
  }
  ASSERT_EQ(nfe.autXML.Count(), 1);
  EXPECT_EQ(nfe.autXML.ObterItem(0).CNPJCPF, "11222333000181");

  auto& prod = nfe.Det.Incluir().Prod;
  // The old item with nDraw set must be replaced, not merged: after assignment item 0 has an empty
  // nDraw and there are exactly 2 items.
  prod.detExport.Incluir().nDraw = "old";
  TdetExportCollection exportacoes;
  exportacoes.Incluir().nRE = "RE-1";
  exportacoes.Incluir().nRE = "RE-2";
  prod.detExport = exportacoes;
  exportacoes.ObterItem(0).nRE = "changed";
  ASSERT_EQ(prod.detExport.Count(), 2);
  EXPECT_EQ(prod.detExport.ObterItem(0).nRE, "RE-1");
  EXPECT_EQ(prod.detExport.ObterItem(0).nDraw, "");
  // The source collection keeps its own two items after being assigned from.
  EXPECT_EQ(exportacoes.Count(), 2);

  // A whole payment list brings its change with it.
  TpagCollection pagamentos;
  // The change value lives on the collection, and both assignment and CopiarDe must carry it along
  // with the items.
  pagamentos.vTroco = Moeda("1.5");
  pagamentos.Incluir().vPag = Moeda("10");
  nfe.pag = pagamentos;
  EXPECT_EQ(nfe.pag.vTroco, Moeda("1.5"));
  ASSERT_EQ(nfe.pag.Count(), 1);
  EXPECT_EQ(nfe.pag.ObterItem(0).vPag, Moeda("10"));
  TpagCollection outra;
  outra.CopiarDe(nfe.pag);
  EXPECT_EQ(outra.vTroco, Moeda("1.5"));
  EXPECT_EQ(outra.Count(), 1);
}

// A reference returned by Incluir must keep pointing at the same item after 1000 more inclusions,
// both in Det and in a nested seal list, so growth never moves existing items.
TEST(fcNFe, IncluirReferencesStayValid) {
  TNFe nfe;
  auto& primeiro = nfe.Det.Incluir();
  primeiro.Prod.nItem = 1;
  auto& lacre = nfe.Transp.Vol.Incluir().Lacres.Incluir();
  lacre.nLacre = "L1";
  // i runs from 2 to 1001, giving 1001 items whose nItem equals their one-based position, so index
  // 1000 holds 1001.
  for (int i = 2; i <= 1001; ++i) {
    nfe.Det.Incluir().Prod.nItem = i;
    nfe.Transp.Vol.ObterItem(0).Lacres.Incluir();
  }
  ASSERT_EQ(nfe.Det.Count(), 1001);
  EXPECT_EQ(&nfe.Det.ObterItem(0), &primeiro);
  EXPECT_EQ(primeiro.Prod.nItem, 1);
  EXPECT_EQ(nfe.Det.ObterItem(1000).Prod.nItem, 1001);
  EXPECT_EQ(&nfe.Transp.Vol.ObterItem(0).Lacres.ObterItem(0), &lacre);
  EXPECT_EQ(lacre.nLacre, "L1");
}

// ObterItem throws core::Exception for any index outside 0 to Count()-1, including on an empty
// list, a negative index, a nested list and a read through a const reference.
TEST(fcNFe, ObterItemOutOfRangeRaises) {
  TNFe nfe;
  EXPECT_THROW(nfe.Det.ObterItem(0), core::Exception);
  nfe.Det.Incluir();
  // pag gets exactly one item, so index 1 is the first invalid index.
  nfe.pag.Incluir();
  EXPECT_NO_THROW(nfe.Det.ObterItem(0));
  EXPECT_THROW(nfe.Det.ObterItem(1), core::Exception);
  EXPECT_THROW(nfe.Det.ObterItem(-1), core::Exception);
  EXPECT_THROW(nfe.pag.ObterItem(1), core::Exception);
  EXPECT_THROW(nfe.Det.ObterItem(0).Prod.DI.ObterItem(0), core::Exception);
  const TNFe& leitura = nfe;
  EXPECT_THROW(leitura.InfAdic.obsCont.ObterItem(0), core::Exception);
}

// Every field shown is set to a value that differs from a new TProcNFe, so any of them left out of
// CopiarDe fails its check.
TEST(fcNFe, ProcNFeCopiesItsFieldsButNotItsGenerator) {
  TProcNFe origem;
  origem.PathNFe = "a.xml";
  origem.PathRetConsReciNFe = "r.xml";
  origem.PathRetConsSitNFe = "s.xml";
  origem.tpAmb = core::TfcTipoAmbiente::taHomologacao;
  origem.verAplic = "SP_NFE_PL009_V4";
  origem.chNFe = "35240512345678000195650010000001231000001234";
  origem.dhRecbto = 45413.25;
  origem.nProt = "135240000000001";
  origem.digVal = "ZGln";
  origem.cStat = 100;
  origem.xMotivo = "Autorizado o uso da NF-e";
  origem.Versao = "4.00";
  origem.cMsg = 7;
  origem.xMsg = "msg";
  origem.XML_NFe = "<NFe/>";
  origem.XML_prot = "<protNFe/>";

  TProcNFe copia;
  copia.CopiarDe(origem);
  EXPECT_EQ(copia.PathNFe, "a.xml");
  EXPECT_EQ(copia.PathRetConsReciNFe, "r.xml");
  EXPECT_EQ(copia.PathRetConsSitNFe, "s.xml");
  EXPECT_EQ(copia.tpAmb, core::TfcTipoAmbiente::taHomologacao);
  EXPECT_EQ(copia.verAplic, "SP_NFE_PL009_V4");
  EXPECT_EQ(copia.chNFe, "35240512345678000195650010000001231000001234");
  EXPECT_EQ(copia.dhRecbto, 45413.25);
  EXPECT_EQ(copia.nProt, "135240000000001");
  EXPECT_EQ(copia.digVal, "ZGln");
  EXPECT_EQ(copia.cStat, 100);
  EXPECT_EQ(copia.xMotivo, "Autorizado o uso da NF-e");
  EXPECT_EQ(copia.Versao, "4.00");
  EXPECT_EQ(copia.cMsg, 7);
  EXPECT_EQ(copia.xMsg, "msg");
  EXPECT_EQ(copia.XML_NFe, "<NFe/>");
  EXPECT_EQ(copia.XML_prot, "<protNFe/>");
}
