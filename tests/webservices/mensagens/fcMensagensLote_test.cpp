// The batch messages: enviNFe put together from signed documents (checked by xmllint against
// the official schema, compressed form inflated by Python's gzip), the receipt query
// consReciNFe (schema and field checks) and the two answer readers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DataHora.h"
#include "core/FscDFeException.h"
#include "tests/webservices/RespostaTeste.h"
#include "tests/support/TestSupport.h"
#include "webservices/mensagens/fcConsReciNFe.h"
#include "webservices/mensagens/fcEnviNFe.h"
#include "webservices/mensagens/fcRetConsReciNFe.h"
#include "webservices/mensagens/fcRetEnviNFe.h"

namespace fiscorra {
namespace {

using core::TfcTipoAmbiente;
using webservices::TConsReciDFe;
using webservices::TRetConsReciDFe;
using webservices::TElementoResposta;
using webservices::TretEnvNFe;
using webservices::LerRetConsReciDFe;
using webservices::LerRetEnviNFe;

// Exercises the batch-message builders and readers. MontarEnviNFe takes the NFe element out of
// each signed document (ElementoNFeDoXml) and wraps it in an enviNFe with idLote and a
// caller-given fragment. CompactarLote turns that batch into base64 text. TConsReciDFe builds the
// receipt query through its Gerador, while LerRetEnviNFe and LerRetConsReciDFe turn parsed answers
// into records. The schema checks write the XML into a temporary folder and run xmllint on it,
// behind FSC_REQUIRE_* guards for the schema file and the tool. The answer tests go through
// test::LerResposta with the expected root names, so a wrong root or an unreadable field has to
// throw.
constexpr const char* kNamespace = "http://www.portalfiscal.inf.br/nfe";

// Writes the XML to validar.xml in dir, replacing the previous one, and returns xmllint's exit
// status, which is 0 when the document validates. xmllint's output goes into saida so a failing
// EXPECT can print it. With --nonet xmllint fetches nothing over the network, so the schema and
// everything it includes must already sit in the shared folder.
int Validar(const test::TempDir& dir, const std::string& xml, const std::string& esquema,
            std::string* saida) {
  const auto arquivo = dir / "validar.xml";
  test::GravarArquivo(arquivo, xml);
  return test::RunCommand("xmllint --noout --nonet --schema " +
                              test::Aspas((test::SharedDir() / esquema).string()) + " " +
                              test::Aspas(arquivo.string()),
                          saida);
}

// A schema-valid signed NF-e 4.00 inside an nfeProc, with its XML declaration.
std::string NotaProcessada() {
  // Read from disk on each call; the batch test and the compression test both wrap this same file.
  return test::LerArquivo(test::DataDir("document") / "leitor-nfe-400-proc.xml");
}

// ElementoNFeDoXml must return only the NFe element. The XML declaration, the nfeProc envelope and
// its protNFe are all dropped, and the element text is kept exactly as written.
TEST(EnviNFe, ElementoNFeSemDeclaracaoNemEnvelope) {
  const std::string ns = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
  EXPECT_EQ(webservices::ElementoNFeDoXml("<?xml version=\"1.0\"?><nfeProc versao=\"4.00\"><NFe " +
                                          ns + "><infNFe/></NFe><protNFe/></nfeProc>"),
            "<NFe " + ns + "><infNFe/></NFe>");
  // Found by structure: an end tag in a comment does not cut it, an NFe inheriting the
  // namespace from its nfeProc goes into enviNFe (which declares it) as it stands.
  EXPECT_EQ(webservices::ElementoNFeDoXml("<nfeProc " + ns +
                                          "><!--<NFe>--><NFe><infNFe><!--</NFe>--></infNFe>"
                                          "</NFe></nfeProc>"),
            "<NFe><infNFe><!--</NFe>--></infNFe></NFe>");
  // The NFe and infNFe start tags here never close, so no element can be cut out and the call must
  // raise EFscNFeException instead of returning a partial element.
  EXPECT_THROW(webservices::ElementoNFeDoXml("<NFe " + ns + "><infNFe>"), core::EFscNFeException);
}

// A one-document batch must start with the exact enviNFe start tag, then idLote, then the caller's
// fragment inserted verbatim, then the NFe with its own xmlns attribute as it stood in the source
// file.
TEST(EnviNFe, LoteValidaNoSchemaOficial) {
  FSC_REQUIRE_SHARED("schemas/PL_009_V4/enviNFe_v4.00.xsd");
  FSC_REQUIRE_TOOL("xmllint");
  // The idLote text and the indSinc fragment are passed in as ready-made text; the builder does
  // not check or reformat either one.
  const std::string lote = webservices::MontarEnviNFe(
      kNamespace, "4.00", "000000000000042", "<indSinc>1</indSinc>", {NotaProcessada()});
  // rfind(prefix, 0) == 0 is a starts-with check. When it fails, the first 200 characters of the
  // batch are printed next to the expectation.
  EXPECT_EQ(lote.rfind("<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                       "<idLote>000000000000042</idLote><indSinc>1</indSinc><NFe xmlns=",
                       0),
            0u)
      << lote.substr(0, 200);
  // Neither the source file's nfeProc envelope nor its XML declaration may reach the batch, since
  // either one inside enviNFe would also fail the schema check below.
  EXPECT_EQ(lote.find("nfeProc"), std::string::npos);
  EXPECT_EQ(lote.find("<?xml"), std::string::npos);
  test::TempDir dir;
  std::string saida;
  EXPECT_EQ(Validar(dir, lote, "schemas/PL_009_V4/enviNFe_v4.00.xsd", &saida), 0) << saida;
}

// idLote goes in exactly as given, spaces included. An empty document list still yields a closed
// enviNFe, and the empty fragment adds nothing between idLote and the end tag.
TEST(EnviNFe, IdLoteSemAparoENenhumDocumento) {
  EXPECT_EQ(webservices::MontarEnviNFe(kNamespace, "3.10", " 7 ", "", {}),
            "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"3.10\">"
            "<idLote> 7 </idLote></enviNFe>");
}

// The CompactarLote output must be pure base64 text, and once decoded and gunzipped by Python it
// must give back the batch byte for byte.
TEST(EnviNFe, CompactadoInflaDeVoltaAoLote) {
  FSC_REQUIRE_TOOL("/usr/bin/python3");
  const std::string lote =
      webservices::MontarEnviNFe(kNamespace, "4.00", "1", "<indSinc>0</indSinc>",
                                 {NotaProcessada()});
  const std::string b64 = webservices::CompactarLote(lote);
  // find_first_not_of over the base64 alphabet returns npos only when the text has no line breaks,
  // spaces or other characters.
  EXPECT_EQ(b64.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  test::TempDir dir;
  test::GravarArquivo(dir / "lote.b64", b64);
  std::string saida;
  // gzip.decompress accepts only the gzip wrapper (magic 1f 8b), not a bare zlib stream.
  ASSERT_EQ(test::RunCommand("/usr/bin/python3 -c \"import sys,base64,gzip;"
                             "sys.stdout.buffer.write(gzip.decompress(base64.b64decode("
                             "open(sys.argv[1],'rb').read())))\" " +
                                 test::Aspas((dir / "lote.b64").string()),
                             &saida, false),
            0);
  // Strict equality: any change of encoding, or any extra bytes between compression and inflation,
  // fails here.
  EXPECT_EQ(saida, lote);
}

// For homologação the receipt query must be tpAmb (2) followed by nRec inside consReciNFe, with
// the namespace written before versao, and it must also pass the official schema.
TEST(ConsReciNFe, PedidoValidaNoSchemaOficial) {
  FSC_REQUIRE_SHARED("schemas/PL_009_V4/consReciNFe_v4.00.xsd");
  FSC_REQUIRE_TOOL("xmllint");
  // The third constructor argument is the namespace attribute text exactly as it will appear in
  // the root tag.
  TConsReciDFe c("4.00", "NFe", std::string("xmlns=\"") + kNamespace + "\"");
  c.tpAmb = TfcTipoAmbiente::taHomologacao;
  c.nRec = "351000012345678";
  // MontarXML returns true on success and leaves the text in Gerador.ArquivoFormatoXML.
  EXPECT_TRUE(c.MontarXML());
  EXPECT_EQ(c.Gerador.ArquivoFormatoXML,
            "<consReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
            "<tpAmb>2</tpAmb><nRec>351000012345678</nRec></consReciNFe>");
  test::TempDir dir;
  std::string saida;
  EXPECT_EQ(Validar(dir, c.Gerador.ArquivoFormatoXML, "schemas/PL_009_V4/consReciNFe_v4.00.xsd",
                    &saida),
            0)
      << saida;
}

// A 5-character nRec, where the query above used 15 characters: MontarXML returns false and leaves
// an alert that names the field, without throwing.
TEST(ConsReciNFe, ReciboForaDoTamanhoGeraAlerta) {
  TConsReciDFe c("4.00", "NFe", std::string("xmlns=\"") + kNamespace + "\"");
  c.nRec = "12345";
  EXPECT_FALSE(c.MontarXML());
  EXPECT_NE(c.Gerador.ListaDeAlertas.Text().find("nRec"), std::string::npos)
      << c.Gerador.ListaDeAlertas.Text();
}

// A receipt answer for an asynchronous batch: every retEnviNFe field is read, and dhRecbto and the
// receipt data end up inside infRec.
TEST(RetEnviNFe, LeReciboAssincrono) {
  const TretEnvNFe r = test::LerResposta(
      "<retEnviNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
      "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>103</cStat><xMotivo>Lote recebido com "
      "sucesso</xMotivo><cUF>35</cUF><dhRecbto>2025-01-21T09:00:05-03:00</dhRecbto><infRec>"
      "<nRec>351000012345678</nRec><tMed>2</tMed></infRec></retEnviNFe>",
      {"retEnviNFe"}, LerRetEnviNFe);
  EXPECT_EQ(r.versao, "4.00");
  EXPECT_EQ(r.tpAmb, TfcTipoAmbiente::taHomologacao);
  EXPECT_EQ(r.verAplic, "SP_NFE_PL009_V4");
  EXPECT_EQ(r.cStat, 103);
  EXPECT_EQ(r.xMotivo, "Lote recebido com sucesso");
  EXPECT_EQ(r.cUF, 35);
  EXPECT_EQ(r.infRec.nRec, "351000012345678");
  // The expected value is the clock time as written, 09:00:05, with the -03:00 offset not applied
  // to it.
  EXPECT_EQ(r.infRec.dhRecbto, core::CodificarDataHora(2025, 1, 21, 9, 0, 5));
  EXPECT_EQ(r.infRec.tMed, 2);
}

// Two rejections: an answer whose root is another element, and an answer with the right root but a
// dhRecbto that is no date. Both must raise core::Exception.
TEST(RetEnviNFe, SemRaizOuIlegivelEhRecusada) {
  for (const char* texto : {"<retConsSitNFe><cStat>104</cStat></retConsSitNFe>",
                            "<retEnviNFe><cStat>103</cStat><dhRecbto>ontem</dhRecbto></retEnviNFe>"})
    EXPECT_THROW(test::LerResposta(texto, {"retEnviNFe"}, LerRetEnviNFe), core::Exception)
        << texto;
}

// Adapts LerRetConsReciDFe to the one-argument reader that LerResposta takes, fixing the document
// kind to NFe.
TRetConsReciDFe LerReci(const TElementoResposta& e) { return LerRetConsReciDFe(e, "NFe"); }

// Builds a protNFe for a 44-character key. Id is ID plus the key's first 15 characters, and nProt
// is 135 plus characters 30 to 41. For k1 below that gives ID351905112223330 and 135123411234567.
std::string Protocolo(const std::string& chave, int cStat, const std::string& motivo) {
  return "<protNFe versao=\"4.00\"><infProt Id=\"ID" + chave.substr(0, 15) +
         "\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" + chave +
         "</chNFe><dhRecbto>2025-01-21T09:00:07-03:00</dhRecbto><nProt>135" +
         chave.substr(30, 12) + "</nProt><digVal>abc=</digVal><cStat>" +
         std::to_string(cStat) + "</cStat><xMotivo>" + motivo + "</xMotivo></infProt></protNFe>";
}

// A processed batch answer with two protocols must return them in document order, each with its
// own XML text and fields, together with the header fields cMsg and xMsg.
TEST(RetConsReciNFe, LoteProcessadoTrazUmProtocoloPorNota) {
  const std::string k1 = "35190511222333000181550010000012341123456780";
  const std::string k2 = "35190511222333000181550010000012351123456785";
  const std::string p1 = Protocolo(k1, 100, "Autorizado o uso da NF-e");
  // The rejection text carries non-ASCII characters, which must come back unchanged in b.xMotivo.
  const std::string p2 = Protocolo(k2, 204, "Rejeição: Duplicidade de NF-e");
  const TRetConsReciDFe r = test::LerResposta(
      "<retConsReciNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2"
      "</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><nRec>351000012345678</nRec><cStat>104"
      "</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF><dhRecbto>2025-01-21T09:00:07-03:00"
      "</dhRecbto><cMsg>5</cMsg><xMsg>Aviso</xMsg>" +
      p1 + p2 + "</retConsReciNFe>",
      {"retConsReciNFe"}, LerReci);
  EXPECT_EQ(r.versao, "4.00");
  EXPECT_EQ(r.nRec, "351000012345678");
  EXPECT_EQ(r.cStat, 104);
  EXPECT_EQ(r.cUF, 35);
  EXPECT_EQ(r.cMsg, 5);
  EXPECT_EQ(r.xMsg, "Aviso");
  // ASSERT rather than EXPECT, so ItemNaPosicao below is never called on a shorter list.
  ASSERT_EQ(r.ProtDFe.Count(), 2);
  const auto& a = r.ProtDFe.ItemNaPosicao(0);
  // XmlDoProtocolo is the protNFe element exactly as it stood in the answer, which is how it can
  // be compared with p1.
  EXPECT_EQ(a.XmlDoProtocolo, p1);
  EXPECT_EQ(a.Id, "ID" + k1.substr(0, 15));
  EXPECT_EQ(a.tpAmb, TfcTipoAmbiente::taHomologacao);
  EXPECT_EQ(a.chDFe, k1);
  EXPECT_EQ(a.dhRecbto, core::CodificarDataHora(2025, 1, 21, 9, 0, 7));
  EXPECT_EQ(a.digVal, "abc=");
  EXPECT_EQ(a.cStat, 100);
  const auto& b = r.ProtDFe.ItemNaPosicao(1);
  EXPECT_EQ(b.XmlDoProtocolo, p2);
  EXPECT_EQ(b.chDFe, k2);
  EXPECT_EQ(b.cStat, 204);
  EXPECT_EQ(b.xMotivo, "Rejeição: Duplicidade de NF-e");
}

// While the answer says the batch is still in processing (Lote em processamento), any protNFe
// present is ignored. The root here has no xmlns and is still read.
TEST(RetConsReciNFe, EmProcessamentoNaoLeProtocolos) {
  const TRetConsReciDFe r = test::LerResposta(
      "<retConsReciNFe versao=\"4.00\"><tpAmb>2</tpAmb><cStat>105</cStat>"
      "<xMotivo>Lote em processamento</xMotivo>" +
          Protocolo("35190511222333000181550010000012341123456780", 100, "x") +
          "</retConsReciNFe>",
      {"retConsReciNFe"}, LerReci);
  EXPECT_EQ(r.cStat, 105);
  EXPECT_EQ(r.ProtDFe.Count(), 0);
  // A retEnviNFe given where retConsReciNFe is expected must throw rather than be read as an empty
  // answer.
  EXPECT_THROW(test::LerResposta("<retEnviNFe><cStat>104</cStat></retEnviNFe>",
                                 {"retConsReciNFe"}, LerReci),
               core::Exception);
}

}  // namespace
}  // namespace fiscorra
