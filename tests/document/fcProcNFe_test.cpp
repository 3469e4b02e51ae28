// Assembly of the processed document nfeProc: the three protocol sources, the official schema,
// the signed NFe carried byte for byte, and the failures that must not pass as success.

#include <gtest/gtest.h>

#include <string>

#include "core/FscTimeZone.h"
#include "core/FscUtil.h"
#include "document/fcProcNFe.h"
#include "tests/support/TestSupport.h"

namespace fiscorra::document {
namespace {

using namespace fiscorra::core;
using fiscorra::test::Aspas;
using fiscorra::test::DataDir;
using fiscorra::test::GravarArquivo;
using fiscorra::test::LerArquivo;
using fiscorra::test::RunCommand;
using fiscorra::test::SharedDir;
using fiscorra::test::TempDir;

// The access key carried by the 4.00 fixture's NFe. The tests expect MontarNFeProc to read it back
// into chNFe, and the protocol builders below put it in chNFe as the matching key.
const std::string kChave = "35190511222333000181550010000012341123456780";

// The signed NFe element of the 4.00 fixture, as it stands in the file.
std::string NFeAssinada() {
  const std::string proc = LerArquivo(DataDir("document") / "leitor-nfe-400-proc.xml");
  const auto ini = proc.find("<NFe xmlns");
  const auto fim = proc.find("</NFe>");
  // Adding 6, the length of "</NFe>", keeps the closing tag. The slice runs from the first "<NFe
  // xmlns" to the first "</NFe>" in the file, byte for byte, so tests can compare it with the
  // assembled output.
  return proc.substr(ini, fim + 6 - ini);
}

// Counts matches of trecho, resuming one character after each hit, so overlapping matches count
// too. For example, "<protNFe" appears twice in "<protNFe/><protNFe/>".
std::size_t Ocorrencias(const std::string& texto, const std::string& trecho) {
  std::size_t n = 0;
  for (std::size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1))
    ++n;
  return n;
}

// Unlike NFeAssinada, this looks for the closing tag only after the opening one.
std::string NFeDe(const std::string& xml) {
  const auto ini = xml.find("<NFe xmlns");
  const auto fim = xml.find("</NFe>", ini);
  // Returns an empty text when either tag is absent, so an output without the element fails the
  // comparison instead of making substr throw on npos.
  if (ini == std::string::npos || fim == std::string::npos) return std::string();
  return xml.substr(ini, fim + 6 - ini);
}

// Validates a text against an official schema; skips when the schemas or xmllint are absent.
#define EXPECT_VALIDO(xml, schema)                                                        \
  do {                                                                                    \
    FSC_REQUIRE_TOOL("xmllint");                                                          \
    FSC_REQUIRE_SHARED(std::string("schemas/") + (schema));                               \
    TempDir tmp_;                                                                         \
    GravarArquivo(tmp_ / "doc.xml", (xml));                                               \
    std::string saida_;                                                                   \
    EXPECT_EQ(RunCommand("xmllint --noout --nonet --schema " +                            \
                             Aspas((SharedDir() / "schemas" / (schema)).string()) + " " + \
                             Aspas((tmp_ / "doc.xml").string()),                          \
                         &saida_),                                                        \
              0)                                                                          \
        << saida_;                                                                        \
  } while (0)

// The string value of an XPath (namespaces ignored through local-name()) in a text.
std::string XPath(const std::string& xml, const std::string& expr) {
  // Writes the text to a temporary file and asks xmllint for string(expr). The output is therefore
  // the decoded value, with entities and character references resolved.
  TempDir tmp;
  GravarArquivo(tmp / "doc.xml", xml);
  std::string saida;
  // On a nonzero exit the marker text below is returned. No expected value equals it, so the
  // assertion fails and shows the marker.
  if (RunCommand("xmllint --nonet --xpath " + Aspas("string(" + expr + ")") + " " +
                     Aspas((tmp / "doc.xml").string()),
                 &saida, false) != 0)
    return "<xmllint failed>";
  // Drops the trailing newline after the value so it compares equal to the bare field.
  if (!saida.empty() && saida.back() == '\n') saida.pop_back();
  return saida;
}

// Pins the process-wide time-zone setting to the states' offsets for one test.
class FusoPorUF {
 public:
  // Saves the whole current configuration before switching to per-state detection. The tests that
  // read receipt-time offsets depend on this mode.
  FusoPorUF() {
    anterior_.Assign(ConfigFusoHorario());
    ConfigFusoHorario().SetModoDeteccao(TTimeZoneModoDeteccao::tzUF);
  }
  // Restores the saved configuration, so the mode set by one test does not leak into the others.
  ~FusoPorUF() { ConfigFusoHorario().Assign(anterior_); }

 private:
  // A copy of the process-wide setting as it was on construction.
  TTimeZoneConf anterior_;
};

// Fills the protocol fields directly, so MontarNFeProc builds protNFe from them rather than from a
// receipt or status file. cStat 100 with the homologation environment matches the protocols built
// by ProtNFe below.
void CamposDeAutorizacao(TProcNFe& p) {
  p.tpAmb = TfcTipoAmbiente::taHomologacao;
  p.verAplic = "SP_NFE_PL009_V4";
  p.nProt = "135190000012345";
  p.dhRecbto = CodificarDataHora(2019, 5, 10, 14, 31, 2);
  p.digVal = "zCCDf8hkF/Mp5cLrjmDB8+aFfdQ=";
  p.cStat = 100;
  p.xMotivo = "Autorizado o uso da NF-e";
  p.Versao = "4.00";
}

// The declaration and newline written around the NFe must not reach the output. The output starts
// with its own declaration, followed directly by nfeProc and then the NFe.
TEST(ProcNFe, CamposPropriosValidamNoSchemaEMantemANFeIntacta) {
  FusoPorUF fuso;
  TempDir tmp;
  const std::string nfe = NFeAssinada();
  GravarArquivo(tmp / "nfe.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + nfe + "\n");
  TProcNFe p;
  p.PathNFe = (tmp / "nfe.xml").string();
  CamposDeAutorizacao(p);
  ASSERT_TRUE(p.MontarNFeProc()) << p.Gerador.ListaDeAlertas.Text();
  EXPECT_EQ(p.chNFe, kChave);
  const std::string& proc = p.Gerador.ArquivoFormatoXML;
  // rfind with position 0 tests a prefix. Only a match at offset 0 returns 0.
  EXPECT_EQ(proc.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" "
                       "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe xmlns",
                       0),
            0u)
      << proc.substr(0, 200);
  EXPECT_EQ(NFeDe(proc), nfe);
  // The infProt Id is "ID" followed by nProt, here "ID135190000012345".
  EXPECT_EQ(TrechoEntre(proc, "<infProt Id=\"", "\"", false), "ID135190000012345");
  // The receipt time gains an offset under the per-state mode set by the guard. Here it gets
  // -03:00.
  EXPECT_EQ(TrechoEntre(proc, "<dhRecbto>", "</dhRecbto>", false), "2019-05-10T14:31:02-03:00");
  // No cMsg group is written because xMsg was left empty.
  EXPECT_EQ(proc.find("<cMsg>"), std::string::npos);
  EXPECT_VALIDO(proc, "PL_009_V4/procNFe_v4.00.xsd");

  // A second call with both texts set only reassembles them.
  const std::string primeira = proc;
  // Pointing at a missing file shows that the second call reuses the NFe and protocol texts kept
  // from the first call. It does not reread PathNFe.
  p.PathNFe = (tmp / "nao-existe.xml").string();
  ASSERT_TRUE(p.MontarNFeProc());
  EXPECT_EQ(p.Gerador.ArquivoFormatoXML, primeira);
}

// Each value set below holds characters that XML requires escaping in element text or in an
// attribute.
TEST(ProcNFe, TextosDeForaSaoEscapados) {
  FusoPorUF fuso;
  TProcNFe p;
  CamposDeAutorizacao(p);
  p.chNFe = kChave;
  p.verAplic = "SP<&>\"1'";
  p.xMotivo = "Rejeição: <b> & \"c\"";
  p.xMsg = "Aviso & <nota>";
  p.cMsg = 12;
  // The quote in nProt exercises escaping inside the Id attribute, not just in element text.
  p.nProt = "1\"35";
  TempDir tmp;
  GravarArquivo(tmp / "nfe.xml", NFeAssinada());
  p.PathNFe = (tmp / "nfe.xml").string();
  ASSERT_TRUE(p.MontarNFeProc()) << p.Gerador.ListaDeAlertas.Text();
  const std::string& proc = p.Gerador.ArquivoFormatoXML;
  const std::string infProt = "//*[local-name()='infProt']";
  // xmllint returns the value unescaped. Equality means the writer escaped it once and the
  // document stayed well-formed.
  EXPECT_EQ(XPath(proc, infProt + "/*[local-name()='xMotivo']"), p.xMotivo);
  EXPECT_EQ(XPath(proc, infProt + "/*[local-name()='verAplic']"), p.verAplic);
  EXPECT_EQ(XPath(proc, infProt + "/*[local-name()='xMsg']"), p.xMsg);
  EXPECT_EQ(XPath(proc, infProt + "/*[local-name()='cMsg']"), "12");
  // "ID" is prefixed to the raw nProt, quote included, before escaping.
  EXPECT_EQ(XPath(proc, infProt + "/@Id"), "ID1\"35");
}

// cMsg is always 7. Only an xMsg that is non-blank after Trim produces the message group, and
// every variant must still satisfy the schema.
TEST(ProcNFe, MensagemSoComTexto) {
  FusoPorUF fuso;
  TempDir tmp;
  GravarArquivo(tmp / "nfe.xml", NFeAssinada());
  // Each literal is copied into a std::string, so Trim and operator<< receive a string.
  for (const std::string xMsg : {"", "  ", "Uso autorizado em contingencia"}) {
    TProcNFe p;
    CamposDeAutorizacao(p);
    p.PathNFe = (tmp / "nfe.xml").string();
    p.cMsg = 7;
    p.xMsg = xMsg;
    ASSERT_TRUE(p.MontarNFeProc());
    const bool temMensagem =
        p.Gerador.ArquivoFormatoXML.find("<cMsg>7</cMsg><xMsg>") != std::string::npos;
    EXPECT_EQ(temMensagem, !Trim(xMsg).empty()) << "[" << xMsg << "]";
    EXPECT_VALIDO(p.Gerador.ArquivoFormatoXML, "PL_009_V4/procNFe_v4.00.xsd");
  }
}

// Each row gives the version, verAplic, the two digits that replace the start of the key, nProt,
// and the expected Id and receipt time. Version 2.00 yields no offset. An nProt already starting
// with "ID" is not prefixed again.
TEST(ProcNFe, IdEFusoDoProtocolo) {
  FusoPorUF fuso;
  const struct {
    const char* versao;
    const char* verAplic;
    const char* chave;
    const char* nProt;
    const char* id;
    const char* dhRecbto;
  } casos[] = {
      {"2.00", "SP_NFE", "35", "111", "ID111", "2018-12-01T10:00:00"},
      {"3.10", "SP_NFE", "35", "ID111", "ID111", "2018-12-01T10:00:00-02:00"},
      {"4.00", "BA_NFE", "35", "111", "ID111", "2018-12-01T10:00:00-03:00"},
      {"4.00", "SVRS2018", "35", "111", "ID111", "2018-12-01T10:00:00-02:00"},
      {"4.00", "SVAN", "29", "111", "ID111", "2018-12-01T10:00:00-03:00"},
      {"4.00", "MT_NFE", "35", "111", "ID111", "2018-12-01T10:00:00-03:00"},
  };
  for (const auto& c : casos) {
    TProcNFe p;
    p.Versao = c.versao;
    p.verAplic = c.verAplic;
    p.nProt = c.nProt;
    p.dhRecbto = CodificarDataHora(2018, 12, 1, 10, 0, 0);
    TempDir tmp;
    std::string nfe = NFeAssinada();
    // Skipping the three letters of "NFe35" lands on the key's first two digits inside the Id.
    // These are replaced, for example by "29" in the SVAN row.
    nfe.replace(nfe.find("NFe35") + 3, 2, c.chave);
    GravarArquivo(tmp / "nfe.xml", nfe);
    p.PathNFe = (tmp / "nfe.xml").string();
    ASSERT_TRUE(p.MontarNFeProc()) << p.Gerador.ListaDeAlertas.Text();
    // XML_prot holds the protocol the call wrote, so only infProt is inspected here.
    EXPECT_EQ(TrechoEntre(p.XML_prot, "<infProt Id=\"", "\"", false), c.id)
        << c.versao << " " << c.verAplic;
    EXPECT_EQ(TrechoEntre(p.XML_prot, "<dhRecbto>", "</dhRecbto>", false), c.dhRecbto)
        << c.versao << " " << c.verAplic;
  }
}

// The infProt built here has no Id and no namespace. An empty nProt leaves out the nProt element,
// which is how the cases without a protocol number are made.
std::string ProtNFe(const std::string& chave, const std::string& nProt) {
  return "<protNFe "
         "versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" +
         chave + "</chNFe><dhRecbto>2019-05-10T14:31:02-03:00</dhRecbto>" +
         (nProt.empty() ? "" : "<nProt>" + nProt + "</nProt>") +
         "<digVal>zCCDf8hkF/Mp5cLrjmDB8+aFfdQ=</digVal><cStat>100</cStat>"
         "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>";
}

// Wraps protocol elements in a batch-receipt answer. Its own cStat and receipt time differ from
// those of the protocols inside.
std::string RetConsReci(const std::string& protocolos) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<retConsReciNFe versao=\"4.00\" "
         "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</"
         "verAplic>"
         "<nRec>351000000012345</nRec><cStat>104</cStat><xMotivo>Lote "
         "processado</xMotivo><cUF>35</cUF>"
         "<dhRecbto>2019-05-10T14:31:05-03:00</dhRecbto>\n" +
         protocolos + "\n</retConsReciNFe>\n";
}

// Three protocols are in the receipt. The matching one is second, so it must be selected by chNFe
// rather than by position.
TEST(ProcNFe, ProtocoloDoReciboPelaChave) {
  TempDir tmp;
  GravarArquivo(tmp / "nfe.xml", NFeAssinada());
  // A key that differs from kChave, used for the protocols that must be skipped.
  const std::string outra = "35190511222333000181550010000012351123456786";
  GravarArquivo(
      tmp / "reci.xml",
      RetConsReci(ProtNFe(outra, "135190000000001") + "\n" + ProtNFe(kChave, "135190000012345") +
                  "\n" + ProtNFe("35190511222333000181550010000012361123456781", "")));
  TProcNFe p;
  p.Versao = "4.00";
  p.PathNFe = (tmp / "nfe.xml").string();
  p.PathRetConsReciNFe = (tmp / "reci.xml").string();
  ASSERT_TRUE(p.MontarNFeProc()) << p.Gerador.ListaDeAlertas.Text();
  // nProt is filled from the matching protocol, not from the first one in the file.
  EXPECT_EQ(p.nProt, "135190000012345");
  EXPECT_EQ(TrechoEntre(p.XML_prot, "<chNFe>", "</chNFe>", false), kChave);
  // XML_prot starts with the protNFe element itself, without the retConsReciNFe wrapper.
  EXPECT_EQ(p.XML_prot.rfind("<protNFe", 0), 0u);
  EXPECT_VALIDO(p.Gerador.ArquivoFormatoXML, "PL_009_V4/procNFe_v4.00.xsd");

  // A preset protocol number never takes another key's protocol.
  GravarArquivo(tmp / "reci.xml",
                RetConsReci(ProtNFe(outra, "135190000000001") + ProtNFe(kChave, "") +
                            ProtNFe(outra, "135190000000003")));
  // This key's own protocol carries no number, and the numbered ones belong to another key. A
  // preset nProt must not make either of them acceptable.
  TProcNFe q;
  q.Versao = "4.00";
  q.nProt = "999";
  q.PathNFe = (tmp / "nfe.xml").string();
  q.PathRetConsReciNFe = (tmp / "reci.xml").string();
  EXPECT_FALSE(q.MontarNFeProc());
  // Exactly three alerts are expected, and the loop requires every one to carry the missing-number
  // message.
  EXPECT_EQ(q.Gerador.ListaDeAlertas.Count(), 3);
  for (const auto& alerta : q.Gerador.ListaDeAlertas)
    EXPECT_NE(alerta.find("ID:XR01/PROTOCOLO/NFe(Numero do protocolo) - Nenhum valor informado."),
              std::string::npos)
        << alerta;
  // A failed assembly leaves no output text.
  EXPECT_EQ(q.Gerador.ArquivoFormatoXML, "");
}

// A status answer whose miolo follows chNFe. An empty miolo yields an answer with no protocol, as
// for cStat 217 below.
std::string RetConsSit(const std::string& cStat, const std::string& miolo) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><retConsSitNFe versao=\"4.00\" "
         "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</"
         "verAplic>"
         "<cStat>" +
         cStat +
         "</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo><cUF>35</cUF>"
         "<dhRecbto>2019-05-21T10:00:00-03:00</dhRecbto><chNFe>" +
         kChave + "</chNFe>" + miolo + "</retConsSitNFe>";
}

// The protocol's own Id and receipt time must win over the receipt time in the answer header.
TEST(ProcNFe, ProtocoloDaConsultaDeSituacao) {
  TempDir tmp;
  GravarArquivo(tmp / "nfe.xml", NFeAssinada());
  const std::string prot =
      "<protNFe versao=\"4.00\"><infProt Id=\"ID135190000012345\"><tpAmb>2</tpAmb>"
      "<verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" +
      kChave +
      "</chNFe>"
      "<dhRecbto>2019-05-10T14:31:02-03:00</dhRecbto><nProt>135190000012345</nProt>"
      "<digVal>zCCDf8hkF/Mp5cLrjmDB8+aFfdQ=</digVal><cStat>100</cStat>"
      "<xMotivo>Autorizado o uso da NF-e</xMotivo>";
  // With and without the message group. The escaped ampersand checks that the copied protocol
  // stays valid against the schema.
  for (const bool comMensagem : {false, true}) {
    GravarArquivo(
        tmp / "sit.xml",
        RetConsSit("100",
                   prot + (comMensagem ? "<cMsg>9</cMsg><xMsg>Mensagem &amp; aviso</xMsg>" : "") +
                       "</infProt></protNFe>"));
    TProcNFe p;
    p.Versao = "4.00";
    p.PathNFe = (tmp / "nfe.xml").string();
    p.PathRetConsSitNFe = (tmp / "sit.xml").string();
    ASSERT_TRUE(p.MontarNFeProc()) << p.Gerador.ListaDeAlertas.Text();
    EXPECT_EQ(TrechoEntre(p.XML_prot, "<infProt Id=\"", "\"", false), "ID135190000012345");
    EXPECT_EQ(TrechoEntre(p.XML_prot, "<dhRecbto>", "</dhRecbto>", false),
              "2019-05-10T14:31:02-03:00");
    // cMsg appears in XML_prot only when the answer's protocol had it.
    EXPECT_EQ(p.XML_prot.find("<cMsg>") != std::string::npos, comMensagem);
    EXPECT_VALIDO(p.Gerador.ArquivoFormatoXML, "PL_009_V4/procNFe_v4.00.xsd");
  }

  // A cancelled document: receipt time and number come from the cancellation.
  GravarArquivo(
      tmp / "sit.xml",
      RetConsSit("101", prot +
                            "</infProt></protNFe><retCancNFe versao=\"2.00\"><infCanc Id=\"ID2\">"
                            "<cStat>101</cStat><dhRecbto>2019-05-11T08:00:00-03:00</dhRecbto>"
                            "<nProt>135190000099999</nProt></infCanc></retCancNFe>"));
  // With cStat 101 and a retCancNFe after the protocol, the Id, nProt and receipt time are taken
  // from infCanc.
  TProcNFe c;
  c.Versao = "4.00";
  c.PathNFe = (tmp / "nfe.xml").string();
  c.PathRetConsSitNFe = (tmp / "sit.xml").string();
  ASSERT_TRUE(c.MontarNFeProc()) << c.Gerador.ListaDeAlertas.Text();
  EXPECT_EQ(TrechoEntre(c.XML_prot, "<infProt Id=\"", "\"", false), "ID135190000099999");
  EXPECT_EQ(TrechoEntre(c.XML_prot, "<nProt>", "</nProt>", false), "135190000099999");
  EXPECT_EQ(TrechoEntre(c.XML_prot, "<dhRecbto>", "</dhRecbto>", false),
            "2019-05-11T08:00:00-03:00");
}

// Each case must return false, clear the output and raise the expected alert. No half-assembled
// text may remain.
TEST(ProcNFe, FalhasNuncaViramSucesso) {
  TempDir tmp;
  GravarArquivo(tmp / "nfe.xml", NFeAssinada());
  // SEFAZ does not know the document: the answer holds no protocol at all.
  GravarArquivo(tmp / "sit217.xml", RetConsSit("217", ""));
  const std::string nfe = (tmp / "nfe.xml").string();
  // A path that is never written, used to make the reads fail.
  const std::string sem = (tmp / "nao-existe.xml").string();
  const std::string outraChave = "35190511222333000181550010000099991123456785";
  // The columns give PathNFe, the receipt path, the status path, and the NFe and protocol texts
  // set directly. Giving both a receipt and a status path is itself one of the failure cases.
  const struct {
    const char* nome;
    std::string PathNFe, reci, sit, xmlNFe, xmlProt;
    const char* alerta;
  } casos[] = {
      {"sem arquivo da NF-e", sem, "", "", "", "", "ID:XR04/NFE(NFE) - Arquivo não encontrado."},
      {"sem arquivo de recibo", nfe, sem, "", "", "",
       "ID:XR06/PROTOCOLO(PROTOCOLO) - Arquivo não encontrado."},
      {"sem arquivo de situacao", nfe, "", sem, "", "",
       "ID:XR06/SITUAÇÃO(SITUAÇÃO) - Arquivo não encontrado."},
      {"dois arquivos de protocolo", nfe, sem, sem, "", "",
       "ID:XR01/PROTOCOLO/NFe(Numero do protocolo)"},
      {"so o protocolo", "", "", "", "", ProtNFe(kChave, "1"),
       "ID:XR04/NFE(NFE) - Nenhum valor informado."},
      {"so a NF-e", "", "", "", NFeAssinada(), "", "ID:XR01/PROTOCOLO/NFe(Numero do protocolo)"},
      {"texto sem NFe", "", "", "", "<nfe>x</nfe>", ProtNFe(kChave, "1"),
       "ID:XR04/NFE(NFE) - Conteúdo inválido."},
      {"NFe sem fim", "", "", "", "<NFe xmlns=\"x\">", ProtNFe(kChave, "1"),
       "ID:XR04/NFE(NFE) - Conteúdo inválido."},
      {"situacao 217 sem protocolo", nfe, "", (tmp / "sit217.xml").string(), "", "",
       "ID:XR01/PROTOCOLO/NFe(Numero do protocolo) - Nenhum valor informado."},
      {"protocolo sem numero", "", "", "", NFeAssinada(), ProtNFe(kChave, ""),
       "ID:XR01/PROTOCOLO/NFe(Numero do protocolo) - Nenhum valor informado."},
      {"protocolo de outra chave", "", "", "", NFeAssinada(), ProtNFe(outraChave, "1"),
       "ID:XR01/PROTOCOLO/chNFe(Chave de acesso do protocolo) - Protocolo de outro documento"},
      // A reference that is no character cannot be read: the content is refused, not raised.
      {"referencia invalida no protocolo", "", "", "", NFeAssinada(), ProtNFe(kChave, "&#x  1;"),
       "ID:XR04/NFE/PROTOCOLO(NFE/PROTOCOLO) - Conteúdo inválido"},
      {"referencia invalida no Id", "", "", "",
       std::string(NFeAssinada()).replace(NFeAssinada().find("Id=\"NFe") + 7, 2, "&#xZZ;"),
       ProtNFe(kChave, "1"), "ID:XR04/NFE/PROTOCOLO(NFE/PROTOCOLO) - Conteúdo inválido"},
      // The key is the placed NFe's own, never an Id elsewhere in the text.
      {"chave fora do NFe", "", "", "",
       LerArquivo(DataDir("document") / "fuzz-proc-id-fora-do-nfe.xml"), ProtNFe(kChave, "1"),
       "ID:XR01/PROTOCOLO/chNFe(Chave de acesso do protocolo) - Protocolo de outro documento"},
  };
  for (const auto& c : casos) {
    TProcNFe p;
    p.Versao = "4.00";
    p.PathNFe = c.PathNFe;
    p.PathRetConsReciNFe = c.reci;
    p.PathRetConsSitNFe = c.sit;
    p.XML_NFe = c.xmlNFe;
    p.XML_prot = c.xmlProt;
    p.Gerador.ArquivoFormatoXML = "resto de uma montagem anterior";
    EXPECT_FALSE(p.MontarNFeProc()) << c.nome;
    EXPECT_EQ(p.Gerador.ArquivoFormatoXML, "") << c.nome;
    // The alert is matched as a substring of the full alert list. Some expected texts omit the
    // tail of the message.
    EXPECT_NE(p.Gerador.ListaDeAlertas.Text().find(c.alerta), std::string::npos)
        << c.nome << ": " << p.Gerador.ListaDeAlertas.Text();
  }
}

// An NFe taken out of an nfeProc may inherit its namespace instead of declaring it: the
// assembled nfeProc declares the same default namespace, so the element goes in unchanged.
TEST(ProcNFe, NFeQueHerdaONamespace) {
  // Replaces everything up to the first '>' with a bare "<NFe>", dropping the namespace
  // declaration and any attributes.
  std::string herdada = NFeAssinada();
  herdada.replace(0, herdada.find('>') + 1, "<NFe>");
  TProcNFe p;
  p.Versao = "4.00";
  // The input is a whole nfeProc that already has a protocol. Only its NFe element should be taken
  // from it.
  p.XML_NFe = "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + herdada +
              ProtNFe(kChave, "135190000012345") + "</nfeProc>";
  p.XML_prot = ProtNFe(kChave, "135190000012345");
  ASSERT_TRUE(p.MontarNFeProc()) << p.Gerador.ListaDeAlertas.Text();
  // The inherited element must appear unchanged, immediately followed by the new protocol.
  EXPECT_NE(p.Gerador.ArquivoFormatoXML.find(herdada + "<protNFe"), std::string::npos);
  // A single protNFe shows that the input's old protocol was not carried along.
  EXPECT_EQ(Ocorrencias(p.Gerador.ArquivoFormatoXML, "<protNFe"), 1u);
  EXPECT_VALIDO(p.Gerador.ArquivoFormatoXML, "PL_009_V4/procNFe_v4.00.xsd");
}

// The key check reads the placed NFe's Id as XML reads it: blanks around "=", a character
// reference; an Id inside a comment is nobody's. The right protocol is taken, another key's is
// refused, whatever the spelling.
TEST(ProcNFe, ChaveDoIdLidaComoXml) {
  const std::string nfe = NFeAssinada();
  const std::string outra = "35190511222333000181550010000099991123456785";
  // The Id attribute exactly as the fixture spells it. trocar replaces its first occurrence with
  // another spelling.
  const std::string id = "Id=\"NFe" + kChave + "\"";
  ASSERT_NE(nfe.find(id), std::string::npos);
  // Returns a copy of the fixture with the Id attribute respelled.
  const auto trocar = [&](const std::string& por) {
    std::string r = nfe;
    return r.replace(r.find(id), id.size(), por);
  };
  const struct {
    const char* nome;
    std::string xml;
  } casos[] = {
      {"brancos em volta do =", trocar("Id = \"NFe" + kChave + "\"")},
      {"referencia de caractere", trocar("Id=\"&#78;Fe" + kChave + "\"")},
      {"Id de outra chave num comentario",
       "<!--<NFe><infNFe Id=\"NFe" + outra + "\"></infNFe></NFe>-->" + nfe},
      {"</NFe> num comentario dentro do NFe",
       std::string(nfe).insert(nfe.find("<ide>"), "<!--</NFe>-->")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TProcNFe certo;
    certo.Versao = "4.00";
    certo.XML_NFe = c.xml;
    certo.XML_prot = ProtNFe(kChave, "135190000012345");
    // The right key must be accepted under each spelling.
    EXPECT_TRUE(certo.MontarNFeProc()) << certo.Gerador.ListaDeAlertas.Text();
    // The whole NFe element, as it stands.
    EXPECT_NE(certo.Gerador.ArquivoFormatoXML.find(c.xml.substr(c.xml.find("<NFe xmlns"))),
              std::string::npos);
    // The schema check guards against the variant spelling breaking the assembled document.
    EXPECT_VALIDO(certo.Gerador.ArquivoFormatoXML, "PL_009_V4/procNFe_v4.00.xsd");

    // The same NFe with another key's protocol. It must fail, and the alert must name that key.
    TProcNFe errado;
    errado.Versao = "4.00";
    errado.XML_NFe = c.xml;
    errado.XML_prot = ProtNFe(outra, "135190000012345");
    EXPECT_FALSE(errado.MontarNFeProc());
    EXPECT_NE(errado.Gerador.ListaDeAlertas.Text().find("Protocolo de outro documento: " + outra),
              std::string::npos)
        << errado.Gerador.ListaDeAlertas.Text();
    // Refusal leaves the output empty here as well.
    EXPECT_EQ(errado.Gerador.ArquivoFormatoXML, "");
  }
}

// Only the first group is returned. A missing tag, or one that is never closed, yields an empty
// pair of tags.
TEST(ProcNFe, ExtrairGrupoTag) {
  EXPECT_EQ(ExtrairGrupoTag("cStat", "<a><cStat>100</cStat><cStat>2</cStat></a>"),
            "<cStat>100</cStat>");
  EXPECT_EQ(ExtrairGrupoTag("xMsg", "<a><cStat>100</cStat></a>"), "<xMsg></xMsg>");
  EXPECT_EQ(ExtrairGrupoTag("xMsg", "<a><xMsg>sem fim</a>"), "<xMsg></xMsg>");
}

}  // namespace
}  // namespace fiscorra::document
