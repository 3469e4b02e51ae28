#include "document/fcLayoutTXT.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/FscUtil.h"
#include "core/ListaTexto.h"
#include "core/Texto.h"
#include "document/fcNFeR.h"
#include "document/fcNFeW.h"
#include "tests/document/EscritaTeste.h"
#include "tests/document/NotasExemplo.h"
#include "tests/document/TxtCompleto.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra;
using document::MontarLayoutTXT;

namespace {

using test::ConferirTxtCompleto;
using test::Folha;
using test::FolhasDoInfNFe;
using test::kMarca;
using test::Linhas;

// "NOME (ID)" or "NOME" (the id is the name) as written in the record lists below.
struct Esperado {
  std::string nome, id;
};
std::vector<Esperado> Lista(const std::string& texto) {
  std::vector<Esperado> r;
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t fim = texto.find(", ", inicio);
    if (fim == std::string::npos) fim = texto.size();
    std::string item = texto.substr(inicio, fim - inicio);
    const auto parenteses = item.find(" (");
    if (parenteses == std::string::npos)
      r.push_back({item, item});
    else
      r.push_back({item.substr(0, parenteses),
                   item.substr(parenteses + 2, item.size() - parenteses - 3)});
    inicio = fim + 2;
  }
  return r;
}

struct CasoVersao {
  const char* versao;
  std::size_t linhas;
  const char* registros;
};

// Record names in layout order with their ids. An id is the one the writer gives the XML group
// (or lone field) whose values the record holds; the ids never reach the TXT.
const CasoVersao kVersoes[] = {
    {"1.10", 87,
     "NOTA FISCAL (B01), A (B01), B (B01), B13 (B12a), B14, C (C01), C02 (C01), C02a (C01), "
     "C05, D (D01), E (E01), E02 (E01), E03 (E01), E05, F (F01), G (G01), H (H01), I (I01), "
     "I18, I25, J (J01), K (K01), L (L01), L01, L105, L109, L114, L117, M (M01), N (N01), N02, "
     "N03, N04, N05, N06, N07, N08, N09, N10, O (O01), O07, O10 (O07), O11 (O07), O08, P (P01), "
     "Q (Q01), Q02, Q03, Q04, Q05, Q07 (Q05), Q10 (Q05), R (R01), R02 (R01), R04 (R01), "
     "S (S01), S02, S03, S04, S05, S07 (S05), S09 (S05), T (T01), T02 (T01), T04 (T01), "
     "U (U01), W (W01), W02, W17, W23, X (X01), X03, X04 (X03), X05 (X03), X11, X18, X22, X26, "
     "X33, Y (Y01), Y02, Y07, Z (Z01), Z04, Z10, ZA (ZA01), ZB (ZB01)"},
    {"2.00", 105,
     "NOTA FISCAL (B01), A (B01), B (B01), B13 (B12a), B14, B20a, B20d (B20a), B20e (B20a), "
     "B20i (B12a), B20j, "
     "C (C01), C02 (C01), C02a (C01), C05, D (D01), E (E01), E02 (E01), E03 (E01), E05, "
     "F (F01), F02 (F01), F02a (F01), G (G01), G02 (G01), G02a (G01), H (H01), I (I01), I18, "
     "I25, J (J01), K (K01), L (L01), L01, L105, L109, L114, L117, M (M01), N (N01), N02, N03, "
     "N04, N05, N06, N07, N08, N09, N10, N10a, N10b, N10c, N10d, N10e, N10f, N10g, N10h, "
     "O (O01), O07, O10 (O07), O11 (O07), O08, P (P01), Q (Q01), Q02, Q03, Q04, Q05, "
     "Q07 (Q05), Q10 (Q05), R (R01), R02 (R01), R04 (R01), S (S01), S02, S03, S04, S05, "
     "S07 (S05), S09 (S05), T (T01), T02 (T01), T04 (T01), U (U01), W (W01), W02, W17, W23, "
     "X (X01), X03, X04 (X03), X05 (X03), X11, X18, X22, X26, X33, Y (Y01), Y02, Y07, Z (Z01), "
     "Z04, Z07, Z10, ZA (ZA01), ZB (ZB01)"},
    {"3.10", 118,
     "NOTA FISCAL (B01), A (B01), B (B01), BA02 (B12a), BA03 (B14), BA10 (B20a), BA13 (B20a), "
     "BA14 (B20a), BA20 (B20j), C (C01), "
     "C02 (C01), C02a (C01), C05, D (D01), E (E01), E02 (E01), E03 (E01), E03a (E01), E05, "
     "F (F01), F02 (F01), F02a (F01), G (G01), G02 (G01), G02a (G01), GA02 (G50), GA03 (G50), "
     "H (H01), I (I01), I05a (I05A), I05c, I18, I25, I50, I52, JA (J01), K (K01), L (L01), "
     "LA (L01), LA07 (L105), LB, M (M01), N (N01), N02, N03, N04, N05, N06, N07, N08, N09, N10, "
     "N10a, N10b, N10c, N10d, N10e, N10f, N10g, N10h, NA (NA01), O (O01), O07, O10 (O07), "
     "O11 (O07), O08, "
     "P (P01), Q (Q01), Q02, Q03, Q04, Q05, Q07 (Q05), Q10 (Q05), R (R01), R02 (R01), "
     "R04 (R01), S (S01), S02, S03, S04, S05, S07 (S05), S09 (S05), T (T01), T02 (T01), "
     "T04 (T01), U (U01), UA (U50), W (W01), W02, W04c, W04e, W04g, W17, W23, X (X01), X03, "
     "X04 (X03), X05 (X03), X11, X18, X22, X26, X33, Y (Y01), Y02, Y07, YA (YA01), Z (Z01), "
     "Z04, Z07, Z10, ZA (ZA01), ZB (ZB01), ZC (ZC01), ZC04, ZC10"},
    {"4.00", 118,
     "NOTA FISCAL (B01), A (B01), B (B01), BA02 (B12a), BA03 (B14), BA10 (B20a), BA13 (B20a), "
     "BA14 (B20a), BA20 (B20j), C (C01), "
     "C02 (C01), C02a (C01), C05, D (D01), E (E01), E02 (E01), E03 (E01), E03a (E01), E05, "
     "F (F01), F02 (F01), F02a (F01), G (G01), G02 (G01), G02a (G01), GA02 (G50), GA03 (G50), "
     "H (H01), I (I01), I05a (I05A), I05c, I18, I25, I50, I52, I80, JA (J01), K (K01), L (L01), "
     "LA (L01), LA07 (L105), LA11, LB, M (M01), N (N01), N02, N03, N04, N05, N06, N07, N08, "
     "N09, N10, N10a, "
     "N10b, N10c, N10d, N10e, N10f, N10g, N10h, NA (NA01), O (O01), O07, O10 (O07), O11 (O07), "
     "O08, "
     "P (P01), Q (Q01), Q02, Q03, Q04, Q05, Q07 (Q05), Q10 (Q05), R (R01), R02 (R01), "
     "R04 (R01), S (S01), S02, S03, S04, S05, S07 (S05), S09 (S05), T (T01), T02 (T01), "
     "T04 (T01), U (U01), UA (U50), W (W01), W02, W17, W23, X (X01), X03, X04 (X03), X05 (X03), "
     "X11, X18, X22, X26, X33, Y (Y01), Y02, Y07, YA (YA01a), YA09, Z (Z01), Z04, Z07, Z10, "
     "ZA (ZA01), ZB (ZB01), ZC (ZC01), ZC04, ZC10"},
};

}  // namespace

// Each version lists exactly its records, in layout order, under their ids, every line in
// capitals, the id, blanks and name taking 11 characters (10 for E03a from 3.10 on).
TEST(MontarLayoutTXT, RegistrosDeCadaVersao) {
  for (const CasoVersao& caso : kVersoes) {
    SCOPED_TRACE(caso.versao);
    const std::string layout = MontarLayoutTXT(caso.versao);
    ASSERT_TRUE(layout.ends_with("\n\r"));
    const std::vector<std::string> linhas = Linhas(layout);
    const std::vector<Esperado> esperados = Lista(caso.registros);
    ASSERT_EQ(esperados.size(), caso.linhas);
    ASSERT_EQ(linhas.size(), caso.linhas);
    for (std::size_t i = 0; i < linhas.size(); ++i) {
      const std::string& l = linhas[i];
      SCOPED_TRACE(l);
      for (char c : l) EXPECT_FALSE(c >= 'a' && c <= 'z');
      const std::string id = core::MaiusculasAscii("<" + esperados[i].id + ">");
      ASSERT_TRUE(l.starts_with(id));
      const std::size_t inicioNome = l.find_first_not_of(' ', id.size());
      ASSERT_GT(inicioNome, id.size()) << "no blank after the id";
      const std::size_t fimNome = std::min(l.find('|'), l.size());
      EXPECT_EQ(l.substr(inicioNome, fimNome - inicioNome),
                core::MaiusculasAscii(esperados[i].nome));
      if (i == 0) continue;  // NOTA FISCAL: seven blanks, checked below
      const bool e03a = esperados[i].nome == "E03a";
      EXPECT_EQ(fimNome, e03a ? 10u : 11u);
      // After the name: placeholders "|NAME¨" only (A carries the version and the Id marker).
      if (i == 1) {
        EXPECT_EQ(l.substr(fimNome), "|" + std::string(caso.versao) + "|^ID^");
        continue;
      }
      std::size_t p = fimNome;
      while (p < l.size()) {
        ASSERT_EQ(l[p], '|');
        const std::size_t fimCampo = l.find(kMarca, p);
        ASSERT_NE(fimCampo, std::string::npos);
        EXPECT_GT(fimCampo, p + 1) << "empty field name";
        EXPECT_EQ(l.substr(p + 1, fimCampo - p - 1).find('|'), std::string::npos);
        p = fimCampo + kMarca.size();
      }
    }
    EXPECT_EQ(linhas[0].substr(linhas[0].find('>') + 1), "       NOTA FISCAL|1");
  }
}

TEST(MontarLayoutTXT, OutrasVersoesNaoTemLayout) {
  for (const char* v : {"4.0", "3.00", "4.00 ", "", "1.1", "5.00"})
    EXPECT_EQ(MontarLayoutTXT(v), "") << v;
}

// Lines quoted from the published record layout, byte for byte after upper-casing.
TEST(MontarLayoutTXT, LinhasConhecidas) {
  const struct {
    const char* versao;
    std::string linha;
  } casos[] = {
      {"1.10",
       "<B01>     B|cUF¨|cNF¨|NatOp¨|indPag¨|mod¨|serie¨|nNF¨|dEmi¨|dSaiEnt¨|tpNF¨|cMunFG¨|TpImp¨|"
       "TpEmis¨|CDV¨|TpAmb¨|FinNFe¨|ProcEmi¨|VerProc¨"},
      {"2.00",
       "<B01>     B|cUF¨|cNF¨|NatOp¨|indPag¨|mod¨|serie¨|nNF¨|dEmi¨|dSaiEnt¨|hSaiEnt¨|tpNF¨|"
       "cMunFG¨|TpImp¨|TpEmis¨|CDV¨|TpAmb¨|FinNFe¨|ProcEmi¨|VerProc¨|dhCont¨|xJust¨"},
      {"3.10",
       "<B01>     B|cUF¨|cNF¨|NatOp¨|indPag¨|mod¨|serie¨|nNF¨|dhEmi¨|dhSaiEnt¨|tpNF¨|idDest¨|"
       "cMunFG¨|tpImp¨|tpEmis¨|CDV¨|tpAmb¨|finNFe¨|indFinal¨|indPres¨|procEmi¨|verProc¨|dhCont¨|"
       "xJust¨"},
      {"4.00",
       "<B01>     B|cUF¨|cNF¨|NatOp¨|mod¨|serie¨|nNF¨|dhEmi¨|dhSaiEnt¨|tpNF¨|idDest¨|cMunFG¨|"
       "tpImp¨|tpEmis¨|CDV¨|tpAmb¨|finNFe¨|indFinal¨|indPres¨|procEmi¨|verProc¨|dhCont¨|xJust¨"},
      {"4.00",
       "<I01>     I|CProd¨|CEAN¨|XProd¨|NCM¨|CEST¨|indEscala¨|CNPJFab¨|cBenef¨|EXTIPI¨|CFOP¨|"
       "UCom¨|QCom¨|VUnCom¨|VProd¨|CEANTrib¨|UTrib¨|QTrib¨|VUnTrib¨|VFrete¨|VSeg¨|VDesc¨|"
       "VOutro¨|indTot¨|xPed¨|nItemPed¨|nFCI¨"},
      {"4.00",
       "<N10h> N10h|Orig¨|CSOSN¨|modBC¨|vBC¨|pRedBC¨|pICMS¨|vICMS¨|modBCST¨|pMVAST¨|pRedBCST¨|"
       "vBCST¨|pICMSST¨|vICMSST¨|vBCFCPST¨|pFCPST¨|vFCPST¨|pCredSN¨|vCredICMSSN¨"},
      // The fixed lines of the groups of the ICMS withheld earlier, which the XML layout later
      // gave the substitute's own ICMS (vICMSSubstituto) without a TXT field for it.
      {"4.00",
       "<N08>   N08|Orig¨|CST¨|vBCSTRet¨|pST¨|vICMSSTRet¨|vBCFCPSTRet¨|pFCPSTRet¨|vFCPSTRet¨|"
       "pRedBCEfet¨|vBCEfet¨|pICMSEfet¨|vICMSEfet¨"},
      {"4.00",
       "<N10b> N10b|Orig¨|CST¨|vBCSTRet¨|pST¨|vICMSSTRet¨|vBCFCPSTRet¨|pFCPSTRet¨|vFCPSTRet¨|"
       "vBCSTDest¨|vICMSSTDest¨|pRedBCEfet¨|vBCEfet¨|pICMSEfet¨|vICMSEfet¨"},
      {"4.00",
       "<N10g> N10g|Orig¨|CSOSN¨|vBCSTRet¨|pST¨|vICMSSTRet¨|vBCFCPSTRet¨|pFCPSTRet¨|vFCPSTRet¨|"
       "pRedBCEfet¨|vBCEfet¨|pICMSEfet¨|vICMSEfet¨"},
      {"4.00",
       "<W02>   W02|vBC¨|vICMS¨|vICMSDeson¨|vFCP¨|vFCPUFDest¨|vICMSUFDest¨|vICMSUFRemet¨|vBCST¨|"
       "vST¨|vFCPST¨|vFCPSTRet¨|vProd¨|vFrete¨|vSeg¨|vDesc¨|vII¨|vIPI¨|vIPIDevol¨|vPIS¨|"
       "vCOFINS¨|vOutro¨|vNF¨|vTotTrib¨"},
      {"4.00", "<YA01a>  YA|indPag¨|TPag¨|VPag¨|tpIntegra¨|CNPJ¨|TBand¨|CAut¨"},
      {"3.10", "<YA01>   YA|tPag¨|vPag¨|tpIntegra¨|CNPJ¨|tBand¨|cAut¨"},
      {"4.00", "<YA09> YA09|vTroco¨"},
      {"3.10", "<X26>   X26|QVol¨|Esp¨|Marca¨|NVol¨|PesoL¨|PesoB¨"},
      {"3.10", "<X33>   X33|NLacre¨"},
      {"4.00", "<X33>   X33|NLacre¨"},
      {"3.10", "<ZC01>   ZC|Safra¨|Ref¨|QTotMes¨|QTotAnt¨|QTotGer¨|VFor¨|VTotDed¨|VLiqFor¨"},
      {"4.00", "<ZC01>   ZC|Safra¨|Ref¨|QTotMes¨|QTotAnt¨|QTotGer¨|VFor¨|VTotDed¨|VLiqFor¨"},
      {"4.00", "<B01>     A|4.00|^id^"},
      {"2.00", "<B01>       NOTA FISCAL|1"},
      {"4.00", "<B01>       NOTA FISCAL|1"},
      {"3.10", "<B12a> BA02|refNFe¨|refCTe¨"},
      {"4.00", "<E01> E03a|idEstrangeiro¨"},
      {"4.00", "<E01>     E|xNome¨|indIEDest¨|IE¨|ISUF¨|IM¨|email¨"},
      {"2.00", "<E01>     E|xNome¨|IE¨|ISUF¨|IM¨|email¨"},
      {"3.10", "<B14>  BA03|cUF¨|AAMM¨|CNPJ¨|mod¨|serie¨|nNF¨"},
      {"2.00", "<B12a>  B13|refNFe¨"},
      {"2.00", "<B12a> B20i|refCTe¨"},
      {"4.00", "<G50>  GA02|CNPJ¨"},
      {"3.10", "<W04c> W04c|vFCPUFDest¨"},
      {"4.00", "<Z04>   Z04|xCampo¨|xTexto¨"},
      {"3.10", "<ZC04> ZC04|dia¨|qtde¨"},
      {"2.00", "<X11>   X11|vServ¨|vBCRet¨|pICMSRet¨|vICMSRet¨|CFOP¨|cMunFG¨"},
      {"4.00", "<X11>   X11|vServ¨|vBCRet¨|pICMSRet¨|vICMSRet¨|CFOP¨|cMunFG¨"},
      {"3.10", "<W23>   W23|vRetPIS¨|vRetCOFINS¨|vRetCSLL¨|vBCIRRF¨|vIRRF¨|vBCRetPrev¨|vRetPrev¨"},
      {"3.10",
       "<NA01>   NA|vBCUFDest¨|pFCPUFDest¨|pICMSUFDest¨|pICMSInter¨|pICMSInterPart¨|vFCPUFDest¨|"
       "vICMSUFDest¨|vICMSUFRemet¨"},
      {"4.00",
       "<NA01>   NA|vBCUFDest¨|vBCFCPUFDest¨|pFCPUFDest¨|pICMSUFDest¨|pICMSInter¨|"
       "pICMSInterPart¨|vFCPUFDest¨|vICMSUFDest¨|vICMSUFRemet¨"},
  };
  for (const auto& c : casos) {
    const std::string layout = MontarLayoutTXT(c.versao);
    const std::string linha = "\n\r" + core::MaiusculasAscii(c.linha) + "\n\r";
    EXPECT_NE(("\n\r" + layout).find(linha), std::string::npos) << c.versao << ": " << c.linha;
  }
  // The placeholder of cUF is upper-cased with its mark intact.
  EXPECT_NE(MontarLayoutTXT("4.00").find("|CUF" + kMarca), std::string::npos);
}

TEST(AcrescentarLinhaLayout, MaiusculasSeguidasDeLFeCR) {
  std::string layout = "X\n\r";
  document::AcrescentarLinhaLayout("<c01>  c02a|xNome¨|^id^", layout);
  EXPECT_EQ(layout, "X\n\r<C01>  C02A|XNOME¨|^ID^\n\r");
}

// --- The writer's TXT rendition ---------------------------------------------------------------

namespace {

class EscritaTxt : public ::testing::Test {
protected:
  test::TzScope fuso_{"<-03>3"};

  static std::string Txt(document::TNFe& nfe, bool gerarTxt = true) {
    document::TNFeW w(nfe);
    w.Opcoes.GerarTXTSimultaneamente = gerarTxt;
    w.MontarXML();
    return w.Gerador.ArquivoFormatoTXT;
  }
};

}  // namespace

// A one-item NF-e of layout 4.00, checked by hand against the records above: the version and
// the Id in A, fields in layout order, records of a group with none of their fields written
// left out (C02a, E02 and E03a beside the recipient's CPF), records without fields kept (N, Q,
// S, W), and an empty field for every field the writer left out. The file header comes first
// and the payment closes the document.
TEST_F(EscritaTxt, NFe400) {
  document::TNFe nfe;
  test::NFe400(nfe);
  nfe.Emit.EnderEmit.xCpl = "Sala 1";
  nfe.Dest.CNPJCPF = "12345678909";  // a CPF: record E03 instead of E02
  const std::string id = "NFe35190578393592000146550010000006041028190699";
  const std::string esperado =
      "NOTA FISCAL|1\r\n"
      "A|4.00|" + id + "\r\n"
      "B|35|02819069|Venda de mercadoria|55|1|604|2019-05-10T14:30:00-03:00||1|1|3550308|1|1|9|"
      "2|1|0|1|0|Fiscorra 1.0||\r\n"
      "C|Empresa de Teste Ltda|Teste|110042490114||||3\r\n"
      "C02|78393592000146\r\n"
      "C05|Rua das Flores|100|Sala 1|Centro|3550308|Sao Paulo|SP|01001000|1058|BRASIL|"
      "1133334444\r\n"
      "E|NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL|1|110042490114|||\r\n"
      "E03|12345678909\r\n"
      "E05|Avenida Brasil|2000||Jardins|3550308|Sao Paulo|SP|01310000|1058|BRASIL|\r\n"
      "H|1|\r\n"
      "I|001|SEM GTIN|Produto de teste|84713012||||||5102|UN|2.0000|50.0000000000|100.00|"
      "SEM GTIN|UN|2.0000|50.0000000000|||||1|||\r\n"
      "M|\r\n"
      "N\r\n"
      "N02|0|00|3|100.00|18.0000|18.00||\r\n"
      "Q\r\n"
      "Q02|01|100.00|1.6500|1.65\r\n"
      "S\r\n"
      "S02|01|100.00|7.6000|7.60\r\n"
      "W\r\n"
      "W02|100.00|18.00|0.00|0.00||||0.00|0.00|0.00|0.00|100.00|0.00|0.00|0.00|0.00|0.00|0.00|"
      "1.65|7.60|0.00|100.00|\r\n"
      "X|9||\r\n"
      "YA||01|100.00||||\r\n";
  EXPECT_EQ(Txt(nfe), esperado);
}

// Layout 2.00 begins with the file header; the emission date has no time; the CPF record's
// name keeps its lower-case letter.
TEST_F(EscritaTxt, NFe200ComCabecalhoDoArquivo) {
  document::TNFe nfe;
  test::NFe400(nfe);
  nfe.infNFe.SetVersao(2.0);
  nfe.Emit.CNPJCPF = "12345678909";
  const std::string txt = Txt(nfe);
  core::TStringList linhas;
  linhas.SetText(txt);
  ASSERT_GE(linhas.Count(), 5);
  EXPECT_EQ(linhas[0], "NOTA FISCAL|1");
  EXPECT_EQ(linhas[1], "A|2.00|" + nfe.infNFe.ID);
  EXPECT_TRUE(linhas[2].starts_with("B|35|02819069|Venda de mercadoria|0|55|1|604|2019-05-10|"))
      << linhas[2];
  EXPECT_EQ(linhas[4], "C02a|12345678909");
  EXPECT_EQ(txt.find('\xC2'), std::string::npos) << "a placeholder was left behind";
}

// Every item repeats its records; the second fills its own, not the first one's.
TEST_F(EscritaTxt, CadaItemComSeusRegistros) {
  document::TNFe nfe;
  test::NFe400(nfe);
  auto& segundo = test::ItemProduto(nfe);
  segundo.Prod.cProd = "002";
  segundo.infAdProd = "Segundo item";
  const std::string txt = Txt(nfe);
  EXPECT_NE(txt.find("H|1|\r\nI|001|"), std::string::npos) << txt;
  EXPECT_NE(txt.find("H|2|Segundo item\r\nI|002|"), std::string::npos) << txt;
}

TEST_F(EscritaTxt, SemAOpcaoNaoHaTxt) {
  document::TNFe nfe;
  test::NFe400(nfe);
  EXPECT_EQ(Txt(nfe, false), "");
  // A writer used again without the option drops the layout of its previous run.
  document::TNFeW w(nfe);
  w.Opcoes.GerarTXTSimultaneamente = true;
  w.MontarXML();
  EXPECT_FALSE(w.Gerador.ArquivoFormatoTXT.empty());
  w.Opcoes.GerarTXTSimultaneamente = false;
  w.MontarXML();
  EXPECT_EQ(w.Gerador.ArquivoFormatoTXT, "");
  EXPECT_EQ(w.Gerador.LayoutArquivoTXT.Count(), 0);
}

// --- Every field of a rich document in its record ---------------------------------------------

namespace {

// The 4.00 rich document with the groups the XML writes away from their layout place (the
// state-sharing ICMS after the other taxes) and the fields that have records of their own.
void NFeRicaParaTxt(document::TNFe& nfe) {
  test::NFeRica400(nfe);
  auto& item = nfe.Det.ObterItem(0);
  item.Prod.NVE.Incluir().NVE = "AA0002";
  item.Prod.CEST = "2803800";
  auto& ipi = item.Imposto.IPI;
  ipi.cEnq = "999";
  ipi.CST = core::TfcCstIpi::ipi50;
  ipi.vBC = 100;
  ipi.pIPI = 5;
  ipi.vIPI = 5;
  auto& uf = item.Imposto.ICMSUFDest;
  uf.vBCUFDest = 100;
  uf.pICMSUFDest = 18;
  uf.pICMSInter = 12;
  uf.pICMSInterPart = 100;
  uf.vICMSUFDest = 6;
  item.pDevol = 10;
  item.vIPIDevol = core::Currency(0.5);
  item.infAdProd = "Linha 1\nLinha 2 | meio & fim";
  auto& t = nfe.Total.ICMSTot;
  t.vICMSUFDest = 6;
  t.vIPI = 5;
  t.vIPIDevol = core::Currency(0.5);
  // Other tax variants: ICMS with ICMS-ST, IPI not taxed, PIS/COFINS by quantity and of other
  // operations, their ST groups.
  auto& i2 = nfe.Det.ObterItem(1).Imposto;
  i2.ICMS.CST = core::TfcCSTIcms::cst10;
  i2.ICMS.vBCST = 50;
  i2.ICMS.pICMSST = 18;
  i2.ICMS.vICMSST = 9;
  i2.IPI.cEnq = "999";
  i2.IPI.CST = core::TfcCstIpi::ipi52;
  i2.PIS.CST = core::TfcCstPis::pis03;
  i2.PIS.qBCProd = 10;
  i2.PIS.vAliqProd = core::Currency(0.5);
  i2.PIS.vPIS = 5;
  i2.COFINS.CST = core::TfcCstCofins::cof99;
  i2.PISST.vBc = 100;
  i2.PISST.pPis = core::Currency(1.65);
  i2.PISST.vPIS = core::Currency(1.65);
  i2.COFINSST.qBCProd = 10;
  i2.COFINSST.vAliqProd = 1;
  i2.COFINSST.vCOFINS = 10;
  auto& av = nfe.Avulsa;
  av.CNPJ = "11222333000181";
  av.xOrgao = "Secretaria";
  av.matr = "123";
  av.xAgente = "Agente";
  av.UF = "SP";
  av.repEmi = "Reparticao";
  av.vDAR = 1;
  nfe.Ide.dhCont = core::CodificarDataHora(2019, 5, 10, 10, 0, 0);
  nfe.Ide.xJust = "Falha de comunicacao com a SEFAZ autorizadora";
  nfe.Total.ISSQNtot.vServ = 10;
  nfe.Total.ISSQNtot.vISS = core::Currency(0.5);
  nfe.Total.retTrib.vRetPIS = 1;
  nfe.Transp.Vol.ObterItem(0).Lacres.Incluir().nLacre = "L2";
  nfe.pag.vTroco = 0;
  nfe.Ide.natOp = "Venda de mercadoria";
}

std::string EscreverComTxt(document::TNFe& nfe, std::string* txt) {
  document::TNFeW w(nfe);
  w.Opcoes.GerarTXTSimultaneamente = true;
  w.MontarXML();
  *txt = w.Gerador.ArquivoFormatoTXT;
  return w.Gerador.ArquivoFormatoXML;
}

}  // namespace

TEST_F(EscritaTxt, NFe400RicaCompleta) {
  document::TNFe nfe;
  NFeRicaParaTxt(nfe);
  std::string txt;
  const std::string xml = EscreverComTxt(nfe, &txt);
  ConferirTxtCompleto("4.00", xml, txt, nfe.infNFe.ID);
  // The state-sharing ICMS comes before IPI in the TXT, though after COFINS in the XML.
  EXPECT_LT(txt.find("\r\nNA|"), txt.find("\r\nO|")) << txt;
  EXPECT_NE(txt.find("\r\nX33|L1\r\nX33|L2\r\n"), std::string::npos) << txt;
}

TEST_F(EscritaTxt, NFCe400Completa) {
  document::TNFe nfe;
  test::NFCe400(nfe);
  nfe.Dest.CNPJCPF = "12345678909";
  nfe.Dest.xNome = "Consumidor";
  nfe.pag.Clear();
  auto& p = nfe.pag.Incluir();
  p.tPag = core::TfcFormaPagamento::fpCartaoDebito;
  p.vPag = 60;
  p.tpIntegra = core::TtpIntegra::tiPagNaoIntegrado;
  test::PagamentoDinheiro(nfe, core::Currency(50));
  nfe.pag.vTroco = 10;
  std::string txt;
  const std::string xml = EscreverComTxt(nfe, &txt);
  ConferirTxtCompleto("4.00", xml, txt, nfe.infNFe.ID);
  EXPECT_NE(txt.find("\r\nYA09|10.00\r\n"), std::string::npos) << txt;
}

TEST_F(EscritaTxt, NFe310RicaCompleta) {
  document::TNFe nfe;
  NFeRicaParaTxt(nfe);
  nfe.infNFe.SetVersao(3.10);
  for (int i = 0; i < nfe.Det.Count(); ++i) {
    nfe.Det.ObterItem(i).Prod.cEAN.clear();
    nfe.Det.ObterItem(i).Prod.cEANTrib.clear();
  }
  nfe.Det.ObterItem(3).Prod.comb.encerrante = {};  // the 3.10 layout has no record for it
  auto& t = nfe.Total.ICMSTot;
  t.vFCPUFDest = 1;
  t.vICMSUFRemet = 2;
  // A service item: ISSQN comes before PIS in the XML and after COFINS in the TXT.
  auto& s = test::ItemProduto(nfe);
  s.Imposto.ICMS = document::TICMS();
  s.Imposto.ISSQN.vBC = 100;
  s.Imposto.ISSQN.cMunFG = 3550308;
  s.Imposto.ISSQN.cListServ = "14.01";
  s.Prod.nRECOPI = "20190510123456789012";
  std::string txt;
  const std::string xml = EscreverComTxt(nfe, &txt);
  ConferirTxtCompleto("3.10", xml, txt, nfe.infNFe.ID);
  EXPECT_NE(txt.find("\r\nW04c|1.00\r\nW04e|6.00\r\nW04g|2.00\r\n"), std::string::npos) << txt;
  EXPECT_NE(txt.find("\r\nI05c|2803800\r\n"), std::string::npos) << txt;
}

TEST_F(EscritaTxt, NFe200RicaCompleta) {
  document::TNFe nfe;
  NFeRicaParaTxt(nfe);
  nfe.infNFe.SetVersao(2.0);
  // What layout 2.00 does not have: the codes, exports, batches, pump readings, authorised
  // parties and the state-sharing ICMS; sugar cane has no record in the 2.00 layout.
  for (int i = 0; i < nfe.Det.Count(); ++i) {
    auto& p = nfe.Det.ObterItem(i).Prod;
    p.cEAN.clear();
    p.cEANTrib.clear();
    p.NVE.Clear();
    p.detExport.Clear();
    p.comb.encerrante = {};
    nfe.Det.ObterItem(i).Imposto.ICMSUFDest = {};
    nfe.Det.ObterItem(i).pDevol = 0;
  }
  nfe.autXML.Clear();
  nfe.cana = {};
  nfe.exporta.UFembarq = "SP";
  nfe.exporta.xLocEmbarq = "Santos";
  std::string txt;
  const std::string xml = EscreverComTxt(nfe, &txt);
  ConferirTxtCompleto("2.00", xml, txt, nfe.infNFe.ID);
}

// A 1.10 document's values each have their place in the 1.10 records: the time of leaving, the
// contingency, the tax regime and the service's situation code came with 2.00 and are not
// written (they were, with no record to take them), and the group of CST 60 holds the ICMS-ST's
// base and value, which a read keeps (it lost them). Read again, the service item is still one.
TEST_F(EscritaTxt, NFe110Completa) {
  document::TNFe nfe;
  test::NFe400(nfe);
  nfe.infNFe.SetVersao(1.10);
  nfe.Ide.dSaiEnt = core::CodificarData(2019, 5, 10);
  nfe.Ide.hSaiEnt = core::CodificarHora(15, 0, 0);
  nfe.Ide.dhCont = core::CodificarDataHora(2019, 5, 10, 10, 0, 0);
  nfe.Ide.xJust = "Falha de comunicacao com a SEFAZ";
  auto& icms = nfe.Det.ObterItem(0).Imposto.ICMS;
  icms = document::TICMS();
  icms.CST = core::TfcCSTIcms::cst60;
  icms.vBCST = 100;
  icms.vICMSST = 18;
  auto& servico = test::ItemProduto(nfe);
  servico.Imposto.ICMS = document::TICMS();
  auto& iss = servico.Imposto.ISSQN;
  iss.vBC = 100;
  iss.vAliq = 5;
  iss.vISSQN = 5;
  iss.cMunFG = 3550308;
  iss.cListServ = "1401";
  iss.cSitTrib = core::TfcISSQNcSitTrib::ISSQNcSitTribNORMAL;
  std::string txt;
  const std::string xml = EscreverComTxt(nfe, &txt);
  ConferirTxtCompleto("1.10", xml, txt, nfe.infNFe.ID);
  for (const char* tag : {"hSaiEnt", "dhCont", "xJust", "CRT", "cSitTrib", "vBCSTRet"})
    EXPECT_EQ(xml.find("<" + std::string(tag) + ">"), std::string::npos) << tag;
  EXPECT_NE(txt.find("\r\nN08|0|60|100.00|18.00\r\n"), std::string::npos) << txt;
  EXPECT_NE(txt.find("\r\nU|100.00|5.00|5.00|3550308|1401\r\n"), std::string::npos) << txt;

  document::TNFe lida;
  document::TNFeR leitor(lida);
  leitor.Leitor.SetArquivo(xml);
  ASSERT_TRUE(leitor.InterpretarXML());
  EXPECT_EQ(lida.Det.ObterItem(0).Imposto.ICMS.vBCST, core::Currency(100));
  EXPECT_EQ(lida.Det.ObterItem(0).Imposto.ICMS.vICMSST, core::Currency(18));
  std::string txtLido;
  EXPECT_EQ(EscreverComTxt(lida, &txtLido), xml);
}

// A value goes into the TXT as plain text: never escaped, its line breaks as ";" and the field
// separator as a blank, accents treated as in the XML.
TEST_F(EscritaTxt, ValoresComoTextoSimples) {
  struct Caso {
    const char* nome;
    std::string infCpl;
    bool retirarAcentos;
    std::string esperado;  // the Z record's infCpl
  } casos[] = {
      {"line break", "Linha 1\nLinha 2\r\nLinha 3\rfim", true, "Linha 1;Linha 2;Linha 3;fim"},
      {"field separator", "a|b||c", true, "a b  c"},
      {"ampersand and markup", "Tom & Jerry <b>\"x\"</b> 'y'", true,
       "Tom & Jerry <b>\"x\"</b> 'y'"},
      {"accents removed", "Ação Café", true, "Acao Cafe"},
      {"accents kept", "Ação Café", false, "Ação Café"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    document::TNFe nfe;
    test::NFe400(nfe);
    nfe.InfAdic.infCpl = c.infCpl;
    nfe.InfAdic.obsCont.Incluir();
    nfe.InfAdic.obsCont.ObterItem(0).xCampo = "K&|" + c.infCpl.substr(0, 3);
    nfe.InfAdic.obsCont.ObterItem(0).xTexto = "t";
    document::TNFeW w(nfe);
    w.Opcoes.GerarTXTSimultaneamente = true;
    w.Gerador.Opcoes.RetirarAcentos = c.retirarAcentos;
    w.MontarXML();
    const std::string& txt = w.Gerador.ArquivoFormatoTXT;
    EXPECT_NE(txt.find("\r\nZ||" + c.esperado + "\r\n"), std::string::npos) << txt;
    // An attribute value is unescaped too.
    std::string campo = "K& " + c.infCpl.substr(0, 3);
    for (char& ch : campo)
      if (ch == '|') ch = ' ';
    EXPECT_NE(txt.find("\r\nZ04|" + campo), std::string::npos) << txt;
    EXPECT_EQ(txt.find("&amp;"), std::string::npos);
  }
}

// --- Every ICMS variant in every layout ------------------------------------------------------

namespace {

using core::TfcCSOSNIcms;
using core::TfcCSTIcms;

// Every value of the item's ICMS informed, each a different one (so that a value in another
// field's place shows), with codes every layout accepts. The sharing data (UFST, pBCOp) only
// where the case asks for it: with them a CST 10 or 90 is a sharing group.
void IcmsCompleto(document::TICMS& i, bool partilha) {
  using document::TICMS;
  core::Currency TICMS::* const valores[] = {
      &TICMS::pRedBC,      &TICMS::vBC,         &TICMS::pICMS,      &TICMS::vICMS,
      &TICMS::pMVAST,      &TICMS::pRedBCST,    &TICMS::vBCST,      &TICMS::pICMSST,
      &TICMS::vICMSST,     &TICMS::vBCSTRet,    &TICMS::vICMSSTRet, &TICMS::pCredSN,
      &TICMS::vCredICMSSN, &TICMS::vBCSTDest,   &TICMS::vICMSSTDest, &TICMS::vICMSDeson,
      &TICMS::vICMSOp,     &TICMS::pDif,        &TICMS::vICMSDif,   &TICMS::vBCFCP,
      &TICMS::pFCP,        &TICMS::vFCP,        &TICMS::vBCFCPST,   &TICMS::pFCPST,
      &TICMS::vFCPST,      &TICMS::vBCFCPSTRet, &TICMS::pFCPSTRet,  &TICMS::vFCPSTRet,
      &TICMS::pST,         &TICMS::pRedBCEfet,  &TICMS::vBCEfet,    &TICMS::pICMSEfet,
      &TICMS::vICMSEfet,   &TICMS::vICMSSubstituto};
  int n = 0;
  for (auto campo : valores) i.*campo = core::Currency(++n + 0.25);
  i.orig = core::TfcOrigemMercadoria::oeEstrangeiraImportacaoDireta;
  i.modBC = core::TfcDeterminacaoBaseIcms::dbiValorOperacao;
  i.modBCST = core::TfcDeterminacaoBaseIcmsST::dbisMargemValorAgregado;
  i.motDesICMS = core::TfcMotivoDesoneracaoICMS::mdiOutros;
  i.UFST = partilha ? "MG" : "";
  i.pBCOp = partilha ? core::Currency(50.5) : core::Currency(0);
}

// Pick-up and delivery places with every field the model has (most came with 4.00).
void LocaisCompletos(document::TNFe& nfe) {
  for (document::DadosLocal* l :
       std::initializer_list<document::DadosLocal*>{&nfe.Retirada, &nfe.Entrega}) {
    l->CNPJCPF = "11222333000181";
    l->xNome = "Deposito";
    l->xLgr = "Rua do Deposito";
    l->nro = "10";
    l->xBairro = "Centro";
    l->cMun = 3550308;
    l->xMun = "Sao Paulo";
    l->UF = "SP";
    l->CEP = 1001000;
    l->cPais = 1058;
    l->xPais = "BRASIL";
    l->fone = "1133334444";
    l->Email = "deposito@example.com";
    l->IE = "110042490114";
  }
}

struct CasoVariante {
  const char* nome;
  core::TfcCRT crt;
  TfcCSTIcms cst;
  TfcCSOSNIcms csosn;
  bool partilha;
  const char* grupo;  // the variant group inside ICMS; nullptr: a code no layout lists
  double desde = 2.0;  // the first of the three layouts that lists the code
};

std::vector<CasoVariante> CasosDeVariante() {
  using core::TfcCRT;
  const TfcCRT normal = TfcCRT::crtRegimeNormal, sn = TfcCRT::crtSimplesNacional;
  const TfcCSOSNIcms semCsosn = TfcCSOSNIcms::csosnVazio;
  const TfcCSTIcms semCst = TfcCSTIcms::cstVazio;
  return {
      {"00", normal, TfcCSTIcms::cst00, semCsosn, false, "ICMS00"},
      {"10", normal, TfcCSTIcms::cst10, semCsosn, false, "ICMS10"},
      {"10 with the sharing data", normal, TfcCSTIcms::cst10, semCsosn, true, "ICMSPart"},
      {"Part10", normal, TfcCSTIcms::cstPart10, semCsosn, true, "ICMSPart"},
      {"20", normal, TfcCSTIcms::cst20, semCsosn, false, "ICMS20"},
      {"30", normal, TfcCSTIcms::cst30, semCsosn, false, "ICMS30"},
      {"40", normal, TfcCSTIcms::cst40, semCsosn, false, "ICMS40"},
      {"41", normal, TfcCSTIcms::cst41, semCsosn, false, "ICMS40"},
      {"50", normal, TfcCSTIcms::cst50, semCsosn, false, "ICMS40"},
      {"51", normal, TfcCSTIcms::cst51, semCsosn, false, "ICMS51"},
      {"60", normal, TfcCSTIcms::cst60, semCsosn, false, "ICMS60"},
      {"70", normal, TfcCSTIcms::cst70, semCsosn, false, "ICMS70"},
      {"90", normal, TfcCSTIcms::cst90, semCsosn, false, "ICMS90"},
      {"90 with the sharing data", normal, TfcCSTIcms::cst90, semCsosn, true, "ICMSPart"},
      {"Part90", normal, TfcCSTIcms::cstPart90, semCsosn, true, "ICMSPart"},
      {"Rep41", normal, TfcCSTIcms::cstRep41, semCsosn, false, "ICMSST"},
      {"Rep60", normal, TfcCSTIcms::cstRep60, semCsosn, false, "ICMSST", 4.0},
      {"90 of a Simples issuer over the limit", TfcCRT::crtSimplesExcessoReceita,
       TfcCSTIcms::cst90, semCsosn, false, "ICMS90"},
      {"45", normal, TfcCSTIcms::cst45, semCsosn, false, nullptr},
      {"80", normal, TfcCSTIcms::cst80, semCsosn, false, nullptr},
      {"81", normal, TfcCSTIcms::cst81, semCsosn, false, nullptr},
      {"no CST", normal, TfcCSTIcms::cstVazio, semCsosn, false, nullptr},
      {"other state's ICMS", normal, TfcCSTIcms::cstICMSOutraUF, semCsosn, false, nullptr},
      {"Simples Nacional marker", normal, TfcCSTIcms::cstICMSSN, semCsosn, false, nullptr},
      {"SN101", sn, semCst, TfcCSOSNIcms::csosn101, false, "ICMSSN101"},
      {"SN102", sn, semCst, TfcCSOSNIcms::csosn102, false, "ICMSSN102"},
      {"SN103", sn, semCst, TfcCSOSNIcms::csosn103, false, "ICMSSN102"},
      {"SN201", sn, semCst, TfcCSOSNIcms::csosn201, false, "ICMSSN201"},
      {"SN202", sn, semCst, TfcCSOSNIcms::csosn202, false, "ICMSSN202"},
      {"SN203", sn, semCst, TfcCSOSNIcms::csosn203, false, "ICMSSN202"},
      {"SN300", sn, semCst, TfcCSOSNIcms::csosn300, false, "ICMSSN102"},
      {"SN400", sn, semCst, TfcCSOSNIcms::csosn400, false, "ICMSSN102"},
      {"SN500", sn, semCst, TfcCSOSNIcms::csosn500, false, "ICMSSN500"},
      {"SN900", sn, semCst, TfcCSOSNIcms::csosn900, false, "ICMSSN900"},
      {"no CSOSN", sn, semCst, TfcCSOSNIcms::csosnVazio, false, nullptr},
  };
}

// The document of a case in one layout, with its XML and TXT.
struct EscritaVariante {
  document::TNFe nfe;
  bool ok = false;
  std::string xml, txt, alertas;
};

void EscreverVariante(const CasoVariante& c, double versao, EscritaVariante& r) {
  test::NFe400(r.nfe);
  r.nfe.infNFe.SetVersao(versao);
  if (versao < 4.0) {  // no payment group and no "SEM GTIN" before 4.00
    r.nfe.pag.Clear();
    r.nfe.Det.ObterItem(0).Prod.cEAN.clear();
    r.nfe.Det.ObterItem(0).Prod.cEANTrib.clear();
  }
  LocaisCompletos(r.nfe);
  r.nfe.Emit.CRT = c.crt;
  auto& icms = r.nfe.Det.ObterItem(0).Imposto.ICMS;
  IcmsCompleto(icms, c.partilha);
  icms.CST = c.cst;
  icms.CSOSN = c.csosn;
  document::TNFeW w(r.nfe);
  w.Opcoes.GerarTXTSimultaneamente = true;
  r.ok = w.MontarXML();
  r.xml = w.Gerador.ArquivoFormatoXML;
  r.txt = w.Gerador.ArquivoFormatoTXT;
  for (const std::string& a : w.Gerador.ListaDeAlertas) r.alertas += a + "\n";
}

// The name of the group inside ICMS.
std::string GrupoDaVariante(const std::string& xml) {
  const std::string icms = test::Grupo(xml, "ICMS");
  const std::vector<std::string> elementos = test::Elementos(icms);
  return elementos.empty() ? std::string() : elementos[0];
}

}  // namespace

// Every CST and CSOSN in the layouts 2.00, 3.10 and 4.00: a code of the layout is written
// without alert, in its group, every value of its XML in its TXT record, and the XML of 3.10
// and 4.00 validates against the official schema; 2.00 writes no field that 3.10 lacks, apart
// from the 2.00 layout's own (the emission date without time, the exempted amount of ICMS40).
// A code no layout lists is reported, never written as a success.
TEST_F(EscritaTxt, CadaVarianteDoIcmsEmCadaLeiaute) {
  const char* kEsquema310 = "schemas/PL_008i2/nfe_v3.10.xsd";
  const char* kEsquema400 = "schemas/PL_009_V4/nfe_v4.00.xsd";
  FSC_REQUIRE_SHARED(kEsquema310);
  FSC_REQUIRE_SHARED(kEsquema400);
  const std::set<std::pair<std::string, std::string>> kSo200 = {{"ide", "dEmi"},
                                                                {"ICMS40", "vICMS"}};
  for (const CasoVariante& c : CasosDeVariante()) {
    SCOPED_TRACE(c.nome);
    std::set<std::pair<std::string, std::string>> campos310;
    for (const double versao : {3.10, 4.0, 2.0}) {
      SCOPED_TRACE(versao);
      EscritaVariante e;
      EscreverVariante(c, versao, e);
      if (c.grupo == nullptr || versao < c.desde) {
        EXPECT_FALSE(e.ok) << test::Grupo(e.xml, "ICMS");
        EXPECT_NE(e.alertas.find(c.crt == core::TfcCRT::crtSimplesNacional ? "/CSOSN" : "/CST"),
                  std::string::npos)
            << e.alertas;
        continue;
      }
      ASSERT_TRUE(e.ok) << e.alertas;
      EXPECT_EQ(GrupoDaVariante(e.xml), c.grupo);
      const std::string versaoTexto = versao == 2.0 ? "2.00" : versao == 3.10 ? "3.10" : "4.00";
      ConferirTxtCompleto(versaoTexto, e.xml, e.txt, e.nfe.infNFe.ID);
      if (versao == 2.0) {
        for (const Folha& f : FolhasDoInfNFe(e.xml)) {
          if (kSo200.count({f.grupo, f.campo})) continue;
          EXPECT_TRUE(campos310.count({f.grupo, f.campo}))
              << f.grupo << "/" << f.campo << " is not in the 3.10 layout";
        }
      } else {
        const char* esquema = versao == 3.10 ? kEsquema310 : kEsquema400;
        EXPECT_EQ(test::ValidarEsquema(e.xml, test::SharedDir() / esquema), "")
            << test::Grupo(e.xml, "ICMS") << test::Grupo(e.xml, "retirada");
        if (versao == 3.10) {
          for (const Folha& f : FolhasDoInfNFe(e.xml)) campos310.insert({f.grupo, f.campo});
        }
      }
    }
  }
}
