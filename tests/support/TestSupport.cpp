/*
 * Test helpers for paths fixed at build time, whole-file reading and writing, shell commands with
 * captured output, process memory and thread CPU time. TempDir, FixedClock, LocaleComVirgula and
 * TzScope change process-wide state in their constructors and undo it in their destructors. They
 * must therefore be destroyed in reverse order of creation, and two live objects of the same kind
 * interfere.
 */
#include "tests/support/TestSupport.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <locale>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "core/Texto.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, and Clang reports the sanitizer through __has_feature;
// otherwise the flag is 0.
#define FSC_TESTE_COM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FSC_TESTE_COM_ASAN 1
#endif
#endif
#ifndef FSC_TESTE_COM_ASAN
#define FSC_TESTE_COM_ASAN 0
#endif
#if FSC_TESTE_COM_ASAN
// The sanitizer runtime's count of live heap bytes.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace fiscorra::test {

fs::path SharedDir() { return fs::path(FSC_SHARED_DIR); }
fs::path TestsDir() { return fs::path(FSC_TESTS_DIR); }
fs::path DataDir(const std::string& pasta) { return TestsDir() / pasta / "data"; }

std::string LerArquivo(const fs::path& p) {
  // Binary mode, so bytes come back without newline translation.
  std::ifstream f(p, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void GravarArquivo(const fs::path& p, const std::string& conteudo) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + p.string());
  f << conteudo;
}

std::string Utf16LE(const std::string& utf8) {
  std::string r = "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size();) {
    // Only the low 16 bits of each code point are written, low byte first: "é" (U+00E9) becomes E9
    // 00.
    const char32_t c = core::Utf8Proximo(utf8, i);
    r += static_cast<char>(c & 0xFF);
    r += static_cast<char>((c >> 8) & 0xFF);
  }
  return r;
}

std::int64_t MemoriaEmUso() {
#if FSC_TESTE_COM_ASAN
  return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  // statm lists sizes in pages, total then resident; an unreadable file leaves both 0.
  std::ifstream statm("/proc/self/statm");
  std::int64_t total = 0, residentes = 0;
  statm >> total >> residentes;
  return residentes * sysconf(_SC_PAGESIZE);
#endif
}

double SegundosDeCpu() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string Aspas(const std::string& s) {
  std::string r = "'";
  for (char c : s) {
    // A quote cannot appear inside single quotes, so it closes the quoting, adds an escaped quote
    // and reopens it: it's becomes 'it'\''s'.
    if (c == '\'')
      r += "'\\''";
    else
      r += c;
  }
  return r + "'";
}

int RunCommand(const std::string& comando, std::string* saida, bool juntarErro) {
  const std::string cmd = comando + (juntarErro ? " 2>&1" : "");
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int st = pclose(p);
  if (saida) *saida = out;
  // -1 also when the shell was killed by a signal, so a crash never reads as exit code 0.
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool TemPrograma(const std::string& programa) {
  return RunCommand("command -v " + Aspas(programa) + " >/dev/null") == 0;
}

TempDir::TempDir() {
  std::random_device rd;
  // create_directory returns false when the random name already exists, so up to 100 names are
  // tried before giving up.
  for (int i = 0; i < 100; ++i) {
    auto p = fs::temp_directory_path() / ("fiscorra-test-" + std::to_string(rd()));
    if (fs::create_directory(p)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  fs::remove_all(path_, ec);
}

FixedClock::FixedClock(core::TDateTime agora) : agora_(agora) {
  // The lambda captures `this`, so Set changes what the clock reports. The object must outlive
  // every use of the clock until the destructor clears the hook.
  core::DefinirRelogio([this] { return agora_; });
}
FixedClock::~FixedClock() { core::DefinirRelogio(nullptr); }

namespace {
struct Virgula : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};
}  // namespace

LocaleComVirgula::LocaleComVirgula() : anterior_(std::setlocale(LC_ALL, nullptr)) {
  // If neither locale is installed, the C locale stays as it was, while the C++ global below still
  // uses a comma.
  if (!std::setlocale(LC_ALL, "pt_BR.UTF-8")) std::setlocale(LC_ALL, "de_DE.UTF-8");
  // The std::locale takes ownership of the facet allocated with new.
  std::locale::global(std::locale(std::locale::classic(), new Virgula));
}

LocaleComVirgula::~LocaleComVirgula() {
  std::setlocale(LC_ALL, anterior_.c_str());
  // The C++ global goes back to classic, not to whatever was global before the constructor.
  std::locale::global(std::locale::classic());
}

TzScope::TzScope(const std::string& tz) {
  if (const char* v = std::getenv("TZ")) {
    tinha_ = true;
    anterior_ = v;
  }
  setenv("TZ", tz.c_str(), 1);
  // tzset makes the C library read TZ again; without it, time conversions keep the old zone.
  tzset();
}

TzScope::~TzScope() {
  if (tinha_)
    setenv("TZ", anterior_.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace fiscorra::test
