// Text operations on enveloped signatures that the XML-signing back-ends share: template
// insertion, normalisation of a signed document and the digest of a signature.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>

#include "core/FscDFeException.h"
#include "security/FscDFeSSL.h"
#include "tests/security/FscDFeSSL_Falsos.h"

namespace fiscorra::security {
namespace {

using teste::MensagemDe;

// Minimal NFe whose infNFe carries the Id the reference must point to; the tests count on the
// document ending in the six characters "</NFe>", before which the template goes.
constexpr const char* kNFe =
    "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" "
    "Id=\"NFe35180111222333000181550010000000011000000010\"><ide><cUF>35</cUF></ide>"
    "</infNFe></NFe>";

// Name of the last element child of the root, parsed by libxml2 (empty when not well formed).
std::string UltimoFilhoDaRaiz(const std::string& xml) {
  // No network access while parsing, and errors and warnings stay quiet; a document that does not
  // parse gives a null pointer and so the empty name.
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) return {};
  std::string nome;
  // Each element child overwrites the name, so the last one wins; text and other node types are
  // skipped.
  for (xmlNodePtr n = xmlDocGetRootElement(doc)->children; n != nullptr; n = n->next)
    if (n->type == XML_ELEMENT_NODE) nome = reinterpret_cast<const char*>(n->name);
  xmlFreeDoc(doc);
  return nome;
}

// With SHA-256 and the certificate flag true, the template sits right before the final "</NFe>",
// references the infNFe Id, names the rsa-sha256 method and leaves an empty X509Certificate to
// fill later.
TEST(InserirModeloAssinatura, ModeloAntesDoFimDoElementoComAReferenciaDoId) {
  TDFeSSL ssl;
  ssl.SSLDgst = TSSLDgst::dgstSHA256;
  const std::string r =
      ssl.SSLXmlSignClass().InserirModeloAssinatura(kNFe, true, "NFe", "", "");
  // kNFe minus its six-character "</NFe>": the result must start with this prefix, follow it with
  // "<Signature" (10 characters) and end with the 18 characters "</Signature></NFe>".
  const std::string semFim = std::string(kNFe).substr(0, std::string(kNFe).size() - 6);
  EXPECT_EQ(r.substr(0, semFim.size()), semFim);
  EXPECT_EQ(r.substr(semFim.size(), 10), "<Signature");
  EXPECT_EQ(r.substr(r.size() - 18), "</Signature></NFe>");
  EXPECT_NE(r.find("<Reference URI=\"#NFe35180111222333000181550010000000011000000010\">"),
            std::string::npos);
  EXPECT_NE(r.find("xmldsig-more#rsa-sha256"), std::string::npos);
  EXPECT_NE(r.find("<X509Certificate></X509Certificate>"), std::string::npos);
  EXPECT_EQ(UltimoFilhoDaRaiz(r), "Signature");

  // With SHA-1 and the flag false, no X509Certificate element is written and the method URI is the
  // rsa-sha1 one.
  ssl.SSLDgst = TSSLDgst::dgstSHA1;
  const std::string semCert =
      ssl.SSLXmlSignClass().InserirModeloAssinatura(kNFe, false, "NFe", "", "");
  EXPECT_EQ(semCert.find("X509Certificate"), std::string::npos);
  EXPECT_NE(semCert.find("xmldsig#rsa-sha1"), std::string::npos);
}

TEST(InserirModeloAssinatura, ElementoInternoAtributoEIdDaAssinatura) {
  TDFeSSL ssl;
  // The signed element is an inner one: the template closes it, not the outer element.
  const std::string lote =
      "<envEvento><idLote>1</idLote><evento><infEvento id=\"ID110111\"><x/></infEvento>"
      "</evento></envEvento>";
  // "evento" is the element to close, the IdSignature text (leading space included) goes as
  // written into the Signature start tag, and "id" is the attribute the Reference URI is read
  // from, here "ID110111".
  const std::string r = ssl.SSLXmlSignClass().InserirModeloAssinatura(
      lote, false, "evento", " Id=\"Ass_1\"", "id");
  EXPECT_NE(r.find("</Signature></evento></envEvento>"), std::string::npos);
  EXPECT_NE(r.find("<Reference URI=\"#ID110111\">"), std::string::npos);
  EXPECT_NE(r.find("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"Ass_1\">"),
            std::string::npos);

  // With several closing tags, the last one.
  const std::string dois = "<a><doc Id=\"x\"/></doc><doc/></doc></a>";
  // "</doc><doc/>" is 12 characters long, so adding 12 to its position lands on the last "</doc>":
  // the template goes before the last closing tag, not the first.
  const std::string r2 = ssl.SSLXmlSignClass().InserirModeloAssinatura(dois, false, "doc", "", "");
  EXPECT_EQ(r2.find("<Signature"), dois.find("</doc><doc/>") + 12);

  // A document that never closes the named element is refused with a message that names the
  // missing closing tag.
  EXPECT_EQ(MensagemDe([&] {
              ssl.SSLXmlSignClass().InserirModeloAssinatura("<NFe><infNFe Id=\"a\"/>", false,
                                                            "NFe", "", "");
            }),
            "Não encontrei final do elemento: </NFe>");
}

TEST(AjustarAssinatura, NormalizaODocumentoAssinado) {
  // Signature value with a line break inside; every expected output shows it joined into one line.
  const std::string sv = "<SignatureValue>QUJD\nREVG</SignatureValue>";
  struct Caso {
    const char* nome;
    std::string entrada;
    std::string certificado;
    std::string esperado;
  };
  // Line breaks go everywhere while spaces inside text stay. A non-UTF-8 declaration is dropped
  // and a UTF-8 one kept. A given certificate replaces the whole X509Certificate chain, or gets a
  // new X509Data inside KeyInfo, and the spaces between the signature's tags go. With no
  // certificate, only the last X509Certificate is kept. Without a SignatureValue, only the
  // declaration and the line breaks are touched.
  const Caso casos[] = {
      {"declaração sem UTF-8 sai, quebras de linha saem",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<a>\n<b>x y</b>\r\n</a>", "",
       "<a><b>x y</b></a>"},
      {"declaração UTF-8 fica",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>", "",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>"},
      {"certificado dado substitui a cadeia em X509Data",
       "<a>texto com espaço<Signature>" + sv +
           "<KeyInfo> <X509Data>\n<X509Certificate>AC1</X509Certificate> "
           "<X509Certificate>FINAL</X509Certificate></X509Data> </KeyInfo></Signature></a>",
       "MEU",
       "<a>texto com espaço<Signature><SignatureValue>QUJDREVG</SignatureValue><KeyInfo>"
       "<X509Data><X509Certificate>MEU</X509Certificate></X509Data></KeyInfo></Signature></a>"},
      {"certificado dado sem X509Data vai para KeyInfo",
       "<a><Signature>" + sv + "<KeyInfo><KeyValue>k</KeyValue></KeyInfo></Signature></a>",
       "MEU",
       "<a><Signature><SignatureValue>QUJDREVG</SignatureValue><KeyInfo><X509Data>"
       "<X509Certificate>MEU</X509Certificate></X509Data></KeyInfo></Signature></a>"},
      {"sem certificado dado só o último X509Certificate fica",
       "<a><Signature>" + sv +
           "<KeyInfo><X509Data><X509Certificate>RAIZ</X509Certificate><X509Certificate>AC"
           "</X509Certificate><X509Certificate>FINAL</X509Certificate></X509Data></KeyInfo>"
           "</Signature></a>",
       "",
       "<a><Signature><SignatureValue>QUJDREVG</SignatureValue><KeyInfo><X509Data>"
       "<X509Certificate>FINAL</X509Certificate></X509Data></KeyInfo></Signature></a>"},
      {"sem SignatureValue nada além de declaração e quebras",
       "<a> <KeyInfo> <X509Data/> </KeyInfo>\n</a>", "MEU",
       "<a> <KeyInfo> <X509Data/> </KeyInfo></a>"},
  };
  // The case name goes into the failure message, so a failing row can be told from the others.
  for (const Caso& c : casos)
    EXPECT_EQ(TDFeSSLXmlSignClass::AjustarAssinatura(c.entrada, c.certificado), c.esperado)
        << c.nome;
}

TEST(LerDigestAssinatura, AlgoritmoDoSignatureMethod) {
  // Builds a Signature whose SignatureMethod carries the given algorithm URI.
  const auto comMetodo = [](const std::string& algoritmo) {
    return "<Signature><SignedInfo><SignatureMethod Algorithm=\"" + algoritmo +
           "\" /></SignedInfo></Signature>";
  };
  EXPECT_EQ(TDFeSSLXmlSignClass::LerDigestAssinatura(
                comMetodo("http://www.w3.org/2000/09/xmldsig#rsa-sha1")),
            TSSLDgst::dgstSHA1);
  EXPECT_EQ(TDFeSSLXmlSignClass::LerDigestAssinatura(
                comMetodo("http://www.w3.org/2001/04/xmldsig-more#rsa-sha256")),
            TSSLDgst::dgstSHA256);
  // The algorithm name matches whatever its case: "RSA-SHA512" gives SHA-512.
  EXPECT_EQ(TDFeSSLXmlSignClass::LerDigestAssinatura(
                comMetodo("http://www.w3.org/2001/04/xmldsig-more#RSA-SHA512")),
            TSSLDgst::dgstSHA512);
  // A prefixed ds:SignatureMethod with single-quoted attributes, and no enclosing Signature, is
  // still read.
  EXPECT_EQ(TDFeSSLXmlSignClass::LerDigestAssinatura(
                "<ds:SignatureMethod Algorithm='http://www.w3.org/2000/09/xmldsig#rsa-sha1'/>"),
            TSSLDgst::dgstSHA1);

  // A known namespace with an algorithm outside RSA is refused, and the message quotes the part
  // after '#'.
  EXPECT_EQ(MensagemDe([&] {
              TDFeSSLXmlSignClass::LerDigestAssinatura(
                  comMetodo("http://www.w3.org/2000/09/xmldsig#dsa-sha1"));
            }),
            "Digest Algorithm, \"dsa-sha1\" não suportado");
  // An unknown namespace, a missing SignatureMethod and an unterminated attribute all end in the
  // same message.
  for (const std::string& sem :
       {comMetodo("urn:outro#rsa-sha1"), std::string("<Signature/>"),
        std::string("<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1")}) {
    EXPECT_EQ(MensagemDe([&] { TDFeSSLXmlSignClass::LerDigestAssinatura(sem); }),
              "Não foi possivel recuperar o \"Digest Algorithm\" do XML")
        << sem;
  }
}

}  // namespace
}  // namespace fiscorra::security
