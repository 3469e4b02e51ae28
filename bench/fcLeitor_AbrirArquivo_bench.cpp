// TLeitor::AbrirArquivo on a 50 MB file of lone carriage returns (each becomes CR LF), against
// reading the same file into memory. Prints the time ratio and the peak memory each one adds,
// as a multiple of the file's size (the goal for AbrirArquivo: at most 2).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "bench/Razao.h"
#include "core/fcLeitor.h"

namespace {

namespace fs = std::filesystem;
using namespace fiscorra;

constexpr std::size_t kTamanho = 50u << 20;

const std::string& Arquivo() {
  static const std::string nome = [] {
    const fs::path p = fs::temp_directory_path() / "fiscorra-bench-crs.xml";
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    const std::string bloco(1 << 20, '\r');
    for (std::size_t n = 0; n < kTamanho; n += bloco.size()) f.write(bloco.data(), bloco.size());
    return p.string();
  }();
  return nome;
}

std::string LerInteiro(const std::string& nome) {
  std::ifstream f(nome, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A field of /proc/self/status in KiB.
long long StatusKiB(const char* campo) {
  std::ifstream f("/proc/self/status");
  std::string linha;
  while (std::getline(f, linha))
    if (linha.rfind(campo, 0) == 0) return std::stoll(linha.substr(std::string(campo).size()));
  return -1;
}

// How much the resident size peaks above where it was while `f` runs, in bytes (the peak
// mark is reset first).
double PicoAcrescido(const std::function<void()>& f) {
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const long long antes = StatusKiB("VmRSS:");
  f();
  return static_cast<double>(StatusKiB("VmHWM:") - antes) * 1024.0;
}

void BM_AbrirArquivo(benchmark::State& state) {
  bench::Repetir(state, [&] {
    core::TLeitor l;
    l.AbrirArquivo(Arquivo());
    if (l.Arquivo().size() != 2 * kTamanho) state.SkipWithError("wrong text");
  });
}

void BM_LerParaMemoria(benchmark::State& state) {
  bench::Repetir(state, [&] { benchmark::DoNotOptimize(LerInteiro(Arquivo())); });
}

BENCHMARK(BM_AbrirArquivo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LerParaMemoria)->Unit(benchmark::kMillisecond);

void Razoes(const bench::ReporterComRazao& m) {
  const double r = m.Razao("BM_AbrirArquivo", "BM_LerParaMemoria");
  if (r >= 0)
    std::printf("AbrirArquivo / file read into memory = %.2f (CPU time; %s)\n", r,
                m.Faltas("BM_AbrirArquivo", "BM_LerParaMemoria").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Arquivo();
  // Memory first, in a process that has not run anything else yet.
  const double leitor = PicoAcrescido([] {
    core::TLeitor l;
    l.AbrirArquivo(Arquivo());
  });
  const double memoria = PicoAcrescido([] { benchmark::DoNotOptimize(LerInteiro(Arquivo())); });
  // Its texts are larger than any heap block, so each run still maps fresh memory: the page
  // faults show beside the ratio.
  bench::ManterMemoriaLiberada();
  bench::ReporterComRazao reporter(Razoes);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("peak memory added, over the file's %zu MiB: AbrirArquivo %.3f (goal <= 2), "
              "file read into memory %.3f\n",
              kTamanho >> 20, leitor / kTamanho, memoria / kTamanho);
  benchmark::Shutdown();
  std::error_code erro;
  fs::remove(Arquivo(), erro);
  return 0;
}
