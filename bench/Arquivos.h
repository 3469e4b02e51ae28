#pragma once
// Files for the benchmarks: the tests' fixtures read whole, and the reference every folder load
// is held to, the same files' bytes read warm (after the untimed run the page cache holds them):
// what no load can do without.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/FscUtil.h"

#ifndef FSC_TESTS_DIR
#define FSC_TESTS_DIR "tests"
#endif

namespace fiscorra::bench {

// A whole file; raises when it cannot be read (a fixture that is missing is a failure).
inline std::string LerArquivo(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + caminho);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A fixture of the tests (a path under tests/).
inline std::string Fixture(const std::string& relativo) {
  return LerArquivo(std::string(FSC_TESTS_DIR) + "/" + relativo);
}

inline void GravarArquivo(const std::string& caminho, const std::string& texto) {
  std::ofstream f(caminho, std::ios::binary);
  f << texto;
  if (!f) throw std::runtime_error("cannot write " + caminho);
}

// Each file opened, read into a string of its own and closed, as a loader must at least; the
// bytes read in all, or -1 when a file could not be read.
inline long long LerBytes(const std::vector<std::string>& arquivos) {
  long long total = 0;
  for (const std::string& a : arquivos) {
    const int fd = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return -1;
    }
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    const long long lidos = core::LerAte(fd, bytes.data(), bytes.size());
    ::close(fd);
    if (lidos != static_cast<long long>(bytes.size())) return -1;
    total += lidos;
  }
  return total;
}

}  // namespace fiscorra::bench
