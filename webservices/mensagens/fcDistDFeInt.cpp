/*
 * Builds the distDFeInt distribution request and normalises NSU text for it. NSUValido and
 * NSUCom15Digitos work on the digits as text. MontarXML picks one of three query forms from the
 * fields, optionally wrapped in an outer element, and reports success as an empty alert list.
 */
#include "webservices/mensagens/fcDistDFeInt.h"

#include <utility>

#include "core/FscDFeUtil.h"
#include "core/fcAuxiliar.h"

namespace fiscorra::webservices {

using enum core::TTipoCampoXml;

bool NSUValido(const std::string& nsu) {
  // Rejects empty text and any non-digit. Leading zeros don't count toward the 15, so the nineteen
  // characters "0000000000000000123" pass with 3 significant digits, and an all-zero text passes
  // too.
  if (nsu.empty() || nsu.find_first_not_of("0123456789") != std::string::npos) return false;
  const std::size_t significativo = nsu.find_first_not_of('0');
  return significativo == std::string::npos || nsu.size() - significativo <= 15;
}

std::string NSUCom15Digitos(const std::string& nsu) {
  // Kept as its digits: an NSU has 15 of them, more than 32 (or 53) bits hold.
  if (!NSUValido(nsu)) return std::string(15, '0');
  const std::size_t significativo = nsu.find_first_not_of('0');
  // An all-zero NSU leaves no digits and pads to fifteen zeros; "123" becomes "000000000000123".
  const std::string digitos = significativo == std::string::npos ? "" : nsu.substr(significativo);
  return std::string(15 - digitos.size(), '0') + digitos;
}

TDistDFeInt::TDistDFeInt(std::string versao, bool comCUFAutor, std::string tagChave,
                         std::string grupoChave, std::string elementoExterno,
                         std::string atributoNamespace)
    : Versao(std::move(versao)),
      Namespace(std::move(atributoNamespace)),
      ElementoExterno(std::move(elementoExterno)),
      GrupoChave(std::move(grupoChave)),
      TagChave(std::move(tagChave)),
      ComCUFAutor(comCUFAutor) {}

bool TDistDFeInt::MontarXML() {
  Gerador.ArquivoFormatoXML.clear();
  // The outer element is opened and closed with the same text, and only when it is set.
  if (!ElementoExterno.empty()) Gerador.GerarGrupo(ElementoExterno);
  Gerador.GerarGrupo("distDFeInt " + Namespace + " versao=\"" +
                     core::EscaparAtributoXml(Versao) + "\"");
  Gerador.GerarCampo(ctTexto, "A03", "tpAmb", 1, 1, 1, core::TipoAmbienteParaStr(tpAmb),
                     "Identificação do Ambiente");
  if (ComCUFAutor)
    Gerador.GerarCampo(ctInteiro, "A04", "cUFAutor", 2, 2, 0, cUFAutor, "Sigla da UF");
  Gerador.GerarCNPJCPF("A05", "A06", CNPJCPF, 1, true);
  // NSU wins over chDFe, and chDFe over ultNSU; with all three empty, ultNSU's empty text is sent
  // as fifteen zeros in distNSU.
  if (!NSU.empty()) {
    Gerador.GerarGrupo("consNSU");
    Gerador.GerarCampo(ctTexto, "A10", "NSU", 1, 15, 1, NSUCom15Digitos(NSU), "NSU específico");
    Gerador.GerarGrupo("/consNSU");
  } else if (!chDFe.empty()) {
    Gerador.GerarGrupo(GrupoChave);
    Gerador.GerarCampo(ctTexto, "A12", TagChave, 44, 44, 1, chDFe, "Chave do DFe");
    // The key is checked beyond its length, and a failure adds an alert that makes MontarXML
    // return false.
    if (!core::ChecarChaveAcesso(chDFe))
      Gerador.RegistrarAlerta("A12", TagChave, "Chave do DFe", "Chave do DFe inválida");
    Gerador.GerarGrupo("/" + GrupoChave);
  } else {
    Gerador.GerarGrupo("distNSU");
    Gerador.GerarCampo(ctTexto, "A08", "ultNSU", 1, 15, 1, NSUCom15Digitos(ultNSU),
                       "Último NSU recebido pela Empresa");
    Gerador.GerarGrupo("/distNSU");
  }
  Gerador.GerarGrupo("/distDFeInt");
  if (!ElementoExterno.empty()) Gerador.GerarGrupo("/" + ElementoExterno);
  return Gerador.ListaDeAlertas.Count() == 0;
}

}  // namespace fiscorra::webservices
