// The Hugging Face inference client: one input to one hosted model per call,
// its answer read by the task type (1 text generation, 2 classification,
// 3 zero-shot classification, 4 question answering ("question|context"),
// 5 summarisation, 6 embeddings, 7 image classification, 8 object
// detection). Status codes 600-612 and 699; every outcome is told by the
// calling thread's status code, status line and log (100 lines).
//
//   AIH_Initialize();
//   AIH_SetAPIKey(key);
//   AIH_SetModel("distilbert-base-uncased-finetuned-sst-2-english");
//   AIH_SetTaskType(2);
//   std::u16string label = AIH_Inference(u"What a day!", -1);
//
// A request is tried at most four times (pauses of 500, 1000 and 2000 ms),
// unless an answer is final. Settings are process-wide behind the module
// lock; status and results belong to the calling thread. The key goes only
// in the Authorization header; where a service echoes it, every status
// line, result and kept answer shows "***" in its place (a key of 8
// characters or more).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Status and log of the calling thread.
void AIH_LogStatus(std::string_view routine, std::string_view text, std::int32_t code);
std::int32_t AIH_GetStatusCode();
std::u16string AIH_GetStatusText();
std::string AIH_GetLog();
void AIH_ResetStatus(std::uint8_t clear_log);

// Every setting to its default; the calling thread's HTTP error, status (with
// its log) and results cleared.
void AIH_Initialize();

// ---- Settings -----------------------------------------------------------------

void AIH_SetAPIKey(std::string_view key);
std::string AIH_GetAPIKey();
void AIH_SetModel(std::string_view model);  // empty: "gpt2"
std::string AIH_GetModel();
// The models base URL the model id is appended to; "/" added at the end.
void AIH_SetBaseEndpoint(std::string_view url);
std::string AIH_GetBaseEndpoint();
void AIH_SetTaskType(std::int32_t type);  // 1..8, else 1
std::int32_t AIH_GetTaskType();
void AIH_SetMaxNewTokens(std::int32_t tokens);  // 1..4096, else 50
std::int32_t AIH_GetMaxNewTokens();
void AIH_SetMinLength(std::int32_t length);  // 0..1024, else 0
std::int32_t AIH_GetMinLength();
void AIH_SetDoSample(std::int32_t on);
std::int32_t AIH_GetDoSample();
void AIH_SetCandidateLabels(std::string_view labels);  // comma-separated
std::string AIH_GetCandidateLabels();
void AIH_SetCopyToClipboard(std::int32_t on);  // 0 and -1 store 0
std::int32_t AIH_GetCopyToClipboard();
// Sampling values as decimal texts ("" leaves them out of the request); an
// invalid one stores "" with a warning (600).
void AIH_SetTemperature(std::string_view text);  // 0.0 to 100.0
std::string AIH_GetTemperature();
void AIH_SetTopP(std::string_view text);  // 0.0 to 1.0
std::string AIH_GetTopP();
void AIH_SetTopK(std::string_view text);  // rounded, not negative
std::string AIH_GetTopK();
void AIH_SetRepetitionPenalty(std::string_view text);  // above 0.0
std::string AIH_GetRepetitionPenalty();

// ---- Requests -----------------------------------------------------------------

// The JSON body of a text task, or "" with the reason as status.
std::string AIH_CreateInferenceJSONPayload(std::u16string_view input);
// POSTs the payload to the base endpoint + model with the content type;
// `binary` sends it without the thread's default request flags. The answer's
// bytes in `raw` (empty after an HTTP error); the outcome as status.
void AIH_CallInferenceAPI(std::string_view payload, std::string_view content_type, std::int32_t binary,
                          std::string& raw);
// Reads a decoded answer by the task type into the thread's results.
// Clipboard mode 0 never copies, 1 always, anything else by the setting.
void AnalyzeInferenceResponse(std::u16string_view answer, std::int32_t clipboard_mode);
// A text task, or an image task on a file (its bytes sent as the body with
// the type its extension names, at most 64 MiB): the content, "" on failure.
std::u16string AIH_Inference(std::u16string_view input, std::int32_t clipboard_mode);
std::u16string AIH_InferenceImage(std::string_view image_path, std::int32_t clipboard_mode);

// ---- Results of the calling thread ------------------------------------------------

std::u16string AIH_GetLastResponse();
std::string AIH_GetLastRawResponse();
std::u16string AIH_GetLastContent();
std::u16string AIH_GetLastGeneratedText();
std::string AIH_GetLastContentA();
std::u16string AIH_GetLastResultJSON();
std::u16string AIH_GetLastAnswer();
std::u16string AIH_GetLastEmbedding();
std::int32_t AIH_GetLastWordCount();
std::u16string AIH_GetLastFinishReason();
std::int32_t AIH_GetLastTotalTokens();
float AIH_GetLastScore();
