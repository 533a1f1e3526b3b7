/*
 * Tests the FIN / FIN-ACK shutdown exchange and the ACK reply over NetPair's socket pair. The
 * initiator sends FIN\r\n and waits for FIN-ACK\r\n, the responder expects FIN\r\n exactly, and
 * NW_ClientReadAck reads ACK\r\n and echoes it back.
 */
#include "tests/net/net_fixture.h"

using Handshake = NetPair;

TEST_F(Handshake, InitiatorAndResponder) {
  std::int32_t responder = -9;
  // The responder runs on a thread because each side blocks until the other's words arrive.
  std::thread t([&] { responder = NW_PerformGracefulShutdown(b, 3, NW_kRoleResponder); });
  EXPECT_EQ(NW_PerformGracefulShutdown(a, 3, NW_kRoleInitiator), 1);
  t.join();
  EXPECT_EQ(responder, 1);
}

TEST_F(Handshake, TheWireCarriesExactlyTheWords) {
  std::thread t([&] { NW_PerformGracefulShutdown(a, 2, NW_kRoleInitiator); });
  std::string got(5, ' ');
  ASSERT_EQ(NW_RecvExact(b, 5, got, 2), 1);
  EXPECT_EQ(got, "FIN\r\n");
  ASSERT_EQ(NW_Send(b, "FIN-ACK\r\n", 2), 9);
  t.join();
}

TEST_F(Handshake, MismatchesAndRoles) {
  ASSERT_EQ(NW_Send(b, "fin\r\n", 2), 5);
  // Matching is exact, so lowercase fin fails and the responder answers nothing.
  EXPECT_EQ(NW_PerformGracefulShutdown(a, 2, NW_kRoleResponder), 0);
  EXPECT_TRUE(HasLine(TakeLines(), "Protocol mismatch. Expected FIN, got: \"fin\r\n\""));
  EXPECT_EQ(NW_RecvAsync_CheckReadiness(b), -2);  // nothing was sent back
  EXPECT_EQ(NW_PerformGracefulShutdown(a, 2, 3), 0);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_PerformGracefulShutdown: Invalid role specified:  3"));
  NW_CloseSocket(b);
  b = NW_kInvalidSocket;
  // With the peer closed, the initiator gets no FIN-ACK and returns 0.
  EXPECT_EQ(NW_PerformGracefulShutdown(a, 2, NW_kRoleInitiator), 0);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_PerformGracefulShutdown (Initiator): Did not receive FIN-ACK."));
}

TEST_F(Handshake, ClientReadAck) {
  ASSERT_EQ(NW_Send(b, "ACK\r\n", 2), 5);
  EXPECT_EQ(NW_ClientReadAck(a), 1);
  std::string got(5, ' ');
  ASSERT_EQ(NW_RecvExact(b, 5, got, 2), 1);
  EXPECT_EQ(got, "ACK\r\n");
  ASSERT_EQ(NW_Send(b, "NAK\r\n", 2), 5);
  EXPECT_EQ(NW_ClientReadAck(a), 0);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_ClientReadAck: Data mismatch, received \"NAK\r\n\", expected \"ACK\r\n\""));
  EXPECT_EQ(NW_RecvAsync_CheckReadiness(b), -2);
}

TEST_F(Handshake, ClientReadAckGivesUpAfterThirtySeconds) {
  const double start = NowMs();
  // No reply comes; the call takes no timeout argument, and the wait lasts about 30 s before it
  // fails.
  EXPECT_EQ(NW_ClientReadAck(a), 0);
  const double took = NowMs() - start;
  EXPECT_GE(took, 29900.0);
  EXPECT_LT(took, 90000.0);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_ClientReadAck: Failed to receive ACK, NW_RecvExact failed"));
}
