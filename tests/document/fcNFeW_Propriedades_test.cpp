// Random 4.00 documents built through the model, each written and judged by xmllint against the
// official schema: a document the writer reports as written must validate, and one that does
// not validate must be refused with an alert naming an element the schema rejects.
//
// The generator knows the layout only as a user does (sizes, kinds of numbers, codes), not the
// writer: every group and every variant, values inside and just outside what the layout takes.
// FSC_PROPRIEDADES_DOCUMENTOS sets how many documents (a few hundred by default; thousands for a
// long run), FSC_PROPRIEDADES_SEMENTE the first seed (each document has its own: seed + index),
// so a failing document is rebuilt alone with its seed and a count of 1. FSC_PROPRIEDADES_DIAG
// prints the alerts of the documents built only from values the layout takes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/FscDFeUtil.h"
#include "tests/document/EscritaTeste.h"
#include "tests/document/NotasExemplo.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra;
using namespace fiscorra::test;
using core::Currency;
using document::TNFe;

namespace {

// Generates random 4.00 notes and checks each one against xmllint's verdict. Sorteio owns the
// random engine and decides in its constructor whether the document is clean. The builders UF,
// CNPJCPF, Icms, OutrosImpostos, Produto and Documento all draw from that one Sorteio in a fixed
// sequence, so a seed rebuilds the same document only while that sequence of draws is unchanged.
// Batches of notes are written to a temporary folder. ValidarComXmllint turns xmllint's output
// into the set of valid files and, per rejected file, the element names it reports. Each rejected
// document must be refused with an alert naming one of them.
const char* kNFe400 = "schemas/PL_009_V4/nfe_v4.00.xsd";

// One engine per document, seeded by the test with seed + index. Every value of the document comes
// from it.
class Sorteio {
public:
  // Half the documents hold only values the layout takes ("clean"): the writer must write
  // those without alert. The others mix in values just outside.
  explicit Sorteio(std::uint64_t semente) : rng_(semente) { limpo = Chance(0.5); }
  bool limpo = false;

  // A value just outside the layout is chosen now (never in a clean document).
  bool Fora(double p = 0.02) { return !limpo && Chance(p); }

  // Draws uniformly in [0, 1), so p 0 never fires and p 1 always does.
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  // Both bounds are included, as uniform_int_distribution defines them.
  int Entre(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng_); }
  template <class E>
  E Ate(E ultimo) {
    return static_cast<E>(Entre(0, static_cast<int>(ultimo)));
  }
  template <class T>
  const T& Um(const std::vector<T>& v) {
    return v[static_cast<std::size_t>(Entre(0, static_cast<int>(v.size()) - 1))];
  }

  // A number with `inteiros` integer digits at most and `casas` decimals (as the model keeps
  // four at most); now and then just outside: negative, or one integer digit too many.
  Currency Numero(int inteiros, int casas = 2, double fora = 0.02) {
    // Outside, the number gets inteiros + 1 digits. Otherwise zero digits (a zero integer part) is
    // possible.
    const int digitos = Fora(fora) ? inteiros + 1 : Entre(0, inteiros);
    std::int64_t unidades = 0;
    for (int i = 0; i < digitos; ++i) unidades = unidades * 10 + Entre(i == 0 ? 1 : 0, 9);
    std::int64_t fracao = 0;
    for (int i = 0; i < 4; ++i) fracao = fracao * 10 + (i < casas ? Entre(0, 9) : 0);
    std::int64_t v = unidades * Currency::kEscala + fracao;
    // -v - 1 is negative even when v is zero. Outside, both the length and the sign can be broken,
    // by independent draws.
    if (Fora(fora)) v = -v - 1;
    return Currency::DeUnidades(v);
  }
  // 30% zero. Otherwise up to seven integer digits and two decimals.
  Currency Valor(double fora = 0.02) { return Chance(0.3) ? Currency() : Numero(7, 2, fora); }
  Currency Percentual(double fora = 0.02) {
    // 30% zero. Otherwise two integer digits, or 10% of the time three, with four decimals.
    return Chance(0.3) ? Currency() : Numero(Chance(0.9) ? 2 : 3, 4, fora);
  }

  // Text of `min` to `max` characters, accents and markup characters included; now and then
  // one character too long or blank.
  std::string Texto(int min, int max, double fora = 0.02) {
    static const std::vector<std::string> letras = {
        "a", "b", "Z", "9", " ", "ç", "ã", "É", "&", "<", ">", "\"", "'", "-", "/", "º", "."};
    // The blank value uses half the outside chance and is drawn before the length.
    if (Fora(fora / 2)) return "   ";
    // Inside the layout, the length stays within min + 12, so long fields are rarely filled near
    // their maximum. n counts picks from letras, not bytes.
    const int n = Fora(fora) ? max + 1 : Entre(min, std::min(max, min + 12));
    std::string s;
    for (int i = 0; i < n; ++i) {
      std::string c = Um(letras);
      // A space drawn first or last becomes x, so blanks at the edges come only from the outside
      // branch.
      if ((i == 0 || i == n - 1) && c == " ") c = "x";
      s += c;
    }
    return s;
  }
  std::string Digitos(int min, int max, double fora = 0.02) {
    // Leading zeros are allowed, and outside the length is max + 1.
    const int n = Fora(fora) ? max + 1 : Entre(min, max);
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + Entre(0, 9));
    return s;
  }
  core::TDateTime Data() {
    // Days stop at 28, so every month gives a valid date. 1999 is the outside year.
    return core::CodificarData(Fora() ? 1999 : Entre(2015, 2030), Entre(1, 12),
                               Entre(1, 28));
  }

private:
  std::mt19937_64 rng_;
};

std::string UF(Sorteio& s) {
  static const std::vector<std::string> ufs = {"SP", "RJ", "MG", "PR", "AM", "BA", "DF", "RS"};
  // A valid state from the fixed list, or XX when outside.
  return s.Fora() ? "XX" : s.Um(ufs);
}
std::string CNPJCPF(Sorteio& s) {
  static const std::vector<std::string> docs = {"11222333000181", "12345678909",
                                                "78393592000146"};
  // Outside gives either an empty string or a fixed value that is not in the list.
  return s.Fora() ? (s.Chance(0.5) ? "" : "11222333000182") : s.Um(docs);
}

// Every ICMS field is filled whatever the code, so the writer must pick the fields each variant
// takes.
void Icms(Sorteio& s, document::TICMS& i) {
  using namespace core;
  i.orig = s.Ate(TfcOrigemMercadoria::oeNacionalConteudoImportacaoSuperior70);
  // Every code of the model; a clean document keeps to those with a group of their own.
  do {
    // Redraws until a clean document gets a code with a group of its own. A mixed document keeps
    // any code up to cstRep60.
    i.CST = s.Ate(TfcCSTIcms::cstRep60);
  } while (s.limpo && (i.CST == TfcCSTIcms::cst45 || i.CST == TfcCSTIcms::cst80 ||
                       i.CST == TfcCSTIcms::cst81 || i.CST == TfcCSTIcms::cstVazio ||
                       i.CST == TfcCSTIcms::cstICMSOutraUF || i.CST == TfcCSTIcms::cstICMSSN));
  // CSOSN is drawn even for regime-normal emitters. A clean document never gets the enumerator
  // with value 0.
  i.CSOSN = s.limpo ? static_cast<TfcCSOSNIcms>(s.Entre(1, 10)) : s.Ate(TfcCSOSNIcms::csosn900);
  i.modBC = s.Ate(s.limpo ? TfcDeterminacaoBaseIcms::dbiValorOperacao
                          : TfcDeterminacaoBaseIcms::dbiNenhum);
  i.modBCST = s.Ate(TfcDeterminacaoBaseIcmsST::dbisPauta);
  // The reason is mdiOutros unless the 30% outside branch picks any reason.
  i.motDesICMS = s.Fora(0.3) ? s.Ate(TfcMotivoDesoneracaoICMS::mdiSolicitadoFisco)
                             : TfcMotivoDesoneracaoICMS::mdiOutros;
  const bool partilha = i.CST == TfcCSTIcms::cstPart10 || i.CST == TfcCSTIcms::cstPart90;
  // Sharing codes get a state unless outside. Any code gets one 10% of the time, a draw that
  // happens only when the left side is false.
  i.UFST = (partilha && !s.Fora()) || s.Chance(0.1) ? UF(s) : "";
  for (Currency* p : {&i.pRedBC, &i.pICMS, &i.pMVAST, &i.pRedBCST, &i.pICMSST, &i.pBCOp,
                      &i.pCredSN, &i.pDif, &i.pFCP, &i.pFCPST, &i.pFCPSTRet, &i.pST,
                      &i.pRedBCEfet, &i.pICMSEfet})
    *p = s.Percentual();
  for (Currency* v : {&i.vBC, &i.vICMS, &i.vBCST, &i.vICMSST, &i.vBCSTRet, &i.vICMSSTRet,
                      &i.vCredICMSSN, &i.vBCSTDest, &i.vICMSSTDest, &i.vICMSDeson, &i.vICMSOp,
                      &i.vICMSDif, &i.vBCFCP, &i.vFCP, &i.vBCFCPST, &i.vFCPST, &i.vBCFCPSTRet,
                      &i.vFCPSTRet, &i.vBCEfet, &i.vICMSEfet})
    *v = s.Valor();
}

// Fills IPI, PIS, COFINS and sometimes II, the substitution groups, ICMSUFDest and returned goods.
// ISSQN is filled only when servico is true.
void OutrosImpostos(Sorteio& s, document::TDetCollectionItem& det, bool servico) {
  using namespace core;
  auto& imp = det.Imposto;
  imp.vTotTrib = s.Valor();
  auto& ipi = imp.IPI;
  ipi.CST = s.Ate(TfcCstIpi::ipi55);
  ipi.cEnq = s.Fora(0.1) ? s.Texto(1, 3) : "999";
  ipi.CNPJProd = s.Chance(0.8) ? "" : "11222333000181";
  ipi.cSelo = s.Chance(0.8) ? "" : s.Texto(1, 60);
  ipi.qSelo = s.Chance(0.8) ? 0 : s.Entre(1, 999999);
  ipi.vBC = s.Valor();
  ipi.pIPI = s.Percentual();
  ipi.vIPI = s.Valor();
  // Mixed documents may also enter through Fora. The inner Fora then keeps vBC and pIPI, leaving
  // both bases set, which the layout does not take.
  if (s.Chance(0.2) || s.Fora(0.1)) {  // by unit; both ways at once is outside the layout
    if (!s.Fora(0.1)) ipi.vBC = ipi.pIPI = Currency();
    ipi.qUnid = s.Numero(11, 4);
    ipi.vUnid = s.Numero(11, 4);
  }
  if (s.Chance(0.2)) {
    imp.II.vBc = s.Valor();
    imp.II.vDespAdu = s.Valor();
    imp.II.vII = s.Valor();
    imp.II.vIOF = s.Valor();
  }
  // Same scheme as IPI: the quantity pair replaces the percentage pair unless an outside draw
  // keeps both.
  imp.PIS.CST = s.Ate(TfcCstPis::pis99);
  imp.PIS.vBC = s.Valor();
  imp.PIS.pPIS = s.Percentual();
  imp.PIS.vPIS = s.Valor();
  if (s.Chance(0.2) || s.Fora(0.1)) {
    if (!s.Fora(0.1)) imp.PIS.vBC = imp.PIS.pPIS = Currency();
    imp.PIS.qBCProd = s.Numero(11, 4);
    imp.PIS.vAliqProd = s.Numero(11, 4);
  }
  if (s.Chance(0.2)) {
    imp.PISST.vBc = s.Valor();
    imp.PISST.pPis = s.Percentual();
    imp.PISST.vPIS = s.Valor();
  }
  imp.COFINS.CST = s.Ate(TfcCstCofins::cof99);
  imp.COFINS.vBC = s.Valor();
  imp.COFINS.pCOFINS = s.Percentual();
  imp.COFINS.vCOFINS = s.Valor();
  if (s.Chance(0.2)) {
    imp.COFINSST.vBC = s.Valor();
    imp.COFINSST.pCOFINS = s.Percentual();
    imp.COFINSST.vCOFINS = s.Valor();
  }
  // ISSQN is filled only for service items, whose ICMS Produto has already cleared.
  if (servico) {
    auto& iss = imp.ISSQN;
    iss.vBC = s.Valor();
    iss.vAliq = s.Percentual();
    iss.vISSQN = s.Valor();
    iss.cMunFG = s.Fora(0.1) ? s.Entre(1, 9999999) : 3550308;
    iss.cListServ = s.Fora(0.1) ? s.Texto(4, 5) : "14.01";
    iss.vDeducao = s.Valor();
    iss.vOutro = s.Valor();
    iss.vDescIncond = s.Valor();
    iss.vDescCond = s.Valor();
    iss.vISSRet = s.Valor();
    iss.indISS = s.Ate(TfcindISS::iiExigSuspProcessoAdm);
    iss.cServico = s.Chance(0.5) ? "" : s.Texto(1, 20);
    iss.cMun = s.Chance(0.5) ? 0 : 3550308;
    iss.cPais = s.Chance(0.8) ? 0 : 1058;
    iss.nProcesso = s.Chance(0.8) ? "" : s.Texto(1, 30);
    iss.indIncentivo = s.Ate(TfcindIncentivo::iiNao);
  }
  if (s.Chance(0.2)) {
    auto& u = imp.ICMSUFDest;
    u.vBCUFDest = s.Valor();
    u.vBCFCPUFDest = s.Valor();
    u.pFCPUFDest = s.Percentual();
    u.pICMSUFDest = s.Percentual();
    // A clean rate is 4, 7 or 12. The outside branch draws any percentage.
    u.pICMSInter = s.Fora(0.2) ? s.Percentual()
                               : s.Um(std::vector<Currency>{Currency(4), Currency(7), Currency(12)});
    // Clean documents always share 100 percent, which the writer needs before it writes the group
    // at all.
    u.pICMSInterPart = s.Fora(0.2) ? s.Percentual() : Currency(100);
    u.vFCPUFDest = s.Valor();
    u.vICMSUFDest = s.Valor();
    u.vICMSUFRemet = s.Valor();
  }
  // 10% of items carry a returned-goods percentage and IPI value.
  if (s.Chance(0.1)) {
    det.pDevol = s.Percentual();
    det.vIPIDevol = s.Valor();
  }
}

// Fills one item's product data, then its taxes. nfe is not used here.
void Produto(Sorteio& s, TNFe& nfe, document::TDetCollectionItem& det) {
  using namespace core;
  auto& p = det.Prod;
  p.cProd = s.Texto(1, 60);
  // The vector is built before Um picks from it, so Digitos draws even when the empty string is
  // chosen.
  p.cEAN = s.Fora(0.1) ? s.Um(std::vector<std::string>{"", s.Digitos(8, 14)}) : "SEM GTIN";
  p.cEANTrib = s.Fora(0.1) ? s.Digitos(8, 14) : "SEM GTIN";
  p.xProd = s.Texto(1, 120);
  p.NCM = s.Fora(0.1) ? s.Digitos(2, 8) : "84713012";
  p.CEST = s.Chance(0.8) ? "" : s.Digitos(7, 7);
  p.indEscala = s.Ate(TfcIndEscala::ieNenhum);
  p.CNPJFab = s.Chance(0.9) ? "" : "11222333000181";
  p.cBenef = s.Fora(0.1) ? s.Texto(8, 10) : s.Chance(0.8) ? "" : "SEM CBENEF";
  p.EXTIPI = s.Chance(0.9) ? "" : s.Digitos(2, 3);
  p.CFOP = s.Fora(0.05) ? s.Digitos(3, 4)
                        : s.Um(std::vector<std::string>{"5102", "6102", "1102", "7101"});
  p.uCom = s.Texto(1, 6);
  p.qCom = s.Numero(11, 4);
  // Outside gives -1.5. Otherwise 0.00 to 999.99 in cents.
  p.vUnCom = s.Fora() ? -1.5 : s.Entre(0, 99999) / 100.0;
  p.vProd = s.Valor();
  p.uTrib = s.Texto(1, 6);
  p.qTrib = s.Numero(11, 4);
  p.vUnTrib = s.Entre(0, 99999) / 1000.0;
  p.vFrete = s.Valor();
  p.vSeg = s.Valor();
  p.vDesc = s.Valor();
  p.vOutro = s.Valor();
  p.IndTot = s.Ate(TfcIndicadorTotal::itNaoSomaTotalNFe);
  p.xPed = s.Chance(0.8) ? "" : s.Texto(1, 15);
  p.nItemPed = s.Chance(0.8) ? "" : s.Digitos(6, 6);
  p.nFCI = s.Chance(0.9) ? "" : "B01F70AF-10BF-4B1F-848C-65FF57F616FE";
  if (s.Chance(0.2)) p.NVE.Incluir().NVE = s.Fora(0.1) ? s.Texto(6, 6) : "AA0001";
  // 15% of items carry an import declaration with one or two additions.
  if (s.Chance(0.15)) {
    auto& di = p.DI.Incluir();
    di.nDi = s.Fora(0.2) ? s.Texto(1, 12) : "191234567890";
    di.dDi = s.Data();
    di.xLocDesemb = s.Texto(1, 60);
    di.UFDesemb = UF(s);
    di.dDesemb = s.Data();
    di.tpViaTransp = s.Ate(TfcTipoViaTransp::tvHandcarry);
    di.vAFRMM = s.Valor();
    di.tpIntermedio = s.Ate(TfcTipoIntermedio::tiEncomenda);
    di.CNPJ = s.Chance(0.7) ? "" : "11222333000181";
    di.UFTerceiro = s.Chance(0.7) ? "" : UF(s);
    di.cExportador = s.Texto(1, 60);
    for (int k = s.Entre(1, 2); k > 0; --k) {
      auto& a = di.adi.Incluir();
      a.nAdicao = s.Entre(1, 999);
      a.nSeqAdi = s.Entre(1, 999);
      a.cFabricante = s.Texto(1, 60);
      a.vDescDI = s.Valor();
      a.nDraw = s.Chance(0.8) ? "" : s.Fora(0.3) ? s.Digitos(9, 11) : "20190000007";
    }
  }
  if (s.Chance(0.1)) {
    auto& ex = p.detExport.Incluir();
    ex.nDraw = s.Chance(0.5) ? "" : s.Fora(0.3) ? s.Digitos(9, 11) : "20190000007";
    if (s.Chance(0.5)) {
      ex.nRE = s.Fora(0.3) ? s.Digitos(12, 12) : "190000000001";
      // The key is built with a random date and number, so it changes with every document that
      // reaches this branch.
      ex.chNFe = MontarChaveAcesso(35, "78393592000146", 1, s.Data(), s.Entre(1, 9999), 1,
                                   12345678, 55);
      ex.qExport = s.Numero(11, 4);
    }
  }
  if (s.Chance(0.15)) {
    auto& r = p.rastro.Incluir();
    r.nLote = s.Texto(1, 20);
    r.qLote = s.Numero(8, 3);
    r.dFab = s.Data();
    r.dVal = s.Data();
    r.cAgreg = s.Chance(0.8) ? "" : s.Digitos(1, 20);
  }
  // Draws from 0 to 7. Cases 0 to 4 each fill one group and 5 to 7 fill none, so three items in
  // eight have no specific group.
  switch (s.Entre(0, 7)) {  // at most one of the specific product groups
    case 0: {
      auto& v = p.veicProd;
      v.tpOP = s.Ate(TfcTipoOperacao::toOutros);
      v.chassi = s.Fora(0.1) ? s.Texto(17, 17) : "9BWZZZ377VT004251";
      v.cCor = s.Texto(4, 4);
      v.xCor = s.Texto(1, 40);
      v.pot = s.Digitos(1, 4);
      v.Cilin = s.Digitos(4, 4);
      v.pesoL = s.Digitos(1, 9);
      v.pesoB = s.Digitos(1, 9);
      v.nSerie = s.Texto(1, 9);
      v.tpComb = s.Digitos(2, 2);
      v.nMotor = s.Texto(1, 21);
      v.CMT = s.Digitos(9, 9);
      v.dist = s.Digitos(1, 4);
      v.anoMod = s.Entre(1990, 2030);
      v.anoFab = s.Entre(1990, 2030);
      v.tpPint = s.Texto(1, 1);
      v.tpVeic = s.Entre(1, 26);
      v.espVeic = s.Entre(1, 6);
      v.VIN = s.Fora(0.2) ? "X" : s.Um(std::vector<std::string>{"R", "N"});
      v.condVeic = s.Ate(TfcCondicaoVeiculo::cvSemiAcabado);
      v.cMod = s.Digitos(1, 6);
      v.cCorDENATRAN = s.Digitos(1, 2);
      v.lota = s.Entre(1, 999);
      v.tpRest = s.Entre(0, 9);
      break;
    }
    case 1: {
      auto& m = p.med.Incluir();
      m.cProdANVISA = s.Fora(0.1) ? s.Texto(13, 13) : "1234567890123";
      m.xMotivoIsencao = s.Chance(0.8) ? "" : s.Texto(1, 255);
      m.nLote = s.Chance(0.5) ? "" : s.Texto(1, 20);
      m.qLote = s.Numero(8, 3);
      m.dFab = s.Data();
      m.dVal = s.Data();
      m.vPMC = s.Valor();
      break;
    }
    case 2: {
      auto& a = p.arma.Incluir();
      a.tpArma = s.Ate(TfcTipoArma::taUsoRestrito);
      a.nSerie = s.Texto(1, 15);
      a.nCano = s.Texto(1, 15);
      a.descr = s.Texto(1, 256);
      break;
    }
    case 3: {
      auto& c = p.comb;
      c.cProdANP = s.Fora(0.1) ? s.Entre(1, 99999) : 210203001;
      c.descANP = s.Texto(2, 95);
      c.pGLP = s.Percentual();
      c.pGNn = s.Percentual();
      c.pGNi = s.Percentual();
      c.vPart = s.Valor();
      c.pMixGN = s.Chance(0.8) ? Currency() : s.Percentual();
      c.CODIF = s.Chance(0.8) ? "" : s.Digitos(1, 21);
      c.qTemp = s.Chance(0.8) ? Currency() : s.Numero(12, 4);
      c.UFcons = UF(s);
      if (s.Chance(0.4)) {
        c.CIDE.qBCProd = s.Numero(12, 4);
        c.CIDE.vAliqProd = s.Numero(11, 4);
        c.CIDE.vCIDE = s.Valor();
      }
      if (s.Chance(0.3)) {
        c.encerrante.nBico = s.Entre(1, 999);
        c.encerrante.nBomba = s.Chance(0.5) ? 0 : s.Entre(1, 999);
        c.encerrante.nTanque = s.Entre(1, 999);
        c.encerrante.vEncIni = s.Numero(12, 3);
        c.encerrante.vEncFin = s.Numero(12, 3);
      }
      break;
    }
    case 4:
      // nRECOPI is filled only outside, so clean documents always leave it empty.
      p.nRECOPI = s.Fora(0.5) ? s.Digitos(20, 20) : "";
      break;
    default:
      break;
  }
  // ICMS is drawn before the service choice, so the draws stay in the same sequence. For a service
  // item the drawn ICMS is then replaced by an empty one and the NCM by "00".
  Icms(s, det.Imposto.ICMS);
  const bool servico = s.Chance(0.1);
  if (servico) {
    det.Imposto.ICMS = document::TICMS();
    p.NCM = "00";
  }
  OutrosImpostos(s, det, servico);
  det.infAdProd = s.Chance(0.7) ? "" : s.Texto(1, 500);
  (void)nfe;
}

void Documento(Sorteio& s, TNFe& nfe) {
  using namespace core;
  // 30% of documents start from the NFC-e example, and the rest from the NF-e one.
  if (s.Chance(0.3)) NFCe400(nfe); else NFe400(nfe);
  // Every document carries the examples' signature: xmllint judges signed documents only.
  auto& ide = nfe.Ide;
  ide.cNF = s.Entre(1, 99999999);
  ide.natOp = s.Texto(1, 60);
  ide.serie = s.Fora() ? -1 : s.Entre(0, 999);
  ide.nNF = s.Fora() ? 0 : s.Entre(1, 999999999);
  // The fraction adds up to 86399 seconds to the day drawn.
  ide.dEmi = s.Data() + s.Entre(0, 86399) / 86400.0;
  // Half leave the exit date zero. The rest fall zero to three days after issue.
  ide.dSaiEnt = s.Chance(0.5) ? 0 : ide.dEmi + s.Entre(0, 3);
  ide.tpNF = s.Ate(TfcTipoNFe::tnSaida);
  ide.idDest = s.Ate(TfcDestinoOperacao::doExterior);
  ide.tpImp = s.Ate(TfcTipoImpressao::tiMsgEletronica);
  // tpEmis differs from normal only in the 20% outside branch.
  ide.tpEmis = s.Fora(0.2) ? s.Ate(TfcTipoEmissao::teOffLine) : TfcTipoEmissao::teNormal;
  ide.finNFe = s.Ate(TfcFinalidadeNFe::fnDevolucao);
  ide.indFinal = s.Ate(TfcConsumidorFinal::cfConsumidorFinal);
  ide.indPres = s.Ate(TfcPresencaComprador::pcOutros);
  ide.procEmi = s.Ate(TfcProcessoEmissao::peContribuinteAplicativoFisco);
  // A contingency time always comes with a justification of at least 15 characters.
  if (s.Chance(0.15)) {
    ide.dhCont = ide.dEmi;
    ide.xJust = s.Texto(15, 256);
  }
  // 70% carry no reference. Otherwise one or two, each of a randomly chosen kind.
  for (int k = s.Chance(0.7) ? 0 : s.Entre(1, 2); k > 0; --k) {
    auto& r = ide.NFref.Incluir();
    switch (s.Entre(0, 4)) {
      case 0: r.refNFe = MontarChaveAcesso(35, "78393592000146", 1, s.Data(), 7, 1, 1234, 55); break;
      case 1:
        r.RefNF.cUF = 35; r.RefNF.AAMM = s.Fora(0.1) ? s.Digitos(4, 4) : "1905";
        r.RefNF.CNPJ = "11222333000181"; r.RefNF.modelo = 1; r.RefNF.serie = s.Entre(0, 999);
        r.RefNF.nNF = s.Entre(1, 999999999);
        break;
      case 2:
        r.RefNFP.cUF = 35; r.RefNFP.AAMM = "1905"; r.RefNFP.CNPJCPF = CNPJCPF(s);
        r.RefNFP.IE = s.Chance(0.5) ? "ISENTO" : s.Digitos(2, 14);
        r.RefNFP.modelo = s.Um(std::vector<std::string>{"04", "01", "55"});
        r.RefNFP.serie = s.Entre(0, 999); r.RefNFP.nNF = s.Entre(1, 999999999);
        break;
      case 3: r.refCTe = MontarChaveAcesso(35, "11222333000181", 1, s.Data(), 7, 1, 1234, 57); break;
      default:
        r.RefECF.modelo = s.Ate(TfcECFModRef::ECFModRef2D); r.RefECF.nECF = s.Digitos(1, 3);
        r.RefECF.nCOO = s.Digitos(1, 6);
        break;
    }
  }
  nfe.Emit.CRT = s.Ate(TfcCRT::crtRegimeNormal);
  nfe.Emit.xFant = s.Chance(0.5) ? "" : s.Texto(1, 60);
  nfe.Emit.EnderEmit.xCpl = s.Chance(0.7) ? "" : s.Texto(1, 60);
  nfe.Emit.IEST = s.Chance(0.9) ? "" : s.Digitos(2, 14);
  if (s.Chance(0.2)) {
    nfe.Emit.IM = s.Texto(1, 15);
    nfe.Emit.CNAE = s.Digitos(7, 7);
  }
  if (s.Chance(0.1)) {
    auto& a = nfe.Avulsa;
    a.CNPJ = "11222333000181"; a.xOrgao = s.Texto(1, 60); a.matr = s.Texto(1, 60);
    a.xAgente = s.Texto(1, 60); a.fone = s.Digitos(6, 14); a.UF = UF(s);
    a.nDAR = s.Texto(1, 60); a.dEmi = s.Data(); a.vDAR = s.Valor(); a.repEmi = s.Texto(1, 60);
    a.dPag = s.Data();
  }
  // A model 55 note always gets a recipient. A model 65 note gets one half the time.
  if (nfe.Ide.modelo == 55 || s.Chance(0.5)) {
    Destinatario(nfe);
    auto& d = nfe.Dest;
    d.CNPJCPF = CNPJCPF(s);
    d.xNome = s.Texto(2, 60);
    d.indIEDest = s.Ate(TfcindIEDest::inNaoContribuinte);
    d.IE = s.Um(std::vector<std::string>{"", "ISENTO", "110042490114"});
    // A contributor drawn with an empty IE gets a fixed one unless an outside draw leaves it
    // empty.
    if (d.indIEDest == TfcindIEDest::inContribuinte && d.IE.empty() && !s.Fora())
      d.IE = "110042490114";
    d.ISUF = s.Chance(0.9) ? "" : s.Digitos(8, 9);
    d.IM = s.Chance(0.9) ? "" : s.Texto(1, 15);
    d.Email = s.Chance(0.7) ? "" : "cliente@example.com";
    // A foreign recipient loses CNPJCPF, so only idEstrangeiro, possibly empty, identifies it.
    if (s.Chance(0.1)) {
      d.CNPJCPF.clear();
      d.idEstrangeiro = s.Chance(0.5) ? "" : s.Digitos(5, 20);
      d.EnderDest.cPais = 2496;
      d.EnderDest.xPais = "ESTADOS UNIDOS";
    }
  }
  // Pickup and delivery places are each filled 15% of the time, from the same draws.
  for (document::DadosLocal* l :
       std::initializer_list<document::DadosLocal*>{&nfe.Retirada, &nfe.Entrega}) {
    if (!s.Chance(0.15)) continue;
    l->CNPJCPF = CNPJCPF(s);
    l->xNome = s.Chance(0.5) ? "" : s.Texto(2, 60);
    l->xLgr = s.Texto(2, 60);
    l->nro = s.Texto(1, 60);
    l->xBairro = s.Texto(2, 60);
    l->cMun = 3550308;
    l->xMun = s.Texto(2, 60);
    l->UF = UF(s);
    l->CEP = s.Chance(0.5) ? 0 : s.Entre(1000000, 99999999);
    l->fone = s.Chance(0.5) ? "" : s.Digitos(6, 14);
    l->Email = s.Chance(0.7) ? "" : "local@example.com";
    l->IE = s.Chance(0.7) ? "" : s.Digitos(2, 14);
  }
  for (int k = s.Chance(0.8) ? 0 : s.Entre(1, 3); k > 0; --k)
    nfe.autXML.Incluir().CNPJCPF = CNPJCPF(s);

  // Clears the example's items before adding one to three drawn ones.
  nfe.Det.Clear();
  for (int k = s.Entre(1, 3); k > 0; --k) {
    auto& det = ItemProduto(nfe);
    Produto(s, nfe, det);
  }

  auto& t = nfe.Total.ICMSTot;
  // Totals are drawn on their own, not summed from the items, because only the schema judges the
  // output.
  for (Currency* v : {&t.vBC, &t.vICMS, &t.vICMSDeson, &t.vFCPUFDest, &t.vICMSUFDest,
                      &t.vICMSUFRemet, &t.vFCP, &t.vBCST, &t.vST, &t.vFCPST, &t.vFCPSTRet,
                      &t.vProd, &t.vFrete, &t.vSeg, &t.vDesc, &t.vII, &t.vIPI, &t.vIPIDevol,
                      &t.vPIS, &t.vCOFINS, &t.vOutro, &t.vNF, &t.vTotTrib})
    *v = s.Valor();
  if (s.Chance(0.1)) {
    auto& st = nfe.Total.ISSQNtot;
    st.vServ = s.Valor(); st.vBC = s.Valor(); st.vISS = s.Valor(); st.vPIS = s.Valor();
    st.vCOFINS = s.Valor(); st.dCompet = s.Data(); st.vDeducao = s.Valor();
    st.vOutro = s.Valor(); st.vDescIncond = s.Valor(); st.vDescCond = s.Valor();
    st.vISSRet = s.Valor(); st.cRegTrib = s.Ate(TfcRegTribISSQN::RTISSNenhum);
  }
  if (s.Chance(0.1)) {
    auto& r = nfe.Total.retTrib;
    for (Currency* v : {&r.vRetPIS, &r.vRetCOFINS, &r.vRetCSLL, &r.vBCIRRF, &r.vIRRF,
                        &r.vBCRetPrev, &r.vRetPrev})
      *v = s.Valor();
  }

  auto& tr = nfe.Transp;
  // Transport data is drawn at several independent chances, so any mix of carrier, retention,
  // vehicle and volumes can occur.
  tr.modFrete = s.Ate(TfcModalidadeFrete::mfSemFrete);
  if (s.Chance(0.3)) {
    tr.Transporta.CNPJCPF = CNPJCPF(s);
    tr.Transporta.xNome = s.Texto(2, 60);
    tr.Transporta.IE = s.Um(std::vector<std::string>{"", "ISENTO", "110042490114"});
    tr.Transporta.xEnder = s.Texto(1, 60);
    tr.Transporta.xMun = s.Texto(1, 60);
    tr.Transporta.UF = s.Chance(0.3) ? "" : UF(s);
  }
  if (s.Chance(0.1)) {
    auto& r = tr.retTransp;
    r.vServ = s.Valor(); r.vBCRet = s.Valor(); r.pICMSRet = s.Percentual();
    r.vICMSRet = s.Valor(); r.CFOP = s.Fora(0.1) ? s.Digitos(3, 4) : "5353";
    r.cMunFG = 3550308;
  }
  if (s.Chance(0.2)) {
    tr.veicTransp.placa = s.Fora(0.1) ? s.Texto(6, 8) : "ABC1234";
    tr.veicTransp.UF = UF(s);
    tr.veicTransp.RNTC = s.Chance(0.5) ? "" : s.Texto(1, 20);
    for (int k = s.Entre(0, 2); k > 0; --k) {
      auto& r = tr.Reboque.Incluir();
      r.placa = "XYZ9876"; r.UF = UF(s); r.RNTC = s.Chance(0.5) ? "" : s.Texto(1, 20);
    }
  }
  if (s.Chance(0.1)) tr.vagao = s.Texto(1, 20);
  if (s.Chance(0.05)) tr.balsa = s.Texto(1, 20);
  for (int k = s.Chance(0.7) ? 0 : s.Entre(1, 2); k > 0; --k) {
    auto& v = tr.Vol.Incluir();
    v.qVol = s.Entre(0, 999);
    v.esp = s.Chance(0.5) ? "" : s.Texto(1, 60);
    v.marca = s.Chance(0.5) ? "" : s.Texto(1, 60);
    v.nVol = s.Chance(0.5) ? "" : s.Texto(1, 60);
    v.pesoL = s.Numero(12, 3);
    v.pesoB = s.Numero(12, 3);
    for (int j = s.Entre(0, 2); j > 0; --j) v.Lacres.Incluir().nLacre = s.Texto(1, 60);
  }

  if (s.Chance(0.3)) {
    auto& f = nfe.Cobr.Fat;
    f.nFat = s.Texto(1, 60); f.vOrig = s.Valor(); f.vDesc = s.Valor(); f.vLiq = s.Valor();
    for (int k = s.Entre(0, 3); k > 0; --k) {
      auto& d = nfe.Cobr.Dup.Incluir();
      d.nDup = s.Fora(0.1) ? s.Texto(1, 60) : s.Digitos(3, 3);
      d.dVenc = s.Data();
      d.vDup = s.Fora(0.2) ? Currency() : s.Numero(7, 2);  // the layout takes no zero here
    }
  }

  // The example's payments are cleared. 5% of documents may get no payment at all, since the lower
  // bound drops to 0.
  nfe.pag.Clear();
  for (int k = s.Entre(s.Chance(0.05) ? 0 : 1, 3); k > 0; --k) {
    auto& p = nfe.pag.Incluir();
    // The outside branch uses ipOutras. Otherwise one of the three listed indicators is chosen.
    p.indPag = s.Fora(0.3) ? TfcIndicadorPagamento::ipOutras
                           : s.Um(std::vector<TfcIndicadorPagamento>{
                                 TfcIndicadorPagamento::ipVista, TfcIndicadorPagamento::ipPrazo,
                                 TfcIndicadorPagamento::ipNenhum});
    p.tPag = s.Ate(TfcFormaPagamento::fpOutro);
    p.vPag = s.Valor();
    p.tpIntegra = s.Ate(TtpIntegra::tiPagNaoIntegrado);
    p.CNPJ = s.Chance(0.5) ? "" : "11222333000181";
    p.tBand = s.Ate(TfcBandeiraCartao::bcOutros);
    p.cAut = s.Chance(0.5) ? "" : s.Texto(1, 20);
  }
  nfe.pag.vTroco = s.Chance(0.7) ? Currency() : s.Valor();

  if (s.Chance(0.4)) {
    auto& a = nfe.InfAdic;
    a.infAdFisco = s.Chance(0.5) ? "" : s.Texto(1, 2000);
    a.infCpl = s.Chance(0.5) ? "" : s.Texto(1, 5000);
    for (int k = s.Entre(0, 2); k > 0; --k) {
      auto& o = a.obsCont.Incluir();
      o.xCampo = s.Texto(1, 20);
      o.xTexto = s.Texto(1, 60);
    }
    for (int k = s.Entre(0, 1); k > 0; --k) {
      auto& o = a.obsFisco.Incluir();
      o.xCampo = s.Texto(1, 20);
      o.xTexto = s.Texto(1, 60);
    }
    for (int k = s.Entre(0, 1); k > 0; --k) {
      auto& p = a.procRef.Incluir();
      p.nProc = s.Texto(1, 60);
      p.indProc = s.Ate(TfcIndicadorProcesso::ipOutros);
    }
  }
  if (s.Chance(0.1)) {
    nfe.exporta.UFSaidaPais = UF(s);
    nfe.exporta.xLocExporta = s.Texto(1, 60);
    nfe.exporta.xLocDespacho = s.Chance(0.5) ? "" : s.Texto(1, 60);
  }
  if (s.Chance(0.1)) {
    nfe.compra.xNEmp = s.Chance(0.5) ? "" : s.Texto(1, 22);
    nfe.compra.xPed = s.Texto(1, 60);
    nfe.compra.xCont = s.Chance(0.5) ? "" : s.Texto(1, 60);
  }
  if (s.Chance(0.1)) {
    auto& c = nfe.cana;
    // The third candidate is drawn with Texto even when the first or second is picked.
    c.safra = s.Um(std::vector<std::string>{"2019", "2018/2019", s.Texto(4, 9)});
    // Outside picks one of three other month-year formats. Clean picks one of the two mm/yyyy
    // values.
    c.ref = s.Fora(0.5) ? s.Um(std::vector<std::string>{"2019-05", "13/2019", "5/2019"})
                        : s.Um(std::vector<std::string>{"05/2019", "12/2020"});
    for (int k = s.Entre(1, 3); k > 0; --k) {
      auto& d = c.fordia.Incluir();
      // Day 32 is the outside value. Otherwise 1 to 31.
      d.dia = s.Fora(0.1) ? 32 : s.Entre(1, 31);
      d.qtde = static_cast<double>(s.Numero(11, 4));
    }
    c.qTotMes = s.Entre(0, 99999) / 10.0;
    c.qTotAnt = s.Entre(0, 99999) / 10.0;
    c.qTotGer = s.Entre(0, 99999) / 10.0;
    for (int k = s.Entre(0, 2); k > 0; --k) {
      auto& d = c.deduc.Incluir();
      d.xDed = s.Texto(1, 60);
      d.vDed = s.Valor();
    }
    c.vFor = s.Valor(); c.vTotDed = s.Valor(); c.vLiqFor = s.Valor();
  }
  if (s.Chance(0.2)) {
    auto& r = nfe.infRespTec;
    r.CNPJ = "11222333000181";
    r.xContato = s.Texto(2, 60);
    r.email = s.Fora(0.1) ? s.Texto(6, 60) : "suporte@example.com";
    r.fone = s.Digitos(7, 12);
  }
}

// xmllint over many files at once: the elements it rejects, by file.
std::map<std::string, std::set<std::string>> ValidarComXmllint(const std::vector<fs::path>& arquivos,
                                                                const fs::path& xsd,
                                                                std::set<std::string>& validos) {
  std::string comando = "xmllint --noout --schema " + Aspas(xsd.string());
  for (const auto& a : arquivos) comando += " " + Aspas(a.string());
  std::string saida;
  RunCommand(comando, &saida, true);
  std::map<std::string, std::set<std::string>> rejeitados;
  std::istringstream linhas(saida);
  for (std::string l; std::getline(linhas, l);) {
    if (l.size() > 10 && l.compare(l.size() - 10, 10, " validates") == 0) {
      validos.insert(l.substr(0, l.size() - 10));
      continue;
    }
    const std::size_t p = l.find(": element ");
    if (p == std::string::npos) continue;
    const std::string arquivo = l.substr(0, l.find(':'));
    const std::size_t inicio = p + 10, fim = l.find(':', inicio);
    rejeitados[arquivo].insert(l.substr(inicio, fim - inicio));
  }
  return rejeitados;
}

// An unset or empty variable gives the default. Any other text goes through strtoull, so text that
// is not a number reads as 0.
std::uint64_t Ambiente(const char* nome, std::uint64_t padrao) {
  const char* v = std::getenv(nome);
  return v && *v ? std::strtoull(v, nullptr, 10) : padrao;
}

}  // namespace

TEST(PropriedadesDoEscritor, RandomDocumentsAreValidOrRefusedNamingTheField) {
  FSC_REQUIRE_SHARED(kNFe400);
  if (!TemPrograma("xmllint")) GTEST_SKIP() << "xmllint not installed";
  TzScope tz{"America/Sao_Paulo"};
  FixedClock relogio{core::CodificarData(2019, 5, 10)};
  // With 300 documents by default the test runs three batches.
  const std::uint64_t quantos = Ambiente("FSC_PROPRIEDADES_DOCUMENTOS", 300);
  // Without a given seed one is taken from the clock, reduced modulo 1000000007, and printed so a
  // failing run can be repeated.
  const std::uint64_t semente = Ambiente(
      "FSC_PROPRIEDADES_SEMENTE",
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) %
          1000000007ULL);
  std::cout << "seed " << semente << ", " << quantos << " documents\n";

  TempDir pasta;
  // One xmllint run per hundred files keeps the process count low. The last batch may be shorter.
  constexpr std::uint64_t kLote = 100;  // files per xmllint run
  std::uint64_t aceitos = 0, recusados = 0;
  for (std::uint64_t inicio = 0; inicio < quantos; inicio += kLote) {
    struct Resultado {
      std::uint64_t semente;
      Escrita escrita;
      fs::path arquivo;
      bool limpo;
    };
    std::vector<Resultado> lote;
    std::vector<fs::path> arquivos;
    for (std::uint64_t i = inicio; i < std::min(quantos, inicio + kLote); ++i) {
      // Each document's seed is the base seed plus its index, so documents are independent and one
      // can be rebuilt with a count of 1.
      Sorteio s(semente + i);
      TNFe nfe;
      Documento(s, nfe);
      // The file name carries the index, which matches the paths xmllint prints back.
      Resultado r{semente + i, Escrever(nfe), pasta / ("nfe-" + std::to_string(i) + ".xml"),
                  s.limpo};
      GravarArquivo(r.arquivo, r.escrita.xml);
      arquivos.push_back(r.arquivo);
      lote.push_back(std::move(r));
    }
    std::set<std::string> validos;
    const auto rejeitados = ValidarComXmllint(arquivos, SharedDir() / kNFe400, validos);
    for (const auto& r : lote) {
      const std::string nome = r.arquivo.string();
      const std::string refazer = "rebuild with FSC_PROPRIEDADES_SEMENTE=" +
                                  std::to_string(r.semente) + " FSC_PROPRIEDADES_DOCUMENTOS=1";
      // Only clean documents are printed, and any alert there is a write the writer should have
      // taken without complaint.
      if (std::getenv("FSC_PROPRIEDADES_DIAG") && r.limpo)
        std::cout << r.escrita.TodosAlertas() << "--\n";
      // A valid file written as ok counts as accepted. Valid but refused counts as refused and
      // must still carry an alert.
      if (validos.count(nome)) {
        (r.escrita.ok ? aceitos : recusados)++;
        // Refused though valid: the alerts must still say why.
        EXPECT_TRUE(r.escrita.ok || !r.escrita.alertas.empty()) << refazer;
        continue;
      }
      ++recusados;
      // Every file xmllint did not validate counts as refused, and the writer must not have
      // reported it as ok.
      EXPECT_FALSE(r.escrita.ok) << "written as a success but the schema rejects it; " << refazer
                                 << "\n" << r.escrita.xml;
      const auto it = rejeitados.find(nome);
      // A rejected file with no element line in the output is reported on its own, before the
      // naming check.
      ASSERT_NE(it, rejeitados.end()) << "xmllint gave no element; " << refazer;
      bool nomeado = false;
      for (const auto& tag : it->second)
        if (r.escrita.TodosAlertas().find("/" + tag + "(") != std::string::npos) nomeado = true;
      std::string tags;
      for (const auto& tag : it->second) tags += tag + " ";
      EXPECT_TRUE(nomeado) << "no alert names the rejected elements " << tags << "; " << refazer
                           << "\n" << r.escrita.TodosAlertas();
    }
    // Stops after the first batch with a failure, so one fault does not flood the output.
    if (HasFailure()) break;
  }
  std::cout << aceitos << " written, " << recusados << " refused\n";
  // A generator whose every document is refused would prove nothing.
  if (quantos >= 100) {
    // Example: 300 documents need more than 30 accepted. Runs under 100 documents skip this check.
    EXPECT_GT(aceitos, quantos / 10);
  }
}
