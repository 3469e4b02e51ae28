#pragma once
// What every benchmark program shares: the console output plus, at its end, the program's own
// lines comparing its runs (a time over the reference's, measured in the same run), with the
// page faults each run took beside them.
//
// Each run's time and counters are kept under the run's name (e.g. "BM_Libxml2/10" or
// "BM_X/5000/iterations:2"). With --benchmark_repetitions the medians stand for the runs.
//
// Touching memory the process never used costs tens of microseconds per 4 KB page on a busy
// machine, more than the code under test spends on it. So the allocator keeps what is freed
// (Executar sets it up), and every run repeats its work once before it is timed (Repetir):
// subject and reference then run on the same warm heap, and what is timed is the code. The
// page faults a run still takes are reported beside its ratio.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fiscorra::bench {

// Which time the comparisons use: CPU time where the work runs on one thread (a busy machine
// then affects both sides alike), wall time where the work waits on files, windows or others.
enum class Relogio { CPU, Real };

// Minor and major page faults of the process so far.
inline long FaltasDePagina() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return r.ru_minflt + r.ru_majflt;
}

// The allocator keeps the memory it is given back: blocks up to 32 MB (glibc's largest
// threshold) come from the heap, and the heap's top is never returned to the system.
inline void ManterMemoriaLiberada() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// Runs `trabalho` once untimed, so the heap holds what a run needs, then once per iteration of
// `state`; the counter "faltas" is the page faults per timed run.
template <class Trabalho>
void Repetir(benchmark::State& state, Trabalho&& trabalho) {
  trabalho();
  const long antes = FaltasDePagina();
  for (auto _ : state) trabalho();
  state.counters["faltas"] = benchmark::Counter(static_cast<double>(FaltasDePagina() - antes),
                                                benchmark::Counter::kAvgIterations);
}

class ReporterComRazao : public benchmark::ConsoleReporter {
 public:
  // Prints the program's comparison lines from what was measured.
  using Imprimir = std::function<void(const ReporterComRazao&)>;

  explicit ReporterComRazao(Imprimir imprimir, Relogio relogio = Relogio::CPU)
      : imprimir_(std::move(imprimir)), relogio_(relogio) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      const std::string nome = r.run_name.str();
      tempos_[nome] = relogio_ == Relogio::Real ? r.GetAdjustedRealTime() : r.GetAdjustedCPUTime();
      for (const auto& [contador, c] : r.counters) contadores_[nome + ":" + contador] = c.value;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    if (imprimir_) imprimir_(*this);
  }

  // The time of a run in its benchmark's unit, or -1 if it did not run.
  double Tempo(const std::string& nome) const { return Achar(tempos_, nome); }

  // The time of `a` over the time of `b`, or -1 if either did not run (or `b` took no time).
  double Razao(const std::string& a, const std::string& b) const {
    const double x = Tempo(a), y = Tempo(b);
    return x < 0 || y <= 0 ? -1.0 : x / y;
  }

  // A counter of a run, or -1 if the run did not set it.
  double Contador(const std::string& nome, const std::string& contador) const {
    return Achar(contadores_, nome + ":" + contador);
  }

  // "page faults per run: A / B" for two runs (each -1 when it was not counted).
  std::string Faltas(const std::string& a, const std::string& b) const {
    char t[96];
    std::snprintf(t, sizeof t, "page faults per run: %.0f / %.0f", Contador(a, "faltas"),
                  Contador(b, "faltas"));
    return t;
  }

 private:
  static double Achar(const std::map<std::string, double>& m, const std::string& chave) {
    const auto i = m.find(chave);
    return i == m.end() ? -1.0 : i->second;
  }

  Imprimir imprimir_;
  Relogio relogio_;
  std::map<std::string, double> tempos_;
  std::map<std::string, double> contadores_;
};

// Ratios above their goals in this run (see Meta).
inline int& MetasAcima() {
  static int n = 0;
  return n;
}

// Prints "<what> = <ratio> (goal <= <goal>; <extra>)" and, when the ratio is above the goal,
// says so plainly on the same line and counts it: with --exigir_metas the program then exits
// with status 1 (for a run on an idle machine; a busy one makes ratios drift). A ratio of -1
// (a run missing) prints nothing.
inline void Meta(const std::string& oQue, double razao, double meta, const std::string& extra) {
  if (razao < 0) return;
  const bool acima = razao > meta;
  if (acima) ++MetasAcima();
  std::printf("%s = %.2f (goal <= %g; %s)%s\n", oQue.c_str(), razao, meta, extra.c_str(),
              acima ? "  ABOVE THE GOAL" : "");
}

// The body of a benchmark program's main: sets the allocator up, reads the benchmark options,
// runs the selected benchmarks and then prints the program's comparison lines. Set-up and
// clean-up of the program's own stay around the call. Besides Google Benchmark's options it
// takes --exigir_metas: exit with status 1 when a ratio is above its goal.
inline int Executar(int argc, char** argv, ReporterComRazao::Imprimir imprimir,
                    Relogio relogio = Relogio::CPU) {
  ManterMemoriaLiberada();
  bool exigir = false;
  int n = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--exigir_metas")
      exigir = true;
    else
      argv[n++] = argv[i];
  }
  argc = n;
  benchmark::Initialize(&argc, argv);
  ReporterComRazao reporter(std::move(imprimir), relogio);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (MetasAcima() > 0)
    std::printf("%d ratio(s) above the goal%s\n", MetasAcima(),
                exigir ? "" : " (--exigir_metas makes that a failure)");
  return exigir && MetasAcima() > 0 ? 1 : 0;
}

}  // namespace fiscorra::bench
