// The services against a SEFAZ stand-in over HTTPS with a required client certificate (the
// loopback server of the transport tests, serving canned answers): events answered one by
// one, authorised protocols holding escaped text, answers kept on disk before they are read,
// HTTP 500 with a SOAP fault, DF-e distribution with damaged and oversized documents (peak
// memory measured in a process of its own), SOAP envelopes of every usual prefix, and the
// voiding justification checked on what is sent. Requests are checked by xmllint against the
// official schemas, signatures by xmlsec1.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "tests/webservices/SefazHttpsTeste.h"
#include "webservices/notas/FscNFeNotasFiscais.h"
#include "webservices/mensagens/fcEnviNFe.h"
#include "webservices/mensagens/fcRetDistDFeInt.h"

extern char** environ;

namespace fiscorra::webservices {
namespace {

namespace fs = std::filesystem;
using test::RetConsReci104;
using test::RetEnviNFeSincrono;
using core::TfcTpEvento;
using test::Chave;
using test::kCNPJ;

constexpr const char* kNsNFe = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kSoap12 = "http://www.w3.org/2003/05/soap-envelope";

using test::kChaveNota;
using test::kDigestNota;
constexpr const char* kRecibo = "351000012345678";

class HttpsTeste : public test::SefazHttpsTeste {
protected:
  void SetUp() override {
    SefazHttpsTeste::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FSC_REQUIRE_TOOL("xmllint");
    TabelaDoStandIn();
  }

  // xmllint's verdict on a text against an official schema (0: valid).
  int Esquema(const std::string& xml, const std::string& esquema, std::string* saida) {
    return Validar(xml, "schemas/" + esquema, saida);
  }

};

std::string Status107() {
  return "<retConsStatServ versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
         "<tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>107</cStat>"
         "<xMotivo>Servico em Operacao</xMotivo><cUF>35</cUF>"
         "<dhRecbto>2025-01-21T11:59:58-03:00</dhRecbto><tMed>1</tMed></retConsStatServ>";
}

// --- Events ----------------------------------------------------------------------------------------

std::string InfEventoRet(const std::string& chave, const std::string& tipo, int seq, int cStat,
                         const std::string& nProt, const std::string& motivo) {
  return "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100"
         "</verAplic><cOrgao>35</cOrgao><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" +
         motivo + "</xMotivo><chNFe>" + chave + "</chNFe><tpEvento>" + tipo +
         "</tpEvento><xEvento>Registrado</xEvento><nSeqEvento>" + std::to_string(seq) +
         "</nSeqEvento><dhRegEvento>2025-01-21T10:30:05-03:00</dhRegEvento>" +
         (nProt.empty() ? std::string() : "<nProt>" + nProt + "</nProt>") +
         "</infEvento></retEvento>";
}

std::string RetEnvEvento(const std::string& itens) {
  return std::string("<retEnvEvento versao=\"1.00\" xmlns=\"") + kNsNFe +
         "\"><idLote>7</idLote><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic>"
         "<cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote de evento processado</xMotivo>" +
         itens + "</retEnvEvento>";
}


// A correction letter and a cancellation of one invoice, and a letter of another invoice
// that the answer leaves out. The answer lists the cancellation (rejected) before the letter
// (registered): each event gets its own answer, only the registered one its processed file.
TEST_F(HttpsTeste, EventosDaMesmaChaveRecebemCadaUmSuaResposta) {
  FSC_REQUIRE_TOOL("xmlsec1");
  EsquemasDeEventos();
  const std::string K = Chave(1), K2 = Chave(2);
  TEventoNFe& pedido = nfe_.EventoNFe();
  NovoEvento(TfcTpEvento::teCCe, K).detEvento.xCorrecao = "Correcao do endereco";
  TDetEvento& canc = NovoEvento(TfcTpEvento::teCancelamento, K).detEvento;
  canc.nProt = "135250000000007";
  canc.xJust = "Cancelada por erro de digitacao";
  NovoEvento(TfcTpEvento::teCCe, K2).detEvento.xCorrecao = "Correcao do numero";
  // What an earlier run left on the unanswered event must not read as registered now.
  pedido.Evento.ItemNaPosicao(2).RetInfEvento.cStat = 135;
  pedido.Evento.ItemNaPosicao(2).RetInfEvento.nProt = "135250000000099";

  Responder("evento",
            Envelope(RetEnvEvento(
                         InfEventoRet(K, "110111", 1, 573, "",
                                      "Rejeicao: Duplicidade de evento") +
                         InfEventoRet(K, "110110", 1, 135, "135250000000001",
                                      "Evento registrado e vinculado a NF-e")),
                     "soap", "nfeRecepcaoEventoResult"));
  TNFeEnvEvento& s = *nfe_.WebServices().EnvEvento;
  s.idLote = 7;
  ASSERT_TRUE(s.Processar()) << s.TextoResumo;

  const TRetInfEvento& carta = pedido.Evento.ItemNaPosicao(0).RetInfEvento;
  const TRetInfEvento& cancelamento = pedido.Evento.ItemNaPosicao(1).RetInfEvento;
  const TRetInfEvento& semResposta = pedido.Evento.ItemNaPosicao(2).RetInfEvento;
  EXPECT_EQ(carta.cStat, 135);
  EXPECT_EQ(carta.nProt, "135250000000001");
  EXPECT_EQ(cancelamento.cStat, 573);
  EXPECT_EQ(cancelamento.nProt, "");
  EXPECT_EQ(cancelamento.xMotivo, "Rejeicao: Duplicidade de evento");
  EXPECT_TRUE(cancelamento.XML.empty());
  EXPECT_TRUE(cancelamento.NomeArquivo.empty());
  EXPECT_EQ(semResposta.cStat, 0);
  EXPECT_EQ(semResposta.nProt, "");
  EXPECT_TRUE(semResposta.XML.empty());

  // The request as the server received it: valid, each event's signature holds.
  std::string saida;
  const std::string envEvento = DadosDoPedido(Pedido("evento"), "nfeDadosMsg");
  EXPECT_EQ(Esquema(envEvento, "servicos/envEvento_v1.00.xsd", &saida), 0) << saida << envEvento;

  // Only the letter has its processed event: valid, signed, its own answer inside.
  const fs::path pasta = dir_.path() / "eve";
  const fs::path arquivoCarta = pasta / ("110110" + K + "01-procEventoNFe.xml");
  EXPECT_EQ(carta.NomeArquivo, arquivoCarta.string());
  ASSERT_TRUE(fs::exists(arquivoCarta));
  EXPECT_FALSE(fs::exists(pasta / ("110111" + K + "01-procEventoNFe.xml")));
  int processados = 0;
  for (const auto& e : fs::recursive_directory_iterator(pasta))
    if (e.path().filename().string().ends_with("-procEventoNFe.xml")) ++processados;
  EXPECT_EQ(processados, 1);
  const std::string proc = test::LerArquivo(arquivoCarta);
  EXPECT_NE(proc.find("<cStat>135</cStat>"), std::string::npos);
  EXPECT_EQ(proc.find("<cStat>573</cStat>"), std::string::npos);
  EXPECT_EQ(Esquema(proc, "servicos/procEventoNFe_v1.00.xsd", &saida), 0) << saida << proc;
  EXPECT_EQ(VerificarAssinatura(arquivoCarta, "infEvento", &saida), 0) << saida;
}

// --- Batch authorisation ---------------------------------------------------------------------------

std::string Protocolo(const std::string& motivo, const std::string& digVal = kDigestNota) {
  return std::string("<protNFe versao=\"4.00\"><infProt Id=\"ID135250000000001\"><tpAmb>2"
                     "</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>") +
         kChaveNota + "</chNFe><dhRecbto>2025-01-21T09:00:07-03:00</dhRecbto>"
         "<nProt>135250000000001</nProt><digVal>" + digVal + "</digVal><cStat>100</cStat>"
         "<xMotivo>" + motivo + "</xMotivo></infProt></protNFe>";
}

// A reason text holding "&amp;" and "&lt;": the protocol is pasted as received, so the saved
// authorised document stays well-formed and valid, on both the synchronous and the polling
// path; the values read from it are the decoded text.
TEST_F(HttpsTeste, ProtocoloComEntidadesColadoComoRecebido) {
  const std::string motivo = "Autorizado o uso da NF-e &amp; &lt;conferido&gt;";
  for (const bool sincrono : {true, false}) {
    SCOPED_TRACE(sincrono ? "synchronous" : "polling");
    nfe_.NotasFiscais().Clear();
    NotaFiscal& nota = CarregarNota();
    bool ok = false;
    std::string pedido, esquemaPedido;
    if (sincrono) {
      Responder("autorizacao", Envelope(RetEnviNFeSincrono(Protocolo(motivo))));
      TNFeRecepcao& r = *nfe_.WebServices().Recepcao;
      r.idLote = "7";
      r.indSinc = true;
      ok = r.Processar();
      pedido = DadosDoPedido(Pedido("autorizacao"), "nfeDadosMsg");
      esquemaPedido = "PL_009_V4/enviNFe_v4.00.xsd";
    } else {
      Responder("retautorizacao",
                Envelope(RetConsReci104(kRecibo, Protocolo(motivo)), "soap",
                         "nfeRetAutorizacaoLoteResult"));
      TNFeRetRecepcao& r = *nfe_.WebServices().RetRecepcao;
      r.nRec = kRecibo;
      ok = r.Processar();
      pedido = DadosDoPedido(Pedido("retautorizacao"), "nfeDadosMsg");
      esquemaPedido = "PL_009_V4/consReciNFe_v4.00.xsd";
    }
    EXPECT_TRUE(ok);
    std::string saida;
    EXPECT_EQ(Esquema(pedido, esquemaPedido, &saida), 0) << saida << pedido;

    EXPECT_EQ(nota.NFe().procNFe.cStat, 100);
    EXPECT_EQ(nota.NFe().procNFe.xMotivo, "Autorizado o uso da NF-e & <conferido>");
    // The file the invoice came from now holds the authorised document.
    const std::string salvo = test::LerArquivo(nota_);
    EXPECT_NE(salvo.find("<nfeProc"), std::string::npos);
    EXPECT_NE(salvo.find("<xMotivo>" + motivo + "</xMotivo>"), std::string::npos) << salvo;
    EXPECT_EQ(Esquema(salvo, "PL_009_V4/procNFe_v4.00.xsd", &saida), 0) << saida;
  }
}

// A digest that does not match, and an answer that is no SOAP answer at all: the call fails,
// and the answer is on disk all the same, as received.
TEST_F(HttpsTeste, RespostaGuardadaAntesDeSerLida) {
  CarregarNota();
  nfe_.Configuracoes().WebServices().Salvar = true;
  TNFeRecepcao& r = *nfe_.WebServices().Recepcao;
  r.idLote = "7";
  r.indSinc = true;

  Responder("autorizacao", Envelope(RetEnviNFeSincrono(Protocolo("Autorizado", "outro="))));
  EXPECT_NE(Falha([&] { r.Processar(); }).find("não confere"), std::string::npos);
  EXPECT_EQ(nfe_.NotasFiscais().ObterNota(0).NFe().procNFe.cStat, 0);
  const std::string dados = test::LerArquivo(Salvos() / "7-pro-lot.xml");
  EXPECT_NE(dados.find("<nProt>135250000000001</nProt>"), std::string::npos) << dados;
  EXPECT_EQ(dados.find("Envelope"), std::string::npos) << dados;  // the result, cut out
  EXPECT_NE(test::LerArquivo(Salvos() / "7-pro-lot-soap.xml").find("<soap:Envelope"),
            std::string::npos);

  const std::string pagina = "<html><body>Servico indisponivel</body></html>";
  Responder("autorizacao", pagina);
  const std::string falha = Falha([&] { r.Processar(); });
  EXPECT_NE(falha.find("Erro ao obter resposta do webservice: a resposta não traz "),
            std::string::npos)
      << falha;
  EXPECT_NE(falha.find("; traz html/body.\r\n" + pagina), std::string::npos) << falha;
  // Beside the first answer's copy, never over it.
  EXPECT_NE(test::LerArquivo(Salvos() / "7-pro-lot-2.xml").find(pagina), std::string::npos);
  EXPECT_NE(test::LerArquivo(Salvos() / "7-pro-lot.xml").find("<nProt>135250000000001</nProt>"),
            std::string::npos);
}

// --- HTTP 500 with a SOAP fault ----------------------------------------------------------------------

TEST_F(HttpsTeste, Http500ComFalhaSoapMostraOMotivoEGuardaOCorpo) {
  using core::TSSLHttpLib;
  const std::string falha12 =
      std::string("<S:Envelope xmlns:S=\"") + kSoap12 +
      "\"><S:Body><S:Fault><S:Reason><S:Text>Fora do ar</S:Text></S:Reason></S:Fault></S:Body>"
      "</S:Envelope>";
  struct Caso {
    const char* nome;
    std::string corpo;
    const char* motivo;
    bool porThread;
    TSSLHttpLib transporte = TSSLHttpLib::httpOpenSSL;
  } casos[] = {
      {"SOAP 1.2", std::string("<env:Envelope xmlns:env=\"") + kSoap12 +
                       "\"><env:Body><env:Fault><env:Code><env:Value>env:Receiver</env:Value>"
                       "</env:Code><env:Reason><env:Text xml:lang=\"pt-BR\">Servidor &amp; banco "
                       "indisponiveis</env:Text></env:Reason></env:Fault></env:Body></env:Envelope>",
       "Servidor & banco indisponiveis", false},
      {"SOAP 1.1", std::string("<soapenv:Envelope xmlns:soapenv=\"") + kSoap11 +
                       "\"><soapenv:Body><soapenv:Fault><faultcode>soapenv:Server</faultcode>"
                       "<faultstring>Erro interno &lt;NullReference&gt;</faultstring>"
                       "</soapenv:Fault></soapenv:Body></soapenv:Envelope>",
       "Erro interno <NullReference>", false},
      {"send thread", falha12, "Fora do ar", true},
      {"WinINet transport", falha12, "Fora do ar", false, TSSLHttpLib::httpWinINet},
      {"WinHTTP transport", falha12, "Fora do ar", false, TSSLHttpLib::httpWinHttp},
      {"SOAP transport", falha12, "Fora do ar", false, TSSLHttpLib::httpIndy},
  };
  nfe_.Configuracoes().WebServices().Salvar = true;
  // Every call at the same (fixed) time: each answer's copies beside the earlier ones, and the
  // same answer again in the same copies.
  std::map<std::string, std::string> copias;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    if (!copias.contains(c.corpo))
      copias[c.corpo] = copias.empty() ? "" : "-" + std::to_string(copias.size() + 1);
    const std::string& sufixo = copias[c.corpo];
    nfe_.Configuracoes().Geral().SetSSLHttpLib(c.transporte);
    nfe_.SSL()->ArquivoCA = test::CertificadosTeste::Obter().Arquivo("ca.pem").string();
    nfe_.SSL()->TimeOutPorThread = c.porThread;
    nfe_.SSL()->TimeOut = 20000;
    Responder("status", c.corpo, 500);
    TNFeStatusServico& s = *nfe_.WebServices().StatusServico;
    const std::string msg = Falha([&] { s.Processar(); });
    EXPECT_NE(msg.find("Erro HTTP: 500\r\n"), std::string::npos) << msg;
    EXPECT_NE(msg.find(std::string("Falha SOAP: ") + c.motivo), std::string::npos) << msg;
    EXPECT_EQ(s.RespostaBruta, c.corpo);
    // Saved as received, in both exchange files.
    for (const std::string& arquivo :
         {"20250121120000-sta" + sufixo + ".xml", "20250121120000-sta" + sufixo + "-soap.xml"})
      EXPECT_NE(test::LerArquivo(Salvos() / arquivo).find(c.corpo), std::string::npos) << arquivo;
  }
}

// --- DF-e distribution ---------------------------------------------------------------------------

const std::string kResNFe =
    std::string("<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>") +
    kChaveNota +
    "</chNFe><CNPJ>11222333000181</CNPJ><xNome>EMPRESA TESTE</xNome><IE>110042490114</IE>"
    "<dhEmi>2025-01-20T10:00:00-03:00</dhEmi><tpNF>1</tpNF><vNF>1234.56</vNF>"
    "<digVal>YWJj</digVal><dhRecbto>2025-01-20T10:00:05-03:00</dhRecbto>"
    "<nProt>135250000000001</nProt><cSitNFe>1</cSitNFe></resNFe>";

std::string DocZip(const std::string& nsu, const std::string& schema, const std::string& conteudo) {
  return "<docZip NSU=\"" + nsu + "\" schema=\"" + schema + "\">" + conteudo + "</docZip>";
}

std::string RetDist(const std::string& docs) {
  return std::string("<retDistDFeInt xmlns=\"") + kNsNFe +
         "\" versao=\"1.01\"><tpAmb>2</tpAmb><verAplic>1.5.11</verAplic><cStat>138</cStat>"
         "<xMotivo>Documento(s) localizado(s)</xMotivo><dhResp>2025-01-21T12:00:00-03:00"
         "</dhResp><ultNSU>000000000000105</ultNSU><maxNSU>000000000000105</maxNSU>"
         "<loteDistDFeInt>" + docs + "</loteDistDFeInt></retDistDFeInt>";
}

class DistribuicaoHttpsTeste : public HttpsTeste {
protected:
  void SetUp() override {
    HttpsTeste::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FSC_REQUIRE_TOOL("/usr/bin/python3");
    TArquivosConfNFe& arquivos = nfe_.Configuracoes().Arquivos();
    arquivos.DownloadNFe.PathDownload = (dir_.path() / "down").string();
    TDistribuicaoDFe& d = Dist();
    d.CNPJCPF = kCNPJ;
    d.cUFAutor = 35;
    d.ultNSU = "100";
  }
  TDistribuicaoDFe& Dist() { return *nfe_.WebServices().DistribuicaoDFe; }

  // Python's Base64 of the gzip of a text; `script` may build the text itself (from `t`).
  std::string Compactado(const std::string& documento, const std::string& script = "t") {
    const auto arquivo = dir_.path() / "documento.xml";
    test::GravarArquivo(arquivo, documento);
    std::string saida;
    const std::string programa =
        "import sys,gzip,base64; t=open(sys.argv[1],'rb').read(); "
        "sys.stdout.write(base64.b64encode(gzip.compress(" + script + ", 6)).decode())";
    EXPECT_EQ(test::RunCommand("/usr/bin/python3 -c " + test::Aspas(programa) + " " +
                                   test::Aspas(arquivo.string()),
                               &saida, false),
              0);
    return saida;
  }

  int ArquivosEm(const fs::path& pasta) {
    int n = 0;
    if (fs::exists(pasta))
      for (const auto& e : fs::recursive_directory_iterator(pasta))
        if (e.is_regular_file()) ++n;
    return n;
  }
};

// Good documents around damaged ones: the good ones are saved, each bad one is reported with
// its NSU, the call succeeds and the answer is kept as received.
TEST_F(DistribuicaoHttpsTeste, DocumentosBonsSalvosEDanificadosRelatadosPorNSU) {
  std::string truncado = Compactado(kResNFe);
  truncado = truncado.substr(0, (truncado.size() / 2) & ~std::size_t{3});
  std::string outraChave = kResNFe;
  outraChave.replace(outraChave.find(kChaveNota) + 30, 1, "9");
  const std::string docs =
      DocZip("000000000000101", "resNFe_v1.01.xsd", Compactado(kResNFe)) +
      DocZip("000000000000102", "resNFe_v1.01.xsd", truncado) +
      DocZip("000000000000103", "resXYZ_v1.00.xsd", Compactado(kResNFe)) +
      DocZip("000000000000104", "resNFe_v1.01.xsd", "@@@@") +
      DocZip("000000000000105", "resNFe_v1.01.xsd", Compactado(outraChave));
  Responder("distribuicao", Envelope(RetDist(docs), "soap", "nfeDistDFeInteresseResult"));

  TDistribuicaoDFe& d = Dist();
  ASSERT_TRUE(d.Processar()) << d.TextoResumo;
  std::string saida;
  const std::string pedido = core::TrechoEntre(Pedido("distribuicao"), "<nfeDadosMsg>",
                                               "</nfeDadosMsg>", false);
  EXPECT_EQ(Esquema(pedido, "PL_009_V4/distDFeInt_v1.01.xsd", &saida), 0) << saida << pedido;

  const TRetDistDFeInt& r = d.RespostaDistribuicao;
  ASSERT_EQ(r.docZip.Count(), 5);
  EXPECT_EQ(r.ultNSU, "000000000000105");
  EXPECT_EQ(d.NomesArquivos->Count(), 2);
  // The two documents, and the three damaged ones as they came, named by their NSU.
  EXPECT_EQ(ArquivosEm(dir_.path() / "down"), 5);
  struct Esperado {
    int indice;
    const char* erro;  // empty: read
  } esperados[] = {{0, ""},
                   {1, "Erro ao descompactar: dados truncados"},
                   {2, "\"schresXYZ\" não é um valor TSchemaDFe válido."},
                   {3, "Conteúdo Base64 inválido no documento de NSU 000000000000104"},
                   {4, ""}};
  for (const auto& e : esperados) {
    const TdocZipCollectionItem& item = r.docZip.Items(e.indice);
    EXPECT_EQ(item.Erro, e.erro) << item.NSU;
    EXPECT_EQ(item.XML.empty(), *e.erro != '\0') << item.NSU;
    if (*e.erro) {
      EXPECT_NE(d.TextoResumo.find("Documento de NSU " + item.NSU + " não lido: " + e.erro),
                std::string::npos)
          << d.TextoResumo;
      EXPECT_NE(d.TextoResumo.find(item.NSU + "-docZip.xml"), std::string::npos) << d.TextoResumo;
    }
  }
  EXPECT_EQ(d.TextoResumo.rfind("Documento(s) localizado(s)\r\n", 0), 0u) << d.TextoResumo;
  // The answer itself, damaged documents included.
  EXPECT_NE(test::LerArquivo(Salvos() / "20250121120000-dist-dfe.xml").find(truncado),
            std::string::npos);
}

TEST_F(DistribuicaoHttpsTeste, LimitesDaRespostaENSUNegativo) {
  // More documents than the schema allows: refused as a whole, with a clear text.
  std::string docs;
  const std::string doc = Compactado(kResNFe);
  for (int i = 0; i < 51; ++i) docs += DocZip(std::to_string(101 + i), "resNFe_v1.01.xsd", doc);
  Responder("distribuicao", Envelope(RetDist(docs), "soap", "nfeDistDFeInteresseResult"));
  EXPECT_EQ(Falha([&] { Dist().Processar(); }),
            "WebService Distribuição de DFe:\r\nA resposta da distribuição traz mais de 50 "
            "documentos");
  EXPECT_EQ(ArquivosEm(dir_.path() / "down"), 0);
  EXPECT_NE(test::LerArquivo(Salvos() / "20250121120000-dist-dfe.xml").find(doc),
            std::string::npos);

  // An NSU that is not one (negative, not a number, more than 15 digits) goes nowhere: sent as
  // 0 it would restart the download.
  const int antes = Pedidos("distribuicao");
  for (const char* ultimo : {"-5", "12a", "1000000000000000"}) {
    Dist().ultNSU = ultimo;
    EXPECT_EQ(Falha([&] { Dist().Processar(); }), std::string("Último NSU inválido: ") + ultimo);
  }
  Dist().ultNSU = "100";
  Dist().NSU = " -7 ";
  EXPECT_EQ(Falha([&] { Dist().Processar(); }), "NSU inválido: -7");
  EXPECT_EQ(Pedidos("distribuicao"), antes);
}

// Three calls across 2^31, each sending back the last NSU of the answer before: the NSU sent is
// the one received, digit for digit, so the download moves on (sent as 0 it started over).
TEST_F(DistribuicaoHttpsTeste, UltimoNSURecebidoEhOEnviadoAlemDe2Elevado31) {
  Dist().ultNSU = "000002147483646";
  std::string enviado = Dist().ultNSU;
  for (const std::string ultimo : {"000002147483647", "000002147483648", "000002147483700"}) {
    Responder("distribuicao",
              Envelope(std::string("<retDistDFeInt xmlns=\"") + kNsNFe +
                           "\" versao=\"1.01\"><tpAmb>2</tpAmb><verAplic>1.5.11</verAplic>"
                           "<cStat>137</cStat><xMotivo>Nenhum documento localizado</xMotivo>"
                           "<dhResp>2025-01-21T12:00:00-03:00</dhResp><ultNSU>" + ultimo +
                           "</ultNSU><maxNSU>000002147483700</maxNSU></retDistDFeInt>",
                       "soap", "nfeDistDFeInteresseResult"));
    ASSERT_TRUE(Dist().Processar()) << Dist().TextoResumo;
    const std::string pedido = DadosDoPedido(Pedido("distribuicao"), "nfeDistDFeInteresse");
    EXPECT_NE(pedido.find("<distNSU><ultNSU>" + enviado + "</ultNSU></distNSU>"),
              std::string::npos) << pedido;
    EXPECT_EQ(Dist().RespostaDistribuicao.ultNSU, ultimo);
    Dist().ultNSU = Dist().RespostaDistribuicao.ultNSU;
    enviado = ultimo;
  }
  EXPECT_EQ(Pedidos("distribuicao"), 3);
}

// 50 large documents, in a process of its own so that its peak memory is its own: documents
// that fit the bound are all read and saved, documents far beyond it (50 x 60 MiB unpacked from
// a 4 MB answer) are refused quickly; either way the process stays below 512 MB.
constexpr const char* kVariavelFilho = "FSC_DISTRIBUICAO_GRANDE";

TEST_F(DistribuicaoHttpsTeste, CinquentaDocumentosGrandesEmMemoriaLimitada) {
  struct Caso {
    const char* modo;
    const char* descricao;
  } casos[] = {{"cabe", "50 x 1 MiB"}, {"excede", "50 x 60 MiB"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.descricao);
    const std::string filtro =
        "--gtest_filter=DistribuicaoHttpsTeste.ProcessoDaMedidaDeMemoria";
    const std::string variavel = std::string(kVariavelFilho) + "=" + c.modo;
    const char* asanAtual = std::getenv("ASAN_OPTIONS");
    // Freed blocks held back by the address checker are not the program's memory.
    const std::string asan = std::string("ASAN_OPTIONS=") + (asanAtual ? asanAtual : "") +
                             (asanAtual && *asanAtual ? ":" : "") +
                             "quarantine_size_mb=8:detect_leaks=0";
    std::vector<std::string> ambiente{variavel, asan};
    for (char** e = environ; *e; ++e)
      if (!std::string(*e).starts_with("ASAN_OPTIONS=") &&
          !std::string(*e).starts_with(std::string(kVariavelFilho) + "="))
        ambiente.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : ambiente) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string programa = fs::read_symlink("/proc/self/exe").string();
    std::string argFiltro = filtro;
    char* argv[] = {programa.data(), argFiltro.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, programa.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int estado = 0;
    ASSERT_EQ(waitpid(pid, &estado, 0), pid);
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0)
        << "the measuring process failed; its output is above";
  }
}

// The peak resident memory of this process in KiB (VmHWM), -1 when unknown.
long PicoDeMemoria() {
  const std::string status = test::LerArquivo("/proc/self/status");
  const auto p = status.find("VmHWM:");
  return p == std::string::npos ? -1 : std::atol(status.c_str() + p + 6);
}

// The measured process of the test above; skipped anywhere else.
TEST_F(DistribuicaoHttpsTeste, ProcessoDaMedidaDeMemoria) {
  const char* modo = std::getenv(kVariavelFilho);
  if (!modo) GTEST_SKIP() << "runs only as the process of CinquentaDocumentosGrandesEmMemoriaLimitada";
  const bool excede = std::string(modo) == "excede";
  // A summary whose name fills the document to 1 MiB or 60 MiB; one compressed copy serves the
  // 50 entries.
  const std::size_t tamanho = (excede ? 60u : 1u) * 1024u * 1024u;
  const std::string antes = kResNFe.substr(0, kResNFe.find("</resNFe>")) + "<!--";
  const std::string depois = "--></resNFe>";
  const std::string doc = Compactado(
      antes + "@" + depois,
      "t.replace(b'@', b'X' * " + std::to_string(tamanho - antes.size() - depois.size()) +
          ")");
  std::string docs;
  for (int i = 0; i < 50; ++i) docs += DocZip(std::to_string(101 + i), "resNFe_v1.01.xsd", doc);
  Responder("distribuicao", Envelope(RetDist(docs), "soap", "nfeDistDFeInteresseResult"));
  nfe_.Configuracoes().Geral().Salvar = false;
  if (excede) {
    EXPECT_EQ(Falha([&] { Dist().Processar(); }),
              "WebService Distribuição de DFe:\r\nA resposta da distribuição excede o limite de "
              "64 MiB de documentos descompactados (documento de NSU 102)");
    EXPECT_EQ(ArquivosEm(dir_.path() / "down"), 0);
  } else {
    ASSERT_TRUE(Dist().Processar()) << Dist().TextoResumo;
    EXPECT_EQ(Dist().NomesArquivos->Count(), 50);
    for (const TdocZipCollectionItem& item : Dist().RespostaDistribuicao.docZip) {
      EXPECT_EQ(item.Erro, "");
      EXPECT_EQ(item.XML.size(), tamanho + 38);  // with the XML declaration
    }
    EXPECT_EQ(ArquivosEm(dir_.path() / "down"), 1);  // one key, saved 50 times
  }
  const long pico = PicoDeMemoria();
  EXPECT_GT(pico, 0);
  EXPECT_LT(pico, 512L * 1024L) << "peak resident memory in KiB";
}

// --- SOAP prefixes -------------------------------------------------------------------------------

// The SOAP body is read by namespace whatever prefix the server uses: by the generic sender
// (which returns it as received) and by the other services.
TEST_F(HttpsTeste, CorpoSoapLidoPeloNamespaceQualquerQueSejaOPrefixo) {
  struct Caso {
    const char* prefixo;
    const char* ns;
  } casos[] = {{"soap", kSoap12}, {"soapenv", kSoap11}, {"env", kSoap12},
               {"S", kSoap11},    {"SOAP-ENV", kSoap11}, {"soap12", kSoap12}};
  const std::string corpo = "<nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/X\">" +
                            Status107() + "</nfeResultMsg>";
  for (const auto& c : casos) {
    SCOPED_TRACE(c.prefixo);
    const std::string p = c.prefixo;
    // A header of the server's own, and the body declared apart from the envelope's prefix.
    const std::string resposta = "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + p +
                                 ":Envelope xmlns:" + p + "=\"" + c.ns + "\"><" + p +
                                 ":Header><h xmlns=\"urn:h\">soap:Body</h></" + p + ":Header>\n<" +
                                 p + ":Body>" + corpo + "</" + p + ":Body></" + p + ":Envelope>";
    Responder("envio", resposta);
    Responder("status", resposta);

    TNFeEnvioWebService& envio = *nfe_.WebServices().EnvioWebService;
    envio.EnderecoDeEnvio = Url("envio");
    envio.AcaoSoap = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF";
    envio.XmlParaEnviar = "<consStatServ versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/"
                          "nfe\"><tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";
    ASSERT_TRUE(envio.Processar());
    EXPECT_EQ(envio.RespostaExtraida, corpo);

    TNFeStatusServico& status = *nfe_.WebServices().StatusServico;
    ASSERT_TRUE(status.Processar());
    EXPECT_EQ(status.cStat, 107);
  }
}

// --- Voiding ------------------------------------------------------------------------------------------

std::string RetInut102() {
  return std::string("<retInutNFe versao=\"4.00\" xmlns=\"") + kNsNFe +
         "\"><infInut><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>102</cStat>"
         "<xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>35</cUF><ano>25</ano>"
         "<CNPJ>11222333000181</CNPJ><mod>55</mod><serie>1</serie><nNFIni>123</nNFIni>"
         "<nNFFin>123</nNFFin><dhRecbto>2025-01-21T12:00:05-03:00</dhRecbto>"
         "<nProt>135250000012345</nProt></infInut></retInutNFe>";
}

// The 15-character minimum holds for the text that is sent, after its runs of blanks and
// line breaks are cleaned: a short one is refused before anything goes out, also when the
// log handler lets the first refusal pass; a long enough one is sent, valid and signed.
TEST_F(HttpsTeste, JustificativaDaInutilizacaoMedidaNoQueEEnviado) {
  FSC_REQUIRE_TOOL("xmlsec1");
  const std::string curta =
      "A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no "
      "minimo 15 caracteres";
  struct Caso {
    const char* justificativa;
    bool retirarEspacos;
    const char* enviada;  // null: refused
  } casos[] = {
      {"Erro     no app", true, nullptr},
      {"Erro\r\n\r\nno app.", true, nullptr},  // line breaks become ";": 13 characters
      {"Erro     no app", false, "Erro     no app"},
      {"  Erro   de   sistema  ", true, "Erro de sistema"},
      {"Numeração    pulada", true, "Numeracao pulada"},
  };
  Responder("inutilizacao", Envelope(RetInut102(), "soap", "nfeInutilizacaoNFResult"));
  TNFeInutilizacao& s = InutilizacaoDo123(kCNPJ);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.justificativa);
    nfe_.Configuracoes().Geral().RetirarEspacos = c.retirarEspacos;
    const int antes = Pedidos("inutilizacao");
    if (!c.enviada) {
      tratarLog_ = false;
      EXPECT_EQ(Falha([&] { s.DefinirJustificativa(c.justificativa); }), curta);
      // Let through by the log handler, it is still not sent.
      tratarLog_ = true;
      s.DefinirJustificativa(c.justificativa);
      EXPECT_THROW(s.Processar(), core::EAbort);
      tratarLog_ = false;
      EXPECT_EQ(Pedidos("inutilizacao"), antes);
      continue;
    }
    s.DefinirJustificativa(c.justificativa);
    ASSERT_TRUE(s.Processar()) << s.TextoResumo;
    EXPECT_EQ(Pedidos("inutilizacao"), antes + 1);
    const std::string inutNFe = DadosDoPedido(Pedido("inutilizacao"), "nfeDadosMsg");
    EXPECT_NE(inutNFe.find(std::string("<xJust>") + c.enviada + "</xJust>"), std::string::npos)
        << inutNFe;
    std::string saida;
    EXPECT_EQ(Esquema(inutNFe, "PL_009_V4/inutNFe_v4.00.xsd", &saida), 0) << saida << inutNFe;
    const fs::path arquivo = dir_.path() / "inutNFe.xml";
    test::GravarArquivo(arquivo, inutNFe);
    EXPECT_EQ(VerificarAssinatura(arquivo, "infInut", &saida), 0) << saida;
  }
}

}  // namespace
}  // namespace fiscorra::webservices
