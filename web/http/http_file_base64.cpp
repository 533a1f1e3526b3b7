/*
 * Base64-encodes files. HTP_FileToBase64 and HTP_FileToBase64File open the input with a shared
 * lock, take its size and read it in 1 MiB pieces through EncodeFile, whose PieceEncoder emits
 * whole three-byte groups as they arrive. The first collects the text; the second writes it
 * through a replace writer that is committed only at the end. HTP_FileToBase64Encode instead reads
 * the file whole. Each entry clears the thread's error state first and reports file errors through
 * FileErrorNumber.
 */
#include "web/http/http_file_base64.h"

#include "foundation/http_state.h"
#include "foundation/text_ascii.h"
#include "json/base64.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/file_replace.h"
#include "web/http/http_request.h"

namespace {

constexpr std::size_t kPieceBytes = 1048576;
constexpr std::uint64_t kMaxEncodeWholeBytes = 50000000;

// Feeds a file's bytes to `take` in Base64, piece by piece: each piece's
// whole groups of three go out at once, the rest waits for the next piece.
class PieceEncoder {
 public:
  // carry_ holds the up to two bytes a piece leaves over and puts them before the next piece.
  // Example: a 1,048,576-byte piece encodes 1,048,575 bytes and carries one. Only the last call
  // encodes a partial group, so padding appears only at the end; when nothing whole is ready, take
  // is not called.
  template <class Take>
  bool Add(std::string_view bytes, bool last, Take&& take) {
    carry_.append(bytes);
    const std::size_t whole = last ? carry_.size() : carry_.size() / 3 * 3;
    if (whole == 0) return true;
    HTP_Encode_Base64(std::string_view(carry_).substr(0, whole), 0, out_);
    carry_.erase(0, whole);
    return take(out_);
  }

 private:
  std::string carry_, out_;
};

// Reads the whole file through the encoder; 0, or the read error.
template <class Take>
std::uint32_t EncodeFile(PLT_File& file, std::uint64_t size, Take&& take, bool& took) {
  std::string piece(kPieceBytes, '\0');
  PieceEncoder encoder;
  took = true;
  // A size of 0 reads nothing and passes nothing to take, leaving took true.
  for (std::uint64_t left = size; left > 0;) {
    std::size_t got = 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPieceBytes));
    if (const std::uint32_t code = file.Read(piece.data(), want, got)) return code;
    // A file that got shorter meanwhile ends where it ends.
    const bool last = got < want || got == left;
    left = last ? 0 : left - got;
    if (!encoder.Add(std::string_view(piece.data(), got), last, take)) {
      took = false;
      return 0;
    }
  }
  return 0;
}

// Opens a file for reading and tells its size; 0 or the file error.
std::uint32_t OpenSized(std::string_view path, PLT_File& file, std::uint64_t& size) {
  std::uint32_t code = file.Open(PLT_AnsiToUtf16(path), PLT_kOpenRead | PLT_kOpenLockShared);
  return code ? code : file.Size(size);
}

// The file error numbers of the system's file texts.
std::uint32_t FileErrorNumber(std::uint32_t code) {
  // Codes 2, 3, 5 and 32 become the numbers that HTP_FileToBase64Encode's texts name: 53 file not
  // found, 76 path not found, 75 access error. Other codes pass through unchanged.
  switch (code) {
    case 2: return 53;
    case 3: return 76;
    case 5:
    case 32: return 75;
    default: return code;
  }
}

}  // namespace

std::string HTP_FileToBase64(std::string_view path) {
  constexpr std::string_view kContext = "HTP_FileToBase64";
  HTP_ClearLastError(0);
  const std::string_view trimmed = TextTrimBlanks(path);
  if (trimmed.empty()) {
    HTP_SetLastError(kContext, 87, "File path is empty", "");
    return {};
  }
  PLT_File file;
  std::uint64_t size = 0;
  std::uint32_t code = OpenSized(trimmed, file, size);
  if (code != 0) {
    HTP_SetLastError(kContext, FileErrorNumber(code), path, "File Open Error");
    return {};
  }
  if (size > HTP_kMaxBodyBytes) {
    HTP_SetLastError(kContext, 8, path, "File too large for a text (over 268435456 bytes)");
    return {};
  }
  std::string out;
  // Four characters for each started group of three: 10 bytes reserve 16.
  out.reserve(static_cast<std::size_t>((size + 2) / 3 * 4));
  bool took = true;
  // This take never refuses, so took is not checked.
  code = EncodeFile(file, size, [&](const std::string& encoded) {
    out += encoded;
    return true;
  }, took);
  if (code != 0) {
    HTP_SetLastError(kContext, FileErrorNumber(code), path, "File Read Error");
    return {};
  }
  return out;
}

std::string HTP_FileToBase64Encode(std::string_view path) {
  constexpr std::string_view kContext = "HTP_FileToBase64Encode";
  HTP_ClearLastError(0);
  const std::string_view trimmed = TextTrimBlanks(path);
  if (trimmed.empty()) {
    HTP_SetLastError(kContext, 87, "File path cannot be empty.", "");
    return {};
  }
  PLT_File file;
  std::uint64_t size = 0;
  std::string content;
  std::uint32_t code = OpenSized(trimmed, file, size);
  // The size limit is checked only after a successful open; a failed open or size query falls
  // through to the message below.
  if (code == 0 && size > kMaxEncodeWholeBytes) {
    HTP_SetLastError(kContext, 8, "File size (" + std::to_string(size) + " bytes) may be too large.", "");
    return {};
  }
  if (code == 0 && size > 0) {
    content.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    code = file.Read(content.data(), content.size(), got);
    // A short read keeps only the bytes that were read.
    content.resize(got);
  }
  if (code != 0) {
    const std::uint32_t number = FileErrorNumber(code);
    const std::string p(path);
    const std::string text = number == 53   ? "File not found: " + p
                             : number == 75 ? "Path/File access error: " + p
                             : number == 76 ? "Path not found for: " + p
                                            : "File I/O Error #" + std::to_string(number) + " reading '" + p + "'.";
    HTP_SetLastError(kContext, number, text, "");
    return {};
  }
  // Only one trailing CR LF is removed, and it is removed before encoding.
  if (content.size() >= 2 && content.compare(content.size() - 2, 2, "\r\n") == 0) content.resize(content.size() - 2);
  std::string encoded;
  HTP_Encode_Base64(content, 0, encoded);
  // An empty result for non-empty content, with no error recorded, is reported as 1627.
  if (encoded.empty() && !content.empty() && HTP_GetLastErrorCode() == 0)
    HTP_SetLastError(kContext, 1627, "HTP_Encode_Base64 failed.", "");
  return encoded;
}

std::int32_t HTP_FileToBase64File(std::string_view input_path, std::string_view output_path) {
  constexpr std::string_view kContext = "HTP_FileToBase64File";
  HTP_ClearLastError(0);
  if (TextTrimBlanks(input_path).empty()) {
    HTP_SetLastError(kContext, 87, "Input file path is empty", "");
    return 0;
  }
  if (TextTrimBlanks(output_path).empty()) {
    HTP_SetLastError(kContext, 87, "Output file path is empty", "");
    return 0;
  }
  PLT_File in;
  std::uint64_t size = 0;
  std::uint32_t code = OpenSized(TextTrimBlanks(input_path), in, size);
  if (code != 0) {
    HTP_SetLastError(kContext, FileErrorNumber(code), input_path, "Input File Open Error");
    return 0;
  }
  // An empty input succeeds before the output is opened, so the output is neither created nor
  // replaced.
  if (size == 0) return 1;
  PLT_ReplaceWriter out;
  if ((code = out.Open(PLT_AnsiToUtf16(TextTrimBlanks(output_path)))) != 0) {
    HTP_SetLastError(kContext, FileErrorNumber(code), output_path, "Output File Open Error");
    return 0;
  }
  std::uint32_t write_error = 0;
  bool took = true;
  code = EncodeFile(in, size, [&](const std::string& encoded) {
    write_error = out.Write(encoded);
    return write_error == 0;
  }, took);
  // A read error is reported ahead of a refused write; both return before Commit, so the output
  // does not take the file's place.
  if (code != 0) {
    HTP_SetLastError(kContext, FileErrorNumber(code), input_path, "File Read Error");
    return 0;
  }
  if (!took) {
    HTP_SetLastError(kContext, FileErrorNumber(write_error), output_path, "Output File Write Error");
    return 0;
  }
  if ((code = out.Commit()) != 0) {
    HTP_SetLastError(kContext, FileErrorNumber(code), output_path, "File Close Error");
    return 0;
  }
  return 1;
}
