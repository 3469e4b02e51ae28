// Loading the invoice set from any text. Never more invoices are added than the text closes
// NFe elements, and a document that is not well-formed XML yields none; a raised error is of
// the core::Exception family and leaves no half-read invoice behind: every invoice added was
// read in full. Each added invoice's text is the UTF-8 declaration followed by a piece of the
// input (as UTF-8) or, for a document taken out of a container, by its NFe element (with the
// namespaces it inherited there) alone or in an nfeProc of its own with its protocol; it is
// valid UTF-8 itself. With generation, each is a valid UTF-8 document with the declaration.
// Each top element the load judges on its element index is judged as libxml2's tree does.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Texto.h"
#include "document/fcNFe.h"
#include "document/fcNFeR.h"
#include "fuzz/Ambiente.h"
#include "fuzz/Apoio.h"
#include "fuzz/Indice.h"
#include "webservices/componente/FscNFe.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

using namespace fiscorra;

namespace {
constexpr std::string_view kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

webservices::TFscNFe* componente = nullptr;

// A document taken out of a container: its NFe element alone, or in an nfeProc of its own
// with its protocol, each element as written in the input apart from the namespace
// declarations it inherited there.
bool TiradoDoConteiner(std::string_view documento, std::string_view entrada) {
  if (documento.starts_with('<') && fuzz::NomeLocalDaTag(documento, 0) == "NFe")
    return fuzz::ElementoDaFonte(documento, entrada);
  constexpr std::string_view abre = "<nfeProc versao=\"";
  constexpr std::string_view ns = "\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">";
  constexpr std::string_view fecha = "</nfeProc>";
  const std::size_t corpo = documento.find(ns);
  if (!documento.starts_with(abre) || corpo == std::string_view::npos ||
      !documento.ends_with(fecha) || corpo + ns.size() + fecha.size() > documento.size())
    return false;
  const std::string_view dentro =
      documento.substr(corpo + ns.size(), documento.size() - fecha.size() - corpo - ns.size());
  return (fuzz::NomeLocalDaTag(dentro, 0) == "NFe" && fuzz::ElementoDaFonte(dentro, entrada)) ||
         fuzz::NFeEProtocoloDasFontes(dentro, entrada, entrada);
}

// End tags of NFe elements, with or without a prefix and with blanks before the ">".
int FechamentosDeNFe(std::string_view t) {
  int n = 0;
  for (std::size_t p = t.find("</"); p != std::string_view::npos; p = t.find("</", p + 2)) {
    std::size_t i = p + 2, nome = i;
    while (i < t.size() && t[i] != '>' && t[i] != ' ' && t[i] != '\t' && t[i] != '\r' &&
           t[i] != '\n' && t[i] != '<')
      if (t[i++] == ':') nome = i;
    if (t.substr(nome, i - nome) != "NFe") continue;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r' || t[i] == '\n')) ++i;
    if (i < t.size() && t[i] == '>') ++n;
  }
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::PastasTemporarias();
  componente = new webservices::TFscNFe();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::Entrada entrada(dados, tamanho);
  const unsigned escolha = entrada.Escolha(6);
  const unsigned jaLidas = escolha % 3;
  // Generation writes each read document again from its model (a signed one is kept as read).
  const bool gerar = escolha / 3 == 1;
  const std::string texto(entrada.Resto());
  // What the load judges on the element index (the signatures of plain XML) is what libxml2's
  // tree gives.
  fuzz::ConferirTopoNoIndice(texto);
  webservices::TNotasFiscais& notas = componente->NotasFiscais();
  notas.Clear();
  for (unsigned i = 0; i < jaLidas; ++i) notas.Adicionar();
  const int antes = notas.Count();

  bool levantou = false;
  bool carregou = false;
  try {
    carregou = notas.CarregarTexto(texto, gerar);
  } catch (const core::Exception&) {
    levantou = true;
  }
  const int novas = notas.Count() - antes;
  FSC_EXIGIR(novas >= 0);
  FSC_EXIGIR(carregou == (novas > 0) || levantou);
  // Only closed NFe elements are documents: a text cut short yields none of what it left open.
  // (A UTF-16 text is read as the text it holds; one that converts is the only one that loads.)
  if (novas > 0) {
    const std::string_view utf16 = core::CodificacaoUtf16(texto);
    const std::string comoLido =
        utf16.empty() ? std::string() : core::Utf16ParaUtf8(texto, utf16 == "UTF-16BE");
    FSC_EXIGIR(novas <= FechamentosDeNFe(utf16.empty() ? texto : comoLido),
               std::to_string(novas));
  }

  const std::string utf8 =
      core::Utf8Valido(texto) ? texto : core::XmlParaTextoNativo(texto);
  for (int i = antes; i < notas.Count(); ++i) {
    const std::string& xml = notas.ObterNota(i).XmlDaNota;
    FSC_EXIGIR(core::Utf8Valido(xml), xml);
    FSC_EXIGIR(xml.compare(0, kDeclaracao.size(), kDeclaracao) == 0, xml);
    if (gerar) continue;
    const std::string_view documento = std::string_view(xml).substr(kDeclaracao.size());
    FSC_EXIGIR(utf8.find(documento) != std::string::npos || TiradoDoConteiner(documento, utf8),
               xml);
    // Read in full: the invoice's own text reads again without error.
    document::TNFe nfe;
    document::TNFeR leitor(nfe);
    leitor.Leitor.SetArquivo(xml);
    leitor.InterpretarXML();
  }
  return 0;
}
