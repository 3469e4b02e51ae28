// A folder as a shop keeps it, loaded through the program's window: each invoice's nfeProc, the
// cancellation event files SEFAZ returned, the voiding answers, the status-query bundles and
// copies. The documents are the sample NFC-e signed here by xmlsec1 with a throw-away key, in
// nfeProc with the protocol of that signature's digest. Judged by the grid's model, the footer,
// the reports sent to print, the mails reaching a loopback SMTP server and the requests reaching
// a loopback HTTPS SEFAZ stand-in.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTranslator>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app/Inutilizacoes.h"
#include "app/Programa.h"
#include "app/cadConfiguracoes.h"
#include "app/dmNFE.h"
#include "app/frmNFE.h"
#include "core/DataHora.h"
#include "core/FscDFeUtil.h"
#include "platform/relatorio/RelatorioBandas.h"
#include "tests/app/AppTeste.h"
#include "tests/app/SefazTeste.h"
#include "tests/mail/ServidorSmtp.h"

namespace fiscorra::test {
namespace {

namespace fs = std::filesystem;
using app::TdtmNFE;
using app::TfrmNFE;

constexpr const char* kEmitente = "11222333000181";  // the sample NFC-e's issuer
constexpr const char* kChaveDaAmostra = "35190511222333000181650020000007771876543212";
constexpr const char* kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr const char* kNs = "http://www.portalfiscal.inf.br/nfe";

std::string Memo(const QPlainTextEdit* m) { return m->toPlainText().toStdString(); }

std::string Zeros(long long n, int largura) {
  std::string t = std::to_string(n);
  return std::string(static_cast<std::size_t>(std::max(0, largura - static_cast<int>(t.size()))), '0') + t;
}

std::string Trocar(std::string texto, const std::string& de, const std::string& para) {
  for (std::size_t p = texto.find(de); p != std::string::npos; p = texto.find(de, p + para.size()))
    texto.replace(p, de.size(), para);
  return texto;
}

// `texto` with the Signature element of `outro` in place of its own.
std::string TrocarAssinatura(std::string texto, const std::string& outro) {
  const auto i = texto.find("<Signature"), f = texto.find("</Signature>") + 12;
  const auto j = outro.find("<Signature"), g = outro.find("</Signature>") + 12;
  return texto.replace(i, f - i, outro, j, g - j);
}

// The documents of a shop's folder, signed by xmlsec1 with a key made for the test.
class Documentos {
 public:
  // `titular`: the certificate's common name, as ICP-Brasil writes it ("NAME:CNPJ").
  explicit Documentos(const std::string& titular = std::string("LOJA A B:") + kEmitente) {
    std::string saida;
    if (RunCommand("cd " + Aspas(material_.path().string()) +
                       " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=" + titular +
                       "' -keyout chave.pem -out cert.pem",
                   &saida) != 0)
      falha = saida;
  }
  std::string falha;

  static std::string Chave(int numero, int serie = 2, int tpEmis = 1) {
    return core::MontarChaveAcesso(35, kEmitente, serie, core::CodificarDataHora(2019, 5, 20, 9, 5, 7), numero,
                                   tpEmis, 87654321, 65);
  }
  static std::string Protocolo(int numero) { return "1351900000" + std::to_string(10000 + numero); }

  // The sample NFC-e with another number, signed by xmlsec1 over its infNFe (no protocol);
  // `de` replaced by `para` before signing, when given.
  std::string Nfce(int numero, const std::string& de = {}, const std::string& para = {}, int tpEmis = 1) {
    std::string t = LerArquivo(DataDir("document") / "leitor-nfce-400.xml");
    if (!de.empty()) t = Trocar(t, de, para);
    const auto i = t.find("<Signature"), f = t.find("</Signature>");
    t.erase(i, f + 12 - i);
    const std::string chave = Chave(numero, 2, tpEmis);
    t = Trocar(t, "<tpEmis>1</tpEmis>", "<tpEmis>" + std::to_string(tpEmis) + "</tpEmis>");
    t = Trocar(t, kChaveDaAmostra, chave);
    t = Trocar(t, "<nNF>777</nNF>", "<nNF>" + std::to_string(numero) + "</nNF>");
    t = Trocar(t, "<cDV>2</cDV>", std::string("<cDV>") + chave.back() + "</cDV>");
    t.insert(t.rfind("</NFe>"), Modelo("NFe" + chave));
    return ComQRCodeProprio(Assinar(t, "infNFe"));
  }

  // A signed NFC-e whose (version 1) QR code, outside the signature, carries its own vNF and
  // the digest its signature made, as the issuer's system writes it once the document is signed.
  static std::string ComQRCodeProprio(std::string assinada) {
    std::smatch m;
    if (!std::regex_search(assinada, m, std::regex("<vNF>([^<]*)</vNF>"))) return assinada;
    const std::string vNF = m[1].str();
    std::string hex;
    for (unsigned char c : Digest(assinada)) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    assinada = std::regex_replace(assinada, std::regex("&vNF=[0-9.]+&"), "&vNF=" + vNF + "&");
    return std::regex_replace(assinada, std::regex("&digVal=[0-9a-f]+&"), "&digVal=" + hex + "&");
  }

  // Its nfeProc, with the protocol SEFAZ gave for that signature's digest.
  std::string NfeProc(int numero) {
    const std::string nfe = SemDeclaracao(Nfce(numero));
    return kDeclaracao + std::string("<nfeProc versao=\"4.00\" xmlns=\"") + kNs + "\">" + nfe +
           ProtNFe(numero, Digest(nfe)) + "</nfeProc>\n";
  }

  static std::string ProtNFe(int numero, const std::string& digest, const std::string& ns = {}, int cStat = 100,
                             const std::string& nProt = {}, const std::string& chave = {}) {
    const std::string n = nProt.empty() ? Protocolo(numero) : nProt;
    return "<protNFe versao=\"4.00\"" + (ns.empty() ? std::string() : " xmlns=\"" + ns + "\"") + "><infProt Id=\"ID" +
           n + "\"><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL009_V4</verAplic><chNFe>" + (chave.empty() ? Chave(numero) : chave) +
           "</chNFe><dhRecbto>2019-05-20T09:06:00-03:00</dhRecbto><nProt>" + n + "</nProt><digVal>" + digest +
           "</digVal><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" +
           (cStat == 100 ? "Autorizado o uso da NF-e" : "Uso Denegado") + "</xMotivo></infProt></protNFe>";
  }
  // An nfeProc of a signed NFC-e with a protocol of `cStat` (and number `nProt`).
  static std::string ProcDe(int numero, const std::string& assinada, int cStat = 100, const std::string& nProt = {}) {
    const std::string nfe = SemDeclaracao(assinada);
    // The protocol names the key the document states.
    std::size_t id = nfe.find("Id=\"NFe");
    if (id == std::string::npos) id = nfe.find("Id='NFe");
    return kDeclaracao + std::string("<nfeProc versao=\"4.00\" xmlns=\"") + kNs + "\">" + nfe +
           ProtNFe(numero, Digest(nfe), {}, cStat, nProt, id == std::string::npos ? std::string() : nfe.substr(id + 7, 44)) +
           "</nfeProc>\n";
  }

  // A processed event of a key (procEventoNFe, as SEFAZ returns it): the issuer's signed event
  // and SEFAZ's registration with `cStat`.
  std::string Evento(const std::string& chave, const std::string& tipo = "110111", int cStat = 135) {
    const std::string id = "ID" + tipo + chave + "01";
    const std::string t =
        kDeclaracao + std::string("<procEventoNFe versao=\"1.00\" xmlns=\"") + kNs +
        "\"><evento versao=\"1.00\"><infEvento Id=\"" + id + "\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>" +
        kEmitente + "</CNPJ><chNFe>" + chave + "</chNFe><dhEvento>2019-05-20T10:00:00-03:00</dhEvento><tpEvento>" +
        tipo + "</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">" +
        (tipo == "110111" ? "<descEvento>Cancelamento</descEvento><nProt>" + Protocolo(std::stoi(chave.substr(25, 9))) +
                                "</nProt><xJust>Cancelada por erro de digitacao</xJust>"
                          : "<descEvento>Carta de Correcao</descEvento><xCorrecao>Endereco do cliente corrigido"
                            "</xCorrecao>") +
        "</detEvento></infEvento>" + Modelo(id) +
        "</evento><retEvento versao=\"1.00\"><infEvento Id=\"ID135190000099999\"><tpAmb>2</tpAmb><verAplic>"
        "SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>" +
        std::to_string(cStat) + "</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" + chave +
        "</chNFe><tpEvento>" + tipo +
        "</tpEvento><xEvento>Registrado</xEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>2019-05-20T10:00:05-03:00"
        "</dhRegEvento><nProt>135190000099999</nProt></infEvento></retEvento></procEventoNFe>\n";
    return Assinar(t, "infEvento");
  }

  // The status query's bundle of an invoice and its events (the key followed by -NFeDFe.xml),
  // as the program saves it.
  std::string Pacote(int numero, const std::string& evento) {
    const std::string nfe = SemDeclaracao(Nfce(numero));
    return kDeclaracao + std::string("<NFeDFe><procNFe versao=\"4.00\">") + nfe + ProtNFe(numero, Digest(nfe), kNs) +
           "</procNFe><procEventoNFe versao=\"1.00\">" + SemDeclaracao(evento) + "</procEventoNFe></NFeDFe>\n";
  }

  // A processed voiding (procInutNFe) of numbers of an NFC-e series: the issuer's signed request
  // and SEFAZ's answer with `cStat` (102 registers it, with its protocol). `fimNaResposta`, when
  // given, is the last number the answer names, `ufNaResposta` the state of the authoriser that
  // answered; `cnpj` is the issuer's.
  std::string Inutilizacao(int inicial, int final, int cStat = 102, int serie = 2, int fimNaResposta = 0,
                           const std::string& ufNaResposta = "35", const std::string& cnpj = kEmitente) {
    const std::string id = "ID3519" + cnpj + "65" + Zeros(serie, 3) + Zeros(inicial, 9) + Zeros(final, 9);
    const auto faixa = [&](int fim, const std::string& uf) {
      return "<cUF>" + uf + "</cUF><ano>19</ano><CNPJ>" + cnpj + "</CNPJ><mod>65</mod><serie>" +
             std::to_string(serie) + "</serie><nNFIni>" + std::to_string(inicial) + "</nNFIni><nNFFin>" +
             std::to_string(fim) + "</nNFFin>";
    };
    const std::string t =
        kDeclaracao + std::string("<procInutNFe versao=\"4.00\" xmlns=\"") + kNs +
        "\"><inutNFe versao=\"4.00\"><infInut Id=\"" + id + "\"><tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ>" +
        faixa(final, "35") + "<xJust>NUMERO NAO UTILIZADO POR FALHA TECNICA</xJust></infInut>" + Modelo(id) +
        "</inutNFe><retInutNFe versao=\"4.00\"><infInut><tpAmb>2</tpAmb><verAplic>SP_NFCE</verAplic><cStat>" +
        std::to_string(cStat) + "</cStat><xMotivo>" +
        (cStat == 102 ? "Inutilizacao de numero homologado" : "Rejeicao: ja existe pedido de inutilizacao") +
        "</xMotivo>" + faixa(fimNaResposta ? fimNaResposta : final, ufNaResposta) + "<dhRecbto>2019-05-21T12:00:05-03:00</dhRecbto>" +
        (cStat == 102 ? "<nProt>135190000012345</nProt>" : "") + "</infInut></retInutNFe></procInutNFe>\n";
    return Assinar(t, "infInut");
  }

  static std::string Digest(const std::string& assinado) {
    std::smatch m;
    return std::regex_search(assinado, m, std::regex("<DigestValue>([^<]*)</DigestValue>")) ? m[1].str() : "";
  }
  static std::string SemDeclaracao(const std::string& t) {
    return t.rfind("<?xml", 0) == 0 ? t.substr(t.find("?>") + 2) : t;
  }

 private:
  // An enveloped-signature template over the element of Id `id`, for xmlsec1 to fill.
  static std::string Modelo(const std::string& id) {
    return "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
           "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
           "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/><Reference URI=\"#" +
           id +
           "\"><Transforms><Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
           "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
           "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue/></Reference>"
           "</SignedInfo><SignatureValue/><KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo></Signature>";
  }
  std::string Assinar(const std::string& texto, const std::string& elemento) {
    const fs::path entrada = material_ / "modelo.xml", saida = material_ / "assinado.xml";
    GravarArquivo(entrada, texto);
    std::string log;
    if (RunCommand("xmlsec1 --sign --privkey-pem " + Aspas((material_ / "chave.pem").string()) + "," +
                       Aspas((material_ / "cert.pem").string()) + " --id-attr:Id " + elemento + " --output " +
                       Aspas(saida.string()) + " " + Aspas(entrada.string()),
                   &log) != 0) {
      ADD_FAILURE() << "xmlsec1: " << log;
      return {};
    }
    return LerArquivo(saida);
  }
  TempDir material_;
};

#define FSC_DOCUMENTOS(d)            \
  FSC_REQUIRE_TOOL("xmlsec1");       \
  FSC_REQUIRE_TOOL("openssl");       \
  Documentos d;                      \
  ASSERT_TRUE(d.falha.empty()) << d.falha

// One row per key of the grid, in view: number, protocol, confirmed, colour.
struct Linha {
  long long numero = 0;
  std::string protocolo;
  bool confirmada = false;
  std::string cor;  // "verde", "laranja", "vermelha"
  auto operator<=>(const Linha&) const = default;
};
void PrintTo(const Linha& l, std::ostream* os) {
  *os << "{" << l.numero << ", '" << l.protocolo << "', " << (l.confirmada ? "confirmada" : "não confirmada") << ", "
      << l.cor << "}";
}

std::vector<Linha> Grade(TfrmNFE& f) {
  std::vector<Linha> r;
  const auto* modelo = f.grdNotasFiscais->model();
  for (int i = 0; i < modelo->rowCount(); ++i) {
    const QColor c = modelo->index(i, 0).data(Qt::BackgroundRole).value<QColor>();
    r.push_back({modelo->index(i, 0).data().toLongLong(), modelo->index(i, 3).data().toString().toStdString(),
                 f.Dm().tblNotasFiscais.ValorNaVisao(i, "TP_CONFIRMADA").toBool(),
                 c == QColor(0x43, 0xCD, 0x80)   ? "verde"
                 : c == QColor(0xFF, 0xA5, 0x00) ? "laranja"
                 : c == QColor(0xC0, 0xC0, 0xC0) ? "cinza"
                                                 : "vermelha"});
  }
  return r;
}

std::string Rodape(const TfrmNFE& f) {
  return f.lblQuantidade->text().toStdString() + " | " + f.lblTotal->text().toStdString();
}

Linha Autorizada(int numero) { return {numero, Documentos::Protocolo(numero), true, "verde"}; }

// The report output while it lives: the title of each report previewed or printed (the access
// key, "-cancelado" for the cancellation voucher, "-nfe.xml").
struct Impressos : platform::TSaidaRelatorio {
  Impressos() { platform::DefinirSaidaRelatorio(this); }
  ~Impressos() override { platform::DefinirSaidaRelatorio(nullptr); }
  Impressos(const Impressos&) = delete;
  Impressos& operator=(const Impressos&) = delete;
  void Visualizar(const platform::TRelatorioBandas& r) override { titulos.push_back(r.Titulo); }
  void Imprimir(const platform::TRelatorioBandas& r, bool) override { Visualizar(r); }
  std::vector<std::string> titulos;
};

// "Enviar" goes to the loopback SMTP server, in the foreground.
void EnviarPara(TdtmNFE& dm, const ServidorSmtp& smtp) {
  dm.FscMail.SetHost("127.0.0.1");
  dm.FscMail.SetPort(smtp.Porta());
  dm.FscMail.From = "nfe@exemplo.com.br";
  dm.FscMail.UseThread = false;
}

void Selecionar(TdtmNFE& dm, int numero) { ASSERT_TRUE(dm.tblNotasFiscais.Localizar("ID_NOTA", numero)) << numero; }

void MostrarTodas(TfrmNFE& f) {
  f.chkEmitida->setChecked(false);
  f.Filtrar();
}

// The stand-in's service table with SP's NFC-e pages, against which the receipt checks its QR
// code and consultation address.
void PaginasDoQRCode(TdtmNFE& dm) {
  auto& params = dm.FscNFe.Configuracoes().WebServices().Params;
  std::string tabela = params.Text();
  tabela.insert(tabela.find('\n', tabela.find("[NFCe_SP_H]")) + 1,
                "URL-QRCode=https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/"
                "ConsultaQRCode.aspx\nURL-QRCode_2.00=https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode\n"
                "URL-ConsultaNFCe=https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica\n");
  params.SetText(tabela);
  dm.FscNFe.CarregarTabelaServicos(false);
}

// The shop's profile, with the company's certificate of the SEFAZ stand-in, in homologation.
void PerfilDaLoja(TdtmNFE& dm, const SefazDeTeste& sefaz) {
  auto& perfil = dm.tblConfiguracoes;
  perfil.Incluir();
  perfil.DefinirValor("TX_EMITENTE", "LOJA A B");
  perfil.DefinirValor("TX_CNPJ", QString::fromStdString(app::FormatarCNPJ(kEmitente)));
  perfil.DefinirValor("CD_CERTIFICADO", QString::fromStdString(sefaz.serieCertificado));
  perfil.DefinirValor("TX_UF", "SP");
  perfil.DefinirValor("TP_AMBIENTE", 2);
  perfil.Gravar();
}

// The folder the dialog names loaded by the window of the shop's profile against the SEFAZ
// stand-in (with SP's NFC-e pages), every row in view.
void CarregarComASefaz(TdtmNFE& dm, TfrmNFE& f, SefazDeTeste& sefaz) {
  sefaz.Apontar(dm);
  PaginasDoQRCode(dm);
  PerfilDaLoja(dm, sefaz);
  Menu(f, "Carregar Notas Fiscais");
  MostrarTodas(f);
}

// A folder of named files.
fs::path Pasta(const fs::path& onde, const std::vector<std::pair<std::string, std::string>>& arquivos) {
  fs::create_directories(onde);
  for (const auto& [nome, texto] : arquivos) GravarArquivo(onde / nome, texto);
  return onde;
}

std::vector<std::string> Conteudos(const fs::path& pasta) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(pasta)) r.push_back(e.path().filename().string() + "=" + LerArquivo(e.path()));
  std::sort(r.begin(), r.end());
  return r;
}

// Several files of one key (a copy under another name, the signed NFe beside its nfeProc, the
// status query's bundle beside the nfeProc) give one row, that of the authorised document, and
// count once in the footer; every file is left as it was.
TEST(PastaComoEvidencia, UmaLinhaPorChaveComAEvidenciaMaisForte) {
  FSC_DOCUMENTOS(d);
  AmbienteDoPrograma amb;
  const std::string proc777 = d.NfeProc(777), proc778 = d.NfeProc(778);
  const std::string chave = Documentos::Chave(777);
  struct Caso {
    std::string nome;
    std::vector<std::pair<std::string, std::string>> arquivos;
  };
  const std::vector<Caso> casos = {
      {"copia", {{"777.xml", proc777}, {"777 - copia.xml", proc777}, {"778.xml", proc778}}},
      {"assinada e nfeProc",
       {{chave + "-nfe.xml", d.Nfce(777)}, {chave + "-procNFe.xml", proc777}, {"778.xml", proc778}}},
      {"nfeProc e pacote da consulta",
       {{chave + "-procNFe.xml", proc777}, {chave + "-NFeDFe.xml", d.Pacote(777, d.Evento(chave, "110110"))},
        {"778.xml", proc778}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const fs::path pasta = Pasta(amb.pasta / c.nome, c.arquivos);
    const auto antes = Conteudos(pasta);
    amb.dialogos->pasta = pasta.string();
    TdtmNFE dm;
    TfrmNFE f(dm);
    Menu(f, "Carregar Notas Fiscais");
    EXPECT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
    EXPECT_EQ(Grade(f), (std::vector<Linha>{Autorizada(777), Autorizada(778)}));
    EXPECT_EQ(Rodape(f), "2 | R$ 35,28");
    MostrarTodas(f);
    EXPECT_EQ(Grade(f), (std::vector<Linha>{Autorizada(777), Autorizada(778)}));
    EXPECT_EQ(Rodape(f), "2 | R$ 35,28");
    EXPECT_EQ(Memo(f.memInutilizar), "");
    EXPECT_EQ(Conteudos(pasta), antes);
  }
}

// Of two files of one key that only hold a signature, the one whose signature verifies is the
// row's, whichever the folder lists first: a copy edited after signing never stands for the sale,
// and the key, holding two contents, is in conflict until a status query proves one.
TEST(PastaComoEvidencia, DeDuasAssinadasValeAQueConfere) {
  FSC_DOCUMENTOS(d);
  AmbienteDoPrograma amb;
  const std::string assinada = d.Nfce(777);
  const std::string alterada = Trocar(assinada, "<vNF>17.64</vNF>", "<vNF>99.99</vNF>");
  ASSERT_NE(alterada, assinada);
  for (const bool alteradaPrimeiro : {true, false}) {
    SCOPED_TRACE(alteradaPrimeiro ? "a alterada primeiro" : "a alterada depois");
    const fs::path pasta = Pasta(amb.pasta / (alteradaPrimeiro ? "1" : "2"),
                                 {{alteradaPrimeiro ? "a.xml" : "b.xml", alterada},
                                  {alteradaPrimeiro ? "b.xml" : "a.xml", assinada}});
    amb.dialogos->pasta = pasta.string();
    TdtmNFE dm;
    TfrmNFE f(dm);
    Menu(f, "Carregar Notas Fiscais");
    MostrarTodas(f);
    ASSERT_EQ(f.grdNotasFiscais->model()->rowCount(), 1);
    EXPECT_DOUBLE_EQ(f.Dm().tblNotasFiscais.ValorNaVisao(0, "VL_NOTA").toDouble(), 17.64);
    // Two contents of one key: whichever verifies, the key is in conflict.
    EXPECT_EQ(f.Dm().tblNotasFiscais.ValorNaVisao(0, "TX_SITUACAO").toString().toStdString(), "Arquivos em conflito");
  }
}

// The cancellation event SEFAZ returned, in a file of its own beside the invoices: the cancelled
// sale is never shown, counted, printed or mailed as an authorised one. Evidence that is no
// registered cancellation of that key leaves the sale as it is.
TEST(PastaComoEvidencia, CancelamentoEmArquivoProprioNaoDeixaAVendaComoAutorizada) {
  FSC_DOCUMENTOS(d);
  FSC_REQUIRE_AIOSMTPD();
  AmbienteDoPrograma amb;
  const std::string c777 = Documentos::Chave(777);
  const std::vector<std::pair<std::string, std::string>> notas = {{"777.xml", d.NfeProc(777)},
                                                                  {"778.xml", d.NfeProc(778)}};
  struct Caso {
    std::string nome;
    std::string evento;
    bool cancela;
  };
  const std::vector<Caso> casos = {
      {"cancelamento registrado", d.Evento(c777), true},
      {"cancelamento por substituicao", d.Evento(c777, "110112"), true},
      {"cancelamento de outra chave", d.Evento(Documentos::Chave(779)), false},
      {"cancelamento rejeitado", d.Evento(c777, "110111", 573), false},
      {"carta de correcao", d.Evento(c777, "110110"), false},
  };
  ServidorSmtp smtp;
  ASSERT_TRUE(smtp.Pronto());
  int mensagens = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    auto arquivos = notas;
    // Named as the program and SEFAZ name them; read before or after the invoice alike.
    arquivos.emplace_back("110111" + c777 + "01-procEventoNFe.xml", c.evento);
    const fs::path pasta = Pasta(amb.pasta / c.nome, arquivos);
    amb.dialogos->pasta = pasta.string();
    amb.dialogos->erros.clear();
    TdtmNFE dm;
    TfrmNFE f(dm);
    Menu(f, "Carregar Notas Fiscais");
    ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
    if (!c.cancela) {
      EXPECT_EQ(Grade(f), (std::vector<Linha>{Autorizada(777), Autorizada(778)}));
      EXPECT_EQ(Rodape(f), "2 | R$ 35,28");
      continue;
    }
    // "Somente Emitidas" shows the sales only.
    EXPECT_EQ(Grade(f), (std::vector<Linha>{Autorizada(778)}));
    EXPECT_EQ(Rodape(f), "1 | R$ 17,64");
    MostrarTodas(f);
    EXPECT_EQ(Grade(f), (std::vector<Linha>{{777, Documentos::Protocolo(777), false, "vermelha"}, Autorizada(778)}));
    EXPECT_EQ(Rodape(f), "1 (de 2 na lista) | R$ 17,64");
    EXPECT_EQ(dm.tblNotasFiscais.ValorNaVisao(0, "TX_SITUACAO").toString().toStdString(), "Cancelada");

    Selecionar(dm, 777);
    {
      Impressos impressos;
      f.btnImprimir->click();
      // The cancellation voucher, never the sale receipt.
      EXPECT_EQ(impressos.titulos, (std::vector<std::string>{c777 + "-cancelado-nfe.xml"}));
    }
    EnviarPara(dm, smtp);
    amb.dialogos->texto = "cliente@exemplo.com.br";
    f.btnEnviar->click();
    ASSERT_EQ(amb.dialogos->erros.size(), 1u);
    EXPECT_EQ(amb.dialogos->erros[0].rfind("A NFC-e " + c777 + " está cancelada", 0), 0u) << amb.dialogos->erros[0];
    EXPECT_NE(amb.dialogos->erros[0].find("não pode ser enviada por e-mail"), std::string::npos);
    EXPECT_FALSE(smtp.Recebeu(mensagens + 1));

    // The sale beside it is printed and sent as one.
    Selecionar(dm, 778);
    {
      Impressos impressos;
      f.btnImprimir->click();
      EXPECT_EQ(impressos.titulos, (std::vector<std::string>{Documentos::Chave(778) + "-nfe.xml"}));
    }
    f.btnEnviar->click();
    EXPECT_EQ(amb.dialogos->erros.size(), 1u);
    EXPECT_TRUE(smtp.Recebeu(++mensagens));
  }
}

// A cancellation counts only when the event proves itself: the issuer's request, signed with a
// certificate of the issuer, under SEFAZ's answer that agrees with it. Anything less leaves the
// sale authorised, in the total, printed and mailed as one. An nfeProc that carries the
// cancellation's answer appended after its protocol (as some systems store it) keeps its row;
// the appended answer alone proves nothing, the processed event beside it does.
TEST(PastaComoEvidencia, SoOEventoComprovadoCancelaAVenda) {
  FSC_DOCUMENTOS(d);
  Documentos intruso("OUTRA EMPRESA LTDA:99888777000100");
  ASSERT_TRUE(intruso.falha.empty()) << intruso.falha;
  AmbienteDoPrograma amb;
  const std::string c777 = Documentos::Chave(777);
  const std::string evento = d.Evento(c777);
  const std::string retorno = "<retEvento" + evento.substr(evento.find("<retEvento") + 10,
                                                            evento.find("</retEvento>") + 12 - evento.find("<retEvento") - 10);
  const std::string semAssinatura = TrocarAssinatura(evento, "<Signature></Signature>");
  const std::string soRetorno = kDeclaracao + std::string("<procEventoNFe versao=\"1.00\" xmlns=\"") + kNs + "\">" +
                                retorno + "</procEventoNFe>\n";
  std::string comRetornoAnexado = d.NfeProc(777);
  comRetornoAnexado.insert(comRetornoAnexado.rfind("</nfeProc>"), retorno);
  struct Caso {
    std::string nome;
    std::string nota777;
    std::string evento;  // a file of its own, when not empty
    bool cancela;
  };
  const std::vector<Caso> casos = {
      {"evento comprovado", d.NfeProc(777), evento, true},
      {"evento sem assinatura", d.NfeProc(777), semAssinatura, false},
      {"evento assinado por outra empresa", d.NfeProc(777), intruso.Evento(c777), false},
      {"evento alterado depois de assinado", d.NfeProc(777),
       Trocar(evento, "erro de digitacao", "erro de calculo"), false},
      {"so a resposta da SEFAZ", d.NfeProc(777), soRetorno, false},
      {"resposta anexada ao nfeProc", comRetornoAnexado, "", false},
      {"resposta anexada ao nfeProc e o evento ao lado", comRetornoAnexado, evento, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::vector<std::pair<std::string, std::string>> arquivos = {{"777.xml", c.nota777}, {"778.xml", d.NfeProc(778)}};
    if (!c.evento.empty()) arquivos.emplace_back("110111" + c777 + "01-procEventoNFe.xml", c.evento);
    const fs::path pasta = Pasta(amb.pasta / c.nome, arquivos);
    const auto antes = Conteudos(pasta);
    amb.dialogos->pasta = pasta.string();
    amb.dialogos->erros.clear();
    TdtmNFE dm;
    TfrmNFE f(dm);
    Menu(f, "Carregar Notas Fiscais");
    ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
    MostrarTodas(f);
    EXPECT_EQ(Grade(f), (std::vector<Linha>{c.cancela ? Linha{777, Documentos::Protocolo(777), false, "vermelha"}
                                                      : Autorizada(777),
                                            Autorizada(778)}));
    EXPECT_EQ(Rodape(f), c.cancela ? "1 (de 2 na lista) | R$ 17,64" : "2 | R$ 35,28");
    Selecionar(dm, 777);
    Impressos impressos;
    f.btnImprimir->click();
    EXPECT_EQ(impressos.titulos,
              (std::vector<std::string>{c777 + (c.cancela ? "-cancelado-nfe.xml" : "-nfe.xml")}));
    EXPECT_EQ(Conteudos(pasta), antes);
  }
}

// A sale edited and signed again with another company's certificate (its digVal set to the new
// digest) is never the sale: alone it is not authorised, and "Valor total" leaves it out whatever
// the filter shows; beside the genuine file the key has two contents, a conflict that neither
// file settles (whichever name the folder lists first) until a status query does. So is a sale
// edited after signing (its signature no longer verifies), with or without its protocol.
TEST(PastaComoEvidencia, CopiaAssinadaPorOutraEmpresaNuncaEAVenda) {
  FSC_DOCUMENTOS(d);
  Documentos intruso("OUTRA EMPRESA LTDA:99888777000100");
  ASSERT_TRUE(intruso.falha.empty()) << intruso.falha;
  AmbienteDoPrograma amb;
  const std::string forjada = Documentos::ProcDe(777, intruso.Nfce(777, "<vNF>17.64</vNF>", "<vNF>1.00</vNF>"));
  const std::string genuina = d.NfeProc(777);
  const std::string alterada = Trocar(genuina, "<vNF>17.64</vNF>", "<vNF>1.00</vNF>");
  ASSERT_NE(alterada, genuina);
  struct Caso {
    std::string nome;
    std::vector<std::pair<std::string, std::string>> arquivos;
    Linha linha;
    std::string rodapeEmitidas, rodapeTodas;
    std::string recusa;  // what printing it says, when it is no sale
  };
  const std::string deOutroEmitente = "assinatura de outro emitente (certificado do CNPJ 99888777000100";
  const std::vector<Caso> casos = {
      // Listed as any invoice SEFAZ has not authorised, and never summed as a sale.
      {"so a forjada", {{"777.xml", forjada}}, {777, "", false, "vermelha"}, "1 | R$ 17,64",
       "1 (de 2 na lista) | R$ 17,64", deOutroEmitente},
      {"so a alterada depois de assinada", {{"777.xml", alterada}}, {777, "", false, "vermelha"}, "1 | R$ 17,64",
       "1 (de 2 na lista) | R$ 17,64", "foi alterado depois de assinado"},
      {"forjada primeiro", {{"a.xml", forjada}, {"b.xml", genuina}}, {777, Documentos::Protocolo(777), false, "vermelha"},
       "1 (de 2 na lista) | R$ 17,64", "1 (de 2 na lista) | R$ 17,64", "tem arquivos em conflito"},
      {"forjada depois", {{"a.xml", genuina}, {"b.xml", forjada}}, {777, Documentos::Protocolo(777), false, "vermelha"},
       "1 (de 2 na lista) | R$ 17,64", "1 (de 2 na lista) | R$ 17,64", "tem arquivos em conflito"},
      {"alterada ao lado da genuina", {{"a.xml", alterada}, {"b.xml", genuina}},
       {777, Documentos::Protocolo(777), false, "vermelha"}, "1 (de 2 na lista) | R$ 17,64",
       "1 (de 2 na lista) | R$ 17,64", "tem arquivos em conflito"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    auto arquivos = c.arquivos;
    arquivos.emplace_back("778.xml", d.NfeProc(778));
    amb.dialogos->pasta = Pasta(amb.pasta / c.nome, arquivos).string();
    TdtmNFE dm;
    TfrmNFE f(dm);
    Menu(f, "Carregar Notas Fiscais");
    ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
    EXPECT_EQ(Rodape(f), c.rodapeEmitidas);
    MostrarTodas(f);
    EXPECT_EQ(Grade(f), (std::vector<Linha>{c.linha, Autorizada(778)}));
    EXPECT_EQ(Rodape(f), c.rodapeTodas);
    if (c.linha.confirmada) continue;
    Selecionar(dm, 777);
    amb.dialogos->erros.clear();
    Impressos impressos;
    f.btnImprimir->click();
    EXPECT_TRUE(impressos.titulos.empty());
    ASSERT_EQ(amb.dialogos->erros.size(), 1u);
    EXPECT_NE(amb.dialogos->erros[0].find(c.recusa), std::string::npos) << amb.dialogos->erros[0];
    amb.dialogos->erros.clear();
  }
}

// A denied invoice keeps its number (never offered for voiding) but is no sale: not in the
// authorised colours, not in the total, marked in the export. Two files of one key that
// disagree (an authorisation and a denial, or authorisations of different contents) give the
// same row in either order: a key in conflict, no sale, neither printed nor mailed.
TEST(PastaComoEvidencia, DenegadasEArquivosEmConflito) {
  FSC_DOCUMENTOS(d);
  FSC_REQUIRE_AIOSMTPD();
  AmbienteDoPrograma amb;
  const std::string c777 = Documentos::Chave(777);
  const std::string assinada = d.Nfce(777);
  const std::string autorizada = Documentos::ProcDe(777, assinada);
  const std::string denegada = Documentos::ProcDe(777, assinada, 110, "135190000099998");
  const std::string outroConteudo = Documentos::ProcDe(777, d.Nfce(777, "<vNF>17.64</vNF>", "<vNF>1.00</vNF>"));
  struct Caso {
    std::string nome;
    std::vector<std::pair<std::string, std::string>> arquivos;
    std::string situacao;
  };
  const std::vector<Caso> casos = {
      {"denegada", {{"777.xml", denegada}}, "Denegada"},
      {"autorizada e denegada", {{"a.xml", autorizada}, {"b.xml", denegada}}, "Arquivos em conflito"},
      {"denegada e autorizada", {{"a.xml", denegada}, {"b.xml", autorizada}}, "Arquivos em conflito"},
      {"dois conteudos autorizados", {{"a.xml", autorizada}, {"b.xml", outroConteudo}}, "Arquivos em conflito"},
      {"dois conteudos autorizados, ordem inversa", {{"a.xml", outroConteudo}, {"b.xml", autorizada}},
       "Arquivos em conflito"},
  };
  ServidorSmtp smtp;
  ASSERT_TRUE(smtp.Pronto());
  std::vector<Linha> linhas;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    auto arquivos = c.arquivos;
    arquivos.emplace_back("778.xml", d.NfeProc(778));
    arquivos.emplace_back("779.xml", d.NfeProc(779));
    amb.dialogos->pasta = Pasta(amb.pasta / c.nome, arquivos).string();
    amb.dialogos->erros.clear();
    TdtmNFE dm;
    TfrmNFE f(dm);
    Menu(f, "Carregar Notas Fiscais");
    ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
    // "Somente Emitidas" lists the sales: never a denied invoice; a key in conflict stays in view
    // (red), for the operator to query it.
    if (c.situacao == "Denegada") {
      EXPECT_EQ(Grade(f), (std::vector<Linha>{Autorizada(778), Autorizada(779)}));
      EXPECT_EQ(Rodape(f), "2 | R$ 35,28");
    } else {
      EXPECT_EQ(f.grdNotasFiscais->model()->rowCount(), 3);
      EXPECT_EQ(Rodape(f), "2 (de 3 na lista) | R$ 35,28");
    }
    MostrarTodas(f);
    const std::vector<Linha> grade = Grade(f);
    ASSERT_EQ(grade.size(), 3u);
    EXPECT_EQ(grade[0].cor, c.situacao == "Denegada" ? "cinza" : "vermelha");
    EXPECT_EQ(grade[1], Autorizada(778));
    // The same row whatever the order of the files.
    if (c.nome.find("inversa") != std::string::npos || c.nome == "denegada e autorizada") {
      EXPECT_EQ(grade[0], linhas.back());
    }
    linhas.push_back(grade[0]);
    EXPECT_EQ(Rodape(f), "2 (de 3 na lista) | R$ 35,28");
    EXPECT_EQ(Memo(f.memInutilizar), "");  // 777 is no gap
    // The export says what the row is.
    const auto planilha = f.LinhasDaPlanilha();
    ASSERT_EQ(planilha.size(), 4u);
    const std::size_t situacao = 9;
    EXPECT_EQ(std::get<std::string>(planilha[0][situacao]), "Situação");
    EXPECT_EQ(std::get<std::string>(planilha[1][situacao]), c.situacao);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(planilha[2][situacao]));

    Selecionar(dm, 777);
    Impressos impressos;
    f.btnImprimir->click();
    EXPECT_TRUE(impressos.titulos.empty());
    EnviarPara(dm, smtp);
    amb.dialogos->texto = "cliente@exemplo.com.br";
    f.btnEnviar->click();
    ASSERT_EQ(amb.dialogos->erros.size(), 2u);
    const std::string esperado = c.situacao == "Denegada" ? "teve o uso denegado" : "tem arquivos em conflito";
    for (const std::string& e : amb.dialogos->erros) EXPECT_NE(e.find(esperado), std::string::npos) << e;
    EXPECT_FALSE(smtp.Recebeu(1));
  }
}

// Numbers SEFAZ voided (a processed voiding in the folder, or one the program saved in its data
// folder) are no gaps; a voiding that registered nothing, of another series, or whose answer
// names other numbers leaves them listed.
TEST(PastaComoEvidencia, NumerosInutilizadosNaoVoltamALista) {
  FSC_DOCUMENTOS(d);
  const std::vector<std::pair<std::string, std::string>> notas = {{"777.xml", d.NfeProc(777)},
                                                                  {"782.xml", d.NfeProc(782)}};
  const std::string todos = "NFC-e série 2 nº 778\nNFC-e série 2 nº 779\nNFC-e série 2 nº 780\nNFC-e série 2 nº 781\n";
  struct Caso {
    std::string nome;
    std::string inutilizacao;
    bool naPastaDeDados;
    std::string lista;
    std::string arquivo = "ID3519" + std::string(kEmitente) + "65002-procInutNFe.xml";
  };
  const std::vector<Caso> casos = {
      {"nenhuma", "", false, todos},
      {"778 a 779", d.Inutilizacao(778, 779), false, "NFC-e série 2 nº 780\nNFC-e série 2 nº 781\n"},
      {"778 a 781", d.Inutilizacao(778, 781), false, ""},
      {"faixa maior que a das notas", d.Inutilizacao(1, 999999), false, ""},
      {"salva pelo programa", d.Inutilizacao(780, 780), true,
       "NFC-e série 2 nº 778\nNFC-e série 2 nº 779\nNFC-e série 2 nº 781\n"},
      {"rejeitada (563)", d.Inutilizacao(778, 781, 563), false, todos},
      {"de outra serie", d.Inutilizacao(778, 781, 102, 3), false, todos},
      {"resposta de outra faixa", d.Inutilizacao(778, 779, 102, 2, 781), false, todos},
      // The request and the answer both say 778 to 781, but the issuer signed 778 to 779.
      {"pedido alterado depois de assinado",
       Trocar(d.Inutilizacao(778, 779), "<nNFFin>779</nNFFin>", "<nNFFin>781</nNFFin>"), false, todos},
      {"assinatura de outro pedido",
       TrocarAssinatura(d.Inutilizacao(778, 781), d.Inutilizacao(778, 779)), false, todos},
      // The answer's cUF is the authoriser's that served the request (the voiding service takes
      // it so, and the program counts what the service reported).
      {"respondida pela autorizadora de outra UF", d.Inutilizacao(778, 781, 102, 2, 0, "43"), false, ""},
      // A second proof of a voiding, kept beside the first by the program.
      {"segunda prova salva ao lado", d.Inutilizacao(780, 780), true,
       "NFC-e série 2 nº 778\nNFC-e série 2 nº 779\nNFC-e série 2 nº 781\n",
       "ID3519" + std::string(kEmitente) + "65002-2-procInutNFe.xml"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteDoPrograma dados;  // a data folder of its own
    auto arquivos = notas;
    const std::string& nome = c.arquivo;
    if (!c.inutilizacao.empty() && !c.naPastaDeDados) arquivos.emplace_back(nome, c.inutilizacao);
    if (c.naPastaDeDados)
      Pasta(dados.pasta / "Docs" / kEmitente / "2025" / "01", {{nome, c.inutilizacao}});
    const fs::path pasta = Pasta(dados.pasta / "notas", arquivos);
    dados.dialogos->pasta = pasta.string();
    TdtmNFE dm;
    TfrmNFE f(dm);
    Menu(f, "Carregar Notas Fiscais");
    EXPECT_TRUE(dados.dialogos->erros.empty()) << dados.dialogos->erros.front();
    EXPECT_EQ(Memo(f.memInutilizar), c.lista);
    EXPECT_EQ(Grade(f), (std::vector<Linha>{Autorizada(777), Autorizada(782)}));
  }
}

// A voiding of an issuer whose CNPJ has letters counts for that CNPJ as it stands, never for the
// number its digits make (another company's, perhaps).
TEST(PastaComoEvidencia, InutilizacaoDeCNPJComLetrasContaParaEle) {
  FSC_DOCUMENTOS(d);
  for (const char* cnpj : {"12ABC34501DE35", "FQ211673420726"}) {
    SCOPED_TRACE(cnpj);
    const auto r = app::InutilizacoesDoTexto(d.Inutilizacao(778, 779, 102, 2, 0, "35", cnpj));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Serie.CNPJ, cnpj);
    EXPECT_EQ(r[0].Inicial, 778);
    EXPECT_EQ(r[0].Final, 779);
  }
}

// The answers the program saved are found by their names as it gives them: a key with a CNPJ's
// letters as it stands, and a proof kept beside another of its name ("-2").
TEST(PastaComoEvidencia, RespostasSalvasAchadasPeloNomeQueOProgramaDa) {
  TempDir dir;
  const std::string numerica = kChaveDaAmostra;
  const std::string comLetras = "35190512ABC34501DE35650020000007771876543212";
  for (const std::string& nome :
       {numerica + "-NFeDFe.xml", comLetras + "-2-NFeDFe.xml", "110111" + comLetras + "01-procEventoNFe.xml",
        "110111" + numerica + "01-3-procEventoNFe.xml", "ID3519" + std::string(kEmitente) + "65002-2-procInutNFe.xml"})
    GravarArquivo(dir.path() / nome, "<x/>");
  const app::TArquivosSalvos salvos = app::ArquivosSalvos({dir.path().string()});
  EXPECT_EQ(salvos.Inutilizacoes.size(), 1u);
  std::vector<std::string> chaves;
  for (const auto& [arquivo, chave] : salvos.Eventos) chaves.push_back(chave);
  std::sort(chaves.begin(), chaves.end());
  EXPECT_EQ(chaves, (std::vector<std::string>{numerica, numerica, comLetras, comLetras}));
}

// The grid is a view of the invoice set: "Consultar" brings SEFAZ's answer (from the loopback
// stand-in) and the row, its colour, its filter membership and the footer follow it at once.
TEST(PastaComoEvidencia, ConsultarMudaALinhaEORodapeSemRecarregar) {
  FSC_DOCUMENTOS(d);
  FSC_REQUIRE_CERTIFICADOS();
  SefazDeTeste sefaz;
  ASSERT_TRUE(sefaz.falha.empty()) << sefaz.falha;
  AmbienteDoPrograma amb;
  const std::string assinada = d.Nfce(777);
  const std::string c777 = Documentos::Chave(777);
  const fs::path pasta = Pasta(amb.pasta / "notas", {{c777 + "-nfe.xml", assinada}, {"778.xml", d.NfeProc(778)}});
  amb.dialogos->pasta = pasta.string();
  TdtmNFE dm;
  TfrmNFE f(dm);
  sefaz.Apontar(dm);
  PerfilDaLoja(dm, sefaz);
  Menu(f, "Carregar Notas Fiscais");
  ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
  EXPECT_EQ(Grade(f), (std::vector<Linha>{Autorizada(778)}));
  MostrarTodas(f);
  EXPECT_EQ(Grade(f), (std::vector<Linha>{{777, "", false, "vermelha"}, Autorizada(778)}));
  EXPECT_EQ(Rodape(f), "1 (de 2 na lista) | R$ 17,64");  // no authorisation yet: no sale
  EXPECT_EQ(dm.tblNotasFiscais.ValorNaVisao(0, "TX_SITUACAO").toString().toStdString(), "Sem protocolo");

  const auto resposta = [&](int cStat, const std::string& motivo, const std::string& eventos) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/"
           "soap-envelope\"><soap:Body><nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
           "NFeConsultaProtocolo4\"><retConsSitNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
           "<tpAmb>2</tpAmb><verAplic>SP_NFCE_PL009_V4</verAplic><cStat>" +
           std::to_string(cStat) + "</cStat><xMotivo>" + motivo + "</xMotivo><cUF>35</cUF><dhRecbto>"
           "2019-05-21T10:00:00-03:00</dhRecbto><chNFe>" + c777 + "</chNFe>" +
           Documentos::ProtNFe(777, Documentos::Digest(assinada)) + eventos + "</retConsSitNFe></nfeResultMsg>"
           "</soap:Body></soap:Envelope>";
  };
  // The authorisation: the row gets its protocol and turns green, and "Somente Emitidas" shows it.
  sefaz.ResponderConsulta(resposta(100, "Autorizado o uso da NF-e", ""));
  Selecionar(dm, 777);
  f.btnConsultar->click();
  ASSERT_EQ(sefaz.Consultas(), 1);
  ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
  EXPECT_EQ(Grade(f), (std::vector<Linha>{Autorizada(777), Autorizada(778)}));
  EXPECT_EQ(Rodape(f), "2 | R$ 35,28");
  f.chkEmitida->setChecked(true);
  f.Filtrar();
  EXPECT_EQ(Grade(f), (std::vector<Linha>{Autorizada(777), Autorizada(778)}));

  // Then its cancellation: out of the sales at once, and the operator is told it is cancelled,
  // not only what the event's answer says ("Evento registrado e vinculado a NF-e").
  sefaz.ResponderConsulta(resposta(101, "Cancelamento de NF-e homologado", Documentos::SemDeclaracao(d.Evento(c777))));
  Selecionar(dm, 777);
  amb.dialogos->informacoes.clear();
  f.btnConsultar->click();
  ASSERT_EQ(sefaz.Consultas(), 2);
  ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
  ASSERT_EQ(amb.dialogos->informacoes.size(), 1u);
  EXPECT_EQ(amb.dialogos->informacoes[0],
            "A NF-e " + c777 + " está cancelada na SEFAZ (protocolo do cancelamento 135190000099999, "
            "20/05/2019 10:00:05).\nSituação: 101 - Cancelamento de NF-e homologado\n"
            "Evento registrado e vinculado a NF-e");
  EXPECT_EQ(Grade(f), (std::vector<Linha>{Autorizada(778)}));
  EXPECT_EQ(Rodape(f), "1 | R$ 17,64");
  MostrarTodas(f);
  EXPECT_EQ(Grade(f), (std::vector<Linha>{{777, Documentos::Protocolo(777), false, "vermelha"}, Autorizada(778)}));
  EXPECT_EQ(Rodape(f), "1 (de 2 na lista) | R$ 17,64");

  // The program kept SEFAZ's answer in its data folder: started again, the same folder still
  // shows the sale cancelled, with no query.
  TdtmNFE dm2;
  TfrmNFE f2(dm2);
  Menu(f2, "Carregar Notas Fiscais");
  ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
  EXPECT_EQ(Grade(f2), (std::vector<Linha>{Autorizada(778)}));
  MostrarTodas(f2);
  EXPECT_EQ(Grade(f2), (std::vector<Linha>{{777, Documentos::Protocolo(777), false, "vermelha"}, Autorizada(778)}));
  EXPECT_EQ(sefaz.Consultas(), 2);
}

// Files of one key that conflict are settled by "Consultar": the protocol SEFAZ answers (the
// loopback stand-in) proves the copy whose content and protocol it registers. The row becomes
// that copy at once (authorised: green, in the total, printed and mailed as the sale; denied:
// grey, out of the total and of "Somente Emitidas", refused), "Observação" names the files it
// disproved, and no file of the folder is rewritten; the program started again on the same folder
// shows the same. A protocol of neither copy settles nothing.
TEST(PastaComoEvidencia, ConsultarResolveArquivosEmConflito) {
  FSC_DOCUMENTOS(d);
  FSC_REQUIRE_CERTIFICADOS();
  FSC_REQUIRE_AIOSMTPD();
  SefazDeTeste sefaz;
  ASSERT_TRUE(sefaz.falha.empty()) << sefaz.falha;
  ServidorSmtp smtp;
  ASSERT_TRUE(smtp.Pronto());
  const std::string c777 = Documentos::Chave(777);
  const std::string assinada = d.Nfce(777);
  const std::string outra = d.Nfce(777, "<vNF>17.64</vNF>", "<vNF>1.00</vNF>");
  const std::string nProtDenegacao = "135190000099998";
  const std::string autorizada = Documentos::ProcDe(777, assinada);
  const std::string denegada = Documentos::ProcDe(777, assinada, 110, nProtDenegacao);
  const std::string outroConteudo = Documentos::ProcDe(777, outra);
  const std::string nota778 = d.NfeProc(778);
  struct Caso {
    std::string nome;
    std::vector<std::pair<std::string, std::string>> arquivos;
    std::string protocolo;  // SEFAZ's protNFe for the key
    int cStat;
    std::string situacao, observacao;  // of the row after the query
    Linha linha;
    std::string rodape;  // every row in view
    std::string vendido;  // the vNF of the copy printed and mailed; empty: refused
  };
  const std::string provaAutorizada = Documentos::ProtNFe(777, Documentos::Digest(assinada));
  const std::vector<Caso> casos = {
      {"autorizacao comprovada", {{"a.xml", autorizada}, {"b.xml", denegada}}, provaAutorizada, 100, "",
       "Comprovada pela consulta; arquivo divergente: b.xml", Autorizada(777), "2 | R$ 35,28", "17.64"},
      {"autorizacao comprovada, nomes trocados", {{"a.xml", denegada}, {"b.xml", autorizada}}, provaAutorizada,
       100, "", "Comprovada pela consulta; arquivo divergente: a.xml", Autorizada(777), "2 | R$ 35,28", "17.64"},
      {"denegacao comprovada", {{"a.xml", autorizada}, {"b.xml", denegada}},
       Documentos::ProtNFe(777, Documentos::Digest(assinada), {}, 110, nProtDenegacao), 110, "Denegada",
       "Comprovada pela consulta; arquivo divergente: a.xml", {777, nProtDenegacao, true, "cinza"},
       "1 (de 2 na lista) | R$ 17,64", ""},
      {"outro conteudo comprovado", {{"a.xml", autorizada}, {"b.xml", outroConteudo}},
       Documentos::ProtNFe(777, Documentos::Digest(outra)), 100, "",
       "Comprovada pela consulta; arquivo divergente: a.xml", Autorizada(777), "2 | R$ 18,64", "1.00"},
      {"protocolo de nenhum dos dois", {{"a.xml", autorizada}, {"b.xml", outroConteudo}},
       Documentos::ProtNFe(777, "q7z0sSIRG0pQ2FDo8iWJbT3GmQA="), 100, "Arquivos em conflito", "",
       {777, Documentos::Protocolo(777), false, "vermelha"}, "1 (de 2 na lista) | R$ 17,64", ""},
  };
  int mensagens = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteDoPrograma amb;
    auto arquivos = c.arquivos;
    arquivos.emplace_back("778.xml", nota778);
    const fs::path pasta = Pasta(amb.pasta / "notas", arquivos);
    const auto antes = Conteudos(pasta);
    amb.dialogos->pasta = pasta.string();
    TdtmNFE dm;
    TfrmNFE f(dm);
    CarregarComASefaz(dm, f, sefaz);
    ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
    ASSERT_EQ(Grade(f).size(), 2u);
    ASSERT_EQ(dm.tblNotasFiscais.ValorNaVisao(0, "TX_SITUACAO").toString().toStdString(), "Arquivos em conflito");

    sefaz.ResponderConsulta(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/"
        "soap-envelope\"><soap:Body><nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
        "NFeConsultaProtocolo4\"><retConsSitNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
        "<tpAmb>2</tpAmb><verAplic>SP_NFCE_PL009_V4</verAplic><cStat>" +
        std::to_string(c.cStat) + "</cStat><xMotivo>" +
        (c.cStat == 100 ? "Autorizado o uso da NF-e" : "Uso Denegado") +
        "</xMotivo><cUF>35</cUF><dhRecbto>2019-05-21T10:00:00-03:00</dhRecbto><chNFe>" + c777 + "</chNFe>" +
        c.protocolo + "</retConsSitNFe></nfeResultMsg></soap:Body></soap:Envelope>");
    Selecionar(dm, 777);
    const int consultas = sefaz.Consultas();
    f.btnConsultar->click();
    ASSERT_EQ(sefaz.Consultas(), consultas + 1);
    if (c.situacao == "Arquivos em conflito") {
      ASSERT_EQ(amb.dialogos->erros.size(), 1u);
      EXPECT_NE(amb.dialogos->erros[0].find("não confere"), std::string::npos) << amb.dialogos->erros[0];
      amb.dialogos->erros.clear();
    } else {
      ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
    }
    // The row as the query left it, without loading the folder again.
    EXPECT_EQ(Grade(f), (std::vector<Linha>{c.linha, Autorizada(778)}));
    EXPECT_EQ(dm.tblNotasFiscais.ValorNaVisao(0, "TX_SITUACAO").toString().toStdString(), c.situacao);
    EXPECT_EQ(dm.tblNotasFiscais.ValorNaVisao(0, "TX_OBSERVACAO").toString().toStdString(), c.observacao);
    EXPECT_EQ(Rodape(f), c.rodape);
    EXPECT_EQ(Conteudos(pasta), antes);  // the disproved file is kept as it is
    {
      // Started again on the same folder, the key stays as the query settled it, with no query:
      // the program keeps SEFAZ's answer in its data folder.
      TdtmNFE dm2;
      TfrmNFE f2(dm2);
      Menu(f2, "Carregar Notas Fiscais");
      ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
      MostrarTodas(f2);
      EXPECT_EQ(Grade(f2), (std::vector<Linha>{c.linha, Autorizada(778)}));
      EXPECT_EQ(dm2.tblNotasFiscais.ValorNaVisao(0, "TX_SITUACAO").toString().toStdString(), c.situacao);
      EXPECT_EQ(dm2.tblNotasFiscais.ValorNaVisao(0, "TX_OBSERVACAO").toString().toStdString(), c.observacao);
      EXPECT_EQ(Rodape(f2), c.rodape);
      EXPECT_EQ(sefaz.Consultas(), consultas + 1);
    }
    f.chkEmitida->setChecked(true);
    f.Filtrar();
    EXPECT_EQ(f.grdNotasFiscais->model()->rowCount(), c.linha.cor == "cinza" ? 1 : 2);
    MostrarTodas(f);

    Selecionar(dm, 777);
    {
      Impressos impressos;
      f.btnImprimir->click();
      EXPECT_EQ(impressos.titulos,
                c.vendido.empty() ? std::vector<std::string>{} : std::vector<std::string>{c777 + "-nfe.xml"});
    }
    EnviarPara(dm, smtp);
    amb.dialogos->texto = "cliente@exemplo.com.br";
    f.btnEnviar->click();
    if (c.vendido.empty()) {
      ASSERT_EQ(amb.dialogos->erros.size(), 2u);  // printing and mailing refused
      EXPECT_FALSE(smtp.Recebeu(mensagens + 1));
      continue;
    }
    ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
    ASSERT_TRUE(smtp.Recebeu(++mensagens));
    // The XML mailed is the copy SEFAZ's protocol proved.
    const std::string xml = ParteDaMensagem(smtp, mensagens, "<NFe");
    EXPECT_NE(xml.find("<vNF>" + c.vendido + "</vNF>"), std::string::npos) << xml.substr(0, 300);
    EXPECT_NE(xml.find("<nProt>" + Documentos::Protocolo(777) + "</nProt>"), std::string::npos);
  }
}

// Qt's own dialogs speak the program's language: the translations are loaded at start.
TEST(PastaComoEvidencia, DialogosDoQtEmPortuguesDesdeOInicio) {
  AmbienteDoPrograma amb;
  ASSERT_EQ(app::ExecutarPrograma(Aplicacao(), true), 0);
  QTranslator* traducoes = Aplicacao().findChild<QTranslator*>(app::kTraducoesDoQt);
  ASSERT_NE(traducoes, nullptr) << "qtbase_pt_BR.qm not found (scripts/setup installs qt6-translations-l10n)";
  QDialogButtonBox botoes(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save |
                          QDialogButtonBox::Close);
  const std::vector<std::string> textos = {botoes.button(QDialogButtonBox::Cancel)->text().toStdString(),
                                           botoes.button(QDialogButtonBox::Save)->text().toStdString(),
                                           botoes.button(QDialogButtonBox::Close)->text().toStdString()};
  // The other tests of this program keep Qt's own texts.
  QCoreApplication::removeTranslator(traducoes);
  delete traducoes;
  EXPECT_EQ(textos, (std::vector<std::string>{"Cancelar", "Salvar", "Fechar"}));
}

}  // namespace
}  // namespace fiscorra::test

namespace fiscorra::test {
namespace {

// The grid's protocol Id (CD_INFPROT) is the Id of the document's infProt as XML reads it,
// however the writer of the file put the attribute: in single quotes, after a namespace
// declaration, with blanks around "=". Every such row is authorised and shows its Id.
TEST(PastaComoEvidencia, IdDoProtocoloLidoComoXml) {
  FSC_DOCUMENTOS(d);
  AmbienteDoPrograma amb;
  const auto comInfProt = [&](int numero, const std::string& abertura) {
    const std::string id = "ID" + Documentos::Protocolo(numero);
    return Trocar(d.NfeProc(numero), "<infProt Id=\"" + id + "\">", abertura);
  };
  const std::string id = "ID" + Documentos::Protocolo(778);
  const fs::path pasta =
      Pasta(amb.pasta / "notas",
            {{"777.xml", d.NfeProc(777)},
             {"778.xml", comInfProt(778, "<infProt Id='" + id + "'>")},
             {"779.xml", comInfProt(779, std::string("<infProt xmlns=\"") + kNs + "\" Id=\"ID" +
                                             Documentos::Protocolo(779) + "\">")},
             {"780.xml", comInfProt(780, "<infProt\n  Id = 'ID" + Documentos::Protocolo(780) + "' >")}});
  ASSERT_NE(LerArquivo(pasta / "778.xml").find("Id='" + id + "'"), std::string::npos);
  amb.dialogos->pasta = pasta.string();
  TdtmNFE dm;
  TfrmNFE f(dm);
  Menu(f, "Carregar Notas Fiscais");
  EXPECT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
  EXPECT_EQ(Grade(f), (std::vector<Linha>{Autorizada(777), Autorizada(778), Autorizada(779),
                                          Autorizada(780)}));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(777 + i);
    EXPECT_EQ(dm.tblNotasFiscais.ValorNaVisao(i, "CD_INFPROT").toString().toStdString(),
              "ID" + Documentos::Protocolo(777 + i));
  }
}

// The hexadecimal text of a value, as SP's QR codes write it.
std::string Hex(const std::string& valor) {
  std::string r;
  for (unsigned char c : valor) r += "0123456789abcdef"[c >> 4], r += "0123456789abcdef"[c & 15];
  return r;
}

// A document's text with another QR code (it lies outside the signature).
std::string ComQRCode(const std::string& xml, const std::string& qr) {
  const std::size_t i = xml.find("<qrCode>"), f = xml.find("</qrCode>");
  return xml.substr(0, i) + "<qrCode><![CDATA[" + qr + "]]>" + xml.substr(f);
}

// The SHA-1 of a text in upper-case hexadecimal, as openssl computes it.
std::string Sha1(const fs::path& pasta, const std::string& texto) {
  GravarArquivo(pasta / "hash.txt", texto);
  std::string saida;
  EXPECT_EQ(RunCommand("openssl dgst -sha1 -r " + Aspas((pasta / "hash.txt").string()), &saida), 0) << saida;
  std::string h = saida.substr(0, 40);
  for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return h;
}

// A profile of the shop's company with no certificate (nothing is sent to SEFAZ).
void PerfilSemCertificado(TdtmNFE& dm, const std::string& cnpj = kEmitente) {
  auto& perfil = dm.tblConfiguracoes;
  perfil.Incluir();
  perfil.DefinirValor("TX_EMITENTE", "LOJA A B");
  perfil.DefinirValor("TX_CNPJ", QString::fromStdString(app::FormatarCNPJ(cnpj)));
  perfil.DefinirValor("TX_UF", "SP");
  perfil.DefinirValor("TP_AMBIENTE", 2);
  perfil.Gravar();
}

// The receipt printed and mailed for a row carries the QR code its document makes. The profile's
// CSC (fiscorra.ini, typed there in clear, kept protected by the program) checks the hash; a code
// that is not the document's own (each fault a consumer's scan would meet) is refused naming the
// field, for printing and mailing alike, and the receipt mailed carries the document's code, read
// back by zbarimg. With the CSC of another issuer in the profile, a code is still set against
// every other field, and printed with its hash named as unchecked.
TEST(PastaComoEvidencia, OQRCodeDoReciboEOQueANotaFaz) {
  FSC_DOCUMENTOS(d);
  FSC_REQUIRE_AIOSMTPD();
  FSC_REQUIRE_TOOL("pdftoppm");
  FSC_REQUIRE_TOOL("zbarimg");
  AmbienteDoPrograma amb;
  TempDir usuario;  // where the key of the protected secrets lives
  const char* xdgAntes = std::getenv("XDG_DATA_HOME");
  struct Restaurar {
    std::string valor;
    bool tinha;
    ~Restaurar() { tinha ? setenv("XDG_DATA_HOME", valor.c_str(), 1) : unsetenv("XDG_DATA_HOME"); }
  } restaurar{xdgAntes ? xdgAntes : "", xdgAntes != nullptr};
  setenv("XDG_DATA_HOME", usuario.path().c_str(), 1);
  const std::string csc = "0A1B2C3D4E5F6A7B8C9D0E1F2A3B4C5D6E7F";
  GravarArquivo(amb.pasta / "fiscorra.ini", "[CSC 11222333000181 Homologacao]\nIdCSC=1\nCSC=" + csc +
                                                "\n[CSC 78393592000146 Homologacao]\nIdCSC=2\nCSC=OUTROCSC\n");
  const std::string v2 = "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=";
  const std::string v1 = "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/ConsultaQRCode.aspx?";
  const auto p = [&](const std::string& campos) { return v2 + campos + "|" + Sha1(amb.pasta.path(), campos + csc); };
  struct Caso {
    int numero;
    bool offline;  // an offline contingency NFC-e without protocol, else a sale in its nfeProc
    std::function<std::string(const std::string& chave, const std::string& digest)> qrCode;
    std::string recusa;  // empty: printed and mailed
  };
  const std::vector<Caso> casos = {
      {771, false, [&](const std::string& c, const std::string&) { return p(c + "|2|2|1"); }, ""},
      {772, false, [&](const std::string& c, const std::string&) { return v2 + c + "|2|2|1|" + std::string(40, '0'); },
       "o hash (cHashQRCode) do QR Code não confere com o CSC do emitente"},
      {773, false, [&](const std::string& c, const std::string&) { return p(c + "|9|2|1"); }, "a versão \"9\""},
      {774, false, [&](const std::string& c, const std::string&) { return p(c + "|2|2|999"); },
       "o QR Code usa o CSC de identificador 999"},
      {775, false,
       [&](const std::string& c, const std::string&) {
         const std::string q = "chNFe=" + c + "&nVersao=100&tpAmb=2&dhEmi=" + Hex("2019-05-20T09:05:07-03:00") +
                               "&vNF=9999.99&vICMS=0.32&digVal=" + Hex("q7z0sSIRG0pQ2FDo8iWJbT3GmQA=") + "&cIdToken=000001";
         return v1 + q + "&cHashQRCode=" + Sha1(amb.pasta.path(), q + csc);
       },
       "o valor total (vNF) do QR Code, 9999.99, não é o do documento, 17.64; o digest (digVal)"},
      {776, true,
       [&](const std::string& c, const std::string& dv) { return p(c + "|2|2|20|9999.99|" + dv + "|1"); },
       "o valor total (vNF) do QR Code, 9999.99, não é o do documento, 17.64"},
      {779, false,
       [&](const std::string&, const std::string& dv) {
         return p(Documentos::Chave(776, 2, 9) + "|2|2|20|17.64|" + dv + "|1");
       },
       "o QR Code consulta outro documento"},
      {780, true, [&](const std::string& c, const std::string& dv) { return p(c + "|2|2|20|17.64|" + dv + "|1"); }, ""},
  };
  std::vector<std::pair<std::string, std::string>> arquivos;
  std::map<int, std::string> qrCodes;
  for (const Caso& c : casos) {
    const std::string xml = c.offline ? d.Nfce(c.numero, {}, {}, 9) : d.NfeProc(c.numero);
    qrCodes[c.numero] = c.qrCode(Documentos::Chave(c.numero, 2, c.offline ? 9 : 1), Hex(Documentos::Digest(xml)));
    arquivos.emplace_back(std::to_string(c.numero) + ".xml", ComQRCode(xml, qrCodes[c.numero]));
  }
  amb.dialogos->pasta = Pasta(amb.pasta / "notas", arquivos).string();
  ServidorSmtp smtp;
  ASSERT_TRUE(smtp.Pronto());
  TdtmNFE dm;
  TfrmNFE f(dm);
  // The CSC typed in clear is kept protected from the first start on.
  const std::string ini = LerArquivo(amb.pasta / "fiscorra.ini");
  EXPECT_EQ(ini.find(csc), std::string::npos) << ini;
  EXPECT_NE(ini.find("CSC=enc1:"), std::string::npos) << ini;
  PerfilSemCertificado(dm);
  Menu(f, "Carregar Notas Fiscais");
  ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
  MostrarTodas(f);
  EnviarPara(dm, smtp);
  amb.dialogos->texto = "cliente@exemplo.com.br";
  int mensagens = 0;
  const auto imprimirEEnviar = [&](int numero, const std::string& recusa, const std::string& ressalva) {
    SCOPED_TRACE(numero);
    Selecionar(dm, numero);
    const std::string chave = dm.tblNotasFiscais.Texto("CD_CHAVE");
    amb.dialogos->erros.clear();
    f.StatusMensagem->clear();
    Impressos impressos;
    f.btnImprimir->click();
    if (!recusa.empty()) {
      f.btnEnviar->click();
      EXPECT_TRUE(impressos.titulos.empty());
      ASSERT_EQ(amb.dialogos->erros.size(), 2u);  // printing and mailing refused
      // (An offline contingency NFC-e is never mailed before SEFAZ authorises it, whatever its code.)
      if (chave.substr(34, 1) == "9") amb.dialogos->erros.pop_back();
      for (const std::string& e : amb.dialogos->erros) {
        EXPECT_EQ(e.rfind("A NFC-e " + chave + " não pode ser impressa: ", 0), 0u) << e;
        EXPECT_NE(e.find(recusa), std::string::npos) << e;
      }
      EXPECT_FALSE(smtp.Recebeu(mensagens + 1));
      return;
    }
    ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
    EXPECT_EQ(impressos.titulos, (std::vector<std::string>{chave + "-nfe.xml"}));
    EXPECT_EQ(f.StatusMensagem->text().toStdString(), ressalva);
    // An offline contingency receipt goes to the customer at the counter; its XML is not mailed
    // before SEFAZ authorises it.
    if (chave.substr(34, 1) == "9") return;
    f.btnEnviar->click();
    ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
    ASSERT_TRUE(smtp.Recebeu(++mensagens));
    const std::string pdf = (amb.pasta / "pdf" / (chave + "-nfe.pdf")).string();
    const std::string imagem = (amb.pasta / "tela").string();
    ASSERT_EQ(RunCommand("pdftoppm -r 110 -gray -singlefile " + Aspas(pdf) + " " + Aspas(imagem)), 0);
    std::string lido;
    EXPECT_EQ(RunCommand("zbarimg --raw -q " + Aspas(imagem + ".pgm"), &lido, false), 0) << lido;
    while (!lido.empty() && (lido.back() == '\n' || lido.back() == '\r')) lido.pop_back();
    if (lido.rfind("\xEF\xBB\xBF", 0) == 0) lido.erase(0, 3);
    EXPECT_EQ(lido, qrCodes[numero]);
  };
  for (const Caso& c : casos) imprimirEEnviar(c.numero, c.recusa, "");

  // The profile of another company holds another CSC: the hash of this company's codes cannot
  // be checked, and the operator is told; every other field still is.
  dm.tblConfiguracoes.Editar();
  dm.tblConfiguracoes.DefinirValor("TX_CNPJ", QString::fromStdString(app::FormatarCNPJ("78393592000146")));
  dm.tblConfiguracoes.Gravar();
  imprimirEEnviar(772, "",
                  "NFC-e nº 772: o hash do QR Code não foi conferido: a NFC-e é do emitente 11222333000181, e o CSC "
                  "configurado é do 78393592000146.");
  imprimirEEnviar(775, "o valor total (vNF) do QR Code, 9999.99", "");
}

// One key, one verdict. An nfeProc forged from the company's sale (edited to R$ 7.777,77, signed
// again with a certificate anyone can make naming the company, its protocol set to the new
// digest) beside the company's own file still awaiting its protocol (offline contingency) is a
// conflict: neither is counted, printed nor mailed. "Consultar" brings SEFAZ's protocol of the
// genuine content, which settles the key: the genuine file is the sale, the forged one named in
// "Observação" and left as it was; and so it stays when the program starts again on the folder.
TEST(PastaComoEvidencia, NfeProcForjadoAoLadoDaContingenciaEConflitoAteAConsulta) {
  FSC_DOCUMENTOS(d);
  FSC_REQUIRE_CERTIFICADOS();
  Documentos falsario(std::string("LOJA A B:") + kEmitente);
  ASSERT_TRUE(falsario.falha.empty()) << falsario.falha;
  SefazDeTeste sefaz;
  ASSERT_TRUE(sefaz.falha.empty()) << sefaz.falha;
  AmbienteDoPrograma amb;
  const std::string chave = Documentos::Chave(777, 2, 9);
  const std::string original = d.Nfce(777, {}, {}, 9);
  const std::string forjada =
      Documentos::ProcDe(777, falsario.Nfce(777, "<vNF>17.64</vNF>", "<vNF>7777.77</vNF>", 9));
  const fs::path pasta =
      Pasta(amb.pasta / "notas", {{"original.xml", original}, {"forjada.xml", forjada}, {"778.xml", d.NfeProc(778)}});
  amb.dialogos->pasta = pasta.string();
  const Linha emConflito{777, Documentos::Protocolo(777), false, "vermelha"};
  {
    TdtmNFE dm;
    TfrmNFE f(dm);
    CarregarComASefaz(dm, f, sefaz);
    ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
    EXPECT_EQ(Grade(f), (std::vector<Linha>{emConflito, Autorizada(778)}));
    EXPECT_EQ(dm.tblNotasFiscais.ValorNaVisao(0, "TX_SITUACAO").toString().toStdString(), "Arquivos em conflito");
    EXPECT_EQ(Rodape(f), "1 (de 2 na lista) | R$ 17,64");
    Selecionar(dm, 777);
    {
      Impressos impressos;
      f.btnImprimir->click();
      EXPECT_TRUE(impressos.titulos.empty());
    }
    ASSERT_EQ(amb.dialogos->erros.size(), 1u);
    EXPECT_NE(amb.dialogos->erros[0].find("tem arquivos em conflito (dois arquivos desta chave têm conteúdos diferentes)"),
              std::string::npos)
        << amb.dialogos->erros[0];
    amb.dialogos->erros.clear();

    sefaz.ResponderConsulta(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/"
        "soap-envelope\"><soap:Body><nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
        "NFeConsultaProtocolo4\"><retConsSitNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
        "<tpAmb>2</tpAmb><verAplic>SP_NFCE_PL009_V4</verAplic><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e"
        "</xMotivo><cUF>35</cUF><dhRecbto>2019-05-20T09:06:00-03:00</dhRecbto><chNFe>" + chave + "</chNFe>" +
        Documentos::ProtNFe(777, Documentos::Digest(original), {}, 100, {}, chave) +
        "</retConsSitNFe></nfeResultMsg></soap:Body></soap:Envelope>");
    Selecionar(dm, 777);
    f.btnConsultar->click();
    ASSERT_EQ(sefaz.Consultas(), 1);
    ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
    EXPECT_EQ(Grade(f), (std::vector<Linha>{Autorizada(777), Autorizada(778)}));
    EXPECT_EQ(dm.tblNotasFiscais.ValorNaVisao(0, "TX_SITUACAO").toString().toStdString(), "");
    EXPECT_EQ(dm.tblNotasFiscais.ValorNaVisao(0, "TX_OBSERVACAO").toString().toStdString(),
              "Comprovada pela consulta; arquivo divergente: forjada.xml");
    EXPECT_EQ(Rodape(f), "2 | R$ 35,28");
    Selecionar(dm, 777);
    Impressos impressos;
    f.btnImprimir->click();
    EXPECT_EQ(impressos.titulos, (std::vector<std::string>{chave + "-nfe.xml"}));
    EXPECT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
  }
  EXPECT_EQ(LerArquivo(pasta / "forjada.xml"), forjada);

  // Started again: the answer the query saved in the data folder settles the key once more.
  TdtmNFE dm;
  TfrmNFE f(dm);
  Menu(f, "Carregar Notas Fiscais");
  ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
  MostrarTodas(f);
  EXPECT_EQ(Grade(f), (std::vector<Linha>{Autorizada(777), Autorizada(778)}));
  EXPECT_EQ(dm.tblNotasFiscais.ValorNaVisao(0, "TX_OBSERVACAO").toString().toStdString(),
            "Comprovada pela consulta; arquivo divergente: forjada.xml");
  EXPECT_EQ(Rodape(f), "2 | R$ 35,28");
  EXPECT_EQ(sefaz.Consultas(), 1);

  // A second saved proof of the key that disagrees with the first (the forged nfeProc put beside
  // it, as a proof kept beside another is named) settles nothing: the key is in conflict again.
  fs::path salvo;
  for (const auto& e : fs::recursive_directory_iterator(amb.pasta / "Docs"))
    if (e.path().filename() == chave + "-nfe.xml") salvo = e.path();
  ASSERT_FALSE(salvo.empty());
  GravarArquivo(salvo.parent_path() / (chave + "-2-nfe.xml"), forjada);
  TdtmNFE dm2;
  TfrmNFE f2(dm2);
  Menu(f2, "Carregar Notas Fiscais");
  MostrarTodas(f2);
  EXPECT_EQ(dm2.tblNotasFiscais.ValorNaVisao(0, "TX_SITUACAO").toString().toStdString(), "Arquivos em conflito");
  EXPECT_EQ(Rodape(f2), "1 (de 2 na lista) | R$ 17,64");
}

// The export says of every row what the grid says: its legal status in "Situação", empty exactly
// for the sales "Valor total" sums, so that the "Valor" of the rows without a status in the .xls
// (read back by xlrd) adds up to the footer's total; "Quantidade" counts those sales and names
// the rows listed.
TEST(PastaComoEvidencia, ExportacaoDizASituacaoDeCadaLinha) {
  FSC_DOCUMENTOS(d);
  FSC_REQUIRE_TOOL("/usr/bin/python3");
  if (RunCommand("/usr/bin/python3 -c 'import xlrd'") != 0) GTEST_SKIP() << "python3-xlrd ausente";
  Documentos intruso("OUTRA EMPRESA LTDA:99888777000100");
  ASSERT_TRUE(intruso.falha.empty()) << intruso.falha;
  AmbienteDoPrograma amb;
  const std::map<long long, std::string> situacoes = {
      {777, "Cancelada"},           {778, ""},           {780, "Sem protocolo"},
      {781, "Assinatura inválida"}, {782, "Arquivos em conflito"}, {783, "Denegada"},
      {784, "Assinatura de outro emitente"}, {785, "Sem protocolo"},
  };
  const fs::path pasta = Pasta(
      amb.pasta / "notas",
      {{"777.xml", d.NfeProc(777)},
       {"110111" + Documentos::Chave(777) + "01-procEventoNFe.xml", d.Evento(Documentos::Chave(777))},
       {"778.xml", d.NfeProc(778)},
       {"780.xml", d.Nfce(780, {}, {}, 9)},
       {"781.xml", Trocar(d.NfeProc(781), "<vNF>17.64</vNF>", "<vNF>1.00</vNF>")},
       {"782a.xml", d.NfeProc(782)},
       {"782b.xml", Documentos::ProcDe(782, d.Nfce(782, "<vNF>17.64</vNF>", "<vNF>2.00</vNF>"))},
       {"783.xml", Documentos::ProcDe(783, d.Nfce(783), 110, "135190000099998")},
       {"784.xml", Documentos::ProcDe(784, intruso.Nfce(784))},
       {"785.xml", d.Nfce(785)}});
  amb.dialogos->pasta = pasta.string();
  TdtmNFE dm;
  TfrmNFE f(dm);
  Menu(f, "Carregar Notas Fiscais");
  ASSERT_TRUE(amb.dialogos->erros.empty()) << amb.dialogos->erros.front();
  MostrarTodas(f);
  ASSERT_EQ(dm.tblNotasFiscais.Contagem(), 8);
  for (int i = 0; i < dm.tblNotasFiscais.Contagem(); ++i) {
    const long long numero = dm.tblNotasFiscais.ValorNaVisao(i, "ID_NOTA").toLongLong();
    EXPECT_EQ(dm.tblNotasFiscais.ValorNaVisao(i, "TX_SITUACAO").toString().toStdString(), situacoes.at(numero)) << numero;
  }
  EXPECT_EQ(Rodape(f), "1 (de 8 na lista) | R$ 17,64");

  amb.dialogos->arquivo = (amb.pasta / "notas.xls").string();
  Menu(f, "Exportar para XLS");
  ASSERT_TRUE(fs::exists(amb.dialogos->arquivo));
  const std::string script = (amb.pasta / "ler.py").string();
  GravarArquivo(script,
                "import sys, xlrd\n"
                "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                "titulos = s.row_values(0)\n"
                "n, v, sit = titulos.index('Número'), titulos.index('Valor'), titulos.index('Situação')\n"
                "soma = 0\n"
                "for r in range(1, s.nrows):\n"
                "  print('%d|%s' % (s.cell_value(r, n), s.cell_value(r, sit)))\n"
                "  if s.cell_value(r, sit) == '': soma += s.cell_value(r, v)\n"
                "print('soma|%.2f' % soma)\n");
  std::string saida;
  ASSERT_EQ(RunCommand("/usr/bin/python3 " + Aspas(script) + " " + Aspas(amb.dialogos->arquivo), &saida), 0) << saida;
  std::string esperado;
  for (const auto& [numero, situacao] : situacoes) esperado += std::to_string(numero) + "|" + situacao + "\n";
  EXPECT_EQ(saida, esperado + "soma|17.64\n");
}

}  // namespace
}  // namespace fiscorra::test
