/*
 * Keeps a table of numbered request records behind one mutex. Callers allocate a number, fill
 * method, URL, payload and headers in steps, then execute. Execution copies the record out under
 * the lock, runs the request unlocked, and stores status and answer back only when the record's
 * generation is unchanged. Texts are held as UTF-16 and converted from and to UTF-8 at the edges;
 * numbers are 1-based indexes into the deque.
 */
#include "web/http/http_slots.h"
#include "web/http/http_slots_internal.h"

#include <deque>
#include <mutex>
#include <vector>

#include "json/encoding.h"
#include "platform/codepage.h"
#include "web/http/http_request.h"

namespace {

// generation names one allocation of this record, so a late result can tell whether the record was
// freed or reused since.
struct Slot {
  bool in_use = false;
  std::uint64_t generation = 0;
  std::u16string method, url, payload, response;
  std::vector<HTP_Header> headers;
  std::int32_t status = 0;
};

std::mutex g_lock;
// A deque keeps every record where it is while the table grows.
std::deque<Slot> g_slots;
// Shared by all records, so each reset gets a value no earlier reset of any record had.
std::uint64_t g_generation = 0;

// The record of a slot number, nullptr when the number is out of range.
// Called under the lock.
Slot* Find(std::int32_t slot) {
  // Slot 0, negative numbers and numbers past the table give nullptr; slot 1 is g_slots[0].
  if (slot < 1 || static_cast<std::size_t>(slot) > g_slots.size()) return nullptr;
  return &g_slots[static_cast<std::size_t>(slot) - 1];
}

// A fresh record that no earlier execution can mistake for its own.
void Reset(Slot& s, bool in_use) {
  s = Slot{};
  s.in_use = in_use;
  s.generation = ++g_generation;
}

// The conversion runs before the lock so the lock covers only the swap. An unknown number drops
// the text. The member pointer lets method, url and payload share this path.
void SetText(std::int32_t slot, std::u16string Slot::*field, std::string_view text) {
  std::u16string value = INT_Utf8ToWstr(text);
  std::lock_guard<std::mutex> lock(g_lock);
  if (Slot* s = Find(slot)) (s->*field).swap(value);
}

}  // namespace

std::int32_t HTP_SlotAlloc() {
  std::lock_guard<std::mutex> lock(g_lock);
  for (std::size_t i = 0; i < g_slots.size(); ++i) {
    if (!g_slots[i].in_use) {
      Reset(g_slots[i], true);
      return static_cast<std::int32_t>(i + 1);
    }
  }
  // The table grows only when no record is free; with 4096 records all in use this returns 0.
  if (g_slots.size() >= static_cast<std::size_t>(HTP_kMaxSlots)) return 0;
  Reset(g_slots.emplace_back(), true);
  return static_cast<std::int32_t>(g_slots.size());
}

void HTP_SlotFree(std::int32_t slot) {
  std::lock_guard<std::mutex> lock(g_lock);
  // The new generation from Reset is what makes an execution still running discard its result.
  if (Slot* s = Find(slot)) Reset(*s, false);
}

void HTP_SlotSetMethod(std::int32_t slot, std::string_view text) { SetText(slot, &Slot::method, text); }
void HTP_SlotSetUrl(std::int32_t slot, std::string_view text) { SetText(slot, &Slot::url, text); }
void HTP_SlotSetPayload(std::int32_t slot, std::string_view text) { SetText(slot, &Slot::payload, text); }

void HTP_SlotAddHeader(std::int32_t slot, std::string_view name, std::string_view value) {
  HTP_Header h = HTP_MakeHeader(PLT_AnsiToUtf16(name), PLT_AnsiToUtf16(value));
  std::lock_guard<std::mutex> lock(g_lock);
  if (Slot* s = Find(slot)) s->headers.push_back(std::move(h));
}

bool HTP_SlotExecute(std::int32_t slot) {
  std::string method, url, payload;
  HTP_HeaderArray headers;
  std::uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    Slot* s = Find(slot);
    if (!s || !s->in_use) return false;
    method = INT_WstrToUtf8(s->method);
    url = INT_WstrToUtf8(s->url);
    payload = INT_WstrToUtf8(s->payload);
    headers.records = s->headers;
    generation = s->generation;
  }
  std::string raw, content_type;
  // No lock is held across the network call; an empty header list is passed as nullptr.
  const std::int32_t status = HTP_Request(method, url, payload, 0, -1, headers.records.empty() ? nullptr : &headers,
                                          raw, content_type);
  std::u16string response = INT_Utf8ToWstr(raw);
  {
    std::lock_guard<std::mutex> lock(g_lock);
    Slot* s = Find(slot);
    // A slot freed, reallocated or trimmed away meanwhile fails this check, and the result is
    // dropped, though the return value still reflects the status.
    if (s && s->generation == generation) {
      s->status = status;
      s->response.swap(response);
    }
  }
  return status >= 200 && status <= 299;
}

std::int32_t HTP_SlotGetStatus(std::int32_t slot) {
  std::lock_guard<std::mutex> lock(g_lock);
  const Slot* s = Find(slot);
  return s ? s->status : 0;
}

std::string INT_SlotResponseText(std::int32_t slot) {
  std::lock_guard<std::mutex> lock(g_lock);
  const Slot* s = Find(slot);
  return s ? INT_WstrToUtf8(s->response) : std::string();
}

// Shrinking pops records from the end with their texts; growing appends free records, each with a
// new generation. A bound of 0 empties the table.
bool UTL_RedimPreserve_HttpSlot(std::int32_t upper) {
  if (upper < 0 || upper > HTP_kMaxSlots) return false;
  std::lock_guard<std::mutex> lock(g_lock);
  while (g_slots.size() > static_cast<std::size_t>(upper)) g_slots.pop_back();
  while (g_slots.size() < static_cast<std::size_t>(upper)) Reset(g_slots.emplace_back(), false);
  return true;
}
