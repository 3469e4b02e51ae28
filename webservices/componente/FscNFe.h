#pragma once
// The NF-e component: the fiscal-document component with the invoice set, the event and
// voiding requests, the eleven NF-e web-service objects, the DANFE link, the SEFAZ status-code
// sets, the contingency choice of the service address and the NFC-e consult and QR-code
// addresses.
//
// The parts owned by the component are built in their own units, below it, and reach it only
// through TComponenteNFe (webservices/notas/FscNFeComponente.h), which it implements:
//   webservices/notas/FscNFeNotasFiscais.h   TNotasFiscais(TComponenteNFe&) (item class NotaFiscal)
//   webservices/mensagens/fcEnvEventoNFe.h   TEventoNFe()
//   webservices/mensagens/fcInutNFe.h        TinutNFe()
//   webservices/servicos/FscNFeWebServices.h the eleven service classes; TNFeRecepcao,
//                                            TNFeRetRecepcao, TNFeRecibo and TNFeConsulta take
//                                            (TComponenteNFe&, TNotasFiscais&), TNFeEnvEvento
//                                            (TComponenteNFe&, TEventoNFe&), the others
//                                            (TComponenteNFe&)
// The DANFE printer stands above the component (webservices/impressao); the component knows it
// only as an IImpressoraDANFE (webservices/notas/FscNFeImpressoraDANFE.h).

#include <cstdint>
#include <string>
#include <vector>

#include "core/Currency.h"
#include "core/DataHora.h"
#include "core/fcConversao.h"
#include "core/fcConversaoNFe.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"
#include "webservices/notas/FscNFeComponente.h"
#include "webservices/notas/FscNFeImpressoraDANFE.h"

namespace fiscorra::webservices {

class TFscNFe;
class TNotasFiscais;
class TEventoNFe;
class TinutNFe;

class TNFeStatusServico;
class TNFeRecepcao;
class TNFeRetRecepcao;
class TNFeRecibo;
class TNFeConsulta;
class TNFeInutilizacao;
class TNFeConsultaCadastro;
class TNFeEnvEvento;
class TAdministrarCSCNFCe;
class TDistribuicaoDFe;
class TNFeEnvioWebService;

// The eleven NF-e web-service objects, owned; freed in member order.
class TWebServices {
public:
  explicit TWebServices(TFscNFe& AOwner);
  ~TWebServices();
  TWebServices(const TWebServices&) = delete;
  TWebServices& operator=(const TWebServices&) = delete;

  TFscNFe& FscNFe() const { return *FFscNFe; }

  TNFeStatusServico* StatusServico = nullptr;
  TNFeRecepcao* Recepcao = nullptr;
  TNFeRetRecepcao* RetRecepcao = nullptr;
  TNFeRecibo* Recibo = nullptr;
  TNFeConsulta* Consulta = nullptr;
  TNFeInutilizacao* Inutilizacao = nullptr;
  TNFeConsultaCadastro* ConsultaCadastro = nullptr;
  TNFeEnvEvento* EnvEvento = nullptr;
  TAdministrarCSCNFCe* AdministrarCSCNFCe = nullptr;
  TDistribuicaoDFe* DistribuicaoDFe = nullptr;
  TNFeEnvioWebService* EnvioWebService = nullptr;

private:
  TFscNFe* FFscNFe;
};

// Holder of one correction-letter event request.
class TCartaCorrecao {
public:
  TCartaCorrecao();
  ~TCartaCorrecao();
  TCartaCorrecao(const TCartaCorrecao&) = delete;
  TCartaCorrecao& operator=(const TCartaCorrecao&) = delete;

  TEventoNFe& Evento() const { return *FEvento; }

private:
  TEventoNFe* FEvento = nullptr;  // owned
};

class TFscNFe : public TComponenteNFe {
public:
  explicit TFscNFe(core::TFscComponent* AOwner = nullptr);
  ~TFscNFe() override;
  std::string NomeDaClasse() const override { return "TFscNFe"; }

  // --- Links and owned parts ---
  IImpressoraDANFE* DANFE() const override { return FDANFE; }
  // Keeps the link in both directions: the printer's FscNFe points at this component, and a
  // replaced printer's link is cleared.
  void VincularDANFE(IImpressoraDANFE* AValue);
  TNotasFiscais& NotasFiscais() const override { return *FNotasFiscais; }
  TCartaCorrecao& CartaCorrecao() const { return *FCartaCorrecao; }
  TEventoNFe& EventoNFe() const { return *FEventoNFe; }
  TinutNFe& InutNFe() const { return *FInutNFe; }
  std::uint8_t CodigoStatus() const { return FCodigoStatus; }
  TWebServices& WebServices() const { return *FWebServices; }

  // Takes a new status code and fires OnStatusChange when it differs from the current one.
  void MudarStatus(std::uint8_t AValue) override;

  // --- Overrides ---
  TConfiguracoes* CriarConfiguracoes() override;
  // The schema name of a service name (empty for an unknown service or one without schema).
  std::string NomeSchemaDoServico(const std::string& servico) override;
  std::string NomeModeloDFe() override;
  std::string NamespaceDFe() override;
  // Status 9 while the message is composed and handed over, 0 afterwards (also on failure).
  void DespacharEmail(const std::string& sPara, const std::string& sAssunto,
                      const core::TStringList* sMensagem, const core::TStringList* sCC,
                      const core::TStringList* Anexos, std::istream* StreamNFe,
                      const std::string& NomeArq,
                      const core::TStringList* sReplyTo = nullptr) override;

  // --- Layouts, versions and addresses ---
  // The schema file of a layout in the given version or the highest one below it.
  std::string SchemaDoLayout(core::TLayoutServicoNFe layout, double versao) override;
  // The version the table and the schema files settle on for a layout, as "0.00".
  std::string VersaoDoLayout(core::TLayoutServicoNFe layout) override;
  // Resolves a layout's address for the configured state (or the contingency authoriser of
  // FormaEmissao SVC-AN / SVC-RS), environment and version.
  void ResolverServicoDoLayout(core::TLayoutServicoNFe layout, double& versao, std::string& URL,
                               std::string& servicoNamespace, std::string& soapAction) override;
  // Whether a batch goes through the authorisation layout.
  bool UsaAutorizacao(core::TfcVersaoDF versao, core::TfcModeloDF modelo, int UF) const override;

  // --- SEFAZ status-code sets ---
  bool StatusDeAceite(int cStat) const override;        // the invoice counts as accepted
  bool StatusDeTratamento(int cStat) const override;    // the answer counts as processed
  bool StatusDeCancelamento(int cStat) const override;  // the invoice is cancelled

  // --- NFC-e addresses ---
  // The consumer's consult page of the state.
  std::string MontarURLConsultaNFCe(int CUF, core::TfcTipoAmbiente ambiente,
                                    double versao) override;
  // The QR-code text of an NFC-e.
  std::string MontarURLQRCode(int CUF, core::TfcTipoAmbiente ambiente,
                              const std::string& chaveNFe, const std::string& destinatario,
                              core::TDateTime dataHoraEmissao, core::Currency valorTotalNF,
                              core::Currency valorTotalICMS, const std::string& digestValue,
                              double versao) override;
  // Why a QR-code text is not the document's own, empty when it is: its address (up to "?")
  // is one of the state's official QR-code addresses for the document's environment (the
  // service table's "URL-QRCode", of any QR-code version), and its query is exactly the one
  // of the document: a single "p" holding the key and the document's environment (version 2)
  // or the version 1 parameters, each once, with "chNFe" the key and "tpAmb" the environment;
  // no other parameter, no fragment, no encoded character. The QR code lies outside the
  // signature: anything else would send the customer elsewhere.
  std::string RecusaDoQRCode(const std::string& qrCode, int CUF, core::TfcTipoAmbiente ambiente,
                             const std::string& chave);
  // Why a document's consult-by-key address (urlChave, printed for the customer to type) is
  // not the state's official one for the environment (the service table's
  // "URL-ConsultaNFCe"), empty when it is. Scheme, letter case and a final "/" aside.
  std::string RecusaDaUrlChave(const std::string& urlChave, int CUF,
                               core::TfcTipoAmbiente ambiente);

protected:
  void Notification(core::TFscComponent* AComponent, core::TOperation Operation) override;

private:
  // The state's addresses of one NFC-e page ("URL-QRCode", "URL-ConsultaNFCe") for the
  // environment, of every QR-code version the table has, each once.
  std::vector<std::string> EnderecosOficiaisNFCe(int CUF, core::TfcTipoAmbiente ambiente,
                                                 const std::string& servico);
  // The QR-code version in effect for a layout version number.
  core::TfcVersaoQrCode VersaoQrCodeEfetiva(double versao);

  IImpressoraDANFE* FDANFE = nullptr;
  core::TFscComponent* FComponenteDANFE = nullptr;  // FDANFE as a component
  TNotasFiscais* FNotasFiscais = nullptr;  // owned
  TCartaCorrecao* FCartaCorrecao = nullptr;  // owned
  TEventoNFe* FEventoNFe = nullptr;  // owned
  TinutNFe* FInutNFe = nullptr;  // owned
  std::uint8_t FCodigoStatus = 0;
  TWebServices* FWebServices = nullptr;  // owned
};

}  // namespace fiscorra::webservices
