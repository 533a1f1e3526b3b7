// Tool-argument extraction: a tool handler reads each argument of its
// request document by a dotted path, as a boolean, an integer, a text or a
// double, under an explicit policy (required, coercion from texts, flattening
// of arrays and objects, bounds, default). Each step is logged.
#include <cmath>
#include <string>

#include "foundation/text_ascii.h"
#include "foundation/text_helpers.h"
#include "json/blanks_internal.h"
#include "json/encoding.h"
#include "json/errors_internal.h"
#include "json/json_internal.h"
#include "json/log_line_internal.h"
#include "json/numbers.h"
#include "json/store_internal.h"

namespace {

// Narrows a UTF-16 text to UTF-8 for log lines and for the boolean and numeric readers below.
std::string Utf8(std::u16string_view s) { return INT_WstrToUtf8(s); }

// Pointer to the i-th element of the array at pointer: "/items" with 3 gives "/items/3".
std::u16string Element(std::u16string_view pointer, std::int32_t i) {
  return std::u16string(pointer) + u"/" + INT_Utf8ToWstr(std::to_string(i));
}

// Plain decimal of an index value, to tell "12" from "012" or "1e1".
bool IsPlainIndex(std::string_view token) {
  // A value that is not at least zero fails at once, NaN included; otherwise the token passes only
  // if it equals the text JsonNumberText15 writes back for its value.
  double v = JsonTextValue(token);
  if (!(v >= 0)) return false;
  return INT_WstrToUtf8(JsonNumberText15(v)) == token;
}

// The pointer of an argument's path, or empty with T_Error 1: for handle 0,
// a blank path, or a path that does not convert (logged).
std::u16string ArgPointer(std::string_view who, std::int32_t docHandle, std::string_view path,
                          std::int32_t& T_Error);

}  // namespace

// Turns a dotted path with optional bracketed indexes into a JSON Pointer, and returns empty on
// any malformed piece. For example, "a.b[2].c/d" gives "/a/b/2/c~1d", provided IsPlainIndex
// accepts "2". Blanks are trimmed around the whole path, around each key and inside brackets;
// blanks inside a key stay.
std::u16string JSON_PathToPointer(std::string_view path) {
  std::string_view t = JsonTrimBlanks(path);
  std::string pointer;
  std::size_t i = 0;
  while (i < t.size()) {
    char c = t[i];
    // Dots only separate, so a leading dot or a run such as "a..b" adds no empty key: "a..b" gives
    // "/a/b".
    if (c == '.') {
      ++i;
      continue;
    }
    std::string token;
    if (c == '[') {
      // An index needs its closing bracket; "a[2" has none, so the whole path fails.
      std::size_t close = t.find(']', i + 1);
      if (close == std::string_view::npos) return {};
      std::string_view inner = JsonTrimBlanks(t.substr(i + 1, close - i - 1));
      // Empty brackets, or an index IsPlainIndex refuses such as a negative one, make the whole
      // path fail.
      if (inner.empty() || !IsPlainIndex(inner)) return {};
      token.assign(inner);
      i = close + 1;
    } else {
      // A key runs to the next dot or opening bracket, so a key cannot itself contain either
      // character.
      std::size_t end = t.find_first_of(".[", i);
      if (end == std::string_view::npos) end = t.size();
      std::string_view key = JsonTrimBlanks(t.substr(i, end - i));
      if (key.empty()) return {};
      token.assign(key);
      i = end;
    }
    // Pointer escaping handles "~" first, so the "~1" produced for "/" is not escaped again into
    // "~01".
    token = X_ReplaceText(token, "~", "~0", 1, 0, 0);
    token = X_ReplaceText(token, "/", "~1", 1, 0, 0);
    pointer += '/';
    pointer += token;
  }
  // A path of dots and blanks only yields no token and is treated as malformed.
  if (pointer.empty()) return {};
  return INT_Utf8ToWstr(pointer);
}

namespace {
// T_Error is left as the caller set it on success. Only a conversion failure is logged; handle 0
// or a blank path returns empty silently.
std::u16string ArgPointer(std::string_view who, std::int32_t docHandle, std::string_view path,
                          std::int32_t& T_Error) {
  if (docHandle == 0 || JsonTrimBlanks(path).empty()) {
    T_Error = 1;
    return {};
  }
  std::u16string pointer = JSON_PathToPointer(path);
  if (pointer.empty()) {
    T_Error = 1;
    // JSON_ExtractString logs a different message for the same failure.
    if (who == "JSON_ExtractString") {
      JsonLogLine(kJsonLogWarning) << who << ": Invalid empty path after conversion";
    } else {
      JsonLogLine(kJsonLogWarning) << who << ": Invalid path syntax: '" << path << "'";
    }
  }
  return pointer;
}
}  // namespace

// The text is read as a number and passed through JsonRoundSaturated to fit 32 bits.
static std::int32_t JSON_TextToLong(std::u16string_view text) {
  return JsonRoundSaturated(JsonTextValue(INT_WstrToUtf8(text)));
}

// Reduces an array to one integer: its first element, or with bSumArray the sum of all elements. A
// length of zero or below gives 0, and an element without number text counts as 0.
static std::int32_t JSON_ArrayToLong(std::int32_t docHandle, std::u16string_view pointer, std::int32_t bSumArray,
                                     std::int32_t& T_Error) {
  JsonGate gate;
  T_Error = 0;
  std::int32_t count = W_JSON_ArrayGetLength(docHandle, pointer);
  if (count <= 0) return 0;
  if (!bSumArray) {
    std::u16string first = W_JSON_GetNumberByPath(docHandle, Element(pointer, 0));
    return first.empty() ? 0 : JSON_TextToLong(first);
  }
  // The sum saturates at the 32-bit bounds instead of wrapping.
  std::int64_t sum = 0;
  // Saturation is applied after each addition, so the order matters: [2147483647, 1, -1] gives
  // 2147483646, not 2147483647.
  for (std::int32_t i = 0; i < count; ++i) {
    std::u16string text = W_JSON_GetNumberByPath(docHandle, Element(pointer, i));
    if (!text.empty()) sum += JSON_TextToLong(text);
    if (sum > 2147483647) sum = 2147483647;
    if (sum < -2147483648LL) sum = -2147483648LL;
  }
  return static_cast<std::int32_t>(sum);
}

// Converts one node by its type. Numbers are rounded, Booleans give 1 or 0, and null gives 0 with
// no error; Strings convert only with bCoerceFromString and Arrays only with bFlattenArray. An
// Object falls to the default case. A refusal sets T_Error to 4, or to 5 for an Array, logs, and
// returns 0; on success T_Error is left untouched.
static std::int32_t JSON_NodeToLong(std::int32_t docHandle, std::string_view path, std::u16string_view pointer,
                                    std::int32_t type, std::int32_t bCoerceFromString, std::int32_t bFlattenArray,
                                    std::int32_t bSumArray, std::int32_t& T_Error) {
  JsonGate gate;
  switch (type) {
    case kJsonNumber:
      return JSON_TextToLong(W_JSON_GetNumberByPath(docHandle, pointer));
    case kJsonString:
      if (bCoerceFromString) return JSON_TextToLong(W_JSON_GetStringByPath(docHandle, pointer));
      T_Error = 4;
      JsonLogLine(kJsonLogError) << "JSON_ExtractLong: String not allowed (bCoerceFromString=FALSE) at '" << path << "'";
      return 0;
    case kJsonArray:
      if (bFlattenArray) {
        std::int32_t e = 0;
        // The array reader's own error code is discarded here, so an Array always converts once
        // flattening is allowed.
        return JSON_ArrayToLong(docHandle, pointer, bSumArray, e);
      }
      T_Error = 5;
      JsonLogLine(kJsonLogError) << "JSON_ExtractLong: Array not allowed (bFlattenArray=FALSE) at '" << path << "'";
      return 0;
    case kJsonBoolean:
      return W_JSON_GetBooleanByPath(docHandle, pointer) ? 1 : 0;
    case kJsonNull:
      return 0;
    default:
      T_Error = 4;
      JsonLogLine(kJsonLogError) << "JSON_ExtractLong: Unsupported type " << type << " at '" << path << "'";
      return 0;
  }
}

// Returns 0 when the value lies within [Min, Max] inclusive. Otherwise it returns 6 and leaves the
// value alone, or, with bClamp, moves the value to the bound it crossed and sets bWasClamped.
// Example: with Min 1 and Max 10, 15 becomes 10 and -3 becomes 1.
static std::int32_t JSON_ValidateBoundsAndClamp(std::int32_t& value, std::int32_t Min, std::int32_t Max,
                                                std::int32_t bClamp, std::int32_t& bWasClamped) {
  bWasClamped = 0;
  if (value >= Min && value <= Max) {
    JsonLogLine(kJsonLogDebug) << "JSON_ValidateBoundsAndClamp: Valid value " << value << " within bounds [" << Min << "," << Max
                   << "]";
    return 0;
  }
  if (!bClamp) {
    JsonLogLine(kJsonLogError) << "JSON_ValidateBoundsAndClamp: Invalid value " << value << " outside acceptable bounds [" << Min
                   << "," << Max << "]";
    return 6;
  }
  std::int32_t old = value;
  // A value outside the range that is not below Min must be above Max, so the other branch takes
  // Max.
  value = value < Min ? Min : Max;
  bWasClamped = 1;
  JsonLogLine(kJsonLogDebug) << "JSON_ValidateBoundsAndClamp: Clamped value from " << old << " to " << value
                 << " to respect bounds [" << Min << "," << Max << "]";
  return 0;
}

// Checks T_Value against the bounds of one argument and logs entry, any failure and exit; bClamp
// chooses between clamping and failing with 6. A Max of 0 means no upper bound: Min 5 with Max 0
// checks [5, 2147483647]. A blank path fails with 6 before any check and leaves T_Value as given.
void JSON_ValidateAndLog(std::int32_t& T_Value, std::string_view S_Path, std::int32_t Min, std::int32_t Max,
                         std::int32_t bClamp, std::int32_t bRequired, std::int32_t* bWasClamped,
                         std::int32_t& T_Error) {
  T_Error = 0;
  if (Max == 0) Max = 2147483647;
  // bWasClamped is optional; a null pointer skips both writes to it.
  if (bWasClamped) *bWasClamped = 0;
  JsonLogLine(kJsonLogDebug) << "JSON_ValidateAndLog: Entered. T_Value=" << T_Value << ", S_Path=" << S_Path << ", Min=" << Min
                 << ", Max=" << Max << ", bClamp=" << (bClamp != 0) << ", bRequired=" << (bRequired != 0);
  if (JsonTrimBlanks(S_Path).empty()) {
    JsonLogLine(kJsonLogWarning) << "JSON_ValidateAndLog: Empty path - skipping validation.";
    T_Error = 6;
    return;
  }
  std::int32_t clamped = 0;
  T_Error = JSON_ValidateBoundsAndClamp(T_Value, Min, Max, bClamp, clamped);
  if (bWasClamped) *bWasClamped = clamped;
  if (T_Error != 0) JsonLogLine(kJsonLogError) << "JSON_ValidateAndLog: Validation failed for path=" << S_Path;
  JsonLogLine(kJsonLogDebug) << "JSON_ValidateAndLog: Exiting. T_Error=" << T_Error << ", Final T_Value=" << T_Value
                 << ", bWasClamped=" << (clamped != 0);
}

// Reads a boolean argument into B_ValueOut as 0 or 1; returns 1 on success, or 0 with T_Error set.
// Booleans are read directly. Strings and Numbers are accepted only outside bStrict and with
// bCoerceFromString. Null gives 0 and fails only under bRequired. The default applies when the
// node is missing or the path does not convert, and any nonzero value, read or defaulted, is
// reported as 1.
std::int32_t JSON_ExtractBoolean(std::int32_t docHandle, std::string_view path, std::int32_t& B_ValueOut,
                                 std::int32_t /*reserved*/, std::int32_t bRequired, std::int32_t bCoerceFromString,
                                 std::int32_t bStrict, std::int32_t defaultValue, std::int32_t& T_Error) {
  JsonGate gate;
  T_Error = 0;
  B_ValueOut = 0;
  JsonLogLine(kJsonLogDebug) << "JSON_ExtractBoolean: Entered with docHandle=" << docHandle << ", path=" << path;
  // The body runs as an immediately called lambda so that each early return still reaches the
  // normalization and the exit log below.
  [&] {
    // The default stands unless handle or path are missing.
    if (docHandle != 0 && !JsonTrimBlanks(path).empty() && defaultValue != 0) B_ValueOut = defaultValue;
    std::u16string pointer = ArgPointer("JSON_ExtractBoolean", docHandle, path, T_Error);
    if (pointer.empty()) return;
    // A String or Number stands for a boolean only when the policy allows.
    auto Refused = [&](std::string_view upper, std::string_view name) {
      // Strict mode is checked first, so it refuses a String or Number even when coercion is
      // allowed.
      if (bStrict) {
        T_Error = 4;
        JsonLogLine(kJsonLogWarning) << "JSON_ExtractBoolean: Strict mode: Expected BOOLEAN, got " << upper
                                     << " at path=" << path;
        return true;
      }
      if (!bCoerceFromString) {
        T_Error = 4;
        JsonLogLine(kJsonLogError) << "JSON_ExtractBoolean: " << name << " not allowed (bCoerceFromString=FALSE) at path="
                                   << path;
        return true;
      }
      return false;
    };
    std::int32_t type = W_JSON_GetTypeByPath(docHandle, pointer);
    switch (type) {
      case 0:
        T_Error = 1;
        B_ValueOut = defaultValue;
        JsonLogLine(kJsonLogWarning) << "JSON_ExtractBoolean: Node not found at path: '" << path << "'";
        return;
      case kJsonBoolean:
        B_ValueOut = W_JSON_GetBooleanByPath(docHandle, pointer) ? 1 : 0;
        break;
      case kJsonString: {
        if (Refused("STRING", "String")) return;
        // Blanks are trimmed and ASCII letters upper-cased, so " true " and "True" both give 1,
        // while "yes" fails with 4.
        std::string s = TextUpperAscii(JsonTrimBlanks(std::string_view(Utf8(W_JSON_GetStringByPath(docHandle, pointer)))));
        if (s == "TRUE" || s == "1") {
          B_ValueOut = 1;
        } else if (s == "FALSE" || s == "0") {
          B_ValueOut = 0;
        } else {
          T_Error = 4;
          JsonLogLine(kJsonLogError) << "JSON_ExtractBoolean: Cannot coerce string '" << s << "' to boolean at path=" << path;
          return;
        }
        break;
      }
      case kJsonNumber:
        if (Refused("NUMBER", "Number")) return;
        // Any nonzero number counts as true: "0.5" gives 1 and "0" gives 0.
        B_ValueOut = JsonTextValue(Utf8(W_JSON_GetNumberByPath(docHandle, pointer))) != 0 ? 1 : 0;
        break;
      case kJsonNull:
        // A required flag must be given; false is a value, null is not.
        B_ValueOut = 0;
        if (bRequired) {
          T_Error = 1;
          JsonLogLine(kJsonLogWarning) << "JSON_ExtractBoolean: Required boolean is null at path=" << path;
          return;
        }
        break;
      default:
        T_Error = 4;
        JsonLogLine(kJsonLogError) << "JSON_ExtractBoolean: Unsupported type " << type << " at path=" << path;
        return;
    }
  }();
  // A default of 5, for example, comes out as 1.
  if (B_ValueOut != 0) B_ValueOut = 1;
  JsonLogLine(kJsonLogDebug) << "JSON_ExtractBoolean: Exiting with T_Error=" << T_Error << ", B_ValueOut=" << B_ValueOut;
  return T_Error == 0 ? 1 : 0;
}

// Reads an integer argument into L_ValueOut and returns 1 on success. JSON_NodeToLong converts the
// node by type, and the result is then clamped into [Min, Max], with Max 0 meaning no upper bound.
// A missing node or a refused conversion yields defaultValue with T_Error set. When the handle is
// 0 or the path does not convert, the value is 0, not the default.
std::int32_t JSON_ExtractLong(std::int32_t docHandle, std::string_view path, std::int32_t& L_ValueOut,
                              std::int32_t /*reserved*/, std::int32_t Min, std::int32_t Max, std::int32_t bRequired,
                              std::int32_t bFlattenArray, std::int32_t bSumArray, std::int32_t bCoerceFromString,
                              std::int32_t defaultValue, std::int32_t& T_Error) {
  JsonGate gate;
  T_Error = 0;
  L_ValueOut = 0;
  std::int32_t value = 0;
  JsonLogLine(kJsonLogDebug) << "JSON_ExtractLong: Entered with docHandle=" << docHandle << ", path=" << path;
  [&] {
    std::u16string pointer = ArgPointer("JSON_ExtractLong", docHandle, path, T_Error);
    if (pointer.empty()) return;
    std::int32_t type = W_JSON_GetTypeByPath(docHandle, pointer);
    if (type == 0) {
      T_Error = 1;
      value = defaultValue;
      JsonLogLine(kJsonLogWarning) << "JSON_ExtractLong: Node not found at path: '" << path << "'";
      return;
    }
    value = JSON_NodeToLong(docHandle, path, pointer, type, bCoerceFromString, bFlattenArray, bSumArray, T_Error);
    if (T_Error != 0) {
      value = defaultValue;
      return;
    }
    std::int32_t clamped = 0;
    // The bounds check always runs with bClamp set, so it never fails here: with Min 0 and Max
    // 100, a value of 250 becomes 100 and T_Error stays 0.
    JSON_ValidateAndLog(value, path, Min, Max, 1, bRequired, &clamped, T_Error);
    if (T_Error != 0) value = defaultValue;
  }();
  L_ValueOut = value;
  JsonLogLine(kJsonLogDebug) << "JSON_ExtractLong: Exiting with T_Error=" << T_Error << ", L_ValueOut=" << L_ValueOut;
  return T_Error == 0 ? 1 : 0;
}

// Joins the Array's Strings, Numbers and Booleans with the separator. It skips nulls, nested
// Arrays and Objects, empty texts, and children with no live node. Example: ["a", 2, true, null,
// ""] with "," gives "a,2,true". The length only guards the empty case; the loop walks the child
// ids.
static std::u16string JSON_ArrayToDelimitedText(std::int32_t docHandle, std::u16string_view pointer,
                                                std::string_view separator) {
  JsonGate gate;
  std::int32_t count = W_JSON_ArrayGetLength(docHandle, pointer);
  if (count <= 0) return {};
  std::u16string sep = INT_Utf8ToWstr(separator);
  std::u16string out;
  bool any = false;
  std::int32_t array = W_JSON_FindNodeByPath(docHandle, pointer);
  std::vector<std::int32_t> ids;
  W_JSON_Node_GetChildIDs(array, ids);
  for (std::int32_t id : ids) {
    JsonNode* n = JsonLive(id);
    if (!n) continue;
    std::int32_t type = n->Type();
    std::u16string_view text;
    if (type == kJsonString || type == kJsonNumber) {
      text = n->value;
    } else if (type == kJsonBoolean) {
      // A Boolean node reads as "true" only when its stored value is exactly that text; anything
      // else reads as "false".
      text = n->value == u"true" ? u"true" : u"false";
    }
    if (text.empty()) continue;
    if (any) out += sep;
    out += text;
    any = true;
  }
  return out;
}

// With bTrim, blanks are removed, then one pair of enclosing double quotes and the blanks inside
// them: ` " ab " ` gives "ab". Quotes stay when bTrim is off. Unescaping runs last, on the already
// trimmed text.
static std::u16string JSON_CleanExtractedText(std::u16string_view text, std::int32_t bTrim, std::int32_t bUnescape) {
  std::u16string_view t = text;
  if (bTrim) {
    t = JsonTrimBlanks(t);
    if (t.size() >= 2 && t.front() == u'"' && t.back() == u'"') t = JsonTrimBlanks(t.substr(1, t.size() - 2));
  }
  return bUnescape ? INT_JsonUnescapeW(t) : std::u16string(t);
}

// Text of one node by type. Strings and Numbers come out as stored, Booleans as "true" or "false",
// and null as empty without an error. Arrays are joined, and Objects come out through
// W_JSON_GetObjectAsString, each only when its flattening flag is set; otherwise T_Error becomes 4
// and the text is empty.
static std::u16string JSON_NodeToText(std::int32_t docHandle, std::u16string_view pointer, std::int32_t type,
                                      std::int32_t bFlattenArray, std::int32_t bFlattenObject,
                                      std::string_view separator, std::int32_t& T_Error) {
  JsonGate gate;
  switch (type) {
    case kJsonString:
      return W_JSON_GetStringByPath(docHandle, pointer);
    case kJsonNumber:
      return W_JSON_GetNumberByPath(docHandle, pointer);
    case kJsonBoolean:
      return W_JSON_GetBooleanByPath(docHandle, pointer) ? u"true" : u"false";
    case kJsonNull:
      return {};
    case kJsonArray:
      if (bFlattenArray) return JSON_ArrayToDelimitedText(docHandle, pointer, separator);
      T_Error = 4;
      JsonLogLine(kJsonLogWarning) << "JSON_ExtractString: Array not flattened at path=" << Utf8(pointer);
      return {};
    case kJsonObject:
      if (bFlattenObject) return W_JSON_GetObjectAsString(docHandle, pointer);
      T_Error = 4;
      JsonLogLine(kJsonLogWarning) << "JSON_ExtractString: Object not flattened at path=" << Utf8(pointer);
      return {};
    default:
      T_Error = 4;
      JsonLogLine(kJsonLogWarning) << "JSON_ExtractString: Unsupported type=" << type << " at path=" << Utf8(pointer);
      return {};
  }
}

// Reads an argument as UTF-8 text into out and returns 1 on success. The text comes from
// JSON_NodeToText and is then trimmed, unquoted and unescaped as asked. A missing node or a
// refused type leaves out empty with T_Error set. An empty separator means ",". There is no
// default value; an empty result fails with T_Error 1 only under bRequired.
std::int32_t JSON_ExtractString(std::int32_t docHandle, std::string_view path, std::string& out,
                                std::int32_t /*reserved*/, std::int32_t bRequired, std::int32_t bFlattenArray,
                                std::int32_t bFlattenObject, std::int32_t bUnescape, std::int32_t bTrim,
                                std::string_view separator, std::int32_t& T_Error) {
  JsonGate gate;
  T_Error = 0;
  out.clear();
  std::u16string text;
  JsonLogLine(kJsonLogDebug) << "JSON_ExtractString: Entered with docHandle=" << docHandle << ", path=" << path;
  [&] {
    std::u16string pointer = ArgPointer("JSON_ExtractString", docHandle, path, T_Error);
    if (pointer.empty()) return;
    std::string_view sep = separator.empty() ? std::string_view(",") : separator;
    std::int32_t type = W_JSON_GetTypeByPath(docHandle, pointer);
    if (type == 0) {
      T_Error = 1;
      JsonLogLine(kJsonLogWarning) << "JSON_ExtractString: Node not found at path=" << path;
      return;
    }
    JsonLogLine(kJsonLogDebug) << "JSON_ExtractString: Found node of type=" << type << " at path=" << path;
    text = JSON_NodeToText(docHandle, pointer, type, bFlattenArray, bFlattenObject, sep, T_Error);
    if (T_Error != 0) {
      text.clear();
      return;
    }
    text = JSON_CleanExtractedText(text, bTrim, bUnescape);
    // The check runs after cleaning, so with bTrim a String of blanks, or one holding only two
    // double quotes, counts as empty.
    if (bRequired && text.empty()) {
      T_Error = 1;
      JsonLogLine(kJsonLogWarning) << "JSON_ExtractString: Required string is empty at path=" << path;
    }
  }();
  out = INT_WstrToUtf8(text);
  JsonLogLine(kJsonLogDebug) << "JSON_ExtractString: Exiting with T_Error=" << T_Error
                 << ", result len=" << static_cast<std::int32_t>(out.size());
  return T_Error == 0 ? 1 : 0;
}

// Reads a number argument into value, starting from defaultValue, and returns 1 on success, with
// error holding the reason otherwise. Unlike the readers above, path goes to W_JSON_FindNodeByPath
// as given, with no dotted-path conversion and no logging. A missing node succeeds with the
// default unless bRequired is set (error 2). Null gives 0 under bAllowNull, otherwise error 5. A
// type mismatch fails with 5 only under bCheckType with a nonzero expectedType.
std::int32_t JSON_ExtractDouble(std::int32_t docHandle, std::string_view path, double& value,
                                std::int32_t expectedType, double Min, double Max, std::int32_t bRequired,
                                std::int32_t bAllowNull, std::int32_t bCheckType, std::int32_t bCheckRange,
                                double defaultValue, std::int32_t& error) {
  JsonGate gate;
  std::u16string p = INT_Utf8ToWstr(path);
  value = defaultValue;
  error = 0;
  std::int32_t node = W_JSON_FindNodeByPath(docHandle, p);
  if (node == 0) {
    if (bRequired) {
      error = 2;
      return 0;
    }
    return 1;
  }
  std::int32_t type = JsonSlot(node).Type();
  if (type == kJsonNull) {
    if (bAllowNull) {
      value = 0;
      return 1;
    }
    error = 5;
    return 0;
  }
  if (bCheckType && expectedType != 0 && type != expectedType) {
    error = 5;
    return 0;
  }
  std::u16string text = W_JSON_GetValueAsString(docHandle, p);
  if (!INT_IsValidJsonNumber(text)) {
    error = 5;
    return 0;
  }
  value = JsonTextValue(INT_WstrToUtf8(text));
  // The range is inclusive; on failure, value keeps the parsed number rather than the default.
  if (bCheckRange && (value < Min || value > Max)) {
    error = 4;
    return 0;
  }
  return 1;
}

// Reads path, start_line and line_count from params.arguments of a tool request, each as trimmed
// text through JSON_ExtractString. A failure on path or start_line sets both numbers to 1 and
// T_Error to 1. line_count is optional and falls back to 1. start_line is only moved off zero, so
// a negative value is kept as given.
void JSON_ExtractParamsBatch(std::int32_t docHandle, std::string_view tool, std::string& path,
                             std::int32_t& start_line, std::int32_t& line_count, std::int32_t bRequirePath,
                             std::int32_t /*reserved*/, std::int32_t& T_Error) {
  JsonGate gate;
  T_Error = 0;
  path.clear();
  start_line = 0;
  line_count = 0;
  // tool is checked only for emptiness and otherwise appears only in log lines.
  if (docHandle == 0 || tool.empty()) {
    T_Error = 1;
    JsonLogLine(kJsonLogWarning) << "JSON_ExtractParamsBatch: Invalid docHandle=" << docHandle << " or tool=" << tool;
    return;
  }
  JsonLogLine(kJsonLogDebug) << "JSON_ExtractParamsBatch: Starting batch extraction for tool=" << tool;
  std::int32_t e1 = 0;
  // A missing node fails here whatever bRequirePath says; bRequirePath decides only whether a null
  // or empty path fails here, and the final check below rejects an empty path anyway.
  if (!JSON_ExtractString(docHandle, "params.arguments.path", path, 3, bRequirePath, 0, 0, 0, 1, ",", e1)) {
    JsonLogLine(kJsonLogError) << "JSON_ExtractParamsBatch: Path extraction failed (error=" << e1 << ") for tool=" << tool;
    path.clear();
    start_line = 1;
    line_count = 1;
    T_Error = 1;
    return;
  }
  JsonLogLine(kJsonLogDebug) << "JSON_ExtractParamsBatch: Successfully extracted path='" << path << "'";

  // True when the text is literally "0", or reads as zero with ".0" appended. It decides which
  // message, if any, is logged for a zero reading.
  auto zero_meant = [](const std::string& s) {
    return TextUpperAscii(JsonTrimBlanks(std::string_view(s))) == "0" || JsonTextValue(s + ".0") == 0;
  };
  std::string s;
  std::int32_t e2 = 0;
  // start_line is required, so a missing or null start_line fails the whole batch.
  if (!JSON_ExtractString(docHandle, "params.arguments.start_line", s, 0, 1, 0, 0, 0, 1, ",", e2)) {
    JsonLogLine(kJsonLogError) << "JSON_ExtractParamsBatch: StartLine extraction failed (error=" << e2 << ") for tool=" << tool;
    start_line = 1;
    line_count = 1;
    T_Error = 1;
    return;
  }
  // A zero reading becomes 1, whether the text was a real zero or did not read as a number; other
  // values, negative ones included, are kept.
  start_line = JsonRoundToInt32(JsonTextValue(s));
  if (start_line == 0) {
    if (zero_meant(s)) {
      JsonLogLine(kJsonLogError) << "JSON_ExtractParamsBatch: start_line cannot be 0, defaulting to 1.";
    } else {
      JsonLogLine(kJsonLogError) << "JSON_ExtractParamsBatch: start_line is not a valid number, defaulting to 1.";
    }
    start_line = 1;
  }
  JsonLogLine(kJsonLogDebug) << "JSON_ExtractParamsBatch: Successfully extracted raw start_line=" << start_line << " from '" << s
                 << "'";

  std::string c;
  std::int32_t e3 = 0;
  // bRequired is 0 here, so a null line_count comes back as empty text with success.
  bool ok = JSON_ExtractString(docHandle, "params.arguments.line_count", c, 0, 0, 0, 0, 0, 1, ",", e3) != 0;
  line_count = 1;
  // Only a positive count is used. A zero that zero_meant recognizes falls back to 1 silently,
  // while a negative or non-numeric text also logs a warning.
  if (ok && !c.empty()) {
    std::int32_t n = JsonRoundToInt32(JsonTextValue(c));
    if (n > 0) {
      line_count = n;
    } else if (n < 0 || !zero_meant(c)) {
      JsonLogLine(kJsonLogWarning) << "JSON_ExtractParamsBatch: line_count is not a positive number (" << c
                       << "), using default 1.";
    }
  } else if (e3 != 1) {
    JsonLogLine(kJsonLogWarning) << "JSON_ExtractParamsBatch: line_count exists but is invalid (error=" << e3
                     << "), using default 1.";
  }
  JsonLogLine(kJsonLogDebug) << "JSON_ExtractParamsBatch: Successfully extracted raw line_count=" << line_count << " (from '" << c
                 << "' or default)";
  // Catches an empty path that passed extraction because bRequirePath was 0, such as a null or
  // blank path.
  if (path.empty()) {
    JsonLogLine(kJsonLogError) << "JSON_ExtractParamsBatch: Final validation failed - empty path for tool=" << tool;
    T_Error = 1;
    return;
  }
  JsonLogLine(kJsonLogDebug) << "JSON_ExtractParamsBatch: SUCCESS - extracted all parameters for tool=" << tool
                 << ": path len=" << static_cast<std::int32_t>(path.size()) << ", raw start=" << start_line
                 << ", raw count=" << line_count;
}
