#include "platform/wincompat/crypt.h"

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <array>
#include <cstring>
#include <mutex>

#include "platform/wincompat/certstore.h"
#include "platform/wincompat/httpcliente.h"

namespace fiscorra::platform {

namespace {

thread_local std::uint32_t g_erro = 0;

bool Falhar(std::uint32_t codigo) {
  g_erro = codigo;
  return false;
}

std::string Hex(const unsigned char* p, std::size_t n, std::string_view separador = {}) {
  return Hexadecimal(std::string_view(reinterpret_cast<const char*>(p), n), false, separador);
}

std::string TextoOid(const ASN1_OBJECT* obj) {
  std::array<char, 128> buf{};
  const int n = OBJ_obj2txt(buf.data(), static_cast<int>(buf.size()), obj, 1);
  return n > 0 ? std::string(buf.data(), std::min<std::size_t>(n, buf.size() - 1)) : std::string();
}

std::string TextoUtf8(const ASN1_STRING* s) {
  unsigned char* utf8 = nullptr;
  const int n = ASN1_STRING_to_UTF8(&utf8, s);
  if (n < 0) return {};
  std::string r(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(n));
  OPENSSL_free(utf8);
  return r;
}

// Short attribute names of the X.500 text form; others are written as "OID.<dotted>".
std::string NomeAtributo(const ASN1_OBJECT* obj) {
  switch (OBJ_obj2nid(obj)) {
    case NID_commonName: return "CN";
    case NID_countryName: return "C";
    case NID_localityName: return "L";
    case NID_stateOrProvinceName: return "S";
    case NID_organizationName: return "O";
    case NID_organizationalUnitName: return "OU";
    case NID_streetAddress: return "STREET";
    case NID_pkcs9_emailAddress: return "E";
    case NID_title: return "T";
    case NID_givenName: return "G";
    case NID_surname: return "SN";
    case NID_initials: return "I";
    case NID_domainComponent: return "DC";
    case NID_serialNumber: return "SERIALNUMBER";
    default: return "OID." + TextoOid(obj);
  }
}

// A value is quoted when it is empty, has a blank at either end or holds a character that
// the text form uses; inner quotes are doubled.
std::string ValorX500(const std::string& v) {
  bool aspas = v.empty() || v.front() == ' ' || v.back() == ' ';
  for (char c : v)
    if (std::strchr(",+=\"\r\n<>#;", c) != nullptr && c != '\0') aspas = true;
  if (!aspas) return v;
  std::string r = "\"";
  for (char c : v) {
    r += c;
    if (c == '"') r += '"';
  }
  return r + '"';
}

std::string NomeX500(const X509_NAME* nome, bool invertido) {
  const int n = X509_NAME_entry_count(nome);
  std::vector<std::string> rdns;  // one text per RDN (multi-valued joined with " + ")
  int setAnterior = -1;
  for (int i = 0; i < n; ++i) {
    const X509_NAME_ENTRY* e = X509_NAME_get_entry(nome, i);
    const std::string item = NomeAtributo(X509_NAME_ENTRY_get_object(e)) + "=" +
                             ValorX500(TextoUtf8(X509_NAME_ENTRY_get_data(e)));
    const int set = X509_NAME_ENTRY_set(e);
    if (!rdns.empty() && set == setAnterior)
      rdns.back() += " + " + item;
    else
      rdns.push_back(item);
    setAnterior = set;
  }
  std::string r;
  for (std::size_t i = 0; i < rdns.size(); ++i) {
    if (i > 0) r += ", ";
    r += rdns[invertido ? rdns.size() - 1 - i : i];
  }
  return r;
}

class ChaveSoftware : public ChavePrivada {
public:
  ChaveSoftware(EVP_PKEY* chave, bool exportavel, std::string container)
      : chave_(chave), exportavel_(exportavel), container_(std::move(container)) {}
  ~ChaveSoftware() override { EVP_PKEY_free(chave_); }
  bool EmHardware() const override { return false; }
  bool Exportavel() const override { return exportavel_; }
  EVP_PKEY* Evp() override { return chave_; }
  std::uint32_t DefinirPin(const std::string&) override { return 0; }
  std::string NomeProvedor() const override { return "Fiscorra Software Key Provider"; }
  std::string NomeContainer() const override { return container_; }

private:
  EVP_PKEY* chave_;
  bool exportavel_;
  std::string container_;
};

// The transports get certificate contexts as plain handles; this turns one into their client
// certificate: the certificate, its key (a token key once its PIN was given) and the issuers
// the user's stores hold.
void InstalarConversorParaTransportes() {
  static std::once_flag uma;
  std::call_once(uma, [] {
    DefinirConversorDeContexto([](const void* contexto, std::string& erro, std::uint32_t& codigo)
                                   -> std::shared_ptr<const CertificadoCliente> {
      const auto* cert = static_cast<const Certificado*>(contexto);
      auto chave = cert->TemChave() ? cert->Chave() : nullptr;
      EVP_PKEY* evp = chave != nullptr ? chave->Evp() : nullptr;
      if (evp == nullptr) {
        erro = "O certificado não tem chave privada acessível";
        codigo = erro_http::kSemChavePrivada;
        return nullptr;
      }
      // A non-owning handle to the same context, for the chain walk.
      const std::shared_ptr<Certificado> proprio(std::shared_ptr<Certificado>(),
                                                 const_cast<Certificado*>(cert));
      const auto elos = CadeiaDoCertificado(proprio);  // keeps the issuers alive until copied
      std::vector<X509*> cadeia;
      for (const auto& c : elos)
        if (c.get() != cert) cadeia.push_back(c->X509Ptr());
      return CertificadoCliente::DeObjetos(cert->X509Ptr(), evp, cadeia, erro, &codigo);
    });
  });
}

}  // namespace

std::uint32_t ErroCripto() { return g_erro; }

std::string Hexadecimal(std::string_view bytes, bool minusculas, std::string_view separador) {
  const char* digitos = minusculas ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string s;
  s.reserve(bytes.size() * (2 + separador.size()));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) s += separador;
    const auto c = static_cast<unsigned char>(bytes[i]);
    s += digitos[c >> 4];
    s += digitos[c & 0x0F];
  }
  return s;
}
void DefinirErroCripto(std::uint32_t codigo) { g_erro = codigo; }

std::shared_ptr<ChavePrivada> CriarChaveSoftware(EVP_PKEY* chave, bool exportavel,
                                                 std::string container) {
  return std::make_shared<ChaveSoftware>(chave, exportavel, std::move(container));
}

// --- Certificado ---------------------------------------------------------------------------------

Certificado::~Certificado() { X509_free(x509_); }

std::shared_ptr<Certificado> Certificado::DeDer(std::string_view der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (x == nullptr || p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
    X509_free(x);
    g_erro = erro_cripto::kCodificacaoInvalida;
    return nullptr;
  }
  auto c = DeX509(x, nullptr);
  X509_free(x);
  return c;
}

std::shared_ptr<Certificado> Certificado::DeX509(X509* x509, std::shared_ptr<ChavePrivada> chave) {
  if (x509 == nullptr) {
    g_erro = erro_cripto::kParametroInvalido;
    return nullptr;
  }
  unsigned char* der = nullptr;
  const int n = i2d_X509(x509, &der);
  if (n <= 0) {
    g_erro = erro_cripto::kCodificacaoInvalida;
    return nullptr;
  }
  InstalarConversorParaTransportes();
  std::shared_ptr<Certificado> c(new Certificado());
  c->der_.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
  OPENSSL_free(der);
  X509_up_ref(x509);
  c->x509_ = x509;
  c->chave_ = std::move(chave);
  return c;
}

std::string Certificado::NumeroSerie() const {
  // The content octets of the DER INTEGER: after the tag and the length.
  unsigned char* der = nullptr;
  const int n = i2d_ASN1_INTEGER(X509_get0_serialNumber(x509_), &der);
  if (n < 2) {
    OPENSSL_free(der);
    return {};
  }
  std::size_t inicio = 2;
  if (der[1] & 0x80) inicio += der[1] & 0x7F;
  std::string r = inicio < static_cast<std::size_t>(n)
                      ? Hex(der + inicio, static_cast<std::size_t>(n) - inicio)
                      : std::string();
  OPENSSL_free(der);
  return r;
}

std::string Certificado::ImpressaoDigitalSha1() const {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!X509_digest(x509_, EVP_sha1(), md, &n)) return {};
  return std::string(reinterpret_cast<char*>(md), n);
}

std::string Certificado::Assunto(bool invertido) const {
  return NomeX500(X509_get_subject_name(x509_), invertido);
}

std::string Certificado::Emissor(bool invertido) const {
  return NomeX500(X509_get_issuer_name(x509_), invertido);
}

std::time_t Certificado::ValidoDesde() const {
  std::tm tm{};
  if (!ASN1_TIME_to_tm(X509_get0_notBefore(x509_), &tm)) return 0;
  return timegm(&tm);
}

std::time_t Certificado::ValidoAte() const {
  std::tm tm{};
  if (!ASN1_TIME_to_tm(X509_get0_notAfter(x509_), &tm)) return 0;
  return timegm(&tm);
}

bool Certificado::NomesAlternativos(std::vector<NomeAlternativo>& nomes) const {
  nomes.clear();
  int critico = 0;
  auto* gens = static_cast<GENERAL_NAMES*>(
      X509_get_ext_d2i(x509_, NID_subject_alt_name, &critico, nullptr));
  if (gens == nullptr)
    return Falhar(critico == -1 ? erro_cripto::kNaoEncontrado : erro_cripto::kCodificacaoInvalida);
  for (int i = 0; i < sk_GENERAL_NAME_num(gens); ++i) {
    const GENERAL_NAME* g = sk_GENERAL_NAME_value(gens, i);
    NomeAlternativo n;
    switch (g->type) {
      case GEN_OTHERNAME: {
        n.tipo = NomeAlternativo::Tipo::Outro;
        n.Oid = TextoOid(g->d.otherName->type_id);
        unsigned char* der = nullptr;
        const int t = i2d_ASN1_TYPE(g->d.otherName->value, &der);
        if (t > 0) n.Valor.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(t));
        OPENSSL_free(der);
        break;
      }
      case GEN_EMAIL:
        n.tipo = NomeAlternativo::Tipo::Email;
        n.Valor = TextoUtf8(g->d.rfc822Name);
        break;
      case GEN_DNS:
        n.tipo = NomeAlternativo::Tipo::Dns;
        n.Valor = TextoUtf8(g->d.dNSName);
        break;
      case GEN_URI:
        n.tipo = NomeAlternativo::Tipo::Uri;
        n.Valor = TextoUtf8(g->d.uniformResourceIdentifier);
        break;
      case GEN_IPADD:
        n.tipo = NomeAlternativo::Tipo::Ip;
        n.Valor.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(g->d.iPAddress)),
                       static_cast<std::size_t>(ASN1_STRING_length(g->d.iPAddress)));
        break;
      case GEN_DIRNAME:
        n.tipo = NomeAlternativo::Tipo::Diretorio;
        n.Valor = NomeX500(g->d.directoryName, false);
        break;
      default:
        break;
    }
    nomes.push_back(std::move(n));
  }
  GENERAL_NAMES_free(gens);
  return true;
}

int Certificado::QuantidadeExtensoes() const { return X509_get_ext_count(x509_); }

std::string Certificado::OidExtensao(int indice) const {
  X509_EXTENSION* e = X509_get_ext(x509_, indice);
  return e != nullptr ? TextoOid(X509_EXTENSION_get_object(e)) : std::string();
}

std::string Certificado::ExtensaoFormatada(int indice) const {
  X509_EXTENSION* e = X509_get_ext(x509_, indice);
  if (e == nullptr) return {};
  if (OBJ_obj2nid(X509_EXTENSION_get_object(e)) == NID_subject_alt_name) {
    std::vector<NomeAlternativo> nomes;
    if (NomesAlternativos(nomes)) {
      std::string r;
      for (const NomeAlternativo& n : nomes) {
        const auto* p = reinterpret_cast<const unsigned char*>(n.Valor.data());
        switch (n.tipo) {
          case NomeAlternativo::Tipo::Outro:
            r += "Other Name:\r\n     " + n.Oid + "=" + Hex(p, n.Valor.size(), " ") + "\r\n";
            break;
          case NomeAlternativo::Tipo::Email: r += "RFC822 Name=" + n.Valor + "\r\n"; break;
          case NomeAlternativo::Tipo::Dns: r += "DNS Name=" + n.Valor + "\r\n"; break;
          case NomeAlternativo::Tipo::Uri: r += "URL=" + n.Valor + "\r\n"; break;
          case NomeAlternativo::Tipo::Ip: r += "IP Address=" + Hex(p, n.Valor.size(), " ") + "\r\n"; break;
          case NomeAlternativo::Tipo::Diretorio:
            r += "Directory Address:\r\n     " + n.Valor + "\r\n";
            break;
          case NomeAlternativo::Tipo::Desconhecido: break;
        }
      }
      return r;
    }
  }
  const ASN1_OCTET_STRING* v = X509_EXTENSION_get_data(e);
  return Hex(ASN1_STRING_get0_data(v), static_cast<std::size_t>(ASN1_STRING_length(v)), " ") +
         "\r\n";
}

std::shared_ptr<ChavePrivada> Certificado::Chave() const {
  if (chave_ == nullptr) g_erro = erro_cripto::kChaveNaoEncontrada;
  return chave_;
}

// --- Hash ----------------------------------------------------------------------------------------

Hash::~Hash() {
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
  EVP_MD_free(static_cast<EVP_MD*>(md_));
}

std::unique_ptr<Hash> Hash::Criar(std::uint32_t algoritmo) {
  const char* nome = nullptr;
  switch (algoritmo) {
    case algoritmo_hash::kMD2: nome = "MD2"; break;
    case algoritmo_hash::kMD4: nome = "MD4"; break;
    case algoritmo_hash::kMD5: nome = "MD5"; break;
    case algoritmo_hash::kSHA1: nome = "SHA1"; break;
    case algoritmo_hash::kSHA256: nome = "SHA256"; break;
    case algoritmo_hash::kSHA512: nome = "SHA512"; break;
    default: break;
  }
  EVP_MD* md = nome != nullptr ? EVP_MD_fetch(nullptr, nome, nullptr) : nullptr;
  EVP_MD_CTX* ctx = md != nullptr ? EVP_MD_CTX_new() : nullptr;
  if (ctx == nullptr || !EVP_DigestInit_ex(ctx, md, nullptr)) {
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    g_erro = erro_cripto::kAlgoritmoInvalido;
    return nullptr;
  }
  std::unique_ptr<Hash> h(new Hash());
  h->md_ = md;
  h->ctx_ = ctx;
  return h;
}

bool Hash::Acrescentar(std::string_view dados) {
  if (!EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), dados.data(), dados.size()))
    return Falhar(erro_cripto::kFalhaInterna);
  return true;
}

std::string Hash::Valor() const {
  EVP_MD_CTX* copia = EVP_MD_CTX_new();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  const bool ok = copia != nullptr && EVP_MD_CTX_copy_ex(copia, static_cast<EVP_MD_CTX*>(ctx_)) &&
                  EVP_DigestFinal_ex(copia, md, &n);
  EVP_MD_CTX_free(copia);
  if (!ok) {
    g_erro = erro_cripto::kFalhaInterna;
    return {};
  }
  return std::string(reinterpret_cast<char*>(md), n);
}

namespace {

// An EVP_PKEY_CTX set up for RSA PKCS#1 v1.5 over a digest of `md`.
EVP_PKEY_CTX* ContextoRsa(EVP_PKEY* chave, const EVP_MD* md, bool assinar) {
  EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(chave, nullptr);
  if (c == nullptr) return nullptr;
  const bool ok = (assinar ? EVP_PKEY_sign_init(c) : EVP_PKEY_verify_init(c)) > 0 &&
                  EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PADDING) > 0 &&
                  EVP_PKEY_CTX_set_signature_md(c, md) > 0;
  if (!ok) {
    EVP_PKEY_CTX_free(c);
    return nullptr;
  }
  return c;
}

}  // namespace

bool Hash::Assinar(ChavePrivada& chave, std::string& assinatura) const {
  assinatura.clear();
  EVP_PKEY* k = chave.Evp();
  if (k == nullptr) return false;
  const std::string digest = Valor();
  if (digest.empty()) return false;
  EVP_PKEY_CTX* c = ContextoRsa(k, static_cast<EVP_MD*>(md_), true);
  if (c == nullptr) return Falhar(erro_cripto::kChaveCorrompida);
  std::size_t n = 0;
  const auto* d = reinterpret_cast<const unsigned char*>(digest.data());
  bool ok = EVP_PKEY_sign(c, nullptr, &n, d, digest.size()) > 0;
  if (ok) {
    assinatura.resize(n);
    ok = EVP_PKEY_sign(c, reinterpret_cast<unsigned char*>(assinatura.data()), &n, d,
                       digest.size()) > 0;
    assinatura.resize(ok ? n : 0);
  }
  EVP_PKEY_CTX_free(c);
  return ok ? true : Falhar(erro_cripto::kFalhaInterna);
}

bool Hash::Verificar(const Certificado& certificado, std::string_view assinatura) const {
  EVP_PKEY* publica = X509_get0_pubkey(certificado.X509Ptr());
  const std::string digest = Valor();
  if (publica == nullptr || digest.empty()) return Falhar(erro_cripto::kChaveCorrompida);
  EVP_PKEY_CTX* c = ContextoRsa(publica, static_cast<EVP_MD*>(md_), false);
  if (c == nullptr) return Falhar(erro_cripto::kChaveCorrompida);
  const int r = EVP_PKEY_verify(c, reinterpret_cast<const unsigned char*>(assinatura.data()),
                                assinatura.size(),
                                reinterpret_cast<const unsigned char*>(digest.data()),
                                digest.size());
  EVP_PKEY_CTX_free(c);
  return r == 1;
}

}  // namespace fiscorra::platform
