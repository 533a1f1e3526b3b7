// GetLines and FindText over a file, which they go through in blocks as it
// is read: every answer is the one the file's whole text gives, wherever a
// block edge falls (inside a character, a CR LF, the text looked for, or
// between a match and its line's end), whatever the encoding, mark and line
// ends, and when a fault in the UTF-8 after the lines asked for turns the
// whole file to the ANSI code page.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "json/encoding.h"
#include "tests/support/proc_status.h"
#include "tests/tools/io/io_fixture.h"
#include "tools/io/data_tools.h"
#include "tools/io/io_internal.h"

namespace {

// Lines enough that the block edges fall past the start a file is judged by.
std::string Padding() {
  std::string pad;
  for (int i = 10; i < 60; ++i) pad += "pad line " + std::to_string(i) + "\n";
  return pad;
}

std::string Utf16(const std::string& utf8) {
  const std::u16string units = INT_Utf8ToWstr(utf8);
  std::string bytes;
  for (char16_t u : units) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

class DataLinesFile : public IoTest {
 protected:
  void TearDown() override {
    INT_IO_SetFileBlockBytes(0);
    INT_IO_SetBetweenFindTextReads({});
    IoTest::TearDown();
  }

  // The compact answer of a call with the source and the other arguments
  // (JSON members after a comma).
  std::string Call(bool find, const std::string& source, const std::string& args) {
    const char* name = find ? "DataTools::FindText" : "DataTools::GetLines";
    const int request = Request(name, "{" + source + "," + args + "}");
    return Json(find ? DT_FindText(request) : DT_GetLines(request));
  }
};

TEST_F(DataLinesFile, AnswersAsTheWholeTextWhereverABlockEnds) {
  const std::string pad = Padding();
  const std::string body =
      "Gr\xC3\xB6\xC3\x9F" "e needle\n\xE2\x82\xAC 3 \xF0\x9F\x98\x80 NEEDLE x\nhay\nneedle\xC3\xA9needle\nlast";
  const std::string crlf = "pad\r\none needle\r\ntwo\r\n\r\nthree NEEDLE\rfour\r\n";
  std::string flat = pad + body;  // one line of all: blocks of up to 33 bytes cut it many times
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  struct File {
    const char* name;
    std::string bytes;
  };
  const std::vector<File> files = {
      {"utf8", pad + body},
      {"utf8, last line end", pad + body + "\n"},
      {"fault after the lines", pad + body + "\nmore\n\xFF tail\n"},
      {"character cut by the end", pad + body + "\xC3"},
      {"character cut, then ASCII", pad + body + "\xE2\x82" "x\n"},
      {"mark", "\xEF\xBB\xBF" + pad + body},
      {"CR LF and CR", pad + crlf},
      {"CR LF, no padding", crlf + "needle"},
      {"UTF-16 with mark", "\xFF\xFE" + Utf16(pad + body)},
      {"UTF-16 without mark", Utf16(pad + crlf)},
      {"UTF-16 look, odd length", Utf16(pad) + "x"},
      {"UTF-16, a hit on the last line", "\xFF\xFE" + Utf16(pad + "the last needle")},
      {"short UTF-16 look", std::string("n\0e\0e\0d\0l\0e\0", 12)},
      {"ANSI", pad + "caf\xE9 needle\n\x80 NEEDLE\n"},
      {"ANSI, CR LF and CR", pad + "\x80 needle\r\n\x80 NEEDLE\r\r\n\r"},
      {"ANSI, three bytes a byte", std::string(20, '\x80') + " needle\r\n" + std::string(20, '\x80')},
      {"one line", "needle"},
      {"one long line", "needle " + flat + " needle"},
      {"long lines, CR LF", flat.substr(0, 90) + "needle\r\n" + flat + "NEEDLE\r\nneedle" + flat + "\r\n"},
      {"one long ANSI line", "\x80 needle" + flat.substr(0, 400) + "caf\xE9 NEEDLE"},
      {"empty", ""},
      {"mark only", "\xEF\xBB\xBF"},
  };
  const std::vector<std::string> lines_args = {
      R"("start_line":1)",           R"("start_line":50,"line_count":3)",
      R"("start_line":52,"line_count":2147483647)", R"("start_line":54,"line_count":2)",
      R"("start_line":3,"line_count":2)",           R"("start_line":900)"};
  const std::vector<std::string> find_args = {
      R"("text_to_find":"needle","occurrence":0)",
      R"("text_to_find":"NEEDLE","occurrence":0,"case_sensitive":true)",
      R"("text_to_find":"needle","occurrence":2,"start_line":51)",
      R"("text_to_find":"needle","start_line":54)",
      R"("text_to_find":"n*e","occurrence":0)",
      R"("text_to_find":"gr\u00f6\u00dfe","occurrence":0)",
      R"("text_to_find":"\u20ac 3","occurrence":0,"case_sensitive":true)",
      R"("text_to_find":"pad line 59\nGr","occurrence":0)",
      R"("text_to_find":"needle","start_line":900)",
      R"("text_to_find":"LINE 1","occurrence":0)",
      R"("text_to_find":"needle*needle","occurrence":0)",
      R"("text_to_find":"*pad line 5?*r?\u00dfe*","occurrence":0)"};
  for (const File& f : files) {
    tmp.put("f.txt", f.bytes);
    // The answers of the text that reading the whole file gives.
    std::string text;
    std::u16string code, message;
    const bool decoded = IO_FileBytesToText(f.bytes, text, code, message) != 0;
    const std::string as_text = R"("text":")" + INT_JsonEscapeUtf8(text) + "\"";
    const std::string as_file = R"("file_path":")" + INT_JsonEscapeUtf8(tmp.native("f.txt")) + "\"";
    std::vector<std::string> expected;
    for (bool find : {false, true})
      for (const std::string& args : find ? find_args : lines_args)
        expected.push_back(decoded ? Call(find, as_text, args) : "");
    for (std::size_t block : {1, 2, 3, 4, 5, 7, 16, 33, 0}) {
      INT_IO_SetFileBlockBytes(block);
      std::size_t k = 0;
      for (bool find : {false, true})
        for (const std::string& args : find ? find_args : lines_args) {
          const std::string got = Call(find, as_file, args);
          if (decoded)
            EXPECT_EQ(got, expected[k]) << f.name << ", blocks of " << block << ": " << args;
          else
            EXPECT_NE(got.find(INT_WstrToUtf8(message)), std::string::npos) << f.name << ": " << got;
          ++k;
        }
    }
  }
}

// Bytes that are not UTF-8 anywhere in the file make every line ANSI, also
// the lines asked for before them; after a UTF-8 mark the bytes stand as
// they are, a fault read as U+FFFD.
TEST_F(DataLinesFile, AFaultAfterTheLinesAskedForDecidesTheirEncoding) {
  const std::string pad = Padding();
  const std::string lines = "Gr\xC3\xB6\xC3\x9F" "e\nneedle\n";
  const std::string as_file = R"("file_path":")" + INT_JsonEscapeUtf8(tmp.native("f.txt")) + "\"";
  INT_IO_SetFileBlockBytes(64);
  struct Case {
    std::string bytes;
    const char* line;
  } cases[] = {
      {pad + lines + pad, "Gr\xC3\xB6\xC3\x9F" "e"},
      {pad + lines + pad + "\x80", "Gr\xC3\x83\xC2\xB6\xC3\x83\xC5\xB8" "e"},
      {pad + lines + pad + "\xF0\x9F\x98", "Gr\xC3\x83\xC2\xB6\xC3\x83\xC5\xB8" "e"},
      {"\xEF\xBB\xBF" + pad + lines + pad + "\x80", "Gr\xC3\xB6\xC3\x9F" "e"},
      {"\xEF\xBB\xBF" + pad + "\xC3(\n", "\xEF\xBF\xBD("},
  };
  for (const Case& c : cases) {
    tmp.put("f.txt", c.bytes);
    auto [status, payload] = Answer(DT_GetLines(Request("DataTools::GetLines", "{" + as_file + R"(,"start_line":51})")));
    ASSERT_EQ(status, "COMPLETED") << payload;
    const int doc = W_JSON_ParseString(INT_Utf8ToWstr(payload));
    EXPECT_EQ(INT_WstrToUtf8(W_JSON_GetStringByPath(doc, u"lines[0]")), c.line) << payload;
    W_JSON_FreeHandle(doc);
  }
  tmp.put("f.txt", "\xFE\xFF" + pad);
  EXPECT_EQ(Answer(DT_GetLines(Request("DataTools::GetLines", "{" + as_file + R"(,"start_line":1})"))),
            std::make_pair(std::string("ERROR"), std::string("UTF-16BE is not supported for DataTools file decoding.")));
}

// A file of one line far longer than a block (a minified JSON file, say) is
// searched as it is read: the search keeps of the line only what a match
// across a block's edge needs, not the line. Collecting the line costs at
// least its 64 MiB, and its UTF-16 copy twice that for a wildcard.
TEST_F(DataLinesFile, OneLongLineIsNotCollected) {
  constexpr std::size_t kLine = 64u << 20;
  std::string part;
  for (int i = 0; part.size() < (1u << 20) - 64; ++i)
    part += R"({"id":)" + std::to_string(i) + R"(,"name":"Gr\u00f6\u00dfe","tags":["hay","straw"]},)";
  {
    std::ofstream out(tmp.native("line.json"), std::ios::binary);
    for (std::size_t size = 0; size < kLine; size += part.size()) out << part;
  }
  const std::string as_file = R"("file_path":")" + INT_JsonEscapeUtf8(tmp.native("line.json")) + "\"";
  for (const char* args : {R"("text_to_find":"QQQ_absent")", R"("text_to_find":"QQQ_absent","case_sensitive":true)",
                           R"("text_to_find":"*QQQ_absent*")"}) {
    ResetPeakResident();
    const long before = ProcStatusKiB("VmRSS:");
    ASSERT_GT(before, 0);
    const std::string got = Call(true, as_file, args);
    const long peak = ProcStatusKiB("VmHWM:");
    EXPECT_NE(got.find("Could not find occurrence 1"), std::string::npos) << got;
    EXPECT_LE(peak - before, static_cast<long>(kLine >> 11)) << args << ", from " << before << " KiB";
  }
}

// A matching line longer than a block is read a second time to be quoted.
// A quoted line that is not, byte for byte and with its line end, the line
// the first read matched is a read error rather than a report that quotes
// a line that may not hold the text; a file changed only elsewhere (grown
// at its end, touched, written over with the same bytes) is answered. The
// change is made between the reads; a last write time "kept" is put back
// as it was, as a write within the file system's clock tick leaves it.
TEST_F(DataLinesFile, AQuotedLineChangedBetweenTheTwoReadsIsAReadError) {
  namespace fs = std::filesystem;
  // The first block is longer, for the judgement of the file's encoding.
  const std::string pad = Padding();
  const std::string a(200, 'a');
  const std::string before = pad + a + "hit\nlast\n";
  enum class Change { kNone, kWrite, kWriteLater, kTouch, kAppend };
  struct Case {
    const char* name;
    Change change;
    std::string after;   // the bytes written, or appended
    bool answered;       // else FILE_READ_ERROR
  } cases[] = {
      {"same length, no longer holds the text", Change::kWrite, pad + std::string(200, 'b') + "zzz\nlast\n", false},
      {"same length, other bytes that hold the text", Change::kWrite, pad + "hit" + a + "\nlast\n", false},
      {"the same, written later", Change::kWriteLater, pad + "hit" + a + "\nlast\n", false},
      {"shorter, cut in the line", Change::kWrite, pad + a + "h", false},
      {"shorter, the line whole but its line end gone", Change::kWrite, pad + a + "hit", false},
      {"a line before it a byte longer", Change::kWrite, "x" + pad + a + "hit\nlast\n", false},
      {"lines appended at the end", Change::kAppend, "more\nand more\n", true},
      // The first byte after its line end, in the same block, is no UTF-8:
      // the file is read again in the ANSI code page, the line as it was.
      {"no longer UTF-8 after it", Change::kWrite, pad + a + "hit\n\xFF" "ast\n", true},
      {"touched", Change::kTouch, "", true},
      {"the same bytes written again", Change::kWriteLater, before, true},
      {"unchanged", Change::kNone, "", true},
  };
  const std::string path = tmp.native("f.txt");
  const std::string as_file = R"("file_path":")" + INT_JsonEscapeUtf8(path) + "\"";
  INT_IO_SetFileBlockBytes(16);
  for (const char* find :
       {R"("text_to_find":"hit","case_sensitive":true)", R"("text_to_find":"HIT")", R"("text_to_find":"*h?t*")"}) {
    for (const Case& c : cases) {
      tmp.put("f.txt", before);
      const auto written = fs::last_write_time(path) - std::chrono::seconds(5);
      fs::last_write_time(path, written);
      INT_IO_SetBetweenFindTextReads([&] {
        if (c.change == Change::kWrite || c.change == Change::kWriteLater) {
          std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
          out << c.after;
          out.close();
          if (c.after.size() < before.size()) fs::resize_file(path, c.after.size());
        } else if (c.change == Change::kAppend) {
          std::ofstream(path, std::ios::binary | std::ios::app) << c.after;
        }
        if (c.change != Change::kNone)
          fs::last_write_time(path, c.change == Change::kWrite ? written : written + std::chrono::seconds(1));
      });
      const auto [status, text] =
          Answer(DT_FindText(Request("DataTools::FindText", "{" + as_file + "," + find + R"(,"occurrence":0})")));
      if (!c.answered) {
        EXPECT_EQ(status, "ERROR") << c.name << ", " << find << ": " << text;
        EXPECT_NE(text.find("(Code: FILE_READ_ERROR): The file changed while it was read: C:"), std::string::npos)
            << c.name << ", " << find << ": " << text;
      } else {
        EXPECT_EQ(status, "COMPLETED") << c.name << ", " << find;
        EXPECT_NE(text.find("Occurrence 1 - Line 51: " + a + "hit\r\n"), std::string::npos)
            << c.name << ", " << find << ": " << text;
      }
    }
  }
}

}  // namespace
