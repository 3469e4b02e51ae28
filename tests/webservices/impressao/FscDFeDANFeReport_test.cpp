// DANFE report bases: defaults and setters, the PDF folder, number masks, the print entries of
// the base, the text builders, the payment line and the two-way link to the NF-e component.

#include "webservices/impressao/FscDFeDANFeReport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/FscDFeException.h"
#include "mail/FscMail.h"
#include "tests/support/TestSupport.h"
#include "tests/webservices/ConfiguracoesTeste.h"
#include "webservices/componente/FscNFe.h"
#include "webservices/impressao/FscNFeDANFEClass.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

namespace fiscorra::webservices {
namespace {

namespace fs = std::filesystem;
using core::Currency;

// The fixture uses the concrete NFC-e class to exercise base behaviour, so the error messages
// checked below name TFscNFeDANFCEClass.
class DanfeTeste : public test::AmbienteConfiguracoes {
protected:
  TFscNFeDANFCEClass danfe_;
};

// Returns the message of a core::Exception thrown by f, or "(no failure)" when nothing is thrown,
// so a missing exception shows up as a mismatch. Exceptions of other types propagate.
std::string Falha(const std::function<void()>& f) {
  try {
    f();
  } catch (const core::Exception& e) {
    return e.Message();
  }
  return "(no failure)";
}

TEST_F(DanfeTeste, DefaultsAndSetters) {
  EXPECT_EQ(danfe_.NumCopias(), 1);
  EXPECT_TRUE(danfe_.MostraPreview);
  EXPECT_DOUBLE_EQ(danfe_.MargemDireita, 0.51);
  EXPECT_EQ(danfe_.TipoDANFE(), core::TfcTipoImpressao::tiRetrato);
  EXPECT_EQ(danfe_.ImprimeTributos, TfcTributos::trbNormal);
  EXPECT_EQ(danfe_.ExibeInforAdicProduto, TinfAdcProd::infDescricao);
  EXPECT_EQ(danfe_.LarguraBobina, 302);
  EXPECT_EQ(danfe_.EspacoFinal, 38);
  EXPECT_EQ(danfe_.CasasDecimais().Name, "CasasDecimais");
  EXPECT_EQ(danfe_.CasasDecimais().Owner(), &danfe_);
  EXPECT_EQ(danfe_.CasasDecimais().MaskqCom, ",0.00");

  // Zero and negative counts are ignored, so after 3, 0 and -2 the count stays 3.
  danfe_.SetNumCopias(3);
  danfe_.SetNumCopias(0);
  danfe_.SetNumCopias(-2);
  EXPECT_EQ(danfe_.NumCopias(), 3);
  auto& casas = danfe_.CasasDecimais();
  // Each row is {input, expected qCom, expected vUnCom}. -1 gives 0 for both, 3 is kept, 5 gives 4
  // and 5, and 11 gives 4 and 10. So qCom is held to 0..4 and vUnCom to 0..10.
  const int limites[][3] = {{-1, 0, 0}, {3, 3, 3}, {5, 4, 5}, {11, 4, 10}};
  for (const auto& l : limites) {
    casas.SetqCom(l[0]);
    casas.SetvUnCom(l[0]);
    EXPECT_EQ(casas.qCom(), l[1]) << l[0];
    EXPECT_EQ(casas.vUnCom(), l[2]) << l[0];
  }
}

TEST_F(DanfeTeste, PathPdf) {
  // The default folder is "pdf" under the program folder, with a trailing slash.
  EXPECT_EQ(danfe_.PathPDF(), (dir_ / "programa").string() + "/pdf/");
  // The setter trims surrounding blanks and appends the separator.
  danfe_.SetPathPDF("  /srv/pdfs  ");
  EXPECT_EQ(danfe_.PathPDF(), "/srv/pdfs/");

  // With the separator on and a loaded invoice the folder follows the storage rules.
  TFscNFe nfe;
  nfe.Configuracoes().Arquivos().SepararPorCNPJ = true;
  nfe.Configuracoes().Arquivos().AdicionarLiteral = true;
  danfe_.SetFscNFe(&nfe);
  danfe_.SetPathPDF((dir_ / "pdf").string());
  danfe_.UsaSeparadorPathPDF = true;
  // With no invoice loaded, the separator option adds nothing to the folder.
  EXPECT_EQ(danfe_.PathPDF(), (dir_ / "pdf").string() + "/");  // no invoice yet
  NotaFiscal& n = nfe.NotasFiscais().Adicionar();
  n.NFe().Emit.CNPJCPF = "78393592000146";
  n.NFe().Ide.modelo = 65;
  // Once an invoice exists, the folder starts with the base, contains the issuer's CNPJ and "NFCe"
  // for model 65, and ends in '/'. Reading PathPDF also leaves that directory created.
  const std::string pasta = danfe_.PathPDF();
  EXPECT_EQ(pasta.rfind((dir_ / "pdf").string() + "/", 0), 0u) << pasta;
  EXPECT_NE(pasta.find("78393592000146"), std::string::npos) << pasta;
  EXPECT_NE(pasta.find("NFCe"), std::string::npos) << pasta;
  EXPECT_EQ(pasta.back(), '/');
  EXPECT_TRUE(fs::is_directory(pasta));
}

TEST_F(DanfeTeste, NumberMasks) {
  auto& casas = danfe_.CasasDecimais();
  // Output uses a comma for decimals and a dot for thousands; the flag true adds thousands
  // grouping and two decimals.
  EXPECT_EQ(danfe_.MascararQuantidade(false, 3.0), "3");
  EXPECT_EQ(danfe_.MascararQuantidade(false, 1234.0), "1234");
  EXPECT_EQ(danfe_.MascararQuantidade(true, 1234.0), "1.234,00");
  casas.SetqCom(3);
  EXPECT_EQ(danfe_.MascararQuantidade(false, 2.5), "2,500");
  // In mask format MaskqCom decides the digits, so "0.0" rounds 2.25 to "2,3".
  casas.Formato = core::TDetFormato::tdetMascara;
  casas.MaskqCom = "0.0";
  EXPECT_EQ(danfe_.MascararQuantidade(false, 2.25), "2,3");
  casas.MaskvUnCom = ",0.000";
  EXPECT_EQ(danfe_.MascararValorUnitario(1234.5), "1.234,500");
  // In integer format the digit count set by SetvUnCom decides, so 10 becomes "10,0000".
  casas.Formato = core::TDetFormato::tdetInteger;
  casas.SetvUnCom(4);
  EXPECT_EQ(danfe_.MascararValorUnitario(10), "10,0000");
  // A second value of 0 is omitted; otherwise the two values are joined with CRLF.
  EXPECT_EQ(danfe_.MascararQuantidades(2.5, 0), "2,500");
  EXPECT_EQ(danfe_.MascararQuantidades(2.5, 3), "2,500\r\n3,000");
  EXPECT_EQ(danfe_.MascararValoresUnitarios(1, 2), "1,0000\r\n2,0000");
}

TEST_F(DanfeTeste, BasePrintEntriesAreNotImplemented) {
  const document::TNFe nfe;
  using F = void (TFscDFeDANFeReport::*)(const document::TNFe*);
  const std::pair<const char*, F> entradas[] = {
      {"ImprimirDANFE", &TFscDFeDANFeReport::ImprimirDANFE},
      {"ImprimirDANFEResumido", &TFscDFeDANFeReport::ImprimirDANFEResumido},
      {"ImprimirDANFEPDF", &TFscDFeDANFeReport::ImprimirDANFEPDF},
      {"ImprimirDANFEResumidoPDF", &TFscDFeDANFeReport::ImprimirDANFEResumidoPDF},
      {"ImprimirEVENTO", &TFscDFeDANFeReport::ImprimirEVENTO},
      {"ImprimirEVENTOPDF", &TFscDFeDANFeReport::ImprimirEVENTOPDF},
      {"ImprimirINUTILIZACAO", &TFscDFeDANFeReport::ImprimirINUTILIZACAO},
      {"ImprimirINUTILIZACAOPDF", &TFscDFeDANFeReport::ImprimirINUTILIZACAOPDF}};
  // Every print entry of the base throws a message naming the entry and the concrete class.
  for (const auto& entrada : entradas)
    EXPECT_EQ(Falha([&] { (danfe_.*entrada.second)(&nfe); }),
              std::string(entrada.first) + " não implementado em: TFscNFeDANFCEClass");
  EXPECT_FALSE(danfe_.MarcaDeCancelamento);
  // ImprimirNotaCancelada sets MarcaDeCancelamento and then reaches ImprimirDANFE. That is why the
  // message names ImprimirDANFE and the flag is still true after the throw.
  EXPECT_EQ(Falha([&] { danfe_.ImprimirNotaCancelada(nullptr); }),
            "ImprimirDANFE não implementado em: TFscNFeDANFCEClass");
  EXPECT_TRUE(danfe_.MarcaDeCancelamento);
}

TEST_F(DanfeTeste, TextBuilders) {
  EXPECT_EQ(danfe_.ObterSeparadorDetalhe(), "\r\n");
  danfe_.QuebraLinhaEmDetalhamentos = false;
  EXPECT_EQ(danfe_.ObterSeparadorDetalhe(), " - ");

  // Codes are trimmed. The EAN is used only when ImprimeCodigoEan is on and the EAN is neither
  // "SEM GTIN" nor blank.
  EXPECT_EQ(danfe_.EscolherCodigoProduto(" 7891000100103 ", " 10 "), "10");
  danfe_.ImprimeCodigoEan = true;
  EXPECT_EQ(danfe_.EscolherCodigoProduto(" 7891000100103 ", " 10 "), "7891000100103");
  EXPECT_EQ(danfe_.EscolherCodigoProduto("SEM GTIN", " 10 "), "10");
  EXPECT_EQ(danfe_.EscolherCodigoProduto("  ", "10"), "10");

  // The trade name is used only when ImprimeNomeFantasia is on and the name is not empty.
  EXPECT_EQ(danfe_.EscolherNomeEmitente("Empresa", "Fantasia"), "Empresa");
  danfe_.ImprimeNomeFantasia = true;
  EXPECT_EQ(danfe_.EscolherNomeEmitente("Empresa", "Fantasia"), "Fantasia");
  EXPECT_EQ(danfe_.EscolherNomeEmitente("Empresa", ""), "Empresa");

  // Both texts are trimmed; a blank second text is dropped, and otherwise the two are joined with
  // CRLF.
  EXPECT_EQ(danfe_.EmpilharTextos(" a ", " "), "a");
  EXPECT_EQ(danfe_.EmpilharTextos(" a ", " b "), "a\r\nb");

  // Eleven digits are labelled and formatted as a CPF, fourteen as a CNPJ, and empty input gives
  // empty output.
  EXPECT_EQ(danfe_.RotularDocumento(""), "");
  EXPECT_EQ(danfe_.RotularDocumento("12345678909"), " CPF: 123.456.789-09");
  EXPECT_EQ(danfe_.RotularDocumento("11222333000181"), " CNPJ: 11.222.333/0001-81");

  document::TNFe nfe;
  EXPECT_EQ(danfe_.MontarObsContribuinte(nfe), "");
  EXPECT_EQ(danfe_.MontarProcessoReferenciado(nfe), "");
  EXPECT_EQ(danfe_.MontarInfAdFisco(nfe), "");
  nfe.InfAdic.infAdFisco = "Fisco";
  EXPECT_EQ(danfe_.MontarInfAdFisco(nfe), "Fisco");
  nfe.InfAdic.infCpl = "Compl";
  // A non-empty infCpl makes the fiscal text end in "; ".
  EXPECT_EQ(danfe_.MontarInfAdFisco(nfe), "Fisco; ");
  EXPECT_EQ(danfe_.MontarInfComplementar(nfe), "Compl");
  for (auto [c, t] : {std::pair{"Pedido", "123"}, std::pair{"Vendedor", "Ana"}}) {
    auto& o = nfe.InfAdic.obsCont.Incluir();
    o.xCampo = c;
    o.xTexto = t;
    auto& f = nfe.InfAdic.obsFisco.Incluir();
    f.xCampo = c;
    f.xTexto = t;
  }
  // Each observation becomes "campo: texto", joined with ";" and closed by "; ".
  EXPECT_EQ(danfe_.MontarObsContribuinte(nfe), "Pedido: 123;Vendedor: Ana; ");
  EXPECT_EQ(danfe_.MontarObsFisco(nfe), "Pedido: 123;Vendedor: Ana; ");
  for (auto [n, o] : {std::pair{"111", core::TfcIndicadorProcesso{}},
                      std::pair{"222", core::TfcIndicadorProcesso{}}}) {
    auto& p = nfe.InfAdic.procRef.Incluir();
    p.nProc = n;
    p.indProc = o;
  }
  const std::string origem = core::IndicadorProcessoParaDescricao(core::TfcIndicadorProcesso{});
  EXPECT_EQ(danfe_.MontarProcessoReferenciado(nfe),
            "PROCESSO OU ATO CONCESSÓRIO Nº: 111 - ORIGEM: " + origem +
                ";PROCESSO OU ATO CONCESSÓRIO Nº: 222 - ORIGEM: " + origem + "; ");

  nfe.Det.Incluir().infAdProd = "  lote 1;validade 2  ";
  nfe.Det.Incluir();
  // The product text is split at ';', each part is trimmed and preceded by the detail separator.
  // An item without text, or an index out of range such as 2 or -1, gives "". With
  // infSeparadamente nothing is returned here.
  EXPECT_EQ(danfe_.MontarInfAdProduto(nfe, 0), " - lote 1 - validade 2");
  EXPECT_EQ(danfe_.MontarInfAdProduto(nfe, 1), "");
  EXPECT_EQ(danfe_.MontarInfAdProduto(nfe, 2), "");
  EXPECT_EQ(danfe_.MontarInfAdProduto(nfe, -1), "");
  danfe_.QuebraLinhaEmDetalhamentos = true;
  EXPECT_EQ(danfe_.MontarInfAdProduto(nfe, 0), "\r\nlote 1\r\nvalidade 2");
  danfe_.ExibeInforAdicProduto = TinfAdcProd::infSeparadamente;
  EXPECT_EQ(danfe_.MontarInfAdProduto(nfe, 0), "");

  // By default the discount is subtracted, so 1234 - 10 gives "1.224,00"; with ImprimeTotalLiquido
  // off the gross value is shown.
  EXPECT_EQ(danfe_.MascararTotalItem(Currency(10), Currency(1234)), "1.224,00");
  danfe_.ImprimeTotalLiquido = false;
  EXPECT_EQ(danfe_.MascararTotalItem(Currency(10), Currency(1234)), "1.234,00");
  // Item taxes show as "0,00" until ExibeTotalTributosItem is on.
  EXPECT_EQ(danfe_.MascararTributosItem(Currency(5)), "0,00");
  danfe_.ExibeTotalTributosItem = true;
  EXPECT_EQ(danfe_.MascararTributosItem(Currency(5)), "5,00");

  // The first argument chooses the CST text when true and the CSOSN text when false.
  EXPECT_EQ(danfe_.EscolherCodigoSituacao(true, core::TfcCSOSNIcms{}, core::TfcCSTIcms{}),
            core::CSTIcmsParaStr(core::TfcCSTIcms{}));
  EXPECT_EQ(danfe_.EscolherCodigoSituacao(false, core::TfcCSOSNIcms{}, core::TfcCSTIcms{}),
            core::CSOSNIcmsParaStr(core::TfcCSOSNIcms{}));

  danfe_.SetTipoDANFE(core::TfcTipoImpressao::tiNFCe);
  EXPECT_EQ(danfe_.TipoDANFE(), core::TfcTipoImpressao::tiNFCe);
}

TEST_F(DanfeTeste, PaymentLine) {
  using core::TfcFormaPagamento;
  document::TpagCollectionItem dinheiro;
  dinheiro.tPag = TfcFormaPagamento::fpDinheiro;
  const std::string nomeDinheiro = core::FormaPagamentoParaDescricao(TfcFormaPagamento::fpDinheiro);
  // The default set is type and brand: a cash line is the name and one blank.
  EXPECT_EQ(danfe_.DescreverPagamento(dinheiro), nomeDinheiro + " ");
  danfe_.DescricaoPagamentos = {TDescricaoPagamento::icaTipo};
  EXPECT_EQ(danfe_.DescreverPagamento(dinheiro), nomeDinheiro + " ");

  document::TpagCollectionItem cartao;
  cartao.tPag = TfcFormaPagamento::fpCartaoCredito;
  cartao.tBand = core::TfcBandeiraCartao{};
  cartao.cAut = "A1B2";
  cartao.tpIntegra = core::TtpIntegra::tiPagIntegrado;
  const std::string nomeCartao = core::FormaPagamentoParaDescricao(cartao.tPag);
  const std::string bandeira = core::BandeiraCartaoParaDescricao(cartao.tBand);
  danfe_.DescricaoPagamentos = {TDescricaoPagamento::icaTipo, TDescricaoPagamento::icaBandeira,
                                TDescricaoPagamento::icaAutorizacao};
  // For an integrated card payment the line is type, brand and " - Aut: " plus the authorisation
  // code.
  EXPECT_EQ(danfe_.DescreverPagamento(cartao), nomeCartao + " " + bandeira + " - Aut: A1B2");
  // A card read from a document that named no brand shows none.
  cartao.Presencas.Marcar("tBand", document::TPresencaNoDocumento::pdAusente);
  EXPECT_EQ(danfe_.DescreverPagamento(cartao), nomeCartao + " - Aut: A1B2");
  // A non-integrated payment drops both brand and authorisation, leaving the name and a blank.
  cartao.tpIntegra = core::TtpIntegra::tiPagNaoIntegrado;
  EXPECT_EQ(danfe_.DescreverPagamento(cartao), nomeCartao + " ");
}

// Linking to a new component clears the old component's side. VincularDANFE from the component
// side does the same, and linking a second printer unlinks the first printer.
TEST_F(DanfeTeste, LinkIsKeptInBothDirections) {
  TFscNFe primeira;
  TFscNFe segunda;
  danfe_.SetFscNFe(&primeira);
  EXPECT_EQ(primeira.DANFE(), &danfe_);
  danfe_.SetFscNFe(&segunda);
  EXPECT_EQ(primeira.DANFE(), nullptr);
  EXPECT_EQ(segunda.DANFE(), &danfe_);
  EXPECT_EQ(danfe_.FscNFe(), &segunda);

  // From the component's side, and a second printer replacing the first.
  primeira.VincularDANFE(&danfe_);
  EXPECT_EQ(danfe_.FscNFe(), &primeira);
  EXPECT_EQ(segunda.DANFE(), nullptr);
  TFscNFeDANFCEClass outro;
  primeira.VincularDANFE(&outro);
  EXPECT_EQ(danfe_.FscNFe(), nullptr);
  EXPECT_EQ(outro.FscNFe(), &primeira);

  mail::TFscMail correio;
  // A component that is not a TFscNFe is rejected with this message and the existing link is kept.
  // Passing nullptr unlinks both sides.
  EXPECT_EQ(Falha([&] { outro.VincularFscNFe(&correio); }),
            "FscDANFE.NFE deve ser do tipo TFscNFe");
  EXPECT_EQ(outro.FscNFe(), &primeira);
  outro.VincularFscNFe(nullptr);
  EXPECT_EQ(primeira.DANFE(), nullptr);
}

// Destroying either partner clears the other's pointer. Destroying an unrelated NF-e component
// leaves the link intact.
TEST_F(DanfeTeste, EitherSideGoingAwayClearsTheOther) {
  TFscNFe nfe;
  {
    TFscNFeDANFCEClass temporario;
    temporario.SetFscNFe(&nfe);
    ASSERT_EQ(nfe.DANFE(), &temporario);
  }
  EXPECT_EQ(nfe.DANFE(), nullptr);
  {
    TFscNFe temporaria;
    danfe_.SetFscNFe(&temporaria);
  }
  EXPECT_EQ(danfe_.FscNFe(), nullptr);
  // Another NF-e component going away leaves the link alone.
  danfe_.SetFscNFe(&nfe);
  { TFscNFe outra; }
  EXPECT_EQ(danfe_.FscNFe(), &nfe);
}

}  // namespace
}  // namespace fiscorra::webservices
