#pragma once
// List of text lines, the system's general string list: lines are joined with CR LF, split on
// CR LF, LF or a lone CR; "name=value" lines can be read by name (case-insensitive).

#include <string>
#include <string_view>
#include <vector>

namespace fiscorra::core {

class TStringList {
public:
  TStringList() = default;

  int Add(std::string linha);
  void Insert(int indice, std::string linha);  // 0 <= indice <= Count
  void Delete(int indice);
  void Clear() { linhas_.clear(); }
  int Count() const { return static_cast<int>(linhas_.size()); }
  bool Vazia() const { return linhas_.empty(); }

  std::string& operator[](int indice);
  const std::string& operator[](int indice) const;
  std::string& Strings(int indice) { return (*this)[indice]; }
  const std::string& Strings(int indice) const { return (*this)[indice]; }

  // First index of a line equal to `linha` (case-insensitive, ASCII), -1 when none.
  int IndexOf(std::string_view linha) const;

  // Every line followed by the line break (CR LF unless changed).
  std::string Text() const;
  // Replaces the lines by those of `texto`; a final line break adds no empty line.
  void SetText(std::string_view texto);

  // "name=value" lines.
  std::string Values(std::string_view nome) const;
  void SetValue(std::string_view nome, std::string_view valor);
  std::string Names(int indice) const;
  std::string ValueFromIndex(int indice) const;
  int IndexOfName(std::string_view nome) const;

  // Case-insensitive (ASCII) sort, stable.
  void Sort();

  const std::vector<std::string>& Linhas() const { return linhas_; }
  auto begin() const { return linhas_.begin(); }
  auto end() const { return linhas_.end(); }

  std::string LineBreak = "\r\n";

private:
  std::vector<std::string> linhas_;
};

}  // namespace fiscorra::core
