#include "core/fcLeitor.h"
#include "tests/core/DocumentoComVolumes.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <gtest/gtest.h>

#include <ctime>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/DataHora.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "tests/support/TestSupport.h"

namespace fiscorra::core {
namespace {

using test::Aspas;
using test::RunCommand;
using test::SegundosDeCpu;

std::string DataHoraIso(TDateTime t) {
  const DataHoraCivil c = DecodificarDataHora(t);
  auto d = [](int v, int n) {
    std::string s = std::to_string(v);
    return std::string(n > static_cast<int>(s.size()) ? n - s.size() : 0, '0') + s;
  };
  return d(c.ano, 4) + "-" + d(c.mes, 2) + "-" + d(c.dia, 2) + "T" + d(c.hora, 2) + ":" +
         d(c.minuto, 2) + ":" + d(c.segundo, 2);
}

// --- Against an independent parser --------------------------------------------------------------

// How a row's value is compared with what xmllint reads.
enum class Comparar { Texto, Numero, DataHora };

struct Linha {
  std::vector<std::pair<std::string, int>> caminho;  // groups cut at levels 1, 2 ...
  TTipoCampoXml tipo;
  std::string tag;        // field, or attribute when `atributo` is set
  std::string atributo;   // LerAtributo(atributo, tag)
  Comparar comparar;
  std::string xpath;      // what xmllint evaluates for the same value
};

// "//*[local-name()='a']/*[local-name()='b'][2]..." for the groups and the last step.
std::string Caminho(const std::vector<std::pair<std::string, int>>& grupos,
                    const std::string& ultimo) {
  std::string r = "/";
  for (const auto& [tag, n] : grupos)
    r += "/*[local-name()='" + tag + "']" + (n > 1 ? "[" + std::to_string(n) + "]" : "");
  return r + "/" + ultimo;
}

std::string Campo(const std::vector<std::pair<std::string, int>>& grupos, const std::string& tag) {
  return Caminho(grupos, "*[local-name()='" + tag + "']");
}

TEST(TLeitor, LeAAmostraComoUmParserIndependente) {
  FSC_REQUIRE_TOOL("xmllint");
  const std::string arquivo = (test::DataDir("core") / "leitor_amostra.xml").string();
  using G = std::vector<std::pair<std::string, int>>;
  const G ide{{"ide", 1}}, emit{{"emit", 1}}, ender{{"emit", 1}, {"enderEmit", 1}},
      prod2{{"det", 2}, {"prod", 1}}, prod3{{"det", 3}, {"prod", 1}}, det3{{"det", 3}},
      lacre2{{"transp", 1}, {"vol", 1}, {"lacres", 2}}, vol2{{"transp", 1}, {"vol", 2}},
      prot{{"protNFe", 1}, {"infProt", 1}}, inf{{"NFe", 1}};
  const std::vector<Linha> linhas = {
      {ide, ctInteiro, "cUF", "", Comparar::Numero, "string(" + Campo(ide, "cUF") + ")"},
      {ide, ctTexto, "natOp", "", Comparar::Texto, "normalize-space(" + Campo(ide, "natOp") + ")"},
      {ide, ctInteiro, "nNF", "", Comparar::Numero, "string(" + Campo(ide, "nNF") + ")"},
      {ide, ctDataHora, "dhEmi", "", Comparar::DataHora,
       "substring(" + Campo(ide, "dhEmi") + ",1,19)"},
      {ide, ctData, "dSaiEnt", "", Comparar::DataHora,
       "concat(" + Campo(ide, "dSaiEnt") + ",'T00:00:00')"},
      {ide, ctHora, "hSaiEnt", "", Comparar::DataHora,
       "concat('1899-12-30T'," + Campo(ide, "hSaiEnt") + ")"},
      {emit, ctTexto, "CPF", "", Comparar::Texto, "string(" + Campo(emit, "CPF") + ")"},
      {emit, ctTexto, "xNome", "", Comparar::Texto, "string(" + Campo(emit, "xNome") + ")"},
      {emit, ctTexto, "IE", "", Comparar::Texto, "string(" + Campo(emit, "IE") + ")"},
      {ender, ctTexto, "xLgr", "", Comparar::Texto, "string(" + Campo(ender, "xLgr") + ")"},
      {ender, ctInteiro, "nro", "", Comparar::Numero, "string(" + Campo(ender, "nro") + ")"},
      {prod2, ctTexto, "cProd", "", Comparar::Texto, "string(" + Campo(prod2, "cProd") + ")"},
      {prod2, ctDecimal10, "vUnCom", "", Comparar::Numero,
       "string(" + Campo(prod2, "vUnCom") + ")"},
      {prod3, ctDecimal4, "qCom", "", Comparar::Numero, "string(" + Campo(prod3, "qCom") + ")"},
      {det3, ctTexto, "infAdProd", "", Comparar::Texto,
       "string(" + Campo(det3, "infAdProd") + ")"},
      {det3, ctTexto, "det", "nItem", Comparar::Texto,
       "string(" + Caminho({{"det", 3}}, "@nItem") + ")"},
      {lacre2, ctTexto, "nLacre", "", Comparar::Texto, "string(" + Campo(lacre2, "nLacre") + ")"},
      {vol2, ctInteiro, "qVol", "", Comparar::Numero, "string(" + Campo(vol2, "qVol") + ")"},
      {vol2, ctDecimal3, "pesoL", "", Comparar::Numero, "string(" + Campo(vol2, "pesoL") + ")"},
      {prot, ctInteiro, "cStat", "", Comparar::Numero, "string(" + Campo(prot, "cStat") + ")"},
      {prot, ctDataHora, "dhRecbto", "", Comparar::DataHora,
       "substring(" + Campo(prot, "dhRecbto") + ",1,19)"},
      {inf, ctTexto, "infNFe", "versao", Comparar::Texto,
       "string(" + Caminho({{"NFe", 1}}, "*[local-name()='infNFe']/@versao") + ")"},
      {inf, ctTexto, "infNFe", "Id", Comparar::Texto,
       "string(" + Caminho({{"NFe", 1}}, "*[local-name()='infNFe']/@Id") + ")"},
  };

  TLeitor leitor;
  leitor.AbrirArquivo(arquivo);
  for (const Linha& l : linhas) {
    SCOPED_TRACE(l.xpath);
    for (std::size_t n = 0; n < l.caminho.size(); ++n)
      ASSERT_FALSE(leitor
                       .ExtrairGrupo(static_cast<int>(n + 1), l.caminho[n].first, "",
                                     l.caminho[n].second)
                       .empty());
    std::string esperado;
    ASSERT_EQ(RunCommand("xmllint --nonet --xpath " + Aspas(l.xpath) + " " + Aspas(arquivo),
                         &esperado, false),
              0);
    if (!esperado.empty() && esperado.back() == '\n') esperado.pop_back();
    if (!l.atributo.empty()) {
      EXPECT_EQ(leitor.LerAtributo(l.atributo, l.tag), esperado);
      continue;
    }
    const TVariante v = leitor.LerCampo(l.tipo, l.tag);
    switch (l.comparar) {
      case Comparar::Texto: EXPECT_EQ(v.Texto(), esperado); break;
      case Comparar::Numero: {
        double d = 0;
        ASSERT_TRUE(LerDouble(esperado, d)) << esperado;
        EXPECT_DOUBLE_EQ(v.Real(), d);
        break;
      }
      case Comparar::DataHora: EXPECT_EQ(DataHoraIso(v.DataHora()), esperado); break;
    }
  }
}

// --- Groups -------------------------------------------------------------------------------------

TEST(TLeitor, ExtraiOcorrenciasDeGruposRepetidos) {
  TLeitor l;
  l.SetArquivo("<NFe><det nItem=\"1\"><a>1</a></det>\r\n<det nItem=\"2\"><a>2</a></det>  \r\n"
               "<det nItem=\"3\"><a>3</a></det></NFe>");
  ASSERT_EQ(l.ExtrairGrupo(1, "NFe"), l.Arquivo());
  EXPECT_EQ(l.ExtrairGrupo(2, "det", "", 2), "<det nItem=\"2\"><a>2</a></det>");
  EXPECT_EQ(l.Grupo(), "<det nItem=\"2\"><a>2</a></det>");
  EXPECT_EQ(l.LerCampo(ctInteiro, "a").Inteiro(), 2);
  EXPECT_EQ(l.ExtrairGrupo(2, "det", "", 3), "<det nItem=\"3\"><a>3</a></det>");
  EXPECT_EQ(l.ExtrairGrupo(2, "det", "", 4), "");
  EXPECT_EQ(l.Grupo(), "");
  // The level keeps the group cut last when nothing is found.
  EXPECT_EQ(l.TextosPorNivel(2), "<det nItem=\"3\"><a>3</a></det>");
  // Going back, or asking again, gives the same groups; 0 is taken as 1.
  EXPECT_EQ(l.ExtrairGrupo(2, "det", "", 1), "<det nItem=\"1\"><a>1</a></det>");
  EXPECT_EQ(l.ExtrairGrupo(2, "det", "", 0), "<det nItem=\"1\"><a>1</a></det>");
  EXPECT_EQ(l.ExtrairGrupo(2, "det", "", 3), "<det nItem=\"3\"><a>3</a></det>");
  EXPECT_EQ(l.ExtrairGrupo(2, "det", "", 3), "<det nItem=\"3\"><a>3</a></det>");
  // A start tag with attributes and an end tag of its own.
  EXPECT_EQ(l.ExtrairGrupo(2, "det nItem=\"2\"", "det"), "");  // searched before the first </det>
  EXPECT_EQ(l.ExtrairGrupo(2, "det nItem=\"2\"", "det", 2), "<det nItem=\"2\"><a>2</a></det>");
}

TEST(TLeitor, NiveisSaoCortadosDeFora_paraDentro) {
  TLeitor l;
  l.SetArquivo("<r><x><y><z>1</z></y></x><x><y><z>2</z></y></x></r>");
  l.ExtrairGrupo(1, "r");
  l.ExtrairGrupo(2, "x", "", 2);
  l.ExtrairGrupo(3, "y");
  EXPECT_EQ(l.LerCampo(ctTexto, "z").Texto(), "2");
  // Replacing the text leaves the levels cut from the old one intact.
  l.SetArquivo("<r><x><y><z>9</z></y></x></r>");
  EXPECT_EQ(l.TextosPorNivel(3), "<y><z>2</z></y>");
  l.ExtrairGrupo(1, "r");
  l.ExtrairGrupo(2, "x", "", 2);
  EXPECT_EQ(l.Grupo(), "");
  l.ExtrairGrupo(2, "x");
  l.ExtrairGrupo(3, "y");
  EXPECT_EQ(l.LerCampo(ctTexto, "z").Texto(), "9");
  l.RestaurarGrupo(0);
  EXPECT_EQ(l.Grupo(), l.Arquivo());
  l.SetGrupo("<z>5</z>");
  EXPECT_EQ(l.LerCampo(ctInteiro, "z").Inteiro(), 5);
  EXPECT_THROW(l.ExtrairGrupo(0, "r"), Exception);
  EXPECT_THROW(l.ExtrairGrupo(11, "r"), Exception);
}

TEST(TLeitor, GrupoDentroDeGrupoDeMesmoNomeCortaNoFimInterno) {
  TLeitor l;
  l.SetArquivo("<a><a>x</a>y</a>");
  EXPECT_EQ(l.ExtrairGrupo(1, "a"), "<a><a>x</a>");
  // Prefixed end tags and a start tag not found before the first end tag.
  l.SetArquivo("<ret:x><v>1</v></ret:x>");
  EXPECT_EQ(l.ExtrairGrupo(1, "ret"), "<ret:x><v>1</v></ret:x>");
  l.SetArquivo("</b><b>1</b>");
  EXPECT_EQ(l.ExtrairGrupo(1, "b"), "");
}

// Markup inside comments, processing instructions and CDATA is text, never a group or a field;
// blanks and line breaks inside tags are read as XML allows.
TEST(TLeitor, MarcacaoForaDeElementosEBrancosNasTags) {
  const struct {
    const char* xml;
    const char* grupo;
    int ocorrencia;
    const char* campo;
    const char* esperado;
  } casos[] = {
      {"<r><!--<a><v>1</v></a>--><a><v>2</v></a></r>", "a", 1, "v", "2"},
      {"<r><a><!--<v>1</v>--><v>2</v></a></r>", "a", 1, "v", "2"},
      {"<r><?pi <a><v>1</v></a>?><a><v>2</v></a></r>", "a", 1, "v", "2"},
      {"<r><x><![CDATA[<a><v>1</v></a>]]></x><a><v>2</v></a></r>", "a", 1, "v", "2"},
      {"<r><a><v>1</v></a><!--<a><v>9</v></a>--><a><v>3</v></a></r>", "a", 2, "v", "3"},
      {"<r><a\n  id=\"1\"><v >4</v\n></a ></r>", "a", 1, "v", "4"},
      {"<r><a><v><![CDATA[x < y]]></v></a></r>", "a", 1, "v", "x < y"},
      {"<r><a><v>D&apos;Avila</v></a></r>", "a", 1, "v", "D'Avila"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.xml);
    TLeitor l;
    l.SetArquivo(c.xml);
    l.ExtrairGrupo(1, "r");
    ASSERT_FALSE(l.ExtrairGrupo(2, c.grupo, "", c.ocorrencia).empty());
    EXPECT_EQ(l.LerCampo(ctTexto, c.campo).Texto(), c.esperado);
  }
  TLeitor l;
  l.SetGrupo("<r><!-- <i Id=\"falso\"> --><i Id=\"certo\"/></r>");
  EXPECT_EQ(l.LerAtributo("Id", "i"), "certo");
  EXPECT_EQ(l.LerAtributo("Id"), "certo");
}

// --- Fields -------------------------------------------------------------------------------------

TEST(TLeitor, LerCampoPorTipo) {
  TLeitor l;
  l.SetGrupo(
      "<ide><nNF>123</nNF><neg>-7</neg><grande>99999999999</grande><dh>2019-05-10T14:30:00-03:00"
      "</dh><d>2019-05-10</d><h>08:15:30</h><dc>20190510</dc><hc>081530</hc><db>10/05/2019</db>"
      "<dhc>20190510081530</dhc><v1>10,5</v1><v2>10.5</v2><vx>x</vx><t> a &amp;lt; b </t>"
      "<dig> 0&amp;1 </dig><det nItem=\"1\">z</det><vazio></vazio></ide>");
  EXPECT_EQ(l.LerCampo(ctInteiro, "nNF").Inteiro(), 123);
  EXPECT_EQ(l.LerCampo(ctInteiro, " NNF ").Inteiro(), 123);  // letter case ignored
  EXPECT_EQ(l.LerCampo(ctInteiro, "serie").Inteiro(), 0);
  EXPECT_EQ(l.LerCampo(ctTexto, "ausente").Texto(), "");
  EXPECT_EQ(l.LerCampo(ctInteiro, "neg").Inteiro(), 7);
  EXPECT_EQ(l.LerCampo(ctInteiro, "grande").Inteiro(), 0);
  const TDateTime dia = CodificarData(2019, 5, 10);
  EXPECT_DOUBLE_EQ(l.LerCampo(ctDataHora, "dh").DataHora(), dia + CodificarHora(14, 30, 0));
  EXPECT_DOUBLE_EQ(l.LerCampo(ctData, "d").DataHora(), dia);
  EXPECT_DOUBLE_EQ(l.LerCampo(ctHora, "h").DataHora(), CodificarHora(8, 15, 30));
  EXPECT_DOUBLE_EQ(l.LerCampo(ctDataCompacta, "dc").DataHora(), dia);
  EXPECT_DOUBLE_EQ(l.LerCampo(ctHoraCompacta, "hc").DataHora(), CodificarHora(8, 15, 30));
  EXPECT_DOUBLE_EQ(l.LerCampo(ctDataBr, "db").DataHora(), dia);
  EXPECT_DOUBLE_EQ(l.LerCampo(ctDataHoraCompacta, "dhc").DataHora(),
                   dia + CodificarHora(8, 15, 30));
  EXPECT_DOUBLE_EQ(l.LerCampo(ctDecimal2, "v1").Real(), 10.5);
  EXPECT_DOUBLE_EQ(l.LerCampo(ctDecimal2, "v2").Real(), 10.5);
  EXPECT_DOUBLE_EQ(l.LerCampo(ctDecimal2, "vx").Real(), 0);
  EXPECT_DOUBLE_EQ(l.LerCampo(ctData, "vazio").DataHora(), 0);
  EXPECT_EQ(l.LerCampo(ctTexto, "t").Texto(), "a &lt; b");  // decoded once
  EXPECT_EQ(l.LerCampo(ctDigitos, "dig").Texto(), "0&1");  // every kind reads references
  EXPECT_EQ(l.LerCampo(ctTexto, "det").Texto(), "");  // an element with attributes
  try {
    l.LerCampo(ctLogico, "nNF");
    ADD_FAILURE() << "ctLogico was read";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Tag <NNF> com conteúdo inválido. 123");
  }
  EXPECT_THROW(l.LerCampo(ctTextoBruto, "ausente"), Exception);
}

TEST(TLeitor, DataMalFormadaEhErroDeConversao) {
  TLeitor l;
  for (const char* g : {"<d>2019-02-30</d>", "<d>2019-0x-10</d>", "<d>2019</d>",
                        "<d>2019-05-10T25:00:00</d>"}) {
    l.SetGrupo(g);
    EXPECT_THROW(l.LerCampo(std::string(g).find('T') != std::string::npos ? ctDataHora : ctData, "d"),
                 EConvertError)
        << g;
  }
}

TEST(TLeitor, TagDeParadaAntesDoCampoODeixaAusente) {
  TLeitor l;
  l.SetGrupo("<dest><enderDest><CNPJ>1</CNPJ></enderDest><CPF>2</CPF></dest>");
  EXPECT_EQ(l.LerCampo(ctTexto, "CNPJ", "enderDest").Texto(), "");
  EXPECT_EQ(l.LerCampo(ctTexto, "CPF", "x").Texto(), "2");
  EXPECT_EQ(l.LerCNPJCPF("enderDest"), "");  // the stop tag holds for both
  EXPECT_EQ(l.LerCNPJCPF(), "1");
}

TEST(TLeitor, LerAtributo) {
  TLeitor l;
  l.SetGrupo("<nfeProc versao=\"3.10\"><infNFe Id=\"NFe1\" versao='4.00'><x a = \"&amp;b \"/>"
             "<y b=\"\"/><z c=\"sem fim/></infNFe></nfeProc>");
  EXPECT_EQ(l.LerAtributo("versao", "infNFe"), "4.00");
  EXPECT_EQ(l.LerAtributo("versao=", "infNFe"), "4.00");
  EXPECT_EQ(l.LerAtributo("versao", ""), "3.10");
  EXPECT_EQ(l.LerAtributo("a", "x"), "&b");
  EXPECT_EQ(l.LerAtributo("b", "y"), "");
  EXPECT_EQ(l.LerAtributo("c", "z"), "");
  EXPECT_EQ(l.LerAtributo("nenhum", ""), "");
  EXPECT_EQ(l.LerAtributo("  ", "x"), "");
}

TEST(LocalizarAtributo, FormasDoNome) {
  const std::string t = "<a Id=\"1\" b =\"2\" Id=\"3\">";
  EXPECT_EQ(LocalizarAtributo("Id", t, 1), 4u);
  EXPECT_EQ(LocalizarAtributo("Id=", t, 5), 18u);
  EXPECT_EQ(LocalizarAtributo("b", t, 1), 11u);
  EXPECT_EQ(LocalizarAtributo("c", t, 1), 0u);
  EXPECT_EQ(LocalizarAtributo("Id", t, 100), 0u);
}

TEST(TLeitor, AbrirArquivoComCrsSoltos) {
  test::TempDir dir;
  test::GravarArquivo(dir / "cr.xml", "<a>\r\r<b>1</b>\r\n\n</a>");
  TLeitor l;
  l.AbrirArquivo((dir / "cr.xml").string());
  EXPECT_EQ(l.Arquivo(), "<a>\r\n\r\n<b>1</b>\r\n\r\n</a>\r\n");
  test::GravarArquivo(dir / "vazio.xml", "");
  l.AbrirArquivo((dir / "vazio.xml").string());
  EXPECT_EQ(l.Arquivo(), "");
}

TEST(TLeitor, AbrirArquivo) {
  test::TempDir dir;
  test::GravarArquivo(dir / "a.xml", "<a>\n<b>1</b>\r\n</a>");
  test::GravarArquivo(dir / "l.xml",
                      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>a\xE7\xE3o</a>");
  TLeitor l;
  EXPECT_TRUE(l.AbrirArquivo((dir / "a.xml").string()));
  EXPECT_EQ(l.Arquivo(), "<a>\r\n<b>1</b>\r\n</a>\r\n");
  l.AbrirArquivo((dir / "l.xml").string());
  l.ExtrairGrupo(1, "a");
  EXPECT_EQ(l.LerCampo(ctTexto, "a").Texto(), "ação");
  EXPECT_THROW(l.AbrirArquivo((dir / "nada.xml").string()), Exception);
}

// --- Linear reading -----------------------------------------------------------------------------

using fiscorra::test::DocumentoComVolumes;

// Reads every vol and lacre the way a document reader does; returns the checksum of qVol.
long long LerVolumes(TLeitor& l) {
  long long soma = 0;
  l.ExtrairGrupo(1, "transp");
  for (int i = 1; !l.ExtrairGrupo(2, "vol", "", i).empty(); ++i) {
    soma += l.LerCampo(ctInteiro, "qVol", "lacres").Inteiro();
    l.LerCampo(ctTexto, "esp");
    l.LerCampo(ctDecimal3, "pesoL");
    for (int k = 1; !l.ExtrairGrupo(3, "lacres", "", k).empty(); ++k) l.LerCampo(ctTexto, "nLacre");
  }
  return soma;
}

double SegundosParaLer(TLeitor& l, int n) {
  const double t0 = SegundosDeCpu();
  const long long soma = LerVolumes(l);
  const double dt = SegundosDeCpu() - t0;
  EXPECT_EQ(soma, static_cast<long long>(n) * (n + 1) / 2);
  return dt;
}

TEST(TLeitor, LeituraDeMilharesDeVolumesEhLinear) {
  TLeitor menor, maior;
  menor.SetArquivo(DocumentoComVolumes(5000));
  maior.SetArquivo(DocumentoComVolumes(10000));
  // The best of a few alternating rounds, so that a busy machine affects both sizes alike.
  double t1 = 1e9, t2 = 1e9;
  for (int rodada = 0; rodada < 3; ++rodada) {
    t1 = std::min(t1, SegundosParaLer(menor, 5000));
    t2 = std::min(t2, SegundosParaLer(maior, 10000));
  }
  EXPECT_LT(t1, 1.0);
  // Twice the groups, about twice the time; a reader that copies the rest of the text per
  // group would take four times as long.
  EXPECT_LT(t2 / t1, 3.0) << "5000: " << t1 << " s, 10000: " << t2 << " s";
}

// --- The element index -----------------------------------------------------------------------

// libxml2's view of a text: each element in document order as local name, namespace URI and
// text (trimmed), the way the index and the readers take them.
std::vector<std::string> ElementosPeloLibxml2(const std::string& xml) {
  std::vector<std::string> r;
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "x.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return {"<libxml2 refused the text>"};
  std::vector<xmlNodePtr> pilha{xmlDocGetRootElement(doc)};
  while (!pilha.empty()) {
    xmlNodePtr no = pilha.back();
    pilha.pop_back();
    if (!no) continue;
    if (no->next) pilha.push_back(no->next);
    if (no->type != XML_ELEMENT_NODE) continue;
    xmlChar* texto = xmlNodeGetContent(no);
    r.push_back(std::string(reinterpret_cast<const char*>(no->name)) + " {" +
                (no->ns && no->ns->href ? reinterpret_cast<const char*>(no->ns->href) : "") +
                "} [" + Trim(reinterpret_cast<const char*>(texto)) + "]");
    xmlFree(texto);
    if (no->children) pilha.push_back(no->children);
  }
  xmlFreeDoc(doc);
  return r;
}

std::vector<std::string> ElementosPeloIndice(const std::string& xml) {
  const TIndiceXml x(xml);
  std::vector<std::string> r;
  for (std::size_t i = 0; i < x.Quantidade(); ++i)
    r.push_back(std::string(x.NomeLocal(i)) + " {" + x.Namespace(i) + "} [" +
                TextoDoConteudoXml(x.Conteudo(i)) + "]");
  return r;
}

// Every spelling XML allows gives the elements, namespaces and texts libxml2 gives: markup
// inside a document type declaration's literals or internal subset, comments, CDATA and
// processing instructions is never an element; prefixes and redundant declarations do not
// change an element's namespace; references and line ends read as XML defines them.
TEST(TIndiceXml, ElementosComoOLibxml2) {
  const std::string ns = "http://www.portalfiscal.inf.br/nfe";
  const std::string casos[] = {
      "<!DOCTYPE NFe SYSTEM \"x><NFe><emit>falso</emit></NFe>\"><NFe><emit>certo</emit></NFe>",
      "<!DOCTYPE NFe [<!ENTITY e \"]><emit>falso</emit>\"><!-- ] > ' --><?p ]>?>]>"
      "<NFe><emit>certo</emit></NFe>",
      "<!DOCTYPE NFe PUBLIC \"-//a//b\" 'c>]d' [<!ATTLIST x y CDATA '>'>]><NFe><a>1</a></NFe>",
      "<NFe xmlns=\"" + ns + "\"><emit><xNome xmlns=\"" + ns + "\">A</xNome>"
      "<xFant xmlns=\"urn:outro\">B</xFant><x:CNPJ xmlns:x=\"" + ns + "\">1</x:CNPJ>"
      "<IM xmlns=\"\">3</IM></emit></NFe>",
      "<nfe:NFe xmlns:nfe=\"http://www.portalfiscal.inf.br/&#110;fe\"><nfe:a>&#49;&#x32;</nfe:a>"
      "</nfe:NFe>",
      "<a><b>x<!-- <c>y</c> --><![CDATA[<d>&amp;</d>]]><?pi <e/>?>z</b><f t='>' u=\"/>\"/></a>",
      "<a>l1\r\nl2\rl3&#13;&#10;<b>x&#x9;&lt;&amp;</b></a>",
      "<a><b>um<c>dois</c>tres</b></a>",
  };
  for (const std::string& xml : casos) {
    SCOPED_TRACE(xml);
    EXPECT_EQ(ElementosPeloIndice(xml), ElementosPeloLibxml2(xml));
  }
}

// The declaration is reported, so that readers of documents that have none can refuse it.
TEST(TIndiceXml, DeclaracaoDeTipoInformada) {
  EXPECT_EQ(TIndiceXml("<?xml version=\"1.0\"?><!-- c --><NFe/>").InicioDoDoctype(),
            TIndiceXml::npos);
  EXPECT_EQ(TIndiceXml("<?xml version=\"1.0\"?>\n<!DOCTYPE NFe><NFe/>").InicioDoDoctype(), 22u);
  EXPECT_EQ(TIndiceXml("<NFe><![CDATA[x]]><!ELEMENT a ANY></NFe>").InicioDoDoctype(), 18u);
}

// Attribute values as XML reads them: each literal blank, tab or line break (a CR LF pair
// counts once) is a blank, and references are decoded after that.
TEST(TIndiceXml, ValorDeAtributoNormalizado) {
  const std::string xml = "<a x=\"1\t2\r\n3\r4\n5\" y='&#9;&#10;v&#x41;&amp;' z=\" w \"/>";
  const TIndiceXml x(xml);
  EXPECT_EQ(x.ValorDoAtributo(0, "x"), "1 2 3 4 5");
  EXPECT_EQ(ValorXmlDoAtributo(*x.Atributo(0, "y")), "\t\nvA&");
  EXPECT_EQ(x.ValorDoAtributo(0, "z"), "w");  // readers take values trimmed
}

// End tags that close no open element cost what any tag costs: n open elements followed by n
// mismatched end tags are indexed in time proportional to n, and the ones that do close an
// outer element close everything inside it.
TEST(TIndiceXml, FechosQueNaoCasamEmTempoLinear) {
  // The best CPU time of a few rounds, so that a busy machine affects both texts alike.
  auto segundos = [](const std::string& s) {
    double melhor = 1e9;
    for (int rodada = 0; rodada < 3; ++rodada) {
      const double t0 = SegundosDeCpu();
      const TIndiceXml x(s);
      melhor = std::min(melhor, SegundosDeCpu() - t0);
    }
    return melhor;
  };
  // A text of plain elements as long as `s`: what indexing costs when nothing is hostile.
  auto simples = [](const std::string& s) {
    std::string r = "<a>";
    while (r.size() < s.size()) r += "<b/><c/>";
    return r + "</a>";
  };

  // n open elements, then n end tags that close none of them: each end tag costs what any
  // tag costs, so the text costs a few times a plain one of its size; matching each against
  // every open element would cost thousands of times as much.
  const int n = 160000;
  std::string fechos = "<NFe><infNFe>";
  for (int i = 0; i < n; ++i) fechos += "<a>";
  for (int i = 0; i < n; ++i) fechos += "</b>";
  fechos += "</infNFe></NFe>";
  {
    const TIndiceXml x(fechos);
    EXPECT_TRUE(x.Fechado(0));
    EXPECT_FALSE(x.Fechado(2));
    EXPECT_EQ(x[2].depois, x.Quantidade());
  }
  const double f1 = segundos(simples(fechos)), f2 = segundos(fechos);
  EXPECT_LT(f2 / f1, 50.0) << f1 << " s, " << f2 << " s";

  // Many prefixes declared, many prefixed elements: resolving one does not walk the others.
  const int m = 40000;
  std::string prefixos = "<a";
  for (int i = 0; i < m; ++i) prefixos += " xmlns:p" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
  prefixos += ">";
  for (int i = 0; i < m; ++i) prefixos += "<p" + std::to_string(i) + ":b/><q:c/>";
  prefixos += "</a>";
  {
    const TIndiceXml x(prefixos);
    EXPECT_EQ(x.Namespace(1), "urn:0");
    EXPECT_EQ(x.Namespace(2), "");
  }
  const double p1 = segundos(simples(prefixos)), p2 = segundos(prefixos);
  EXPECT_LT(p2 / p1, 50.0) << p1 << " s, " << p2 << " s";

  const TIndiceXml x("<a><b><c>1</b><d/></a>");
  ASSERT_EQ(x.Quantidade(), 4u);
  EXPECT_EQ(x.Integral(1), "<b><c>1</b>");
  EXPECT_FALSE(x.Fechado(2));
  EXPECT_EQ(x[3].pai, 0);
}

// The cut into top elements ends each where the index, reading the whole text, ends it: a
// stray or mistyped end tag inside a document (which the index passes over) must not end the
// document there and leave the rest (its protocol) as another piece.
TEST(TIndiceXml, ElementosDoTopoTerminamOndeOIndiceTermina) {
  const std::string casos[] = {
      "<nfeProc><NFe><ide><dSaiEnt>1</dSaiEn<x>t></hSaiEnt></ide></NFe><protNFe/></nfeProc>",
      "<a><b></c></b></a><d/>",
      "<a><b><c>1</b></a> <e></e>",
      "<a></a></a><b>x</b>",
      "</z><a><b/></a><!-- </a> --><c x='</c>'>y</c>",
      "<a><b>",
      "<a><a></a><b></a></a><c/>",
  };
  for (const std::string& xml : casos) {
    SCOPED_TRACE(xml);
    const TIndiceXml x(xml);
    std::vector<std::pair<std::size_t, std::size_t>> doIndice;
    for (std::size_t i = 0; i < x.Quantidade(); ++i)
      if (x[i].pai < 0) doIndice.emplace_back(x[i].inicio, x.Fechado(i) ? x[i].fim : xml.size());
    std::size_t declaracao = 0;
    EXPECT_EQ(ElementosDoTopo(xml, declaracao), doIndice);
  }
}

// Plain XML is what the index judges whole: every text it takes is read by libxml2 (the parser of
// the signature checks before it) as well-formed XML; what a parser would refuse, and what the
// index leaves to a parser's judgement, is not plain.
TEST(TIndiceXml, XmlSimplesSoOQueUmLeitorDeXmlLeIgual) {
  std::string profundo;
  for (int i = 0; i < 201; ++i) profundo += "<a>";
  for (int i = 0; i < 201; ++i) profundo += "</a>";
  const struct {
    std::string xml;
    bool simples;
  } casos[] = {
      {"<a b='1' c = \"2\"><![CDATA[x<y&]]>&lt;&#233;&#x10FFFF;<!-- c -->&quot;</a>", true},
      {"<a b=\"x\r\ny\t\">\r\n z\r</a >", true},
      {"<p:a xmlns:p=\"http://p\" xmlns=\"http://d\"><b xmlns=\"\"/><p:c/></p:a>", true},
      {"<a>\xC3\xA7\xF0\x9F\x98\x80<!----></a>", true},
      // Refused by any parser.
      {"<a b=\"1\"c=\"2\"/>", false},
      {"<a b=\"1\" b=\"2\"/>", false},
      {"<a b=1/>", false},
      {"<a b/>", false},
      {"<a b=\"1\"/ >", false},
      {"<a b=\"<\"/>", false},
      {"<a>]]></a>", false},
      {"<a>&nbsp;</a>", false},
      {"<a>&#0;</a>", false},
      {"<a>&#xFFFE;</a>", false},
      {"<a>&#X41;</a>", false},
      {"<a>\x01</a>", false},
      {"<a>\xC3</a>", false},
      {"<a>\xEF\xBF\xBF</a>", false},
      {"<a><!-- a -- b --></a>", false},
      {"<a><!-- a ---></a>", false},
      {"<a><b></a>", false},
      {"<a></b></a>", false},
      {"<a>", false},
      {"<a>< b/></a>", false},
      {"<p:a/>", false},
      {"<a xmlns:p=\"\"/>", false},
      {"<a xmlns:xml=\"http://x\"/>", false},
      {"<a xmlns:xmlns=\"http://x\"/>", false},
      {profundo, false},
      // Well-formed, but left to a parser: what it reads there is not the index's to tell.
      {"<a><?pi x?></a>", false},
      {"<a p:b=\"1\" xmlns:p=\"http://p\"/>", false},
      {"<a xmlns=\"http://a&amp;b\"/>", false},
      {"<a xml:lang=\"pt\"/>", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.xml);
    const TIndiceXml x(c.xml, true);
    EXPECT_EQ(x.Simples(0, c.xml.size()), c.simples);
    EXPECT_FALSE(TIndiceXml(c.xml).Simples(0, c.xml.size()));  // an index made without judging
    xmlDocPtr doc = xmlReadMemory(c.xml.data(), static_cast<int>(c.xml.size()), nullptr, "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (c.simples) {
      EXPECT_NE(doc, nullptr);
    }
    xmlFreeDoc(doc);
  }
  // Each top element on its own: a damaged one leaves the others plain.
  const std::string dois = "<a>1</a>\n<b>&x;</b><!-- entre --><c/>";
  const TIndiceXml x(dois, true);
  EXPECT_TRUE(x.Simples(x[0].inicio, x[0].fim));
  EXPECT_FALSE(x.Simples(x[1].inicio, x[1].fim));
  EXPECT_TRUE(x.Simples(x[2].inicio, x[2].fim));
}

// The canonical form and the text libxml2 writes, made from the index of plain XML, are
// libxml2's own, byte for byte: inherited and redeclared namespaces, an undeclared default,
// attributes sorted, references, blanks in values, line ends, CDATA, comments, empty elements.
TEST(TIndiceXml, FormasDoIndiceSaoAsDaLibxml2) {
  const std::string casos[] = {
      "<r xmlns=\"http://r\" xmlns:z=\"http://z\" xmlns:a=\"http://a\"><e z=\"2\" a='&lt;&amp;&gt;\"'"
      " Id=\"x&#9;y&#10;&#13;\t\r\nw\"><f xmlns=\"\"><g xmlns=\"http://r\"/></f>t&#13;&gt;\r\n"
      "<![CDATA[c\r\n<&]]><!-- x -->&quot;&apos;\xC3\xA7</e><a:h xmlns:a=\"http://a2\"/></r>",
      "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"NFe1\">"
      "<ide><cUF>35</cUF></ide><det nItem=\"1\"><prod><xProd>A &amp; B</xProd></prod></det>"
      "</infNFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo/></Signature></NFe>",
      // A prefix bound again below, a default undeclared and declared again, an unused prefix.
      "<p:r xmlns:p=\"http://1\" xmlns:u=\"http://u\"><p:s xmlns:p=\"http://2\"><p:t/></p:s>"
      "<d xmlns=\"http://d\"><e xmlns=\"\"><f xmlns=\"http://d\"/><g/></e></d></p:r>",
      // Blanks between and inside attributes, written in any order and either quote.
      "<r  z = 'a\tb'\n y=\"c\r\nd\" x='&#9;&#10;&#13;' w=\"&lt;&#x3E;&amp;\"\t/>",
      // Character data split by CDATA sections, a "]]>" written as a reference, line ends.
      "<r>a\r\nb\rc&#13;]]&gt;<![CDATA[]]]]><![CDATA[>]]>&amp;lt;<![CDATA[]]></r>",
      // Blanks between elements, empty elements both ways, characters of 2 to 4 bytes.
      "<r>\n  <s/>\n  <t></t>\n<u v=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\">\xF0\x9F\x98\x80</u></r >",
  };
  for (const std::string& xml : casos) {
    SCOPED_TRACE(xml);
    const TIndiceXml x(xml, true);
    ASSERT_TRUE(x.Simples(0, xml.size()));
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                                  XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    // The tree's elements in document order, as the index holds them.
    std::vector<xmlNodePtr> nos;
    const auto colher = [&](auto& proprio, xmlNodePtr n) -> void {
      for (; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE) {
          nos.push_back(n);
          proprio(proprio, n->children);
        }
    };
    colher(colher, xmlDocGetRootElement(doc));
    ASSERT_EQ(nos.size(), x.Quantidade());
    for (std::size_t i = 0; i < nos.size(); ++i) {
      xmlChar* c = nullptr;
      // libxml2's canonical form of the element's subtree: the element with its descendants,
      // attributes and namespace nodes.
      xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
      ctx->node = nos[i];
      xmlXPathObjectPtr sel = xmlXPathEvalExpression(
          BAD_CAST "(.//. | .//@* | .//namespace::*)", ctx);
      ASSERT_NE(sel, nullptr);
      ASSERT_GE(xmlC14NDocDumpMemory(doc, sel->nodesetval, XML_C14N_1_0, nullptr, 0, &c), 0);
      std::string doIndice;
      EXPECT_TRUE(CanonizarNoIndice(x, i, doIndice));
      EXPECT_EQ(doIndice, reinterpret_cast<const char*>(c)) << i;
      xmlFree(c);
      xmlXPathFreeObject(sel);
      xmlXPathFreeContext(ctx);
    }
    xmlBufferPtr buf = xmlBufferCreate();
    xmlSaveCtxtPtr salvar = xmlSaveToBuffer(buf, "UTF-8", XML_SAVE_NO_EMPTY | XML_SAVE_NO_DECL);
    xmlSaveTree(salvar, xmlDocGetRootElement(doc));
    xmlSaveClose(salvar);
    std::string escrito;
    EXPECT_TRUE(SerializarNoIndice(x, 0, "<fim/>", escrito));
    std::string libxml2 = reinterpret_cast<const char*>(xmlBufferContent(buf));
    libxml2.insert(libxml2.rfind("</"), "<fim/>");
    EXPECT_EQ(escrito, libxml2);
    xmlBufferFree(buf);
    xmlFreeDoc(doc);
  }
  // Not plain: nothing is written.
  std::string nada;
  EXPECT_FALSE(CanonizarNoIndice(TIndiceXml("<a>&x;</a>", true), 0, nada));
  EXPECT_FALSE(CanonizarNoIndice(TIndiceXml("<a/>"), 0, nada));
  EXPECT_TRUE(nada.empty());
}

// A prefix that no declaration binds puts its element in no namespace any search names.
TEST(TIndiceXml, PrefixoSemDeclaracao) {
  const TIndiceXml x("<a xmlns=\"urn:a\"><y:b/><b/></a>");
  EXPECT_EQ(x.Filho(0, 1, x.IdNamespace("urn:a"), "b"), 2u);
  EXPECT_EQ(x.Buscar(0, 3, TIndiceXml::kSemNamespace, "b"), TIndiceXml::npos);
  EXPECT_EQ(x.Namespace(1), "");
  EXPECT_EQ(x.IdNamespace("urn:nenhum"), TIndiceXml::kNamespaceIndefinido);
}

}  // namespace
}  // namespace fiscorra::core
