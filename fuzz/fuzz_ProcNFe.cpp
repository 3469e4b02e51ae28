// Assembling nfeProc from an NF-e text and a protocol text cut from the input. A false result
// leaves the output empty and says why in alerts. A true one gives the declaration, the nfeProc
// start tag, an NFe element of the NF-e text, a protNFe element of the protocol text and the
// end tag, nothing else; each element is as written in its text, its start tag given at most
// the namespace declarations it inherited there. When libxml2 reads the result as
// namespace-well-formed XML: the protocol names the key of the NFe's infNFe Id, has a number
// and, for a status that registers the document, the digest of the NFe's signature.
#include <libxml/tree.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/FscUtil.h"
#include "document/fcProcNFe.h"
#include "document/fcSituacaoNFe.h"
#include "fuzz/Apoio.h"
#include "fuzz/Libxml2.h"

using namespace fiscorra;

namespace {

constexpr std::string_view kNsNFe = "http://www.portalfiscal.inf.br/nfe";

using fuzz::NsLibxml2;
using fuzz::TextoLibxml2;

std::string_view Nome(xmlNodePtr no) { return reinterpret_cast<const char*>(no->name); }

// The element children of `pai`, in order.
std::vector<xmlNodePtr> Filhos(xmlNodePtr pai) {
  std::vector<xmlNodePtr> r;
  for (xmlNodePtr c = pai->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) r.push_back(c);
  return r;
}

// The first element of local name `local` below `grupo`, in any namespace, in document order.
xmlNodePtr Descendente(xmlNodePtr grupo, std::string_view local) {
  for (xmlNodePtr c = grupo ? grupo->children : nullptr; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (Nome(c) == local) return c;
    if (xmlNodePtr achado = Descendente(c, local)) return achado;
  }
  return nullptr;
}

std::string Digitos(std::string_view t) {
  std::string r;
  for (const char c : t)
    if (c >= '0' && c <= '9') r += c;
  return r;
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
  const std::string abertura =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">";
  const std::string fim = "</nfeProc>";
  FSC_EXIGIR(saida.size() > abertura.size() + fim.size() &&
                 saida.compare(0, abertura.size(), abertura) == 0 &&
                 saida.compare(saida.size() - fim.size(), fim.size(), fim) == 0,
             saida);

  // The two elements placed, and nothing else.
  const std::string_view corpo =
      std::string_view(saida).substr(abertura.size(), saida.size() - abertura.size() - fim.size());
  FSC_EXIGIR(fuzz::NFeEProtocoloDasFontes(corpo, proc.XML_NFe, proc.XML_prot), saida);

  // What the result says, read by libxml2.
  const fuzz::DocumentoLibxml2 doc = fuzz::LerComLibxml2(saida);
  if (!doc) return 0;
  xmlNodePtr raiz = xmlDocGetRootElement(doc.get());
  const std::vector<xmlNodePtr> filhos = Filhos(raiz);
  FSC_EXIGIR(Nome(raiz) == "nfeProc" && NsLibxml2(raiz) == kNsNFe && filhos.size() == 2, saida);
  FSC_EXIGIR(Nome(filhos[0]) == "NFe" && NsLibxml2(filhos[0]) == kNsNFe, saida);
  FSC_EXIGIR(Nome(filhos[1]) == "protNFe", saida);
  xmlNodePtr inf = nullptr;
  for (xmlNodePtr c : Filhos(filhos[0]))
    if (!inf && Nome(c) == "infNFe" && NsLibxml2(c) == kNsNFe) inf = c;
  FSC_EXIGIR(inf != nullptr, saida);
  xmlChar* id = xmlGetProp(inf, reinterpret_cast<const xmlChar*>("Id"));
  const std::string chave = Digitos(id ? reinterpret_cast<const char*>(id) : "");
  xmlFree(id);
  const std::string chaveDoProtocolo = Digitos(TextoLibxml2(Descendente(filhos[1], "chNFe")));
  FSC_EXIGIR(!chave.empty() && chave == chaveDoProtocolo, chave + " / " + chaveDoProtocolo);
  FSC_EXIGIR(!TextoLibxml2(Descendente(filhos[1], "nProt")).empty(), proc.XML_prot);

  const std::string cStat = TextoLibxml2(Descendente(filhos[1], "cStat"));
  int status = 0;
  const auto lido = std::from_chars(cStat.data(), cStat.data() + cStat.size(), status);
  if (lido.ec == std::errc() && lido.ptr == cStat.data() + cStat.size() &&
      document::StatusRegistraNFe(status)) {
    xmlNodePtr assinatura = nullptr;
    for (xmlNodePtr c : Filhos(filhos[0]))
      if (!assinatura && Nome(c) == "Signature") assinatura = c;
    const std::string digest = TextoLibxml2(Descendente(assinatura, "DigestValue"));
    const std::string digVal = TextoLibxml2(Descendente(filhos[1], "digVal"));
    FSC_EXIGIR(!digest.empty() && digest == digVal, digest + " / " + digVal);
  }
  return 0;
}
