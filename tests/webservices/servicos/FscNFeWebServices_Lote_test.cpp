// Batch submission, receipt polling and receipt query through the component's transmission
// event: the enviNFe sent (official schema, gzip upload inflated by Python), canned SEFAZ
// answers (receipt, batch in processing, processed batch with protocols), the protocols
// attached to the loaded invoices with their nfeProc, the files saved and the summaries.

#include "webservices/servicos/FscNFeWebServices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/FscUtil.h"
#include "tests/document/AssinaturaDeTeste.h"
#include "tests/webservices/ServicosTeste.h"
#include "webservices/notas/FscNFeNotasFiscais.h"
#include "webservices/mensagens/fcEnviNFe.h"
#include "webservices/mensagens/fcRetConsReciNFe.h"

namespace fiscorra {
namespace {

namespace fs = std::filesystem;
using core::TfcVersaoDF;
using webservices::NotaFiscal;
using webservices::TNFeRecepcao;
using webservices::TNFeRecibo;
using webservices::TNFeRetRecepcao;

using test::kChaveNota;
using test::kDigestNota;
// Tests the three batch services, submission (Recepcao), receipt polling (RetRecepcao) and receipt
// query (Recibo), on top of the LoteTeste fixture, which loads a small service table and writes a
// re-signed invoice before each test. Each test puts a canned SOAP answer in resposta_, calls
// Processar on one service, then checks what was sent in envios_, the fields the service filled,
// the invoice's protocol data and text, and the files under Salvos(). The Protocolo and
// RetConsReci helpers build the answers, so a protocol's number and digest follow the key and
// digest passed to them. SetUp sends the wait between polls to pausas_ and TearDown clears it, so
// no test sleeps and the pause sequence can be asserted. kRecibo is the receipt number RetConsReci
// writes into every answer and the polling tests set as nRec.
constexpr const char* kRecibo = "351000012345678";

// Service table in the INI-like text the configuration takes: the NFe section has both the
// authorisation and the return-authorisation URL, while the NFCe section has only authorisation.
// Each URL the tests expect in envios_[0].url comes from here.
constexpr const char* kTabelaLote =
    "[NFe_SP_H]\n"
    "NfeAutorizacao_4.00=https://sp.teste/ws/nfeautorizacao4.asmx\n"
    "NfeRetAutorizacao_4.00=https://sp.teste/ws/nferetautorizacao4.asmx\n"
    "[NFCe_SP_H]\n"
    "NfeAutorizacao_4.00=https://sp.teste/nfce/nfeautorizacao4.asmx\n";

// Builds one protNFe for a key. The protocol number is a fixed prefix plus the two key characters
// at offsets 40 and 41. digVal defaults to kDigestNota, the digest of the test-signed invoice, so
// the digest check passes unless a test passes another value, as "outro=" does in
// SincronoComDigestDiferenteFalha.
std::string Protocolo(const std::string& chave, int cStat, const std::string& motivo,
                      const std::string& digVal = kDigestNota) {
  return "<protNFe versao=\"4.00\"><infProt Id=\"ID135250000000001\"><tpAmb>2</tpAmb>"
         "<verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" + chave +
         "</chNFe><dhRecbto>2025-01-21T09:00:07-03:00</dhRecbto><nProt>1352500000000" +
         chave.substr(40, 2) + "</nProt><digVal>" + digVal + "</digVal><cStat>" +
         std::to_string(cStat) + "</cStat><xMotivo>" + motivo + "</xMotivo></infProt></protNFe>";
}

// Builds a retConsReciNFe that always carries kRecibo as nRec. The protocols go in verbatim after
// dhRecbto, and the empty default gives an answer with no protNFe, as the 105 "in processing"
// answers use.
std::string RetConsReci(int cStat, const std::string& motivo, const std::string& protocolos = {}) {
  return "<retConsReciNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2"
         "</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><nRec>" + std::string(kRecibo) +
         "</nRec><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" + motivo +
         "</xMotivo><cUF>35</cUF><dhRecbto>2025-01-21T09:00:07-03:00</dhRecbto>" + protocolos +
         "</retConsReciNFe>";
}

// Fixture that gives every test the same starting point: a service table loaded from kTabelaLote,
// a polling wait that records instead of sleeping, and nota.xml in the temporary directory holding
// an invoice signed with the test key.
class LoteTeste : public test::ServicosTeste {
protected:
  void SetUp() override {
    test::ServicosTeste::SetUp();
    // When the base setup skipped the test, nothing below may run, because the shared schema and
    // the data files it reads may be absent.
    if (IsSkipped()) return;
    FSC_REQUIRE_SHARED("schemas/PL_009_V4/enviNFe_v4.00.xsd");
    // The table text has to be set before CarregarTabelaServicos, which reads it, or the services
    // would find no URL for SP.
    nfe_.Configuracoes().WebServices().Params.SetText(kTabelaLote);
    nfe_.CarregarTabelaServicos(false);
    // The lambda captures this, which is why TearDown clears the hook: a later test would
    // otherwise call into a destroyed fixture. Each requested wait in ms is appended in call
    // order.
    TNFeRetRecepcao::Aguardar = [this](std::uint32_t ms) { pausas_.push_back(ms); };
    // A signed NF-e 4.00 without protocol, as a file of its own.
    const std::string proc = test::LerArquivo(test::DataDir("document") / "leitor-nfe-400-proc.xml");
    // Each test gets its own copy of the invoice, which is also the file that synchronous
    // authorisation rewrites in place.
    nota_ = (dir_.path() / "nota.xml").string();
    // Signed again with the test key: the sample's content no longer matches its signature.
    test::GravarArquivo(nota_, test::AssinarComChaveDeTeste("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" +
                                                            webservices::ElementoNFeDoXml(proc)));
  }
  // Clears the capturing hook so no call outlives this fixture's pausas_.
  void TearDown() override { TNFeRetRecepcao::Aguardar = nullptr; }

  // Loads nota_ again on each call and returns the newly appended invoice, the last by index.
  // Calling it twice gives two invoices with the same key, which ChaveRepetida relies on.
  NotaFiscal& Carregar() {
    EXPECT_TRUE(nfe_.NotasFiscais().CarregarArquivo(nota_));
    return nfe_.NotasFiscais().ObterNota(nfe_.NotasFiscais().Count() - 1);
  }
  // A loaded invoice with another number and key, in its text too (an nfeProc is only made of
  // a protocol and the document of the same key).
  NotaFiscal& CarregarComo(int nNF, const std::string& chave) {
    // The loaded text, not only the key field, has to carry the new key, because an nfeProc is
    // only assembled from a protocol and a document of the same key.
    const std::string texto = test::TextoComOutraChave(test::LerArquivo(nota_), nNF, chave);
    // File named after the number, for example nota-1235.xml, so each extra invoice keeps its own
    // file next to nota.xml.
    const auto outra = dir_.path() / ("nota-" + std::to_string(nNF) + ".xml");
    test::GravarArquivo(outra, texto);
    EXPECT_TRUE(nfe_.NotasFiscais().CarregarArquivo(outra.string()));
    NotaFiscal& nota = nfe_.NotasFiscais().ObterNota(nfe_.NotasFiscais().Count() - 1);
    // Confirms the reader took the key from the rewritten text, so the protocols later matched by
    // key reach this invoice.
    EXPECT_EQ(nota.ChaveDeAcesso(), chave);
    return nota;
  }

  // The three accessors dereference the service objects held by the component's WebServices, so
  // the tests configure and call the same instance the component uses.
  TNFeRecepcao& Recepcao() { return *nfe_.WebServices().Recepcao; }
  TNFeRetRecepcao& RetRecepcao() { return *nfe_.WebServices().RetRecepcao; }
  TNFeRecibo& Recibo() { return *nfe_.WebServices().Recibo; }

  // Path of the invoice file from SetUp. ProtocoloIlegivel writes the original text back to it
  // before every run.
  std::string nota_;
  // Wait times in ms passed to TNFeRetRecepcao::Aguardar, in call order.
  std::vector<std::uint32_t> pausas_;
};

// Writes the XML to validar.xml, overwriting any earlier one, and runs xmllint against a schema
// from the shared directory with network access off. It returns the exit code, where 0 means the
// document is valid, and leaves xmllint's output in saida.
int Validar(const test::TempDir& dir, const std::string& xml, const std::string& esquema,
            std::string* saida) {
  const auto arquivo = dir / "validar.xml";
  test::GravarArquivo(arquivo, xml);
  return test::RunCommand("xmllint --noout --nonet --schema " +
                              test::Aspas((test::SharedDir() / esquema).string()) + " " +
                              test::Aspas(arquivo.string()),
                          saida);
}

// Asynchronous submission: answer 103 with a receipt, and the service stores nRec and tMed from
// infRec.
TEST_F(LoteTeste, AssincronoEnviaLoteValidoERecebeRecibo) {
  FSC_REQUIRE_TOOL("xmllint");
  Carregar();
  resposta_ = RespostaSoap(
      "<retEnviNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
      "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>103</cStat><xMotivo>Lote recebido com "
      "sucesso</xMotivo><cUF>35</cUF><dhRecbto>2025-01-21T09:00:05-03:00</dhRecbto><infRec>"
      "<nRec>351000012345678</nRec><tMed>1</tMed></infRec></retEnviNFe>",
      "nfeResultMsg");
  TNFeRecepcao& r = Recepcao();
  // The surrounding spaces go into idLote as given, but the saved file names use the trimmed value
  // "42", as the checks below expect.
  r.idLote = " 42 ";
  EXPECT_TRUE(r.Processar());
  // The component reports the submission status while the request is out and is back to idle once
  // Processar returns.
  EXPECT_EQ(statusDuranteEnvio_, webservices::status::stNFeRecepcao);
  EXPECT_EQ(nfe_.CodigoStatus(), webservices::status::stIdle);
  EXPECT_EQ(r.cStat, 103);
  EXPECT_EQ(r.nRec, kRecibo);
  EXPECT_EQ(r.tMed, 1);
  EXPECT_EQ(r.TextoResumo, "Lote recebido com sucesso");
  ASSERT_EQ(envios_.size(), 1u);
  EXPECT_EQ(envios_[0].url, "https://sp.teste/ws/nfeautorizacao4.asmx");
  EXPECT_EQ(envios_[0].acao,
            "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/nfeAutorizacaoLote");
  // A 4.00 request carries no SOAP header, unlike the 3.10 request in
  // VersaoDoLoteDecideOCabecalhoSoap.
  EXPECT_EQ(envios_[0].dados.find("Header"), std::string::npos);
  EXPECT_NE(envios_[0].dados.find("<nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
                                  "NFeAutorizacao4\"><enviNFe "),
            std::string::npos);
  // rfind with position 0 can only match at the start, so comparing the result with 0 checks a
  // prefix: the enviNFe root, then idLote, indSinc 0 and the first NFe.
  EXPECT_EQ(r.MensagemDados.rfind("<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                                  "versao=\"4.00\"><idLote> 42 </idLote><indSinc>0</indSinc><NFe",
                                  0),
            0u);
  std::string saida;
  // Only for the schema check are the spaces taken out of idLote. The message itself keeps them,
  // as the prefix check above shows.
  EXPECT_EQ(Validar(dir_, core::SubstituirSeExistir(r.MensagemDados, "<idLote> 42 </idLote>",
                                           "<idLote>42</idLote>"),
                    "schemas/PL_009_V4/enviNFe_v4.00.xsd", &saida),
            0)
      << saida;
  EXPECT_TRUE(fs::exists(Salvos() / "42-env-lot.xml"));
  EXPECT_TRUE(fs::exists(Salvos() / "42-rec.xml"));
  // Every line of the return text ends with a space and CRLF, and the receipt time appears as
  // dd/mm/yyyy hh:mm:ss.
  EXPECT_NE(r.TextoDeRetorno().find("Recibo: 351000012345678 \r\nRecebimento: 21/01/2025 "
                                    "09:00:05 \r\nTempo Médio: 1 \r\n"),
            std::string::npos)
      << r.TextoDeRetorno();
}

// Compressed submission: the ZIP action and the nfeDadosMsgZip element are used, and MensagemDados
// holds base64 of a gzip that must inflate back to the same enviNFe.
TEST_F(LoteTeste, CompactadoVaiEmNfeDadosMsgZipEInflaAoLote) {
  FSC_REQUIRE_TOOL("/usr/bin/python3");
  Carregar();
  resposta_ = RespostaSoap("<retEnviNFe versao=\"4.00\"><cStat>103</cStat></retEnviNFe>",
                           "nfeAutorizacaoLoteZipResult");
  TNFeRecepcao& r = Recepcao();
  r.idLote = "1";
  r.EnviarCompactado = true;
  EXPECT_TRUE(r.Processar());
  ASSERT_EQ(envios_.size(), 1u);
  EXPECT_EQ(envios_[0].acao,
            "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/nfeAutorizacaoLoteZIP");
  EXPECT_NE(envios_[0].dados.find("<nfeDadosMsgZip xmlns="), std::string::npos);
  // Written to a file because the Python command reads its input from argv[1].
  test::GravarArquivo(dir_.path() / "zip.b64", r.MensagemDados);
  std::string lote;
  ASSERT_EQ(test::RunCommand("/usr/bin/python3 -c \"import sys,base64,gzip;"
                             "sys.stdout.buffer.write(gzip.decompress(base64.b64decode("
                             "open(sys.argv[1],'rb').read())))\" " +
                                 test::Aspas((dir_.path() / "zip.b64").string()),
                             &lote, false),
            0);
  EXPECT_EQ(lote.rfind("<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                       "<idLote>1</idLote><indSinc>0</indSinc><NFe",
                       0),
            0u);
  // The last 16 characters are "</NFe>" (6) followed by "</enviNFe>" (10), so the batch ends with
  // the NFe closed and nothing after it.
  EXPECT_EQ(lote.substr(lote.size() - 16), "</NFe></enviNFe>");
  // The next call without compression goes back to the plain body element.
  r.EnviarCompactado = false;
  // Only the body element of the request is checked here, so the return value does not matter.
  r.Processar();
  EXPECT_NE(envios_.back().dados.find("<nfeDadosMsg xmlns="), std::string::npos);
}

// Synchronous submission: the protocol in retEnviNFe is attached at once, and the invoice text
// becomes an nfeProc.
TEST_F(LoteTeste, SincronoAnexaProtocoloEMontaNfeProc) {
  NotaFiscal& n = Carregar();
  resposta_ = RespostaSoap(
      "<retEnviNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
      "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>104</cStat><xMotivo>Lote processado"
      "</xMotivo><cUF>35</cUF><dhRecbto>2025-01-21T09:00:07-03:00</dhRecbto>" +
      Protocolo(kChaveNota, 100, "Autorizado o uso da NF-e") + "</retEnviNFe>");
  TNFeRecepcao& r = Recepcao();
  r.idLote = "7";
  r.indSinc = true;
  EXPECT_TRUE(r.Processar());
  EXPECT_NE(envios_.at(0).dados.find("<indSinc>1</indSinc>"), std::string::npos);
  // The service takes cStat and the summary from the invoice's protocol (100), not from the batch
  // status 104 of the answer.
  EXPECT_EQ(r.cStat, 100);
  EXPECT_EQ(r.TextoResumo, "Autorizado o uso da NF-e");
  EXPECT_EQ(n.NFe().procNFe.cStat, 100);
  // Same derivation as in Protocolo: the fixed prefix plus the key characters at offsets 40 and
  // 41.
  const std::string nProt = "1352500000000" + std::string(kChaveNota).substr(40, 2);
  EXPECT_EQ(n.NFe().procNFe.nProt, nProt);
  EXPECT_EQ(n.NFe().procNFe.verAplic, "SP_NFE_PL009_V4");
  EXPECT_NE(n.XmlDaNota.find("<nfeProc"), std::string::npos);
  EXPECT_NE(n.XmlDaNota.find("<nProt>" + nProt + "</nProt>"), std::string::npos);
  // Rewritten in place (the file it came from) and saved under its own name.
  EXPECT_NE(test::LerArquivo(nota_).find("<nfeProc"), std::string::npos);
  // The file name is the key followed by -nfe.xml, whatever name the invoice was loaded from.
  EXPECT_EQ(fs::path(n.ArquivoDaNota).filename(), std::string(kChaveNota) + "-nfe.xml");
  // No receipt in a synchronous answer: request and answer under the batch number.
  EXPECT_TRUE(fs::exists(Salvos() / "7-env-lot.xml"));
  EXPECT_TRUE(fs::exists(Salvos() / "7-pro-lot.xml"));
  EXPECT_NE(r.TextoDeRetorno().find("Status Código: 100 \r\nStatus Descrição: Autorizado o uso "
                                    "da NF-e \r\nUF: SP \r\n"),
            std::string::npos)
      << r.TextoDeRetorno();
}

// A protocol whose digVal differs from the signed invoice's digest is refused with the key in the
// message, and the invoice keeps cStat 0.
TEST_F(LoteTeste, SincronoComDigestDiferenteFalha) {
  NotaFiscal& n = Carregar();
  resposta_ = RespostaSoap("<retEnviNFe versao=\"4.00\"><tpAmb>2</tpAmb><cStat>104</cStat>" +
                           Protocolo(kChaveNota, 100, "Autorizado", "outro=") + "</retEnviNFe>");
  Recepcao().indSinc = true;
  EXPECT_NE(Falha([&] { Recepcao().Processar(); })
                .find(std::string("DigestValue do documento ") + kChaveNota + " não confere."),
            std::string::npos);
  EXPECT_EQ(n.NFe().procNFe.cStat, 0);
}

// Protocols that cannot make the invoice's nfeProc, in the synchronous answer and in the
// receipt answer: a text the reader cannot finish (a NUL character reference), a protocol with
// no number. The call fails with a clear text; the invoice keeps its status, its text and its
// file, and no file is written for it.
TEST_F(LoteTeste, ProtocoloIlegivelOuSemNumeroNaoMudaANota) {
  // The digest check is turned off so that neither case can fail for its digest: the failure has
  // to come from the text or the empty number.
  nfe_.Configuracoes().Geral().ValidarDigest = false;
  const std::string protocolo = Protocolo(kChaveNota, 100, "Autorizado o uso da NF-e");
  const std::string nProt =
      "<nProt>1352500000000" + std::string(kChaveNota).substr(40, 2) + "</nProt>";
  std::string comNul = protocolo;
  // "Autorizado" is 10 characters, so it becomes "Autorizado&#0;" and xMotivo reads
  // "Autorizado&#0; o uso da NF-e".
  comNul.replace(comNul.find("Autorizado o uso"), 10, "Autorizado&#0;");
  std::string semNumero = protocolo;
  semNumero.replace(semNumero.find(nProt), nProt.size(), "<nProt></nProt>");
  // Four cases, each run once with and once without the log taking errors: eight runs on the same
  // fixture.
  const struct {
    const char* nome;
    bool sincrono;
    std::string protocolo, erro;
  } casos[] = {
      {"synchronous, NUL reference", true, comNul, "não pôde ser lida"},
      {"synchronous, no protocol number", true, semNumero,
       "Não foi possível montar o nfeProc da NF-e " + std::string(kChaveNota)},
      {"receipt, NUL reference", false, comNul, "não pôde ser lida"},
      {"receipt, no protocol number", false, semNumero,
       "Não foi possível montar o nfeProc da NF-e " + std::string(kChaveNota)},
  };
  const std::string original = test::LerArquivo(nota_);
  for (const auto& c : casos)
    for (const bool logTrataErros : {false, true}) {
      SCOPED_TRACE(std::string(c.nome) + (logTrataErros ? ", error handled by the log" : ""));
      // Each run starts over: empty list, original file, no saved files and a fresh load, so one
      // run's writes cannot affect the next run's checks.
      nfe_.NotasFiscais().Clear();
      test::GravarArquivo(nota_, original);
      fs::remove_all(Salvos());
      NotaFiscal& n = Carregar();
      const std::string texto = n.XmlDaNota;
      tratarLog_ = logTrataErros;
      log_.clear();
      // With the log handler taking errors, a failure of the answer step is logged and the
      // call returns false (a failure while attaching after the polling still raises).
      const auto chamar = [&](auto& servico) {
        // "(no failure)" is what Falha returns when nothing was raised. In that case the message
        // is read from the last log entry, and an empty log gives an empty text that fails the
        // check below.
        if (!logTrataErros) return Falha([&] { servico.Processar(); });
        bool resultado = false;
        const std::string levantada = Falha([&] { resultado = servico.Processar(); });
        EXPECT_FALSE(resultado);
        if (levantada != "(no failure)") return levantada;
        return log_.empty() ? std::string() : log_.back();
      };
      std::string erro;
      if (c.sincrono) {
        resposta_ = RespostaSoap(
            "<retEnviNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2"
            "</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>104</cStat><xMotivo>Lote "
            "processado</xMotivo><cUF>35</cUF><dhRecbto>2025-01-21T09:00:07-03:00</dhRecbto>" +
            c.protocolo + "</retEnviNFe>");
        Recepcao().indSinc = true;
        erro = chamar(Recepcao());
      } else {
        resposta_ = RespostaSoap(RetConsReci(104, "Lote processado", c.protocolo),
                                 "nfeRetAutorizacaoLoteResult");
        // Polling needs the receipt, and this answer ends on the first query because its status is
        // 104.
        RetRecepcao().nRec = kRecibo;
        erro = chamar(RetRecepcao());
      }
      EXPECT_NE(erro.find(c.erro), std::string::npos) << erro;
      EXPECT_EQ(n.NFe().procNFe.cStat, 0);
      EXPECT_TRUE(n.NFe().procNFe.nProt.empty());
      EXPECT_FALSE(n.AceitaPelaSefaz());
      EXPECT_TRUE(n.XmlDaNota == texto);
      EXPECT_EQ(n.ArquivoDaNota, nota_);
      EXPECT_EQ(test::LerArquivo(nota_), original);
      // Walks the whole temporary directory, saved files included, so a key-named file written
      // anywhere would be caught.
      for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
        EXPECT_EQ(e.path().filename().string().find(kChaveNota + std::string("-nfe")),
                  std::string::npos)
            << e.path();
    }
}

TEST_F(LoteTeste, VersaoDoLoteDecideOCabecalhoSoap) {
  FSC_REQUIRE_SHARED("schemas/PL_008i2/enviNFe_v3.10.xsd");
  // A 3.10 invoice of PR in production under a 4.00 configuration: header and 3.10 names.
  Layout(TfcVersaoDF::ve310);
  nfe_.Configuracoes().Geral().VersaoDF = TfcVersaoDF::ve400;
  nfe_.Configuracoes().WebServices().Ambiente = core::TfcTipoAmbiente::taProducao;
  nfe_.Configuracoes().WebServices().Params.SetText(
      "[NFe_PR_P]\nNfeAutorizacao_3.10=https://pr.teste/nfeautorizacao3\n");
  nfe_.CarregarTabelaServicos(false);
  ASSERT_TRUE(nfe_.NotasFiscais().CarregarArquivo(
      (test::DataDir("document") / "leitor-nfe-310-proc.xml").string()));
  resposta_ = RespostaSoap("<retEnviNFe versao=\"3.10\"><cStat>103</cStat></retEnviNFe>",
                           "nfeAutorizacaoLoteResult");
  // Saving is turned off, so only the request and its URL, action and header are checked.
  nfe_.Configuracoes().Geral().Salvar = false;
  TNFeRecepcao& r = Recepcao();
  r.idLote = "5";
  EXPECT_TRUE(r.Processar());
  ASSERT_EQ(envios_.size(), 1u);
  EXPECT_EQ(envios_[0].url, "https://pr.teste/nfeautorizacao3");
  EXPECT_EQ(envios_[0].acao, "http://www.portalfiscal.inf.br/nfe/wsdl/NfeAutorizacao");
  EXPECT_NE(envios_[0].dados.find("<soap12:Header><nfeCabecMsg xmlns=\"http://www.portalfiscal."
                                  "inf.br/nfe/wsdl/NfeAutorizacao\"><cUF>"),
            std::string::npos)
      << envios_[0].dados.substr(0, 600);
  EXPECT_NE(r.MensagemDados.find("versao=\"3.10\"><idLote>5</idLote><indSinc>0</indSinc>"),
            std::string::npos);
  // The header element is restored for the next service.
  EXPECT_EQ(r.ElementoCabecalho, "nfeCabecMsg");
}

// The tpAmb of the loaded invoice does not match production, and the check runs before anything is
// sent.
TEST_F(LoteTeste, AmbienteDiferenteNaoEnviaNada) {
  Carregar();
  nfe_.Configuracoes().WebServices().Ambiente = core::TfcTipoAmbiente::taProducao;
  EXPECT_EQ(Falha([&] { Recepcao().Processar(); }),
            "Ambiente do XML (tpAmb) é diferente do configurado no Componente "
            "(Configuracoes.WebServices.Ambiente)");
  EXPECT_TRUE(envios_.empty());
}

// No invoice is loaded. base is the size of an enviNFe with an empty idLote and no NFe, so an
// idLote of 512000 - base characters makes the message exactly 512000 bytes, which is 500 x 1024.
TEST_F(LoteTeste, LimiteDeTamanhoEmKbytesInteiros) {
  // Empty set: model, state and version from the configuration; no NFe element.
  resposta_ = RespostaSoap("<retEnviNFe versao=\"4.00\"><cStat>103</cStat></retEnviNFe>");
  const std::size_t base = webservices::MontarEnviNFe("http://www.portalfiscal.inf.br/nfe",
                                                      "4.00", "", "<indSinc>0</indSinc>", {})
                               .size();
  nfe_.Configuracoes().Geral().Salvar = false;  // the batch number names no file here
  TNFeRecepcao& r = Recepcao();
  r.idLote = std::string(512000 - base, '1');
  EXPECT_TRUE(r.Processar());
  EXPECT_EQ(r.MensagemDados.size(), 512000u);
  // One byte more gives 512001. The message still says 500, because 512001 / 1024 truncates to
  // 500.
  r.idLote += "1";
  EXPECT_EQ(Falha([&] { r.Processar(); }),
            "Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: 500 Kbytes");
  // The failing call sent nothing, so only the first request was recorded.
  EXPECT_EQ(envios_.size(), 1u);
  // A handled error still sends the batch.
  tratarLog_ = true;
  EXPECT_TRUE(r.Processar());
  EXPECT_EQ(envios_.size(), 2u);
}

// Every answer is 105. Polling makes six queries and gives up with false, waiting before each one:
// first the configured 3000 ms, then 1000 ms each time.
TEST_F(LoteTeste, ConsultaRepeteEnquantoEmProcessamento) {
  FSC_REQUIRE_TOOL("xmllint");
  NotaFiscal& n = Carregar();
  nfe_.Configuracoes().WebServices().AguardarConsultaRet = 3000;
  resposta_ = RespostaSoap(RetConsReci(105, "Lote em processamento"));
  TNFeRetRecepcao& r = RetRecepcao();
  r.nRec = kRecibo;
  EXPECT_FALSE(r.Processar());
  EXPECT_EQ(envios_.size(), 6u);
  EXPECT_EQ(pausas_, (std::vector<std::uint32_t>{3000, 1000, 1000, 1000, 1000, 1000}));
  EXPECT_EQ(statusDuranteEnvio_, webservices::status::stNFeRetRecepcao);
  EXPECT_EQ(nfe_.CodigoStatus(), webservices::status::stIdle);
  EXPECT_EQ(n.NFe().procNFe.cStat, 0);
  EXPECT_EQ(envios_[0].acao,
            "http://www.portalfiscal.inf.br/nfe/wsdl/NFeRetAutorizacao4/nfeRetAutorizacaoLote");
  std::string saida;
  // MensagemDados holds the last consReciNFe sent, which has to be valid against its own 4.00
  // schema.
  EXPECT_EQ(Validar(dir_, r.MensagemDados, "schemas/PL_009_V4/consReciNFe_v4.00.xsd", &saida), 0)
      << saida;
  EXPECT_TRUE(fs::exists(Salvos() / (std::string(kRecibo) + "-ped-rec.xml")));
  EXPECT_TRUE(fs::exists(Salvos() / (std::string(kRecibo) + "-pro-rec.xml")));
}

// Three invoices in one processed batch: 100 and 110 (denied) get an nfeProc, while 204 only
// records its status. k2's protocol carries b's own digest.
TEST_F(LoteTeste, LoteProcessadoAnexaAceitasEListaAsOutras) {
  nfe_.Configuracoes().Geral().ValidarDigest = false;
  const std::string k2 = "35190511222333000181550010000012351123456785";
  const std::string k3 = "35190511222333000181550010000012361123456781";
  NotaFiscal& a = Carregar();
  NotaFiscal& b = CarregarComo(1235, k2);
  NotaFiscal& c = CarregarComo(1236, k3);
  resposta_ = RespostaSoap(RetConsReci(104, "Lote processado",
                                       Protocolo(kChaveNota, 100, "Autorizado o uso da NF-e") +
                                           Protocolo(k2, 110, "Uso Denegado", b.Assinatura().Digest) +
                                           Protocolo(k3, 204, "Rejeição: Duplicidade")),
                           "nfeRetAutorizacaoLoteResult");
  TNFeRetRecepcao& r = RetRecepcao();
  r.nRec = kRecibo;
  EXPECT_TRUE(r.Processar());
  // The first answer is already 104, so there is a single query and no recorded wait.
  EXPECT_EQ(envios_.size(), 1u);
  EXPECT_TRUE(pausas_.empty());
  EXPECT_NE(a.XmlDaNota.find("<nfeProc"), std::string::npos);
  EXPECT_NE(b.XmlDaNota.find("<nfeProc"), std::string::npos);
  EXPECT_EQ(c.XmlDaNota.find("<nfeProc"), std::string::npos);
  EXPECT_EQ(c.NFe().procNFe.cStat, 204);
  EXPECT_EQ(b.NFe().procNFe.xMotivo, "Uso Denegado");
  // chNFe, cStat and xMotivo come from the authorised protocol, while the summary lists only the
  // unconfirmed invoice by its number (1236) and status.
  EXPECT_EQ(r.chNFe, kChaveNota);
  EXPECT_EQ(r.cStat, 100);
  EXPECT_EQ(r.xMotivo, "Autorizado o uso da NF-e");
  EXPECT_EQ(r.TextoResumo, "Nota(s) não confirmadas:\r\n1236->204-Rejeição: Duplicidade\r\n");
}

// Two invoices loaded from the same file share the key, and only the first one found gets the
// protocol.
TEST_F(LoteTeste, ChaveRepetidaSoAPrimeiraRecebeENovaConsultaMantemOProtocolo) {
  NotaFiscal& a = Carregar();
  NotaFiscal& b = Carregar();
  resposta_ = RespostaSoap(RetConsReci(104, "Lote processado",
                                       Protocolo(kChaveNota, 100, "Autorizado o uso da NF-e")));
  TNFeRetRecepcao& r = RetRecepcao();
  r.nRec = kRecibo;
  EXPECT_TRUE(r.Processar());
  EXPECT_EQ(a.NFe().procNFe.cStat, 100);
  EXPECT_EQ(b.NFe().procNFe.cStat, 0);
  // A second run leaves what the previous one attached: the protocol is the document's
  // evidence, and its text is the nfeProc.
  resposta_ = RespostaSoap(RetConsReci(105, "Lote em processamento"));
  // One attempt is enough for an answer that keeps saying 105.
  nfe_.Configuracoes().WebServices().SetTentativas(1);
  EXPECT_FALSE(r.Processar());
  EXPECT_EQ(a.NFe().procNFe.cStat, 100);
  EXPECT_TRUE(a.AceitaPelaSefaz());
  EXPECT_NE(a.XmlDaNota.find("<nfeProc"), std::string::npos);
  // A rejection of the same document sent again (a duplicate) leaves it authorised.
  resposta_ = RespostaSoap(RetConsReci(104, "Lote processado",
                                       Protocolo(kChaveNota, 204, "Rejeição: Duplicidade de NF-e")),
                           "nfeRetAutorizacaoLoteResult");
  // The later 204 for the same key does not replace the 100 already attached.
  EXPECT_TRUE(r.Processar());
  EXPECT_EQ(a.NFe().procNFe.cStat, 100);
  EXPECT_TRUE(a.Situacao().Autorizada());
}

// Recibo only reports: it keeps the parsed protocols in RespostaRecibo and does not touch the
// loaded invoice.
TEST_F(LoteTeste, ReciboSoRelataOResultado) {
  NotaFiscal& n = Carregar();
  resposta_ = RespostaSoap(RetConsReci(104, "Lote processado",
                                       Protocolo(kChaveNota, 100, "Autorizado o uso da NF-e")));
  TNFeRecibo& r = Recibo();
  r.nRec = kRecibo;
  EXPECT_TRUE(r.Processar());
  EXPECT_EQ(r.cStat, 104);
  EXPECT_EQ(r.TextoResumo, "Lote processado");
  EXPECT_EQ(r.RespostaRecibo.ProtDFe.Count(), 1);
  EXPECT_EQ(n.NFe().procNFe.cStat, 0);
  EXPECT_EQ(n.XmlDaNota.find("<nfeProc"), std::string::npos);
  EXPECT_EQ(r.TextoDeRetorno(),
            "Versão Layout: 4.00 \r\nAmbiente: 2 \r\nVersão Aplicativo: SP_NFE_PL009_V4 \r\n"
            "Recibo: 351000012345678 \r\nStatus Código: 104 \r\nStatus Descrição: Lote "
            "processado \r\nUF: SP \r\n");
}

}  // namespace
}  // namespace fiscorra

