/*
 * Builds the bytes of a one-sheet workbook in two layers. Globais writes the workbook-level
 * records and leaves a four-byte hole for the sheet's offset, and Planilha writes the sheet's
 * records. GerarPlanilhaXLS fills that hole once the length of the globals is known, then Composto
 * wraps the whole record stream as the only stream of a compound file. Every record is a 16-bit
 * type, a 16-bit length and its data, all little-endian through the U8/U16/U32/F64 helpers. The XF
 * records must stay in their order in Globais, because kXfGeral, kXfDataHora and kXfMoeda are
 * their positions.
 */
#include "app/PlanilhaXLS.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/FscDFeException.h"
#include "core/FscUtil.h"
#include "core/Texto.h"

namespace fiscorra::app {

namespace {

constexpr std::uint32_t kFimCadeia = 0xFFFFFFFE;
constexpr std::uint32_t kLivre = 0xFFFFFFFF;
constexpr std::uint32_t kSetorFAT = 0xFFFFFFFD;
constexpr std::size_t kSetor = 512;
// Composto pads the stream up to this size so it sits in regular 512-byte sectors and no mini
// stream is written; the same value goes into the header as the cutoff.
constexpr std::size_t kMinimoFluxo = 4096;  // below this a stream would go to the mini stream

// Cell formats: XF 15 general, 16 date-time, 17 money.
constexpr std::uint16_t kXfGeral = 15, kXfDataHora = 16, kXfMoeda = 17;

void U8(std::string& s, unsigned v) { s.push_back(static_cast<char>(v & 0xFF)); }
// Low byte first: U16(s, 0x1234) appends 0x34 then 0x12, and U32 writes its low half first in the
// same way.
void U16(std::string& s, unsigned v) { U8(s, v); U8(s, v >> 8); }
void U32(std::string& s, std::uint32_t v) { U16(s, v & 0xFFFF); U16(s, v >> 16); }
// The double's bit pattern is written low word first, so its eight bytes are little-endian like
// every other field.
void F64(std::string& s, double d) {
  const auto b = std::bit_cast<std::uint64_t>(d);
  U32(s, static_cast<std::uint32_t>(b));
  U32(s, static_cast<std::uint32_t>(b >> 32));
}

// Text that is not valid UTF-8 is read as CP1252 first. The result has at most maximo UTF-16
// units, and a character is never split: with maximo 255, a text of 254 units followed by a
// character above U+FFFF stops at 254 and drops the rest.
std::u16string Utf16(const std::string& utf8, std::size_t maximo) {
  std::u16string r;
  const std::string t = core::Utf8Valido(utf8) ? utf8 : core::Cp1252ParaUtf8(utf8);
  std::size_t p = 0;
  while (p < t.size()) {
    char32_t cp = core::Utf8Proximo(t, p);
    if (cp >= 0x10000) {
      if (r.size() + 2 > maximo) break;
      cp -= 0x10000;
      r.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      r.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      if (r.size() + 1 > maximo) break;
      r.push_back(static_cast<char16_t>(cp));
    }
  }
  return r;
}

// Writes only the units, two bytes each; every caller writes the count and the byte before them
// itself.
void Caracteres(std::string& s, const std::u16string& t) {
  for (char16_t c : t) U16(s, c);
}

// The length field is 16 bits, so data must stay under 65536 bytes. A text cell reaches at most
// 2+2+2+2+1+510 = 519 bytes.
void Registro(std::string& s, unsigned tipo, const std::string& dados) {
  U16(s, tipo);
  U16(s, static_cast<unsigned>(dados.size()));
  s += dados;
}

// The globals and the sheet open with this same record; only tipo differs (0x0005 in Globais,
// 0x0010 in Planilha).
std::string Bof(unsigned tipo) {
  std::string d;
  U16(d, 0x0600);
  U16(d, tipo);
  U16(d, 0x0DBB);
  U16(d, 0x07CC);
  U32(d, 0);
  U32(d, 0x06);
  return d;
}

std::string Fonte() {
  std::string d;
  U16(d, 200);     // 10 points
  U16(d, 0);       // no attributes
  U16(d, 0x7FFF);  // automatic colour
  U16(d, 400);     // normal weight
  U16(d, 0);
  U8(d, 0);
  U8(d, 0);
  U8(d, 0);
  U8(d, 0);
  const std::u16string nome = u"Arial";
  U8(d, static_cast<unsigned>(nome.size()));
  U8(d, 1);
  Caracteres(d, nome);
  return d;
}

std::string Formato(unsigned indice, const std::u16string& mascara) {
  std::string d;
  U16(d, indice);
  U16(d, static_cast<unsigned>(mascara.size()));
  U8(d, 1);
  Caracteres(d, mascara);
  return d;
}

// With estilo set this builds one of the 15 style XFs; without it, it builds the cell XFs at
// indexes 15 to 17, whose formats 0, 164 and 165 match the FORMAT records written before them.
std::string Xf(unsigned formato, bool estilo) {
  std::string d;
  U16(d, 0);
  U16(d, formato);
  U16(d, estilo ? 0xFFF5 : 0x0001);
  U8(d, 0x20);
  U8(d, 0);
  U8(d, 0);
  U8(d, estilo ? 0 : (formato ? 0x04 : 0));
  U32(d, 0);
  U32(d, 0);
  U16(d, 0x20C0);
  return d;
}

std::string Globais(const std::u16string& nomePlanilha, std::size_t& posicaoBoundSheet) {
  std::string s;
  Registro(s, 0x0809, Bof(0x0005));
  { std::string d; U16(d, 1200); Registro(s, 0x0042, d); }  // UTF-16 text
  {
    std::string d;
    U16(d, 0); U16(d, 0); U16(d, 0x3000); U16(d, 0x2000); U16(d, 0x38);
    U16(d, 0); U16(d, 0); U16(d, 1); U16(d, 0x258);
    Registro(s, 0x003D, d);
  }
  for (int i = 0; i < 5; ++i) Registro(s, 0x0031, Fonte());
  Registro(s, 0x041E, Formato(164, u"dd/mm/yyyy hh:mm:ss"));
  Registro(s, 0x041E, Formato(165, u"\"R$\" #,##0.00"));
  for (int i = 0; i < 15; ++i) Registro(s, 0x00E0, Xf(0, true));
  Registro(s, 0x00E0, Xf(0, false));
  Registro(s, 0x00E0, Xf(164, false));
  Registro(s, 0x00E0, Xf(165, false));
  { std::string d; U16(d, 0x8000); U8(d, 0); U8(d, 0xFF); Registro(s, 0x0293, d); }
  // A record header takes 4 bytes, so this is the first data byte of the record written next. That
  // is where the sheet's offset is filled in later.
  posicaoBoundSheet = s.size() + 4;
  {
    std::string d;
    U32(d, 0);  // sheet offset, filled in later
    U8(d, 0);
    U8(d, 0);
    U8(d, static_cast<unsigned>(nomePlanilha.size()));
    U8(d, 1);
    Caracteres(d, nomePlanilha);
    Registro(s, 0x0085, d);
  }
  Registro(s, 0x000A, {});
  return s;
}

// Rejects the sheet before writing anything when it passes 65536 rows or 256 columns. Empty
// (monostate) cells write no record.
std::string Planilha(const std::vector<TLinhaXLS>& linhas) {
  std::size_t colunas = 0;
  for (const auto& l : linhas) colunas = std::max(colunas, l.size());
  if (linhas.size() > 65536 || colunas > 256)
    throw core::Exception("Planilha excede o limite de 65536 linhas ou 256 colunas");
  std::string s;
  Registro(s, 0x0809, Bof(0x0010));
  {
    std::string d;
    U32(d, 0);
    U32(d, static_cast<std::uint32_t>(linhas.size()));
    U16(d, 0);
    U16(d, static_cast<unsigned>(colunas));
    U16(d, 0);
    Registro(s, 0x0200, d);
  }
  for (std::size_t r = 0; r < linhas.size(); ++r) {
    for (std::size_t c = 0; c < linhas[r].size(); ++c) {
      const TCelulaXLS& cel = linhas[r][c];
      if (std::holds_alternative<std::monostate>(cel)) continue;
      std::string d;
      U16(d, static_cast<unsigned>(r));
      U16(d, static_cast<unsigned>(c));
      if (const auto* t = std::get_if<std::string>(&cel)) {
        // Longer text is cut to 255 UTF-16 units without notice.
        const std::u16string u = Utf16(*t, 255);
        U16(d, kXfGeral);
        U16(d, static_cast<unsigned>(u.size()));
        U8(d, 1);
        Caracteres(d, u);
        Registro(s, 0x0204, d);
        continue;
      }
      if (const auto* n = std::get_if<double>(&cel)) {
        U16(d, kXfGeral);
        F64(d, *n);
      } else if (const auto* dh = std::get_if<TDataHoraXLS>(&cel)) {
        U16(d, kXfDataHora);
        F64(d, dh->valor);
      } else {
        U16(d, kXfMoeda);
        F64(d, std::get<TMoedaXLS>(cel).valor);
      }
      Registro(s, 0x0203, d);
    }
  }
  {
    std::string d;
    U16(d, 0x06B6); U16(d, 0); U16(d, 0); U32(d, 0x40); U16(d, 0); U16(d, 0); U32(d, 0);
    Registro(s, 0x023E, d);
  }
  Registro(s, 0x000A, {});
  return s;
}

// Appends one 128-byte entry. The name is padded to 64 bytes, and its byte count includes the
// closing zero ("Workbook": (8 + 1) * 2 = 18). Both sibling links are kLivre, followed by the
// child link, the start sector and the size.
void EntradaDiretorio(std::string& s, const std::u16string& nome, unsigned tipo, std::uint32_t filho,
                      std::uint32_t inicio, std::uint32_t tamanho) {
  const std::size_t base = s.size();
  Caracteres(s, nome);
  s.resize(base + 64, '\0');
  U16(s, nome.empty() ? 0 : static_cast<unsigned>((nome.size() + 1) * 2));
  U8(s, tipo);
  U8(s, 1);  // black
  U32(s, kLivre);
  U32(s, kLivre);
  U32(s, filho);
  s.append(16 + 4 + 8 + 8, '\0');
  U32(s, inicio);
  U32(s, tamanho);
  U32(s, 0);
}

// One stream "Workbook" in a version 3 compound file: the stream's sectors, one directory
// sector, then the FAT sectors.
std::string Composto(std::string fluxo) {
  // tamanho is at least kMinimoFluxo and is the size stored in the directory; the stream itself is
  // padded to whole sectors.
  const std::size_t tamanho = std::max(fluxo.size(), kMinimoFluxo);
  fluxo.resize((tamanho + kSetor - 1) / kSetor * kSetor, '\0');
  const std::size_t setoresFluxo = fluxo.size() / kSetor;
  std::size_t setoresFat = 1;
  while ((setoresFluxo + 1 + setoresFat + 127) / 128 > setoresFat) ++setoresFat;
  // The header holds 109 FAT sector numbers and no further FAT list is written, so anything larger
  // is refused.
  if (setoresFat > 109) throw core::Exception("Planilha grande demais para o arquivo XLS");
  // Sectors are numbered after the 512-byte header: the stream sectors from 0, then the directory,
  // then the FAT.
  const std::size_t setorDir = setoresFluxo;

  std::string c;
  U32(c, 0xE011CFD0);
  U32(c, 0xE11AB1A1);
  c.append(16, '\0');
  U16(c, 0x003E);
  U16(c, 0x0003);
  U16(c, 0xFFFE);
  U16(c, 9);
  U16(c, 6);
  c.append(6, '\0');
  U32(c, 0);
  U32(c, static_cast<std::uint32_t>(setoresFat));
  U32(c, static_cast<std::uint32_t>(setorDir));
  U32(c, 0);
  U32(c, static_cast<std::uint32_t>(kMinimoFluxo));
  U32(c, kFimCadeia);
  U32(c, 0);
  U32(c, kFimCadeia);
  U32(c, 0);
  // Lists the FAT sectors that follow the directory and marks the unused header slots kLivre.
  for (std::size_t i = 0; i < 109; ++i)
    U32(c, i < setoresFat ? static_cast<std::uint32_t>(setorDir + 1 + i) : kLivre);

  c += fluxo;

  std::string dir;
  // The root's child 1 is the Workbook entry. The two empty entries fill the directory sector to 4
  // × 128 = 512 bytes.
  EntradaDiretorio(dir, u"Root Entry", 5, 1, kFimCadeia, 0);
  EntradaDiretorio(dir, u"Workbook", 2, kLivre, 0, static_cast<std::uint32_t>(tamanho));
  EntradaDiretorio(dir, u"", 0, kLivre, 0, 0);
  EntradaDiretorio(dir, u"", 0, kLivre, 0, 0);
  c += dir;

  std::string fat;
  // Chains the stream: sector i points to i + 1, and the last one ends the chain. For 8 sectors
  // that gives entries 1 to 7, then kFimCadeia.
  for (std::size_t i = 0; i < setoresFluxo; ++i)
    U32(fat, i + 1 < setoresFluxo ? static_cast<std::uint32_t>(i + 1) : kFimCadeia);
  U32(fat, kFimCadeia);  // directory
  for (std::size_t i = 0; i < setoresFat; ++i) U32(fat, kSetorFAT);
  while (fat.size() < setoresFat * kSetor) U32(fat, kLivre);
  c += fat;
  return c;
}

}  // namespace

std::string GerarPlanilhaXLS(const std::string& nomePlanilha, const std::vector<TLinhaXLS>& linhas) {
  // An empty name becomes "Planilha1", and names are cut to 31 units.
  std::u16string nome = Utf16(nomePlanilha.empty() ? std::string("Planilha1") : nomePlanilha, 31);
  std::size_t posicao = 0;
  std::string fluxo = Globais(nome, posicao);
  const auto inicioPlanilha = static_cast<std::uint32_t>(fluxo.size());
  std::string p;
  U32(p, inicioPlanilha);
  // The offset counts from the start of the stream. It is known only after Globais has returned
  // its full length.
  std::memcpy(fluxo.data() + posicao, p.data(), 4);
  fluxo += Planilha(linhas);
  return Composto(std::move(fluxo));
}

void GravarPlanilhaXLS(const std::string& arquivo, const std::string& nomePlanilha,
                       const std::vector<TLinhaXLS>& linhas) {
  core::GravarArquivo(arquivo, GerarPlanilhaXLS(nomePlanilha, linhas));
}

}  // namespace fiscorra::app
