#include "server/http/http_response.h"

#include <gtest/gtest.h>

#include <thread>

#include "foundation/log.h"
#include "tests/support/conn_pair.h"

TEST_F(Pair, ErrorRepliesAlwaysCarryABody) {
  struct Case {
    int status;
    std::string reason, body, sent;
  } cases[] = {
      {404, "Not Found", "{}", "{ \"error\": \"HTTP 404 Not Found\" }"},
      {400, "Bad Request", "   ", "{ \"error\": \"HTTP 400 Bad Request\" }"},
      {200, "OK", "{}", "{}"},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(INT_HTP_SendResponse(conn, k.status, k.reason, k.body, 1), 1);
    std::string got = ReadAll();
    EXPECT_EQ(got.substr(got.find("\r\n\r\n") + 4), k.sent);
    EXPECT_NE(got.find("Content-Length: " + std::to_string(k.sent.size()) + "\r\n"), std::string::npos);
  }
  std::string big(8193, 'z');
  ASSERT_EQ(INT_HTP_SendResponse(conn, 200, "OK", big, 0), 1);
  EXPECT_FALSE(SRV_ConnIsOpen(conn));
  std::string got = ReadAll();
  EXPECT_EQ(got.substr(got.find("\r\n\r\n") + 4), big);
}

// The debug hex dump of a reply shows what the [SEND] line shows: the reply
// is sent whole, its secrets never reach the log.
TEST_F(Pair, ReplyHexDumpHidesSecrets) {
  std::int32_t level = MCP_GetLogLevel();
  MCP_StoreLogLevel(3);
  MCP_TakeLogLines();
  const std::string body = R"({"result":{"api_key":"ZZZZ"}})";
  HTP_SendJsonResponse(conn, 200, "OK", {}, body);
  std::string got = ReadAll();
  EXPECT_EQ(got.substr(got.find("\r\n\r\n") + 4), body);
  std::u16string log;
  for (const std::u16string& line : MCP_TakeLogLines()) log += line;
  MCP_StoreLogLevel(level);
  EXPECT_NE(log.find(u"FINAL JSON BODY BYTES"), std::u16string::npos);
  EXPECT_EQ(log.find(u"5A 5A 5A 5A"), std::u16string::npos);  // "ZZZZ" in hex
  EXPECT_EQ(log.find(u"ZZZZ"), std::u16string::npos);
}

// Head and body go out whole, in order, however large, also when the body
// comes in parts that the socket takes a bit at a time; a client that hangs
// up midway gets the body piece where the send failed named, never the head.
TEST_F(Pair, HeadAndBodyGoOutWholeAndAFailureNamesItsPiece) {
  std::string body(300000, 'b');
  for (std::size_t i = 0; i < body.size(); i += 1000) body[i] = static_cast<char>('0' + i / 1000 % 10);
  const std::string head = INT_HTP_JsonHead(200, "OK", body.size(), {});
  const std::string_view whole = body;
  const std::string_view parts[] = {whole.substr(0, 7), {}, whole.substr(7, 250000), whole.substr(250007)};
  INT_HTP_SendResult r;
  std::thread sender([&] { r = INT_HTP_SendHeadAndParts(conn, head, parts); });
  std::string got;
  char buf[65536];
  std::size_t n;
  while (got.size() < head.size() + body.size() && PLT_SockRecv(client, buf, sizeof buf, 2000, n) == 0 && n > 0)
    got.append(buf, n);
  sender.join();
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(got, head + body);

  // The client reads nothing and goes: the send stops inside the body.
  std::string huge(64 << 20, 'h');
  PLT_SockClose(client);
  client = PLT_kNoSocket;
  r = INT_HTP_SendHeadAndBody(conn, head, huge);
  EXPECT_NE(r.error, 0);
  ASSERT_NE(r.failed_at, std::string::npos);
  EXPECT_EQ(r.failed_at % INT_HTP_kSendPiece, 0u);
  EXPECT_LT(r.failed_at, huge.size());
}
