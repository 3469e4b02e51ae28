// Every answer belongs to the request it answers, checked against the HTTPS SEFAZ stand-in
// serving exact bytes: a voiding answered for another range, issuer, model or year, a protocol
// of an invoice that was not sent, an event batch answered as another batch, are failures that
// leave no processed document; a rejection that follows an acceptance never replaces its
// proof; 155 registers cancellations only; a consumption limit keeps the caller's NSU and says
// when to ask again; the register query's header is the query's; answers in ISO-8859-1 are
// saved as well-formed UTF-8; an envelope cut short is no answer, whatever the transport did.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/DataHora.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "tests/webservices/RespostaDoPedidoTeste.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

namespace fiscorra::webservices {
namespace {

using namespace teste;

// --- 1. A rejection never destroys the proof --------------------------------------------------

// Voided (102), then the same range sent again and answered 563: the processed voiding of the
// 102 stays as it was, the 563 one lies beside it under a name of its own, and no copy of the
// first answer is replaced by the second.
TEST_F(RespostaDoPedidoTeste, InutilizacaoRecusadaDepoisDeAceitaNaoApagaAProva) {
  TNFeInutilizacao& s = Inutilizacao();
  Responder("inutilizacao", Envelope(RetInut(102, "Inutilizacao de numero homologado")));
  ASSERT_TRUE(s.Processar()) << s.TextoResumo;
  Responder("inutilizacao",
            Envelope(RetInut(563, "Rejeicao: Ja existe pedido de Inutilizacao com a mesma faixa",
                             {}, "")));
  EXPECT_FALSE(Inutilizacao().Processar());
  EXPECT_EQ(s.cStat, 563);

  const std::string id = kDigitosId;
  const fs::path pasta = PastaInu();
  const std::string aceita = test::LerArquivo(pasta / (id + "-procInutNFe.xml"));
  EXPECT_NE(aceita.find("<cStat>102</cStat>"), std::string::npos) << aceita;
  EXPECT_NE(aceita.find("<nProt>135250000012345</nProt>"), std::string::npos) << aceita;
  const fs::path recusada = pasta / (id + "-563-procInutNFe.xml");
  EXPECT_EQ(s.ArquivoProcInut, recusada.string());
  EXPECT_NE(test::LerArquivo(recusada).find("<cStat>563</cStat>"), std::string::npos);

  // The answer copies of each call, in the save folder and in the voiding folder.
  for (const fs::path& p : {Salvos(), pasta}) {
    SCOPED_TRACE(p.string());
    EXPECT_NE(test::LerArquivo(p / (id + "-inu.xml")).find("<cStat>102</cStat>"),
              std::string::npos);
    EXPECT_NE(test::LerArquivo(p / (id + "-inu-2.xml")).find("<cStat>563</cStat>"),
              std::string::npos);
  }
  EXPECT_NE(test::LerArquivo(Salvos() / (id + "-inu-soap.xml")).find("<cStat>102</cStat>"),
            std::string::npos);
  EXPECT_NE(test::LerArquivo(Salvos() / (id + "-inu-2-soap.xml")).find("<cStat>563</cStat>"),
            std::string::npos);
}

// --- 2. A voiding answered for another range ------------------------------------------------------

TEST_F(RespostaDoPedidoTeste, InutilizacaoRespondidaParaOutraFaixaEhFalha) {
  const struct {
    const char* nome;
    Faixa faixa;
    const char* diferenca;
  } casos[] = {
      {"série e números", {.serie = "3", .ini = "53", .fin = "53"},
       "serie 3 (pedido: 1), nNFIni 53 (pedido: 123), nNFFin 53 (pedido: 123)"},
      {"outro CNPJ", {.emitente = "<CNPJ>99888777000161</CNPJ>"},
       "CNPJ/CPF 99888777000161 (pedido: 11222333000181)"},
      {"um CPF", {.emitente = "<CPF>12345678909</CPF>"},
       "CNPJ/CPF 00012345678909 (pedido: 11222333000181)"},
      {"outro modelo", {.mod = "65"}, "mod 65 (pedido: 55)"},
      {"outro ano", {.ano = "24"}, "ano 24 (pedido: 25)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Responder("inutilizacao", Envelope(RetInut(102, "Inutilizacao de numero homologado", c.faixa)));
    TNFeInutilizacao& s = Inutilizacao();
    const std::string falha = Falha([&] { s.Processar(); });
    EXPECT_NE(falha.find(std::string("A resposta é de outra faixa de inutilização: ") +
                         c.diferenca + "; nenhuma inutilização foi registrada"),
              std::string::npos)
        << falha;
    EXPECT_EQ(s.cStat, 0);
    EXPECT_EQ(s.nProt, "");
    EXPECT_TRUE(s.XmlProcInutNFe.empty());
    EXPECT_TRUE(Arquivos(dir_.path(), "-procInutNFe.xml").empty());
  }
}

// --- 3. A protocol of an invoice that was not sent ------------------------------------------------

// Synchronous and polled: a protocol for a key the batch never had is refused by name, and
// attaches nothing; the sent invoice's own protocol, beside it, is attached and saved.
TEST_F(RespostaDoPedidoTeste, ProtocoloDeOutraChaveRecusadoSemCustarOsDaNota) {
  const std::string outra = Chave(99);
  const struct {
    const char* nome;
    bool sincrono;
    std::string protocolos;
    bool anexada;
  } casos[] = {
      {"síncrono, só a outra", true, Protocolo(outra), false},
      {"recibo, a outra e a enviada", false,
       Protocolo(kChaveNota) + Protocolo(outra, "135250000000002"), true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    nfe_.NotasFiscais().Clear();
    NotaFiscal& nota = CarregarNota();
    const std::string antes = test::LerArquivo(nota_);
    const std::string xmlAntes = nota.XmlDaNota;
    std::string falha;
    if (c.sincrono) {
      Responder("autorizacao", Envelope(RetEnviNFeSincrono(c.protocolos)));
      TNFeRecepcao& r = *nfe_.WebServices().Recepcao;
      r.idLote = "7";
      r.indSinc = true;
      falha = Falha([&] { r.Processar(); });
      EXPECT_NE(r.cStat, 100);
    } else {
      Responder("retautorizacao", Envelope(RetConsReci104(kRecibo, c.protocolos)));
      TNFeRetRecepcao& r = *nfe_.WebServices().RetRecepcao;
      r.nRec = kRecibo;
      falha = Falha([&] { r.Processar(); });
    }
    EXPECT_NE(falha.find("Protocolo(s) recusado(s) (os demais foram anexados às suas notas):\r\n- "
                         "protocolo " + std::string(c.anexada ? "135250000000002" : "135250000000001") +
                         " (100) da chave " + outra + ", que não é de nenhuma nota enviada"),
              std::string::npos)
        << falha;
    if (c.anexada) {
      EXPECT_TRUE(nota.Situacao().Autorizada());
      EXPECT_NE(test::LerArquivo(nota_).find("<nProt>135250000000001</nProt>"), std::string::npos);
    } else {
      EXPECT_EQ(nota.NFe().procNFe.cStat, 0);
      EXPECT_EQ(nota.NFe().procNFe.nProt, "");
      EXPECT_EQ(nota.XmlDaNota, xmlAntes);
      EXPECT_EQ(test::LerArquivo(nota_), antes);
    }
  }
}

// --- 4 and 5. Events: 155 registers cancellations only; the answer of another batch -------------

TEST_F(EventosDoPedidoTeste, Status155RegistraSoCancelamento) {
  const struct {
    TfcTpEvento tipo;
    const char* codigo;
    bool registra;
  } casos[] = {
      {TfcTpEvento::teCCe, "110110", false},
      {TfcTpEvento::teCancelamento, "110111", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.codigo);
    nfe_.EventoNFe().Evento.Clear();
    Evento(c.tipo, Chave(1));
    Responder("evento", Envelope(RetEnvEvento("7", ItemDeEvento(Chave(1), c.codigo, 155,
                                                                "135250000000155"))));
    TNFeEnvEvento& s = *nfe_.WebServices().EnvEvento;
    s.idLote = 7;
    ASSERT_TRUE(s.Processar()) << s.TextoResumo;
    const TRetInfEvento& r = nfe_.EventoNFe().Evento.Items(0).RetInfEvento;
    EXPECT_EQ(r.cStat, 155);
    EXPECT_EQ(!r.XML.empty(), c.registra);
    const fs::path arquivo =
        dir_.path() / "eve" / (std::string(c.codigo) + Chave(1) + "01-procEventoNFe.xml");
    EXPECT_EQ(fs::exists(arquivo), c.registra);
  }
}

// An answer naming another batch registers nothing of it, not even the event that it does
// answer. (An item of an event the batch never held is only told: see the proofs' tests.)
TEST_F(EventosDoPedidoTeste, RespostaDeOutroLoteNaoRegistraNada) {
  const struct {
    const char* nome;
    std::string resposta;
    std::string falha;
  } casos[] = {
      {"outro idLote", RetEnvEvento("8", ItemDeEvento(Chave(1), "110110", 135, "135250000000001")),
       "A resposta é de outro lote de eventos: idLote 8 (pedido: 7); nenhum evento foi "
       "registrado."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    nfe_.EventoNFe().Evento.Clear();
    Evento(TfcTpEvento::teCCe, Chave(1));
    Responder("evento", Envelope(c.resposta));
    TNFeEnvEvento& s = *nfe_.WebServices().EnvEvento;
    s.idLote = 7;
    const std::string falha = Falha([&] { s.Processar(); });
    EXPECT_NE(falha.find(c.falha), std::string::npos) << falha;
    const TRetInfEvento& r = nfe_.EventoNFe().Evento.Items(0).RetInfEvento;
    EXPECT_EQ(r.cStat, 0);
    EXPECT_TRUE(r.XML.empty());
    EXPECT_EQ(s.cStat, 0);
    EXPECT_TRUE(Arquivos(dir_.path() / "eve", "-procEventoNFe.xml").empty());
  }
}

// --- 6. Consumption limit of the distribution --------------------------------------------------

TEST_F(RespostaDoPedidoTeste, LimiteDeConsumoGuardaONSUEDizQuandoPerguntarDeNovo) {
  Responder("distribuicao",
            Envelope(std::string("<retDistDFeInt versao=\"1.01\" xmlns=\"") + kNsNFe +
                     "\"><tpAmb>2</tpAmb><verAplic>1.5.11</verAplic><cStat>656</cStat>"
                     "<xMotivo>Rejeicao: Consumo Indevido</xMotivo><dhResp>"
                     "2025-01-21T12:00:00-03:00</dhResp><ultNSU>000000000000000</ultNSU>"
                     "<maxNSU>000000000000000</maxNSU></retDistDFeInt>"));
  TDistribuicaoDFe& s = *nfe_.WebServices().DistribuicaoDFe;
  s.CNPJCPF = kCNPJ;
  s.cUFAutor = 35;
  s.ultNSU = "100";
  EXPECT_FALSE(s.Processar());
  EXPECT_EQ(s.RespostaDistribuicao.cStat, 656);
  EXPECT_EQ(s.RespostaDistribuicao.ultNSU, "000000000000100");
  EXPECT_NEAR(s.ProximaConsulta, core::CodificarDataHora(2025, 1, 21, 13, 0, 0), 1e-6);
  EXPECT_NE(s.TextoResumo.find("Nova consulta a partir de 21/01/2025 13:00:00"),
            std::string::npos)
      << s.TextoResumo;
  EXPECT_EQ(Pedidos("distribuicao"), 1);

  // Within the hour nothing goes out; after it, the request does.
  relogio_.Set(core::CodificarDataHora(2025, 1, 21, 12, 59, 59));
  const std::string falha = Falha([&] { s.Processar(); });
  EXPECT_NE(falha.find("só a partir de 21/01/2025 13:00:00; nenhum pedido foi enviado."),
            std::string::npos)
      << falha;
  EXPECT_EQ(Pedidos("distribuicao"), 1);
  relogio_.Set(core::CodificarDataHora(2025, 1, 21, 13, 0, 1));
  EXPECT_FALSE(s.Processar());
  EXPECT_EQ(Pedidos("distribuicao"), 2);
}

// --- 7. The register query's header ------------------------------------------------------------

TEST_F(RespostaDoPedidoTeste, CadastroComVariasEntradasTrazOCabecalhoDaConsulta) {
  auto entrada = [](const std::string& documento, const std::string& ie) {
    return "<infCad><IE>" + ie + "</IE>" + documento + "<UF>SP</UF><cSit>1</cSit>"
           "<indCredNFe>1</indCredNFe><indCredCTe>4</indCredCTe><xNome>EMPRESA</xNome></infCad>";
  };
  Responder("cadastro",
            Envelope(std::string("<retConsCad versao=\"2.00\" xmlns=\"") + kNsNFe +
                     "\"><infCons><verAplic>SP-CAD_V2</verAplic><cStat>111</cStat>"
                     "<xMotivo>Consulta cadastro com uma ocorrencia</xMotivo><UF>SP</UF>"
                     "<CNPJ>11222333000181</CNPJ><dhCons>2025-01-21T12:00:01-03:00</dhCons>"
                     "<cUF>35</cUF>" +
                     entrada("<CNPJ>11222333000181</CNPJ>", "110042490114") +
                     entrada("<CNPJ>11222333000262</CNPJ>", "110042490115") +
                     entrada("<CPF>12345678909</CPF>", "110042490116") +
                     "</infCons></retConsCad>"));
  TNFeConsultaCadastro& s = *nfe_.WebServices().ConsultaCadastro;
  s.UF = "SP";
  s.CNPJ = kCNPJ;
  ASSERT_TRUE(s.Processar()) << s.TextoResumo;
  const TRetConsCad& r = s.RespostaCadastro;
  EXPECT_EQ(r.CNPJ, "11222333000181");
  EXPECT_EQ(r.CPF, "");
  EXPECT_EQ(r.IE, "");  // the query named none
  ASSERT_EQ(r.InfCad.Count(), 3);
  const char* cnpjs[] = {"11222333000181", "11222333000262", ""};
  const char* cpfs[] = {"", "", "12345678909"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.InfCad.Items(i).CNPJ, cnpjs[i]);
    EXPECT_EQ(r.InfCad.Items(i).CPF, cpfs[i]);
  }
}

// --- 8. An answer in ISO-8859-1 ---------------------------------------------------------------------

TEST_F(RespostaDoPedidoTeste, RespostaEmLatin1SalvaComoUtf8BemFormado) {
  FSC_REQUIRE_TOOL("xmllint");
  std::string corpo = Envelope(RetInut(102, "Inutiliza\xE7\xE3o de n\xFAmero homologado"));
  corpo.replace(0, corpo.find("?>") + 2, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
  Responder("inutilizacao", corpo);
  test::GravarArquivo(respostas_ / "inutilizacao.tipo",
                      "application/soap+xml; charset=ISO-8859-1");
  TNFeInutilizacao& s = Inutilizacao();
  ASSERT_TRUE(s.Processar()) << s.TextoResumo;
  EXPECT_EQ(s.xMotivo, "Inutilização de número homologado");

  const std::string id = kDigitosId;
  for (const fs::path& arquivo :
       {Salvos() / (id + "-inu.xml"), Salvos() / (id + "-inu-soap.xml"),
        PastaInu() / (id + "-inu.xml"), PastaInu() / (id + "-procInutNFe.xml")}) {
    SCOPED_TRACE(arquivo.string());
    std::string saida;
    EXPECT_EQ(BemFormado(arquivo, &saida), 0) << saida;
    const std::string salvo = test::LerArquivo(arquivo);
    EXPECT_NE(salvo.find("Inutilização de número homologado"), std::string::npos) << salvo;
    EXPECT_EQ(salvo.find("ISO-8859-1"), std::string::npos) << salvo;
  }
}

// --- 9. An envelope cut short -----------------------------------------------------------------------

// No Content-Length, the connection closed after the answer element with the envelope left
// open: no answer, whichever wrapper is missing; the whole envelope so sent is one.
TEST_F(RespostaDoPedidoTeste, EnvelopeIncompletoSemTamanhoEhFalha) {
  const std::string inteiro = Envelope(RetInut(102, "Inutilizacao de numero homologado"));
  test::GravarArquivo(respostas_ / "inutilizacao.semtamanho", "");
  for (const char* corte : {"</retInutNFe>", "</nfeResultMsg>", "</soap:Body>"}) {
    SCOPED_TRACE(corte);
    const std::string cortado = inteiro.substr(0, inteiro.find(corte) + std::strlen(corte));
    Responder("inutilizacao", cortado);
    TNFeInutilizacao& s = Inutilizacao();
    const std::string falha = Falha([&] { s.Processar(); });
    EXPECT_NE(falha.find("Erro ao obter resposta do webservice: a resposta chegou incompleta"),
              std::string::npos)
        << falha;
    EXPECT_EQ(s.cStat, 0);
    EXPECT_TRUE(Arquivos(dir_.path(), "-procInutNFe.xml").empty());
  }
  Responder("inutilizacao", inteiro);
  TNFeInutilizacao& s = Inutilizacao();
  EXPECT_TRUE(s.Processar()) << s.TextoResumo;
  EXPECT_EQ(Arquivos(dir_.path(), "-procInutNFe.xml").size(), 1u);
}

}  // namespace
}  // namespace fiscorra::webservices
