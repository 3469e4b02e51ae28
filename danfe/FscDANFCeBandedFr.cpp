/*
 * Fills the receipt form's two band reports, sale (rlVenda) and cancellation (rlCancelamento),
 * from the document, legal status and QR text that the component holds for the print in progress.
 * ExecutarRelatorio sets NotaEmImpressao, SituacaoEmImpressao and QRCodeEmImpressao, then calls
 * PrepararVenda or PrepararCancelamento. Each of these clears its report and appends named bands
 * from top to bottom, using the text builders here for the emitter, the consumer, the key and the
 * query address. To line up the columns of the item lines, the code measures rendered widths and
 * searches for the padded length that fits the roll. Each search starts from the previous item's
 * answer, so that most lines are measured only twice.
 */
#include "danfe/FscDANFCeBandedFr.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/FscDFeException.h"
#include "core/FscDFeUtil.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "core/Texto.h"
#include "document/fcSituacaoNFe.h"
#include "platform/relatorio/QRCode.h"
#include "webservices/componente/FscNFe.h"

namespace fiscorra::danfe {

using platform::TAlinhamentoTexto;
using platform::TElementoRelatorio;
using platform::TFonteRelatorio;
using platform::TRelatorioBandas;
using core::Currency;

namespace {

constexpr auto kEsq = TAlinhamentoTexto::atEsquerda;
constexpr auto kCentro = TAlinhamentoTexto::atCentro;
constexpr auto kDir = TAlinhamentoTexto::atDireita;

const char* const kHomologacao1 = "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO";
const char* const kHomologacao2 = "SEM VALOR FISCAL";
const char* const kContingencia1 = "EMITIDA EM CONTINGÊNCIA";
const char* const kContingencia2 = "Pendente de Autorização";
const char* const kNaoEnviada = "NFC-E NÃO ENVIADA PARA SEFAZ";
// Shown when the component's Sistema is empty.
const char* const kSistemaPadrao = "Fiscorra";

// Every text in both layouts uses Arial; a call with no arguments gives size 9, plain.
TFonteRelatorio Fonte(int tamanho = 9, bool negrito = false, bool italico = false) {
  return TFonteRelatorio{"Arial", tamanho, negrito, italico};
}

TElementoRelatorio Texto(std::string t, TFonteRelatorio f = Fonte(), TAlinhamentoTexto a = kEsq) {
  return TElementoRelatorio::CriarTexto(std::move(t), std::move(f), a);
}

// A label and a value on one line: the label left, the value right.
TElementoRelatorio LinhaValor(std::string rotulo, std::string valor, TFonteRelatorio fRotulo,
                              TFonteRelatorio fValor, double largura) {
  TElementoRelatorio c;
  c.Tipo = TElementoRelatorio::TTipo::Colunas;
  // The label column gets 60% of the width, truncated to an integer, and the value column gets the
  // rest. With a width of 200 the label column is 120.
  c.LarguraEsquerda = static_cast<int>(largura * 0.6);
  c.Esquerda.push_back(Texto(std::move(rotulo), fRotulo));
  c.Direita.push_back(Texto(std::move(valor), fValor, kDir));
  return c;
}

std::string Valor(Currency v) { return core::FormatarNumeroBr(v); }

// The first n in [de, ate) for which `cabe(n)` is false, `ate` when it holds for all; `cabe`
// must hold up to some n and fail from there on (a text's width grows with its length). The
// search starts at `palpite` (the answer for the previous item line, which is usually this
// one's too) and widens its step from there, then halves: a hint that is right costs two
// measurements, a wrong one a handful more.
// The widths a search measured, by length, so that the line it settles on is not measured
// again when drawn.
class LargurasMedidas {
 public:
  // Each measurement is recorded in call order, so that after a search the caller can look up the
  // width of the length it settled on without measuring it again.
  double Medir(int k, const std::string& texto, const TFonteRelatorio& fonte) {
    const double w = platform::LarguraTexto(texto, fonte);
    larguras_.emplace_back(k, w);
    return w;
  }
  // Negative when that length was not measured.
  double De(int k) const {
    // This is a linear scan over the few lengths one search measured. On a duplicate, the first
    // entry wins.
    for (const auto& [tamanho, largura] : larguras_)
      if (tamanho == k) return largura;
    return -1;
  }

 private:
  std::vector<std::pair<int, double>> larguras_;
};

// Example with de=0, ate=100, where cabe fails from 20 on. With hint 20: cabe(20) is false, so
// ate=20; the first step down, p=19, fits, so de=20 and the method returns 20. With hint 17: 17
// fits and 18 fits, then a step of 2 reaches 20, which fails; the bisection of [19,20) then
// returns 20.
template <class Cabe>
int PrimeiroQueNaoCabe(int de, int ate, Cabe&& cabe, int palpite = -1) {
  // A hint outside [de, ate), including the default -1, skips the galloping, and the whole range
  // is bisected.
  if (palpite >= de && palpite < ate) {
    int passo = 1;
    if (cabe(palpite)) {
      // The answer lies after the hint.
      de = palpite + 1;
      while (de < ate) {
        // The probe is clamped to ate-1, so the doubling step never tests a length outside the
        // range.
        const int p = std::min(ate - 1, de + passo - 1);
        if (!cabe(p)) {
          ate = p;
          break;
        }
        de = p + 1;
        passo *= 2;
      }
    } else {
      // At the hint or before it.
      ate = palpite;
      while (de < ate) {
        // The probe is clamped to de, so stepping back never goes below the lower bound. When even
        // de fails, ate collapses to de and the method returns de.
        const int p = std::max(de, ate - passo);
        if (cabe(p)) {
          de = p + 1;
          break;
        }
        ate = p;
        passo *= 2;
      }
    }
  }
  // Bisection narrows whatever bracket the galloping left. It keeps the rule that everything below
  // de fits and everything from ate on does not.
  while (de < ate) {
    const int meio = de + (ate - de) / 2;
    if (cabe(meio))
      de = meio + 1;
    else
      ate = meio;
  }
  return de;
}

// Each ';' becomes a CRLF line break, so "a;b" prints as two lines. No other character changes.
std::string QuebrasNosPontoEVirgula(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == ';') r += "\r\n";
    else r += c;
  }
  return r;
}

std::string DataCurta(core::TDateTime t) { return core::FormatarDataHoraBr(t); }

// The consumer by foreign id, CPF (fewer than 12 characters) or CNPJ, or not identified.
std::string IdentificarConsumidor(const document::TDest& d, const std::string& rotuloEstrangeiro) {
  if (!d.idEstrangeiro.empty()) return rotuloEstrangeiro + d.idEstrangeiro;
  if (d.CNPJCPF.empty()) return "CONSUMIDOR NÃO IDENTIFICADO";
  // The length is taken after trimming. An 11-character "12345678909" is masked as a CPF, and a
  // 14-digit value is masked as a CNPJ.
  if (core::Utf8Tamanho(core::Trim(d.CNPJCPF)) < 12)
    return "CONSUMIDOR CPF: " + core::MascararCPF(d.CNPJCPF);
  return "CONSUMIDOR CNPJ: " + core::MascararCNPJ(d.CNPJCPF);
}

// The system identification at the foot: Sistema and eight blanks, else the design text.
TElementoRelatorio TextoSistema(const std::string& sistema) {
  // An empty Sistema prints the default name with no trailing blanks. Otherwise, eight blanks are
  // appended before the right alignment is applied.
  return Texto(sistema.empty() ? std::string(kSistemaPadrao) : sistema + std::string(8, ' '),
               Fonte(8, true, true), kDir);
}

}  // namespace

// Dereferences NotaEmImpressao unchecked. ExecutarRelatorio throws before preparing a layout when
// it is not set.
const document::TNFe& TFscNFeDANFCeBandedFr::Nota() const { return *ComponenteDANFE->NotaEmImpressao; }

const document::TSituacaoNFe& TFscNFeDANFCeBandedFr::Situacao() const {
  return ComponenteDANFE->SituacaoEmImpressao;
}

// A protocol number made only of blanks counts as no protocol. This decides the via line, the
// contingency notice and the protocol lines.
bool TFscNFeDANFCeBandedFr::SemProtocolo() const { return core::Trim(Situacao().nProt).empty(); }

// Parts are joined in a fixed order, each with its own separator. Empty parts and a zero CEP are
// left out, e.g. "Rua A, 10 Centro - Cidade - SP". The IE is masked according to the emitter's UF.
std::string TFscNFeDANFCeBandedFr::MontarEnderecoEmitente() const {
  const auto& n = Nota();
  const auto& e = n.Emit.EnderEmit;
  std::string r = e.xLgr;
  if (!e.nro.empty()) r += ", " + e.nro;
  if (!e.xCpl.empty()) r += " " + e.xCpl;
  if (!e.xBairro.empty()) r += " " + e.xBairro;
  if (!e.xMun.empty()) r += " - " + e.xMun;
  if (!e.UF.empty()) r += " - " + e.UF;
  if (e.CEP > 0) r += " " + core::MascararCEPNumero(e.CEP);
  if (!e.fone.empty()) r += " Fone: " + core::MascararFone(e.fone);
  if (!n.Emit.IE.empty()) r += " I.E.: " + core::MascararIE(n.Emit.IE, e.UF);
  return r;
}

// Unlike the address line, the CNPJ, IE and IM are printed exactly as stored, with no mask.
std::string TFscNFeDANFCeBandedFr::MontarDocumentosEmitente() const {
  const auto& e = Nota().Emit;
  std::string r = "CNPJ:" + e.CNPJCPF;
  if (!e.IE.empty()) r += " IE:" + e.IE;
  if (!e.IM.empty()) r += " IM:" + e.IM;
  return r;
}

// Each part is trimmed, blank parts are skipped and the rest are joined with single spaces. UF and
// CEP are not included, so an empty address yields an empty string.
std::string TFscNFeDANFCeBandedFr::MontarEnderecoConsumidor() const {
  const auto& e = Nota().Dest.EnderDest;
  std::string r;
  for (const std::string* parte : {&e.xLgr, &e.nro, &e.xCpl, &e.xBairro, &e.xMun}) {
    std::string t = core::Trim(*parte);
    if (t.empty()) continue;
    if (!r.empty()) r += " ";
    r += t;
  }
  return r;
}

std::string TFscNFeDANFCeBandedFr::ChaveExibida() const {
  return core::MascararChaveAcesso(document::ChaveDaNFe(Nota()));
}

std::string TFscNFeDANFCeBandedFr::URLConsulta() const {
  const auto& n = Nota();
  auto* nfe = ComponenteDANFE->FscNFe();
  // The address the customer is told to type lies outside the signature as the QR code does:
  // printed only when it is the state's own consultation page.
  if (!n.infNFeSupl.urlChave.empty()) {
    const std::string motivo =
        ComponenteDANFE->TabelaOficial().RecusaDaUrlChave(n.infNFeSupl.urlChave, n.Ide.cUF, n.Ide.tpAmb);
    if (!motivo.empty())
      throw core::EFscNFeException("A NFC-e " + document::ChaveDaNFe(n) +
                                   " não pode ser impressa: " + motivo + ".");
    return n.infNFeSupl.urlChave;
  }
  // When the document has no urlChave and no FscNFe component is linked, the query address is
  // empty.
  if (!nfe) return {};
  // Without a stored urlChave, the address is built from the document's state, environment and
  // layout version.
  return nfe->MontarURLConsultaNFCe(n.Ide.cUF, n.Ide.tpAmb, n.infNFe.Versao());
}

// Returns the text ExecutarRelatorio computed and vetted before preparing. Both layouts draw their
// QR code from it.
std::string TFscNFeDANFCeBandedFr::TextoQRCode() const { return ComponenteDANFE->QRCodeEmImpressao; }

QImage TFscNFeDANFCeBandedFr::DesenharQRCode(const std::string& texto) {
  return platform::GerarImagemQRCode("\xEF\xBB\xBF" + texto, 1);
}

// Measures once per size, stepping down by one point. If the text is still too wide at `minimo`,
// `minimo` is returned anyway. For example, a URL that fits at 10 but not at 11 gets 10 when
// starting from 13.
int TFscNFeDANFCeBandedFr::EncolherFonteAteCaber(const std::string& texto, TFonteRelatorio fonte,
                                                 double largura, int minimo) {
  while (fonte.Tamanho > minimo && platform::LarguraTexto(texto, fonte) > largura) --fonte.Tamanho;
  return fonte.Tamanho;
}

std::string TFscNFeDANFCeBandedFr::DistribuirColunas(const std::string& texto, double largura,
                                                     const TFonteRelatorio& fonte, int* palpite,
                                                     double* larguraDoResultado) {
  // Preset to "not measured", so the early return below also reports a negative width.
  if (larguraDoResultado) *larguraDoResultado = -1;
  // A non-positive target returns the text unchanged and leaves `palpite` untouched.
  if (largura <= 0) return texto;
  // The search starts at the text's own length, as Utf8Tamanho counts it, because padding only
  // adds characters.
  const int n = static_cast<int>(core::Utf8Tamanho(texto));
  // The longest length still narrower than the width. Bounded: each character widens the
  // text, so a line's width is reached long before the limit.
  LargurasMedidas medidas;
  const int primeiroLargo = PrimeiroQueNaoCabe(
      n, n + 1000,
      [&](int k) { return medidas.Medir(k, core::JustificarTexto(texto, k, "|", U' '), fonte) < largura; },
      palpite ? *palpite : -1);
  if (palpite) *palpite = primeiroLargo;
  // The result's length is one less than the first length that is too wide. When that length was
  // not measured, for example when the bare text is already too wide, the width stays negative.
  if (larguraDoResultado) *larguraDoResultado = medidas.De(primeiroLargo - 1);
  return core::JustificarTexto(texto, primeiroLargo - 1, "|", U' ');
}

void TFscNFeDANFCeBandedFr::BandasConsumidor(std::vector<TElementoRelatorio>& destino, int tamanho,
                                             bool lateral) const {
  const auto& n = Nota();
  const auto& d = n.Dest;
  // A foreign id or a CPF/CNPJ makes the consumer identified. Only then is the name printed, so an
  // unidentified consumer never shows a stray name.
  const bool identificado = !d.idEstrangeiro.empty() || !d.CNPJCPF.empty();
  const std::string linha = IdentificarConsumidor(d, "CONSUMIDOR Id. Estrangeiro: ");
  destino.push_back(Texto(linha, Fonte(tamanho, true)));
  if (identificado && !core::Trim(d.xNome).empty()) destino.push_back(Texto(d.xNome, Fonte(tamanho)));
  std::string endereco = MontarEnderecoConsumidor();
  if (!core::Trim(endereco).empty()) destino.push_back(Texto(endereco, Fonte(tamanho)));

  std::string numero = "NFC-e nº " + core::InteiroComZeros(n.Ide.nNF, 9) + " " + "Série " +
                       core::InteiroComZeros(n.Ide.serie, 3) + " " + DataCurta(n.Ide.dEmi);
  // The via line is added only when there is no protocol yet.
  if (SemProtocolo())
    numero += std::string(" Via ") + (ComponenteDANFE->ViaDoConsumidor ? "Consumidor" : "Empresa");
  destino.push_back(Texto(numero, Fonte(tamanho, true)));
  // The protocol line, and the authorization date when dhRecbto is set, appear only for an
  // authorized document.
  if (!SemProtocolo()) {
    destino.push_back(Texto("Protocolo de Autorização: " + Situacao().nProt, Fonte(tamanho)));
    if (Situacao().dhRecbto != 0)
      destino.push_back(
          Texto("Data de Autorização " + DataCurta(Situacao().dhRecbto), Fonte(tamanho)));
  }
  // In this block, the contingency notice requires both non-normal emission and no protocol. It
  // disappears once the document is authorized.
  if (n.Ide.tpEmis != core::TfcTipoEmissao::teNormal && SemProtocolo())
    destino.push_back(Texto(std::string(kContingencia1) + "\n" + kContingencia2, Fonte(tamanho, true)));
  // Only the side-by-side variant prints the homologation notice here. In the stacked variant,
  // PrepararVenda adds it to the fiscal band instead.
  if (lateral && n.Ide.tpAmb == core::TfcTipoAmbiente::taHomologacao)
    destino.push_back(Texto(std::string(kHomologacao1) + "\n" + kHomologacao2, Fonte(tamanho, true)));
}

void TFscNFeDANFCeBandedFr::BandasItens(TRelatorioBandas& r) {
  auto& c = *ComponenteDANFE;
  const auto& n = Nota();
  const double largura = r.LarguraUtil();
  // Padding with blanks lines the columns up only in a fixed-pitch font.
  TFonteRelatorio fi = c.FonteLinhaItem;
  // Forced on, whatever the component's item font says.
  fi.Monoespacada = true;
  // Each item line is fitted starting from the previous one's answer.
  int palpiteColunas = -1, palpiteLinha = -1;
  // IndiceItem is a member, so MontarInfAdProduto sees the current item. After the loop it equals
  // the item count.
  for (IndiceItem = 0; IndiceItem < n.Det.Count(); ++IndiceItem) {
    const auto& det = n.Det.Items(IndiceItem);
    const auto& p = det.Prod;
    std::string numero = core::InteiroComZeros(p.nItem, 3);
    std::string codigo = c.EscolherCodigoProduto(p.cEAN, p.cProd);
    std::string qtd = c.MascararQuantidade(false, p.qCom.ParaDouble());
    std::string unit = c.MascararValorUnitario(p.vUnCom);
    std::string total = Valor(p.vProd);
    auto& banda = r.AdicionarBanda("item");
    if (!c.ImprimeEmUmaLinha) {
      std::string primeiro = numero + " " + codigo + " " + core::Trim(p.xProd);
      std::string inf = c.MontarInfAdProduto(n, IndiceItem);
      if (!core::Trim(inf).empty()) primeiro += inf;
      banda.Adicionar(Texto(primeiro, fi, kEsq));
      std::string colunas = "|" + qtd + "|" + core::Trim(p.uCom) + " X " + unit + "|" + total;
      double medida = -1;
      // The column line is right-aligned. The width measured during the search is handed to the
      // element, so it is not measured again when drawn.
      auto linha = Texto(DistribuirColunas(colunas, largura - 10, fi, &palpiteColunas, &medida), fi, kDir);
      linha.LarguraMedida = medida;
      banda.Adicionar(std::move(linha));
    } else {
      std::string padrao = numero + " " + codigo + " " + "[DesProd] " + qtd + " " +
                           core::Trim(p.uCom) + " X " + unit + " " + total;
      // The description padded (or cut) to the first length that fills the line; bounded by
      // the description's own length plus a line's worth of padding.
      const std::string descricao = core::Trim(p.xProd);
      auto linhaCom = [&](int k) {
        return core::SubstituirSeExistir(padrao, "[DesProd]",
                                         core::CompletarDireita(descricao, k, U' '));
      };
      LargurasMedidas medidas;
      // Searches padded description lengths 10 to 409 for the first one whose line reaches the
      // width minus 10.
      const int k = PrimeiroQueNaoCabe(
          10, 10 + 400,
          [&](int tamanho) { return medidas.Medir(tamanho, linhaCom(tamanho), fi) < largura - 10; },
          palpiteLinha);
      palpiteLinha = k;
      // The line is drawn at the first length that reaches the width. When every length up to 409
      // stays narrower, the search returns 410, which is clamped to 409.
      const int escolhido = std::min(k, 10 + 400 - 1);
      auto linha = Texto(linhaCom(escolhido), fi, kDir);
      linha.LarguraMedida = medidas.De(escolhido);
      banda.Adicionar(std::move(linha));
    }
    // Without ImprimeDescAcrescItem, no discount or surcharge bands are added for the item.
    if (!c.ImprimeDescAcrescItem) continue;
    const Currency acrescimos = p.vFrete + p.vSeg + p.vOutro;
    // A surcharge alone also opens this band, with a zero discount line. The net value is printed
    // here only when there is no surcharge. Otherwise, the surcharge band below prints it: with
    // vProd 10, vDesc 1 and surcharges 0.5, the lines are -1, +0.5 and a net value of 9.5.
    if (p.vDesc > Currency() || acrescimos > Currency()) {
      auto& b = r.AdicionarBanda("desconto");
      b.Adicionar(LinhaValor("Desconto", "-" + Valor(p.vDesc), fi, fi, largura));
      if (acrescimos == Currency())
        b.Adicionar(LinhaValor("Valor Líquido", Valor(p.vProd - p.vDesc), fi, fi, largura));
    }
    if (acrescimos > Currency()) {
      auto& b = r.AdicionarBanda("acrescimo");
      b.Adicionar(LinhaValor("Acréscimo", "+" + Valor(acrescimos), fi, fi, largura));
      b.Adicionar(LinhaValor("Valor Líquido", Valor(p.vProd + acrescimos - p.vDesc), fi, fi, largura));
    }
  }
}

void TFscNFeDANFCeBandedFr::BandasRodapeVenda(TRelatorioBandas& r) const {
  const auto& c = *ComponenteDANFE;
  const auto& n = Nota();
  auto& b = r.AdicionarBanda("rodape");
  std::string obs;
  // Each observation becomes "field: text", and observations are separated by CRLF. Complementary
  // info follows on its own line.
  for (int i = 0; i < n.InfAdic.obsCont.Count(); ++i) {
    const auto& o = n.InfAdic.obsCont.Items(i);
    if (!obs.empty()) obs += "\r\n";
    obs += QuebrasNosPontoEVirgula(o.xCampo + ": " + o.xTexto);
  }
  if (!n.InfAdic.infCpl.empty()) {
    if (!obs.empty()) obs += "\r\n";
    obs += QuebrasNosPontoEVirgula(n.InfAdic.infCpl);
  }
  if (!obs.empty()) b.Adicionar(Texto(obs, Fonte(), kCentro));

  std::string tributos;
  // The federal, state and municipal values come from the component's settings, not from the
  // document.
  const Currency separados =
      c.ValorTributosFederais + c.ValorTributosEstaduais + c.ValorTributosMunicipais;
  // trbNenhum leaves the tax line empty. trbSeparadamente with a zero sum falls through to the
  // document's vTotTrib branch.
  if (c.ImprimeTributos == webservices::TfcTributos::trbNenhum) {
  } else if (c.ImprimeTributos == webservices::TfcTributos::trbSeparadamente && separados > Currency()) {
    tributos = "Tributos Incidentes Lei Federal 12.741/12 - Total R$ " + Valor(separados) +
               " Federal R$ " + Valor(c.ValorTributosFederais) + " Estadual R$ " +
               Valor(c.ValorTributosEstaduais) + " Municipal R$ " +
               Valor(c.ValorTributosMunicipais);
  } else if (n.Total.ICMSTot.vTotTrib > Currency()) {
    tributos = "Tributos Totais Incidentes(Lei Federal 12.741/12): R$ " + Valor(n.Total.ICMSTot.vTotTrib);
  }
  if (!tributos.empty()) b.Adicionar(Texto(tributos, Fonte(), kCentro));
  b.Adicionar(TextoSistema(c.Sistema));
  // CriarEspaco adds EspacoFinal as the last element of the receipt.
  b.Adicionar(TElementoRelatorio::CriarEspaco(c.EspacoFinal));
}

void TFscNFeDANFCeBandedFr::PrepararVenda() {
  auto& c = *ComponenteDANFE;
  const auto& n = Nota();
  auto& r = rlVenda;
  // Clearing the bands first lets the same form be prepared again without duplicating bands.
  r.Bandas.clear();
  IndiceItem = 0;
  IndicePagamento = 0;
  const double largura = r.LarguraUtil();
  const bool homologacao = n.Ide.tpAmb == core::TfcTipoAmbiente::taHomologacao;
  const bool normal = n.Ide.tpEmis == core::TfcTipoEmissao::teNormal;

  // Header: emitter, with the logo above or beside the texts.
  QImage logo;
  const bool temLogo = TDFeReportBanded::LerImagemLogo(logo, c.Logo);
  const auto alinhamento = temLogo ? kEsq : kCentro;
  std::vector<TElementoRelatorio> textos;
  if (c.ImprimeNomeFantasia) textos.push_back(Texto(n.Emit.xFant, Fonte(12, true), alinhamento));
  textos.push_back(Texto("CNPJ: " + core::MascararCNPJ(n.Emit.CNPJCPF) + " " + n.Emit.xNome,
                         Fonte(), alinhamento));
  textos.push_back(Texto(MontarEnderecoEmitente(), Fonte(), alinhamento));
  auto& cab = r.AdicionarBanda("emitente");
  // With ExpandeLogoMarca, the stacked logo gets zero width and height instead of the configured
  // size. The side-by-side logo below always uses the configured size.
  const int lw = c.ExpandeLogoMarca ? 0 : c.TamanhoLogoWidth;
  const int lh = c.ExpandeLogoMarca ? 0 : c.TamanhoLogoHeight;
  if (temLogo && c.ImprimeLogoLateral) {
    TElementoRelatorio col;
    col.Tipo = TElementoRelatorio::TTipo::Colunas;
    // A logo without a width of its own takes its picture's width, at most half the roll,
    // and leaves the rest to the texts.
    col.LarguraEsquerda = c.TamanhoLogoWidth > 0
                              ? c.TamanhoLogoWidth
                              : std::min(logo.width(), static_cast<int>(largura / 2));
    col.Esquerda.push_back(TElementoRelatorio::CriarImagem(logo, c.TamanhoLogoWidth, c.TamanhoLogoHeight));
    col.Direita = std::move(textos);
    cab.Adicionar(std::move(col));
  } else {
    if (temLogo) cab.Adicionar(TElementoRelatorio::CriarImagem(logo, lw, lh));
    for (auto& t : textos) cab.Adicionar(std::move(t));
  }
  r.AdicionarBanda("titulo").Adicionar(
      Texto("DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA", Fonte(7, true), kCentro));
  // The messages band exists only for contingency or homologation. The contingency line inside it
  // also disappears once a protocol exists.
  if (!normal || homologacao) {
    auto& m = r.AdicionarBanda("mensagens");
    if (homologacao) m.Adicionar(Texto(std::string(kHomologacao1) + "\n" + kHomologacao2, Fonte(9, true), kCentro));
    if (!normal && SemProtocolo())
      m.Adicionar(Texto(std::string(kContingencia1) + "\n" + kContingencia2, Fonte(9, true), kCentro));
  }
  // Resumido drops the legend, every item line and the gap. The totals still state the item count.
  if (!Resumido) {
    r.AdicionarBanda("legenda").Adicionar(Texto(
        DistribuirColunas("#|Cód|Descrição|Qtd|Un|Vl Unit.|Vl Total", largura - 10, Fonte(9, true)),
        Fonte(9, true), kDir));
    BandasItens(r);
    r.AdicionarBanda("gap").Adicionar(TElementoRelatorio::CriarEspaco(2));
  }

  // Totals and payments.
  const auto& t = n.Total.ICMSTot;
  auto& tot = r.AdicionarBanda("totais");
  tot.Adicionar(LinhaValor("QTD. TOTAL DE ITENS", core::InteiroComZeros(n.Det.Count(), 3),
                           Fonte(9, true), Fonte(9, true), largura));
  // The total is goods plus ISSQN services.
  tot.Adicionar(LinhaValor("VALOR TOTAL R$", Valor(t.vProd + n.Total.ISSQNtot.vServ), Fonte(9, true),
                           Fonte(9, true), largura));
  const Currency acrescimos = t.vFrete + t.vSeg + t.vOutro;
  if (acrescimos > Currency())
    tot.Adicionar(LinhaValor("Acréscimos R$", "+" + Valor(acrescimos), Fonte(), Fonte(9, true), largura));
  if (t.vDesc > Currency())
    tot.Adicionar(LinhaValor("Descontos R$", "-" + Valor(t.vDesc), Fonte(), Fonte(9, true), largura));
  // VALOR A PAGAR is printed only when surcharges or discounts make it differ from the total
  // above.
  if (acrescimos > Currency() || t.vDesc > Currency())
    tot.Adicionar(LinhaValor("VALOR A PAGAR R$", Valor(t.vNF), Fonte(9, true), Fonte(9, true), largura));
  auto& pag = r.AdicionarBanda("pagamentos");
  pag.Adicionar(LinhaValor("FORMA DE PAGAMENTO", "Valor Pago", Fonte(), Fonte(), largura));
  for (IndicePagamento = 0; IndicePagamento < n.pag.Count(); ++IndicePagamento) {
    const auto& p = n.pag.Items(IndicePagamento);
    pag.Adicionar(LinhaValor(c.DescreverPagamento(p), Valor(p.vPag), Fonte(), Fonte(), largura));
  }
  // The document's vTroco takes precedence. TrocoInformado is used only when the document's change
  // is zero.
  const Currency troco = n.pag.vTroco != Currency() ? n.pag.vTroco : c.TrocoInformado;
  if (troco > Currency()) pag.Adicionar(LinhaValor("Troco R$", Valor(troco), Fonte(), Fonte(), largura));

  // Key.
  auto& chave = r.AdicionarBanda("chave");
  chave.Adicionar(Texto("Consulte pela Chave de Acesso em", Fonte(9, true), kCentro));
  // This may throw when the stored urlChave is refused. The exception leaves PrepararVenda with
  // rlVenda partly filled, and nothing is printed.
  const std::string url = URLConsulta();
  // The font starts at size 13 and shrinks, down to the default minimum of 5, until the address
  // fits the roll.
  chave.Adicionar(Texto(url, Fonte(EncolherFonteAteCaber(url, Fonte(13), largura)), kCentro));
  // A normal emission with cStat zero prints a red "not sent" line in place of the access key.
  if (normal && Situacao().cStat == 0) {
    auto e = Texto(kNaoEnviada, Fonte(9, true), kCentro);
    e.Cor = Qt::red;
    chave.Adicionar(std::move(e));
  } else {
    chave.Adicionar(Texto(ChaveExibida(), Fonte(), kCentro));
  }

  // Consumer, fiscal message and QR code, below one another or the QR beside the data.
  const QImage qr = DesenharQRCode(TextoQRCode());
  // In the stacked variant, the consumer band comes before the fiscal band. In the lateral
  // variant, the consumer data is printed beside the QR code at size 8 and carries the
  // homologation notice there.
  if (!c.ImprimeQRCodeLateral) {
    auto& cons = r.AdicionarBanda("consumidor");
    BandasConsumidor(cons.Elementos, 9, false);
  }
  auto& fiscal = r.AdicionarBanda("fiscal");
  if (c.MarcaDeCancelamento) fiscal.Adicionar(Texto("NFC-e CANCELADA", Fonte(9, true), kCentro));
  // The homologation notice is printed only once in the lower part: here when stacked, or inside
  // BandasConsumidor when lateral.
  if (!c.ImprimeQRCodeLateral && homologacao)
    fiscal.Adicionar(Texto(std::string(kHomologacao1) + "\n" + kHomologacao2, Fonte(9, true), kCentro));
  if (!c.ImprimeQRCodeLateral) {
    r.AdicionarBanda("qrcode").Adicionar(TElementoRelatorio::CriarQRCode(qr, 286, 137));
  } else {
    TElementoRelatorio col;
    col.Tipo = TElementoRelatorio::TTipo::Colunas;
    // The column width, the row height and the QR size all use the same fixed numbers, so the
    // picture fills its column.
    col.LarguraEsquerda = 144;
    col.Altura = 120;
    col.Esquerda.push_back(TElementoRelatorio::CriarQRCode(qr, 144, 120));
    BandasConsumidor(col.Direita, 8, true);
    r.AdicionarBanda("qrlateral").Adicionar(std::move(col));
  }
  // The footer band must come last, because it ends with the final spacing.
  BandasRodapeVenda(r);
}

void TFscNFeDANFCeBandedFr::PrepararCancelamento() {
  const auto& c = *ComponenteDANFE;
  const auto& n = Nota();
  auto& r = rlCancelamento;
  // As in the sale layout, clearing the bands lets the form be prepared repeatedly.
  r.Bandas.clear();
  IndiceItem = 0;
  IndicePagamento = 0;
  const double largura = r.LarguraUtil();
  const bool homologacao = n.Ide.tpAmb == core::TfcTipoAmbiente::taHomologacao;

  auto& emitente = r.AdicionarBanda("emitente");
  emitente.Adicionar(Texto(n.Emit.xFant, Fonte(15, true), kCentro));
  emitente.Adicionar(Texto(n.Emit.xNome, Fonte(), kCentro));
  emitente.Adicionar(Texto(MontarDocumentosEmitente(), Fonte(), kCentro));
  emitente.Adicionar(Texto(MontarEnderecoEmitente(), Fonte(), kCentro));
  emitente.Adicionar(TElementoRelatorio::CriarRegua());
  r.AdicionarBanda("titulo").Adicionar(Texto(
      "DANFE NFC-e - Documento Auxiliar\nda Nota Fiscal Eletrônica para Consumidor Final\n"
      "DOCUMENTO CANCELADO",
      Fonte(11, true), kCentro));
  // In the cancellation layout, Resumido only controls an extra rule, since this layout has no
  // item lines.
  if (!Resumido) r.AdicionarBanda("regua").Adicionar(TElementoRelatorio::CriarRegua());
  if (!n.InfAdic.infCpl.empty()) {
    auto& b = r.AdicionarBanda("contribuinte");
    b.Adicionar(TElementoRelatorio::CriarRegua());
    b.Adicionar(Texto("AREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE", Fonte(8, true)));
    b.Adicionar(Texto(QuebrasNosPontoEVirgula(n.InfAdic.infCpl)));
  }

  const auto& d = n.Dest;
  std::string consumidor = IdentificarConsumidor(d, "CONSUMIDOR ID Estrangeiro: ");
  // Once the consumer is identified, the name is appended after the id even when it is empty.
  if (!d.idEstrangeiro.empty() || !d.CNPJCPF.empty()) consumidor += " " + d.xNome;
  auto& cons = r.AdicionarBanda("consumidor");
  cons.Adicionar(TElementoRelatorio::CriarRegua());
  cons.Adicionar(Texto("CONSUMIDOR", Fonte(9, true), kCentro));
  cons.Adicionar(Texto(consumidor, Fonte(), kCentro));
  std::string endereco = MontarEnderecoConsumidor();
  if (!endereco.empty()) cons.Adicionar(Texto(endereco, Fonte(), kCentro));

  auto& fiscal = r.AdicionarBanda("fiscal");
  fiscal.Adicionar(TElementoRelatorio::CriarRegua());
  // The homologation notice takes precedence over contingency. Unlike the sale layout, the
  // contingency notice here does not depend on whether a protocol exists.
  std::string mensagem = homologacao ? "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"
                         : n.Ide.tpEmis != core::TfcTipoEmissao::teNormal ? kContingencia1
                                                                          : "";
  if (!mensagem.empty()) fiscal.Adicionar(Texto(mensagem, Fonte(8, true), kCentro));
  fiscal.Adicionar(Texto("Número " + core::InteiroComZeros(n.Ide.nNF, 9) + " - " + "Série " +
                             core::InteiroComZeros(n.Ide.serie, 3),
                         Fonte(), kCentro));
  fiscal.Adicionar(Texto("Emissão " + DataCurta(n.Ide.dEmi) + " - " + "Via " +
                             (c.ViaDoConsumidor ? "Consumidor" : "Estabelecimento"),
                         Fonte(), kCentro));
  fiscal.Adicionar(TElementoRelatorio::CriarRegua());
  const std::string consulta = "Consulte pela Chave de Acesso em " + URLConsulta();
  // The label and the URL share one line, whose font shrinks from size 9 until the line fits.
  fiscal.Adicionar(Texto(consulta, Fonte(EncolherFonteAteCaber(consulta, Fonte(), largura)), kCentro));
  fiscal.Adicionar(Texto("CHAVE DE ACESSO", Fonte(9, true), kCentro));
  // Unlike the sale layout, cStat zero replaces the key whatever the emission type.
  if (Situacao().cStat == 0) {
    auto e = Texto(kNaoEnviada, Fonte(9, true), kCentro);
    e.Cor = Qt::red;
    fiscal.Adicionar(std::move(e));
  } else {
    fiscal.Adicionar(Texto(ChaveExibida(), Fonte(), kCentro));
  }
  if (c.MarcaDeCancelamento) fiscal.Adicionar(Texto("NFC-e CANCELADA", Fonte(9, true), kCentro));

  auto& rod = r.AdicionarBanda("rodape");
  rod.Adicionar(TElementoRelatorio::CriarRegua());
  rod.Adicionar(Texto("Consulta via leitor de QR Code", Fonte(), kCentro));
  rod.Adicionar(TElementoRelatorio::CriarQRCode(DesenharQRCode(TextoQRCode()), 256, 137));
  // The protocol line is printed even when nProt is empty. The authorization date is appended only
  // when dhRecbto is set.
  std::string protocolo = "Protocolo de Autorização: " + Situacao().nProt;
  if (Situacao().dhRecbto != 0) protocolo += " " + DataCurta(Situacao().dhRecbto);
  rod.Adicionar(Texto(protocolo, Fonte(8, true), kCentro));
  rod.Adicionar(TextoSistema(c.Sistema));
  rod.Adicionar(TElementoRelatorio::CriarEspaco(c.EspacoFinal));
}

}  // namespace fiscorra::danfe
