#include "webservices/configuracao/FscDFeConfiguracoes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/DataHora.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "platform/ini/IniMemoria.h"
#include "security/FscDFeSSL.h"
#include "tests/webservices/ConfiguracoesTeste.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"

namespace fiscorra::webservices {
namespace {

namespace fs = std::filesystem;
using core::TSSLCryptLib;
using core::TSSLHttpLib;
using core::TSSLLib;
using core::TSSLType;
using core::TSSLXmlSignLib;

class Configuracoes : public test::AmbienteConfiguracoes {};

TEST_F(Configuracoes, DonoQueNaoEComponenteFiscalERecusado) {
  core::TFscComponent outro;
  try {
    new TConfiguracoesNFe(&outro);
    FAIL() << "expected a refusal";
  } catch (const core::EFscDFeException& e) {
    EXPECT_EQ(e.Message(), "Owner de TConfiguracoes deve ser do tipo TFscDFe");
  }
  EXPECT_TRUE(outro.Components().empty());  // nothing half-built left with the owner

  test::DonoFalso dono;
  auto* c = new TConfiguracoesNFe(&dono);
  EXPECT_EQ(c->Owner(), &dono);
  EXPECT_EQ(c->Dono(), &dono);
  EXPECT_EQ(c->SSL(), &dono.Facade());
  // The five branches belong to the configuration, in their order of creation.
  ASSERT_EQ(c->Components().size(), 5u);
  EXPECT_EQ(c->Components()[0]->Name, "GeralConf");
  EXPECT_EQ(c->Components()[4]->Name, "RespTecConf");
}

TEST_F(Configuracoes, AjustesSaoRepassadosAFachadaDeSeguranca) {
  test::DonoFalso dono;
  auto& c = *new TConfiguracoesNFe(&dono);
  security::TDFeSSL& ssl = dono.Facade();

  c.Geral().SetSSLLib(TSSLLib::libOpenSSL);
  EXPECT_EQ(ssl.SSLCryptLib(), TSSLCryptLib::cryOpenSSL);
  EXPECT_EQ(ssl.SSLHttpLib(), TSSLHttpLib::httpOpenSSL);
  EXPECT_EQ(ssl.SSLXmlSignLib(), TSSLXmlSignLib::xsLibXml2);
  EXPECT_EQ(ssl.SSLCryptClass().NomeDaClasse(), "CryptFalso");

  // The facade refuses xsXmlSec: the configuration keeps what it had.
  EXPECT_THROW(c.Geral().SetSSLXmlSignLib(TSSLXmlSignLib::xsXmlSec), core::EFscDFeException);
  EXPECT_EQ(c.Geral().SSLXmlSignLib(), TSSLXmlSignLib::xsLibXml2);
  EXPECT_EQ(c.Geral().SSLLib(), TSSLLib::libOpenSSL);

  TWebServicesConf& w = c.WebServices();
  w.SetSSLType(TSSLType::LT_TLSv1_2);
  w.SetTimeOut(12000);
  w.SetTimeOutPorThread(true);
  w.SetProxyHost("proxy");
  w.SetProxyPort("8080");
  w.SetProxyUser("ana");
  w.SetProxyPass("pp");
  EXPECT_TRUE(ssl.VerificarCertificadoServidor);
  w.SetVerificarCertificadoServidor(false);
  w.SetArquivoCA("/etc/icp-brasil.pem");
  EXPECT_FALSE(ssl.VerificarCertificadoServidor);
  EXPECT_EQ(ssl.ArquivoCA, "/etc/icp-brasil.pem");
  EXPECT_EQ(ssl.SSLType, TSSLType::LT_TLSv1_2);
  EXPECT_EQ(ssl.TimeOut, 12000);
  EXPECT_TRUE(ssl.TimeOutPorThread);
  EXPECT_EQ(ssl.ProxyHost + "|" + ssl.ProxyPort + "|" + ssl.ProxyUser + "|" + ssl.ProxyPass,
            "proxy|8080|ana|pp");
  // An equal value is not written again.
  ssl.TimeOut = 1;
  ssl.ProxyHost = "mudado";
  w.SetTimeOut(12000);
  w.SetProxyHost("proxy");
  EXPECT_EQ(ssl.TimeOut, 1);
  EXPECT_EQ(ssl.ProxyHost, "mudado");

  TCertificadosConf& ce = c.Certificados();
  ce.SetArquivoPFX("/certs/a.pfx");
  EXPECT_EQ(ssl.ArquivoPFX(), "/certs/a.pfx");
  ce.SetDadosPFX("PFX-BYTES");
  EXPECT_EQ(ssl.DadosPFX(), "PFX-BYTES");
  ce.SetNumeroSerie(" 0a 1b ");
  EXPECT_EQ(ssl.NumeroSerie(), "0A1B");
  ce.SetSenha("1234");
  EXPECT_EQ(ssl.Senha(), "1234");
  // Setting the same password again keeps a loaded certificate; another unloads it.
  ssl.GarantirCertificadoCarregado();
  ce.SetSenha("1234");
  EXPECT_TRUE(ssl.CertificadoCarregado());
  ce.SetSenha("4321");
  EXPECT_FALSE(ssl.CertificadoCarregado());
  EXPECT_EQ(ssl.Senha(), "4321");

  // Restoring from an INI passes the values on as well.
  platform::TIniMemoria ini;
  ini.CarregarTexto(
      "[DFe]\nSSLCryptLib=3\nSSLHttpLib=4\nSSLXmlSignLib=1\nProxy.Host=outro\n"
      "NumeroSerie=ff ee\n[NFe]\nTimeout=7000\nSSLType=3\nVerificarCertificadoServidor=1\n"
      "ArquivoCA=/outro.pem\n");
  c.RecuperarIni(ini);
  EXPECT_EQ(ssl.SSLCryptLib(), TSSLCryptLib::cryWinCrypt);
  EXPECT_EQ(ssl.SSLHttpLib(), TSSLHttpLib::httpWinHttp);
  EXPECT_EQ(c.Geral().SSLLib(), TSSLLib::libWinCrypt);
  EXPECT_EQ(ssl.ProxyHost, "outro");
  EXPECT_EQ(ssl.ProxyPass, "");  // no "Proxy.Pass" key: cleared
  EXPECT_EQ(ssl.NumeroSerie(), "FFEE");
  EXPECT_EQ(ssl.TimeOut, 7000);
  EXPECT_EQ(ssl.SSLType, TSSLType::LT_TLSv1);
  EXPECT_TRUE(ssl.VerificarCertificadoServidor);
  EXPECT_EQ(ssl.ArquivoCA, "/outro.pem");
  EXPECT_EQ(ssl.Senha(), "");

  // So does a copy into an owned configuration.
  TConfiguracoesNFe solta;
  solta.Geral().SetSSLLib(TSSLLib::libCapicom);
  solta.Certificados().SetArquivoPFX("/outro.pfx");
  c.CopiarDe(solta);
  EXPECT_EQ(ssl.SSLHttpLib(), TSSLHttpLib::httpWinINet);
  EXPECT_EQ(ssl.SSLXmlSignLib(), TSSLXmlSignLib::xsMsXmlCapicom);
  EXPECT_EQ(ssl.ArquivoPFX(), "/outro.pfx");
}

TEST_F(Configuracoes, PresetQueFalhaNaoDesligaADerivacao) {
  test::DonoFalso dono;
  auto& g = (new TConfiguracoesNFe(&dono))->Geral();
  security::RegistrarHttpClass(TSSLHttpLib::httpWinINet, nullptr);  // not available
  EXPECT_THROW(g.SetSSLLib(TSSLLib::libCapicom), core::EFscDFeException);
  g.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  g.SetSSLHttpLib(TSSLHttpLib::httpOpenSSL);
  g.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
  EXPECT_EQ(g.SSLLib(), TSSLLib::libOpenSSL);
}

// --- Storage folders ---------------------------------------------------------------------------

struct CasoPasta {
  const char* nome;
  bool cnpj, modelo, ano, mes, dia, literal;
  const char* esperado;  // below the base folder
};

TEST_F(Configuracoes, MontarPastaSegueOsSeparadores) {
  const core::TDateTime data = core::CodificarData(2025, 3, 7);
  for (const CasoPasta& k : {
           CasoPasta{"nada", false, false, false, false, false, false, ""},
           CasoPasta{"so mes", false, false, false, true, false, false, "/202503"},
           CasoPasta{"ano e mes", false, false, true, true, false, false, "/2025/03"},
           CasoPasta{"ano mes dia", false, false, true, true, true, false, "/2025/03/07"},
           CasoPasta{"so ano", false, false, true, false, false, false, "/2025"},
           CasoPasta{"so dia", false, false, false, false, true, false, "/202503/07"},
           CasoPasta{"cnpj e mes", true, false, false, true, false, false, "/11222333000181/202503"},
           CasoPasta{"modelo", false, true, false, false, false, false, "/NFCe"},
           CasoPasta{"literal", false, false, false, false, false, true, "/Inu"},
           CasoPasta{"tudo", true, true, true, true, false, true, "/11222333000181/NFCe/2025/03/Inu"},
       }) {
    TConfiguracoesNFe c;
    TArquivosConf& a = c.Arquivos();
    a.SepararPorCNPJ = k.cnpj;
    a.SepararPorModelo = k.modelo;
    a.SepararPorAno = k.ano;
    a.SetSepararPorMes(k.mes);
    a.SetSepararPorDia(k.dia);
    a.AdicionarLiteral = k.literal;
    const std::string base = (dir_.path() / k.nome).string();
    const std::string pasta = a.MontarPasta(base, "Inu", "11.222.333/0001-81", data, "NFCe");
    EXPECT_EQ(pasta, base + k.esperado) << k.nome;
    EXPECT_TRUE(fs::is_directory(pasta)) << k.nome;
  }
}

TEST_F(Configuracoes, MontarPastaCasosDeBorda) {
  TConfiguracoesNFe c;
  TArquivosConf& a = c.Arquivos();
  const std::string base = (dir_.path() / "docs").string();
  a.SetPathSalvar(base);

  // Nothing appended: the start folder as it was (PathSalvar as read ends with "/").
  EXPECT_EQ(a.MontarPasta("", "", "", 0, ""), base + "/");
  EXPECT_EQ(a.MontarPasta(base, "", "", 0, ""), base);

  // The order is fixed at the first call; later flags do not change it.
  a.SepararPorCNPJ = true;
  EXPECT_EQ(a.MontarPasta("", "", "123", 0, ""), base + "/123");
  ASSERT_EQ(a.OrdenacaoPath.Count(), 1);
  a.SetSepararPorMes(true);
  EXPECT_EQ(a.MontarPasta("", "", "123", 0, ""), base + "/123");

  // An explicit order, with the clock's date for date 0 and a literal already in place.
  a.OrdenacaoPath.Clear();
  a.OrdenacaoPath.Incluir().Item = TTagOrdenacaoPath::opLiteral;
  a.OrdenacaoPath.Incluir().Item = TTagOrdenacaoPath::opData;
  a.OrdenacaoPath.Incluir().Item = TTagOrdenacaoPath::opNenhum;
  EXPECT_EQ(a.MontarPasta(base + "/NFe", "NFe", "", 0, ""), base + "/NFe/202501");
  EXPECT_EQ(a.MontarPasta(base + "/NFe/", "NFe", "", 0, ""), base + "/NFe/202501");
  EXPECT_EQ(a.MontarPasta(base, "NFe", "", 0, ""), base + "/NFe/202501");

  // No CNPJ and no component: no CNPJ folder; an empty model name adds only the separator.
  a.OrdenacaoPath.Clear();
  a.OrdenacaoPath.Incluir().Item = TTagOrdenacaoPath::opCNPJ;
  a.OrdenacaoPath.Incluir().Item = TTagOrdenacaoPath::opModelo;
  EXPECT_EQ(a.MontarPasta(base, "", "", 0, ""), base + "/");

  // A CNPJ with letters names its own folder, never the one of the number its digits make;
  // nothing but its letters and digits reaches the path.
  a.OrdenacaoPath.Clear();
  a.OrdenacaoPath.Incluir().Item = TTagOrdenacaoPath::opCNPJ;
  EXPECT_EQ(a.MontarPasta(base, "", "12.ABC.345/01DE-35", 0, ""), base + "/12ABC34501DE35");
  EXPECT_EQ(a.MontarPasta(base, "", "../12ABC34501DE35", 0, ""), base + "/12ABC34501DE35");

  // A folder that cannot be made is reported.
  test::GravarArquivo(dir_.path() / "arquivo", "x");
  EXPECT_THROW(a.MontarPasta((dir_.path() / "arquivo").string(), "", "1", 0, ""), core::Exception);
}

TEST_F(Configuracoes, MontarPastaUsaOComponenteNaFaltaDeCNPJEModelo) {
  test::DonoFalso dono;
  dono.Modelo = "NFCe";
  auto& c = *new TConfiguracoesNFe(&dono);
  c.Geral().SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);  // the fake certificate's CNPJ
  TArquivosConf& a = c.Arquivos();
  a.SepararPorCNPJ = true;
  a.SepararPorModelo = true;
  const std::string base = (dir_.path() / "x").string();
  EXPECT_EQ(a.MontarPasta(base, "", "", 0, ""), base + "/11222333000181/NFCe");
  // Default base: the program folder's Docs.
  EXPECT_EQ(a.MontarPasta("", "", "9", 0, "NFe"), core::PastaAplicacao() + "Docs/9/NFe");
}

TEST_F(Configuracoes, PastasDeNotasEventosInutilizacoesEDownloads) {
  TConfiguracoesNFe c;
  TArquivosConfNFe& a = c.Arquivos();
  const std::string raiz = dir_.path().string();
  a.SetPathSalvar(raiz + "/docs");
  a.PathNFe = raiz + "/nfe";
  a.PathEvento = raiz + "/ev";
  a.PathInu = raiz + "/inu";
  a.SepararPorModelo = true;
  a.AdicionarLiteral = true;
  const core::TDateTime data = core::CodificarData(2024, 12, 31);

  // Model folder and then the literal, which is the same name: it is not repeated.
  EXPECT_EQ(a.PastaDaNota("", 65, data), raiz + "/nfe/NFCe");
  EXPECT_EQ(a.PastaDaNota("", 55, data), raiz + "/nfe/NFe");
  EXPECT_EQ(a.PastaDaNota("", 0, data), raiz + "/nfe/NFe");  // no component: "NFe"
  EXPECT_EQ(a.PastaDaNota("", 57, data), raiz + "/nfe/");

  EXPECT_EQ(a.PastaDosEventos(core::TfcTpEvento::teCCe, "", data), raiz + "/ev/Evento/CCe");
  EXPECT_TRUE(fs::is_directory(raiz + "/ev/Evento/CCe"));
  EXPECT_EQ(a.PastaDasInutilizacoes("12.345"), raiz + "/inu/Inu");
  a.AdicionarLiteral = false;
  EXPECT_EQ(a.PastaDosEventos(core::TfcTpEvento::teCancelamento, "", data), raiz + "/ev/Evento");

  // Downloads: PathDownload takes PathSalvar for good; the name becomes a clean folder.
  a.DownloadNFe.SepararPorNome = true;
  EXPECT_EQ(a.PastaDosDownloads("Fornecedor S/A ../x", "", data),
            raiz + "/docs/FornecedorSAx/Down");
  EXPECT_EQ(a.DownloadNFe.PathDownload, raiz + "/docs/");
  EXPECT_EQ(a.PastaDosDownloads("", "", data), raiz + "/docs/Down");

  test::DonoFalso dono;
  dono.Modelo = "NFCe";
  auto& d = *new TConfiguracoesNFe(&dono);
  d.Arquivos().PathNFe = raiz + "/dono";
  d.Arquivos().SepararPorModelo = true;
  EXPECT_EQ(d.Arquivos().PastaDaNota("", 0, data), raiz + "/dono/NFCe");
}

}  // namespace
}  // namespace fiscorra::webservices
