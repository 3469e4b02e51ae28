/*
 * Implements the DANFE printer base: it keeps a link to one TFscNFe component in both directions,
 * offers print entry points that raise until a layout overrides them, and builds the text pieces
 * DANFE layouts print. Linking goes through SetFscNFe, which also registers for free
 * notifications, so the pointer is cleared when the linked component is removed. The situation and
 * signature lookups and the PDF folder all go through the linked component's invoice set and fall
 * back when nothing is linked. The text builders read this object's print settings (EAN, trade
 * name, net totals, line breaks, item information), so changing a setting changes what each
 * builder returns.
 */
#include "webservices/impressao/FscDFeDANFeReport.h"

#include "core/DataHora.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "webservices/componente/FscNFe.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

namespace fiscorra::webservices {

namespace {
constexpr const char* kCRLF = "\r\n";
}

TFscDFeDANFeReport::TFscDFeDANFeReport(core::TFscComponent* AOwner) : TFscDFeReport(AOwner) {}

TFscDFeDANFeReport::~TFscDFeDANFeReport() {
  // Unlink while this object is still whole, so the component never keeps a dangling printer.
  SetFscNFe(nullptr);
}

// --- Link to the NF-e component ---------------------------------------------------------------------

void TFscDFeDANFeReport::VincularFscNFe(core::TFscComponent* AValue) {
  // Relinking the same value does nothing, which also ends any call back that asks again for the
  // link already held.
  if (AValue == FFscNFe) return;
  auto* nfe = dynamic_cast<TFscNFe*>(AValue);
  // Null passes this check and unlinks; a non-null component of another kind raises before the
  // current link is touched.
  if (AValue && !nfe) throw core::EFscNFeException("FscDANFE.NFE deve ser do tipo TFscNFe");
  SetFscNFe(nfe);
}

TComponenteNFe* TFscDFeDANFeReport::ComponenteNFe() const { return FFscNFe; }

// Goes through the same kind check, so a component of the wrong kind raises the same exception
// here.
void TFscDFeDANFeReport::VincularComponenteNFe(TComponenteNFe* AValue) { VincularFscNFe(AValue); }

void TFscDFeDANFeReport::SetFscNFe(TFscNFe* AValue) {
  if (AValue == FFscNFe) return;
  TFscNFe* anterior = FFscNFe;
  // The old component no longer notifies this printer once it is unlinked.
  if (anterior) RemoveFreeNotification(anterior);
  // The link is emptied before the old component lets go of this printer, so its call back
  // finds nothing left to undo.
  FFscNFe = nullptr;
  // The old component is told to drop its printer only if it still points at this one; a component
  // already linked to another printer is left alone.
  if (anterior && anterior->DANFE() == this) anterior->VincularDANFE(nullptr);
  FFscNFe = AValue;
  if (AValue) {
    // Registering before the call back means the link is cleared if the new component is removed
    // later.
    FreeNotification(AValue);
    AValue->VincularDANFE(this);
  }
}

void TFscDFeDANFeReport::Notification(core::TFscComponent* AComponent,
                                      core::TOperation Operation) {
  TFscDFeReport::Notification(AComponent, Operation);
  // A component being removed is only forgotten, not called back, because it is already going
  // away.
  if (Operation == core::TOperation::opRemove && AComponent && AComponent == FFscNFe)
    FFscNFe = nullptr;
}

void TFscDFeDANFeReport::DefinirTipoDANFE(core::TfcTipoImpressao valor) {
  if (valor != FTipoDANFE) FTipoDANFE = valor;
}

document::TSituacaoNFe TFscDFeDANFeReport::SituacaoDoDocumento(const document::TNFe& NFe) const {
  // The invoice is found by the document's address, so a copy of a held document counts as held by
  // no invoice.
  if (FFscNFe)
    if (const NotaFiscal* nota = FFscNFe->NotasFiscais().NotaDoDocumento(&NFe))
      return nota->Situacao();
  // A document held by no invoice has no text whose signature could be checked: its protocol
  // makes it authorised for no one.
  return document::SituacaoDaNFe(NFe, {}, {});
}

const document::TAssinaturaNFe* TFscDFeDANFeReport::AssinaturaDoDocumento(
    const document::TNFe& NFe) const {
  if (FFscNFe)
    if (const NotaFiscal* nota = FFscNFe->NotasFiscais().NotaDoDocumento(&NFe))
      return &nota->Assinatura();
  return nullptr;
}

// --- Print entries ------------------------------------------------------------------------------------

void TFscDFeDANFeReport::ErroNaoImplementado(const std::string& nome) const {
  // The message names the entry and the concrete class, since NomeDaClasse is virtual.
  throw core::EFscNFeException(nome + " não implementado em: " + NomeDaClasse());
}

void TFscDFeDANFeReport::ImprimirDANFE(const document::TNFe*) {
  ErroNaoImplementado("ImprimirDANFE");
}

void TFscDFeDANFeReport::ImprimirNotaCancelada(const document::TNFe* NFe) {
  // The cancellation mark is set before printing and is not reset here, so later prints by this
  // object stay marked.
  MarcaDeCancelamento = true;
  ImprimirDANFE(NFe);
}

void TFscDFeDANFeReport::ImprimirDANFEResumido(const document::TNFe*) {
  ErroNaoImplementado("ImprimirDANFEResumido");
}

void TFscDFeDANFeReport::ImprimirDANFEPDF(const document::TNFe*) {
  ErroNaoImplementado("ImprimirDANFEPDF");
}

void TFscDFeDANFeReport::ImprimirDANFEResumidoPDF(const document::TNFe*) {
  ErroNaoImplementado("ImprimirDANFEResumidoPDF");
}

void TFscDFeDANFeReport::ImprimirEVENTO(const document::TNFe*) {
  ErroNaoImplementado("ImprimirEVENTO");
}

void TFscDFeDANFeReport::ImprimirEVENTOPDF(const document::TNFe*) {
  ErroNaoImplementado("ImprimirEVENTOPDF");
}

void TFscDFeDANFeReport::ImprimirINUTILIZACAO(const document::TNFe*) {
  ErroNaoImplementado("ImprimirINUTILIZACAO");
}

void TFscDFeDANFeReport::ImprimirINUTILIZACAOPDF(const document::TNFe*) {
  ErroNaoImplementado("ImprimirINUTILIZACAOPDF");
}

// --- PDF folder --------------------------------------------------------------------------------------

std::string TFscDFeDANFeReport::MontarPastaPDF(const std::string& pasta) {
  // Only the first loaded invoice decides the folder, even when several are loaded.
  if (!FFscNFe || FFscNFe->NotasFiscais().Count() == 0) return pasta;
  const document::TNFe& nfe = FFscNFe->NotasFiscais().ObterNota(0).NFe();
  TArquivosConfNFe& arquivos = FFscNFe->Configuracoes().Arquivos();
  // EmissaoPathNFe files by issue date; otherwise by the current time.
  const core::TDateTime data = arquivos.EmissaoPathNFe ? nfe.Ide.dEmi : core::Agora();
  std::string literal;
  if (arquivos.AdicionarLiteral) {
    // Model 0 takes the component's model name, 55 gives NFe, 65 gives NFCe, and any other model
    // leaves the literal empty.
    switch (nfe.Ide.modelo) {
      case 0: literal = FFscNFe->NomeModeloDFe(); break;
      case 55: literal = "NFe"; break;
      case 65: literal = "NFCe"; break;
      default: break;
    }
  }
  return arquivos.MontarPasta(pasta, literal, nfe.Emit.CNPJCPF, data, literal);
}

// --- Text builders --------------------------------------------------------------------------------------

std::string TFscDFeDANFeReport::ObterSeparadorDetalhe() {
  // Details go on separate lines when QuebraLinhaEmDetalhamentos is set; otherwise they are joined
  // by " - ".
  return QuebraLinhaEmDetalhamentos ? kCRLF : " - ";
}

std::string TFscDFeDANFeReport::EscolherCodigoProduto(const std::string& cEAN,
                                                      const std::string& cProd) {
  const std::string ean = core::Trim(cEAN);
  // The trimmed EAN is used only when printing EANs is on and the EAN is neither empty nor "SEM
  // GTIN"; an EAN of " SEM GTIN " with cProd "A1 " gives "A1".
  if (!ImprimeCodigoEan || ean.empty() || ean == "SEM GTIN") return core::Trim(cProd);
  return ean;
}

std::string TFscDFeDANFeReport::EscolherNomeEmitente(const std::string& xNome,
                                                     const std::string& xFant) {
  // The trade name is printed only when enabled and filled; otherwise the legal name is used.
  return ImprimeNomeFantasia && !xFant.empty() ? xFant : xNome;
}

std::string TFscDFeDANFeReport::EmpilharTextos(const std::string& primeiro,
                                               const std::string& segundo) {
  std::string r = core::Trim(primeiro);
  const std::string s = core::Trim(segundo);
  // " a " and " b " give "a\r\nb"; an empty second text adds no line break.
  if (!s.empty()) r += kCRLF + s;
  return r;
}

std::string TFscDFeDANFeReport::MascararQuantidades(double qCom, double qTrib) {
  // The commercial quantity always goes through the mask; the taxable one is added on a second
  // line only when above zero.
  std::string r = MascararQuantidade(true, qCom);
  if (qTrib > 0) r += kCRLF + MascararQuantidade(true, qTrib);
  return r;
}

std::string TFscDFeDANFeReport::MascararValoresUnitarios(double vUnCom, double vUnTrib) {
  std::string r = MascararValorUnitario(vUnCom);
  if (vUnTrib > 0) r += kCRLF + MascararValorUnitario(vUnTrib);
  return r;
}

std::string TFscDFeDANFeReport::MontarInfAdFisco(const document::TNFe& NFe) {
  std::string r = NFe.InfAdic.infAdFisco;
  // The "; " separator is added only when both texts are filled, since infCpl is printed after it.
  if (!r.empty() && !NFe.InfAdic.infCpl.empty()) r += "; ";
  return r;
}

std::string TFscDFeDANFeReport::RotularDocumento(const std::string& CNPJCPF) {
  if (CNPJCPF.empty()) return {};
  // A 14-character number is labelled CNPJ and any other length CPF, so "12345678901" gives " CPF:
  // " with the masked number.
  const std::string rotulo = core::TamanhoTexto(CNPJCPF) == 14 ? " CNPJ: " : " CPF: ";
  return rotulo + core::MascararCNPJouCPF(CNPJCPF);
}

std::string TFscDFeDANFeReport::MontarInfAdProduto(const document::TNFe& NFe, int item) {
  // Returns empty unless item information goes into the description and the index is within the
  // items.
  if (ExibeInforAdicProduto != TinfAdcProd::infDescricao || item < 0 || item >= NFe.Det.Count())
    return {};
  const std::string info = core::Trim(NFe.Det.ObterItem(item).infAdProd);
  if (info.empty()) return {};
  const std::string separador = ObterSeparadorDetalhe();
  std::string r = separador;
  // Each ';' becomes the separator and the result begins with one, so "A;B" with line breaks off
  // gives " - A - B".
  for (char c : info) {
    if (c == ';')
      r += separador;
    else
      r += c;
  }
  return r;
}

std::string TFscDFeDANFeReport::MontarInfComplementar(const document::TNFe& NFe) {
  return NFe.InfAdic.infCpl;
}

namespace {
// "campo: texto" entries joined by ";" and closed by "; "; empty for no entries.
template <class Lista>
std::string CamposETextos(const Lista& lista) {
  // Two entries give "a: x;b: y; ".
  if (lista.Count() == 0) return {};
  std::string r;
  for (int i = 0; i < lista.Count(); ++i) {
    if (i > 0) r += ';';
    r += lista.ObterItem(i).xCampo + ": " + lista.ObterItem(i).xTexto;
  }
  return r + "; ";
}
}  // namespace

std::string TFscDFeDANFeReport::MontarObsContribuinte(const document::TNFe& NFe) {
  return CamposETextos(NFe.InfAdic.obsCont);
}

std::string TFscDFeDANFeReport::MontarObsFisco(const document::TNFe& NFe) {
  return CamposETextos(NFe.InfAdic.obsFisco);
}

std::string TFscDFeDANFeReport::MontarProcessoReferenciado(const document::TNFe& NFe) {
  const auto& lista = NFe.InfAdic.procRef;
  if (lista.Count() == 0) return {};
  std::string r;
  for (int i = 0; i < lista.Count(); ++i) {
    if (i > 0) r += ';';
    // Entries are joined by ';' and the list is closed by "; ", like CamposETextos.
    r += "PROCESSO OU ATO CONCESSÓRIO Nº: " + lista.ObterItem(i).nProc + " - ORIGEM: " +
         core::IndicadorProcessoParaDescricao(lista.ObterItem(i).indProc);
  }
  return r + "; ";
}

std::string TFscDFeDANFeReport::MascararTotalItem(core::Currency vDesc, core::Currency vProd) {
  // With ImprimeTotalLiquido, 100.00 and a 10.00 discount print 90.00; otherwise the gross 100.00.
  return core::FormatarNumeroBr(ImprimeTotalLiquido ? vProd - vDesc : vProd);
}

std::string TFscDFeDANFeReport::EscolherCodigoSituacao(bool usarCST, core::TfcCSOSNIcms CSOSN,
                                                       core::TfcCSTIcms CST) {
  return usarCST ? core::CSTIcmsParaStr(CST) : core::CSOSNIcmsParaStr(CSOSN);
}

std::string TFscDFeDANFeReport::MascararTributosItem(core::Currency vTotTrib) {
  // When item tax totals are hidden, the printed value is a zero formatted the same way.
  return core::FormatarNumeroBr(ExibeTotalTributosItem ? vTotTrib : core::Currency());
}

}  // namespace fiscorra::webservices
