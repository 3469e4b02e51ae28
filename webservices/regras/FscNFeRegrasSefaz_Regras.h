#pragma once
// Internal to the business-rule check: the context every condition reads, the shape of a rule
// row and the tables of each topic. A table lists its rows in the order they are evaluated.

#include <string>
#include <string_view>

#include "core/Currency.h"
#include "core/DataHora.h"
#include "core/FscTimeZone.h"
#include "core/fcConversao.h"
#include "document/fcNFe.h"

namespace fiscorra::webservices::regras {

using core::Currency;
using core::TDateTime;
using document::TNFe;

inline constexpr TDateTime kMinuto = 1.0 / (24 * 60);
inline constexpr int kProdutoGLP = 210203001;  // fuel code of liquefied petroleum gas

// A date-time of the document less the offset it was read with; one set since (or read without
// an offset) takes the offset the writer gives it for the issuer's state.
TDateTime Instante(const TNFe& nfe, TDateTime local, const core::TFusoLido& fuso);

// What the conditions read, and the failure lines collected so far.
struct ContextoRegras {
  const TNFe& nfe;
  core::TfcTipoEmissao formaEmissao;  // Geral.FormaEmissao
  core::TfcTipoAmbiente ambiente;     // WebServices.Ambiente
  int ufCodigo;                       // WebServices.UFCodigo
  TDateTime inicio;                   // when the check started, in UTC
  TDateTime recebimento;              // the start plus 5 minutes, in UTC
  std::string linhas;

  // The document's date-times as UTC instants, so that they compare with the reception time
  // whatever zone the document was issued in and the computer is set to.
  TDateTime Emissao() const { return Instante(nfe, nfe.Ide.dEmi, nfe.Ide.FusoEmi); }
  TDateTime SaidaEntrada() const { return Instante(nfe, nfe.Ide.dSaiEnt, nfe.Ide.FusoSaiEnt); }
  TDateTime EntradaContingencia() const { return Instante(nfe, nfe.Ide.dhCont, nfe.Ide.FusoCont); }

  int Modelo() const { return nfe.Ide.modelo; }
  double Versao() const { return nfe.infNFe.Versao(); }
  bool Layout400() const { return Versao() >= 4.0; }

  void Reprovar(std::string_view mensagem, std::string_view sufixo = {}) {
    linhas += mensagem;
    linhas += sufixo;
    linhas += "\r\n";
  }
};

// One rule: its rejection code, the text it reports and the condition under which it fails,
// evaluated over the context and the entry the table is about (none, an item, a duplicate ...).
template <class... Entrada>
struct Regra {
  int codigo;
  std::string_view mensagem;
  bool (*falha)(const ContextoRegras&, const Entrada&...);
};

// Evaluates the rows in order; each failing row adds its message (with `sufixo`).
template <class Tabela, class... Entrada>
void Avaliar(ContextoRegras& c, const Tabela& tabela, std::string_view sufixo,
             const Entrada&... entrada) {
  for (const auto& regra : tabela)
    if (regra.falha(c, entrada...)) c.Reprovar(regra.mensagem, sufixo);
}

// --- Small readings shared by the conditions ------------------------------------------------------

bool Vazio(std::string_view s);              // empty after trimming
// A CNPJ or CPF taken apart (its letters and digits): its length tells a CNPJ, letters
// included, from a CPF.
std::string DocumentoSemMascara(std::string_view s);
// The integer value of the first two characters of the code written in decimal (0 when they
// are not a number).
int PrefixoUF(int codigoMunicipio);

// --- Topics, in the order of evaluation -----------------------------------------------------------

void ConferirDocumento(ContextoRegras& c);  // identification, parties, model rules, billing
void ConferirItensETotais(ContextoRegras& c);  // items, their sums against the totals
void ConferirPagamentos(ContextoRegras& c);

}  // namespace fiscorra::webservices::regras
