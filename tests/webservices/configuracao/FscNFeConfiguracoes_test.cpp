/*
 * Exercises the NF-e configuration tree (TConfiguracoesNFe with its Geral, WebServices,
 * Certificados, Arquivos and RespTec branches) through gtest cases on the AmbienteConfiguracoes
 * fixture, whose dir_ gives each case a scratch folder. The cases cover defaults, how setters
 * normalize values, round trips of GuardarIni into an in-memory INI and RecuperarIni back, how
 * secrets are protected, and per-key rejection reported through ChavesIgnoradas. They also cover
 * CopiarDe and loading service params. A table of Ajuste entries pairs each persisted setting with
 * a non-default value and a reader that renders it as text, so round-trip and copy checks compare
 * strings. Secrets are stored with an "enc1:" prefix, sealed by a per-user config.key under
 * dir_/dados/fiscorra, or by ChaveEmbaralhamento when that is set.
 */
#include "webservices/configuracao/FscNFeConfiguracoes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <tuple>

#include "core/Base64.h"
#include "core/FscUtil.h"
#include "platform/ini/IniMemoria.h"
#include "tests/webservices/ConfiguracoesTeste.h"

namespace fiscorra::webservices {
namespace {

namespace fs = std::filesystem;
using core::TfcModeloDF;
using core::TfcTipoAmbiente;
using core::TfcTipoEmissao;
using core::TfcVersaoDF;
using core::TfcVersaoQrCode;
using core::TSSLCryptLib;
using core::TSSLHttpLib;
using core::TSSLLib;
using core::TSSLType;
using core::TSSLXmlSignLib;
using core::TTimeZoneModoDeteccao;
using platform::TIniMemoria;

// The alert format a fresh Geral branch reports; SetFormatoAlerta also falls back to it when given
// text with no %...% marker, as RegrasDosSetters checks.
constexpr const char* kFormatoPadrao = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";

// Empty subclass so every case runs with the fixture's environment; the cases rely on its dir_, on
// PastaAplicacao resolving to dir_/programa/, and on RegistrarRecurso.
class ConfiguracoesNFe : public test::AmbienteConfiguracoes {};

// A tree built without an owner: each branch carries its own Name, and every plain, derived and
// code-mapped default is pinned here, so changing any default breaks this case first.
TEST_F(ConfiguracoesNFe, ValoresPadraoDeTodosOsRamos) {
  TConfiguracoesNFe c;
  EXPECT_EQ(c.SecaoIni, "NFe");
  EXPECT_EQ(c.ChaveEmbaralhamento, "");
  EXPECT_EQ(c.Dono(), nullptr);
  EXPECT_EQ(c.Geral().Name, "GeralConf");
  EXPECT_EQ(c.WebServices().Name, "WebServicesConf");
  EXPECT_EQ(c.Certificados().Name, "CertificadosConf");
  EXPECT_EQ(c.Arquivos().Name, "ArquivosConf");
  EXPECT_EQ(c.RespTec().Name, "RespTecConf");

  const TGeralConfNFe& g = c.Geral();
  EXPECT_FALSE(g.IdentarXML);
  EXPECT_EQ(g.SSLLib(), TSSLLib::libNone);
  EXPECT_EQ(g.SSLCryptLib(), TSSLCryptLib::cryNone);
  EXPECT_EQ(g.SSLHttpLib(), TSSLHttpLib::httpNone);
  EXPECT_EQ(g.SSLXmlSignLib(), TSSLXmlSignLib::xsNone);
  EXPECT_EQ(g.FormaEmissao, TfcTipoEmissao::teNormal);
  // FormaEmissaoCodigo and the other *Codigo getters map the enum to its numeric code rather than
  // the enum's ordinal, as teOffLine giving 9 shows below.
  EXPECT_EQ(g.FormaEmissaoCodigo(), 1);
  EXPECT_TRUE(g.Salvar);
  EXPECT_TRUE(g.ExibirErroSchema);
  EXPECT_EQ(g.FormatoAlerta(), kFormatoPadrao);
  EXPECT_TRUE(g.RetirarAcentos);
  EXPECT_TRUE(g.RetirarEspacos);
  EXPECT_TRUE(g.ValidarDigest);
  EXPECT_EQ(g.ModeloDF(), TfcModeloDF::moNFe);
  EXPECT_EQ(g.ModeloDFCodigo(), 55);
  EXPECT_EQ(g.VersaoDF, TfcVersaoDF::ve400);
  EXPECT_FALSE(g.AtualizarXMLCancelado);
  EXPECT_EQ(g.IdCSC(), "");
  EXPECT_EQ(g.CSC(), "");
  EXPECT_EQ(g.VersaoQRCode, TfcVersaoQrCode::veqr000);
  EXPECT_TRUE(g.CamposFatObrigatorios);

  const TWebServicesConf& w = c.WebServices();
  EXPECT_EQ(w.NomeRecursoServicos, "FscNFeServicos");
  EXPECT_EQ(w.SSLType(), TSSLType::LT_all);
  EXPECT_EQ(w.TimeOut(), 5000);
  EXPECT_FALSE(w.TimeOutPorThread());
  EXPECT_EQ(w.TimeZoneConf.ModoDeteccao(), TTimeZoneModoDeteccao::tzSistema);
  EXPECT_FALSE(w.Visualizar);
  EXPECT_EQ(w.UF(), "SP");
  EXPECT_EQ(w.UFCodigo(), 35);
  EXPECT_EQ(w.Ambiente, TfcTipoAmbiente::taHomologacao);
  EXPECT_EQ(w.AmbienteCodigo(), 2);
  // Joining the four proxy strings and comparing with "" asserts that all four are empty in a
  // single check.
  EXPECT_EQ(w.ProxyHost() + w.ProxyPort() + w.ProxyUser() + w.ProxyPass(), "");
  EXPECT_EQ(w.AguardarConsultaRet, 0u);
  EXPECT_EQ(w.Tentativas(), 5);
  EXPECT_EQ(w.IntervaloTentativas(), 1000u);
  EXPECT_FALSE(w.AjustaAguardaConsultaRet);
  EXPECT_FALSE(w.Salvar);
  EXPECT_EQ(w.Params.Count(), 0);
  EXPECT_EQ(w.QuebradeLinha, "|");

  const TCertificadosConf& ce = c.Certificados();
  // Same joining trick: all four certificate strings start empty.
  EXPECT_EQ(ce.DadosPFX() + ce.Senha() + ce.NumeroSerie() + ce.ArquivoPFX(), "");
  EXPECT_TRUE(ce.VerificarValidade);

  const TArquivosConfNFe& a = c.Arquivos();
  // Without a component the folders have no default.
  EXPECT_EQ(a.PathSalvar(), "");
  EXPECT_EQ(a.PathSchemas(), "");
  EXPECT_EQ(a.IniServicos(), "");
  EXPECT_TRUE(a.Salvar);
  EXPECT_FALSE(a.AdicionarLiteral || a.SepararPorCNPJ || a.SepararPorModelo || a.SepararPorAno ||
               a.SepararPorMes() || a.SepararPorDia());
  EXPECT_EQ(a.OrdenacaoPath.Count(), 0);
  EXPECT_FALSE(a.EmissaoPathNFe || a.SalvarEvento || a.SalvarApenasNFeProcessadas ||
               a.NormatizarMunicipios);
  EXPECT_EQ(a.PathNFe + a.PathInu + a.PathEvento + a.PathArquivoMunicipios, "");
  EXPECT_EQ(a.DownloadNFe.PathDownload, "");
  EXPECT_FALSE(a.DownloadNFe.SepararPorNome);

  EXPECT_EQ(c.RespTec().IdCSRT, 0);
  EXPECT_EQ(c.RespTec().CSRT, "");

  // The plain base tree differs from the NF-e one: no INI section of its own, a different services
  // resource name, and base class names for its branches.
  TConfiguracoes base;
  EXPECT_EQ(base.SecaoIni, "");
  EXPECT_EQ(base.WebServices().NomeRecursoServicos, "FscServicos");
  EXPECT_EQ(base.Geral().NomeDaClasse(), "TGeralConf");
  EXPECT_EQ(base.Arquivos().NomeDaClasse(), "TArquivosConf");
}

// With an owner, the folder defaults come from the program folder: Docs/ and Schemas/ under it,
// and the services INI named after NomeRecursoServicos.
TEST_F(ConfiguracoesNFe, PastasPadraoDoComponenteFicamGuardadas) {
  test::DonoFalso dono;
  auto* c = new TConfiguracoesNFe(&dono);  // owned by `dono`
  const std::string programa = core::PastaAplicacao();
  EXPECT_EQ(programa, (dir_.path() / "programa").string() + "/");
  EXPECT_EQ(c->Arquivos().PathSalvar(), programa + "Docs/");
  EXPECT_EQ(c->Arquivos().PathSchemas(), programa + "Schemas/");
  EXPECT_EQ(c->Arquivos().IniServicos(), programa + "FscNFeServicos.ini");
  // Kept once read: a later change of the resource name does not move the file.
  c->WebServices().NomeRecursoServicos = "Outro";
  EXPECT_EQ(c->Arquivos().IniServicos(), programa + "FscNFeServicos.ini");
  // SetPathSalvar trims the blanks at both ends and appends a trailing slash, turning "  /srv/docs
  // " into "/srv/docs/".
  c->Arquivos().SetPathSalvar("  /srv/docs  ");
  EXPECT_EQ(c->Arquivos().PathSalvar(), "/srv/docs/");
}

// Folders of blanks only, read from a file: the component's default, on every read and after
// saving and reading again.
TEST_F(ConfiguracoesNFe, PastaEmBrancoTomaOPadraoDoComponenteSempre) {
  // Program folder computed once; every expectation below is built from it.
  const std::string programa = core::PastaAplicacao();
  TIniMemoria ini;
  // The fixture file holds folder keys whose values are only blanks.
  ini.CarregarArquivo((test::DataDir("webservices") / "fuzz-pastas-em-branco.ini").string());
  test::DonoFalso dono;
  auto* c = new TConfiguracoesNFe(&dono);  // owned by `dono`
  c->RecuperarIni(ini);
  // Reading twice shows that the first read leaves nothing behind that would change the second
  // result.
  for (int leitura = 0; leitura < 2; ++leitura) {
    EXPECT_EQ(c->Arquivos().PathSalvar(), programa + "Docs/") << leitura;
    EXPECT_EQ(c->Arquivos().PathSchemas(), programa + "Schemas/") << leitura;
  }
  TIniMemoria salvo;
  // Save, reload into a second owned tree and save again; equal texts show that the fallback
  // default written on save stays stable across cycles.
  c->GuardarIni(salvo);
  test::DonoFalso outroDono;
  auto* d = new TConfiguracoesNFe(&outroDono);
  d->RecuperarIni(salvo);
  EXPECT_EQ(d->Arquivos().PathSalvar(), programa + "Docs/");
  TIniMemoria deNovo;
  d->GuardarIni(deNovo);
  EXPECT_EQ(deNovo.Texto(), salvo.Texto());
  // Without a component a blank folder is no folder at all.
  TConfiguracoesNFe livre;
  livre.RecuperarIni(ini);
  EXPECT_EQ(livre.Arquivos().PathSalvar(), "");
  EXPECT_EQ(livre.Arquivos().PathSalvar(), "");
}

// Setter rules: how the SSL presets are derived, plus trimming, padding, range limits and the
// linked flags of each branch.
TEST_F(ConfiguracoesNFe, RegrasDosSetters) {
  TConfiguracoesNFe c;
  TGeralConfNFe& g = c.Geral();
  // SSLLib is derived from the three sub-libraries: while their combination matches no preset it
  // reads libCustom, and once all three are OpenSSL-family it becomes libOpenSSL.
  g.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  EXPECT_EQ(g.SSLLib(), TSSLLib::libCustom);
  g.SetSSLHttpLib(TSSLHttpLib::httpOpenSSL);
  EXPECT_EQ(g.SSLLib(), TSSLLib::libCustom);
  g.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
  EXPECT_EQ(g.SSLLib(), TSSLLib::libOpenSSL);
  // Setting libCustom keeps the current sub-libraries; setting a named preset such as
  // libCapicomVexilSoap overwrites all three.
  g.SetSSLLib(TSSLLib::libCustom);
  EXPECT_EQ(g.SSLLib(), TSSLLib::libCustom);
  EXPECT_EQ(g.SSLCryptLib(), TSSLCryptLib::cryOpenSSL);
  EXPECT_EQ(g.SSLHttpLib(), TSSLHttpLib::httpOpenSSL);
  EXPECT_EQ(g.SSLXmlSignLib(), TSSLXmlSignLib::xsLibXml2);
  g.SetSSLLib(TSSLLib::libCapicomVexilSoap);
  EXPECT_EQ(g.SSLCryptLib(), TSSLCryptLib::cryCapicom);
  EXPECT_EQ(g.SSLHttpLib(), TSSLHttpLib::httpIndy);
  EXPECT_EQ(g.SSLXmlSignLib(), TSSLXmlSignLib::xsMsXmlCapicom);
  EXPECT_EQ(g.SSLLib(), TSSLLib::libCapicomVexilSoap);
  g.SetSSLLib(TSSLLib::libWinCrypt);
  EXPECT_EQ(g.SSLHttpLib(), TSSLHttpLib::httpWinHttp);
  g.SetSSLHttpLib(TSSLHttpLib::httpWinINet);  // crypto WinCrypt + WinINet: no preset
  EXPECT_EQ(g.SSLLib(), TSSLLib::libCustom);

  // A format with no marker is refused and the default is restored; one with at least one marker,
  // even "%MSG%" alone, is kept as given.
  g.SetFormatoAlerta("sem marcadores");
  EXPECT_EQ(g.FormatoAlerta(), kFormatoPadrao);
  g.SetFormatoAlerta("%MSG%");
  EXPECT_EQ(g.FormatoAlerta(), "%MSG%");

  struct CasoIdCSC {
    const char* entrada;
    const char* guardado;
  };
  // IdCSC is trimmed and left-padded with zeros to six digits ("1" becomes "000001", " 42 "
  // becomes "000042"); non-numeric, negative and empty input all store "000000".
  for (const CasoIdCSC& k : {CasoIdCSC{"1", "000001"}, CasoIdCSC{" 42 ", "000042"},
                             CasoIdCSC{"abc", "000000"}, CasoIdCSC{"-3", "000000"},
                             CasoIdCSC{"", "000000"}}) {
    g.SetIdCSC(k.entrada);
    EXPECT_EQ(g.IdCSC(), k.guardado) << k.entrada;
  }
  // CSC is stored with the blanks at its ends trimmed.
  g.SetCSC("  ABC-123  ");
  EXPECT_EQ(g.CSC(), "ABC-123");
  g.SetModeloDF(TfcModeloDF::moNFCe);
  EXPECT_EQ(g.ModeloDFCodigo(), 65);
  g.FormaEmissao = TfcTipoEmissao::teOffLine;
  EXPECT_EQ(g.FormaEmissaoCodigo(), 9);

  TWebServicesConf& w = c.WebServices();
  // Only an upper-case state abbreviation is accepted: "sp", "XX" and "EX" are all refused, so UF
  // stays "SP" and UFCodigo follows whatever UF is accepted.
  w.SetUF("sp");
  w.SetUF("XX");
  w.SetUF("EX");
  EXPECT_EQ(w.UF(), "SP");
  w.SetUF("RJ");
  EXPECT_EQ(w.UF(), "RJ");
  EXPECT_EQ(w.UFCodigo(), 33);
  w.SetUF("TO");
  EXPECT_EQ(w.UFCodigo(), 17);
  // Tentativas below 1 (0 or -2) leaves 5; a positive value such as 1 is taken as is.
  w.SetTentativas(0);
  EXPECT_EQ(w.Tentativas(), 5);
  w.SetTentativas(-2);
  EXPECT_EQ(w.Tentativas(), 5);
  w.SetTentativas(1);
  EXPECT_EQ(w.Tentativas(), 1);
  // An interval under 1000 ends up as 1000, while 2500 is kept.
  w.SetIntervaloTentativas(999);
  EXPECT_EQ(w.IntervaloTentativas(), 1000u);
  w.SetIntervaloTentativas(2500);
  EXPECT_EQ(w.IntervaloTentativas(), 2500u);
  w.Ambiente = TfcTipoAmbiente::taProducao;
  EXPECT_EQ(w.AmbienteCodigo(), 1);

  TCertificadosConf& ce = c.Certificados();
  // NumeroSerie drops spaces and upper-cases the hex, but a tab survives: "  0a 1b\t2C  3d "
  // becomes "0A1B\t2C3D".
  ce.SetNumeroSerie("  0a 1b\t2C  3d ");
  EXPECT_EQ(ce.NumeroSerie(), "0A1B\t2C3D");
  ce.SetNumeroSerie(" 01 ab ");
  EXPECT_EQ(ce.NumeroSerie(), "01AB");
  // The password setter keeps the latest value; reading it back returns the clear text.
  ce.SetSenha("s3nh@");
  EXPECT_EQ(ce.Senha(), "s3nh@");
  ce.SetSenha("outra");
  EXPECT_EQ(ce.Senha(), "outra");

  TArquivosConfNFe& a = c.Arquivos();
  // Dia implies Mes: setting Dia turns Mes on, clearing Mes clears Dia, and turning Mes back on
  // does not bring Dia back.
  a.SetSepararPorDia(true);
  EXPECT_TRUE(a.SepararPorMes());
  a.SetSepararPorMes(false);
  EXPECT_FALSE(a.SepararPorDia());
  a.SetSepararPorMes(true);
  EXPECT_FALSE(a.SepararPorDia());
  // Display names of the path-ordering tags; opNenhum renders in parentheses.
  EXPECT_EQ(TagOrdenacaoPathParaNome(TTagOrdenacaoPath::opNenhum), "(nenhum)");
  EXPECT_EQ(TagOrdenacaoPathParaNome(TTagOrdenacaoPath::opLiteral), "Literal");
}

// Every persisted setting, a value other than its default, and how to read it back.
struct Ajuste {
  // Label of the setting, also used as the INI key name in most entries.
  const char* nome;
  // Applies a value that differs from the default on the given tree.
  std::function<void(TConfiguracoesNFe&)> definir;
  // Renders the setting, and any state derived from it, as text so that trees can be compared with
  // EXPECT_EQ.
  std::function<std::string(TConfiguracoesNFe&)> ler;
};

// Builds the table fresh on each call so that every case gets its own lambdas; b renders a bool as
// "1" or "0" and n renders any enum or number through long long.
std::vector<Ajuste> TabelaDeAjustes() {
  using C = TConfiguracoesNFe;
  const auto b = [](bool v) { return std::string(v ? "1" : "0"); };
  const auto n = [](auto v) { return std::to_string(static_cast<long long>(v)); };
  // Some readers join several values (the sign library with the derived SSLLib, UF with its code,
  // time-zone mode with its text, Mes with Dia) so derived state is compared as well; DadosPFX
  // holds an embedded NUL and a 0xFF byte, built with an explicit length of 12, and
  // AguardarConsultaRet uses 4000000000 to go beyond the signed 32-bit range.
  return {
      {"SSLCryptLib", [](C& c) { c.Geral().SetSSLCryptLib(TSSLCryptLib::cryWinCrypt); },
       [n](C& c) { return n(c.Geral().SSLCryptLib()); }},
      {"SSLHttpLib", [](C& c) { c.Geral().SetSSLHttpLib(TSSLHttpLib::httpWinHttp); },
       [n](C& c) { return n(c.Geral().SSLHttpLib()); }},
      {"SSLXmlSignLib", [](C& c) { c.Geral().SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2); },
       [n](C& c) { return n(c.Geral().SSLXmlSignLib()) + "/" + n(c.Geral().SSLLib()); }},
      {"FormaEmissao", [](C& c) { c.Geral().FormaEmissao = TfcTipoEmissao::teSVCRS; },
       [n](C& c) { return n(c.Geral().FormaEmissao); }},
      {"SalvarGer", [](C& c) { c.Geral().Salvar = false; }, [b](C& c) { return b(c.Geral().Salvar); }},
      {"ExibirErroSchema", [](C& c) { c.Geral().ExibirErroSchema = false; },
       [b](C& c) { return b(c.Geral().ExibirErroSchema); }},
      {"FormatoAlerta", [](C& c) { c.Geral().SetFormatoAlerta("%ID%: %MSG%"); },
       [](C& c) { return c.Geral().FormatoAlerta(); }},
      {"RetirarAcentos", [](C& c) { c.Geral().RetirarAcentos = false; },
       [b](C& c) { return b(c.Geral().RetirarAcentos); }},
      {"RetirarEspacos", [](C& c) { c.Geral().RetirarEspacos = false; },
       [b](C& c) { return b(c.Geral().RetirarEspacos); }},
      {"IdentarXML", [](C& c) { c.Geral().IdentarXML = true; }, [b](C& c) { return b(c.Geral().IdentarXML); }},
      {"ValidarDigest", [](C& c) { c.Geral().ValidarDigest = false; },
       [b](C& c) { return b(c.Geral().ValidarDigest); }},
      {"IdCSC", [](C& c) { c.Geral().SetIdCSC("7"); }, [](C& c) { return c.Geral().IdCSC(); }},
      {"CSC", [](C& c) { c.Geral().SetCSC("CSC-SEGREDO-123"); }, [](C& c) { return c.Geral().CSC(); }},
      {"ModeloDF", [](C& c) { c.Geral().SetModeloDF(TfcModeloDF::moNFCe); },
       [n](C& c) { return n(c.Geral().ModeloDFCodigo()); }},
      {"VersaoDF", [](C& c) { c.Geral().VersaoDF = TfcVersaoDF::ve310; },
       [n](C& c) { return n(c.Geral().VersaoDF); }},
      {"AtualizarXMLCancelado", [](C& c) { c.Geral().AtualizarXMLCancelado = true; },
       [b](C& c) { return b(c.Geral().AtualizarXMLCancelado); }},
      {"VersaoQRCode", [](C& c) { c.Geral().VersaoQRCode = TfcVersaoQrCode::veqr200; },
       [n](C& c) { return n(c.Geral().VersaoQRCode); }},
      {"CamposFatObrigatorios", [](C& c) { c.Geral().CamposFatObrigatorios = false; },
       [b](C& c) { return b(c.Geral().CamposFatObrigatorios); }},
      {"UF", [](C& c) { c.WebServices().SetUF("MG"); },
       [n](C& c) { return c.WebServices().UF() + n(c.WebServices().UFCodigo()); }},
      {"TimeZone", [](C& c) {
         // The mode is set before the text, so the text "-02:00" is applied under manual
         // detection.
         c.WebServices().TimeZoneConf.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
         c.WebServices().TimeZoneConf.SetTimeZoneStr("-02:00");
       },
       [n](C& c) {
         // Mode as its number followed by the text, so both parts must survive a round trip.
         return n(c.WebServices().TimeZoneConf.ModoDeteccao()) + c.WebServices().TimeZoneConf.TimeZoneStr();
       }},
      {"Proxy.Host", [](C& c) { c.WebServices().SetProxyHost("proxy.local"); },
       [](C& c) { return c.WebServices().ProxyHost(); }},
      {"Proxy.Port", [](C& c) { c.WebServices().SetProxyPort("3128"); },
       [](C& c) { return c.WebServices().ProxyPort(); }},
      {"Proxy.User", [](C& c) { c.WebServices().SetProxyUser("ana"); },
       [](C& c) { return c.WebServices().ProxyUser(); }},
      {"Proxy.Pass", [](C& c) { c.WebServices().SetProxyPass("PROXY-SEGREDO"); },
       [](C& c) { return c.WebServices().ProxyPass(); }},
      {"Ambiente", [](C& c) { c.WebServices().Ambiente = TfcTipoAmbiente::taProducao; },
       [n](C& c) { return n(c.WebServices().Ambiente); }},
      {"SalvarWS", [](C& c) { c.WebServices().Salvar = true; }, [b](C& c) { return b(c.WebServices().Salvar); }},
      {"Timeout", [](C& c) { c.WebServices().SetTimeOut(30000); },
       [n](C& c) { return n(c.WebServices().TimeOut()); }},
      {"TimeoutPorThread", [](C& c) { c.WebServices().SetTimeOutPorThread(true); },
       [b](C& c) { return b(c.WebServices().TimeOutPorThread()); }},
      {"Visualizar", [](C& c) { c.WebServices().Visualizar = true; },
       [b](C& c) { return b(c.WebServices().Visualizar); }},
      {"AjustaAguardaConsultaRet", [](C& c) { c.WebServices().AjustaAguardaConsultaRet = true; },
       [b](C& c) { return b(c.WebServices().AjustaAguardaConsultaRet); }},
      {"AguardarConsultaRet", [](C& c) { c.WebServices().AguardarConsultaRet = 4000000000u; },
       [n](C& c) { return n(c.WebServices().AguardarConsultaRet); }},
      {"IntervaloTentativas", [](C& c) { c.WebServices().SetIntervaloTentativas(3000); },
       [n](C& c) { return n(c.WebServices().IntervaloTentativas()); }},
      {"Tentativas", [](C& c) { c.WebServices().SetTentativas(9); },
       [n](C& c) { return n(c.WebServices().Tentativas()); }},
      {"SSLType", [](C& c) { c.WebServices().SetSSLType(TSSLType::LT_TLSv1_2); },
       [n](C& c) { return n(c.WebServices().SSLType()); }},
      {"VerificarCertificadoServidor",
       [](C& c) { c.WebServices().SetVerificarCertificadoServidor(false); },
       [b](C& c) { return b(c.WebServices().VerificarCertificadoServidor()); }},
      {"ArquivoCA", [](C& c) { c.WebServices().SetArquivoCA("/dados/cadeia.pem"); },
       [](C& c) { return c.WebServices().ArquivoCA(); }},
      {"QuebradeLinha", [](C& c) { c.WebServices().QuebradeLinha = ";"; },
       [](C& c) { return c.WebServices().QuebradeLinha; }},
      {"ArquivoPFX", [](C& c) { c.Certificados().SetArquivoPFX("/certs/empresa.pfx"); },
       [](C& c) { return c.Certificados().ArquivoPFX(); }},
      {"DadosPFX", [](C& c) { c.Certificados().SetDadosPFX(std::string("PFX\0\x01\xFF-DADOS", 12)); },
       [](C& c) { return c.Certificados().DadosPFX(); }},
      {"Senha", [](C& c) { c.Certificados().SetSenha("SENHA-SEGREDO"); },
       [](C& c) { return c.Certificados().Senha(); }},
      {"NumeroSerie", [](C& c) { c.Certificados().SetNumeroSerie("ab cd"); },
       [](C& c) { return c.Certificados().NumeroSerie(); }},
      {"VerificarValidade", [](C& c) { c.Certificados().VerificarValidade = false; },
       [b](C& c) { return b(c.Certificados().VerificarValidade); }},
      {"PathSalvar", [](C& c) { c.Arquivos().SetPathSalvar("/dados/docs"); },
       [](C& c) { return c.Arquivos().PathSalvar(); }},
      {"PathSchemas", [](C& c) { c.Arquivos().SetPathSchemas("/dados/xsd/"); },
       [](C& c) { return c.Arquivos().PathSchemas(); }},
      {"IniServicos", [](C& c) { c.Arquivos().SetIniServicos("/dados/ws.ini"); },
       [](C& c) { return c.Arquivos().IniServicos(); }},
      {"SalvarArq", [](C& c) { c.Arquivos().Salvar = false; }, [b](C& c) { return b(c.Arquivos().Salvar); }},
      {"AdicionarLiteral", [](C& c) { c.Arquivos().AdicionarLiteral = true; },
       [b](C& c) { return b(c.Arquivos().AdicionarLiteral); }},
      {"SepararPorCNPJ", [](C& c) { c.Arquivos().SepararPorCNPJ = true; },
       [b](C& c) { return b(c.Arquivos().SepararPorCNPJ); }},
      {"SepararPorModelo", [](C& c) { c.Arquivos().SepararPorModelo = true; },
       [b](C& c) { return b(c.Arquivos().SepararPorModelo); }},
      {"SepararPorAno", [](C& c) { c.Arquivos().SepararPorAno = true; },
       [b](C& c) { return b(c.Arquivos().SepararPorAno); }},
      {"SepararPorDia", [](C& c) { c.Arquivos().SetSepararPorDia(true); },
       [b](C& c) { return b(c.Arquivos().SepararPorMes()) + b(c.Arquivos().SepararPorDia()); }},
      {"SalvarEvento", [](C& c) { c.Arquivos().SalvarEvento = true; },
       [b](C& c) { return b(c.Arquivos().SalvarEvento); }},
      {"SalvarApenasNFeProcessadas", [](C& c) { c.Arquivos().SalvarApenasNFeProcessadas = true; },
       [b](C& c) { return b(c.Arquivos().SalvarApenasNFeProcessadas); }},
      {"EmissaoPathNFe", [](C& c) { c.Arquivos().EmissaoPathNFe = true; },
       [b](C& c) { return b(c.Arquivos().EmissaoPathNFe); }},
      {"NormatizarMunicipios", [](C& c) { c.Arquivos().NormatizarMunicipios = true; },
       [b](C& c) { return b(c.Arquivos().NormatizarMunicipios); }},
      {"PathNFe", [](C& c) { c.Arquivos().PathNFe = "/d/nfe"; }, [](C& c) { return c.Arquivos().PathNFe; }},
      {"PathInu", [](C& c) { c.Arquivos().PathInu = "/d/inu"; }, [](C& c) { return c.Arquivos().PathInu; }},
      {"PathEvento", [](C& c) { c.Arquivos().PathEvento = "/d/ev"; },
       [](C& c) { return c.Arquivos().PathEvento; }},
      {"PathArquivoMunicipios", [](C& c) { c.Arquivos().PathArquivoMunicipios = "/d/mun"; },
       [](C& c) { return c.Arquivos().PathArquivoMunicipios; }},
      {"Download.PathDownload", [](C& c) { c.Arquivos().DownloadNFe.PathDownload = "/d/down"; },
       [](C& c) { return c.Arquivos().DownloadNFe.PathDownload; }},
      {"Download.SepararPorNome", [](C& c) { c.Arquivos().DownloadNFe.SepararPorNome = true; },
       [b](C& c) { return b(c.Arquivos().DownloadNFe.SepararPorNome); }},
      {"IdCSRT", [](C& c) { c.RespTec().IdCSRT = 12; }, [n](C& c) { return n(c.RespTec().IdCSRT); }},
      {"CSRT", [](C& c) { c.RespTec().CSRT = "CSRT-SEGREDO"; }, [](C& c) { return c.RespTec().CSRT; }},
  };
}

// Every table setting written to an INI, turned into plain text and loaded into a fresh tree comes
// back equal; the stored layout and the treatment of secrets are pinned as well.
TEST_F(ConfiguracoesNFe, CadaAjusteGravadoNoIniVoltaNumaArvoreNova) {
  TConfiguracoesNFe origem;
  const std::vector<Ajuste> tabela = TabelaDeAjustes();
  TConfiguracoesNFe padrao;
  for (const Ajuste& a : tabela) {
    // Each value must differ from a default tree, otherwise a round trip that lost it would still
    // pass.
    a.definir(origem);
    EXPECT_NE(a.ler(origem), a.ler(padrao)) << a.nome << ": the test value must not be the default";
  }
  TIniMemoria ini;
  origem.GuardarIni(ini);
  // Only this text crosses over to the destination, so nothing can leak through shared objects.
  const std::string texto = ini.Texto();

  TIniMemoria relido;
  // Parsed again from the text, so the serialized form alone carries every value.
  relido.CarregarTexto(texto);
  TConfiguracoesNFe destino;
  destino.RecuperarIni(relido);
  for (const Ajuste& a : tabela) EXPECT_EQ(a.ler(destino), a.ler(origem)) << a.nome;

  // Sections and value forms of the stored file.
  EXPECT_EQ(relido.Secoes(), (std::vector<std::string>{"DFe", "NFe"}));
  // Enums are stored as their numbers: cryWinCrypt as "3" in the shared DFe section and teSVCRS as
  // "6" in the NFe section.
  EXPECT_EQ(relido.LerTexto("DFe", "SSLCryptLib", ""), "3");
  EXPECT_EQ(relido.LerTexto("NFe", "SalvarGer", ""), "0");
  EXPECT_EQ(relido.LerTexto("NFe", "FormaEmissao", ""), "6");
  // Stored values are already normalized: IdCSC padded to "000007" and PathSalvar given its
  // trailing slash.
  EXPECT_EQ(relido.LerTexto("NFe", "IdCSC", ""), "000007");
  EXPECT_EQ(relido.LerTexto("NFe", "PathSalvar", ""), "/dados/docs/");
  EXPECT_EQ(relido.LerTexto("DFe", "TimeZone.Modo", ""), "2");
  // The large unsigned wait value is written in full, with no sign or wrap.
  EXPECT_EQ(relido.LerTexto("NFe", "AguardarConsultaRet", ""), "4000000000");
  // No secret in clear, and no key left out.
  for (const char* segredo : {"SENHA-SEGREDO", "PROXY-SEGREDO", "CSC-SEGREDO", "CSRT-SEGREDO",
                              "-DADOS", "SENHA", "U0VOSEEtU0VHUkVETw"})
    EXPECT_EQ(texto.find(segredo), std::string::npos) << segredo;
  // Each secret key, three in DFe and two in NFe, is stored with the "enc1:" prefix instead of the
  // text given.
  for (const char* chave : {"Senha", "DadosPFX", "Proxy.Pass"})
    EXPECT_EQ(relido.LerTexto("DFe", chave, "").rfind("enc1:", 0), 0u) << chave;
  EXPECT_EQ(relido.LerTexto("NFe", "CSC", "").rfind("enc1:", 0), 0u);
  EXPECT_EQ(relido.LerTexto("NFe", "CSRT", "").rfind("enc1:", 0), 0u);
  // Key counts per section; adding or dropping a persisted setting changes these numbers.
  EXPECT_EQ(relido.ChavesDaSecao("DFe").size(), 15u);
  EXPECT_EQ(relido.ChavesDaSecao("NFe").size(), 50u);
}

// Keys missing from the INI leave most settings untouched, but the certificate and proxy passwords
// are cleared, while CSC keeps its value.
TEST_F(ConfiguracoesNFe, LeituraSemChavesMantemValoresExcetoSegredos) {
  TConfiguracoesNFe c;
  c.WebServices().SetUF("RS");
  c.Certificados().SetSenha("antiga");
  c.WebServices().SetProxyPass("p");
  c.Geral().SetCSC("guardado");
  TIniMemoria vazio;
  // Only NumeroSerie is present, so every other key of both sections is missing.
  vazio.CarregarTexto("[DFe]\nNumeroSerie=FF\n");
  c.RecuperarIni(vazio);
  EXPECT_EQ(c.WebServices().UF(), "RS");
  EXPECT_EQ(c.Certificados().NumeroSerie(), "FF");
  EXPECT_EQ(c.Certificados().Senha(), "");  // a missing password key clears it
  EXPECT_EQ(c.WebServices().ProxyPass(), "");
  EXPECT_EQ(c.Geral().CSC(), "guardado");
}

// Out-of-range or unparsable numbers are refused and the setting keeps its default; values a
// setter adjusts (Tentativas 0, IntervaloTentativas 10) are not reported.
TEST_F(ConfiguracoesNFe, OrdinaisForaDaFaixaSaoIgnorados) {
  TConfiguracoesNFe c;
  TIniMemoria ini;
  ini.CarregarTexto(
      "[DFe]\nSSLCryptLib=9\nSSLHttpLib=-1\nTimeZone.Modo=7\n"
      "[NFe]\nFormaEmissao=200\nAmbiente=0x0\nModeloDF=2\nVersaoDF=4\nVersaoQRCode=3\nSSLType=7\n"
      "Timeout=99999999999\nTentativas=0\nIntervaloTentativas=10\nAguardarConsultaRet=-1\n");
  // Timeout 99999999999 does not fit and is refused; Ambiente "0x0" is accepted.
  c.RecuperarIni(ini);
  EXPECT_EQ(c.Geral().SSLCryptLib(), TSSLCryptLib::cryNone);
  EXPECT_EQ(c.Geral().SSLHttpLib(), TSSLHttpLib::httpNone);
  EXPECT_EQ(c.WebServices().TimeZoneConf.ModoDeteccao(), TTimeZoneModoDeteccao::tzSistema);
  EXPECT_EQ(c.Geral().FormaEmissao, TfcTipoEmissao::teNormal);
  EXPECT_EQ(c.WebServices().Ambiente, TfcTipoAmbiente::taProducao);  // "0x0" is hexadecimal 0
  EXPECT_EQ(c.Geral().ModeloDF(), TfcModeloDF::moNFe);
  EXPECT_EQ(c.Geral().VersaoDF, TfcVersaoDF::ve400);
  EXPECT_EQ(c.Geral().VersaoQRCode, TfcVersaoQrCode::veqr000);
  EXPECT_EQ(c.WebServices().SSLType(), TSSLType::LT_all);
  EXPECT_EQ(c.WebServices().TimeOut(), 5000);
  EXPECT_EQ(c.WebServices().Tentativas(), 5);
  EXPECT_EQ(c.WebServices().IntervaloTentativas(), 1000u);
  EXPECT_EQ(c.WebServices().AguardarConsultaRet, 0u);  // a negative interval is refused
  // Every refused value is reported by its key; values a setter merely adjusts are not.
  std::set<std::string> chaves;
  // Each ignored entry reads "Section.Key: reason"; keeping the text before the first ':' yields
  // the key, and dotted keys such as DFe.TimeZone.Modo contain no colon.
  for (const std::string& linha : c.ChavesIgnoradas()) chaves.insert(linha.substr(0, linha.find(':')));
  EXPECT_EQ(chaves, (std::set<std::string>{"DFe.SSLCryptLib", "DFe.SSLHttpLib", "DFe.TimeZone.Modo",
                                           "NFe.FormaEmissao", "NFe.ModeloDF", "NFe.VersaoDF",
                                           "NFe.VersaoQRCode", "NFe.SSLType", "NFe.Timeout",
                                           "NFe.AguardarConsultaRet"}));
}

// One bad value skips only its own key: every key after it is still read, the setting of the
// bad key keeps its value, and the skipped keys are listed with the reason.
TEST_F(ConfiguracoesNFe, ValorRuimIgnoraSoASuaChaveEOCarregamentoContinua) {
  // A secret protected on another machine (another user key) does not open here.
  std::string senhaDeOutraMaquina;
  {
    // Pointing XDG_DATA_HOME elsewhere for this scope makes ProtegerSegredo seal with a different
    // user key, bound to the key name DFe.Senha; the variable is restored when the scope ends.
    test::VariavelAmbiente outra("XDG_DATA_HOME", (dir_.path() / "outra-maquina").string());
    senhaDeOutraMaquina = persistencia::ProtegerSegredo("", "DFe.Senha", "de-la");
  }
  // One rejected key, with a fragment its reason must contain; an empty fragment accepts any
  // reason.
  struct Caso {
    const char* secao;
    const char* chave;
    std::string valor;
    const char* motivo;  // part of the reason reported
  };
  // Each value fails a different check: an unsupported library, bad time-zone text, a secret
  // sealed elsewhere, text where a number goes, negative intervals and an out-of-range version.
  const Caso ruins[] = {
      {"DFe", "SSLXmlSignLib", "4", "xsXmlSec"},
      {"DFe", "TimeZone.Str", "abc", ""},
      {"DFe", "Senha", senhaDeOutraMaquina, "config.key"},
      {"NFe", "Timeout", "abc", "não é um número"},
      {"NFe", "AguardarConsultaRet", "-5", "negativo"},
      {"NFe", "IntervaloTentativas", "-1", "negativo"},
      {"NFe", "SalvarGer", "talvez", "não é um número"},
      {"NFe", "VersaoDF", "9", "fora da faixa"},
  };
  // Valid keys written into the same sections after the bad ones, to show that reading goes on
  // past a failure.
  const std::tuple<const char*, const char*, const char*> bons[] = {
      {"DFe", "UF", "RJ"},         {"DFe", "TimeZone.Modo", "2"},  // manual: the text is checked
      {"DFe", "NumeroSerie", "AB12"}, {"NFe", "Tentativas", "7"},
      {"NFe", "PathNFe", "/notas"}, {"NFe", "IdCSRT", "4"}};
  TIniMemoria ini;
  for (const Caso& c : ruins) ini.GravarTexto(c.secao, c.chave, c.valor);
  for (const auto& [secao, chave, valor] : bons) ini.GravarTexto(secao, chave, valor);

  test::DonoFalso dono;
  TConfiguracoesNFe c(&dono);
  // Values that differ from the defaults are set first, so a skipped key can be seen to keep them.
  c.Certificados().SetSenha("atual");
  c.WebServices().AguardarConsultaRet = 300;
  c.WebServices().SetIntervaloTentativas(2000);
  c.RecuperarIni(ini);

  // Exactly one entry per bad key: good keys add nothing.
  EXPECT_EQ(c.ChavesIgnoradas().size(), std::size(ruins));
  for (const Caso& r : ruins) {
    // Entries are matched by their "Section.Key: " prefix, because list order is not asserted.
    const std::string prefixo = std::string(r.secao) + "." + r.chave + ": ";
    const auto it = std::find_if(c.ChavesIgnoradas().begin(), c.ChavesIgnoradas().end(),
                                 [&](const std::string& l) { return l.rfind(prefixo, 0) == 0; });
    ASSERT_NE(it, c.ChavesIgnoradas().end()) << prefixo;
    EXPECT_NE(it->find(r.motivo), std::string::npos) << *it;
  }
  // The bad keys kept what they had.
  EXPECT_EQ(c.Geral().SSLXmlSignLib(), TSSLXmlSignLib::xsNone);
  EXPECT_EQ(c.Certificados().Senha(), "atual");
  // The owner's facade still reports the password set before loading, so a skipped secret does not
  // reach the owner either.
  EXPECT_EQ(dono.Facade().Senha(), "atual");
  EXPECT_EQ(c.WebServices().TimeOut(), 5000);
  EXPECT_EQ(c.WebServices().AguardarConsultaRet, 300u);
  EXPECT_EQ(c.WebServices().IntervaloTentativas(), 2000u);
  // SalvarGer "talvez" was refused, so Salvar keeps its default true.
  EXPECT_TRUE(c.Geral().Salvar);
  EXPECT_EQ(c.Geral().VersaoDF, TfcVersaoDF::ve400);
  // The good ones, before and after them, were read.
  EXPECT_EQ(c.WebServices().UF(), "RJ");
  EXPECT_EQ(c.Certificados().NumeroSerie(), "AB12");
  EXPECT_EQ(c.WebServices().Tentativas(), 7);
  EXPECT_EQ(c.Arquivos().PathNFe, "/notas");
  EXPECT_EQ(c.RespTec().IdCSRT, 4);
  // TimeZone.Modo=2 is applied as manual even though TimeZone.Str was refused.
  EXPECT_EQ(c.WebServices().TimeZoneConf.ModoDeteccao(), TTimeZoneModoDeteccao::tzManual);
  // Reading here made no key file for this user.
  EXPECT_FALSE(fs::exists(dir_.path() / "dados" / "fiscorra" / "config.key"));

  // A clean file empties the list.
  TIniMemoria limpo;
  // RecuperarIni starts a new list on each call, so an empty INI leaves it empty.
  c.RecuperarIni(limpo);
  EXPECT_TRUE(c.ChavesIgnoradas().empty());
}

// Every value of a hand-made file that cannot be applied is listed, the setting keeping its
// value: a state that is not one of the 27 abbreviations as written (upper case), a negative
// time-out; and a broken section header, or a key before any section, is reported instead of
// being lost unsaid.
TEST_F(ConfiguracoesNFe, ValoresQueNaoSeAplicamSaoListados) {
  // One hand-made text, the expected start of its single listed entry and a fragment of the
  // reason.
  struct Caso {
    std::string texto;
    const char* chave;   // start of the line listed
    const char* motivo;  // part of the reason
  };
  // The NUL case is built with an explicit length of 13 so the byte stays inside the value; the
  // reason shows it escaped as \x00. Structural problems are listed by line number rather than by
  // key.
  const Caso casos[] = {
      {"[DFe]\nUF=ZZ\n", "DFe.UF: ", "valor \"ZZ\" não é a sigla de um estado"},
      {"[DFe]\nUF=rs\n", "DFe.UF: ", "valor \"rs\" não é a sigla de um estado"},
      {std::string("[DFe]\nUF=S\0P\n", 13), "DFe.UF: ", "valor \"S\\x00P\" não é a sigla de um estado"},
      {"[NFe]\nTimeout=-5\n", "NFe.Timeout: ", "valor \"-5\" negativo não é aceito"},
      {"[DFe]\nUF=RJ\n[NFe\nTimeout=9000\nAmbiente=0\n", "linha 3: ",
       "cabeçalho de seção sem \"]\": [NFe"},
      // A key written before any section belongs to none: not taken for a setting, and said.
      {"; feito a mao\nTimeout=9000\n[DFe]\nUF=RJ\n", "linha 2: ",
       "fora de qualquer seção: Timeout=9000"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.chave);
    TIniMemoria ini;
    ini.CarregarTexto(c.texto);
    test::DonoFalso dono;
    TConfiguracoesNFe conf(&dono);
    conf.RecuperarIni(ini);
    // Each text produces exactly one entry.
    ASSERT_EQ(conf.ChavesIgnoradas().size(), 1u);
    const std::string& linha = conf.ChavesIgnoradas()[0];
    EXPECT_EQ(linha.rfind(c.chave, 0), 0u) << linha;
    EXPECT_NE(linha.find(c.motivo), std::string::npos) << linha;
    // UF is RJ only when the text contains UF=RJ; in the broken-header case the Timeout and
    // Ambiente lines after "[NFe" are not applied, which the checks below confirm.
    EXPECT_EQ(conf.WebServices().UF(), c.texto.find("UF=RJ") != std::string::npos ? "RJ" : "SP");
    EXPECT_EQ(conf.WebServices().UFCodigo(), c.texto.find("UF=RJ") != std::string::npos ? 33 : 35);
    EXPECT_EQ(conf.WebServices().TimeOut(), 5000);
    // The owner's facade keeps the default time-out as well.
    EXPECT_EQ(dono.Facade().TimeOut, 5000);
    EXPECT_EQ(conf.WebServices().Ambiente, TfcTipoAmbiente::taHomologacao);
  }
}

// Passwords typed in clear into a hand-made file are read as they stand; the older Base64
// forms still open.
TEST_F(ConfiguracoesNFe, SenhaDigitadaEmClaroLidaComoTexto) {
  struct Caso {
    std::string senha, proxyPass, esperadaSenha, esperadaProxy;
  };
  // Clear text is taken as typed; canonical Base64 of the old forms is decoded, the old proxy form
  // being scrambled with the same text as Proxy.Host, which is why every case writes that key.
  const Caso casos[] = {
      {"1234", "abcd", "1234", "abcd"},
      {"senha forte!", "pr0xy", "senha forte!", "pr0xy"},
      {core::CodificarBase64("1234"), core::CodificarBase64(core::EmbaralharTexto("pp", "proxy")),
       "1234", "pp"},
      {"MTIzNA", "=", "MTIzNA", "="},  // not canonical Base64: clear text
  };
  for (const Caso& k : casos) {
    TIniMemoria ini;
    ini.GravarTexto("DFe", "Proxy.Host", "proxy");
    ini.GravarTexto("DFe", "Senha", k.senha);
    ini.GravarTexto("DFe", "Proxy.Pass", k.proxyPass);
    TConfiguracoesNFe c;
    c.RecuperarIni(ini);
    EXPECT_EQ(c.Certificados().Senha(), k.esperadaSenha) << k.senha;
    EXPECT_EQ(c.WebServices().ProxyPass(), k.esperadaProxy) << k.proxyPass;
    // None of these forms counts as a refused key.
    EXPECT_TRUE(c.ChavesIgnoradas().empty());
  }
}

// Values with blanks at their ends come back from a saved file as they were.
TEST_F(ConfiguracoesNFe, ValoresComBrancosNasPontasSobrevivemAoArquivo) {
  // Values with blanks at the ends, embedded spaces and quotes must survive a real file on disk.
  TConfiguracoesNFe c;
  c.WebServices().QuebradeLinha = " | ";
  c.Arquivos().PathNFe = "  /notas com espaço/  ";
  c.Geral().SetFormatoAlerta(" %MSG% ");
  c.Arquivos().PathInu = "\"entre aspas\"";
  const std::string arquivo = (dir_.path() / "conf.ini").string();
  {
    TIniMemoria ini;
    c.GuardarIni(ini);
    // Written to a file in dir_, so the check includes the on-disk quoting and not only the
    // in-memory text.
    ini.SalvarArquivo(arquivo);
  }
  // The constructor with a path loads the file.
  TIniMemoria relido(arquivo);
  TConfiguracoesNFe d;
  d.RecuperarIni(relido);
  EXPECT_EQ(d.WebServices().QuebradeLinha, " | ");
  EXPECT_EQ(d.Arquivos().PathNFe, "  /notas com espaço/  ");
  EXPECT_EQ(d.Geral().FormatoAlerta(), " %MSG% ");
  EXPECT_EQ(d.Arquivos().PathInu, "\"entre aspas\"");
  // A hand-written file may quote such a value too.
  TIniMemoria manual;
  // CRLF line ends and a quoted value: the quotes are removed and the blanks inside them kept.
  manual.CarregarTexto("[NFe]\r\nQuebradeLinha=\" | \"\r\n");
  TConfiguracoesNFe e;
  e.RecuperarIni(manual);
  EXPECT_EQ(e.WebServices().QuebradeLinha, " | ");
}

// With an empty SecaoIni only the shared DFe keys are written, in this fixed order; NF-e settings
// such as Salvar and IdCSRT are not saved.
TEST_F(ConfiguracoesNFe, SemSecaoIniGravaSoAsChavesDFe) {
  TConfiguracoes c;
  c.Geral().Salvar = false;
  c.RespTec().IdCSRT = 3;
  TIniMemoria ini;
  c.GuardarIni(ini);
  EXPECT_EQ(ini.Secoes(), (std::vector<std::string>{"DFe"}));
  EXPECT_EQ(ini.ChavesDaSecao("DFe"),
            (std::vector<std::string>{"SSLCryptLib", "SSLHttpLib", "SSLXmlSignLib", "UF",
                                      "TimeZone.Modo", "TimeZone.Str", "Proxy.Host", "Proxy.Port",
                                      "Proxy.User", "Proxy.Pass", "ArquivoPFX", "DadosPFX", "Senha",
                                      "NumeroSerie", "VerificarValidade"}));
  // Reading ignores an "NFe" section it has no name for.
  ini.GravarTexto("NFe", "SalvarGer", "1");
  // The NFe section written by hand is skipped, so Salvar stays false.
  c.RecuperarIni(ini);
  EXPECT_FALSE(c.Geral().Salvar);
}

// Older secret forms are still read: plain Base64, the proxy password scrambled with the host
// text, and CSC and CSRT in clear.
TEST_F(ConfiguracoesNFe, FormatosAntigosDosSegredosAindaSaoLidos) {
  TIniMemoria ini;
  ini.GravarTexto("DFe", "Proxy.Host", "proxy");
  ini.GravarTexto("DFe", "Proxy.Pass", core::CodificarBase64(core::EmbaralharTexto("pp", "proxy")));
  ini.GravarTexto("DFe", "Senha", core::CodificarBase64("1234"));
  ini.GravarTexto("DFe", "DadosPFX", core::CodificarBase64("PFX"));
  ini.GravarTexto("NFe", "CSC", "CSC-EM-CLARO");
  ini.GravarTexto("NFe", "CSRT", "CSRT-EM-CLARO");
  TConfiguracoesNFe c;
  c.RecuperarIni(ini);
  EXPECT_EQ(c.WebServices().ProxyPass(), "pp");
  EXPECT_EQ(c.Certificados().Senha(), "1234");
  EXPECT_EQ(c.Certificados().DadosPFX(), "PFX");
  EXPECT_EQ(c.Geral().CSC(), "CSC-EM-CLARO");
  EXPECT_EQ(c.RespTec().CSRT, "CSRT-EM-CLARO");

  // With a scrambling key, the older form scrambled every value with it.
  TIniMemoria comChave;
  comChave.GravarTexto("DFe", "Proxy.Host", "proxy");
  comChave.GravarTexto("DFe", "Proxy.Pass", core::CodificarBase64(core::EmbaralharTexto("pp", "K9")));
  comChave.GravarTexto("DFe", "Senha", core::CodificarBase64(core::EmbaralharTexto("1234", "K9")));
  TConfiguracoesNFe k;
  // The scrambling key has to be set before RecuperarIni, since both old secrets here were
  // scrambled with it.
  k.ChaveEmbaralhamento = "K9";
  k.RecuperarIni(comChave);
  EXPECT_EQ(k.WebServices().ProxyPass(), "pp");
  EXPECT_EQ(k.Certificados().Senha(), "1234");
}

// With ChaveEmbaralhamento set, secrets are sealed with that key rather than with the user's key
// file.
TEST_F(ConfiguracoesNFe, SegredosComChaveDeEmbaralhamentoSoAbremComAMesmaChave) {
  TConfiguracoesNFe origem;
  origem.ChaveEmbaralhamento = "chave da empresa";
  origem.Certificados().SetSenha("segredo");
  TIniMemoria ini;
  origem.GuardarIni(ini);
  // The user's key file is not needed (nor made) when the key comes from the setting.
  EXPECT_FALSE(fs::exists(dir_.path() / "dados" / "fiscorra" / "config.key"));

  // The same key opens the password again.
  TConfiguracoesNFe mesma;
  mesma.ChaveEmbaralhamento = "chave da empresa";
  mesma.RecuperarIni(ini);
  EXPECT_EQ(mesma.Certificados().Senha(), "segredo");

  // With another key, or none, the password is skipped and reported; the rest still loads.
  TConfiguracoesNFe outra;
  // Only the password fails; the other secret keys were saved empty and are not reported.
  outra.ChaveEmbaralhamento = "outra chave";
  outra.RecuperarIni(ini);
  ASSERT_EQ(outra.ChavesIgnoradas().size(), 1u);
  EXPECT_EQ(outra.ChavesIgnoradas()[0].rfind("DFe.Senha: ", 0), 0u) << outra.ChavesIgnoradas()[0];
  EXPECT_EQ(outra.Certificados().Senha(), "");
  // With no scrambling key the user's key file would be used, yet the failed read does not create
  // it, as the check below shows.
  TConfiguracoesNFe semChave;
  semChave.RecuperarIni(ini);
  ASSERT_EQ(semChave.ChavesIgnoradas().size(), 1u);
  EXPECT_EQ(semChave.ChavesIgnoradas()[0].rfind("DFe.Senha: ", 0), 0u);
  EXPECT_FALSE(fs::exists(dir_.path() / "dados" / "fiscorra" / "config.key"));

  // A protected value moved under another key does not open either.
  TIniMemoria trocado;
  // The sealed value is bound to its key name, so under Proxy.Pass it fails and the reason quotes
  // the name it was read under.
  trocado.GravarTexto("DFe", "Proxy.Pass", ini.LerTexto("DFe", "Senha", ""));
  mesma.RecuperarIni(trocado);
  ASSERT_EQ(mesma.ChavesIgnoradas().size(), 1u);
  EXPECT_NE(mesma.ChavesIgnoradas()[0].find("\"DFe.Proxy.Pass\""), std::string::npos)
      << mesma.ChavesIgnoradas()[0];
}

// The first save that has a secret and no scrambling key creates a 32-byte key file, readable and
// writable only by its owner, in a folder open only to its owner; later reads reuse it.
TEST_F(ConfiguracoesNFe, ChaveDoUsuarioCriadaSoParaEleEReusada) {
  TConfiguracoesNFe c;
  c.Geral().SetCSC("X");
  TIniMemoria ini;
  c.GuardarIni(ini);
  const fs::path chave = dir_.path() / "dados" / "fiscorra" / "config.key";
  ASSERT_TRUE(fs::exists(chave));
  EXPECT_EQ(fs::file_size(chave), 32u);
  EXPECT_EQ(fs::status(chave).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(chave.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  TConfiguracoesNFe d;
  d.RecuperarIni(ini);
  // A second tree opens the secret with the same user key file.
  EXPECT_EQ(d.Geral().CSC(), "X");
  // The same value written twice differs (fresh nonce), so equal secrets are not revealed.
  TIniMemoria outra;
  c.GuardarIni(outra);
  EXPECT_NE(outra.LerTexto("NFe", "CSC", ""), ini.LerTexto("NFe", "CSC", ""));
}

// CopiarDe copies every table setting except the listed NF-e-specific ones, and copies the path
// ordering, Params and the resource name deeply.
TEST_F(ConfiguracoesNFe, CopiarDeCopiaOQueDeveENaoOResto) {
  TConfiguracoesNFe origem;
  for (const Ajuste& a : TabelaDeAjustes()) a.definir(origem);
  // Incluir adds an item and returns it, so its Item can be set in place.
  origem.Arquivos().OrdenacaoPath.Incluir().Item = TTagOrdenacaoPath::opLiteral;
  origem.Arquivos().OrdenacaoPath.Incluir().Item = TTagOrdenacaoPath::opCNPJ;
  origem.WebServices().Params.Add("[NFe_SP_P]");
  origem.WebServices().NomeRecursoServicos = "Recurso";

  TConfiguracoesNFe destino;
  // The destination already holds one ordering item; after the copy it holds exactly the origin's
  // two, so the list is replaced and not appended to.
  destino.Arquivos().OrdenacaoPath.Incluir().Item = TTagOrdenacaoPath::opData;
  destino.CopiarDe(origem);

  // Not copied: IdentarXML, the NF-e fields of Geral and Arquivos, VerificarValidade,
  // SepararPorAno.
  const std::set<std::string> naoCopiados = {
      "IdentarXML", "IdCSC", "CSC", "ModeloDF", "VersaoDF", "AtualizarXMLCancelado",
      "VersaoQRCode", "CamposFatObrigatorios", "VerificarValidade", "SepararPorAno",
      "SalvarEvento", "SalvarApenasNFeProcessadas", "EmissaoPathNFe", "NormatizarMunicipios",
      "PathNFe", "PathInu", "PathEvento", "PathArquivoMunicipios", "Download.PathDownload",
      "Download.SepararPorNome"};
  TConfiguracoesNFe padrao;
  for (const Ajuste& a : TabelaDeAjustes()) {
    // Settings that are not copied must still equal a default tree's, proving that the copy left
    // them untouched.
    if (naoCopiados.count(a.nome))
      EXPECT_EQ(a.ler(destino), a.ler(padrao)) << a.nome << " must not be copied";
    else
      EXPECT_EQ(a.ler(destino), a.ler(origem)) << a.nome;
  }
  ASSERT_EQ(destino.Arquivos().OrdenacaoPath.Count(), 2);
  EXPECT_EQ(destino.Arquivos().OrdenacaoPath[0].Item, TTagOrdenacaoPath::opLiteral);
  EXPECT_EQ(destino.Arquivos().OrdenacaoPath[1].Item, TTagOrdenacaoPath::opCNPJ);
  // Params text comes back with CRLF line ends.
  EXPECT_EQ(destino.WebServices().Params.Text(), "[NFe_SP_P]\r\n");
  EXPECT_EQ(destino.WebServices().NomeRecursoServicos, "Recurso");
  // Deep copy: changing the origin afterwards leaves the copy alone.
  origem.Arquivos().OrdenacaoPath.Clear();
  origem.WebServices().TimeZoneConf.SetModoDeteccao(TTimeZoneModoDeteccao::tzSistema);
  EXPECT_EQ(destino.Arquivos().OrdenacaoPath.Count(), 2);
  EXPECT_EQ(destino.WebServices().TimeZoneConf.TimeZoneStr(), "-02:00");
}

// CarregarParams reads the services INI named by IniServicos, falls back to the registered
// resource when that file does not exist, and throws when neither is available.
TEST_F(ConfiguracoesNFe, CarregarParamsDoArquivoOuDoRecursoEmbutido) {
  TConfiguracoesNFe c;
  c.Arquivos().SetIniServicos((dir_.path() / "nao-existe.ini").string());
  // The file does not exist and no resource is registered yet, so the call throws core::Exception.
  EXPECT_THROW(c.WebServices().CarregarParams(), core::Exception);  // no resource registered
  // The registered text has two lines, so Params holds two entries.
  RegistrarRecurso("FscNFeServicos", "[NFe_AC_P]\r\nUsar=NFe_SVRS_P\r\n");
  c.WebServices().CarregarParams();
  EXPECT_EQ(c.WebServices().Params.Count(), 2);
  EXPECT_EQ(c.WebServices().Params[1], "Usar=NFe_SVRS_P");

  // The file wins; an 8-bit file is read as windows-1252.
  const fs::path arquivo = dir_.path() / "servicos.ini";
  // The 0xE1 byte is written raw, so the file is not valid UTF-8 and is decoded as windows-1252
  // into "á".
  test::GravarArquivo(arquivo, "[NFe_SP_P]\nComent\xE1rio=1\nNfeStatusServico_4.00=https://x\n");
  c.Arquivos().SetIniServicos(arquivo.string());
  c.WebServices().CarregarParams();
  // A file that exists wins over the resource: its three lines replace the earlier params.
  ASSERT_EQ(c.WebServices().Params.Count(), 3);
  EXPECT_EQ(c.WebServices().Params[1], "Comentário=1");
  EXPECT_EQ(c.WebServices().Params[2], "NfeStatusServico_4.00=https://x");
}

}  // namespace
}  // namespace fiscorra::webservices
