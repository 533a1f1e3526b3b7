// Tool definition JSON, the tools/list text and its cache.
#include <atomic>
#include <thread>

#include "server/tools/feature_flags.h"
#include "server/tools/tool_directory.h"
#include "server/tools/tool_directory_internal.h"
#include "server/tools/tool_registration.h"
#include "server/tools/tool_states.h"
#include "server/tools/tools_list.h"
#include "server/tools/tools_list_cache.h"
#include "tests/support/tool_json_fixture.h"

namespace {

// Scans records 1 to the upper bound for the first whose name matches exactly, then builds its
// definition document, serialises it and frees the handle. It returns an empty string when no
// record has the name.
std::string DefinitionOf(std::string_view name) {
  ToolFullDef rec{};
  for (std::int32_t i = 1; i <= MCP_ToolDirectoryUBound(); ++i) {
    if (MCP_ToolNameAt(i) == name && MCP_ToolRecordGet(i, rec)) {
      const std::int32_t doc = INT_BuildToolDefinitionJson(rec);
      const std::string text = INT_WstrToUtf8(W_JSON_ToString(doc, 0, 0));
      W_JSON_FreeHandle(doc);
      return text;
    }
  }
  return {};
}

// The "name" members of the listed definitions, in order.
std::vector<std::string> ListedNames(const std::string& text) {
  std::vector<std::string> names;
  const std::string key = "\"name\":\"";
  // Only a "name" member with a string value matches, since a schema property called name would be
  // followed by an object. The value runs to the next quote, and the search resumes after the key.
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
    at += key.size();
    names.push_back(text.substr(at, text.find('"', at) - at));
  }
  return names;
}

}  // namespace

// The expected texts show members sorted by key at every level, a required array only for tools
// that have required parameters, that array kept in its own order, and description text kept as
// stored, including its CRLF.
TEST_F(ToolJsonTest, DefinitionOfEachGroup) {
  const struct {
    const char* name;
    const char* json;
  } cases[] = {
      {"FileTools::FindText",
       R"({"description":"Searches for the Nth occurrence of a text snippet within a file and returns the line content and number.",)"
       R"("inputSchema":{"properties":{)"
       R"("case_sensitive":{"description":"Optional. If true, the search is case-sensitive. Defaults to false.","type":"boolean"},)"
       R"("occurrence":{"description":"Optional. The specific occurrence to find (e.g., 3 for the third). 0 finds all. Defaults to 1.","type":"integer"},)"
       R"("path":{"description":"The path of the file to search in. Relative paths are resolved against the 'BaseDir' permanent memory key.","type":"string"},)"
       R"("start_line":{"description":"Optional. The 1-based line number to begin the search from. Defaults to 1.","type":"integer"},)"
       R"("text_to_find":{"description":"The text to search for.","type":"string"}},)"
       R"("required":["path","text_to_find"],"type":"object"},"name":"FileTools::FindText","title":"Find Text in File"})"},
      {"MemoryTools::ListKeys",
       R"({"description":"Lists all keys in the memory bank, optionally filtering for 'PERMANENT' or 'TEMPORARY' items and by a wildcard pattern.",)"
       R"("inputSchema":{"properties":{)"
       R"("key":{"description":"Optional. A wildcard pattern (*, ?) to filter the keys. If omitted, all keys are listed.","type":"string"},)"
       R"("persistence":{"description":"Optional. Filter the list. Can be 'PERMANENT', 'TEMPORARY', or 'ALL'. Defaults to 'ALL'.","type":"string"}},)"
       R"("type":"object"},"name":"MemoryTools::ListKeys","title":"List Memory Keys"})"},
      {"MemoryTools::ToFile",
       R"({"description":"Retrieves content from a memory cell and writes it to a file, overwriting the file if it exists.\r\n Does not do unescaping, writes raw as is. If esaping is needed, use Datatools::JSON_Escape. For Unescaping use Datatools::JSON_Unescape.",)"
       R"("inputSchema":{"properties":{)"
       R"("destination_path":{"description":"The full path of the file to write to. Relative paths are resolved against the 'BaseDir' permanent memory key.","type":"string"},)"
       R"("source_memory_key":{"description":"The key of the memory item that will be written to the file.","type":"string"}},)"
       R"("required":["source_memory_key","destination_path"],"type":"object"},"name":"MemoryTools::ToFile","title":"Write Memory Key Content to File"})"},
      {"ClipboardTools::Read",
       R"({"description":"Reads the current text content from the system clipboard.","inputSchema":{"properties":{},"type":"object"},)"
       R"("name":"ClipboardTools::Read","title":"Read Clipboard"})"},
      {"FunctionalMemoryTools::Execute",
       R"({"description":"Executes a server-side function. The function's output is stored in a temporary memory cell and also returned directly.",)"
       R"("inputSchema":{"properties":{)"
       R"("function_key":{"description":"The function to execute, in 'Category::Function' format (e.g., 'FileTools::GetDirectoryListing').","type":"string"},)"
       R"("parameters":{"description":"Optional. A JSON object containing the arguments for the function.","type":"object"}},)"
       R"("required":["function_key"],"type":"object"},"name":"FunctionalMemoryTools::Execute","title":"Execute Functional Memory"})"},
      {"SystemTools::IdentifySvchostService",
       R"({"description":"Identifies the specific Windows service running inside a given svchost.exe process by matching the process's PID or name against service configurations.",)"
       R"("inputSchema":{"properties":{)"
       R"("pid":{"description":"Optional. The Process ID (PID) of the svchost.exe process to investigate. If provided, process_name is ignored.","type":"integer"},)"
       R"("process_name":{"description":"Optional. The name of the process to investigate (e.g., 'svchost.exe'). The first matching PID will be used. Ignored if 'pid' is provided.","type":"string"}},)"
       R"("type":"object"},"name":"SystemTools::IdentifySvchostService","title":"Identify Svchost Service"})"},
      {"SystemTools::DeleteRegistryKey",
       R"({"description":"Deletes a registry key and all its subkeys and values. Requires confirmation or explicit enabling due to high security risk.",)"
       R"("inputSchema":{"properties":{)"
       R"("root_key":{"description":"The root registry key (e.g., HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER).","type":"string"},)"
       R"("subkey_path":{"description":"The path to the registry key to delete relative to the root (e.g., SOFTWARE\\MyUnwantedKey).","type":"string"},)"
       R"("view":{"description":"Optional. The registry view to use (e.g., \"DEFAULT\", \"32BIT\", \"64BIT\"). Default is \"DEFAULT\".","type":"string"}},)"
       R"("required":["root_key","subkey_path"],"type":"object"},"name":"SystemTools::DeleteRegistryKey","title":"Delete Registry Key"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(DefinitionOf(c.name), c.json) << c.name;

  // The stored output schema never reaches a definition.
  EXPECT_EQ(DefinitionOf("SystemTools::ExecuteCommand").find("properties':"), std::string::npos);
  // The single-quoted ping example does appear, so the absence check above is not passing on an
  // empty definition.
  EXPECT_NE(DefinitionOf("SystemTools::ExecuteCommand").find("'ping.exe -n 4 example.com'"),
            std::string::npos);
}

TEST_F(ToolJsonTest, RecipeDefinitionRequiresEveryParameter) {
  // A parameter with an empty type is given "string", and every parameter lands in required in
  // recipe order (days, city). The properties come out sorted, and the recipe's display name
  // becomes the title.
  MCP_SetUserRecipes({{"Get Weather!", "get_weather", "Weather", "", {{"days", "", "D"}, {"city", "string", "C"}}}});
  INT_RegisterAllTools();
  EXPECT_EQ(DefinitionOf("UserTools::get_weather"),
            R"({"description":"Weather","inputSchema":{"properties":{"city":{"description":"C","type":"string"},)"
            R"("days":{"description":"D","type":"string"}},"required":["days","city"],"type":"object"},)"
            R"("name":"UserTools::get_weather","title":"Get Weather!"})");
}

TEST_F(ToolJsonTest, ListHoldsEnabledRecordsFromTwoInOrder) {
  const std::string text = MCP_ToolsListText();
  // With default states, nine tools are listed in directory order, and the text is a JSON array.
  EXPECT_EQ(ListedNames(text),
            (std::vector<std::string>{"MemoryTools::GetLines", "FileTools::GetInfo",
                                      "FileTools::GetLines", "FileTools::CreateDirectory",
                                      "SystemTools::GetEnvironmentVariable",
                                      "SystemTools::ListProcesses", "SystemTools::ListServices",
                                      "SystemTools::ListRegistrySubKeys",
                                      "SystemTools::ListRegistryValues"}));
  EXPECT_EQ(text.front(), '[');
  EXPECT_EQ(text.back(), ']');

  // Every record enabled: all but the assistant, in directory order.
  INT_ApplyFeatureRule("*", 1);
  // The dirty mark makes the next MCP_ToolsListText rebuild from the new states instead of
  // returning the stored text.
  MCP_MarkToolCacheDirty();
  const std::vector<std::string> all = ListedNames(MCP_ToolsListText());
  // The rule reaches the assistant too, yet it never appears, so the count is the upper bound
  // minus one and listed entry i is record i + 2. The count is asserted first so the loop never
  // asks for a position past the bound.
  ASSERT_EQ(all.size(), static_cast<std::size_t>(MCP_ToolDirectoryUBound() - 1));
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], MCP_ToolNameAt(static_cast<std::int32_t>(i) + 2));

  // The document form serialises to the same text.
  const std::int32_t doc = INT_BuildToolListJsonString();
  // The document builder lists the same tools, and its log line counts them as the upper bound
  // minus one.
  ASSERT_NE(doc, 0);
  EXPECT_EQ(INT_WstrToUtf8(W_JSON_ToString(doc, 0, 0)), MCP_ToolsListText());
  W_JSON_FreeHandle(doc);
  const auto log = LogTexts();
  EXPECT_TRUE(Logged(log, "Server Startup: Initial Tools List JSON size is "));
  EXPECT_TRUE(Logged(log, "INT_BuildToolListJsonString: Build complete. " +
                              std::to_string(MCP_ToolDirectoryUBound() - 1) + " dynamic tools added to document handle."));
}

TEST_F(ToolJsonTest, StateChangeReachesTheNextList) {
  // The first build fills the cache, so the read gets the same text and reports false for a clean
  // cache.
  const std::string first = MCP_ToolsListText();
  EXPECT_EQ(first.find("FileTools::ReadFile"), std::string::npos);
  std::string cached;
  EXPECT_FALSE(INT_ToolsListCacheRead(cached));
  EXPECT_EQ(cached, first);

  // MCP_Tool_SetState marks the cache dirty, which the read reports as true, and the next list
  // shows ReadFile.
  EXPECT_TRUE(MCP_Tool_SetState("FileTools::ReadFile", 1));
  EXPECT_TRUE(INT_ToolsListCacheRead(cached));
  EXPECT_NE(MCP_ToolsListText().find("\"name\":\"FileTools::ReadFile\""), std::string::npos);

  SetFeature("FileTools", 0);
  EXPECT_EQ(MCP_ToolsListText().find("FileTools::"), std::string::npos);

  // The lists alone do not change what tools/list shows.
  const std::string before = MCP_ToolsListText();
  // MCP_SetToolState changes list entries but not the record states that tools/list is built from,
  // so the text is unchanged.
  MCP_SetToolState("MemoryTools::Store", "ENABLED");
  EXPECT_EQ(MCP_ToolsListText(), before);
}

TEST_F(ToolJsonTest, UnusableCacheTextIsRebuilt) {
  const std::string good = MCP_ToolsListText();
  // Stored text that is empty or not an array is rebuilt. Text that begins with [ after spaces is
  // served as stored, even though it lists none of the records, until the next dirty mark.
  INT_ToolsListCacheStore("garbage");
  EXPECT_EQ(MCP_ToolsListText(), good);
  INT_ToolsListCacheStore("");
  EXPECT_EQ(MCP_ToolsListText(), good);
  INT_ToolsListCacheStore("  [\"kept\"]");
  EXPECT_EQ(MCP_ToolsListText(), "  [\"kept\"]");
  MCP_MarkToolCacheDirty();
  EXPECT_EQ(MCP_ToolsListText(), good);
}

TEST_F(ToolJsonTest, RebuildFromAnOlderStateNeverReplacesANewerList) {
  std::shared_ptr<const std::string> text;
  std::uint64_t older = 0;
  // older is the number reported with the cache before the dirty mark, and a text stored with that
  // number after a newer build is discarded.
  INT_ToolsListCacheFresh(text, older);
  MCP_MarkToolCacheDirty();
  // Reading the list after the mark builds and stores the newer text.
  const std::string newer = MCP_ToolsListText();
  INT_ToolsListCacheStoreBuilt(std::make_shared<const std::string>("[\"stale\"]"), older);
  EXPECT_EQ(MCP_ToolsListText(), newer);
}

TEST_F(ToolJsonTest, ConcurrentChangesAndListsEndConsistent) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  // Three readers fetch the list nonstop while this thread flips ReadFile 50 times, and each text
  // must still start with [. A failed ASSERT only returns from that reader's lambda.
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop) ASSERT_EQ(MCP_ToolsListText().front(), '[');
    });
  }
  // i % 2 ends on 1 at i = 49, and the extra call after the loop leaves ReadFile enabled
  // regardless.
  for (int i = 0; i < 50; ++i) MCP_Tool_SetState("FileTools::ReadFile", i % 2);
  MCP_Tool_SetState("FileTools::ReadFile", 1);
  stop = true;
  for (auto& r : readers) r.join();
  // After the joins the final state must show in the list, so no stale build from the loop may
  // win.
  EXPECT_NE(MCP_ToolsListText().find("\"name\":\"FileTools::ReadFile\""), std::string::npos);
}

TEST_F(ToolJsonTest, AssistantDefinitionAndHelpers) {
  // Unlike the generated definitions, the assistant's definition keeps an empty required array.
  const std::int32_t doc = INT_BuildAssistantToolDefinition();
  ASSERT_NE(doc, 0);
  EXPECT_EQ(INT_WstrToUtf8(W_JSON_ToString(doc, 0, 0)),
            R"({"description":"Provides HELP and INFORMATION about other tools.","inputSchema":{"properties":{)"
            R"("help_topic":{"description":"The help topic to inquire about. Examples: \"list_user_defined_tool_scripts\", \"get_command_info\".","type":"string"},)"
            R"("tool_name":{"description":"The name of a specific tool to get detailed help for. Used only when the 'help_topic' is \"get_tool_info\".","type":"string"}},)"
            R"("required":[],"type":"object"},"name":"vrk_server_assistant","title":"Help and Information Assistant"})");
  W_JSON_FreeHandle(doc);

  const std::int32_t cfg = W_JSON_ParseString(u"{\"featureFlags\":null}");
  // A key whose value is null still counts as present.
  EXPECT_TRUE(UTL_JsonHasPath(cfg, "featureFlags"));
  EXPECT_FALSE(UTL_JsonHasPath(cfg, "port"));
  W_JSON_FreeHandle(cfg);

  // The result text is inserted raw, not quoted as a string.
  EXPECT_EQ(INT_BuildRawJsonRpcResult(7, "{\"a\":1}"), "{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":{\"a\":1}}");
}

// A clean cache hands every reader the one stored text, not a copy; a
// change hands out a new one and leaves a reader's text as it was.
TEST_F(ToolJsonTest, CleanCacheSharesItsText) {
  const std::shared_ptr<const std::string> first = MCP_ToolsListShared();
  EXPECT_EQ(MCP_ToolsListShared().get(), first.get());
  // kept holds a copy so the shared text can be compared after the change.
  const std::string kept = *first;
  EXPECT_TRUE(MCP_Tool_SetState("FileTools::ReadFile", 1));
  EXPECT_NE(MCP_ToolsListShared().get(), first.get());
  EXPECT_EQ(*first, kept);
}
