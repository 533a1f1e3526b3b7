#include "server/rpc/log_redact.h"

#include <array>

#include "server/core/groups.h"

namespace {

constexpr std::array<std::string_view, 9> kSecretParts = {
    "apikey", "token", "secret", "password", "passwd", "authorization", "credential",
    "privatekey", "accesskey"};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Index just past the JSON string that starts with the quote at i (or the end
// of the text when it is not closed).
std::size_t SkipString(std::string_view s, std::size_t i) {
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      return i + 1;
    }
  }
  return s.size();
}

// Index just past a bare value (number, true, false, null, or garbage).
std::size_t SkipBare(std::string_view s, std::size_t i) {
  while (i < s.size() && !IsBlank(s[i]) && s[i] != ',' && s[i] != '}' && s[i] != ']') ++i;
  return i;
}

// Index just past the object or array that starts at i; strings inside may
// hold brackets.
std::size_t SkipNested(std::string_view s, std::size_t i) {
  int depth = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      i = SkipString(s, i);
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1;
    }
    ++i;
  }
  return s.size();
}

}  // namespace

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

std::string INT_RedactSecrets(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '"') {
      out += s[i++];
      continue;
    }
    std::size_t end = SkipString(s, i);
    std::string_view token = s.substr(i, end - i);
    out += token;
    i = end;
    std::size_t j = i;
    while (j < s.size() && IsBlank(s[j])) ++j;
    if (j >= s.size() || s[j] != ':') continue;
    // A member name: the raw text between the quotes is enough to judge it.
    std::string_view name = token.substr(1, token.size() >= 2 ? token.size() - 2 : 0);
    if (!INT_IsSecretName(name)) continue;
    ++j;
    while (j < s.size() && IsBlank(s[j])) ++j;
    out += s.substr(i, j - i);
    if (j >= s.size()) {
      i = j;
      continue;
    }
    std::size_t value_end = s[j] == '"'                  ? SkipString(s, j)
                            : (s[j] == '{' || s[j] == '[') ? SkipNested(s, j)
                                                           : SkipBare(s, j);
    out += "\"***\"";
    i = value_end;
  }
  return out;
}

namespace {
thread_local bool t_hidden = false;
std::string Hidden(std::string_view body) {
  return "(" + std::to_string(body.size()) + " bytes, not shown: they hold stored values)";
}
}  // namespace

std::string INT_TraceRequestBody(std::string_view body) {
  const auto hides = MCP_Groups().trace_hides_body;
  t_hidden = hides != nullptr && hides(body);
  return t_hidden ? Hidden(body) : INT_RedactSecrets(body);
}

std::string INT_TraceReplyBody(std::string_view body) { return t_hidden ? Hidden(body) : INT_RedactSecrets(body); }
