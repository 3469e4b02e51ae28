#pragma once
// Helpers for the tests: where the shared schemas and our test data are, running the outside
// tools that check our output, temporary folders, a fixed clock and a pinned time zone.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/DataHora.h"

namespace fiscorra::test {

namespace fs = std::filesystem;

// ../shared beside the project (official schemas, SEFAZ data); may be absent.
fs::path SharedDir();
// tests/ of the source tree; DataDir("core") is tests/core/data.
fs::path TestsDir();
fs::path DataDir(const std::string& pasta);

std::string LerArquivo(const fs::path& p);
void GravarArquivo(const fs::path& p, const std::string& conteudo);
// A UTF-8 text (of characters up to U+FFFF) as a UTF-16 little-endian file holds it, with its
// byte-order mark.
std::string Utf16LE(const std::string& utf8);

// Runs a shell command, captures stdout (and stderr when `juntarErro`), returns the exit code.
int RunCommand(const std::string& comando, std::string* saida = nullptr, bool juntarErro = true);
// Quotes a text for the shell.
std::string Aspas(const std::string& s);
// True when `programa` is on PATH.
bool TemPrograma(const std::string& programa);

// Memory the process holds, in bytes: its resident pages, or, under AddressSanitizer (whose
// quarantine keeps freed blocks resident for a while), the bytes its allocator has live.
std::int64_t MemoriaEmUso();
// CPU time of the calling thread, in seconds: other work on a busy machine (parallel tests)
// does not count.
double SegundosDeCpu();

// A fresh folder under the system temp folder, removed with everything in it at the end.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& nome) const { return path_ / nome; }

private:
  fs::path path_;
};

// Fixes the process clock for the life of the object.
class FixedClock {
public:
  explicit FixedClock(core::TDateTime agora);
  ~FixedClock();
  void Set(core::TDateTime agora) { agora_ = agora; }

private:
  core::TDateTime agora_;
};

// Switches the process to a comma-decimal locale (C and C++ global) for the life of the
// object: number text of ours must not change under the locale the GUI sets.
class LocaleComVirgula {
public:
  LocaleComVirgula();
  ~LocaleComVirgula();
  LocaleComVirgula(const LocaleComVirgula&) = delete;
  LocaleComVirgula& operator=(const LocaleComVirgula&) = delete;

private:
  std::string anterior_;
};

// Pins the TZ environment variable (and tzset) for the life of the object.
class TzScope {
public:
  explicit TzScope(const std::string& tz);
  ~TzScope();

private:
  bool tinha_ = false;
  std::string anterior_;
};

}  // namespace fiscorra::test

// Skips the current test, with a message, when ../shared (or a file in it) is absent.
#define FSC_REQUIRE_SHARED(relativo)                                                     \
  do {                                                                                   \
    if (!std::filesystem::exists(::fiscorra::test::SharedDir() / (relativo)))            \
      GTEST_SKIP() << "shared data not found: " << (::fiscorra::test::SharedDir() / (relativo)); \
  } while (0)

// Skips the current test when an outside checking tool is not installed.
#define FSC_REQUIRE_TOOL(programa)                                                       \
  do {                                                                                   \
    if (!::fiscorra::test::TemPrograma(programa))                                        \
      GTEST_SKIP() << "tool not installed: " << (programa) << " (scripts/setup installs it)"; \
  } while (0)
