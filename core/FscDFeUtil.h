#pragma once
// The 44-digit access key of the fiscal documents (building, checking, taking apart, display),
// the code checks the XML writers apply before they accept a value, and the SHA-1 of joined
// texts. Checks never raise: they answer with a Boolean (or a small integer).
//
// Access key layout: state code 2, year-month 4, CNPJ (or CPF zero-filled) 14, model 2,
// series 3, number 9, emission type 1, numeric code 8, check digit 1. The CNPJ may hold
// upper-case letters (a CNPJ with letters); every other position is a digit, and the check digit
// weighs each character as its ASCII code minus 48. Every key operation first takes the key's
// characters with CaracteresDaChave, so "NFe" followed by the key, or a key shown in blocks, is
// accepted wherever a key is.

#include <string>
#include <string_view>

#include "core/DataHora.h"

namespace fiscorra::core {

// --- Access key ----------------------------------------------------------------------------------

// The characters of a key within a text: from its first digit on, its letters and digits ("NFe"
// and separators dropped, letters of a CNPJ kept as they are).
std::string CaracteresDaChave(std::string_view texto);

// Builds the key. `codigoNumerico`: 0 or -1 draw a random code from 1 to 99999998, -2 writes
// "00000000", below -2 raises EFscDFeException "Código Numérico inválido, Chave não Gerada".
// Integers longer than their width keep their leftmost digits; the document (a CNPJ with
// letters kept as it is, else its digits) keeps its leftmost 14 characters.
std::string MontarChaveAcesso(int codigoUF, std::string_view documento, int serie,
                              TDateTime dataEmissao, int numero, int tipoEmissao,
                              int codigoNumerico, int modelo);
// The modulo-11 check digit of a key's first 43 characters (digits and upper-case letters, after
// CaracteresDaChave); false (and `digito` untouched) otherwise.
bool DigitoVerificadorChave(std::string_view texto, int& digito);
// 44 characters, all digits but the CNPJ's first twelve (which may be upper-case letters),
// right check digit, a known state code, a month 01..12 and a valid CNPJ (a valid CPF in
// positions 10-20 when the series is 920 to 969).
bool ChecarChaveAcesso(std::string_view chave);
std::string ModeloNaChave(std::string_view chave);  // empty for an invalid key
int UFNaChave(std::string_view chave);              // 0 when not numeric
int CodigoNumericoNaChave(std::string_view chave);  // 6 digits for model 59, else 8
int TipoEmissaoNaChave(std::string_view chave);     // 0 unless the key is a valid 55 or 65 key
int DigitoNaChave(std::string_view chave);          // the last digit; 0 without digits
// The key's characters in blocks of four joined by single blanks.
std::string MascararChaveAcesso(std::string_view chave);

// --- Code checks ---------------------------------------------------------------------------------

bool ChecarAnoMes(std::string_view anoMes);  // four digits, month 01..12
bool ChecarCodigoMunicipio(int codigo);      // 7-digit IBGE code with its check digit
// 1 listed country, 0 not listed but its check digit is right, -1 otherwise.
int ChecarCodigoPais(int codigo);
bool ChecarItemListaServico(int codigo);  // item 1.01 of the service list is 101
// Model 1 always; model 2 from layout 4.00.
bool ChecarModeloNFReferenciada(int modelo, double versao);
bool ChecarInscricaoSuframa(std::string_view inscricao);
// Import and export documents; years are compared with the computer's current year.
bool ChecarNumeroDIDigito(std::string_view numero);
bool ChecarNumeroDIAno(std::string_view numero);
bool ChecarNumeroRE(std::string_view numero);
bool ChecarNumeroDrawback(std::string_view numero);
bool ChecarNumeroRECOPI(std::string_view numero);
bool ChecarCodigoNVE(std::string_view codigo);  // two ASCII letters then four digits
bool ChecarTextoNumerico(std::string_view texto);
// Boolean faces of the validator's message functions.
bool ChecarCNPJ(const std::string& cnpj);
bool ChecarCPF(const std::string& cpf);
bool ChecarGTIN(const std::string& gtin);
bool ChecarPrefixoGTIN(const std::string& gtin);
bool ChecarIE(const std::string& ie, const std::string& sigla);

// --- Digest --------------------------------------------------------------------------------------

// The raw 20-byte SHA-1 digest of `a` followed by `b`.
std::string Sha1DeTextos(std::string_view a, std::string_view b);

}  // namespace fiscorra::core
