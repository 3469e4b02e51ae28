#pragma once
// A throw-away certificate with its key as a PFX file, made by the openssl command, naming its
// holder as ICP-Brasil certificates do: in the subject's common name "NAME:number", or only in
// the subject alternative name's otherName (2.16.76.1.3.3 for a company's CNPJ, 2.16.76.1.3.1
// for a person's data with the CPF).

#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/TestSupport.h"

namespace fiscorra::test {

inline constexpr const char* kSenhaPfxTeste = "1234";

// Writes <nome>.pem and <nome>.pfx (password kSenhaPfxTeste) in `pasta`, on the key chave.pem
// of that folder (made at the first call), and returns the PFX's content. `san` is the value of
// subjectAltName (empty for none); `serie` the serial number in hexadecimal (empty: random).
// Raises with the tool's output when openssl fails; callers check FSC_REQUIRE_TOOL("openssl").
inline std::string PfxDeTeste(const std::filesystem::path& pasta, const std::string& nome,
                              const std::string& subject, const std::string& san = {},
                              const std::string& serie = {}) {
  std::string saida;
  const std::string comando =
      "cd " + Aspas(pasta.string()) +
      " && { [ -f chave.pem ] || openssl genrsa -out chave.pem 2048; }"
      " && openssl req -x509 -new -key chave.pem -days 30 -subj " + Aspas(subject) +
      (san.empty() ? "" : " -addext " + Aspas("subjectAltName=" + san)) +
      (serie.empty() ? "" : " -set_serial 0x" + serie) + " -out " + Aspas(nome + ".pem") +
      " && openssl pkcs12 -export -in " + Aspas(nome + ".pem") + " -inkey chave.pem -out " +
      Aspas(nome + ".pfx") + " -passout pass:" + kSenhaPfxTeste;
  if (RunCommand(comando, &saida) != 0) throw std::runtime_error("openssl: " + saida);
  return LerArquivo(pasta / (nome + ".pfx"));
}

}  // namespace fiscorra::test
