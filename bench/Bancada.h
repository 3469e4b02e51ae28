#pragma once
// The rules every benchmark program (bench/*_bench.cpp) follows, in one place:
//
//  - A comparison (Comparar) runs its jobs round by round in one process: each round runs every
//    job once, as a slice of as many runs as make the slice long enough to time, in an order
//    that turns from round to round. A spell of other work on a shared machine then falls on
//    every side of a ratio alike. A ratio is the median, over the rounds, of the ratio of the
//    two jobs' times within each round; times are the process's CPU time (user and system, all
//    its threads), the wall-clock ratio shown beside.
//  - Before the rounds each job runs once untimed: it proves the job works, and the heap then
//    holds what a run needs (the allocator keeps what is freed: ManterMemoriaLiberada), so what
//    is timed is the code, not the system handing out fresh pages. A short job runs once
//    untimed before each of its slices too, so that it does not pay for the caches the job
//    before it left. The page faults a run still takes are shown beside its ratio.
//  - A job that reports an error or throws fails the program: it says which, prints no line of
//    its comparison and exits with status 2, as does a ratio or a measure that is not a
//    positive finite number, or a run that selected no benchmark at all.
//  - A figure with a goal prints the goal and, when above it, "ABOVE THE GOAL"; with
//    --exigir_metas that makes the exit status 1 (for a run on an idle machine).
//
// Options, besides Google Benchmark's own (--benchmark_filter selects comparisons and
// measures by name; --benchmark_repetitions=N runs each N times and pools the rounds):
//   --rapido               quick mode: one round of one run per job (no untimed run first),
//                          on the small sizes each program picks: every job runs and every
//                          line prints, in seconds (CI runs it in the sanitizer build); its
//                          times are not to be judged.
//   --rodadas=N            N rounds per comparison instead of each one's own.
//   --exigir_metas         exit with status 1 when a figure is above its goal.
//   --falhar_trabalho=JOB  the job named JOB ("comparison/job", or the job's name in every
//                          comparison) or the measure named JOB reports an error: proves the
//                          rules above hold. A run in which no job or measure of that name ran
//                          fails too: it proved nothing.
// A program may take options of its own, --name=value (Opcao).

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fiscorra::bench {

// A figure printed without a goal.
inline constexpr double kSemMeta = 0;

struct Opcoes {
  bool rapido = false;
  bool exigirMetas = false;
  int rodadas = 0;  // 0: each comparison's own
  std::string falharTrabalho;
  bool falhaForcada = false;  // a job or measure named by --falhar_trabalho ran (and failed)
  std::map<std::string, std::string> doPrograma;  // --name=value, for Opcao
  std::map<std::string, bool> pedidas;            // the names the program asked for
};

inline Opcoes& OpcoesDaExecucao() {
  static Opcoes o;
  return o;
}

// Quick mode (--rapido): programs register their small sizes.
inline bool Rapido() { return OpcoesDaExecucao().rapido; }

// The value of the program's own option --<nome>=value, empty when not given. Asked while the
// program registers; an option nobody asked for fails the run.
inline std::string Opcao(const std::string& nome) {
  Opcoes& o = OpcoesDaExecucao();
  o.pedidas[nome] = true;
  const auto i = o.doPrograma.find(nome);
  return i == o.doPrograma.end() ? std::string() : i->second;
}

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

// A number as a line shows it: three significant digits at least, never rounded to zero.
inline std::string Numero(double v) {
  char t[32];
  const double a = std::fabs(v);
  if (a >= 100 || a == 0)
    std::snprintf(t, sizeof t, "%.0f", v);
  else if (a >= 0.1)
    std::snprintf(t, sizeof t, "%.2f", v);
  else
    std::snprintf(t, sizeof t, "%.2g", v);
  return t;
}

// A time in seconds with its unit.
inline std::string Duracao(double segundos) {
  if (segundos >= 1) return Numero(segundos) + " s";
  if (segundos >= 1e-3) return Numero(segundos * 1e3) + " ms";
  return Numero(segundos * 1e6) + " us";
}

inline double Mediana(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The lines of one comparison or measure, printed at the end of the run.
class Saida {
 public:
  // "<oQue> = <valor> (goal <= <meta>; <extra>)", "ABOVE THE GOAL" when above it; without a
  // goal (kSemMeta) "<oQue> = <valor> (<extra>)". A value that is not a positive finite number
  // is no figure: the line is not printed and the comparison or measure fails.
  void Figura(const std::string& oQue, double valor, double meta, const std::string& extra) {
    if (!(valor > 0) || !std::isfinite(valor)) {
      Falhar(oQue + ": no figure (" + Numero(valor) + ")");
      return;
    }
    const bool acima = meta != kSemMeta && valor > meta;
    if (acima) ++acimaDaMeta_;
    std::string texto = Numero(valor);
    if (acima && std::strtod(texto.c_str(), nullptr) <= meta) {  // above by less than it shows
      char t[32];
      std::snprintf(t, sizeof t, "%.6g", valor);
      texto = t;
    }
    std::string l = oQue + " = " + texto + " (";
    if (meta != kSemMeta) {
      char m[32];
      std::snprintf(m, sizeof m, "%g", meta);
      l += std::string("goal <= ") + m + (extra.empty() ? "" : "; ");
    }
    l += extra + ")";
    if (acima) l += "  ABOVE THE GOAL";
    linhas_.push_back(std::move(l));
  }
  // A line of its own (a time per item, the sizes measured).
  void Linha(std::string l) { linhas_.push_back(std::move(l)); }
  void Falhar(const std::string& motivo) {
    if (erro_.empty()) erro_ = motivo;
  }
  const std::string& Erro() const { return erro_; }
  int AcimaDaMeta() const { return acimaDaMeta_; }
  const std::vector<std::string>& Linhas() const { return linhas_; }
  void Limpar() {
    linhas_.clear();
    acimaDaMeta_ = 0;
  }

 private:
  std::vector<std::string> linhas_;
  std::string erro_;
  int acimaDaMeta_ = 0;
};

// What the rounds of a comparison measured, for its lines.
class Resultados {
 public:
  struct Rodada {
    std::map<std::string, double> cpu, parede, faltas;  // per run
  };
  // A job's median CPU time per run, in seconds.
  double Tempo(const std::string& trabalho) const { return Mediana(Serie(&Rodada::cpu, trabalho)); }
  // The median over the rounds of a's time over b's in the same round.
  double Razao(const std::string& a, const std::string& b,
               std::map<std::string, double> Rodada::*relogio = &Rodada::cpu) const {
    std::vector<double> r;
    for (const Rodada& x : rodadas_) r.push_back((x.*relogio).at(a) / (x.*relogio).at(b));
    return Mediana(r);
  }
  double Faltas(const std::string& trabalho) const {
    return Mediana(Serie(&Rodada::faltas, trabalho));
  }
  std::size_t Rodadas() const { return rodadas_.size(); }
  void Adicionar(Rodada r) { rodadas_.push_back(std::move(r)); }

 private:
  std::vector<double> Serie(std::map<std::string, double> Rodada::*m,
                            const std::string& trabalho) const {
    std::vector<double> v;
    for (const Rodada& x : rodadas_) v.push_back((x.*m).at(trabalho));
    return v;
  }
  std::vector<Rodada> rodadas_;
};

// The jobs of a comparison and the ratios between them, declared when it is prepared.
class Confronto {
 public:
  // A job: `executar` does its work once and returns an empty text, or what went wrong.
  Confronto& Trabalho(std::string nome, std::function<std::string()> executar) {
    trabalhos_.push_back({std::move(nome), std::move(executar)});
    return *this;
  }
  // "<oQue> = <time of a / time of b>" with its goal (kSemMeta: none).
  Confronto& Razao(std::string oQue, std::string a, std::string b, double meta = kSemMeta,
                   std::string nota = {}) {
    razoes_.push_back({std::move(oQue), std::move(a), std::move(b), meta, std::move(nota)});
    return *this;
  }
  // A line of the program's own from the medians (a time per item), after the ratios.
  Confronto& Linha(std::function<std::string(const Resultados&)> linha) {
    linhas_.push_back(std::move(linha));
    return *this;
  }
  // Rounds when --rodadas does not say (default 9; 1 in quick mode).
  Confronto& Rodadas(int n) {
    rodadas_ = n;
    return *this;
  }

 private:
  friend class Registro;
  struct Job {
    std::string nome;
    std::function<std::string()> executar;
  };
  struct RazaoDef {
    std::string oQue, a, b;
    double meta;
    std::string nota;
  };
  std::vector<Job> trabalhos_;
  std::vector<RazaoDef> razoes_;
  std::vector<std::function<std::string(const Resultados&)>> linhas_;
  int rodadas_ = 9;
};

// A measure (memory, a size): fills its figures into the Saida, or returns what went wrong.
using Medidor = std::function<std::string(Saida&)>;

// One registered comparison or measure: a Google Benchmark benchmark of one iteration.
class Registro {
 public:
  Registro(std::string nome, std::function<void(Confronto&)> preparar)
      : nome_(std::move(nome)), preparar_(std::move(preparar)) {}
  Registro(std::string nome, Medidor medir) : nome_(std::move(nome)), medir_(std::move(medir)) {}

  void Rodar(benchmark::State& state) {
    executado_ = true;
    for (auto _ : state) {
      if (medir_)
        Medir();
      else
        Comparar();
    }
    if (!saida_.Erro().empty()) state.SkipWithError(saida_.Erro().c_str());
  }

  const std::string& Nome() const { return nome_; }
  bool Executado() const { return executado_; }
  const Saida& Relatorio() const { return saida_; }

 private:
  // What a job's slice of `vezes` runs took.
  struct Fatia {
    double cpu = 0, parede = 0, faltas = 0;
    std::string erro;
  };

  static double Relogio(clockid_t c) {
    timespec t{};
    clock_gettime(c, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }

  std::string Executar(const Confronto::Job& j) const {
    const std::string& falhar = OpcoesDaExecucao().falharTrabalho;
    if (!falhar.empty() && (falhar == j.nome || falhar == nome_ + "/" + j.nome)) {
      OpcoesDaExecucao().falhaForcada = true;
      return "failure forced by --falhar_trabalho";
    }
    try {
      return j.executar();
    } catch (const std::exception& e) {
      return std::string("exception: ") + e.what();
    } catch (...) {
      return "exception";
    }
  }

  Fatia Cronometrar(const Confronto::Job& j, long vezes) const {
    Fatia f;
    const long faltas = FaltasDePagina();
    const double parede = Relogio(CLOCK_MONOTONIC), cpu = Relogio(CLOCK_PROCESS_CPUTIME_ID);
    for (long i = 0; i < vezes && f.erro.empty(); ++i) f.erro = Executar(j);
    f.cpu = (Relogio(CLOCK_PROCESS_CPUTIME_ID) - cpu) / static_cast<double>(vezes);
    f.parede = (Relogio(CLOCK_MONOTONIC) - parede) / static_cast<double>(vezes);
    f.faltas = static_cast<double>(FaltasDePagina() - faltas) / static_cast<double>(vezes);
    if (f.erro.empty() && !(f.cpu > 0 && f.parede > 0)) f.erro = "took no measurable time";
    if (!f.erro.empty()) f.erro = j.nome + ": " + f.erro;
    return f;
  }

  void Comparar() {
    Confronto c;
    try {
      preparar_(c);
    } catch (const std::exception& e) {
      saida_.Falhar(std::string("preparing: ") + e.what());
      return;
    }
    for (const auto& r : c.razoes_)
      for (const std::string* t : {&r.a, &r.b})
        if (std::none_of(c.trabalhos_.begin(), c.trabalhos_.end(),
                         [&](const Confronto::Job& j) { return j.nome == *t; }))
          return saida_.Falhar(r.oQue + ": no job named " + *t);
    const Opcoes& o = OpcoesDaExecucao();
    // Once untimed (it works, the heap holds what it needs), then a slice of each job is as
    // many runs as take about 20 ms, so that the clock's cost and resolution do not count. A
    // short job (under 0.1 s) runs once untimed before each slice as well: the job before it
    // left the caches and the heap to its own work, and the first run of a slice would pay
    // for that (twice the time, for appending a 1.4 MB text after libxml2 built a tree). The
    // quick mode times its first and only run.
    std::vector<long> vezes(c.trabalhos_.size(), 1);
    std::vector<bool> aquecer(c.trabalhos_.size(), false);
    for (std::size_t i = 0; i < c.trabalhos_.size() && !o.rapido; ++i) {
      const Fatia f = Cronometrar(c.trabalhos_[i], 1);
      if (!f.erro.empty()) return saida_.Falhar(f.erro);
      if (f.cpu >= 0.1) continue;  // a longer job is one run a slice, from a cold start
      const Fatia g = Cronometrar(c.trabalhos_[i], 1);
      if (!g.erro.empty()) return saida_.Falhar(g.erro);
      vezes[i] = std::clamp(static_cast<long>(std::ceil(0.02 / g.cpu)), 1L, 1000000L);
      aquecer[i] = true;
    }
    const int rodadas = o.rodadas > 0 ? o.rodadas : o.rapido ? 1 : c.rodadas_;
    const std::size_t n = c.trabalhos_.size();
    for (int r = 0; r < rodadas; ++r) {
      Resultados::Rodada rodada;
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = (i + static_cast<std::size_t>(r)) % n;
        if (aquecer[k])
          if (const Fatia a = Cronometrar(c.trabalhos_[k], 1); !a.erro.empty())
            return saida_.Falhar(a.erro);
        const Fatia f = Cronometrar(c.trabalhos_[k], vezes[k]);
        if (!f.erro.empty()) return saida_.Falhar(f.erro);
        const std::string& nome = c.trabalhos_[k].nome;
        rodada.cpu[nome] = f.cpu;
        rodada.parede[nome] = f.parede;
        rodada.faltas[nome] = f.faltas;
      }
      resultados_.Adicionar(std::move(rodada));
    }
    // The lines, from every round so far (--benchmark_repetitions pools them).
    saida_.Limpar();
    std::string tempos;
    for (const auto& j : c.trabalhos_)
      tempos += (tempos.empty() ? "" : ", ") + j.nome + " " + Duracao(resultados_.Tempo(j.nome));
    const std::size_t feitas = resultados_.Rodadas();
    saida_.Linha(nome_ + ": " + tempos + " (CPU time per run, " +
                 (feitas == 1 ? std::string("one round")
                              : "medians of " + std::to_string(feitas) + " interleaved rounds") +
                 ")");
    for (const auto& r : c.razoes_) {
      const double parede = resultados_.Razao(r.a, r.b, &Resultados::Rodada::parede);
      std::string extra = "CPU time; wall " + Numero(parede) + "; page faults per run: " +
                          Numero(resultados_.Faltas(r.a)) + " / " + Numero(resultados_.Faltas(r.b));
      if (!r.nota.empty()) extra = r.nota + "; " + extra;
      saida_.Figura(r.oQue, resultados_.Razao(r.a, r.b), r.meta, extra);
    }
    for (const auto& l : c.linhas_) saida_.Linha(l(resultados_));
  }

  void Medir() {
    saida_.Limpar();
    std::string erro;
    if (OpcoesDaExecucao().falharTrabalho == nome_) {
      OpcoesDaExecucao().falhaForcada = true;
      erro = "failure forced by --falhar_trabalho";
    } else {
      try {
        erro = medir_(saida_);
      } catch (const std::exception& e) {
        erro = std::string("exception: ") + e.what();
      }
    }
    if (!erro.empty()) saida_.Falhar(erro);
  }

  std::string nome_;
  std::function<void(Confronto&)> preparar_;
  Medidor medir_;
  Resultados resultados_;
  Saida saida_;
  bool executado_ = false;
};

inline std::vector<std::unique_ptr<Registro>>& Registros() {
  static std::vector<std::unique_ptr<Registro>> r;
  return r;
}

inline void Registrar(std::unique_ptr<Registro> r) {
  Registro* p = r.get();
  Registros().push_back(std::move(r));
  benchmark::RegisterBenchmark(p->Nome().c_str(), [p](benchmark::State& s) { p->Rodar(s); })
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

// A comparison named `nome`: `preparar` declares its jobs and ratios, and makes what they need
// only when the comparison is selected.
inline void Comparar(std::string nome, std::function<void(Confronto&)> preparar) {
  Registrar(std::make_unique<Registro>(std::move(nome), std::move(preparar)));
}

// A measure named `nome` (memory, sizes), run once.
inline void Medir(std::string nome, Medidor medir) {
  Registrar(std::make_unique<Registro>(std::move(nome), std::move(medir)));
}

// The body of a benchmark program's main: reads the options, sets the allocator up, lets the
// program register its comparisons and measures (`registrar`, which may ask Rapido()), runs
// those selected and prints their lines. Exit status: 2 when a job or a figure failed or
// nothing ran, 1 when --exigir_metas and a figure is above its goal, else 0.
inline int Executar(int argc, char** argv, const std::function<void()>& registrar) {
  Opcoes& o = OpcoesDaExecucao();
  bool listar = false;
  int n = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--exigir_metas")
      o.exigirMetas = true;
    else if (a == "--rapido")
      o.rapido = true;
    else if (a.rfind("--rodadas=", 0) == 0) {
      // A count of rounds, or the run fails: a typo never falls back to a default unseen.
      const char* fim = a.c_str() + a.size();
      const auto [p, erro] = std::from_chars(a.c_str() + 10, fim, o.rodadas);
      if (erro != std::errc() || p != fim || o.rodadas < 1) {
        std::fprintf(stderr, "%s: --rodadas takes a number of rounds (1 or more), not \"%s\"\n", argv[0],
                     a.c_str() + 10);
        return 2;
      }
    }
    else if (a.rfind("--falhar_trabalho=", 0) == 0)
      o.falharTrabalho = a.substr(18);
    else if (a.rfind("--", 0) == 0 && a.rfind("--benchmark_", 0) != 0 &&
             a.find('=') != std::string::npos)
      o.doPrograma[a.substr(2, a.find('=') - 2)] = a.substr(a.find('=') + 1);
    else {
      if (a.rfind("--benchmark_list_tests", 0) == 0 && a != "--benchmark_list_tests=false")
        listar = true;
      argv[n++] = argv[i];
    }
  }
  argc = n;
  ManterMemoriaLiberada();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  registrar();
  for (const auto& [nome, valor] : o.doPrograma)
    if (!o.pedidas.count(nome)) {
      std::fprintf(stderr, "%s: unknown option --%s\n", argv[0], nome.c_str());
      return 2;
    }
  const std::size_t executados = benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (listar) return 0;

  int acima = 0;
  std::vector<std::string> falhas;
  for (const auto& r : Registros()) {
    if (!r->Executado()) continue;
    const Saida& s = r->Relatorio();
    if (!s.Erro().empty()) {
      falhas.push_back(r->Nome() + ": " + s.Erro());
      continue;
    }
    for (const auto& l : s.Linhas()) std::printf("%s\n", l.c_str());
    acima += s.AcimaDaMeta();
  }
  if (executados == 0) falhas.push_back("no benchmark ran (see --benchmark_filter)");
  if (!o.falharTrabalho.empty() && !o.falhaForcada)
    falhas.push_back("--falhar_trabalho=" + o.falharTrabalho +
                     ": no job or measure of that name ran, so no failure was forced");
  for (const auto& f : falhas) std::printf("FAILED %s\n", f.c_str());
  if (!falhas.empty()) return 2;
  if (acima > 0)
    std::printf("%d figure(s) above the goal%s\n", acima,
                o.exigirMetas ? "" : " (--exigir_metas makes that a failure)");
  return o.exigirMetas && acima > 0 ? 1 : 0;
}

}  // namespace fiscorra::bench
