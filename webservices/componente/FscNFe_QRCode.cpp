// The NFC-e QR code: built when a document is signed, and set against its document before a
// receipt shows it to a customer. Both read the document's values through the same builders,
// so what is checked is exactly what is written.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "core/FscDFeException.h"
#include "core/FscDFeUtil.h"
#include "core/FscTimeZone.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "core/Numero.h"
#include "core/Texto.h"
#include "document/fcNFe.h"
#include "document/fcSituacaoNFe.h"
#include "webservices/componente/FscNFe.h"

namespace fiscorra::webservices {

using core::TfcTipoAmbiente;
using core::TfcVersaoQrCode;

namespace {

// Fixed middle part of the substitute CSC used when none is configured. The substitute is
// built from the access key printed on the receipt, so it protects nothing; it only lets a
// QR code be drawn for a test or a receipt printed without a CSC.
constexpr std::string_view kParteFixaCSCSubstituto = "FC";

std::string TextoMoeda(core::Currency v) { return v.Texto(2, '.'); }

std::string TextoDoAmbiente(TfcTipoAmbiente ambiente) {
  return ambiente == TfcTipoAmbiente::taProducao ? "produção" : "homologação";
}

std::string DoisDigitos(int n) { return std::string(n < 10 ? "0" : "") + core::InteiroParaTexto(n); }

// The hexadecimal text of a value the code carries (dhEmi, digVal): states 35, 41 and 50 write
// it in lower case.
std::string HexDoEstado(int CUF, std::string_view valor) {
  std::string hex = core::BinarioParaHex(valor);
  if (CUF == 35 || CUF == 41 || CUF == 50) hex = core::MinusculasAscii(hex);
  return hex;
}

// The value a hexadecimal text stands for; false when it is no such text (odd length, another
// character).
bool DeHex(std::string_view hex, std::string& valor) {
  if (hex.size() % 2 != 0) return false;
  for (char c : hex)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  valor = core::HexParaBinario(hex);
  return true;
}

// The emission type the key states (its 35th character), whatever its check digit.
char EmissaoNaChave(std::string_view chave) { return chave.size() == 44 ? chave[34] : '\0'; }

bool SoDigitos(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// --- The document's values as a QR code writes them ------------------------------------------------

struct TValoresDoQRCode {
  std::string chave, tpAmb, cDest, dhEmi, vNF, vICMS, digest;
  int dia = 0;
  bool offline = false;  // the key's emission type is 9 (offline contingency)
};

TValoresDoQRCode ValoresDoQRCode(int CUF, TfcTipoAmbiente ambiente, const std::string& chaveNFe,
                                 const std::string& destinatario, core::TDateTime dhEmi,
                                 core::Currency vNF, core::Currency vICMS, const std::string& digest,
                                 const std::string& fusoDaEmissao) {
  TValoresDoQRCode v;
  v.chave = core::CaracteresDaChave(chaveNFe);
  v.tpAmb = core::TipoAmbienteParaStr(ambiente);
  v.cDest = core::Trim(destinatario);
  v.dhEmi = core::DataHoraIsoSemFuso(dhEmi) +
            (fusoDaEmissao.empty() ? core::FusoHorarioDaUF(core::SiglaDoCodigoUFTabela(CUF), dhEmi)
                                   : fusoDaEmissao);
  v.vNF = TextoMoeda(vNF);
  v.vICMS = TextoMoeda(vICMS);
  v.digest = digest;
  v.dia = core::DecodificarDataHora(dhEmi).dia;
  v.offline = EmissaoNaChave(v.chave) == '9';
  return v;
}

// The parameters of a version 1 code, up to the value of cIdToken.
std::string ParametrosV1(int CUF, const TValoresDoQRCode& v) {
  std::string p = "chNFe=" + v.chave + "&nVersao=100&tpAmb=" + v.tpAmb;
  if (!v.cDest.empty()) p += "&cDest=" + v.cDest;
  return p + "&dhEmi=" + HexDoEstado(CUF, v.dhEmi) + "&vNF=" + v.vNF + "&vICMS=" + v.vICMS +
         "&digVal=" + HexDoEstado(CUF, v.digest) + "&cIdToken=";
}

// The fields of a version 2 code before the CSC id, each followed by "|".
std::string ParametrosV2(int CUF, const TValoresDoQRCode& v) {
  std::string p = v.chave + "|" + core::VersaoQrCodeParaStr(TfcVersaoQrCode::veqr200) + "|" + v.tpAmb + "|";
  if (v.offline) p += DoisDigitos(v.dia) + "|" + v.vNF + "|" + HexDoEstado(CUF, v.digest) + "|";
  return p;
}

// The hash of a code: SHA-1 of its parameters up to the CSC id's value, then the CSC.
std::string HashDoQRCode(std::string_view parametros, std::string_view CSC) {
  return core::BinarioParaHex(core::Sha1DeTextos(parametros, CSC));
}

// The CSC id as a code writes it: six digits for version 1, the bare number for version 2.
std::string IdDoCSC(const std::string& configurado, bool versao2) {
  std::int64_t id = 0;
  if (!core::LerInteiro(core::Trim(configurado), id)) id = 0;
  std::string t = core::InteiroParaTexto(id);
  if (!versao2 && t.size() < 6) t.insert(0, 6 - t.size(), '0');
  return t;
}

// --- Reading a code ---------------------------------------------------------------------------------

// The characters a query of the state's QR-code page is made of (key, version, environment,
// hexadecimal, decimal values, the separators): anything else is encoded text ("%70" is a
// "p", "+" a blank) or a fragment, which the page would read otherwise than this check.
bool CaractereDaConsulta(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         c == '|' || c == '.' || c == '-' || c == '_' || c == '=' || c == '&';
}

// The parameters of a version 1 code in the order the code is made (cDest only for an
// identified consumer).
constexpr std::string_view kParametrosQrCodeV1[] = {"chNFe", "nVersao", "tpAmb",    "cDest",
                                                    "dhEmi", "vNF",     "vICMS",    "digVal",
                                                    "cIdToken", "cHashQRCode"};

using TPares = std::vector<std::pair<std::string_view, std::string_view>>;

// The query's name=value pairs; an error text when one has no name or no value.
std::string LerPares(std::string_view consulta, TPares& pares) {
  for (char c : consulta)
    if (!CaractereDaConsulta(c)) {
      const auto u = static_cast<unsigned char>(c);
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X", u);
      return "o QR Code tem caracteres codificados ou fora do formato da consulta (" +
             (u > 0x20 && u < 0x7F ? "\"" + std::string(1, c) + "\"" : std::string(byte)) + ")";
    }
  for (std::size_t i = 0; i <= consulta.size();) {
    const std::size_t fim = std::min(consulta.find('&', i), consulta.size());
    const std::string_view par = consulta.substr(i, fim - i);
    i = fim + 1;
    if (par.empty()) continue;  // "?&chNFe=", as a page address ending in "?" gives
    const std::size_t igual = par.find('=');
    if (igual == std::string_view::npos || igual == 0)
      return "o QR Code tem um parâmetro sem nome ou sem valor (\"" + std::string(par) + "\")";
    pares.emplace_back(par.substr(0, igual), par.substr(igual + 1));
  }
  if (pares.empty()) return "o QR Code não diz qual documento consulta";
  return {};
}

std::string Juntar(const std::vector<std::string>& partes) {
  std::string r;
  for (const std::string& p : partes) r += (r.empty() ? "" : "; ") + p;
  return r;
}

// What the holder's CSC says of a code's id and hash, or why it cannot say anything.
struct TCSCParaConferir {
  std::string id;   // as configured; empty: none configured
  std::string CSC;  // empty: the hash is not checked
  std::string semCSC;  // why not
};

// The checks every version shares: the CSC id's form, the hash's form, and both against the
// holder's CSC. `entrada`: the code's own text the hash covers (up to the id's value).
void ConferirIdEHash(std::string_view id, std::string_view hash, bool versao2,
                     const std::string& entrada, const TCSCParaConferir& csc,
                     std::vector<std::string>& divergencias, std::string& hashNaoConferido) {
  const bool idNaForma = SoDigitos(id) && (versao2 ? id.size() <= 9 && id.front() != '0' : id.size() == 6);
  if (!idNaForma)
    divergencias.push_back("o identificador do CSC (cIdToken) do QR Code, \"" + std::string(id) + "\", não tem a forma da versão " +
                           (versao2 ? "2 (um número sem zeros à esquerda)" : "1 (seis dígitos)"));
  const bool hashNaForma =
      hash.size() == 40 && std::all_of(hash.begin(), hash.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
  if (!hashNaForma)
    divergencias.push_back("o hash (cHashQRCode) do QR Code, \"" + std::string(hash) +
                           "\", não tem 40 dígitos hexadecimais");
  if (csc.CSC.empty()) {
    hashNaoConferido = csc.semCSC;
    return;
  }
  if (!idNaForma || !hashNaForma) return;
  if (!csc.id.empty() && IdDoCSC(csc.id, true) != IdDoCSC(std::string(id), true)) {
    divergencias.push_back("o QR Code usa o CSC de identificador " + IdDoCSC(std::string(id), true) +
                           " e o CSC do emitente é o de identificador " + IdDoCSC(csc.id, true));
    return;
  }
  if (core::CompararSemCaixa(HashDoQRCode(entrada, csc.CSC), hash) != 0)
    divergencias.push_back("o hash (cHashQRCode) do QR Code não confere com o CSC do emitente");
}

// An address as a reader types it: its scheme, letter case and a final "/" make no other page.
std::string EnderecoComparavel(std::string_view endereco) {
  std::string e = core::MinusculasAscii(core::Trim(endereco));
  for (std::string_view esquema : {"https://", "http://"})
    if (e.rfind(esquema, 0) == 0) {
      e.erase(0, esquema.size());
      break;
    }
  while (!e.empty() && e.back() == '/') e.pop_back();
  return e;
}

// Whether an address is a web page's (http or https, in either case), as the code's layout
// requires: a phone's reader opens nothing else.
bool ComEsquemaDaWeb(std::string_view endereco) {
  const std::string e = core::MinusculasAscii(endereco);
  return e.rfind("https://", 0) == 0 || e.rfind("http://", 0) == 0;
}

// A value of the code ("0", "16", "16.00") with the two decimals the document's is written
// with: the layout lets a whole value be written without them, and it is the same value. Any
// other text is returned as it stands, so that it differs.
std::string ValorComDuasCasas(std::string_view t) {
  const std::size_t ponto = t.find('.');
  const std::string_view inteiro = t.substr(0, ponto);
  const std::string_view decimais = ponto == std::string_view::npos ? std::string_view("00") : t.substr(ponto + 1);
  if (!SoDigitos(inteiro) || inteiro.size() > 13 || (inteiro.size() > 1 && inteiro.front() == '0') ||
      decimais.size() != 2 || !SoDigitos(decimais))
    return std::string(t);
  return std::string(inteiro) + "." + std::string(decimais);
}

}  // namespace

// --- Building ---------------------------------------------------------------------------------------

std::string TFscNFe::MontarURLQRCode(int CUF, TfcTipoAmbiente ambiente,
                                     const std::string& chaveNFe,
                                     const std::string& destinatario,
                                     core::TDateTime dataHoraEmissao,
                                     core::Currency valorTotalNF, core::Currency valorTotalICMS,
                                     const std::string& digestValue, double versao,
                                     const std::string& fusoDaEmissao) {
  const TfcVersaoQrCode qr = VersaoQrCodeEfetiva(versao);
  const bool qrVersao2 = qr == TfcVersaoQrCode::veqr200;
  const std::string base = ObterURLServico("NFCe", core::SiglaDoCodigoUFTabela(CUF), ambiente, "URL-QRCode",
                                           core::VersaoQrCodeParaNumero(qr));
  const TValoresDoQRCode v = ValoresDoQRCode(CUF, ambiente, chaveNFe, destinatario, dataHoraEmissao,
                                             valorTotalNF, valorTotalICMS, digestValue, fusoDaEmissao);

  const TConfiguracoesNFe& c = Configuracoes();
  std::string CSC = c.Geral().CSC();
  if (CSC.empty() && v.chave.size() >= 14)
    CSC = v.chave.substr(6, 8) + std::string(kParteFixaCSCSubstituto) + v.chave.substr(2, 2);
  const std::string cIdToken = IdDoCSC(c.Geral().IdCSC(), qrVersao2);

  const std::string parametros = qrVersao2 ? ParametrosV2(CUF, v) : ParametrosV1(CUF, v);
  const std::string hash = HashDoQRCode(parametros + cIdToken, CSC);
  if (!qrVersao2)
    return base + (base.find('?') != std::string::npos ? "&" : "?") + parametros + cIdToken +
           "&cHashQRCode=" + hash;
  return base + (base.find("?p=") == std::string::npos ? "?p=" : "") + parametros + cIdToken +
         "|" + hash;
}

// --- Checking ---------------------------------------------------------------------------------------

std::vector<std::string> TFscNFe::EnderecosOficiaisNFCe(int CUF, TfcTipoAmbiente ambiente,
                                                        const std::string& servico) {
  std::vector<std::string> r;
  const std::string sigla = core::SiglaDoCodigoUFTabela(CUF);
  for (TfcVersaoQrCode versao : {TfcVersaoQrCode::veqr100, TfcVersaoQrCode::veqr200}) {
    std::string base;
    try {
      base = ObterURLServico("NFCe", sigla, ambiente, servico, core::VersaoQrCodeParaNumero(versao));
    } catch (const core::Exception&) {
      continue;  // no address of this version for the state
    }
    base = core::Trim(base);
    if (!base.empty() && std::find(r.begin(), r.end(), base) == r.end()) r.push_back(base);
  }
  return r;
}

TConferenciaQRCode TFscNFe::ConferirQRCode(const document::TNFe& nfe, const std::string& digest) {
  TConferenciaQRCode r;
  const int CUF = nfe.Ide.cUF;
  const TfcTipoAmbiente ambiente = nfe.Ide.tpAmb;
  const std::string texto = core::Trim(nfe.infNFeSupl.qrCode);
  const std::size_t interrogacao = texto.find('?');
  const std::string endereco = texto.substr(0, interrogacao);
  std::string consulta = interrogacao == std::string::npos ? std::string() : texto.substr(interrogacao + 1);
  const std::string sigla = core::SiglaDoCodigoUFTabela(CUF);

  // The state's page for the environment, and no other site.
  bool oficial = false;
  std::string oficiais;
  for (const std::string& completo : EnderecosOficiaisNFCe(CUF, ambiente, "URL-QRCode")) {
    const std::size_t q = completo.find('?');
    const std::string base = core::Trim(completo.substr(0, q));
    if (base.empty()) continue;
    if (!oficial && ComEsquemaDaWeb(endereco) && EnderecoComparavel(base) == EnderecoComparavel(endereco)) {
      oficial = true;
      // A page address with parameters of its own ("...?x=1") is followed by the document's
      // query; those parameters are the page's, not the document's.
      const std::string daPagina = q == std::string::npos ? std::string() : completo.substr(q + 1);
      if (!daPagina.empty() && daPagina.back() != '=' && consulta.rfind(daPagina, 0) == 0 &&
          (consulta.size() == daPagina.size() || consulta[daPagina.size()] == '&'))
        consulta.erase(0, daPagina.size());
    }
    if (oficiais.find(base) == std::string::npos) oficiais += (oficiais.empty() ? "" : ", ") + base;
  }
  if (!oficial) {
    r.Recusa = "o QR Code aponta para " + (endereco.empty() ? std::string("endereço nenhum") : endereco) +
               ", que não é o endereço de consulta da SEFAZ de " + (sigla.empty() ? "?" : sigla) + " em " +
               TextoDoAmbiente(ambiente) + (oficiais.empty() ? std::string() : " (" + oficiais + ")");
    return r;
  }
  const std::string chave = document::ChaveDaNFe(nfe);
  if (chave.empty()) {
    r.Recusa = "o documento não tem chave de acesso";
    return r;
  }
  TPares pares;
  if (r.Recusa = LerPares(consulta, pares); !r.Recusa.empty()) return r;

  // What the document makes of each field.
  const std::string destinatario = !nfe.Dest.idEstrangeiro.empty() ? nfe.Dest.idEstrangeiro
                                                                    : core::CNPJCPFSemMascara(nfe.Dest.CNPJCPF);
  const TValoresDoQRCode doc =
      ValoresDoQRCode(CUF, ambiente, chave, destinatario, nfe.Ide.dEmi, nfe.Total.ICMSTot.vNF,
                      nfe.Total.ICMSTot.vICMS, digest, nfe.Ide.FusoEmi.Para(nfe.Ide.dEmi));
  const bool layoutComVersao2 = nfe.infNFe.Versao() >= 4.00;
  TCSCParaConferir csc;
  csc.semCSC = MotivoSemCSC(nfe);
  if (csc.semCSC.empty()) {
    csc.id = core::Trim(Configuracoes().Geral().IdCSC());
    csc.CSC = Configuracoes().Geral().CSC();
  }
  std::vector<std::string> divergencias;
  const auto outroDocumento = [&](std::string_view lida) {
    divergencias.push_back("o QR Code consulta outro documento (chave " + std::string(lida) + "), não a chave " + chave);
  };
  const auto outroAmbiente = [&](std::string_view lido) {
    divergencias.push_back("o QR Code consulta o ambiente de " +
                           std::string(lido == "1" ? "produção" : lido == "2" ? "homologação" : "\"" + std::string(lido) + "\"") +
                           ", não o do documento (" + TextoDoAmbiente(ambiente) + ")");
  };
  const auto digestDiferente = [&](std::string_view hex) {
    std::string lido;
    if (!DeHex(hex, lido) || lido != doc.digest)
      divergencias.push_back("o digest (digVal) do QR Code não é o do documento (" + doc.digest + ")");
  };
  const auto valorDiferente = [&](const char* campo, std::string_view lido, const std::string& doDocumento) {
    if (ValorComDuasCasas(lido) != doDocumento)
      divergencias.push_back(std::string("o ") + campo + " do QR Code, " + std::string(lido) +
                             ", não é o do documento, " + doDocumento);
  };

  if (pares.front().first == "p") {
    // Version 2: one "p" of fields separated by "|".
    if (pares.size() != 1) {
      r.Recusa = "o QR Code tem outros parâmetros além de \"p\"";
      return r;
    }
    const std::string_view p = pares.front().second;
    std::vector<std::string_view> campos;
    for (std::string_view v = p;;) {
      const std::size_t barra = v.find('|');
      campos.push_back(v.substr(0, barra));
      if (barra == std::string_view::npos) break;
      v.remove_prefix(barra + 1);
    }
    if (campos.size() < 3) {
      r.Recusa = "o QR Code não tem a chave, a versão e o ambiente da consulta";
      return r;
    }
    if (campos[0] != chave) {
      outroDocumento(campos[0]);
      r.Recusa = Juntar(divergencias);
      return r;
    }
    if (campos[1] != "2") {
      r.Recusa = "o QR Code diz a versão \"" + std::string(campos[1]) +
                 "\", que não existe: a consulta \"p\" é a do QR Code versão 2";
      return r;
    }
    if (!layoutComVersao2) {
      r.Recusa = "a NFC-e de leiaute " + core::ArredondarDecimal(nfe.infNFe.Versao(), 2, '.') +
                 " tem o QR Code da versão 1, não o da versão 2";
      return r;
    }
    if (campos[2] != doc.tpAmb) outroAmbiente(campos[2]);
    const std::size_t esperados = doc.offline ? 8 : 5;
    if (campos.size() != esperados) {
      if (campos.size() == 8)
        divergencias.push_back("o QR Code tem os campos de uma NFC-e emitida em contingência offline (dia, vNF e "
                               "digVal), e esta não foi (o tipo de emissão da chave é " +
                               std::string(1, EmissaoNaChave(chave)) + ")");
      else if (doc.offline && campos.size() == 5)
        divergencias.push_back("o QR Code não tem o dia, o vNF e o digVal que uma NFC-e emitida em contingência "
                               "offline leva");
      else
        divergencias.push_back("o QR Code tem " + std::to_string(campos.size()) + " campos, e o desta NFC-e tem " +
                               std::to_string(esperados));
      r.Recusa = Juntar(divergencias);
      return r;
    }
    if (doc.offline) {
      if (campos[3] != DoisDigitos(doc.dia))
        divergencias.push_back("o dia da emissão no QR Code, \"" + std::string(campos[3]) +
                               "\", não é o do documento, " + DoisDigitos(doc.dia));
      valorDiferente("valor total (vNF)", campos[4], doc.vNF);
      digestDiferente(campos[5]);
    }
    // The hash covers every field before it, as the code writes them.
    const std::size_t ultimaBarra = p.rfind('|');
    ConferirIdEHash(campos[esperados - 2], campos[esperados - 1], true, std::string(p.substr(0, ultimaBarra)), csc,
                    divergencias, r.HashNaoConferido);
  } else {
    // Version 1: named parameters, each once, in the order the code is made.
    std::vector<std::string_view> nomes;
    std::string_view valores[std::size(kParametrosQrCodeV1)];
    bool presente[std::size(kParametrosQrCodeV1)] = {};
    for (const auto& [nome, valor] : pares) {
      const auto* it = std::find(std::begin(kParametrosQrCodeV1), std::end(kParametrosQrCodeV1), nome);
      if (it == std::end(kParametrosQrCodeV1)) {
        r.Recusa = "o QR Code tem um parâmetro que a consulta não prevê (\"" + std::string(nome) + "\")";
        return r;
      }
      const auto i = static_cast<std::size_t>(it - std::begin(kParametrosQrCodeV1));
      if (presente[i]) {
        r.Recusa = "o QR Code repete o parâmetro \"" + std::string(nome) + "\"";
        return r;
      }
      presente[i] = true;
      valores[i] = valor;
      nomes.push_back(nome);
    }
    const auto valor = [&](std::string_view nome) {
      const auto i = static_cast<std::size_t>(
          std::find(std::begin(kParametrosQrCodeV1), std::end(kParametrosQrCodeV1), nome) - std::begin(kParametrosQrCodeV1));
      return valores[i];
    };
    for (std::size_t i = 0; i < std::size(kParametrosQrCodeV1); ++i)
      if (!presente[i] && kParametrosQrCodeV1[i] != "cDest") {
        r.Recusa = "o QR Code não tem o parâmetro \"" + std::string(kParametrosQrCodeV1[i]) + "\"";
        return r;
      }
    if (valor("chNFe") != chave) outroDocumento(valor("chNFe"));
    if (valor("tpAmb") != doc.tpAmb) outroAmbiente(valor("tpAmb"));
    if (!divergencias.empty()) {
      r.Recusa = Juntar(divergencias);
      return r;
    }
    if (valor("nVersao") != "100") {
      r.Recusa = "o QR Code diz a versão (nVersao) \"" + std::string(valor("nVersao")) +
                 "\", que não existe: a consulta por parâmetros é a do QR Code versão 1 (nVersao=100)";
      return r;
    }
    std::vector<std::string_view> ordem;
    for (std::string_view nome : kParametrosQrCodeV1)
      if (std::find(nomes.begin(), nomes.end(), nome) != nomes.end()) ordem.push_back(nome);
    if (ordem != nomes) {
      r.Recusa = "os parâmetros do QR Code não estão na ordem da consulta da versão 1";
      return r;
    }
    const std::string_view cDest = valor("cDest");
    if (cDest != doc.cDest)
      divergencias.push_back(doc.cDest.empty() ? "o QR Code identifica um consumidor (cDest " + std::string(cDest) +
                                                     ") que o documento não identifica"
                             : cDest.empty() ? "o QR Code não tem o consumidor (cDest " + doc.cDest +
                                                   ") que o documento identifica"
                                             : "o consumidor (cDest) do QR Code, " + std::string(cDest) +
                                                   ", não é o do documento, " + doc.cDest);
    std::string dhEmi;
    const bool dhEmiLegivel = DeHex(valor("dhEmi"), dhEmi);
    if (!dhEmiLegivel || dhEmi != doc.dhEmi)
      divergencias.push_back("a emissão (dhEmi) do QR Code" + (dhEmiLegivel ? ", " + dhEmi + "," : std::string()) +
                             " não é a do documento, " + doc.dhEmi);
    valorDiferente("valor total (vNF)", valor("vNF"), doc.vNF);
    valorDiferente("ICMS (vICMS)", valor("vICMS"), doc.vICMS);
    digestDiferente(valor("digVal"));
    // The hash covers the parameters before it, as the code writes them.
    std::string entrada;
    for (const auto& [nome, v] : pares) {
      if (nome == "cHashQRCode") break;
      entrada += (entrada.empty() ? "" : "&") + std::string(nome) + "=" + std::string(v);
    }
    ConferirIdEHash(valor("cIdToken"), valor("cHashQRCode"), false, entrada, csc, divergencias, r.HashNaoConferido);
  }
  r.Recusa = Juntar(divergencias);
  if (!r.Recusa.empty()) r.HashNaoConferido.clear();
  return r;
}

std::string TFscNFe::MotivoSemCSC(const document::TNFe& nfe) {
  const TTitularDoCSC& t = TitularDoCSC;
  if (core::Trim(t.CNPJ).empty() || Configuracoes().Geral().CSC().empty())
    return "não há CSC configurado para conferi-lo";
  const std::string emitente = core::CNPJCPFSemMascara(nfe.Emit.CNPJCPF);
  const std::string titular = core::CNPJCPFSemMascara(t.CNPJ);
  // SEFAZ gives the code to the CNPJ's base (its first eight characters); a CPF is whole.
  const bool mesmo = emitente.size() == 14 && titular.size() == 14 ? emitente.compare(0, 8, titular, 0, 8) == 0
                                                                     : emitente == titular;
  if (!mesmo)
    return "a NFC-e é do emitente " + (emitente.empty() ? std::string("não informado") : emitente) +
           ", e o CSC configurado é do " + titular;
  if (nfe.Ide.cUF != t.cUF)
    return "a NFC-e é da UF " + core::SiglaDoCodigoUFTabela(nfe.Ide.cUF) + ", e o CSC configurado é da UF " +
           core::SiglaDoCodigoUFTabela(t.cUF);
  if (nfe.Ide.tpAmb != t.tpAmb)
    return "a NFC-e é de " + TextoDoAmbiente(nfe.Ide.tpAmb) + ", e o CSC configurado é de " +
           TextoDoAmbiente(t.tpAmb);
  return {};
}

std::string TFscNFe::RecusaDaUrlChave(const std::string& urlChave, int CUF,
                                      TfcTipoAmbiente ambiente) {
  const std::vector<std::string> oficiais =
      EnderecosOficiaisNFCe(CUF, ambiente, "URL-ConsultaNFCe");
  for (const std::string& oficial : oficiais)
    if (EnderecoComparavel(oficial) == EnderecoComparavel(urlChave)) return {};
  std::string lista;
  for (const std::string& oficial : oficiais) lista += (lista.empty() ? "" : ", ") + oficial;
  const std::string sigla = core::SiglaDoCodigoUFTabela(CUF);
  return "o endereço de consulta pela chave (urlChave) " + core::Trim(urlChave) +
         " não é o da SEFAZ de " + (sigla.empty() ? "?" : sigla) + " em " +
         TextoDoAmbiente(ambiente) + (lista.empty() ? std::string() : " (" + lista + ")");
}

}  // namespace fiscorra::webservices
