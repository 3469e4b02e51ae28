/*
 * Exercises TGerador, which writes fields and groups into ArquivoFormatoXML, gathers messages in
 * ListaDeAlertas and, when LayoutArquivoTXT holds lines, builds TXT records that ConcluirTXT joins
 * into ArquivoFormatoTXT. Table rows pass one value per field kind through GerarCampo twice, once
 * with an empty layout (the short road) and once with a one-line layout (the general road), and
 * both must give the same XML and alerts. Other tests check the open-group path from
 * CaminhoDosGrupos against a plain-text model, as well as indentation, validation-only mode,
 * CNPJ/CPF choice, TXT records and attribute escaping. The last tests write files and read them
 * back with xmllint, behind the FSC_REQUIRE checks.
 */
#include "core/fcGerador.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/DataHora.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Texto.h"
#include "core/fcAuxiliar.h"
#include "tests/support/TestSupport.h"

namespace fiscorra::core {
namespace {

using test::Aspas;
using test::RunCommand;

// Alert messages compared word for word; with FormatoAlerta set to "%MSG%" each alert is exactly
// one of these texts.
constexpr const char* kNenhum = "Nenhum valor informado";
constexpr const char* kInvalido = "Conteúdo inválido";

// Joins the alerts with "|" so a single comparison covers their order and count; no alerts gives
// an empty string, and alerts "x" and "y" give "x|y".
std::string Alertas(const TGerador& g) {
  std::string r;
  for (const std::string& a : g.ListaDeAlertas) r += (r.empty() ? "" : "|") + a;
  return r;
}

// --- GerarCampo: one field per row, alerts reduced to their message -----------------------------

struct CasoCampo {
  // Instance name produced by the lambda in INSTANTIATE_TEST_SUITE_P, so it must be unique and
  // usable as an identifier.
  const char* nome;
  TTipoCampoXml tipo;
  // Bounds are narrowed to int16 for the call; the rows show occurrence 0 lets an empty or zero
  // value be left out, while 1 requires it.
  int min, max, ocorrencia;
  // Any form GerarCampo accepts: double, int, bool, text or Currency.
  TVariante valor;
  std::string xml;      // what is written
  std::string alertas;  // messages joined with "|"
  // Passed as the last GerarCampo argument; the raw and untreated-control rows set it to false.
  bool tratar = true;
};

// Parameterized fixture fed by the Campos rows below.
class GerarCampoTabela : public ::testing::TestWithParam<CasoCampo> {};

TEST_P(GerarCampoTabela, EscreveEAlerta) {
  const CasoCampo& c = GetParam();
  TGerador g;
  // Reduces each alert to its bare message so rows need not spell out the ID, tag or path.
  g.Opcoes.FormatoAlerta = "%MSG%";
  g.GerarCampo(c.tipo, "ID", "v", static_cast<std::int16_t>(c.min),
               static_cast<std::int16_t>(c.max), c.ocorrencia, c.valor, "desc", c.tratar);
  EXPECT_EQ(g.ArquivoFormatoXML, c.xml);
  EXPECT_EQ(Alertas(g), c.alertas);
  // The common fields take a short road; with a TXT layout every field takes the general one,
  // and the XML and the alerts must be the same.
  TGerador geral;
  geral.Opcoes.FormatoAlerta = "%MSG%";
  // Any text in the layout sends every field down the general road; this line declares a record A
  // whose only field is v, the tag being written.
  geral.LayoutArquivoTXT.SetText("<A> A|v\xC2\xA8");
  geral.GerarCampo(c.tipo, "ID", "v", static_cast<std::int16_t>(c.min),
                   static_cast<std::int16_t>(c.max), c.ocorrencia, c.valor, "desc", c.tratar);
  EXPECT_EQ(geral.ArquivoFormatoXML, c.xml);
  EXPECT_EQ(Alertas(geral), c.alertas);
}

// Floating values and Currency amounts of every magnitude and place count: the short road
// writes exactly what the general road writes.
TEST(TGerador, DecimaisPelosDoisCaminhos) {
  // A fixed seed gives the same 5000 cases on every run, so the case number in a failure can be
  // replayed.
  std::mt19937_64 sorte(56);
  // casas[k] is the place count of tipos[k]; both are indexed by i % 5 and must stay aligned.
  const TTipoCampoXml tipos[] = {ctDecimal2, ctDecimal3, ctDecimal4, ctDecimal6, ctDecimal10};
  const int casas[] = {2, 3, 4, 6, 10};
  for (int i = 0; i < 5000; ++i) {
    const TTipoCampoXml tipo = tipos[i % 5];
    // Scale runs from 10^-12 to 10^13: sorte() % 26 is 0..25, minus 12.
    const double escala = std::pow(10.0, static_cast<int>(sorte() % 26) - 12);
    // A draw of at most 2000000000 thousandths; a draw of 1234567 gives 1234.567 times the scale.
    double d = static_cast<double>(sorte() % 2000000001) / 1000.0 * escala;
    // Every third case is cut to two places, so ctDecimal2 fits exactly and wider kinds pad with
    // zeros.
    if (i % 3 == 0) d = std::round(d * 100) / 100;  // values that end where the places do
    // Halfway between two values of the field's places, where rounding the binary value and
    // rounding its decimal form part.
    if (i % 3 == 1)
      d = static_cast<double>(sorte() % 100000000 * 10 + 5) / std::pow(10.0, casas[i % 5] + 1);
    // Every seventh case is negated, which mixes signs into all three value shapes.
    if (i % 7 == 0) d = -d;
    // Every fourth case uses Currency instead, from -50000000000 to 49999999999 units (1250 units
    // write 0.13 as ctDecimal2 in the table), while d still appears in failure messages.
    const TValorCampo valor = i % 4 == 0 ? TValorCampo(Currency::DeUnidades(
                                               static_cast<std::int64_t>(sorte() % 100000000000) -
                                               50000000000))
                                         : TValorCampo(d);
    // curto keeps an empty layout and takes the short road; geral gets the one-line layout and
    // takes the general road.
    TGerador curto, geral;
    geral.LayoutArquivoTXT.SetText("<A> A|v\xC2\xA8");
    // i % 2 alternates occurrence 0 and 1, so omitted zeros and required values are both compared.
    for (TGerador* g : {&curto, &geral}) g->GerarCampo(tipo, "ID", "v", 1, 30, i % 2, valor);
    // ASSERT stops at the first mismatch instead of reporting thousands of related failures.
    ASSERT_EQ(curto.ArquivoFormatoXML, geral.ArquivoFormatoXML) << "value " << d << ", case " << i;
    ASSERT_EQ(Alertas(curto), Alertas(geral)) << "value " << d << ", case " << i;
  }
}

// The rows show kDia carries no time part (hora_zero fails on it) and kHora no date part, so kDia
// + kHora carries both.
const TDateTime kDia = CodificarData(2019, 5, 10);
const TDateTime kHora = CodificarHora(14, 30, 5);
// Non-finite inputs for the rows that must never produce a number.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Each row gives name, kind, minimum, maximum, occurrence, value, expected XML and expected
// alerts. Worked cases: 2.675 is held in binary just below 2.675 yet writes 2.68, since rounding
// works on the decimal form; 1250 Currency units round half up to 0.13; -5 with minimum 3 writes
// -05, the sign counting toward the width; 12345 above a maximum of 3 is written whole with a size
// alert; "ação" counts four characters and is written without accents.
INSTANTIATE_TEST_SUITE_P(
    Campos, GerarCampoTabela,
    ::testing::Values(
        // Decimal kinds: floating values round on their decimal form, Currency is exact.
        CasoCampo{"dec2", ctDecimal2, 1, 15, 1, 12.5, "<v>12.50</v>", ""},
        CasoCampo{"dec2_opcional_zero", ctDecimal2, 1, 15, 0, 0.0, "", ""},
        CasoCampo{"dec2_obrigatorio_zero", ctDecimal2, 1, 15, 1, 0.0, "<v>0.00</v>", ""},
        CasoCampo{"dec2_meio_decimal", ctDecimal2, 1, 15, 1, 2.675, "<v>2.68</v>", ""},
        CasoCampo{"dec2_meio_negativo", ctDecimal2, 1, 15, 1, -1.005, "<v>-1.01</v>", ""},
        // A floating value's shortest form when it fits the places, rounded when it does not,
        // at any magnitude.
        CasoCampo{"dec10_real_curto", ctDecimal10, 1, 15, 1, 0.1, "<v>0.1000000000</v>", ""},
        CasoCampo{"dec10_real_longo", ctDecimal10, 1, 15, 1, 0.1 + 0.2, "<v>0.3000000000</v>",
                  ""},
        CasoCampo{"dec3_real_negativo", ctDecimal3, 1, 15, 1, -0.001, "<v>-0.001</v>", ""},
        CasoCampo{"dec2_real_grande", ctDecimal2, 1, 15, 1, 123456789012.25,
                  "<v>123456789012.25</v>", ""},
        CasoCampo{"dec2_real_alem_da_precisao", ctDecimal2, 1, 25, 1, 4503599627370497.0,
                  "<v>4503599627370497.00</v>", ""},
        CasoCampo{"dec2_moeda", ctDecimal2, 1, 15, 1, Currency::DeUnidades(1250),
                  "<v>0.13</v>", ""},
        CasoCampo{"dec10_moeda", ctDecimal10, 1, 15, 1, Currency::DeUnidades(15000),
                  "<v>1.5000000000</v>", ""},
        CasoCampo{"dec4_moeda_maxima", ctDecimal4, 1, 15, 1,
                  Currency::DeUnidades(std::numeric_limits<std::int64_t>::max()),
                  "<v>922337203685477.5807</v>",
                  "Tamanho maior que o máximo permitido [922337203685477.5807]"},
        CasoCampo{"dec3_texto_virgula", ctDecimal3, 1, 15, 1, "1,5", "<v>1.500</v>", ""},
        CasoCampo{"dec2_texto_invalido", ctDecimal2, 1, 15, 1, "abc", "<v>0.00</v>", ""},
        CasoCampo{"dec2_inteiro", ctDecimal2, 1, 15, 1, 7, "<v>7.00</v>", ""},
        CasoCampo{"dec6_preenche_minimo", ctDecimal6, 10, 15, 1, 1.5, "<v>0001.500000</v>", ""},
        // NaN and infinity are never written as numbers.
        CasoCampo{"dec2_nan", ctDecimal2, 1, 15, 1, kNaN, "<v/>",
                  std::string(kInvalido) + "|" + kNenhum},
        CasoCampo{"int_inf_opcional", ctInteiro, 1, 9, 0, kInf, "", kInvalido},
        CasoCampo{"texto_nan", ctTexto, 0, 9, 1, -kInf, "<v/>", kInvalido},
        // Integers: zero-filled to the minimum, never cut.
        CasoCampo{"int_zeros", ctInteiro, 2, 2, 1, 5, "<v>05</v>", ""},
        CasoCampo{"int_nao_corta", ctInteiro, 3, 3, 1, 12345, "<v>12345</v>",
                  "Tamanho maior que o máximo permitido [12345]"},
        CasoCampo{"int_negativo", ctInteiro, 3, 3, 1, -5, "<v>-05</v>", ""},
        CasoCampo{"int_opcional_zero", ctInteiro, 1, 9, 0, 0, "", ""},
        CasoCampo{"int_obrigatorio_zero", ctInteiro, 1, 9, 1, 0, "<v>0</v>", ""},
        CasoCampo{"int_texto_invalido", ctInteiro, 1, 9, 1, "x", "<v>0</v>", ""},
        CasoCampo{"numtexto_zeros", ctNumeroTexto, 5, 5, 1, " 12 ", "<v>00012</v>", ""},
        CasoCampo{"numtexto_nao_corta", ctNumeroTexto, 5, 5, 1, "1234567", "<v>1234567</v>",
                  "Tamanho maior que o máximo permitido [1234567]"},
        // Texts and sizes.
        CasoCampo{"texto_vazio_obrigatorio", ctTexto, 1, 60, 1, "", "<v/>", kNenhum},
        CasoCampo{"texto_um_caractere", ctTexto, 2, 60, 1, "a", "<v>a</v>", ""},
        CasoCampo{"texto_curto", ctTexto, 3, 60, 1, "ab", "<v>ab</v>",
                  "Tamanho menor que o mínimo permitido [ab]"},
        CasoCampo{"texto_longo", ctTexto, 1, 3, 1, "abcde", "<v>abcde</v>",
                  "Tamanho maior que o máximo permitido [abcde]"},
        CasoCampo{"texto_tamanho_em_caracteres", ctTexto, 1, 4, 1, "ação", "<v>acao</v>", ""},
        CasoCampo{"texto_tratado", ctTexto, 1, 60, 1, "a<b  c&d\r\ne>\"'",
                  "<v>a&lt;b c&amp;d;e&gt;&quot;&#39;</v>", ""},
        CasoCampo{"texto_controles", ctTexto, 1, 60, 1, "a\x01" "b\x08" "c\td\x1f", "<v>a b c d</v>", ""},
        CasoCampo{"texto_controles_sem_tratar", ctTexto, 1, 60, 1, "a\x01" "b\x08" "c", "<v>a b c</v>",
                  "", false},
        CasoCampo{"bruto", ctTextoBruto, 0, 60, 1, "  a  b ", "<v>  a  b </v>", "", false},
        CasoCampo{"digitos_vazio_opcional", ctDigitos, 0, 9, 0, "", "", kInvalido},
        CasoCampo{"digitos_invalidos", ctDigitos, 1, 9, 1, "12a", "<v>12a</v>", kInvalido},
        CasoCampo{"digitos", ctDigitos, 1, 9, 1, " 0123 ", "<v>0123</v>", ""},
        // Dates and times.
        CasoCampo{"data_nula_opcional", ctData, 10, 10, 0, 0.0, "", ""},
        CasoCampo{"data_nula_obrigatoria", ctData, 10, 10, 1, 0.0, "<v/>", kNenhum},
        CasoCampo{"data", ctData, 10, 10, 1, kDia + kHora, "<v>2019-05-10</v>", ""},
        CasoCampo{"data_compacta", ctDataCompacta, 8, 8, 1, kDia, "<v>20190510</v>", ""},
        CasoCampo{"data_br", ctDataBr, 10, 10, 1, kDia, "<v>10/05/2019</v>", ""},
        CasoCampo{"data_hora", ctDataHora, 19, 19, 1, kDia + kHora, "<v>2019-05-10T14:30:05</v>",
                  ""},
        CasoCampo{"hora", ctHora, 8, 8, 1, kDia + kHora, "<v>14:30:05</v>", ""},
        CasoCampo{"hora_compacta", ctHoraCompacta, 6, 6, 1, kHora, "<v>143005</v>", ""},
        CasoCampo{"hora_zero", ctHora, 8, 8, 1, kDia, "<v/>", kNenhum},
        CasoCampo{"data_hora_compacta", ctDataHoraCompacta, 14, 14, 0, kDia, "<v></v>", ""},
        CasoCampo{"logico", ctLogico, 4, 5, 0, false, "<v>false</v>", ""},
        CasoCampo{"logico_texto", ctLogico, 4, 5, 1, "TRUE", "<v>true</v>", ""}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(TGerador, SuprimirDecimaisEscreveValorInteiroSemCasas) {
  TGerador g;
  g.Opcoes.SuprimirDecimais = true;
  g.GerarCampo(ctDecimal2, "ID", "a", 1, 15, 1, 12.0);
  // Currency(12) writes 12, so this constructor takes whole units, unlike DeUnidades.
  g.GerarCampo(ctDecimal2, "ID", "b", 1, 15, 1, Currency(12));
  g.GerarCampo(ctDecimal2, "ID", "c", 1, 15, 1, 12.5);
  EXPECT_EQ(g.ArquivoFormatoXML, "<a>12</a><b>12</b><c>12.50</c>");
  EXPECT_EQ(g.ListaDeAlertas.Count(), 0);
}

TEST(TGerador, CaractereDecimal) {
  TGerador g;
  // Only the separator changes; no grouping is added, so 1234.5 becomes 1234,500.
  g.Opcoes.DecimalChar = ',';
  g.GerarCampo(ctDecimal3, "ID", "v", 1, 15, 1, 1234.5);
  EXPECT_EQ(g.ArquivoFormatoXML, "<v>1234,500</v>");
}

TEST(TGerador, TagVaziaAtributoEOcorrenciaNaoPadrao) {
  TGerador g;
  // With this option off, an empty field is written as an open and close pair instead of <a/>.
  g.Opcoes.TagVaziaNoFormatoResumido = false;
  // Minimum 0 lets an empty required text pass without an alert; the attribute is trimmed and
  // follows the tag name after one blank.
  g.GerarCampo(ctTexto, "ID", "a", 0, 9, 1, "", "", true, " k=\"1\" ");
  g.GerarCampo(ctTexto, "ID", "b", 0, 9, 1, "x", "", true, "k=\"2\"");
  g.GerarCampo(ctTexto, "ID", "c", 1, 9, 2, "");  // neither written nor reported
  EXPECT_EQ(g.ArquivoFormatoXML, "<a k=\"1\"></a><b k=\"2\">x</b>");
  EXPECT_EQ(g.ListaDeAlertas.Count(), 0);
}

TEST(TGerador, ValorDeDataQueNaoEhDataEhErroDeConversao) {
  TGerador g;
  // Text that does not parse as a date or a boolean throws EConvertError instead of becoming an
  // alert.
  EXPECT_THROW(g.GerarCampo(ctData, "ID", "v", 10, 10, 1, "ontem"), EConvertError);
  EXPECT_THROW(g.GerarCampo(ctLogico, "ID", "v", 4, 5, 1, "talvez"), EConvertError);
}

// The declaration and empty elements written as group tags never enter the path, and a group
// opened with attributes leaves it when closed: a generator used for one write after another
// keeps a path of the open groups only.
TEST(TGerador, CaminhoSoDeGruposAbertos) {
  TGerador g;
  // Three passes on one generator show that nothing remains in the path between writes.
  for (int i = 0; i < 3; ++i) {
    // A tag starting with '?' and one ending with '/' are written but open no group.
    g.GerarGrupo("?xml version=\"1.0\" encoding=\"UTF-8\"?", "", false);
    g.GerarGrupo("Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"");
    g.GerarGrupo("Transform Algorithm=\"x\"/");
    EXPECT_EQ(g.CaminhoDosGrupos(), "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">");
    // Closing by bare name removes the entry that was opened with attributes.
    g.GerarGrupo("/Signature");
    EXPECT_EQ(g.CaminhoDosGrupos(), "");
  }
}

TEST(TGerador, AlertaNoFormatoPadraoTrazOCaminhoDosGrupos) {
  TGerador g;
  g.GerarGrupo("NFe", "A01");
  g.GerarGrupo("ide", "B01");
  // An empty required text with minimum 1 raises the no-value alert; the description is trimmed
  // inside the parentheses.
  g.GerarCampo(ctTexto, "B08", "nNF", 1, 9, 1, "", " Número ");
  ASSERT_EQ(g.ListaDeAlertas.Count(), 1);
  // Default format: TAG: with the open-group path, ID: with ID/tag(description), then a dash, the
  // message and a final period.
  EXPECT_EQ(g.ListaDeAlertas[0], "TAG:<NFe><ide> ID:B08/nNF(Número) - Nenhum valor informado.");
  g.RegistrarAlerta("X", "Y", "Z", "   ");  // a blank message adds nothing
  EXPECT_EQ(g.ListaDeAlertas.Count(), 1);
}

TEST(TGerador, CaminhoDosGrupos) {
  TGerador g;
  // Entries are separated by "|"; infNFe opened with versao stays out of the path, while det and
  // prod enter it.
  g.SetGruposForaDoCaminho("|infNFe versao|");
  g.GerarGrupo("NFe");
  g.GerarGrupo("infNFe versao=\"4.00\"");
  g.GerarGrupo("det nItem=\"1\"");
  g.GerarGrupo("prod");
  EXPECT_EQ(g.CaminhoDosGrupos(), "<NFe><det nItem=\"1\"><prod>");
  // The list a group opened under decides whether it is in the path.
  g.SetGruposForaDoCaminho("|det|");
  EXPECT_EQ(g.CaminhoDosGrupos(), "<NFe><det nItem=\"1\"><prod>");
  // Restoring the list moves no entry; the closes below remove only what the path holds.
  g.SetGruposForaDoCaminho("|infNFe versao|");
  g.GerarGrupo("/prod");
  EXPECT_EQ(g.CaminhoDosGrupos(), "<NFe><det nItem=\"1\">");
  g.GerarGrupo("/det");
  // infNFe was never in the path, so closing it leaves the path unchanged, although its closing
  // tag is still written.
  g.GerarGrupo("/infNFe");
  EXPECT_EQ(g.CaminhoDosGrupos(), "<NFe>");
  g.GerarGrupo("/NFe");
  EXPECT_EQ(g.CaminhoDosGrupos(), "");
  // The list shapes only the path: every group, listed or not, is still written to the XML.
  EXPECT_EQ(g.ArquivoFormatoXML,
            "<NFe><infNFe versao=\"4.00\"><det nItem=\"1\"><prod></prod></det></infNFe></NFe>");
}

// The path as one text, each closing tag searching it, the way alerts have always named their
// place: the stack of open groups must give the same text after any sequence of tags, lists
// and replaced paths, well formed or not.
struct CaminhoEmTexto {
  // The path as "<tag>" pieces in opening order, the way alerts print it.
  std::string texto;
  // Applies one tag using the list the generator holds at that moment.
  void Grupo(const std::string& tag, const std::string& lista) {
    // Tags are never empty here, since front() and back() need a character.
    const bool fechamento = tag.front() == '/';
    // Self-closing tags, '?' declarations and any listed tag, closing ones included, leave the
    // text unchanged.
    if ((!fechamento && (tag.back() == '/' || tag.front() == '?')) || TagConstaDaLista(tag, lista))
      return;
    if (!fechamento) {
      texto += "<" + tag + ">";
      return;
    }
    // Closing tags carry only a name, never attributes.
    const std::string nome = tag.substr(1);
    std::size_t p;
    // Any name starting with det (det, detExport, detPag) cuts from the first "<det" to the end,
    // which drops every group inside it; "<NFe><det nItem=\"1\"><prod>" becomes "<NFe>".
    if (nome.starts_with("det")) {
      if ((p = texto.find("<det")) != std::string::npos) texto.erase(p);
    } else if ((p = texto.find("<" + nome + ">")) != std::string::npos) {
      texto.erase(p, nome.size() + 2);
    } else if ((p = texto.find("<" + nome + " ")) != std::string::npos) {
      const std::size_t fim = texto.find('>', p);
      texto.erase(p, fim == std::string::npos ? std::string::npos : fim + 1 - p);
    }
  }
};

TEST(TGerador, CaminhoDosGruposComoOTextoQueRepresenta) {
  // Mixes plain and attributed tags, two det items, names that share the det prefix, and the two
  // kinds that never open a group.
  const std::vector<std::string> tags = {
      "NFe", "infNFe versao=\"4.00\"", "det nItem=\"1\"", "det nItem=\"2\"", "prod",
      "detExport", "detPag", "pag", "obsCont xCampo=\"a\"", "obsCont", "imposto",
      "?xml version=\"1.0\"?", "Transform Algorithm=\"x\"/"};
  // Lists include an empty one, one naming the closing tag "/prod", and one naming NFe, so both
  // listed openings and listed closings occur.
  const std::vector<std::string> listas = {"", "|infNFe versao|obsCont|", "|det|/prod|NFe|"};
  // Replacement paths, including one with a det entry and one in an order no tag sequence here
  // would build.
  const std::vector<std::string> caminhos = {"", "<a><det x=\"1\"><prod>", "<prod><NFe>"};
  std::mt19937 sorte(56);
  // Index in 0..n-1 taken from the shared engine, so every draw advances one reproducible
  // sequence.
  const auto ate = [&](std::size_t n) { return static_cast<std::size_t>(sorte() % n); };
  for (int rodada = 0; rodada < 40; ++rodada) {
    TGerador g;
    CaminhoEmTexto modelo;
    // Used only to choose plausible closing names; it is never compared.
    std::vector<std::string> abertos;
    for (int passo = 0; passo < 60; ++passo) {
      // Out of ten draws: 0-4 open a tag, 5-7 close one, 8 replaces the list, 9 replaces the path.
      const std::size_t acao = ate(10);
      std::string feito;
      if (acao < 5) {
        feito = tags[ate(tags.size())];
        g.GerarGrupo(feito);
        // The model receives the list read back from the generator, so both work from the same
        // list text.
        modelo.Grupo(feito, g.GruposForaDoCaminho());
        // Only tags that open a group are remembered for closing.
        if (feito.back() != '/' && feito.front() != '?') abertos.push_back(feito);
      } else if (acao < 8) {
        // Mostly the innermost group; now and then another name.
        std::string nome = !abertos.empty() && acao < 7 ? abertos.back() : tags[ate(tags.size())];
        // Keeps the name before the first blank, so "det nItem=\"1\"" gives "det".
        nome = nome.substr(0, nome.find(' '));
        // Pops even when a random name was closed, so abertos may drift from the real nesting,
        // which this sequence allows.
        if (!abertos.empty()) abertos.pop_back();
        feito = "/" + nome;
        g.GerarGrupo(feito);
        modelo.Grupo(feito, g.GruposForaDoCaminho());
      } else if (acao == 8) {
        g.SetGruposForaDoCaminho(listas[ate(listas.size())]);
        feito = "list " + g.GruposForaDoCaminho();
      } else {
        modelo.texto = caminhos[ate(caminhos.size())];
        // The model text is replaced directly, and later closes search the new text.
        g.SetCaminhoDosGrupos(modelo.texto);
        feito = "path " + modelo.texto;
      }
      // Checked after every step so the first divergence is reported with the action that caused
      // it.
      ASSERT_EQ(g.CaminhoDosGrupos(), modelo.texto)
          << "round " << rodada << ", step " << passo << ": " << feito;
    }
  }
}

TEST(TGerador, IndentacaoPorNivelENuncaNegativa) {
  TGerador g;
  // Each line ends in CR LF and is indented three blanks per open level.
  g.Opcoes.IdentarXML = true;
  g.GerarGrupo("a");
  g.GerarGrupo("b");
  g.GerarCampo(ctTexto, "ID", "c", 1, 9, 1, "x");
  // The empty field with minimum 0 is still written as <d/> at c's level.
  g.GerarCampo(ctTexto, "ID", "d", 0, 9, 1, "");
  g.GerarGrupo("/b");
  g.GerarGrupo("/a");
  EXPECT_EQ(g.ArquivoFormatoXML,
            "<a>\r\n   <b>\r\n      <c>x</c>\r\n      <d/>\r\n   </b>\r\n</a>\r\n");
  // A closing tag too many does not leave the level below zero.
  g.GerarGrupo("/z");
  // The level stays 0, so the next group starts at the margin.
  EXPECT_EQ(g.Opcoes.NivelDeRecuo, 0);
  // Clearing only the text keeps the level and the path, and writing continues from level 0.
  g.ArquivoFormatoXML.clear();
  g.GerarGrupo("e");
  g.GerarCampo(ctTexto, "ID", "f", 1, 9, 1, "y");
  EXPECT_EQ(g.ArquivoFormatoXML, "<e>\r\n   <f>y</f>\r\n");
}

TEST(TGerador, SomenteValidarEscreveSoGruposETextoBruto) {
  TGerador g;
  // Groups and IncluirTexto output are written, fields are not, yet field checks still raise
  // alerts.
  g.Opcoes.SomenteValidar = true;
  g.GerarGrupo("a");
  g.GerarCampo(ctTexto, "ID", "b", 1, 9, 1, "");
  g.GerarCampo(ctTexto, "ID", "c", 1, 9, 1, "x");
  g.IncluirTexto("<![CDATA[z]]>");
  g.GerarGrupo("/a");
  EXPECT_EQ(g.ArquivoFormatoXML, "<a><![CDATA[z]]></a>");
  // The single alert comes from b, empty and required; c is valid.
  EXPECT_EQ(g.ListaDeAlertas.Count(), 1);
}

// --- CNPJ and CPF -------------------------------------------------------------------------------

struct CasoDocumento {
  const char* nome;
  std::string valor;
  int ocorrencia;
  // Whether a value short of a CPF or CNPJ length is left-padded with zeros.
  bool zeros;
  std::string xml;
  std::string alertas;
};

class GerarCNPJCPFTabela : public ::testing::TestWithParam<CasoDocumento> {};

TEST_P(GerarCNPJCPFTabela, EscolheEVerifica) {
  const CasoDocumento& c = GetParam();
  TGerador g;
  // Showing ID and tag tells a CPF alert (C02a) from a CNPJ alert (C02) and from the combined
  // C02-C02a/CNPJ-CPF one.
  g.Opcoes.FormatoAlerta = "%ID%/%TAG%:%MSG%";
  g.GerarCNPJCPF("C02", "C02a", c.valor, c.ocorrencia, c.zeros);
  EXPECT_EQ(g.ArquivoFormatoXML, c.xml);
  EXPECT_EQ(Alertas(g), c.alertas);
}

// Punctuation is stripped before the choice: "111.444.777-35" writes a CPF of 11 digits. With zero
// fill, "123" becomes CPF 00000000123 and "222333000181" becomes CNPJ 00222333000181, and each
// fails its check digits; without zero fill the 12 digits stay a CNPJ and add the combined alert.
// A 15-digit value is written uncut with a size alert. Each row with letters writes a CNPJ
// unchanged and adds the letters alert.
INSTANTIATE_TEST_SUITE_P(
    Documentos, GerarCNPJCPFTabela,
    ::testing::Values(
        CasoDocumento{"cpf", "111.444.777-35", 1, true, "<CPF>11144477735</CPF>", ""},
        CasoDocumento{"cpf_invalido", "11144477736", 1, true, "<CPF>11144477736</CPF>",
                      "C02a/CPF:Conteúdo inválido"},
        CasoDocumento{"cpf_completado", "123", 1, true, "<CPF>00000000123</CPF>",
                      "C02a/CPF:Conteúdo inválido"},
        CasoDocumento{"cnpj", "11.222.333/0001-81", 1, true, "<CNPJ>11222333000181</CNPJ>", ""},
        CasoDocumento{"cnpj_completado", "222333000181", 1, true, "<CNPJ>00222333000181</CNPJ>",
                      "C02/CNPJ:Conteúdo inválido"},
        CasoDocumento{"doze_digitos_sem_completar", "222333000181", 1, false,
                      "<CNPJ>222333000181</CNPJ>",
                      "C02/CNPJ:Conteúdo inválido|C02-C02a/CNPJ-CPF:Conteúdo inválido"},
        CasoDocumento{"longo_nao_cortado", "112223330001812", 1, true,
                      "<CNPJ>112223330001812</CNPJ>",
                      "C02/CNPJ:Tamanho maior que o máximo permitido [112223330001812]|"
                      "C02/CNPJ:Conteúdo inválido|C02-C02a/CNPJ-CPF:Conteúdo inválido"},
        CasoDocumento{"obrigatorio_sem_digitos", " - ", 1, false, "<CNPJ/>",
                      "C02-C02a/CNPJ-CPF:Nenhum valor informado"},
        CasoDocumento{"opcional_vazio", "", 0, true, "", ""},
        // A CNPJ with letters stays a CNPJ, character for character, and is refused because
        // the layouts admit digits only.
        CasoDocumento{"cnpj_com_letras", "12.ABC.345/01DE-35", 1, true,
                      "<CNPJ>12ABC34501DE35</CNPJ>",
                      "C02/CNPJ:CNPJ com letras não admitido pelo leiaute do documento (apenas "
                      "dígitos)"},
        CasoDocumento{"cnpj_com_letras_invalido", "12ABC34501DE36", 1, true,
                      "<CNPJ>12ABC34501DE36</CNPJ>",
                      "C02/CNPJ:Conteúdo inválido|C02/CNPJ:CNPJ com letras não admitido pelo "
                      "leiaute do documento (apenas dígitos)"},
        CasoDocumento{"cnpj_com_letras_minusculas", "12abc34501de35", 1, true,
                      "<CNPJ>12abc34501de35</CNPJ>",
                      "C02/CNPJ:Conteúdo inválido|C02/CNPJ:CNPJ com letras não admitido pelo "
                      "leiaute do documento (apenas dígitos)"},
        CasoDocumento{"letras_em_valor_curto", "ABC123", 0, true, "<CNPJ>ABC123</CNPJ>",
                      "C02/CNPJ:Conteúdo inválido|C02/CNPJ:CNPJ com letras não admitido pelo "
                      "leiaute do documento (apenas dígitos)"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(TGerador, GerarCNPJValidaSoNoBrasil) {
  TGerador g;
  // With 1058 the value is checked and written as digits, and a wrong check digit is still
  // written; with 249 nothing is checked or written, which gives <CNPJ/>.
  g.Opcoes.FormatoAlerta = "%DESCRICAO%:%MSG%";
  g.GerarCNPJ("E02", "11.222.333/0001-81", 1058, true);
  g.GerarCNPJ("E02", "11222333000182", 1058, true);
  g.GerarCNPJ("E02", "qualquer", 249, true);
  g.GerarCNPJ("E02", "12.ABC.345/01DE-35", 1058, true);
  EXPECT_EQ(g.ArquivoFormatoXML,
            "<CNPJ>11222333000181</CNPJ><CNPJ>11222333000182</CNPJ><CNPJ/>"
            "<CNPJ>12ABC34501DE35</CNPJ>");
  EXPECT_EQ(Alertas(g),
            "CNPJ(MF):Conteúdo inválido|"
            "CNPJ(MF):CNPJ com letras não admitido pelo leiaute do documento (apenas dígitos)");
}

// --- TXT mode -----------------------------------------------------------------------------------

TEST(TGerador, ModoTxtPreencheRegistrosDoLayout) {
  TGerador g;
  // Each line gives a key in angle brackets, then the record name and its fields joined by "|",
  // every field ending with the same two-byte marker; ^ID^ is filled from the ConcluirTXT
  // argument.
  for (const char* linha : {"<A01>     A|VERSAO\xC2\xA8|^ID^", "<B01>     B|CUF\xC2\xA8|CNF\xC2\xA8|NATOP\xC2\xA8",
                            "<C02A>    C02A|CPF\xC2\xA8", "<X01>     X|MODFRETE\xC2\xA8"})
    g.LayoutArquivoTXT.Add(linha);
  // The second argument is the layout key; the versao attribute fills VERSAO of record A.
  g.GerarGrupo("infNFe versao=\"4.00\" Id=\"NFe1\"", "A01");
  g.GerarGrupo("ide", "B01");
  g.GerarCampo(ctInteiro, "B02", "cUF", 2, 2, 1, 35);
  g.GerarCampo(ctTexto, "B03", "cNF", 8, 8, 1, "12345678");
  g.GerarGrupo("/ide");
  // The key C02a finds the <C02A> line, so key matching ignores case.
  g.GerarGrupo("emit", "C02a");
  g.GerarCNPJCPF("C02", "C02a", "11144477735");
  g.GerarGrupo("/emit");
  // transp opens record X but fills nothing, and the expected output has no X line.
  g.GerarGrupo("transp", "X01");
  g.GerarGrupo("/transp");
  g.GerarGrupo("/infNFe");
  // Joins the records into ArquivoFormatoTXT, one CR LF line each, in layout order.
  g.ConcluirTXT("NFe123");
  EXPECT_EQ(g.ArquivoFormatoTXT, "A|4.00|NFe123\r\nB|35|12345678|\r\nC02a|11144477735\r\n");
}

// Records repeat with their groups and take only their own values: a group without records of
// its own writes into its enclosing group's, a field written after a nested group goes back to
// the enclosing record, and a group written later than the layout places it moves, with its
// children, to its layout place. Values are plain text.
TEST(TGerador, ModoTxtRegistrosPorGrupoNaOrdemDoLayout) {
  TGerador g;
  // The marker that ends each field name in the layout lines.
  const std::string m = "\xC2\xA8";
  for (const std::string& linha :
       {"<H01>     H|NITEM" + m + "|INFADPROD" + m, "<I01>     I|CPROD" + m + "|XPED" + m,
        "<I18>   I18|NDI" + m, "<N01>     N|ORIG" + m, "<O01>     O|CENQ" + m})
    g.LayoutArquivoTXT.Add(linha);
  for (int item = 1; item <= 2; ++item) {
    const std::string n = std::to_string(item);
    // Each det opens a new H record, so records repeat once per item.
    g.GerarGrupo("det nItem=\"" + n + "\"", "H01");
    g.GerarGrupo("prod", "I01");
    g.GerarCampo(ctTexto, "I02", "cProd", 1, 60, 1, "P" + n);
    if (item == 1) {
      g.GerarGrupo("DI", "I18");
      // A "|" inside a value becomes a blank (I18|D 1), so it cannot split fields.
      g.GerarCampo(ctTexto, "I19", "nDI", 1, 12, 1, "D|1");
      g.GerarGrupo("/DI");
    }
    // The empty optional xPed of item 2 still leaves its slot (I|P2|), and "&" is written
    // unescaped.
    g.GerarCampo(ctTexto, "I30", "xPed", 1, 15, 0, item == 1 ? "A & B" : "");
    g.GerarGrupo("/prod");
    g.GerarGrupo("imposto", "M01");  // no records: its groups belong to the item
    // IPI (O) is written before ICMS (N), yet the output places N before O, following the layout.
    g.GerarGrupo("IPI", "O01");
    g.GerarCampo(ctTexto, "O06", "cEnq", 3, 3, 1, "999");
    g.GerarGrupo("/IPI");
    g.GerarGrupo("ICMS", "N01");
    g.GerarGrupo("ICMS00", "N02");  // no records: fills N
    g.GerarCampo(ctTexto, "N11", "orig", 1, 1, 1, n);
    g.GerarGrupo("/ICMS00");
    g.GerarGrupo("/ICMS");
    g.GerarGrupo("/imposto");
    // Written after imposto closes, infAdProd goes back to the item's H record, and its line break
    // becomes ";".
    g.GerarCampo(ctTexto, "V01", "infAdProd", 1, 500, 0, "linha 1\nlinha 2");
    g.GerarGrupo("/det");
  }
  g.ConcluirTXT("NFe1");
  EXPECT_EQ(g.ArquivoFormatoTXT,
            "H|1|linha 1;linha 2\r\nI|P1|A & B\r\nI18|D 1\r\nN|1\r\nO|999\r\n"
            "H|2|linha 1;linha 2\r\nI|P2|\r\nN|2\r\nO|999\r\n");
  // The next document starts with no records.
  g.GerarGrupo("det nItem=\"9\"", "H01");
  g.GerarGrupo("/det");
  g.ConcluirTXT("NFe2");
  // Only the second document's record remains, so the previous records are not carried over.
  EXPECT_EQ(g.ArquivoFormatoTXT, "H|9|\r\n");
}

// --- Attribute escaping -------------------------------------------------------------------------

TEST(EscaparAtributoXml, EscapaMarcacaoEControles) {
  // Markup characters become entities, tab and other control bytes become blanks, CR and LF become
  // character references so a parser keeps them, and the apostrophe is left as is.
  EXPECT_EQ(EscaparAtributoXml("a&b<c>\"d'\t\r\n\x01"), "a&amp;b&lt;c&gt;&quot;d' &#13;&#10; ");
  // Valid UTF-8 passes through unchanged.
  EXPECT_EQ(EscaparAtributoXml("ação"), "ação");
  EXPECT_EQ(EscaparAtributoXml("\xE7"), "ç");  // a stray 8-bit byte read as windows-1252
}

// --- Checked by outside tools -------------------------------------------------------------------

TEST(TGerador, ConsStatServValidaNoSchemaOficial) {
  // Needs both the schema file and xmllint.
  FSC_REQUIRE_SHARED("schemas/PL_009_V4/consStatServ_v4.00.xsd");
  FSC_REQUIRE_TOOL("xmllint");
  const auto xsd = test::SharedDir() / "schemas/PL_009_V4/consStatServ_v4.00.xsd";
  // Runs both plain and indented, so the CR LF and blanks between elements must also satisfy the
  // schema.
  for (bool identar : {false, true}) {
    TGerador g;
    g.Opcoes.IdentarXML = identar;
    g.GerarGrupo("consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"",
                 "FP01");
    g.GerarCampo(ctInteiro, "FP03", "tpAmb", 1, 1, 1, 2, "Identificação do Ambiente");
    g.GerarCampo(ctInteiro, "FP04", "cUF", 2, 2, 1, 35, "Código da UF");
    g.GerarCampo(ctTexto, "FP05", "xServ", 6, 6, 1, "STATUS", "Serviço Solicitado");
    g.GerarGrupo("/consStatServ");
    EXPECT_EQ(g.ListaDeAlertas.Count(), 0);
    test::TempDir dir;
    test::GravarArquivo(dir / "cons.xml", g.ArquivoFormatoXML);
    std::string saida;
    // Exit code 0 means the file validates; on failure the tool output and the XML are printed.
    EXPECT_EQ(RunCommand("xmllint --noout --nonet --schema " + Aspas(xsd.string()) + " " +
                             Aspas((dir / "cons.xml").string()),
                         &saida),
              0)
        << saida << g.ArquivoFormatoXML;
  }
}

// The text xmllint reads from element `n` (1-based) or its attribute `a`.
std::string TextoLido(const std::string& arquivo, const std::string& xpath) {
  std::string saida;
  // string() makes the node plain text, so a missing element reads as empty text instead of
  // failing.
  const int rc = RunCommand("xmllint --nonet --xpath " + Aspas("string(" + xpath + ")") + " " +
                                Aspas(arquivo),
                            &saida, false);
  EXPECT_EQ(rc, 0) << xpath;
  // Drops only the one trailing newline xmllint adds, so the value's own trailing characters
  // survive.
  if (!saida.empty() && saida.back() == '\n') saida.pop_back();
  return saida;
}

// Every byte 1-255 as one value, read the way the system reads 8-bit text: a byte outside
// well-formed UTF-8 is its windows-1252 character.
std::string TodosOsBytes() {
  std::string s;
  // Starts at 1 because a zero byte cannot appear in XML; the bytes above 127 make the whole value
  // invalid UTF-8, so each is read as windows-1252.
  for (int b = 1; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

// The value as it must come back from a parser, with accents and blanks kept: control
// characters become blanks, the text is trimmed, then line breaks become ";".
std::string TratadoSemAcentosNemEspacos(const std::string& bruto) {
  // Validity is judged on the whole value: if any byte breaks UTF-8, every byte above 127 is
  // converted on its own.
  const bool utf8 = Utf8Valido(bruto);
  std::string limpo;
  for (std::size_t i = 0; i < bruto.size(); ++i) {
    const auto b = static_cast<unsigned char>(bruto[i]);
    // CR and LF survive this pass; every other control byte, tab included, becomes a blank.
    if (b < 32 && b != '\r' && b != '\n') limpo += ' ';
    else if (b < 128 || utf8) limpo += static_cast<char>(b);
    else limpo += Cp1252ParaUtf8(bruto.substr(i, 1));
  }
  limpo = Trim(limpo);
  std::string r;
  for (std::size_t i = 0; i < limpo.size(); ++i) {
    // A CR LF pair yields a single ";" (the CR is skipped, the LF replaced), and a lone CR or LF
    // also gives ";", so "a\r\nb\rc\nd\te" becomes "a;b;c;d e".
    if (limpo[i] == '\r' && i + 1 < limpo.size() && limpo[i + 1] == '\n') continue;  // CR LF
    r += (limpo[i] == '\r' || limpo[i] == '\n') ? ';' : limpo[i];
  }
  return r;
}

TEST(TGerador, ValoresHostisDaoXmlBemFormadoQueDevolveOValorTratado) {
  // Needs xmllint only, no schema.
  FSC_REQUIRE_TOOL("xmllint");
  // Values aimed at the markup: quotes, entity-like text, mixed line breaks, runs of blanks, CDATA
  // and comment delimiters, accented UTF-8 and bare control bytes.
  const std::vector<std::string> valores = {
      TodosOsBytes(), "aspas \" e ' e \"\"", "a & b &amp; c &#39; &lt;", "a\r\nb\rc\nd\te",
      "  muitos     brancos   ", "]]> <!-- --> <![CDATA[ x ]]>", "ação ÇÃO €", "\x01\x02\x03"};
  // Accents and blanks kept: the expected text follows from the rules above.
  {
    TGerador g;
    // With both options off, the expected text is the treatment model alone.
    g.Opcoes.RetirarAcentos = false;
    g.Opcoes.RetirarEspacos = false;
    g.GerarGrupo("r");
    for (const std::string& v : valores) g.GerarCampo(ctTexto, "ID", "v", 0, 999, 1, v);
    g.GerarGrupo("/r");
    test::TempDir dir;
    const std::string arquivo = (dir / "hostil.xml").string();
    test::GravarArquivo(arquivo, g.ArquivoFormatoXML);
    std::string saida;
    // Well-formedness comes first: any unescaped markup makes xmllint fail here, before any value
    // is read.
    ASSERT_EQ(RunCommand("xmllint --noout --nonet " + Aspas(arquivo), &saida), 0) << saida;
    for (std::size_t i = 0; i < valores.size(); ++i)
      EXPECT_EQ(TextoLido(arquivo, "/r/v[" + std::to_string(i + 1) + "]"),
                TratadoSemAcentosNemEspacos(valores[i]))
          << "valor " << i;
  }
  // Default options: accents removed and runs of blanks collapsed on top of that.
  {
    TGerador g;
    g.GerarGrupo("r");
    for (const std::string& v : valores) g.GerarCampo(ctTexto, "ID", "v", 0, 999, 1, v);
    g.GerarGrupo("/r");
    test::TempDir dir;
    const std::string arquivo = (dir / "hostil.xml").string();
    test::GravarArquivo(arquivo, g.ArquivoFormatoXML);
    std::string saida;
    ASSERT_EQ(RunCommand("xmllint --noout --nonet " + Aspas(arquivo), &saida), 0) << saida;
    for (std::size_t i = 0; i < valores.size(); ++i) {
      // Replaces the first double blank until none remain, so a run of any length ends as one
      // blank: "muitos     brancos" becomes "muitos brancos".
      std::string esperado = RemoverAcentos(TratadoSemAcentosNemEspacos(valores[i]));
      while (esperado.find("  ") != std::string::npos)
        esperado.replace(esperado.find("  "), 2, " ");
      EXPECT_EQ(TextoLido(arquivo, "/r/v[" + std::to_string(i + 1) + "]"), Trim(esperado))
          << "valor " << i;
    }
  }
  // Attribute values through the escaping helper keep their line breaks.
  {
    // Attributes a0, a1 and so on each hold one value passed through EscaparAtributoXml, with no
    // generator involved.
    std::string xml = "<r";
    for (std::size_t i = 0; i < valores.size(); ++i)
      xml += " a" + std::to_string(i) + "=\"" + EscaparAtributoXml(valores[i]) + "\"";
    xml += "/>";
    test::TempDir dir;
    const std::string arquivo = (dir / "atributos.xml").string();
    test::GravarArquivo(arquivo, xml);
    std::string saida;
    ASSERT_EQ(RunCommand("xmllint --noout --nonet " + Aspas(arquivo), &saida), 0) << saida;
    for (std::size_t i = 0; i < valores.size(); ++i) {
      std::string esperado;
      // Expected attribute text: control bytes other than CR and LF become blanks, with no
      // trimming and no ";", because the references written for line breaks are turned back into
      // breaks by the parser.
      for (std::size_t k = 0; k < valores[i].size(); ++k) {
        const auto b = static_cast<unsigned char>(valores[i][k]);
        if (b < 32 && b != '\n' && b != '\r') esperado += ' ';
        else if (b < 128 || Utf8Valido(valores[i])) esperado += static_cast<char>(b);
        else esperado += Cp1252ParaUtf8(valores[i].substr(k, 1));
      }
      EXPECT_EQ(TextoLido(arquivo, "/r/@a" + std::to_string(i)), esperado) << "valor " << i;
    }
  }
}

}  // namespace
}  // namespace fiscorra::core
