/*
 * Implements TStringList over a vector of lines. Index access, Insert and Delete check bounds
 * through ErroIndiceLista. Lookups by line or by name compare ASCII case-insensitively. Text and
 * SetText convert between the lines and one string, and name=value access splits a line at its
 * first '='.
 */
#include "core/ListaTexto.h"

#include <algorithm>

#include "core/Colecao.h"
#include "core/Texto.h"

namespace fiscorra::core {

int TStringList::Add(std::string linha) {
  linhas_.push_back(std::move(linha));
  // Returns the index of the new last line.
  return Count() - 1;
}

void TStringList::Insert(int indice, std::string linha) {
  // Count itself is accepted, which appends.
  if (indice < 0 || indice > Count()) ErroIndiceLista(indice);
  linhas_.insert(linhas_.begin() + indice, std::move(linha));
}

void TStringList::Delete(int indice) {
  if (indice < 0 || indice >= Count()) ErroIndiceLista(indice);
  linhas_.erase(linhas_.begin() + indice);
}

std::string& TStringList::operator[](int indice) {
  if (indice < 0 || indice >= Count()) ErroIndiceLista(indice);
  return linhas_[static_cast<std::size_t>(indice)];
}

const std::string& TStringList::operator[](int indice) const {
  if (indice < 0 || indice >= Count()) ErroIndiceLista(indice);
  return linhas_[static_cast<std::size_t>(indice)];
}

int TStringList::IndexOf(std::string_view linha) const {
  for (int i = 0; i < Count(); ++i)
    if (IgualSemCaixa(linhas_[static_cast<std::size_t>(i)], linha)) return i;
  return -1;
}

std::string TStringList::Text() const {
  std::string r;
  for (const auto& l : linhas_) {
    r += l;
    r += LineBreak;
  }
  return r;
}

void TStringList::SetText(std::string_view texto) {
  linhas_.clear();
  std::size_t i = 0, inicio = 0;
  while (i < texto.size()) {
    const char c = texto[i];
    if (c == '\r' || c == '\n') {
      linhas_.emplace_back(texto.substr(inicio, i - inicio));
      // CR LF is consumed as one break, so "a\r\n\nb" gives "a", "", "b".
      if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
      inicio = i + 1;
    }
    ++i;
  }
  // Text after the last break becomes a final line, while a trailing break adds nothing.
  if (inicio < texto.size()) linhas_.emplace_back(texto.substr(inicio));
}

int TStringList::IndexOfName(std::string_view nome) const {
  for (int i = 0; i < Count(); ++i) {
    const auto& l = linhas_[static_cast<std::size_t>(i)];
    const auto p = l.find('=');
    // Lines without '=' are skipped; the name is everything before the first '='.
    if (p != std::string::npos && IgualSemCaixa(std::string_view(l).substr(0, p), nome)) return i;
  }
  return -1;
}

std::string TStringList::Values(std::string_view nome) const {
  const int i = IndexOfName(nome);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view nome, std::string_view valor) {
  const int i = IndexOfName(nome);
  std::string linha = std::string(nome) + "=" + std::string(valor);
  if (i >= 0) {
    // An empty value removes an existing entry and never adds one.
    if (valor.empty())
      Delete(i);
    else
      linhas_[static_cast<std::size_t>(i)] = std::move(linha);
  } else if (!valor.empty()) {
    Add(std::move(linha));
  }
}

std::string TStringList::Names(int indice) const {
  const auto& l = (*this)[indice];
  const auto p = l.find('=');
  return p == std::string::npos ? std::string() : l.substr(0, p);
}

std::string TStringList::ValueFromIndex(int indice) const {
  const auto& l = (*this)[indice];
  const auto p = l.find('=');
  // Splits at the first '=', so "a=b=c" yields "b=c". Bounds are checked through operator[].
  return p == std::string::npos ? std::string() : l.substr(p + 1);
}

void TStringList::Sort() {
  // The stable sort keeps lines that differ only in case in their original order.
  std::stable_sort(linhas_.begin(), linhas_.end(), [](const std::string& a, const std::string& b) {
    return CompararSemCaixa(a, b) < 0;
  });
}

}  // namespace fiscorra::core
