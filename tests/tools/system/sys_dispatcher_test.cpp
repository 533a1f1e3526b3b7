// The two dispatchers: which handler a tool name reaches, and the answers
// for names that reach none.
#include <gtest/gtest.h>

#include "tests/support/env_guard.h"
#include "tests/tools/system/sys_test_util.h"
#include "tools/system/system_tools.h"

using systest::Call;
using systest::ErrorJson;
using systest::Response;

// The key is the lower-cased text between the first and second "::", so the case of the name does
// not matter and any third segment such as "::extra" is ignored.
TEST(SystemDispatcher, KeyIsTheLowerCasedTextBetweenTheFirstTwoSeparators) {
  EnvGuard env;
  const std::string value = "dispatch-value";
  // env.Set takes a pointer to the value; a null pointer leaves the variable unset.
  env.Set("VRK_SYS_DISPATCH", &value);
  const std::string args = R"({"variable_name":"VRK_SYS_DISPATCH"})";
  for (const char* name : {"SystemTools::GetEnvironmentVariable", "SYSTEMTOOLS::GETENVIRONMENTVARIABLE",
                           "systemtools::getenvironmentvariable::extra"}) {
    EXPECT_EQ(Call(FM_System_Dispatcher, name, args), Response("COMPLETED", "dispatch-value")) << name;
  }
}

// An unknown key is echoed in lower case; a name with nothing after "::", or with no "::" at all,
// gives an empty key.
TEST(SystemDispatcher, UnknownKeysNameTheFunctionInLowerCase) {
  struct Case {
    const char* name;
    const char* key;
  } cases[] = {
      {"SystemTools::GetCommandResult", "getcommandresult"},
      {"SystemTools::", ""},
      {"SystemTools", ""},
      {"SystemTools::NoSuch::GetEnvironmentVariable", "nosuch"},
  };
  // For "SystemTools::NoSuch::GetEnvironmentVariable" the key is "nosuch", because only the second
  // segment counts.
  for (const Case& c : cases) {
    EXPECT_EQ(Call(FM_System_Dispatcher, c.name),
              ErrorJson("UNKNOWN_FUNCTION", std::string("The function '") + c.key +
                                                "' is not a valid function in the 'SystemTools' category."))
        << c.name;
  }
}

// The file dispatcher words the same error differently, and it also lowers the key: "Frobnicate"
// is reported as "frobnicate".
TEST(FileDispatcher, UnknownKeysAnswerNotFound) {
  EXPECT_EQ(Call(FM_File_Dispatcher, "FileTools::Frobnicate"),
            ErrorJson("UNKNOWN_FUNCTION", "FileTools function not found: frobnicate"));
  EXPECT_EQ(Call(FM_File_Dispatcher, "FileTools"), ErrorJson("UNKNOWN_FUNCTION", "FileTools function not found: "));
}
