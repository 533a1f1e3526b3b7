// Reading a response head as the HTTP stack receives it, one line at a
// time: the status line starts a head, a blank line ends it, interim (1xx)
// heads are passed over, and a head over 256 KiB is refused. Fields keep
// their order; names compare without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr std::size_t PLT_kHttpMaxHeadBytes = 256 * 1024;

struct PLT_HttpHead {
  int status = 0;
  std::string status_text;
  std::string raw;  // status line and fields as received, ending in the blank line
  std::vector<std::pair<std::string, std::string>> fields;
  // The first field of that name, nullptr when there is none.
  const std::string* Field(std::string_view name) const;
  // False when a Content-Length field is no length or two of them differ:
  // where the body ends is then not known.
  bool LengthsAgree() const;
};

// One Content-Length value: a plain decimal below 2^63, blanks (U+0020)
// around it allowed. `length` is what earlier fields gave (-1 for none); a value that
// differs from it is refused. True with `length` set to the value.
bool PLT_HttpContentLength(std::string_view value, std::int64_t& length);

class PLT_HttpHeadReader {
 public:
  enum class Step { More, Done, TooLarge };
  // One line with its line end; Done when it ended a final head.
  Step Line(std::string_view line);
  // The head that Line answered Done for; the reader starts afresh.
  PLT_HttpHead Take();
  // Bytes of the head being read (0 before its status line).
  std::size_t Pending() const { return raw_.size(); }

 private:
  std::string raw_;
  int status_ = 0;
};
