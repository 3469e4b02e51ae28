#include "document/fcLayoutTXT.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ListaTexto.h"
#include "document/fcNFeW.h"
#include "tests/document/NotasExemplo.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra;
using document::MontarLayoutTXT;

namespace {

const std::string kMarca = "\xC2\xA8";  // "¨"

// The layout's lines (LF CR after each, so they are cut at "\n\r").
std::vector<std::string> Linhas(const std::string& layout) {
  std::vector<std::string> r;
  std::size_t inicio = 0;
  for (std::size_t p; (p = layout.find("\n\r", inicio)) != std::string::npos; inicio = p + 2)
    r.push_back(layout.substr(inicio, p - inicio));
  EXPECT_EQ(inicio, layout.size()) << "text after the last line break";
  return r;
}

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

const CasoVersao kVersoes[] = {
    {"1.10", 87,
     "NOTA FISCAL (B01), A (B01), B (B01), B13 (B12a), B14, C (C01), C02 (C01), C02a (C01), "
     "C05, D (D01), E (E01), E02 (E01), E03 (E01), E05, F (F01), G (G01), H (H01), I (I01), "
     "I18, I25, J (J01), K (K01), L (L00), L01, L105, L109, L114, L117, M (M01), N (N01), N02, "
     "N03, N04, N05, N06, N07, N08, N09, N10, O (O01), O07, O10 (O07), O11 (O07), O08, P (P01), "
     "Q (Q01), Q02, Q03, Q04, Q05, Q07 (Q05), Q10 (Q05), R (R01), R02 (R01), R04 (R01), "
     "S (S01), S02, S03, S04, S05, S07 (S05), S09 (S05), T (T01), T02 (T01), T04 (T01), "
     "U (U01), W (W01), W02, W17, W23, X (X01), X03, X04 (X03), X05 (X03), X11, X18, X22, X26, "
     "X33, Y (Y01), Y02, Y07, Z (Z01), Z04, Z10, ZA (ZA01), ZB (ZB01)"},
    {"2.00", 105,
     "NOTA FISCAL (B01), A (B01), B (B01), B13 (B12a), B14, B20a, B20d, B20e, B20i, B20j, "
     "C (C01), C02 (C01), C02a (C01), C05, D (D01), E (E01), E02 (E01), E03 (E01), E05, "
     "F (F01), F02 (F01), F02a (F01), G (G01), G02 (G01), G02a (G01), H (H01), I (I01), I18, "
     "I25, J (J01), K (K01), L (L00), L01, L105, L109, L114, L117, M (M01), N (N01), N02, N03, "
     "N04, N05, N06, N07, N08, N09, N10, N10a, N10b, N10c, N10d, N10e, N10f, N10g, N10h, "
     "O (O01), O07, O10 (O07), O11 (O07), O08, P (P01), Q (Q01), Q02, Q03, Q04, Q05, "
     "Q07 (Q05), Q10 (Q05), R (R01), R02 (R01), R04 (R01), S (S01), S02, S03, S04, S05, "
     "S07 (S05), S09 (S05), T (T01), T02 (T01), T04 (T01), U (U01), W (W01), W02, W17, W23, "
     "X (X01), X03, X04 (X03), X05 (X03), X11, X18, X22, X26, X33, Y (Y01), Y02, Y07, Z (Z01), "
     "Z04, Z07, Z10, ZA (ZA01), ZB (ZB01)"},
    {"3.10", 118,
     "NOTA FISCAL (B), A (B01), B (B01), BA02 (BA), BA03, BA10, BA13, BA14, BA20, C (C01), "
     "C02 (C01), C02a (C01), C05, D (D01), E (E01), E02 (E01), E03 (E01), E03a (E01), E05, "
     "F (F01), F02 (F01), F02a (F01), G (G01), G02 (G01), G02a (G01), GA02 (G01), GA03 (G01), "
     "H (H01), I (I01), I05a (I05A), I05c, I18, I25, I50, I52, JA (J01), K (K01), L (L01), LA, "
     "LA07, LB, M (M01), N (N01), N02, N03, N04, N05, N06, N07, N08, N09, N10, N10a, N10b, "
     "N10c, N10d, N10e, N10f, N10g, N10h, NA, O (O01), O07, O10 (O07), O11 (O07), O08, "
     "P (P01), Q (Q01), Q02, Q03, Q04, Q05, Q07 (Q05), Q10 (Q05), R (R01), R02 (R01), "
     "R04 (R01), S (S01), S02, S03, S04, S05, S07 (S05), S09 (S05), T (T01), T02 (T01), "
     "T04 (T01), U (U01), UA, W (W01), W02, W04c, W04e, W04g, W17, W23, X (X01), X03, "
     "X04 (X03), X05 (X03), X11, X18, X22, X26, X33 (X26), Y (Y01), Y02, Y07, YA, Z (Z01), Z04, "
     "Z07, Z10, ZA, ZB, ZC, ZC04, ZC10"},
    {"4.00", 118,
     "NOTA FISCAL (B), A (B01), B (B01), BA02 (BA), BA03, BA10, BA13, BA14, BA20, C (C01), "
     "C02 (C01), C02a (C01), C05, D (D01), E (E01), E02 (E01), E03 (E01), E03a (E01), E05, "
     "F (F01), F02 (F01), F02a (F01), G (G01), G02 (G01), G02a (G01), GA02 (G01), GA03 (G01), "
     "H (H01), I (I01), I05a (I05A), I05c, I18, I25, I50, I52, I80, JA (J01), K (K01), L (L01), "
     "LA, LA07, LA11, LB, M (M01), N (N01), N02, N03, N04, N05, N06, N07, N08, N09, N10, N10a, "
     "N10b, N10c, N10d, N10e, N10f, N10g, N10h, NA, O (O01), O07, O10 (O07), O11 (O07), O08, "
     "P (P01), Q (Q01), Q02, Q03, Q04, Q05, Q07 (Q05), Q10 (Q05), R (R01), R02 (R01), "
     "R04 (R01), S (S01), S02, S03, S04, S05, S07 (S05), S09 (S05), T (T01), T02 (T01), "
     "T04 (T01), U (U01), UA, W (W01), W02, W17, W23, X (X01), X03, X04 (X03), X05 (X03), X11, "
     "X18, X22, X26, X33 (X26), Y (Y01), Y02, Y07, YA, YA09, Z (Z01), Z04, Z07, Z10, ZA, ZB, "
     "ZC, ZC04, ZC10"},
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
      {"4.00",
       "<W02>   W02|vBC¨|vICMS¨|vICMSDeson¨|vFCP¨|vFCPUFDest¨|vICMSUFDest¨|vICMSUFRemet¨|vBCST¨|"
       "vST¨|vFCPST¨|vFCPSTRet¨|vProd¨|vFrete¨|vSeg¨|vDesc¨|vII¨|vIPI¨|vIPIDevol¨|vPIS¨|"
       "vCOFINS¨|vOutro¨|vNF¨|vTotTrib¨"},
      {"4.00", "<YA>     YA|indPag¨|TPag¨|VPag¨|Card¨|CNPJ¨|TBand¨|CAut¨"},
      {"4.00", "<YA09> YA09|vTroco¨"},
      {"3.10", "<X26>   X26|QVol¨|Esp¨|Marca¨|NVol¨|PesoL¨|PesoB¨"},
      {"3.10", "<X26>   X33|NLacre¨"},
      {"4.00", "<X26>   X33|NLacre¨"},
      {"3.10", "<ZC>     ZC|Safra¨|Ref¨|QTotMes¨|QTotAnt¨|QTotGer¨|VFor¨|VTotDed¨|VLiqFor¨"},
      {"4.00", "<ZC>     ZC|Safra¨|Ref¨|QTotMes¨|QTotAnt¨|QTotGer¨|VFor¨|VTotDed¨|VLiqFor¨"},
      {"4.00", "<B01>     A|4.00|^id^"},
      {"2.00", "<B01>       NOTA FISCAL|1"},
      {"4.00", "<B>       NOTA FISCAL|1"},
      {"4.00", "<E01> E03a|idEstrangeiro¨"},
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
// S, W), and an empty field for every field the writer left out. The header record has the id
// B in this layout, which the writer never sets, so the rendition starts with A.
TEST_F(EscritaTxt, NFe400) {
  document::TNFe nfe;
  test::NFe400(nfe);
  nfe.Emit.EnderEmit.xCpl = "Sala 1";
  nfe.Dest.CNPJCPF = "12345678909";  // a CPF: record E03 instead of E02
  const std::string id = "NFe35190578393592000146550010000006041028190699";
  const std::string esperado =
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
      "X|9||\r\n";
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
