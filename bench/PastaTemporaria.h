#pragma once
// A folder of the run's own under /tmp, removed with all it holds when it goes (the benchmarks
// write thousands of files there).

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace fiscorra::bench {

class PastaTemporaria {
 public:
  explicit PastaTemporaria(const std::string& nome) {
    std::string modelo = "/tmp/fiscorra-bench-" + nome + "XXXXXX";
    if (::mkdtemp(modelo.data())) caminho_ = modelo;
  }
  ~PastaTemporaria() {
    std::error_code e;
    std::filesystem::remove_all(caminho_, e);
  }
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;
  const std::filesystem::path& Caminho() const { return caminho_; }

 private:
  std::filesystem::path caminho_;
};

}  // namespace fiscorra::bench
