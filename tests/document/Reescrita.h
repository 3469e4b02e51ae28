#pragma once
// Every field a document model holds, as the writer writes it again: how tests and fuzz targets
// compare what two readings gave. Accents and blanks are written as read, and a numeric code of
// 0 as the code 0 itself (the writer would draw one at random).

#include <string>

#include "core/FscDFeException.h"
#include "document/fcNFe.h"
#include "document/fcNFeW.h"

namespace fiscorra::test {

// The whole document, or only its infNFe (the signed part); a writer that raises gives its text.
inline std::string Reescrita(document::TNFe& nfe, bool soInfNFe = false) {
  if (nfe.Ide.cNF == 0) nfe.Ide.cNF = -2;
  try {
    document::TNFeW escritor(nfe);
    escritor.Gerador.Opcoes.RetirarAcentos = false;
    escritor.Gerador.Opcoes.RetirarEspacos = false;
    escritor.MontarXML();
    const std::string& x = escritor.Gerador.ArquivoFormatoXML;
    if (!soInfNFe) return x;
    const std::size_t i = x.find("<infNFe"), f = x.find("</infNFe>");
    return i == std::string::npos || f == std::string::npos ? x : x.substr(i, f - i);
  } catch (const core::Exception& e) {
    return "writer raised: " + e.Message();
  }
}

}  // namespace fiscorra::test
