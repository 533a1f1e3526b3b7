// The language-model service stub as a program, for the benchmarks of the AI
// clients and of their SDK peers: fixed answers read from files, served on
// 127.0.0.1 by the tests' scripted server (keep-alive, any number of
// connections).
//
//   ai_stub [--route PATH FILE TYPE]... [--any FILE TYPE]
//
// PATH is matched without the query; --any answers every other path. The
// program prints its base URL ("http://127.0.0.1:PORT") on a line of its own
// and serves until its standard input closes, so a driver that dies takes
// the stub with it.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "tests/support/http_stub.h"

namespace {

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int Usage() {
  std::cerr << "usage: ai_stub [--route PATH FILE TYPE]... [--any FILE TYPE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  http_stub::Server server;
  server.set_recording(false);
  for (int i = 1; i < argc;) {
    const std::string flag = argv[i];
    const bool any = flag == "--any";
    const int need = any ? 2 : 3;
    if ((!any && flag != "--route") || i + need >= argc) return Usage();
    const std::string path = any ? "" : argv[i + 1];
    std::string body;
    if (!ReadFile(argv[i + need - 1], body)) {
      std::cerr << "ai_stub: cannot read " << argv[i + need - 1] << "\n";
      return 1;
    }
    http_stub::Reply reply = http_stub::Reply::Ok(std::move(body), argv[i + need]);
    if (any)
      server.Fallback([reply](const http_stub::Request&) { return reply; });
    else
      server.Route(path, std::move(reply));
    i += need + 1;
  }
  std::cout << server.Url("") << std::endl;
  char c;
  while (read(STDIN_FILENO, &c, 1) > 0) {
  }
  return 0;
}
