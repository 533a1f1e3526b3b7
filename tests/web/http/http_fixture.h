// The HTTP client tests' starting state: a thread whose HTTP settings are
// all unset (time-outs 0, no proxy, no debug), no recorded error, and the
// run's test authority as the trusted one.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/http_state.h"
#include "platform/codepage.h"
#include "platform/winhttp.h"
#include "tests/support/http_stub.h"
#include "tests/support/tls_stub.h"
#include "web/http/http_request.h"

struct HttpTest : ::testing::Test {
  void SetUp() override {
    HTP_Config() = HTP_ThreadConfig{};
    HTP_Result() = HTP_LastResult{};
    PLT_HttpSetCaFile(http_stub::TestCa().CaFile());
  }
  void TearDown() override {
    HTP_Config() = HTP_ThreadConfig{};
    HTP_Result() = HTP_LastResult{};
  }

  // HTP_HTTPRequest with the thread's defaults and the given headers.
  std::int32_t Call(std::string_view method, std::string_view url, std::string_view body = {},
                    const HTP_HeaderArray* headers = nullptr, std::int32_t flags = 0) {
    raw.clear();
    return HTP_HTTPRequest(method, url, body, flags, -1, headers, raw);
  }

  // The end of the last error message after its time stamp.
  static std::string ErrorTail() {
    std::string m = HTP_GetLastErrorText();
    std::size_t at = m.find("] ");
    return at == std::string::npos ? m : m.substr(at + 2);
  }

  static std::string A16(const std::u16string& s) { return PLT_Utf16ToAnsi(s); }

  static HTP_HeaderArray Headers(std::initializer_list<std::pair<std::u16string, std::u16string>> list) {
    HTP_HeaderArray a;
    for (const auto& [n, v] : list) a.records.push_back(HTP_MakeHeader(n, v));
    return a;
  }

  std::string raw;
};
