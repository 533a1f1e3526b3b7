#include "server/rpc/log_redact.h"

#include <gtest/gtest.h>

TEST(LogRedact, SecretNames) {
  for (const char* name : {"api_key", "SerperAPIKey", "auth_token", "Authorization", "X-API-KEY",
                           "password", "client_secret", "auth"}) {
    EXPECT_TRUE(INT_IsSecretName(name)) << name;
  }
  for (const char* name : {"key", "name", "help_topic", "tool_name", "keys", "author", "path"}) {
    EXPECT_FALSE(INT_IsSecretName(name)) << name;
  }
}

TEST(LogRedact, ReplacesSecretValuesOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"params":{"name":"WebTools::Search","arguments":{"api_key":"sk-123","q":"x"}}})",
       R"({"params":{"name":"WebTools::Search","arguments":{"api_key":"***","q":"x"}}})"},
      {R"({"SerperAPIKey" : "a\"b\\", "port": 5555})", R"({"SerperAPIKey" : "***", "port": 5555})"},
      {R"({"auth_token":12345,"Authorization":{"scheme":"Bearer","v":"x}"}})",
       R"({"auth_token":"***","Authorization":"***"})"},
      // A secret name as a value, not as a member name, stays.
      {R"({"key":"api_key","value":"token"})", R"({"key":"api_key","value":"token"})"},
      // Broken JSON, cut in the middle of the secret.
      {R"({"password":"hunt)", R"({"password":"***")"},
      {"not json at all", "not json at all"},
  };
  for (const Case& c : cases) EXPECT_EQ(INT_RedactSecrets(c.in), c.out) << c.in;
}
