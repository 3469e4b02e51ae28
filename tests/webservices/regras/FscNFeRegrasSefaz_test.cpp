// The business-rule check as a whole: valid documents pass, the result text, the clock it reads
// and the access-key consistency it relies on.

#include "core/FscTimeZone.h"
#include "tests/webservices/RegrasSefazTeste.h"

namespace fiscorra::test {
namespace {

using core::Currency;

class RegrasSefazNota : public ::testing::Test {
protected:
  FixedClock relogio{AgoraDosTestes()};
  TConfiguracoesNFe conf;
};

TEST_F(RegrasSefazNota, DocumentosValidosPassamEmTodasAsRegras) {
  struct Exemplo {
    const char* nome;
    void (*montar)(TNFe&);
  };
  const Exemplo exemplos[] = {
      {"NF-e 4.00", NFe400},
      {"NFC-e 4.00", [](TNFe& n) {
         NFCe400(n);
         n.Dest.indIEDest = core::TfcindIEDest::inNaoContribuinte;
       }},
      {"NF-e 4.00 with every group", NFeRica400},
      {"NF-e 3.10 of a service", NFe310Servico},
  };
  for (const auto& e : exemplos) {
    SCOPED_TRACE(e.nome);
    TNFe nfe;
    e.montar(nfe);
    AtualizarChave(nfe);
    std::string erros = "left over";
    EXPECT_TRUE(webservices::ConferirRegrasSefaz(nfe, conf, erros));
    EXPECT_EQ(erros, "");
  }
}

TEST_F(RegrasSefazNota, ResultadoTemCabecalhoComONumeroEUmaLinhaPorFalha) {
  TNFe nfe = NotaValida(Base::NFe);
  nfe.Ide.nNF = 12345;
  nfe.Dest.xNome.clear();
  nfe.Total.ICMSTot.vTotTrib = 1;
  AtualizarChave(nfe);
  std::string erros;
  EXPECT_FALSE(webservices::ConferirRegrasSefaz(nfe, conf, erros));
  EXPECT_EQ(erros,
            "Erro(s) nas Regras de negócios da nota: 12345\r\n"
            "724-Rejeição: NF-e sem o nome do destinatário\r\n"
            "685-Rejeição: Total do Valor Aproximado dos Tributos difere do somatório dos itens"
            "\r\n");
}

TEST_F(RegrasSefazNota, ItensFalhamComOProprioNumero) {
  TNFe nfe = NotaValida(Base::NFe);
  auto& segundo = ItemProduto(nfe).Prod;
  segundo.NCM = "123";
  segundo.nItem = 7;  // the number as written, not the position
  auto& t = nfe.Total.ICMSTot;
  t.vBC = 200;
  t.vICMS = 36;
  t.vProd = 200;
  t.vPIS = Currency(3.3);
  t.vCOFINS = Currency(15.2);
  t.vNF = 200;
  nfe.pag.Items(0).vPag = 200;
  EXPECT_EQ(Conferir(nfe, conf),
            std::vector<std::string>{
                "777-Rejeição: Obrigatória a informação do NCM completo [nItem: 7]"});
}

TEST_F(RegrasSefazNota, InstantesVemDoRelogioSubstituivel) {
  TNFe nfe = NotaValida(Base::NFe);
  const std::vector<std::string> atrasada{"228-Rejeição: Data de Emissão muito atrasada"};
  relogio.Set(nfe.Ide.dEmi + 30 - 6 * kUmMinuto);  // reception 30 days less a minute later
  EXPECT_TRUE(Conferir(nfe, conf).empty());
  relogio.Set(nfe.Ide.dEmi + 30);
  EXPECT_EQ(Conferir(nfe, conf), atrasada);
}

// The document's times are instants with their offsets and the reception time is the clock's
// instant: the verdicts do not depend on the zone the computer is set to.
TEST(RegrasSefazInstantes, ComparamInstantesEmQualquerFusoDoComputador) {
  const long long agoraUtc = 1785758400;  // 2026-08-03 12:00:00 UTC
  const core::TDateTime agora = core::CodificarDataHora(2026, 8, 3, 12, 0, 0);
  struct Caso {
    const char* nome;
    Base base;
    double minutos;    // the emission instant, in minutes from now
    const char* fuso;  // the offset the document was written with
    std::vector<std::string> esperadas;
  };
  const std::string k703 = "703-Rejeição: Data-Hora de Emissão posterior ao horário de recebimento";
  const std::string k704 = "704-Rejeição: NFC-e com Data-Hora de emissão atrasada";
  const Caso casos[] = {
      {"NFC-e de 3 minutos atras", Base::NFCe, -3, "-03:00", {}},
      {"NFC-e de 3 minutos atras em Manaus", Base::NFCe, -3, "-04:00", {}},
      {"NFC-e 57 minutos no futuro", Base::NFCe, 57, "-04:00", {k703}},
      {"NFC-e 6 minutos no futuro", Base::NFCe, 6, "-03:00", {k703}},
      {"NFC-e de 20 minutos atras", Base::NFCe, -20, "-03:00", {k704}},
      {"NFC-e de 20 minutos atras em UTC", Base::NFCe, -20, "+00:00", {k704}},
      {"NF-e 3 minutos no futuro", Base::NFe, 3, "-02:00", {}},
  };
  for (const char* tz : {"UTC", "America/Manaus", "America/Sao_Paulo"}) {
    TzScope zona(tz);
    FixedClock relogio(core::DeUnixLocal(agoraUtc));
    TConfiguracoesNFe conf;
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(tz) + ": " + c.nome);
      TNFe nfe = NotaValida(c.base);
      // The wall-clock time written in the document, with its offset, as the reader keeps it.
      const int horas = (c.fuso[1] - '0') * 10 + (c.fuso[2] - '0');
      nfe.Ide.dEmi = agora + c.minutos * kUmMinuto + (c.fuso[0] == '-' ? -horas : horas) / 24.0;
      nfe.Ide.FusoEmi = core::TFusoLido{nfe.Ide.dEmi, c.fuso};
      AtualizarChave(nfe);
      EXPECT_EQ(Conferir(nfe, conf), c.esperadas);
    }
  }
}

// An authorised NFC-e of a company with a CNPJ with letters: its key, its check digit and its
// CNPJ are right.
TEST_F(RegrasSefazNota, EmitenteComCNPJComLetrasPassa) {
  TNFe nfe = NotaValida(Base::NFCe);
  nfe.Emit.CNPJCPF = "12ABC34501DE35";
  AtualizarChave(nfe);
  ASSERT_EQ(nfe.infNFe.ID.substr(9, 14), "12ABC34501DE35");
  EXPECT_TRUE(webservices::ConferirChaveNFe(nfe));
  EXPECT_EQ(Conferir(nfe, conf), std::vector<std::string>{});
  nfe.Emit.CNPJCPF = "12ABC34501DE36";
  AtualizarChave(nfe);
  // The key carries the wrong CNPJ too.
  EXPECT_EQ(Conferir(nfe, conf),
            (std::vector<std::string>{
                "253-Rejeição: Digito Verificador da chave de acesso composta inválida",
                "207-Rejeição: CNPJ do emitente inválido"}));
}

TEST_F(RegrasSefazNota, DocumentoVazioFalhaSemExcecao) {
  const TNFe vazio;
  std::string erros;
  EXPECT_FALSE(webservices::ConferirRegrasSefaz(vazio, conf, erros));
  const auto linhas = LinhasDoResultado(erros, 0);
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(linhas.front(), "701-Rejeição: Versão inválida");
}

TEST(ConferirChaveNFe, ComparaOsCamposComAChave) {
  TNFe nfe = NotaValida(Base::NFe);
  EXPECT_TRUE(webservices::ConferirChaveNFe(nfe));

  struct Caso {
    const char* nome;
    void (*mudar)(TNFe&);
  };
  const Caso casos[] = {
      {"state", [](TNFe& n) { n.Ide.cUF = 41; }},
      {"month", [](TNFe& n) { n.Ide.dEmi -= 31; }},
      {"issuer", [](TNFe& n) { n.Emit.CNPJCPF = "11222333000181"; }},
      {"model", [](TNFe& n) { n.Ide.modelo = 65; }},
      {"series", [](TNFe& n) { n.Ide.serie = 2; }},
      {"number", [](TNFe& n) { n.Ide.nNF = 605; }},
      {"emission type", [](TNFe& n) { n.Ide.tpEmis = core::TfcTipoEmissao::teContingencia; }},
      {"numeric code", [](TNFe& n) { n.Ide.cNF = 2819070; }},
      {"short key", [](TNFe& n) { n.infNFe.ID = "NFe3519"; }},
      {"no key", [](TNFe& n) { n.infNFe.ID.clear(); }},
  };
  for (const auto& c : casos) {
    TNFe outra = nfe;
    c.mudar(outra);
    EXPECT_FALSE(webservices::ConferirChaveNFe(outra)) << c.nome;
  }

  // The check digit is the access-key check's business, not this one's.
  nfe.infNFe.ID.back() = nfe.infNFe.ID.back() == '0' ? '1' : '0';
  EXPECT_TRUE(webservices::ConferirChaveNFe(nfe));
}

}  // namespace
}  // namespace fiscorra::test
