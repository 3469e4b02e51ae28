#pragma once
// Writer of a one-sheet Excel 97 workbook (BIFF8 in an OLE2 compound file): text, numbers,
// date-times and money cells, each column given a title row by the caller.

#include <string>
#include <variant>
#include <vector>

namespace fiscorra::app {

struct TDataHoraXLS { double valor = 0; };  // days since 1899-12-30
struct TMoedaXLS { double valor = 0; };

using TCelulaXLS = std::variant<std::monostate, std::string, double, TDataHoraXLS, TMoedaXLS>;
using TLinhaXLS = std::vector<TCelulaXLS>;

// The workbook's bytes. Raises core::Exception when it would need more than 109 FAT sectors
// (about 7 MB) or when the sheet exceeds 65536 rows or 256 columns.
std::string GerarPlanilhaXLS(const std::string& nomePlanilha, const std::vector<TLinhaXLS>& linhas);
void GravarPlanilhaXLS(const std::string& arquivo, const std::string& nomePlanilha,
                       const std::vector<TLinhaXLS>& linhas);

}  // namespace fiscorra::app
