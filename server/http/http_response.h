// The byte level of the server's answers on one accepted connection:
// responses with the server's fixed header set, the plain JSON answer, the
// server-sent-events handshake and events, and the end of a connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/http/connection.h"

// Sends the header block, then the body, counted in pieces of
// INT_HTP_kSendPiece bytes. On failure gives the connection error and where
// it happened: failed_at is npos for the header block, else the offset of the
// body piece that failed. The connection stays open either way.
constexpr std::size_t INT_HTP_kSendPiece = 8192;
struct INT_HTP_SendResult {
  std::int32_t error = 0;
  std::size_t failed_at = std::string::npos;
};
INT_HTP_SendResult INT_HTP_SendHeadAndBody(SRV_Conn c, std::string_view head, std::string_view body);
// The same with the body given as the texts that make it, in order (at most
// PLT_kSockMaxParts - 1): a large shared text goes out without a copy.
INT_HTP_SendResult INT_HTP_SendHeadAndParts(SRV_Conn c, std::string_view head,
                                            std::span<const std::string_view> body);

// The header block of a plain JSON answer: status line, content type,
// Content-Length, "Connection: close", the extra lines, the empty line.
std::string INT_HTP_JsonHead(std::int32_t status, std::string_view reason, std::size_t body_length,
                             const std::vector<std::string>& extra_lines = {});

// The lines that name an allowed Origin back to it (a browser page may then
// read the answer): "Access-Control-Allow-Origin: <origin>" and
// "Vary: Origin"; none when the request named no allowed origin.
std::vector<std::string> INT_HTP_OriginLines(SRV_Conn c);

// The reason phrase of the statuses the server answers with.
std::string_view INT_HTP_StatusReason(std::int32_t status);

std::int32_t INT_HTP_SendResponse(SRV_Conn c, std::int32_t status, std::string_view reason, std::string body,
                                  std::int32_t keep_alive);
void HTP_SendJsonResponse(SRV_Conn c, std::int32_t status, std::string_view reason,
                          const std::vector<std::string>& extra_lines, std::string_view body);
std::int32_t INT_HTP_SendSseHandshake(SRV_Conn c, std::string_view events);
void HTP_SendSseEvent(SRV_Conn c, std::string_view event, std::string_view data);
void INT_HTP_CloseClient(SRV_Conn c);
