#include "core/fcSignature.h"

#include "core/FscDFeException.h"
#include "core/Texto.h"

namespace fiscorra::core {

namespace {

constexpr std::string_view kNamespaceDSig = "http://www.w3.org/2000/09/xmldsig#";
constexpr std::string_view kC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
constexpr std::string_view kEnveloped = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
constexpr std::string_view kRsaSha1 = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
constexpr std::string_view kSha1 = "http://www.w3.org/2000/09/xmldsig#sha1";
constexpr std::string_view kRsaSha256 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
constexpr std::string_view kSha256 = "http://www.w3.org/2001/04/xmlenc#sha256";
constexpr std::string_view kRsaSha512 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512";
constexpr std::string_view kSha512 = "http://www.w3.org/2001/04/xmlenc#sha512";

constexpr std::int16_t kTamanhoMaximoCertificado = 32767;

std::string Algoritmo(std::string_view elemento, std::string_view algoritmo,
                      std::string_view fecho) {
  return std::string(elemento) + " Algorithm=\"" + std::string(algoritmo) + "\"" +
         std::string(fecho);
}

}  // namespace

std::string ModeloElementoAssinatura(std::string_view uri, bool comCertificado,
                                     std::string_view nameSpace, TSSLDgst digest) {
  std::string_view assinatura = kRsaSha1, resumo = kSha1;
  if (digest == TSSLDgst::dgstSHA256) {
    assinatura = kRsaSha256;
    resumo = kSha256;
  } else if (digest == TSSLDgst::dgstSHA512) {
    assinatura = kRsaSha512;
    resumo = kSha512;
  }
  std::string r = "<Signature xmlns=\"" + std::string(kNamespaceDSig) + "\"" +
                  std::string(nameSpace) + ">";
  r += "<SignedInfo>";
  r += "<" + Algoritmo("CanonicalizationMethod", kC14N, " />");
  r += "<" + Algoritmo("SignatureMethod", assinatura, " />");
  r += "<Reference URI=\"" + (uri.empty() ? std::string() : "#" + EscaparAtributoXml(uri)) + "\">";
  r += "<Transforms>";
  r += "<" + Algoritmo("Transform", kEnveloped, " />");
  r += "<" + Algoritmo("Transform", kC14N, " />");
  r += "</Transforms>";
  r += "<" + Algoritmo("DigestMethod", resumo, " />");
  r += "<DigestValue></DigestValue></Reference></SignedInfo>";
  r += "<SignatureValue></SignatureValue>";
  r += "<KeyInfo>";
  if (comCertificado) r += "<X509Data><X509Certificate></X509Certificate></X509Data>";
  r += "</KeyInfo></Signature>";
  return r;
}

std::string UriDoAtributoId(std::string_view xml, std::string_view atributo) {
  const std::string nome = std::string(atributo.empty() ? "Id" : atributo) + "=";
  const std::size_t p = xml.find(nome);
  if (p == std::string_view::npos) return {};
  const std::size_t aspa1 = xml.find('"', p + 2);
  if (aspa1 == std::string_view::npos)
    throw EFscDFeException("Não encontrei inicio do URI: aspas inicial");
  const std::size_t aspa2 = xml.find('"', aspa1 + 1);
  if (aspa2 == std::string_view::npos)
    throw EFscDFeException("Não encontrei inicio do URI: aspas final");
  return std::string(xml.substr(aspa1 + 1, aspa2 - aspa1 - 1));
}

bool DocumentoTemAssinatura(std::string_view xml) {
  return BuscarSemCaixa(xml, "<signature") != std::string_view::npos;
}

bool TSignature::GerarBloco() {
  TGerador& g = Gerador;
  // The generator is reused by every write of the document: what the previous block left
  // (its alerts, its group path, its indentation) must not carry over, or a document written
  // again and again would grow without end and keep reporting an old failure.
  g.ArquivoFormatoXML.clear();
  g.ListaDeAlertas.Clear();
  g.SetCaminhoDosGrupos("");
  g.Opcoes.NivelDeRecuo = 0;
  g.Opcoes.TagVaziaNoFormatoResumido = false;
  // The empty elements below are written as group tags; these keep the indentation level of
  // the block balanced.
  g.GruposSemRecuo = "|Reference URI|SignatureMethod|Transform Algorithm=\"http://www.w3.org/TR|"
                     "/Transforms|/Reference|";

  g.GerarGrupo("Signature xmlns=\"" + std::string(kNamespaceDSig) + "\"", "XS01");
  g.GerarGrupo("SignedInfo", "XS02");
  g.GerarGrupo(Algoritmo("CanonicalizationMethod", kC14N, "/"), "XS03");
  g.GerarGrupo(Algoritmo("SignatureMethod", kRsaSha1, "/"), "XS05");
  // The stored URI comes from outside documents: escaped like any attribute value.
  g.GerarGrupo("Reference URI=\"" + EscaparAtributoXml(URI) + "\"", "XS07");
  g.GerarGrupo("Transforms", "XS10");
  g.GerarGrupo(Algoritmo("Transform", kEnveloped, "/"), "SX12");
  g.GerarGrupo(Algoritmo("Transform", kC14N, "/"), "SX12");
  g.GerarGrupo("/Transforms");
  g.GerarGrupo(Algoritmo("DigestMethod", kSha1, "/"), "XS15");
  // Base64 values are written without the field cleaning (it would turn line breaks into
  // ";"), only escaped, which leaves any well-formed value unchanged.
  g.GerarCampo(ctTexto, "XS17", "DigestValue", 0, 999, 1, EscaparAtributoXml(DigestValue), "",
               false);
  g.GerarGrupo("/Reference");
  g.GerarGrupo("/SignedInfo");
  g.GerarCampo(ctTexto, "XS18", "SignatureValue", 0, 999, 1, EscaparAtributoXml(SignatureValue),
               "", false);
  g.GerarGrupo("KeyInfo", "XS19");
  g.GerarGrupo("X509Data", "XS20");
  // A certificate of a 2048-bit key takes about 1,800 Base64 characters, a 4096-bit one
  // about 2,600: the field takes any real certificate.
  g.GerarCampo(ctTexto, "XS21", "X509Certificate", 0, kTamanhoMaximoCertificado, 1,
               EscaparAtributoXml(X509Certificate), "", false);
  g.GerarGrupo("/X509Data");
  g.GerarGrupo("/KeyInfo");
  g.GerarGrupo("/Signature");
  return g.ListaDeAlertas.Count() == 0;
}

}  // namespace fiscorra::core
