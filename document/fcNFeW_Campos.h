#pragma once
// Field-writing shorthand for the NF-e writer's group writers: the conventions every group of
// the layout shares (two-decimal money, the layout-dependent percentage kind, texts always
// treated), so each writer reads as the table it implements.

#include <string>

#include "core/Currency.h"
#include "core/DataHora.h"
#include "core/fcGerador.h"
#include "document/fcNFe.h"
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

  void Texto(const std::string& id, const std::string& tag, int min, int max, int ocorrencia,
             const std::string& valor, const std::string& descricao);
  void Digitos(const std::string& id, const std::string& tag, int min, int max, int ocorrencia,
               const std::string& valor, const std::string& descricao);
  void Inteiro(const std::string& id, const std::string& tag, int min, int max, int ocorrencia,
               long long valor, const std::string& descricao);
  void Data(const std::string& id, const std::string& tag, int min, int max, int ocorrencia,
            core::TDateTime valor, const std::string& descricao);
  void Decimal(core::TTipoCampoXml tipo, const std::string& id, const std::string& tag, int min,
               int max, int ocorrencia, core::Currency valor, const std::string& descricao);
  // Quantities kept as double (sugar-cane totals).
  void Real(core::TTipoCampoXml tipo, const std::string& id, const std::string& tag, int min,
            int max, int ocorrencia, double valor, const std::string& descricao);
  void Valor2(const std::string& id, const std::string& tag, int min, int max, int ocorrencia,
              core::Currency valor, const std::string& descricao) {
    Decimal(core::TTipoCampoXml::ctDecimal2, id, tag, min, max, ocorrencia, valor, descricao);
  }
  void Percentual(const std::string& id, const std::string& tag, int ocorrencia,
                  core::Currency valor, const std::string& descricao);
  // A numeric field by its kind in a tax table.
  void Numero(TipoCampoNFe tipo, const std::string& id, const std::string& tag, int min, int max,
              int ocorrencia, core::Currency valor, const std::string& descricao);

private:
  TNFeW& w_;
};

}  // namespace fiscorra::document
