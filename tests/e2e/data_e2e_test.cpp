// DataTools and FunctionalMemoryTools over HTTP, answers compared byte for
// byte.
#include <gtest/gtest.h>

#include <future>

#include "tests/e2e/rpc_post.h"

using e2e::Response;
using e2e::Server;
using e2e::ToolCall;

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh server started with this flag object, so memory keys, loops and tokens
// from one test never reach another. The flag object enables the MemoryTools, DataTools and
// FunctionalMemoryTools groups by wildcard and gives MemoryTools::Recall a value of its own, "2",
// apart from its group's wildcard.
struct Data : ::testing::Test {
  Server server{R"({"featureFlags":{"MemoryTools::*":"1","DataTools::*":"1","FunctionalMemoryTools::*":"1",)"
                R"("MemoryTools::Recall":"2"}})"};
  // with_terminal has to be set before Start. The operator test reads server.terminal and calls
  // AnswerOperator, and both need that terminal. The ASSERT stops the test with the program's
  // output when it never starts listening.
  void SetUp() override {
    server.with_terminal = true;
    server.Start();
    ASSERT_TRUE(server.WaitListening()) << server.Output();
  }
  // Returns the whole answer text of one tools/call, which the tests compare byte for byte or
  // search in.
  std::string Call(const std::string& name, const std::string& args) { return ToolCall(server, name, args); }
  // Builds the expected COMPLETED answer around text that is already JSON-escaped, which is why
  // the expected texts below are full of \" sequences.
  std::string Done(const std::string& text) { return Response("COMPLETED", text); }
  // COMPLETED, but nothing ran: MCP clients are told by "isError".
  std::string Refused(const std::string& text) { return e2e::MarkedResponse("COMPLETED", text); }
  // Binary mode writes CR LF and BOM bytes unchanged. The temporary stream is destroyed, and so
  // flushed and closed, at the end of its statement, so the file is complete before its path goes
  // to the program.
  std::string Put(const std::string& name, const std::string& bytes) {
    std::ofstream(server.dir / name, std::ios::binary) << bytes;
    return (server.dir / name).string();
  }
  // The program's form of a file of the test folder, as JSON text.
  std::string Win(const std::string& name) {
    // The literal holds four backslashes. The path stands in JSON text that is itself a string
    // inside the answer's JSON, so each Windows backslash is escaped twice. For example, "/tmp/a"
    // becomes C: followed by \\\\tmp\\\\a.
    std::string r = "C:";
    for (char c : (server.dir / name).string()) r += c == '/' ? std::string("\\\\\\\\") : std::string(1, c);
    return r;
  }
};

// Matching is case-insensitive by default (case_sensitive false). In "aaa", the match at 0 is
// replaced and the scan goes on after it, so the leftover "a" gives "ba" with 1 replacement rather
// than 2 overlapping ones.
TEST_F(Data, ReplaceAnswersAndRoutesItsResult) {
  EXPECT_EQ(Call("DataTools::Replace", R"({"text":"aaa","find":"aa","replace_with":"b"})"),
            Done(R"({\"case_sensitive\":false,\"changed\":true,\"io\":{\"outcome\":{\"output\":{\"kind\":\"text\",)"
                 R"(\"name\":\"\",\"overwrite\":true},\"result_text\":\"ba\",\"status\":{\"changed\":true,)"
                 R"(\"restored\":false,\"verified\":true,\"written\":false}}},\"replacements\":1,\"result_text\":\"ba\",)"
                 R"(\"source\":{\"kind\":\"text\",\"name\":\"\"},\"source_used\":\"text\",\"success\":true})"));
  // Leaving out replace_with is an error even though an empty value is allowed, as the next call
  // shows with "".
  EXPECT_EQ(Call("DataTools::Replace", R"({"text":"x","find":"x"})"),
            Response("ERROR", R"({\"error_code\":\"MISSING_PARAMETER\",\"error_message\":\"Parameter 'replace_with' )"
                              R"(is required (may be empty).\"})"));
  // Giving two of the three sources is refused before any replacing, even though every other
  // parameter is valid.
  EXPECT_EQ(Call("DataTools::Replace", R"({"text":"x","file_path":"y","find":"x","replace_with":""})"),
            Response("ERROR", R"({\"error_code\":\"INVALID_PARAMETER\",\"error_message\":\"Multiple data sources )"
                              R"(provided. Specify exactly one of: file_path, source_memory_key, text.\"})"));
  // Case folds per character, beyond ASCII too.
  const std::string folded = Call("DataTools::Replace", R"({"text":"ÄRGER ärger","find":"äRGER","replace_with":"ok"})");
  // Both words match "äRGER", the upper-case one and the lower-case one, so 2 replacements show
  // that Ä and ä fold together.
  EXPECT_NE(folded.find(R"(\"replacements\":2,\"result_text\":\"ok ok\")"), std::string::npos) << folded;
  // A UTF-8 file is written back in place, still UTF-8 with its CR LF ends,
  // and a memory key is updated in place.
  const std::string path = Put("in.txt", "Hello hello\r\nline two\r\n");
  // "HELLO" meets "Hello" and "hello" because matching is case-insensitive, so both are replaced.
  const std::string file = Call("DataTools::Replace", R"({"file_path":")" + path + R"(","find":"HELLO","replace_with":"Grüß"})");
  // bytes_expected is the UTF-8 length of the new text: "Grüß" is 6 bytes (ü and ß take two each),
  // so 6+1+6 for the words, 2 for CR LF, 8 for "line two" and 2 more for CR LF make 25.
  EXPECT_NE(file.find(R"(\"file\":{\"bom_flag\":0,\"bytes_expected\":25,\"enc_id\":5,\"line_ending\":\"CRLF\",)"),
            std::string::npos) << file;
  // The raw bytes show the file is still UTF-8 without an added BOM and keeps both of its CR LF
  // ends.
  EXPECT_EQ(e2e::ReadFile(server.dir / "in.txt"), "Gr\xC3\xBC\xC3\x9F Gr\xC3\xBC\xC3\x9F\r\nline two\r\n");
  // ASSERT rather than EXPECT, since the Replace below reads key "m" and has nothing to work on
  // without it.
  ASSERT_EQ(Call("MemoryTools::Store", R"({"key":"m","value":"one two"})"), Done("Value stored successfully under key: 'm'."));
  const std::string mem = Call("DataTools::Replace", R"({"source_memory_key":"m","find":"two","replace_with":"2"})");
  // Only the source report is checked; the stored value itself is not read back here.
  EXPECT_NE(mem.find(R"(\"source_used\":\"source_memory_key\")"), std::string::npos) << mem;
  // Read looks the key up under the "fm::" prefix, and "fm::none" was never stored, so the result
  // is RESULT_NOT_FOUND and not an empty value.
  const std::string token = Call("FunctionalMemoryTools::Read", R"({"function_key":"none"})");  // no "fm::none"
  EXPECT_NE(token.find("RESULT_NOT_FOUND"), std::string::npos);
}

// GetInfo answers pretty-printed JSON, with CR LF and two-space indents, and result_text carries
// the same info object once more as an escaped string. The stats count three characters with one
// LF and no CR, so the CR LF of the input is counted as a single LF. Unlike Replace,
// status.changed here is the string "unknown".
TEST_F(Data, GetInfoOnTextMemoryAndFiles) {
  EXPECT_EQ(Call("DataTools::GetInfo", R"({"text":"a\r\nb"})"),
            Done(R"({\r\n  \"info\": {\r\n    \"source\": {\r\n      \"kind\": \"text\",\r\n      \"name\": \"\"\r\n    },)"
                 R"(\r\n    \"stats\": {\r\n      \"cr\": 0,\r\n      \"crlf\": 0,\r\n      \"lf\": 1,\r\n      \"lines\": 2,)"
                 R"(\r\n      \"text_len\": 3,\r\n      \"utf8_bytes\": 3\r\n    }\r\n  },\r\n  \"io\": {\r\n    \"outcome\": )"
                 R"({\r\n      \"output\": {\r\n        \"kind\": \"text\",\r\n        \"name\": \"\",\r\n        )"
                 R"(\"overwrite\": false\r\n      },\r\n      \"result_text\": \"{\\r\\n  \\\"source\\\": {\\r\\n    )"
                 R"(\\\"kind\\\": \\\"text\\\",\\r\\n    \\\"name\\\": \\\"\\\"\\r\\n  },\\r\\n  \\\"stats\\\": )"
                 R"({\\r\\n    \\\"cr\\\": 0,\\r\\n    \\\"crlf\\\": 0,\\r\\n    \\\"lf\\\": 1,\\r\\n    \\\"lines\\\": )"
                 R"(2,\\r\\n    \\\"text_len\\\": 3,\\r\\n    \\\"utf8_bytes\\\": 3\\r\\n  }\\r\\n}\",\r\n      )"
                 R"(\"status\": {\r\n        \"changed\": \"unknown\",\r\n        \"restored\": false,\r\n        )"
                 R"(\"verified\": true,\r\n        \"written\": false\r\n      }\r\n    }\r\n  }\r\n})"));
  // Stored as one character that takes two UTF-8 bytes, so that text_len and utf8_bytes differ
  // below.
  ASSERT_EQ(Call("MemoryTools::Store", R"({"key":"m","value":"ä"})"), Done("Value stored successfully under key: 'm'."));
  const std::string mem = Call("DataTools::GetInfo", R"({"source_memory_key":"m"})");
  EXPECT_NE(mem.find(R"(\"kind\": \"memory\",\r\n      \"name\": \"m\")"), std::string::npos) << mem;
  // text_len counts characters (1) and utf8_bytes counts bytes (2).
  EXPECT_NE(mem.find(R"(\"text_len\": 1,\r\n      \"utf8_bytes\": 2)"), std::string::npos) << mem;
  // Each entry holds a file name, the bytes written to it and the part of the "file" object
  // expected for it. Here bom_flag and enc_id are strings, whereas Replace reports them as
  // numbers.
  const struct {
    const char* name;
    std::string bytes;
    const char* file;
  } files[] = {
      {"u8.txt", "x\r\ny\r\n", R"(\"bom_flag\": \"0\",\r\n      \"enc_id\": \"5\",\r\n      \"line_ending\": \"CRLF\")"},
      {"u16.txt", std::string("\xFF\xFEx\0\n\0", 6),
       R"(\"bom_flag\": \"1\",\r\n      \"enc_id\": \"3\",\r\n      \"line_ending\": \"LF\")"},
  };
  // The expected part has to be followed directly by path_abs in the program's Windows form, so
  // path_abs is the last member of "file".
  for (const auto& f : files) {
    const std::string r = Call("DataTools::GetInfo", R"({"file_path":")" + Put(f.name, f.bytes) + R"("})");
    EXPECT_NE(r.find(R"(\"file\": {\r\n      )" + std::string(f.file) + R"(,\r\n      \"path_abs\": \")" +
                     Win(f.name) + R"(\"\r\n    })"),
              std::string::npos)
        << r;
  }
  // The same conflict as in Replace comes back as FAILED, with the code written as a prefix of
  // plain text rather than as a JSON error object.
  EXPECT_EQ(Call("DataTools::GetInfo", R"({"text":"a","file_path":"b"})"),
            Response("FAILED", "INVALID_PARAMETER: Multiple data sources provided. Specify exactly one of: file_path, "
                               "source_memory_key, text."));
}

TEST_F(Data, FindTextAndGetLinesWithTheirRangeErrors) {
  EXPECT_EQ(Call("DataTools::FindText", R"({"text":"a\nb\nab","text_to_find":"b","occurrence":-1,"start_line":0})"),
            R"({"content":[{"text":"Search Results for 'b' (Case Sensitive: No, Occurrence: 0, Start Line: 1):\r\n\r\n)"
            R"(Occurrence 1 - Line 2: b\r\nOccurrence 2 - Line 3: ab\r\n\r\nSearch completed. Total occurrences found: )"
            R"(2\r\n","type":"text"}],"io":{"outcome":{"output":{"kind":"text","name":"","overwrite":true},)"
            R"("result_text":"Search Results for 'b' (Case Sensitive: No, Occurrence: 0, Start Line: 1):\r\n\r\n)"
            R"(Occurrence 1 - Line 2: b\r\nOccurrence 2 - Line 3: ab\r\n\r\nSearch completed. Total occurrences found: )"
            R"(2\r\n","status":{"changed":"unknown","restored":false,"verified":true,"written":false}}},)"
            R"("status":"COMPLETED"})");
  // text_to_find made only of spaces counts as missing, so it is trimmed before being checked.
  EXPECT_EQ(Call("DataTools::FindText", R"({"text":"a","text_to_find":"   "})"),
            Response("ERROR", "Error executing tool 'DataTools::FindText' (Code: MISSING_PARAMETER): Missing "
                              "'text_to_find'."));
  // A start line past the last line still gives the report header, but the status is ERROR.
  const std::string beyond = Call("DataTools::FindText", R"({"text":"a","text_to_find":"a","start_line":5})");
  EXPECT_NE(beyond.find(R"("status":"ERROR")"), std::string::npos) << beyond;
  EXPECT_NE(beyond.find(R"(Start Line: 5):\r\n\r\nError: Start line )"), std::string::npos) << beyond;
  // A line_count of INT_MAX is cut to the lines there are, without overflowing. The trailing LF
  // makes a third, empty line, so end_line and total_lines are 3.
  EXPECT_EQ(Call("DataTools::GetLines", R"({"text":"a\nb\n","start_line":1,"line_count":2147483647})"),
            Done(R"({\"end_line\":3,\"lines\":[\"a\",\"b\",\"\"],\"start_line\":1,\"total_lines\":3})"));
  EXPECT_EQ(Call("DataTools::GetLines", R"({"text":"a\nb\nc","start_line":4})"),
            Response("ERROR", "Error: 'start_line' (4) is beyond total lines (3)."));
  // GetLines has no default for start_line, even when line_count is given.
  EXPECT_EQ(Call("DataTools::GetLines", R"({"text":"a","line_count":1})"),
            Response("ERROR", "Error: Required 'start_line' parameter is missing or invalid."));
  // Empty text counts as having no lines at all, whereas "a\nb\n" counts as three.
  EXPECT_EQ(Call("DataTools::GetLines", R"({"text":"","start_line":1})"),
            Response("ERROR", "Error: The text source is empty (no lines)."));
  // The report can go to a memory key instead.
  const std::string routed =
      Call("DataTools::FindText", R"({"text":"x","text_to_find":"x","output_memory_key":"report"})");
  // When output_memory_key is given, the io outcome reports a memory output carrying a
  // persist_flag of 0.
  EXPECT_NE(routed.find(R"("memory":{"persist_flag":0})"), std::string::npos) << routed;
  // The unknown function's name comes back lower-cased in the message.
  EXPECT_EQ(Call("DataTools::Nothing", "{}"),
            e2e::ToolError("UNKNOWN_FUNCTION", "The function 'nothing' is not a valid function in the 'DataTools' category."));
}

// The program asks its operator yes or no on a pseudo-terminal, and without one that question
// cannot be answered.
TEST_F(Data, FunctionalMemoryAsksTheOperatorBeforeAHeldCallRuns) {
  if (server.terminal < 0) GTEST_SKIP() << "no pseudo-terminal for the operator's questions";
  ASSERT_EQ(Call("MemoryTools::Store", R"({"key":"note","value":"kept"})"),
            Done("Value stored successfully under key: 'note'."));
  // Takes the 38 characters after the marker as the token. An empty string comes back when there
  // is no marker, so the size checks below fail and print the answer.
  auto token_of = [&](const std::string& answer) {
    const std::string mark = R"(confirmation_token\":\")";
    const std::size_t at = answer.find(mark);
    return at == std::string::npos ? std::string() : answer.substr(at + mark.size(), 38);
  };
  // A key with a third field names no tool: it is neither held nor run.
  EXPECT_NE(Call("FunctionalMemoryTools::Execute", R"({"function_key":"memorytools::recall::x","parameters":{}})")
                .find(R"(Tool 'memorytools::recall::x' not found.)"),
            std::string::npos);
  // api_key goes along so the test can check, in the operator's question, that it is masked.
  const std::string execute = R"({"function_key":"memorytools::recall","parameters":{"key":"note","api_key":"s3"}})";
  // Execute does not run Recall yet. It answers with a token that ConfirmExecute has to present.
  const std::string held = Call("FunctionalMemoryTools::Execute", execute);
  const std::string token = token_of(held);
  // ASSERT, since every later step needs this token.
  ASSERT_EQ(token.size(), 38u) << held;
  EXPECT_EQ(held, Done(R"({\"confirmation_token\":\")" + token + R"(\",\"message\":\"This is a sensitive operation )"
                       R"(and requires explicit confirmation.\",\"status\":\"CONFIRMATION_REQUIRED\"})"));
  const std::string confirm = R"({"confirmation_token":")" + token + R"("})";
  // ConfirmExecute blocks until the operator answers, so it runs on another thread while this one
  // answers. The lambda captures confirm by reference, which is fine because get() is called
  // before confirm goes out of scope.
  auto yes = std::async(std::launch::async, [&] { return ToolCall(server, "FunctionalMemoryTools::ConfirmExecute", confirm); });
  // Returns the question the program wrote to the terminal and answers it with 'y'.
  const std::string question = server.AnswerOperator('y');
  EXPECT_NE(question.find("execute the function 'MemoryTools::Recall'"), std::string::npos) << question;
  // The secret argument shows as "***", and the arguments are printed with their keys sorted.
  EXPECT_NE(question.find(R"(Arguments: {"api_key":"***","key":"note"})"), std::string::npos) << question;
  // After the yes, Recall runs and answers the value stored under "note".
  EXPECT_EQ(yes.get(), Done(R"({\"content\":[{\"text\":\"kept\",\"type\":\"text\"}],\"status\":\"COMPLETED\"})"));
  // A token that has been used once is refused. The answer is COMPLETED but marked as an error, as
  // with Refused.
  EXPECT_EQ(Call("FunctionalMemoryTools::ConfirmExecute", confirm),
            Refused(R"({\"content\":[{\"text\":\"The confirmation token is invalid or has already been used.\",)"
                 R"(\"type\":\"text\"}],\"error\":{\"message\":\"The confirmation token is invalid or has already )"
                 R"(been used.\",\"type\":\"TOKEN_NOT_FOUND\"},\"status\":\"ERROR\"})"));
  // A new Execute of the same call gets a token of its own, not the one already used.
  const std::string second = token_of(Call("FunctionalMemoryTools::Execute", execute));
  ASSERT_EQ(second.size(), 38u);
  EXPECT_NE(second, token);
  auto no = std::async(std::launch::async, [&] {
    return ToolCall(server, "FunctionalMemoryTools::ConfirmExecute", R"({"confirmation_token":")" + second + R"("})");
  });
  // 'n' denies the held call, and ConfirmExecute then answers PERMISSION_DENIED without running
  // Recall.
  server.AnswerOperator('n');
  EXPECT_EQ(no.get(), Refused(R"({\"content\":[{\"text\":\"The operator denied the request to execute )"
                           R"('MemoryTools::Recall'.\",\"type\":\"text\"}],\"error\":{\"message\":\"The operator )"
                           R"(denied the request to execute 'MemoryTools::Recall'.\",\"type\":\"PERMISSION_DENIED\"},)"
                           R"(\"status\":\"ERROR\"})"));
  // A result is read once, and only its own key goes.
  ASSERT_EQ(Call("MemoryTools::Store", R"({"key":"fm::*","value":"r"})"), Done("Value stored successfully under key: 'fm::*'."));
  // "*" is taken as the literal key "fm::*", not as a pattern. The first Read answers its value,
  // and the one after it finds nothing, because reading removes the result.
  EXPECT_EQ(Call("FunctionalMemoryTools::Read", R"({"function_key":"*"})"), Done("r"));
  EXPECT_NE(Call("FunctionalMemoryTools::Read", R"({"function_key":"*"})").find("RESULT_NOT_FOUND"), std::string::npos);
  // "note" survives both Reads, so removing "fm::*" touched no other key.
  EXPECT_EQ(Call("MemoryTools::ListKeys", R"({"persistence":"TEMPORARY","key":"note"})"), Done(R"([\"note\"])"));
}

TEST_F(Data, LoopsHandOutOneInstructionPerStepUntilTheyFinish) {
  // The loop key " k* " is trimmed to "k*". In the instruction, {i} is replaced by the step's
  // value and {i:#value*2} by a formula computed on it.
  EXPECT_EQ(Call("DataTools::LoopStart", R"({"instruction":"Item {i}: value {i:#value*2}","start_value":1,"end_value":3,"loop_key":" k* "})"),
            Done("Loop 'k*' initialized: 1 to 3 (step 1). Now go on and invoke Datatools::LoopStep via a Tool-Call "
                 "and follow the instructions provided in response."));
  // A second loop runs alongside the first, to show that loops are kept apart by key.
  ASSERT_EQ(Call("DataTools::LoopStart", R"({"instruction":"other","start_value":1,"end_value":9,"loop_key":"k1"})"),
            Done("Loop 'k1' initialized: 1 to 9 (step 1). Now go on and invoke Datatools::LoopStep via a Tool-Call "
                 "and follow the instructions provided in response."));
  // Steps 1 to 3 each give the filled-in instruction, for example "Item 2: value 4", followed by a
  // reminder to call LoopStep again.
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(Call("DataTools::LoopStep", R"({"loop_key":"k*"})"),
              Done("Item " + std::to_string(i) + ": value " + std::to_string(2 * i) +
                   R"(\r\nAfter completing this, please call 'DataTools::LoopStep' again with loop_key: 'k*'.)"));
  // The call after the last value ends the loop and deletes its state, so the next call finds no
  // loop.
  EXPECT_EQ(Call("DataTools::LoopStep", R"({"loop_key":"k*"})"), Done("Loop sequence completed. State deleted."));
  EXPECT_EQ(Call("DataTools::LoopStep", R"({"loop_key":"k*"})"),
            Response("ERROR", "Error retrieving loop state. Loop may not exist or has finished."));
  // Finishing "k*" left the loop "k1" alone.
  EXPECT_NE(Call("DataTools::LoopStep", R"({"loop_key":"k1"})").find("other"), std::string::npos);
  // Going from 1 to 5 in steps of -1 can never arrive, so LoopStart refuses the range before it
  // stores any state.
  EXPECT_EQ(Call("DataTools::LoopStart", R"({"instruction":"x","start_value":1,"end_value":5,"step_value":-1,"loop_key":"d"})"),
            Response("ERROR", "Error: Invalid range. With step -1, start_value (1) cannot reach end_value (5)."));
  // A step of 0 is refused, since it would never finish.
  EXPECT_EQ(Call("DataTools::LoopStart", R"({"instruction":"x","start_value":1,"end_value":5,"step_value":0,"loop_key":"z"})"),
            Response("ERROR", "Error: Invalid step. step_value must not be 0."));
  // The formula in the instruction is checked when the loop starts: + and MOD without parentheses
  // is refused, unlike ResolveFormula, which only warns.
  EXPECT_EQ(Call("DataTools::LoopStart", R"({"instruction":"a {i:#value+1 MOD 3}","start_value":1,"end_value":5,"loop_key":"m"})"),
            Response("ERROR", R"(Error: The instruction formula '{i:#value+1 MOD 3}' contains a potential Operator )"
                              R"(Precedence error (A+B%C).\r\nPlease use parentheses: '(A+B)%C'.)"));
  // Going down from 10 by -3 lands exactly on 1, which gives 10, 7, 4, 1 over four steps.
  ASSERT_EQ(Call("DataTools::LoopStart", R"({"instruction":"n={i:#value}","start_value":10,"end_value":1,"step_value":-3,"loop_key":"down"})"),
            Done("Loop 'down' initialized: 10 to 1 (step -3). Now go on and invoke Datatools::LoopStep via a "
                 "Tool-Call and follow the instructions provided in response."));
  std::string seen;
  for (int i = 0; i < 4; ++i) {
    const std::string r = Call("DataTools::LoopStep", R"({"loop_key":"down"})");
    // Takes the text between "n=" and the first CR LF, which is where the reminder begins. This
    // relies on "n=" coming before any CR LF in the answer.
    seen += r.substr(r.find("n=") + 2, r.find(R"(\r\n)") - r.find("n=") - 2) + ",";
  }
  EXPECT_EQ(seen, "10,7,4,1,");
  // LoopCalc is the math tools' loop calculator under this group's name.
  EXPECT_EQ(Call("DataTools::LoopCalc", R"({"formula":"#loop*2","start_value":1,"end_value":2})"),
            Done(R"(| **#loop** | **Formula** | **Result** |\r\n|:---:|:---:|:---:|\r\n| 1 | `1*2` | 2 |\r\n)"
                 R"(| 2 | `2*2` | 4 |\r\n)"));
}

TEST_F(Data, ToolsListNamesTheGroupInItsOrder) {
  // tools/list is sent directly, and only the body is searched.
  const std::string list = e2e::Post(server, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})").body;
  std::string names;
  // 19 is the length of "name":"DataTools:: including its quotes. The name runs from there to the
  // next quote. ++at moves the search past the match it has just found.
  for (std::size_t at = 0; (at = list.find(R"("name":"DataTools::)", at)) != std::string::npos; ++at)
    names += list.substr(at + 19, list.find('"', at + 19) - at - 19) + " ";
  // The order is the one in which the program lists the group, not alphabetical.
  EXPECT_EQ(names, "GetInfo GetLines FindText SortList Replace Split LoopStart LoopStep RegexSearch RegexReplace LoopCalc ");
}

}  // namespace
