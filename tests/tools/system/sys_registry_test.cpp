// The registry tools and the value writer, on a key store in a temporary
// folder.
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/system/sys_tool_call.h"
#include "tools/system/sys_registry_internal.h"
#include "tools/system/system_tools.h"

using systest::CallSystem;
using systest::ErrorJson;
using systest::Response;


namespace {

// SetUp points the key store at a fresh folder for each test, and TearDown resets it with an empty
// path.
class RegistryTools : public ::testing::Test {
 protected:
  void SetUp() override { PLT_RegSetFolder(dir.native("Registry")); }
  void TearDown() override { PLT_RegSetFolder(""); }
  // Reads a value under HKCU as "type:bytes". For example, REG_SZ "text" gives "1:text" plus its
  // terminating NUL.
  std::string Bytes(const std::string& key, const std::string& name, std::uint32_t view = 0) {
    PLT_RegValue v;
    EXPECT_EQ(PLT_RegGetValue(PLT_RegRoot::kCurrentUser, key, view, name, v), 0u) << name;
    return std::to_string(v.type) + ":" + v.data;
  }
  TempFolder dir;
};

// Creating an existing key still completes, with a different message, and lists of a missing key
// are completed answers, not errors.
TEST_F(RegistryTools, CreateTwiceThenListAndDelete) {
  const std::string args = R"({"root_key":"HKCU","subkey_path":"Software\\Vrk\\Test"})";
  EXPECT_EQ(CallSystem("CreateRegistryKey", args), Response("COMPLETED", "Registry key created successfully: Software\\Vrk\\Test"));
  EXPECT_EQ(CallSystem("CreateRegistryKey", args),
            Response("COMPLETED", "Registry key already existed, opened: Software\\Vrk\\Test"));
  EXPECT_EQ(CallSystem("ListRegistrySubKeys", R"({"root_key":"HKCU","subkey_path":"Software\\Vrk"})"),
            Response("COMPLETED", "Registry Subkey List:\r\nTest\r\n"));
  EXPECT_EQ(CallSystem("ListRegistrySubKeys", R"({"root_key":"HKCU","subkey_path":"Software\\Nope"})"),
            Response("COMPLETED", "No subkeys found matching the criteria."));
  EXPECT_EQ(CallSystem("ListRegistryValues", R"({"root_key":"HKCU","subkey_path":"Software\\Nope"})"),
            Response("COMPLETED", "No values found matching the criteria."));
  // Without a root the list is of HKEY_LOCAL_MACHINE; roots compare exactly.
  EXPECT_EQ(CallSystem("ListRegistrySubKeys", "{}"), Response("COMPLETED", "No subkeys found matching the criteria."));
  // The list tools compare roots exactly and answer a bad root with an ERROR status, while the
  // writer below accepts "hkcu" and "hkcc".
  EXPECT_EQ(CallSystem("ListRegistrySubKeys", R"({"root_key":"hklm"})"), Response("ERROR", "Invalid root key: hklm"));
  // The top of HKCU shows the Software key made by the creates above.
  EXPECT_EQ(CallSystem("ListRegistrySubKeys", R"({"root_key":"HKCU"})"), Response("COMPLETED", "Registry Subkey List:\r\nSoftware\r\n"));

  // A path without a backslash is a key right below the root.
  EXPECT_EQ(CallSystem("DeleteRegistryKey", R"({"root_key":"HKCU","subkey_path":"Software"})"),
            Response("COMPLETED", "Registry key and sub-tree deleted successfully: Software"));
  EXPECT_EQ(CallSystem("DeleteRegistryKey", R"({"root_key":"HKCU","subkey_path":"Software"})"),
            ErrorJson("REGISTRY_ERROR", "Registry key not found for deletion: Software"));
  // For "A\\B" the parent "A" is opened first, and the failure is reported with that parent path.
  EXPECT_EQ(CallSystem("DeleteRegistryKey", R"({"root_key":"HKCU","subkey_path":"A\\B"})"),
            ErrorJson("REGISTRY_ERROR", "Failed to open parent key for deletion. Parent Path: A, Win32 Error:  2"));
}

// The missing-root messages differ between tools (": " after Create's, a period after Delete's).
// Create rejects HKCC, and a root with a leading space is not trimmed.
TEST_F(RegistryTools, ArgumentErrors) {
  struct Case {
    const char* tool;
    const char* args;
    std::string answer;
  } cases[] = {
      {"CreateRegistryKey", R"({"subkey_path":"X"})",
       ErrorJson("INVALID_PARAMETER", "Invalid or missing 'root_key' parameter: ")},
      {"CreateRegistryKey", R"({"root_key":"HKCU"})",
       ErrorJson("MISSING_PARAMETER", "The 'subkey_path' parameter is required.")},
      {"CreateRegistryKey", R"({"root_key":"HKXX","subkey_path":"X"})",
       ErrorJson("INVALID_PARAMETER", "Invalid root key: HKXX")},
      {"CreateRegistryKey", R"({"root_key":"HKCC","subkey_path":"X"})",
       ErrorJson("INVALID_PARAMETER", "Invalid root key: HKCC")},
      {"DeleteRegistryKey", R"({"subkey_path":"X"})",
       ErrorJson("INVALID_PARAMETER", "Invalid or missing 'root_key' parameter.")},
      {"DeleteRegistryKey", R"({"root_key":"HKCU","subkey_path":""})",
       ErrorJson("MISSING_PARAMETER", "The 'subkey_path' parameter is required.")},
      {"DeleteRegistryValue", R"({"root_key":" HKLM","subkey_path":"X","value_name":"v"})",
       ErrorJson("INVALID_PARAMETER", "Invalid root key:  HKLM")},
      {"DeleteRegistryValue", R"({"root_key":"HKLM","subkey_path":"  ","value_name":"v"})",
       ErrorJson("MISSING_PARAMETER", "Both 'subkey_path' and 'value_name' parameters are required.")},
      {"DeleteRegistryValue", R"({"root_key":"HKLM","subkey_path":"No\\Key","value_name":"v"})",
       ErrorJson("REGISTRY_ERROR", "Failed to open registry key for deletion. Path: No\\Key, Win32 Error:  2")},
  };
  for (const Case& c : cases) EXPECT_EQ(CallSystem(c.tool, c.args), c.answer) << c.tool << " " << c.args;
}

// Each case writes its own value v0…v15 and reads the bytes back. Without data_type the value is
// REG_SZ. Text types end in NUL, and REG_MULTI_SZ splits on CRLF and adds a final NUL. REG_BINARY
// reads hex pairs ("ABC" gives AB then 0C, "0xZZ" gives two zero bytes). Type names are trimmed
// and case-free. DWORD text is read as "-1" → FFFFFFFF, "3.5" → 4, "&HFFFF" → all ones, "&H0FFFF"
// → 0000FFFF, and "&17" → 15.
TEST_F(RegistryTools, WriteEveryTypeAndReadTheBytesBack) {
  struct Case {
    const char* type;
    const char* data;
    std::string stored;
  } cases[] = {
      {"", "text", std::string("1:text\0", 7)},
      {"REG_EXPAND_SZ", "%PATH%", std::string("2:%PATH%\0", 9)},
      {"REG_BINARY", "48656C6C6F", "3:Hello"},
      {"REG_BINARY", "ABC", "3:\xAB\x0C"},
      {"REG_BINARY", "0xZZ", std::string("3:\0\0", 4)},
      {" reg_dword ", "42", std::string("4:\x2A\0\0\0", 6)},
      {"REG_DWORD_LITTLE_ENDIAN", "-1", "4:\xFF\xFF\xFF\xFF"},
      {"REG_DWORD", "3.5", std::string("4:\x04\0\0\0", 6)},
      {"REG_DWORD", "&HFFFF", "4:\xFF\xFF\xFF\xFF"},
      {"REG_DWORD", "&H0FFFF", std::string("4:\xFF\xFF\0\0", 6)},
      {"REG_DWORD", "&17", std::string("4:\x0F\0\0\0", 6)},
      {"REG_DWORD_BIG_ENDIAN", "42", std::string("5:\0\0\0\x2A", 6)},
      {"REG_LINK", "x", std::string("6:x\0", 4)},
      {"REG_MULTI_SZ", "one\r\ntwo", std::string("7:one\0two\0\0", 11)},
      {"REG_QWORD", "1", std::string("11:\x01\0\0\0\0\0\0\0", 11)},
      {"REG_QWORD_LITTLE_ENDIAN", "-2", "11:\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF"},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string name = "v" + std::to_string(i++);
    // data_type is added only when the case names a type.
    std::string args = R"({"root_key":"hkcu","subkey_path":"W","value_name":")" + name + R"(","data":")" +
                       systest::Escape(c.data) + "\"" + (*c.type ? std::string(R"(,"data_type":")") + c.type + "\"" : "") + "}";
    EXPECT_EQ(CallSystem("WriteRegistryValue", args),
              Response("COMPLETED", "Registry value '" + name + "' written successfully to key: W"))
        << args;
    EXPECT_EQ(Bytes("W", name), c.stored) << c.type << " " << c.data;
  }
  // The filter is matched, without regard to case, against a "Name: N, Type: T" line, which is why
  // "v1*" matches nothing and "*: V1?,*" matches v10 to v15.
  EXPECT_EQ(CallSystem("ListRegistryValues", R"({"root_key":"HKCU","subkey_path":"W","filter":"*REG_QWORD*"})"),
            Response("COMPLETED", "Registry Value List:\r\nName: v14, Type: REG_QWORD\r\nName: v15, Type: REG_QWORD\r\n"));
  EXPECT_EQ(CallSystem("ListRegistryValues", R"({"root_key":"HKCU","subkey_path":"W","filter":"v1*"})"),
            Response("COMPLETED", "No values found matching the criteria."));
  EXPECT_EQ(CallSystem("ListRegistryValues", R"({"root_key":"HKCU","subkey_path":"W","filter":"*: V1?,*"})"),
            Response("COMPLETED", "Registry Value List:\r\nName: v10, Type: REG_DWORD\r\nName: v11, Type: "
                                  "REG_DWORD_BIG_ENDIAN\r\nName: v12, Type: REG_LINK\r\nName: v13, Type: "
                                  "REG_MULTI_SZ\r\nName: v14, Type: REG_QWORD\r\nName: v15, Type: REG_QWORD\r\n"));
  EXPECT_EQ(CallSystem("DeleteRegistryValue", R"({"root_key":"HKCU","subkey_path":"W","value_name":"v0"})"),
            Response("COMPLETED", "Registry value 'v0' deleted successfully from key: W"));
  EXPECT_EQ(CallSystem("DeleteRegistryValue", R"({"root_key":"HKCU","subkey_path":"W","value_name":"v0"})"),
            ErrorJson("REGISTRY_ERROR", "Registry value 'v0' not found in key: W"));
  // Numbers with no name print as "REG_" plus upper-case hex, so 0x1F gives "REG_1F".
  EXPECT_EQ(SYS_RegTypeName(0), "REG_0");
  EXPECT_EQ(SYS_RegTypeName(0x1F), "REG_1F");
}

TEST_F(RegistryTools, WriterRefusals) {
  // The shared arguments for the view and type cases, each of which differs in one field.
  const std::string base = R"("root_key":"HKCU","subkey_path":"W","value_name":"v","data":"1")";
  struct Case {
    std::string args;
    std::string text;
  } cases[] = {
      {R"({"root_key":"HKCU","subkey_path":"W","data":"1"})",
       "Error: Required 'value_name' parameter is missing or invalid."},
      {R"({"root_key":"HKCU","subkey_path":"W","value_name":"v","data":""})",
       "Error: Required 'data' parameter is missing or invalid."},
      {R"({"root_key":"HKXX","subkey_path":"W","value_name":"v","data":"1"})",
       "Error: Invalid root key 'HKXX'. Valid options: HKEY_LOCAL_MACHINE (HKLM), HKEY_CURRENT_USER (HKCU), "
       "HKEY_CLASSES_ROOT (HKCR), HKEY_USERS (HKU), HKEY_CURRENT_CONFIG (HKCC)."},
      {"{" + base + R"(,"view":"any"})", "Error: Invalid view 'any'. Valid options: DEFAULT, 32BIT, 64BIT."},
      {"{" + base + R"(,"data_type":"REG_NONE"})",
       "Error: Invalid data type 'REG_NONE'. Valid options: REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, "
       "REG_DWORD_LITTLE_ENDIAN, REG_DWORD_BIG_ENDIAN, REG_LINK, REG_MULTI_SZ, REG_QWORD, REG_QWORD_LITTLE_ENDIAN."},
  };
  // Every refusal is an ERROR status with its text.
  for (const Case& c : cases) EXPECT_EQ(CallSystem("WriteRegistryValue", c.args), Response("ERROR", c.text)) << c.args;
  // 2 is what an absent key returns, as against 0 once the write below has made it.
  EXPECT_EQ(PLT_RegKeyExists(PLT_RegRoot::kCurrentUser, "W", 0), 2u);  // nothing written
  // "default" in lower case is the default view; hkcc reaches HKEY_CURRENT_CONFIG.
  EXPECT_EQ(CallSystem("WriteRegistryValue", R"({"root_key":"hkcc","subkey_path":"W","value_name":"v","data":"1","view":"default"})"),
            Response("COMPLETED", "Registry value 'v' written successfully to key: W"));
  EXPECT_EQ(PLT_RegKeyExists(PLT_RegRoot::kCurrentConfig, "W", 0), 0u);
}

TEST_F(RegistryTools, ViewsOfSoftwareAndTheKeyDelete) {
  // The 64-bit and the default-view creates both report "created", so they make two separate keys,
  // and view names are case-free.
  EXPECT_EQ(CallSystem("CreateRegistryKey", R"({"root_key":"HKLM","subkey_path":"SOFTWARE\\Both","view":"64bit"})"),
            Response("COMPLETED", "Registry key created successfully: SOFTWARE\\Both"));
  EXPECT_EQ(CallSystem("CreateRegistryKey", R"({"root_key":"HKLM","subkey_path":"SOFTWARE\\Both"})"),
            Response("COMPLETED", "Registry key created successfully: SOFTWARE\\Both"));
  // The 64-bit view of SOFTWARE shows both the new key and WOW6432Node.
  EXPECT_EQ(CallSystem("ListRegistrySubKeys", R"({"root_key":"HKLM","subkey_path":"SOFTWARE","view":"64BIT"})"),
            Response("COMPLETED", "Registry Subkey List:\r\nBoth\r\nWOW6432Node\r\n"));
  // The delete honours the view asked for: the 64-bit key goes, the 32-bit one stays.
  EXPECT_EQ(CallSystem("DeleteRegistryKey", R"({"root_key":"HKLM","subkey_path":"SOFTWARE\\Both","view":"64BIT"})"),
            Response("COMPLETED", "Registry key and sub-tree deleted successfully: SOFTWARE\\Both"));
  EXPECT_EQ(PLT_RegKeyExists(PLT_RegRoot::kLocalMachine, "SOFTWARE\\Both", PLT_kRegView64), 2u);
  // The key made without a view is the one the 32-bit view still finds after the 64-bit delete.
  EXPECT_EQ(PLT_RegKeyExists(PLT_RegRoot::kLocalMachine, "SOFTWARE\\Both", PLT_kRegView32), 0u);
}

}  // namespace
