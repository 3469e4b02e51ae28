/*
 * Tests the XML text helpers: extracting an element's content by tag name, reading and changing
 * the declaration, escaping and unescaping entities, and converting a document to UTF-8.
 * BemFormado parses results with libxml2 as an independent check that escaped text and rewritten
 * declarations still read back as intended. Decompression is checked against gzip and zlib files
 * made by standard tools, cut or damaged copies of them, and an output cap.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra::core;
using fiscorra::test::DataDir;
using fiscorra::test::LerArquivo;

namespace {

// Well-formed by libxml2, and the text content of the root as libxml2 reads it.
bool BemFormado(const std::string& xml, std::string* conteudo = nullptr) {
  // XML_PARSE_NONET keeps the parser off the network, and the two quiet flags stop libxml2
  // printing the errors of inputs meant to fail; a null document means not well-formed.
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "x.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return false;
  if (conteudo) {
    // xmlNodeGetContent returns the root's text with entities resolved, in a buffer the caller
    // must free with xmlFree.
    xmlChar* t = xmlNodeGetContent(xmlDocGetRootElement(doc));
    *conteudo = reinterpret_cast<const char*>(t);
    xmlFree(t);
  }
  xmlFreeDoc(doc);
  return true;
}

// A SOAP 1.2 answer with a declaration, a prefixed envelope and a default namespace on the
// payload, used for extraction by prefixed name and by whole element.
constexpr const char* kSoap =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">"
    "<soap:Body><nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeConsultaProtocolo4\">"
    "<retConsSitNFe versao=\"4.00\"><cStat>100</cStat></retConsSitNFe></nfeResultMsg></soap:Body></soap:Envelope>";

}  // namespace

// Matching ignores letter case and any prefix and skips attributes; the first match wins. With
// inteiro true the whole element, tags included, is returned, and a mismatched end tag gives empty
// text.
TEST(FscUtilXml, ExtractElementContent) {
  struct Caso {
    std::string xml, tag;
    bool inteiro;
    std::string esperado;
  } casos[] = {
      {"<a><retX>v</retX></a>", "retX", false, "v"},
      {"<a><RETX k=\"1\">v</retx></a>", "retX", false, "v"},                  // any letter case
      {"<ns2:retX xmlns:ns2=\"u\" a=\"1\">v</ns2:retX>", "retX", false, "v"},  // prefixed
      {"<NS2:retX>v</NS2:retX>", "retx", false, "v"},
      {"<a>v</a>", "retX", false, ""},
      {"<retX>v", "retX", false, ""},                                           // no end
      {"<retX></retX>", "retX", false, ""},
      {"<retXY>v</retXY>", "retX", false, "v"},  // a longer name beginning with the tag matches
      {"<a><retX b=\"1\">v</retX></a>", "retX", true, "<retX b=\"1\">v</retX>"},
      {"<ns2:retX a=\"1\">v</ns2:retX>", "retX", true, "<ns2:retX a=\"1\">v</ns2:retX>"},
      {"<retX>v</retY>", "retX", true, ""},
      {"<a>v</a>", "retX", true, ""},
      {kSoap, "soap:Body", false,
       "<nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeConsultaProtocolo4\">"
       "<retConsSitNFe versao=\"4.00\"><cStat>100</cStat></retConsSitNFe></nfeResultMsg>"},
      {kSoap, "retConsSitNFe", true, "<retConsSitNFe versao=\"4.00\"><cStat>100</cStat></retConsSitNFe>"},
      {"<x>Ação</x><ns2:y>é</ns2:y>", "y", false, "é"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(ExtrairConteudoTag(c.xml, c.tag, c.inteiro), c.esperado) << c.xml << " / " << c.tag;

  // Names are tried in order. One that is absent, or whose content is blank after trimming, is
  // skipped, and the result is trimmed, giving '100'.
  EXPECT_EQ(ExtrairPrimeiraTag({"nada", "vazio", "cStat"}, "<vazio> </vazio><cStat> 100 </cStat>", false),
            "100");
  EXPECT_EQ(ExtrairPrimeiraTag({"nada", "outra"}, kSoap, false), "");
}

// Only the bare start tag <b> counts, and only the first one. Case matters unless the flag is set,
// and with no end tag the content runs to the end of the text.
TEST(FscUtilXml, ExtractSimpleContent) {
  struct Caso {
    std::string xml, tag;
    bool ignorar;
    std::string esperado;
  } casos[] = {
      {"<a><b>1</b><b>2</b></a>", "b", false, "1"},
      {"<a><B>1</B></a>", "b", false, ""},
      {"<a><B>1</b></a>", "b", true, "1"},
      {"<a><b>resto", "b", false, "resto"},  // no end tag: to the end of the text
      {"<a><b x=\"1\">1</b></a>", "b", false, ""},  // only the bare start tag counts
  };
  for (const auto& c : casos)
    EXPECT_EQ(ExtrairConteudoTagSimples(c.xml, c.tag, c.ignorar), c.esperado) << c.xml;
}

// Decoding handles the five predefined entities, &#39; and named accented letters, one level deep,
// and leaves unknown or unterminated ones as written. Encoding escapes < > & " and writes the
// apostrophe as &#39;. The third flag treats the input as 8-bit text and gives UTF-8, so Jos\xE9
// becomes José.
TEST(FscUtilXml, Entities) {
  struct Caso {
    std::string entrada;
    bool decodificar, deUtf8;
    std::string esperado;
  } casos[] = {
      {"&lt;a&gt; &amp; &quot;x&quot; &#39;&apos;", true, false, "<a> & \"x\" ''"},
      {"&ccedil;&atilde;o &Eacute; &uuml;&Uuml; &ocirc;&Otilde;", true, false, "ção É üÜ ôÕ"},
      {"A &amp;lt; B", true, false, "A &lt; B"},  // one level of entities only
      {"&nbsp; & &amp", true, false, "&nbsp; & &amp"},
      {"Jos\xE9 &amp;", true, true, "José &"},
      {"<a href='x'>&\"é", false, true, "&lt;a href=&#39;x&#39;&gt;&amp;&quot;é"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(ConverterEntidadesXml(c.entrada, c.decodificar, c.deUtf8), c.esperado) << c.entrada;
  const std::string texto = "R&D <ltda> \"Pão\" d'água";
  // Encoding then decoding gives back the original text.
  EXPECT_EQ(ConverterEntidadesXml(ConverterEntidadesXml(texto, false, false), true, false), texto);
  std::string lido;
  // libxml2 reads the encoded text back unchanged, both inside an attribute quoted with
  // apostrophes and as element content.
  ASSERT_TRUE(BemFormado("<a t='" + ConverterEntidadesXml(texto, false, false) + "'>" +
                         ConverterEntidadesXml(texto, false, false) + "</a>", &lido));
  EXPECT_EQ(lido, texto);
}

// Only an encoding named in a declaration near the start counts, in either letter case; the words
// in element text, or a declaration after a long comment, do not.
TEST(FscUtilXml, Declarations) {
  struct Caso {
    std::string xml;
    bool utf8;
  } casos[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", true},
      {"<?xml version='1.0' encoding='utf-8'?><a/>", true},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", false},
      {"<a>utf-8 encoding</a>", false},
      {"<a/>", false},
      {"<!-- um comentário bem longo antes -->  <?xml encoding=\"UTF-8\"?>", false},  // beyond 50
  };
  for (const auto& c : casos) EXPECT_EQ(CabecalhoIndicaUTF8(c.xml), c.utf8) << c.xml;

  // The declaration is found even after leading text but needs its closing '?>'.
  // AcrescentarCabecalhoXml adds the given declaration only when the text has none, and it rejects
  // 'xml' and a bare '<?xml', returning the text unchanged.
  EXPECT_EQ(LerCabecalhoXml("x<?xml version=\"1.0\"?><a/>"), "<?xml version=\"1.0\"?>");
  EXPECT_EQ(LerCabecalhoXml("<?xml version=\"1.0\"<a/>"), "");
  EXPECT_EQ(LerCabecalhoXml("<a/>"), "");
  EXPECT_EQ(RemoverCabecalhoXml("<?xml version=\"1.0\"?><a/>"), "<a/>");
  EXPECT_EQ(RemoverCabecalhoXml("<a/>"), "<a/>");
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  EXPECT_EQ(AcrescentarCabecalhoXml("<a/>", decl), decl + "<a/>");
  EXPECT_EQ(AcrescentarCabecalhoXml(decl + "<a/>", "<?xml version=\"1.1\"?>"), decl + "<a/>");
  EXPECT_EQ(AcrescentarCabecalhoXml("<a/>", "xml"), "<a/>");
  EXPECT_EQ(AcrescentarCabecalhoXml("<a/>", "<?xml"), "<a/>");

  // XmlParaTextoNativo drops the declaration. In a declared UTF-8 document, a byte that starts no
  // valid sequence is converted on its own, while the valid letters around it are kept.
  EXPECT_EQ(XmlParaTextoNativo(decl + "<a>ç</a>"), "<a>ç</a>");
  EXPECT_EQ(XmlParaTextoNativo("<a>ç</a>"), "<a>ç</a>");
  // A declared UTF-8 document with one stray byte keeps its valid accented letters.
  EXPECT_EQ(XmlParaTextoNativo(decl + "<a>Comércio\x96Ltda São</a>"), "<a>Comércio–Ltda São</a>");
}

// GarantirXmlUTF8 always puts the UTF-8 declaration first. 8-bit text and ISO-8859-1 documents are
// converted, a byte-order mark is dropped, and an existing declaration is replaced while what
// follows it is kept. A stylesheet instruction is not mistaken for a declaration.
TEST(FscUtilXml, EnsureUtf8Declaration) {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  struct Caso {
    std::string entrada, esperado;
  } casos[] = {
      {decl + "<a>ç</a>", decl + "<a>ç</a>"},
      {"<a>ç</a>", decl + "<a>ç</a>"},
      {"<a>\xE7</a>", decl + "<a>ç</a>"},  // 8-bit text without a declaration
      // Another encoding's declaration is replaced, never left beside the new one.
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE7</a>", decl + "<a>ç</a>"},
      {"<?xml version=\"1.0\"?>\n<a>ç</a>", decl + "\n<a>ç</a>"},
      {"\xEF\xBB\xBF<a>ç</a>", decl + "<a>ç</a>"},
      {"<?xml-stylesheet href=\"s.xsl\"?><a/>", decl + "<?xml-stylesheet href=\"s.xsl\"?><a/>"},
  };
  for (const auto& c : casos) {
    const std::string r = GarantirXmlUTF8(c.entrada);
    EXPECT_EQ(r, c.esperado) << c.entrada;
    // Every result must also parse with libxml2.
    EXPECT_TRUE(BemFormado(r)) << r;
  }
}

// Both formats are recognised from the data, and a gzip file of two members yields both contents
// joined.
TEST(FscUtilDescompactar, GzipAndZlibMadeByTheStandardTools) {
  const std::string original = LerArquivo(DataDir("core") / "util-nfe.xml");
  const std::string gz = LerArquivo(DataDir("core") / "util-nfe.xml.gz");    // gzip -9
  const std::string zl = LerArquivo(DataDir("core") / "util-nfe.xml.zlib");  // python zlib
  EXPECT_EQ(DescompactarTexto(gz), original);
  EXPECT_EQ(DescompactarTexto(zl), original);
  EXPECT_EQ(DescompactarTexto(LerArquivo(DataDir("core") / "util-dois-membros.gz")),
            original + "segundo membro\n");

  // Cut anywhere before the end: an error, never a silent partial result.
  for (const std::string* dados : {&gz, &zl}) {
    // The cuts are the last byte, the last four bytes (the whole zlib Adler-32 trailer, half of
    // the gzip trailer), half the data, and everything after the first ten bytes.
    for (std::size_t n : {dados->size() - 1, dados->size() - 4, dados->size() / 2, std::size_t{10}})
      EXPECT_THROW(DescompactarTexto(dados->substr(0, n)), Exception) << n;
  }
  std::string estragado = zl;
  // Flipping bits of one byte inside the compressed data must raise, not return wrong text.
  estragado[20] = static_cast<char>(estragado[20] ^ 0x55);
  EXPECT_THROW(DescompactarTexto(estragado), Exception);
  EXPECT_THROW(DescompactarTexto("\x1F\x8B"), Exception);  // shorter than four bytes
  EXPECT_THROW(DescompactarTexto("não compactado"), Exception);
}

// The default cap is 64 MiB. This input inflates to one byte more, so it must fail, and the
// message names the cap.
TEST(FscUtilDescompactar, OutputIsCapped) {
  // 64 MiB + 1 zero bytes, compressed by python zlib.
  const std::string bomba = LerArquivo(DataDir("core") / "util-zeros-65MiB.zlib");
  try {
    DescompactarTexto(bomba);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("64 MiB"), std::string::npos) << e.Message();
  }
}
