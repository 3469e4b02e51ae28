#pragma once
// General utilities of the fiscal code: text tests and filters, filling, cutting, searching and
// splitting, encodings, number and date formatting with fixed Brazilian separators, file
// listing and writing, the text-level XML functions, the password scrambler and the
// decompression of compressed documents.
//
// Text is UTF-8; "character" means a code point. Positions are counted from 1 (0 = not
// found). Trimming removes leading and trailing characters whose code is 32 or below. Nothing
// here depends on the locale.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Currency.h"
#include "core/DataHora.h"
#include "core/FscDFeException.h"
#include "core/ListaTexto.h"

namespace fiscorra::core {

// --- Character sets ----------------------------------------------------------------------------

// A set of the characters 0..255 (Latin-1 code points). Built from UTF-8 text, so a literal
// such as "ÁÉÍ" holds those letters; characters above 255 are never members.
class TConjuntoCaracteres {
public:
  constexpr TConjuntoCaracteres() = default;
  constexpr TConjuntoCaracteres(std::string_view membros) {  // NOLINT: implicit by design
    std::size_t i = 0;
    while (i < membros.size()) {
      const auto b0 = static_cast<unsigned char>(membros[i]);
      if (b0 < 0x80) {
        Incluir(b0);
        ++i;
      } else if ((b0 == 0xC2 || b0 == 0xC3) && i + 1 < membros.size()) {
        Incluir(static_cast<char32_t>(((b0 & 0x1F) << 6) |
                                      (static_cast<unsigned char>(membros[i + 1]) & 0x3F)));
        i += 2;
      } else {
        ++i;  // not representable in the set
      }
    }
  }
  // The characters de..ate, both included.
  static constexpr TConjuntoCaracteres Faixa(char32_t de, char32_t ate) {
    TConjuntoCaracteres c;
    for (char32_t x = de; x <= ate && x < 256; ++x) c.Incluir(x);
    return c;
  }
  constexpr void Incluir(char32_t c) {
    if (c < 256) bits_[c >> 6] |= std::uint64_t{1} << (c & 63);
  }
  constexpr bool Contem(char32_t c) const {
    return c < 256 && ((bits_[c >> 6] >> (c & 63)) & 1u) != 0;
  }
  friend constexpr TConjuntoCaracteres operator|(TConjuntoCaracteres a,
                                                  const TConjuntoCaracteres& b) {
    for (std::size_t i = 0; i < a.bits_.size(); ++i) a.bits_[i] |= b.bits_[i];
    return a;
  }

private:
  std::array<std::uint64_t, 4> bits_{};
};

inline constexpr TConjuntoCaracteres kConjuntoLetras =
    TConjuntoCaracteres::Faixa('A', 'Z') | TConjuntoCaracteres::Faixa('a', 'z');
inline constexpr TConjuntoCaracteres kConjuntoDigitos = TConjuntoCaracteres::Faixa('0', '9');

// --- Text tests and filters --------------------------------------------------------------------

std::string Trim(std::string_view s);
// The same part of `s`, without a copy (it lives as long as `s`).
std::string_view TrimView(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

bool TextoVazio(std::string_view s);  // no trimming
bool TextoPreenchido(std::string_view s);
bool ValorZerado(std::int64_t v);
int TamanhoTexto(std::string_view s);     // in characters
bool TextoNumerico(std::string_view s);   // not empty, every character 0-9
// ASCII only, whatever the locale; inline, as key checks call them for every character.
inline bool EhLetra(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }  // A-Z, a-z
inline bool EhDigito(char32_t c) { return c >= '0' && c <= '9'; }                             // 0-9
inline bool EhLetraOuDigito(char32_t c) { return EhLetra(c) || EhDigito(c); }
bool CaractereNoConjunto(char32_t c, const TConjuntoCaracteres& conjunto);
std::string ApenasDigitos(std::string_view s);
std::string ApenasAlfanumericos(std::string_view s);
// Each character through CaractereSemAcento; then every character other than 8, 10, 13 and
// 32..126 becomes one blank. The result is ASCII.
std::string RemoverAcentos(std::string_view s);
char32_t CaractereSemAcento(char32_t c);
std::string Espacos(int quantidade);
std::string TextoOuPadrao(std::string_view s, std::string_view padrao, bool aparar);

// --- Filling, cutting, searching and splitting ---------------------------------------------------

std::string CompletarDireita(std::string_view s, int largura, char32_t preenchimento);
std::string CompletarEsquerda(std::string_view s, int largura, char32_t preenchimento);
std::string ZerosEsquerda(std::string_view s, int largura);
std::string InteiroComZeros(std::int64_t v, int largura);
std::string Int64ComZeros(std::int64_t v, int largura);
std::string RemoverZerosIniciais(std::string_view s);
std::string JustificarTexto(std::string_view s, int largura, std::string_view separador,
                            char32_t preenchimento);
std::string RemoverTags(std::string_view s);
std::string RemoverOcorrencias(std::string_view trecho, std::string_view s);
int ContarOcorrencias(std::string_view s, std::string_view trecho);  // overlapping
int UltimaPosicao(std::string_view trecho, std::string_view s);      // 1-based, 0 = none
std::string TrechoEntre(std::string_view s, std::string_view inicio, std::string_view fim,
                        bool inclusivo);
std::string SubstituirSeExistir(std::string_view s, std::string_view busca,
                                std::string_view substituto);
std::string TrocarQuebraLinha(std::string_view s, std::string_view quebra);
// The first candidate, in the candidates' order, that occurs in the text; a blank when none.
char DetectarSeparador(std::string_view s, std::string_view candidatos = ";,|");
// Appends the pieces of a delimited line to `lista` (not cleared); returns their number.
int DividirTexto(std::string_view s, char separador, TStringList& lista, char aspas);

// --- Encodings and conversions -------------------------------------------------------------------

// Our text is already the program's own text: the identity.
std::string TextoNativo(std::string_view s);
// Text of unknown origin to UTF-8: valid UTF-8 is kept, anything else is read as windows-1252.
std::string ParaUTF8(std::string_view s);
// Text declared UTF-8 to our text; bytes that are not valid UTF-8 are taken as 8-bit
// (windows-1252) text that is already native, so nothing is lost.
std::string DeUTF8(std::string_view s);
std::string ConverterDeUTF8Se(std::string_view s, bool converter);
std::string HexParaBinario(std::string_view hex);
std::string BinarioParaHex(std::string_view bytes);
// Reversible XOR scrambling of a byte string with a repeated key (bytes, not characters).
std::string EmbaralharTexto(std::string_view s, std::string_view chave);
// Inflates a gzip or zlib stream. Damaged or truncated input raises Exception; output beyond
// kLimiteDescompactado (or the limit given) raises ELimiteDescompactado.
inline constexpr std::size_t kLimiteDescompactado = 64u * 1024u * 1024u;
std::string DescompactarTexto(std::string_view dados);
std::string DescompactarTexto(std::string_view dados, std::size_t limite);
class ELimiteDescompactado : public Exception {
public:
  using Exception::Exception;
};

// --- Numbers -------------------------------------------------------------------------------------

// Rounds half away from zero to a multiple of 10^expoente (expoente -128..127), on the value's
// shortest decimal form.
double ArredondarCasas(double v, int expoente);
std::int64_t TruncarSeguro(double v);  // saturates at the 64-bit limits; NaN gives 0
int CompararComTolerancia(double a, double b, double tolerancia);
double TextoParaValor(std::string_view s);  // raises EConvertError
double TextoParaValorOuPadrao(std::string_view s, double padrao);
std::string ValorParaTexto(double v, char decimal = '.', std::string_view mascara = {});
std::string ValorParaTexto(Currency v, char decimal = '.', std::string_view mascara = {});
std::string MascaraDecimais(int casas, bool milhar);
std::string FormatarNumeroBr(double v, std::string_view mascara = ",0.00");
std::string FormatarNumeroBr(Currency v, std::string_view mascara = ",0.00");

// --- Dates ---------------------------------------------------------------------------------------

std::string FormatarDataHoraBr(TDateTime t, std::string_view mascara = "DD/MM/YYYY hh:nn:ss");
std::string FormatarDataBr(TDateTime t, std::string_view mascara = "DD/MM/YYYY");
std::string DataHoraCompacta(TDateTime t);            // yyyymmddhhnnss
TDateTime LerDataHoraCompacta(std::string_view s);    // 0 for an impossible date or time

// --- Files and folders ---------------------------------------------------------------------------

// The folder beside the program, with a trailing "/": FISCORRA_HOME when set, else the
// program's folder when writable, else $XDG_DATA_HOME/fiscorra (~/.local/share/fiscorra).
std::string PastaAplicacao();
std::string PastaComBarra(std::string_view caminho);
// Entries matching the mask (wildcards * and ?, any letter case). Sort mode 0 keeps the
// directory order, 1 sorts by modification time, any other value by name; order 2 is
// descending.
void ListarArquivos(std::string_view mascara, TStringList& lista, bool comCaminho,
                    int modoOrdenacao, int ordem);
bool ExisteArquivoMascara(std::string_view mascara);
void ApagarArquivos(std::string_view mascara, bool levantarErro);
// Replacing an existing file goes through a temporary file in the same folder, renamed over
// the target, so a failed write leaves the previous copy. Failures raise Exception.
void GravarTextoArquivo(std::string_view nomeArquivo, std::string_view texto, bool acrescentar,
                        bool quebraLinha, bool criarPasta);
void GravarArquivo(std::string_view nomeArquivo, std::string_view texto);
// Writes a new file whole: through a temporary file in its folder, renamed to the name only
// while no file of that name exists (one put there meanwhile by another writer stays). False,
// with nothing changed, when the name is taken; failures raise Exception.
bool GravarArquivoNovo(std::string_view nomeArquivo, std::string_view texto);
// Up to `n` bytes of the open file `fd` into `destino`, until all are read or the file ends (a
// read the system interrupts is made again): how many were read, or -1 on an error (errno says
// which).
long long LerAte(int fd, char* destino, std::size_t n);
void AnotarLog(std::string_view nomeArquivo, std::string_view linha, bool traduzir) noexcept;
std::string TraduzirControles(std::string_view s);

// --- XML as text -----------------------------------------------------------------------------------

std::string ExtrairConteudoTag(std::string_view xml, std::string_view tag, bool elementoInteiro);
std::string ExtrairPrimeiraTag(const std::vector<std::string>& tags, std::string_view xml,
                               bool elementoInteiro);
std::string ExtrairConteudoTagSimples(std::string_view xml, std::string_view tag,
                                      bool ignorarCaixa);
std::string ConverterEntidadesXml(std::string_view s, bool decodificar, bool deUTF8);
// The content of the Body of a SOAP 1.1 or 1.2 envelope, found by namespace whatever the
// prefixes, exactly as received; empty when the text is no SOAP envelope with a Body.
std::string ConteudoCorpoSoap(std::string_view xml);
// The reason of the SOAP fault the envelope's body holds (SOAP 1.2 Reason/Text, SOAP 1.1
// faultstring), references decoded, on one line and at most 1000 bytes; empty without one.
std::string TextoFalhaSoap(std::string_view xml);
bool CabecalhoIndicaUTF8(std::string_view xml);
std::string GarantirXmlUTF8(std::string_view xml);
std::string XmlParaTextoNativo(std::string_view xml);
std::string LerCabecalhoXml(std::string_view xml);
std::string RemoverCabecalhoXml(std::string_view xml);
std::string AcrescentarCabecalhoXml(std::string_view xml, std::string_view cabecalho);

}  // namespace fiscorra::core
