// A one-call JSON request: the JSON headers (with "Authorization: Bearer"
// when a key is given or the thread has one), HTP_HTTPRequest with the
// thread's defaults, and the answer decoded by its Content-Type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// status: the 2xx status or 0; text: the decoded body (an error body too),
// or "[HTP_Simple] Decode Error: " + the error text when decoding failed.
void HTP_Simple(std::string_view method, std::string_view url, std::int32_t& status, std::u16string& text,
                std::string_view body, std::string_view api_key);
