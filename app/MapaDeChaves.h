#pragma once
// A map from access keys (or any text) to values, for the indexes a folder load builds and
// throws away as a whole: tens of thousands of short keys, each with a small value.
//
// Its keys, nodes and the values' own memory come from one arena, in few large blocks: adding
// a key costs no allocation of its own, and clearing the map gives the blocks back at once,
// instead of freeing three small blocks per key (which the allocator then merges one by one).
// A key erased keeps its memory until the map is cleared.
#include <cstddef>
#include <functional>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace fiscorra::app {

template <class V>
class TMapaDeChaves {
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  struct Igual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
  };
  using Mapa = std::pmr::unordered_map<std::pmr::string, V, Hash, Igual>;

 public:
  using iterator = typename Mapa::iterator;
  using const_iterator = typename Mapa::const_iterator;

  TMapaDeChaves() { clear(); }
  TMapaDeChaves(const TMapaDeChaves&) = delete;
  TMapaDeChaves& operator=(const TMapaDeChaves&) = delete;
  ~TMapaDeChaves() { FMapa.reset(); }

  // The value of `chave`, added empty when the map has none.
  V& operator[](std::string_view chave) {
    if (const auto it = FMapa->find(chave); it != FMapa->end()) return it->second;
    return FMapa->emplace(std::piecewise_construct, std::forward_as_tuple(chave), std::forward_as_tuple())
        .first->second;
  }
  iterator find(std::string_view chave) { return FMapa->find(chave); }
  const_iterator find(std::string_view chave) const { return FMapa->find(chave); }
  bool contains(std::string_view chave) const { return FMapa->find(chave) != FMapa->end(); }
  iterator erase(const_iterator it) { return FMapa->erase(it); }
  iterator begin() { return FMapa->begin(); }
  iterator end() { return FMapa->end(); }
  const_iterator begin() const { return FMapa->begin(); }
  const_iterator end() const { return FMapa->end(); }
  std::size_t size() const { return FMapa->size(); }
  bool empty() const { return FMapa->empty(); }

  void clear() {
    FMapa.reset();  // before the arena it lives in
    FArena = std::make_unique<std::pmr::monotonic_buffer_resource>();
    FMapa = std::make_unique<Mapa>(FArena.get());
  }

 private:
  std::unique_ptr<std::pmr::monotonic_buffer_resource> FArena;
  std::unique_ptr<Mapa> FMapa;
};

}  // namespace fiscorra::app
