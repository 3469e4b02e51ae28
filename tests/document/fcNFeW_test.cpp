/*
 * Checks the XML writer TNFeW against NF-e and NFC-e documents built in memory. Each test fills a
 * TNFe, usually starting from Documento, and may adjust the writer's options. It then calls
 * MontarXML and inspects three results: the text in Gerador.ArquivoFormatoXML, the key in ChaveNFe
 * and the alert lines in Gerador.ListaDeAlertas. Helpers read the text by plain substring search
 * (Campo, Tem, Contar, Prod) or through a libxml2 parse (BemFormado, ConteudoLido), which proves
 * that escaping and CDATA survive a real parser. The fixture pins the time zone for every test.
 * Several tests write the same document more than once, checking that alerts are rebuilt and that
 * values the writer stores back into the TNFe are reused.
 */
#include "document/fcNFeW.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/FscDFeException.h"
#include "core/FscValidador.h"
#include "tests/document/EscritaTeste.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra::core;
using namespace fiscorra::document;
using fiscorra::test::MemoriaEmUso;
using fiscorra::test::TzScope;

namespace {

// The published example key: PR, 2018-06, CNPJ 78393592000146, model 55, series 890, number
// 604, normal emission, numeric code 02819069, check digit 7.
constexpr const char* kChaveExemplo = "41180678393592000146558900000006041028190697";

// A complete document of the example key (layout 4.00 by default) with one item; the NF-e
// has a recipient, the NFC-e none.
TNFe Documento(int modelo = 55, double versao = 4.00) {
  // Tests change one or two fields from this base, so the cases that expect an empty alert list
  // depend on this set being complete for its layout.
  TNFe nfe;
  // The layout version chooses date formats, which groups and fields exist, and where NFref sits
  // inside ide.
  nfe.infNFe.SetVersao(versao);
  TIde& ide = nfe.Ide;
  ide.cUF = 41;
  // Written zero-padded to eight digits, as "02819069", and also used as the key's numeric code.
  ide.cNF = 2819069;
  ide.natOp = "VENDA";
  ide.modelo = modelo;
  ide.serie = 890;
  ide.nNF = 604;
  // With the fixture's zone this becomes dhEmi with a "-03:00" offset in 3.10 and later, and a
  // bare dEmi date in 2.00.
  ide.dEmi = CodificarDataHora(2018, 6, 15, 10, 20, 30);
  ide.tpEmis = TfcTipoEmissao::teNormal;
  ide.tpAmb = TfcTipoAmbiente::taProducao;
  ide.cMunFG = 4106902;
  ide.verProc = "1.0";
  TEmit& emit = nfe.Emit;
  emit.CNPJCPF = "78393592000146";
  emit.xNome = "EMPRESA DE TESTE";
  emit.IE = "ISENTO";
  emit.EnderEmit.xLgr = "RUA DAS FLORES";
  emit.EnderEmit.nro = "7";
  emit.EnderEmit.xBairro = "CENTRO";
  emit.EnderEmit.cMun = 4106902;
  emit.EnderEmit.xMun = "CURITIBA";
  emit.EnderEmit.UF = "PR";
  emit.EnderEmit.CEP = 80000000;
  // Only model 55 gets a recipient; PresencaDoDestinatario shows that an NFC-e with no
  // identification writes no dest group at all.
  if (modelo == 55) {
    TDest& dest = nfe.Dest;
    dest.CNPJCPF = "11222333000181";
    dest.xNome = "CLIENTE DE TESTE";
    dest.indIEDest = TfcindIEDest::inNaoContribuinte;
    dest.EnderDest.xLgr = "RUA DOIS";
    dest.EnderDest.nro = "100";
    dest.EnderDest.xBairro = "CENTRO";
    dest.EnderDest.cMun = 3550308;
    dest.EnderDest.xMun = "SAO PAULO";
    dest.EnderDest.UF = "SP";
  }
  // Incluir appends an item and returns a reference to it. Its total 3 equals qCom 2 × vUnCom 1.5,
  // matching vProd and vPag.
  TDetCollectionItem& item = nfe.Det.Incluir();
  item.Prod.nItem = 1;
  item.Prod.cProd = "001";
  // "SEM GTIN" came with 4.00; before it a product without a code leaves the field empty.
  const std::string semGtin = versao >= 4.00 ? "SEM GTIN" : "";
  item.Prod.cEAN = semGtin;
  item.Prod.xProd = "PARAFUSO";
  item.Prod.NCM = "73181500";
  // Given with a dot; the output of GruposDoItemPorVersao shows "<CFOP>5102</CFOP>", so the writer
  // keeps digits only.
  item.Prod.CFOP = "5.102";
  item.Prod.uCom = "UN";
  item.Prod.qCom = 2;
  item.Prod.vUnCom = 1.5;
  item.Prod.vProd = 3;
  item.Prod.cEANTrib = semGtin;
  item.Prod.uTrib = "UN";
  item.Prod.qTrib = 2;
  item.Prod.vUnTrib = 1.5;
  nfe.pag.Incluir().vPag = 3;  // layout 4.00 requires a payment
  return nfe;
}

// Text of the first <tag>...</tag>; "(absent)" when there is none, "" for an empty element.
std::string Campo(const std::string& xml, const std::string& tag) {
  // A self-closing <tag/> counts as empty only when no opening <tag> exists anywhere. Tags with
  // attributes, such as <det nItem=...>, are never matched here.
  if (xml.find("<" + tag + "/>") != std::string::npos &&
      xml.find("<" + tag + ">") == std::string::npos)
    return "";
  const auto ini = xml.find("<" + tag + ">");
  if (ini == std::string::npos) return "(absent)";
  // Skips "<", the name and ">"; for "cNF" the text starts five characters after ini.
  const auto pos = ini + tag.size() + 2;
  // The closing tag is searched from the text start, so the first matching close ends the value.
  return xml.substr(pos, xml.find("</" + tag + ">", pos) - pos);
}

bool Tem(const std::string& xml, const std::string& trecho) {
  return xml.find(trecho) != std::string::npos;
}

int Contar(const std::string& texto, const std::string& trecho) {
  int n = 0;
  // Each search resumes one character after the last hit, so overlapping matches count: "aa"
  // occurs twice in "aaa".
  for (auto p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1)) ++n;
  return n;
}

// Alert lines holding every one of the given pieces.
int Alertas(const TNFeW& w, const std::vector<std::string>& pedacos) {
  // A line counts once however many pieces it holds; with an empty list of pieces every alert line
  // counts.
  int n = 0;
  for (const auto& linha : w.Gerador.ListaDeAlertas) {
    bool todos = true;
    for (const auto& p : pedacos) todos = todos && Tem(linha, p);
    n += todos;
  }
  return n;
}

xmlDocPtr Ler(const std::string& xml) {
  // XML_PARSE_NONET keeps the parser off the network. The two silencing flags make malformed text
  // come back only as a null document, with nothing printed.
  return xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "nfe.xml", nullptr,
                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

bool BemFormado(const std::string& xml) {
  xmlDocPtr doc = Ler(xml);
  const bool ok = doc != nullptr;
  xmlFreeDoc(doc);
  return ok;
}

// Text content of the first element of that name, as an XML parser reads it.
std::string ConteudoLido(const std::string& xml, const std::string& nome) {
  // The first match is found depth-first in document order. xmlNodeGetContent joins text and CDATA
  // content unescaped, so the result can be compared with the raw value stored in the TNFe.
  xmlDocPtr doc = Ler(xml);
  if (!doc) return "(not well-formed)";
  std::string r = "(absent)";
  // Held in a std::function so the lambda can call itself for the children.
  std::function<bool(xmlNodePtr)> buscar = [&](xmlNodePtr n) {
    for (; n; n = n->next) {
      if (n->type == XML_ELEMENT_NODE && nome == reinterpret_cast<const char*>(n->name)) {
        xmlChar* c = xmlNodeGetContent(n);
        r = reinterpret_cast<const char*>(c);
        xmlFree(c);
        return true;
      }
      // Children are searched before later siblings, which keeps the match the first in document
      // order.
      if (buscar(n->children)) return true;
    }
    return false;
  };
  buscar(xmlDocGetRootElement(doc));
  xmlFreeDoc(doc);
  return r;
}

class NFeW : public ::testing::Test {
protected:
  // Offsets come from the computer's zone by default: pin it to a fixed -03:00.
  TzScope fuso_{"<-03>3"};
};

// A fresh writer per call means alerts are lost with it; tests that check alerts build their own
// TNFeW. ajustar runs before MontarXML so that changed options take effect.
std::string Escrever(TNFe& nfe, const std::function<void(TNFeW&)>& ajustar = {}) {
  TNFeW w(nfe);
  if (ajustar) ajustar(w);
  w.MontarXML();
  return w.Gerador.ArquivoFormatoXML;
}

// ---------------------------------------------------------------------------------------------
// Access key and the top level

TEST_F(NFeW, ChaveDoExemploPublicadoDaOIdEODigito) {
  // Besides the writer's text and key, the test checks the Id and check digit that MontarXML
  // stores back into the document.
  TNFe nfe = Documento();
  TNFeW w(nfe);
  w.MontarXML();
  EXPECT_EQ(w.ChaveNFe, kChaveExemplo);
  EXPECT_EQ(nfe.infNFe.ID, std::string("NFe") + kChaveExemplo);
  EXPECT_EQ(nfe.Ide.cDV, 7);
  EXPECT_EQ(nfe.Ide.cNF, 2819069);
  const std::string& xml = w.Gerador.ArquivoFormatoXML;
  EXPECT_TRUE(Tem(xml, std::string("<infNFe versao=\"4.00\" Id=\"NFe") + kChaveExemplo + "\">"));
  EXPECT_EQ(Campo(xml, "cNF"), "02819069");
  EXPECT_EQ(Campo(xml, "cDV"), "7");
  EXPECT_EQ(Campo(xml, "dhEmi"), "2018-06-15T10:20:30-03:00");
  EXPECT_EQ(w.VersaoTexto, "4.00");
  // A 4.00 document counts as "since 3.10" as well.
  EXPECT_TRUE(w.DesdeVersao310);
  EXPECT_TRUE(BemFormado(xml));
}

// The agency's CNPJ takes the issuer's place in the key. It sits at offset 6, after the two-digit
// UF code and the four-digit year and month, and is 14 characters long.
TEST_F(NFeW, AvulsaPoeOCnpjDoOrgaoNaChave) {
  TNFe nfe = Documento();
  nfe.Avulsa.CNPJ = "11222333000181";
  TNFeW w(nfe);
  w.MontarXML();
  EXPECT_EQ(w.ChaveNFe.substr(6, 14), "11222333000181");
  EXPECT_TRUE(Tem(w.Gerador.ArquivoFormatoXML, "<avulsa><CNPJ>11222333000181</CNPJ>"));
}

// A company with a CNPJ with letters (the published example 12ABC34501DE35) in every party:
// each is written as a CNPJ, letter for letter, the key carries the letters, and since the
// layouts admit digits only every such field is refused with an alert (nothing else written
// in its place: no CPF, no digits).
TEST_F(NFeW, CNPJComLetrasEscritoComoEstaERecusadoPeloLeiaute) {
  // Runs in both 3.10 and 4.00, since both layouts refuse letters.
  const std::string kCnpj = "12ABC34501DE35";
  for (const double versao : {3.10, 4.00}) {
    TNFe nfe = Documento(55, versao);
    nfe.Ide.cUF = 35;
    nfe.Ide.serie = 1;
    nfe.Ide.nNF = 123;
    nfe.Ide.cNF = 12345678;
    nfe.Ide.dEmi = CodificarDataHora(2026, 8, 3, 9, 0, 0);
    // Given with punctuation; the emit group still shows the bare 14-character form, so separators
    // are stripped and letters kept.
    nfe.Emit.CNPJCPF = "12.ABC.345/01DE-35";
    nfe.Dest.CNPJCPF = kCnpj;
    nfe.Transp.Transporta.CNPJCPF = kCnpj;
    nfe.Transp.Transporta.xNome = "TRANSPORTADORA";
    nfe.Retirada.CNPJCPF = kCnpj;
    nfe.Retirada.xLgr = "RUA TRES";
    nfe.Ide.NFref.Incluir().RefNF.nNF = 1;
    nfe.Ide.NFref.ObterItem(0).RefNF.CNPJ = kCnpj;
    nfe.autXML.Incluir().CNPJCPF = kCnpj;
    TNFeW w(nfe);
    // MontarXML returns false here, where alerts are raised, yet the full text is still produced.
    EXPECT_FALSE(w.MontarXML());
    const std::string& xml = w.Gerador.ArquivoFormatoXML;
    const std::string chave = "35260812ABC34501DE35550010000001231123456780";
    EXPECT_EQ(w.ChaveNFe, chave);
    EXPECT_EQ(nfe.infNFe.ID, "NFe" + chave);
    // The check digit of this key is 0, both in the document and as the key's last character.
    EXPECT_EQ(nfe.Ide.cDV, 0);
    EXPECT_TRUE(Tem(xml, "Id=\"NFe" + chave + "\""));
    for (const char* grupo : {"emit", "dest", "transporta", "retirada", "autXML", "refNF"})
      EXPECT_TRUE(Tem(fiscorra::test::Grupo(xml, grupo), "<CNPJ>" + kCnpj + "</CNPJ>"))
          << grupo << " " << versao;
    EXPECT_FALSE(Tem(xml, "<CPF>"));
    // These are the digits left if the letters were dropped from the CNPJ; their absence shows
    // that no digits-only form is written.
    EXPECT_FALSE(Tem(xml, "123450135"));
    // The IDs follow the group order above: C02 emit, E02 dest, X04 transporta, F02 retirada, G51
    // autXML, B17 refNF. Each must give exactly one letters alert.
    for (const char* id : {"C02", "E02", "X04", "F02", "G51", "B17"})
      EXPECT_EQ(Alertas(w, {std::string("ID:") + id + "/CNPJ", "CNPJ com letras não admitido"}), 1)
          << id << " " << versao;
    // The letters alert replaces the generic invalid-content alert, rather than adding one.
    EXPECT_EQ(Alertas(w, {"/CNPJ", "Conteúdo inválido"}), 0) << w.Gerador.ListaDeAlertas.Text();
    EXPECT_TRUE(BemFormado(xml));
  }
}

TEST_F(NFeW, CodigoNumericoInvalidoLevantaAntesDeEscrever) {
  TNFe nfe = Documento();
  // Only some negative codes are refused: -3 throws before any text exists, while -1 and -2 are
  // accepted in EscreverDuasVezesDaOMesmoTexto.
  nfe.Ide.cNF = -3;
  TNFeW w(nfe);
  EXPECT_THROW(w.MontarXML(), EFscDFeException);
  EXPECT_TRUE(w.Gerador.ArquivoFormatoXML.empty());
}

// Writing twice gives the same text: the random code chosen on the first run stays in the
// document, and a code of zero stays zero instead of being drawn again.
TEST_F(NFeW, EscreverDuasVezesDaOMesmoTexto) {
  struct Caso {
    int modelo;
    int cNF;
  };
  // Both models are covered. Codes 0 and -1 get a drawn code; -2 stands for an all-zero code.
  for (const Caso c : {Caso{55, 0}, Caso{55, -1}, Caso{55, -2}, Caso{65, 0}, Caso{65, -2}}) {
    SCOPED_TRACE("modelo " + std::to_string(c.modelo) + " cNF " + std::to_string(c.cNF));
    TNFe nfe = Documento(c.modelo);
    nfe.Ide.cNF = c.cNF;
    // A QR code long enough to pass the minimum, so the supplement group is present in both
    // models.
    nfe.infNFeSupl.qrCode = "http://www.fazenda.pr.gov.br/nfce/qrcode?p=" + std::string(80, '1');
    TNFeW w(nfe);
    w.MontarXML();
    const std::string primeiro = w.Gerador.ArquivoFormatoXML;
    const std::string chave = w.ChaveNFe;
    const std::vector<std::string> alertas = w.Gerador.ListaDeAlertas.Linhas();
    // The code starts at offset 35 of the key: 2 UF + 4 year-month + 14 CNPJ + 2 model + 3 series
    // + 9 number + 1 emission type = 35. It is eight characters long.
    const std::string codigo = chave.substr(35, 8);
    if (c.cNF == -2) {
      EXPECT_EQ(codigo, "00000000");
      // For -2 the key's code is zeros but the document keeps -2. For 0 and -1 the drawn code is
      // stored in Ide.cNF, so the next write reuses it.
      EXPECT_EQ(nfe.Ide.cNF, -2);
    } else {
      EXPECT_NE(codigo, "00000000");
      EXPECT_EQ(nfe.Ide.cNF, std::stoi(codigo));
    }
    EXPECT_EQ(Campo(primeiro, "cNF"), codigo);
    // The stored check digit must equal the key's last character, converted from its ASCII digit.
    EXPECT_EQ(nfe.Ide.cDV, chave.back() - '0');

    // A second write with the same writer must rebuild the alert list from scratch, not append to
    // it.
    w.MontarXML();
    EXPECT_EQ(w.Gerador.ArquivoFormatoXML, primeiro);
    EXPECT_EQ(w.Gerador.ListaDeAlertas.Linhas(), alertas);
    // A second writer over the same document reaching the same key proves the state lives in the
    // TNFe, not in the writer.
    TNFeW outro(nfe);
    outro.MontarXML();
    EXPECT_EQ(outro.Gerador.ArquivoFormatoXML, primeiro);
    EXPECT_EQ(outro.ChaveNFe, chave);
  }
}

TEST_F(NFeW, DocumentoProcessadoRepetidoNaoAcumulaCaminhoNosAlertas) {
  TNFe nfe = Documento();
  // A protocol number wraps the NFe inside nfeProc, which makes the group path in alert lines one
  // level deeper.
  nfe.procNFe.nProt = "141180000000001";
  nfe.Emit.xNome.clear();  // one alert, whose line shows the path of groups
  TNFeW w(nfe);
  w.MontarXML();
  const std::vector<std::string> alertas = w.Gerador.ListaDeAlertas.Linhas();
  ASSERT_EQ(alertas.size(), 1u);
  // A rerun must not prefix the group path again onto the single alert line.
  w.MontarXML();
  EXPECT_EQ(w.Gerador.ListaDeAlertas.Linhas(), alertas);
}

// A signed invoice written again and again (as saving or re-sending it does) keeps the memory
// flat: the signature block's alerts and group path start afresh on every write.
TEST_F(NFeW, ReescreverNotaAssinadaMantemAMemoriaEstavel) {
  TNFe nfe = Documento();
  nfe.signature.DigestValue = "q7z0sSIRG0pQ2FDo8iWJbT3GmQA=";
  // Sized like a 2048-bit RSA signature in base64: 256 bytes encode to 344 characters.
  nfe.signature.SignatureValue = std::string(344, 'S');
  nfe.signature.X509Certificate = "MIIF" + std::string(1796, 'A');  // a 2048-bit certificate's size
  std::string primeiro;
  std::int64_t aos100 = 0;
  // A new writer for each of 1100 writes over the same document, whose signature object keeps its
  // own generator between runs.
  for (int i = 1; i <= 1100; ++i) {
    TNFeW w(nfe);
    ASSERT_TRUE(w.MontarXML()) << w.Gerador.ListaDeAlertas.Text();
    if (i == 1) primeiro = w.Gerador.ArquivoFormatoXML;
    // Memory is sampled after 100 writes so that one-off allocations from start-up are not counted
    // as growth.
    if (i == 100) aos100 = MemoriaEmUso();
    // The text is compared every 250 runs rather than each run, to keep the loop fast.
    if (i % 250 == 0) {
      ASSERT_EQ(w.Gerador.ArquivoFormatoXML, primeiro);
    }
  }
  EXPECT_NE(primeiro.find("<X509Certificate>" + nfe.signature.X509Certificate), std::string::npos);
  // After the last write the signature's own generator holds no leftover alerts and no group path.
  EXPECT_EQ(nfe.signature.Gerador.ListaDeAlertas.Count(), 0);
  EXPECT_EQ(nfe.signature.Gerador.CaminhoDosGrupos(), "");
  const std::int64_t crescimento = MemoriaEmUso() - aos100;
  // The limit is 10 MiB, that is 10485760 bytes, of growth over the last 1000 writes.
  EXPECT_LT(crescimento, 10 * 1024 * 1024) << "grew by " << crescimento << " bytes";
}

TEST_F(NFeW, DataZeradaEmCampoDeDataHoraEhValorAusente) {
  TNFe nfe = Documento();
  // A zero date-time stands for "no value". The emission date is then written as an empty element
  // with a "no value" alert.
  nfe.Ide.dEmi = 0;
  // A justification makes dhCont part of the output; with no contingency time set, it too is empty
  // and alerted.
  nfe.Ide.xJust = "FALHA NA COMUNICACAO COM A SEFAZ";
  TNFeW w(nfe);
  EXPECT_FALSE(w.MontarXML());
  const std::string& xml = w.Gerador.ArquivoFormatoXML;
  EXPECT_EQ(Campo(xml, "dhEmi"), "");
  EXPECT_EQ(Campo(xml, "dhCont"), "");
  // Guards against a zero date being formatted as a real calendar date.
  EXPECT_FALSE(Tem(xml, "1899"));
  EXPECT_EQ(Alertas(w, {"ID:B09/dhEmi", "Nenhum valor informado"}), 1);
  EXPECT_EQ(Alertas(w, {"ID:B28/dhCont", "Nenhum valor informado"}), 1);
}

TEST_F(NFeW, QrCodeEmCdataEUrlDaConsultaSoNa400) {
  for (double versao : {3.10, 4.00}) {
    TNFe nfe = Documento(65, versao);
    // The QR code is 23 + 64 = 87 characters long.
    nfe.infNFeSupl.qrCode = "https://x.br/qr?p=1&b=2" + std::string(87 - 23, 'a');
    nfe.infNFeSupl.urlChave = "https://x.br/nfce?a=1&b=2";
    TNFeW w(nfe);
    w.MontarXML();
    const std::string& xml = w.Gerador.ArquivoFormatoXML;
    EXPECT_TRUE(Tem(xml, "<infNFeSupl><qrCode><![CDATA[https://x.br/qr?p=1&b=2"));
    // 87 characters and the CDATA markers make 99: below the minimum, written all the same.
    EXPECT_EQ(Alertas(w, {"ID:ZX02/qrCode", "Tamanho menor que o mínimo permitido"}), 1);
    // The URL appears only in 4.00, and outside CDATA its "&" is escaped as "&amp;".
    EXPECT_EQ(Tem(xml, "<urlChave>https://x.br/nfce?a=1&amp;b=2</urlChave>"), versao >= 4.00);
    EXPECT_TRUE(BemFormado(xml));
  }
}

TEST_F(NFeW, FimDeCdataNoQrCodeNaoQuebraODocumento) {
  TNFe nfe = Documento(65);
  // Ends with the CDATA terminator "]]>", so the text is readable only if the writer keeps it from
  // closing the section early.
  nfe.infNFeSupl.qrCode = std::string(120, 'a') + "]]><x/>";
  // The parser must read back exactly the stored text.
  EXPECT_EQ(ConteudoLido(Escrever(nfe), "qrCode"), nfe.infNFeSupl.qrCode);
}

// ---------------------------------------------------------------------------------------------
// Signature and protocol

void Assinar(TNFe& nfe) {
  nfe.signature.DigestValue = "ZGlnZXN0";
  nfe.signature.SignatureValue = "c2lnbmF0dXJl";
  // All three signature values are set; AssinaturaSoQuandoAssinada shows that without the
  // certificate no Signature is written.
  nfe.signature.X509Certificate = "Y2VydA==";
}

TEST_F(NFeW, AssinaturaSoQuandoAssinada) {
  TNFe nfe = Documento();
  EXPECT_FALSE(Tem(Escrever(nfe), "<Signature"));
  nfe.signature.DigestValue = "ZGlnZXN0";
  nfe.signature.SignatureValue = "c2lnbmF0dXJl";
  // Digest and signature value without the certificate still write no Signature element.
  EXPECT_FALSE(Tem(Escrever(nfe), "<Signature"));
  Assinar(nfe);
  const std::string xml = Escrever(nfe);
  EXPECT_TRUE(Tem(xml, std::string("<Reference URI=\"#NFe") + kChaveExemplo + "\">"));
  // The signature follows </infNFe> directly and is the last child of NFe.
  EXPECT_TRUE(Tem(xml, "</infNFe><Signature"));
  EXPECT_TRUE(Tem(xml, "</Signature></NFe>"));
  // The writer stores the reference URI, "#" plus the Id, back into the document's signature.
  EXPECT_EQ(nfe.signature.URI, std::string("#NFe") + kChaveExemplo);
}

TEST_F(NFeW, AssinaturaNuncaIndentada) {
  TNFe nfe = Documento();
  Assinar(nfe);
  const std::string xml = Escrever(nfe, [](TNFeW& w) { w.Gerador.Opcoes.IdentarXML = true; });
  // Indentation uses CRLF followed by three spaces per level.
  EXPECT_TRUE(Tem(xml, "\r\n   <infNFe"));  // the document itself is indented
  const auto ini = xml.find("<Signature");
  const auto fim = xml.find("</Signature>");
  ASSERT_NE(ini, std::string::npos);
  ASSERT_NE(fim, std::string::npos);
  const std::string bloco = xml.substr(ini, fim - ini);
  // find_first_of catches either a CR or an LF anywhere inside the block.
  EXPECT_EQ(bloco.find_first_of("\r\n"), std::string::npos);
  EXPECT_TRUE(Tem(bloco, "<SignedInfo><CanonicalizationMethod"));
  EXPECT_TRUE(BemFormado(xml));
}

TEST_F(NFeW, ProtocoloEnvolveEmNfeProcComCamposEscapados) {
  struct Caso {
    double versao;
    const char* dhRecbto;
  };
  // Protocol layout 3.00 writes dhRecbto without an offset; 3.10 adds "-03:00" from the pinned
  // zone.
  for (const Caso c : {Caso{3.00, "2018-06-15T10:21:00"}, Caso{3.10, "2018-06-15T10:21:00-03:00"}}) {
    TNFe nfe = Documento(55, c.versao);
    nfe.procNFe.tpAmb = TfcTipoAmbiente::taProducao;
    nfe.procNFe.verAplic = "PR-v4<&>";
    nfe.procNFe.chNFe = kChaveExemplo;
    nfe.procNFe.dhRecbto = CodificarDataHora(2018, 6, 15, 10, 21, 0);
    nfe.procNFe.nProt = "141180000000001";
    nfe.procNFe.digVal = "abc=";
    nfe.procNFe.cStat = 100;
    nfe.procNFe.xMotivo = "Autorizado o uso da NF-e <ok> & \"certo\"";
    const std::string xml = Escrever(nfe);
    // The protocol's version text follows the document layout: 3.10 and later print "3.10", older
    // ones "3.00".
    const std::string versao = c.versao >= 3.10 ? "3.10" : "3.00";
    // rfind with position 0 tests whether the text starts with this prefix, returning 0 when it
    // does.
    EXPECT_EQ(xml.rfind("<nfeProc versao=\"" + versao +
                            "\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe xmlns=",
                        0),
              0u);
    EXPECT_TRUE(Tem(xml, "</NFe><protNFe versao=\"" + versao + "\"><infProt><tpAmb>1</tpAmb>"));
    EXPECT_EQ(Campo(xml, "verAplic"), "PR-v4&lt;&amp;&gt;");
    EXPECT_EQ(Campo(xml, "dhRecbto"), c.dhRecbto);
    EXPECT_EQ(Campo(xml, "cStat"), "100");
    EXPECT_EQ(Campo(xml, "xMotivo"),
              "Autorizado o uso da NF-e &lt;ok&gt; &amp; &quot;certo&quot;");
    // Reading back through the parser gives the original string, so the escaping is lossless.
    EXPECT_EQ(ConteudoLido(xml, "xMotivo"), nfe.procNFe.xMotivo);
    EXPECT_TRUE(xml.ends_with("</infProt></protNFe></nfeProc>"));
    EXPECT_TRUE(BemFormado(xml));
  }
}

// ---------------------------------------------------------------------------------------------
// Identification

TEST_F(NFeW, Layout200UsaDatasSemFusoEReferenciasAposCMunFG) {
  // Layout 2.00 has separate date and time fields, has no offsets, and places NFref right after
  // cMunFG.
  TNFe nfe = Documento(55, 2.00);
  nfe.Ide.dSaiEnt = CodificarDataHora(2018, 6, 16, 8, 0, 0);
  nfe.Ide.hSaiEnt = CodificarHora(8, 0, 0);
  nfe.Ide.dhCont = CodificarDataHora(2018, 6, 15, 9, 0, 0);
  nfe.Ide.xJust = "SEM CONEXAO COM A SEFAZ DO ESTADO";
  nfe.Ide.NFref.Incluir().refNFe = kChaveExemplo;
  nfe.Dest.indIEDest = TfcindIEDest::inNaoContribuinte;
  const std::string xml = Escrever(nfe);
  EXPECT_EQ(Campo(xml, "dEmi"), "2018-06-15");
  EXPECT_EQ(Campo(xml, "dSaiEnt"), "2018-06-16");
  EXPECT_EQ(Campo(xml, "hSaiEnt"), "08:00:00");
  EXPECT_EQ(Campo(xml, "dhCont"), "2018-06-15T09:00:00");
  EXPECT_EQ(Campo(xml, "dhEmi"), "(absent)");
  EXPECT_EQ(Campo(xml, "idDest"), "(absent)");
  EXPECT_EQ(Campo(xml, "indFinal"), "(absent)");
  // indPag exists only before 4.00; here it is written as 0.
  EXPECT_EQ(Campo(xml, "indPag"), "0");
  EXPECT_TRUE(Tem(xml, "</cMunFG><NFref><refNFe>"));
  EXPECT_EQ(Campo(xml, "indIEDest"), "(absent)");
  // Writing in 2.00 changes the document: indIEDest is set to inContribuinte even though the field
  // is not written.
  EXPECT_EQ(nfe.Dest.indIEDest, TfcindIEDest::inContribuinte);
}

TEST_F(NFeW, Layout400SemIndPagEComReferenciasNoFimDoIde) {
  TNFe nfe = Documento();
  nfe.Ide.dSaiEnt = CodificarDataHora(2018, 6, 16, 8, 0, 0);
  nfe.Ide.NFref.Incluir().refNFe = kChaveExemplo;
  const std::string xml = Escrever(nfe);
  EXPECT_EQ(Campo(xml, "indPag"), "(absent)");
  EXPECT_EQ(Campo(xml, "dhSaiEnt"), "2018-06-16T08:00:00-03:00");
  // In 4.00 the references close the ide group, right after verProc.
  EXPECT_TRUE(Tem(xml, "</verProc><NFref><refNFe>" + std::string(kChaveExemplo) +
                           "</refNFe></NFref></ide>"));
}

TEST_F(NFeW, ReferenciasDeCadaTipoELimiteDe500) {
  TNFe nfe = Documento();
  TNFrefCollectionItem& r = nfe.Ide.NFref.Incluir();
  r.RefNF.cUF = 35;
  // Month 13 is not a valid period, which gives the B16 alert while the value is still written.
  r.RefNF.AAMM = "1813";
  r.RefNF.CNPJ = "11222333000181";
  r.RefNF.modelo = 2;
  r.RefNF.serie = 1;
  r.RefNF.nNF = 10;
  TNFrefCollectionItem& p = nfe.Ide.NFref.Incluir();
  p.RefNFP.cUF = 41;
  p.RefNFP.AAMM = "1805";
  // A three-digit identifier is written as a CPF, left-padded with zeros to 11 digits.
  p.RefNFP.CNPJCPF = "123";
  p.RefNFP.IE = "ISENTO";
  // Model "4" is written as two digits, "04".
  p.RefNFP.modelo = "4";
  p.RefNFP.serie = 2;
  p.RefNFP.nNF = 20;
  TNFrefCollectionItem& e = nfe.Ide.NFref.Incluir();
  e.refCTe = "41180678393592000146570010000000011000000010";
  e.RefECF.modelo = TfcECFModRef::ECFModRef2D;
  // nECF is padded to 3 digits and nCOO to 6.
  e.RefECF.nECF = "5";
  e.RefECF.nCOO = "42";
  TNFeW w(nfe);
  w.MontarXML();
  const std::string& xml = w.Gerador.ArquivoFormatoXML;
  EXPECT_TRUE(Tem(xml, "<NFref><refNF><cUF>35</cUF><AAMM>1813</AAMM><CNPJ>11222333000181</CNPJ>"
                       "<mod>02</mod><serie>1</serie><nNF>10</nNF></refNF></NFref>"));
  EXPECT_EQ(Alertas(w, {"ID:B16/AAMM", "Periodo inválido"}), 1);
  EXPECT_EQ(Alertas(w, {"ID:B18/mod", "Modelo de documento inválido"}), 0);  // model 2 in 4.00
  EXPECT_TRUE(Tem(xml, "<refNFP><cUF>41</cUF><AAMM>1805</AAMM><CPF>00000000123</CPF>"
                       "<IE>ISENTO</IE><mod>04</mod><serie>2</serie><nNF>20</nNF></refNFP>"));
  // One NFref may hold several references; the CT-e key's check digit is wrong.
  EXPECT_TRUE(Tem(xml, "<NFref><refCTe>41180678393592000146570010000000011000000010</refCTe>"
                       "<refECF><mod>2D</mod><nECF>005</nECF><nCOO>000042</nCOO></refECF></NFref>"));
  EXPECT_EQ(Alertas(w, {"ID:B20i/refCTe", "Conteúdo inválido"}), 1);

  // Adds key references until there are 501, one more than the limit of 500; all 501 are still
  // written.
  for (int i = nfe.Ide.NFref.Count(); i < 501; ++i) nfe.Ide.NFref.Incluir().refNFe = kChaveExemplo;
  w.MontarXML();
  EXPECT_EQ(Contar(w.Gerador.ArquivoFormatoXML, "<NFref>"), 501);
  EXPECT_EQ(Alertas(w, {"ID:B12a/NFref",
                        "Número de ocorrências maior que o máximo permitido - Máximo 500"}),
            1);
  // Back to 500, a new write on the same writer clears the limit alert.
  nfe.Ide.NFref.Delete(0);
  w.MontarXML();
  EXPECT_EQ(Alertas(w, {"ID:B12a/NFref"}), 0);
}

TEST_F(NFeW, ModeloDoisReferenciadoSoA400) {
  TNFe nfe = Documento(55, 3.10);
  TNFrefCollectionItem& r = nfe.Ide.NFref.Incluir();
  r.RefNF.cUF = 35;
  r.RefNF.AAMM = "1805";
  r.RefNF.CNPJ = "11222333000181";
  r.RefNF.modelo = 2;
  r.RefNF.nNF = 1;
  TNFeW w(nfe);
  w.MontarXML();
  // Model 2 references are refused in 3.10, while ReferenciasDeCadaTipoELimiteDe500 accepts them
  // in 4.00.
  EXPECT_EQ(Alertas(w, {"ID:B18/mod", "Modelo de documento inválido"}), 1);
}

// ---------------------------------------------------------------------------------------------
// Parties

TEST_F(NFeW, IEIsentoDoEmitenteEDoDestinatario) {
  struct Caso {
    const char* nome;
    int modelo;
    const char* ieEmit;
    TfcindIEDest indIEDest;
    const char* ieDest;
    const char* esperadoEmit;
    const char* esperadoDest;  // "(absent)" when the recipient has no IE element
  };
  const Caso casos[] = {
      {"isento exato", 55, "ISENTO", TfcindIEDest::inContribuinte, "ISENTO", "ISENTO", "ISENTO"},
      {"isento minusculo vira digitos", 55, "isento", TfcindIEDest::inContribuinte, "isento", "",
       ""},
      {"pontuado vira digitos", 55, "90.12345-67", TfcindIEDest::inContribuinte, "123.456.789",
       "901234567", "123456789"},
      {"destinatario isento nao leva IE", 55, "ISENTO", TfcindIEDest::inIsento, "123", "ISENTO",
       "(absent)"},
      {"IE vazia na 4.00 nao leva IE", 55, "", TfcindIEDest::inNaoContribuinte, "", "",
       "(absent)"},
      {"IE em branco no modelo 55", 55, "ISENTO", TfcindIEDest::inNaoContribuinte, "  ", "ISENTO",
       ""},
      {"IE em branco no modelo 65", 65, "ISENTO", TfcindIEDest::inNaoContribuinte, "  ", "ISENTO",
       "(absent)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = Documento(c.modelo);
    nfe.Emit.IE = c.ieEmit;
    nfe.Dest.CNPJCPF = "11222333000181";
    nfe.Dest.xNome = "CLIENTE";
    nfe.Dest.indIEDest = c.indIEDest;
    nfe.Dest.IE = c.ieDest;
    const std::string xml = Escrever(nfe);
    // Cutting at <dest> makes the first IE before it the issuer's and the first after it the
    // recipient's.
    const auto corte = xml.find("<dest>");
    ASSERT_NE(corte, std::string::npos);
    EXPECT_EQ(Campo(xml.substr(0, corte), "IE"), c.esperadoEmit);
    EXPECT_EQ(Campo(xml.substr(corte), "IE"), c.esperadoDest);
  }
}

TEST_F(NFeW, PresencaDoDestinatario) {
  struct Caso {
    const char* nome;
    int modelo;
    const char* CNPJCPF;
    const char* idEstrangeiro;
    int cPais;
    const char* UF;
    bool temDest;
    const char* identificacao;  // the element that identifies the recipient
  };
  const Caso casos[] = {
      {"NFC-e sem identificacao", 65, "", "", 1058, "SP", false, ""},
      {"NF-e sem identificacao", 55, "", "", 1058, "SP", true, "<CNPJ>00000000000000</CNPJ>"},
      {"NFC-e com CPF", 65, "123.456.789-09", "", 1058, "SP", true, "<CPF>12345678909</CPF>"},
      {"NFC-e estrangeiro por UF EX", 65, "", "", 1058, "EX", true, "<enderDest><xLgr>"},
      {"estrangeiro sem identificador", 55, "", "", 1600, "SP", true, "<idEstrangeiro/>"},
      {"estrangeiro com identificador", 65, "", "AB123", 2496, "", true,
       "<idEstrangeiro>AB123</idEstrangeiro>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = Documento(c.modelo);
    nfe.Dest.CNPJCPF = c.CNPJCPF;
    nfe.Dest.idEstrangeiro = c.idEstrangeiro;
    nfe.Dest.EnderDest.cPais = c.cPais;
    nfe.Dest.EnderDest.UF = c.UF;
    nfe.Dest.EnderDest.xLgr = "RUA UM";
    nfe.Dest.EnderDest.cMun = 3550308;
    nfe.Dest.EnderDest.xMun = "SAO PAULO";
    const std::string xml = Escrever(nfe);
    EXPECT_EQ(Tem(xml, "<dest>"), c.temDest);
    if (!c.temDest) continue;
    const std::string dest = xml.substr(xml.find("<dest>"));
    // Offset 6 is the length of "<dest>", so the expected element must be dest's first child.
    EXPECT_EQ(dest.find(c.identificacao), 6u) << dest.substr(0, 80);
    // Outside the country code 1058 the given municipality and UF are replaced by the foreign
    // values.
    if (c.cPais != 1058) {
      EXPECT_EQ(Campo(dest, "cMun"), "9999999");
      EXPECT_EQ(Campo(dest, "xMun"), "EXTERIOR");
      EXPECT_EQ(Campo(dest, "UF"), "EX");
    }
  }
}

TEST_F(NFeW, DestinatarioEmHomologacao) {
  for (int modelo : {55, 65}) {
    TNFe nfe = Documento(modelo);
    nfe.Ide.tpAmb = TfcTipoAmbiente::taHomologacao;
    nfe.Dest.CNPJCPF = "12345678909";
    nfe.Dest.xNome = "JOAO";
    const std::string xml = Escrever(nfe);
    // Campo returns the first xNome in the text, which belongs to the issuer and is left
    // unchanged.
    EXPECT_EQ(Campo(xml, "xNome"), "EMPRESA DE TESTE");  // the issuer's name comes first
    const std::string dest = xml.substr(xml.find("<dest>"));
    // In homologation the recipient's name is replaced with the fixed test text for both models.
    EXPECT_EQ(Campo(dest, "xNome"), "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");
    // An NFC-e without an address has no enderDest; an NF-e always has one.
    EXPECT_EQ(Tem(dest, "<enderDest>"), modelo == 55);
  }
}

TEST_F(NFeW, EnderecoDoEmitenteSempreBrasilEComNumeroDeTresDigitos) {
  TNFe nfe = Documento();
  // The issuer's country code 1600 is ignored: the address is always written as 1058, BRASIL.
  nfe.Emit.EnderEmit.cPais = 1600;
  nfe.Emit.EnderEmit.fone = "(41) 3333-4444";
  const std::string xml = Escrever(nfe);
  // nro "7" is padded to three digits, "007".
  EXPECT_TRUE(Tem(xml, "<enderEmit><xLgr>RUA DAS FLORES</xLgr><nro>007</nro>"));
  EXPECT_TRUE(Tem(xml, "<cMun>4106902</cMun><xMun>CURITIBA</xMun><UF>PR</UF><CEP>80000000</CEP>"
                       "<cPais>1058</cPais><xPais>BRASIL</xPais><fone>4133334444</fone>"));
}

TEST_F(NFeW, RetiradaUsaPaisDoEmitenteEEntregaOsDadosComoEstao) {
  TNFe nfe = Documento();
  for (DadosLocal* l : std::initializer_list<DadosLocal*>{&nfe.Retirada, &nfe.Entrega}) {
    l->CNPJCPF = "11222333000181";
    l->xLgr = "RUA DOIS";
    l->nro = "12";
    l->xBairro = "BAIRRO";
    l->cMun = 1234567;
    l->xMun = "LUGAR";
    l->UF = "PR";
    l->cPais = 1600;
  }
  // Retirada takes the issuer's country, so a foreign issuer makes it foreign; Entrega keeps its
  // own data unchanged.
  nfe.Emit.EnderEmit.cPais = 2496;
  TNFeW w(nfe);
  w.MontarXML();
  const std::string& xml = w.Gerador.ArquivoFormatoXML;
  const std::string retirada = xml.substr(xml.find("<retirada>"), xml.find("</retirada>") - xml.find("<retirada>"));
  const std::string entrega = xml.substr(xml.find("<entrega>"), xml.find("</entrega>") - xml.find("<entrega>"));
  EXPECT_EQ(Campo(retirada, "cMun"), "9999999");
  EXPECT_EQ(Campo(retirada, "UF"), "EX");
  EXPECT_EQ(Campo(entrega, "cMun"), "1234567");
  EXPECT_EQ(Campo(entrega, "xMun"), "LUGAR");
  // Entrega's unchanged municipality code is checked and alerted once. Retirada's code was
  // replaced, so it gives none.
  EXPECT_EQ(Alertas(w, {"ID:G07/cMun", "Conteúdo inválido"}), 1);
  EXPECT_EQ(Alertas(w, {"ID:F07/cMun"}), 0);
  EXPECT_EQ(Alertas(w, {"ID:F11/cPais", "Conteúdo inválido"}), 0);  // 1600 is listed
}

TEST_F(NFeW, MunicipiosCompletadosPelosArquivos) {
  fiscorra::test::TempDir pasta;
  // The file for UF code 41 lists a code and a name on each CRLF line.
  fiscorra::test::GravarArquivo(pasta / "MunIBGE-UF41.txt",
                                "4106902 CURITIBA\r\n4113700 LONDRINA\r\n");
  TNFe nfe = Documento();
  nfe.Emit.EnderEmit.cMun = 0;
  // A zero code with a known name gets its code from the file, while the stored spelling of the
  // name is kept.
  nfe.Emit.EnderEmit.xMun = "Londrina";
  nfe.Retirada.CNPJCPF = "11222333000181";
  nfe.Retirada.xLgr = "RUA TRES";
  nfe.Retirada.UF = "PR";
  nfe.Retirada.cMun = 4106902;
  auto ajustar = [&](TNFeW& w) {
    w.Opcoes.NormatizarMunicipios = true;
    // The folder is passed with a trailing "/" before the file name.
    w.Opcoes.PathArquivoMunicipios = pasta.path().string() + "/";
  };
  const std::string xml = Escrever(nfe, ajustar);
  EXPECT_TRUE(Tem(xml, "<cMun>4113700</cMun><xMun>Londrina</xMun><UF>PR</UF>"));
  // Retirada's known code gets the name from the file.
  EXPECT_TRUE(Tem(xml, "<cMun>4106902</cMun><xMun>CURITIBA</xMun><UF>PR</UF></retirada>"));
  // Without the option the values go out as stored.
  EXPECT_TRUE(Tem(Escrever(nfe), "<cMun>0</cMun><xMun>Londrina</xMun>"));
}

TEST_F(NFeW, AutXMLELimiteDe10) {
  TNFe nfe = Documento();
  for (int i = 0; i < 11; ++i) nfe.autXML.Incluir().CNPJCPF = "12345678909";
  TNFeW w(nfe);
  w.MontarXML();
  // All 11 entries are written; going over the limit of 10 only adds an alert.
  EXPECT_EQ(Contar(w.Gerador.ArquivoFormatoXML, "<autXML><CPF>12345678909</CPF></autXML>"), 11);
  EXPECT_EQ(Alertas(w, {"ID:G50/autXML", "Máximo 10"}), 1);
}

// ---------------------------------------------------------------------------------------------
// Items and products

std::string Prod(const std::string& xml) {
  const auto ini = xml.find("<prod>");
  // Adding 7 keeps the closing "</prod>"; the result is empty when no prod exists.
  return ini == std::string::npos ? "" : xml.substr(ini, xml.find("</prod>") - ini + 7);
}

// Fields and groups of prod that depend on the layout version, the limits of the lists and
// the conditions of the optional groups.
TEST_F(NFeW, GruposDoItemPorVersao) {
  struct Caso {
    const char* nome;
    double versao;
    std::function<void(TProd&)> preparar;
    std::vector<std::string> presentes;
    std::vector<std::string> ausentes;
    std::vector<std::string> alerta;  // pieces of one expected alert line (empty: no alert)
  };
  // Fixed dates for the batch, manufacture and import fields; they are written as plain dates.
  const TDateTime fab = CodificarData(2018, 1, 2);
  const TDateTime val = CodificarData(2019, 1, 2);
  auto rastro = [=](TProd& p) {
    TrastroCollectionItem& r = p.rastro.Incluir();
    r.nLote = "L1";
    r.qLote = 1;
    r.dFab = fab;
    r.dVal = val;
  };
  auto med = [=](TProd& p, int n) {
    for (int i = 0; i < n; ++i) {
      TmedCollectionItem& m = p.med.Incluir();
      m.cProdANVISA = "1234567890123";
      m.nLote = "L1";
      m.qLote = 2;
      m.dFab = fab;
      m.dVal = val;
      m.vPMC = 10;
    }
  };
  auto di = [=](TProd& p, TfcTipoViaTransp via) {
    TDICollectionItem& d = p.DI.Incluir();
    d.nDi = "1812345678";
    d.dDi = fab;
    d.xLocDesemb = "PARANAGUA";
    d.UFDesemb = "PR";
    d.dDesemb = fab;
    d.tpViaTransp = via;
    d.tpIntermedio = TfcTipoIntermedio::tiContaPropria;
    d.cExportador = "EXP";
    TAdiCollectionItem& a = d.adi.Incluir();
    a.nAdicao = 1;
    a.nSeqAdi = 1;
    a.cFabricante = "FAB";
  };
  // pGLP is given as Currency, so its formatting is checked at both 100 and 0.
  auto glp = [](TProd& p, Currency pGLP) {
    p.comb.cProdANP = 210203001;
    p.comb.descANP = "GLP";
    p.comb.pGLP = pGLP;
    p.comb.UFcons = "PR";
  };
  const std::vector<Caso> casos = {
      {"CEST com pontos na 4.00", 4.00,
       [](TProd& p) {
         // Dots are stripped from CEST; indEscala, CNPJFab and cBenef exist only in 4.00 and
         // follow it in this order.
         p.CEST = "01.003.00";
         p.indEscala = TfcIndEscala::ieRelevante;
         p.CNPJFab = "11222333000181";
         p.cBenef = "PR800001";
       },
       {"<NCM>73181500</NCM><CEST>0100300</CEST><indEscala>S</indEscala>"
        "<CNPJFab>11222333000181</CNPJFab><cBenef>PR800001</cBenef><CFOP>5102</CFOP>"},
       {},
       {}},
      {"CEST vazio na 4.00: so cBenef", 4.00,
       [](TProd& p) {
         p.indEscala = TfcIndEscala::ieRelevante;
         p.CNPJFab = "11222333000181";
         p.cBenef = "PR800001";
       },
       {"<NCM>73181500</NCM><cBenef>PR800001</cBenef><CFOP>"},
       {"<indEscala>", "<CNPJFab>"},
       {}},
      {"indEscala nenhum fica de fora", 4.00, [](TProd& p) { p.CEST = "0100300"; },
       {"<CEST>0100300</CEST><CFOP>"},
       {},
       {}},
      {"CEST na 3.10 sem os campos da 4.00", 3.10,
       [](TProd& p) {
         p.CEST = "01.003.00";
         p.indEscala = TfcIndEscala::ieRelevante;
         p.cBenef = "PR800001";
       },
       {"<NCM>73181500</NCM><CEST>0100300</CEST><CFOP>"},
       {"<indEscala>", "<cBenef>"},
       {}},
      {"valor unitario com dez casas", 4.00, [](TProd&) {},
       {"<qCom>2.0000</qCom><vUnCom>1.5000000000</vUnCom><vProd>3.00</vProd>",
        "<indTot>1</indTot></prod>"},
       {"<vFrete>"},
       {}},
      {"rastro na 4.00", 4.00, rastro,
       {"<rastro><nLote>L1</nLote><qLote>1.000</qLote><dFab>2018-01-02</dFab>"
        "<dVal>2019-01-02</dVal></rastro>"},
       {},
       {}},
      {"rastro na 3.10 nao sai", 3.10, rastro, {}, {"<rastro>"}, {}},
      {"med na 3.10 com lote", 3.10, [=](TProd& p) { med(p, 2); },
       {"<med><nLote>L1</nLote><qLote>2.000</qLote><dFab>2018-01-02</dFab>"
        "<dVal>2019-01-02</dVal><vPMC>10.00</vPMC></med><med>"},
       {"<cProdANVISA>"},
       {}},
      {"dois med na 4.00 passam do limite", 4.00, [=](TProd& p) { med(p, 2); },
       {"<med><cProdANVISA>1234567890123</cProdANVISA><vPMC>10.00</vPMC></med><med>"},
       {"<nLote>"},
       {"ID:K01/med", "Número de ocorrências maior que o máximo permitido - Máximo 1"}},
      {"DI maritima leva AFRMM zerado", 4.00,
       [=](TProd& p) { di(p, TfcTipoViaTransp::tvMaritima); },
       {"<DI><nDI>1812345678</nDI><dDI>2018-01-02</dDI><xLocDesemb>PARANAGUA</xLocDesemb>"
        "<UFDesemb>PR</UFDesemb><dDesemb>2018-01-02</dDesemb><tpViaTransp>1</tpViaTransp>"
        "<vAFRMM>0.00</vAFRMM><tpIntermedio>1</tpIntermedio><cExportador>EXP</cExportador>"
        "<adi><nAdicao>1</nAdicao><nSeqAdic>1</nSeqAdic><cFabricante>FAB</cFabricante></adi>"
        "</DI>"},
       {},
       {"ID:I19/nDI", "Conteúdo inválido"}},
      {"DI aerea sem AFRMM", 4.00, [=](TProd& p) { di(p, TfcTipoViaTransp::tvAerea); },
       {"<tpViaTransp>4</tpViaTransp><tpIntermedio>"},
       {"<vAFRMM>"},
       {"ID:I19/nDI", "Conteúdo inválido"}},
      {"exportacao so com drawback", 4.00,
       [](TProd& p) { p.detExport.Incluir().nDraw = "20180000001"; },
       {"<detExport><nDraw>20180000001</nDraw></detExport>"},
       {"<exportInd>"},
       {"ID:I51/nDraw", "Conteúdo inválido"}},
      {"GLP a cem por cento", 4.00, [=](TProd& p) { glp(p, 100); },
       {"<comb><cProdANP>210203001</cProdANP><descANP>GLP</descANP><pGLP>100.00</pGLP>"
        "<pGNn>0.0000</pGNn><pGNi>0.0000</pGNi><UFCons>PR</UFCons></comb>"},
       {},
       {}},
      {"GLP zerado", 4.00, [=](TProd& p) { glp(p, 0); }, {"<pGLP>0.0000</pGLP>"}, {}, {}},
      {"outro combustivel com parcelas do GLP", 4.00,
       [](TProd& p) {
         p.comb.cProdANP = 820101012;
         p.comb.descANP = "DIESEL";
         p.comb.pGNn = 20;
         p.comb.vPart = Currency(4.5);
         p.comb.UFcons = "PR";
       },
       {"<descANP>DIESEL</descANP><pGNn>20.0000</pGNn><vPart>4.50</vPart><UFCons>PR</UFCons>"},
       {"<pGLP>", "<pGNi>"},
       {}},
      {"combustivel na 1.10 com os grupos de ICMS", 1.10,
       [](TProd& p) {
         p.comb.cProdANP = 320102001;
         p.comb.UFcons = "PR";
         p.comb.ICMS.vBCICMS = 100;
         p.comb.ICMS.vICMS = 18;
         p.comb.ICMSCons.UFcons = "SP";
       },
       {"<comb><cProdANP>320102001</cProdANP><ICMSComb><vBCICMS>100.00</vBCICMS>"
        "<vICMS>18.00</vICMS><vBCICMSST>0.00</vBCICMSST><vICMSST>0.00</vICMSST></ICMSComb>"
        "<ICMSCons><vBCICMSSTCons>0.00</vBCICMSSTCons><vICMSSTCons>0.00</vICMSSTCons>"
        "<UFCons>SP</UFCons></ICMSCons></comb>"},
       {"<ICMSInter>"},
       {}},
      {"combustivel na 3.10 com CIDE e encerrante", 3.10,
       [](TProd& p) {
         p.comb.cProdANP = 320102001;
         p.comb.pMixGN = 5;
         p.comb.UFcons = "PR";
         p.comb.CIDE.vCIDE = 1;
         p.comb.encerrante.nBico = 1;
         p.comb.encerrante.nTanque = 2;
         p.comb.encerrante.vEncIni = 10;
         p.comb.encerrante.vEncFin = 20;
       },
       {"<comb><cProdANP>320102001</cProdANP><pMixGN>5.0000</pMixGN><UFCons>PR</UFCons>"
        "<CIDE><qBCProd>0.0000</qBCProd><vAliqProd>0.0000</vAliqProd><vCIDE>1.00</vCIDE></CIDE>"
        "<encerrante><nBico>1</nBico><nTanque>2</nTanque><vEncIni>10.000</vEncIni>"
        "<vEncFin>20.000</vEncFin></encerrante></comb>"},
       {"<descANP>"},
       {}},
      {"NVE acima do limite e codigo invalido", 4.00,
       [](TProd& p) {
         // Nine NVE entries are all written, one over the limit of 8; the all-digit code is
         // written without its own alert.
         for (int i = 0; i < 8; ++i) p.NVE.Incluir().NVE = "AA0001";
         p.NVE.Incluir().NVE = "123456";
       },
       {"<NCM>73181500</NCM><NVE>AA0001</NVE>", "<NVE>123456</NVE><CFOP>"},
       {},
       {"ID:I05a/NVE", "Máximo 8"}},
      // A group given without its key field is written and the missing field reported, not
      // dropped.
      {"veiculo sem chassi", 4.00, [](TProd& p) { p.veicProd.xCor = "AZUL"; },
       {"<chassi/>", "<xCor>AZUL</xCor>"}, {}, {"ID:J03/chassi"}},
      {"combustivel sem codigo ANP", 4.00, [](TProd& p) { p.comb.UFcons = "SP"; },
       {"<comb><cProdANP>000000000</cProdANP>"}, {}, {"ID:L102/cProdANP"}},
      {"arma", 4.00,
       [](TProd& p) {
         TarmaCollectionItem& a = p.arma.Incluir();
         a.tpArma = TfcTipoArma::taUsoRestrito;
         a.nSerie = "S1";
         a.nCano = "C1";
         a.descr = "PISTOLA";
       },
       {"<arma><tpArma>1</tpArma><nSerie>S1</nSerie><nCano>C1</nCano><descr>PISTOLA</descr>"
        "</arma></prod>"},
       {},
       {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = Documento(55, c.versao);
    c.preparar(nfe.Det.ObterItem(0).Prod);
    TNFeW w(nfe);
    w.MontarXML();
    const std::string prod = Prod(w.Gerador.ArquivoFormatoXML);
    for (const auto& p : c.presentes) EXPECT_TRUE(Tem(prod, p)) << p << "\n" << prod;
    for (const auto& a : c.ausentes) EXPECT_FALSE(Tem(prod, a)) << a << "\n" << prod;
    // A case with no expected alert asserts that the list is entirely empty.
    if (c.alerta.empty())
      EXPECT_EQ(w.Gerador.ListaDeAlertas.Count(), 0) << w.Gerador.ListaDeAlertas.Text();
    else
      EXPECT_EQ(Alertas(w, c.alerta), 1) << w.Gerador.ListaDeAlertas.Text();
  }
}

TEST_F(NFeW, NumeroDoItemETextoDeHomologacao) {
  TNFe nfe = Documento(65);
  nfe.Ide.tpAmb = TfcTipoAmbiente::taHomologacao;
  // nItem is written as given, not renumbered by position.
  nfe.Det.ObterItem(0).Prod.nItem = 7;
  TDetCollectionItem& segundo = nfe.Det.Incluir();
  segundo.Prod = nfe.Det.ObterItem(0).Prod;
  // The homologation text replaces xProd only in the item numbered 1, and only in model 65.
  segundo.Prod.nItem = 1;
  segundo.infAdProd = "LOTE 5";
  std::string xml = Escrever(nfe);
  EXPECT_TRUE(Tem(xml, "<det nItem=\"7\"><prod><cProd>001</cProd><cEAN>SEM GTIN</cEAN>"
                       "<xProd>PARAFUSO</xProd>"));
  EXPECT_TRUE(Tem(xml, "<det nItem=\"1\"><prod><cProd>001</cProd><cEAN>SEM GTIN</cEAN><xProd>"
                       "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xProd>"));
  EXPECT_TRUE(Tem(xml, "</imposto><infAdProd>LOTE 5</infAdProd></det>"));
  nfe.Ide.modelo = 55;
  xml = Escrever(nfe);
  // Switching the same document to model 55 removes the replacement text.
  EXPECT_FALSE(Tem(xml, "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO"));
}

TEST_F(NFeW, CodigoDeBarrasVerificadoSalvoSemGtinEVazio) {
  TNFe nfe = Documento();
  TProd& p = nfe.Det.ObterItem(0).Prod;
  p.cEAN = "7891234567890";  // wrong check digit
  // An empty barcode is written as a self-closing element, with no alert.
  p.cEANTrib = "";
  TNFeW w(nfe);
  w.MontarXML();
  const std::string prod = Prod(w.Gerador.ArquivoFormatoXML);
  EXPECT_TRUE(Tem(prod, "<cEAN>7891234567890</cEAN>"));
  EXPECT_TRUE(Tem(prod, "<cEANTrib/>"));
  EXPECT_EQ(Alertas(w, {"ID:I03/cEAN", ErroDeGTIN("7891234567890")}), 1);
  EXPECT_EQ(Alertas(w, {"ID:I12/cEANTrib"}), 0);
}

TEST_F(NFeW, MaisDe990ItensSaoEscritosComAlerta) {
  TNFe nfe = Documento();
  // Copies the first product until there are 991 items, one over the limit of 990.
  for (int i = 2; i <= 991; ++i) {
    TDetCollectionItem& d = nfe.Det.Incluir();
    d.Prod = nfe.Det.ObterItem(0).Prod;
    d.Prod.nItem = i;
  }
  TNFeW w(nfe);
  w.MontarXML();
  // All 991 items are written; the limit only raises an alert.
  EXPECT_EQ(Contar(w.Gerador.ArquivoFormatoXML, "<det nItem="), 991);
  EXPECT_EQ(Alertas(w, {"ID:H02/nItem", "Máximo 990"}), 1);
}

}  // namespace
