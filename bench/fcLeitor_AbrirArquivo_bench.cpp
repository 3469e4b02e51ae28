// TLeitor::AbrirArquivo on a 50 MB file of lone carriage returns (each becomes CR LF), against
// reading the same file into memory, round by round. Prints the time ratio and, each measured in
// a fresh run of this program, the peak memory each one adds as a multiple of the file's size
// (the goal for AbrirArquivo: at most 2). Quick mode: a 1 MB file.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/Arquivos.h"
#include "bench/Bancada.h"
#include "bench/Memoria.h"
#include "bench/PastaTemporaria.h"
#include "core/fcLeitor.h"

namespace {

namespace fs = std::filesystem;
using namespace fiscorra;

std::size_t Tamanho() { return (bench::Rapido() ? 1u : 50u) << 20; }

const std::string& Arquivo() {
  static bench::PastaTemporaria pasta("crs-");
  static const std::string nome = [] {
    const fs::path p = pasta.Caminho() / "crs.xml";
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    const std::string bloco(1 << 20, '\r');
    for (std::size_t n = 0; n < Tamanho(); n += bloco.size()) f.write(bloco.data(), bloco.size());
    if (!f) throw std::runtime_error("cannot write " + p.string());
    return p.string();
  }();
  return nome;
}

std::string Abrir(const std::string& arquivo, std::size_t tamanho) {
  core::TLeitor l;
  l.AbrirArquivo(arquivo);
  return l.Arquivo().size() == 2 * tamanho ? std::string() : "wrong text";
}

void Abertura(bench::Confronto& c) {
  const std::string& arquivo = Arquivo();
  const std::size_t tamanho = Tamanho();
  c.Trabalho("AbrirArquivo", [&arquivo, tamanho] { return Abrir(arquivo, tamanho); });
  c.Trabalho("read into memory", [&arquivo, tamanho] {
    const std::string t = bench::LerArquivo(arquivo);
    return t.size() == tamanho ? std::string() : "wrong size";
  });
  c.Razao("AbrirArquivo / the file read into memory", "AbrirArquivo", "read into memory");
}

// --medir-pico leitor|memoria FILE BYTES: the peak resident bytes the one or the other adds.
int MedirPico(const std::string& quem, const std::string& arquivo, std::size_t tamanho) {
  bench::ZerarPico();
  const double antes = bench::Residente();
  if (quem == "leitor") {
    if (!Abrir(arquivo, tamanho).empty()) return 1;
  } else {
    benchmark::DoNotOptimize(bench::LerArquivo(arquivo));
  }
  std::printf("%.0f\n", bench::Pico() - antes);
  return 0;
}

std::string Pico(bench::Saida& s) {
  const std::string& arquivo = Arquivo();
  const std::size_t tamanho = Tamanho();
  double pico[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    std::vector<double> v(1);
    if (!bench::EmProcessoNovo(std::string("--medir-pico ") + (i == 0 ? "leitor" : "memoria") +
                                   " '" + arquivo + "' " + std::to_string(tamanho),
                               v))
      return "the file was not read in a fresh run";
    pico[i] = v[0];
  }
  const std::string sobre = "peak memory added, over the file's " + std::to_string(tamanho >> 20) + " MiB";
  s.Figura(sobre + ": AbrirArquivo", pico[0] / static_cast<double>(tamanho), 2, "fresh run");
  s.Figura(sobre + ": the file read into memory", pico[1] / static_cast<double>(tamanho),
           bench::kSemMeta, "fresh run");
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--medir-pico")
    return MedirPico(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10));
  namespace bench = fiscorra::bench;
  return bench::Executar(argc, argv, [] {
    bench::Comparar("abrir", Abertura);
    bench::Medir("memoria/abrir", Pico);
  });
}
