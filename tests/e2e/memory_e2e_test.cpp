// MemoryTools and ClipboardTools over HTTP, answers compared byte for byte.
#include <gtest/gtest.h>

#include "tests/e2e/rpc_post.h"

using e2e::Response;
using e2e::Server;
using e2e::ToolCall;

namespace {

// The wildcard flag value "1" switches on every function of both categories, so each tool these
// tests call is enabled without any confirmation step.
constexpr const char* kConfig =
    R"({"featureFlags":{"MemoryTools::*":"1","ClipboardTools::*":"1"}})";

// Each test gets a fresh fixture, so the server starts once per test and its temporary tier starts
// empty; only the restart test reuses the same directory on purpose.
struct Memory : ::testing::Test {
  Server server{kConfig};
  void SetUp() override {
    server.Start();
    // If the server never listens, the test stops here and prints its output, instead of every
    // later call failing on its own.
    ASSERT_TRUE(server.WaitListening()) << server.Output();
  }
  // Call returns the whole reply text, and Done and Error build the whole expected reply, so each
  // check compares complete bodies rather than a fragment.
  std::string Call(const std::string& name, const std::string& args) { return ToolCall(server, name, args); }
  std::string Done(const std::string& text) { return Response("COMPLETED", text); }
  std::string Error(const std::string& text) { return Response("ERROR", text); }
};

TEST_F(Memory, StoreRecallListAndDeleteInBothTiers) {
  // The stored text is two spaces, a quoted word and two spaces; the Recall below shows both the
  // outer spaces and the enclosing quotes are stripped before storing.
  EXPECT_EQ(Call("MemoryTools::Store", R"({"key":"k","value":"  \"hello\"  "})"),
            Done("Value stored successfully under key: 'k'."));
  EXPECT_EQ(Call("MemoryTools::Recall", R"({"key":"k"})"), Done("hello"));
  // The category and function names match regardless of case, a number is accepted as the value,
  // and the persistence name is accepted in lower case.
  EXPECT_EQ(Call("memorytools::STORE", R"({"key":"p1","value":42,"persistence":"permanent"})"),
            Done("Value stored successfully under key: 'p1'."));
  // An array value is refused, even though the number above was accepted.
  EXPECT_EQ(Call("MemoryTools::Store", R"({"key":"k2","value":[1]})"),
            Error("Error: Required 'value' argument is missing or invalid."));
  // Permanent keys name files on disk (see the restart test), so a key with a path step is
  // refused. The reply echoes the key with its backslash JSON-escaped and names the tier in upper
  // case.
  EXPECT_EQ(Call("MemoryTools::Store", R"({"key":"..\\evil","value":"x","persistence":"PERMANENT"})"),
            Error("Error: The key '..\\\\evil' cannot be stored PERMANENT: it must not contain '..', '\\\\', '/', a "
                  "drive letter or control characters."));
  // Only the permanent tier is listed, so the temporary key 'k' is absent; the tier also holds an
  // entry this test never stored.
  EXPECT_EQ(Call("MemoryTools::ListKeys", R"({"persistence":"PERMANENT"})"), Done(R"([\"BaseDir\",\"p1\"])"));
  EXPECT_EQ(Call("MemoryTools::ListKeys", R"({"persistence":"TEMPORARY","key":"k*"})"), Done(R"([\"k\"])"));
  EXPECT_EQ(Call("MemoryTools::Recall", R"({"key":"none"})"), Error("Error: The specified key 'none' was not found."));
  // '?' matches one character, so only 'p1' matches. With no persistence given, the delete reaches
  // the permanent tier.
  EXPECT_EQ(Call("MemoryTools::Delete", R"({"key":"?1"})"),
            Done("Delete operation successful. 1 item(s) removed for key pattern: '?1'."));
  // A pattern that matches nothing still completes; it is not an error.
  EXPECT_EQ(Call("MemoryTools::Delete", R"({"key":"zz*"})"),
            Done("Key pattern 'zz*' not found. No delete operation performed."));
  // An unknown function in an enabled category is reported with its name lower-cased.
  EXPECT_EQ(Call("MemoryTools::GetInfo", "{}"),
            e2e::ToolError("UNKNOWN_FUNCTION", "MemoryTools function not found: getinfo"));
}

TEST(MemoryTrace, StoredValuesNeverReachTheLog) {
  Server server{R"({"log_level":3,"featureFlags":{"MemoryTools::*":"1","DataTools::*":"1"}})"};
  server.Start();
  ASSERT_TRUE(server.WaitListening()) << server.Output();
  ASSERT_EQ(ToolCall(server, "MemoryTools::Store", R"({"key":"pin","value":"s3cr3t-4711"})"),
            Response("COMPLETED", "Value stored successfully under key: 'pin'."));
  ASSERT_EQ(ToolCall(server, "MemoryTools::Recall", R"({"key":"pin"})"), Response("COMPLETED", "s3cr3t-4711"));
  // A second category reads the same key and returns the value, so the value passes through more
  // than one tool before the log is checked.
  ASSERT_NE(ToolCall(server, "DataTools::GetLines", R"({"source_memory_key":"pin","start_line":1})").find("s3cr3t"),
            std::string::npos);
  // This waits until the last answer's send line is in the output before stopping the server, so
  // the log being checked includes that answer.
  ASSERT_TRUE(server.WaitOutput("[SEND] (")) << server.Output();
  server.Signal(SIGTERM);
  // The output is read only after the process has exited, so no later log line can be missed.
  ASSERT_GE(server.WaitExit(), 0);
  const std::string log = server.Output();
  EXPECT_EQ(log.find("s3cr3t"), std::string::npos) << log;
  // The log notes the body's byte count in place of its content.
  EXPECT_NE(log.find("bytes, not shown: they may hold stored or outside data)"), std::string::npos);
}

TEST_F(Memory, APermanentEntrySurvivesARestartAsAUtf16FileWithoutMark) {
  ASSERT_EQ(Call("MemoryTools::Store", R"({"key":"note","value":"grüße","persistence":"PERMANENT"})"),
            Done("Value stored successfully under key: 'note'."));
  ASSERT_EQ(Call("MemoryTools::Store", R"({"key":"temp","value":"gone"})"),
            Done("Value stored successfully under key: 'temp'."));
  // A permanent key becomes a file under Memory. Its ten bytes are the five characters of the
  // value, each as a two-byte little-endian unit, with no byte-order mark before them.
  EXPECT_EQ(e2e::ReadFile(server.dir / "Memory" / "note"), std::string("g\0r\0\xFC\0\xDF\0e\0", 10));
  server.Signal(SIGTERM);
  ASSERT_GE(server.WaitExit(), 0);
  // The restart reuses server.dir, so the Memory directory written above is still there.
  server.Start();
  ASSERT_TRUE(server.WaitListening()) << server.Output();
  EXPECT_EQ(Call("MemoryTools::Recall", R"({"key":"note"})"), Done(R"(gr\u00FC\u00DFe)"));
  // The temporary tier lives only in the process, so it is empty after the restart.
  EXPECT_EQ(Call("MemoryTools::Recall", R"({"key":"temp"})"), Error("Error: The specified key 'temp' was not found."));
}

TEST_F(Memory, FilesLinesAndEscapes) {
  // The input starts with a UTF-8 byte-order mark, has one CR LF and one bare LF, and ends without
  // a newline: three lines.
  std::ofstream(server.dir / "in.txt", std::ios::binary) << "\xEF\xBB\xBFone\r\ntwo\nthree";
  const std::string in = (server.dir / "in.txt").string(), out = (server.dir / "out.txt.u16").string();
  // The server names paths in Windows form in its answers, so the expected text puts a C: drive in
  // front of the path.
  const std::string win_in = "C:" + std::string(in.begin(), in.end()), win_out = "C:" + out;
  auto backslashes = [](std::string s) {
    std::string r;
    // Each '/' becomes two backslash characters: the JSON escape of one backslash, as it appears
    // in the reply body.
    for (char c : s) r += c == '/' ? std::string("\\\\") : std::string(1, c);
    return r;
  };
  EXPECT_EQ(Call("MemoryTools::FromFile", R"({"source_path":")" + in + R"(","destination_memory_key":"f"})"),
            Done("Successfully stored content from '" + backslashes(win_in) + "' in memory key 'f'."));
  // A numeric string is accepted for from_line, and to_line 9 is cut to the last line. The two
  // lines are joined with CR LF, even though the file had a bare LF there.
  EXPECT_EQ(Call("MemoryTools::GetLines", R"({"key":"f","from_line":"2","to_line":9})"), Done(R"(two\r\nthree)"));
  // The file has 3 lines, so from_line 5 is refused, and the message names both counts.
  EXPECT_EQ(Call("MemoryTools::GetLines", R"({"key":"f","from_line":5})"),
            Error("Error: from_line (5) is beyond the total number of lines (3)."));
  // A missing key gets a different wording here than from Recall.
  EXPECT_EQ(Call("MemoryTools::GetLines", R"({"key":"nope"})"), Error("Error: Key 'nope' not found in memory store."));
  EXPECT_EQ(Call("MemoryTools::ToFile", R"({"source_memory_key":"f","destination_path":")" + out + R"("})"),
            Done("Successfully wrote content from memory key 'f' to file '" + backslashes(win_out) + "'."));
  // The written file begins with 'o' as a two-byte unit, so the mark read in was dropped and no
  // mark was written, while the CR is kept.
  EXPECT_EQ(e2e::ReadFile(server.dir / "out.txt.u16").substr(0, 8), std::string("o\0n\0e\0\r\0", 8));
  EXPECT_EQ(Call("MemoryTools::Store", R"({"key":"j","value":"say \"hi\"\té"})"),
            Done("Value stored successfully under key: 'j'."));
  EXPECT_EQ(Call("MemoryTools::JSON_Escape", R"({"source_key":"j","destination_key":"je"})"),
            Done("Value from key 'j' was JSON-escaped and stored successfully in key: 'je'."));
  // Escaping turns the quotes, the tab and é into JSON escapes, and the reply escapes those
  // backslashes once more, which is why they appear doubled.
  EXPECT_EQ(Call("MemoryTools::Recall", R"({"key":"je"})"), Done(R"(say \\\"hi\\\"\\t\\u00E9)"));
  // Unescape takes its source under 'key', where Escape took 'source_key'.
  EXPECT_EQ(Call("MemoryTools::JSON_Unescape", R"({"key":"je","destination_key":"ju"})"),
            Done("Value from key 'je' was JSON-unescaped and stored successfully in key: 'ju'."));
  // The unescaped value matches what was stored under 'j'.
  EXPECT_EQ(Call("MemoryTools::Recall", R"({"key":"ju"})"), Done(R"(say \"hi\"\t\u00E9)"));
  // Both source names together are refused.
  EXPECT_EQ(Call("MemoryTools::JSON_Unescape", R"({"key":"je","source_key":"j"})"),
            Error("Error: Conflicting parameters. Only one of 'key' or 'source_key' should be provided."));
}

TEST_F(Memory, ClipboardReadWriteAndTransfers) {
  // A non-string text counts as missing. Clipboard errors carry status FAILED, not ERROR.
  EXPECT_EQ(Call("ClipboardTools::Write", R"({"text":5})"),
            Response("FAILED", "Error: Missing required 'text' or 'content' argument for ClipboardTools::Write."));
  // 'content' is accepted in place of 'text', and the surrounding spaces are kept.
  EXPECT_EQ(Call("ClipboardTools::Write", R"({"content":" abc "})"), Done("Clipboard content updated successfully."));
  EXPECT_EQ(Call("ClipboardTools::Read", "{}"), Done(" abc "));
  EXPECT_EQ(Call("MemoryTools::FromClipboard", R"({"key":"c"})"),
            Done("Clipboard content stored successfully in memory key: 'c'."));
  EXPECT_EQ(Call("MemoryTools::Recall", R"({"key":"c"})"), Done(" abc "));
  // An unknown clipboard function is worded differently from an unknown MemoryTools function.
  EXPECT_EQ(Call("ClipboardTools::Clear", "{}"),
            e2e::ToolError("UNKNOWN_FUNCTION", "The function 'clear' is not a valid function in the 'ClipboardTools' category."));
}

}  // namespace
