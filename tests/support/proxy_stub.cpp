/*
 * Runs the proxy on an IPv4 loopback Listener: each accepted connection gets its own thread
 * running State::Serve, which reads one request head, records it, connects to the loopback target
 * and relays bytes both ways until either side closes. State holds the recorded requests and their
 * mutex, shared between those worker threads and Requests().
 */
#include "tests/support/proxy_stub.h"

#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

#include "tests/support/stub_net_internal.h"

namespace http_stub {

namespace {

// "host:port" or "[v6]:port" into its parts.
bool SplitHostPort(std::string_view text, std::string& host, std::uint16_t& port) {
  // The last colon splits, so "[::1]:443" gives host "[::1]" and port 443; a port of 0 or one that
  // does not parse counts as failure.
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  host = std::string(text.substr(0, colon));
  port = static_cast<std::uint16_t>(std::strtoul(std::string(text.substr(colon + 1)).c_str(), nullptr, 10));
  return port != 0;
}

}  // namespace

struct Proxy::State {
  mutable std::mutex m;
  std::vector<Request> requests;
  std::unique_ptr<net::Listener> listener;

  void Serve(int fd) {
    net::Reader in(fd, *listener);
    std::string head;
    Request r;
    if (!in.Head(head) || !net::ParseHead(head, r)) return;
    r.raw = head;
    {
      std::lock_guard<std::mutex> lock(m);
      // Recorded before the target is tried, so a request answered with 502 still shows in
      // Requests().
      requests.push_back(r);
    }
    std::string host;
    std::uint16_t port = 0;
    std::string rest_head;
    if (r.method == "CONNECT") {
      if (!SplitHostPort(r.target, host, port)) return;
    } else {
      // "http://host:port/path" to "/path" on host:port.
      const std::string prefix = "http://";
      if (r.target.rfind(prefix, 0) != 0) return;
      std::string rest = r.target.substr(prefix.size());
      std::size_t slash = rest.find('/');
      std::string authority = rest.substr(0, slash);
      std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
      if (!SplitHostPort(authority, host, port)) {
        host = authority;
        port = 80;
      }
      rest_head = r.method + " " + path + " " + r.version + "\r\n" + head.substr(head.find("\r\n") + 2);
    }
    int up = net::ConnectLoopback(host, port);
    if (up < 0) {
      net::SendAll(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    if (r.method == "CONNECT") {
      net::SendAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
    } else {
      net::SendAll(up, rest_head);
    }
    // Bytes the client sent past the head, such as the start of a body or the first tunnelled
    // bytes, already sit in the reader's buffer and would be lost without this.
    std::string early = in.TakeBuffered();
    if (!early.empty()) net::SendAll(up, early);
    net::Relay(fd, up, *listener);
    close(up);
  }
};

Proxy::Proxy() : state_(std::make_shared<State>()) {
  State* s = state_.get();
  state_->listener = std::make_unique<net::Listener>(false, [s](int fd) { s->Serve(fd); });
}

// Stop joins every worker thread before state_, whose mutex and vector Serve uses, is released.
Proxy::~Proxy() { state_->listener->Stop(); }

std::uint16_t Proxy::Port() const { return state_->listener->Port(); }

std::string Proxy::Address() const { return "127.0.0.1:" + std::to_string(Port()); }

std::vector<Request> Proxy::Requests() const {
  std::lock_guard<std::mutex> lock(state_->m);
  return state_->requests;
}

}  // namespace http_stub
