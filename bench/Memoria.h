#pragma once
// Memory figures of a benchmark program. Each is taken in a fresh run of the program itself
// (a fork would inherit the heap of the benchmarks before it and reuse it unseen), with the
// allocator as every program has it: the resident size, its peak and what the heap holds.

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace fiscorra::bench {

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in bytes.
inline double StatusBytes(const char* campo) {
  std::ifstream f("/proc/self/status");
  std::string linha;
  const std::string nome(campo);
  while (std::getline(f, linha))
    if (linha.rfind(nome, 0) == 0) return std::stod(linha.substr(nome.size())) * 1024.0;
  return -1;
}

inline double Residente() { return StatusBytes("VmRSS:"); }

// The peak resident size since the last ZerarPico (or the start).
inline double Pico() { return StatusBytes("VmHWM:"); }
inline void ZerarPico() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Bytes the heap has handed out and not got back (blocks of its own and mapped ones).
inline double EmUso() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

// Runs this program again with `argumentos` and reads the numbers it prints on one line.
inline bool EmProcessoNovo(const std::string& argumentos, std::vector<double>& valores) {
  FILE* f = popen(("/proc/" + std::to_string(getpid()) + "/exe " + argumentos).c_str(), "r");
  if (!f) return false;
  for (double& v : valores)
    if (std::fscanf(f, "%lf", &v) != 1) {
      pclose(f);
      return false;
    }
  return pclose(f) == 0;
}

}  // namespace fiscorra::bench
