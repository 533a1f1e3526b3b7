// FileTools writers and folder operations on a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file.h"
#include "server/util/utl_paths.h"
#include "tests/support/env_guard.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/system/sys_test_util.h"
#include "tools/system/file_handlers_internal.h"
#include "tools/system/system_tools.h"

using systest::Call;
using systest::Escape;
using systest::Response;

namespace {

// Follows the same shape as the readers' fixture: a fresh TempFolder per test and Tool routing
// "FileTools::<fn>" through FM_File_Dispatcher, with answers compared whole.
class FileWriters : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return tmp.ansi(name); }
  std::string Tool(const std::string& fn, const std::string& args) {
    return Call(FM_File_Dispatcher, "FileTools::" + fn, args);
  }
  // {"path":P,"content":C[,"encoding":E]}; C is JSON text as written.
  std::string Write(const std::string& fn, const std::string& name, const std::string& content_json,
                    const std::string& encoding = "") {
    return Tool(fn, R"({"path":")" + Escape(Path(name)) + R"(","content":)" + content_json +
                        (encoding.empty() ? "" : R"(,"encoding":")" + encoding + "\"") + "}");
  }
  // The success answer of WriteFile and AppendToFile, naming the absolute path in single quotes.
  std::string Written(const std::string& name) { return Response("COMPLETED", "File written successfully: '" + Path(name) + "'"); }
  TempFolder tmp;
};

}  // namespace

TEST_F(FileWriters, WriteFileContentAndEncodings) {
  // Cases: content is trimmed and its enclosing quotes are dropped, and LF, CRLF and lone CR all
  // become CRLF. ascii still writes the UTF-8 bytes of ä. unicode and UTF-16LE write an FF FE mark
  // and UTF-16LE units with CRLF, and base64 writes the decoded bytes as they are.
  struct Case {
    const char* content;
    const char* encoding;
    std::string bytes;
  } cases[] = {
      {R"("  abc  ")", "", "abc"},
      {R"("\"quoted\"")", "", "quoted"},
      {R"("a\nb\r\nc\rd")", "", "a\r\nb\r\nc\r\nd"},
      // Escapes still in the text after JSON parsing are undone once more.
      {R"("x\\ny C:\\temp \\q")", "", "x\r\ny C:\temp q"},
      {R"("\u00e4")", "ascii", "\xC3\xA4"},
      {R"("h\u00e4\n")", "unicode", std::string("\xFF\xFEh\0\xE4\0\r\0\n\0", 10)},
      {R"("h")", "UTF-16LE", std::string("\xFF\xFEh\0", 4)},
      {R"("AAEC/w==")", "base64", std::string("\0\1\2\xFF", 4)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Write("WriteFile", "w.txt", c.content, c.encoding), Written("w.txt")) << c.content;
    EXPECT_EQ(tmp.get("w.txt"), c.bytes) << c.content;
  }
}

TEST_F(FileWriters, OverwriteReplacesAndKeepsTheOldFileOnFailure) {
  tmp.put("keep.txt", "old content");
  // Arms a failure of the rename step with platform code 112 and disarms it with (0, 0) before
  // checking, so the checks' own file reads run normally. The target keeps its old bytes and the
  // folder holds no other file, so the new content passes through a separate file that is renamed
  // over the target.
  PLT_FileFailAfter(PLT_FileOp::Rename, 1, 112);
  const std::string failed = Write("WriteFile", "keep.txt", R"("new")");
  PLT_FileFailAfter(PLT_FileOp::Rename, 0, 0);
  EXPECT_EQ(failed, Response("ERROR", "I/O Error: Disk full (Code: 61)"));
  EXPECT_EQ(tmp.get("keep.txt"), "old content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1) << "no temporary file left";
  // Invalid Base64 must not empty the file either.
  EXPECT_EQ(Write("WriteFile", "keep.txt", R"("!!not base64!!")", "BASE64"),
            Response("ERROR", "Error: Missing or invalid 'content'"));
  EXPECT_EQ(tmp.get("keep.txt"), "old content");
}

// Each injected platform code maps to its own message and number in the answer; for example, 183
// gives "Path/file access error", Code 75. The failure is disarmed after each case.
TEST_F(FileWriters, FailedWritesNameTheFileError) {
  const struct {
    std::uint32_t code;
    const char* text;
  } cases[] = {
      {6, "I/O Error: Device I/O error (Code: 57)"},    {8, "I/O Error: Out of memory (Code: 7)"},
      {9, "I/O Error: Global memory corrupt (Code: 241)"}, {13, "I/O Error: Internal error (Code: 51)"},
      {87, "I/O Error: Illegal function call (Code: 5)"}, {183, "I/O Error: Path/file access error (Code: 75)"},
  };
  for (const auto& c : cases) {
    PLT_FileFailAfter(PLT_FileOp::Rename, 1, c.code);
    EXPECT_EQ(Write("WriteFile", "e.txt", R"("x")"), Response("ERROR", c.text)) << c.code;
    PLT_FileFailAfter(PLT_FileOp::Rename, 0, 0);
  }
}

// Appending converts line breaks as writing does ("one\n" becomes "one\r\n") and refuses base64
// without touching the file. In UNICODE it writes the FF FE mark only when it creates the file, so
// two appends leave one mark.
TEST_F(FileWriters, AppendToFile) {
  EXPECT_EQ(Write("AppendToFile", "a.txt", R"("one\n")"), Written("a.txt"));
  EXPECT_EQ(Write("AppendToFile", "a.txt", R"("two")"), Written("a.txt"));
  EXPECT_EQ(tmp.get("a.txt"), "one\r\ntwo");
  EXPECT_EQ(Write("AppendToFile", "a.txt", R"("AAEC")", "base64"),
            Response("ERROR", "Error: Append not supported for base64"));
  EXPECT_EQ(tmp.get("a.txt"), "one\r\ntwo");
  EXPECT_EQ(Write("AppendToFile", "u.txt", R"("a")", "UNICODE"), Written("u.txt"));
  EXPECT_EQ(Write("AppendToFile", "u.txt", R"("b")", "UNICODE"), Written("u.txt"));
  EXPECT_EQ(tmp.get("u.txt"), std::string("\xFF\xFE" "a\0b\0", 6));
}

// Refusals, in order: no path; a path holding NUL; content of spaces only; an encoding that is not
// a string; and a path ending in a backslash, which is refused after sanitizing.
TEST_F(FileWriters, WriteFileRefusals) {
  const std::string p = Escape(Path("x.txt"));
  struct Case {
    std::string args;
    const char* text;
  } cases[] = {
      {R"({"content":"a"})", "Error: Missing or invalid 'path'"},
      {R"({"path":")" + p + R"(\u0000","content":"a"})", "Error: Path contains null byte (CHR$(0)) \xE2\x80\x93 rejected"},
      {R"({"path":")" + p + R"(","content":"   "})", "Error: Missing or invalid 'content'"},
      {R"({"path":")" + p + R"(","content":"a","encoding":{}})", "Error: Invalid 'encoding'"},
      {R"({"path":")" + p + R"(\\","content":"a"})", "Error: Invalid path after sanitization"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tool("WriteFile", c.args), Response("ERROR", c.text)) << c.args;
}

TEST_F(FileWriters, RelativePathsLandUnderTheBaseDirWithTheirFolders) {
  // A relative path with mixed separators resolves under the base_dir given through
  // UTL_SetPathSources, and the missing folders n1 and n2 are created. The sources are reset right
  // after the call so that later tests see the defaults.
  const std::u16string base = tmp.wide("base") + u"\\";
  UTL_PathSources sources;
  sources.base_dir = [base] { return base; };
  UTL_SetPathSources(sources);
  const std::string answer = Tool("WriteFile", R"({"path":"n1\\n2/f.txt","content":"z"})");
  UTL_SetPathSources({});
  EXPECT_EQ(answer, Written("base/n1/n2/f.txt"));
  EXPECT_EQ(tmp.get("base/n1/n2/f.txt"), "z");
}

// A second create of the same folder fails, and A/B fails because A does not exist: unlike
// WriteFile and Move, CreateDirectory makes no parent folders.
TEST_F(FileWriters, CreateDirectory) {
  const auto create = [&](const std::string& name) {
    return Tool("CreateDirectory", R"({"path":")" + Escape(Path(name)) + "\"}");
  };
  EXPECT_EQ(create("d"), Response("COMPLETED", "Directory created successfully: " + Path("d")));
  const std::string prefix = "Error: Could not create directory, if No Error, the directory might already be there.'";
  EXPECT_EQ(create("d"), Response("ERROR", prefix + Path("d") + "'. The directory already exists."));
  EXPECT_EQ(create("A/B"), Response("ERROR", prefix + Path("A/B") + "'. The specified path is invalid or contains invalid characters."));
  EXPECT_EQ(Tool("CreateDirectory", "{}"), Response("ERROR", "Error: Required 'path' parameter is missing or invalid."));
}

TEST_F(FileWriters, DeleteGoesToTheTrash) {
  // EnvGuard restores the environment when the test ends. With XDG_DATA_HOME pointing into the
  // temporary folder, Delete moves the whole tree under xdg/Trash/files instead of erasing it, and
  // a second delete finds nothing.
  EnvGuard env;
  const std::string data = tmp.native("xdg");
  env.Set("XDG_DATA_HOME", &data);
  std::filesystem::create_directories(tmp.path() / "full" / "in");
  tmp.put("full/in/f.txt", "x");
  const std::string args = R"({"path":")" + Escape(Path("full")) + "\"}";
  EXPECT_EQ(Tool("Delete", args), Response("COMPLETED", "Path deleted successfully: " + Path("full")));
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "full"));
  EXPECT_EQ(tmp.get("xdg/Trash/files/full/in/f.txt"), "x");
  EXPECT_EQ(Tool("Delete", args), Response("ERROR", "Error: Path not found: " + Path("full")));
}

// Moving onto an existing folder puts the file inside it, and moving to a path whose folders are
// missing creates them. A blank source_path counts as missing.
TEST_F(FileWriters, Move) {
  tmp.put("m.txt", "m");
  std::filesystem::create_directory(tmp.path() / "into");
  const auto move = [&](const std::string& from, const std::string& to) {
    return Tool("Move", R"({"source_path":")" + Escape(Path(from)) + R"(","destination_path":")" + Escape(Path(to)) + "\"}");
  };
  EXPECT_EQ(move("m.txt", "into"), Response("COMPLETED", "Path moved/renamed successfully."));
  EXPECT_EQ(tmp.get("into/m.txt"), "m");
  EXPECT_EQ(move("into/m.txt", "new/dir/r.txt"), Response("COMPLETED", "Path moved/renamed successfully."));
  EXPECT_EQ(tmp.get("new/dir/r.txt"), "m");
  EXPECT_EQ(move("gone", "x"), Response("ERROR", "Error: The source path to move/rename does not exist: '" + Path("gone") + "'"));
  EXPECT_EQ(Tool("Move", R"({"source_path":" "})"),
            Response("ERROR", "Error: Required 'source_path' or 'destination_path' is missing."));
}

TEST_F(FileWriters, GetDirectoryListing) {
  // Listing: folders come first, marked <dir>, then files, with each group sorted by byte value so
  // upper case precedes lower. Dot-files are left out. The filter is trimmed and matches folders
  // too (e.txt but not b.txt.d). An empty folder gives [], and a file path is refused.
  std::filesystem::create_directories(tmp.path() / "l" / "Sub");
  std::filesystem::create_directories(tmp.path() / "l" / "b.txt.d");
  std::filesystem::create_directories(tmp.path() / "l" / "e.txt");
  std::filesystem::create_directories(tmp.path() / "l" / "empty");
  for (const char* f : {"l/a.txt", "l/B.txt", "l/c.log", "l/.hid.txt"}) tmp.put(f, "");
  const auto list = [&](const std::string& name, const std::string& filter) {
    return Tool("GetDirectoryListing", R"({"path":")" + Escape(Path(name)) + R"(","filter":")" + filter + "\"}");
  };
  EXPECT_EQ(list("l", ""), Response("COMPLETED", R"(["<dir>Sub","<dir>b.txt.d","<dir>e.txt","<dir>empty","B.txt","a.txt","c.log"])"));
  EXPECT_EQ(list("l", " *.txt "), Response("COMPLETED", R"(["<dir>e.txt","B.txt","a.txt"])"));
  EXPECT_EQ(list("l/empty", "*.*"), Response("COMPLETED", "[]"));
  EXPECT_EQ(list("l/a.txt", ""), Response("ERROR", "Error: Path is not a directory: " + Path("l/a.txt")));
  EXPECT_EQ(Tool("GetDirectoryListing", "{}"), Response("ERROR", "Error: Required 'path' is missing."));
  // Past its bound (1,000,000 entries for the tool) a listing only counts
  // the visible entries and keeps none.
  std::size_t count = 0;
  // There are seven visible entries: four folders and three files, with the dot-file not counted.
  // A bound of 6 keeps none but still counts 7, and a bound of 7 keeps all, so the bound is
  // inclusive.
  EXPECT_TRUE(INT_DirList(tmp.wide("l"), u"*.*", 6, count).empty());
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(INT_DirList(tmp.wide("l"), u"*.*", 7, count).size(), 7u);
  EXPECT_EQ(count, 7u);
}
