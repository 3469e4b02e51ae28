// The receipt's check of the QR code a document carries, which lies outside its signature and so
// is anyone's text: any code is either refused with a reason, or accepted only when it is the
// state's page for the document's environment with the document's own key, and, with the
// holder's CSC configured, with its hash checked (nothing named as unchecked).
#include <string>

#include "core/DataHora.h"
#include "core/FscTimeZone.h"
#include "core/FscUtil.h"
#include "core/Texto.h"
#include "document/fcNFe.h"
#include "fuzz/Ambiente.h"
#include "fuzz/Apoio.h"
#include "webservices/componente/FscNFe.h"

using namespace fiscorra;

namespace {

// A layout 4.00 NFC-e of SP, homologation; the first choice of the input makes it an offline
// contingency key, the second a document of layout 3.10, the third names its consumer.
document::TNFe Documento(fuzz::Entrada& e) {
  document::TNFe n;
  const bool offline = e.Escolha(2) == 1;
  n.infNFe.ID = offline ? "NFe35250111222333000181650010000001239123456780"
                        : "NFe35250111222333000181650010000001231123456785";
  n.infNFe.SetVersao(e.Escolha(2) == 1 ? 3.10 : 4.00);
  n.Ide.cUF = 35;
  n.Ide.tpAmb = core::TfcTipoAmbiente::taHomologacao;
  n.Ide.dEmi = core::CodificarDataHora(2025, 1, 21, 10, 30, 0);
  n.Emit.CNPJCPF = "11222333000181";
  if (e.Escolha(2) == 1) n.Dest.CNPJCPF = "12345678909";
  n.Total.ICMSTot.vNF = core::Currency::DeUnidades(105000);
  n.Total.ICMSTot.vICMS = core::Currency::DeUnidades(18900);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  static webservices::TFscNFe* componente = [] {
    fuzz::PastasTemporarias();
    // The state's own offset, whatever the machine's.
    core::ConfigFusoHorario().SetModoDeteccao(core::TTimeZoneModoDeteccao::tzUF);
    auto* c = new webservices::TFscNFe();
    c->Configuracoes().Geral().SetCSC("CSCTESTE");
    c->Configuracoes().Geral().SetIdCSC("1");
    return c;
  }();
  fuzz::Entrada e(dados, tamanho);
  document::TNFe n = Documento(e);
  const bool comTitular = e.Escolha(2) == 1;
  componente->TitularDoCSC = comTitular ? webservices::TTitularDoCSC{"11222333000181", 35, n.Ide.tpAmb}
                                        : webservices::TTitularDoCSC{};
  n.infNFeSupl.qrCode = std::string(e.Resto());
  const webservices::TConferenciaQRCode r = componente->ConferirQRCode(n, "abc=");
  if (!r.Recusa.empty()) {
    FSC_EXIGIR(r.HashNaoConferido.empty(), n.infNFeSupl.qrCode);
    return 0;
  }
  const std::string codigo = core::Trim(n.infNFeSupl.qrCode);
  // The state's host, over https or http (the same page).
  const std::string minusculo = core::MinusculasAscii(codigo);
  FSC_EXIGIR(minusculo.rfind("https://www.homologacao.nfce.fazenda.sp.gov.br/", 0) == 0 ||
                 minusculo.rfind("http://www.homologacao.nfce.fazenda.sp.gov.br/", 0) == 0,
             codigo);
  FSC_EXIGIR(codigo.find(n.infNFe.ID.substr(3)) != std::string::npos, codigo);
  FSC_EXIGIR(codigo.find_first_of("%#+ ") == std::string::npos, codigo);
  FSC_EXIGIR(comTitular == r.HashNaoConferido.empty(), codigo);
  return 0;
}
