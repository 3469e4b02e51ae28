#pragma once
// Helpers shared by the fiscal formats: the table of state (UF) codes, the text treatment the
// XML generator and reader apply to field values, the municipality name files and a few small
// conversions. Everything here is stateless.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace fiscorra::core {

// --- State codes ---------------------------------------------------------------------------------

// True for the 27 IBGE state codes and for 90 and 91 (both read as "DF").
bool ChecarCodigoUF(int codigo);
// True for the 27 state letter pairs and "EX" (abroad). Letters are compared exactly as passed.
bool ChecarSiglaUF(std::string_view sigla);
// The letters of a state code; "DF" for 90 and 91; empty for any other code.
std::string SiglaDoCodigoUF(int codigo);
// The code of the state letters; 0 for "EX" and for anything that is not a state.
int CodigoDaSiglaUF(std::string_view sigla);

// --- Field text ----------------------------------------------------------------------------------

// Prepares a value for an XML field: accents removed (when asked), XML special characters
// escaped, runs of blanks collapsed (when asked), line breaks replaced (when asked) and the
// result trimmed.
std::string LimparTextoParaXml(bool removerEspacosDuplos, std::string_view texto,
                               bool removerAcentos, bool trocarQuebraLinha,
                               std::string_view quebraLinha = ";");

// Decodes the XML references of a field's text in one left-to-right pass ("&amp;lt;" gives
// "&lt;") and trims the result. &amp; &lt; &gt; &quot; &apos; and numeric references (&#39;,
// &#xE9;) are decoded, a numeric one to the UTF-8 encoding of its character; anything else, an
// unterminated reference included, is kept as it is. A terminated "&#x" reference that is not
// hexadecimal, or a numeric reference that is no character, raises EConvertError.
std::string DesfazerEntidadesXml(std::string_view texto);
// The same decoding appended to `destino`, without trimming.
void AcrescentarSemEntidadesXml(std::string& destino, std::string_view texto);

// Exactly `largura` characters: the decimal number zero-filled on the left, or its rightmost
// digits when it is longer (12345 with width 3 gives "345").
std::string InteiroComZerosFixos(std::int64_t valor, int largura);

// `a` when the condition holds, else `b`.
template <class T>
T EscolherVariant(bool condicao, T a, T b) {
  return condicao ? std::move(a) : std::move(b);
}

// `lista` holds names each enclosed in vertical bars ("|det|prod|"); true when the tag begins
// with one of them.
bool TagConstaDaLista(std::string_view tag, std::string_view lista);

// The integer value of a hexadecimal text (either letter case). Raises EConvertError for an
// empty text, a non-hexadecimal character or a value beyond 64 bits.
std::int64_t ValorHexadecimal(std::string_view hex);
// One character (code 0..255) per pair of hexadecimal digits, as UTF-8: "41" gives "A", "E9"
// gives "é". A last lone digit is ignored. Raises EConvertError for a non-hexadecimal
// character.
std::string TextoDeHexadecimal(std::string_view hex);

// The trimmed address number; when enabled and it is all digits, one digit gets "00" in front
// and two digits get "0".
std::string AjustarNumeroEndereco(bool habilitado, std::string_view numero);

// --- Municipality files ----------------------------------------------------------------------------
// One file per state, "MunIBGE-UF<code>.txt" in the given folder (default: "MunIBGE" in the
// program's folder); each line is the 7-digit IBGE code, a blank and the name. A missing file
// gives the empty result; read errors raise Exception.

// The name of the municipality, or empty.
std::string NomeMunicipioPorCodigo(std::string_view sigla, int codigo, std::string_view pasta = {});
// The code of the municipality, or 0. Accents and letter case are ignored; an exact name wins
// over a name that merely begins with the searched one. A matching line whose code is not a
// number raises EConvertError.
int CodigoMunicipioPorNome(std::string_view nome, std::string_view sigla,
                           std::string_view pasta = {});

}  // namespace fiscorra::core
