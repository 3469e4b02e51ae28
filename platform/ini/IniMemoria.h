#pragma once
// An INI file held in memory: ordered sections of ordered "key=value" entries. Section and key
// names are matched without regard to ASCII letter case and keep the spelling they were first
// written with. Reading never touches the disk; the text is loaded once (from a string or a
// file) and written back only when asked.
//
// Text form read:
//   - every line is trimmed (characters 32 and below at both ends); empty lines and lines
//     starting with ";" are skipped;
//   - "[name]" opens a section (name trimmed); a section named twice continues the first one;
//   - a line that starts with "[" but does not end with "]" is a broken section header: it is
//     listed in ErrosDeLeitura, and the keys after it, up to the next section, are not read
//     (they belong to no section that can be told);
//   - "key=value" inside a section: key and value are trimmed, the value is everything after
//     the first "="; a value then enclosed in double quotes loses that one pair of quotes (so
//     blanks at its ends survive); a key repeated in one section keeps its first value;
//   - a line before the first section (a key of no section) is not read and is listed in
//     ErrosDeLeitura; lines without "=" inside a section are ignored;
//   - a UTF-8 byte-order mark at the start is skipped; CR LF, LF and lone CR all end a line.
// Text form written: "[name]" lines and "key=value" lines joined with CR LF, a blank line
// between sections; a value with blanks (or other characters below 33) at either end, or one
// that itself starts and ends with a double quote, is written enclosed in double quotes, so
// every value reads back as written.
//
// Names and values are bytes (UTF-8 in this program); no encoding is converted here.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fiscorra::platform {

class TIniMemoria {
public:
  TIniMemoria() = default;
  // Remembers the file name and loads it when it exists (a missing file gives an empty INI).
  explicit TIniMemoria(std::string nomeArquivo);

  const std::string& NomeArquivo() const { return nomeArquivo_; }
  void SetNomeArquivo(std::string nome) { nomeArquivo_ = std::move(nome); }

  // --- Reading ---------------------------------------------------------------------------------
  bool ExisteSecao(std::string_view secao) const;
  bool ExisteChave(std::string_view secao, std::string_view chave) const;
  // The value, or `padrao` when the section or the key is missing.
  std::string LerTexto(std::string_view secao, std::string_view chave,
                       std::string_view padrao) const;
  // A decimal integer (optional sign) or "0x" followed by hexadecimal digits, blanks around
  // allowed; `padrao` when the key is missing, empty, not a number or out of the 64-bit range.
  std::int64_t LerInteiro(std::string_view secao, std::string_view chave,
                          std::int64_t padrao) const;
  // Read as an integer: any non-zero value is true.
  bool LerBooleano(std::string_view secao, std::string_view chave, bool padrao) const;

  std::vector<std::string> Secoes() const;
  // Key names of the section, in order (empty when the section is missing).
  std::vector<std::string> ChavesDaSecao(std::string_view secao) const;
  // Key and value pairs of the section, in order.
  std::vector<std::pair<std::string, std::string>> ValoresDaSecao(std::string_view secao) const;

  // --- Writing ---------------------------------------------------------------------------------
  // Creates the section and the key when missing (appended at the end), else replaces the
  // value in place. A section name holding "]", a key holding "=" or starting with ";" or "[",
  // an empty name, or any line break in a name or value raises std::invalid_argument:
  // such an entry could not be read back as written and could inject other keys.
  void GravarTexto(std::string_view secao, std::string_view chave, std::string_view valor);
  void GravarInteiro(std::string_view secao, std::string_view chave, std::int64_t valor);
  void GravarBooleano(std::string_view secao, std::string_view chave, bool valor);  // "1" / "0"

  void ApagarSecao(std::string_view secao);
  void ApagarChave(std::string_view secao, std::string_view chave);
  void Limpar();

  // --- Text and files ----------------------------------------------------------------------------
  // Replaces the whole content with the entries of `texto`.
  void CarregarTexto(std::string_view texto);
  // What the last loading could not read, one line each ("linha N: ..."); empty after Limpar.
  const std::vector<std::string>& ErrosDeLeitura() const { return erros_; }
  std::string Texto() const;
  // Replaces the content with the file's; raises std::runtime_error when it cannot be read.
  void CarregarArquivo(const std::string& caminho);
  // Writes the text to a temporary file in the same folder and renames it over `caminho`, so
  // a failed write never destroys the previous copy. A new file is created readable by its
  // owner only (it may hold protected secrets); a replaced file keeps its permissions. Raises
  // std::runtime_error on failure.
  void SalvarArquivo(const std::string& caminho) const;
  // Saves to NomeArquivo (which must be set).
  void Salvar() const;

private:
  struct Secao {
    std::string nome;
    std::vector<std::pair<std::string, std::string>> entradas;
    std::unordered_map<std::string, std::size_t> indice;  // upper-cased key -> entry
  };

  const Secao* Procurar(std::string_view secao) const;
  Secao* Procurar(std::string_view secao);
  Secao& Obter(std::string_view secao);
  void Reindexar();
  static void ReindexarSecao(Secao& s);
  static const std::string* Valor(const Secao& s, std::string_view chave);

  std::string nomeArquivo_;
  std::vector<Secao> secoes_;
  std::unordered_map<std::string, std::size_t> indice_;  // upper-cased name -> section
  std::vector<std::string> erros_;
};

}  // namespace fiscorra::platform
