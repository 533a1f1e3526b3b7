/*
 * Tests HandleClientCommand, which reads a text line from socket a and writes a CRLF-ended reply
 * that the peer b reads. The "CMD:" prefix is matched in any case and the name is uppercased, but
 * a trailing blank stays in the name and makes it unknown. Blank lines and lines without a colon
 * get their own NAK texts. Every reply, sent or not, is logged, and sending gives up on an invalid
 * socket, on a reply too long for one line, and after 30 seconds against a full peer.
 */
#include "net/net_protocols.h"
#include "tests/net/net_fixture.h"
#include "tests/net/protocol_fixture.h"

namespace {

using Command = NetPair;

}  // namespace

TEST_F(Command, RepliesOnTheWire) {
  const struct {
    std::string line, reply, log;
  } cases[] = {
      {"cmd:hello", "ACK:HELLO\r\n", ""},
      {"CMD:HeLLo", "ACK:HELLO\r\n", ""},
      {"CMD:HELLO ", "NAK:HELLO |Unknown Command\r\n", "HandleClientCommand: Unknown command: HELLO "},
      {"CMD:", "NAK:|Unknown Command\r\n", "HandleClientCommand: Unknown command: "},
      {"   ", "NAK:|Empty Command\r\n", "HandleClientCommand: Empty command line"},
      {"", "NAK:|Empty Command\r\n", "HandleClientCommand: Empty command line"},
      {"PING", "NAK:PING|Invalid Command Format\r\n", "HandleClientCommand: Invalid command format: PING"},
  };
  for (const auto& c : cases) {
    HandleClientCommand(a, c.line);
    EXPECT_EQ(ReadAll(b), c.reply) << c.line;
    const auto lines = TakeLines();
    if (!c.log.empty()) {
      EXPECT_TRUE(HasLine(lines, "[ERROR] " + c.log)) << c.line;
    }
    // Every case logs the reply without its CRLF next to the original line.
    EXPECT_TRUE(HasLine(lines, "HandleClientCommand: Sent response '" + c.reply.substr(0, c.reply.size() - 2) +
                                   "' for command '" + c.line + "'"));
  }
}

TEST_F(Command, AReplyTooLongForALineIsNotSent) {
  // A line without a colon is echoed back in its NAK, so this reply runs past 65,550 characters
  // and is not sent at all.
  const std::string line(65530, 'x');
  HandleClientCommand(a, line);
  EXPECT_EQ(ReadAll(b), "");
  EXPECT_TRUE(HasLine(TakeLines(), "HandleClientCommand: Failed to send response 'NAK:xxx"));
}

TEST_F(Command, AnInvalidSocketSendsNothing) {
  for (NW_Socket s : {NW_Socket{0}, NW_kInvalidSocket}) {
    HandleClientCommand(s, "CMD:HELLO");
    // The log text has two blanks before the handle.
    EXPECT_TRUE(HasLine(TakeLines(), "HandleClientCommand: Invalid socket handle  " + std::to_string(s)));
  }
}

// The reply waits at most 30 seconds for a peer that reads nothing, not
// the 30000 seconds a reply once had.
TEST_F(Command, AReplyToAPeerThatReadsNothingGivesUpInThirtySeconds) {
  // Fill the peer's window, so the reply cannot go.
  std::string block(1 << 20, 'f');
  // Sends until the nonblocking send takes nothing more, leaving the peer's receive window full.
  while (NW_TrySend(a, block) > 0) {
  }
  const double start = NowMs();
  HandleClientCommand(a, "CMD:HELLO");
  const double took = NowMs() - start;
  // The lower bound shows the send really waited for its time-out; the upper bound shows it gave
  // up instead of waiting far longer.
  EXPECT_GE(took, 29000.0);
  EXPECT_LT(took, 90000.0);
  EXPECT_TRUE(HasLine(TakeLines(), "HandleClientCommand: Failed to send response 'ACK:HELLO'"));
}
