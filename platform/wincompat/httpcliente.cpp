/*
 * Sends HTTP(S) POST requests through libcurl with OpenSSL for TLS, and wraps them as a SOAP call.
 * DividirUrl splits a URL into its parts. A client certificate comes from X509/key objects, a PFX,
 * PEM text, or an opaque certificate context turned into one by a converter registered with
 * DefinirConversorDeContexto. HttpRequisicao::Enviar validates headers and CA files, then drives a
 * single easy handle inside a multi handle with its own connect, send, receive and total timeouts,
 * and maps libcurl and certificate-verification failures to erro_http codes and Portuguese texts.
 * Abortar can stop the loop from another thread by waking the multi handle stored under the mutex.
 * RequisicaoSoapHttp::Execute fills a reusable HttpRequisicao from its own settings, sends it, and
 * throws ErroSoapHttp on a failed send, an HTTP status outside 200–202, or a plain-text or HTML
 * reply.
 */
#include "platform/wincompat/httpcliente.h"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <limits>

namespace fiscorra::platform {

namespace {

using Relogio = std::chrono::steady_clock;

// Only ASCII A–Z are lowered, with no dependence on the locale; this is enough for header names
// and media types.
std::string Minusculas(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

// The last OpenSSL error as text (and the queue emptied), for failure details.
std::string ErroOpenSsl(const std::string& prefixo) {
  // Takes the first code from OpenSSL's error queue and then empties the whole queue, so older
  // errors do not show up in a later message.
  unsigned long e = ERR_get_error();
  std::string texto = prefixo;
  if (e != 0) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    texto += ": ";
    texto += buf;
  }
  ERR_clear_error();
  return texto;
}

// Trims only spaces and tabs, the white space allowed around HTTP header names and values.
std::string_view Aparado(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

template <class Inteiro>
std::string Decimal(Inteiro v) {
  // 24 characters fit any 64-bit integer in decimal, including the sign, so std::to_chars cannot
  // run out of room here.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// curl_global_init is not thread-safe, so it runs once for the process, triggered by the first
// HttpRequisicao constructed.
void IniciarCurl() {
  static std::once_flag uma;
  std::call_once(uma, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// --- Messages ------------------------------------------------------------------------------------

std::string TextoDoErroHttp(std::uint32_t codigo) {
  // Codes that the transports give their own fixed texts for are left out on purpose.
  switch (codigo) {
    case erro_http::kParametroInvalido: return "O parâmetro está incorreto.";
    case erro_http::kErroInterno: return "Ocorreu um erro interno na biblioteca HTTP";
    case erro_http::kUrlInvalida: return "A URL é inválida";
    case erro_http::kProtocoloNaoReconhecido: return "O protocolo da URL não é reconhecido";
    case erro_http::kOperacaoCancelada: return "A operação foi cancelada";
    case erro_http::kCertificadoDataInvalida:
      return "A data do certificado SSL recebido do servidor é inválida ou o certificado expirou";
    case erro_http::kCertificadoNomeInvalido:
      return "O nome comum do certificado SSL (campo nome do host) é inválido";
    case erro_http::kCertificadoClienteExigido:
      return "O servidor exige um certificado digital do cliente e nenhum foi enviado";
    case erro_http::kRespostaInvalida:
      return "A resposta do servidor é inválida ou não pôde ser reconhecida";
    // Codes with no text here return an empty string; Execute then uses the transport's own text
    // alone.
    default: return {};
  }
}

std::string ErroValorCabecalho(std::string_view nome, std::string_view valor) {
  // CR, LF and NUL are rejected; the explicit length of 3 keeps the NUL in the search set. An
  // empty result means the value is acceptable.
  if (valor.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos) return {};
  return "Valor inválido no cabeçalho HTTP \"" + std::string(nome) +
         "\": contém quebra de linha (CR/LF), que injetaria outros cabeçalhos";
}

// --- URL -----------------------------------------------------------------------------------------

PartesUrl DividirUrl(std::string_view url) {
  PartesUrl p;
  std::string_view resto = url;
  // Without "://" the whole string is taken as the authority and path, with http assumed.
  if (auto i = resto.find("://"); i != std::string_view::npos) {
    p.Protocolo = std::string(resto.substr(0, i));
    resto.remove_prefix(i + 3);
  } else {
    p.Protocolo = "http";
  }
  // The authority ends at the first '/' or '?'. A missing or query-only path gets a leading '/',
  // e.g. "h:8080?x" gives Caminho "/?x".
  std::size_t fimAutoridade = resto.find_first_of("/?");
  std::string_view autoridade = resto.substr(0, fimAutoridade);
  p.Caminho = fimAutoridade == std::string_view::npos ? "" : std::string(resto.substr(fimAutoridade));
  if (p.Caminho.empty() || p.Caminho.front() == '?') p.Caminho.insert(0, "/");

  // rfind takes the last '@', so an '@' inside the credentials stays in them. Credentials split at
  // their first ':', and a missing ':' leaves Senha empty.
  if (auto arroba = autoridade.rfind('@'); arroba != std::string_view::npos) {
    std::string_view credenciais = autoridade.substr(0, arroba);
    autoridade.remove_prefix(arroba + 1);
    auto doisPontos = credenciais.find(':');
    p.Usuario = std::string(credenciais.substr(0, doisPontos));
    if (doisPontos != std::string_view::npos) p.Senha = std::string(credenciais.substr(doisPontos + 1));
  }
  std::string_view porta;
  if (!autoridade.empty() && autoridade.front() == '[') {
    auto fecha = autoridade.find(']');
    p.Host = std::string(autoridade.substr(1, fecha == std::string_view::npos ? std::string_view::npos : fecha - 1));
    if (fecha != std::string_view::npos && fecha + 1 < autoridade.size() && autoridade[fecha + 1] == ':')
      porta = autoridade.substr(fecha + 2);
  } else if (auto doisPontos = autoridade.rfind(':'); doisPontos != std::string_view::npos) {
    p.Host = std::string(autoridade.substr(0, doisPontos));
    porta = autoridade.substr(doisPontos + 1);
  } else {
    p.Host = std::string(autoridade);
  }
  // Without an explicit port, https (any case) gets 443 and every other scheme gets 80.
  p.Porta = porta.empty() ? (Minusculas(p.Protocolo) == "https" ? "443" : "80") : std::string(porta);
  return p;
}

// --- Client certificate --------------------------------------------------------------------------

CertificadoCliente::~CertificadoCliente() {
  X509_free(certificado_);
  EVP_PKEY_free(chave_);
  for (X509* c : cadeia_) X509_free(c);
}

// The object takes its own references to the certificate, key and chain, so the caller keeps and
// must free its own. Null chain entries are skipped. `codigo` is written only on failure here, and
// `erro` is cleared on success.
std::shared_ptr<const CertificadoCliente> CertificadoCliente::DeObjetos(
    X509* certificado, EVP_PKEY* chave, const std::vector<X509*>& cadeia, std::string& erro,
    std::uint32_t* codigo) {
  auto falha = [&](std::uint32_t c, std::string texto) {
    erro = std::move(texto);
    if (codigo) *codigo = c;
    return std::shared_ptr<const CertificadoCliente>();
  };
  if (certificado == nullptr) return falha(erro_http::kCertificadoClienteExigido, "Certificado ausente");
  if (chave == nullptr)
    return falha(erro_http::kSemChavePrivada, "O certificado não tem chave privada associada");
  // A key that does not match the certificate is refused here, before the TLS layer would fail on
  // it later.
  if (X509_check_private_key(certificado, chave) != 1)
    return falha(erro_http::kSemChavePrivada,
                 ErroOpenSsl("A chave privada não corresponde ao certificado"));
  std::shared_ptr<CertificadoCliente> c(new CertificadoCliente);
  X509_up_ref(certificado);
  c->certificado_ = certificado;
  EVP_PKEY_up_ref(chave);
  c->chave_ = chave;
  for (X509* x : cadeia) {
    if (x == nullptr) continue;
    X509_up_ref(x);
    c->cadeia_.push_back(x);
  }
  erro.clear();
  return c;
}

std::shared_ptr<const CertificadoCliente> CertificadoCliente::DePfx(std::string_view dados,
                                                                    const std::string& senha,
                                                                    std::string& erro,
                                                                    std::uint32_t* codigo) {
  // The code is preset so the early failures in this function, which do not call falha, still
  // report kCertificadoClienteExigido.
  if (codigo) *codigo = erro_http::kCertificadoClienteExigido;
  // The size limit keeps the later cast to long within the int range the OpenSSL length parameters
  // take.
  if (dados.empty() || dados.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    erro = "Dados do PFX vazios ou inválidos";
    return nullptr;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(dados.data());
  PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(dados.size()));
  if (p12 == nullptr) {
    erro = ErroOpenSsl("Dados do PFX inválidos");
    return nullptr;
  }
  EVP_PKEY* chave = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* ca = nullptr;
  int ok = PKCS12_parse(p12, senha.c_str(), &chave, &cert, &ca);
  PKCS12_free(p12);
  if (ok != 1) {
    erro = ErroOpenSsl("Não foi possível abrir o PFX (senha incorreta ou dados inválidos)");
    return nullptr;
  }
  std::vector<X509*> cadeia;
  // The extra certificates of the PFX become the chain sent after the leaf; `ca` may be null when
  // there are none.
  for (int i = 0; ca != nullptr && i < sk_X509_num(ca); ++i) cadeia.push_back(sk_X509_value(ca, i));
  // DeObjetos takes its own references, so the parsed objects are freed here whatever the result.
  auto r = DeObjetos(cert, chave, cadeia, erro, codigo);
  X509_free(cert);
  EVP_PKEY_free(chave);
  sk_X509_pop_free(ca, X509_free);
  return r;
}

std::shared_ptr<const CertificadoCliente> CertificadoCliente::DePem(std::string_view pem,
                                                                    const std::string& senha,
                                                                    std::string& erro,
                                                                    std::uint32_t* codigo) {
  if (codigo) *codigo = erro_http::kCertificadoClienteExigido;
  // BIO_new_mem_buf takes an int length, so text beyond INT_MAX is refused.
  if (pem.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    erro = "PEM grande demais";
    return nullptr;
  }
  auto lerBio = [&] { return BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())); };
  std::vector<X509*> certs;
  BIO* bio = lerBio();
  while (X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) certs.push_back(x);
  BIO_free(bio);
  ERR_clear_error();
  bio = lerBio();
  // With no callback, OpenSSL uses the user-data argument as the passphrase for an encrypted key.
  // A missing key is not reported here; DeObjetos reports it as kSemChavePrivada.
  EVP_PKEY* chave = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, const_cast<char*>(senha.c_str()));
  BIO_free(bio);
  if (chave == nullptr) ERR_clear_error();
  std::shared_ptr<const CertificadoCliente> r;
  if (certs.empty()) {
    erro = "Nenhum certificado no PEM";
  } else {
    // The first certificate in the PEM is taken as the leaf, and the rest become its chain in file
    // order.
    r = DeObjetos(certs.front(), chave, std::vector<X509*>(certs.begin() + 1, certs.end()), erro,
                  codigo);
  }
  for (X509* x : certs) X509_free(x);
  EVP_PKEY_free(chave);
  return r;
}

namespace {
std::mutex& MutexConversor() {
  static std::mutex m;
  return m;
}
ConversorDeContexto& Conversor() {
  static ConversorDeContexto c;
  return c;
}
}  // namespace

void DefinirConversorDeContexto(ConversorDeContexto conversor) {
  std::lock_guard<std::mutex> trava(MutexConversor());
  Conversor() = std::move(conversor);
}

std::shared_ptr<const CertificadoCliente> CertificadoDoContexto(const void* contexto,
                                                                std::string& erro,
                                                                std::uint32_t& codigo) {
  ConversorDeContexto conversor;
  {
    std::lock_guard<std::mutex> trava(MutexConversor());
    // The converter is copied under the lock and called after the lock is released, so a slow or
    // re-entrant conversion does not hold the mutex.
    conversor = Conversor();
  }
  if (contexto != nullptr && conversor) return conversor(contexto, erro, codigo);
  erro = contexto == nullptr ? "Contexto de certificado ausente"
                             : "Nenhum repositório de certificados disponível para o contexto";
  codigo = erro_http::kCertificadoClienteExigido;
  return nullptr;
}

// --- TLS protocol --------------------------------------------------------------------------------

bool VersaoTlsSuportada(VersaoTls versao) {
  // SSL 2 and 3 are gone from the TLS stack here (broken protocols, refused by the library).
  return versao != VersaoTls::SSLv2 && versao != VersaoTls::SSLv3;
}

std::string VersaoBibliotecaTls() { return OpenSSL_version(OPENSSL_VERSION); }

// --- Request -------------------------------------------------------------------------------------

namespace {

// Shared by the write and progress callbacks through their user pointers, and read by the wait
// loop in Enviar. The counters start at -1 so the first progress report always counts as activity.
struct Transferencia {
  HttpRequisicao* req;
  std::string* resposta;
  std::size_t limite;
  bool excedeu = false;
  Relogio::time_point ultimaAtividade = Relogio::now();
  curl_off_t baixados = -1, enviados = -1, totalEnvio = 0;
};

size_t AoReceber(char* dados, size_t tamanho, size_t n, void* usuario) {
  auto* t = static_cast<Transferencia*>(usuario);
  const size_t total = tamanho * n;
  // The room left is computed as limite minus min(limite, size), so it never underflows. For
  // example, with a limit of 1000 and 900 bytes held, a 200-byte chunk exceeds the 100 left and
  // fails the transfer with CURLE_WRITE_ERROR.
  if (total > t->limite - std::min(t->limite, t->resposta->size())) {
    t->excedeu = true;
    return CURL_WRITEFUNC_ERROR;
  }
  t->resposta->append(dados, total);
  t->ultimaAtividade = Relogio::now();
  return total;
}

int AoProgredir(void* usuario, curl_off_t, curl_off_t baixados, curl_off_t totalEnvio,
                curl_off_t enviados) {
  auto* t = static_cast<Transferencia*>(usuario);
  // Only a change in the counters refreshes ultimaAtividade, so repeated reports of a stalled
  // transfer do not postpone the send or receive timeout.
  if (baixados != t->baixados || enviados != t->enviados) {
    t->baixados = baixados;
    t->enviados = enviados;
    t->ultimaAtividade = Relogio::now();
  }
  t->totalEnvio = totalEnvio;
  // A non-zero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which maps to
  // kOperacaoCancelada.
  return t->req->Abortada() ? 1 : 0;
}

// Lives on Enviar's stack for the duration of one transfer. It is passed to the TLS-context
// callback, and `erro` carries that callback's message back to Enviar.
struct ContextoTls {
  const CertificadoCliente* certificado;
  const std::string* arquivoCAPadrao;
  const std::string* arquivoCA;
  bool verificar;
  std::string erro;
  std::atomic<bool> certificadoPedido{false};  // the server asked for a client certificate
};

// Slot of the TLS context that points back at its ContextoTls, for the callback below.
int IndiceContextoTls() {
  // The index is allocated once for the process; a negative value means no slot could be had, and
  // the callback below is then not installed.
  static const int indice = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return indice;
}

// Called when the server asks for a client certificate and none is set: remembered, so a
// refusal that follows is reported for what it is; the handshake goes on without one.
int AoPedirCertificado(SSL* ssl, X509**, EVP_PKEY**) {
  // The ContextoTls is found through the slot that AoCriarContextoTls fills only when no client
  // certificate is set.
  if (auto* c = static_cast<ContextoTls*>(
          SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), IndiceContextoTls())))
    c->certificadoPedido = true;
  return 0;
}

CURLcode AoCriarContextoTls(CURL*, void* sslctx, void* usuario) {
  auto* c = static_cast<ContextoTls*>(usuario);
  auto* ctx = static_cast<SSL_CTX*>(sslctx);
  // The default CA file and then the extra one are added to the context's store. They are added
  // only when the server is verified, and an empty name is skipped.
  for (const std::string* arquivo : {c->arquivoCAPadrao, c->arquivoCA}) {
    if (!c->verificar || arquivo->empty()) continue;
    if (X509_STORE_load_file(SSL_CTX_get_cert_store(ctx), arquivo->c_str()) != 1) {
      c->erro = ErroOpenSsl("Não foi possível ler o arquivo de CAs " + *arquivo);
      return CURLE_SSL_CACERT_BADFILE;
    }
  }
  // The callback is installed only when no certificate is configured, which is the only case in
  // which a server request for one goes unanswered.
  if (c->certificado == nullptr && IndiceContextoTls() >= 0) {
    SSL_CTX_set_ex_data(ctx, IndiceContextoTls(), c);
    SSL_CTX_set_client_cert_cb(ctx, AoPedirCertificado);
  }
  if (const CertificadoCliente* cert = c->certificado) {
    bool ok = SSL_CTX_use_certificate(ctx, cert->Certificado()) == 1 &&
              SSL_CTX_use_PrivateKey(ctx, cert->Chave()) == 1;
    // SSL_CTX_add1_chain_cert takes its own reference, so the chain stays owned by the
    // CertificadoCliente. The first failure stops further additions.
    for (X509* x : cert->Cadeia()) ok = ok && SSL_CTX_add1_chain_cert(ctx, x) == 1;
    if (!ok || SSL_CTX_check_private_key(ctx) != 1) {
      c->erro = ErroOpenSsl("Não foi possível usar o certificado do cliente");
      return CURLE_SSL_CERTPROBLEM;
    }
  }
  return CURLE_OK;
}

// Maps a libcurl result to an erro_http code. A failed peer verification is split further by the
// X509 verification result: name mismatch, expired or not-yet-valid date, unknown issuer, or any
// other certificate problem.
std::uint32_t CodigoDoCurl(CURLcode r, long resultadoVerificacao) {
  switch (r) {
    case CURLE_OPERATION_TIMEDOUT: return erro_http::kTimeOut;
    case CURLE_URL_MALFORMAT: return erro_http::kUrlInvalida;
    case CURLE_UNSUPPORTED_PROTOCOL: return erro_http::kProtocoloNaoReconhecido;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return erro_http::kNomeNaoResolvido;
    case CURLE_COULDNT_CONNECT: return erro_http::kConexaoFalhou;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return erro_http::kConexaoEncerrada;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING: return erro_http::kRespostaInvalida;
    case CURLE_ABORTED_BY_CALLBACK: return erro_http::kOperacaoCancelada;
    case CURLE_PEER_FAILED_VERIFICATION:
      switch (resultadoVerificacao) {
        case X509_V_OK:  // the chain was fine: the host name did not match
        case X509_V_ERR_UNSPECIFIED:  // what libcurl records for a host-name mismatch
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH: return erro_http::kCertificadoNomeInvalido;
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID: return erro_http::kCertificadoDataInvalida;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: return erro_http::kAutoridadeDesconhecida;
        default: return erro_http::kCertificadoServidorInvalido;
      }
    case CURLE_SSL_CERTPROBLEM: return erro_http::kCertificadoClienteExigido;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED: return erro_http::kCanalSeguro;
    default: return erro_http::kErroInterno;
  }
}

// What went wrong with an answer that could not be read, for the failures of that kind.
const char* TextoDaRespostaInvalida(CURLcode r) {
  switch (r) {
    case CURLE_GOT_NOTHING: return "O servidor encerrou a conexão sem responder";
    case CURLE_PARTIAL_FILE: return "A conexão foi encerrada antes do fim da resposta";
    case CURLE_WEIRD_SERVER_REPLY: return "A resposta do servidor não segue o protocolo HTTP";
    default: return nullptr;
  }
}

// The minimum and maximum are pinned to the same version, so TLSv1_2, for example, allows exactly
// TLS 1.2. Any other value leaves the choice to the library's default range.
long OpcaoVersao(VersaoTls v) {
  switch (v) {
    case VersaoTls::TLSv1_0: return long{CURL_SSLVERSION_TLSv1_0} | long{CURL_SSLVERSION_MAX_TLSv1_0};
    case VersaoTls::TLSv1_1: return long{CURL_SSLVERSION_TLSv1_1} | long{CURL_SSLVERSION_MAX_TLSv1_1};
    case VersaoTls::TLSv1_2: return long{CURL_SSLVERSION_TLSv1_2} | long{CURL_SSLVERSION_MAX_TLSv1_2};
    default: return CURL_SSLVERSION_DEFAULT;
  }
}

}  // namespace

HttpRequisicao::HttpRequisicao() { IniciarCurl(); }

HttpRequisicao::~HttpRequisicao() = default;

// A value of zero or less restores each default; a positive value sets all four timeouts to the
// same number of milliseconds.
void HttpRequisicao::DefinirTimeOut(std::int64_t ms) {
  TimeOutConexao = ms > 0 ? ms : kTimeOutConexaoPadrao;
  TimeOutEnvio = ms > 0 ? ms : kTimeOutEnvioPadrao;
  TimeOutRecepcao = ms > 0 ? ms : kTimeOutRecepcaoPadrao;
  TimeOutTotal = ms > 0 ? ms : kTimeOutTotalPadrao;
}

void HttpRequisicao::Falhar(std::uint32_t codigo, std::string texto) {
  codigoErro_ = codigo;
  textoErro_ = std::move(texto);
}

void HttpRequisicao::Abortar() {
  // The flag is set before the lock is taken, so a loop that is not waiting also sees it on its
  // next pass. The wakeup ends a curl_multi_poll in progress early.
  abortada_ = true;
  std::lock_guard<std::mutex> trava(mutex_);
  if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

bool HttpRequisicao::Enviar(std::string_view corpo, std::string& resposta) {
  resposta.clear();
  enviada_ = false;
  codigoHttp_ = 0;
  codigoErro_ = 0;
  textoErro_.clear();
  tipoConteudo_.clear();
  if (Abortada()) {
    Falhar(erro_http::kOperacaoCancelada, "Requisição abortada");
    return false;
  }
  if (!VersaoTlsSuportada(Versao)) {
    Falhar(erro_http::kParametroInvalido, "Protocolo TLS não suportado por " + VersaoBibliotecaTls());
    return false;
  }
  // Each header line is checked as a whole, with the text before its first ':' (trimmed) used as
  // the name in the message.
  for (const std::string& linha : Cabecalhos) {
    if (std::string erro = ErroValorCabecalho(Aparado(linha.substr(0, linha.find(':'))), linha);
        !erro.empty()) {
      Falhar(erro_http::kParametroInvalido, std::move(erro));
      return false;
    }
  }
  if (std::string erro = ErroValorCabecalho("User-Agent", AgenteUsuario); !erro.empty()) {
    Falhar(erro_http::kParametroInvalido, std::move(erro));
    return false;
  }
  if (VerificarCertificadoServidor) {
    for (const std::string* arquivo : {&ArquivoCAPadrao, &ArquivoCA}) {
      std::error_code ec;
      // Missing CA files fail before any connection is made. A file that exists but cannot be read
      // fails later, in AoCriarContextoTls.
      if (!arquivo->empty() && !std::filesystem::is_regular_file(*arquivo, ec)) {
        Falhar(erro_http::kCanalSeguro, "Arquivo de certificados de CA não encontrado: " + *arquivo);
        return false;
      }
    }
  }

  // The multi interface is used even for one transfer so the loop below can apply its own stall
  // timeouts and react to Abortar between polls.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), curl_multi_cleanup);
  if (!easy || !multi) {
    Falhar(erro_http::kErroInterno, "Não foi possível iniciar a biblioteca HTTP");
    return false;
  }
  CURL* h = easy.get();
  char textoCurl[CURL_ERROR_SIZE] = {};
  Transferencia t{this, &resposta, TamanhoMaximoResposta};
  ContextoTls tls{Certificado.get(), &ArquivoCAPadrao, &ArquivoCA, VerificarCertificadoServidor, {}};
  const auto inicio = Relogio::now();

  struct curl_slist* lista = nullptr;
  for (const std::string& linha : Cabecalhos) lista = curl_slist_append(lista, linha.c_str());
  // No "Expect: 100-continue" round trip: the servers answer the whole request at once.
  lista = curl_slist_append(lista, "Expect:");
  // No content encoding is asked for (the library's own Accept-Encoding line is left out), yet
  // a server may encode its answer anyway: the library then decodes it (gzip, deflate ...),
  // within the same limit on the answer, rather than the encoded bytes being taken for it, and
  // an encoding it cannot decode fails the request.
  lista = curl_slist_append(lista, "Accept-Encoding:");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> cabecalhos(lista, curl_slist_free_all);

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, textoCurl);
  curl_easy_setopt(h, CURLOPT_URL, Url.c_str());
  // Only http and https are allowed; any other scheme fails as an unsupported protocol.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // NOSIGNAL keeps libcurl from using signals for its timeouts, which is required when several
  // threads run transfers.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  // POSTFIELDS does not copy the data, so `corpo` must stay valid until the transfer ends, which
  // it does because the transfer runs entirely within this call.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, corpo.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, cabecalhos.get());
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  if (!AgenteUsuario.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, AgenteUsuario.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AoReceber);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  // The progress callback is enabled because it carries the abort check and the activity tracking.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, AoProgredir);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  if (!Proxy.empty()) curl_easy_setopt(h, CURLOPT_PROXY, Proxy.c_str());
  if (!ProxyUsuario.empty()) curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, ProxyUsuario.c_str());
  if (!ProxySenha.empty()) curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, ProxySenha.c_str());
  if (TimeOutConexao > 0) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(TimeOutConexao));
  curl_easy_setopt(h, CURLOPT_SSLVERSION, OpcaoVersao(Versao));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, VerificarCertificadoServidor ? 1L : 0L);
  // A value of 2 checks that the certificate matches the host name; 0 turns the check off together
  // with peer verification.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, VerificarCertificadoServidor ? 2L : 0L);
  // A timeout of 0 disables the cached CA store, so each transfer starts with a fresh store before
  // AoCriarContextoTls adds its files.
  curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, AoCriarContextoTls);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &tls);

  curl_multi_add_handle(multi.get(), h);
  {
    std::lock_guard<std::mutex> trava(mutex_);
    // The multi handle is published under the mutex so that Abortar can wake it; it is withdrawn
    // under the same mutex before the handle is destroyed.
    multi_ = multi.get();
  }
  CURLcode resultado = CURLE_OK;
  bool esgotou = false;
  bool conectado = false;
  for (;;) {
    int ativos = 0;
    if (curl_multi_perform(multi.get(), &ativos) != CURLM_OK) {
      resultado = CURLE_FAILED_INIT;
      break;
    }
    // No active transfers means the single easy handle has finished, and its result is taken from
    // the message queue.
    if (ativos == 0) {
      int restantes = 0;
      CURLMsg* msg = curl_multi_info_read(multi.get(), &restantes);
      resultado = (msg != nullptr && msg->msg == CURLMSG_DONE) ? msg->data.result : CURLE_FAILED_INIT;
      break;
    }
    if (Abortada()) {
      resultado = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    const auto agora = Relogio::now();
    int espera = 50;
    // Each wait lasts at most 50 ms and is shortened to the time remaining. For example, with a
    // total timeout of 30000 ms and 29980 ms elapsed, the wait is 20 ms.
    if (TimeOutTotal > 0) {
      const auto decorrido =
          std::chrono::duration_cast<std::chrono::milliseconds>(agora - inicio).count();
      if (decorrido >= TimeOutTotal) {
        esgotou = true;
        break;
      }
      espera = static_cast<int>(std::min<std::int64_t>(espera, TimeOutTotal - decorrido));
    }
    if (!conectado) {
      curl_off_t conexao = 0;
      // A non-zero pre-transfer time means the connection, and the TLS handshake if any, is
      // complete; stall timing starts only then, since TimeOutConexao covers the time before it.
      curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &conexao);
      if (conexao > 0) {
        conectado = true;
        t.ultimaAtividade = agora;
      }
    }
    if (conectado) {
      // While fewer bytes have been sent than the upload total, the send timeout applies; after
      // that, the receive timeout applies.
      const std::int64_t limite = t.enviados < t.totalEnvio ? TimeOutEnvio : TimeOutRecepcao;
      if (limite > 0) {
        const auto parado =
            std::chrono::duration_cast<std::chrono::milliseconds>(agora - t.ultimaAtividade).count();
        if (parado >= limite) {
          esgotou = true;
          break;
        }
        espera = static_cast<int>(std::min<std::int64_t>(espera, limite - parado));
      }
    }
    // The wait is at least 1 ms so that a computed wait of 0 does not turn the loop into a busy
    // spin.
    curl_multi_poll(multi.get(), nullptr, 0, std::max(espera, 1), nullptr);
  }
  {
    std::lock_guard<std::mutex> trava(mutex_);
    multi_ = nullptr;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &codigoHttp_);
  if (char* tipo = nullptr; curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &tipo) == CURLE_OK && tipo)
    tipoConteudo_ = tipo;
  std::string codificacao;
  if (curl_header* c = nullptr;
      curl_easy_header(h, "Content-Encoding", 0, CURLH_HEADER, -1, &c) == CURLHE_OK && c->value)
    codificacao = c->value;
  long verificacao = X509_V_OK;
  // The verification result must be read before the handle is removed; CodigoDoCurl uses it to
  // tell the certificate failures apart.
  curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &verificacao);
  curl_multi_remove_handle(multi.get(), h);
  curl_off_t preparado = 0, enviados = 0;
  curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &preparado);
  curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &enviados);
  // The request counts as sent when the connection was made and the whole body went out; an empty
  // body counts as sent as soon as the connection is made.
  enviada_ = preparado > 0 && enviados >= static_cast<curl_off_t>(corpo.size());

  // Timeouts detected by the loop itself take precedence over any libcurl result.
  if (esgotou) {
    Falhar(erro_http::kTimeOut, "Tempo de espera esgotado");
    return false;
  }
  if (resultado == CURLE_OK) return true;
  // Only a certificate request followed by a failure with no HTTP status is read as a refusal of
  // the missing certificate; cancellations and libcurl's own timeouts keep their own reports.
  if (tls.certificadoPedido && codigoHttp_ == 0 && resultado != CURLE_ABORTED_BY_CALLBACK &&
      resultado != CURLE_OPERATION_TIMEDOUT) {
    // The server asked for a client certificate, none was sent, and it dropped the connection
    // (the library itself only sees a closed socket).
    Falhar(erro_http::kCertificadoClienteExigido,
           "O servidor exige um certificado digital do cliente e nenhum foi enviado");
  } else if (t.excedeu) {
    Falhar(erro_http::kRespostaInvalida,
           "Resposta maior que o limite de " + Decimal(TamanhoMaximoResposta) + " bytes");
  } else if (!tls.erro.empty()) {
    // The message from the TLS-context callback is more specific than libcurl's text, while the
    // code still comes from the libcurl result.
    Falhar(CodigoDoCurl(resultado, verificacao), tls.erro);
  } else if (resultado == CURLE_BAD_CONTENT_ENCODING) {
    Falhar(erro_http::kRespostaInvalida,
           "A resposta veio codificada (Content-Encoding: " + codificacao.substr(0, 100) +
               "), o que não foi pedido, e não pôde ser decodificada");
  } else if (const char* invalida = TextoDaRespostaInvalida(resultado)) {
    Falhar(erro_http::kRespostaInvalida, invalida);
  } else {
    // libcurl's error buffer holds a detailed message when there is one; otherwise the generic
    // text for the result code is used.
    std::string texto = textoCurl[0] != '\0' ? textoCurl : curl_easy_strerror(resultado);
    Falhar(CodigoDoCurl(resultado, verificacao), texto);
  }
  return false;
}

// --- SOAP request object -------------------------------------------------------------------------

RequisicaoSoapHttp::RequisicaoSoapHttp() = default;

// Header names are compared trimmed and case-insensitively. Only the first matching line is
// replaced; with no match, the line is appended.
void RequisicaoSoapHttp::SubstituirCabecalho(HttpRequisicao& requisicao, const std::string& linha) {
  const std::string nome = Minusculas(Aparado(linha.substr(0, linha.find(':'))));
  for (std::string& atual : requisicao.Cabecalhos) {
    if (Minusculas(Aparado(atual.substr(0, atual.find(':')))) == nome) {
      atual = linha;
      return;
    }
  }
  requisicao.Cabecalhos.push_back(linha);
}

void RequisicaoSoapHttp::Execute(std::string_view corpo, std::string& resposta) {
  HttpRequisicao& r = requisicao_;
  // The request object is reused across calls; Reiniciar runs first, and every field Enviar reads
  // is then set again from this object's settings.
  r.Reiniciar();
  r.Url = URL;
  r.AgenteUsuario = kAgenteUsuarioSoap;
  r.Proxy = Proxy;
  // Proxy credentials are passed only when a proxy is set.
  r.ProxyUsuario = Proxy.empty() ? std::string() : UserName;
  r.ProxySenha = Proxy.empty() ? std::string() : Password;
  // All timeouts start from their defaults, and each positive setting of this object overrides its
  // own timeout.
  r.DefinirTimeOut(0);
  if (ConnectTimeout > 0) r.TimeOutConexao = ConnectTimeout;
  if (SendTimeout > 0) r.TimeOutEnvio = SendTimeout;
  if (ReceiveTimeout > 0) r.TimeOutRecepcao = ReceiveTimeout;
  if (TotalTimeout > 0) r.TimeOutTotal = TotalTimeout;
  r.VerificarCertificadoServidor = VerificarCertificadoServidor;
  r.ArquivoCAPadrao = ArquivoCAPadrao;
  r.ArquivoCA = ArquivoCA;
  // No client certificate is set here; OnBeforePost, called after the headers are in place, can
  // still change the request, including its certificate and headers.
  r.Certificado.reset();
  r.Cabecalhos.clear();
  r.Cabecalhos.push_back(UseUTF8InHeader ? "Content-Type: text/xml; charset=utf-8"
                                         : "Content-Type: text/xml");
  r.Cabecalhos.push_back("SOAPAction: \"" + SoapAction + "\"");
  if (OnBeforePost) OnBeforePost(*this, r);

  if (!r.Enviar(corpo, resposta)) {
    std::string texto = r.TextoErro();
    // The fixed text for the code is prefixed to the transport's text unless the two are
    // identical, giving e.g. "A operação foi cancelada - Requisição abortada".
    if (const std::string tabela = TextoDoErroHttp(r.CodigoErro());
        !tabela.empty() && tabela != texto)
      texto = tabela + " - " + texto;
    throw ErroSoapHttp(texto);
  }
  // Only statuses 200, 201 and 202 are accepted as success.
  if (r.CodigoHTTP() < 200 || r.CodigoHTTP() > 202)
    throw ErroSoapHttp("O servidor respondeu com o código HTTP " + Decimal(r.CodigoHTTP()));
  // The media type is taken before any ';', trimmed and lowered, so "Text/HTML; charset=utf-8" is
  // rejected as text/html.
  const std::string tipo = Minusculas(Aparado(std::string_view(r.TipoConteudo()).substr(
      0, r.TipoConteudo().find(';'))));
  if (tipo == "text/plain" || tipo == "text/html")
    throw ErroSoapHttp("Tipo de conteúdo inválido na resposta: " + r.TipoConteudo());
}

}  // namespace fiscorra::platform
