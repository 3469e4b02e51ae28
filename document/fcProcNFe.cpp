// The protocol data of one document and the assembly of nfeProc: the protocol from a
// receipt-query answer, a status-query answer or the object's own fields.

#include "document/fcProcNFe.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/FscDFeException.h"
#include "core/FscTimeZone.h"
#include "core/FscDFeUtil.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/Texto.h"
#include "core/fcAuxiliar.h"
#include "core/fcLeitor.h"
#include "document/fcSituacaoNFe.h"

namespace fiscorra::document {

using namespace fiscorra::core;

void TProcNFe::CopiarDe(const TProcNFe& origem) {
  if (this == &origem) return;
  PathNFe = origem.PathNFe;
  PathRetConsReciNFe = origem.PathRetConsReciNFe;
  PathRetConsSitNFe = origem.PathRetConsSitNFe;
  tpAmb = origem.tpAmb;
  verAplic = origem.verAplic;
  chNFe = origem.chNFe;
  dhRecbto = origem.dhRecbto;
  FusoRecbto = origem.FusoRecbto;
  nProt = origem.nProt;
  digVal = origem.digVal;
  cStat = origem.cStat;
  xMotivo = origem.xMotivo;
  Id = origem.Id;
  Versao = origem.Versao;
  cMsg = origem.cMsg;
  xMsg = origem.xMsg;
  XML_NFe = origem.XML_NFe;
  XML_prot = origem.XML_prot;
}

namespace {

bool ArquivoExiste(const std::string& caminho) {
  std::error_code ec;
  return !caminho.empty() && std::filesystem::is_regular_file(caminho, ec);
}

// The file's bytes unchanged: the signed NFe inside must reach nfeProc exactly as it was.
std::string CarregarArquivo(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) throw Exception("Erro ao abrir o arquivo: " + caminho);
  std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) throw Exception("Erro ao ler o arquivo: " + caminho);
  return texto;
}

// Outside texts placed into XML: element content and attribute values.
std::string Xml(const std::string& texto) { return ConverterEntidadesXml(texto, false, false); }
std::string Atributo(const std::string& texto) { return EscaparAtributoXml(texto); }

std::string Elemento(const char* tag, const std::string& conteudoXml) {
  return std::string("<") + tag + ">" + conteudoXml + "</" + tag + ">";
}

}  // namespace

std::string ExtrairGrupoTag(const std::string& nome, const std::string& xml) {
  const std::string inicio = "<" + nome + ">";
  const std::string fim = "</" + nome + ">";
  return inicio + TrechoEntre(xml, inicio, fim, false) + fim;
}

// --- Documents inside texts -----------------------------------------------------------------

namespace {

constexpr std::size_t npos = TIndiceXml::npos;

// An element of the NF-e (by its local name, in the NF-e namespace or in none).
bool ElementoNFe(const TIndiceXml& x, std::size_t i, std::string_view nome) {
  return x.NomeLocal(i) == nome && (x.Namespace(i).empty() || x.Namespace(i) == kUriNamespaceNFe);
}

// The first child of element i that is the NF-e's `nome`; npos when none.
std::size_t Filho(const TIndiceXml& x, std::size_t i, std::string_view nome) {
  for (std::size_t c = i + 1; c < x[i].depois; c = x[c].depois)
    if (ElementoNFe(x, c, nome)) return c;
  return npos;
}

}  // namespace

std::vector<TDocumentoNFeNoTexto> DocumentosNFe(const TIndiceXml& x) {
  return DocumentosNFe(x, 0, x.Quantidade());
}

std::vector<TDocumentoNFeNoTexto> DocumentosNFe(const TIndiceXml& x, std::size_t de,
                                                std::size_t ate) {
  std::vector<TDocumentoNFeNoTexto> r;
  for (std::size_t i = de; i < std::min(ate, x.Quantidade()); ++i) {
    // A document is whole: an NFe cut short (a damaged file) is none.
    if (!ElementoNFe(x, i, "NFe") || !x.Fechado(i) || Filho(x, i, "infNFe") == npos) continue;
    TDocumentoNFeNoTexto d;
    d.nfe = i;
    if (x[i].pai >= 0) {
      const auto pai = static_cast<std::size_t>(x[i].pai);
      if (ElementoNFe(x, pai, "nfeProc") || ElementoNFe(x, pai, "procNFe")) {
        d.envoltorio = pai;
        d.protocolo = Filho(x, pai, "protNFe");
        if (d.protocolo != npos && !x.Fechado(d.protocolo)) d.protocolo = npos;
      }
    }
    r.push_back(d);
    // Whatever lies inside a document belongs to it.
    i = x[i].depois - 1;
  }
  return r;
}

std::optional<std::pair<std::size_t, std::size_t>> TrechoDoDocumentoNFe(
    const TIndiceXml& x, const TDocumentoNFeNoTexto& d) {
  const auto trecho = [&](std::size_t e) -> std::optional<std::pair<std::size_t, std::size_t>> {
    if (!x.Fechado(e)) return std::nullopt;
    return std::make_pair(std::size_t{x[e].inicio}, std::size_t{x[e].fim});
  };
  if (d.envoltorio == npos) return x[d.nfe].pai < 0 ? trecho(d.nfe) : std::nullopt;
  // A wrapper on top of the text, holding this one document, is the document as it stands.
  if (x[d.envoltorio].pai >= 0) return std::nullopt;
  int documentos = 0;
  for (std::size_t c = d.envoltorio + 1; c < x[d.envoltorio].depois; c = x[c].depois)
    documentos += ElementoNFe(x, c, "NFe") ? 1 : 0;
  return documentos == 1 ? trecho(d.envoltorio) : std::nullopt;
}

std::string TextoDoDocumentoNFe(const TIndiceXml& x, const TDocumentoNFeNoTexto& d) {
  if (const auto t = TrechoDoDocumentoNFe(x, d))
    return std::string(x.Texto().substr(t->first, t->second - t->first));
  if (d.envoltorio == npos) return ElementoIndependente(x, d.nfe, {});
  // Taken out of another container (a bundle with its events): an nfeProc of its own.
  std::string versao = x.ValorDoAtributo(d.envoltorio, "versao");
  if (const std::size_t inf = Filho(x, d.nfe, "infNFe"); versao.empty() && inf != npos)
    versao = x.ValorDoAtributo(inf, "versao");
  std::string r = "<nfeProc versao=\"" + EscaparAtributoXml(versao) + "\" xmlns=\"" +
                  std::string(kUriNamespaceNFe) + "\">";
  r += ElementoIndependente(x, d.nfe, kUriNamespaceNFe);
  if (d.protocolo != npos) r += ElementoIndependente(x, d.protocolo, kUriNamespaceNFe);
  return r + "</nfeProc>";
}

std::size_t ElementoPorNomeLocal(const TIndiceXml& x, std::size_t i, std::string_view nome) {
  return i == npos ? x.BuscarLocal(0, x.Quantidade(), nome)
                   : x.BuscarLocal(i + 1, x[i].depois, nome);
}

std::string CampoDoElemento(const TIndiceXml& x, std::size_t i, std::string_view nome) {
  const std::size_t c = ElementoPorNomeLocal(x, i, nome);
  return c == npos ? std::string() : TextoDoConteudoXml(x.Conteudo(c));
}

std::string ChaveDoElementoNFe(const TIndiceXml& x, std::size_t nfe) {
  const std::size_t inf = Filho(x, nfe, "infNFe");
  return inf == npos ? std::string() : CaracteresDaChave(x.ValorDoAtributo(inf, "Id"));
}

std::string DigestDoElementoNFe(const TIndiceXml& x, std::size_t nfe) {
  for (std::size_t c = nfe + 1; c < x[nfe].depois; c = x[c].depois) {
    if (x.NomeLocal(c) != "Signature") continue;
    const std::size_t v = ElementoPorNomeLocal(x, c, "DigestValue");
    return v == npos ? std::string() : TextoDoConteudoXml(x.Conteudo(v));
  }
  return {};
}

bool TProcNFe::MontarNFeProc() {
  auto& g = Gerador;
  g.ListaDeAlertas.Clear();
  g.ArquivoFormatoXML.clear();
  // A reference that is no character (in the key, a field or the digest) makes the text
  // unreadable: said in the alerts, like any other content that cannot be used.
  try {
    const bool textosDados = !XML_NFe.empty() || !XML_prot.empty();
    if (!textosDados) ReunirTextos();

    if (g.ListaDeAlertas.Count() == 0) {
      // Callers save the result over the invoice's own file: without both texts, with a text
      // that holds no NFe element, or with a protocol that is not this document's, there is
      // nothing to save.
      const TIndiceXml nfe(XML_NFe);
      const std::vector<TDocumentoNFeNoTexto> documentos = DocumentosNFe(nfe);
      const TIndiceXml prot(XML_prot);
      const std::size_t protocolo = ElementoPorNomeLocal(prot, npos, "protNFe");
      const auto campo = [&](std::string_view nome) {
        return protocolo == npos ? std::string() : CampoDoElemento(prot, protocolo, nome);
      };
      const std::string numero = campo("nProt");
      if (XML_NFe.empty())
        g.RegistrarAlerta("XR04", "NFE", "NFE", "Nenhum valor informado");
      else if (numero.empty())
        g.RegistrarAlerta("XR01", "PROTOCOLO/NFe", "Numero do protocolo", "Nenhum valor informado");
      else if (documentos.empty() || !nfe.Fechado(documentos[0].nfe) || !prot.Fechado(protocolo))
        g.RegistrarAlerta("XR04", "NFE", "NFE", "Conteúdo inválido");
      else {
        // Only the key and the digest of the element that is placed count.
        const std::size_t elemento = documentos[0].nfe;
        const std::string chave = ChaveDoElementoNFe(nfe, elemento);
        const std::string chaveProtocolo = CaracteresDaChave(campo("chNFe"));
        std::int64_t status = 0;
        if (!LerInteiro(campo("cStat"), status)) status = 0;
        const std::string digVal = campo("digVal");
        const std::string digest = DigestDoElementoNFe(nfe, elemento);
        if (chave.empty() || chaveProtocolo != chave)
          g.RegistrarAlerta("XR01", "PROTOCOLO/chNFe", "Chave de acesso do protocolo",
                            "Protocolo de outro documento: " + chaveProtocolo);
        else if (StatusRegistraNFe(static_cast<int>(status)) &&
                 (digest.empty() || digVal != digest))
          g.RegistrarAlerta("XR01", "PROTOCOLO/digVal", "Digest do protocolo",
                            "Protocolo de outro conteúdo: digVal " + digVal +
                                ", DigestValue do documento " + digest);
        else {
          g.GerarGrupo("?xml version=\"1.0\" encoding=\"UTF-8\"?", "", false);
          g.GerarGrupo("nfeProc versao=\"" + Atributo(Versao) + "\" xmlns=\"" +
                           std::string(kUriNamespaceNFe) + "\"",
                       "", true);
          g.IncluirTexto(ElementoIndependente(nfe, elemento, kUriNamespaceNFe));
          g.IncluirTexto(ElementoIndependente(prot, protocolo, kUriNamespaceNFe));
          g.GerarGrupo("/nfeProc", "", true);
        }
      }
    }
  } catch (const EConvertError& e) {
    g.RegistrarAlerta("XR04", "NFE/PROTOCOLO", "NFE/PROTOCOLO",
                      std::string("Conteúdo inválido: ") + e.what());
  }

  if (g.ListaDeAlertas.Count() == 0) return true;
  g.ArquivoFormatoXML.clear();
  return false;
}

void TProcNFe::ReunirTextos() {
  auto& g = Gerador;
  std::string nfe;
  if (ArquivoExiste(PathNFe))
    nfe = CarregarArquivo(PathNFe);
  else
    g.RegistrarAlerta("XR04", "NFE", "NFE", "Arquivo não encontrado");
  {
    const TIndiceXml indice(nfe);
    const auto documentos = DocumentosNFe(indice);
    chNFe = documentos.empty() ? std::string() : ChaveDoElementoNFe(indice, documentos[0].nfe);
  }
  if (Trim(chNFe).empty())
    g.RegistrarAlerta("XR01", "ID/NFE", "Numero da chave da NFe", "Nenhum valor informado");

  std::string protocolo;
  const bool semRecibo = PathRetConsReciNFe.empty();
  const bool semSituacao = PathRetConsSitNFe.empty();
  bool camposProprios = false;
  if (semRecibo && semSituacao) {
    camposProprios = !chNFe.empty() || !nProt.empty();
    if (!camposProprios)
      g.RegistrarAlerta("XR06", "RECIBO/SITUAÇÃO", "RECIBO/SITUAÇÃO", "Arquivo não encontrado");
  }
  if (camposProprios)
    protocolo = ProtocoloDosCampos();
  else if (!semRecibo && semSituacao)
    protocolo = ProtocoloDoRecibo();
  else if (semRecibo && !semSituacao)
    protocolo = ProtocoloDaSituacao();

  XML_NFe = std::move(nfe);
  XML_prot = std::move(protocolo);
}

std::string TProcNFe::ProtocoloDoRecibo() {
  auto& g = Gerador;
  if (!ArquivoExiste(PathRetConsReciNFe)) {
    g.RegistrarAlerta("XR06", "PROTOCOLO", "PROTOCOLO", "Arquivo não encontrado");
    return std::string();
  }
  TLeitor leitor;
  leitor.AbrirArquivo(PathRetConsReciNFe);
  for (int n = 1;; ++n) {
    std::string grupo(leitor.ExtrairGrupo(1, "protNFe", "", n));
    if (grupo.empty()) break;
    // Only the protocol of this document's key may be taken.
    if (leitor.LerCampo(ctTexto, "chNFe").Texto() == chNFe) {
      nProt = leitor.LerCampo(ctTexto, "nProt").Texto();
      if (!Trim(nProt).empty()) {
        g.ListaDeAlertas.Clear();
        return grupo;
      }
    }
    g.RegistrarAlerta("XR01", "PROTOCOLO/NFe", "Numero do protocolo", "Nenhum valor informado");
  }
  return std::string();
}

std::string TProcNFe::ProtocoloDaSituacao() {
  auto& g = Gerador;
  if (!ArquivoExiste(PathRetConsSitNFe)) {
    g.RegistrarAlerta("XR06", "SITUAÇÃO", "SITUAÇÃO", "Arquivo não encontrado");
    return std::string();
  }
  const std::string t = CarregarArquivo(PathRetConsSitNFe);
  const std::string status = Trim(TrechoEntre(t, "<cStat>", "</cStat>", false));
  const bool cancelada = status == "101" || status == "151" || status == "155";
  const std::string grupo = cancelada ? TrechoEntre(t, "<infCanc", "</infCanc>", false)
                                      : TrechoEntre(t, "<infProt", "</infProt>", false);
  // The number is XML text of the answer; it goes into an attribute, so it is decoded and
  // escaped again.
  const std::string numero = DesfazerEntidadesXml(TrechoEntre(grupo, "<nProt>", "</nProt>", false));

  std::string p =
      "<protNFe versao=\"" + Atributo(Versao) + "\"><infProt Id=\"ID" + Atributo(numero) + "\">";
  p += ExtrairGrupoTag("tpAmb", t);
  p += ExtrairGrupoTag("verAplic", t);
  p += ExtrairGrupoTag("chNFe", t);
  p += ExtrairGrupoTag("dhRecbto", grupo);
  p += ExtrairGrupoTag("nProt", grupo);
  p += ExtrairGrupoTag("digVal", t);
  p += ExtrairGrupoTag("cStat", t);
  p += ExtrairGrupoTag("xMotivo", t);
  // The message pair exists only with a message text (the protocol type requires one).
  if (!Trim(TrechoEntre(t, "<xMsg>", "</xMsg>", false)).empty()) {
    p += ExtrairGrupoTag("cMsg", t);
    p += ExtrairGrupoTag("xMsg", t);
  }
  p += "</infProt></protNFe>";
  return p;
}

std::string TProcNFe::ProtocoloDosCampos() const {
  // The receipt time carries the offset of the authoriser's state; a shared authoriser ("SV")
  // says nothing about it, so the state comes from the access key.
  std::string uf = Utf8Trecho(verAplic, 0, 2);
  if (uf == "SV") {
    std::int64_t codigo = 0;
    if (!LerInteiro(chNFe.substr(0, std::min<std::size_t>(2, chNFe.size())), codigo)) codigo = 0;
    uf = SiglaDoCodigoUF(static_cast<int>(codigo));
  }
  std::string recebimento = DataHoraIsoSemFuso(dhRecbto);
  if (Versao >= "3.10") {
    const std::string lido = FusoRecbto.Para(dhRecbto);
    recebimento += lido.empty() ? FusoHorarioDaUF(uf, dhRecbto) : lido;
  }

  const std::string id = nProt.find("ID") != std::string::npos ? nProt : "ID" + nProt;
  std::string p =
      "<protNFe versao=\"" + Atributo(Versao) + "\"><infProt Id=\"" + Atributo(id) + "\">";
  p += Elemento("tpAmb", TipoAmbienteParaStr(tpAmb));
  p += Elemento("verAplic", Xml(verAplic));
  p += Elemento("chNFe", Xml(chNFe));
  p += Elemento("dhRecbto", Xml(recebimento));
  p += Elemento("nProt", Xml(nProt));
  p += Elemento("digVal", Xml(digVal));
  p += Elemento("cStat", InteiroParaTexto(cStat));
  p += Elemento("xMotivo", Xml(xMotivo));
  if (!Trim(xMsg).empty()) {
    p += Elemento("cMsg", InteiroParaTexto(cMsg));
    p += Elemento("xMsg", Xml(xMsg));
  }
  p += "</infProt></protNFe>";
  return p;
}

}  // namespace fiscorra::document
