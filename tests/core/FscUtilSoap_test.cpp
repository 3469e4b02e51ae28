// SOAP envelopes read by namespace: the body whatever the prefixes (as received, byte for
// byte), what is not a SOAP body, the reason of a SOAP 1.1 or 1.2 fault; and the
// decompression limit given by the caller.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/FscUtil.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra::core;

namespace {

constexpr const char* kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kSoap12 = "http://www.w3.org/2003/05/soap-envelope";

const std::string kConteudo =
    "<nfeResultMsg xmlns=\"urn:r\"><ret versao=\"1.00\"><x>A &amp; B &#231; &lt;/soap:Body&gt;"
    "</x><![CDATA[</S:Body>]]><!-- </env:Body> --></ret></nfeResultMsg>";

TEST(FscUtilSoap, CorpoPeloNamespaceComoRecebido) {
  const std::string s11 = kSoap11, s12 = kSoap12;
  struct Caso {
    std::string envelope;
    std::string esperado;
  } casos[] = {
      {"<soap:Envelope xmlns:soap=\"" + s12 + "\"><soap:Body>" + kConteudo +
           "</soap:Body></soap:Envelope>",
       kConteudo},
      {"<?xml version=\"1.0\"?>\n<SOAP-ENV:Envelope xmlns:SOAP-ENV='" + s11 +
           "'>\n<SOAP-ENV:Header><h/></SOAP-ENV:Header>\n<SOAP-ENV:Body >" + kConteudo +
           "</SOAP-ENV:Body ></SOAP-ENV:Envelope>",
       kConteudo},
      // The default namespace declared on the envelope; a prefix of the same namespace.
      {"<Envelope xmlns=\"" + s12 + "\"><Body>" + kConteudo + "</Body></Envelope>", kConteudo},
      {"<e:Envelope xmlns:e=\"" + s11 + "\" xmlns:b=\"" + s11 + "\"><b:Body a=\"x>y\">" +
           kConteudo + "</b:Body></e:Envelope>",
       kConteudo},
      {"<S:Envelope xmlns:S=\"" + s12 + "\"><S:Body/></S:Envelope>", ""},
      // Not a SOAP body: another namespace, no namespace, a Body below the envelope's child,
      // broken text, a document type declaration.
      {"<soap:Envelope xmlns:soap=\"urn:outro\"><soap:Body>x</soap:Body></soap:Envelope>", ""},
      {"<soap:Envelope><soap:Body>x</soap:Body></soap:Envelope>", ""},
      {"<env:Envelope xmlns:env=\"" + s12 + "\"><env:Header><env:Body>x</env:Body></env:Header>"
           "</env:Envelope>",
       ""},
      {"<env:Envelope xmlns:env=\"" + s12 + "\"><env:Body><a>x</env:Body></env:Envelope>", ""},
      {"<!DOCTYPE x [<!ENTITY e \"y\">]><env:Envelope xmlns:env=\"" + s12 +
           "\"><env:Body>&e;</env:Body></env:Envelope>",
       ""},
      {"<html><body>erro</body></html>", ""},
      {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(ConteudoCorpoSoap(c.envelope), c.esperado) << c.envelope;
}

TEST(FscUtilSoap, MotivoDaFalha) {
  const std::string s11 = kSoap11, s12 = kSoap12;
  struct Caso {
    std::string envelope;
    std::string motivo;
  } casos[] = {
      {"<env:Envelope xmlns:env=\"" + s12 + "\"><env:Header/><env:Body><env:Fault><env:Code>"
       "<env:Value>env:Receiver</env:Value></env:Code><env:Reason><env:Text xml:lang=\"pt\">"
       "Falha &amp; erro\r\nno banco</env:Text></env:Reason><env:Detail><env:Text>não"
       "</env:Text></env:Detail></env:Fault></env:Body></env:Envelope>",
       "Falha & erro  no banco"},
      {"<s:Envelope xmlns:s=\"" + s11 + "\"><s:Body><s:Fault><faultcode>s:Server</faultcode>"
       "<faultstring><![CDATA[Erro <interno>]]></faultstring></s:Fault></s:Body></s:Envelope>",
       "Erro <interno>"},
      // A fault inside the answer's own data, or in the header, is not the envelope's.
      {"<s:Envelope xmlns:s=\"" + s11 + "\"><s:Body><r><s:Fault><faultstring>x</faultstring>"
       "</s:Fault></r></s:Body></s:Envelope>",
       ""},
      {"<s:Envelope xmlns:s=\"" + s12 + "\"><s:Header><s:Fault><s:Reason><s:Text>x</s:Text>"
       "</s:Reason></s:Fault></s:Header><s:Body><r/></s:Body></s:Envelope>",
       ""},
      {"<soap:Fault>500</soap:Fault>", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(TextoFalhaSoap(c.envelope), c.motivo) << c.envelope;

  // One line of reasonable length for the user's message, cut on a character boundary.
  std::string longo;
  for (int i = 0; i < 600; ++i) longo += "ç";
  const std::string motivo = TextoFalhaSoap("<s:Envelope xmlns:s=\"" + s12 +
                                            "\"><s:Body><s:Fault><s:Reason><s:Text>" + longo +
                                            "</s:Text></s:Reason></s:Fault></s:Body></s:Envelope>");
  EXPECT_EQ(motivo, longo.substr(0, 1000));
}

// A reference that is no character (found by fuzzing: it escaped as a conversion error, which
// replaced the transport's own error and kept the answer from being saved). In a namespace it
// makes the text no SOAP envelope; in a fault's reason it is shown as written.
TEST(FscUtilSoap, ReferenciaQueNaoECaractere) {
  const std::string resposta =
      fiscorra::test::LerArquivo(fiscorra::test::DataDir("core") / "fuzz-soap-referencia-invalida.xml");
  EXPECT_EQ(ConteudoCorpoSoap(resposta), "");
  EXPECT_EQ(TextoFalhaSoap(resposta), "");
  const std::string falha = std::string("<s:Envelope xmlns:s=\"") + kSoap11 +
                            "\"><s:Body><s:Fault><faultstring>Erro &#x110000; &amp; &#xzz;"
                            "</faultstring></s:Fault></s:Body></s:Envelope>";
  EXPECT_EQ(TextoFalhaSoap(falha), "Erro &#x110000; &amp; &#xzz;");
  EXPECT_EQ(ConteudoCorpoSoap(falha),
            "<s:Fault><faultstring>Erro &#x110000; &amp; &#xzz;</faultstring></s:Fault>");
}

TEST(FscUtilSoap, LimiteDeDescompactacaoDado) {
  // A zlib stream with one stored block of 4096 "x", its Adler-32 computed by the definition.
  std::string armazenado("\x78\x01\x01\x00\x10\xff\xef", 7);
  armazenado += std::string(4096, 'x');
  std::uint32_t a = 1, b = 0;
  for (int i = 0; i < 4096; ++i) {
    a = (a + 'x') % 65521;
    b = (b + a) % 65521;
  }
  const std::uint32_t adler = (b << 16) | a;
  for (int deslocamento : {24, 16, 8, 0})
    armazenado += static_cast<char>((adler >> deslocamento) & 0xFF);
  EXPECT_EQ(DescompactarTexto(armazenado, 4096), std::string(4096, 'x'));
  try {
    DescompactarTexto(armazenado, 4095);
    ADD_FAILURE() << "no exception";
  } catch (const ELimiteDescompactado& e) {
    EXPECT_EQ(e.Message(), "Erro ao descompactar: o resultado excede o limite de 4095 bytes");
  }
}

}  // namespace

// An answer with many namespace declarations and many elements costs a few times what an answer
// of plain elements of its size costs: neither resolving a prefix nor closing an element walks
// every declaration (which would cost thousands of times as much).
TEST(FscUtilSoap, MuitasDeclaracoesEmTempoLinear) {
  const int n = 40000;
  const std::string inicio = std::string("<soap:Envelope xmlns:soap=\"") + kSoap12 + "\"";
  std::string declaracoes = inicio;
  for (int i = 0; i < n; ++i)
    declaracoes += " xmlns:p" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
  declaracoes += "><soap:Body><r>";
  for (int i = 0; i < n; ++i) declaracoes += "<p0:e xmlns:x=\"urn:x\"></p0:e>";
  declaracoes += "</r></soap:Body></soap:Envelope>";
  std::string simples = inicio + "><soap:Body><r>";
  while (simples.size() < declaracoes.size()) simples += "<e></e>";
  simples += "</r></soap:Body></soap:Envelope>";
  auto tempo = [](const std::string& s) {
    double melhor = 1e9;
    for (int rodada = 0; rodada < 3; ++rodada) {
      const double t0 = fiscorra::test::SegundosDeCpu();
      EXPECT_FALSE(ConteudoCorpoSoap(s).empty());
      melhor = std::min(melhor, fiscorra::test::SegundosDeCpu() - t0);
    }
    return melhor;
  };
  const double t1 = tempo(simples), t2 = tempo(declaracoes);
  EXPECT_LT(t2 / t1, 50.0) << t1 << " s, " << t2 << " s";
}
