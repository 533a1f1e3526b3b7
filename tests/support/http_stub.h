// A scripted HTTP/1.1 server on loopback, for tests of anything that speaks
// HTTP as a client (the HTTP client, the web tools, the language-model
// clients). Nothing here leaves the machine.
//
//   http_stub::Server server;                        // 127.0.0.1, a free port
//   server.Route("/a", http_stub::Reply::Ok("hi"));  // GET or POST /a -> 200 "hi"
//   server.Route("/b", {Reply::Status(503), Reply::Ok("ok")});  // in turn
//   ... request server.Url("/a") ...
//   http_stub::Request got = server.Last();          // what the client sent
//
// Replies are scripts: status, headers and body (Content-Length added unless
// `length` is false or the body is chunked), or `raw` bytes sent as they are;
// then how they go out: `delay_ms` of silence first, `pauses` inside, a cut
// (`cut_at`: the connection closes after that many bytes), or `silent` (no
// answer at all; the connection is held until the client leaves or the
// server stops). Paths not routed go to the fallback handler (404 when none).
//
// Every request is recorded whole: request line, headers in order, the body
// (chunks joined) and the raw bytes as they came. `Expect: 100-continue` is
// answered with 100 before the body unless `send_continue` is off.
// SplitMultipart takes a multipart/form-data body apart.
//
// The server serves any number of connections at once (a thread each) and
// any number of requests per connection; the destructor stops everything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace http_stub {

struct Header {
  std::string name, value;
};

struct Request {
  std::string method, target, version;
  std::vector<Header> headers;
  std::string body;
  std::string raw;  // head and body bytes as received
  // The first value of a header (any case of the name), "" when absent.
  std::string Get(std::string_view name) const;
  bool Has(std::string_view name) const;
  // The target without its query.
  std::string Path() const;
};

struct Pause {
  std::size_t at;  // before this byte of the answer (the filler's bytes count too)
  int ms;
};

struct Reply {
  int status = 200;
  std::string reason;  // empty: the usual one for the status
  std::vector<Header> headers;
  std::string body;
  std::size_t filler = 0;      // this many "x" bytes after the body, never held whole
  bool length = true;          // add Content-Length
  std::size_t chunked = 0;     // above 0: chunked, in chunks of this size
  std::string raw;             // sent instead of the fields when not empty
  int delay_ms = 0;
  std::vector<Pause> pauses;
  std::size_t cut_at = static_cast<std::size_t>(-1);
  bool silent = false;
  bool close = false;  // close the connection after the answer

  static Reply Ok(std::string body, std::string content_type = "text/plain");
  static Reply Status(int status, std::string body = "", std::string content_type = "text/plain");
  Reply& With(std::string name, std::string value);
  // The bytes that go out (without the filler).
  std::string Wire() const;
};

using Handler = std::function<Reply(const Request&)>;

class Server {
 public:
  explicit Server(bool ipv6 = false);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t Port() const;
  // "http://127.0.0.1:port" (or "http://[::1]:port") + path.
  std::string Url(std::string_view path = "/") const;

  void Route(std::string path, Reply reply);
  void Route(std::string path, std::vector<Reply> replies);
  void Fallback(Handler handler);
  void set_send_continue(bool on);
  // Off: requests are answered but not kept (Count, Requests and Last see
  // none), so a long benchmark run holds no memory per request.
  void set_recording(bool on);

  std::vector<Request> Requests() const;
  std::size_t Count() const;
  Request Last() const;
  // True when at least n requests arrived within the time.
  bool WaitFor(std::size_t n, int timeout_ms) const;
  void Clear();
  // Connections accepted so far.
  int Connections() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

struct Part {
  std::vector<Header> headers;
  std::string name, filename, content_type;
  std::string data;
};

// The parts of a multipart body by the boundary of the request's
// Content-Type; empty when it is not multipart or does not parse.
std::vector<Part> SplitMultipart(const Request& request);

}  // namespace http_stub
