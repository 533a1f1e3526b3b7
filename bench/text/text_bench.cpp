// One run, same bytes for every side: RegexSearch (the tool handler, its
// caps of 5000 matches and 100000 steps) beside RE2 called directly with the
// same cap and `grep -E -o | head -n 5000`; ApplyDiff's applier on a
// 100,000-line text with a 1,000-hunk patch beside GNU patch.
#include <re2/re2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "json/encoding.h"
#include "json/json.h"
#include "tools/io/data_tools.h"
#include "tools/io/diff_apply.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds elapsed since t0 on the steady clock.
double Ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Runs f reps times and returns the fastest single run in milliseconds; starting from 1e300 makes
// the first run always replace it.
template <class F>
double Best(int reps, F f) {
  double best = 1e300;
  for (int i = 0; i < reps; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, Ms(t0));
  }
  return best;
}

// Binary mode keeps the bytes unchanged for grep and diff to read.
void Write(const std::filesystem::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

}  // namespace

int main() {
  namespace fs = std::filesystem;
  // A random suffix keeps concurrent runs out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("vrk_bench_text_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  W_JSON_Initialize();
  // A fixed seed builds the same text on every run.
  std::mt19937 rng(7);
  const char* words[] = {"alpha", "beta", "gamma", "delta", "omega", "lorem", "ipsum", "dolor"};
  std::string text;
  // Lines of ten words. About one word in seven is followed by a number below 100000, and about
  // one line in 200 ends in "zebra". The loop stops once the text reaches 1999000 bytes, so the
  // text ends slightly above that.
  while (text.size() < 1999000) {
    for (int i = 0; i < 10; ++i) {
      text += words[rng() % 8];
      text += rng() % 7 == 0 ? " " + std::to_string(rng() % 100000) + " " : " ";
    }
    if (rng() % 200 == 0) text += "zebra ";
    text += "\n";
  }
  Write(dir / "src.txt", text);
  std::printf("RegexSearch over %zu bytes (best of 5, ms; tool capped at 5000 matches):\n", text.size());
  // Escaped once for the JSON string and reused for all three patterns.
  const std::string escaped = INT_JsonEscapeUtf8(text);
  for (const char* pattern : {"zebra", "[0-9]+", "(alpha|omega) [0-9]+"}) {
    const std::u16string request = INT_Utf8ToWstr(
        std::string(R"({"params":{"name":"DataTools::RegexSearch","arguments":{"text":")") + escaped +
        R"(","regex_pattern":")" + pattern + R"(","max_matches":5000,"max_steps":100000}}})");
    // Each repetition parses the whole request, so JSON parsing of the full text counts toward the
    // tool's time.
    const double tool = Best(5, [&] {
      const std::int32_t doc = W_JSON_ParseString(request);
      W_JSON_FreeHandle(DT_RegexSearch(doc));
      W_JSON_FreeHandle(doc);
    });
    re2::RE2::Options options;
    // Case-insensitive, matching grep's -i.
    options.set_case_sensitive(false);
    re2::RE2 re(pattern, options);
    std::size_t found = 0;
    const double direct = Best(5, [&] {
      re2::StringPiece input(text);
      re2::StringPiece match;
      found = 0;
      std::size_t at = 0;
      // Each search restarts just past the previous match, and an empty match advances one byte so
      // the loop always moves on. Example: a match at offset 10 of length 5 continues from 15.
      while (found < 5000 && re.Match(input, at, input.size(), re2::RE2::UNANCHORED, &match, 1)) {
        ++found;
        at = static_cast<std::size_t>(match.data() - input.data()) + std::max<std::size_t>(match.size(), 1);
      }
    });
    // grep prints each match on its own line and head keeps the first 5000; the shell start counts
    // toward this timing.
    const std::string cmd = "grep -E -i -o '" + std::string(pattern) + "' '" + (dir / "src.txt").string() +
                            "' | head -n 5000 > /dev/null";
    const double grep = Best(5, [&] { (void)std::system(cmd.c_str()); });
    std::printf("  %-22s tool %8.2f  RE2 %8.2f (%zu matches)  grep -E -o %8.2f  tool/RE2 %.2f  tool/grep %.2f\n",
                pattern, tool, direct, found, grep, tool / direct, tool / grep);
  }

  // 100,000 lines, 1,000 hunks: every 100th line changed.
  std::string old_text, new_text;
  // Line i changes when i % 100 == 50 (50, 150, ..., 99950), giving 1000 changes 100 lines apart;
  // with diff -u's 3 context lines they stay 1000 separate hunks.
  for (int i = 1; i <= 100000; ++i) {
    const std::string line = "line " + std::to_string(i) + " " + words[i % 8] + "\n";
    old_text += line;
    new_text += i % 100 == 50 ? "changed " + line : line;
  }
  Write(dir / "old.txt", old_text);
  Write(dir / "new.txt", new_text);
  // diff exits non-zero when the files differ, so its status is ignored.
  const std::string diff_cmd = "cd '" + dir.string() + "' && diff -u old.txt new.txt > p.diff";
  (void)std::system(diff_cmd.c_str());
  std::ifstream pin(dir / "p.diff", std::ios::binary);
  const std::string patch((std::istreambuf_iterator<char>(pin)), {});
  std::string result;
  const double ours = Best(5, [&] {
    std::string error;
    // The last repetition's result is kept for the exactness check below.
    result = INT_ApplyUnifiedDiffA(old_text, patch, "LF", 1, error, 0);
  });
  const std::string patch_cmd = "cd '" + dir.string() + "' && cp old.txt work.txt && patch -s work.txt p.diff";
  // Times the copy step alone, so its share of the GNU patch figure can be read off.
  const double copy_only = Best(5, [&] {
    const std::string c = "cd '" + dir.string() + "' && cp old.txt work.txt";
    (void)std::system(c.c_str());
  });
  // Each repetition copies old.txt afresh, so patch always applies to the unchanged text.
  const double gnu = Best(5, [&] { (void)std::system(patch_cmd.c_str()); });
  std::printf("ApplyDiff, 100000 lines, 1000 hunks (best of 5, ms): ours %.2f (%s)  GNU patch %.2f "
              "(incl. process start and copy; copy alone %.2f)  ours/patch %.2f\n",
              ours, result == new_text ? "exact" : "DIFFERS", gnu, copy_only, ours / gnu);
  // Removes the folder together with every file written into it.
  fs::remove_all(dir);
  return 0;
}
