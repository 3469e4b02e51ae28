#pragma once
// The pieces of Canonical XML 1.0 (without comments) that every writer of a canonical form
// shares, whatever it reads the document from (a libxml2 tree, an element index): how a start
// tag renders its namespace declarations and attributes, how text and values are escaped, and
// which declarations each element renders. What is in scope is the caller's to work out; these
// rules only order, filter and write.

#include <string>
#include <string_view>
#include <vector>

namespace fiscorra::platform::c14n {

// A namespace in scope or declared: its prefix ("" for the default) and its URI.
struct Ns {
  std::string_view prefixo;
  std::string_view uri;
};

// An attribute as canonical XML orders and writes it (`valor` as XML reads it: references
// decoded, blanks normalised).
struct Atributo {
  std::string_view uri, prefixo, nome, valor;
};

// Writes canonical XML in the order it is given: tags with the namespace declarations and
// attributes they render, escaped text, processing instructions.
class Escritor {
 public:
  explicit Escritor(std::string& saida) : s_(saida) {}

  // A start tag; sorts `render` by prefix and `atributos` by namespace URI and local name.
  void Inicio(std::string_view prefixo, std::string_view nome, std::vector<Ns>& render,
              std::vector<Atributo>& atributos);
  void Fim(std::string_view prefixo, std::string_view nome);
  // Character data as XML reads it (references decoded, line ends normalised).
  void Texto(std::string_view t) { Escapado(t, false); }
  void Instrucao(std::string_view alvo, std::string_view dados);

 private:
  void Nome(std::string_view prefixo, std::string_view nome);
  void Escapado(std::string_view t, bool atributo);

  std::string& s_;
};

// What the apex of a canonical subtree renders of what it has in scope (`escopo`, nearest
// declaration of each prefix only): every namespace but xml and an empty default.
void RenderDoApice(const std::vector<Ns>& escopo, std::vector<Ns>& render);

// A descendant with declarations `declaracoes`: its scope is its parent's changed by them, and
// it renders those that change what is in scope (xmlns="" only where a default was in scope).
// False for a prefixed empty namespace (which canonical XML leaves to a parser's judgement).
bool EscopoDoFilho(const std::vector<Ns>& escopoDoPai, const std::vector<Ns>& declaracoes,
                   std::vector<Ns>& escopo, std::vector<Ns>& render);

}  // namespace fiscorra::platform::c14n
