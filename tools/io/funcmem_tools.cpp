// FunctionalMemoryTools: running any tool of the server indirectly under the
// allow / confirm / deny policy of the tool-state lists, with one-time
// confirmation tokens and the operator's answer.
#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "foundation/log.h"
#include "json/json.h"
#include "platform/clock.h"
#include "server/core/mcp.h"
#include "server/core/signals.h"
#include "server/rpc/log_redact.h"
#include "server/rpc/router.h"
#include "server/rpc/tool_results.h"
#include "server/tools/tool_states.h"
#include "server/util/text_util.h"
#include "server/util/utl_guid.h"
#include "server/util/utl_params.h"
#include "tools/io/funcmem.h"
#include "tools/io/io_internal.h"
#include "tools/io/memory.h"

namespace {

using std::u16string;

// One held call waiting for its confirmation: the token text, the function as the confirmation
// list spells it, its raw JSON arguments, and the seconds reading at issue that Expired measures
// against.
struct TokenRow {
  u16string token;
  u16string function;
  u16string parameters;
  std::uint64_t issued_s;
};

// Every touch of g_tokens (issue, consume, count) takes this mutex. Rows are pushed at the back in
// the order they take the lock, so the front is the oldest.
std::mutex g_token_mu;
std::deque<TokenRow> g_tokens;
// Read without the mutex; when set, CheckPolicy refuses any function that is not on the enabled
// list.
std::atomic<bool> g_whitelist{false};
// Both null by default, which means the platform tick clock and the MCP status request are used.
std::uint64_t (*g_clock)() = nullptr;
std::int32_t (*g_asker)(std::u16string_view, std::int32_t) = nullptr;

std::uint64_t NowSeconds() { return g_clock ? g_clock() : PLT_TickMs() / 1000; }
// A token lives strictly longer than the life: issued at 100 with a life of 60, it is still live
// at 160 and expired at 161. A clock reading below issued_s wraps the unsigned difference, so such
// a row counts as expired.
bool Expired(const TokenRow& r, std::uint64_t now) { return now - r.issued_s > kFuncMemTokenLifeSeconds; }

// Takes ownership of doc: its text is taken, then the handle is freed, so the caller must not use
// doc afterwards.
std::u16string Json(std::int32_t doc) {
  u16string text = W_JSON_ToString(doc, 0, 0);
  W_JSON_FreeHandle(doc);
  return text;
}

std::int32_t Completed(std::u16string_view text) { return UTL_BuildClientResponse(u"COMPLETED", text); }

std::int32_t InvalidKey() {
  return MCP_BuildErrorResult(u"INVALID_KEY", u"Invalid function_key format. Expected 'Category::Function'.");
}

// The tool a function key names, as the router resolves it: the text before
// and after its "::", and the name whose state is judged. 0 when it names
// one; else the answer: INVALID_KEY without "::", and for a key that
// resolves to no tool (a third "::" field, a unit outside plain ASCII) the
// router's not-found answer, so it is never judged as one name and run as
// another.
std::int32_t ResolveKey(std::u16string_view key, u16string& category, u16string& function, u16string& judged) {
  const std::size_t sep = key.find(u"::");
  if (sep == key.npos) return InvalidKey();
  INT_ToolTarget tool;
  // The router must accept the whole key before it is split, so the category and function split
  // below belong to a name it resolves.
  if (!INT_ResolveToolName(key, tool)) return INT_BuildToolNotFoundResult(key);
  // The split is at the first "::": "Files::Read" gives "Files" and "Read".
  category.assign(key.substr(0, sep));
  function.assign(key.substr(sep + 2));
  judged = std::move(tool.judged);
  return 0;
}

}  // namespace

void INT_FuncMem_SetClock(std::uint64_t (*now_seconds)()) { g_clock = now_seconds; }
void INT_FuncMem_SetAsker(std::int32_t (*asker)(std::u16string_view question, std::int32_t permanent)) {
  g_asker = asker;
}
void INT_FuncMem_SetWhitelistMode(std::int32_t on) {
  g_whitelist = on != 0;
  MCP_Log(2, std::string("Functional Memory Whitelist has been ") + (on ? "ENABLED" : "DISABLED") + ".");
}
std::size_t INT_FuncMem_TokenCount() {
  std::lock_guard<std::mutex> lk(g_token_mu);
  return g_tokens.size();
}

// The GUID and the time are taken before the lock, so no other thread waits on them.
u16string INT_FuncMem_IssueToken(std::u16string_view function, std::u16string_view parameters) {
  const u16string token = UTL_NewGuidText();
  const std::uint64_t now = NowSeconds();
  std::lock_guard<std::mutex> lk(g_token_mu);
  // Expired tokens can never be redeemed: they go, and the table keeps a
  // bound by dropping the oldest.
  while (!g_tokens.empty() && Expired(g_tokens.front(), now)) g_tokens.pop_front();
  while (g_tokens.size() >= kFuncMemMaxTokens) g_tokens.pop_front();
  g_tokens.push_back({token, u16string(function), u16string(parameters), now});
  return token;
}

// A linear search. The matched row is erased whether it is live or expired, so each token can be
// redeemed at most once, and the outputs are left untouched unless it was live.
std::int32_t INT_FuncMem_ConsumeToken(std::u16string_view token, u16string& function, u16string& parameters) {
  std::lock_guard<std::mutex> lk(g_token_mu);
  for (auto it = g_tokens.begin(); it != g_tokens.end(); ++it) {
    if (it->token != token) continue;
    // The position is 1-based, so a live token always answers more than 0.
    const std::int32_t position = static_cast<std::int32_t>(it - g_tokens.begin()) + 1;
    // The clock, including a test clock, is read with g_token_mu held.
    const bool expired = Expired(*it, NowSeconds());
    if (!expired) {
      function = it->function;
      parameters = it->parameters;
    }
    g_tokens.erase(it);
    return expired ? -1 : position;
  }
  return 0;
}

// The checks run in a fixed order: the disabled list wins over everything, then the confirmation
// list (skipped once confirmed), then the whitelist. A confirmed call therefore still obeys the
// disabled list and the whitelist.
std::int32_t INT_FuncMem_CheckPolicy(std::u16string_view name, std::u16string_view parameters, bool confirmed) {
  const std::string n = IO_U8(name);
  const McpToolLists lists = MCP_GetToolLists();
  if (INT_ToolListFind(lists.disabled, n))
    return MCP_BuildErrorResult(u"DISABLED_BY_ADMIN", u"The function '" + u16string(name) + u"' is currently disabled.");
  std::string spelled;
  // The name as the list spells it becomes the token's function, and so the key that RedeemToken
  // later resolves and runs.
  if (!confirmed && INT_ToolListFind(lists.confirm, n, &spelled)) {
    const u16string token = INT_FuncMem_IssueToken(IO_W(spelled), parameters);
    const std::int32_t doc = W_JSON_ParseString(u"{}");
    if (doc <= 0) {
      // The call must not run without its confirmation.
      return MCP_BuildErrorResult(u"INTERNAL_ERROR", u"Failed to build the confirmation request.");
    }
    W_JSON_ObjectSetStringByPath(doc, u"status", u"CONFIRMATION_REQUIRED");
    W_JSON_ObjectSetStringByPath(doc, u"message", u"This is a sensitive operation and requires explicit confirmation.");
    W_JSON_ObjectSetStringByPath(doc, u"confirmation_token", token);
    // The document is answered unfreed; Execute wraps its text as a COMPLETED response.
    return doc;
  }
  if (g_whitelist && !INT_ToolListFind(lists.enabled, n))
    return MCP_BuildErrorResult(u"NOT_ON_WHITELIST", u"The function '" + u16string(name) + u"' is not on the whitelist.");
  return 0;
}

// Builds a request document of the form
// {"params":{"name":"Category::Function","arguments":<parameters>}} and hands it to the router as
// if the client had called the tool.
std::int32_t INT_FuncMem_Execute(std::u16string_view category, std::u16string_view function,
                                 std::u16string_view parameters) {
  const std::int32_t doc = W_JSON_ParseString(u"{}");
  if (doc <= 0) return MCP_BuildErrorResult(u"INTERNAL_ERROR", u"Failed to create temporary parameter document.");
  const u16string name = u16string(category) + u"::" + u16string(function);
  W_JSON_ObjectSetStringByPath(doc, u"params.name", name);
  // The last error is cleared first, so the check below sees only a failure of this raw set.
  W_JSON_SetError("", "", 0);
  // Empty parameters are refused here too, so a held or direct call always needs an object or
  // array of arguments.
  if (parameters.empty() || W_JSON_SetRawJsonByPath(doc, u"params.arguments", parameters) != 0 ||
      W_JSON_GetLastError() != 0) {
    W_JSON_FreeHandle(doc);
    return MCP_BuildErrorResult(u"INTERNAL_ERROR", u"Failed to set raw JSON arguments in wrapper.");
  }
  // A held call may itself be a FunctionalMemoryTools call: the chain is
  // bounded so that no request can nest calls until the stack runs out.
  thread_local std::int32_t depth = 0;
  // depth is thread_local, so each thread counts its own chain: calls at depths 0 to 7 dispatch,
  // and a ninth nested one is refused.
  if (depth >= kFuncMemMaxNesting) {
    W_JSON_FreeHandle(doc);
    return MCP_BuildErrorResult(u"INVALID_PARAMETER", u"Functional memory calls are nested too deeply.");
  }
  ++depth;
  const std::int32_t result = INT_DispatchCategorizedTool(name, doc);
  // depth is restored before the document is freed, so a refused or failed inner call leaves the
  // count as it was.
  --depth;
  W_JSON_FreeHandle(doc);
  return result;
}

// Runs a redeemed call: the key is resolved again and the policy checked with confirmed true. Any
// result that is not a positive document becomes "", which ConfirmExecute answers as
// INTERNAL_ERROR.
u16string INT_FuncMem_ExecuteConfirmed(std::u16string_view key, std::u16string_view parameters) {
  u16string category, function, judged;
  std::int32_t r = ResolveKey(key, category, function, judged);
  // "::Read" or "Files::" resolve with one side empty and are refused as INVALID_KEY.
  if (r == 0 && (category.empty() || function.empty())) r = InvalidKey();
  if (r == 0) {
    r = INT_FuncMem_CheckPolicy(judged, parameters, true);
    if (r == 0) r = INT_FuncMem_Execute(category, function, parameters);
  }
  return r > 0 ? Json(r) : u16string();
}

// An empty recall is taken as no result, so a stored empty value is indistinguishable from an
// absent one and is not deleted.
u16string INT_FuncMem_TakeResult(std::u16string_view function_key) {
  const u16string key = u"fm::" + u16string(function_key);
  const u16string text = MCP_MemoryRecall(key);
  if (!text.empty()) MCP_MemoryDeleteKey(key);
  return text;
}

// The payload is "1|" or "0|" followed by the question. A request that fails or times out counts
// as a denial (0). The answer text is rounded, so "2" gives 2 and text that is not a number gives
// 0.
std::int32_t INT_AskOperatorPermission(std::u16string_view question, std::int32_t permanent) {
  if (g_asker) return g_asker(question, permanent);
  u16string answer;
  const u16string payload = (permanent ? u"1|" : u"0|") + u16string(question);
  if (MCP_RequestStatus(answer, kFuncMemOperatorWaitMs, payload) != 0) return 0;
  return static_cast<std::int32_t>(IO_RoundedNumber(answer));
}

namespace {

// The outcome of redeeming a token, as compact JSON: the held call runs only
// after the operator's yes.
u16string RedeemToken(std::u16string_view token, std::int32_t allow_always, bool& ran) {
  u16string key, parameters;
  ran = false;
  // The consume result is -1 for expired, 0 for unknown, otherwise the position; -1 is tested
  // first because it is also <= 0.
  const std::int32_t r = INT_FuncMem_ConsumeToken(token, key, parameters);
  if (r == -1)
    return Json(MCP_BuildErrorResult(u"TOKEN_EXPIRED",
                                     u"The confirmation token has expired. Please re-issue the original command."));
  if (r <= 0)
    return Json(MCP_BuildErrorResult(u"TOKEN_NOT_FOUND", u"The confirmation token is invalid or has already been used."));
  // The operator sees what would run: the tool and its arguments, with
  // secrets hidden.
  const u16string shown = parameters.empty() ? u"(none)" : IO_W(INT_RedactSecrets(IO_U8(parameters)));
  const u16string question =
      (allow_always ? u"The AI client is requesting PERMANENT permission to execute the function '" + key +
                          u"'. How do you wish to proceed?"
                    : u"The AI client requests to execute the function '" + key + u"'. How do you wish to proceed?") +
      u"\r\nArguments: " + shown;
  const std::int32_t a = INT_AskOperatorPermission(question, allow_always);
  // Anything other than 1 or 2 denies, including the 0 of a failed request.
  if (a != 1 && a != 2)
    return Json(MCP_BuildErrorResult(u"PERMISSION_DENIED", u"The operator denied the request to execute '" + key + u"'."));
  // The state is set to Enabled before the call runs; ExecuteConfirmed still checks the disabled
  // list and the whitelist after it.
  if (a == 2) {
    MCP_SetToolState(IO_U8(key), "Enabled");
    MCP_Log(2, "Security: Function '" + IO_U8(key) + "' has been permanently enabled by operator confirmation.");
  }
  // ran means the operator said yes, not that the call succeeded: a failing call is not marked
  // isError by ConfirmExecute.
  ran = true;
  return INT_FuncMem_ExecuteConfirmed(key, parameters);
}

std::int32_t Execute(std::int32_t request) {
  const u16string key = UTL_GetParamString(request, u"params.arguments.function_key", u"");
  // The type is read at the same "params.arguments.parameters" path; a string, number or null
  // becomes empty parameters, which INT_FuncMem_Execute refuses.
  const std::int32_t ptype = IO_ArgType(request, "parameters");
  const u16string parameters = ptype == kJsonObject || ptype == kJsonArray
                                   ? W_JSON_GetObjectAsString(request, u"params.arguments.parameters")
                                   : u16string();
  if (key.empty()) return MCP_BuildErrorResult(u"MISSING_PARAMETER", u"The required 'function_key' argument was not provided.");
  u16string category, function, judged;
  // A refused key answers its error document directly, not wrapped as COMPLETED.
  if (const std::int32_t refused = ResolveKey(key, category, function, judged)) return refused;
  const std::int32_t r = INT_FuncMem_CheckPolicy(judged, parameters, false);
  // A positive policy result is a confirmation request or a refusal, and either one is handed back
  // as a COMPLETED text.
  if (r > 0) return Completed(Json(r));
  return INT_FuncMem_Execute(category, function, parameters);
}

std::int32_t ConfirmExecute(std::int32_t request) {
  const u16string token = UTL_GetParamString(request, u"params.arguments.confirmation_token", u"");
  const std::int32_t allow_always = UTL_GetParamBool(request, u"params.arguments.allow_always", 0);
  if (token.empty()) return MCP_BuildErrorResult(u"MISSING_PARAMETER", u"Required 'confirmation_token' is missing.");
  // Nothing ran (a token that cannot be redeemed, the operator's no): the
  // status stays COMPLETED, and "isError" tells MCP clients.
  bool ran = false;
  const u16string text = RedeemToken(token, allow_always, ran);
  // The text is parsed again so that it can be wrapped; an empty text from ExecuteConfirmed lands
  // in the INTERNAL_ERROR branch.
  const std::int32_t parsed = text.empty() ? 0 : W_JSON_ParseString(text);
  if (parsed <= 0)
    return MCP_BuildErrorResult(u"INTERNAL_ERROR", u"The confirmation engine returned an invalid JSON payload.");
  const std::int32_t result = Completed(Json(parsed));
  // result != 0 guards against a wrapper that could not be built.
  if (!ran && result != 0) W_JSON_ObjectSetBooleanByPath(result, u"isError", 1);
  return result;
}

std::int32_t Read(std::int32_t request) {
  const u16string key = UTL_GetParamString(request, u"params.arguments.function_key", u"");
  if (key.empty()) return MCP_BuildErrorResult(u"MISSING_PARAMETER", u"The required 'function_key' argument was not provided.");
  // Taking deletes the result, so a second read of the same key gives RESULT_NOT_FOUND.
  const u16string text = INT_FuncMem_TakeResult(key);
  if (text.empty())
    return MCP_BuildErrorResult(u"RESULT_NOT_FOUND", u"No result found for functional memory key: " + key +
                                                        u". The result may have already been read, or the task is "
                                                        u"still running.");
  return Completed(text);
}

}  // namespace

// Without a caller in the server, but with the policy of every other way
// in: the operator says yes before a held call runs (the older form ran it
// at once).
u16string INT_FuncMem_ConfirmLegacy(std::u16string_view token) {
  // allow_always is 0, so the operator is offered only this run, and whether the call ran is
  // dropped.
  bool ran = false;
  return RedeemToken(token, 0, ran);
}

void INT_FuncMem_SetConfirmationList(std::string_view comma_list) {
  std::string list = "*";
  // Each comma becomes a star and nothing is trimmed: "A::B, C::D" gives "*A::B* C::D*", and an
  // empty list gives "**".
  for (const char c : comma_list) list += c == ',' ? '*' : c;
  list += '*';
  MCP_SetToolList(kToolListConfirm, std::move(list));
  MCP_Log(2, "Functional Memory Confirmation List has been updated.");
}

// The result leaves its key only once the destination holds it: a store
// that fails (a key the memory folder refuses, a full disk) loses nothing.
std::int32_t FunctionalMemoryTools::MoveToMemory(std::u16string_view function_key,
                                                 std::u16string_view destination_key) {
  const u16string key = u"fm::" + u16string(function_key);
  // The destination is compared with the prefixed key, because destination_key is stored as given,
  // without "fm::".
  if (destination_key == key) {
    // Onto itself: the entry becomes PERMANENT alone.
    const u16string text = INT_FuncMem_TakeResult(function_key);
    if (text.empty()) return 0;
    if (MCP_MemoryStore(key, text, kMemPermanent)) return 1;
    MCP_MemoryStore(key, text, kMemTemp);
    return 0;
  }
  // Recalled without deleting, so the deletion below happens only after the permanent store
  // succeeded.
  const u16string text = MCP_MemoryRecall(key);
  if (text.empty() || !MCP_MemoryStore(destination_key, text, kMemPermanent)) return 0;
  MCP_MemoryDeleteKey(key);
  return 1;
}

u16string FunctionalMemoryTools::ReadLines(std::u16string_view function_key, std::u16string_view line_numbers) {
  const u16string text = MCP_MemoryRecall(u"fm::" + u16string(function_key));
  if (text.empty())
    return Json(MCP_BuildErrorResult(u"RESULT_NOT_FOUND", u"No result found for key: " + u16string(function_key)));
  // JsonDoc owns the parsed handle, so every return below frees it.
  const JsonDoc numbers(W_JSON_ParseString(line_numbers));
  const std::int32_t array = numbers ? W_JSON_Node_GetRootNode(numbers.Get()) : 0;
  std::vector<std::int32_t> ids;
  if (array <= 0 || W_JSON_Node_GetType(array) != kJsonArray || W_JSON_Node_GetChildIDs(array, ids) < 0)
    return Json(MCP_BuildErrorResult(
        u"INVALID_PARAMS", u"Could not parse 'line_numbers' argument. It must be a valid JSON array of integers."));
  std::vector<std::u16string_view> lines;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find(u"\r\n", at);
    lines.push_back(std::u16string_view(text).substr(at, end == text.npos ? text.npos : end - at));
    if (end == text.npos) break;
    at = end + 2;
  }
  const std::int32_t doc = W_JSON_ParseString(u"{}");
  // A failure to build the object answers "", not an error document.
  if (doc <= 0) return {};
  for (const std::int32_t id : ids) {
    // An element that is not a number reads as 0 and is skipped. 2.5 rounds to 2, and a repeated
    // number sets the same member again.
    const std::int64_t n = W_JSON_Node_GetType(id) == kJsonNumber ? IO_RoundedNumber(W_JSON_Node_GetValue(id)) : 0;
    if (n < 1 || n > static_cast<std::int64_t>(lines.size())) continue;
    W_JSON_ObjectSetStringByPath(doc, INT_PlainNumberW(n), lines[static_cast<std::size_t>(n - 1)]);
  }
  return Json(doc);
}

std::int32_t FM_FunctionalMemory_Dispatcher(std::int32_t request) {
  // The part is lower-cased, so "Execute" and "EXECUTE" both match "execute".
  const u16string part = IO_FunctionPart(request);
  if (part == u"execute") return Execute(request);
  if (part == u"read") return Read(request);
  if (part == u"confirmexecute") return ConfirmExecute(request);
  return INT_BuildErrorJson(u"UNKNOWN_FUNCTION", u"The function '" + part +
                                                     u"' is not a valid function in the 'FunctionalMemoryTools' category.");
}
