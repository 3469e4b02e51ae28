#pragma once
// The web-service engine: one SEFAZ request is one object of a class derived from
// TDFeWebService, run by Processar. Processar is a fixed sequence of virtual steps (prepare,
// build the data message, wrap it in a SOAP 1.2 envelope, save, transmit, interpret, save,
// finish) with logging and one error route; each service overrides only the steps it needs.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/DataHora.h"
#include "core/FscDFeException.h"
#include "webservices/mensagens/fcRespostaSefaz.h"
#include "webservices/motor/FscDFe.h"

namespace fiscorra::core {
class TGeradorOpcoes;
}

namespace fiscorra::webservices {

class TFscDFe;
class TConfiguracoes;

class TDFeWebService {
public:
  // Stores the component and, when one is given, its configuration; sets the SOAP names and
  // clears the address data, then Reiniciar.
  explicit TDFeWebService(TFscDFe* AOwner);
  virtual ~TDFeWebService() = default;
  TDFeWebService(const TDFeWebService&) = delete;
  TDFeWebService& operator=(const TDFeWebService&) = delete;

  virtual std::string NomeDaClasse() const { return "TDFeWebService"; }

  // Shows a text logged with the show flag while WebServices.Visualizar is on. The program
  // installs its message box here; nothing is shown while it is empty.
  static inline std::function<void(const std::string&)> ExibirMensagem;

  std::string PrefixoSoap;
  std::string AtributosEnvelope;
  std::string ElementoCabecalho;  // empty: no SOAP header
  std::string ElementoCorpo;
  std::string MensagemDados;    // the data message (the request XML)
  std::string EnvelopeMontado;  // the SOAP envelope as sent
  std::string RespostaBruta;    // the raw response of the transport
  // The answer element taken out of the raw response, as a text of its own (LerResposta).
  std::string RespostaExtraida;
  std::string TextoResumo;       // the summary for the caller
  std::string EnderecoServico;
  std::string VersaoDoServico;  // "0.00"
  TConfiguracoes* Configuracoes = nullptr;  // not owned
  TFscDFe* Componente = nullptr;            // not owned
  std::string SufixoEnvio;
  std::string SufixoResposta;
  std::string NamespaceServico;
  std::string AcaoSoap;
  std::string TipoConteudo;  // MIME type handed to the transport; empty in the NF-e services
  // The local names of the answer element the service reads, set with its file-name parts;
  // the answer is found by them wherever the server put it (LerResposta).
  std::vector<std::string> ElementosDaResposta;

  // --- Virtual operations, in the system's slot order ---
  virtual void RegistrarLog(const std::string& texto, bool exibir);
  // The component's error routine: logs "ERRO: " + text (+ CR LF + the exception's message)
  // and raises EFscDFeException unless the log handler marks it handled.
  virtual void LevantarErro(const std::string& texto, const core::Exception* E = nullptr);
  virtual void PrepararServico();
  virtual void DefinirServicoEAction();
  virtual void DefinirURL();
  virtual void DefinirDadosMsg();
  virtual void PrepararIntegrador();
  virtual void MontarEnvelopeSoap();
  virtual void GuardarRequisicao();
  virtual void TransmitirEnvelope();
  virtual bool TratarResposta();
  virtual void GuardarRetorno();
  virtual void EncerrarServico();
  // Raises "Erro ao obter resposta do webservice." (+ CR LF + the raw response) when
  // RespostaExtraida is empty.
  virtual void ExigirRetorno();
  virtual std::string PrefixoWsdl();
  // Signs through the security facade; the signed XML becomes MensagemDados. A signing
  // failure goes to LevantarErro with the prefix, CR LF and the signer's message. A request
  // whose author (the CNPJ in `infElement`) is another company than the certificate's
  // (TDFeSSL::ValidarCNPJCertificado) goes there likewise and then ends the call (EAbort when
  // the log handler took the error), with nothing saved or sent.
  virtual void AssinarMensagem(const std::string& xml, const std::string& docElement,
                               const std::string& infElement, const std::string& prefixoFalha,
                               const std::string& signatureNode = {},
                               const std::string& selectionNamespaces = {},
                               const std::string& idSignature = {});
  virtual std::string TextoDeRetorno();
  virtual std::string TextoDeFalha(const core::Exception& E);
  virtual std::string MontarCabecalhoSoap();
  virtual std::string GerarVersaoDadosSoap();
  virtual std::string MontarUFSoap();
  // First part of the saved file names; here the current date-time as yyyymmddhhnnss.
  virtual std::string PrefixoDeArquivo();
  // Clears the exchanged texts and the integrator's parameters.
  virtual void Reiniciar();
  // Runs one call; the result is that of TratarResposta, false after a failure that the log
  // handler marked handled.
  virtual bool Processar();

  // Prepares the options of a request writer from the configuration; also copies the
  // configured time zone into the process-wide setting.
  void AplicarOpcoesGerador(core::TGeradorOpcoes& opcoes);

protected:
  // A date-time of a summary text: "DD/MM/YYYY hh:nn:ss", empty for 0.
  static std::string DataHoraOuVazio(core::TDateTime dataHora);
  void NaoImplementado(const std::string& operacao);
  // The answer goes to disk as received, before it is read: reading may fail (an answer that
  // cannot be read, a digest that does not match) and the answer is the user's evidence. Goes
  // through GuardarRetorno, with the answer element standing in for RespostaExtraida (the whole
  // answer when it holds none); a failure to save is left to the saving after the reading.
  // RespostaBruta becomes UTF-8 here first, whatever encoding the server declared.
  void GuardarRespostaRecebida();
  // The answer element (one of ElementosDaResposta) of RespostaBruta, found as TRespostaSefaz
  // finds it; it becomes RespostaExtraida. An answer without one raises EFscDFeException with a
  // clear text.
  TRespostaSefaz LerResposta();
  // Saves one exchange file through the component as prefix + "-" + `sufixo` + ".xml" (or
  // "-soap.xml" for the envelope) in the folder `pasta` gives (the save folder without one):
  // never over an earlier
  // file of that name with other content (GravarSemSubstituir). A failure goes through the
  // component's error routine with "Erro ao salvar."; returns the file, empty when not saved.
  // `pasta` is called inside, so a folder that cannot be made is a failure to save like any other.
  std::string SalvarArquivo(const std::string& sufixo, bool envelope, const std::string& conteudo,
                            bool declaracao, const std::function<std::string()>& pasta = {});
  // A copy of the answer saved by SalvarArquivo, remembered as a place where the answer is.
  void SalvarCopiaDaResposta(const std::string& sufixo, bool envelope,
                             const std::string& conteudo,
                             const std::function<std::string()>& pasta = {});
  // Keeps a proof made of this call's answer (TFscDFe::GuardarProva) and remembers where it
  // went. When it is not where it belongs, the call counts as one whose saving failed: its
  // failure then says where the answer is.
  TProvaGuardada GuardarProvaDaResposta(const std::function<std::string()>& pasta,
                                        const std::string& base, const std::string& final,
                                        const std::string& conteudoXML,
                                        const std::function<bool(const std::string&)>& substituivel = {});
  // The files this call kept its answer in (copies and proofs), in the order written.
  std::vector<std::string> ArquivosDaResposta;
  // What a failure of a call whose saving failed adds: where the answer is (kept in the save
  // folder or the reserve folder when no file holds it yet), or the answer itself when no
  // folder would take it.
  std::string OndeEstaAResposta();

private:

  // The answer element GuardarRespostaRecebida found, handed to LerResposta.
  std::optional<TRespostaSefaz> respostaLida_;
  // A file of this call (a copy or a proof of its answer) could not be written where it belongs.
  bool falhaAoGuardar_ = false;
};

}  // namespace fiscorra::webservices
