/*
 * Builds a response head from lines fed in one at a time. PLT_HttpHeadReader::Line gathers the raw
 * bytes of a head in raw_ and reads the status code from its status line. Line drops a 1xx head
 * when its blank line arrives. Take then splits the gathered text into status text and fields, and
 * resets the reader.
 */
#include "platform/http_head.h"

#include <limits>

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// ASCII-only case folding, with lengths compared first, so "content-length" matches
// "Content-Length".
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

const std::string* PLT_HttpHead::Field(std::string_view name) const {
  for (const auto& f : fields)
    if (SameName(f.first, name)) return &f.second;
  return nullptr;
}

bool PLT_HttpHead::LengthsAgree() const {
  // -1 stands for no length yet; the first value sets it, so every later Content-Length field must
  // repeat that value.
  std::int64_t length = -1;
  for (const auto& f : fields)
    if (SameName(f.first, "Content-Length") && !PLT_HttpContentLength(f.second, length)) return false;
  return true;
}

bool PLT_HttpContentLength(std::string_view value, std::int64_t& length) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  if (value.empty()) return false;
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  std::int64_t n = 0;
  for (char c : value) {
    // The overflow test comes before the multiply: n*10+d fits only when n <= (max-d)/10, so a
    // value of 20 digits is refused and never wraps.
    if (c < '0' || c > '9' || n > (kMost - (c - '0')) / 10) return false;
    n = n * 10 + (c - '0');
  }
  if (length >= 0 && length != n) return false;
  length = n;
  return true;
}

PLT_HttpHeadReader::Step PLT_HttpHeadReader::Line(std::string_view line) {
  if (line.size() >= 5 && line.compare(0, 5, "HTTP/") == 0) {
    raw_.clear();
    status_ = 0;
    const std::size_t sp = line.find(' ');
    if (sp != std::string_view::npos) {
      // Reads at most three digits after the first space: "HTTP/1.1 200 OK" gives 200. A non-digit
      // stops the loop early.
      for (std::size_t i = sp + 1; i < line.size() && i < sp + 4 && line[i] >= '0' && line[i] <= '9'; ++i)
        status_ = status_ * 10 + (line[i] - '0');
    }
  }
  if (raw_.size() + line.size() > PLT_kHttpMaxHeadBytes) return Step::TooLarge;
  raw_.append(line);
  if (!Trim(line).empty()) return Step::More;
  // A blank line that ends a 1xx head throws it away, so the final head that follows starts from
  // an empty buffer.
  if (status_ >= 100 && status_ < 200) {
    raw_.clear();
    status_ = 0;
    return Step::More;
  }
  return Step::Done;
}

PLT_HttpHead PLT_HttpHeadReader::Take() {
  PLT_HttpHead h;
  h.status = status_;
  h.raw.swap(raw_);
  raw_.clear();
  status_ = 0;
  const std::string_view raw = h.raw;
  std::size_t eol = raw.find('\n');
  const std::string_view status_line = Trim(raw.substr(0, eol));
  const std::size_t sp = status_line.find(' ');
  const std::size_t sp2 = sp == std::string_view::npos ? sp : status_line.find(' ', sp + 1);
  // The text after the second space: "HTTP/1.1 404 Not Found" gives "Not Found". With no second
  // space it stays empty.
  if (sp2 != std::string_view::npos) h.status_text = std::string(status_line.substr(sp2 + 1));
  while (eol != std::string_view::npos && eol + 1 < raw.size()) {
    const std::size_t start = eol + 1;
    eol = raw.find('\n', start);
    const std::string_view line = Trim(raw.substr(start, eol == std::string_view::npos ? raw.npos : eol - start));
    const std::size_t colon = line.find(':');
    if (line.empty() || colon == std::string_view::npos) continue;
    h.fields.emplace_back(std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1))));
  }
  return h;
}
