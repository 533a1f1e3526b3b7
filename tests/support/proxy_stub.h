// A forward proxy on loopback: absolute-form requests ("GET
// http://127.0.0.1:port/a HTTP/1.1") are sent on to their origin in origin
// form, CONNECT opens a tunnel. It reaches only loopback targets
// (127.0.0.1, ::1, localhost; anything else gets 502) and records what
// clients asked of it:
//
//   http_stub::Proxy proxy;
//   HTP_SetProxy(proxy.Address(), "");   // "127.0.0.1:port"
//   ... request ...
//   proxy.Requests()[0].method == "CONNECT"
//
// Each recorded request has the request line's parts and the head's
// headers; bodies and tunnelled bytes are not recorded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/http_stub.h"

namespace http_stub {

class Proxy {
 public:
  Proxy();
  ~Proxy();
  Proxy(const Proxy&) = delete;
  Proxy& operator=(const Proxy&) = delete;

  std::uint16_t Port() const;
  std::string Address() const;  // "127.0.0.1:port"
  std::vector<Request> Requests() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace http_stub
