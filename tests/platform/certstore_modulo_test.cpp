// Loading the PKCS#11 module without one configured: the candidates that are not installed are
// passed over without a word on stderr (the program prints nothing on every start). Its own
// test program, since the module is loaded once per process.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/wincompat/certstore.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace fiscorra;

TEST(ModuloPkcs11, CandidatoAusenteNaoEscreveNoStderr) {
  unsetenv("FSC_PKCS11_MODULE");
  test::TempDir dir;
  const std::string arquivo = (dir.path() / "stderr.txt").string();
  const int salvo = dup(2);
  const int fd = open(arquivo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(salvo, 0);
  ASSERT_GE(fd, 0);
  dup2(fd, 2);
  close(fd);
  platform::CertificadosDosTokens();
  dup2(salvo, 2);
  close(salvo);
  const std::string saida = test::LerArquivo(arquivo);
  EXPECT_EQ(saida.find("cannot open shared object"), std::string::npos) << saida;
  EXPECT_EQ(saida.find("p11-kit-proxy"), std::string::npos) << saida;
}

}  // namespace
