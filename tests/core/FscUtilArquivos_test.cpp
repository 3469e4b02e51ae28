/*
 * Tests the file helpers of the core utilities against real files in a temporary folder: folder
 * names and the application folder, listing and deleting by a case-insensitive wildcard mask,
 * whole-file and appending writes, creation only under a free name, logging that swallows its
 * errors, and a readable form of control characters. EnvScope sets or clears an environment
 * variable for one scope and puts the earlier state back on destruction. ComLimiteDeTamanho lowers
 * the file-size limit around a callable so that writes fail part-way. Tests that change a folder's
 * permissions give them back before the end, so the folder can still be removed.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra::core;
using fiscorra::test::LerArquivo;
using fiscorra::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Every file gets a one-byte body by default; the mask and ordering tests look only at names and
// times.
void Criar(const fs::path& p, const std::string& conteudo = "x") {
  fiscorra::test::GravarArquivo(p, conteudo);
}

// Copies the list's lines into a vector, so a whole listing compares with a single EXPECT_EQ and
// prints on failure.
std::vector<std::string> Itens(const TStringList& l) { return l.Linhas(); }

// Takes the vector by value and sorts the copy, for listings whose order the call leaves open;
// std::sort compares bytes, so upper case sorts before lower case.
std::vector<std::string> Ordenados(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Restores an environment variable at the end of a test.
class EnvScope {
public:
  // A null valor unsets the variable for the scope, which lets a test check the fallback taken
  // when the variable is absent.
  EnvScope(const char* nome, const char* valor) : nome_(nome) {
    // The comma operator stores the old value and marks that one existed, so the destructor can
    // tell an empty value from no variable at all.
    if (const char* v = std::getenv(nome)) anterior_ = v, tinha_ = true;
    if (valor)
      setenv(nome, valor, 1);
    else
      unsetenv(nome);
  }
  // Scopes end in reverse order, so two nested scopes on the same name still leave the value that
  // was found before the first.
  ~EnvScope() {
    if (tinha_)
      setenv(nome_, anterior_.c_str(), 1);
    else
      unsetenv(nome_);
  }

private:
  // Kept as a pointer, not copied: callers pass string literals, which outlive the scope.
  const char* nome_;
  std::string anterior_;
  bool tinha_ = false;
};

}  // namespace

TEST(FscUtilArquivos, Folders) {
  struct Caso {
    // Rows show spaces trimmed, one slash added only when missing, and blank input staying empty
    // rather than becoming "/".
    std::string entrada, esperado;
  } casos[] = {{" /tmp/a ", "/tmp/a/"}, {"/tmp/a/", "/tmp/a/"}, {"", ""}, {"  ", ""}, {"x", "x/"}};
  for (const auto& c : casos) EXPECT_EQ(PastaComBarra(c.entrada), c.esperado) << c.entrada;

  {
    // FISCORRA_HOME, when set, is taken as the folder as it stands, with the slash added.
    EnvScope casa("FISCORRA_HOME", "/opt/fiscorra");
    EXPECT_EQ(PastaAplicacao(), "/opt/fiscorra/");
  }
  // Otherwise the program's folder when writable, else a folder under the user's data folder.
  TempDir dados;
  // dados is declared before these scopes, so the variables are restored while its folder still
  // exists.
  EnvScope casa("FISCORRA_HOME", nullptr);
  EnvScope xdg("XDG_DATA_HOME", dados.path().c_str());
  // The folder of the running test binary, read through /proc/self/exe, is the first candidate;
  // the test repeats the writability check to know which result to expect.
  const std::string programa = PastaComBarra(fs::read_symlink("/proc/self/exe").parent_path().string());
  const std::string esperado =
      access(programa.c_str(), W_OK) == 0 ? programa : (dados / "fiscorra").string() + "/";
  EXPECT_EQ(PastaAplicacao(), esperado);
  // Whichever folder is chosen must exist afterwards, so the call creates the data subfolder when
  // it falls back to it.
  EXPECT_TRUE(fs::is_directory(esperado));
}

TEST(FscUtilArquivos, ListingByMaskIgnoresCase) {
  TempDir dir;
  Criar(dir / "b.XML");
  Criar(dir / "a.xml");
  Criar(dir / "c.txt");
  Criar(dir / "x..xml");  // names holding ".." are never listed
  Criar(dir / "semext");
  fs::create_directory(dir / "Sub.xml");  // folders whose names match are listed too
  const std::string base = dir.path().string() + "/";

  TStringList l;
  // A stale entry shows that the call clears the list before filling it.
  l.Add("velho");
  // The third argument chooses full paths or bare names. In these calls 2 then 1 orders by name
  // ascending and 2 then 2 descending, ignoring case, which puts Sub.xml after b.XML although 'S'
  // precedes 'a' in byte order. x..xml, c.txt and semext are left out.
  ListarArquivos(base + "*.xml", l, true, 2, 1);
  EXPECT_EQ(Itens(l), (std::vector<std::string>{base + "a.xml", base + "b.XML", base + "Sub.xml"}));
  ListarArquivos(base + "*.XmL", l, false, 2, 2);
  EXPECT_EQ(Itens(l), (std::vector<std::string>{"Sub.xml", "b.XML", "a.xml"}));
  // With 0 as the ordering the order is not checked, hence the sort before comparing.
  ListarArquivos(base + "*.xml", l, false, 0, 1);
  EXPECT_EQ(Ordenados(Itens(l)), (std::vector<std::string>{"Sub.xml", "a.xml", "b.XML"}));

  // Each mask is also fed to ExisteArquivoMascara, which must report a match exactly when the
  // listing is non-empty.
  struct Caso {
    std::string mascara;
    std::vector<std::string> nomes;
  } casos[] = {
      {"?.xml", {"a.xml", "b.XML"}},
      {"A*", {"a.xml"}},
      {"*", {"a.xml", "b.XML", "c.txt", "semext", "Sub.xml"}},
      {"semext.*", {"semext"}},  // "name.*" also matches a name without extension
      {"*.pdf", {}},
  };
  for (const auto& c : casos) {
    ListarArquivos(base + c.mascara, l, false, 2, 1);
    EXPECT_EQ(Itens(l), c.nomes) << c.mascara;
    EXPECT_EQ(ExisteArquivoMascara(base + c.mascara), !c.nomes.empty()) << c.mascara;
  }
  // A folder that does not exist yields an empty list and no exception.
  ListarArquivos(base + "nada/*.xml", l, true, 2, 1);
  EXPECT_EQ(l.Count(), 0);
  EXPECT_FALSE(ExisteArquivoMascara(base + "nada/*.xml"));
}

TEST(FscUtilArquivos, ListingByModificationTime) {
  TempDir dir;
  const auto agora = fs::file_time_type::clock::now();
  const std::pair<const char*, int> arquivos[] = {{"a.xml", 3}, {"b.xml", 1}, {"c.xml", 2}};
  for (const auto& [nome, horas] : arquivos) {
    Criar(dir / nome);
    // Times are set explicitly, hours apart: a at 3 h ago, c at 2 h, b at 1 h. Files written in
    // quick succession could otherwise share a time.
    fs::last_write_time(dir / nome, agora - std::chrono::hours(horas));
  }
  const std::string base = dir.path().string() + "/";
  TStringList l;
  // Ordering 1 sorts by modification time; direction 1 puts the oldest first (a, c, b) and
  // direction 2 the newest first (b, c, a).
  ListarArquivos(base + "*.xml", l, false, 1, 1);
  EXPECT_EQ(Itens(l), (std::vector<std::string>{"a.xml", "c.xml", "b.xml"}));  // oldest first
  ListarArquivos(base + "*.xml", l, true, 1, 2);
  EXPECT_EQ(Itens(l), (std::vector<std::string>{base + "b.xml", base + "c.xml", base + "a.xml"}));
}

TEST(FscUtilArquivos, DeletingByMask) {
  TempDir dir;
  Criar(dir / "a.xml");
  Criar(dir / "B.XML");
  Criar(dir / "c.txt");
  fs::create_directory(dir / "d.xml");
  const std::string base = dir.path().string() + "/";
  // Matching ignores case, so B.XML goes too, while the folder d.xml survives: only files are
  // deleted.
  ApagarArquivos(base + "*.xml", true);
  EXPECT_FALSE(fs::exists(dir / "a.xml"));
  EXPECT_FALSE(fs::exists(dir / "B.XML"));
  EXPECT_TRUE(fs::exists(dir / "c.txt"));
  EXPECT_TRUE(fs::is_directory(dir / "d.xml"));
  ApagarArquivos(base + "nada/*", true);  // nothing to delete: no error
}

// A folder with read and execute but no write permission for its owner makes the unlink fail while
// the file stays listable.
TEST(FscUtilArquivos, FailedDeletionRaisesOnlyWhenAsked) {
  // root ignores the folder's permission bits, so the deletion would succeed and nothing could
  // fail.
  if (geteuid() == 0) GTEST_SKIP() << "running as root: a read-only folder does not stop a deletion";
  TempDir dir;
  const std::string base = dir.path().string() + "/";
  fs::create_directory(dir / "ro");
  Criar(dir / "ro" / "f.xml");
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  // With the second argument false the failure is swallowed; with true the call raises, naming the
  // full path of the file it could not delete.
  EXPECT_NO_THROW(ApagarArquivos(base + "ro/*.xml", false));
  try {
    ApagarArquivos(base + "ro/*.xml", true);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Erro ao apagar: " + base + "ro/f.xml");
  }
  // Write permission is given back so the folder and its file can be removed after the test.
  fs::permissions(dir / "ro", fs::perms::owner_all);
}

TEST(FscUtilArquivos, WritingFiles) {
  TempDir dir;
  const std::string f = (dir / "nota.xml").string();
  // With both flags off the text is written as is, without a line end; with both on it is appended
  // after the old content and followed by CRLF.
  GravarTextoArquivo(f, "<a/>", false, false, false);
  EXPECT_EQ(LerArquivo(f), "<a/>");
  GravarTextoArquivo(f, "linha", true, true, false);
  EXPECT_EQ(LerArquivo(f), "<a/>linha\r\n");
  GravarTextoArquivo(f, "", false, true, false);  // existing file, empty text: untouched
  EXPECT_EQ(LerArquivo(f), "<a/>linha\r\n");
  GravarArquivo(f, "novo");
  EXPECT_EQ(LerArquivo(f), "novo");
  GravarArquivo(f, "");  // empty text never empties an existing file
  EXPECT_EQ(LerArquivo(f), "novo");

  // On a name that does not exist yet, empty text still creates the file, with size 0.
  const std::string vazio = (dir / "vazio.txt").string();
  GravarArquivo(vazio, "");
  EXPECT_TRUE(fs::exists(vazio));
  EXPECT_EQ(fs::file_size(vazio), 0u);

  const std::string fundo = (dir / "x" / "y" / "z.txt").string();
  // Missing parent folders raise unless the last flag is set, in which case the whole chain x/y is
  // created; an empty path with that flag raises nothing.
  EXPECT_THROW(GravarTextoArquivo(fundo, "t", false, false, false), Exception);
  EXPECT_THROW(GravarTextoArquivo(fundo, "t", true, false, false), Exception);
  GravarTextoArquivo(fundo, "t", false, false, true);
  EXPECT_EQ(LerArquivo(fundo), "t");
  EXPECT_NO_THROW(GravarTextoArquivo("", "t", false, false, true));

  // A replacement keeps the file's permissions and writes through a link.
  fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The replacement must end with the mode set just before it, not the mode a freshly created file
  // would get.
  GravarArquivo(f, "de novo");
  EXPECT_EQ(fs::status(f).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(f, dir / "link.xml");
  // Writing through the link replaces the target's content and leaves link.xml a link.
  GravarArquivo((dir / "link.xml").string(), "pelo link");
  EXPECT_TRUE(fs::is_symlink(dir / "link.xml"));
  EXPECT_EQ(LerArquivo(f), "pelo link");
}

// Runs `f` with the process's file-size limit at `bytes` (a full disk for what it writes),
// then puts the limit back.
template <class F>
void ComLimiteDeTamanho(rlim_t bytes, F&& f) {
  // The old limit is read first so the exact soft and hard values can be put back.
  rlimit antes{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &antes), 0);
  // SIGXFSZ is ignored before the limit drops; otherwise crossing the limit would kill the test
  // process instead of making the write return an error.
  const auto sinalAnterior = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limite = antes;
  // Only the soft limit changes and the hard limit stays, so the later setrlimit may raise the
  // soft limit back without privilege.
  limite.rlim_cur = bytes;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limite), 0);
  // The callable runs while the limit is in force; the limit and then the signal disposition are
  // restored after it returns.
  f();
  setrlimit(RLIMIT_FSIZE, &antes);
  std::signal(SIGXFSZ, sinalAnterior);
}

// A write that fails half-way (here: the file-size limit) must leave the previous copy whole
// and no temporary file behind.
TEST(FscUtilArquivos, FailedReplacementKeepsTheOldFile) {
  TempDir dir;
  const std::string f = (dir / "nota.xml").string();
  const std::string original = "<NFe>original</NFe>";
  // The original is small enough to be written before the limit applies.
  GravarArquivo(f, original);

  bool falhou = false;
  ComLimiteDeTamanho(1024, [&] {
    try {
      // 64 KiB against a 1024-byte limit fails well past the start of the write.
      GravarArquivo(f, std::string(64 * 1024, 'x'));
    } catch (const Exception& e) {
      falhou = true;
      // The error message must name the file.
      EXPECT_NE(e.Message().find("nota.xml"), std::string::npos) << e.Message();
    }
  });

  EXPECT_TRUE(falhou);
  EXPECT_EQ(LerArquivo(f), original);
  // Counting every entry in the folder catches a temporary file left under any name; only nota.xml
  // may remain.
  int arquivos = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++arquivos;
  EXPECT_EQ(arquivos, 1);
}

// A new file takes its name only while the name is free: a file there (another writer's, or a
// link) stays as it is, and a write that fails half-way leaves neither the name nor a
// temporary file behind.
TEST(FscUtilArquivos, NewFileNeverTakesAnotherFilesName) {
  TempDir dir;
  const std::string f = (dir / "prova.xml").string();
  // True means the file was created; on a name already taken the call returns false and the
  // existing content is untouched.
  EXPECT_TRUE(GravarArquivoNovo(f, "<a>primeira</a>"));
  EXPECT_EQ(LerArquivo(f), "<a>primeira</a>");
  EXPECT_FALSE(GravarArquivoNovo(f, "<a>segunda</a>"));
  EXPECT_EQ(LerArquivo(f), "<a>primeira</a>");
  const std::string link = (dir / "link.xml").string();
  fs::create_symlink(dir / "nenhum.xml", link);  // dangling: the name is taken all the same
  // A dangling link counts as taken: the call neither follows it nor creates its target.
  EXPECT_FALSE(GravarArquivoNovo(link, "<a/>"));
  EXPECT_FALSE(fs::exists(dir / "nenhum.xml"));

  // A failed write of a new file raises, and the count below shows the name was not left behind.
  ComLimiteDeTamanho(1024, [&] {
    EXPECT_THROW(GravarArquivoNovo((dir / "cheio.xml").string(), std::string(64 * 1024, 'x')),
                 Exception);
  });
  int arquivos = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++arquivos;
  EXPECT_EQ(arquivos, 2);  // prova.xml and the link
}

TEST(FscUtilArquivos, LoggingNeverFails) {
  TempDir dir;
  const std::string log = (dir / "log.txt").string();
  // Each entry ends with CRLF. With the third argument true, control bytes are written as
  // bracketed names; with false the raw byte is kept.
  AnotarLog(log, "primeira", false);
  AnotarLog(log, "\x02" "abc\x03", true);
  AnotarLog(log, "\x02", false);
  EXPECT_EQ(LerArquivo(log), "primeira\r\n[STX]abc[ETX]\r\n\x02\r\n");

  const std::string semPasta = (dir / "nao" / "existe.txt").string();
  // Failures are silent: a missing folder is not created, and an empty path or a folder name
  // writes nothing and raises nothing.
  EXPECT_NO_THROW(AnotarLog(semPasta, "x", true));
  EXPECT_FALSE(fs::exists(semPasta));
  EXPECT_NO_THROW(AnotarLog("", "x", true));
  EXPECT_NO_THROW(AnotarLog(dir.path().string(), "x", false));  // a folder, not a file
}

// Named controls appear as their bracketed names; codes without a name, and characters beyond
// ASCII, appear as their decimal code, so 0x04 gives [4] and 0x7F gives [127]. A UTF-8 sequence
// counts as one character by its code point, while a byte that starts no valid sequence is shown
// by its byte value.
TEST(FscUtilArquivos, ReadableControls) {
  struct Caso {
    std::string entrada, esperado;
  } casos[] = {
      {std::string("\0\x01\x04\x09\x0A\x0D\x1B", 7), "[NUL][SOH][4][TAB][LF][CR][ESC]"},
      {"\x05\x06\x08\x0C\x11\x15\x1C\x1D", "[ENQ][ACK][BS][FF][WAK][NAK][FS][GS]"},
      {"A ~\x7F", "A ~[127]"},
      {"È", "[200]"},        // one character, by its code
      {"\xC8", "[200]"},     // a lone 8-bit byte, by its value
      {"€", "[8364]"},
  };
  for (const auto& c : casos) EXPECT_EQ(TraduzirControles(c.entrada), c.esperado);
}
