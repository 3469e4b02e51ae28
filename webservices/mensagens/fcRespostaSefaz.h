#pragma once
// SEFAZ answers read as XML. The answer element is found by namespace and local name, whatever
// the prefixes, wherever the server put it: inside the result element of the SOAP Body (any
// name, any prefix, any depth of wrappers), directly in the Body, or escaped as the text of an
// element (decoded once). Its fields are read by namespace and local name too, and each text
// is decoded once. Every answer of the NF-e services is read through here, into a record of its
// own kind (TRetConsStatServ, TRetConsSitNFe ...), by one reading function per kind.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Currency.h"
#include "core/DataHora.h"
#include "core/fcConversao.h"
#include "core/fcLeitor.h"

namespace fiscorra::webservices {

// An element of an answer and the fields inside it. A default-made one stands for an element
// that is not there: its fields read empty or 0, and its groups are absent too.
class TElementoResposta {
public:
  TElementoResposta() = default;
  TElementoResposta(const core::TIndiceXml& x, std::size_t i) : x_(&x), i_(i) {}

  bool Existe() const { return x_ != nullptr; }
  explicit operator bool() const { return Existe(); }
  // The local name (without prefix); empty when absent.
  std::string_view Nome() const;

  // The first element inside this one, at any depth and in document order, with the local name
  // `nome`, in this element's namespace (or in the namespace `uri`).
  TElementoResposta Grupo(std::string_view nome) const;
  TElementoResposta Grupo(std::string_view nome, std::string_view uri) const;
  // The first child of this element (not deeper) with the local name `nome`, in this
  // element's namespace.
  TElementoResposta Filho(std::string_view nome) const;
  // This element when it bears the name, else Grupo(nome).
  TElementoResposta ProprioOuGrupo(std::string_view nome) const;
  // Every element inside this one with the local name `nome` in this element's namespace, in
  // document order (one inside another of the same name is part of it, not listed).
  std::vector<TElementoResposta> Grupos(std::string_view nome) const;
  // The children of this element (never deeper) with the local name `nome` in this element's
  // namespace, in document order: for what a layout places at one spot only.
  std::vector<TElementoResposta> Filhos(std::string_view nome) const;

  // A field: the content of Grupo(nome) as the XML reader converts a field of its kind
  // (references decoded once, blanks trimmed); an absent field, or one that never closes (a
  // broken answer), reads empty or 0. A date or time that cannot be read raises
  // core::Exception naming the field.
  std::string Texto(std::string_view nome) const;
  int Inteiro(std::string_view nome) const;
  // A number the layout gives up to 15 digits (idLote): read whole, past the 32-bit range; one
  // with more digits, or none, reads 0 like any field that is no number.
  std::int64_t Inteiro15(std::string_view nome) const;
  core::TDateTime DataHora(std::string_view nome) const;
  core::TDateTime Data(std::string_view nome) const;
  core::Currency Moeda(std::string_view nome) const;  // two decimals
  double Real(std::string_view nome) const;
  // The CNPJ child, or the CPF child when the CNPJ is blank: this element's own, never one of a
  // group inside it (the recipient's of an event, say).
  std::string CNPJCPF() const;
  // This element's own content as a text field.
  std::string Valor() const;
  // An attribute of this element as XML gives it (references decoded, trimmed); empty without it.
  std::string Atributo(std::string_view nome) const;

  // This element as written, from its start tag to its end tag; empty for one that never
  // closes (a broken answer), which is no element to keep.
  std::string_view Integral() const;
  // This element as a text of its own: as written, with the namespace declarations of its
  // ancestors that its own names use added to its start tag, so that it means the same wherever
  // it is put. The default namespace is not declared when it equals `padraoDoDestino`, the one
  // the place it goes to already gives it. Empty for an element that never closes.
  std::string Xml(std::string_view padraoDoDestino = {}) const;

  const core::TIndiceXml& Indice() const { return *x_; }
  std::size_t Posicao() const { return i_; }

private:
  core::TVariante Campo(core::TTipoCampoXml tipo, std::string_view nome) const;
  core::TVariante Campo(core::TTipoCampoXml tipo, const TElementoResposta& campo,
                        std::string_view nome) const;

  const core::TIndiceXml* x_ = nullptr;
  std::size_t i_ = 0;
};

// One SEFAZ answer: its answer element, taken out of the text it came in as a text of its own,
// and that text's index.
class TRespostaSefaz {
public:
  // Finds in `texto` the first element whose local name is one of `nomes` and whose namespace
  // is the NF-e one, another of the national portal (an answer that left out its own
  // declaration inherits the result element's) or none: anywhere inside the SOAP Body (SOAP 1.1
  // or 1.2, found by namespace), however many wrappers the server put around it, and, when no
  // element holds it as markup, in the text of an element that holds text only (an answer sent
  // escaped, decoded once). A text that is no SOAP envelope is searched the same way from its
  // top. The element must be closed, and so must every element around it (the Body, the
  // envelope): an answer cut short after its own end tag is no answer either. Without one,
  // raises core::EFscDFeException: "Erro ao obter
  // resposta do webservice." for an empty answer; else that text with what it lacks and what it
  // brings instead (a SOAP fault with its reason, or the elements that open the Body), then
  // CR LF and the text received.
  TRespostaSefaz(std::string_view texto, const std::vector<std::string>& nomes);

  // The answer element.
  TElementoResposta Elemento() const { return TElementoResposta(*indice_, 0); }
  // The answer element as a text of its own (see TElementoResposta::Xml).
  const std::string& Texto() const { return *texto_; }

private:
  std::shared_ptr<const std::string> texto_;
  std::shared_ptr<const core::TIndiceXml> indice_;
};

// The fields answers open with, into the record's members of the same names: the versao
// attribute, tpAmb, verAplic, cStat, xMotivo, and cUF where the record has one.
template <class Registro>
void LerCabecalhoDaResposta(const TElementoResposta& e, Registro& r) {
  bool ok = false;
  r.versao = e.Atributo("versao");
  r.tpAmb = core::StrParaTipoAmbiente(ok, e.Texto("tpAmb"));
  if constexpr (requires { r.verAplic; }) r.verAplic = e.Texto("verAplic");
  r.cStat = e.Inteiro("cStat");
  r.xMotivo = e.Texto("xMotivo");
  if constexpr (requires { r.cUF; }) r.cUF = e.Inteiro("cUF");
}

}  // namespace fiscorra::webservices
