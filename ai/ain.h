// The AnythingLLM workspace-server client: chat through the server's
// OpenAI-compatible endpoints, and workspaces, threads, documents,
// embeddings, images and the model list through its own API. Status codes
// 900-908 and 999 (a soft result: the operation ran, but its answer was
// unclear or a side step failed); every outcome is told by the calling
// thread's status code, status line and log (100 lines).
//
//   AIN_Initialize();
//   AIN_SetAPIKey(key);                     // base URL: plain HTTP, port 3001
//   std::vector<std::string> slugs;
//   if (AIN_ListWorkspaces("", "", slugs) > 0) ...
//   std::u16string reply = AIN_ExecuteChat(slugs[0], u"Hello", "chat", "", "");
//
// Most operations take an optional key and base URL that replace the
// settings for that one call (empty: the setting). Settings are process-wide
// behind the module lock; the image size and image response format, the
// status and every result belong to the calling thread. Slugs and ids go
// into request paths percent-encoded, so no slug reaches another resource.
// A plain-HTTP base URL sends the key in clear. Where a service echoes the
// key of a call (its argument, else the setting), every status line, result
// and kept answer shows "***" in its place (a key of 8 characters or more).
// Texts of settings and messages are Windows-1252 byte texts; file paths are
// the program's Windows-form paths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Status and log of the calling thread.
void AIN_LogStatus(std::string_view routine, std::string_view text, std::int32_t code);
std::int32_t AIN_GetStatusCode();
std::u16string AIN_GetStatusText();
std::string AIN_GetLog();
void AIN_ResetStatus(std::uint8_t clear_log);

// Every setting to its default and the calling thread's state cleared; no
// status line.
void AIN_Initialize();

// ---- Settings -----------------------------------------------------------------

void AIN_SetAPIKey(std::string_view key);
std::string AIN_GetAPIKey();
void AIN_SetModel(std::string_view model);  // may be empty
std::string AIN_GetModel();
void AIN_SetBaseURL(std::string_view url);  // trailing "/" removed; empty: default
std::string AIN_GetBaseURL();
void AIN_SetMaxTokens(std::uint32_t tokens);  // below 10: 4096
std::uint32_t AIN_GetMaxTokens();
// A decimal within 0.0 to 2.0 ("," read as "."); empty gives "0.7"
// silently, anything else invalid "0.7" with a warning (900).
void AIN_SetTemperature(std::string_view text);
std::string AIN_GetTemperature();
void AIN_SetMode(std::string_view mode);  // "json" or "text"; no request reads it
std::string AIN_GetMode();
void AIN_SetCopyToClipboard(std::int32_t on);
std::int32_t AIN_GetCopyToClipboard();
// The calling thread's image settings.
void AIN_SetImageSize(std::string_view size);  // empty: "1024x1024"
std::string AIN_GetImageSize();
void AIN_SetImageResponseFormat(std::string_view format);  // "url" or "b64_json"
std::string AIN_GetImageResponseFormat();

// ---- Requests -----------------------------------------------------------------

// The base (override, else the setting) and the path joined by one "/"; a
// base ending in "/v1" takes a path starting "/v1/" without its first "/v1".
// "" when either is empty.
std::string AIN_BuildURL(std::string_view base_override, std::string_view path);
// The override, else the setting; "" with `error` set when both are empty.
std::string AIN_ResolveAPIKey(std::string_view key_override, std::string& error);
// A temperature within 0.0 to 2.0 as text ("0.0", "1.25": one to eight
// decimals); outside it the setting when valid, else "0.7".
std::string AIN_TemperatureText(float temperature);
// One request: GET, POST, PUT or DELETE (any case) to the URL with the
// three JSON headers; a body goes only with POST and PUT. 0, 900, 901, 902,
// 904, 905 or 908.
std::int32_t AIN_CallAPI(std::string_view method, std::string_view url, std::string_view body,
                         std::string_view key_override);

// ---- Payloads (compact JSON, or "" with the reason as status) ------------------

std::string AIN_BuildChatPayload(std::u16string_view prompt, std::string_view model, std::uint32_t max_tokens,
                                 std::string_view temperature, std::string_view workspace_slug);
std::string AIN_BuildCreateThreadPayload(std::string_view user_id, std::string_view thread_slug,
                                         std::string_view thread_name);
std::string AIN_BuildCreateWorkspacePayload(std::string_view name, std::string_view doc_mode,
                                            std::string_view system_prompt, std::int32_t max_tokens,
                                            float temperature);
std::string AIN_BuildEmbeddingsPayload(const std::vector<std::u16string>& inputs);
std::string AIN_BuildExecuteChatPayload(std::u16string_view message, std::string_view mode,
                                        std::string_view workspace_slug);
std::string AIN_BuildImageGenPayload(std::u16string_view prompt, std::int32_t count, std::string_view size);
std::string AIN_BuildExecuteThreadChatPayload(std::string_view thread_id, std::u16string_view message,
                                              std::string_view mode);

// ---- Analysers of the thread's last response text: 0 or a code --------------------

std::int32_t AIN_AnalyzeAuthResponse();
std::int32_t AIN_AnalyzeChatResponse();
std::int32_t AIN_AnalyzeCreateThreadResponse();
std::int32_t AIN_AnalyzeCreateWorkspaceResponse();
std::int32_t AIN_AnalyzeDeleteResponse();
std::int32_t AIN_AnalyzeEmbeddingsResponse();
std::int32_t AIN_AnalyzeExecuteChatResponse();
std::int32_t AIN_AnalyzeThreadChatResponse();
std::int32_t AIN_AnalyzeGetThreadChatsResponse();
std::int32_t AIN_AnalyzeGetWorkspaceResponse();
std::int32_t AIN_AnalyzeImageResponse();
std::int32_t AIN_AnalyzeListWorkspacesResponse();
std::int32_t AIN_AnalyzeOpenAIModelsResponse();
std::int32_t AIN_AnalyzeUploadDocumentResponse();

// ---- Operations -----------------------------------------------------------------

// An empty temperature text sends a temperature of 0; one outside 0.0 to
// 2.0 warns (900) and sends the setting.
std::int32_t AIN_Chat(std::u16string_view prompt, std::string_view key, std::string_view model,
                      std::uint32_t max_tokens, std::string_view temperature, std::string_view workspace_slug);
// The new thread's id, 0 on failure (999 for an id that is no 32-bit number).
std::int32_t AIN_CreateThread(std::string_view workspace_slug, std::string_view user_id,
                              std::string_view thread_slug, std::string_view thread_name, std::string_view key,
                              std::string_view base);
std::u16string AIN_ExecuteChat(std::string_view workspace_slug, std::u16string_view message, std::string_view mode,
                               std::string_view key, std::string_view base);
std::int32_t AIN_DeleteThread(std::string_view thread, std::string_view key, std::string_view base);
std::int32_t AIN_DeleteWorkspace(std::string_view workspace_slug, std::string_view key, std::string_view base);
std::int32_t AIN_Embeddings(const std::vector<std::u16string>& inputs, std::string_view key, std::string_view base);
std::u16string AIN_GenerateImage(std::u16string_view prompt, std::string_view key, std::string_view base,
                                 std::int32_t count, std::string_view size);
std::u16string AIN_GetThreadChats(std::string_view workspace_slug, std::string_view thread_slug,
                                  std::string_view key, std::string_view base);
std::u16string AIN_GetWorkspaceDetails(std::string_view workspace_slug, std::string_view key, std::string_view base);
// The slugs or model ids into `out` (one empty text when none or on
// failure); their number, or -1.
std::int32_t AIN_ListWorkspaces(std::string_view key, std::string_view base, std::vector<std::string>& out);
std::int32_t AIN_VerifyAuth(std::string_view key, std::string_view base);
std::int32_t AIN_UploadDocument(std::string_view file_path, std::string_view key, std::string_view base);
std::string AIN_CreateWorkspace(std::string_view name, std::string_view key, std::string_view base,
                                std::string_view doc_mode, std::string_view system_prompt, std::int32_t max_tokens,
                                float temperature);
std::int32_t AIN_GetOpenAIModels(std::string_view key, std::string_view base, std::vector<std::string>& out);

// ---- Results of the calling thread ------------------------------------------------

std::u16string AIN_GetLastResponse();
std::u16string AIN_GetLastDecodedResponse();
std::string AIN_GetLastResponseUtf8();
std::u16string AIN_GetLastContent();
std::int32_t AIN_GetLastWordCount();
std::int32_t AIN_GetLastTotalTokens();
std::string AIN_GetLastFinishReason();
std::int32_t AIN_GetLastAuthenticated();
std::string AIN_GetLastChatId();
std::string AIN_GetLastWorkspaceSlug();
std::string AIN_GetLastThreadId();
std::string AIN_GetDocLocation();
std::string AIN_GetDocName();
std::string AIN_GetDocTitle();
std::string AIN_GetDocAuthor();
std::string AIN_GetDocSource();
std::string AIN_GetDocChunkSource();
std::int32_t AIN_GetDocWordCount();
std::int32_t AIN_GetDocTokenCount();
std::u16string AIN_GetLastEmbedding();
std::u16string AIN_GetLastImage();
