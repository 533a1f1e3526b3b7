/*
 * Tests the shared AI module helpers that the model clients build on: the status line and its
 * capped log, the decimal and stop-sequence parsers and word counters, request flags, the retrying
 * POST loop, outcome texts, the clipboard cap and never-overwriting file output. The retry cases
 * run against an `ai_stub::Server` from the `AiTest` fixture. The stub records each request it
 * receives, and `TakePauses` hands back, then empties, the pauses the loop asked for. Each case
 * clears the stub first, so its count covers only that case's tries.
 */
#include <filesystem>

#include "tests/ai/ai_fixture.h"
#include "tests/support/temp_folder.h"
#include "web/http/http_headers.h"

using ai_stub::Reply;

namespace {

// `kTest` keeps at most three log lines; `kUncapped`, with zero, has no line cap, so only the
// character cap trims its log.
constexpr AI_Module kTest{"TST", 3};
constexpr AI_Module kUncapped{"TST", 0};

TEST_F(AiTest, StatusLinesAndTheLogsCaps) {
  AI_Status s;
  // A zero code writes "OK." and leaves the given text out of the line.
  AI_LogStatus(kTest, s, "R1", "hidden on success", 0);
  EXPECT_EQ(A(s.line), "[03-14-2026 09:26:53] [TST:R1]: OK.");
  EXPECT_EQ(s.code, 0);
  AI_LogStatus(kTest, s, "R2", "API key not set. ", 801);
  EXPECT_EQ(s.code, 801);
  // The status line keeps its text as written; the log line is trimmed.
  EXPECT_EQ(A(s.line), "[03-14-2026 09:26:53] [TST:R2] Error (801): API key not set. ");
  // Log entries are joined with CRLF, and each entry has its trailing spaces trimmed.
  EXPECT_EQ(s.log, "[03-14-2026 09:26:53] [TST:R1]: OK.\r\n[03-14-2026 09:26:53] [TST:R2] Error (801): API key not set.");
  // The third line keeps the whole log; the fourth drops the oldest.
  AI_LogStatus(kTest, s, "R3", "", 0);
  EXPECT_NE(s.log.find("[TST:R1]"), std::string::npos);
  AI_LogStatus(kTest, s, "R4", "", 0);
  EXPECT_EQ(s.log.find("[TST:R1]"), std::string::npos);
  // After the oldest line is dropped, the log still begins at a whole line's opening bracket, not
  // partway through the removed text.
  EXPECT_EQ(s.log.rfind("[03-14", 0), 0u);
  EXPECT_NE(s.log.find("[TST:R2]"), std::string::npos);

  AI_ResetStatus(s, false);
  EXPECT_EQ(s.code, 0);
  EXPECT_TRUE(s.line.empty());
  EXPECT_FALSE(s.log.empty());
  AI_ResetStatus(s, true);
  EXPECT_TRUE(s.log.empty());

  // Without a line cap the character cap still holds: past 16384 the log
  // keeps its last 8192 characters, even in the middle of a line.
  const std::string text(300, 'x');
  // Each entry is a prefix plus 300 characters, so 200 entries pass the 16384 cap many times over
  // and force repeated trims.
  std::size_t longest = 0;
  for (int i = 0; i < 200; ++i) {
    AI_LogStatus(kUncapped, s, "R" + std::to_string(i), text, 800);
    longest = std::max(longest, s.log.size());
  }
  EXPECT_LE(longest, AI_kLogMaxChars);
  // After a trim, more entries are appended, so the size stays between the cap and roughly the
  // kept length; the lower bound allows about one entry of slack.
  EXPECT_TRUE(s.log.size() >= AI_kLogKeepChars - 400 && s.log.size() <= AI_kLogMaxChars);
  // The newest entry always survives a trim whole.
  EXPECT_TRUE(s.log.ends_with("[TST:R199] Error (800): " + text));
}

TEST_F(AiTest, SetterRules) {
  struct Case {
    std::string in;
    bool comma;
    float lo, hi;
    AI_Decimal want;
    std::string stored;  // the text left when Ok
  } cases[] = {
      {"1,5", true, 0, 2, AI_Decimal::Ok, "1.5"},
      {"1,5", false, 0, 2, AI_Decimal::NotNumeric, ""},
      {" 0.25 ", false, 0, 1, AI_Decimal::Ok, "0.25"},
      {"- 1.5", false, -2, 2, AI_Decimal::Ok, "-1.5"},
      {"2.5", true, 0, 2, AI_Decimal::OutOfRange, ""},
      {"2.0000001", true, 0, 2, AI_Decimal::Ok, "2.0000001"},  // single precision: 2
      {"abc", true, 0, 2, AI_Decimal::NotNumeric, ""},
      {"1e1", true, 0, 20, AI_Decimal::NotNumeric, ""},
      {"1.", true, 0, 2, AI_Decimal::NotNumeric, ""},
      {"   ", true, 0, 2, AI_Decimal::Empty, ""},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    // On Ok, `AI_CheckDecimal` rewrites the text in place: it trims it, turns a comma into a dot
    // only when comma is allowed, and closes up a space after the minus sign. Exponents and a
    // trailing dot count as not numeric. For the "2.0000001" case the range check passes, but the
    // stored text keeps the digits as typed.
    EXPECT_EQ(AI_CheckDecimal(text, c.lo, c.hi, c.comma), c.want) << c.in;
    if (c.want == AI_Decimal::Ok) {
      EXPECT_EQ(text, c.stored) << c.in;
    }
  }

  struct Stop {
    std::string in, joined;
  } stops[] = {
      {"a,,c,d,e", "a,c,d"},  // the empty piece counts as one of four; the fifth goes
      {" x , y ", "x,y"},
      {",,,,z", ""},
      {"   ", ""},
      {"one", "one"},
  };
  // `AI_JoinStop` trims each piece, drops empty pieces from the output, and stops after four
  // pieces. For ",,,,z" the four empty pieces use up the limit, so z is dropped and the result is
  // empty.
  for (const Stop& s : stops) EXPECT_EQ(AI_JoinStop(s.in), s.joined) << s.in;

  struct Words {
    std::string text;
    std::int32_t words, blank_words;
  } words[] = {
      {"", 0, 0},
      {"one, two! (three)", 3, 3},
      {"a  b", 2, 3},
      {"end.\r\nnext;line:x?", 4, 1},
      {" ", 0, 2},
  };
  // `AI_CountWords` counts runs split by spaces, line breaks and punctuation, so
  // "end.\r\nnext;line:x?" gives four. `AI_CountBlankWords` counts pieces split on single spaces:
  // "a  b" has an empty piece in the middle, giving three, and " " gives two.
  for (const Words& w : words) {
    EXPECT_EQ(AI_CountWords(w.text), w.words) << w.text;
    EXPECT_EQ(AI_CountBlankWords(w.text), w.blank_words) << w.text;
  }
  // Bytes above 127 are lowered too, not only ASCII letters.
  EXPECT_EQ(AI_Lower("JSON_OBJECT \xC4"), "json_object \xE4");
}

TEST_F(AiTest, RequestFlagsNeverTurnCertificateChecksOffByDefault) {
  HTP_SetDefaultFlags(HTP_kFlagNoSslCheck | HTP_kFlagNoRedirect);
  // With no caller flags, the process defaults are used but the no-SSL-check flag is removed and
  // 32 is added, whatever the defaults hold.
  EXPECT_EQ(AI_RequestFlags(0), HTP_kFlagNoRedirect | 32);
  HTP_SetDefaultFlags(0);
  EXPECT_EQ(AI_RequestFlags(0), 32);
  // Flags a caller passes go as given.
  EXPECT_EQ(AI_RequestFlags(HTP_kFlagNoSslCheck), HTP_kFlagNoSslCheck);
}

// Pauses start at 500 and double on each retry. A run makes at most ten retries, so 25 retries
// still means eleven tries. Statuses from 500 up are retried, and 429 is retried as well. Any
// other status at or above `lowest_final` ends the loop at once, as 401 does with 400. A 302 is
// final when the floor is 300 but retried when it is 400.
TEST_F(AiTest, RetriesEndOnAnswersThatCannotChange) {
  ai_stub::Server stub;
  const Reply ok = ai_stub::ChatReply({});
  struct Case {
    std::string name;
    std::vector<Reply> replies;
    std::int32_t retries, lowest_final, tries;
    std::vector<std::uint64_t> pauses;
    std::int32_t result;
    std::uint32_t error;
    std::int32_t flags = 32;
  } cases[] = {
      {"503 always", {Reply::Status(503)}, 3, 400, 4, {500, 1000, 2000}, 0, 503},
      {"401", {Reply::Status(401, "{}")}, 3, 400, 1, {}, 0, 401},
      {"429 is retried", {Reply::Status(429), ok}, 3, 400, 2, {500}, 200, 0},
      {"two failures", ai_stub::FailFirst(2, Reply::Status(500), ok), 3, 400, 3, {500, 1000}, 200, 0},
      {"no retries", {Reply::Status(503)}, 0, 400, 1, {}, 0, 503},
      {"at most ten", {Reply::Status(502)}, 25, 400, 11,
       {500, 1000, 2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000}, 0, 502},
      // Below 500 is final where the module says so.
      {"302 final from 300", {Reply::Status(302).With("Location", "/elsewhere")}, 3, 300, 1, {}, 0, 302, 4},
      {"302 retried from 400", {Reply::Status(302).With("Location", "/elsewhere")}, 1, 400, 2, {500}, 0, 302, 4},
  };
  for (const Case& c : cases) {
    stub.Route("/r", c.replies);
    stub.Clear();
    HTP_HeaderArray headers;
    HTP_BuildJsonHeaders(headers, "k", AI_kJsonContentType);
    std::string raw;
    HTP_BodyCharge charge;
    const AI_Outcome out =
        AI_PostWithRetries(stub.Url("/r"), "{}", c.flags, 0, headers, "", c.retries, c.lowest_final, raw, charge);
    EXPECT_EQ(out.tries, c.tries) << c.name;
    EXPECT_EQ(stub.Count(), static_cast<std::size_t>(c.tries)) << c.name;
    EXPECT_EQ(TakePauses(), c.pauses) << c.name;
    EXPECT_EQ(out.result, c.result) << c.name;
    EXPECT_EQ(out.error, c.error) << c.name;
  }
  // A request refused before it goes out is tried once.
  HTP_HeaderArray bad;
  // A header value holding CRLF is refused before anything is sent.
  bad.records.push_back(HTP_MakeHeader(u"X-Bad", u"a\r\nInjected: 1"));
  HTP_HeaderArray none;
  struct Refused {
    std::string url;
    const HTP_HeaderArray* headers;
    std::uint32_t error;
  } refused[] = {
      {"", &none, 12005},
      {"ftp://127.0.0.1/x", &none, 12006},
      {"http://127.0.0.1/" + std::string(9000, 'p'), &none, 122},
      {stub.Url("/r"), &bad, 87},
  };
  // Each refusal (empty URL, an unsupported scheme, an overlong URL, a bad header) takes one try
  // and no pause, and no request reaches the stub.
  for (const Refused& r : refused) {
    stub.Clear();
    std::string raw;
    HTP_BodyCharge charge;
    const AI_Outcome out = AI_PostWithRetries(r.url, "{}", 32, 0, *r.headers, "", 3, 400, raw, charge);
    EXPECT_EQ(out.tries, 1) << r.error;
    EXPECT_EQ(out.error, r.error);
    EXPECT_TRUE(TakePauses().empty());
  }
  EXPECT_EQ(stub.Count(), 0u);
  // A peer that is not there is tried again: that may change.
  std::string raw;
  HTP_BodyCharge charge;
  std::string gone;
  {
    // The server goes away at the end of this block, so its URL then points at a closed port.
    ai_stub::Server closed;
    gone = closed.Url("/r");
  }
  const AI_Outcome out = AI_PostWithRetries(gone, "{}", 32, 0, none, "", 2, 400, raw, charge);
  // With two retries, a failed connection gives three tries.
  EXPECT_EQ(out.tries, 3);
  EXPECT_EQ(out.error, 12029u);
}

TEST_F(AiTest, OutcomeTexts) {
  // The body is shown whenever it is non-empty or the flag is true. Only an empty body with the
  // flag false gets the given suffix. The double space after "Status" is part of the expected
  // text.
  EXPECT_EQ(AI_HttpStatusText(401, u"{\"e\":1}", false, ". Failed to decode error body."),
            "HTTP Status  401. Response: {\"e\":1}");
  EXPECT_EQ(AI_HttpStatusText(500, u"", true, " received. Failed to decode error body."),
            "HTTP Status  500. Response: ");
  EXPECT_EQ(AI_HttpStatusText(500, u"", false, " received. Failed to decode error body."),
            "HTTP Status  500 received. Failed to decode error body.");
  HTP_SetLastError("Ctx", 503, "", "");
  const std::string error = HTP_GetLastErrorText();
  // The attempt count appears only when it is nonzero.
  EXPECT_EQ(AI_RequestFailedText(4), "HTTP Request Failed after  4 attempts. HTP Code:  503, Msg: " + error);
  EXPECT_EQ(AI_RequestFailedText(0), "HTTP Request Failed. HTP Code:  503, Msg: " + error);
}

TEST_F(AiTest, ClipboardCap) {
  const std::u16string at_cap(AI_kClipboardMaxUnits, u'a');
  // Exactly the cap is accepted. One unit more is refused, and the clipboard keeps its earlier
  // text.
  EXPECT_TRUE(AI_CopyToClipboard(at_cap));
  EXPECT_EQ(INT_GetClipboardText().size(), AI_kClipboardMaxUnits);
  HTP_SetClipboard(u"before");
  EXPECT_FALSE(AI_CopyToClipboard(at_cap + u"b"));
  EXPECT_EQ(INT_GetClipboardText(), u"before");
}

TEST_F(AiTest, OutputFilesAreAlwaysNew) {
  TempFolder dir;
  std::string written;
  ASSERT_EQ(AI_WriteNewFile(dir.ansi("img.png"), "first", written), 0u);
  EXPECT_EQ(written, dir.ansi("img.png"));
  // A taken name gets _1, _2 and so on inserted before the extension. The first file's content
  // stays untouched.
  ASSERT_EQ(AI_WriteNewFile(dir.ansi("img.png"), "second", written), 0u);
  EXPECT_EQ(written, dir.ansi("img_1.png"));
  EXPECT_EQ(dir.get("img.png"), "first");
  EXPECT_EQ(dir.get("img_1.png"), "second");
  // `AI_UniqueFileName` only finds a name; it creates nothing.
  EXPECT_EQ(AI_UniqueFileName(dir.ansi("img.png")), dir.ansi("img_2.png"));
  EXPECT_EQ(AI_UniqueFileName(dir.ansi("new.png")), dir.ansi("new.png"));

  // The extension is the file name's own, not a folder's.
  std::filesystem::create_directory(dir.path() / "v1.d");
  dir.put("v1.d/speech", "x");
  ASSERT_EQ(AI_WriteNewFile(dir.ansi("v1.d/speech"), "y", written), 0u);
  // The dot in the folder name is not taken as an extension, so the suffix goes at the end of
  // "speech".
  EXPECT_EQ(written, dir.ansi("v1.d/speech_1"));

  // A failed write leaves no file behind.
  PLT_FileFailAfter(PLT_FileOp::Write, 1, 112);
  EXPECT_EQ(AI_WriteNewFile(dir.ansi("full.bin"), "data", written), 112u);
  PLT_FileFailAfter(PLT_FileOp::Write, 0, 0);
  EXPECT_TRUE(written.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "full.bin"));

  // A missing folder is its error, not a reason to try other names.
  EXPECT_EQ(AI_WriteNewFile(dir.ansi("none/x.png"), "d", written), 3u);

  // At most 10,000 numbered names are tried.
  dir.put("busy.txt", "");
  for (int n = 1; n <= AI_kMaxUniqueTries; ++n) dir.put("busy_" + std::to_string(n) + ".txt", "");
  // With the base name and all numbered names taken, no name is found. The write then fails with
  // 183 and leaves the existing file empty, as it was.
  EXPECT_EQ(AI_UniqueFileName(dir.ansi("busy.txt")), "");
  EXPECT_EQ(AI_WriteNewFile(dir.ansi("busy.txt"), "d", written), 183u);
  EXPECT_EQ(dir.get("busy.txt"), "");
}

}  // namespace
