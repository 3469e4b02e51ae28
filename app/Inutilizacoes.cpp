#include "app/Inutilizacoes.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <set>

#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "core/Numero.h"
#include "core/fcLeitor.h"
#include "document/fcProcNFe.h"
#include "document/fcSituacaoNFe.h"
#include "platform/wincompat/xmldsig.h"
#include "webservices/mensagens/fcRetInutNFe.h"

namespace fiscorra::app {

namespace {

// A field of infInut as an integer; nullopt when it is missing or is no integer.
std::optional<long long> Inteiro(const core::TIndiceXml& x, std::size_t inf, std::string_view nome) {
  const std::string t = document::CampoDoElemento(x, inf, nome);
  std::int64_t n = 0;
  if (t.empty() || !core::LerInteiro(t, n)) return std::nullopt;
  return n;
}

// The issuer's request is signed over its own infInut: the Signature beside it refers to that
// infInut by its Id, its digest is that of the infInut as it stands, and its SignatureValue
// verifies with the certificate it carries. A request edited after signing voids nothing.
bool AssinaturaConfere(xmlDocPtr doc) {
  xmlNodePtr inut = platform::FilhoChamado(xmlDocGetRootElement(doc), "inutNFe", document::kUriNamespaceNFe);
  xmlNodePtr inf = platform::FilhoChamado(inut, "infInut", document::kUriNamespaceNFe);
  xmlNodePtr assinatura = platform::FilhoChamado(inut, "Signature", platform::kNamespaceDSig);
  return inf && assinatura && platform::VerificadorDeAssinaturas(doc).Verificar(inf, assinatura).valida;
}

std::optional<TInutilizacaoRegistrada> LerProcessada(const core::TIndiceXml& x, std::size_t proc, std::uint16_t ns,
                                                     xmlDocPtr arvore) {
  const std::size_t inut = x.Filho(proc, proc + 1, ns, "inutNFe");
  const std::size_t ret = x.Filho(proc, proc + 1, ns, "retInutNFe");
  if (inut == core::TIndiceXml::npos || ret == core::TIndiceXml::npos || !x.Fechado(inut) || !x.Fechado(ret))
    return std::nullopt;
  const std::size_t pedido = x.Filho(inut, inut + 1, ns, "infInut");
  const std::size_t resposta = x.Filho(ret, ret + 1, ns, "infInut");
  if (pedido == core::TIndiceXml::npos || resposta == core::TIndiceXml::npos) return std::nullopt;
  if (!AssinaturaConfere(arvore)) return std::nullopt;

  // SEFAZ registered it.
  const auto cStat = Inteiro(x, resposta, "cStat");
  const std::string nProt = document::CampoDoElemento(x, resposta, "nProt");
  if (!cStat || !document::StatusRegistraInutilizacao(static_cast<int>(*cStat)) || nProt.empty()) return std::nullopt;

  // What was asked, signed by the issuer: its issuer as it stands (a CNPJ's letters kept).
  const webservices::TElementoResposta infPedido(x, pedido), infResposta(x, resposta);
  TInutilizacaoRegistrada r;
  r.nProt = nProt;
  r.Serie.CNPJ = webservices::EmitenteDaInutilizacao(infPedido);
  const auto cUF = Inteiro(x, pedido, "cUF"), tpAmb = Inteiro(x, pedido, "tpAmb"), modelo = Inteiro(x, pedido, "mod"),
             serie = Inteiro(x, pedido, "serie"), ini = Inteiro(x, pedido, "nNFIni"), fin = Inteiro(x, pedido, "nNFFin");
  if (r.Serie.CNPJ.size() != 14 || !cUF || !tpAmb || !modelo || !serie || !ini || !fin) return std::nullopt;
  if ((*tpAmb != 1 && *tpAmb != 2) || *ini < 1 || *fin < *ini || *fin > 999999999 || *serie < 0 || *serie > 999)
    return std::nullopt;
  r.Serie.cUF = static_cast<int>(*cUF);
  r.Serie.tpAmb = static_cast<int>(*tpAmb);
  r.Serie.modelo = static_cast<int>(*modelo);
  r.Serie.serie = static_cast<int>(*serie);
  r.Inicial = static_cast<int>(*ini);
  r.Final = static_cast<int>(*fin);

  // The answer that names these (SEFAZ echoes them when it registers) names the same ones: the
  // rule the service applied when it received the answer, so a voiding it reported is one this
  // counts.
  if (!webservices::DiferencasDaInutilizacao(infPedido, infResposta).empty()) return std::nullopt;
  return r;
}

}  // namespace

std::vector<TInutilizacaoRegistrada> InutilizacoesDoTexto(std::string_view texto) {
  std::vector<TInutilizacaoRegistrada> r;
  std::size_t declaracaoDeTipo = core::TIndiceXml::npos;
  for (const auto& [de, ate] : core::ElementosDoTopo(texto, declaracaoDeTipo)) {
    // A voiding cut short or damaged voids nothing.
    const platform::DocXml arvore = platform::LerXmlSeguro(texto.substr(de, ate - de));
    if (!arvore) continue;
    const core::TIndiceXml x(texto.substr(de, ate - de));
    if (x.Quantidade() == 0 || !x.Fechado(0)) continue;
    const std::uint16_t ns = x.IdNamespace(document::kUriNamespaceNFe);
    if (ns == core::TIndiceXml::kNamespaceIndefinido) continue;
    if (!x.Chamado(0, ns, "procInutNFe") && !x.Chamado(0, ns, "ProcInutNFe")) continue;
    if (auto i = LerProcessada(x, 0, ns, arvore.get())) r.push_back(std::move(*i));
  }
  return r;
}

TArquivosSalvos ArquivosSalvos(const std::vector<std::string>& pastas, std::size_t profundidade) {
  namespace fs = std::filesystem;
  TArquivosSalvos r;
  std::set<fs::path> vistos;
  const auto minusculas = [](std::string t) {
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return t;
  };
  for (const std::string& pasta : pastas) {
    std::error_code erro;
    if (pasta.empty() || !fs::is_directory(fs::path(pasta), erro)) continue;
    fs::recursive_directory_iterator it(fs::path(pasta), fs::directory_options::skip_permission_denied, erro), fim;
    for (; !erro && it != fim; it.increment(erro)) {
      std::error_code tipo;
      if (it->is_directory(tipo)) {
        if (static_cast<std::size_t>(it.depth()) >= profundidade) it.disable_recursion_pending();
        continue;
      }
      const std::string original = it->path().filename().string();
      const std::string nome = minusculas(original);
      const bool inutilizacao = nome.ends_with("-procinutnfe.xml");
      const bool pacote = nome.ends_with("-nfedfe.xml"), evento = nome.ends_with("-proceventonfe.xml");
      const bool documento = nome.ends_with("-nfe.xml");
      if (!inutilizacao && !pacote && !evento && !documento) continue;
      if (!it->is_regular_file(tipo)) continue;
      std::error_code canonico;
      if (!vistos.insert(fs::weakly_canonical(it->path(), canonico)).second) continue;
      if (inutilizacao) {
        r.Inutilizacoes.push_back(it->path().string());
        continue;
      }
      // The key the component put in the name, as it stands (a CNPJ's letters kept): the whole
      // name before the suffix of a bundle or a document, the 44 characters after the event type
      // of a processed event; a proof kept beside another of its name carries a counter ("-2").
      std::string parte = original.substr(0, original.rfind('-'));
      if (const std::size_t traco = parte.rfind('-'); traco != std::string::npos && traco + 1 < parte.size() &&
                                                      std::all_of(parte.begin() + static_cast<std::ptrdiff_t>(traco) + 1,
                                                                  parte.end(), [](char c) { return c >= '0' && c <= '9'; }))
        parte.erase(traco);
      const std::string chave = (pacote || documento) && parte.size() == 44 ? parte
                                : evento && parte.size() == 52               ? parte.substr(6, 44)
                                                                             : std::string();
      if (chave.size() != 44 || !std::all_of(chave.begin(), chave.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
          }))
        continue;
      if (documento)
        r.Documentos.emplace_back(it->path().string(), chave);
      else
        r.Eventos.emplace_back(it->path().string(), chave);
    }
  }
  std::sort(r.Inutilizacoes.begin(), r.Inutilizacoes.end());
  std::sort(r.Eventos.begin(), r.Eventos.end());
  std::sort(r.Documentos.begin(), r.Documentos.end());
  return r;
}

}  // namespace fiscorra::app
