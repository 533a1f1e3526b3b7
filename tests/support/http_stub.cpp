/*
 * Serves scripted HTTP/1.1 answers on loopback: the listener hands each accepted socket to
 * State::Serve, which reads a request head and body, records the request, picks a Reply with
 * Choose and writes it with Answer under the reply's timing script. Server's public methods only
 * lock State's mutex to change routes, flags and the request log that connection threads read and
 * append to. Reply::Wire turns a script into bytes, and SplitMultipart parses a recorded request
 * body on its own.
 */
#include "tests/support/http_stub.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "tests/support/stub_net_internal.h"

namespace http_stub {

namespace {

// Only ASCII letters are lowered; this is what makes header names match in any case.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Codes not listed, such as 418, get the phrase "Status".
std::string_view ReasonOf(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

}  // namespace

// With duplicate headers the first one in arrival order wins.
std::string Request::Get(std::string_view name) const {
  for (const Header& h : headers)
    if (SameName(h.name, name)) return h.value;
  return {};
}

bool Request::Has(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const Header& h) { return SameName(h.name, name); });
}

// Everything from the first '?' on is dropped: "/a?x=1" gives "/a".
std::string Request::Path() const { return target.substr(0, target.find('?')); }

Reply Reply::Ok(std::string body, std::string content_type) {
  Reply r;
  r.body = std::move(body);
  if (!content_type.empty()) r.headers.push_back({"Content-Type", std::move(content_type)});
  return r;
}

// An empty body also drops the content type, so Status(204) sends no Content-Type, though Wire
// still adds Content-Length: 0.
Reply Reply::Status(int status, std::string body, std::string content_type) {
  const bool empty = body.empty();
  Reply r = Ok(std::move(body), empty ? std::string() : std::move(content_type));
  r.status = status;
  return r;
}

Reply& Reply::With(std::string name, std::string value) {
  headers.push_back({std::move(name), std::move(value)});
  return *this;
}

std::string Reply::Wire() const {
  // raw takes precedence over every other field, including chunked, length and close.
  if (!raw.empty()) return raw;
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " +
                    (reason.empty() ? std::string(ReasonOf(status)) : reason) + "\r\n";
  for (const Header& h : headers) out += h.name + ": " + h.value + "\r\n";
  if (chunked) {
    out += "Transfer-Encoding: chunked\r\n\r\n";
    static constexpr char kHex[] = "0123456789abcdef";
    // The chunked field is both the switch and the chunk size: a 10-byte body with chunked 4 goes
    // out as chunks of 4, 4 and 2, and an empty body as only the terminator. This path returns
    // before Content-Length and Connection: close are added.
    for (std::size_t i = 0; i < body.size(); i += chunked) {
      std::size_t n = std::min(chunked, body.size() - i);
      std::string size;
      // The hex size is built from the low nibble up, so 300 gives "12c"; n is never 0 inside the
      // loop.
      for (std::size_t v = n; v; v >>= 4) size.insert(size.begin(), kHex[v & 15]);
      out += size + "\r\n" + body.substr(i, n) + "\r\n";
    }
    out += "0\r\n\r\n";
    return out;
  }
  // Content-Length counts the filler, which Answer sends after these bytes.
  if (length) out += "Content-Length: " + std::to_string(body.size() + filler) + "\r\n";
  if (close) out += "Connection: close\r\n";
  out += "\r\n";
  return out + body;
}

struct Server::State {
  mutable std::mutex m;
  mutable std::condition_variable cv;
  std::vector<Request> requests;
  std::map<std::string, std::vector<Reply>> routes;
  std::map<std::string, std::size_t> turns;
  Handler fallback;
  bool send_continue = true;
  bool recording = true;
  std::unique_ptr<net::Listener> listener;
  bool ipv6 = false;

  // Routes match on the path without its query, whatever the method. Each path keeps its own turn
  // counter, and the last reply repeats once the list runs out: {503, ok} answers 503, ok, ok, and
  // so on. A route with an empty list falls through to the fallback, which runs while m is held.
  Reply Choose(const Request& r) {
    std::lock_guard<std::mutex> lock(m);
    auto it = routes.find(r.Path());
    if (it != routes.end() && !it->second.empty()) {
      std::size_t& turn = turns[it->first];
      const Reply& reply = it->second[std::min(turn, it->second.size() - 1)];
      ++turn;
      return reply;
    }
    if (fallback) return fallback(r);
    return Reply::Status(404, "not found");
  }

  // Sends the answer as scripted; false when the connection must end.
  bool Answer(int fd, const Reply& reply) {
    // The socket is polled every 100 ms. A peek that returns 0 or fails means the client left, and
    // the connection ends without any answer.
    if (reply.silent) {
      // Held until the client leaves or the server stops.
      char b;
      for (;;) {
        if (listener->Stopping()) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0 && recv(fd, &b, 1, MSG_PEEK) <= 0) return false;
      }
    }
    // A false return from Sleep ends the connection before any byte is sent.
    if (reply.delay_ms > 0 && !listener->Sleep(reply.delay_ms)) return false;
    std::string wire = reply.Wire();
    // cut_at defaults to the largest size_t, so no reply is cut unless it is set. A cut applies to
    // the Wire bytes only, and the filler is then never sent.
    const bool cut = reply.cut_at < wire.size();
    if (cut) wire.resize(reply.cut_at);
    std::vector<Pause> pauses = reply.pauses;
    // Pauses are sorted on a copy; any past the Wire bytes are left for the filler loop.
    std::sort(pauses.begin(), pauses.end(), [](const Pause& a, const Pause& b) { return a.at < b.at; });
    std::size_t sent = 0;
    auto pause = pauses.begin();
    // A pause at 0 sleeps before the first byte (the send is empty), and one at exactly
    // wire.size() sleeps before the filler.
    for (; pause != pauses.end() && pause->at <= wire.size(); ++pause) {
      if (!net::SendAll(fd, std::string_view(wire).substr(sent, pause->at - sent))) return false;
      sent = pause->at;
      if (!listener->Sleep(pause->ms)) return false;
    }
    if (!net::SendAll(fd, std::string_view(wire).substr(sent))) return false;
    // Filler goes out in blocks of at most 64 KiB, shortened to end at the next pause. With 100
    // Wire bytes, a 200000-byte filler and a pause at 70000, the loop sends 65536 bytes, then
    // 4364, sleeps, and then sends the rest. Pauses placed beyond the filler's end never run.
    if (!cut && reply.filler) {
      // Pauses inside the filler too, counted from the answer's first byte.
      const std::string block(65536, 'x');
      const std::size_t end = wire.size() + reply.filler;
      for (std::size_t at = wire.size(); at < end;) {
        // Several pauses at the same offset each sleep in turn.
        if (pause != pauses.end() && pause->at <= at) {
          if (!listener->Sleep(pause->ms)) return false;
          ++pause;
          continue;
        }
        std::size_t n = std::min(end - at, block.size());
        if (pause != pauses.end()) n = std::min(n, pause->at - at);
        if (!net::SendAll(fd, std::string_view(block).substr(0, n))) return false;
        at += n;
      }
    }
    // The connection stays open for the next request only when the reply was neither cut nor
    // marked close.
    return !cut && !reply.close;
  }

  void Serve(int fd) {
    net::Reader in(fd, *listener);
    for (;;) {
      Request r;
      std::string head;
      if (!in.Head(head) || !net::ParseHead(head, r)) return;
      // raw starts as the head, and the body is appended once it has been read.
      r.raw = head;
      const bool has_length = r.Has("Content-Length");
      // The whole header value must be "chunked", so "gzip, chunked" does not count; chunked takes
      // precedence over Content-Length.
      const bool chunked = SameName(r.Get("Transfer-Encoding"), "chunked");
      bool cont;
      {
        std::lock_guard<std::mutex> lock(m);
        cont = send_continue;
      }
      // 100 Continue goes out only when a body is announced and before it is read, and the result
      // of the send is not checked.
      if (cont && SameName(r.Get("Expect"), "100-continue") && (has_length || chunked))
        net::SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
      if (chunked) {
        if (!in.Chunked(r.body, r.raw)) return;
      } else if (has_length) {
        // A Content-Length that is not a number parses as 0, so the body is read as empty.
        std::size_t n = std::strtoull(r.Get("Content-Length").c_str(), nullptr, 10);
        if (!in.Exactly(n, r.body)) return;
        r.raw += r.body;
      }
      {
        std::lock_guard<std::mutex> lock(m);
        // The request is recorded before its reply is chosen, so WaitFor can return before the
        // answer is sent.
        if (recording) requests.push_back(r);
      }
      cv.notify_all();
      Reply reply = Choose(r);
      if (!Answer(fd, reply)) return;
      // A client that sent Connection: close gets its answer, and then the connection ends.
      if (SameName(r.Get("Connection"), "close")) return;
    }
  }
};

// The callback holds a plain pointer to State, which stays valid because the listener lives inside
// State and is stopped in the destructor.
Server::Server(bool ipv6) : state_(std::make_shared<State>()) {
  state_->ipv6 = ipv6;
  State* s = state_.get();
  state_->listener = std::make_unique<net::Listener>(ipv6, [s](int fd) { s->Serve(fd); });
}

Server::~Server() { state_->listener->Stop(); }

std::uint16_t Server::Port() const { return state_->listener->Port(); }

std::string Server::Url(std::string_view path) const {
  return std::string(state_->ipv6 ? "http://[::1]:" : "http://127.0.0.1:") + std::to_string(Port()) +
         std::string(path);
}

void Server::Route(std::string path, Reply reply) { Route(std::move(path), std::vector<Reply>{std::move(reply)}); }

// Setting a route again restarts its sequence at the first reply.
void Server::Route(std::string path, std::vector<Reply> replies) {
  std::lock_guard<std::mutex> lock(state_->m);
  state_->turns.erase(path);
  state_->routes[std::move(path)] = std::move(replies);
}

void Server::Fallback(Handler handler) {
  std::lock_guard<std::mutex> lock(state_->m);
  state_->fallback = std::move(handler);
}

void Server::set_send_continue(bool on) {
  std::lock_guard<std::mutex> lock(state_->m);
  state_->send_continue = on;
}

void Server::set_recording(bool on) {
  std::lock_guard<std::mutex> lock(state_->m);
  state_->recording = on;
}

std::vector<Request> Server::Requests() const {
  std::lock_guard<std::mutex> lock(state_->m);
  return state_->requests;
}

std::size_t Server::Count() const {
  std::lock_guard<std::mutex> lock(state_->m);
  return state_->requests.size();
}

Request Server::Last() const {
  std::lock_guard<std::mutex> lock(state_->m);
  return state_->requests.empty() ? Request{} : state_->requests.back();
}

// This counts every request recorded since the start or the last Clear; with recording off the
// count stops growing, so the wait times out for any n above it.
bool Server::WaitFor(std::size_t n, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(state_->m);
  return state_->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return state_->requests.size() >= n; });
}

// Routes and turn counters stay as they are.
void Server::Clear() {
  std::lock_guard<std::mutex> lock(state_->m);
  state_->requests.clear();
}

int Server::Connections() const { return state_->listener->Accepted(); }

// The boundary runs from "boundary=" to the next ';'. The body must start with the delimiter, with
// no preamble. Each part's data runs up to the CRLF that comes before the next delimiter, and "--"
// after a delimiter ends the list. Any departure from this returns no parts at all.
std::vector<Part> SplitMultipart(const Request& request) {
  std::string type = request.Get("Content-Type");
  std::size_t b = type.find("boundary=");
  if (type.rfind("multipart/", 0) != 0 || b == std::string::npos) return {};
  std::string boundary = type.substr(b + 9);
  boundary = boundary.substr(0, boundary.find(';'));
  // A leading quote strips the first and last characters, whatever the last one is.
  if (boundary.size() > 1 && boundary.front() == '"') boundary = boundary.substr(1, boundary.size() - 2);
  const std::string delim = "--" + boundary;
  const std::string& body = request.body;
  std::vector<Part> parts;
  std::size_t pos = body.find(delim);
  if (pos != 0) return {};
  for (;;) {
    pos += delim.size();
    if (body.compare(pos, 2, "--") == 0) return parts;
    if (body.compare(pos, 2, "\r\n") != 0) return {};
    pos += 2;
    std::size_t head_end = body.find("\r\n\r\n", pos);
    if (head_end == std::string::npos) return {};
    Request fields;
    fields.method = "X";
    // The dummy request line lets ParseHead read the part's headers as request headers; its result
    // is ignored.
    net::ParseHead("X / X\r\n" + body.substr(pos, head_end + 4 - pos), fields);
    std::size_t next = body.find("\r\n" + delim, head_end + 4);
    if (next == std::string::npos) return {};
    Part part;
    part.headers = fields.headers;
    part.content_type = fields.Get("Content-Type");
    part.data = body.substr(head_end + 4, next - head_end - 4);
    std::string disposition = fields.Get("Content-Disposition");
    auto param = [&](std::string_view key) {
      std::string pattern = std::string(key) + "=\"";
      std::size_t at = disposition.find(pattern);
      if (at == std::string::npos) return std::string();
      at += pattern.size();
      return disposition.substr(at, disposition.find('"', at) - at);
    };
    // The "; name" pattern keeps filename="..." from matching as the name.
    part.name = param("; name");
    part.filename = param("filename");
    parts.push_back(std::move(part));
    // pos now points at the next delimiter, past the CRLF in front of it.
    pos = next + 2;
  }
}

}  // namespace http_stub
