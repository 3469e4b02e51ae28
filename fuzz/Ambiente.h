#pragma once
// A fresh temporary folder as the user's home, data, configuration and program folder and as
// the working folder, for targets whose objects may write files (keys, storage folders).

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fiscorra::fuzz {

inline void PastasTemporarias() {
  const char* base = std::getenv("TMPDIR");
  std::string modelo = std::string(base && *base ? base : "/tmp") + "/fsc-fuzz-XXXXXX";
  if (!::mkdtemp(modelo.data())) std::abort();
  for (const char* variavel : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                               "FISCORRA_HOME"})
    ::setenv(variavel, modelo.c_str(), 1);
  if (::chdir(modelo.c_str()) != 0) std::abort();
}

}  // namespace fiscorra::fuzz
