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
  nfe.signature.DigestValue = "q7z0sSIRG0pQ2FDo8iWJbT3GmQA=";
  nfe.signature.SignatureValue = "U2lnbmF0dXJlVmFsdWVGaWN0aWNpb1BhcmFUZXN0ZXM=";
  nfe.signature.X509Certificate = "Q2VydGlmaWNhZG9GaWN0aWNpb1BhcmFUZXN0ZXM=";
}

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
  a.CEP = 1001000;
  a.cPais = 1058;
  a.xPais = "BRASIL";
  a.fone = "1133334444";
}

inline void Identificacao(TNFe& nfe, int modelo, double versao) {
  nfe.infNFe.SetVersao(versao);
  auto& i = nfe.Ide;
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
  i.tpImp = modelo == 65 ? core::TfcTipoImpressao::tiNFCe : core::TfcTipoImpressao::tiRetrato;
  i.tpEmis = core::TfcTipoEmissao::teNormal;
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
  auto& det = nfe.Det.Incluir();
  auto& p = det.Prod;
  p.nItem = nfe.Det.Count();
  p.cProd = "001";
  p.cEAN = "SEM GTIN";
  p.xProd = "Produto de teste";
  p.NCM = "84713012";
  p.CFOP = "5102";
  p.uCom = "UN";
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
  return det;
}

inline void Totais(TNFe& nfe) {
  auto& t = nfe.Total.ICMSTot;
  t.vBC = core::Currency(100);
  t.vICMS = core::Currency(18);
  t.vProd = core::Currency(100);
  t.vPIS = core::Currency(1.65);
  t.vCOFINS = core::Currency(7.6);
  t.vNF = core::Currency(100);
  nfe.Transp.modFrete = core::TfcModalidadeFrete::mfSemFrete;
}

inline void PagamentoDinheiro(TNFe& nfe, core::Currency valor) {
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
  PagamentoDinheiro(nfe, core::Currency(100));
  AssinaturaFicticia(nfe);
}

// NFC-e (model 65), layout 4.00, consumer not identified, QR code and address of the query.
inline void NFCe400(TNFe& nfe) {
  Identificacao(nfe, 65, 4.0);
  Emitente(nfe);
  ItemProduto(nfe);
  Totais(nfe);
  PagamentoDinheiro(nfe, core::Currency(100));
  nfe.infNFeSupl.qrCode =
      "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/"
      "ConsultaQRCode.aspx?p=35190578393592000146650010000006041028190697|2|2|1|"
      "0123456789ABCDEF0123456789ABCDEF01234567";
  nfe.infNFeSupl.urlChave = "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta";
  AssinaturaFicticia(nfe);
}

// NF-e, layout 3.10, with one service item (ISSQN, no ICMS).
inline void NFe310Servico(TNFe& nfe) {
  Identificacao(nfe, 55, 3.10);
  nfe.Ide.indPag = core::TfcIndicadorPagamento::ipVista;
  Emitente(nfe);
  nfe.Emit.IM = "12345";
  nfe.Emit.CNAE = "6201501";
  Destinatario(nfe);
  auto& det = ItemProduto(nfe);
  det.Prod.NCM = "00";
  det.Prod.CFOP = "5933";
  det.Prod.xProd = "Servico de teste";
  det.Prod.cEAN.clear();  // "SEM GTIN" arrived with layout 4.00
  det.Prod.cEANTrib.clear();
  det.Imposto.ICMS = document::TICMS();
  auto& iss = det.Imposto.ISSQN;
  iss.vBC = core::Currency(100);
  iss.vAliq = core::Currency(5);
  iss.vISSQN = core::Currency(5);
  iss.cMunFG = 3550308;
  iss.cListServ = "14.01";
  iss.indISS = core::TfcindISS::iiExigivel;
  iss.indIncentivo = core::TfcindIncentivo::iiNao;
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

// Authorisation protocol, so that the writer wraps the document in nfeProc.
inline void Protocolo(TNFe& nfe) {
  auto& p = nfe.procNFe;
  p.tpAmb = core::TfcTipoAmbiente::taHomologacao;
  p.verAplic = "SP_NFE_PL009_V4";
  p.chNFe = "35190578393592000146550010000006041028190697";
  p.dhRecbto = core::CodificarDataHora(2019, 5, 10, 14, 31, 5);
  p.nProt = "135190000000001";
  p.digVal = "q7z0sSIRG0pQ2FDo8iWJbT3GmQA=";
  p.cStat = 100;
  p.xMotivo = "Autorizado o uso da NF-e";
}

}  // namespace fiscorra::test
