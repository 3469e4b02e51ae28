// Voiding as the operator does it: a folder loaded through the menu, "Inutilizar" pressed on the
// main window, the program's own configuration (certificate store, WinINet-style transport) with
// the company's A1 certificate in its store, and a loopback SEFAZ stand-in over HTTPS that keeps
// every request it receives. What is checked is exactly which (model, series, number, CNPJ)
// requests go out, and that none does for a number that is not a real gap of that issuer's
// series, nor under another company's CNPJ.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "app/Numeracao.h"
#include "app/cadConfiguracoes.h"
#include "app/dmNFE.h"
#include "app/frmNFE.h"
#include "core/FscDFeUtil.h"
#include "tests/app/AppTeste.h"
#include "tests/app/SefazTeste.h"
#include "webservices/servicos/FscNFeWebServices.h"

namespace fiscorra::test {
namespace {

namespace fs = std::filesystem;
using app::TdtmNFE;
using app::TfrmNFE;

constexpr const char* kCnpjOutra = "11222333000181";

std::string Memo(const QPlainTextEdit* m) { return m->toPlainText().toStdString(); }

// The warnings Qt prints while the object lives ("QString::arg: 1 argument(s) missing"), from
// any thread.
class AvisosDoQt {
 public:
  AvisosDoQt() {
    const std::lock_guard trava(Trava());
    Textos().clear();
    anterior_ = qInstallMessageHandler([](QtMsgType tipo, const QMessageLogContext&, const QString& texto) {
      const std::lock_guard trava(Trava());
      if (tipo != QtDebugMsg && tipo != QtInfoMsg) Textos() += texto.toStdString() + "\n";
    });
  }
  ~AvisosDoQt() { qInstallMessageHandler(anterior_); }
  std::string Texto() const {
    const std::lock_guard trava(Trava());
    return Textos();
  }

 private:
  static std::mutex& Trava() {
    static std::mutex m;
    return m;
  }
  static std::string& Textos() {
    static std::string t;
    return t;
  }
  QtMessageHandler anterior_;
};

using Pedido = PedidoDeInutilizacao;

// The program with its data folder, the company's certificate in its store and the SEFAZ
// stand-in.
class ProgramaComSefaz : public SefazDeTeste {
 public:
  ~ProgramaComSefaz() {
    janela.reset();
    dm.reset();
  }

  // The program starts, with the service table at the stand-in (`caminho`: its route).
  void Iniciar(const std::string& caminho = "/sefaz/inutilizacao") {
    dm = std::make_unique<TdtmNFE>();
    janela = std::make_unique<TfrmNFE>(*dm);
    janela->Pausar = [](int) {};
    Apontar(*dm, caminho);
  }

  void Perfil(const std::string& emitente, const std::string& cnpj, const std::string& uf = "SP", int ambiente = 2) {
    auto& t = dm->tblConfiguracoes;
    t.Incluir();
    t.DefinirValor("TX_EMITENTE", QString::fromStdString(emitente));
    t.DefinirValor("TX_CNPJ", QString::fromStdString(app::FormatarCNPJ(cnpj)));
    t.DefinirValor("CD_CERTIFICADO", QString::fromStdString(serieCertificado));
    t.DefinirValor("TX_UF", QString::fromStdString(uf));
    t.DefinirValor("TP_AMBIENTE", ambiente);
    t.Gravar();
  }

  // A folder of documents, loaded through the menu.
  fs::path Pasta(const std::vector<NotaDeTeste>& notas) {
    const fs::path pasta = amb.pasta / ("notas" + std::to_string(++pastas_));
    fs::create_directories(pasta);
    for (const auto& n : notas)
      GravarNota((pasta / (std::to_string(n.modelo) + "-" + (n.cnpj.empty() ? kCnpjLoja : n.cnpj) + "-" +
                           std::to_string(n.serie) + "-" + std::to_string(n.numero) + ".xml"))
                     .string(),
                 n);
    return pasta;
  }
  void Carregar(const fs::path& pasta) {
    amb.dialogos->pasta = pasta.string();
    Menu(*janela, "Carregar Notas Fiscais");
  }

  AmbienteDoPrograma amb;
  std::unique_ptr<TdtmNFE> dm;
  std::unique_ptr<TfrmNFE> janela;

 private:
  int pastas_ = 0;
};

// What a file that could not be read still tells: the numbers of the access keys in its name
// or text are no gaps, in either environment, but they never stretch a series past its last
// loaded document.
TEST(Inutilizacao, ChavesDeArquivosIlegiveisTiramFaltasSemEstenderASerie) {
  const auto chave = [](int numero, int serie = 1) {
    return core::MontarChaveAcesso(35, kCnpjLoja, serie, 43600, numero, 1, 12345678, 65);
  };
  app::TNumeracao n;
  const app::TSerieDoEmitente s1{kCnpjLoja, 35, 65, 1, 2};
  n.RegistrarDocumento(s1, 10);
  n.RegistrarDocumento(s1, 16);
  EXPECT_TRUE(n.RegistrarArquivoIlegivel("NFe" + chave(11) + "-nfe.xml", ""));
  EXPECT_TRUE(n.RegistrarArquivoIlegivel("x.xml", "<NFe><infNFe Id=\"NFe" + chave(13) + "\" versao=\"4.00\"><ide><cUF>3"));
  EXPECT_TRUE(n.RegistrarArquivoIlegivel("y.xml", "... " + chave(40) + " " + chave(14, 2) + " ..."));
  std::string errada = chave(15);
  errada.back() = errada.back() == '9' ? '0' : static_cast<char>(errada.back() + 1);  // check digit off
  EXPECT_FALSE(n.RegistrarArquivoIlegivel("z.xml", errada));
  n.Calcular(100);
  std::vector<std::string> linhas;
  for (const auto& f : n.Faltantes()) linhas.push_back(f.Linha);
  EXPECT_EQ(linhas, (std::vector<std::string>{"NFC-e série 1 nº 12", "NFC-e série 1 nº 14", "NFC-e série 1 nº 15"}));
  EXPECT_EQ(n.TotalDeFaltantes(), 3);
  ASSERT_NE(n.Localizar("  NFC-e  série 1   nº 14 "), nullptr);
  EXPECT_EQ(n.Localizar("NFC-e série 1 nº 14")->Serie, s1);
  EXPECT_EQ(n.Localizar("NFC-e série 1 nº 13"), nullptr);
  EXPECT_EQ(n.Localizar("14"), nullptr);
}

// Voided ranges overlapping one another and the unreadable files' numbers, holding a
// document's number, or millions wide: each number is taken once, and nothing past them.
TEST(Inutilizacao, FaixasInutilizadasTiramCadaNumeroUmaVez) {
  app::TNumeracao n;
  const app::TSerieDoEmitente s1{kCnpjLoja, 35, 65, 1, 2};
  for (int d : {10, 20, 2000000}) n.RegistrarDocumento(s1, d);
  n.RegistrarInutilizacao(s1, 12, 14);
  n.RegistrarInutilizacao(s1, 14, 16);
  n.RegistrarOcupado(s1, 16);
  n.RegistrarInutilizacao(s1, 19, 25);  // 20 is a document's
  n.RegistrarInutilizacao(s1, 21, 1999998);
  n.RegistrarInutilizacao(s1, 30, 20);  // no range
  n.RegistrarInutilizacao({kCnpjLoja, 35, 65, 2, 2}, 11, 11);  // another series's
  n.Calcular(100);
  std::vector<std::string> linhas;
  for (const auto& f : n.Faltantes()) linhas.push_back(f.Linha);
  EXPECT_EQ(linhas, (std::vector<std::string>{"NFC-e série 1 nº 11", "NFC-e série 1 nº 17", "NFC-e série 1 nº 18",
                                              "NFC-e série 1 nº 1999999"}));
  EXPECT_EQ(n.TotalDeFaltantes(), 4);
}

// The confirmation names every number that goes out: runs of three or more as ranges, the
// others one by one, never a range over numbers that are not sent.
TEST(Inutilizacao, NumerosDaConfirmacaoComoSeraoEnviados) {
  struct Caso {
    std::vector<int> numeros;
    std::size_t partes;
    const char* texto;
  } casos[] = {
      {{7, 4}, 40, "4 e 7"},
      {{4, 5}, 40, "4 e 5"},
      {{4, 5, 6, 7}, 40, "4 a 7"},
      {{11, 1, 2, 3, 7, 9, 10, 3}, 40, "1 a 3, 7 e 9 a 11"},
      {{1, 3, 5, 7, 9, 11}, 3, "1, 3, 5 e mais 3 números até 11"},
      {{1, 3, 5, 7}, 3, "1, 3, 5 e o número 7"},
  };
  for (const auto& c : casos) EXPECT_EQ(app::TextoDosNumeros(c.numeros, c.partes), c.texto);
}

#define FSC_PROGRAMA_COM_SEFAZ(p)                 \
  FSC_REQUIRE_CERTIFICADOS();                     \
  FSC_REQUIRE_TOOL("openssl");                    \
  ProgramaComSefaz p;                             \
  ASSERT_TRUE(p.falha.empty()) << p.falha

TEST(Inutilizacao, DuasSeriesSoAsFaltasDeCadaUmaSaemComSeuModeloSerieECnpj) {
  FSC_REQUIRE_TOOL("xmlsec1");
  FSC_PROGRAMA_COM_SEFAZ(p);
  p.Iniciar();
  p.Perfil("LOJA A&B", kCnpjLoja);
  p.Carregar(p.Pasta({{.numero = 10}, {.numero = 11}, {.numero = 14}, {.numero = 100, .serie = 2},
                      {.numero = 103, .serie = 2}}));
  TfrmNFE& f = *p.janela;
  // Each series's own gaps, never its numbers still to be issued (15-99 are series 1's future).
  EXPECT_EQ(Memo(f.memInutilizar),
            "NFC-e série 1 nº 12\nNFC-e série 1 nº 13\nNFC-e série 2 nº 101\nNFC-e série 2 nº 102\n");

  f.btnInutilizar->click();
  ASSERT_EQ(p.amb.dialogos->confirmacoes.size(), 1u);
  EXPECT_EQ(p.amb.dialogos->confirmacoes[0],
            "Inutilizar números|Inutilizar na SEFAZ 4 números em nome de LOJA A&B (CNPJ 78.393.592/0001-46), "
            "ambiente de Homologação:\n"
            "- NFC-e (modelo 65) série 1: 2 números: 12 e 13\n"
            "- NFC-e (modelo 65) série 2: 2 números: 101 e 102\n\n"
            "A inutilização não pode ser desfeita. Continuar?");
  EXPECT_EQ(p.Pedidos(), (std::vector<Pedido>{{65, 1, 12, 12, kCnpjLoja},
                                              {65, 1, 13, 13, kCnpjLoja},
                                              {65, 2, 101, 101, kCnpjLoja},
                                              {65, 2, 102, 102, kCnpjLoja}}));
  // Each answer in the list, no box per number.
  EXPECT_EQ(Memo(f.memSucesso),
            "NFC-e série 1 nº 12 - inutilizado, protocolo 135250000012345\n"
            "NFC-e série 1 nº 13 - inutilizado, protocolo 135250000012345\n"
            "NFC-e série 2 nº 101 - inutilizado, protocolo 135250000012345\n"
            "NFC-e série 2 nº 102 - inutilizado, protocolo 135250000012345\n");
  EXPECT_EQ(Memo(f.memErro) + Memo(f.memInutilizar), "");
  EXPECT_TRUE(p.amb.dialogos->mensagens.empty() && p.amb.dialogos->erros.empty() && p.amb.dialogos->informacoes.empty());
  EXPECT_EQ(f.StatusMensagem->text().toStdString(), "Inutilização: 4 com sucesso, 0 com falha.");

  // The request is signed with the company's certificate, as xmlsec1 sees it.
  const std::string envelope = p.PedidoBruto(1);
  const auto abre = envelope.find("<inutNFe");
  const auto fecha = envelope.find("</inutNFe>");
  ASSERT_NE(fecha, std::string::npos) << envelope;
  const fs::path pedido = p.Material() / "inutNFe.xml";
  GravarArquivo(pedido, envelope.substr(abre, fecha + 10 - abre));
  std::string saida;
  EXPECT_EQ(RunCommand("xmlsec1 --verify --pubkey-cert-pem " + Aspas((p.Material() / "cert.pem").string()) +
                           " --id-attr:Id infInut " + Aspas(pedido.string()),
                       &saida),
            0)
      << saida;
}

TEST(Inutilizacao, PastaDeVariosEmitentesSoOAtivoENenhumComOutroCnpj) {
  FSC_PROGRAMA_COM_SEFAZ(p);
  p.Iniciar();
  p.Perfil("LOJA A&B", kCnpjLoja);
  p.Carregar(p.Pasta({{.numero = 26}, {.numero = 28},
                      {.numero = 5, .modelo = 55}, {.numero = 7, .modelo = 55},
                      {.numero = 30, .cnpj = kCnpjOutra}, {.numero = 5906225, .cnpj = kCnpjOutra},
                      {.numero = 40, .cnpj = kCnpjOutra}, {.numero = 42, .cnpj = kCnpjOutra}}));
  TfrmNFE& f = *p.janela;
  // The other company's gap of millions is its own series's, listed in part and said so; the
  // small gaps of the other series are listed whole all the same.
  ASSERT_EQ(p.amb.dialogos->informacoes.size(), 1u);
  EXPECT_EQ(p.amb.dialogos->informacoes[0],
            "Faltam 5906194 números; a lista de inutilização mostra os 10000 primeiros.\n"
            "NFC-e série 1 - CNPJ 11.222.333/0001-81: 5906192 números entre 30 e 5906225\n"
            "NF-e série 1 - CNPJ 78.393.592/0001-46: 1 número entre 5 e 7\n"
            "NFC-e série 1 - CNPJ 78.393.592/0001-46: 1 número entre 26 e 28");
  const std::string memo = Memo(f.memInutilizar);
  EXPECT_EQ(memo.rfind("NFC-e série 1 nº 31 - CNPJ 11.222.333/0001-81\nNFC-e série 1 nº 32 - CNPJ 11.222.333/0001-81\n", 0),
            0u)
      << memo.substr(0, 200);
  EXPECT_EQ(memo.find("nº 40 "), std::string::npos);
  EXPECT_TRUE(memo.ends_with("\nNF-e série 1 nº 6 - CNPJ 78.393.592/0001-46\nNFC-e série 1 nº 27 - CNPJ 78.393.592/0001-46\n"))
      << memo.substr(memo.size() - 200);

  // Only the active company's numbers go, each with its own model; the others stay listed.
  f.btnInutilizar->click();
  ASSERT_EQ(p.amb.dialogos->confirmacoes.size(), 1u);
  EXPECT_EQ(p.amb.dialogos->confirmacoes[0],
            "Inutilizar números|Inutilizar na SEFAZ 2 números em nome de LOJA A&B (CNPJ 78.393.592/0001-46), "
            "ambiente de Homologação:\n"
            "- NF-e (modelo 55) série 1: o número 6\n"
            "- NFC-e (modelo 65) série 1: o número 27\n\n"
            "9998 números da lista não serão enviados e continuam nela:\n"
            "- as notas são do CNPJ 11.222.333/0001-81 e o emitente ativo é LOJA A&B, CNPJ 78.393.592/0001-46\n\n"
            "A inutilização não pode ser desfeita. Continuar?");
  EXPECT_EQ(p.Pedidos(), (std::vector<Pedido>{{55, 1, 6, 6, kCnpjLoja}, {65, 1, 27, 27, kCnpjLoja}}));
  EXPECT_EQ(Memo(f.memInutilizar).find("78.393.592"), std::string::npos);
  EXPECT_EQ(Memo(f.memErro), "");

  // After a restart the active profile is another company's: nothing goes out in its name.
  p.Perfil("EMPRESA SEM NOTAS", "12345678000195");
  f.btnInutilizar->click();
  EXPECT_EQ(p.amb.dialogos->confirmacoes.size(), 1u);
  ASSERT_EQ(p.amb.dialogos->erros.size(), 1u);
  EXPECT_EQ(p.amb.dialogos->erros[0],
            "Nenhum número foi enviado para inutilização.\n"
            "Recusado: as notas são do CNPJ 11.222.333/0001-81 e o emitente ativo é EMPRESA SEM NOTAS, CNPJ "
            "12.345.678/0001-95.");
  EXPECT_EQ(p.Pedidos().size(), 2u);
}

TEST(Inutilizacao, NfceOffLineEArquivosIlegiveisNaoViramFaltas) {
  FSC_PROGRAMA_COM_SEFAZ(p);
  p.Iniciar();
  p.Perfil("LOJA A&B", kCnpjLoja);
  const fs::path pasta = p.Pasta({{.numero = 10},
                                  {.numero = 11, .protocolo = false, .tpEmis = core::TfcTipoEmissao::teOffLine},
                                  {.numero = 12},
                                  {.numero = 13},
                                  {.numero = 15},
                                  {.numero = 16},
                                  {.numero = 17}});
  // 16's access key does not check (its digit altered): the document still holds its number.
  const fs::path dezesseis = pasta / ("65-" + std::string(kCnpjLoja) + "-1-16.xml");
  std::string xml16 = LerArquivo(dezesseis);
  const std::smatch chave = [&] {
    std::smatch m;
    std::regex_search(xml16, m, std::regex("NFe(\\d{44})"));
    return m;
  }();
  ASSERT_FALSE(chave.empty());
  std::string errada = chave[1].str();
  errada.back() = errada.back() == '9' ? '0' : static_cast<char>(errada.back() + 1);
  xml16 = std::regex_replace(xml16, std::regex(chave[1].str()), errada);
  GravarArquivo(dezesseis, xml16);
  // 12 damaged on its way (cut in half), an empty file and one of bytes that are no XML.
  const fs::path doze = pasta / ("65-" + std::string(kCnpjLoja) + "-1-12.xml");
  const std::string texto = LerArquivo(doze);
  fs::remove(doze);
  GravarArquivo(pasta / "copia-cortada.xml", texto.substr(0, texto.size() / 2));
  GravarArquivo(pasta / "vazio.xml", "");
  GravarArquivo(pasta / "lixo.xml", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  p.Carregar(pasta);
  TfrmNFE& f = *p.janela;
  // The offline receipt (the consumer holds it, no protocol yet) and the cut file's number are
  // taken; the files that tell nothing are said so before any voiding.
  EXPECT_EQ(Memo(f.memInutilizar), "NFC-e série 1 nº 14\n");
  ASSERT_EQ(p.amb.dialogos->erros.size(), 1u);
  const std::string& erro = p.amb.dialogos->erros[0];
  for (const std::string& linha :
       {"Não foi possível carregar 3 arquivos da pasta " + pasta.string() + ":", std::string("\nvazio.xml: arquivo vazio"),
        std::string("\nlixo.xml: não é um XML legível (cortado ou danificado)"),
        std::string("\ncopia-cortada.xml: XML mal formado na linha 1, coluna "),
        std::string("\n\nO número de 2 arquivos ilegíveis da pasta não pôde ser identificado")})
    EXPECT_NE(erro.find(linha), std::string::npos) << linha << "\n" << erro;

  f.btnInutilizar->click();
  ASSERT_EQ(p.amb.dialogos->confirmacoes.size(), 1u);
  EXPECT_NE(p.amb.dialogos->confirmacoes[0].find(
                "\n\nO número de 2 arquivos ilegíveis da pasta não pôde ser identificado: um número da lista de "
                "inutilização pode ser de um deles. Confira antes de inutilizar.\n\n"),
            std::string::npos)
      << p.amb.dialogos->confirmacoes[0];
  EXPECT_EQ(p.Pedidos(), (std::vector<Pedido>{{65, 1, 14, 14, kCnpjLoja}}));
}

// What the program voided stays voided: loaded again, and after a restart with the same data
// folder (where it saved SEFAZ's answers), the folder no longer offers those numbers, and
// nothing goes out for them again.
TEST(Inutilizacao, ReiniciadoComAMesmaPastaDeDadosNaoOfereceDeNovoOQueInutilizou) {
  FSC_PROGRAMA_COM_SEFAZ(p);
  p.Iniciar();
  p.Perfil("LOJA A&B", kCnpjLoja);
  const fs::path pasta = p.Pasta({{.numero = 10}, {.numero = 14}});
  p.Carregar(pasta);
  EXPECT_EQ(Memo(p.janela->memInutilizar), "NFC-e série 1 nº 11\nNFC-e série 1 nº 12\nNFC-e série 1 nº 13\n");
  // The operator voids 11 and 12 only.
  p.janela->memInutilizar->setPlainText("NFC-e série 1 nº 11\nNFC-e série 1 nº 12\n");
  p.janela->btnInutilizar->click();
  ASSERT_EQ(p.Pedidos(), (std::vector<Pedido>{{65, 1, 11, 11, kCnpjLoja}, {65, 1, 12, 12, kCnpjLoja}}));

  p.Carregar(pasta);
  EXPECT_EQ(Memo(p.janela->memInutilizar), "NFC-e série 1 nº 13\n");

  p.janela.reset();
  p.dm.reset();
  p.Iniciar();
  p.Carregar(pasta);
  EXPECT_TRUE(p.amb.dialogos->erros.empty()) << p.amb.dialogos->erros.front();
  EXPECT_EQ(Memo(p.janela->memInutilizar), "NFC-e série 1 nº 13\n");
  p.janela->btnInutilizar->click();
  EXPECT_EQ(p.Pedidos(), (std::vector<Pedido>{{65, 1, 11, 11, kCnpjLoja},
                                              {65, 1, 12, 12, kCnpjLoja},
                                              {65, 1, 13, 13, kCnpjLoja}}));
}

// A number voided (102) and then asked again for the same range, answered 563 ("already
// voided"): SEFAZ never gives the first protocol again, so the processed voiding of the 102 must
// outlive the rejection. After a restart the number is still voided, not a gap.
TEST(Inutilizacao, RecusaDepoisDaInutilizacaoNaoDevolveONumeroAsFaltas) {
  FSC_PROGRAMA_COM_SEFAZ(p);
  p.Iniciar();
  p.Perfil("LOJA A&B", kCnpjLoja);
  const fs::path pasta = p.Pasta({{.numero = 10}, {.numero = 13}});
  p.Carregar(pasta);
  p.janela->memInutilizar->setPlainText("NFC-e série 1 nº 11\n");
  p.janela->btnInutilizar->click();
  ASSERT_EQ(p.Pedidos(), (std::vector<Pedido>{{65, 1, 11, 11, kCnpjLoja}}));

  p.ResponderInutilizacao(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
      "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg "
      "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeInutilizacao4\"><retInutNFe versao=\"4.00\" "
      "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infInut><tpAmb>2</tpAmb><verAplic>SP_NFCE</verAplic>"
      "<cStat>563</cStat><xMotivo>Rejeicao: Ja existe pedido de Inutilizacao com a mesma faixa</xMotivo>"
      "<cUF>35</cUF><dhRecbto>2025-01-21T12:10:05-03:00</dhRecbto></infInut></retInutNFe></nfeResultMsg>"
      "</soap:Body></soap:Envelope>");
  // The same range once more, as another caller of the component would send it.
  auto& inut = *p.dm->FscNFe.WebServices().Inutilizacao;
  EXPECT_FALSE(inut.Processar());
  EXPECT_EQ(inut.cStat, 563);
  ASSERT_EQ(p.Pedidos().size(), 2u);

  p.janela.reset();
  p.dm.reset();
  p.Iniciar();
  p.Carregar(pasta);
  EXPECT_EQ(Memo(p.janela->memInutilizar), "NFC-e série 1 nº 12\n");
}

// A voiding answered 102 by the authoriser of another state (an answer's cUF is the state that
// served the request): reported voided, and still voided after a restart, by the one rule the
// voiding service and the program's loading share.
TEST(Inutilizacao, InutilizadaPelaAutorizadoraDeOutraUFContinuaInutilizada) {
  FSC_PROGRAMA_COM_SEFAZ(p);
  p.Iniciar();
  p.Perfil("LOJA A&B", kCnpjLoja);
  const fs::path pasta = p.Pasta({{.numero = 10}, {.numero = 13}});
  p.Carregar(pasta);
  p.ResponderInutilizacao(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
      "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg "
      "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeInutilizacao4\"><retInutNFe versao=\"4.00\" "
      "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infInut><tpAmb>2</tpAmb><verAplic>SVRS</verAplic>"
      "<cStat>102</cStat><xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>43</cUF>"
      "<dhRecbto>2025-01-21T12:00:05-03:00</dhRecbto><nProt>143250000012345</nProt></infInut>"
      "</retInutNFe></nfeResultMsg></soap:Body></soap:Envelope>");
  p.janela->memInutilizar->setPlainText("NFC-e série 1 nº 11\n");
  p.janela->btnInutilizar->click();
  ASSERT_EQ(p.Pedidos(), (std::vector<Pedido>{{65, 1, 11, 11, kCnpjLoja}}));
  EXPECT_NE(Memo(p.janela->memSucesso).find("11"), std::string::npos) << Memo(p.janela->memErro);

  p.janela.reset();
  p.dm.reset();
  p.Iniciar();
  p.Carregar(pasta);
  EXPECT_EQ(Memo(p.janela->memInutilizar), "NFC-e série 1 nº 12\n");
}

// The data folder stops taking files while SEFAZ answers: the proof of the voiding goes to the
// user's reserve folder, and the number is voided. Once the disk is mended and the program starts
// again, the number is still voided: the reserve folder is read like the data folder.
TEST(Inutilizacao, ProvaGuardadaNaPastaDeReservaContinuaInutilizada) {
  FSC_PROGRAMA_COM_SEFAZ(p);
  p.Iniciar();
  p.Perfil("LOJA A&B", kCnpjLoja);
  const fs::path pasta = p.Pasta({{.numero = 10}, {.numero = 13}});
  p.Carregar(pasta);
  // The save folder, which holds the voiding folder, becomes a plain file.
  const fs::path salvar = fs::path(p.dm->FscNFe.Configuracoes().Arquivos().PathSalvar()).parent_path();
  GravarArquivo(p.Material() / "sefaz" / "inutilizacao.bloquear", salvar.string() + "\n");
  p.janela->memInutilizar->setPlainText("NFC-e série 1 nº 11\n");
  p.janela->btnInutilizar->click();
  ASSERT_EQ(p.Pedidos(), (std::vector<Pedido>{{65, 1, 11, 11, kCnpjLoja}}));
  const std::string sucesso = Memo(p.janela->memSucesso);
  EXPECT_NE(sucesso.find("inutilizado, protocolo 135250000012345; mas: "), std::string::npos) << sucesso;
  const std::string reserva = webservices::TFscDFe::PastaDeReserva(false);
  ASSERT_FALSE(reserva.empty());
  EXPECT_NE(sucesso.find(reserva), std::string::npos) << sucesso;

  fs::remove(p.Material() / "sefaz" / "inutilizacao.bloquear");
  fs::remove(salvar);
  p.janela.reset();
  p.dm.reset();
  p.Iniciar();
  p.Carregar(pasta);
  EXPECT_EQ(Memo(p.janela->memInutilizar), "NFC-e série 1 nº 12\n");
}

TEST(Inutilizacao, AJanelaSegueRespondendoDuranteAChamadaEPararParaAntesDoProximo) {
  FSC_PROGRAMA_COM_SEFAZ(p);
  p.Iniciar();
  p.Perfil("LOJA A&B", kCnpjLoja);
  p.Carregar(p.Pasta({{.numero = 10}, {.numero = 14}}));
  TfrmNFE& f = *p.janela;
  ASSERT_EQ(Memo(f.memInutilizar), "NFC-e série 1 nº 11\nNFC-e série 1 nº 12\nNFC-e série 1 nº 13\n");
  // While the first request is under way the window handles its events: it tells what is
  // going on, offers no second action, and hears "Parar".
  bool durante = false, acoesDesligadas = false, progresso = false;
  std::string texto;
  QTimer olhar;
  QObject::connect(&olhar, &QTimer::timeout, [&] {
    if (!p.dm->Chamada.EmAndamento() || durante) return;
    durante = true;
    acoesDesligadas = !f.btnConsultar->isEnabled() && !f.btnInutilizar->isEnabled() && f.btnParar->isEnabled();
    progresso = f.StatusProgresso->isVisible() || !f.StatusProgresso->isHidden();
    texto = f.StatusMensagem->text().toStdString();
    f.btnParar->click();
  });
  olhar.start(1);
  f.btnInutilizar->click();
  olhar.stop();
  EXPECT_TRUE(durante);
  EXPECT_TRUE(acoesDesligadas);
  EXPECT_TRUE(progresso);
  EXPECT_EQ(texto.rfind("Inutilizando na SEFAZ: NFC-e série 1 nº 11... ", 0), 0u) << texto;
  EXPECT_EQ(p.Pedidos(), (std::vector<Pedido>{{65, 1, 11, 11, kCnpjLoja}}));
  EXPECT_EQ(Memo(f.memSucesso), "NFC-e série 1 nº 11 - inutilizado, protocolo 135250000012345\n");
  EXPECT_EQ(Memo(f.memInutilizar), "NFC-e série 1 nº 12\nNFC-e série 1 nº 13\n");
  EXPECT_EQ(f.StatusMensagem->text().toStdString(),
            "Inutilização: 1 com sucesso, 0 com falha. Interrompida: os números que faltaram continuam na lista.");
  EXPECT_TRUE(f.btnInutilizar->isEnabled());
  EXPECT_FALSE(f.btnParar->isEnabled());
}

TEST(Inutilizacao, EnviadaSemRespostaNoPrazoENaoEnviadaSaoDitasComoForam) {
  FSC_PROGRAMA_COM_SEFAZ(p);
  // The stand-in takes the request and answers only after 6 s; the program waits 2 s.
  p.Iniciar("/lento/6000");
  p.dm->FscNFe.SSL()->TimeOut = 2000;
  p.Perfil("LOJA A&B", kCnpjLoja);
  p.Carregar(p.Pasta({{.numero = 10}, {.numero = 12}}));
  TfrmNFE& f = *p.janela;
  int tiques = 0;
  QTimer relogio;
  QObject::connect(&relogio, &QTimer::timeout, [&] { ++tiques; });
  relogio.start(100);
  {
    // The question for a single number is made whole: Qt says nothing of a missing argument.
    AvisosDoQt avisos;
    f.btnInutilizar->click();
    EXPECT_EQ(avisos.Texto(), "");
  }
  relogio.stop();
  ASSERT_EQ(p.amb.dialogos->confirmacoes.size(), 1u);
  EXPECT_EQ(p.amb.dialogos->confirmacoes[0],
            "Inutilizar números|Inutilizar na SEFAZ 1 número em nome de LOJA A&B (CNPJ 78.393.592/0001-46), "
            "ambiente de Homologação:\n"
            "- NFC-e (modelo 65) série 1: o número 11\n\n"
            "A inutilização não pode ser desfeita. Continuar?");
  EXPECT_GE(tiques, 10);  // the window's own timers ran all along the 2 s
  EXPECT_EQ(Memo(f.memErro),
            "NFC-e série 1 nº 11 - A requisição foi enviada à SEFAZ e não houve resposta em 2 s; ela pode ter sido "
            "processada: consulte antes de repetir.\n");

  // "Verificar Conexão" to a port nobody listens on: never sent, said so.
  auto& conf = p.dm->FscNFe.Configuracoes();
  conf.WebServices().Params.SetText("[NFCe_SP_H]\nNfeStatusServico_4.00=https://127.0.0.1:1/ws\n");
  p.dm->FscNFe.CarregarTabelaServicos(false);
  Menu(f, "Verificar Conexão");
  ASSERT_EQ(p.amb.dialogos->erros.size(), 1u);
  const std::string& erro = p.amb.dialogos->erros[0];
  EXPECT_EQ(erro.rfind("A requisição não foi enviada à SEFAZ (12029 - ", 0), 0u) << erro;
  EXPECT_NE(erro.find("\n\nDetalhes:\n"), std::string::npos) << erro;
}

// An issuer whose CNPJ has letters cannot be named in a voiding: the operator is told why before
// being asked anything, the numbers stay listed, and nothing goes out.
TEST(Inutilizacao, CnpjComLetrasDitoAntesDaPergunta) {
  FSC_PROGRAMA_COM_SEFAZ(p);
  p.Iniciar();
  const std::string cnpj = "12ABC34501DE35";
  p.Perfil("LOJA DE LETRAS", cnpj);
  p.Carregar(p.Pasta({{.numero = 10, .cnpj = cnpj}, {.numero = 12, .cnpj = cnpj}}));
  TfrmNFE& f = *p.janela;
  ASSERT_EQ(Memo(f.memInutilizar), "NFC-e série 1 nº 11\n");
  f.btnInutilizar->click();
  EXPECT_TRUE(p.amb.dialogos->confirmacoes.empty());
  ASSERT_EQ(p.amb.dialogos->erros.size(), 1u);
  EXPECT_EQ(p.amb.dialogos->erros[0],
            "Nenhum número foi enviado para inutilização.\n"
            "Recusado: o CNPJ 12ABC34501DE35 tem letras, e o leiaute da inutilização de numeração admite "
            "apenas CNPJ de 14 dígitos.");
  EXPECT_EQ(Memo(f.memInutilizar), "NFC-e série 1 nº 11\n");
  EXPECT_TRUE(p.Pedidos().empty());
}

}  // namespace
}  // namespace fiscorra::test
