/*
 * Holds the settings of a fiscal-document component in five branches (general, web services,
 * certificates, files and technical responsible), and can copy them, save them to an in-memory INI
 * and restore them from one. TConfiguracoes checks that its owner implements IDonoConfiguracoes,
 * creates the branches with itself as their owner and drives copy, save and restore across them in
 * a fixed order. Branch setters store a value and forward the security-related ones to the owner's
 * TDFeSSL facade, when there is one. On restore, most keys are read through
 * persistencia::LerChave, so a bad value is added to a list of ignored keys instead of aborting
 * the read; that list starts with the INI's own parse errors. Secrets are written protected and
 * read back in that form or in older ones, and a mutex-guarded process-wide registry of named
 * texts supplies the services list when no services file exists.
 */
#include "webservices/configuracao/FscDFeConfiguracoes.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "core/Base64.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "core/Numero.h"
#include "core/Texto.h"
#include "core/fcAuxiliar.h"
#include "security/FscDFeSSL.h"

namespace fiscorra::webservices {

namespace fs = std::filesystem;
using core::TSSLCryptLib;
using persistencia::GravarSegredo;
using persistencia::LerEnum;
using core::TSSLHttpLib;
using core::TSSLLib;
using core::TSSLXmlSignLib;

namespace {

// Keys shared by every document type are written under this section even when SecaoIni is empty;
// keys specific to one branch go under SecaoIni and are skipped without it.
constexpr std::string_view kSecaoDFe = "DFe";
// FormatoAlerta returns this when the stored format contains none of the known tokens.
constexpr std::string_view kFormatoAlertaPadrao =
    "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";

// Without a configuration, or when the configuration has no owner, this gives nullptr and the
// setters only store their value.
security::TDFeSSL* SSLDe(const TConfiguracoes* c) { return c ? c->SSL() : nullptr; }

// Stores a setting and, when it changed, gives it to the owner's security facade.
template <class T, class D>
void GuardarERepassar(const TConfiguracoes* dono, T& campo, const T& valor,
                      D security::TDFeSSL::*destino) {
  // Setting a value equal to the stored one returns here, so repeating a setter never touches the
  // facade a second time.
  if (valor == campo) return;
  campo = valor;
  // Assigns the facade's data member through the member pointer; D may differ from T, so the value
  // is converted on assignment.
  if (security::TDFeSSL* ssl = SSLDe(dono)) ssl->*destino = valor;
}
// An empty section here makes every branch stop after its "DFe" keys on both save and restore.
std::string SecaoDe(const TConfiguracoes* c) { return c ? c->SecaoIni : std::string(); }
// The empty key for a missing configuration is what protection and the older secret forms are then
// given.
std::string ChaveDe(const TConfiguracoes* c) { return c ? c->ChaveEmbaralhamento : std::string(); }

template <class E>
int Ord(E v) {
  return static_cast<int>(v);
}

// Bounds the read by the range of T, so a value that T cannot hold is refused rather than cut. For
// an int field, 3000000000 is outside -2147483648..2147483647 and throws.
template <class T>
T LerNaFaixa(const TIniMemoria& ini, std::string_view secao, std::string_view chave, T atual) {
  return static_cast<T>(persistencia::LerInteiroNaFaixa(ini, secao, chave, atual,
                                                        std::numeric_limits<T>::min(),
                                                        std::numeric_limits<T>::max()));
}

// Intervals in milliseconds: a negative one is refused (it would read as some 49 days).
std::uint32_t LerCardinal(const TIniMemoria& ini, std::string_view secao, std::string_view chave,
                          std::uint32_t atual) {
  // Range 0..4294967295; a text of "-1" throws the negative-value message rather than being taken
  // as 4294967295.
  return static_cast<std::uint32_t>(persistencia::LerInteiroNaFaixa(
      ini, secao, chave, atual, 0, std::numeric_limits<std::uint32_t>::max()));
}

// A value as messages quote it: in double quotes, control characters (a NUL included) shown as
// \xNN so that the message itself stays one readable line.
std::string Citado(std::string_view v) {
  // Each control byte becomes four characters, its high nibble then its low one. A tab (0x09)
  // gives c >> 4 = 0 and c & 0xF = 9, so "a<tab>b" is quoted as "a\x09b". Bytes of 0x80 and above
  // are copied unchanged.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string r = "\"";
  for (const char ch : v) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      r += "\\x";
      r += kHex[c >> 4];
      r += kHex[c & 0xF];
    } else {
      r += ch;
    }
  }
  return r + "\"";
}

// Used to judge whether an unscrambled old password is plausible: it must be non-empty, valid
// UTF-8 and free of control bytes, DEL included.
bool Imprimivel(std::string_view s) {
  if (s.empty() || !core::Utf8Valido(s)) return false;
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// For invalid text the result is empty, so an older DadosPFX that is not Base64 is unscrambled
// from an empty string.
std::string DeBase64(std::string_view v) {
  std::string bytes;
  core::DecodificarBase64(v, bytes);  // an invalid text gives nothing
  return bytes;
}

// One named library choice together with the crypto, HTTP and XML-signing back-ends it stands for.
struct PresetSSL {
  TSSLLib lib;
  TSSLCryptLib cry;
  TSSLHttpLib http;
  TSSLXmlSignLib xs;
};

// In the order the current back-ends are matched against them.
constexpr std::array<PresetSSL, 5> kPresets{{
    {TSSLLib::libOpenSSL, TSSLCryptLib::cryOpenSSL, TSSLHttpLib::httpOpenSSL, TSSLXmlSignLib::xsLibXml2},
    {TSSLLib::libNone, TSSLCryptLib::cryNone, TSSLHttpLib::httpNone, TSSLXmlSignLib::xsNone},
    {TSSLLib::libCapicom, TSSLCryptLib::cryCapicom, TSSLHttpLib::httpWinINet, TSSLXmlSignLib::xsMsXmlCapicom},
    {TSSLLib::libCapicomVexilSoap, TSSLCryptLib::cryCapicom, TSSLHttpLib::httpIndy, TSSLXmlSignLib::xsMsXmlCapicom},
    {TSSLLib::libWinCrypt, TSSLCryptLib::cryWinCrypt, TSSLHttpLib::httpWinHttp, TSSLXmlSignLib::xsLibXml2},
}};

// Function-local statics are created on first use and shared by every configuration in the
// process; the mutex guards each access to the map below.
std::mutex& TravaRecursos() {
  static std::mutex m;
  return m;
}
// std::less<> lets LerRecurso find a name given as a string_view without building a std::string
// for it.
std::map<std::string, std::string, std::less<>>& Recursos() {
  static std::map<std::string, std::string, std::less<>> r;
  return r;
}

// The text of a folder setting as read: a default under the program folder when empty and
// owned, then (optionally) trimmed with a trailing "/".
std::string LerPasta(const TConfiguracoes* c, std::string& guardado, const std::string& padrao,
                     bool comBarra) {
  // A folder of blanks only is trimmed to nothing: it takes the default as an empty one does,
  // on this read as on every later one (else the first read would give "" and the next the
  // default).
  if (comBarra && core::Trim(guardado).empty()) guardado.clear();
  // The default is written back into the cached field, so it is computed once and then kept.
  // Without an owner the field stays empty.
  if (guardado.empty() && c && c->Dono()) guardado = core::PastaAplicacao() + padrao;
  // Only the path settings get the trailing "/"; the services file name is passed with comBarra
  // false and is kept as a file name.
  if (comBarra) guardado = core::PastaComBarra(guardado);
  return guardado;
}

}  // namespace

// The text "secao.chave" (for example "DFe.Senha") is passed to ProtegerSegredo with the
// configuration's key, and LerSegredo passes the same label to AbrirSegredo.
void persistencia::GravarSegredo(TIniMemoria& ini, const TConfiguracoes* conf, std::string_view secao,
                        std::string_view chave, std::string_view valor) {
  ini.GravarTexto(secao, chave,
                  ProtegerSegredo(ChaveDe(conf), std::string(secao) + "." + std::string(chave), valor));
}

// A std::exception thrown by the reader is recorded as "secao.chave: message", and the field keeps
// its value, because each reader computes its result before assigning it. Without a configuration
// the exception propagates unchanged.
void persistencia::LerChave(TConfiguracoes* conf, std::string_view secao, std::string_view chave,
                            const std::function<void()>& ler) {
  try {
    ler();
  } catch (const std::exception& e) {
    if (!conf) throw;
    conf->IgnorarChave(secao, chave, e.what());
  }
}

// A missing or blank key returns the current value unchanged, so an absent setting never throws.
std::int64_t persistencia::LerInteiroNaFaixa(const TIniMemoria& ini, std::string_view secao,
                                             std::string_view chave, std::int64_t atual,
                                             std::int64_t minimo, std::int64_t maximo) {
  const std::string texto = core::Trim(ini.LerTexto(secao, chave, ""));
  if (texto.empty()) return atual;
  // Two different defaults tell a number from a text that is none.
  const std::int64_t v = ini.LerInteiro(secao, chave, 0);
  // A text the integer reader cannot take gives back each default in turn, 0 and then 1, and is
  // refused; a real "0" gives 0 both times and passes.
  if (v == 0 && ini.LerInteiro(secao, chave, 1) == 1)
    throw core::EFscDFeException("valor " + Citado(texto) + " não é um número inteiro");
  // Negative values get their own message when the range starts at zero or above, instead of the
  // generic out-of-range one.
  if (v < 0 && minimo >= 0)
    throw core::EFscDFeException("valor " + Citado(texto) + " negativo não é aceito");
  // For example, "3" read with minimum 1 and maximum 2 throws "valor "3" fora da faixa de 1 a 2".
  if (v < minimo || v > maximo)
    throw core::EFscDFeException("valor " + Citado(texto) + " fora da faixa de " +
                                 core::InteiroParaTexto(minimo) + " a " +
                                 core::InteiroParaTexto(maximo));
  return v;
}

// Any non-zero integer counts as true (for example "2"), and a blank key keeps the current flag;
// the full int64 range means only non-numeric text is refused.
bool persistencia::LerBooleano(const TIniMemoria& ini, std::string_view secao,
                               std::string_view chave, bool atual) {
  return LerInteiroNaFaixa(ini, secao, chave, atual ? 1 : 0, std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::int64_t>::max()) != 0;
}

// The text counts as encoded only when re-encoding its decoded bytes gives back exactly the same
// text; anything else is returned as a password typed in clear.
std::string persistencia::AbrirSenhaAntiga(const std::string& valor, const std::string& chave) {
  std::string bytes;
  if (!core::DecodificarBase64(valor, bytes) || core::CodificarBase64(bytes) != valor)
    return valor;
  // The unscrambled bytes are accepted only when they form printable UTF-8; otherwise the stored
  // text itself is taken as the password.
  std::string texto = core::EmbaralharTexto(bytes, chave);
  return Imprimivel(texto) ? texto : valor;
}

// nullopt for a missing key lets each caller choose: the certificate and proxy readers clear the
// field with value_or(""), while CSRT keeps its current value.
std::optional<std::string> persistencia::LerSegredo(
    const TIniMemoria& ini, const TConfiguracoes* conf, std::string_view secao,
    std::string_view chave, const std::function<std::string(const std::string&)>& antigo) {
  if (!ini.ExisteChave(secao, chave)) return std::nullopt;
  std::string v = ini.LerTexto(secao, chave, "");
  // A value in the protected form is opened with the same "secao.chave" label that GravarSegredo
  // used to write it.
  if (ValorProtegido(v))
    return AbrirSegredo(ChaveDe(conf), std::string(secao) + "." + std::string(chave), v);
  // A value not in the protected form goes through the caller's older-form converter, or is
  // returned as it stands when none is given.
  return antigo ? antigo(v) : v;
}

// Registering a name that already exists replaces its content.
void RegistrarRecurso(std::string nome, std::string conteudo) {
  std::lock_guard trava(TravaRecursos());
  Recursos()[std::move(nome)] = std::move(conteudo);
}

// A copy is returned under the lock, so the caller never holds a reference into the shared map; an
// unregistered name throws.
std::string LerRecurso(std::string_view nome) {
  std::lock_guard trava(TravaRecursos());
  const auto it = Recursos().find(nome);
  if (it == Recursos().end()) throw core::Exception("Recurso " + std::string(nome) + " não encontrado");
  return it->second;
}

// --- TGeralConf -------------------------------------------------------------------------------------

TGeralConf::TGeralConf(TConfiguracoes* AOwner) : TFscComponent(AOwner), fpConfiguracoes(AOwner) {}

// Turning derivation off keeps the three back-end setters from overwriting FSSLLib while the
// triple is only partly changed. The flag is restored on both paths, and the exception is
// rethrown.
void TGeralConf::SetSSLLib(TSSLLib valor) {
  FDerivarSSLLib = false;
  try {
    for (const PresetSSL& p : kPresets) {
      // A library with no preset, libCustom for instance, matches nothing: the back-ends stay as
      // they are and only FSSLLib is set below.
      if (p.lib != valor) continue;
      SetSSLCryptLib(p.cry);
      SetSSLHttpLib(p.http);
      SetSSLXmlSignLib(p.xs);
    }
  } catch (...) {
    FDerivarSSLLib = true;
    throw;
  }
  FDerivarSSLLib = true;
  FSSLLib = valor;
}

void TGeralConf::SetSSLCryptLib(TSSLCryptLib valor) {
  // The facade is changed before the field, so if the facade throws, the stored back-end and the
  // derived library keep their old values.
  if (security::TDFeSSL* ssl = SSLDe(fpConfiguracoes)) ssl->SetSSLCryptLib(valor);
  FSSLCryptLib = valor;
  DerivarSSLLib();
}

void TGeralConf::SetSSLHttpLib(TSSLHttpLib valor) {
  if (security::TDFeSSL* ssl = SSLDe(fpConfiguracoes)) ssl->SetSSLHttpLib(valor);
  FSSLHttpLib = valor;
  DerivarSSLLib();
}

void TGeralConf::SetSSLXmlSignLib(TSSLXmlSignLib valor) {
  if (security::TDFeSSL* ssl = SSLDe(fpConfiguracoes)) ssl->SetSSLXmlSignLib(valor);
  FSSLXmlSignLib = valor;
  DerivarSSLLib();
}

// FSSLLib names the first preset whose triple equals the current back-ends. cryCapicom, httpIndy
// and xsMsXmlCapicom give libCapicomVexilSoap; any other mix gives libCustom.
void TGeralConf::DerivarSSLLib() {
  if (!FDerivarSSLLib) return;
  FSSLLib = TSSLLib::libCustom;
  for (const PresetSSL& p : kPresets) {
    if (p.cry == FSSLCryptLib && p.http == FSSLHttpLib && p.xs == FSSLXmlSignLib) {
      FSSLLib = p.lib;
      return;
    }
  }
}

// The code is parsed from the emission type's text form and falls back to 0 when that text is not
// a number.
int TGeralConf::FormaEmissaoCodigo() const {
  return static_cast<int>(core::TextoParaValorOuPadrao(core::TipoEmissaoParaStr(FormaEmissao), 0));
}

// A stored format is used when it contains at least one token, and "%TAG%" also matches inside
// "%TAGNIVEL%". A format of "erro" has no token and yields the default.
std::string TGeralConf::FormatoAlerta() const {
  for (std::string_view token : {"%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%", "%DESCRICAO%"})
    if (FFormatoAlerta.find(token) != std::string::npos) return FFormatoAlerta;
  return std::string(kFormatoAlertaPadrao);
}

void TGeralConf::CopiarDe(const TGeralConf& origem) {
  // The library goes first; the explicit back-end setters then apply the origin's triple, and
  // derivation recomputes the library from it. For a libCustom origin this gives libCustom again.
  SetSSLLib(origem.SSLLib());
  SetSSLCryptLib(origem.SSLCryptLib());
  SetSSLHttpLib(origem.SSLHttpLib());
  SetSSLXmlSignLib(origem.SSLXmlSignLib());
  FormaEmissao = origem.FormaEmissao;
  Salvar = origem.Salvar;
  ExibirErroSchema = origem.ExibirErroSchema;
  // Copied through the getter, so a tokenless format in the origin arrives here as the default
  // text.
  FFormatoAlerta = origem.FormatoAlerta();
  RetirarAcentos = origem.RetirarAcentos;
  RetirarEspacos = origem.RetirarEspacos;
  ValidarDigest = origem.ValidarDigest;
}

void TGeralConf::GuardarIni(TIniMemoria& ini) const {
  // Only the three back-ends are stored; the library is not written and is derived again by the
  // setters on restore.
  ini.GravarInteiro(kSecaoDFe, "SSLCryptLib", Ord(FSSLCryptLib));
  ini.GravarInteiro(kSecaoDFe, "SSLHttpLib", Ord(FSSLHttpLib));
  ini.GravarInteiro(kSecaoDFe, "SSLXmlSignLib", Ord(FSSLXmlSignLib));
  const std::string secao = SecaoDe(fpConfiguracoes);
  if (secao.empty()) return;
  ini.GravarInteiro(secao, "FormaEmissao", Ord(FormaEmissao));
  ini.GravarBooleano(secao, "SalvarGer", Salvar);
  ini.GravarBooleano(secao, "ExibirErroSchema", ExibirErroSchema);
  ini.GravarTexto(secao, "FormatoAlerta", FormatoAlerta());
  ini.GravarBooleano(secao, "RetirarAcentos", RetirarAcentos);
  ini.GravarBooleano(secao, "RetirarEspacos", RetirarEspacos);
  ini.GravarBooleano(secao, "IdentarXML", IdentarXML);
  ini.GravarBooleano(secao, "ValidarDigest", ValidarDigest);
}

// The three back-ends are applied one after another and each setter derives the library again. A
// combination halfway through may read as libCustom, but the last call leaves the library that
// matches the final triple.
void TGeralConf::RecuperarIni(const TIniMemoria& ini) {
  const auto ler = [this](std::string_view s, std::string_view k, const std::function<void()>& f) {
    persistencia::LerChave(fpConfiguracoes, s, k, f);
  };
  ler(kSecaoDFe, "SSLCryptLib",
      [&] { SetSSLCryptLib(LerEnum(ini, kSecaoDFe, "SSLCryptLib", FSSLCryptLib, 4)); });
  ler(kSecaoDFe, "SSLHttpLib",
      [&] { SetSSLHttpLib(LerEnum(ini, kSecaoDFe, "SSLHttpLib", FSSLHttpLib, 5)); });
  ler(kSecaoDFe, "SSLXmlSignLib",
      [&] { SetSSLXmlSignLib(LerEnum(ini, kSecaoDFe, "SSLXmlSignLib", FSSLXmlSignLib, 5)); });
  const std::string secao = SecaoDe(fpConfiguracoes);
  if (secao.empty()) return;
  ler(secao, "FormaEmissao", [&] { FormaEmissao = LerEnum(ini, secao, "FormaEmissao", FormaEmissao, 9); });
  ler(secao, "SalvarGer", [&] { Salvar = persistencia::LerBooleano(ini, secao, "SalvarGer", Salvar); });
  ler(secao, "ExibirErroSchema", [&] {
    ExibirErroSchema = persistencia::LerBooleano(ini, secao, "ExibirErroSchema", ExibirErroSchema);
  });
  // Read outside LerChave: any text is accepted here, and whether it is used is decided when
  // FormatoAlerta() reads it.
  FFormatoAlerta = ini.LerTexto(secao, "FormatoAlerta", FFormatoAlerta);
  ler(secao, "RetirarAcentos", [&] {
    RetirarAcentos = persistencia::LerBooleano(ini, secao, "RetirarAcentos", RetirarAcentos);
  });
  ler(secao, "RetirarEspacos", [&] {
    RetirarEspacos = persistencia::LerBooleano(ini, secao, "RetirarEspacos", RetirarEspacos);
  });
  ler(secao, "IdentarXML",
      [&] { IdentarXML = persistencia::LerBooleano(ini, secao, "IdentarXML", IdentarXML); });
  ler(secao, "ValidarDigest",
      [&] { ValidarDigest = persistencia::LerBooleano(ini, secao, "ValidarDigest", ValidarDigest); });
}

// --- TWebServicesConf -------------------------------------------------------------------------------

TWebServicesConf::TWebServicesConf(TConfiguracoes* AOwner)
    : TFscComponent(AOwner), fpConfiguracoes(AOwner) {}

// All the SSL-bound setters of this branch share GuardarERepassar: they store the value, then
// forward it to the facade only when it changed.
void TWebServicesConf::SetSSLType(core::TSSLType valor) {
  GuardarERepassar(fpConfiguracoes, FSSLType, valor, &security::TDFeSSL::SSLType);
}

void TWebServicesConf::SetTimeOut(std::int32_t valor) {
  GuardarERepassar(fpConfiguracoes, FTimeOut, valor, &security::TDFeSSL::TimeOut);
}

void TWebServicesConf::SetTimeOutPorThread(bool valor) {
  GuardarERepassar(fpConfiguracoes, FTimeOutPorThread, valor, &security::TDFeSSL::TimeOutPorThread);
}

void TWebServicesConf::SetVerificarCertificadoServidor(bool valor) {
  GuardarERepassar(fpConfiguracoes, FVerificarCertificadoServidor, valor, &security::TDFeSSL::VerificarCertificadoServidor);
}

void TWebServicesConf::SetArquivoCA(const std::string& valor) {
  GuardarERepassar(fpConfiguracoes, FArquivoCA, valor, &security::TDFeSSL::ArquivoCA);
}

void TWebServicesConf::SetUF(const std::string& valor) {
  // FUF and FUFCodigo only change together, so the code always matches the stored abbreviation.
  const int codigo = core::CodigoDaSiglaUF(valor);  // 0 for "EX" and anything not a state
  if (codigo == 0) return;
  FUF = valor;
  FUFCodigo = codigo;
}

// Parsed like the emission type code: the environment's text form as a number, or 0 when it is not
// numeric.
int TWebServicesConf::AmbienteCodigo() const {
  return static_cast<int>(core::TextoParaValorOuPadrao(core::TipoAmbienteParaStr(Ambiente), 0));
}

void TWebServicesConf::SetProxyHost(const std::string& valor) {
  GuardarERepassar(fpConfiguracoes, FProxyHost, valor, &security::TDFeSSL::ProxyHost);
}

void TWebServicesConf::SetProxyPort(const std::string& valor) {
  GuardarERepassar(fpConfiguracoes, FProxyPort, valor, &security::TDFeSSL::ProxyPort);
}

void TWebServicesConf::SetProxyUser(const std::string& valor) {
  GuardarERepassar(fpConfiguracoes, FProxyUser, valor, &security::TDFeSSL::ProxyUser);
}

void TWebServicesConf::SetProxyPass(const std::string& valor) {
  GuardarERepassar(fpConfiguracoes, FProxyPass, valor, &security::TDFeSSL::ProxyPass);
}

// Zero or a negative count becomes 5; for example, -1 gives 5 and 3 stays 3.
void TWebServicesConf::SetTentativas(int valor) { FTentativas = valor <= 0 ? 5 : valor; }

void TWebServicesConf::SetIntervaloTentativas(std::uint32_t valor) {
  // The interval has a floor of 1000 ms, so 250 becomes 1000.
  FIntervaloTentativas = std::max<std::uint32_t>(valor, 1000);
}

// With no configuration, no file name, or a path that is not a regular file, this gives an empty
// text; errors from the file-system check are swallowed into that result.
std::string TWebServicesConf::LerArquivoServicos() {
  const std::string arquivo = fpConfiguracoes ? fpConfiguracoes->Arquivos().IniServicos() : "";
  std::error_code ec;
  if (arquivo.empty() || !fs::is_regular_file(arquivo, ec)) return {};
  std::ifstream f(arquivo, std::ios::binary);
  // A file that exists but cannot be opened is an error and does not fall back to the registered
  // resource.
  if (!f) throw core::Exception("Não foi possível ler o arquivo: " + arquivo);
  const std::string bruto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  core::TStringList linhas;
  // The decoded text goes through the string list before it is returned, and CarregarParams loads
  // that text into Params.
  linhas.SetText(core::TextoParaUtf8(bruto));  // an 8-bit file is read as windows-1252
  return linhas.Text();
}

std::string TWebServicesConf::LerRecursoServicos() { return LerRecurso(NomeRecursoServicos); }

// The services file wins; the registered resource is used when the file is missing or gives an
// empty text, and LerRecurso throws when that resource is not registered either.
void TWebServicesConf::CarregarParams() {
  std::string texto = LerArquivoServicos();
  if (texto.empty()) texto = LerRecursoServicos();
  Params.SetText(texto);
}

// Values go through the setters, so an invalid UF in the origin is passed over here too, the retry
// count and interval are clamped, and the changed proxy and SSL values reach the facade.
void TWebServicesConf::CopiarDe(const TWebServicesConf& origem) {
  NomeRecursoServicos = origem.NomeRecursoServicos;
  Visualizar = origem.Visualizar;
  SetUF(origem.UF());
  Ambiente = origem.Ambiente;
  SetProxyHost(origem.ProxyHost());
  SetProxyPass(origem.ProxyPass());
  SetProxyPort(origem.ProxyPort());
  SetProxyUser(origem.ProxyUser());
  AguardarConsultaRet = origem.AguardarConsultaRet;
  SetTentativas(origem.Tentativas());
  SetIntervaloTentativas(origem.IntervaloTentativas());
  AjustaAguardaConsultaRet = origem.AjustaAguardaConsultaRet;
  Salvar = origem.Salvar;
  QuebradeLinha = origem.QuebradeLinha;
  SetSSLType(origem.SSLType());
  SetTimeOut(origem.TimeOut());
  SetTimeOutPorThread(origem.TimeOutPorThread());
  SetVerificarCertificadoServidor(origem.VerificarCertificadoServidor());
  SetArquivoCA(origem.ArquivoCA());
  Params = origem.Params;
  TimeZoneConf.Assign(origem.TimeZoneConf);
}

void TWebServicesConf::GuardarIni(TIniMemoria& ini) const {
  ini.GravarTexto(kSecaoDFe, "UF", FUF);
  ini.GravarInteiro(kSecaoDFe, "TimeZone.Modo", Ord(TimeZoneConf.ModoDeteccao()));
  ini.GravarTexto(kSecaoDFe, "TimeZone.Str", TimeZoneConf.TimeZoneStr());
  ini.GravarTexto(kSecaoDFe, "Proxy.Host", FProxyHost);
  ini.GravarTexto(kSecaoDFe, "Proxy.Port", FProxyPort);
  ini.GravarTexto(kSecaoDFe, "Proxy.User", FProxyUser);
  // Only the proxy password is protected; host, port and user are written in clear.
  GravarSegredo(ini, fpConfiguracoes, kSecaoDFe, "Proxy.Pass", FProxyPass);
  const std::string secao = SecaoDe(fpConfiguracoes);
  if (secao.empty()) return;
  ini.GravarInteiro(secao, "Ambiente", Ord(Ambiente));
  ini.GravarBooleano(secao, "SalvarWS", Salvar);
  ini.GravarInteiro(secao, "Timeout", FTimeOut);
  ini.GravarBooleano(secao, "TimeoutPorThread", FTimeOutPorThread);
  ini.GravarBooleano(secao, "Visualizar", Visualizar);
  ini.GravarBooleano(secao, "AjustaAguardaConsultaRet", AjustaAguardaConsultaRet);
  ini.GravarInteiro(secao, "AguardarConsultaRet", AguardarConsultaRet);
  ini.GravarInteiro(secao, "IntervaloTentativas", FIntervaloTentativas);
  ini.GravarInteiro(secao, "Tentativas", FTentativas);
  ini.GravarInteiro(secao, "SSLType", Ord(FSSLType));
  ini.GravarBooleano(secao, "VerificarCertificadoServidor", FVerificarCertificadoServidor);
  ini.GravarTexto(secao, "ArquivoCA", FArquivoCA);
  ini.GravarTexto(secao, "QuebradeLinha", QuebradeLinha);
}

void TWebServicesConf::RecuperarIni(const TIniMemoria& ini) {
  const auto ler = [this](std::string_view s, std::string_view k, const std::function<void()>& f) {
    persistencia::LerChave(fpConfiguracoes, s, k, f);
  };
  const auto booleano = [&ini](std::string_view s, std::string_view k, bool atual) {
    return persistencia::LerBooleano(ini, s, k, atual);
  };
  ler(kSecaoDFe, "UF", [&] {
    // The setter passes over anything but the 27 abbreviations as written (upper case); from a
    // file that would leave the state silently as it was, so it is reported.
    const std::string uf = ini.LerTexto(kSecaoDFe, "UF", "");
    // A blank UF leaves the current state untouched and is not reported.
    if (core::Trim(uf).empty()) return;
    if (core::CodigoDaSiglaUF(uf) == 0)
      throw core::EFscDFeException("valor " + Citado(uf) + " não é a sigla de um estado");
    SetUF(uf);
  });
  // The detection mode is applied before the zone text, so the text is set under the mode read
  // from the file.
  ler(kSecaoDFe, "TimeZone.Modo", [&] {
    TimeZoneConf.SetModoDeteccao(
        LerEnum(ini, kSecaoDFe, "TimeZone.Modo", TimeZoneConf.ModoDeteccao(), 3));
  });
  ler(kSecaoDFe, "TimeZone.Str", [&] {
    TimeZoneConf.SetTimeZoneStr(ini.LerTexto(kSecaoDFe, "TimeZone.Str", TimeZoneConf.TimeZoneStr()));
  });
  ler(kSecaoDFe, "Proxy.Host", [&] { SetProxyHost(ini.LerTexto(kSecaoDFe, "Proxy.Host", FProxyHost)); });
  ler(kSecaoDFe, "Proxy.Port", [&] { SetProxyPort(ini.LerTexto(kSecaoDFe, "Proxy.Port", FProxyPort)); });
  ler(kSecaoDFe, "Proxy.User", [&] { SetProxyUser(ini.LerTexto(kSecaoDFe, "Proxy.User", FProxyUser)); });
  // The older form: Base64 of the password scrambled with ChaveEmbaralhamento, or with the
  // proxy host when that key is blank; or the password typed in clear.
  const auto antigo = [this](const std::string& v) {
    // ChaveDe gives an empty key without a configuration, and the proxy host is then used instead.
    std::string chave = ChaveDe(fpConfiguracoes);
    if (core::Trim(chave).empty()) chave = FProxyHost;
    return persistencia::AbrirSenhaAntiga(v, chave);
  };
  // Proxy.Host must already have been read above, because the older form may use FProxyHost as its
  // key. A missing Proxy.Pass key clears the password.
  ler(kSecaoDFe, "Proxy.Pass", [&] {
    SetProxyPass(
        persistencia::LerSegredo(ini, fpConfiguracoes, kSecaoDFe, "Proxy.Pass", antigo).value_or(""));
  });
  const std::string secao = SecaoDe(fpConfiguracoes);
  if (secao.empty()) return;
  // The last argument of each LerEnum call is the bound passed for that enum.
  ler(secao, "Ambiente", [&] { Ambiente = LerEnum(ini, secao, "Ambiente", Ambiente, 2); });
  ler(secao, "SalvarWS", [&] { Salvar = booleano(secao, "SalvarWS", Salvar); });
  ler(secao, "Timeout", [&] {
    // Milliseconds: a negative time-out is refused like the other negative intervals.
    SetTimeOut(static_cast<std::int32_t>(persistencia::LerInteiroNaFaixa(
        ini, secao, "Timeout", FTimeOut, 0, std::numeric_limits<std::int32_t>::max())));
  });
  ler(secao, "TimeoutPorThread",
      [&] { SetTimeOutPorThread(booleano(secao, "TimeoutPorThread", FTimeOutPorThread)); });
  ler(secao, "Visualizar", [&] { Visualizar = booleano(secao, "Visualizar", Visualizar); });
  ler(secao, "AjustaAguardaConsultaRet", [&] {
    AjustaAguardaConsultaRet = booleano(secao, "AjustaAguardaConsultaRet", AjustaAguardaConsultaRet);
  });
  ler(secao, "AguardarConsultaRet", [&] {
    // A negative wait is refused by LerCardinal; any value from 0 to 4294967295 is stored as read,
    // with no floor.
    AguardarConsultaRet = LerCardinal(ini, secao, "AguardarConsultaRet", AguardarConsultaRet);
  });
  ler(secao, "IntervaloTentativas", [&] {
    SetIntervaloTentativas(LerCardinal(ini, secao, "IntervaloTentativas", FIntervaloTentativas));
  });
  // Read in int range, then clamped by the setter, so a stored 0 becomes 5.
  ler(secao, "Tentativas", [&] { SetTentativas(LerNaFaixa(ini, secao, "Tentativas", FTentativas)); });
  ler(secao, "SSLType", [&] { SetSSLType(LerEnum(ini, secao, "SSLType", FSSLType, 7)); });
  ler(secao, "VerificarCertificadoServidor", [&] {
    SetVerificarCertificadoServidor(
        booleano(secao, "VerificarCertificadoServidor", FVerificarCertificadoServidor));
  });
  ler(secao, "ArquivoCA", [&] { SetArquivoCA(ini.LerTexto(secao, "ArquivoCA", FArquivoCA)); });
  // Read outside LerChave, like FormatoAlerta, so any text is taken as it stands.
  QuebradeLinha = ini.LerTexto(secao, "QuebradeLinha", QuebradeLinha);
}

// --- TCertificadosConf ------------------------------------------------------------------------------

TCertificadosConf::TCertificadosConf(TConfiguracoes* AOwner)
    : TFscComponent(AOwner), fpConfiguracoes(AOwner) {}

void TCertificadosConf::SetDadosPFX(const std::string& valor) {
  // Equal data returns early, so the facade is not asked to load the same certificate data again.
  if (valor == FDadosPFX) return;
  FDadosPFX = valor;
  if (security::TDFeSSL* ssl = SSLDe(fpConfiguracoes)) ssl->SetDadosPFX(valor);
}

// Applying EmbaralharTexto again with the same key gives back the password; SetSenha relies on
// this when it compares.
std::string TCertificadosConf::Senha() const { return core::EmbaralharTexto(FSenha, FChaveSenha); }

void TCertificadosConf::SetSenha(const std::string& valor) {
  // The first call, made with an empty key, always stores. Later calls return early when
  // scrambling the new password with the current key gives the stored bytes, which means the same
  // password.
  if (!FChaveSenha.empty() && core::EmbaralharTexto(valor, FChaveSenha) == FSenha) return;
  // A fresh key from the time of day, so the password never sits in memory in clear.
  const core::DataHoraCivil agora = core::DecodificarDataHora(core::Agora());
  // The key is hour, minute, second and millisecond, zero-padded to nine digits: at 14:05:09.123
  // it is "140509123".
  FChaveSenha = core::InteiroComZeros(agora.hora, 2) + core::InteiroComZeros(agora.minuto, 2) +
                core::InteiroComZeros(agora.segundo, 2) +
                core::InteiroComZeros(agora.milissegundo, 3);
  FSenha = core::EmbaralharTexto(valor, FChaveSenha);
  // The facade receives the password in clear; only this object keeps the scrambled copy.
  if (security::TDFeSSL* ssl = SSLDe(fpConfiguracoes)) ssl->SetSenha(valor);
}

void TCertificadosConf::SetNumeroSerie(const std::string& valor) {
  if (valor == FNumeroSerie) return;
  std::string limpo = valor;
  // Every space is removed and the result is upper-cased, so " ab 12 cd " is stored as "AB12CD".
  // The early return above compares the raw input, not this normalized form.
  limpo.erase(std::remove(limpo.begin(), limpo.end(), ' '), limpo.end());
  FNumeroSerie = core::Trim(core::MaiusculasAscii(limpo));
  if (security::TDFeSSL* ssl = SSLDe(fpConfiguracoes)) ssl->SetNumeroSerie(FNumeroSerie);
}

void TCertificadosConf::SetArquivoPFX(const std::string& valor) {
  if (valor == FArquivoPFX) return;
  FArquivoPFX = valor;
  if (security::TDFeSSL* ssl = SSLDe(fpConfiguracoes)) ssl->SetArquivoPFX(valor);
}

void TCertificadosConf::CopiarDe(const TCertificadosConf& origem) {
  SetDadosPFX(origem.DadosPFX());
  // The password travels in clear through the getter, and this object scrambles it again with a
  // key of its own.
  SetSenha(origem.Senha());
  SetNumeroSerie(origem.NumeroSerie());
  SetArquivoPFX(origem.ArquivoPFX());
}

void TCertificadosConf::GuardarIni(TIniMemoria& ini) const {
  ini.GravarTexto(kSecaoDFe, "ArquivoPFX", FArquivoPFX);
  // Certificate data and password are written protected; the file name and serial number are
  // written in clear.
  GravarSegredo(ini, fpConfiguracoes, kSecaoDFe, "DadosPFX", FDadosPFX);
  GravarSegredo(ini, fpConfiguracoes, kSecaoDFe, "Senha", Senha());
  ini.GravarTexto(kSecaoDFe, "NumeroSerie", FNumeroSerie);
  ini.GravarBooleano(kSecaoDFe, "VerificarValidade", VerificarValidade);
}

void TCertificadosConf::RecuperarIni(const TIniMemoria& ini) {
  const auto ler = [this](std::string_view k, const std::function<void()>& f) {
    persistencia::LerChave(fpConfiguracoes, kSecaoDFe, k, f);
  };
  // The older form: Base64 of the value, scrambled first with ChaveEmbaralhamento when set.
  const auto antigo = [this](const std::string& v) {
    // The older form decodes the Base64 first and then unscrambles it with the configuration's
    // key.
    return core::EmbaralharTexto(DeBase64(v), ChaveDe(fpConfiguracoes));
  };
  // A password may also have been typed in clear.
  const auto senhaAntiga = [this](const std::string& v) {
    return persistencia::AbrirSenhaAntiga(v, ChaveDe(fpConfiguracoes));
  };
  ler("ArquivoPFX", [&] { SetArquivoPFX(ini.LerTexto(kSecaoDFe, "ArquivoPFX", FArquivoPFX)); });
  ler("DadosPFX", [&] {
    // A missing DadosPFX or Senha key clears the field instead of keeping the current value.
    SetDadosPFX(persistencia::LerSegredo(ini, fpConfiguracoes, kSecaoDFe, "DadosPFX", antigo).value_or(""));
  });
  ler("Senha", [&] {
    SetSenha(persistencia::LerSegredo(ini, fpConfiguracoes, kSecaoDFe, "Senha", senhaAntiga).value_or(""));
  });
  ler("NumeroSerie", [&] { SetNumeroSerie(ini.LerTexto(kSecaoDFe, "NumeroSerie", FNumeroSerie)); });
  ler("VerificarValidade", [&] {
    VerificarValidade = persistencia::LerBooleano(ini, kSecaoDFe, "VerificarValidade", VerificarValidade);
  });
}

// --- TArquivosConf ----------------------------------------------------------------------------------

std::string TagOrdenacaoPathParaNome(TTagOrdenacaoPath v) {
  // Names are indexed by the enum's ordinal; an ordinal beyond the five names gives an empty
  // string.
  static constexpr std::array<std::string_view, 5> kNomes{"(nenhum)", "CNPJ", "Modelo", "Data",
                                                          "Literal"};
  const auto i = static_cast<std::size_t>(v);
  return i < kNomes.size() ? std::string(kNomes[i]) : std::string();
}

TArquivosConf::TArquivosConf(TConfiguracoes* AOwner)
    : TFscComponent(AOwner), fpConfiguracoes(AOwner) {}

std::string TArquivosConf::PathSalvar() const {
  // When empty and owned, this resolves to the program folder plus "Docs" with a trailing "/", and
  // that result is cached in FPathSalvar.
  return LerPasta(fpConfiguracoes, FPathSalvar, "Docs", true);
}

std::string TArquivosConf::PathSchemas() const {
  return LerPasta(fpConfiguracoes, FPathSchemas, "Schemas", true);
}

std::string TArquivosConf::IniServicos() const {
  // The default name follows NomeRecursoServicos at the time of the first read (resource name plus
  // ".ini"); after that the cached value is kept.
  const std::string recurso =
      fpConfiguracoes ? fpConfiguracoes->WebServices().NomeRecursoServicos : std::string();
  return LerPasta(fpConfiguracoes, FIniServicos, recurso + ".ini", false);
}

// Keeps the rule that splitting by day implies splitting by month: turning months off also turns
// days off.
void TArquivosConf::SetSepararPorMes(bool valor) {
  FSepararPorMes = valor;
  if (!valor) FSepararPorDia = false;
}

// Turning days on turns months on as well, for the same rule.
void TArquivosConf::SetSepararPorDia(bool valor) {
  FSepararPorDia = valor;
  if (valor) FSepararPorMes = true;
}

void TArquivosConf::CopiarDe(const TArquivosConf& origem) {
  // Copied through the getters, so the origin's resolved defaults arrive here as plain text.
  FPathSalvar = origem.PathSalvar();
  FPathSchemas = origem.PathSchemas();
  FIniServicos = origem.IniServicos();
  Salvar = origem.Salvar;
  AdicionarLiteral = origem.AdicionarLiteral;
  SepararPorCNPJ = origem.SepararPorCNPJ;
  SepararPorModelo = origem.SepararPorModelo;
  SetSepararPorMes(origem.SepararPorMes());
  SetSepararPorDia(origem.SepararPorDia());
  OrdenacaoPath = origem.OrdenacaoPath;
}

void TArquivosConf::GuardarIni(TIniMemoria& ini) const {
  const std::string secao = SecaoDe(fpConfiguracoes);
  if (secao.empty()) return;
  ini.GravarTexto(secao, "PathSalvar", PathSalvar());
  ini.GravarTexto(secao, "PathSchemas", PathSchemas());
  ini.GravarTexto(secao, "IniServicos", IniServicos());
  ini.GravarBooleano(secao, "SalvarArq", Salvar);
  ini.GravarBooleano(secao, "AdicionarLiteral", AdicionarLiteral);
  ini.GravarBooleano(secao, "SepararPorCNPJ", SepararPorCNPJ);
  ini.GravarBooleano(secao, "SepararPorModelo", SepararPorModelo);
  ini.GravarBooleano(secao, "SepararPorAno", SepararPorAno);
  ini.GravarBooleano(secao, "SepararPorMes", FSepararPorMes);
  ini.GravarBooleano(secao, "SepararPorDia", FSepararPorDia);
}

void TArquivosConf::RecuperarIni(const TIniMemoria& ini) {
  const std::string secao = SecaoDe(fpConfiguracoes);
  if (secao.empty()) return;
  // Paths are stored as read; a blank value takes the default on the next getter call.
  FPathSalvar = ini.LerTexto(secao, "PathSalvar", FPathSalvar);
  FPathSchemas = ini.LerTexto(secao, "PathSchemas", FPathSchemas);
  FIniServicos = ini.LerTexto(secao, "IniServicos", FIniServicos);
  const auto booleano = [&](std::string_view k, bool& campo) {
    persistencia::LerChave(fpConfiguracoes, secao, k,
                           [&] { campo = persistencia::LerBooleano(ini, secao, k, campo); });
  };
  booleano("SalvarArq", Salvar);
  booleano("AdicionarLiteral", AdicionarLiteral);
  booleano("SepararPorCNPJ", SepararPorCNPJ);
  booleano("SepararPorModelo", SepararPorModelo);
  booleano("SepararPorAno", SepararPorAno);
  // Both flags are read into locals first and then applied month before day, so the day rule wins.
  // A file with SepararPorMes=0 and SepararPorDia=1 ends with both on.
  bool mes = FSepararPorMes, dia = FSepararPorDia;
  booleano("SepararPorMes", mes);
  SetSepararPorMes(mes);
  booleano("SepararPorDia", dia);
  SetSepararPorDia(dia);
}

std::string TArquivosConf::MontarPasta(const std::string& base, const std::string& literal,
                                       const std::string& CNPJ, core::TDateTime data,
                                       const std::string& modelo) {
  // An empty base means the configured save folder, resolved through its default when needed.
  std::string dir = base.empty() ? PathSalvar() : base;
  const auto acrescentar = [&dir](const std::string& parte) {
    dir = core::PastaComBarra(dir) + parte;
  };

  // With no explicit order, one is built from the flags and stored in OrdenacaoPath, so later
  // calls use it as stored even if the flags change afterwards.
  if (OrdenacaoPath.Vazia()) {
    const auto incluir = [this](TTagOrdenacaoPath tag) { OrdenacaoPath.Incluir().Item = tag; };
    if (SepararPorCNPJ) incluir(TTagOrdenacaoPath::opCNPJ);
    if (SepararPorModelo) incluir(TTagOrdenacaoPath::opModelo);
    if (SepararPorAno || FSepararPorMes || FSepararPorDia) incluir(TTagOrdenacaoPath::opData);
    if (AdicionarLiteral) incluir(TTagOrdenacaoPath::opLiteral);
  }

  for (const TOrdenacaoPathItem& item : OrdenacaoPath) {
    switch (item.Item) {
      case TTagOrdenacaoPath::opCNPJ: {
        // A CNPJ with letters names its own folder, not that of the number its digits make.
        std::string digitos = core::CNPJCPFSemMascara(CNPJ);
        // Without a CNPJ argument, the certificate's CNPJ from the facade is used; when that is
        // empty too, no folder is added for it.
        if (digitos.empty())
          if (security::TDFeSSL* ssl = SSLDe(fpConfiguracoes))
            digitos = core::CNPJCPFSemMascara(ssl->CNPJCertificado());
        if (!digitos.empty()) acrescentar(digitos);
        break;
      }
      case TTagOrdenacaoPath::opModelo: {
        std::string nome = modelo;
        if (nome.empty() && fpConfiguracoes && fpConfiguracoes->Dono())
          nome = fpConfiguracoes->Dono()->NomeModeloDFe();
        // An empty model name still passes through acrescentar, which adds only a "/".
        acrescentar(nome);
        break;
      }
      case TTagOrdenacaoPath::opData: {
        // A zero date means now. With year, month and day on, the folders are YYYY/MM/DD; with
        // month without year, a single YYYYMM folder is added; the day is added only under a
        // month.
        const core::DataHoraCivil d = core::DecodificarDataHora(data == 0 ? core::Agora() : data);
        const std::string ano = core::InteiroComZeros(d.ano, 4);
        const std::string mes = core::InteiroComZeros(d.mes, 2);
        if (SepararPorAno) acrescentar(ano);
        if (FSepararPorMes) {
          acrescentar(SepararPorAno ? mes : ano + mes);
          if (FSepararPorDia) acrescentar(core::InteiroComZeros(d.dia, 2));
        }
        break;
      }
      case TTagOrdenacaoPath::opLiteral: {
        // A folder already named by the literal (with or without its trailing "/") is kept.
        std::string_view atual = dir;
        // With dir ".../NFe/" and the literal "NFe", the slash is dropped before comparing, so the
        // folder is not added a second time.
        if (!atual.empty() && atual.back() == '/') atual.remove_suffix(1);
        if (!literal.empty() && !atual.ends_with(literal)) acrescentar(literal);
        break;
      }
      case TTagOrdenacaoPath::opNenhum:
        break;
    }
  }

  // The folder is ensured on every call, including when no part was added to the base.
  GarantirPasta(dir);
  return dir;
}

void TArquivosConf::GarantirPasta(const std::string& pasta) {
  std::error_code ec;
  // An empty path or an existing directory does nothing; otherwise every missing level is created,
  // and a failure throws with the system message.
  if (pasta.empty() || fs::is_directory(pasta, ec)) return;
  fs::create_directories(pasta, ec);
  if (ec) throw core::Exception("Não foi possível criar a pasta " + pasta + ": " + ec.message());
}

// --- TRespTecConf -----------------------------------------------------------------------------------

TRespTecConf::TRespTecConf(TConfiguracoes* AOwner)
    : TFscComponent(AOwner), fpConfiguracoes(AOwner) {}

void TRespTecConf::CopiarDe(const TRespTecConf& origem) {
  IdCSRT = origem.IdCSRT;
  CSRT = origem.CSRT;
}

void TRespTecConf::GuardarIni(TIniMemoria& ini) const {
  const std::string secao = SecaoDe(fpConfiguracoes);
  if (secao.empty()) return;
  ini.GravarInteiro(secao, "IdCSRT", IdCSRT);
  // The CSRT is written protected and its id in clear, both under the configuration's own section.
  GravarSegredo(ini, fpConfiguracoes, secao, "CSRT", CSRT);
}

void TRespTecConf::RecuperarIni(const TIniMemoria& ini) {
  const std::string secao = SecaoDe(fpConfiguracoes);
  if (secao.empty()) return;
  persistencia::LerChave(fpConfiguracoes, secao, "IdCSRT",
                         [&] { IdCSRT = LerNaFaixa(ini, secao, "IdCSRT", IdCSRT); });
  // Written in clear by older versions.
  persistencia::LerChave(fpConfiguracoes, secao, "CSRT", [&] {
    // A missing key keeps the current CSRT instead of clearing it, unlike the certificate secrets.
    CSRT = persistencia::LerSegredo(ini, fpConfiguracoes, secao, "CSRT").value_or(CSRT);
  });
}

// --- TConfiguracoes ---------------------------------------------------------------------------------

TConfiguracoes::TConfiguracoes(core::TFscComponent* AOwner, SemRamos) : TFscComponent(AOwner) {
  // A null owner is accepted; any other owner must implement IDonoConfiguracoes, or construction
  // throws.
  if (AOwner) {
    FDono = dynamic_cast<IDonoConfiguracoes*>(AOwner);
    if (!FDono) throw core::EFscDFeException("Owner de TConfiguracoes deve ser do tipo TFscDFe");
  }
}

// Delegates the owner check to the SemRamos form, then creates the five branches.
TConfiguracoes::TConfiguracoes(core::TFscComponent* AOwner) : TConfiguracoes(AOwner, SemRamos{}) {
  CriarRamos();
}

TConfiguracoes::~TConfiguracoes() {
  // Freed in the order they were created (the component base would go the other way).
  delete FGeral;
  delete FWebServices;
  delete FCertificados;
  delete FArquivos;
  delete FRespTec;
}

// Each Criar call builds a branch with this configuration as its owner; the Name given to each
// branch follows its creation.
void TConfiguracoes::CriarRamos() {
  FGeral = CriarGeral();
  FGeral->Name = "GeralConf";
  FWebServices = CriarWebServices();
  FWebServices->Name = "WebServicesConf";
  FCertificados = CriarCertificados();
  FCertificados->Name = "CertificadosConf";
  FArquivos = CriarArquivos();
  FArquivos->Name = "ArquivosConf";
  FRespTec = CriarRespTec();
  FRespTec->Name = "RespTecConf";
}

TGeralConf* TConfiguracoes::CriarGeral() { return new TGeralConf(this); }
TWebServicesConf* TConfiguracoes::CriarWebServices() { return new TWebServicesConf(this); }
TCertificadosConf* TConfiguracoes::CriarCertificados() { return new TCertificadosConf(this); }
TArquivosConf* TConfiguracoes::CriarArquivos() { return new TArquivosConf(this); }
TRespTecConf* TConfiguracoes::CriarRespTec() { return new TRespTecConf(this); }

// Without an owner there is no facade, and every setter then stores its value without forwarding
// it.
security::TDFeSSL* TConfiguracoes::SSL() const { return FDono ? FDono->SSL() : nullptr; }

// Branches are copied in creation order, and each one applies its own rules (setters, getters with
// defaults) to the origin's values.
void TConfiguracoes::CopiarDe(const TConfiguracoes& origem) {
  Geral().CopiarDe(origem.Geral());
  WebServices().CopiarDe(origem.WebServices());
  Certificados().CopiarDe(origem.Certificados());
  Arquivos().CopiarDe(origem.Arquivos());
  RespTec().CopiarDe(origem.RespTec());
}

void TConfiguracoes::GuardarIni(TIniMemoria& ini) const {
  Geral().GuardarIni(ini);
  WebServices().GuardarIni(ini);
  Certificados().GuardarIni(ini);
  Arquivos().GuardarIni(ini);
  RespTec().GuardarIni(ini);
}

void TConfiguracoes::IgnorarChave(std::string_view secao, std::string_view chave,
                                  const std::string& motivo) {
  // Entries read as "secao.chave: message", for example "DFe.UF: valor "XX" não é a sigla de um
  // estado".
  FChavesIgnoradas.push_back(std::string(secao) + "." + std::string(chave) + ": " + motivo);
}

void TConfiguracoes::RecuperarIni(const TIniMemoria& ini) {
  // What the INI text itself could not hold (a broken section header, a key
  // before any section) is reported first.
  FChavesIgnoradas = ini.ErrosDeLeitura();
  Geral().RecuperarIni(ini);
  WebServices().RecuperarIni(ini);
  Certificados().RecuperarIni(ini);
  Arquivos().RecuperarIni(ini);
  RespTec().RecuperarIni(ini);
}

}  // namespace fiscorra::webservices
