#pragma once
// Validation of Brazilian identifiers (CPF, CNPJ, state registration, PIS, CEP, GTIN ...), the
// weighted check-digit calculator behind most of them, the one-call message functions the rest
// of the system uses, and the display masks for phones, CPF, CNPJ, CEP and state registrations.
//
// Validators never raise for a bad value: they answer false and keep the message. Only a
// validator with RaiseExcept set raises (the general Exception carrying the message).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/FscBase.h"

namespace fiscorra::core {

enum class TFscValTipoDocto : std::uint8_t {
  docCPF,
  docCNPJ,
  docUF,
  docInscEst,
  docNumCheque,
  docPIS,
  docCEP,
  docCartaoCredito,
  docSuframa,
  docGTIN,
  docRenavam,
  docEmail,
  docCNH,
  docPrefixoGTIN
};

// Called with the message of every failed check.
using TFscValidadorMsg = std::function<void(const std::string& Mensagem)>;

enum class TFormulaDigito : std::uint8_t { fdModulo11, fdModulo11Alt, fdModulo10 };

// Weighted check digit over a text of digits, weighed from its last character to its first.
class TFscCalcDigito {
 public:
  int PesoInicial = 2;
  int PesoFinal = 9;  // may lie below PesoInicial: the weights then run downward
  int PesoAtual = 0;  // starting weight when it lies between PesoInicial and PesoFinal
  TFormulaDigito Formula = TFormulaDigito::fdModulo11;
  std::string Texto;
  int Digito = 0;
  std::int64_t Soma = 0;  // 64 bits: the text may be as long as any outside value
  int Resto = 0;

  // Fills Soma, Resto and Digito from Texto. A non-digit character counts as 0.
  void Calcular();
  // Weights 2 to 9, PesoAtual 0, fdModulo11.
  void Reiniciar();
};

class TFscValidador : public TFscComponent {
 public:
  explicit TFscValidador(TFscComponent* owner = nullptr);
  ~TFscValidador() override;

  std::string NomeDaClasse() const override { return "TFscValidador"; }

  // Characters removed from Documento before checking.
  std::string IgnorarChar = "./-";

  // The value to check. Changing it invalidates the last result ("Função Validar não foi
  // chamada") and recomputes DocumentoLimpo.
  const std::string& Documento() const { return documento_; }
  void SetDocumento(const std::string& valor);

  // Extra input: the state letters for docInscEst and docCEP.
  const std::string& Complemento() const { return complemento_; }
  void SetComplemento(const std::string& valor);

  std::string DocumentoLimpo;
  std::string UltimaMensagem;  // empty when the last check passed
  bool RaiseExcept = false;
  TFscValidadorMsg OnMsgErro;
  TFscValTipoDocto TipoDocto = TFscValTipoDocto::docCPF;
  bool PermiteVazio = false;
  // CPF, CNPJ, PIS, RENAVAM and CEP are zero-filled on the left to their length first.
  bool AjustarTamanho = false;
  TFscCalcDigito CalculadoraDigito;
  // Failure messages of check-digit rules end with the computed digit.
  bool ExibeDigitoCorreto = false;
  std::string UltimoDigito;  // the check digit(s) computed by the last check

  // Checks DocumentoLimpo against the rule of TipoDocto. Raises only with RaiseExcept set, or
  // for a TipoDocto outside the enumeration.
  bool Validar();
  const std::string& MensagemErro() const { return UltimaMensagem; }

  // docEmail: the trimmed text; otherwise the text without the characters of IgnorarChar,
  // upper-cased (ASCII) and trimmed.
  std::string LimparDocumento(const std::string& texto) const;

  // GTIN check digit of the digits before it (zero-filled on the left to 13).
  static std::string DigitoGTIN(const std::string& corpo);

 private:
  void ValidarCPF();
  void ValidarCNPJ();
  void ValidarUF(const std::string& uf);
  void ExaminarIE();
  void ValidarCheque();
  void ValidarPIS();
  void ValidarCEP();
  void ValidarCartao();
  void ValidarSuframa();
  void ValidarGTIN();
  void ValidarRenavam();
  void ValidarEmail();
  void ValidarCNH();
  void ValidarPrefixoGTIN();

  // Zero-fills DocumentoLimpo on the left to `tamanho` when AjustarTamanho is set.
  void AjustarComZeros(int tamanho);
  // Computes with CalculadoraDigito (modulo 11 family) over `texto` and weights 2..pesoFinal.
  int CalcularModulo11(const std::string& texto, int pesoFinal,
                       TFormulaDigito formula = TFormulaDigito::fdModulo11);
  // `mensagem`, plus `sufixo` and UltimoDigito when ExibeDigitoCorreto is set.
  void FalharDigito(const std::string& mensagem, const std::string& sufixo);

  std::string documento_;
  std::string complemento_;
};

// --- One-call checks: empty text when valid, else the message ---------------------------------

// A temporary validator with RaiseExcept and PermiteVazio off (an empty value gives the
// "não pode ser vazio." message).
std::string ErroDeDocumento(TFscValTipoDocto tipo, const std::string& documento,
                            const std::string& complemento = "");
std::string ErroDeCPF(const std::string& cpf);
std::string ErroDeCNPJ(const std::string& cnpj);
std::string ErroDeGTIN(const std::string& gtin);
std::string ErroDePrefixoGTIN(const std::string& gtin);
std::string ErroDeIE(const std::string& ie, const std::string& uf);

// Modulo-11 check digit of `digitos` with weights from `pesoInicial` to `pesoFinal` (applied
// from the last digit), as a decimal text.
std::string DigitoModulo11(const std::string& digitos, int pesoInicial = 2, int pesoFinal = 9);

// Modulo-11 check digit with weights 2 to 9 from the last character, each character worth its
// ASCII code minus 48 (a digit its own value, "A" 17 ... "Z" 42); a remainder of 0 or 1 gives
// 0. For digits it is the classic CNPJ and access-key rule; it also covers the CNPJs with
// letters that the Federal Revenue issues and the access keys that carry them.
int DigitoModulo11Ascii(std::string_view texto);
// The two check digits of a CNPJ's first twelve characters (digits or capital letters), as
// text: the last two characters of the CNPJ.
std::string DigitosVerificadoresCNPJ(std::string_view corpo);

// The one way a CNPJ or CPF (as a user, a document, a certificate or an answer gives it) is
// taken apart: its letters and digits, kept as they stand and in their order; the mask (".",
// "/", "-", blanks) and any other character are dropped. A CNPJ with letters is never read as
// the shorter number its digits make, and letter case is left for the checks to judge (a
// lower-case letter is no CNPJ's). Digits-only (ApenasDigitos) serves only values that can
// hold nothing but digits.
std::string CNPJCPFSemMascara(std::string_view valor);
// The company's base: the first 8 characters (letters included) of a CNPJ of 14 characters
// once taken apart as above; empty for anything else (a CPF, an empty or malformed value).
// Two CNPJs of one company, head office and branches, share it.
std::string BaseDoCNPJ(std::string_view cnpj);
// True for 14 characters of which the first 12 are digits or upper-case ASCII letters, at least
// one a letter, and the last two digits: the form of a CNPJ with letters (check digits aside).
bool FormaDeCNPJAlfanumerico(std::string_view cnpj);

// --- Display masks ------------------------------------------------------------------------------

std::string MascararCPF(const std::string& cpf);        // 999.999.999-99
// 99.999.999/9999-99; a CNPJ with letters keeps them in place (12.ABC.345/01DE-35).
std::string MascararCNPJ(const std::string& cnpj);
std::string MascararCNPJouCPF(const std::string& doc);  // by the number of characters
std::string MascararCEP(const std::string& cep);        // 99999-999
std::string MascararCEPNumero(std::int64_t cep);
std::string MascararFone(const std::string& fone, const std::string& dddPadrao = "");
std::string ModeloMascaraIE(const std::string& ie, const std::string& uf);
std::string MascararIE(const std::string& ie, const std::string& uf);
// Every "*" of the mask, from right to left, takes the value's characters from its end; "*"
// left over take "0"; other mask characters are copied; surplus value characters are dropped.
std::string PreencherMascara(const std::string& valor, const std::string& mascara);

}  // namespace fiscorra::core
