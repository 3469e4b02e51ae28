/*
 * Builds, checks and takes apart the 44-character access key, and checks the other codes that
 * fiscal documents carry. Every key function first cleans its text with CaracteresDaChave.
 * ChecarChaveAcesso is the gate: ModeloNaChave answers only for keys it accepts, and the
 * numeric-code and emission-type readers build on ModeloNaChave. The code checks are pure
 * arithmetic over digits, weights and fixed tables, except the import and export numbers, whose
 * year is compared with the computer's clock.
 */
#include "core/FscDFeUtil.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <random>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "core/Numero.h"
#include "core/fcAuxiliar.h"

namespace fiscorra::core {

namespace {

// Value of a text of digits; 0 when empty or not numeric.
std::int64_t ValorDeDigitos(std::string_view s) {
  // Zero is returned both for a text of zeros and for anything TextoNumerico or LerInteiro
  // rejects, so callers cannot tell these cases apart.
  std::int64_t v = 0;
  return TextoNumerico(s) && LerInteiro(s, v) ? v : 0;
}

// Numeric codes are drawn from one generator, seeded once from the operating system's entropy
// source; the clock would give equal codes to keys built in the same instant.
int SortearCodigoNumerico() {
  // The static mutex and generator are built once, on the first call, and the lock below
  // serialises every draw from the shared generator.
  static std::mutex trava;
  static std::mt19937 gerador{std::random_device{}()};
  // The range leaves out 0 and 99999999, so a drawn code is never all zeros or all nines.
  std::uniform_int_distribution<int> faixa(1, 99999998);
  std::lock_guard<std::mutex> bloqueio(trava);
  return faixa(gerador);
}

// Only ASCII digits and A-Z pass; lower-case letters fail, so a key typed in lower case is
// rejected here.
bool SoDigitosOuMaiusculas(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); });
}

}  // namespace

// --- Access key ----------------------------------------------------------------------------------

std::string MontarChaveAcesso(int codigoUF, std::string_view documento, int serie,
                              TDateTime dataEmissao, int numero, int tipoEmissao,
                              int codigoNumerico, int modelo) {
  // The -1/0 test runs before the -2 test, so -2 is never replaced by a drawn code and ends as 0,
  // which is written as eight zeros.
  if (codigoNumerico < -2) throw EFscDFeException("Código Numérico inválido, Chave não Gerada");
  if (codigoNumerico == -1 || codigoNumerico == 0) codigoNumerico = SortearCodigoNumerico();
  if (codigoNumerico == -2) codigoNumerico = 0;

  const DataHoraCivil data = DecodificarDataHora(dataEmissao);
  // The fields add up to 2+2+2+14+2+3+9+1+8 = 43 characters before the check digit, giving 44 in
  // all.
  std::string chave = InteiroComZeros(codigoUF, 2);
  chave += InteiroComZerosFixos(data.ano, 2);
  chave += InteiroComZeros(data.mes, 2);
  chave += ZerosEsquerda(CNPJCPFSemMascara(documento), 14);
  chave += InteiroComZeros(modelo, 2);
  chave += InteiroComZeros(serie, 3);
  chave += InteiroComZeros(numero, 9);
  chave += InteiroComZeros(tipoEmissao, 1);
  chave += InteiroComZeros(codigoNumerico, 8);
  // The modulo-11 digit is computed over the 43 characters built so far and appended as its ASCII
  // digit.
  chave += static_cast<char>('0' + DigitoModulo11Ascii(chave));
  return chave;
}

std::string CaracteresDaChave(std::string_view texto) {
  const std::size_t inicio = texto.find_first_of("0123456789");
  if (inicio == std::string_view::npos) return {};
  return ApenasAlfanumericos(texto.substr(inicio));
}

bool DigitoVerificadorChave(std::string_view texto, int& digito) {
  const std::string digitos = CaracteresDaChave(texto);
  // Exactly 43 characters are required, so this function takes a key body; a full 44-character key
  // fails here.
  if (digitos.size() != 43 || !SoDigitosOuMaiusculas(digitos)) return false;
  digito = DigitoModulo11Ascii(digitos);
  return true;
}

bool ChecarChaveAcesso(std::string_view chave) {
  // A key as documents hold it (44 letters and digits, the first a digit) is its own
  // characters: it is checked where it stands, without a cleaned copy.
  const bool limpa = chave.size() == 44 && EhDigito(static_cast<unsigned char>(chave[0])) &&
                     std::all_of(chave.begin(), chave.end(),
                                 [](char c) { return EhLetraOuDigito(static_cast<unsigned char>(c)); });
  // Only the uncleaned path allocates; d then points into copia, which lives until the function
  // returns.
  const std::string copia = limpa ? std::string() : CaracteresDaChave(chave);
  const std::string_view d = limpa ? chave : std::string_view(copia);
  // Letters may stand only where a CNPJ with letters does; everything else is digits.
  if (d.size() != 44 || !TextoNumerico(d.substr(0, 6)) || !TextoNumerico(d.substr(18)))
    return false;
  const std::string_view corpo = d.substr(0, 43);
  // The character at index 43 must be the digit whose value equals the modulo-11 result of the
  // first 43 characters.
  if (!SoDigitosOuMaiusculas(corpo) || DigitoModulo11Ascii(corpo) != d[43] - '0') return false;
  if (!ChecarCodigoUF(static_cast<int>(ValorDeDigitos(d.substr(0, 2))))) return false;
  if (!ChecarAnoMes(d.substr(2, 4))) return false;
  // The series sits at indices 22-24. For series 920 to 969, all 14 document positions must be
  // digits, and the CPF is the last eleven of them, indices 9-19.
  const auto serie = ValorDeDigitos(d.substr(22, 3));
  if (serie >= 920 && serie <= 969)
    return TextoNumerico(d.substr(6, 14)) && ChecarCPF(std::string(d.substr(9, 11)));
  // The key's form is the CNPJ's (twelve digits or capital letters, then two digits): what is
  // left of the CNPJ's own check is its check digits and a CNPJ of zeros.
  const std::string_view cnpj = d.substr(6, 14);
  return cnpj != "00000000000000" && cnpj.substr(12) == DigitosVerificadoresCNPJ(cnpj.substr(0, 12));
}

std::string ModeloNaChave(std::string_view chave) {
  return ChecarChaveAcesso(chave) ? CaracteresDaChave(chave).substr(20, 2) : std::string();
}

int UFNaChave(std::string_view chave) {
  return static_cast<int>(ValorDeDigitos(CaracteresDaChave(chave).substr(0, 2)));
}

int CodigoNumericoNaChave(std::string_view chave) {
  const std::string d = CaracteresDaChave(chave);
  // ModeloNaChave validates the key, so an invalid key is read as a non-59 key: the code is taken
  // from index 35 on, and a text of 35 characters or fewer gives 0.
  const bool sat = ModeloNaChave(d) == "59";
  const std::size_t inicio = sat ? 37 : 35;
  if (d.size() <= inicio) return 0;
  return static_cast<int>(ValorDeDigitos(d.substr(inicio, sat ? 6 : 8)));
}

int TipoEmissaoNaChave(std::string_view chave) {
  const std::string d = CaracteresDaChave(chave);
  const std::string modelo = ModeloNaChave(d);
  // Index 34 exists here because only a validated 44-character key can have model 55 or 65.
  return modelo == "55" || modelo == "65" ? d[34] - '0' : 0;
}

int DigitoNaChave(std::string_view chave) {
  const std::string d = CaracteresDaChave(chave);
  return d.empty() || !EhDigito(static_cast<unsigned char>(d.back())) ? 0 : d.back() - '0';
}

std::string MascararChaveAcesso(std::string_view chave) {
  const std::string d = CaracteresDaChave(chave);
  std::string r;
  // Each block of four adds at most one blank, so size plus size/4 is enough: a 44-character key
  // gives 11 blocks and 54 characters.
  r.reserve(d.size() + d.size() / 4);
  for (std::size_t i = 0; i < d.size(); i += 4) {
    if (i > 0) r += ' ';
    r.append(d, i, 4);
  }
  return r;
}

// --- Code checks ---------------------------------------------------------------------------------

bool ChecarAnoMes(std::string_view anoMes) {
  if (anoMes.size() != 4 || !TextoNumerico(anoMes)) return false;
  const auto mes = ValorDeDigitos(anoMes.substr(2));
  return mes >= 1 && mes <= 12;
}

bool ChecarCodigoMunicipio(int codigo) {
  // Municipalities created after the code's check-digit rule was fixed: their codes do not
  // follow it, and neighbours sharing their first six digits are not valid.
  static constexpr std::array<std::string_view, 9> kExcecoes{
      "2201919", "2202251", "2201988", "2611533", "3117836",
      "3152131", "4305871", "5203939", "5203962"};
  if (codigo == 9999999) return true;  // municipality abroad
  const std::string s = InteiroParaTexto(codigo);
  const std::string_view seis = std::string_view(s).substr(0, 6);
  // When the first six digits match an exception, only the listed code itself is accepted, and no
  // check digit is computed.
  if (std::any_of(kExcecoes.begin(), kExcecoes.end(),
                  [&](std::string_view e) { return e.substr(0, 6) == seis; }))
    return std::find(kExcecoes.begin(), kExcecoes.end(), s) != kExcecoes.end();
  // Only 7-digit codes reach the digit check, so negative or shorter codes fail here.
  if (s.size() != 7 || !TextoNumerico(s)) return false;
  if (!ChecarCodigoUF(static_cast<int>(ValorDeDigitos(s.substr(0, 2))))) return false;
  if (s.compare(2, 4, "0000") == 0) return false;
  static constexpr std::array<int, 6> kPesos{1, 2, 1, 2, 1, 2};
  int soma = 0;
  for (std::size_t i = 0; i < kPesos.size(); ++i) {
    const int produto = (s[i] - '0') * kPesos[i];
    // A two-digit product counts as the sum of its digits (12 counts 3). The check digit is 10
    // minus the last digit of the sum, or 0. For leading digits 123456 the sum is 1+4+3+8+5+3 =
    // 24, which gives 6.
    soma += produto / 10 + produto % 10;
  }
  const int resto = soma % 10;
  return (resto == 0 ? 0 : 10 - resto) == s[6] - '0';
}

int ChecarCodigoPais(int codigo) {
  static constexpr std::array<int, 240> kPaises{
      132,  175,  230,  310,  370,  400,  418,  434,  477,  531,  590,  639,  647,  655,  698,
      728,  736,  779,  809,  817,  833,  850,  876,  884,  906,  930,  973,  981,  1015, 1058,
      1082, 1112, 1155, 1198, 1279, 1376, 1414, 1457, 1490, 1504, 1508, 1511, 1538, 1546, 1589,
      1600, 1619, 1635, 1651, 1694, 1732, 1775, 1830, 1872, 1902, 1937, 1953, 1961, 1988, 1996,
      2291, 2321, 2356, 2399, 2402, 2437, 2445, 2453, 2461, 2470, 2496, 2518, 2534, 2550, 2593,
      2674, 2712, 2755, 2810, 2852, 2895, 2917, 2933, 2976, 3018, 3050, 3093, 3131, 3174, 3255,
      3298, 3310, 3344, 3379, 3417, 3450, 3514, 3557, 3573, 3595, 3611, 3654, 3697, 3727, 3751,
      3794, 3832, 3867, 3913, 3964, 3999, 4030, 4111, 4200, 4235, 4260, 4278, 4316, 4340, 4383,
      4405, 4421, 4456, 4472, 4499, 4502, 4525, 4553, 4588, 4618, 4642, 4677, 4723, 4740, 4766,
      4774, 4855, 4880, 4901, 4936, 4944, 4952, 4979, 4985, 4995, 5010, 5053, 5070, 5088, 5118,
      5177, 5215, 5258, 5282, 5312, 5355, 5380, 5428, 5452, 5487, 5517, 5568, 5665, 5738, 5754,
      5762, 5800, 5860, 5894, 5932, 5991, 6033, 6076, 6114, 6238, 6254, 6289, 6408, 6475, 6602,
      6653, 6700, 6750, 6769, 6777, 6781, 6858, 6874, 6904, 6912, 6955, 6971, 7005, 7056, 7102,
      7153, 7285, 7315, 7358, 7370, 7412, 7447, 7480, 7501, 7544, 7560, 7595, 7641, 7676, 7706,
      7722, 7765, 7803, 7820, 7838, 7889, 7919, 7951, 8001, 8052, 8109, 8150, 8206, 8230, 8249,
      8273, 8281, 8311, 8338, 8451, 8478, 8486, 8508, 8583, 8630, 8664, 8702, 8737, 8885, 8907};
  static_assert(std::is_sorted(kPaises.begin(), kPaises.end()));
  // Prefixing zeros and keeping the last four characters gives a four-character field even for
  // codes below 1000. Codes above 9999 keep only their last four digits, and a short negative code
  // such as -5 leaves a minus sign in the field and answers -1.
  const std::string texto = "0000" + InteiroParaTexto(codigo);
  const std::string_view d = std::string_view(texto).substr(texto.size() - 4);
  if (!TextoNumerico(d)) return -1;
  if (std::binary_search(kPaises.begin(), kPaises.end(), static_cast<int>(ValorDeDigitos(d))))
    return 1;
  // Weights 4, 3 and 2 apply to the first three digits. For 1234 the sum is 4+6+6 = 16 and the
  // remainder is 5, so only a last digit of 6 would pass; here the answer is -1.
  const int resto = ((d[0] - '0') * 4 + (d[1] - '0') * 3 + (d[2] - '0') * 2) % 11;
  const int digito = d[3] - '0';
  if (resto < 2) return digito == 0 ? 0 : -1;
  return digito == 11 - resto ? 0 : -1;
}

bool ChecarItemListaServico(int codigo) {
  struct Faixa {
    int de, ate;
  };
  static constexpr Faixa kItens[] = {
      {101, 108},   {201, 201},   {302, 305},   {401, 423},   {501, 509},   {601, 605},
      {701, 713},   {716, 722},   {801, 802},   {901, 903},   {1001, 1010}, {1101, 1104},
      {1201, 1217}, {1302, 1305}, {1401, 1413}, {1501, 1518}, {1601, 1601}, {1701, 1706},
      {1708, 1724}, {1801, 1801}, {1901, 1901}, {2001, 2003}, {2101, 2101}, {2201, 2201},
      {2301, 2301}, {2401, 2401}, {2501, 2504}, {2601, 2601}, {2701, 2701}, {2801, 2801},
      {2901, 2901}, {3001, 3001}, {3101, 3101}, {3201, 3201}, {3301, 3301}, {3401, 3401},
      {3501, 3501}, {3601, 3601}, {3701, 3701}, {3801, 3801}, {3901, 3901}, {4001, 4001},
  };
  return std::any_of(std::begin(kItens), std::end(kItens),
                     [codigo](const Faixa& f) { return f.de <= codigo && codigo <= f.ate; });
}

bool ChecarModeloNFReferenciada(int modelo, double versao) {
  return modelo == 1 || (modelo == 2 && versao >= 4.0);
}

bool ChecarInscricaoSuframa(std::string_view inscricao) {
  const std::string d = ApenasDigitos(inscricao);
  // Non-digits are stripped first; only the first nine digits are used, and any further digits are
  // ignored.
  if (d.size() < 9) return false;
  int soma = 0;
  for (int i = 0; i < 8; ++i) soma += (d[static_cast<std::size_t>(i)] - '0') * (9 - i);
  const int resto = soma % 11;
  // Weights run from 9 down to 2 over the first eight digits; remainders 0 and 1 give check digit
  // 0.
  return (resto < 2 ? 0 : 11 - resto) == d[8] - '0';
}

namespace {

// The two-digit year at `inicio` within `margem` of the computer's current year (no wrap at
// the turn of the century: years are compared as plain numbers).
bool AnoProximo(std::string_view d, std::size_t inicio, int margem) {
  // The clock is read on every call. With a current year ending in 24 and margin 1, years 23 to 25
  // pass.
  const int atual = DecodificarDataHora(Agora()).ano % 100;
  const auto ano = ValorDeDigitos(d.substr(inicio, 2));
  return ano >= atual - margem && ano <= atual + margem;
}

bool DigitoConfere(std::string_view corpo, char digito, int pesoInicial = 2, int pesoFinal = 9) {
  return DigitoModulo11(std::string(corpo), pesoInicial, pesoFinal) == std::string(1, digito);
}

}  // namespace

bool ChecarNumeroDIDigito(std::string_view numero) {
  if (!TextoNumerico(numero) || numero.size() < 11 || numero.size() > 12) return false;
  // Position 0 must be 2 or 4, positions 1-2 hold the year, and the last digit checks all the
  // others.
  if (numero[0] != '2' && numero[0] != '4') return false;
  return AnoProximo(numero, 1, 1) &&
         DigitoConfere(numero.substr(0, numero.size() - 1), numero.back());
}

bool ChecarNumeroDIAno(std::string_view numero) {
  return numero.size() == 12 && TextoNumerico(numero) && AnoProximo(numero, 0, 1);
}

bool ChecarNumeroRE(std::string_view numero) {
  return numero.size() == 12 && TextoNumerico(numero) && AnoProximo(numero, 0, 1) &&
         numero.substr(9) != "000";
}

bool ChecarNumeroDrawback(std::string_view numero) {
  if (!TextoNumerico(numero)) return false;
  // An 11-digit number drops its first two digits, leaving the nine that are checked.
  if (numero.size() == 11) numero.remove_prefix(2);
  return numero.size() == 9 && AnoProximo(numero, 0, 2) &&
         DigitoConfere(numero.substr(0, 8), numero[8]);
}

bool ChecarNumeroRECOPI(std::string_view numero) {
  // There are two nested check digits: the 19th character over the first 18 with weight bounds 1
  // and 18, then the 20th over the first 19, which include the first check digit.
  return numero.size() == 20 && TextoNumerico(numero) &&
         DigitoConfere(numero.substr(0, 18), numero[18], 1, 18) &&
         DigitoConfere(numero.substr(0, 19), numero[19], 1, 19);
}

bool ChecarCodigoNVE(std::string_view codigo) {
  return codigo.size() == 6 && EhLetra(static_cast<unsigned char>(codigo[0])) &&
         EhLetra(static_cast<unsigned char>(codigo[1])) && TextoNumerico(codigo.substr(2));
}

bool ChecarTextoNumerico(std::string_view texto) { return TextoNumerico(texto); }

bool ChecarCNPJ(const std::string& cnpj) { return ErroDeCNPJ(cnpj).empty(); }
bool ChecarCPF(const std::string& cpf) { return ErroDeCPF(cpf).empty(); }
bool ChecarGTIN(const std::string& gtin) { return ErroDeGTIN(gtin).empty(); }
bool ChecarPrefixoGTIN(const std::string& gtin) { return ErroDePrefixoGTIN(gtin).empty(); }
bool ChecarIE(const std::string& ie, const std::string& sigla) {
  return ErroDeIE(ie, sigla).empty();
}

// --- Digest --------------------------------------------------------------------------------------

std::string Sha1DeTextos(std::string_view a, std::string_view b) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> resumo{};
  unsigned int tamanho = 0;
  // The context is freed whether or not any step failed, and EVP_MD_CTX_free accepts a null
  // context.
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr) == 1 &&
                  EVP_DigestUpdate(ctx, a.data(), a.size()) == 1 &&
                  EVP_DigestUpdate(ctx, b.data(), b.size()) == 1 &&
                  EVP_DigestFinal_ex(ctx, resumo.data(), &tamanho) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) throw Exception("Falha ao calcular o SHA-1");
  // The raw digest bytes are returned unchanged, 20 of them for SHA-1, not as hexadecimal.
  return std::string(reinterpret_cast<const char*>(resumo.data()), tamanho);
}

}  // namespace fiscorra::core
