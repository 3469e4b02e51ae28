#pragma once
// Certificate stores as the crypto back-ends call on them.
//
// - A memory store holds certificate contexts for the life of the object.
// - A system store is a per-user folder: FSC_CERTSTORE, else $XDG_DATA_HOME/fiscorra/certstore,
//   else ~/.local/share/fiscorra/certstore; below it one folder per location ("CurrentUser",
//   "LocalMachine") and store name ("My", "Root", "CA" ...). Folders are 0700, files 0600.
//   Each entry is one file named after the certificate's serial number, "<SERIAL>.pem": the
//   certificate and, when it has one, its private key as encrypted PKCS#8 (PBES2, AES-256-CBC,
//   PBKDF2) under the store's own secret, a random file "store.secret" at the store root. A
//   private key is never written in clear.
// - Certificates on PKCS#11 tokens (smart cards) appear in the current user's "My" store and
//   in the smart-card location, each linked to its key on the token. The module is
//   FSC_PKCS11_MODULE when set, else p11-kit's proxy (every module registered with p11-kit).
//
// The certificate picker goes through a replaceable function; without one installed (no GUI
// here) every selection is cancelled. So does the PIN prompt of token keys: without one, a
// token key signs only once its PIN was presented (ChavePrivada::DefinirPin).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wincompat/crypt.h"

namespace fiscorra::platform {

// Store locations, in the ordinal the back-ends use.
enum class LocalStore : std::uint8_t { Memoria, MaquinaLocal, UsuarioAtual, ActiveDirectory,
                                       SmartCard };

// Root folder of the system stores (not created here).
std::filesystem::path PastaStoreCertificados();

class StoreCertificados {
public:
  StoreCertificados(const StoreCertificados&) = delete;
  StoreCertificados& operator=(const StoreCertificados&) = delete;

  static std::shared_ptr<StoreCertificados> AbrirMemoria(std::string nome = {});
  // The system store `nome` at `local`. A store that does not exist yet is empty (opened for
  // writing, its folder is created). Null with kParametroInvalido for a name that is not a
  // plain folder name, kNaoEncontrado for the Active Directory, kAcessoNegado when the folder
  // cannot be read.
  static std::shared_ptr<StoreCertificados> AbrirSistema(LocalStore local, std::string_view nome,
                                                         bool somenteLeitura);

  // In store order: the entries by serial number, then the token certificates.
  const std::vector<std::shared_ptr<Certificado>>& Certificados() const { return itens_; }
  std::shared_ptr<Certificado> ProcurarPorSerie(std::string_view numeroSerie) const;
  // Adds a certificate (with its key, when linked and exportable); an entry of the same
  // serial number is replaced when `substituir`, else kept (and false returned, code
  // kParametroInvalido); a memory store takes the same certificate once. A system store writes the entry file. False with kAcessoNegado on a
  // read-only store or a failed write.
  bool Adicionar(const std::shared_ptr<Certificado>& certificado, bool substituir);
  // Drops the contexts; the store stays usable as an empty one.
  void Fechar();

  LocalStore Local() const { return local_; }
  const std::string& Nome() const { return nome_; }

private:
  StoreCertificados() = default;
  bool GravarEntrada(const Certificado& certificado);

  LocalStore local_ = LocalStore::Memoria;
  std::string nome_;
  std::filesystem::path pasta_;  // empty for a memory store
  bool somenteLeitura_ = false;
  std::vector<std::shared_ptr<Certificado>> itens_;
};

// Certificates found on the PKCS#11 tokens present (module loaded once per process); empty
// when no module can be loaded (kProvedorNaoEncontrado).
std::vector<std::shared_ptr<Certificado>> CertificadosDosTokens();

// --- Adding a PFX to a store ------------------------------------------------------------------

// Puts the certificate of PFX data that carries its private key into the system store `nome`
// at `local`, as an entry like any other (the key encrypted under the store's secret); an entry
// of the same serial number is replaced. The certificate added, or null with kDadosInvalidos
// (not a PFX), kSenhaInvalida, kChaveNaoEncontrada (no certificate with its key in it),
// kParametroInvalido / kAcessoNegado (the store cannot be opened or written).
std::shared_ptr<Certificado> AdicionarPfxAoStore(std::string_view dados, const std::string& senha,
                                                 LocalStore local, std::string_view nome);

// --- Certificate picker ----------------------------------------------------------------------

struct PedidoSelecaoCertificado {
  std::string Titulo;
  std::string Texto;
  bool Multipla = false;
};
// Gets the candidates and returns the indexes chosen (empty = cancelled).
using SeletorCertificado = std::function<std::vector<std::size_t>(
    const std::vector<std::shared_ptr<Certificado>>& candidatos,
    const PedidoSelecaoCertificado& pedido)>;
// Installs the picker (an empty function restores the default, which cancels).
void DefinirSeletorCertificado(SeletorCertificado seletor);
// Asks the picker; indexes outside the candidates are dropped.
std::vector<std::size_t> SelecionarCertificados(
    const std::vector<std::shared_ptr<Certificado>>& candidatos,
    const PedidoSelecaoCertificado& pedido);

// --- PIN of token keys ------------------------------------------------------------------------

// Asked when a token key is needed for signing and its token is not logged in: presents the PIN
// (ChavePrivada::DefinirPin) as the operator gives it; true when the token is logged in.
// `nomeToken` names the token for the operator.
using PedidoPinToken = std::function<bool(ChavePrivada& chave, const std::string& nomeToken)>;
// Installs the prompt (an empty function removes it).
void DefinirPedidoPinToken(PedidoPinToken pedido);
PedidoPinToken PedidoPinTokenAtual();

}  // namespace fiscorra::platform
