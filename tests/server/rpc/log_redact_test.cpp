#include "server/rpc/log_redact.h"

#include <gtest/gtest.h>

#include <string>

TEST(LogRedact, ReplacesSecretValuesAsTheParserReadsThem) {
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {R"({"params":{"name":"WebTools::Search","arguments":{"api_key":"sk-123","q":"x"}}})",
       R"({"params":{"arguments":{"api_key":"***","q":"x"},"name":"WebTools::Search"}})"},
      {R"({"SerperAPIKey" : "a\"b\\", "port": 5555})", R"({"SerperAPIKey":"***","port":5555})"},
      {R"({"auth_token":12345,"Authorization":{"scheme":"Bearer","v":"x}"}})",
       R"({"Authorization":"***","auth_token":"***"})"},
      // Names written with escapes, values with blanks and commas, arrays.
      {R"([{"api\u005fkey":"sk 1, sk 2"},{"pass\u0077ord":["a","b"]}])",
       R"([{"api_key":"***"},{"password":"***"}])"},
      // Blanks the parser skips around values.
      {std::string("{\"token\":\xC2\xA0\"sk-9\"\xC2\xA0}"), R"({"token":"***"})"},
      // A secret name as a value, not as a member name, stays.
      {R"({"key":"api_key","value":"token"})", R"({"key":"api_key","value":"token"})"},
      // What does not parse shows only its length.
      {R"({"password":"hunt)", "(17 bytes, not JSON: not shown)"},
      {"not json at all", "(15 bytes, not JSON: not shown)"},
  };
  for (const Case& c : cases) EXPECT_EQ(INT_RedactSecrets(c.in), c.out) << c.in;
}
