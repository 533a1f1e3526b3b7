// One-shot getters: parse a JSON text, read one value (or all Strings of an
// Array), release the temporary document. The chat-completion getters read a
// language-model service's reply.
#include <string>
#include <vector>

#include "json/encoding.h"
#include "json/numbers.h"
#include "json/store_internal.h"

namespace {

// Builds the path of one Array element from its parts: ("choices", 0, "message.content") gives
// "choices[0].message.content", and an empty sub-path gives just "choices[0]". The index goes
// through std::to_string, so a negative index is written as "[-1]".
std::u16string ElementPath(std::u16string_view array_path, std::int32_t index, std::u16string_view sub_path) {
  std::u16string p(array_path);
  p += u'[' + INT_Utf8ToWstr(std::to_string(index)) + u']';
  if (!sub_path.empty()) p += u'.' + std::u16string(sub_path);
  return p;
}

// Parses, hands the document to `read`, releases it. Returns what `read`
// gives, or `failed` when the text does not parse (the parser's error stays).
template <class T, class Read>
T WithDocument(std::u16string_view json, T failed, Read read) {
  // The document lives only until `read` returns, so `read` must return its result by value rather
  // than anything pointing into the document.
  const JsonDoc doc(W_JSON_ParseString(json));
  if (!doc) return failed;
  return read(doc.Get());
}

// Stores the result as the last output and then returns it, so a failed getter also records its
// empty or "0" result.
std::u16string Recorded(std::u16string text) {
  W_JSON_SetLastOutput(text);
  return text;
}

}  // namespace

// Returns -1 when the text does not parse; otherwise it returns exactly what W_JSON_ArrayGetLength
// gives for the path.
std::int32_t W_JSON_TextGetArrayLength(std::u16string_view json, std::u16string_view path) {
  JsonGate gate;
  return WithDocument<std::int32_t>(json, -1, [&](std::int32_t doc) { return W_JSON_ArrayGetLength(doc, path); });
}

// An item that cannot be read, or text that does not parse, gives an empty string, and that empty
// string is recorded as the last output.
std::u16string W_JSON_TextGetArrayItemString(std::u16string_view json, std::u16string_view arrayPath,
                                             std::int32_t index, std::u16string_view subPath) {
  JsonGate gate;
  return Recorded(WithDocument<std::u16string>(json, u"", [&](std::int32_t doc) {
    return W_JSON_GetStringByPath(doc, ElementPath(arrayPath, index, subPath));
  }));
}

std::u16string W_JSON_TextGetString(std::u16string_view json, std::u16string_view path) {
  JsonGate gate;
  return Recorded(
      WithDocument<std::u16string>(json, u"", [&](std::int32_t doc) { return W_JSON_GetStringByPath(doc, path); }));
}

// Reads the message content of the first choice only; W_JSON_TextGetChoiceContents collects the
// content of every choice.
std::u16string W_JSON_TextGetChoiceContent(std::u16string_view json) {
  return W_JSON_TextGetString(json, u"choices[0].message.content");
}

std::u16string W_JSON_TextGetFinishReason(std::u16string_view json) {
  return W_JSON_TextGetString(json, u"choices[0].finish_reason");
}

// Gives "0" both when the text does not parse and when the lookup sets an error. A missing number
// therefore reads like a real 0, and the caller must check the error code to tell them apart.
std::u16string W_JSON_TextGetNumberText(std::u16string_view json, std::u16string_view path) {
  JsonGate gate;
  return Recorded(WithDocument<std::u16string>(json, u"0", [&](std::int32_t doc) {
    std::u16string text = W_JSON_GetNumberByPath(doc, path);
    // The error state, not the returned text, decides whether the lookup failed; the error is left
    // set for the caller.
    return W_JSON_GetLastError() != 0 ? std::u16string(u"0") : text;
  }));
}

// Returns -1 for text that does not parse or for a failed lookup; otherwise it returns the value
// from W_JSON_GetBooleanByPath.
std::int32_t W_JSON_TextGetBoolean(std::u16string_view json, std::u16string_view path) {
  JsonGate gate;
  return WithDocument<std::int32_t>(json, -1, [&](std::int32_t doc) {
    std::int32_t b = W_JSON_GetBooleanByPath(doc, path);
    return W_JSON_GetLastError() != 0 ? -1 : b;
  });
}

// The three outputs are zeroed first and only filled once all three counts have been read, so a
// failure at any count leaves all of them 0 and returns -1. Each number text is converted to
// UTF-8, evaluated and then rounded to int32.
std::int32_t W_JSON_TextGetTokenUsage(std::u16string_view json, std::int32_t& prompt, std::int32_t& completion,
                                      std::int32_t& total) {
  JsonGate gate;
  prompt = completion = total = 0;
  std::int32_t values[3] = {};
  std::int32_t rc = WithDocument<std::int32_t>(json, -1, [&](std::int32_t doc) {
    const char16_t* paths[] = {u"usage.prompt_tokens", u"usage.completion_tokens", u"usage.total_tokens"};
    for (int i = 0; i < 3; ++i) {
      std::u16string text = W_JSON_GetNumberByPath(doc, paths[i]);
      if (W_JSON_GetLastError() != 0) return -1;
      values[i] = JsonRoundToInt32(JsonTextValue(INT_WstrToUtf8(text)));
    }
    return 0;
  });
  if (rc == 0) {
    prompt = values[0];
    completion = values[1];
    total = values[2];
  }
  return rc;
}

// Serializes the element at arrayPath[index] only when it is an Object or Array. A missing
// element, a scalar element or a serializing error gives an empty string.
std::u16string W_JSON_ExtractArrayObject(std::u16string_view json, std::u16string_view arrayPath,
                                         std::int32_t index) {
  JsonGate gate;
  return Recorded(WithDocument<std::u16string>(json, u"", [&](std::int32_t doc) {
    std::int32_t node = W_JSON_FindNodeByPath(doc, ElementPath(arrayPath, index, u""));
    JsonNode* n = JsonLive(node);
    // JsonLive gives null for an id that is not a live node, and that includes 0 from a failed
    // lookup.
    if (!n || (n->Type() != kJsonObject && n->Type() != kJsonArray)) return std::u16string();
    std::u16string text = W_JSON_Node_ToString(node, 0, 0);
    return W_JSON_GetLastError() != 0 ? std::u16string() : text;
  }));
}

// The list is cleared on entry, so it never keeps entries from an earlier call. The return is -1
// when the text does not parse, the length is negative or any element fails; 0 for an empty Array;
// otherwise the element count.
std::int32_t W_JSON_ExtractArrayAllStrings(std::u16string_view json, std::u16string_view arrayPath,
                                           std::u16string_view subPath, std::vector<std::u16string>& list) {
  JsonGate gate;
  list.clear();
  return WithDocument<std::int32_t>(json, -1, [&](std::int32_t doc) {
    std::int32_t n = W_JSON_ArrayGetLength(doc, arrayPath);
    // A negative length means the lookup failed (-1); a zero length returns 0 with the list left
    // empty.
    if (n <= 0) return n < 0 ? -1 : 0;
    list.resize(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
      std::u16string s = W_JSON_GetStringByPath(doc, ElementPath(arrayPath, i, subPath));
      // One failed element discards every string already read, so the list is either complete or
      // empty.
      if (W_JSON_GetLastError() != 0) {
        list.clear();
        return -1;
      }
      list[i] = std::move(s);
    }
    return n;
  });
}

// Collects the message content of every choice, in the order of the choices.
std::int32_t W_JSON_TextGetChoiceContents(std::u16string_view json, std::vector<std::u16string>& list) {
  return W_JSON_ExtractArrayAllStrings(json, u"choices", u"message.content", list);
}
