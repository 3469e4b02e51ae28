// The invoice set: defaults of a new invoice, loading files with one and with several documents,
// generation and file names, saving, the key and business-rule checks, signing through the
// security facade with a PFX made by openssl (checked by xmlsec1 and the official schema),
// printing through the DANFE link and e-mailing through the mail link.

#include "webservices/notas/FscNFeNotasFiscais.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/FscDFeException.h"
#include "document/fcNFeW.h"
#include "core/FscDFeUtil.h"
#include "core/FscUtil.h"
#include "mail/FscMail.h"
#include "security/FscDFeSSL.h"
#include "security/FscDFeXsLibXml2.h"
#include "tests/document/AssinaturaDeTeste.h"
#include "tests/document/NotasExemplo.h"
#include "tests/security/PfxTeste.h"
#include "tests/support/TestSupport.h"
#include "tests/webservices/ConfiguracoesTeste.h"
#include "webservices/componente/FscNFe.h"
#include "webservices/impressao/FscNFeDANFEClass.h"
#include "webservices/regras/FscNFeRegrasSefaz.h"

namespace fiscorra::webservices {
namespace {

namespace fs = std::filesystem;
using core::TfcModeloDF;
using core::TfcVersaoDF;

// Records the hand-over to the mail component instead of composing a message.
class NFeComCorreio : public TFscNFe {
public:
  struct Envio {
    std::string para, assunto, xml, nomeArq;
    std::vector<std::string> anexos;
  };
  void DespacharEmail(const std::string& sPara, const std::string& sAssunto,
                      const core::TStringList*, const core::TStringList*,
                      const core::TStringList* Anexos, std::istream* StreamNFe,
                      const std::string& NomeArq, const core::TStringList*) override {
    Envio e{sPara, sAssunto, {}, NomeArq, {}};
    if (StreamNFe) e.xml.assign(std::istreambuf_iterator<char>(*StreamNFe), {});
    if (Anexos)
      for (int i = 0; i < Anexos->Count(); ++i) e.anexos.push_back((*Anexos)[i]);
    envios.push_back(e);
  }
  std::vector<Envio> envios;
};

// A printer that records what it was asked to print.
class DanfeGravador : public TFscNFeDANFCEClass {
public:
  void ImprimirDANFE(const document::TNFe* NFe) override { impressas.push_back(NFe); }
  void ImprimirDANFEPDF(const document::TNFe* NFe) override { pdfs.push_back(NFe); }
  std::vector<const document::TNFe*> impressas, pdfs;
};

class NotasTeste : public test::AmbienteConfiguracoes {
protected:
  // The base's fake back-ends stay unregistered: signing here takes the real ones.
  void SetUp() override {
    auto& a = nfe_.Configuracoes().Arquivos();
    a.SetPathSalvar((dir_ / "salvar").string());
    a.PathNFe = (dir_ / "nfe").string();
  }
  TNotasFiscais& Notas() { return nfe_.NotasFiscais(); }

  // The XML our writer makes of an example document, signed with the test key.
  static std::string Escrito(void (*exemplo)(document::TNFe&)) {
    document::TNFe nfe;
    exemplo(nfe);
    document::TNFeW w(nfe);
    w.MontarXML();
    return test::AssinarComChaveDeTeste(w.Gerador.ArquivoFormatoXML);
  }

  NotaFiscal& NotaNFe400() {
    NotaFiscal& n = Notas().Adicionar();
    test::NFe400(n.NFe());
    n.NFe().signature = core::TSignature();
    return n;
  }

  // An invoice SEFAZ authorised: signed, with its own protocol.
  NotaFiscal& NotaAutorizada() {
    NotaFiscal& n = Notas().Adicionar();
    test::NFe400(n.NFe());
    test::Protocolo(n.NFe());
    n.ProduzirXml();
    // Signed for real: the protocol names the digest of the content.
    n.LerXml(test::AssinarComChaveDeTeste(n.XmlDaNota));
    EXPECT_TRUE(n.Situacao().Autorizada()) << n.ChaveDeAcesso();
    return n;
  }

  // The message of the EFscNFeException a call raises, or "(no failure)".
  template <class F>
  static std::string Recusa(F&& chamada) {
    try {
      chamada();
    } catch (const core::EFscNFeException& e) {
      return e.Message();
    }
    return "(no failure)";
  }

  NFeComCorreio nfe_;
};

TEST_F(NotasTeste, NewInvoiceTakesTheConfigurationDefaults) {
  auto& c = nfe_.Configuracoes();
  c.Geral().SetModeloDF(TfcModeloDF::moNFCe);
  c.Geral().VersaoDF = TfcVersaoDF::ve310;
  c.Geral().FormaEmissao = core::TfcTipoEmissao::teOffLine;
  c.WebServices().Ambiente = core::TfcTipoAmbiente::taProducao;
  const NotaFiscal& sem = Notas().Adicionar();
  EXPECT_EQ(sem.NFe().Ide.modelo, 65);
  EXPECT_DOUBLE_EQ(sem.NFe().infNFe.Versao(), 3.10);
  EXPECT_EQ(sem.NFe().Ide.tpNF, core::TfcTipoNFe::tnSaida);
  EXPECT_EQ(sem.NFe().Ide.indPag, core::TfcIndicadorPagamento::ipVista);
  EXPECT_EQ(sem.NFe().Ide.verProc, "FscNFe");
  EXPECT_EQ(sem.NFe().Ide.tpAmb, core::TfcTipoAmbiente::taProducao);
  EXPECT_EQ(sem.NFe().Ide.tpEmis, core::TfcTipoEmissao::teOffLine);
  EXPECT_EQ(sem.NFe().Emit.EnderEmit.nro, "SEM NUMERO");
  EXPECT_EQ(sem.NFe().Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(sem.NFe().Dest.EnderDest.xPais, "BRASIL");
  EXPECT_TRUE(sem.XmlDaNota.empty() && sem.ArquivoDaNota.empty());

  DanfeGravador danfe;
  danfe.SetTipoDANFE(core::TfcTipoImpressao::tiNFCe);
  nfe_.VincularDANFE(&danfe);
  EXPECT_EQ(Notas().Adicionar().NFe().Ide.tpImp, core::TfcTipoImpressao::tiNFCe);
  EXPECT_EQ(Notas().Count(), 2);
  Notas().Clear();
  EXPECT_EQ(Notas().Count(), 0);
  EXPECT_THROW(Notas().ObterNota(0), core::Exception);
}

TEST_F(NotasTeste, SetNeedsAnNFeComponentAsOwner) {
  mail::TFscMail outro;
  try {
    TNotasFiscais n(&outro);
    FAIL() << "no failure";
  } catch (const core::EFscNFeException& e) {
    EXPECT_EQ(e.Message(), "AOwner deve ser do tipo TFscNFe");
  }
  EXPECT_EQ(TNotasFiscais(static_cast<core::TFscComponent*>(&nfe_)).Count(), 0);
}

TEST_F(NotasTeste, LoadsEachFixtureFileAsOneInvoiceWithItsFile) {
  // The three processed samples hold a protocol, but their content does not match their
  // signature (it was edited after signing): none of them reads authorised, and each says why.
  struct Caso {
    const char* arquivo;
    int modelo, nNF, cStat;
  };
  for (const Caso& c : {Caso{"leitor-nfe-200-proc.xml", 55, 0, 0},
                        Caso{"leitor-nfe-310-proc.xml", 55, 0, 0},
                        Caso{"leitor-nfe-400-proc.xml", 55, 1234, 0},
                        Caso{"leitor-nfce-310.xml", 65, 99, 0},
                        Caso{"leitor-nfce-400.xml", 65, 777, 0}}) {
    SCOPED_TRACE(c.arquivo);
    Notas().Clear();
    const std::string nome = (test::DataDir("document") / c.arquivo).string();
    ASSERT_TRUE(Notas().CarregarArquivo(nome));
    ASSERT_EQ(Notas().Count(), 1);
    const NotaFiscal& n = Notas().ObterNota(0);
    EXPECT_EQ(n.ArquivoDaNota, nome);
    EXPECT_EQ(n.NFe().Ide.modelo, c.modelo);
    if (c.nNF) {
      EXPECT_EQ(n.NFe().Ide.nNF, c.nNF);
    }
    EXPECT_EQ(n.StatusDoProtocolo(), c.cStat);
    EXPECT_EQ(n.AceitaPelaSefaz(), c.cStat == 100);
    EXPECT_EQ(n.TratadaPelaSefaz(), c.cStat == 100);
    EXPECT_EQ(n.ChaveDeAcesso().size(), 44u);
    EXPECT_EQ(n.XmlDaNota.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_EQ(n.XmlComAssinatura(), n.XmlDaNota);  // every fixture is signed
    EXPECT_FALSE(n.Assinatura().Valida);
    if (n.NFe().procNFe.cStat == 100) {
      EXPECT_EQ(n.Situacao().Recusa.rfind("assinatura inválida", 0), 0u) << n.Situacao().Recusa;
    }
  }
  // Entities are decoded once: "&amp;" in the file is "&" in the model.
  Notas().Clear();
  Notas().CarregarArquivo((test::DataDir("document") / "leitor-nfe-400-proc.xml").string());
  EXPECT_EQ(Notas().ObterNota(0).NFe().Ide.natOp, "Venda de mercadoria & serviço");
  EXPECT_NE(Notas().ObterNota(0).Situacao().Recusa.find("foi alterado depois de assinado"),
            std::string::npos);
}

TEST_F(NotasTeste, FileWithSeveralDocumentsAddsOneInvoiceEach) {
  const std::string nfe = Escrito(test::NFe400);
  const std::string nfce = Escrito(test::NFCe400);
  const std::string proc = Escrito([](document::TNFe& n) {
    test::NFe400(n);
    n.Ide.nNF = 605;
    test::Protocolo(n);
  });
  ASSERT_NE(proc.find("</nfeProc>"), std::string::npos);
  const fs::path arquivo = dir_ / "lote.xml";
  test::GravarArquivo(arquivo, nfe + "\r\n" + nfce + "\n  " + proc + "\r\n");

  ASSERT_TRUE(Notas().CarregarArquivo(arquivo.string()));
  ASSERT_EQ(Notas().Count(), 3);
  const int esperados[][2] = {{55, 604}, {65, 604}, {55, 605}};
  for (int i = 0; i < 3; ++i) {
    const NotaFiscal& n = Notas().ObterNota(i);
    EXPECT_EQ(n.ArquivoDaNota, arquivo.string()) << i;
    EXPECT_EQ(n.NFe().Ide.modelo, esperados[i][0]) << i;
    EXPECT_EQ(n.NFe().Ide.nNF, esperados[i][1]) << i;
  }
  EXPECT_FALSE(Notas().ObterNota(0).AceitaPelaSefaz());
  EXPECT_TRUE(Notas().ObterNota(2).AceitaPelaSefaz());
  EXPECT_EQ(Notas().ObterNota(2).NFe().procNFe.nProt, "135190000000001");

  // An NFe followed by an nfeProc stays two invoices: the protocol of the second never lands
  // on the first.
  Notas().Clear();
  ASSERT_TRUE(Notas().CarregarTexto(nfe + proc));
  ASSERT_EQ(Notas().Count(), 2);
  EXPECT_EQ(Notas().ObterNota(0).StatusDoProtocolo(), 0);
  EXPECT_EQ(Notas().ObterNota(0).NFe().Ide.nNF, 604);
  EXPECT_EQ(Notas().ObterNota(1).StatusDoProtocolo(), 100);

  // A second file without any document adds nothing to a filled set.
  const fs::path vazio = dir_ / "vazio.xml";
  test::GravarArquivo(vazio, "<?xml version=\"1.0\"?><outro><NFe/></outro>");
  EXPECT_FALSE(Notas().CarregarArquivo(vazio.string()));
  EXPECT_EQ(Notas().Count(), 2);
  EXPECT_THROW(Notas().CarregarArquivo((dir_ / "nao-existe.xml").string()), core::Exception);
}

// The set keeps one loaded document's model at a time: the others are read again from their
// texts when asked for, with every field as before, while a model a caller changed (or may
// change) stays with its invoice.
TEST_F(NotasTeste, LoadedModelsAreReadAgainAndChangedOnesKept) {
  const auto arquivo = [](const char* nome) { return (test::DataDir("document") / nome).string(); };
  // What our writer makes of a model, every field in it (written from a copy: the writer sets
  // the key into the model it writes).
  const auto escrito = [](const document::TNFe& nfe) {
    document::TNFe copia = nfe;
    document::TNFeW w(copia);
    w.MontarXML();
    return w.Gerador.ArquivoFormatoXML;
  };
  ASSERT_TRUE(Notas().CarregarArquivo(arquivo("leitor-nfe-400-proc.xml")));
  ASSERT_TRUE(Notas().CarregarArquivo(arquivo("leitor-nfce-400.xml")));
  NotaFiscal& primeira = Notas().ObterNota(0);
  NotaFiscal& segunda = Notas().ObterNota(1);
  const std::string chave = primeira.ChaveDeAcesso();
  const std::string comoLida = escrito(std::as_const(primeira).NFe());
  const std::string segundaLida = escrito(std::as_const(segunda).NFe());
  const document::TSituacaoNFe situacao = primeira.Situacao();
  ASSERT_FALSE(situacao.Recusa.empty());  // a protocol, over a content edited after signing

  ASSERT_TRUE(Notas().CarregarArquivo(arquivo("leitor-nfce-310.xml")));
  EXPECT_EQ(primeira.ChaveDeAcesso(), chave);
  EXPECT_EQ(primeira.Situacao().Recusa, situacao.Recusa);
  EXPECT_EQ(primeira.Situacao().cStat, situacao.cStat);
  EXPECT_TRUE(primeira.TemProtocolo());
  EXPECT_EQ(escrito(std::as_const(primeira).NFe()), comoLida);
  EXPECT_EQ(escrito(std::as_const(segunda).NFe()), segundaLida);
  // The defaults of a new invoice hold where the text is silent, as at the load.
  EXPECT_EQ(std::as_const(segunda).NFe().Emit.EnderEmit.cPais, 1058);

  primeira.NFe().Ide.natOp = "Alterada pelo operador";
  ASSERT_TRUE(Notas().CarregarTexto(Escrito(test::NFCe400)));
  EXPECT_EQ(std::as_const(primeira).NFe().Ide.natOp, "Alterada pelo operador");

  // A new text given to an invoice leaves its model as it was, even one let go before.
  ASSERT_TRUE(Notas().CarregarTexto(Escrito(test::NFe400)));
  segunda.AtribuirXml(Escrito(test::NFe400));
  ASSERT_TRUE(Notas().CarregarTexto(Escrito(test::NFCe400)));
  EXPECT_NE(segunda.XmlDaNota.find("<nNF>604</nNF>"), std::string::npos);
  EXPECT_EQ(std::as_const(segunda).NFe().Ide.nNF, 777);
  EXPECT_EQ(escrito(std::as_const(segunda).NFe()), segundaLida);
}

TEST_F(NotasTeste, MalformedPieceRaisesAndKeepsWhatWasRead) {
  const std::string nfe = Escrito(test::NFe400);
  EXPECT_THROW(Notas().CarregarTexto(nfe + "<NFe><infNFe><ide/></infNFe></NFe>"), core::Exception);
  ASSERT_EQ(Notas().Count(), 1);  // the good invoice; the failing piece leaves nothing
  EXPECT_EQ(Notas().ObterNota(0).NFe().Ide.nNF, 604);
}

// A text given up to the set loads as a copied one does, and its last document takes it
// instead of a copy; a text of which no document was loaded is left as it was given (the
// caller still reads it: a voiding, a damaged file), also when the set converted it to read it.
TEST_F(NotasTeste, ACededTextLoadsAsACopiedOneAndIsKeptWhenNoDocumentTookIt) {
  const std::string proc = test::LerArquivo(test::DataDir("document") / "leitor-nfe-400-proc.xml");
  ASSERT_EQ(proc.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  const std::string utf16 = test::Utf16LE(proc);  // the fixture has no character beyond U+FFFF
  const struct {
    const char* nome;
    std::string texto;
    int notas;    // invoices it loads; -1: it raises
    bool tomado;  // its last document takes the text
  } casos[] = {
      {"an nfeProc with its own declaration", proc, 1, true},
      {"an nfeProc without a declaration", proc.substr(proc.find("<nfeProc")), 1, false},
      {"two documents", Escrito(test::NFe400) + proc.substr(proc.find("<nfeProc")), 2, true},
      {"UTF-16", utf16, 1, false},
      {"no document", "<?xml version=\"1.0\"?><outro><NFe/></outro>", 0, false},
      {"not well-formed", proc.substr(0, proc.size() / 2), -1, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Notas().Clear();
    std::vector<std::string> copiados;
    if (c.notas >= 0) {
      EXPECT_EQ(Notas().CarregarTexto(c.texto), c.notas > 0);
      for (int i = 0; i < Notas().Count(); ++i) copiados.push_back(Notas().ObterNota(i).XmlDaNota);
      Notas().Clear();
    }
    std::string cedido = c.texto;
    if (c.notas < 0) {
      EXPECT_THROW(Notas().CarregarTextoCedido(cedido), core::Exception);
    } else {
      EXPECT_EQ(Notas().CarregarTextoCedido(cedido), c.notas > 0);
    }
    ASSERT_EQ(Notas().Count(), std::max(c.notas, 0));
    for (int i = 0; i < Notas().Count(); ++i)
      EXPECT_EQ(Notas().ObterNota(i).XmlDaNota, copiados[static_cast<std::size_t>(i)]) << i;
    if (c.tomado)
      EXPECT_TRUE(cedido.empty());
    else
      EXPECT_EQ(cedido, c.texto);
  }
}

// Texts that end a document they never began: nothing is added, and the set holds only what
// was read before.
TEST_F(NotasTeste, TextsThatHoldNoDocumentAddNoInvoice) {
  for (const char* fixture : {"fuzz-so-fim-de-nfe.xml", "fuzz-fim-de-nfe-e-lixo.xml"}) {
    SCOPED_TRACE(fixture);
    const std::string texto = test::LerArquivo(test::DataDir("webservices") / fixture);
    try {
      EXPECT_FALSE(Notas().CarregarTexto(texto));
    } catch (const core::Exception&) {
    }
    EXPECT_EQ(Notas().Count(), 0);
  }
}

// A document that is not well-formed XML (cut short, its NFe never closed, a stray end tag
// from a hand edit) yields no invoice: a lenient reading could take its protocol for the
// document's, or close the document early. The error names the file and the place; the set
// keeps what it held, and the file is left as it was.
TEST_F(NotasTeste, ADocumentThatIsNotWellFormedYieldsNoInvoice) {
  const std::string original =
      test::LerArquivo(test::DataDir("document") / "leitor-nfe-400-proc.xml");
  ASSERT_NE(original.find("</NFe>"), std::string::npos);
  ASSERT_NE(original.find("Pedido 9"), std::string::npos);
  const auto semFimDaNFe = [&] {
    std::string t = original;
    return t.erase(t.find("</NFe>"), 6);
  };
  const auto comFimSolto = [&] {
    std::string t = original;
    return t.insert(t.find("Pedido 9"), "</b>");
  };
  const struct {
    const char* caso;
    std::string texto;
  } casos[] = {
      {"NFe never closed, protocol after it", semFimDaNFe()},
      {"cut in the middle of the protocol", original.substr(0, original.find("<digVal>"))},
      {"cut just before the end of nfeProc", original.substr(0, original.rfind("</nfeProc>"))},
      {"stray end tag inside the document", comFimSolto()},
  };
  ASSERT_TRUE(Notas().CarregarTexto(Escrito(test::NFCe400)));
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const fs::path arquivo = dir_ / "danificado.xml";
    test::GravarArquivo(arquivo, c.texto);
    try {
      Notas().CarregarArquivo(arquivo.string());
      ADD_FAILURE() << "loaded";
    } catch (const core::Exception& e) {
      const std::string msg = e.Message();
      EXPECT_NE(msg.find(arquivo.string()), std::string::npos) << msg;
      EXPECT_NE(msg.find("XML mal formado na linha "), std::string::npos) << msg;
      EXPECT_NE(msg.find(", coluna "), std::string::npos) << msg;
    }
    EXPECT_EQ(Notas().Count(), 1);
    EXPECT_THROW(Notas().CarregarTexto(c.texto), core::Exception);
    EXPECT_EQ(Notas().Count(), 1);
    EXPECT_EQ(test::LerArquivo(arquivo), c.texto);
  }
  // The place is the line and column in the whole text, also for a later document of a text
  // that holds several.
  const std::string nfce = Escrito(test::NFCe400);
  const std::string texto = nfce + "\n\n<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><a></b></NFe>";
  try {
    Notas().CarregarTexto(texto);
    ADD_FAILURE() << "loaded";
  } catch (const core::Exception& e) {
    const int linhas = static_cast<int>(std::count(nfce.begin(), nfce.end(), '\n'));
    EXPECT_NE(e.Message().find("na linha " + std::to_string(linhas + 3) + ", coluna "),
              std::string::npos)
        << e.Message();
  }
  EXPECT_EQ(Notas().Count(), 1);
}

// What stands before a container's start is carried into the documents taken out of it only
// when it declares a type (for the reader to refuse); a declaration further on is not the
// prolog's, and the document keeps no stray text in front of its element.
TEST_F(NotasTeste, ADeclarationAfterTheFirstElementLeavesTheDocumentsWithoutThePrologText) {
  std::string nfe = Escrito(test::NFe400);
  nfe = nfe.substr(nfe.find("<NFe"), nfe.rfind("</NFe>") + 6 - nfe.find("<NFe"));
  const std::string texto =
      "restos de outro arquivo\n<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
      "versao=\"4.00\"><idLote>1</idLote><indSinc>0</indSinc>" +
      nfe + "</enviNFe>\n<!ELEMENT x ANY>";
  ASSERT_TRUE(Notas().CarregarTexto(texto));
  ASSERT_EQ(Notas().Count(), 1);
  EXPECT_EQ(Notas().ObterNota(0).XmlDaNota, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + nfe);
}

TEST_F(NotasTeste, WriterAlertsAreKeptOneALine) {
  NotaFiscal& n = NotaNFe400();
  n.NFe().Ide.natOp.clear();
  n.NFe().Emit.xNome.clear();
  n.ProduzirXml();
  core::TStringList linhas;
  linhas.SetText(n.AlertasDoGerador);
  EXPECT_GE(linhas.Count(), 2) << n.AlertasDoGerador;
  EXPECT_NE(n.AlertasDoGerador.find("natOp"), std::string::npos) << n.AlertasDoGerador;
  n.NFe().Ide.natOp = "Venda";
  n.NFe().Emit.xNome = "Empresa";
  n.ProduzirXml();
  EXPECT_EQ(n.AlertasDoGerador, "");
}

TEST_F(NotasTeste, LoadingWithGenerationRewritesTheXml) {
  const std::string nfe = Escrito(test::NFe400);
  ASSERT_TRUE(Notas().CarregarTexto(nfe, true));
  const NotaFiscal& n = Notas().ObterNota(0);
  EXPECT_NE(n.XmlDaNota.find("<verProc>Fiscorra 1.0</verProc>"), std::string::npos);
  EXPECT_EQ(n.AlertasDoGerador, "");
}

TEST_F(NotasTeste, EscapedMarkupInAFieldStaysText) {
  // "&lt;/infNFe&gt;" must not become a closing tag before the reader cuts its groups.
  NotaFiscal& n = NotaNFe400();
  n.NFe().Det.ObterItem(0).Prod.xProd = "CAIXA </infNFe> &lt; 10";
  n.NFe().InfAdic.infCpl = "Pedido <123> & cia";
  n.ProduzirXml();
  ASSERT_NE(n.XmlDaNota.find("CAIXA &lt;/infNFe&gt; &amp;lt; 10"), std::string::npos)
      << n.XmlDaNota;
  const std::string xml = n.XmlDaNota;
  Notas().Clear();
  ASSERT_TRUE(Notas().CarregarTexto(xml));
  const NotaFiscal& lida = Notas().ObterNota(0);
  EXPECT_EQ(lida.NFe().Det.ObterItem(0).Prod.xProd, "CAIXA </infNFe> &lt; 10");
  EXPECT_EQ(lida.NFe().InfAdic.infCpl, "Pedido <123> & cia");
  EXPECT_EQ(lida.NFe().Total.ICMSTot.vNF, core::Currency(100));
}

TEST_F(NotasTeste, GenerationWithANewKeyRenamesTheFileInItsFolder) {
  NotaFiscal& n = NotaNFe400();
  n.ProduzirXml();
  const std::string chave = n.ChaveDeAcesso();
  ASSERT_EQ(chave.size(), 44u);
  EXPECT_EQ(n.NomeDoArquivo(), chave + "-nfe.xml");
  EXPECT_TRUE(n.ConferirChave());
  EXPECT_TRUE(n.XmlComAssinatura().empty());

  n.ArquivoDaNota = (dir_ / "guardadas" / "qualquer.xml").string();
  n.ProduzirXml();  // same key: the file name stays
  EXPECT_EQ(n.ArquivoDaNota, (dir_ / "guardadas" / "qualquer.xml").string());
  n.NFe().Ide.nNF = 605;
  n.ProduzirXml();
  EXPECT_NE(n.ChaveDeAcesso(), chave);
  EXPECT_EQ(n.ArquivoDaNota, (dir_ / "guardadas" / (n.ChaveDeAcesso() + "-nfe.xml")).string());

  // The key check looks at each part; only the month differing is enough.
  n.NFe().Ide.dEmi = core::CodificarDataHora(2019, 6, 10, 14, 30, 0);
  EXPECT_FALSE(n.ConferirChave());
}

TEST_F(NotasTeste, FileNamesAndTheMissingKey) {
  NotaFiscal& n = NotaNFe400();
  try {
    n.NomeDoArquivo();
    FAIL() << "no failure";
  } catch (const core::EFscNFeException& e) {
    EXPECT_EQ(e.Message(), "ID Inválido. Impossível Salvar XML");
  }
  n.ProduzirXml();
  const std::string padrao = n.ChaveDeAcesso() + "-nfe.xml";
  const std::string pastaNota = (dir_ / "nfe").string() + "/";
  struct Caso {
    std::string nome, pasta, esperado;
  };
  for (const Caso& c : {Caso{"/tmp/x/a.xml", "/outra", "/tmp/x/a.xml"},
                        Caso{"sub/a.xml", "", "sub/a.xml"},
                        Caso{"a.xml", "/outra", "/outra/a.xml"},
                        Caso{"a.xml", "/outra/", "/outra/a.xml"},
                        Caso{"", "/outra", "/outra/" + padrao},
                        Caso{"", "", pastaNota + padrao}})
    EXPECT_EQ(n.CaminhoDoArquivo(c.nome, c.pasta), c.esperado) << c.nome << " | " << c.pasta;
  EXPECT_EQ(n.PastaDoArquivo(), pastaNota);
}

TEST_F(NotasTeste, SavesUnderTheStandardNameAndFolders) {
  auto& a = nfe_.Configuracoes().Arquivos();
  a.SepararPorCNPJ = true;
  a.SepararPorModelo = true;
  NotaFiscal& n = NotaNFe400();
  ASSERT_TRUE(n.GuardarXml());  // generates first
  const fs::path esperado = dir_ / "nfe" / "78393592000146" / "NFe" / (n.ChaveDeAcesso() + "-nfe.xml");
  EXPECT_EQ(n.ArquivoDaNota, esperado.string());
  ASSERT_TRUE(fs::exists(esperado));
  const std::string gravado = test::LerArquivo(esperado);
  EXPECT_EQ(gravado.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe", 0), 0u) << gravado;

  // Saved and loaded back: same key, same document.
  Notas().Clear();
  ASSERT_TRUE(Notas().CarregarArquivo(esperado.string()));
  EXPECT_EQ(Notas().ObterNota(0).NFe().Ide.nNF, 604);
  EXPECT_TRUE(Notas().ObterNota(0).ConferirChave());

  // A name with its own folder is saved there.
  NotaFiscal& outra = NotaNFe400();
  ASSERT_TRUE(outra.GuardarXml((dir_ / "meu" / "nota.xml").string(), "/ignorada"));
  EXPECT_TRUE(fs::exists(dir_ / "meu" / "nota.xml"));

  std::stringstream fluxo("lixo anterior que deve sumir");
  EXPECT_TRUE(outra.EscreverNoFluxo(fluxo));
  EXPECT_EQ(fluxo.str(), outra.XmlDaNota);
}

TEST_F(NotasTeste, RuleCheckKeepsItsResultText) {
  NotaFiscal& n = NotaNFe400();
  n.ProduzirXml();
  n.NFe().Ide.dEmi = core::CodificarDataHora(2030, 1, 1, 0, 0, 0);  // after the clock's "now"
  std::string erros;
  const bool esperado = ConferirRegrasSefaz(n.NFe(), nfe_.Configuracoes(), erros);
  EXPECT_FALSE(esperado);
  EXPECT_EQ(n.ConferirRegrasSefaz(), esperado);
  EXPECT_EQ(n.ErrosDeRegras, erros);
  EXPECT_NE(n.ErrosDeRegras.find("Erro(s) nas Regras de negócios da nota: "), std::string::npos);
}

TEST_F(NotasTeste, PrintingGoesThroughTheDanfeLink) {
  NotaFiscal& n = NotaAutorizada();
  try {
    n.EmitirDANFE();
    FAIL() << "no failure";
  } catch (const core::EFscNFeException& e) {
    EXPECT_EQ(e.Message(), "Componente DANFE não associado.");
  }
  DanfeGravador danfe;
  danfe.SetFscNFe(&nfe_);
  n.EmitirDANFE();
  ASSERT_EQ(danfe.impressas.size(), 1u);
  EXPECT_EQ(danfe.impressas[0], &n.NFe());
}

// What reaches a customer as a sale must be a sale SEFAZ holds: a document without its own
// protocol, with another key's or another content's protocol, cancelled or denied is refused
// with a text saying why, and nothing is printed or sent. A document issued in a contingency
// that is printed before its authorisation may still be printed (not e-mailed).
TEST_F(NotasTeste, CancelledOrUnauthorisedDocumentsAreNeitherPrintedNorEmailed) {
  DanfeGravador danfe;
  danfe.SetFscNFe(&nfe_);
  mail::TFscMail correio;
  nfe_.VincularMAIL(&correio);
  const auto OutraChave = [] {
    return core::MontarChaveAcesso(35, "78393592000146", 1, core::CodificarData(2019, 5, 1), 9, 1,
                                   12345678, 55);
  };
  // The expected texts name the document's key as {K}.
  const auto comChave = [](std::string t, const std::string& chave) {
    const std::size_t p = t.find("{K}");
    return p == std::string::npos ? t : t.replace(p, 3, chave);
  };
  const auto cancelamento = [](const std::string& chave, const std::string& tipo) {
    return document::TRegistroDeEvento{chave, tipo, 135, "135190000099999", 0,
                                       "Evento registrado e vinculado a NF-e", std::nullopt};
  };
  const struct {
    const char* nome;
    std::function<void(NotaFiscal&)> preparar;
    std::string impressa, email;  // the start of the refusal; empty: allowed
  } casos[] = {
      {"autorizada", [](NotaFiscal&) {}, "", ""},
      {"sem protocolo",
       [](NotaFiscal& n) { n.NFe().procNFe = document::TProcNFe(); },
       "A NF-e {K} não está autorizada pela SEFAZ: não "
       "há protocolo de autorização desta nota. Ela não pode ser impressa.",
       "A NF-e {K} não está autorizada pela SEFAZ: não "
       "há protocolo de autorização desta nota. Ela não pode ser enviada por e-mail."},
      {"protocolo de outra chave",
       [&](NotaFiscal& n) { n.NFe().procNFe.chNFe = OutraChave(); },
       "A NF-e {K} não está autorizada", "A NF-e"},
      {"protocolo de outro conteudo",
       [](NotaFiscal& n) { n.NFe().procNFe.digVal = "AAAAAAAAAAAAAAAAAAAAAAAAAAA="; },
       "A NF-e {K} não está autorizada", "A NF-e"},
      {"digest em outra caixa",
       [](NotaFiscal& n) { n.NFe().procNFe.digVal = core::MaiusculasAscii(n.NFe().procNFe.digVal); },
       "A NF-e {K} não está autorizada", "A NF-e"},
      {"cancelada por evento",
       [&](NotaFiscal& n) { n.RegistrarEvento(cancelamento(n.ChaveDeAcesso(), "110111")); },
       "A NF-e {K} está cancelada (Evento registrado e "
       "vinculado a NF-e, protocolo 135190000099999) e não pode ser impressa como documento de "
       "venda.",
       "A NF-e {K} está cancelada (Evento registrado e "
       "vinculado a NF-e, protocolo 135190000099999) e não pode ser enviada por e-mail como "
       "documento de venda."},
      {"cancelada por substituicao",
       [&](NotaFiscal& n) { n.RegistrarEvento(cancelamento(n.ChaveDeAcesso(), "110112")); },
       "A NF-e {K} está cancelada", "A NF-e"},
      {"cancelamento de outra chave (ignorado)",
       [&](NotaFiscal& n) { n.RegistrarEvento(cancelamento(OutraChave(), "110111")); }, "",
       ""},
      {"carta de correcao (nao cancela)",
       [&](NotaFiscal& n) { n.RegistrarEvento(cancelamento(n.ChaveDeAcesso(), "110110")); }, "",
       ""},
      {"uso denegado",
       [](NotaFiscal& n) {
         n.NFe().procNFe.cStat = 302;
         n.NFe().procNFe.xMotivo = "Uso Denegado";
       },
       "A NF-e {K} teve o uso denegado pela SEFAZ (Uso "
       "Denegado, protocolo 135190000000001) e não pode ser impressa.",
       "A NF-e"},
      {"contingencia FS-DA sem protocolo",
       [](NotaFiscal& n) {
         n.NFe().procNFe = document::TProcNFe();
         n.NFe().Ide.tpEmis = core::TfcTipoEmissao::teFSDA;
       },
       "", "A NF-e"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Notas().Clear();
    danfe.impressas.clear();
    nfe_.envios.clear();
    NotaFiscal& n = NotaAutorizada();
    c.preparar(n);
    const std::string impressa = Recusa([&] { n.EmitirDANFE(); });
    const std::string email = Recusa([&] { n.DespacharPorEmail("a@b.c", "Nota", nullptr, false); });
    if (c.impressa.empty()) {
      EXPECT_EQ(impressa, "(no failure)");
      EXPECT_EQ(danfe.impressas.size(), 1u);
    } else {
      EXPECT_EQ(impressa.rfind(comChave(c.impressa, n.ChaveDeAcesso()), 0), 0u) << impressa;
      EXPECT_TRUE(danfe.impressas.empty());
    }
    if (c.email.empty()) {
      EXPECT_EQ(email, "(no failure)");
      EXPECT_EQ(nfe_.envios.size(), 1u);
    } else {
      EXPECT_EQ(email.rfind(comChave(c.email, n.ChaveDeAcesso()), 0), 0u) << email;
      EXPECT_TRUE(nfe_.envios.empty());
    }
  }
}

TEST_F(NotasTeste, EmailCarriesTheXmlAndThePdfWhenAsked) {
  NotaFiscal& n = NotaAutorizada();
  try {
    n.DespacharPorEmail("a@b.c", "Nota");
    FAIL() << "no failure";
  } catch (const core::EFscNFeException& e) {
    EXPECT_EQ(e.Message(), "Componente FscMail não associado");
  }
  mail::TFscMail correio;
  nfe_.VincularMAIL(&correio);
  core::TStringList extras;
  extras.Add("/tmp/extra.txt");

  // Without the PDF flag only the XML stream (and the extra attachments) go.
  n.DespacharPorEmail("a@b.c", "Nota", nullptr, false, nullptr, &extras);
  ASSERT_EQ(nfe_.envios.size(), 1u);
  const std::string nomeXml = n.ChaveDeAcesso() + "-nfe.xml";
  EXPECT_EQ(nfe_.envios[0].nomeArq, nomeXml);
  EXPECT_EQ(nfe_.envios[0].xml, n.XmlDaNota);
  EXPECT_EQ(nfe_.envios[0].anexos, std::vector<std::string>{"/tmp/extra.txt"});

  // With the flag but no printer: no PDF and no message.
  n.DespacharPorEmail("a@b.c", "Nota", nullptr, true);
  EXPECT_TRUE(nfe_.envios.at(1).anexos.empty());

  // With a printer the PDF is made and attached by the key's name in the PDF folder, whatever
  // name the printer gives its document.
  DanfeGravador danfe;
  danfe.SetPathPDF((dir_ / "pdf").string());
  danfe.NomeDocumento = "outro-nome";
  nfe_.VincularDANFE(&danfe);
  n.DespacharPorEmail("a@b.c", "Nota", nullptr, true, nullptr, &extras);
  ASSERT_EQ(danfe.pdfs.size(), 1u);
  EXPECT_EQ(danfe.pdfs[0], &n.NFe());
  EXPECT_EQ(nfe_.envios.at(2).anexos,
            (std::vector<std::string>{"/tmp/extra.txt", (dir_ / "pdf").string() + "/" +
                                                            n.ChaveDeAcesso() + "-nfe.pdf"}));
  EXPECT_EQ(extras.Count(), 1);  // the caller's list is left alone
}

// --- Signing through the facade with a real PFX ---------------------------------------------------

class AssinaturaTeste : public NotasTeste {
protected:
  void SetUp() override {
    NotasTeste::SetUp();
    FSC_REQUIRE_TOOL("openssl");
    std::string saida;
    ASSERT_EQ(test::RunCommand(
                  "(cd " + test::Aspas(dir_.path().string()) +
                      " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "
                      "'/CN=EMPRESA TESTE:78393592000146' -keyout chave.pem -out cert.pem && "
                      "openssl pkcs12 -export -in cert.pem -inkey chave.pem -out cert.pfx "
                      "-passout pass:1234)",
                  &saida),
              0)
        << saida;
    auto& c = nfe_.Configuracoes();
    c.Geral().SetSSLCryptLib(core::TSSLCryptLib::cryOpenSSL);
    c.Geral().SetSSLXmlSignLib(core::TSSLXmlSignLib::xsLibXml2);
    c.Certificados().SetDadosPFX(test::LerArquivo(dir_ / "cert.pfx"));
    c.Certificados().SetSenha("1234");
  }

  void ConferirAssinatura(const std::string& xml) {
    FSC_REQUIRE_TOOL("xmlsec1");
    const auto arquivo = dir_ / "assinada.xml";
    test::GravarArquivo(arquivo, xml);
    std::string saida;
    EXPECT_EQ(test::RunCommand("xmlsec1 --verify --pubkey-cert-pem " +
                                   test::Aspas((dir_ / "cert.pem").string()) +
                                   " --id-attr:Id infNFe " + test::Aspas(arquivo.string()),
                               &saida),
              0)
        << saida << xml;
  }
};

TEST_F(AssinaturaTeste, SignedNFeVerifiesAndIsSavedUnderItsKey) {
  if (IsSkipped() || HasFatalFailure()) return;
  NotaFiscal& n = NotaNFe400();
  const std::string xml = n.XmlAtual();  // signs
  ASSERT_FALSE(xml.empty());
  EXPECT_EQ(xml, n.XmlDaNota);
  EXPECT_EQ(n.NFe().signature.URI, "#" + n.NFe().infNFe.ID);
  EXPECT_FALSE(n.NFe().signature.DigestValue.empty());
  EXPECT_FALSE(n.NFe().signature.SignatureValue.empty());
  EXPECT_FALSE(n.NFe().signature.X509Certificate.empty());
  ConferirAssinatura(xml);

  // Saving is on for unprocessed invoices: the signed file lands in the invoice folder, while
  // ArquivoDaNota stays empty.
  const fs::path salvo = dir_ / "nfe" / (n.ChaveDeAcesso() + "-nfe.xml");
  ASSERT_TRUE(fs::exists(salvo));
  EXPECT_EQ(test::LerArquivo(salvo), xml);
  EXPECT_TRUE(n.ArquivoDaNota.empty());

  if (fs::exists(test::SharedDir() / "schemas/PL_009_V4/nfe_v4.00.xsd") &&
      test::TemPrograma("xmllint")) {
    std::string saida;
    EXPECT_EQ(test::RunCommand("xmllint --noout --nonet --schema " +
                                   test::Aspas((test::SharedDir() /
                                                "schemas/PL_009_V4/nfe_v4.00.xsd").string()) +
                                   " " + test::Aspas(salvo.string()),
                               &saida),
              0)
        << saida;
  }

  // The signed text read back keeps its signature.
  const std::string digest = n.NFe().signature.DigestValue;
  Notas().Clear();
  ASSERT_TRUE(Notas().CarregarArquivo(salvo.string()));
  EXPECT_EQ(Notas().ObterNota(0).NFe().signature.DigestValue, digest);
  EXPECT_FALSE(Notas().ObterNota(0).XmlComAssinatura().empty());
}

// The writer's text is signed without a tree, into the very bytes the tree's road gives (what
// every earlier signature of the program looks like), and xmlsec1 verifies them; documents of
// other programs too. What the road without a tree does not take on goes through the tree.
TEST_F(AssinaturaTeste, SignedWithoutATreeAsThroughIt) {
  if (IsSkipped() || HasFatalFailure()) return;
  FSC_REQUIRE_TOOL("xmlsec1");
  auto& xs = dynamic_cast<security::TDFeSSLXmlSignLibXml2&>(nfe_.SSL()->SSLXmlSignClass());
  const auto escrita = [&](void (*preencher)(document::TNFe&), int itens, const std::string& texto) {
    NotaFiscal& n = Notas().Adicionar();
    preencher(n.NFe());
    for (int i = 1; i < itens; ++i) test::ItemProduto(n.NFe()).Prod.xProd = texto + " " + std::to_string(i);
    n.NFe().InfAdic.infCpl = texto;
    n.NFe().Emit.CNPJCPF = "78393592000146";
    n.NFe().signature = core::TSignature();  // as a document is before its first signing
    return core::GarantirXmlUTF8(n.ProduzirXml());
  };
  const auto semAssinatura = [](std::string x) {
    const std::size_t i = x.find("<Signature"), f = x.find("</Signature>");
    if (i != std::string::npos) x.erase(i, f + 12 - i);
    return x;
  };
  const std::string dados = test::DataDir("document").string() + "/";
  const std::vector<std::string> documentos = {
      escrita(test::NFe400, 1, "Simples"),
      escrita(test::NFCe400, 12, "A & B <C> \"D\" 'E' \xC3\xA7\xC3\xA3o"),
      escrita(test::NFeRica400, 3, "Linha 1\r\nLinha 2   com   brancos"),
      escrita(test::NFe310Servico, 2, "Servi\xC3\xA7o > 100%"),
      // Its attributes in double quotes: the Id is looked for so.
      semAssinatura([&] {
        std::string x = test::LerArquivo(dados + "leitor-nfce-400.xml");
        std::replace(x.begin(), x.end(), '\'', '"');
        return x;
      }()),
      semAssinatura(test::LerArquivo(dados + "leitor-nfce-310.xml")),
      semAssinatura(test::LerArquivo(dados + "leitor-nfe-400-proc.xml")),
  };
  for (const std::string& xml : documentos) {
    SCOPED_TRACE(xml.substr(0, 160));
    const std::optional<std::string> direto = xs.AssinarSemArvore(xml, "");
    ASSERT_TRUE(direto.has_value());
    EXPECT_EQ(*direto, xs.AssinarPelaArvore(xml, "infNFe", "", "", "", ""));
    EXPECT_EQ(nfe_.SSL()->Assinar(xml, "NFe", "infNFe"), *direto);
    ConferirAssinatura(*direto);
  }
  // Through the tree: a comment before the document, a signature to replace, a prefixed
  // namespace, the Id on two elements.
  const std::string nfe = documentos.front();
  const std::size_t raiz = nfe.find("<NFe");
  const std::string outros[] = {
      nfe.substr(0, raiz) + "<!-- c -->" + nfe.substr(raiz),
      xs.AssinarPelaArvore(nfe, "infNFe", "", "", "", ""),
      nfe.substr(0, raiz + 4) + " xmlns:x=\"urn:x\"" + nfe.substr(raiz + 4),
      nfe.substr(0, nfe.find("</NFe>")) + "<x Id=\"" + nfe.substr(nfe.find("Id=\"") + 4, 47) + "\"/></NFe>",
  };
  for (const std::string& xml : outros) {
    SCOPED_TRACE(xml.substr(0, 160));
    EXPECT_FALSE(xs.AssinarSemArvore(xml, "").has_value());
  }
}

TEST_F(AssinaturaTeste, CertificateOfAnotherCompanyRefusesToSign) {
  if (IsSkipped() || HasFatalFailure()) return;
  NotaFiscal& n = NotaNFe400();
  n.NFe().Emit.CNPJCPF = "11222333000181";
  EXPECT_THROW(n.Assinar(), core::Exception);
  EXPECT_TRUE(n.XmlComAssinatura().empty());
  EXPECT_TRUE(n.NFe().signature.DigestValue.empty());
}

// The issuer's CNPJ and the certificate's are compared by their base, letters included: a
// certificate of another company refuses to sign, whether it names the company in its common
// name or only in the alternative name, and whatever characters either CNPJ holds.
TEST_F(AssinaturaTeste, CertificateOfACompanyWithLettersSignsNothingOfAnother) {
  if (IsSkipped() || HasFatalFailure()) return;
  struct Caso {
    const char* subject;
    const char* san;
    const char* emitente;
    const char* certificado;
  } casos[] = {
      {"/CN=EMPRESA ALFA", "otherName:2.16.76.1.3.3;OCTETSTRING:12ABC34501DE35", "11222333000181",
       "12ABC34501DE35"},
      {"/CN=OUTRA ALFA:1X2M3V450LY135", "", "12ABC34501DE35", "1X2M3V450LY135"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.subject) + " / " + c.emitente);
    nfe_.Configuracoes().Certificados().SetDadosPFX(
        test::PfxDeTeste(dir_.path(), "outro", c.subject, c.san));
    nfe_.Configuracoes().Certificados().SetSenha(test::kSenhaPfxTeste);
    NotaFiscal& n = NotaNFe400();
    n.NFe().Emit.CNPJCPF = c.emitente;
    std::string msg = "(nada levantado)";
    try {
      n.Assinar();
    } catch (const core::Exception& e) {
      msg = e.Message();
    }
    EXPECT_EQ(msg, std::string("O CNPJ do Documento é diferente do CNPJ do Certificado Digital "
                               "(documento ") +
                       c.emitente + ", certificado do CNPJ " + c.certificado + ")");
    EXPECT_TRUE(n.XmlComAssinatura().empty());
    EXPECT_TRUE(n.NFe().signature.DigestValue.empty());
    Notas().Clear();
  }
}

// An invoice changed, signed and saved again and again (as a program does while its user
// corrects it) keeps the memory flat: the writer and the signature block start every write
// afresh. The last file still verifies.
TEST_F(AssinaturaTeste, SigningAndSavingAThousandTimesKeepsMemoryFlat) {
  if (IsSkipped() || HasFatalFailure()) return;
  FSC_REQUIRE_TOOL("xmlsec1");
  nfe_.Configuracoes().Arquivos().Salvar = false;
  NotaFiscal& n = NotaNFe400();
  std::int64_t aos100 = 0;
  for (int i = 1; i <= 1000; ++i) {
    n.NFe().InfAdic.infCpl = "Revisao " + std::to_string(i);
    n.Assinar();
    ASSERT_TRUE(n.GuardarXml());
    if (i == 100) aos100 = test::MemoriaEmUso();
  }
  const std::int64_t crescimento = test::MemoriaEmUso() - aos100;
  EXPECT_LT(crescimento, 10 * 1024 * 1024) << "grew by " << crescimento << " bytes";
  EXPECT_EQ(n.AlertasDoGerador, "");
  EXPECT_EQ(n.NFe().signature.Gerador.ListaDeAlertas.Count(), 0);
  EXPECT_EQ(n.NFe().signature.Gerador.CaminhoDosGrupos(), "");
  const std::string salvo = test::LerArquivo(n.ArquivoDaNota);
  EXPECT_NE(salvo.find("Revisao 1000"), std::string::npos);
  ConferirAssinatura(salvo);
}

// The QR code signing writes is the one the document makes, as the receipt checks it: with the
// issuer's CSC, and (version 1, layout 3.10) the emission date-time as the document writes it,
// in an offset that is neither the process's setting nor the state's.
TEST_F(AssinaturaTeste, NFCeGetsItsQrCodeAndFromLayout400ItsConsultAddress) {
  if (IsSkipped() || HasFatalFailure()) return;
  auto& c = nfe_.Configuracoes();
  c.Arquivos().Salvar = false;
  c.Geral().SetModeloDF(TfcModeloDF::moNFCe);
  c.Geral().SetCSC("CSCTESTE");
  c.Geral().SetIdCSC("1");
  c.WebServices().TimeZoneConf.SetModoDeteccao(core::TTimeZoneModoDeteccao::tzManual);
  c.WebServices().TimeZoneConf.SetTimeZoneStr("-05:00");
  nfe_.TitularDoCSC = {"78393592000146", 35, core::TfcTipoAmbiente::taHomologacao};
  c.WebServices().Params.SetText(
      "[NFCe_SP_H]\r\nURL-QRCode=https://qr.sp/qr?x=1\r\nURL-QRCode_2.00=https://qr.sp/qrcode\r\n"
      "URL-ConsultaNFCe=www.sp/consulta\r\nURL-ConsultaNFCe_2.00=www.sp/consulta2\r\n");
  nfe_.CarregarTabelaServicos(false);
  for (double versao : {3.10, 4.00}) {
    SCOPED_TRACE(versao);
    NotaFiscal& n = Notas().Adicionar();
    test::NFCe400(n.NFe());
    n.NFe().infNFe.SetVersao(versao);
    n.NFe().signature = core::TSignature();
    n.NFe().infNFeSupl = document::TinfNFeSupl();
    n.Assinar();
    EXPECT_NE(n.NFe().infNFeSupl.qrCode.find(n.ChaveDeAcesso()), std::string::npos)
        << n.NFe().infNFeSupl.qrCode;
    EXPECT_EQ(n.NFe().infNFeSupl.urlChave.empty(), versao < 4.0);
    EXPECT_NE(n.XmlDaNota.find("<infNFeSupl>"), std::string::npos);
    EXPECT_EQ(n.XmlComAssinatura(), n.XmlDaNota);
    ConferirAssinatura(n.XmlComAssinatura());
    EXPECT_NE(n.XmlDaNota.find("<dhEmi>2019-05-10T14:30:00-05:00</dhEmi>"), std::string::npos);
    if (versao < 4.0) {  // "-05:00" in the hexadecimal of a version 1 code
      EXPECT_NE(n.NFe().infNFeSupl.qrCode.find("2d30353a3030&vNF="), std::string::npos) << n.NFe().infNFeSupl.qrCode;
    }
    const TConferenciaQRCode conferencia = nfe_.ConferirQRCode(n.NFe(), n.Assinatura().Digest);
    EXPECT_EQ(conferencia.Recusa, "");
    EXPECT_EQ(conferencia.HashNaoConferido, "");
    // The same text read back is the same document, and its code still its own.
    NotaFiscal& lida = Notas().Adicionar();
    lida.LerXml(n.XmlDaNota);
    EXPECT_EQ(nfe_.ConferirQRCode(lida.NFe(), n.Assinatura().Digest).Recusa, "");
  }
  EXPECT_FALSE(fs::exists(dir_ / "nfe"));  // saving off
}

}  // namespace
}  // namespace fiscorra::webservices
