// The Gemini client: generateContent chat with an optional inline image,
// image generation (Imagen models through ":predict", Gemini image models
// through ":generateContent") into PNG files, and the service's model list
// as readable text. Status codes 200-210 (0 = success); every outcome is
// told by the calling thread's status code, status line and log (no line
// cap, 16384 characters), never by an exception or a message box.
//
//   AIG_Initialize();
//   AIG_SetAPIKey(key);
//   std::u16string answer = AIG_ChatCompletion(u"prompt", "", "");
//   if (answer.empty()) ... AIG_GetStatusCode(), AIG_GetStatusText() ...
//
// Settings are split: the key, the sampling values, the stop sequences and
// the safety settings are process-wide (behind the module lock; a request
// copies them at its start); the model, method, models base URL, system
// instruction, thinking, response format, output file and clipboard switch
// belong to the calling thread, as do status and results, so threads with
// their own models run side by side. Texts of settings and messages are
// Windows-1252 byte texts.
//
// The key travels only in the "x-goog-api-key" header, never in a URL; a
// URL handed to AIG_CallAPI that already carries "key=" goes out as given,
// without the header. Progress lines go to the debug console (standard
// error) as the requests run. Where a service echoes the key, every status
// line, result, progress line and kept answer shows "***" in its place (a
// key of 8 characters or more; a URL's own key counts for its request).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// ---- Status ---------------------------------------------------------------------

void AIG_LogStatus(std::string_view routine, std::string_view text, std::int32_t code);
void AIG_ResetStatus(std::uint8_t clear_log);
std::int32_t AIG_GetStatusCode();
std::u16string AIG_GetStatusText();
std::string AIG_GetLog();

// Every process setting to its default, the calling thread's settings and
// results likewise (other threads keep theirs), its HTTP error and its
// status with the log cleared.
void AIG_Initialize();

// ---- Settings -------------------------------------------------------------------

// Process-wide.
void AIG_SetAPIKey(std::string_view key);  // trimmed
std::string AIG_GetAPIKey();
void AIG_SetMaxOutputTokens(std::uint32_t tokens);  // 0: 8192
std::uint32_t AIG_GetMaxOutputTokens();
// Outside 0.0-2.0 (top P: 0.0-1.0) stores -1.0, which leaves it out of the
// payload; 0.0 and above are sent.
void AIG_SetTemperature(float value);
float AIG_GetTemperature();
void AIG_SetTopP(float value);
float AIG_GetTopP();
void AIG_SetStopSequences(std::string_view list);  // comma-separated, trimmed
std::string AIG_GetStopSequences();
// Compact JSON objects joined by ",", without the array's brackets; empty
// gives AIG_DefaultSafetySettings().
void AIG_SetSafetySettings(std::string_view entries);
std::string AIG_GetSafetySettings();

// The calling thread's.
void AIG_SetModel(std::string_view model);  // empty: "gemini-2.5-flash"
std::string AIG_GetModel();
// ":" put in front when missing; empty: ":generateContent".
void AIG_SetMethod(std::string_view method);
std::string AIG_GetMethod();  // ":generateContent" while none is stored
// The models base URL as given (trimmed); empty means the v1 default.
void AIG_SetBaseURL(std::string_view url);
// "v1", "v1beta" or "beta", a URL beginning with "http" (stored lower-cased),
// or another version word w (the service root + w + "/models").
void AIG_SetAPIVersion(std::string_view version);
std::string AIG_GetBaseURL();  // the v1 default while none is stored
void AIG_SetSystemInstruction(std::string_view text);
std::string AIG_GetSystemInstruction();
// Budgets of 0 or less store 0.
void AIG_SetThinking(std::int32_t include, std::int32_t budget);
std::string AIG_GetThinkingInclude();  // "include_thoughts" or ""
std::int32_t AIG_GetThinkingBudget();
// "json" or "json_object" (any case): "application/json"; else "text/plain".
void AIG_SetResponseFormat(std::string_view format);
std::string AIG_GetResponseMimeType();
// The file the next generated image goes to, replaced whole when it exists
// (a failed write leaves it as it was). Empty: "GenImg_<date>_<seconds>.png"
// in the current folder, a new file: when that name is taken (two images
// in one second) the first free "_n" is used.
void AIG_SetOutputFile(std::string_view path);
std::string AIG_GetOutputFile();
void AIG_SetCopyToClipboard(std::int32_t on);
std::int32_t AIG_GetCopyToClipboard();

// ---- Results of the calling thread ------------------------------------------------

std::u16string AIG_GetLastResponse();
std::u16string AIG_GetLastContent();
std::string AIG_GetLastContentUtf8();
std::u16string AIG_GetLastFinishReason();
std::int32_t AIG_GetLastTotalTokens();
std::int32_t AIG_GetLastHasFunctionCall();
// The "functionCall" objects of the last analysis as a JSON array text, or
// "" when it held none.
std::string AIG_GetLastFunctionCalls();
std::int32_t AIG_GetLastWordCount();

// ---- Requests ------------------------------------------------------------------------

// The four default safety entries ("" when the JSON library fails).
std::string AIG_DefaultSafetySettings();
// models base URL + "/" + model + method, as the thread stores them.
std::string AIG_BuildModelURL();

// The generateContent body (compact JSON), or "" with status 203.
std::string AIG_CreateGoogleJSONPayload(std::u16string_view prompt, std::string_view image_base64,
                                        std::string_view image_mime_type);
// One request; 0 (the decoded answer is the thread's last response) or 204.
// The receive time-out is at least 180000 ms for the call.
std::int32_t AIG_CallAPI(std::string_view method, std::string_view url, std::string_view body);
// Reads a generateContent answer into the thread's results. Clipboard
// choice -1: the thread's switch; 0: no copy; else copy.
void AIG_AnalyzeGoogleResponse(std::u16string_view answer, std::int32_t clipboard);
// Payload, request and analysis: the content, or "" on failure.
std::u16string AIG_ChatCompletion(std::u16string_view prompt, std::string_view image_base64,
                                  std::string_view image_mime_type);

// ---- Images ---------------------------------------------------------------------------

// Imagen body: count clamped to 1..4, empty ratio "1:1".
std::string AIG_CreateImagenJSONPayload(std::u16string_view prompt, std::string_view aspect_ratio,
                                        std::int32_t count);
// Gemini image body: text and image modalities, the ratio as given.
std::string INT_CreateGeminiImagePayload(std::u16string_view prompt, std::string_view aspect_ratio,
                                         std::int32_t count);
// Saves the first image of an answer (either shape) to the output file or a
// new dated file; its name becomes the content.
void AIG_AnalyzeImagenResponse(std::u16string_view answer);
// The model picks the route; the saved file's name, or "" on failure.
std::u16string AIG_GenerateImage(std::u16string_view prompt, std::string_view aspect_ratio, std::int32_t count);

// ---- Model list ---------------------------------------------------------------------------

// The service's models as text, or a text beginning "Error: " or "API Error: ".
std::string AIG_ListModels();
// One model's entry: the object at `path` of the document.
std::string AIG_FormatModelInfo(std::int32_t document, std::u16string_view path);
// The strings of a JSON array joined by ", "; "None" when it is no array.
std::string AIG_FormatMethodList(std::string_view json_array);
// The path when nothing exists there, else the first free base + "_" + n +
// extension (n up to 10000); "" when none is free.
std::string AIG_UniqueFileName(std::string_view path);
