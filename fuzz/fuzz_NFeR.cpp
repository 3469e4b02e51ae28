// The NF-e reader on any text: reading leaves the text it was given unchanged, returns or raises
// only the documented core::Exception family (a missing or unusable Id/versao, a bad item
// number or day), and never reads more items than the text holds det elements.
#include <cstdlib>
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

// Start tags named exactly "det" (an upper bound: some may sit in comments or never close).
int TagsDet(std::string_view t) {
  int n = 0;
  for (std::size_t p = t.find("<det"); p != std::string_view::npos; p = t.find("<det", p + 1))
    if (p + 4 >= t.size() || !CaractereDeNome(t[p + 4])) ++n;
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
  if (leu) {
    // A read document has its key, and what was read is text of the input (word for word when
    // no reference or line break had to be undone).
    FSC_EXIGIR(!core::ApenasDigitos(nfe.infNFe.ID).empty(), nfe.infNFe.ID);
    // Markup inside a field (a comment, CDATA, a processing instruction) is not its text
    // either; only a leading declaration is left in.
    const std::size_t instrucao = texto.find("<?");
    const bool literal = texto.find_first_of("&\r") == std::string::npos &&
                         texto.find("<!") == std::string::npos &&
                         (instrucao == std::string::npos ||
                          (texto.find_first_not_of(" \t\n\xEF\xBB\xBF") == instrucao &&
                           texto.find("<?", instrucao + 2) == std::string::npos));
    for (const std::string* lido : {&nfe.infNFe.ID, &nfe.procNFe.chNFe, &nfe.procNFe.nProt,
                                    &nfe.procNFe.xMotivo, &nfe.Emit.xNome})
      FSC_EXIGIR(!literal || texto.find(*lido) != std::string::npos, *lido);
    // An integer field is the digits of its content (whatever else it holds), so the status
    // is looked for among the input's digits.
    if (nfe.procNFe.cStat != 0 && literal)
      FSC_EXIGIR(core::ApenasDigitos(texto).find(std::to_string(std::abs(nfe.procNFe.cStat))) !=
                 std::string::npos);
  }
  FSC_EXIGIR(leitor.Leitor.Arquivo() == texto, "the reader changed the text it was given");
  FSC_EXIGIR(nfe.Det.Count() <= TagsDet(texto), std::to_string(nfe.Det.Count()));
  return 0;
}
