#pragma once
// Internal to the NF-e reader: the state of one reading (reader, document, quote character,
// layout version) and the typed field helpers shared by the reader's source files.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/Currency.h"
#include "core/DataHora.h"
#include "core/FscTimeZone.h"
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

  // The occurrence-th child named `tag` (in the document's namespace) of the group cut last at
  // the level above: level 1 is cut from infNFe, or, while an item is read, the item itself.
  // Occurrence n+1 resumes where n was found. Inside a group found absent every nested group
  // is absent too (and Grupo empty).
  bool Extrair(int nivel, const char* tag, int ocorrencia = 1);

  // The content of the first element named `tag` (or `outra`, a spelling of another layout)
  // in Grupo, the group itself included, trimmed; empty when absent.
  std::string_view Bruto(const char* tag, const char* outra = nullptr);
  // Whether Grupo holds an element named `tag`.
  bool Tem(const char* tag) const;
  // An attribute of the group element itself (references decoded, trimmed).
  std::string AtributoDoGrupo(std::string_view nome) const;

  std::string Texto(const char* tag, const char* outra = nullptr);
  std::string Digitos(const char* tag);
  int Inteiro(const char* tag);
  double Decimal(const char* tag);
  core::Currency Moeda(const char* tag) { return MoedaMaisProxima(Decimal(tag)); }
  core::TDateTime Data(const char* tag);
  // A date-time with offset; `fuso`, when given, receives the offset the text carried.
  core::TDateTime DataHora(const char* tag, core::TFusoLido* fuso = nullptr);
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

  // Finds the document in the index: the NFe whose infNFe is the first of the text (the
  // element the signature check takes), its signature and supplementary group, and the
  // protocol of the nfeProc holding it. Refuses what an NF-e cannot hold.
  void LocalizarDocumento();
  [[noreturn]] void Inesperado(std::size_t elemento, std::size_t pai) const;

  core::TLeitor& L;
  TNFe& NFe;
  core::TIndiceXml X;
  std::uint16_t ns_ = core::TIndiceXml::kSemNamespace;      // the document's namespace
  std::uint16_t nsCampos_ = core::TIndiceXml::kSemNamespace;  // fields read now are in this one
  std::size_t nfe_ = kAusente, infNFe_ = kAusente, supl_ = kAusente, assinatura_ = kAusente,
              protocolo_ = kAusente;
  // The group cut last at each level; level 0 is infNFe.
  std::array<std::size_t, core::TLeitor::kNiveis> nivel_{};
  std::size_t grupo_ = kAusente;
  // Levels whose last extraction found nothing (level 0 is always present).
  std::array<bool, core::TLeitor::kNiveis> ausente_{};
  struct Retomada {
    std::size_t pai = kAusente;
    const char* tag = nullptr;
    int ocorrencia = 0;  // 0: nothing to resume
    std::size_t achado = kAusente;
  };
  std::array<Retomada, core::TLeitor::kNiveis> retomadas_{};
  double versao_ = 2.0;
};

}  // namespace leitura
}  // namespace fiscorra::document
