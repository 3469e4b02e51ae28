// The NF-e reader on any text: reading leaves the text it was given unchanged, returns or raises
// only the documented core::Exception family (a text that is no NF-e, a refused element or
// declaration, a missing or unusable Id/versao, a bad item number or day), and never reads more
// items than the text holds det elements, nor more than the layout allows. (What the fields
// read are is promised against libxml2 by fuzz_NFeR_Libxml2.)
#include <string>
#include <string_view>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "document/fcNFe.h"
#include "document/fcNFeR.h"
#include "fuzz/Apoio.h"

using namespace fiscorra;

namespace {
bool CaractereDeNome(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' ||
         b == '-' || b == '.' || b == ':' || b >= 0x80;
}

// Start tags whose local name is "det", with or without a prefix (an upper bound: some may sit
// in comments or never close).
int TagsDet(std::string_view t) {
  int n = 0;
  for (std::size_t p = t.find("det"); p != std::string_view::npos; p = t.find("det", p + 1)) {
    if (p + 3 < t.size() && CaractereDeNome(t[p + 3])) continue;
    std::size_t i = p;
    while (i > 0 && CaractereDeNome(t[i - 1]) && t[i - 1] != ':') --i;
    if (i != p) continue;  // "det" ends a longer name
    if (i > 0 && t[i - 1] == ':') {
      --i;
      while (i > 0 && CaractereDeNome(t[i - 1])) --i;
    }
    if (i > 0 && t[i - 1] == '<') ++n;
  }
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string texto = fuzz::Texto(dados, tamanho);
  document::TNFe nfe;
  document::TNFeR leitor(nfe);
  leitor.Leitor.SetArquivo(texto);
  bool leu = false;
  try {
    leu = leitor.InterpretarXML();
    FSC_EXIGIR(leu);
  } catch (const core::Exception&) {
  }
  // A read document has its key.
  if (leu) FSC_EXIGIR(!core::ApenasDigitos(nfe.infNFe.ID).empty(), nfe.infNFe.ID);
  FSC_EXIGIR(leitor.Leitor.Arquivo() == texto, "the reader changed the text it was given");
  FSC_EXIGIR(nfe.Det.Count() <= TagsDet(texto), std::to_string(nfe.Det.Count()));
  FSC_EXIGIR(nfe.Det.Count() <= document::TNFeR::kMaximoDeItens, std::to_string(nfe.Det.Count()));
  return 0;
}
