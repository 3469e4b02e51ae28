#pragma once
// The program's data module: the NF-e component, the issuer profiles kept in "dados.xml"
// beside the program, the environment rows, the invoice list of the last folder load and the
// operations the main window runs on the current row.

#include <functional>
#include <map>
#include <memory>
#include <cstdint>
#include <set>
#include <string>
#include <memory_resource>
#include <unordered_map>
#include <vector>

#include <QCoreApplication>

#include "app/ChamadaSefaz.h"
#include "app/Inutilizacoes.h"
#include "app/MapaDeChaves.h"
#include "app/Numeracao.h"
#include "app/SeletorCertificado.h"
#include "app/TabelaMemoria.h"
#include "document/fcNFe.h"
#include "danfe/FscDFeReportBanded.h"
#include "mail/FscMail.h"
#include "webservices/componente/FscNFe.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

namespace fiscorra::app {

// What a protocol registers for a key: a denial or an authorisation, of which content (its
// digest), under which number.
struct TProtocoloDaCopia {
  bool denegada = false;
  std::string digest, nProt;
  bool operator==(const TProtocoloDaCopia&) const = default;
};

class TdtmNFE {
  Q_DECLARE_TR_FUNCTIONS(TdtmNFE)

 public:
  TdtmNFE();  // runs DataModuleCreate
  ~TdtmNFE();
  TdtmNFE(const TdtmNFE&) = delete;
  TdtmNFE& operator=(const TdtmNFE&) = delete;

  std::string PastaPrograma;         // with its trailing "/"
  std::string ArquivoConfiguracoes;  // PastaPrograma + "dados.xml"

  TTabelaMemoria tblConfiguracoes;
  TTabelaMemoria tblAmbientes;
  TTabelaMemoria tblNotasFiscais;
  // The invoice list's filter term of "Somente Emitidas": a protocol, and neither cancelled nor
  // denied (a denied invoice used its number but was never issued as a sale).
  static constexpr const char* FiltroDasEmitidas = "CD_PROTOCOLO <> '' AND TP_CANCELADA=0 AND TP_DENEGADA=0";
  // Declared before the NF-e component, which links to both.
  mail::TFscMail FscMail;
  danfe::TFscNFeDANFCeBanded FscNFeDANFCeBanded;
  webservices::TFscNFe FscNFe;

  void DataModuleCreate();
  // The mail component's OnMailException: the message in an error box, on the GUI thread, in
  // Portuguese (DescreverFalhaDeEmail).
  void FscMailMailException(const core::Exception& e, std::intptr_t envio = 0);
  // A failure of the mail component in Portuguese: the step that failed, then the server's own
  // answer (as it stands) or why none came. `arquivoIni` is where the mail settings are read.
  static std::string DescreverFalhaDeEmail(const std::string& texto, const std::string& arquivoIni);
  // The program's settings file (mail server and sender): "fiscorra.ini" in the data folder.
  std::string ArquivoIni() const { return PastaPrograma + "fiscorra.ini"; }
  void dtsConfiguracoesDataChange();

  // Largest invoice file a folder load reads.
  static constexpr std::uintmax_t TamanhoMaximoArquivoNota = 10u * 1024 * 1024;

  // Reads one invoice file (a regular file up to TamanhoMaximoArquivoNota) into the
  // component's invoice set; the last invoice it added (of several of that key in the file,
  // the one NotaPorChave chooses), or nullptr when it added none. The
  // file's text goes to `texto` when given, as soon as it was read, unless a document loaded
  // took it (it is then left empty, also when the reading then fails: the caller that needs
  // the text of a failed file reads it again). Raises for a file that cannot be read or a
  // rejected document;
  // the set is then left as it was before the call (no half-read invoice).
  // The registrations of events the file proved go to `eventos` when given (a processed event
  // file adds no invoice, and is read once).
  // `comumNaListagem`: as for LerArquivoComum.
  webservices::NotaFiscal* CarregarArquivo(const std::string& arquivo, std::string* texto = nullptr,
                                           std::vector<document::TRegistroDeEvento>* eventos = nullptr,
                                           bool comumNaListagem = false);
  void LimparNotas();
  // Removes the invoices after the first `quantidade` of the set (those of a file that failed).
  void DescartarNotasDesde(int quantidade);
  // The loaded invoice with this access key. Of several (a signed NFe and its nfeProc in one
  // folder, a copy, a status bundle), the one whose evidence says most: its own protocol, then
  // a signature, then a registered cancellation; the last one of the set when they say as much.
  webservices::NotaFiscal* NotaPorChave(const std::string& chave);
  // Why the loaded files of this key conflict (two of different contents, whatever signs or
  // stamps them; protocols of different numbers; an authorisation and a denial), empty when
  // they do not or when a status query proved one of them (RegistrarComprovacao, or the
  // document it saved, LerRespostasSalvas).
  std::string ConflitoDaChave(const std::string& chave);
  // The names of the loaded files of this key whose content or protocol is not the one a status
  // query proved for it (the rivals of a conflict the query settled), in name order; empty when
  // no query proved the key.
  std::vector<std::string> ArquivosDivergentes(const std::string& chave);
  // Raises when the invoice's key has conflicting files: none of them goes out as the sale.
  void ExigirSemConflito(const webservices::NotaFiscal& nota, const std::string& acao);
  // What a status query of this key answered: SEFAZ's protocol proves which copy is the
  // document; kept for the session (SEFAZ's answer holds whatever folder is loaded).
  void RegistrarComprovacao(const std::string& chave, const document::TProcNFe& protocolo);
  // Gives every loaded invoice of their key the registrations `eventos` (processed events read
  // from files of their own), and every copy of a key what any of its copies' files registered
  // (a status bundle's cancellation holds for the nfeProc beside it). Each one is judged by the
  // invoice (NotaFiscal::RegistrarEvento). Returns the keys whose invoices gained one.
  std::set<std::string> RegistrarEventos(const std::vector<document::TRegistroDeEvento>& eventos);
  // Keeps the numbers of these voidings out of the gap list.
  void RegistrarInutilizacoes(const std::vector<TInutilizacaoRegistrada>& inutilizacoes);
  // What the program saved in its data folder (the component's folders of documents, events
  // and voidings): the voidings are kept out of the gap list, and the registrations of events
  // of loaded keys (a status query's bundle, a processed event) are added to `eventos`. Returns
  // the names of the files that could not be read, each with why. The documents it saved with
  // SEFAZ's protocol ("<key>-nfe.xml" holding an nfeProc of a loaded key) become copies of their
  // key and settle it as the status query that brought them did; their keys go to
  // `chavesProvadas` when given.
  std::vector<std::string> LerRespostasSalvas(std::vector<document::TRegistroDeEvento>& eventos,
                                              std::set<std::string>* chavesProvadas = nullptr);
  // The folders under which the component saves documents, events and voidings, and its reserve
  // folder when there is one.
  std::vector<std::string> PastasDasRespostasSalvas();

  // Lookup text of an environment id ("" when none).
  std::string TextoAmbiente(long long id) const;
  // The current profile's TX_AMBIENTE.
  std::string AmbienteDaConfiguracao() const;
  // When the configured certificate may be used (zeros when no serial number is set); raises
  // when it cannot be read.
  TPeriodoDeValidade PeriodoDoCertificado();

  void ConsultarNotaAtual();
  // Previews or prints the current row's NFC-e receipt: the sale receipt of an authorised one;
  // of a cancelled one, the cancellation voucher (never the sale); anything else is refused
  // with the reason.
  void ImprimirNotaAtual();
  // Voids one number of one series at SEFAZ: the request carries that series's model, series
  // and issuer. Refused without a request (false, the reason in `resultado`) when the active
  // profile is not that issuer, in its state and environment. Otherwise true when SEFAZ voided
  // it; `resultado` holds the protocol, SEFAZ's rejection or the failure's reason.
  bool InutilizarNumero(const TSerieDoEmitente& serie, int numero, std::string& resultado);
  // Why the active profile may not void numbers of `serie` (empty when it may).
  std::string MotivoDeRecusaDaInutilizacao(const TSerieDoEmitente& serie) const;
  void VerificarStatusServico();
  // Refuses an address that is not one (or several separated by ";") before anything is sent.
  void EnviarNotaPorEmail(const std::string& email);
  webservices::NotaFiscal* LocalizarNotaCarregada();
  void ValidarNotaAtual() {}

  // The numbering of the loaded documents (and of the unreadable files' recovered keys).
  TNumeracao Numeracao;
  // Registers the invoices of the set from `desde` on in Numeracao.
  void RegistrarNumeracaoDasNotas(int desde = 0);
  // SEFAZ calls of the window, one at a time, without freezing it.
  TChamadaSefaz Chamada;
  // The note for the operator on what a receipt could not check of its QR code (`ressalva`, the
  // printer's RessalvaDoQRCode), naming where the profile's CSC goes when it has none; empty
  // when all was checked.
  std::string RessalvaParaOOperador(const std::string& ressalva) const;
  // What the operator should know of an action (an e-mail going out, sent, failed), for the
  // status bar.
  std::function<void(const std::string&)> AoInformar;
  // An action may have changed the loaded invoice of this access key (a status query stores a
  // protocol or a cancellation): the window shows its row as it stands now.
  std::function<void(const std::string& chave)> AoAlterarNota;
  // What happened to a SEFAZ call that failed, in words: sent and unanswered within the
  // time-out, never sent, refused by the server, or the failure itself.
  std::string DescreverFalhaSefaz(const std::exception& e);
  // Why no SEFAZ call can go out for want of a usable certificate (none chosen, not found,
  // expired or not yet valid); empty when one is set and valid today.
  std::string FaltaDeCertificado(bool assinaOPedido);
  // E-mails handed to the background send and not yet ended (delivered or failed).
  bool EnviandoEmail() const { return !FEnvios.empty(); }

 private:
  void tblConfiguracoesAfterPost();
  void tblConfiguracoesAfterDelete();
  void GravarConfiguracoes();
  void tblNotasFiscaisCalcFields(TTabelaMemoria& t);
  void LerConfiguracoesDeEmail();
  // The issuers' CSCs of fiscorra.ini (sections "CSC <CNPJ> Producao|Homologacao", keys IdCSC and
  // CSC), and the current profile's pushed into the component with its holder.
  void LerCSCs();
  void AplicarCSCDoPerfil();
  void IndexarNotas();
  void AvisarAlteracao(const std::string& chave);

  // Position of the profile last written to the file (the active one at the next start);
  // kPerfilNaoLido until the file was read at start.
  static constexpr int kPerfilNaoLido = -2;
  int FPerfilGravado = kPerfilNaoLido;
  // The e-mails on their way: the mail's Tag -> which invoice, to whom ("NFC-e nº 10 para
  // a@b.com"), so the end of each names them.
  std::map<std::intptr_t, std::string> FEnvios;
  // Of the sends going out, what their receipt could not check of its QR code.
  std::map<std::intptr_t, std::string> FRessalvasDosEnvios;
  std::intptr_t FUltimoEnvio = 0;
  void Informar(const std::string& texto);
  // Access key -> positions in the invoice set, so a row finds its invoice without a search.
  TMapaDeChaves<std::pmr::vector<int>> FNotasPorChave;
  // Per key, the protocol a status query proved.
  std::unordered_map<std::string, TProtocoloDaCopia> FComprovadas;
  // The CSCs of fiscorra.ini by CNPJ and environment (1 production, 2 homologation).
  struct TCSCDoPerfil {
    std::string Id, CSC;
  };
  std::map<std::pair<std::string, long long>, TCSCDoPerfil> FCSCs;
  int FNotasIndexadas = 0;
};

}  // namespace fiscorra::app
