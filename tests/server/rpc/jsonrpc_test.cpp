/*
 * Tests the JSON-RPC layer. INT_ProcessCommand and INT_ProcessCommandParts take raw message text
 * and parse it. They sort each message into request, notification, response or other, dispatch
 * methods through the process-wide group table, and return the reply text, which is empty when
 * nothing is to be answered. Envelopes are assembled as text around a result document from the
 * shared node store, so ids and texts must read exactly as the serializer would write them, with
 * object keys sorted. The Logged fixture enables debug logging so that the [RECV] and [SEND] trace
 * can be checked. Tests that swap the group table or the recipes put them back.
 */
#include "server/rpc/jsonrpc.h"

#include <gtest/gtest.h>

#include <atomic>

#include <string>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "json/encoding.h"
#include "json/json.h"
#include "server/core/groups.h"
#include "server/rpc/mcp_methods.h"
#include "server/rpc/tool_results.h"
#include "server/tools/user_recipes.h"

namespace {

// Debug logging on for the test, the log lines of the test as UTF-8.
struct Logged : ::testing::Test {
  // Level 3 turns on the traffic trace; discarding earlier lines makes the counts cover this test
  // alone.
  void SetUp() override {
    MCP_StoreLogLevel(3);
    MCP_DiscardLogLines();
  }
  // Teardown stores level 2 rather than the level found at setup.
  void TearDown() override { MCP_StoreLogLevel(2); }
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    // Taking the lines empties the buffer, so each call sees only what was logged since the
    // previous one; UTF-16 lines are converted to compare with std::string parts.
    for (const std::u16string& l : MCP_TakeLogLines()) out.push_back(INT_WstrToUtf8(l));
    return out;
  }
  std::size_t Count(const std::vector<std::string>& lines, std::string_view part) {
    std::size_t n = 0;
    // A line counts once however often the part occurs in it.
    for (const std::string& l : lines) n += l.find(part) != std::string::npos;
    return n;
  }
};

}  // namespace

TEST(JsonRpc, EnvelopesWithoutAResultOrData) {
  // A zero result handle is written as null. The id text is inserted as the JSON it holds, so "1"
  // becomes a number and "\"a\"" becomes a string.
  EXPECT_EQ(INT_BuildJsonRpcResponse(u"1", 0, 1), R"({"id":1,"jsonrpc":"2.0","result":null})");
  EXPECT_EQ(INT_BuildJsonRpcResponse(u"\"a\"", 0, 0),
            INT_WstrToByteString(uR"({"id":"a","jsonrpc":"2.0","result":null})"));
  std::string reply;
  // An empty data text leaves the data member out of the error object.
  INT_BuildJsonRpcError(u"null", &reply, -32603, u"Internal error in initialize", u"");
  EXPECT_EQ(reply, R"({"error":{"code":-32603,"message":"Internal error in initialize"},"id":null,"jsonrpc":"2.0"})");
}

TEST(JsonRpc, IdsAndErrorTextsAreWrittenAsTheSerializerWritesThem) {
  // The envelope is text around the result: ids and texts must come out as a
  // document holding them would be written.
  const std::string long_plain = "\xC3\xA9" + std::string(1100, 'q');
  const struct {
    std::string request;
    std::string reply;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":"a\"b\u00e9","method":"ping"})", R"({"id":"a\"b\u00E9","jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":{"z":1,"a":[true]},"method":"ping"})",
       R"({"id":{"a":[true],"z":1},"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":-1.50,"method":"ping"})", R"({"id":-1.50,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":null,"method":"x\"\u0001\u00e9"})",
       R"({"error":{"code":-32601,"data":"x\"\u0001\u00E9","message":"Method not found"},"id":null,"jsonrpc":"2.0"})"},
      // A long text with nothing to escape but units above 127 goes out as it is.
      {R"({"jsonrpc":"2.0","id":2,"method":")" + long_plain + R"("})",
       R"({"error":{"code":-32601,"data":")" + long_plain + R"(","message":"Method not found"},"id":2,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":3,)",
       R"({"error":{"code":-32700,"data":"The server could not parse the JSON request.","message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
  };
  // The last case is cut off before any method, so the parse error carries a null id.
  for (const auto& c : cases) EXPECT_EQ(INT_ProcessCommand(c.request), c.reply) << c.request;
}

TEST(JsonRpc, PingAnswersAnEmptyResult) {
  EXPECT_EQ(INT_ProcessCommand(R"({"jsonrpc":"2.0","id":7,"method":"ping"})"),
            R"({"id":7,"jsonrpc":"2.0","result":{}})");
  // Without an id, a ping is a notification and gets no reply.
  EXPECT_EQ(INT_ProcessCommand(R"({"jsonrpc":"2.0","method":"ping"})"), "");
}

TEST(JsonRpc, ResultRootIsMovedIntoTheEnvelope) {
  std::int32_t result = W_JSON_ParseString(u"{\"b\":[1,{\"c\":null}],\"a\":\"x\"}");
  // The result's root becomes the envelope's result member, with keys sorted so "a" comes before
  // "b".
  EXPECT_EQ(INT_BuildJsonRpcResponse(u"2.5", result, 1),
            R"({"id":2.5,"jsonrpc":"2.0","result":{"a":"x","b":[1,{"c":null}]}})");
  W_JSON_FreeHandle(result);  // the handle alone is left to release
}

TEST(JsonRpc, ConcurrentRequestsKeepTheirOwnDocuments) {
  // Every reply is built from documents that other requests create and free
  // at the same time in the shared node store.
  const std::string call = R"({"jsonrpc":"2.0","id":ID,"method":"tools/call","params":{"name":)"
                           R"("vrk_server_assistant","arguments":{"help_topic":"list_tools"}}})";
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  // Eight threads make 200 calls each with ids t*1000+i, all distinct. A reply carrying another
  // thread's id, or the wrong text, counts as wrong.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        std::string id = std::to_string(t * 1000 + i);
        std::string request = call;
        request.replace(request.find("ID"), 2, id);
        std::string reply = INT_ProcessCommand(request);
        // The reply must start with its own id and the list_tools text, and end its result with
        // COMPLETED.
        if (reply.rfind(R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{"content":[{"text":"To see)", 0) != 0 ||
            reply.find(R"("status":"COMPLETED"}})") == std::string::npos) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

TEST(JsonRpc, ClientDetection) {
  struct Case {
    const char16_t* params;
    std::int32_t level;
  } cases[] = {
      {u"{\"protocolVersion\":\"2024-11-05\"}", 1},
      {u"{\"protocolVersion\":\"  \",\"clientInfo\":{\"name\":\"Roo Code\"}}", 1},
      {u"{\"clientInfo\":{\"name\":\"my-lmstudio-thing\"}}", 1},
      {u"{\"clientInfo\":{\"name\":\"LMStudio-MCP-Bridge\"}}", 1},
      {u"{\"clientInfo\":{\"name\":\"Roo Code 2\"}}", 0},
      {u"{}", 0},
  };
  for (const Case& c : cases) {
    std::int32_t doc = W_JSON_ParseString(u"{\"params\":" + std::u16string(c.params) + u"}");
    EXPECT_EQ(Initialize(doc), c.level) << INT_WstrToUtf8(c.params);
    W_JSON_FreeHandle(doc);
  }
}

TEST(JsonRpc, InitializeOffersPromptsOnlyWithRecipes) {
  const std::string request = R"({"jsonrpc":"2.0","id":"i","method":"initialize","params":{}})";
  // With no recipes, the capabilities leave out prompts.
  EXPECT_EQ(INT_ProcessCommand(request).find("prompts"), std::string::npos);
  std::vector<McpUserRecipe> recipes(1);
  recipes[0].name = "r";
  MCP_SetUserRecipes(recipes);
  // With one recipe, a request naming no protocol version gets prompts listed.
  EXPECT_EQ(INT_ProcessCommand(request),
            R"({"id":"i","jsonrpc":"2.0","result":{"capabilities":{"prompts":{"list":true},)"
            R"("resources":{"get":true,"list":true},"tools":{"call":true,"list":true,"listChanged":true}},)"
            R"("protocolVersion":"2024-10-07","serverInfo":{"name":"Varkel MCP-Server","version":"1.2"}}})");
  // No prompts method is served, so a client of a released revision is not
  // told of them.
  EXPECT_EQ(INT_ProcessCommand(R"({"jsonrpc":"2.0","id":"i","method":"initialize","params":)"
                               R"({"protocolVersion":"2024-11-05"}})")
                .find("prompts"),
            std::string::npos);
  MCP_SetUserRecipes({});
}

TEST(JsonRpc, ProtocolVersionsServed) {
  // The whole table of versions is answered over HTTP (end to end); here the
  // forms that only look like a met version.
  EXPECT_EQ(MCP_NegotiateProtocolVersion(u"2025-06-18"), "2025-06-18");
  // A leading space, a trailing newline, an unknown later date and an empty text all get the
  // fallback version.
  for (std::u16string_view asked : {u" 2025-03-26", u"2025-03-26\n", u"2026-07-28", u""})
    EXPECT_EQ(MCP_NegotiateProtocolVersion(asked), "2024-10-07") << INT_WstrToUtf8(asked);
  // A protocolVersion that is a number rather than a string also gets the fallback.
  EXPECT_NE(INT_ProcessCommand(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":20250326}})")
                .find(R"("protocolVersion":"2024-10-07")"),
            std::string::npos);
  EXPECT_TRUE(MCP_IsServedProtocolVersion("2024-10-07"));
  EXPECT_TRUE(MCP_IsServedProtocolVersion("2025-11-25"));
  // Serving is an exact string match, so the day after the newest served version is not served.
  EXPECT_FALSE(MCP_IsServedProtocolVersion("2025-11-26"));
  EXPECT_FALSE(MCP_IsServedProtocolVersion(""));
  // The older revision answers false, the later one true, and an unserved one false.
  EXPECT_FALSE(MCP_VersionAcceptsWith202("2024-11-05"));
  EXPECT_TRUE(MCP_VersionAcceptsWith202("2025-03-26"));
  EXPECT_FALSE(MCP_VersionAcceptsWith202("2099-01-01"));
  // Drafts: dates after the newest met revision.
  const struct {
    std::string_view version;
    bool draft;
  } drafts[] = {
      {"2026-07-28", true},   {"2025-11-26", true},  {"2025-11-25", false}, {"2024-10-07", false},
      {"1999-01-01", false},  {"2026-7-28", false},  {"2026-07-28x", false}, {"DRAFT-2026", false},
      {"2026/07/28", false},  {"", false},
  };
  // Only a strict YYYY-MM-DD text later than the newest served version is a draft; other shapes
  // and earlier dates are not.
  for (const auto& d : drafts) EXPECT_EQ(MCP_IsDraftProtocolVersion(d.version), d.draft) << d.version;
}

TEST(JsonRpc, WhatAMessageHeldTellsTheTransportHowToAnswer) {
  using K = INT_RpcKind;
  // A message that parses but has the wrong shape, and whose id can still be read, gets the parse
  // error with that id.
  const std::string parse_error_3 =
      R"({"error":{"code":-32700,"data":"The server could not parse the JSON request.","message":"Parse error"},"id":3,"jsonrpc":"2.0"})";
  const struct {
    std::string message;
    std::string reply;
    K kind;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", R"({"id":7,"jsonrpc":"2.0","result":{}})", K::kRequest},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "", K::kNotification},
      // A client's answers to requests of the server want no reply.
      {R"({"jsonrpc":"2.0","id":3,"result":{}})", "", K::kResponse},
      {R"({"jsonrpc":"2.0","id":"s1","error":{"code":-1,"message":"no"}})", "", K::kResponse},
      // Without an id, or with a method, it is no response.
      {R"({"jsonrpc":"2.0","result":{}})", "", K::kOther},
      {R"({"jsonrpc":"2.0","id":3,"method":5,"result":{}})", parse_error_3, K::kOther},
      {R"({"jsonrpc":"2.0","id":3})", parse_error_3, K::kOther},
      {R"({"jsonrpc":"2.0"})", "", K::kOther},
  };
  // Joined() is compared with the whole reply text, and kind tells the transport which kind of
  // answer to give.
  for (const auto& c : cases) {
    const INT_RpcReply r = INT_ProcessCommandParts(c.message);
    EXPECT_EQ(r.Joined(), c.reply) << c.message;
    EXPECT_EQ(r.kind, c.kind) << c.message;
  }
}

TEST(JsonRpc, BatchesAreAnsweredMessageByMessage) {
  using K = INT_RpcKind;
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  const std::string note = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
  const std::string answer = R"({"jsonrpc":"2.0","id":9,"result":{}})";
  const struct {
    std::string message;
    std::string reply;
    K kind;
  } cases[] = {
      {" \r\n[" + ping + "," + note + R"(,{"jsonrpc":"2.0","id":"b","method":"nope"},)" + answer + "]",
       R"([{"id":1,"jsonrpc":"2.0","result":{}},{"error":{"code":-32601,"data":"nope","message":"Method not found"},"id":"b","jsonrpc":"2.0"}])",
       K::kRequest},
      {"[" + note + "," + note + "]", "", K::kNotification},
      {"[" + note + "," + answer + "]", "", K::kNotification},
      {"[" + answer + "," + answer + "]", "", K::kResponse},
      // Each message is answered as it would be alone: a batch inside a
      // batch, or an element that is no message, gets no reply.
      {"[1,[" + ping + "]," + ping + "]", R"([{"id":1,"jsonrpc":"2.0","result":{}}])", K::kRequest},
      {"[]", "", K::kOther},
      {"[1,2]", "", K::kOther},
      {"[" + ping + ",",
       R"({"error":{"code":-32700,"data":"The server could not parse the JSON request.","message":"Parse error"},"id":null,"jsonrpc":"2.0"})",
       K::kOther},
  };
  for (const auto& c : cases) {
    const INT_RpcReply r = INT_ProcessCommandParts(c.message);
    EXPECT_EQ(r.Joined(), c.reply) << c.message;
    EXPECT_EQ(r.kind, c.kind) << c.message;
  }
  // The cached tool list goes into a batch's answer whole.
  const std::string list = INT_ProcessCommand(R"([{"jsonrpc":"2.0","id":2,"method":"tools/list"}])");
  // A one-element batch of tools/list is exactly the single reply wrapped in brackets.
  EXPECT_EQ(list, "[" + INT_ProcessCommand(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})") + "]");
}

TEST(JsonRpc, ABatchOverItsBoundIsRefusedWhole) {
  std::string batch = "[";
  // Builds the largest allowed batch of pings, with ids from 0 to INT_kMaxBatchMessages - 1.
  for (std::size_t i = 0; i < INT_kMaxBatchMessages; ++i)
    batch += (i ? "," : "") + std::string(R"({"jsonrpc":"2.0","id":)") + std::to_string(i) + R"(,"method":"ping"})";
  const std::string full = INT_ProcessCommand(batch + "]");
  EXPECT_EQ(full.rfind(R"([{"id":0,)", 0), 0u);
  EXPECT_NE(full.find(R"({"id":63,"jsonrpc":"2.0","result":{}}])"), std::string::npos);
  // One message past the bound refuses the whole batch with -32600 and a null id, and no element
  // is answered.
  EXPECT_EQ(INT_ProcessCommand(batch + R"(,{"jsonrpc":"2.0","id":64,"method":"ping"}])"),
            R"({"error":{"code":-32600,"data":"A batch holds at most 64 messages.","message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})");
}

TEST_F(Logged, TrafficLogsHideSecretsAndStayShort) {
  std::string big(3000, 'x');
  // The request carries a secret-looking api_key and a 3000-character help_topic to test masking
  // and shortening.
  std::string reply = INT_ProcessCommand(
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"vrk_server_assistant",)"
      R"("arguments":{"api_key":"sk-123","help_topic":")" + big + R"("}}})");
  ASSERT_FALSE(reply.empty());
  std::vector<std::string> lines = Lines();
  EXPECT_EQ(Count(lines, "sk-123"), 0u);
  EXPECT_EQ(Count(lines, R"("api_key":"***")"), 2u);  // [RECV] and the excerpt
  for (const std::string& l : lines) {
    if (l.find("[SEND] ") == std::string::npos) continue;
    // A [SEND] line shows no more than the first 1000 bytes of the reply.
    EXPECT_EQ(l.substr(l.find("[SEND] ") + 7), reply.substr(0, 1000));
  }
  EXPECT_EQ(Count(lines, "INT_ProcessCommand: Handling as a REQUEST for method: tools/call, ID: 1"), 1u);

  // The notification goes to the group that owns it.
  static int notified = 0;
  const MCP_GroupTable saved = MCP_Groups();
  MCP_GroupTable table = saved;
  // notified is static so that the captureless lambda can reach it; only calls made with a
  // non-zero request document count.
  table.initialized_notification = [](std::int32_t request_doc) { notified += request_doc != 0; };
  MCP_SetGroupTable(table);
  INT_ProcessCommand(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  // The table is restored before the checks, so a failing check cannot leave the swapped table in
  // place.
  MCP_SetGroupTable(saved);
  lines = Lines();
  // A notification logs the fixed no-content line instead of a reply.
  EXPECT_EQ(Count(lines, "[SEND] (No Content - Notification)"), 1u);
  EXPECT_EQ(notified, 1);
}

// The request trace once showed every tool reply in full: environment
// values, file contents, command output. A call of any tool whose answer may
// carry outside data is traced by its length only, however its name is
// spelled; MathTools' computed answers are still shown.
TEST_F(Logged, RepliesOfToolsWithOutsideDataAreTracedByLengthOnly) {
  // The array is static because the table keeps a pointer to it after this statement.
  static const MCP_ToolGroup groups[] = {
      {"FileTools", [](std::int32_t) { return UTL_BuildClientResponse(u"COMPLETED", u"file-secret"); }},
      {"SystemTools", [](std::int32_t) { return UTL_BuildClientResponse(u"COMPLETED", u"env-secret"); }},
      {"ClipboardTools", [](std::int32_t) { return UTL_BuildClientResponse(u"COMPLETED", u"clip-secret"); }},
      {"MathTools", [](std::int32_t) { return UTL_BuildClientResponse(u"COMPLETED", u"forty-two"); }},
  };
  const MCP_GroupTable saved = MCP_Groups();
  MCP_GroupTable table = saved;
  table.groups = groups;
  table.group_count = std::size(groups);
  MCP_SetGroupTable(table);
  // A JSON escape, a leading space, lowercase letters and an extra name segment all still resolve
  // to the groups with outside data.
  for (const char* name : {"FileTools::ReadFile", "\\u0046ileTools::ReadFile", " SystemTools::GetEnvironmentVariable",
                           "clipboardtools::read", "FileTools::Nope::x"}) {
    const std::string reply = INT_ProcessCommand(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" +
                                                 std::string(name) + R"(","arguments":{}}})");
    const std::vector<std::string> lines = Lines();
    for (const char* secret : {"file-secret", "env-secret", "clip-secret"}) EXPECT_EQ(Count(lines, secret), 0u) << name;
    // The [SEND] line gives the reply's byte count instead of its text.
    EXPECT_EQ(Count(lines, "[SEND] (" + std::to_string(reply.size()) + " bytes, not shown"), 1u) << name;
    EXPECT_EQ(Count(lines, "[RECV] ("), 1u) << name;
  }
  // MathTools replies are still shown in full, once.
  INT_ProcessCommand(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"MathTools::ResolveFormula"}})");
  EXPECT_EQ(Count(Lines(), "forty-two"), 1u);
  MCP_SetGroupTable(saved);
}

TEST_F(Logged, CancellationsAreSummedUp) {
  const std::string abort =
      R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":4,"reason":"AbortError: gone"}})";
  // Cancellations are notifications, so each gets an empty reply.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(INT_ProcessCommand(abort), "");
  INT_ProcessCommand(
      R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":2.6,"reason":"user stop"}})");
  std::vector<std::string> lines = Lines();
  // The first one is summed up at once, the next two wait for ten seconds.
  EXPECT_EQ(Count(lines, "notifications/cancelled: +"), 1u);
  EXPECT_EQ(Count(lines, "notifications/cancelled: +1 (total=1, reason~=AbortError)"), 1u);
  EXPECT_EQ(Count(lines, R"(notifications/cancelled received (requestId=3) reason="user stop")"), 1u);
}
