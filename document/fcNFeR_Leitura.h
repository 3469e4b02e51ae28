#pragma once
// Internal to the NF-e reader: the state of one reading (reader, document, quote character,
// layout version) and the typed field helpers shared by the reader's source files.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Currency.h"
#include "core/DataHora.h"
#include "core/FscTimeZone.h"
#include "core/fcLeitor.h"
#include "document/fcNFe_Campos.h"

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

// An element name as the reader asks for it: written as a literal, its length and the index's
// hash of it are worked out where it is written, so a lookup neither measures nor hashes it.
struct Nome {
  constexpr Nome() = default;
  template <std::size_t N>
  consteval Nome(const char (&s)[N])
      : texto(s, N - 1), chave(core::TIndiceXml::Chave(std::string_view(s, N - 1))) {}
  // A tag of a field table, hashed when the table was compiled.
  constexpr Nome(const TTagNFe& t) : texto(t.texto), chave(t.chave) {}
  // A name known only while reading (one taken from the document).
  static Nome De(std::string_view t) {
    Nome n;
    n.texto = t;
    n.chave = core::TIndiceXml::Chave(t);
    return n;
  }
  std::string_view texto;
  std::uint32_t chave = 0;
  bool operator==(const Nome& o) const { return chave == o.chave && texto == o.texto; }
};

// The content holds nothing for XML to decode (markup, a reference, a carriage return).
bool SemMarcacao(std::string_view c);

class LeituraNFe {
 public:
  // A reading of the reader's text (Interpretar indexes it).
  LeituraNFe(core::TLeitor& leitor, TNFe& nfe) : L(leitor), NFe(nfe), X(proprio_) {}
  // A reading of the document element `documento` of an index someone else made (its text is
  // the index's); `declaracaoDeTipo`: the document's text also holds a type declaration that
  // stands before it.
  LeituraNFe(core::TLeitor& leitor, TNFe& nfe, const core::TIndiceXml& indice,
             std::size_t documento, bool declaracaoDeTipo)
      : L(leitor), NFe(nfe), X(indice), de_(documento), declaracaoDeTipo_(declaracaoDeTipo) {}

  void Interpretar();

 private:
  static constexpr std::size_t kAusente = core::TIndiceXml::npos;
  // Groups of at most this many elements are scanned instead of put in a table.
  static constexpr std::size_t kGrupoPequeno = 16;

  // The occurrence-th child named `tag` (in the document's namespace) of the group cut last at
  // the level above: level 1 is cut from infNFe, or, while an item is read, the item itself.
  // Occurrence n+1 resumes where n was found. Inside a group found absent every nested group
  // is absent too (and Grupo empty).
  bool Extrair(int nivel, const Nome& tag, int ocorrencia = 1);

  // The content of the first element named `tag` (or `outra`, a spelling of another layout)
  // in Grupo, the group itself included, trimmed; empty when absent.
  std::string_view Bruto(const Nome& tag);
  std::string_view Bruto(const Nome& tag, const Nome& outra);
  // The trimmed content of element i; empty for kAusente.
  std::string_view BrutoDe(std::size_t i) const;
  // Whether Grupo holds an element named `tag`.
  bool Tem(const Nome& tag);
  // The first element named `tag` in Grupo (the group itself included) in the namespace of the
  // fields; kAusente when none.
  std::size_t Campo(const Nome& tag) {
    // The group's table once it is built: a name none of its elements hashes to is absent at
    // once (most of the fields a group may hold are absent), the others cost one probe.
    if (atual_ && atual_->pronta && atual_->grupo == grupo_ && atual_->ns == nsCampos_ &&
        grupo_ != kAusente) {
      if (((atual_->presentes >> (tag.chave >> 26)) & 1) == 0) return kAusente;
      return Procurar(*atual_, grupo_, tag);
    }
    return PrimeiroNomeado(grupo_, nsCampos_, tag);
  }
  // The first element named `tag` in namespace `ns` in element g (g itself included);
  // kAusente when none.
  std::size_t PrimeiroNomeado(std::size_t g, std::uint16_t ns, const Nome& tag);
  struct TabelaDeCampos;
  // The table of group g when one is built already (nullptr otherwise).
  const TabelaDeCampos* TabelaPronta(std::size_t g, std::uint16_t ns) const;
  // The lookup in a built table of group g.
  std::size_t Procurar(const TabelaDeCampos& t, std::size_t g, const Nome& tag) const;
  // The same by a scan of [de, ate).
  std::size_t PrimeiroEntre(std::size_t de, std::size_t ate, std::uint16_t ns, const Nome& tag) const;
  // The first child of `pai` from `de` on (pai + 1 or one of its children) in namespace `ns`
  // named `tag`, as TIndiceXml::Filho finds it; kAusente when none.
  std::size_t FilhoDe(std::size_t pai, std::size_t de, std::uint16_t ns, const Nome& tag) const;
  // An attribute of the group element itself (references decoded, trimmed).
  std::string AtributoDoGrupo(std::string_view nome) const;

  std::string Texto(const Nome& tag);
  std::string Texto(const Nome& tag, const Nome& outra);
  static std::string TextoDe(std::string_view conteudo);
  std::string Digitos(const Nome& tag);
  int Inteiro(const Nome& tag);
  double Decimal(const Nome& tag);
  core::Currency Moeda(const Nome& tag);
  core::TDateTime Data(const Nome& tag);
  // A date-time with offset; `fuso`, when given, receives the offset the text carried.
  core::TDateTime DataHora(const Nome& tag, core::TFusoLido* fuso = nullptr);
  core::TDateTime Hora(const Nome& tag);
  // The same from an element's trimmed content (`tag` names it in errors).
  std::string DigitosDe(std::string_view bruto, const Nome& tag);
  int InteiroDe(std::string_view bruto, const Nome& tag);
  double DecimalDe(std::string_view bruto, const Nome& tag);
  core::Currency MoedaDe(std::string_view bruto, const Nome& tag);
  core::TDateTime DataDe(std::string_view bruto, const Nome& tag);
  core::TDateTime DataHoraDe(std::string_view bruto, const Nome& tag,
                             core::TFusoLido* fuso = nullptr);
  core::TDateTime HoraDe(std::string_view bruto, const Nome& tag);
  std::string CNPJCPF();

  static std::string TextoDoInteiro(int v);
  // Every field of a group's table the document's layout holds, from the group cut last; the
  // group is marked as read from the document (TPresencas). `proprio`, when given, is offered
  // each row first and returns whether it read it itself.
  template <class G>
  void LerCampos(const TTabelaCamposNFe<G>& t, G& grupo) {
    LerCampos(t, grupo, [](const TCampoNFe<G>&) { return false; });
  }
  template <class G, class Proprio>
  void LerCampos(const TTabelaCamposNFe<G>& t, G& grupo, Proprio&& proprio) {
    LerCampos(t, grupo, LeiauteDaVersao(versao_), proprio);
  }
  // The same as the rows of layout `l` have them (a group read whatever the document's layout).
  template <class G, class Proprio>
  void LerCampos(const TTabelaCamposNFe<G>& t, G& grupo, TLeiauteNFe l, Proprio&& proprio) {
    if (grupo_ != kAusente) grupo.Presencas.Grupo = TPresencaNoDocumento::pdPresente;
    const TCampoNFe<G>* anterior = nullptr;
    for (const auto& f : t.campos) {
      if (!f.NoLeiaute(l)) continue;
      // Read with the row before: a CPF with its CNPJ.
      const bool mesmo = anterior && f.MesmoMembro(*anterior);
      anterior = &f;
      if (mesmo || proprio(f)) continue;
      LerCampo(f, grupo);
    }
  }
  // One field. What the value alone cannot tell of an optional field (or one of a block) is
  // marked: present with an empty value, absent with a value (a code's fallback); and a code the
  // model does not know, with its text.
  template <class G>
  void LerCampo(const TCampoNFe<G>& f, G& grupo) {
    const Nome tag(f.tag);
    if (f.atributo) {
      // An attribute of the group's element; a day that is not a whole number stops the read.
      if (f.tipo == TTipoCampoNFe::Inteiro)
        grupo.*f.inteiro = TextoParaInteiro(AtributoDoGrupo(tag.texto));
      else if (f.tipo == TTipoCampoNFe::Codigo)
        f.codigo->ler(grupo, AtributoDoGrupo(tag.texto));
      else
        grupo.*f.texto = AtributoDoGrupo(tag.texto);
      return;
    }
    if (f.tipo == TTipoCampoNFe::CNPJCPF) {
      grupo.*f.texto = CNPJCPF();
      return;
    }
    const std::size_t i = Campo(tag);
    const std::string_view c = BrutoDe(i);
    bool reconhecido = true;
    switch (f.tipo) {
      case TTipoCampoNFe::Valor2:
      case TTipoCampoNFe::Percentual:
      case TTipoCampoNFe::Decimal4:
      case TTipoCampoNFe::Decimal3:
        grupo.*f.moeda = MoedaDe(c, tag);
        break;
      case TTipoCampoNFe::Decimal10:
        grupo.*f.real = DecimalDe(c, tag);
        break;
      case TTipoCampoNFe::Texto:
        grupo.*f.texto = TextoDe(c);
        break;
      case TTipoCampoNFe::Digitos:
        grupo.*f.texto = DigitosDe(c, tag);
        break;
      case TTipoCampoNFe::Inteiro:
        grupo.*f.inteiro = InteiroDe(c, tag);
        break;
      case TTipoCampoNFe::Codigo:
        if (f.codigo->numerico) {
          reconhecido = f.codigo->ler(grupo, TextoDoInteiro(InteiroDe(c, tag)));
        } else if (SemMarcacao(c)) {
          reconhecido = f.codigo->ler(grupo, c);
        } else {
          reconhecido = f.codigo->ler(grupo, TextoDe(c));
        }
        if (!reconhecido && i != kAusente && !c.empty()) {
          grupo.Presencas.Marcar(f.tag.presenca, TPresencaNoDocumento::pdNaoReconhecido,
                                 TextoDe(c));
          return;
        }
        break;
      case TTipoCampoNFe::Data:
        grupo.*f.real = DataDe(c, tag);
        break;
      case TTipoCampoNFe::DataHora:
        grupo.*f.real = DataHoraDe(c, tag);
        break;
      case TTipoCampoNFe::Hora:
        grupo.*f.real = HoraDe(c, tag);
        break;
      case TTipoCampoNFe::CNPJCPF:
        break;
    }
    if (f.ocorrencia != 0 && f.bloco == 0) return;
    if (i != kAusente) {
      if (ValorVazio(f, grupo))
        grupo.Presencas.Marcar(f.tag.presenca, TPresencaNoDocumento::pdPresente);
    } else if (!ValorVazio(f, grupo)) {
      grupo.Presencas.Marcar(f.tag.presenca, TPresencaNoDocumento::pdAusente);
    }
  }

  // The element's text through the converter.
  template <class Conversor>
  auto Enum(Conversor conv, const Nome& tag) {
    bool ok = false;
    const std::string_view c = Bruto(tag);
    return SemMarcacao(c) ? conv(ok, c) : conv(ok, Texto(tag));
  }

  void Ler();
  void LerAtributos();
  void LerIde();
  void LerNFref();
  void LerEndereco(const TTabelaCamposNFe<DadosEndereco>& t, DadosEndereco& e);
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
  core::TIndiceXml proprio_;  // the index of L's text, when the reading makes its own
  const core::TIndiceXml& X;
  // The elements read: [de_, ate_) of X (every element of a text the reading indexes itself).
  std::size_t de_ = kAusente, ate_ = 0;
  bool declaracaoDeTipo_ = false;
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
    Nome tag;
    int ocorrencia = 0;  // 0: nothing to resume
    std::size_t achado = kAusente;
  };
  std::array<Retomada, core::TLeitor::kNiveis> retomadas_{};
  // The first element of each name hash in a group, as an open-address table: built at the
  // group's second lookup (a group read for one field, or of up to kGrupoPequeno elements, is
  // only scanned), so that each of its fields then costs one probe whatever the group's size,
  // present or not. Two are kept: the
  // group whose fields are read and the one whose children are looked for take turns.
  struct TabelaDeCampos {
    std::size_t grupo = kAusente;
    std::uint16_t ns = 0;
    int consultas = 0;
    bool pronta = false;
    std::uint64_t uso = 0;  // when it was used last
    std::uint64_t presentes = 0;  // bit (hash >> 26) of each name in the group
    std::uint32_t mascara = 0;
    std::vector<std::uint32_t> posicoes;  // element index + 1; 0 is a free slot
  };
  std::array<TabelaDeCampos, 2> tabelas_;
  // The children of infNFe in order, each with the hash of its name: the top groups are looked
  // for among up to 990 items, and a walk from item to item would touch each one's far-apart
  // entry in the index for every group looked for.
  struct Filho {
    std::uint32_t chave;
    std::uint32_t indice;
  };
  std::vector<Filho> filhosDoTopo_;
  const TabelaDeCampos* atual_ = nullptr;  // the built table used last
  std::uint64_t usos_ = 0;
  double versao_ = 2.0;
};

}  // namespace leitura
}  // namespace fiscorra::document
