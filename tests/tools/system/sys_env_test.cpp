/*
 * Checks SystemTools::GetEnvironmentVariable through the system dispatcher: how the variable_name
 * argument is trimmed, unquoted and decoded, what unset and malformed names return, and that a
 * value never reaches the log in clear text. Each test sets its variables through an EnvGuard that
 * it holds for the test's length.
 */
#include <gtest/gtest.h>

#include "foundation/log.h"
#include "json/encoding.h"
#include "tests/support/env_guard.h"
#include "tests/tools/system/sys_test_util.h"
#include "tools/system/system_tools.h"

using systest::Call;
using systest::ErrorJson;
using systest::Response;

namespace {
std::string GetEnv(const std::string& args) {
  return Call(FM_System_Dispatcher, "SystemTools::GetEnvironmentVariable", args);
}
}  // namespace

TEST(GetEnvironmentVariable, ValuesUnsetAndMissingNames) {
  EnvGuard env;
  const std::string plain = "C:\\temp";
  // A value made of multi-byte UTF-8 characters, which must come back unchanged.
  const std::string wide = "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC";
  env.Set("VRK_SYS_T1", &plain);
  env.Set("VRK_SYS_\xC3\x84", &wide);
  env.Set("VRK_SYS_UNSET", nullptr);
  // Spaces around the name are trimmed before the lookup.
  EXPECT_EQ(GetEnv(R"({"variable_name":"  VRK_SYS_T1  "})"), Response("COMPLETED", plain));
  // Quotes around the name are removed as well.
  EXPECT_EQ(GetEnv(R"({"variable_name":"\"VRK_SYS_T1\""})"), Response("COMPLETED", plain));
  EXPECT_EQ(GetEnv(R"({"variable_name":"VRK_SYS_\u00c4"})"), Response("COMPLETED", wide));
  // An unset variable is a completed call with empty text, not an error.
  EXPECT_EQ(GetEnv(R"({"variable_name":"VRK_SYS_UNSET"})"), Response("COMPLETED", ""));
  // "=" can never be part of a name: no lookup of "VRK_SYS_T1=" finds "VRK_SYS_T1".
  EXPECT_EQ(GetEnv(R"({"variable_name":"VRK_SYS_T1=x"})"), Response("COMPLETED", ""));
  const std::string missing =
      ErrorJson("MISSING_PARAMETER", "The required 'variable_name' parameter was not provided or is invalid.");
  // Missing, empty, blank and non-string names all give the same MISSING_PARAMETER error.
  for (const char* args : {"{}", R"({"variable_name":""})", R"({"variable_name":"   "})", R"({"variable_name":{}})"})
    EXPECT_EQ(GetEnv(args), missing) << args;
}

TEST(GetEnvironmentVariable, ValuesAreLoggedByLengthOnly) {
  EnvGuard env;
  const std::string secret = "s3cr3t-value-of-the-environment";
  env.Set("VRK_SYS_SECRET", &secret);
  // The old level is saved and restored at the end, and the first MCP_TakeLogLines drains earlier
  // lines, so only this call's lines are read.
  const std::int32_t level = MCP_GetLogLevel();
  MCP_StoreLogLevel(3);
  MCP_TakeLogLines();
  EXPECT_EQ(GetEnv(R"({"variable_name":"VRK_SYS_SECRET"})"), Response("COMPLETED", secret));
  std::string logged;
  for (const std::u16string& line : MCP_TakeLogLines()) logged += INT_WstrToUtf8(line) + "\n";
  MCP_StoreLogLevel(level);
  EXPECT_EQ(logged.find("s3cr3t"), std::string::npos) << logged;
  // 31 is the character count of "s3cr3t-value-of-the-environment".
  EXPECT_NE(logged.find("value length: 31"), std::string::npos) << logged;
}
