// The NF-e configuration read from any INI text: reading never raises (a refused key is skipped
// and listed in ChavesIgnoradas), and what it saves reads back into a fresh configuration with
// no key skipped and saves the same text again. Secrets are saved sealed with a fresh nonce each
// time, so they are compared opened.
#include <cstdint>
#include <memory>
#include <string>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/Ambiente.h"
#include "fuzz/Apoio.h"
#include "platform/ini/IniMemoria.h"
#include "webservices/componente/FscNFe.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"

using namespace fiscorra;
using platform::TIniMemoria;
using webservices::TConfiguracoesNFe;

namespace {
// The saved text with every sealed value replaced by a mark.
std::string SemSelos(const std::string& salvo) {
  TIniMemoria ini;
  ini.CarregarTexto(salvo);
  for (const std::string& secao : ini.Secoes())
    for (const auto& [chave, valor] : ini.ValoresDaSecao(secao))
      if (webservices::persistencia::ValorProtegido(valor)) ini.GravarTexto(secao, chave, "enc1:*");
  return ini.Texto();
}

// The lines where two saved texts differ, side by side.
std::string Diferencas(const std::string& a, const std::string& b) {
  std::string r;
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    const std::size_t fa = std::min(a.find('\n', i), a.size()), fb = std::min(b.find('\n', j), b.size());
    const std::string_view la = std::string_view(a).substr(std::min(i, a.size()), fa - std::min(i, a.size()));
    const std::string_view lb = std::string_view(b).substr(std::min(j, b.size()), fb - std::min(j, b.size()));
    if (la != lb) r.append(la).append("  <>  ").append(lb).append("\n");
    i = fa + 1;
    j = fb + 1;
  }
  return r;
}

std::string Salvar(const TConfiguracoesNFe& c) {
  TIniMemoria ini;
  c.GuardarIni(ini);
  return ini.Texto();
}

std::string Segredos(const TConfiguracoesNFe& c) {
  return c.Certificados().Senha() + '\n' + c.Certificados().DadosPFX() + '\n' +
         c.WebServices().ProxyPass() + '\n' + c.Geral().CSC() + '\n' + c.RespTec().CSRT;
}

std::string Ignoradas(const TConfiguracoesNFe& c) {
  std::string r;
  for (const std::string& l : c.ChavesIgnoradas()) r += l + '\n';
  return r;
}

// The INI a default configuration saves: every key it reads, in order.
std::vector<std::pair<std::string, std::string>>* chavesPadrao = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::PastasTemporarias();
  TIniMemoria padrao;
  TConfiguracoesNFe().GuardarIni(padrao);
  chavesPadrao = new std::vector<std::pair<std::string, std::string>>;
  for (const std::string& secao : padrao.Secoes())
    for (const std::string& chave : padrao.ChavesDaSecao(secao))
      chavesPadrao->emplace_back(secao, chave);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::Entrada entrada(dados, tamanho);
  const unsigned escolha = entrada.Escolha(4);
  TIniMemoria ini;
  if (escolha % 2 == 0) {
    ini.CarregarTexto(entrada.Resto());
  } else {
    // Each line of the input is the value of the next key the configuration reads, so values
    // reach every key without the fuzzer having to spell its name.
    std::string_view resto = entrada.Resto();
    for (const auto& [secao, chave] : *chavesPadrao) {
      if (resto.empty()) break;
      const std::size_t fim = std::min(resto.find('\n'), resto.size());
      try {
        ini.GravarTexto(secao, chave, resto.substr(0, fim));
      } catch (const std::invalid_argument&) {
      }
      resto.remove_prefix(std::min(fim + 1, resto.size()));
    }
  }
  // Free-standing, or owned by the component, which passes certificate, back-end and transport
  // settings on to its security facade as they are read.
  std::unique_ptr<webservices::TFscNFe> dono1, dono2;
  std::unique_ptr<TConfiguracoesNFe> livre1, livre2;
  if (escolha / 2 == 0) {
    livre1 = std::make_unique<TConfiguracoesNFe>();
    livre2 = std::make_unique<TConfiguracoesNFe>();
  } else {
    dono1 = std::make_unique<webservices::TFscNFe>();
    dono2 = std::make_unique<webservices::TFscNFe>();
  }
  TConfiguracoesNFe& lida = livre1 ? *livre1 : dono1->Configuracoes();
  TConfiguracoesNFe& outra = livre2 ? *livre2 : dono2->Configuracoes();
  lida.RecuperarIni(ini);
  const std::string salvo = Salvar(lida);

  TIniMemoria relido;
  relido.CarregarTexto(salvo);
  outra.RecuperarIni(relido);
  FSC_EXIGIR(outra.ChavesIgnoradas().empty(), Ignoradas(outra) + salvo);
  const std::string deNovo = Salvar(outra);
  FSC_EXIGIR(SemSelos(deNovo) == SemSelos(salvo), Diferencas(SemSelos(salvo), SemSelos(deNovo)));
  FSC_EXIGIR(Segredos(outra) == Segredos(lida));
  return 0;
}
