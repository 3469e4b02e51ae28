// Groups after the items: when each is written, its field order, list limits and the alerts.

#include <gtest/gtest.h>

#include <functional>

#include "tests/document/EscritaTeste.h"
#include "tests/document/NotasExemplo.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra;
using namespace fiscorra::test;
using core::Currency;
using document::TNFe;
using V = std::vector<std::string>;

namespace {

const char* kNFe400 = "schemas/PL_009_V4/nfe_v4.00.xsd";
const char* kNFe310 = "schemas/PL_008i2/nfe_v3.10.xsd";
const std::string kMaximo = "Número de ocorrências maior que o máximo permitido - Máximo ";

class Fechamento : public ::testing::Test {
protected:
  TzScope tz_{"America/Sao_Paulo"};
  TNFe nfe_;
  void SetUp() override {
    FSC_REQUIRE_SHARED(kNFe400);
    NFe400(nfe_);
  }
};

// Position in the text of the first alert line holding `trecho`, or -1.
int Alerta(const Escrita& e, const std::string& trecho) {
  for (std::size_t i = 0; i < e.alertas.size(); ++i)
    if (e.alertas[i].find(trecho) != std::string::npos) return static_cast<int>(i);
  return -1;
}

}  // namespace

TEST_F(Fechamento, TotalsByLayout) {
  auto e = Escrever(nfe_);
  EXPECT_EQ(Elementos(Grupo(e.xml, "ICMSTot")),
            (V{"vBC", "vICMS", "vICMSDeson", "vFCP", "vBCST", "vST", "vFCPST", "vFCPSTRet",
               "vProd", "vFrete", "vSeg", "vDesc", "vII", "vIPI", "vIPIDevol", "vPIS", "vCOFINS",
               "vOutro", "vNF"}));
  nfe_.infNFe.SetVersao(3.0);
  nfe_.Total.ICMSTot.vTotTrib = Currency(12.34);
  e = Escrever(nfe_);
  EXPECT_EQ(Elementos(Grupo(e.xml, "ICMSTot")),
            (V{"vBC", "vICMS", "vBCST", "vST", "vProd", "vFrete", "vSeg", "vDesc", "vII", "vIPI",
               "vPIS", "vCOFINS", "vOutro", "vNF", "vTotTrib"}));
}

TEST_F(Fechamento, ServiceAndWithheldTotalsOnlyWithValues) {
  nfe_.Total.ISSQNtot.dCompet = core::CodificarData(2019, 5, 1);
  EXPECT_EQ(Grupo(Escrever(nfe_).xml, "ISSQNtot"), "");
  nfe_.Total.ISSQNtot.vServ = 10;
  EXPECT_EQ(Elementos(Grupo(Escrever(nfe_).xml, "ISSQNtot")), (V{"vServ", "dCompet", "cRegTrib"}));
  nfe_.Total.ISSQNtot.cRegTrib = core::TfcRegTribISSQN::RTISSNenhum;
  EXPECT_EQ(Elementos(Grupo(Escrever(nfe_).xml, "ISSQNtot")), (V{"vServ", "dCompet"}));
  EXPECT_EQ(Grupo(Escrever(nfe_).xml, "retTrib"), "");
  nfe_.Total.retTrib.vIRRF = 1;
  EXPECT_EQ(Elementos(Grupo(Escrever(nfe_).xml, "retTrib")), (V{"vIRRF"}));
}

TEST_F(Fechamento, BillingInvoiceAndInstalments) {
  auto& cobr = nfe_.Cobr;
  for (int i = 0; i < 2; ++i) {
    auto& d = cobr.Dup.Incluir();
    d.nDup = "00" + std::to_string(i + 1);
    d.dVenc = core::CodificarData(2019, 6, 10 + i);
    d.vDup = 50;
  }
  auto e = Escrever(nfe_);
  EXPECT_EQ(Grupo(e.xml, "fat"), "");
  EXPECT_EQ(Contar(e.xml, "<dup>"), 2);
  EXPECT_EQ(ValidarEsquema(e.xml, SharedDir() / kNFe400), "");

  // From 4.00, with the required billing fields, a zero discount is written; below it is not.
  cobr.Fat.nFat = "1";
  cobr.Fat.vOrig = 100;
  cobr.Fat.vLiq = 100;
  EXPECT_NE(Grupo(Escrever(nfe_).xml, "fat").find("<vDesc>0.00</vDesc>"), std::string::npos);
  nfe_.infNFe.SetVersao(3.10);
  EXPECT_EQ(Grupo(Escrever(nfe_).xml, "fat").find("<vDesc>"), std::string::npos);
  nfe_.infNFe.SetVersao(4.0);

  // 121 instalments are all written and then draw the limit alert.
  for (int i = 2; i < 121; ++i) cobr.Dup.Incluir().vDup = 1;
  e = Escrever(nfe_);
  EXPECT_EQ(Contar(e.xml, "<dup>"), 121);
  EXPECT_GE(Alerta(e, kMaximo + "120"), 0);
}

TEST_F(Fechamento, TransportGroupsAndTrailerLimit) {
  auto& t = nfe_.Transp;
  t.modFrete = core::TfcModalidadeFrete::mfContaEmitente;
  t.Transporta.CNPJCPF = "11222333000181";
  t.Transporta.xNome = "Transportes";
  t.Transporta.IE = "ISENTO";
  t.Transporta.UF = "SP";
  t.veicTransp.placa = "ABC1234";
  t.veicTransp.UF = "SP";
  auto& vol = t.Vol.Incluir();
  vol.qVol = 2;
  vol.pesoL = Currency(1.5);
  vol.Lacres.Incluir().nLacre = "L1";
  vol.Lacres.Incluir().nLacre = "L2";
  auto e = Escrever(nfe_);
  EXPECT_EQ(Elementos(Grupo(e.xml, "transp")),
            (V{"modFrete", "transporta", "CNPJ", "xNome", "IE", "UF", "veicTransp", "placa", "UF",
               "vol", "qVol", "pesoL", "lacres", "nLacre", "lacres", "nLacre"}));
  EXPECT_NE(e.xml.find("<IE>ISENTO</IE>"), std::string::npos);
  EXPECT_NE(e.xml.find("<pesoL>1.500</pesoL>"), std::string::npos);
  EXPECT_EQ(ValidarEsquema(e.xml, SharedDir() / kNFe400), "");

  // Six trailers: the alert comes before the first one is written.
  for (int i = 0; i < 6; ++i) {
    auto& r = t.Reboque.Incluir();
    r.placa = "XYZ9876";
    r.UF = "PR";
  }
  e = Escrever(nfe_);
  EXPECT_EQ(Contar(e.xml, "<reboque>"), 6);
  EXPECT_GE(Alerta(e, kMaximo + "5"), 0);
}

TEST_F(Fechamento, PaymentsByLayoutAndCards) {
  nfe_.pag.Clear();
  auto& cartao = nfe_.pag.Incluir();
  cartao.tPag = core::TfcFormaPagamento::fpCartaoCredito;
  cartao.vPag = 60;
  cartao.tpIntegra = core::TtpIntegra::tiPagNaoIntegrado;
  PagamentoDinheiro(nfe_, 40);
  nfe_.pag.vTroco = 5;
  auto e = Escrever(nfe_);
  EXPECT_EQ(Contar(e.xml, "<pag>"), 1);
  EXPECT_EQ(Elementos(Grupo(e.xml, "pag")),
            (V{"detPag", "tPag", "vPag", "card", "tpIntegra", "detPag", "tPag", "vPag", "vTroco"}));
  EXPECT_EQ(ValidarEsquema(e.xml, SharedDir() / kNFe400), "");

  // No integration type and no CNPJ: no card group.
  cartao.tpIntegra = core::TtpIntegra::tiNaoInformado;
  EXPECT_EQ(Grupo(Escrever(nfe_).xml, "card"), "");
  cartao.CNPJ = "11222333000181";
  cartao.tBand = core::TfcBandeiraCartao::bcVisa;
  cartao.cAut = "123";
  EXPECT_EQ(Elementos(Grupo(Escrever(nfe_).xml, "card")), (V{"tpIntegra", "CNPJ", "tBand", "cAut"}));

  // An NFC-e of layout 3.10 writes one pag group per payment, without vTroco.
  nfe_.Ide.modelo = 65;
  nfe_.infNFe.SetVersao(3.10);
  e = Escrever(nfe_);
  EXPECT_EQ(Contar(e.xml, "<pag>"), 2);
  EXPECT_EQ(Contar(e.xml, "<detPag>"), 0);
  EXPECT_EQ(Contar(e.xml, "<vTroco>"), 0);
}

// What the schema admits in these groups is written as given and accepted, in the layout that
// admits it: the writer's own rules once asked for more.
TEST_F(Fechamento, WhatTheSchemaAdmitsIsWrittenAndAccepted) {
  struct Caso {
    const char* nome;
    double versao;
    std::function<void(TNFe&)> encher;
    const char* grupo;
    V elementos;
  } casos[] = {
      // From 4.00 an instalment's number and due date are optional.
      {"dup with its value only", 4.0,
       [](TNFe& n) { n.Cobr.Dup.Incluir().vDup = 50; }, "dup", V{"vDup"}},
      // In 3.10 the card's integration type is optional.
      {"3.10 card without integration type", 3.10,
       [](TNFe& n) {
         n.Ide.modelo = 65;
         for (int i = 0; i < n.Det.Count(); ++i) {
           n.Det.ObterItem(i).Prod.cEAN.clear();  // "SEM GTIN" arrived with layout 4.00
           n.Det.ObterItem(i).Prod.cEANTrib.clear();
         }
         n.pag.Clear();
         auto& p = n.pag.Incluir();
         p.tPag = core::TfcFormaPagamento::fpCartaoDebito;
         p.vPag = 100;
         p.CNPJ = "11222333000181";
       },
       "card", V{"CNPJ", "tBand"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe;
    NFe400(nfe);
    nfe.infNFe.SetVersao(c.versao);
    c.encher(nfe);
    const auto e = Escrever(nfe);
    EXPECT_EQ(Elementos(Grupo(e.xml, c.grupo)), c.elementos);
    EXPECT_TRUE(e.ok) << e.TodosAlertas();
    EXPECT_EQ(ValidarEsquema(e.xml, SharedDir() / (c.versao >= 4.0 ? kNFe400 : kNFe310)), "");
  }
}

TEST_F(Fechamento, DocumentWithoutPaymentIsNotReportedAsValid) {
  nfe_.pag.Clear();
  const auto e = Escrever(nfe_);
  EXPECT_FALSE(e.ok);
  EXPECT_GE(Alerta(e, "detPag"), 0) << e.TodosAlertas();
  EXPECT_NE(ValidarEsquema(e.xml, SharedDir() / kNFe400), "");
}

TEST_F(Fechamento, ObservationsAreEscapedAttributesWithTheirAlerts) {
  auto& o = nfe_.InfAdic.obsCont.Incluir();
  o.xCampo = "Campo \"com\" <marcas> & mais";  // 27 characters
  o.xTexto = "Texto";
  auto& f = nfe_.InfAdic.obsFisco.Incluir();
  f.xCampo = "  Fisco  ";
  f.xTexto = "Valor";
  const auto e = Escrever(nfe_);
  EXPECT_NE(e.xml.find("<obsCont xCampo=\"Campo &quot;com&quot; &lt;marcas&gt; &amp; mais\">"),
            std::string::npos)
      << e.xml;
  EXPECT_NE(e.xml.find("<obsFisco xCampo=\"Fisco\">"), std::string::npos);
  EXPECT_GE(Alerta(e, "ZO5/xCampo"), 0) << e.TodosAlertas();
  EXPECT_EQ(ValidarEsquema(e.xml, SharedDir() / kNFe400).find("not well-formed"),
            std::string::npos);

  for (int i = 0; i < 10; ++i) nfe_.InfAdic.obsCont.Incluir().xCampo = "c";
  EXPECT_GE(Alerta(Escrever(nfe_), kMaximo + "10"), 0);
}

// The attributes of the observations and of the daily supplies are checked as their rows say:
// a field name with blanks at its ends is written without them (written as it stood, it broke
// the schema's pattern and the write was refused).
TEST_F(Fechamento, AttributesTakeTheirRowsSizesAndPresence) {
  const struct {
    const char* caso;
    std::string xCampo;  // of an obsCont, or of an obsFisco when `fisco`
    bool fisco;
    int dia;  // of a daily supply, 0: none
    const char* escrito;
    const char* alerta;  // empty: the document is written without alerts
  } casos[] = {
      {"blanks at the ends", "  Placa  ", false, 0, "<obsCont xCampo=\"Placa\">", ""},
      {"blanks, obsFisco", " Fisco ", true, 0, "<obsFisco xCampo=\"Fisco\">", ""},
      {"20 characters, accented", "Ação ação ação ações ", false, 0,
       "<obsCont xCampo=\"Ação ação ação ações\">", ""},
      {"21 characters", "abcdefghijklmnopqrstu", false, 0,
       "<obsCont xCampo=\"abcdefghijklmnopqrstu\">",
       "ZO5/xCampo(Identificação do Campo) - Tamanho maior"},
      {"empty", "   ", true, 0, "<obsFisco xCampo=\"\">",
       "ZO8/xCampo(Identificação do Campo) - Nenhum valor informado"},
      {"day 31", "c", false, 31, "<forDia dia=\"31\">", ""},
      {"day of three digits", "c", false, 100, "<forDia dia=\"100\">",
       "ZC05/dia(Número do dia) - Tamanho maior"},
      {"day 0, refused by the schema", "c", false, -1, "<forDia dia=\"0\">", "dia"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    TNFe nfe;
    NFe400(nfe);
    if (c.fisco) {
      auto& o = nfe.InfAdic.obsFisco.Incluir();
      o.xCampo = c.xCampo;
      o.xTexto = "Texto";
    } else {
      auto& o = nfe.InfAdic.obsCont.Incluir();
      o.xCampo = c.xCampo;
      o.xTexto = "Texto";
    }
    if (c.dia != 0) {
      nfe.cana.safra = "2018/2019";
      nfe.cana.ref = "05/2019";
      auto& d = nfe.cana.fordia.Incluir();
      d.dia = c.dia < 0 ? 0 : c.dia;
      d.qtde = 1;
    }
    const auto e = Escrever(nfe);
    EXPECT_NE(e.xml.find(c.escrito), std::string::npos) << e.xml;
    if (*c.alerta == 0) {
      EXPECT_TRUE(e.ok) << e.TodosAlertas();
    } else {
      EXPECT_FALSE(e.ok);
      EXPECT_GE(Alerta(e, c.alerta), 0) << e.TodosAlertas();
    }
  }
}

TEST_F(Fechamento, CaneSupplyDailyLimit) {
  auto& cana = nfe_.cana;
  cana.safra = "2018/2019";
  cana.ref = "05/2019";
  for (int i = 1; i <= 31; ++i) {
    auto& d = cana.fordia.Incluir();
    d.dia = i;
    d.qtde = 1;
  }
  auto e = Escrever(nfe_);
  EXPECT_EQ(Alerta(e, kMaximo + "31"), -1);
  EXPECT_NE(e.xml.find("<forDia dia=\"31\"><qtde>1.0000000000</qtde></forDia>"), std::string::npos);
  EXPECT_EQ(ValidarEsquema(e.xml, SharedDir() / kNFe400), "");
  cana.fordia.Incluir().dia = 1;
  EXPECT_GE(Alerta(Escrever(nfe_), kMaximo + "31"), 0);
}

TEST_F(Fechamento, ExportOnlyWithPlaceAndState) {
  // A clearance place alone is not dropped: the group is written and the state and place of
  // shipment it lacks are asked for.
  nfe_.exporta.xLocDespacho = "Porto";
  const auto so = Escrever(nfe_);
  EXPECT_EQ(Elementos(Grupo(so.xml, "exporta")), (V{"UFSaidaPais", "xLocExporta", "xLocDespacho"}));
  EXPECT_FALSE(so.ok);
  EXPECT_GE(Alerta(so, "UFSaidaPais"), 0);
  EXPECT_GE(Alerta(so, "xLocExporta"), 0);
  nfe_.exporta.UFSaidaPais = "SP";
  nfe_.exporta.xLocExporta = "Santos";
  EXPECT_EQ(Elementos(Grupo(Escrever(nfe_).xml, "exporta")),
            (V{"UFSaidaPais", "xLocExporta", "xLocDespacho"}));
}

TEST_F(Fechamento, TechnicalResponsibleHash) {
  auto& r = nfe_.infRespTec;
  r.CNPJ = "11222333000181";
  r.xContato = "Contato";
  r.email = "tecnico@exemplo.com.br";
  r.fone = "1133334444";
  document::TNFeW w(nfe_);
  ASSERT_TRUE(w.MontarXML()) << w.Gerador.ListaDeAlertas.Text();
  EXPECT_EQ(Elementos(Grupo(w.Gerador.ArquivoFormatoXML, "infRespTec")),
            (V{"CNPJ", "xContato", "email", "fone"}));

  // The published example: this code and key give this hash.
  w.IdCSRT = 1;
  w.CSRT = "G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO";
  nfe_.Ide.cUF = 41;
  nfe_.Ide.dEmi = core::CodificarData(2018, 6, 5);
  nfe_.Emit.CNPJCPF = "78393592000146";
  nfe_.Ide.serie = 890;
  nfe_.Ide.nNF = 604;
  nfe_.Ide.cNF = 2819069;
  w.MontarXML();
  ASSERT_EQ(w.ChaveNFe, "41180678393592000146558900000006041028190697");
  const std::string g = Grupo(w.Gerador.ArquivoFormatoXML, "infRespTec");
  EXPECT_NE(g.find("<idCSRT>01</idCSRT><hashCSRT>aWv6LeEM4X6u4+qBI2OYZ8grigw=</hashCSRT>"),
            std::string::npos)
      << g;
}

// Some lists report their limit before their elements are written, others after: the order of
// the alert lines shows which, when an element has an alert of its own.
TEST_F(Fechamento, LimitAlertsComeBeforeOrAfterTheElements) {
  struct Caso {
    const char* nome;
    std::function<void(TNFe&)> encher;  // one element over the limit, each with an alert
    const char* alertaElemento;
    std::string alertaLimite;
    bool antes;
  } casos[] = {
      {"reboque",
       [](TNFe& n) {
         for (int i = 0; i < 6; ++i) n.Transp.Reboque.Incluir().placa = "ABC1234";
       },
       "X24/UF", kMaximo + "5", true},
      {"obsFisco",
       [](TNFe& n) {
         for (int i = 0; i < 11; ++i) n.InfAdic.obsFisco.Incluir().xTexto = "t";
       },
       "ZO8/xCampo", kMaximo + "10", true},
      {"deduc",
       [](TNFe& n) {
         n.cana.safra = "2019";
         for (int i = 0; i < 11; ++i) n.cana.deduc.Incluir().vDed = 1;
       },
       "ZC11/xDed", kMaximo + "10", true},
      {"dup",
       [](TNFe& n) {
         for (int i = 0; i < 121; ++i) n.Cobr.Dup.Incluir().nDup = std::string(61, '1');
       },
       "Y08/nDup", kMaximo + "120", false},
      {"pag",
       [](TNFe& n) {
         n.pag.Clear();
         for (int i = 0; i < 101; ++i) {
           auto& p = n.pag.Incluir();
           p.tPag = core::TfcFormaPagamento::fpCartaoDebito;
           p.CNPJ = "123";
         }
       },
       "YA05/CNPJ", kMaximo + "100", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe;
    NFe400(nfe);
    c.encher(nfe);
    const auto e = Escrever(nfe);
    const int limite = Alerta(e, c.alertaLimite);
    const int elemento = Alerta(e, c.alertaElemento);
    ASSERT_GE(limite, 0) << e.TodosAlertas();
    ASSERT_GE(elemento, 0) << e.TodosAlertas();
    EXPECT_EQ(limite < elemento, c.antes);
  }
}
