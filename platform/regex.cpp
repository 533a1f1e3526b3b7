/*
 * Wraps RE2 behind PLT_Regex. Compile removes the "\c" escape, sets UTF-8 and case options, and
 * sizes a group buffer to the pattern's captures plus one. Search fills that buffer with views
 * into the subject, and AppendReplacement reads the same buffer to expand group references. A
 * failed Compile drops the engine, so Search then answers false.
 */
#include "platform/regex.h"

#include <re2/re2.h>

#include <vector>

struct PLT_RegexImpl {
  std::unique_ptr<re2::RE2> re;
  // The groups of the last match, the whole match first; mutable because
  // searching is logically const for the caller.
  mutable std::vector<re2::StringPiece> groups;
};

PLT_Regex::PLT_Regex() : impl_(std::make_unique<PLT_RegexImpl>()) {}
PLT_Regex::~PLT_Regex() = default;
PLT_Regex::PLT_Regex(PLT_Regex&&) noexcept = default;
PLT_Regex& PLT_Regex::operator=(PLT_Regex&&) noexcept = default;

namespace {

// Takes the "\c" escapes out of the pattern; an escaped backslash before a
// "c" is kept as it is.
std::string StripCaseEscape(std::string_view pattern, bool& case_sensitive) {
  // For "a\cb" the result is "ab" with case_sensitive true. For "a\\cb" the pair "\\" is copied
  // whole, so the "c" stays a literal letter. A lone trailing backslash is copied by the last line
  // of the loop.
  std::string out;
  out.reserve(pattern.size());
  case_sensitive = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 'c') {
        case_sensitive = true;
      } else {
        out += pattern[i];
        out += pattern[i + 1];
      }
      ++i;
      continue;
    }
    out += pattern[i];
  }
  return out;
}

}  // namespace

bool PLT_Regex::Compile(std::string_view pattern, std::string& error) {
  bool case_sensitive = false;
  const std::string text = StripCaseEscape(pattern, case_sensitive);
  re2::RE2::Options options;
  options.set_encoding(re2::RE2::Options::EncodingUTF8);
  options.set_case_sensitive(case_sensitive);
  options.set_log_errors(false);
  auto re = std::make_unique<re2::RE2>(text, options);
  if (!re->ok()) {
    error = re->error();
    impl_->re.reset();
    return false;
  }
  // One slot for the whole match and one per capturing group: a pattern with two groups gets
  // three.
  impl_->groups.assign(static_cast<std::size_t>(re->NumberOfCapturingGroups()) + 1, re2::StringPiece());
  impl_->re = std::move(re);
  error.clear();
  return true;
}

bool PLT_Regex::Search(std::string_view subject, std::size_t start, std::size_t& pos, std::size_t& len) const {
  pos = len = 0;
  if (!impl_->re) return false;
  // Turns the 1-based start into a byte offset: start 2 on "abc" gives 1. An offset equal to the
  // size is still searched, so an empty match at the very end can be found.
  const std::size_t from = start < 1 ? 0 : start - 1;
  if (from > subject.size()) return false;
  const re2::StringPiece text(subject.data(), subject.size());
  if (!impl_->re->Match(text, from, subject.size(), re2::RE2::UNANCHORED, impl_->groups.data(),
                        static_cast<int>(impl_->groups.size())))
    return false;
  // The groups point into the subject, so this offset is exact: a match at byte offset 1 reports
  // pos 2.
  pos = static_cast<std::size_t>(impl_->groups[0].data() - subject.data()) + 1;
  len = impl_->groups[0].size();
  return true;
}

void PLT_Regex::AppendReplacement(std::string_view replacement, std::string& out) const {
  for (std::size_t i = 0; i < replacement.size(); ++i) {
    const char c = replacement[i];
    if (c != '\\' || i + 1 == replacement.size()) {
      out += c;
      continue;
    }
    const char next = replacement[++i];
    if (next >= '0' && next <= '9') {
      const auto g = static_cast<std::size_t>(next - '0');
      // A group that took no part keeps a null data pointer and adds nothing. "\\" reaches the
      // else branch and writes one backslash.
      if (g < impl_->groups.size() && impl_->groups[g].data() != nullptr)
        out.append(impl_->groups[g].data(), impl_->groups[g].size());
    } else {
      out += next;
    }
  }
}
