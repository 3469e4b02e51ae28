#pragma once
// A map from access keys (or any text) to values, for the indexes a folder load builds and
// throws away as a whole: tens of thousands of short keys, each with a small value.
//
// The entries stand in one array, in the order they were added; an open-addressing index of
// their hashes finds them, most often in one probe without comparing a key. The keys' text and
// the values' own memory (a position list) come from one arena, in few large blocks: adding a
// key costs no allocation of its own, and clearing the map gives the blocks back at once
// instead of freeing small blocks per key, which the allocator then merges one by one.
// Erasing (rare: an invoice discarded) moves the last entry into the hole and rebuilds the
// index; it invalidates iterators, as adding does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <memory_resource>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace fiscorra::app {

template <class V>
class TMapaDeChaves {
 public:
  using value_type = std::pair<std::string_view, V>;
  using iterator = value_type*;
  using const_iterator = const value_type*;

  TMapaDeChaves() : FArena(std::make_unique<std::pmr::monotonic_buffer_resource>()) {}
  TMapaDeChaves(const TMapaDeChaves&) = delete;
  TMapaDeChaves& operator=(const TMapaDeChaves&) = delete;
  ~TMapaDeChaves() { FEntradas.clear(); }  // before the arena their memory is in

  // The value of `chave`, added empty when the map has none.
  V& operator[](std::string_view chave) { return try_emplace(chave).first->second; }
  // The entry of `chave`, added with an empty value when the map had none (second: added).
  std::pair<iterator, bool> try_emplace(std::string_view chave) {
    const std::uint64_t h = Hash(chave);
    if (const std::size_t e = Procurar(chave, h); e != kNenhuma) return {FEntradas.data() + e, false};
    if ((FEntradas.size() + 1) * 2 > FIndice.size()) Reindexar(std::max<std::size_t>(FIndice.size() * 2, 1024));
    char* texto = static_cast<char*>(FArena->allocate(chave.size() ? chave.size() : 1, 1));
    if (!chave.empty()) std::memcpy(texto, chave.data(), chave.size());
    FEntradas.emplace_back(std::string_view(texto, chave.size()), Novo());
    Indexar(h, FEntradas.size() - 1);
    return {FEntradas.data() + FEntradas.size() - 1, true};
  }
  iterator find(std::string_view chave) {
    const std::size_t e = Procurar(chave, Hash(chave));
    return e == kNenhuma ? end() : FEntradas.data() + e;
  }
  const_iterator find(std::string_view chave) const {
    const std::size_t e = Procurar(chave, Hash(chave));
    return e == kNenhuma ? end() : FEntradas.data() + e;
  }
  bool contains(std::string_view chave) const { return Procurar(chave, Hash(chave)) != kNenhuma; }
  // Removes the entry; the returned iterator is the entry now at its place (the last one moved).
  iterator erase(const_iterator it) {
    const auto e = static_cast<std::size_t>(it - FEntradas.data());
    if (e + 1 != FEntradas.size()) FEntradas[e] = std::move(FEntradas.back());
    FEntradas.pop_back();
    Reindexar(FIndice.size());
    return FEntradas.data() + e;
  }
  iterator begin() { return FEntradas.data(); }
  iterator end() { return FEntradas.data() + FEntradas.size(); }
  const_iterator begin() const { return FEntradas.data(); }
  const_iterator end() const { return FEntradas.data() + FEntradas.size(); }
  std::size_t size() const { return FEntradas.size(); }
  bool empty() const { return FEntradas.empty(); }

  void clear() {
    FEntradas.clear();
    std::fill(FIndice.begin(), FIndice.end(), 0);
    FArena->release();
  }

 private:
  static constexpr std::size_t kNenhuma = static_cast<std::size_t>(-1);

  static std::uint64_t Hash(std::string_view chave) { return std::hash<std::string_view>{}(chave); }
  // A slot holds the hash's high half and the entry's number plus one; 0 is a free slot.
  static std::uint64_t Marca(std::uint64_t h) { return h >> 32; }

  V Novo() {
    if constexpr (std::is_constructible_v<V, std::pmr::memory_resource*>)
      return V(FArena.get());
    else
      return V{};
  }
  std::size_t Procurar(std::string_view chave, std::uint64_t h) const {
    if (FIndice.empty()) return kNenhuma;
    const std::size_t mascara = FIndice.size() - 1;
    for (std::size_t s = h & mascara;; s = (s + 1) & mascara) {
      const std::uint64_t v = FIndice[s];
      if (v == 0) return kNenhuma;
      const std::size_t e = static_cast<std::size_t>(v & 0xFFFFFFFFu) - 1;
      if ((v >> 32) == Marca(h) && FEntradas[e].first == chave) return e;
    }
  }
  void Indexar(std::uint64_t h, std::size_t e) {
    const std::size_t mascara = FIndice.size() - 1;
    std::size_t s = h & mascara;
    while (FIndice[s] != 0) s = (s + 1) & mascara;
    FIndice[s] = (Marca(h) << 32) | static_cast<std::uint64_t>(e + 1);
  }
  void Reindexar(std::size_t tamanho) {
    FIndice.assign(tamanho, 0);
    for (std::size_t e = 0; e < FEntradas.size(); ++e) Indexar(Hash(FEntradas[e].first), e);
  }

  std::unique_ptr<std::pmr::monotonic_buffer_resource> FArena;
  std::vector<value_type> FEntradas;
  std::vector<std::uint64_t> FIndice;
};

}  // namespace fiscorra::app
