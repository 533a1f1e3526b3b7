// A seam of the DeepSeek client for its fuzz harness: the analyser reads the
// calling thread's last response text, and hides the key of the thread's
// latest request, both of which otherwise only a request sets.
#pragma once

#include <string_view>

void AID_Internal_SetLastResponse(std::u16string_view text, std::string_view key = {});
