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

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/fcGerador.h"

namespace fiscorra::core {

class TLeitor {
public:
  static constexpr int kNiveis = 11;  // level 0 is Arquivo; levels 1 to 10 are usable

  TLeitor();

  // The whole XML text being read.
  const std::string& Arquivo() const { return *arquivo_; }
  void SetArquivo(std::string texto);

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
  // field makes it absent. Kinds above ctDataHoraCompacta raise Exception; malformed dates
  // and times raise EConvertError; malformed numbers read as 0; absent fields give an empty
  // text (ctTexto, ctDigitos) or 0.
  TVariante LerCampo(TTipoCampoXml tipo, std::string_view tag, std::string_view tagParada = {});

  // The CNPJ field as text, or the CPF field when the CNPJ is blank.
  std::string LerCNPJCPF(std::string_view tagParada = {});

  // The value of an attribute inside Grupo, entity-decoded and trimmed; with a tag, the first
  // occurrence from that tag on when one lies before it.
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

  std::shared_ptr<const std::string> arquivo_;
  Trecho grupo_;
  std::array<Trecho, kNiveis> niveis_;
  std::array<Retomada, kNiveis> retomadas_;
};

// Where the attribute name begins in the text (1-based, 0 when absent), searching from
// position `inicio` on: a name ending in "=" as given, otherwise name + "=", else name + " ".
std::size_t LocalizarAtributo(std::string_view nome, std::string_view texto,
                              std::size_t inicio = 1);

}  // namespace fiscorra::core
