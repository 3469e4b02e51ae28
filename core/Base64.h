#pragma once
// Base64 (RFC 4648, standard alphabet, with padding) for digests, signatures, certificates and
// compressed documents carried inside XML.

#include <string>
#include <string_view>

namespace fiscorra::core {

std::string CodificarBase64(std::string_view bytes);

// Decodes standard Base64; blanks and line breaks between the characters are skipped (PEM and
// XML wrap long values). False, with `bytes` cleared, for any other character, a misplaced
// "=" or a length that is not a whole number of groups.
bool DecodificarBase64(std::string_view texto, std::string& bytes);

}  // namespace fiscorra::core
