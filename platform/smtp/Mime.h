#pragma once
// MIME composition of an Internet message (RFC 5322, 2045-2047, 2231): a header, a tree of
// parts, and the encoding of the whole into CR LF lines ready for SMTP.
//
// Text handed in is bytes already in the charset named on the header or part; this layer does
// no charset conversion. Every header value that comes from outside (subject, names, addresses,
// descriptions, file names) is encoded so that it stays one header field: control characters
// never reach the output raw, non-ASCII text goes as RFC 2047 encoded words (RFC 2231 in
// parameters).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fiscorra::platform {

enum class TMessPriority : std::uint8_t { MP_unknown, MP_low, MP_normal, MP_high };

enum class TMimeEncoding : std::uint8_t { ME_7BIT, ME_8BIT, ME_QUOTED_PRINTABLE, ME_BASE64 };

// Header of the message. Address lists hold one entry per line; an entry is an address, or a
// display name followed by the address in angle brackets ("Name" <a@b>).
struct TMessHeader {
  std::string CharsetCode = "UTF-8";  // charset of Subject and the display names
  std::string From;
  std::string ReplyTo;                // one or more entries separated by "," or ";"
  std::vector<std::string> ToList;
  std::vector<std::string> CCList;
  std::string Subject;
  std::string Organization;
  std::string XMailer;
  std::string MessageID;              // without the angle brackets; empty = no Message-ID
  std::vector<std::string> CustomHeaders;  // whole "Name: value" lines, written first
  // Seconds since 1970-01-01 UTC and the local offset in minutes; DateSet false = the time of
  // encoding.
  bool DateSet = false;
  std::int64_t DateUnix = 0;
  int DateOffsetMinutes = 0;
  TMessPriority Priority = TMessPriority::MP_normal;

  void Clear() { *this = TMessHeader(); }
};

class TMimePart {
public:
  std::string Primary = "text";
  std::string Secondary = "plain";
  std::string Description;
  std::string Disposition;  // "inline", "attachment" or empty (none written)
  std::string ContentID;    // written in angle brackets when not empty
  std::string FileName;
  std::string Charset;      // charset parameter of a text part; empty = none
  TMimeEncoding Encoding = TMimeEncoding::ME_7BIT;
  std::string Content;      // decoded content (bytes)

  bool IsMultipart() const { return Primary == "multipart"; }
  TMimePart& AddSubPart();
  const std::vector<std::unique_ptr<TMimePart>>& SubParts() const { return partes_; }

  // Primary and secondary type from the extension of a file name (application/octet-stream
  // when unknown).
  void MimeTypeFromExt(std::string_view fileName);

private:
  std::vector<std::unique_ptr<TMimePart>> partes_;
};

class TMimeMess {
public:
  TMessHeader Header;
  TMimePart MessagePart;           // the root part
  std::vector<std::string> Lines;  // the encoded message after EncodeMessage

  void Clear();
  // A multipart part of the subtype under `parent`; no parent makes the root that multipart.
  TMimePart& AddPartMultipart(std::string_view subtype, TMimePart* parent);
  TMimePart& AddPart(TMimePart* parent);
  void EncodeMessage();
  // The encoded message as one text, every line ending in CR LF.
  std::string Text() const;
};

// --- Encoders, also used on their own ----------------------------------------------------------

std::string EncodeBase64(std::string_view bytes);
// Quoted-printable (RFC 2045): line breaks of the text (CR LF, LF or CR) become hard breaks,
// lines are cut with soft breaks at 76 characters; the result ends with CR LF when not empty.
std::string EncodeQuotedPrintable(std::string_view bytes);
// Value of an unstructured header field (Subject, Content-Description) for the line that
// starts with `nome` + ": ": plain printable ASCII folded at blanks, else RFC 2047 encoded
// words (Base64) of at most 75 characters on folded lines.
std::string EncodeHeaderText(std::string_view nome, std::string_view texto,
                             std::string_view charset);
// An address list header value: every entry encoded (display name quoted or as encoded words,
// address without control characters), entries separated by "," and folded one per line.
std::string EncodeAddressList(const std::vector<std::string>& entradas,
                              std::string_view charset);
// Entries of an address list text, split at "," or ";" outside quotes and angle brackets.
std::vector<std::string> SplitAddresses(std::string_view texto);
// The bare address of an entry: what is inside the last angle brackets, else the trimmed text.
std::string GetEmailAddr(std::string_view entrada);
// The display name of an entry (quotes removed), empty when none.
std::string GetEmailDesc(std::string_view entrada);

}  // namespace fiscorra::platform
