// The HTTP client's request pipeline: one call per request (HTP_HTTPRequest,
// or HTP_Request with the flags and agent taken as given), made of request
// steps that callers may also drive themselves (INT_ParseURL ...
// INT_ReceiveResponseRaw, in that order), over the HTTP stack of
// platform/winhttp.h. Each step answers 1 or 0; a failing step has recorded
// its error in the calling thread's HTTP state (foundation/http_state.h) and
// left its handle output 0. Every handle a call opens is closed before it
// returns; no connection outlives a call.
//
// Bounds: a URL under 8192 bytes; a body read into memory at most 256 MiB,
// and the bodies held at once in the whole process (being read, and each
// thread's last response) 256 MiB together (HTP_kBodyBudgetBytes): past
// either the call fails with 8 (INT_ReceiveResponseRaw), and where a read
// finds the budget full, the read holding the most of it yields
// (foundation/http_body_read.h); a body read into memory is whole within
// 10 minutes and, once it holds 64 KiB, brings 64 KiB in every minute (each
// span at least the receive time-out), else 12002; the stack's own (a head
// of 256 KiB, 10 redirects, time-outs per phase).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/http_state.h"
#include "platform/winhttp.h"

// Request flags.
enum : std::int32_t {
  HTP_kFlagHead = 2,        // sent as HEAD whatever the method
  HTP_kFlagNoRedirect = 4,  // redirects not followed
  HTP_kFlagNoSslCheck = 8,  // https: unknown authority, wrong usage, name and date excused
  HTP_kFlagWeakSsl = 0x10,  // https: TLS 1.0 to 1.2 only
};

constexpr std::size_t HTP_kHeaderNameUnits = 256;
constexpr std::size_t HTP_kHeaderValueUnits = 1024;
constexpr std::size_t HTP_kMaxUrlBytes = 8192;
constexpr std::uint64_t HTP_kMaxBodyBytes = 256ull * 1024 * 1024;
// The time a body read into memory may take, from the end of its head: the
// whole at most 10 minutes (the largest body needs 3.6 Mbit/s for that, a
// page of a few MB far less; no client waits as long for a tool), and at
// least 64 KiB in every minute (about 8.7 kbit/s: a link that brings less
// is stalled or trickling) once it has brought 64 KiB: a body that holds
// less (every body shorter than that) is no burden on the budget, and a
// service may send a short answer slowly (keep-alive blanks before a slow
// model's reply). Both spans are at least the request's receive time-out,
// where that is longer: a service allowed that much silence before a slow
// answer is not cut off by them. Silence alone is bounded by the receive
// time-out, as before.
constexpr std::uint32_t HTP_kBodyReadMaxMs = 10 * 60 * 1000;
constexpr std::uint64_t HTP_kBodyFloorBytes = 64 * 1024;
constexpr std::uint32_t HTP_kBodyFloorWindowMs = 60 * 1000;

// One header record: a name of at most 256 and a value of at most 1024
// UTF-16 units (longer texts are cut when a record is made).
struct HTP_Header {
  std::u16string name;
  std::u16string value;
};

HTP_Header HTP_MakeHeader(std::u16string_view name, std::u16string_view value);

// An array of header records with bounds `lower` .. Upper(). Readers skip
// records with an empty name, and an array whose upper bound is 0 or less
// gives no header at all (the blank record at index 0 and the empty array
// both mean none).
struct HTP_HeaderArray {
  std::int32_t lower = 1;
  std::vector<HTP_Header> records;
  std::int32_t Upper() const { return lower + static_cast<std::int32_t>(records.size()) - 1; }
  std::int32_t Count() const { return static_cast<std::int32_t>(records.size()); }
  const HTP_Header& At(std::int32_t index) const { return records[static_cast<std::size_t>(index - lower)]; }
  HTP_Header& At(std::int32_t index) { return records[static_cast<std::size_t>(index - lower)]; }
  // The array of one blank record at index 0.
  static HTP_HeaderArray None() { return HTP_HeaderArray{0, {HTP_Header{}}}; }
};

// The parts of a URL as INT_ParseURL gives them.
struct HTP_UrlParts {
  std::int32_t scheme = 0;  // 1 http, 2 https
  std::u16string host;
  std::uint16_t port = 0;
  std::u16string path;  // with its query; "/" at least
};

// Runs one request. Flags 0 mean the thread's default flags, index -1 its
// default user-agent index; the headers are copied first. The body is
// dropped for GET, HEAD and DELETE. The result is the status when it lies in
// 200..299, else 0 (HTP_GetLastErrorCode tells an HTTP status from a
// failure). Always stores the body, its UTF-8 text and the Content-Type as
// the thread's last response. With the thread's debug switch on, the
// request is traced (HTP_Debug_HTTPRequest).
std::int32_t HTP_HTTPRequest(std::string_view method, std::string_view url, std::string_view body,
                             std::int32_t flags, std::int32_t user_agent_index, const HTP_HeaderArray* headers,
                             std::string& raw_response);

// As HTP_HTTPRequest, but the body is kept once, as the thread's last
// response only: HTP_ViewResult() shows it until the thread's next request.
// For callers that only read the body, so a large one is not held twice.
std::int32_t HTP_HTTPRequestInPlace(std::string_view method, std::string_view url, std::string_view body,
                                    std::int32_t flags, std::int32_t user_agent_index,
                                    const HTP_HeaderArray* headers);

// The same request with flags and index as given (-1 or out of range gives
// agent text 0); writes only the thread's error state.
std::int32_t HTP_Request(std::string_view method, std::string_view url, std::string_view body, std::int32_t flags,
                         std::int32_t user_agent_index, const HTP_HeaderArray* headers, std::string& raw_response,
                         std::string& content_type);

// The request steps.
std::int32_t INT_ParseURL(std::string_view url, HTP_UrlParts& parts);
std::int32_t INT_InitializeSession(std::int32_t user_agent_index, HINTERNET& session);
std::int32_t INT_ConfigureSession(HINTERNET session);
std::int32_t INT_ConnectToServer(HINTERNET session, const HTP_UrlParts& parts, HINTERNET& connection);
std::int32_t INT_CreateRequest(HINTERNET connection, std::string_view method, const HTP_UrlParts& parts,
                               std::int32_t flags, HINTERNET& request);
std::int32_t INT_SetRequestTimeouts(HINTERNET request);
std::int32_t INT_SetRequestOptions(HINTERNET request, const HTP_UrlParts& parts, std::int32_t flags);
// Refuses (87, the header's name as detail) a name or value holding CR, LF
// or NUL. Headers that may carry a credential (INT_IsCredentialHeaderName)
// go only to the URL's own origin, never along a redirect to another scheme,
// host or port.
std::int32_t INT_AddHeaders(HINTERNET request, const HTP_HeaderArray* headers);
std::int32_t INT_SendRequest(HINTERNET request, std::string_view body);
std::int32_t INT_ReceiveHeaders(HINTERNET request);
// Reads the whole body into `body` (emptied first), at most 256 MiB, each
// piece taking its share of the process's body budget (HTP_kBodyBudgetBytes)
// first: into `charge`, which then stands for the body, or only while the
// read lasts when none is given. Past either bound the read fails with 8:
// past the body's own it keeps what it read, past the budget (or when it
// yields to a read holding less, HTP_BodyRead, whose text says it "gave way
// to another body") it keeps nothing. A read past its time
// (HTP_kBodyReadMaxMs, or under HTP_kBodyFloorBytes in a window of
// HTP_kBodyFloorWindowMs) fails with 12002 and keeps what it read; its text
// names the bound ("Body read past 600 s", "Body read below 65536 bytes a
// minute"). The texts of both carry the URL the body came from.
// Whether the body came whole is the thread's HTP_LastBodyCut.
std::int32_t INT_ReceiveResponseRaw(HINTERNET request, std::string& body, HTP_BodyCharge* charge = nullptr);

// The response's status, 0 on failure (recorded).
std::int32_t INT_GetStatusCode(HINTERNET request);
// The value of a response header; empty when it is missing (nothing
// recorded) or on failure (recorded).
std::u16string INT_QueryHeaderText(HINTERNET request, std::u16string_view name);
// target := an exact copy of source, bounds included; absent gives empty.
void INT_CopyHeaderArray(const HTP_HeaderArray* source, HTP_HeaderArray& target);
// Closes the handles that are not 0, request first, and sets them to 0.
void INT_CloseRequestHandles(HINTERNET& request, HINTERNET& connection, HINTERNET& session);
