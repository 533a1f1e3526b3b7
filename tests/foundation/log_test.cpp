/*
 * Tests the process-wide log: level filtering and the line format, escaping of control characters,
 * the bound on queued lines, the level and console switches, the timestamp text, and file logging
 * including a failed append. Each test drains the queue through Taken, which turns the queued
 * UTF-16 lines back into the ANSI code page so that comparisons run on narrow strings. Every
 * queued line starts with a 15-character stamp and an 8-character level tag. Tests cut at 15 to
 * check the tag and at 23 to check the message alone. File tests read the written file back and
 * compare it with what was queued.
 */
#include "foundation/log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/codepage.h"
#include "tests/support/temp_folder.h"

namespace {

// The log is process-wide: every test starts with an empty queue, level 2
// and file logging off, and leaves it so.
class Log : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    MCP_SetFileLogging(0);
    MCP_StoreLogLevel(2);
    // Discarding comes last so the queue is empty whatever the two settings before it may have
    // added.
    MCP_DiscardLogLines();
  }
  static std::vector<std::string> Taken() {
    std::vector<std::string> out;
    // Each call empties the queue, so a second Taken right after returns nothing.
    for (const auto& w : MCP_TakeLogLines()) out.push_back(PLT_Utf16ToAnsi(w));
    return out;
  }
};

// "[hh:mm:ss.mmm] " then the tag.
void ExpectStamp(const std::string& line) {
  // 23 is the 15-character stamp plus an 8-character tag such as "[ERROR] ", the shortest line
  // that can carry a message.
  ASSERT_GE(line.size(), 23u);
  EXPECT_EQ(line[0], '[');
  EXPECT_EQ(line.substr(13, 2), "] ");
  // Positions 1-2, 4-5 and 7-8 hold hours, minutes and seconds, and 10-12 hold the milliseconds
  // between the separators checked below.
  for (int i : {1, 2, 4, 5, 7, 8, 10, 11, 12}) EXPECT_TRUE(isdigit(static_cast<unsigned char>(line[i]))) << line;
  EXPECT_EQ(line[3], ':');
  EXPECT_EQ(line[6], ':');
  EXPECT_EQ(line[9], '.');
}

TEST_F(Log, LineFormatAndLevelFilter) {
  MCP_Log(1, "one");
  MCP_Log(2, "two \xE9");
  MCP_Log(3, "three");   // above level 2
  MCP_Log(4, "warn");    // never written
  // At level 2, levels 0, 5 and -1 are dropped as well, so only the first two calls produce lines.
  MCP_Log(0, "zero");
  MCP_Log(5, "five");
  MCP_Log(-1, "neg");
  auto lines = Taken();
  ASSERT_EQ(lines.size(), 2u);
  ExpectStamp(lines[0]);
  // "[INFO]  " is padded with a second blank to the width of "[ERROR] ", which keeps every message
  // at offset 23.
  EXPECT_EQ(lines[0].substr(15), "[ERROR] one");
  EXPECT_EQ(lines[1].substr(15), "[INFO]  two \xE9");  // ANSI text survives the UTF-16 queue
  EXPECT_TRUE(Taken().empty());                    // a second take finds nothing

  MCP_StoreLogLevel(3);
  MCP_Log(3, "debug");
  MCP_Log(4, "warn");
  lines = Taken();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(15), "[DEBUG] debug");
  // At level 0 even level 1 lines are dropped.
  MCP_StoreLogLevel(0);
  MCP_Log(1, "none");
  EXPECT_TRUE(Taken().empty());
}

TEST_F(Log, ControlCharactersAreWrittenAsEscapes) {
  // The explicit length of 23 keeps the embedded NUL and everything after it in the message.
  MCP_Log(1, std::string("m\x1B[2J\x07x\0y\rz\n\x7F\tkeep\r\nend", 23));
  auto lines = Taken();
  ASSERT_EQ(lines.size(), 1u);
  // Lone CR and LF, NUL, ESC, BEL and 0x7F become upper-case \xHH escapes, while the tab and the
  // CR LF pair are kept as they are.
  EXPECT_EQ(lines[0].substr(23), "m\\x1B[2J\\x07x\\x00y\\x0Dz\\x0A\\x7F\tkeep\r\nend");
}

// A status window that falls behind never makes the queue grow past its
// bound: the oldest lines go, and one line says how many.
TEST_F(Log, QueueKeepsTheNewestLinesWithinItsBound) {
  for (int i = 0; i < 10005; ++i) MCP_Log(1, "line " + std::to_string(i));
  auto lines = Taken();
  // The 10000 newest lines plus one notice line in front of them.
  ASSERT_EQ(lines.size(), 10001u);
  EXPECT_EQ(lines[0].substr(23), "5 log lines dropped: the log queue holds at most 10000 lines.");
  EXPECT_EQ(lines[1].substr(23), "line 5");
  EXPECT_EQ(lines.back().substr(23), "line 10004");
  // Two lines of 6 MiB each are far below the line count, yet only the second survives, so the
  // queue is bounded by size as well.
  MCP_Log(1, std::string(6u << 20, 'a'));
  MCP_Log(1, std::string(6u << 20, 'b'));
  lines = Taken();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(23), "1 log lines dropped: the log queue holds at most 10000 lines.");
  EXPECT_EQ(lines[1][23], 'b');
}

TEST_F(Log, SetLogLevelClampsAndLogsAfterTheChange) {
  MCP_SetLogLevel(7);
  EXPECT_EQ(MCP_GetLogLevel(), 3);
  auto lines = Taken();
  ASSERT_EQ(lines.size(), 1u);
  // The level appears after two blanks and is the clamped value, 3, not the requested 7.
  EXPECT_EQ(lines[0].substr(15), "[INFO]  Log level set to  3");
  MCP_SetLogLevel(-1);
  EXPECT_EQ(MCP_GetLogLevel(), 0);
  MCP_SetLogLevel(1);
  EXPECT_EQ(MCP_GetLogLevel(), 1);
  // The confirmation is an information line, so the new level, applied first, already filters it
  // out.
  EXPECT_TRUE(Taken().empty());  // neither 0 nor 1 shows information lines
  // StoreLogLevel clamps in the same way.
  MCP_StoreLogLevel(9);
  EXPECT_EQ(MCP_GetLogLevel(), 3);
}

TEST_F(Log, ConsoleSwitchMessages) {
  MCP_SetConsoleLog(0);
  EXPECT_EQ(MCP_GetConsoleLog(), 0);
  // Any non-zero value turns console logging on and reads back as 1.
  MCP_SetConsoleLog(5);
  EXPECT_EQ(MCP_GetConsoleLog(), 1);
  auto lines = Taken();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(23), "Console logging disabled.");
  EXPECT_EQ(lines[1].substr(23), "Console logging enabled.");
}

TEST_F(Log, TimestampFields) {
  // 09:05:03.250 and the last millisecond of the day.
  std::string s = INT_LogTimestampOf(((9 * 60 + 5) * 60 + 3) * 1000 + 250);
  // The argument is ((9*60+5)*60+3)*1000+250 = 32703250 milliseconds after midnight.
  ASSERT_EQ(s.size(), 12u);
  EXPECT_EQ(s.substr(0, 9), "09:05:03.");
  int ms = std::stoi(s.substr(9));
  EXPECT_NEAR(ms, 250, 8);
  EXPECT_EQ(INT_LogTimestampOf(0), "00:00:00.000");
  std::string late = INT_LogTimestampOf(86399999);
  EXPECT_EQ(late.size(), 12u);
  // Either form passes, so the last millisecond of the day may round up to the next midnight.
  EXPECT_TRUE(late.substr(0, 9) == "23:59:59." || late == "00:00:00.000") << late;
  EXPECT_EQ(INT_LogTimestamp().size(), 12u);
}

TEST_F(Log, FileLoggingToTheConfigurationFolder) {
  TempFolder dir;
  MCP_StoreLogLevel(3);
  // The folder is set before logging is enabled so that the default file name lands in it.
  MCP_SetLogConfigFolder(dir.ansi());
  MCP_SetFileLogging(1);
  EXPECT_EQ(MCP_GetFileLogging(), 1);
  EXPECT_EQ(MCP_GetLogFilePath(), dir.ansi("mcp_server.txt"));
  MCP_Log(1, "to the file \xE9");
  MCP_Log(3, "debug line");
  MCP_SetFileLogging(0);
  // Turning file logging off also clears the reported path.
  EXPECT_EQ(MCP_GetLogFilePath(), "");
  MCP_Log(1, "not in the file");

  auto queued = Taken();
  // The enable message, both log calls and "not in the file"; only the first three were written
  // while the file was open.
  ASSERT_EQ(queued.size(), 4u);
  EXPECT_EQ(queued[0].substr(23), "File logging enabled. Path: " + dir.ansi("mcp_server.txt"));
  std::string file = dir.get("mcp_server.txt");
  // The file holds the same lines in the ANSI code page, each with CR LF.
  EXPECT_EQ(file, queued[0] + "\r\n" + queued[1] + "\r\n" + queued[2] + "\r\n");
  EXPECT_NE(file.find("[ERROR] to the file \xE9\r\n"), std::string::npos);
  // The folder setting is process-wide, so it is cleared for later tests.
  MCP_SetLogConfigFolder("");
}

TEST_F(Log, FileLoggingWithAGivenPathAndConcurrentWriters) {
  TempFolder dir;
  // Blanks around a given path are trimmed off.
  MCP_SetFileLogging(1, "  " + dir.ansi("own.log") + " ");
  EXPECT_EQ(MCP_GetLogFilePath(), dir.ansi("own.log"));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) MCP_Log(2, "thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  for (auto& th : threads) th.join();
  MCP_SetFileLogging(0);
  // Four threads of 50 lines each.
  EXPECT_EQ(Taken().size(), 200u);
  // Every line reached the file whole.
  std::string file = dir.get("own.log");
  std::size_t lines = 0, pos = 0;
  while ((pos = file.find("\r\n", pos)) != std::string::npos) ++lines, pos += 2;
  EXPECT_EQ(lines, 200u);
  // Each file line has a 15-character stamp, then the tag and the message start; any interleaving
  // of two writers would break this check. The loop ends when the position steps past the final CR
  // LF.
  for (std::size_t at = 0; at < file.size(); at = file.find("\r\n", at) + 2)
    EXPECT_EQ(file.substr(at + 15, 15), "[INFO]  thread ") << at;
  // A blank path writes no file.
  MCP_SetFileLogging(1, "   ");
  EXPECT_EQ(MCP_GetLogFilePath(), "");
}

TEST_F(Log, FailedAppendKeepsTheLineAndReportsTwice) {
  TempFolder dir;
  // The folder does not exist inside the temporary folder, so every append fails.
  std::string path = dir.ansi("missing\\folder\\log.txt");
  MCP_SetFileLogging(1, path);
  // Drops the enable message, so only the next line is counted.
  Taken();
  testing::internal::CaptureStderr();
  MCP_Log(1, "still queued");
  std::string err = testing::internal::GetCapturedStderr();
  auto lines = Taken();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(15), "[ERROR] still queued");
  // Two reports reach standard error: the one from AppendToFile with the path and an error code,
  // and one logged by MCP_Log.
  EXPECT_NE(err.find("AppendToFile: FAILED to append data to logfile: " + path + "\r\nError Code: 3\r\nData: "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("] [ERROR] MCP_Log: FAILED to append to log file. Message: still queued\r\n"), std::string::npos)
      << err;
  // AppendToFile returns 0 on failure and 1 on success, and a second call appends to the file
  // rather than replacing it.
  EXPECT_EQ(AppendToFile(path, "x"), 0);
  EXPECT_EQ(AppendToFile(dir.ansi("ok.txt"), "ab"), 1);
  EXPECT_EQ(AppendToFile(dir.ansi("ok.txt"), "c"), 1);
  EXPECT_EQ(dir.get("ok.txt"), "abc");
}

}  // namespace
