// The DOM, schema-cache and digital-signature stand-ins and the signing core under them:
// signatures they make are checked by xmlsec1, outside XML is never allowed to reach files or
// the network, and schema errors come from the validator.

#include <filesystem>
#include <iostream>
#include <memory>

#include "core/fcSignature.h"
#include "platform/wincompat/xmldom.h"
#include "tests/platform/xmlChaveTeste.h"
#include "tests/support/TestSupport.h"

namespace fiscorra::platform {
namespace {

using test::Aspas;
using test::GravarArquivo;
using test::LerArquivo;
using test::RunCommand;

// Binds the ds prefix to the XML-DSig namespace. It is set as SelectionNamespaces so XPath queries
// such as .//ds:Signature resolve, since unprefixed names match no namespace.
constexpr const char* kDs = "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"";

class XmlDomTest : public ::testing::Test {
protected:
  // The key pair behind every signature here is made by the openssl command, so the tests skip
  // without it.
  void SetUp() override { FSC_REQUIRE_TOOL("openssl"); }

  // Signs the template found at ds:Signature, as the MSXML back-end does.
  static std::string AssinarDocumento(const std::string& xml) {
    // preserveWhiteSpace keeps the blanks and the newline inside the template document, so they
    // are signed as written and xmlsec1 sees the same bytes.
    DOMDocument50 doc;
    doc.async = false;
    doc.preserveWhiteSpace = true;
    EXPECT_TRUE(doc.loadXML(xml)) << doc.parseError().reason;
    doc.setProperty("SelectionNamespaces", kDs);
    MXDigitalSignature50 ds;
    // Binds the signature object to the template found by XPath; signature() is null if the query
    // found nothing.
    ds.setSignature(&doc, doc.selectSingleNode(".//ds:Signature"));
    EXPECT_NE(ds.signature(), nullptr);
    // Builds a key from a callback that signs the bytes it is given with the test pair's private
    // key. Sha256 and Sha512 map to their EVP digests and any other value maps to SHA-1. The
    // certificate's DER goes with the key so that signing with CERTIFICATES can embed it in
    // KeyInfo.
    auto chave = ds.createKeyFromSigner(
        [](std::string_view d, AlgoritmoDigest a) {
          return test::ParDeChavesTeste::Obter().Assinar(
              d, a == AlgoritmoDigest::Sha256   ? EVP_sha256()
                 : a == AlgoritmoDigest::Sha512 ? EVP_sha512()
                                                : EVP_sha1());
        },
        test::ParDeChavesTeste::Obter().DER());
    EXPECT_NE(ds.sign(chave, MXDigitalSignature50::CERTIFICATES), nullptr);
    // Returns the serialised document with the filled-in signature.
    return doc.xml();
  }

  // Writes the document to a temporary directory and runs xmlsec1 on it, with the test certificate
  // as the verifying key. It returns the command's exit status, 0 when the signature checks out,
  // and puts the command's output in saida.
  static int XmlSec(const std::string& xml, const std::string& idAttr, std::string* saida) {
    test::TempDir d;
    GravarArquivo(d / "a.xml", xml);
    // --id-attr:Id with urn:teste:inf registers the Id attribute of inf in that namespace as an
    // ID, so a #ID1 reference resolves. An empty idAttr leaves the option out for the
    // whole-document reference.
    return RunCommand("xmlsec1 --verify --pubkey-cert-pem " + Aspas(test::ParDeChavesTeste::Obter().CertPem()) +
                          (idAttr.empty() ? "" : " --id-attr:Id " + idAttr) + " " +
                          Aspas((d / "a.xml").string()),
                      saida);
  }

};

// Root element in urn:teste holding inf with the given Id, followed by the signature template for
// that Id. inf carries an escaped ampersand, an empty element, whitespace and a non-ASCII
// character, all of which must canonicalise the same way for the signer and for xmlsec1.
std::string DocumentoComModelo(core::TSSLDgst dgst, const std::string& id = "ID1") {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><raiz xmlns=\"urn:teste\">"
                    "<inf Id=\"" + id + "\" versao=\"1.00\"><a>x &amp; y</a><b/>\n  <c>ç</c></inf>";
  return xml + core::ModeloElementoAssinatura(id, false, "", dgst) + "</raiz>";
}

TEST_F(XmlDomTest, SignaturesMadeForEachDigestAreAcceptedByXmlSec) {
  FSC_REQUIRE_TOOL("xmlsec1");
  for (auto dgst : {core::TSSLDgst::dgstSHA1, core::TSSLDgst::dgstSHA256,
                    core::TSSLDgst::dgstSHA512}) {
    SCOPED_TRACE(static_cast<int>(dgst));
    std::string assinado = AssinarDocumento(DocumentoComModelo(dgst));
    // The embedded certificate must be the test pair's, in base64 right after the X509Certificate
    // opening tag.
    EXPECT_NE(assinado.find("<X509Certificate>" + ParaBase64(test::ParDeChavesTeste::Obter().DER())), std::string::npos);
    std::string saida;
    EXPECT_EQ(XmlSec(assinado, "urn:teste:inf", &saida), 0) << saida << assinado;
  }
}

TEST_F(XmlDomTest, AnEmptyReferenceSignsTheWholeDocumentWithoutTheSignature) {
  FSC_REQUIRE_TOOL("xmlsec1");
  // The comment and processing instruction sit inside the document, so the whole-document
  // reference must handle them as xmlsec1 does.
  std::string xml = "<raiz><x>1</x><!-- fora --><?pi y?>" +
                    core::ModeloElementoAssinatura("", true, "", core::TSSLDgst::dgstSHA1) +
                    "</raiz>";
  std::string assinado = AssinarDocumento(xml);
  std::string saida;
  EXPECT_EQ(XmlSec(assinado, "", &saida), 0) << saida << assinado;
}

TEST_F(XmlDomTest, VerifyRejectsADocumentChangedAfterSigning) {
  std::string assinado = AssinarDocumento(DocumentoComModelo(core::TSSLDgst::dgstSHA1));
  // Reloads the text, builds the key from the certificate embedded under the signature node, and
  // verifies; verify signals failure by throwing std::runtime_error.
  auto verificar = [](const std::string& xml) {
    DOMDocument50 doc;
    doc.preserveWhiteSpace = true;
    EXPECT_TRUE(doc.loadXML(xml));
    doc.setProperty("SelectionNamespaces", kDs);
    MXDigitalSignature50 ds;
    ds.setSignature(&doc, doc.selectSingleNode(".//ds:Signature"));
    auto chave = ds.createKeyFromNode(
        doc.selectSingleNode(".//ds:KeyInfo/ds:X509Data/ds:X509Certificate", ds.signature()));
    EXPECT_NE(chave, nullptr);
    ds.verify(chave);
  };
  EXPECT_NO_THROW(verificar(assinado));
  std::string alterado = assinado;
  // "x &amp; y" is 9 characters long; swapping y for z changes the signed content, so its digest
  // no longer matches.
  alterado.replace(alterado.find("x &amp; y"), 9, "x &amp; z");
  EXPECT_THROW(verificar(alterado), std::runtime_error);
  // A signature value that does not belong to the SignedInfo.
  std::string outro = assinado;
  // "<SignatureValue>" is 16 characters, so +20 lands on the fifth character of the value.
  // Swapping A and B keeps it base64 but makes it a different signature.
  auto p = outro.find("<SignatureValue>") + 20;
  outro[p] = outro[p] == 'A' ? 'B' : 'A';
  EXPECT_THROW(verificar(outro), std::runtime_error);
}

// Wraps LerXmlSeguro, which is also called with one argument elsewhere, into the two-argument
// signature LerXmlParaConsulta has, so both fit in one list of function pointers.
DocXml LerXmlSeguroComBrancos(std::string_view xml, ErroDeLeituraXml* erro) {
  return LerXmlSeguro(xml, erro);
}

TEST(XmlSeguro, ExternalEntitiesAndDtdsAreNeverFetched) {
  test::TempDir d;
  // The file a leaked entity would expand to; SEGREDO in any output would show that an external
  // resource was read.
  GravarArquivo(d / "segredo.txt", "SEGREDO");
  const std::string url = "file://" + (d / "segredo.txt").string();
  // An external general entity, an external DTD subset, an external parameter entity, and a DTD
  // fetched over HTTP on loopback.
  for (const std::string& xml : {
           "<!DOCTYPE a [<!ENTITY x SYSTEM \"" + url + "\">]><a>&x;</a>",
           "<!DOCTYPE a SYSTEM \"" + url + "\"><a>1</a>",
           "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]><a>1</a>",
           std::string("<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/x.dtd\"><a>1</a>")}) {
    SCOPED_TRACE(xml);
    for (const auto ler : {&LerXmlSeguroComBrancos, &LerXmlParaConsulta}) {
      DocXml doc = ler(xml, nullptr);
      // Refusing the document is acceptable; only a document that was read must be free of the
      // file's content.
      if (!doc) continue;
      std::string texto = SerializarDocumento(doc.get(), false);
      EXPECT_EQ(texto.find("SEGREDO"), std::string::npos);
      std::string canonico;
      // The canonical form is checked only when canonicalisation succeeds.
      if (CanonizarSubarvore(doc.get(), nullptr, nullptr, canonico)) {
        EXPECT_EQ(canonico.find("SEGREDO"), std::string::npos);
      }
    }
  }
}

// The well-formedness check, the tree and the read-only tree are one reading of the text: they
// agree on what is well-formed and where it breaks, and the two trees hold the same content.
TEST(XmlSeguro, TheThreeReadingsAgreeOnTheText) {
  struct Caso {
    std::string xml;
    bool bem;
  };
  const Caso casos[] = {
      {"", false},
      {"<a/>", true},
      {"<a>", false},
      {"<a>\n<b></a>", false},
      // UTF-8 whatever the declaration names; bytes that are not UTF-8 break it.
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3\xA9</a>", true},
      {"<a>\xE9</a>", false},
      {"\xEF\xBB\xBF<a>1</a>", true},
      // Short and long texts, blanks between elements, attributes, CDATA and references.
      {"<r xmlns=\"urn:x\">\n  <v a=\"1\" b='x&amp;y'>12</v>\n  <t>uma descri\xC3\xA7\xC3\xA3o longa o "
       "bastante</t><c><![CDATA[<1>]]></c><e>&#65;&lt;</e><!--n--></r>",
       true},
      {"<a>1</a><b/>", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.xml);
    // Each reading gets its own error record so that their codes and lines can be compared.
    ErroDeLeituraXml e1, e2, e3;
    const bool bem = XmlBemFormado(c.xml, &e1);
    DocXml arvore = LerXmlSeguro(c.xml, &e2);
    DocXml consulta = LerXmlParaConsulta(c.xml, &e3);
    EXPECT_EQ(bem, c.bem);
    EXPECT_EQ(!!arvore, c.bem);
    EXPECT_EQ(!!consulta, c.bem);
    // All three readings must agree on the code and the line, with code 0 exactly for well-formed
    // text and a message otherwise.
    EXPECT_EQ(e1.codigo, e2.codigo);
    EXPECT_EQ(e1.codigo, e3.codigo);
    EXPECT_EQ(e1.linha, e2.linha);
    EXPECT_EQ(e1.linha, e3.linha);
    EXPECT_EQ(c.bem, e1.codigo == 0);
    if (!c.bem) {
      EXPECT_FALSE(e1.mensagem.empty());
    }
    // Both trees must serialise and canonicalise to the same bytes.
    if (arvore && consulta) {
      EXPECT_EQ(SerializarDocumento(arvore.get(), false),
                SerializarDocumento(consulta.get(), false));
      std::string a, b;
      EXPECT_TRUE(CanonizarSubarvore(arvore.get(), nullptr, nullptr, a));
      EXPECT_TRUE(CanonizarSubarvore(consulta.get(), nullptr, nullptr, b));
      EXPECT_EQ(a, b);
    }
  }
}

TEST(XmlSeguro, ParseErrorsCarryTheParsersMessageAndPosition) {
  DOMDocument50 doc;
  // <b> is still open when </a> comes on the second line, so the reported line is 2; an empty
  // string fails as well.
  EXPECT_FALSE(doc.loadXML("<a>\n<b></a>"));
  EXPECT_NE(doc.parseError().errorCode, 0);
  EXPECT_EQ(doc.parseError().line, 2);
  EXPECT_FALSE(doc.parseError().reason.empty());
  EXPECT_FALSE(doc.loadXML(""));
  EXPECT_NE(doc.parseError().errorCode, 0);
}

TEST(XmlCanonico, ASubtreeCarriesTheNamespacesInScopeAndLeavesTheExcludedPartOut) {
  // Canonicalises i while excluding s. The default and p declarations of r are written on i,
  // attributes sort as Id, a, b by byte order, and the empty e becomes a start and an end tag.
  // Both s and z are left out.
  DocXml doc = LerXmlSeguro(
      "<r xmlns=\"urn:a\" xmlns:p=\"urn:p\"><i Id=\"1\" b='2' a=\"1\"><e/><s>x</s></i><z/></r>");
  ASSERT_TRUE(doc);
  xmlNodePtr i = DescendenteChamado(xmlDocGetRootElement(doc.get()), "i");
  std::string c;
  ASSERT_TRUE(CanonizarSubarvore(doc.get(), i, DescendenteChamado(i, "s"), c));
  EXPECT_EQ(c, "<i xmlns=\"urn:a\" xmlns:p=\"urn:p\" Id=\"1\" a=\"1\" b=\"2\"><e></e></i>");
}

// The canonical form written straight from the tree must be libxml2's, byte for byte, for
// every element it takes on; what it leaves to libxml2 it must refuse rather than get wrong.
void CompararCanonicos(xmlDocPtr doc, std::size_t limite, int& comparados, int& deixados) {
  // Walks elements from the root and stops after limite of them by setting parar.
  // CanonizarElemento appends its form to the string it is given, so "antes" must become "antes"
  // plus libxml2's form of the same element, or stay untouched when it declines. The counts go
  // into comparados and deixados by reference, so callers can add them up over several documents.
  int vistos = 0;
  PercorrerElementos(xmlDocGetRootElement(doc), [&](xmlNodePtr no, bool& parar) {
    if (static_cast<std::size_t>(++vistos) > limite) {
      parar = true;
      return false;
    }
    std::string proprio = "antes";
    if (!CanonizarElemento(no, proprio)) {
      EXPECT_EQ(proprio, "antes");  // untouched when left to libxml2
      ++deixados;
      return true;
    }
    std::string libxml2;
    EXPECT_TRUE(CanonizarSubarvore(doc, no, nullptr, libxml2));
    EXPECT_EQ(proprio, "antes" + libxml2) << "element " << reinterpret_cast<const char*>(no->name);
    ++comparados;
    return true;
  });
}

TEST(XmlCanonico, TheDirectFormOfAnElementIsLibxml2sForEveryElement) {
  // Character references keep tab, line feed and carriage return in attribute values, which XML
  // would otherwise normalise to spaces.
  const std::string tab = "&#9;", lf = "&#10;", cr = "&#13;";
  const struct {
    const char* caso;
    std::string xml;
    int deixados = 0;  // elements left to libxml2
  } casos[] = {
      {"defaults changed and undeclared",
       "<a xmlns=\"urn:x\"><b xmlns=\"urn:y\"><c xmlns=\"\"><d/></c></b><e xmlns=\"urn:x\"/></a>"},
      {"undeclaring a default never declared", "<a><b xmlns=\"\"><c/></b></a>"},
      {"prefixes, attribute order by namespace then name",
       "<p:a xmlns:p=\"http://p\" xmlns:q=\"http://q\"><q:b p:at=\"1\" at=\"2\" q:z=\"3\" "
       "q:at=\"4\" b=\"5\" xmlns:r=\"http://a\" r:zz=\"6\"/></p:a>"},
      {"a prefix declared again, the same and another URI",
       "<a xmlns:p=\"http://p\"><b xmlns:p=\"http://p\"><p:c xmlns:p=\"http://p2\"/></b></a>"},
      {"attribute values escaped",
       "<a b=\"&quot;&amp;&lt;" + tab + lf + cr + "&gt;'\" c='\"'/>"},
      {"text escaped, CDATA as text",
       "<a>&amp;&lt;&gt;" + cr + "\"x\"\n\t<![CDATA[<&>]]>é€\xF0\x9F\x98\x80</a>"},
      {"comments left out, processing instructions kept",
       "<a><!-- c --><?pi data  x?><?pi2?><b><!--x--></b></a>"},
      {"xml: attributes inside the subtree (b would inherit xml:lang)",
       "<a xml:lang=\"pt\"><b xml:space=\"preserve\"/></a>", 1},
      {"an NF-e as signed",
       "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"NFe1\">"
       "<ide><cUF>35</cUF></ide></infNFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"
       "<SignedInfo><CanonicalizationMethod Algorithm=\"x\"/></SignedInfo></Signature></NFe>"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    DocXml doc = LerXmlSeguro(c.xml);
    ASSERT_TRUE(doc);
    int comparados = 0, deixados = 0;
    // The limit of 1000 exceeds every case's size, so every element is visited; each case must
    // decline exactly its expected count, none unless given.
    CompararCanonicos(doc.get(), 1000, comparados, deixados);
    EXPECT_GT(comparados, 0);
    EXPECT_EQ(deixados, c.deixados);
  }
}

TEST(XmlCanonico, WhatTheDirectFormLeavesToLibxml2) {
  const struct {
    const char* caso;
    const char* xml;
    const char* elemento;
  } casos[] = {
      {"xml: attribute the apex would inherit", "<r xml:lang=\"pt\"><a/></r>", "a"},
      {"relative namespace URI", "<a xmlns=\"relativo\"><b/></a>", "a"},
      {"namespace URI that is no URI", "<a xmlns=\"http://www:x.br/nfe\"><b/></a>", "a"},
      {"relative namespace URI above the element", "<r xmlns=\"relativo\"><a/></r>", "a"},
      {"namespace URI that is no URI anywhere in the document",
       "<r><a/><z xmlns:p=\"http://www:x\"/></r>", "a"},
      {"entity reference kept in the tree", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "a"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    DocXml doc = LerXmlSeguro(c.xml);
    ASSERT_TRUE(doc);
    std::string s = "x";
    // DescendenteChamado picks the named element; declining must leave the string "x" untouched.
    EXPECT_FALSE(CanonizarElemento(DescendenteChamado(xmlDocGetRootElement(doc.get()), c.elemento), s));
    EXPECT_EQ(s, "x");
  }
}

TEST(XmlCanonico, TheDirectFormIsLibxml2sOnEveryXmlFixtureAndFuzzInput) {
  int comparados = 0, deixados = 0, arquivos = 0;
  const std::filesystem::path testes(FSC_TESTS_DIR);
  std::vector<std::filesystem::path> lista;
  // Gathers every regular file of at most 1 MiB (1u << 20 bytes) under the tests directory and the
  // sibling fuzz directory; files that do not parse are skipped below.
  for (const auto& pasta : {testes, testes.parent_path() / "fuzz"})
    for (const auto& e : std::filesystem::recursive_directory_iterator(pasta))
      if (e.is_regular_file() && e.file_size() <= (1u << 20)) lista.push_back(e.path());
  for (const auto& e : lista) {
    DocXml doc = LerXmlSeguro(LerArquivo(e));
    if (!doc) continue;
    SCOPED_TRACE(e.string());
    ++arquivos;
    // At most 150 elements of each file are compared.
    CompararCanonicos(doc.get(), 150, comparados, deixados);
  }
  // The lower bounds on files and elements keep the test from passing on an empty or near-empty
  // input set.
  EXPECT_GT(arquivos, 5);
  EXPECT_GT(comparados, 1000);
  std::cout << arquivos << " files, " << comparados << " elements compared, " << deixados
            << " left to libxml2\n";
}

// The forms written as a document is read must be libxml2's canonical forms of the same
// elements in the whole tree, with the Ids inside them; what the writing does not take on must
// leave the whole tree. Every element at depth 1 to 6 is chosen in turn.
struct Comparacao {
  // formas counts forms checked against libxml2; inteiras counts depths that had target elements
  // yet were read as a whole tree.
  int formas = 0, inteiras = 0;
};

// Counts the element itself and each element ancestor up to the document node, so the root is 1
// and b in <r><a><b/></a></r> is 3.
int Profundidade(xmlNodePtr no) {
  int p = 0;
  for (; no && no->type == XML_ELEMENT_NODE; no = no->parent) ++p;
  return p;
}

// Reads the text whole once as the reference. For each depth from 1 to 6 it reads the text again
// with LerXmlCanonizando choosing the elements at that depth. The forms returned, in document
// order, are compared with libxml2's canonical forms of the same elements in the reference tree.
void CompararFormasLidas(const std::string& texto, Comparacao& r) {
  DocXml inteiro = LerXmlSeguro(texto);
  if (!inteiro) return;
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE("depth " + std::to_string(k));
    std::vector<xmlNodePtr> alvos;
    std::vector<std::string> ids;
    // Collects the targets at depth k in document order, plus the values of Id, ID or id
    // attributes on deeper elements, which all lie inside some target.
    PercorrerElementos(xmlDocGetRootElement(inteiro.get()), [&](xmlNodePtr no, bool&) {
      if (Profundidade(no) == k) alvos.push_back(no);
      if (Profundidade(no) > k)
        for (xmlAttrPtr a = no->properties; a; a = a->next) {
          const std::string n = reinterpret_cast<const char*>(a->name);
          if (n == "Id" || n == "ID" || n == "id") ids.push_back(AtributoDoNo(no, n));
        }
      return true;
    });
    FormasCanonicas formas;
    // A leftover entry checks that the reading replaces ids rather than appending to it.
    formas.ids.push_back("lixo de antes");
    DocXml lido = LerXmlCanonizando(
        texto, nullptr, [&](xmlNodePtr no) { return Profundidade(no) == k; }, formas);
    ASSERT_TRUE(lido);
    // No forms means the reading declined the choice and must give the same tree as the plain
    // reading. A depth with no elements is not counted as whole.
    if (formas.formas.empty()) {
      // Read whole: the same tree as the plain reading.
      EXPECT_TRUE(formas.ids.empty());
      EXPECT_EQ(SerializarDocumento(lido.get(), false), SerializarDocumento(inteiro.get(), false));
      if (!alvos.empty()) ++r.inteiras;
      continue;
    }
    ASSERT_EQ(formas.formas.size(), alvos.size());
    for (std::size_t i = 0; i < alvos.size(); ++i) {
      const auto& [no, forma] = formas.formas[i];
      EXPECT_STREQ(reinterpret_cast<const char*>(no->name),
                   reinterpret_cast<const char*>(alvos[i]->name));
      // A chosen element in the read tree has no element children; only its form holds them.
      EXPECT_EQ(no->children == nullptr || no->children->type != XML_ELEMENT_NODE, true);
      EXPECT_EQ(formas.De(no), &forma);
      EXPECT_TRUE(formas.Dentro(xmlDocGetRootElement(lido.get())) || k == 1);
      std::string libxml2;
      EXPECT_TRUE(CanonizarSubarvore(inteiro.get(), alvos[i], nullptr, libxml2));
      EXPECT_EQ(forma, libxml2) << "element " << reinterpret_cast<const char*>(no->name);
      ++r.formas;
    }
    // The ids gathered must be exactly the Id values inside the chosen elements, in document
    // order.
    EXPECT_EQ(formas.ids, ids);
  }
}

TEST(XmlCanonico, FormsWrittenWhileReadingAreLibxml2s) {
  const std::string tab = "&#9;", lf = "&#10;", cr = "&#13;";
  const struct {
    const char* caso;
    std::string xml;
    bool inteira;  // the writing does not take on some choice: read as a whole tree
  } casos[] = {
      {"defaults changed and undeclared",
       "<r><a xmlns=\"urn:x\"><b xmlns=\"urn:y\"><c xmlns=\"\"><d/></c></b><e xmlns=\"urn:x\"/></a></r>",
       false},
      {"prefixes, attribute order by namespace then name",
       "<p:a xmlns:p=\"http://p\" xmlns:q=\"http://q\"><q:b p:at=\"1\" at=\"2\" q:z=\"3\" "
       "q:at=\"4\" b=\"5\" xmlns:r=\"http://a\" r:zz=\"6\"><r:c r:x=\"1\" Id=\"i\"/></q:b></p:a>",
       false},
      {"a prefix declared again, the same and another URI",
       "<a xmlns:p=\"http://p\"><b xmlns:p=\"http://p\"><p:c xmlns:p=\"http://p2\"><p:d/></p:c></b></a>",
       false},
      {"attribute values escaped and decoded",
       "<r><a b=\"&quot;&amp;&lt;" + tab + lf + cr + "&gt;'&#38;&#x26;\" c='\"' d=\"1\n\t2\">"
       "<e Id=\"x&amp;y\"/></a></r>",
       false},
      {"text escaped, CDATA as text, line ends",
       "<r><a>&amp;&lt;&gt;" + cr + "\"x\"\r\n\t<![CDATA[<&>]]>é€\xF0\x9F\x98\x80\r<b>z</b></a></r>",
       false},
      {"comments left out, processing instructions kept",
       "<r><a><!-- c --><?pi data  x?><?pi2?><b><!--x--></b></a><!--fora--></r>", false},
      {"xml: attributes inside the subtree", "<r><a><b xml:space=\"preserve\">t</b></a></r>", false},
      {"xml: attribute the chosen element would inherit", "<r xml:lang=\"pt\"><a><b/></a></r>", true},
      {"a DTD", "<!DOCTYPE r><r><a><b/></a></r>", true},
      {"an entity reference", "<!DOCTYPE r [<!ENTITY e \"x\">]><r><a>&e;<b/></a></r>", true},
      {"a relative namespace URI inside", "<r><a><b xmlns=\"relativo\"/></a></r>", true},
      {"a relative namespace URI outside", "<r><a><b/></a><z xmlns=\"relativo\"/></r>", true},
      {"an NF-e as signed",
       "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe versao=\"4.00\" "
       "Id=\"NFe1\"><ide><cUF>35</cUF></ide></infNFe><Signature "
       "xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><CanonicalizationMethod "
       "Algorithm=\"x\"/></SignedInfo></Signature></NFe><protNFe><infProt Id=\"P1\"/></protNFe>"
       "</nfeProc>",
       false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Comparacao r;
    CompararFormasLidas(c.xml, r);
    // A case expects a whole reading at some depth exactly when marked inteira; the others must
    // yield at least one form.
    EXPECT_EQ(r.inteiras > 0, c.inteira);
    if (!c.inteira) {
      EXPECT_GT(r.formas, 0);
    }
  }
  // Not well-formed: no tree, no forms, the parser's error.
  FormasCanonicas formas;
  ErroDeLeituraXml erro;
  // On malformed text the reading returns no tree, adds no form and fills in the error code.
  EXPECT_FALSE(LerXmlCanonizando("<r><a><b></a></r>", &erro, [](xmlNodePtr) { return true; }, formas));
  EXPECT_TRUE(formas.formas.empty());
  EXPECT_NE(erro.codigo, 0);
}

TEST(XmlCanonico, FormsWrittenWhileReadingOnEveryXmlFixtureAndFuzzInput) {
  const std::filesystem::path testes(FSC_TESTS_DIR);
  Comparacao r;
  int arquivos = 0;
  for (const auto& pasta : {testes, testes.parent_path() / "fuzz"})
    for (const auto& e : std::filesystem::recursive_directory_iterator(pasta)) {
      // Files over 256 KiB (1u << 18) and text that is not well-formed are skipped.
      if (!e.is_regular_file() || e.file_size() > (1u << 18)) continue;
      const std::string texto = LerArquivo(e.path());
      if (!XmlBemFormado(texto)) continue;
      SCOPED_TRACE(e.path().string());
      ++arquivos;
      CompararFormasLidas(texto, r);
    }
  EXPECT_GT(arquivos, 5);
  // At least 500 forms must have been compared over all files.
  EXPECT_GT(r.formas, 500);
  std::cout << arquivos << " files, " << r.formas << " forms compared, " << r.inteiras
            << " readings left whole\n";
}

TEST(XmlDom, SchemaCacheValidatesByTheRootNamespace) {
  test::TempDir d;
  GravarArquivo(d / "s.xsd",
                "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:t\" "
                "elementFormDefault=\"qualified\"><xs:element name=\"a\" type=\"xs:int\"/></xs:schema>");
  GravarArquivo(d / "ruim.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><x");
  // Schemas are added per namespace; adding a second, unparsable schema for urn:t makes add throw.
  auto cache = std::make_shared<XMLSchemaCache50>();
  cache->add("urn:t", (d / "s.xsd").string());
  EXPECT_THROW(cache->add("urn:t", (d / "ruim.xsd").string()), std::runtime_error);
  DOMDocument50 doc;
  doc.schemas = cache;
  ASSERT_TRUE(doc.loadXML("<a xmlns=\"urn:t\">12</a>"));
  // validate picks the schema by the root's namespace. 12 is a valid xs:int; doze is not, and the
  // reason quotes it. A namespace with no schema fails.
  EXPECT_EQ(doc.validate().errorCode, 0);
  ASSERT_TRUE(doc.loadXML("<a xmlns=\"urn:t\">doze</a>"));
  XmlParseError e = doc.validate();
  EXPECT_NE(e.errorCode, 0);
  EXPECT_NE(e.reason.find("doze"), std::string::npos) << e.reason;
  ASSERT_TRUE(doc.loadXML("<a xmlns=\"urn:outro\">12</a>"));
  EXPECT_NE(doc.validate().errorCode, 0);
}

TEST(XmlDom, SelectionNamespacesAndSerialisation) {
  DOMDocument50 doc;
  ASSERT_TRUE(doc.loadXML("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a xmlns=\"urn:x\"><b/></a>"));
  EXPECT_EQ(doc.selectSingleNode("//b"), nullptr);  // unprefixed names have no namespace
  // Several declarations in either quote style, with extra blanks between them.
  doc.setProperty("SelectionNamespaces", "xmlns:q='urn:x'  xmlns:ds=\"urn:y\"");
  EXPECT_NE(doc.selectSingleNode("//q:b"), nullptr);
  // xml() writes the declaration without its encoding and ends both the declaration and the
  // document with CRLF.
  EXPECT_EQ(doc.xml(), "<?xml version=\"1.0\"?>\r\n<a xmlns=\"urn:x\"><b/></a>\r\n");
  // A declaration with no URI and an XPath that does not parse both throw.
  EXPECT_THROW(doc.setProperty("SelectionNamespaces", "xmlns:q"), std::runtime_error);
  EXPECT_THROW(doc.selectSingleNode("//q:["), std::runtime_error);
}

}  // namespace
}  // namespace fiscorra::platform
