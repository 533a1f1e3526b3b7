// The Gemini client's image generation: the two request bodies, the search
// for the first image in either answer shape, and the file it is saved to.
#include <cmath>
#include <cstdio>
#include <string>

#include "ai/aig.h"
#include "ai/aig_internal.h"
#include "foundation/http_state.h"
#include "json/base64.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/codepage.h"

using aig::Log;
using aig::T;

namespace {

constexpr std::int32_t kWriteFailed = aig::kBase + 9;
constexpr std::int32_t kDecodeFailed = aig::kBase + 10;

std::u16string W(std::string_view ansi) { return PLT_AnsiToUtf16(ansi); }

// An image's Base64 (ASCII, the same in every ANSI code page) narrowed in
// one pass; other text through the code page.
std::string NarrowValue(std::u16string_view value) {
  std::string out(value.size(), '\0');
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] >= 0x80) return PLT_Utf16ToAnsi(value);
    out[i] = static_cast<char>(value[i]);
  }
  return out;
}

std::string Serialized(AI_Payload& p, std::string_view routine, std::string_view prefix) {
  std::string body;
  if (!p.Failed() && p.Serialize(body)) return body;
  Log(routine, std::string(prefix) + AI_JsonErrorText(), aig::kBase + AI_kPayload);
  return {};
}

// The value of the first image key found: "data" from the "inlineData" key
// on (or from the start), else "bytesBase64Encoded", else "image64"; the
// text between the first pair of quotes after the key's ":". Empty when
// none is found or the value is empty or unfinished.
std::u16string_view ImageValue(std::u16string_view answer) {
  const std::size_t inline_at = answer.find(u"\"inlineData\"");
  std::size_t key_end = std::u16string_view::npos;
  const auto find = [&](std::u16string_view key, std::size_t from) {
    const std::size_t at = answer.find(key, from);
    if (at != std::u16string_view::npos) key_end = at + key.size();
    return at != std::u16string_view::npos;
  };
  if (!find(u"\"data\"", inline_at == std::u16string_view::npos ? 0 : inline_at) &&
      !find(u"\"bytesBase64Encoded\"", 0) && !find(u"\"image64\"", 0))
    return {};
  const std::size_t colon = answer.find(u':', key_end);
  if (colon == std::u16string_view::npos) return {};
  const std::size_t open = answer.find(u'"', colon);
  if (open == std::u16string_view::npos) return {};
  const std::size_t close = answer.find(u'"', open + 1);
  if (close == std::u16string_view::npos) return {};
  return answer.substr(open + 1, close - open - 1);
}

// "GenImg_" + MM-DD-YYYY + "_" + the seconds since midnight (rounded,
// grouped by thousands) + ".png".
std::string DatedImageName() {
  const PLT_LocalTime now = AI_LocalTime();
  const double seconds = now.hour * 3600.0 + now.minute * 60.0 + now.second + now.msec / 1000.0;
  char date[16];
  std::snprintf(date, sizeof date, "%02d-%02d-%04d", now.month % 100, now.day % 100, now.year % 10000);
  return "GenImg_" + std::string(date) + "_" + aig::Grouped(std::llround(seconds)) + ".png";
}

// Puts the thread's method back however the request ends.
class MethodSwap {
 public:
  explicit MethodSwap(std::string_view method) : old_(T().method) { T().method.assign(method); }
  ~MethodSwap() { T().method = std::move(old_); }
  MethodSwap(const MethodSwap&) = delete;
  MethodSwap& operator=(const MethodSwap&) = delete;

 private:
  std::string old_;
};

}  // namespace

std::string AIG_CreateImagenJSONPayload(std::u16string_view prompt, std::string_view aspect_ratio,
                                        std::int32_t count) {
  std::string ratio = AI_Trim(aspect_ratio);
  if (ratio.empty()) ratio = "1:1";
  AI_ClearJsonError();
  AI_Payload p;
  p.Array(u"instances");
  p.AppendObject(u"instances");
  p.String(u"instances[0].prompt", prompt);
  p.Object(u"parameters");
  p.String(u"parameters.aspectRatio", W(ratio));
  p.Number(u"parameters.sampleCount", count <= 0 ? 1 : count > 4 ? 4 : count);
  return Serialized(p, "AIG_CreateImagenJSONPayload", "Imagen JSON Failed: ");
}

std::string INT_CreateGeminiImagePayload(std::u16string_view prompt, std::string_view aspect_ratio,
                                         std::int32_t /*count*/) {
  AI_ClearJsonError();
  AI_Payload p;
  p.Array(u"contents");
  p.AppendObject(u"contents");
  p.String(u"contents[0].role", u"user");
  p.Array(u"contents[0].parts");
  p.AppendObject(u"contents[0].parts");
  p.String(u"contents[0].parts[0].text", prompt);
  p.Object(u"generationConfig");
  p.Array(u"generationConfig.responseModalities");
  p.AppendString(u"generationConfig.responseModalities", u"TEXT");
  p.AppendString(u"generationConfig.responseModalities", u"IMAGE");
  p.Object(u"generationConfig.imageConfig");
  p.String(u"generationConfig.imageConfig.aspectRatio", W(aspect_ratio));
  return Serialized(p, "INT_CreateGeminiImagePayload", "JSON Generation Failed: ");
}

void AIG_AnalyzeImagenResponse(std::u16string_view answer) {
  static constexpr std::string_view kR = "AIG_AnalyzeImagenResponse";
  if (answer.empty()) {
    Log(kR, "Input JSON is empty.", aig::kBase + AI_kBadArgument);
    return;
  }
  {
    JsonDoc doc(W_JSON_ParseString(answer));
    const std::u16string message = doc ? W_JSON_GetStringByPath(doc.Get(), u"error.message") : u"";
    AI_ClearJsonError();
    if (!message.empty()) {
      Log(kR, "API Error: " + PLT_Utf16ToAnsi(message), aig::kBase + AI_kServiceError);
      T().content = AI_HideKey(u"Error: " + message, T().status.key);
      return;
    }
  }
  const std::u16string_view value = ImageValue(answer);
  if (value.empty()) {
    Log(kR, "No image data found (Extraction Failed).", aig::kBase + AI_kNoContent);
    return;
  }
  const std::string bytes = HTP_Decode_Base64(NarrowValue(value));
  if (bytes.empty()) {
    Log(kR, "Base64 Decode Failed.", kDecodeFailed);
    return;
  }
  aig::Thread& t = T();
  // The caller's file is replaced; a dated name never replaces an image of
  // the same second, it takes the next free numbered name.
  const bool dated = t.output_file.empty();
  const std::string name = dated ? DatedImageName() : t.output_file;
  std::string written = name;
  if ((dated ? AI_WriteNewFile(name, bytes, written) : AI_ReplaceFile(name, bytes)) != 0) {
    Log(kR, "Failed to write image file '" + name + "'.", kWriteFailed);
    return;
  }
  t.content = W(written);
  t.content_utf8 = written;
  t.finish_reason = u"SUCCESS";
  t.total_tokens = 0;
}

std::u16string AIG_GenerateImage(std::u16string_view prompt, std::string_view aspect_ratio, std::int32_t count) {
  static constexpr std::string_view kR = "AIG_GenerateImage";
  AIG_ResetStatus(0);
  if (AIG_GetAPIKey().empty()) {
    Log(kR, "API Key missing.", aig::kBase + AI_kNoKey);
    return {};
  }
  const std::string model = AI_Lower(T().model);
  std::string_view method;
  std::string body;
  if (model.find("imagen") != std::string::npos) {
    method = ":predict";
    body = AIG_CreateImagenJSONPayload(prompt, aspect_ratio, count);
  } else if (model.find("image") != std::string::npos || model.find("nano-banana") != std::string::npos) {
    method = aig::kDefaultMethod;
    body = INT_CreateGeminiImagePayload(prompt, aspect_ratio, count);
  } else {
    Log(kR, "Model '" + T().model + "' is not a supported image generation model.", aig::kBase + AI_kBadArgument);
    return {};
  }
  if (body.empty()) return {};
  std::string url;
  {
    MethodSwap swap(method);
    url = AIG_BuildModelURL();
  }
  if (AIG_CallAPI("POST", url, body) != 0) return {};
  AIG_AnalyzeImagenResponse(T().last_response);
  return T().status.code == 0 ? T().content : std::u16string();
}

std::string AIG_UniqueFileName(std::string_view path) { return AI_UniqueFileName(path); }
