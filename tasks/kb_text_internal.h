// The groups of the built-in knowledge-base text, in the order
// INT_KB_BuildDefaultText joins them. Each gives its entries with LF line
// ends, every entry closed by a "---EOC---" line.
#pragma once

#include <string_view>

std::string_view INT_KB_BuildTopicGroup();
std::string_view INT_KB_BuildVariablesGroup();
std::string_view INT_KB_BuildStackGroup();
std::string_view INT_KB_BuildMathGroup();
std::string_view INT_KB_BuildStringGroup();
std::string_view INT_KB_BuildArrayGroup();
std::string_view INT_KB_BuildFileSystemGroup();
std::string_view INT_KB_BuildGuiGroup();
std::string_view INT_KB_BuildParallelRobotGroup();
std::string_view INT_KB_BuildConditionalGroup();
std::string_view INT_KB_BuildFlowControlGroup();
std::string_view INT_KB_BuildExecutionGroup();
