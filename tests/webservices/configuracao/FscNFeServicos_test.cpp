// The built-in service-address table: the committed file is what the generator makes of the
// public SEFAZ lists, the library embeds it unchanged, its structure holds together, and real
// lookups resolve through it.

#include "webservices/configuracao/FscNFeServicos.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>

#include "core/FscUtil.h"
#include "core/Texto.h"
#include "platform/ini/IniMemoria.h"
#include "tests/support/TestSupport.h"
#include "tests/webservices/ConfiguracoesTeste.h"
#include "webservices/componente/FscNFe.h"

namespace fiscorra::webservices {
namespace {

namespace fs = std::filesystem;
using core::TfcTipoAmbiente;

// Builds the path of the committed table from the parent of the tests folder. The generator check
// and the embedding check both compare against this same file, so a moved file breaks both.
fs::path ArquivoTabela() {
  return test::TestsDir().parent_path() / "webservices" / "configuracao" / "FscNFeServicos.ini";
}

// Passing "-" as the output argument makes the generator's text come back in saida. A non-zero
// exit stops the test with the captured output shown. The text must then equal the committed file
// byte for byte, so a hand edit to the .ini or a change in the shared lists fails here until the
// script is rerun.
TEST(TabelaServicos, CommittedTableIsTheGeneratorsOutput) {
  FSC_REQUIRE_SHARED("sefaz/autorizadores.json");
  const fs::path script = test::TestsDir().parent_path() / "scripts" / "gerar-tabela-servicos";
  std::string saida;
  const int rc = test::RunCommand("/usr/bin/python3 " + test::Aspas(script.string()) + " " +
                                      test::Aspas((test::SharedDir() / "sefaz").string()) + " -",
                                  &saida, false);
  ASSERT_EQ(rc, 0) << saida;
  EXPECT_TRUE(saida == test::LerArquivo(ArquivoTabela()))
      << "webservices/configuracao/FscNFeServicos.ini is out of date: run "
         "scripts/gerar-tabela-servicos";
}

// A state that would have no address and no authoriser in some environment stops the
// generator before it writes anything: the 2019 lists alone leave SC without NFC-e.
TEST(TabelaServicos, GeneratorFailsOnAnEmptySection) {
  FSC_REQUIRE_SHARED("sefaz/autorizadores.json");
  // Only the six files named here are copied into a fresh temporary folder. The generator
  // therefore sees exactly this set, which lacks what the full shared folder has.
  test::TempDir dir;
  for (const char* n : {"autorizadores.json", "uri_consulta_nfce.json", "wsnfe_3.10_mod55.xml",
                        "wsnfe_3.10_mod65.xml", "wsnfe_4.00_mod55.xml", "wsnfe_4.00_mod65.xml"})
    fs::copy_file(test::SharedDir() / "sefaz" / n, dir.path() / n);
  const fs::path script = test::TestsDir().parent_path() / "scripts" / "gerar-tabela-servicos";
  const fs::path saidaIni = dir.path() / "saida.ini";
  std::string saida;
  const int rc = test::RunCommand("/usr/bin/python3 " + test::Aspas(script.string()) + " " +
                                      test::Aspas(dir.path().string()) + " " +
                                      test::Aspas(saidaIni.string()),
                                  &saida);
  // The run must fail, and its message must name both empty SC NFC-e sections, production and
  // homologation. The output path must also not exist afterwards, which shows nothing was written
  // before the check stopped the run.
  EXPECT_NE(rc, 0);
  EXPECT_NE(saida.find("NFCe_SC_P"), std::string::npos) << saida;
  EXPECT_NE(saida.find("NFCe_SC_H"), std::string::npos) << saida;
  EXPECT_FALSE(fs::exists(saidaIni));
}

TEST(TabelaServicos, LibraryEmbedsTheCommittedTable) {
  // The text compiled into the library must equal the committed file. After registration, reading
  // the resource under kNomeRecursoServicosNFe must give the same text, so the registered resource
  // is the embedded table unchanged.
  EXPECT_TRUE(TabelaServicosNFeEmbutida() == test::LerArquivo(ArquivoTabela()));
  RegistrarTabelaServicosNFe();
  EXPECT_EQ(LerRecurso(kNomeRecursoServicosNFe), TabelaServicosNFeEmbutida());
}

TEST(TabelaServicos, EveryStateHasBothEnvironmentsAndEveryRedirectionExists) {
  platform::TIniMemoria ini;
  // The embedded text is parsed rather than the file on disk, so the structure checked is the one
  // lookups use.
  ini.CarregarTexto(TabelaServicosNFeEmbutida());
  const char* ufs[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                       "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};
  // With 2 models, 27 states and 2 environment letters, 108 sections must exist.
  for (const char* modelo : {"NFe", "NFCe"})
    for (const char* uf : ufs)
      for (const char* amb : {"P", "H"})
        EXPECT_TRUE(ini.ExisteSecao(std::string(modelo) + "_" + uf + "_" + amb)) << modelo << uf << amb;
  // Seven shared sections in both environments add 14 more. Since 108 + 14 = 122, the exact count
  // asserted next also fails if any extra section appears.
  for (const char* s : {"NFe_SVAN", "NFe_SVRS", "NFe_SVC-AN", "NFe_SVC-RS", "NFe_AN", "NFCe_SVAN",
                        "NFCe_SVRS"})
    for (const char* amb : {"_P", "_H"}) EXPECT_TRUE(ini.ExisteSecao(std::string(s) + amb)) << s << amb;

  EXPECT_EQ(ini.Secoes().size(), 122u);
  // Each section with a non-empty Usar key must point to an existing section that ends in the same
  // environment letter. That target must not itself redirect, so the table never holds more than
  // one hop.
  for (const auto& secao : ini.Secoes()) {
    const std::string usar = ini.LerTexto(secao, "Usar", "");
    if (usar.empty()) continue;
    EXPECT_TRUE(ini.ExisteSecao(usar)) << secao << " -> " << usar;
    // For example, NFe_AC_P may point to NFe_SVRS_P but not to NFe_SVRS_H, because the last
    // characters would differ.
    EXPECT_EQ(usar.back(), secao.back()) << secao << " redirects to another environment";
    EXPECT_TRUE(ini.LerTexto(usar, "Usar", "").empty()) << "chained redirection in " << secao;
  }
  // Keys are a service name, or a service name, "_" and a version "0.00".
  for (const auto& secao : ini.Secoes())
    for (const auto& [chave, valor] : ini.ValoresDaSecao(secao)) {
      // This covers every value, including Usar, so a key left blank fails here even though the
      // redirection loop above skips it.
      EXPECT_FALSE(valor.empty()) << secao << " " << chave;
      // The text after the first underscore is the version. For example, "NfeStatusServico_4.00"
      // yields "4.00": four characters with a dot second. Names like "URL-QRCode" use a hyphen, so
      // they count as plain names.
      const auto p = chave.find('_');
      if (p == std::string::npos) continue;
      const std::string versao = chave.substr(p + 1);
      EXPECT_TRUE(versao.size() == 4 && versao[1] == '.') << secao << " " << chave;
    }
}

class ResolucaoReal : public test::AmbienteConfiguracoes {
protected:
  // The tests below resolve status and authorisation at these versions. The stub files are only
  // empty schemas in a folder under dir_, and the component's schema path is pointed there.
  void SetUp() override {
    // Base setup runs before anything is created under dir_.
    AmbienteConfiguracoes::SetUp();
    fs::create_directories(dir_ / "schemas");
    for (const char* n : {"consStatServ_v4.00.xsd", "enviNFe_v4.00.xsd", "consStatServ_v3.10.xsd"})
      test::GravarArquivo(dir_ / "schemas" / n, "<xs:schema/>");
    nfe_.Configuracoes().Arquivos().SetPathSchemas((dir_ / "schemas").string());
  }
  // Each test gets a fresh component configured only by the base fixture and the schema path
  // above.
  TFscNFe nfe_;
};

// Production status for AC comes back as the SVRS address. The requested version 4.0 is left
// unchanged, and the component names the table resource "FscNFeServicos".
TEST_F(ResolucaoReal, StatusOfACProductionGoesThroughSVRS) {
  double versao = 4.0;
  std::string url, ns, soap;
  nfe_.ResolverServico("NFe", "AC", TfcTipoAmbiente::taProducao, "NfeStatusServico", versao, url,
                       ns, soap);
  EXPECT_EQ(url, "https://nfe.svrs.rs.gov.br/ws/NfeStatusServico/NfeStatusServico4.asmx");
  EXPECT_DOUBLE_EQ(versao, 4.0);
  EXPECT_EQ(nfe_.Configuracoes().WebServices().NomeRecursoServicos, "FscNFeServicos");
}

// ResolverServicoDoLayout takes model, state, environment and emission form from the
// configuration, not from arguments. The three stages change that configuration in turn: SP NFC-e
// homologation, then NF-e production in SVC-AN contingency, then normal emission at layout 3.10.
TEST_F(ResolucaoReal, LayoutsOfTheConfiguredStateAndContingency) {
  auto& c = nfe_.Configuracoes();
  c.WebServices().SetUF("SP");
  c.WebServices().Ambiente = TfcTipoAmbiente::taHomologacao;
  c.Geral().SetModeloDF(core::TfcModeloDF::moNFCe);
  // versao is an output. It starts at 0 and is overwritten by each call, as the final 3.10 check
  // shows.
  double versao = 0;
  std::string url, ns, soap;
  nfe_.ResolverServicoDoLayout(core::TLayoutServicoNFe::svNfeAutorizacao, versao, url, ns, soap);
  EXPECT_EQ(url, "https://homologacao.nfce.fazenda.sp.gov.br/ws/NFeAutorizacao4.asmx");

  c.Geral().SetModeloDF(core::TfcModeloDF::moNFe);
  c.Geral().FormaEmissao = core::TfcTipoEmissao::teSVCAN;
  c.WebServices().Ambiente = TfcTipoAmbiente::taProducao;
  nfe_.ResolverServicoDoLayout(core::TLayoutServicoNFe::svNfeAutorizacao, versao, url, ns, soap);
  // With teSVCAN, authorisation goes to the contingency address even though the configured state
  // is still SP.
  EXPECT_EQ(url, "https://www.sefazvirtual.fazenda.gov.br/NFeAutorizacao4/NFeAutorizacao4.asmx");

  // 3.10 status of a state that serves itself: its own 3.10 address, the version of the
  // schema folder.
  c.Geral().FormaEmissao = core::TfcTipoEmissao::teNormal;
  c.Geral().VersaoDF = core::TfcVersaoDF::ve310;
  nfe_.ResolverServicoDoLayout(core::TLayoutServicoNFe::svNfeStatusServico, versao, url, ns, soap);
  EXPECT_EQ(url, "https://nfe.fazenda.sp.gov.br/ws/nfestatusservico2.asmx");
  EXPECT_DOUBLE_EQ(versao, 3.10);
}

// The published lists (as of now), read here on their own: per model, section part and
// environment letter, the address of each service at the version listed.
struct EnderecoPublicado {
  std::string servico;  // the table's name of the service
  // The version is stored as a number. QR-code pages are stored as 2.0, whatever version the list
  // gives them.
  double versao;
  std::string url;
};
using ListaPublicada = std::map<std::tuple<std::string, std::string, char>, std::vector<EnderecoPublicado>>;

// Each element under the root is one authority, with a sigla child and producao/homologacao
// children whose element children are services. A service carries its version as an attribute and
// its address as text. A file that cannot be parsed yields an empty map, which the caller's size
// check then catches.
ListaPublicada LerListaPublicada(const fs::path& arquivo, const std::string& modelo) {
  // nomes renames published element names to the table's names. conhecidos then limits which
  // services are compared at all, and any other element is skipped.
  static const std::map<std::string, std::string> nomes{
      {"RecepcaoEPEC", "EventoEPEC"}, {"CscNFCe", "AdministrarCSCNFCe"},
      {"NfeDistribuicaoDFe", "NFeDistribuicaoDFe"}, {"NfeConsultaQR", "URL-QRCode"}};
  static const std::set<std::string> conhecidos{
      "NfeStatusServico", "NfeAutorizacao", "NfeRetAutorizacao", "NfeConsultaProtocolo",
      "NfeInutilizacao", "RecepcaoEvento", "NfeConsultaCadastro", "NFeDistribuicaoDFe",
      "NfeConsultaDest", "NfeDownloadNF", "EventoEPEC", "AdministrarCSCNFCe", "URL-QRCode"};
  ListaPublicada r;
  // XML_PARSE_NONET forbids fetching anything over the network while parsing. XML_PARSE_NOBLANKS
  // drops blank text nodes, although every loop below still filters for elements.
  xmlDocPtr doc = xmlReadFile(arquivo.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
  if (doc == nullptr) return r;
  // Returns the trimmed full text of a node, or an empty string when libxml gives no content.
  auto texto = [](xmlNodePtr n) {
    xmlChar* t = xmlNodeGetContent(n);
    std::string s = t ? reinterpret_cast<const char*>(t) : "";
    xmlFree(t);
    return core::Trim(s);
  };
  for (xmlNodePtr uf = xmlDocGetRootElement(doc)->children; uf; uf = uf->next) {
    if (uf->type != XML_ELEMENT_NODE) continue;
    std::string sigla;
    for (xmlNodePtr c = uf->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST "sigla")) sigla = texto(c);
    // The published contingency codes are rewritten to the hyphenated parts used in section names
    // such as NFe_SVC-AN.
    if (sigla == "SVCAN") sigla = "SVC-AN";
    if (sigla == "SVCRS") sigla = "SVC-RS";
    for (xmlNodePtr amb = uf->children; amb; amb = amb->next) {
      if (amb->type != XML_ELEMENT_NODE) continue;
      const std::string nomeAmb = reinterpret_cast<const char*>(amb->name);
      if (nomeAmb != "producao" && nomeAmb != "homologacao") continue;
      // operator[] creates the list even when an environment ends up with no recorded services.
      auto& lista = r[{modelo, sigla, nomeAmb == "producao" ? 'P' : 'H'}];
      for (xmlNodePtr s = amb->children; s; s = s->next) {
        if (s->type != XML_ELEMENT_NODE) continue;
        std::string nome = reinterpret_cast<const char*>(s->name);
        if (auto it = nomes.find(nome); it != nomes.end()) nome = it->second;
        xmlChar* v = xmlGetProp(s, BAD_CAST "version");
        std::string versao = v ? reinterpret_cast<const char*>(v) : "";
        xmlFree(v);
        const std::string url = texto(s);
        if (url.empty() || !conhecidos.count(nome)) continue;
        double numero = 0;
        // Only one QR-code address is kept per list. Version "100" is dropped, and the first other
        // one is kept unless a later one is "200". For example, 300 then 200 keeps 200's address,
        // while 200 then 300 keeps 200 and skips 300.
        if (nome == "URL-QRCode") {
          if (versao == "100") continue;  // version-1 pages are not in these lists
          numero = 2.0;  // version 3 pages are the version-2 ones (a listed 200 wins)
          bool jaTem = false;
          for (auto& e : lista)
            if (e.servico == nome) jaTem = true;
          if (jaTem && versao != "200") continue;
          if (jaTem)
            std::erase_if(lista, [&](const EnderecoPublicado& e) { return e.servico == nome; });
        } else {
          // If the version attribute is missing, versao is empty and std::stod throws
          // std::invalid_argument, which fails the test.
          numero = std::stod(versao);
        }
        lista.push_back({nome, numero, url});
      }
    }
  }
  xmlFreeDoc(doc);
  return r;
}

// "XX": "YYY" pairs of one top-level block of a small JSON file ("\/" unescaped).
std::map<std::string, std::string> BlocoJson(const std::string& json, const std::string& bloco) {
  std::map<std::string, std::string> r;
  const auto inicio = json.find("\"" + bloco + "\"");
  if (inicio == std::string::npos) return r;
  const auto abre = json.find('{', inicio), fecha = json.find('}', inicio);
  const std::string corpo = json.substr(abre, fecha - abre);
  static const std::regex par("\"([A-Z-]+)\"\\s*:\\s*\"([^\"]*)\"");
  for (std::sregex_iterator it(corpo.begin(), corpo.end(), par), fim; it != fim; ++it) {
    std::string v = (*it)[2];
    // Removes the backslash of each escaped slash, so "a\/b" becomes "a/b".
    for (std::size_t p; (p = v.find("\\/")) != std::string::npos;) v.erase(p, 1);
    r[(*it)[1]] = v;
  }
  return r;
}

// Every service a state offers, as published now, resolves through the built-in table to the
// published address: its own when the lists give it one, else its authoriser's. The services
// every state offers (status, authorisation, receipt, query, voiding, events, and for NFC-e
// the QR-code and consult pages) resolve in every state and environment.
TEST_F(ResolucaoReal, EveryServiceOfEveryStateResolvesToThePublishedAddress) {
  FSC_REQUIRE_SHARED("sefaz/atual/wsnfe_4.00_mod65.xml");
  const fs::path atual = test::SharedDir() / "sefaz" / "atual";
  ListaPublicada publicada = LerListaPublicada(atual / "wsnfe_4.00_mod55.xml", "NFe");
  // The two lists cannot collide, because the model is part of every key.
  for (auto& [k, v] : LerListaPublicada(atual / "wsnfe_4.00_mod65.xml", "NFCe")) publicada[k] = v;
  // More than 50 entries must be read, so a file that failed to parse stops the test instead of
  // passing with nothing checked.
  ASSERT_GT(publicada.size(), 50u);
  const std::string autorizadores = test::LerArquivo(atual / "autorizadores.json");
  const std::string consulta = test::LerArquivo(atual / "uri_consulta_nfce.json");

  const char* ufs[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                       "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};
  const std::vector<std::pair<std::string, double>> basicos{
      {"NfeStatusServico", 4.0},    {"NfeAutorizacao", 4.0}, {"NfeRetAutorizacao", 4.0},
      {"NfeConsultaProtocolo", 4.0}, {"NfeInutilizacao", 4.0}, {"RecepcaoEvento", 1.0}};
  int conferidos = 0;
  // "55" and "65" are the block names looked up in autorizadores.json for each model.
  for (const auto& [modelo, codigo] : {std::pair<std::string, std::string>{"NFe", "55"}, {"NFCe", "65"}}) {
    const auto autorizadorDe = BlocoJson(autorizadores, codigo);
    for (const char* uf : ufs)
      for (const char amb : {'P', 'H'}) {
        const auto ambiente = amb == 'P' ? TfcTipoAmbiente::taProducao : TfcTipoAmbiente::taHomologacao;
        const std::string onde = modelo + "_" + uf + "_" + amb;
        // What the state offers: its authoriser's services, replaced by its own.
        std::map<std::string, EnderecoPublicado> oferecidos;
        const std::string autorizador = autorizadorDe.count(uf) ? autorizadorDe.at(uf) : "";
        // A state missing from the authoriser block stops the test, since nothing can be expected
        // for it.
        ASSERT_FALSE(autorizador.empty()) << onde;
        for (const auto& e : publicada[{modelo, autorizador, amb}]) oferecidos[e.servico] = e;
        for (const auto& e : publicada[{modelo, uf, amb}]) oferecidos[e.servico] = e;
        for (const auto& [servico, e] : oferecidos) {
          std::string url;
          // Each offered service must resolve without throwing at its published version and must
          // equal the published address.
          EXPECT_NO_THROW(url = nfe_.ObterURLServico(modelo, uf, ambiente, servico, e.versao))
              << onde << " " << servico;
          EXPECT_EQ(url, e.url) << onde << " " << servico << " " << e.versao;
          ++conferidos;
        }
        // The basic services must resolve in every state and environment even when not listed;
        // only a non-empty result is required.
        for (const auto& [servico, versao] : basicos) {
          std::string url;
          EXPECT_NO_THROW(url = nfe_.ObterURLServico(modelo, uf, ambiente, servico, versao))
              << onde << " " << servico;
          EXPECT_FALSE(url.empty()) << onde << " " << servico;
        }
        if (modelo != "NFCe") continue;
        std::string qr, pagina;
        EXPECT_NO_THROW(qr = nfe_.ObterURLServico(modelo, uf, ambiente, "URL-QRCode", 2.0)) << onde;
        EXPECT_FALSE(qr.empty()) << onde;
        EXPECT_NO_THROW(pagina = nfe_.ObterURLServico(modelo, uf, ambiente, "URL-ConsultaNFCe", 2.0))
            << onde;
        // The consult page must equal the uri_consulta_nfce.json entry for the state, from block
        // "1" for production and block "2" for homologation.
        EXPECT_EQ(pagina, BlocoJson(consulta, amb == 'P' ? "1" : "2")[uf]) << onde;
        EXPECT_FALSE(pagina.empty()) << onde;
      }
  }
  // This lower bound on comparisons keeps a partial parse from passing with few checks.
  EXPECT_GT(conferidos, 600);
}

// A version-1.0 QR-code request in homologation still gets an address. The consult page is
// returned without a scheme.
TEST_F(ResolucaoReal, NFCeQrCodeBaseOfAStateServedBySVRS) {
  EXPECT_EQ(nfe_.ObterURLServico("NFCe", "AC", TfcTipoAmbiente::taProducao, "URL-QRCode", 2.0),
            "http://www.sefaznet.ac.gov.br/nfce/qrcode");
  EXPECT_EQ(nfe_.ObterURLServico("NFCe", "AC", TfcTipoAmbiente::taHomologacao, "URL-QRCode", 1.0),
            "http://hml.sefaznet.ac.gov.br/nfce/qrcode");
  EXPECT_EQ(nfe_.ObterURLServico("NFCe", "AC", TfcTipoAmbiente::taProducao, "URL-ConsultaNFCe", 2.0),
            "www.sefaznet.ac.gov.br/nfce/consulta");
}

}  // namespace
}  // namespace fiscorra::webservices
