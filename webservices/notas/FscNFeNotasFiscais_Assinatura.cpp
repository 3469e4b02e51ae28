// Checking the signature of the documents an invoice holds: every text that becomes an
// invoice's (loaded, assigned, signed) has its signature checked, and the status of the
// invoice takes the digest that check computed, never the one the file writes.
#include <libxml/tree.h>

#include <optional>

#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/Texto.h"
#include "core/fcConversaoNFe.h"
#include "core/fcLeitor.h"
#include "document/fcProcNFe.h"
#include "platform/wincompat/xmldsig.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

namespace fiscorra::webservices {

namespace {

std::string_view Nome(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// An element of the NF-e: its local name, in the NF-e namespace or in none (as the element
// index finds documents).
bool ElementoDaNFe(xmlNodePtr no, std::string_view nome) {
  return no && no->type == XML_ELEMENT_NODE && Nome(no->name) == nome &&
         (!no->ns || Nome(no->ns->href).empty() ||
          Nome(no->ns->href) == document::kUriNamespaceNFe);
}

xmlNodePtr FilhoDaNFe(xmlNodePtr pai, std::string_view nome) {
  for (xmlNodePtr c = pai->children; c; c = c->next)
    if (ElementoDaNFe(c, nome)) return c;
  return nullptr;
}

// The NFe elements that are documents, in document order, as document::DocumentosNFe finds
// them on the element index: with an infNFe, and not inside another document.
std::vector<xmlNodePtr> DocumentosDaArvore(xmlDocPtr doc) {
  std::vector<xmlNodePtr> r;
  platform::PercorrerElementos(xmlDocGetRootElement(doc), [&](xmlNodePtr no, bool&) {
    if (!(ElementoDaNFe(no, "NFe") && FilhoDaNFe(no, "infNFe"))) return true;
    r.push_back(no);
    return false;
  });
  return r;
}

document::TAssinaturaNFe Verificar(platform::VerificadorDeAssinaturas& verificador,
                                   xmlNodePtr assinado, xmlNodePtr assinatura) {
  const platform::ResultadoVerificacao v = verificador.Verificar(assinado, assinatura);
  return {v.valida, v.digest, v.motivo, v.cnpjTitular, v.cpfTitular, {}};
}

// The digest of the document's content (see TAssinaturaNFe::Conteudo), from the canonical form
// the reading wrote when there is one; empty when it cannot be made.
std::string DigestDoConteudo(xmlDocPtr doc, xmlNodePtr inf, const platform::FormasCanonicas* formas) {
  try {
    if (const std::string* forma = formas ? formas->De(inf) : nullptr)
      return forma->empty() ? std::string()
                            : platform::ParaBase64(platform::CalcularDigest(platform::AlgoritmoDigest::Sha1, *forma));
    if (formas && formas->Dentro(inf)) return {};
    return platform::ParaBase64(platform::DigestCanonico(doc, inf, platform::AlgoritmoDigest::Sha1));
  } catch (const std::exception&) {
    return {};
  }
}

document::TAssinaturaNFe Verificar(platform::VerificadorDeAssinaturas& verificador,
                                   xmlDocPtr doc, const platform::FormasCanonicas* formas, xmlNodePtr nfe) {
  // The document's own signature: the Signature child of its NFe, over the infNFe it shows.
  xmlNodePtr inf = FilhoDaNFe(nfe, "infNFe");
  document::TAssinaturaNFe a =
      Verificar(verificador, inf, platform::FilhoChamado(nfe, "Signature", platform::kNamespaceDSig));
  // Copies of one key are told apart by their content, signed or not. A SHA-1 signature that
  // holds (a digest of 28 Base64 characters) already names it.
  if (a.Valida && a.Digest.size() == 28) return a;
  if (std::string conteudo = DigestDoConteudo(doc, inf, formas); conteudo != a.Digest) a.Conteudo = std::move(conteudo);
  return a;
}

// An element of the NF-e namespace exactly (what an event's request and answer are).
bool ElementoNFe(xmlNodePtr no, std::string_view nome) {
  return no && no->type == XML_ELEMENT_NODE && Nome(no->name) == nome && no->ns &&
         Nome(no->ns->href) == document::kUriNamespaceNFe;
}

// The only child of `pai` of that name in the NF-e namespace; null when none or several.
xmlNodePtr UnicoFilhoNFe(xmlNodePtr pai, std::string_view nome) {
  xmlNodePtr r = nullptr;
  for (xmlNodePtr c = pai ? pai->children : nullptr; c; c = c->next) {
    if (!ElementoNFe(c, nome)) continue;
    if (r) return nullptr;
    r = c;
  }
  return r;
}

std::string Campo(xmlNodePtr inf, std::string_view nome) {
  xmlNodePtr c = UnicoFilhoNFe(inf, nome);
  return c ? core::Trim(platform::TextoDoNo(c)) : std::string();
}

// The issuer an access key names: its CNPJ, or the CPF of a key of the series 920 to 969
// (written after three zeros).
std::string EmitenteDaChave(std::string_view chave) {
  if (chave.size() != 44) return {};
  const std::string_view doc = chave.substr(6, 14);
  const std::string_view serie = chave.substr(22, 3);
  const bool cpf = serie >= "920" && serie <= "969";
  return std::string(cpf ? doc.substr(3) : doc);
}

// The registration a processed event proves, or why it proves none. It proves one only as a
// whole: the issuer's request (evento) signed by a certificate of the issuer its key names,
// the signature verifying as a document's does; SEFAZ's answer (retEvento) agreeing with it on
// key, event type, sequence and environment, with a status that registers an event of its type
// (155, registered out of time, registers only a cancellation); and,
// when SEFAZ signed its answer, that signature verifying too.
std::optional<document::TRegistroDeEvento> RegistroComprovado(
    platform::VerificadorDeAssinaturas& verificador, xmlNodePtr proc) {
  xmlNodePtr evento = UnicoFilhoNFe(proc, "evento");
  xmlNodePtr retorno = UnicoFilhoNFe(proc, "retEvento");
  xmlNodePtr pedido = UnicoFilhoNFe(evento, "infEvento");
  xmlNodePtr registro = UnicoFilhoNFe(retorno, "infEvento");
  if (!pedido || !registro) return std::nullopt;
  const std::string chave = Campo(pedido, "chNFe");
  const std::string tpEvento = Campo(pedido, "tpEvento");
  const std::string tpAmb = Campo(pedido, "tpAmb");
  std::int64_t seqPedido = 0, seqRegistro = 0, cStat = 0;
  if (chave.empty() || tpEvento.empty() || Campo(registro, "chNFe") != chave ||
      Campo(registro, "tpEvento") != tpEvento || Campo(registro, "tpAmb") != tpAmb ||
      !core::LerInteiro(Campo(pedido, "nSeqEvento"), seqPedido) ||
      !core::LerInteiro(Campo(registro, "nSeqEvento"), seqRegistro) || seqPedido != seqRegistro ||
      !core::LerInteiro(Campo(registro, "cStat"), cStat) ||
      !document::StatusRegistraEvento(static_cast<int>(cStat), tpEvento))
    return std::nullopt;
  bool ambienteLido = false;
  const core::TfcTipoAmbiente ambiente = core::StrParaTipoAmbiente(ambienteLido, tpAmb);
  if (!ambienteLido) return std::nullopt;

  document::TAssinaturaNFe assinatura =
      Verificar(verificador, pedido, platform::FilhoChamado(evento, "Signature", platform::kNamespaceDSig));
  if (!assinatura.Valida || !document::RecusaDoAssinante(EmitenteDaChave(chave), assinatura).empty())
    return std::nullopt;
  if (xmlNodePtr sefaz = platform::FilhoChamado(retorno, "Signature", platform::kNamespaceDSig))
    if (!Verificar(verificador, registro, sefaz).Valida) return std::nullopt;

  document::TRegistroDeEvento e;
  e.chNFe = chave;
  e.tpEvento = tpEvento;
  e.cStat = static_cast<int>(cStat);
  e.nProt = Campo(registro, "nProt");
  e.xMotivo = Campo(registro, "xMotivo");
  e.tpAmb = ambiente;
  try {
    e.dhRegEvento = core::ConverterCampoXml(core::TTipoCampoXml::ctDataHora, "dhRegEvento",
                                            Campo(registro, "dhRegEvento"))
                        .DataHora();
  } catch (const std::exception&) {
    e.dhRegEvento = 0;  // the registration counts; only its time is unreadable
  }
  return e;
}

// The processed events of a tree where the layouts put them: a procEventoNFe at the top, or
// inside the wrappers that the status answer and the bundle saved from it put around them
// (retConsSitNFe, NFeDFe, procEventoNFe). Anywhere else (inside a Signature, a protocol, a
// document, an event's own content, an element of another namespace) a processed event is
// no evidence of anything.
void ProcessadosNoLugar(xmlNodePtr no, std::vector<xmlNodePtr>& r) {
  const bool nfe = !no->ns || Nome(no->ns->href) == document::kUriNamespaceNFe;
  const std::string_view nome = Nome(no->name);
  if (!nfe || (nome != "procEventoNFe" && nome != "NFeDFe" && nome != "retConsSitNFe")) return;
  if (ElementoNFe(no, "procEventoNFe")) r.push_back(no);
  for (xmlNodePtr c = no->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) ProcessadosNoLugar(c, r);
}

}  // namespace

std::vector<document::TRegistroDeEvento> RegistrosComprovados(std::string_view elemento,
                                                              bool* bemFormado) {
  std::vector<document::TRegistroDeEvento> r;
  const platform::DocXml doc = platform::LerXmlParaConsulta(elemento);
  if (bemFormado) *bemFormado = doc != nullptr;
  xmlNodePtr raiz = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (!raiz) return r;  // not well-formed XML (cut short, damaged): evidence of nothing
  std::vector<xmlNodePtr> processados;
  ProcessadosNoLugar(raiz, processados);
  if (processados.empty()) return r;
  platform::VerificadorDeAssinaturas verificador(doc.get());
  for (xmlNodePtr proc : processados)
    if (auto e = RegistroComprovado(verificador, proc)) r.push_back(std::move(*e));
  return r;
}

namespace {

// An element index of plain XML as VerificarAssinaturaEm reads a document: what libxml2's tree of
// the same text, read as VerificarAssinaturasDoTexto reads it (the infNFe of each NFe written
// in canonical form instead of built), gives.
class IndiceVerificado {
 public:
  using No = std::size_t;
  static constexpr std::size_t Nulo = core::TIndiceXml::npos;

  IndiceVerificado(const core::TIndiceXml& x, std::size_t topo)
      : x_(x), topo_(topo), dsig_(x.IdNamespace(platform::kNamespaceDSig)) {}

  std::vector<std::size_t> Filhos(std::size_t no) const {
    std::vector<std::size_t> r;
    for (std::size_t c = no + 1; c < x_[no].depois; c = x_[c].depois) r.push_back(c);
    return r;
  }
  bool E(std::size_t no, std::string_view nome) const { return x_.Chamado(no, dsig_, nome); }
  std::string Nome(std::size_t no) const { return std::string(x_.NomeLocal(no)); }
  std::string Atributo(std::size_t no, std::string_view nome) const {
    const std::optional<std::string_view> v = x_.Atributo(no, nome);
    return v ? core::ValorXmlDoAtributo(*v) : std::string();
  }
  bool SemFilhos(std::size_t no) const { return x_[no].inicioFecho == x_[no].fimAbertura; }
  std::string Texto(std::size_t no) const { return core::ConteudoXml(x_.Conteudo(no)); }
  bool Certificado(std::size_t keyInfo, std::string& texto) const {
    const std::size_t c = x_.Buscar(keyInfo + 1, x_[keyInfo].depois, dsig_, "X509Certificate");
    if (c != Nulo) texto = Texto(c);
    return c != Nulo;
  }
  bool Dentro(std::size_t no, std::size_t ancestral) const {
    return no >= ancestral && no < x_[ancestral].depois;
  }
  int Ocorrencias(std::string_view id) {
    int n = 0;
    for (std::size_t e = topo_; e < x_[topo_].depois; ++e) {
      if (!x_[e].atributos) continue;
      x_.Atributos(e, atributos_);
      for (const auto& a : atributos_)
        if ((a.nome == "Id" || a.nome == "ID" || a.nome == "id") && core::ValorXmlDoAtributo(a.valor) == id)
          ++n;
    }
    return n;
  }
  std::string Digest(std::size_t no, platform::AlgoritmoDigest alg) {
    // The tree holds no subtree of an infNFe it wrote in canonical form: an element around one
    // cannot be canonicalised from it.
    if (!InfNFeEscrito(no))
      for (std::size_t e = no + 1; e < x_[no].depois; ++e)
        if (InfNFeEscrito(e))
          throw platform::ErroAssinaturaXml(platform::ErroAssinaturaXml::Falha::Canonizacao, "",
                                            "a forma canônica de " + Nome(no) + " não foi lida");
    // One buffer per thread for every document's canonical form.
    thread_local std::string canonico;
    canonico.clear();
    if (!core::CanonizarNoIndice(x_, no, canonico))
      throw platform::ErroAssinaturaXml(platform::ErroAssinaturaXml::Falha::Canonizacao, "",
                                        "Falha na canonização");
    std::string digest = platform::CalcularDigest(alg, canonico);
    if (canonico.capacity() > (std::size_t{1} << 20)) canonico = std::string();
    return digest;
  }
  // The digest of a document's content (TAssinaturaNFe::Conteudo) as the tree's reading gives
  // it: from the infNFe it writes in canonical form; empty for any other, or when it has no
  // canonical form.
  std::string DigestDoConteudo(std::size_t inf) {
    if (inf == Nulo || !InfNFeEscrito(inf)) return {};
    try {
      return platform::ParaBase64(Digest(inf, platform::AlgoritmoDigest::Sha1));
    } catch (const std::exception&) {
      return {};
    }
  }

 private:
  bool DaNFe(std::size_t e, std::string_view nome) const {
    return x_.NomeLocal(e) == nome &&
           (x_[e].ns == core::TIndiceXml::kSemNamespace || x_.Namespace(e) == document::kUriNamespaceNFe);
  }
  // An infNFe of an NFe, not inside another: one the reading writes in canonical form.
  bool InfNFeEscrito(std::size_t e) const {
    if (!DaNFe(e, "infNFe") || x_[e].pai < 0 || !DaNFe(static_cast<std::size_t>(x_[e].pai), "NFe"))
      return false;
    for (std::int32_t a = x_[static_cast<std::size_t>(x_[e].pai)].pai; a >= 0; a = x_[static_cast<std::size_t>(a)].pai)
      if (InfNFeEscrito(static_cast<std::size_t>(a))) return false;
    return true;
  }

  const core::TIndiceXml& x_;
  std::size_t topo_;
  std::uint16_t dsig_;
  std::vector<core::TIndiceXml::AtributoEscrito> atributos_;
};

// The child of `pai` of that local name in the NF-e namespace or in none; npos when none.
std::size_t FilhoDaNFe(const core::TIndiceXml& x, std::size_t pai, std::string_view nome) {
  for (std::size_t c = pai + 1; c < x[pai].depois; c = x[c].depois)
    if (x.NomeLocal(c) == nome &&
        (x[c].ns == core::TIndiceXml::kSemNamespace || x.Namespace(c) == document::kUriNamespaceNFe))
      return c;
  return core::TIndiceXml::npos;
}

}  // namespace

bool PodeVerificarNoIndice(const core::TIndiceXml& x, std::size_t topo) {
  if (topo >= x.Quantidade() || !x.Fechado(topo) || !x.Simples(x[topo].inicio, x[topo].fim))
    return false;
  // A namespace URI canonical XML refuses makes the canonicaliser's verdict, not the rules'.
  for (const std::string& uri : x.Namespaces())
    if (!uri.empty() && !platform::UriDeNamespaceCanonizavel(reinterpret_cast<const xmlChar*>(uri.c_str())))
      return false;
  return true;
}

std::vector<document::TAssinaturaNFe> VerificarAssinaturasNoIndice(
    const core::TIndiceXml& x, std::size_t topo,
    const std::vector<document::TDocumentoNFeNoTexto>& documentos) {
  std::vector<document::TAssinaturaNFe> r;
  IndiceVerificado d(x, topo);
  const std::uint16_t dsig = x.IdNamespace(platform::kNamespaceDSig);
  for (const document::TDocumentoNFeNoTexto& doc : documentos) {
    const std::size_t inf = FilhoDaNFe(x, doc.nfe, "infNFe");
    const std::size_t assinatura = x.Filho(doc.nfe, doc.nfe + 1, dsig, "Signature");
    const platform::ResultadoVerificacao v = platform::VerificarAssinaturaEm(d, inf, assinatura);
    document::TAssinaturaNFe a{v.valida, v.digest, v.motivo, v.cnpjTitular, v.cpfTitular, {}};
    // As the tree's check: a SHA-1 signature that holds already names the content.
    if (!(a.Valida && a.Digest.size() == 28))
      if (std::string conteudo = d.DigestDoConteudo(inf); conteudo != a.Digest) a.Conteudo = std::move(conteudo);
    r.push_back(std::move(a));
  }
  return r;
}

std::vector<document::TAssinaturaNFe> VerificarAssinaturasNFe(
    _xmlDoc* doc, const platform::FormasCanonicas* formas) {
  std::vector<document::TAssinaturaNFe> r;
  if (!doc) return r;
  platform::VerificadorDeAssinaturas verificador(doc, formas);
  for (xmlNodePtr nfe : DocumentosDaArvore(doc)) r.push_back(Verificar(verificador, doc, formas, nfe));
  return r;
}

bool VerificarAssinaturasDoTexto(std::string_view texto,
                                 std::vector<document::TAssinaturaNFe>& assinaturas,
                                 platform::ErroDeLeituraXml* erro) {
  // A document of plain XML (after the declaration an invoice's text begins with, if any) is
  // judged on its element index; anything else by libxml2's tree.
  constexpr std::string_view kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  constexpr std::string_view kBrancos = " \t\r\n";
  const std::size_t inicio =
      texto.find_first_not_of(kBrancos, texto.starts_with(kDeclaracao) ? kDeclaracao.size() : 0);
  const core::TIndiceXml x(texto, true);
  if (x.Quantidade() > 0 && x[0].inicio == inicio && x[0].depois == x.Quantidade() &&
      x.Fechado(0) && texto.find_first_not_of(kBrancos, x[0].fim) == std::string_view::npos &&
      PodeVerificarNoIndice(x, 0)) {
    if (erro) *erro = {};
    assinaturas = VerificarAssinaturasNoIndice(x, 0, document::DocumentosNFe(x));
    return true;
  }
  return VerificarAssinaturasPelaArvore(texto, assinaturas, erro);
}

bool VerificarAssinaturasPelaArvore(std::string_view texto,
                                    std::vector<document::TAssinaturaNFe>& assinaturas,
                                    platform::ErroDeLeituraXml* erro) {
  // The infNFe of each NFe is what a document's signature covers and the bulk of its text: its
  // canonical form is written as it is read, and only the rest becomes a tree.
  static const std::function<bool(xmlNodePtr)> kInfNFeDeUmaNFe = [](xmlNodePtr no) {
    return ElementoDaNFe(no, "infNFe") && ElementoDaNFe(no->parent, "NFe");
  };
  platform::FormasCanonicas formas;
  const platform::DocXml doc = platform::LerXmlCanonizando(texto, erro, kInfNFeDeUmaNFe, formas);
  assinaturas.clear();
  if (!doc) return false;
  assinaturas = VerificarAssinaturasNFe(doc.get(), &formas);
  return true;
}

document::TAssinaturaNFe VerificarAssinaturaNFe(std::string_view xml) {
  platform::ErroDeLeituraXml erro;
  std::vector<document::TAssinaturaNFe> r;
  if (!VerificarAssinaturasDoTexto(xml, r, &erro))
    return document::TAssinaturaNFe::Recusada(
        "assinatura não verificada: o texto não é XML bem formado (linha " +
        std::to_string(erro.linha) + ": " + erro.mensagem + ")");
  if (r.empty()) return document::TAssinaturaNFe::Recusada("documento sem assinatura");
  return r.front();
}

}  // namespace fiscorra::webservices
