#pragma once
// What the NF-e services and the invoice set need of the NF-e component: the fiscal-document
// component with the NF-e configuration, the invoice set, the DANFE link, the component's
// status code, the layouts' schemas, versions and addresses, SEFAZ's status-code sets and the
// NFC-e addresses. The component (webservices/componente, TFscNFe) derives from it and owns the
// services and the invoice set; they stand below it and reach it only through here. It lives
// beside the invoice set, the lowest of its users, so nothing below names what stands above.

#include <cstdint>
#include <string>

#include "core/Currency.h"
#include "core/DataHora.h"
#include "core/fcConversao.h"
#include "core/fcConversaoNFe.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"
#include "webservices/motor/FscDFe.h"

namespace fiscorra::webservices {

class TNotasFiscais;
class IImpressoraDANFE;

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

class TComponenteNFe : public TFscDFe {
public:
  using TFscDFe::TFscDFe;

  TConfiguracoesNFe& Configuracoes() const {
    return static_cast<TConfiguracoesNFe&>(TFscDFe::Configuracoes());
  }
  virtual TNotasFiscais& NotasFiscais() const = 0;
  // The printer the invoices print through; null when none is linked.
  virtual IImpressoraDANFE* DANFE() const = 0;
  // Takes a new status code and fires OnStatusChange when it differs from the current one.
  virtual void MudarStatus(std::uint8_t AValue) = 0;

  // The schema file of a layout in the given version or the highest one below it.
  virtual std::string SchemaDoLayout(core::TLayoutServicoNFe layout, double versao) = 0;
  // The version the table and the schema files settle on for a layout, as "0.00".
  virtual std::string VersaoDoLayout(core::TLayoutServicoNFe layout) = 0;
  // Resolves a layout's address for the configured state (or the contingency authoriser of
  // FormaEmissao SVC-AN / SVC-RS), environment and version.
  virtual void ResolverServicoDoLayout(core::TLayoutServicoNFe layout, double& versao,
                                       std::string& URL, std::string& servicoNamespace,
                                       std::string& soapAction) = 0;
  // Whether a batch goes through the authorisation layout.
  virtual bool UsaAutorizacao(core::TfcVersaoDF versao, core::TfcModeloDF modelo,
                              int UF) const = 0;

  virtual bool StatusDeAceite(int cStat) const = 0;        // the invoice counts as accepted
  virtual bool StatusDeTratamento(int cStat) const = 0;    // the answer counts as processed
  virtual bool StatusDeCancelamento(int cStat) const = 0;  // the invoice is cancelled

  // The consumer's consult page of the state.
  virtual std::string MontarURLConsultaNFCe(int CUF, core::TfcTipoAmbiente ambiente,
                                            double versao) = 0;
  // The QR-code text of an NFC-e; `fusoDaEmissao`: the offset the document writes its dhEmi
  // with (empty: the state's).
  virtual std::string MontarURLQRCode(int CUF, core::TfcTipoAmbiente ambiente,
                                      const std::string& chaveNFe,
                                      const std::string& destinatario,
                                      core::TDateTime dataHoraEmissao,
                                      core::Currency valorTotalNF, core::Currency valorTotalICMS,
                                      const std::string& digestValue, double versao,
                                      const std::string& fusoDaEmissao = {}) = 0;
};

}  // namespace fiscorra::webservices
