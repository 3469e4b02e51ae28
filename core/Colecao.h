#pragma once
// Owning list of items with stable references: an item, once added, stays at the same address
// until it is deleted or the list is cleared. Copying a list copies every item (deep copy).
// Access is 0-based and checked.

#include <memory>
#include <string>
#include <vector>

#include "core/FscDFeException.h"

namespace fiscorra::core {

[[noreturn]] void ErroIndiceLista(long long indice);

template <class Item>
class TCollection {
public:
  using value_type = Item;

  TCollection() = default;
  TCollection(const TCollection& outra) { CopiarItens(outra); }
  TCollection(TCollection&&) noexcept = default;
  TCollection& operator=(const TCollection& outra) {
    if (this != &outra) CopiarItens(outra);
    return *this;
  }
  TCollection& operator=(TCollection&&) noexcept = default;
  ~TCollection() = default;

  // Appends a new item built by its default constructor and returns it.
  Item& Add() {
    itens_.push_back(std::make_unique<Item>());
    return *itens_.back();
  }
  Item& Incluir() { return Add(); }

  int Count() const { return static_cast<int>(itens_.size()); }
  bool Vazia() const { return itens_.empty(); }

  Item& Items(int indice) { return *itens_[Verificado(indice)]; }
  const Item& Items(int indice) const { return *itens_[Verificado(indice)]; }
  Item& ObterItem(int indice) { return Items(indice); }
  const Item& ObterItem(int indice) const { return Items(indice); }
  Item& operator[](int indice) { return Items(indice); }
  const Item& operator[](int indice) const { return Items(indice); }

  void Clear() { itens_.clear(); }
  void Delete(int indice) { itens_.erase(itens_.begin() + static_cast<long>(Verificado(indice))); }

  // Replaces the items by copies of `outra`'s, in order.
  void Assign(const TCollection& outra) {
    if (this != &outra) CopiarItens(outra);
  }

  // Iteration over the items themselves.
  template <class Base, class Ref>
  class Iterador {
  public:
    Iterador(Base it) : it_(it) {}
    Ref operator*() const { return **it_; }
    auto operator->() const { return &**it_; }
    Iterador& operator++() {
      ++it_;
      return *this;
    }
    bool operator!=(const Iterador& o) const { return it_ != o.it_; }
    bool operator==(const Iterador& o) const { return it_ == o.it_; }

  private:
    Base it_;
  };
  using iterator = Iterador<typename std::vector<std::unique_ptr<Item>>::iterator, Item&>;
  using const_iterator =
      Iterador<typename std::vector<std::unique_ptr<Item>>::const_iterator, const Item&>;
  iterator begin() { return iterator(itens_.begin()); }
  iterator end() { return iterator(itens_.end()); }
  const_iterator begin() const { return const_iterator(itens_.begin()); }
  const_iterator end() const { return const_iterator(itens_.end()); }

private:
  std::size_t Verificado(int indice) const {
    if (indice < 0 || static_cast<std::size_t>(indice) >= itens_.size()) ErroIndiceLista(indice);
    return static_cast<std::size_t>(indice);
  }
  void CopiarItens(const TCollection& outra) {
    std::vector<std::unique_ptr<Item>> novos;
    novos.reserve(outra.itens_.size());
    for (const auto& item : outra.itens_) novos.push_back(std::make_unique<Item>(*item));
    itens_ = std::move(novos);
  }

  std::vector<std::unique_ptr<Item>> itens_;
};

}  // namespace fiscorra::core
