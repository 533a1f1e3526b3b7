// The HTTP request reader over a loopback connection: the input is what the
// client sends before it closes its side.
#include <cstdint>
#include <string>

#include "platform/socket.h"
#include "server/core/settings.h"
#include "server/http/http_request.h"

namespace {

// Larger inputs would fill the socket buffers before the reader runs.
constexpr std::size_t kMaxInput = 60000;

PLT_Socket Listener() {
  static PLT_Socket listener = [] {
    PLT_Socket s = PLT_kNoSocket;
    if (PLT_SockListen(true, 0, s) != 0) __builtin_trap();
    return s;
  }();
  return listener;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (INT_SetSessionTimeoutSec(1), true);
  (void)ready;
  if (size > kMaxInput) size = kMaxInput;
  PLT_Socket client = PLT_kNoSocket;
  if (PLT_SockConnectLoopback(PLT_SockLocalPort(Listener()), client) != 0) return 0;
  PLT_Socket accepted = PLT_kNoSocket;
  while (PLT_SockAccept(Listener(), accepted) == PLT_kWsaWouldBlock) {
  }
  SRV_Conn conn = SRV_ConnAdopt(accepted, 1000);
  if (size > 0) PLT_SockSend(client, reinterpret_cast<const char*>(data), size, 1000);
  PLT_SockShutdown(client);
  std::string method, path, version, body;
  if (conn != 0 && INT_HTP_ReadRequestLine(conn, method, path, version, 1) == 1) {
    INT_HTP_Headers headers;
    if (INT_HTP_ReadHeaders(conn, headers) == 1) {
      INT_HTP_FindHeader(headers, "Content-Length");
      INT_HTP_StripQuery(path);
      INT_HTP_ReadBody(conn, headers, body);
      // The lingering close of a request refused before its body, which here
      // finds the client's side shut.
      if (INT_HTP_ExpectsContinue(headers)) SRV_ConnLingerOnClose(conn, {65536, 100, 500});
    }
  }
  if (conn != 0) SRV_ConnClose(conn);
  PLT_SockClose(client);
  return 0;
}
