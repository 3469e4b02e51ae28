// What a valid signature covers is what is read. The input is a series of edits applied to an
// NF-e signed by another program (fuzz/nfe-assinada.xml, a fixture signed with xmlsec1 and a
// throwaway key; scripts/fuzz names it in FSC_FUZZ_NFE_ASSINADA), bare or in an nfeProc: pieces
// of the input inserted between tags (groups outside the signed infNFe, declarations, comments),
// characters written as references, redundant namespace declarations, CDATA, other line ends and
// quotes, raw replacements. Whenever the signature check says the result is valid, the NF-e
// reader either refuses it or reads exactly the signed values (every field the writer writes
// again from infNFe), and so does every invoice the invoice set loads from it whose own text
// checks valid. On every edited text the check on the element index (plain XML) and the check
// on libxml2's tree give the same verdicts, digests and reasons; and the text without its
// signature, signed without a tree where the signer takes that road, is the very text signing
// through the tree gives (or both fail alike).
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "core/FscDFeException.h"
#include "document/fcNFe.h"
#include "document/fcNFeR.h"
#include "fuzz/Ambiente.h"
#include "fuzz/Apoio.h"
#include "fuzz/Indice.h"
#include "security/FscDFeSSL.h"
#include "security/FscDFeXsLibXml2.h"
#include "tests/document/Reescrita.h"
#include "webservices/componente/FscNFe.h"
#include "webservices/configuracao/FscNFeConfiguracoes.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

using namespace fiscorra;

namespace {

constexpr std::string_view kNs = "http://www.portalfiscal.inf.br/nfe";

webservices::TFscNFe* componente = nullptr;
std::string nfeAssinada, procAssinado, valoresAssinados;
// A signer of its own, with a throwaway key: the component's checks unload its certificate.
security::TDFeSSL* assinante = nullptr;

// A throwaway RSA key and its certificate, as the PFX data a signer takes.
std::string PfxDescartavel(const char* senha) {
  EVP_PKEY* chave = EVP_RSA_gen(2048);
  X509* x = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  X509_gmtime_adj(X509_getm_notBefore(x), 0);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400);
  X509_set_pubkey(x, chave);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("FUZZ:78393592000146"), -1, -1, 0);
  X509_set_issuer_name(x, X509_get_subject_name(x));
  X509_sign(x, chave, EVP_sha256());
  PKCS12* p12 = PKCS12_create(senha, "fuzz", chave, x, nullptr, 0, 0, 0, 0, 0);
  unsigned char* der = nullptr;
  const int n = i2d_PKCS12(p12, &der);
  std::string r(reinterpret_cast<const char*>(der), static_cast<std::size_t>(n > 0 ? n : 0));
  OPENSSL_free(der);
  PKCS12_free(p12);
  X509_free(x);
  EVP_PKEY_free(chave);
  return r;
}

// The text's first Signature element taken out, as it is before signing.
std::string SemAssinatura(std::string t) {
  const std::size_t i = t.find("<Signature"), f = t.find("</Signature>", i == std::string::npos ? 0 : i);
  if (i != std::string::npos && f != std::string::npos) t.erase(i, f + 12 - i);
  return t;
}

// Signed both ways: the same text, or the same failure.
void AssinarDosDoisModos(const std::string& texto) {
  auto& xs = dynamic_cast<security::TDFeSSLXmlSignLibXml2&>(assinante->SSLXmlSignClass());
  std::optional<std::string> direto;
  std::string erroDireto, pelaArvore, erroDaArvore;
  try {
    direto = xs.AssinarSemArvore(texto, "");
  } catch (const std::exception& e) {
    erroDireto = e.what();
  }
  if (!direto && erroDireto.empty()) return;  // a text for the tree alone
  try {
    pelaArvore = xs.AssinarPelaArvore(texto, "infNFe", "", "", "", "");
  } catch (const std::exception& e) {
    erroDaArvore = e.what();
  }
  FSC_EXIGIR(erroDireto == erroDaArvore, texto);
  if (direto) FSC_EXIGIR(*direto == pelaArvore, texto);
}

bool Valida(const std::string& xml) {
  std::string msg;
  try {
    return componente->SSL()->SSLXmlSignClass().ValidarAssinatura(xml, msg, "infNFe", "", "", "",
                                                                  "");
  } catch (const core::Exception&) {
    return false;
  }
}

// The position just after the escolha-th ">" (between markup), or of the escolha-th character
// of text (outside tags and references); npos when there are fewer.
std::size_t Posicao(const std::string& t, unsigned escolha, bool noTexto) {
  std::size_t n = 0;
  bool naTag = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '<') naTag = true;
    const bool serve = noTexto ? !naTag && c != '>' && c != '&' : c == '>';
    if (c == '>') naTag = false;
    if (serve && n++ == escolha) return noTexto ? i : i + 1;
  }
  return std::string::npos;
}

void Editar(std::string& t, fuzz::Entrada& e, std::string_view& resto) {
  const unsigned tipo = e.Escolha(8);
  const unsigned k = e.Escolha(256) * 256 + e.Escolha(256);
  // Pieces are taken from the end of the input, choices from its start.
  auto pedaco = [&](std::size_t maximo) {
    const std::size_t n = std::min<std::size_t>(maximo, resto.size());
    const std::string p(resto.substr(resto.size() - n));
    resto.remove_suffix(n);
    return p;
  };
  switch (tipo) {
    case 0: {  // a piece of the input between two tags
      const std::string p = pedaco(e.Escolha(256) + 1);
      if (const std::size_t i = Posicao(t, k, false); i != std::string::npos) t.insert(i, p);
      break;
    }
    case 1: {  // a character of text as a reference
      const std::size_t i = Posicao(t, k, true);
      if (i == std::string::npos || static_cast<unsigned char>(t[i]) >= 0x80) break;
      t.replace(i, 1, (e.Escolha(2) ? "&#x" : "&#") +
                          (e.Escolha(2) ? std::to_string(static_cast<int>(t[i])) : [&] {
                            static const char* h = "0123456789ABCDEF";
                            return std::string{h[(t[i] >> 4) & 15], h[t[i] & 15]};
                          }()) + ";");
      break;
    }
    case 2: {  // the document's namespace declared again on a start tag
      std::size_t n = 0;
      for (std::size_t i = t.find('<'); i != std::string::npos; i = t.find('<', i + 1)) {
        if (i + 1 >= t.size() || t[i + 1] == '/' || t[i + 1] == '!' || t[i + 1] == '?') continue;
        if (n++ != k % 4096) continue;
        const std::size_t gt = t.find('>', i);
        if (gt != std::string::npos)
          t.insert(t[gt - 1] == '/' ? gt - 1 : gt, " xmlns=\"" + std::string(kNs) + "\"");
        break;
      }
      break;
    }
    case 3: {  // a run of text as CDATA
      const std::size_t i = Posicao(t, k, true);
      if (i == std::string::npos) break;
      const std::size_t f = t.find_first_of("<&", i);
      if (f != std::string::npos && t.substr(i, f - i).find("]]>") == std::string::npos)
        t.replace(i, f - i, "<![CDATA[" + t.substr(i, f - i) + "]]>");
      break;
    }
    case 4: {  // a line end written another way
      std::size_t n = 0;
      for (std::size_t i = t.find('\n'); i != std::string::npos; i = t.find('\n', i + 1))
        if (n++ == k % 2048) {
          t.replace(i, 1, e.Escolha(2) ? "\r\n" : "\r");
          break;
        }
      break;
    }
    case 5: {  // a comment between two tags
      std::string p = pedaco(e.Escolha(64) + 1);
      for (std::size_t i = p.find("--"); i != std::string::npos; i = p.find("--")) p.erase(i, 1);
      if (!p.empty() && p.back() == '-') p.pop_back();
      if (const std::size_t i = Posicao(t, k, false); i != std::string::npos)
        t.insert(i, "<!--" + p + "-->");
      break;
    }
    case 6: {  // any bytes over any bytes
      const std::size_t i = t.empty() ? 0 : (static_cast<std::size_t>(k) * 97) % t.size();
      const std::size_t n = std::min<std::size_t>(e.Escolha(16), t.size() - i);
      t.replace(i, n, pedaco(e.Escolha(64)));
      break;
    }
    default: {  // an attribute in apostrophes
      std::size_t n = 0;
      for (std::size_t i = t.find("=\""); i != std::string::npos; i = t.find("=\"", i + 1)) {
        if (n++ != k % 512) continue;
        const std::size_t f = t.find('"', i + 2);
        if (f != std::string::npos && t.substr(i + 2, f - i - 2).find('\'') == std::string::npos) {
          t[i + 1] = '\'';
          t[f] = '\'';
        }
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* caminho = std::getenv("FSC_FUZZ_NFE_ASSINADA");
  std::ifstream f(caminho ? caminho : "");
  if (!f) {
    std::fprintf(stderr,
                 "FSC_FUZZ_NFE_ASSINADA must name a signed NF-e (fuzz/nfe-assinada.xml)\n");
    std::abort();
  }
  nfeAssinada.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  fuzz::PastasTemporarias();
  assinante = new security::TDFeSSL();
  assinante->SetSSLCryptLib(core::TSSLCryptLib::cryOpenSSL);
  assinante->SetSSLXmlSignLib(core::TSSLXmlSignLib::xsLibXml2);
  assinante->SetDadosPFX(PfxDescartavel("fuzz"));
  assinante->SetSenha("fuzz");
  componente = new webservices::TFscNFe();
  auto& geral = componente->Configuracoes().Geral();
  geral.SetSSLCryptLib(core::TSSLCryptLib::cryOpenSSL);
  geral.SetSSLXmlSignLib(core::TSSLXmlSignLib::xsLibXml2);

  const std::size_t i = nfeAssinada.find("<NFe"), f2 = nfeAssinada.rfind("</NFe>");
  const std::string nfe = nfeAssinada.substr(i, f2 + 6 - i);
  const std::size_t id = nfe.find("Id=\"NFe") + 7;
  const std::size_t dv = nfe.find("<DigestValue>") + 13;
  procAssinado =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nfeProc versao=\"4.00\" xmlns=\"" +
      std::string(kNs) + "\">" + nfe +
      "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP</verAplic><chNFe>" +
      nfe.substr(id, 44) +
      "</chNFe><dhRecbto>2019-05-10T14:31:00-03:00</dhRecbto><nProt>135190000000001"
      "</nProt><digVal>" +
      nfe.substr(dv, nfe.find('<', dv) - dv) +
      "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt>"
      "</protNFe></nfeProc>";
  if (!Valida(nfeAssinada) || !Valida(procAssinado)) {
    std::fprintf(stderr, "the signed NF-e does not check valid\n");
    std::abort();
  }
  document::TNFe modelo;
  document::TNFeR leitor(modelo);
  leitor.Leitor.SetArquivo(nfeAssinada);
  leitor.InterpretarXML();
  valoresAssinados = test::Reescrita(modelo, true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::Entrada entrada(dados, tamanho);
  std::string xml = entrada.Escolha(2) ? procAssinado : nfeAssinada;
  const unsigned edicoes = 1 + entrada.Escolha(4);
  std::string_view resto = entrada.Resto();
  for (unsigned i = 0; i < edicoes; ++i) Editar(xml, entrada, resto);
  // The check on the element index, which the load and every invoice's text take when the text
  // is plain XML, gives the tree's verdicts, digests and reasons on every edited text.
  std::vector<document::TAssinaturaNFe> verificadas, daArvore;
  platform::ErroDeLeituraXml erroVerificadas, erroDaArvore;
  const bool lida = webservices::VerificarAssinaturasDoTexto(xml, verificadas, &erroVerificadas);
  FSC_EXIGIR(lida == webservices::VerificarAssinaturasPelaArvore(xml, daArvore, &erroDaArvore), xml);
  FSC_EXIGIR(fuzz::MesmasAssinaturas(verificadas, daArvore), xml);
  fuzz::ConferirTopoNoIndice(xml);
  AssinarDosDoisModos(SemAssinatura(xml));
  if (!Valida(xml)) return 0;

  document::TNFe nfe;
  document::TNFeR leitor(nfe);
  leitor.Leitor.SetArquivo(xml);
  bool leu = false;
  try {
    leu = leitor.InterpretarXML();
  } catch (const core::Exception&) {
  }
  if (leu) FSC_EXIGIR(test::Reescrita(nfe, true) == valoresAssinados, xml);

  webservices::TNotasFiscais& notas = componente->NotasFiscais();
  notas.Clear();
  try {
    notas.CarregarTexto(xml);
  } catch (const core::Exception&) {
  }
  for (int i = 0; i < notas.Count(); ++i) {
    webservices::NotaFiscal& nota = notas.ObterNota(i);
    if (Valida(nota.XmlDaNota))
      FSC_EXIGIR(test::Reescrita(nota.NFe(), true) == valoresAssinados, nota.XmlDaNota);
  }
  return 0;
}
