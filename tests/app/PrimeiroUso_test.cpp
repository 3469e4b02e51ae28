// What a new operator meets in the first hour, played on the real window with the keyboard and
// the mouse as the operator plays it: the settings dialog keeps what was typed, messages say
// what happened in Portuguese, a load starts on the first row and stops when the window closes,
// and a mail handed over without a final reply is not reported as refused.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Programa.h"
#include "app/cadConfiguracoes.h"
#include "app/dmNFE.h"
#include "app/frmNFE.h"
#include "core/FscValidador.h"
#include "platform/relatorio/RelatorioBandas.h"
#include "tests/app/AppTeste.h"
#include "tests/mail/ServidorSmtpRoteiro.h"

namespace fiscorra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using app::TcadConfiguracoes;
using app::TdtmNFE;
using app::TfrmNFE;

// The window shown and active, so that its shortcuts answer the keyboard.
void Mostrar(QWidget& janela) {
  janela.show();
  janela.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
}

QPushButton* Botao(QWidget& janela, const QString& texto) {
  for (auto* b : janela.findChildren<QPushButton*>())
    if (b->text() == texto) return b;
  ADD_FAILURE() << "no button " << texto.toStdString();
  return nullptr;
}

// Types into a field as the operator does: a click into it, the old text selected and replaced.
void Digitar(QLineEdit* campo, const QString& texto) {
  QTest::mouseClick(campo, Qt::LeftButton);
  campo->selectAll();
  QTest::keyClicks(campo, texto);
}

// Runs Qt's event loop until `pronto` holds or `limite` passes; false on time-out.
bool RodarAte(const std::function<bool()>& pronto, std::chrono::milliseconds limite) {
  QElapsedTimer t;
  t.start();
  while (!pronto()) {
    if (t.elapsed() > limite.count()) return false;
    QTest::qWait(20);
  }
  return true;
}

// An environment variable set for the life of the object.
class Variavel {
 public:
  Variavel(const char* nome, const std::string& valor) : nome_(nome) {
    if (const char* v = std::getenv(nome)) antes_ = v, tinha_ = true;
    setenv(nome, valor.c_str(), 1);
  }
  ~Variavel() {
    if (tinha_) setenv(nome_, antes_.c_str(), 1);
    else unsetenv(nome_);
  }

 private:
  const char* nome_;
  std::string antes_;
  bool tinha_ = false;
};

// A folder of invoices, one file per number, that the folder picker answers with.
fs::path PastaDeNotas(AmbienteDoPrograma& amb, const std::vector<int>& numeros, const std::string& nome = "notas") {
  const fs::path notas = amb.pasta / nome;
  fs::create_directories(notas);
  for (int n : numeros) GravarNota((notas / ("n" + std::to_string(n) + ".xml")).string(), {.numero = n});
  amb.dialogos->pasta = notas.string();
  return notas;
}

// The window shown and its folder loaded as the operator does it: Ctrl+O.
void CarregarComCtrlO(TfrmNFE& f) {
  Mostrar(f);
  QTest::keyClick(&f, Qt::Key_O, Qt::ControlModifier);
}

void Perfil(TdtmNFE& dm, const char* nome, const char* uf) {
  auto& t = dm.tblConfiguracoes;
  t.Incluir();
  t.DefinirValor("TX_EMITENTE", nome);
  t.DefinirValor("TX_CNPJ", "78.393.592/0001-46");
  t.DefinirValor("TX_UF", uf);
  t.DefinirValor("TP_AMBIENTE", 2);
  t.Gravar();
}

// ---------------------------------------------------------------------------------------------
// Settings: Enter keeps, nothing typed is lost.

TEST(PrimeiroUso, EnterNumCampoDasConfiguracoesGravaOEmitenteEmEdicao) {
  AmbienteDoPrograma amb;
  TdtmNFE dm;
  Perfil(dm, "Loja Um", "SP");
  Perfil(dm, "Loja Dois", "RJ");
  ASSERT_EQ(dm.tblConfiguracoes.Posicao(), 1);
  TcadConfiguracoes dlg(dm, nullptr);
  Mostrar(dlg);
  // A default button would take Enter away from the fields.
  for (auto* b : dlg.findChildren<QPushButton*>()) EXPECT_FALSE(b->autoDefault() || b->isDefault()) << b->text().toStdString();

  Digitar(dlg.edtEmitente, "Loja Dois Filial");
  QTest::keyClick(dlg.edtEmitente, Qt::Key_Return);
  EXPECT_EQ(dm.tblConfiguracoes.Posicao(), 1);  // not moved to the first profile
  EXPECT_EQ(dlg.edtEmitente->text().toStdString(), "Loja Dois Filial");
  EXPECT_EQ(dm.tblConfiguracoes.Texto("TX_EMITENTE"), "Loja Dois Filial");

  // Enter on the keypad, in the state's list.
  dlg.cbUF->setFocus();
  QTest::keyClick(dlg.cbUF, Qt::Key_Down);  // from RJ to the next state of the list, RN
  EXPECT_EQ(dlg.cbUF->currentText().toStdString(), "RN");
  QTest::keyClick(dlg.cbUF, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(dm.tblConfiguracoes.Texto("TX_UF"), "RN");
  EXPECT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();

  // Kept in the file: the next start has it.
  TdtmNFE depois;
  ASSERT_EQ(depois.tblConfiguracoes.Contagem(), 2);
  depois.tblConfiguracoes.IrPara(1);
  EXPECT_EQ(depois.tblConfiguracoes.Texto("TX_EMITENTE"), "Loja Dois Filial");
  EXPECT_EQ(depois.tblConfiguracoes.Texto("TX_UF"), "RN");
  depois.tblConfiguracoes.IrPara(0);
  EXPECT_EQ(depois.tblConfiguracoes.Texto("TX_EMITENTE"), "Loja Um");
}

// What was typed and not yet kept: moving to another profile keeps it, as the table keeps a row
// being edited; closing asks, and keeps or drops it as answered.
TEST(PrimeiroUso, ConfiguracoesNaoPerdemODigitadoAoNavegarOuFechar) {
  AmbienteDoPrograma amb;
  TdtmNFE dm;
  Perfil(dm, "Loja Um", "SP");
  Perfil(dm, "Loja Dois", "RJ");
  TcadConfiguracoes dlg(dm, nullptr);
  Mostrar(dlg);
  Digitar(dlg.edtEmitente, "Loja Dois Centro");
  QTest::mouseClick(Botao(dlg, "|<"), Qt::LeftButton);
  EXPECT_EQ(dlg.edtEmitente->text().toStdString(), "Loja Um");
  dm.tblConfiguracoes.IrPara(1);
  EXPECT_EQ(dm.tblConfiguracoes.Texto("TX_EMITENTE"), "Loja Dois Centro");
  dm.tblConfiguracoes.IrPara(0);

  struct Caso {
    app::TDecisaoAlteracoes responde;
    bool fecha;
    const char* fica;
  } casos[] = {{app::TDecisaoAlteracoes::Cancelar, false, "Loja Um"},
               {app::TDecisaoAlteracoes::Descartar, true, "Loja Um"},
               {app::TDecisaoAlteracoes::Salvar, true, "Loja Um Matriz"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(static_cast<int>(c.responde));
    TcadConfiguracoes d(dm, nullptr);
    Mostrar(d);
    Digitar(d.edtEmitente, "Loja Um Matriz");
    amb.dialogos->decisoes.clear();
    amb.dialogos->respostaDecisao = c.responde;
    QTest::keyClick(d.edtEmitente, Qt::Key_Escape);
    ASSERT_EQ(amb.dialogos->decisoes.size(), 1u);
    EXPECT_EQ(amb.dialogos->decisoes[0], "Configurações|O emitente \"Loja Um Matriz\" tem alterações não gravadas.");
    EXPECT_EQ(d.isVisible(), !c.fecha);
    EXPECT_EQ(dm.tblConfiguracoes.Texto("TX_EMITENTE"), c.fica);
    if (c.fecha) {
      EXPECT_EQ(dm.tblConfiguracoes.Estado(), app::TEstadoTabela::dsNavegando);
    } else {
      // Back to the fields with what was typed, and it can still be kept.
      EXPECT_EQ(d.edtEmitente->text().toStdString(), "Loja Um Matriz");
      EXPECT_TRUE(d.EdicaoPendente());
    }
  }
  // Nothing typed: closing asks nothing.
  amb.dialogos->decisoes.clear();
  TcadConfiguracoes d(dm, nullptr);
  Mostrar(d);
  QTest::keyClick(&d, Qt::Key_Escape);
  EXPECT_TRUE(amb.dialogos->decisoes.empty());
  EXPECT_FALSE(d.isVisible());
  EXPECT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
}

// The program's own question box for changes not kept: "Salvar", "Descartar" and "Cancelar",
// where Enter and Escape both go back to the changes.
TEST(PrimeiroUso, PerguntaDasAlteracoesTemCancelarComoPadrao) {
  Aplicacao();
  struct Caso {
    const char* nome;
    std::function<void(QMessageBox&)> operador;
    app::TDecisaoAlteracoes resposta;
  } casos[] = {
      {"Enter", [](QMessageBox& m) { QTest::keyClick(&m, Qt::Key_Return); }, app::TDecisaoAlteracoes::Cancelar},
      {"Escape", [](QMessageBox& m) { QTest::keyClick(&m, Qt::Key_Escape); }, app::TDecisaoAlteracoes::Cancelar},
      {"Descartar", [](QMessageBox& m) { QTest::mouseClick(Botao(m, "Descartar"), Qt::LeftButton); },
       app::TDecisaoAlteracoes::Descartar},
      {"Salvar", [](QMessageBox& m) { QTest::mouseClick(Botao(m, "Salvar"), Qt::LeftButton); },
       app::TDecisaoAlteracoes::Salvar},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::vector<std::string> botoes;
    std::string padrao;
    QTimer::singleShot(0, [&] {
      auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(caixa, nullptr);
      for (auto* b : caixa->buttons()) botoes.push_back(b->text().toStdString());
      if (caixa->defaultButton()) padrao = caixa->defaultButton()->text().toStdString();
      c.operador(*caixa);
    });
    EXPECT_EQ(app::TDialogosQt().DecidirAlteracoes("Configurações", "O emitente \"X\" tem alterações não gravadas."),
              c.resposta);
    std::sort(botoes.begin(), botoes.end());
    EXPECT_EQ(botoes, (std::vector<std::string>{"Cancelar", "Descartar", "Salvar"}));
    EXPECT_EQ(padrao, "Cancelar");
  }
}

// A first start: the fields take the company at once; "...", "+" and "Gravar" keep what was typed.
TEST(PrimeiroUso, PrimeiraPartidaOEmitenteDigitadoEGravadoSemPassoAMais) {
  struct Caso {
    const char* nome;
    const char* antes;  // button pressed between typing and "Gravar"
  } casos[] = {{"direto", nullptr}, {"certificado cancelado", "..."}, {"mais", "+"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteDoPrograma amb;
    Variavel loja("FSC_CERTSTORE", (amb.pasta / "certstore").string());  // an empty store
    TdtmNFE dm;
    ASSERT_TRUE(dm.tblConfiguracoes.Vazia());
    TcadConfiguracoes dlg(dm, nullptr);
    Mostrar(dlg);
    Digitar(dlg.edtEmitente, "Mercearia Boa Vista");
    QTest::mouseClick(dlg.edtCNPJ, Qt::LeftButton);
    dlg.edtCNPJ->setCursorPosition(0);
    QTest::keyClicks(dlg.edtCNPJ, "78393592000146");
    dlg.cbUF->setCurrentText("SP");
    dlg.cbAmbiente->setCurrentIndex(1);
    // "Certificado" is chosen with "..." and "Validade" comes from it: neither takes typing.
    for (QLineEdit* soLeitura : {dlg.edtCertificado, dlg.edtValidade}) {
      QTest::mouseClick(soLeitura, Qt::LeftButton);
      QTest::keyClicks(soLeitura, "ZZ 01/01/2030");
      EXPECT_EQ(soLeitura->text().toStdString(), "");
    }
    if (c.antes) QTest::mouseClick(Botao(dlg, c.antes), Qt::LeftButton);  // the picker cancels
    EXPECT_EQ(dlg.edtEmitente->text().toStdString(), "Mercearia Boa Vista");
    QTest::mouseClick(Botao(dlg, "Gravar"), Qt::LeftButton);
    EXPECT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
    ASSERT_EQ(dm.tblConfiguracoes.Contagem(), 1);
    EXPECT_EQ(dm.tblConfiguracoes.Texto("TX_EMITENTE"), "Mercearia Boa Vista");
    EXPECT_EQ(dm.tblConfiguracoes.Texto("TX_CNPJ"), "78.393.592/0001-46");
    EXPECT_EQ(dm.tblConfiguracoes.Texto("CD_CERTIFICADO"), "");
    EXPECT_EQ(dm.AmbienteDaConfiguracao(), "Homologação");
    EXPECT_EQ(dlg.lstEmitentes->count(), 1);
    EXPECT_TRUE(fs::exists(amb.Dados()));
  }
}

// The CNPJ as an operator enters it: a click anywhere in the empty field and typing (lower case
// too), or a paste with its punctuation, fills it; one cut short or mistyped is said and not
// kept, the fields keeping what was typed, and the list still marks the profile being edited.
TEST(PrimeiroUso, CNPJDigitadoDepoisDeUmCliqueOuColadoEOInvalidoNaoGravado) {
  AmbienteDoPrograma amb;
  TdtmNFE dm;
  Perfil(dm, "Loja Um", "SP");
  TcadConfiguracoes dlg(dm, nullptr);
  Mostrar(dlg);
  struct Caso {
    const char* como;
    QString texto;
    bool colar;
  } casos[] = {
      {"typed after a click", "12abc34501de35", false},
      {"pasted with its punctuation", "12.abc.345/01de-35", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    dlg.edtCNPJ->clear();
    QTest::mouseClick(dlg.edtCNPJ, Qt::LeftButton);  // the field's middle, past its blanks
    if (c.colar) {
      QApplication::clipboard()->setText(c.texto);
      QTest::keyClick(dlg.edtCNPJ, Qt::Key_V, Qt::ControlModifier);
    } else {
      QTest::keyClicks(dlg.edtCNPJ, c.texto);
    }
    EXPECT_EQ(dlg.edtCNPJ->text().toStdString(), "12.ABC.345/01DE-35");
  }

  Perfil(dm, "Loja Dois", "RJ");
  dlg.Atualizar();
  struct Invalido {
    const char* digitado;
    const char* erro;
  } invalidos[] = {
      {"12345", "O CNPJ \"12345\" não é válido: um CNPJ tem 14 caracteres. O emitente não foi gravado; corrija "
                "o CNPJ ou deixe-o em branco."},
      {"12ABC34501DE36", "O CNPJ \"12.ABC.345/01DE-36\" não é válido: CNPJ inválido. O emitente não foi gravado; "
                         "corrija o CNPJ ou deixe-o em branco."},
  };
  for (const auto& c : invalidos) {
    SCOPED_TRACE(c.digitado);
    amb.dialogos->erros.clear();
    dlg.edtCNPJ->clear();
    QTest::mouseClick(dlg.edtCNPJ, Qt::LeftButton);
    QTest::keyClicks(dlg.edtCNPJ, c.digitado);
    QTest::keyClick(dlg.edtCNPJ, Qt::Key_Return);
    ASSERT_EQ(amb.dialogos->erros.size(), 1u);
    EXPECT_EQ(amb.dialogos->erros[0], c.erro);
    // Moving to the other profile keeps nothing either, and stays.
    dlg.lstEmitentes->setCurrentRow(0);
    EXPECT_EQ(amb.dialogos->erros.size(), 2u);
    EXPECT_EQ(dlg.lstEmitentes->currentRow(), 1);
    EXPECT_EQ(dm.tblConfiguracoes.Posicao(), 1);
    EXPECT_EQ(dm.tblConfiguracoes.Texto("TX_CNPJ"), "78.393.592/0001-46");
    EXPECT_EQ(core::CNPJCPFSemMascara(dlg.edtCNPJ->text().toStdString()), c.digitado);
  }
  // Corrected, it is kept; left blank too.
  for (const char* cnpj : {"12ABC34501DE35", ""}) {
    dlg.edtCNPJ->clear();
    QTest::mouseClick(dlg.edtCNPJ, Qt::LeftButton);
    QTest::keyClicks(dlg.edtCNPJ, cnpj);
    QTest::keyClick(dlg.edtCNPJ, Qt::Key_Return);
    EXPECT_EQ(core::CNPJCPFSemMascara(dm.tblConfiguracoes.Texto("TX_CNPJ")), cnpj);
  }
  EXPECT_EQ(dm.tblConfiguracoes.Texto("TX_EMITENTE"), "Loja Dois");
}

// ---------------------------------------------------------------------------------------------
// Messages.

TEST(PrimeiroUso, SemCertificadoAsChamadasDizemQueNenhumFoiEscolhido) {
  AmbienteDoPrograma amb;
  PastaDeNotas(amb, {10});
  TdtmNFE dm;
  TfrmNFE f(dm);
  CarregarComCtrlO(f);
  ASSERT_EQ(dm.tblNotasFiscais.Contagem(), 1);
  const std::function<void()> acoes[] = {[&] { Menu(f, "Verificar Conexão"); },
                                         [&] { QTest::mouseClick(f.btnConsultar, Qt::LeftButton); }};
  for (const auto& acao : acoes) {
    amb.dialogos->erros.clear();
    acao();
    ASSERT_EQ(amb.dialogos->erros.size(), 1u);
    EXPECT_EQ(amb.dialogos->erros[0], "Nenhum certificado escolhido (Cadastro > Configurações)");
    EXPECT_TRUE(amb.dialogos->informacoes.empty()) << amb.dialogos->informacoes.front();
  }
}

// Files that are not well-formed XML are said so in Portuguese: a file cut short and a misnested
// end tag in the operator's words, not in the XML library's English.
TEST(PrimeiroUso, ErrosDeCargaEmPortugues) {
  AmbienteDoPrograma amb;
  const fs::path notas = amb.pasta / "notas";
  fs::create_directories(notas);
  GravarNota((notas / "boa.xml").string(), {.numero = 10});
  const std::string inteira = LerArquivo(notas / "boa.xml");
  const auto qr = inteira.find("<qrCode>");
  ASSERT_NE(qr, std::string::npos);
  core::GravarArquivo((notas / "cortada.xml").string(), inteira.substr(0, qr + 30));
  std::string trocada = inteira;
  trocada.replace(trocada.find("</xNome>"), 8, "</xNomx>");
  core::GravarArquivo((notas / "mal-formada.xml").string(), trocada);
  amb.dialogos->pasta = notas.string();
  TdtmNFE dm;
  TfrmNFE f(dm);
  Mostrar(f);
  QTest::keyClick(&f, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(dm.tblNotasFiscais.Contagem(), 1);
  ASSERT_EQ(amb.dialogos->erros.size(), 1u);
  const std::string& erro = amb.dialogos->erros[0];
  struct Caso {
    const char* arquivo;
    const char* diz;
  } casos[] = {
      {"cortada.xml", "o texto acaba com o elemento <"},
      {"mal-formada.xml", "o elemento <xNome> é fechado por </xNomx>"},
  };
  for (const auto& c : casos) {
    const auto p = erro.find(std::string("\n") + c.arquivo + ": XML mal formado na linha ");
    ASSERT_NE(p, std::string::npos) << erro;
    std::string linha = erro.substr(p + 1);
    linha = linha.substr(0, linha.find('\n'));
    SCOPED_TRACE(linha);
    EXPECT_NE(linha.find(c.diz), std::string::npos);
    for (const char* ingles : {"Premature", "mismatch", "tag", "line"}) EXPECT_EQ(linha.find(ingles), std::string::npos) << ingles;
  }
  EXPECT_NE(erro.find("ainda aberto (arquivo cortado ou incompleto)"), std::string::npos) << erro;
}

// ---------------------------------------------------------------------------------------------
// Loading.

TEST(PrimeiroUso, DepoisDaCargaAPrimeiraLinhaEAAtual) {
  AmbienteDoPrograma amb;
  PastaDeNotas(amb, {6, 3, 9, 1, 10, 4, 7, 2, 8, 5});
  TdtmNFE dm;
  TfrmNFE f(dm);
  CarregarComCtrlO(f);
  ASSERT_EQ(dm.tblNotasFiscais.Contagem(), 10);
  EXPECT_EQ(f.grdNotasFiscais->currentIndex().row(), 0);
  EXPECT_EQ(f.grdNotasFiscais->model()->index(0, 0).data().toInt(), 1);
  EXPECT_EQ(dm.tblNotasFiscais.Inteiro("ID_NOTA"), 1);
  // "Visualizar" prints the first row's receipt.
  struct Saida : platform::TSaidaRelatorio {
    Saida() { platform::DefinirSaidaRelatorio(this); }
    ~Saida() override { platform::DefinirSaidaRelatorio(nullptr); }
    void Visualizar(const platform::TRelatorioBandas& r) override { titulos.push_back(r.Titulo); }
    void Imprimir(const platform::TRelatorioBandas& r, bool) override { Visualizar(r); }
    std::vector<std::string> titulos;
  } saida;
  QTest::mouseClick(f.btnImprimir, Qt::LeftButton);
  ASSERT_EQ(saida.titulos.size(), 1u) << (amb.dialogos->erros.empty() ? "" : amb.dialogos->erros[0]);
  EXPECT_EQ(saida.titulos[0].rfind(dm.tblNotasFiscais.Texto("CD_CHAVE"), 0), 0u) << saida.titulos[0];
  EXPECT_EQ(dm.tblNotasFiscais.Texto("CD_CHAVE").substr(25, 9), "000000001");
  // A key down the list moves the current row, as before.
  QTest::keyClick(f.grdNotasFiscais, Qt::Key_Down);
  EXPECT_EQ(dm.tblNotasFiscais.Inteiro("ID_NOTA"), 2);
}

// A load shows what it does in the window's status bar: the folder, a bar counting its files
// and a total marked as partial until the last file; its end says how it ended.
TEST(PrimeiroUso, CargaMostraOProgressoNaBarraDeStatusEDizComoTerminou) {
  AmbienteDoPrograma amb;
  constexpr int kNotas = 24;
  std::vector<int> numeros(kNotas);
  std::iota(numeros.begin(), numeros.end(), 1);
  const fs::path notas = PastaDeNotas(amb, numeros);
  core::GravarArquivo((notas / "cortada.xml").string(), "<NFe><infNFe");
  TdtmNFE dm;
  TfrmNFE f(dm);
  f.IntervaloDaCarga = 0;  // every file shows, so the test sees each step
  Mostrar(f);
  struct Visto {
    bool barra;
    int valor, maximo;
    std::string mensagem, total;
  };
  std::vector<Visto> vistos;
  QTimer olhar;  // runs between the files, as the window's own events do
  QObject::connect(&olhar, &QTimer::timeout, [&] {
    vistos.push_back({f.StatusProgresso->isVisible(), f.StatusProgresso->value(), f.StatusProgresso->maximum(),
                      f.StatusMensagem->text().toStdString(), f.lblTotal->text().toStdString()});
  });
  olhar.start(0);
  QTest::keyClick(&f, Qt::Key_O, Qt::ControlModifier);
  olhar.stop();
  ASSERT_EQ(dm.tblNotasFiscais.Contagem(), kNotas);
  ASSERT_GE(vistos.size(), 3u);
  int anterior = 0;
  bool parcial = false;
  for (const Visto& v : vistos) {
    EXPECT_TRUE(v.barra);
    EXPECT_EQ(v.maximo, kNotas + 1);
    EXPECT_GE(v.valor, anterior);
    anterior = v.valor;
    EXPECT_EQ(v.mensagem, "Carregando a pasta " + notas.string() + "...");
    parcial = parcial || v.total.ends_with(" (parcial)");
  }
  EXPECT_GT(anterior, 1);
  EXPECT_TRUE(parcial);
  EXPECT_FALSE(f.StatusProgresso->isVisible());
  EXPECT_EQ(f.StatusMensagem->text().toStdString(),
            "Carga concluída: 25 arquivos lidos da pasta " + notas.string() +
                ", 24 notas na lista. 1 arquivo não pôde ser carregado.");
  EXPECT_EQ(f.lblTotal->text().toStdString(), "R$ 2.400,00");
  EXPECT_EQ(amb.dialogos->erros.size(), 1u);  // the file that failed, named
}

// The voiding confirmation names the numbers that go out: 4 and 7, never "from 4 to 7" over the
// authorised 5 and 6.
TEST(PrimeiroUso, ConfirmacaoDaInutilizacaoNomeiaOsNumerosEnviados) {
  AmbienteDoPrograma amb;
  PastaDeNotas(amb, {3, 5, 6, 8});
  TdtmNFE dm;
  Perfil(dm, "Loja Um", "SP");
  TfrmNFE f(dm);
  CarregarComCtrlO(f);
  ASSERT_EQ(f.memInutilizar->toPlainText().toStdString(), "NFC-e série 1 nº 4\nNFC-e série 1 nº 7\n");
  amb.dialogos->respostaConfirmar = false;
  QTest::mouseClick(f.btnInutilizar, Qt::LeftButton);
  ASSERT_EQ(amb.dialogos->confirmacoes.size(), 1u);
  EXPECT_NE(amb.dialogos->confirmacoes[0].find("\n- NFC-e (modelo 65) série 1: 2 números: 4 e 7\n"), std::string::npos)
      << amb.dialogos->confirmacoes[0];
}

// The export proposes a file named after the folder and the day, outside the invoice folder
// (here the user's home is that folder, documents inside it), and says where it wrote.
TEST(PrimeiroUso, ExportacaoPropoeArquivoForaDaPastaDasNotasEDizOndeGravou) {
  AmbienteDoPrograma amb;
  const fs::path notas = PastaDeNotas(amb, {10}, "loja");
  fs::create_directories(notas / "Documents");
  Variavel casa("HOME", notas.string());
  Variavel configuracao("XDG_CONFIG_HOME", (amb.pasta / "config").string());
  FixedClock relogio(core::CodificarDataHora(2025, 3, 7, 10, 0, 0));
  TdtmNFE dm;
  TfrmNFE f(dm);
  CarregarComCtrlO(f);
  ASSERT_EQ(dm.tblNotasFiscais.Contagem(), 1);
  amb.dialogos->respostaSalvar = false;
  QTest::keyClick(&f, Qt::Key_E, Qt::ControlModifier);
  ASSERT_EQ(amb.dialogos->salvamentos.size(), 1u);
  EXPECT_EQ(amb.dialogos->salvamentos[0], "XLS|*.xls|" + (amb.pasta / "notas-loja-2025-03-07.xls").string());
  EXPECT_FALSE(fs::exists(amb.pasta / "notas-loja-2025-03-07.xls"));  // cancelled: nothing written

  amb.dialogos->respostaSalvar = true;
  amb.dialogos->arquivo = (amb.pasta / "saida.xls").string();
  QTest::keyClick(&f, Qt::Key_E, Qt::ControlModifier);
  EXPECT_TRUE(fs::exists(amb.pasta / "saida.xls"));
  EXPECT_EQ(f.StatusMensagem->text().toStdString(), "Planilha gravada em " + (amb.pasta / "saida.xls").string() + " (1 nota).");
  EXPECT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
}

// Closing the window during a long load stops it at the next file: the program ends at once.
TEST(PrimeiroUso, FecharDuranteACargaParaEEncerraOPrograma) {
  AmbienteDoPrograma amb;
  const fs::path notas = amb.pasta / "notas";
  fs::create_directories(notas);
  GravarNota((notas / "modelo.xml").string(), {.numero = 10});
  constexpr int kArquivos = 3000;
  for (int i = 0; i < kArquivos; ++i) fs::copy_file(notas / "modelo.xml", notas / ("c" + std::to_string(i) + ".xml"));
  amb.dialogos->pasta = notas.string();

  QApplication& aplicacao = Aplicacao();
  int lidosAoFechar = -1, lidosAoFim = -1;
  bool carregou = false;
  QElapsedTimer desdeOFechamento;
  QTimer::singleShot(0, [&] {
    TfrmNFE* janela = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* j = dynamic_cast<TfrmNFE*>(w); j && j->isVisible()) janela = j;
    ASSERT_NE(janela, nullptr);
    // What the load read by the time the window went (the data module outlives the window).
    TdtmNFE* dm = &janela->Dm();
    QObject::connect(janela, &QObject::destroyed, [&, dm] { lidosAoFim = dm->FscNFe.NotasFiscais().Count(); });
    // Closed by the operator while the load reads: once it has read a file (a fixed delay let
    // a fast build finish the load first).
    auto* vigia = new QTimer(janela);
    QObject::connect(vigia, &QTimer::timeout, janela, [&, janela, vigia] {
      if (janela->Dm().FscNFe.NotasFiscais().Count() == 0) return;
      vigia->stop();
      lidosAoFechar = janela->Dm().FscNFe.NotasFiscais().Count();
      desdeOFechamento.start();
      janela->close();
    });
    vigia->start(1);
    janela->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(janela));
    QTest::keyClick(janela, Qt::Key_O, Qt::ControlModifier);
    carregou = true;
  });
  QTimer guarda;  // a program that never ends fails the test instead of hanging it
  guarda.setSingleShot(true);
  QObject::connect(&guarda, &QTimer::timeout, &aplicacao, [&aplicacao] { aplicacao.exit(3); });
  guarda.start(120000);
  EXPECT_EQ(app::ExecutarPrograma(aplicacao), 0);
  const qint64 ms = desdeOFechamento.isValid() ? desdeOFechamento.elapsed() : -1;
  EXPECT_TRUE(carregou);
  ASSERT_GE(lidosAoFechar, 0) << "the window was not closed during the load";
  EXPECT_LT(lidosAoFechar, kArquivos) << "the load ended before the close: make it longer";
  // Not one file more was read once the window was closed.
  EXPECT_EQ(lidosAoFim, lidosAoFechar);
  EXPECT_GE(ms, 0);
  EXPECT_LT(ms, 2000) << "the program went on for " << ms << " ms after its window was closed";
  EXPECT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
  EXPECT_TRUE(amb.dialogos->informacoes.empty()) << amb.dialogos->informacoes.front();
}

// ---------------------------------------------------------------------------------------------
// Mail.

// A loopback server that takes the whole message (354, then every line up to the final dot)
// and then, instead of its final reply, closes the connection or says nothing.
ServidorSmtpRoteiro::Roteiro RoteiroSemRespostaFinal(bool fecha) {
  return [fecha](SessaoSmtpRoteiro& s) {
    if (!s.Enviar("220 roteiro.test ESMTP\r\n")) return;
    std::string linha;
    bool dados = false;
    while (s.LerLinha(linha)) {
      if (dados) {
        if (linha != ".") continue;
        if (fecha) return;
        s.Pausa(10s);
        return;
      }
      const bool data = linha.rfind("DATA", 0) == 0;
      if (!s.Enviar(data ? "354 Go ahead\r\n" : "250 OK\r\n")) return;
      dados = data;
    }
  };
}

TEST(PrimeiroUso, EmailEntregueAoServidorSemRespostaFinalPodeTerSidoEntregue) {
  AmbienteDoPrograma amb;
  const fs::path notas = amb.pasta / "notas";
  fs::create_directories(notas);
  GravarNota((notas / "a.xml").string(), {.numero = 10});
  amb.dialogos->pasta = notas.string();
  amb.dialogos->texto = "cliente@exemplo.com.br";
  struct Caso {
    bool fecha;
    const char* porque;
  } casos[] = {{true, "a conexão foi encerrada pelo servidor"}, {false, "o servidor não respondeu no tempo limite"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.porque);
    ServidorSmtpRoteiro servidor(RoteiroSemRespostaFinal(c.fecha));
    TdtmNFE dm;
    TfrmNFE f(dm);
    Mostrar(f);
    QTest::keyClick(&f, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(dm.tblNotasFiscais.Contagem(), 1);
    dm.FscNFeDANFCeBanded.SetPathPDF((amb.pasta / "pdf").string());
    dm.FscMail.SetHost("127.0.0.1");
    dm.FscMail.SetPort(servidor.Porta());
    dm.FscMail.From = "nfe@fiscorra.test";
    dm.FscMail.TimeOut = 1500;
    amb.dialogos->erros.clear();
    QTest::mouseClick(f.btnEnviar, Qt::LeftButton);
    ASSERT_TRUE(RodarAte([&] { return !amb.dialogos->erros.empty(); }, 20s));
    EXPECT_TRUE(RodarAte([] { return mail::AguardarEnviosEmSegundoPlano(0); }, 10s));
    EXPECT_EQ(amb.dialogos->erros[0],
              std::string("E-mail da NFC-e nº 10 para cliente@exemplo.com.br:\n"
                          "O e-mail pode ter sido entregue: a mensagem foi passada inteira ao servidor de e-mail, mas "
                          "ele não confirmou o recebimento (") +
                  c.porque + "). Confira com o destinatário antes de enviar de novo.");
    EXPECT_EQ(servidor.Conexoes(), 1);  // never sent twice
  }
}

// A mail server that accepts the connection and says nothing: while the send waits the status
// bar says which invoice goes to whom; the wait is the one set in fiscorra.ini, and its end names
// the invoice and the recipient.
TEST(PrimeiroUso, EmailParaServidorMudoMostraOEnvioENomeiaNotaEDestinatario) {
  AmbienteDoPrograma amb;
  // Listening on loopback, never reading nor writing: the kernel completes the connection.
  const int mudo = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(mudo, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t tamanho = sizeof endereco;
  ASSERT_EQ(::bind(mudo, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
  ASSERT_EQ(::listen(mudo, 8), 0);
  ASSERT_EQ(::getsockname(mudo, reinterpret_cast<sockaddr*>(&endereco), &tamanho), 0);
  struct Fechar {
    int s;
    ~Fechar() { ::close(s); }
  } fechar{mudo};
  core::GravarArquivo((amb.pasta / "fiscorra.ini").string(),
                      "[Email]\r\nHost=127.0.0.1\r\nPort=" + std::to_string(ntohs(endereco.sin_port)) +
                          "\r\nFrom=nfe@fiscorra.test\r\nTimeOut=1\r\n");
  PastaDeNotas(amb, {10});
  amb.dialogos->texto = "cliente@exemplo.com.br";
  TdtmNFE dm;
  EXPECT_EQ(dm.FscMail.TimeOut, 1000);
  TfrmNFE f(dm);
  CarregarComCtrlO(f);
  dm.FscNFeDANFCeBanded.SetPathPDF((amb.pasta / "pdf").string());
  QElapsedTimer tempo;
  tempo.start();
  QTest::mouseClick(f.btnEnviar, Qt::LeftButton);
  EXPECT_EQ(f.StatusMensagem->text().toStdString(), "Enviando e-mail da NFC-e nº 10 para cliente@exemplo.com.br...");
  EXPECT_TRUE(f.StatusProgresso->isVisible());
  ASSERT_TRUE(RodarAte([&] { return !amb.dialogos->erros.empty(); }, 20s));
  EXPECT_TRUE(RodarAte([] { return mail::AguardarEnviosEmSegundoPlano(0); }, 10s));
  EXPECT_LT(tempo.elapsed(), 15000);
  const std::string& erro = amb.dialogos->erros[0];
  EXPECT_EQ(erro.rfind("E-mail da NFC-e nº 10 para cliente@exemplo.com.br:\nNão foi possível enviar o e-mail: ", 0), 0u)
      << erro;
  EXPECT_EQ(f.StatusMensagem->text().toStdString(),
            "E-mail da NFC-e nº 10 para cliente@exemplo.com.br: Não foi possível enviar o e-mail.");
  EXPECT_FALSE(f.StatusProgresso->isVisible());
}

// With no mail server set, the error names the settings file where it is set, with its folder.
TEST(PrimeiroUso, EmailSemServidorNomeiaOArquivoComSuaPasta) {
  AmbienteDoPrograma amb;
  PastaDeNotas(amb, {10});
  amb.dialogos->texto = "cliente@exemplo.com.br";
  TdtmNFE dm;
  TfrmNFE f(dm);
  CarregarComCtrlO(f);
  dm.FscNFeDANFCeBanded.SetPathPDF((amb.pasta / "pdf").string());
  QTest::mouseClick(f.btnEnviar, Qt::LeftButton);
  ASSERT_TRUE(RodarAte([&] { return !amb.dialogos->erros.empty(); }, 20s));
  EXPECT_TRUE(RodarAte([] { return mail::AguardarEnviosEmSegundoPlano(0); }, 10s));
  EXPECT_EQ(amb.dialogos->erros[0], "E-mail da NFC-e nº 10 para cliente@exemplo.com.br:\n"
                                    "Não foi possível enviar o e-mail: o servidor de e-mail não está configurado (arquivo " +
                                        (amb.pasta / "fiscorra.ini").string() + ", seção [Email], chave Host).");
}

}  // namespace
}  // namespace fiscorra::test
