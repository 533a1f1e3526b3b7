#include "server/rpc/tool_results.h"

#include <gtest/gtest.h>

#include <vector>

#include "json/encoding.h"
#include "json/json.h"

namespace {

// The document's compact text, and the document released.
std::u16string Take(std::int32_t doc) {
  EXPECT_NE(doc, 0);
  std::u16string text = W_JSON_ToString(doc, 0, 0);
  W_JSON_FreeHandle(doc);
  return text;
}

}  // namespace

TEST(ToolResults, EveryFormSerialisesInKeyOrder) {
  EXPECT_EQ(Take(UTL_NewResultDoc(u"")), u"{\"content\":[],\"status\":\"COMPLETED\"}");
  EXPECT_EQ(Take(UTL_NewResultDoc(u"PENDING")), u"{\"content\":[],\"status\":\"PENDING\"}");
  EXPECT_EQ(Take(UTL_BuildClientResponse(u"", u"x")),
            u"{\"content\":[{\"text\":\"x\",\"type\":\"text\"}],\"status\":\"COMPLETED\"}");
  EXPECT_EQ(Take(UTL_BuildClientResponse(u"FAILED", u"")),
            u"{\"content\":[{\"text\":\"\",\"type\":\"text\"}],\"status\":\"FAILED\"}");
  EXPECT_EQ(Take(MCP_BuildErrorResult(u"MISSING_PARAMETER", u"m")),
            u"{\"content\":[{\"text\":\"m\",\"type\":\"text\"}],\"error\":{\"message\":\"m\","
            u"\"type\":\"MISSING_PARAMETER\"},\"status\":\"ERROR\"}");
  EXPECT_EQ(Take(INT_BuildErrorJson(u"UNKNOWN_FUNCTION", u"")),
            u"{\"error_code\":\"UNKNOWN_FUNCTION\",\"error_message\":\"\"}");
  EXPECT_EQ(Take(UTL_BuildTextResultJson(u"t")), u"{\"text\":\"t\"}");
  EXPECT_EQ(Take(MCP_BuildTextResult(u"t")), u"{\"content\":[{\"text\":\"t\",\"type\":\"text\"}]}");
  EXPECT_EQ(Take(MCP_BuildTextResultUtf8("\xC3\xA4")),
            u"{\"content\":[{\"text\":\"\\u00E4\",\"type\":\"text\"}]}");
}

TEST(ToolResults, AwkwardTextsStayValidJson) {
  const std::u16string nasty = u"a \"quoted\" back\\slash\r\nnew line\ttab \u00e9";
  for (std::int32_t doc : {UTL_BuildClientResponse(u"COMPLETED", nasty),
                           MCP_BuildErrorResult(u"K", nasty), MCP_BuildTextResult(nasty)}) {
    std::int32_t again = W_JSON_ParseString(Take(doc));
    ASSERT_NE(again, 0);
    EXPECT_EQ(W_JSON_GetStringByPath(again, u"content[0].text"), nasty);
    W_JSON_FreeHandle(again);
  }
}

TEST(ToolResults, WrapsATextDetailsObject) {
  std::int32_t details = UTL_BuildTextResultJson(u"done");
  EXPECT_EQ(Take(MCP_WrapToolResultAsContentText(details)),
            u"{\"content\":[{\"text\":\"done\",\"type\":\"text\"}]}");
  // The caller still owns the details.
  EXPECT_EQ(W_JSON_GetStringByPath(details, u"text"), u"done");
  W_JSON_FreeHandle(details);
  EXPECT_EQ(MCP_WrapToolResultAsContentText(0), 0);
  EXPECT_EQ(MCP_WrapToolResultAsContentText(-3), 0);
}

TEST(ToolResults, TextList) {
  EXPECT_EQ(MCP_BuildTextList({}, u"H"), u"H\r\nNo items found.\r\n");
  std::vector<std::string> items = {"one", "", "tw\xE9"};
  EXPECT_EQ(MCP_BuildTextList(items, u""), u"one\r\ntw\u00e9\r\n");
  std::vector<std::string> blanks = {"", ""};
  EXPECT_EQ(MCP_BuildTextList(blanks, u"H"), u"H\r\n");
}

TEST(ToolResults, StringArrays) {
  EXPECT_EQ(Take(UTL_StringArrayToJson({})),
            u"{\"content\":[{\"text\":\"[]\",\"type\":\"text\"}]}");
  std::vector<std::u16string> items = {u"a", u"b\""};
  EXPECT_EQ(Take(UTL_StringArrayToJson(items)),
            u"{\"content\":[{\"text\":\"[\\\"a\\\",\\\"b\\\\\\\"\\\"]\",\"type\":\"text\"}]}");
  std::vector<std::string> utf8 = {"\xC3\xA4"};
  std::int32_t doc = UTL_Utf8StringArrayToJson(utf8);
  EXPECT_EQ(W_JSON_GetStringByPath(doc, u"content[0].text"), u"[\"\\u00E4\"]");
  W_JSON_FreeHandle(doc);
}

TEST(ToolResults, EveryToolsCallResultCarriesContentAndFailuresAreMarked) {
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      // A tool error object keeps its fields and speaks through its message.
      {u"{\"error_code\":\"MISSING_PARAMETER\",\"error_message\":\"Required 'command' missing.\"}",
       u"{\"content\":[{\"text\":\"Required 'command' missing.\",\"type\":\"text\"}],\"error_code\":"
       u"\"MISSING_PARAMETER\",\"error_message\":\"Required 'command' missing.\",\"isError\":true}"},
      {u"{\"error_code\":\"X\"}",
       u"{\"content\":[{\"text\":\"{\\\"error_code\\\":\\\"X\\\"}\",\"type\":\"text\"}],\"error_code\":\"X\","
       u"\"isError\":true}"},
      // A success without content shows the model its whole object.
      {u"{\"job_id\":12,\"guidance\":\"Check later.\",\"status\":\"PENDING\"}",
       u"{\"content\":[{\"text\":\"{\\\"guidance\\\":\\\"Check later.\\\",\\\"job_id\\\":12,\\\"status\\\":"
       u"\\\"PENDING\\\"}\",\"type\":\"text\"}],\"guidance\":\"Check later.\",\"job_id\":12,\"status\":\"PENDING\"}"},
      {u"{\"content\":[],\"status\":\"COMPLETED\"}",
       u"{\"content\":[{\"text\":\"{\\\"status\\\":\\\"COMPLETED\\\"}\",\"type\":\"text\"}],\"status\":\"COMPLETED\"}"},
      // Content already there is not touched; a failed status is marked.
      {u"{\"content\":[{\"text\":\"t\",\"type\":\"text\"}],\"status\":\"COMPLETED\"}",
       u"{\"content\":[{\"text\":\"t\",\"type\":\"text\"}],\"status\":\"COMPLETED\"}"},
      {u"{\"content\":[{\"text\":\"t\",\"type\":\"text\"}],\"status\":\"failed\"}",
       u"{\"content\":[{\"text\":\"t\",\"type\":\"text\"}],\"isError\":true,\"status\":\"failed\"}"},
      {u"{\"content\":[{\"text\":\"t\",\"type\":\"text\"}],\"status\":\"ERRORS\"}",
       u"{\"content\":[{\"text\":\"t\",\"type\":\"text\"}],\"isError\":true,\"status\":\"ERRORS\"}"},
      {u"{\"content\":[{\"text\":\"t\",\"type\":\"text\"}],\"status\":\"NOT_FOUND\"}",
       u"{\"content\":[{\"text\":\"t\",\"type\":\"text\"}],\"status\":\"NOT_FOUND\"}"},
      {u"[1]", u"[1]"},
  };
  for (const auto& c : cases) {
    const std::int32_t doc = W_JSON_ParseString(c.in);
    EXPECT_EQ(INT_CompleteToolResult(doc), doc);
    EXPECT_EQ(Take(doc), c.out) << INT_WstrToUtf8(c.in);
  }
  EXPECT_EQ(INT_CompleteToolResult(0), 0);
}

// A payload document's text goes into the item as the text form would
// carry it, the payload stays the caller's, and no document gives no result.
TEST(ToolResults, PayloadDocumentAnswersAsItsJsonText) {
  std::u16string big(6000, u'w');
  big += u"\"\u00e9\r\n";
  std::int32_t payload = W_JSON_ParseString(u"{\"b\":[1,true],\"a\":\"x\"}");
  ASSERT_NE(payload, 0);
  W_JSON_ObjectSetStringByPath(payload, u"text", big);
  for (const char16_t* status : {u"", u"ERROR"}) {
    const std::u16string want = Take(UTL_BuildClientResponse(status, W_JSON_ToString(payload, 0, 0)));
    EXPECT_EQ(Take(UTL_BuildClientResponseJson(status, payload)), want);
  }
  EXPECT_EQ(W_JSON_GetStringByPath(payload, u"text"), big);
  W_JSON_FreeHandle(payload);
  EXPECT_EQ(UTL_BuildClientResponseJson(u"", payload), 0);
  EXPECT_EQ(UTL_BuildClientResponseJson(u"", 0), 0);
}
