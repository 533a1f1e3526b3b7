// The tool directory fixture over an initialised JSON store.
#pragma once

#include "json/json.h"
#include "tests/support/tool_fixture.h"

class ToolJsonTest : public ToolDirectoryTest {
 protected:
  static void SetUpTestSuite() { W_JSON_Initialize(); }
};
