// The NFC-e receipts read back with tools nobody here wrote: pdftotext for the texts, and
// zbarimg on a pdftoppm rendering for the QR code.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include "core/DataHora.h"
#include "core/FscDFeException.h"
#include "core/FscDFeUtil.h"
#include "core/FscUtil.h"
#include "core/Texto.h"
#include "danfe/FscDANFCeBandedFr.h"
#include "danfe/FscDFeReportBanded.h"
#include "webservices/componente/FscNFe.h"
#include "webservices/notas/FscNFeNotasFiscais.h"
#include "tests/document/AssinaturaDeTeste.h"
#include "tests/document/EscritaTeste.h"
#include "tests/document/NotasExemplo.h"
#include "tests/support/TestSupport.h"
#include "tests/webservices/EventosTeste.h"

namespace fiscorra::danfe {
namespace {

using test::Aspas;
using test::RunCommand;

const std::string kChave = "35190578393592000146650010000006041028190697";

// The hexadecimal text of a value, as SP's QR codes write it.
std::string HexMinusculo(const std::string& valor) {
  static constexpr char kDigitos[] = "0123456789abcdef";
  std::string r;
  for (unsigned char c : valor) {
    r += kDigitos[c >> 4];
    r += kDigitos[c & 15];
  }
  return r;
}

// The DigestValue a signed text carries.
std::string DigestValue(const std::string& xml) {
  const std::size_t i = xml.find("<DigestValue>"), f = xml.find("</DigestValue>");
  return i == std::string::npos || f == std::string::npos ? std::string() : xml.substr(i + 13, f - i - 13);
}

struct SaidaGravada : platform::TSaidaRelatorio {
  int visualizacoes = 0, impressoes = 0;
  bool dialogo = false;
  std::string titulo;
  double altura = 0;
  void Visualizar(const platform::TRelatorioBandas& r) override {
    ++visualizacoes;
    titulo = r.Titulo;
    altura = r.AlturaConteudo();
  }
  void Imprimir(const platform::TRelatorioBandas& r, bool d) override {
    ++impressoes;
    dialogo = d;
    titulo = r.Titulo;
  }
};

class DANFCeTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char nome[] = "teste";
    static char* argv[] = {nome, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    test::NFCe400(nfe_);
    nfe_.infNFe.ID = "NFe" + kChave;
    danfe_.SetPathPDF(dir_.path().string());
    platform::DefinirSaidaRelatorio(&saida_);
  }
  void TearDown() override {
    platform::DefinirSaidaRelatorio(nullptr);
    platform::ConfigImpressora() = {};
  }
  std::string Texto(const std::string& pdf) {
    std::string s;
    EXPECT_EQ(RunCommand("pdftotext -layout " + Aspas(pdf) + " -", &s), 0) << s;
    // Lines wrap where the roll ends: compare the texts with their blanks folded into one.
    std::string r;
    for (char c : s) {
      if (c == '\n' || c == '\r' || c == '\f') c = ' ';
      if (c == ' ' && !r.empty() && r.back() == ' ') continue;
      r += c;
    }
    return r;
  }
  std::string QrLido(const std::string& pdf, int dpi = 300) {
    auto png = (dir_ / "pagina").string();
    // A grey map, not a PNG: compressing a tall page costs seconds at printer resolutions.
    EXPECT_EQ(RunCommand("pdftoppm -r " + std::to_string(dpi) + " -gray -singlefile " + Aspas(pdf) +
                         " " + Aspas(png)),
              0);
    std::string lido;
    EXPECT_EQ(RunCommand("zbarimg --raw -q " + Aspas(png + ".pgm"), &lido, false), 0) << lido;
    while (!lido.empty() && (lido.back() == '\n' || lido.back() == '\r')) lido.pop_back();
    // The code carries a UTF-8 byte-order mark before the text; readers may pass it on.
    if (lido.rfind("\xEF\xBB\xBF", 0) == 0) lido.erase(0, 3);
    return lido;
  }

  // The pictures of a PDF as pdfimages lists them: width and height in points on the page.
  std::vector<std::pair<double, double>> Imagens(const std::string& pdf) {
    std::string s;
    EXPECT_EQ(RunCommand("pdfimages -list " + Aspas(pdf), &s, false), 0) << s;
    std::vector<std::pair<double, double>> r;
    std::istringstream in(s);
    std::string linha;
    for (int n = 0; std::getline(in, linha); ++n) {
      if (n < 2) continue;  // heading and rule
      std::istringstream campos(linha);
      std::vector<std::string> c;
      for (std::string t; campos >> t;) c.push_back(t);
      if (c.size() < 14) continue;
      // page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
      r.emplace_back(std::stod(c[3]) / std::stod(c[12]) * 72, std::stod(c[4]) / std::stod(c[13]) * 72);
    }
    return r;
  }
  double LarguraPagina(const std::string& pdf) {
    std::string s;
    EXPECT_EQ(RunCommand("pdfinfo " + Aspas(pdf), &s), 0) << s;
    std::smatch m;
    EXPECT_TRUE(std::regex_search(s, m, std::regex(R"(Page size:\s+([0-9.]+) x)"))) << s;
    return m.empty() ? 0 : std::stod(m[1]);
  }

  // A print that must be refused: its message starts with `inicio` and names `motivo`.
  static void ExigirRecusa(const std::function<void()>& imprimir, const std::string& inicio,
                           const std::string& motivo) {
    try {
      imprimir();
      ADD_FAILURE() << "printed";
    } catch (const core::EFscNFeException& e) {
      EXPECT_EQ(e.Message().rfind(inicio, 0), 0u) << e.Message();
      EXPECT_NE(e.Message().find(motivo), std::string::npos) << e.Message();
    }
  }

  // The document's own authorisation protocol (its key, its signature's digest).
  void Autorizar(document::TNFe& nfe, const std::string& chave = kChave) {
    nfe.procNFe.cStat = 100;
    nfe.procNFe.xMotivo = "Autorizado o uso da NF-e";
    nfe.procNFe.chNFe = chave;
    nfe.procNFe.digVal = nfe.signature.DigestValue;
    nfe.procNFe.nProt = "135190000000001";
    nfe.procNFe.dhRecbto = core::CodificarDataHora(2019, 5, 10, 14, 31, 0);
  }

  // The document authorised as a user meets one: its text written, signed (with the test key)
  // and given its own protocol, loaded into the invoice set the DANFE is linked to. What prints
  // as authorised is that invoice's document: one held by no invoice has no checked signature.
  // `trocas` are replaced in the text after that, as another program would have written it.
  document::TNFe& Autorizada(const document::TNFe& modelo, const std::string& chave = kChave,
                             const std::vector<std::pair<std::string, std::string>>& trocas = {}) {
    document::TNFe nfe = modelo;
    Autorizar(nfe, chave);
    nfe.procNFe.tpAmb = nfe.Ide.tpAmb;
    std::string xml = test::Escrever(nfe).xml;
    // The writer keys the text from its fields; the receipt tests name the sample's key.
    auto trocar = [&xml](const std::string& de, const std::string& para) {
      for (std::size_t q = xml.find(de); q != std::string::npos; q = xml.find(de, q + para.size()))
        xml.replace(q, de.size(), para);
    };
    trocar(nfe.infNFe.ID.substr(3), chave);
    trocar(kChave, chave);
    for (const auto& [de, para] : trocas) trocar(de, para);
    const auto p = xml.find("<infProt>");
    if (p != std::string::npos) xml.replace(p, 9, "<infProt Id=\"ID" + nfe.procNFe.nProt + "\">");
    componente_.NotasFiscais().Clear();
    EXPECT_TRUE(componente_.NotasFiscais().CarregarTexto(test::AssinarComChaveDeTeste(xml)));
    danfe_.SetFscNFe(&componente_);
    webservices::NotaFiscal& nota = componente_.NotasFiscais().ObterNota(0);
    EXPECT_TRUE(nota.Situacao().Autorizada()) << nota.Situacao().Recusa;
    return nota.NFe();
  }

  test::TempDir dir_;
  document::TNFe nfe_;
  webservices::TFscNFe componente_;
  TFscNFeDANFCeBanded danfe_;
  SaidaGravada saida_;
};

TEST_F(DANFCeTest, SalePdfNamedByTheKeyHoldsTheReceiptAndTheQrCode) {
  FSC_REQUIRE_TOOL("pdftotext");
  FSC_REQUIRE_TOOL("pdftoppm");
  FSC_REQUIRE_TOOL("zbarimg");
  danfe_.ImprimirDANFEPDF(&nfe_);
  const auto esperado = (dir_.path() / (kChave + "-nfe.pdf")).string();
  ASSERT_EQ(std::filesystem::path(danfe_.ArquivoPDF()).lexically_normal(),
            std::filesystem::path(esperado).lexically_normal());
  ASSERT_TRUE(std::filesystem::exists(esperado));
  const auto s = Texto(esperado);
  for (const char* t :
       {"CNPJ: 78.393.592/0001-46 Empresa de Teste Ltda",
        "DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA",
        "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO", "SEM VALOR FISCAL", "Produto de teste",
        "QTD. TOTAL DE ITENS", "001", "VALOR TOTAL R$", "100,00", "FORMA DE PAGAMENTO",
        "Valor Pago", "Consulte pela Chave de Acesso em",
        "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica",
        // Normal emission without any answer from SEFAZ: the warning instead of the key.
        "NFC-E NÃO ENVIADA PARA SEFAZ", "CONSUMIDOR NÃO IDENTIFICADO",
        "NFC-e nº 000000604 Série 001 10/05/2019 14:30:00 Via Empresa"})
    EXPECT_NE(s.find(t), std::string::npos) << t << "\n" << s;
  EXPECT_EQ(s.find("3519 0578"), std::string::npos) << s;
  EXPECT_EQ(s.find("NFC-e CANCELADA"), std::string::npos) << s;
  EXPECT_EQ(QrLido(esperado), nfe_.infNFeSupl.qrCode);
}

TEST_F(DANFCeTest, AuthorisedSaleShowsTheKeyAndProtocolWithoutCopyMark) {
  FSC_REQUIRE_TOOL("pdftotext");
  nfe_.Dest.CNPJCPF = "12345678909";
  nfe_.Dest.xNome = "Maria";
  danfe_.ImprimirDANFEPDF(&Autorizada(nfe_));
  danfe_.SetFscNFe(nullptr);
  const auto s = Texto(danfe_.ArquivoPDF());
  for (const char* t : {"3519 0578 3935 9200 0146 6500 1000 0006 0410 2819 0697",
                        "Protocolo de Autorização: 135190000000001",
                        "Data de Autorização 10/05/2019 14:31:00", "CONSUMIDOR CPF: 123.456.789-09"})
    EXPECT_NE(s.find(t), std::string::npos) << t << "\n" << s;
  EXPECT_EQ(s.find("Via Empresa"), std::string::npos) << s;
  EXPECT_EQ(s.find("NÃO ENVIADA"), std::string::npos) << s;

  // A protocol of another key, or of other content, authorises nothing printed here; nor does
  // a protocol on a document whose signature nobody checked (one held by no invoice).
  for (const bool outraChave : {true, false}) {
    Autorizar(nfe_);
    if (outraChave)
      nfe_.procNFe.chNFe.back() = nfe_.procNFe.chNFe.back() == '0' ? '1' : '0';
    else
      nfe_.procNFe.digVal = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    danfe_.ImprimirDANFEPDF(&nfe_);
    const auto t = Texto(danfe_.ArquivoPDF());
    EXPECT_EQ(t.find("135190000000001"), std::string::npos) << t;
    EXPECT_NE(t.find("NÃO ENVIADA"), std::string::npos) << t;
  }
}

// An authorised NFC-e of a company whose CNPJ has letters (the published example
// 12ABC34501DE35), sold to another such company: the receipt shows both CNPJs and the key
// with their letters in place, and the PDF is named by the whole key.
TEST_F(DANFCeTest, CnpjWithLettersIsPrintedAsItStands) {
  FSC_REQUIRE_TOOL("pdftotext");
  const std::string chave = "35190512ABC34501DE35650010000006041028190699";
  nfe_.Dest.CNPJCPF = "11222333000181";
  nfe_.Dest.xNome = "Cliente";
  danfe_.ImprimirDANFEPDF(
      &Autorizada(nfe_, chave,
                  {{"<CNPJ>78393592000146</CNPJ>", "<CNPJ>12ABC34501DE35</CNPJ>"},
                   {"<CNPJ>11222333000181</CNPJ>", "<CNPJ>12ABC34501DE35</CNPJ>"}}));
  danfe_.SetFscNFe(nullptr);
  const auto esperado = (dir_.path() / (chave + "-nfe.pdf")).string();
  ASSERT_EQ(std::filesystem::path(danfe_.ArquivoPDF()).lexically_normal(),
            std::filesystem::path(esperado).lexically_normal());
  const auto s = Texto(esperado);
  for (const char* t :
       {"CNPJ: 12.ABC.345/01DE-35 Empresa de Teste Ltda",
        "3519 0512 ABC3 4501 DE35 6500 1000 0006 0410 2819 0699",
        "CONSUMIDOR CNPJ: 12.ABC.345/01DE-35", "Protocolo de Autorização: 135190000000001"})
    EXPECT_NE(s.find(t), std::string::npos) << t << "\n" << s;
  for (const char* t : {"00.000.123/4501-35", "NÃO ENVIADA", "3519 0512 3450 1356"})
    EXPECT_EQ(s.find(t), std::string::npos) << t << "\n" << s;
}

// Variations of the sale receipt: what each changes on paper, and what must not appear.
struct CasoVenda {
  const char* nome;
  std::function<void(document::TNFe&, TFscNFeDANFCeBanded&)> preparar;
  std::vector<std::string> presentes;
  std::vector<std::string> ausentes;
};

TEST_F(DANFCeTest, SaleLayoutVariations) {
  FSC_REQUIRE_TOOL("pdftotext");
  using document::TNFe;
  const std::vector<CasoVenda> casos = {
      {"discount only",
       [](TNFe& n, TFscNFeDANFCeBanded&) {
         n.Det.Items(0).Prod.vDesc = core::Currency(5);
         n.Total.ICMSTot.vDesc = core::Currency(5);
         n.Total.ICMSTot.vNF = core::Currency(95);
       },
       {"Desconto -5,00", "Valor Líquido 95,00", "Descontos R$ -5,00", "VALOR A PAGAR R$ 95,00"},
       {"Acréscimo"}},
      {"discount and addition",
       [](TNFe& n, TFscNFeDANFCeBanded&) {
         n.Det.Items(0).Prod.vDesc = core::Currency(5);
         n.Det.Items(0).Prod.vFrete = core::Currency(3);
         n.Total.ICMSTot.vDesc = core::Currency(5);
         n.Total.ICMSTot.vFrete = core::Currency(3);
         n.Total.ICMSTot.vNF = core::Currency(98);
       },
       {"Desconto -5,00 Acréscimo +3,00 Valor Líquido 98,00", "Acréscimos R$ +3,00",
        "VALOR A PAGAR R$ 98,00"},
       {"Valor Líquido 95,00"}},
      {"no per-item lines when switched off",
       [](TNFe& n, TFscNFeDANFCeBanded& d) {
         n.Det.Items(0).Prod.vDesc = core::Currency(5);
         d.ImprimeDescAcrescItem = false;
       },
       {"Produto de teste"},
       {"Desconto", "Valor Líquido"}},
      {"consumer with a CNPJ, change, contingency prints the key",
       [](TNFe& n, TFscNFeDANFCeBanded& d) {
         n.Dest.CNPJCPF = "11222333000181";
         n.Dest.xNome = "Cliente SA";
         n.Ide.tpEmis = core::TfcTipoEmissao::teOffLine;
         n.pag.vTroco = core::Currency(0);
         d.TrocoInformado = core::Currency(2.5);
         d.ViaDoConsumidor = true;
       },
       {"CONSUMIDOR CNPJ: 11.222.333/0001-81", "Cliente SA", "Troco R$ 2,50",
        "EMITIDA EM CONTINGÊNCIA Pendente de Autorização",
        "3519 0578 3935 9200 0146 6500 1000 0006 0410 2819 0697", "Via Consumidor"},
       {"NÃO ENVIADA"}},
      {"taxes apart, all zero, fall back to the total",
       [](TNFe& n, TFscNFeDANFCeBanded& d) {
         d.ImprimeTributos = webservices::TfcTributos::trbSeparadamente;
         n.Total.ICMSTot.vTotTrib = core::Currency(12.34);
         n.InfAdic.infCpl = "Linha um;Linha dois";
       },
       {"Tributos Totais Incidentes(Lei Federal 12.741/12): R$ 12,34", "Linha um Linha dois"},
       {"Tributos Incidentes Lei Federal", "Linha um;"}},
      {"taxes apart",
       [](TNFe& n, TFscNFeDANFCeBanded& d) {
         d.ImprimeTributos = webservices::TfcTributos::trbSeparadamente;
         d.ValorTributosFederais = core::Currency(1);
         d.ValorTributosEstaduais = core::Currency(2);
         d.ValorTributosMunicipais = core::Currency(3);
         n.Total.ICMSTot.vTotTrib = core::Currency(12.34);
       },
       {"Tributos Incidentes Lei Federal 12.741/12 - Total R$ 6,00 Federal R$ 1,00 Estadual R$ "
        "2,00 Municipal R$ 3,00"},
       {"Tributos Totais"}},
      {"one-line items",
       [](TNFe&, TFscNFeDANFCeBanded& d) { d.ImprimeEmUmaLinha = true; },
       {"001 001 Produto de teste 2 UN X 50,00 100,00"},
       {}},
      {"QR code beside the consumer data",
       [](TNFe&, TFscNFeDANFCeBanded& d) { d.ImprimeQRCodeLateral = true; },
       {"CONSUMIDOR NÃO IDENTIFICADO", "Via Empresa"},
       {}},
      {"cancelled mark, production, trade name",
       [](TNFe& n, TFscNFeDANFCeBanded& d) {
         n.Ide.tpAmb = core::TfcTipoAmbiente::taProducao;
         // A production document's QR code and consult address are the production ones.
         const std::string h = "https://www.homologacao.nfce.";
         n.infNFeSupl.qrCode.replace(0, h.size(), "https://www.nfce.");
         n.infNFeSupl.qrCode.replace(n.infNFeSupl.qrCode.find("|2|2|"), 5, "|2|1|");
         n.infNFeSupl.urlChave.replace(0, h.size(), "https://www.nfce.");
         d.MarcaDeCancelamento = true;
         d.ImprimeNomeFantasia = true;
       },
       {"NFC-e CANCELADA", "Teste CNPJ: 78.393.592/0001-46"},
       {"HOMOLOGAÇÃO"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    document::TNFe nfe = nfe_;
    TFscNFeDANFCeBanded danfe;
    danfe.SetPathPDF(dir_.path().string());
    c.preparar(nfe, danfe);
    danfe.ImprimirDANFEPDF(&nfe);
    const auto s = Texto(danfe.ArquivoPDF());
    for (const auto& t : c.presentes) EXPECT_NE(s.find(t), std::string::npos) << t << "\n" << s;
    for (const auto& t : c.ausentes) EXPECT_EQ(s.find(t), std::string::npos) << t << "\n" << s;
  }
}

TEST_F(DANFCeTest, SummaryLeavesOutTheItemsButKeepsTotalsAndPayments) {
  FSC_REQUIRE_TOOL("pdftotext");
  danfe_.ImprimirDANFEResumidoPDF(&nfe_);
  const auto s = Texto(danfe_.ArquivoPDF());
  EXPECT_EQ(s.find("Produto de teste"), std::string::npos) << s;
  EXPECT_EQ(s.find("Descrição"), std::string::npos) << s;
  EXPECT_NE(s.find("QTD. TOTAL DE ITENS"), std::string::npos) << s;
  EXPECT_NE(s.find("FORMA DE PAGAMENTO"), std::string::npos) << s;
}

TEST_F(DANFCeTest, CancellationPdfIsNamedCanceladoAndCarriesItsLayoutAndQrCode) {
  FSC_REQUIRE_TOOL("pdftotext");
  FSC_REQUIRE_TOOL("pdftoppm");
  FSC_REQUIRE_TOOL("zbarimg");
  danfe_.ImprimirEVENTOPDF(&Autorizada(nfe_));
  danfe_.SetFscNFe(nullptr);
  const auto esperado = (dir_.path() / (kChave + "-cancelado-nfe.pdf")).string();
  ASSERT_TRUE(std::filesystem::exists(esperado)) << danfe_.ArquivoPDF();
  const auto s = Texto(esperado);
  for (const char* t :
       {"Teste", "Empresa de Teste Ltda", "CNPJ:78393592000146 IE:110042490114",
        "DANFE NFC-e - Documento Auxiliar", "da Nota Fiscal Eletrônica para Consumidor Final",
        "DOCUMENTO CANCELADO", "CONSUMIDOR NÃO IDENTIFICADO",
        "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL", "Número 000000604 - Série 001",
        "Emissão 10/05/2019 14:30:00 - Via Estabelecimento", "CHAVE DE ACESSO",
        "3519 0578 3935 9200 0146 6500 1000 0006 0410 2819 0697",
        "Consulta via leitor de QR Code", "Protocolo de Autorização: 135190000000001"})
    EXPECT_NE(s.find(t), std::string::npos) << t << "\n" << s;
  EXPECT_EQ(QrLido(esperado), nfe_.infNFeSupl.qrCode);
}

TEST_F(DANFCeTest, DocumentNameWithExtensionGivesThePdfName) {
  danfe_.NomeDocumento = "recibo.xml";
  danfe_.ImprimirDANFEPDF(&nfe_);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "recibo.pdf")) << danfe_.ArquivoPDF();
}

TEST_F(DANFCeTest, ScreenAndPrinterRoutes) {
  danfe_.ImprimirDANFE(&nfe_);
  EXPECT_EQ(saida_.visualizacoes, 1);
  EXPECT_EQ(saida_.titulo, kChave + "-nfe.xml");

  danfe_.MostraPreview = false;
  danfe_.ImprimirDANFE(&nfe_);
  EXPECT_EQ(saida_.impressoes, 1);
  EXPECT_TRUE(saida_.dialogo);

  danfe_.Impressora = "Termica";
  danfe_.SetNumCopias(2);
  danfe_.ImprimirDANFE(&nfe_);
  EXPECT_EQ(saida_.impressoes, 2);
  EXPECT_FALSE(saida_.dialogo);
  EXPECT_EQ(platform::ConfigImpressora().Impressora, "Termica");
  EXPECT_EQ(platform::ConfigImpressora().Copias, 2);
}

TEST_F(DANFCeTest, EventPrintsTheSameAsTheCancelledNote) {
  danfe_.ImprimirNotaCancelada(&nfe_);
  const auto titulo = saida_.titulo;
  const auto altura = saida_.altura;
  danfe_.ImprimirEVENTO(&nfe_);
  EXPECT_EQ(saida_.visualizacoes, 2);
  EXPECT_EQ(saida_.titulo, titulo);
  EXPECT_EQ(titulo, kChave + "-cancelado-nfe.xml");
  EXPECT_DOUBLE_EQ(saida_.altura, altura);
}

TEST_F(DANFCeTest, WithoutDocumentNorComponentItRaises) {
  try {
    danfe_.ImprimirDANFE(nullptr);
    FAIL() << "no exception";
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.Message(), "Componente FscNFe não atribuído");
  }
  EXPECT_EQ(saida_.visualizacoes, 0);
}

TEST_F(DANFCeTest, WithoutDocumentTheFirstInvoiceOfTheLinkedComponentIsPrinted) {
  webservices::TFscNFe componente;
  danfe_.SetFscNFe(&componente);
  // An empty invoice set: the collection's index error, nothing printed.
  EXPECT_ANY_THROW(danfe_.ImprimirDANFE(nullptr));
  EXPECT_EQ(saida_.visualizacoes, 0);

  auto& nota = componente.NotasFiscais().Adicionar();
  nota.NFe() = nfe_;
  danfe_.ImprimirDANFE(nullptr);
  EXPECT_EQ(danfe_.NotaEmImpressao, &nota.NFe());
  EXPECT_EQ(saida_.titulo, kChave + "-nfe.xml");
  danfe_.SetFscNFe(nullptr);
}

// A document its invoice set knows to be cancelled (a registered cancellation of its key) is
// never printed as a sale: the sale entries refuse it with the reason; its cancellation
// receipt still prints.
TEST_F(DANFCeTest, ACancelledDocumentHasNoSaleReceipt) {
  webservices::TFscNFe componente;
  danfe_.SetFscNFe(&componente);
  auto& nota = componente.NotasFiscais().Adicionar();
  nota.NFe() = nfe_;
  Autorizar(nota.NFe());
  danfe_.ImprimirDANFE(&nota.NFe());
  EXPECT_EQ(saida_.visualizacoes, 1);
  for (const char* tipo : {"110111", "110112"}) {
    SCOPED_TRACE(tipo);
    nota.EventosRegistrados.clear();
    nota.RegistrarEvento({kChave, tipo, 135, "135190000099999", 0, "Cancelamento registrado", std::nullopt});
    for (const auto& imprimir :
         std::vector<std::function<void()>>{[&] { danfe_.ImprimirDANFE(&nota.NFe()); },
                                            [&] { danfe_.ImprimirDANFEPDF(&nota.NFe()); },
                                            [&] { danfe_.ImprimirDANFEResumido(nullptr); },
                                            [&] { danfe_.ImprimirDANFEResumidoPDF(&nota.NFe()); }}) {
      try {
        imprimir();
        ADD_FAILURE() << "printed";
      } catch (const core::EFscNFeException& e) {
        EXPECT_EQ(e.Message(), "A NFC-e " + kChave +
                                   " está cancelada (Cancelamento registrado, protocolo "
                                   "135190000099999) e não pode ser impressa como documento de "
                                   "venda.");
      }
    }
    EXPECT_EQ(saida_.visualizacoes, 1);
    danfe_.ImprimirNotaCancelada(&nota.NFe());
    EXPECT_EQ(saida_.visualizacoes, 2);
    saida_.visualizacoes = 1;
  }
  danfe_.SetFscNFe(nullptr);
}

TEST_F(DANFCeTest, LogoFromFileFromPictureBytesOrNone) {
  QImage img(4, 3, QImage::Format_RGB32);
  img.fill(Qt::blue);
  const auto arquivo = (dir_ / "logo.png").string();
  ASSERT_TRUE(img.save(QString::fromStdString(arquivo)));
  QByteArray bmp;
  QBuffer buf(&bmp);
  buf.open(QIODevice::WriteOnly);
  ASSERT_TRUE(img.save(&buf, "BMP"));

  QImage lida;
  EXPECT_TRUE(TDFeReportBanded::LerImagemLogo(lida, arquivo));
  EXPECT_EQ(lida.size(), QSize(4, 3));
  EXPECT_TRUE(TDFeReportBanded::LerImagemLogo(lida, bmp.toStdString()));
  EXPECT_EQ(lida.size(), QSize(4, 3));
  for (const char* ruim : {"", "   ", "/nao/existe/logo.png", "não é uma imagem"}) {
    EXPECT_FALSE(TDFeReportBanded::LerImagemLogo(lida, ruim)) << ruim;
    EXPECT_TRUE(lida.isNull()) << ruim;
  }
}

TEST_F(DANFCeTest, LongUrlShrinksButNotBelowFive) {
  platform::TFonteRelatorio f{"Arial", 13, false, false};
  EXPECT_EQ(TFscNFeDANFCeBandedFr::EncolherFonteAteCaber("curta", f, 280), 13);
  const int medio = TFscNFeDANFCeBandedFr::EncolherFonteAteCaber(
      "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas", f, 280);
  EXPECT_LT(medio, 13);
  EXPECT_GE(medio, 5);
  EXPECT_EQ(TFscNFeDANFCeBandedFr::EncolherFonteAteCaber(std::string(500, 'W'), f, 280), 5);
}

TEST_F(DANFCeTest, ColumnsSpreadToJustBelowTheWidth) {
  platform::TFonteRelatorio f{"Arial", 9, true, false};
  const auto s = TFscNFeDANFCeBandedFr::DistribuirColunas("#|Cód|Descrição|Qtd", 270, f);
  EXPECT_LT(platform::LarguraTexto(s, f), 270);
  // One character more would reach the width.
  const int n = static_cast<int>(core::Utf8Tamanho(s));
  EXPECT_GE(platform::LarguraTexto(core::JustificarTexto("#|Cód|Descrição|Qtd", n + 1, "|", U' '), f), 270);
  EXPECT_NE(s.find("Descrição"), std::string::npos);
  // Where the search starts changes nothing: no hint, the right one, hints short of it and past
  // it, near and far, and out of the range.
  const int certo = n + 1;
  for (int palpite : {-1, certo, certo - 1, certo + 1, certo - 7, certo + 9, 0, 19, certo + 500,
                      100000}) {
    SCOPED_TRACE(palpite);
    int p = palpite;
    double medida = 0;
    EXPECT_EQ(TFscNFeDANFCeBandedFr::DistribuirColunas("#|Cód|Descrição|Qtd", 270, f, &p, &medida), s);
    EXPECT_EQ(p, certo);
    // The width the search measured of the result, which the receipt's engine draws it by: with
    // the right hint it always measured it.
    if (palpite == certo) {
      EXPECT_GE(medida, 0);
    }
    if (medida >= 0) {
      EXPECT_DOUBLE_EQ(medida, platform::LarguraTexto(s, f));
    }
  }
}

// A receipt printer renders at about 200 dpi, a screen at about 100: the code must scan at
// both, in every layout that carries it, for a short and a long (contingency) text.
TEST_F(DANFCeTest, QrCodeOfEveryLayoutScansAtPrinterAndScreenResolutions) {
  FSC_REQUIRE_TOOL("pdftoppm");
  FSC_REQUIRE_TOOL("pdfimages");
  FSC_REQUIRE_TOOL("zbarimg");
  // The longer code of an offline contingency key: its day, vNF and digest.
  const std::string offline = kChave.substr(0, 34) + "9" + kChave.substr(35);
  const std::string contingencia =
      "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/"
      "ConsultaQRCode.aspx?p=" + offline + "|2|2|10|100.00|"
      "71377a3073534952473070513246446f3869574a625433476d51413d|1|0123456789ABCDEF0123456789ABCDEF01234567";
  struct Layout {
    const char* nome;
    bool lateral, cancelamento;
  };
  for (const Layout& l : {Layout{"sale", false, false}, Layout{"sale, QR beside the data", true, false},
                          Layout{"cancellation", false, true}}) {
    for (const std::string& texto : {nfe_.infNFeSupl.qrCode, contingencia}) {
      document::TNFe nfe = nfe_;
      nfe.infNFeSupl.qrCode = texto;
      if (texto == contingencia) nfe.infNFe.ID = "NFe" + offline;
      TFscNFeDANFCeBanded danfe;
      danfe.SetPathPDF(dir_.path().string());
      danfe.ImprimeQRCodeLateral = l.lateral;
      if (l.cancelamento) danfe.ImprimirEVENTOPDF(&nfe);
      else danfe.ImprimirDANFEPDF(&nfe);
      // Drawn, not pasted as a picture a viewer would smooth.
      EXPECT_TRUE(Imagens(danfe.ArquivoPDF()).empty()) << l.nome;
      for (int dpi : {110, 203, 300})
        EXPECT_EQ(QrLido(danfe.ArquivoPDF(), dpi), texto) << l.nome << " at " << dpi << " dpi";
    }
  }
}

// The one-line form pads the description with blanks to fill the line: the number, code and
// description columns start at the same place on every line whatever the letters.
TEST_F(DANFCeTest, OneLineItemsLineUpInColumns) {
  FSC_REQUIRE_TOOL("pdftotext");
  const char* descricoes[] = {"WWWWWWWWWW", "iiiiiiiiii", "Arroz tipo 1 5kg", "Água mineral"};
  nfe_.Det.Items(0).Prod.xProd = descricoes[0];
  for (int i = 1; i < 4; ++i) {
    auto& p = test::ItemProduto(nfe_).Prod;
    p.xProd = descricoes[i];
  }
  danfe_.ImprimeEmUmaLinha = true;
  danfe_.ImprimirDANFEPDF(&nfe_);

  // Each item line: where the item number, the description and " X " start, and where it ends.
  std::string layout;
  ASSERT_EQ(RunCommand("pdftotext -layout " + Aspas(danfe_.ArquivoPDF()) + " -", &layout), 0);
  std::istringstream in(layout);
  std::vector<std::string> linhas;
  for (std::string l; std::getline(in, l);)
    if (l.find(" X 50,00") != std::string::npos) linhas.push_back(l);
  ASSERT_EQ(linhas.size(), 4u) << layout;
  const auto coluna = [](const std::string& l, const std::string& t) {
    return core::Utf8Tamanho(l.substr(0, l.find(t)));
  };
  for (int i = 0; i < 4; ++i) {
    const auto& l = linhas[i];
    SCOPED_TRACE(l);
    EXPECT_EQ(coluna(l, "00" + std::to_string(i + 1) + " 001 "), coluna(linhas[0], "001 001 "));
    EXPECT_EQ(coluna(l, descricoes[i]), coluna(linhas[0], descricoes[0]));
    EXPECT_EQ(coluna(l, " X "), coluna(linhas[0], " X "));
    EXPECT_EQ(core::Utf8Tamanho(l), core::Utf8Tamanho(linhas[0]));
  }

  // The same on the page itself: the first and the last word of each line in one place.
  std::string bbox;
  ASSERT_EQ(RunCommand("pdftotext -bbox " + Aspas(danfe_.ArquivoPDF()) + " -", &bbox), 0);
  std::map<double, std::vector<std::tuple<double, double, std::string>>> porLinha;
  const std::regex palavra(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)"[^>]*>([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(bbox.begin(), bbox.end(), palavra); it != std::sregex_iterator(); ++it)
    porLinha[std::stod((*it)[2])].emplace_back(std::stod((*it)[1]), std::stod((*it)[3]), (*it)[4]);
  std::vector<double> inicios, fins;
  for (const auto& [y, ws] : porLinha) {
    if (ws.size() < 4 || std::get<2>(ws.back()) != "100,00" || std::get<2>(ws[ws.size() - 3]) != "X")
      continue;
    inicios.push_back(std::get<0>(ws.front()));
    fins.push_back(std::get<1>(ws.back()));
  }
  ASSERT_EQ(inicios.size(), 4u) << bbox;
  for (size_t i = 1; i < inicios.size(); ++i) {
    EXPECT_NEAR(inicios[i], inicios[0], 0.5);
    EXPECT_NEAR(fins[i], fins[0], 0.5);
  }
}

// The program leaves the logo's size at 0 x 0: a large picture is fitted to the roll instead
// of running off it, and beside the texts it takes at most half the roll.
TEST_F(DANFCeTest, LogoWithoutSizeStaysWithinTheRoll) {
  FSC_REQUIRE_TOOL("pdfimages");
  FSC_REQUIRE_TOOL("pdfinfo");
  FSC_REQUIRE_TOOL("pdftotext");
  QImage logo(3000, 900, QImage::Format_RGB32);
  logo.fill(Qt::darkBlue);
  const auto arquivo = (dir_ / "logo-grande.png").string();
  ASSERT_TRUE(logo.save(QString::fromStdString(arquivo)));
  struct Caso {
    const char* nome;
    bool lateral, expande;
    double fracaoMaxima;
  };
  for (const Caso& c : {Caso{"above the texts", false, false, 1.0}, Caso{"stretched", false, true, 1.0},
                        Caso{"beside the texts", true, false, 0.5}}) {
    SCOPED_TRACE(c.nome);
    TFscNFeDANFCeBanded danfe;
    danfe.SetPathPDF(dir_.path().string());
    danfe.Logo = arquivo;
    danfe.TamanhoLogoWidth = 0;
    danfe.TamanhoLogoHeight = 0;
    danfe.ImprimeLogoLateral = c.lateral;
    danfe.ExpandeLogoMarca = c.expande;
    danfe.ImprimirDANFEPDF(&nfe_);
    const double pagina = LarguraPagina(danfe.ArquivoPDF());
    const auto imagens = Imagens(danfe.ArquivoPDF());
    ASSERT_EQ(imagens.size(), 1u);
    const auto [largura, altura] = imagens[0];
    EXPECT_LE(largura, pagina * c.fracaoMaxima + 0.5);
    EXPECT_GE(largura, pagina * c.fracaoMaxima * 0.9);
    EXPECT_NEAR(altura / largura, 900.0 / 3000.0, 0.01);
    EXPECT_NE(Texto(danfe.ArquivoPDF()).find("CNPJ: 78.393.592/0001-46"), std::string::npos);
  }
}

}  // namespace
}  // namespace fiscorra::danfe

namespace fiscorra::danfe {
namespace {

std::string Trocar(std::string t, const std::string& de, const std::string& para) {
  const std::size_t p = t.find(de);
  EXPECT_NE(p, std::string::npos) << de;
  if (p != std::string::npos) t.replace(p, de.size(), para);
  return t;
}

// The sample NFC-e of another system (leitor-nfce-400.xml, issuer 11.222.333/0001-81, no
// consumer), with the key of an emission type, signed as that system signs: xmlsec1 fills a
// template over the infNFe with a throw-away certificate naming the issuer (and a second one
// of the same CNPJ that signed nothing).
class AmostraAssinada {
public:
  explicit AmostraAssinada(const std::filesystem::path& d) : d_(d) {
    pronta_ = Certificado("", "/CN=LOJA A E B:11222333000181") && Certificado("outra-", "/CN=OUTRA:11222333000181");
  }
  bool Pronta() const { return pronta_; }

  static std::string Chave(int tpEmis, int numero = 777) {
    return core::MontarChaveAcesso(35, "11222333000181", 2, core::CodificarDataHora(2019, 5, 20, 9, 5, 7), numero,
                                   tpEmis, 87654321, 65);
  }
  // The sample without its signature, with the key and tpEmis of `tpEmis`.
  static std::string SemAssinatura(int tpEmis) {
    std::string x = test::LerArquivo(test::DataDir("document") / "leitor-nfce-400.xml");
    x = x.substr(0, x.find("<Signature")) + "</NFe>";
    const std::string antiga = "35190511222333000181650020000007771876543212";
    const std::string chave = Chave(tpEmis);
    for (std::size_t p = x.find(antiga); p != std::string::npos; p = x.find(antiga, p + chave.size()))
      x.replace(p, antiga.size(), chave);
    return Trocar(x, "<tpEmis>1</tpEmis>", "<tpEmis>" + std::to_string(tpEmis) + "</tpEmis>");
  }
  // `x`, the document of key `chave`, signed by xmlsec1 over its infNFe.
  std::string Assinar(const std::string& x, const std::string& chave) const {
    const std::string semDeclaracao = x.rfind("<?xml", 0) == 0 ? x.substr(x.find("?>") + 2) : x;
    return test::AssinarComXmlSec(d_, semDeclaracao, "</NFe>", "NFe" + chave, "infNFe");
  }
  // The signed text with the other certificate in KeyInfo.
  std::string ComOutroCertificado(std::string assinada) const {
    std::string c = test::LerArquivo(d_ / "outra-cert.pem");
    c = c.substr(c.find('\n') + 1);
    c = c.substr(0, c.find("-----END"));
    const std::size_t i = assinada.find("<X509Certificate>") + 17;
    return assinada.replace(i, assinada.find("</X509Certificate>") - i, c);
  }
  // The signed NFe in its nfeProc, with SEFAZ's protocol of its digest.
  static std::string Autorizada(const std::string& assinada) {
    std::string nfe = assinada.substr(assinada.find("<NFe"));
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" "
           "xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + nfe +
           "<protNFe versao=\"4.00\"><infProt Id=\"ID135190000012345\"><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL009_V4"
           "</verAplic><chNFe>" + Chave(1) + "</chNFe><dhRecbto>2019-05-20T09:06:00-03:00</dhRecbto><nProt>"
           "135190000012345</nProt><digVal>" + DigestValue(assinada) + "</digVal><cStat>100</cStat><xMotivo>"
           "Autorizado o uso da NF-e</xMotivo></infProt></protNFe></nfeProc>";
  }
  // A text with another QR code (it lies outside the signature).
  static std::string ComQRCode(const std::string& xml, const std::string& qr) {
    const std::size_t i = xml.find("<qrCode>"), f = xml.find("</qrCode>");
    return xml.substr(0, i) + "<qrCode><![CDATA[" + qr + "]]>" + xml.substr(f);
  }
  // The SHA-1 of a text in upper-case hexadecimal, as openssl computes it.
  std::string Sha1(const std::string& texto) const {
    test::GravarArquivo(d_ / "hash.txt", texto);
    std::string saida;
    EXPECT_EQ(RunCommand("openssl dgst -sha1 -r " + Aspas((d_ / "hash.txt").string()), &saida), 0) << saida;
    std::string h = saida.substr(0, 40);
    for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return h;
  }

private:
  bool Certificado(const std::string& nome, const std::string& cn) {
    return RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj " + Aspas(cn) + " -keyout " +
                      Aspas((d_ / (nome + "chave.pem")).string()) + " -out " +
                      Aspas((d_ / (nome + "cert.pem")).string())) == 0;
  }
  std::filesystem::path d_;
  bool pronta_ = false;
};

// An offline-contingency NFC-e (tpEmis 9) goes to the customer before SEFAZ has seen it: its
// receipt rests on its signature alone. Written by another system and signed by xmlsec1 with a
// throw-away key, it prints through the invoice set (and through the receipt given the
// invoice's document) with its contingency lines and its QR code; edited after signing,
// unsigned, or carrying a certificate that did not sign it, it is refused with the reason and
// nothing is written. xmlsec1 is the outside judge of each file.
TEST_F(DANFCeTest, AContingencyReceiptPrintsOnlyOverASignatureThatVerifies) {
  FSC_REQUIRE_TOOL("xmlsec1");
  FSC_REQUIRE_TOOL("openssl");
  FSC_REQUIRE_TOOL("pdftotext");
  FSC_REQUIRE_TOOL("pdftoppm");
  FSC_REQUIRE_TOOL("zbarimg");
  const std::filesystem::path d = dir_.path();
  AmostraAssinada amostra(d);
  ASSERT_TRUE(amostra.Pronta());
  const std::string chave = AmostraAssinada::Chave(9);
  const std::string semAssinatura = AmostraAssinada::SemAssinatura(9);
  // Its QR code (outside the signature) carries the digest the signature made, as the issuer's
  // system writes it once the document is signed.
  std::string assinada = amostra.Assinar(semAssinatura, chave);
  assinada = Trocar(assinada, "6136374338576b7930457168526979384d462f5044694f396437673d",
                    HexMinusculo(DigestValue(assinada)));
  const auto xmlsec1Verifica = [&](const std::string& xml) {
    test::GravarArquivo(d / "juiz.xml", xml);
    return RunCommand("xmlsec1 --verify --insecure --id-attr:Id infNFe " + Aspas((d / "juiz.xml").string())) == 0;
  };

  const struct Caso {
    const char* nome;
    std::string xml;
    bool xmlsec1;
    std::string recusa;  // empty: printed
  } casos[] = {
      {"as signed", assinada, true, ""},
      {"the total changed after signing", Trocar(assinada, "<vNF>17.64</vNF>", "<vNF>1.76</vNF>"),
       false, "foi alterado depois de assinado"},
      {"an item changed after signing",
       Trocar(assinada, "<xProd>PAO FRANCES KG</xProd>", "<xProd>PAO DE QUEIJO KG</xProd>"), false,
       "foi alterado depois de assinado"},
      {"no signature", semAssinatura, false, "assinatura ausente"},
      {"a certificate that did not sign it", amostra.ComOutroCertificado(assinada), false,
       "não confere com o certificado"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(xmlsec1Verifica(c.xml), c.xmlsec1);
    componente_.NotasFiscais().Clear();
    ASSERT_TRUE(componente_.NotasFiscais().CarregarTexto(c.xml));
    danfe_.SetFscNFe(&componente_);
    webservices::NotaFiscal& nota = componente_.NotasFiscais().ObterNota(0);
    ASSERT_EQ(nota.NFe().Ide.tpEmis, core::TfcTipoEmissao::teOffLine);
    const std::filesystem::path pdf = d / (chave + "-nfe.pdf");
    std::filesystem::remove(pdf);
    const int antes = saida_.visualizacoes;
    const auto imprimir = std::vector<std::function<void()>>{
        [&] { nota.EmitirDANFE(); }, [&] { danfe_.ImprimirDANFEPDF(&nota.NFe()); }};
    for (const auto& i : imprimir) {
      if (c.recusa.empty()) i();
      else ExigirRecusa(i, "A NFC-e " + chave + " foi emitida em contingência", c.recusa);
    }
    danfe_.SetFscNFe(nullptr);
    if (!c.recusa.empty()) {
      EXPECT_EQ(saida_.visualizacoes, antes);
      EXPECT_FALSE(std::filesystem::exists(pdf));
      continue;
    }
    EXPECT_EQ(saida_.visualizacoes, antes + 1);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string s = Texto(pdf.string());
    EXPECT_NE(s.find("EMITIDA EM CONTINGÊNCIA Pendente de Autorização"), std::string::npos) << s;
    EXPECT_NE(s.find("REFRIGERANTE LATA 350ML"), std::string::npos) << s;
    EXPECT_EQ(QrLido(pdf.string()), nota.NFe().infNFeSupl.qrCode);
  }
}

// The QR code a receipt prints is the one its document makes: rebuilt from the document (key,
// version, environment, the CSC id and the hash with the issuer's CSC; for version 1 and for an
// offline contingency key also the values and the digest), any other is refused naming the
// field, and nothing is printed or written. A document of another issuer, whose CSC the
// component lacks, is set against every other field and printed with its hash named as
// unchecked. The documents are another system's, signed by xmlsec1; the hashes are computed by
// openssl; what prints is read back by zbarimg.
TEST_F(DANFCeTest, TheQrCodePrintedIsTheOneItsDocumentMakes) {
  FSC_REQUIRE_TOOL("xmlsec1");
  FSC_REQUIRE_TOOL("openssl");
  FSC_REQUIRE_TOOL("pdftoppm");
  FSC_REQUIRE_TOOL("zbarimg");
  AmostraAssinada amostra(dir_.path());
  ASSERT_TRUE(amostra.Pronta());
  const std::string csc = "A1B2C3D4E5F6G7H8I9J0K1L2M3N4O5P6Q7R8";
  auto& geral = componente_.Configuracoes().Geral();
  geral.SetCSC(csc);
  geral.SetIdCSC("1");
  const webservices::TTitularDoCSC daLoja{"11222333000181", 35, core::TfcTipoAmbiente::taHomologacao};
  componente_.TitularDoCSC = daLoja;
  danfe_.SetFscNFe(&componente_);

  const std::string normal = AmostraAssinada::Chave(1), offline = AmostraAssinada::Chave(9);
  const std::string autorizada = AmostraAssinada::Autorizada(amostra.Assinar(AmostraAssinada::SemAssinatura(1), AmostraAssinada::Chave(1)));
  const std::string contingencia = amostra.Assinar(AmostraAssinada::SemAssinatura(9), AmostraAssinada::Chave(9));
  const std::string digestNormal = HexMinusculo(DigestValue(autorizada));
  const std::string digestOffline = HexMinusculo(DigestValue(contingencia));
  const std::string v2 = "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=";
  const std::string v1 =
      "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/ConsultaQRCode.aspx?";
  // A version 2 code of these fields, its hash made with the CSC.
  const auto p = [&](const std::string& campos) { return v2 + campos + "|" + amostra.Sha1(campos + csc); };
  const auto parametrosV1 = [&](const std::string& vNF, const std::string& digest) {
    return "chNFe=" + normal + "&nVersao=100&tpAmb=2&dhEmi=" + HexMinusculo("2019-05-20T09:05:07-03:00") +
           "&vNF=" + vNF + "&vICMS=0.32&digVal=" + digest + "&cIdToken=000001";
  };
  const auto q1 = [&](const std::string& parametros) {
    return v1 + parametros + "&cHashQRCode=" + amostra.Sha1(parametros + csc);
  };
  const struct Caso {
    const char* nome;
    bool offline;
    std::string qrCode;
    std::vector<std::string> recusa;  // what the refusal names; empty: printed
  } casos[] = {
      {"version 2", false, p(normal + "|2|2|1"), {}},
      {"version 1", false, q1(parametrosV1("17.64", digestNormal)), {}},
      {"version 2, offline", true, p(offline + "|2|2|20|17.64|" + digestOffline + "|1"), {}},
      {"a hash of 40 zeros", false, v2 + normal + "|2|2|1|" + std::string(40, '0'), {"cHashQRCode"}},
      {"version 9", false, p(normal + "|9|2|1"), {"versão \"9\""}},
      {"CSC id 999", false, p(normal + "|2|2|999"), {"identificador 999"}},
      {"version 1 with another value and digest", false,
       q1(parametrosV1("9999.99", HexMinusculo("q7z0sSIRG0pQ2FDo8iWJbT3GmQA="))),
       {"(vNF) do QR Code, 9999.99, não é o do documento, 17.64", "digVal"}},
      {"an offline code of another value", true, p(offline + "|2|2|20|9999.99|" + digestOffline + "|1"),
       {"(vNF) do QR Code, 9999.99, não é o do documento, 17.64"}},
      {"a normal sale carrying another document's offline code", false,
       p(AmostraAssinada::Chave(9, 778) + "|2|2|20|17.64|" + digestOffline + "|1"), {"outro documento"}},
      // The issuer's system may name the state's page over http: it is the same page.
      {"version 2 at the state's page over http", false,
       "http://" + p(normal + "|2|2|1").substr(std::string("https://").size()), {}},
  };
  const std::filesystem::path d = dir_.path();
  const auto imprimir = [&](const Caso& c, const std::string& ressalva) {
    SCOPED_TRACE(c.nome);
    componente_.NotasFiscais().Clear();
    ASSERT_TRUE(componente_.NotasFiscais().CarregarTexto(
        AmostraAssinada::ComQRCode(c.offline ? contingencia : autorizada, c.qrCode)));
    webservices::NotaFiscal& nota = componente_.NotasFiscais().ObterNota(0);
    const std::string chave = c.offline ? offline : normal;
    ASSERT_EQ(nota.ChaveDeAcesso(), chave);
    const std::filesystem::path pdf = d / (chave + "-nfe.pdf");
    std::filesystem::remove(pdf);
    const int antes = saida_.visualizacoes;
    if (!c.recusa.empty()) {
      for (const auto& i : std::vector<std::function<void()>>{[&] { nota.EmitirDANFE(); },
                                                             [&] { danfe_.ImprimirDANFEPDF(&nota.NFe()); }})
        for (const std::string& campo : c.recusa)
          ExigirRecusa(i, "A NFC-e " + chave + " não pode ser impressa: ", campo);
      EXPECT_EQ(saida_.visualizacoes, antes);
      EXPECT_FALSE(std::filesystem::exists(pdf));
      return;
    }
    nota.EmitirDANFE();
    EXPECT_EQ(saida_.visualizacoes, antes + 1);
    danfe_.ImprimirDANFEPDF(&nota.NFe());
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(QrLido(pdf.string(), 203), c.qrCode);
    EXPECT_NE(danfe_.RessalvaDoQRCode.find(ressalva), std::string::npos) << danfe_.RessalvaDoQRCode;
    if (ressalva.empty()) {
      EXPECT_EQ(danfe_.RessalvaDoQRCode, "");
    }
  };
  for (const Caso& c : casos) imprimir(c, "");

  // The component holds another issuer's CSC: every field but the hash is still the document's
  // or refused; the hash, whatever it is, is named as unchecked.
  componente_.TitularDoCSC = {"78393592000146", 35, core::TfcTipoAmbiente::taHomologacao};
  const std::string naoConferido =
      "o hash do QR Code não foi conferido: a NFC-e é do emitente 11222333000181, e o CSC configurado é do "
      "78393592000146";
  imprimir(casos[0], naoConferido);
  imprimir({"a hash of 40 zeros, another issuer's CSC", false, v2 + normal + "|2|2|1|" + std::string(40, '0'), {}},
           naoConferido);
  imprimir(casos[7], "");
  imprimir(casos[4], "");
  // Nor is the hash of a CSC of another environment.
  componente_.TitularDoCSC = daLoja;
  componente_.TitularDoCSC.tpAmb = core::TfcTipoAmbiente::taProducao;
  imprimir(casos[1], "a NFC-e é de homologação, e o CSC configurado é de produção");

  // Unlinked, the printer checks with the built-in table, which it keeps for its next receipts;
  // linked again, the component's table and CSC check instead.
  componente_.TitularDoCSC = daLoja;
  componente_.NotasFiscais().Clear();
  ASSERT_TRUE(componente_.NotasFiscais().CarregarTexto(AmostraAssinada::ComQRCode(autorizada, casos[3].qrCode)));
  const document::TNFe& zeros = std::as_const(componente_.NotasFiscais().ObterNota(0)).NFe();
  danfe_.SetFscNFe(nullptr);
  for (int vez = 0; vez < 2; ++vez) {
    const webservices::TConferenciaQRCode c = danfe_.ConferirQRCode(zeros);
    EXPECT_EQ(c.Recusa, "");
    EXPECT_NE(c.HashNaoConferido, "");
  }
  danfe_.SetFscNFe(&componente_);
  EXPECT_NE(danfe_.ConferirQRCode(zeros).Recusa.find("cHashQRCode"), std::string::npos);
  danfe_.SetFscNFe(nullptr);
}

}  // namespace
}  // namespace fiscorra::danfe
