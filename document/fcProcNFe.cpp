// The protocol data of one document and the assembly of nfeProc: the protocol from a
// receipt-query answer, a status-query answer or the object's own fields.

#include "document/fcProcNFe.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/FscDFeException.h"
#include "core/FscTimeZone.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/Texto.h"
#include "core/fcAuxiliar.h"
#include "core/fcLeitor.h"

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
  nProt = origem.nProt;
  digVal = origem.digVal;
  cStat = origem.cStat;
  xMotivo = origem.xMotivo;
  Versao = origem.Versao;
  cMsg = origem.cMsg;
  xMsg = origem.xMsg;
  XML_NFe = origem.XML_NFe;
  XML_prot = origem.XML_prot;
}

namespace {

constexpr const char* kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";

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

namespace {

// Where the NFe element of a text starts: "<NFe" followed by a blank or ">", whether it declares
// its namespace or inherits it (an NFe taken out of an nfeProc).
std::size_t InicioDoNFe(const std::string& texto) {
  for (std::size_t p = texto.find("<NFe"); p != std::string::npos; p = texto.find("<NFe", p + 1)) {
    const char depois = p + 4 < texto.size() ? texto[p + 4] : '\0';
    if (depois == '>' || depois == ' ' || depois == '\t' || depois == '\r' || depois == '\n')
      return p;
  }
  return std::string::npos;
}

// The access key of an NFe element's text: the digits after its first Id="NFe (either quote).
std::string ChaveDoNFe(std::string_view nfe) {
  std::size_t p = std::string_view::npos;
  for (const std::string_view inicio : {"Id=\"NFe", "Id='NFe"}) p = std::min(p, nfe.find(inicio));
  if (p == std::string_view::npos) return {};
  const std::size_t de = p + 7;
  const std::size_t ate = nfe.find(nfe[p + 3], de);
  return ate == std::string_view::npos ? std::string() : Trim(nfe.substr(de, ate - de));
}

}  // namespace

bool TProcNFe::MontarNFeProc() {
  auto& g = Gerador;
  g.ListaDeAlertas.Clear();
  g.ArquivoFormatoXML.clear();
  const bool textosDados = !XML_NFe.empty() || !XML_prot.empty();
  if (!textosDados) ReunirTextos();

  if (g.ListaDeAlertas.Count() == 0) {
    // Callers save the result over the invoice's own file: without both texts, with a text
    // that holds no NFe element, or with a protocol that is not this document's, there is
    // nothing to save.
    const auto raiz = InicioDoNFe(XML_NFe);
    const auto fim = raiz == std::string::npos ? raiz : XML_NFe.find("</NFe>", raiz);
    // Only the key of the element that is placed counts: an Id elsewhere in the text names no
    // part of the result.
    const std::string chave =
        fim == std::string::npos ? std::string()
                                 : ChaveDoNFe(std::string_view(XML_NFe).substr(raiz, fim - raiz));
    const std::string numero = Trim(TrechoEntre(XML_prot, "<nProt>", "</nProt>", false));
    const std::string chaveProtocolo = Trim(TrechoEntre(XML_prot, "<chNFe>", "</chNFe>", false));
    if (XML_NFe.empty())
      g.RegistrarAlerta("XR04", "NFE", "NFE", "Nenhum valor informado");
    else if (XML_prot.empty() || numero.empty())
      g.RegistrarAlerta("XR01", "PROTOCOLO/NFe", "Numero do protocolo", "Nenhum valor informado");
    else if (fim == std::string::npos)
      g.RegistrarAlerta("XR04", "NFE", "NFE", "Conteúdo inválido");
    else if (!chave.empty() && chaveProtocolo != chave)
      g.RegistrarAlerta("XR01", "PROTOCOLO/chNFe", "Chave de acesso do protocolo",
                        "Protocolo de outro documento: " + chaveProtocolo);
    else {
      g.GerarGrupo("?xml version=\"1.0\" encoding=\"UTF-8\"?", "", false);
      g.GerarGrupo("nfeProc versao=\"" + Atributo(Versao) + "\" xmlns=\"" + kNamespaceNFe + "\"",
                   "", true);
      g.IncluirTexto(XML_NFe.substr(raiz, fim + 6 - raiz));
      g.IncluirTexto(XML_prot);
      g.GerarGrupo("/nfeProc", "", true);
    }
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
  chNFe = TrechoEntre(nfe, "Id=\"NFe", "\"", false);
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
  if (Versao >= "3.10") recebimento += FusoHorarioDaUF(uf, dhRecbto);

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
