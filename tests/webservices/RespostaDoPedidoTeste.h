#pragma once
// The voiding, batch, event and distribution services against the HTTPS SEFAZ stand-in serving
// exact bytes, with every saving on: the answers the tests give (a voiding's, a batch's
// protocols, an event batch's items) and the component ready to send them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/DataHora.h"
#include "tests/webservices/SefazHttpsTeste.h"
#include "webservices/notas/FscNFeNotasFiscais.h"

namespace fiscorra::webservices::teste {

namespace fs = std::filesystem;
using test::RetConsReci104;
using test::RetEnviNFeSincrono;
using core::TfcTpEvento;
using test::Chave;
using test::kChaveNota;
using test::kCNPJ;
using test::kDigestNota;

// Only the root answers built here (retInutNFe, retEnvEvento) declare this namespace; the protNFe
// and retEvento fragments carry none and take it from whichever root they are placed in.
inline constexpr const char* kNsNFe = "http://www.portalfiscal.inf.br/nfe";
inline constexpr const char* kRecibo = "351000012345678";
// Id digits of the voiding of number 123, series 1, model 55, 2025, SP, CNPJ 11222333000181.
inline constexpr const char* kDigitosId = "35251122233300018155001000000123000000123";

// --- Answers -----------------------------------------------------------------------------------

// The fields a voiding answer echoes, as SEFAZ sends them for the range asked below.
struct Faixa {
  // These defaults equal what Inutilizacao() asks for (year 25, model 55, series 1, numbers 123 to
  // 123, the test CNPJ), so a default Faixa echoes the request and changing one field makes the
  // echo differ.
  std::string emitente = "<CNPJ>11222333000181</CNPJ>";
  std::string ano = "25", mod = "55", serie = "1", ini = "123", fin = "123";
  std::string cUF = "35";  // the authoriser that served the request
};

// An empty nProt leaves the nProt element out entirely, giving an answer with no protocol; cStat
// is written as plain decimal digits.
inline std::string RetInut(int cStat, const std::string& motivo, const Faixa& f = {},
                    const std::string& nProt = "135250000012345") {
  return std::string("<retInutNFe versao=\"4.00\" xmlns=\"") + kNsNFe +
         "\"><infInut><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>" +
         std::to_string(cStat) + "</cStat><xMotivo>" + motivo + "</xMotivo><cUF>" + f.cUF + "</cUF><ano>" +
         f.ano + "</ano>" + f.emitente + "<mod>" + f.mod + "</mod><serie>" + f.serie +
         "</serie><nNFIni>" + f.ini + "</nNFIni><nNFFin>" + f.fin + "</nNFFin>"
         "<dhRecbto>2025-01-21T12:00:05-03:00</dhRecbto>" +
         (nProt.empty() ? std::string() : "<nProt>" + nProt + "</nProt>") +
         "</infInut></retInutNFe>";
}

// xMotivo follows cStat: 100 gives the authorised text and every other code the denial text. The
// Id is "ID" plus nProt, e.g. ID135250000000001. The default digest is the re-signed sample's, so
// it matches a note loaded by CarregarNota.
inline std::string Protocolo(const std::string& chave, const std::string& nProt = "135250000000001",
                             int cStat = 100, const std::string& digVal = kDigestNota) {
  return "<protNFe versao=\"4.00\"><infProt Id=\"ID" + nProt +
         "\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" + chave +
         "</chNFe><dhRecbto>2025-01-21T09:00:07-03:00</dhRecbto><nProt>" + nProt +
         "</nProt><digVal>" + digVal + "</digVal><cStat>" + std::to_string(cStat) +
         "</cStat><xMotivo>" + (cStat == 100 ? "Autorizado o uso da NF-e" : "Uso Denegado") +
         "</xMotivo></infProt></protNFe>";
}

// The authoriser code is fixed at 35 and the sequence at 1, so only key, event type, status and
// protocol vary between items.
inline std::string ItemDeEvento(const std::string& chave, const std::string& tipo, int cStat,
                         const std::string& nProt) {
  return "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100"
         "</verAplic><cOrgao>35</cOrgao><cStat>" + std::to_string(cStat) +
         "</cStat><xMotivo>Evento registrado</xMotivo><chNFe>" + chave + "</chNFe><tpEvento>" +
         tipo + "</tpEvento><xEvento>Registrado</xEvento><nSeqEvento>1</nSeqEvento>"
         "<dhRegEvento>2025-01-21T10:30:05-03:00</dhRegEvento><nProt>" + nProt +
         "</nProt></infEvento></retEvento>";
}

// The batch status is always 128, whatever the items say; the items are concatenated in the order
// given.
inline std::string RetEnvEvento(const std::string& idLote, const std::string& itens) {
  return std::string("<retEnvEvento versao=\"1.00\" xmlns=\"") + kNsNFe + "\"><idLote>" +
         idLote + "</idLote><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic>"
         "<cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote de evento processado</xMotivo>" +
         itens + "</retEnvEvento>";
}

// Every file under `pasta` whose name ends in `fim`.
inline std::vector<std::string> Arquivos(const fs::path& pasta, const std::string& fim) {
  std::vector<std::string> r;
  // A missing folder gives an empty list instead of the exception the recursive iterator would
  // raise.
  if (!fs::exists(pasta)) return r;
  for (const auto& e : fs::recursive_directory_iterator(pasta))
    if (e.path().filename().string().ends_with(fim)) r.push_back(e.path().filename().string());
  return r;
}

class RespostaDoPedidoTeste : public test::SefazHttpsTeste {
protected:
  void SetUp() override {
    SefazHttpsTeste::SetUp();
    // After a skip or fatal failure in the base setup the server may not exist, so nothing below
    // may run.
    if (IsSkipped() || HasFatalFailure()) return;
    TabelaDoStandIn();
    auto& c = nfe_.Configuracoes();
    c.Arquivos().PathInu = (dir_.path() / "inu").string();
    c.Arquivos().DownloadNFe.PathDownload = (dir_.path() / "down").string();
    // All three save switches are set, so file, general and web-service saving are all active for
    // every request.
    c.Arquivos().Salvar = true;
    c.Geral().Salvar = true;
    c.WebServices().Salvar = true;
  }

  // The voiding of number 123, series 1, model 55, 2025, under the test CNPJ.
  TNFeInutilizacao& Inutilizacao() {
    TNFeInutilizacao& s = InutilizacaoDo123(kCNPJ);
    // The justification is set after the range, so the returned service is ready to send.
    s.DefinirJustificativa("Numeracao pulada por falha do sistema");
    return s;
  }
  // The folder is asked of the service rather than built from PathInu, so the tests follow
  // whatever layout the service applies under it.
  fs::path PastaInu() { return nfe_.WebServices().Inutilizacao->PastaDeInutilizacao(); }

  // xmllint's verdict on a saved file: well-formed (0) or not.
  static int BemFormado(const fs::path& arquivo, std::string* saida) {
    // --nonet stops xmllint from fetching anything over the network; only its exit code is
    // returned, and 0 means well-formed.
    return test::RunCommand("xmllint --noout --nonet " + test::Aspas(arquivo.string()), saida);
  }
};

class EventosDoPedidoTeste : public RespostaDoPedidoTeste {
protected:
  void SetUp() override {
    RespostaDoPedidoTeste::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    EsquemasDeEventos();
  }
  TInfEvento& Evento(TfcTpEvento tipo, const std::string& chave) {
    TInfEvento& ev = NovoEvento(tipo, chave);
    // A CC-e gets only a correction text; every other type is filled as a cancellation, with a
    // protocol number and a justification.
    if (tipo == TfcTpEvento::teCCe) {
      ev.detEvento.xCorrecao = "Correcao do endereco do destinatario";
    } else {
      ev.detEvento.nProt = "135250000000007";
      ev.detEvento.xJust = "Cancelada por erro de digitacao";
    }
    return ev;
  }
};

}  // namespace fiscorra::webservices::teste
