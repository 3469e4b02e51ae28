#pragma once
// The batch submission enviNFe. It is put together as text, without the generator: the
// signed documents go into it exactly as they were signed, so nothing is escaped or
// re-indented.

#include <string>
#include <string_view>
#include <vector>

namespace fiscorra::webservices {

// The NFe element of a document text (its first NF-e document, found by structure), exactly as
// it stands, carrying the namespaces it inherits other than the NF-e's own; the XML declaration
// and any enclosing element (nfeProc) are dropped. A text without a whole NFe raises
// EFscNFeException.
std::string ElementoNFeDoXml(std::string_view xml);

// The enviNFe text: root with xmlns = `namespaceNFe` and versao = `versao`, the idLote as
// given (not trimmed), `indicadorSinc` as it stands (the whole indSinc element, or empty)
// and each document's NFe element in order.
std::string MontarEnviNFe(std::string_view namespaceNFe, std::string_view versao,
                          std::string_view idLote, std::string_view indicadorSinc,
                          const std::vector<std::string>& documentos);

// The text compressed as gzip (deflate in a gzip wrapper), then Base64-encoded: the form of
// the compressed upload (nfeDadosMsgZip). Raises Exception when compression fails.
std::string CompactarLote(std::string_view texto);

}  // namespace fiscorra::webservices
