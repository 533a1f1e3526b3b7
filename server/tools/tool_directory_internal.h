// What the files of the tool directory share among themselves; not for the
// rest of the server.
#pragma once

#include <cstdint>
#include <mutex>
#include <memory>
#include <string>
#include <string_view>

#include "server/tools/tool_directory.h"
#include "server/tools/tool_states.h"

// The state field of a record, read and written atomically so that run-time
// changes never race with readers; 0 / nothing outside the directory.
std::int32_t INT_ToolStateGet(std::int32_t position);
void INT_ToolStateSet(std::int32_t position, std::int32_t state);

// The record's name as UTF-8 (kept beside the record so that lookups need no
// conversion); empty outside.
const std::string& INT_ToolNameRef(std::int32_t position);

// Replaces the three lists at once, under the tool list lock.
void INT_ReplaceToolLists(McpToolLists lists);

// Sets the tools/list cache's dirty flag; the caller holds the tool cache
// lock.
void INT_ToolsListCacheMarkDirtyLocked();

// The cache text when it is clean and usable (true); otherwise false. Either
// way `generation` receives the count of dirtying changes so far, to be
// handed to StoreBuilt with the text built in answer.
// The text is shared, not copied: the lock is held only to take a reference.
bool INT_ToolsListCacheFresh(std::shared_ptr<const std::string>& text, std::uint64_t& generation);
// Stores a rebuilt text and clears the dirty flag, only when no change came in
// since `generation` was read: a text built from an older state must not
// replace a newer one that a later rebuild stored first.
void INT_ToolsListCacheStoreBuilt(std::shared_ptr<const std::string> text, std::uint64_t generation);

// Guards the tools/list cache and its dirty flag, and the run-time state
// changes that span several records.
std::mutex& INT_ToolCacheLock();

// A log text in the log's code page from UTF-8.
std::string INT_LogText(std::string_view utf8);

// The registrar that a tool group installed for its category, null when the
// group is not built in.
McpToolRegistrar INT_GroupRegistrar(std::string_view category);
