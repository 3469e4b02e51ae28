// Answers shaped as the SEFAZ servers send them, written here from the layouts, served by the
// HTTPS stand-in (loopback, client certificate required) to the real services and compared field
// by field: the national DF-e distribution's answer one wrapper deeper than the others, with
// documents to download; a 15-digit batch number; a voiding answer that names the issuer by
// CPF; a batch of events whose rejections leave out the event type and sequence number.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/FscUtil.h"
#include "tests/webservices/SefazHttpsTeste.h"
#include "webservices/mensagens/fcEnvEventoNFe.h"
#include "webservices/mensagens/fcRetDistDFeInt.h"
#include "webservices/mensagens/fcRetEnvEventoNFe.h"

namespace fiscorra::webservices {
namespace {

namespace fs = std::filesystem;
using core::TfcTpEvento;
using test::Chave;
using test::kCNPJ;

constexpr const char* kNsNFe = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kCPF = "12345678909";

// The envelope of the national environment: SOAP 1.2 with the schema-instance declarations,
// the operation's response element holding its result element, which holds the answer.
std::string EnvelopeNacional(const std::string& operacao, const std::string& servico,
                             const std::string& resposta) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
         "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body><" + operacao +
         "Response xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/" + servico + "\"><" +
         operacao + "Result>" + resposta + "</" + operacao + "Result></" + operacao +
         "Response></soap:Body></soap:Envelope>";
}

class RespostasDosServidoresTeste : public test::SefazHttpsTeste {
protected:
  void SetUp() override {
    SefazHttpsTeste::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    TabelaDoStandIn();
  }

  std::string Compactado(const std::string& documento) { return CompactadoPorPython(documento); }

  TInfEvento& Evento(TfcTpEvento tipo, const std::string& chave, int seq) {
    TInfEvento& ev = NovoEvento(tipo, chave, seq);
    if (tipo == TfcTpEvento::teCCe) ev.detEvento.xCorrecao = "Correcao do endereco de entrega";
    if (tipo == TfcTpEvento::teCancelamento) {
      ev.detEvento.nProt = "135250000000050";
      ev.detEvento.xJust = "Cancelada por erro de digitacao";
    }
    return ev;
  }
};

// --- DF-e distribution -----------------------------------------------------------------------------

// The national server's answer: retDistDFeInt inside nfeDistDFeInteresseResult inside
// nfeDistDFeInteresseResponse. Every document is downloaded, read and saved.
TEST_F(RespostasDosServidoresTeste, DistribuicaoNoInvolucroNacionalBaixaOsDocumentos) {
  const std::string chave = Chave(31);
  const std::string resNFe =
      std::string("<resNFe xmlns=\"") + kNsNFe + "\" versao=\"1.01\"><chNFe>" + chave +
      "</chNFe><CPF>" + kCPF + "</CPF><xNome>PRODUTOR RURAL &amp; FILHO</xNome><IE>110042490114"
      "</IE><dhEmi>2025-01-20T10:00:00-03:00</dhEmi><tpNF>1</tpNF><vNF>1500.75</vNF>"
      "<digVal>YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnc=</digVal><dhRecbto>2025-01-20T10:00:05-03:00"
      "</dhRecbto><nProt>135250000000031</nProt><cSitNFe>1</cSitNFe></resNFe>";
  const std::string resEvento =
      std::string("<resEvento xmlns=\"") + kNsNFe + "\" versao=\"1.01\"><cOrgao>91</cOrgao>"
      "<CNPJ>" + kCNPJ + "</CNPJ><chNFe>" + chave + "</chNFe><dhEvento>2025-01-20T11:00:00-03:00"
      "</dhEvento><tpEvento>210210</tpEvento><nSeqEvento>1</nSeqEvento><xEvento>Ciencia da "
      "Operacao</xEvento><dhRecbto>2025-01-20T11:00:01-03:00</dhRecbto><nProt>891250000000032"
      "</nProt></resEvento>";
  // A recipient identified by CPF acknowledged the invoice: author and recipient by CPF.
  const std::string procEvento =
      std::string("<procEventoNFe xmlns=\"") + kNsNFe + "\" versao=\"1.00\"><evento versao=\"1.00\">"
      "<infEvento Id=\"ID210210" + chave + "01\"><cOrgao>91</cOrgao><tpAmb>2</tpAmb><CPF>" +
      kCPF + "</CPF><chNFe>" + chave + "</chNFe><dhEvento>2025-01-20T11:00:00-03:00</dhEvento>"
      "<tpEvento>210210</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento>"
      "<detEvento versao=\"1.00\"><descEvento>Ciencia da Operacao</descEvento></detEvento>"
      "</infEvento></evento><retEvento versao=\"1.00\"><infEvento Id=\"ID891250000000033\">"
      "<tpAmb>2</tpAmb><verAplic>AN_1.0</verAplic><cOrgao>91</cOrgao><cStat>135</cStat>"
      "<xMotivo>Evento registrado</xMotivo><chNFe>" + chave + "</chNFe><tpEvento>210210"
      "</tpEvento><xEvento>Ciencia da Operacao</xEvento><nSeqEvento>1</nSeqEvento><CPFDest>" +
      kCPF + "</CPFDest><dhRegEvento>2025-01-20T11:00:01-03:00</dhRegEvento><nProt>"
      "891250000000033</nProt></infEvento></retEvento></procEventoNFe>";
  const std::string ret =
      std::string("<retDistDFeInt xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                  "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" versao=\"1.01\" xmlns=\"") +
      kNsNFe + "\"><tpAmb>2</tpAmb><verAplic>1.7.6</verAplic><cStat>138</cStat><xMotivo>"
      "Documento localizado</xMotivo><dhResp>2025-01-21T12:00:00-03:00</dhResp><ultNSU>"
      "000000000000203</ultNSU><maxNSU>000000000000250</maxNSU><loteDistDFeInt>"
      "<docZip NSU=\"000000000000201\" schema=\"resNFe_v1.01.xsd\">" + Compactado(resNFe) +
      "</docZip><docZip NSU=\"000000000000202\" schema=\"resEvento_v1.01.xsd\">" +
      Compactado(resEvento) + "</docZip><docZip NSU=\"000000000000203\" schema=\""
      "procEventoNFe_v1.00.xsd\">" + Compactado(procEvento) +
      "</docZip></loteDistDFeInt></retDistDFeInt>";
  Responder("distribuicao",
            EnvelopeNacional("nfeDistDFeInteresse", "NFeDistribuicaoDFe", ret));

  auto& arquivos = nfe_.Configuracoes().Arquivos();
  arquivos.DownloadNFe.PathDownload = (dir_.path() / "down").string();
  arquivos.PathEvento = (dir_.path() / "eve").string();
  arquivos.SalvarEvento = true;
  TDistribuicaoDFe& d = *nfe_.WebServices().DistribuicaoDFe;
  d.CNPJCPF = kCNPJ;
  d.cUFAutor = 35;
  d.ultNSU = "000000000000200";
  ASSERT_TRUE(d.Processar()) << d.TextoResumo;

  const TRetDistDFeInt& r = d.RespostaDistribuicao;
  EXPECT_EQ(r.versao, "1.01");
  EXPECT_EQ(r.verAplic, "1.7.6");
  EXPECT_EQ(r.cStat, 138);
  EXPECT_EQ(r.xMotivo, "Documento localizado");
  EXPECT_EQ(core::FormatarDataHoraBr(r.dhResp), "21/01/2025 12:00:00");
  EXPECT_EQ(r.ultNSU, "000000000000203");
  EXPECT_EQ(r.maxNSU, "000000000000250");
  ASSERT_EQ(r.docZip.Count(), 3);

  const TdocZipCollectionItem& nota = r.docZip.Items(0);
  EXPECT_EQ(nota.NSU, "000000000000201");
  EXPECT_EQ(nota.schema, core::TSchemaDFe::schresNFe);
  EXPECT_EQ(nota.resDFe.chDFe, chave);
  EXPECT_EQ(nota.resDFe.CNPJCPF, kCPF);
  EXPECT_EQ(nota.resDFe.xNome, "PRODUTOR RURAL & FILHO");
  EXPECT_EQ(nota.resDFe.IE, "110042490114");
  EXPECT_EQ(nota.resDFe.vNF, core::Currency::DeUnidades(15007500));
  EXPECT_EQ(nota.resDFe.nProt, "135250000000031");
  EXPECT_EQ(core::FormatarDataHoraBr(nota.resDFe.dhEmi), "20/01/2025 10:00:00");

  const TdocZipCollectionItem& evento = r.docZip.Items(1);
  EXPECT_EQ(evento.NSU, "000000000000202");
  EXPECT_EQ(evento.schema, core::TSchemaDFe::schresEvento);
  EXPECT_EQ(evento.resEvento.cOrgao, 91);
  EXPECT_EQ(evento.resEvento.CNPJCPF, kCNPJ);
  EXPECT_EQ(evento.resEvento.chDFe, chave);
  EXPECT_EQ(evento.resEvento.tpEvento, TfcTpEvento::teManifDestCiencia);
  EXPECT_EQ(evento.resEvento.nSeqEvento, 1);
  EXPECT_EQ(evento.resEvento.nProt, "891250000000032");

  const TdocZipCollectionItem& processado = r.docZip.Items(2);
  EXPECT_EQ(processado.schema, core::TSchemaDFe::schprocEventoNFe);
  EXPECT_EQ(processado.procEvento.Id, "ID210210" + chave + "01");
  EXPECT_EQ(processado.procEvento.CNPJ, kCPF);
  EXPECT_EQ(processado.procEvento.tpEvento, TfcTpEvento::teManifDestCiencia);
  EXPECT_EQ(processado.procEvento.RetInfEvento.cStat, 135);
  EXPECT_EQ(processado.procEvento.RetInfEvento.CNPJDest, kCPF);
  EXPECT_EQ(processado.procEvento.RetInfEvento.nProt, "891250000000033");

  const std::vector<std::string> nomes = {chave + "-resNFe.xml",
                                          "210210" + chave + "01-resEventoNFe.xml",
                                          "210210" + chave + "01-procEventoNFe.xml"};
  ASSERT_EQ(d.NomesArquivos->Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ((*d.NomesArquivos)[i], nomes[static_cast<std::size_t>(i)]);
  int salvos = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
    for (const std::string& nome : nomes) salvos += e.path().filename() == nome ? 1 : 0;
  EXPECT_EQ(salvos, 3);
}

// --- Voiding -------------------------------------------------------------------------------------------

// An issuer identified by CPF (a rural producer): the answer names it by CPF, and the record
// keeps it apart from the CNPJ.
// An answer that names its issuer by a CPF is read as such, never as a CNPJ. (A voiding is
// asked for a CNPJ only: one for a CPF is refused before it is sent, see the proofs' tests.)
TEST_F(RespostasDosServidoresTeste, RespostaDeInutilizacaoComCPFLidaComoTal) {
  const std::string ret =
      std::string("<retInutNFe versao=\"4.00\" xmlns=\"") + kNsNFe +
      "\"><infInut Id=\"ID135250000000077\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic>"
      "<cStat>102</cStat><xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>35</cUF>"
      "<ano>25</ano><CPF>" + kCPF + "</CPF><mod>55</mod><serie>1</serie><nNFIni>10</nNFIni>"
      "<nNFFin>12</nNFFin><dhRecbto>2025-01-21T12:00:05-03:00</dhRecbto><nProt>"
      "135250000000077</nProt></infInut></retInutNFe>";
  const TRetInutNFe r = LerRetInutNFe(
      TRespostaSefaz(EnvelopeNacional("nfeInutilizacaoNF", "NFeInutilizacao4", ret), {"retInutNFe"})
          .Elemento());
  EXPECT_EQ(r.cStat, 102);
  EXPECT_EQ(r.CPF, kCPF);
  EXPECT_EQ(r.CNPJ, "");
  EXPECT_EQ(r.Modelo, 55);
  EXPECT_EQ(r.Serie, 1);
  EXPECT_EQ(r.nNFIni, 10);
  EXPECT_EQ(r.nNFFin, 12);
  EXPECT_EQ(r.nProt, "135250000000077");
}

// --- Events --------------------------------------------------------------------------------------------

// One answer item: `tipo` and `seq` empty leave the element out, as SEFAZ's rejection of a
// single event may.
std::string ItemDoEvento(const std::string& chave, const std::string& tipo, const std::string& seq,
                         int cStat, const std::string& motivo, const std::string& nProt = {}) {
  return "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100"
         "</verAplic><cOrgao>35</cOrgao><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" +
         motivo + "</xMotivo><chNFe>" + chave + "</chNFe>" +
         (tipo.empty() ? "" : "<tpEvento>" + tipo + "</tpEvento><xEvento>Registrado</xEvento>") +
         (seq.empty() ? "" : "<nSeqEvento>" + seq + "</nSeqEvento>") +
         (nProt.empty() ? "" : "<dhRegEvento>2025-01-21T10:30:05-03:00</dhRegEvento><nProt>" +
                                   nProt + "</nProt>") +
         "</infEvento></retEvento>";
}

std::string LoteProcessado(const std::string& idLote, const std::string& itens) {
  return std::string("<retEnvEvento versao=\"1.00\" xmlns=\"") + kNsNFe + "\"><idLote>" +
         idLote + "</idLote><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35"
         "</cOrgao><cStat>128</cStat><xMotivo>Lote de evento processado</xMotivo>" + itens +
         "</retEnvEvento>";
}

// The batch number as wide as the layout allows: written whole in the request, read whole
// from the answer, and the prefix of the saved exchange.
TEST_F(RespostasDosServidoresTeste, LoteDeEventosComNumeroDe15Digitos) {
  EsquemasDeEventos();
  nfe_.Configuracoes().Arquivos().PathEvento = (dir_.path() / "eve").string();
  const std::string K = Chave(41);
  Evento(TfcTpEvento::teCCe, K, 1);
  Responder("evento",
            EnvelopeNacional("nfeRecepcaoEvento", "NFeRecepcaoEvento4",
                             LoteProcessado("123456789012345",
                                            ItemDoEvento(K, "110110", "1", 135, "Evento registrado",
                                                         "135250000000041"))));
  TNFeEnvEvento& s = *nfe_.WebServices().EnvEvento;
  s.idLote = 123456789012345;
  ASSERT_TRUE(s.Processar()) << s.TextoResumo;

  EXPECT_EQ(s.RespostaEvento.idLote, 123456789012345);
  const std::string pedido = DadosDoPedido(Pedido("evento"), "nfeDadosMsg");
  EXPECT_NE(pedido.find("<idLote>123456789012345</idLote>"), std::string::npos) << pedido;
  std::string saida;
  EXPECT_EQ(Validar(pedido, "schemas/servicos/envEvento_v1.00.xsd", &saida), 0) << saida;
  EXPECT_EQ(nfe_.EventoNFe().Evento.Items(0).RetInfEvento.nProt, "135250000000041");
  bool salvo = false;
  for (const auto& e : fs::recursive_directory_iterator(dir_.path() / "eve"))
    salvo = salvo || e.path().filename() == "123456789012345-eve.xml";
  EXPECT_TRUE(salvo);
}

// Three letters of one invoice, a cancellation of another and a letter of a third. SEFAZ
// registers the second letter and the cancellation; its rejections of the other letters name
// only the key (or the key and the type), and one answer names an invoice the batch never
// held. Each event gets the answer that is its own; the stray one is reported, not dropped.
TEST_F(RespostasDosServidoresTeste, LoteComRejeicoesSucintasCadaEventoComSuaResposta) {
  EsquemasDeEventos();
  nfe_.Configuracoes().Arquivos().PathEvento = (dir_.path() / "eve").string();
  const std::string A = Chave(51), B = Chave(52), C = Chave(53), D = Chave(54);
  Evento(TfcTpEvento::teCCe, A, 1);
  Evento(TfcTpEvento::teCCe, A, 2);
  Evento(TfcTpEvento::teCCe, A, 3);
  Evento(TfcTpEvento::teCancelamento, B, 1);
  Evento(TfcTpEvento::teCCe, C, 1);
  Responder("evento",
            EnvelopeNacional(
                "nfeRecepcaoEvento", "NFeRecepcaoEvento4",
                LoteProcessado(
                    "7", ItemDoEvento(A, "", "", 594, "Rejeicao: primeira recusada") +
                             ItemDoEvento(A, "110110", "2", 135, "Evento registrado",
                                          "135250000000052") +
                             ItemDoEvento(A, "", "", 580, "Rejeicao: terceira recusada") +
                             ItemDoEvento(C, "110110", "", 596, "Rejeicao: da outra nota") +
                             ItemDoEvento(D, "110110", "1", 573, "Rejeicao: Duplicidade") +
                             ItemDoEvento(B, "110111", "1", 135, "Cancelamento registrado",
                                          "135250000000053"))));
  TNFeEnvEvento& s = *nfe_.WebServices().EnvEvento;
  s.idLote = 7;
  ASSERT_TRUE(s.Processar()) << s.TextoResumo;

  struct Esperado {
    int cStat;
    const char* xMotivo;
    const char* nProt;
    bool processado;
  } esperados[] = {
      {594, "Rejeicao: primeira recusada", "", false},
      {135, "Evento registrado", "135250000000052", true},
      {580, "Rejeicao: terceira recusada", "", false},
      {135, "Cancelamento registrado", "135250000000053", true},
      {596, "Rejeicao: da outra nota", "", false},
  };
  const TEventoNFe& pedido = nfe_.EventoNFe();
  ASSERT_EQ(pedido.Evento.Count(), 5);
  for (int i = 0; i < pedido.Evento.Count(); ++i) {
    SCOPED_TRACE(i);
    const TRetInfEvento& r = pedido.Evento.Items(i).RetInfEvento;
    const Esperado& e = esperados[i];
    EXPECT_EQ(r.cStat, e.cStat);
    EXPECT_EQ(r.xMotivo, e.xMotivo);
    EXPECT_EQ(r.nProt, e.nProt);
    EXPECT_EQ(r.tpAmb, core::TfcTipoAmbiente::taHomologacao);
    EXPECT_EQ(!r.XML.empty(), e.processado);
    EXPECT_EQ(fs::exists(r.NomeArquivo), e.processado);
  }
  EXPECT_EQ(s.RespostaEvento.retEvento.Count(), 6);
  EXPECT_NE(s.TextoResumo.find("Resposta sem evento correspondente no lote: chave " + D +
                               ", evento 110110, sequência 1: 573 - Rejeicao: Duplicidade"),
            std::string::npos)
      << s.TextoResumo;
}

}  // namespace
}  // namespace fiscorra::webservices
