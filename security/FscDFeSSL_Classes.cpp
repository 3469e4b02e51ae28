// Certificate data, the null-object bases of the three back-end families and the registry of
// back-end factories.

#include <algorithm>
#include <array>
#include <utility>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "core/Texto.h"
#include "core/fcConversao.h"
#include "security/FscDFeSSL.h"

namespace fiscorra::security {

using core::EFscDFeException;

// --- TDadosCertificado ---------------------------------------------------------------------------

void TDadosCertificado::SetSubjectName(const std::string& valor) {
  // An unchanged subject keeps the derived RazaoSocial and CNPJ as they are.
  if (valor == subjectName_) return;
  subjectName_ = valor;
  RazaoSocial.clear();
  CNPJ.clear();

  // Only the first "CN=" counts. Without one, RazaoSocial and CNPJ stay empty.
  const std::size_t cn = valor.find("CN=");
  if (cn == std::string::npos) return;
  const std::size_t inicio = cn + 3;
  const std::size_t doisPontos = valor.find(':', inicio);
  if (doisPontos != std::string::npos) {
    // The name:number form is used when a colon appears after CN=. The name is the text between
    // them.
    RazaoSocial = valor.substr(inicio, doisPontos - inicio);
    // ICP-Brasil subjects carry the holder's CNPJ (letters included) or CPF right after the
    // name: the number written there, mask and all, up to what can no longer belong to it.
    const std::string depois = core::Utf8Trecho(std::string_view(valor).substr(doisPontos + 1), 0, 14);
    // Example: "CN=EMPRESA X:12345678000195,OU=..." gives depois "12345678000195". The first
    // character outside this set, such as a comma or space, ends the number.
    const std::size_t fim = depois.find_first_not_of(
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz./-");
    const std::string numero = core::CNPJCPFSemMascara(std::string_view(depois).substr(0, fim));
    // A number that passes neither the CNPJ nor the CPF check leaves CNPJ empty.
    if (core::ErroDeCNPJ(numero).empty() || core::ErroDeCPF(numero).empty()) CNPJ = numero;
    return;
  }
  const std::size_t virgula = valor.find(',', inicio);
  // Without a colon, the name runs from CN= to the next comma or to the end.
  RazaoSocial = virgula == std::string::npos ? valor.substr(inicio)
                                             : valor.substr(inicio, virgula - inicio);
}

void TDadosCertificado::SetIssuerName(const std::string& valor) {
  if (valor == issuerName_) return;
  issuerName_ = valor;
  Autoridade.clear();

  const std::size_t cn = valor.find("CN=");
  if (cn == std::string::npos) return;
  const std::size_t inicio = cn + 3;
  // The authority's name ends before "RFB" only when that is still inside the CN: the
  // standard OU "Secretaria da Receita Federal do Brasil - RFB" must not stretch it.
  const std::size_t fim = std::min(valor.find("RFB", inicio), valor.find(',', inicio));
  Autoridade = core::Trim(fim == std::string::npos ? std::string_view(valor).substr(inicio)
                                                   : std::string_view(valor).substr(inicio, fim - inicio));
}

// Resetting to a default object also clears the stored subject and issuer, so the next setter call
// recomputes even for a repeated value.
void TDadosCertificado::Limpar() { *this = TDadosCertificado{}; }

// --- TDFeSSLCryptClass ---------------------------------------------------------------------------

TDFeSSLCryptClass::TDFeSSLCryptClass(TDFeSSL& dfeSSL) : DFeSSL(&dfeSSL) {}

void TDFeSSLCryptClass::NaoSuportado(const std::string& operacao) const {
  // Shared by the unsupported operations below. The virtual NomeDaClasse puts the concrete class
  // name in the message.
  throw EFscDFeException("\"" + operacao + "\" não suportado em: " + NomeDaClasse());
}

TContextoCertificado TDFeSSLCryptClass::ContextoCertificado() { return nullptr; }

// The base reads nothing from a certificate. It returns the PFX data held on the facade.
std::string TDFeSSLCryptClass::LerDadosPFX() { return DFeSSL->DadosPFX(); }

void TDFeSSLCryptClass::Limpar() {
  DadosCertificado.Limpar();
  ListaCertificados.Clear();
}

std::string TDFeSSLCryptClass::CalcHash(std::istream&, TSSLDgst, bool) { NaoSuportado("CalcHash"); }

bool TDFeSSLCryptClass::ValidarHash(std::istream&, TSSLDgst, const std::string&, bool) {
  NaoSuportado("ValidarHash");
}

// The base only sets the flag. Back-ends override this to load, then set Carregado themselves.
void TDFeSSLCryptClass::AbrirCertificado() { Carregado = true; }

void TDFeSSLCryptClass::LiberarCertificado() {
  Limpar();
  Carregado = false;
}

std::string TDFeSSLCryptClass::SelecionarCertificado() { NaoSuportado("SelecionarCertificado"); }

void TDFeSSLCryptClass::LerCertificadosStore() { NaoSuportado("LerCertificadosStore"); }

bool TDFeSSLCryptClass::CarregarCertificadoPublico(const std::string&) {
  NaoSuportado("CarregarCertificadoPublico");
}

void TDFeSSLCryptClass::GarantirCertificadoCarregado() {
  if (!Carregado) AbrirCertificado();
}

void TDFeSSLCryptClass::GarantirDadosCertificado() {
  // A certificate is loaded only while the serial number is empty. Once data has been read, the
  // getters below return the stored fields without reopening.
  if (DadosCertificado.NumeroSerie.empty()) GarantirCertificadoCarregado();
}

std::string TDFeSSLCryptClass::RazaoSocialCertificado() {
  GarantirDadosCertificado();
  return DadosCertificado.RazaoSocial;
}

TDateTime TDFeSSLCryptClass::ValidadeCertificado() {
  GarantirDadosCertificado();
  return DadosCertificado.Validade;
}

std::string TDFeSSLCryptClass::CNPJCertificado() {
  GarantirDadosCertificado();
  return DadosCertificado.CNPJ;
}

// --- TDFeSSLHttpClass ----------------------------------------------------------------------------

TDFeSSLHttpClass::TDFeSSLHttpClass(TDFeSSL& dfeSSL) : DFeSSL(&dfeSSL) {}

void TDFeSSLHttpClass::NaoImplementado(const std::string& operacao) const {
  throw EFscDFeException("Método \"" + operacao + "\" não implementado em: " + NomeDaClasse());
}

// The base transport reports no status: zero codes and nothing sent.
std::int32_t TDFeSSLHttpClass::CodigoHTTP() { return 0; }

std::int32_t TDFeSSLHttpClass::CodigoErroInterno() { return 0; }

bool TDFeSSLHttpClass::RequisicaoEnviada() { return false; }

void TDFeSSLHttpClass::ConfigurarHTTP(const std::string&, const std::string&, const std::string&) {
  NaoImplementado("ConfigurarHTTP");
}

std::string TDFeSSLHttpClass::Enviar(const std::string&, const std::string&, const std::string&,
                                     const std::string&) {
  NaoImplementado("Enviar");
}

// There is nothing to stop in the base, so this is a no-op rather than an error.
void TDFeSSLHttpClass::Interromper() {}

// --- TDFeSSLXmlSignClass -------------------------------------------------------------------------

TDFeSSLXmlSignClass::TDFeSSLXmlSignClass(TDFeSSL& dfeSSL) : DFeSSL(&dfeSSL) {}

void TDFeSSLXmlSignClass::NaoSuportado(const std::string& operacao) const {
  throw EFscDFeException("\"" + operacao + "\" não suportado em: " + NomeDaClasse());
}

std::string TDFeSSLXmlSignClass::Assinar(const std::string&, const std::string&,
                                         const std::string&, const std::string&,
                                         const std::string&, const std::string&,
                                         const std::string&) {
  throw EFscDFeException(NomeDaClasse() + ".Assinar, não implementado");
}

bool TDFeSSLXmlSignClass::Validar(const std::string&, const std::string&, std::string& MsgErro) {
  // MsgErro is cleared before the exception, so the caller never sees an earlier message.
  MsgErro.clear();
  NaoSuportado("Validar");
}

bool TDFeSSLXmlSignClass::ValidarAssinatura(const std::string&, std::string&, const std::string&,
                                            const std::string&, const std::string&,
                                            const std::string&, const std::string&) {
  NaoSuportado("ValidarAssinatura");
}

// --- Registry ------------------------------------------------------------------------------------

namespace {

// There is one factory slot per value of each back-end enum. Slot 0 is never filled, because Criar
// answers it with the base class itself.
struct Registro {
  std::mutex trava;
  std::array<TFabricaCryptClass, core::NumeroDeValores<TSSLCryptLib>> crypt;
  std::array<TFabricaHttpClass, core::NumeroDeValores<TSSLHttpLib>> http;
  std::array<TFabricaXmlSignClass, core::NumeroDeValores<TSSLXmlSignLib>> xmlSign;
};

// True on the thread that runs the built-in registrations, so that their calls to the public
// Registrar functions do not wait for themselves.
thread_local bool registrandoEmbutidos = false;

// The table is a function-local static. The first call with garantirEmbutidos runs the built-in
// registrations once. The public entry points pass false only to reach the table, and
// Registrar/Criar then call again with true.
Registro& ObterRegistro(bool garantirEmbutidos = true) {
  static Registro registro;
  static std::once_flag embutidos;
  if (garantirEmbutidos && !registrandoEmbutidos)
    std::call_once(embutidos, [] {
      registrandoEmbutidos = true;
      // If the registrations throw, call_once is not marked done, so a later call retries. The
      // thread-local flag is reset before rethrowing.
      try {
        RegistrarBackEndsEmbutidos();
      } catch (...) {
        registrandoEmbutidos = false;
        throw;
      }
      registrandoEmbutidos = false;
    });
  return registro;
}

template <class E, class Fabrica, std::size_t N>
void Registrar(std::array<Fabrica, N>& tabela, E lib, Fabrica fabrica) {
  const auto i = static_cast<std::size_t>(lib);
  // Index 0, the null-object slot, and indexes past the array are rejected.
  if (i == 0 || i >= N)
    throw EFscDFeException("Não é possível registrar " + std::string(core::NomeDoValor(lib)));
  // This call runs the built-in registrations first, so an application's registration for the same
  // value lands afterwards and replaces the built-in one. During the built-in run, the
  // thread-local flag skips this step.
  Registro& r = ObterRegistro();
  std::lock_guard<std::mutex> lk(r.trava);
  tabela[i] = std::move(fabrica);
}

[[noreturn]] void ErroIndisponivel(std::string_view nome) {
  throw EFscDFeException("Suporte a \"" + std::string(nome) + "\" foi desativado por compilação");
}

template <class Base, class E, class Fabrica, std::size_t N>
std::unique_ptr<Base> Criar(std::array<Fabrica, N>& tabela, E lib, TDFeSSL& ssl) {
  const auto i = static_cast<std::size_t>(lib);
  // Value 0 needs no factory; it gives the null-object base.
  if (i == 0) return std::make_unique<Base>(ssl);
  Fabrica fabrica;
  {
    Registro& r = ObterRegistro();
    std::lock_guard<std::mutex> lk(r.trava);
    // The factory is copied under the lock and called after the lock is released, so it runs
    // without holding the registry mutex.
    if (i < N) fabrica = tabela[i];
  }
  // An empty slot and a factory returning null both give the same "disabled" error.
  if (!fabrica) ErroIndisponivel(core::NomeDoValor(lib));
  std::unique_ptr<Base> objeto = fabrica(ssl);
  if (!objeto) ErroIndisponivel(core::NomeDoValor(lib));
  return objeto;
}

}  // namespace

void RegistrarCryptClass(TSSLCryptLib lib, TFabricaCryptClass fabrica) {
  Registrar(ObterRegistro(false).crypt, lib, std::move(fabrica));
}

void RegistrarHttpClass(TSSLHttpLib lib, TFabricaHttpClass fabrica) {
  Registrar(ObterRegistro(false).http, lib, std::move(fabrica));
}

void RegistrarXmlSignClass(TSSLXmlSignLib lib, TFabricaXmlSignClass fabrica) {
  Registrar(ObterRegistro(false).xmlSign, lib, std::move(fabrica));
}

std::unique_ptr<TDFeSSLCryptClass> CriarCryptClass(TSSLCryptLib lib, TDFeSSL& ssl) {
  return Criar<TDFeSSLCryptClass>(ObterRegistro(false).crypt, lib, ssl);
}

std::unique_ptr<TDFeSSLHttpClass> CriarHttpClass(TSSLHttpLib lib, TDFeSSL& ssl) {
  return Criar<TDFeSSLHttpClass>(ObterRegistro(false).http, lib, ssl);
}

std::unique_ptr<TDFeSSLXmlSignClass> CriarXmlSignClass(TSSLXmlSignLib lib, TDFeSSL& ssl) {
  return Criar<TDFeSSLXmlSignClass>(ObterRegistro(false).xmlSign, lib, ssl);
}

}  // namespace fiscorra::security
