// FileTools of the running program over HTTP,
// answers compared byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/rpc_post.h"

using e2e::Call;
using e2e::ClientResponse;
using e2e::Post;
using e2e::Server;

namespace {

namespace fs = std::filesystem;

// FileTools and SystemTools are enabled. Each test's files live in a "data" folder of its own
// server's directory.
struct FileToolsE2e : ::testing::Test {
  Server server{R"({"featureFlags":{"FileTools::*":"1","SystemTools::*":"1"}})"};
  fs::path data;
  // Both variables are set before Start, so the program that is started sees them.
  void SetUp() override {
    // Local time is UTC for the program, so a file's time reads the same
    // everywhere.
    setenv("TZ", "UTC0", 1);
    // Deleted files go to a Trash folder of the test's own.
    setenv("XDG_DATA_HOME", (server.dir / "xdg").c_str(), 1);
    server.Start();
    ASSERT_TRUE(server.WaitListening()) << server.Output();
    // The folder is created after Start, and every helper below builds its paths under it.
    data = server.dir / "data";
    fs::create_directory(data);
  }
  // The program's form of a path under the data folder, JSON-escaped as it
  // stands in an answer ("C:\\tmp\\...").
  std::string Win(const std::string& name) const {
    // The literal holds two backslashes, so each '/' becomes one JSON-escaped backslash. For
    // example, "/tmp/d/data/a" becomes C:\\tmp\\d\\data\\a.
    std::string p = "C:" + (data / name).string();
    std::string out;
    for (char c : p) out += c == '/' ? std::string("\\\\") : std::string(1, c);
    return out;
  }
  // The path as a client sends it.
  std::string Arg(const std::string& name) const { return (data / name).string(); }
  // Binary mode keeps BOMs, NULs and CR LF bytes as written.
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(data / name, std::ios::binary) << bytes;
  }
  std::string Get(const std::string& name) const { return e2e::ReadFile(data / name); }
  std::string Tool(const std::string& name, const std::string& args) {
    return Post(server, Call("1", name, args)).body;
  }
  // Both helpers use id "1", the id that Tool sends with every call.
  static std::string Ok(const std::string& text) { return ClientResponse("1", "COMPLETED", text); }
  static std::string Err(const std::string& text) { return ClientResponse("1", "ERROR", text); }
};

}  // namespace

TEST_F(FileToolsE2e, Readers) {
  Put("u8.txt", "one\r\ntwo \xC3\xA4\r\n");
  // The UTF-8 BOM is removed from the text that is read.
  Put("bom.txt", "\xEF\xBB\xBFmarked\n");
  // The length of 10 keeps the NUL bytes. A UTF-16LE BOM is followed by "wi" and CR LF, which is
  // read back as "wi\r\n".
  Put("u16.txt", std::string("\xFF\xFEw\0i\0\r\0\n\0", 10));
  Put("five.txt", "a\nb\nneedle c\nd\nneedle e needle\n");
  // A fixed time, which reads the same in every run because TZ is UTC0.
  const auto when = std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} + std::chrono::hours{7} +
                    std::chrono::minutes{8} + std::chrono::seconds{9};
  fs::last_write_time(data / "five.txt", std::chrono::file_clock::from_sys(when));

  EXPECT_EQ(Tool("FileTools::ReadFile", R"({"path":")" + Arg("u8.txt") + "\"}"), Ok(R"(one\r\ntwo \u00E4\r\n)"));
  EXPECT_EQ(Tool("FileTools::ReadFile", R"({"path":")" + Arg("bom.txt") + "\"}"), Ok(R"(marked\n)"));
  EXPECT_EQ(Tool("FileTools::ReadFile", R"({"path":")" + Arg("u16.txt") + "\"}"), Ok(R"(wi\r\n)"));
  EXPECT_EQ(Tool("FileTools::ReadFile", R"({"path":")" + Arg("none") + "\"}"),
            Err("Error: File Not Found: The file does not exist at the specified path '" + Win("none") + "'."));
  // Size is 2+2+9+2+16 = 31 bytes, and the last line's LF does not start a sixth line.
  EXPECT_EQ(Tool("FileTools::GetInfo", R"({"path":")" + Arg("five.txt") + "\"}"),
            Ok("Path: " + Win("five.txt") +
               R"(\r\nType: file\r\nSize (bytes): 31\r\nLines: 5\r\nModified: 03/05/2024 07:08:09\r\n)"));
  EXPECT_EQ(Tool("FileTools::GetLines", R"({"path":")" + Arg("five.txt") + R"(","start_line":-2,"line_count":5})"),
            Ok(R"({\\\"end_line\\\":5,\\\"lines\\\":[\\\"d\\\",\\\"needle e needle\\\"],\\\"start_line\\\":4,\\\"total_lines\\\":5})"));
  // Past the end gives an empty list with start_line one after the last line, and not an error.
  EXPECT_EQ(Tool("FileTools::GetLines", R"({"path":")" + Arg("five.txt") + R"(","start_line":7})"),
            Ok(R"({\\\"end_line\\\":5,\\\"lines\\\":[],\\\"start_line\\\":6,\\\"total_lines\\\":5})"));
  // -9 reaches before the first line, and only that case is an error.
  EXPECT_EQ(Tool("FileTools::GetLines", R"({"path":")" + Arg("five.txt") + R"(","start_line":-9})"),
            Err("start_line out of bounds."));
  EXPECT_EQ(Tool("FileTools::FindText", R"({"path":")" + Arg("five.txt") + R"(","text_to_find":"NEEDLE","occurrence":2})"),
            Ok(R"({\"found\":true,\"line_content\":\"needle e needle\",\"line_number\":5,\"occurrence_found\":2})"));
  // occurrence 0 lists every matching line as an array.
  EXPECT_EQ(Tool("FileTools::FindText", R"({"path":")" + Arg("five.txt") + R"(","text_to_find":"needle","occurrence":0})"),
            Ok(R"([{\"line_content\":\"needle c\",\"line_number\":3,\"occurrence\":1},)"
               R"({\"line_content\":\"needle e needle\",\"line_number\":5,\"occurrence\":2}])"));
  // A missing occurrence is answered as COMPLETED with an error object in the text, and the
  // message keeps its double space.
  EXPECT_EQ(Tool("FileTools::FindText", R"({"path":")" + Arg("five.txt") + R"(","text_to_find":"needle","occurrence":3})"),
            Ok(R"({\"error_code\":\"NOT_FOUND\",\"error_message\":\"Could not find occurrence  3 of the specified text.\"})"));
}

TEST_F(FileToolsE2e, WritersAndFolders) {
  // Sends the path followed by the rest of the arguments, which have to be JSON members without
  // braces.
  const auto write = [&](const std::string& tool, const std::string& name, const std::string& rest) {
    return Tool("FileTools::" + tool, R"({"path":")" + Arg(name) + R"(",)" + rest + "}");
  };
  const auto written = [&](const std::string& name) { return Ok("File written successfully: '" + Win(name) + "'"); };
  EXPECT_EQ(write("WriteFile", "t.txt", R"("content":"first\nline")"), written("t.txt"));
  EXPECT_EQ(write("AppendToFile", "t.txt", R"("content":"+more")"), written("t.txt"));
  // The LF in "first\nline" was written as CR LF, and "+more" was appended with no separator.
  EXPECT_EQ(Get("t.txt"), "first\r\nline+more");
  EXPECT_EQ(write("WriteFile", "w.txt", R"("content":"\u00e4","encoding":"UTF-16LE")"), written("w.txt"));
  // UTF-16LE is written with its BOM, followed by ä as the unit E4 00.
  EXPECT_EQ(Get("w.txt"), std::string("\xFF\xFE\xE4\0", 4));
  EXPECT_EQ(write("WriteFile", "b.bin", R"("content":"aGk=","encoding":"Base64")"), written("b.bin"));
  // The Base64 content was decoded before writing, so the file reads back as plain text.
  EXPECT_EQ(Tool("FileTools::ReadFile", R"({"path":")" + Arg("b.bin") + "\"}"), Ok("hi"));
  // Appending in base64 is refused, and nothing is written.
  EXPECT_EQ(write("AppendToFile", "b.bin", R"("content":"aGk=","encoding":"base64")"),
            Err("Error: Append not supported for base64"));

  EXPECT_EQ(Tool("FileTools::CreateDirectory", R"({"path":")" + Arg("sub") + "\"}"),
            Ok("Directory created successfully: " + Win("sub")));
  // The second CreateDirectory is an error, and the message ends with the reason.
  EXPECT_EQ(Tool("FileTools::CreateDirectory", R"({"path":")" + Arg("sub") + "\"}"),
            Err("Error: Could not create directory, if No Error, the directory might already be there.'" +
                Win("sub") + "'. The directory already exists."));
  // Given a folder that exists as the destination, Move puts the file inside it under its own
  // name.
  EXPECT_EQ(Tool("FileTools::Move", R"({"source_path":")" + Arg("t.txt") + R"(","destination_path":")" + Arg("sub") + "\"}"),
            Ok("Path moved/renamed successfully."));
  EXPECT_EQ(Get("sub/t.txt"), "first\r\nline+more");
  // An empty name lists the data folder itself, where folders carry a "<dir>" prefix.
  EXPECT_EQ(Tool("FileTools::GetDirectoryListing", R"({"path":")" + Arg("") + "\"}"),
            Ok(R"([\"<dir>sub\",\"b.bin\",\"w.txt\"])"));
  // Delete moves the file to the Trash under XDG_DATA_HOME, set in SetUp, rather than removing it.
  EXPECT_EQ(Tool("FileTools::Delete", R"({"path":")" + Arg("w.txt") + "\"}"), Ok("Path deleted successfully: " + Win("w.txt")));
  EXPECT_FALSE(fs::exists(data / "w.txt"));
  EXPECT_TRUE(fs::exists(server.dir / "xdg/Trash/files/w.txt"));
  // Once the file has gone, a second Delete answers not found.
  EXPECT_EQ(Tool("FileTools::Delete", R"({"path":")" + Arg("w.txt") + "\"}"), Err("Error: Path not found: " + Win("w.txt")));
}
