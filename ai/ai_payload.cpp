// The JSON request-body steps the modules build their payloads with.
#include "ai/ai_module_internal.h"
#include "json/json.h"
#include "platform/codepage.h"

// A 0 handle means the parse of "{}" failed; the destructor never frees a 0 handle.
AI_Payload::AI_Payload() : handle_(W_JSON_ParseString(u"{}")) {}

// Only a document this object parsed itself is freed; one taken as Borrowed stays with its owner.
AI_Payload::~AI_Payload() {
  if (handle_ && owned_) W_JSON_FreeHandle(handle_);
}

// Any nonzero library result marks the build failed; each later step tests failed_ first and does
// nothing, so the first failure is the one that stands.
void AI_Payload::Step(std::int32_t result) {
  if (result != 0) failed_ = true;
}

void AI_Payload::String(std::u16string_view path, std::u16string_view value) {
  if (!failed_) Step(W_JSON_ObjectSetStringByPath(handle_, path, value));
}

void AI_Payload::Number(std::u16string_view path, double value) {
  if (!failed_) Step(W_JSON_ObjectSetNumberByPath(handle_, path, value));
}

void AI_Payload::Boolean(std::u16string_view path, bool value) {
  if (!failed_) Step(W_JSON_ObjectSetBooleanByPath(handle_, path, value ? 1 : 0));
}

// The member is first set as an empty string so the path exists, and only then is its value turned
// into an Array; when the string step fails, the turn is skipped.
void AI_Payload::Array(std::u16string_view path) {
  String(path, u"");
  if (!failed_) Step(W_JSON_SetValueByPath(handle_, path, u"", kJsonArray));
}

void AI_Payload::Object(std::u16string_view path) {
  String(path, u"");
  if (!failed_) Step(W_JSON_SetValueByPath(handle_, path, u"", kJsonObject));
}

// The element just appended is at index count - 1: appending to an array of two gives a count of 3
// and the path "messages[2]". A count of 0 or less is recorded as a failure with kJsonErrInternal.
void AI_Payload::AppendObject(std::u16string_view path) {
  AppendString(path, u"");
  if (failed_) return;
  const std::int32_t count = W_JSON_GetArraySizeByPath(handle_, path);
  std::u16string element(path);
  element += u"[" + PLT_AnsiToUtf16(std::to_string(count - 1)) + u"]";
  Step(count > 0 ? W_JSON_SetValueByPath(handle_, element, u"", kJsonObject) : kJsonErrInternal);
}

// The fixed indexes 0 and 1 follow the order of the two AppendObject calls on the array made just
// before.
void AI_Payload::SystemAndUser(std::u16string_view system, std::u16string_view prompt) {
  Array(u"messages");
  AppendObject(u"messages");
  String(u"messages[0].role", u"system");
  String(u"messages[0].content", system);
  AppendObject(u"messages");
  String(u"messages[1].role", u"user");
  String(u"messages[1].content", prompt);
}

// The data URL is joined in the ANSI code page and widened once at the end; content[0] is the text
// part and content[1] the image part, by the order of the appends.
void AI_Payload::UserWithImage(std::u16string_view prompt, std::string_view mime, std::string_view base64) {
  Array(u"messages");
  AppendObject(u"messages");
  String(u"messages[0].role", u"user");
  Array(u"messages[0].content");
  AppendObject(u"messages[0].content");
  String(u"messages[0].content[0].type", u"text");
  String(u"messages[0].content[0].text", prompt);
  AppendObject(u"messages[0].content");
  String(u"messages[0].content[1].type", u"image_url");
  Object(u"messages[0].content[1].image_url");
  String(u"messages[0].content[1].image_url.url",
         PLT_AnsiToUtf16("data:" + std::string(mime) + ";base64," + std::string(base64)));
}

void AI_Payload::AppendString(std::u16string_view path, std::u16string_view value) {
  if (!failed_) Step(W_JSON_ArrayAppendString(handle_, path, value));
}

void AI_Payload::Raw(std::u16string_view path, std::u16string_view json) {
  if (!failed_) Step(W_JSON_SetRawJsonByPath(handle_, path, json));
}

// The JSON error is cleared first so an error left by an earlier call does not make a good
// serialization look failed; on an error out is left empty.
bool AI_Payload::Serialize(std::string& out) {
  AI_ClearJsonError();
  out = W_JSON_ToUtf8(handle_, 0, 0);
  if (W_JSON_GetLastError() != 0) {
    out.clear();
    return false;
  }
  return true;
}

std::string AI_JsonErrorText() { return PLT_Utf16ToAnsi(W_JSON_GetLastErrorMessage()); }

void AI_ClearJsonError() { W_JSON_SetError("", "", 0); }
