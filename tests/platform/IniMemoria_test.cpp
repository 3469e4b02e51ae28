#include "platform/ini/IniMemoria.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>

#include "tests/support/TestSupport.h"

namespace fiscorra::platform {
namespace {

using test::TempDir;

// A hand-edited file: comments, odd spacing, CR LF and LF mixed, a byte-order mark, a key
// before any section (reported), a repeated section and key, a line without "=".
constexpr const char* kTextoReal =
    "\xEF\xBB\xBF"
    "orfa=ignorada\r\n"
    "; comentario no topo\r\n"
    "\r\n"
    "[NFe_SP_P]\r\n"
    "  NfeStatusServico_4.00   =   https://sp.example/status4  \r\n"
    "NfeAutorizacao_4.00=https://sp.example/aut?a=1&b=2\n"
    "\t; comentario recuado\n"
    "linha sem igual\n"
    "Usar=\n"
    "  [ NFe_AC_P ]  \n"
    "Usar=NFe_SVRS_P\r"
    "USAR=repetida\r\n"
    "[nfe_sp_p]\n"
    "Extra=1\n";

TEST(IniMemoria, LeTextoRealComComentariosEspacosEQuebrasMistas) {
  TIniMemoria ini;
  ini.CarregarTexto(kTextoReal);
  EXPECT_EQ(ini.Secoes(), (std::vector<std::string>{"NFe_SP_P", "NFe_AC_P"}));
  EXPECT_EQ(ini.LerTexto("NFe_SP_P", "NfeStatusServico_4.00", "x"), "https://sp.example/status4");
  // Only the first "=" splits: the rest belongs to the value.
  EXPECT_EQ(ini.LerTexto("NFe_SP_P", "NfeAutorizacao_4.00", ""), "https://sp.example/aut?a=1&b=2");
  EXPECT_TRUE(ini.ExisteChave("NFe_SP_P", "Usar"));
  EXPECT_EQ(ini.LerTexto("NFe_SP_P", "Usar", "padrao"), "");
  // The repeated section continues the first; the repeated key keeps its first value.
  EXPECT_EQ(ini.ChavesDaSecao("NFe_SP_P"),
            (std::vector<std::string>{"NfeStatusServico_4.00", "NfeAutorizacao_4.00", "Usar",
                                      "Extra"}));
  EXPECT_EQ(ini.LerTexto("NFe_AC_P", "Usar", ""), "NFe_SVRS_P");
  EXPECT_EQ(ini.ChavesDaSecao("NFe_AC_P").size(), 1u);
  EXPECT_FALSE(ini.ExisteChave("NFe_SP_P", "linha sem igual"));
  EXPECT_FALSE(ini.ExisteChave("NFe_SP_P", "orfa"));
  // The key before any section belongs to none: not read, and said so; comments are no keys.
  EXPECT_EQ(ini.ErrosDeLeitura(),
            (std::vector<std::string>{
                "linha 1: linha fora de qualquer seção: orfa=ignorada; não foi lida"}));
}

// A section header without its "]" is reported with its line; the keys under it belong to no
// section that can be told, so they are not read (nor put into the section before it), and
// reading goes on at the next section.
TEST(IniMemoria, CabecalhoQuebradoRelatadoESuasChavesNaoVaoParaOutraSecao) {
  TIniMemoria ini;
  ini.CarregarTexto("[DFe]\nUF=RJ\n[NFe\r\nTimeout=9000\n[Email]\nHost=h\n");
  ASSERT_EQ(ini.ErrosDeLeitura().size(), 1u);
  EXPECT_EQ(ini.ErrosDeLeitura()[0],
            "linha 3: cabeçalho de seção sem \"]\": [NFe; as chaves que o seguem, até a próxima "
            "seção, não foram lidas");
  EXPECT_EQ(ini.Secoes(), (std::vector<std::string>{"DFe", "Email"}));
  EXPECT_EQ(ini.ChavesDaSecao("DFe"), (std::vector<std::string>{"UF"}));
  EXPECT_EQ(ini.LerTexto("Email", "Host", ""), "h");
  ini.CarregarTexto("[DFe]\nUF=RJ\n");
  EXPECT_TRUE(ini.ErrosDeLeitura().empty());
}

TEST(IniMemoria, NomesSemCaixaGuardamAGrafiaOriginal) {
  TIniMemoria ini;
  ini.CarregarTexto("[NFe_SP_H]\nNfeAutorizacao_4.00=a\n");
  EXPECT_TRUE(ini.ExisteSecao("nfe_sp_h"));
  EXPECT_TRUE(ini.ExisteSecao("NFE_SP_H"));
  EXPECT_FALSE(ini.ExisteSecao("NFe_SP_P"));
  EXPECT_EQ(ini.LerTexto("NFE_sp_h", "NFEAUTORIZACAO_4.00", ""), "a");
  ini.GravarTexto("nfe_sp_h", "nfeautorizacao_4.00", "b");  // replaces in place
  EXPECT_EQ(ini.Texto(), "[NFe_SP_H]\r\nNfeAutorizacao_4.00=b\r\n");
}

TEST(IniMemoria, OrdemDeSecoesEChavesMantidaAoGravar) {
  TIniMemoria ini;
  ini.GravarTexto("Zeta", "b", "1");
  ini.GravarTexto("Alfa", "z", "2");
  ini.GravarTexto("Zeta", "a", "3");
  ini.GravarTexto("Alfa", "y", "4");
  EXPECT_EQ(ini.Texto(), "[Zeta]\r\nb=1\r\na=3\r\n\r\n[Alfa]\r\nz=2\r\ny=4\r\n");
  TIniMemoria outra;
  outra.CarregarTexto(ini.Texto());
  EXPECT_EQ(outra.Texto(), ini.Texto());
  EXPECT_EQ(outra.ValoresDaSecao("alfa"),
            (std::vector<std::pair<std::string, std::string>>{{"z", "2"}, {"y", "4"}}));
}

TEST(IniMemoria, InteirosEBooleanos) {
  TIniMemoria ini;
  ini.CarregarTexto(
      "[S]\ndec= 42 \nneg=-7\nhex=0x1F\nHEX=0XfF\nmais=+5\nvazio=\ntexto=12a\nenorme=99999999999999999999\n"
      "hexneg=0x-1\nsohx=0x\nzero=0\num=1\ndois=2\n");
  struct Caso {
    const char* chave;
    std::int64_t esperado;
  };
  for (const Caso& c : {Caso{"dec", 42}, Caso{"neg", -7}, Caso{"hex", 31}, Caso{"mais", 5},
                        Caso{"vazio", -1}, Caso{"texto", -1}, Caso{"enorme", -1},
                        Caso{"hexneg", -1}, Caso{"sohx", -1}, Caso{"falta", -1}})
    EXPECT_EQ(ini.LerInteiro("S", c.chave, -1), c.esperado) << c.chave;
  EXPECT_FALSE(ini.LerBooleano("S", "zero", true));
  EXPECT_TRUE(ini.LerBooleano("S", "um", false));
  EXPECT_TRUE(ini.LerBooleano("S", "dois", false));
  EXPECT_TRUE(ini.LerBooleano("S", "falta", true));
  EXPECT_FALSE(ini.LerBooleano("S", "texto", false));

  ini.GravarInteiro("T", "n", -123456789012LL);
  ini.GravarBooleano("T", "b", true);
  ini.GravarBooleano("T", "c", false);
  EXPECT_EQ(ini.LerTexto("T", "n", ""), "-123456789012");
  EXPECT_EQ(ini.LerTexto("T", "b", ""), "1");
  EXPECT_EQ(ini.LerTexto("T", "c", ""), "0");
}

TEST(IniMemoria, RecusaNomesEValoresQueNaoVoltariamIguais) {
  TIniMemoria ini;
  EXPECT_THROW(ini.GravarTexto("S", "k", "linha1\r\n[Injetada]\r\nx=1"), std::invalid_argument);
  EXPECT_THROW(ini.GravarTexto("S", "a=b", "1"), std::invalid_argument);
  EXPECT_THROW(ini.GravarTexto("S", ";k", "1"), std::invalid_argument);
  EXPECT_THROW(ini.GravarTexto("S]", "k", "1"), std::invalid_argument);
  EXPECT_THROW(ini.GravarTexto("", "k", "1"), std::invalid_argument);
  EXPECT_THROW(ini.GravarTexto("S", " k", "1"), std::invalid_argument);
  EXPECT_TRUE(ini.Secoes().empty());
}

TEST(IniMemoria, ApagarSecaoEChave) {
  TIniMemoria ini;
  ini.CarregarTexto("[A]\nx=1\ny=2\nz=3\n[B]\nw=4\n[C]\nv=5\n");
  ini.ApagarChave("a", "Y");
  EXPECT_EQ(ini.ChavesDaSecao("A"), (std::vector<std::string>{"x", "z"}));
  EXPECT_EQ(ini.LerTexto("A", "z", ""), "3");
  ini.ApagarSecao("b");
  EXPECT_EQ(ini.Secoes(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(ini.LerTexto("C", "v", ""), "5");
  ini.GravarTexto("B", "w", "6");
  EXPECT_EQ(ini.Secoes(), (std::vector<std::string>{"A", "C", "B"}));
  ini.Limpar();
  EXPECT_FALSE(ini.ExisteSecao("A"));
}

TEST(IniMemoria, ArquivoGravadoPorTrocaAtomicaELidoDeVolta) {
  TempDir dir;
  const std::string nome = (dir / "conf.ini").string();
  TIniMemoria semArquivo(nome);  // missing file: empty, name kept
  EXPECT_TRUE(semArquivo.Secoes().empty());
  EXPECT_EQ(semArquivo.NomeArquivo(), nome);
  semArquivo.GravarTexto("DFe", "UF", "RJ");
  semArquivo.Salvar();

  struct stat st {};
  ASSERT_EQ(::stat(nome.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // new file: owner only
  ASSERT_EQ(::chmod(nome.c_str(), 0640), 0);

  TIniMemoria lido(nome);
  EXPECT_EQ(lido.LerTexto("dfe", "uf", ""), "RJ");
  lido.GravarTexto("DFe", "UF", "SP");
  lido.SalvarArquivo(nome);
  ASSERT_EQ(::stat(nome.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // replaced file keeps its permissions
  EXPECT_EQ(test::LerArquivo(nome), "[DFe]\r\nUF=SP\r\n");
  // No temporary file left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);

  EXPECT_THROW(lido.SalvarArquivo((dir / "nao-existe" / "x.ini").string()), std::runtime_error);
  EXPECT_THROW(lido.CarregarArquivo((dir / "nao-existe.ini").string()), std::runtime_error);
  EXPECT_EQ(lido.LerTexto("DFe", "UF", ""), "SP");  // a failed load keeps the content
}

}  // namespace
}  // namespace fiscorra::platform

namespace {

// Every value without a line break reads back from the text form exactly as written, blanks at
// its ends and quotes included; a hand-typed value in double quotes loses that one pair.
TEST(IniMemoriaAspas, ValoresVoltamComoForamGravados) {
  const std::string valores[] = {" | ",  "  a", "a  ", "\tx\t", "\"q\"", "\"", "\"\"", "a\"b\"",
                                 "\" a \"", "", "=", "x = y", "\"\"\"", " \"q\" "};
  fiscorra::platform::TIniMemoria ini;
  for (std::size_t i = 0; i < std::size(valores); ++i)
    ini.GravarTexto("S", "K" + std::to_string(i), valores[i]);
  fiscorra::platform::TIniMemoria relido;
  relido.CarregarTexto(ini.Texto());
  for (std::size_t i = 0; i < std::size(valores); ++i)
    EXPECT_EQ(relido.LerTexto("S", "K" + std::to_string(i), "?"), valores[i]) << i;
  // Values without blanks at their ends or surrounding quotes are written as they are.
  ini.Limpar();
  ini.GravarTexto("S", "K", "a b");
  EXPECT_EQ(ini.Texto(), "[S]\r\nK=a b\r\n");

  relido.CarregarTexto("[S]\nA=\"  x  \"\nB=  \"y\"  \nC=\"z\nD=\"\"\n");
  EXPECT_EQ(relido.LerTexto("S", "A", "?"), "  x  ");
  EXPECT_EQ(relido.LerTexto("S", "B", "?"), "y");
  EXPECT_EQ(relido.LerTexto("S", "C", "?"), "\"z");
  EXPECT_EQ(relido.LerTexto("S", "D", "?"), "");
}

}  // namespace
