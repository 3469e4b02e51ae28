// Protection of the secrets the configuration writes to its INI file: AES-256-GCM with a key
// derived from the configuration's ChaveEmbaralhamento (PBKDF2, random salt per value) or,
// when none is set, a random per-user key kept in a file only its owner can read.

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/Base64.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "webservices/configuracao/FscDFeConfiguracoes.h"

namespace fiscorra::webservices::persistencia {

namespace fs = std::filesystem;

namespace {

// Marks values written by ProtegerSegredo; any other text is read as one of the older Base64
// forms.
constexpr std::string_view kPrefixo = "enc1:";
// Layout of the protected block: 16-byte salt, 12-byte nonce, ciphertext as long as the clear
// value (GCM adds no padding), then the 16-byte tag. A 3-byte secret gives 16 + 12 + 3 + 16 = 47
// bytes, which is 64 Base64 characters after "enc1:".
constexpr std::size_t kTamChave = 32, kTamSal = 16, kTamNonce = 12, kTamTag = 16;
// PBKDF2-HMAC-SHA256 iteration count; changing it makes every value protected with a
// ChaveEmbaralhamento unreadable.
constexpr int kIteracoes = 100000;

using Chave = std::array<unsigned char, kTamChave>;

[[noreturn]] void Falhar(const std::string& msg) { throw core::EFscDFeException(msg); }

// Only an absolute XDG_DATA_HOME is taken; a relative or empty one falls back to HOME, and with
// neither the user's key cannot be located at all.
fs::path PastaDoUsuario() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
    return fs::path(xdg) / "fiscorra";
  if (const char* home = std::getenv("HOME"); home && *home)
    return fs::path(home) / ".local" / "share" / "fiscorra";
  Falhar("Pasta do usuário não encontrada para a chave de proteção da configuração");
}

// False only when the file cannot be opened. A file that yields fewer than 32 bytes raises
// instead, so a damaged key is reported rather than quietly replaced by a new one.
bool LerChave(const fs::path& arquivo, Chave& chave) {
  const int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const long long lido = core::LerAte(fd, reinterpret_cast<char*>(chave.data()), kTamChave);
  ::close(fd);
  if (lido != static_cast<long long>(kTamChave)) Falhar("Chave de proteção da configuração inválida: " + arquivo.string());
  return true;
}

// The user's key, created (0600 in a 0700 folder) when a secret is first protected; opening a
// secret never creates one (there would be nothing it could open).
Chave ChaveDoUsuario(bool criar) {
  const fs::path pasta = PastaDoUsuario();
  const fs::path arquivo = pasta / "config.key";
  Chave chave{};
  if (LerChave(arquivo, chave)) return chave;
  if (!criar)
    Falhar("Chave de proteção da configuração não encontrada neste usuário: " + arquivo.string());
  std::error_code ec;
  // Errors here are not checked; a folder that could not be made shows up as the open failure
  // below.
  fs::create_directories(pasta, ec);
  ::chmod(pasta.c_str(), 0700);
  if (RAND_bytes(chave.data(), kTamChave) != 1) Falhar("Falha ao gerar a chave de proteção");
  // O_EXCL lets only one of several processes creating the key at once win; the mode makes the
  // file readable by its owner only.
  const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Another process made it first: use theirs.
    if (errno == EEXIST && LerChave(arquivo, chave)) return chave;
    Falhar("Não foi possível criar a chave de proteção da configuração: " + arquivo.string() +
           ": " + std::strerror(errno));
  }
  // The fsync makes the key durable before any secret protected with it is written to the INI.
  const bool ok = ::write(fd, chave.data(), kTamChave) == static_cast<ssize_t>(kTamChave) &&
                  ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) {
    ::unlink(arquivo.c_str());
    Falhar("Não foi possível gravar a chave de proteção da configuração: " + arquivo.string());
  }
  return chave;
}

Chave ObterChave(std::string_view chaveEmbaralhamento, const unsigned char* sal, bool criar) {
  // A blank ChaveEmbaralhamento, spaces only included, selects the per-user key, and the salt goes
  // unused. Any other key is stretched with the salt stored in the value, so the same passphrase
  // yields a different AES key for each value.
  if (core::Trim(chaveEmbaralhamento).empty()) return ChaveDoUsuario(criar);
  Chave chave{};
  if (PKCS5_PBKDF2_HMAC(chaveEmbaralhamento.data(), static_cast<int>(chaveEmbaralhamento.size()),
                        sal, kTamSal, kIteracoes, EVP_sha256(), kTamChave, chave.data()) != 1)
    Falhar("Falha ao derivar a chave de proteção");
  return chave;
}

struct LiberarCtx {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, LiberarCtx>;

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

bool ValorProtegido(std::string_view valor) { return valor.substr(0, kPrefixo.size()) == kPrefixo; }

std::string ProtegerSegredo(std::string_view chaveEmbaralhamento, std::string_view nomeChave,
                            std::string_view valor) {
  if (valor.empty()) return {};
  // The salt is stored even in per-user-key mode, so the layout is the same either way.
  std::string bloco(kTamSal + kTamNonce + valor.size() + kTamTag, '\0');
  auto* p = reinterpret_cast<unsigned char*>(bloco.data());
  if (RAND_bytes(p, static_cast<int>(kTamSal + kTamNonce)) != 1)
    Falhar("Falha ao gerar dados aleatórios");
  const Chave chave = ObterChave(chaveEmbaralhamento, p, true);
  Ctx ctx(EVP_CIPHER_CTX_new());
  int n = 0, fim = 0;
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, chave.data(), p + kTamSal) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &n, Bytes(nomeChave), static_cast<int>(nomeChave.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), p + kTamSal + kTamNonce, &n, Bytes(valor),
                        static_cast<int>(valor.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), p + kTamSal + kTamNonce + n, &fim) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTamTag,
                          p + kTamSal + kTamNonce + valor.size()) != 1)
    Falhar("Falha ao proteger o valor de \"" + std::string(nomeChave) + "\"");
  return std::string(kPrefixo) + core::CodificarBase64(bloco);
}

std::string AbrirSegredo(std::string_view chaveEmbaralhamento, std::string_view nomeChave,
                         std::string_view valor) {
  const std::string erro =
      "Não foi possível abrir o valor protegido de \"" + std::string(nomeChave) +
      "\" (chave de proteção diferente ou texto alterado)";
  // One message covers a wrong key and altered text alike, because GCM cannot tell them apart.
  if (!ValorProtegido(valor)) Falhar(erro);
  std::string bloco;
  // At least one ciphertext byte is required, matching ProtegerSegredo, which never protects an
  // empty value.
  if (!core::DecodificarBase64(valor.substr(kPrefixo.size()), bloco) ||
      bloco.size() <= kTamSal + kTamNonce + kTamTag)
    Falhar(erro);
  const auto* p = reinterpret_cast<const unsigned char*>(bloco.data());
  const std::size_t tamTexto = bloco.size() - kTamSal - kTamNonce - kTamTag;
  // Opening never creates a user key, since a new key could not open anything written before.
  const Chave chave = ObterChave(chaveEmbaralhamento, p, false);
  std::string texto(tamTexto, '\0');
  auto* saida = reinterpret_cast<unsigned char*>(texto.data());
  Ctx ctx(EVP_CIPHER_CTX_new());
  int n = 0, fim = 0;
  std::array<unsigned char, kTamTag> tag{};
  std::memcpy(tag.data(), p + kTamSal + kTamNonce + tamTexto, kTamTag);
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, chave.data(), p + kTamSal) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &n, Bytes(nomeChave), static_cast<int>(nomeChave.size())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), saida, &n, p + kTamSal + kTamNonce, static_cast<int>(tamTexto)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTamTag, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), saida + n, &fim) != 1)
    Falhar(erro);
  return texto;
}

}  // namespace fiscorra::webservices::persistencia
