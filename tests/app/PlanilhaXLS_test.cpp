/*
 * Checks that GravarPlanilhaXLS writes a workbook that python3's xlrd reads back with the same
 * sheets, cells and cell types, and that GerarPlanilhaXLS throws when the input is too large.
 * LerComXlrd writes a Python script into the test's temporary folder, runs it on the workbook and
 * returns what it printed. Tests that read back skip themselves when xlrd cannot be imported.
 */
#include "app/PlanilhaXLS.h"

#include <gtest/gtest.h>

#include "core/DataHora.h"
#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "tests/support/TestSupport.h"

namespace fiscorra::test {
namespace {

using namespace fiscorra::app;

// True only when python3 can import xlrd.
bool TemXlrd() { return RunCommand("/usr/bin/python3 -c 'import xlrd'") == 0; }

std::string LerComXlrd(const TempDir& pasta, const std::string& arquivo) {
  const std::string script = (pasta / "ler.py").string();
  core::GravarArquivo(script,
                      "import sys, xlrd\n"
                      "b = xlrd.open_workbook(sys.argv[1])\n"
                      "s = b.sheet_by_index(0)\n"
                      "print(b.nsheets, s.name, s.nrows, s.ncols)\n"
                      "for r in list(range(min(s.nrows, 3))) + ([s.nrows - 1] if s.nrows > 3 else []):\n"
                      "  out = []\n"
                      "  for c in range(s.ncols):\n"
                      "    x = s.cell(r, c)\n"
                      "    if x.ctype == xlrd.XL_CELL_DATE:\n"
                      "      out.append('D' + xlrd.xldate_as_datetime(x.value, b.datemode).strftime('%d/%m/%Y %H:%M:%S'))\n"
                      "    elif x.ctype == xlrd.XL_CELL_EMPTY: out.append('-')\n"
                      "    else: out.append(repr(x.value))\n"
                      "  print('|'.join(out))\n");
  std::string saida;
  // A script that fails also fails the test, showing its output, but the output is still returned.
  EXPECT_EQ(RunCommand("/usr/bin/python3 " + script + " " + arquivo, &saida), 0) << saida;
  return saida;
}

TEST(PlanilhaXLS, PequenaComTextoUnicodeDatasEMoeda) {
  if (!TemXlrd()) GTEST_SKIP() << "python3-xlrd ausente";
  TempDir pasta;
  const std::string arquivo = (pasta / "p.xls").string();
  GravarPlanilhaXLS(arquivo, "Notas", {{std::string("Número"), std::string("Emissão"), std::string("Valor")},
                                       {1.0, TDataHoraXLS{core::CodificarDataHora(2019, 5, 10, 14, 30, 5)}, TMoedaXLS{1234.5}},
                                       {std::monostate{}, std::string("Ação & <x> \"€\" 😀"), 0.25}});
  // In the expected text, the monostate cell prints as '-', the currency cell as a plain number
  // and the date cell as a date-typed value.
  EXPECT_EQ(LerComXlrd(pasta, arquivo),
            "1 Notas 3 3\n"
            "'Número'|'Emissão'|'Valor'\n"
            "1.0|D10/05/2019 14:30:05|1234.5\n"
            "-|'Ação & <x> \"€\" 😀'|0.25\n");
}

TEST(PlanilhaXLS, MilharesDeLinhasOcupamVariosSetoresDeFat) {
  if (!TemXlrd()) GTEST_SKIP() << "python3-xlrd ausente";
  TempDir pasta;
  std::vector<TLinhaXLS> linhas;
  // Each row holds two cells, so the readback header reports 2 columns.
  for (int i = 0; i < 5000; ++i) linhas.push_back({static_cast<double>(i), std::string("linha ") + std::to_string(i)});
  const std::string arquivo = (pasta / "g.xls").string();
  GravarPlanilhaXLS(arquivo, "", linhas);
  EXPECT_GT(std::filesystem::file_size(arquivo), 128u * 512u);  // more than one FAT sector's reach
  const std::string saida = LerComXlrd(pasta, arquivo);
  // An empty sheet name is written as "Planilha1".
  EXPECT_EQ(saida.substr(0, saida.find('\n')), "1 Planilha1 5000 2");
  // With 5000 rows the script prints rows 0 to 2 and then row 4999, so this line is the last row.
  EXPECT_NE(saida.find("4999.0|'linha 4999'"), std::string::npos) << saida;
}

TEST(PlanilhaXLS, LimitesDoFormatoLevantamErro) {
  // Both the 65537 rows and the single row of 257 cells must make generation throw.
  std::vector<TLinhaXLS> muitas(65537, TLinhaXLS{1.0});
  EXPECT_THROW(GerarPlanilhaXLS("x", muitas), core::Exception);
  EXPECT_THROW(GerarPlanilhaXLS("x", {TLinhaXLS(257, 1.0)}), core::Exception);
}

}  // namespace
}  // namespace fiscorra::test
