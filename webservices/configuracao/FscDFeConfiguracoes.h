#pragma once
// Configuration tree of a fiscal-document component: back-end choices and XML options
// (Geral), state, environment and transport (WebServices), the certificate (Certificados),
// folders and their sorting into sub-folders (Arquivos) and the technical-responsible code
// (RespTec). Certificate, proxy, time-out and back-end settings are passed on at once to the
// component's security facade. The tree saves itself to and restores itself from an INI object.
//
// Secrets (certificate password, PFX data, proxy password, CSC and CSRT) never reach the INI in
// clear: they are written as "enc1:" followed by Base64 of AES-256-GCM (nonce, ciphertext, tag).
// The key is derived from ChaveEmbaralhamento when one is set (so the file can move between
// machines), else it is a random key kept in the user's data folder ($XDG_DATA_HOME/fiscorra,
// default ~/.local/share/fiscorra, file "config.key", readable by the owner only), made when a
// secret is first written (reading never makes one). Values written in the older Base64 forms
// are still read; a password or proxy password typed in clear into the file is read as it
// stands.
//
// Reading an INI skips only the keys whose value is refused (not a number, out of range, a
// negative interval or time-out, a state that is not one of the 27 abbreviations, a secret that
// does not open, a value a setter rejects), keeps loading the others, and lists the skipped
// keys in ChavesIgnoradas, after what the INI text itself could not hold (a broken section
// header, a key before any section: see TIniMemoria::ErrosDeLeitura).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Colecao.h"
#include "core/DataHora.h"
#include "core/FscBase.h"
#include "core/FscSSLTipos.h"
#include "core/FscTimeZone.h"
#include "core/ListaTexto.h"
#include "core/fcConversao.h"

#include "platform/ini/IniMemoria.h"

namespace fiscorra::security {
class TDFeSSL;
}

namespace fiscorra::webservices {

using platform::TIniMemoria;

// What the configuration needs of the component that owns it. The fiscal-document component
// implements it; an owner that does not is refused.
class IDonoConfiguracoes {
public:
  // The component's security facade; null while the component is still being built.
  virtual security::TDFeSSL* SSL() = 0;
  // "NFe", "NFCe", or empty for a component of no particular document kind.
  virtual std::string NomeModeloDFe() = 0;

protected:
  ~IDonoConfiguracoes() = default;
};

class TConfiguracoes;

// Built-in resources of the program (the service-address tables), registered by the unit that
// embeds them, usually at start-up.
void RegistrarRecurso(std::string nome, std::string conteudo);
// The resource's content; raises core::Exception "Recurso <nome> não encontrado".
std::string LerRecurso(std::string_view nome);

// --- Geral -----------------------------------------------------------------------------------------

class TGeralConf : public core::TFscComponent {
public:
  explicit TGeralConf(TConfiguracoes* AOwner);
  std::string NomeDaClasse() const override { return "TGeralConf"; }

  bool IdentarXML = false;

  core::TSSLLib SSLLib() const { return FSSLLib; }
  void SetSSLLib(core::TSSLLib valor);
  core::TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
  void SetSSLCryptLib(core::TSSLCryptLib valor);
  core::TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
  void SetSSLHttpLib(core::TSSLHttpLib valor);
  core::TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
  void SetSSLXmlSignLib(core::TSSLXmlSignLib valor);

  core::TfcTipoEmissao FormaEmissao = core::TfcTipoEmissao::teNormal;
  int FormaEmissaoCodigo() const;
  bool Salvar = true;
  bool ExibirErroSchema = true;
  // The stored pattern when it holds at least one of %TAGNIVEL% %TAG% %ID% %MSG% %DESCRICAO%,
  // else the default pattern; the stored text itself is never altered by reading.
  std::string FormatoAlerta() const;
  void SetFormatoAlerta(std::string valor) { FFormatoAlerta = std::move(valor); }
  bool RetirarAcentos = true;
  bool RetirarEspacos = true;
  bool ValidarDigest = true;

  virtual void CopiarDe(const TGeralConf& origem);
  virtual void GuardarIni(TIniMemoria& ini) const;
  virtual void RecuperarIni(const TIniMemoria& ini);

protected:
  TConfiguracoes* fpConfiguracoes;

private:
  void DerivarSSLLib();

  core::TSSLLib FSSLLib = core::TSSLLib::libNone;
  core::TSSLCryptLib FSSLCryptLib = core::TSSLCryptLib::cryNone;
  core::TSSLHttpLib FSSLHttpLib = core::TSSLHttpLib::httpNone;
  core::TSSLXmlSignLib FSSLXmlSignLib = core::TSSLXmlSignLib::xsNone;
  std::string FFormatoAlerta;
  bool FDerivarSSLLib = true;
};

// --- WebServices -----------------------------------------------------------------------------------

class TWebServicesConf : public core::TFscComponent {
public:
  explicit TWebServicesConf(TConfiguracoes* AOwner);
  std::string NomeDaClasse() const override { return "TWebServicesConf"; }

  std::string NomeRecursoServicos = "FscServicos";

  core::TSSLType SSLType() const { return FSSLType; }
  void SetSSLType(core::TSSLType valor);
  std::int32_t TimeOut() const { return FTimeOut; }
  void SetTimeOut(std::int32_t valor);
  bool TimeOutPorThread() const { return FTimeOutPorThread; }
  void SetTimeOutPorThread(bool valor);
  // The server's certificate and host name are verified against the system's CAs plus those of
  // ArquivoCA (a PEM file; SEFAZ's chain needs its own); turning that off is this setting.
  bool VerificarCertificadoServidor() const { return FVerificarCertificadoServidor; }
  void SetVerificarCertificadoServidor(bool valor);
  const std::string& ArquivoCA() const { return FArquivoCA; }
  void SetArquivoCA(const std::string& valor);

  // The component's own time-zone setting, copied into the process-wide one before XML is
  // generated.
  core::TTimeZoneConf TimeZoneConf;
  bool Visualizar = false;

  const std::string& UF() const { return FUF; }
  // Only one of the 27 state abbreviations (upper case) is taken; anything else is ignored.
  void SetUF(const std::string& valor);
  int UFCodigo() const { return FUFCodigo; }

  core::TfcTipoAmbiente Ambiente = core::TfcTipoAmbiente::taHomologacao;
  int AmbienteCodigo() const;

  const std::string& ProxyHost() const { return FProxyHost; }
  void SetProxyHost(const std::string& valor);
  const std::string& ProxyPort() const { return FProxyPort; }
  void SetProxyPort(const std::string& valor);
  const std::string& ProxyUser() const { return FProxyUser; }
  void SetProxyUser(const std::string& valor);
  const std::string& ProxyPass() const { return FProxyPass; }
  void SetProxyPass(const std::string& valor);

  std::uint32_t AguardarConsultaRet = 0;  // ms
  int Tentativas() const { return FTentativas; }
  void SetTentativas(int valor);  // 0 or less stores 5
  std::uint32_t IntervaloTentativas() const { return FIntervaloTentativas; }
  void SetIntervaloTentativas(std::uint32_t valor);  // at least 1000 ms
  bool AjustaAguardaConsultaRet = false;
  bool Salvar = false;
  // The service-address table text, one line each.
  core::TStringList Params;
  std::string QuebradeLinha = "|";

  // The text of IniServicos when that file exists, else empty.
  virtual std::string LerArquivoServicos();
  // The built-in resource named NomeRecursoServicos.
  virtual std::string LerRecursoServicos();
  virtual void CopiarDe(const TWebServicesConf& origem);
  virtual void GuardarIni(TIniMemoria& ini) const;
  virtual void RecuperarIni(const TIniMemoria& ini);
  // Fills Params with the service-address text: the file, else the built-in resource.
  virtual void CarregarParams();

protected:
  TConfiguracoes* fpConfiguracoes;

private:
  core::TSSLType FSSLType = core::TSSLType::LT_all;
  std::int32_t FTimeOut = 5000;
  bool FTimeOutPorThread = false;
  bool FVerificarCertificadoServidor = true;
  std::string FArquivoCA;
  std::string FUF = "SP";
  int FUFCodigo = 35;
  std::string FProxyHost, FProxyPort, FProxyUser, FProxyPass;
  int FTentativas = 5;
  std::uint32_t FIntervaloTentativas = 1000;
};

// --- Certificados ----------------------------------------------------------------------------------

class TCertificadosConf : public core::TFscComponent {
public:
  explicit TCertificadosConf(TConfiguracoes* AOwner);
  std::string NomeDaClasse() const override { return "TCertificadosConf"; }

  const std::string& DadosPFX() const { return FDadosPFX; }
  void SetDadosPFX(const std::string& valor);
  // Kept scrambled in memory with a key made when it is set; read back in clear.
  std::string Senha() const;
  void SetSenha(const std::string& valor);
  const std::string& NumeroSerie() const { return FNumeroSerie; }
  // Stored without blanks, upper-cased and trimmed.
  void SetNumeroSerie(const std::string& valor);
  const std::string& ArquivoPFX() const { return FArquivoPFX; }
  void SetArquivoPFX(const std::string& valor);
  bool VerificarValidade = true;

  virtual void CopiarDe(const TCertificadosConf& origem);
  virtual void GuardarIni(TIniMemoria& ini) const;
  virtual void RecuperarIni(const TIniMemoria& ini);

protected:
  TConfiguracoes* fpConfiguracoes;

private:
  std::string FDadosPFX;
  std::string FSenha;       // scrambled
  std::string FChaveSenha;  // key of the scrambling
  std::string FNumeroSerie;
  std::string FArquivoPFX;
};

// --- Arquivos --------------------------------------------------------------------------------------

enum class TTagOrdenacaoPath : std::uint8_t { opNenhum, opCNPJ, opModelo, opData, opLiteral };

// "(nenhum)", "CNPJ", "Modelo", "Data", "Literal".
std::string TagOrdenacaoPathParaNome(TTagOrdenacaoPath v);

struct TOrdenacaoPathItem {
  TTagOrdenacaoPath Item = TTagOrdenacaoPath::opNenhum;
  std::string NomeDeExibicao() const { return TagOrdenacaoPathParaNome(Item); }
};

using TOrdenacaoPath = core::TCollection<TOrdenacaoPathItem>;

class TArquivosConf : public core::TFscComponent {
public:
  explicit TArquivosConf(TConfiguracoes* AOwner);
  std::string NomeDaClasse() const override { return "TArquivosConf"; }

  // Read rule: empty and owned by a component gives the program folder + "Docs" (kept from
  // then on); the result is trimmed and ends with "/" (empty stays empty).
  std::string PathSalvar() const;
  void SetPathSalvar(std::string valor) { FPathSalvar = std::move(valor); }
  // As PathSalvar, with "Schemas".
  std::string PathSchemas() const;
  void SetPathSchemas(std::string valor) { FPathSchemas = std::move(valor); }
  // Empty and owned gives the program folder + NomeRecursoServicos + ".ini" (kept); no
  // trimming, no trailing "/".
  std::string IniServicos() const;
  void SetIniServicos(std::string valor) { FIniServicos = std::move(valor); }

  bool Salvar = true;
  bool AdicionarLiteral = false;
  bool SepararPorCNPJ = false;
  bool SepararPorModelo = false;
  TOrdenacaoPath OrdenacaoPath;
  bool SepararPorAno = false;
  bool SepararPorMes() const { return FSepararPorMes; }
  void SetSepararPorMes(bool valor);  // false also clears SepararPorDia
  bool SepararPorDia() const { return FSepararPorDia; }
  void SetSepararPorDia(bool valor);  // true also sets SepararPorMes

  virtual void CopiarDe(const TArquivosConf& origem);
  virtual void GuardarIni(TIniMemoria& ini) const;
  virtual void RecuperarIni(const TIniMemoria& ini);
  // Builds (and creates, with its parents) a storage folder under `base` (PathSalvar when
  // empty), its parts in the order of OrdenacaoPath (filled from the Separar* flags the first
  // time it is found empty).
  virtual std::string MontarPasta(const std::string& base, const std::string& literal,
                                  const std::string& CNPJ, core::TDateTime data,
                                  const std::string& modelo);

protected:
  // Creates the folder and its missing parents; raises core::Exception when it cannot.
  static void GarantirPasta(const std::string& pasta);

  TConfiguracoes* fpConfiguracoes;

private:
  mutable std::string FPathSalvar, FPathSchemas, FIniServicos;
  bool FSepararPorMes = false;
  bool FSepararPorDia = false;
};

// --- RespTec ---------------------------------------------------------------------------------------

class TRespTecConf : public core::TFscComponent {
public:
  explicit TRespTecConf(TConfiguracoes* AOwner);
  std::string NomeDaClasse() const override { return "TRespTecConf"; }

  int IdCSRT = 0;
  std::string CSRT;

  virtual void CopiarDe(const TRespTecConf& origem);
  virtual void GuardarIni(TIniMemoria& ini) const;
  virtual void RecuperarIni(const TIniMemoria& ini);

protected:
  TConfiguracoes* fpConfiguracoes;
};

// --- Root ------------------------------------------------------------------------------------------

class TConfiguracoes : public core::TFscComponent {
public:
  // `AOwner`, when given, must implement IDonoConfiguracoes (a fiscal-document component),
  // else EFscDFeException "Owner de TConfiguracoes deve ser do tipo TFscDFe". An owner must
  // outlive the configuration (it owns it).
  explicit TConfiguracoes(core::TFscComponent* AOwner = nullptr);
  ~TConfiguracoes() override;
  std::string NomeDaClasse() const override { return "TConfiguracoes"; }

  TGeralConf& Geral() const { return *FGeral; }
  TWebServicesConf& WebServices() const { return *FWebServices; }
  TCertificadosConf& Certificados() const { return *FCertificados; }
  TArquivosConf& Arquivos() const { return *FArquivos; }
  TRespTecConf& RespTec() const { return *FRespTec; }

  // INI section of the document kind: empty here, "NFe" for the NF-e configuration.
  std::string SecaoIni;
  // Key of the protection of secrets in the INI; empty by default.
  std::string ChaveEmbaralhamento;

  // The owning component, or null.
  IDonoConfiguracoes* Dono() const { return FDono; }
  // The owner's security facade, or null (no owner, or not built yet).
  security::TDFeSSL* SSL() const;

  virtual void CopiarDe(const TConfiguracoes& origem);
  // Writes / reads every branch (Geral, WebServices, Certificados, Arquivos, RespTec); the
  // caller opens and saves the INI object. Reading empties ChavesIgnoradas first.
  virtual void GuardarIni(TIniMemoria& ini) const;
  virtual void RecuperarIni(const TIniMemoria& ini);

  // The keys the last RecuperarIni skipped, one line each: "section.key: reason", after the
  // INI's own reading errors ("linha N: reason"). The setting of a skipped key keeps the value
  // it had.
  const std::vector<std::string>& ChavesIgnoradas() const { return FChavesIgnoradas; }
  // Records a skipped key (the branches call it while reading).
  void IgnorarChave(std::string_view secao, std::string_view chave, const std::string& motivo);

protected:
  // For subclasses whose factories must take effect: they call CriarRamos() in their own
  // constructor, once their factories can be dispatched.
  struct SemRamos {};
  TConfiguracoes(core::TFscComponent* AOwner, SemRamos);
  void CriarRamos();

  virtual TGeralConf* CriarGeral();
  virtual TWebServicesConf* CriarWebServices();
  virtual TCertificadosConf* CriarCertificados();
  virtual TArquivosConf* CriarArquivos();
  virtual TRespTecConf* CriarRespTec();

private:
  IDonoConfiguracoes* FDono = nullptr;
  TGeralConf* FGeral = nullptr;  // all five owned as sub-components
  TWebServicesConf* FWebServices = nullptr;
  TCertificadosConf* FCertificados = nullptr;
  TArquivosConf* FArquivos = nullptr;
  TRespTecConf* FRespTec = nullptr;
  std::vector<std::string> FChavesIgnoradas;
};

// --- INI helpers shared by the branches of the fiscal-document kinds -------------------------------

namespace persistencia {
// Runs the reading of one key; when it fails (a value refused below, or by a setter), only that
// key is skipped: recorded in the configuration's ChavesIgnoradas (raised again without one).
void LerChave(TConfiguracoes* conf, std::string_view secao, std::string_view chave,
              const std::function<void()>& ler);

// An integer key: `atual` when the key is missing or blank; a value that is not a number or
// lies outside [minimo, maximo] raises EFscDFeException naming the value.
std::int64_t LerInteiroNaFaixa(const TIniMemoria& ini, std::string_view secao,
                               std::string_view chave, std::int64_t atual, std::int64_t minimo,
                               std::int64_t maximo);
// A Boolean key (an integer, non-zero is true), with the same rules.
bool LerBooleano(const TIniMemoria& ini, std::string_view secao, std::string_view chave,
                 bool atual);

// An enumeration stored by ordinal: the value read when it names one of its `total` values; a
// missing key keeps the current value; an ordinal outside the enumeration raises.
template <class E>
E LerEnum(const TIniMemoria& ini, std::string_view secao, std::string_view chave, E atual,
          int total) {
  return static_cast<E>(LerInteiroNaFaixa(ini, secao, chave, static_cast<int>(atual), 0, total - 1));
}

// The older form of a password: Base64 of the value, scrambled with `chave` when that is set.
// A value that does not decode to printable text in that form was typed in clear (a hand-made
// file) and is taken as it stands.
std::string AbrirSenhaAntiga(const std::string& valor, const std::string& chave);

// Writes a secret in its protected form (see the top of this file).
void GravarSegredo(TIniMemoria& ini, const TConfiguracoes* conf, std::string_view secao,
                   std::string_view chave, std::string_view valor);
// A secret read back: nothing when the key is missing; a protected value opened; any other
// text is an older form, decoded by `antigo` (taken as it stands when none is given).
std::optional<std::string> LerSegredo(
    const TIniMemoria& ini, const TConfiguracoes* conf, std::string_view secao,
    std::string_view chave, const std::function<std::string(const std::string&)>& antigo = {});

// Protects a secret for the INI ("enc1:..."), with a key derived from `chaveEmbaralhamento`
// when it is not blank, else with the user's key file; an empty value stays empty.
// `nomeChave` binds the result to its key, so a value copied under another key does not open.
std::string ProtegerSegredo(std::string_view chaveEmbaralhamento, std::string_view nomeChave,
                            std::string_view valor);
// Reverses ProtegerSegredo. A value that does not open (another key, altered text) raises
// EFscDFeException naming the key.
std::string AbrirSegredo(std::string_view chaveEmbaralhamento, std::string_view nomeChave,
                         std::string_view valor);
// True for a value written by ProtegerSegredo; other values are older (Base64) forms.
bool ValorProtegido(std::string_view valor);
}  // namespace persistencia

}  // namespace fiscorra::webservices
