/*
 * Tests configuration loading. The Config fixture works in a temporary folder and resets the log
 * level and the captured log lines around each test; Load writes the text and runs
 * INT_LoadOrCreateConfig, which gives 1 on success and -1 when the file cannot be read. The tests
 * cover the defaults written on first start, the backup of a corrupt file, a file left alone when
 * unreadable, how settings fall back, keeping secrets out of the log, the search endpoint and
 * action checks. Base-directory tests swap the group table's memory hooks for statics and restore
 * them afterwards.
 */
#include <gtest/gtest.h>
#include <utility>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

#include "foundation/http_state.h"
#include "foundation/log.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/clock.h"
#include "server/core/actions.h"
#include "server/core/base_dir.h"
#include "server/core/config.h"
#include "server/core/groups.h"
#include "server/core/mcp.h"
#include "server/core/settings.h"
#include "tests/support/temp_folder.h"

namespace {

struct Config : ::testing::Test {
  TempFolder tmp;
  // The wide form of the config path, which is what the loader takes.
  std::u16string path = tmp.wide("mcp_config.json");

  void SetUp() override {
    // Draining the buffer here means Logged() in each test sees only that test's lines.
    MCP_StoreLogLevel(2);
    MCP_TakeLogLines();
  }
  void TearDown() override { MCP_StoreLogLevel(2); }

  std::int32_t Load(const std::string& text) {
    tmp.put("mcp_config.json", text);
    return INT_LoadOrCreateConfig(path);
  }
  // Permission bits only. stat's result is not checked, so with the zeroed struct a missing file
  // reads as 0.
  unsigned Mode(const std::string& name) {
    struct stat st {};
    stat(tmp.native(name).c_str(), &st);
    return st.st_mode & 0777;
  }
  // Taking the lines clears them, so each call sees only what was logged since the last one.
  static std::string Logged() {
    std::string all;
    for (const std::u16string& line : MCP_TakeLogLines()) all += INT_WstrToUtf8(line) + "\n";
    return all;
  }
};

// Every flag under "featureFlags" (nested objects joined with "."), by value.
void CollectFlags(std::int32_t doc, const std::u16string& at, const std::u16string& prefix,
                  std::map<std::u16string, std::u16string>& out) {
  // Walks the keys with first and next until an empty key comes back, and recurses into objects to
  // build dotted names.
  for (std::u16string key = W_JSON_ObjectGetFirstKey(doc, at); !key.empty();
       key = W_JSON_ObjectGetNextKey(doc, at, key)) {
    const std::u16string path = at + u"." + key;
    if (W_JSON_GetTypeByPath(doc, path) == kJsonObject)
      CollectFlags(doc, path, prefix + key + u".", out);
    else
      out[prefix + key] = W_JSON_GetStringByPath(doc, path);
  }
}

}  // namespace

TEST_F(Config, FirstStartWritesTheDefaultsPrivately) {
  // This port is overridden: the default file sets 5555, which MCP_GetPort returns below.
  INT_SetPort(1234);
  ASSERT_EQ(INT_LoadOrCreateConfig(path), 1);
  const std::string log = Logged();
  EXPECT_NE(log.find("Config file not found. Creating default at: " + INT_WstrToUtf8(path)), std::string::npos);
  EXPECT_NE(log.find("Default config saved successfully."), std::string::npos);
  const std::string bytes = tmp.get("mcp_config.json");
  ASSERT_GE(bytes.size(), 4u);
  // FF FE is the UTF-16LE byte order mark, followed by "{" as two bytes.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xFF\xFE{\0", 4));
  EXPECT_EQ(Mode("mcp_config.json"), 0600u);

  const std::int32_t doc = W_JSON_LoadFromFile(path);
  ASSERT_GT(doc, 0);
  EXPECT_EQ(W_JSON_GetTypeByPath(doc, u"port"), kJsonNumber);
  EXPECT_EQ(W_JSON_GetValueAsString(doc, u"port"), u"5555");
  EXPECT_EQ(W_JSON_GetTypeByPath(doc, u"local_only"), kJsonBoolean);
  EXPECT_EQ(W_JSON_GetBooleanByPath(doc, u"local_only"), 1);
  EXPECT_EQ(W_JSON_GetValueAsString(doc, u"log_level"), u"2");
  EXPECT_EQ(W_JSON_GetValueAsString(doc, u"session_timeout_sec"), u"300");
  EXPECT_EQ(W_JSON_GetTypeByPath(doc, u"SerperAPIKey"), kJsonString);
  EXPECT_EQ(W_JSON_GetStringByPath(doc, u"SerperAPIKey"), u"");
  EXPECT_EQ(W_JSON_GetTypeByPath(doc, u"allowed_origins"), kJsonArray);
  EXPECT_EQ(W_JSON_GetArraySizeByPath(doc, u"allowed_origins"), 0);

  std::map<std::u16string, std::u16string> flags;
  CollectFlags(doc, u"featureFlags", u"", flags);
  // 85 flags in all: 18 at "2", 12 at "0" and 55 at "1", since 18 + 12 + 55 = 85.
  EXPECT_EQ(flags.size(), 85u);
  std::map<std::u16string, int> per_value;
  for (const auto& [name, value] : flags) ++per_value[value];
  EXPECT_EQ(per_value[u"2"], 18);
  EXPECT_EQ(per_value[u"0"], 12);
  EXPECT_EQ(per_value[u"1"], 55);
  EXPECT_EQ(flags[u"Run.CodeSync"], u"0");
  EXPECT_EQ(flags[u"UserTools::*"], u"0");
  EXPECT_EQ(flags[u"FileTools::WriteFile"], u"2");
  EXPECT_EQ(flags[u"vrk_server_assistant"], u"1");
  W_JSON_FreeHandle(doc);

  EXPECT_EQ(MCP_GetPort(), 5555);
  EXPECT_TRUE(MCP_GetLocalOnly());
  EXPECT_EQ(MCP_GetSessionTimeoutSec(), 300);
  EXPECT_EQ(MCP_GetWebSearchEnabled(), 0);
  EXPECT_GT(MCP_GetConfigDocument(), 0);
}

TEST_F(Config, CorruptFileIsKeptAsBakAndRecreated) {
  // The older backup is replaced by the corrupt text.
  tmp.put("mcp_config.json.bak", "an older backup");
  ASSERT_EQ(Load("{"), 1);
  EXPECT_EQ(tmp.get("mcp_config.json.bak"), "{");
  EXPECT_EQ(tmp.get("mcp_config.json").substr(0, 2), "\xFF\xFE");
  const std::string log = Logged();
  EXPECT_NE(log.find("CRITICAL: Config file exists but parsing failed (Syntax Error?)."), std::string::npos);
  EXPECT_EQ(MCP_GetPort(), 5555);
}

// The operator's file, token and all, is never swapped for defaults because
// the server may not read it: the load fails and the file stays as it was.
TEST_F(Config, UnreadableFileIsLeftUntouchedAndFailsTheStart) {
  const std::string text = R"({"port":4321,"auth_token":"secret-token"})";
  tmp.put("mcp_config.json", text);
  // 0755 on the folder lets another user reach the file, while mode 0 on the file denies reading
  // it.
  chmod(tmp.path().c_str(), 0755);
  chmod(tmp.native("mcp_config.json").c_str(), 0);
  // Root reads any file: the load runs as another user in a child process.
  const pid_t child = fork();
  if (child == 0) {
    // The group is dropped before the user, because once setuid leaves root the process can no
    // longer change its group; exit code 3 marks a failed drop.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    // The child exits 0 only when the load reports -1.
    _exit(INT_LoadOrCreateConfig(path) == -1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  chmod(tmp.native("mcp_config.json").c_str(), 0600);
  EXPECT_EQ(tmp.get("mcp_config.json"), text);
  // No .bak appears, because an unreadable file is not treated as corrupt.
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "mcp_config.json.bak"));
}

TEST_F(Config, TokenReadableByOthersIsWarnedAboutAndInterruptedWritesAreRemoved) {
  // A name with twelve hex digits before ".tmp" is taken as an interrupted write and removed;
  // "keep" does not match and stays.
  tmp.put("mcp_config.json.0123456789ab.tmp", "half");
  tmp.put("mcp_config.json.keep.tmp", "not ours");
  tmp.put("mcp_config.json", R"({"auth_token":"t"})");
  // At 0644 others can read the token, so the warning is expected.
  chmod(tmp.native("mcp_config.json").c_str(), 0644);
  ASSERT_EQ(INT_LoadOrCreateConfig(path), 1);
  const std::string log = Logged();
  EXPECT_NE(log.find("WARNING: Config file holds an auth_token but others may read it"), std::string::npos) << log;
  // The token's value never appears in the log, not even in quotes.
  EXPECT_EQ(log.find("\"t\""), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "mcp_config.json.0123456789ab.tmp"));
  EXPECT_TRUE(std::filesystem::exists(tmp.path() / "mcp_config.json.keep.tmp"));
  chmod(tmp.native("mcp_config.json").c_str(), 0600);
  ASSERT_EQ(INT_LoadOrCreateConfig(path), 1);
  EXPECT_EQ(Logged().find("WARNING: Config file holds an auth_token"), std::string::npos);
  // Clears the token this load set, so later tests start without one.
  INT_SetAuthToken("");
}

TEST_F(Config, EmptyFileIsRecreatedInPlace) {
  // An empty file is rewritten with defaults in place, with no .bak.
  ASSERT_EQ(Load(""), 1);
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "mcp_config.json.bak"));
  EXPECT_EQ(tmp.get("mcp_config.json").substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(Mode("mcp_config.json"), 0600u);
}

TEST_F(Config, SettingsReadFromAValidFile) {
  // Port "6000.4" reads as 6000 and timeout "42abc" as 42, so leading digits count. 2.5 gives 2. A
  // port of 0, -1, 70000 or "abc" falls back to 5555, and a timeout of true, "" or 0 falls back to
  // 300.
  struct Case {
    std::string text;
    std::int32_t port;
    bool local_only;
    std::int32_t timeout;
  } cases[] = {
      {R"({"port":0})", 5555, true, 300},
      {"\xEF\xBB\xBF{\"port\":\"6000.4\",\"local_only\":false,\"session_timeout_sec\":\"42abc\"}", 6000, false, 42},
      // Only an explicit false listens beyond loopback.
      {R"({"port":70000,"local_only":"false","session_timeout_sec":true})", 5555, true, 300},
      {R"({"port":-1,"local_only":0,"session_timeout_sec":""})", 5555, true, 300},
      {R"({"port":2.5,"session_timeout_sec":0})", 2, true, 300},
      {R"({"port":"abc","session_timeout_sec":90.5})", 5555, true, 90},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(Load(k.text), 1) << k.text;
    EXPECT_EQ(MCP_GetPort(), k.port) << k.text;
    EXPECT_EQ(MCP_GetLocalOnly(), k.local_only) << k.text;
    EXPECT_EQ(MCP_GetSessionTimeoutSec(), k.timeout) << k.text;
  }
  // A valid file is read, never rewritten.
  EXPECT_EQ(tmp.get("mcp_config.json"), cases[std::size(cases) - 1].text);

  // A log_level of 0 in the file leaves the level at 2, while the string "3" sets 3.
  MCP_StoreLogLevel(2);
  Load(R"({"log_level":0})");
  EXPECT_EQ(MCP_GetLogLevel(), 2);
  Load(R"({"log_level":"3"})");
  EXPECT_EQ(MCP_GetLogLevel(), 3);
}

TEST_F(Config, WebSearchKeyReachesTheHttpClientButNeverTheLog) {
  // The key and the token are trimmed. In allowed_origins only non-blank strings are kept, so " "
  // and 5 are dropped.
  ASSERT_EQ(Load(R"({"SerperAPIKey":"  k-123-secret  ","allowed_origins":["http://a.example"," ",5],)"
                 R"("auth_token":" t0k "})"),
            1);
  EXPECT_EQ(MCP_GetWebSearchEnabled(), 1);
  EXPECT_EQ(MCP_GetWebSearchKey(), u"k-123-secret");
  // The same trimmed key reaches the HTTP client as UTF-8.
  EXPECT_EQ(HTP_GetAPIKey(), "k-123-secret");
  EXPECT_EQ(MCP_GetAllowedOrigins(), std::vector<std::string>{"http://a.example"});
  EXPECT_EQ(MCP_GetAuthToken(), "t0k");
  const std::string log = Logged();
  EXPECT_NE(log.find("Config: Serper API key loaded. WebTools::Search enabled."), std::string::npos);
  // Neither the key nor the token appears in the log, not even in part.
  EXPECT_EQ(log.find("k-123"), std::string::npos);
  EXPECT_EQ(log.find("t0k"), std::string::npos);

  // A key made only of blanks counts as missing and disables search.
  Load(R"({"SerperAPIKey":"   "})");
  EXPECT_EQ(MCP_GetWebSearchEnabled(), 0);
  EXPECT_NE(Logged().find("Config: SerperAPIKey missing/empty. WebTools::Search disabled."), std::string::npos);
}

// "SerperEndpoint": trimmed, an http(s) URL or the default; plain http to
// another host is warned about, since the search key would travel in clear.
TEST_F(Config, WebSearchEndpoint) {
  const std::string def(MCP_kDefaultWebSearchEndpoint);
  const struct {
    std::string value, endpoint, logged;
  } cases[] = {
      {"", def, ""},
      {R"("  ")", def, ""},
      {R"(" https://search.example.invalid/v1 ")", "https://search.example.invalid/v1", ""},
      {R"("HTTP://127.0.0.1:8080/search")", "HTTP://127.0.0.1:8080/search", ""},
      {R"("http://localhost/search")", "http://localhost/search", ""},
      {R"("http://[::1]:9/s")", "http://[::1]:9/s", ""},
      {R"("ftp://files.invalid/s?key=abc")", def,
       "[ERROR] Config: SerperEndpoint 'ftp://files.invalid/s?key=***' does not begin with http:// or https://; the "
       "default is used."},
      {R"("search.invalid")", def, "does not begin with http:// or https://"},
      {R"("http://search.invalid/s")", "http://search.invalid/s",
       "[ERROR] WARNING: Config: SerperEndpoint 'http://search.invalid/s' is plain http to another host: the search "
       "key would travel in clear."},
      {R"("http://127.0.0.1.evil.invalid/s")", "http://127.0.0.1.evil.invalid/s", "is plain http to another host"},
      {R"("http://localhost@evil.invalid/s")", "http://localhost@evil.invalid/s", "is plain http to another host"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Load(c.value.empty() ? "{}" : R"({"SerperEndpoint":)" + c.value + "}"), 1);
    EXPECT_EQ(MCP_GetWebSearchEndpoint(), c.endpoint) << c.value;
    const std::string log = Logged();
    if (c.logged.empty())
      EXPECT_EQ(log.find("SerperEndpoint"), std::string::npos) << log;
    else
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
  // A default file leaves the key out.
  tmp.put("mcp_config.json", "");
  // An empty file makes the loader write the defaults.
  ASSERT_EQ(INT_LoadOrCreateConfig(path), 1);
  EXPECT_EQ(tmp.get("mcp_config.json").find("SerperEndpoint"), std::string::npos);
  EXPECT_EQ(MCP_GetWebSearchEndpoint(), def);
}

TEST_F(Config, CheckActionStartsTheProgramWithoutAShell) {
  ASSERT_EQ(Load(R"({"actions":{"touch":{"type":"ExecuTable","path":"/usr/bin/touch"},)"
                 R"("script":{"type":"script","path":"/usr/bin/touch"},"notype":{"path":"/usr/bin/touch"},)"
                 R"("numtype":{"type":5},"missing":{"type":"executable","path":"/no/such/program"}}})"),
            1);
  // 1 for an unknown action, 3 for type "script", 6 for a missing or non-string type, 2 for a
  // program that is not found. "ExecuTable" passes while "executable" reaches the path check, so
  // the type match ignores case.
  const std::pair<const char16_t*, std::int32_t> refusals[] = {
      {u"nope", 1}, {u"script", 3}, {u"notype", 6}, {u"numtype", 6}, {u"missing", 2},
  };
  for (const auto& [action, code] : refusals) EXPECT_EQ(MCP_CheckAction(action, u""), code) << code;
  // The argument text is one argument: the ";" and the blank reach the
  // program unchanged instead of starting a second command.
  EXPECT_EQ(MCP_CheckAction(u" touch ", INT_Utf8ToWstr(tmp.native("a b;c"))), 0);
  // The program may finish after the call returns, so the file is polled for up to 60 s, at 6000 ×
  // 10 ms.
  for (int i = 0; i < 6000 && !std::filesystem::exists(tmp.path() / "a b;c"); ++i) PLT_SleepMs(10);
  EXPECT_TRUE(std::filesystem::exists(tmp.path() / "a b;c"));
  // No file named "c" means the ";" did not split the text into a second command.
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "c"));
}

// Ends are trimmed of blanks and CR/LF, "/" becomes "\" and one trailing "\" is added. " x \r\n"
// gives "x \", keeping the blank before the line break. A lone "\" or only blanks gives an empty
// result.
TEST(BaseDir, NormalizeDirectory) {
  struct Case {
    std::u16string in, out;
  } cases[] = {{u" C:/a/b\r\n ", u"C:\\a\\b\\"}, {u" x \r\n", u"x \\"}, {u"C:\\a\\", u"C:\\a\\"}, {u"\\", u""}, {u"  ", u""},
               {u"rel", u"rel\\"}};
  for (const Case& k : cases) EXPECT_EQ(INT_NormalizeDirectory(k.in), k.out) << INT_WstrToUtf8(k.in);
}

TEST(BaseDir, MemoryEntryFirstThenThePresetFolder) {
  TempFolder tmp;
  // Static so the capture-free lambdas below can reach them.
  static std::u16string entry;
  static std::vector<std::u16string> stored;
  // The saved table is restored at the end, so other tests keep the real hooks.
  const MCP_GroupTable saved = MCP_Groups();
  MCP_GroupTable table = saved;
  table.memory_recall = [](std::u16string_view key) { return key == u"BaseDir" ? entry : std::u16string(); };
  table.memory_store = [](std::u16string_view key, std::u16string_view value) {
    if (key == u"BaseDir") stored.emplace_back(value);
  };
  MCP_SetGroupTable(table);
  MCP_SetMemoryFolder(tmp.wide("Memory") + u"\\");
  MCP_SetDefaultBaseDir(u" " + tmp.wide("preset") + u" ");

  // An existing folder is taken as it is and not stored again.
  std::filesystem::create_directory(tmp.path() / "given");
  entry = INT_Utf8ToWstr(tmp.native("given"));  // Linux form: "/" separators, no drive
  // A Linux-form entry that exists comes back with "\" separators and no drive prefix, and it is
  // not stored.
  EXPECT_EQ(INT_SetupBaseDir(), tmp.wide("given").substr(2) + u"\\");
  EXPECT_TRUE(stored.empty());
  // A missing one is made, with its parents, and stored.
  entry = tmp.wide("new\\deep");
  // The folder is missing, so it is made with its parents and stored, and INT_GetBaseDir returns
  // it with a trailing "\".
  EXPECT_EQ(INT_GetBaseDir(), tmp.wide("new") + u"\\deep\\");
  EXPECT_TRUE(std::filesystem::is_directory(tmp.path() / "new" / "deep"));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored.back(), tmp.wide("new") + u"\\deep\\");
  // One that cannot be made gives the preset folder.
  tmp.put("file", "x");
  // A folder under a plain file cannot be made, so the preset is used with its blanks trimmed, and
  // it is made and stored.
  entry = tmp.wide("file") + u"\\sub";
  EXPECT_EQ(INT_SetupBaseDir(), tmp.wide("preset") + u"\\");
  EXPECT_TRUE(std::filesystem::is_directory(tmp.path() / "preset"));
  EXPECT_EQ(stored.back(), tmp.wide("preset") + u"\\");
  // The memory folder also exists after setup.
  EXPECT_TRUE(std::filesystem::is_directory(tmp.path() / "Memory"));

  // Empties the globals set above before the table is restored.
  MCP_SetDefaultBaseDir(u"");
  MCP_SetMemoryFolder(u"");
  MCP_SetGroupTable(saved);
}
