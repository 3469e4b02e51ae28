// Text operations on enveloped signatures shared by the XML-signing back-ends: inserting the
// template, normalising a signed document and reading the digest of a signature.

#include <string_view>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Texto.h"
#include "core/fcSignature.h"
#include "security/FscDFeSSL.h"

namespace fiscorra::security {

using core::EFscDFeException;

namespace {

constexpr std::size_t npos = std::string::npos;
// LerDigestAssinatura tries these two namespace URIs in this order inside the SignatureMethod tag.
// The algorithm name is the text after whichever one is found first, up to the next quote.
constexpr std::string_view kNsXmlDsig = "http://www.w3.org/2000/09/xmldsig#";
constexpr std::string_view kNsXmlDsigMore = "http://www.w3.org/2001/04/xmldsig-more#";

// Replaces the content of the element `nome` whose start tag is the first one at or after
// `desde`, up to the last closing tag of that name. False when the element is missing (no
// start tag, no closing tag, or the closing tag before the start).
bool TrocarConteudo(std::string& xml, std::size_t desde, std::string_view nome,
                    std::string_view conteudo) {
  const std::string abre = "<" + std::string(nome) + ">";
  const std::string fecha = "</" + std::string(nome) + ">";
  const std::size_t inicio = xml.find(abre, desde);
  // The closing tag is searched from the end of the whole document, not from inicio. So when
  // several elements share the name, the replaced span reaches the last one.
  const std::size_t fim = xml.rfind(fecha);
  // This rejects a closing tag lying before or inside the start tag. For example, with
  // "</A>...<A>" the only closing tag comes before the content start.
  if (inicio == npos || fim == npos || fim < inicio + abre.size()) return false;
  xml.replace(inicio + abre.size(), fim - inicio - abre.size(), conteudo);
  return true;
}

}  // namespace

std::string TDFeSSLXmlSignClass::InserirModeloAssinatura(const std::string& ConteudoXML,
                                                         bool comCertificado,
                                                         const std::string& docElement,
                                                         const std::string& IdSignature,
                                                         const std::string& NomeAtributoId) const {
  const std::string fechamento = "</" + docElement + ">";
  // Searching from the back puts the template just before the last closing tag of docElement, so
  // it becomes that element's last child.
  const std::size_t pos = ConteudoXML.rfind(fechamento);
  if (pos == npos) throw EFscDFeException("Não encontrei final do elemento: " + fechamento);
  // The reference URI is built from the value of the attribute named NomeAtributoId. The template
  // also takes the digest currently chosen on the facade.
  const std::string id = core::UriDoAtributoId(ConteudoXML, NomeAtributoId);
  const std::string modelo =
      core::ModeloElementoAssinatura(id, comCertificado, IdSignature, DFeSSL->SSLDgst);
  std::string r = ConteudoXML;
  r.insert(pos, modelo);
  return r;
}

std::string TDFeSSLXmlSignClass::AjustarAssinatura(const std::string& xmlAssinado,
                                                   const std::string& certificadoBase64) {
  std::string xml = xmlAssinado;
  // The prolog is removed only when LerCabecalhoXml finds one and CabecalhoIndicaUTF8 is false. A
  // missing prolog, or one that passes that check, stays.
  if (!core::LerCabecalhoXml(xml).empty() && !core::CabecalhoIndicaUTF8(xml))
    xml = core::RemoverCabecalhoXml(xml);
  // Every CR and LF is removed from the whole document, including inside the base64 values.
  std::erase_if(xml, [](char c) { return c == '\n' || c == '\r'; });

  const std::size_t valor = xml.rfind("<SignatureValue>");
  // Without a SignatureValue the document comes back with only the prolog and line-break changes.
  if (valor == npos) return xml;

  if (!certificadoBase64.empty()) {
    // If there is no X509Data after SignatureValue, the whole KeyInfo content is replaced with a
    // new X509Data holding the given certificate.
    if (!TrocarConteudo(xml, valor, "X509Data",
                        "<X509Certificate>" + certificadoBase64 + "</X509Certificate>"))
      TrocarConteudo(xml, valor, "KeyInfo",
                     "<X509Data><X509Certificate>" + certificadoBase64 +
                         "</X509Certificate></X509Data>");
  } else {
    // Several certificates (the chain) may have been written: keep only the last one.
    const std::size_t primeiro = xml.find("<X509Certificate>", valor);
    const std::size_t ultimo = xml.rfind("<X509Certificate>");
    // Example: with three certificates, the span from the first start tag up to the start of the
    // last one is erased, leaving only the last. A single certificate gives ultimo == primeiro and
    // is kept.
    if (primeiro != npos && ultimo > primeiro) xml.erase(primeiro, ultimo - primeiro);
  }

  const std::size_t fimKeyInfo = xml.find("</KeyInfo>", valor);
  if (fimKeyInfo != npos) {
    // Spaces are removed only from SignatureValue up to </KeyInfo>. The rest of the document keeps
    // its spaces.
    std::string trecho = xml.substr(valor, fimKeyInfo - valor);
    std::erase(trecho, ' ');
    xml.replace(valor, fimKeyInfo - valor, trecho);
  }
  return xml;
}

TSSLDgst TDFeSSLXmlSignClass::LerDigestAssinatura(const std::string& xmlAssinado) {
  std::string nome;
  // The first occurrence of the text SignatureMethod anywhere is used. Its tag is cut at the next
  // '>', or runs to the end when there is none.
  const std::size_t metodo = xmlAssinado.find("SignatureMethod");
  if (metodo != npos) {
    const std::size_t fimTag = xmlAssinado.find('>', metodo);
    const std::string_view tag = std::string_view(xmlAssinado).substr(
        metodo, fimTag == npos ? npos : fimTag - metodo);
    for (std::string_view ns : {kNsXmlDsig, kNsXmlDsigMore}) {
      const std::size_t p = tag.find(ns);
      if (p == npos) continue;
      const std::size_t inicio = p + ns.size();
      const std::size_t aspas = tag.find_first_of("\"'", inicio);
      if (aspas == npos) continue;
      nome = core::MinusculasAscii(tag.substr(inicio, aspas - inicio));
      break;
    }
  }
  // This is also reached when the tag has no known namespace or no closing quote.
  if (nome.empty())
    throw EFscDFeException("Não foi possivel recuperar o \"Digest Algorithm\" do XML");
  if (nome == "rsa-sha1") return TSSLDgst::dgstSHA1;
  if (nome == "rsa-sha256") return TSSLDgst::dgstSHA256;
  if (nome == "rsa-sha512") return TSSLDgst::dgstSHA512;
  throw EFscDFeException("Digest Algorithm, \"" + nome + "\" não suportado");
}

}  // namespace fiscorra::security
