// Hiding the caller's key in what a module keeps or shows, in each form a
// service may echo it in (the forms: web/http/http_secret_forms.h).
#include "ai/ai_module_internal.h"

const AI_KeyForms& AI_KeyFormsOf(std::string_view key) {
  thread_local std::string made_for;
  thread_local std::unique_ptr<AI_KeyForms> forms;
  if (!forms || made_for != key) {
    forms = std::make_unique<AI_KeyForms>(key);
    made_for.assign(key);
  }
  return *forms;
}

std::string AI_HideKey(std::string text, std::string_view key) {
  if (key.size() >= AI_kMinHiddenKey) AI_KeyFormsOf(key).Hide(text);
  return text;
}

std::u16string AI_HideKey(std::u16string text, std::string_view key) {
  if (key.size() >= AI_kMinHiddenKey) AI_KeyFormsOf(key).Hide(text);
  return text;
}

std::u16string AI_KeyTail::Feed(std::u16string_view piece) {
  held_ += piece;
  forms_.Hide(held_);
  const std::size_t tail = forms_.OpenTail(held_);
  std::u16string out = held_.substr(0, tail);
  held_.erase(0, tail);
  return out;
}

std::u16string AI_KeyTail::Finish(bool whole) {
  std::u16string rest = whole ? std::move(held_) : std::u16string();
  held_.clear();
  return rest;
}
