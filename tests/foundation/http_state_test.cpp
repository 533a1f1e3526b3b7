#include "foundation/http_state.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Each test runs on a fresh thread, so it starts from the zero state.
template <class F>
void OnFreshThread(F f) {
  std::thread(f).join();
}

TEST(HttpState, TimeoutRules) {
  OnFreshThread([] {
    EXPECT_EQ(HTP_GetConnectTimeout(), 0);
    HTP_SetConnectTimeout(-1);
    EXPECT_EQ(HTP_GetConnectTimeout(), 0);
    HTP_SetConnectTimeout(0);
    EXPECT_EQ(HTP_GetConnectTimeout(), 10000);
    HTP_SetConnectTimeout(-5);
    EXPECT_EQ(HTP_GetConnectTimeout(), 10000);
    HTP_SetConnectTimeout(1234);
    EXPECT_EQ(HTP_GetConnectTimeout(), 1234);

    struct Case {
      std::int32_t in;
      bool all;  // HTP_SetAllTimeouts, else HTP_SetTimeouts
      std::int32_t r, c, s, v;
    };
    const Case cases[] = {
        {0, false, 5000, 10000, 15000, 500000},
        {0, true, 5000, 10000, 15000, 60000},
        {-1, false, 0, 0, 0, 0},
        {-1, true, 0, 0, 0, 0},
        {77, true, 77, 77, 77, 77},
    };
    for (const auto& k : cases) {
      if (k.all) HTP_SetAllTimeouts(k.in);
      else HTP_SetTimeouts(k.in, k.in, k.in, k.in);
      EXPECT_EQ(HTP_GetResolveTimeout(), k.r) << k.in;
      EXPECT_EQ(HTP_GetConnectTimeout(), k.c) << k.in;
      EXPECT_EQ(HTP_GetSendTimeout(), k.s) << k.in;
      EXPECT_EQ(HTP_GetReceiveTimeout(), k.v) << k.in;
    }
  });
}

TEST(HttpState, InitDefaultsAndPerThreadValues) {
  OnFreshThread([] {
    HTP_SetReceiveTimeout(777);
    HTP_SetAPIKey("  secret ");
    HTP_SetDebug(5);
    HTP_Result().content_type = "text/plain";
    HTP_Init();
    EXPECT_EQ(HTP_GetResolveTimeout(), 5000);
    EXPECT_EQ(HTP_GetConnectTimeout(), 10000);
    EXPECT_EQ(HTP_GetSendTimeout(), 15000);
    EXPECT_EQ(HTP_GetReceiveTimeout(), 777);  // a receive time-out already set stays
    EXPECT_EQ(HTP_GetProxyName(), u"");
    EXPECT_EQ(HTP_GetProxyBypass(), u"<local>");
    EXPECT_EQ(HTP_GetAPIKey(), "");
    EXPECT_EQ(HTP_GetDebug(), 0);
    EXPECT_EQ(HTP_Result().content_type, "text/plain");
    // A second init keeps the settings made since.
    HTP_SetConnectTimeout(3);
    HTP_Init();
    EXPECT_EQ(HTP_GetConnectTimeout(), 3);

    HTP_SetAPIKey(" k1 ");
    EXPECT_EQ(HTP_GetAPIKey(), "k1");
    OnFreshThread([] { EXPECT_EQ(HTP_GetAPIKey(), ""); });  // other threads never see it
    EXPECT_EQ(HTP_GetAPIKey(), "k1");
  });
}

TEST(HttpState, SmallSetters) {
  OnFreshThread([] {
    for (std::int32_t bad : {31, -1}) {
      HTP_SetUserAgentIndex(5);
      HTP_SetUserAgentIndex(bad);
      EXPECT_EQ(HTP_GetUserAgentIndex(), 0) << bad;
    }
    HTP_SetUserAgentIndex(30);
    EXPECT_EQ(HTP_GetUserAgentIndex(), 30);
    HTP_SetDefaultFlags(0x800000);
    EXPECT_EQ(HTP_GetDefaultFlags(), 0x800000);
    HTP_SetOptionByte(9);
    EXPECT_EQ(HTP_GetOptionByte(), 1);
    HTP_UseProxy(0);
    HTP_SetProxy(" proxy:8080 ", "  *.local;<local> ");
    EXPECT_EQ(HTP_Config().use_proxy, 1);
    EXPECT_EQ(HTP_GetProxyName(), u"proxy:8080");
    EXPECT_EQ(HTP_GetProxyBypass(), u"*.local;<local>");
    HTP_SetProxy(std::string(300, 'p'), "");
    EXPECT_EQ(HTP_GetProxyName(), std::u16string(256, u'p'));
    EXPECT_EQ(HTP_Config().proxy_name.size(), 256u);
  });
}

TEST(HttpState, Vocabulary) {
  EXPECT_EQ(HTP_MethodCode(" patch "), 3);
  EXPECT_EQ(HTP_MethodCode("get"), 0);
  EXPECT_EQ(HTP_MethodCode("OPTIONS"), -1);
  EXPECT_EQ(HTP_MethodName(4), u"DELETE");
  EXPECT_EQ(HTP_MethodName(9), u"GET");
  EXPECT_EQ(HTP_MethodName(-1), u"GET");
  EXPECT_EQ(HTP_UserAgent(99), HTP_UserAgent(0));
  EXPECT_EQ(HTP_UserAgent(0).rfind(u"Varkel (Win); ", 0), 0u);
  EXPECT_EQ(HTP_UserAgent(19), u"Opera/9.80 (Windows NT 6.1; WOW64) Presto/2.12.388 Version/12.18");
  EXPECT_EQ(HTP_UserAgent(30).substr(0, 11), u"Mozilla/5.0");

  EXPECT_EQ(HTP_ErrorText(0), "OK");
  EXPECT_EQ(HTP_ErrorText(12002), "Request timed out");
  EXPECT_EQ(HTP_ErrorText(12179), "SSL certificate uses weak signature");
  EXPECT_EQ(HTP_ErrorText(2), "The system cannot find the file specified.\r\n");
  EXPECT_EQ(HTP_ErrorText(12345678), "Unknown WinHTTP/System Error Code: 12345678 (Hex: BC614E)");
}

// "[MM-DD-YYYY hh:mm:ss] "
bool HasStamp(const std::string& msg) {
  const std::string shape = "[00-00-0000 00:00:00] ";
  if (msg.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i)
    if (shape[i] == '0' ? !isdigit(static_cast<unsigned char>(msg[i])) : msg[i] != shape[i]) return false;
  return true;
}

TEST(HttpState, SetLastErrorTextAndLog) {
  OnFreshThread([] {
    EXPECT_EQ(HTP_GetLastErrorText(), "No errors recorded.");
    HTP_SetLastError("WinHttpSendRequest", 12002, "", "");
    std::string msg = HTP_GetLastErrorText();
    EXPECT_TRUE(HasStamp(msg)) << msg;
    EXPECT_EQ(msg.substr(22), "WinHttpSendRequest: Error ( 12002): Request timed out");
    EXPECT_EQ(HTP_GetLastErrorCode(), 12002u);
    EXPECT_EQ(HTP_GetErrorLog(), msg + "\r\n");

    HTP_SetLastError("Ctx", 0, "http://x", "T");
    EXPECT_EQ(HTP_GetLastErrorText(), "No errors recorded.");
    EXPECT_EQ(HTP_GetLastErrorCode(), 0u);
    EXPECT_EQ(HTP_GetErrorLog(), msg + "\r\n");  // the log keeps its text

    HTP_SetLastError("Ctx", 12029, "http://h/a", "GET");
    EXPECT_EQ(HTP_GetLastErrorText().substr(22),
              "Ctx (URL: http://h/a...) (Type: GET): Error ( 12029): Cannot connect to server");
    HTP_SetLastError("Ctx", 7, "CLIPBOARD SET TEXT failed after retries", "");
    EXPECT_EQ(HTP_GetLastErrorText().substr(22),
              "Ctx (URL: CLIPBOARD SET TEXT failed after retries...): Error ( 7): "
              "Unknown WinHTTP/System Error Code: 7 (Hex: 7)");

    HTP_ClearLastError(2);
    EXPECT_EQ(HTP_GetLastErrorCode(), 0u);
    EXPECT_FALSE(HTP_GetErrorLog().empty());
    HTP_ClearLastError(1);
    EXPECT_EQ(HTP_GetErrorLog(), "");
  });
}

TEST(HttpState, UrlsLoseSecretsAndAreCutAt80) {
  OnFreshThread([] {
    std::string longUrl = "https://example.test/" + std::string(200, 'a');
    HTP_SetLastError("C", 12002, longUrl, "");
    EXPECT_NE(HTP_GetLastErrorText().find(" (URL: " + longUrl.substr(0, 80) + "...): "), std::string::npos);

    struct Case {
      std::string url, shown;
    };
    const Case cases[] = {
        {"https://user:pa55@api.test:8443/v1/x?key=SECRET&q=1", "https://api.test:8443/v1/x"},
        {"http://token@host?access_token=abc", "http://host"},
        {"http://host/path/with@sign", "http://host/path/with@sign"},
        {"\\\\?\\C:\\dir\\file.txt", "\\\\?\\C:\\dir\\file.txt"},  // not a URL: unchanged
    };
    for (const auto& c : cases) {
      HTP_SetLastError("C", 12002, c.url, "");
      EXPECT_NE(HTP_GetLastErrorText().find(" (URL: " + c.shown + "...): "), std::string::npos)
          << HTP_GetLastErrorText();
      EXPECT_EQ(HTP_GetErrorLog().find("SECRET"), std::string::npos);
      EXPECT_EQ(HTP_GetErrorLog().find("pa55"), std::string::npos);
    }
  });
}

TEST(HttpState, ErrorLogIsCutToItsLast8192Bytes) {
  OnFreshThread([] {
    std::string expected;
    for (int i = 0; i < 200; ++i) {
      HTP_SetLastError("Step" + std::to_string(i) + std::string(100, '.'), 12030, "", "");
      expected += HTP_GetLastErrorText() + "\r\n";
      if (expected.size() > 16384) expected.erase(0, expected.size() - 8192);
      ASSERT_EQ(HTP_GetErrorLog(), expected) << i;
    }
    EXPECT_LE(HTP_GetErrorLog().size(), 16384u);
    EXPECT_GE(HTP_GetErrorLog().size(), 8192u);
  });
}

}  // namespace
