#pragma once
// The one XML writer of the system. Every document and message writer creates a TGerador,
// writes groups and typed fields through it in document order and takes the finished text
// from ArquivoFormatoXML. Each field carries a layout id, a size range and an occurrence; the
// generator formats the value by its kind, checks it, writes it, and turns every problem into
// an alert line in ListaDeAlertas instead of failing. The same calls can also fill a fixed TXT
// rendition of the document from a layout table (TXT mode).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/Currency.h"
#include "core/DataHora.h"
#include "core/ListaTexto.h"

namespace fiscorra::core {

// Field kinds of the generator (all 18) and of the reader (the first 15).
enum class TTipoCampoXml : std::uint8_t {
  ctTexto,             // the text, trimmed
  ctInteiro,           // decimal integer, zero-filled on the left to the minimum size
  ctData,              // yyyy-mm-dd
  ctDataHora,          // yyyy-mm-ddThh:nn:ss (no offset)
  ctDigitos,           // the text, trimmed; digits only
  ctDecimal2,          // decimal with 2 places
  ctDecimal3,          // 3 places
  ctDecimal4,          // 4 places
  ctDecimal10,         // 10 places
  ctHora,              // hh:nn:ss
  ctDecimal6,          // 6 places
  ctDataCompacta,      // yyyymmdd
  ctHoraCompacta,      // hhnnss
  ctDataBr,            // dd/mm/yyyy
  ctDataHoraCompacta,  // written empty; read as yyyymmddhhnnss
  ctLogico,            // "true" or "false"
  ctTextoBruto,        // the text exactly as passed, untrimmed
  ctNumeroTexto        // the text, trimmed, zero-filled on the left to the minimum size
};
using enum TTipoCampoXml;

// The value of a field: empty, text, integer, floating value (also a TDateTime), exact
// decimal (Currency) or boolean. Fields take whatever the writer holds; the reader returns
// text for the text kinds, an integer for ctInteiro and a floating value for the others.
class TVariante {
public:
  enum class Tipo : std::uint8_t { Vazio, Texto, Inteiro, Real, Moeda, Logico };

  TVariante() = default;
  TVariante(std::string v) : v_(std::move(v)) {}
  TVariante(std::string_view v) : v_(std::string(v)) {}
  TVariante(const char* v) : v_(std::string(v ? v : "")) {}
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
  TVariante(T v) : v_(static_cast<std::int64_t>(v)) {}
  TVariante(double v) : v_(v) {}
  TVariante(Currency v) : v_(v) {}
  TVariante(bool v) : v_(v) {}

  Tipo TipoDoValor() const { return static_cast<Tipo>(v_.index()); }
  bool Vazio() const { return v_.index() == 0; }

  // Conversions. Texto never fails (an integer in decimal, a floating value in its shortest
  // form, a boolean as "True"/"False"); the others raise EConvertError for text that is not
  // of their kind and for NaN or infinite values.
  std::string Texto() const;
  std::int64_t Inteiro() const;  // a fraction is rounded half away from zero
  double Real() const;
  Currency Moeda() const;
  TDateTime DataHora() const { return Real(); }
  bool Logico() const;  // "true"/"false" in any case, or a number (non-zero is true)

  // The text or floating value held, without a copy or check, or null when it is of another kind.
  const std::string* TextoGuardado() const { return std::get_if<std::string>(&v_); }
  const double* RealGuardado() const { return std::get_if<double>(&v_); }

  // A floating value that is NaN or infinite (never written as a number).
  bool NaoFinito() const;

  friend bool operator==(const TVariante&, const TVariante&) = default;

private:
  std::variant<std::monostate, std::string, std::int64_t, double, Currency, bool> v_;
};

// The value handed to GerarCampo: what the writer holds, seen where it is, so that a text is not
// copied on its way to the output. It refers to the caller's text for the call only; the
// conversions are those of TVariante.
class TValorCampo {
public:
  using Tipo = TVariante::Tipo;

  TValorCampo() = default;
  TValorCampo(std::string_view v) : tipo_(Tipo::Texto), texto_(v) {}
  TValorCampo(const std::string& v) : TValorCampo(std::string_view(v)) {}
  TValorCampo(const char* v) : TValorCampo(std::string_view(v ? v : "")) {}
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
  TValorCampo(T v) : tipo_(Tipo::Inteiro), inteiro_(static_cast<std::int64_t>(v)) {}
  TValorCampo(double v) : tipo_(Tipo::Real), real_(v) {}
  TValorCampo(Currency v) : tipo_(Tipo::Moeda), moeda_(v) {}
  TValorCampo(bool v) : tipo_(Tipo::Logico), inteiro_(v ? 1 : 0) {}
  TValorCampo(const TVariante& v);

  Tipo TipoDoValor() const { return tipo_; }
  // The text held (empty when the value is not text).
  std::string_view TextoGuardado() const { return texto_; }
  std::string Texto() const;
  std::int64_t Inteiro() const;
  double Real() const;
  Currency Moeda() const;
  TDateTime DataHora() const { return Real(); }
  bool Logico() const;
  bool NaoFinito() const;

private:
  // The same value held by a TVariante (a text copied), for the conversions of text.
  TVariante Variante() const;

  Tipo tipo_ = Tipo::Vazio;
  std::string_view texto_;
  std::int64_t inteiro_ = 0;
  double real_ = 0;
  Currency moeda_;
};

// Options of the XML generator (the NF-e writer has its own options class of the same name).
class TGeradorOpcoes {
public:
  char DecimalChar = '.';
  bool SomenteValidar = false;  // check and alert only: fields are not written
  bool IdentarXML = false;      // each group and field on its own indented line
  bool RetirarEspacos = true;   // text treatment collapses runs of blanks
  bool RetirarAcentos = true;   // text treatment removes accents
  int NivelDeRecuo = 0;         // current indentation level, kept by GerarGrupo (never < 0)
  int TamanhoIdentacao = 3;     // blanks per indentation level
  bool SuprimirDecimais = false;
  bool TagVaziaNoFormatoResumido = true;  // empty required field as <TAG/> not <TAG></TAG>
  std::string FormatoAlerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
  std::string QuebraLinha;  // read by writers; the generator never reads it
};

// Escapes a text for an attribute value or any other place inside a tag: "&", "<", ">" and
// the double quote become entities, line feed and carriage return become character references
// (so they survive attribute normalisation), the other control characters become blanks and
// bytes outside well-formed UTF-8 are read as windows-1252. Writers compose attribute texts
// with it.
std::string EscaparAtributoXml(std::string_view s);

class TGerador {
public:
  std::string ArquivoFormatoXML;
  std::string ArquivoFormatoTXT;  // the TXT rendition, complete after ConcluirTXT
  TStringList LayoutArquivoTXT;  // empty: no TXT mode
  TStringList ListaDeAlertas;    // only grows
  std::string IDNivel;  // layout id of the current TXT record (writers may set it); TXT mode only
  TGeradorOpcoes Opcoes;
  std::string Prefixo;             // not used by the generator
  std::string GruposSemRecuo;       // "|name|name|": groups that step the indentation back

  // One group tag: "infNFe versao=\"4.00\"" opens a group, "/infNFe" closes it. `identar`
  // says whether the group changes the indentation level (false only for the declaration).
  void GerarGrupo(std::string_view tag, std::string_view id = {}, bool identar = true);
  // The end tag of the open group `nome`, as GerarGrupo("/" + nome, id).
  void FecharGrupo(std::string_view nome, std::string_view id = {});

  // The path of the open groups (%TAGNIVEL% of the alerts): "<tag>" of each, with its
  // attributes, but for those in GruposForaDoCaminho when they opened, after the path given
  // to SetCaminhoDosGrupos. A closing tag whose name begins with "det" takes out everything
  // from the first "<det" on. The path is made only when asked for (an alert); the open
  // groups are kept as a stack.
  std::string CaminhoDosGrupos() const;
  // "|name|name|": the groups kept out of the path (empty by default). A group is judged by
  // the list set when it opened.
  const std::string& GruposForaDoCaminho() const { return gruposForaDoCaminho_; }
  void SetGruposForaDoCaminho(std::string lista);
  // Replaces the whole path (a writer reporting on its text once written; "" to start
  // afresh). The groups still open keep their TXT records but leave the path.
  void SetCaminhoDosGrupos(std::string caminho);

  // One element. Occurrence 0 is optional (an empty value writes nothing), 1 required (an
  // empty value writes an empty element and may alert). `tratarTexto` applies the text
  // treatment (accents, escaping, blanks, line breaks); without it the text goes out as is
  // and must not hold markup unless it is markup. `atributo`, when not empty, is written
  // inside the start tag after a blank; compose it with EscaparAtributoXml.
  void GerarCampo(TTipoCampoXml tipo, std::string_view id, std::string_view tag,
                  std::int16_t minimo, std::int16_t maximo, int ocorrencia,
                  const TValorCampo& valor, std::string_view descricao = {},
                  bool tratarTexto = true, std::string_view atributo = {});

  // CNPJ or CPF chosen by the number of digits; a value holding letters is a CNPJ with letters,
  // written as it stands with an alert (the layouts admit digits only).
  void GerarCNPJCPF(std::string_view id1, std::string_view id2, std::string_view valor,
                    int ocorrencia = 1, bool preencherZeros = true);
  // CNPJ element, validated only for Brazil (country 1058); letters as in GerarCNPJCPF.
  void GerarCNPJ(std::string_view id, std::string_view valor, int codigoPais,
                 bool obrigatorio = true);
  // A CNPJ with letters, written as it stands, checked, and refused with the layout's alert.
  void GerarCNPJComLetras(std::string_view id, std::string_view valor, int ocorrencia,
                          std::string_view descricao);

  // Formats one alert line with Opcoes.FormatoAlerta; added when the message is not blank.
  void RegistrarAlerta(std::string_view id, std::string_view tag, std::string_view descricao,
                       std::string_view mensagem);

  // Appends already formed XML (a signed block, a CDATA section) without any check.
  void IncluirTexto(std::string_view texto);

  // TXT mode (active while LayoutArquivoTXT holds lines). Each layout line is "<id>", blanks,
  // the record name and one "|name¨" placeholder per field (or a fixed "|text"). Every
  // DefinirIDNivel with an id of the layout starts a new record for each line of that id; the
  // fields written after it fill the first free placeholder of their name in those records
  // (a group without records of its own fills its enclosing group's). ConcluirTXT puts the
  // records in layout order, drops those none of whose fields was written and renders
  // ArquivoFormatoTXT. Each record is built once from its fields: the work grows linearly with
  // the document.
  void DefinirIDNivel(std::string_view id);
  void PreencherCampoTXT(std::string_view tag, std::string_view valor);
  void ConcluirTXT(std::string_view idTexto);
  // Forgets the records of a previous document (and clears ArquivoFormatoTXT).
  void ReiniciarTXT();

  // A value as it goes into a TXT field: plain text, never XML-escaped; line breaks become ";"
  // (as in the XML field cleaning) and the field separator "|" a blank.
  static std::string TextoParaCampoTXT(std::string_view valor);

private:
  void Escrever(std::string_view texto);
  // GerarCampo for what its common road leaves: every check, alert, option and the TXT.
  void GerarCampoGeral(TTipoCampoXml tipo, std::string_view id, std::string_view tag, int minimo,
                       int maximo, int ocorrencia, const TValorCampo& valor,
                       std::string_view descricao, bool tratarTexto, std::string_view atributo);
  std::string Recuo() const;
  void AjustarRecuo(int delta);
  // A group opened and not yet done with: its tag text (attributes included) and the IDNivel
  // it set, kept in textoDosGrupos_, and its TXT batch (-1 when none). A closing tag ends the
  // innermost open group for the TXT records and takes a group out of the path by its name;
  // in a writer that closes what it opened both are the same group, but each follows its own
  // rule, and a group stays here while either still needs it.
  struct GrupoAberto {
    std::uint32_t inicio;
    std::uint32_t tamanhoTag;
    std::uint32_t tamanhoId;
    int lote;
    bool aberto;     // not yet closed (the TXT records and IDNivel follow it)
    bool noCaminho;  // not yet taken out of the path
    // In GruposForaDoCaminho as the list stood when the group opened: 1, not: 0, not asked
    // yet: -1 (most groups never are: the path is only made for an alert).
    mutable std::int8_t fora;
    std::uint8_t balde;  // Balde of its name
  };
  std::string_view TagDoGrupo(const GrupoAberto& g) const {
    return std::string_view(textoDosGrupos_.data() + g.inicio, g.tamanhoTag);
  }
  std::string_view IdDoGrupo(const GrupoAberto& g) const {
    return std::string_view(textoDosGrupos_.data() + g.inicio + g.tamanhoTag, g.tamanhoId);
  }
  // Whether the group shows in the path.
  bool NoCaminho(const GrupoAberto& g) const;
  // The bucket of a tag's name (up to the first blank), by which the groups in the path are
  // counted.
  static std::uint8_t Balde(std::string_view tag) {
    std::size_t n = 0;  // names are short: no call to find the blank
    while (n < tag.size() && tag[n] != ' ') ++n;
    if (n == 0) return 0;
    return static_cast<std::uint8_t>(n * 7 + static_cast<unsigned char>(tag[0]) * 3 +
                                     static_cast<unsigned char>(tag[n - 1]));
  }
  // Takes the group out of the path.
  void Tirar(GrupoAberto& g) {
    if (!g.noCaminho) return;
    g.noCaminho = false;
    --noCaminhoPorBalde_[g.balde];
  }
  // CaminhoDosGrupos appended to `r`.
  void AnexarCaminho(std::string& r) const;
  void AbrirNaPilha(std::string_view tag, int lote);
  // A closing tag: ends the innermost open group, takes the group of that name out of the
  // path, and restores IDNivel (from `id`, or as the enclosing group set it).
  void FecharNaPilha(std::string_view nome, std::string_view id, bool identar);
  void TirarDoCaminho(std::string_view nome);
  // The usual closing tag settled at once; false, having done nothing, when it is not.
  bool FecharOUltimo(std::string_view nome);
  // Drops the groups at the top that are closed and out of the path.
  void Descartar();
  const GrupoAberto* UltimoAberto() const;
  std::vector<GrupoAberto> abertos_;
  std::string textoDosGrupos_;
  std::string caminhoBase_;
  std::string gruposForaDoCaminho_;
  bool listaComFechamentos_ = false;  // the list names a closing tag ("|/...")
  // The groups not yet taken out of the path, by the bucket of their names: a closing tag
  // whose bucket holds one group is settled without looking at the others.
  std::array<std::uint32_t, 256> noCaminhoPorBalde_{};

  // TXT mode state.
  struct LinhaLayoutTXT {
    std::string id;                         // upper case, without the angle brackets
    std::string nome;                       // record name
    std::vector<std::string> segmentos;     // field names (upper case) or fixed texts
    std::vector<bool> campo;                // segmentos[i] is a placeholder
  };
  struct RegistroTXT {
    int linha = 0;                          // index in layoutTXT_
    int lote = 0;                           // the DefinirIDNivel that created it
    std::vector<std::string> valores;       // one per segment (placeholders only)
    std::vector<bool> preenchido;
    bool tocado = false;                    // some field was written into it
  };
  struct LoteTXT {
    int primeiroRegistro = 0, quantidade = 0;
    int chave = 0;                          // layout index of its first line
    int pai = -1;                           // the batch of the enclosing group, -1 at the top
  };
  void LerLayoutTXT();
  int LoteDoCampo() const;
  std::vector<LinhaLayoutTXT> layoutTXT_;
  std::unordered_map<std::string, std::vector<int>> linhasPorId_;
  std::vector<RegistroTXT> registrosTXT_;
  std::vector<LoteTXT> lotesTXT_;
  std::unordered_map<std::string, int> ultimoLotePorId_;
  bool layoutLidoTXT_ = false;
};

// True for 1899-12-30, the empty date.
bool DataNula(int ano, int mes, int dia);

}  // namespace fiscorra::core
