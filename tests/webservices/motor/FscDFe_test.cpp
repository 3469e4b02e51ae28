// The fiscal-document component: service-address lookups against small tables, the schema
// file lookup, XML saving, the error routine and the links.

#include "webservices/motor/FscDFe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "integrador/FscIntegrador.h"
#include "mail/FscMail.h"
#include "tests/support/TestSupport.h"
#include "tests/webservices/ConfiguracoesTeste.h"
#include "webservices/componente/FscNFe.h"

namespace fiscorra::webservices {
namespace {

namespace fs = std::filesystem;
using core::TfcTipoAmbiente;
using test::LerArquivo;

// Tests TFscDFe's lookups and helpers: service addresses by section, service and version, with
// Usar redirects and the WSDL and SOAP sections, then schema files by name and version, XML
// saving, the reserve folder, the error routine and the integrator and mail links. The fixture
// loads table text through Params and then CarregarTabelaServicos, returns an EFscDFeException's
// message through Mensagem, and writes placeholder schema files into the per-test folder dir_.
// Both the table and the schema folder are read lazily, so several tests change one of them and
// check that the next lookup sees the change only after a reload or a folder change.
class FscDFeTeste : public test::AmbienteConfiguracoes {
protected:
  // Loads a table text into the component (as a replacement file would).
  void Tabela(TFscDFe& c, const std::string& texto) {
    c.Configuracoes().WebServices().Params.SetText(texto);
    // Needed after SetText: once loaded, the table is not read from Params again.
    c.CarregarTabelaServicos(false);
  }
  // Returns the component's exception message, or "(no exception)" when f returns. Exceptions of
  // other types pass through and fail the test.
  std::string Mensagem(const std::function<void()>& f) {
    try {
      f();
    } catch (const core::EFscDFeException& e) {
      return e.Message();
    }
    return "(no exception)";
  }
  // Each file holds a bare xs:schema element; only the file names matter to the lookups.
  void CriarSchemas(const std::string& pasta, const std::vector<std::string>& nomes) {
    fs::create_directories(dir_ / pasta);
    for (const auto& n : nomes) test::GravarArquivo(dir_ / pasta / n, "<xs:schema/>");
  }
};

// Sections are named model_UF_environment, with P for produção and H for homologação, and Usar
// names the section to follow. A and B point at each other, ORFAO points at a missing section,
// VAZIO is empty, and WS names the sections holding its WSDL namespace and SOAP action.
constexpr const char* kTabela =
    "[NFe_XX_P]\r\n"
    "NfeStatusServico_3.10=https://xx/status310\r\n"
    "NfeStatusServico_4.00=https://xx/status400\r\n"
    "Usar=NFe_SVRS_P\r\n"
    "[NFe_XX_H]\r\n"
    "NfeStatusServico_4.00=https://xx-hom/status400\r\n"
    "[NFe_AC_P]\r\n"
    "Usar=NFe_SVRS_P\r\n"
    "[NFe_SVRS_P]\r\n"
    "NfeStatusServico_4.00=https://svrs/status400\r\n"
    "NfeConsultaCadastro=https://svrs/cadastro\r\n"
    "NFeAutorizacao_4.00=https://svrs/autorizacao400\r\n"
    "[NFe_A_P]\r\nUsar=NFe_B_P\r\n"
    "[NFe_B_P]\r\nUsar=NFe_A_P\r\n"
    "[NFe_ORFAO_P]\r\nUsar=NFe_NADA_P\r\n"
    "[NFe_VAZIO_P]\r\n"
    "[NFCe_AC_P]\r\n"
    "URL-ConsultaNFCe=www.ac/consulta\r\n"
    "URL-ConsultaNFCe_2.00=www.ac/consulta2\r\n"
    "[NFe_WS_P]\r\n"
    "NfeStatusServico_4.00=https://ws/status\r\n"
    "WSDL=WSDL_V4\r\n"
    "SoapAction=SOAP_V4\r\n"
    "[WSDL_V4]\r\n"
    "NfeStatusServico_4.00=http://ns/NFeStatusServico4\r\n"
    "[SOAP_V4]\r\n"
    "NfeStatusServico=http://ns/NFeStatusServico4/nfeStatusServicoNF\r\n";

// One lookup: the version asked for, the expected URL, and the version the lookup writes back.
struct CasoEndereco {
  const char* descricao;
  const char* secao;
  const char* servico;
  double versao;
  const char* url;
  double versaoAchada;
};

// Keys carry their version after an underscore. The highest version not above the one asked for
// wins and is written back, a key without a version matches any version and writes back 0, and
// sections and keys compare case-insensitively.
TEST_F(FscDFeTeste, LerEnderecoPorVersaoFallsBackToTheHighestVersionNotAboveTheAskedOne) {
  TFscDFe c;
  Tabela(c, kTabela);
  // Example "lower key": 3.50 is asked, 4.00 is above it and 3.10 is not, so status310 is returned
  // and 3.10 written back. For "QR version 1", 2.00 is too high, so the plain key answers and 0 is
  // written back.
  const CasoEndereco casos[] = {
      {"exact", "NFe_XX_P", "NfeStatusServico", 4.00, "https://xx/status400", 4.00},
      {"lower key", "NFe_XX_P", "NfeStatusServico", 3.50, "https://xx/status310", 3.10},
      {"no key reaches", "NFe_XX_P", "NfeStatusServico", 2.00, "", 0},
      {"plain key", "NFe_SVRS_P", "NfeConsultaCadastro", 2.00, "https://svrs/cadastro", 0},
      {"key case", "NFe_SVRS_P", "NfeAutorizacao", 4.00, "https://svrs/autorizacao400", 4.00},
      {"section case", "nfe_svrs_p", "NFESTATUSSERVICO", 4.00, "https://svrs/status400", 4.00},
      {"QR version 2", "NFCe_AC_P", "URL-ConsultaNFCe", 2.00, "www.ac/consulta2", 2.00},
      {"QR version 1", "NFCe_AC_P", "URL-ConsultaNFCe", 1.00, "www.ac/consulta", 0},
  };
  for (const auto& k : casos) {
    // url starts as junk so each case shows the lookup overwrites it, even when the result is
    // empty.
    std::string url = "lixo";
    double versao = k.versao;
    c.LerEnderecoPorVersao(k.secao, k.servico, url, versao);
    EXPECT_EQ(url, k.url) << k.descricao;
    EXPECT_DOUBLE_EQ(versao, k.versaoAchada) << k.descricao;
  }
  // A missing section leaves the version as it was.
  std::string url = "lixo";
  double versao = 4.0;
  c.LerEnderecoPorVersao("NFe_NENHUMA_P", "NfeStatusServico", url, versao);
  EXPECT_EQ(url, "");
  EXPECT_DOUBLE_EQ(versao, 4.0);
}

TEST_F(FscDFeTeste, ResolverServicoFollowsUsarOnlyWhenTheSectionHasNoAddress) {
  TFscDFe c;
  Tabela(c, kTabela);
  // Returns the URL together with the version written back into versao.
  const auto resolver = [&](const std::string& uf, TfcTipoAmbiente amb, double versao) {
    std::string url, ns, soap;
    c.ResolverServico("NFe", uf, amb, "NfeStatusServico", versao, url, ns, soap);
    return std::make_pair(url, versao);
  };
  // The state's own section has a 4.00 address, so it is used directly and its Usar is not
  // followed.
  EXPECT_EQ(resolver("XX", TfcTipoAmbiente::taProducao, 4.00),
            std::make_pair(std::string("https://xx/status400"), 4.00));
  // 2.00: nothing in the state's own section, so its "Usar" is followed; the version found
  // there is reset to the one asked for, which SVRS does not reach either -> no address.
  EXPECT_EQ(Mensagem([&] { resolver("XX", TfcTipoAmbiente::taProducao, 2.00); }),
            "URL para o serviço \"NfeStatusServico\" não encontrada na sessão \"NFe_SVRS_P\" no "
            "arquivo \"FscServicos\"");
  // AC's section has no address of its own, so its Usar leads to SVRS.
  EXPECT_EQ(resolver("AC", TfcTipoAmbiente::taProducao, 4.00),
            std::make_pair(std::string("https://svrs/status400"), 4.00));
  // Homologação reads the _H section, which has its own 4.00 address.
  EXPECT_EQ(resolver("XX", TfcTipoAmbiente::taHomologacao, 4.00).first, "https://xx-hom/status400");
}

// The WS section names WSDL_V4 and SOAP_V4. The namespace is found there by versioned key, and the
// action by the plain service key.
TEST_F(FscDFeTeste, ResolverServicoReadsTheNamespaceAndSoapActionSections) {
  TFscDFe c;
  Tabela(c, kTabela);
  std::string url, ns, soap;
  double versao = 4.0;
  c.ResolverServico("NFe", "WS", TfcTipoAmbiente::taProducao, "NfeStatusServico", versao, url, ns,
                    soap);
  EXPECT_EQ(url, "https://ws/status");
  EXPECT_EQ(ns, "http://ns/NFeStatusServico4");
  EXPECT_EQ(soap, "http://ns/NFeStatusServico4/nfeStatusServicoNF");
  // The plain SOAP key does not lower the version settled on.
  EXPECT_DOUBLE_EQ(versao, 4.0);
}

// Every failure names its cause: an empty model or UF, a Usar loop reported at NFe_A_P, a Usar to
// a missing section, an empty section, or a state with no section at all.
TEST_F(FscDFeTeste, ResolverServicoFailuresNameSectionServiceAndResource) {
  TFscDFe c;
  Tabela(c, kTabela);
  const auto falha = [&](const std::string& modelo, const std::string& uf) {
    return Mensagem([&] {
      std::string url, ns, soap;
      double versao = 4.0;
      c.ResolverServico(modelo, uf, TfcTipoAmbiente::taProducao, "NfeStatusServico", versao, url,
                        ns, soap);
    });
  };
  EXPECT_EQ(falha("", "SP"), "ModeloDFe não pode ser vazio");
  EXPECT_EQ(falha("NFe", ""), "UF não pode ser vazia");
  EXPECT_EQ(falha("NFe", "A"),
            "Redirecionamento circular detectado: Sessão \"NFe_A_P\" no arquivo \"FscServicos\"");
  EXPECT_EQ(falha("NFe", "ORFAO"),
            "Sessão \"NFe_NADA_P\", não encontrada no arquivo \"FscServicos\"");
  EXPECT_EQ(falha("NFe", "VAZIO"),
            "URL para o serviço \"NfeStatusServico\" não encontrada na sessão \"NFe_VAZIO_P\" no "
            "arquivo \"FscServicos\"");
  EXPECT_EQ(falha("NFe", "NENHUMA"),
            "Sessão \"NFe_NENHUMA_P\", não encontrada no arquivo \"FscServicos\"");
}

// The table is read from Params on the first lookup only. A later SetText has no effect until
// CarregarTabelaServicos runs again, and TabelaServicosCarregada reports the loaded state.
TEST_F(FscDFeTeste, TableIsLoadedOnceFromParamsAndReloadedOnRequest) {
  TFscDFe c;
  c.Configuracoes().WebServices().Params.SetText("[NFe_XX_P]\r\nNfeStatusServico=https://um\r\n");
  EXPECT_FALSE(c.TabelaServicosCarregada());
  EXPECT_EQ(c.ObterURLServico("NFe", "XX", TfcTipoAmbiente::taProducao, "NfeStatusServico", 4),
            "https://um");
  EXPECT_TRUE(c.TabelaServicosCarregada());
  c.Configuracoes().WebServices().Params.SetText("[NFe_XX_P]\r\nNfeStatusServico=https://dois\r\n");
  EXPECT_EQ(c.ObterURLServico("NFe", "XX", TfcTipoAmbiente::taProducao, "NfeStatusServico", 4),
            "https://um");
  c.CarregarTabelaServicos(false);
  EXPECT_EQ(c.ObterURLServico("NFe", "XX", TfcTipoAmbiente::taProducao, "NfeStatusServico", 4),
            "https://dois");
}

// When IniServicos names an existing file, the addresses come from that file.
TEST_F(FscDFeTeste, TableComesFromTheReplacementFileWhenItExists) {
  const auto arquivo = dir_ / "servicos.ini";
  test::GravarArquivo(arquivo, "[NFe_XX_P]\nNfeStatusServico_4.00=https://do-arquivo\n");
  TFscDFe c;
  c.Configuracoes().Arquivos().SetIniServicos(arquivo.string());
  EXPECT_EQ(c.ObterURLServico("NFe", "XX", TfcTipoAmbiente::taProducao, "NfeStatusServico", 4),
            "https://do-arquivo");
}

// --- Schema files ------------------------------------------------------------------------------

TEST_F(FscDFeTeste, LocalizarArquivoSchemaTakesTheAskedOrNextLowerVersion) {
  // Only files named x_vX.YY.xsd and x.xsd count for name x: xy_ and outro_ are other names, and
  // x.xsd is the unversioned file used when version 0 is asked.
  CriarSchemas("s1", {"x_v3.10.xsd", "x_v4.00.xsd", "x.xsd", "xy_v3.50.xsd", "outro_v9.00.xsd"});
  CriarSchemas("s2", {"x_v5.00.xsd"});
  TFscDFe c;
  auto& arq = c.Configuracoes().Arquivos();
  arq.SetPathSchemas((dir_ / "s1").string());
  // PathSchemas returns the folder with a trailing separator, so file names are appended to it
  // directly.
  const std::string pasta = arq.PathSchemas();

  struct Caso {
    double versao;
    const char* arquivo;
    double achada;
  } casos[] = {{4.00, "x_v4.00.xsd", 4.00}, {3.50, "x_v3.10.xsd", 3.10},
               {3.00, "", 0},               {0, "x.xsd", 0}};
  // 3.50 takes x_v3.10 and writes back 3.10. 3.00 is below every versioned file and writes back 0
  // with no file, and 0 asks for the unversioned x.xsd.
  for (const auto& k : casos) {
    double v = k.versao;
    const std::string r = c.LocalizarArquivoSchema("x", v);
    EXPECT_EQ(r, *k.arquivo ? pasta + k.arquivo : "") << k.versao;
    EXPECT_DOUBLE_EQ(v, k.achada) << k.versao;
  }
  double v = 7;
  // An empty name returns an empty result and leaves the version untouched.
  EXPECT_EQ(c.LocalizarArquivoSchema("", v), "");
  EXPECT_DOUBLE_EQ(v, 7);  // untouched

  // A new folder is read again.
  arq.SetPathSchemas((dir_ / "s2").string());
  // After the folder changes, its files are listed again: s2 has only 5.00, so 4.0 finds nothing
  // and writes back 0.
  v = 4.0;
  EXPECT_EQ(c.LocalizarArquivoSchema("x", v), "");
  EXPECT_DOUBLE_EQ(v, 0);
  v = 5.0;
  EXPECT_EQ(c.LocalizarArquivoSchema("x", v), arq.PathSchemas() + "x_v5.00.xsd");
}

// A folder with no schema files at all raises an exception naming the folder, instead of returning
// an empty result.
TEST_F(FscDFeTeste, SchemaFolderWithoutSchemasFailsEveryLookup) {
  fs::create_directories(dir_ / "vazia");
  TFscDFe c;
  c.Configuracoes().Arquivos().SetPathSchemas((dir_ / "vazia").string());
  const std::string pasta = c.Configuracoes().Arquivos().PathSchemas();
  double v = 4.0;
  EXPECT_EQ(Mensagem([&] { c.LocalizarArquivoSchema("x", v); }),
            "Nenhum arquivo de Schema encontrado na pasta: \r\n" + pasta);
}

// TFscNFe also consults the schema folder. With only consStatServ_v3.10 there, the 4.00 address is
// still used but 3.10 is written back, and an empty schema folder makes the URL lookup raise.
TEST_F(FscDFeTeste, SchemaVersionOfTheFolderDecidesTheResolvedVersion) {
  CriarSchemas("s", {"consStatServ_v3.10.xsd"});
  TFscNFe c;
  c.Configuracoes().Arquivos().SetPathSchemas((dir_ / "s").string());
  Tabela(c, kTabela);
  double versao = 4.0;
  std::string url, ns, soap;
  c.ResolverServico("NFe", "XX", TfcTipoAmbiente::taProducao, "NfeStatusServico", versao, url, ns,
                    soap);
  EXPECT_EQ(url, "https://xx/status400");
  EXPECT_DOUBLE_EQ(versao, 3.10);

  fs::create_directories(dir_ / "vazia");
  c.Configuracoes().Arquivos().SetPathSchemas((dir_ / "vazia").string());
  EXPECT_NE(Mensagem([&] {
              c.ObterURLServico("NFe", "XX", TfcTipoAmbiente::taProducao, "NfeStatusServico", 4);
            }).find("Nenhum arquivo de Schema encontrado na pasta: "),
            std::string::npos);
}

// The version is read from _vX.YY in a schema name, with or without .xsd, and formatted with two
// decimals, or as empty text for 0 or a negative value. Conversion accepts a comma or a dot and
// gives 0 for anything else.
TEST_F(FscDFeTeste, VersionTexts) {
  TFscDFe c;
  EXPECT_EQ(c.VersaoDoNomeSchema("consStatServ_v4.00.xsd"), "4.00");
  EXPECT_EQ(c.VersaoDoNomeSchema("consStatServ_v4.00"), "4.00");
  EXPECT_EQ(c.VersaoDoNomeSchema("consStatServ.xsd"), "");
  EXPECT_EQ(c.FormatarVersao(0), "");
  EXPECT_EQ(c.FormatarVersao(-1), "");
  EXPECT_EQ(c.FormatarVersao(3.1), "3.10");
  EXPECT_DOUBLE_EQ(c.ConverterVersao("3,10"), 3.10);
  EXPECT_DOUBLE_EQ(c.ConverterVersao("4.00"), 4.00);
  EXPECT_DOUBLE_EQ(c.ConverterVersao("v4"), 0);
}

// --- Saving XML ------------------------------------------------------------------------------------

TEST_F(FscDFeTeste, SalvarXmlEmDiscoDeclarationRules) {
  TFscDFe c;
  // The nested folder does not exist yet, so saving must create it.
  const auto pasta = dir_ / "saida" / "sub";
  // Already UTF-8: the declaration is put in front of the text as it is.
  ASSERT_TRUE(c.SalvarXmlEmDisco("a.xml", "<a>é<-><-></a>", true, pasta.string()));
  // Besides the declaration put in front, the file no longer holds the two <-> sequences of the
  // input.
  EXPECT_EQ(LerArquivo(pasta / "a.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>é</a>");
  // Not flagged: made UTF-8 with its declaration (GarantirXmlUTF8).
  ASSERT_TRUE(c.SalvarXmlEmDisco("b.xml", "<b>x</b>", false, pasta.string()));
  EXPECT_EQ(LerArquivo(pasta / "b.xml"), core::GarantirXmlUTF8("<b>x</b>"));
  // The folder of the file name wins over the given folder; no folder at all: PathSalvar.
  ASSERT_TRUE(c.SalvarXmlEmDisco((dir_ / "outra" / "c.xml").string(), "<c/>", true,
                                 pasta.string()));
  EXPECT_TRUE(fs::exists(dir_ / "outra" / "c.xml"));
  // With no folder given and none in the file name, PathSalvar is used and created.
  c.Configuracoes().Arquivos().SetPathSalvar((dir_ / "docs").string());
  ASSERT_TRUE(c.SalvarXmlEmDisco("d.xml", "<d/>", true));
  EXPECT_TRUE(fs::exists(dir_ / "docs" / "d.xml"));
}

// Unhandled, the log line carries ERRO: and the same message is raised. Handled, SalvarXmlEmDisco
// returns false instead of raising.
TEST_F(FscDFeTeste, SalvarXmlEmDiscoFailuresGoThroughTheErrorRoutine) {
  TFscDFe c;
  std::vector<std::string> log;
  bool tratar = false;
  c.OnGerarLog = [&](const std::string& linha, bool& Tratado) {
    log.push_back(linha);
    Tratado = tratar;
  };
  EXPECT_EQ(Mensagem([&] { c.SalvarXmlEmDisco("", "<a/>", true, dir_.path().string()); }),
            "Erro ao salvar.\r\nNome de arquivo não informado");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "ERRO: Erro ao salvar.\r\nNome de arquivo não informado");

  // A folder that cannot be made (a file stands in its way); handled: false, no raise.
  test::GravarArquivo(dir_ / "arquivo", "x");
  tratar = true;
  // The folder cannot be made because the path runs under a regular file.
  EXPECT_FALSE(c.SalvarXmlEmDisco((dir_ / "arquivo" / "sub" / "a.xml").string(), "<a/>", true));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].rfind("ERRO: Erro ao salvar.\r\n", 0), 0u) << log[1];
}

// The reserve folder is the user's own and closed to others: one left open is closed; a link, a
// plain file or another user's folder in its place is never used, and a proof that no folder
// took says so, naming the reserve folder and why.
TEST_F(FscDFeTeste, PastaDeReservaSoDoUsuarioEFechada) {
  // TMPDIR points at a folder of the test, so the reserve folder, named after the user id, is
  // looked for there.
  const fs::path temporaria = dir_ / "tmp";
  fs::create_directories(temporaria);
  const test::VariavelAmbiente tmpdir("TMPDIR", temporaria.string());
  const fs::path reserva = temporaria / ("fiscorra-respostas-" + std::to_string(::getuid()));
  // false means look up only, never create, so nothing appears in TMPDIR.
  EXPECT_EQ(TFscDFe::PastaDeReserva(false), "");  // not made unless asked
  EXPECT_FALSE(fs::exists(reserva));

  fs::create_directories(reserva);
  // A folder open to everyone is still used, but its permissions are cut down to owner-only.
  fs::permissions(reserva, fs::perms::all);
  EXPECT_EQ(TFscDFe::PastaDeReserva(false), reserva.string() + "/");
  EXPECT_EQ(fs::status(reserva).permissions() & fs::perms::all, fs::perms::owner_all);

  const fs::path alheia = dir_ / "alheia";
  fs::create_directories(alheia);
  const struct {
    const char* nome;
    std::function<bool()> preparar;  // false: the case cannot be made here
    const char* motivo;
  } casos[] = {
      {"link", [&] { fs::create_directory_symlink(alheia, reserva); return true; },
       "não é uma pasta (um link ou um arquivo está no seu lugar)"},
      {"arquivo", [&] { test::GravarArquivo(reserva, "x"); return true; },
       "não é uma pasta (um link ou um arquivo está no seu lugar)"},
      {"de outro usuário",
       [&] { return fs::create_directory(reserva) && ::chown(reserva.c_str(), 65534, 65534) == 0; },
       "ela é de outro usuário"},
  };
  TFscDFe c;
  // PathSalvar is made a plain file, so saving there fails and GuardarProva has to fall back to
  // the reserve folder, which each case makes unusable.
  c.Configuracoes().Arquivos().SetPathSalvar((dir_ / "salvar").string());
  test::GravarArquivo(dir_ / "salvar", "not a folder");
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // Each case starts from nothing, so the previous case's link, file or folder is not reused.
    fs::remove_all(reserva);
    if (!caso.preparar()) continue;  // another user's folder needs root
    std::string recusa;
    EXPECT_EQ(TFscDFe::PastaDeReserva(true, &recusa), "");
    EXPECT_EQ(recusa, "a pasta de reserva " + reserva.string() + " não foi usada: " + caso.motivo);
    // GuardarProva asks for the folder through the lambda. With both places refused it returns no
    // file and a failure text that holds the refusal.
    const TProvaGuardada g = c.GuardarProva([&] { return (dir_ / "salvar" / "inu").string(); }, "prova",
                                            ".xml", "<prova/>");
    EXPECT_EQ(g.Arquivo, "");
    EXPECT_NE(g.Falha.find(recusa), std::string::npos) << g.Falha;
    // Nothing was written through the link into the other folder.
    EXPECT_TRUE(fs::is_empty(alheia));
  }
  fs::remove_all(reserva);
}

// With no handler NotificarLog returns false. LevantarExcecao joins message and cause with CRLF,
// logs the result after ERRO:, and raises unless the handler sets Tratado.
TEST_F(FscDFeTeste, LevantarExcecaoLogsAndRaisesUnlessHandled) {
  TFscDFe c;
  EXPECT_FALSE(c.NotificarLog("sem handler"));
  std::string linha;
  c.OnGerarLog = [&](const std::string& l, bool&) { linha = l; };
  const core::Exception causa("causa");
  EXPECT_EQ(Mensagem([&] { c.LevantarExcecao("Falhou", &causa); }), "Falhou\r\ncausa");
  EXPECT_EQ(linha, "ERRO: Falhou\r\ncausa");
  c.OnGerarLog = [&](const std::string&, bool& Tratado) { Tratado = true; };
  EXPECT_NO_THROW(c.LevantarExcecao("Falhou"));
  // An empty line never reaches the handler.
  EXPECT_FALSE(c.NotificarLog(""));
}

// --- Links -----------------------------------------------------------------------------------------

TEST_F(FscDFeTeste, IntegratorLinkIsClearedWhenTheIntegratorGoesAway) {
  // The component must notice the integrator's destruction and drop its pointer. After unlinking,
  // a later destruction must not reach the component.
  TFscDFe c;
  auto integrador = std::make_unique<integrador::TFscIntegrador>();
  c.VincularIntegrador(integrador.get());
  EXPECT_EQ(c.Integrador(), integrador.get());
  integrador.reset();
  EXPECT_EQ(c.Integrador(), nullptr);

  // Unlinked: nothing is left pointing at the component.
  auto outro = std::make_unique<integrador::TFscIntegrador>();
  c.VincularIntegrador(outro.get());
  c.VincularIntegrador(nullptr);
  outro.reset();
  EXPECT_EQ(c.Integrador(), nullptr);
}

// The facade gets the NF-e namespace and the configured timeout, and it keeps following the
// configuration afterwards. SetOnAntesDeAssinar is passed on as the facade's AntesDeAssinar.
TEST_F(FscDFeTeste, ConstructorHandsTheConfigurationToTheFacade) {
  TFscNFe c;
  EXPECT_EQ(c.Configuracoes().Name, "Configuracoes");
  EXPECT_EQ(c.SSL()->NameSpaceURI, "http://www.portalfiscal.inf.br/nfe");
  EXPECT_EQ(c.SSL()->TimeOut, c.Configuracoes().WebServices().TimeOut());
  // Later settings reach the facade through the configuration.
  c.Configuracoes().WebServices().SetTimeOut(12345);
  EXPECT_EQ(c.SSL()->TimeOut, 12345);
  bool chamado = false;
  c.SetOnAntesDeAssinar([&](std::string&, const std::string&, const std::string&,
                            const std::string&, const std::string&, const std::string&) {
    chamado = true;
  });
  ASSERT_TRUE(c.SSL()->AntesDeAssinar);
  std::string xml;
  c.SSL()->AntesDeAssinar(xml, "", "", "", "", "");
  EXPECT_TRUE(chamado);
}

TEST_F(FscDFeTeste, MailLinkIsClearedWhenTheMailComponentGoesAway) {
  TFscDFe c;
  auto m = std::make_unique<mail::TFscMail>();
  // Destroying a linked mail component clears the link, just as for the integrator.
  c.VincularMAIL(m.get());
  EXPECT_EQ(c.MAIL(), m.get());
  m.reset();
  EXPECT_EQ(c.MAIL(), nullptr);
  // Owned by the component itself: destroying the owner must not touch a freed link.
  auto* proprio = new mail::TFscMail(&c);
  c.VincularMAIL(proprio);
}

// OnBeforeMailProcess records what DespacharEmail composed: recipients, copies, reply-to,
// attachments, subject and both bodies. Port 1 with one attempt makes delivery fail right after
// composition.
TEST_F(FscDFeTeste, DespacharEmailComposesTheMessageInTheMailComponent) {
  const auto anexo = dir_ / "danfe.pdf";
  test::GravarArquivo(anexo, "%PDF");
  TFscDFe c;
  mail::TFscMail m;
  m.SetHost("127.0.0.1");
  m.SetPort("1");  // nothing listens: delivery fails at once, after composition
  m.SetAttempts(1);
  // ThrowIt false keeps the delivery error from propagating as it is, so DespacharEmail ends in
  // EAbort instead.
  m.OnMailException = [](mail::TFscMail*, const core::Exception&, bool& ThrowIt) {
    ThrowIt = false;
  };
  struct Visto {
    std::vector<std::string> to, cc, reply, anexos;
    std::string assunto, html, texto;
  } visto;
  m.OnBeforeMailProcess = [&](mail::TFscMail* s) {
    visto.to = s->MimeMessage.Header.ToList;
    visto.cc = s->MimeMessage.Header.CCList;
    for (const auto& r : s->ReplyToList) visto.reply.push_back(r);
    for (int i = 0; i < s->Attachments.Count(); ++i)
      visto.anexos.push_back(s->Attachments.Items(i).FileName + "=" + s->Attachments.Items(i).Data);
    visto.assunto = s->Subject;
    visto.html = s->HtmlText.Text();
    visto.texto = s->PlainText.Text();
  };
  c.VincularMAIL(&m);

  core::TStringList mensagem, cc, anexos, responder;
  mensagem.Add("<p>Segue a <b>NF-e</b></p>");
  cc.Add("cc1@x.com");
  cc.Add("cc2@x.com");
  anexos.Add(anexo.string());
  responder.Add("resp@x.com");
  std::istringstream xml("<nfeProc/>");
  // The failed delivery, handled by the mail component's handler, ends in its silent abort.
  EXPECT_THROW(c.DespacharEmail("dest@x.com", "Nota 123", &mensagem, &cc, &anexos, &xml,
                                "123-nfe.xml", &responder),
               core::EAbort);

  EXPECT_EQ(visto.to, (std::vector<std::string>{"dest@x.com"}));
  EXPECT_EQ(visto.cc, (std::vector<std::string>{"cc1@x.com", "cc2@x.com"}));
  EXPECT_EQ(visto.reply, (std::vector<std::string>{"resp@x.com"}));
  // The stream comes first as an attachment under the given name, then the file attachments under
  // their file names. The plain body is the HTML body with its tags removed.
  EXPECT_EQ(visto.anexos, (std::vector<std::string>{"123-nfe.xml=<nfeProc/>", "danfe.pdf=%PDF"}));
  EXPECT_EQ(visto.assunto, "Nota 123");
  EXPECT_EQ(visto.html, "<p>Segue a <b>NF-e</b></p>\r\n");
  EXPECT_EQ(visto.texto, "Segue a NF-e\r\n");
}

// With every optional argument null, the missing mail link is reported with its own message.
TEST_F(FscDFeTeste, DespacharEmailWithoutMailLink) {
  TFscDFe c;
  EXPECT_EQ(Mensagem([&] {
              c.DespacharEmail("a@b.c", "x", nullptr, nullptr, nullptr, nullptr, "", nullptr);
            }),
            "Componente FscMail não associado");
}

}  // namespace
}  // namespace fiscorra::webservices
