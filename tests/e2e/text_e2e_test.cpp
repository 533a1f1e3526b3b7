// DataTools regular-expression tools and TextTools::ApplyDiff over HTTP,
// answers compared byte for byte.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/e2e/rpc_post.h"

using e2e::Response;
using e2e::Server;
using e2e::ToolCall;

namespace {

struct TextTools : ::testing::Test {
  // Enables the three tool groups these tests call.
  Server server{R"({"featureFlags":{"MemoryTools::*":"1","DataTools::*":"1","TextTools::*":"1"}})"};
  void SetUp() override {
    server.Start();
    ASSERT_TRUE(server.WaitListening()) << server.Output();
  }
  std::string Call(const std::string& name, const std::string& args) { return ToolCall(server, name, args); }
  // Writes the bytes unchanged and returns the full path, for use as a file_path argument.
  std::string Put(const std::string& name, const std::string& bytes) {
    std::ofstream(server.dir / name, std::ios::binary) << bytes;
    return (server.dir / name).string();
  }
};

TEST_F(TextTools, RegexToolsAnswerTheirDocuments) {
  // All three digit runs, in order. The answer is a JSON object inside the text, so its quotes are
  // escaped, and source_name is empty for inline text.
  EXPECT_EQ(Call("DataTools::RegexSearch", R"({"text":"a1b22c333","regex_pattern":"[0-9]+"})"),
            Response("COMPLETED", R"({\"count\":3,\"matches\":[\"1\",\"22\",\"333\"],\"pattern\":\"[0-9]+\",)"
                                  R"(\"reason\":\"none\",\"return\":\"strings\",\"source_kind\":\"text\",)"
                                  R"(\"source_name\":\"\",\"truncated\":0})"));
  // A non-numeric max_matches does not cause a refusal. No match gives count 0 and an empty list.
  EXPECT_EQ(Call("DataTools::RegexSearch", R"({"text":"abc","regex_pattern":"x","max_matches":"many"})"),
            Response("COMPLETED", R"({\"count\":0,\"matches\":[],\"pattern\":\"x\",\"reason\":\"none\",)"
                                  R"(\"return\":\"strings\",\"source_kind\":\"text\",\"source_name\":\"\",)"
                                  R"(\"truncated\":0})"));
  // Every match is replaced, not only the first.
  EXPECT_EQ(Call("DataTools::RegexReplace", R"({"text":"foo bar","regex_pattern":"[a-z]+","replace_with":"x"})"),
            Response("COMPLETED", R"({\"modified_text\":\"x x\"})"));
  // The minimum exceeds the maximum, so the pattern cannot compile. Only the error code is
  // checked.
  const std::string bad = Call("DataTools::RegexSearch", R"({"text":"abc","regex_pattern":"a{2,1}"})");
  EXPECT_NE(bad.find("INVALID_PATTERN"), std::string::npos) << bad;
}

TEST_F(TextTools, ApplyDiffPatchesAFileWholeOrNotAtAll) {
  const std::string path = Put("t.txt", "one\ntwo\nthree\n");
  const std::string patch = R"(--- a\n+++ b\n@@ -2,1 +2,1 @@\n-two\n+TWO\n)";
  const std::string ok = Call("TextTools::ApplyDiff", R"({"file_path":")" + path + R"(","patch_text":")" + patch +
                                                          R"(","strict_mode":1})");
  // This answer's JSON has a space after each colon, unlike the regex tools' answers.
  EXPECT_NE(ok.find(R"(\"message\": \"Edit applied successfully.\")"), std::string::npos) << ok;
  EXPECT_NE(ok.find(R"(\"changed\": 1)"), std::string::npos) << ok;
  EXPECT_EQ(e2e::ReadFile(server.dir / "t.txt"), "one\nTWO\nthree\n");

  const std::string failing = R"(@@ -1,1 +1,1 @@\n-one\n+ONE\n@@ -3,1 +3,1 @@\n-nine\n+NINE\n)";
  EXPECT_EQ(Call("TextTools::ApplyDiff", R"({"file_path":")" + path + R"(","patch_text":")" + failing +
                                             R"(","strict_mode":1})"),
            Response("FAILED", "Error executing tool 'TextTools::ApplyDiff' (Code: PATCH_APPLY_FAILED): "
                               "Hunk 2 (@@ -3,1 +3,1 @@): Deletion mismatch at line 3 (hunk line 1)."));
  EXPECT_EQ(e2e::ReadFile(server.dir / "t.txt"), "one\nTWO\nthree\n");

  // With no patch given, the refusal lists all three places a patch can come from.
  EXPECT_EQ(Call("TextTools::ApplyDiff", R"({"text":"a"})"),
            Response("FAILED", "Error executing tool 'TextTools::ApplyDiff' (Code: MISSING_PARAMETER): "
                               "Missing patch (patch_text|patch_file_path|patch_memory_key)."));
  // With inline text the file is left alone and the result comes back. A hunk header without
  // counts is accepted.
  const std::string inline_text = Call("TextTools::ApplyDiff", R"({"text":"a\nb","patch_text":"@@ -2 +2 @@\n-b\n+c"})");
  EXPECT_NE(inline_text.find(R"(\"result_text\": \"a\\nc\")"), std::string::npos) << inline_text;
  // The unknown function is named in lower case, as in the other categories.
  EXPECT_EQ(Call("TextTools::Other", "{}"),
            e2e::ToolError("UNKNOWN_FUNCTION", "The function 'other' is not a valid function in the 'TextTools' category."));
}

}  // namespace

namespace {

TEST_F(TextTools, SplitAndSortListAnswerOverHttp) {
  // Empty items are kept, including the one after the trailing comma.
  EXPECT_EQ(Call("DataTools::Split", R"({"text":"a,,b,","delimiter":","})"),
            Response("COMPLETED", R"([\"a\",\"\",\"b\",\"\"])"));
  // SortList answers with status OK, not COMPLETED.
  EXPECT_EQ(Call("DataTools::SortList", R"({"list":"b, a, c"})"),
            Response("OK", R"({\"sorted_list\":\"a, b, c\"})"));
  Put("s.txt", "b\na\n");
  const std::string sorted = Call("DataTools::SortList", R"({"file_path":")" + (server.dir / "s.txt").string() + R"("})");
  // The file's trailing newline gives an empty item, which sorts first. The items are joined with
  // "\n" and no final line end, and the file is rewritten with that text.
  EXPECT_EQ(sorted, Response("OK", R"({\"sorted_list\":\"\\na\\nb\"})"));
  EXPECT_EQ(e2e::ReadFile(server.dir / "s.txt"), "\na\nb");
}

}  // namespace
