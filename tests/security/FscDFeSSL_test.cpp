// The security facade with no back-end chosen, its settings and property writers, and the
// certificate-data record.

#include "security/FscDFeSSL.h"

#include <gtest/gtest.h>

#include <sstream>

#include <filesystem>
#include <stdexcept>

#include "core/FscDFeException.h"
#include "core/FscValidador.h"
#include "tests/security/FscDFeSSL_Falsos.h"
#include "tests/support/TestSupport.h"

namespace fiscorra::security {
namespace {

using core::EFscDFeException;
using namespace teste;

// A new facade has no back-end chosen, an empty password and these settings; the base classes
// stand where back-ends would be.
TEST(DFeSSLPadroes, ValoresDeCriacao) {
  TDFeSSL ssl;
  EXPECT_EQ(ssl.SSLCryptLib(), TSSLCryptLib::cryNone);
  EXPECT_EQ(ssl.SSLHttpLib(), TSSLHttpLib::httpNone);
  EXPECT_EQ(ssl.SSLXmlSignLib(), TSSLXmlSignLib::xsNone);
  EXPECT_EQ(ssl.SSLType, TSSLType::LT_all);
  EXPECT_EQ(ssl.StoreLocation, TSSLStoreLocation::slCurrentUser);
  EXPECT_EQ(ssl.StoreName, "My");
  EXPECT_EQ(ssl.TimeOut, 5000);
  EXPECT_FALSE(ssl.TimeOutPorThread);
  EXPECT_TRUE(ssl.UseCertificateHTTP);
  EXPECT_EQ(ssl.SSLDgst, TSSLDgst::dgstSHA1);
  EXPECT_EQ(ssl.SSLCryptClass().NomeDaClasse(), "TDFeSSLCryptClass");
  EXPECT_EQ(ssl.SSLHttpClass().NomeDaClasse(), "TDFeSSLHttpClass");
  EXPECT_EQ(ssl.SSLXmlSignClass().NomeDaClasse(), "TDFeSSLXmlSignClass");
  EXPECT_FALSE(ssl.CertificadoCarregado());
  EXPECT_EQ(ssl.Senha(), "");
}

// With no back-end, each base class either throws a message that names the operation and the
// class, or returns a neutral value.
TEST(DFeSSLSemBackEnd, MensagensDasClassesBase) {
  TDFeSSL ssl;
  EXPECT_EQ(MensagemDe([&] { ssl.Assinar("<a Id=\"x\"/>", "a", "a"); }),
            "TDFeSSLXmlSignClass.Assinar, não implementado");
  EXPECT_EQ(MensagemDe([&] { ssl.Enviar("<a/>", "https://h/", "acao"); }),
            "Método \"Enviar\" não implementado em: TDFeSSLHttpClass");
  EXPECT_EQ(MensagemDe([&] { ssl.SSLHttpClass().ConfigurarHTTP("u", "s", "m"); }),
            "Método \"ConfigurarHTTP\" não implementado em: TDFeSSLHttpClass");
  EXPECT_EQ(MensagemDe([&] { ssl.CalcHashTexto("abc", TSSLDgst::dgstSHA1, TTipoSaidaHash::tsHex, false); }),
            "\"CalcHash\" não suportado em: TDFeSSLCryptClass");
  EXPECT_EQ(MensagemDe([&] { ssl.ValidarHashTexto("abc", TSSLDgst::dgstSHA1, "h", false); }),
            "\"ValidarHash\" não suportado em: TDFeSSLCryptClass");
  EXPECT_EQ(MensagemDe([&] { ssl.SelecionarCertificado(); }),
            "\"SelecionarCertificado\" não suportado em: TDFeSSLCryptClass");
  EXPECT_EQ(MensagemDe([&] { ssl.SSLCryptClass().LerCertificadosStore(); }),
            "\"LerCertificadosStore\" não suportado em: TDFeSSLCryptClass");
  EXPECT_EQ(MensagemDe([&] { ssl.CarregarCertificadoPublico("MIIB"); }),
            "\"CarregarCertificadoPublico\" não suportado em: TDFeSSLCryptClass");
  std::string msg = "antes";
  // Validar clears the caller's message before throwing, so "antes" becomes empty.
  EXPECT_EQ(MensagemDe([&] { ssl.SSLXmlSignClass().Validar("<a/>", "x.xsd", msg); }),
            "\"Validar\" não suportado em: TDFeSSLXmlSignClass");
  EXPECT_EQ(msg, "");
  EXPECT_EQ(MensagemDe([&] {
              ssl.SSLXmlSignClass().ValidarAssinatura("<a/>", msg, "", "", "", "", "");
            }),
            "\"ValidarAssinatura\" não suportado em: TDFeSSLXmlSignClass");
  // The base transport reports zero codes and the base crypto class a null context.
  EXPECT_EQ(ssl.CodigoHTTP(), 0);
  EXPECT_EQ(ssl.CodigoErroInterno(), 0);
  EXPECT_EQ(ssl.ContextoCertificado(), nullptr);
  // The null crypto back-end "loads" nothing, so the accessors give empty data.
  EXPECT_EQ(ssl.CNPJCertificado(), "");
  EXPECT_TRUE(ssl.CertificadoCarregado());
  EXPECT_FALSE(ssl.CarregarCertificadoPublico(""));
  EXPECT_FALSE(ssl.CertificadoCarregado());
}

// --- Back-ends chosen by setting ----------------------------------------------------------------

using DFeSSLBackEnds = ComFalsos;

// Each choice creates its class with a back-pointer to the facade that made it.
TEST_F(DFeSSLBackEnds, CadaEscolhaCriaSuaClasseESubstituiAAnterior) {
  TDFeSSL ssl;
  Configurar(ssl);
  EXPECT_EQ(ssl.SSLCryptClass().NomeDaClasse(), "CryptFalso");
  EXPECT_EQ(ssl.SSLHttpClass().NomeDaClasse(), "HttpFalso");
  EXPECT_EQ(ssl.SSLXmlSignClass().NomeDaClasse(), "XmlSignFalso");
  EXPECT_EQ(ssl.SSLCryptClass().DFeSSL, &ssl);

  // The same value keeps the object; another replaces it, and freeing the crypto back-end
  // unloads its certificate.
  TDFeSSLCryptClass* crypt = &ssl.SSLCryptClass();
  // Choosing the current value again keeps the same object.
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  EXPECT_EQ(&ssl.SSLCryptClass(), crypt);
  ssl.GarantirCertificadoCarregado();
  // Changing the crypto choice frees the loaded back-end; its destructor releases the certificate,
  // so the facade reports it unloaded.
  ssl.SetSSLCryptLib(TSSLCryptLib::cryNone);
  EXPECT_EQ(Obs().destruidosCrypt, 1);
  EXPECT_EQ(ssl.SSLCryptClass().NomeDaClasse(), "TDFeSSLCryptClass");
  EXPECT_FALSE(ssl.CertificadoCarregado());

  // One transport class serves two choices and reads the choice while it is created.
  ssl.SetSSLHttpLib(TSSLHttpLib::httpWinHttp);
  // The facade already holds httpWinHttp while it builds the new transport; this is the second
  // transport built for this facade.
  EXPECT_EQ(Obs().httpLibNaCriacao, TSSLHttpLib::httpWinHttp);
  EXPECT_EQ(Obs().criadosHttp, 2);

  // RestaurarPadroes puts the transport and signing choices back to none, with the base classes in
  // their place.
  ssl.RestaurarPadroes();
  EXPECT_EQ(ssl.SSLHttpLib(), TSSLHttpLib::httpNone);
  EXPECT_EQ(ssl.SSLXmlSignLib(), TSSLXmlSignLib::xsNone);
  EXPECT_EQ(ssl.SSLHttpClass().NomeDaClasse(), "TDFeSSLHttpClass");
  EXPECT_EQ(ssl.SSLXmlSignClass().NomeDaClasse(), "TDFeSSLXmlSignClass");
}

// With these choices removed from the registry, each setter throws and leaves all three current
// choices and objects untouched.
TEST_F(DFeSSLBackEnds, EscolhaSemBackEndLevantaEMantemOAtual) {
  // These choices are taken out of the registry for this test, whatever this build offers.
  RegistrarCryptClass(TSSLCryptLib::cryCapicom, nullptr);
  RegistrarHttpClass(TSSLHttpLib::httpIndy, nullptr);
  RegistrarXmlSignClass(TSSLXmlSignLib::xsMsXml, nullptr);
  TDFeSSL ssl;
  Configurar(ssl);
  struct Caso {
    std::function<void()> escolher;
    const char* mensagem;
  };
  const Caso casos[] = {
      {[&] { ssl.SetSSLCryptLib(TSSLCryptLib::cryCapicom); },
       "Suporte a \"cryCapicom\" foi desativado por compilação"},
      {[&] { ssl.SetSSLHttpLib(TSSLHttpLib::httpIndy); },
       "Suporte a \"httpIndy\" foi desativado por compilação"},
      {[&] { ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsMsXml); },
       "Suporte a \"xsMsXml\" foi desativado por compilação"},
      {[&] { ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsXmlSec); },
       "Suporte a \"xsXmlSec\" foi desativado por compilação"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(MensagemDe(c.escolher), c.mensagem);
    EXPECT_EQ(ssl.SSLCryptLib(), TSSLCryptLib::cryOpenSSL);
    EXPECT_EQ(ssl.SSLHttpLib(), TSSLHttpLib::httpWinINet);
    EXPECT_EQ(ssl.SSLXmlSignLib(), TSSLXmlSignLib::xsLibXml2);
    EXPECT_EQ(ssl.SSLCryptClass().NomeDaClasse(), "CryptFalso");
    EXPECT_EQ(ssl.SSLHttpClass().NomeDaClasse(), "HttpFalso");
    EXPECT_EQ(ssl.SSLXmlSignClass().NomeDaClasse(), "XmlSignFalso");
  }
  // xsXmlSec is refused even when something claims to provide it.
  RegistrarXmlSignClass(TSSLXmlSignLib::xsXmlSec,
                        [](TDFeSSL& s) { return std::make_unique<XmlSignFalso>(s); });
  // xsXmlSec is refused even though a factory is registered for it.
  EXPECT_EQ(MensagemDe([&] { ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsXmlSec); }),
            "Suporte a \"xsXmlSec\" foi desativado por compilação");
  RegistrarXmlSignClass(TSSLXmlSignLib::xsXmlSec, nullptr);
}

// --- Property writers ----------------------------------------------------------------------------

TEST_F(DFeSSLBackEnds, MudarAOrigemDoCertificadoDescarregaOMesmoValorNao) {
  // Each certificate source is checked the same way: writing the current value keeps the load, and
  // a different value unloads it and clears its data.
  struct Caso {
    const char* nome;
    std::function<void(TDFeSSL&, const std::string&)> definir;
  };
  const Caso casos[] = {
      {"ArquivoPFX", [](TDFeSSL& s, const std::string& v) { s.SetArquivoPFX(v); }},
      {"DadosPFX", [](TDFeSSL& s, const std::string& v) { s.SetDadosPFX(v); }},
      {"NumeroSerie", [](TDFeSSL& s, const std::string& v) { s.SetNumeroSerie(v); }},
      {"Senha", [](TDFeSSL& s, const std::string& v) { s.SetSenha(v); }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TDFeSSL ssl;
    Configurar(ssl);
    c.definir(ssl, "UM");
    ssl.GarantirCertificadoCarregado();
    c.definir(ssl, "UM");
    EXPECT_TRUE(ssl.CertificadoCarregado());
    c.definir(ssl, "DOIS");
    EXPECT_FALSE(ssl.CertificadoCarregado());
    EXPECT_EQ(ssl.DadosCertificado().NumeroSerie, "");
    ssl.GarantirCertificadoCarregado();  // the next use loads again
    EXPECT_TRUE(ssl.CertificadoCarregado());
  }
}

TEST(DFeSSLPropriedades, OrigensDoCertificadoSeExcluem) {
  TDFeSSL ssl;
  // SetArquivoPFX clears DadosPFX, SetDadosPFX keeps the file name, and SetNumeroSerie clears
  // DadosPFX.
  ssl.SetDadosPFX(std::string("\x30\x82\x00PFX", 6));
  ssl.SetArquivoPFX("/tmp/cert.pfx");
  EXPECT_EQ(ssl.DadosPFX(), "");
  ssl.SetDadosPFX("dados");
  EXPECT_EQ(ssl.ArquivoPFX(), "/tmp/cert.pfx");  // data keeps the file name
  // The serial loses its spaces and tab and is upper-cased: " 3a 4b 5c\t" gives "3A4B5C".
  ssl.SetNumeroSerie(" 3a 4b 5c\t");
  EXPECT_EQ(ssl.NumeroSerie(), "3A4B5C");
  EXPECT_EQ(ssl.DadosPFX(), "");
}

TEST(DFeSSLPropriedades, SenhaVoltaComoFoiDefinida) {
  TDFeSSL ssl;
  // The password comes back byte for byte, whether it is non-ASCII, control bytes, 300 characters
  // or empty; RestaurarPadroes clears it.
  for (const std::string& senha : {std::string("1234"), std::string("pé de moleque ç"),
                                   std::string("\x01\xFF"), std::string(300, 'x'), std::string()}) {
    ssl.SetSenha(senha);
    EXPECT_EQ(ssl.Senha(), senha);
  }
  ssl.SetSenha("segredo");
  ssl.RestaurarPadroes();
  EXPECT_EQ(ssl.Senha(), "");
}

// --- Signing -------------------------------------------------------------------------------------

TEST_F(DFeSSLBackEnds, AssinarPassaOsArgumentosAoBackEnd) {
  TDFeSSL ssl;
  Configurar(ssl);
  // All six names reach the back-end in order, and its result is returned.
  EXPECT_EQ(ssl.Assinar("<a/>", "NFe", "infNFe", ".//ds:Signature", "xmlns:ds=\"x\"", "Id=\"s\"",
                        "Id"),
            "<a/><!--assinado-->");
  EXPECT_EQ(Obs().assinarArgs, "NFe|infNFe|.//ds:Signature|xmlns:ds=\"x\"|Id=\"s\"|Id");
}

TEST_F(DFeSSLBackEnds, AntesDeAssinarQueMudaOTextoDispensaOBackEnd) {
  TDFeSSL ssl;
  Configurar(ssl);
  std::string vistoPeloEvento;
  // The event gets the text by reference; when it leaves the text alone, the back-end still signs
  // it.
  ssl.AntesDeAssinar = [&](std::string& xml, const std::string& doc, const std::string& inf,
                           const std::string&, const std::string&, const std::string&) {
    vistoPeloEvento = xml + "|" + doc + "|" + inf;
  };
  EXPECT_EQ(ssl.Assinar("<a/>", "a", "b"), "<a/><!--assinado-->");
  EXPECT_EQ(vistoPeloEvento, "<a/>|a|b");

  Obs().assinarArgs.clear();
  // When the event changes the text, that text is returned as the signed document, the back-end is
  // not called, and the input's UTF-8 declaration is not put back.
  ssl.AntesDeAssinar = [](std::string& xml, const std::string&, const std::string&,
                          const std::string&, const std::string&, const std::string&) {
    xml = "<?xml version=\"1.0\"?><assinado-fora/>";
  };
  EXPECT_EQ(ssl.Assinar("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", "a", "b"),
            "<?xml version=\"1.0\"?><assinado-fora/>");
  EXPECT_EQ(Obs().assinarArgs, "");  // the back-end was not called
}

TEST_F(DFeSSLBackEnds, DeclaracaoUtf8DaEntradaPermanece) {
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  struct Caso {
    std::string entrada;
    std::function<std::string(const std::string&)> backEnd;
    std::string esperado;
  };
  // An input with a UTF-8 declaration keeps it in the output: it is added when the back-end drops
  // it and replaces a different one. An input without one leaves the back-end's text as it is.
  const Caso casos[] = {
      // The back-end drops the declaration: the input's goes in front.
      {utf8 + "<a/>", [](const std::string&) { return std::string("<a>s</a>"); },
       utf8 + "<a>s</a>"},
      // The back-end writes another one: the input's replaces it.
      {utf8 + "<a/>",
       [](const std::string&) {
         return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>s</a>");
       },
       utf8 + "<a>s</a>"},
      // Same declaration: unchanged.
      {utf8 + "<a/>", [&](const std::string&) { return utf8 + "<a>s</a>"; }, utf8 + "<a>s</a>"},
      // An input that does not name UTF-8 leaves the back-end's text alone.
      {"<?xml version=\"1.0\"?><a/>", [](const std::string&) { return std::string("<a>s</a>"); },
       "<a>s</a>"},
      {"<a/>",
       [](const std::string&) {
         return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>s</a>");
       },
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>s</a>"},
  };
  for (const Caso& c : casos) {
    TDFeSSL ssl;
    Configurar(ssl);
    XmlSignFalso::assinar = c.backEnd;
    EXPECT_EQ(ssl.Assinar(c.entrada, "a", "a"), c.esperado) << c.entrada;
  }
  // Puts back the default response, since the static survives into later tests.
  XmlSignFalso::assinar = [](const std::string& xml) { return xml + "<!--assinado-->"; };
}

// --- Schema validation ---------------------------------------------------------------------------

TEST_F(DFeSSLBackEnds, ValidarConfereOArquivoDeSchemaAntesDoBackEnd) {
  TDFeSSL ssl;
  Configurar(ssl);
  std::string msg = "velha";
  // The schema path is checked before the back-end: an empty path throws and clears the message, a
  // missing file is named between CR-LF pairs.
  EXPECT_EQ(MensagemDe([&] { ssl.Validar("<a/>", "", msg); }),
            "Arquivo de Schema não especificado");
  EXPECT_EQ(msg, "");
  EXPECT_EQ(MensagemDe([&] { ssl.Validar("<a/>", "/nao/existe/x.xsd", msg); }),
            "Arquivo \r\n/nao/existe/x.xsd\r\nNão encontrado");

  test::TempDir dir;
  const std::string xsd = (dir / "x.xsd").string();
  test::GravarArquivo(xsd, "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>");
  // With an existing schema file, the back-end gets the XML and the path, and its result and
  // message pass through.
  EXPECT_FALSE(ssl.Validar("<a/>", xsd, msg));
  EXPECT_EQ(msg, "erro do validador");
  EXPECT_EQ(Obs().validarArgs, "<a/>|" + xsd);
}

// --- Digests -------------------------------------------------------------------------------------

TEST_F(DFeSSLBackEnds, CalcHashFormasDeSaida) {
  TDFeSSL ssl;
  Configurar(ssl);
  // Hex output is upper case, two digits per byte of the back-end's three bytes; the last argument
  // reaches the back-end as the signing flag.
  EXPECT_EQ(ssl.CalcHashTexto("dados", TSSLDgst::dgstSHA256, TTipoSaidaHash::tsHex, false),
            "01ABFF");
  EXPECT_EQ(Obs().dadosHash, "dados");
  EXPECT_EQ(Obs().digestHash, TSSLDgst::dgstSHA256);
  EXPECT_FALSE(Obs().assinaHash);
  EXPECT_EQ(ssl.CalcHashTexto("dados", TSSLDgst::dgstSHA1, TTipoSaidaHash::tsBase64, true),
            "Aav/");
  EXPECT_TRUE(Obs().assinaHash);
  EXPECT_EQ(ssl.CalcHashTexto("dados", TSSLDgst::dgstSHA1, TTipoSaidaHash::tsBinary, false),
            std::string("\x01\xAB\xFF", 3));
  // An output form outside the enum's named values returns the raw bytes, as tsBinary does.
  EXPECT_EQ(ssl.CalcHashTexto("d", TSSLDgst::dgstSHA1, static_cast<TTipoSaidaHash>(3), false),
            std::string("\x01\xAB\xFF", 3));
}

TEST_F(DFeSSLBackEnds, StreamsInvalidosOuVaziosEHashVazio) {
  TDFeSSL ssl;
  Configurar(ssl);
  std::istringstream vazio;
  // A null stream and an empty stream or text are refused before the back-end; an empty hash is
  // refused in validation.
  EXPECT_EQ(MensagemDe([&] { ssl.CalcHash(nullptr, TSSLDgst::dgstSHA1, TTipoSaidaHash::tsHex, false); }),
            "Stream inválido");
  EXPECT_EQ(MensagemDe([&] { ssl.CalcHash(&vazio, TSSLDgst::dgstSHA1, TTipoSaidaHash::tsHex, false); }),
            "Stream vazio");
  EXPECT_EQ(MensagemDe([&] { ssl.CalcHashTexto("", TSSLDgst::dgstSHA1, TTipoSaidaHash::tsHex, false); }),
            "Stream vazio");
  EXPECT_EQ(MensagemDe([&] { ssl.ValidarHash(nullptr, TSSLDgst::dgstSHA1, "h", false); }),
            "Stream inválido");
  EXPECT_EQ(MensagemDe([&] { ssl.ValidarHashTexto("", TSSLDgst::dgstSHA1, "h", false); }),
            "Stream vazio");
  EXPECT_EQ(MensagemDe([&] { ssl.ValidarHashTexto("x", TSSLDgst::dgstSHA1, "", false); }),
            "Hash vazio");

  // Validation passes text, digest, hash and signed flag through, and returns the back-end's
  // verdict.
  EXPECT_TRUE(ssl.ValidarHashTexto("texto", TSSLDgst::dgstSHA512, "certo", true));
  EXPECT_EQ(Obs().dadosHash, "texto");
  EXPECT_EQ(Obs().digestHash, TSSLDgst::dgstSHA512);
  EXPECT_TRUE(Obs().assinaHash);
  EXPECT_FALSE(ssl.ValidarHashTexto("texto", TSSLDgst::dgstSHA1, "errado", false));
  // A stream is read from where it stands.
  std::istringstream parcial("cabecalho-corpo");
  // Reading starts at the current position: after skipping the 10 characters "cabecalho-", only
  // "corpo" is hashed.
  parcial.seekg(10);
  ssl.CalcHash(&parcial, TSSLDgst::dgstSHA1, TTipoSaidaHash::tsHex, false);
  EXPECT_EQ(Obs().dadosHash, "corpo");
}

// --- Certificate ---------------------------------------------------------------------------------

TEST_F(DFeSSLBackEnds, DadosDoCertificadoVemDoBackEndCarregandoQuandoPreciso) {
  TDFeSSL ssl;
  Configurar(ssl);
  // DadosCertificado does not load; the name, CNPJ and validity accessors load once between them.
  EXPECT_EQ(ssl.DadosCertificado().RazaoSocial, "");  // no load
  EXPECT_EQ(Obs().aberturas, 0);
  EXPECT_EQ(ssl.RazaoSocialCertificado(), "EMPRESA TESTE LTDA");
  EXPECT_EQ(ssl.CNPJCertificado(), "11222333000181");
  EXPECT_DOUBLE_EQ(ssl.ValidadeCertificado(), 46000.5);
  EXPECT_EQ(Obs().aberturas, 1);
  // The record returned is the crypt class's own, not a copy.
  EXPECT_EQ(&ssl.DadosCertificado(), &ssl.SSLCryptClass().DadosCertificado);
  EXPECT_EQ(ssl.ContextoCertificado(), &ssl.SSLCryptClass());
  EXPECT_EQ(ssl.CodigoHTTP(), 201);
  EXPECT_EQ(ssl.CodigoErroInterno(), 7);

  // After release the data is empty, and asking for the context loads the certificate a second
  // time.
  ssl.LiberarCertificado();
  EXPECT_FALSE(ssl.CertificadoCarregado());
  EXPECT_EQ(ssl.DadosCertificado().CNPJ, "");
  EXPECT_NE(ssl.ContextoCertificado(), nullptr);  // loads again
  EXPECT_EQ(Obs().aberturas, 2);
}

TEST_F(DFeSSLBackEnds, SelecionarCertificadoAbreOEscolhido) {
  TDFeSSL ssl;
  Configurar(ssl);
  // An empty serial from the selection loads nothing; a non-empty one leaves the certificate
  // loaded.
  EXPECT_EQ(ssl.SelecionarCertificado(), "");  // cancelled: nothing loaded
  EXPECT_FALSE(ssl.CertificadoCarregado());
  Obs().serieEscolhida = "0A0B";
  EXPECT_EQ(ssl.SelecionarCertificado(), "0A0B");
  EXPECT_TRUE(ssl.CertificadoCarregado());
}

TEST_F(DFeSSLBackEnds, CarregarCertificadoPublicoDescarregaAntes) {
  TDFeSSL ssl;
  Configurar(ssl);
  // Loading a public certificate unloads any loaded one first, and success does not count as
  // loaded; the DER text is kept in the record.
  ssl.GarantirCertificadoCarregado();
  EXPECT_FALSE(ssl.CarregarCertificadoPublico(""));
  EXPECT_FALSE(ssl.CertificadoCarregado());
  ssl.GarantirCertificadoCarregado();
  EXPECT_TRUE(ssl.CarregarCertificadoPublico("MIIBpub"));
  EXPECT_FALSE(ssl.CertificadoCarregado());
  EXPECT_EQ(ssl.DadosCertificado().DERBase64, "MIIBpub");
}

TEST_F(DFeSSLBackEnds, ValidarCNPJCertificado) {
  struct Caso {
    const char* documento;
    const char* mensagem;  // empty: no error
    bool carrega;          // the certificate had to be read
  };
  // Documents with 14 characters are checked against the certificate, by their base, so another
  // branch passes. A CPF, an empty text or one of 13 characters is skipped without loading. A
  // wrong check digit or lower-case letters fail before any comparison.
  const Caso casos[] = {
      {"11222333000181", "", true},
      {"11.222.333/0002-62", "", true},  // another branch of the same company
      {"99888777000100", "O CNPJ do Documento é diferente do CNPJ do Certificado Digital", true},
      {"11222333000182", "Erro CNPJ Documento: ", true},
      {"529.982.247-25", "", false},  // a CPF is not checked
      {"", "", false},
      {"1122233300018", "", false},
      // A document of a company with letters in its CNPJ is checked as any other.
      {"12ABC34501DE35",
       "O CNPJ do Documento é diferente do CNPJ do Certificado Digital (documento "
       "12ABC34501DE35, certificado do CNPJ 11222333000181)",
       true},
      {"12abc34501de35", "Erro CNPJ Documento: CNPJ inválido: as letras", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.documento);
    TDFeSSL ssl;
    Configurar(ssl);
    const std::string msg = MensagemDe([&] { ssl.ValidarCNPJCertificado(c.documento); });
    // An empty expected message means nothing may be thrown; otherwise only the expected message's
    // length is compared, as a prefix.
    if (*c.mensagem == 0)
      EXPECT_EQ(msg, "(nada levantado)");
    else
      EXPECT_EQ(msg.substr(0, std::string(c.mensagem).size()), c.mensagem);
    // Records whether the certificate was opened, then resets the count for the next case.
    EXPECT_EQ(Obs().aberturas > 0, c.carrega);
    Obs().aberturas = 0;
  }
  // The certificate's side is compared by its base, letters included: a certificate of another
  // company is refused whatever its characters, one of a person or of nobody too.
  struct CasoCertificado {
    const char* subject;
    const char* documento;
    const char* mensagem;  // empty: no error
  };
  // Common prefix of every rejection here; each case adds the document and the certificate's side.
  const std::string kOutra = "O CNPJ do Documento é diferente do CNPJ do Certificado Digital (documento ";
  // The certificate's base is compared with its letters included, and the message names the
  // certificate's CNPJ or CPF, or says it has none; a CPF document is not compared.
  const CasoCertificado certificados[] = {
      {"CN=EMPRESA ALFA LTDA:12ABC34501DE35", "12ABC34501DE35", ""},
      {"CN=EMPRESA ALFA LTDA:12ABC34501DE35", "12.ABC.345/0002-69", ""},  // its branch
      {"CN=EMPRESA ALFA LTDA:12ABC34501DE35", "11222333000181",
       "11222333000181, certificado do CNPJ 12ABC34501DE35)"},
      // Two companies whose CNPJs share their digits are two companies.
      {"CN=OUTRA ALFA LTDA:1X2M3V450LY135", "12ABC34501DE35",
       "12ABC34501DE35, certificado do CNPJ 1X2M3V450LY135)"},
      {"CN=FULANO DE TAL:52998224725, O=ICP-Brasil", "99888777000100",
       "99888777000100, certificado do CPF 52998224725)"},
      {"CN=SEM DOCUMENTO, O=ICP-Brasil", "11222333000181", "11222333000181, certificado sem CNPJ)"},
      {"CN=FULANO DE TAL:52998224725, O=ICP-Brasil", "529.982.247-25", ""},  // a CPF document
  };
  for (const CasoCertificado& c : certificados) {
    SCOPED_TRACE(std::string(c.subject) + " / " + c.documento);
    CryptFalso::subject = c.subject;
    TDFeSSL ssl;
    Configurar(ssl);
    const std::string msg = MensagemDe([&] { ssl.ValidarCNPJCertificado(c.documento); });
    EXPECT_EQ(msg, *c.mensagem ? kOutra + c.mensagem : std::string("(nada levantado)"));
  }
  // Puts back the default subject, since the static survives into later tests.
  CryptFalso::subject = "CN=EMPRESA TESTE LTDA:11222333000181, O=ICP-Brasil";
}

TEST(DFeSSLValidarCNPJ, MensagemDoCNPJInvalidoTrazOMotivo) {
  // The document's own fault is named before the certificate's company is compared.
  RegistrarCryptClass(TSSLCryptLib::cryWinCrypt,
                      [](TDFeSSL& s) { return std::make_unique<CryptFalso>(s); });
  // A plain test with no fixture, so it registers cryWinCrypt itself and removes it at the end.
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  const std::string msg = MensagemDe([&] { ssl.ValidarCNPJCertificado("11222333000182"); });
  // The message is the fixed prefix followed by the validator's own reason for this number, which
  // is not empty.
  EXPECT_EQ(msg, "Erro CNPJ Documento: " + core::ErroDeCNPJ("11222333000182"));
  EXPECT_NE(core::ErroDeCNPJ("11222333000182"), "");
  RegistrarCryptClass(TSSLCryptLib::cryWinCrypt, nullptr);
}

// --- Certificate data ----------------------------------------------------------------------------

TEST(DadosCertificado, NomesDerivamRazaoSocialCNPJEAutoridade) {
  struct Caso {
    const char* subject;
    const char* razao;
    const char* cnpj;
  };
  // The corporate name is the CN text up to the ':'. It can run past commas, and the field needs
  // no leading position. The document after ':' is taken only when valid: a 14-character CNPJ with
  // digits or upper-case letters, or an 11-digit CPF, with trailing text ignored. Without a CN,
  // both stay empty.
  const Caso casos[] = {
      {"CN=EMPRESA TESTE LTDA:11222333000181, OU=AC X, O=ICP-Brasil, C=BR", "EMPRESA TESTE LTDA",
       "11222333000181"},
      {"CN=FULANO DE TAL:52998224725, OU=RFB e-CPF A1, O=ICP-Brasil", "FULANO DE TAL",
       "52998224725"},
      {"C=BR, O=ICP-Brasil, CN=AÇÚCAR & CIA:11222333000181", "AÇÚCAR & CIA", "11222333000181"},
      {"CN=EMPRESA:11222333000182, O=ICP-Brasil", "EMPRESA", ""},  // check digit wrong
      // A CNPJ with letters, as it stands (never the CPF-sized number its digits make), masked
      // or not; in lower case it is no CNPJ.
      {"CN=EMPRESA ALFA LTDA:12ABC34501DE35, O=ICP-Brasil", "EMPRESA ALFA LTDA", "12ABC34501DE35"},
      {"CN=EMPRESA ALFA LTDA:12.ABC.345/01DE-35", "EMPRESA ALFA LTDA", ""},  // cut at 14, as digits
      {"CN=EMPRESA ALFA LTDA:12abc34501de35", "EMPRESA ALFA LTDA", ""},
      {"CN=FULANO DE TAL:52998224725 X, O=ICP-Brasil", "FULANO DE TAL", "52998224725"},
      {"CN=EMPRESA SEM DOCUMENTO, OU=X:11222333000181", "EMPRESA SEM DOCUMENTO, OU=X",
       "11222333000181"},
      {"CN=SO NOME, O=ICP-Brasil", "SO NOME", ""},
      {"CN=SO NOME", "SO NOME", ""},
      {"O=ICP-Brasil:11222333000181", "", ""},
      {"", "", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.subject);
    TDadosCertificado d;
    d.CNPJ = "velho";
    d.SetSubjectName(c.subject);
    EXPECT_EQ(d.SubjectName(), c.subject);
    EXPECT_EQ(d.RazaoSocial, c.razao);
    // An empty subject is the record's current name, so nothing is derived and the old CNPJ stays.
    EXPECT_EQ(d.CNPJ, *c.subject ? c.cnpj : "velho");  // an unchanged name derives nothing
  }

  struct CasoEmissor {
    const char* issuer;
    const char* autoridade;
  };
  // The authority comes from the issuer's CN, trimmed; in the first case the CN is cut before its
  // " RFB", while an RFB outside the CN changes nothing, and no CN gives an empty authority.
  const CasoEmissor emissores[] = {
      {"CN=AC SERASA RFB v5, OU=Secretaria da Receita Federal do Brasil - RFB, O=ICP-Brasil, C=BR",
       "AC SERASA"},
      {"CN=AC SOLUTI Multipla v5, OU=AC SOLUTI v5, O=ICP-Brasil, C=BR", "AC SOLUTI Multipla v5"},
      // RFB only outside the CN: the CN alone.
      {"CN=AC EXEMPLO G2, OU=Secretaria da Receita Federal do Brasil - RFB, O=ICP-Brasil",
       "AC EXEMPLO G2"},
      {"CN= AC FINAL ", "AC FINAL"},
      {"OU=Sem CN", ""},
  };
  for (const CasoEmissor& c : emissores) {
    TDadosCertificado d;
    d.SetIssuerName(c.issuer);
    EXPECT_EQ(d.IssuerName(), c.issuer);
    EXPECT_EQ(d.Autoridade, c.autoridade) << c.issuer;
  }
}

TEST(DadosCertificado, LimparEListas) {
  TDadosCertificado d;
  d.SetSubjectName("CN=EMPRESA:11222333000181");
  d.SetIssuerName("CN=AC RFB");
  d.NumeroSerie = "01";
  d.TipoChave = 2;
  d.Validade = 1;
  d.DERBase64 = "MII";
  d.ImpressaoDigital = "AB";
  // Limpar empties every text field and zeroes the numeric ones.
  d.Limpar();
  EXPECT_EQ(d.SubjectName() + d.IssuerName() + d.RazaoSocial + d.CNPJ + d.Autoridade +
                d.NumeroSerie + d.DERBase64 + d.ImpressaoDigital,
            "");
  EXPECT_EQ(d.TipoChave, 0);
  EXPECT_EQ(d.Validade, 0);
  // A cleared record derives again from the same name.
  d.SetSubjectName("CN=EMPRESA:11222333000181");
  EXPECT_EQ(d.CNPJ, "11222333000181");

  TListaCertificados lista;
  // Novo appends an empty record and returns it for filling; Adicionar appends the given one, and
  // both keep insertion order.
  lista.Novo().NumeroSerie = "A";
  lista.Adicionar(d);
  ASSERT_EQ(lista.Count(), 2);
  EXPECT_EQ(lista[0].NumeroSerie, "A");
  EXPECT_EQ(lista[1].CNPJ, "11222333000181");
}

}  // namespace
}  // namespace fiscorra::security
