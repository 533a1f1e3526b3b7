// FileTools readers over small fixture files, answers compared whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "server/util/utl_file_read.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/system/sys_test_util.h"
#include "tools/system/file_handlers_internal.h"
#include "tools/system/system_tools.h"

using systest::Call;
using systest::Escape;
using systest::Response;

namespace {

// Gives each test a fresh TempFolder. Tool sends "FileTools::<fn>" with a JSON argument text
// through FM_File_Dispatcher and returns the whole answer, so every check compares the complete
// Response(status, text) rather than a parsed part.
class FileReaders : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return tmp.ansi(name); }
  std::string Tool(const std::string& fn, const std::string& args) {
    return Call(FM_File_Dispatcher, "FileTools::" + fn, args);
  }
  // Builds {"path":"<escaped absolute path>"...}. more is spliced in before the closing brace, so
  // it must start with a comma: Args("a.txt", R"(,"start_line":1)") gives
  // {"path":"…a.txt","start_line":1}.
  std::string Args(const std::string& name, const std::string& more = "") {
    return R"({"path":")" + Escape(Path(name)) + "\"" + more + "}";
  }
  // The GetLines answer: the line-range object's text, escaped once more.
  static std::string Lines(const std::string& object) { return Response("COMPLETED", Escape(object)); }
  TempFolder tmp;
};

std::string Utf16(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

}  // namespace

// Four decodings: UTF-8 without a mark passes through unchanged, a UTF-8 mark is dropped, FF FE
// text is read as UTF-16LE and answered as UTF-8, and the invalid byte 0xFF becomes U+FFFD (EF BF
// BD). Line endings stay as stored.
TEST_F(FileReaders, ReadFileDecodesByMark) {
  tmp.put("u8.txt", "a\r\nb\xC3\xA4");
  tmp.put("bom.txt", "\xEF\xBB\xBFmarked\n");
  tmp.put("u16.txt", "\xFF\xFE" + Utf16(u"wide \u00e4\r\n"));
  tmp.put("bad.txt", "x\xFFy");
  EXPECT_EQ(Tool("ReadFile", Args("u8.txt")), Response("COMPLETED", "a\r\nb\xC3\xA4"));
  EXPECT_EQ(Tool("ReadFile", Args("bom.txt")), Response("COMPLETED", "marked\n"));
  EXPECT_EQ(Tool("ReadFile", Args("u16.txt")), Response("COMPLETED", "wide \xC3\xA4\r\n"));
  EXPECT_EQ(Tool("ReadFile", Args("bad.txt")), Response("COMPLETED", "x\xEF\xBF\xBDy"));
  EXPECT_EQ(Tool("ReadFile", Args("none.txt")),
            Response("ERROR", "Error: File Not Found: The file does not exist at the specified path '" +
                                  Path("none.txt") + "'."));
  // A path of spaces only counts as missing, not as a file that cannot be found.
  EXPECT_EQ(Tool("ReadFile", R"({"path":"   "})"), Response("ERROR", "Error: Required 'path' parameter is missing."));
}

// A file of exactly FM_kReadFileMaxBytes is answered whole, and one byte more is refused with its
// size named, so the bound is inclusive.
TEST_F(FileReaders, ReadFileAnswersAtMostItsBound) {
  const std::string full(FM_kReadFileMaxBytes, 'a');
  tmp.put("full.txt", full);
  tmp.put("over.txt", full + "a");
  EXPECT_EQ(Tool("ReadFile", Args("full.txt")), Response("COMPLETED", full));
  EXPECT_EQ(Tool("ReadFile", Args("over.txt")),
            Response("ERROR", "Error: File Too Large: The file at '" + Path("over.txt") +
                                  "' holds 16777217 bytes; at most 16777216 bytes are read."));
}

TEST_F(FileReaders, GetLinesClampsTheRange) {
  // The lines end with CRLF, LF, a lone CR and CRLF, and the last line has no ending, so all three
  // kinds break lines and the file holds five; the quotes in the last line test escaping.
  tmp.put("five.txt", "l1\r\nl2\nl3\rl4\r\n\"q\"");
  tmp.put("empty.txt", "");
  struct Case {
    const char* file;
    const char* more;
    const char* object;
  } cases[] = {
      {"five.txt", R"(,"start_line":-1)", R"({"end_line":5,"lines":["\"q\""],"start_line":5,"total_lines":5})"},
      {"five.txt", R"(,"start_line":-5)", R"({"end_line":1,"lines":["l1"],"start_line":1,"total_lines":5})"},
      {"five.txt", R"(,"start_line":9)", R"({"end_line":5,"lines":[],"start_line":6,"total_lines":5})"},
      {"five.txt", R"(,"start_line":4,"line_count":10)",
       R"({"end_line":5,"lines":["l4","\"q\""],"start_line":4,"total_lines":5})"},
      {"five.txt", R"(,"start_line":"abc","line_count":2)",
       R"({"end_line":2,"lines":["l1","l2"],"start_line":1,"total_lines":5})"},
      {"five.txt", R"(,"start_line":0,"line_count":-3)", R"({"end_line":1,"lines":["l1"],"start_line":1,"total_lines":5})"},
      {"empty.txt", R"(,"start_line":3)", R"({"end_line":2,"lines":[],"start_line":3,"total_lines":0})"},
      {"empty.txt", R"(,"start_line":-2)", R"({"end_line":0,"lines":[],"start_line":1,"total_lines":0})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Tool("GetLines", Args(c.file, c.more)), Lines(c.object)) << c.file << c.more;
  EXPECT_EQ(Tool("GetLines", Args("five.txt", R"(,"start_line":-6)")), Response("ERROR", "start_line out of bounds."));
  // Without a start_line, GetLines answers with an error instead of a default range.
  EXPECT_EQ(Tool("GetLines", Args("five.txt")), Response("ERROR", "Error: Invalid parameters."));
  EXPECT_EQ(Tool("GetLines", Args("none.txt", R"(,"start_line":1)")),
            Response("ERROR", "File not found or unreadable."));
  // The text item is the object's JSON escaped once more: it begins with a
  // brace, a backslash and a quote, and a quote of a line stands as three
  // backslashes and the quote (each doubled once more on the wire).
  const std::string raw = Tool("GetLines", Args("five.txt", R"(,"start_line":5)"));
  EXPECT_NE(raw.find(R"("text":"{\\\"end_line\\\")"), std::string::npos) << raw;
  EXPECT_NE(raw.find(R"(\\\\\\\"q)"), std::string::npos) << raw;
}

// Past the source bound a file is refused before it is read (a sparse file
// of zeros: one line of 256 MiB once became gigabytes of answer); past the
// item bound no range is built. GetInfo still counts any file's lines.
TEST_F(FileReaders, SourceAndItemBoundsAreStatedErrors) {
  // A sparse file one byte past UTL_kMaxSourceFileBytes takes no disk space. GetLines and FindText
  // both refuse it with the same message, which states the bound as 268435456 bytes.
  tmp.put("big.bin", "");
  std::filesystem::resize_file(tmp.path() / "big.bin", UTL_kMaxSourceFileBytes + 1);
  const std::string large = "Error: File Too Large: The file at '" + Path("big.bin") +
                            "' holds 268435457 bytes; at most 268435456 bytes are read.";
  EXPECT_EQ(Tool("GetLines", Args("big.bin", R"(,"start_line":1)")), Response("ERROR", large));
  EXPECT_EQ(Tool("FindText", Args("big.bin", R"(,"text_to_find":"x")")), Response("ERROR", large));
  std::filesystem::resize_file(tmp.path() / "big.bin", 0);
  std::string lines;
  // Writes 1000001 lines of "x", one more than the per-call bound of 1000000 stated in the
  // messages below.
  for (int i = 0; i < 1000001; ++i) lines += "x\n";
  tmp.put("many.txt", lines);
  EXPECT_EQ(Tool("GetLines", Args("many.txt", R"(,"start_line":1,"line_count":1000001)")),
            Response("ERROR", "Error: The range asked for holds 1000001 lines; at most 1000000 are returned per call."));
  // A one-line range at the end still works on a file past the bound, and total_lines counts every
  // line.
  EXPECT_EQ(Tool("GetLines", Args("many.txt", R"(,"start_line":-1)")),
            Lines(R"({"end_line":1000001,"lines":["x"],"start_line":1000001,"total_lines":1000001})"));
  // Every occurrence: counted as the lines are read, no list built past the
  // bound; a single occurrence is still found.
  EXPECT_EQ(Tool("FindText", Args("many.txt", R"(,"text_to_find":"x","occurrence":0,"case_sensitive":true)")),
            Response("ERROR", "Error: The file holds 1000001 matching lines; at most 1000000 are listed."));
  EXPECT_EQ(Tool("FindText", Args("many.txt", R"(,"text_to_find":"x","occurrence":1000001)")),
            Response("COMPLETED", R"({"found":true,"line_content":"x","line_number":1000001,)"
                                  R"("occurrence_found":1000001})"));
}

TEST_F(FileReaders, GetLinesReadsEveryEncodingAlike) {
  const std::string lf = "\xC3\xA4one\ntwo\nthree";
  tmp.put("lf.txt", lf);
  tmp.put("crlf.txt", "\xEF\xBB\xBF\xC3\xA4one\r\ntwo\r\nthree\r\n");
  tmp.put("w.txt", "\xFF\xFE" + Utf16(u"\u00e4one\ntwo\r\nthree"));
  tmp.put("wn.txt", Utf16(u"\u00e4one\rtwo\nthree\r\n"));
  const std::string want = Lines(
      R"({"end_line":3,"lines":["\u00E4one","two","three"],"start_line":1,"total_lines":3})");
  for (const char* f : {"lf.txt", "crlf.txt", "w.txt", "wn.txt"})
    EXPECT_EQ(Tool("GetLines", Args(f, R"(,"start_line":1,"line_count":9)")), want) << f;
}

TEST_F(FileReaders, FindTextOccurrences) {
  tmp.put("f.txt", "alpha\nBETA beta\ngamma\nbeta\n");
  tmp.put("w.txt", "\xFF\xFE" + Utf16(u"x\r\nBETA\r\n\u00c4beta\r\n"));
  struct Case {
    const char* file;
    const char* more;
    const char* text;
  } cases[] = {
      {"f.txt", R"(,"text_to_find":"beta")",
       R"({"found":true,"line_content":"BETA beta","line_number":2,"occurrence_found":1})"},
      {"f.txt", R"(,"text_to_find":"beta","occurrence":2,"start_line":-4)",
       R"({"found":true,"line_content":"beta","line_number":4,"occurrence_found":2})"},
      {"f.txt", R"(,"text_to_find":"beta","occurrence":2,"case_sensitive":true)",
       R"({"found":true,"line_content":"beta","line_number":4,"occurrence_found":2})"},
      {"f.txt", R"(,"text_to_find":"BETA","occurrence":0,"start_line":3)",
       R"([{"line_content":"beta","line_number":4,"occurrence":1}])"},
      {"f.txt", R"(,"text_to_find":"zeta","occurrence":0)", "[]"},
      {"f.txt", R"(,"text_to_find":"beta","occurrence":3)",
       R"({"error_code":"NOT_FOUND","error_message":"Could not find occurrence  3 of the specified text."})"},
      {"w.txt", R"(,"text_to_find":"\u00e4BETA","occurrence":0)",
       R"([{"line_content":"\u00C4beta","line_number":3,"occurrence":1}])"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Tool("FindText", Args(c.file, c.more)), Response("COMPLETED", c.text)) << c.file << c.more;
  // text_to_find is required even when the path is given.
  EXPECT_EQ(Tool("FindText", Args("f.txt")),
            Response("ERROR", "Error: Required 'path' or 'text_to_find' parameter is missing."));
  EXPECT_EQ(Tool("FindText", Args("none.txt", R"(,"text_to_find":"a")")),
            Response("ERROR", "Error: File not found or unreadable: " + Path("none.txt")));
}

// Calls GetInfo on a three-line, five-byte file and on a folder. In the folder, the dot-file
// counts among its two files and its one subdirectory is counted apart.
TEST_F(FileReaders, GetInfoOfFilesAndFolders) {
  tmp.put("a.txt", "1\n2\n3");
  std::filesystem::create_directory(tmp.path() / "d");
  std::filesystem::create_directory(tmp.path() / "d" / "sub");
  tmp.put("d/x", "");
  tmp.put("d/.hidden", "");
  const std::string file = Tool("GetInfo", Args("a.txt"));
  // Only the text before "Modified: " is compared, since the time stamp depends on when the file
  // was written.
  EXPECT_EQ(file.substr(0, file.find("Modified: ")),
            R"({"content":[{"text":"Path: )" + Escape(Path("a.txt")) +
                R"(\r\nType: file\r\nSize (bytes): 5\r\nLines: 3\r\n)");
  const std::string folder = Tool("GetInfo", Args("d"));
  EXPECT_NE(folder.find(R"(\r\nType: directory\r\nFiles: 2\r\nSubdirectories: 1\r\nSize (on disk): N/A for directories\r\nModified: )"),
            std::string::npos)
      << folder;
  // MM/DD/YYYY hh:mm:ss
  const std::size_t m = folder.find("Modified: ") + 10;
  // The stamp is 19 characters and is checked only by its separators; it must be followed directly
  // by an escaped CRLF.
  const std::string stamp = folder.substr(m, 19);
  EXPECT_EQ(stamp[2], '/');
  EXPECT_EQ(stamp[5], '/');
  EXPECT_EQ(stamp[10], ' ');
  EXPECT_EQ(stamp[13], ':');
  EXPECT_EQ(folder.substr(m + 19, 4), R"(\r\n)");
  EXPECT_EQ(Tool("GetInfo", Args("none")),
            Response("ERROR", "Error: Could not access path '" + Path("none") +
                                  "'. The system cannot find the file specified."));
  EXPECT_EQ(Tool("GetInfo", "{}"), Response("ERROR", "Error: Required 'path' parameter is missing or invalid."));
}

TEST(EscapeAllAsUnicode, EveryByteBecomesAnEscape) {
  EXPECT_EQ(INT_EscapeAllAsUnicode(""), u"");
  EXPECT_EQ(INT_EscapeAllAsUnicode(std::string("A\0\xFF", 3)), u"\\u0041\\u0000\\u00FF");
}
