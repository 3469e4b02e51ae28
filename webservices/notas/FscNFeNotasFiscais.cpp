// The invoice set and its items: creation with the component's defaults, loading from text
// and files, the protocol reads and the business-rule checks.
#include "webservices/notas/FscNFeNotasFiscais.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

#include <fcntl.h>
#include <libxml/xmlerror.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/Colecao.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/Texto.h"
#include "core/fcLeitor.h"
#include "core/fcConversaoNFe.h"
#include "document/fcProcNFe.h"
#include "platform/wincompat/xmldsig.h"
#include "webservices/notas/FscNFeComponente.h"
#include "webservices/notas/FscNFeImpressoraDANFE.h"
#include "webservices/regras/FscNFeRegrasSefaz.h"

namespace fiscorra::webservices {

// --- TNotasFiscais ------------------------------------------------------------------------------------

namespace {
TComponenteNFe& ExigirFscNFe(core::TFscComponent* AOwner) {
  auto* nfe = dynamic_cast<TComponenteNFe*>(AOwner);
  if (!nfe) throw core::EFscNFeException("AOwner deve ser do tipo TFscNFe");
  return *nfe;
}
}  // namespace

TNotasFiscais::TNotasFiscais(TComponenteNFe& AOwner)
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

const NotaFiscal* TNotasFiscais::NotaDoDocumento(const document::TNFe* nfe) const {
  for (const auto& nota : FItens)
    if (nota->FModelo && nota->FModelo.get() == nfe) return nota.get();
  return nullptr;
}

NotaFiscal* TNotasFiscais::NotaDoProtocolo(const std::string& chave, const std::string& digVal,
                                           int cStat, core::TfcTipoAmbiente tpAmb,
                                           const std::string& nProt) {
  const std::string numero = core::Trim(nProt);
  NotaFiscal* primeira = nullptr;
  NotaFiscal* doConteudo = nullptr;
  for (const auto& nota : FItens) {
    if (!document::MesmaChave(nota->ChaveDeAcesso(), chave)) continue;
    if (document::ProtocoloDaNFe(nota->Modelo(), nota->Assinatura(), chave, digVal, cStat, tpAmb)) {
      // Of copies of the same content, the one already holding this protocol takes it again
      // unchanged: a copy holding another protocol of the key (a denial, say) keeps its file.
      if (numero.empty() || core::Trim(nota->Situacao().nProt) == numero) return nota.get();
      if (!doConteudo) doConteudo = nota.get();
    }
    if (!primeira) primeira = nota.get();
  }
  return doConteudo ? doConteudo : primeira;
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

bool TNotasFiscais::CarregarTexto(const std::string& texto, bool gerarNFe,
                                  std::vector<document::TRegistroDeEvento>* eventos) {
  std::string copia = texto;
  return CarregarTextoProprio(copia, gerarNFe, {}, eventos);
}

bool TNotasFiscais::CarregarTextoCedido(std::string& texto, bool gerarNFe,
                                        std::vector<document::TRegistroDeEvento>* eventos) {
  return CarregarTextoProprio(texto, gerarNFe, {}, eventos);
}

namespace {
constexpr std::string_view kDeclaracaoUtf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// The largest text indexed whole: files of documents are far smaller; a larger text (a year of
// documents in one) is indexed one top element at a time, so its index never holds them all.
constexpr std::size_t kTextoIndexadoInteiro = 16u << 20;

// Where what follows the XML declaration begins: after a byte-order mark, blanks and the
// declaration (each document gets a declaration of its own).
std::size_t InicioDoPrologo(std::string_view t) {
  std::size_t i = t.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (i < t.size() && static_cast<unsigned char>(t[i]) <= ' ') ++i;
  if (t.substr(i, 5) == "<?xml") {
    const std::size_t fim = t.find("?>", i);
    if (fim != std::string_view::npos) i = fim + 2;
  }
  return i;
}

// What is wrong with a piece that is not well-formed XML, in the operator's words: a text cut
// short and a misnested end tag said outright; anything else with the XML reader's own detail
// after the sentence.
std::string DescreverXmlMalFormado(std::string_view trecho, const platform::ErroDeLeituraXml& erro) {
  const auto depois = [&](std::string_view prefixo, std::string_view ate) -> std::string {
    if (!erro.mensagem.starts_with(prefixo)) return {};
    std::string_view r = std::string_view(erro.mensagem).substr(prefixo.size());
    return std::string(r.substr(0, r.find(ate)));
  };
  // Well-formed XML ends with the '>' of its last end tag.
  const std::size_t ultimo = trecho.find_last_not_of(" \t\r\n");
  const bool acabaNoMeio = ultimo == std::string_view::npos || trecho[ultimo] != '>';
  if (erro.codigo == XML_ERR_TAG_NOT_FINISHED) {
    const std::string aberto = depois("Premature end of data in tag ", " ");
    if (!aberto.empty())
      return "o texto acaba com o elemento <" + aberto + "> ainda aberto (arquivo cortado ou incompleto)";
  }
  if (acabaNoMeio) return "o texto acaba no meio de uma marca (arquivo cortado)";
  if (erro.codigo == XML_ERR_TAG_NAME_MISMATCH) {
    const std::string aberto = depois("Opening and ending tag mismatch: ", " ");
    const std::size_t e = erro.mensagem.rfind(" and ");
    if (!aberto.empty() && e != std::string::npos)
      return "o elemento <" + aberto + "> é fechado por </" + erro.mensagem.substr(e + 5) + ">";
  }
  if (erro.codigo == XML_ERR_DOCUMENT_END) return "há conteúdo depois do fim do documento";
  return "erro de sintaxe (detalhe do leitor de XML: " + erro.mensagem + ")";
}

// The error of a top element that is not well-formed XML, with the place in the whole text:
// the line the piece starts on, and on that line its column.
[[noreturn]] void ErroDeXmlMalFormado(std::string_view texto, std::size_t inicio, std::size_t fim,
                                      const platform::ErroDeLeituraXml& erro,
                                      const std::string& origem) {
  const std::string_view antes = texto.substr(0, inicio);
  const std::size_t linhas = static_cast<std::size_t>(std::count(antes.begin(), antes.end(), '\n'));
  const std::size_t quebra = antes.rfind('\n');
  const std::size_t colunaBase = quebra == std::string_view::npos ? inicio : inicio - quebra - 1;
  const std::size_t linha = linhas + static_cast<std::size_t>(std::max(erro.linha, 1));
  const std::size_t coluna =
      static_cast<std::size_t>(std::max(erro.coluna, 1)) + (erro.linha <= 1 ? colunaBase : 0);
  throw core::Exception((origem.empty() ? std::string() : "Arquivo " + origem + ": ") +
                        "XML mal formado na linha " + std::to_string(linha) + ", coluna " +
                        std::to_string(coluna) + ": " +
                        DescreverXmlMalFormado(texto.substr(inicio, fim - inicio), erro));
}
}  // namespace

std::vector<document::TRegistroDeEvento> RegistrosDeEventosDoTexto(const std::string& texto) {
  std::vector<document::TRegistroDeEvento> r;
  std::size_t declaracaoDeTipo = core::TIndiceXml::npos;
  // Each top element on its own, as the set's load indexes them; one that is not well-formed
  // XML (cut short, damaged) is evidence of nothing.
  for (const auto& [de, ate] : core::ElementosDoTopo(texto, declaracaoDeTipo))
    for (document::TRegistroDeEvento& e :
         RegistrosComprovados(std::string_view(texto).substr(de, ate - de)))
      r.push_back(std::move(e));
  return r;
}

bool TNotasFiscais::CarregarTextoProprio(std::string& dado, bool gerarNFe,
                                         const std::string& origem,
                                         std::vector<document::TRegistroDeEvento>* eventosDoTexto) {
  // A UTF-16 file is read as the text it holds; valid UTF-8 (nearly every file) is already the
  // program's text, anything else is converted once. A converted text is the call's own: what
  // it was given stays as it was.
  std::string convertido;
  std::string* proprioTexto = &dado;
  if (const std::string_view utf16 = core::CodificacaoUtf16(dado); !utf16.empty()) {
    convertido = core::Utf16ParaUtf8(dado, utf16 == "UTF-16BE");
    proprioTexto = &convertido;
  }
  if (!core::Utf8Valido(*proprioTexto)) {
    convertido = core::XmlParaTextoNativo(*proprioTexto);
    proprioTexto = &convertido;
  }
  std::string& texto = *proprioTexto;
  const int antes = Count();
  // The documents are found by structure, never by literal text, and the text is read once: one
  // element index (made judging whether it is plain XML) serves the top elements, the
  // signatures, the models and the documents' stretches. A text larger than a file of documents
  // (a year of them in one text) never holds the index of all of them: each top element is then
  // indexed on its own. Each document is copied once, into its invoice; a last document that
  // stands in the text as it is takes the text's own memory.
  std::size_t declaracaoDeTipo = core::TIndiceXml::npos;
  std::optional<core::TIndiceXml> inteiro;
  std::vector<std::pair<std::size_t, std::size_t>> topo;
  std::vector<std::size_t> elementoDoTopo;  // each top element's number in `inteiro`
  if (texto.size() <= kTextoIndexadoInteiro) {
    inteiro.emplace(texto, true);
    const core::TIndiceXml& x = *inteiro;
    for (std::size_t e = 0; e < x.Quantidade(); e = x[e].depois) {
      topo.emplace_back(x[e].inicio, x.Fechado(e) ? std::size_t{x[e].fim} : texto.size());
      elementoDoTopo.push_back(e);
    }
    declaracaoDeTipo = x.InicioDoDoctype();
  } else {
    topo = core::ElementosDoTopo(texto, declaracaoDeTipo);
  }
  // What stands before the first element (comments, a document type declaration) goes with
  // the first document as it stands in the text, and with the others when it declares a type:
  // the reader judges it (it refuses a document type declaration).
  const std::size_t prologo = InicioDoPrologo(texto);
  const std::size_t primeiro = topo.empty() ? texto.size() : topo.front().first;
  const std::string preambulo = declaracaoDeTipo < primeiro && prologo < primeiro
                                    ? texto.substr(prologo, primeiro - prologo)
                                    : std::string();
  // The registrations of events the text holds where the layouts put them (a processed event
  // at the top, the bundle the status query saves, a status answer): evidence for the documents
  // of their key in this text. Only top elements of those kinds can hold one. A top element
  // read whole for them was found well-formed XML then, and is not read again for that.
  std::vector<document::TRegistroDeEvento> eventos;
  std::vector<bool> bemFormado(topo.size(), false);
  for (std::size_t t = 0; t < topo.size(); ++t) {
    const auto& [inicio, fim] = topo[t];
    const std::string_view elemento = std::string_view(texto).substr(inicio, fim - inicio);
    std::size_t n = 1;
    while (n < elemento.size() && !std::strchr(" \t\r\n/>", elemento[n])) ++n;
    std::string_view nome = elemento.substr(1, n - 1);
    nome.remove_prefix(std::min(nome.size(), nome.find(':') + 1));
    if (nome != "procEventoNFe" && nome != "NFeDFe" && nome != "retConsSitNFe") continue;
    bool lido = false;
    std::vector<document::TRegistroDeEvento> r = RegistrosComprovados(elemento, &lido);
    bemFormado[t] = lido;
    eventos.insert(eventos.end(), std::make_move_iterator(r.begin()),
                   std::make_move_iterator(r.end()));
  }
  if (eventosDoTexto) *eventosDoTexto = eventos;
  for (std::size_t t = 0; t < topo.size(); ++t) {
    const auto [inicioDoTopo, fimDoTopo] = topo[t];
    const std::string_view textoDoTopo =
        std::string_view(texto).substr(inicioDoTopo, fimDoTopo - inicioDoTopo);
    std::optional<core::TIndiceXml> proprio;
    if (!inteiro) proprio.emplace(textoDoTopo, true);
    const core::TIndiceXml* indice = inteiro ? &*inteiro : &*proprio;
    const std::size_t elemento = inteiro ? elementoDoTopo[t] : 0;
    // Where the index's text stands in the text.
    const std::size_t base = inteiro ? 0 : inicioDoTopo;
    const std::vector<document::TDocumentoNFeNoTexto> documentos =
        indice->Quantidade() > elemento
            ? document::DocumentosNFe(*indice, elemento, (*indice)[elemento].depois)
            : std::vector<document::TDocumentoNFeNoTexto>();
    // The signature of each document, checked on the top element as it stands in the text (so
    // that what a document inherits from its container counts as it did when it was signed):
    // on the index when it is plain XML, else by an XML parser. A text whose documents are not
    // all well-formed XML yields none of them (a document cut short or damaged can look whole
    // to a lenient reading: an element it never closed, a protocol inside the unclosed NFe), so
    // what this call added goes again.
    std::vector<document::TAssinaturaNFe> assinaturas;
    {
      platform::ErroDeLeituraXml erro;
      const bool verificar = !documentos.empty() && VerificarAssinaturas;
      const bool simples = indice->Quantidade() > elemento &&
                           indice->Simples(inicioDoTopo - base, fimDoTopo - base);
      bool bem = true;
      if (verificar && PodeVerificarNoIndice(*indice, elemento))
        assinaturas = VerificarAssinaturasNoIndice(*indice, elemento, documentos);
      else if (verificar)
        bem = VerificarAssinaturasPelaArvore(textoDoTopo, assinaturas, &erro);
      else
        bem = bemFormado[t] || simples || platform::XmlBemFormado(textoDoTopo, &erro);
      if (!bem) {
        while (Count() > antes) Delete(Count() - 1);
        ErroDeXmlMalFormado(texto, inicioDoTopo, fimDoTopo, erro, origem);
      }
      if (assinaturas.size() != documentos.size())
        assinaturas.assign(documentos.size(),
                           document::TAssinaturaNFe::Recusada(
                               verificar ? "assinatura não verificada: documentos ilegíveis"
                                         : "assinatura não verificada"));
    }
    for (std::size_t k = 0; k < documentos.size(); ++k) {
      const document::TDocumentoNFeNoTexto& d = documentos[k];
      auto trecho = document::TrechoDoDocumentoNFe(*indice, d);
      // The element whose stretch is the document (the NFe, or its nfeProc holding it alone).
      const std::size_t doDocumento = d.envoltorio != core::TIndiceXml::npos ? d.envoltorio : d.nfe;
      if (trecho) {
        trecho->first += base;
        trecho->second += base;
      }
      const bool desdeOPrologo = trecho && trecho->first == primeiro && prologo <= primeiro;

      // One document's model at a time: the one read before is its text's again.
      DescartarModelos();
      NotaFiscal& nota = Adicionar();
      try {
        // A document standing in the text is read from the index, before its text is taken.
        if (trecho) nota.LerDoIndice(*indice, doDocumento, !preambulo.empty());
        std::string xml;
        if (desdeOPrologo) trecho->first = prologo;
        // The last document takes the text's own memory, when it stands there as it is and the
        // text has room for its declaration (a text that had to grow would keep twice its size).
        if (t + 1 == topo.size() && k + 1 == documentos.size() && trecho &&
            (desdeOPrologo || preambulo.empty()) &&
            texto.capacity() >= trecho->second - trecho->first + kDeclaracaoUtf8.size()) {
          inteiro.reset();  // the text changes under them
          proprio.reset();
          texto.resize(trecho->second);
          texto.replace(0, trecho->first, kDeclaracaoUtf8);
          xml = std::move(texto);
          texto = std::string();
        } else {
          // Each other document is copied, at its own size.
          const std::string documento =
              trecho ? texto.substr(trecho->first, trecho->second - trecho->first)
                     : document::TextoDoDocumentoNFe(*indice, d);
          const std::string& antes = desdeOPrologo ? std::string() : preambulo;
          xml.reserve(kDeclaracaoUtf8.size() + antes.size() + documento.size());
          xml.append(kDeclaracaoUtf8).append(antes).append(documento);
        }
        nota.Carregar(std::move(xml), std::move(assinaturas[k]), trecho.has_value());
        for (const document::TRegistroDeEvento& e : eventos) nota.RegistrarEvento(e);
        if (gerarNFe) nota.ProduzirXml();
      } catch (...) {
        // A piece that is no readable document leaves no half-read invoice behind.
        Delete(Count() - 1);
        throw;
      }
    }
  }
  return Count() > antes;
}

bool TNotasFiscais::CarregarArquivo(const std::string& nomeArquivo, bool gerarNFe) {
  // Read with the system's calls, once: a stream would cost as much as reading the bytes.
  const int fd = ::open(nomeArquivo.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw core::Exception("Não foi possível abrir o arquivo: " + nomeArquivo);
  struct Fechar {
    int fd;
    ~Fechar() { ::close(fd); }
  } fechar{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < 0) throw core::Exception("Erro ao ler o arquivo: " + nomeArquivo);
  const auto tamanho = static_cast<std::size_t>(st.st_size);
  // Room for the declaration each document gets, so the text is never copied to grow.
  std::string texto;
  texto.reserve(tamanho + kDeclaracaoUtf8.size());
  texto.resize(tamanho);
  if (core::LerAte(fd, texto.data(), tamanho) != static_cast<long long>(tamanho)) throw core::Exception("Erro ao ler o arquivo: " + nomeArquivo);

  const int antes = Count();
  const bool carregou = CarregarTextoProprio(texto, gerarNFe, nomeArquivo);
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
  if (const IImpressoraDANFE* danfe = FscNFe().DANFE()) {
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
  FChave = document::ChaveDaNFe(*FModelo);
  FSituacao = document::SituacaoDoProtocolo(*FModelo, FAssinatura);
  FComProtocolo = !core::Trim(FModelo->procNFe.nProt).empty();
  FAmbiente = FModelo->Ide.tpAmb;
  FModelo.reset();
  FDescartavel = false;
}

TComponenteNFe& NotaFiscal::FscNFe() const { return FColecao->FscNFe(); }

void NotaFiscal::RegistrarEvento(const document::TRegistroDeEvento& evento) {
  // Another key's registration (one differing in a letter too), or one that names no key,
  // says nothing about this invoice; nor does one of the other environment.
  if (!document::MesmaChave(ChaveDeAcesso(), evento.chNFe)) return;
  if (evento.tpAmb && *evento.tpAmb != Ambiente()) return;
  for (const document::TRegistroDeEvento& e : EventosRegistrados)
    if (e.tpEvento == evento.tpEvento && e.nProt == evento.nProt && e.cStat == evento.cStat) return;
  EventosRegistrados.push_back(evento);
}

document::TSituacaoNFe NotaFiscal::Situacao() const {
  // A let-go model left what its protocol says behind: no reading of the text is needed.
  return FModelo ? document::SituacaoDaNFe(*FModelo, FAssinatura, EventosRegistrados)
                 : document::SituacaoComEventos(FSituacao, FChave, EventosRegistrados);
}

int NotaFiscal::StatusDoProtocolo() const { return Situacao().cStat; }

std::string NotaFiscal::MotivoDoProtocolo() const { return Situacao().xMotivo; }

bool NotaFiscal::AceitaPelaSefaz() const { return FscNFe().StatusDeAceite(StatusDoProtocolo()); }

std::string NotaFiscal::IdDoProtocolo() const {
  // A model read from the text (at the load, or again) carries it: the text is not read for it.
  if (!FModelo || FDescartavel) return Modelo().procNFe.Id;
  // A model that may have changed since (a service stored a protocol into it and wrote the text
  // again): the text says.
  const core::TIndiceXml x(XmlDaNota);
  const std::vector<document::TDocumentoNFeNoTexto> documentos = document::DocumentosNFe(x);
  if (documentos.empty() || documentos.front().protocolo == core::TIndiceXml::npos) return {};
  const std::size_t protocolo = documentos.front().protocolo;
  const std::size_t inf = document::ElementoPorNomeLocal(x, protocolo, "infProt");
  if (inf == core::TIndiceXml::npos || x[inf].pai != static_cast<std::int32_t>(protocolo)) return {};
  return x.ValorDoAtributo(inf, "Id");
}

bool NotaFiscal::TratadaPelaSefaz() const {
  return FscNFe().StatusDeTratamento(StatusDoProtocolo());
}

bool ContingenciaImpressaAntesDaAutorizacao(core::TfcTipoEmissao tpEmis) {
  using enum core::TfcTipoEmissao;
  return tpEmis == teContingencia || tpEmis == teDPEC || tpEmis == teFSDA || tpEmis == teOffLine;
}

std::string RecusaDeVenda(const document::TNFe& nfe, const document::TSituacaoNFe& s,
                          const std::string& acao, bool impressao,
                          const document::TAssinaturaNFe* assinatura) {
  if (s.Autorizada()) return {};
  const std::string documento =
      (nfe.Ide.modelo == 65 ? "A NFC-e " : "A NF-e ") + document::ChaveDaNFe(nfe);
  // A protocol that does not make it authorised says why (its signature does not hold, it is
  // of other content or another environment): the operator is told that, not that none exists.
  if (!s.Recusa.empty() && s.Estado == document::TEstadoNFe::enNaoAutorizada)
    return documento + " não está autorizada: " + s.Recusa + ". Ela não pode ser " + acao +
           " como documento autorizado.";
  const auto motivo = [&](const std::string& protocolo) {
    std::string m = s.xMotivo;
    if (!protocolo.empty()) m += (m.empty() ? "protocolo " : ", protocolo ") + protocolo;
    return m.empty() ? std::string() : " (" + m + ")";
  };
  switch (s.Estado) {
    case document::TEstadoNFe::enCancelada:
      return documento + " está cancelada" + motivo(s.nProtCancelamento) + " e não pode ser " +
             acao + " como documento de venda.";
    case document::TEstadoNFe::enDenegada:
      return documento + " teve o uso denegado pela SEFAZ" + motivo(s.nProt) +
             " e não pode ser " + acao + ".";
    default:
      if (impressao && ContingenciaImpressaAntesDaAutorizacao(nfe.Ide.tpEmis)) {
        // Nothing from SEFAZ yet: the signature alone says the receipt shows what was issued.
        if (assinatura && assinatura->Valida) return {};
        const std::string porque = assinatura && !assinatura->Motivo.empty()
                                       ? assinatura->Motivo
                                       : std::string("assinatura não verificada");
        return documento + " foi emitida em contingência e ainda não tem protocolo; sem uma " +
               "assinatura válida ela não pode ser " + acao + " (" + porque + ").";
      }
      return documento + " não está autorizada pela SEFAZ: não há protocolo de autorização " +
             "desta nota" + motivo({}) + ". Ela não pode ser " + acao + ".";
  }
}

void NotaFiscal::ExigirEntregavel(const std::string& acao, bool impressao) const {
  const std::string recusa = RecusaDeVenda(Modelo(), Situacao(), acao, impressao, &FAssinatura);
  if (!recusa.empty()) throw core::EFscNFeException(recusa);
}

bool NotaFiscal::ConferirChave() { return ConferirChaveNFe(Modelo()); }

bool NotaFiscal::ConferirRegrasSefaz() {
  return webservices::ConferirRegrasSefaz(Modelo(), Configuracoes(), ErrosDeRegras);
}

core::TfcTipoAmbiente NotaFiscal::Ambiente() const {
  return FModelo ? FModelo->Ide.tpAmb : FAmbiente;
}

std::string NotaFiscal::ChaveDeAcesso() const {
  return FModelo ? document::ChaveDaNFe(*FModelo) : FChave;
}

}  // namespace fiscorra::webservices
