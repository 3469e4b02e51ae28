/*
 * Exercises the invoice window TfrmNFE together with its data module TdtmNFE through whole
 * operator scenarios. Each test builds a temporary program environment holding a folder of XML
 * invoices, loads that folder through the window's menu, and then checks the grid rows, the
 * filters, the footer labels, the list of missing numbers and the dialog texts that result.
 * Recording report outputs capture which document each preview or print used; they are registered
 * with DefinirSaidaRelatorio for as long as they live. A loopback SMTP server receives whatever
 * Enviar sends. The environment's dialogos member answers the folder, file, text and confirmation
 * prompts and collects the errors, messages and confirmations shown.
 */
#include "app/frmNFE.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QButtonGroup>
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QMouseEvent>
#include <QTableView>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/Programa.h"
#include "platform/relatorio/RelatorioBandas.h"
#include "app/dmNFE.h"
#include "core/FscDFeException.h"
#include "core/Texto.h"
#include "tests/app/AppTeste.h"
#include "tests/mail/ServidorSmtp.h"
#include "tests/webservices/EventosTeste.h"

namespace fiscorra::test {
namespace {

namespace fs = std::filesystem;
using app::TdtmNFE;
using app::TfrmNFE;

// Returns a memo's whole text as std::string, so assertions can compare it with plain literals,
// trailing newlines included.
std::string Memo(const QPlainTextEdit* m) { return m->toPlainText().toStdString(); }

// SEFAZ's answer to the status query of an NFC-e that was cancelled: its protocol and its
// registered cancellation, in the SOAP envelope.
std::string SoapDeConsulta(const std::string& chave, const std::string& digest) {
  // The key and digest must belong to the loaded invoice. The cancellation test passes its access
  // key and its signature's DigestValue, so that the answer refers to that very document, with the
  // same protocol number the generated invoices carry.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
         "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg "
         "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeConsultaProtocolo4\">"
         "<retConsSitNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2"
         "</tpAmb><verAplic>SP_NFCE_PL009_V4</verAplic><cStat>101</cStat><xMotivo>Cancelamento "
         "de NF-e homologado</xMotivo><cUF>35</cUF><chNFe>" +
         chave + "</chNFe>" + ProtNFe(chave, digest, "135190000010010") +
         ProcEventoCancelamento(chave) + "</retConsSitNFe></nfeResultMsg></soap:Body></soap:Envelope>";
}

// A folder with a.xml (10, production, protocol), b.XML (skipped), a sub-folder c.xml,
// d.xml (13, homologation, protocol, SVCAN), e.xml (12, no protocol) and f.txt.
struct PastaDeNotas : AmbienteDoPrograma {
  // The folder named c.xml is created first, so a directory with an .xml name sits among the files
  // and the loader has to skip it instead of reading it.
  PastaDeNotas() {
    notas = (pasta / "notas").string();
    fs::create_directories(fs::path(notas) / "c.xml");
    // The sum 1234.56 + 1000.01 = 2234.57 (from a.xml and d.xml) is the footer total the loading
    // test expects. The 23 and 25 hours to receipt of these two files drive the row colours.
    GravarNota(notas + "/a.xml", {.numero = 10, .producao = true, .horasAteRecibo = 23, .centavos = 123456});
    // b.XML is written as a valid invoice, so only its upper-case extension keeps it out of the
    // load.
    GravarNota(notas + "/b.XML", {.numero = 20});
    GravarNota(notas + "/d.xml", {.numero = 13, .tpEmis = core::TfcTipoEmissao::teSVCAN, .horasAteRecibo = 25,
                                  .centavos = 100001});
    // e.xml's 50.00 never reaches the total, because it has no protocol.
    GravarNota(notas + "/e.xml", {.numero = 12, .protocolo = false, .centavos = 5000});
    core::GravarArquivo(notas + "/f.txt", "nada");
    // Points the folder prompt's answer at this folder, so every load through the menu picks it
    // unless a test changes it.
    dialogos->pasta = notas;
  }
  std::string notas;
};

// The report output while it lives: the document each preview or print showed, in order.
struct SaidaGravada : platform::TSaidaRelatorio {
  // Registers itself as the report output on construction and clears the registration on
  // destruction. It must therefore outlive every preview it should record, and it cannot be
  // copied, since a copy would clear the registration a second time.
  explicit SaidaGravada(TdtmNFE& dm) : dm(&dm) { platform::DefinirSaidaRelatorio(this); }
  ~SaidaGravada() override { platform::DefinirSaidaRelatorio(nullptr); }
  SaidaGravada(const SaidaGravada&) = delete;
  SaidaGravada& operator=(const SaidaGravada&) = delete;
  void Visualizar(const platform::TRelatorioBandas&) override {
    // Records, at the moment of the preview, the invoice the NFC-e DANFE report is printing. It is
    // a pointer into the data module, so it is only read while that module is alive.
    notas.push_back(dm->FscNFeDANFCeBanded.NotaEmImpressao);
  }
  // A print is recorded the same way, so a test need not know whether the button previews or
  // prints.
  void Imprimir(const platform::TRelatorioBandas& r, bool) override { Visualizar(r); }
  TdtmNFE* dm;
  std::vector<const document::TNFe*> notas;
};

// "Enviar" goes to the loopback SMTP server, in the foreground (the background send is covered
// by the mail tests).
void EnviarPara(TdtmNFE& dm, const ServidorSmtp& smtp) {
  // Host, port and sender point the module's mailer at the test server. With threading off, the
  // send finishes before the button's click returns, so the server can be checked right away.
  dm.FscMail.SetHost("127.0.0.1");
  dm.FscMail.SetPort(smtp.Porta());
  dm.FscMail.From = "nfe@exemplo.com.br";
  dm.FscMail.UseThread = false;
}

// Collects ID_NOTA of every row in the table's current view, in view order. An expectation
// therefore states both which invoices the active filter shows and in what sequence.
std::vector<long long> Numeros(TdtmNFE& dm) {
  std::vector<long long> r;
  for (int i = 0; i < dm.tblNotasFiscais.Contagem(); ++i) r.push_back(dm.tblNotasFiscais.ValorNaVisao(i, "ID_NOTA").toLongLong());
  return r;
}

// Loading: the folder prompt, the chosen path in the status panel, the three files read and the
// default filter's rows with their footer. The same load is then re-filtered by protocol, by
// environment and by emission type.
TEST(frmNFE, CarregaSoArquivosXmlDaPastaComFiltroERodape) {
  PastaDeNotas p;
  TdtmNFE dm;
  TfrmNFE f(dm);
  Menu(f, "Carregar Notas Fiscais");
  // The first prompt has nothing after the '|'. The cancel test shows the second prompt carrying
  // the folder chosen before.
  EXPECT_EQ(p.dialogos->pedidosDePasta.at(0), "Selecione uma pasta|");
  EXPECT_EQ(f.PastaSelecionada, p.notas);
  EXPECT_EQ(f.StatusPainel1->text().toStdString(), p.notas);
  EXPECT_EQ(static_cast<std::size_t>(dm.FscNFe.NotasFiscais().Count()), 3u);  // a, d, e; b.XML and the folder c.xml are skipped
  // "Somente Emitidas" hides the invoice without protocol.
  EXPECT_EQ(Numeros(dm), (std::vector<long long>{10, 13}));
  // 10 is a production number; 12 (no protocol) and 13 fill homologation's series 1: no gap.
  EXPECT_EQ(Memo(f.memInutilizar), "");
  // The footer covers the visible rows: first 10, last 13, two invoices, and 1234.56 + 1000.01 =
  // 2234.57 in Brazilian format.
  EXPECT_EQ(f.lblPrimeira->text().toStdString(), "10");
  EXPECT_EQ(f.lblUltima->text().toStdString(), "13");
  EXPECT_EQ(f.lblQuantidade->text().toStdString(), "2");
  EXPECT_EQ(f.lblTotal->text().toStdString(), "R$ 2.234,57");

  // The production invoice's stored fields: a 44-character key, the protocol ID, environment 1,
  // the application version, confirmed, and a positive receipt date.
  dm.tblNotasFiscais.Localizar("ID_NOTA", 10);
  EXPECT_EQ(dm.tblNotasFiscais.Texto("CD_CHAVE").size(), 44u);
  EXPECT_EQ(dm.tblNotasFiscais.Texto("CD_INFPROT"), "ID135190000010010");
  EXPECT_EQ(dm.tblNotasFiscais.Inteiro("TP_AMBIENTE"), 1);
  EXPECT_EQ(dm.tblNotasFiscais.Texto("CD_VERSAO"), "Fiscorra 1.0");
  EXPECT_TRUE(dm.tblNotasFiscais.Valor("TP_CONFIRMADA").toBool());
  EXPECT_GT(dm.tblNotasFiscais.Valor("DT_RECIBO").toDouble(), 0);

  // Unchecking the box is followed by an explicit Filtrar here, whereas the emission combo below
  // refilters through its own signal.
  f.chkEmitida->setChecked(false);
  f.Filtrar();
  EXPECT_EQ(Numeros(dm), (std::vector<long long>{10, 12, 13}));
  // 12 has no protocol: listed, neither summed nor counted as a sale.
  EXPECT_EQ(f.lblQuantidade->text().toStdString(), "2 (de 3 na lista)");
  // Adding the unprotocolled 12 leaves the total unchanged, and only the count text mentions the
  // longer list.
  EXPECT_EQ(f.lblTotal->text().toStdString(), "R$ 2.234,57");
  dm.tblNotasFiscais.Localizar("ID_NOTA", 12);
  EXPECT_EQ(dm.tblNotasFiscais.Texto("CD_PROTOCOLO"), "");
  EXPECT_EQ(dm.tblNotasFiscais.Texto("CD_INFPROT"), "");
  EXPECT_TRUE(dm.tblNotasFiscais.Valor("DT_RECIBO").isNull());
  f.GerarInutilizadas();
  EXPECT_EQ(Memo(f.memInutilizar), "");  // the filter changes nothing of the numbering

  // Button 1 of the environment group narrows the list to the production invoice. Button 0 is
  // checked again before the emission filter, so only that filter remains.
  f.radAmbiente->button(1)->setChecked(true);  // Produção
  f.Filtrar();
  EXPECT_EQ(Numeros(dm), (std::vector<long long>{10}));
  f.radAmbiente->button(0)->setChecked(true);
  f.edtEmissao->setCurrentIndex(6);  // SVCAN, handled through the combo's own signal
  // Only the emission condition follows the neutral 1=1, so environment choice 0 and the unchecked
  // box add no condition.
  EXPECT_EQ(dm.tblNotasFiscais.Filtro(), "1=1 AND TP_EMISSAO=5");
  EXPECT_EQ(Numeros(dm), (std::vector<long long>{13}));
}

// Row colours come from the invoice state and are read through CorDaLinha by view position. Three
// states give three different colours: the unconfirmed row and the rows received 23 and 25 hours
// after issue.
TEST(frmNFE, CoresDasLinhas) {
  PastaDeNotas p;
  TdtmNFE dm;
  TfrmNFE f(dm);
  Menu(f, "Carregar Notas Fiscais");
  f.chkEmitida->setChecked(false);
  f.Filtrar();
  // Asserted first, because CorDaLinha takes a view row index and the colours below only hold for
  // this order.
  ASSERT_EQ(Numeros(dm), (std::vector<long long>{10, 12, 13}));
  EXPECT_EQ(f.CorDaLinha(0), QColor(0x43, 0xCD, 0x80));  // received 23 h after issue
  EXPECT_EQ(f.CorDaLinha(1), QColor(0xFF, 0x63, 0x47));  // not confirmed
  EXPECT_EQ(f.CorDaLinha(2), QColor(0xFF, 0xA5, 0x00));  // 25 h
}

// "Válida" is the verdict of the business rules on the row's own invoice, for every row the
// operator comes to, not only for the last one the load posted.
TEST(frmNFE, ValidaEhOVereditoDaNotaDaLinha) {
  AmbienteDoPrograma a;
  const std::string notas = (a.pasta / "notas").string();
  fs::create_directories(notas);
  GravarNota(notas + "/1.xml", {.numero = 1, .emitidaAgora = true});
  GravarNota(notas + "/2.xml", {.numero = 2, .centavos = 5000, .emitidaAgora = true});  // total unlike its items'
  GravarNota(notas + "/3.xml", {.numero = 3, .emitidaAgora = true});
  a.dialogos->pasta = notas;
  TdtmNFE dm;
  TfrmNFE f(dm);
  Menu(f, "Carregar Notas Fiscais");
  auto& t = dm.tblNotasFiscais;
  ASSERT_EQ(Numeros(dm), (std::vector<long long>{1, 2, 3}));
  std::vector<bool> vistas, daNota;
  // Selecting a row makes it current. For each row, the checkbox, the row's TP_VALIDA and a fresh
  // ConferirRegrasSefaz on the invoice found by the row's key must agree.
  for (int i = 0; i < t.Contagem(); ++i) {
    f.grdNotasFiscais->selectRow(i);
    vistas.push_back(f.chkValida->isChecked());
    EXPECT_EQ(t.Valor("TP_VALIDA").toBool(), vistas.back());
    daNota.push_back(dm.NotaPorChave(t.Texto("CD_CHAVE"))->ConferirRegrasSefaz());
  }
  // Invoice 2, with a total unlike its items, is the only one failing the rules. A checkbox stuck
  // at the last loaded verdict would show true for it and break the equality.
  EXPECT_EQ(daNota, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(vistas, daNota);
}

// A cancelled folder prompt leaves the previous folder, its rows and the loaded invoice collection
// untouched.
TEST(frmNFE, CancelarASelecaoDePastaNaoMudaALista) {
  PastaDeNotas p;
  TdtmNFE dm;
  TfrmNFE f(dm);
  Menu(f, "Carregar Notas Fiscais");
  p.dialogos->respostaPasta = false;
  Menu(f, "Carregar Notas Fiscais");
  // The second prompt offers the folder chosen before as its starting point.
  EXPECT_EQ(p.dialogos->pedidosDePasta.at(1), "Selecione uma pasta|" + p.notas);
  EXPECT_EQ(Numeros(dm), (std::vector<long long>{10, 13}));
  EXPECT_EQ(static_cast<std::size_t>(dm.FscNFe.NotasFiscais().Count()), 3u);
}

TEST(frmNFE, OutraPastaLimpaAListaDeFaltantesDaAnterior) {
  // The numbers missing in one folder, and what became of them, must never be offered or shown
  // with another loaded.
  AmbienteDoPrograma amb;
  const fs::path pasta = amb.pasta / "notas";
  fs::create_directories(pasta);
  GravarNota((pasta / "a.xml").string(), {.numero = 10});
  GravarNota((pasta / "b.xml").string(), {.numero = 13});
  amb.dialogos->pasta = pasta.string();
  TdtmNFE dm;
  TfrmNFE f(dm);
  Menu(f, "Carregar Notas Fiscais");
  // Numbers 10 and 13 leave 11 and 12 missing, one line each, every line ending in a newline.
  ASSERT_EQ(Memo(f.memInutilizar), "NFC-e série 1 nº 11\nNFC-e série 1 nº 12\n");
  // The failure and success memos are filled by hand to stand for an earlier inutilisation, so the
  // reload must clear all three memos and not only the list.
  f.memErro->setPlainText("NFC-e série 1 nº 5 - recusado");
  f.memSucesso->setPlainText("NFC-e série 1 nº 6 - inutilizado");
  fs::create_directories(amb.pasta / "vazia");
  amb.dialogos->pasta = (amb.pasta / "vazia").string();
  Menu(f, "Carregar Notas Fiscais");
  // An empty folder is not an error: the table and the collection end up empty and no error box
  // appears.
  EXPECT_TRUE(dm.tblNotasFiscais.Vazia());
  EXPECT_EQ(dm.FscNFe.NotasFiscais().Count(), 0);
  EXPECT_EQ(Memo(f.memInutilizar) + Memo(f.memErro) + Memo(f.memSucesso), "");
  EXPECT_TRUE(amb.dialogos->erros.empty());
}

TEST(frmNFE, ArquivosIlegiveisSaoListadosNoFimSemNotaPelaMetade) {
  PastaDeNotas p;
  TdtmNFE dm;
  TfrmNFE f(dm);
  // A separate folder inside the PastaDeNotas environment; only this one is loaded.
  const fs::path pasta = p.pasta / "mista";
  fs::create_directories(pasta);
  GravarNota((pasta / "a.xml").string(), {.numero = 10});
  GravarNota((pasta / "c.xml").string(), {.numero = 12});
  // A good invoice followed by a broken one: the file fails as a whole, nothing of it stays.
  GravarNota((pasta / "meio.xml").string(), {.numero = 11});
  // The appended NFe has an empty infNFe, so the parse fails on the missing Id attribute, as the
  // expected message line shows.
  core::GravarArquivo((pasta / "meio.xml").string(),
                      app::LerArquivoInteiro((pasta / "meio.xml").string()) + "<NFe><infNFe></infNFe></NFe>");
  ASSERT_EQ(mkfifo((pasta / "fila.xml").c_str(), 0600), 0);  // would block an open for reading
  fs::create_symlink("/dev/zero", pasta / "zero.xml");     // would never end
  {
    std::ofstream grande(pasta / "grande.xml");
  }
  // One byte past TamanhoMaximoArquivoNota. The expected message gives 10485761 against a limit of
  // 10485760 bytes.
  fs::resize_file(pasta / "grande.xml", TdtmNFE::TamanhoMaximoArquivoNota + 1);
  p.dialogos->pasta = pasta.string();
  Menu(f, "Carregar Notas Fiscais");

  // Only 10 and 12 are listed and in the collection; the valid 11 at the start of meio.xml must
  // not survive its file's failure.
  EXPECT_EQ(Numeros(dm), (std::vector<long long>{10, 12}));
  auto& notas = dm.FscNFe.NotasFiscais();
  ASSERT_EQ(notas.Count(), 2);
  for (int i = 0; i < notas.Count(); ++i) EXPECT_NE(notas.ObterNota(i).NFe().Ide.nNF, 11);
  // meio.xml could not be read, but its access key still tells it holds 11: no gap.
  EXPECT_EQ(Memo(f.memInutilizar), "");
  EXPECT_EQ(f.ArquivosSemNumero.size(), 3u);
  // All four failures of one load go into a single error box. It holds a header with the count and
  // folder, one line per file with its reason, and a closing warning about the unnumbered files.
  ASSERT_EQ(p.dialogos->erros.size(), 1u);
  const std::string& erro = p.dialogos->erros[0];
  EXPECT_NE(erro.find("Não foi possível carregar 4 arquivos da pasta " + pasta.string() + ":"), std::string::npos) << erro;
  for (const char* linha :
       {"\nmeio.xml: Não encontrei o atributo: Id", "\nfila.xml: não é um arquivo comum", "\nzero.xml: não é um arquivo comum",
        "\ngrande.xml: tem 10485761 bytes, acima do limite de 10485760 bytes",
        "\n\nO número de 3 arquivos ilegíveis da pasta não pôde ser identificado: um número da lista de "
        "inutilização pode ser de um deles. Confira antes de inutilizar."})
    EXPECT_NE(erro.find(linha), std::string::npos) << linha << "\n" << erro;
}

// With 150 unreadable files, the file list in the message is capped. The part before the blank
// line holds exactly MaximoDeFalhasListadas newlines, and its last line says how many files were
// left out.
TEST(frmNFE, MuitosArquivosIlegiveisCabemNumaMensagemLegivel) {
  AmbienteDoPrograma amb;
  GravarNota((amb.pasta / "boa.xml").string(), {.numero = 1});
  for (int i = 0; i < 150; ++i)
    core::GravarArquivo((amb.pasta / ("ruim-" + std::to_string(1000 + i) + ".xml")).string(), "<NFe><infNFe></infNFe></NFe>");
  amb.dialogos->pasta = amb.pasta.path().string();
  TdtmNFE dm;
  TfrmNFE f(dm);
  Menu(f, "Carregar Notas Fiscais");
  EXPECT_EQ(Numeros(dm), (std::vector<long long>{1}));
  EXPECT_EQ(dm.FscNFe.NotasFiscais().Count(), 1);
  ASSERT_EQ(amb.dialogos->erros.size(), 1u);
  const std::string& erro = amb.dialogos->erros[0];
  EXPECT_NE(erro.find("Não foi possível carregar 150 arquivos da pasta"), std::string::npos);
  // Cuts the message at the first blank line, keeping the header and the file lines without the
  // closing warning.
  const std::string lista = erro.substr(0, erro.find("\n\n"));
  // The counts fit together: 150 - 51 = 99 listed files plus the '... e mais 51' line give 100
  // newlines, so this holds when MaximoDeFalhasListadas is 100.
  EXPECT_EQ(std::count(lista.begin(), lista.end(), '\n'), static_cast<long>(TfrmNFE::MaximoDeFalhasListadas));
  EXPECT_TRUE(lista.ends_with("\n... e mais 51 arquivos.")) << lista.substr(lista.size() - 80);
  EXPECT_TRUE(erro.ends_with("\n\nO número de 150 arquivos ilegíveis da pasta não pôde ser identificado: um número da "
                             "lista de inutilização pode ser de um deles. Confira antes de inutilizar."))
      << erro.substr(erro.size() - 200);
}

// A file written in UTF-16 is read as the text it holds.
TEST(frmNFE, ArquivoUtf16Lido) {
  AmbienteDoPrograma amb;
  GravarNota((amb.pasta / "a.xml").string(), {.numero = 1});
  GravarNota((amb.pasta / "utf16.xml").string(), {.numero = 2});
  // Prepends a declaration naming UTF-16 to the invoice's UTF-8 text; the loop below then
  // re-encodes the whole text.
  const std::string texto = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" +
                            app::LerArquivoInteiro((amb.pasta / "utf16.xml").string());
  // Little-endian byte order mark FF FE; every code unit that follows is written low byte first.
  std::string utf16 = "\xFF\xFE";
  for (std::size_t i = 0; i < texto.size();) {
    // Utf8Proximo decodes one code point at i and advances i, which is why the loop has no
    // increment of its own.
    const char32_t c = core::Utf8Proximo(texto, i);
    auto unidade = [&](char32_t u) {
      utf16 += static_cast<char>(u & 0xFF);
      utf16 += static_cast<char>(u >> 8);
    };
    // Code points below 0x10000 take one unit; the others become a surrogate pair. For example,
    // U+1F600 - 0x10000 = 0xF600 gives high 0xD800 + 0x3D = 0xD83D and low 0xDC00 + 0x200 =
    // 0xDE00.
    if (c < 0x10000) {
      unidade(c);
    } else {
      unidade(0xD800 + ((c - 0x10000) >> 10));
      unidade(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  core::GravarArquivo((amb.pasta / "utf16.xml").string(), utf16);
  amb.dialogos->pasta = amb.pasta.path().string();
  TdtmNFE dm;
  TfrmNFE f(dm);
  Menu(f, "Carregar Notas Fiscais");
  EXPECT_EQ(Numeros(dm), (std::vector<long long>{1, 2}));
  // Both invoices load, the re-encoded one included, with no error box.
  EXPECT_TRUE(amb.dialogos->erros.empty());
}

TEST(frmNFE, CarregarDeNovoDuranteACargaNaoMisturaPastas) {
  PastaDeNotas p;
  const fs::path outra = p.pasta / "outra";
  fs::create_directories(outra);
  GravarNota((outra / "z.xml").string(), {.numero = 50});
  TdtmNFE dm;
  TfrmNFE f(dm);
  // The operator presses Ctrl+O again while the window answers between two files.
  QTimer::singleShot(0, &f, [&] {
    p.dialogos->pasta = outra.string();
    Menu(f, "Carregar Notas Fiscais");
  });
  Menu(f, "Carregar Notas Fiscais");
  // Runs the timer if the first load never let the loop turn, so the nested call is made in either
  // case before the checks.
  QCoreApplication::processEvents();
  // A single prompt shows that the nested request never reached the folder dialog. The list, the
  // collection and PastaSelecionada all still belong to the first folder.
  EXPECT_EQ(p.dialogos->pedidosDePasta.size(), 1u);
  EXPECT_EQ(Numeros(dm), (std::vector<long long>{10, 13}));
  EXPECT_EQ(dm.FscNFe.NotasFiscais().Count(), 3);
  EXPECT_EQ(f.PastaSelecionada, p.notas);
}

// The missing-number list is built from the gaps between loaded numbers and capped at 10000 lines.
// Past the cap, an information box gives the full count and the range.
TEST(frmNFE, ListaDeFaltantesSegueAsNotasNaoOIntervalo) {
  struct Caso {
    std::vector<int> numeros;
    std::size_t linhas;
    std::string primeiras, ultima, aviso;
  };
  // {1, 3, 7} misses 2, 4, 5 and 6: four lines ending at 6, with no box. {5, 9, 999999999} lists
  // 6, 7, 8 and then 10 to 10006, that is 3 + 9997 = 10000 lines. The box counts 999999993 numbers
  // between 5 and 999999999, minus the loaded 9, which gives 999999992.
  const Caso casos[] = {
      {{1, 3, 7}, 4, "NFC-e série 1 nº 2\nNFC-e série 1 nº 4\n", "6", ""},
      {{1, 5000000}, 10000, "NFC-e série 1 nº 2\nNFC-e série 1 nº 3\n", "10001",
       "Faltam 4999998 números; a lista de inutilização mostra os 10000 primeiros.\n"
       "NFC-e série 1: 4999998 números entre 1 e 5000000"},
      {{1, 999999999}, 10000, "NFC-e série 1 nº 2\n", "10001",
       "Faltam 999999997 números; a lista de inutilização mostra os 10000 primeiros.\n"
       "NFC-e série 1: 999999997 números entre 1 e 999999999"},
      {{5, 9, 999999999}, 10000, "NFC-e série 1 nº 6\nNFC-e série 1 nº 7\nNFC-e série 1 nº 8\nNFC-e série 1 nº 10\n",
       "10006",
       "Faltam 999999992 números; a lista de inutilização mostra os 10000 primeiros.\n"
       "NFC-e série 1: 999999992 números entre 5 e 999999999"},
  };
  for (const auto& c : casos) {
    // The expected last line differs in every case, so it names the failing case.
    SCOPED_TRACE(c.ultima);
    AmbienteDoPrograma amb;
    for (int n : c.numeros) GravarNota((amb.pasta / (std::to_string(n) + ".xml")).string(), {.numero = n});
    amb.dialogos->pasta = amb.pasta.path().string();
    TdtmNFE dm;
    TfrmNFE f(dm);
    Menu(f, "Carregar Notas Fiscais");
    const std::string memo = Memo(f.memInutilizar);
    // Lines are counted by newlines, since every line, the last one included, ends with one.
    EXPECT_EQ(static_cast<std::size_t>(std::count(memo.begin(), memo.end(), '\n')), c.linhas);
    EXPECT_EQ(memo.substr(0, c.primeiras.size()), c.primeiras);
    EXPECT_TRUE(memo.ends_with("\nNFC-e série 1 nº " + c.ultima + "\n")) << memo.substr(memo.size() - 40);
    // The information box appears only in the capped cases, with exactly the expected text.
    EXPECT_EQ(amb.dialogos->informacoes, c.aviso.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.aviso});
  }
}

// The grid keeps word wrap off, and every column is at least as wide as each cell's text in the
// grid's font. The window is shown, so the widths come from a laid-out view.
TEST(frmNFE, ColunasCabemOTextoEDatasFicamNumaLinha) {
  PastaDeNotas p;
  TdtmNFE dm;
  TfrmNFE f(dm);
  f.show();
  Menu(f, "Carregar Notas Fiscais");
  EXPECT_FALSE(f.grdNotasFiscais->wordWrap());
  const QFontMetrics fm = f.grdNotasFiscais->fontMetrics();
  auto* modelo = f.grdNotasFiscais->model();
  ASSERT_EQ(modelo->rowCount(), 2);
  for (int c = 0; c < modelo->columnCount(); ++c) {
    for (int r = 0; r < modelo->rowCount(); ++r) {
      const QString texto = modelo->data(modelo->index(r, c)).toString();
      EXPECT_GE(f.grdNotasFiscais->columnWidth(c), fm.horizontalAdvance(texto)) << c << " " << texto.toStdString();
    }
  }
  // The three long texts the operator copies from the grid.
  EXPECT_GE(f.grdNotasFiscais->columnWidth(1), fm.horizontalAdvance(QString(44, '8')));
  EXPECT_GE(f.grdNotasFiscais->columnWidth(8), fm.horizontalAdvance("ID135190000010010"));
}

TEST(frmNFE, InutilizarSoNumerosFaltantesDepoisDeUmaConfirmacao) {
  // No SEFAZ here: what happens before and around the requests.
  AmbienteDoPrograma amb;
  // Numbers 10 and 13 are loaded, so only 11 and 12 count as missing numbers here.
  const fs::path pasta = amb.pasta / "notas";
  fs::create_directories(pasta);
  GravarNota((pasta / "a.xml").string(), {.numero = 10});
  GravarNota((pasta / "b.xml").string(), {.numero = 13});
  amb.dialogos->pasta = pasta.string();
  TdtmNFE dm;
  TfrmNFE f(dm);
  std::vector<int> pausas;
  // Pausar is replaced so that each requested pause is recorded in milliseconds instead of being
  // waited out.
  f.Pausar = [&](int ms) { pausas.push_back(ms); };
  f.btnInutilizarClick();  // empty: nothing
  EXPECT_TRUE(amb.dialogos->confirmacoes.empty());
  // The configuration supplies the issuer name, CNPJ, state and environment 2 that the
  // confirmation text quotes.
  dm.tblConfiguracoes.Incluir();
  dm.tblConfiguracoes.DefinirValor("TX_EMITENTE", "Loja A&B");
  dm.tblConfiguracoes.DefinirValor("TX_CNPJ", "78.393.592/0001-46");
  dm.tblConfiguracoes.DefinirValor("TX_UF", "SP");
  dm.tblConfiguracoes.DefinirValor("TP_AMBIENTE", 2);
  dm.tblConfiguracoes.Gravar();
  Menu(f, "Carregar Notas Fiscais");

  // Lines that are no gap of these documents (typed, or past the last number) are reported and
  // leave the list; the confirmation names the company, model, series and count.
  f.memInutilizar->setPlainText("NFC-e série 1 nº 11\nabc\n  NFC-e   série 1 nº 12 \nNFC-e série 1 nº 14\nNFC-e série 1 nº 11");
  // The typed list mixes two genuine gaps (one padded with spaces), a stray word, 14 past the last
  // loaded number, and a repeated 11.
  amb.dialogos->respostaConfirmar = false;
  // Even a declined confirmation cleans the list: the two bad lines go to the failure memo, the
  // repeat folds into one line, and nothing is requested or paused.
  f.btnInutilizar->click();
  EXPECT_EQ(Memo(f.memErro),
            "abc - não é um número faltante das notas carregadas\n"
            "NFC-e série 1 nº 14 - não é um número faltante das notas carregadas\n");
  EXPECT_EQ(Memo(f.memInutilizar), "NFC-e série 1 nº 11\nNFC-e série 1 nº 12\n");
  ASSERT_EQ(amb.dialogos->confirmacoes.size(), 1u);
  // The confirmation groups the numbers by model and series, counts the rejected lines and keeps
  // '&' in the company name as typed.
  EXPECT_EQ(amb.dialogos->confirmacoes[0],
            "Inutilizar números|Inutilizar na SEFAZ 2 números em nome de Loja A&B (CNPJ 78.393.592/0001-46), "
            "ambiente de Homologação:\n"
            "- NFC-e (modelo 65) série 1: 2 números: 11 e 12\n\n"
            "2 linhas da lista não são números faltantes das notas carregadas: veja a lista Falha.\n\n"
            "A inutilização não pode ser desfeita. Continuar?");
  EXPECT_EQ(Memo(f.memSucesso), "");
  EXPECT_TRUE(pausas.empty());

  // Confirmed: each number's outcome goes to its list with the reason, no box per number.
  // Without a certificate nothing can be signed, so both fail, each saying why.
  f.memErro->clear();
  amb.dialogos->respostaConfirmar = true;
  f.btnInutilizar->click();
  EXPECT_EQ(amb.dialogos->confirmacoes.size(), 2u);
  // After the confirmed run, the list is empty whatever the outcomes.
  EXPECT_EQ(Memo(f.memInutilizar), "");
  const std::string falhas = Memo(f.memErro);
  // Each failure line starts with its number's label, and the memo is longer than the two bare
  // labels, so a reason followed each label.
  EXPECT_EQ(falhas.rfind("NFC-e série 1 nº 11 - ", 0), 0u) << falhas;
  EXPECT_NE(falhas.find("\nNFC-e série 1 nº 12 - "), std::string::npos) << falhas;
  EXPECT_GT(falhas.size(), std::string("NFC-e série 1 nº 11 - \nNFC-e série 1 nº 12 - \n").size()) << falhas;
  EXPECT_TRUE(amb.dialogos->mensagens.empty());
  EXPECT_TRUE(amb.dialogos->erros.empty());
  // One pause of 500 ms for the two numbers.
  EXPECT_EQ(pausas, (std::vector<int>{500}));
  EXPECT_EQ(f.StatusMensagem->text().toStdString(), "Inutilização: 0 com sucesso, 2 com falha.");
  // Button1Click clears all three memos.
  f.Button1Click();
  EXPECT_EQ(Memo(f.memInutilizar) + Memo(f.memErro) + Memo(f.memSucesso), "");
}

TEST(frmNFE, ExportacaoXlsLidaPeloXlrd) {
  FSC_REQUIRE_TOOL("/usr/bin/python3");
  // The test is skipped when the xlrd module cannot be imported.
  if (RunCommand("/usr/bin/python3 -c 'import xlrd'") != 0) GTEST_SKIP() << "python3-xlrd ausente";
  PastaDeNotas p;
  TdtmNFE dm;
  TfrmNFE f(dm);
  Menu(f, "Exportar para XLS");  // empty list: nothing
  EXPECT_TRUE(p.dialogos->salvamentos.empty());
  Menu(f, "Carregar Notas Fiscais");
  f.chkEmitida->setChecked(false);
  f.Filtrar();
  p.dialogos->arquivo = (p.pasta / "saida.xls").string();
  Menu(f, "Exportar para XLS");
  // The proposed save path must not begin inside the invoice folder.
  ASSERT_EQ(p.dialogos->salvamentos.size(), 1u);
  // Proposed outside the invoice folder.
  EXPECT_EQ(p.dialogos->salvamentos[0].rfind("XLS|*.xls|" + p.notas + "/", 0), std::string::npos)
      << p.dialogos->salvamentos[0];
  const std::string script = (p.pasta / "ler.py").string();
  // The script prints each row with its cells joined by '|' and date cells as day/month/year
  // hours:minutes, so numeric cells come out as Python floats such as 10.0.
  core::GravarArquivo(script,
                      "import sys, xlrd\n"
                      "b = xlrd.open_workbook(sys.argv[1])\n"
                      "s = b.sheet_by_index(0)\n"
                      "for r in range(s.nrows):\n"
                      "  out = []\n"
                      "  for c in range(s.ncols):\n"
                      "    x = s.cell(r, c)\n"
                      "    if x.ctype == xlrd.XL_CELL_DATE:\n"
                      "      out.append(xlrd.xldate_as_datetime(x.value, b.datemode).strftime('%d/%m/%Y %H:%M'))\n"
                      "    else: out.append(str(x.value))\n"
                      "  print('|'.join(out))\n");
  std::string saida;
  ASSERT_EQ(RunCommand("/usr/bin/python3 " + script + " " + p.dialogos->arquivo, &saida), 0) << saida;
  const std::string esperado =
      "Número|Chave|Emissão|Protocolo|Recibo|Valor|Ambiente|Justificativa|InfProt ID|Situação|Observação\n";
  EXPECT_EQ(saida.substr(0, esperado.size()), esperado) << saida;
  EXPECT_NE(saida.find("10.0|35"), std::string::npos) << saida;
  // Issue and receipt dates, protocol, the value 1234.56, environment, an empty justification and
  // the protocol ID, in header order.
  EXPECT_NE(saida.find("|10/05/2019 14:30|135190000010010|11/05/2019 13:30|1234.56|Produção||ID135190000010010"),
            std::string::npos) << saida;
  EXPECT_NE(saida.find("12.0|"), std::string::npos);
  // The unprotocolled invoice 12 carries homologation and its stored justification text.
  EXPECT_NE(saida.find("|Homologação|Falha de comunicacao com a SEFAZ|"), std::string::npos) << saida;
}

// The e-mail address prompt is answered with cancel, so Enviar sends nothing. The other two
// actions, run in this state, show nothing either and leave the rows as loaded.
TEST(frmNFE, EmailCanceladoNaoEnviaEBotoesSemAcaoNadaMudam) {
  PastaDeNotas p;
  TdtmNFE dm;
  TfrmNFE f(dm);
  Menu(f, "Carregar Notas Fiscais");
  p.dialogos->respostaTexto = false;
  f.btnEnviarClick();
  f.Button2Click();
  f.btnTransmitir->click();
  EXPECT_TRUE(p.dialogos->erros.empty());
  EXPECT_TRUE(p.dialogos->mensagens.empty());
  EXPECT_EQ(Numeros(dm), (std::vector<long long>{10, 13}));
}

TEST(frmNFE, VisualizarEEnviarSemNotaOuSemDanfeAvisamSemQuebrar) {
  PastaDeNotas p;
  TdtmNFE dm;
  TfrmNFE f(dm);
  f.btnImprimir->click();  // empty list: nothing
  EXPECT_TRUE(p.dialogos->erros.empty());
  p.dialogos->texto = "cliente@exemplo.com.br";
  f.btnEnviar->click();  // nothing loaded: a clear error, nothing sent
  ASSERT_EQ(p.dialogos->erros.size(), 1u);
  EXPECT_EQ(p.dialogos->erros[0], "Nenhuma nota carregada para enviar por e-mail");
  // A local output that only counts calls. It is unregistered before it goes out of scope.
  struct Saida : platform::TSaidaRelatorio {
    int visualizacoes = 0, impressoes = 0;
    void Visualizar(const platform::TRelatorioBandas&) override { ++visualizacoes; }
    void Imprimir(const platform::TRelatorioBandas&, bool) override { ++impressoes; }
  } saida;
  platform::DefinirSaidaRelatorio(&saida);
  Menu(f, "Carregar Notas Fiscais");
  f.btnImprimir->click();  // the current invoice's NFC-e DANFE, previewed
  platform::DefinirSaidaRelatorio(nullptr);
  // Still the single error from the empty send: the loaded invoice previews without a new one.
  EXPECT_EQ(p.dialogos->erros.size(), 1u) << p.dialogos->erros.back();
  // Exactly one report call, whether it was a preview or a print.
  EXPECT_EQ(saida.visualizacoes + saida.impressoes, 1);
}

// Two invoices both numbered 10, in series 2 and 3, so a lookup by number alone cannot tell them
// apart. The printed and mailed document must follow the selected row's key.
TEST(frmNFE, VisualizarEEnviarUsamAChaveDaLinhaAtualNaoSoONumero) {
  FSC_REQUIRE_AIOSMTPD();
  AmbienteDoPrograma amb;
  const fs::path pasta = amb.pasta / "series";
  fs::create_directories(pasta);
  GravarNota((pasta / "s2.xml").string(), {.numero = 10, .serie = 2});
  GravarNota((pasta / "s3.xml").string(), {.numero = 10, .serie = 3, .centavos = 777});
  amb.dialogos->pasta = pasta.string();
  TdtmNFE dm;
  TfrmNFE f(dm);
  Menu(f, "Carregar Notas Fiscais");
  ASSERT_EQ(Numeros(dm), (std::vector<long long>{10, 10}));

  std::vector<std::string> chavesImpressas, chavesDasLinhas;
  {
    SaidaGravada saida(dm);
    // Rows 1, 0, 1: going back and forth catches a preview stuck on the first or the last row.
    for (int linha : {1, 0, 1}) {
      f.grdNotasFiscais->selectRow(linha);  // the operator clicks the row
      chavesDasLinhas.push_back(dm.tblNotasFiscais.Texto("CD_CHAVE"));
      f.btnImprimir->click();
    }
    // Each recorded invoice's key is recovered by keeping only the digits of its infNFe ID.
    for (const document::TNFe* nota : saida.notas)
      chavesImpressas.push_back(core::ApenasDigitos(nota->infNFe.ID));
  }
  ASSERT_NE(chavesDasLinhas[0], chavesDasLinhas[1]);
  EXPECT_EQ(chavesImpressas, chavesDasLinhas);
  EXPECT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();

  // "Enviar" on a fresh install: the PDF folder does not exist yet and is created.
  ServidorSmtp smtp;
  ASSERT_TRUE(smtp.Pronto());
  EnviarPara(dm, smtp);
  ASSERT_FALSE(fs::exists(amb.pasta / "pdf"));
  f.grdNotasFiscais->selectRow(0);
  const std::string escolhida = dm.tblNotasFiscais.Texto("CD_CHAVE");
  // The key of the row not chosen must appear nowhere in the raw message.
  const std::string outra = chavesDasLinhas[0] == escolhida ? chavesDasLinhas[1] : chavesDasLinhas[0];
  amb.dialogos->texto = "cliente@exemplo.com.br";
  f.btnEnviar->click();
  ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
  // The PDF is named after the key plus '-nfe.pdf' in the pdf folder, and the message attaches
  // both the XML and the PDF under the chosen key.
  EXPECT_TRUE(fs::exists(amb.pasta / "pdf" / (escolhida + "-nfe.pdf")));
  ASSERT_TRUE(smtp.Recebeu(1));
  const std::string mensagem = smtp.Bruta(1);
  EXPECT_NE(mensagem.find(escolhida + "-nfe.xml"), std::string::npos);
  EXPECT_NE(mensagem.find(escolhida + "-nfe.pdf"), std::string::npos);
  EXPECT_EQ(mensagem.find(outra), std::string::npos);
}

TEST(frmNFE, NFeModelo55NuncaViraCupomDeNFCe) {
  // The receipt this program prints is the NFC-e's: for an NF-e it would be a paper with no
  // legal meaning. "Visualizar" says so; "Enviar" sends the XML alone.
  FSC_REQUIRE_AIOSMTPD();
  AmbienteDoPrograma amb;
  const fs::path pasta = amb.pasta / "notas";
  fs::create_directories(pasta);
  GravarNota((pasta / "nfe.xml").string(), {.numero = 10, .modelo = 55});
  amb.dialogos->pasta = pasta.string();
  TdtmNFE dm;
  TfrmNFE f(dm);
  Menu(f, "Carregar Notas Fiscais");
  ASSERT_EQ(Numeros(dm), (std::vector<long long>{10}));
  {
    SaidaGravada saida(dm);
    f.btnImprimir->click();
    // Nothing is previewed, and one error explains that the document is model 55.
    EXPECT_TRUE(saida.notas.empty());
  }
  ASSERT_EQ(amb.dialogos->erros.size(), 1u);
  EXPECT_EQ(amb.dialogos->erros[0],
            "A nota nº 10 é uma NF-e (modelo 55). Este programa imprime apenas o DANFE de NFC-e (o cupom do "
            "consumidor), que não tem valor para uma NF-e.");

  ServidorSmtp smtp;
  ASSERT_TRUE(smtp.Pronto());
  EnviarPara(dm, smtp);
  amb.dialogos->texto = "cliente@exemplo.com.br";
  f.btnEnviar->click();
  // Sending the NF-e adds no error: the XML goes out on its own.
  ASSERT_EQ(amb.dialogos->erros.size(), 1u) << amb.dialogos->erros.back();
  ASSERT_TRUE(smtp.Recebeu(1));
  const std::string mensagem = smtp.Bruta(1);
  EXPECT_NE(mensagem.find("-nfe.xml"), std::string::npos);
  EXPECT_EQ(mensagem.find("-nfe.pdf"), std::string::npos);
  // No PDF attachment, and no pdf folder is created for an NF-e.
  EXPECT_FALSE(fs::exists(amb.pasta / "pdf"));
  EXPECT_EQ(f.StatusMensagem->text().toStdString(), "E-mail da NF-e nº 10 para cliente@exemplo.com.br enviado.");
}

TEST(frmNFE, ReciboEnviadoTemQrLegivelNaTelaEItensNumaFonteFixaInstalada) {
  // The PDF the program attaches, as the customer opens it: its QR scans at screen resolution
  // and the item lines use a fixed-pitch family this machine has, embedded in the file.
  FSC_REQUIRE_AIOSMTPD();
  FSC_REQUIRE_TOOL("zbarimg");
  FSC_REQUIRE_TOOL("pdftoppm");
  FSC_REQUIRE_TOOL("pdffonts");
  AmbienteDoPrograma amb;
  const fs::path pasta = amb.pasta / "notas";
  fs::create_directories(pasta);
  GravarNota((pasta / "a.xml").string(), {.numero = 10});
  amb.dialogos->pasta = pasta.string();
  amb.dialogos->texto = "cliente@exemplo.com.br";
  TdtmNFE dm;
  TfrmNFE f(dm);
  Menu(f, "Carregar Notas Fiscais");
  ASSERT_EQ(dm.FscNFe.NotasFiscais().Count(), 1);
  const std::string qr = dm.FscNFe.NotasFiscais().ObterNota(0).NFe().infNFeSupl.qrCode;
  ASSERT_FALSE(qr.empty());
  ServidorSmtp smtp;
  ASSERT_TRUE(smtp.Pronto());
  EnviarPara(dm, smtp);
  f.btnEnviar->click();
  ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
  const fs::path pdf = amb.pasta / "pdf" / (dm.tblNotasFiscais.Texto("CD_CHAVE") + "-nfe.pdf");
  ASSERT_TRUE(fs::exists(pdf));

  std::string fontes;
  // pdffonts lists the fonts embedded in the file; the item lines' fixed-pitch family must appear
  // there.
  ASSERT_EQ(RunCommand("pdffonts " + Aspas(pdf.string()), &fontes), 0) << fontes;
  EXPECT_NE(fontes.find("DejaVuSansMono"), std::string::npos) << fontes;
  const std::string imagem = (amb.pasta / "tela").string();
  // Renders the page at 110 dpi in grey into a single PGM, which zbarimg then decodes.
  ASSERT_EQ(RunCommand("pdftoppm -r 110 -gray -singlefile " + Aspas(pdf.string()) + " " + Aspas(imagem)), 0);
  std::string lido;
  EXPECT_EQ(RunCommand("zbarimg --raw -q " + Aspas(imagem + ".pgm"), &lido, false), 0) << lido;
  while (!lido.empty() && (lido.back() == '\n' || lido.back() == '\r')) lido.pop_back();
  if (lido.rfind("\xEF\xBB\xBF", 0) == 0) lido.erase(0, 3);  // readers may pass the code's BOM on
  // The decoded text, without line endings, must be exactly the invoice's qrCode.
  EXPECT_EQ(lido, qr);
}

TEST(frmNFE, EnviarSemPoderCriarAPastaDosPdfDizQualPasta) {
  PastaDeNotas p;
  TdtmNFE dm;
  TfrmNFE f(dm);
  Menu(f, "Carregar Notas Fiscais");
  // A folder under /proc cannot be created, so the send fails before anything is mailed.
  dm.FscNFeDANFCeBanded.SetPathPDF("/proc/fiscorra-nao-existe/pdf");
  p.dialogos->texto = "cliente@exemplo.com.br";
  f.btnEnviar->click();
  ASSERT_EQ(p.dialogos->erros.size(), 1u);
  // The error starts with the folder's path, with its trailing slash.
  EXPECT_EQ(p.dialogos->erros[0].rfind("Não foi possível criar a pasta dos PDF /proc/fiscorra-nao-existe/pdf/", 0), 0u)
      << p.dialogos->erros[0];
}

TEST(frmNFE, ConsultarSemListaNadaFazSemSefazMostraOErro) {
  PastaDeNotas p;
  TdtmNFE dm;
  TfrmNFE f(dm);
  // Consultar with nothing loaded shows neither an error nor an information box.
  f.btnConsultar->click();
  EXPECT_TRUE(p.dialogos->erros.empty() && p.dialogos->informacoes.empty());
  Menu(f, "Carregar Notas Fiscais");
  f.memSucesso->viewport()->setFocus();
  // A left press at the success memo's viewport corner, sent straight to the viewport.
  QMouseEvent clique(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(f.memSucesso->viewport(), &clique);  // the "Sucesso" memo queries too
  // No schema folder and no SEFAZ here: the failure reaches the error box.
  EXPECT_EQ(p.dialogos->erros.size() + p.dialogos->informacoes.size(), 1u);
}

// Two files of one key in a folder (the signed NF-e and its nfeProc, or one file holding the
// nfeProc and then the bare NF-e): "Visualizar" and "Enviar" use the authorised document,
// whichever was read last; the customer receives the nfeProc and a receipt with the protocol.
TEST(frmNFE, DoisDocumentosDaMesmaChaveVisualizarEEnviarUsamOAutorizado) {
  FSC_REQUIRE_AIOSMTPD();
  FSC_REQUIRE_TOOL("pdftotext");
  AmbienteDoPrograma amb;
  const fs::path separados = amb.pasta / "separados";
  const fs::path juntos = amb.pasta / "juntos";
  fs::create_directories(separados);
  fs::create_directories(juntos);
  GravarNota((separados / "assinada.xml").string(), {.numero = 10, .protocolo = false});
  GravarNota((separados / "autorizada.xml").string(), {.numero = 10});
  // The joined file puts the nfeProc before the bare NF-e, the reverse of the order in which the
  // separate files' names sort, so both reading orders are covered.
  core::GravarArquivo((juntos / "ambas.xml").string(),
                      LerArquivo(separados / "autorizada.xml") + "\n" +
                          LerArquivo(separados / "assinada.xml"));
  ServidorSmtp smtp;
  ASSERT_TRUE(smtp.Pronto());
  int mensagens = 0;
  for (const fs::path& pasta : {separados, juntos}) {
    SCOPED_TRACE(pasta.filename().string());
    amb.dialogos->pasta = pasta.string();
    amb.dialogos->texto = "cliente@exemplo.com.br";
    TdtmNFE dm;
    TfrmNFE f(dm);
    Menu(f, "Carregar Notas Fiscais");
    // Both documents are in the collection under one key, yet the table keeps a single row for
    // them.
    ASSERT_EQ(dm.FscNFe.NotasFiscais().Count(), 2);
    ASSERT_EQ(dm.FscNFe.NotasFiscais().ObterNota(0).ChaveDeAcesso(),
              dm.FscNFe.NotasFiscais().ObterNota(1).ChaveDeAcesso());
    ASSERT_EQ(Numeros(dm), (std::vector<long long>{10}));  // the authorised row
    {
      SaidaGravada saida(dm);
      f.btnImprimir->click();
      ASSERT_EQ(saida.notas.size(), 1u);
      // The preview used the document carrying the protocol.
      EXPECT_EQ(saida.notas[0]->procNFe.nProt, "135190000010010");
    }

    EnviarPara(dm, smtp);
    f.btnEnviar->click();
    ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
    // One server serves both folders, so its message count grows by one per folder.
    ASSERT_TRUE(smtp.Recebeu(++mensagens));
    // The XML attachment, found by its '<NFe' text, must be the nfeProc with the protocol.
    const std::string xml = ParteDaMensagem(smtp, mensagens, "<NFe");
    EXPECT_NE(xml.find("<nfeProc"), std::string::npos) << xml.substr(0, 300);
    EXPECT_NE(xml.find("<nProt>135190000010010</nProt>"), std::string::npos);
    const std::string chave = dm.tblNotasFiscais.Texto("CD_CHAVE");
    std::string texto;
    EXPECT_EQ(RunCommand("pdftotext " + Aspas((amb.pasta / "pdf" / (chave + "-nfe.pdf")).string()) +
                             " -",
                         &texto),
              0);
    EXPECT_NE(texto.find("135190000010010"), std::string::npos) << texto;
    // The receipt carries the protocol and has no 'NÃO ENVIADA' marking.
    EXPECT_EQ(texto.find("NÃO ENVIADA"), std::string::npos) << texto;
  }
}

// A cancelled NFC-e: SEFAZ's answer to "Consultar" says so, and then "Visualizar" shows the
// cancellation voucher, never the sale receipt, and "Enviar" refuses it with the reason in an
// error box: nothing is written or sent.
TEST(frmNFE, NfceCanceladaNaoEVisualizadaNemEnviada) {
  FSC_REQUIRE_SHARED("schemas/PL_009_V4/consSitNFe_v4.00.xsd");
  AmbienteDoPrograma amb;
  const fs::path pasta = amb.pasta / "notas";
  fs::create_directories(pasta);
  GravarNota((pasta / "a.xml").string(), {.numero = 10});
  amb.dialogos->pasta = pasta.string();
  TdtmNFE dm;
  TfrmNFE f(dm);
  Menu(f, "Carregar Notas Fiscais");
  ASSERT_EQ(Numeros(dm), (std::vector<long long>{10}));
  const std::string chave = dm.tblNotasFiscais.Texto("CD_CHAVE");
  const auto& nota = dm.FscNFe.NotasFiscais().ObterNota(0);
  ASSERT_TRUE(nota.Situacao().Autorizada());
  // Uses the shared schema folder and turns file saving off for the query.
  dm.FscNFe.Configuracoes().Arquivos().SetPathSchemas((SharedDir() / "schemas" / "PL_009_V4").string());
  dm.FscNFe.Configuracoes().Arquivos().Salvar = false;
  // Every transmission gets the canned cancelled-status answer, with HTTP 200 and internal code 0,
  // without any network.
  dm.FscNFe.OnTransmit = [&](const std::string&, const std::string&, const std::string&,
                             const std::string&, std::string& resposta, std::int32_t& http,
                             std::int32_t& interno) {
    resposta = SoapDeConsulta(chave, nota.NFe().signature.DigestValue);
    http = 200;
    interno = 0;
  };
  f.btnConsultar->click();
  // One information box; on failure, the first error is printed instead.
  ASSERT_EQ(amb.dialogos->informacoes.size(), 1u) << (amb.dialogos->erros.empty() ? "" : amb.dialogos->erros[0]);
  EXPECT_TRUE(nota.Situacao().Cancelada());
  // The list follows at once: no longer among the issued sales, red among all.
  EXPECT_EQ(Numeros(dm), (std::vector<long long>{}));
  f.chkEmitida->setChecked(false);
  f.Filtrar();
  ASSERT_EQ(Numeros(dm), (std::vector<long long>{10}));
  EXPECT_FALSE(dm.tblNotasFiscais.Valor("TP_CONFIRMADA").toBool());

  {
    struct Titulos : platform::TSaidaRelatorio {
      Titulos() { platform::DefinirSaidaRelatorio(this); }
      ~Titulos() override { platform::DefinirSaidaRelatorio(nullptr); }
      void Visualizar(const platform::TRelatorioBandas& r) override { titulos.push_back(r.Titulo); }
      void Imprimir(const platform::TRelatorioBandas& r, bool) override { Visualizar(r); }
      std::vector<std::string> titulos;
    } saida;
    f.btnImprimir->click();
    // The preview's report title is the key with '-cancelado-nfe.xml', the cancellation voucher,
    // not the sale receipt.
    EXPECT_EQ(saida.titulos, (std::vector<std::string>{chave + "-cancelado-nfe.xml"}));
  }
  EXPECT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
  const std::string recusa = "A NFC-e " + chave + " está cancelada";

  amb.dialogos->texto = "cliente@exemplo.com.br";
  dm.FscMail.SetHost("127.0.0.1");
  // Port 1 has no listener here, and the single error expected is the refusal itself.
  dm.FscMail.SetPort("1");  // nothing must be sent: no server is needed
  dm.FscMail.UseThread = false;
  f.btnEnviar->click();
  ASSERT_EQ(amb.dialogos->erros.size(), 1u);
  EXPECT_EQ(amb.dialogos->erros[0].rfind(recusa, 0), 0u) << amb.dialogos->erros[0];
  EXPECT_NE(amb.dialogos->erros[0].find("não pode ser enviada por e-mail"), std::string::npos);
  EXPECT_FALSE(fs::exists(amb.pasta / "pdf" / (chave + "-nfe.pdf")));
}

// Invoices changed after they were signed and authorised, next to an intact one: the total
// edited, a production protocol given to a test invoice, the QR code (outside the signature)
// pointed at another address. Each still loads; only the intact one's row, and the one whose
// content and protocol are still its own, are confirmed; "Visualizar" and "Enviar" refuse each
// changed one with the reason, and nothing is previewed or written for it.
TEST(frmNFE, NotaAlteradaDepoisDeAutorizadaNaoEConfirmadaNemVisualizadaNemEnviada) {
  AmbienteDoPrograma amb;
  const fs::path pasta = amb.pasta / "notas";
  fs::create_directories(pasta);
  // Replaces the first occurrence of de or, with ultima, the last one. Text that is not found
  // fails the expectation and returns x unchanged.
  const auto trocar = [](std::string x, const std::string& de, const std::string& para, bool ultima) {
    const std::size_t p = ultima ? x.rfind(de) : x.find(de);
    EXPECT_NE(p, std::string::npos) << de;
    if (p != std::string::npos) x.replace(p, de.size(), para);
    return x;
  };
  // Case 1 is intact. Case 2 edits the total. Case 3 turns the last tpAmb from 2 into 1. Case 4
  // changes the QR address: its row stays confirmed, yet preview and send are still refused.
  const struct Caso {
    int numero;
    std::string de, para;
    bool ultima;
    bool confirmada;
    const char* motivo;  // of the refusal
  } casos[] = {
      {1, "", "", false, true, ""},
      {2, "<vNF>100.00</vNF>", "<vNF>1.00</vNF>", false, false, "foi alterado depois de assinado"},
      {3, "<tpAmb>2</tpAmb>", "<tpAmb>1</tpAmb>", true, false, "protocolo de outro ambiente"},
      {4, "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica", "https://golpe.example/x",
       false, true, "não é o endereço de consulta"},
  };
  for (const Caso& c : casos) {
    const std::string arquivo = (pasta / (std::to_string(c.numero) + ".xml")).string();
    GravarNota(arquivo, {.numero = c.numero});
    // Each case's file is first written intact by GravarNota and then edited in place.
    if (!c.de.empty()) core::GravarArquivo(arquivo, trocar(LerArquivo(arquivo), c.de, c.para, c.ultima));
  }
  amb.dialogos->pasta = pasta.string();
  amb.dialogos->texto = "cliente@exemplo.com.br";
  TdtmNFE dm;
  TfrmNFE f(dm);
  Menu(f, "Carregar Notas Fiscais");
  ASSERT_EQ(dm.FscNFe.NotasFiscais().Count(), 4);
  ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
  f.chkEmitida->setChecked(false);
  f.Filtrar();
  dm.FscMail.SetHost("127.0.0.1");
  dm.FscMail.SetPort("1");  // nothing may be sent: no server is needed
  dm.FscMail.UseThread = false;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.numero);
    ASSERT_TRUE(dm.tblNotasFiscais.Localizar("ID_NOTA", c.numero));
    EXPECT_EQ(dm.tblNotasFiscais.Valor("TP_CONFIRMADA").toBool(), c.confirmada);
    // An unconfirmed row shows an empty protocol, and a confirmed one shows its protocol.
    EXPECT_EQ(dm.tblNotasFiscais.Texto("CD_PROTOCOLO").empty(), !c.confirmada);
    // The intact invoice is not previewed or sent here.
    if (c.motivo[0] == '\0') continue;
    const std::string chave = dm.tblNotasFiscais.Texto("CD_CHAVE");
    const std::size_t erros = amb.dialogos->erros.size();
    {
      SaidaGravada saida(dm);
      f.btnImprimir->click();
      EXPECT_TRUE(saida.notas.empty());
    }
    f.btnEnviar->click();
    // Two errors per changed invoice, one from the preview and one from the send, each naming the
    // key and the reason.
    ASSERT_EQ(amb.dialogos->erros.size(), erros + 2);
    for (std::size_t i = erros; i < erros + 2; ++i) {
      EXPECT_NE(amb.dialogos->erros[i].find(chave), std::string::npos) << amb.dialogos->erros[i];
      EXPECT_NE(amb.dialogos->erros[i].find(c.motivo), std::string::npos) << amb.dialogos->erros[i];
    }
    EXPECT_FALSE(fs::exists(amb.pasta / "pdf" / (chave + "-nfe.pdf")));
  }
}

// Runs the whole program through ExecutarPrograma with its flag set to true and expects exit code
// 0 with no error box.
TEST(frmNFE, ProgramaAbreEFechaSemTela) {
  AmbienteDoPrograma amb;
  EXPECT_EQ(app::ExecutarPrograma(Aplicacao(), true), 0);
  EXPECT_TRUE(amb.dialogos->erros.empty());
}

}  // namespace
}  // namespace fiscorra::test
