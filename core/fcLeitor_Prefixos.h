#pragma once
// The namespace prefixes in force while the elements of an XML text are walked in order: the
// bindings start tags make, innermost last. A prefix's innermost binding is found in constant
// time, and the binding it hides comes back when it is undone, so neither resolving a prefix
// nor closing an element costs more with thousands of declarations than with a few. Prefixes
// are views into the text walked, which must outlive the scope.

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fiscorra::core {

template <class Valor>
class TEscopoDePrefixos {
 public:
  // How many bindings are in force: what DesfazerAte takes back to.
  std::size_t Tamanho() const { return ligacoes_.size(); }

  void Ligar(std::string_view prefixo, Valor valor) {
    const auto [it, nova] = atual_.try_emplace(prefixo, 0);
    ligacoes_.push_back({prefixo, std::move(valor), nova ? kNenhuma : it->second});
    it->second = ligacoes_.size() - 1;
  }

  // Undoes the bindings made after the scope had `tamanho` of them.
  void DesfazerAte(std::size_t tamanho) {
    while (ligacoes_.size() > tamanho) {
      const Ligacao& l = ligacoes_.back();
      if (l.anterior == kNenhuma)
        atual_.erase(l.prefixo);
      else
        atual_[l.prefixo] = l.anterior;
      ligacoes_.pop_back();
    }
  }

  // The value the prefix is bound to; null when no binding in force names it.
  const Valor* Procurar(std::string_view prefixo) const {
    const auto it = atual_.find(prefixo);
    return it == atual_.end() ? nullptr : &ligacoes_[it->second].valor;
  }

 private:
  static constexpr std::size_t kNenhuma = static_cast<std::size_t>(-1);
  struct Ligacao {
    std::string_view prefixo;
    Valor valor;
    std::size_t anterior;  // the binding of the same prefix it hides; kNenhuma when none
  };
  std::vector<Ligacao> ligacoes_;
  std::unordered_map<std::string_view, std::size_t> atual_;
};

}  // namespace fiscorra::core
