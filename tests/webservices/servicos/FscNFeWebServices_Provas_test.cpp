// Every proof SEFAZ gives is kept whole and under its own name, checked against the HTTPS SEFAZ
// stand-in serving exact bytes: a second voiding, event or authorisation of the same thing goes
// beside the first, never over it, and the same answer again is not kept twice; a distributed
// document never replaces the company's own proof; a folder that stops taking files, before the
// call, while SEFAZ answers, or a full disk, never costs the answer, and the failure says where
// it is; an answer holding two answers is none; an event answer of the other environment
// registers nothing; the consumption limit outlives the program; the last NSU never goes back.
// And an identifier is sent as it stands or not at all: a CNPJ with letters (or a CPF) is
// refused before anything goes out where the layout admits digits only (or a CNPJ only).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/DataHora.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "tests/webservices/RespostaDoPedidoTeste.h"
#include "webservices/componente/FscNFe.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

namespace fiscorra::webservices {
namespace {

using namespace teste;

// A plain file where the folder should be.
void Bloquear(const fs::path& pasta) {
  fs::remove_all(pasta);
  fs::create_directories(pasta.parent_path());
  test::GravarArquivo(pasta, "not a folder");
}

bool Contem(const std::string& texto, const std::string& trecho) {
  return texto.find(trecho) != std::string::npos;
}

std::string RetDist(int cStat, const std::string& ultNSU, const std::string& documentos = {}) {
  return std::string("<retDistDFeInt versao=\"1.01\" xmlns=\"") + kNsNFe +
         "\"><tpAmb>2</tpAmb><verAplic>1.5.11</verAplic><cStat>" + std::to_string(cStat) +
         "</cStat><xMotivo>" + (cStat == 656 ? "Rejeicao: Consumo Indevido" : "Documento(s) localizado(s)") +
         "</xMotivo><dhResp>2025-01-21T12:00:00-03:00</dhResp><ultNSU>" + ultNSU +
         "</ultNSU><maxNSU>000000000000300</maxNSU>" +
         (documentos.empty() ? "" : "<loteDistDFeInt>" + documentos + "</loteDistDFeInt>") +
         "</retDistDFeInt>";
}

std::string DocZip(const std::string& nsu, const std::string& schema, const std::string& conteudo) {
  return "<docZip NSU=\"" + nsu + "\" schema=\"" + schema + "\">" + conteudo + "</docZip>";
}

// A summary of an invoice, as the distribution sends it.
std::string ResNFe(const std::string& chave, const std::string& cnpj) {
  return std::string("<resNFe xmlns=\"") + kNsNFe + "\" versao=\"1.01\"><chNFe>" + chave +
         "</chNFe><CNPJ>" + cnpj + "</CNPJ><xNome>EMPRESA</xNome><IE>110042490114</IE>"
         "<dhEmi>2025-01-20T10:00:00-03:00</dhEmi><tpNF>1</tpNF><vNF>10.00</vNF><digVal>YWJj"
         "</digVal><dhRecbto>2025-01-20T10:00:05-03:00</dhRecbto><nProt>135250000000001</nProt>"
         "<cSitNFe>1</cSitNFe></resNFe>";
}

class ProvasTeste : public RespostaDoPedidoTeste {
 protected:
  // Runs `chamada` as on a full disk (no file may grow) and gives what it raised; the limit and
  // the signal's handling are given back before returning.
  template <typename F>
  static std::string FalhaComDiscoCheio(F&& chamada) {
    rlimit antes{};
    if (getrlimit(RLIMIT_FSIZE, &antes) != 0) return "getrlimit falhou";
    const auto sinal = signal(SIGXFSZ, SIG_IGN);
    rlimit cheio = antes;
    cheio.rlim_cur = 0;
    if (setrlimit(RLIMIT_FSIZE, &cheio) != 0) {
      signal(SIGXFSZ, sinal);
      return "setrlimit falhou";
    }
    const std::string falha = Falha(std::forward<F>(chamada));
    setrlimit(RLIMIT_FSIZE, &antes);
    signal(SIGXFSZ, sinal);
    return falha;
  }

  // The stand-in replaces these folders by plain files when it answers `nome`: a disk that stops
  // taking files between the request and its answer.
  void BloquearAoResponder(const std::string& nome, const std::vector<fs::path>& pastas) {
    std::string linhas;
    for (const fs::path& p : pastas) linhas += p.string() + "\n";
    test::GravarArquivo(respostas_ / (nome + ".bloquear"), linhas);
  }
  TDistribuicaoDFe& Distribuicao() {
    TDistribuicaoDFe& d = *nfe_.WebServices().DistribuicaoDFe;
    d.CNPJCPF = kCNPJ;
    d.cUFAutor = 35;
    d.ultNSU = "100";
    return d;
  }
  TNFeRecepcao& Sincrona() {
    TNFeRecepcao& r = *nfe_.WebServices().Recepcao;
    r.idLote = "7";
    r.indSinc = true;
    return r;
  }

  // The system's temporary folder, where the reserve folder lies, made the test's own while a
  // test needs it (the certificates of the whole program live in the real one).
  fs::path Temporaria() {
    fs::create_directories(dir_.path() / "tmp");
    return dir_.path() / "tmp";
  }
};

// --- 1. A proof is never replaced -------------------------------------------------------------

// Voided (102, protocol A), answered 563, then voided again (102, protocol B): A's processed
// voiding stays as it was, B's lies beside it, and the same answer once more is not kept twice;
// each answer has copies of its own.
TEST_F(ProvasTeste, InutilizacaoAceitaDuasVezesGuardaAsDuasProvas) {
  const std::string id = kDigitosId;
  const auto responder = [&](int cStat, const std::string& nProt) {
    Responder("inutilizacao", Envelope(RetInut(cStat, cStat == 102 ? "Inutilizacao homologada"
                                                                    : "Rejeicao: Ja inutilizada",
                                               {}, nProt)));
    return Inutilizacao().Processar();
  };
  ASSERT_TRUE(responder(102, "135250000000001"));
  const fs::path a = PastaInu() / (id + "-procInutNFe.xml");
  const std::string provaA = test::LerArquivo(a);
  EXPECT_FALSE(responder(563, ""));
  ASSERT_TRUE(responder(102, "135250000000002"));
  TNFeInutilizacao& s = *nfe_.WebServices().Inutilizacao;
  const fs::path b = PastaInu() / (id + "-2-procInutNFe.xml");
  EXPECT_EQ(s.ArquivoProcInut, b.string());
  EXPECT_TRUE(responder(102, "135250000000002"));
  EXPECT_EQ(s.ArquivoProcInut, b.string());

  EXPECT_EQ(test::LerArquivo(a), provaA);
  EXPECT_TRUE(Contem(provaA, "<nProt>135250000000001</nProt>"));
  EXPECT_TRUE(Contem(test::LerArquivo(b), "<nProt>135250000000002</nProt>"));
  EXPECT_EQ(Arquivos(dir_.path(), "-procInutNFe.xml").size(), 3u);  // A, the 563, B
  std::string saida;
  EXPECT_EQ(BemFormado(b, &saida), 0) << saida;
  for (const fs::path& p : {Salvos(), PastaInu()}) {
    SCOPED_TRACE(p.string());
    EXPECT_TRUE(Contem(test::LerArquivo(p / (id + "-inu.xml")), "135250000000001"));
    EXPECT_TRUE(Contem(test::LerArquivo(p / (id + "-inu-2.xml")), "<cStat>563</cStat>"));
    EXPECT_TRUE(Contem(test::LerArquivo(p / (id + "-inu-3.xml")), "135250000000002"));
    EXPECT_FALSE(fs::exists(p / (id + "-inu-4.xml")));
  }
}

// An authorised invoice sent again and answered 100 under another protocol: the invoice, its
// file and its nfeProc keep the first; the second's nfeProc lies beside it; each answer keeps
// its copy.
TEST_F(ProvasTeste, NotaAutorizadaDeNovoComOutroProtocoloGuardaOsDois) {
  NotaFiscal& nota = CarregarNota();
  Responder("autorizacao", Envelope(RetEnviNFeSincrono(Protocolo(kChaveNota, "135250000000001"))));
  ASSERT_TRUE(Sincrona().Processar()) << Sincrona().TextoResumo;
  const std::string arquivoA = test::LerArquivo(nota_);
  ASSERT_TRUE(Contem(arquivoA, "<nProt>135250000000001</nProt>"));
  const fs::path padrao = nota.ArquivoDaNota;
  const std::string padraoA = test::LerArquivo(padrao);

  Responder("autorizacao", Envelope(RetEnviNFeSincrono(Protocolo(kChaveNota, "135250000000002"))));
  TNFeRecepcao& r = Sincrona();
  EXPECT_TRUE(r.Processar()) << r.TextoResumo;
  EXPECT_EQ(nota.Situacao().nProt, "135250000000001");
  EXPECT_TRUE(Contem(nota.XmlDaNota, "<nProt>135250000000001</nProt>"));
  EXPECT_EQ(test::LerArquivo(nota_), arquivoA);
  EXPECT_EQ(test::LerArquivo(padrao), padraoA);
  const fs::path rival = padrao.parent_path() / (std::string(kChaveNota) + "-2-nfe.xml");
  ASSERT_TRUE(fs::exists(rival));
  EXPECT_TRUE(Contem(test::LerArquivo(rival), "<nProt>135250000000002</nProt>"));
  EXPECT_TRUE(Contem(r.TextoResumo, "já tem o protocolo 135250000000001; o protocolo "
                                    "135250000000002 que a SEFAZ deu agora não o substitui e foi "
                                    "guardado à parte em " + rival.string()))
      << r.TextoResumo;
  EXPECT_TRUE(Contem(test::LerArquivo(Salvos() / "7-pro-lot.xml"), "135250000000001"));
  EXPECT_TRUE(Contem(test::LerArquivo(Salvos() / "7-pro-lot-2.xml"), "135250000000002"));
}

// --- 2 and 10. A batch answer judged item by item -----------------------------------------------

// Three invoices polled: a protocol for each of two, and one of a key never sent. The two are
// authorised and saved, the foreign protocol is refused by name, and the third invoice is named
// as left without a protocol; nothing calls the batch a success.
TEST_F(ProvasTeste, ReciboJulgadoItemAItem) {
  const std::string k2 = "35190511222333000181550010000012351123456785";
  const std::string k3 = "35190511222333000181550010000012361123456781";
  NotaFiscal& a = CarregarNota();
  NotaFiscal& b = CarregarOutraNota(1235, k2);
  NotaFiscal& c = CarregarOutraNota(1236, k3);
  Responder("retautorizacao",
            Envelope(RetConsReci104(kRecibo, Protocolo(kChaveNota, "135250000000001") +
                                                 Protocolo(Chave(99), "135250000000099") +
                                                 Protocolo(k2, "135250000000002", 100,
                                                           b.Assinatura().Digest))));
  TNFeRetRecepcao& r = *nfe_.WebServices().RetRecepcao;
  r.nRec = kRecibo;
  const std::string falha = Falha([&] { r.Processar(); });
  EXPECT_TRUE(Contem(falha, "Protocolo(s) recusado(s) (os demais foram anexados às suas notas):\r\n"
                            "- protocolo 135250000000099 (100) da chave " + Chave(99) +
                            ", que não é de nenhuma nota enviada"))
      << falha;
  EXPECT_TRUE(Contem(falha, "Nota(s) não confirmadas:\r\n1236->sem protocolo na resposta")) << falha;
  for (NotaFiscal* n : {&a, &b}) {
    EXPECT_TRUE(n->Situacao().Autorizada());
    EXPECT_TRUE(Contem(test::LerArquivo(n->ArquivoDaNota), "<nfeProc"));
  }
  EXPECT_FALSE(c.AceitaPelaSefaz());
  EXPECT_EQ(r.nProt, "135250000000001");
  EXPECT_EQ(r.chNFe, kChaveNota);

  // Without the foreign protocol: the two are saved again as they are, the third is still named,
  // and the call is no success.
  Responder("retautorizacao",
            Envelope(RetConsReci104(kRecibo, Protocolo(kChaveNota, "135250000000001") +
                                                 Protocolo(k2, "135250000000002", 100,
                                                           b.Assinatura().Digest))));
  EXPECT_FALSE(r.Processar());
  EXPECT_EQ(r.TextoResumo, "Nota(s) não confirmadas:\r\n1236->sem protocolo na resposta\r\n");
}

// --- 3. One key answered twice ---------------------------------------------------------------------

// A key answered twice with different protocols (100 and 110, or two 100s of different numbers)
// gets neither: SEFAZ's word on it is unknown. The call fails naming both, and neither the
// invoice nor its file changes.
TEST_F(ProvasTeste, ChaveRespondidaDuasVezesNaoRecebeNenhum) {
  const struct {
    const char* nome;
    bool sincrono;
    std::string protocolos;
  } casos[] = {
      {"recibo, 100 e 110", false,
       Protocolo(kChaveNota, "135250000000001") + Protocolo(kChaveNota, "135250000000002", 110)},
      {"recibo, dois 100", false,
       Protocolo(kChaveNota, "135250000000001") + Protocolo(kChaveNota, "135250000000002")},
      {"síncrono, dois 100", true,
       Protocolo(kChaveNota, "135250000000001") + Protocolo(kChaveNota, "135250000000002")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    nfe_.NotasFiscais().Clear();
    NotaFiscal& nota = CarregarNota();
    const std::string antes = test::LerArquivo(nota_);
    std::string falha;
    if (c.sincrono) {
      Responder("autorizacao", Envelope(RetEnviNFeSincrono(c.protocolos)));
      falha = Falha([&] { Sincrona().Processar(); });
      EXPECT_NE(Sincrona().cStat, 100);
    } else {
      Responder("retautorizacao", Envelope(RetConsReci104(kRecibo, c.protocolos)));
      TNFeRetRecepcao& r = *nfe_.WebServices().RetRecepcao;
      r.nRec = kRecibo;
      falha = Falha([&] { r.Processar(); });
      EXPECT_EQ(r.nProt, "");
    }
    EXPECT_TRUE(Contem(falha, "chave " + std::string(kChaveNota) +
                                  " respondida mais de uma vez, com protocolos diferentes "
                                  "(135250000000001 (100), 135250000000002 ("))
        << falha;
    EXPECT_EQ(nota.NFe().procNFe.cStat, 0);
    EXPECT_EQ(test::LerArquivo(nota_), antes);
  }
}

// --- 6. A folder that cannot take files, whatever fails first ------------------------------------

// Before the call: nothing is sent.
TEST_F(ProvasTeste, PastaDasInutilizacoesBloqueadaAntesNadaEnvia) {
  Bloquear(dir_.path() / "inu");
  Responder("inutilizacao", Envelope(RetInut(102, "Inutilizacao homologada")));
  TNFeInutilizacao& s = Inutilizacao();
  const std::string falha = Falha([&] { s.Processar(); });
  EXPECT_TRUE(Contem(falha, "A pasta das inutilizações não pode ser usada")) << falha;
  EXPECT_TRUE(Contem(falha, "nada foi enviado.")) << falha;
  EXPECT_EQ(Pedidos("inutilizacao"), 0);
}

// While SEFAZ answers, the voiding folder, then also the save folder, stop taking files; or the
// save folder alone does: the answer, voided (102), is kept where a folder takes it, the call
// fails saying where, and the service holds the protocol.
TEST_F(ProvasTeste, PastaBloqueadaDuranteAChamadaNaoPerdeAResposta) {
  const std::string id = kDigitosId;
  const test::VariavelAmbiente temporaria("TMPDIR", Temporaria().string());
  const fs::path reserva = TFscDFe::PastaDeReserva();
  const struct {
    const char* nome;
    std::vector<fs::path> bloqueadas;
    fs::path prova;  // where the processed voiding is (empty: its own folder)
  } casos[] = {
      {"pasta das inutilizações", {dir_.path() / "inu"}, Salvos() / (id + "-procInutNFe.xml")},
      {"pasta das inutilizações e pasta de salvar", {dir_.path() / "inu", Salvos()},
       reserva / (id + "-procInutNFe.xml")},
      {"pasta de salvar", {Salvos()}, {}},
  };
  for (auto c : casos) {
    SCOPED_TRACE(c.nome);
    for (const fs::path& p : {dir_.path() / "inu", Salvos(), fs::path(reserva)}) fs::remove_all(p);
    fs::create_directories(reserva);
    if (c.prova.empty()) c.prova = PastaInu() / (id + "-procInutNFe.xml");
    Responder("inutilizacao", Envelope(RetInut(102, "Inutilizacao homologada")));
    BloquearAoResponder("inutilizacao", c.bloqueadas);
    TNFeInutilizacao& s = Inutilizacao();
    const std::string falha = Falha([&] { s.Processar(); });
    EXPECT_EQ(s.cStat, 102);
    EXPECT_EQ(s.nProt, "135250000012345");
    ASSERT_TRUE(fs::exists(c.prova)) << falha;
    EXPECT_TRUE(Contem(test::LerArquivo(c.prova), "<nProt>135250000012345</nProt>"));
    EXPECT_TRUE(Contem(falha, "A resposta da SEFAZ está guardada em: ")) << falha;
    EXPECT_TRUE(Contem(falha, c.prova.string())) << falha;
    if (c.bloqueadas.front() == dir_.path() / "inu") {
      EXPECT_EQ(s.ArquivoProcInut, c.prova.string());
      EXPECT_TRUE(Contem(falha, "A SEFAZ respondeu 102 à inutilização ID" + id +
                                    " (protocolo 135250000012345), mas o documento processado "
                                    "não pôde ser gravado na pasta das inutilizações"))
          << falha;
    }
    fs::remove(respostas_ / "inutilizacao.bloquear");
  }
}

// A full disk: no folder takes the proof, and the failure carries the answer itself.
TEST_F(ProvasTeste, DiscoCheioDeixaARespostaNaMensagem) {
  const test::VariavelAmbiente temporaria("TMPDIR", Temporaria().string());
  auto& c = nfe_.Configuracoes();
  c.Geral().Salvar = false;
  c.WebServices().Salvar = false;
  Responder("inutilizacao", Envelope(RetInut(102, "Inutilizacao homologada")));
  TNFeInutilizacao& s = Inutilizacao();
  PastaInu();  // made while the disk still takes folders
  fs::create_directories(TFscDFe::PastaDeReserva());
  const std::string falha = FalhaComDiscoCheio([&] { s.Processar(); });
  EXPECT_EQ(s.cStat, 102);
  EXPECT_TRUE(Contem(falha, "A resposta da SEFAZ não pôde ser gravada em nenhuma pasta")) << falha;
  EXPECT_TRUE(Contem(falha, "<nProt>135250000012345</nProt>")) << falha;
  EXPECT_TRUE(Arquivos(dir_.path(), "-procInutNFe.xml").empty());
}

// An authorisation on a full disk with no copies of the exchange: no folder takes the nfeProc,
// and the failure carries the answer, once, whether the protocol came in the call's own answer
// or in a receipt polled after it.
TEST_F(ProvasTeste, DiscoCheioNaAutorizacaoDeixaARespostaNaMensagem) {
  const test::VariavelAmbiente temporaria("TMPDIR", Temporaria().string());
  auto& c = nfe_.Configuracoes();
  c.Geral().Salvar = false;
  c.WebServices().Salvar = false;
  fs::create_directories(TFscDFe::PastaDeReserva());
  for (const bool sincrona : {true, false}) {
    SCOPED_TRACE(sincrona ? "síncrona" : "recibo");
    nfe_.NotasFiscais().Clear();
    CarregarNota();
    Responder("autorizacao", Envelope(RetEnviNFeSincrono(Protocolo(kChaveNota, "135250000000001"))));
    Responder("retautorizacao", Envelope(RetConsReci104(kRecibo, Protocolo(kChaveNota, "135250000000001"))));
    TNFeRetRecepcao& recibo = *nfe_.WebServices().RetRecepcao;
    recibo.nRec = kRecibo;
    const std::string falha =
        FalhaComDiscoCheio([&] { sincrona ? Sincrona().Processar() : recibo.Processar(); });
    EXPECT_TRUE(Contem(falha, "A SEFAZ autorizou, mas o nfeProc não pôde ser gravado onde deveria")) << falha;
    const auto resposta = falha.find("A resposta da SEFAZ não pôde ser gravada em nenhuma pasta");
    ASSERT_NE(resposta, std::string::npos) << falha;
    EXPECT_EQ(falha.find("A resposta da SEFAZ", resposta + 1), std::string::npos) << falha;
    EXPECT_TRUE(Contem(falha.substr(resposta), "<nProt>135250000000001</nProt>")) << falha;
  }
}

// --- 7. Two answers in one body ---------------------------------------------------------------------

TEST_F(ProvasTeste, DuasRespostasNumCorpoNaoSaoResposta) {
  const std::string aceita = RetInut(102, "Inutilizacao homologada");
  const std::string recusada = RetInut(241, "Rejeicao: Um numero da faixa ja foi utilizado", {}, "");
  const struct {
    const char* nome;
    std::string corpo, motivo;
  } casos[] = {
      {"dois envelopes", Envelope(aceita) + Envelope(recusada).substr(Envelope(recusada).find("?>") + 2),
       "2 elementos no topo"},
      {"duas respostas num resultado", Envelope(aceita + recusada), "2 elementos retInutNFe"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Responder("inutilizacao", c.corpo);
    TNFeInutilizacao& s = Inutilizacao();
    const std::string falha = Falha([&] { s.Processar(); });
    EXPECT_TRUE(Contem(falha, "Erro ao obter resposta do webservice: a resposta traz " + c.motivo))
        << falha;
    EXPECT_EQ(s.cStat, 0);
    EXPECT_TRUE(s.XmlProcInutNFe.empty());
    EXPECT_TRUE(Arquivos(dir_.path(), "-procInutNFe.xml").empty());
  }
}

// --- 5 and 9. DF-e: unreadable documents kept, the limit kept, the NSU never back --------------------

// A document that unpacks to a text cut short is reported by its NSU and kept as it came; a
// summary with the same name as a file already there goes beside it; documents of two issuers
// whose CNPJs share their digits get names of their own.
TEST_F(ProvasTeste, DistribuicaoGuardaTudoSemSobrescrever) {
  FSC_REQUIRE_TOOL("/usr/bin/python3");
  auto& arquivos = nfe_.Configuracoes().Arquivos();
  arquivos.DownloadNFe.PathDownload = (dir_.path() / "down").string();
  const std::string ka = "35250112ABC34501DE35550010000000011000000015";
  const std::string kb = "3525011X2M3V450LY135550010000000011000000013";
  const std::string resA = ResNFe(ka, "12ABC34501DE35");
  const std::string cortado = resA.substr(0, resA.size() - 20);
  Responder("distribuicao",
            Envelope(RetDist(138, "000000000000103",
                             DocZip("000000000000101", "resNFe_v1.01.xsd", CompactadoPorPython(resA)) +
                                 DocZip("000000000000102", "resNFe_v1.01.xsd",
                                        CompactadoPorPython(ResNFe(kb, "1X2M3V450LY135"))) +
                                 DocZip("000000000000103", "resNFe_v1.01.xsd",
                                        CompactadoPorPython(cortado)))));
  TDistribuicaoDFe& d = Distribuicao();
  ASSERT_TRUE(d.Processar()) << d.TextoResumo;
  ASSERT_EQ(d.NomesArquivos->Count(), 2);
  EXPECT_EQ((*d.NomesArquivos)[0], ka + "-resNFe.xml");
  EXPECT_EQ((*d.NomesArquivos)[1], kb + "-resNFe.xml");
  EXPECT_EQ(Arquivos(dir_.path() / "down", "-resNFe.xml").size(), 2u);
  const std::vector<std::string> brutos = Arquivos(dir_.path() / "down", "-docZip.xml");
  ASSERT_EQ(brutos, std::vector<std::string>{"000000000000103-docZip.xml"});
  EXPECT_TRUE(Contem(d.TextoResumo, "Documento de NSU 000000000000103 não lido: O documento "
                                    "descompactado está incompleto (resNFe não se fecha)"))
      << d.TextoResumo;

  // The same answer again: the same files. Another summary of a key already saved: beside it.
  ASSERT_TRUE(d.Processar());
  EXPECT_EQ(Arquivos(dir_.path() / "down", "-resNFe.xml").size(), 2u);
  std::string outroResumo = resA;
  outroResumo.replace(outroResumo.find("EMPRESA"), 7, "EMPRESA LTDA");
  Responder("distribuicao",
            Envelope(RetDist(138, "000000000000104",
                             DocZip("000000000000104", "resNFe_v1.01.xsd",
                                    CompactadoPorPython(outroResumo)))));
  ASSERT_TRUE(d.Processar());
  EXPECT_EQ((*d.NomesArquivos)[0], ka + "-2-resNFe.xml");
}

// The company's own signed proof of a correction letter, and the distribution's copy of that
// event under the same name: the proof stays, the copy goes beside it.
TEST_F(ProvasTeste, DistribuicaoNaoSobrescreveAProvaDoEvento) {
  FSC_REQUIRE_TOOL("/usr/bin/python3");
  EsquemasDeEventos();
  nfe_.Configuracoes().Arquivos().SalvarEvento = true;
  TInfEvento& ev = nfe_.EventoNFe().Evento.NovoItem().InfEvento;
  ev.tpAmb = core::TfcTipoAmbiente::taHomologacao;
  ev.CNPJ = kCNPJ;
  ev.chNFe = Chave(1);
  ev.dhEvento = core::CodificarDataHora(2025, 1, 21, 10, 30, 0);
  ev.tpEvento = TfcTpEvento::teCCe;
  ev.nSeqEvento = 1;
  ev.detEvento.xCorrecao = "Correcao do endereco do destinatario";
  Responder("evento", Envelope(RetEnvEvento("7", ItemDeEvento(Chave(1), "110110", 135, "135250000000001"))));
  TNFeEnvEvento& s = *nfe_.WebServices().EnvEvento;
  s.idLote = 7;
  ASSERT_TRUE(s.Processar()) << s.TextoResumo;
  const fs::path prova = nfe_.EventoNFe().Evento.Items(0).RetInfEvento.NomeArquivo;
  ASSERT_FALSE(prova.empty());
  const std::string assinada = test::LerArquivo(prova);

  const std::string resumo =
      std::string("<procEventoNFe versao=\"1.00\" xmlns=\"") + kNsNFe + "\"><evento versao=\"1.00\">"
      "<infEvento Id=\"ID110110" + Chave(1) + "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>" + kCNPJ +
      "</CNPJ><chNFe>" + Chave(1) + "</chNFe><dhEvento>2025-01-21T10:30:00-03:00</dhEvento>"
      "<tpEvento>110110</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento>"
      "<detEvento versao=\"1.00\"><descEvento>Carta de Correcao</descEvento></detEvento></infEvento>"
      "</evento><retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><cStat>135</cStat><chNFe>" +
      Chave(1) + "</chNFe><tpEvento>110110</tpEvento><nSeqEvento>1</nSeqEvento><nProt>"
      "135250000000001</nProt></infEvento></retEvento></procEventoNFe>";
  Responder("distribuicao",
            Envelope(RetDist(138, "000000000000101",
                             DocZip("000000000000101", "procEventoNFe_v1.00.xsd",
                                    CompactadoPorPython(resumo)))));
  TDistribuicaoDFe& d = Distribuicao();
  ASSERT_TRUE(d.Processar()) << d.TextoResumo;
  EXPECT_EQ(test::LerArquivo(prova), assinada);
  const std::string copia = "110110" + Chave(1) + "01-2-procEventoNFe.xml";
  EXPECT_EQ((*d.NomesArquivos)[0], copia);
  EXPECT_TRUE(fs::exists(prova.parent_path() / copia));
}

// The consumption limit is kept with the save folder: a new run of the program (another
// component over the same folders) asks nothing before its time, for that party only; and an
// answer naming a last NSU below the one asked from keeps the caller where it was.
TEST_F(ProvasTeste, LimiteDeConsumoValeDepoisDeReiniciarENSUNuncaVolta) {
  Responder("distribuicao", Envelope(RetDist(656, "000000000000000")));
  EXPECT_FALSE(Distribuicao().Processar());
  ASSERT_EQ(Pedidos("distribuicao"), 1);

  TFscNFe reiniciado;
  auto& c = reiniciado.Configuracoes();
  c.Arquivos().SetPathSalvar(nfe_.Configuracoes().Arquivos().PathSalvar());
  c.Arquivos().SetPathSchemas(nfe_.Configuracoes().Arquivos().PathSchemas());
  c.WebServices().Params.SetText(nfe_.Configuracoes().WebServices().Params.Text());
  reiniciado.CarregarTabelaServicos(false);
  TDistribuicaoDFe& d = *reiniciado.WebServices().DistribuicaoDFe;
  d.CNPJCPF = kCNPJ;
  d.ultNSU = "100";
  const std::string falha = Falha([&] { d.Processar(); });
  EXPECT_TRUE(Contem(falha, "Consumo indevido (656): nova consulta da distribuição para " +
                                std::string(kCNPJ) + " só a partir de 21/01/2025 13:00:00; nenhum "
                                "pedido foi enviado."))
      << falha;
  EXPECT_EQ(Pedidos("distribuicao"), 1);

  // Another party is not held by it.
  Responder("distribuicao", Envelope(RetDist(137, "000000000000050")));
  TDistribuicaoDFe& outra = Distribuicao();
  outra.CNPJCPF = "44555666000181";
  EXPECT_TRUE(outra.Processar()) << outra.TextoResumo;
  EXPECT_EQ(Pedidos("distribuicao"), 2);
  EXPECT_EQ(outra.RespostaDistribuicao.ultNSU, "000000000000100");
  EXPECT_TRUE(Contem(outra.TextoResumo, "A resposta traz o último NSU 000000000000050, anterior ao "
                                        "pedido (000000000000100); o último NSU fica em "
                                        "000000000000100."))
      << outra.TextoResumo;

  // After the hour, the restarted program asks again.
  relogio_.Set(core::CodificarDataHora(2025, 1, 21, 13, 0, 1));
  reiniciado.Configuracoes().Certificados().SetDadosPFX(nfe_.Configuracoes().Certificados().DadosPFX());
  reiniciado.Configuracoes().Certificados().SetSenha("1234");
  reiniciado.Configuracoes().Geral().SetSSLCryptLib(core::TSSLCryptLib::cryOpenSSL);
  reiniciado.Configuracoes().Geral().SetSSLHttpLib(core::TSSLHttpLib::httpOpenSSL);
  reiniciado.SSL()->ArquivoCA = nfe_.SSL()->ArquivoCA;
  EXPECT_TRUE(d.Processar()) << d.TextoResumo;
  EXPECT_EQ(Pedidos("distribuicao"), 3);
}

// --- 2 and 8. Event answers judged item by item, and by environment ---------------------------------

class ProvasDeEventosTeste : public EventosDoPedidoTeste {};

// A cancellation registered (135, protocol A), sent again and registered (135, protocol B): A's
// processed event stays as it was, B's lies beside it; each answer keeps its copy.
TEST_F(ProvasDeEventosTeste, CancelamentoRegistradoDuasVezesGuardaAsDuasProvas) {
  Evento(TfcTpEvento::teCancelamento, Chave(1));
  TNFeEnvEvento& s = *nfe_.WebServices().EnvEvento;
  s.idLote = 7;
  Responder("evento", Envelope(RetEnvEvento("7", ItemDeEvento(Chave(1), "110111", 135, "135250000000001"))));
  ASSERT_TRUE(s.Processar()) << s.TextoResumo;
  const fs::path a = nfe_.EventoNFe().Evento.Items(0).RetInfEvento.NomeArquivo;
  const std::string provaA = test::LerArquivo(a);
  EXPECT_EQ(a.filename(), "110111" + Chave(1) + "01-procEventoNFe.xml");
  Responder("evento", Envelope(RetEnvEvento("7", ItemDeEvento(Chave(1), "110111", 135, "135250000000002"))));
  ASSERT_TRUE(s.Processar()) << s.TextoResumo;
  const fs::path b = nfe_.EventoNFe().Evento.Items(0).RetInfEvento.NomeArquivo;
  EXPECT_EQ(b.filename(), "110111" + Chave(1) + "01-2-procEventoNFe.xml");
  EXPECT_EQ(test::LerArquivo(a), provaA);
  EXPECT_TRUE(Contem(test::LerArquivo(b), "<nProt>135250000000002</nProt>"));
  EXPECT_TRUE(Contem(test::LerArquivo(a.parent_path() / "7-eve.xml"), "135250000000001"));
  EXPECT_TRUE(Contem(test::LerArquivo(a.parent_path() / "7-eve-2.xml"), "135250000000002"));
}

// A batch answer whose items are a registration of the event sent and one of another key, type
// or sequence: the event sent is registered and its proof kept; the other is told and registers
// nothing.
TEST_F(ProvasDeEventosTeste, ItemDeOutroEventoNaoCustaOsBons) {
  const struct {
    const char* nome;
    std::string item, linha;
  } casos[] = {
      {"outra chave", ItemDeEvento(Chave(9), "110111", 135, "135250000000009"),
       "chave " + Chave(9) + ", evento 110111, sequência 1: 135"},
      {"outro tipo", ItemDeEvento(Chave(1), "110110", 135, "135250000000009"),
       "chave " + Chave(1) + ", evento 110110, sequência 1: 135"},
      {"outra sequência",
       [] {
         std::string i = ItemDeEvento(Chave(1), "110111", 135, "135250000000009");
         return i.replace(i.find("<nSeqEvento>1<"), 14, "<nSeqEvento>2<");
       }(),
       "chave " + Chave(1) + ", evento 110111, sequência 2: 135"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    fs::remove_all(dir_.path() / "eve");
    nfe_.EventoNFe().Evento.Clear();
    Evento(TfcTpEvento::teCancelamento, Chave(1));
    Responder("evento", Envelope(RetEnvEvento(
                            "7", ItemDeEvento(Chave(1), "110111", 135, "135250000000001") + c.item)));
    TNFeEnvEvento& s = *nfe_.WebServices().EnvEvento;
    s.idLote = 7;
    ASSERT_TRUE(s.Processar()) << s.TextoResumo;
    const TRetInfEvento& r = nfe_.EventoNFe().Evento.Items(0).RetInfEvento;
    EXPECT_EQ(r.cStat, 135);
    EXPECT_EQ(r.nProt, "135250000000001");
    EXPECT_TRUE(fs::exists(r.NomeArquivo));
    EXPECT_EQ(Arquivos(dir_.path() / "eve", "-procEventoNFe.xml").size(), 1u);
    EXPECT_TRUE(Contem(s.TextoResumo, "Resposta sem evento correspondente no lote: " + c.linha))
        << s.TextoResumo;
  }
}

// An answer of the production environment to a homologation event registers nothing: the item's
// (the event stays unregistered, told why) or the batch's (nothing of it is believed).
TEST_F(ProvasDeEventosTeste, RespostaDeOutroAmbienteNaoRegistra) {
  std::string item = ItemDeEvento(Chave(1), "110111", 135, "135250000000001");
  item.replace(item.find("<tpAmb>2</tpAmb>"), 16, "<tpAmb>1</tpAmb>");
  std::string lote = RetEnvEvento("7", ItemDeEvento(Chave(1), "110111", 135, "135250000000001"));
  lote.replace(lote.find("<tpAmb>2</tpAmb>"), 16, "<tpAmb>1</tpAmb>");
  TNFeEnvEvento& s = *nfe_.WebServices().EnvEvento;
  s.idLote = 7;

  Evento(TfcTpEvento::teCancelamento, Chave(1));
  Responder("evento", Envelope(RetEnvEvento("7", item)));
  EXPECT_TRUE(s.Processar());
  EXPECT_EQ(nfe_.EventoNFe().Evento.Items(0).RetInfEvento.cStat, 0);
  EXPECT_TRUE(Contem(s.TextoResumo, "Resposta do evento 110111 da chave " + Chave(1) +
                                        " (sequência 1) recusada: ambiente 1 (pedido: 2)"))
      << s.TextoResumo;

  Responder("evento", Envelope(lote));
  const std::string falha = Falha([&] { s.Processar(); });
  EXPECT_TRUE(Contem(falha, "A resposta é de outro ambiente: tpAmb 1 (pedido: 2); nenhum evento "
                            "foi registrado."))
      << falha;
  EXPECT_EQ(nfe_.EventoNFe().Evento.Items(0).RetInfEvento.cStat, 0);
  EXPECT_TRUE(Arquivos(dir_.path() / "eve", "-procEventoNFe.xml").empty());
}

// The event folder stops taking files while SEFAZ answers: the registration holds, its proof is
// kept in the save folder, and the call fails saying so.
TEST_F(ProvasDeEventosTeste, PastaDosEventosBloqueadaDuranteAChamada) {
  Evento(TfcTpEvento::teCancelamento, Chave(1));
  Responder("evento", Envelope(RetEnvEvento("7", ItemDeEvento(Chave(1), "110111", 135, "135250000000001"))));
  test::GravarArquivo(respostas_ / "evento.bloquear", (dir_.path() / "eve").string() + "\n");
  TNFeEnvEvento& s = *nfe_.WebServices().EnvEvento;
  s.idLote = 7;
  const std::string falha = Falha([&] { s.Processar(); });
  const TRetInfEvento& r = nfe_.EventoNFe().Evento.Items(0).RetInfEvento;
  EXPECT_EQ(r.cStat, 135);
  const fs::path prova = Salvos() / ("110111" + Chave(1) + "01-procEventoNFe.xml");
  EXPECT_EQ(r.NomeArquivo, prova.string());
  ASSERT_TRUE(fs::exists(prova)) << falha;
  EXPECT_TRUE(Contem(falha, "A SEFAZ registrou, mas não foi possível gravar na pasta dos eventos:"))
      << falha;
  EXPECT_TRUE(Contem(falha, "A resposta da SEFAZ está guardada em: ")) << falha;
  EXPECT_TRUE(Contem(falha, prova.string())) << falha;
}

// --- An identifier as it stands, or a clear refusal -------------------------------------------------

// A voiding by an issuer whose CNPJ has letters, or who is a person (CPF): the voiding layout
// admits a CNPJ of 14 digits only, so nothing is sent, never another identifier.
TEST_F(ProvasTeste, InutilizacaoDeCNPJComLetrasOuCPFNaoEEnviada) {
  for (const char* emitente : {"12ABC34501DE35", "FQ.211.673/4207-26", "123.456.789-09"}) {
    SCOPED_TRACE(emitente);
    TNFeInutilizacao& s = Inutilizacao();
    s.CNPJ = emitente;
    const std::string falha = Falha([&] { s.Processar(); });
    EXPECT_TRUE(Contem(falha, "o leiaute da inutilização de numeração admite apenas CNPJ de 14 "
                              "dígitos; nada foi enviado."))
        << falha;
    EXPECT_EQ(Pedidos("inutilizacao"), 0);
  }
}

// Events whose author, key or EPEC recipient have letters: the event layout admits digits only,
// so nothing is sent (never with no author, never as the CPF its digits make).
TEST_F(ProvasDeEventosTeste, EventoComIdentificadorComLetrasNaoEEnviado) {
  const std::string chaveComLetras = "35250112ABC34501DE35550010000000011000000015";
  const struct {
    const char* nome;
    std::string autor, chave, destinatario;
    const char* motivo;
  } casos[] = {
      {"autor com letras", "12ABC34501DE35", Chave(1), "", "o CNPJ 12ABC34501DE35 do autor tem letras"},
      {"autor que seria um CPF", "17H290JQ449568", Chave(1), "", "o CNPJ 17H290JQ449568 do autor tem letras"},
      {"chave com letras", kCNPJ, chaveComLetras, "", "tem letras, e o leiaute de eventos admite apenas chaves"},
      {"destinatário do EPEC", kCNPJ, Chave(1), "1X2M3V450LY135", "o CNPJ 1X2M3V450LY135 do destinatário tem letras"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    nfe_.EventoNFe().Evento.Clear();
    TInfEvento& ev = Evento(c.destinatario.empty() ? TfcTpEvento::teCancelamento : TfcTpEvento::teEPECNFe,
                            c.chave);
    ev.CNPJ = c.autor;
    ev.detEvento.dest.UF = "SP";
    ev.detEvento.dest.CNPJCPF = c.destinatario;
    TNFeEnvEvento& s = *nfe_.WebServices().EnvEvento;
    s.idLote = 7;
    const std::string falha = Falha([&] { s.Processar(); });
    EXPECT_TRUE(Contem(falha, c.motivo)) << falha;
    EXPECT_TRUE(Contem(falha, "nada foi enviado.")) << falha;
    EXPECT_EQ(Pedidos("evento"), 0);
  }
}

}  // namespace
}  // namespace fiscorra::webservices
