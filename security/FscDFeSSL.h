#pragma once
// The security facade: the one object through which the fiscal-document code reaches
// certificates, digests, XML signatures, schema validation and HTTPS. It holds the settings
// and owns exactly one crypto back-end (certificate loading, certificate data, digests and RSA
// signatures), one transport back-end (SOAP POST over HTTPS with a client certificate) and one
// XML-signing back-end (enveloped XML-DSig signing, signature check, schema validation). Each
// back-end family has a base class that is a null object: its operations raise a "not
// supported" or "not implemented" message, so a facade with no back-end chosen fails with a
// clear text.
//
// Back-ends are created from the settings SSLCryptLib, SSLHttpLib and SSLXmlSignLib through a
// small registry of factories (RegistrarCryptClass and friends below). The back-ends built
// into this library are registered by RegistrarBackEndsEmbutidos (FscDFeSSL_Registro.cpp):
// each back-end unit adds its line there, which also makes the static library link the
// back-end in. A choice with no factory raises
// "Suporte a "<value>" foi desativado por compilação".

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/Colecao.h"
#include "core/FscDFeException.h"
#include "core/DataHora.h"
#include "core/FscSSLTipos.h"

namespace fiscorra::security {

using core::TDateTime;
using core::TSSLCryptLib;
using core::TSSLDgst;
using core::TSSLHttpLib;
using core::TSSLLib;
using core::TSSLStoreLocation;
using core::TSSLType;
using core::TSSLXmlSignLib;

class TDFeSSL;

// A transport failure on an HTTP answer whose status is not accepted (a SOAP fault, an error
// page): the message is the transport's failure text, and the answer's body travels with it so
// that the caller can keep it.
class EFscDFeHttpResposta : public core::EFscDFeException {
public:
  EFscDFeHttpResposta(const std::string& mensagem, std::string corpo)
      : EFscDFeException(mensagem, Direto{}), Corpo(std::move(corpo)) {}
  std::string Corpo;
};

// Output form of CalcHash: upper-case hexadecimal, Base64, or the raw bytes (2 and above).
enum class TTipoSaidaHash : std::uint8_t { tsHex, tsBase64, tsBinary };

// Opaque handle of a loaded certificate for the transports that need a certificate context
// (the platform's CryptoAPI-style context); nullptr when there is none.
using TContextoCertificado = const void*;

// --- Certificate data ----------------------------------------------------------------------------

// Data of one certificate. The two names are written through their setters, which derive
// RazaoSocial, CNPJ and Autoridade; the back-ends write the other fields directly.
class TDadosCertificado {
public:
  std::string ImpressaoDigital;
  std::string Autoridade;
  std::string CNPJ;
  TDateTime Validade = 0;
  std::string NumeroSerie;
  std::string RazaoSocial;
  std::uint8_t TipoChave = 0;  // 0 not determined, 1 key in software, 2 key in hardware
  std::string DERBase64;

  const std::string& IssuerName() const { return issuerName_; }
  const std::string& SubjectName() const { return subjectName_; }
  // RazaoSocial := text after the first "CN=" up to the first ":" (else ",", else the end);
  // CNPJ := the digits among the 14 characters after that ":" when they form a valid CNPJ or
  // CPF, else empty.
  void SetSubjectName(const std::string& valor);
  // Autoridade := text after the first "CN=" up to the first "RFB" or "," after it (else the
  // end), trimmed.
  void SetIssuerName(const std::string& valor);

  void Limpar();

private:
  std::string issuerName_;
  std::string subjectName_;
};

// Owning list of certificate records (0-based).
class TListaCertificados : public core::TCollection<TDadosCertificado> {
public:
  TDadosCertificado& Novo() { return Add(); }
  TDadosCertificado& Adicionar(const TDadosCertificado& dados) { return Add() = dados; }
};

// --- Back-end base classes -----------------------------------------------------------------------

// Crypto back-end. Operations not offered by a back-end raise EFscDFeException with the
// operation's name in double quotes followed by " não suportado em: " and the class name.
// A descendant releases its own handles in its own destructor (LiberarCertificado there),
// since the base destructor cannot reach the descendant's override.
class TDFeSSLCryptClass {
public:
  explicit TDFeSSLCryptClass(TDFeSSL& dfeSSL);
  virtual ~TDFeSSLCryptClass() = default;
  TDFeSSLCryptClass(const TDFeSSLCryptClass&) = delete;
  TDFeSSLCryptClass& operator=(const TDFeSSLCryptClass&) = delete;

  virtual std::string NomeDaClasse() const { return "TDFeSSLCryptClass"; }

  virtual TContextoCertificado ContextoCertificado();  // base: none
  virtual std::string LerDadosPFX();                   // base: the facade's DadosPFX
  virtual void Limpar();                               // clears the record, empties the list
  // Raw bytes: the digest of the stream, or with `assina` an RSA PKCS#1 v1.5 signature made
  // with the certificate's private key. The facade hands over a non-empty stream.
  virtual std::string CalcHash(std::istream& dados, TSSLDgst digest, bool assina);
  // `hash` holds raw digest bytes, or with `assinado` a raw signature.
  virtual bool ValidarHash(std::istream& dados, TSSLDgst digest, const std::string& hash,
                           bool assinado);
  virtual void AbrirCertificado();    // base: sets Carregado
  virtual void LiberarCertificado();  // base: Limpar, clears Carregado
  virtual std::string SelecionarCertificado();  // returns the chosen serial number
  virtual void LerCertificadosStore();
  virtual bool CarregarCertificadoPublico(const std::string& derBase64);

  void GarantirCertificadoCarregado();  // AbrirCertificado unless Carregado
  void GarantirDadosCertificado();      // loads when the record has no serial number
  std::string RazaoSocialCertificado();
  TDateTime ValidadeCertificado();
  std::string CNPJCertificado();

  TDadosCertificado DadosCertificado;
  TListaCertificados ListaCertificados;
  TDFeSSL* DFeSSL;  // not owned
  bool Carregado = false;

protected:
  [[noreturn]] void NaoSuportado(const std::string& operacao) const;
};

// Transport back-end. Operations not offered raise EFscDFeException with "Método ", the
// operation's name in double quotes, " não implementado em: " and the class name.
// Interromper may be called from another thread while Enviar runs (the facade's send
// time-out); descendants make that one call thread-safe.
class TDFeSSLHttpClass {
public:
  explicit TDFeSSLHttpClass(TDFeSSL& dfeSSL);
  virtual ~TDFeSSLHttpClass() = default;
  TDFeSSLHttpClass(const TDFeSSLHttpClass&) = delete;
  TDFeSSLHttpClass& operator=(const TDFeSSLHttpClass&) = delete;

  virtual std::string NomeDaClasse() const { return "TDFeSSLHttpClass"; }

  virtual std::int32_t CodigoHTTP();         // HTTP status of the last request
  virtual std::int32_t CodigoErroInterno();  // operating-system or library error of the last one
  // True when the whole last request went out (a failure then came while the answer was
  // awaited); base: false, the transport does not tell.
  virtual bool RequisicaoEnviada();
  virtual void ConfigurarHTTP(const std::string& URL, const std::string& SoapAction,
                              const std::string& MimeType);
  // Posts ConteudoXML and returns the response text.
  virtual std::string Enviar(const std::string& ConteudoXML, const std::string& URL,
                             const std::string& SoapAction, const std::string& MimeType);
  virtual void Interromper();  // base: nothing to abort

  TDFeSSL* DFeSSL;  // not owned
  // A call ends, whatever the server does, within the facade's TimeOut. The send thread
  // turns this off on its own transport: the facade's wait gives up at TimeOut and interrupts
  // the call, and the transport's limit, then twice TimeOut, only stops a call the interruption
  // missed (two equal limits would race for which failure is reported).
  bool PrazoTotal = true;

protected:
  [[noreturn]] void NaoImplementado(const std::string& operacao) const;
};

// XML-signing back-end.
class TDFeSSLXmlSignClass {
public:
  explicit TDFeSSLXmlSignClass(TDFeSSL& dfeSSL);
  virtual ~TDFeSSLXmlSignClass() = default;
  TDFeSSLXmlSignClass(const TDFeSSLXmlSignClass&) = delete;
  TDFeSSLXmlSignClass& operator=(const TDFeSSLXmlSignClass&) = delete;

  virtual std::string NomeDaClasse() const { return "TDFeSSLXmlSignClass"; }

  // Returns the signed XML. Base: raises the class name followed by ".Assinar, não
  // implementado".
  virtual std::string Assinar(const std::string& ConteudoXML, const std::string& docElement,
                              const std::string& infElement, const std::string& SignatureNode,
                              const std::string& SelectionNamespaces,
                              const std::string& IdSignature, const std::string& NomeAtributoId);
  // True when the XML is valid against the schema file; MsgErro says why not.
  virtual bool Validar(const std::string& ConteudoXML, const std::string& ArquivoSchema,
                       std::string& MsgErro);
  virtual bool ValidarAssinatura(const std::string& ConteudoXML, std::string& MsgErro,
                                 const std::string& infElement, const std::string& SignatureNode,
                                 const std::string& SelectionNamespaces,
                                 const std::string& IdSignature,
                                 const std::string& NomeAtributoId);

  // The XML with the signature template of the facade's digest inserted immediately before
  // the last "</docElement>"; the reference is the value of the NomeAtributoId attribute
  // ("Id" when empty). Raises "Não encontrei final do elemento: </docElement>" when that
  // closing tag is missing.
  std::string InserirModeloAssinatura(const std::string& ConteudoXML, bool comCertificado,
                                      const std::string& docElement,
                                      const std::string& IdSignature,
                                      const std::string& NomeAtributoId) const;
  // Normalises a signed XML: drops a declaration that does not name UTF-8, removes line
  // breaks, puts exactly `certificadoBase64` into the signature's certificate element (or,
  // without one, keeps only the last certificate element) and removes the blanks between
  // SignatureValue and the end of KeyInfo.
  static std::string AjustarAssinatura(const std::string& xmlAssinado,
                                       const std::string& certificadoBase64);
  // Digest of the signature from the Algorithm of SignatureMethod (rsa-sha1, rsa-sha256,
  // rsa-sha512); anything else raises.
  static TSSLDgst LerDigestAssinatura(const std::string& xmlAssinado);

  TDFeSSL* DFeSSL;  // not owned

protected:
  [[noreturn]] void NaoSuportado(const std::string& operacao) const;
};

// --- Registry of back-ends -----------------------------------------------------------------------

using TFabricaCryptClass = std::function<std::unique_ptr<TDFeSSLCryptClass>(TDFeSSL&)>;
using TFabricaHttpClass = std::function<std::unique_ptr<TDFeSSLHttpClass>(TDFeSSL&)>;
using TFabricaXmlSignClass = std::function<std::unique_ptr<TDFeSSLXmlSignClass>(TDFeSSL&)>;

// Registers (or replaces, with an empty function removes) the factory used for a choice.
// The "none" values always give the base classes and cannot be registered. Facades created
// afterwards, and later changes of the setting, use the new factory.
void RegistrarCryptClass(TSSLCryptLib lib, TFabricaCryptClass fabrica);
void RegistrarHttpClass(TSSLHttpLib lib, TFabricaHttpClass fabrica);
void RegistrarXmlSignClass(TSSLXmlSignLib lib, TFabricaXmlSignClass fabrica);

// The back-end for a choice: the base class for the "none" value, else the registered
// factory's object; a choice without a factory raises
// "Suporte a "<value>" foi desativado por compilação".
std::unique_ptr<TDFeSSLCryptClass> CriarCryptClass(TSSLCryptLib lib, TDFeSSL& ssl);
std::unique_ptr<TDFeSSLHttpClass> CriarHttpClass(TSSLHttpLib lib, TDFeSSL& ssl);
std::unique_ptr<TDFeSSLXmlSignClass> CriarXmlSignClass(TSSLXmlSignLib lib, TDFeSSL& ssl);

// The back-ends built into this library (FscDFeSSL_Registro.cpp); run once, before the first
// lookup, so explicit registrations made later win.
void RegistrarBackEndsEmbutidos();

// The ICP-Brasil roots the transports trust by default besides the system's CA store: the file
// ca/icp-brasil-raiz.pem of the program's data folder (PastaAplicacao), else the one of the
// source tree's data/ folder the library was built from; empty when neither exists.
std::string ArquivoRaizesPadrao();

// --- Send thread ---------------------------------------------------------------------------------

// One send on a worker thread with its own transport object (a new instance of the facade's
// current transport), under the facade's Trava. Created running.
// What a transport tells of its last request.
struct TSituacaoEnvio {
  std::int32_t CodigoHTTP = 0;
  std::int32_t CodigoErroInterno = 0;
  bool RequisicaoEnviada = false;
};

class TDFeSendThread {
public:
  // Raises "TDFeSendThread, parâmetros inválidos" without a facade, content or URL.
  TDFeSendThread(TDFeSSL* dfeSSL, const std::string& ConteudoXML, const std::string& URL,
                 const std::string& SoapAction, const std::string& MimeType);
  // Marks idle, waits for the thread to end and frees the own transport.
  ~TDFeSendThread();
  TDFeSendThread(const TDFeSendThread&) = delete;
  TDFeSendThread& operator=(const TDFeSendThread&) = delete;

  // True when the thread ended or a response or an error is stored.
  bool Terminou() const;
  // Stops waiting for a send still running: marks idle and interrupts the own transport.
  // The object must stay alive until the thread ends (the facade keeps it).
  void Abortar();
  bool Ocioso() const { return ocioso_; }

  std::string Resposta() const;
  std::string Erro() const;
  // The body of an answer refused for its HTTP status, when that was the failure.
  std::string CorpoDoErro() const;
  // What the own transport told of the send, once it ended.
  TSituacaoEnvio Situacao() const;

private:
  void Execute();

  std::unique_ptr<TDFeSSLHttpClass> transporte_;
  std::mutex& trava_;
  std::string conteudoXML_, url_, soapAction_, mimeType_;
  mutable std::mutex dados_;  // guards resposta_, erro_, corpoErro_ and situacao_
  std::string resposta_, erro_, corpoErro_;
  TSituacaoEnvio situacao_;
  std::atomic<bool> ocioso_{true};
  std::atomic<bool> terminado_{false};
  // Set by Abortar; a send aborted before its thread got going is never started.
  std::atomic<bool> abortado_{false};
  std::thread thread_;
};

// --- The facade ----------------------------------------------------------------------------------

// Called before signing with a copy of the XML; a handler that changes the text makes that
// text the result of Assinar, unsigned.
using TDFeSSLAntesDeAssinar =
    std::function<void(std::string& ConteudoXML, const std::string& docElement,
                       const std::string& infElement, const std::string& SignatureNode,
                       const std::string& SelectionNamespaces, const std::string& IdSignature)>;

class TDFeSSL {
public:
  TDFeSSL();
  // Interrupts and waits for sends abandoned after a time-out, unloads the certificate and
  // frees the back-ends.
  virtual ~TDFeSSL();
  TDFeSSL(const TDFeSSL&) = delete;
  TDFeSSL& operator=(const TDFeSSL&) = delete;

  // Clears the texts, restores every default and recreates the three base back-ends.
  void RestaurarPadroes();

  // --- Settings (published) ---
  TDFeSSLAntesDeAssinar AntesDeAssinar;

  const std::string& ArquivoPFX() const { return arquivoPFX_; }
  void SetArquivoPFX(const std::string& valor);  // empties DadosPFX, unloads
  const std::string& DadosPFX() const { return dadosPFX_; }
  void SetDadosPFX(const std::string& valor);  // unloads
  std::string NameSpaceURI;
  const std::string& NumeroSerie() const { return numeroSerie_; }
  // Stored without blanks, upper-cased; empties DadosPFX, unloads.
  void SetNumeroSerie(const std::string& valor);
  std::string ProxyHost;
  std::string ProxyPass;
  std::string ProxyPort;
  std::string ProxyUser;
  // Kept scrambled in memory; the reader unscrambles. A different value unloads.
  std::string Senha() const;
  void SetSenha(const std::string& valor);

  TDFeSSLCryptClass& SSLCryptClass() const { return *cryptClass_; }
  TSSLCryptLib SSLCryptLib() const { return cryptLib_; }
  void SetSSLCryptLib(TSSLCryptLib valor);
  TDFeSSLHttpClass& SSLHttpClass() const { return *httpClass_; }
  TSSLHttpLib SSLHttpLib() const { return httpLib_; }
  void SetSSLHttpLib(TSSLHttpLib valor);
  TDFeSSLXmlSignClass& SSLXmlSignClass() const { return *xmlSignClass_; }
  TSSLXmlSignLib SSLXmlSignLib() const { return xmlSignLib_; }
  void SetSSLXmlSignLib(TSSLXmlSignLib valor);  // xsXmlSec is rejected

  TSSLType SSLType = TSSLType::LT_all;
  TSSLStoreLocation StoreLocation = TSSLStoreLocation::slCurrentUser;
  std::string StoreName = "My";
  std::int32_t TimeOut = 5000;  // milliseconds
  bool TimeOutPorThread = false;
  bool UseCertificateHTTP = true;
  // The transports check the server's certificate and host name against the system CAs, the
  // ICP-Brasil roots shipped with the program (ArquivoRaizesPadrao; most SEFAZ servers chain to
  // them and Debian's store lacks them) and the CA certificates of ArquivoCA (a PEM file).
  // Turning the check off is this explicit setting, nothing else.
  bool VerificarCertificadoServidor = true;
  std::string ArquivoCA;
  TSSLDgst SSLDgst = TSSLDgst::dgstSHA1;

  // Serialises sends, on the caller's thread or on a send thread.
  std::mutex& Trava() { return trava_; }

  // --- Operations ---
  std::string Assinar(const std::string& ConteudoXML, const std::string& docElement,
                      const std::string& infElement, const std::string& SignatureNode = {},
                      const std::string& SelectionNamespaces = {},
                      const std::string& IdSignature = {},
                      const std::string& NomeAtributoId = {});
  // Posts over the chosen transport; an empty MimeType becomes
  // "application/soap+xml; charset=utf-8".
  std::string Enviar(const std::string& ConteudoXML, const std::string& URL,
                     const std::string& SoapAction, const std::string& MimeType = {});
  bool Validar(const std::string& ConteudoXML, const std::string& ArquivoSchema,
               std::string& MsgErro);

  // `dados` may be null ("Stream inválido"); an empty stream raises "Stream vazio".
  std::string CalcHash(std::istream* dados, TSSLDgst digest, TTipoSaidaHash saida, bool assina);
  std::string CalcHashTexto(const std::string& texto, TSSLDgst digest, TTipoSaidaHash saida,
                            bool assina);
  bool ValidarHash(std::istream* dados, TSSLDgst digest, const std::string& hash,
                   bool assinado);
  bool ValidarHashTexto(const std::string& texto, TSSLDgst digest, const std::string& hash,
                        bool assinado);

  void GarantirCertificadoCarregado();
  void LiberarCertificado();
  std::string SelecionarCertificado();
  virtual bool CarregarCertificadoPublico(const std::string& derBase64);
  // For a document of a company (a CNPJ of 14 characters, letters included; a CPF or an empty
  // text is not checked): raises when its CNPJ is invalid, or when the certificate does not
  // name a CNPJ of the same base (first 8 characters), as a certificate of another company, of
  // a person or of nobody does.
  void ValidarCNPJCertificado(const std::string& CNPJ);
  TDateTime ValidadeCertificado();
  std::string CNPJCertificado();
  std::string RazaoSocialCertificado();
  bool CertificadoCarregado() const;
  TContextoCertificado ContextoCertificado();
  TDadosCertificado& DadosCertificado() const;  // without loading
  // Of the last send: through the facade's own transport, or through the send thread's (a send
  // abandoned at its time-out: no status, the time-out's code, and taken as sent, since it may
  // have gone out).
  std::int32_t CodigoHTTP();
  std::int32_t CodigoErroInterno();
  bool RequisicaoEnviada();

  // Creates a transport of the current SSLHttpLib (what the send thread uses).
  std::unique_ptr<TDFeSSLHttpClass> CriarHttpClass();

private:
  std::string EnviarPorThread(const std::string& ConteudoXML, const std::string& URL,
                              const std::string& SoapAction, const std::string& MimeType);
  void DescarregarSeCarregado();
  void RecolherThreadsAbandonadas(bool aguardarTodas);

  std::mutex trava_;
  // Guards what callers on several threads prepare before a send: loading the certificate and
  // the list of abandoned sends. (The send itself runs under trava_, which a waiting caller
  // must not hold.)
  std::mutex preparo_;
  std::string arquivoPFX_, dadosPFX_, numeroSerie_;
  std::string senha_;       // scrambled
  std::string chaveSenha_;  // key of the scrambled password
  TSSLCryptLib cryptLib_ = TSSLCryptLib::cryNone;
  TSSLHttpLib httpLib_ = TSSLHttpLib::httpNone;
  TSSLXmlSignLib xmlSignLib_ = TSSLXmlSignLib::xsNone;
  std::unique_ptr<TDFeSSLCryptClass> cryptClass_;
  std::unique_ptr<TDFeSSLHttpClass> httpClass_;
  std::unique_ptr<TDFeSSLXmlSignClass> xmlSignClass_;
  // Set when the last send went through the send thread.
  std::optional<TSituacaoEnvio> situacaoPorThread_;
  // Sends that outlived their time-out; they are freed once they end, and the destructor
  // interrupts and waits for them, since they read this facade.
  std::vector<std::unique_ptr<TDFeSendThread>> abandonadas_;
};

}  // namespace fiscorra::security
