#pragma once
// What every benchmark program shares: the console output plus, at its end, the program's own
// lines comparing its runs (a time over the reference's, measured in the same run).
//
// Each run's time and counters are kept under the run's name (e.g. "BM_Libxml2/10" or
// "BM_X/5000/iterations:2"). With --benchmark_repetitions the medians stand for the runs.

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fiscorra::bench {

// Which time the comparisons use: CPU time where the work runs on one thread (a busy machine
// then affects both sides alike), wall time where the work waits on files, windows or others.
enum class Relogio { CPU, Real };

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

// The body of a benchmark program's main: reads the benchmark options, runs the selected
// benchmarks and then prints the program's comparison lines. Set-up and clean-up of the
// program's own stay around the call.
inline int Executar(int argc, char** argv, ReporterComRazao::Imprimir imprimir,
                    Relogio relogio = Relogio::CPU) {
  benchmark::Initialize(&argc, argv);
  ReporterComRazao reporter(std::move(imprimir), relogio);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace fiscorra::bench
