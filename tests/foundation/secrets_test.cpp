#include "foundation/secrets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Secrets, SecretNames) {
  for (const char* name : {"api_key", "SerperAPIKey", "auth_token", "Authorization", "X-API-KEY",
                           "x-goog-api-key", "password", "client_secret", "auth"}) {
    EXPECT_TRUE(INT_IsSecretName(name)) << name;
  }
  for (const char* name : {"key", "name", "help_topic", "tool_name", "keys", "author", "path"}) {
    EXPECT_FALSE(INT_IsSecretName(name)) << name;
  }
}

TEST(Secrets, CredentialHeaderNames) {
  for (const char* name : {"Cookie", "X-Auth-Key", "Ocp-Apim-Subscription-Key", "X-Session", "Authorization",
                           "X-API-KEY", "Proxy-Authorization", "X-CSRF-TOKEN", "X-Client-Secret", "X-Password",
                           "X-Credential", "passwd"}) {
    EXPECT_TRUE(INT_IsCredentialHeaderName(name)) << name;
  }
  for (const char* name : {"Accept", "Accept-Language", "User-Agent", "X-Request-Id", "Content-Type", "Referer"}) {
    EXPECT_FALSE(INT_IsCredentialHeaderName(name)) << name;
  }
}

TEST(Secrets, UrlMasking) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://h/p?key=abc&q=1", "http://h/p?key=***&q=1"},
      {"https://h/p?q=1&API_KEY=s&access_token=t#frag", "https://h/p?q=1&API_KEY=***&access_token=***#frag"},
      {"http://user:pw@h:1/x?keys=1", "http://user:***@h:1/x?keys=1"},
      {"http://h/p", "http://h/p"},
      {"http://h/p?novalue&key", "http://h/p?novalue&key"},
      {"not a url", "not a url"},
  };
  for (const Case& c : cases) EXPECT_EQ(INT_MaskUrlSecrets(c.in), c.out) << c.in;
}

// What of a credential header's value an error text must not show: the
// whole value and its last word, and each cookie's value of a Cookie header.
TEST(Secrets, CredentialValueTexts) {
  using Texts = std::vector<std::string>;
  struct Case {
    const char* name;
    const char* value;
    Texts texts;
  } cases[] = {
      {"Authorization", " Bearer sk-1 ", {"Bearer sk-1", "sk-1"}},
      {"X-API-Key", "k1", {"k1"}},
      // Cookie values of 8 characters and more: "dark" is a setting.
      {"Cookie", "sid=cookiesecret-222; theme=dark",
       {"sid=cookiesecret-222; theme=dark", "theme=dark", "cookiesecret-222"}},
      // Quotes go, empty values and pairs are skipped, a pair without "=" is
      // a value, and a value may hold "=".
      {" cookie ", "a=\"q v 12345\"; b=;; lone-value; c==x1234567",
       {"a=\"q v 12345\"; b=;; lone-value; c==x1234567", "c==x1234567", "q v 12345", "lone-value", "=x1234567"}},
      {"Cookie", "a=1234567; b=12345678", {"a=1234567; b=12345678", "b=12345678", "12345678"}},
      {"X-Cookie-Jar", "a=1; b=2", {"a=1; b=2", "b=2"}},
      {"Cookie", "  ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(INT_CredentialValueTexts(c.name, c.value), c.texts) << c.value;
}
