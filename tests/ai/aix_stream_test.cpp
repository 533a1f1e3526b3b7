#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "ai/aix.h"
#include "ai/aix_internal.h"
#include "json/json.h"
#include "platform/clock.h"
#include "tests/ai/ai_fixture.h"

using ai_stub::Reply;

namespace {

constexpr std::string_view kChat = "/openai/v1/chat/completions";
// Three events whose text holds characters of two, three and four UTF-8
// bytes, so that cuts fall inside them too.
const std::vector<std::string> kDeltas = {"Hé", "l漢", "lo😀!"};
constexpr std::u16string_view kAnswer = u"Hél漢lo😀!";

struct AixStreamTest : AiTest {
  void SetUp() override {
    AiTest::SetUp();
    AIX_Initialize();
    AIX_SetAPIKey("gk-key");
    AIX_SetEndpoint(stub.Url(kChat));
  }
  void TearDown() override {
    AIX_Shutdown();
    AiTest::TearDown();
  }
  void Serve(Reply reply) { stub.Route(std::string(kChat), std::move(reply)); }
  std::string Status() const { return A(AIX_GetStatusText()); }

  // The caller's loop of the background stream, acknowledging every piece.
  static std::u16string Poll(int timeout_ms = 10000) {
    std::u16string text;
    const std::uint64_t end = PLT_TickMs() + static_cast<std::uint64_t>(timeout_ms);
    while (AIX_IsStreamActive() && PLT_TickMs() < end) {
      if (AIX_IsStreamDataReady()) {
        text += AIX_GetStreamChunk();
        AIX_AckStreamData();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (AIX_IsStreamDataReady()) {
      text += AIX_GetStreamChunk();
      AIX_AckStreamData();
    }
    return text;
  }
  // Whether the stream is inactive within `ms` from now.
  static bool InactiveWithin(std::uint64_t ms) {
    const std::uint64_t end = PLT_TickMs() + ms;
    while (AIX_IsStreamActive() && PLT_TickMs() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return AIX_IsStreamActive() == 0;
  }
  // Waits (up to 10 s) until this piece is published.
  static void WaitForPiece(std::u16string_view published) {
    const std::uint64_t end = PLT_TickMs() + 10000;
    while (AIX_GetStreamChunk() != published && PLT_TickMs() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ai_stub::Server stub;
};

// What the callback saw: every piece, joined, and whether each ended a line.
struct Seen {
  std::u16string events, text;
  int pieces = 0;
  bool whole_lines = true;
  int stop_after = -1;  // answer 1 after this many pieces
};

// The callback reaches its record through a global: the user value is a
// 32-bit number.
Seen* g_seen = nullptr;
std::int32_t Record(std::u16string_view piece, std::int32_t user) {
  Seen& seen = *g_seen;
  EXPECT_EQ(user, 7);
  ++seen.pieces;
  seen.events += piece;
  seen.text += INT_ParseGrokStreamChunk(piece);
  if (piece.empty() || (piece.back() != u'\n' && piece.back() != u'\r')) seen.whole_lines = false;
  return seen.stop_after >= 0 && seen.pieces >= seen.stop_after ? 1 : 0;
}

TEST(AixStreamParse, ChunkParser) {
  struct Case {
    std::u16string in, out;
    bool ended = false;  // "[DONE]" or choice 0's finish_reason came
  } cases[] = {
      {u"data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n\n", u"a"},
      {u"data:{\"choices\":[{\"delta\":{\"content\":\"b\"}}]}", u"b"},  // no blank after the colon
      {u"data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\r\ndata: [DONE]\r\n", u"a", true},
      {u"data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\rdata: {\"choices\":[{\"delta\":{\"content\":\"y\"}}]}",
       u"xy"},
      {u"data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n", u""},
      {u": comment\nevent: x\ndata: {broken\ndata: \"s\"\n", u""},
      {u"data: {\"choices\":[{\"delta\":{\"content\":\"\\n\\u00e9\"}}]}\n", u"\né"},
      {u"   \r\n ", u""},
      // The answer is choice 0, by its "index" (else its place): other
      // choices' texts and ends are not its own.
      {u"data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"a\"},\"finish_reason\":\"stop\"}]}\n", u"a", true},
      {u"data: {\"choices\":[{\"index\":1,\"delta\":{\"content\":\"x\"},\"finish_reason\":\"stop\"}]}\n"
       u"data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"a\"}}]}\n",
       u"a"},
      {u"data: {\"choices\":[{\"index\":1,\"delta\":{\"content\":\"x\"}},{\"index\":0,\"delta\":{\"content\":\"a\"}}]}\n",
       u"a"},
      {u"data: {\"choices\":[{\"delta\":{\"content\":\"a\"}},{\"delta\":{\"content\":\"x\"},\"finish_reason\":\"stop\"}]}\n",
       u"a"},
      {u"data: {\"choices\":[{\"index\":2,\"delta\":{\"content\":\"x\"}}]}\n", u""},
  };
  for (const Case& c : cases) {
    bool ended = false;
    EXPECT_EQ(AIX_ParseStreamChunk(c.in, ended), c.out) << PLT_Utf16ToUtf8(c.in);
    EXPECT_EQ(ended, c.ended) << PLT_Utf16ToUtf8(c.in);
    EXPECT_EQ(INT_ParseGrokStreamChunk(c.in), c.out) << PLT_Utf16ToUtf8(c.in);
  }
  EXPECT_EQ(W_JSON_GetLastError(), 0);
}

// Any cut of the bytes into two reads gives the same lines.
TEST(AixStreamParse, SplitterCarriesLinesAndCharacters) {
  const std::string body = ai_stub::SseBody(kDeltas);
  for (std::size_t cut = 0; cut <= body.size(); ++cut) {
    AIX_LineSplitter splitter;
    std::u16string lines, all;
    ASSERT_TRUE(splitter.Feed(std::string_view(body).substr(0, cut), lines));
    all += lines;
    ASSERT_TRUE(splitter.Feed(std::string_view(body).substr(cut), lines));
    all += lines;
    all += splitter.Finish();
    ASSERT_EQ(INT_ParseGrokStreamChunk(all), kAnswer) << cut;
  }
  // A line without its end waits, up to the bound.
  AIX_LineSplitter splitter;
  std::u16string lines;
  EXPECT_TRUE(splitter.Feed(std::string(AIX_kMaxLineBytes, 'x'), lines));
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(splitter.Feed("y", lines));
  AIX_LineSplitter fresh;
  EXPECT_FALSE(fresh.Feed("\n" + std::string(AIX_kMaxLineBytes + 1, 'x'), lines));
}

// The callback's lines wait while a key may be split between them, up to
// their bound: a stream that never tells fails rather than holding all.
// Behind a text that may begin the key, lines that carry text wait up to
// 4 MiB; lines without (pings, usage) up to 64 MiB, since a model may think
// for long before its text goes on. Past either, the stream fails.
TEST(AixStreamParse, LinesWaitingForAKeyAreBounded) {
  const std::u16string comment = u":" + std::u16string(32767, u'p') + u"\n";  // 64 KiB of UTF-16
  const std::u16string other_choice =  // another choice's text, 64 KiB or so
      PLT_Utf8ToUtf16(ai_stub::SseDeltaEvent("{\"content\":\"" + std::string(32700, 'x') + "\"}", 1));
  const struct {
    std::u16string_view line;
    std::size_t bound;
  } cases[] = {{comment, AIX_kMaxHeldBareBytes}, {other_choice, AIX_kMaxHeldBytes}};
  for (const auto& c : cases) {
    AIX_EventGuard guard("sk-live-0123456789abcdef");
    std::u16string out;
    ASSERT_TRUE(guard.Feed(PLT_Utf8ToUtf16(ai_stub::SseBody({"begins sk-li"}, false)), out));
    EXPECT_EQ(out, u"");
    std::size_t fed = 0;
    bool fits = true;
    while (fits && fed < 2 * c.bound) {
      fits = guard.Feed(c.line, out);
      fed += c.line.size() * sizeof(char16_t);
      ASSERT_EQ(out, u"");
    }
    EXPECT_FALSE(fits) << c.bound;
    EXPECT_GT(fed, c.bound) << c.bound;
    EXPECT_LE(fed, c.bound + c.line.size() * sizeof(char16_t)) << c.bound;
  }
}

// Each event's texts the callback's lines may split a key in: a choice's
// content and reasoning, a tool call's arguments.
std::string Content(std::string_view text, int choice = 0) {
  return ai_stub::SseDeltaEvent("{\"content\":" + ai_stub::JsonString(text) + "}", choice);
}
std::string Reasoning(std::string_view text) {
  return ai_stub::SseDeltaEvent("{\"reasoning_content\":" + ai_stub::JsonString(text) + "}");
}
std::string Tool(int index, std::string_view arguments) {
  return ai_stub::SseDeltaEvent(ai_stub::ToolCallDelta(index, arguments));
}

// The texts at `path` of the event lines, joined.
std::u16string TextsAt(std::u16string_view events, std::u16string_view path) {
  std::u16string out;
  for (std::size_t start = 0; start < events.size();) {
    std::size_t end = events.find(u'\n', start);
    if (end == std::u16string_view::npos) end = events.size();
    const std::u16string_view line = events.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with(u"data: {")) continue;
    JsonDoc doc(W_JSON_ParseString(line.substr(6)));
    const std::u16string text = W_JSON_GetStringByPath(doc.Get(), path);
    if (W_JSON_GetLastError() == 0) out += text;
    AI_ClearJsonError();
  }
  return out;
}

// Each event fed alone: a key split between two events of one text is
// hidden in that text, whatever waits between them, and every line goes
// out once.
TEST(AixStreamParse, KeySplitInAnyTextIsHidden) {
  constexpr std::string_view key = "sk-live-0123456789abcdef";
  struct Case {
    std::string name;
    std::vector<std::string> events;
    std::u16string path, text;
  } cases[] = {
      {"reasoning", {Reasoning("key sk-liv"), Reasoning("e-0123456789abcdef.")},
       u"choices[0].delta.reasoning_content", u"key ***."},
      {"tool call arguments", {Tool(1, "{\"k\":\"sk-live-01"), Tool(1, "23456789abcdef\"}")},
       u"choices[0].delta.tool_calls[0].function.arguments", u"{\"k\":\"***\"}"},
      {"another choice between", {Content("sk-live-0123"), Content("abc", 1), Content("456789abcdef")},
       u"choices[0].delta.content", u"***abc"},
      {"a ping and an empty delta between", {Content("sk-live-"), ": ping\n\n", ai_stub::SseDeltaEvent("{}"),
                                             Content("0123456789abcdef")},
       u"choices[0].delta.content", u"***"},
  };
  for (const Case& c : cases) {
    AIX_EventGuard guard(key);
    std::u16string in, out, piece;
    for (const std::string& event : c.events) {
      in += PLT_Utf8ToUtf16(event);
      ASSERT_TRUE(guard.Feed(PLT_Utf8ToUtf16(event), piece)) << c.name;
      out += piece;
    }
    out += guard.Finish(u"");
    EXPECT_EQ(TextsAt(out, c.path), c.text) << c.name;
    EXPECT_EQ(PLT_Utf16ToUtf8(out).find("sk-li"), std::string::npos) << c.name;
    EXPECT_EQ(std::count(out.begin(), out.end(), u'\n'), std::count(in.begin(), in.end(), u'\n')) << c.name;
  }
}

// A line whose text ends in what could begin the key waits, with the lines
// behind it, until that text goes on, its choice says something else or
// ends, or the stream does: the lines then go out as they came. The count
// of lines out after each event.
TEST(AixStreamParse, WaitingLinesGoWhenTheirChoiceMovesOn) {
  const std::string finish = "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\",\"index\":0}]}\n\n";
  struct Case {
    std::string name;
    std::vector<std::string> events;
    std::vector<std::size_t> lines_out;
  } cases[] = {
      {"a tool call after the content", {Content("Progress: 100%"), Tool(0, "{}")}, {0, 4}},
      {"the choice ends", {Content("Progress: 100%"), finish}, {0, 4}},
      {"the stream's end", {Content("Progress: 100%"), "data: [DONE]\n\n"}, {0, 4}},
      {"the content after reasoning", {Reasoning("the logs"), Content("ok")}, {0, 4}},
      {"the next tool call", {Tool(0, "{\"q\":\"the logs"), Tool(1, "{}")}, {0, 4}},
      {"the same tool call", {Tool(0, "{\"q\":\"the logs"), Tool(0, "\"}")}, {0, 4}},
      {"another choice, then its own text", {Content("100%"), Content("ok", 1), Content(" done")}, {0, 0, 6}},
      {"a ping, then its own text", {Content("100%"), ": ping\n\n", Content(" done")}, {0, 0, 6}},
      {"nothing open", {Content("100 percent"), Content(" done")}, {2, 4}},
  };
  for (const Case& c : cases) {
    AIX_EventGuard guard("sk-live-0123456789abcdef");
    std::u16string in, out, piece;
    for (std::size_t i = 0; i < c.events.size(); ++i) {
      in += PLT_Utf8ToUtf16(c.events[i]);
      ASSERT_TRUE(guard.Feed(PLT_Utf8ToUtf16(c.events[i]), piece)) << c.name;
      out += piece;
      EXPECT_EQ(static_cast<std::size_t>(std::count(out.begin(), out.end(), u'\n')), c.lines_out[i]) << c.name << i;
    }
    EXPECT_EQ(out + guard.Finish(u""), in) << c.name;
  }
}

// The last line of a stream that ends without its line end: an event cut
// short goes (nothing of it can be read), any other line loses the end that
// could begin the key.
TEST(AixStreamParse, UnfinishedLastLine) {
  struct Case {
    std::string line, out;
  } cases[] = {
      {R"(data: {"choices":[{"delta":{"content":"your key sk-live-0123456789ab)", ""},
      {R"(data: {"choices":[{"delta":{"content":"no key)", ""},
      {R"(data: {"choices":[{"delta":{"content":"whole"}}]})", R"(data: {"choices":[{"delta":{"content":"whole"}}]})"},
      {"data: [DONE]", "data: [DONE]"},
      {": sk-live-0123", ": "},
      {": 100%", ": 100"},
      {": ok", ": ok"},
  };
  for (const Case& c : cases) {
    AIX_EventGuard guard("sk-live-0123456789abcdef");
    EXPECT_EQ(guard.Finish(PLT_Utf8ToUtf16(c.line)), PLT_Utf8ToUtf16(c.out)) << c.line;
  }
}

// A stream that ends with neither "[DONE]" nor its choice's finish_reason
// broke off: each text of that choice loses the end that could begin the
// key, since its rest never comes, in lines written anew, none of them
// dropped; the texts of a choice that ended go out whole. The lines fed,
// the unfinished last line, and what goes out.
TEST(AixStreamParse, BrokenOffStreamLosesTheOpenEndsOfUnfinishedChoices) {
  const auto finish = [](int choice) {
    return "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\",\"index\":" + std::to_string(choice) +
           "}]}\n\n";
  };
  const auto unfinished = [](std::string event) { return event.substr(0, event.find_last_not_of('\n') + 1); };
  struct Case {
    std::string name;
    std::vector<std::string> in;
    std::string last;
    std::vector<std::string> out;
  } cases[] = {
      {"content", {Content("Hello"), Content("your key sk-live-01")}, "", {Content("Hello"), Content("your key ")}},
      {"an honest end", {Content("the files")}, "", {Content("the file")}},
      {"an end over two lines", {Content("key sk-li"), ": ping\n\n", Content("ve-01")}, "",
       {Content("key "), ": ping\n\n", Content("")}},
      {"reasoning", {Reasoning("key sk-li")}, "", {Reasoning("key ")}},
      {"tool call arguments", {Tool(0, "{\"k\":\"sk-live-01")}, "", {Tool(0, "{\"k\":\"")}},
      {"a key, then an open end", {Content("sk-live-0123456789abcdef and sk-li")}, "", {Content("*** and ")}},
      {"an unfinished last event", {Content("Hello")}, unfinished(Content("the files")),
       {Content("Hello"), unfinished(Content("the file"))}},
      {"the choice ended", {Content("the files"), finish(0)}, "", {Content("the files"), finish(0)}},
      {"one choice ended, the other not", {Content("100%"), Content("the files", 1), finish(0)}, "",
       {Content("100%"), Content("the file", 1), finish(0)}},
      {"[DONE]", {Content("the files"), "data: [DONE]\n\n"}, "", {Content("the files"), "data: [DONE]\n\n"}},
      {"the choice ended before its last text", {finish(0), Content("the files")}, "",
       {finish(0), Content("the files")}},
      {"[DONE] before the last text", {"data: [DONE]\n\n", Content("the files")}, "",
       {"data: [DONE]\n\n", Content("the files")}},
  };
  for (const Case& c : cases) {
    AIX_EventGuard guard("sk-live-0123456789abcdef");
    std::u16string out, piece;
    for (const std::string& event : c.in) {
      ASSERT_TRUE(guard.Feed(PLT_Utf8ToUtf16(event), piece)) << c.name;
      out += piece;
    }
    out += guard.Finish(PLT_Utf8ToUtf16(c.last));
    std::string expected;
    for (const std::string& event : c.out) expected += event;
    EXPECT_EQ(PLT_Utf16ToUtf8(out), expected) << c.name;
  }
}

// Content whose end could begin the key ("%" an escaped form of any key,
// "s" this key) and then a long run of tool calls: the tool calls' lines do
// not wait behind it, so the callback gets them as they come (a read of at
// most 64 KiB at a time), and as they came.
TEST_F(AixStreamTest, ToolCallsAfterAnOpenEndReachTheCallbackAsTheyCome) {
  AIX_SetAPIKey("sk-live-0123456789abcdef");
  const std::string fragments[] = {"{\"q\":\"the logs", " at 100%", "\"}"};
  Seen seen;
  g_seen = &seen;
  for (const std::string content : {"Progress: 100%", "Let me look at the logs"}) {
    std::string body = Content(content);
    for (int i = 0; i < 15000; ++i) body += Tool(0, fragments[i % 3]);
    body += "data: [DONE]\n\n";
    ASSERT_GT(body.size() * sizeof(char16_t), AIX_kMaxHeldBytes);
    seen = Seen{};
    Serve(Reply::Ok(body, "text/event-stream"));
    ASSERT_EQ(AIX_ChatCompletion_Streamed(u"p", &Record, 7), 0) << content << Status();
    EXPECT_GT(seen.pieces, 4) << content;
    EXPECT_TRUE(seen.events == PLT_Utf8ToUtf16(body)) << content;
  }
}

TEST_F(AixStreamTest, CallbackGetsWholeLinesWhereverTheAnswerIsCut) {
  const std::string body = ai_stub::SseBody(kDeltas);
  Seen seen;
  g_seen = &seen;
  for (std::size_t cut = 1; cut < body.size(); ++cut) {
    seen = Seen{};
    Serve(ai_stub::InPieces(ai_stub::SseReply(kDeltas), {cut}, 2));
    ASSERT_EQ(AIX_ChatCompletion_Streamed(u"p", &Record, 7), 0) << cut << Status();
    ASSERT_EQ(seen.text, kAnswer) << cut;
    ASSERT_TRUE(seen.whole_lines) << cut;
  }
  EXPECT_EQ(Status(), Line("AIX", "AIX_ChatCompletion_Streamed", 0, ""));
  EXPECT_EQ(PLT_Utf8ToUtf16(body), seen.events);
  // The request asked for a stream; the setting ends at 0 whatever it was.
  const ai_stub::Request r = stub.Last();
  EXPECT_NE(r.body.find("\"stream\":true"), std::string::npos);
  AIX_SetStream(1);
  AIX_ChatCompletion_Streamed(u"p", &Record, 7);
  EXPECT_EQ(AIX_GetStream(), 0);
}

TEST_F(AixStreamTest, CallbackStreamFailures) {
  Seen seen;
  g_seen = &seen;
  struct Case {
    std::string name;
    Reply reply;
    int stop_after;
    std::string status;  // the status line's beginning
  } cases[] = {
      {"callback stops", ai_stub::SseReply(kDeltas), 1,
       Line("AIX", "AIX_ChatCompletion_Streamed", 404, "Streaming failed or aborted by callback.")},
      {"401", ai_stub::Json(401, ai_stub::ErrorObjectBody("bad key")), -1,
       Line("AIX", "INT_CallGrokAPI_Streamed_Internal", 408,
            "HTTP Status  401. Response: {\"error\":{\"message\":\"bad key\"")},
      {"cut", ai_stub::CutBody(ai_stub::SseReply(kDeltas), 40), -1,
       Line("AIX", "INT_CallGrokAPI_Streamed_Internal", 404, "")},
      {"line past the bound", Reply::Ok(std::string(AIX_kMaxLineBytes + 10, 'x'), "text/event-stream"), -1,
       Line("AIX", "INT_CallGrokAPI_Streamed_Internal", 405, "Streamed answer too large.")},
  };
  for (const Case& c : cases) {
    seen = Seen{};
    seen.stop_after = c.stop_after;
    Serve(c.reply);
    const std::int32_t code = AIX_ChatCompletion_Streamed(u"p", &Record, 7);
    EXPECT_EQ(code, AIX_GetStatusCode()) << c.name;
    EXPECT_EQ(Status().substr(0, c.status.size()), c.status) << c.name;
  }
  // Silence past the receive time-out.
  HTP_SetReceiveTimeout(300);
  Serve(ai_stub::InPieces(ai_stub::SseReply(kDeltas), {10}, 3000));
  EXPECT_EQ(AIX_ChatCompletion_Streamed(u"p", &Record, 7), 404);
  EXPECT_NE(Status().find("12002"), std::string::npos) << Status();
  EXPECT_EQ(AIX_ChatCompletion_Streamed(u"p", nullptr, 7), 400);
  EXPECT_EQ(Status(), Line("AIX", "AIX_ChatCompletion_Streamed", 400, "Callback function pointer is NULL."));
  AIX_SetAPIKey("");
  EXPECT_EQ(AIX_ChatCompletion_Streamed(u"p", &Record, 7), 401);
}

TEST_F(AixStreamTest, PollingCallerGetsEverything) {
  const std::string body = ai_stub::SseBody(kDeltas);
  Serve(ai_stub::InPieces(ai_stub::SseReply(kDeltas), {30, 200, 201, body.size() - 3}, 20));
  PLT_ThreadHandle handle = 0;
  ASSERT_EQ(AIX_ChatCompletion_StreamStart(u"p", 0, 0, &handle), 0) << Status();
  EXPECT_EQ(Status(), Line("AIX", "AIX_ChatCompletion_StreamStart", 0, ""));
  EXPECT_NE(handle, 0u);
  // One stream at a time.
  EXPECT_EQ(AIX_ChatCompletion_StreamStart(u"p", 0, 0, nullptr), 499);
  EXPECT_EQ(Status(), Line("AIX", "AIX_ChatCompletion_StreamStart", 499, "Another stream is already active."));
  EXPECT_EQ(Poll(), kAnswer);
  EXPECT_EQ(AIX_GetStreamStatus(), 0);
  EXPECT_EQ(AIX_GetStreamError(), u"");
  EXPECT_TRUE(PLT_ThreadHandleWait(handle, 60000));
  std::int32_t exit_code = -1;
  EXPECT_TRUE(PLT_ThreadHandleExitCode(handle, exit_code));
  EXPECT_EQ(exit_code, 0);
  EXPECT_NE(stub.Last().body.find("\"stream\":true"), std::string::npos);
  EXPECT_EQ(AIX_GetStream(), 0);
}

TEST_F(AixStreamTest, LateAcknowledgerLosesNothing) {
  const std::string body = ai_stub::SseBody(kDeltas);
  // The first event comes alone, the rest later.
  Serve(ai_stub::InPieces(ai_stub::SseReply(kDeltas), {body.find("\n\n") + 2}, 100));
  PLT_ThreadHandle handle = 0;
  ASSERT_EQ(AIX_ChatCompletion_StreamStart(u"p", 0, 0, &handle), 0);
  ASSERT_TRUE(PLT_ThreadHandleWait(handle, 60000));
  EXPECT_EQ(AIX_GetStreamChunk(), u"Hé");
  // The thread ended, but text is still waiting for the caller.
  EXPECT_EQ(AIX_IsStreamActive(), 1);
  EXPECT_EQ(AIX_IsStreamDataReady(), 1);
  EXPECT_EQ(Poll(), kAnswer);
  EXPECT_EQ(AIX_GetStreamStatus(), 0);
  // A new start discards what an earlier stream left untaken.
  Serve(ai_stub::InPieces(ai_stub::SseReply({"one", "more"}), {ai_stub::SseBody({"one"}, false).size()}, 100));
  ASSERT_EQ(AIX_ChatCompletion_StreamStart(u"p", 0, 0, &handle), 0);
  ASSERT_TRUE(PLT_ThreadHandleWait(handle, 60000));
  Serve(ai_stub::SseReply({"two"}));
  ASSERT_EQ(AIX_ChatCompletion_StreamStart(u"p", 0, 0, &handle), 0);
  EXPECT_EQ(Poll(), u"two");
}

TEST_F(AixStreamTest, BackgroundStreamFailures) {
  struct Case {
    std::string name;
    Reply reply;
    std::int32_t status;
    std::string error;  // a part of the stream error
  } cases[] = {
      {"401", ai_stub::Json(401, ai_stub::ErrorObjectBody("bad key")), 408, "HTTP Status  401. Response: "},
      {"cut", ai_stub::CutBody(ai_stub::SseReply(kDeltas), 40), 404, "AIX_StreamThread"},
      {"line past the bound", Reply::Ok(std::string(AIX_kMaxLineBytes + 10, 'x'), "text/event-stream"), 405,
       "Error (405): Streamed answer too large."},
  };
  for (const Case& c : cases) {
    Serve(c.reply);
    PLT_ThreadHandle handle = 0;
    ASSERT_EQ(AIX_ChatCompletion_StreamStart(u"p", 0, 0, &handle), 0) << c.name;
    ASSERT_TRUE(PLT_ThreadHandleWait(handle, 60000)) << c.name;
    Poll();
    EXPECT_EQ(AIX_IsStreamActive(), 0) << c.name;
    EXPECT_EQ(AIX_GetStreamStatus(), c.status) << c.name;
    EXPECT_NE(A(AIX_GetStreamError()).find(c.error), std::string::npos) << c.name << ": " << A(AIX_GetStreamError());
    std::int32_t exit_code = 0;
    PLT_ThreadHandleExitCode(handle, exit_code);
    EXPECT_EQ(exit_code, 1) << c.name;
  }
  // Silence past the starting thread's receive time-out.
  HTP_SetReceiveTimeout(300);
  Serve(ai_stub::InPieces(ai_stub::SseReply(kDeltas), {10}, 3000));
  ASSERT_EQ(AIX_ChatCompletion_StreamStart(u"p", 0, 0, nullptr), 0);
  Poll();
  EXPECT_EQ(AIX_GetStreamStatus(), 404);
  EXPECT_NE(A(AIX_GetStreamError()).find("12002"), std::string::npos) << A(AIX_GetStreamError());
  // Refused starts leave the stream idle.
  AIX_SetAPIKey("");
  EXPECT_EQ(AIX_ChatCompletion_StreamStart(u"p", 0, 0, nullptr), 401);
  EXPECT_EQ(Status(), Line("AIX", "AIX_ChatCompletion_StreamStart", 401, "API key not set (or truncated)."));
  EXPECT_EQ(AIX_IsStreamActive(), 0);
}

// A caller that never takes anything: the untaken text is bounded.
TEST_F(AixStreamTest, UntakenTextIsBounded) {
  const std::vector<std::string> deltas(AIX_kMaxUntakenBytes / 2 / 500000 + 2, std::string(500000, 'a'));
  Serve(ai_stub::SseReply(deltas));
  PLT_ThreadHandle handle = 0;
  ASSERT_EQ(AIX_ChatCompletion_StreamStart(u"p", 0, 0, &handle), 0);
  ASSERT_TRUE(PLT_ThreadHandleWait(handle, 60000));
  EXPECT_EQ(AIX_GetStreamStatus(), 405);
  EXPECT_NE(A(AIX_GetStreamError()).find("Streamed answer too large."), std::string::npos);
}

TEST_F(AixStreamTest, StopEndsTheStreamQuickly) {
  struct Case {
    std::string name;
    Reply reply;
  } cases[] = {
      {"waiting for the head", [] {
         Reply r = ai_stub::SseReply(kDeltas);
         r.delay_ms = 5000;
         return r;
       }()},
      {"waiting for the body", ai_stub::InPieces(ai_stub::SseReply(kDeltas), {20}, 5000)},
  };
  for (const Case& c : cases) {
    Serve(c.reply);
    stub.Clear();
    ASSERT_EQ(AIX_ChatCompletion_StreamStart(u"p", 0, 0, nullptr), 0);
    ASSERT_TRUE(stub.WaitFor(1, 60000));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    AIX_RequestStreamStop();
    // Well before the reply's 5 s wait would have ended it, however late a
    // busy machine lets the stream notice.
    EXPECT_TRUE(InactiveWithin(2500)) << c.name;
    EXPECT_EQ(AIX_GetStreamStatus(), 0) << c.name;
  }
  AIX_RequestStreamStop();  // idle: nothing
  EXPECT_EQ(AIX_IsStreamActive(), 0);
}

// A stop or a failure ends the stream although a piece waits unacknowledged
// with text behind it: the piece stays readable once, the text behind it
// goes. The second piece is longer than one read (64 KiB), so however the
// bytes arrive, "one" is handed out alone and the second waits behind it.
TEST_F(AixStreamTest, StopOrFailureEndsTheStreamWithAPieceWaiting) {
  const std::string long_piece(100000, 't');
  const std::string two = ai_stub::SseBody({"one", long_piece}, false);
  // The caller takes the piece only after the stream has ended.
  auto expect_piece_once = [](const std::string& name) {
    EXPECT_EQ(AIX_IsStreamDataReady(), 1) << name;
    EXPECT_EQ(AIX_GetStreamChunk(), u"one") << name;
    AIX_AckStreamData();
    EXPECT_EQ(AIX_IsStreamDataReady(), 0) << name;
    EXPECT_EQ(AIX_IsStreamActive(), 0) << name;
  };

  // Failures after the second piece: the end is theirs.
  struct Case {
    std::string name;
    Reply reply;
    std::int32_t status;
    std::string error;
  } cases[] = {
      {"too large", Reply::Ok(two + std::string(AIX_kMaxLineBytes + 10, 'x'), "text/event-stream"), 405,
       "Streamed answer too large."},
      {"cut", ai_stub::CutBody(ai_stub::SseReply({"one", long_piece, "three"}), two.size() + 5), 404, ""},
  };
  for (const Case& c : cases) {
    Serve(c.reply);
    PLT_ThreadHandle handle = 0;
    ASSERT_EQ(AIX_ChatCompletion_StreamStart(u"p", 0, 0, &handle), 0) << c.name;
    ASSERT_TRUE(PLT_ThreadHandleWait(handle, 10000)) << c.name;
    EXPECT_TRUE(InactiveWithin(1000)) << c.name;
    EXPECT_EQ(AIX_GetStreamStatus(), c.status) << c.name;
    EXPECT_NE(A(AIX_GetStreamError()).find(c.error), std::string::npos) << c.name;
    expect_piece_once(c.name);
  }

  // A stream that ended normally holds its last text back for the caller,
  // until a stop drops it.
  Serve(ai_stub::SseReply({"one", long_piece}));
  PLT_ThreadHandle handle = 0;
  ASSERT_EQ(AIX_ChatCompletion_StreamStart(u"p", 0, 0, &handle), 0);
  ASSERT_TRUE(PLT_ThreadHandleWait(handle, 10000));
  EXPECT_EQ(AIX_IsStreamActive(), 1);
  AIX_RequestStreamStop();
  EXPECT_TRUE(InactiveWithin(1000));
  EXPECT_EQ(AIX_GetStreamStatus(), 499);
  EXPECT_EQ(AIX_GetStreamError(), u"Stream finished, but final data lost as client wasn't ready.");
  expect_piece_once("stop after the end");

  // A stop while the thread waits for more, the second piece behind "one".
  // When the second piece has come cannot be seen from here, so each try
  // lets the stop wait longer until one finds it there.
  bool dropped = false;
  for (int wait_ms = 1; wait_ms <= 8192 && !dropped; wait_ms *= 2) {
    Serve(ai_stub::InPieces(ai_stub::SseReply({"one", long_piece, "three"}), {two.size()}, 10000));
    ASSERT_EQ(AIX_ChatCompletion_StreamStart(u"p", 0, 0, &handle), 0);
    WaitForPiece(u"one");
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    AIX_RequestStreamStop();
    EXPECT_TRUE(InactiveWithin(1000)) << wait_ms;
    dropped = AIX_GetStreamStatus() == 499;
    expect_piece_once("stop while running");
    ASSERT_TRUE(PLT_ThreadHandleWait(handle, 10000));
    std::int32_t exit_code = -1;
    PLT_ThreadHandleExitCode(handle, exit_code);
    EXPECT_EQ(exit_code, dropped ? 499 : 0);
  }
  EXPECT_TRUE(dropped);
}

TEST_F(AixStreamTest, ShutdownWaitsForTheThread) {
  Serve(ai_stub::InPieces(ai_stub::SseReply(kDeltas), {20}, 5000));
  PLT_ThreadHandle handle = 0;
  ASSERT_EQ(AIX_ChatCompletion_StreamStart(u"p", 0, 0, &handle), 0);
  ASSERT_TRUE(stub.WaitFor(1, 60000));
  AIX_Shutdown();
  std::int32_t exit_code = PLT_kStillActive;
  EXPECT_TRUE(PLT_ThreadHandleExitCode(handle, exit_code));
  EXPECT_NE(exit_code, PLT_kStillActive);
  EXPECT_EQ(AIX_IsStreamActive(), 0);
  EXPECT_EQ(AIX_GetAPIKey(), "");  // every default back
}

// The thread works on whole copies: a long prompt arrives whole, and
// settings changed right after the start do not reach its request.
TEST_F(AixStreamTest, ThreadOwnsItsCopies) {
  Serve(ai_stub::SseReply(kDeltas));
  const std::u16string prompt(70000, u'p');
  ASSERT_EQ(AIX_ChatCompletion_StreamStart(prompt, 0, 0, nullptr), 0);
  AIX_SetAPIKey("changed");
  AIX_SetEndpoint("http://127.0.0.1:1/elsewhere");
  EXPECT_EQ(Poll(), kAnswer);
  const ai_stub::Request r = stub.Last();
  EXPECT_EQ(r.Get("Authorization"), "Bearer gk-key");
  const JsonDoc doc(W_JSON_ParseUtf8(r.body));
  EXPECT_EQ(W_JSON_GetStringByPath(doc.Get(), u"messages[1].content").size(), prompt.size());
}

// Setters and chats on other threads while a stream runs (run under
// ThreadSanitizer by scripts/tsan.sh): no chat of theirs asks for a stream.
TEST_F(AixStreamTest, OtherThreadsWhileStreaming) {
  stub.Route("/plain", ai_stub::ChatReply({.content = "ok"}));
  Serve(ai_stub::InPieces(ai_stub::SseReply(kDeltas), {30, 200}, 30));
  std::atomic<bool> done{false};
  std::thread setter([&] {
    for (int i = 0; !done; ++i) {
      AIX_SetTemperature(i % 2 ? "0.5" : "1");
      AIX_SetUser(i % 2 ? "a" : "b");
    }
  });
  std::thread chatter([&] {
    std::string raw;
    for (int i = 0; i < 10; ++i) {
      AIX_CallGrokAPI(u"p", stub.Url("/plain"), "", "", 0, 0, 0, raw);
      EXPECT_EQ(AIX_GetStatusCode(), 0);
    }
  });
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(AIX_ChatCompletion_StreamStart(u"p", 0, 0, nullptr), 0);
    EXPECT_EQ(Poll(), kAnswer);
  }
  chatter.join();
  done = true;
  setter.join();
  for (const ai_stub::Request& r : stub.Requests())
    if (r.target == "/plain") {
      EXPECT_EQ(r.body.find("stream"), std::string::npos);
    }
}

}  // namespace
