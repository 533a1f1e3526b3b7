// Entry of the server program. The server core is not built yet: this
// program only says what it will start.
#include <cstdio>

int main() {
  std::puts("vrk_mcp_server: the server core is not built yet; it will listen on 127.0.0.1:5555.");
  return 0;
}
