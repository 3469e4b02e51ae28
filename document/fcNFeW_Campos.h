#pragma once
// Field-writing shorthand for the NF-e writer's group writers: the conventions every group of
// the layout shares (two-decimal money, the layout-dependent percentage kind, texts always
// treated), so each writer reads as the table it implements.

#include <string>
#include <string_view>

#include "core/Currency.h"
#include "core/DataHora.h"
#include "core/FscUtil.h"
#include "core/fcGerador.h"
#include "document/fcNFe.h"
#include "document/fcNFe_Campos.h"
#include "document/fcNFeW.h"

namespace fiscorra::document {

// How a numeric field of a tax group is written.
enum class TipoCampoNFe {
  Nenhum,       // use the field's own kind
  Texto,
  Valor2,       // money: two decimals
  Percentual,   // four decimals (size 1-7) from layout 3.10, two (size 1-5) below
  Percentual2,  // two decimals, size 1-5, in every layout
};

class CamposNFe {
public:
  explicit CamposNFe(TNFeW& w) : w_(w) {}

  core::TGerador& Gerador();
  TNFe& Nota();
  double Versao();
  bool Desde(double versao) { return Versao() >= versao - 1e-9; }

  void Texto(std::string_view id, std::string_view tag, int min, int max, int ocorrencia,
             std::string_view valor, std::string_view descricao);
  void Digitos(std::string_view id, std::string_view tag, int min, int max, int ocorrencia,
               std::string_view valor, std::string_view descricao);
  void Inteiro(std::string_view id, std::string_view tag, int min, int max, int ocorrencia,
               long long valor, std::string_view descricao);
  void Data(std::string_view id, std::string_view tag, int min, int max, int ocorrencia,
            core::TDateTime valor, std::string_view descricao);
  void Decimal(core::TTipoCampoXml tipo, std::string_view id, std::string_view tag, int min,
               int max, int ocorrencia, core::Currency valor, std::string_view descricao);
  // Quantities kept as double (sugar-cane totals).
  void Real(core::TTipoCampoXml tipo, std::string_view id, std::string_view tag, int min,
            int max, int ocorrencia, double valor, std::string_view descricao);
  void Valor2(std::string_view id, std::string_view tag, int min, int max, int ocorrencia,
              core::Currency valor, std::string_view descricao) {
    Decimal(core::TTipoCampoXml::ctDecimal2, id, tag, min, max, ocorrencia, valor, descricao);
  }
  void Percentual(std::string_view id, std::string_view tag, int ocorrencia,
                  core::Currency valor, std::string_view descricao);
  // A numeric field by its kind in a tax table.
  void Numero(TipoCampoNFe tipo, std::string_view id, std::string_view tag, int min, int max,
              int ocorrencia, core::Currency valor, std::string_view descricao);

  // One field of a group's table, with its value taken from `grupo`; `ocorrencia`, when given,
  // stands for the row's (a group whose rule makes a field required or not case by case).
  template <class G>
  void Campo(const TCampoNFe<G>& f, const G& grupo, int ocorrencia = -1) {
    const int oc = ocorrencia < 0 ? f.ocorrencia : ocorrencia;
    switch (f.tipo) {
      case TTipoCampoNFe::Valor2:
        Valor2(f.id, f.tag.texto, f.min, f.max, oc, grupo.*f.moeda, f.descricao);
        break;
      case TTipoCampoNFe::Percentual:
        Percentual(f.id, f.tag.texto, oc, grupo.*f.moeda, f.descricao);
        break;
      case TTipoCampoNFe::Decimal4:
        Decimal(core::TTipoCampoXml::ctDecimal4, f.id, f.tag.texto, f.min, f.max, oc,
                grupo.*f.moeda, f.descricao);
        break;
      case TTipoCampoNFe::Texto:
        Texto(f.id, f.tag.texto, f.min, f.max, oc, grupo.*f.texto, f.descricao);
        break;
      case TTipoCampoNFe::Digitos:
        // Punctuation typed with the digits (a CFOP as "5.352") is left out.
        Digitos(f.id, f.tag.texto, f.min, f.max, oc, core::ApenasDigitos(grupo.*f.texto),
                f.descricao);
        break;
      case TTipoCampoNFe::Inteiro:
        Inteiro(f.id, f.tag.texto, f.min, f.max, oc, grupo.*f.inteiro, f.descricao);
        break;
      case TTipoCampoNFe::Codigo:
        Texto(f.id, f.tag.texto, f.min, f.max, oc, f.codigo->escrever(grupo), f.descricao);
        break;
    }
  }

  // Every field of the table the document's layout holds, in the table's order, its blocks
  // taken whole or left out.
  template <class G>
  void Campos(const TTabelaCamposNFe<G>& t, const G& grupo) {
    Campos(t, grupo, BlocosAtivos(t.campos, grupo, LeiauteDaVersao(Versao())));
  }
  // The same with the blocks (bit b for block b) the group's own rule chose.
  template <class G>
  void Campos(const TTabelaCamposNFe<G>& t, const G& grupo, std::uint32_t ativos) {
    const TLeiauteNFe l = LeiauteDaVersao(Versao());
    for (const auto& f : t.campos)
      if (f.NoLeiaute(l) && (f.bloco == 0 || (ativos & (1u << f.bloco)) != 0)) Campo(f, grupo);
  }

private:
  TNFeW& w_;
};

}  // namespace fiscorra::document
