// Crypto back-end on OpenSSL's libcrypto: PFX loading, certificate data, digests and RSA
// signatures.

#include "security/FscDFeOpenSSL.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include "core/Base64.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Texto.h"
#include "security/FscDFeWinCrypt.h"

namespace fiscorra::security {

using core::EFscDFeException;

namespace {

constexpr std::size_t kBlocoHash = 32768;

// Secrets (password, PFX bytes) are wiped before their memory goes back to the heap.
struct TextoSecreto {
  std::string valor;
  ~TextoSecreto() {
    if (!valor.empty()) OPENSSL_cleanse(valor.data(), valor.size());
  }
};

// MD4 and the RC2/3DES ciphers of older PFX files are only in OpenSSL 3's legacy provider.
// Loaded once for the process; the default provider stays available (fallbacks retained).
// When the provider is not installed those digests and files fail with the usual messages.
// It is unloaded at exit, before OpenSSL's own clean-up (registered earlier, so run later).
OSSL_PROVIDER* provedorLegado = nullptr;

void GarantirProvedorLegado() {
  static std::once_flag uma;
  std::call_once(uma, [] {
    provedorLegado = OSSL_PROVIDER_try_load(nullptr, "legacy", 1);
    if (provedorLegado == nullptr) {
      ERR_clear_error();
      return;
    }
    std::atexit([] { OSSL_PROVIDER_unload(provedorLegado); });
  });
}

struct LiberaBio {
  void operator()(BIO* p) const { BIO_free_all(p); }
};
struct LiberaPkcs12 {
  void operator()(PKCS12* p) const { PKCS12_free(p); }
};
struct LiberaMd {
  void operator()(EVP_MD* p) const { EVP_MD_free(p); }
};
struct LiberaMdCtx {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using Bio = std::unique_ptr<BIO, LiberaBio>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, LiberaMdCtx>;

// `texto` followed by the first reason OpenSSL queued for the failure (the queue is emptied,
// so a failure does not linger into unrelated calls).
EFscDFeException FalhaOpenSSL(const std::string& texto) {
  const unsigned long codigo = ERR_get_error();
  ERR_clear_error();
  if (codigo == 0) return EFscDFeException(texto);
  std::array<char, 256> motivo{};
  ERR_error_string_n(codigo, motivo.data(), motivo.size());
  return EFscDFeException(texto + ": " + motivo.data());
}

std::string_view Bytes(const ASN1_STRING* s) {
  if (s == nullptr) return {};
  return {reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
          static_cast<std::size_t>(ASN1_STRING_length(s))};
}

// A name as "C=BR, O=..., CN=..." in the certificate's order, values as UTF-8.
std::string NomeX509(const X509_NAME* nome) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio) return {};
  X509_NAME_print_ex(bio.get(), nome, 0, XN_FLAG_SEP_CPLUS_SPC | ASN1_STRFLGS_UTF8_CONVERT);
  char* dados = nullptr;
  const long tamanho = BIO_get_mem_data(bio.get(), &dados);
  ERR_clear_error();
  if (tamanho <= 0 || dados == nullptr) return {};
  // A value that is not valid in its declared string type is printed as far as it goes;
  // what came out is made valid UTF-8 so it can never corrupt our text.
  return core::ParaUTF8(std::string_view(dados, static_cast<std::size_t>(tamanho)));
}

// The validity end as written in the certificate (UTC, no conversion). UTCTime carries two
// digits of the year: 50 to 99 are 19xx and 00 to 49 are 20xx, as X.509 defines, so an old
// certificate can never look valid for another century.
core::TDateTime ValidadeX509(const ASN1_TIME* t) {
  if (t == nullptr) return 0;
  std::string digitos = core::ApenasDigitos(Bytes(t));
  if (ASN1_STRING_type(t) == V_ASN1_UTCTIME) {
    if (digitos.size() < 2) return 0;
    digitos.insert(0, digitos.compare(0, 2, "50") >= 0 ? "19" : "20");
  }
  return core::LerDataHoraCompacta(digitos);
}

// The holder's number in the ICP-Brasil otherName entries of the certificate's extensions:
// `padrao` is the end of the encoded OID followed by the context tag of the value. The value
// of the first extension holding the pattern (unwrapped from an OCTET STRING header) is
// returned trimmed; never reads beyond the extension's bytes.
std::string ValorOtherName(X509* cert, std::string_view padrao) {
  for (int i = 0;; ++i) {
    X509_EXTENSION* ext = X509_get_ext(cert, i);
    if (ext == nullptr) return {};
    const std::string_view bytes = Bytes(X509_EXTENSION_get_data(ext));
    std::size_t p = bytes.find(padrao);
    if (p == std::string_view::npos) continue;
    p += padrao.size();
    if (p >= bytes.size()) return {};
    const auto tamanho = static_cast<unsigned char>(bytes[p]);
    std::string_view valor = bytes.substr(p + 1, tamanho);
    if (valor.size() > 1 && valor[0] == 4)
      valor = valor.substr(2, static_cast<unsigned char>(valor[1]));
    return core::Trim(valor);
  }
}

std::string CNPJDasExtensoes(X509* cert) {
  using namespace std::string_view_literals;
  // 2.16.76.1.3.3: CNPJ of a company.
  std::string valor = ValorOtherName(cert, "\x01\x03\x03\xA0"sv);
  if (!valor.empty()) return core::ParaUTF8(std::string_view(valor).substr(0, 14));
  // 2.16.76.1.3.1: data of a person; the CPF follows the birth date.
  valor = ValorOtherName(cert, "\x01\x03\x01\xA0"sv);
  if (valor.size() > 8) return core::ParaUTF8(std::string_view(valor).substr(8, 11));
  return {};
}

void PreencherDadosCertificado(X509* cert, TDadosCertificado& dados) {
  dados.Limpar();
  dados.NumeroSerie = core::BinarioParaHex(Bytes(X509_get0_serialNumber(cert)));

  std::array<unsigned char, EVP_MAX_MD_SIZE> sha1{};
  unsigned int tamanho = 0;
  if (X509_digest(cert, EVP_sha1(), sha1.data(), &tamanho) == 1)
    dados.ImpressaoDigital = core::BinarioParaHex(
        std::string_view(reinterpret_cast<const char*>(sha1.data()), tamanho));

  dados.SetSubjectName(NomeX509(X509_get_subject_name(cert)));
  if (dados.CNPJ.empty()) dados.CNPJ = CNPJDasExtensoes(cert);
  dados.Validade = ValidadeX509(X509_get0_notAfter(cert));
  dados.SetIssuerName(NomeX509(X509_get_issuer_name(cert)));

  const int tamanhoDer = i2d_X509(cert, nullptr);
  if (tamanhoDer > 0) {
    std::string der(static_cast<std::size_t>(tamanhoDer), '\0');
    auto* p = reinterpret_cast<unsigned char*>(der.data());
    if (i2d_X509(cert, &p) == tamanhoDer) dados.DERBase64 = core::CodificarBase64(der);
  }
  ERR_clear_error();
}

// The digest context after feeding it the whole stream from its start, in blocks.
MdCtx DigerirStream(std::istream& dados, const std::string& nomeDigest) {
  GarantirProvedorLegado();
  std::unique_ptr<EVP_MD, LiberaMd> md(
      nomeDigest.empty() ? nullptr : EVP_MD_fetch(nullptr, nomeDigest.c_str(), nullptr));
  MdCtx ctx(EVP_MD_CTX_new());
  if (!md || !ctx || EVP_DigestInit_ex(ctx.get(), md.get(), nullptr) != 1) {
    ERR_clear_error();
    throw EFscDFeException("Erro ao carregar Digest: " + nomeDigest);
  }

  dados.clear();
  dados.seekg(0);
  std::string bloco(kBlocoHash, '\0');
  while (dados) {
    dados.read(bloco.data(), static_cast<std::streamsize>(bloco.size()));
    const std::streamsize lidos = dados.gcount();
    if (lidos < 1) break;
    if (EVP_DigestUpdate(ctx.get(), bloco.data(), static_cast<std::size_t>(lidos)) != 1)
      throw FalhaOpenSSL("Erro ao calcular Digest");
  }
  return ctx;
}

}  // namespace

std::string NomeDigestOpenSSL(TSSLDgst digest) {
  switch (digest) {
    case TSSLDgst::dgstMD2: return "md2";
    case TSSLDgst::dgstMD4: return "md4";
    case TSSLDgst::dgstMD5: return "md5";
    case TSSLDgst::dgstRMD160: return "rmd160";
    case TSSLDgst::dgstSHA: return "sha";
    case TSSLDgst::dgstSHA1: return "sha1";
    case TSSLDgst::dgstSHA256: return "sha256";
    case TSSLDgst::dgstSHA512: return "sha512";
  }
  return {};
}

void TDFeOpenSSL::LiberaChave::operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
void TDFeOpenSSL::LiberaX509::operator()(X509* p) const { X509_free(p); }

TDFeOpenSSL::TDFeOpenSSL(TDFeSSL& dfeSSL) : TDFeSSLCryptClass(dfeSSL) { Limpar(); }

TDFeOpenSSL::~TDFeOpenSSL() { LiberarCertificado(); }

TContextoCertificado TDFeOpenSSL::ContextoCertificado() {
  GarantirCertificadoCarregado();
  if (!contextoWin_) {
    TextoSecreto senha{DFeSSL->Senha()};
    TCertificadoDoPFX importado = PFXDataToCertContextWinApi(DFeSSL->DadosPFX(), senha.valor);
    storeWin_ = std::move(importado.Store);
    contextoWin_ = std::move(importado.Contexto);
  }
  return contextoWin_.get();
}

void TDFeOpenSSL::AbrirCertificado() {
  LiberarCertificado();
  TDFeSSL& ssl = *DFeSSL;
  const std::string arquivo = ssl.ArquivoPFX();

  if (arquivo.empty() && ssl.DadosPFX().empty()) {
    const std::string utilize = "\r\nUtilize \"ArquivoPFX\" ou \"DadosPFX\"";
    if (ssl.NumeroSerie().empty()) throw EFscDFeException("Certificado não informado." + utilize);
    throw EFscDFeException("TDFeOpenSSL não suporta carga de Certificado pelo número de série." +
                           utilize);
  }

  std::error_code erro;
  const bool arquivoUsavel = !arquivo.empty() && std::filesystem::exists(arquivo, erro) &&
                             !std::filesystem::is_directory(arquivo, erro);
  if (!arquivoUsavel && ssl.DadosPFX().empty())
    throw EFscDFeException("Arquivo: " + arquivo + " não encontrado, e DadosPFX não informado");

  if (arquivoUsavel) {
    // The file wins over data set before.
    TextoSecreto conteudo;
    std::ifstream entrada(arquivo, std::ios::binary);
    const auto tamanho = std::filesystem::file_size(arquivo, erro);
    if (entrada && !erro) {
      conteudo.valor.resize(static_cast<std::size_t>(tamanho));
      entrada.read(conteudo.valor.data(), static_cast<std::streamsize>(tamanho));
    }
    if (!entrada || erro) throw EFscDFeException("Erro ao ler o Arquivo: " + arquivo);
    ssl.SetDadosPFX(conteudo.valor);
  }

  if (ssl.DadosPFX().empty()) throw EFscDFeException("Erro ao Carregar Certificado");
  if (!LerPFX(ssl.DadosPFX()))
    throw EFscDFeException(
        "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada");
  Carregado = true;
}

bool TDFeOpenSSL::LerPFX(const std::string& dados) {
  GarantirProvedorLegado();
  certificado_.reset();
  chavePrivada_.reset();
  if (dados.size() > INT_MAX) return false;

  // Read in place: the PFX bytes are not copied into OpenSSL's buffers.
  Bio bio(BIO_new_mem_buf(dados.data(), static_cast<int>(dados.size())));
  std::unique_ptr<PKCS12, LiberaPkcs12> pfx(bio ? d2i_PKCS12_bio(bio.get(), nullptr) : nullptr);
  if (!pfx) {
    ERR_clear_error();
    return false;
  }

  TextoSecreto senha{DFeSSL->Senha()};
  EVP_PKEY* chave = nullptr;
  X509* cert = nullptr;
  const int ok = PKCS12_parse(pfx.get(), senha.valor.c_str(), &chave, &cert, nullptr);
  chavePrivada_.reset(chave);
  certificado_.reset(cert);
  ERR_clear_error();
  if (ok <= 0 || !certificado_) {
    chavePrivada_.reset();
    certificado_.reset();
    return false;
  }
  PreencherDadosCertificado(certificado_.get(), DadosCertificado);
  return true;
}

void TDFeOpenSSL::LiberarCertificado() {
  chavePrivada_.reset();
  certificado_.reset();
  contextoWin_.reset();
  storeWin_.reset();
  TDFeSSLCryptClass::LiberarCertificado();
}

bool TDFeOpenSSL::CarregarCertificadoPublico(const std::string& derBase64) {
  LiberarCertificado();
  std::string der;
  if (!core::DecodificarBase64(derBase64, der) || der.empty() || der.size() > LONG_MAX)
    return false;
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  certificado_.reset(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  ERR_clear_error();
  if (!certificado_) return false;
  PreencherDadosCertificado(certificado_.get(), DadosCertificado);
  return true;
}

std::string TDFeOpenSSL::CalcHash(std::istream& dados, TSSLDgst digest, bool assina) {
  const std::string nome = NomeDigestOpenSSL(digest);
  if (assina && !chavePrivada_) AbrirCertificado();
  MdCtx ctx = DigerirStream(dados, nome);

  std::string resultado;
  if (assina) {
    const int maximo = EVP_PKEY_get_size(chavePrivada_.get());
    resultado.resize(static_cast<std::size_t>(maximo > 0 ? maximo : 0));
    unsigned int tamanho = 0;
    if (maximo <= 0 ||
        EVP_SignFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(resultado.data()), &tamanho,
                         chavePrivada_.get(), nullptr, nullptr) != 1)
      throw FalhaOpenSSL("Erro ao assinar com a Chave Privada");
    resultado.resize(tamanho);
  } else {
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int tamanho = 0;
    if (EVP_DigestFinal_ex(ctx.get(), md.data(), &tamanho) != 1)
      throw FalhaOpenSSL("Erro ao calcular Digest");
    resultado.assign(reinterpret_cast<const char*>(md.data()), tamanho);
  }
  return resultado;
}

bool TDFeOpenSSL::ValidarHash(std::istream& dados, TSSLDgst digest, const std::string& hash,
                              bool assinado) {
  const std::string nome = NomeDigestOpenSSL(digest);
  if (assinado && !certificado_) AbrirCertificado();
  MdCtx ctx = DigerirStream(dados, nome);

  if (assinado) {
    EVP_PKEY* publica = X509_get0_pubkey(certificado_.get());
    const int r = publica == nullptr
                      ? 0
                      : EVP_VerifyFinal_ex(ctx.get(),
                                           reinterpret_cast<const unsigned char*>(hash.data()),
                                           static_cast<unsigned int>(hash.size()), publica,
                                           nullptr, nullptr);
    ERR_clear_error();
    return r == 1;
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int tamanho = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md.data(), &tamanho) != 1)
    throw FalhaOpenSSL("Erro ao calcular Digest");
  return hash.find(std::string_view(reinterpret_cast<const char*>(md.data()), tamanho)) !=
         std::string::npos;
}

}  // namespace fiscorra::security
