// The built-in service-address table: the committed file is what the generator makes of the
// public SEFAZ lists, the library embeds it unchanged, its structure holds together, and real
// lookups resolve through it.

#include "webservices/FscNFeServicos.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/Texto.h"
#include "platform/ini/IniMemoria.h"
#include "tests/support/TestSupport.h"
#include "tests/webservices/ConfiguracoesTeste.h"
#include "webservices/FscNFe.h"

namespace fiscorra::webservices {
namespace {

namespace fs = std::filesystem;
using core::TfcTipoAmbiente;

// The path is taken from the tests directory's parent, so it is the committed table in the source
// tree and not a copy made for the test.
fs::path ArquivoTabela() { return test::TestsDir().parent_path() / "webservices" / "FscNFeServicos.ini"; }

TEST(TabelaServicos, CommittedTableIsTheGeneratorsOutput) {
  // The generator reads the shared sefaz folder, so this test depends on that file being present.
  FSC_REQUIRE_SHARED("sefaz/autorizadores.json");
  const fs::path script = test::TestsDir().parent_path() / "scripts" / "gerar-tabela-servicos";
  std::string saida;
  // The generator's captured standard output is the whole table text; it must equal the committed
  // file byte for byte.
  const int rc = test::RunCommand("/usr/bin/python3 " + test::Aspas(script.string()) + " " +
                                      test::Aspas((test::SharedDir() / "sefaz").string()) + " -",
                                  &saida, false);
  // The exit code is checked first, so a failing script shows its own output instead of a
  // comparison.
  ASSERT_EQ(rc, 0) << saida;
  // Using == inside EXPECT_TRUE prints only the regeneration hint on a mismatch, not both full
  // tables.
  EXPECT_TRUE(saida == test::LerArquivo(ArquivoTabela()))
      << "webservices/FscNFeServicos.ini is out of date: run scripts/gerar-tabela-servicos";
}

TEST(TabelaServicos, LibraryEmbedsTheCommittedTable) {
  EXPECT_TRUE(TabelaServicosNFeEmbutida() == test::LerArquivo(ArquivoTabela()));
  // After registration, reading the resource by its name must give back the embedded text
  // unchanged.
  RegistrarTabelaServicosNFe();
  EXPECT_EQ(LerRecurso(kNomeRecursoServicosNFe), TabelaServicosNFeEmbutida());
}

TEST(TabelaServicos, EveryStateHasBothEnvironmentsAndEveryRedirectionExists) {
  platform::TIniMemoria ini;
  // The table is parsed from the embedded text, so these checks cover exactly what the library
  // ships.
  ini.CarregarTexto(TabelaServicosNFeEmbutida());
  const char* ufs[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                       "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};
  // 2 models × 27 states × 2 environments, which means 108 sections must exist.
  for (const char* modelo : {"NFe", "NFCe"})
    for (const char* uf : ufs)
      for (const char* amb : {"P", "H"})
        EXPECT_TRUE(ini.ExisteSecao(std::string(modelo) + "_" + uf + "_" + amb)) << modelo << uf << amb;
  // 7 shared authorisers × 2 environments adds 14 more sections.
  for (const char* s : {"NFe_SVAN", "NFe_SVRS", "NFe_SVC-AN", "NFe_SVC-RS", "NFe_AN", "NFCe_SVAN",
                        "NFCe_SVRS"})
    for (const char* amb : {"_P", "_H"}) EXPECT_TRUE(ini.ExisteSecao(std::string(s) + amb)) << s << amb;

  // 108 + 14 = 122, so the exact count rules out any section not named above.
  EXPECT_EQ(ini.Secoes().size(), 122u);
  for (const auto& secao : ini.Secoes()) {
    const std::string usar = ini.LerTexto(secao, "Usar", "");
    // A section without Usar holds its addresses directly.
    if (usar.empty()) continue;
    EXPECT_TRUE(ini.ExisteSecao(usar)) << secao << " -> " << usar;
    // The last letter is the environment, so NFe_AC_P may point to NFe_SVRS_P but never to an _H
    // section.
    EXPECT_EQ(usar.back(), secao.back()) << secao << " redirects to another environment";
    // The target must not redirect again, so a lookup needs at most one hop.
    EXPECT_TRUE(ini.LerTexto(usar, "Usar", "").empty()) << "chained redirection in " << secao;
  }
  // Keys are a service name, or a service name, "_" and a version "0.00".
  for (const auto& secao : ini.Secoes())
    for (const auto& [chave, valor] : ini.ValoresDaSecao(secao)) {
      EXPECT_FALSE(valor.empty()) << secao << " " << chave;
      const auto p = chave.find('_');
      // Keys without "_", such as Usar, carry no version.
      if (p == std::string::npos) continue;
      const std::string versao = chave.substr(p + 1);
      // For NfeStatusServico_4.00 the text after the first "_" is "4.00": four characters with a
      // dot second.
      EXPECT_TRUE(versao.size() == 4 && versao[1] == '.') << secao << " " << chave;
    }
}

class ResolucaoReal : public test::AmbienteConfiguracoes {
protected:
  void SetUp() override {
    AmbienteConfiguracoes::SetUp();
    // Placeholder schemas; the 3.10 status one is the schema the 3.10 lookup below relies on.
    fs::create_directories(dir_ / "schemas");
    for (const char* n : {"consStatServ_v4.00.xsd", "enviNFe_v4.00.xsd", "consStatServ_v3.10.xsd"})
      test::GravarArquivo(dir_ / "schemas" / n, "<xs:schema/>");
    nfe_.Configuracoes().Arquivos().SetPathSchemas((dir_ / "schemas").string());
  }
  TFscNFe nfe_;
};

TEST_F(ResolucaoReal, StatusOfACProductionGoesThroughSVRS) {
  double versao = 4.0;
  std::string url, ns, soap;
  nfe_.ResolverServico("NFe", "AC", TfcTipoAmbiente::taProducao, "NfeStatusServico", versao, url,
                       ns, soap);
  EXPECT_EQ(url, "https://nfe.svrs.rs.gov.br/ws/NfeStatusServico/NfeStatusServico4.asmx");
  EXPECT_DOUBLE_EQ(versao, 4.0);
  // No table was given, so the component reads the built-in resource.
  EXPECT_EQ(nfe_.Configuracoes().WebServices().NomeRecursoServicos, "FscNFeServicos");
}

TEST_F(ResolucaoReal, LayoutsOfTheConfiguredStateAndContingency) {
  auto& c = nfe_.Configuracoes();
  c.WebServices().SetUF("SP");
  c.WebServices().Ambiente = TfcTipoAmbiente::taHomologacao;
  c.Geral().SetModeloDF(core::TfcModeloDF::moNFCe);
  double versao = 0;
  std::string url, ns, soap;
  // Model, state and environment come from the configuration: NFC-e, SP and homologation give SP's
  // NFC-e test host.
  nfe_.ResolverServicoDoLayout(core::TLayoutServicoNFe::svNfeAutorizacao, versao, url, ns, soap);
  EXPECT_EQ(url, "https://homologacao.nfce.fazenda.sp.gov.br/ws/NFeAutorizacao4.asmx");

  c.Geral().SetModeloDF(core::TfcModeloDF::moNFe);
  c.Geral().FormaEmissao = core::TfcTipoEmissao::teSVCAN;
  c.WebServices().Ambiente = TfcTipoAmbiente::taProducao;
  // With SVC-AN emission, the NF-e authorisation goes to the national contingency address rather
  // than SP's own.
  nfe_.ResolverServicoDoLayout(core::TLayoutServicoNFe::svNfeAutorizacao, versao, url, ns, soap);
  EXPECT_EQ(url, "https://www.svc.fazenda.gov.br/NFeAutorizacao4/NFeAutorizacao4.asmx");

  // 3.10 status of a state that serves itself: its own 3.10 address, the version of the
  // schema folder.
  c.Geral().FormaEmissao = core::TfcTipoEmissao::teNormal;
  c.Geral().VersaoDF = core::TfcVersaoDF::ve310;
  // versao is an output here: it starts at 4.0 from the calls above and comes back as 3.10, the
  // layout the configuration asks for.
  nfe_.ResolverServicoDoLayout(core::TLayoutServicoNFe::svNfeStatusServico, versao, url, ns, soap);
  EXPECT_EQ(url, "https://nfe.fazenda.sp.gov.br/ws/nfestatusservico2.asmx");
  EXPECT_DOUBLE_EQ(versao, 3.10);
}

TEST_F(ResolucaoReal, NFCeQrCodeBaseOfAStateServedBySVRS) {
  // The QR-code and query keys come back as AC's own sefaznet addresses, with the versions 2.0 and
  // 1.0 passed in; the query base has no scheme.
  EXPECT_EQ(nfe_.ObterURLServico("NFCe", "AC", TfcTipoAmbiente::taProducao, "URL-QRCode", 2.0),
            "http://www.sefaznet.ac.gov.br/nfce/qrcode");
  EXPECT_EQ(nfe_.ObterURLServico("NFCe", "AC", TfcTipoAmbiente::taHomologacao, "URL-QRCode", 1.0),
            "http://hml.sefaznet.ac.gov.br/nfce/qrcode");
  EXPECT_EQ(nfe_.ObterURLServico("NFCe", "AC", TfcTipoAmbiente::taProducao, "URL-ConsultaNFCe", 2.0),
            "www.sefaznet.ac.gov.br/nfce/consulta");
}

}  // namespace
}  // namespace fiscorra::webservices
