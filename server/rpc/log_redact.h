// Hiding secrets in texts that go to the log: request and reply bodies and
// tool arguments. A member whose name looks like a key, token, password or
// authorization has its value written as "***".
#pragma once
#include <string>
#include <string_view>

#include "foundation/secrets.h"

// The JSON text (UTF-8) as the parser reads it, written compactly, with the
// value of every secret member replaced by the string "***". A text that
// does not parse is shown only by its length, since nobody can tell which
// of its bytes a reader would take for a secret.
std::string INT_RedactSecrets(std::string_view json);

// A request body as the request trace shows it: with its secrets redacted,
// or only its length when it calls a tool whose answer may carry outside
// data (every tool but MathTools' and the assistant's) or the group table's
// trace_hides_body says that it carries stored values. The decision holds
// for the reply that the same thread traces next.
std::string INT_TraceRequestBody(std::string_view body);
std::string INT_TraceReplyBody(std::string_view body);
