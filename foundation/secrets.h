// Which names hold secrets, so that every place that shows request bytes or
// logs hides the same ones: the log's redaction of JSON members, the HTTP
// client's errors and traces (headers and URL queries).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// 1 when a member, argument or header of this name holds a secret
// ("api_key", "SerperAPIKey", "auth_token", "Authorization", "X-API-KEY",
// "x-goog-api-key", "password"...).
bool INT_IsSecretName(std::string_view name);

// 1 when a request header of this name may carry a credential: a secret
// name, or one holding "auth", "key", "token", "secret", "session",
// "password" or "cookie" in any case ("Cookie", "X-Auth-Key",
// "Ocp-Apim-Subscription-Key", "X-Session"). Such a header goes only to the
// origin a request was made for, and errors and traces show its value as
// "***".
bool INT_IsCredentialHeaderName(std::string_view name);

// What of a credential header's value must not be shown where an answer may
// echo it: the whole value trimmed of blanks, its last word (the credential
// of "Bearer ..."), and for a Cookie header each cookie's value of at least
// 8 characters (without its double quotes); no empty text.
std::vector<std::string> INT_CredentialValueTexts(std::string_view name, std::string_view value);

// The URL with the value of every query parameter whose name is a secret
// name or "key" written as "***", and a password in its user information
// likewise; other texts unchanged.
std::string INT_MaskUrlSecrets(std::string_view url);
