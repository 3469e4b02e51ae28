#pragma once
// The component of the service tests with the event and protocol-query addresses, a real
// signing route (an RSA PFX made by openssl) and xmllint / xmlsec1 checks.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/DataHora.h"
#include "core/FscDFeUtil.h"
#include "tests/webservices/ServicosTeste.h"

namespace fiscorra::test {

inline constexpr const char* kTabelaEventos =
    "[NFe_SP_H]\n"
    "RecepcaoEvento_1.00=https://sp.teste/ws/recepcaoevento4.asmx\n"
    "NfeConsultaProtocolo_4.00=https://sp.teste/ws/nfeconsulta4.asmx\n"
    "[NFe_AN_H]\n"
    "RecepcaoEvento_1.00=https://an.teste/ws/recepcaoevento4.asmx\n"
    "[NFe_SVC-AN_H]\n"
    "RecepcaoEvento_1.00=https://svcan.teste/ws/recepcaoevento4.asmx\n"
    "[NFCe_SP_H]\n"
    "EventoEPEC_1.00=https://sp.teste/nfce/eventoepec.asmx\n"
    "RecepcaoEvento_1.00=https://sp.teste/nfce/recepcaoevento4.asmx\n"
    "[NFe_MG_H]\n"
    "NfeConsultaProtocolo_4.00=https://mg.teste/ws/consulta4\n";

inline constexpr const char* kCNPJ = "11222333000181";

// A valid access key of SP (or another state) for an invoice number.
inline std::string Chave(int numero, int modelo = 55, int uf = 35) {
  return core::MontarChaveAcesso(uf, kCNPJ, 1, core::CodificarDataHora(2025, 1, 20, 0, 0, 0),
                                 numero, 1, 12345678, modelo);
}

// The SEFAZ protocol authorising an invoice, as the status query and the processed
// documents carry it.
inline std::string ProtNFe(const std::string& chave, const std::string& digVal,
                           const std::string& nProt = "135190000012345") {
  return "<protNFe versao=\"4.00\"><infProt Id=\"ID" + nProt +
         "\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" + chave +
         "</chNFe><dhRecbto>2019-05-10T14:31:02-03:00</dhRecbto><nProt>" + nProt +
         "</nProt><digVal>" + digVal +
         "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt>"
         "</protNFe>";
}

// An invoice's registered cancellation (procEventoNFe), as the status query returns it: a
// cancellation (110111) or a cancellation by substitution (110112), with its status.
inline std::string ProcEventoCancelamento(const std::string& chave,
                                          const std::string& tipo = "110111", int cStat = 135) {
  return "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID" + tipo +
         chave + "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" +
         chave + "</chNFe><dhEvento>2019-05-11T09:00:00-03:00</dhEvento><tpEvento>" + tipo +
         "</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento "
         "versao=\"1.00\"><descEvento>Cancelamento</descEvento><nProt>135190000012345</nProt>"
         "<xJust>Cancelada por erro de digitacao</xJust></detEvento></infEvento></evento>"
         "<retEvento versao=\"1.00\"><infEvento Id=\"ID135190000099999\"><tpAmb>2</tpAmb>"
         "<verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>" +
         std::to_string(cStat) +
         "</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" + chave +
         "</chNFe><tpEvento>" + tipo +
         "</tpEvento><xEvento>Cancelamento registrado</xEvento><nSeqEvento>1</nSeqEvento>"
         "<dhRegEvento>2019-05-11T09:00:05-03:00</dhRegEvento><nProt>135190000099999</nProt>"
         "</infEvento></retEvento></procEventoNFe>";
}

// Signs a text as another system would: xmlsec1, with the key and certificate of `pasta`
// (chave.pem, cert.pem), fills an enveloped-signature template placed just before the last
// `fim` (the end tag of the element that carries the signature) over the element of Id `id`
// (an `elemento`); the Signature it makes goes into the text as it stands (xmlsec1 writes the
// whole document again, which has the same canonical form). Empty when signing fails.
inline std::string AssinarComXmlSec(const fs::path& pasta, const std::string& texto,
                                    const std::string& fim, const std::string& id,
                                    const std::string& elemento) {
  const std::string modelo =
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
      "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
      "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
      "<Reference URI=\"#" + id + "\"><Transforms>"
      "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
      "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
      "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue/>"
      "</Reference></SignedInfo><SignatureValue/><KeyInfo><X509Data><X509Certificate/>"
      "</X509Data></KeyInfo></Signature>";
  std::string t = texto;
  t.insert(t.rfind(fim), modelo);
  GravarArquivo(pasta / "modelo.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + t);
  std::string saida;
  EXPECT_EQ(RunCommand("xmlsec1 --sign --privkey-pem " + Aspas((pasta / "chave.pem").string()) +
                           "," + Aspas((pasta / "cert.pem").string()) + " --id-attr:Id " +
                           elemento + " --output " + Aspas((pasta / "assinada.xml").string()) +
                           " " + Aspas((pasta / "modelo.xml").string()),
                       &saida),
            0)
      << saida;
  const std::string assinada = LerArquivo(pasta / "assinada.xml");
  const auto i = assinada.find("<Signature");
  const auto f = assinada.find("</Signature>");
  if (i == std::string::npos || f == std::string::npos) return {};
  std::string r = texto;
  r.insert(r.rfind(fim), assinada.substr(i, f + 12 - i));
  return r;
}

// The element `tag` of a text (its first, from "<tag" to "</tag>") signed by xmlsec1 with the
// key of `pasta` over the Id it bears, as its author signs it: standalone, in the NF-e namespace,
// the signature as its last child. The text is returned with the signed element in its place.
inline std::string AssinarElemento(const fs::path& pasta, const std::string& texto,
                                   const std::string& tag) {
  const auto i = texto.find("<" + tag);
  const auto f = texto.find("</" + tag + ">", i);
  if (i == std::string::npos || f == std::string::npos) return {};
  const std::size_t fim = f + tag.size() + 3;
  std::string elemento = texto.substr(i, fim - i);
  if (elemento.find(" xmlns=") == std::string::npos ||
      elemento.find(" xmlns=") > elemento.find('>'))
    elemento.insert(tag.size() + 1, " xmlns=\"http://www.portalfiscal.inf.br/nfe\"");
  const auto id = elemento.find("Id=\"") + 4;
  const std::string assinado = AssinarComXmlSec(
      pasta, elemento, "</" + tag + ">", elemento.substr(id, elemento.find('"', id) - id), "infEvento");
  if (assinado.empty()) return {};
  std::string r = texto;
  return r.replace(i, fim - i, assinado);
}

// A processed event as SEFAZ returns it and the program saves it, in the NF-e namespace, its
// request (evento) signed with the key of `pasta` (ProcEventoCancelamento for the fields).
inline std::string ProcEventoAssinado(const fs::path& pasta, const std::string& procEvento) {
  std::string p = procEvento;
  const std::string inicio = "<procEventoNFe versao=\"1.00\"";
  if (p.rfind(inicio, 0) == 0 && p.find(" xmlns=") > p.find('>'))
    p.insert(inicio.size(), " xmlns=\"http://www.portalfiscal.inf.br/nfe\"");
  return AssinarElemento(pasta, p, "evento");
}

class EventosTeste : public ServicosTeste {
protected:
  void SetUp() override {
    ServicosTeste::SetUp();
    if (IsSkipped()) return;
    nfe_.Configuracoes().WebServices().Params.SetText(std::string(kTabelaServicos) +
                                                      kTabelaEventos);
    nfe_.CarregarTabelaServicos(false);
    nfe_.Configuracoes().WebServices().SetUF("SP");
    nfe_.Configuracoes().Arquivos().PathEvento = (dir_.path() / "eve").string();
  }

  // The schemas of the event layout (servicos) instead of the document layout.
  void EsquemasDeEventos() {
    FSC_REQUIRE_SHARED("schemas/servicos/envEvento_v1.00.xsd");
    nfe_.Configuracoes().Arquivos().SetPathSchemas((SharedDir() / "schemas" / "servicos").string());
  }

  // Signing replaced by the facade's hook: the text goes out as built (plus a blank, which
  // is what tells the facade that the hook did the signing).
  void SemAssinatura() {
    nfe_.Configuracoes().Geral().SetSSLXmlSignLib(core::TSSLXmlSignLib::xsLibXml2);  // validation
    nfe_.SetOnAntesDeAssinar([](std::string& xml, const std::string&, const std::string&,
                                const std::string&, const std::string&,
                                const std::string&) { xml += " "; });
  }

  // A real signing route: OpenSSL crypto back-end with an RSA PFX, libxml2 signing back-end.
  void ComAssinatura() {
    FSC_REQUIRE_TOOL("openssl");
    const fs::path d = dir_.path();
    std::string saida;
    ASSERT_EQ(RunCommand("(cd " + Aspas(d.string()) +
                             " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "
                             "'/CN=EMPRESA TESTE:11222333000181' -keyout chave.pem -out cert.pem "
                             "&& openssl pkcs12 -export -in cert.pem -inkey chave.pem -out "
                             "cert.pfx -passout pass:1234)",
                         &saida),
              0)
        << saida;
    auto& c = nfe_.Configuracoes();
    c.Geral().SetSSLCryptLib(core::TSSLCryptLib::cryOpenSSL);
    c.Geral().SetSSLXmlSignLib(core::TSSLXmlSignLib::xsLibXml2);
    c.Certificados().SetDadosPFX(LerArquivo(d / "cert.pfx"));
    c.Certificados().SetSenha("1234");
  }

  // xmllint's exit code for the text against a schema of the shared folder.
  int Validar(const std::string& xml, const std::string& esquema, std::string* saida) {
    const auto arquivo = dir_.path() / "validar.xml";
    GravarArquivo(arquivo, xml);
    return RunCommand("xmllint --noout --nonet --schema " +
                          Aspas((SharedDir() / esquema).string()) + " " + Aspas(arquivo.string()),
                      saida);
  }

  // xmlsec1's exit code for the signature of a file, with the test certificate.
  int VerificarAssinatura(const fs::path& arquivo, const std::string& elemento,
                          std::string* saida) {
    return RunCommand("xmlsec1 --verify --pubkey-cert-pem " +
                          Aspas((dir_.path() / "cert.pem").string()) + " --id-attr:Id " +
                          elemento + " " + Aspas(arquivo.string()),
                      saida);
  }
};

}  // namespace fiscorra::test
