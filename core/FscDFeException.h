#pragma once
// Exception family of the system: the general exception (message only), the number-conversion
// error, and the exceptions of the fiscal-document code.

#include <exception>
#include <string>

namespace fiscorra::core {

// The general exception: carries a message text.
class Exception : public std::exception {
public:
  explicit Exception(std::string mensagem) : mensagem_(std::move(mensagem)) {}
  const std::string& Message() const noexcept { return mensagem_; }
  const char* what() const noexcept override { return mensagem_.c_str(); }

private:
  std::string mensagem_;
};

// The silent abort: ends an operation without a message; the GUI's message loop does not show it.
class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
};

// Raised when a text is not a number (or a date) where one is required.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// Exception of all fiscal-document code. Creating it with the message passes the text through
// the native-text conversion (the identity here); CreateDireto uses the text unchanged. Both
// exist because callers choose one or the other.
class EFscDFeException : public Exception {
public:
  explicit EFscDFeException(const std::string& mensagem);
  static EFscDFeException CreateDireto(const std::string& mensagem) {
    return EFscDFeException(mensagem, Direto{});
  }

protected:
  struct Direto {};
  EFscDFeException(const std::string& mensagem, Direto) : Exception(mensagem) {}
};

// A certificate without a usable private key.
class EFscDFeExceptionNoPrivateKey : public EFscDFeException {
public:
  using EFscDFeException::EFscDFeException;
};

// Exception of the NF-e component.
class EFscNFeException : public EFscDFeException {
public:
  using EFscDFeException::EFscDFeException;
};

}  // namespace fiscorra::core
