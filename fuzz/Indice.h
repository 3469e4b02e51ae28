#pragma once
// The element index's judgement of plain XML held to libxml2's: what the index takes as plain
// XML, libxml2 reads as well-formed, and every form made from the index (the canonical form of
// each element, the text libxml2 writes of the document, the signatures checked) is the one
// libxml2's tree gives. A difference would make a signature read as valid that the tree refutes,
// or the reverse.
#include <string>
#include <string_view>
#include <vector>

#include "core/fcLeitor.h"
#include "document/fcProcNFe.h"
#include "fuzz/Apoio.h"
#include "platform/wincompat/xmldsig.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

namespace fiscorra::fuzz {

inline bool MesmasAssinaturas(const std::vector<document::TAssinaturaNFe>& a,
                              const std::vector<document::TAssinaturaNFe>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].Valida != b[i].Valida || a[i].Digest != b[i].Digest || a[i].Motivo != b[i].Motivo ||
        a[i].CNPJAssinante != b[i].CNPJAssinante || a[i].CPFAssinante != b[i].CPFAssinante || a[i].Conteudo != b[i].Conteudo)
      return false;
  return true;
}

// Every top element of the text that the index judges on its own (PodeVerificarNoIndice): its
// signatures checked on the index are those libxml2's tree of its text gives, and libxml2 reads
// it as well-formed.
inline void ConferirTopoNoIndice(const std::string& texto) {
  const core::TIndiceXml x(texto, true);
  for (std::size_t e = 0; e < x.Quantidade(); e = x[e].depois) {
    if (!x.Fechado(e) || !x.Simples(x[e].inicio, x[e].fim)) continue;
    const std::string_view topo = x.Integral(e);
    FSC_EXIGIR(platform::XmlBemFormado(topo), texto);
    if (!webservices::PodeVerificarNoIndice(x, e)) continue;
    const auto documentos = document::DocumentosNFe(x, e, x[e].depois);
    std::vector<document::TAssinaturaNFe> daArvore;
    FSC_EXIGIR(webservices::VerificarAssinaturasPelaArvore(topo, daArvore, nullptr), texto);
    FSC_EXIGIR(MesmasAssinaturas(webservices::VerificarAssinaturasNoIndice(x, e, documentos), daArvore),
               texto);
  }
}

}  // namespace fiscorra::fuzz
