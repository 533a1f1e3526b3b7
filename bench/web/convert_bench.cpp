// The HTML to text converter alone: converts one page (a file, read as
// UTF-8) a number of times and prints
//   calls <n> seconds <s> input_chars <units per call> output_chars <units per call>
// for bench/web/web.mjs, which runs the npm converter on the same page
// beside it.
// Usage: bench_web_convert PAGE_FILE CALLS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "json/encoding.h"
#include "web/tools/html_text.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PAGE_FILE CALLS\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::u16string page = INT_Utf8ToWstr(bytes.str());
  const long calls = std::atol(argv[2]);
  std::size_t out_chars = 0;
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < calls; ++i) {
    std::int32_t truncated = 0;
    // No cut: the whole page is converted, as the npm converter does.
    out_chars = INT_Web_HtmlToText(page, 0x7FFFFFFF, truncated).size();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("calls %ld seconds %.6f input_chars %zu output_chars %zu\n", calls, seconds, page.size(), out_chars);
  return 0;
}
