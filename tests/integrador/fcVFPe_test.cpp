/*
 * Tests the integrator's command writer and its answer reader. TMetodo and TParametro write into
 * one shared core::TGerador, and the command only comes out right when the calls run in order:
 * AbrirComando first, then each EscreverParametro, then FecharComando. After FecharComando, the
 * generator's ArquivoFormatoXML holds the whole command, and any text it held before is gone.
 * TIntegradorResposta reads the Identificador, Codigo and Valor of an answer. Its fields keep
 * their values from one AnalisarResposta to the next until Zerar clears them.
 */
#include "integrador/fcVFPe.h"

#include <gtest/gtest.h>

#include "integrador/FscIntegradorResposta.h"

using namespace fiscorra;
using namespace fiscorra::integrador;

TEST(TMetodo, ComandoCompleto) {
  core::TGerador g;
  // Text left in the buffer beforehand. The expected result starts at <Integrador>, so
  // AbrirComando replaces the buffer's contents instead of appending to them.
  g.ArquivoFormatoXML = "resto de um comando anterior";
  // Both writers are built on the same generator g, so the parameters land inside the Metodo
  // element that m opened.
  TMetodo m(g);
  TParametro p(g);
  m.AbrirComando(4711, "NFCE", "HNfeStatusServico2Soap12");
  p.EscreverParametro("versaoDados", "4.00");
  // Values are escaped by default: <, & and the quote mark come out as &lt;, &amp; and &quot;
  // inside Valor.
  p.EscreverParametro("dados", "a<b & \"c\"");
  // When the last argument is false, the value is written as given. Here that keeps the CDATA
  // section raw instead of escaping its brackets.
  p.EscreverParametro("bruto", "<![CDATA[x<y]]>", false);
  m.FecharComando();
  EXPECT_EQ(g.ArquivoFormatoXML,
            "<Integrador><Identificador><Valor>4711</Valor></Identificador>"
            "<Componente Nome=\"NFCE\"><Metodo Nome=\"HNfeStatusServico2Soap12\"><Parametros>"
            "<Parametro><Nome>versaoDados</Nome><Valor>4.00</Valor></Parametro>"
            "<Parametro><Nome>dados</Nome><Valor>a&lt;b &amp; &quot;c&quot;</Valor></Parametro>"
            "<Parametro><Nome>bruto</Nome><Valor><![CDATA[x<y]]></Valor></Parametro>"
            "</Parametros></Metodo></Componente></Integrador>");
}

TEST(TMetodo, SemParametrosEAtributosEscapados) {
  core::TGerador g;
  TMetodo m(g);
  // With ComParametros off, no Parametros group is written, and Metodo closes with nothing inside
  // it.
  m.ComParametros = false;
  // The component and method names go into Nome attributes. The quote and the angle bracket in
  // them are escaped, just as parameter values are.
  m.AbrirComando(1, "a\"b", "x<y");
  m.FecharComando();
  EXPECT_EQ(g.ArquivoFormatoXML,
            "<Integrador><Identificador><Valor>1</Valor></Identificador>"
            "<Componente Nome=\"a&quot;b\"><Metodo Nome=\"x&lt;y\"></Metodo></Componente>"
            "</Integrador>");
}

// A value longer than 99 characters is written whole and only alerts.
TEST(TParametro, ValorLongoEscritoInteiro) {
  core::TGerador g;
  TParametro p(g);
  const std::string longo(500, 'A');
  // 500 characters, well past the 99 that raise the alert. The value is still written in full, and
  // exactly one alert is added to ListaDeAlertas.
  p.EscreverParametro("dados", longo);
  EXPECT_NE(g.ArquivoFormatoXML.find("<Valor>" + longo + "</Valor>"), std::string::npos);
  ASSERT_EQ(g.ListaDeAlertas.Count(), 1);
  EXPECT_NE(g.ListaDeAlertas[0].find("Tamanho maior que o máximo permitido"), std::string::npos);
}

TEST(TIntegradorResposta, CabecalhoDaResposta) {
  TIntegradorResposta r;
  r.AnalisarResposta(
      "<Integrador><Identificador><Valor>77</Valor></Identificador>"
      "<IntegradorResposta><Codigo>EE</Codigo><Valor>Falha</Valor></IntegradorResposta>"
      "</Integrador>");
  EXPECT_EQ(r.Identificador, 77);
  EXPECT_EQ(r.Codigo, "EE");
  EXPECT_EQ(r.Valor, "Falha");

  // Without the Integrador group nothing is read; a session beyond 32 bits is none.
  r.AnalisarResposta("<Outro><Codigo>AP</Codigo></Outro>");
  // The text has no Integrador group, so nothing is read. Codigo keeps "EE" from the call above.
  EXPECT_EQ(r.Codigo, "EE");
  r.AnalisarResposta(
      "<Integrador><Identificador><Valor>99999999999</Valor></Identificador></Integrador>");
  // 99999999999 does not fit in 32 bits, so the answer has no valid session and Identificador
  // becomes 0.
  EXPECT_EQ(r.Identificador, 0);
  r.Zerar();
  EXPECT_EQ(r.Codigo, "");
  EXPECT_EQ(r.Valor, "");
}
