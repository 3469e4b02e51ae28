/*
 * Parses a registration-query answer held in Leitor. The header fields come from the infCons
 * group, and each infCad group becomes one InfCad item, read through small typed reader lambdas.
 * Any exception during reading turns into a false result.
 */
#include "webservices/fcRetConsCad.h"

#include <exception>

#include "core/FscUtil.h"

namespace fiscorra::webservices {

using enum core::TTipoCampoXml;

namespace {

// A CNPJ or CPF as read: trimmed, and zero-filled on the left when shorter than its size.
std::string DocumentoCompleto(const std::string& valor, int tamanho) {
  std::string s = core::Trim(valor);
  // Example: the CPF "1234567890" has 10 characters, so with size 11 it becomes "01234567890". An
  // empty value stays empty, so a missing tag is not filled with zeros.
  if (!s.empty() && core::TamanhoTexto(s) < tamanho) s = core::CompletarEsquerda(s, tamanho, '0');
  return s;
}

}  // namespace

bool TRetConsCad::AnalisarRetorno() {
  try {
    // Reading restarts from group level 0 before the versao attribute is read.
    Leitor.RestaurarGrupo(0);
    versao = Leitor.LerAtributo("versao");
    // Without infCons the answer counts as failed, and no field other than versao has been set.
    if (Leitor.ExtrairGrupo(1, "infCons").empty()) return false;
    CNPJ = DocumentoCompleto(Leitor.LerCampo(ctTexto, "CNPJ").Texto(), 14);
    CPF = DocumentoCompleto(Leitor.LerCampo(ctTexto, "CPF").Texto(), 11);
    verAplic = Leitor.LerCampo(ctTexto, "verAplic").Texto();
    cStat = static_cast<int>(Leitor.LerCampo(ctInteiro, "cStat").Inteiro());
    xMotivo = Leitor.LerCampo(ctTexto, "xMotivo").Texto();
    UF = Leitor.LerCampo(ctTexto, "UF").Texto();
    IE = Leitor.LerCampo(ctTexto, "IE").Texto();
    dhCons = Leitor.LerCampo(ctDataHora, "dhCons").DataHora();
    cUF = static_cast<int>(Leitor.LerCampo(ctInteiro, "cUF").Inteiro());

    auto inteiro = [this](const char* tag) {
      return static_cast<int>(Leitor.LerCampo(ctInteiro, tag).Inteiro());
    };
    auto texto = [this](const char* tag) { return Leitor.LerCampo(ctTexto, tag).Texto(); };
    auto data = [this](const char* tag) { return Leitor.LerCampo(ctData, tag).DataHora(); };

    // n counts occurrences from 1, and the loop stops at the first n with no infCad group. Each
    // group's CNPJ and CPF also overwrite the header fields, so after the loop those fields hold
    // the last registration's values.
    for (int n = 1; !Leitor.ExtrairGrupo(2, "infCad", {}, n).empty(); ++n) {
      CNPJ = DocumentoCompleto(texto("CNPJ"), 14);
      CPF = DocumentoCompleto(texto("CPF"), 11);
      TInfCadCollectionItem& item = InfCad.NovoItem();
      item.CNPJ = CNPJ;
      item.CPF = CPF;
      item.IE = texto("IE");
      item.UF = texto("UF");
      item.cSit = inteiro("cSit");
      item.indCredNFe = inteiro("indCredNFe");
      item.indCredCTe = inteiro("indCredCTe");
      item.xNome = texto("xNome");
      item.xFant = texto("xFant");
      item.xRegApur = texto("xRegApur");
      item.CNAE = inteiro("CNAE");
      item.dIniAtiv = data("dIniAtiv");
      item.dUltSit = data("dUltSit");
      item.dBaixa = data("dBaixa");
      item.IEUnica = texto("IEUnica");
      item.IEAtual = texto("IEAtual");
      item.xLgr = texto("xLgr");
      item.nro = texto("nro");
      item.xCpl = texto("xCpl");
      item.xBairro = texto("xBairro");
      item.cMun = inteiro("cMun");
      item.xMun = texto("xMun");
      item.CEP = inteiro("CEP");
    }
    // An answer with no infCad still gets one empty item, so InfCad is never empty after a
    // successful read.
    if (InfCad.Count() == 0) InfCad.NovoItem();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace fiscorra::webservices
