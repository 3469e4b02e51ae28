#pragma once
// Certificates, private keys, digests and RSA signatures as the crypto back-ends of the
// security facade call on them, over OpenSSL (and libp11 for keys on PKCS#11 tokens, see
// certstore.h): a certificate context with the key it is linked to, PFX (PKCS#12) import and
// export, the certificate's names in X.500 text, its subject alternative names and
// extensions, hashing in pieces and PKCS#1 v1.5 signatures in standard byte order.
//
// Failing calls return false or null and leave a status code in the thread's last crypto
// error (ErroCripto), in the numbering of the Windows crypto APIs, since the back-ends' own
// messages are built around those codes.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace fiscorra::platform {

// Status codes left in ErroCripto.
namespace erro_cripto {
inline constexpr std::uint32_t kNenhum = 0;
inline constexpr std::uint32_t kAcessoNegado = 0x80070005;
inline constexpr std::uint32_t kDadosInvalidos = 0x8007000D;
inline constexpr std::uint32_t kSenhaInvalida = 0x80070056;
inline constexpr std::uint32_t kParametroInvalido = 0x80070057;
inline constexpr std::uint32_t kCancelado = 0x800704C7;
inline constexpr std::uint32_t kAlgoritmoInvalido = 0x80090008;
inline constexpr std::uint32_t kChaveNaoExportavel = 0x8009000B;
inline constexpr std::uint32_t kChaveNaoEncontrada = 0x80090016;  // key container missing
inline constexpr std::uint32_t kProvedorNaoEncontrado = 0x80090019;
inline constexpr std::uint32_t kChaveCorrompida = 0x8009001A;
inline constexpr std::uint32_t kFalhaInterna = 0x80090020;
inline constexpr std::uint32_t kNaoEncontrado = 0x80092004;
inline constexpr std::uint32_t kCodificacaoInvalida = 0x80093102;
inline constexpr std::uint32_t kPinErrado = 0x8010006B;
inline constexpr std::uint32_t kPinBloqueado = 0x8010006C;
}  // namespace erro_cripto

std::uint32_t ErroCripto();
void DefinirErroCripto(std::uint32_t codigo);

// Bytes as hexadecimal pairs (upper case unless `minusculas`), with `separador` between them.
std::string Hexadecimal(std::string_view bytes, bool minusculas = false,
                        std::string_view separador = {});

// Digest identifiers (the values of the Windows algorithm ids).
namespace algoritmo_hash {
inline constexpr std::uint32_t kMD2 = 0x8001;
inline constexpr std::uint32_t kMD4 = 0x8002;
inline constexpr std::uint32_t kMD5 = 0x8003;
inline constexpr std::uint32_t kSHA1 = 0x8004;
inline constexpr std::uint32_t kSHA256 = 0x800C;
inline constexpr std::uint32_t kSHA512 = 0x800E;
}  // namespace algoritmo_hash

// The private key a certificate is linked to: in software (decrypted from a store entry or a
// PFX) or on a PKCS#11 token.
class ChavePrivada {
public:
  virtual ~ChavePrivada() = default;
  virtual bool EmHardware() const = 0;
  virtual bool Exportavel() const = 0;
  // The key for signing; for a token key it is reachable once the PIN was given. Null, with
  // ErroCripto set, when it cannot be had.
  virtual EVP_PKEY* Evp() = 0;
  // Presents the PIN of the key's token (an empty PIN logs out): 0 on success, else
  // kPinErrado, kPinBloqueado or another code. Software keys need none: 0.
  virtual std::uint32_t DefinirPin(const std::string& pin) = 0;
  // Where the key lives: a provider name and a container name that identify it.
  virtual std::string NomeProvedor() const = 0;
  virtual std::string NomeContainer() const = 0;
};

// One GeneralName of a subject alternative name. For otherName, `Oid` is its type and
// `Valor` the DER encoding of its value (tag, length and content, e.g. an OCTET STRING);
// for the text kinds `Valor` is the text.
struct NomeAlternativo {
  enum class Tipo : std::uint8_t { Outro, Email, Dns, Uri, Ip, Diretorio, Desconhecido };
  Tipo tipo = Tipo::Desconhecido;
  std::string Oid;
  std::string Valor;
};

// A certificate context: one X.509 certificate and, when linked, its private key. Immutable
// once made; shared by the stores that hold it. The back-ends hand its address to the
// transports as the certificate handle.
class Certificado {
public:
  ~Certificado();
  Certificado(const Certificado&) = delete;
  Certificado& operator=(const Certificado&) = delete;

  // From DER bytes; null (kCodificacaoInvalida) when they are not one certificate.
  static std::shared_ptr<Certificado> DeDer(std::string_view der);
  // Takes its own reference to `x509`; `chave` may be null.
  static std::shared_ptr<Certificado> DeX509(X509* x509, std::shared_ptr<ChavePrivada> chave);

  X509* X509Ptr() const { return x509_; }
  const std::string& Der() const { return der_; }
  // Serial number as the stores show it: the DER content octets of the integer, most
  // significant first, two upper-case hexadecimal digits each.
  std::string NumeroSerie() const;
  // SHA-1 of the DER bytes (raw).
  std::string ImpressaoDigitalSha1() const;
  // Subject and issuer in X.500 text ("C=BR, O=..., CN=..."), in the order of the encoding,
  // or reversed ("CN=..., O=..., C=BR").
  std::string Assunto(bool invertido = false) const;
  std::string Emissor(bool invertido = false) const;
  // NotBefore and NotAfter as seconds since 1970-01-01 UTC.
  std::time_t ValidoDesde() const;
  std::time_t ValidoAte() const;
  // The entries of the subject alternative name extension (2.5.29.17); false when the
  // certificate has none (kNaoEncontrado) or it cannot be decoded (kCodificacaoInvalida).
  bool NomesAlternativos(std::vector<NomeAlternativo>& nomes) const;
  // The extensions in certificate order: their OIDs and their values formatted for display,
  // one item per line (subject alternative names: "Other Name:" followed by
  // "     <oid>=<value bytes in hexadecimal pairs separated by blanks>", and the text kinds as
  // "<kind>=<text>"; any other extension: its value bytes in hexadecimal pairs).
  int QuantidadeExtensoes() const;
  std::string OidExtensao(int indice) const;
  std::string ExtensaoFormatada(int indice) const;

  bool TemChave() const { return chave_ != nullptr; }
  // The linked private key; null (kChaveNaoEncontrada) when there is none.
  std::shared_ptr<ChavePrivada> Chave() const;

private:
  Certificado() = default;
  X509* x509_ = nullptr;
  std::string der_;
  std::shared_ptr<ChavePrivada> chave_;
};

// A software key (owned EVP_PKEY).
std::shared_ptr<ChavePrivada> CriarChaveSoftware(EVP_PKEY* chave, bool exportavel,
                                                 std::string container);

// Digest in pieces, then its value, an RSA PKCS#1 v1.5 signature of it (standard byte order,
// most significant first), or a check of such a signature.
class Hash {
public:
  ~Hash();
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;

  // Null (kAlgoritmoInvalido) for an id outside the list above or a digest the crypto library
  // here does not offer.
  static std::unique_ptr<Hash> Criar(std::uint32_t algoritmo);
  bool Acrescentar(std::string_view dados);
  // The digest so far (raw); hashing may go on afterwards.
  std::string Valor() const;
  bool Assinar(ChavePrivada& chave, std::string& assinatura) const;
  // True when `assinatura` is a valid signature of the digest by the certificate's key.
  bool Verificar(const Certificado& certificado, std::string_view assinatura) const;

private:
  Hash() = default;
  void* md_ = nullptr;   // EVP_MD
  void* ctx_ = nullptr;  // EVP_MD_CTX
};

// --- PFX (PKCS#12) -------------------------------------------------------------------------------

class StoreCertificados;

bool EhPfx(std::string_view dados);
// True when the password opens the PFX (an empty password also tries "no password").
bool VerificarSenhaPfx(std::string_view dados, const std::string& senha);
// The certificates of the PFX in a memory store, each linked to its private key when the PFX
// holds it; null with kDadosInvalidos (not a PFX) or kSenhaInvalida.
std::shared_ptr<StoreCertificados> ImportarPfx(std::string_view dados, const std::string& senha,
                                               bool exportavel);
// PFX data of every certificate of the store and, with `comChaves`, their private keys,
// encrypted with `senha` (AES-256 and a SHA-256 MAC). With `comChaves`, a linked key that
// cannot be exported fails (kChaveNaoExportavel), and so does a store without any key
// (kChaveNaoEncontrada). `somenteTestar` checks without writing.
bool ExportarPfx(const StoreCertificados& store, const std::string& senha, bool comChaves,
                 bool somenteTestar, std::string& saida);

// The certificate followed by its issuers up to a self-signed one, as far as the user's
// stores (and `extra`, when given) hold them. Always holds at least the certificate.
std::vector<std::shared_ptr<Certificado>> CadeiaDoCertificado(
    const std::shared_ptr<Certificado>& certificado, const StoreCertificados* extra = nullptr);

}  // namespace fiscorra::platform
