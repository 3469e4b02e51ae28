// The DF-e distribution answer reader. The harness builds an answer whose docZip elements hold
// pieces of the input packed with gzip or zlib (or left unpacked or not Base64 at all) and
// Base64-encoded, under one of the schemas, so that unpacking and reading each document is
// reached; or it reads the input as the answer itself. Only core::Exception may come out (the
// documented refusal of an answer beyond the bounds or with unreadable fields of its own); a
// read answer holds at most 50 documents and no more than its docZip groups, a document that
// could not be read has its reason and no XML, one that was read has its XML with a
// declaration, and each keeps its Base64 text and NSU from the answer. A built answer with at
// most 50 documents is read whole, with the NSUs given; one with more is refused.
#include <zlib.h>

#include <array>
#include <utility>
#include <vector>

#include "core/Base64.h"
#include "core/FscDFeException.h"
#include "fuzz/Resposta.h"
#include "webservices/fcRetDistDFeInt.h"

using namespace fiscorra;

namespace {

std::string Compactar(std::string_view bytes, bool gzip) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY);
  std::string saida(deflateBound(&z, bytes.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(saida.data());
  z.avail_out = static_cast<uInt>(saida.size());
  deflate(&z, Z_FINISH);
  saida.resize(z.total_out);
  deflateEnd(&z);
  return saida;
}

constexpr std::array<std::string_view, 5> kSchemas = {
    "resNFe_v1.01", "resEvento_v1.01", "procNFe_v4.00", "procEventoNFe_v1.00", "desconhecido_v1"};
constexpr int kMaximoConstruidos = 80;

std::string Nsu(int n) {
  std::string s = std::to_string(n);
  return std::string(15 - s.size(), '0') + s;
}

// The schema and the docZip content for a piece of the input: its first byte chooses the schema
// and the packing. `integro` turns false when a piece left as it is could be taken for markup.
std::pair<std::string_view, std::string> Documento(std::string_view peca, bool& integro) {
  const unsigned escolha = peca.empty() ? 0 : static_cast<unsigned char>(peca.front());
  if (!peca.empty()) peca.remove_prefix(1);
  std::string conteudo;
  switch ((escolha >> 3) % 4) {
    case 0: conteudo = core::CodificarBase64(Compactar(peca, true)); break;
    case 1: conteudo = core::CodificarBase64(Compactar(peca, false)); break;
    case 2: conteudo = core::CodificarBase64(peca); break;
    default:
      conteudo = std::string(peca);
      if (peca.find_first_of("<&") != std::string_view::npos) integro = false;
      break;
  }
  return {kSchemas[escolha % kSchemas.size()], std::move(conteudo)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::Entrada entrada(dados, tamanho);
  const unsigned modo = entrada.Escolha(8);
  const bool construir = entrada.Escolha(4) != 0;
  const int repeticoes = static_cast<int>(entrada.Escolha(64));
  const std::string_view resto = entrada.Resto();

  int construidos = 0;
  bool cabecalhoLimpo = false;
  std::string texto;
  if (!construir) {
    texto = std::string(resto);
  } else {
    // Pieces separated by NUL: the first (when there are more) goes into the answer's own
    // fields, each other one becomes a document; the last is repeated as the choice says.
    std::vector<std::string_view> pecas;
    for (std::size_t i = 0;;) {
      const std::size_t f = resto.find('\0', i);
      pecas.push_back(resto.substr(i, f == std::string_view::npos ? std::string_view::npos : f - i));
      if (f == std::string_view::npos) break;
      i = f + 1;
    }
    std::string_view cabecalho;
    if (pecas.size() > 1) {
      cabecalho = pecas.front();
      pecas.erase(pecas.begin());
    }
    cabecalhoLimpo = cabecalho.find_first_of("<&") == std::string_view::npos;
    texto = "<retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\">"
            "<tpAmb>2</tpAmb><verAplic>1.0</verAplic><cStat>138</cStat>"
            "<xMotivo>Documento localizado</xMotivo>";
    texto += cabecalho;
    texto += "<dhResp>2026-12-12T10:00:00-03:00</dhResp><ultNSU>000000000000001</ultNSU>"
             "<maxNSU>000000000000099</maxNSU><loteDistDFeInt>";
    std::pair<std::string_view, std::string> doc;
    for (std::size_t i = 0; i < pecas.size() + static_cast<std::size_t>(repeticoes) &&
                            construidos < kMaximoConstruidos;
         ++i) {
      if (i < pecas.size()) doc = Documento(pecas[i], cabecalhoLimpo);
      texto += "<docZip NSU=\"" + Nsu(++construidos) + "\" schema=\"" + std::string(doc.first) +
               "\">" + doc.second + "</docZip>";
    }
    texto += "</loteDistDFeInt></retDistDFeInt>";
  }
  const fuzz::Resposta r = fuzz::PrepararResposta(modo, std::move(texto));

  webservices::TRetDistDFeInt ret;
  ret.Leitor.SetArquivo(r.texto);
  bool lido = false, recusado = false;
  try {
    lido = ret.AnalisarRetorno();
  } catch (const core::Exception&) {
    recusado = true;
  }
  const bool construidoIntegro = construir && cabecalhoLimpo && !r.texto.empty();
  if (construidoIntegro) {
    FSC_EXIGIR(recusado == (construidos > webservices::TRetDistDFeInt::kMaximoDocumentos));
    if (!recusado) FSC_EXIGIR(lido && ret.docZip.Count() == construidos);
  }
  if (recusado || !lido) return 0;
  FSC_EXIGIR(fuzz::Contem(r.texto, "retDistDFeInt"));
  FSC_EXIGIR(ret.docZip.Count() <= webservices::TRetDistDFeInt::kMaximoDocumentos);
  FSC_EXIGIR(static_cast<std::size_t>(ret.docZip.Count()) <= fuzz::Grupos(r.texto, "docZip"));
  fuzz::ExigirLido(r, ret.versao, "versao");
  fuzz::ExigirLido(r, ret.verAplic, "verAplic");
  fuzz::ExigirLido(r, ret.xMotivo, "xMotivo");
  fuzz::ExigirLido(r, ret.ultNSU, "ultNSU");
  fuzz::ExigirLido(r, ret.maxNSU, "maxNSU");
  for (int i = 0; i < ret.docZip.Count(); ++i) {
    auto& d = ret.docZip.ItemNaPosicao(i);
    if (construidoIntegro) FSC_EXIGIR(d.NSU == Nsu(i + 1), d.NSU);
    fuzz::ExigirLido(r, d.NSU, "NSU");
    fuzz::ExigirTrecho(r, d.docZip, "docZip");
    if (!d.Erro.empty()) FSC_EXIGIR(d.XML.empty(), d.Erro);
    else if (!d.XML.empty()) FSC_EXIGIR(d.XML.starts_with("<?xml"), d.XML);
  }
  return 0;
}
