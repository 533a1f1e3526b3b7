#include <filesystem>

#include "json/json.h"
#include "net/net_files.h"
#include "net/net_protocols.h"
#include "tests/net/net_fixture.h"
#include "tests/net/protocol_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A served root "www" with files, and beside it what must stay out of
// reach: a sibling folder whose name starts like the root's, and a secret.
struct Serving : NetPair {
  TempFolder dir;
  std::string content;
  void SetUp() override {
    NetPair::SetUp();
    fs::create_directories(dir.path() / "www" / "sub");
    fs::create_directories(dir.path() / "www2");
    content.clear();
    for (int i = 0; i < 1234; ++i) content += static_cast<char>('a' + i % 26);
    dir.put("www/a.txt", content);
    dir.put("www/sub/b.bin", "bee");
    dir.put("www/a..b", "dots");
    dir.put("www/empty", "");
    dir.put("www2/x", "sibling");
    dir.put("secret", "secret bytes");
    fs::create_symlink(dir.path() / "secret", dir.path() / "www" / "out");
    fs::create_symlink(dir.path() / "www" / "a.txt", dir.path() / "www" / "in");
    ASSERT_EQ(NW_SetServedRoot(dir.wide("www")), 1);
    TakeLines();
  }
  void TearDown() override {
    NW_SetServedRoot(u"");
    NetPair::TearDown();
  }
  static std::u16string W(const std::string& s) { return INT_Utf8ToWstr(s); }
};

// The wire of a short answer.
std::string Short(const std::string& status, const std::string& text) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text;
}

// The head of a file answer up to its Date line, and the bytes after the head.
struct FileAnswer {
  std::string head, body;
};
FileAnswer Split(const std::string& wire) {
  const std::size_t end = wire.find("\r\n\r\n");
  if (end == std::string::npos) return {wire, ""};
  const std::size_t date = wire.find("Date: ");
  return {wire.substr(0, date), wire.substr(end + 4)};
}

}  // namespace

TEST_F(Serving, ServesAFileUnderTheRoot) {
  const struct {
    std::string path;
    std::string mime, body;
    std::int32_t keep_alive;
  } cases[] = {
      {"a.txt", "text/plain", content, 0},
      {"sub/b.bin", "application/octet-stream", "bee", 1},
      {"sub\\b.bin", "application/octet-stream", "bee", 1},
      {"in", "text/plain", content, 0},  // a link that stays inside
      {"empty", "text/plain", "", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NW_ServeFile(a, W(c.path), c.mime == "application/octet-stream" ? " " : c.mime, 5, c.keep_alive), 1)
        << c.path;
    const FileAnswer got = Split(ReadAll(b));
    EXPECT_EQ(got.head, "HTTP/1.1 200 OK\r\nContent-Type: " + c.mime + "\r\nContent-Length: " +
                            X_SignBlankText(static_cast<std::int64_t>(c.body.size())) +
                            "\r\nServer: Corvane-NW/1.0\r\nConnection: " + (c.keep_alive ? "keep-alive" : "close") +
                            "\r\n")
        << c.path;
    EXPECT_EQ(got.body, c.body) << c.path;
  }
  // An absolute path that lies in the root, and a chunk of its own.
  EXPECT_EQ(NW_ServeFile(a, dir.wide("www/a.txt"), "text/plain", 5, 0, 100), 1);
  EXPECT_EQ(Split(ReadAll(b)).body, content);
}

TEST_F(Serving, RefusesPathsOutsideTheRoot) {
  const struct {
    std::u16string path;
    std::string wire;
  } cases[] = {
      {u"a..b", Short("400 Bad Request", "Invalid file path.")},
      {u"sub/../a.txt", Short("400 Bad Request", "Invalid file path.")},
      {u"../secret", Short("400 Bad Request", "Invalid file path.")},
      {u"   ", Short("400 Bad Request", "Invalid file path.")},
      {dir.wide("secret"), Short("403 Forbidden", "Access denied.")},
      {dir.wide("www2/x"), Short("403 Forbidden", "Access denied.")},
      {u"out", Short("403 Forbidden", "Access denied.")},
      {u"missing.txt", Short("404 Not Found", "File not found.")},
      {u"sub", Short("404 Not Found", "File not found.")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NW_ServeFile(a, c.path, "text/plain", 5, 0), 0) << INT_WstrToUtf8(c.path);
    EXPECT_EQ(ReadAll(b), c.wire) << INT_WstrToUtf8(c.path);
  }
}

TEST_F(Serving, WithoutARootNothingIsServed) {
  ASSERT_EQ(NW_SetServedRoot(u""), 1);
  EXPECT_EQ(NW_ServeFile(a, u"a.txt", "text/plain", 5, 0), 0);
  EXPECT_EQ(ReadAll(b), Short("403 Forbidden", "Access denied."));
  EXPECT_EQ(NW_SendFileSimple(a, dir.wide("www/a.txt"), 5), -1);
  EXPECT_EQ(ReadAll(b, 50), "");
  EXPECT_EQ(NW_SetServedRoot(dir.wide("no such folder")), 0);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_SetServedRoot: Not a folder: "));
  EXPECT_EQ(NW_ServeFile(a, u"a.txt", "text/plain", 5, 0), 0);
  EXPECT_EQ(ReadAll(b), Short("403 Forbidden", "Access denied."));
}

TEST_F(Serving, SendFileSimple) {
  EXPECT_EQ(NW_SendFileSimple(a, u"a.txt", 5), 1234);
  const FileAnswer got = Split(ReadAll(b));
  EXPECT_EQ(got.head,
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length:  1234\r\n"
            "Server: Corvane-NW/1.0\r\nConnection: keep-alive\r\n");
  EXPECT_EQ(got.body, content);

  const struct {
    std::u16string path;
    std::string log;
  } refused[] = {
      {u"out", "NW_SendFileSimple: Path outside served root: out"},
      {u"../secret", "NW_SendFileSimple: Path outside served root: ../secret"},
      {dir.wide("www2/x"), "NW_SendFileSimple: Path outside served root: "},
      {u"empty", "NW_SendFileSimple: Empty file: empty"},
      {u"missing", "NW_SendFileSimple: Failed to open file: missing, Error  2"},
      {u"", "NW_SendFileSimple: Empty file path"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(NW_SendFileSimple(a, c.path, 5), -1) << c.log;
    EXPECT_TRUE(HasLine(TakeLines(), c.log)) << c.log;
    EXPECT_EQ(ReadAll(b, 50), "") << c.log;
  }
  EXPECT_EQ(NW_SendFileSimple(a, u"a.txt", -1), -1);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_SendFileSimple: Negative timeout: -1"));
}

// A file that grew after its length was announced goes out only as far as
// that length, so a kept-alive peer does not read the rest as the next
// response.
TEST_F(Serving, StreamingStopsAtTheAnnouncedSize) {
  std::uint32_t err = 0;
  const std::int64_t file = NW_FileOpenRead(dir.wide("www/a.txt"), err);
  ASSERT_GT(file, 0);
  const std::int64_t deadline = static_cast<std::int64_t>(PLT_TickMs()) + 5000;
  EXPECT_EQ(NW_Internal_StreamFileToSocket(a, file, 1000, 5, 300, deadline), 1000);
  EXPECT_EQ(ReadAll(b), content.substr(0, 1000));
  NW_FileClose(file);
}

TEST_F(Serving, StreamingChecksItsArguments) {
  const std::int64_t later = static_cast<std::int64_t>(PLT_TickMs()) + 5000;
  const struct {
    NW_Socket s;
    std::int64_t file, size;
    std::int32_t timeout, chunk;
    std::int64_t deadline;
    std::string text;
  } cases[] = {
      {0, 1, 1, 5, 10, later, "Invalid socket handle"},
      {1, 0, 1, 5, 10, later, "Invalid file handle:  0"},
      {1, 1, -1, 5, 10, later, "Negative file size: -1"},
      {1, 1, 1, -1, 10, later, "Negative timeout: -1"},
      {1, 1, 1, 5, 0, later, "Invalid chunk size:  0"},
      {1, 1, 1, 5, 10, 0, "Invalid master timeout:  0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NW_Internal_StreamFileToSocket(c.s == 1 ? a : c.s, c.file, c.size, c.timeout, c.chunk, c.deadline), 0);
    EXPECT_NE(INT_WstrToUtf8(W_JSON_GetLastErrorMessage()).find("NW_Internal_StreamFileToSocket] Error (1): " + c.text),
              std::string::npos)
        << c.text;
  }
}

// Links are judged by where they lead, whatever their text: up and back
// into the root is served, up and out is not, and nothing leaves a byte of
// the file outside.
TEST_F(Serving, LinksAreJudgedWhereTheyLead) {
  fs::create_symlink("../a.txt", dir.path() / "www" / "sub" / "up_in");
  fs::create_symlink("../secret", dir.path() / "www" / "up_out");
  fs::create_symlink("../www2/x", dir.path() / "www" / "sibling");
  fs::create_symlink(dir.path() / "www", dir.path() / "www" / "self");
  const struct {
    std::u16string path;
    std::string status, body;
  } cases[] = {
      {u"sub/up_in", "200 OK", content},
      {u"self/sub/b.bin", "200 OK", "bee"},
      {u"up_out", "403 Forbidden", "Access denied."},
      {u"sibling", "403 Forbidden", "Access denied."},
  };
  for (const auto& c : cases) {
    const std::string name = INT_WstrToUtf8(c.path);
    EXPECT_EQ(NW_ServeFile(a, c.path, "text/plain", 5, 0), c.status == "200 OK" ? 1 : 0) << name;
    const std::string wire = ReadAll(b);
    EXPECT_TRUE(wire.starts_with("HTTP/1.1 " + c.status + "\r\n")) << name;
    EXPECT_EQ(Split(wire).body, c.body) << name;
  }
  EXPECT_EQ(NW_SendFileSimple(a, u"up_out", 5), -1);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_SendFileSimple: Path outside served root: up_out"));
  EXPECT_EQ(ReadAll(b, 50), "");
}

// The root follows its path: a folder renamed away is served no more, and
// the folder put in its place is served, each once the path was looked at
// again (at most a second later).
TEST_F(Serving, TheRootFollowsItsPath) {
  const auto look_again = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); };
  fs::rename(dir.path() / "www", dir.path() / "old");
  look_again();
  EXPECT_EQ(NW_ServeFile(a, u"a.txt", "text/plain", 5, 0), 0);
  EXPECT_EQ(ReadAll(b), Short("404 Not Found", "File not found."));
  EXPECT_EQ(NW_SendFileSimple(a, u"a.txt", 5), -1);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_SendFileSimple: Failed to open file: a.txt, Error  3"));
  EXPECT_EQ(ReadAll(b, 50), "");

  fs::create_directories(dir.path() / "www");
  dir.put("www/a.txt", "new");
  look_again();
  EXPECT_EQ(NW_ServeFile(a, u"a.txt", "text/plain", 5, 0), 1);
  EXPECT_EQ(Split(ReadAll(b)).body, "new");
  // A link to the folder that went leads out of the root now.
  fs::create_symlink(dir.path() / "old" / "a.txt", dir.path() / "www" / "to_old");
  EXPECT_EQ(NW_ServeFile(a, u"to_old", "text/plain", 5, 0), 0);
  EXPECT_EQ(ReadAll(b), Short("403 Forbidden", "Access denied."));

  // A link swapped at the root's path is followed too.
  fs::rename(dir.path() / "www", dir.path() / "new");
  fs::create_directory_symlink(dir.path() / "old", dir.path() / "www");
  look_again();
  EXPECT_EQ(NW_ServeFile(a, u"a.txt", "text/plain", 5, 0), 1);
  EXPECT_EQ(Split(ReadAll(b)).body, content);
}
