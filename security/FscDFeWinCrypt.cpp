/*
 * Implements the crypto back-end over the platform certificate layer. It finds a certificate from
 * PFX data, from a PFX file or by serial number in a system store, fills TDadosCertificado from
 * it, presents a smart-card PIN, and hashes or signs streams. AbrirCertificado releases any
 * previous certificate first, then holds certContext_ and, through the PFX import or the store
 * lookup, store_. LiberarCertificado undoes the PIN, drops both and zeroes the cached PFX bytes. A
 * process-wide list of serials records which card PINs were presented, so each is set once per
 * load and reset on release.
 */
#include "security/FscDFeWinCrypt.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "core/Base64.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/fcConversao.h"

namespace fiscorra::security {

using core::EFscDFeException;
namespace erro = platform::erro_cripto;

namespace {

// Bytes read from the stream for each hash update.
constexpr std::size_t kBlocoHash = 32768;
constexpr const char* kOidCnpj = "2.16.76.1.3.3";
constexpr const char* kOidPessoaFisica = "2.16.76.1.3.1";
// Success codes of a PIN check besides 0 (no token to present it to).
constexpr std::uint32_t kSemToken = 1008;

// Serials whose smart-card PIN this process presented, each once until that certificate is
// unloaded.
class ListaDePins {
public:
  // Linear search; the list holds one entry per certificate whose PIN is currently presented.
  bool Contem(const std::string& serie) {
    std::lock_guard<std::mutex> guarda(trava_);
    return std::find(series_.begin(), series_.end(), serie) != series_.end();
  }
  void Incluir(const std::string& serie) {
    std::lock_guard<std::mutex> guarda(trava_);
    series_.push_back(serie);
  }
  void Remover(const std::string& serie) {
    std::lock_guard<std::mutex> guarda(trava_);
    std::erase(series_, serie);
  }

private:
  // Guards series_, because one list is shared by every TDFeWinCrypt in the process.
  std::mutex trava_;
  std::vector<std::string> series_;
};

ListaDePins& Pins() {
  static ListaDePins lista;
  return lista;
}

std::uint32_t AlgoritmoDoDigest(TSSLDgst digest, const std::string& classe) {
  switch (digest) {
    case TSSLDgst::dgstMD2: return platform::algoritmo_hash::kMD2;
    case TSSLDgst::dgstMD4: return platform::algoritmo_hash::kMD4;
    case TSSLDgst::dgstMD5: return platform::algoritmo_hash::kMD5;
    case TSSLDgst::dgstSHA:
    // dgstSHA and dgstSHA1 both map to SHA-1. Any value not listed raises an error naming the
    // digest and the class.
    case TSSLDgst::dgstSHA1: return platform::algoritmo_hash::kSHA1;
    case TSSLDgst::dgstSHA256: return platform::algoritmo_hash::kSHA256;
    case TSSLDgst::dgstSHA512: return platform::algoritmo_hash::kSHA512;
    default: break;
  }
  throw EFscDFeException("Digest " + std::string(core::NomeDoValor(digest)) +
                         " não suportado em " + classe);
}

// Creates the digest and runs the whole stream through it, in blocks.
std::unique_ptr<platform::Hash> HashDoStream(std::istream& dados, std::uint32_t algoritmo,
                                             TSSLDgst digest) {
  auto hash = platform::Hash::Criar(algoritmo);
  if (hash == nullptr) {
    // A null hash is reported as an unsupported algorithm only when the crypto layer's last error
    // says so.
    if (platform::ErroCripto() == erro::kAlgoritmoInvalido)
      throw EFscDFeException("O Provedor de Criptografia não suporta o algoritmo: " +
                             std::string(core::NomeDoValor(digest)));
    throw EFscDFeException("CryptCreateHash");
  }
  // Flags are cleared and the stream is rewound first, so a stream already read to its end is
  // hashed from its start.
  dados.clear();
  dados.seekg(0);
  std::string bloco(kBlocoHash, '\0');
  while (dados) {
    dados.read(bloco.data(), static_cast<std::streamsize>(bloco.size()));
    const auto lidos = dados.gcount();
    // A final partial block is still hashed; a read of zero bytes ends the loop.
    if (lidos <= 0) break;
    if (!hash->Acrescentar(std::string_view(bloco.data(), static_cast<std::size_t>(lidos))))
      throw EFscDFeException("CryptHashData");
  }
  return hash;
}

// The otherName value of `oid` as text: its bytes up to the first zero byte; an OCTET STRING
// header (tag 4 and a length) is taken off, the length bounded by what is there.
std::string ValorOutroNome(const std::vector<platform::NomeAlternativo>& nomes,
                           std::string_view oid) {
  for (const auto& n : nomes) {
    if (n.tipo != platform::NomeAlternativo::Tipo::Outro || n.Oid != oid) continue;
    // Example: value bytes 04 0E, then 14 characters and a zero byte. The zero byte cuts the text,
    // the two header bytes go, and the next 14 characters are kept.
    std::string texto = n.Valor.substr(0, n.Valor.find('\0'));
    if (texto.size() > 1 && texto[0] == 4) {
      // The length is one byte, and substr stops at what remains, so a length larger than the text
      // takes only the rest.
      const std::size_t tamanho = static_cast<unsigned char>(texto[1]);
      texto = texto.substr(2, tamanho);
    }
    return core::Trim(texto);
  }
  return {};
}

std::string LerArquivoPFX(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  std::string conteudo((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) throw EFscDFeException("Arquivo: " + caminho + " não encontrado");
  return conteudo;
}

}  // namespace

// --- Unit routines -------------------------------------------------------------------------------

std::string CodigoErroHex(std::uint32_t codigo) {
  // Zero means the last error of the crypto layer is used.
  if (codigo == 0) codigo = platform::ErroCripto();
  static constexpr char kDigitos[] = "0123456789ABCDEF";
  std::string r(8, '0');
  // Example: 255 becomes "000000FF". Each pass writes the lowest nibble from the right, then
  // shifts it out.
  for (int i = 7; i >= 0; --i, codigo >>= 4) r[static_cast<std::size_t>(i)] = kDigitos[codigo & 0xF];
  return r;
}

std::string MsgErroGetCryptProvider(std::uint32_t codigo) {
  // As in CodigoErroHex, zero takes the last crypto error.
  if (codigo == 0) codigo = platform::ErroCripto();
  switch (codigo) {
    case erro::kProvedorNaoEncontrado:
      return "Provedor de Criptografia não encontrado. Verifique a configuração do Certificado";
    case erro::kChaveNaoEncontrada: return "O recipiente da chave não pôde ser aberto";
    case erro::kChaveCorrompida:
      return "Estrutura de Chave obtida no Provedor de Criptografia está corrompida";
    default:
      return "Falha em obter Provedor de Criptografia do Certificado. Erro: " + CodigoErroHex(codigo);
  }
}

TCertificadoDoPFX PFXDataToCertContextWinApi(const std::string& DadosPFX, const std::string& Senha) {
  if (!platform::EhPfx(DadosPFX))
    throw EFscDFeException("PFXDataToCertContextWinApi: DadosPFX informado não são válidos");
  // The password is checked before importing, so a wrong one gets its own message.
  if (!platform::VerificarSenhaPfx(DadosPFX, Senha))
    throw EFscDFeException("PFXDataToCertContextWinApi: Senha informada está errada");
  TCertificadoDoPFX r;
  r.Store = platform::ImportarPfx(DadosPFX, Senha, true);
  if (r.Store == nullptr)
    throw EFscDFeException("PFXDataToCertContextWinApi: Falha em \"PFXImportCertStore\" Erro: " +
                           CodigoErroHex());
  // The first certificate whose key exposes an EVP handle is chosen. The store is returned along
  // with it.
  for (const auto& c : r.Store->Certificados()) {
    auto chave = c->TemChave() ? c->Chave() : nullptr;
    if (chave != nullptr && chave->Evp() != nullptr) {
      r.Contexto = c;
      return r;
    }
  }
  throw EFscDFeException(
      "PFXDataToCertContextWinApi: Falha ao localizar o Certificado com a Chave Privada.");
}

std::string ExportCertStoreToPFXData(const std::shared_ptr<platform::Certificado>& contexto,
                                     const std::string& Senha) {
  auto store = platform::StoreCertificados::AbrirMemoria();
  // The store is new and in memory, holding only what this function adds.
  if (!store->Adicionar(contexto, true))
    throw EFscDFeException(
        "ExportCertStoreToPFXData: Falha Importanto Certificado na Store. Erro: " + CodigoErroHex());
  std::string pfx;
  // The first export, with only the certificate, tests whether its key can be exported. Failure
  // gives EFscDFeExceptionNoPrivateKey rather than the general error.
  if (!platform::ExportarPfx(*store, Senha, true, true, pfx))
    throw core::EFscDFeExceptionNoPrivateKey("Certificado não permite Exportar Chave Privada.");
  for (const auto& elo : platform::CadeiaDoCertificado(contexto)) store->Adicionar(elo, true);
  store->Adicionar(contexto, true);
  // After the chain is added, the export is run again into the same string, and this second result
  // is what is returned.
  if (!platform::ExportarPfx(*store, Senha, true, false, pfx))
    throw EFscDFeException("ExportCertStoreToPFXData: Falha em \"PFXExportCertStoreEx\" Erro: " +
                           CodigoErroHex());
  return pfx;
}

std::string CNPJDosNomesAlternativos(const platform::Certificado& contexto) {
  std::vector<platform::NomeAlternativo> nomes;
  if (!contexto.NomesAlternativos(nomes)) {
    // A not-found error means the certificate has no such names: the result is empty, not an
    // error.
    if (platform::ErroCripto() == erro::kNaoEncontrado) return {};
    throw EFscDFeException("GetCertExtensionName: Falha ao executar \"CryptDecodeObject\". Erro:" +
                           CodigoErroHex());
  }
  const std::string cnpj = ValorOutroNome(nomes, kOidCnpj);
  // At most 14 characters of the CNPJ value are kept.
  if (!cnpj.empty()) return cnpj.substr(0, 14);
  const std::string pessoa = ValorOutroNome(nomes, kOidPessoaFisica);
  // For a natural person, characters from index 8, up to 11 of them, are taken. Example: a
  // 19-character value gives characters 8 to 18. Eight characters or fewer give an empty result.
  return pessoa.size() > 8 ? pessoa.substr(8, 11) : std::string();
}

void LerDadosCertificado(const platform::Certificado& contexto, TDadosCertificado& dados,
                         bool lerChave) {
  // Cleared first, so fields not set below cannot survive from an earlier certificate.
  dados.Limpar();
  if (lerChave && contexto.TemChave()) {
    // A certificate without a usable key simply leaves the kind undetermined.
    if (auto chave = contexto.Chave()) dados.TipoChave = chave->EmHardware() ? 2 : 1;
  }
  dados.NumeroSerie = contexto.NumeroSerie();
  dados.ImpressaoDigital = core::BinarioParaHex(contexto.ImpressaoDigitalSha1());
  // The subject goes first, and the alternative names are consulted only when it yielded no valid
  // number.
  dados.SetSubjectName(contexto.Assunto());
  if (dados.CNPJ.empty()) dados.CNPJ = CNPJDosNomesAlternativos(contexto);
  dados.Validade = core::DeUnixLocal(contexto.ValidoAte());
  dados.SetIssuerName(contexto.Emissor());
  dados.DERBase64 = core::CodificarBase64(contexto.Der());
}

bool GetProviderInfo(const platform::Certificado& contexto, TProviderInfo& info) {
  // With no key, false is returned and info stays default.
  info = TProviderInfo{};
  auto chave = contexto.TemChave() ? contexto.Chave() : nullptr;
  if (chave == nullptr) return false;
  // The provider types of the original platform: RSA with AES in software, RSA full on cards.
  info.TipoProvedor = chave->EmHardware() ? 1 : 24;
  info.NomeProvedor = chave->NomeProvedor();
  info.NomeContainer = chave->NomeContainer();
  return true;
}

// --- TDFeWinCrypt --------------------------------------------------------------------------------

TDFeWinCrypt::TDFeWinCrypt(TDFeSSL& dfeSSL) : TDFeSSLCryptClass(dfeSSL) { Limpar(); }

TDFeWinCrypt::~TDFeWinCrypt() {
  try {
    // Exceptions from the release are swallowed, because a destructor must not throw.
    LiberarCertificado();
  } catch (...) {
  }
}

TContextoCertificado TDFeWinCrypt::ContextoCertificado() {
  GarantirCertificadoCarregado();
  // A non-owning pointer, valid while this object still holds certContext_.
  return certContext_.get();
}

std::string TDFeWinCrypt::LerDadosPFX() {
  // Filled once: from the facade's PFX data when set, otherwise from an export of the loaded
  // certificate with the facade's password. LiberarCertificado zeroes it.
  if (dadosPFXCache_.empty()) {
    GarantirCertificadoCarregado();
    dadosPFXCache_ = !DFeSSL->DadosPFX().empty()
                         ? DFeSSL->DadosPFX()
                         : ExportCertStoreToPFXData(certContext_, DFeSSL->Senha());
  }
  return dadosPFXCache_;
}

void TDFeWinCrypt::AbrirStore() {
  // Opened once and reused until FecharStore. The location comes from the facade.
  if (store_ != nullptr) return;
  const auto local = DFeSSL->StoreLocation == TSSLStoreLocation::slLocalMachine
                         ? platform::LocalStore::MaquinaLocal
                         : platform::LocalStore::UsuarioAtual;
  store_ = platform::StoreCertificados::AbrirSistema(local, DFeSSL->StoreName, true);
  if (store_ == nullptr)
    throw EFscDFeException("TDFeWinCrypt. Erro ao abrir StoreName: " + DFeSSL->StoreName +
                           " Location: " +
                           std::to_string(static_cast<int>(DFeSSL->StoreLocation)));
}

void TDFeWinCrypt::FecharStore() { store_.reset(); }

void TDFeWinCrypt::AbrirCertificado() {
  LiberarCertificado();
  Limpar();
  TDFeSSL& ssl = *DFeSSL;

  auto importarPFX = [&] {
    TCertificadoDoPFX pfx = PFXDataToCertContextWinApi(ssl.DadosPFX(), ssl.Senha());
    store_ = std::move(pfx.Store);
    certContext_ = std::move(pfx.Contexto);
  };

  // Sources in order: PFX data in memory, then a PFX file, then the serial number searched in the
  // system store.
  if (!ssl.DadosPFX().empty()) {
    importarPFX();
  } else if (ssl.ArquivoPFX().empty()) {
    if (ssl.NumeroSerie().empty())
      throw EFscDFeException("DadosPFX, ArquivoPFX ou NumeroSerie não especificados !");
    AbrirStore();
    for (const auto& c : store_->Certificados())
      if (c->NumeroSerie() == ssl.NumeroSerie()) {
        certContext_ = c;
        break;
      }
    if (certContext_ == nullptr)
      throw EFscDFeException("Certificado \"" + ssl.NumeroSerie() + "\" não encontrado!");
  } else {
    std::error_code e;
    if (!std::filesystem::is_regular_file(ssl.ArquivoPFX(), e))
      throw EFscDFeException("Arquivo: " + ssl.ArquivoPFX() + " não encontrado");
    // The file's bytes are kept on the facade, so later loads and LerDadosPFX use them without
    // reading the file again.
    ssl.SetDadosPFX(LerArquivoPFX(ssl.ArquivoPFX()));
    importarPFX();
  }

  if (certContext_ == nullptr) throw EFscDFeException("Certificado Digital não encontrado!");
  LerDadosCertificado(*certContext_, DadosCertificado, true);
  Carregado = true;

  const std::string serie = DadosCertificado.NumeroSerie;
  // A PIN is presented only for a hardware key (TipoChave 2) not already in the process list, and
  // only when a password is set.
  if (DadosCertificado.TipoChave == 2 && !Pins().Contem(serie)) {
    const std::string pin = ssl.Senha();
    if (!pin.empty()) {
      try {
        SetCertificadoPIN(pin, false);
      } catch (const EFscDFeException&) {
        // A wrong PIN is not tried again on the next load.
        ssl.SetSenha("");
        throw;
      }
      Pins().Incluir(serie);
    }
  }
}

void TDFeWinCrypt::SetCertificadoPIN(const std::string& pin, bool falhaGeral) {
  // A missing key raises the "key container could not be opened" message.
  auto chave = certContext_ != nullptr ? certContext_->Chave() : nullptr;
  if (chave == nullptr) throw EFscDFeException(MsgErroGetCryptProvider(erro::kChaveNaoEncontrada));
  // Software keys need no PIN.
  if (!chave->EmHardware()) return;
  const std::uint32_t codigo = chave->DefinirPin(pin);
  // Zero and kSemToken count as success.
  if (codigo == 0 || codigo == kSemToken) return;
  if (codigo == erro::kPinErrado)
    throw EFscDFeException("O cartão não pode ser acessado porque o PIN errado foi apresentado.");
  if (codigo == erro::kPinBloqueado)
    throw EFscDFeException(
        "O cartão não pode ser acessado porque o número máximo de tentativas de entrada de PIN "
        "foi atingido");
  // A wrong or blocked PIN always throws. Any other code throws only when falhaGeral is set, and
  // is ignored otherwise.
  if (falhaGeral)
    throw EFscDFeException("Falha ao Definir PIN do Certificado. Erro: " + CodigoErroHex(codigo));
}

void TDFeWinCrypt::LiberarCertificado() {
  // The serial is read before anything is cleared. The PIN is reset with an empty value, and its
  // errors are ignored so the release finishes.
  const std::string serie = DadosCertificado.NumeroSerie;
  if (!serie.empty() && Pins().Contem(serie)) {
    try {
      SetCertificadoPIN("", true);
    } catch (...) {
    }
    Pins().Remover(serie);
  }
  certContext_.reset();
  FecharStore();
  // The bytes are overwritten with zeros before clear, so the PFX content does not stay in the
  // string's buffer.
  std::fill(dadosPFXCache_.begin(), dadosPFXCache_.end(), '\0');
  dadosPFXCache_.clear();
  TDFeSSLCryptClass::LiberarCertificado();
}

std::string TDFeWinCrypt::SelecionarCertificado() {
  // Releases any loaded certificate, then opens the store for the selection dialog.
  LiberarCertificado();
  AbrirStore();
  const auto& candidatos = store_->Certificados();
  const auto escolha = platform::SelecionarCertificados(
      candidatos, {"Selecione um Certificado", "Selecione o Certificado que deseja utilizar:", false});
  // Only the first selected index is used. Cancelling gives an empty serial and leaves nothing
  // loaded.
  const std::string serie = escolha.empty() ? std::string() : candidatos[escolha.front()]->NumeroSerie();
  // The second release closes the store opened for the dialog before loading.
  LiberarCertificado();
  if (!serie.empty()) {
    DFeSSL->SetNumeroSerie(serie);
    // AbrirCertificado uses this serial only when the facade has no PFX data and no PFX file.
    AbrirCertificado();
  }
  return serie;
}

void TDFeWinCrypt::LerCertificadosStore() {
  ListaCertificados.Clear();
  // A store opened just for this call is closed again. The local shared copy keeps it usable for
  // the loop.
  const bool jaAberto = store_ != nullptr;
  AbrirStore();
  auto store = store_;
  if (!jaAberto) FecharStore();
  // lerChave is false, so listing touches no private keys.
  for (const auto& c : store->Certificados()) LerDadosCertificado(*c, ListaCertificados.Novo(), false);
}

bool TDFeWinCrypt::CarregarCertificadoPublico(const std::string& derBase64) {
  LiberarCertificado();
  std::string der;
  // Bad base64 or empty DER returns false, with the previous certificate already released.
  if (!core::DecodificarBase64(derBase64, der) || der.empty()) return false;
  AbrirStore();
  certContext_ = platform::Certificado::DeDer(der);
  if (certContext_ == nullptr) return false;
  LerDadosCertificado(*certContext_, DadosCertificado, false);
  // Success means a subject name could be read.
  return !DadosCertificado.SubjectName().empty();
}

std::string TDFeWinCrypt::CalcHash(std::istream& dados, TSSLDgst digest, bool assina) {
  const std::uint32_t algoritmo = AlgoritmoDoDigest(digest, NomeDaClasse());
  // The last error is reset, so the code appended on failure belongs to this call.
  platform::DefinirErroCripto(0);
  try {
    std::shared_ptr<platform::ChavePrivada> chave;
    if (assina) {
      GarantirCertificadoCarregado();
      if (certContext_ == nullptr)
        throw EFscDFeException("Certificado não pode ser carregado po MS CryptoAPI");
      chave = certContext_->Chave();
      if (chave == nullptr) throw EFscDFeException(MsgErroGetCryptProvider(0));
    }
    auto hash = HashDoStream(dados, algoritmo, digest);
    if (assina) {
      std::string assinatura;
      if (!hash->Assinar(*chave, assinatura)) throw EFscDFeException("CryptSignHash");
      return assinatura;
    }
    std::string valor = hash->Valor();
    if (valor.empty()) throw EFscDFeException("CryptGetHashParam");
    return valor;
  } catch (const EFscDFeException& e) {
    // Each EFscDFeException raised inside is rethrown with the current crypto error in hex
    // appended.
    throw EFscDFeException(e.Message() + " , erro: $" + CodigoErroHex());
  }
}

bool TDFeWinCrypt::ValidarHash(std::istream& dados, TSSLDgst digest, const std::string& hash,
                               bool assinado) {
  const std::uint32_t algoritmo = AlgoritmoDoDigest(digest, NomeDaClasse());
  platform::DefinirErroCripto(0);
  try {
    // The certificate is opened only when none is present. A signed hash is then verified against
    // certContext_.
    if (assinado && certContext_ == nullptr) AbrirCertificado();
    auto h = HashDoStream(dados, algoritmo, digest);
    if (assinado) return h->Verificar(*certContext_, hash);
    const std::string valor = h->Valor();
    // Unsigned: true when the computed digest appears anywhere inside hash.
    return !valor.empty() && hash.find(valor) != std::string::npos;
  } catch (const EFscDFeException& e) {
    throw EFscDFeException(e.Message() + " , erro: $" + CodigoErroHex());
  }
}

}  // namespace fiscorra::security
