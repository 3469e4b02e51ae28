#pragma once
// Internal to the NF-e reader: the state of one reading (reader, document, quote character,
// layout version) and the typed field helpers shared by the reader's source files.

#include <array>
#include <string>
#include <string_view>

#include "core/Currency.h"
#include "core/DataHora.h"
#include "core/fcLeitor.h"

namespace fiscorra::document {

class TNFe;
class TDetCollectionItem;

namespace leitura {

// The Currency nearest to a double, ties to even, computed from the double's exact binary
// value (a decimal read from XML is stored at four places the way the document model keeps
// money and quantities).
core::Currency MoedaMaisProxima(double valor);

// Whole decimal number, 32-bit; raises core::EConvertError for anything else.
int TextoParaInteiro(std::string_view texto);

class LeituraNFe {
 public:
  LeituraNFe(core::TLeitor& leitor, TNFe& nfe) : L(leitor), NFe(nfe) {}

  void Interpretar();

 private:
  // Cuts a group like TLeitor::ExtrairGrupo; inside a group found absent, every nested group
  // is absent too (and Grupo empty), instead of being cut from whatever that level held
  // before (the previous item's product, say).
  bool Extrair(int nivel, const std::string& tag, int ocorrencia = 1,
               const std::string& tagFim = std::string());

  std::string Texto(const char* tag);
  std::string Digitos(const char* tag);
  int Inteiro(const char* tag);
  double Decimal(const char* tag);
  core::Currency Moeda(const char* tag) { return MoedaMaisProxima(Decimal(tag)); }
  core::TDateTime Data(const char* tag);
  core::TDateTime DataHora(const char* tag);
  core::TDateTime Hora(const char* tag);
  std::string CNPJCPF();

  // (e X): the element's text through the converter; (ie X) and (ne X): the element read as a
  // number, then its decimal text through the converter.
  template <class Conversor>
  auto Enum(Conversor conv, const char* tag) {
    bool ok = false;
    return conv(ok, Texto(tag));
  }
  template <class Conversor>
  auto EnumDeInteiro(Conversor conv, const char* tag);
  template <class Conversor>
  auto EnumDeDecimal(Conversor conv, const char* tag);

  void LerAtributos();
  void LerIde();
  void LerNFref();
  template <class Endereco>
  void LerEndereco(Endereco& e);
  void LerEmitente();
  void LerAvulsa();
  void LerDestinatario();
  void LerLocais();
  void LerAutXML();
  void LerItens();
  void LerItem(TDetCollectionItem& item);
  void LerProduto(TDetCollectionItem& item);
  void LerListasDoProduto(TDetCollectionItem& item);
  void LerVeiculoMedicamentoArma(TDetCollectionItem& item);
  void LerCombustivel(TDetCollectionItem& item);
  void LerImpostos(TDetCollectionItem& item);
  void LerIcms(TDetCollectionItem& item);
  void LerIpiEOutros(TDetCollectionItem& item);
  void LerTotal();
  void LerTransporte();
  void LerCobranca();
  void LerPagamentos();
  void LerInfAdic();
  void LerExportaCompraCana();
  void LerRespTec();
  void LerAssinatura();
  void LerSuplementar();
  void LerProtocolo();

  bool DesdeV3() const { return versao_ >= 3.0; }
  bool DesdeV4() const { return versao_ >= 4.0; }

  core::TLeitor& L;
  TNFe& NFe;
  // Levels whose last extraction found nothing (level 0, the whole text, is always present).
  std::array<bool, core::TLeitor::kNiveis> ausente_{};
  char aspas_ = '"';
  double versao_ = 2.0;
};

}  // namespace leitura
}  // namespace fiscorra::document
