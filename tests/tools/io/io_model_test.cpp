/*
 * Tests the DataTools I/O model. It covers escaped key=value packs, and choosing a source and an
 * output from tools/call arguments. It covers decoding file bytes by BOM or a UTF-8 check, with a
 * hand-written reference for that check, plus text normalisation. It also covers writes that keep
 * a file's encoding, skip unchanged bytes, check their work by reading it back and restore the old
 * bytes when that check fails. Every test runs in the IoTest fixture: its temporary folder holds
 * the files and memory, and its `Request` builds the argument documents.
 */
#include "platform/file.h"
#include "tests/tools/io/io_fixture.h"
#include "tools/io/io_internal.h"
#include "tools/io/io_model.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Io = IoTest;

// A pack joins entries with '|'. Inside a value, '|', '=' and '%' are percent-escaped, so "x|y=z%"
// is stored as "x%7Cy%3Dz%25". Keys are trimmed and compared without case, which is why " a "
// finds "A".
TEST_F(Io, PacksEscapeValuesAndKeepOneEntryPerKey) {
  std::string pack;
  ASSERT_EQ(MCP_IO_PackSet(pack, "A", "x|y=z%"), 1);
  EXPECT_EQ(pack, "A=x%7Cy%3Dz%25");
  std::string v;
  ASSERT_EQ(MCP_IO_PackGet(pack, " a ", v), 1);
  EXPECT_EQ(v, "x|y=z%");
  pack = "k=1|m=3";
  // Setting a key drops any entry with that key in any case and appends the new one at the end. So
  // "k=1|m=3" becomes "m=3|k=1", and setting "K" then gives "m=3|K=2".
  MCP_IO_PackSet(pack, "k", "1");
  MCP_IO_PackSet(pack, "K", "2");
  EXPECT_EQ(pack, "m=3|K=2");
  // Only a whole key matches: "xab" is not taken for "ab".
  EXPECT_EQ(MCP_IO_PackGet("xab=1|ab=2", "ab", v), 1);
  EXPECT_EQ(v, "2");
  EXPECT_EQ(MCP_IO_PackGet("xab=1", "", v), 0);
  // A key that is blank after trimming is refused, and the pack is left as it was.
  EXPECT_EQ(MCP_IO_PackSet(pack, " ", "x"), 0);
  EXPECT_EQ(pack, "m=3|K=2");
}

TEST_F(Io, SourceSelectionNamesEachMistake) {
  const struct {
    const char* args;
    const char* code;
    const char* message;
  } cases[] = {
      {R"({"file_path":5})", "INVALID_PARAMETER", "Parameter 'file_path' must be a string."},
      {R"({"file_path":null})", "INVALID_PARAMETER", "Parameter 'file_path' must be a string."},
      {R"({"file_path":"   "})", "INVALID_PARAMETER", "Parameter 'file_path' must not be empty."},
      {R"({"file_path":"a","source_type":"file"})", "INVALID_PARAMETER",
       "Do not mix 'file_path/source_memory_key/text' with legacy 'source_type/source_name'. Provide exactly one "
       "source style."},
      {R"({"text":"a","source_memory_key":"k"})", "INVALID_PARAMETER",
       "Multiple data sources provided. Specify exactly one of: file_path, source_memory_key, text."},
      {R"({})", "MISSING_PARAMETER",
       "No data source provided. Specify exactly one of: file_path, source_memory_key, text (or legacy "
       "source_type/source_name)."},
      {R"({"source_type":"web","source_name":"x"})", "INVALID_PARAMETER",
       "Unsupported 'source_type'. Allowed: 'memory' or 'file'."},
  };
  // Each bad argument set returns 0 with its own code and message.
  for (const auto& c : cases) {
    int kind = -1;
    std::u16string name, text, code, message;
    EXPECT_EQ(MCP_IO_SelectSource(Request("DataTools::X", c.args), "text", kind, name, text, code, message), 0);
    EXPECT_EQ(INT_WstrToUtf8(code), c.code) << c.args;
    EXPECT_EQ(INT_WstrToUtf8(message), c.message) << c.args;
  }
  int kind = 0;
  std::u16string name, text, code, message;
  // The legacy `source_type` is trimmed and read without case ("MEMORY " selects memory).
  ASSERT_EQ(MCP_IO_SelectSource(Request("x", R"({"source_type":"MEMORY ","source_name":"k1"})"), "", kind, name,
                                text, code, message), 1);
  EXPECT_EQ(kind, kIoKindMemory);
  EXPECT_EQ(name, u"k1");
  ASSERT_EQ(MCP_IO_SelectSource(Request("x", R"({"file_path":"  a.txt  "})"), "", kind, name, text, code, message), 1);
  EXPECT_EQ(name, u"a.txt");
}

// A text argument read from its node is what the general string reader
// gives (trimmed, its quotes taken off, a lone surrogate as U+FFFD), and the
// required form refuses what is empty after that.
TEST_F(Io, TextArgumentsReadAsTheStringReaderReadsThem) {
  // The values cover padding, quotes, a lone surrogate, non-BMP text, blanks and empties, other
  // JSON types and a missing key.
  const char* const kArgs[] = {
      R"({"v":"plain"})",          R"({"v":"  padded\t "})",  R"({"v":" \"quoted\" "})", R"({"v":"\""})",
      R"({"v":"a\ud800b\udc00"})", R"({"v":"\ud83d\ude00 \u00e9"})", R"({"v":"   "})",     R"({"v":""})",
      R"({"v":12.5})",             R"({"v":true})",           R"({"v":null})",            R"({"v":["x","y"]})",
      R"({})",
  };
  for (const char* args : kArgs) {
    SCOPED_TRACE(args);
    for (bool required : {true, false}) {
      const int request = Request("DataTools::X", args);
      std::string want;
      std::int32_t want_error = 0;
      const bool want_ok = JSON_ExtractString(request, "params.arguments.v", want, 0, required ? 1 : 0, 0, 0, 0, 1,
                                              "", want_error) != 0;
      // The outputs start with stale values, because the result is compared with the reference's
      // result even when the read fails.
      std::u16string got = u"stale";
      std::int32_t error = -1;
      const bool ok = required ? IO_ArgText(request, "v", got, &error) : IO_ArgTextAllowEmpty(request, "v", got);
      EXPECT_EQ(ok, want_ok);
      EXPECT_EQ(got, INT_Utf8ToWstr(want));
      if (required) {
        EXPECT_EQ(error, want_error);
      }
    }
  }
}

// Rows cover a UTF-16LE BOM, an odd UTF-16 byte count, a refused big-endian BOM, and UTF-8. Bytes
// that are not valid UTF-8 fall back to "ansi", where each byte becomes one character (the three
// bytes of the encoded surrogate give three characters). A BOM is dropped, and CR LF and a lone CR
// both become LF. An empty file reads as "ansi".
TEST_F(Io, FilesDecodeByTheirBytes) {
  const struct {
    std::string bytes;
    const char* mode;  // nullptr: the read fails with `text`
    const char* text;
  } cases[] = {
      {std::string("\xFF\xFE" "A\0", 4), "utf16le", "A"},
      {std::string("\xFF\xFE" "A", 3), nullptr, "Invalid UTF-16LE byte length in file."},
      {"\xFE\xFF\0A", nullptr, "UTF-16BE is not supported for DataTools file decoding."},
      {"\xC3\xA9", "utf8", "\xC3\xA9"},
      {"\xE9", "ansi", "\xC3\xA9"},
      {"\xED\xA0\x80", "ansi", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"\xEF\xBB\xBFx\r\ny\rz", "utf8bom", "x\ny\nz"},
      {"", "ansi", ""},
  };
  for (const auto& c : cases) {
    tmp.put("f", c.bytes);
    std::u16string text, code, message;
    std::string pack, bytes;
    const int ok = MCP_IO_ReadSourceTextW(kIoKindFile, tmp.wide("f"), u"", text, pack, bytes, code, message);
    ASSERT_EQ(ok, c.mode ? 1 : 0) << c.text;
    if (!c.mode) {
      EXPECT_EQ(INT_WstrToUtf8(message), c.text);
      continue;
    }
    EXPECT_EQ(INT_WstrToUtf8(text), c.text) << c.mode;
    std::string mode;
    MCP_IO_PackGet(pack, "file_enc_mode", mode);
    EXPECT_EQ(mode, c.mode);
    // The raw file bytes are handed back unchanged next to the decoded text.
    EXPECT_EQ(bytes, c.bytes);
  }
  // The check skips ASCII in steps of sixteen and eight bytes: a character
  // beyond ASCII, a bad sequence or a cut one is judged wherever it stands,
  // and the UTF-16 count agrees with the text read.
  for (std::size_t at = 0; at < 26; ++at) {
    // Sliding the tested sequence from offset 0 to 25 puts it on each side of the 16- and 8-byte
    // steps. Each case is tried with a 20-byte tail and without one, so the sequence also ends the
    // buffer. The cut "\xE2\x82" and the overlong "\xC0\x80" must fall back to "ansi".
    const std::string pad(at, 'a');
    for (const auto& [middle, mode] : {std::pair<std::string, const char*>{"\xC3\xA9", "utf8"},
                                       {"\xF0\x9F\x98\x80", "utf8"}, {"\xE2\x82\xAC", "utf8"},
                                       {"\xE9x", "ansi"}, {"\xE2\x82", "ansi"}, {"\xC0\x80", "ansi"}}) {
      for (const std::string& bytes : {pad + middle + std::string(20, 'b'), pad + middle}) {
        std::string got;
        MCP_IO_DecodeFileBytes(bytes, got);
        EXPECT_EQ(got, mode) << at << " " << bytes.size();
        if (got != "utf8") continue;
        std::string text, pack, kept;
        std::u16string code, message;
        tmp.put("f", bytes);
        ASSERT_EQ(IO_ReadSourceUtf8(kIoKindFile, tmp.wide("f"), u"", text, pack, kept, code, message), 1);
        std::string units;
        MCP_IO_PackGet(pack, "text_chars", units);
        // `text_chars` counts UTF-16 units, so the four-byte character counts as 2.
        EXPECT_EQ(units, std::to_string(INT_Utf8ToWstr(text).size())) << at;
      }
    }
  }
  std::u16string text = u"x", code, message;
  std::string pack;
  // With flags 7 the NUL is taken out and CR LF becomes LF, and the pack records the flags, the
  // line end and that a NUL was removed.
  MCP_IO_NormalizeText(7, text = std::u16string(u"x\0y\r\n", 5), pack, code, message);
  EXPECT_EQ(text, u"xy\n");
  EXPECT_EQ(pack, "norm_flags=7|norm_eol=LF|norm_nul_removed=1");
}

// Well-formed UTF-8 by the table of well-formed byte sequences, one
// character at a time: the check's reference.
bool WellFormedUtf8(std::string_view s) {
  // `at` gives 0 past the end, so a cut sequence fails its next continuation check. Lead bytes
  // 0x80 to 0xC1 and above 0xF4 get length 0. The narrowed second-byte ranges reject overlong
  // forms (after 0xE0 and 0xF0), UTF-16 surrogates (after 0xED) and values above U+10FFFF (after
  // 0xF4).
  for (std::size_t i = 0; i < s.size();) {
    const auto at = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    const unsigned c = at(i);
    const auto in = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
    std::size_t len = 0;
    if (c < 0x80) len = 1;
    else if (in(c, 0xC2, 0xDF)) len = in(at(i + 1), 0x80, 0xBF) ? 2 : 0;
    else if (in(c, 0xE0, 0xEF))
      len = in(at(i + 1), c == 0xE0 ? 0xA0 : 0x80, c == 0xED ? 0x9F : 0xBF) && in(at(i + 2), 0x80, 0xBF) ? 3 : 0;
    else if (in(c, 0xF0, 0xF4))
      len = in(at(i + 1), c == 0xF0 ? 0x90 : 0x80, c == 0xF4 ? 0x8F : 0xBF) && in(at(i + 2), 0x80, 0xBF) &&
                    in(at(i + 3), 0x80, 0xBF) ? 4 : 0;
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Texts mostly of ASCII and two-byte characters (the check's fast steps)
// with now and then a longer character, a stray, cut or overlong byte, at
// every length and place: judged as the reference judges them.
TEST_F(Io, FileBytesAreJudgedUtf8AsTheTableOfSequencesJudgesThem) {
  const std::vector<std::string> pieces = {"a", "bc", "\xC3\xA9", "\xDF\xBF", "\xC2\x80", "\xE2\x82\xAC",
                                           "\xF0\x9F\x98\x80", "\xC3", "\xA9", "\xC0\x80", "\xC1\xBF",
                                           "\xE0\x80\x80", "\xED\xA0\x80", "\xF5", "\xFF", "\xC3\xC3"};
  std::mt19937 rng(42);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    const std::size_t count = rng() % 40;
    for (std::size_t k = 0; k < count; ++k) {
      // 90 picks in 100 take one of the first five pieces. The rest take one of the other eleven:
      // pick 93 gives 5 + 93 % 11 = 10, which is "\xC1\xBF".
      const unsigned pick = rng() % 100;
      // Mostly the first five pieces, which the fast steps take.
      bytes += pieces[pick < 90 ? pick % 5 : 5 + pick % (pieces.size() - 5)];
    }
    if (bytes.empty()) continue;  // "ansi", as a text with nothing to judge
    std::string got;
    MCP_IO_DecodeFileBytes(bytes, got);
    ASSERT_EQ(got, WellFormedUtf8(bytes) ? "utf8" : "ansi") << ::testing::PrintToString(bytes);
  }
}

// With no `output_kind` the output follows the source's kind and name. A memory output needs a
// name unless the source is memory, and then the source's name is reused. `output_kind` is trimmed
// and read without case, and a file kind conflicts with an explicit `output.key`.
TEST_F(Io, OutputSelectionFollowsTheSourceOrTheNamedTarget) {
  const struct {
    const char* args;
    int source_kind;
    int kind;  // 0: fails with `name` as the message
    const char* name;
  } cases[] = {
      {"{}", kIoKindFile, kIoKindFile, "src"},
      {"{}", kIoKindText, kIoKindText, ""},
      {R"({"output_kind":" Memory ","target_memory_key":"k"})", kIoKindFile, kIoKindMemory, "k"},
      {R"({"output_kind":"memory"})", kIoKindFile, 0,
       "Output target name required for output_kind memory/file (output_name or output_*)."},
      {R"({"output_kind":"memory"})", kIoKindMemory, kIoKindMemory, "src"},
      {R"({"output_kind":"file","output":{"key":"k"}})", kIoKindText, 0,
       "output_kind='file' conflicts with explicit output_memory_key."},
      {R"({"output_name":"x"})", kIoKindMemory, kIoKindMemory, "src"},
  };
  for (const auto& c : cases) {
    int kind = -1, overwrite = 1;
    std::u16string name, code, message;
    const int ok = MCP_IO_SelectOutput(Request("x", c.args), c.source_kind, u"src", kind, name, overwrite, code,
                                       message);
    EXPECT_EQ(ok, c.kind ? 1 : 0) << c.args;
    EXPECT_EQ(c.kind ? INT_WstrToUtf8(name) : INT_WstrToUtf8(message), c.name) << c.args;
    if (c.kind) {
      EXPECT_EQ(kind, c.kind) << c.args;
    }
  }
  int persist = -1;
  // `persist_mode` "PERM" gives 1 even though `persist` is false.
  MCP_IO_SelectPersistence(Request("x", R"({"persist_mode":"PERM","persist":false})"), persist);
  EXPECT_EQ(persist, 1);
  MCP_IO_SelectPersistence(Request("x", R"({"persist_mode":"forever","persistent":true})"), persist);
  EXPECT_EQ(persist, 1);
  // With no persistence argument the result is 0.
  MCP_IO_SelectPersistence(Request("x", "{}"), persist);
  EXPECT_EQ(persist, 0);
}

TEST_F(Io, AliasSourcesReadLooselyAndRefuseMixedGroups) {
  tmp.put("a.txt", "from file\r\n");
  // The path is JSON-escaped and wrapped as `"  path  "`, with quotes outside the spaces, to check
  // that the loose reader strips both.
  const std::string quoted = R"(\"  )" + INT_WstrToUtf8(INT_JsonEscapeW(tmp.wide("a.txt"), 0)) + R"(  \")";
  const struct {
    std::string args;
    const char* text;  // nullptr: fails with `message`
    const char* message;
  } cases[] = {
      {R"({"text":"a\\nb"})", "a\nb", ""},
      {R"({"input":"  abc  "})", "abc", ""},
      {R"({"path":")" + quoted + R"("})", "from file\n", ""},
      {R"({"path":"x","file_path":"y"})", nullptr, "Provide only ONE of: file_path / source_file / path."},
      {R"({"key":"k","text":"t"})", nullptr,
       "Mixed input sources. Provide exactly ONE source group (file OR memory OR text)."},
      {R"({})", nullptr, "No input source specified (file_path/source_memory_key/text)."},
  };
  for (const auto& c : cases) {
    int kind = 0;
    std::u16string name, text, code, message;
    std::string pack, bytes;
    const int ok = MCP_IO_LoadSourceByAliases(Request("WebTools::ExtractText", c.args), u"", 3, kind, name, text, pack,
                                              bytes, code, message);
    EXPECT_EQ(ok, c.text ? 1 : 0) << c.args;
    EXPECT_EQ(c.text ? INT_WstrToUtf8(text) : INT_WstrToUtf8(message), c.text ? c.text : c.message) << c.args;
  }
}

// A fixture whose `WriteBack` first reads the file, so the write gets that file's pack and raw
// bytes. It returns -1 when the read fails.
struct Write : IoTest {
  // Writes the text to the file as routed from a read of that same file.
  int WriteBack(const std::string& name, const std::u16string& text, std::string& out, std::u16string& code) {
    std::u16string read, message;
    std::string pack, bytes;
    if (!MCP_IO_ReadSourceTextW(kIoKindFile, tmp.wide(name), u"", read, pack, bytes, code, message)) return -1;
    std::u16string output_text;
    return MCP_IO_WriteResult(kIoKindFile, tmp.wide(name), 1, text, pack, bytes, 0, -1, out, output_text, code,
                              message);
  }
  static std::string Get(const std::string& pack, const char* key) {
    std::string v;
    MCP_IO_PackGet(pack, key, v);
    return v;
  }
};

TEST_F(Write, FilesKeepTheirEncodingAndUnchangedBytesAreNotWritten) {
  std::string out;
  std::u16string code, message, text_out;
  // A new file takes the pack's encoding and line end. "a\nb" becomes the four bytes "a\r\nb", and
  // `bytes_expected` records 4.
  ASSERT_EQ(MCP_IO_WriteResult(kIoKindFile, tmp.wide("new"), 1, u"a\nb", "file_enc_mode=utf8|file_line_ending=CRLF",
                               "", 0, -1, out, text_out, code, message), 1);
  EXPECT_EQ(tmp.get("new"), "a\r\nb");
  EXPECT_EQ(Get(out, "bytes_expected"), "4");
  EXPECT_EQ(Get(out, "changed"), "1");
  tmp.put("u16", std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10));
  ASSERT_EQ(WriteBack("u16", u"x\ny", out, code), 1) << INT_WstrToUtf8(code);
  // The UTF-16LE file keeps its BOM and its CR LF line ends.
  EXPECT_EQ(tmp.get("u16"), std::string("\xFF\xFE" "x\0\r\0\n\0y\0", 10));
  tmp.put("same", "a\r\nb");
  ASSERT_EQ(WriteBack("same", u"a\nb", out, code), 1);
  // Text that encodes to the bytes already there is not written: written 0 and changed 0, but
  // verified 1.
  EXPECT_EQ(Get(out, "written") + Get(out, "changed") + Get(out, "verified"), "001");
  // With overwrite 0 an existing file is refused with TARGET_EXISTS and left untouched.
  EXPECT_EQ(MCP_IO_WriteResult(kIoKindFile, tmp.wide("same"), 0, u"z", "", "", 0, -1, out, text_out, code, message), 0);
  EXPECT_EQ(code, u"TARGET_EXISTS");
  EXPECT_EQ(tmp.get("same"), "a\r\nb");
}

TEST_F(Write, AShrinkToOneLineIsNoFormatChange) {
  tmp.put("lf", "one\ntwo\nthree\n");
  std::string out;
  std::u16string code;
  ASSERT_EQ(WriteBack("lf", u"one", out, code), 1) << INT_WstrToUtf8(code);
  // The LF file cut to one line is written as "one", with no line end added.
  EXPECT_EQ(tmp.get("lf"), "one");
}

TEST_F(Write, ALossyAnsiConversionIsReportedAndNothingIsWritten) {
  tmp.put("ansi", "caf\xE9");
  std::string out;
  std::u16string code;
  // "é" fits the file's single-byte encoding but the CJK character does not. The write reports
  // ENCODE_FAILED, leaves the file unchanged and records verified 0.
  EXPECT_EQ(WriteBack("ansi", u"caf\u00e9 \u4e2d", out, code), 0);
  EXPECT_EQ(code, u"ENCODE_FAILED");
  EXPECT_EQ(tmp.get("ansi"), "caf\xE9");
  EXPECT_EQ(Get(out, "verified"), "0");
}

// Read-back hook: the added byte makes the read-back differ from what was written.
void Corrupt(std::string& bytes) { bytes += "!"; }

TEST_F(Write, AReadBackThatDiffersRestoresThePreviousBytesAndTheOutcomeSaysSo) {
  // The empty previous content checks that an empty file is put back as it was and not deleted.
  for (const std::string& previous : {std::string("old\r\ncontent"), std::string()}) {
    tmp.put("f", previous);
    const int request = Request("DataTools::Replace", R"({"output_file_path":")" +
                                                          std::string(INT_WstrToUtf8(INT_JsonEscapeW(tmp.wide("f"), 0))) +
                                                          R"("})");
    const int result = W_JSON_ParseString(u"{}");
    INT_IO_SetReadBackHook(Corrupt);
    int kind = 0, outcome = 0;
    std::u16string name, code, message;
    std::string out;
    const int ok = MCP_IO_SaveResultToResultNode(request, W_JSON_Node_GetRootNode(result), kIoKindText, u"",
                                                 u"new text", "", "", "utf8", "CRLF", 0, 1, kind, name, out, outcome,
                                                 code, message);
    // The hook is removed right after the save, so later writes read back real bytes.
    INT_IO_SetReadBackHook(nullptr);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(code, u"FILE_VERIFY_FAILED");
    EXPECT_EQ(tmp.get("f"), previous);  // an empty file stays, empty
    EXPECT_TRUE(std::filesystem::exists(tmp.path() / "f"));
    const std::string json = Json(result);
    // The result node records that the file was written and restored but not verified.
    EXPECT_NE(json.find(R"("status":{"restored":true,"verified":false,"written":true})"), std::string::npos) << json;
  }
}

TEST_F(Write, MemoryTargetsAreVerifiedAndAPermanentKeyStaysPermanent) {
  ASSERT_EQ(Store("p", "old", kMemPermanent), 1);
  std::string out;
  std::u16string text_out, code, message;
  ASSERT_EQ(MCP_IO_WriteResult(kIoKindMemory, u"p", 1, u"new", "", "", -1, -1, out, text_out, code, message), 1);
  // A persist argument of -1 keeps the key permanent. The file under Memory holds UTF-16LE with no
  // BOM.
  EXPECT_EQ(Get(out, "mem_persist_flag"), "1");
  EXPECT_EQ(tmp.get("Memory/p"), std::string("n\0e\0w\0", 6));
  ASSERT_EQ(MCP_IO_WriteResult(kIoKindMemory, u"p", 1, u"new", "", "", -1, -1, out, text_out, code, message), 1);
  // Writing the same value again is neither written nor changed.
  EXPECT_EQ(Get(out, "written") + Get(out, "changed"), "00");
  ASSERT_EQ(MCP_IO_WriteResult(kIoKindMemory, u"t", 0, u"v", "", "", -1, -1, out, text_out, code, message), 1);
  // A second write to "t" with overwrite 0 is refused with a message naming the key.
  EXPECT_EQ(MCP_IO_WriteResult(kIoKindMemory, u"t", 0, u"w", "", "", -1, -1, out, text_out, code, message), 0);
  EXPECT_EQ(INT_WstrToUtf8(message), "Memory key already exists and overwrite is false: 't'.");
}

TEST_F(Io, ATextOutputRecordsItsOutcome) {
  const int request = Request("x", "{}");
  const int result = W_JSON_ParseString(u"{}");
  int kind = 0, outcome = 0;
  std::u16string name, code, message;
  std::string out;
  ASSERT_EQ(MCP_IO_SaveResultToResultNode(request, W_JSON_Node_GetRootNode(result), kIoKindText, u"", u"r", "", "",
                                          "utf8", "CRLF", 0, -1, kind, name, out, outcome, code, message), 1);
  // A text output is not written anywhere: `changed` is "unknown", `written` false and `verified`
  // true, all under io.outcome with the result text.
  EXPECT_EQ(Json(result),
            R"({"io":{"outcome":{"output":{"kind":"text","name":"","overwrite":true},"result_text":"r",)"
            R"("status":{"changed":"unknown","restored":false,"verified":true,"written":false}}}})");
  // A result node of 0 fails with INTERNAL_ERROR.
  EXPECT_EQ(MCP_IO_SaveResultToResultNode(request, 0, kIoKindText, u"", u"r", "", "", "utf8", "CRLF", 0, -1, kind,
                                          name, out, outcome, code, message), 0);
  EXPECT_EQ(code, u"INTERNAL_ERROR");
}

}  // namespace
