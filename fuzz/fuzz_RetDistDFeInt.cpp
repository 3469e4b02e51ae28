// The DF-e distribution answer reader. The harness builds an answer whose docZip elements hold
// pieces of the input packed with gzip or zlib (or left unpacked or not Base64 at all) and
// Base64-encoded, under one of the schemas, so that unpacking and reading each document is
// reached; or it reads the input as the answer itself. Only core::Exception may come out (the
// documented refusal of an answer beyond the bounds or with unreadable fields of its own); a
// read answer holds at most 50 documents and no more than its docZip groups, a document that
// could not be read has its reason and no XML, one that was read has its XML with a
// declaration, and each keeps its Base64 text and NSU from the answer. A built answer with at
// most 50 documents that unpack to at most 64 MiB is read whole, with the NSUs given; one with
// more documents, or whose documents unpack to more, is refused.
#include <array>
#include <utility>
#include <vector>

#include "core/Base64.h"
#include "core/FscDFeException.h"
#include "fuzz/Resposta.h"
#include "webservices/mensagens/fcRetDistDFeInt.h"

using namespace fiscorra;

namespace {


constexpr std::array<std::string_view, 5> kSchemas = {
    "resNFe_v1.01", "resEvento_v1.01", "procNFe_v4.00", "procEventoNFe_v1.00", "desconhecido_v1"};
constexpr int kMaximoConstruidos = 80;

std::string Nsu(int n) {
  std::string s = std::to_string(n);
  return std::string(15 - s.size(), '0') + s;
}

// A document of the answer: its schema, its docZip content, and how much it unpacks to (when it
// is known: pieces that are not packed by the harness may or may not unpack).
struct Documento {
  std::string_view schema;
  std::string conteudo;
  std::size_t descompactado = 0;
  bool conhecido = true;
};

// Pieces packed large enough that some dozens of them pass the answer's unpacked limit.
constexpr std::size_t kAmpliado = 1536u * 1024u;

// The document for a piece of the input: its first byte chooses the schema and the packing;
// `ampliar` repeats a piece of up to 1 KiB up to kAmpliado before packing it (only a piece
// without markup: reading dozens of large documents through the instrumented reader would
// take seconds, and the limit is about unpacking). `integro` turns false when a
// piece left as it is could be taken for markup.
Documento Montar(std::string_view peca, bool ampliar, bool& integro) {
  const unsigned escolha = peca.empty() ? 0 : static_cast<unsigned char>(peca.front());
  if (!peca.empty()) peca.remove_prefix(1);
  Documento d;
  d.schema = kSchemas[escolha % kSchemas.size()];
  const unsigned empacotamento = (escolha >> 3) % 4;
  std::string grande;
  if (ampliar && empacotamento < 2 && !peca.empty() && peca.size() <= 1024 &&
      peca.find('<') == std::string_view::npos) {
    grande.reserve(kAmpliado);
    grande.assign(peca);
    while (grande.size() * 2 <= kAmpliado) grande.append(std::string_view(grande));
    grande.append(std::string_view(grande).substr(0, kAmpliado - grande.size()));
    peca = grande;
  }
  switch (empacotamento) {
    case 0:
    case 1:
      d.conteudo = core::CodificarBase64(fuzz::Compactar(peca, empacotamento == 0));
      // A document of an unknown schema is refused before it is unpacked.
      if (d.schema != kSchemas.back()) d.descompactado = peca.size();
      break;
    case 2:
      d.conteudo = core::CodificarBase64(peca);
      d.conhecido = false;
      break;
    default:
      d.conteudo = std::string(peca);
      d.conhecido = false;
      if (peca.find_first_of("<&") != std::string_view::npos) integro = false;
      break;
  }
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::Entrada entrada(dados, tamanho);
  const unsigned modo = entrada.Escolha(8);
  const bool construir = entrada.Escolha(4) != 0;
  const int repeticoes = static_cast<int>(entrada.Escolha(64));
  const bool ampliar = entrada.Escolha(16) == 0;
  const std::string_view resto = entrada.Resto();

  int construidos = 0;
  bool cabecalhoLimpo = false;
  std::size_t descompactado = 0;  // what the built documents unpack to, when all are known
  bool conhecido = true;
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
    Documento doc;
    for (std::size_t i = 0; i < pecas.size() + static_cast<std::size_t>(repeticoes) &&
                            construidos < kMaximoConstruidos;
         ++i) {
      if (i < pecas.size()) doc = Montar(pecas[i], ampliar, cabecalhoLimpo);
      descompactado += doc.descompactado;
      conhecido = conhecido && doc.conhecido;
      texto += "<docZip NSU=\"" + Nsu(++construidos) + "\" schema=\"" + std::string(doc.schema) +
               "\">" + doc.conteudo + "</docZip>";
    }
    texto += "</loteDistDFeInt></retDistDFeInt>";
  }
  const fuzz::Resposta r = fuzz::PrepararResposta(modo, std::move(texto));

  webservices::TRetDistDFeInt ret;
  bool lido = false, recusado = false;
  std::optional<webservices::TRespostaSefaz> resposta;
  try {
    resposta.emplace(r.enviado, std::vector<std::string>{"retDistDFeInt"});
  } catch (const core::Exception&) {
  }
  if (resposta) {
    try {
      ret = webservices::LerRetDistDFeInt(resposta->Elemento(), "NFe");
      lido = true;
    } catch (const core::Exception&) {
      recusado = true;
    }
  }
  const bool construidoIntegro = construir && cabecalhoLimpo && !r.texto.empty();
  if (construidoIntegro) {
    using webservices::TRetDistDFeInt;
    const bool demais = construidos > TRetDistDFeInt::kMaximoDocumentos;
    const bool grande = descompactado > TRetDistDFeInt::kLimiteDescompactadoTotal;
    if (demais || (conhecido && grande)) FSC_EXIGIR(recusado);
    if (!demais && conhecido && !grande) FSC_EXIGIR(!recusado);
    if (!recusado) FSC_EXIGIR(lido && ret.docZip.Count() == construidos);
  }
  if (recusado || !lido) return 0;
  FSC_EXIGIR(fuzz::Contem(r, "retDistDFeInt"));
  FSC_EXIGIR(ret.docZip.Count() <= webservices::TRetDistDFeInt::kMaximoDocumentos);
  FSC_EXIGIR(static_cast<std::size_t>(ret.docZip.Count()) <= fuzz::Grupos(r, "docZip"));
  fuzz::ExigirLido(r, ret.versao, "versao");
  fuzz::ExigirLido(r, ret.verAplic, "verAplic");
  fuzz::ExigirLido(r, ret.xMotivo, "xMotivo");
  fuzz::ExigirLido(r, ret.ultNSU, "ultNSU");
  fuzz::ExigirLido(r, ret.maxNSU, "maxNSU");
  for (int i = 0; i < ret.docZip.Count(); ++i) {
    auto& d = ret.docZip.Items(i);
    if (construidoIntegro) FSC_EXIGIR(d.NSU == Nsu(i + 1), d.NSU);
    fuzz::ExigirLido(r, d.NSU, "NSU");
    fuzz::ExigirTrecho(r, d.docZip, "docZip");
    if (!d.Erro.empty()) FSC_EXIGIR(d.XML.empty(), d.Erro);
    else if (!d.XML.empty()) FSC_EXIGIR(d.XML.starts_with("<?xml"), d.XML);
  }
  return 0;
}
