/*
 * Checks Brazilian identifiers and trade codes (CPF, CNPJ with or without letters, UF, cheque,
 * PIS, CEP, card, SUFRAMA, GTIN and its prefix, RENAVAM, e-mail, CNH) and formats documents with
 * masks. A TFscValidador keeps the raw value in documento_ and a cleaned copy in DocumentoLimpo;
 * Validar cleans it again and dispatches on TipoDocto to one check method. The checks shown here
 * report failure only by writing UltimaMensagem, with the computed check digits left in
 * UltimoDigito. Weighted sums go through the shared CalculadoraDigito, which CalcularModulo11
 * resets before each use. The ErroDe* functions wrap a throwaway validator, and the mask functions
 * fill '*' templates from the right through PreencherMascara.
 */
#include "core/FscValidador.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Numero.h"
#include "core/Texto.h"

namespace fiscorra::core {

namespace {

// Any non-digit counts as 0, so a letter passed to TFscCalcDigito adds nothing to the sum.
int ValorDigito(char c) { return (c >= '0' && c <= '9') ? c - '0' : 0; }

// Expects d in 0..9.
std::string DigitoTexto(int d) { return std::string(1, static_cast<char>('0' + d)); }

// The characters of a UTF-8 text as byte slices (a malformed byte is one character).
std::vector<std::string_view> Caracteres(std::string_view s) {
  std::vector<std::string_view> r;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t inicio = pos;
    Utf8Proximo(s, pos);
    r.push_back(s.substr(inicio, pos - inicio));
  }
  return r;
}

// An empty string gives true, and s.front() is never evaluated then because the lambda never runs.
bool TodosIguais(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [&](char c) { return c == s.front(); });
}

// The array is indexed by the enum's numeric value, so its order follows TFscValTipoDocto; any
// value outside 0..13 gives "Documento".
const char* NomeDoTipo(TFscValTipoDocto tipo) {
  static constexpr std::array<const char*, 14> kNomes = {"CPF",
                                                         "CNPJ",
                                                         "UF",
                                                         "Inscrição Estadual",
                                                         "Número de Cheque",
                                                         "PIS",
                                                         "CEP",
                                                         "Número de Cartão",
                                                         "SUFRAMA",
                                                         "GTIN",
                                                         "Renavam",
                                                         "E-Mail",
                                                         "Carteira Nacional de Habilitação",
                                                         "Prefixo do Código GTIN"};
  const auto i = static_cast<std::size_t>(tipo);
  return i < kNomes.size() ? kNomes[i] : "Documento";
}

// The 27 federative units plus "EX", searched exactly and case-sensitively by ValidarUF.
constexpr std::array<std::string_view, 28> kUFs = {
    "AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA", "MT", "MS", "MG", "PA",
    "PB", "PR", "PE", "PI", "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO", "EX"};

// Bounds are 8-digit strings, so comparing them as strings gives the same order as comparing them
// as numbers.
struct FaixaCEP {
  std::string_view de, ate, uf;
};

// Rows need no order because ValidarCEP checks all of them with any_of; AM, DF and GO each own two
// rows.
constexpr std::array<FaixaCEP, 30> kFaixasCEP = {{
    {"01000000", "19999999", "SP"}, {"20000000", "28999999", "RJ"}, {"29000000", "29999999", "ES"},
    {"30000000", "39999999", "MG"}, {"40000000", "48999999", "BA"}, {"49000000", "49999999", "SE"},
    {"50000000", "56999999", "PE"}, {"57000000", "57999999", "AL"}, {"58000000", "58999999", "PB"},
    {"59000000", "59999999", "RN"}, {"60000000", "63999999", "CE"}, {"64000000", "64999999", "PI"},
    {"65000000", "65999999", "MA"}, {"66000000", "68899999", "PA"}, {"68900000", "68999999", "AP"},
    {"69000000", "69299999", "AM"}, {"69300000", "69399999", "RR"}, {"69400000", "69899999", "AM"},
    {"69900000", "69999999", "AC"}, {"70000000", "72799999", "DF"}, {"72800000", "72999999", "GO"},
    {"73000000", "73699999", "DF"}, {"73700000", "76799999", "GO"}, {"77000000", "77999999", "TO"},
    {"78000000", "78899999", "MT"}, {"76800000", "76999999", "RO"}, {"79000000", "79999999", "MS"},
    {"80000000", "87999999", "PR"}, {"88000000", "89999999", "SC"}, {"90000000", "99999999", "RS"},
}};

// GTIN prefixes assigned to a GS1 member organisation or to a special use (restricted
// circulation, coupons, ISBN/ISSN ...); a prefix outside all of them is not a valid GTIN.
struct FaixaPrefixoGTIN {
  // Inclusive bounds of a three-digit prefix.
  int de, ate;
};

// Inclusive ranges; a prefix is known if any row holds it.
constexpr FaixaPrefixoGTIN kPrefixosGTIN[] = {
    {0, 139},   {200, 380}, {383, 383}, {385, 385}, {387, 387}, {389, 389}, {400, 440}, {450, 471},
    {474, 509}, {520, 521}, {528, 531}, {535, 535}, {539, 549}, {560, 560}, {569, 579}, {590, 590},
    {594, 594}, {599, 601}, {603, 604}, {608, 609}, {611, 611}, {613, 613}, {615, 616}, {618, 629},
    {640, 649}, {690, 709}, {729, 746}, {750, 750}, {754, 755}, {759, 771}, {773, 773}, {775, 775},
    {777, 780}, {784, 784}, {786, 786}, {789, 790}, {800, 850}, {858, 860}, {865, 865}, {867, 880},
    {884, 885}, {888, 888}, {890, 890}, {893, 893}, {896, 896}, {899, 919}, {930, 951}, {955, 955},
    {958, 958}, {960, 969}, {977, 984}, {990, 999}};

// Characters an e-mail address may not hold (blank, accented letters, symbols).
constexpr std::u32string_view kProibidosEmail =
    U" àâêôûãõáéíóúçüñýÀÂÊÔÛÃÕÁÉÍÓÚÇÜÑÝ*;:\\|#$%&§!()][{}<>˜ˆ´ªº+¹²³";

}  // namespace

// --- TFscCalcDigito ---------------------------------------------------------------------------

void TFscCalcDigito::Calcular() {
  // Outputs are cleared first. Weights run from the rightmost character leftwards, starting at
  // PesoAtual only when it lies in [PesoInicial, PesoFinal] and otherwise at PesoInicial, then
  // cycle back to PesoInicial after passing PesoFinal. With descending weights that range is
  // empty, so the start is always PesoInicial.
  Soma = 0;
  Digito = 0;
  Resto = 0;
  int peso = (PesoInicial <= PesoAtual && PesoAtual <= PesoFinal) ? PesoAtual : PesoInicial;
  const bool descendo = PesoFinal < PesoInicial;
  for (auto it = Texto.rbegin(); it != Texto.rend(); ++it) {
    int produto = ValorDigito(*it) * peso;
    // Under modulo 10 a two-digit product counts as the sum of its digits, e.g. 7 * 2 = 14 adds 5.
    if (Formula == TFormulaDigito::fdModulo10 && produto > 9) produto = produto / 10 + produto % 10;
    Soma += produto;
    if (descendo) {
      if (--peso < PesoFinal) peso = PesoInicial;
    } else {
      if (++peso > PesoFinal) peso = PesoInicial;
    }
  }
  if (Formula == TFormulaDigito::fdModulo10) {
    Resto = static_cast<int>(Soma % 10);
    // Example: Soma 23 gives Resto 3 and Digito 7; Resto 0 gives 0, never 10.
    Digito = Resto == 0 ? 0 : 10 - Resto;
  } else {
    // Every formula other than fdModulo10, fdModulo11Alt included, takes this branch.
    Resto = static_cast<int>(Soma % 11);
    // Remainders 0 and 1 both give 0, so the digit stays within 0..9. Example: Soma 162 gives
    // Resto 8 and Digito 3.
    Digito = (Resto == 0 || Resto == 1) ? 0 : 11 - Resto;
  }
}

// Restores weights 2..9 and modulo 11; Texto and the last results are left as they were.
void TFscCalcDigito::Reiniciar() {
  PesoInicial = 2;
  PesoFinal = 9;
  PesoAtual = 0;
  Formula = TFormulaDigito::fdModulo11;
}

// --- TFscValidador ------------------------------------------------------------------------------

TFscValidador::TFscValidador(TFscComponent* owner) : TFscComponent(owner) {}

TFscValidador::~TFscValidador() = default;

// Setting the same value again returns early and keeps the last message. Otherwise DocumentoLimpo
// is cleaned with the TipoDocto and IgnorarChar current at this moment; Validar cleans again, so
// later changes to those still count.
void TFscValidador::SetDocumento(const std::string& valor) {
  if (valor == documento_) return;
  documento_ = valor;
  UltimaMensagem = "Função Validar não foi chamada";
  UltimoDigito.clear();
  DocumentoLimpo = LimparDocumento(documento_);
}

void TFscValidador::SetComplemento(const std::string& valor) { complemento_ = valor; }

// An e-mail is only trimmed. Any other type drops each character found in IgnorarChar, upper-cases
// single-byte characters and keeps multi-byte ones whole. Example: IgnorarChar "./-" turns
// "12.345.678/0001-95" into "12345678000195".
std::string TFscValidador::LimparDocumento(const std::string& texto) const {
  if (TipoDocto == TFscValTipoDocto::docEmail) return Trim(texto);
  // Every document written is checked here: the usual ASCII list of ignored characters is
  // matched byte by byte, without splitting either text into a list.
  const bool ignorarAscii = std::all_of(IgnorarChar.begin(), IgnorarChar.end(),
                                        [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // A list with non-ASCII characters is split into UTF-8 characters once, so a multi-byte
  // character is matched whole, never by its bytes.
  const auto ignorar = ignorarAscii ? std::vector<std::string_view>() : Caracteres(IgnorarChar);
  std::string r;
  r.reserve(texto.size());
  std::size_t pos = 0;
  while (pos < texto.size()) {
    const std::size_t inicio = pos;
    Utf8Proximo(texto, pos);
    const std::string_view c = std::string_view(texto).substr(inicio, pos - inicio);
    const bool ignorado =
        ignorarAscii ? c.size() == 1 && IgnorarChar.find(c.front()) != std::string::npos
                     : std::find(ignorar.begin(), ignorar.end(), c) != ignorar.end();
    if (ignorado) continue;
    if (c.size() == 1)
      r += MaiusculaAscii(c.front());
    else
      r += c;
  }
  // Trimming comes last, so blanks not listed in IgnorarChar survive only inside the value.
  return Trim(r);
}

// Cleans again, so settings changed after SetDocumento apply. An empty value returns true at once
// when PermiteVazio is set, without calling OnMsgErro; otherwise its message skips the dispatch.
bool TFscValidador::Validar() {
  UltimaMensagem.clear();
  DocumentoLimpo = LimparDocumento(documento_);
  UltimoDigito.clear();

  if (DocumentoLimpo.empty()) {
    if (PermiteVazio) return true;
    UltimaMensagem = std::string(NomeDoTipo(TipoDocto)) + " não pode ser vazio.";
  }

  if (UltimaMensagem.empty()) {
    using enum TFscValTipoDocto;
    switch (TipoDocto) {
      case docCPF:
        ValidarCPF();
        break;
      case docCNPJ:
        ValidarCNPJ();
        break;
      case docUF:
        ValidarUF(DocumentoLimpo);
        break;
      case docInscEst:
        ExaminarIE();
        break;
      case docNumCheque:
        ValidarCheque();
        break;
      case docPIS:
        ValidarPIS();
        break;
      case docCEP:
        ValidarCEP();
        break;
      case docCartaoCredito:
        ValidarCartao();
        break;
      case docSuframa:
        ValidarSuframa();
        break;
      case docGTIN:
        ValidarGTIN();
        break;
      case docRenavam:
        ValidarRenavam();
        break;
      case docEmail:
        ValidarEmail();
        break;
      case docCNH:
        ValidarCNH();
        break;
      case docPrefixoGTIN:
        ValidarPrefixoGTIN();
        break;
      default:
        // An unknown type throws whatever RaiseExcept says.
        throw Exception("Tipo de documento informado inválido!");
    }
  }

  if (UltimaMensagem.empty()) return true;
  // OnMsgErro is called before any exception is thrown, so it sees every failure.
  if (OnMsgErro) OnMsgErro(UltimaMensagem);
  if (RaiseExcept) throw Exception(UltimaMensagem);
  return false;
}

// Works only with AjustarTamanho set; example: CPF "123456789" becomes "00123456789".
void TFscValidador::AjustarComZeros(int tamanho) {
  // Only fills: a longer value keeps all its characters and fails the length test.
  if (AjustarTamanho && TamanhoTexto(DocumentoLimpo) < tamanho)
    DocumentoLimpo = ZerosEsquerda(DocumentoLimpo, tamanho);
}

// Reiniciar runs first so a weight or formula from the previous check never leaks into this one;
// PesoAtual 0 makes the sum start at weight 2.
int TFscValidador::CalcularModulo11(const std::string& texto, int pesoFinal,
                                    TFormulaDigito formula) {
  CalculadoraDigito.Reiniciar();
  CalculadoraDigito.PesoFinal = pesoFinal;
  CalculadoraDigito.Formula = formula;
  CalculadoraDigito.Texto = texto;
  CalculadoraDigito.Calcular();
  return CalculadoraDigito.Digito;
}

// UltimoDigito must already hold the computed digits, since they are appended when
// ExibeDigitoCorreto is set.
void TFscValidador::FalharDigito(const std::string& mensagem, const std::string& sufixo) {
  UltimaMensagem = mensagem;
  if (ExibeDigitoCorreto) UltimaMensagem += sufixo + UltimoDigito;
}

// Example: 11144477735: the nine-digit body with weights 2..10 from the right sums to 162,
// remainder 8, d1 = 3; adding the 3 gives sum 204, remainder 6, d2 = 5, so "35" matches.
void TFscValidador::ValidarCPF() {
  AjustarComZeros(11);
  const std::string& d = DocumentoLimpo;
  if (d.size() != 11 || !TextoNumerico(d)) {
    UltimaMensagem = "CPF deve ter 11 dígitos. (Apenas números)";
    return;
  }
  // A run of one digit such as 11111111111 passes the check digits, so it is refused first.
  if (TodosIguais(d)) {
    UltimaMensagem = "CPF inválido !";
    return;
  }
  const std::string corpo = d.substr(0, 9);
  const int d1 = CalcularModulo11(corpo, 11);
  const int d2 = CalcularModulo11(corpo + DigitoTexto(d1), 11);
  UltimoDigito = DigitoTexto(d1) + DigitoTexto(d2);
  if (d.compare(9, 2, UltimoDigito) != 0) FalharDigito("CPF inválido.", ".. Dígito calculado: ");
}

void TFscValidador::ValidarCNPJ() {
  // The letters of a CNPJ are upper case, as the Federal Revenue issues them and the layouts
  // admit them; a lower-case one is refused rather than upper-cased here, so that this check,
  // the access key built from the value and the key's own check always agree.
  const bool minuscula = std::any_of(documento_.begin(), documento_.end(), [this](char c) {
    // The raw value is scanned because DocumentoLimpo is already upper-cased; a lower-case letter
    // listed in IgnorarChar is dropped by cleaning, so it is not counted.
    return c >= 'a' && c <= 'z' && IgnorarChar.find(c) == std::string::npos;
  });
  if (minuscula) {
    UltimaMensagem = "CNPJ inválido: as letras do CNPJ são maiúsculas.";
    return;
  }
  AjustarComZeros(14);
  const std::string& d = DocumentoLimpo;
  // Twelve digits or letters, then two check digits; DocumentoLimpo is upper-cased already.
  const bool forma = d.size() == 14 && TextoNumerico(d.substr(12)) &&
                     std::all_of(d.begin(), d.begin() + 12, [](char c) {
                       return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
                     });
  if (!forma) {
    UltimaMensagem = "CNPJ deve ter 14 dígitos. (Apenas números)";
    return;
  }
  // Fourteen zeros pass the check-digit test, so they are refused here.
  if (d == "00000000000000") {
    UltimaMensagem = "CNPJ inválido.";
    return;
  }
  // DigitosVerificadoresCNPJ weighs each character by its code minus '0', so a letter such as 'A'
  // counts 17.
  UltimoDigito = DigitosVerificadoresCNPJ(std::string_view(d).substr(0, 12));
  if (d.compare(12, 2, UltimoDigito) != 0) FalharDigito("CNPJ inválido.", ".. Digito calculado: ");
}

// Exact, case-sensitive match; DocumentoLimpo is upper-cased for docUF, but a complement passed in
// lower case fails.
void TFscValidador::ValidarUF(const std::string& uf) {
  if (std::find(kUFs.begin(), kUFs.end(), uf) == kUFs.end()) UltimaMensagem = "UF inválido: " + uf;
}

// No length is required; the last digit is checked against modulo 11 with weights 2..9 over all
// the others. A one-digit value has an empty body, whose digit is 0.
void TFscValidador::ValidarCheque() {
  const std::string& d = DocumentoLimpo;
  if (!TextoNumerico(d)) {
    UltimaMensagem = "Digite apenas os números do Cheque";
    return;
  }
  UltimoDigito = DigitoTexto(CalcularModulo11(d.substr(0, d.size() - 1), 9));
  if (d.back() != UltimoDigito.front())
    FalharDigito("Número de Cheque inválido.", ".. Dígito correto: ");
}

void TFscValidador::ValidarPIS() {
  AjustarComZeros(11);
  const std::string& d = DocumentoLimpo;
  if (d.size() != 11 || !TextoNumerico(d)) {
    UltimaMensagem = "PIS deve ter 11 dígitos. (Apenas números)";
    return;
  }
  // Ten digits with weights 2..9 from the right, wrapping to 2 and 3, so the two leftmost digits
  // weigh 3 and 2.
  UltimoDigito = DigitoTexto(CalcularModulo11(d.substr(0, 10), 9, TFormulaDigito::fdModulo11Alt));
  if (d.back() != UltimoDigito.front()) FalharDigito("PIS inválido.", ".. Dígito calculado: ");
}

void TFscValidador::ValidarCEP() {
  AjustarComZeros(8);
  const std::string& d = DocumentoLimpo;
  if (d.size() != 8 || !TextoNumerico(d)) {
    UltimaMensagem = "CEP deve ter 8 dígitos. (Apenas números)";
    return;
  }
  // The trimmed complement is stored back, so it stays trimmed after this call.
  complemento_ = Trim(complemento_);
  if (!complemento_.empty()) {
    ValidarUF(complemento_);
    if (!UltimaMensagem.empty()) return;
  }
  // With a UF only its own rows count. Example: 01310100 lies in SP's 01000000..19999999, so it
  // passes alone or with "SP" and fails with "RJ".
  const bool achou = std::any_of(kFaixasCEP.begin(), kFaixasCEP.end(), [&](const FaixaCEP& f) {
    return (complemento_.empty() || f.uf == complemento_) && d >= f.de && d <= f.ate;
  });
  if (!achou)
    UltimaMensagem =
        complemento_.empty() ? "CEP inválido !" : "CEP inválido para " + complemento_ + " !";
}

void TFscValidador::ValidarCartao() {
  const std::string& d = DocumentoLimpo;
  if (!TextoNumerico(d)) {
    UltimaMensagem = "Cartão deve ter apenas Números";
    return;
  }
  // Luhn: the digit right before the check digit weighs 2, then 1, 2 ... leftwards, so cards of
  // every length (13, 15, 16, 19 digits) are judged alike.
  long long soma = 0;
  int peso = 2;
  // Starts at size - 2, the digit left of the check digit; a one-digit value skips the loop and
  // needs check digit 0.
  for (std::size_t i = d.size() - 1; i-- > 0;) {
    const int produto = ValorDigito(d[i]) * peso;
    soma += produto / 10 + produto % 10;
    // Switches the weight between 2 and 1.
    peso = 3 - peso;
  }
  // The outer % 10 maps a sum ending in 0 to digit 0 rather than 10.
  UltimoDigito = DigitoTexto(static_cast<int>((10 - soma % 10) % 10));
  if (d.back() != UltimoDigito.front())
    FalharDigito("Numero do Cartão Inválido.", ".. Dígito calculado: ");
}

// At least nine digits; only the ninth is checked, against modulo 11 with weights 2..9 over the
// first eight, and digits after it are not checked.
void TFscValidador::ValidarSuframa() {
  const std::string& d = DocumentoLimpo;
  if (d.size() <= 8 || !TextoNumerico(d)) {
    UltimaMensagem = "Código SUFRAMA deve ter no mínimo 9 dígitos. (Apenas números)";
    return;
  }
  UltimoDigito = DigitoTexto(CalcularModulo11(d.substr(0, 8), 9));
  if (d[8] != UltimoDigito.front()) FalharDigito("Número SUFRAMA inválido.", " Dígito calculado: ");
}

void TFscValidador::ValidarGTIN() {
  const std::string& d = DocumentoLimpo;
  if (!TextoNumerico(d)) {
    UltimaMensagem = "Código GTIN inválido, o código GTIN deve conter somente números.";
    return;
  }
  if (d.size() != 8 && d.size() != 12 && d.size() != 13 && d.size() != 14) {
    UltimaMensagem = "Código GTIN inválido, o código GTIN deve ter 8, 12, 13 ou 14 caracteres.";
    return;
  }
  // Every accepted length shares one rule through DigitoGTIN.
  UltimoDigito = DigitoGTIN(d.substr(0, d.size() - 1));
  if (d.back() != UltimoDigito.front())
    FalharDigito("Código GTIN inválido.", " Dígito calculado: ");
}

// The body is padded to 13 digits and weighed 3, 1, 3 ... from the left, so the digit next to the
// check digit always weighs 3. Example: 400638133393 pads to 0400638133393, sums to 89, and gives
// digit 1.
std::string TFscValidador::DigitoGTIN(const std::string& corpo) {
  const std::string d = ZerosEsquerda(corpo, 13);
  int soma = 0;
  for (std::size_t i = 0; i < d.size(); ++i) soma += ValorDigito(d[i]) * (i % 2 == 0 ? 3 : 1);
  return DigitoTexto((10 - soma % 10) % 10);
}

void TFscValidador::ValidarRenavam() {
  AjustarComZeros(11);
  const std::string& d = DocumentoLimpo;
  if (d.size() != 11 || !TextoNumerico(d)) {
    UltimaMensagem = "RENAVAM deve ter 11 dígitos. (Apenas números)";
    return;
  }
  static constexpr int kPesos[10] = {3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  int soma = 0;
  for (int i = 0; i < 10; ++i) soma += ValorDigito(d[i]) * kPesos[i];
  // Multiplying by 10 before taking the remainder gives the digit straight; remainder 10 becomes
  // 0.
  const int digito = (soma * 10) % 11;
  UltimoDigito = DigitoTexto(digito == 10 ? 0 : digito);
  if (d.back() != UltimoDigito.front()) FalharDigito("RENAVAM inválido.", ".. Dígito calculado: ");
}

void TFscValidador::ValidarEmail() {
  const std::string& e = documento_;
  if (e.empty()) {
    UltimaMensagem = "e-mail não pode ser vazio!";
    return;
  }
  if (TamanhoTexto(e) <= 7) {
    UltimaMensagem = "e-mail não pode conter menos do que 8 caracteres!";
    return;
  }
  const std::size_t arroba = e.find('@');
  auto valido = [&] {
    if (arroba == std::string::npos || e.find('@', arroba + 1) != std::string::npos) return false;
    if (e.find('.') == std::string::npos || e.find("..") != std::string::npos) return false;
    if (e.front() == '.' || e.front() == '@' || e.back() == '.' || e.back() == '@') return false;
    // '@' is neither first nor last here, so both neighbours exist.
    if (e[arroba + 1] == '.' || e[arroba - 1] == '.') return false;
    if (e.find('.', arroba + 1) == std::string::npos) return false;
    std::size_t pos = 0;
    while (pos < e.size())
      if (kProibidosEmail.find(Utf8Proximo(e, pos)) != std::u32string_view::npos) return false;
    return true;
  };
  if (!valido()) UltimaMensagem = "e-mail inválido!";
}

// Not padded with zeros: exactly eleven digits are required.
void TFscValidador::ValidarCNH() {
  const std::string& d = DocumentoLimpo;
  if (d.size() != 11 || !TextoNumerico(d)) {
    UltimaMensagem = "C.N.H. deve ter 11 dígitos. (Apenas números)";
    return;
  }
  if (TodosIguais(d)) {
    UltimaMensagem = "C.N.H. não deve conter números repetidos !";
    return;
  }
  int s1 = 0, s2 = 0;
  // The first sum weighs the nine digits 9..1 from the left, the second 1..9.
  for (int i = 1; i <= 9; ++i) {
    s1 += ValorDigito(d[i - 1]) * (10 - i);
    s2 += ValorDigito(d[i - 1]) * i;
  }
  const int r1 = s1 % 11;
  // When the first remainder is 10, the first digit becomes 0 and the second remainder drops by 2,
  // wrapping modulo 11; e.g. 0 becomes -2 and then 9.
  const int correcao = r1 == 10 ? -2 : 0;
  const int dv1 = r1 > 9 ? 0 : r1;
  int r2 = s2 % 11 + correcao;
  if (r2 < 0) r2 += 11;
  const int dv2 = r2 > 9 ? 0 : r2;
  if (ValorDigito(d[9]) != dv1 || ValorDigito(d[10]) != dv2) UltimaMensagem = "C.N.H. Inválida !!";
}

void TFscValidador::ValidarPrefixoGTIN() {
  ValidarGTIN();
  if (!UltimaMensagem.empty()) return;
  // The GTIN rule passed on the cleaned value, so the prefix is read from it too (a separator
  // in Documento must not turn a valid code into a bad prefix).
  const std::string d = ZerosEsquerda(DocumentoLimpo, 14);
  std::int64_t inicio = 0, prefixo = 0;
  // Six leading zeros after padding to 14 mark a GTIN-8, whose prefix starts at index 6; any other
  // code has its prefix right after the first digit.
  const bool ehGtin8 = LerInteiro(d.substr(0, 6), inicio) && inicio == 0;
  // Prefix 000 is a GS1 range like any other (the first row of the table, 000-139); a code of
  // zeros only carries no prefix at all.
  if (!LerInteiro(d.substr(ehGtin8 ? 6 : 1, 3), prefixo) || d == std::string(14, '0')) {
    UltimaMensagem = "Prefixo do código GTIN inválido!";
    return;
  }
  const bool conhecido =
      std::any_of(std::begin(kPrefixosGTIN), std::end(kPrefixosGTIN),
                  [&](const FaixaPrefixoGTIN& f) { return prefixo >= f.de && prefixo <= f.ate; });
  if (!conhecido)
    UltimaMensagem = "Prefixo \"" + InteiroParaTexto(prefixo) + "\" do GTIN \"" + documento_ +
                     "\" informado inválido";
}

// --- One-call checks
// ------------------------------------------------------------------------------

std::string ErroDeDocumento(TFscValTipoDocto tipo, const std::string& documento,
                            const std::string& complemento) {
  // Empty values are refused and failures never throw, so the result is the empty string only for
  // a valid value; an unknown type still throws.
  TFscValidador v;
  v.RaiseExcept = false;
  v.PermiteVazio = false;
  v.TipoDocto = tipo;
  v.SetDocumento(documento);
  v.SetComplemento(complemento);
  v.Validar();
  return v.UltimaMensagem;
}

std::string ErroDeCPF(const std::string& cpf) {
  return ErroDeDocumento(TFscValTipoDocto::docCPF, cpf);
}
std::string ErroDeCNPJ(const std::string& cnpj) {
  return ErroDeDocumento(TFscValTipoDocto::docCNPJ, cnpj);
}
std::string ErroDeGTIN(const std::string& gtin) {
  return ErroDeDocumento(TFscValTipoDocto::docGTIN, gtin);
}
std::string ErroDePrefixoGTIN(const std::string& gtin) {
  return ErroDeDocumento(TFscValTipoDocto::docPrefixoGTIN, gtin);
}
std::string ErroDeIE(const std::string& ie, const std::string& uf) {
  return ErroDeDocumento(TFscValTipoDocto::docInscEst, ie, uf);
}

// Any weight range may be passed, descending included; the mod-11 branch keeps the result a single
// digit 0..9.
std::string DigitoModulo11(const std::string& digitos, int pesoInicial, int pesoFinal) {
  TFscCalcDigito calc;
  calc.PesoInicial = pesoInicial;
  calc.PesoFinal = pesoFinal;
  calc.PesoAtual = 0;
  calc.Formula = TFormulaDigito::fdModulo11;
  calc.Texto = digitos;
  calc.Calcular();
  return InteiroParaTexto(calc.Digito);
}

// Each character weighs its code minus '0', so digits count their value and letters count more
// ('A' is 17); weights cycle 2..9 from the right.
int DigitoModulo11Ascii(std::string_view texto) {
  int soma = 0;
  int peso = 2;
  for (auto it = texto.rbegin(); it != texto.rend(); ++it) {
    soma += (static_cast<unsigned char>(*it) - '0') * peso;
    peso = peso == 9 ? 2 : peso + 1;
  }
  const int resto = soma % 11;
  return resto < 2 ? 0 : 11 - resto;
}

// The second digit is computed over the body followed by the first digit, and only the two digits
// are returned.
std::string DigitosVerificadoresCNPJ(std::string_view corpo) {
  std::string r(corpo);
  r += static_cast<char>('0' + DigitoModulo11Ascii(r));
  r += static_cast<char>('0' + DigitoModulo11Ascii(r));
  return r.substr(corpo.size());
}

std::string CNPJCPFSemMascara(std::string_view valor) { return ApenasAlfanumericos(valor); }

// Gives the first eight characters only for a value of exactly fourteen after unmasking; anything
// else is empty.
std::string BaseDoCNPJ(std::string_view cnpj) {
  const std::string c = CNPJCPFSemMascara(cnpj);
  return c.size() == 14 ? c.substr(0, 8) : std::string();
}

// Needs fourteen characters, two trailing digits and twelve digits or capitals with at least one
// capital, so an all-digit CNPJ gives false.
bool FormaDeCNPJAlfanumerico(std::string_view cnpj) {
  if (cnpj.size() != 14 || !TextoNumerico(cnpj.substr(12))) return false;
  bool letra = false;
  for (const char c : cnpj.substr(0, 12)) {
    if (c >= 'A' && c <= 'Z')
      letra = true;
    else if (c < '0' || c > '9')
      return false;
  }
  return letra;
}

// --- Masks --------------------------------------------------------------------------------------

std::string PreencherMascara(const std::string& valor, const std::string& mascara) {
  const auto caracteres = Caracteres(valor);
  auto proximo = caracteres.rbegin();
  std::vector<std::string_view> saida;
  const auto modelo = Caracteres(mascara);
  for (auto it = modelo.rbegin(); it != modelo.rend(); ++it) {
    if (*it == "*")
      saida.push_back(proximo != caracteres.rend() ? *proximo++ : std::string_view("0"));
    else
      saida.push_back(*it);
  }
  std::string r;
  for (auto it = saida.rbegin(); it != saida.rend(); ++it) r += *it;
  return r;
}

std::string MascararCPF(const std::string& cpf) {
  // PreencherMascara keeps only the rightmost eleven digits of a longer value.
  return PreencherMascara(ZerosEsquerda(ApenasDigitos(cpf), 11), "***.***.***-**");
}

namespace {

// What a CNPJ mask is filled with: a CNPJ with letters as it stands, anything else its digits.
std::string CaracteresParaMascara(const std::string& doc) {
  std::string d = CNPJCPFSemMascara(doc);
  // Example: "12.ABC.345/01DE-35" keeps its 14 letters and digits; a text whose unmasked form is
  // neither 14 long nor all digits falls back to its digits.
  return d.size() == 14 || TextoNumerico(d) ? d : ApenasDigitos(doc);
}

}  // namespace

std::string MascararCNPJ(const std::string& cnpj) {
  return PreencherMascara(ZerosEsquerda(CaracteresParaMascara(cnpj), 14), "**.***.***/****-**");
}

std::string MascararCNPJouCPF(const std::string& doc) {
  const std::string d = CaracteresParaMascara(doc);
  if (d.empty()) return "";
  // Only exactly fourteen characters get the CNPJ mask; any other length is treated as a CPF.
  return d.size() == 14 ? MascararCNPJ(d) : MascararCPF(d);
}

std::string MascararCEP(const std::string& cep) {
  std::string d = ApenasDigitos(cep);
  // Up to five digits count as the prefix plus "000": "1310" becomes "01310-000". Longer values
  // are padded to eight and only their first eight digits are shown.
  if (d.size() <= 5)
    d = ZerosEsquerda(d, 5) + "000";
  else
    d = ZerosEsquerda(d, 8);
  return d.substr(0, 5) + "-" + d.substr(5, 3);
}

std::string MascararCEPNumero(std::int64_t cep) { return MascararCEP(InteiroParaTexto(cep)); }

std::string MascararFone(const std::string& fone, const std::string& dddPadrao) {
  std::string d = ApenasDigitos(fone);
  // The leading zero is noted before stripping, because it decides the "****-***-****" form below.
  const bool comecaComZero = !d.empty() && d.front() == '0';
  d = RemoverZerosIniciais(d);
  if (d.empty() || d == "0") return "";
  // Up to nine digits get the first two characters of dddPadrao in front when it is given.
  if (d.size() <= 9 && !dddPadrao.empty()) d = Utf8Trecho(dddPadrao, 0, 2) + d;
  // Past twelve digits, zeros after the first two, the country code, are removed.
  if (d.size() > 12) d = d.substr(0, 2) + RemoverZerosIniciais(d.substr(2));

  const int n = TamanhoTexto(d);
  std::string mascara;
  if (n <= 8)
    mascara = "****-****";
  else if (n == 9)
    mascara = "*****-****";
  else if (n == 10)
    mascara = (comecaComZero && d.compare(1, 2, "00") == 0) ? "****-***-****" : "(**)****-****";
  else if (n == 11)
    mascara = "(**)*****-****";
  else if (n == 12)
    mascara = "+**(**)****-****";
  else
    mascara = "+**(**)*****-****";
  return PreencherMascara(d, mascara);
}

// The UF is compared upper-cased; PE, RN, RO, SP and TO choose between masks by the value's length
// or first character. An unknown UF gets one '*' per character, which shows the value unchanged.
std::string ModeloMascaraIE(const std::string& ie, const std::string& uf) {
  const std::string u = MaiusculasAscii(uf);
  const int n = TamanhoTexto(ie);
  auto em = [&](std::initializer_list<std::string_view> ufs) {
    return std::find(ufs.begin(), ufs.end(), u) != ufs.end();
  };
  if (u == "AC") return "**.***.***/***-**";
  if (em({"AL", "AP", "ES", "MA", "PI"})) return "*********";
  if (em({"AM", "GO", "MS", "SE"})) return "**.***.***-*";
  if (u == "BA") return "*******-**";
  if (em({"CE", "RR", "PB"})) return "********-*";
  if (u == "DF") return "***********-**";
  if (u == "MT") return "**********-*";
  if (u == "MG") return "***.***.***/****";
  if (u == "PA") return "**-******-*";
  if (u == "PR") return "***.*****-**";
  if (u == "PE") return n > 9 ? "**.*.***.*******-*" : "*******-**";
  if (u == "RJ") return "**.***.**-*";
  if (u == "RN") return n > 9 ? "**.*.***.***-*" : "**.***.***-*";
  if (u == "RS") return "***/*******";
  if (u == "RO") return n > 13 ? "*************-*" : "***.*****-*";
  if (u == "SC") return "***.***.***";
  if (u == "SP") return (n >= 2 && ie.front() == 'P') ? "*-********.*/***" : "***.***.***.***";
  if (u == "TO") return n == 11 ? "**.**.******-*" : "**.***.***-*";
  return std::string(static_cast<std::size_t>(n), '*');
}

std::string MascararIE(const std::string& ie, const std::string& uf) {
  // "ISENTO", in any case and with surrounding blanks, is returned exactly as given.
  if (MaiusculasAscii(Trim(ie)) == "ISENTO") return ie;
  // The mask is chosen on the registration's own characters, so a value that already carries
  // punctuation gets the same mask as the bare one.
  const std::string limpo = ApenasAlfanumericos(ie);
  return PreencherMascara(limpo, ModeloMascaraIE(limpo, uf));
}

}  // namespace fiscorra::core
