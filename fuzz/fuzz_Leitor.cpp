// The generic reader that every answer and document goes through. Groups are cut at nested
// levels with tags taken from the input's choices: a cut group is a piece of its parent that
// starts with its start tag, becomes the level's text, and fields and attributes read from it
// never raise anything but the documented conversion error.
#include <array>

#include "core/FscDFeException.h"
#include "core/fcLeitor.h"
#include "fuzz/Apoio.h"

using namespace fiscorra;

namespace {
constexpr std::array<std::string_view, 12> kTags = {
    "NFe", "infNFe", "det", "prod", "imposto", "ICMS", "protNFe", "infProt", "a", "b", "ide",
    "retConsSitNFe"};
constexpr std::array<std::string_view, 8> kCampos = {"cStat", "xMotivo", "nItem", "vNF",
                                                     "dhEmi", "a", "b", "CNPJ"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::Entrada entrada(dados, tamanho);
  unsigned passos[24];
  for (unsigned& p : passos) p = entrada.Escolha(256);
  core::TLeitor leitor;
  leitor.SetArquivo(std::string(entrada.Resto()));
  int profundidade = 0;
  for (std::size_t i = 0; i + 2 < std::size(passos); i += 3) {
    const int nivel = 1 + static_cast<int>(passos[i] % static_cast<unsigned>(profundidade + 1));
    const std::string_view tag = kTags[passos[i + 1] % kTags.size()];
    const int ocorrencia = static_cast<int>(passos[i + 2] % 4);
    const std::string pai(nivel == 1 ? std::string_view(leitor.Arquivo())
                                     : leitor.TextosPorNivel(nivel - 1));
    const std::string grupo(leitor.ExtrairGrupo(nivel, tag, {}, ocorrencia));
    if (!grupo.empty()) {
      FSC_EXIGIR(pai.find(grupo) != std::string::npos, grupo);
      FSC_EXIGIR(grupo.compare(0, tag.size() + 1, "<" + std::string(tag)) == 0, grupo);
      FSC_EXIGIR(leitor.TextosPorNivel(nivel) == grupo, grupo);
      FSC_EXIGIR(leitor.Grupo() == grupo, grupo);
      profundidade = std::min(nivel, core::TLeitor::kNiveis - 2);
    }
    const auto tipo = static_cast<core::TTipoCampoXml>(
        passos[i] % (static_cast<unsigned>(core::ctDataHoraCompacta) + 1));
    try {
      (void)leitor.LerCampo(tipo, kCampos[passos[i + 1] % kCampos.size()]);
    } catch (const core::EConvertError&) {
    }
    try {
      (void)leitor.LerAtributo(passos[i + 2] % 2 ? "Id" : "nItem");
    } catch (const core::EConvertError&) {  // a reference that is no character
    }
  }
  return 0;
}
