// Reading a response head as the HTTP stack receives it, one line at a
// time: the status line starts a head, a blank line ends it, interim (1xx)
// heads are passed over, and a head over 256 KiB is refused. Fields keep
// their order; names compare without regard to case.
#pragma once

#include <cstddef>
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
};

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
