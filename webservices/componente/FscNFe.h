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

namespace fiscorra::document {
class TNFe;
}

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

// The holder of a CSC (see TFscNFe::TitularDoCSC).
struct TTitularDoCSC {
  std::string CNPJ;  // empty: nobody's
  int cUF = 0;
  core::TfcTipoAmbiente tpAmb = core::TfcTipoAmbiente::taProducao;
};

// What setting an NFC-e's QR code against its document found.
struct TConferenciaQRCode {
  // Why the code is not the document's own, naming each field that differs; empty when it is.
  std::string Recusa;
  // Why its hash could not be checked (the CSC of the document's issuer is not configured);
  // empty when it was, or when the code was refused.
  std::string HashNaoConferido;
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
  // The QR-code text of an NFC-e. `fusoDaEmissao`: the offset the document writes its dhEmi
  // with (a version 1 code carries dhEmi as the document states it); empty: the state's.
  std::string MontarURLQRCode(int CUF, core::TfcTipoAmbiente ambiente,
                              const std::string& chaveNFe, const std::string& destinatario,
                              core::TDateTime dataHoraEmissao, core::Currency valorTotalNF,
                              core::Currency valorTotalICMS, const std::string& digestValue,
                              double versao, const std::string& fusoDaEmissao = {}) override;
  // Whose CSC Geral.IdCSC and Geral.CSC are: SEFAZ gives an NFC-e issuer's CNPJ base its code
  // in one state and environment. Only a QR code of such a document can have its hash checked;
  // with no CNPJ, no document's can.
  TTitularDoCSC TitularDoCSC;
  // The document's QR code (infNFeSupl.qrCode, which lies outside the signature) set against the
  // one its own fields make: its address is one of the state's official QR-code addresses for
  // the document's environment (the service table's "URL-QRCode", of any QR-code version; over
  // http or https, letter case and a final "/" aside), and
  // every field is the document's: key, version (1 or 2; 1 alone up to layout 3.10), environment,
  // for version 1 the consumer, emission date-time, vNF, vICMS and digest, for an offline
  // contingency key the day, vNF and digest; the CSC id and the hash with the configured CSC when
  // the document is of the CSC's holder. `digest`: the digest of the document's content (Base64,
  // as its signature writes it). Nothing more may be in the code (no other parameter, fragment or
  // encoded character): the customer who scans it must reach this sale.
  TConferenciaQRCode ConferirQRCode(const document::TNFe& nfe, const std::string& digest);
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
  // Why the configured CSC cannot check the hash of this document's QR code (none configured,
  // or it is another issuer's, state's or environment's); empty when it can.
  std::string MotivoSemCSC(const document::TNFe& nfe);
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
