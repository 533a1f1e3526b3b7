// What the HTTP client's files share: the one request pipeline, run plain or
// traced, and the small text helpers of its error and trace lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "web/http/http_request.h"

// The differences between the plain and the traced request: the context
// their own checks record, two detail texts, and whether lines are written.
struct INT_PipelineStyle {
  std::string_view context;
  std::string_view empty_url_detail;
  std::string_view bad_method_detail;
  bool trace;
};

std::int32_t INT_RunRequest(const INT_PipelineStyle& style, std::string_view method, std::string_view url,
                            std::string_view body, std::int32_t flags, std::int32_t user_agent_index,
                            const HTP_HeaderArray* headers, std::string& raw_response, std::string& content_type);

// "Name: value" of a header as errors and traces show it: "Name: ***" when
// it may carry a credential (INT_IsCredentialHeaderName).
std::string INT_ShownHeaderLine(std::string_view name, std::string_view value);

// The text with every value of a credential header the request sent written as
// "***", wherever it stands: an error text that quotes the service's answer
// must not show a key the service echoed. A value "Scheme credential"
// (Authorization: Bearer ...) also hides its credential standing alone.
std::string INT_MaskSentSecrets(std::string_view text, const HTP_HeaderArray& sent);

// The blank-padded or cut text fields of records.
std::u16string INT_CutUnits(std::u16string_view text, std::size_t units);
