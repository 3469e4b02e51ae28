// Every service against the HTTPS SEFAZ stand-in, its answer served in each shape servers send:
// plain; its elements under a prefix (ns2, ns3, nfe) bound to the NF-e namespace; the result
// element under a prefix (ns2, ns3, m); the answer straight in the SOAP Body; the answer escaped
// as the result element's text; the answer one or two wrappers deeper (the national
// environment's response and result elements); SOAP 1.1 and 1.2. Whatever the shape, every field the service
// reads is the one it reads from the plain answer, texts decoded exactly once; an answer without
// the element the service reads fails with a text that names it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/DataHora.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "tests/webservices/SefazHttpsTeste.h"
#include "webservices/notas/FscNFeNotasFiscais.h"
#include "webservices/mensagens/fcEnviNFe.h"

namespace fiscorra::webservices {
namespace {

namespace fs = std::filesystem;
using test::Chave;
using test::kChaveNota;
using test::kCNPJ;
using test::kDigestNota;

// NF-e namespace; Prefixada rebinds its default declarations to a prefix.
constexpr const char* kNsNFe = "http://www.portalfiscal.inf.br/nfe";
// Namespace of the result and wrapper elements built by Resultado and Envolta.
constexpr const char* kNsResultado = "http://www.portalfiscal.inf.br/nfe/wsdl/Servico";
constexpr const char* kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kSoap12 = "http://www.w3.org/2003/05/soap-envelope";
// Receipt number shared by the receipt, batch-result and batch answers and by their preparers.
constexpr const char* kRecibo = "351000012345678";

// --- Shapes ------------------------------------------------------------------------------------

// A SOAP envelope of the given version and prefix whose Body holds `corpo` as it is.
std::string Soap(const std::string& corpo, const std::string& ns = kSoap12,
                 const std::string& p = "soap") {
  // For example Soap("<a/>", kSoap11, "S") gives the declaration, then <S:Envelope
  // xmlns:S="...soap/envelope/"><S:Body><a/></S:Body></S:Envelope>.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + p + ":Envelope xmlns:" + p + "=\"" + ns +
         "\"><" + p + ":Body>" + corpo + "</" + p + ":Body></" + p + ":Envelope>";
}

// The result element around `conteudo`, unprefixed or under the prefix `p`.
std::string Resultado(const std::string& conteudo, const std::string& p = {}) {
  // With p "ns2" this gives <ns2:nfeResultMsg xmlns:ns2="..."> and its closing tag; without a
  // prefix it declares a default namespace that the content inherits unless it declares its own.
  const std::string nome = (p.empty() ? "" : p + ":") + "nfeResultMsg";
  return "<" + nome + " xmlns" + (p.empty() ? "" : ":" + p) + "=\"" + kNsResultado + "\">" +
         conteudo + "</" + nome + ">";
}

// The answer with every element under the prefix `p`, which it binds to the NF-e namespace in
// place of the default one.
std::string Prefixada(const std::string& resposta, const std::string& p) {
  // Each '<' of a tag gets p followed by ':' after it (after the '/' of a closing tag); a '<'
  // followed by '?' or '!', or at the very end, is copied unchanged.
  std::string r;
  for (std::size_t i = 0; i < resposta.size(); ++i) {
    r += resposta[i];
    if (resposta[i] != '<' || i + 1 >= resposta.size() || resposta[i + 1] == '?' ||
        resposta[i + 1] == '!')
      continue;
    if (resposta[i + 1] == '/') r += resposta[++i];
    r += p + ":";
  }
  // Only exact default declarations of the NF-e namespace are rebound, so for example <a
  // xmlns="N"><b/></a> with ns2 becomes <ns2:a xmlns:ns2="N"><ns2:b/></ns2:a>.
  const std::string padrao = std::string(" xmlns=\"") + kNsNFe + "\"";
  // The loop ends because the replacement text holds xmlns: and no longer matches the pattern.
  for (std::size_t pos; (pos = r.find(padrao)) != std::string::npos;)
    r.replace(pos, padrao.size(), " xmlns:" + p + "=\"" + kNsNFe + "\"");
  return r;
}

// `conteudo` inside `niveis` wrappers of a service namespace (the outer one the operation's
// response, the inner its result), unprefixed or under the prefix `p`.
std::string Envolta(const std::string& conteudo, int niveis, const std::string& p = {}) {
  // Built from the inside out: n runs from niveis down to 1, so level 1 ends up outermost.
  const std::string q = p.empty() ? "" : p + ":";
  std::string r = conteudo;
  for (int n = niveis; n >= 1; --n) {
    // Only the outermost wrapper is a Response and declares the namespace; inner wrappers are
    // Results that inherit it. With niveis 2 and no prefix: <operacao1Response
    // xmlns="..."><operacao2Result>conteudo</operacao2Result></operacao1Response>.
    const std::string nome = q + "operacao" + std::to_string(n) + (n == 1 ? "Response" : "Result");
    const std::string ns =
        n == 1 ? " xmlns" + (p.empty() ? "" : ":" + p) + "=\"" + kNsResultado + "\"" : "";
    r = "<" + nome + ns + ">" + r + "</" + nome + ">";
  }
  return r;
}

std::string Escapada(const std::string& resposta) {
  // The whole answer is passed through core::ConverterEntidadesXml with both flags false, and the
  // result becomes element text; the shapes that use it expect the service to undo exactly this
  // layer.
  return core::ConverterEntidadesXml(resposta, false, false);
}

struct Forma {
  const char* nome;
  std::function<std::string(const std::string&)> montar;
};

// Built once; the first entry, the plain shape, is the reference the comparison test reads first,
// so it must stay first.
const std::vector<Forma>& Formas() {
  static const std::vector<Forma> formas = {
      {"simples", [](const std::string& a) { return Soap(Resultado(a)); }},
      {"SOAP 1.1", [](const std::string& a) { return Soap(Resultado(a), kSoap11, "soapenv"); }},
      {"elementos ns2", [](const std::string& a) { return Soap(Resultado(Prefixada(a, "ns2"))); }},
      {"elementos ns3", [](const std::string& a) { return Soap(Resultado(Prefixada(a, "ns3"))); }},
      {"elementos nfe", [](const std::string& a) { return Soap(Resultado(Prefixada(a, "nfe"))); }},
      {"resultado ns2", [](const std::string& a) { return Soap(Resultado(a, "ns2")); }},
      {"resultado ns3", [](const std::string& a) { return Soap(Resultado(a, "ns3")); }},
      {"resultado m", [](const std::string& a) { return Soap(Resultado(a, "m"), kSoap11, "S"); }},
      {"direto no corpo", [](const std::string& a) { return Soap(a); }},
      {"escapada", [](const std::string& a) { return Soap(Resultado(Escapada(a))); }},
      {"escapada, prefixada, SOAP 1.1",
       [](const std::string& a) {
         // Prefixing happens before escaping, so the escaped text itself carries the ns2 prefixes,
         // inside a ns3 result of a SOAP 1.1 envelope.
         return Soap(Resultado(Escapada(Prefixada(a, "ns2")), "ns3"), kSoap11, "SOAP-ENV");
       }},
      // The national environment's shape: the operation's response around its result.
      {"resposta e resultado", [](const std::string& a) { return Soap(Envolta(a, 2)); }},
      {"três invólucros, SOAP 1.1", [](const std::string& a) {
         // Three wrappers under the prefix m, with the answer's own elements under ns2.
         return Soap(Envolta(Prefixada(a, "ns2"), 3, "m"), kSoap11, "S");
       }},
      {"escapada em resposta e resultado",
       [](const std::string& a) { return Soap(Envolta(Escapada(a), 2)); }},
  };
  return formas;
}

// --- Answers ---------------------------------------------------------------------------------------

// A reason holding an escaped reference: read once it is "&lt;b&gt;", never "<b>".
constexpr const char* kMotivoEscapado = "Servico em Operacao &amp;lt;b&amp;gt;";
// One decoding of kMotivoEscapado turns &amp;lt; into &lt;; a second decoding would leave <b>, so
// matching this value proves a single decoding.
constexpr const char* kMotivoLido = "Servico em Operacao &lt;b&gt;";

// xObs holds &amp;, which is read as "Obs & mais".
std::string RetStatus() {
  return std::string("<retConsStatServ versao=\"4.00\" xmlns=\"") + kNsNFe +
         "\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>107</cStat><xMotivo>" +
         kMotivoEscapado +
         "</xMotivo><cUF>35</cUF><dhRecbto>2025-01-21T11:59:58-03:00</dhRecbto><tMed>1</tMed>"
         "<xObs>Obs &amp; mais</xObs></retConsStatServ>";
}

std::string ProtNFe() {
  return std::string("<protNFe versao=\"4.00\"><infProt Id=\"ID135250000000001\"><tpAmb>2"
                     "</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>") +
         kChaveNota + "</chNFe><dhRecbto>2025-01-21T09:00:07-03:00</dhRecbto>"
         "<nProt>135250000000001</nProt><digVal>" + kDigestNota + "</digVal><cStat>100</cStat>"
         "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>";
}

// Carries a protNFe, from which the consultation reads digVal and cStat.
std::string RetConsSit() {
  return std::string("<retConsSitNFe versao=\"4.00\" xmlns=\"") + kNsNFe +
         "\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>100</cStat>"
         "<xMotivo>Autorizado o uso da NF-e</xMotivo><cUF>35</cUF>"
         "<dhRecbto>2025-01-21T12:00:00-03:00</dhRecbto><chNFe>" + kChaveNota + "</chNFe>" +
         ProtNFe() + "</retConsSitNFe>";
}

std::string RetInut() {
  return std::string("<retInutNFe versao=\"4.00\" xmlns=\"") + kNsNFe +
         "\"><infInut><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>102</cStat>"
         "<xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>35</cUF><ano>25</ano>"
         "<CNPJ>11222333000181</CNPJ><mod>55</mod><serie>1</serie><nNFIni>123</nNFIni>"
         "<nNFFin>123</nNFFin><dhRecbto>2025-01-21T12:00:05-03:00</dhRecbto>"
         "<nProt>135250000012345</nProt></infInut></retInutNFe>";
}

// One registered event (cStat 135) for the given key; the event preparer builds its request with
// Chave(1), so the answer matches it.
std::string RetEnvEvento(const std::string& chave) {
  return std::string("<retEnvEvento versao=\"1.00\" xmlns=\"") + kNsNFe +
         "\"><idLote>7</idLote><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic>"
         "<cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote de evento processado</xMotivo>"
         "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100"
         "</verAplic><cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento registrado</xMotivo>"
         "<chNFe>" + chave + "</chNFe><tpEvento>110110</tpEvento><xEvento>Registrado</xEvento>"
         "<nSeqEvento>1</nSeqEvento><dhRegEvento>2025-01-21T10:30:05-03:00</dhRegEvento>"
         "<nProt>135250000000001</nProt></infEvento></retEvento></retEnvEvento>";
}

// Its reason holds &#234; and its name &amp;, read as "ocorrência" and "EMPRESA & FILHOS".
std::string RetConsCad() {
  return std::string("<retConsCad versao=\"2.00\" xmlns=\"") + kNsNFe +
         "\"><infCons><verAplic>SP-CAD_V2</verAplic><cStat>111</cStat>"
         "<xMotivo>Consulta cadastro com uma ocorr&#234;ncia</xMotivo><UF>SP</UF>"
         "<CNPJ>11222333000181</CNPJ><dhCons>2025-01-21T12:00:01-03:00</dhCons><cUF>35</cUF>"
         "<infCad><IE>110042490114</IE><CNPJ>11222333000181</CNPJ><UF>SP</UF><cSit>1</cSit>"
         "<indCredNFe>1</indCredNFe><indCredCTe>4</indCredCTe><xNome>EMPRESA &amp; FILHOS"
         "</xNome><dIniAtiv>2001-05-02</dIniAtiv><ender><xLgr>RUA A</xLgr><cMun>3550308</cMun>"
         "</ender></infCad></infCons></retConsCad>";
}

std::string RetAdmCsc() {
  return std::string("<retAdmCscNFCe versao=\"1.00\" xmlns=\"") + kNsNFe +
         "\"><tpAmb>2</tpAmb><indOp>1</indOp><cStat>150</cStat><xMotivo>Consulta realizada"
         "</xMotivo><dadosCsc><idCsc>000001</idCsc><codigoCsc>ABC123</codigoCsc></dadosCsc>"
         "</retAdmCscNFCe>";
}

// Both NSUs are 15-digit values past 2^31, which must come back digit for digit as text.
std::string RetDist() {
  return std::string("<retDistDFeInt versao=\"1.01\" xmlns=\"") + kNsNFe +
         "\"><tpAmb>2</tpAmb><verAplic>1.5.11</verAplic><cStat>137</cStat>"
         "<xMotivo>Nenhum documento localizado</xMotivo><dhResp>2025-01-21T12:00:00-03:00"
         "</dhResp><ultNSU>000002147483700</ultNSU><maxNSU>000002147483900</maxNSU>"
         "</retDistDFeInt>";
}

// Shared by the receipt and the batch-result services, which read different fields from it.
std::string RetConsReci() {
  return std::string("<retConsReciNFe versao=\"4.00\" xmlns=\"") + kNsNFe +
         "\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><nRec>" + kRecibo +
         "</nRec><cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF>"
         "<dhRecbto>2025-01-21T09:00:07-03:00</dhRecbto><cMsg>1</cMsg><xMsg>Aviso</xMsg>" +
         ProtNFe() + "</retConsReciNFe>";
}

// The asynchronous batch answer carries a receipt and tMed; the synchronous one below carries the
// protocol itself.
std::string RetEnviNFe() {
  return std::string("<retEnviNFe versao=\"4.00\" xmlns=\"") + kNsNFe +
         "\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>103</cStat>"
         "<xMotivo>Lote recebido com sucesso</xMotivo><cUF>35</cUF>"
         "<dhRecbto>2025-01-21T09:00:05-03:00</dhRecbto><infRec><nRec>" + kRecibo +
         "</nRec><tMed>2</tMed></infRec></retEnviNFe>";
}

std::string RetEnviNFeSincrono() {
  return std::string("<retEnviNFe versao=\"4.00\" xmlns=\"") + kNsNFe +
         "\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>104</cStat>"
         "<xMotivo>Lote processado</xMotivo><cUF>35</cUF>"
         "<dhRecbto>2025-01-21T09:00:07-03:00</dhRecbto>" + ProtNFe() + "</retEnviNFe>";
}

// --- The services ------------------------------------------------------------------------------

std::string Campos(std::initializer_list<std::string> campos) {
  // Each field is followed by '|', the last one too: Campos({"ok", "107"}) is "ok|107|". This is
  // why a completed call starts with "ok|" or "falso|".
  std::string r;
  for (const std::string& c : campos) r += c + "|";
  return r;
}

// Dates are compared as text in the form "21/01/2025 11:59:58".
std::string Data(core::TDateTime d) { return core::FormatarDataHoraBr(d); }

class FormasDaRespostaTeste : public test::SefazHttpsTeste {
protected:
  // preparar sets a service's inputs; chamar runs Processar and packs the outcome and every field
  // read into one Campos string, so two shapes can be compared by string equality.
  struct Servico {
    const char* nome;
    const char* endereco;       // where the stand-in serves its answer
    const char* elemento;       // the answer element the service reads
    std::string resposta;       // the plain answer
    std::function<void()> preparar;
    std::function<std::string()> chamar;  // the call, then every field it read
  };

  void SetUp() override {
    SefazHttpsTeste::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FSC_REQUIRE_SHARED("schemas/servicos/envEvento_v1.00.xsd");
    TabelaDoStandIn();
    // Downloads go into the test's own folder.
    nfe_.Configuracoes().Arquivos().DownloadNFe.PathDownload = (dir_.path() / "down").string();
  }

  // Everything the calls set apart from their own fields: the model and the schemas of NF-e
  // 4.00, no invoice loaded.
  void Padrao() {
    // Ler calls this before each preparar, so a switch to NFC-e by the CSC preparer or an invoice
    // loaded by a batch preparer does not carry over to the next service.
    nfe_.Configuracoes().Geral().SetModeloDF(core::TfcModeloDF::moNFe);
    Layout(core::TfcVersaoDF::ve400);
    nfe_.NotasFiscais().Clear();
  }

  std::vector<Servico> Servicos() {
    TWebServices& ws = nfe_.WebServices();
    std::vector<Servico> s;
    // The status service needs no input.
    s.push_back({"status", "status", "retConsStatServ", RetStatus(), [] {}, [&ws] {
                   TNFeStatusServico& c = *ws.StatusServico;
                   const bool ok = c.Processar();
                   return Campos({ok ? "ok" : "falso", c.versao, c.verAplic,
                                  std::to_string(c.cStat), c.xMotivo, std::to_string(c.cUF),
                                  Data(c.dhRecbto), std::to_string(c.TMed), c.xObs});
                 }});
    s.push_back({"consulta", "consulta", "retConsSitNFe", RetConsSit(),
                 [&ws] { ws.Consulta->DefinirChave(kChaveNota); }, [&ws] {
                   TNFeConsulta& c = *ws.Consulta;
                   const bool ok = c.Processar();
                   return Campos({ok ? "ok" : "falso", c.versao, std::to_string(c.cStat),
                                  c.xMotivo, c.nProt, Data(c.dhRecbto), c.protNFe.digVal,
                                  std::to_string(c.protNFe.cStat)});
                 }});
    s.push_back({"inutilização", "inutilizacao", "retInutNFe", RetInut(), [this] {
                   // The fixture builds the voiding of number 123; its justification is long
                   // enough to be sent.
                   InutilizacaoDo123(kCNPJ).DefinirJustificativa("Erro de sistema no aplicativo");
                 },
                 [&ws] {
                   TNFeInutilizacao& c = *ws.Inutilizacao;
                   const bool ok = c.Processar();
                   return Campos({ok ? "ok" : "falso", std::to_string(c.cStat), c.xMotivo,
                                  c.nProt, Data(c.dhRecbto),
                                  c.XmlProcInutNFe.empty() ? "sem processado" : "processado"});
                 }});
    s.push_back({"evento", "evento", "retEnvEvento", RetEnvEvento(Chave(1)), [this] {
                   // The event request is checked against the shared event schemas, so their path
                   // is set before the event is built.
                   nfe_.Configuracoes().Arquivos().SetPathSchemas(
                       (test::SharedDir() / "schemas" / "servicos").string());
                   TEventoNFe& pedido = nfe_.EventoNFe();
                   // Cleared first so that item 0 is the single event the answer registers.
                   pedido.Evento.Clear();
                   TInfEvento& ev = pedido.Evento.NovoItem().InfEvento;
                   ev.tpAmb = core::TfcTipoAmbiente::taHomologacao;
                   ev.CNPJ = kCNPJ;
                   ev.chNFe = Chave(1);
                   ev.dhEvento = core::CodificarDataHora(2025, 1, 21, 10, 30, 0);
                   ev.tpEvento = core::TfcTpEvento::teCCe;
                   ev.nSeqEvento = 1;
                   ev.detEvento.xCorrecao = "Correcao do endereco do destinatario";
                 },
                 [this] {
                   TNFeEnvEvento& c = *nfe_.WebServices().EnvEvento;
                   c.idLote = 7;
                   const bool ok = c.Processar();
                   // The event's own result is read from the request's item 0, which the call
                   // fills from the answer.
                   const TRetInfEvento& r = nfe_.EventoNFe().Evento.Items(0).RetInfEvento;
                   // A registered event gets its processed document, on disk too.
                   return Campos({ok ? "ok" : "falso", std::to_string(c.cStat), c.xMotivo,
                                  std::to_string(c.RespostaEvento.retEvento.Count()),
                                  std::to_string(r.cStat), r.nProt, Data(r.dhRegEvento),
                                  r.XML.empty() ? "sem processado" : "processado",
                                  fs::exists(r.NomeArquivo) ? "salvo" : "não salvo"});
                 }});
    s.push_back({"cadastro", "cadastro", "retConsCad", RetConsCad(), [&ws] {
                   ws.ConsultaCadastro->UF = "SP";
                   ws.ConsultaCadastro->CNPJ = kCNPJ;
                 },
                 [&ws] {
                   TNFeConsultaCadastro& c = *ws.ConsultaCadastro;
                   const bool ok = c.Processar();
                   const TRetConsCad& r = c.RespostaCadastro;
                   return Campos({ok ? "ok" : "falso", std::to_string(c.cStat), c.xMotivo,
                                  Data(c.dhCons), std::to_string(r.InfCad.Count()),
                                  r.InfCad.Items(0).xNome,
                                  std::to_string(r.InfCad.Items(0).cMun)});
                 }});
    s.push_back({"CSC", "csc", "retAdmCscNFCe", RetAdmCsc(), [this] {
                   // The CSC service needs the NFC-e model.
                   nfe_.Configuracoes().Geral().SetModeloDF(core::TfcModeloDF::moNFCe);
                   nfe_.WebServices().AdministrarCSCNFCe->raizCNPJ = "11222333";
                 },
                 [&ws] {
                   TAdministrarCSCNFCe& c = *ws.AdministrarCSCNFCe;
                   const bool ok = c.Processar();
                   const TRetAdmCSCNFCe& r = c.RespostaCSC;
                   return Campos({ok ? "ok" : "falso", std::to_string(r.cStat), r.xMotivo,
                                  std::to_string(r.dadosCsc.Count()),
                                  std::to_string(r.dadosCsc.Items(0).idCsc),
                                  r.dadosCsc.Items(0).codigoCsc});
                 }});
    s.push_back({"distribuição", "distribuicao", "retDistDFeInt", RetDist(), [&ws] {
                   ws.DistribuicaoDFe->CNPJCPF = kCNPJ;
                   ws.DistribuicaoDFe->cUFAutor = 35;
                   // The NSU sent is below the one answered; the call reads the answer's NSUs as
                   // text.
                   ws.DistribuicaoDFe->ultNSU = "000002147483600";
                 },
                 [&ws] {
                   TDistribuicaoDFe& c = *ws.DistribuicaoDFe;
                   const bool ok = c.Processar();
                   const TRetDistDFeInt& r = c.RespostaDistribuicao;
                   return Campos({ok ? "ok" : "falso", std::to_string(r.cStat), r.xMotivo,
                                  r.ultNSU, r.maxNSU, Data(r.dhResp)});
                 }});
    // The receipt and the batch-result services share an address and an answer.
    s.push_back({"recibo", "retautorizacao", "retConsReciNFe", RetConsReci(),
                 [&ws] { ws.Recibo->nRec = kRecibo; }, [&ws] {
                   TNFeRecibo& c = *ws.Recibo;
                   const bool ok = c.Processar();
                   const TRetConsReciDFe& r = c.RespostaRecibo;
                   return Campos({ok ? "ok" : "falso", std::to_string(c.cStat), c.xMotivo,
                                  std::to_string(c.cMsg), c.xMsg, r.nRec,
                                  std::to_string(r.ProtDFe.Count()),
                                  r.ProtDFe.Items(0).nProt, r.ProtDFe.Items(0).digVal});
                 }});
    s.push_back({"retorno do lote", "retautorizacao", "retConsReciNFe", RetConsReci(),
                 [&ws] { ws.RetRecepcao->nRec = kRecibo; }, [&ws] {
                   TNFeRetRecepcao& c = *ws.RetRecepcao;
                   const bool ok = c.Processar();
                   return Campos({ok ? "ok" : "falso", std::to_string(c.cStat), c.xMotivo,
                                  c.chNFe, c.nProt,
                                  std::to_string(c.RespostaRecibo.ProtDFe.Count())});
                 }});
    // The asynchronous batch needs a loaded invoice and reads the receipt from the answer.
    s.push_back({"lote", "autorizacao", "retEnviNFe", RetEnviNFe(), [this] {
                   CarregarNota();
                   nfe_.WebServices().Recepcao->idLote = "7";
                   nfe_.WebServices().Recepcao->indSinc = false;
                 },
                 [&ws] {
                   TNFeRecepcao& c = *ws.Recepcao;
                   const bool ok = c.Processar();
                   return Campos({ok ? "ok" : "falso", std::to_string(c.cStat), c.xMotivo,
                                  c.nRec, std::to_string(c.tMed), Data(c.dhRecbto)});
                 }});
    // The synchronous batch shares the address; the protocol it reads lands in the loaded invoice.
    s.push_back({"lote síncrono", "autorizacao", "retEnviNFe", RetEnviNFeSincrono(), [this] {
                   CarregarNota();
                   nfe_.WebServices().Recepcao->idLote = "7";
                   nfe_.WebServices().Recepcao->indSinc = true;
                 },
                 [this] {
                   TNFeRecepcao& c = *nfe_.WebServices().Recepcao;
                   const bool ok = c.Processar();
                   const NotaFiscal& nota = nfe_.NotasFiscais().ObterNota(0);
                   return Campos({ok ? "ok" : "falso", std::to_string(c.cStat), c.xMotivo,
                                  nota.NFe().procNFe.nProt,
                                  std::to_string(nota.NFe().procNFe.cStat)});
                 }});
    return s;
  }

  // The fields a service reads from an answer served at its address, or the failure's text.
  std::string Ler(const Servico& s, const std::string& corpo) {
    Responder(s.endereco, corpo);
    Padrao();
    s.preparar();
    try {
      return s.chamar();
    } catch (const std::exception& e) {
      // A failure becomes text, so one bad shape shows up as a mismatch and the loops go on.
      return std::string("falha: ") + e.what();
    }
  }
};

// Per service, the plain shape gives the reference, which must be a completed call and no failure;
// every shape, the plain one included, must then read the same fields.
TEST_F(FormasDaRespostaTeste, CadaServicoLeOsMesmosCamposEmTodaForma) {
  for (const Servico& s : Servicos()) {
    SCOPED_TRACE(s.nome);
    const std::string esperado = Ler(s, Formas().front().montar(s.resposta));
    ASSERT_TRUE(esperado.starts_with("ok|") || esperado.starts_with("falso|")) << esperado;
    for (const Forma& f : Formas()) {
      SCOPED_TRACE(f.nome);
      EXPECT_EQ(Ler(s, f.montar(s.resposta)), esperado);
    }
  }
}

// What the plain answers hold, as the services read them: the reference escaped in the answer
// is decoded once, the status codes of success, the 15-digit NSU past 2^31, the registered
// event on disk.
TEST_F(FormasDaRespostaTeste, CamposLidosDaRespostaSimples) {
  const std::vector<Servico> servicos = Servicos();
  // Finds a service by name and reads the plain shape; an unknown name gives an empty string,
  // which fails the comparison.
  auto lido = [&](const char* nome) {
    for (const Servico& s : servicos)
      if (std::string(s.nome) == nome) return Ler(s, Soap(Resultado(s.resposta)));
    return std::string();
  };
  // The status reason is kMotivoLido, decoded once, and the observation "Obs & mais".
  EXPECT_EQ(lido("status"), Campos({"ok", "4.00", "SP_NFE_PL009_V4", "107", kMotivoLido, "35",
                                    "21/01/2025 11:59:58", "1", "Obs & mais"}));
  EXPECT_EQ(lido("consulta"), Campos({"ok", "4.00", "100", "Autorizado o uso da NF-e",
                                      "135250000000001", "21/01/2025 09:00:07", kDigestNota,
                                      "100"}));
  EXPECT_EQ(lido("inutilização"), Campos({"ok", "102", "Inutilizacao de numero homologado",
                                          "135250000012345", "21/01/2025 12:00:05",
                                          "processado"}));
  // The event answer gives 128 for the batch and 135 for the event, one item, and the processed
  // document both in memory and on disk.
  EXPECT_EQ(lido("evento"), Campos({"ok", "128", "Lote de evento processado", "1", "135",
                                    "135250000000001", "21/01/2025 10:30:05", "processado",
                                    "salvo"}));
  EXPECT_EQ(lido("cadastro"), Campos({"ok", "111", "Consulta cadastro com uma ocorrência",
                                      "21/01/2025 12:00:01", "1", "EMPRESA & FILHOS", "3550308"}));
  EXPECT_EQ(lido("CSC"), Campos({"ok", "150", "Consulta realizada", "1", "1", "ABC123"}));
  EXPECT_EQ(lido("distribuição"), Campos({"ok", "137", "Nenhum documento localizado",
                                          "000002147483700", "000002147483900",
                                          "21/01/2025 12:00:00"}));
  EXPECT_EQ(lido("recibo"), Campos({"ok", "104", "Lote processado", "1", "Aviso", kRecibo, "1",
                                    "135250000000001", kDigestNota}));
  EXPECT_EQ(lido("lote"), Campos({"ok", "103", "Lote recebido com sucesso", kRecibo, "2",
                                  "21/01/2025 09:00:05"}));
  EXPECT_EQ(lido("lote síncrono"), Campos({"ok", "100", "Autorizado o uso da NF-e",
                                           "135250000000001", "100"}));
}

// An answer without the element the service reads is no empty success: the call fails and says
// what the answer lacks and what it brings instead, in every shape of SOAP answer.
TEST_F(FormasDaRespostaTeste, RespostaSemOElementoEsperadoEhErroClaro) {
  // Each case is an answer lacking the expected element: veio is what the failure should report
  // finding instead, as a path of local names, or the reason of a SOAP fault.
  const struct {
    std::string corpo;
    const char* veio;
  } casos[] = {
      {Soap(Resultado("<outro xmlns=\"http://www.portalfiscal.inf.br/nfe\"/>")),
       "; traz nfeResultMsg/outro vazio."},
      {Soap(Resultado(""), kSoap11, "soapenv"), "; traz nfeResultMsg vazio."},
      {Soap("<ns2:x xmlns:ns2=\"urn:x\"/>"), "; traz x vazio."},
      {Soap(Envolta("<retOutro xmlns=\"http://www.portalfiscal.inf.br/nfe\"><cStat>1</cStat>"
                    "</retOutro>",
                    2)),
       "; traz operacao1Response/operacao2Result/retOutro/cStat."},
      {Soap("<soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code>"
            "<soap:Reason><soap:Text xml:lang=\"pt\">Servidor indisponivel</soap:Text>"
            "</soap:Reason></soap:Fault>"),
       "; traz uma falha SOAP: Servidor indisponivel."},
  };
  for (const Servico& s : Servicos()) {
    SCOPED_TRACE(s.nome);
    for (const auto& c : casos) {
      // The failure text names the element the service reads, then what the answer brought after
      // that point, then the whole answer after a line break.
      const std::string falha = Ler(s, c.corpo);
      const std::string esperado =
          std::string("Erro ao obter resposta do webservice: a resposta não traz ") + s.elemento;
      const auto pos = falha.find(esperado);
      ASSERT_NE(pos, std::string::npos) << falha;
      EXPECT_NE(falha.find(c.veio, pos), std::string::npos) << falha;
      // The text received follows, for whoever has to see it whole.
      EXPECT_NE(falha.find("\r\n" + c.corpo), std::string::npos) << falha;
    }
  }
}

}  // namespace
}  // namespace fiscorra::webservices
