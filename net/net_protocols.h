// The protocols on the socket library: a one-line command responder, a plain
// HTTP/1.1 client, HTTP responses and file serving, a small MCP endpoint
// and a multipart upload receiver. Conventions are those of net/net.h.
//
// Bounds: a response or request head is read within its time-out as a
// whole, at most 200 lines and 65,536 bytes; a response body read into
// memory is at most 256 MiB; an upload body at most 1 GiB, at most 10,000
// parts, a form field's value 1024 bytes. Files are served only from the
// served root (NW_SetServedRoot); the socket HTTP client has no TLS, no
// redirects and no chunked decoding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/net.h"

// ---- Line commands ----
// Answers one command line ("CMD:" + name, already read, without its CR LF)
// with "ACK:HELLO" or a "NAK:" line, within 30 seconds.
void HandleClientCommand(NW_Socket s, std::string_view line);

// ---- HTTP client ----
constexpr std::int32_t NW_kMaxHeadLines = 200;
constexpr std::int32_t NW_kMaxHeadBytes = 65536;
constexpr std::int64_t NW_kMaxResponseBody = 268435456;

// One request on a new connection to an "http://" URL ("Connection: close"):
// the status code (100..999), or -1 on failure (a head that does not begin
// with a status line is one, as below); the head and the body then
// hold what was read before it. The connect, the head and the body each get
// the whole time-out.
std::int32_t NW_HttpRequest(std::string_view method, std::string_view url, std::string_view body, std::string& head,
                            std::string& response_body, std::int32_t timeout);
std::int32_t NW_HttpGet(std::string_view url, std::string& head, std::string& response_body, std::int32_t timeout);
// host, port (80 when none or empty; digits only, 1..65535) and path ("/"
// when none, query included, fragment dropped) of an "http://" URL: 1
// valid, 0 not. The authority ends at the first "/", "?" or "#"; one that
// holds user information ("@"), or a host other than a bracketed IPv6
// literal or a name of ASCII letters, digits and -._~!$&'()*+,;= is no URL.
// A bracketed IPv6 literal keeps its brackets in `host`.
std::int32_t INT_Http_SplitUrl(std::string_view url, std::string& host, std::int32_t& port, std::string& path);
// The request text; `host` is the Host field's value (with ":port" when the
// port is not 80).
std::string INT_Http_BuildRequest(std::string_view method, std::string_view path, std::string_view host,
                                  std::string_view body);
// The response head (each line + CR LF, up to the blank line), its status
// (from the first line, which must be a status line: "HTTP/", a digit, ".",
// a digit, a blank and three digits from 100, then a blank and a reason or
// the line's end) and Content-Length (0 when none): 1 complete, 0 failed
// (logged; any other first line, a blank one included, or a Content-Length
// that is no 63-bit number fails).
std::int32_t INT_Http_ReadResponseHead(NW_Socket s, std::int32_t timeout, std::string& head, std::int32_t& status,
                                       std::int64_t& content_length);
// The body: `content_length` bytes (> 0), or up to the peer's close (<= 0),
// within the time-out: 1 complete, 0 failed (logged).
std::int32_t NW_Internal_HttpReadResponseBody(NW_Socket s, std::int32_t timeout, std::int64_t content_length,
                                              std::string& body);

// ---- HTTP responses and file serving ----
// A header record of a file response: name at most 255 and value at most
// 1023 characters (longer ones are cut); a blank name is skipped.
struct NW_HttpHeader {
  std::u16string name;
  std::u16string value;
};
// Records with the bounds lower .. Upper().
struct NW_HttpHeaderArray {
  std::int32_t lower = 1;
  std::vector<NW_HttpHeader> records;
  std::int32_t Upper() const { return lower + static_cast<std::int32_t>(records.size()) - 1; }
};

// The folder that files are served from (process-wide; none at start):
// NW_ServeFile and NW_SendFileSimple serve only files that lie in it, links
// resolved. An empty text means none again. 1, or 0 (and none) when the
// folder does not exist. The folder is held open and files are opened
// beneath it; at most once a second a request looks whether the path
// still names it, so a folder renamed away or replaced gives way to the
// one now at the path (with nothing there, no file is found).
std::int32_t NW_SetServedRoot(std::u16string_view folder);

// "HTTP/1.1 status reason", Content-Length (or chunked), the extra header
// lines (joined by CR LF, none after the last) and the body: 1 sent, 0
// refused or failed, -1 library not ready. A reason with CR, LF or NUL, or
// header text with a NUL, a lone CR or LF, or an empty line, is refused.
std::int32_t NW_SendHttpResponse(NW_Socket s, std::int32_t status, std::string_view reason,
                                 std::string_view headers, std::string_view body, std::int32_t timeout,
                                 std::int32_t chunked);
// Answers with the file at `path` (relative to the served root): 1 when the
// whole file went out; 0 otherwise (400, 403, 404 and 500 are answered;
// once the head went, a failure only cuts the body short). chunk <= 0 means
// 32 KiB.
std::int32_t NW_ServeFile(NW_Socket s, std::u16string_view path, std::string_view mime, std::int32_t timeout,
                          std::int32_t keep_alive, std::int32_t chunk = 0);
// The 200 head and the file's bytes: the count sent, or -1 (nothing is sent
// for a path outside the served root, a missing or an empty file).
std::int64_t NW_SendFileSimple(NW_Socket s, std::u16string_view path, std::int32_t timeout);
// The head of a file response (status line, Content-Type, Content-Length,
// Server, Connection, Date, the custom lines, a blank line); "" with the
// reason on the thread's JSON error channel.
std::string NW_Internal_BuildFileHeaders(std::int32_t status, std::string_view reason, std::int64_t length,
                                         std::string_view mime, std::int32_t keep_alive,
                                         const NW_HttpHeaderArray* custom = nullptr);
// Sends the block before the master deadline (a tick count): 1, or 0 with
// the reason on the JSON error channel.
std::int32_t NW_Internal_SendHttpHeaders(NW_Socket s, std::string_view block, std::int32_t timeout,
                                         std::int64_t deadline);
// Sends the open file from its position, chunk by chunk, never past `size`
// bytes: the bytes sent (reasons on the JSON error channel).
std::int64_t NW_Internal_StreamFileToSocket(NW_Socket s, std::int64_t file, std::int64_t size, std::int32_t timeout,
                                            std::int32_t chunk, std::int64_t deadline);

// ---- MCP endpoint ----
// Answers one POST to "/mcp" (initialize or tools/list; anything else is a
// JSON-RPC error) with a chunked JSON response, then closes the socket. The
// reply carries the request's id unchanged (null when none was read).
void NW_HandleMcpRequest(NW_Socket s, std::string_view method, std::string_view path, std::string_view body);
// "method" (a string's value) or "id" (a string's value, a number's text or
// null) of a JSON text; "" with the reason on the JSON error channel.
std::string NW_Internal_ExtractJsonValue(std::string_view json, std::string_view key);

// ---- Multipart upload receiver ----
constexpr std::int64_t NW_kMaxUploadBytes = 1073741824;
constexpr std::int32_t NW_kMaxUploadParts = 10000;
constexpr std::size_t NW_kFormNameBytes = 256;
constexpr std::size_t NW_kFormValueBytes = 1024;

// A form field: name and value of fixed width (cut, or padded with blanks).
struct NW_FormField {
  std::string name;   // NW_kFormNameBytes
  std::string value;  // NW_kFormValueBytes
};

// Reads a request's head and its multipart/form-data body (the caller
// answers): each part with a file name becomes a file in the folder (its
// safe name in `files`), each other named part a field. 1 when at least
// one part was saved or taken, 0 otherwise, -1 library not ready. Each wait
// for body bytes takes at most the time-out (0: 30 s).
std::int32_t NW_ReceiveHttpUpload(NW_Socket s, std::u16string_view folder, std::vector<std::u16string>& files,
                                  std::vector<NW_FormField>& fields, std::int32_t timeout);
// The head's Content-Length and "--" + boundary: 1 when both were found.
std::int32_t INT_Upload_ReadHeaders(NW_Socket s, std::int32_t timeout, std::int64_t& content_length,
                                    std::string& boundary);
// One whole part (its header lines, a blank line, its content): saved as a
// file or taken as a field (1), or dropped (0).
std::int32_t INT_Upload_ProcessPart(std::string_view part, std::u16string_view folder,
                                    std::vector<std::u16string>& files, std::vector<NW_FormField>& fields);
// name= and filename= of the part's Content-Disposition: 1 when either is
// not empty.
std::int32_t INT_Upload_ParseDisposition(std::string_view header, std::string& name, std::u16string& file_name);
// The file name without folders, "..", control characters and : * ? < > | ".
std::u16string INT_Upload_SafeFileName(std::u16string_view name);
// Saves the content under the safe name in the folder (a new file renamed
// over the target): 1, or 0.
std::int32_t INT_Upload_SaveFile(std::u16string_view folder, std::u16string_view file_name, std::string_view content,
                                 std::vector<std::u16string>& files);
// Adds the field (a blank name gives 0).
std::int32_t INT_Upload_AddField(std::string_view name, std::string_view value, std::vector<NW_FormField>& fields);
