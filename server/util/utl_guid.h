// New GUID texts: the session ids and the confirmation tokens.
#pragma once

#include <string>

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case, from random bytes.
std::u16string UTL_NewGuidText();
