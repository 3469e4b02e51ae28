// Every NF-e and NFC-e document of the test data, read by the document reader and written again
// by the writer: the written document holds the same leaves (every element's text and every
// attribute, by path) with the same values as the file, numbers compared as numbers, as libxml2
// reads both; it is valid against the official schema of its layout; and its TXT rendition holds
// the same fields. The differences the layout itself makes, and the alerts the files' own values
// call for, are listed below with their reasons, each checked against its rule.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/FscDFeUtil.h"
#include "document/fcNFe.h"
#include "document/fcNFeR.h"
#include "document/fcNFeW.h"
#include "tests/document/EscritaTeste.h"
#include "tests/document/NotasExemplo.h"
#include "tests/document/TodasAsTabelas.h"
#include "tests/document/TxtCompleto.h"
#include "tests/support/TestSupport.h"

using namespace fiscorra;
using namespace fiscorra::test;

namespace {

// path -> text. A path names each element by its local name, with its position among the
// siblings of that name when there are several ("det[2]"); an attribute ends in "@name".
using Folhas = std::map<std::string, std::string>;

std::string Texto(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

void ColherFolhas(xmlNode* no, const std::string& caminho, Folhas& r) {
  for (xmlAttr* a = no->properties; a; a = a->next) {
    xmlChar* v = xmlNodeListGetString(no->doc, a->children, 1);
    r[caminho + "@" + Texto(a->name)] = Texto(v);
    xmlFree(v);
  }
  std::map<std::string, int> total, visto;
  bool temFilhos = false;
  for (xmlNode* f = no->children; f; f = f->next)
    if (f->type == XML_ELEMENT_NODE) {
      ++total[Texto(f->name)];
      temFilhos = true;
    }
  if (!temFilhos) {
    xmlChar* v = xmlNodeGetContent(no);
    r[caminho] = Texto(v);
    xmlFree(v);
    return;
  }
  for (xmlNode* f = no->children; f; f = f->next) {
    if (f->type != XML_ELEMENT_NODE) continue;
    const std::string nome = Texto(f->name);
    std::string passo = nome;
    if (total[nome] > 1) passo += "[" + std::to_string(++visto[nome]) + "]";
    ColherFolhas(f, caminho + "/" + passo, r);
  }
}

Folhas LerFolhas(const std::string& xml) {
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  Folhas r;
  if (!doc) return r;
  xmlNode* raiz = xmlDocGetRootElement(doc.get());
  ColherFolhas(raiz, Texto(raiz->name), r);
  return r;
}

// Numbers compared as numbers: "18.00" and "18.0000" are one value. Codes (no decimal point on
// either side, "01" and "1" are different codes) and other texts are compared as they stand.
// The decimal text of a number without its trailing zeros ("2.50" -> "2.5", "3.000" -> "3");
// empty when `s` is no plain decimal number.
std::string NumeroCanonico(const std::string& s) {
  std::size_t i = s.starts_with('-') ? 1 : 0;
  const std::size_t ponto = s.find('.');
  const std::size_t fimInteiro = ponto == std::string::npos ? s.size() : ponto;
  if (fimInteiro == i) return {};
  for (std::size_t k = i; k < s.size(); ++k)
    if (k != ponto && (s[k] < '0' || s[k] > '9')) return {};
  std::string inteiro = s.substr(i, fimInteiro - i);
  inteiro.erase(0, std::min(inteiro.find_first_not_of('0'), inteiro.size() - 1));
  std::string fracao = ponto == std::string::npos ? "" : s.substr(ponto + 1);
  while (!fracao.empty() && fracao.back() == '0') fracao.pop_back();
  const std::string r = inteiro + (fracao.empty() ? "" : "." + fracao);
  return (i && r != "0" ? "-" : "") + r;
}

bool MesmoValor(const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (a.find('.') == std::string::npos && b.find('.') == std::string::npos) return false;
  const std::string x = NumeroCanonico(a);
  return !x.empty() && x == NumeroCanonico(b);
}

// --- What the layout makes the writer change, each checked against its rule ----------------

struct Diferenca {
  enum Tipo { Perdida, Mudada, Acrescentada } tipo;
  std::string caminho, antes, depois;
};

// The first leaf whose path ends in `fim` (the document element may be NFe or nfeProc).
std::string FolhaQueTermina(const Folhas& f, const std::string& fim) {
  for (const auto& [caminho, valor] : f)
    if (caminho.ends_with(fim)) return valor;
  return {};
}

bool Termina(const std::string& caminho, std::initializer_list<const char*> fins) {
  for (const char* f : fins)
    if (caminho.ends_with(f)) return true;
  return false;
}

// The access key the document's own fields make (issuer state, year and month of issue,
// issuer, model, series, number, kind of issue, numeric code and check digit modulo 11). A
// document the tax office issues on the taxpayer's behalf (avulsa) carries the office's CNPJ.
std::string ChaveDosCampos(const Folhas& f) {
  auto campo = [&](const char* fim, std::size_t tamanho) {
    std::string v = FolhaQueTermina(f, fim);
    return std::string(tamanho > v.size() ? tamanho - v.size() : 0, '0') + v;
  };
  const std::string emissao = FolhaQueTermina(f, "ide/dhEmi");
  std::string chave = campo("ide/cUF", 2) + emissao.substr(2, 2) + emissao.substr(5, 2) +
                      (FolhaQueTermina(f, "infNFe/avulsa/CNPJ").empty() ? campo("emit/CNPJ", 14)
                                                                   : campo("avulsa/CNPJ", 14)) + campo("ide/mod", 2) + campo("ide/serie", 3) +
                      campo("ide/nNF", 9) + campo("ide/tpEmis", 1) + campo("ide/cNF", 8);
  int soma = 0, peso = 2;
  for (auto c = chave.rbegin(); c != chave.rend(); ++c) {
    soma += (*c - '0') * peso;
    peso = peso == 9 ? 2 : peso + 1;
  }
  const int resto = soma % 11;
  return chave + std::to_string(resto < 2 ? 0 : 11 - resto);
}

// A difference the layout or the model makes, with why; each rule first checks that the file
// is in the case it describes.
struct Excecao {
  const char* porque;
  bool (*aceita)(const Diferenca& d, const Folhas& antes, const Folhas& depois);
};

const Excecao kExcecoes[] = {
    {"the Id is the access key, which the writer builds from the document's own fields (and "
     "the signature's reference names it); this file's Id does not match its fields",
     [](const Diferenca& d, const Folhas& antes, const Folhas& depois) {
       const std::string id = "NFe" + ChaveDosCampos(antes);
       if (FolhaQueTermina(depois, "infNFe@Id") != id) return false;
       if (FolhaQueTermina(antes, "infNFe@Id") == id) return false;  // the file was right
       if (d.caminho.ends_with("infNFe@Id")) return true;
       if (d.caminho.ends_with("ide/cDV")) return d.depois == id.substr(id.size() - 1);
       if (d.caminho.ends_with("Reference@URI")) return d.depois == "#" + id;
       return false;
     }},
    {"the technical responsible's hash is made for one key: with the key rebuilt (above) the "
     "file's hash no longer applies and is left out",
     [](const Diferenca& d, const Folhas& antes, const Folhas& depois) {
       return d.tipo == Diferenca::Perdida &&
              Termina(d.caminho, {"infRespTec/idCSRT", "infRespTec/hashCSRT"}) &&
              FolhaQueTermina(antes, "infNFe@Id") != FolhaQueTermina(depois, "infNFe@Id");
     }},
    {"in homologation the recipient's name is the fixed homologation text (SEFAZ refuses any "
     "other there)",
     [](const Diferenca& d, const Folhas& antes, const Folhas&) {
       return d.caminho.ends_with("infNFe/dest/xNome") &&
              FolhaQueTermina(antes, "ide/tpAmb") == "2" &&
              d.depois == "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
     }},
    {"an NFC-e in homologation describes its first item with the fixed homologation text",
     [](const Diferenca& d, const Folhas& antes, const Folhas&) {
       return Termina(d.caminho, {"infNFe/det[1]/prod/xProd", "infNFe/det/prod/xProd"}) &&
              FolhaQueTermina(antes, "ide/tpAmb") == "2" &&
              FolhaQueTermina(antes, "ide/mod") == "65" &&
              d.depois == "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
     }},
    {"address numbers of one or two digits and the fiscal printer's number are written with "
     "three digits, zeros in front: the same number",
     [](const Diferenca& d, const Folhas&, const Folhas&) {
       return d.tipo == Diferenca::Mudada && Termina(d.caminho, {"/nro", "refECF/nECF"}) &&
              d.antes.size() < 3 && d.depois == std::string(3 - d.antes.size(), '0') + d.antes;
     }},
    {"the protocol is rebuilt from the fields the model holds of it, which do not include the "
     "Id of infProt",
     [](const Diferenca& d, const Folhas&, const Folhas&) {
       return d.tipo == Diferenca::Perdida && d.caminho.ends_with("protNFe/infProt@Id");
     }},
    {"before 4.00 the payment group is the NFC-e's: an NF-e of 3.10 is written without it",
     [](const Diferenca& d, const Folhas& antes, const Folhas&) {
       return d.tipo == Diferenca::Perdida &&
              (d.caminho.find("/infNFe/pag/") != std::string::npos ||
               d.caminho.find("/infNFe/pag[") != std::string::npos) &&
              FolhaQueTermina(antes, "ide/mod") == "55" &&
              NumeroCanonico(FolhaQueTermina(antes, "infNFe@versao")) == "3.1";
     }},
};

// Alerts the writer raises on values of the files, each checked against the rule it applies.
struct AlertaAceito {
  const char* campo;  // "ID/tag" as the alert names it
  const char* porque;
  bool (*confere)(const document::TNFe& nfe);
};

template <class F>
bool AlgumItem(const document::TNFe& nfe, F f) {
  for (int i = 0; i < nfe.Det.Count(); ++i)
    if (f(nfe.Det.ObterItem(i))) return true;
  return false;
}

const AlertaAceito kAlertas[] = {
    {"B20i/refCTe", "the referenced CT-e key fails its check digit",
     [](const document::TNFe& nfe) {
       for (int i = 0; i < nfe.Ide.NFref.Count(); ++i) {
         const std::string& k = nfe.Ide.NFref.ObterItem(i).refCTe;
         if (!k.empty() && !core::ChecarChaveAcesso(k)) return true;
       }
       return false;
     }},
    {"I19/nDI", "the import document number is neither a DI nor a DSI/DA number",
     [](const document::TNFe& nfe) {
       return AlgumItem(nfe, [](const auto& d) {
         for (int k = 0; k < d.Prod.DI.Count(); ++k) {
           const std::string& n = d.Prod.DI.ObterItem(k).nDi;
           if (!core::ChecarNumeroDIAno(n) && !core::ChecarNumeroDIDigito(n)) return true;
         }
         return false;
       });
     }},
    {"I29a/nDraw", "the drawback number fails its year or check digit",
     [](const document::TNFe& nfe) {
       return AlgumItem(nfe, [](const auto& d) {
         for (int k = 0; k < d.Prod.DI.Count(); ++k)
           for (int a = 0; a < d.Prod.DI.ObterItem(k).adi.Count(); ++a)
             if (!core::ChecarNumeroDrawback(d.Prod.DI.ObterItem(k).adi.ObterItem(a).nDraw))
               return true;
         return false;
       });
     }},
    {"I51/nDraw", "the drawback number fails its year or check digit",
     [](const document::TNFe& nfe) {
       return AlgumItem(nfe, [](const auto& d) {
         for (int k = 0; k < d.Prod.detExport.Count(); ++k) {
           const std::string& n = d.Prod.detExport.ObterItem(k).nDraw;
           if (!n.empty() && !core::ChecarNumeroDrawback(n)) return true;
         }
         return false;
       });
     }},
    {"I53/nRE", "the export register number fails its year rule",
     [](const document::TNFe& nfe) {
       return AlgumItem(nfe, [](const auto& d) {
         for (int k = 0; k < d.Prod.detExport.Count(); ++k) {
           const std::string& n = d.Prod.detExport.ObterItem(k).nRE;
           if (!n.empty() && !core::ChecarNumeroRE(n)) return true;
         }
         return false;
       });
     }},
    {"N21/vBCST",
     "an ICMSPart of CST 90 whose ICMS-ST values are all zero: the writer cannot tell them from "
     "values never informed, and reports the group rather than send zeros",
     [](const document::TNFe& nfe) {
       return AlgumItem(nfe, [](const auto& d) {
         const auto& i = d.Imposto.ICMS;
         return i.CST == core::TfcCSTIcms::cstPart90 && i.vBCST == 0 && i.pICMSST == 0 &&
                i.vICMSST == 0;
       });
     }},
};

struct Exemplo {
  const char* arquivo;  // under tests/
  const char* esquema;  // under the shared schemas
  const char* versaoTxt;
};

// Every NF-e and NFC-e of the test data in the layouts whose schemas are shipped.
const Exemplo kExemplos[] = {
    {"document/data/leitor-nfe-400-proc.xml", "PL_009_V4/procNFe_v4.00.xsd", "4.00"},
    {"document/data/leitor-nfce-400.xml", "PL_009_V4/nfe_v4.00.xsd", "4.00"},
    {"document/data/leitor-nfe-310-proc.xml", "PL_008i2/procNFe_v3.10.xsd", "3.10"},
    {"document/data/leitor-nfce-310.xml", "PL_008i2/nfe_v3.10.xsd", "3.10"},
    {"security/data/Xs-nfe-400.xml", "PL_009_V4/nfe_v4.00.xsd", "4.00"},
};

// Files of the test data that hold an infNFe and are left out, with why.
const struct {
  const char* arquivo;
  const char* porque;
} kDeFora[] = {
    {"document/data/leitor-nfe-200-proc.xml", "layout 2.00: no schema of that layout is shipped"},
    {"core/data/leitor_amostra.xml",
     "the generic XML reader's sample: a fragment of a document, valid against no schema"},
    {"document/data/fuzz-proc-id-fora-do-nfe.xml", "a batch around an empty infNFe, no document"},
};

class ExemplosReescritos : public ::testing::Test {
protected:
  TzScope tz_{"America/Sao_Paulo"};
};

// Reads `original`, writes it again and holds the text to the file: the same leaves (apart from
// the differences above), only the alerts above, valid against the schema, and the same TXT.
void ConferirReescrita(const std::string& original, const Exemplo& e) {
  document::TNFe nfe;
  document::TNFeR leitor(nfe);
  leitor.Leitor.SetArquivo(original);
  ASSERT_TRUE(leitor.InterpretarXML());
  const document::TNFe lido(nfe);
  // The checks of numbers that carry a year (drawback, export register) judge them by the
  // day the document was issued, as they were when it was written.
  FixedClock relogio(nfe.Ide.dEmi);
  document::TNFeW w(nfe);
  w.Gerador.Opcoes.RetirarAcentos = false;  // the texts as the file has them
  w.Opcoes.GerarTXTSimultaneamente = true;
  w.MontarXML();
  const std::string escrito = w.Gerador.ArquivoFormatoXML;

  // Every alert is one the file's own values call for.
  for (const std::string& alerta : w.Gerador.ListaDeAlertas) {
    bool aceito = false;
    for (const AlertaAceito& a : kAlertas)
      if (alerta.find(std::string("ID:") + a.campo + "(") != std::string::npos) {
        EXPECT_TRUE(a.confere(lido)) << a.campo << ": the file does not break the rule";
        aceito = true;
      }
    EXPECT_TRUE(aceito) << alerta;
  }

  // The same leaves with the same values, apart from the differences the layout makes.
  const Folhas antes = LerFolhas(original), depois = LerFolhas(escrito);
  ASSERT_FALSE(antes.empty());
  ASSERT_FALSE(depois.empty()) << escrito;
  std::vector<Diferenca> diferencas;
  for (const auto& [caminho, valor] : antes) {
    const auto d = depois.find(caminho);
    if (d == depois.end())
      diferencas.push_back({Diferenca::Perdida, caminho, valor, ""});
    else if (!MesmoValor(valor, d->second))
      diferencas.push_back({Diferenca::Mudada, caminho, valor, d->second});
  }
  for (const auto& [caminho, valor] : depois)
    if (!antes.count(caminho)) diferencas.push_back({Diferenca::Acrescentada, caminho, "", valor});
  for (const Diferenca& d : diferencas) {
    bool aceita = false;
    for (const Excecao& x : kExcecoes) aceita = aceita || x.aceita(d, antes, depois);
    static const char* const kTipo[] = {"lost", "changed", "added"};
    EXPECT_TRUE(aceita) << kTipo[d.tipo] << ": " << d.caminho << " = \"" << d.antes << "\" -> \""
                        << d.depois << "\"";
  }

  // Valid against the official schema. A file without a signature is written without one,
  // which that schema requires: that is the only complaint it may have.
  const std::string erros = ValidarEsquema(escrito, SharedDir() / "schemas" / e.esquema);
  if (original.find("<Signature") == std::string::npos)
    EXPECT_TRUE(erros.find("Missing child element(s)") != std::string::npos &&
                erros.find("xmldsig#}Signature") != std::string::npos &&
                erros.find('\n') == erros.size() - 1)
        << erros;
  else
    EXPECT_EQ(erros, "");

  // The TXT rendition holds the written document's fields, so the same leaves too.
  ConferirTxtCompleto(e.versaoTxt, escrito, w.Gerador.ArquivoFormatoTXT, nfe.infNFe.ID);
}

}  // namespace

TEST_F(ExemplosReescritos, MesmasFolhasValidosEComOMesmoTxt) {
  for (const Exemplo& e : kExemplos) {
    SCOPED_TRACE(e.arquivo);
    FSC_REQUIRE_SHARED(std::string("schemas/") + e.esquema);
    ConferirReescrita(LerArquivo(TestsDir() / e.arquivo), e);
  }
}

// The files changed into the cases the layout admits and a reading or writing once got wrong:
// values of every size and precision the schema takes, and optional elements left out. Each is
// read and written again as the file has it: nothing refused, rounded, dropped or invented.
TEST_F(ExemplosReescritos, CadaValorQueOLeiauteAdmiteVoltaComoVeio) {
  const Exemplo& n400 = kExemplos[0];
  const Exemplo& n310 = kExemplos[2];
  struct Troca {
    const char* de;  // regular expression; its first match is replaced
    const char* por;
  };
  const struct {
    const char* nome;
    const Exemplo& exemplo;
    std::vector<Troca> trocas;
  } casos[] = {
      {"engine size of three characters", n400, {{"<cilin>1600</cilin>", "<cilin>150</cilin>"}}},
      {"towing capacity of six characters", n400, {{"<CMT>1700.0000</CMT>", "<CMT>1.5000</CMT>"}}},
      {"medicine exempt from registration", n400,
       {{"<cProdANVISA>1234567890123</cProdANVISA>",
         "<cProdANVISA>ISENTO</cProdANVISA><xMotivoIsencao>RDC 238/2018</xMotivoIsencao>"}}},
      {"purchase order item of two digits", n400,
       {{"<nItemPed>000001</nItemPed>", "<nItemPed>12</nItemPed>"}}},
      {"purchase order item of five digits", n400,
       {{"<nItemPed>000001</nItemPed>", "<nItemPed>12345</nItemPed>"}}},
      {"import by sea without the merchant marine charge", n400,
       {{"<vAFRMM>12.34</vAFRMM>", ""}}},
      {"import by sea with a merchant marine charge of zero", n400,
       {{"<vAFRMM>12.34</vAFRMM>", "<vAFRMM>0.00</vAFRMM>"}}},
      {"technical contact's phone of 6 digits", n400,
       {{"<fone>11999998888</fone>", "<fone>123456</fone>"}}},
      {"technical contact's phone of 14 digits", n400,
       {{"<fone>11999998888</fone>", "<fone>55119999988887</fone>"}}},
      {"sharing group CST 10 with a four-decimal base reduction", n400,
       {{"<pRedBC>10.00</pRedBC>", "<pRedBC>10.1234</pRedBC>"}}},
      {"sharing group CST 90 with a four-decimal value-added margin", n400,
       {{"<CST>10</CST>(\\s*<modBC>0</modBC>\\s*<vBC>50000.00</vBC>)", "<CST>90</CST>$1"},
        {"<pMVAST>30.0000</pMVAST>", "<pMVAST>40.1234</pMVAST>"}}},
      {"sharing group CST 90 with a four-decimal margin, layout 3.10", n310,
       {{"<pMVAST>0.0000</pMVAST>", "<pMVAST>40.1234</pMVAST>"}}},
      {"transport retention rate of four decimals", n400,
       {{"<pICMSRet>12.0000</pICMSRet>", "<pICMSRet>12.3456</pICMSRet>"}}},
      {"pick-up and delivery places exempt from IE", n400,
       {{"<IE>244555666777</IE>", "<IE>ISENTO</IE>"}, {"</entrega>", "<IE>ISENTO</IE></entrega>"}}},
      {"card without the acquirer's CNPJ", n400, {{"(<card>\\s*<tpIntegra>1</tpIntegra>\\s*)<CNPJ>\\d+</CNPJ>", "$1"}}},
      {"card without brand", n400, {{"<tBand>02</tBand>", ""}}},
      {"item without PIS", n400, {{"<PIS>[\\s\\S]*?</PIS>", ""}}},
      {"item without COFINS", n400, {{"<COFINS>[\\s\\S]*?</COFINS>", ""}}},
      {"volumes without count", n400, {{"<qVol>3</qVol>", ""}}},
      {"sharing with the destination state without its poverty fund", n400,
       {{"<pFCPUFDest>1.0000</pFCPUFDest>", ""}, {"<vFCPUFDest>0.22</vFCPUFDest>", ""}}},
      {"ICMS-ST passed on without the consumer's rate", n400, {{"<pST>18.0000</pST>", ""}}},
      {"ICMS-ST passed on with the consumer's rate and nothing withheld", n400,
       {{"<vBCSTRet>30.00</vBCSTRet>", "<vBCSTRet>0.00</vBCSTRet>"},
        {"<vICMSSTRet>5.40</vICMSSTRet>", "<vICMSSTRet>0.00</vICMSSTRet>"}}},
      {"ICMS-ST passed on with the ICMS borne by the substitute", n400,
       {{"(<pST>18.0000</pST>)(\\s*<vICMSSTRet>5.40)", "$1<vICMSSubstituto>2.50</vICMSSubstituto>$2"}}},
      {"ICMS-ST withheld earlier without the ICMS borne by the substitute", n400,
       {{"<ICMS>[\\s\\S]*?</ICMS>",
         "<ICMS><ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>11.00</vBCSTRet><pST>18.0000</pST>"
         "<vICMSSTRet>0.98</vICMSSTRet></ICMS60></ICMS>"}}},
      {"deferral without the ICMS value", n310, {{"<vICMS>120.01</vICMS>", ""}}},
      {"issuer without country", n400,
       {{"(<enderEmit>[\\s\\S]*?)<cPais>1058</cPais>\\s*<xPais>Brasil</xPais>", "$1"}}},
      {"Brazilian recipient without country's name", n400,
       {{"(<enderDest>[\\s\\S]*?<cPais>1058</cPais>)\\s*<xPais>BRASIL</xPais>", "$1"}}},
      {"foreign recipient without country", n310, {{"<cPais>6076</cPais>", ""}}},
      {"foreign recipient without country or its name", n310,
       {{"<cPais>6076</cPais>\\s*<xPais>PORTUGAL</xPais>", ""}}},
      {"vehicle's fuel type of one digit", n400, {{"<tpComb>16</tpComb>", "<tpComb>2</tpComb>"}}},
      {"GLP without the share of imported natural gas", n400,
       {{"<cProdANP>820101012</cProdANP>", "<cProdANP>210203001</cProdANP>"},
        {"<pGNi>30.1250</pGNi>", ""}}},
      {"GLP with shares of 100 and of zero", n400,
       {{"<cProdANP>820101012</cProdANP>", "<cProdANP>210203001</cProdANP>"},
        {"<pGLP>10.5000</pGLP>", "<pGLP>100.00</pGLP>"},
        {"<pGNn>20.2500</pGNn>", "<pGNn>0.0000</pGNn>"},
        {"<pGNi>30.1250</pGNi>", "<pGNi>0.0000</pGNi>"}}},
      {"fuel without the GLP shares or the starting value", n400,
       {{"<pGLP>[\\s\\S]*?</vPart>", ""}}},
      {"pump readings of nozzle zero", n400, {{"<nBico>3</nBico>", "<nBico>0</nBico>"}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    FSC_REQUIRE_SHARED(std::string("schemas/") + c.exemplo.esquema);
    std::string texto = LerArquivo(TestsDir() / c.exemplo.arquivo);
    for (const Troca& t : c.trocas) {
      const std::string antes = texto;
      texto = std::regex_replace(antes, std::regex(t.de), t.por,
                                 std::regex_constants::format_first_only);
      ASSERT_TRUE(texto != antes) << "the file no longer holds " << t.de;
    }
    // The changed file is a document the schema takes, so the one written again must be too.
    ASSERT_EQ(ValidarEsquema(texto, SharedDir() / "schemas" / c.exemplo.esquema), "");
    ConferirReescrita(texto, c.exemplo);
  }
}

// Every number of the files set to zero, one at a time, comes back from a reading and a writing
// as the file now has it: a zero is written again, optional or not, or, where the writer's own
// check refuses it (a municipality, a fuel's product code), reported by an alert naming its
// element. Never dropped, and nothing else moves, but for what the access key is made of and
// what the layout's rules make of a country or a model.
namespace {

// The numbers of the layout, by group and element: the tables' rows of money, rates,
// quantities and whole numbers (codes are of their lists, not numbers).
const std::set<std::pair<std::string, std::string>>& Numeros() {
  static const auto r = [] {
    std::set<std::pair<std::string, std::string>> n;
    CadaTabela([&](const auto& t) {
      for (const auto& c : t.campos)
        if (c.tipo != document::TTipoCampoNFe::Texto &&
            c.tipo != document::TTipoCampoNFe::Digitos &&
            c.tipo != document::TTipoCampoNFe::Codigo &&
            c.tipo != document::TTipoCampoNFe::CNPJCPF && !c.atributo)
          n.insert({std::string(document::NomeDoGrupo(t)), std::string(c.tag.texto)});
    });
    return n;
  }();
  return r;
}

// The text of a number written as zero, in the same form ("12.34" -> "0.00", "007" -> "000").
std::string ZeroComoEscrito(const std::string& v) {
  std::string r = v;
  for (char& c : r)
    if (c >= '1' && c <= '9') c = '0';
  if (!r.empty() && r[0] == '-') r.erase(0, 1);
  return r;
}

bool Numero(const std::string& v) { return !v.empty() && !NumeroCanonico(v).empty(); }

struct Reescrito {
  std::string xml;
  std::string alertas;
};

Reescrito Reescrever(const std::string& texto) {
  document::TNFe nfe;
  document::TNFeR leitor(nfe);
  leitor.Leitor.SetArquivo(texto);
  leitor.InterpretarXML();
  document::TNFeW w(nfe);
  w.Gerador.Opcoes.RetirarAcentos = false;
  w.EscreverXML();
  Reescrito r{w.Gerador.ArquivoFormatoXML, {}};
  for (const std::string& a : w.Gerador.ListaDeAlertas) r.alertas += a + "\n";
  return r;
}

// Whether `depois` is `antes` with the content of one element named `nome` turned into a zero:
// the only difference between the two texts lies inside that element.
bool SoOZero(const std::string& antes, const std::string& depois, const std::string& nome) {
  std::size_t p = 0;
  while (p < antes.size() && p < depois.size() && antes[p] == depois[p]) ++p;
  std::size_t q = 0;
  while (q < antes.size() - p && q < depois.size() - p &&
         antes[antes.size() - 1 - q] == depois[depois.size() - 1 - q])
    ++q;
  const std::size_t inicio = antes.rfind('>', p == 0 ? 0 : p - 1);
  if (inicio == std::string::npos) return false;
  const std::size_t fimAntes = antes.find('<', inicio);
  const std::size_t fimDepois = depois.find('<', inicio);
  if (fimAntes == std::string::npos || fimDepois == std::string::npos ||
      fimAntes < antes.size() - q || fimDepois < depois.size() - q)
    return false;
  const std::string abertura = "<" + nome + ">";
  return inicio + 1 >= abertura.size() &&
         antes.compare(inicio + 1 - abertura.size(), abertura.size(), abertura) == 0 &&
         antes.compare(fimAntes, nome.size() + 2, "</" + nome) == 0 &&
         NumeroCanonico(depois.substr(inicio + 1, fimDepois - inicio - 1)) == "0";
}

// Leaves that follow the access key: its Id, check digit and the signature's reference, and the
// technical responsible's hash made for the old key.
bool DaChave(const std::string& caminho) {
  return Termina(caminho, {"infNFe@Id", "ide/cDV", "Reference@URI", "infRespTec/idCSRT",
                           "infRespTec/hashCSRT"});
}

// The elements whose only content is a number, in document order: the path LerFolhas gives
// each and the element it sits in.
struct Numerico {
  std::string caminho, grupo, nome;
};
void ColherNumeros(xmlNode* no, const std::string& caminho, std::vector<Numerico>& r) {
  std::map<std::string, int> total, visto;
  bool temFilhos = false;
  for (xmlNode* c = no->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) {
      ++total[Texto(c->name)];
      temFilhos = true;
    }
  if (!temFilhos) {
    xmlChar* v = xmlNodeGetContent(no);
    const std::string texto = Texto(v);
    xmlFree(v);
    if (Numero(texto)) r.push_back({caminho, no->parent ? Texto(no->parent->name) : "", Texto(no->name)});
    return;
  }
  for (xmlNode* c = no->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    const std::string nome = Texto(c->name);
    std::string passo = nome;
    if (total[nome] > 1) passo += "[" + std::to_string(++visto[nome]) + "]";
    ColherNumeros(c, caminho + "/" + passo, r);
  }
}

}  // namespace

TEST_F(ExemplosReescritos, CadaZeroDoDocumentoVoltaComoVeio) {
  // The richest documents of each layout (an NFC-e's groups are among the NF-e's).
  for (const char* arquivo :
       {"document/data/leitor-nfe-400-proc.xml", "document/data/leitor-nfe-310-proc.xml"}) {
    SCOPED_TRACE(arquivo);
    const std::string original = LerArquivo(TestsDir() / arquivo);
    std::vector<Numerico> numeros;
    {
      std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
          xmlReadMemory(original.data(), static_cast<int>(original.size()), nullptr, nullptr,
                        XML_PARSE_NONET),
          xmlFreeDoc);
      ASSERT_TRUE(doc);
      xmlNode* raiz = xmlDocGetRootElement(doc.get());
      ColherNumeros(raiz, Texto(raiz->name), numeros);
    }
    // The same elements in the text, in the same order.
    static const std::regex kNumero("<([A-Za-z][A-Za-z0-9]*)>(-?[0-9]+(?:\\.[0-9]+)?)</\\1>");
    std::vector<std::smatch> ocorrencias;
    for (auto it = std::sregex_iterator(original.begin(), original.end(), kNumero);
         it != std::sregex_iterator(); ++it)
      ocorrencias.push_back(*it);
    ASSERT_EQ(ocorrencias.size(), numeros.size());

    const Reescrito base = Reescrever(original);
    const Folhas folhasBase = LerFolhas(base.xml);
    int casos = 0;
    // Each field of each group once: the writer's rule is the group's, not the item's.
    std::set<std::pair<std::string, std::string>> vistos;
    for (std::size_t k = 0; k < numeros.size(); ++k) {
      const Numerico& n = numeros[k];
      const std::smatch& m = ocorrencias[k];
      ASSERT_EQ(m[1].str(), n.nome);
      if (NumeroCanonico(m[2].str()) == "0" || DaChave(n.caminho) ||
          !Numeros().count({n.grupo, n.nome}) || !vistos.insert({n.grupo, n.nome}).second)
        continue;
      SCOPED_TRACE(n.caminho);
      ++casos;
      std::string zerado = original;
      zerado.replace(static_cast<std::size_t>(m.position(2)), static_cast<std::size_t>(m.length(2)),
                     ZeroComoEscrito(m[2].str()));
      const Reescrito r = Reescrever(zerado);
      if (SoOZero(base.xml, r.xml, n.nome)) continue;  // the zero, and nothing else moved
      if (r.alertas.find("/" + n.nome + "(") != std::string::npos &&
          base.alertas.find("/" + n.nome + "(") == std::string::npos)
        continue;  // refused, and said so

      // Else the layout's own rules, leaf by leaf.
      const Folhas folhas = LerFolhas(r.xml);
      const auto escrito = folhas.find(n.caminho);
      ASSERT_NE(escrito, folhas.end()) << "dropped";
      // The issuer is in Brazil by the layout, and a foreign recipient's municipality is the
      // layout's code for abroad.
      if (n.caminho.ends_with("enderEmit/cPais")) {
        EXPECT_EQ(escrito->second, "1058");
        continue;
      }
      if (n.caminho.ends_with("enderDest/cMun") && escrito->second == "9999999") {
        EXPECT_NE(FolhaQueTermina(folhasBase, "enderDest/cPais"), "1058");
        continue;
      }
      EXPECT_EQ(NumeroCanonico(escrito->second), "0") << escrito->second;
      // The key is made of these; the model decides an NF-e's or NFC-e's own rules; a
      // recipient's country other than Brazil makes the address a foreign one.
      if (Termina(n.caminho,
                  {"ide/cUF", "ide/mod", "ide/serie", "ide/nNF", "ide/cNF", "enderDest/cPais"}))
        continue;
      for (const auto& [c, valor] : folhasBase) {
        if (c == n.caminho || DaChave(c)) continue;
        const auto d = folhas.find(c);
        EXPECT_TRUE(d != folhas.end() && d->second == valor)
            << c << " = \"" << valor << "\" -> \"" << (d == folhas.end() ? "(none)" : d->second)
            << "\"";
      }
      for (const auto& [c, valor] : folhas)
        EXPECT_TRUE(c == n.caminho || DaChave(c) || folhasBase.count(c)) << "added " << c;
    }
    EXPECT_GT(casos, 30);
  }
}

// A code the model has no value for is read (the document is loaded), and writing it again is
// refused with an alert naming its element and quoting the code: the model cannot write it back.
TEST_F(ExemplosReescritos, CodigoQueOModeloNaoConheceRecusadoComSeuTexto) {
  std::string texto = LerArquivo(TestsDir() / "document/data/leitor-nfce-400.xml");
  const std::size_t p = texto.find("<tPag>01</tPag>");
  ASSERT_NE(p, std::string::npos);
  texto.replace(p, 15, "<tPag>77</tPag>");
  document::TNFe nfe;
  document::TNFeR leitor(nfe);
  leitor.Leitor.SetArquivo(texto);
  ASSERT_TRUE(leitor.InterpretarXML());
  document::TNFeW w(nfe);
  EXPECT_FALSE(w.EscreverXML());
  std::string alertas;
  for (const std::string& a : w.Gerador.ListaDeAlertas) alertas += a + "\n";
  EXPECT_NE(alertas.find("ID:YA02/tPag(Forma de Pagamento) - Conteúdo inválido [77]."),
            std::string::npos)
      << alertas;
}

// The table above is every document of the test data: a new one is either in it or left out
// with a reason.
TEST_F(ExemplosReescritos, TodoDocumentoDosDadosDeTesteEstaNaTabela) {
  std::set<std::string> conhecidos;
  for (const Exemplo& e : kExemplos) conhecidos.insert(e.arquivo);
  for (const auto& f : kDeFora) conhecidos.insert(f.arquivo);
  int vistos = 0;
  for (const auto& entrada : std::filesystem::recursive_directory_iterator(TestsDir())) {
    if (!entrada.is_regular_file() || entrada.path().extension() != ".xml") continue;
    if (LerArquivo(entrada.path()).find("<infNFe") == std::string::npos) continue;
    const std::string relativo =
        std::filesystem::relative(entrada.path(), TestsDir()).generic_string();
    EXPECT_TRUE(conhecidos.count(relativo)) << relativo << " is in neither table";
    ++vistos;
  }
  EXPECT_EQ(vistos, static_cast<int>(conhecidos.size()));
}

// A document read with the technical responsible's security-code hash is written again with it
// by a writer that has no code of its own, as often as it is written, while the key the hash
// was made for stays; a change of key drops the stale hash from the text and the document.
TEST_F(ExemplosReescritos, HashDoResponsavelTecnicoLidoSeMantemComAChave) {
  FSC_REQUIRE_SHARED("schemas/PL_009_V4/nfe_v4.00.xsd");
  FixedClock relogio(core::CodificarData(2019, 5, 10));
  document::TNFe origem;
  NFe400(origem);
  origem.infRespTec.CNPJ = "11222333000181";
  origem.infRespTec.xContato = "Suporte";
  origem.infRespTec.email = "suporte@example.com";
  origem.infRespTec.fone = "1133334444";
  std::string texto;
  {
    document::TNFeW w(origem);
    w.IdCSRT = 1;
    w.CSRT = "G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO";
    ASSERT_TRUE(w.MontarXML());
    texto = w.Gerador.ArquivoFormatoXML;
  }
  const std::string hash = Grupo(texto, "hashCSRT");
  ASSERT_EQ(hash.size(), std::string("<hashCSRT></hashCSRT>").size() + 28) << texto;

  document::TNFe lido;
  document::TNFeR leitor(lido);
  leitor.Leitor.SetArquivo(texto);
  ASSERT_TRUE(leitor.InterpretarXML());
  for (int vez = 1; vez <= 2; ++vez) {
    SCOPED_TRACE(vez);
    const Escrita mesma = Escrever(lido);
    EXPECT_TRUE(mesma.ok) << mesma.TodosAlertas();
    EXPECT_EQ(Grupo(mesma.xml, "infRespTec"), Grupo(texto, "infRespTec"));
    EXPECT_EQ(ValidarEsquema(mesma.xml, SharedDir() / "schemas/PL_009_V4/nfe_v4.00.xsd"), "");
  }

  lido.Ide.nNF += 1;
  for (int vez = 1; vez <= 2; ++vez) {
    SCOPED_TRACE(vez);
    const Escrita outra = Escrever(lido);
    EXPECT_TRUE(outra.ok) << outra.TodosAlertas();
    EXPECT_EQ(Grupo(outra.xml, "hashCSRT"), "");
    EXPECT_EQ(Grupo(outra.xml, "idCSRT"), "");
  }
  EXPECT_EQ(lido.infRespTec.hashCSRT, "");
}
