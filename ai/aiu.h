// The OpenAI client: chat completions (from a prompt, an image or a whole
// history with function definitions), Responses, embeddings, images as a
// URL or a file, transcription and speech, operator steps that return the
// model's tool calls, and a computer-use request. Status codes 100-110 and
// 199; every outcome is told by the calling thread's status code, status
// line and log (50 lines).
//
//   AIU_Initialize();
//   AIU_SetAPIKey(key);
//   std::u16string answer = AIU_ChatCompletion(u"Hello", "", "");
//   if (AIU_GetStatusCode() != 0) ... AIU_GetStatusText() tells why ...
//
// A chat history is a list of 8-bit texts, read in order: role + "*" +
// content; "tool*" + call id + "*" + result; the three entries
// "user_vision", text, image URL; or an entry holding "*[image]" (its second
// "*"-field the call id), the image URL and an entry whose second field is
// the text. A tool definition list holds name + "*" + description.
//
// Each request is tried once. Settings are process-wide behind the module
// lock (a request copies them at its start); status and results belong to
// the calling thread. The key goes only in the Authorization header; where
// a service echoes it, every status line, result and kept answer shows
// "***" in its place (a key of 8 characters or more).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Lists of 8-bit texts: histories, tool definitions, geometry, results.
using AIU_TextList = std::vector<std::string>;

// ---- Status of the calling thread -----------------------------------------------

void AIU_LogStatus(std::string_view routine, std::string_view text, std::int32_t code);
std::int32_t AIU_GetStatusCode();
std::u16string AIU_GetStatusText();
std::string AIU_GetLog();
void AIU_ResetStatus(std::uint8_t clear_log);

// Every setting to its default; the calling thread's HTTP error (with its
// log), status (with its log) and results cleared. Writes no status line.
void AIU_Initialize();

// ---- Settings -------------------------------------------------------------------

void AIU_SetAPIKey(std::string_view key);
std::string AIU_GetAPIKey();
void AIU_SetModel(std::string_view model);  // empty: "gpt-4.1-nano"
std::string AIU_GetModel();
// Endpoints: trimmed; empty gives the default (the chat endpoint also for
// "reset" in any case).
void AIU_SetChatEndpoint(std::string_view url);
std::string AIU_GetChatEndpoint();
void AIU_SetResponsesEndpoint(std::string_view url);
std::string AIU_GetResponsesEndpoint();
void AIU_SetEmbeddingsEndpoint(std::string_view url);
std::string AIU_GetEmbeddingsEndpoint();
void AIU_SetImagesEndpoint(std::string_view url);
std::string AIU_GetImagesEndpoint();
void AIU_SetTranscriptionEndpoint(std::string_view url);
std::string AIU_GetTranscriptionEndpoint();
void AIU_SetSpeechEndpoint(std::string_view url);
std::string AIU_GetSpeechEndpoint();
void AIU_SetMaxTokens(std::uint32_t tokens);  // 0: 4096; at most 128000
std::uint32_t AIU_GetMaxTokens();
// Decimal texts: a number within the range is kept as given (trimmed);
// anything else empties the setting, which is then not sent.
void AIU_SetTemperature(std::string_view text);  // 0 to 2
std::string AIU_GetTemperature();
void AIU_SetTopP(std::string_view text);  // 0 to 1
std::string AIU_GetTopP();
void AIU_SetPresencePenalty(std::string_view text);  // -2 to 2
std::string AIU_GetPresencePenalty();
void AIU_SetFrequencyPenalty(std::string_view text);  // -2 to 2
std::string AIU_GetFrequencyPenalty();
// Switches: 0 and -1 give 0, anything else 1.
void AIU_SetStream(std::int32_t on);
std::int32_t AIU_GetStream();
void AIU_SetCopyToClipboard(std::int32_t on);
std::int32_t AIU_GetCopyToClipboard();
void AIU_SetStop(std::string_view list);  // the first four comma pieces, trimmed
std::string AIU_GetStop();
// Kept for callers; no Responses request accepts it (status 100).
void AIU_SetTools(std::string_view text);
std::string AIU_GetTools();
void AIU_SetToolChoice(std::string_view choice);  // none, auto, required, name:...
std::string AIU_GetToolChoice();
void AIU_SetResponseFormat(std::string_view format);  // "text" or "json_object"
std::string AIU_GetResponseFormat();
void AIU_SetSeed(std::int32_t seed);  // -1 gives 0, which is not sent
std::int32_t AIU_GetSeed();
void AIU_SetUser(std::string_view user);
std::string AIU_GetUser();
void AIU_SetStore(std::string_view store);  // "true" or "false"
std::string AIU_GetStore();
void AIU_SetPreviousResponseId(std::string_view id);
std::string AIU_GetPreviousResponseId();
void AIU_SetSpareText(std::string_view text);
std::string AIU_GetSpareText();
void AIU_SetTranscriptionModel(std::string_view model);  // empty: "gpt-4o-transcribe"
std::string AIU_GetTranscriptionModel();
void AIU_SetSpeechModel(std::string_view model);  // "tts-1" or "tts-1-hd"
std::string AIU_GetSpeechModel();
void AIU_SetVoice(std::string_view voice);  // alloy, echo, fable, onyx, nova, shimmer
std::string AIU_GetVoice();
void AIU_SetSecondaryModel(std::string_view model);  // empty: "gpt-4o"
std::string AIU_GetSecondaryModel();
void AIU_SetImageSize(std::string_view size);  // by INT_AIU_NormalizeImageSize
std::string AIU_GetImageSize();
void AIU_SetImageQuality(std::string_view quality);  // "standard" or "hd"
std::string AIU_GetImageQuality();
void AIU_SetImageResponseFormat(std::string_view format);  // "url" or "b64_json"
std::string AIU_GetImageResponseFormat();
// One of "1024x1024", "1792x1024", "1024x1792" from a size or a number.
void INT_AIU_NormalizeImageSize(std::string_view text, std::string& result);

// ---- Results of the calling thread -------------------------------------------------

std::u16string AIU_GetLastResponse();
std::u16string AIU_GetLastContent();
std::string AIU_GetLastContentA();
std::u16string AIU_GetLastToolCalls();
std::int32_t AIU_GetLastWordCount();
std::u16string AIU_GetLastFinishReason();
std::int32_t AIU_GetLastPromptTokens();
std::int32_t AIU_GetLastCompletionTokens();
std::int32_t AIU_GetLastTotalTokens();
std::int32_t AIU_GetLastHasToolCalls();
// Replaces `out` with a copy of the last embedding; the element count. With
// none, `out` holds a single 0 and the result is 0.
std::int32_t AIU_GetLastEmbedding(std::vector<long double>& out);
void INT_AIU_SetLastResponse(std::u16string_view text);

// ---- Payloads: compact JSON, or "" on failure -------------------------------------

// Writes "messages" from the history into the document; false (103 when no
// status was written yet) for an entry of no form or a group cut short.
bool INT_AIU_BuildMessagesArray(std::int32_t document, const AIU_TextList& history);
// The chat body: messages, function definitions (when the list's first
// element is not empty), model and the sampling settings. UTF-8 bytes.
std::string AIU_CreateOpenAIJSONPayload(const AIU_TextList& history, const AIU_TextList& tools);
// The same, with 103 "Failed to build JSON payload." on failure.
std::string AIU_CreateAdvancedJSONPayload(const AIU_TextList& history, const AIU_TextList& tools);
// One user prompt, or a vision message when the Base64 data is not blank.
std::string AIU_CreatePromptJSONPayload(std::u16string_view prompt, std::string_view base64,
                                        std::string_view mime_type);
// The chat body of the history without tools.
std::string AIU_PreviewJSONPayload(const AIU_TextList& history);
std::string AIU_CreateOpenAIResponsesJSONPayload(std::u16string_view input, std::string_view base64);
std::string AIU_CreateOpenAIEmbeddingsJSONPayload(std::u16string_view input);
// Always "dall-e-3" and one image, whatever the model setting.
std::string AIU_CreateOpenAIImagesJSONPayload(std::u16string_view prompt);
std::string INT_AIU_CreateSpeechJSONPayload(std::u16string_view text, std::string_view voice, std::string_view model);

// ---- Callers: the outcome as status; the decoded answer in `response` ---------------

// The request switch, when not 0, sends without the thread's default flags.
void AIU_CallOpenAIChat(std::u16string_view prompt, std::int32_t request_switch, std::u16string& response,
                        std::string_view base64, std::string_view mime_type);
void AIU_CallOpenAIResponses(std::u16string_view input, std::int32_t request_switch, std::u16string& response,
                             std::string_view base64);
void AIU_CallOpenAIEmbeddings(std::u16string_view input, std::int32_t request_switch, std::u16string& response);
void AIU_CallOpenAIImages(std::u16string_view prompt, std::int32_t request_switch, std::u16string& response);

// ---- Analysers: the outcome as status, the values in the results ---------------------

// Copy switch: 0 never copies, 1 copies, anything else follows the setting.
void AnalyzeOpenAIChatResponse(std::u16string_view text, std::int32_t copy_switch);
void AnalyzeOpenAIResponsesResponse(std::u16string_view text, std::int32_t copy_switch);
void AnalyzeOpenAIEmbeddingsResponse(std::u16string_view text);
void AnalyzeOpenAIImagesResponse(std::u16string_view text);

// ---- One-call operations: the main result, or "" ------------------------------------

std::u16string AIU_ChatCompletion_WithHistory(const AIU_TextList& history);
std::u16string AIU_ChatCompletion(std::u16string_view prompt, std::string_view base64, std::string_view mime_type);
// Its first call in the process gives defaults to the settings never set.
std::u16string AIU_VisionCompletion(std::u16string_view prompt, std::string_view base64, std::string_view mime_type);
std::u16string AIU_ResponsesCompletion(std::u16string_view input, std::string_view base64);
std::u16string AIU_GenerateEmbeddings(std::u16string_view input);  // the JSON array
std::u16string AIU_GenerateImageURL(std::u16string_view prompt);
// Writes the image to the file named, replacing it whole (through a new
// temporary file renamed over it; a failed write leaves the old file): the
// trimmed path.
std::string AIU_GenerateImageToFile(std::u16string_view prompt, std::string_view path);

// ---- Speech ------------------------------------------------------------------------------

// Uploads the audio file for transcription; the plain text of the answer.
std::u16string AIU_SpeechToText(std::string_view audio_path, std::string_view language, std::u16string_view prompt);
// Saves the spoken text to the file named, replacing it only once the whole
// answer arrived (a failure leaves the old file): the path as given.
std::string AIU_TextToSpeech(std::u16string_view text, std::string_view output_path);

// ---- Operator steps ------------------------------------------------------------------------

// Sends the history and tools; `results` (0-based) gets one line per tool
// call, id + "|" + name + "|" + arguments (UTF-8), or "null|speak|" + the
// answer's text. The number of lines, 0 for neither, -1 on failure.
std::int32_t AIU_Operator_RunStep(const AIU_TextList& history, const AIU_TextList& tools, AIU_TextList& results);
std::int32_t AIU_AnalyzeResponseForToolCalls(std::u16string_view text, AIU_TextList& results);
// The geometry list holds key + "*" + value for "real_screen_width",
// "real_screen_height", "ai_view_width" and "ai_view_height". `results` is
// 1-based (element 0 unused): each tool call as compact JSON, a
// "mouse_click" call's x and y scaled from the view to the real screen; or
// the answer's text. The number of results, or -1.
std::int32_t AIU_Operator_RunScaledStep(const AIU_TextList& history, const AIU_TextList& tools,
                                        const AIU_TextList& geometry, AIU_TextList& results);
// One instruction as a Responses request with the computer-use tool and the
// model "computer-use-preview"; the shared settings stay as they were.
std::u16string AIU_ComputerUse(std::u16string_view instruction);
