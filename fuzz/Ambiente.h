#pragma once
// A fresh temporary folder as the user's home, data, configuration and program folder, for
// targets whose objects may write files (the secrets' key, default storage folders). The working
// folder is left alone: libFuzzer's corpus and artifact paths may be relative to it. The folder
// is removed when the run ends normally.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fiscorra::fuzz {

inline void PastasTemporarias() {
  const char* base = std::getenv("TMPDIR");
  std::string modelo = std::string(base && *base ? base : "/tmp") + "/fsc-fuzz-XXXXXX";
  if (!::mkdtemp(modelo.data())) std::abort();
  static std::string pasta = modelo;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(pasta, ec);
  });
  for (const char* variavel : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                               "FISCORRA_HOME"})
    ::setenv(variavel, modelo.c_str(), 1);
}

}  // namespace fiscorra::fuzz
