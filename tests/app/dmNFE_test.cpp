#include "app/dmNFE.h"

#include <gtest/gtest.h>

#include <QDate>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory_resource>
#include <numeric>
#include <string>
#include <vector>

#include "app/MapaDeChaves.h"
#include "app/Programa.h"
#include "core/FscDFeException.h"
#include "tests/app/AppTeste.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"

namespace fiscorra::test {
namespace {

namespace fs = std::filesystem;
using app::TdtmNFE;
using core::TfcTipoAmbiente;

void NovoPerfil(TdtmNFE& dm, const std::string& emitente, const std::string& uf, int ambiente) {
  auto& t = dm.tblConfiguracoes;
  t.Incluir();
  t.DefinirValor("TX_EMITENTE", QString::fromStdString(emitente));
  t.DefinirValor("TX_CNPJ", "78.393.592/0001-46");
  t.DefinirValor("CD_CERTIFICADO", "");
  t.DefinirValor("TX_UF", QString::fromStdString(uf));
  t.DefinirValor("TP_AMBIENTE", ambiente);
  t.Gravar();
}

TEST(dmNFE, PrimeiraPartidaSemDadosDeixaOComponenteComoOFormulario) {
  AmbienteDoPrograma amb;
  TdtmNFE dm;
  EXPECT_TRUE(dm.tblConfiguracoes.Aberta());
  EXPECT_TRUE(dm.tblConfiguracoes.Vazia());
  EXPECT_FALSE(fs::exists(amb.Dados()));
  EXPECT_EQ(dm.FscNFe.Configuracoes().WebServices().UF(), "SP");
  EXPECT_EQ(dm.TextoAmbiente(1), "Produção");
  EXPECT_EQ(dm.TextoAmbiente(2), "Homologação");
  EXPECT_EQ(dm.TextoAmbiente(0), "");
  // No schemas in the data folder yet: those shipped with the program are used.
  EXPECT_TRUE(fs::exists(fs::path(dm.FscNFe.Configuracoes().Arquivos().PathSchemas()) / "nfe_v4.00.xsd"));
  EXPECT_FALSE(dm.tblNotasFiscais.Aberta());
  const auto& conf = dm.FscNFe.Configuracoes();
  EXPECT_EQ(conf.Geral().SSLLib(), core::TSSLLib::libCapicom);
  EXPECT_EQ(conf.Geral().SSLHttpLib(), core::TSSLHttpLib::httpWinINet);
  EXPECT_EQ(conf.Geral().ModeloDF(), core::TfcModeloDF::moNFCe);
  EXPECT_FALSE(conf.Geral().ValidarDigest);
  EXPECT_FALSE(conf.Geral().Salvar);
  EXPECT_EQ(conf.WebServices().Tentativas(), 20);
  EXPECT_TRUE(conf.Arquivos().SepararPorCNPJ && conf.Arquivos().SepararPorMes() && conf.Arquivos().SalvarEvento);
  EXPECT_EQ(dm.FscNFe.DANFE(), &dm.FscNFeDANFCeBanded);
  EXPECT_EQ(dm.FscNFeDANFCeBanded.TipoDANFE(), core::TfcTipoImpressao::tiNFCe);
}

TEST(dmNFE, PerfisVoltamDeDadosXmlComOsMesmosValores) {
  AmbienteDoPrograma amb;
  {
    TdtmNFE dm;
    dm.tblConfiguracoes.Incluir();
    EXPECT_EQ(dm.tblConfiguracoes.Inteiro("TP_AMBIENTE"), 0);  // a new profile names no environment
    dm.tblConfiguracoes.Cancelar();
    NovoPerfil(dm, "Açougue & \"Cia\" <Ltda>", "RJ", 1);
    NovoPerfil(dm, "Padaria", "sp", 2);
    ASSERT_TRUE(fs::exists(amb.Dados()));
  }
  TdtmNFE dm;
  auto& t = dm.tblConfiguracoes;
  ASSERT_EQ(t.Contagem(), 2);
  EXPECT_EQ(t.ValorNaVisao(0, "TX_EMITENTE").toString().toStdString(), "Açougue & \"Cia\" <Ltda>");
  EXPECT_EQ(t.ValorNaVisao(0, "TX_CNPJ").toString().toStdString(), "78.393.592/0001-46");
  EXPECT_EQ(t.ValorNaVisao(0, "TX_UF").toString().toStdString(), "RJ");
  EXPECT_EQ(t.ValorNaVisao(0, "TP_AMBIENTE").toLongLong(), 1);
  EXPECT_EQ(t.ValorNaVisao(1, "TX_EMITENTE").toString().toStdString(), "Padaria");
  EXPECT_EQ(t.ValorNaVisao(1, "TP_AMBIENTE").toLongLong(), 2);
}

TEST(dmNFE, PerfilAtualVaiParaOComponente) {
  struct Caso {
    std::string uf;
    int ambiente;
    std::string ufEsperada;
    TfcTipoAmbiente ambienteEsperado;
  };
  const Caso casos[] = {
      {"RJ", 1, "RJ", TfcTipoAmbiente::taProducao},
      {"sp", 2, "SP", TfcTipoAmbiente::taHomologacao},
      {"XX", 1, "MG", TfcTipoAmbiente::taProducao},  // an unknown state leaves the previous one
      {"BA", 0, "BA", TfcTipoAmbiente::taProducao},  // environment 0 leaves the previous one
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.uf + " " + std::to_string(c.ambiente));
    AmbienteDoPrograma amb;
    TdtmNFE dm;
    auto& ws = dm.FscNFe.Configuracoes().WebServices();
    ws.SetUF("MG");
    ws.Ambiente = TfcTipoAmbiente::taProducao;
    NovoPerfil(dm, "Emitente", c.uf, c.ambiente);
    EXPECT_EQ(ws.UF(), c.ufEsperada);
    EXPECT_EQ(ws.Ambiente, c.ambienteEsperado);
  }
}

TEST(dmNFE, PerfilEscolhidoVoltaNaPartidaEApagadoNaoVoltaMais) {
  AmbienteDoPrograma amb;
  {
    TdtmNFE dm;
    NovoPerfil(dm, "Loja A&B", "SP", 2);
    NovoPerfil(dm, "Outra Empresa", "RJ", 1);
    NovoPerfil(dm, "Terceira", "MG", 1);
    dm.tblConfiguracoes.IrPara(0);  // the operator chooses the first one, and closes
  }
  {
    TdtmNFE dm;
    ASSERT_EQ(dm.tblConfiguracoes.Contagem(), 3);
    EXPECT_EQ(dm.tblConfiguracoes.Texto("TX_EMITENTE"), "Loja A&B");
    EXPECT_EQ(dm.FscNFe.Configuracoes().WebServices().UF(), "SP");
    EXPECT_EQ(dm.FscNFe.Configuracoes().WebServices().Ambiente, TfcTipoAmbiente::taHomologacao);
    dm.tblConfiguracoes.IrPara(1);
    dm.tblConfiguracoes.Apagar();  // "Outra Empresa": written at once
  }
  {
    TdtmNFE dm;
    ASSERT_EQ(dm.tblConfiguracoes.Contagem(), 2);
    EXPECT_EQ(dm.tblConfiguracoes.ValorNaVisao(0, "TX_EMITENTE").toString().toStdString(), "Loja A&B");
    EXPECT_EQ(dm.tblConfiguracoes.ValorNaVisao(1, "TX_EMITENTE").toString().toStdString(), "Terceira");
    EXPECT_EQ(dm.tblConfiguracoes.Texto("TX_EMITENTE"), "Terceira");  // the one after the deleted one
    dm.tblConfiguracoes.Apagar();
    dm.tblConfiguracoes.Apagar();
    EXPECT_TRUE(dm.tblConfiguracoes.Vazia());
    EXPECT_FALSE(fs::exists(amb.Dados()));  // the last one takes the file with it
  }
  // A file written before the active profile was kept (no PARAMS) starts on the first row.
  core::GravarArquivo(amb.Dados(), "<DATAPACKET><ROWDATA><ROW TX_EMITENTE=\"A\"/><ROW TX_EMITENTE=\"B\"/></ROWDATA></DATAPACKET>");
  TdtmNFE dm;
  EXPECT_EQ(dm.tblConfiguracoes.Texto("TX_EMITENTE"), "A");
}

TEST(dmNFE, DadosXmlIlegivelMostraOCaminhoESegueSemPerfisSemPerderOArquivo) {
  struct Caso {
    std::string nome, texto;
    enum { Arquivo, Fila, Pasta } tipo = Arquivo;
  };
  const Caso casos[] = {
      {"valor inválido", "<DATAPACKET><ROWDATA><ROW TP_AMBIENTE=\"x\"/></ROWDATA></DATAPACKET>"},
      {"não é xml", "isto não é xml"},
      {"cortado", "<DATAPACKET><ROWDATA><ROW></DATAPACKET>"},
      {"DTD", "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><DATAPACKET/>"},
      {"FIFO", "", Caso::Fila},  // must not hang the start
      {"pasta", "", Caso::Pasta},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteDoPrograma amb;
    if (c.tipo == Caso::Arquivo) core::GravarArquivo(amb.Dados(), c.texto);
    if (c.tipo == Caso::Fila) {
      ASSERT_EQ(mkfifo(amb.Dados().c_str(), 0600), 0);
    }
    if (c.tipo == Caso::Pasta) fs::create_directories(amb.Dados());
    {
      TdtmNFE dm;
      EXPECT_TRUE(dm.tblConfiguracoes.Aberta());
      EXPECT_TRUE(dm.tblConfiguracoes.Vazia());
      ASSERT_EQ(amb.dialogos->erros.size(), 1u);
      const std::string& erro = amb.dialogos->erros[0];
      EXPECT_NE(erro.find("Não foi possível ler o arquivo de configurações " + amb.Dados() + ": "), std::string::npos) << erro;
      EXPECT_NE(erro.find("O programa continua sem emitentes cadastrados."), std::string::npos) << erro;
      if (c.tipo != Caso::Arquivo) continue;
      // The first saved profile replaces dados.xml; what the operator had stays in the copy.
      NovoPerfil(dm, "Novo", "SP", 1);
    }
    EXPECT_EQ(app::LerArquivoInteiro(amb.Dados() + ".ilegivel"), c.texto);
    TdtmNFE dm;
    EXPECT_EQ(dm.tblConfiguracoes.Contagem(), 1);
  }
}

TEST(dmNFE, ProgramaComDadosXmlIlegivelAbreMesmoAssim) {
  AmbienteDoPrograma amb;
  core::GravarArquivo(amb.Dados(), "<DATAPACKET>");
  EXPECT_EQ(app::ExecutarPrograma(Aplicacao(), true), 0);
  ASSERT_EQ(amb.dialogos->erros.size(), 1u);
  EXPECT_NE(amb.dialogos->erros[0].find(amb.Dados()), std::string::npos);
}

TEST(dmNFE, InutilizacaoSoSaiComOEmitenteDaSerieEAFalhaDizOMotivoSemCaixa) {
  AmbienteDoPrograma amb;
  TdtmNFE dm;
  const app::TSerieDoEmitente propria{"78393592000146", 35, 65, 1, 2};
  std::string r;
  EXPECT_FALSE(dm.InutilizarNumero(propria, 15, r));
  EXPECT_EQ(r, "não enviado: nenhum emitente está ativo (Cadastro > Configurações)");
  NovoPerfil(dm, "Emitente", "SP", 2);  // CNPJ 78.393.592/0001-46, homologation
  // Series of model 65, series 1, differing from the active issuer's in one thing.
  struct Caso {
    const char* cnpj;
    int cUF;
    int tpAmb;
    const char* motivo;
  };
  const Caso casos[] = {
      {"11222333000181", 35, 2,
       "não enviado: as notas são do CNPJ 11.222.333/0001-81 e o emitente ativo é Emitente, CNPJ 78.393.592/0001-46"},
      {"78393592000146", 33, 2,
       "não enviado: as notas são da UF RJ e o emitente ativo está configurado para a UF SP"},
      {"78393592000146", 35, 1,
       "não enviado: as notas são do ambiente de Produção e o emitente ativo está no de Homologação"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.motivo);
    EXPECT_FALSE(dm.InutilizarNumero({c.cnpj, c.cUF, 65, 1, c.tpAmb}, 15, r));
    EXPECT_EQ(r, c.motivo);
  }
  // Its own series goes out; with no certificate here the request cannot be signed, and the
  // reason comes back for the "Falha" list, not in a box.
  EXPECT_FALSE(dm.InutilizarNumero(propria, 15, r));
  EXPECT_FALSE(r.empty());
  EXPECT_EQ(r.find("não enviado:"), std::string::npos) << r;
  EXPECT_TRUE(amb.dialogos->mensagens.empty());
  EXPECT_TRUE(amb.dialogos->erros.empty());
}

TEST(dmNFE, LocalizarNotaCarregadaDevolveAMesmaEmQualquerOrdem) {
  AmbienteDoPrograma amb;
  GravarNota((amb.pasta / "a.xml").string(), {.numero = 7});
  GravarNota((amb.pasta / "b.xml").string(), {.numero = 7, .centavos = 500});
  // Both files hold an invoice of the same key, with evidence that says as much: the one found
  // is decided by their content, never by the order they were read.
  std::vector<std::string> achadas;
  for (const auto& ordem : {std::vector<std::string>{"a.xml", "b.xml"}, std::vector<std::string>{"b.xml", "a.xml"}}) {
    TdtmNFE dm;
    EXPECT_EQ(dm.LocalizarNotaCarregada(), nullptr);  // list closed
    dm.tblNotasFiscais.CriarVazia();
    webservices::NotaFiscal* ultima = nullptr;
    for (const std::string& nome : ordem) {
      ultima = dm.CarregarArquivo((amb.pasta / nome).string());
      ASSERT_NE(ultima, nullptr);
    }
    dm.tblNotasFiscais.Incluir();
    dm.tblNotasFiscais.DefinirValor("ID_NOTA", 7);
    dm.tblNotasFiscais.DefinirValor("CD_CHAVE", QString::fromStdString(ultima->ChaveDeAcesso()));
    dm.tblNotasFiscais.DefinirValor("CD_PROTOCOLO", "1");
    dm.tblNotasFiscais.Gravar();
    ASSERT_NE(dm.LocalizarNotaCarregada(), nullptr);
    achadas.push_back(dm.LocalizarNotaCarregada()->XmlDaNota);
  }
  EXPECT_EQ(achadas[0], achadas[1]);
}

}  // namespace
}  // namespace fiscorra::test

namespace fiscorra::test {
namespace {

TEST(dmNFE, ServidorDeEmailVemDoFiscorraIniComSenhaProtegidaEFalhaDeEnvioApareceNaTela) {
  AmbienteDoPrograma amb;
  TempDir usuario;  // where the key of the protected secrets lives
  const char* xdgAntigo = std::getenv("XDG_DATA_HOME");
  const std::string xdg = xdgAntigo ? xdgAntigo : "";
  setenv("XDG_DATA_HOME", usuario.path().c_str(), 1);
  const std::string ini = (amb.pasta / "fiscorra.ini").string();
  core::GravarArquivo(ini,
                      "[Email]\r\nHost=smtp.exemplo.com.br\r\nPort=587\r\nTLS=1\r\nUsername=nfe@exemplo.com.br\r\n"
                      "From=nfe@exemplo.com.br\r\nPassword=segredo\r\n");
  fs::permissions(ini, fs::perms(0644));
  {
    TdtmNFE dm;
    EXPECT_EQ(dm.FscMail.Password(), "segredo");
  }
  // The password typed in clear is now kept only in the protected form, in a file of the owner.
  const std::string gravado = app::LerArquivoInteiro(ini);
  EXPECT_EQ(gravado.find("segredo"), std::string::npos) << gravado;
  EXPECT_NE(gravado.find("Password=enc1:"), std::string::npos) << gravado;
  EXPECT_EQ(fs::status(ini).permissions() & fs::perms(0077), fs::perms::none);
  TdtmNFE dm;
  if (xdgAntigo) setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(app::LerArquivoInteiro(ini), gravado);  // read again, not rewritten
  EXPECT_EQ(dm.FscNFe.MAIL(), &dm.FscMail);
  EXPECT_EQ(dm.FscMail.Host(), "smtp.exemplo.com.br");
  EXPECT_EQ(dm.FscMail.Username(), "nfe@exemplo.com.br");
  EXPECT_EQ(dm.FscMail.From, "nfe@exemplo.com.br");
  EXPECT_EQ(dm.FscMail.Password(), "segredo");
  EXPECT_EQ(dm.FscMail.Port(), "587");
  EXPECT_TRUE(dm.FscMail.SetTLS());
  EXPECT_FALSE(dm.FscMail.SetSSL());
  EXPECT_TRUE(dm.FscMail.UseThread);
  EXPECT_EQ(dm.FscMail.FromName, "Corvanto");

  bool relancar = true;
  dm.FscMail.OnMailException(&dm.FscMail, core::Exception("Falha no envio"), relancar);
  EXPECT_TRUE(amb.dialogos->erros.empty());  // delivered through the GUI thread's queue
  QCoreApplication::processEvents();
  ASSERT_EQ(amb.dialogos->erros.size(), 1u);
  EXPECT_EQ(amb.dialogos->erros[0], "Não foi possível enviar o e-mail.\nDetalhe: Falha no envio");
}

}  // namespace
}  // namespace fiscorra::test

namespace fiscorra::test {
namespace {

TEST(dmNFE, FiscorraIniIlegivelOuSenhaQueNaoAbreSaoAvisadosEOProgramaSegue) {
  struct Caso {
    std::string nome, texto;
    bool fila;
    std::string erro;
    std::string host;
  };
  const Caso casos[] = {
      {"senha de outra chave", "[Email]\r\nHost=smtp.exemplo.com.br\r\nPassword=enc1:QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFB\r\n",
       false, "Não foi possível abrir a senha de e-mail guardada em ", "smtp.exemplo.com.br"},
      {"FIFO", "", true, "Não foi possível ler as configurações de e-mail em ", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteDoPrograma amb;
    TempDir usuario;
    const char* xdgAntigo = std::getenv("XDG_DATA_HOME");
    const std::string xdg = xdgAntigo ? xdgAntigo : "";
    setenv("XDG_DATA_HOME", usuario.path().c_str(), 1);
    const std::string ini = (amb.pasta / "fiscorra.ini").string();
    if (c.fila) {
      ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0);
    } else {
      core::GravarArquivo(ini, c.texto);
    }
    EXPECT_EQ(app::ExecutarPrograma(Aplicacao(), true), 0);
    {
      TdtmNFE dm;
      EXPECT_EQ(dm.FscMail.Host(), c.host);
      EXPECT_EQ(dm.FscMail.Password(), "");
    }
    if (xdgAntigo) setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(amb.dialogos->erros.size(), 2u);
    EXPECT_EQ(amb.dialogos->erros[0].rfind(c.erro + ini + ": ", 0), 0u) << amb.dialogos->erros[0];
    if (!c.fila) {
      EXPECT_EQ(app::LerArquivoInteiro(ini), c.texto);  // left as it was
    }
  }
}

}  // namespace
}  // namespace fiscorra::test

namespace fiscorra::test {
namespace {

// A table keeps its rows packed: every value reads back as it was put, type included, in the
// row being edited and out of it, in view and in the data packet; a cancelled edit or a failed
// change leaves the kept row as it was.
TEST(dmNFE, LinhasGuardadasDevolvemCadaValorComoEra) {
  using app::TTabelaMemoria;
  using app::TTipoCampo;
  const QString solitario(QChar(0xD800));  // half of a surrogate pair: no UTF-8 form
  const struct {
    const char* nome;
    TTipoCampo tipo;
    QVariant valor;
  } casos[] = {
      {"INTEIRO", TTipoCampo::ftInteiro, QVariant(-7)},
      {"LONGO", TTipoCampo::ftInteiro, QVariant(static_cast<qlonglong>(1) << 40)},
      {"REAL", TTipoCampo::ftMoeda, QVariant(17.64)},
      {"FALSO", TTipoCampo::ftBooleano, QVariant(false)},
      {"VERDADEIRO", TTipoCampo::ftBooleano, QVariant(true)},
      {"TEXTO", TTipoCampo::ftTexto, QVariant(QString::fromUtf8("Emissão à vista ☃ \xF0\x9D\x84\x9E"))},
      {"VAZIO", TTipoCampo::ftTexto, QVariant(QString(""))},
      {"TEXTO_NULO", TTipoCampo::ftTexto, QVariant(QString())},
      {"SOLITARIO", TTipoCampo::ftTexto, QVariant(solitario)},
      {"DATA", TTipoCampo::ftData, QVariant(QDate(2019, 5, 20))},
      {"NULO", TTipoCampo::ftTexto, QVariant()},
      {"LONGA", TTipoCampo::ftTexto, QVariant(QString(300, QChar('x')))},
  };
  TTabelaMemoria t;
  for (const auto& c : casos) t.Campos.push_back({c.nome, c.tipo, 0, "", 0, true, false});
  t.Campos.push_back({"ULTIMO", TTipoCampo::ftInteiro, 0, "", 0, true, false});
  t.CriarVazia();
  const auto igual = [](const QVariant& a, const QVariant& b) {
    return a.typeId() == b.typeId() && a.isNull() == b.isNull() && a == b &&
           (a.typeId() != QMetaType::QString || a.toString().isNull() == b.toString().isNull());
  };
  const auto conferir = [&](const char* onde) {
    SCOPED_TRACE(onde);
    for (const auto& c : casos) {
      SCOPED_TRACE(c.nome);
      EXPECT_TRUE(igual(t.Valor(c.nome), c.valor)) << t.Valor(c.nome).toString().toStdString();
      EXPECT_TRUE(igual(t.ValorNaVisao(0, c.nome), c.valor));
    }
    // Several fields of a row at once, in any order, one of them twice, and one that is none.
    std::vector<int> campos;
    for (auto c = std::rbegin(casos); c != std::rend(casos); ++c) campos.push_back(t.IndiceCampo(c->nome));
    campos.push_back(t.IndiceCampo(casos[0].nome));
    campos.push_back(-1);
    std::vector<QVariant> valores{QVariant(5)};
    t.ValoresNaVisao(0, campos, valores);
    ASSERT_EQ(valores.size(), campos.size());
    for (std::size_t k = 0; k < campos.size(); ++k)
      EXPECT_TRUE(igual(valores[k], t.ValorNaVisao(0, campos[k]))) << t.Campos[static_cast<std::size_t>(campos[k])].Nome;
    // Texts measured without being made: their UTF-16 length in their place, the rest as values.
    std::vector<qsizetype> tamanhos;
    t.ValoresNaVisao(0, campos, valores, &tamanhos);
    ASSERT_EQ(tamanhos.size(), campos.size());
    for (std::size_t k = 0; k < campos.size(); ++k) {
      const QVariant v = t.ValorNaVisao(0, campos[k]);
      SCOPED_TRACE(campos[k] < 0 ? "none" : t.Campos[static_cast<std::size_t>(campos[k])].Nome);
      if (v.typeId() == QMetaType::QString) {
        EXPECT_EQ(tamanhos[k], v.toString().size());
        EXPECT_FALSE(valores[k].isValid());
      } else {
        EXPECT_EQ(tamanhos[k], -1);
        EXPECT_TRUE(igual(valores[k], v));
      }
    }
  };
  for (int linha = 0; linha < 2; ++linha) {
    t.Incluir();
    for (const auto& c : casos) t.DefinirValor(c.nome, c.valor);
    t.DefinirValor("ULTIMO", linha);
    t.Gravar();
  }
  t.Primeiro();
  conferir("posted");
  t.Editar();
  conferir("being edited");
  for (const auto& c : casos) t.DefinirValor(c.nome, 1);
  t.Cancelar();
  conferir("edit cancelled");
  EXPECT_THROW(t.AlterarLinha(0, [&] {
                 t.DefinirValor("TEXTO", "outro");
                 throw core::Exception("falha");
               }),
               core::Exception);
  conferir("failed change");
  TTabelaMemoria copia;
  copia.Campos = t.Campos;
  copia.CarregarPacoteXml(t.PacoteXml());
  ASSERT_EQ(copia.QuantidadeDeLinhas(), 2);
  EXPECT_EQ(copia.ValorNaVisao(0, "TEXTO").toString(), QString::fromUtf8("Emissão à vista ☃ \xF0\x9D\x84\x9E"));
  EXPECT_EQ(copia.ValorNaVisao(1, "LONGO").toLongLong(), static_cast<qlonglong>(1) << 40);
  EXPECT_EQ(copia.ValorNaVisao(1, "ULTIMO").toLongLong(), 1);
  // A value changed in a kept row is the only one that changes.
  t.AlterarLinha(1, [&] { t.DefinirValor("TEXTO", "outro"); });
  EXPECT_EQ(t.ValorNaVisao(1, "TEXTO").toString(), "outro");
  EXPECT_TRUE(igual(t.ValorNaVisao(1, "REAL"), QVariant(17.64)));
  EXPECT_TRUE(igual(t.ValorNaVisao(1, "LONGA"), QVariant(QString(300, QChar('x')))));
  EXPECT_EQ(t.ValorNaVisao(1, "ULTIMO").toLongLong(), 1);
}

// A text field keeps at most its size in characters, whatever the text's UTF-16 length.
TEST(dmNFE, TextoMaiorQueOCampoECortadoEmCaracteres) {
  app::TTabelaMemoria t;
  t.Campos.push_back({"CURTO", app::TTipoCampo::ftTexto, 3, "", 0, true, false});
  t.CriarVazia();
  const struct {
    QVariant posto;
    QString guardado;
  } casos[] = {
      {QString("abc"), "abc"},
      {QString("abcd"), "abc"},
      {QString::fromUtf8("☃☃☃☃"), QString::fromUtf8("☃☃☃")},
      // Two characters of four UTF-16 units each fit whole; four are cut after the third.
      {QString::fromUtf8("😀😀"), QString::fromUtf8("😀😀")},
      {QString::fromUtf8("😀😀😀😀"), QString::fromUtf8("😀😀😀")},
      {12345, "123"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.posto.toString().toStdString());
    t.Incluir();
    t.DefinirValor("CURTO", c.posto);
    t.Gravar();
    EXPECT_EQ(t.Valor("CURTO").toString(), c.guardado);
  }
}

// Rows added in a batch are filtered, ordered and totalled at its end as a list built again
// from all its rows would be, the totals asked in the middle of the batch included; a kept row
// changed during the batch leaves the view and the totals if the filter no longer takes it.
TEST(dmNFE, LoteTerminaComAVisaoEOsTotaisDaListaInteira) {
  using app::TTipoCampo;
  for (const bool alterarNoLote : {false, true}) {
    SCOPED_TRACE(alterarNoLote ? "a kept row changed in the batch" : "rows added only");
    app::TTabelaMemoria t;
    t.Campos.push_back({"NUM", TTipoCampo::ftInteiro, 0, "", 0, true, false});
    t.Campos.push_back({"VALOR", TTipoCampo::ftMoeda, 0, "", 0, true, false});
    t.Campos.push_back({"MOSTRAR", TTipoCampo::ftInteiro, 0, "", 0, true, false});
    t.NomeCampoIndice = "NUM";
    t.CriarVazia();
    t.DefinirFiltro("MOSTRAR=1");
    const auto incluir = [&](int num, double valor, int mostrar) {
      t.Incluir();
      t.DefinirValor("NUM", num);
      t.DefinirValor("VALOR", valor);
      t.DefinirValor("MOSTRAR", mostrar);
      t.Gravar();
    };
    incluir(50, 5.0, 1);  // kept before the batch
    t.IniciarLote();
    incluir(40, 4.0, 1);
    incluir(30, 3.0, 0);
    // The footer asks while the batch runs.
    EXPECT_DOUBLE_EQ(t.Soma("VALOR").toDouble(), 9.0);
    EXPECT_EQ(t.Minimo("NUM").toInt(), 40);
    incluir(20, 2.25, 1);
    incluir(60, 6.5, 0);
    incluir(10, 1.0, 1);
    if (alterarNoLote) t.AlterarLinha(0, [&] { t.DefinirValor("MOSTRAR", 0); });  // NUM 50
    t.ConcluirLote();
    std::vector<int> visao;
    for (int i = 0; i < t.Contagem(); ++i) visao.push_back(t.ValorNaVisao(i, "NUM").toInt());
    const std::vector<int> esperada = alterarNoLote ? std::vector<int>{10, 20, 40} : std::vector<int>{10, 20, 40, 50};
    EXPECT_EQ(visao, esperada);
    const auto totais = [&] {
      return std::vector<double>{t.Soma("VALOR").toDouble(), static_cast<double>(t.ContarNaoNulos("VALOR")),
                                 t.Minimo("NUM").toDouble(), t.Maximo("NUM").toDouble(),
                                 t.Maximo("VALOR").toDouble()};
    };
    const std::vector<double> depoisDoLote = totais();
    EXPECT_EQ(depoisDoLote, (alterarNoLote ? std::vector<double>{7.25, 3, 10, 40, 4.0}
                                           : std::vector<double>{12.25, 4, 10, 50, 5.0}));
    t.DefinirFiltro("MOSTRAR=1");  // the whole list judged again
    EXPECT_EQ(totais(), depoisDoLote);
    EXPECT_EQ(t.Contagem(), static_cast<int>(esperada.size()));
  }
}

// The view follows the index field: blanks first, whole numbers as numbers (negative, past
// 32 bits), texts as texts, rows of equal keys in the order they came; a batch's end orders
// as a list built again does.
TEST(dmNFE, VisaoNaOrdemDoCampoIndice) {
  using app::TTipoCampo;
  struct Caso {
    TTipoCampo tipo;
    std::vector<QVariant> chaves;  // in the order the rows come; row i carries ORDEM i
    std::vector<int> ordem;        // the ORDEM of the rows as the view shows them
  };
  const std::vector<Caso> casos = {
      {TTipoCampo::ftInteiro,
       {7, QVariant(), -3, 5000000000LL, 7, 0, QVariant(), -5000000000LL, 12},
       {1, 6, 7, 2, 5, 0, 4, 8, 3}},
      {TTipoCampo::ftTexto, {"b", QVariant(), "B", "a", "b", "10", "9"}, {1, 5, 6, 2, 3, 0, 4}},
  };
  for (const auto& c : casos) {
    for (const bool emLote : {false, true}) {
      SCOPED_TRACE(std::string(c.tipo == TTipoCampo::ftInteiro ? "numbers" : "texts") + (emLote ? ", batch" : ""));
      app::TTabelaMemoria t;
      t.Campos.push_back({"CHAVE", c.tipo, 0, "", 0, true, false});
      t.Campos.push_back({"ORDEM", TTipoCampo::ftInteiro, 0, "", 0, true, false});
      t.NomeCampoIndice = "CHAVE";
      t.CriarVazia();
      if (emLote) t.IniciarLote();
      for (std::size_t i = 0; i < c.chaves.size(); ++i) {
        t.Incluir();
        t.DefinirValor("CHAVE", c.chaves[i]);
        t.DefinirValor("ORDEM", static_cast<int>(i));
        t.Gravar();
      }
      if (emLote) t.ConcluirLote();
      std::vector<int> ordem;
      for (int i = 0; i < t.Contagem(); ++i) ordem.push_back(t.ValorNaVisao(i, "ORDEM").toInt());
      EXPECT_EQ(ordem, c.ordem);
      // The same rows walked in the order they were kept, the filtered ones left out.
      const auto guardadas = [&t] {
        std::vector<int> r;
        for (const int p : t.PosicoesNaOrdemGuardada()) r.push_back(t.ValorNaVisao(p, "ORDEM").toInt());
        return r;
      };
      std::vector<int> todas(c.chaves.size());
      std::iota(todas.begin(), todas.end(), 0);
      EXPECT_EQ(guardadas(), todas);
      t.DefinirFiltro("ORDEM=2");
      EXPECT_EQ(guardadas(), std::vector<int>{2});
    }
  }
}

// A field set by its index is set as by its name; an index of no field is refused.
TEST(dmNFE, ValorDefinidoPeloIndiceDoCampo) {
  app::TTabelaMemoria t;
  t.Campos.push_back({"NOME", app::TTipoCampo::ftTexto, 3, "", 0, true, false});
  t.CriarVazia();
  t.Incluir();
  t.DefinirValor(0, QString("abcdef"));
  EXPECT_THROW(t.DefinirValor(1, 7), core::Exception);
  EXPECT_THROW(t.DefinirValor(-1, 7), core::Exception);
  t.Gravar();
  EXPECT_EQ(t.Texto("NOME"), "abc");  // cut to the field's size, as by name
}

// The load's key index against a plain map: keys added past several growths of its index,
// found with their values, erased (the last entry moving into the hole), cleared and filled
// again from its arena; keys that differ in one letter, or only in length, stay apart.
TEST(MapaDeChaves, ComoUmMapaComumAoCrescerApagarELimpar) {
  app::TMapaDeChaves<std::pmr::vector<int>> mapa;
  std::map<std::string, std::vector<int>> referencia;
  const auto chave = [](int i) {
    std::string c = "3519" + std::to_string(1000000 + i) + "ABC";
    return i % 3 == 0 ? c + "0" : c;
  };
  const auto conferir = [&] {
    ASSERT_EQ(mapa.size(), referencia.size());
    for (const auto& [c, v] : referencia) {
      const auto it = mapa.find(c);
      ASSERT_NE(it, mapa.end()) << c;
      EXPECT_EQ(std::vector<int>(it->second.begin(), it->second.end()), v) << c;
    }
    std::size_t vistos = 0;
    for (const auto& [c, v] : mapa) vistos += referencia.count(std::string(c));
    EXPECT_EQ(vistos, referencia.size());
  };
  for (int volta = 0; volta < 2; ++volta) {
    SCOPED_TRACE(volta == 0 ? "first fill" : "after clear");
    for (int i = 0; i < 5000; ++i) {
      mapa[chave(i)].push_back(i);
      referencia[chave(i)].push_back(i);
      if (i % 7 == 0) {
        mapa[chave(i / 2)].push_back(-i);
        referencia[chave(i / 2)].push_back(-i);
      }
    }
    conferir();
    EXPECT_FALSE(mapa.contains("3519100000ABC"));
    EXPECT_FALSE(mapa.contains(chave(1) + "X"));
    EXPECT_FALSE(mapa.contains(""));
    for (int i = 0; i < 5000; i += 97) {
      mapa.erase(mapa.find(chave(i)));
      referencia.erase(chave(i));
    }
    conferir();
    EXPECT_TRUE(mapa.try_emplace(chave(0)).second);
    EXPECT_FALSE(mapa.try_emplace(chave(1)).second);
    referencia[chave(0)];
    conferir();
    mapa.clear();
    referencia.clear();
    EXPECT_TRUE(mapa.empty());
    EXPECT_EQ(mapa.find(chave(1)), mapa.end());
  }
}

}  // namespace
}  // namespace fiscorra::test
