// Assembling nfeProc from an NF-e text and a protocol text cut from the input. A false result
// leaves the output empty and says why in alerts; a true one gives the declaration, the
// nfeProc start tag, the NFe element taken as it stands from the NF-e text, the protocol text
// unchanged and the end tag, and the protocol names the key of that NFe (when it has one).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/FscUtil.h"
#include "document/fcProcNFe.h"
#include "fuzz/Apoio.h"

using namespace fiscorra;

namespace {
// The text between the first `abre` and the following `fecha`, or nothing.
std::string Entre(std::string_view t, std::string_view abre, std::string_view fecha) {
  const std::size_t p = t.find(abre);
  if (p == std::string_view::npos) return {};
  const std::size_t f = t.find(fecha, p + abre.size());
  if (f == std::string_view::npos) return {};
  return std::string(t.substr(p + abre.size(), f - p - abre.size()));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::Entrada entrada(dados, tamanho);
  const unsigned modo = entrada.Escolha(2);
  const unsigned corte = entrada.Escolha(256) * 256 + entrada.Escolha(256);
  const std::string_view texto = entrada.Resto();
  // The seeds are processed documents: cutting before their protocol gives a matching pair.
  std::size_t meio = modo == 0 ? texto.find("<protNFe") : corte % (texto.size() + 1);
  if (meio == std::string_view::npos) meio = texto.size() / 2;

  document::TProcNFe proc;
  proc.Versao = "4.00";
  proc.XML_NFe = std::string(texto.substr(0, meio));
  proc.XML_prot = std::string(texto.substr(meio));
  const bool montou = proc.MontarNFeProc();
  const std::string& saida = proc.Gerador.ArquivoFormatoXML;
  if (!montou) {
    FSC_EXIGIR(saida.empty(), saida);
    FSC_EXIGIR(proc.Gerador.ListaDeAlertas.Count() > 0);
    return 0;
  }
  FSC_EXIGIR(proc.Gerador.ListaDeAlertas.Count() == 0);
  const std::string abertura = "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">";
  const std::size_t corpo = saida.find(abertura);
  FSC_EXIGIR(corpo != std::string::npos && saida.compare(0, 5, "<?xml") == 0, saida);
  const std::string fim = proc.XML_prot + "</nfeProc>";
  FSC_EXIGIR(saida.size() >= corpo + abertura.size() + fim.size() &&
                 saida.compare(saida.size() - fim.size(), fim.size(), fim) == 0,
             saida);
  const std::string nfe =
      saida.substr(corpo + abertura.size(), saida.size() - fim.size() - corpo - abertura.size());
  FSC_EXIGIR(nfe.compare(0, 4, "<NFe") == 0 && nfe.size() >= 10 &&
                 nfe.compare(nfe.size() - 6, 6, "</NFe>") == 0,
             nfe);
  FSC_EXIGIR(proc.XML_NFe.find(nfe) != std::string::npos, nfe);
  FSC_EXIGIR(!core::Trim(Entre(proc.XML_prot, "<nProt>", "</nProt>")).empty(), proc.XML_prot);
  // The key of the NFe that was placed, and the one of the protocol.
  const std::size_t aspas = nfe.find("Id=\"NFe"), apostrofo = nfe.find("Id='NFe");
  const std::string chave = core::Trim(aspas <= apostrofo ? Entre(nfe, "Id=\"NFe", "\"")
                                                          : Entre(nfe, "Id='NFe", "'"));
  if (!chave.empty())
    FSC_EXIGIR(core::Trim(Entre(proc.XML_prot, "<chNFe>", "</chNFe>")) == chave,
               chave + " / " + proc.XML_prot);
  return 0;
}
