#pragma once
// The NF-e web services: TNFeWebService, the layer between the engine and the services (the
// address by layout, version, contingency and model, the component's status, no SOAP header
// for layout 4.00, NF-e documents kept away from the integrator), and the services built on
// it, each in its own unit (FscNFeWebServices_<Service>.cpp).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/DataHora.h"
#include "core/FscSSLTipos.h"
#include "core/ListaTexto.h"
#include "core/fcConversao.h"
#include "core/fcConversaoNFe.h"
#include "webservices/motor/FscDFeWebService.h"
#include "webservices/mensagens/fcEnvEventoNFe.h"
#include "webservices/mensagens/fcRetAdmCscNFCe.h"
#include "webservices/mensagens/fcRetConsCad.h"
#include "webservices/mensagens/fcRetConsReciNFe.h"
#include "webservices/mensagens/fcRetConsSitNFe.h"
#include "webservices/mensagens/fcRetConsStatServ.h"
#include "webservices/mensagens/fcRetDistDFeInt.h"
#include "webservices/mensagens/fcRetEnvEventoNFe.h"
#include "webservices/mensagens/fcRetEnviNFe.h"
#include "webservices/mensagens/fcRetInutNFe.h"

namespace fiscorra::document {
class TProcNFe;
}

namespace fiscorra::webservices {

class TComponenteNFe;
class TNotasFiscais;
class NotaFiscal;
class TConfiguracoesNFe;

// The part of an Id (a voiding's, an event's) that names its files: its letters and digits as
// they stand, without the "ID" in front, so that a key or a CNPJ with letters names a file of
// its own and never that of the number its digits make.
std::string NomeDoId(std::string_view id);

class TNFeWebService : public TDFeWebService {
public:
  explicit TNFeWebService(TComponenteNFe& AOwner);
  std::string NomeDaClasse() const override { return "TNFeWebService"; }

  core::TSSLType TipoSSLAnterior = core::TSSLType::LT_all;
  std::string ElementoCabecalhoAnterior;
  std::uint8_t CodigoStatus = 0;
  core::TLayoutServicoNFe Layout = core::TLayoutServicoNFe::svNfeStatusServico;
  TConfiguracoesNFe* ConfiguracoesNFe = nullptr;  // not owned

  void PrepararServico() override;
  void DefinirURL() override;
  void PrepararIntegrador() override;
  void TransmitirEnvelope() override;
  void EncerrarServico() override;
  std::string GerarVersaoDadosSoap() override;
  void Reiniciar() override;

protected:
  TComponenteNFe& NFe() const { return *FFscNFe; }
  // A new answer record that holds, until an answer is read, the configured environment and
  // state (those of them the record has).
  template <class Registro>
  Registro RespostaInicial() const {
    Registro r;
    if (!ConfiguracoesNFe) return r;
    if constexpr (requires { r.tpAmb; }) r.tpAmb = AmbienteConfigurado();
    if constexpr (requires { r.cUF; }) r.cUF = UFConfigurada();
    return r;
  }
  core::TfcTipoAmbiente AmbienteConfigurado() const;
  int UFConfigurada() const;
  // The integrator parameters of a service that names its own method: the base ones, the
  // configured layout version as "versaoDados" and the method (its homologation form in the
  // homologation environment).
  void PrepararIntegradorDoMetodo(const std::string& metodo);
  // The nfeProc of a document (its XML, with or without declaration) and its protocol, written
  // with the component's options; raises EFscNFeException naming the key when it cannot be put
  // together.
  std::string MontarNFeProc(const std::string& xmlNFe, const std::string& xmlProtocolo,
                            const std::string& versao, const std::string& chave);
  // Attaches a protocol to the invoice it names, the one road of every service: a protocol of
  // another key, or (for a status that registers the document) one whose digVal is not the
  // digest of the invoice's signature, raises EFscNFeException and changes nothing, whatever
  // ValidarDigest says. Otherwise the protocol becomes the invoice's procNFe and, when it
  // registers the document, its XML becomes the nfeProc of the signed text and `xmlProtocolo`
  // (pasted as received). A rejection never replaces a protocol that registered the document
  // (a duplicate sent again is refused, the document stays authorised), and neither does
  // another registering protocol: the document keeps the first, and the nfeProc of the other
  // goes to `procRival` (when given) to be kept beside it. True when the invoice's text changed.
  bool AnexarProtocoloANota(NotaFiscal& nota, const document::TProcNFe& prot,
                            const std::string& xmlProtocolo, const std::string& versao,
                            std::string* procRival = nullptr);
  // Writes an invoice's nfeProc (its text) where it belongs: over the file it was loaded from
  // (`textoNovo`, or when that file is shared with other documents, a file of its own) and
  // under its standard name in its folder. A file that holds a protocol is never written over:
  // the nfeProc then goes beside it under a name of its own. Returns what could not be kept
  // where it belongs (GuardarProvaDaResposta), empty when all was.
  std::string GuardarNFeProc(NotaFiscal& nota, bool textoNovo);
  // Keeps a rival nfeProc of an invoice (another protocol of a document that already has one)
  // beside the invoice's own, in its folder; returns the text that tells the caller where.
  std::string GuardarNFeProcRival(NotaFiscal& nota, const std::string& proc,
                                  const std::string& nProtNovo);

private:
  TComponenteNFe* FFscNFe;
};

// --- Service status ---------------------------------------------------------------------------

class TNFeStatusServico : public TNFeWebService {
public:
  explicit TNFeStatusServico(TComponenteNFe& AOwner);
  std::string NomeDaClasse() const override { return "TNFeStatusServico"; }

  // The last answer read; before one, the configured environment and state.
  TRetConsStatServ RespostaStatus;
  // The answer's fields under the names callers read.
  const std::string& versao = RespostaStatus.versao;
  const core::TfcTipoAmbiente& tpAmb = RespostaStatus.tpAmb;
  const std::string& verAplic = RespostaStatus.verAplic;
  const int& cStat = RespostaStatus.cStat;
  const std::string& xMotivo = RespostaStatus.xMotivo;
  const int& cUF = RespostaStatus.cUF;
  // The answer's dhRecbto, an hour back where the shared authoriser's clock is off.
  core::TDateTime dhRecbto = 0;
  const int& TMed = RespostaStatus.tMed;  // seconds
  const core::TDateTime& dhRetorno = RespostaStatus.dhRetorno;
  const std::string& xObs = RespostaStatus.xObs;

  void Reiniciar() override;
  void DefinirServicoEAction() override;
  void PrepararIntegrador() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string TextoDeRetorno() override;
  std::string TextoDeFalha(const core::Exception& E) override;
};

// --- Number voiding ----------------------------------------------------------------------------

// Why the voiding layout cannot name this issuer, or empty: it names one by a CNPJ of 14 digits
// only, so a CNPJ with letters, or a CPF, would go out as another identifier (or be refused by
// SEFAZ's schema). Said as "o CNPJ ... tem letras, e o leiaute ..." (no final stop), so that a
// caller can ask before anything is tried.
std::string EmitenteQueAInutilizacaoNaoAdmite(std::string_view cnpj);

class TNFeInutilizacao : public TNFeWebService {
public:
  explicit TNFeInutilizacao(TComponenteNFe& AOwner);
  std::string NomeDaClasse() const override { return "TNFeInutilizacao"; }

  // The last answer read; before one, the configured environment and state.
  TRetInutNFe RespostaInutilizacao;

  std::string Id;  // of the request sent
  const std::string& nProt = RespostaInutilizacao.nProt;
  int modelo = 0;
  int serie = 0;
  std::string CNPJ;
  int ano = 0;
  int nNFIni = 0;
  int nNFFin = 0;
  std::string xJust;  // set through DefinirJustificativa
  // The answer's fields under the names callers read.
  const std::string& versao = RespostaInutilizacao.versao;
  const core::TfcTipoAmbiente& tpAmb = RespostaInutilizacao.tpAmb;
  const std::string& verAplic = RespostaInutilizacao.verAplic;
  const int& cStat = RespostaInutilizacao.cStat;
  const std::string& xMotivo = RespostaInutilizacao.xMotivo;
  const int& cUF = RespostaInutilizacao.cUF;
  const core::TDateTime& dhRecbto = RespostaInutilizacao.dhRecbto;
  std::string ArquivoProcInut;
  std::string XmlProcInutNFe;

  // Trims the text and takes it; empty, or shorter than 15 characters once cleaned as it is
  // sent (accents, runs of blanks, line breaks), goes to LevantarErro.
  void DefinirJustificativa(const std::string& texto);
  // The voiding folder (separated by CNPJ when Arquivos.SepararPorCNPJ is on).
  std::string PastaDeInutilizacao();
  // Characters of a justification as the request would carry it with the current options.
  std::size_t TamanhoJustificativaEnviada(const std::string& texto);

  void Reiniciar() override;
  void DefinirServicoEAction() override;
  void DefinirURL() override;
  void PrepararIntegrador() override;
  void DefinirDadosMsg() override;
  void GuardarRequisicao() override;
  bool TratarResposta() override;
  void GuardarRetorno() override;
  std::string TextoDeRetorno() override;
  std::string PrefixoDeArquivo() override;
};

// --- Generic envelope sender ---------------------------------------------------------------------

// Sends a message the caller built to the address and SOAP action the caller gives, and hands
// back the content of the answer's SOAP body unread (RespostaExtraida).
class TNFeEnvioWebService : public TNFeWebService {
public:
  explicit TNFeEnvioWebService(TComponenteNFe& AOwner);
  std::string NomeDaClasse() const override { return "TNFeEnvioWebService"; }

  std::string XmlParaEnviar;    // the complete data message
  std::string EnderecoDeEnvio;  // the service address
  std::string VersaoDados;      // the first versao attribute of XmlParaEnviar

  void Reiniciar() override;
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  std::string GerarVersaoDadosSoap() override;
  bool TratarResposta() override;
  std::string TextoDeFalha(const core::Exception& E) override;
  bool Processar() override;
};

// --- Taxpayer-register query ----------------------------------------------------------------------

// Asks a state's SEFAZ for the register entries of a taxpayer given by IE, CNPJ or CPF; true
// when entries were found (111 or 112).
class TNFeConsultaCadastro : public TNFeWebService {
public:
  explicit TNFeConsultaCadastro(TComponenteNFe& AOwner);
  std::string NomeDaClasse() const override { return "TNFeConsultaCadastro"; }

  // The last answer read, emptied at every restart (before one, cUF is the configured state's).
  TRetConsCad RespostaCadastro;

  std::string ElementoCorpoAnterior;
  // The answer's fields under the names callers read.
  const std::string& versao = RespostaCadastro.versao;
  const std::string& verAplic = RespostaCadastro.verAplic;
  const int& cStat = RespostaCadastro.cStat;
  const std::string& xMotivo = RespostaCadastro.xMotivo;
  std::string UF;  // the state queried; empty takes the configured one (and keeps it)
  std::string IE;
  std::string CNPJ;
  std::string CPF;
  const int& cUF = RespostaCadastro.cUF;
  const core::TDateTime& dhCons = RespostaCadastro.dhCons;

  void PrepararServico() override;
  void DefinirServicoEAction() override;
  void DefinirURL() override;
  void DefinirDadosMsg() override;
  void PrepararIntegrador() override;
  bool TratarResposta() override;
  void EncerrarServico() override;
  std::string TextoDeRetorno() override;
  std::string MontarUFSoap() override;
  void Reiniciar() override;

private:
  // MT answers the 4.00 query under its own body element and a wrapped message.
  bool CorpoDeMT() const;
};

// --- Batch submission, receipt polling and receipt query --------------------------------------
// They work on the invoice set and read synchronous answers with the status-query reader; they
// join the build together with those.

// The common part of the three: the batch's own layout version (that of the first invoice)
// decides the address and whether the envelope carries a SOAP header.
class TNFeLoteWebService : public TNFeWebService {
public:
  TNFeLoteWebService(TComponenteNFe& AOwner, TNotasFiscais& ANotasFiscais);
  std::string NomeDaClasse() const override { return "TNFeLoteWebService"; }

  TNotasFiscais* NotasFiscais = nullptr;  // not owned
  core::TfcVersaoDF VersaoDF = core::TfcVersaoDF::ve400;

  void PrepararServico() override;
  void DefinirURL() override;

protected:
  // The state code the address was resolved for (the first invoice's, else the configured).
  virtual void DefinirUF(int UF) = 0;
  virtual void DefinirAmbiente(core::TfcTipoAmbiente ambiente) = 0;
  // The layout used with (true) and without the authorisation services.
  virtual core::TLayoutServicoNFe LayoutDoServico(bool autorizacao) const = 0;
  // Polling and query: namespace and action by layout and version.
  void DefinirServicoEActionRetorno();
  // Polling and query: the integrator's version and method.
  void PrepararIntegradorRetorno();
  // Polling and query: the consReciNFe of nRec.
  void MontarConsultaRecibo(const std::string& nRec, core::TfcTipoAmbiente ambiente);
  // Polling and query: the answer to the query of receipt `nRec` read into `resposta`. One that
  // cannot be read raises EFscNFeException and leaves `resposta` empty: no protocol of it
  // reaches an invoice.
  void LerRespostaRecibo(TRetConsReciDFe& resposta, const std::string& nRec);
  // One protocol of a processed batch: its values and its protNFe as received.
  struct TProtocoloDoLote {
    document::TProcNFe prot;
    std::string xml;
  };
  // A protocol of a receipt answer as the batch services judge it.
  static TProtocoloDoLote ProtocoloDoItem(const TProtDFeCollectionItem& item);
  // What judging a processed batch's protocols found, item by item.
  struct TJulgamentoDoLote {
    std::vector<std::size_t> anexados;  // the protocols attached, in answer order
    std::vector<std::string> recusas;   // each refused protocol with its reason
    std::vector<std::string> avisos;    // another protocol of a registered invoice, kept beside
    std::string naoGuardados;           // nfeProcs that could not be kept where they belong
  };
  // Judges the protocols of a processed batch one by one: a protocol of a key no invoice of
  // the set has, a key answered more than once with different protocols (none of them is
  // attached), or one the invoice refuses (another content or environment), is refused with
  // its reason; every other is attached to its invoice (AnexarProtocolo). Nothing raises for
  // one protocol, so one bad item never costs the good ones.
  TJulgamentoDoLote JulgarProtocolos(const std::vector<TProtocoloDoLote>& protocolos);
  // The invoices of a judged batch left unconfirmed, one a line with why: its status, or that
  // the answer held no protocol of its key (`semProtocolo` then counts it). Empty when every
  // invoice is confirmed.
  std::string NotasNaoConfirmadas(const std::vector<TProtocoloDoLote>& protocolos,
                                  int& semProtocolo) const;
  // After the good protocols of a judged batch were attached and saved: raises
  // EFscNFeException naming every refused protocol and every nfeProc that could not be kept
  // where it belongs; nothing when there is none. Where the answer is goes with the latter:
  // added here after the call (`depoisDaChamada`, receipt polling), by the engine's failure
  // route inside it.
  void ExigirLoteSemRecusas(const TJulgamentoDoLote& julgamento, const std::string& resumo,
                            bool depoisDaChamada);
  // Stores a protocol into an invoice (AnexarProtocoloANota) and saves the nfeProc it made;
  // another protocol of an invoice already registered is kept beside it (its text added to
  // `avisos`), and what could not be kept where it belongs is added to `naoGuardados`.
  void AnexarProtocolo(NotaFiscal& nota, const document::TProcNFe& prot,
                       const std::string& xmlProtocolo, TJulgamentoDoLote& julgamento);
};

class TNFeRecepcao : public TNFeLoteWebService {
public:
  TNFeRecepcao(TComponenteNFe& AOwner, TNotasFiscais& ANotasFiscais);
  std::string NomeDaClasse() const override { return "TNFeRecepcao"; }

  // The last answer read (retEnviNFe), emptied at every restart; before one, the environment
  // and state the batch goes to.
  TretEnvNFe RespostaLote;
  // A synchronous answer read for its protocol, the way a status query is (empty otherwise).
  TRetConsSitNFe RespostaSincrona;

  std::string idLote;
  bool indSinc = false;
  bool EnviarCompactado = false;
  // The answer's fields under the names callers read.
  const std::string& nRec = RespostaLote.infRec.nRec;
  const std::string& versao = RespostaLote.versao;
  const core::TfcTipoAmbiente& tpAmb = RespostaLote.tpAmb;
  const std::string& verAplic = RespostaLote.verAplic;
  const int& cUF = RespostaLote.cUF;
  const core::TDateTime& dhRecbto = RespostaLote.infRec.dhRecbto;
  const int& tMed = RespostaLote.infRec.tMed;
  // The batch's result: of the document's protocol when a synchronous answer holds one, else
  // of the answer.
  int cStat = 0;
  std::string xMotivo;

  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void PrepararIntegrador() override;
  bool TratarResposta() override;
  std::string TextoDeRetorno() override;
  std::string PrefixoDeArquivo() override;
  void Reiniciar() override;

protected:
  void DefinirUF(int UF) override { RespostaLote.cUF = UF; }
  void DefinirAmbiente(core::TfcTipoAmbiente ambiente) override { RespostaLote.tpAmb = ambiente; }
  core::TLayoutServicoNFe LayoutDoServico(bool autorizacao) const override;

private:
  // Whether the answer is read as synchronous (retConsSitNFe) rather than as a receipt.
  bool LeituraSincrona() const;
};

class TNFeRetRecepcao : public TNFeLoteWebService {
public:
  TNFeRetRecepcao(TComponenteNFe& AOwner, TNotasFiscais& ANotasFiscais);
  std::string NomeDaClasse() const override { return "TNFeRetRecepcao"; }

  // The wait between queries and before the first; a sleep of the calling thread unless
  // replaced (tests count the pauses instead of sleeping).
  static inline std::function<void(std::uint32_t milissegundos)> Aguardar;

  // The last answer read, emptied at every restart; before one, the environment and state the
  // query goes to.
  TRetConsReciDFe RespostaRecibo;

  std::string nRec;  // the receipt queried
  // The answer's fields under the names callers read.
  const std::string& versao = RespostaRecibo.versao;
  const core::TfcTipoAmbiente& tpAmb = RespostaRecibo.tpAmb;
  const std::string& verAplic = RespostaRecibo.verAplic;
  const int& cUF = RespostaRecibo.cUF;
  const int& cMsg = RespostaRecibo.cMsg;
  const std::string& xMsg = RespostaRecibo.xMsg;
  // The batch's result: of the answer while it is polled, then of the first protocol.
  int cStat = 0;
  std::string xMotivo;
  std::string nProt;
  std::string chNFe;

  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void PrepararIntegrador() override;
  bool TratarResposta() override;
  void EncerrarServico() override;
  std::string TextoDeRetorno() override;
  std::string PrefixoDeArquivo() override;
  void Reiniciar() override;
  bool Processar() override;

protected:
  void DefinirUF(int UF) override { RespostaRecibo.cUF = UF; }
  void DefinirAmbiente(core::TfcTipoAmbiente ambiente) override { RespostaRecibo.tpAmb = ambiente; }
  core::TLayoutServicoNFe LayoutDoServico(bool autorizacao) const override;

private:
  // Attaches the protocols of a processed batch; true when any invoice is then accepted.
  bool AnexarProtocolos();
};

class TNFeRecibo : public TNFeLoteWebService {
public:
  TNFeRecibo(TComponenteNFe& AOwner, TNotasFiscais& ANotasFiscais);
  std::string NomeDaClasse() const override { return "TNFeRecibo"; }

  // The last answer read, emptied at every restart; before one, the environment and state the
  // query goes to.
  TRetConsReciDFe RespostaRecibo;

  std::string nRec;  // the receipt queried
  // The answer's fields under the names callers read.
  const std::string& versao = RespostaRecibo.versao;
  const core::TfcTipoAmbiente& tpAmb = RespostaRecibo.tpAmb;
  const std::string& verAplic = RespostaRecibo.verAplic;
  const int& cStat = RespostaRecibo.cStat;
  const std::string& xMotivo = RespostaRecibo.xMotivo;
  const int& cUF = RespostaRecibo.cUF;
  const std::string& xMsg = RespostaRecibo.xMsg;
  const int& cMsg = RespostaRecibo.cMsg;

  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void PrepararIntegrador() override;
  bool TratarResposta() override;
  std::string TextoDeRetorno() override;
  void Reiniciar() override;

protected:
  void DefinirUF(int UF) override { RespostaRecibo.cUF = UF; }
  void DefinirAmbiente(core::TfcTipoAmbiente ambiente) override { RespostaRecibo.tpAmb = ambiente; }
  core::TLayoutServicoNFe LayoutDoServico(bool autorizacao) const override;
};

// --- NFC-e CSC administration ---------------------------------------------------------------------

// Lists, requests or revokes the issuer's CSC; true for the statuses 150 to 153. The codes go
// only between the caller and SEFAZ: the saved exchange files carry them masked.
class TAdministrarCSCNFCe : public TNFeWebService {
public:
  explicit TAdministrarCSCNFCe(TComponenteNFe& AOwner);
  std::string NomeDaClasse() const override { return "TAdministrarCSCNFCe"; }

  std::string raizCNPJ;
  core::TfcIndOperacao indOP = core::TfcIndOperacao::ioConsultaCSC;
  int idCsc = 0;
  std::string codigoCsc;
  TRetAdmCSCNFCe RespostaCSC;  // the last answer read, emptied at every restart

  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void GuardarRequisicao() override;
  bool TratarResposta() override;
  void GuardarRetorno() override;
  std::string TextoDeRetorno() override;
  std::string TextoDeFalha(const core::Exception& E) override;
  void Reiniciar() override;
};

// --- DF-e distribution ---------------------------------------------------------------------------

// Fetches from the national environment the documents of interest to a CNPJ or CPF (from the
// last NSU, one NSU or one access key), unpacks, names and saves them; true for 137 or 138.
class TDistribuicaoDFe : public TNFeWebService {
public:
  explicit TDistribuicaoDFe(TComponenteNFe& AOwner);
  std::string NomeDaClasse() const override { return "TDistribuicaoDFe"; }

  int cUFAutor = 0;  // 0 leaves it out
  std::string CNPJCPF;
  std::string ultNSU;
  std::string NSU;
  std::string chNFe;
  std::string NomeArquivoAtual;
  std::unique_ptr<core::TStringList> NomesArquivos;
  TRetDistDFeInt RespostaDistribuicao;  // the last answer read, emptied at every restart
  // After a consumption limit (656): the time from which the party may ask again; no request
  // of that CNPJ/CPF goes out before it, also after the program starts again (the time is kept
  // in the save folder). 0 otherwise.
  core::TDateTime ProximaConsulta = 0;

  // The folder a document is saved into (empty for a schema that is not saved).
  std::string PastaDoDocumento(const TdocZipCollectionItem& item);

  void DefinirServicoEAction() override;
  void DefinirURL() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string TextoDeRetorno() override;
  std::string TextoDeFalha(const core::Exception& E) override;
  void Reiniciar() override;

private:
  // The end of a consumption limit kept on disk for an interested party; 0 for none.
  core::TDateTime PausaGuardada(const std::string& interessado);

  std::string autorLimitado_;  // the CNPJ/CPF (as it stands) ProximaConsulta holds for
};

// --- Document status query --------------------------------------------------------------------

class TNotasFiscais;

// Asks SEFAZ for the situation of one document by its access key, then brings the loaded
// invoice with that key up to date (protocol, nfeProc, files).
class TNFeConsulta : public TNFeWebService {
public:
  TNFeConsulta(TComponenteNFe& AOwner, TNotasFiscais& ANotasFiscais);
  std::string NomeDaClasse() const override { return "TNFeConsulta"; }

  // The last answer read; before one, the environment and state the query goes to.
  TRetConsSitNFe RespostaConsulta;

  TFscDFe* ComponenteNFe;  // not owned
  std::string ChaveConsultada;
  TNotasFiscais& NotasFiscais;  // not owned
  // The document's protocol as the answer states it: of its cancellation when the answer holds
  // one, else of its authorisation.
  std::string nProt;
  core::TDateTime dhRecbto = 0;
  // The answer's fields under the names callers read.
  const std::string& xMotivo = RespostaConsulta.xMotivo;
  const std::string& versao = RespostaConsulta.versao;
  const core::TfcTipoAmbiente& tpAmb = RespostaConsulta.tpAmb;
  const std::string& verAplic = RespostaConsulta.verAplic;
  const int& cStat = RespostaConsulta.cStat;
  const int& cUF = RespostaConsulta.cUF;
  std::string XmlNFeDFe;  // invoice and events together; empty without events
  const document::TProcNFe& protNFe = RespostaConsulta.protNFe;
  const TRetCancNFe& retCancNFe = RespostaConsulta.retCancNFe;
  const TRetEventoNFeCollection& procEventoNFe = RespostaConsulta.procEventoNFe;

  // Takes the key's digits; a key that fails the access-key check raises EFscNFeException.
  void DefinirChave(const std::string& chave);

  void Reiniciar() override;
  void DefinirServicoEAction() override;
  void DefinirURL() override;
  void PrepararIntegrador() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string TextoDeRetorno() override;
  std::string MontarUFSoap() override;
  std::string PrefixoDeArquivo() override;

private:
  // Brings the loaded invoices of the key up to date: the protocol to the one whose content it
  // authorises, the registered events to all of them; the files when saving is on.
  void AtualizarNota(bool resultado, bool protocoloDaChave);
  // The bundle of a document and the events of its key that the answer holds (empty without
  // such events): declaration, NFeDFe with a procNFe (the NFe and its protNFe) and a
  // procEventoNFe with the events, every element carrying its namespaces.
  static std::string MontarNFeDFe(const std::string& xmlNota, const std::string& resposta,
                                  const std::string& chave, const std::string& versao);
};

// --- Events ------------------------------------------------------------------------------------

// Sends the component's event request: picks the authoriser (the state of the first event's
// key or the national one), signs every event, sends the batch, attaches SEFAZ's answer to
// each event and writes the processed event of every registered one.
class TNFeEnvEvento : public TNFeWebService {
public:
  TNFeEnvEvento(TComponenteNFe& AOwner, TEventoNFe& AEvento);
  std::string NomeDaClasse() const override { return "TNFeEnvEvento"; }

  // The last answer read, emptied at every restart; before one, tpAmb is the environment of the
  // request (the configured one, then the first event's).
  TRetEventoNFe RespostaEvento;

  std::int64_t idLote = 0;  // up to 15 digits
  TEventoNFe& EventoNFe;  // not owned
  // The answer's fields under the names callers read.
  const int& cStat = RespostaEvento.cStat;
  const std::string& xMotivo = RespostaEvento.xMotivo;
  const core::TfcTipoAmbiente& tpAmb = RespostaEvento.tpAmb;
  std::string CNPJ;  // author of the first event

  // The event folder of a CNPJ, for the kind of the first event and the current date.
  std::string PastaDoEvento(const std::string& cnpj);

  void Reiniciar() override;
  void DefinirServicoEAction() override;
  void DefinirURL() override;
  void PrepararIntegrador() override;
  void DefinirDadosMsg() override;
  void GuardarRequisicao() override;
  bool TratarResposta() override;
  void GuardarRetorno() override;
  std::string TextoDeRetorno() override;
  std::string PrefixoDeArquivo() override;
};

}  // namespace fiscorra::webservices
