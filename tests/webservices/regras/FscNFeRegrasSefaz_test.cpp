// The business-rule check as a whole: valid documents pass, the result text, the clock it reads
// and the access-key consistency it relies on.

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
