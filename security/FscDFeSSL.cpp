// The security facade: settings, back-end replacement, and the operations that route to the
// crypto, transport and XML-signing back-ends.

#include "security/FscDFeSSL.h"

#include <chrono>
#include <filesystem>
#include <istream>
#include <random>
#include <sstream>

#include "core/Base64.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "core/Texto.h"
#include "platform/wincompat/httpcliente.h"

namespace fiscorra::security {

using core::EFscDFeException;

namespace {

// Used by Enviar whenever the caller passes an empty MIME type.
constexpr const char* kMimeTypePadrao = "application/soap+xml; charset=utf-8";

// A fresh key for the scrambled password. Nothing stores the scrambled form, so the key only
// has to differ between settings; random bytes make it unguessable from the time of setting.
std::string NovaChaveSenha() {
  std::random_device rd;
  std::string chave(16, '\0');
  // Each of the 16 key bytes is the low 8 bits of one draw.
  for (char& c : chave) c = static_cast<char>(rd() & 0xFF);
  return chave;
}

}  // namespace

// After construction all three back-ends exist (the neutral ones), so the forwarding methods can
// dereference them.
TDFeSSL::TDFeSSL() { RestaurarPadroes(); }

TDFeSSL::~TDFeSSL() {
  // Abandoned send threads use this facade, so they are aborted and waited for before the
  // certificate goes.
  RecolherThreadsAbandonadas(true);
  try {
    LiberarCertificado();
  } catch (...) {
    // A destructor raises nothing; the back-end's own destructor releases what is left.
  }
}

void TDFeSSL::RestaurarPadroes() {
  arquivoPFX_.clear();
  dadosPFX_.clear();
  numeroSerie_.clear();
  senha_.clear();
  chaveSenha_.clear();
  NameSpaceURI.clear();
  ProxyHost.clear();
  ProxyPass.clear();
  ProxyPort.clear();
  ProxyUser.clear();
  SSLType = TSSLType::LT_all;
  StoreLocation = TSSLStoreLocation::slCurrentUser;
  StoreName = "My";
  TimeOut = 5000;
  TimeOutPorThread = false;
  UseCertificateHTTP = true;
  VerificarCertificadoServidor = true;
  ArquivoCA.clear();
  SSLDgst = TSSLDgst::dgstSHA1;

  cryptClass_.reset();  // its destructor unloads the certificate
  // The library field goes back to its None value together with the neutral object, so a later Set
  // call with any real library builds a new back-end.
  cryptLib_ = TSSLCryptLib::cryNone;
  cryptClass_ = std::make_unique<TDFeSSLCryptClass>(*this);
  httpClass_.reset();
  httpLib_ = TSSLHttpLib::httpNone;
  httpClass_ = std::make_unique<TDFeSSLHttpClass>(*this);
  xmlSignClass_.reset();
  xmlSignLib_ = TSSLXmlSignLib::xsNone;
  xmlSignClass_ = std::make_unique<TDFeSSLXmlSignClass>(*this);
}

// --- Property writers ----------------------------------------------------------------------------

void TDFeSSL::DescarregarSeCarregado() {
  // Only a loaded certificate is released, so a setter on an unloaded facade does not reach the
  // back-end.
  if (CertificadoCarregado()) LiberarCertificado();
}

void TDFeSSL::SetArquivoPFX(const std::string& valor) {
  // Setting the same value returns early and keeps a loaded certificate.
  if (valor == arquivoPFX_) return;
  arquivoPFX_ = valor;
  // The old data are dropped so the next load reads the new file.
  dadosPFX_.clear();
  DescarregarSeCarregado();
}

void TDFeSSL::SetDadosPFX(const std::string& valor) {
  if (valor == dadosPFX_) return;
  dadosPFX_ = valor;
  DescarregarSeCarregado();
}

void TDFeSSL::SetNumeroSerie(const std::string& valor) {
  if (valor == numeroSerie_) return;
  std::string limpo = valor;
  // Example: " 1a 2b " is stored as "1A2B".
  std::erase(limpo, ' ');
  numeroSerie_ = core::Trim(core::MaiusculasAscii(limpo));
  dadosPFX_.clear();
  DescarregarSeCarregado();
}

std::string TDFeSSL::Senha() const {
  // The stored form is scrambled again with the key it was made with.
  return core::EmbaralharTexto(senha_, chaveSenha_);
}

void TDFeSSL::SetSenha(const std::string& valor) {
  // Comparing scrambled forms under the current key finds an unchanged password without
  // unscrambling. The first setting always passes because the key is still empty.
  if (!chaveSenha_.empty() && core::EmbaralharTexto(valor, chaveSenha_) == senha_) return;
  chaveSenha_ = NovaChaveSenha();
  senha_ = core::EmbaralharTexto(valor, chaveSenha_);
  DescarregarSeCarregado();
}

void TDFeSSL::SetSSLCryptLib(TSSLCryptLib valor) {
  if (valor == cryptLib_) return;
  // The new back-end is made first, so a choice that cannot be made leaves the current one.
  std::unique_ptr<TDFeSSLCryptClass> novo = security::CriarCryptClass(valor, *this);
  // Assigning destroys the old back-end, which unloads its certificate.
  cryptClass_ = std::move(novo);
  cryptLib_ = valor;
}

void TDFeSSL::SetSSLHttpLib(TSSLHttpLib valor) {
  if (valor == httpLib_) return;
  // Stored first: a transport may read the choice while it is created (one class serves two
  // choices).
  const TSSLHttpLib anterior = httpLib_;
  httpLib_ = valor;
  try {
    httpClass_ = security::CriarHttpClass(valor, *this);
  } catch (...) {
    // The choice is restored when creation fails, so the library and the transport object still
    // match.
    httpLib_ = anterior;
    throw;
  }
}

void TDFeSSL::SetSSLXmlSignLib(TSSLXmlSignLib valor) {
  if (valor == TSSLXmlSignLib::xsXmlSec)
    throw EFscDFeException("Suporte a \"xsXmlSec\" foi desativado por compilação");
  if (valor == xmlSignLib_) return;
  xmlSignClass_ = security::CriarXmlSignClass(valor, *this);
  xmlSignLib_ = valor;
}

std::unique_ptr<TDFeSSLHttpClass> TDFeSSL::CriarHttpClass() {
  // Each call builds a separate transport for the current library; httpClass_ is not touched.
  return security::CriarHttpClass(httpLib_, *this);
}

// --- Signing and validation ----------------------------------------------------------------------

std::string TDFeSSL::Assinar(const std::string& ConteudoXML, const std::string& docElement,
                             const std::string& infElement, const std::string& SignatureNode,
                             const std::string& SelectionNamespaces,
                             const std::string& IdSignature, const std::string& NomeAtributoId) {
  // The declaration is kept only when it states UTF-8.
  const std::string declaracao =
      core::CabecalhoIndicaUTF8(ConteudoXML) ? core::LerCabecalhoXml(ConteudoXML) : std::string();

  if (AntesDeAssinar) {
    std::string copia = ConteudoXML;
    AntesDeAssinar(copia, docElement, infElement, SignatureNode, SelectionNamespaces, IdSignature);
    // The hook gets a copy; if it changed the copy, that text is the result and the back-end does
    // not sign.
    if (copia != ConteudoXML) return copia;
  }

  std::string assinado = xmlSignClass_->Assinar(ConteudoXML, docElement, infElement, SignatureNode,
                                                SelectionNamespaces, IdSignature, NomeAtributoId);
  // The caller's declaration is restored. It is prefixed when the signed text has none and
  // replaces a different one.
  if (!declaracao.empty()) {
    const std::string outra = core::LerCabecalhoXml(assinado);
    if (outra.empty())
      assinado.insert(0, declaracao);
    else if (outra != declaracao)
      assinado.replace(assinado.find(outra), outra.size(), declaracao);
  }
  return assinado;
}

bool TDFeSSL::Validar(const std::string& ConteudoXML, const std::string& ArquivoSchema,
                      std::string& MsgErro) {
  MsgErro.clear();
  if (ArquivoSchema.empty()) throw EFscDFeException("Arquivo de Schema não especificado");
  std::error_code erro;
  if (!std::filesystem::exists(ArquivoSchema, erro))
    throw EFscDFeException("Arquivo \r\n" + ArquivoSchema + "\r\nNão encontrado");
  return xmlSignClass_->Validar(ConteudoXML, ArquivoSchema, MsgErro);
}

// --- Digests -------------------------------------------------------------------------------------

namespace {

void ConferirStream(std::istream* dados) {
  // A null, failed or empty stream is refused before the back-end sees it; peek consumes nothing.
  if (dados == nullptr || !*dados) throw EFscDFeException("Stream inválido");
  if (dados->peek() == std::char_traits<char>::eof()) throw EFscDFeException("Stream vazio");
}

}  // namespace

std::string TDFeSSL::CalcHash(std::istream* dados, TSSLDgst digest, TTipoSaidaHash saida,
                              bool assina) {
  ConferirStream(dados);
  const std::string bruto = cryptClass_->CalcHash(*dados, digest, assina);
  switch (saida) {
    case TTipoSaidaHash::tsHex:
      // Hex and trimmed Base64 are text forms; any other output value returns the raw bytes.
      return core::BinarioParaHex(bruto);
    case TTipoSaidaHash::tsBase64:
      return core::Trim(core::CodificarBase64(bruto));
    default:
      return bruto;
  }
}

std::string TDFeSSL::CalcHashTexto(const std::string& texto, TSSLDgst digest,
                                   TTipoSaidaHash saida, bool assina) {
  std::istringstream dados(texto);
  return CalcHash(&dados, digest, saida, assina);
}

bool TDFeSSL::ValidarHash(std::istream* dados, TSSLDgst digest, const std::string& hash,
                          bool assinado) {
  ConferirStream(dados);
  if (hash.empty()) throw EFscDFeException("Hash vazio");
  return cryptClass_->ValidarHash(*dados, digest, hash, assinado);
}

bool TDFeSSL::ValidarHashTexto(const std::string& texto, TSSLDgst digest,
                               const std::string& hash, bool assinado) {
  std::istringstream dados(texto);
  return ValidarHash(&dados, digest, hash, assinado);
}

// --- Certificate ---------------------------------------------------------------------------------

void TDFeSSL::GarantirCertificadoCarregado() { cryptClass_->GarantirCertificadoCarregado(); }

void TDFeSSL::LiberarCertificado() {
  // The check makes the call harmless while no crypto back-end exists.
  if (cryptClass_) cryptClass_->LiberarCertificado();
}

std::string TDFeSSL::SelecionarCertificado() {
  std::string serie = cryptClass_->SelecionarCertificado();
  // An empty serial means nothing was chosen, so nothing is loaded.
  if (!serie.empty()) cryptClass_->AbrirCertificado();
  return serie;
}

bool TDFeSSL::CarregarCertificadoPublico(const std::string& derBase64) {
  // The current certificate and key are dropped first, so empty text returns false with nothing
  // loaded.
  LiberarCertificado();
  if (derBase64.empty()) return false;
  return cryptClass_->CarregarCertificadoPublico(derBase64);
}

void TDFeSSL::ValidarCNPJCertificado(const std::string& CNPJ) {
  // Only a company's document is checked (a CPF or an empty text is not); its CNPJ, letters
  // included, as it stands.
  const std::string documento = core::CNPJCPFSemMascara(CNPJ);
  // Example: "12.345.678/0001-90" becomes 14 characters and is checked; an 11-character CPF
  // returns without a check.
  if (documento.size() != 14) return;
  const std::string certificado = CNPJCertificado();
  const std::string erro = core::ErroDeCNPJ(documento);
  if (!erro.empty()) throw EFscDFeException::CreateDireto("Erro CNPJ Documento: " + erro);
  // SEFAZ authorises only what a certificate of the issuing company signed: the same base
  // (the company, whatever the branch). A certificate that names another company, a person or
  // nobody is refused, whatever its characters.
  const std::string base = core::BaseDoCNPJ(certificado);
  if (base.empty() || base != core::BaseDoCNPJ(documento)) {
    // The message says what the certificate holds: another CNPJ, an 11-character CPF, or nothing.
    const std::string doCertificado = !base.empty()               ? "do CNPJ " + certificado
                                      : certificado.size() == 11 ? "do CPF " + certificado
                                                                 : std::string("sem CNPJ");
    throw EFscDFeException(
        "O CNPJ do Documento é diferente do CNPJ do Certificado Digital (documento " +
        documento + ", certificado " + doCertificado + ")");
  }
}

TDateTime TDFeSSL::ValidadeCertificado() { return cryptClass_->ValidadeCertificado(); }

std::string TDFeSSL::CNPJCertificado() { return cryptClass_->CNPJCertificado(); }

std::string TDFeSSL::RazaoSocialCertificado() { return cryptClass_->RazaoSocialCertificado(); }

bool TDFeSSL::CertificadoCarregado() const { return cryptClass_ && cryptClass_->Carregado; }

TContextoCertificado TDFeSSL::ContextoCertificado() {
  GarantirCertificadoCarregado();
  return cryptClass_->ContextoCertificado();
}

TDadosCertificado& TDFeSSL::DadosCertificado() const { return cryptClass_->DadosCertificado; }

std::int32_t TDFeSSL::CodigoHTTP() {
  // After a threaded send this is the state that thread stored; a direct send clears it, so the
  // transport's live values show.
  return situacaoPorThread_ ? situacaoPorThread_->CodigoHTTP : httpClass_->CodigoHTTP();
}

std::int32_t TDFeSSL::CodigoErroInterno() {
  return situacaoPorThread_ ? situacaoPorThread_->CodigoErroInterno : httpClass_->CodigoErroInterno();
}

bool TDFeSSL::RequisicaoEnviada() {
  return situacaoPorThread_ ? situacaoPorThread_->RequisicaoEnviada : httpClass_->RequisicaoEnviada();
}

// --- Sending -------------------------------------------------------------------------------------

std::string ArquivoRaizesPadrao() {
  constexpr const char* kRelativo = "ca/icp-brasil-raiz.pem";
  std::error_code ec;
  const std::string doPrograma = core::PastaAplicacao() + kRelativo;
  // The program's folder is tried first, then the compiled-in data folder; the result is empty
  // when neither has the file.
  if (std::filesystem::is_regular_file(doPrograma, ec)) return doPrograma;
#ifdef FSC_DADOS_DIR
  const std::string daFonte = std::string(FSC_DADOS_DIR) + "/" + kRelativo;
  if (std::filesystem::is_regular_file(daFonte, ec)) return daFonte;
#endif
  return {};
}

std::string TDFeSSL::Enviar(const std::string& ConteudoXML, const std::string& URL,
                            const std::string& SoapAction, const std::string& MimeType) {
  if (UseCertificateHTTP) {
    // preparo_ keeps concurrent callers from loading the certificate twice at once.
    std::lock_guard<std::mutex> lk(preparo_);
    GarantirCertificadoCarregado();
  }
  const std::string tipo = MimeType.empty() ? std::string(kMimeTypePadrao) : MimeType;
  if (TimeOutPorThread) return EnviarPorThread(ConteudoXML, URL, SoapAction, tipo);
  // trava_ serialises direct sends on the one shared transport; the threaded path above does not
  // take it.
  std::lock_guard<std::mutex> lk(trava_);
  situacaoPorThread_.reset();
  return httpClass_->Enviar(ConteudoXML, URL, SoapAction, tipo);
}

std::string TDFeSSL::EnviarPorThread(const std::string& ConteudoXML, const std::string& URL,
                                     const std::string& SoapAction, const std::string& MimeType) {
  using Relogio = std::chrono::steady_clock;
  {
    std::lock_guard<std::mutex> lk(preparo_);
    // Finished abandoned threads are collected under preparo_, which guards abandonadas_.
    RecolherThreadsAbandonadas(false);
  }

  // Whole seconds only: a time-out below one second gives up at the first poll. A monotonic
  // clock keeps a change of the computer's clock (or of summer time) from stretching the wait.
  const Relogio::time_point prazo = Relogio::now() + std::chrono::seconds(TimeOut / 1000);
  auto envio = std::make_unique<TDFeSendThread>(this, ConteudoXML, URL, SoapAction, MimeType);
  while (!envio->Terminou()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (Relogio::now() > prazo) break;
  }

  const std::string resposta = envio->Resposta();
  const std::string erro = envio->Erro();
  std::string corpoErro = envio->CorpoDoErro();
  // The send thread stores what its transport told together with the answer or the error.
  situacaoPorThread_ = resposta.empty() && erro.empty()
                           ? TSituacaoEnvio{0, static_cast<std::int32_t>(platform::erro_http::kTimeOut), true}
                           : envio->Situacao();
  if (envio->Terminou()) {
    envio.reset();  // waits for the thread to end
  } else {
    // A thread still running is aborted but not waited for. It stays in abandonadas_ for a later
    // call or the destructor to collect, so this call returns at once.
    envio->Abortar();
    std::lock_guard<std::mutex> lk(preparo_);
    abandonadas_.push_back(std::move(envio));
  }
  // An error that came with a body keeps the server's answer in the exception.
  if (!erro.empty() && !corpoErro.empty())
    throw EFscDFeHttpResposta("Erro na thread de envio: " + erro, std::move(corpoErro));
  if (!erro.empty()) throw EFscDFeException("Erro na thread de envio: " + erro);
  if (resposta.empty())
    throw EFscDFeException("Timeout - Não foi possível obter a resposta do servidor");
  return resposta;
}

void TDFeSSL::RecolherThreadsAbandonadas(bool aguardarTodas) {
  if (aguardarTodas) {
    for (auto& envio : abandonadas_) envio->Abortar();
    // All threads are aborted first, so each wait during clear ends soon.
    abandonadas_.clear();  // each destructor waits for its thread
    return;
  }
  // Only finished threads are removed; running ones stay listed.
  std::erase_if(abandonadas_, [](const std::unique_ptr<TDFeSendThread>& envio) {
    return envio->Terminou();
  });
}

}  // namespace fiscorra::security
