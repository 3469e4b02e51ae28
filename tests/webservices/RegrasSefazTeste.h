#pragma once
// Valid example documents for the business-rule tests, the fixed clock they are checked at and
// a case table runner: each case changes one thing of a valid document and names exactly the
// lines the check must report.

#include <gtest/gtest.h>

#include <charconv>
#include <functional>
#include <string>
#include <vector>

#include "core/FscDFeUtil.h"
#include "core/fcConversao.h"
#include "tests/document/NotasExemplo.h"
#include "tests/support/TestSupport.h"
#include "webservices/regras/FscNFeRegrasSefaz.h"

namespace fiscorra::test {

using webservices::TConfiguracoesNFe;

// The examples are emitted 2019-05-10 14:30; the check runs two minutes later.
inline core::TDateTime AgoraDosTestes() { return core::CodificarDataHora(2019, 5, 10, 14, 32, 0); }
inline constexpr core::TDateTime kUmMinuto = 1.0 / (24 * 60);

inline const std::string kCabecalho = "Erro(s) nas Regras de negócios da nota: ";

// infNFe.ID as the writer builds it from the document's fields.
inline void AtualizarChave(TNFe& nfe) {
  const std::string tpEmis = core::TipoEmissaoParaStr(nfe.Ide.tpEmis);
  int codigo = 0;
  std::from_chars(tpEmis.data(), tpEmis.data() + tpEmis.size(), codigo);
  nfe.infNFe.ID = "NFe" + core::MontarChaveAcesso(nfe.Ide.cUF, nfe.Emit.CNPJCPF, nfe.Ide.serie,
                                                  nfe.Ide.dEmi, nfe.Ide.nNF, codigo,
                                                  nfe.Ide.cNF, nfe.Ide.modelo);
}

enum class Base { NFe, NFCe };

// A valid NF-e or NFC-e of layout 4.00 in homologation, with its access key.
inline TNFe NotaValida(Base base) {
  TNFe nfe;
  if (base == Base::NFe) {
    NFe400(nfe);
  } else {
    NFCe400(nfe);
    // What the reader gives for an NFC-e without a recipient.
    nfe.Dest.indIEDest = core::TfcindIEDest::inNaoContribuinte;
  }
  AtualizarChave(nfe);
  return nfe;
}

// The lines of a result text, without the heading; checks the heading and the CR LF endings.
inline std::vector<std::string> LinhasDoResultado(const std::string& erros, int nNF) {
  std::vector<std::string> linhas;
  if (erros.empty()) return linhas;
  const std::string cabecalho = kCabecalho + std::to_string(nNF) + "\r\n";
  EXPECT_EQ(erros.substr(0, cabecalho.size()), cabecalho);
  std::size_t inicio = cabecalho.size();
  while (inicio < erros.size()) {
    const auto fim = erros.find("\r\n", inicio);
    if (fim == std::string::npos) {
      ADD_FAILURE() << "line without CR LF: " << erros.substr(inicio);
      break;
    }
    linhas.push_back(erros.substr(inicio, fim - inicio));
    inicio = fim + 2;
  }
  return linhas;
}

// Runs the check and returns the reported lines; the Boolean must agree with them.
inline std::vector<std::string> Conferir(const TNFe& nfe, const TConfiguracoesNFe& conf) {
  std::string erros = "left over";
  const bool ok = webservices::ConferirRegrasSefaz(nfe, conf, erros);
  auto linhas = LinhasDoResultado(erros, nfe.Ide.nNF);
  EXPECT_EQ(ok, linhas.empty()) << erros;
  return linhas;
}

struct CasoRegra {
  const char* nome;
  Base base;
  std::function<void(TNFe&, TConfiguracoesNFe&)> mudar;
  std::vector<std::string> esperadas;  // exactly these lines, in this order
  bool manterChave = false;            // the case is about infNFe.ID itself
};

inline std::ostream& operator<<(std::ostream& os, const CasoRegra& c) { return os << c.nome; }

class RegrasSefaz : public ::testing::TestWithParam<CasoRegra> {
protected:
  FixedClock relogio{AgoraDosTestes()};
};

inline void ConferirCaso(const CasoRegra& caso) {
  TNFe nfe = NotaValida(caso.base);
  TConfiguracoesNFe conf;
  caso.mudar(nfe, conf);
  if (!caso.manterChave) AtualizarChave(nfe);
  EXPECT_EQ(Conferir(nfe, conf), caso.esperadas);
}

inline std::string NomeDoCaso(const ::testing::TestParamInfo<CasoRegra>& info) {
  return info.param.nome;
}

// The message of an item rule for item 1.
inline std::string Item1(const std::string& mensagem) { return mensagem + "1]"; }

}  // namespace fiscorra::test
