/*
 * Decides by name which members, headers and URL query parameters hold secrets, and picks out what
 * of a value or URL to hide. INT_IsSecretName is the base test: it lowercases A-Z, drops "_", "-",
 * " " and ".", then looks for any of a fixed list of parts. QueryNameIsSecret adds the bare name
 * "key" for query parameters, and INT_IsCredentialHeaderName widens the test for headers.
 * INT_MaskUrlSecrets and INT_CredentialValueTexts apply these tests to a whole URL or header
 * value.
 */
#include "foundation/secrets.h"

#include <array>

#include "foundation/text_ascii.h"

namespace {

constexpr std::array<std::string_view, 9> kSecretParts = {
    "apikey", "token", "secret", "password", "passwd", "authorization", "credential",
    "privatekey", "accesskey"};

// The exact name "key" counts in a query although it is no part of kSecretParts, so "?key=..." is
// hidden while "?monkey=..." is not.
bool QueryNameIsSecret(std::string_view name) {
  const std::string folded = TextLowerAscii(name);
  return folded == "key" || INT_IsSecretName(name);
}

}  // namespace

// Folding first lets every spelling meet one part: "X-API-KEY" becomes "xapikey" and
// "SerperAPIKey" becomes "serperapikey", both holding "apikey". "auth" counts only as the whole
// name, so "author" is not a secret.
bool INT_IsSecretName(std::string_view name) {
  std::string folded;
  for (char c : name) {
    if (c == '_' || c == '-' || c == ' ' || c == '.') continue;
    folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (folded == "auth") return true;
  for (std::string_view part : kSecretParts) {
    if (folded.find(part) != std::string::npos) return true;
  }
  return false;
}

// The part test works on the lowercased name with its separators kept, so "Monkey" matches through
// "key". The fallback catches split spellings such as "pass-word", which INT_IsSecretName folds to
// "password".
bool INT_IsCredentialHeaderName(std::string_view name) {
  static constexpr std::string_view kParts[] = {"auth", "key", "token", "secret", "session", "password", "cookie"};
  const std::string folded = TextLowerAscii(name);
  for (std::string_view part : kParts)
    if (folded.find(part) != std::string::npos) return true;
  return INT_IsSecretName(name);
}

namespace {
constexpr std::size_t kMinCookieValueChars = 8;
}  // namespace

// Texts are not deduplicated: a Cookie value "abcdefghij" with no "=" is listed both as the whole
// value and as its one cookie.
std::vector<std::string> INT_CredentialValueTexts(std::string_view name, std::string_view value) {
  std::vector<std::string> texts;
  auto add = [&texts](std::string_view text) {
    if (!text.empty()) texts.emplace_back(text);
  };
  value = TextTrimBlanks(value);
  add(value);
  if (const std::size_t blank = value.find_last_of(" \t"); blank != std::string_view::npos)
    add(value.substr(blank + 1));
  if (TextLowerAscii(TextTrimBlanks(name)) != "cookie") return texts;
  // "a=1; b=2": one value after each pair's first "="; a pair without one
  // is a value alone. A short value ("en", "1", "dark") is a setting, not a
  // credential, and hiding it would hide every such word or digit of the
  // text: as with keys, values under 8 characters are not looked for.
  for (std::size_t at = 0; at <= value.size();) {
    std::size_t end = value.find(';', at);
    if (end == std::string_view::npos) end = value.size();
    std::string_view pair = value.substr(at, end - at);
    // Only the first "=" splits, so "t=a=b" yields "a=b".
    if (const std::size_t eq = pair.find('='); eq != std::string_view::npos) pair.remove_prefix(eq + 1);
    pair = TextTrimBlanks(pair);
    // Quotes come off only when both ends hold one, and before the length test, so a quoted value
    // of 7 characters is skipped.
    if (pair.size() >= 2 && pair.front() == '"' && pair.back() == '"') pair = pair.substr(1, pair.size() - 2);
    if (pair.size() >= kMinCookieValueChars) add(pair);
    // at moves one past each ";". Because the loop runs while at <= value.size(), it still visits
    // the empty text after a trailing ";", where nothing is added.
    at = end + 1;
  }
  return texts;
}

std::string INT_MaskUrlSecrets(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  std::size_t scheme = url.find("://");
  std::size_t i = 0;
  if (scheme != std::string_view::npos) {
    // user:password@ before the host.
    std::size_t host = scheme + 3;
    std::size_t end = url.find_first_of("/?#", host);
    if (end == std::string_view::npos) end = url.size();
    // Searching back from the authority's end finds the last "@" within it. at >= host rejects an
    // "@" that lies before the host's start.
    std::size_t at = url.rfind('@', end);
    if (at != std::string_view::npos && at >= host) {
      // The first ":" after the host start and before the "@" ends the user name. User information
      // without one, as in "u@h", stays as it is.
      std::size_t colon = url.find(':', host);
      if (colon != std::string_view::npos && colon < at) {
        out.append(url.substr(0, colon + 1));
        out += "***";
        i = at;
      }
    }
  }
  std::size_t query = url.find('?', i);
  if (query == std::string_view::npos) {
    out.append(url.substr(i));
    return out;
  }
  std::size_t fragment = url.find('#', query);
  if (fragment == std::string_view::npos) fragment = url.size();
  out.append(url.substr(i, query + 1 - i));
  std::size_t p = query + 1;
  // Because p <= fragment, a pair may end right at the fragment or at the URL's end, and an empty
  // query ("x?#f") passes once with an empty pair. "&" is written back only between pairs, so
  // every separator stays in place.
  while (p <= fragment) {
    std::size_t amp = url.find('&', p);
    if (amp == std::string_view::npos || amp > fragment) amp = fragment;
    std::string_view pair = url.substr(p, amp - p);
    std::size_t eq = pair.find('=');
    // A pair without "=" is copied whole, even when its name is a secret one.
    if (eq != std::string_view::npos && QueryNameIsSecret(pair.substr(0, eq))) {
      out.append(pair.substr(0, eq + 1));
      out += "***";
    } else {
      out.append(pair);
    }
    if (amp < fragment) out += '&';
    p = amp + 1;
  }
  out.append(url.substr(fragment));
  return out;
}
