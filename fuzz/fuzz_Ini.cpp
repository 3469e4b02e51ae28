// The INI reader on any text: what it loads, written and loaded again, gives the same sections,
// keys and values in the same order, and the same text once more. An entry written from the
// input either is refused (std::invalid_argument) or reads back exactly as written.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/Apoio.h"
#include "platform/ini/IniMemoria.h"

using namespace fiscorra;
using platform::TIniMemoria;

namespace {
void ExigirIguais(const TIniMemoria& a, const TIniMemoria& b, const std::string& texto) {
  FSC_EXIGIR(a.Secoes() == b.Secoes(), texto);
  for (const std::string& s : a.Secoes())
    FSC_EXIGIR(a.ValoresDaSecao(s) == b.ValoresDaSecao(s), s + "\n" + texto);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::Entrada entrada(dados, tamanho);
  const unsigned cortes = entrada.Escolha(256);
  const std::string_view texto = entrada.Resto();

  TIniMemoria ini;
  ini.CarregarTexto(texto);
  const std::string salvo = ini.Texto();
  TIniMemoria relido;
  relido.CarregarTexto(salvo);
  ExigirIguais(ini, relido, salvo);
  FSC_EXIGIR(relido.Texto() == salvo, salvo);
  // Numbers and switches fall back to the default for any value; they never raise.
  for (const std::string& s : relido.Secoes())
    for (const std::string& k : relido.ChavesDaSecao(s)) {
      (void)relido.LerInteiro(s, k, 0);
      (void)relido.LerBooleano(s, k, false);
    }

  // The last bytes of the input as one entry: section, key and value cut at chosen places.
  const std::string_view fim = texto.substr(texto.size() - std::min<std::size_t>(texto.size(), 64));
  const std::size_t a = (cortes & 15u) % (fim.size() + 1);
  const std::size_t b = a + ((cortes >> 4) % (fim.size() - a + 1));
  const std::string secao(fim.substr(0, a)), chave(fim.substr(a, b - a)), valor(fim.substr(b));
  try {
    relido.GravarTexto(secao, chave, valor);
  } catch (const std::invalid_argument&) {
    FSC_EXIGIR(relido.Texto() == salvo, "a refused entry changed the INI");
    return 0;
  }
  FSC_EXIGIR(relido.LerTexto(secao, chave, "\x01") == valor, valor);
  TIniMemoria outra;
  outra.CarregarTexto(relido.Texto());
  ExigirIguais(relido, outra, relido.Texto());
  FSC_EXIGIR(outra.LerTexto(secao, chave, "\x01") == valor, valor);
  return 0;
}
