// Request slots: a request prepared in steps by number (method, URL,
// payload, headers), run later, perhaps on another thread, its status and
// answer kept in the slot (no operation hands the answer out). At most
// 4096 slots; texts are UTF-8 bytes in and out. Every operation takes the slot lock only briefly, never across the
// request; records never move, so executions of different slots run side
// by side; a text goes when it is replaced or its slot freed. An execution
// whose slot was freed (or reused) meanwhile stores nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr std::int32_t HTP_kMaxSlots = 4096;

// The lowest free slot number, a new one at the end, or 0 when 4096 are in
// use.
std::int32_t HTP_SlotAlloc();
void HTP_SlotFree(std::int32_t slot);
void HTP_SlotSetMethod(std::int32_t slot, std::string_view text);
void HTP_SlotSetUrl(std::int32_t slot, std::string_view text);
void HTP_SlotSetPayload(std::int32_t slot, std::string_view text);
// Name and value in the ANSI code page, cut to 256 and 1024 units.
void HTP_SlotAddHeader(std::int32_t slot, std::string_view name, std::string_view value);
// Runs the slot's request (HTP_Request: no flags, agent text 0); true for a
// status in 200..299.
bool HTP_SlotExecute(std::int32_t slot);
// The last execution's status; 0 for a number out of range.
std::int32_t HTP_SlotGetStatus(std::int32_t slot);
// Makes the table hold `upper` records (at most 4096), keeping those that
// stay; records past it are freed. False for a bound out of range.
bool UTL_RedimPreserve_HttpSlot(std::int32_t upper);
