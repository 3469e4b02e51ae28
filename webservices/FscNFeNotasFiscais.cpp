// The invoice set and its items: creation with the component's defaults, loading from text
// and files, the protocol reads and the business-rule checks.
#include "webservices/FscNFeNotasFiscais.h"

#include <fstream>
#include <iterator>

#include "core/Colecao.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Texto.h"
#include "core/fcConversaoNFe.h"
#include "webservices/FscNFe.h"
#include "webservices/FscNFeDANFEClass.h"
#include "webservices/FscNFeRegrasSefaz.h"

namespace fiscorra::webservices {

// --- TNotasFiscais ------------------------------------------------------------------------------------

namespace {
TFscNFe& ExigirFscNFe(core::TFscComponent* AOwner) {
  auto* nfe = dynamic_cast<TFscNFe*>(AOwner);
  if (!nfe) throw core::EFscNFeException("AOwner deve ser do tipo TFscNFe");
  return *nfe;
}
}  // namespace

TNotasFiscais::TNotasFiscais(TFscNFe& AOwner)
    : FFscNFe(&AOwner), FConfiguracoes(&AOwner.Configuracoes()) {}

TNotasFiscais::TNotasFiscais(core::TFscComponent* AOwner) : TNotasFiscais(ExigirFscNFe(AOwner)) {}

NotaFiscal& TNotasFiscais::Adicionar() {
  FItens.push_back(std::make_unique<NotaFiscal>(*this));
  return *FItens.back();
}

NotaFiscal& TNotasFiscais::ObterNota(int indice) {
  if (indice < 0 || indice >= Count()) core::ErroIndiceLista(indice);
  return *FItens[static_cast<std::size_t>(indice)];
}

const NotaFiscal& TNotasFiscais::ObterNota(int indice) const {
  if (indice < 0 || indice >= Count()) core::ErroIndiceLista(indice);
  return *FItens[static_cast<std::size_t>(indice)];
}

void TNotasFiscais::Delete(int indice) {
  if (indice < 0 || indice >= Count()) core::ErroIndiceLista(indice);
  std::erase(FDescartaveis, FItens[static_cast<std::size_t>(indice)].get());
  FItens.erase(FItens.begin() + indice);
}

void TNotasFiscais::DescartarModelos() {
  for (const NotaFiscal* nota : FDescartaveis) nota->DescartarModelo();
  FDescartaveis.clear();
}

bool TNotasFiscais::CarregarTexto(const std::string& texto, bool gerarNFe) {
  return CarregarTextoProprio(texto, gerarNFe);
}

namespace {
constexpr std::string_view kDeclaracaoUtf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Where the documents of a text start: after a byte-order mark, blanks and the XML
// declaration (each document gets its own declaration).
std::size_t InicioDosDocumentos(std::string_view t) {
  std::size_t i = t.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (i < t.size() && static_cast<unsigned char>(t[i]) <= ' ') ++i;
  if (t.substr(i, 5) == "<?xml") {
    const std::size_t fim = t.find("?>", i);
    if (fim != std::string_view::npos) i = fim + 2;
  }
  return i;
}
}  // namespace

bool TNotasFiscais::CarregarTextoProprio(std::string texto, bool gerarNFe) {
  // A UTF-16 file is read as the text it holds.
  if (const std::string_view utf16 = core::CodificacaoUtf16(texto); !utf16.empty())
    texto = core::Utf16ParaUtf8(texto, utf16 == "UTF-16BE");
  // Valid UTF-8 (nearly every file) is already the program's text; anything else is
  // converted once.
  if (!core::Utf8Valido(texto)) texto = core::XmlParaTextoNativo(texto);
  const int antes = Count();
  // The text is walked with an offset: each piece is copied once, into its invoice, and the
  // last piece takes the text's own memory.
  std::string_view todo(texto);
  std::size_t inicio = InicioDosDocumentos(todo);
  const auto pularBrancos = [&] {
    while (inicio < todo.size() && static_cast<unsigned char>(todo[inicio]) <= ' ') ++inicio;
  };
  pularBrancos();
  std::size_t fimNFe = todo.find("</NFe>", inicio);
  while (fimNFe != std::string_view::npos) {
    // A processed document reaches to the end of its nfeProc (or procNFe) wrapper, when that
    // wrapper opens before the document closes; a wrapper further on belongs to a later
    // document, whose protocol must not land on this one.
    std::size_t fim = fimNFe + 6;
    for (const std::string_view envelope : {"nfeProc", "procNFe"}) {
      // Only the stretch before this document's end is searched, so a text of many
      // documents without wrappers is still read in one pass.
      const std::size_t abre =
          todo.substr(inicio, fimNFe - inicio).find("<" + std::string(envelope));
      if (abre == std::string_view::npos) continue;
      const std::size_t fecha = todo.find("</" + std::string(envelope) + ">", fimNFe);
      if (fecha != std::string_view::npos) {
        fim = fecha + envelope.size() + 3;
        break;
      }
    }
    const std::size_t proximo = todo.find("</NFe>", fim);
    std::string xml;
    // The last document takes the text's own memory, when the text has room for its
    // declaration (a text that had to grow would keep twice its size for good).
    if (proximo == std::string_view::npos &&
        texto.capacity() >= fim - inicio + kDeclaracaoUtf8.size()) {
      texto.resize(fim);
      texto.replace(0, inicio, kDeclaracaoUtf8);
      xml = std::move(texto);
      texto = std::string();
      // The view no longer matches the text, which was cut in place.
      todo = {};
    } else {
      // Each other document is copied, at its own size.
      xml.reserve(kDeclaracaoUtf8.size() + fim - inicio);
      xml.append(kDeclaracaoUtf8).append(todo.substr(inicio, fim - inicio));
      inicio = fim;
      pularBrancos();
    }
    fimNFe = proximo;

    // One document's model at a time: the one read before is its text's again.
    DescartarModelos();
    NotaFiscal& nota = Adicionar();
    try {
      nota.Carregar(std::move(xml));
      if (gerarNFe) nota.ProduzirXml();
    } catch (...) {
      // A piece that is no readable document leaves no half-read invoice behind.
      Delete(Count() - 1);
      throw;
    }
  }
  return Count() > antes;
}

bool TNotasFiscais::CarregarArquivo(const std::string& nomeArquivo, bool gerarNFe) {
  std::ifstream arquivo(nomeArquivo, std::ios::binary | std::ios::ate);
  if (!arquivo) throw core::Exception("Não foi possível abrir o arquivo: " + nomeArquivo);
  const std::streamoff tamanho = arquivo.tellg();
  if (tamanho < 0) throw core::Exception("Erro ao ler o arquivo: " + nomeArquivo);
  arquivo.seekg(0);
  // Room for the declaration each document gets, so the text is never copied to grow.
  std::string texto;
  texto.reserve(static_cast<std::size_t>(tamanho) + kDeclaracaoUtf8.size());
  texto.resize(static_cast<std::size_t>(tamanho));
  arquivo.read(texto.data(), tamanho);
  if (arquivo.bad() || arquivo.gcount() != tamanho)
    throw core::Exception("Erro ao ler o arquivo: " + nomeArquivo);
  arquivo.close();

  const int antes = Count();
  const bool carregou = CarregarTextoProprio(std::move(texto), gerarNFe);
  // A file with several documents is never written back with one of them only.
  const bool compartilhado = Count() - antes > 1;
  if (carregou)
    for (int i = antes; i < Count(); ++i) {
      NotaFiscal& nota = ObterNota(i);
      nota.ArquivoDaNota = nomeArquivo;
      nota.FArquivoCompartilhado = compartilhado;
    }
  return carregou;
}

// --- NotaFiscal: creation and protocol ---------------------------------------------------------------------

NotaFiscal::NotaFiscal(TNotasFiscais& colecao)
    : FColecao(&colecao), FConfiguracoes(&colecao.Configuracoes()) {
  const TConfiguracoesNFe& conf = Configuracoes();
  FPadroes.modelo = conf.Geral().ModeloDFCodigo();
  FPadroes.versao = core::VersaoDFParaNumero(conf.Geral().VersaoDF);
  FPadroes.tpAmb = conf.WebServices().Ambiente;
  FPadroes.tpEmis = conf.Geral().FormaEmissao;
  if (const TFscDFeDANFeReport* danfe = FscNFe().DANFE()) {
    FPadroes.tpImp = danfe->TipoDANFE();
    FPadroes.comTpImp = true;
  }
  FModelo = std::make_unique<document::TNFe>();
  AplicarPadroes(*FModelo);
}

void NotaFiscal::AplicarPadroes(document::TNFe& nfe) const {
  nfe.Ide.modelo = FPadroes.modelo;
  nfe.infNFe.SetVersao(FPadroes.versao);
  nfe.Ide.tpNF = core::TfcTipoNFe::tnSaida;
  nfe.Ide.indPag = core::TfcIndicadorPagamento::ipVista;
  nfe.Ide.verProc = "FscNFe";
  nfe.Ide.tpAmb = FPadroes.tpAmb;
  nfe.Ide.tpEmis = FPadroes.tpEmis;
  if (FPadroes.comTpImp) nfe.Ide.tpImp = FPadroes.tpImp;
  nfe.Emit.EnderEmit.xPais = "BRASIL";
  nfe.Emit.EnderEmit.cPais = 1058;
  nfe.Emit.EnderEmit.nro = "SEM NUMERO";
  nfe.Dest.EnderDest.xPais = "BRASIL";
  nfe.Dest.EnderDest.cPais = 1058;
}

document::TNFe& NotaFiscal::NFe() {
  Modelo();
  // The caller may change it: from now on it is the document, whatever the text says.
  FDescartavel = false;
  return *FModelo;
}

const document::TNFe& NotaFiscal::NFe() const { return Modelo(); }

const document::TNFe& NotaFiscal::Modelo() const {
  if (!FModelo) {
    auto nfe = std::make_unique<document::TNFe>();
    AplicarPadroes(*nfe);
    LerModelo(*nfe, false);
    FModelo = std::move(nfe);
    FDescartavel = true;
    FColecao->FDescartaveis.push_back(this);
  }
  return *FModelo;
}

void NotaFiscal::DescartarModelo() const {
  if (!FModelo || !FDescartavel) return;
  FChave = core::ApenasDigitos(FModelo->infNFe.ID);
  FStatus = FModelo->procNFe.cStat;
  FComProtocolo = !core::Trim(FModelo->procNFe.nProt).empty();
  FModelo.reset();
  FDescartavel = false;
}

TFscNFe& NotaFiscal::FscNFe() const { return FColecao->FscNFe(); }

int NotaFiscal::StatusDoProtocolo() const {
  return FModelo ? FModelo->procNFe.cStat : FStatus;
}

std::string NotaFiscal::MotivoDoProtocolo() const { return Modelo().procNFe.xMotivo; }

bool NotaFiscal::AceitaPelaSefaz() const { return FscNFe().StatusDeAceite(StatusDoProtocolo()); }

bool NotaFiscal::TratadaPelaSefaz() const {
  return FscNFe().StatusDeTratamento(StatusDoProtocolo());
}

bool NotaFiscal::ConferirChave() { return ConferirChaveNFe(Modelo()); }

bool NotaFiscal::ConferirRegrasSefaz() {
  return webservices::ConferirRegrasSefaz(Modelo(), Configuracoes(), ErrosDeRegras);
}

std::string NotaFiscal::ChaveDeAcesso() const {
  return FModelo ? core::ApenasDigitos(FModelo->infNFe.ID) : FChave;
}

}  // namespace fiscorra::webservices
