// What the loopback stubs share: a listener that serves each connection on
// its own thread and stops them all, and buffered reading of HTTP heads and
// bodies from a socket.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/http_stub.h"

namespace http_stub::net {

class Listener {
 public:
  using Serve = std::function<void(int fd)>;
  Listener(bool ipv6, Serve serve);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  std::uint16_t Port() const { return port_; }
  bool Stopping() const { return stopping_; }
  int Accepted() const { return accepted_; }
  // Sleeps, waking early when the listener stops; false when it stopped.
  bool Sleep(int ms);
  // Ends the accept loop and every connection, and waits for their threads.
  void Stop();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void AcceptLoop();
  void Reap(bool all);

  Serve serve_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread accept_thread_;
  std::mutex m_;
  std::condition_variable cv_;
  std::set<int> open_;
  std::list<Worker> workers_;
};

// Buffered reads from a socket that give up when the listener stops or the
// peer leaves.
class Reader {
 public:
  Reader(int fd, const Listener& l) : fd_(fd), l_(l) {}
  // The head up to and with its blank line (at most 1 MiB).
  bool Head(std::string& head);
  bool Exactly(std::size_t n, std::string& out);
  bool Line(std::string& line);  // with its CR LF
  // A chunked body: the data joined, the wire bytes appended to raw.
  bool Chunked(std::string& data, std::string& raw);
  // Whatever is buffered beyond what was read.
  std::string TakeBuffered();

 private:
  bool Fill();
  int fd_;
  const Listener& l_;
  std::string buf_;
};

bool SendAll(int fd, std::string_view bytes);
// Connects to a loopback host ("127.0.0.1", "::1", "localhost") without a
// name lookup; -1 for any other host or when nothing listens.
int ConnectLoopback(std::string_view host, std::uint16_t port);
// Parses a request head into method, target, version and headers.
bool ParseHead(std::string_view head, Request& r);
// Copies bytes both ways between two sockets until either side closes.
void Relay(int a, int b, const Listener& l);

}  // namespace http_stub::net
