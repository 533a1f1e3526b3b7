/*
 * Drives the multipart upload receiver over a socket pair. The client end sends a built HTTP POST
 * on its own thread, while NW_ReceiveHttpUpload reads on the test thread, saves file parts into a
 * temporary folder and returns form fields. Other tests call the inner steps directly: header
 * reading, disposition parsing, file-name cleaning and part processing. Helpers build heads and
 * bodies so that Content-Length matches what is sent, and Names lists the folder so that leftover
 * or stray files show. The limits checked are boundary length, field size, part count, body size,
 * time-outs and memory use.
 */
#include <filesystem>
#include <fstream>

#include "net/net_protocols.h"
#include "tests/net/net_fixture.h"
#include "tests/net/protocol_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// One part as text: the Content-Disposition value and the part's raw content.
struct PartText {
  std::string disposition, content;
};

// Each part becomes a line of two dashes and the boundary, its disposition header, a blank line,
// then the content and a CR LF; the closing line adds two more dashes. With boundary b and one
// part holding v, the result is --b, the header, an empty line, v, and --b-- on the last line,
// each line ending in CR LF.
std::string Body(const std::string& boundary, const std::vector<PartText>& parts, const std::string& preamble = "",
                 const std::string& epilogue = "") {
  std::string body = preamble;
  for (const PartText& p : parts)
    body += "--" + boundary + "\r\nContent-Disposition: " + p.disposition + "\r\n\r\n" + p.content + "\r\n";
  return body + "--" + boundary + "--\r\n" + epilogue;
}

// The length is written as given, so a test can announce a length other than the size of what it
// sends.
std::string Head(const std::string& content_type, std::int64_t length) {
  return "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + content_type +
         "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

std::string Request(const std::string& boundary_param, const std::string& body) {
  // boundary_param goes into the header verbatim, so it may carry quotes or further parameters,
  // while the body is built by the caller with the bare boundary.
  return Head("multipart/form-data; boundary=" + boundary_param, static_cast<std::int64_t>(body.size())) + body;
}

// Field names and values come back space-padded to fixed widths. An all-space text gives npos, and
// npos + 1 wraps to 0, so the result is empty.
std::string Trimmed(const std::string& fixed) { return fixed.substr(0, fixed.find_last_not_of(' ') + 1); }

// Peak resident set size in KiB from the VmHWM line of the Linux /proc/self/status file; stoll
// skips the spaces and stops at the unit. Returns -1 when the line is absent.
std::int64_t PeakRssKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  return -1;
}

struct Upload : NetPair {
  TempFolder dir;
  std::vector<std::u16string> files;
  std::vector<NW_FormField> fields;

  // Receives on a into the temporary folder, adding to files and fields; timeout is in seconds, as
  // the one-second wait test shows.
  std::int32_t Receive(std::int32_t timeout = 5) { return NW_ReceiveHttpUpload(a, dir.wide(), files, fields, timeout); }
  // Sends from the client side on a thread of its own (the receiver reads
  // on the test's thread).
  std::thread Send(std::string bytes) {
    // The bytes are moved into the lambda so the thread owns its copy; 10 is the send's time-out,
    // and the caller must join the returned thread.
    return std::thread([this, bytes = std::move(bytes)] { NW_Send(b, bytes, 10); });
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    // Sorted below, so that comparisons do not depend on the order in which the directory lists
    // its entries.
    for (const auto& e : fs::directory_iterator(dir.path())) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
};

}  // namespace

TEST_F(Upload, SavesFilesAndTakesFields) {
  // The preamble before the first delimiter and the epilogue after the last one are ignored, and
  // the file content holds a CR LF that must be kept as data.
  std::thread t = Send(Request("XyZ", Body("XyZ", {{R"(form-data; name="title")", "Hello"},
                                                    {R"(form-data; name="doc"; filename="a.txt")", "a\r\nc"}},
                                           "a preamble\r\n", "an epilogue")));
  EXPECT_EQ(Receive(), 1);
  t.join();
  ASSERT_EQ(fields.size(), 1u);
  // The name and value come back at their fixed widths, padded with spaces, hence Trimmed.
  EXPECT_EQ(fields[0].name.size(), NW_kFormNameBytes);
  EXPECT_EQ(fields[0].value.size(), NW_kFormValueBytes);
  EXPECT_EQ(Trimmed(fields[0].name), "title");
  EXPECT_EQ(Trimmed(fields[0].value), "Hello");
  EXPECT_EQ(files, std::vector<std::u16string>{u"a.txt"});
  EXPECT_EQ(dir.get("a.txt"), "a\r\nc");
  // Only a.txt is left, so saving leaves no working file behind.
  EXPECT_EQ(Names(), std::vector<std::string>{"a.txt"});
}

// A parameter after the boundary on its line ends it; it once became part
// of the boundary, and every part was lost.
TEST_F(Upload, ReadsTheBoundary) {
  // Each case gives the header value, whether reading succeeds and the boundary returned with its
  // two leading dashes. Quotes are stripped, a semicolon or space ends an unquoted boundary, the
  // parameter name matches in any case, and 70 characters is the longest accepted.
  const struct {
    std::string content_type;
    std::int32_t ok;
    std::string boundary;
  } cases[] = {
      {"multipart/form-data; boundary=\"ab c\"", 1, "--ab c"},
      {"multipart/form-data; boundary=abc; charset=utf-8", 1, "--abc"},
      {"multipart/form-data; BOUNDARY=AbC", 1, "--AbC"},
      {"multipart/form-data; boundary=abc def", 1, "--abc"},
      {"multipart/form-data; boundary=" + std::string(70, 'b'), 1, "--" + std::string(70, 'b')},
      {"multipart/form-data; boundary=" + std::string(71, 'b'), 0, ""},
      {"multipart/form-data; boundary=", 0, ""},
      {"multipart/form-data; boundary=\"abc", 0, ""},
      {"multipart/form-data", 0, ""},
  };
  for (const auto& c : cases) {
    // Only the head is sent, announcing 10 body bytes that never come; just the parsed length and
    // boundary are checked.
    ASSERT_GT(NW_Send(b, Head(c.content_type, 10), 2), 0);
    std::int64_t length = 0;
    std::string boundary;
    EXPECT_EQ(INT_Upload_ReadHeaders(a, 2, length, boundary), c.ok) << c.content_type;
    if (c.ok) {
      EXPECT_EQ(boundary, c.boundary);
      EXPECT_EQ(length, 10);
    }
    // Drops what is left in a's buffer after the head, so that each case starts fresh.
    NW_ClearSocketBuffer(a);
  }
  // End to end, a boundary followed by a charset parameter still splits a body built with the bare
  // boundary.
  std::thread t = Send(Request("abc; charset=utf-8", Body("abc", {{R"(form-data; name="f")", "v"}})));
  EXPECT_EQ(Receive(), 1);
  t.join();
  EXPECT_EQ(fields.size(), 1u);
}

TEST_F(Upload, ReadsTheDisposition) {
  const struct {
    std::string header, name;
    std::u16string file;
    std::int32_t ok;
  } cases[] = {
      {"Content-Disposition: form-data; name=\"title\"", "title", u"", 1},
      {"content-disposition:  form-data; name=\"doc\"; filename=\"a.txt\"", "doc", u"a.txt", 1},
      {"Content-Disposition: form-data; filename=\"a.txt\"; name=\"doc\"", "a.txt", u"a.txt", 1},
      {"Content-Disposition: form-data; name=title", "", u"", 0},
      {"Content-Type: text/plain\r\nContent-Disposition: form-data; name=\"x\"; filename=\"\xc3\xa9.txt\"", "x",
       u"\u00e9.txt", 1},
      {"Content-Type: text/plain", "", u"", 0},
  };
  // The header name matches in any case, other headers may come before it, an unquoted name is
  // refused, and a UTF-8 file name comes back as UTF-16.
  for (const auto& c : cases) {
    std::string name;
    std::u16string file;
    EXPECT_EQ(INT_Upload_ParseDisposition(c.header, name, file), c.ok) << c.header;
    EXPECT_EQ(name, c.name) << c.header;
    EXPECT_EQ(file, c.file) << c.header;
  }
}

TEST_F(Upload, MakesFileNamesSafe) {
  // Each case pairs a given name with what it is saved under, or empty when nothing usable
  // remains: folders before the last slash or backslash go, as do unsafe and control characters
  // (the embedded NUL too), outer spaces and dot pairs.
  const struct {
    std::u16string given, safe;
  } cases[] = {
      {u"C:\\Users\\me\\sub\\b.txt", u"b.txt"},
      {u"../../..", u""},
      {u"..\\..//", u""},
      {u"a:b?.txt", u"ab.txt"},
      {u"<\"q|*\">.txt", u"q.txt"},
      {std::u16string(u"x\u0001y\0z.txt", 9), u"xyz.txt"},
      {u"  spaced .txt ", u"spaced .txt"},
      {u"/etc/passwd", u"passwd"},
      {u"a..b", u"ab"},
      // A ".." that only the later steps bring together goes too.
      {u".:.txt", u"txt"},
      {u".?.:.\u0001.", u""},
      {u". .", u". ."},
      {u" ..x", u"x"},
      {u"\u00e9t\u00e9.txt", u"\u00e9t\u00e9.txt"},
  };
  // On failure the given name is printed as UTF-8 so the case can be read in the output.
  for (const auto& c : cases) EXPECT_EQ(INT_Upload_SafeFileName(c.given), c.safe) << INT_WstrToUtf8(c.given);
}

TEST_F(Upload, DropsWhatCannotBeSaved) {
  // Parts whose file name cleans to nothing, or whose name is unquoted or blank, are dropped and
  // the receive still returns 1. The folder in sub\k.txt is removed, and content that begins with
  // --b is kept whole as file data.
  std::thread t = Send(Request("b", Body("b", {{R"(form-data; name="f"; filename="../..")", "gone"},
                                               {R"(form-data; name="f"; filename=".:.")", "gone"},
                                               {R"(form-data; name=unquoted)", "gone"},
                                               {R"(form-data; name="  ")", "gone"},
                                               {R"(form-data; name="kept"; filename="sub\k.txt")", "--b not a delimiter"}})));
  EXPECT_EQ(Receive(), 1);
  t.join();
  EXPECT_TRUE(fields.empty());
  EXPECT_EQ(files, std::vector<std::u16string>{u"k.txt"});
  EXPECT_EQ(dir.get("k.txt"), "--b not a delimiter");
}

TEST_F(Upload, ProcessesAWholePart) {
  // A part is a header block, a blank line and the content: with a filename it is saved as a file,
  // and without one it becomes a field.
  EXPECT_EQ(INT_Upload_ProcessPart("Content-Disposition: form-data; name=\"n\"; filename=\"p.txt\"\r\n\r\nxyz", dir.wide(),
                                   files, fields),
            1);
  EXPECT_EQ(dir.get("p.txt"), "xyz");
  EXPECT_EQ(INT_Upload_ProcessPart("Content-Disposition: form-data; name=\"n\"\r\n\r\nv", dir.wide(), files, fields), 1);
  EXPECT_EQ(Trimmed(fields.at(0).value), "v");
  // Text with no blank line after its head is refused, as is a blank field name below, and so are
  // file names that clean to nothing.
  EXPECT_EQ(INT_Upload_ProcessPart("no head end", dir.wide(), files, fields), 0);
  EXPECT_EQ(INT_Upload_AddField("   ", "v", fields), 0);
  EXPECT_EQ(INT_Upload_SaveFile(dir.wide(), u"..", "x", files), 0);
  EXPECT_EQ(INT_Upload_SaveFile(dir.wide(), u".*.", "x", files), 0);
}

// The file is replaced in one rename of a working file made exclusively: a
// link planted at the old temporary name is never followed.
TEST_F(Upload, ReplacesAFileWithoutFollowingAPlantedLink) {
  // The link at a.txt.tmp points to victim. After the upload a.txt has the new content, victim is
  // unchanged and the link is still listed, so neither was written through.
  dir.put("a.txt", "old");
  dir.put("victim", "untouched");
  fs::create_symlink(dir.path() / "victim", dir.path() / "a.txt.tmp");
  std::thread t = Send(Request("b", Body("b", {{R"(form-data; name="d"; filename="a.txt")", "new"}})));
  EXPECT_EQ(Receive(), 1);
  t.join();
  EXPECT_EQ(dir.get("a.txt"), "new");
  EXPECT_EQ(dir.get("victim"), "untouched");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "a.txt.tmp", "victim"}));
}

TEST_F(Upload, APeerThatClosesHalfWay) {
  const std::string whole = Body("b", {{R"(form-data; name="d"; filename="one.txt")", "first"},
                                       {R"(form-data; name="e"; filename="two.txt")", std::string(5000, 't')}});
  // second is where the second part's delimiter starts, searched for past the first one.
  const std::size_t second = whole.find("--b", 10);
  const struct {
    std::size_t cut;
    std::int32_t result;
    std::vector<std::string> names;
  } cases[] = {{second + 200, 1, {"one.txt"}}, {40, 0, {}}};
  for (const auto& c : cases) {
    // Head("x", 1) plus 30 stands for the real head, whose content type is 30 characters longer
    // than x; its longer Content-Length puts the cut a few bytes earlier in the body.
    ASSERT_GT(NW_Send(b, Request("b", whole).substr(0, Head("x", 1).size() + 30 + c.cut), 2), 0);
    NW_CloseSocket(b);
    b = NW_kInvalidSocket;
    EXPECT_EQ(Receive(), c.result);
    EXPECT_EQ(Names(), c.names);
    EXPECT_TRUE(HasLine(TakeLines(), "[DEBUG] NW_ReceiveHttpUpload: Graceful disconnect after "));
    for (const std::string& n : c.names) fs::remove(dir.path() / n);
    NW_CloseSocket(a);
    // After both ends are closed the pair is rebuilt, so the next case gets a fresh connection.
    NetPair::SetUp();
  }
}

TEST_F(Upload, AFieldKeepsItsFirst1024Bytes) {
  std::thread t = Send(Request("b", Body("b", {{R"(form-data; name="long")", std::string(3000, 'v') + "end"},
                                               {R"(form-data; name="next")", "n"}})));
  EXPECT_EQ(Receive(), 1);
  t.join();
  ASSERT_EQ(fields.size(), 2u);
  // Exactly the first 1024 bytes of the 3000-byte value are kept and the rest, end included, is
  // discarded, yet the next part is still read.
  EXPECT_EQ(fields[0].value, std::string(1024, 'v'));
  EXPECT_EQ(Trimmed(fields[1].name), "next");
}

TEST_F(Upload, AtMostTenThousandParts) {
  // Five parts beyond NW_kMaxUploadParts: only that many become fields, and the cut is logged
  // once, not once for each part passed over.
  std::vector<PartText> parts(NW_kMaxUploadParts + 5, {R"(form-data; name="f")", "v"});
  const std::string request = Request("b", Body("b", parts));
  std::thread t = Send(request);
  EXPECT_EQ(Receive(), 1);
  t.join();
  EXPECT_EQ(fields.size(), static_cast<std::size_t>(NW_kMaxUploadParts));
  const auto lines = TakeLines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("parts; the rest are passed over") != l.npos; }),
            1);
}

TEST_F(Upload, RefusesABodyPastTheBoundUnread) {
  // The announced length is one byte over NW_kMaxUploadBytes. The refusal comes before any body is
  // read, so the five bytes after the head stay on the socket, as NW_Recv below shows.
  ASSERT_GT(NW_Send(b, Head("multipart/form-data; boundary=b", NW_kMaxUploadBytes + 1) + "--b\r\n", 2), 0);
  EXPECT_EQ(Receive(), 0);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_ReceiveHttpUpload: Content-Length  1073741825 exceeds limit  1073741824"));
  std::string rest(5, ' ');
  EXPECT_EQ(NW_Recv(a, rest, 2), 5);
  EXPECT_EQ(rest, "--b\r\n");
  EXPECT_TRUE(Names().empty());
}

TEST_F(Upload, RefusesBeforeTheBody) {
  const struct {
    // A zero Content-Length, a type other than multipart and a length with trailing characters
    // (1x) are each refused while the head is read.
    std::string head, log;
  } cases[] = {
      {Head("multipart/form-data; boundary=b", 0), "NW_ReceiveHttpUpload: Failed to read multipart headers"},
      {Head("text/plain", 10), "NW_ReceiveHttpUpload: Failed to read multipart headers"},
      {"POST / HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: 1x\r\n\r\n",
       "NW_ReceiveHttpUpload: Failed to read multipart headers"},
  };
  for (const auto& c : cases) {
    ASSERT_GT(NW_Send(b, c.head, 2), 0);
    EXPECT_EQ(Receive(), 0);
    EXPECT_TRUE(HasLine(TakeLines(), c.log)) << c.head;
    NW_ClearSocketBuffer(a);
  }
  // Argument checks come before any read: an empty folder, a negative time-out and handle 0 each
  // return 0 and are logged.
  EXPECT_EQ(NW_ReceiveHttpUpload(a, u"", files, fields, 5), 0);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_ReceiveHttpUpload: Empty save directory"));
  EXPECT_EQ(NW_ReceiveHttpUpload(a, dir.wide(), files, fields, -1), 0);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_ReceiveHttpUpload: Negative timeout -1"));
  EXPECT_EQ(NW_ReceiveHttpUpload(0, dir.wide(), files, fields, 5), 0);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_ReceiveHttpUpload: Invalid socket handle  0"));
}

// A peer that goes quiet is left after the time-out, and waiting for it
// costs no processor time.
TEST_F(Upload, AQuietPeerIsLeftAfterTheTimeOut) {
  // With nothing sent, the head read times out; with all but the last 10 bytes sent, the body
  // stays short and the upload's own time-out ends it.
  const std::string request = Request("b", Body("b", {{R"(form-data; name="d"; filename="q.txt")", "quiet"}}));
  const struct {
    std::size_t sent;
    std::string log;
  } cases[] = {
      {0, "NW_ReceiveHttpUpload: Failed to read multipart headers"},
      {request.size() - 10, "NW_ReceiveHttpUpload: Timeout after "},
  };
  for (const auto& c : cases) {
    if (c.sent) {
      ASSERT_GT(NW_Send(b, request.substr(0, c.sent), 2), 0);
    }
    const double start = NowMs(), cpu = ThreadCpuMs();
    EXPECT_EQ(Receive(1), 0);
    // A one-second receive must wait about that long, end well before 30 seconds, use little CPU
    // and leave no partial file.
    EXPECT_GE(NowMs() - start, 990.0);
    EXPECT_LT(NowMs() - start, 30000.0);
    EXPECT_LT(ThreadCpuMs() - cpu, QuietCpuMs(1000));
    EXPECT_TRUE(HasLine(TakeLines(), c.log));
    EXPECT_TRUE(Names().empty());
    NW_CloseSocket(a);
    NW_CloseSocket(b);
    NetPair::SetUp();
  }
}

// A file part streams to disk: memory holds no more than a receive's worth.
TEST_F(Upload, LargeUploadKeepsMemoryFlat) {
  MCP_StoreLogLevel(1);
  constexpr std::int64_t kFile = 512ll << 20;
  const std::string open = "--b\r\nContent-Disposition: form-data; name=\"d\"; filename=\"big.bin\"\r\n\r\n";
  const std::string close = "\r\n--b--\r\n";
  // Content-Length covers the part's opening, the 512 MiB of file data and the closing delimiter.
  const std::int64_t length = static_cast<std::int64_t>(open.size() + close.size()) + kFile;
  const std::int64_t before = PeakRssKiB();
  std::thread sender([&] {
    NW_Send(b, Head("multipart/form-data; boundary=b", length) + open, 10);
    std::string block(1 << 20, '\0');
    // The block repeats CR, LF, a dash and b, which is close to a delimiter at every step. Because
    // no two dashes ever meet, CR LF --b never forms, and all 512 MiB is file data.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>("\r\n-b"[i % 4]);
    for (std::int64_t sent = 0; sent < kFile; sent += static_cast<std::int64_t>(block.size()))
      if (NW_Send(b, block, 30) <= 0) return;
    NW_Send(b, close, 10);
  });
  EXPECT_EQ(Receive(30), 1);
  sender.join();
  EXPECT_EQ(fs::file_size(dir.path() / "big.bin"), static_cast<std::uintmax_t>(kFile));
  // Peak RSS may grow by less than 16 MiB, far below the 512 MiB file, so the file cannot have
  // been held in memory.
  EXPECT_LT(PeakRssKiB() - before, 16 * 1024);
}
