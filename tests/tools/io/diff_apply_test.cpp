/*
 * Tests the unified-diff applier. A table of cases checks that a patch either applies in full or
 * hands back the source unchanged with an error text, in strict and tolerant modes. Further tests
 * cover line ends, a leading UTF-8 BOM, the wide-string applier and the error-free wrapper. A
 * seeded random round trip checks that what the system's `diff -u` writes turns the old text back
 * into the new. Each call passes the source, the patch, a line-end name, the strict flag and an
 * error out-string.
 */
#include "tools/io/diff_apply.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

// One table row. `result` is the expected output even when the patch fails, and then it equals
// `source`; `strict` is 1 for strict placement and 0 for tolerant.
struct Case {
  const char* name;
  const char* source;
  const char* patch;
  int strict;
  const char* result;
  const char* error;  // "" when the patch applies
};

// The failing rows show that nothing is applied: in the later-hunk row the first hunk alone would
// turn "a" into "A", yet the result is still "a\nb\nc\n".
TEST(DiffApply, HunksApplyWholeOrNotAtAll) {
  const Case cases[] = {
      {"replace", "a\nb\nc\n", "--- x\n+++ y\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n", 1, "a\nB\nc\n", ""},
      {"anchored at its start", "x\nx\nx\n", "@@ -2,1 +2,1 @@\n-x\n+y\n", 1, "x\ny\nx\n", ""},
      {"insert at the top", "a\n", "@@ -0,0 +1 @@\n+z\n", 1, "z\na\n", ""},
      {"two hunks", "1\n2\n3\n4\n5\n6\n7\n8\n",
       "@@ -1,2 +1,2 @@\n-1\n+one\n 2\n@@ -7,2 +7,2 @@\n 7\n-8\n+eight\n", 1, "one\n2\n3\n4\n5\n6\n7\neight\n", ""},
      {"---/+++ inside a hunk are its lines", "a\n-- b\nc\n", "@@ -1,3 +1,3 @@\n a\n--- b\n+++ B\n c\n", 1,
       "a\n++ B\nc\n", ""},
      {"tolerant finds a moved hunk", "p\nq\na\nb\n", "@@ -1,2 +1,2 @@\n a\n-b\n+B\n", 0, "p\nq\na\nB\n", ""},
      {"strict refuses a moved hunk", "p\nq\na\nb\n", "@@ -1,2 +1,2 @@\n a\n-b\n+B\n", 1, "p\nq\na\nb\n",
       "Hunk 1 (@@ -1,2 +1,2 @@): Context mismatch at line 1 (hunk line 1)."},
      {"a later hunk that fails leaves the first unapplied", "a\nb\nc\n",
       "@@ -1 +1 @@\n-a\n+A\n@@ -3 +3 @@\n-x\n+X\n", 0, "a\nb\nc\n",
       "Hunk 2 (@@ -3,1 +3,1 @@): Deletion mismatch at line 3 (hunk line 1); not found within 400 lines."},
      {"a body shorter than its header", "a\nb\n", "@@ -1,2 +1,2 @@\n a", 0, "a\nb\n",
       "Hunk 1 (@@ -1,2 +1,2 @@): the hunk's lines do not match its header (1 old and 1 new lines missing)."},
      {"a bad header", "a\n", "@@ -x +1 @@\n a\n", 0, "a\n", "Malformed hunk header at patch line 1."},
      {"past the end", "a", "@@ -1,2 +1,2 @@\n a\n-b\n+c\n", 1, "a",
       "Hunk 1 (@@ -1,2 +1,2 @@): Deletion overrun at hunk line 2."},
      {"a bare body from line 1", "a\nb\n", " a\n-b\n+c\n", 1, "a\nc\n", ""},
      {"no newline at the end, added", "a", "@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+a\n", 1, "a\n", ""},
      {"no newline at the end, dropped", "a\n", "@@ -1 +1 @@\n-a\n+a\n\\ No newline at end of file\n", 1, "a", ""},
  };
  for (const Case& c : cases) {
    // Names the row in any failure message, since the rows share one loop.
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(INT_ApplyUnifiedDiffA(c.source, c.patch, "LF", c.strict, error, 0), c.result);
    EXPECT_EQ(error, c.error);
  }
}

TEST(DiffApply, LineEndsAndTheWideApplierAgree) {
  std::u16string error;
  // CR LF named, but the source holds LF: split and joined at LF.
  EXPECT_EQ(INT_ApplyUnifiedDiffW(u"a\nb", u"@@ -2 +2 @@\n-b\n+c", "CRLF", 1, error), u"a\nc");
  EXPECT_EQ(error, u"");
  // A CR LF source comes back with LF line ends ("a\r\nb" gives "a\nc"), and the CR LF patch lines
  // still match.
  EXPECT_EQ(INT_ApplyUnifiedDiffW(u"a\r\nb", u"@@ -2 +2 @@\r\n-b\r\n+c\r\n", "CRLF", 1, error), u"a\nc");
  // An empty patch leaves the text as it was.
  EXPECT_EQ(INT_ApplyUnifiedDiffW(u"x", u"", "LF", 1, error), u"x");
  std::string e8;
  // The UTF-8 BOM at the start of the source is not kept in the result.
  EXPECT_EQ(INT_ApplyUnifiedDiffA("\xEF\xBB\xBF" "a\n", "@@ -1 +1 @@\n-a\n+b\n", "LF", 1, e8, 0), "b\n");
  // The wrapper takes no error out-parameter; a deletion that does not match ("q" against "a")
  // returns the source unchanged.
  EXPECT_EQ(UTL_ApplyDiffExA("a\n", "@@ -1 +1 @@\n-q\n+b\n", "LF"), "a\n");
}

// What `diff -u` makes of two random texts applies back to the second.
TEST(DiffApply, DiffUOutputRoundTrips) {
  // `command -v` fails when no `diff` is on the path, and the test is then skipped rather than
  // failed.
  if (std::system("command -v diff >/dev/null 2>&1") != 0) GTEST_SKIP() << "no diff here";
  TempFolder tmp;
  // The fixed seed makes every round reproducible, and a failure message names its round and
  // patch.
  std::mt19937 rng(12345);
  // Some words look like patch syntax once diff adds its prefix ("-dash", "+plus", "@@ at"), and
  // the empty word gives lines that are only a digit.
  const char* words[] = {"alpha", "beta", "gamma", "", "delta", "  indented", "-dash", "+plus", "@@ at"};
  auto random_text = [&](std::vector<std::string> base) {
    std::string text;
    for (std::size_t i = 0; i < base.size(); ++i) text += base[i] + "\n";
    if (rng() % 4 == 0 && !text.empty()) text.pop_back();
    return text;
  };
  for (int round = 0; round < 60; ++round) {
    std::vector<std::string> a;
    const int n = static_cast<int>(rng() % 40);
    // A digit from 0 to 4 is appended, so equal lines repeat often and the applier has to place
    // hunks among look-alikes.
    for (int i = 0; i < n; ++i) a.push_back(words[rng() % 9] + std::to_string(rng() % 5));
    std::vector<std::string> b = a;
    for (int e = static_cast<int>(rng() % 6); e > 0; --e) {
      // `at` may equal the size so an insert can go at the end; erasing and editing skip that
      // position. When `b` is empty only an insert can happen.
      const std::size_t at = b.empty() ? 0 : rng() % (b.size() + 1);
      switch (rng() % 3) {
        case 0: b.insert(b.begin() + static_cast<long>(at), words[rng() % 9]); break;
        case 1: if (at < b.size()) b.erase(b.begin() + static_cast<long>(at)); break;
        default: if (at < b.size()) b[at] += "!"; break;
      }
    }
    const std::string old_text = random_text(a), new_text = random_text(b);
    const std::string pa = tmp.native("a.txt"), pb = tmp.native("b.txt"), pd = tmp.native("d.patch");
    tmp.put("a.txt", old_text);
    tmp.put("b.txt", new_text);
    // Paths are single-quoted for the shell. `diff` exits with a nonzero status when the files
    // differ, so the next line only checks that `system` itself ran.
    const std::string cmd = "diff -u '" + pa + "' '" + pb + "' > '" + pd + "'";
    ASSERT_NE(std::system(cmd.c_str()), -1);
    const std::string patch = tmp.get("d.patch");
    // The same exact patch must apply in both strict and tolerant modes.
    for (int strict : {1, 0}) {
      std::string error;
      EXPECT_EQ(INT_ApplyUnifiedDiffA(old_text, patch, "LF", strict, error, 0), new_text)
          << "round " << round << "\n" << patch;
      EXPECT_EQ(error, "");
    }
  }
}

}  // namespace
