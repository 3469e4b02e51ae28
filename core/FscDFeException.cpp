#include "core/FscDFeException.h"

namespace fiscorra::core {

// Literal texts are already this program's text, so the native conversion changes nothing.
EFscDFeException::EFscDFeException(const std::string& mensagem) : Exception(mensagem) {}

}  // namespace fiscorra::core
