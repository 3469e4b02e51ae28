#pragma once
// The one XML reader of the system. It does not build a tree: it cuts text. A reader loads the
// whole XML into Arquivo, cuts a group out of it by its start and end tag (level 1), cuts
// sub-groups out of that group (levels 2, 3 ...) and reads typed fields and attributes out of
// the group cut last.
//
// The text is held once: every level is an offset and a length into it, and asking for
// occurrence k+1 of a group resumes where occurrence k stopped, so reading thousands of
// sibling groups costs time in proportion to the text. Views returned by the reader stay
// valid until the reader's text is replaced (SetArquivo, AbrirArquivo or SetGrupo) or the
// reader is destroyed.
//
// Tags are never searched inside comments, processing instructions or CDATA sections, and
// blanks or line breaks may stand between a tag's name and its ">" or its attributes.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/fcGerador.h"

namespace fiscorra::core {

class TLeitor {
public:
  static constexpr int kNiveis = 11;  // level 0 is Arquivo; levels 1 to 10 are usable

  TLeitor();

  // The whole XML text being read.
  const std::string& Arquivo() const { return *arquivo_; }
  void SetArquivo(std::string texto);
  // Hands the text back (without a copy when no one else holds it) and leaves the reader
  // empty, for callers that keep the text themselves after reading it.
  std::string DevolverArquivo();

  // Loads a file as lines, each ended by CR LF (a missing final break is added); a file that
  // declares ISO-8859-1 or windows-1252 is converted to UTF-8. Returns true; a file that
  // cannot be read raises Exception.
  bool AbrirArquivo(const std::string& nomeArquivo);

  // The group cut last, from which fields and attributes are read. Callers may also assign
  // it directly.
  std::string_view Grupo() const { return grupo_.Texto(); }
  void SetGrupo(std::string texto);
  // Grupo := the text of level n (0 is Arquivo) again, without copying it.
  void RestaurarGrupo(int nivel);

  // The text of a level: 0 is Arquivo as of the last extraction, n the group last cut at
  // level n. A level outside 0 to 10 raises Exception.
  std::string_view TextosPorNivel(int nivel) const;

  // Cuts the occurrence-th group (counted from 1; 0 is taken as 1) out of the text of level
  // nivel - 1 and makes it the text of `nivel` and Grupo; returns it including its start and
  // end tags, or an empty text when there is none. An empty end tag means the start tag's
  // name. Tag searches are case-sensitive. A level outside 1 to 10 raises Exception.
  std::string_view ExtrairGrupo(int nivel, std::string_view tagInicio,
                                std::string_view tagFim = {}, int ocorrencia = 1);

  // The content of the first <tag> element of Grupo (letter case ignored; an element with
  // attributes is not found), converted by kind. A given stop tag that occurs before the
  // field makes it absent. CDATA sections give their text as written and comments inside
  // the content are dropped. Kinds above ctDataHoraCompacta raise Exception; malformed dates
  // and times raise EConvertError; malformed numbers read as 0; absent fields give an empty
  // text (ctTexto, ctDigitos) or 0.
  TVariante LerCampo(TTipoCampoXml tipo, std::string_view tag, std::string_view tagParada = {});

  // The CNPJ field as text, or the CPF field when the CNPJ is blank.
  std::string LerCNPJCPF(std::string_view tagParada = {});

  // The value of an attribute inside Grupo, read from start tags only (either quote, blanks
  // around "="), entity-decoded and trimmed; with a tag, the first occurrence from that
  // element on when one lies before it. A name with a blank ("Reference URI") names the
  // element and its attribute; a trailing "=" is ignored.
  std::string LerAtributo(std::string_view nome, std::string_view tag = {});

private:
  // A piece of one of the texts the reader holds.
  struct Trecho {
    std::shared_ptr<const std::string> base;
    std::size_t inicio = 0;
    std::size_t tamanho = 0;
    std::string_view Texto() const {
      return base ? std::string_view(*base).substr(inicio, tamanho) : std::string_view();
    }
  };
  // The last extraction at a level: occurrence k+1 of the same group in the same parent
  // resumes where occurrence k began its search, and the same request again is answered
  // without searching.
  struct Retomada {
    Trecho pai;
    std::string tagInicio, tagFim;
    int ocorrencia = 0;              // 0: nothing to resume
    std::size_t inicioTrabalho = 0;  // offset in the parent where the search began
    bool achou = false;
    Trecho resultado;
  };

  // Where comments, processing instructions, CDATA sections and declarations lie in a text
  // (offsets in its base), found once per text: tags are never searched inside them.
  struct Mortos {
    std::shared_ptr<const std::string> base;
    std::vector<std::pair<std::size_t, std::size_t>> faixas;
  };
  const Mortos& MortosDe(const std::shared_ptr<const std::string>& base);
  // The end of the dead range holding offset `p` of the base, or 0 when p is live.
  static std::size_t FimSeMorto(const Mortos& m, std::size_t p);

  std::shared_ptr<const std::string> arquivo_;
  std::array<Mortos, 2> mortos_;
  std::size_t proximoMortos_ = 0;
  Trecho grupo_;
  std::array<Trecho, kNiveis> niveis_;
  std::array<Retomada, kNiveis> retomadas_;
};

// The elements of an XML text, found in one pass and kept in document order. Comments,
// processing instructions, CDATA sections and the document type declaration (its quoted
// literals and internal subset read as XML defines them) are stepped over, so markup inside
// them is never taken for an element. Blanks and line breaks inside tags, either quote and any
// attribute order are read as XML allows. Each element carries its namespace, resolved from the
// declarations in scope (references in their values decoded), so that elements are told apart
// by namespace and local name whatever the prefix. The text is not copied: it must outlive the
// index. Malformed text is indexed as far as it goes: an end tag that closes no open element is
// ignored, and an element left open has no end (Fechado is false). The work is linear in the
// text, whatever its shape.
class TIndiceXml {
public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // Namespace ids: 0 for an element in no namespace; kNamespaceIndefinido for an element whose
  // prefix no declaration binds (it matches no search).
  static constexpr std::uint16_t kSemNamespace = 0;
  static constexpr std::uint16_t kNamespaceIndefinido = 0xFFFF;

  struct Elemento {
    std::uint32_t inicio = 0;       // the "<" of the start tag
    std::uint32_t fimAbertura = 0;  // just past the start tag's ">"
    std::uint32_t inicioFecho = 0;  // the "<" of the end tag (fimAbertura for "<a/>")
    std::uint32_t fim = 0;          // just past the end tag; 0 when the element never closes
    std::uint32_t depois = 0;       // the index just past the element's last descendant
    std::int32_t pai = -1;          // -1 for an element at the top
    std::uint16_t tamanhoNome = 0;  // the name begins just after "<"
    std::uint16_t inicioLocal = 0;  // where the local name begins in the name (after "prefix:")
    std::uint16_t ns = kSemNamespace;
    bool atributos = false;         // the start tag holds more than its name
    bool malFormado = false;        // a quote in the start tag is left open
  };

  TIndiceXml() = default;
  // With `conferir`, the index also notes where the text steps out of plain XML (Simples).
  explicit TIndiceXml(std::string_view texto, bool conferir = false);
  // The element lists go back to the thread for its next index (see the source).
  ~TIndiceXml();
  TIndiceXml(const TIndiceXml&) = default;
  TIndiceXml(TIndiceXml&&) noexcept = default;
  TIndiceXml& operator=(const TIndiceXml&) = default;
  TIndiceXml& operator=(TIndiceXml&&) noexcept = default;

  std::string_view Texto() const { return texto_; }
  std::size_t Quantidade() const { return elementos_.size(); }
  const Elemento& operator[](std::size_t i) const { return elementos_[i]; }
  // The name as written, prefix included.
  std::string_view Nome(std::size_t i) const {
    return texto_.substr(elementos_[i].inicio + 1, elementos_[i].tamanhoNome);
  }
  std::string_view NomeLocal(std::size_t i) const {
    return Nome(i).substr(elementos_[i].inicioLocal);
  }
  // The namespace URI of element i; empty for no namespace or an unbound prefix.
  const std::string& Namespace(std::size_t i) const;
  bool Fechado(std::size_t i) const { return elementos_[i].fim != 0; }
  // The text between the start and the end tag, as written; empty for an element never closed.
  std::string_view Conteudo(std::size_t i) const;
  // The element from its start tag to its end tag.
  std::string_view Integral(std::size_t i) const;

  // Where a document type declaration (or any other markup declaration "<!...>" outside the
  // internal subset) begins; npos when the text has none.
  std::size_t InicioDoDoctype() const { return doctype_; }
  // Whether such a declaration begins in the stretch [inicio, fim) of the text.
  bool DeclaracaoEntre(std::size_t inicio, std::size_t fim) const;

  // Whether the stretch [inicio, fim) of the text, an element of the index from its start tag to
  // its end tag, is plain XML (asked of an index made with `conferir`; false otherwise): XML
  // that any XML parser reads as well-formed and exactly as this index does, so that every
  // reading of it (its elements, namespaces, attribute values and character data, its
  // canonical form) can be taken from the index. Plain XML is UTF-8 with characters XML allows;
  // names of ASCII letters, digits, ".", "-" and "_" (one ":" between prefix and local name);
  // attributes quoted, apart from each other and from the name by blanks, never repeated, in no
  // namespace but namespace declarations (of absolute URIs, never the reserved ones); prefixes
  // bound; references to the predefined entities and to characters; CDATA sections and
  // comments; end tags matching; at most 200 levels and no name, text or value of a megabyte.
  // Processing instructions and declarations are not plain: a text holding them is read by an
  // XML parser. The namespace URIs' syntax is the caller's to check (Namespaces).
  bool Simples(std::size_t inicio, std::size_t fim) const;
  // Every namespace URI the text declares (by id; 0 is no namespace).
  const std::vector<std::string>& Namespaces() const { return namespaces_; }

  // The id that elements of this namespace URI carry; kNamespaceIndefinido when no declaration
  // of the text names it (then no element is in it). "" gives kSemNamespace.
  std::uint16_t IdNamespace(std::string_view uri) const;
  // Element i is in namespace `ns` and its local name is `local`.
  bool Chamado(std::size_t i, std::uint16_t ns, std::string_view local) const {
    return elementos_[i].ns == ns && NomesIguais(NomeLocal(i), local);
  }
  // a == b for element names, which are short: a plain loop costs less than a library call.
  static bool NomesIguais(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 < n; i += 8)
        if (Bytes(a, i, 8) != Bytes(b, i, 8)) return false;
      return Bytes(a, n - 8, 8) == Bytes(b, n - 8, 8);
    }
    if (n >= 4)
      return Bytes(a, 0, 4) == Bytes(b, 0, 4) && Bytes(a, n - 4, 4) == Bytes(b, n - 4, 4);
    for (std::size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

  // The hash the index keeps of each element's local name, and that of a name, for tables of
  // names built over the index (equal names give equal hashes).
  std::uint32_t ChaveDoNome(std::size_t i) const { return chaves_[i]; }
  // The first element in [de, ate) whose name hash is `chave`; `ate` when none.
  std::size_t ProximaChave(std::size_t de, std::size_t ate, std::uint32_t chave) const;
  // Names of a layout differ in their length or within their first or last eight bytes: those
  // are mixed with two multiplications, with no chain of steps per character.
  static constexpr std::uint32_t Chave(std::string_view local) {
    const std::size_t n = local.size();
    std::uint64_t inicio = 0, fim = 0;
    if (n >= 8) {
      inicio = Bytes(local, 0, 8);
      fim = Bytes(local, n - 8, 8);
    } else if (n >= 4) {
      inicio = fim = Bytes(local, 0, 4) | (Bytes(local, n - 4, 4) << 32);
    } else {
      inicio = fim = Bytes(local, 0, n);
    }
    const std::uint64_t h = (inicio * 0x9E3779B97F4A7C15ull) ^ (fim * 0xC2B2AE3D27D4EB4Full) ^
                            (static_cast<std::uint64_t>(n) << 56);
    return static_cast<std::uint32_t>(h >> 32) ^ static_cast<std::uint32_t>(h);
  }

  // The first element in [de, ate) in namespace `ns` with local name `local`; npos when none.
  std::size_t Buscar(std::size_t de, std::size_t ate, std::uint16_t ns,
                     std::string_view local) const;
  // The first element in [de, ate) with local name `local`, in any namespace; npos when none.
  std::size_t BuscarLocal(std::size_t de, std::size_t ate, std::string_view local) const;
  // The first child of `pai` from `de` on (`de` is pai + 1 or one of pai's children) in
  // namespace `ns` with local name `local`; npos when none.
  std::size_t Filho(std::size_t pai, std::size_t de, std::uint16_t ns,
                    std::string_view local) const {
    return Filho(pai, de, ns, local, Chave(local));
  }
  // The same with the name's hash (Chave) already worked out.
  std::size_t Filho(std::size_t pai, std::size_t de, std::uint16_t ns, std::string_view local,
                    std::uint32_t chave) const;

  // The value of an attribute of element i as written between its quotes (references not
  // decoded); nullopt when the element has no such attribute or its value is not closed.
  // Attributes are named as written ("Id", "xmlns:ds").
  std::optional<std::string_view> Atributo(std::size_t i, std::string_view nome) const;
  // The value of that attribute as XML gives it (blanks, tabs and line breaks each read as a
  // blank, references decoded), trimmed; empty when the element has no readable such attribute.
  std::string ValorDoAtributo(std::size_t i, std::string_view nome) const;
  // True when element i carries the attribute at all, readable or not.
  bool TemAtributo(std::size_t i, std::string_view nome) const;
  // The attributes of element i in the order written (namespace declarations among them), each
  // name with its value as written between its quotes; an attribute whose value is not closed is
  // left out. `saida` is emptied first.
  struct AtributoEscrito {
    std::string_view nome, valor;
  };
  void Atributos(std::size_t i, std::vector<AtributoEscrito>& saida) const;

private:
  // k (at most 8) bytes of s from `de`, the first in the lowest byte.
  static constexpr std::uint64_t Bytes(std::string_view s, std::size_t de, std::size_t k) {
    if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
      if (k == 8) {
        std::uint64_t v = 0;
        std::memcpy(&v, s.data() + de, 8);
        return v;
      }
      if (k == 4) {
        std::uint32_t v = 0;
        std::memcpy(&v, s.data() + de, 4);
        return v;
      }
    }
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < k; ++i)
      v |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[de + i])) << (8 * i);
    return v;
  }

  std::string_view texto_;
  std::vector<Elemento> elementos_;
  std::vector<std::uint32_t> chaves_;  // Chave of each element's local name, scanned on their own
  std::vector<std::string> namespaces_{std::string()};  // by id; 0 is no namespace
  std::size_t doctype_ = npos;
  std::vector<std::uint32_t> declaracoes_;  // where each markup declaration begins
  bool conferido_ = false;
  // Where plain XML ends, at most once per top element, in the order of the text.
  std::vector<std::uint32_t> naoSimples_;
};

// Just past the comment, CDATA section, processing instruction or markup declaration (a
// document type declaration with its literals and internal subset) that begins at offset p of
// s with "<!" or "<?"; the text's end when it is not closed.
std::size_t FimDaMarcacaoXml(std::string_view s, std::size_t p);

// Character data as XML reads it: line ends (CR LF, a lone CR) become LF, and character and
// entity references are decoded; appended to `destino`.
void AcrescentarTextoXml(std::string& destino, std::string_view bruto);
// A CDATA section's or a comment's text with its line ends (CR LF, a lone CR) made LF; appended
// to `destino`.
void AcrescentarComFinsDeLinha(std::string& destino, std::string_view t);
// An attribute value as XML reads it: line ends normalised, then each blank, tab or line break
// a blank, and references decoded (a reference to a tab or line break gives that character).
std::string ValorXmlDoAtributo(std::string_view bruto);

// The text of an element's raw content as an XML parser gives it: its character data and that
// of its child elements, CDATA sections as they stand, comments and processing instructions
// left out, line ends normalised and references decoded (never inside CDATA). Trimmed. With
// `marcacaoDosFilhos` the tags of child elements are kept as written, for texts whose
// references were decoded before reading (a "<" then stands for itself).
std::string TextoDoConteudoXml(std::string_view bruto, bool marcacaoDosFilhos = false);

// The content of a field converted by kind, as TLeitor::LerCampo does (the tag only names the
// field in the error of a kind that cannot be read).
TVariante ConverterCampoXml(TTipoCampoXml tipo, std::string_view tag, std::string_view conteudo,
                            bool marcacaoDosFilhos = false);

// The stretches [start, end) of the top elements of a text (several when the text holds several
// documents one after the other), found as the index finds elements (an end tag ends the
// element the index ends with it, even in a damaged text) but keeping only the names of the
// open elements, so that each can be indexed on its own. An element left open reaches the
// text's end. `declaracaoDeTipo` gets where a document type declaration begins (npos: none).
std::vector<std::pair<std::size_t, std::size_t>> ElementosDoTopo(std::string_view texto,
                                                                 std::size_t& declaracaoDeTipo);

// Where the first of the three characters a, b and c stands in t (npos when none): sixteen
// bytes are compared at once, for the short texts of fields (a general search of a set of
// characters costs a call per byte).
std::size_t PrimeiroDeTres(std::string_view t, char a, char b, char c);

// The character data of an element's raw content as an XML parser gives its node's content:
// TextoDoConteudoXml without the trimming.
std::string ConteudoXml(std::string_view bruto);

// --- Forms of an element of plain XML (TIndiceXml::Simples), made from the index and the text --

// The canonical form (Canonical XML 1.0, without comments) of element i's subtree, appended to
// `saida`: what a signature's digest is made of. False, with `saida` as it was, unless the index
// was made with `conferir` and i's top element is plain XML.
bool CanonizarNoIndice(const TIndiceXml& x, std::size_t i, std::string& saida);

// Element i as libxml2 writes the tree it reads from it (UTF-8, namespace declarations before
// the attributes, values in double quotes, empty elements with both tags, references written
// only where XML needs them), with `acrescimo` (already formed XML) placed just before its end
// tag; appended to `saida`. False, with `saida` as it was, unless i's top element is plain XML
// and no namespace URI holds a quote, "<" or "&".
bool SerializarNoIndice(const TIndiceXml& x, std::size_t i, std::string_view acrescimo,
                        std::string& saida);

// Element i as a text of its own: as written, with the namespace declarations it inherits from
// its ancestors added to its start tag (those it does not make itself), so that it means the
// same, and a signature inside it still verifies, wherever it is placed. `padraoDoDestino` is
// the default namespace the place it goes to already gives it: the default declaration is
// added only when it differs. A fragment in no namespace at all stays as it is (it takes the
// place's).
std::string ElementoIndependente(const TIndiceXml& x, std::size_t i,
                                 std::string_view padraoDoDestino = {});

// Where the attribute name begins in the text (1-based, 0 when absent), searching from
// position `inicio` on: a name ending in "=" as given, otherwise name + "=", else name + " ".
std::size_t LocalizarAtributo(std::string_view nome, std::string_view texto,
                              std::size_t inicio = 1);

}  // namespace fiscorra::core
