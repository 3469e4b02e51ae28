// The band engine checked with tools nobody here wrote: pdftotext reads the texts back,
// pdfinfo the paper, zbarimg the QR code from a pdftoppm rendering.
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QFontMetricsF>
#include <gtest/gtest.h>

#include "platform/relatorio/QRCode.h"
#include "platform/relatorio/RelatorioBandas.h"
#include "tests/support/TestSupport.h"

namespace fiscorra::platform {
namespace {

using test::Aspas;
using test::RunCommand;

class RelatorioBandasTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char nome[] = "teste";
    static char* argv[] = {nome, nullptr};
    if (!QApplication::instance()) app_ = new QApplication(argc, argv);
  }
  static QApplication* app_;
  test::TempDir dir_;
};
QApplication* RelatorioBandasTest::app_ = nullptr;

TEST_F(RelatorioBandasTest, PaperWidthInWholeMillimetresFromPixels) {
  struct { int px; int mm; } casos[] = {{302, 80}, {280, 74}, {227, 60}};
  for (const auto& c : casos) {
    TRelatorioBandas r;
    r.LarguraPixels = c.px;
    EXPECT_EQ(r.LarguraPapelMm(), c.mm) << c.px;
  }
}

TEST_F(RelatorioBandasTest, PdfHoldsTheTextsOnRollPaperAsTallAsTheContents) {
  FSC_REQUIRE_TOOL("pdftotext");
  FSC_REQUIRE_TOOL("pdfinfo");
  TRelatorioBandas r;
  r.Titulo = "recibo";
  r.MargemEsquerda = 0.6;
  r.MargemDireita = 0.51;
  r.AdicionarBanda("cabecalho")
      .Adicionar(TElementoRelatorio::CriarTexto("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO",
                                                {"Arial", 9, true, false},
                                                TAlinhamentoTexto::atCentro))
      .Adicionar(TElementoRelatorio::CriarRegua());
  auto texto = TElementoRelatorio::CriarTexto("Primeira linha\r\nSegunda linha");
  TElementoRelatorio colunas;
  colunas.Tipo = TElementoRelatorio::TTipo::Colunas;
  colunas.LarguraEsquerda = 100;
  colunas.Esquerda.push_back(TElementoRelatorio::CriarTexto("Esquerda"));
  colunas.Direita.push_back(TElementoRelatorio::CriarTexto("Direita"));
  colunas.Altura = 120;
  r.AdicionarBanda("corpo").Adicionar(texto).Adicionar(colunas).Adicionar(
      TElementoRelatorio::CriarEspaco(38));
  EXPECT_GE(r.AlturaConteudo(), 120 + 38 + 3);

  auto pdf = (dir_ / "r.pdf").string();
  r.SalvarPDF(pdf);
  std::string saida;
  ASSERT_EQ(RunCommand("pdftotext -layout " + Aspas(pdf) + " -", &saida), 0) << saida;
  for (const char* t : {"EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO", "Primeira linha", "Segunda linha",
                        "Esquerda", "Direita"})
    EXPECT_NE(saida.find(t), std::string::npos) << t << "\n" << saida;
  std::string info;
  ASSERT_EQ(RunCommand("pdfinfo " + Aspas(pdf), &info), 0) << info;
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  // 80 mm = 226.77 pt, shown rounded.
  EXPECT_NE(info.find("Page size:       227 x "), std::string::npos) << info;
}

TEST_F(RelatorioBandasTest, QrCodeInThePdfDecodesToTheData) {
  FSC_REQUIRE_TOOL("pdftoppm");
  FSC_REQUIRE_TOOL("zbarimg");
  const std::string dados =
      "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=35190578393592000146650010000006041028190697|2|2|1|ABCDEF";
  QImage qr = GerarImagemQRCode(dados, 1);
  ASSERT_FALSE(qr.isNull());
  EXPECT_EQ(qr.pixelIndex(0, 0), 0);  // quiet zone is white
  EXPECT_EQ(qr.pixelIndex(1, 1), 1);  // finder pattern corner is dark
  TRelatorioBandas r;
  r.AdicionarBanda().Adicionar(TElementoRelatorio::CriarImagem(qr, 286, 137));
  auto pdf = (dir_ / "qr.pdf").string();
  r.SalvarPDF(pdf);
  auto png = (dir_ / "qr").string();
  ASSERT_EQ(RunCommand("pdftoppm -r 300 -png -singlefile " + Aspas(pdf) + " " + Aspas(png)), 0);
  std::string lido;
  ASSERT_EQ(RunCommand("zbarimg --raw -q " + Aspas(png + ".png"), &lido, false), 0) << lido;
  while (!lido.empty() && (lido.back() == '\n' || lido.back() == '\r')) lido.pop_back();
  EXPECT_EQ(lido, dados);
}

// Drawn as squares, the code is read from a rendering at a screen's resolution and the page
// carries no picture.
TEST_F(RelatorioBandasTest, QrCodeElementIsDrawnAndScansAtLowResolution) {
  FSC_REQUIRE_TOOL("pdftoppm");
  FSC_REQUIRE_TOOL("pdfimages");
  FSC_REQUIRE_TOOL("zbarimg");
  const std::string dados = "https://exemplo.test/qrcode?p=35190578393592000146650010000006041028190697|2|2";
  TRelatorioBandas r;
  r.AdicionarBanda()
      .Adicionar(TElementoRelatorio::CriarTexto("acima"))
      .Adicionar(TElementoRelatorio::CriarQRCode(GerarImagemQRCode(dados, 1), 144, 120))
      .Adicionar(TElementoRelatorio::CriarTexto("abaixo"));
  EXPECT_GE(r.AlturaConteudo(), 120);
  auto pdf = (dir_ / "qr.pdf").string();
  r.SalvarPDF(pdf);
  std::string imagens;
  ASSERT_EQ(RunCommand("pdfimages -list " + Aspas(pdf), &imagens, false), 0);
  EXPECT_EQ(imagens.find(" image "), std::string::npos) << imagens;
  auto pgm = (dir_ / "qr").string();
  ASSERT_EQ(RunCommand("pdftoppm -r 110 -gray -singlefile " + Aspas(pdf) + " " + Aspas(pgm)), 0);
  std::string lido;
  ASSERT_EQ(RunCommand("zbarimg --raw -q " + Aspas(pgm + ".pgm"), &lido, false), 0) << lido;
  while (!lido.empty() && (lido.back() == '\n' || lido.back() == '\r')) lido.pop_back();
  EXPECT_EQ(lido, dados);
}

// A picture never runs off the roll: at its own size it shrinks keeping its aspect; in a box
// wider than the roll it is fitted to the roll's width and the box keeps its height.
TEST_F(RelatorioBandasTest, PicturesWiderThanTheRollAreFittedToIt) {
  QImage grande(1000, 500, QImage::Format_RGB32);
  grande.fill(Qt::red);
  struct {
    int largura, altura;
    double alturaEsperada;  // in widths of the roll; 0 = the box's height
  } casos[] = {{0, 0, 0.5}, {2000, 80, 0}, {100, 80, 0}};
  for (const auto& c : casos) {
    TRelatorioBandas r;
    r.AdicionarBanda().Adicionar(TElementoRelatorio::CriarImagem(grande, c.largura, c.altura));
    const double esperada = c.alturaEsperada > 0 ? c.alturaEsperada * r.LarguraUtil() : c.altura;
    EXPECT_NEAR(r.AlturaConteudo(), esperada, 0.01) << c.largura << "x" << c.altura;
  }
}

// Metrics are kept per font: each font, asked in any order, measures as a fresh one would.
TEST_F(RelatorioBandasTest, KeptMetricsMeasureAsFreshOnes) {
  const TFonteRelatorio fontes[] = {{"Arial", 9, false, false},     {"Arial", 9, true, false},
                                    {"Arial", 13, false, false},    {"Arial", 9, false, true},
                                    {"DejaVu Sans Mono", 7, false, false, true},
                                    {"Lucida Console", 9, false, false, true}};
  const std::string texto = "001 7891234567895 Água mineral 2 UN X 50,00 100,00";
  for (int volta = 0; volta < 2; ++volta) {
    for (const auto& f : fontes) {
      const double fresca =
          QFontMetricsF(CriarQFont(f)).horizontalAdvance(QString::fromStdString(texto));
      EXPECT_DOUBLE_EQ(LarguraTexto(texto, f), fresca) << f.Nome << " " << f.Tamanho << f.Negrito;
    }
  }
}

// A width its maker measured stands for the line only where it is one line that fits: a text
// with line breaks, or one measured wider than the space, is broken as if no width were given.
TEST_F(RelatorioBandasTest, AMeasuredWidthNeverKeepsALineFromBreaking) {
  const TFonteRelatorio f{"Arial", 9, false, false};
  const QFontMetricsF fm(CriarQFont(f));
  const std::string longa = "palavras que juntas passam da largura da bobina e quebram";
  const double larguraLonga = fm.horizontalAdvance(QString::fromStdString(longa));
  const struct {
    std::string texto;
    double medida;
    int linhas;
  } casos[] = {{"uma linha", 10, 1}, {"primeira\nsegunda", 10, 2}, {"primeira\r\nsegunda\nterceira", 10, 3},
               {longa, larguraLonga, 2}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    TRelatorioBandas r;
    r.LarguraPixels = 200;
    ASSERT_GT(larguraLonga, r.LarguraUtil());
    auto e = TElementoRelatorio::CriarTexto(c.texto, f);
    e.LarguraMedida = c.medida;
    r.AdicionarBanda().Adicionar(e);
    EXPECT_NEAR(r.AlturaConteudo(), c.linhas * fm.height(), 0.01);
  }
}

// Column text in a family that is not installed falls back to one where every character takes
// the same room, so the receipt's item columns line up. What the fallback is called, and whether
// Qt labels it fixed-pitch, is the machine's (with Debian's fonts-noto-mono it is "Noto Sans
// Mono", which Qt does not label so): only the widths are judged.
TEST_F(RelatorioBandasTest, MissingMonospaceFamilyFallsBackToAFixedPitchOne) {
  for (const char* familia : {"DejaVu Sans Mono", "Lucida Console", "Familia Que Nao Existe"}) {
    for (const bool negrito : {false, true}) {
      const TFonteRelatorio f{familia, 9, negrito, false, true};
      const double largo = LarguraTexto("WWWWWWWW", f);
      EXPECT_GT(largo, 0) << familia;
      // Narrow and wide letters, digits, punctuation, a blank and accented letters of the
      // receipt's texts.
      for (const char* c : {"i", "l", "I", "M", "m", "1", "0", ".", ",", " ", "|", "Á", "ç", "Ã"}) {
        std::string oito;
        for (int i = 0; i < 8; ++i) oito += c;
        EXPECT_DOUBLE_EQ(LarguraTexto(oito, f), largo) << familia << (negrito ? " bold: " : ": ") << c;
      }
    }
  }
}

TEST_F(RelatorioBandasTest, HtmlEscapesTheTexts) {
  TRelatorioBandas r;
  r.Titulo = "a<b";
  r.AdicionarBanda().Adicionar(TElementoRelatorio::CriarTexto("x & <y>\nz"));
  auto html = (dir_ / "r.html").string();
  r.SalvarHTML(html);
  auto s = test::LerArquivo(html);
  EXPECT_NE(s.find("<title>a&lt;b</title>"), std::string::npos) << s;
  EXPECT_NE(s.find("<p>x &amp; &lt;y&gt;<br>z</p>"), std::string::npos) << s;
}

struct SaidaGravada : TSaidaRelatorio {
  int visualizacoes = 0, impressoes = 0;
  bool dialogo = false;
  void Visualizar(const TRelatorioBandas&) override { ++visualizacoes; }
  void Imprimir(const TRelatorioBandas&, bool d) override { ++impressoes; dialogo = d; }
};

TEST_F(RelatorioBandasTest, OutputCanBeReplacedAndRestored) {
  SaidaGravada s;
  DefinirSaidaRelatorio(&s);
  TRelatorioBandas r;
  SaidaRelatorio().Imprimir(r, true);
  EXPECT_EQ(s.impressoes, 1);
  EXPECT_TRUE(s.dialogo);
  DefinirSaidaRelatorio(nullptr);
  EXPECT_NE(&SaidaRelatorio(), static_cast<TSaidaRelatorio*>(&s));
}

}  // namespace
}  // namespace fiscorra::platform
