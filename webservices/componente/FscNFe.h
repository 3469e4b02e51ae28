#pragma once
// The NF-e component: the fiscal-document component with the invoice set, the event and
// voiding requests, the eleven NF-e web-service objects, the DANFE link, the SEFAZ status-code
// sets, the contingency choice of the service address and the NFC-e consult and QR-code
// addresses.
//
// The parts owned by the component are built in their own units and made by it when those
// units are part of the build:
//   webservices/notas/FscNFeNotasFiscais.h   TNotasFiscais(TFscNFe&)   (item class NotaFiscal)
//   webservices/mensagens/fcEnvEventoNFe.h   TEventoNFe()
//   webservices/mensagens/fcInutNFe.h        TinutNFe()
//   webservices/servicos/FscNFeWebServices.h the eleven service classes; TNFeRecepcao,
//                                            TNFeRetRecepcao, TNFeRecibo and TNFeConsulta take
//                                            (TFscNFe&, TNotasFiscais&), TNFeEnvEvento
//                                            (TFscNFe&, TEventoNFe&), the others (TFscNFe&)
//   webservices/impressao/FscNFeDANFEClass.h TFscDFeDANFeReport (a TFscComponent with the link
//                                            FscNFe() / SetFscNFe(TFscNFe*))

#include <cstdint>
#include <string>

#include "core/Currency.h"
#include "core/DataHora.h"
#include "core/fcConversao.h"
#include "core/fcConversaoNFe.h"
#include "webservices/motor/FscDFe.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"

namespace fiscorra::webservices {

class TFscNFe;
class TNotasFiscais;
class TEventoNFe;
class TinutNFe;
class TFscDFeDANFeReport;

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

// Status codes of the component (CodigoStatus): the running service, 0 when idle.
namespace status {
inline constexpr std::uint8_t stIdle = 0;
inline constexpr std::uint8_t stNFeStatusServico = 1;
inline constexpr std::uint8_t stNFeRecepcao = 2;
inline constexpr std::uint8_t stNFeRetRecepcao = 3;
inline constexpr std::uint8_t stNFeConsulta = 4;
inline constexpr std::uint8_t stNFeInutilizacao = 6;
inline constexpr std::uint8_t stNFeRecibo = 7;
inline constexpr std::uint8_t stNFeCadastro = 8;
inline constexpr std::uint8_t stNFeEmail = 9;
inline constexpr std::uint8_t stNFeEvento = 11;
inline constexpr std::uint8_t stAdmCSCNFCe = 14;
inline constexpr std::uint8_t stDistDFeInt = 15;
inline constexpr std::uint8_t stEnvioWebService = 16;
}  // namespace status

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

class TFscNFe : public TFscDFe {
public:
  explicit TFscNFe(core::TFscComponent* AOwner = nullptr);
  ~TFscNFe() override;
  std::string NomeDaClasse() const override { return "TFscNFe"; }

  // --- Links and owned parts ---
  TFscDFeDANFeReport* DANFE() const { return FDANFE; }
  // Keeps the link in both directions: the printer's FscNFe points at this component, and a
  // replaced printer's link is cleared.
  void VincularDANFE(TFscDFeDANFeReport* AValue);
  TNotasFiscais& NotasFiscais() const { return *FNotasFiscais; }
  TCartaCorrecao& CartaCorrecao() const { return *FCartaCorrecao; }
  TEventoNFe& EventoNFe() const { return *FEventoNFe; }
  TinutNFe& InutNFe() const { return *FInutNFe; }
  std::uint8_t CodigoStatus() const { return FCodigoStatus; }
  TWebServices& WebServices() const { return *FWebServices; }

  TConfiguracoesNFe& Configuracoes() const {
    return static_cast<TConfiguracoesNFe&>(TFscDFe::Configuracoes());
  }

  // Takes a new status code and fires OnStatusChange when it differs from the current one.
  void MudarStatus(std::uint8_t AValue);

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
  std::string SchemaDoLayout(core::TLayoutServicoNFe layout, double versao);
  // The version the table and the schema files settle on for a layout, as "0.00".
  std::string VersaoDoLayout(core::TLayoutServicoNFe layout);
  // Resolves a layout's address for the configured state (or the contingency authoriser of
  // FormaEmissao SVC-AN / SVC-RS), environment and version.
  void ResolverServicoDoLayout(core::TLayoutServicoNFe layout, double& versao, std::string& URL,
                               std::string& servicoNamespace, std::string& soapAction);
  // Whether a batch goes through the authorisation layout.
  bool UsaAutorizacao(core::TfcVersaoDF versao, core::TfcModeloDF modelo, int UF) const;

  // --- SEFAZ status-code sets ---
  bool StatusDeAceite(int cStat) const;       // the invoice counts as accepted
  bool StatusDeTratamento(int cStat) const;   // the answer counts as processed
  bool StatusDeCancelamento(int cStat) const; // the invoice is cancelled

  // --- NFC-e addresses ---
  // The consumer's consult page of the state.
  std::string MontarURLConsultaNFCe(int CUF, core::TfcTipoAmbiente ambiente, double versao);
  // The QR-code text of an NFC-e.
  std::string MontarURLQRCode(int CUF, core::TfcTipoAmbiente ambiente,
                              const std::string& chaveNFe, const std::string& destinatario,
                              core::TDateTime dataHoraEmissao, core::Currency valorTotalNF,
                              core::Currency valorTotalICMS, const std::string& digestValue,
                              double versao);
  // Why a QR-code text is not the document's own, empty when it is: its address (up to "?")
  // is one of the state's official QR-code addresses for the document's environment (the
  // service table's "URL-QRCode", of any QR-code version) and what it queries is the
  // document's key (its "p=" begins with the key and "|", or its "chNFe=" is the key). The
  // QR code lies outside the signature: anything else would send the customer elsewhere.
  std::string RecusaDoQRCode(const std::string& qrCode, int CUF, core::TfcTipoAmbiente ambiente,
                             const std::string& chave);

protected:
  void Notification(core::TFscComponent* AComponent, core::TOperation Operation) override;

private:
  // The QR-code version in effect for a layout version number.
  core::TfcVersaoQrCode VersaoQrCodeEfetiva(double versao);

  TFscDFeDANFeReport* FDANFE = nullptr;
  TNotasFiscais* FNotasFiscais = nullptr;  // owned
  TCartaCorrecao* FCartaCorrecao = nullptr;  // owned
  TEventoNFe* FEventoNFe = nullptr;  // owned
  TinutNFe* FInutNFe = nullptr;  // owned
  std::uint8_t FCodigoStatus = 0;
  TWebServices* FWebServices = nullptr;  // owned
};

}  // namespace fiscorra::webservices
