/*
 * Sends one file to a URL as a multipart/form-data request whose body is streamed from disk after
 * its exact length has been announced. Upload checks the URL and the file, draws a random
 * boundary, and builds the form-field text and the file part's header. It then adds Content-Type
 * and Expect headers to the caller's, opens the request handles and hands off to
 * INT_StreamMultipartUpload. That call writes the fields, the part header, the file in pieces, CR
 * LF and the closing boundary, in that order, and then receives the response head; Upload then
 * reads the status and the body and closes the handles. Failures are recorded through
 * HTP_SetLastError, and the two public entry points differ only in the UploadStyle they pass.
 */
#include "web/http/http_upload.h"

#include <algorithm>

#include "foundation/http_state.h"
#include "foundation/text_ascii.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/last_error.h"
#include "web/http/http_internal.h"

namespace {

// Size of the one reusable read buffer, so memory use stays the same whatever the file's size.
constexpr std::size_t kPieceBytes = 65536;
// At most this many characters of the masked response body go into the error detail for a non-2xx
// status.
constexpr std::size_t kStatusBodyShown = 500;

std::u16string Wide(std::string_view path) { return PLT_AnsiToUtf16(path); }

// True only when the path names an existing regular file; a directory or a missing path both give
// false.
bool IsFile(std::string_view path) { return PLT_PathKindOf(Wide(path)) == PLT_PathKind::File; }

// A name inside a part header's quotes: a quote or line break would end the
// header early, so they go out percent-encoded.
std::string QuotedName(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '"') out += "%22";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else out += c;
  }
  return out;
}

// The last name of a path, whichever separator it uses.
std::string_view FileNameOf(std::string_view path) {
  // Example: "C:\dir/a.txt" gives "a.txt"; a path without a separator comes back whole, and one
  // ending in a separator gives an empty name.
  const std::size_t sep = path.find_last_of("\\/");
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

// Both the announced length and INT_WriteClosingBoundary use this text, so the size counted always
// equals the bytes sent.
std::string ClosingBoundary(std::string_view boundary) { return "--" + std::string(boundary) + "--\r\n"; }

// Writes bytes after the send; a shorter write fails as a broken connection.
std::int32_t WriteAll(HINTERNET request, std::string_view bytes, std::string_view context) {
  std::size_t written = 0;
  if (!WinHttpWriteData(request, bytes.data(), bytes.size(), written)) {
    HTP_SetLastError(context, PLT_GetLastError(), "", "");
    return 0;
  }
  // A partial write leaves the announced length unmet, so the request cannot complete and is
  // treated as failed.
  if (written != bytes.size()) {
    HTP_SetLastError(context, 12030,
                     "Incomplete write (" + std::to_string(written) + "/" + std::to_string(bytes.size()) + ")", "");
    return 0;
  }
  return 1;
}

// The points where the two entry points differ: the error context name, the detail for an empty
// URL, whether an earlier error is cleared at the start, and whether a non-2xx status is returned
// as the result.
struct UploadStyle {
  std::string_view context;
  std::string_view empty_url_detail;
  bool clears_error;
  bool returns_any_status;
};

std::int32_t Upload(const UploadStyle& style, std::string_view method, std::string_view url,
                    std::string_view file_path, std::string_view field_name, const HTP_FormFieldArray* form_fields,
                    const HTP_HeaderArray* extra_headers, std::int32_t flags, std::int32_t user_agent_index,
                    std::string& response) {
  // Cleared first, so every early return leaves an empty response.
  response.clear();
  // Later branches test HTP_GetLastErrorCode() == 0, so without clearing, an error left from an
  // earlier call can change which branch is taken.
  if (style.clears_error) HTP_ClearLastError(0);
  if (TextTrimBlanks(url).empty()) {
    HTP_SetLastError(style.context, 12005, style.empty_url_detail, "");
    return 0;
  }
  if (!IsFile(TextTrimBlanks(file_path))) {
    HTP_SetLastError(style.context, 53, "File not found: " + std::string(file_path), "");
    return 0;
  }
  // The same boundary goes into the Content-Type header, every part header and the closing line;
  // if any of them differed, the body could not be split.
  const std::string boundary = INT_MakeMultipartBoundary();
  std::string fields_text, file_header_text;
  // The builder records its own error, and no handles are open yet, so returning here needs no
  // cleanup.
  if (!HTP_BuildMultipartBody_Streamed(boundary, file_path, form_fields, fields_text, file_header_text, field_name))
    return 0;
  HTP_HeaderArray base;
  base.records.push_back(HTP_MakeHeader(u"Content-Type", Wide("multipart/form-data; boundary=" + boundary)));
  // Under standard HTTP semantics, this lets the server answer before the body is sent.
  base.records.push_back(HTP_MakeHeader(u"Expect", u"100-continue"));
  HTP_HeaderArray headers;
  INT_MergeHeaderArrays(base, extra_headers, headers);

  // Handles start at 0, and INT_OpenUploadRequest zeroes them again on failure, so the single
  // close at the end is right on every path.
  HINTERNET session = 0, connection = 0, request = 0;
  std::int32_t result = 0;
  if (INT_OpenUploadRequest(url, method, flags, user_agent_index, &headers, session, connection, request) &&
      INT_StreamMultipartUpload(request, boundary, fields_text, file_header_text, file_path)) {
    const std::int32_t status = INT_GetStatusCode(request);
    bool body_failed = false;
    // Status 0 with no recorded error: the multipart style records a status-query failure and
    // returns 0. The plain style still reads the body and then records "HTTP Error Status 0" if
    // nothing else was recorded.
    if (status == 0 && HTP_GetLastErrorCode() == 0 && style.returns_any_status) {
      HTP_SetLastError(style.context, PLT_GetLastError(), "Failed to query status code", "");
    } else if (status != 0 || HTP_GetLastErrorCode() == 0) {
      if (!INT_ReceiveResponseRaw(request, response)) {
        body_failed = true;
        // Keeps the code recorded by the failed read and replaces only the detail with the status
        // text.
        HTP_SetLastError(style.context, HTP_GetLastErrorCode(),
                         "Received status " + std::to_string(status) + " but failed to read response body.", "");
      }
      if (status < 200 || status > 299) {
        // Returns the status itself and records it as the error code, with the URL and the first
        // 500 characters of the body after INT_MaskSentSecrets has processed it with the sent
        // headers.
        if (style.returns_any_status) {
          HTP_SetLastError(style.context, static_cast<std::uint32_t>(status), url,
                           "HTTP Status Error. Response Body: " +
                               INT_MaskSentSecrets(response, headers, !body_failed).substr(0, kStatusBodyShown));
          result = status;
        } else if (HTP_GetLastErrorCode() == 0) {
          HTP_SetLastError(style.context, static_cast<std::uint32_t>(status), "HTTP Error Status " + std::to_string(status),
                           method);
        }
      } else {
        // A 2xx whose answer broke off is no success either.
        result = body_failed && !style.returns_any_status ? 0 : status;
      }
    }
  }
  // Runs after success and failure alike; handles that were never opened are 0.
  INT_CloseRequestHandles(request, connection, session);
  return result;
}

}  // namespace

// Each of the 16 characters uses two random words: the first picks digits, upper case or lower
// case (each a third of the time), and the second picks within that class. Example: 7 % 3 = 1
// selects upper case, and 30 % 26 = 4 gives 'E'. The result is always 38 characters.
std::string INT_MakeMultipartBoundary() {
  static constexpr std::string_view kClasses[] = {"0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                                  "abcdefghijklmnopqrstuvwxyz"};
  std::string out = "----WebKitFormBoundary";
  std::uint32_t random[32];
  PLT_RandomBytes(random, sizeof random);
  for (int i = 0; i < 16; ++i) {
    const std::string_view cls = kClasses[random[2 * i] % 3];
    out += cls[random[2 * i + 1] % cls.size()];
  }
  return out;
}

std::int32_t HTP_BuildMultipartBody_Streamed(std::string_view boundary, std::string_view file_path,
                                             const HTP_FormFieldArray* form_fields, std::string& fields_text,
                                             std::string& file_header_text, std::string_view file_field_name) {
  // Both outputs are cleared first, but fields_text may already be filled when the path check
  // later returns 0.
  fields_text.clear();
  file_header_text.clear();
  const std::string dash = "--" + std::string(boundary) + "\r\n";
  if (form_fields && form_fields->Upper() >= form_fields->lower && form_fields->Upper() > 0) {
    // Fields go out in index order; names are trimmed and quote-escaped, values are only trimmed,
    // and a field with a blank name is skipped.
    for (std::int32_t i = form_fields->lower; i <= form_fields->Upper(); ++i) {
      const HTP_FormField& f = form_fields->At(i);
      const std::string_view name = TextTrimBlanks(f.name);
      if (name.empty()) continue;
      fields_text += dash + "Content-Disposition: form-data; name=\"" + QuotedName(name) + "\"\r\n\r\n" +
                     std::string(TextTrimBlanks(f.value)) + "\r\n";
    }
  }
  const std::string_view path = TextTrimBlanks(file_path);
  if (path.empty()) {
    HTP_SetLastError("HTP_BuildMultipartBody_Streamed", 87, "File path is empty.", "");
    return 0;
  }
  if (!IsFile(path)) {
    HTP_SetLastError("HTP_BuildMultipartBody_Streamed", 53, "File not found: " + std::string(file_path), "");
    return 0;
  }
  std::string_view field = TextTrimBlanks(file_field_name);
  if (field.empty()) field = "file";
  // The blank line ends the part header, so the file's bytes follow it directly; the filename is
  // the last path component only.
  file_header_text = dash + "Content-Disposition: form-data; name=\"" + QuotedName(field) + "\"; filename=\"" +
                     QuotedName(FileNameOf(path)) + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
  return 1;
}

std::int32_t INT_OpenUploadRequest(std::string_view url, std::string_view method, std::int32_t flags,
                                   std::int32_t user_agent_index, const HTP_HeaderArray* headers, HINTERNET& session,
                                   HINTERNET& connection, HINTERNET& request) {
  // Zeroed first, so a failure closes only the handles actually created.
  session = connection = request = 0;
  HTP_UrlParts parts;
  // Each step needs the handle made by the one before it; the first failure stops the chain.
  const bool ok = INT_ParseURL(TextTrimBlanks(url), parts) && INT_InitializeSession(user_agent_index, session) &&
                  INT_ConfigureSession(session) && INT_ConnectToServer(session, parts, connection) &&
                  INT_CreateRequest(connection, method, parts, flags, request) &&
                  INT_SetRequestOptions(request, parts, flags) && INT_AddHeaders(request, headers);
  if (!ok) INT_CloseRequestHandles(request, connection, session);
  return ok ? 1 : 0;
}

std::int32_t INT_OpenUploadFile(std::string_view file_path, PLT_File& file) {
  const std::string_view path = TextTrimBlanks(file_path);
  if (path.empty()) {
    HTP_SetLastError("INT_OpenUploadFile", 87, "File path empty", "");
    return 0;
  }
  if (!IsFile(path)) {
    HTP_SetLastError("INT_OpenUploadFile", 53, "File Not Found (checked just before open): " + std::string(path), "");
    return 0;
  }
  // A nonzero return is the platform error code, recorded with the trimmed path as detail.
  if (const std::uint32_t code = file.Open(Wide(path), PLT_kOpenRead | PLT_kOpenLockShared)) {
    HTP_SetLastError("INT_OpenUploadFile", code, path, "");
    return 0;
  }
  return 1;
}

std::int32_t INT_BeginStreamedSend(HINTERNET request, std::uint64_t total_length) {
  // The total length is fixed here, so the writes that follow must add up to exactly this many
  // bytes.
  if (!WinHttpSendRequest(request, u"", nullptr, 0, total_length)) {
    HTP_SetLastError("WinHttpSendRequest (Chunked Start)", PLT_GetLastError(), "", "");
    return 0;
  }
  return 1;
}

std::int32_t INT_WriteUploadParts(HINTERNET request, std::string_view fields_text, std::string_view file_header_text) {
  // With no form fields there is nothing to write before the file part; the file header is always
  // written.
  if (!fields_text.empty() && !WriteAll(request, fields_text, "WinHttpWriteData (Preamble)")) return 0;
  return WriteAll(request, file_header_text, "WinHttpWriteData (File Headers)");
}

std::int32_t INT_WriteFileChunks(HINTERNET request, PLT_File& file, std::uint64_t size) {
  // Allocated once and reused for every piece.
  std::string piece(kPieceBytes, '\0');
  for (std::uint64_t left = size; left > 0;) {
    // Example: a 150000-byte file is read as 65536, 65536 and 18928 bytes.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPieceBytes));
    std::size_t got = 0;
    std::uint32_t code = file.Read(piece.data(), want, got);
    // The length went out before the file: one that shrank meanwhile
    // cannot complete the body.
    if (code == 0 && got != want) code = 38;
    if (code != 0) {
      HTP_SetLastError("WinHttpWriteData (File Chunk)", code, "", "");
      return 0;
    }
    // Only the bytes actually read are sent, and `left` falls by the same count.
    if (!WriteAll(request, std::string_view(piece.data(), got), "WinHttpWriteData (File Chunk)")) return 0;
    left -= got;
  }
  return 1;
}

std::int32_t INT_WriteCrlfTerminator(HINTERNET request) {
  // Ends the file data before the closing boundary; these are the 2 bytes in the announced total.
  return WriteAll(request, "\r\n", "WinHttpWriteData (CRLF Terminator)");
}

std::int32_t INT_WriteClosingBoundary(HINTERNET request, std::string_view boundary) {
  return WriteAll(request, ClosingBoundary(boundary), "WinHttpWriteData (CRLF + Closing Boundary)");
}

std::int32_t INT_StreamMultipartUpload(HINTERNET request, std::string_view boundary, std::string_view fields_text,
                                       std::string_view file_header_text, std::string_view file_path) {
  PLT_File file;
  if (!INT_OpenUploadFile(file_path, file)) return 0;
  std::uint64_t size = 0;
  // The size comes from the opened file, so it matches what the chunk loop will read unless the
  // file changes; a read-size error is reported under the INT_OpenUploadFile context.
  if (const std::uint32_t code = file.Size(size)) {
    HTP_SetLastError("INT_OpenUploadFile", code, TextTrimBlanks(file_path), "");
    return 0;
  }
  // Example: 100 bytes of fields, a 150-byte part header, a 1000-byte file, 2, and 44 for the
  // closing line (2 + 38 + 4) give 1296.
  const std::uint64_t total = fields_text.size() + file_header_text.size() + size + 2 + ClosingBoundary(boundary).size();
  // The writes follow the same order as the terms of the total; the response head is received only
  // after the last byte is sent.
  return INT_BeginStreamedSend(request, total) && INT_WriteUploadParts(request, fields_text, file_header_text) &&
         INT_WriteFileChunks(request, file, size) && INT_WriteCrlfTerminator(request) &&
         INT_WriteClosingBoundary(request, boundary) && INT_ReceiveHeaders(request);
}

std::int32_t HTP_UploadFile(std::string_view method, std::string_view url, std::string_view file_path,
                            const HTP_FormFieldArray* form_fields, const HTP_HeaderArray* extra_headers,
                            std::int32_t flags, std::int32_t user_agent_index, std::string& response) {
  // Clears the last error and returns only a 2xx status; the file field is always named "file".
  static constexpr UploadStyle kStyle{"HTP_UploadFile", "URL empty", true, false};
  return Upload(kStyle, method, url, file_path, "file", form_fields, extra_headers, flags, user_agent_index, response);
}

std::int32_t HTP_UploadMultipartForm(std::string_view method, std::string_view url, std::string_view file_path,
                                     std::string_view file_field_name, const HTP_FormFieldArray* form_fields,
                                     std::string& response, const HTP_HeaderArray* extra_headers, std::int32_t flags,
                                     std::int32_t user_agent_index) {
  // Keeps any earlier error and returns whatever status arrives.
  static constexpr UploadStyle kStyle{"HTP_UploadMultipartForm", "URL is empty", false, true};
  return Upload(kStyle, method, url, file_path, file_field_name, form_fields, extra_headers, flags, user_agent_index,
                response);
}

std::int32_t INT_Htp_ParseUrlSimple(std::string_view url, std::string& host, std::uint16_t& port, std::string& path) {
  std::string upper(url);
  for (char& c : upper) c = PLT_AnsiToUpper(c);
  std::string_view rest;
  if (upper.rfind("HTTP://", 0) == 0) {
    port = 80;
    rest = url.substr(7);
  } else if (upper.rfind("HTTPS://", 0) == 0) {
    port = 443;
    rest = url.substr(8);
  } else {
    HTP_SetLastError("INT_Htp_ParseUrlSimple", 12005, "Invalid or unsupported URL scheme.", "");
    return 0;
  }
  const std::size_t slash = rest.find('/');
  host = std::string(rest.substr(0, slash));
  path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  bool ok = true;
  if (const std::size_t colon = host.find(':'); colon != std::string::npos) {
    std::uint32_t n = 0;
    for (char c : std::string_view(host).substr(colon + 1)) {
      // Checking after every digit stops the count before it can wrap; an empty port after the
      // colon leaves 0, which is rejected below.
      if (c < '0' || c > '9' || (n = n * 10 + static_cast<std::uint32_t>(c - '0')) > 65535) {
        ok = false;
        break;
      }
    }
    port = static_cast<std::uint16_t>(n);
    host.resize(colon);
  }
  if (!ok || host.empty() || port == 0) {
    HTP_SetLastError("INT_Htp_ParseUrlSimple", 12005, "Failed to extract valid host and port from URL.", "");
    return 0;
  }
  return 1;
}
