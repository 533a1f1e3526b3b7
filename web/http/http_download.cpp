/*
 * Sends a request and streams a successful answer into a file. HTP_RequestAndSaveToFile checks its
 * arguments, runs the session, connection and request steps in order and receives the head. On a
 * 2xx status it hands the open request to INT_ReceiveResponseToFile, which either appends or uses
 * a replace writer and feeds it StreamBody's chunks. An error page is decoded and masked into the
 * error's type instead of being saved, and the three handles are closed before returning.
 */
#include "web/http/http_download.h"

#include "foundation/http_state.h"
#include "foundation/text_ascii.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/file_replace.h"
#include "platform/last_error.h"
#include "web/http/http_decode.h"
#include "web/http/http_internal.h"

namespace {

constexpr std::string_view kContext = "HTP_RequestAndSaveToFile";
constexpr std::string_view kFileContext = "INT_ReceiveResponseToFile (File I/O)";

// Streams the body into `write`; 1, or 0 with the error recorded.
template <class Write>
std::int32_t StreamBody(HINTERNET request, std::string_view path, Write&& write) {
  std::uint32_t file_error = 0;
  PLT_HttpReadBounds bounds;
  bounds.limit = HTP_kMaxDownloadBytes;
  // Each chunk is written as it arrives. A write error stops the read, and the code kept here is
  // reported under kStopped; reading past HTP_kMaxDownloadBytes ends as kOverLimit.
  switch (INT_ReadBody(request, path, bounds, [&](const char* data, std::size_t n) {
    file_error = write(std::string_view(data, n));
    return file_error == 0;
  })) {
    case INT_BodyEnd::kWhole: return 1;
    case INT_BodyEnd::kFailed:
    case INT_BodyEnd::kPastTotal:  // a download has no time bounds
    // These return 0 without recording an error here.
    case INT_BodyEnd::kUnderFloor: return 0;
    case INT_BodyEnd::kStopped: HTP_SetLastError(kFileContext, file_error, path, ""); return 0;
    case INT_BodyEnd::kOverLimit: HTP_SetLastError("WinHttpReadData", 8, path, ""); return 0;
  }
  return 0;
}

}  // namespace

std::int32_t INT_ReceiveResponseToFile(HINTERNET request, std::string_view output_path, std::int32_t save_mode) {
  const std::u16string path = PLT_AnsiToUtf16(output_path);
  if (save_mode == 1) {
    // Appending keeps what was written when the body breaks off.
    PLT_File file;
    if (const std::uint32_t code = file.Open(path, PLT_kOpenWrite | PLT_kOpenCreate | PLT_kOpenAppend)) {
      HTP_SetLastError(kFileContext, code, output_path, "");
      return 0;
    }
    return StreamBody(request, output_path, [&](std::string_view bytes) { return file.Write(bytes.data(), bytes.size()); });
  }
  PLT_ReplaceWriter writer;
  if (const std::uint32_t code = writer.Open(path)) {
    HTP_SetLastError(kFileContext, code, output_path, "");
    return 0;
  }
  // A failed body leaves the writer uncommitted, so the target is not replaced; only Commit puts
  // the finished file in place.
  if (!StreamBody(request, output_path, [&](std::string_view bytes) { return writer.Write(bytes); })) return 0;
  if (const std::uint32_t code = writer.Commit()) {
    HTP_SetLastError(kFileContext, code, output_path, "");
    return 0;
  }
  return 1;
}

std::int32_t HTP_RequestAndSaveToFile(std::string_view method, std::string_view url, std::string_view output_path,
                                      std::string_view body, const HTP_HeaderArray* headers, std::int32_t flags,
                                      std::int32_t user_agent_index, std::int32_t save_mode) {
  if (TextTrimBlanks(url).empty()) {
    HTP_SetLastError(kContext, 12005, "URL is empty", method);
    return 0;
  }
  if (TextTrimBlanks(output_path).empty()) {
    HTP_SetLastError(kContext, 87, "Output file path is empty", method);
    return 0;
  }
  if (HTP_MethodCode(method) == -1) {
    HTP_SetLastError(kContext, 12006, "Invalid Request Type", method);
    return 0;
  }
  // HEAD is cleared because the body is what gets saved.
  flags &= ~HTP_kFlagHead;
  if (user_agent_index == -1) user_agent_index = HTP_GetUserAgentIndex();
  else if (user_agent_index < 0) user_agent_index = 0;
  // The copy is both what gets sent and what masks sent secrets echoed back in an error page.
  HTP_HeaderArray copy;
  INT_CopyHeaderArray(headers, copy);

  HINTERNET session = 0, connection = 0, request = 0;
  HTP_UrlParts parts;
  std::int32_t result = 0;
  // The steps run in order and stop at the first one that fails, leaving result 0; the handles
  // opened so far are still closed at the end.
  const bool sent = INT_ParseURL(TextTrimBlanks(url), parts) && INT_InitializeSession(user_agent_index, session) &&
                    INT_ConfigureSession(session) && INT_ConnectToServer(session, parts, connection) &&
                    INT_CreateRequest(connection, method, parts, flags, request) &&
                    INT_SetRequestOptions(request, parts, flags) && INT_AddHeaders(request, &copy) &&
                    INT_SendRequest(request, body);
  if (sent && !WinHttpReceiveResponse(request)) {
    HTP_SetLastError("HTP_RequestAndSaveToFile (WinHttpReceiveResponse)", PLT_GetLastError(), url, method);
  } else if (sent) {
    const std::int32_t status = INT_GetStatusCode(request);
    // A status of 0 keeps an error that is already recorded and otherwise records the system's
    // last error.
    if (status == 0) {
      if (HTP_GetLastErrorCode() == 0)
        HTP_SetLastError(kContext, PLT_GetLastError(), "Failed query status code", method);
    } else if (status < 200 || status > 299) {
      // The page is decoded as UTF-8 (no Content-Type is passed), its sent secrets are masked, and
      // it is carried in the error's type; the status is still returned.
      std::string page;
      std::string type = std::string(method) + " Status Error (Failed to read body)";
      if (INT_ReceiveResponseRaw(request, page))
        type = std::string(method) + " Status Error: " +
               INT_MaskSentSecrets(PLT_Utf16ToAnsi(HTP_DecodeBody(page, "")), copy);
      HTP_SetLastError(kContext, static_cast<std::uint32_t>(status), url, type);
      result = status;
    } else if (INT_ReceiveResponseToFile(request, output_path, save_mode)) {
      result = status;
    }
  }
  INT_CloseRequestHandles(request, connection, session);
  return result;
}

std::int32_t HTP_DownloadToFile(std::string_view url, std::string_view output_path, const HTP_HeaderArray* headers,
                                std::int32_t flags, std::int32_t user_agent_index, std::int32_t save_mode) {
  return HTP_RequestAndSaveToFile("GET", url, output_path, {}, headers, flags, user_agent_index, save_mode);
}
