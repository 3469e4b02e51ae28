#pragma once
// The invoice set of the NF-e component: each item holds one NF-e or NFC-e document, its XML
// text and its file. The set loads documents from files or text (several documents in one text
// are split); an item generates, signs, checks, saves, prints and e-mails its document. The
// XML writer and reader of an item exist while they write or read.
//
// A loaded invoice keeps its text, the document as it came; its model (NFe) is the reading of
// that text. So that a year of invoices fits in memory, the set keeps the model of a loaded
// invoice only while it may be wanted: a model asked for through a non-const invoice may be
// changed, and stays with the invoice for good; the model the set reads while loading, and
// one built again from the text for a const invoice, is let go when the set reads its next
// document (a reference to it lasts until then) and read again from the text when next asked
// for. Access key and protocol status are kept apart, so finding an invoice needs no model.

#include <sstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/FscBase.h"
#include "core/ListaTexto.h"
#include "document/fcNFe.h"
#include "document/fcSituacaoNFe.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"

struct _xmlDoc;
namespace fiscorra::core {
class TIndiceXml;
}
namespace fiscorra::document {
struct TDocumentoNFeNoTexto;
}
namespace fiscorra::platform {
struct ErroDeLeituraXml;
struct FormasCanonicas;
}  // namespace fiscorra::platform

namespace fiscorra::security {
class TDFeSSL;
}

namespace fiscorra::webservices {

class TComponenteNFe;
class TNotasFiscais;

class NotaFiscal {
public:
  // A new item with the defaults of the component's configuration (model, version,
  // environment, emission form, DANFE kind when a printer is linked).
  explicit NotaFiscal(TNotasFiscais& colecao);
  NotaFiscal(const NotaFiscal&) = delete;
  NotaFiscal& operator=(const NotaFiscal&) = delete;

  // The document (see above).
  document::TNFe& NFe();
  const document::TNFe& NFe() const;
  TConfiguracoesNFe& Configuracoes() const { return *FConfiguracoes; }
  // The current XML (UTF-8 with declaration), the one copy of the document's text. For a
  // loaded document it is the text exactly as read (the signed NFe and its protNFe, byte for
  // byte); every save, stream, nfeProc assembly and e-mail of the document uses it.
  std::string XmlDaNota;
  std::string AlertasDoGerador;  // writer alerts of the last generation, one a line
  std::string ErrosDeRegras;     // result text of the last business-rule check
  std::string ArquivoDaNota;     // file loaded from or saved to; empty until then

  TComponenteNFe& FscNFe() const;

  // Reads one document text into NFe (a reader failure raises); always true.
  bool LerXml(const std::string& AXML);
  // XmlDaNota = the text as UTF-8 with declaration.
  void AtribuirXml(std::string AXML);
  // The signed XML: XmlDaNota when it holds a signature, else an empty text.
  const std::string& XmlComAssinatura() const;
  // Generates the XML of NFe with the component's options; returns XmlDaNota. A signed text
  // (loaded or signed here) is kept as it is: written again from the model it would no longer
  // match its signature (a changed document is written again by signing it, Assinar).
  std::string ProduzirXml();
  // Generates and signs; for an NFC-e also fills the QR code (and, from 4.00, the consult
  // address). Saves the signed XML when saving is on for unprocessed invoices. A document
  // that already holds an authorisation protocol is never signed again: raises
  // EFscNFeException and leaves text and file as they were.
  void Assinar();
  // XmlComAssinatura, signing first when it is empty.
  std::string XmlAtual();
  // True when the document holds SEFAZ's authorisation protocol (a loaded nfeProc, or a
  // protocol stored by a service).
  bool TemProtocolo() const;
  // The file a changed version of this document may be written to: ArquivoDaNota when the
  // document has that file to itself; when the file holds other documents too, a file of its
  // own named by its key in the same folder (which becomes ArquivoDaNota), so the other
  // documents are never lost. Empty when ArquivoDaNota is empty.
  std::string ArquivoParaRegravar();
  bool ConferirChave();
  bool ConferirRegrasSefaz();
  std::string ChaveDeAcesso() const;
  // The environment the document names (tpAmb).
  core::TfcTipoAmbiente Ambiente() const;
  // The access key followed by "-nfe.xml"; raises when the key is empty.
  std::string NomeDoArquivo() const;
  // The invoice's storage folder, with a trailing separator.
  std::string PastaDoArquivo();
  // Empty name: NomeDoArquivo. A name with a folder is kept; else `pasta` (or
  // PastaDoArquivo when empty) followed by the name.
  std::string CaminhoDoArquivo(const std::string& nomeArquivo = {}, const std::string& pasta = {});
  bool GuardarXml(const std::string& nomeArquivo = {}, const std::string& pasta = {});
  // Replaces the stream's content with XmlDaNota (generated first when empty); always true.
  bool EscreverNoFluxo(std::stringstream& fluxo);
  // Prints through the component's DANFE link.
  void EmitirDANFE();
  // Sends the XML (and, with enviaPDF and a DANFE link, its PDF) through the mail link.
  void DespacharPorEmail(const std::string& sPara, const std::string& sAssunto,
                         const core::TStringList* sMensagem = nullptr, bool enviaPDF = true,
                         const core::TStringList* sCC = nullptr,
                         const core::TStringList* Anexos = nullptr,
                         const core::TStringList* sReplyTo = nullptr);
  // What SEFAZ registered for this document's key besides its protocol (cancellations among
  // them), as the answers of the services or the document's own file told it.
  std::vector<document::TRegistroDeEvento> EventosRegistrados;
  // Keeps a registration of this document's key (once: the same type and protocol number
  // are not repeated); another key's is ignored.
  void RegistrarEvento(const document::TRegistroDeEvento& evento);
  // What checking the signature of the document's text found (see document::TAssinaturaNFe).
  // Every text the invoice takes (loaded, assigned, read or signed here) is checked: the file
  // is never trusted to say that its content is what was signed.
  const document::TAssinaturaNFe& Assinatura() const { return FAssinatura; }
  // The document's legal status, from its evidence alone (document::SituacaoDaNFe, with the
  // signature check above): every reading of its status below comes from here.
  document::TSituacaoNFe Situacao() const;
  // The status code and reason the evidence gives (0 and empty without evidence).
  int StatusDoProtocolo() const;
  std::string MotivoDoProtocolo() const;
  bool AceitaPelaSefaz() const;
  bool TratadaPelaSefaz() const;
  // The Id of the infProt of the document's protocol, as its text has it (either quote, blanks
  // around "=", references decoded); empty when the text holds no protocol.
  std::string IdDoProtocolo() const;
  // Raises EFscNFeException with RecusaDeVenda's text when the document may not go to a
  // customer as a sale.
  void ExigirEntregavel(const std::string& acao, bool impressao) const;

private:
  friend class TNotasFiscais;
  // XmlDaNota = the text as UTF-8 with declaration (AtribuirXml without touching the model).
  void GuardarTexto(std::string AXML);
  // The set's own load: the document element `documento` of the index the set made of the
  // text the document stands in, read into a new model of the defaults (the text is not
  // indexed again); `declaracaoDeTipo`: what goes before the document in its own text declares a
  // type.
  void LerDoIndice(const core::TIndiceXml& indice, std::size_t documento, bool declaracaoDeTipo);
  // Then the document's text, with the check of its signature made on the text it came in; the
  // model, which the set may let go (the text alone then stands for it), is read from the text
  // unless `lido` (LerDoIndice read it).
  void Carregar(std::string AXML, document::TAssinaturaNFe assinatura, bool lido);
  // Checks the signature of XmlDaNota.
  void VerificarAssinatura();
  // Assinar's work after its checks: generate, sign, complete the QR code, save.
  void AssinarGerando(document::TNFe& modelo, TComponenteNFe& nfe, security::TDFeSSL& ssl);
  // Reads XmlDaNota into `nfe` (borrowing the text while it reads); `utf8Valido` when the
  // caller already knows the text is valid UTF-8 (the set's pieces of a text it checked or
  // converted whole).
  void LerModelo(document::TNFe& nfe, bool utf8Valido) const;
  // Lets a model the set may let go be read again from the text when next asked for.
  void DescartarModelo() const;
  // The model for reading: the invoice's own, or one read again from the text, which the set
  // may let go.
  const document::TNFe& Modelo() const;
  // Writes the model again into XmlDaNota, whatever text it held.
  std::string GerarDoModelo();
  // True when ArquivoDaNota also holds other documents: the set loaded several documents from
  // it, or the file on disk holds more than one (a caller that read the file itself and set
  // ArquivoDaNota on each of its documents).
  bool ArquivoCompartilhado();

  // The values the component's configuration gives a new invoice's model; a model read again
  // from the text starts from them too, as the one read at the load did.
  struct TPadroes {
    double versao = 0;
    int modelo = 0;
    core::TfcTipoAmbiente tpAmb{};
    core::TfcTipoEmissao tpEmis{};
    core::TfcTipoImpressao tpImp{};
    bool comTpImp = false;  // a DANFE was linked
  };
  void AplicarPadroes(document::TNFe& nfe) const;

  TNotasFiscais* FColecao;
  TConfiguracoesNFe* FConfiguracoes;
  TPadroes FPadroes;
  mutable std::unique_ptr<document::TNFe> FModelo;  // null: let go, read again when asked for
  mutable bool FDescartavel = false;  // FModelo is the text's own reading, not to be changed
  // While the model is let go: its access key (digits), what its protocol says and whether it
  // holds one.
  mutable std::string FChave;
  mutable document::TSituacaoNFe FSituacao;  // what its protocol says (SituacaoDoProtocolo)
  mutable bool FComProtocolo = false;
  mutable core::TfcTipoAmbiente FAmbiente{};
  bool FArquivoCompartilhado = false;  // ArquivoDaNota also holds other documents
  document::TAssinaturaNFe FAssinatura;
  // A document read from a text is written again with the UTC offset its emission was read
  // with, taken from that text the first time it is written again (empty: none to keep).
  bool FLida = false;
  std::optional<std::string> FFusoLido;
};

// Issued in a contingency whose document goes to the customer before SEFAZ authorises it
// (security form, EPEC, FS-DA, offline NFC-e).
bool ContingenciaImpressaAntesDaAutorizacao(core::TfcTipoEmissao tpEmis);

// The text for the operator that refuses to hand a document to a customer as a sale, empty
// when it may go: it is refused when cancelled, denied, or not authorised (unless printed
// (`impressao`) in a contingency whose document goes out before its authorisation, and then
// only when `assinatura`, the check of the document's text, found its signature valid).
// `acao` completes the text ("impressa", "enviada por e-mail").
std::string RecusaDeVenda(const document::TNFe& nfe, const document::TSituacaoNFe& situacao,
                          const std::string& acao, bool impressao,
                          const document::TAssinaturaNFe* assinatura = nullptr);

// The registrations of events that one top element of a text proves: each processed event
// (procEventoNFe) where the layouts put one (at the top, or inside the status answer
// retConsSitNFe or the bundle NFeDFe saved from it) whose issuer's request is signed by a
// certificate of the issuer its key names, verifying as a document's signature does, and whose
// answer agrees with the request on key, event type, sequence and environment and registers
// the event (with its own signature verifying when SEFAZ signed it). An answer alone, or a
// text that is not well-formed XML, proves nothing. `bemFormado`, when given, tells whether the
// element was well-formed XML.
std::vector<document::TRegistroDeEvento> RegistrosComprovados(std::string_view elemento,
                                                              bool* bemFormado = nullptr);
// The registrations of events a text holds beside or without documents (a processed event,
// procEventoNFe, as SEFAZ returns it and the program saves it; a bundle of a document and its
// events), read as the set reads those of the documents it loads, from its well-formed top
// elements: evidence for the invoices of their key, through NotaFiscal::RegistrarEvento.
std::vector<document::TRegistroDeEvento> RegistrosDeEventosDoTexto(const std::string& texto);
// Checks the signature of each document of a text parsed by libxml2 (each NFe element that
// document::DocumentosNFe finds on the element index, in the same order): its Signature must
// sign exactly the infNFe it shows (platform::VerificadorDeAssinaturas). `formas`: the
// canonical forms LerParaVerificar wrote as it read the text.
std::vector<document::TAssinaturaNFe> VerificarAssinaturasNFe(
    _xmlDoc* doc, const platform::FormasCanonicas* formas = nullptr);
// Reads a text and checks the signature of each of its documents (each NFe element that
// document::DocumentosNFe finds on the element index, in the same order): a document of plain
// XML (core::TIndiceXml::Simples) on its element index, any other with libxml2, as
// VerificarAssinaturasPelaArvore. False, with the parser's first error in `erro`, when the text
// is not well-formed XML.
bool VerificarAssinaturasDoTexto(std::string_view texto,
                                 std::vector<document::TAssinaturaNFe>& assinaturas,
                                 platform::ErroDeLeituraXml* erro);
// The same with libxml2's tree whatever the text (the infNFe of each NFe is written in canonical
// form as it is read rather than built into the tree), as VerificarAssinaturasNFe checks it.
bool VerificarAssinaturasPelaArvore(std::string_view texto,
                                    std::vector<document::TAssinaturaNFe>& assinaturas,
                                    platform::ErroDeLeituraXml* erro);
// Whether the top element `topo` of an index made with `conferir` can be judged on the index:
// it is plain XML and every namespace URI of the text is one canonical XML takes.
bool PodeVerificarNoIndice(const core::TIndiceXml& x, std::size_t topo);
// The signature of each of `documentos` (document::DocumentosNFe of the top element `topo`),
// checked on the index and the text alone, without a tree: the same verdicts, digests and
// reasons as VerificarAssinaturasPelaArvore of the top element's text. Only where
// PodeVerificarNoIndice.
std::vector<document::TAssinaturaNFe> VerificarAssinaturasNoIndice(
    const core::TIndiceXml& x, std::size_t topo,
    const std::vector<document::TDocumentoNFeNoTexto>& documentos);
// The same for the first document of a text.
document::TAssinaturaNFe VerificarAssinaturaNFe(std::string_view xml);

class TNotasFiscais {
public:
  explicit TNotasFiscais(TComponenteNFe& AOwner);
  // Raises EFscNFeException "AOwner deve ser do tipo TFscNFe" for another kind of owner.
  explicit TNotasFiscais(core::TFscComponent* AOwner);
  TNotasFiscais(const TNotasFiscais&) = delete;
  TNotasFiscais& operator=(const TNotasFiscais&) = delete;

  TComponenteNFe& FscNFe() const { return *FFscNFe; }
  TConfiguracoesNFe& Configuracoes() const { return *FConfiguracoes; }
  std::string NomeDoCaminho() const { return "NotaFiscal"; }

  NotaFiscal& Adicionar();
  NotaFiscal& ObterNota(int indice);  // 0-based, checked
  // The invoice holding this document; nullptr when it is none of the set's.
  const NotaFiscal* NotaDoDocumento(const document::TNFe* nfe) const;
  // The invoice a protocol of this key belongs to: of those whose content it registers
  // (document::ProtocoloDaNFe), the first that already holds this protocol number (`nProt`, when
  // given), else the first of them, else the first of the key; nullptr when none has it.
  NotaFiscal* NotaDoProtocolo(const std::string& chave, const std::string& digVal, int cStat,
                              core::TfcTipoAmbiente tpAmb, const std::string& nProt = {});
  const NotaFiscal& ObterNota(int indice) const;
  NotaFiscal& operator[](int indice) { return ObterNota(indice); }
  int Count() const { return static_cast<int>(FItens.size()); }
  void Clear() {
    FDescartaveis.clear();
    FItens.clear();
  }
  void Delete(int indice);  // 0-based, checked

  // Whether loading checks each document's signature (on unless a caller turns it off, as a
  // measurement of the load without it does). A document loaded without the check has no
  // verified signature, so no protocol makes it authorised.
  bool VerificarAssinaturas = true;

  // Loads every document of a file; the items added take the file as ArquivoDaNota.
  bool CarregarArquivo(const std::string& nomeArquivo, bool gerarNFe = false);
  // Loads every document of a text; true when at least one was added. `eventos`, when given,
  // receives the registrations of events the text proved (RegistrosComprovados of its processed
  // events, status answers and bundles), whether or not it held a document.
  bool CarregarTexto(const std::string& texto, bool gerarNFe = false,
                     std::vector<document::TRegistroDeEvento>* eventos = nullptr);
  // CarregarTexto without copying the text: the last document loaded takes its memory where it
  // can (the text standing as it is, with room for the declaration each document gets: a full
  // UTF-8 declaration of its own is room enough), leaving `texto` empty, also when the load then
  // fails. A text of which no document was loaded is left as it was.
  bool CarregarTextoCedido(std::string& texto, bool gerarNFe = false,
                           std::vector<document::TRegistroDeEvento>* eventos = nullptr);

  auto begin() { return FItens.begin(); }
  auto end() { return FItens.end(); }

private:
  friend class NotaFiscal;
  // CarregarTexto on a text it may cut up in place and take (see CarregarTextoCedido).
  bool CarregarTextoProprio(std::string& texto, bool gerarNFe, const std::string& origem = {},
                            std::vector<document::TRegistroDeEvento>* eventosDoTexto = nullptr);
  // Lets go every model that may be let go (before the set reads another document).
  void DescartarModelos();

  TComponenteNFe* FFscNFe;
  TConfiguracoesNFe* FConfiguracoes;
  std::vector<std::unique_ptr<NotaFiscal>> FItens;
  std::vector<const NotaFiscal*> FDescartaveis;  // invoices whose model may be let go
};

}  // namespace fiscorra::webservices
