// Authorised documents written by other systems and signed with a test certificate by xmlsec1
// (line breaks and indentation, single quotes, CDATA, zero-valued optional fields, accents, a
// -02:00 emission offset, an nfeProc with its protocol, an nfeProc whose NFe inherits the
// namespace) go through loading, the status query (authorised and cancelled answers, with and
// without the cancelled-XML update), saving and the e-mail attachment; after each step every
// file on disk still verifies with xmlsec1 and validates against the official schema, and the
// status shown is right. Also: files with two documents, re-signing refused, unreadable answers.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/FscDFeException.h"
#include "core/Texto.h"
#include "core/fcLeitor.h"
#include "document/fcProcNFe.h"
#include "tests/document/Reescrita.h"
#include "mail/FscMail.h"
#include "security/FscDFeSSL.h"
#include "tests/mail/ServidorSmtp.h"
#include "tests/webservices/EventosTeste.h"
#include "tests/webservices/SefazHttpsTeste.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

namespace fiscorra::webservices {
namespace {

namespace fs = std::filesystem;
using test::ProcEventoCancelamento;
using test::ProtNFe;

constexpr const char* kNs = "http://www.portalfiscal.inf.br/nfe";

std::string Entre(const std::string& t, const std::string& a, const std::string& b) {
  const auto i = t.find(a);
  if (i == std::string::npos) return {};
  const auto f = t.find(b, i + a.size());
  return f == std::string::npos ? std::string() : t.substr(i + a.size(), f - i - a.size());
}

// The NFe element of a text, from "<NFe" to "</NFe>".
std::string ElementoNFe(const std::string& t) {
  const auto i = t.find("<NFe");
  const auto f = t.find("</NFe>", i);
  return i == std::string::npos || f == std::string::npos ? std::string()
                                                          : t.substr(i, f + 6 - i);
}

// The text after its XML declaration (and the line break that may follow it).
std::string SemDeclaracao(const std::string& x) {
  std::size_t i = x.find("?>") == std::string::npos ? 0 : x.find("?>") + 2;
  while (i < x.size() && (x[i] == '\n' || x[i] == '\r')) ++i;
  return x.substr(i);
}

// The text with `de` replaced by `para` (its first occurrence, or all); `de` must occur.
std::string Trocar(std::string t, const std::string& de, const std::string& para, bool todas = false) {
  std::size_t p = t.find(de);
  EXPECT_NE(p, std::string::npos) << de;
  for (; p != std::string::npos; p = todas ? t.find(de, p + para.size()) : std::string::npos)
    t.replace(p, de.size(), para);
  return t;
}

std::string TirarAssinatura(std::string nfe) {
  const auto i = nfe.find("<Signature");
  const auto f = nfe.find("</Signature>");
  if (i != std::string::npos && f != std::string::npos) nfe.erase(i, f + 12 - i);
  return nfe;
}

std::string RetConsSit(const std::string& chave, int cStat, const std::string& resto,
                       const std::string& xMotivo = "") {
  return std::string("<retConsSitNFe versao=\"4.00\" xmlns=\"") + kNs +
         "\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>" +
         std::to_string(cStat) + "</cStat><xMotivo>" +
         (xMotivo.empty() ? "Situacao " + std::to_string(cStat) : xMotivo) +
         "</xMotivo><cUF>35</cUF><chNFe>" + chave + "</chNFe>" + resto + "</retConsSitNFe>";
}

// What the document tests do with files, given the test folder that holds the test key
// (chave.pem) and its certificate (cert.pem).
struct Ferramentas {
  fs::path d;

  // Signs an NFe text with the test key as another system would: xmlsec1 fills a template on
  // the text as it stands (line breaks, quotes and all).
  std::string AssinarComXmlSec(const std::string& nfeSemAssinatura) const {
    const std::string id = nfeSemAssinatura.substr(nfeSemAssinatura.find("Id=") + 4, 47);
    return test::AssinarComXmlSec(d, nfeSemAssinatura, "</NFe>", id, "infNFe");
  }

  // The NF-e 4.00 fixture as another system wrote it: line breaks, accents, zero-valued
  // optional fields, here with a -02:00 emission offset.
  std::string NFeDeOutroSistema() const {
    std::string nfe = TirarAssinatura(ElementoNFe(
        test::LerArquivo(test::DataDir("document") / "leitor-nfe-400-proc.xml")));
    const std::string de = "<dhEmi>2019-05-10T14:30:00-03:00</dhEmi>";
    nfe.replace(nfe.find(de), de.size(), "<dhEmi>2019-05-10T13:30:00-02:00</dhEmi>");
    return AssinarComXmlSec(nfe);
  }
  // The NFC-e fixture: single quotes, CDATA in the QR code, zero-valued totals.
  std::string NFCeDeOutroSistema() const {
    return AssinarComXmlSec(TirarAssinatura(
        ElementoNFe(test::LerArquivo(test::DataDir("document") / "leitor-nfce-400.xml"))));
  }

  static std::string ChaveDe(const std::string& nfe) {
    return nfe.substr(nfe.find("Id=") + 7, 44);
  }
  static std::string Digest(const std::string& nfe) {
    return Entre(nfe, "<DigestValue>", "</DigestValue>");
  }
  static std::string ComDeclaracao(const std::string& x) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + x;
  }
  static std::string Proc(const std::string& nfe, bool herdaNamespace = false) {
    std::string n = nfe;
    if (herdaNamespace) n.replace(0, n.find('>') + 1, "<NFe>");
    return std::string("<nfeProc versao=\"4.00\" xmlns=\"") + kNs + "\">\n" + n + "\n" +
           ProtNFe(ChaveDe(nfe), Digest(nfe)) + "\n</nfeProc>";
  }

  // xmlsec1 and the official schema on one document text.
  void ConferirDocumento(const std::string& xml, const std::string& onde) const {
    SCOPED_TRACE(onde);
    const fs::path f = d / "conferir.xml";
    test::GravarArquivo(f, xml);
    std::string saida;
    EXPECT_EQ(test::RunCommand("xmlsec1 --verify --pubkey-cert-pem " +
                                   test::Aspas((d / "cert.pem").string()) +
                                   " --id-attr:Id infNFe " + test::Aspas(f.string()),
                               &saida),
              0)
        << saida << xml.substr(0, 400);
    const bool proc = xml.find("<nfeProc") != std::string::npos;
    // The official schemas as the program ships them.
    const fs::path esquema = test::TestsDir().parent_path() / "data" / "Schemas" /
                             (proc ? "procNFe_v4.00.xsd" : "nfe_v4.00.xsd");
    EXPECT_EQ(test::RunCommand("xmllint --noout --nonet --schema " +
                                   test::Aspas(esquema.string()) + " " + test::Aspas(f.string()),
                               &saida),
              0)
        << saida;
  }

  // Every document file under the test folder (the exchange files of the services aside).
  void ConferirTodosOsArquivos(const fs::path& pasta, const std::string& etapa) const {
    for (const auto& e : fs::recursive_directory_iterator(pasta)) {
      const std::string nome = e.path().filename().string();
      if (!e.is_regular_file() || e.path().extension() != ".xml" || nome == "conferir.xml" ||
          nome == "modelo.xml" || nome == "assinada.xml" || nome.find("-sit.xml") != std::string::npos ||
          nome.find("NFeDFe") != std::string::npos)
        continue;
      const std::string x = test::LerArquivo(e.path());
      if (x.find("<NFe") == std::string::npos) continue;
      ConferirDocumento(x, etapa + ": " + e.path().string());
    }
  }

};

class DocumentosTeste : public test::EventosTeste, protected Ferramentas {
protected:
  void SetUp() override {
    EventosTeste::SetUp();
    if (IsSkipped()) return;
    FSC_REQUIRE_TOOL("xmlsec1");
    FSC_REQUIRE_TOOL("xmllint");
    FSC_REQUIRE_SHARED("schemas/PL_009_V4/procNFe_v4.00.xsd");
    ComAssinatura();
    if (HasFatalFailure()) return;
    d = dir_.path();
    nfe_.Configuracoes().WebServices().Params.SetText(
        std::string(test::kTabelaServicos) + test::kTabelaEventos +
        "[NFCe_SP_H]\nNfeConsultaProtocolo_4.00=https://sp.teste/nfce/nfeconsulta4.asmx\n");
    nfe_.CarregarTabelaServicos(false);
    auto& a = nfe_.Configuracoes().Arquivos();
    a.Salvar = true;
    a.PathNFe = (dir_.path() / "nfe").string();
  }

  void Consultar(const std::string& chave, const std::string& resposta) {
    resposta_ = RespostaSoap(resposta);
    TNFeConsulta& c = *nfe_.WebServices().Consulta;
    c.DefinirChave(chave);
    c.Processar();
  }
};

TEST_F(DocumentosTeste, AuthorisedDocumentsStayValidThroughQuerySaveAndEmail) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string nfe = NFeDeOutroSistema();
  const std::string nfce = NFCeDeOutroSistema();
  ASSERT_FALSE(nfe.empty());
  ASSERT_FALSE(nfce.empty());
  struct Documento {
    const char* nome;
    std::string arquivo, nfe;
    bool comProtocolo;
  };
  const Documento documentos[] = {
      {"NFe com quebras e fuso -02:00", ComDeclaracao(nfe), nfe, false},
      {"NFC-e com aspas simples e CDATA", ComDeclaracao(nfce), nfce, false},
      {"nfeProc com protocolo", ComDeclaracao(Proc(nfe)), nfe, true},
      {"nfeProc cuja NFe herda o namespace", ComDeclaracao(Proc(nfe, true)), nfe, true},
  };
  int caso = 0;
  for (const Documento& d : documentos)
    for (const bool cancelada : {false, true})
      for (const bool atualizarCancelado : {false, true}) {
        SCOPED_TRACE(std::string(d.nome) + (cancelada ? ", cancelada" : ", autorizada") +
                     (atualizarCancelado ? ", AtualizarXMLCancelado" : ""));
        const fs::path pasta = dir_.path() / ("caso" + std::to_string(++caso));
        nfe_.Configuracoes().Arquivos().PathNFe = (pasta / "nfe").string();
        nfe_.Configuracoes().Geral().AtualizarXMLCancelado = atualizarCancelado;
        nfe_.NotasFiscais().Clear();
        const fs::path arquivo = pasta / "recebida.xml";
        fs::create_directories(pasta);
        test::GravarArquivo(arquivo, d.arquivo);
        ConferirDocumento(d.arquivo, "fixture");

        // Loading keeps the exact text; generating again does not touch a signed text.
        ASSERT_TRUE(nfe_.NotasFiscais().CarregarArquivo(arquivo.string()));
        NotaFiscal& nota = nfe_.NotasFiscais().ObterNota(0);
        EXPECT_EQ(SemDeclaracao(nota.XmlDaNota), SemDeclaracao(d.arquivo));
        EXPECT_EQ(nota.ProduzirXml(), nota.XmlDaNota);
        const std::string assinada = ElementoNFe(d.arquivo);  // as it stands in the file
        EXPECT_NE(nota.XmlDaNota.find(assinada), std::string::npos);
        EXPECT_EQ(nota.AceitaPelaSefaz(), d.comProtocolo);

        // Status query against the test SEFAZ.
        const std::string chave = ChaveDe(d.nfe);
        Consultar(chave, RetConsSit(chave, cancelada ? 101 : 100,
                                    ProtNFe(chave, Digest(d.nfe)) +
                                        (cancelada ? ProcEventoCancelamento(chave) : "")));
        EXPECT_EQ(nota.StatusDoProtocolo(), cancelada ? 101 : 100);
        EXPECT_EQ(nota.AceitaPelaSefaz(), !cancelada);
        // The document's protocol stays the authorisation; the cancellation is read beside it.
        EXPECT_EQ(nota.NFe().procNFe.nProt, "135190000012345");
        EXPECT_EQ(nota.Situacao().nProtCancelamento, cancelada ? "135190000099999" : "");
        // The signed NFe byte for byte, with the authorisation protocol, in memory and on disk.
        EXPECT_NE(nota.XmlDaNota.find(assinada), std::string::npos);
        EXPECT_NE(nota.XmlDaNota.find("<nProt>135190000012345</nProt>"), std::string::npos);
        EXPECT_EQ(nota.XmlDaNota.find("135190000099999"), std::string::npos);
        const std::string gravado = test::LerArquivo(arquivo);
        EXPECT_NE(gravado.find(assinada), std::string::npos);
        EXPECT_NE(gravado.find("<protNFe"), std::string::npos);
        if (d.comProtocolo) {
          EXPECT_EQ(gravado, d.arquivo);  // already complete: left as it was
        }
        ConferirTodosOsArquivos(pasta, "consulta");

        // Saving under the standard name, and the e-mail attachment.
        ASSERT_TRUE(nota.GuardarXml());
        EXPECT_EQ(SemDeclaracao(test::LerArquivo(nota.ArquivoDaNota)), SemDeclaracao(gravado));
        std::stringstream anexo;
        nota.EscreverNoFluxo(anexo);
        EXPECT_EQ(SemDeclaracao(anexo.str()), SemDeclaracao(gravado));
        test::GravarArquivo(pasta / "anexo.xml", anexo.str());
        ConferirTodosOsArquivos(pasta, "guardar e anexo");

        // An authorised document is never signed again; its file stays as it was.
        try {
          nota.Assinar();
          ADD_FAILURE() << "signed again";
        } catch (const core::EFscNFeException& e) {
          EXPECT_NE(e.Message().find("não pode ser assinada novamente"), std::string::npos)
              << e.Message();
        }
        EXPECT_EQ(test::LerArquivo(arquivo), gravado);
        EXPECT_NE(nota.XmlDaNota.find(assinada), std::string::npos);
      }
}

// A file with an NF-e and an NFC-e: querying one, or signing one, leaves the file as it was;
// the changed document goes to a file of its own named by its key beside it. The file is loaded
// by the set, or read by the caller, which gives each document its name (as the program does).
TEST_F(DocumentosTeste, AFileWithTwoDocumentsIsNeverCutDown) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string nfe = NFeDeOutroSistema();
  const std::string nfce = NFCeDeOutroSistema();
  for (const bool carregadoPeloChamador : {false, true}) {
    SCOPED_TRACE(carregadoPeloChamador ? "read by the caller" : "loaded by the set");
    nfe_.NotasFiscais().Clear();
    const fs::path pasta = dir_.path() / (carregadoPeloChamador ? "lote-chamador" : "lote");
    const fs::path arquivo = pasta / "duas.xml";
    fs::create_directories(pasta);
    const std::string conteudo = ComDeclaracao(nfe + "\n" + nfce + "\n");
    test::GravarArquivo(arquivo, conteudo);
    if (carregadoPeloChamador) {
      ASSERT_TRUE(nfe_.NotasFiscais().CarregarTexto(test::LerArquivo(arquivo), false));
      for (int i = 0; i < nfe_.NotasFiscais().Count(); ++i)
        nfe_.NotasFiscais().ObterNota(i).ArquivoDaNota = arquivo.string();
    } else {
      ASSERT_TRUE(nfe_.NotasFiscais().CarregarArquivo(arquivo.string()));
    }
    ASSERT_EQ(nfe_.NotasFiscais().Count(), 2);

    // Signing the NF-e again after a change: its own file, the shared one untouched.
    nfe_.Configuracoes().Arquivos().SalvarApenasNFeProcessadas = false;
    NotaFiscal& primeira = nfe_.NotasFiscais().ObterNota(0);
    primeira.NFe().InfAdic.infCpl = "Dados adicionais corrigidos";
    primeira.Assinar();
    EXPECT_EQ(test::LerArquivo(arquivo), conteudo);
    EXPECT_EQ(primeira.ArquivoDaNota, (pasta / primeira.NomeDoArquivo()).string());
    ASSERT_TRUE(fs::exists(primeira.ArquivoDaNota));
    std::string saida;
    EXPECT_EQ(test::RunCommand("xmlsec1 --verify --pubkey-cert-pem " +
                                   test::Aspas((dir_.path() / "cert.pem").string()) +
                                   " --id-attr:Id infNFe " + test::Aspas(primeira.ArquivoDaNota),
                               &saida),
              0)
        << saida;

    // Querying the NFC-e: nfeProc in a file of its own beside the shared one.
    const std::string chave = ChaveDe(nfce);
    Consultar(chave, RetConsSit(chave, 100, ProtNFe(chave, Digest(nfce))));
    NotaFiscal& nota = nfe_.NotasFiscais().ObterNota(1);
    EXPECT_EQ(nota.StatusDoProtocolo(), 100);
    EXPECT_EQ(test::LerArquivo(arquivo), conteudo);
    const fs::path propria = pasta / (chave + "-nfe.xml");
    ASSERT_TRUE(fs::exists(propria));
    EXPECT_EQ(nota.ArquivoDaNota, nota.CaminhoDoArquivo());
    ConferirDocumento(test::LerArquivo(propria), "arquivo proprio");
    // Both documents of the shared file still verify, each on its own.
    ConferirDocumento(ComDeclaracao(nfe), "NF-e do arquivo");
    ConferirDocumento(ComDeclaracao(nfce), "NFC-e do arquivo");
  }
}

// An answer whose own status still says authorised but that carries a registered cancellation
// event: the invoice reads as cancelled (the event's status) with either setting; its file keeps
// the authorisation protocol and still verifies, and the cancellation is kept beside it.
TEST_F(DocumentosTeste, ACancellationEventReadsAsCancelledWhateverTheAnswersStatus) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string nfe = NFeDeOutroSistema();
  const std::string chave = ChaveDe(nfe);
  for (const bool atualizarCancelado : {false, true}) {
    SCOPED_TRACE(atualizarCancelado ? "AtualizarXMLCancelado" : "default settings");
    nfe_.Configuracoes().Geral().AtualizarXMLCancelado = atualizarCancelado;
    const fs::path pasta = dir_.path() / (atualizarCancelado ? "evento-com" : "evento-sem");
    fs::create_directories(pasta);
    nfe_.Configuracoes().Arquivos().PathNFe = (pasta / "nfe").string();
    nfe_.NotasFiscais().Clear();
    const fs::path arquivo = pasta / "autorizada.xml";
    const std::string conteudo = ComDeclaracao(Proc(nfe));
    test::GravarArquivo(arquivo, conteudo);
    ASSERT_TRUE(nfe_.NotasFiscais().CarregarArquivo(arquivo.string()));
    NotaFiscal& nota = nfe_.NotasFiscais().ObterNota(0);
    ASSERT_TRUE(nota.AceitaPelaSefaz());
    Consultar(chave, RetConsSit(chave, 100,
                                ProtNFe(chave, Digest(nfe)) + ProcEventoCancelamento(chave)));
    EXPECT_EQ(nota.StatusDoProtocolo(), 135);
    EXPECT_EQ(nota.MotivoDoProtocolo(), "Evento registrado e vinculado a NF-e");
    EXPECT_FALSE(nota.AceitaPelaSefaz());
    EXPECT_EQ(test::LerArquivo(arquivo), conteudo);
    bool eventoGuardado = false;
    for (const auto& e : fs::recursive_directory_iterator(pasta))
      if (e.path().filename() == chave + "-NFeDFe.xml")
        eventoGuardado =
            test::LerArquivo(e.path()).find("<nProt>135190000099999</nProt>") != std::string::npos;
    EXPECT_TRUE(eventoGuardado);
    ConferirTodosOsArquivos(pasta, "evento de cancelamento");
  }
}

// An nfeProc whose NFe inherits its namespace, answered with a protocol number it does not
// hold: the file keeps its own (a proof is never written over), and the nfeProc of the other is
// put together around the same NFe text, beside it, and verifies.
TEST_F(DocumentosTeste, NamespaceInheritingProcGetsTheNewProtocolIntact) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string nfe = NFeDeOutroSistema();
  const fs::path arquivo = dir_.path() / "herda.xml";
  test::GravarArquivo(arquivo, ComDeclaracao(Proc(nfe, true)));
  const std::string original = test::LerArquivo(arquivo);
  ASSERT_TRUE(nfe_.NotasFiscais().CarregarArquivo(arquivo.string()));
  const std::string chave = ChaveDe(nfe);
  Consultar(chave, RetConsSit(chave, 100, ProtNFe(chave, Digest(nfe), "135190000054321")));
  EXPECT_EQ(test::LerArquivo(arquivo), original);
  std::string gravado;
  for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
    if (e.is_regular_file() && e.path().filename().string().ends_with("-nfe.xml"))
      if (const std::string t = test::LerArquivo(e.path());
          t.find("<nProt>135190000054321</nProt>") != std::string::npos)
        gravado = t;
  EXPECT_GT(gravado.size(), 10000u);
  std::string herdada = nfe;
  herdada.replace(0, herdada.find('>') + 1, "<NFe>");
  EXPECT_NE(gravado.find(herdada), std::string::npos);
  ConferirTodosOsArquivos(dir_.path(), "protocolo novo");
}

// The e-mail a customer receives through a real SMTP exchange (a loopback server): its XML
// attachment is the authorised file, byte for byte after the declaration, and verifies alone.
// Once SEFAZ answers that the document was cancelled, it is no longer sent.
TEST_F(DocumentosTeste, TheEmailedXmlIsTheAuthorisedFile) {
  if (IsSkipped() || HasFatalFailure()) return;
  FSC_REQUIRE_AIOSMTPD();
  const std::string nfe = NFeDeOutroSistema();
  const fs::path arquivo = dir_.path() / "email.xml";
  test::GravarArquivo(arquivo, ComDeclaracao(Proc(nfe, true)));
  ASSERT_TRUE(nfe_.NotasFiscais().CarregarArquivo(arquivo.string()));
  NotaFiscal& nota = nfe_.NotasFiscais().ObterNota(0);
  const std::string chave = ChaveDe(nfe);
  Consultar(chave, RetConsSit(chave, 100, ProtNFe(chave, Digest(nfe))));
  ASSERT_EQ(nota.StatusDoProtocolo(), 100);

  test::ServidorSmtp servidor;
  ASSERT_TRUE(servidor.Pronto());
  mail::TFscMail correio;
  correio.SetHost("127.0.0.1");
  correio.SetPort(servidor.Porta());
  correio.From = "emissor@fiscorra.test";
  correio.TimeOut = 5000;
  nfe_.VincularMAIL(&correio);
  nota.DespacharPorEmail("cliente@destino.test", "NF-e " + chave, nullptr, false);
  ASSERT_TRUE(servidor.Recebeu(1));
  test::TempDir partes;
  test::LerMensagem(servidor.Pasta() / "msg-1.eml", partes.path());
  std::string anexo;
  for (const auto& e : fs::directory_iterator(partes.path()))
    if (const std::string t = test::LerArquivo(e.path()); t.find("<nfeProc") != std::string::npos)
      anexo = t;
  ASSERT_FALSE(anexo.empty()) << servidor.Bruta(1).substr(0, 2000);
  EXPECT_EQ(SemDeclaracao(anexo), SemDeclaracao(test::LerArquivo(arquivo)));
  ConferirDocumento(anexo, "anexo do e-mail");

  nfe_.Configuracoes().Geral().AtualizarXMLCancelado = true;
  Consultar(chave, RetConsSit(chave, 101,
                              ProtNFe(chave, Digest(nfe)) + ProcEventoCancelamento(chave)));
  ASSERT_EQ(nota.StatusDoProtocolo(), 101);
  EXPECT_NE(Falha([&] { nota.DespacharPorEmail("cliente@destino.test", "NF-e " + chave); })
                .find("está cancelada"),
            std::string::npos);
  EXPECT_FALSE(servidor.Recebeu(2));
}

// Answers the service cannot read are errors with a clear text; the loaded invoice keeps its
// status and its file.
TEST_F(DocumentosTeste, UnreadableAnswersChangeNothing) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string nfe = NFeDeOutroSistema();
  const fs::path arquivo = dir_.path() / "proc.xml";
  const std::string conteudo = ComDeclaracao(Proc(nfe));
  test::GravarArquivo(arquivo, conteudo);
  ASSERT_TRUE(nfe_.NotasFiscais().CarregarArquivo(arquivo.string()));
  NotaFiscal& nota = nfe_.NotasFiscais().ObterNota(0);
  ASSERT_EQ(nota.StatusDoProtocolo(), 100);
  const std::string chave = ChaveDe(nfe);
  nfe_.Configuracoes().WebServices().Ambiente = core::TfcTipoAmbiente::taHomologacao;
  const struct {
    const char* nome;
    std::string corpo;
  } casos[] = {
      {"result element without an answer group", "<outraCoisa/>"},
      {"status 100 with a NUL reference in the reason",
       RetConsSit(chave, 100, ProtNFe(chave, Digest(nfe)), "Autorizado&#0;")},
      {"answer cut short", RetConsSit(chave, 101, "").substr(0, 150)},
  };
  for (const auto& c : casos)
    for (const bool logTrataErros : {false, true}) {
      SCOPED_TRACE(std::string(c.nome) + (logTrataErros ? ", error handled by the log" : ""));
      resposta_ = RespostaSoap(c.corpo);
      tratarLog_ = logTrataErros;
      log_.clear();
      TNFeConsulta& consulta = *nfe_.WebServices().Consulta;
      consulta.DefinirChave(chave);
      if (!logTrataErros) {
        EXPECT_NE(Falha([&] { consulta.Processar(); }).find("não pôde ser lida"),
                  std::string::npos);
      } else {
        // The program's route: the error goes to the log and the call returns false.
        EXPECT_FALSE(consulta.Processar());
        ASSERT_FALSE(log_.empty());
        EXPECT_EQ(log_.back().rfind("ERRO: ", 0), 0u) << log_.back();
        EXPECT_NE(log_.back().find("não pôde ser lida"), std::string::npos) << log_.back();
      }
      EXPECT_EQ(nota.StatusDoProtocolo(), 100);
      EXPECT_EQ(nota.MotivoDoProtocolo(), "Autorizado o uso da NF-e");
      EXPECT_TRUE(nota.AceitaPelaSefaz());
      EXPECT_EQ(test::LerArquivo(arquivo), conteudo);
      // Nothing of the answer is taken: the summary shows the homologation environment the
      // query went to, and no status.
      EXPECT_EQ(consulta.cStat, 0);
      EXPECT_TRUE(consulta.nProt.empty());
      const std::string resumo = consulta.TextoDeRetorno();
      EXPECT_NE(resumo.find("Ambiente: 2 \r\n"), std::string::npos) << resumo;
      EXPECT_NE(resumo.find("Status Código: 0 \r\n"), std::string::npos) << resumo;
    }
}

// SEFAZ does not know the document (217, no protocol): the query reports it and returns false;
// no nfeProc is made, the invoice's text and file stay as they were and no other document file
// appears.
TEST_F(DocumentosTeste, AnswerWithoutAProtocolWritesNothing) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string nfe = NFeDeOutroSistema();
  const fs::path pasta = dir_.path() / "desconhecida";
  fs::create_directories(pasta);
  nfe_.Configuracoes().Arquivos().PathNFe = (pasta / "nfe").string();
  const fs::path arquivo = pasta / "assinada.xml";
  const std::string conteudo = ComDeclaracao(nfe);
  test::GravarArquivo(arquivo, conteudo);
  ASSERT_TRUE(nfe_.NotasFiscais().CarregarArquivo(arquivo.string()));
  NotaFiscal& nota = nfe_.NotasFiscais().ObterNota(0);
  const std::string texto = nota.XmlDaNota;
  const std::string chave = ChaveDe(nfe);
  for (const bool atualizarCancelado : {false, true}) {
    nfe_.Configuracoes().Geral().AtualizarXMLCancelado = atualizarCancelado;
    resposta_ = RespostaSoap(
        RetConsSit(chave, 217, "", "Rejeicao: NF-e nao consta na base de dados da SEFAZ"));
    TNFeConsulta& consulta = *nfe_.WebServices().Consulta;
    consulta.DefinirChave(chave);
    EXPECT_FALSE(consulta.Processar());
    EXPECT_EQ(consulta.cStat, 217);
    EXPECT_TRUE(consulta.nProt.empty());
    // 217 says SEFAZ does not know the document: no evidence of any status.
    EXPECT_EQ(nota.StatusDoProtocolo(), 0);
    EXPECT_FALSE(nota.AceitaPelaSefaz());
    EXPECT_TRUE(nota.NFe().procNFe.nProt.empty());
    EXPECT_EQ(nota.XmlDaNota, texto);
    EXPECT_EQ(nota.XmlDaNota.find("<nfeProc"), std::string::npos);
    EXPECT_EQ(test::LerArquivo(arquivo), conteudo);
    int documentos = 0;
    for (const auto& e : fs::recursive_directory_iterator(pasta))
      if (e.is_regular_file() && test::LerArquivo(e.path()).find("<NFe") != std::string::npos)
        ++documentos;
    EXPECT_EQ(documentos, 1);
  }
}

// Forged versions of an authorised document signed by another system. A comment holding
// markup is outside the signed form (xmlsec1 still verifies the file): what is loaded is the
// real document. A wrapped document (a forged infNFe first, the signed one tucked away further
// on) is refused by the signature check, whose message names the fault.
TEST_F(DocumentosTeste, ForgedDocumentsAreReadRightOrRefused) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string nfe = NFeDeOutroSistema();
  ASSERT_FALSE(nfe.empty());
  const auto carregar = [&](const std::string& texto) -> NotaFiscal& {
    nfe_.NotasFiscais().Clear();
    const fs::path arquivo = dir_.path() / "forjada.xml";
    test::GravarArquivo(arquivo, texto);
    EXPECT_TRUE(nfe_.NotasFiscais().CarregarArquivo(arquivo.string()));
    return nfe_.NotasFiscais().ObterNota(0);
  };
  security::TDFeSSLXmlSignClass& assinatura = nfe_.SSL()->SSLXmlSignClass();
  std::string msg;

  // The document as signed, for the values it really holds.
  const NotaFiscal& real = carregar(ComDeclaracao(Proc(nfe)));
  const core::Currency vNF = real.NFe().Total.ICMSTot.vNF;
  const std::string xNome = real.NFe().Emit.xNome;
  const std::string cnpj = real.NFe().Emit.CNPJCPF;
  ASSERT_EQ(xNome, "Loja A & B Comércio Ltda");
  EXPECT_TRUE(assinatura.ValidarAssinatura(ComDeclaracao(Proc(nfe)), msg, "infNFe", "", "", "", ""))
      << msg;

  // Comments placed before the real fields, in the NFe and around it.
  std::string comentada = nfe;
  const auto antes = [&](const std::string& de, const std::string& inserir) {
    const std::size_t p = comentada.find(de);
    ASSERT_NE(p, std::string::npos) << de;
    comentada.insert(p, inserir);
  };
  antes("<vNF>", "<!--<vNF>1.00</vNF>-->");
  antes("<emit>", "<!--<emit><CNPJ>99999999000191</CNPJ><xNome>Emitente falso</xNome></emit>-->");
  antes("<CNPJ>11222333000181</CNPJ>", "<!--<CNPJ>99999999000191</CNPJ>-->");
  antes("<xNome>Loja", "<!-- <xNome>Emitente falso</xNome> -->");
  const std::string arquivoComentado = ComDeclaracao(
      "<!--<infNFe Id=\"NFe" + std::string(44, '9') + "\"><vNF>1.00</vNF></infNFe>-->\n" +
      Proc(comentada));
  ConferirDocumento(arquivoComentado, "comentarios inseridos");  // xmlsec1 still verifies it
  const NotaFiscal& lida = carregar(arquivoComentado);
  EXPECT_EQ(lida.ChaveDeAcesso(), ChaveDe(nfe));
  EXPECT_EQ(lida.NFe().Total.ICMSTot.vNF, vNF);
  EXPECT_EQ(lida.NFe().Emit.xNome, xNome);
  EXPECT_EQ(lida.NFe().Emit.CNPJCPF, cnpj);
  EXPECT_TRUE(assinatura.ValidarAssinatura(arquivoComentado, msg, "infNFe", "", "", "", ""))
      << msg;

  // Wrapping: a forged infNFe takes the real one's place, the real one goes after the
  // signature, where no reader looks.
  const std::size_t inicio = nfe.find("<infNFe");
  const std::size_t fim = nfe.find("</infNFe>") + 9;
  const std::string infReal = nfe.substr(inicio, fim - inicio);
  const std::string id = "NFe" + ChaveDe(nfe);
  std::string forjado = infReal;
  const std::size_t v = forjado.find("<vNF>");
  forjado.replace(v, forjado.find("</vNF>") - v, "<vNF>1.00");
  std::string outroId = forjado;
  outroId.replace(outroId.find(id), id.size(), "NFe" + std::string(44, '1'));
  const auto embrulhar = [&](const std::string& primeiro) {
    std::string x = nfe;
    x.replace(inicio, fim - inicio, primeiro);
    x.insert(x.find("</Signature>") + 12, "<guardado>" + infReal + "</guardado>");
    return ComDeclaracao(x);
  };
  const struct {
    const char* nome;
    std::string xml, mensagem;
  } casos[] = {
      {"forged infNFe with another Id", embrulhar(outroId),
       "Assinatura inválida: a referência \"#" + id + "\" não é o elemento infNFe do documento"},
      {"forged infNFe with the signed Id", embrulhar(forjado),
       "Assinatura inválida: o Id \"" + id + "\" aparece em mais de um elemento do documento"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_FALSE(assinatura.ValidarAssinatura(c.xml, msg, "infNFe", "", "", "", ""));
    EXPECT_EQ(msg, c.mensagem);
  }
}

// Edits to a document signed by another system that keep its signature valid (xmlsec1 says
// so): groups placed in NFe or nfeProc outside the signed infNFe, a namespace declared again
// on fields or spelled with a reference, a document type declaration holding markup in a
// literal or a "]" in an entity value, references in place of characters of numeric, code and
// date fields and of nItem, line ends as CR LF, CDATA, UTF-16. Each file is either read with
// exactly the values signed (every field the writer writes again from the model) or refused
// with a text naming the fault; never checked valid and read with other values.
TEST_F(DocumentosTeste, EditsKeepingTheSignatureAreReadAsSignedOrRefused) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string nfe = NFeDeOutroSistema();
  ASSERT_FALSE(nfe.empty());
  const std::string proc = ComDeclaracao(Proc(nfe));
  security::TDFeSSLXmlSignClass& assinatura = nfe_.SSL()->SSLXmlSignClass();

  // Every field of the model, as the writer writes it again: the infNFe it produces.
  const auto valores = [](document::TNFe& modelo) { return test::Reescrita(modelo, true); };
  nfe_.NotasFiscais().Clear();
  ASSERT_TRUE(nfe_.NotasFiscais().CarregarTexto(proc));
  const std::string assinados = valores(nfe_.NotasFiscais().ObterNota(0).NFe());
  ASSERT_NE(assinados.find("<xNome>Loja A &amp; B Comércio Ltda</xNome>"), std::string::npos);

  const std::string falsos =
      "<emit><CNPJ>99999999000191</CNPJ><xNome>EMITENTE FALSO</xNome></emit>"
      "<total><ICMSTot><vNF>1.00</vNF></ICMSTot></total>";
  const std::string abreNFe = proc.substr(proc.find("<NFe"), proc.find('>', proc.find("<NFe")) -
                                                                 proc.find("<NFe") + 1);
  const std::string abreProc = proc.substr(proc.find("<nfeProc"),
                                           proc.find('>', proc.find("<nfeProc")) -
                                               proc.find("<nfeProc") + 1);
  const std::string id = "NFe" + ChaveDe(nfe);
  const std::string ns = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
  const std::string utf16 = test::Utf16LE(proc);  // the fixture has no character beyond U+FFFF

  const struct {
    const char* nome;
    std::string xml;
    const char* recusa;  // nullptr: read as signed; else a part of the refusal's text
  } casos[] = {
      {"groups before infNFe in NFe", Trocar(proc, abreNFe, abreNFe + falsos),
       "<emit> inesperado em <NFe>"},
      {"groups after the signature in NFe", Trocar(proc, "</Signature>", "</Signature>" + falsos),
       "<emit> inesperado em <NFe>"},
      {"groups before NFe in nfeProc", Trocar(proc, abreProc, abreProc + falsos),
       "<emit> inesperado em <nfeProc>"},
      {"a forged infNFe in the protocol before NFe",
       Trocar(proc, abreProc, abreProc + "<protNFe><infNFe Id=\"" + id + "X\">" + falsos +
                                  "</infNFe></protNFe>"),
       "não está dentro de <NFe>"},
      {"document type with markup in a literal",
       Trocar(proc, "?>\n", "?>\n<!DOCTYPE NFe SYSTEM \"x><NFe><infNFe Id='" + id + "' versao='4.00'>" +
                                falsos + "</infNFe></NFe>\">\n"),
       "<!DOCTYPE>"},
      {"document type with ] in an entity value",
       Trocar(proc, "?>\n", "?>\n<!DOCTYPE nfeProc [<!ENTITY e \"]><NFe>" + falsos + "</NFe>\">]>\n"),
       "<!DOCTYPE>"},
      {"a redundant default namespace on fields",
       Trocar(Trocar(Trocar(proc, "<xNome>", "<xNome " + ns + ">", true), "<vNF>",
                     "<vNF " + ns + ">"),
              "<CNPJ>", "<CNPJ " + ns + ">", true),
       nullptr},
      {"references in numeric, code and date fields",
       Trocar(Trocar(Trocar(Trocar(proc, "<vNF>58", "<vNF>&#x35;&#56;"), "<CFOP>61", "<CFOP>&#54;1",
                            true),
                     "<CNPJ>11222333000181", "<CNPJ>&#49;1222333000181", true),
              "<dhEmi>2019-05-10T13", "<dhEmi>2019&#45;05-10T13"),
       nullptr},
      {"references in nItem and in the namespace",
       Trocar(Trocar(proc, "nItem=\"1\"", "nItem=\"&#49;\""), abreNFe,
              Trocar(abreNFe, "portalfiscal.inf.br/nfe", "portalfiscal.inf.br/&#110;fe")),
       nullptr},
      {"line ends as CR LF", Trocar(proc, "\n", "\r\n", true), nullptr},
      {"a field as CDATA", Trocar(proc, "<xNome>Loja A &amp; B", "<xNome><![CDATA[Loja A & B]]>"),
       nullptr},
      {"UTF-16", utf16, nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const fs::path arquivo = dir_.path() / "editada.xml";
    test::GravarArquivo(arquivo, c.xml);
    std::string saida;
    // The edit keeps the signature: xmlsec1 verifies the file (a declared DTD aside, which it
    // would try to load).
    if (c.xml.find("<!DOCTYPE") == std::string::npos) {
      EXPECT_EQ(VerificarAssinatura(arquivo, "infNFe", &saida), 0) << saida;
    }
    nfe_.NotasFiscais().Clear();
    std::string recusa;
    try {
      nfe_.NotasFiscais().CarregarArquivo(arquivo.string());
    } catch (const core::Exception& e) {
      recusa = e.Message();
    }
    // Never valid with values other than the signed ones.
    for (int i = 0; i < nfe_.NotasFiscais().Count(); ++i) {
      NotaFiscal& nota = nfe_.NotasFiscais().ObterNota(i);
      std::string msg;
      if (assinatura.ValidarAssinatura(nota.XmlDaNota, msg, "infNFe", "", "", "", "")) {
        EXPECT_EQ(valores(nota.NFe()), assinados);
      }
    }
    if (c.recusa) {
      EXPECT_NE(recusa.find(c.recusa), std::string::npos) << recusa;
      EXPECT_EQ(nfe_.NotasFiscais().Count(), 0);
    } else {
      EXPECT_EQ(recusa, "");
      ASSERT_EQ(nfe_.NotasFiscais().Count(), 1);
      EXPECT_EQ(valores(nfe_.NotasFiscais().ObterNota(0).NFe()), assinados);
      EXPECT_EQ(nfe_.NotasFiscais().ObterNota(0).NFe().signature.DigestValue, Digest(nfe));
    }
  }
}

// The load judges a document of plain XML on its element index and anything else through
// libxml2's tree: on each way of writing the same signed document (and on edits that break its
// signature) both give the same verdict, reason, digests and signer, and that verdict is
// xmlsec1's. The index takes what it can judge whole; processing instructions, a document type
// and attributes in a namespace go to the tree.
TEST_F(DocumentosTeste, TheIndexJudgesEveryWritingAsTheTree) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string nfe = NFeDeOutroSistema();
  ASSERT_FALSE(nfe.empty());
  const std::string proc = ComDeclaracao(Proc(nfe));
  const std::string id = "NFe" + ChaveDe(nfe);
  const std::string inf = "<infNFe versao=\"4.00\" Id=\"" + id + "\">";
  const std::string ns = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
  const struct {
    const char* nome;
    std::string xml;
    bool indice;  // judged on the element index
    bool valida;  // xmlsec1's verdict, and ours
  } casos[] = {
      {"as signed", proc, true, true},
      {"attributes reordered, single quotes, blanks in the tags",
       Trocar(Trocar(proc, inf, "<infNFe\r\n  Id = '" + id + "'\tversao='4.00' >"), "</infNFe>",
              "</infNFe\n>"),
       true, true},
      {"comments inside and around the signed content",
       Trocar(Trocar(proc, "<ide>", "<ide><!-- a > b - c --><!---->"), "</NFe>", "</NFe><!-- d -->"),
       true, true},
      {"references, CDATA and CR LF in text and values",
       Trocar(Trocar(Trocar(proc, "<xNome>Loja A &amp; B", "<xNome><![CDATA[Loja A & B]]>"),
                     "nItem=\"1\"", "nItem=\"&#49;\""),
              "\n", "\r\n", true),
       true, true},
      {"the default namespace declared again, and a prefix for the container",
       Trocar(Trocar(Trocar(proc, "<nfeProc versao=\"4.00\" " + ns, "<p:nfeProc versao=\"4.00\" " + ns +
                                  " xmlns:p=\"http://www.portalfiscal.inf.br/nfe\""),
                     "</nfeProc>", "</p:nfeProc>"),
              "<ide>", "<ide " + ns + ">"),
       true, false},  // a prefix in scope of infNFe enters its canonical form
      {"a redundant default namespace on a field", Trocar(proc, "<ide>", "<ide " + ns + ">"), true, true},
      {"a field taken out of the namespace", Trocar(proc, "<ide>", "<ide xmlns=\"\">"), true, false},
      {"a value changed", Trocar(proc, "<vNF>58085.92", "<vNF>58085.93"), true, false},
      {"a processing instruction in the signed content", Trocar(proc, "<ide>", "<ide><?marca x?>"), false,
       false},
      {"a processing instruction outside it", Trocar(proc, "</NFe>", "</NFe><?marca x?>"), false, true},
      {"an attribute in the XML namespace", Trocar(proc, "<ide>", "<ide xml:lang=\"pt\">"), false, false},
  };
  const auto iguais = [](const document::TAssinaturaNFe& a, const document::TAssinaturaNFe& b) {
    return a.Valida == b.Valida && a.Digest == b.Digest && a.Motivo == b.Motivo &&
           a.CNPJAssinante == b.CNPJAssinante && a.CPFAssinante == b.CPFAssinante &&
           a.Conteudo == b.Conteudo;
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const core::TIndiceXml x(c.xml, true);
    ASSERT_GT(x.Quantidade(), 0u);
    EXPECT_EQ(PodeVerificarNoIndice(x, 0), c.indice);
    std::vector<document::TAssinaturaNFe> lidas, arvore;
    ASSERT_TRUE(VerificarAssinaturasDoTexto(c.xml, lidas, nullptr));
    ASSERT_TRUE(VerificarAssinaturasPelaArvore(c.xml, arvore, nullptr));
    ASSERT_EQ(lidas.size(), 1u);
    ASSERT_EQ(arvore.size(), 1u);
    EXPECT_TRUE(iguais(lidas[0], arvore[0])) << lidas[0].Motivo << " / " << arvore[0].Motivo;
    EXPECT_EQ(lidas[0].Valida, c.valida) << lidas[0].Motivo;
    // What the document holds is told apart whatever its signature says.
    EXPECT_FALSE(lidas[0].DigestDoConteudo().empty());
    const fs::path arquivo = dir_.path() / "escrita.xml";
    test::GravarArquivo(arquivo, c.xml);
    std::string saida;
    EXPECT_EQ(VerificarAssinatura(arquivo, "infNFe", &saida) == 0, c.valida) << saida;
  }
}

// What the status query makes of each kind of SEFAZ answer, on an authorised nfeProc or a plain
// signed NF-e written by another system: only the document's own evidence (its protocol: same
// key, same digest; cancellations of its key, 110111 or 110112) changes what it reads; an
// answer that rejects the request (656, 226, 217), an authorisation without this key's protocol
// or an answer about another key leaves it as it was, says so, and writes nothing. A protocol
// for other content is refused with the program's settings (ValidarDigest off) as well. After
// each answer every document file verifies and is valid.
TEST_F(DocumentosTeste, EachAnswerChangesOnlyWhatTheDocumentsEvidenceSays) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string nfe = NFeDeOutroSistema();
  ASSERT_FALSE(nfe.empty());
  const std::string chave = ChaveDe(nfe);
  const std::string outra = test::Chave(77);
  const std::string prot = ProtNFe(chave, Digest(nfe));
  using document::TEstadoNFe;
  const struct {
    const char* nome;
    bool proc;            // an authorised nfeProc is loaded (else the signed NFe alone)
    bool validarDigest;
    std::string resposta;
    TEstadoNFe estado;
    int status;           // what the invoice reads
    bool resultado;
    std::string resumo;   // the start of the summary text; empty: SEFAZ's reason
    bool arquivoMuda;     // the loaded file is rewritten as an nfeProc
  } casos[] = {
      {"100 com o protocolo da nota", false, false, RetConsSit(chave, 100, prot),
       TEstadoNFe::enAutorizada, 100, true, "Autorizado o uso da NF-e", true},
      {"100 com 110111 registrado desta chave", true, false,
       RetConsSit(chave, 100, prot + test::ProcEventoCancelamento(chave)), TEstadoNFe::enCancelada,
       135, true, "Evento registrado e vinculado a NF-e", false},
      {"100 com 110112 registrado fora de prazo desta chave", true, false,
       RetConsSit(chave, 100, prot + test::ProcEventoCancelamento(chave, "110112", 155)),
       TEstadoNFe::enCancelada, 155, true, "Evento registrado e vinculado a NF-e", false},
      {"100 com cancelamento de outra chave", true, false,
       RetConsSit(chave, 100, prot + test::ProcEventoCancelamento(outra)),
       TEstadoNFe::enAutorizada, 100, true, "Autorizado o uso da NF-e", false},
      {"101 com o evento", false, false,
       RetConsSit(chave, 101, prot + test::ProcEventoCancelamento(chave)), TEstadoNFe::enCancelada,
       101, true, "Evento registrado e vinculado a NF-e", true},
      {"656 sobre nfeProc autorizada", true, false,
       RetConsSit(chave, 656, "", "Rejeicao: Consumo Indevido"), TEstadoNFe::enAutorizada, 100,
       false, "Rejeicao: Consumo Indevido", false},
      {"226 sobre nfeProc autorizada", true, false,
       RetConsSit(chave, 226, "", "Rejeicao: Codigo da UF do Emitente diverge da UF autorizadora"),
       TEstadoNFe::enAutorizada, 100, false, "Rejeicao: Codigo da UF", false},
      {"217 sobre nfeProc autorizada", true, false,
       RetConsSit(chave, 217, "", "Rejeicao: NF-e nao consta na base de dados da SEFAZ"),
       TEstadoNFe::enAutorizada, 100, false, "Rejeicao: NF-e nao consta", false},
      {"100 sem protocolo", false, false, RetConsSit(chave, 100, ""), TEstadoNFe::enNaoAutorizada,
       0, false, "A SEFAZ respondeu 100 (Situacao 100) sem o protocolo de autorização da chave " +
       chave, false},
      {"100 com o protocolo de outra chave", false, false,
       RetConsSit(chave, 100, ProtNFe(outra, Digest(nfe))), TEstadoNFe::enNaoAutorizada, 0, false,
       "A SEFAZ respondeu 100", false},
      {"resposta sobre outra chave", true, false,
       RetConsSit(outra, 101, ProtNFe(outra, Digest(nfe)) + test::ProcEventoCancelamento(outra)),
       TEstadoNFe::enAutorizada, 100, false, "A resposta da SEFAZ (101 - Situacao 101) é da chave " +
       outra, false},
      {"digest de outro conteudo, ValidarDigest desligado", false, false,
       RetConsSit(chave, 100, ProtNFe(chave, "AAAAAAAAAAAAAAAAAAAAAAAAAAA=")),
       TEstadoNFe::enNaoAutorizada, 0, false, "", false},
      {"digest de outro conteudo, ValidarDigest ligado", false, true,
       RetConsSit(chave, 100, ProtNFe(chave, "AAAAAAAAAAAAAAAAAAAAAAAAAAA=")),
       TEstadoNFe::enNaoAutorizada, 0, false, "", false},
  };
  int n = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const fs::path pasta = dir_.path() / ("cenario" + std::to_string(++n));
    fs::create_directories(pasta);
    nfe_.Configuracoes().Arquivos().PathNFe = (pasta / "nfe").string();
    nfe_.Configuracoes().Geral().ValidarDigest = c.validarDigest;
    nfe_.NotasFiscais().Clear();
    const fs::path arquivo = pasta / "nota.xml";
    const std::string conteudo = ComDeclaracao(c.proc ? Proc(nfe) : nfe);
    test::GravarArquivo(arquivo, conteudo);
    ASSERT_TRUE(nfe_.NotasFiscais().CarregarArquivo(arquivo.string()));
    NotaFiscal& nota = nfe_.NotasFiscais().ObterNota(0);
    ASSERT_EQ(nota.Situacao().Autorizada(), c.proc);

    resposta_ = RespostaSoap(c.resposta);
    TNFeConsulta& consulta = *nfe_.WebServices().Consulta;
    consulta.DefinirChave(chave);
    const bool digestDiferente = c.resumo.empty();
    if (digestDiferente) {
      EXPECT_NE(Falha([&] { consulta.Processar(); })
                    .find("DigestValue do documento " + chave + " não confere"),
                std::string::npos);
    } else {
      EXPECT_EQ(consulta.Processar(), c.resultado);
      EXPECT_EQ(consulta.TextoResumo.rfind(c.resumo, 0), 0u) << consulta.TextoResumo;
    }
    const document::TSituacaoNFe s = nota.Situacao();
    EXPECT_EQ(s.Estado, c.estado);
    EXPECT_EQ(nota.StatusDoProtocolo(), c.status);
    EXPECT_EQ(nota.AceitaPelaSefaz(), c.estado == TEstadoNFe::enAutorizada);
    const std::string gravado = test::LerArquivo(arquivo);
    if (c.arquivoMuda) {
      EXPECT_NE(gravado.find("<nfeProc"), std::string::npos);
      EXPECT_NE(gravado.find(nfe), std::string::npos);
    } else {
      EXPECT_EQ(gravado, conteudo);
    }
    ConferirTodosOsArquivos(pasta, c.nome);
  }
}

// A document read from a file is written again with the UTC offset its emission was read with:
// signing it again after a change keeps dhEmi's instant.
TEST_F(DocumentosTeste, SigningAgainKeepsTheEmissionOffsetItWasReadWith) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string nfe = NFeDeOutroSistema();  // dhEmi 2019-05-10T13:30:00-02:00
  ASSERT_NE(nfe.find("<dhEmi>2019-05-10T13:30:00-02:00</dhEmi>"), std::string::npos);
  const fs::path arquivo = dir_.path() / "fuso.xml";
  test::GravarArquivo(arquivo, ComDeclaracao(nfe));
  nfe_.Configuracoes().Arquivos().SalvarApenasNFeProcessadas = false;
  for (const bool manual : {false, true}) {
    SCOPED_TRACE(manual ? "configured +00:00" : "computer's offset");
    core::TTimeZoneConf fuso;
    if (manual) {
      fuso.SetModoDeteccao(core::TTimeZoneModoDeteccao::tzManual);
      fuso.SetTimeZoneStr("+00:00");
    }
    nfe_.Configuracoes().WebServices().TimeZoneConf.Assign(fuso);
    nfe_.NotasFiscais().Clear();
    ASSERT_TRUE(nfe_.NotasFiscais().CarregarArquivo(arquivo.string()));
    NotaFiscal& nota = nfe_.NotasFiscais().ObterNota(0);
    // SEFAZ answers 100 without this document's protocol: it stays unauthorised and may be
    // corrected and signed again.
    const std::string chave = ChaveDe(nfe);
    Consultar(chave, RetConsSit(chave, 100, ""));
    ASSERT_FALSE(nota.Situacao().Autorizada());
    nota.NFe().InfAdic.infCpl = "Dados adicionais corrigidos";
    nota.Assinar();
    EXPECT_NE(nota.XmlDaNota.find("<dhEmi>2019-05-10T13:30:00-02:00</dhEmi>"), std::string::npos)
        << Entre(nota.XmlDaNota, "<dhEmi>", "</dhEmi>");
    EXPECT_NE(nota.XmlDaNota.find("Dados adicionais corrigidos"), std::string::npos);
  }
}

// Documents kept in containers, signed by another system: an enviNFe batch with one NFe that
// declares its namespace, one with two that inherit it from enviNFe, an nfeProc with the
// namespace on its root only, and an NF-e holding "<!--</NFe>-->" (outside the signed form:
// its signature still verifies), alone and as nfeProc. Each document is read whole; saved,
// e-mailed and queried it is a well-formed document of its own that verifies and is valid, and
// the bundle of its events is well-formed and verifies.
TEST_F(DocumentosTeste, DocumentsComeOutOfTheirContainersWholeAndSigned) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string nfe = NFeDeOutroSistema();
  const std::string nfce = NFCeDeOutroSistema();
  ASSERT_FALSE(nfe.empty());
  ASSERT_FALSE(nfce.empty());
  const auto herdada = [](std::string x) { return x.replace(0, x.find('>') + 1, "<NFe>"); };
  std::string comentada = nfe;
  comentada.insert(comentada.find("<emit>"), "<!--</NFe>-->");
  ConferirDocumento(ComDeclaracao(comentada), "NF-e com comentario");
  const std::string enviNFe =
      std::string("<enviNFe xmlns=\"") + kNs + "\" versao=\"4.00\"><idLote>1</idLote>"
      "<indSinc>0</indSinc>";
  const struct {
    const char* nome;
    std::string arquivo;
    std::vector<std::string> documentos;  // the signed NFe of each, as it stands in the file
  } casos[] = {
      {"enviNFe com uma NFe", ComDeclaracao(enviNFe + nfe + "</enviNFe>"), {nfe}},
      {"enviNFe com duas NFe que herdam o namespace",
       ComDeclaracao(enviNFe + "\n" + herdada(nfe) + "\n" + herdada(nfce) + "\n</enviNFe>"),
       {herdada(nfe), herdada(nfce)}},
      {"nfeProc com o namespace so na raiz", ComDeclaracao(Proc(nfe, true)), {herdada(nfe)}},
      {"NFe com </NFe> num comentario", ComDeclaracao(comentada), {comentada}},
      {"nfeProc com </NFe> num comentario", ComDeclaracao(Proc(comentada)), {comentada}},
  };
  int n = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const fs::path pasta = dir_.path() / ("conteiner" + std::to_string(++n));
    const fs::path salvos = pasta / "nfe";
    fs::create_directories(pasta);
    nfe_.Configuracoes().Arquivos().PathNFe = salvos.string();
    nfe_.NotasFiscais().Clear();
    const fs::path arquivo = pasta / "recebido.xml";
    test::GravarArquivo(arquivo, c.arquivo);
    ASSERT_TRUE(nfe_.NotasFiscais().CarregarArquivo(arquivo.string()));
    ASSERT_EQ(nfe_.NotasFiscais().Count(), static_cast<int>(c.documentos.size()));
    for (std::size_t i = 0; i < c.documentos.size(); ++i) {
      NotaFiscal& nota = nfe_.NotasFiscais().ObterNota(static_cast<int>(i));
      const std::string chave = ChaveDe(c.documentos[i]);
      EXPECT_EQ(nota.ChaveDeAcesso(), chave);
      EXPECT_NE(nota.XmlDaNota.find(c.documentos[i].substr(c.documentos[i].find('>'))),
                std::string::npos);
      ConferirDocumento(nota.XmlDaNota, "lida");
      std::stringstream anexo;
      nota.EscreverNoFluxo(anexo);
      ConferirDocumento(anexo.str(), "anexo do e-mail");
      ASSERT_TRUE(nota.GuardarXml());
      ConferirDocumento(test::LerArquivo(nota.ArquivoDaNota), "guardada");

      // A query that brings the protocol and a cancellation: the nfeProc and the bundle.
      // (The protocol a container's nfeProc already holds: a document keeps the first it has.)
      Consultar(chave, RetConsSit(chave, 101,
                                  ProtNFe(chave, Digest(c.documentos[i])) +
                                      test::ProcEventoCancelamento(chave)));
      EXPECT_TRUE(nota.Situacao().Cancelada());
      EXPECT_NE(nota.XmlDaNota.find("<nProt>135190000012345</nProt>"), std::string::npos);
      ConferirDocumento(nota.XmlDaNota, "nfeProc da consulta");
      const std::string pacote = nfe_.WebServices().Consulta->XmlNFeDFe;
      ASSERT_FALSE(pacote.empty());
      const fs::path arquivoPacote = pasta / ("pacote" + std::to_string(i) + ".xml");
      test::GravarArquivo(arquivoPacote, pacote);
      std::string saida;
      EXPECT_EQ(test::RunCommand("xmllint --noout --nonet " + test::Aspas(arquivoPacote.string()),
                                 &saida),
                0)
          << saida;
      EXPECT_EQ(VerificarAssinatura(arquivoPacote, "infNFe", &saida), 0) << saida;
      fs::remove(arquivoPacote);
    }
    ConferirTodosOsArquivos(salvos, c.nome);
  }
}

// A text declared UTF-8 with one byte that is not UTF-8 (a windows-1252 dash pasted into the
// additional information): only that byte is read as windows-1252; every accented letter of
// the document is read as it was written.
TEST_F(DocumentosTeste, AStrayByteKeepsTheValidAccentedLetters) {
  if (IsSkipped() || HasFatalFailure()) return;
  std::string texto = test::LerArquivo(test::DataDir("document") / "leitor-nfe-400-proc.xml");
  const std::string cpl = "<infCpl>Pedido 9";
  ASSERT_NE(texto.find(cpl), std::string::npos);
  texto.replace(texto.find(cpl), cpl.size(), "<infCpl>Pedido 9 \x96 Comércio São João");
  const fs::path arquivo = dir_.path() / "byte-solto.xml";
  test::GravarArquivo(arquivo, texto);
  ASSERT_TRUE(nfe_.NotasFiscais().CarregarArquivo(arquivo.string()));
  const NotaFiscal& nota = nfe_.NotasFiscais().ObterNota(0);
  EXPECT_EQ(nota.NFe().Emit.xNome, "Loja A & B Comércio Ltda");
  EXPECT_EQ(nota.NFe().Emit.EnderEmit.xMun, "São Paulo");
  EXPECT_EQ(nota.NFe().InfAdic.infCpl,
            "Pedido 9 \u2013 Comércio São João - entregar no periodo da manha");
  EXPECT_NE(nota.XmlDaNota.find("Comércio São João"), std::string::npos);
}

// The same over HTTPS: the status query of a loaded authorised file goes to a SEFAZ stand-in on
// loopback (client certificate required) that answers "cancelled"; the invoice reads as
// cancelled and its file, now an nfeProc with the authorisation protocol, still verifies.
class DocumentosHttpsTeste : public test::SefazHttpsTeste, protected Ferramentas {
protected:
  void SetUp() override {
    SefazHttpsTeste::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FSC_REQUIRE_TOOL("xmlsec1");
    FSC_REQUIRE_TOOL("xmllint");
    FSC_REQUIRE_SHARED("schemas/PL_009_V4/procNFe_v4.00.xsd");
    d = dir_.path();
    Tabela("[NFe_SP_H]\nNfeConsultaProtocolo_4.00=" + Url("consulta") + "\n");
    auto& a = nfe_.Configuracoes().Arquivos();
    a.Salvar = true;
    a.PathNFe = (dir_.path() / "nfe").string();
  }
};

TEST_F(DocumentosHttpsTeste, CancelledAnswerOverHttpsKeepsTheAuthorisedFile) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string nfe = NFeDeOutroSistema();
  ASSERT_FALSE(nfe.empty());
  const fs::path pasta = dir_.path() / "notas";
  fs::create_directories(pasta);
  const fs::path arquivo = pasta / "recebida.xml";
  test::GravarArquivo(arquivo, ComDeclaracao(nfe));
  ASSERT_TRUE(nfe_.NotasFiscais().CarregarArquivo(arquivo.string()));
  NotaFiscal& nota = nfe_.NotasFiscais().ObterNota(0);
  const std::string chave = ChaveDe(nfe);
  Responder("consulta", Envelope(RetConsSit(chave, 101,
                                            ProtNFe(chave, Digest(nfe)) +
                                                ProcEventoCancelamento(chave))));
  TNFeConsulta& consulta = *nfe_.WebServices().Consulta;
  consulta.DefinirChave(chave);
  EXPECT_TRUE(consulta.Processar()) << consulta.TextoResumo;
  EXPECT_EQ(Pedidos("consulta"), 1);
  EXPECT_NE(Pedido("consulta").find("<chNFe>" + chave + "</chNFe>"), std::string::npos);
  EXPECT_EQ(nota.StatusDoProtocolo(), 101);
  EXPECT_FALSE(nota.AceitaPelaSefaz());
  const std::string gravado = test::LerArquivo(arquivo);
  EXPECT_NE(gravado.find(nfe), std::string::npos);
  EXPECT_NE(gravado.find("<nProt>135190000012345</nProt>"), std::string::npos);
  ConferirTodosOsArquivos(pasta, "consulta por HTTPS");
  ConferirTodosOsArquivos(dir_.path() / "nfe", "consulta por HTTPS");
}

}  // namespace
}  // namespace fiscorra::webservices

namespace fiscorra::webservices {
namespace {

// xmlsec1's verdict on a file, as a reader who trusts no one would ask it: the key is the
// certificate the file carries in KeyInfo (its chain not looked at), Ids of infNFe and of
// infNFeSupl are IDs.
bool Xmlsec1Verifica(const fs::path& pasta, const std::string& xml) {
  const fs::path f = pasta / "juiz.xml";
  test::GravarArquivo(f, xml);
  return test::RunCommand("xmlsec1 --verify --insecure --id-attr:Id infNFe --id-attr:Id "
                          "infNFeSupl " + test::Aspas(f.string())) == 0;
}

// What counts as authorised, as a user meets it. A document signed by another system (xmlsec1,
// a throw-away key made by the test) in an nfeProc with its protocol, then edited or wrapped
// after signing, or given events in places the layouts do not put them. xmlsec1 judges which
// files verify; the invoice set reads authorised only a file whose signature signs exactly the
// infNFe it shows, with a protocol of that key (letters included), digest and environment.
// Every other file still loads (nothing lost), says why, and is refused for printing and
// e-mail with that text. Events count only from a processed event at the top of the text or
// the status query's bundle, with their type and a registering status, for their own key.
TEST_F(DocumentosTeste, OnlyTheSignedContentWithItsOwnProtocolReadsAuthorised) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string nfe = NFeDeOutroSistema();
  ASSERT_FALSE(nfe.empty());
  const std::string chave = ChaveDe(nfe);
  const std::string id = "NFe" + chave;
  const std::size_t inicio = nfe.find("<infNFe");
  const std::size_t fim = nfe.find("</infNFe>") + 9;
  const std::string infReal = nfe.substr(inicio, fim - inicio);

  // The signed NFe with something changed inside its infNFe after signing.
  const auto editada = [&](const std::string& de, const std::string& para) {
    return Trocar(nfe, de, para);
  };
  // The NFe showing `mostrado` in place of its infNFe, the signed one kept in the signature's
  // Object.
  const auto comOriginalNoObject = [&](const std::string& mostrado) {
    std::string x = Trocar(nfe, infReal, mostrado);
    x.insert(x.rfind("</Signature>"), "<Object>" + infReal + "</Object>");
    return x;
  };
  const std::string infEditado = Trocar(infReal, "<vNF>58085.92</vNF>", "<vNF>1.00</vNF>");

  // A signature that is good but over another element of the NFe.
  const std::string assinadoOutro = test::AssinarComXmlSec(
      d, Trocar(TirarAssinatura(nfe), "</infNFe>",
                "</infNFe><infNFeSupl Id=\"Supl1\"><qrCode>x</qrCode><urlChave>y</urlChave>"
                "</infNFeSupl>"),
      "</NFe>", "Supl1", "infNFeSupl");
  ASSERT_FALSE(assinadoOutro.empty());

  // A certificate the signature was not made with.
  ASSERT_EQ(test::RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=Outro -days 2 "
                             "-keyout " + test::Aspas((d / "outra.pem").string()) + " -out " +
                             test::Aspas((d / "outro.pem").string())),
            0);
  std::string outroCert = test::LerArquivo(d / "outro.pem");
  outroCert = Entre(outroCert, "-----BEGIN CERTIFICATE-----", "-----END CERTIFICATE-----");
  std::erase(outroCert, '\n');
  const std::string certReal = Entre(nfe, "<X509Certificate>", "</X509Certificate>");

  // Protocols and events.
  const auto proc = [&](const std::string& n, const std::string& protocolo) {
    return std::string("<nfeProc versao=\"4.00\" xmlns=\"") + kNs + "\">\n" + n + "\n" +
           protocolo + "\n</nfeProc>";
  };
  const std::string prot = ProtNFe(chave, Digest(nfe));
  const auto comNs = [&](const std::string& evento, const std::string& ns = kNs) {
    return Trocar(evento, "<procEventoNFe versao=\"1.00\"",
                  "<procEventoNFe versao=\"1.00\" xmlns=\"" + ns + "\"");
  };
  // The issuer's signed request and SEFAZ's registration, as SEFAZ returns them.
  const std::string cancelamento = test::ProcEventoAssinado(d, ProcEventoCancelamento(chave));
  ASSERT_FALSE(cancelamento.empty());
  const std::string retCancelamento = "<retEvento" + Entre(cancelamento, "<retEvento", "</retEvento>") +
                                      "</retEvento>";
  const std::string outraChave = test::Chave(777, 55);
  const auto pacote = [&](const std::string& eventos) {
    return "<NFeDFe><procNFe versao=\"4.00\">" + nfe +
           Trocar(prot, "<protNFe ", std::string("<protNFe xmlns=\"") + kNs + "\" ") +
           "</procNFe><procEventoNFe versao=\"4.00\">" + eventos + "</procEventoNFe></NFeDFe>";
  };

  // Another company's key and certificate (a holder CNPJ of another base), and what it signs.
  const fs::path intruso = d / "intruso";
  fs::create_directories(intruso);
  ASSERT_EQ(test::RunCommand("cd " + test::Aspas(intruso.string()) +
                             " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "
                             "'/CN=OUTRA EMPRESA LTDA:99888777000100' -keyout chave.pem -out cert.pem"),
            0);
  const std::string doIntruso = test::AssinarComXmlSec(intruso, TirarAssinatura(nfe), "</NFe>", id, "infNFe");
  const std::string forjada = test::AssinarComXmlSec(
      intruso, Trocar(TirarAssinatura(nfe), "<vNF>58085.92</vNF>", "<vNF>1.00</vNF>"), "</NFe>", id, "infNFe");
  // The same document issued in production, with its production protocol.
  const std::string producao = test::AssinarComXmlSec(
      d, Trocar(TirarAssinatura(nfe), "<tpAmb>2</tpAmb>", "<tpAmb>1</tpAmb>"), "</NFe>", id, "infNFe");
  const std::string protProducao = Trocar(ProtNFe(chave, Digest(producao)), "<tpAmb>2</tpAmb>", "<tpAmb>1</tpAmb>");
  // Events that do not prove a cancellation of this document.
  const auto emTodos = [](std::string x, const std::string& de, const std::string& para) {
    for (std::size_t p = x.find(de); p != std::string::npos; p = x.find(de, p + para.size()))
      x.replace(p, de.size(), para);
    return x;
  };
  const auto noRetorno = [&](const std::string& evento, const std::string& de, const std::string& para) {
    const std::size_t r = evento.find("<retEvento");
    return evento.substr(0, r) + Trocar(evento.substr(r), de, para);
  };
  const std::string semAssinatura = comNs(ProcEventoCancelamento(chave));
  const std::string eventoDoIntruso = test::ProcEventoAssinado(intruso, ProcEventoCancelamento(chave));
  const std::string eventoAlterado =
      Trocar(cancelamento, "Cancelada por erro de digitacao", "Cancelada por erro de calculo");
  const std::string eventoDeOutraChave = noRetorno(
      test::ProcEventoAssinado(d, ProcEventoCancelamento(outraChave)), "<chNFe>" + outraChave, "<chNFe>" + chave);
  const std::string eventoDeProducao =
      test::ProcEventoAssinado(d, emTodos(ProcEventoCancelamento(chave), "<tpAmb>2</tpAmb>", "<tpAmb>1</tpAmb>"));
  const std::string cartaSobCancelamento =
      noRetorno(test::ProcEventoAssinado(d, ProcEventoCancelamento(chave, "110110")),
                "<tpEvento>110110</tpEvento>", "<tpEvento>110111</tpEvento>");
  const std::string soRetorno = std::string("<procEventoNFe versao=\"1.00\" xmlns=\"") + kNs + "\">" +
                                retCancelamento + "</procEventoNFe>";
  // SEFAZ's answer signed (here by the other key: its chain is not asked for), then edited.
  const std::string retornoAssinado = test::AssinarElemento(intruso, cancelamento, "retEvento");
  const std::string retornoAlterado =
      Trocar(retornoAssinado, "Evento registrado e vinculado", "Evento registrado, vinculado");
  for (const std::string* x : {&doIntruso, &forjada, &producao, &eventoDoIntruso, &eventoDeOutraChave,
                               &eventoDeProducao, &cartaSobCancelamento, &retornoAssinado})
    ASSERT_FALSE(x->empty());

  enum Estado { Autorizada, NaoAutorizada, Cancelada };
  const struct Caso {
    const char* nome;
    std::string arquivo;
    bool xmlsec1;        // the outside judge, on the document
    Estado estado;       // of every document of the file
    std::string motivo;  // part of the status's reason and of the refusals
    std::string depois = {};  // what the text holds after the document (a top element of its own)
  } casos[] = {
      {"as signed", proc(nfe, prot), true, Autorizada, ""},
      {"the total changed", proc(editada("<vNF>58085.92</vNF>", "<vNF>1.00</vNF>"), prot), false,
       NaoAutorizada, "foi alterado depois de assinado"},
      {"the customer's CNPJ changed",
       proc(editada("<CNPJ>44555666000181</CNPJ>", "<CNPJ>11222333000181</CNPJ>"), prot), false,
       NaoAutorizada, "foi alterado depois de assinado"},
      {"the issuer's name changed",
       proc(editada("<xNome>Loja A &amp; B", "<xNome>Outra Loja A &amp; B"), prot), false,
       NaoAutorizada, "foi alterado depois de assinado"},
      {"a signature over another element", proc(assinadoOutro, ProtNFe(chave, Digest(assinadoOutro))),
       true, NaoAutorizada, "não é o elemento infNFe"},
      {"an edited infNFe shown, the signed one (same Id) in Signature/Object",
       proc(comOriginalNoObject(infEditado), prot), false, NaoAutorizada,
       "aparece em mais de um elemento"},
      {"an edited infNFe whose Id ends in a blank, the signed one in Signature/Object",
       proc(comOriginalNoObject(Trocar(infEditado, "Id=\"" + id + "\"", "Id=\"" + id + " \"")), prot),
       false, NaoAutorizada, "não é o elemento infNFe"},
      {"a KeyInfo certificate that did not sign", proc(Trocar(nfe, certReal, outroCert), prot),
       false, NaoAutorizada, "não confere com o certificado"},
      {"an nfeProc with the NFe and an edited copy",
       proc(nfe + "\n" + Trocar(nfe, infReal, infEditado), prot), false, NaoAutorizada,
       "aparece em mais de um elemento"},
      {"an element inside infNFe bearing the signed Id",
       proc(editada("<vNF>58085.92", "<vNF Id=\"" + id + "\">58085.92"), prot), false,
       NaoAutorizada, "aparece em mais de um elemento"},
      {"a comment added inside infNFe (comments are not signed)",
       proc(editada("<vNF>58085.92", "<!-- visto --><vNF>58085.92"), prot), true, Autorizada, ""},
      {"a production protocol for a test document", proc(nfe, Trocar(prot, "<tpAmb>2</tpAmb>", "<tpAmb>1</tpAmb>")),
       true, NaoAutorizada, "protocolo de outro ambiente"},
      {"a protocol whose key has a letter among the same digits",
       proc(nfe, Trocar(prot, "<chNFe>" + chave, "<chNFe>" + chave.substr(0, 6) + "A" + chave.substr(6))),
       true, NaoAutorizada, "protocolo de outra chave"},
      {"a protocol of other content", proc(nfe, ProtNFe(chave, "q7z0sSIRG0pQ2FDo8iWJbT3GmQA=")), true,
       NaoAutorizada, "protocolo de outro conteúdo"},
      // Events.
      {"a cancellation inside Signature/Object",
       proc(Trocar(nfe, "</Signature>", "<Object>" + cancelamento + "</Object></Signature>"), prot),
       true, Autorizada, ""},
      {"a cancellation's retEvento inside protNFe",
       proc(nfe, Trocar(prot, "</protNFe>", retCancelamento + "</protNFe>")), true, Autorizada, ""},
      {"a cancellation of another namespace at the top", proc(nfe, prot), true, Autorizada, "",
       comNs(ProcEventoCancelamento(chave), "urn:outro")},
      {"a retEvento without tpEvento answered 101 at the top", proc(nfe, prot), true, Autorizada, "",
       Trocar(Trocar(cancelamento, "<tpEvento>110111</tpEvento><xEvento>", "<xEvento>"),
              "<cStat>135</cStat>", "<cStat>101</cStat>")},
      {"another key's cancellation at the top", proc(nfe, prot), true, Autorizada, "",
       comNs(ProcEventoCancelamento(outraChave))},
      {"a bundle with a cancellation of another key",
       pacote(comNs(ProcEventoCancelamento(outraChave))), true, Autorizada, ""},
      // A signer that is not the issuer.
      {"signed and authorised, by another company's certificate", proc(doIntruso, ProtNFe(chave, Digest(doIntruso))),
       true, NaoAutorizada, "assinatura de outro emitente (certificado do CNPJ 99888777000100"},
      {"edited and signed again by another company, digVal set to the new digest",
       proc(forjada, ProtNFe(chave, Digest(forjada))), true, NaoAutorizada, "assinatura de outro emitente"},
      // Cancellations that prove nothing.
      {"an unsigned cancellation at the top", proc(nfe, prot), true, Autorizada, "", semAssinatura},
      {"a bundle with an unsigned cancellation", pacote(semAssinatura), true, Autorizada, ""},
      {"a cancellation signed by another company", proc(nfe, prot), true, Autorizada, "", eventoDoIntruso},
      {"a cancellation edited after signing", proc(nfe, prot), true, Autorizada, "", eventoAlterado},
      {"another key's request under an answer for this key", proc(nfe, prot), true, Autorizada, "",
       eventoDeOutraChave},
      {"a production cancellation of a test document", proc(nfe, prot), true, Autorizada, "",
       eventoDeProducao},
      {"a test cancellation of a production document", proc(producao, protProducao), true, Autorizada, "",
       cancelamento},
      {"a correction letter under an answer saying 110111", proc(nfe, prot), true, Autorizada, "",
       cartaSobCancelamento},
      {"an answer without its request", proc(nfe, prot), true, Autorizada, "", soRetorno},
      {"SEFAZ's signed answer edited after signing", proc(nfe, prot), true, Autorizada, "", retornoAlterado},
      // Controls.
      {"a bundle with a correction letter",
       pacote(test::ProcEventoAssinado(d, ProcEventoCancelamento(chave, "110110"))), true, Autorizada, ""},
      {"a bundle with a registered cancellation", pacote(cancelamento), true, Cancelada, ""},
      {"a registered cancellation at the top", proc(nfe, prot), true, Cancelada, "", cancelamento},
      {"a registered cancellation with SEFAZ's signed answer", proc(nfe, prot), true, Cancelada, "",
       retornoAssinado},
      {"a production cancellation of a production document", proc(producao, protProducao), true, Cancelada,
       "", eventoDeProducao},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(Xmlsec1Verifica(d, ComDeclaracao(c.arquivo)), c.xmlsec1);
    const std::string arquivo = ComDeclaracao(c.arquivo) + (c.depois.empty() ? "" : "\n" + c.depois);
    nfe_.NotasFiscais().Clear();
    const fs::path caminho = d / "caso.xml";
    test::GravarArquivo(caminho, arquivo);
    ASSERT_TRUE(nfe_.NotasFiscais().CarregarArquivo(caminho.string()));
    EXPECT_EQ(test::LerArquivo(caminho), arquivo);  // the file is untouched
    // The load judged the documents on the element index, as libxml2's tree of their top
    // element judges them: the same verdicts, reasons and digests.
    const core::TIndiceXml x(arquivo, true);
    ASSERT_TRUE(PodeVerificarNoIndice(x, 0));
    for (std::size_t e = 0; e < x.Quantidade(); e = x[e].depois) {
      if (!PodeVerificarNoIndice(x, e)) continue;
      std::vector<document::TAssinaturaNFe> arvore;
      ASSERT_TRUE(VerificarAssinaturasPelaArvore(x.Integral(e), arvore, nullptr));
      const auto indice = VerificarAssinaturasNoIndice(x, e, document::DocumentosNFe(x, e, x[e].depois));
      ASSERT_EQ(indice.size(), arvore.size());
      for (std::size_t k = 0; k < indice.size(); ++k) {
        EXPECT_EQ(indice[k].Valida, arvore[k].Valida);
        EXPECT_EQ(indice[k].Motivo, arvore[k].Motivo);
        EXPECT_EQ(indice[k].Digest, arvore[k].Digest);
        EXPECT_EQ(indice[k].CNPJAssinante, arvore[k].CNPJAssinante);
        EXPECT_EQ(indice[k].Conteudo, arvore[k].Conteudo);
      }
    }
    for (const auto& nota : nfe_.NotasFiscais()) {
      const document::TSituacaoNFe s = nota->Situacao();
      EXPECT_EQ(s.Autorizada(), c.estado == Autorizada) << s.Recusa;
      EXPECT_EQ(s.Cancelada(), c.estado == Cancelada);
      EXPECT_EQ(nota->AceitaPelaSefaz(), c.estado == Autorizada);
      const std::string recusa = RecusaDeVenda(nota->NFe(), s, "impressa", true);
      EXPECT_EQ(recusa.empty(), c.estado == Autorizada) << recusa;
      if (!c.motivo.empty()) {
        EXPECT_NE(s.Recusa.find(c.motivo), std::string::npos) << s.Recusa;
        EXPECT_NE(recusa.find(c.motivo), std::string::npos) << recusa;
      }
    }
  }
}

}  // namespace
}  // namespace fiscorra::webservices

namespace fiscorra::webservices {
namespace {

// SEFAZ registers an event with 135 or 136; with 155 (out of time) it registers a cancellation
// only. A processed event proving itself (the issuer's request signed by xmlsec1, SEFAZ's answer
// agreeing with it) is registered by the invoice of its key only with a status that registers an
// event of its type, whether it stands in the invoice's file or in a file of its own.
TEST_F(DocumentosTeste, AnEventCountsOnlyWithAStatusThatRegistersItsType) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string nfe = NFeDeOutroSistema();
  ASSERT_FALSE(nfe.empty());
  const std::string chave = ChaveDe(nfe);
  const struct {
    const char* tipo;
    int cStat;
    bool registrado, cancela;
  } casos[] = {
      {"110110", 135, true, false},  {"110110", 136, true, false}, {"110110", 155, false, false},
      {"110111", 135, true, true},   {"110111", 155, true, true},  {"110112", 155, true, true},
      {"110111", 573, false, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.tipo) + " " + std::to_string(c.cStat));
    const std::string evento = test::ProcEventoAssinado(d, ProcEventoCancelamento(chave, c.tipo, c.cStat));
    ASSERT_FALSE(evento.empty());
    EXPECT_EQ(RegistrosDeEventosDoTexto(evento).size(), c.registrado ? 1u : 0u);
    // A file holding the event alone adds no invoice and hands its registration to the caller.
    nfe_.NotasFiscais().Clear();
    std::vector<document::TRegistroDeEvento> doTexto;
    EXPECT_FALSE(nfe_.NotasFiscais().CarregarTexto(evento, false, &doTexto));
    EXPECT_EQ(doTexto.size(), c.registrado ? 1u : 0u);
    ASSERT_TRUE(nfe_.NotasFiscais().CarregarTexto(ComDeclaracao(Proc(nfe)) + "\n" + evento));
    const NotaFiscal& nota = nfe_.NotasFiscais().ObterNota(0);
    ASSERT_EQ(nota.EventosRegistrados.size(), c.registrado ? 1u : 0u);
    if (c.registrado) {
      EXPECT_EQ(nota.EventosRegistrados[0].tpEvento, c.tipo);
      EXPECT_EQ(nota.EventosRegistrados[0].cStat, c.cStat);
    }
    EXPECT_EQ(nota.Situacao().Cancelada(), c.cancela);
    EXPECT_EQ(nota.Situacao().Autorizada(), !c.cancela);
  }
}

// Signing is all or nothing. An NFC-e signed by another system is queried (SEFAZ does not know
// it yet), changed by the operator (its number, so generating it gives it a new key and a new
// file name) and signed again; signing fails at each point a user meets: the certificate's
// password is wrong, no certificate is configured, the state's QR-code address is missing, the
// file cannot be written. After each failure the invoice's key, status, text, signature check
// and file are those from before, and the file on disk is untouched.
TEST_F(DocumentosTeste, AFailedSigningLeavesTheInvoiceAsItWas) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string nfce = NFCeDeOutroSistema();
  ASSERT_FALSE(nfce.empty());
  const std::string chave = ChaveDe(nfce);
  auto& conf = nfe_.Configuracoes();
  const std::string pfx = test::LerArquivo(d / "cert.pfx");
  const std::string consulta =
      std::string(test::kTabelaServicos) +
      "[NFCe_SP_H]\nNfeConsultaProtocolo_4.00=https://sp.teste/nfce/nfeconsulta4.asmx\n";
  const std::string tabela =
      consulta +
      "URL-QRCode=https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/"
      "ConsultaQRCode.aspx\nURL-QRCode_2.00=https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode\n"
      "URL-ConsultaNFCe=https://www.homologacao.nfce.fazenda.sp.gov.br/consulta\n";

  const struct Caso {
    const char* nome;
    std::function<void()> falhar;
    bool pastaBloqueada;
  } casos[] = {
      {"the certificate's password is wrong", [&] { conf.Certificados().SetSenha("errada"); }, false},
      {"no certificate", [&] { conf.Certificados().SetDadosPFX(""); }, false},
      {"the state has no QR-code address",
       [&] {
         conf.WebServices().Params.SetText(consulta);
         nfe_.CarregarTabelaServicos(false);
       },
       false},
      {"the file cannot be written", [] {}, true},
  };
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    conf.Certificados().SetDadosPFX(pfx);
    conf.Certificados().SetSenha("1234");
    conf.WebServices().Params.SetText(tabela);
    nfe_.CarregarTabelaServicos(false);
    conf.Arquivos().Salvar = true;
    conf.Arquivos().SalvarApenasNFeProcessadas = false;
    nfe_.NotasFiscais().Clear();
    const fs::path pasta = d / ("assinar" + std::to_string(++n));
    fs::create_directories(pasta);
    const fs::path arquivo = pasta / "recebida.xml";
    test::GravarArquivo(arquivo, ComDeclaracao(nfce));
    ASSERT_TRUE(nfe_.NotasFiscais().CarregarArquivo(arquivo.string()));
    NotaFiscal& nota = nfe_.NotasFiscais().ObterNota(0);
    Consultar(chave, RetConsSit(chave, 217, "", "Rejeicao: NF-e nao consta na base de dados da SEFAZ"));

    // The operator changes the number; the issuer is a person (a CPF), whose certificate is not
    // checked against the document before signing.
    nota.NFe().Ide.nNF += 1;
    nota.NFe().Emit.CNPJCPF = "11144477735";
    if (c.pastaBloqueada) {
      test::GravarArquivo(pasta / "bloqueio", "um arquivo onde a pasta estaria");
      nota.ArquivoDaNota = (pasta / "bloqueio" / "recebida.xml").string();
    }
    const std::string chaveAntes = nota.ChaveDeAcesso();
    const std::string xmlAntes = nota.XmlDaNota;
    const std::string arquivoAntes = nota.ArquivoDaNota;
    const int statusAntes = nota.NFe().procNFe.cStat;
    const document::TSituacaoNFe situacaoAntes = nota.Situacao();
    const bool assinaturaAntes = nota.Assinatura().Valida;
    const std::string nIdAntes = nota.NFe().infNFe.ID;
    c.falhar();

    EXPECT_THROW(nota.Assinar(), core::Exception);
    EXPECT_EQ(nota.ChaveDeAcesso(), chaveAntes);
    EXPECT_EQ(nota.NFe().infNFe.ID, nIdAntes);
    EXPECT_EQ(nota.XmlDaNota, xmlAntes);
    EXPECT_EQ(nota.ArquivoDaNota, arquivoAntes);
    EXPECT_EQ(nota.NFe().procNFe.cStat, statusAntes);
    EXPECT_EQ(nota.Situacao().Estado, situacaoAntes.Estado);
    EXPECT_EQ(nota.Situacao().cStat, situacaoAntes.cStat);
    EXPECT_EQ(nota.Assinatura().Valida, assinaturaAntes);
    EXPECT_EQ(test::LerArquivo(arquivo), ComDeclaracao(nfce));
    EXPECT_FALSE(fs::exists(pasta / (nota.NomeDoArquivo())));
  }
}

}  // namespace
}  // namespace fiscorra::webservices

namespace fiscorra::webservices {
namespace {

// The status query's answer counts a cancellation only from a processed event that is a child
// of the answer, holding SEFAZ's retEvento as its own child: one tucked inside the answer's
// protocol, inside the event's signature, or in another namespace leaves an authorised invoice
// authorised; the same event where the layout puts it cancels it.
TEST_F(DocumentosTeste, AnAnswersCancellationCountsOnlyWhereTheLayoutPutsIt) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string nfe = NFeDeOutroSistema();
  ASSERT_FALSE(nfe.empty());
  const std::string chave = ChaveDe(nfe);
  const std::string prot = ProtNFe(chave, Digest(nfe));
  const std::string evento = ProcEventoCancelamento(chave);
  const std::string ret = "<retEvento" + Entre(evento, "<retEvento", "</retEvento>") + "</retEvento>";
  std::string semRet = evento;
  semRet.erase(semRet.find("<retEvento"), ret.size());
  const auto dentroDoEvento = [&] {
    std::string x = semRet;
    x.insert(x.find("</evento>"), "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"
                                  "<Object>" + ret + "</Object></Signature>");
    return x;
  };
  const struct {
    const char* nome;
    std::string resto;
    bool cancelada;
  } casos[] = {
      {"the event inside the answer's protNFe",
       prot.substr(0, prot.rfind("</protNFe>")) + evento + "</protNFe>", false},
      {"SEFAZ's retEvento inside the event's signature", prot + dentroDoEvento(), false},
      {"the event in another namespace",
       prot + "<x:procEventoNFe xmlns:x=\"urn:outro\"" + evento.substr(14, evento.size() - 14 - 16) +
           "</x:procEventoNFe>",
       false},
      {"the event where the layout puts it", prot + evento, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    nfe_.NotasFiscais().Clear();
    const fs::path arquivo = d / "consultada.xml";
    test::GravarArquivo(arquivo, ComDeclaracao(Proc(nfe)));
    ASSERT_TRUE(nfe_.NotasFiscais().CarregarArquivo(arquivo.string()));
    const NotaFiscal& nota = nfe_.NotasFiscais().ObterNota(0);
    ASSERT_TRUE(nota.Situacao().Autorizada());
    Consultar(chave, RetConsSit(chave, 100, c.resto));
    EXPECT_EQ(nota.Situacao().Cancelada(), c.cancelada);
    EXPECT_EQ(nota.Situacao().Autorizada(), !c.cancelada);
  }
}

}  // namespace
}  // namespace fiscorra::webservices

namespace fiscorra::webservices {
namespace {

// The signature and digest methods are named by their W3C identifiers, compared whole. A
// signer that writes any other identifier (one that only ends like a known one, a digest
// method named as the signature method) has signed nothing this program can check: the
// document, signed again over that SignedInfo with the test key (xmllint canonicalises,
// openssl signs), is not authorised, and xmlsec1 agrees. The W3C identifiers of SHA-1 and
// SHA-256 are read as such.
TEST_F(DocumentosTeste, AlgorithmsAreKnownByTheirWholeIdentifiers) {
  if (IsSkipped() || HasFatalFailure()) return;
  FSC_REQUIRE_TOOL("openssl");
  const std::string nfe = NFeDeOutroSistema();
  ASSERT_FALSE(nfe.empty());
  ASSERT_EQ(nfe.find("xmlns:"), std::string::npos);  // the elements below stand alone
  const std::string chave = ChaveDe(nfe);
  const std::string kDSig = "http://www.w3.org/2000/09/xmldsig#";

  const auto trocarConteudo = [&](std::string x, const std::string& tag, const std::string& valor) {
    const std::size_t i = x.find("<" + tag + ">") + tag.size() + 2;
    x.replace(i, x.find("</" + tag + ">", i) - i, valor);
    return x;
  };
  // The canonical form of an element standing alone with the namespace it inherits, digested
  // (or signed with the test key) by openssl, in Base64.
  const auto openssl = [&](const std::string& elemento, const std::string& argumentos) {
    test::GravarArquivo(d / "elemento.xml", elemento);
    std::string saida;
    EXPECT_EQ(test::RunCommand("xmllint --c14n " + test::Aspas((d / "elemento.xml").string()) +
                                   " | openssl dgst " + argumentos + " | openssl base64 -A",
                               &saida, false),
              0);
    return saida;
  };
  // The NFe with its SignedInfo's algorithm identifiers as given, its digest and signature
  // made again with them (`sha256`: the digest with SHA-256, the signature with RSA-SHA256).
  const auto assinadoCom = [&](const std::string& metodo, const std::string& digest, bool sha256) {
    std::string x = Trocar(nfe, "<SignatureMethod Algorithm=\"" + kDSig + "rsa-sha1\"",
               "<SignatureMethod Algorithm=\"" + metodo + "\"");
    x = Trocar(x, "<DigestMethod Algorithm=\"" + kDSig + "sha1\"",
               "<DigestMethod Algorithm=\"" + digest + "\"");
    const std::string nfeSo = TirarAssinatura(x);
    const std::string inf = nfeSo.substr(nfeSo.find("<infNFe"),
                                         nfeSo.find("</infNFe>") + 9 - nfeSo.find("<infNFe"));
    x = trocarConteudo(x, "DigestValue",
                       openssl(Trocar(inf, "<infNFe ", std::string("<infNFe xmlns=\"") + kNs + "\" "),
                               sha256 ? "-sha256 -binary" : "-sha1 -binary"));
    const std::string si = "<SignedInfo" + Entre(x, "<SignedInfo", "</SignedInfo>") + "</SignedInfo>";
    return trocarConteudo(
        x, "SignatureValue",
        openssl(Trocar(si, "<SignedInfo>", "<SignedInfo xmlns=\"" + kDSig + "\">"),
                std::string(sha256 ? "-sha256" : "-sha1") + " -sign " +
                    test::Aspas((d / "chave.pem").string())));
  };

  const std::string rsaSha1 = kDSig + "rsa-sha1", sha1 = kDSig + "sha1";
  const struct Caso {
    const char* nome;
    std::string metodo, digest;
    bool sha256, autorizada;
    std::string motivo;
  } casos[] = {
      {"the W3C identifiers, SHA-1, signed again", rsaSha1, sha1, false, true, ""},
      {"the W3C identifiers, SHA-256", "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256",
       "http://www.w3.org/2001/04/xmlenc#sha256", true, true, ""},
      {"a signature method that only ends like RSA-SHA1", "urn:nada:qualquer#rsa-sha1", sha1,
       false, false, "método de assinatura não aceito"},
      {"a digest method that only ends like SHA-1", rsaSha1, "http://exemplo.invalid/x#sha1",
       false, false, "método de digest não aceito"},
      {"RSA-SHA1 with a suffix", rsaSha1 + "x", sha1, false, false,
       "método de assinatura não aceito"},
      {"the digest method named as the signature method", sha1, sha1, false, false,
       "método de assinatura não aceito"},
      {"the signature method named as the digest method", rsaSha1, rsaSha1, false, false,
       "método de digest não aceito"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string assinado = assinadoCom(c.metodo, c.digest, c.sha256);
    const std::string arquivo = ComDeclaracao(Proc(assinado));
    EXPECT_EQ(Xmlsec1Verifica(d, arquivo), c.autorizada);
    nfe_.NotasFiscais().Clear();
    const fs::path caminho = d / "caso.xml";
    test::GravarArquivo(caminho, arquivo);
    ASSERT_TRUE(nfe_.NotasFiscais().CarregarArquivo(caminho.string()));
    ASSERT_EQ(nfe_.NotasFiscais().Count(), 1);
    const NotaFiscal& nota = nfe_.NotasFiscais().ObterNota(0);
    const document::TSituacaoNFe s = nota.Situacao();
    EXPECT_EQ(s.Autorizada(), c.autorizada) << s.Recusa;
    EXPECT_EQ(nota.AceitaPelaSefaz(), c.autorizada);
    if (!c.motivo.empty()) {
      EXPECT_NE(s.Recusa.find(c.motivo), std::string::npos) << s.Recusa;
    }
    EXPECT_EQ(test::LerArquivo(caminho), arquivo);  // the file is untouched
  }
}

// A signature counts only when its certificate names the document's issuer as ICP-Brasil
// certificates do: the CNPJ of the subject alternative name's otherName 2.16.76.1.3.3 (else of
// the common name "NAME:CNPJ"), its base (first 8 characters) the issuer's. Certificates made by
// openssl, the document signed by xmlsec1 and loaded through the invoice set.
TEST_F(DocumentosTeste, TheSignerMustBeTheIssuer) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string semAssinatura = TirarAssinatura(ElementoNFe(NFCeDeOutroSistema()));
  const std::string chave = ChaveDe(semAssinatura);
  const struct {
    const char* nome;
    std::string sujeito, nomesAlternativos;
    std::string recusa;  // empty: authorised
  } casos[] = {
      {"the issuer in the common name", "/CN=LOJA A B:11222333000181", "", ""},
      {"another branch of the issuer", "/CN=LOJA A B:11222333000999", "", ""},
      {"the issuer in otherName 2.16.76.1.3.3", "/CN=LOJA A B",
       "otherName:2.16.76.1.3.3;OCT:11222333000181,otherName:2.16.76.1.3.4;OCT:0101198012345678909", ""},
      {"otherName of another company over a common name of the issuer", "/CN=LOJA A B:11222333000181",
       "otherName:2.16.76.1.3.3;OCT:11222334000181", "certificado do CNPJ 11222334000181, emitente CNPJ 11222333000181"},
      {"another CNPJ base", "/CN=OUTRA:11222334000181", "", "certificado do CNPJ 11222334000181"},
      {"a person's certificate", "/CN=FULANO",
       "otherName:2.16.76.1.3.1;OCT:0101198012345678909000000000000000000000000000000", "certificado do CPF 12345678909"},
      {"no holder named", "/CN=LOJA A B", "", "certificado sem o CNPJ ou CPF do titular"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const fs::path pasta = d / ("cert-" + std::to_string(&c - casos));
    fs::create_directories(pasta);
    std::string saida;
    ASSERT_EQ(test::RunCommand("cd " + test::Aspas(pasta.string()) +
                                   " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj " +
                                   test::Aspas(c.sujeito) +
                                   (c.nomesAlternativos.empty() ? std::string()
                                                                : " -addext " + test::Aspas("subjectAltName=" +
                                                                                            c.nomesAlternativos)) +
                                   " -keyout chave.pem -out cert.pem",
                               &saida),
              0)
        << saida;
    const std::string nfe = test::AssinarComXmlSec(pasta, semAssinatura, "</NFe>", "NFe" + chave, "infNFe");
    ASSERT_FALSE(nfe.empty());
    nfe_.NotasFiscais().Clear();
    ASSERT_TRUE(nfe_.NotasFiscais().CarregarTexto(ComDeclaracao(Proc(nfe))));
    const NotaFiscal& nota = nfe_.NotasFiscais().ObterNota(0);
    EXPECT_EQ(nota.Situacao().Autorizada(), c.recusa.empty()) << nota.Situacao().Recusa;
    EXPECT_EQ(nota.Assinatura().Valida, c.recusa.empty()) << nota.Assinatura().Motivo;
    if (!c.recusa.empty()) {
      EXPECT_EQ(nota.Assinatura().Motivo.rfind("assinatura de outro emitente (", 0), 0u) << nota.Assinatura().Motivo;
      EXPECT_NE(nota.Assinatura().Motivo.find(c.recusa), std::string::npos) << nota.Assinatura().Motivo;
    }
  }
}

// The CNPJ base is compared character for character: an alphanumeric CNPJ keeps its letters.
TEST(AssinaturaDoEmitente, AlphanumericCnpjBasesAreComparedExactly) {
  const auto assinada = [](const std::string& cnpj, const std::string& cpf) {
    document::TAssinaturaNFe a;
    a.Valida = true;
    a.CNPJAssinante = cnpj;
    a.CPFAssinante = cpf;
    return a;
  };
  const struct {
    const char* emitente;
    std::string cnpj, cpf;
    bool conta;
  } casos[] = {
      {"12ABC34501DE35", "12ABC34599ZZ10", "", true},
      {"12ABC34501DE35", "12ABD34501DE35", "", false},
      {"12ABC34501DE35", "12ABC3450", "", false},
      {"12345678909", "", "12345678909", true},
      {"12345678909", "12345678000190", "", false},
      {"12345678909", "", "12345678900", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.emitente) + " / " + c.cnpj + c.cpf);
    EXPECT_EQ(document::RecusaDoAssinante(c.emitente, assinada(c.cnpj, c.cpf)).empty(), c.conta);
  }
}

}  // namespace
}  // namespace fiscorra::webservices
