// Events: the envEvento writer (Id, kinds, offsets, recipient of EPEC), the answer reader (a
// batch answer and a stored processed event read back), and the service: routing by the first
// event, events signed through the security facade with a PFX (checked by xmlsec1 and the
// official schemas), answers attached to their events, processed events saved, the summary.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/FscTimeZone.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "tests/webservices/RespostaTeste.h"
#include "tests/webservices/EventosTeste.h"
#include "webservices/mensagens/fcEnvEventoNFe.h"
#include "webservices/mensagens/fcRetEnvEventoNFe.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

namespace fiscorra::webservices {
namespace {

namespace fs = std::filesystem;
using core::TfcTpEvento;
using test::Chave;
using test::kCNPJ;

// Offsets by the state's rule while a test runs.
struct FusoPorUF {
  // The global time-zone settings are copied before switching to detection by state. The
  // destructor puts them back, so later tests keep their own mode even when this one stops at a
  // failed ASSERT.
  core::TTimeZoneConf anterior;
  FusoPorUF() {
    anterior.Assign(core::ConfigFusoHorario());
    core::ConfigFusoHorario().SetModoDeteccao(core::TTimeZoneModoDeteccao::tzUF);
  }
  ~FusoPorUF() { core::ConfigFusoHorario().Assign(anterior); }
};

// A January moment: the expected text of the CCe test shows it with offset -03:00 for state 35.
const core::TDateTime kMomento = core::CodificarDataHora(2025, 1, 21, 10, 30, 0);

// Appends an event with everything the writer needs except the detail, and returns it so the
// caller can fill that in. Every test event comes from here: homologation environment, author
// kCNPJ, and the fixed moment unless overridden.
TInfEvento& Novo(TEventoNFe& e, TfcTpEvento tipo, const std::string& chave, int seq = 1) {
  TInfEvento& ev = e.Evento.NovoItem().InfEvento;
  ev.tpAmb = core::TfcTipoAmbiente::taHomologacao;
  ev.CNPJ = kCNPJ;
  ev.chNFe = chave;
  ev.dhEvento = kMomento;
  ev.tpEvento = tipo;
  ev.nSeqEvento = seq;
  return ev;
}

// Returns the text between "<tag>" and the next "</tag>"; for "cOrgao" the value starts 8
// characters past the match (the tag plus "<" and ">"). It returns "(absent)" only when the
// opening tag is missing, so a self-closing tag such as <UF/> also reads as absent.
std::string Campo(const std::string& xml, const std::string& tag) {
  const auto i = xml.find("<" + tag + ">");
  if (i == std::string::npos) return "(absent)";
  const auto f = xml.find("</" + tag + ">", i);
  return xml.substr(i + tag.size() + 2, f - i - tag.size() - 2);
}

// One answer item; `chave` and `cStat` vary.
std::string InfEventoRet(const std::string& chave, int cStat, const std::string& tipo = "110110",
                         const std::string& nProt = "135250000000001", int seq = 1) {
  // One retEvento item whose Id is "ID" plus the protocol number, with a fixed dhRegEvento of
  // 10:30:05 and type 110110 by default.
  return "<retEvento versao=\"1.00\"><infEvento Id=\"ID" + nProt +
         "\"><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>" +
         std::to_string(cStat) +
         "</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" + chave +
         "</chNFe><tpEvento>" + tipo +
         "</tpEvento><xEvento>Registrado</xEvento><nSeqEvento>" + std::to_string(seq) +
         "</nSeqEvento><dhRegEvento>2025-01-21T10:30:05-03:00</dhRegEvento><nProt>" +
         nProt + "</nProt></infEvento></retEvento>";
}

// Batch answer of lote 7 with the items placed after xMotivo; cStat is 128 unless a whole-batch
// refusal is wanted.
std::string RetEnvEvento(const std::string& itens, int cStat = 128) {
  return "<retEnvEvento versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
         "<idLote>7</idLote><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic>"
         "<cOrgao>35</cOrgao><cStat>" +
         std::to_string(cStat) + "</cStat><xMotivo>Lote de evento processado</xMotivo>" + itens +
         "</retEnvEvento>";
}

// --- Writer ---------------------------------------------------------------------------------------

TEST(EventoNFe, CartaDeCorrecaoComIdCondicaoFixaEFusoDoOrgao) {
  // For the rest of this test, offsets follow the key's state.
  FusoPorUF fuso;
  TEventoNFe e;
  e.idLote = 7;
  e.Versao = "1.00";
  const std::string K = Chave(1);
  TInfEvento& ev = Novo(e, TfcTpEvento::teCCe, K);
  ev.detEvento.xCorrecao = "Correcao do endereco de entrega";
  // An empty argument chooses the fixed CCe conditions text, which Campo then finds as xCondUso.
  ev.detEvento.DefinirCondicaoUso("");
  EXPECT_TRUE(e.MontarXML()) << e.Gerador.ListaDeAlertas.Text();
  // 54 = "ID" (2) + type 110110 (6) + the 44-digit key + the two-digit sequence "01" (2).
  EXPECT_EQ(ev.Id, "ID110110" + K + "01");
  EXPECT_EQ(ev.Id.size(), 54u);
  const std::string& x = e.Gerador.ArquivoFormatoXML;
  // Novo sets no cOrgao, so the 35 written here comes from the key, and the offset comes from the
  // same state.
  EXPECT_EQ(x.rfind("<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">"
                    "<idLote>7</idLote><evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                    "versao=\"1.00\"><infEvento Id=\"" + ev.Id +
                        "\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ>"
                        "<chNFe>" + K +
                        "</chNFe><dhEvento>2025-01-21T10:30:00-03:00</dhEvento>"
                        "<tpEvento>110110</tpEvento><nSeqEvento>1</nSeqEvento>"
                        "<verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
                        "<descEvento>Carta de Correcao</descEvento>",
                    0),
            0u)
      << x;
  EXPECT_EQ(Campo(x, "xCondUso"), kCondicaoUsoCCe);
  EXPECT_NE(x.find("</detEvento></infEvento></evento></envEvento>"), std::string::npos) << x;
}

TEST(EventoNFe, OrgaoAutorEFusoHorario) {
  FusoPorUF fuso;
  // Summer time of 2018/19 tells DF (-02:00) from a state that never kept it (AM, -04:00).
  const core::TDateTime verao = core::CodificarDataHora(2019, 1, 10, 9, 0, 0);
  struct Caso {
    int cOrgao, uf;
    const char* orgao;
    const char* fuso;
  } casos[] = {{91, 35, "91", "-02:00"}, {0, 13, "13", "-04:00"}, {0, 35, "35", "-02:00"}};
  for (const auto& c : casos) {
    TEventoNFe e;
    e.Versao = "1.00";
    TInfEvento& ev = Novo(e, TfcTpEvento::teManifDestCiencia, Chave(2, 55, c.uf));
    ev.cOrgao = c.cOrgao;
    ev.dhEvento = verao;
    e.MontarXML();
    const std::string& x = e.Gerador.ArquivoFormatoXML;
    EXPECT_EQ(Campo(x, "cOrgao"), c.orgao);
    EXPECT_EQ(Campo(x, "dhEvento"), std::string("2019-01-10T09:00:00") + c.fuso) << c.cOrgao;
    EXPECT_EQ(Campo(x, "descEvento"), "Ciencia da Operacao");
  }
  // A key that does not begin with digits yields órgão 0 rather than an exception.
  TInfEvento semChave;
  semChave.chNFe = "XX123";
  EXPECT_EQ(semChave.OrgaoDoEvento(), 0);
}

// The author's tag follows its digit count once the mask is removed: 11 digits give CPF, 14 give
// CNPJ, and any other count gives neither tag and no alert. A wrong check digit keeps the tag and
// value but makes MontarXML return false.
TEST(EventoNFe, AutorPorNumeroDeDigitosEAlertas) {
  struct Caso {
    const char* autor;
    const char* tag;
    const char* alerta;  // empty: none
  } casos[] = {
      {"111.444.777-35", "CPF", ""},
      {"111.444.777-36", "CPF", "CPF"},
      {"11.222.333/0001-81", "CNPJ", ""},
      {"11.222.333/0001-82", "CNPJ", "CNPJ"},
      {"112223330001", "(none)", ""},
      // A CNPJ with letters is written as it stands and refused by the layout: never left out,
      // never the CPF its eleven digits would make.
      {"12.ABC.345/01DE-35", "CNPJ", "CNPJ com letras não admitido pelo leiaute"},
      {"17H290JQ449568", "CNPJ", "CNPJ com letras não admitido pelo leiaute"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.autor);
    TEventoNFe e;
    e.Versao = "1.00";
    Novo(e, TfcTpEvento::teManifDestConfirmacao, Chave(3)).CNPJ = c.autor;
    const bool ok = e.MontarXML();
    const std::string& x = e.Gerador.ArquivoFormatoXML;
    if (std::string(c.tag) == "(none)") {
      EXPECT_EQ(x.find("<CPF>"), std::string::npos);
      EXPECT_EQ(x.find("<CNPJ>"), std::string::npos);
    } else {
      EXPECT_EQ(Campo(x, c.tag), core::CNPJCPFSemMascara(c.autor));
      EXPECT_EQ(x.find(c.tag == std::string("CNPJ") ? "<CPF>" : "<CNPJ>"), std::string::npos);
    }
    EXPECT_EQ(ok, std::string(c.alerta).empty()) << e.Gerador.ListaDeAlertas.Text();
    // find("") returns 0, so for cases with no expected alert this line always holds; only the
    // named alerts are actually searched for.
    EXPECT_NE(e.Gerador.ListaDeAlertas.Text().find(c.alerta), std::string::npos)
        << e.Gerador.ListaDeAlertas.Text();
  }
  // A key with a CNPJ's letters makes an Id of its own, letters included.
  {
    TEventoNFe e;
    e.Versao = "1.00";
    // Letters in the key: the result of MontarXML is not checked here, only that the Id is built
    // from the key as it stands.
    const std::string chave = "35250112ABC34501DE35550010000000011000000015";
    Novo(e, TfcTpEvento::teCancelamento, chave);
    e.MontarXML();
    EXPECT_EQ(e.Evento.Items(0).InfEvento.Id, "ID110111" + chave + "01");
  }
  // A key with a wrong check digit: an alert, a short Id and the text all the same.
  TEventoNFe e;
  e.Versao = "1.00";
  std::string ruim = Chave(4);
  // Changes the last digit (9 wraps to 0, any other digit goes up by one), then keeps only 40
  // characters, so the key is both wrong and short.
  ruim.back() = ruim.back() == '9' ? '0' : static_cast<char>(ruim.back() + 1);
  Novo(e, TfcTpEvento::teCCe, ruim.substr(0, 40));
  EXPECT_FALSE(e.MontarXML());
  const std::string alertas = e.Gerador.ListaDeAlertas.Text();
  EXPECT_NE(alertas.find("Chave de NFe inválida"), std::string::npos) << alertas;
  EXPECT_NE(alertas.find("ID de Evento inválido"), std::string::npos) << alertas;
  // Even with alerts the envelope is closed: the XML is complete text, only flagged.
  EXPECT_NE(e.Gerador.ArquivoFormatoXML.find("</envEvento>"), std::string::npos);
}

TEST(EventoNFe, EpecDestinatarioPorModelo) {
  // Returns the detail from descEvento onward; model 55 or 65 is set through the key.
  const auto montar = [](int modelo, bool identificado) {
    TEventoNFe e;
    e.Versao = "1.00";
    TDetEvento& d = Novo(e, TfcTpEvento::teEPECNFe, Chave(5, modelo)).detEvento;
    d.cOrgaoAutor = 35;
    d.verAplic = "Fiscorra";
    d.dhEmi = kMomento;
    d.tpNF = core::TfcTipoNFe::tnSaida;
    d.IE = "110042490114";
    if (identificado) {
      d.dest.UF = "SP";
      d.dest.CNPJCPF = "111.444.777-35";
    }
    d.vNF = core::Currency(150.5);
    d.vICMS = core::Currency(27);
    d.vST = core::Currency(1);
    e.MontarXML();
    const std::string& x = e.Gerador.ArquivoFormatoXML;
    return x.substr(x.find("<descEvento>"));
  };
  // Model 55 without a recipient: an empty UF element, and the totals still go inside dest.
  EXPECT_NE(montar(55, false).find("<tpNF>1</tpNF><IE>110042490114</IE><dest><UF/><vNF>"),
            std::string::npos)
      << montar(55, false);
  // Model 55 with a recipient: UF, the unmasked CPF and all three totals, vST included, go inside
  // dest. Currency values get two decimals, so 150.5 is written as 150.50.
  EXPECT_NE(montar(55, true).find("<dest><UF>SP</UF><CPF>11144477735</CPF><vNF>150.50</vNF>"
                                  "<vICMS>27.00</vICMS><vST>1.00</vST></dest>"),
            std::string::npos)
      << montar(55, true);
  // Model 65: dest holds only UF and CPF, vNF and vICMS follow it, and vST is not written at all.
  EXPECT_NE(montar(65, true).find("<dest><UF>SP</UF><CPF>11144477735</CPF></dest>"
                                  "<vNF>150.50</vNF><vICMS>27.00</vICMS></detEvento>"),
            std::string::npos)
      << montar(65, true);
  // Model 65 without a recipient: no dest element at all.
  EXPECT_NE(montar(65, false).find("<IE>110042490114</IE><vNF>150.50</vNF><vICMS>27.00</vICMS>"
                                   "</detEvento>"),
            std::string::npos)
      << montar(65, false);
}

TEST(EventoNFe, DetalhesDeProrrogacaoESubstituicao) {
  TEventoNFe e;
  e.Versao = "1.00";
  TDetEvento& p = Novo(e, TfcTpEvento::tePedProrrog1, Chave(6)).detEvento;
  p.nProt = "135250000000009";
  // Each itemPedido is {quantity, item number}: {2.5, 1} is written as numItem 1 with qtdeItem
  // 2.50, in the order added.
  p.itemPedido.NovoItem() = {core::Currency(2.5), 1};
  p.itemPedido.NovoItem() = {core::Currency(3), 4};
  TDetEvento& s = Novo(e, TfcTpEvento::teCancSubst, Chave(7, 65)).detEvento;
  s.cOrgaoAutor = 35;
  // tpAutor2 is written as <tpAutor>1</tpAutor>, as the expected text below shows.
  s.tpAutor = core::TTipoAutor::tpAutor2;
  s.verAplic = "Fiscorra";
  s.nProt = "135250000000010";
  s.xJust = "Emitida em substituicao por falha";
  s.chNFeRef = Chave(8, 65);
  EXPECT_TRUE(e.MontarXML()) << e.Gerador.ListaDeAlertas.Text();
  const std::string& x = e.Gerador.ArquivoFormatoXML;
  EXPECT_NE(x.find("<descEvento>Pedido de Prorrogacao</descEvento><nProt>135250000000009</nProt>"
                   "<itemPedido numItem=\"1\"><qtdeItem>2.50</qtdeItem></itemPedido>"
                   "<itemPedido numItem=\"4\"><qtdeItem>3.00</qtdeItem></itemPedido>"),
            std::string::npos)
      << x;
  EXPECT_NE(x.find("<descEvento>Cancelamento por substituicao</descEvento><cOrgaoAutor>35"
                   "</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>Fiscorra</verAplic>"
                   "<nProt>135250000000010</nProt><xJust>Emitida em substituicao por falha"
                   "</xJust><chNFeRef>" + Chave(8, 65) + "</chNFeRef>"),
            std::string::npos)
      << x;
}

// --- Reader ---------------------------------------------------------------------------------------

TEST(RetEventoNFe, LoteComPendenciasECpfDoDestinatario) {
  const std::string K1 = Chave(1), K2 = Chave(2);
  std::string segundo = InfEventoRet(K2, 573, "110111", "135250000000002");
  // A replace of length 0 inserts: CPFDest and emailDest go before dhRegEvento, and two pending
  // keys go just before the item's closing infEvento.
  segundo.replace(segundo.find("<dhRegEvento>"), 0,
                  "<CPFDest>11144477735</CPFDest><emailDest>a@b.com</emailDest>");
  segundo.replace(segundo.find("</infEvento>"), 0,
                  "<chNFePend>" + K1 + "</chNFePend><chNFePend>" + K2 + "</chNFePend>");
  // LerRetEventoNFe reads a batch answer here, and a stored procEventoNFe or a bare evento in the
  // tests below, choosing by the expected root.
  const TRetEventoNFe r = test::LerResposta(RetEnvEvento(InfEventoRet(K1, 135) + segundo),
                                            {"retEnvEvento"}, LerRetEventoNFe);
  EXPECT_EQ(r.versao, "1.00");
  EXPECT_EQ(r.idLote, 7);
  EXPECT_EQ(r.cOrgao, 35);
  EXPECT_EQ(r.cStat, 128);
  ASSERT_EQ(r.retEvento.Count(), 2);
  const TRetInfEvento& a = r.retEvento.ItemNaPosicao(0).RetInfEvento;
  const TRetInfEvento& b = r.retEvento.ItemNaPosicao(1).RetInfEvento;
  EXPECT_EQ(a.Id, "ID135250000000001");
  EXPECT_EQ(a.tpEvento, TfcTpEvento::teCCe);
  EXPECT_EQ(a.cStat, 135);
  EXPECT_EQ(a.chNFe, K1);
  EXPECT_EQ(a.dhRegEvento, core::CodificarDataHora(2025, 1, 21, 10, 30, 5));
  // The item's XML is its infEvento element, not the enclosing retEvento.
  EXPECT_EQ(a.XML.rfind("<infEvento Id=\"ID135250000000001\">", 0), 0u) << a.XML;
  EXPECT_EQ(b.tpEvento, TfcTpEvento::teCancelamento);
  EXPECT_EQ(b.cStat, 573);
  // CPFDest is kept in the field named CNPJDest.
  EXPECT_EQ(b.CNPJDest, "11144477735");
  EXPECT_EQ(b.emailDest, "a@b.com");
  ASSERT_EQ(b.chNFePend.Count(), 2);
  EXPECT_EQ(b.chNFePend.ItemNaPosicao(1).ChavePend, K2);

  // A root other than the one asked for throws; so does a procEventoNFe with nothing inside.
  EXPECT_THROW(test::LerResposta("<outra/>", {"retEnvEvento"}, LerRetEventoNFe),
               core::Exception);
  EXPECT_THROW(test::LerResposta("<procEventoNFe/>", {"procEventoNFe"}, LerRetEventoNFe),
               core::Exception);
}

TEST(RetEventoNFe, EventoGuardadoLidoDeVolta) {
  const std::string K = Chave(9);
  const std::string proc =
      "<procEventoNFe versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
      "<evento versao=\"1.00\"><infEvento Id=\"ID110110" + K + "01\"><cOrgao>35</cOrgao>"
      "<tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + K + "</chNFe>"
      "<dhEvento>2025-01-21T10:30:00-03:00</dhEvento><tpEvento>110110</tpEvento>"
      "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
      "<descEvento>Carta de Correcao</descEvento><xCorrecao>Correcao do endereco</xCorrecao>"
      "</detEvento></infEvento><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"
      "<SignedInfo><Reference URI=\"#ID110110" + K + "01\"><DigestValue>ZGln</DigestValue>"
      "</Reference></SignedInfo><SignatureValue>c2ln</SignatureValue><KeyInfo><X509Data>"
      "<X509Certificate>Y2VydA==</X509Certificate></X509Data></KeyInfo></Signature></evento>" +
      InfEventoRet(K, 135) + "</procEventoNFe>";
  const TRetEventoNFe r = test::LerResposta(proc, {"procEventoNFe"}, LerRetEventoNFe);
  const TInfEvento& ev = r.InfEvento;
  EXPECT_EQ(ev.Id, "ID110110" + K + "01");
  EXPECT_EQ(ev.tpEvento, TfcTpEvento::teCCe);
  EXPECT_EQ(ev.chNFe, K);
  EXPECT_EQ(ev.dhEvento, kMomento);
  // verEvento 1.00 is kept as "1".
  EXPECT_EQ(ev.versaoEvento, "1");
  EXPECT_EQ(ev.detEvento.xCorrecao, "Correcao do endereco");
  EXPECT_EQ(ev.detEvento.xCondUso, kCondicaoUsoCCe);  // absent: the fixed text
  // The Signature fields come from the xmldsig element that follows infEvento inside evento.
  EXPECT_EQ(r.signature.URI, "#ID110110" + K + "01");
  EXPECT_EQ(r.signature.DigestValue, "ZGln");
  EXPECT_EQ(r.signature.X509Certificate, "Y2VydA==");
  ASSERT_EQ(r.retEvento.Count(), 1);
  EXPECT_EQ(r.retEvento.ItemNaPosicao(0).RetInfEvento.nProt, "135250000000001");
}

// The author of an event is the CNPJ or the CPF of infEvento itself: an author by CPF is kept,
// and never taken from the recipient's CNPJ inside the detail.
TEST(RetEventoNFe, AutorPorCPFNaoSeConfundeComODestinatario) {
  const std::string K = Chave(10);
  const std::string evento =
      "<evento versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infEvento Id=\"ID110140" +
      K + "01\"><cOrgao>91</cOrgao><tpAmb>2</tpAmb><CPF>11144477735</CPF><chNFe>" + K +
      "</chNFe><dhEvento>2025-01-21T10:30:00-03:00</dhEvento><tpEvento>110140</tpEvento>"
      "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
      "<descEvento>EPEC</descEvento><cOrgaoAutor>35</cOrgaoAutor><tpAutor>1</tpAutor>"
      "<verAplic>1.0</verAplic><dhEmi>2025-01-21T10:00:00-03:00</dhEmi><tpNF>1</tpNF>"
      "<IE>110042490114</IE><dest><UF>SP</UF><CNPJ>11222333000181</CNPJ><vNF>10.00</vNF>"
      "<vICMS>1.80</vICMS><vST>0.00</vST></dest></detEvento></infEvento></evento>";
  const TRetEventoNFe r = test::LerResposta(evento, {"evento"}, LerRetEventoNFe);
  // The CPF author is held in the CNPJ field, and the recipient's CNPJ stays in the detail.
  EXPECT_EQ(r.InfEvento.CNPJ, "11144477735");
  EXPECT_EQ(r.InfEvento.detEvento.dest.CNPJCPF, "11222333000181");
}

// Found by fuzzing: an end tag that closes nothing, inside the certificate of a stored event.
// XML leaves it out of the element's value; the value is the text around it, and reading goes
// on with the elements after it.
TEST(RetEventoNFe, FimDeElementoAvulsoNoCertificadoFicaForaDoValor) {
  const std::string K = Chave(11);
  const std::string proc =
      "<procEventoNFe versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><evento "
      "versao=\"1.00\"><infEvento Id=\"ID110110" + K + "01\"><CNPJ>11222333000181</CNPJ><chNFe>" +
      K + "</chNFe><tpEvento>110110</tpEvento></infEvento><Signature "
      "xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignatureValue>c2ln</SignatureValue>"
      "<KeyInfo><X509Data><X509Certificate>MIIB</x>Y2Vy</X509Certificate></X509Data>"
      "</KeyInfo></Signature></evento>" + InfEventoRet(K, 135) + "</procEventoNFe>";
  const TRetEventoNFe r = test::LerResposta(proc, {"procEventoNFe"}, LerRetEventoNFe);
  // "MIIB" and "Y2Vy" are joined with the stray end tag dropped, and the fields after it,
  // retEvento included, are still read.
  EXPECT_EQ(r.signature.X509Certificate, "MIIBY2Vy");
  EXPECT_EQ(r.signature.SignatureValue, "c2ln");
  EXPECT_EQ(r.InfEvento.chNFe, K);
  ASSERT_EQ(r.retEvento.Count(), 1);
  EXPECT_EQ(r.retEvento.ItemNaPosicao(0).RetInfEvento.cStat, 135);
}

// Found by fuzzing: an answer item whose infEvento never closes. What it says is read (never
// dropped), but it is no element, so nothing of it is kept as its XML.
TEST(RetEventoNFe, ItemQueNaoFechaELidoSemGuardarXml) {
  const std::string K = Chave(12);
  // The item's infEvento has no Id and is never closed; </retEvento> ends the item.
  const TRetEventoNFe r = test::LerResposta(
      RetEnvEvento("<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><cStat>573</cStat>"
                   "<xMotivo>Rejeicao: Duplicidade de evento</xMotivo><chNFe>" + K +
                   "</chNFe></retEvento>"),
      {"retEnvEvento"}, LerRetEventoNFe);
  ASSERT_EQ(r.retEvento.Count(), 1);
  const TRetInfEvento& i = r.retEvento.ItemNaPosicao(0).RetInfEvento;
  EXPECT_EQ(i.cStat, 573);
  EXPECT_EQ(i.chNFe, K);
  EXPECT_EQ(i.XML, "");
}

// Found by fuzzing: a field that never closes has no value that can be told; it is not read as
// its text glued to the fields after it (a key that is no key).
TEST(RetEventoNFe, CampoQueNaoFechaLidoComoAusente) {
  const std::string K = Chave(13);
  // chNFe has no end tag before tpEvento; cStat, read before it, is unaffected.
  const TRetEventoNFe r = test::LerResposta(
      RetEnvEvento("<retEvento versao=\"1.00\"><infEvento><cStat>573</cStat><chNFe>" + K +
                   "<tpEvento>110110</tpEvento><nSeqEvento>1</nSeqEvento></infEvento>"
                   "</retEvento>"),
      {"retEnvEvento"}, LerRetEventoNFe);
  ASSERT_EQ(r.retEvento.Count(), 1);
  const TRetInfEvento& i = r.retEvento.ItemNaPosicao(0).RetInfEvento;
  EXPECT_EQ(i.cStat, 573);
  EXPECT_EQ(i.chNFe, "");
}

// Found by fuzzing: markup inside a key, in a stored event and in an answer item. The key is
// the character data of its own content: a ">" inside a quoted value does not end the tag that
// holds it, and neither the tags nor their attributes are part of the value.
TEST(RetEventoNFe, MarcacaoDentroDaChaveLidaDesdeOInicioDoCampo) {
  struct Caso {
    std::string texto;
    const char* nome;
    const char* chaveDoEvento;
    const char* chaveDaResposta;
  };
  // Only character data counts: "35250" + "1122" + "333" gives 352501122333, and "3525" + "0111" +
  // "222" gives 35250111222. The first text is a bare evento, so it has no answer items; the
  // second is a batch answer, so its InfEvento stays empty.
  const Caso casos[] = {
      {"<evento versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infEvento "
       "Id=\"ID1\"><CNPJ>11222333000181</CNPJ><chNFe>35250<evento versao=\"1.00\"><infEvento "
       "Id=\"ID11e>[22\">1122</infEvento></evento>333</chNFe><tpEvento>110110</tpEvento>"
       "</infEvento></evento>",
       "evento", "352501122333", nullptr},
      {RetEnvEvento("<retEvento versao=\"1.00\"><infEvento><cStat>135</cStat><chNFe>3525<x "
                    "Id=\"a>b\">0111</x>222</chNFe></infEvento></retEvento>"),
       "retEnvEvento", "", "35250111222"},
  };
  for (const Caso& c : casos) {
    const TRetEventoNFe r = test::LerResposta(c.texto, {c.nome}, LerRetEventoNFe);
    EXPECT_EQ(r.InfEvento.chNFe, c.chaveDoEvento) << c.texto;
    ASSERT_EQ(r.retEvento.Count(), c.chaveDaResposta ? 1 : 0) << c.texto;
    if (c.chaveDaResposta) {
      EXPECT_EQ(r.retEvento.ItemNaPosicao(0).RetInfEvento.chNFe, c.chaveDaResposta) << c.texto;
    }
  }
}

// --- Service --------------------------------------------------------------------------------------

class EnvEventoTeste : public test::EventosTeste {
protected:
  void SetUp() override {
    EventosTeste::SetUp();
    if (IsSkipped()) return;
    // EsquemasDeEventos may skip the test as well, so the skip check is repeated before touching
    // the service.
    EsquemasDeEventos();
    if (IsSkipped()) return;
    // idLote 7 is the prefix of the exchange files checked in the signed test.
    Servico().idLote = 7;
  }
  TNFeEnvEvento& Servico() { return *nfe_.WebServices().EnvEvento; }
  // The event list that the service sends and into which it writes each answer. It outlives each
  // Processar, so tests clear it before building new events.
  TEventoNFe& Pedido() { return nfe_.EventoNFe(); }

  void Cancelamento(const std::string& chave) {
    TDetEvento& d = Novo(Pedido(), TfcTpEvento::teCancelamento, chave).detEvento;
    d.nProt = "135250000000007";
    d.xJust = "Cancelada por erro de digitacao";
  }
  void Carta(const std::string& chave) {
    Novo(Pedido(), TfcTpEvento::teCCe, chave).detEvento.xCorrecao = "Correcao do endereco";
  }
};

// The first event in the list picks the service. With a cancellation first, the request goes to
// sp.teste, or to svcan.teste under teSVCAN; with a recipient confirmation first, it goes to
// an.teste in both modes.
TEST_F(EnvEventoTeste, OPrimeiroEventoEscolheOAutorizador) {
  SemAssinatura();
  struct Caso {
    bool cancelamentoPrimeiro;
    core::TfcTipoEmissao forma;
    const char* url;
  } casos[] = {
      {true, core::TfcTipoEmissao::teNormal, "https://sp.teste/ws/recepcaoevento4.asmx"},
      {false, core::TfcTipoEmissao::teNormal, "https://an.teste/ws/recepcaoevento4.asmx"},
      {true, core::TfcTipoEmissao::teSVCAN, "https://svcan.teste/ws/recepcaoevento4.asmx"},
      {false, core::TfcTipoEmissao::teSVCAN, "https://an.teste/ws/recepcaoevento4.asmx"},
  };
  // One answer with no items serves every case; its cStat 128 makes Processar succeed.
  resposta_ = RespostaSoap(RetEnvEvento(""), "nfeRecepcaoEventoResult");
  for (const auto& c : casos) {
    Pedido().Evento.Clear();
    nfe_.Configuracoes().Geral().FormaEmissao = c.forma;
    if (c.cancelamentoPrimeiro) Cancelamento(Chave(1));
    Novo(Pedido(), TfcTpEvento::teManifDestConfirmacao, Chave(2));
    if (!c.cancelamentoPrimeiro) Cancelamento(Chave(1));
    // Cleared so that envios_[0] is this round's send.
    envios_.clear();
    EXPECT_TRUE(Servico().Processar());
    ASSERT_EQ(envios_.size(), 1u);
    EXPECT_EQ(envios_[0].url, c.url);
    EXPECT_EQ(envios_[0].acao,
              "http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4/nfeRecepcaoEvento");
    // Both events travel in the one batch.
    const std::string& d = envios_[0].dados;
    EXPECT_NE(d.find("<tpEvento>110111</tpEvento>"), std::string::npos);
    EXPECT_NE(d.find("<tpEvento>210200</tpEvento>"), std::string::npos);
  }
}

TEST_F(EnvEventoTeste, EpecDeNfceEmSaoPauloUsaOServicoDoEstado) {
  SemAssinatura();
  // An NFC-e model together with an EPEC event gives the state's own EPEC address and the EPEC
  // layout.
  nfe_.Configuracoes().Geral().SetModeloDF(core::TfcModeloDF::moNFCe);
  TDetEvento& d = Novo(Pedido(), TfcTpEvento::teEPECNFe, Chave(3, 65)).detEvento;
  d.cOrgaoAutor = 35;
  d.verAplic = "Fiscorra";
  d.dhEmi = kMomento;
  d.IE = "110042490114";
  resposta_ = RespostaSoap(RetEnvEvento(""));
  EXPECT_TRUE(Servico().Processar());
  ASSERT_EQ(envios_.size(), 1u);
  EXPECT_EQ(envios_[0].url, "https://sp.teste/nfce/eventoepec.asmx");
  EXPECT_EQ(Servico().Layout, core::TLayoutServicoNFe::svEventoEPEC);
}

TEST_F(EnvEventoTeste, AssinadosRespondidosEProcessadosGuardados) {
  ComAssinatura();
  if (IsSkipped() || HasFatalFailure()) return;
  FSC_REQUIRE_TOOL("xmlsec1");
  FSC_REQUIRE_TOOL("xmllint");
  const std::string K1 = Chave(1), K2 = Chave(2);
  Carta(K1);
  // The CCe conditions are cleared on purpose: the request below still carries the fixed text, so
  // the writer fills it in.
  Pedido().Evento.ItemNaPosicao(0).InfEvento.detEvento.xCondUso.clear();
  Cancelamento(K2);
  resposta_ = RespostaSoap(
      RetEnvEvento(InfEventoRet(K1, 135) + InfEventoRet(K2, 573, "110111", "135250000000002")),
      "nfeRecepcaoEventoResult");
  TNFeEnvEvento& s = Servico();
  // A batch cStat of 128 is success even though one of its items, 573, is a rejection.
  ASSERT_TRUE(s.Processar()) << s.TextoResumo;
  EXPECT_EQ(s.cStat, 128);
  EXPECT_EQ(s.xMotivo, "Lote de evento processado");
  EXPECT_EQ(s.TextoResumo, "Lote de evento processado");
  EXPECT_EQ(Pedido().idLote, 7);
  // The batch answer carries no time of its own; the 10:30:05 shown is the items' dhRegEvento.
  EXPECT_EQ(s.TextoDeRetorno(),
            "Versão Layout: 1.00 \r\nAmbiente: 2 \r\nVersão Aplicativo: SP_EVENTOS_PL_100 \r\n"
            "Status Código: 128 \r\nStatus Descrição: Lote de evento processado \r\n"
            "Recebimento: 21/01/2025 10:30:05 \r\n");

  // The request: both events signed, the fixed conditions sent, valid for the official schema.
  const std::string& pedido = s.MensagemDados;
  std::string saida;
  EXPECT_EQ(Validar(pedido, "schemas/servicos/envEvento_v1.00.xsd", &saida), 0)
      << saida << pedido;
  EXPECT_NE(pedido.find(std::string("<xCondUso>") + kCondicaoUsoCCe + "</xCondUso>"),
            std::string::npos);
  EXPECT_EQ(pedido.find("<?xml"), pedido.rfind("<?xml"));  // one declaration, in front

  const TInfEventoCollectionItem& carta = Pedido().Evento.ItemNaPosicao(0);
  const TInfEventoCollectionItem& canc = Pedido().Evento.ItemNaPosicao(1);
  // The writer fills in the Ids on the request's own events while building.
  EXPECT_EQ(carta.InfEvento.Id, "ID110110" + K1 + "01");
  EXPECT_EQ(canc.InfEvento.Id, "ID110111" + K2 + "01");
  EXPECT_EQ(carta.RetInfEvento.cStat, 135);
  EXPECT_EQ(carta.RetInfEvento.nProt, "135250000000001");
  EXPECT_EQ(canc.RetInfEvento.cStat, 573);
  EXPECT_EQ(canc.RetInfEvento.nProt, "135250000000002");
  // A rejected event keeps no XML and gets no file; only registered ones become a procEventoNFe.
  EXPECT_TRUE(canc.RetInfEvento.XML.empty());
  EXPECT_TRUE(canc.RetInfEvento.NomeArquivo.empty());

  // The processed event of the registered one: saved, valid, its signature holds.
  const std::string nome = "110110" + K1 + "01-procEventoNFe.xml";
  const fs::path arquivo = dir_.path() / "eve" / nome;
  // NomeArquivo is the full path, set both on the request's event and on the answer item.
  EXPECT_EQ(carta.RetInfEvento.NomeArquivo, arquivo.string());
  EXPECT_EQ(s.RespostaEvento.retEvento.ItemNaPosicao(0).RetInfEvento.NomeArquivo,
            arquivo.string());
  ASSERT_TRUE(fs::exists(arquivo));
  // The saved file contains exactly the XML held in memory.
  EXPECT_NE(test::LerArquivo(arquivo).find(carta.RetInfEvento.XML), std::string::npos);
  // The evento exactly as it was signed and sent (it declares its namespace itself).
  EXPECT_EQ(carta.RetInfEvento.XML.rfind("<procEventoNFe versao=\"1.00\" "
                                         "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><evento "
                                         "xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                                         "versao=\"1.00\"><infEvento Id=\"ID110110" + K1,
                                         0),
            0u)
      << carta.RetInfEvento.XML;
  EXPECT_EQ(Validar(carta.RetInfEvento.XML, "schemas/servicos/procEventoNFe_v1.00.xsd", &saida), 0)
      << saida << carta.RetInfEvento.XML;
  // Checks the event's own signature, the one referenced by the infEvento Id.
  EXPECT_EQ(VerificarAssinatura(arquivo, "infEvento", &saida), 0) << saida;

  // Exchange files, prefixed by the batch number, in the event folder.
  for (const char* sufixo : {"7-ped-eve.xml", "7-eve.xml"})
    EXPECT_TRUE(fs::exists(dir_.path() / "eve" / sufixo)) << sufixo;
}

TEST_F(EnvEventoTeste, MesmaChaveRecebeARespostaDaSuaSequenciaERejeicaoNaoEhSucesso) {
  SemAssinatura();
  const std::string K = Chave(1);
  Carta(K);
  // Same key, sequence 2.
  Novo(Pedido(), TfcTpEvento::teCCe, K, 2).detEvento.xCorrecao = "Segunda correcao do texto";
  // The second letter is answered first: each letter gets the item of its own sequence.
  resposta_ = RespostaSoap(
      RetEnvEvento(InfEventoRet(K, 573, "110110", "135250000000012", 2) +
                   InfEventoRet(K, 135, "110110", "135250000000011", 1)),
      "nfeResultMsg");
  ASSERT_TRUE(Servico().Processar());
  const TRetInfEvento& primeira = Pedido().Evento.ItemNaPosicao(0).RetInfEvento;
  const TRetInfEvento& segunda = Pedido().Evento.ItemNaPosicao(1).RetInfEvento;
  EXPECT_EQ(primeira.cStat, 135);
  EXPECT_EQ(primeira.nProt, "135250000000011");
  // The registered letter gets XML; the rejected one (573) gets none, and Processar still returned
  // true.
  EXPECT_FALSE(primeira.XML.empty());
  EXPECT_EQ(segunda.cStat, 573);
  EXPECT_EQ(segunda.nProt, "135250000000012");
  EXPECT_TRUE(segunda.XML.empty());

  // An answer item that names no event at all goes to the event at its position when every
  // event has one item; an item for another sequence answers nothing. (Had that item
  // registered its event, the answer would be of another batch: see RespostaDoPedido.)
  resposta_ = RespostaSoap(
      RetEnvEvento("<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>X"
                   "</verAplic><cOrgao>35</cOrgao><cStat>489</cStat><xMotivo>Rejeicao: CNPJ "
                   "invalido</xMotivo></infEvento></retEvento>" +
                   InfEventoRet(K, 573, "110110", "135250000000013", 3)));
  // A new answer replaces what each event had: the keyless 489 goes to position 0, and the
  // sequence-3 item matches nothing, so the second letter is left with cStat 0 and no protocol.
  ASSERT_TRUE(Servico().Processar());
  EXPECT_EQ(primeira.cStat, 489);
  EXPECT_EQ(segunda.cStat, 0);
  EXPECT_EQ(segunda.nProt, "");

  // A batch refused as a whole: false, and the events keep what they had.
  resposta_ = RespostaSoap(RetEnvEvento("", 215));
  // A whole-batch refusal: Processar returns false, cStat 215 sits on the service, and the events'
  // answers are not touched, so 489 remains.
  EXPECT_FALSE(Servico().Processar());
  EXPECT_EQ(Servico().cStat, 215);
  EXPECT_EQ(Pedido().Evento.ItemNaPosicao(0).RetInfEvento.cStat, 489);

  // No events: a clear error before anything is sent.
  Pedido().Evento.Clear();
  envios_.clear();
  // Falha returns the exception text, and envios_ stays empty, showing the check runs before any
  // send.
  EXPECT_NE(Falha([&] { Servico().Processar(); }).find("Nenhum evento informado"),
            std::string::npos);
  EXPECT_TRUE(envios_.empty());
}

// SEFAZ's answer to a cancellation (110111) and to a cancellation by substitution (110112),
// plain, escaped as the text of the result element, or with a retEvento signed by SEFAZ: the
// event reads registered (135); the saved procEventoNFe holds the evento as it was signed and
// the retEvento exactly as received, its Signature included, is valid against the official
// schema, and both signatures verify; the loaded invoice of the key reads cancelled.
TEST_F(EnvEventoTeste, CancelamentoRegistradoGuardadoComoRecebidoEmQualquerForma) {
  ComAssinatura();
  if (IsSkipped() || HasFatalFailure()) return;
  FSC_REQUIRE_TOOL("xmlsec1");
  FSC_REQUIRE_TOOL("xmllint");
  const std::string K = Chave(1);
  // An authorised invoice of the key: signed (by xmlsec1) and with its protocol.
  const std::string ns = " xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
  // A signed invoice with its protocol, loaded into NotasFiscais, gives the service an invoice of
  // the same key to mark as cancelled.
  const std::string assinada = test::AssinarComXmlSec(
      dir_.path(), "<NFe" + ns + "><infNFe Id=\"NFe" + K + "\" versao=\"4.00\"><ide><tpAmb>2</tpAmb>"
      "</ide><emit><CNPJ>" + std::string(test::kCNPJ) + "</CNPJ></emit></infNFe></NFe>", "</NFe>", "NFe" + K, "infNFe");
  ASSERT_FALSE(assinada.empty());
  // 13 is the length of "<DigestValue>", so dv is where the digest text starts; the protocol is
  // built with that digest.
  const std::size_t dv = assinada.find("<DigestValue>") + 13;
  NotaFiscal& nota = nfe_.NotasFiscais().Adicionar();
  nota.LerXml("<nfeProc versao=\"4.00\"" + ns + ">" + assinada +
              test::ProtNFe(K, assinada.substr(dv, assinada.find("</DigestValue>") - dv),
                      "135250000000007") +
              "</nfeProc>");
  // Eight rounds: two event types, an answer item signed or not, and an answer plain or escaped.
  // Inside these loops "assinada" is the bool, which hides the signed invoice text above.
  for (const std::string tipo : {"110111", "110112"})
    for (const bool assinada : {false, true})
      for (const bool escapada : {false, true}) {
        SCOPED_TRACE(tipo + (assinada ? ", retEvento assinado" : "") +
                     (escapada ? ", resposta escapada" : ""));
        Pedido().Evento.Clear();
        if (tipo == "110111") {
          Cancelamento(K);
        } else {
          TDetEvento& d = Novo(Pedido(), TfcTpEvento::teCancSubst, K).detEvento;
          d.cOrgaoAutor = 35;
          d.verAplic = "Fiscorra 1.0";
          d.nProt = "135250000000007";
          d.xJust = "Substituida pela NFC-e emitida em seguida";
          d.chNFeRef = Chave(2, 65);
        }
        // Drops the previous round's cancellation so that the invoice starts authorised each time.
        nota.EventosRegistrados.clear();
        ASSERT_TRUE(nota.Situacao().Autorizada());
        std::string retEvento = InfEventoRet(K, 135, tipo, "135250000000031");
        if (assinada) {
          // The namespace goes into the first tag before signing, so the signed element is exactly
          // the one that will be saved.
          retEvento.insert(retEvento.find('>'), ns);
          // Signs infEvento under Id ID135250000000031, the Id that InfEventoRet gives for that
          // protocol.
          retEvento = test::AssinarComXmlSec(dir_.path(), retEvento, "</retEvento>",
                                             "ID135250000000031", "infEvento");
          ASSERT_FALSE(retEvento.empty());
        }
        const std::string corpo = RetEnvEvento(retEvento);
        // In the escaped form, the whole batch answer travels as the text of the result element,
        // with its markup turned into entities.
        resposta_ = RespostaSoap(escapada ? core::ConverterEntidadesXml(corpo, false, false) : corpo,
                                 "nfeRecepcaoEventoResult");
        TNFeEnvEvento& s = Servico();
        ASSERT_TRUE(s.Processar()) << s.TextoResumo;
        const TRetInfEvento& ret = Pedido().Evento.ItemNaPosicao(0).RetInfEvento;
        EXPECT_EQ(ret.cStat, 135);
        EXPECT_EQ(ret.nProt, "135250000000031");
        ASSERT_FALSE(ret.XML.empty());
        ASSERT_TRUE(fs::exists(ret.NomeArquivo)) << ret.NomeArquivo;
        EXPECT_EQ(test::LerArquivo(ret.NomeArquivo).find(ret.XML) != std::string::npos, true);
        // The saved XML contains the answer item byte for byte, its signature included when
        // present.
        EXPECT_NE(ret.XML.find(retEvento), std::string::npos) << ret.XML;
        EXPECT_NE(ret.XML.find("<tpEvento>" + tipo + "</tpEvento>"), std::string::npos);
        std::string saida;
        EXPECT_EQ(Validar(ret.XML, "schemas/servicos/procEventoNFe_v1.00.xsd", &saida), 0)
            << saida << ret.XML;
        EXPECT_EQ(VerificarAssinatura(ret.NomeArquivo, "infEvento", &saida), 0) << saida;
        if (assinada) {
          // A second check, on the answer's own signature, selected by XPath and verified with the
          // certificate in cert.pem.
          EXPECT_EQ(test::RunCommand("xmlsec1 --verify --pubkey-cert-pem " +
                                         test::Aspas((dir_.path() / "cert.pem").string()) +
                                         " --id-attr:Id infEvento --node-xpath "
                                         "\"//*[local-name()='retEvento']/*[local-name()="
                                         "'Signature']\" " +
                                         test::Aspas(ret.NomeArquivo),
                                     &saida),
                    0)
              << saida;
        }
        // The service records the cancellation on the loaded invoice of that key, with the event's
        // protocol number.
        const document::TSituacaoNFe situacao = nota.Situacao();
        EXPECT_TRUE(situacao.Cancelada());
        EXPECT_EQ(situacao.nProtCancelamento, "135250000000031");
      }
}

}  // namespace
}  // namespace fiscorra::webservices
