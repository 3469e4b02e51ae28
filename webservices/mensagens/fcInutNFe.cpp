/*
 * Builds the inutNFe request that asks SEFAZ to void a range of NF-e numbers. MontarXML clears the
 * generator's output, derives the ID from the issuer data, then writes each field in layout order,
 * registering an alert beside any value it judges invalid while still writing it. The signature
 * block is appended only when signature.URI is set. The justification is cleaned once by
 * JustificativaEscrita, and TamanhoJustificativaEscrita measures that same text.
 */
#include "webservices/mensagens/fcInutNFe.h"

#include "core/FscDFeUtil.h"
#include "core/FscUtil.h"
#include "core/FscValidador.h"
#include "core/Texto.h"
#include "core/fcAuxiliar.h"

namespace fiscorra::webservices {

using enum core::TTipoCampoXml;

namespace {
constexpr const char* kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";
}

bool TinutNFe::MontarXML() {
  Gerador.ArquivoFormatoXML.clear();
  // A four-digit year such as 2024 becomes 24; a two-digit 24 is left as it is.
  if (ano > 2000) ano -= 2000;
  // The issuer as it stands: a CNPJ with letters is never written as the number its digits make.
  const std::string cnpj = core::CNPJCPFSemMascara(core::Trim(CNPJ));

  // "ID" plus cUF(2), the last two digits of the year padded to four (24 gives "0024", then "24"),
  // the CNPJ(14), modelo(2), serie(3), nNFIni(9) and nNFFin(9): 43 characters when every part fits
  // its width.
  ID = "ID" + core::Int64ComZeros(cUF, 2) + core::Int64ComZeros(ano, 4).substr(2, 2) +
       core::ZerosEsquerda(cnpj, 14) + core::Int64ComZeros(modelo, 2) +
       core::Int64ComZeros(serie, 3) + core::Int64ComZeros(nNFIni, 9) +
       core::Int64ComZeros(nNFFin, 9);
  if (core::TamanhoTexto(ID) < 43)
    Gerador.RegistrarAlerta("DP04", "ID", "", "ID de inutilização inválido");

  Gerador.GerarGrupo(std::string("inutNFe xmlns=\"") + kNamespaceNFe + "\" versao=\"" +
                     core::EscaparAtributoXml(Versao) + "\"");
  Gerador.GerarGrupo("infInut Id=\"" + core::EscaparAtributoXml(ID) + "\"");
  Gerador.GerarCampo(ctTexto, "DP05", "tpAmb", 1, 1, 1, core::TipoAmbienteParaStr(tpAmb),
                     "Identificação do Ambiente");
  Gerador.GerarCampo(ctTexto, "DP06", "xServ", 10, 10, 1, "INUTILIZAR", "Descrição do serviço");
  Gerador.GerarCampo(ctInteiro, "DP07", "cUF", 2, 2, 1, cUF,
                     "Código do UF (Unidade da Federação)");
  if (!core::ChecarCodigoUF(cUF)) Gerador.RegistrarAlerta("DP07", "cUF", "", "Conteúdo inválido");
  Gerador.GerarCampo(ctInteiro, "DP08", "ano", 2, 2, 1, ano, "Ano");
  // A CNPJ with letters takes its own writer; an empty or all-digit one is written as the plain
  // field and checked.
  if (!cnpj.empty() && !core::TextoNumerico(cnpj)) {
    Gerador.GerarCNPJComLetras("DP09", cnpj, 1, "CNPJ(MF)");
  } else {
    Gerador.GerarCampo(ctTexto, "DP09", "CNPJ", 14, 14, 1, cnpj, "CNPJ(MF)");
    if (!core::ChecarCNPJ(cnpj)) Gerador.RegistrarAlerta("DP09", "CNPJ", "", "Conteúdo inválido");
  }
  Gerador.GerarCampo(ctInteiro, "DP10", "mod", 2, 2, 1, modelo, "Modelo");
  Gerador.GerarCampo(ctInteiro, "DP11", "serie", 1, 3, 1, serie, "Série do Documento Fiscal");
  Gerador.GerarCampo(ctInteiro, "DP12", "nNFIni", 1, 9, 1, nNFIni, "Numero inicial");
  Gerador.GerarCampo(ctInteiro, "DP13", "nNFFin", 1, 9, 1, nNFFin, "Numero final");
  if (nNFFin < nNFIni)
    Gerador.RegistrarAlerta("DP13", "nNFFin", "",
                            "O numero final não pode ser menor que o inicial");
  // The text is cleaned here (accents, blanks, line breaks as ";"), so the generator writes it
  // as it stands.
  Gerador.GerarCampo(ctTexto, "CP14", "xJust", 15, 255, 1, JustificativaEscrita(),
                     "Justificativa", false);
  Gerador.GerarGrupo("/infInut");
  if (!signature.URI.empty()) {
    // The indent option is copied so the signature block is laid out like the surrounding XML.
    signature.Gerador.Opcoes.IdentarXML = Gerador.Opcoes.IdentarXML;
    signature.GerarBloco();
    Gerador.IncluirTexto(signature.Gerador.ArquivoFormatoXML);
  }
  Gerador.GerarGrupo("/inutNFe");
  // Alerts never stop the writing, so the XML is complete even when this returns false.
  return Gerador.ListaDeAlertas.Count() == 0;
}

std::string TinutNFe::JustificativaEscrita() const {
  return core::LimparTextoParaXml(Gerador.Opcoes.RetirarEspacos, xJust,
                                  Gerador.Opcoes.RetirarAcentos, true, ";");
}

std::size_t TinutNFe::TamanhoJustificativaEscrita() const {
  // References are decoded so that "&amp;" counts as one character.
  return static_cast<std::size_t>(
      core::TamanhoTexto(core::DesfazerEntidadesXml(JustificativaEscrita())));
}

}  // namespace fiscorra::webservices
