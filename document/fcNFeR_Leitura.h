#pragma once
// Internal to the NF-e reader: the state of one reading (reader, document, quote character,
// layout version) and the typed field helpers shared by the reader's source files.

#include <array>
#include <string>
#include <string_view>
#include <utility>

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
  static constexpr std::size_t kAusente = core::TIndiceXml::npos;
  static constexpr std::size_t kNivelZero = kAusente - 1;  // Grupo is all of level 0

  // Cuts a group the way TLeitor::ExtrairGrupo does, on the document's element index: the
  // occurrence-th element of that name inside the group of the level above (level 0 is the
  // document, or the item being read). Occurrence n+1 resumes where n was found. Inside a
  // group found absent every nested group is absent too (and Grupo empty), instead of being
  // cut from whatever that level held before (the previous item's product, say).
  bool Extrair(int nivel, const std::string& tag, int ocorrencia = 1);

  // The elements [de, ate) of Grupo, which is present.
  std::pair<std::size_t, std::size_t> FaixaDoGrupo() const {
    if (grupo_ == kNivelZero) return {inicio0_, fim0_};
    return {grupo_, X[grupo_].depois};
  }

  // The content of the first field of that name (letter case ignored, written without
  // attributes) in Grupo, trimmed; empty when absent.
  std::string_view Bruto(const char* tag);
  // The value of the first occurrence of an attribute in Grupo (entities decoded).
  std::string AtributoDoGrupo(std::string_view nome);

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

  void Ler();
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

  void LocalizarInfNFe();

  core::TLeitor& L;
  TNFe& NFe;
  core::TIndiceXml X;
  std::size_t infNFe_ = kAusente;
  // Level 0: the elements [inicio0_, fim0_) of the document, or of the item being read.
  std::size_t inicio0_ = 0, fim0_ = 0;
  std::array<std::size_t, core::TLeitor::kNiveis> nivel_{};
  std::size_t grupo_ = kNivelZero;
  // Levels whose last extraction found nothing (level 0 is always present).
  std::array<bool, core::TLeitor::kNiveis> ausente_{};
  struct Retomada {
    std::size_t paiInicio = 0, paiFim = 0;
    std::string tag;
    int ocorrencia = 0;  // 0: nothing to resume
    std::size_t achado = kAusente;
  };
  std::array<Retomada, core::TLeitor::kNiveis> retomadas_{};
  // Line breaks written as CR LF are dropped from the fields of items.
  bool semCrLf_ = false;
  std::string semCrLfTexto_;
  double versao_ = 2.0;
};

}  // namespace leitura
}  // namespace fiscorra::document
