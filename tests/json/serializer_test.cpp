#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/json.h"
#include "json/json_internal.h"
#include "json_test_util.h"
#include "platform/vdrive.h"

namespace {

namespace fs = std::filesystem;

class SerializerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    W_JSON_Initialize();
    dir_ = fs::temp_directory_path() / ("json_ser_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The program's own form of a file in the temporary folder.
  std::u16string PathOf(const std::string& name) { return PLT_PathFromNative((dir_ / name).string()); }
  std::string Read(const std::string& name) {
    std::ifstream f(dir_ / name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream f(dir_ / name, std::ios::binary);
    f << bytes;
  }

  fs::path dir_;
};

TEST_F(SerializerTest, CompactAndPrettyTexts) {
  std::int32_t h = Parse("{\"b\":1,\"a\":[true,null],\"e\":{},\"f\":[]}");
  EXPECT_EQ(Compact(h), "{\"a\":[true,null],\"b\":1,\"e\":{},\"f\":[]}");
  EXPECT_EQ(Pretty(h, 0),
            "{\r\n  \"a\": [\r\n    true,\r\n    null\r\n  ],\r\n  \"b\": 1,\r\n  \"e\": {},\r\n  \"f\": []\r\n}");
  EXPECT_EQ(Pretty(h, -5), "{\r\n \"a\": [\r\n  true,\r\n  null\r\n ],\r\n \"b\": 1,\r\n \"e\": {},\r\n \"f\": []\r\n}");
  EXPECT_EQ(U8(W_JSON_ToString(h, 1, 4)).substr(0, 12), "{\r\n    \"a\": ");
  EXPECT_EQ(W_JSON_GetLastOutput(), W_JSON_ToString(h, 1, 4));
}

TEST_F(SerializerTest, StringEscapingAndTheLongPlainTextRule) {
  std::int32_t h = Parse("{}");
  std::u16string plain(1024, u'x');
  plain += u'\u00E9';
  W_JSON_ObjectSetStringByPath(h, u"long", plain);
  W_JSON_ObjectSetStringByPath(h, u"short", plain.substr(1));
  W_JSON_ObjectSetStringByPath(h, u"s", u"a/b\tc\"\\\u007F\u0001");
  std::string out = Compact(h);
  EXPECT_NE(out.find("\"long\":\"" + std::string(1024, 'x') + "\xC3\xA9\""), std::string::npos);
  EXPECT_NE(out.find("\"short\":\"" + std::string(1023, 'x') + "\\u00E9\""), std::string::npos);
  EXPECT_NE(out.find("\"s\":\"a/b\\tc\\\"\\\\\x7F\\u0001\""), std::string::npos);
  // A long text with a quotation mark is escaped as a whole.
  W_JSON_ObjectSetStringByPath(h, u"long", plain + u"\"");
  EXPECT_NE(Compact(h).find("x\\u00E9\\\""), std::string::npos);
}

TEST_F(SerializerTest, FailuresEmptyTheWholeText) {
  std::int32_t h = Parse("{\"a\":{\"n\":1}}");
  std::int32_t n = W_JSON_FindNodeByPath(h, u"a.n");
  W_JSON_Node_Free(n);  // the member tree still names it: skipped
  EXPECT_EQ(Compact(h), "{\"a\":{}}");
  std::int32_t h2 = Parse("[1,2]");
  std::int32_t num = W_JSON_FindNodeByPath(h2, u"[1]");
  W_JSON_SetValueByPath(h2, u"[1]", u"", kJsonNumber);  // refused: not a number
  (void)num;
  EXPECT_EQ(Compact(h2), "[1,2]");
  W_JSON_FreeHandle(h2);
  EXPECT_EQ(W_JSON_ToString(h2, 0, 0), u"");
  EXPECT_EQ(W_JSON_GetLastError(), 1);
  EXPECT_EQ(ErrText(), "Document handle  " + std::to_string(h2) + " is inactive/not in use.");
  EXPECT_EQ(W_JSON_Node_ToString(9999, 0, 0), u"");
  EXPECT_EQ(ErrText(), "Invalid or freed Node ID provided:  9999");
}

// The UTF-8 serializer writes the conversion of the UTF-16 text, and the
// last output it leaves reads the same in both forms, also where the UTF-16
// text holds a lone surrogate that UTF-8 cannot carry.
TEST_F(SerializerTest, Utf8TextsEqualTheConvertedText) {
  std::int32_t h = Parse("{\"k\u00e9y\\t\":[\"caf\u00e9 \\ud83d\\ude00\",1.5e3,tRUE,null,{}],\"e\":[]}");
  std::u16string lone(1100, u'y');
  lone += static_cast<char16_t>(0xD800);
  std::u16string pair(1100, u'z');
  pair += u"\U0001F600\u6771";
  W_JSON_ObjectSetStringByPath(h, u"lone", lone);
  W_JSON_ObjectSetStringByPath(h, u"pair", pair);
  W_JSON_ObjectSetStringByPath(h, u"short", std::u16string(1, static_cast<char16_t>(0xDC00)));
  for (std::int32_t pretty : {0, 1}) {
    const std::u16string wide = W_JSON_ToString(h, pretty, 3);
    const std::string direct = W_JSON_ToUtf8(h, pretty, 3);
    EXPECT_EQ(direct, U8(wide));
    EXPECT_EQ(W_JSON_GetLastOutput(), wide);
    EXPECT_EQ(W_JSON_GetLastOutputUtf8(), direct);
    std::int32_t member = W_JSON_FindNodeByPath(h, u"e");
    EXPECT_EQ(W_JSON_Node_ToUtf8(member, pretty, 0), "[]");
    EXPECT_EQ(W_JSON_GetLastOutput(), u"[]");
  }
  W_JSON_ObjectDeleteByPath(h, u"lone");
  const std::string direct = W_JSON_ToUtf8(h, 0, 0);
  EXPECT_EQ(W_JSON_GetLastOutput(), U16(direct));
  W_JSON_FreeHandle(h);
  EXPECT_EQ(W_JSON_ToUtf8(h, 0, 0), "");
  EXPECT_EQ(ErrText(), "Document handle  " + std::to_string(h) + " is inactive/not in use.");
  EXPECT_EQ(W_JSON_Node_ToUtf8(9999, 0, 0), "");
  EXPECT_EQ(ErrText(), "Invalid or freed Node ID provided:  9999");
}

// A node's text written into a String node's value, or appended to bytes
// already there, is the text the serializer returns: long and short texts,
// escapes, raw long texts, a lone surrogate, and a String set to the text of
// the tree holding it. A failure leaves the target as it was.
TEST_F(SerializerTest, JsonTextIntoANodeAndAppendedBytesEqualTheSerializedText) {
  std::u16string long_plain(70000, u'p');
  long_plain += u"\u00e9\u6771";
  std::u16string long_escaped(5000, u'q');
  long_escaped += u"\"\n\u00fc\\";
  std::u16string lone(1100, u'y');
  lone += static_cast<char16_t>(0xD800);
  const struct {
    const char* name;
    std::u16string text;  // a String member "s" beside a few others
  } kCases[] = {{"empty", u""}, {"inline", u"ab"}, {"escapes", u"a\"b\\c\n\u00e9"}, {"long plain", long_plain},
                {"long escaped", long_escaped}, {"lone surrogate", lone}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::int32_t h = Parse("{\"n\":[1,true,null,{\"x\":\"\u00e9\"}],\"out\":\"old\"}");
    W_JSON_ObjectSetStringByPath(h, u"s", c.text);
    const std::int32_t root = W_JSON_Node_GetRootNode(h);
    const std::u16string want = W_JSON_Node_ToString(root, 0, 0);
    const std::string want8 = W_JSON_Node_ToUtf8(root, 0, 0);
    std::string bytes = "{\"head\":";
    ASSERT_TRUE(W_JSON_Node_AppendUtf8(root, bytes));
    EXPECT_EQ(bytes, "{\"head\":" + want8);
    // Into a member of the same tree, and into a node of another.
    const std::int32_t out = W_JSON_FindNodeByPath(h, u"out");
    ASSERT_EQ(W_JSON_Node_SetJsonText(out, root), 0) << ErrText();
    EXPECT_EQ(W_JSON_GetStringByPath(h, u"out"), want);
    std::int32_t other = Parse("{\"t\":\"\"}");
    ASSERT_EQ(W_JSON_Node_SetJsonText(W_JSON_FindNodeByPath(other, u"t"), W_JSON_FindNodeByPath(h, u"n")), 0);
    EXPECT_EQ(U8(W_JSON_GetStringByPath(other, u"t")), "[1,true,null,{\"x\":\"\\u00E9\"}]");
    W_JSON_FreeHandle(other);
    W_JSON_FreeHandle(h);
  }
  std::int32_t h = Parse("{\"s\":\"kept\",\"o\":{}}");
  const std::int32_t s = W_JSON_FindNodeByPath(h, u"s");
  const std::int32_t not_string = W_JSON_Node_SetJsonText(W_JSON_FindNodeByPath(h, u"o"), s);
  EXPECT_NE(not_string, 0);
  EXPECT_EQ(not_string, W_JSON_GetLastError());
  const std::int32_t freed_source = W_JSON_Node_SetJsonText(s, 9999);
  EXPECT_EQ(freed_source, W_JSON_GetLastError());
  EXPECT_EQ(ErrText(), "Invalid or freed Node ID provided:  9999");
  EXPECT_EQ(W_JSON_GetStringByPath(h, u"s"), u"kept");
  EXPECT_NE(W_JSON_Node_SetJsonText(9999, s), 0);
  std::string bytes = "head";
  EXPECT_FALSE(W_JSON_Node_AppendUtf8(9999, bytes));
  EXPECT_EQ(bytes, "head");
  W_JSON_FreeHandle(h);
}

// Texts written in turn through the thread's buffer, a long one of many
// small nodes (the buffer grows step by step) and a short one, and the long
// one appended after bytes already there, come out whole.
TEST_F(SerializerTest, TextsWrittenInTurnComeOutWhole) {
  std::string many = "[";
  for (int i = 0; many.size() < (3u << 20); ++i)
    many += (i ? ",{\"a\":" : "{\"a\":") + std::to_string(i) + ",\"b\":\"x" + std::to_string(i) + "\"}";
  many += "]";
  const std::int32_t big = Parse(many);
  const std::int32_t small = Parse("{\"s\":[1]}");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(W_JSON_ToUtf8(big, 0, 0), many);
    EXPECT_EQ(W_JSON_ToUtf8(small, 0, 0), "{\"s\":[1]}");
    EXPECT_EQ(W_JSON_GetLastOutput(), u"{\"s\":[1]}");
    EXPECT_EQ(U8(W_JSON_ToString(big, 0, 0)), many);
    EXPECT_EQ(W_JSON_GetLastOutputUtf8(), many);
    EXPECT_EQ(W_JSON_ToString(small, 0, 0), u"{\"s\":[1]}");
    std::string bytes = "{\"head\":";
    ASSERT_TRUE(W_JSON_Node_AppendUtf8(W_JSON_Node_GetRootNode(big), bytes));
    EXPECT_TRUE(bytes == "{\"head\":" + many);
  }
  W_JSON_FreeHandle(small);
  W_JSON_FreeHandle(big);
}

// A thread writing a long text again and again keeps its one buffer for it
// between calls while that fits the 32 MiB a thread may keep: the buffer
// grows to what the text needs, not to twice the last text (which passed
// the limit, so each text faulted in a fresh buffer).
TEST_F(SerializerTest, AThreadWritingLongTextsInTurnKeepsItsBuffer) {
  constexpr std::size_t kUnits = std::size_t{14} << 20;
  const std::int32_t doc = W_JSON_ParseString(u"[\"" + std::u16string(kUnits, u'x') + u"\"]");
  ASSERT_GT(doc, 0);
  const std::size_t before = JsonSerializerBytesKept();
  std::size_t kept = 0;
  std::thread([&] {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(W_JSON_ToUtf8(doc, 0, 0).size(), kUnits + 4);
    W_JSON_ReleaseThreadMemory();
    kept = JsonSerializerBytesKept();
  }).join();
  EXPECT_GE(kept, before + kUnits);
  W_JSON_FreeHandle(doc);
}

// Escaping looks at blocks of units: texts of every length around the block
// and piece sizes, full of the units at the edges of each rule, against the
// rules applied one unit at a time.
std::u16string RefEscape(std::u16string_view text, bool slash) {
  static const char16_t* kShort[] = {u"\\b", u"\\t", u"\\n", nullptr, u"\\f", u"\\r"};
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'"' || c == u'\\' || (slash && c == u'/')) {
      out += u'\\';
      out += c;
    } else if (c >= 8 && c <= 13 && kShort[c - 8]) {
      out += kShort[c - 8];
    } else if (c < 32 || c > 127) {
      static constexpr char16_t kHex[] = u"0123456789ABCDEF";
      out += u"\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

TEST_F(SerializerTest, EscapingMatchesTheRulesUnitByUnit) {
  static constexpr char16_t kEdges[] = {u'a', 0, 8, 9, 13, 14, 0x1F, 0x20, u'"', u'\\', u'/', 0x7E, 0x7F, 0x80,
                                        0xFF, 0x100, 0x7F7F, 0x807F, 0xD83D, 0xDE00, 0xFFFF};
  std::uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&seed](std::uint32_t n) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<std::uint32_t>(seed >> 20) % n;
  };
  std::vector<std::u16string> texts;
  for (int k = 0; k < 3000; ++k) {
    std::u16string t;
    const std::uint32_t len = k % 100 == 0 ? 1000 + next(200) : next(40);
    // Mostly plain runs with edge units sprinkled in, so blocks both pass and fail.
    const std::uint32_t density = 1 + next(12);
    for (std::uint32_t i = 0; i < len; ++i)
      t += next(density) == 0 ? kEdges[next(sizeof kEdges / sizeof kEdges[0])] : char16_t(u'A' + next(26));
    texts.push_back(t);
  }
  // A pair across the 4096-unit pieces of a long plain text, and a lone
  // surrogate at its end.
  texts.push_back(std::u16string(4095, u'x') + u"\U0001F600" + std::u16string(5000, u'y'));
  texts.push_back(std::u16string(1030, u'z') + u'\xE9' + static_cast<char16_t>(0xD800));

  for (const std::u16string& t : texts) {
    ASSERT_EQ(INT_JsonEscapeW(t, 0), RefEscape(t, false)) << U8(t);
    ASSERT_EQ(INT_JsonEscapeW(t, 1), RefEscape(t, true)) << U8(t);
    // Long texts with nothing but units above 127 to escape go out as they are.
    bool raw = t.size() >= 1025;
    for (char16_t c : t) raw = raw && c != u'"' && c != u'\\' && c >= 32;
    const std::u16string value = u"\"" + (raw ? t : RefEscape(t, false)) + u"\"";
    ASSERT_EQ(W_JSON_QuoteString(t), value) << U8(t);
    std::int32_t object = W_JSON_Node_Create(kJsonObject, 0, u"", u"");
    W_JSON_Node_AddChild(object, W_JSON_Node_Create(kJsonString, 0, u"", t), u"<" + t + u">");  // a key is trimmed, never empty
    const std::u16string want = u"{\"<" + RefEscape(t, false) + u">\":" + value + u"}";
    ASSERT_EQ(W_JSON_Node_ToString(object, 0, 0), want) << U8(t);
    ASSERT_EQ(W_JSON_Node_ToUtf8(object, 0, 0), U8(want)) << U8(t);
    W_JSON_Node_Free(object);
  }
}

TEST_F(SerializerTest, GetObjectAsString) {
  std::int32_t h = Parse("{\"o\":{\"x\":[1]},\"s\":\"t\"}");
  EXPECT_EQ(U8(W_JSON_GetObjectAsString(h, u"o")), "{\"x\":[1]}");
  EXPECT_EQ(U8(W_JSON_GetObjectAsString(h, u"o.x")), "[1]");
  EXPECT_EQ(W_JSON_GetObjectAsString(h, u"s"), u"");
  EXPECT_EQ(W_JSON_GetLastError(), 5);
  EXPECT_EQ(W_JSON_GetLastOutput(), u"");
}

TEST_F(SerializerTest, SaveWritesMarkAndUtf16AndReplacesTheFileWhole) {
  Write("doc.json", std::string(4000, 'z'));
  std::int32_t h = Parse("{\"k\":\"\xC3\xA9\"}");
  ASSERT_EQ(W_JSON_SaveToFile(h, u"  " + PathOf("doc.json") + u" ", 0, 0), 0) << ErrText();
  std::string bytes = Read("doc.json");
  std::u16string text = u"{\"k\":\"\\u00E9\"}";
  std::string expected = "\xFF\xFE";
  for (char16_t c : text) expected += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  EXPECT_EQ(bytes, expected);
  // Nothing is left beside it.
  int files = 0;
  for (auto& e : fs::directory_iterator(dir_)) (void)e, ++files;
  EXPECT_EQ(files, 1);
  // The replaced file keeps its permissions; a new one is private.
  fs::permissions(dir_ / "doc.json", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(W_JSON_SaveToFile(h, PathOf("doc.json"), 0, 0), 0);
  EXPECT_EQ(fs::status(dir_ / "doc.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(W_JSON_SaveToFile(h, PathOf("new.json"), 0, 0), 0);
  EXPECT_EQ(fs::status(dir_ / "new.json").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  fs::remove(dir_ / "new.json");

  EXPECT_EQ(W_JSON_SaveToFile(h, u"   ", 0, 0), 1);
  EXPECT_EQ(ErrText(), "File path cannot be empty.");
  EXPECT_EQ(W_JSON_SaveToFile(h, PathOf("missing-dir/x.json"), 0, 0), 7);
  EXPECT_EQ(ErrText().rfind("File I/O Error #2 occurred processing file '", 0), 0u) << ErrText();
  W_JSON_FreeHandle(h);
  EXPECT_EQ(W_JSON_SaveToFile(h, PathOf("doc.json"), 0, 0), 1);
  EXPECT_EQ(Read("doc.json"), expected);
}

TEST_F(SerializerTest, LoadReadsEveryEncoding) {
  const std::string utf8 = "{\"k\":\"\xC3\xA9\",\"n\":[1,2]}";
  std::u16string text = U16(utf8);
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (char16_t c : text) {
    le += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    be += std::string{static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
  }
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"utf8.json", utf8}, {"bom.json", "\xEF\xBB\xBF" + utf8}, {"le.json", le}, {"be.json", be}};
  W_JSON_SetError("X", "earlier failure", 5);
  for (const Case& c : cases) {
    Write(c.name, c.bytes);
    std::int32_t h = W_JSON_LoadFromFile(PathOf(c.name));
    ASSERT_NE(h, 0) << c.name << ": " << ErrText();
    EXPECT_EQ(Compact(h), "{\"k\":\"\\u00E9\",\"n\":[1,2]}") << c.name;
    W_JSON_FreeHandle(h);
  }
  Write("odd.json", std::string("\xFF\xFE\x31\x00\x32", 5));
  EXPECT_EQ(W_JSON_LoadFromFile(PathOf("odd.json")), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 8);
  EXPECT_EQ(ErrText(), "Invalid odd byte count ( 3) for UTF-16LE data.");
  Write("empty.json", "");
  EXPECT_EQ(W_JSON_LoadFromFile(PathOf("empty.json")), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 1);
  EXPECT_EQ(W_JSON_LoadFromFile(PathOf("nothere.json")), 0);
  EXPECT_EQ(W_JSON_GetLastError(), 1);
  Write("mark-only.json", "\xFF\xFE");
  EXPECT_EQ(W_JSON_LoadFromFile(PathOf("mark-only.json")), 0);
  EXPECT_EQ(ErrText(), "File content resulted in empty WSTRING after encoding conversion.");

  // What is saved loads back the same.
  std::int32_t h = Parse("{\"a\":[1,{\"b\":\"\xE2\x82\xAC\\n\"}],\"c\":true}");
  ASSERT_EQ(W_JSON_SaveToFile(h, PathOf("round.json"), 1, 3), 0);
  std::int32_t back = W_JSON_LoadFromFile(PathOf("round.json"));
  ASSERT_NE(back, 0);
  EXPECT_EQ(Compact(back), Compact(h));
}

// Between calls the threads keep serialization buffers only within one
// budget for them all (32 MiB): a pool of client threads cannot each hold the
// pages of a large answer, while a thread answering large texts in turn
// keeps its buffer. The last output goes at once.
TEST_F(SerializerTest, ThreadsKeepBuffersOnlyWithinOneBudget) {
  const std::int32_t doc = W_JSON_ParseString(u"[\"" + std::u16string(6u << 20, u'x') + u"\"]");
  ASSERT_GT(doc, 0);
  const std::size_t before = JsonSerializerBytesKept();
  std::promise<void> go;
  std::shared_future<void> ended = go.get_future().share();
  std::atomic<int> released{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i)
    threads.emplace_back([&] {
      EXPECT_EQ(W_JSON_ToString(doc, 0, 0).size(), (6u << 20) + 4);
      W_JSON_ReleaseThreadMemory();
      EXPECT_TRUE(W_JSON_GetLastOutput().empty());
      ++released;
      ended.wait();
    });
  while (released.load() < 3) std::this_thread::yield();
  const std::size_t kept = JsonSerializerBytesKept();
  EXPECT_GE(kept, before + (12u << 20));  // one thread at least keeps its buffer
  EXPECT_LE(kept, 32u << 20);             // all three would not fit
  go.set_value();
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(JsonSerializerBytesKept(), before);  // an ended thread's share is free again
  W_JSON_FreeHandle(doc);
}

}  // namespace
