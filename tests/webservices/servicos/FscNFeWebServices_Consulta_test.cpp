// Document status query: the consSitNFe request (checked against the official schema), the key
// check, the retConsSitNFe answer (protocol, old-style cancellation, events), and the loaded
// invoice brought up to date: digest check, protocol, nfeProc rebuilt, files rewritten and the
// events saved beside them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/FscUtil.h"
#include "tests/webservices/RespostaTeste.h"
#include "tests/document/AssinaturaDeTeste.h"
#include "tests/webservices/EventosTeste.h"
#include "webservices/notas/FscNFeNotasFiscais.h"
#include "webservices/mensagens/fcConsSitNFe.h"
#include "webservices/mensagens/fcRetConsSitNFe.h"

namespace fiscorra::webservices {
namespace {

namespace fs = std::filesystem;

using test::kChaveNota;
using test::kDigestNota;
using test::ProcEventoCancelamento;

// The protocol of the fixture's invoice.
std::string ProtNFe(const std::string& digVal = kDigestNota) {
  // The default digest is the loaded fixture invoice's own, so the protocol matches it unless
  // another digest is passed.
  return test::ProtNFe(kChaveNota, digVal);
}

// cUF is the key's first two digits and xMotivo is "Situacao " followed by the status. The
// header's dhRecbto is 2025, while the return text shows the protocol's 2019 receipt, so that line
// comes from the protocol. resto goes right after chNFe.
std::string RetConsSit(int cStat, const std::string& resto, const std::string& chave = kChaveNota) {
  return "<retConsSitNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
         "<tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>" +
         std::to_string(cStat) + "</cStat><xMotivo>Situacao " + std::to_string(cStat) +
         "</xMotivo><cUF>" + chave.substr(0, 2) + "</cUF><dhRecbto>2025-01-21T12:00:01-03:00"
         "</dhRecbto><chNFe>" + chave + "</chNFe>" + resto + "</retConsSitNFe>";
}

// The request holds tpAmb, xServ CONSULTAR and chNFe in that order and passes the 4.00 schema. A
// three-character key is refused when building.
TEST(ConsSitNFe, PedidoValidoPeloEsquema) {
  FSC_REQUIRE_SHARED("schemas/PL_009_V4/consSitNFe_v4.00.xsd");
  FSC_REQUIRE_TOOL("xmllint");
  TConsSitNFe c;
  c.tpAmb = core::TfcTipoAmbiente::taHomologacao;
  c.chNFe = kChaveNota;
  c.versao = "4.00";
  EXPECT_TRUE(c.MontarXML());
  const std::string& x = c.Gerador.ArquivoFormatoXML;
  EXPECT_EQ(x, std::string("<consSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                           "versao=\"4.00\"><tpAmb>2</tpAmb><xServ>CONSULTAR</xServ><chNFe>") +
                   kChaveNota + "</chNFe></consSitNFe>");
  test::TempDir dir;
  test::GravarArquivo(dir.path() / "c.xml", x);
  std::string saida;
  EXPECT_EQ(test::RunCommand("xmllint --noout --nonet --schema " +
                                 test::Aspas((test::SharedDir() / "schemas/PL_009_V4/"
                                                                  "consSitNFe_v4.00.xsd")
                                                 .string()) +
                                 " " + test::Aspas((dir.path() / "c.xml").string()),
                             &saida),
            0)
      << saida;
  TConsSitNFe curta;
  curta.chNFe = "123";
  EXPECT_FALSE(curta.MontarXML());
}

// The answer carries a protocol, an old-style retCancNFe and the same cancellation event twice.
// XMLprotNFe keeps the protocol text exactly, and each event keeps its own procEventoNFe text;
// position 1 is the second copy.
TEST(RetConsSitNFe, CancelamentoAntigoEEventos) {
  const TRetConsSitNFe r = test::LerResposta(RetConsSit(
      101, ProtNFe() +
               "<retCancNFe versao=\"2.00\"><infCanc><tpAmb>2</tpAmb><verAplic>SP_1</verAplic>"
               "<cStat>101</cStat><xMotivo>Cancelamento homologado</xMotivo><cUF>35</cUF><chNFe>" +
               kChaveNota +
               "</chNFe><dhRecbto>2019-05-11T09:00:05-03:00</dhRecbto><nProt>135190000055555"
               "</nProt></infCanc></retCancNFe>" +
               ProcEventoCancelamento(kChaveNota) + ProcEventoCancelamento(kChaveNota)),
      {"retConsSitNFe"}, LerRetConsSitNFe);
  EXPECT_EQ(r.cStat, 101);
  EXPECT_EQ(r.cUF, 35);
  EXPECT_EQ(r.chNfe, kChaveNota);
  EXPECT_EQ(r.XMLprotNFe, ProtNFe());
  EXPECT_EQ(r.protNFe.nProt, "135190000012345");
  EXPECT_EQ(r.protNFe.digVal, kDigestNota);
  EXPECT_EQ(r.retCancNFe.cStat, 101);
  EXPECT_EQ(r.retCancNFe.nProt, "135190000055555");
  ASSERT_EQ(r.procEventoNFe.Count(), 2);
  const TRetEventoNFe& e = r.procEventoNFe.ItemNaPosicao(1).RetEventoNFe;
  EXPECT_EQ(e.XML, ProcEventoCancelamento(kChaveNota));
  EXPECT_EQ(e.InfEvento.tpEvento, core::TfcTpEvento::teCancelamento);
  ASSERT_EQ(e.retEvento.Count(), 1);
  EXPECT_EQ(e.retEvento.ItemNaPosicao(0).RetInfEvento.nProt, "135190000099999");

  // An answer rooted in any other element raises.
  EXPECT_THROW(test::LerResposta("<retConsStatServ/>", {"retConsSitNFe"}, LerRetConsSitNFe),
               core::Exception);
}

class ConsultaTeste : public test::EventosTeste {
protected:
  TNFeConsulta& Consulta() { return *nfe_.WebServices().Consulta; }

  // Loads the fixture's NF-e without its protocol from a file of its own.
  NotaFiscal& CarregarNota() {
    // Cuts the NFe element out of the nfeProc sample (the +6 keeps the six characters of
    // "</NFe>"), prefixes an XML declaration, signs it, writes it to nota.xml and loads it. Each
    // call overwrites the same file and appends one more invoice; the last one is returned.
    const std::string proc =
        test::LerArquivo(test::DataDir("document") / "leitor-nfe-400-proc.xml");
    const auto i = proc.find("<NFe ");
    const auto f = proc.find("</NFe>");
    arquivoNota_ = dir_.path() / "nota.xml";
    // Signed again with the test key: the sample's content no longer matches its signature.
    test::GravarArquivo(arquivoNota_, test::AssinarComChaveDeTeste(
                                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" +
                                          proc.substr(i, f + 6 - i)));
    EXPECT_TRUE(nfe_.NotasFiscais().CarregarArquivo(arquivoNota_.string()));
    return nfe_.NotasFiscais().ObterNota(nfe_.NotasFiscais().Count() - 1);
  }

  fs::path arquivoNota_;
};

// A key written with dashes is reduced to its 44 digits. A key with a wrong check digit raises
// with the text as given, leading space included, keeps the previous key, and sends nothing.
TEST_F(ConsultaTeste, ChaveConferidaAntesDeQualquerPedido) {
  TNFeConsulta& c = Consulta();
  c.DefinirChave("35-1905-11222333000181-55-001-000001234-1-12345678-0");
  EXPECT_EQ(c.ChaveConsultada, kChaveNota);
  std::string ruim = kChaveNota;
  ruim.back() = '1';
  EXPECT_EQ(Falha([&] { c.DefinirChave(" " + ruim); }), "Chave \" " + ruim + "\" inválida.");
  EXPECT_EQ(c.ChaveConsultada, kChaveNota);
  EXPECT_TRUE(envios_.empty());
}

// With no invoice loaded, the key's state (31) picks the MG URL. The Recebimento line shows the
// protocol's time, and no NFeDFe is built.
TEST_F(ConsultaTeste, SemNotaCarregadaConsultaOEstadoDaChave) {
  const std::string chaveMG = test::Chave(5, 55, 31);
  resposta_ = RespostaSoap(RetConsSit(100, test::ProtNFe(chaveMG, kDigestNota), chaveMG));
  TNFeConsulta& c = Consulta();
  c.DefinirChave(chaveMG);
  ASSERT_TRUE(c.Processar());
  ASSERT_EQ(envios_.size(), 1u);
  EXPECT_EQ(envios_[0].url, "https://mg.teste/ws/consulta4");
  EXPECT_EQ(envios_[0].acao,
            "http://www.portalfiscal.inf.br/nfe/wsdl/NFeConsultaProtocolo4/nfeConsultaNF");
  EXPECT_NE(envios_[0].dados.find("<chNFe>" + chaveMG + "</chNFe>"), std::string::npos);
  EXPECT_EQ(c.nProt, "135190000012345");
  EXPECT_EQ(c.TextoResumo, "Autorizado o uso da NF-e");
  EXPECT_EQ(c.TextoDeRetorno(),
            "Versão Layout: 4.00 \r\nIdentificador: " + chaveMG +
                " \r\nAmbiente: 2 \r\nVersão Aplicativo: SP_NFE_PL009_V4 \r\nStatus Código: 100 "
                "\r\nStatus Descrição: Situacao 100 \r\nUF: MG \r\nChave Acesso: " +
                chaveMG +
                " \r\nRecebimento: 10/05/2019 14:31:02 \r\nProtocolo: 135190000012345 \r\n"
                "Digest Value: " + kDigestNota + " \r\n");
  EXPECT_TRUE(c.XmlNFeDFe.empty());
  // Only the exchange files, named by the key.
  EXPECT_TRUE(fs::exists(Salvos() / (chaveMG + "-ped-sit.xml")));
  EXPECT_TRUE(fs::exists(Salvos() / (chaveMG + "-sit.xml")));
}

// The key of a company whose CNPJ has letters is asked for, and its answer taken, as it stands.
TEST_F(ConsultaTeste, ChaveComCNPJComLetrasConsultadaComoEsta) {
  // Only the "NFe" prefix is stripped. The letters of the CNPJ go into the request and into the
  // saved file name unchanged.
  const std::string chave = "35260812ABC34501DE35550010000001231123456780";
  resposta_ = RespostaSoap(RetConsSit(100, test::ProtNFe(chave, kDigestNota), chave));
  TNFeConsulta& c = Consulta();
  c.DefinirChave("NFe" + chave);
  EXPECT_EQ(c.ChaveConsultada, chave);
  ASSERT_TRUE(c.Processar()) << c.TextoResumo;
  ASSERT_EQ(envios_.size(), 1u);
  EXPECT_NE(envios_[0].dados.find("<chNFe>" + chave + "</chNFe>"), std::string::npos);
  EXPECT_EQ(c.nProt, "135190000012345");
  EXPECT_TRUE(fs::exists(Salvos() / (chave + "-sit.xml")));
}

TEST_F(ConsultaTeste, AutorizadaReescreveANotaComoNfeProc) {
  NotaFiscal& nota = CarregarNota();
  // Both invoices have the same key, but only the first is updated; the second keeps protocol
  // status 0.
  NotaFiscal& segunda = CarregarNota();  // the same key again: left alone
  resposta_ = RespostaSoap(RetConsSit(100, ProtNFe()));
  TNFeConsulta& c = Consulta();
  c.DefinirChave(kChaveNota);
  ASSERT_TRUE(c.Processar()) << c.TextoResumo;
  EXPECT_EQ(nota.NFe().procNFe.nProt, "135190000012345");
  EXPECT_EQ(nota.NFe().procNFe.cStat, 100);
  EXPECT_EQ(segunda.NFe().procNFe.cStat, 0);
  EXPECT_NE(nota.XmlDaNota.find("<nfeProc"), std::string::npos);
  EXPECT_NE(nota.XmlDaNota.find("<nProt>135190000012345</nProt>"), std::string::npos);
  // Rewritten over its own file and saved under its standard name.
  const std::string gravado = test::LerArquivo(arquivoNota_);
  EXPECT_NE(gravado.find("<nfeProc"), std::string::npos) << gravado.substr(0, 300);
  EXPECT_TRUE(fs::exists(nota.CaminhoDoArquivo())) << nota.CaminhoDoArquivo();
  EXPECT_EQ(nota.ArquivoDaNota, nota.CaminhoDoArquivo());
  std::string saida;
  // The rebuilt nfeProc must pass the procNFe 4.00 schema.
  EXPECT_EQ(Validar(nota.XmlDaNota, "schemas/PL_009_V4/procNFe_v4.00.xsd", &saida), 0) << saida;
}

TEST_F(ConsultaTeste, CancelamentoPorEventoGuardaNFeDFe) {
  NotaFiscal& nota = CarregarNota();
  // A 101 answer with the authorisation protocol and one cancellation event. nProt, dhRecbto and
  // the summary then come from the event, not the protocol.
  resposta_ = RespostaSoap(RetConsSit(101, ProtNFe() + ProcEventoCancelamento(kChaveNota)));
  TNFeConsulta& c = Consulta();
  c.DefinirChave(kChaveNota);
  ASSERT_TRUE(c.Processar());
  EXPECT_EQ(c.nProt, "135190000099999");
  EXPECT_EQ(c.dhRecbto, core::CodificarDataHora(2019, 5, 11, 9, 0, 5));
  EXPECT_EQ(c.TextoResumo, "Evento registrado e vinculado a NF-e");
  ASSERT_EQ(c.procEventoNFe.Count(), 1);
  // AtualizarXMLCancelado off: the invoice reads as cancelled, and its file is the nfeProc
  // with the authorisation protocol.
  EXPECT_EQ(nota.StatusDoProtocolo(), 101);
  EXPECT_TRUE(nota.Situacao().Cancelada());
  EXPECT_EQ(nota.NFe().procNFe.cStat, 100);
  EXPECT_FALSE(nota.AceitaPelaSefaz());
  EXPECT_NE(nota.XmlDaNota.find("<nfeProc"), std::string::npos);

  // The NFeDFe file sits in the same folder as the invoice and is named after its key.
  const fs::path nfedfe = fs::path(nota.CaminhoDoArquivo()).parent_path() /
                          (std::string(kChaveNota) + "-NFeDFe.xml");
  ASSERT_TRUE(fs::exists(nfedfe)) << nfedfe;
  const std::string x = test::LerArquivo(nfedfe);
  // rfind from position 0 returning 0 means the file starts with this prefix.
  EXPECT_EQ(x.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFeDFe><procNFe versao=\"4.00\">"
                    "<NFe ",
                    0),
            0u)
      << x.substr(0, 200);
  // Each event taken out of the answer carries the namespace it had there.
  EXPECT_NE(x.find("</procNFe><procEventoNFe versao=\"4.00\"><procEventoNFe "
                   "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">"),
            std::string::npos)
      << x;
  EXPECT_NE(x.find("</procEventoNFe></procEventoNFe></NFeDFe>"), std::string::npos);
  // The service's XmlNFeDFe is exactly the text written to disk.
  EXPECT_EQ(c.XmlNFeDFe, x);
}

// Same answer, but with AtualizarXMLCancelado on.
TEST_F(ConsultaTeste, CanceladaComAtualizacaoDoXmlCancelado) {
  NotaFiscal& nota = CarregarNota();
  nfe_.Configuracoes().Geral().AtualizarXMLCancelado = true;
  resposta_ = RespostaSoap(RetConsSit(101, ProtNFe() + ProcEventoCancelamento(kChaveNota)));
  TNFeConsulta& c = Consulta();
  c.DefinirChave(kChaveNota);
  ASSERT_TRUE(c.Processar());
  // The invoice reads cancelled, with the cancellation's number; its protocol stays the
  // authorisation SEFAZ gave (the evidence its status is read from).
  const document::TSituacaoNFe s = nota.Situacao();
  EXPECT_TRUE(s.Cancelada());
  EXPECT_EQ(s.cStat, 101);
  EXPECT_EQ(s.xMotivo, "Situacao 101");
  EXPECT_EQ(s.nProtCancelamento, "135190000099999");
  EXPECT_EQ(s.nProt, "135190000012345");
  EXPECT_EQ(nota.NFe().procNFe.nProt, "135190000012345");
}

// A digest of "AAAA" and a lower-cased copy of the right digest are each tried with ValidarDigest
// on and off. Each try raises and leaves the invoice and its file bytes untouched. Then the right
// digest authorises it.
TEST_F(ConsultaTeste, DigestDiferenteEStatusForaDosConjuntos) {
  NotaFiscal& nota = CarregarNota();
  TNFeConsulta& c = Consulta();
  c.DefinirChave(kChaveNota);
  const std::string antes = test::LerArquivo(arquivoNota_);
  // A protocol that authorised other content is refused whatever ValidarDigest says; Base64
  // is compared exactly (a digest in other letter case is another digest).
  std::string minusculo = kDigestNota;
  // Casting to unsigned char keeps std::tolower's argument within its defined range.
  for (char& ch : minusculo) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const bool validar : {true, false})
    for (const std::string& digest : {std::string("AAAA"), minusculo}) {
      SCOPED_TRACE(digest + (validar ? ", ValidarDigest" : ""));
      nfe_.Configuracoes().Geral().ValidarDigest = validar;
      resposta_ = RespostaSoap(RetConsSit(100, ProtNFe(digest)));
      // Through the engine's error route: logged and raised with the check's message.
      EXPECT_NE(Falha([&] { c.Processar(); })
                    .find(std::string("DigestValue do documento ") + kChaveNota + " não confere."),
                std::string::npos);
      EXPECT_EQ(nota.StatusDoProtocolo(), 0);
      EXPECT_TRUE(nota.NFe().procNFe.nProt.empty());
      EXPECT_EQ(nota.XmlDaNota.find("<nfeProc"), std::string::npos);
      EXPECT_EQ(test::LerArquivo(arquivoNota_), antes);
    }
  resposta_ = RespostaSoap(RetConsSit(100, ProtNFe()));
  EXPECT_TRUE(c.Processar());
  EXPECT_TRUE(nota.Situacao().Autorizada());

  // A status in neither set: false, the protocol of this document kept, nothing saved.
  nfe_.Configuracoes().Geral().ValidarDigest = false;
  // Clearing the list lets CarregarNota load a fresh invoice with no protocol. The file is
  // rewritten and kept as semProtocolo.
  nfe_.NotasFiscais().Clear();
  NotaFiscal& nova = CarregarNota();
  const std::string semProtocolo = test::LerArquivo(arquivoNota_);
  resposta_ = RespostaSoap(RetConsSit(104, ProtNFe()));
  // Status 104 makes Processar return false. The protocol is still applied in memory, but the file
  // on disk stays as loaded.
  EXPECT_FALSE(c.Processar());
  EXPECT_EQ(nova.NFe().procNFe.cStat, 100);  // the protocol's own status after the rebuild
  EXPECT_NE(nova.XmlDaNota.find("<nfeProc"), std::string::npos);
  EXPECT_EQ(test::LerArquivo(arquivoNota_), semProtocolo);
}

}  // namespace
}  // namespace fiscorra::webservices
