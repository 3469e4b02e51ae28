#pragma once
// The fiscal-document component, the part that does not depend on the kind of document: its
// configuration, security facade, links to the mail and integrator components, events, the
// error routine, XML saving, the schema-file lookup, the service-address table and e-mail
// dispatch. The NF-e component (webservices/componente/FscNFe.h) adds the NF-e specifics.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "core/FscBase.h"
#include "core/ListaTexto.h"
#include "core/fcConversao.h"
#include "integrador/FscIntegrador.h"
#include "security/FscDFeSSL.h"
#include "webservices/configuracao/FscDFeConfiguracoes.h"

namespace fiscorra::core {
class Exception;
}
namespace fiscorra::mail {
class TFscMail;
}
namespace fiscorra::platform {
class TIniMemoria;
}

namespace fiscorra::webservices {

class TFscDFe;

// Replaces the transport: sends `Dados` to `URL` and answers with the response and the two
// result codes (an InternalErrorCode other than 0 makes the send fail).
using TFscDFeOnTransmit = std::function<void(
    const std::string& Dados, const std::string& URL, const std::string& SoapAction,
    const std::string& MimeType, std::string& Resposta, std::int32_t& HTTPResultCode,
    std::int32_t& InternalErrorCode)>;
// Called when a transmission failed; may ask for another try or mark the failure handled.
using TFscDFeOnTransmitError = std::function<void(
    std::int32_t HttpError, std::int32_t InternalError, const std::string& URL,
    const std::string& DadosEnviados, const std::string& SoapAction, bool& Retentar,
    bool& Tratado)>;
// A log line; setting `Tratado` keeps the error routine from raising.
using TFscGravarLog = integrador::TFscGravarLog;
using TNotifyEvent = std::function<void(core::TFscComponent* Sender)>;

// Where a proof was kept: the file that holds it (empty when no folder would take it), and why
// it is not in the folder it belongs to (empty when it is).
struct TProvaGuardada {
  std::string Arquivo;
  std::string Falha;
  bool Guardada() const { return !Arquivo.empty(); }
};

class TFscDFe : public core::TFscComponent, public IDonoConfiguracoes {
public:
  // Builds the configuration (CriarConfiguracoes), the security facade and an empty service
  // table. Subclasses whose configuration differs call the protected two-step constructor.
  explicit TFscDFe(core::TFscComponent* AOwner = nullptr);
  ~TFscDFe() override;
  std::string NomeDaClasse() const override { return "TFscDFe"; }

  // --- Links (not owned; cleared when the linked component goes away) ---
  mail::TFscMail* MAIL() const { return FMAIL; }
  void VincularMAIL(mail::TFscMail* AValue);
  integrador::TFscIntegrador* Integrador() const { return FIntegrador; }
  void VincularIntegrador(integrador::TFscIntegrador* AValue);

  // --- Events ---
  TFscDFeOnTransmit OnTransmit;
  TFscDFeOnTransmitError OnTransmitError;
  TNotifyEvent OnStatusChange;
  TFscGravarLog OnGerarLog;
  // The security facade's AntesDeAssinar handler.
  const security::TDFeSSLAntesDeAssinar& OnAntesDeAssinar() const { return FSSL->AntesDeAssinar; }
  void SetOnAntesDeAssinar(security::TDFeSSLAntesDeAssinar valor) {
    FSSL->AntesDeAssinar = std::move(valor);
  }

  // The security facade, owned (IDonoConfiguracoes; null only while the component is being
  // built).
  security::TDFeSSL* SSL() override { return FSSL.get(); }

  TConfiguracoes& Configuracoes() const { return *FConfiguracoes; }

  // --- Log and errors ---
  // Hands a non-empty line to OnGerarLog; returns whether the handler marked it handled.
  bool NotificarLog(const std::string& texto);
  // Logs "ERRO: " + the message (+ CR LF + the exception's message) and raises
  // EFscDFeException with that text, unless the log handler marks it handled, in which case
  // it returns normally.
  void LevantarExcecao(const std::string& mensagem, const core::Exception* E = nullptr);

  // --- Files ---
  // Writes an XML text to `nomeArquivo` (its folder, else `pasta`, else Arquivos.PathSalvar).
  // Failures go through LevantarExcecao with "Erro ao salvar."; false when handled.
  bool SalvarXmlEmDisco(const std::string& nomeArquivo, const std::string& conteudoXML,
                        bool adicionarDeclaracao = false, const std::string& pasta = {});
  // A proof, or an answer of SEFAZ, is never written over: `base` + `final` in the folder
  // `pasta` gives, or beside a different file of that name as `base` + "-2" + `final`, "-3" ...;
  // a file holding the same bytes is the one already kept. Each is written whole (a temporary
  // file renamed to its name, never over another). `substituivel`, when given, says whether an
  // existing file of the first name (its content given) may be replaced: one that holds no
  // proof. Returns the file; disk failures raise core::Exception.
  std::string GravarSemSubstituir(const std::string& pasta, const std::string& base,
                                  const std::string& final, const std::string& conteudoXML,
                                  bool adicionarDeclaracao = true,
                                  const std::function<bool(const std::string&)>& substituivel = {});
  // GravarSemSubstituir into the folder `pasta` gives (called here, so a folder that cannot be
  // made counts as any other failure). When that folder cannot take it, the proof goes to the
  // save folder (Arquivos.PathSalvar), else to PastaDeReserva; Falha says why it is not where
  // it belongs. Never raises for the disk: a proof nowhere kept has an empty Arquivo.
  TProvaGuardada GuardarProva(const std::function<std::string()>& pasta, const std::string& base,
                              const std::string& final, const std::string& conteudoXML,
                              const std::function<bool(const std::string&)>& substituivel = {});
  // The folder of last resort for answers that no configured folder would take: a folder of
  // the user's own (0700) in the system's temporary folder, made when `criar` asks for it.
  // Empty when there is none, or when the name is taken by something that is not a folder of
  // this user's (another user's folder, a link): `recusa` then says so.
  static std::string PastaDeReserva(bool criar = true, std::string* recusa = nullptr);

  // --- Virtual operations, in the system's slot order ---
  // A new configuration owned by this component (a sub-component named "Configuracoes").
  virtual TConfiguracoes* CriarConfiguracoes();
  // Fills the service table from Configuracoes.WebServices.Params (filling that first when
  // empty); with `somenteSeNaoCarregada` nothing happens when it is already loaded.
  virtual void CarregarTabelaServicos(bool somenteSeNaoCarregada = true);
  // The schema name of a service name; empty here.
  virtual std::string NomeSchemaDoServico(const std::string& servico);
  // The text after the first "_v" up to the next ".xsd" (or to the end); empty without "_v".
  virtual std::string VersaoDoNomeSchema(const std::string& nomeArquivo);
  // "0.00" with "." for a number above 0, else empty.
  virtual std::string FormatarVersao(double versao);
  // The number of a text ("." or "," as separator), 0 when it is not one.
  virtual double ConverterVersao(const std::string& texto);
  // The schema file (with folder) of `nomeSchema` in the asked version or the highest one
  // below it; `versao` receives the version found (0 when none). Raises EFscDFeException
  // "Nenhum arquivo de Schema encontrado na pasta: " when the folder holds no ".xsd".
  virtual std::string LocalizarArquivoSchema(const std::string& nomeSchema, double& versao);
  // IDonoConfiguracoes: "NFe"/"NFCe" in the NF-e component, empty here.
  std::string NomeModeloDFe() override;
  virtual std::string NamespaceDFe();
  // Composes a message and hands it to the mail component (Deliver). Any list and the stream
  // may be absent (null).
  virtual void DespacharEmail(const std::string& sPara, const std::string& sAssunto,
                              const core::TStringList* sMensagem, const core::TStringList* sCC,
                              const core::TStringList* Anexos, std::istream* StreamNFe,
                              const std::string& NomeArq,
                              const core::TStringList* sReplyTo = nullptr);
  // The version the table settles on for a service (see ResolverServico).
  virtual double ObterVersaoServico(const std::string& modelo, const std::string& UF,
                                    core::TfcTipoAmbiente ambiente, const std::string& servico,
                                    double versao);
  // The address of a service.
  virtual std::string ObterURLServico(const std::string& modelo, const std::string& UF,
                                      core::TfcTipoAmbiente ambiente, const std::string& servico,
                                      double versao);

  // --- Service-address table ---
  // One section's address of a service, with version fall-back; `versao` receives the
  // version of the key used (0 for the plain key), unchanged when the section is missing.
  void LerEnderecoPorVersao(const std::string& secao, const std::string& servico,
                            std::string& URL, double& versao);
  // The full lookup: section of model, state and environment, "Usar" redirections, "WSDL"
  // and "SoapAction" sections, then the schema files' version.
  void ResolverServico(const std::string& modelo, const std::string& UF,
                       core::TfcTipoAmbiente ambiente, const std::string& servico,
                       double& versao, std::string& URL, std::string& servicoNamespace,
                       std::string& soapAction);
  bool TabelaServicosCarregada() const { return FTabelaServicosCarregada; }
  const platform::TIniMemoria& TabelaServicos() const { return *FTabelaServicos; }

protected:
  // Two-step construction for subclasses: the base part without configuration, then
  // Inicializar() from the subclass constructor, so that its CriarConfiguracoes is the one
  // called.
  struct SemInicializar {};
  TFscDFe(core::TFscComponent* AOwner, SemInicializar);
  void Inicializar();

  void Notification(core::TFscComponent* AComponent, core::TOperation Operation) override;

private:
  mail::TFscMail* FMAIL = nullptr;
  integrador::TFscIntegrador* FIntegrador = nullptr;
  std::unique_ptr<security::TDFeSSL> FSSL;
  core::TStringList FListaDeArquivosXSD;  // names of the ".xsd" files, sorted
  std::string FPathDosSchemas;             // folder the list was read from
  TConfiguracoes* FConfiguracoes = nullptr;  // owned: a sub-component, freed by the destructor
  std::unique_ptr<platform::TIniMemoria> FTabelaServicos;
  bool FTabelaServicosCarregada = false;
  std::string FSeparadorVersao;
};

}  // namespace fiscorra::webservices
