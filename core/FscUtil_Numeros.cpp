// Numbers: rounding, comparison, reading and picture formatting; dates.

#include "core/FscDFeException.h"
#include "core/FscUtil.h"

namespace fiscorra::core {

namespace {
[[noreturn]] void NaoImplementado(const char* nome) {
  throw Exception(std::string(nome) + " não implementado");
}
}  // namespace

double ArredondarCasas(double, int) { NaoImplementado("ArredondarCasas"); }
std::int64_t TruncarSeguro(double) { NaoImplementado("TruncarSeguro"); }
int CompararComTolerancia(double, double, double) { NaoImplementado("CompararComTolerancia"); }
double TextoParaValor(std::string_view) { NaoImplementado("TextoParaValor"); }
double TextoParaValorOuPadrao(std::string_view, double) { NaoImplementado("TextoParaValorOuPadrao"); }
std::string ValorParaTexto(double, char, std::string_view) { NaoImplementado("ValorParaTexto"); }
std::string ValorParaTexto(Currency, char, std::string_view) { NaoImplementado("ValorParaTexto"); }
std::string MascaraDecimais(int, bool) { NaoImplementado("MascaraDecimais"); }
std::string FormatarNumeroBr(double, std::string_view) { NaoImplementado("FormatarNumeroBr"); }
std::string FormatarNumeroBr(Currency, std::string_view) { NaoImplementado("FormatarNumeroBr"); }
std::string FormatarDataHoraBr(TDateTime, std::string_view) { NaoImplementado("FormatarDataHoraBr"); }
std::string FormatarDataBr(TDateTime, std::string_view) { NaoImplementado("FormatarDataBr"); }
std::string DataHoraCompacta(TDateTime) { NaoImplementado("DataHoraCompacta"); }
TDateTime LerDataHoraCompacta(std::string_view) { NaoImplementado("LerDataHoraCompacta"); }

std::string DescompactarTexto(std::string_view) { NaoImplementado("DescompactarTexto"); }
std::string PastaAplicacao() { NaoImplementado("PastaAplicacao"); }
std::string PastaComBarra(std::string_view) { NaoImplementado("PastaComBarra"); }
void ListarArquivos(std::string_view, TStringList&, bool, int, int) { NaoImplementado("ListarArquivos"); }
bool ExisteArquivoMascara(std::string_view) { NaoImplementado("ExisteArquivoMascara"); }
void ApagarArquivos(std::string_view, bool) { NaoImplementado("ApagarArquivos"); }
void GravarTextoArquivo(std::string_view, std::string_view, bool, bool, bool) { NaoImplementado("GravarTextoArquivo"); }
void GravarArquivo(std::string_view, std::string_view) { NaoImplementado("GravarArquivo"); }
void AnotarLog(std::string_view, std::string_view, bool) noexcept {}
std::string TraduzirControles(std::string_view) { NaoImplementado("TraduzirControles"); }
std::string ExtrairConteudoTag(std::string_view, std::string_view, bool) { NaoImplementado("ExtrairConteudoTag"); }
std::string ExtrairPrimeiraTag(const std::vector<std::string>&, std::string_view, bool) { NaoImplementado("ExtrairPrimeiraTag"); }
std::string ExtrairConteudoTagSimples(std::string_view, std::string_view, bool) { NaoImplementado("ExtrairConteudoTagSimples"); }
std::string ConverterEntidadesXml(std::string_view, bool, bool) { NaoImplementado("ConverterEntidadesXml"); }
bool CabecalhoIndicaUTF8(std::string_view) { NaoImplementado("CabecalhoIndicaUTF8"); }
std::string GarantirXmlUTF8(std::string_view) { NaoImplementado("GarantirXmlUTF8"); }
std::string XmlParaTextoNativo(std::string_view) { NaoImplementado("XmlParaTextoNativo"); }
std::string LerCabecalhoXml(std::string_view) { NaoImplementado("LerCabecalhoXml"); }
std::string RemoverCabecalhoXml(std::string_view) { NaoImplementado("RemoverCabecalhoXml"); }
std::string AcrescentarCabecalhoXml(std::string_view, std::string_view) { NaoImplementado("AcrescentarCabecalhoXml"); }

}  // namespace fiscorra::core
