#pragma once
// Record layouts of the NF-e TXT format. With the writer's option GerarTXTSimultaneamente the
// generator renders the document a second time as pipe-separated records: each layout line
// names a record (the layout id of the XML group whose fields it holds, in angle brackets, then
// the record name) followed by one placeholder "|field¨" per field, which the generator's TXT
// mode fills while the XML is written.

#include <string>
#include <string_view>

namespace fiscorra::document {

// The layout for the versions "1.10", "2.00", "3.10" and "4.00" (exact texts): every line in
// capitals and followed by LF and CR. Any other version gives an empty text (no TXT rendition).
std::string MontarLayoutTXT(std::string_view versao);

// Appends `linha` in capitals (ASCII letters only), followed by LF and CR.
void AcrescentarLinhaLayout(std::string_view linha, std::string& layout);

}  // namespace fiscorra::document
