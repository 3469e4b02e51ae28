/*
 * Assembles the enviNFe batch as plain text from signed documents and compresses text for the
 * zipped upload. MontarEnviNFe writes the root and idLote, then takes the NFe element out of each
 * document through ElementoNFeDoXml. CompactarLote turns any text into gzip and then Base64.
 */
#include "webservices/mensagens/fcEnviNFe.h"

#include <zlib.h>

#include <climits>

#include "core/Base64.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/fcLeitor.h"
#include "document/fcProcNFe.h"

namespace fiscorra::webservices {

std::string ElementoNFeDoXml(std::string_view xml) {
  const core::TIndiceXml indice(xml);
  // Only the first NF-e document found is used. A text with none throws, and inside MontarEnviNFe
  // that aborts the whole batch.
  const auto documentos = document::DocumentosNFe(indice);
  if (documentos.empty())
    throw core::EFscNFeException("O XML da nota não contém um elemento NFe completo; o lote não "
                                 "foi montado.");
  // enviNFe declares the NF-e namespace: an NFe that inherits it from its nfeProc goes in as it
  // stands.
  return core::ElementoIndependente(indice, documentos[0].nfe, document::kUriNamespaceNFe);
}

std::string MontarEnviNFe(std::string_view namespaceNFe, std::string_view versao,
                          std::string_view idLote, std::string_view indicadorSinc,
                          const std::vector<std::string>& documentos) {
  std::string lote;
  // Reserves the documents' total size plus room for the root and idLote, so the appends below
  // rarely reallocate.
  lote.reserve(160 + [&] {
    std::size_t n = 0;
    for (const std::string& d : documentos) n += d.size();
    return n;
  }());
  lote.append("<enviNFe xmlns=\"").append(namespaceNFe).append("\" versao=\"").append(versao);
  lote.append("\"><idLote>").append(idLote).append("</idLote>").append(indicadorSinc);
  for (const std::string& d : documentos) lote += ElementoNFeDoXml(d);
  lote += "</enviNFe>";
  return lote;
}

std::string CompactarLote(std::string_view texto) {
  // zlib takes the input length as uInt, so longer text cannot be passed in one call.
  if (texto.size() > UINT_MAX) throw core::Exception("Lote grande demais para compactar");
  z_stream z{};
  // 15 window bits + 16: deflate inside a gzip wrapper.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw core::Exception("Falha ao iniciar a compactação do lote");
  // deflateBound sizes the output, so one deflate with Z_FINISH can finish the stream. Anything
  // but Z_STREAM_END is a failure, and deflateEnd runs before the throw so zlib's state is
  // released.
  std::string saida(deflateBound(&z, static_cast<uLong>(texto.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(texto.data()));
  z.avail_in = static_cast<uInt>(texto.size());
  z.next_out = reinterpret_cast<Bytef*>(saida.data());
  z.avail_out = static_cast<uInt>(saida.size());
  const int rc = deflate(&z, Z_FINISH);
  const std::size_t gerado = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw core::Exception("Falha ao compactar o lote");
  saida.resize(gerado);
  return core::CodificarBase64(saida);
}

}  // namespace fiscorra::webservices
