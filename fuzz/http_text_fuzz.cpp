// The HTTP client's readers of outside text: URLs (the request's own
// splitter against the stack's, the simple one), Content-Type values and
// body decoding (whole, and its beginning alone), header pair lists and
// what errors hide of their credential values (cookies one by one) and
// the hiding itself in a text that echoes them (whole, and as a body that
// broke off),
// percent-decoding, and the stack's reader of response heads with its
// judgement of their Content-Length fields.
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/secrets.h"
#include "foundation/text_ascii.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_key_oracle.h"
#include "platform/codepage.h"
#include "platform/http_head.h"
#include "platform/winhttp.h"
#include "web/http/http_decode.h"
#include "web/http/http_headers.h"
#include "web/http/http_internal.h"
#include "web/http/http_request.h"
#include "web/http/http_upload.h"
#include "web/http/http_url_coding.h"

namespace {

// The same judgement by other means: every Content-Length field is digits
// alone (blanks around them) that std::from_chars reads whole within 63
// bits, and all give one number.
bool LengthsAgreeByHand(const PLT_HttpHead& head) {
  std::int64_t first = -1;
  for (const auto& [name, value] : head.fields) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (lower != "content-length") continue;
    const std::size_t b = value.find_first_not_of(' ');
    if (b == std::string::npos) return false;
    const std::string_view digits = std::string_view(value).substr(b, value.find_last_not_of(' ') + 1 - b);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || (first >= 0 && n != first)) return false;
    first = n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t pick = in.Byte();
  const std::string_view text = in.Rest();
  switch (pick % 6) {
    case 0: {
      HTP_UrlParts parts;
      const bool parsed = INT_ParseURL(text, parts);
      if (parsed) {
        FUZZ_CHECK(parts.scheme == 1 || parts.scheme == 2);
        FUZZ_CHECK(!parts.path.empty() && parts.path.front() == u'/');
        FUZZ_CHECK(parts.host.find_first_of(u"@\\#% ") == std::u16string::npos);
        // Port 0 only for an empty port part, which the connection takes as
        // the scheme's; the authority ends at the first "/", "?" or "#".
        const std::string_view rest = text.substr(text.find("://") + 3);
        if (parts.port == 0) FUZZ_CHECK(rest.substr(0, rest.find_first_of("/?#")).ends_with(':'));
      }
      PLT_UrlComponents c;
      const bool cracked = WinHttpCrackUrl(PLT_AnsiToUtf16(text), c);
      // A URL with "://" that both read goes to one host and port: the
      // request's splitter reads a port as far as the stack's does, and an
      // empty one (0) is the scheme's.
      if (parsed && cracked && text.find("://") != std::string_view::npos) {
        FUZZ_CHECK(parts.host == c.host);
        FUZZ_CHECK(parts.port == c.port || (parts.port == 0 && c.port == (parts.scheme == 2 ? 443 : 80)));
      }
      std::string host, path;
      std::uint16_t port = 0;
      if (INT_Htp_ParseUrlSimple(text, host, port, path)) FUZZ_CHECK(port != 0 && !host.empty());
      INT_MaskUrlSecrets(text);
      break;
    }
    case 1: {
      std::string media, charset;
      INT_ParseContentType(text, media, charset);
      const std::string_view body = text.substr(text.size() / 2);
      const std::u16string decoded = HTP_DecodeBody(body, text.substr(0, text.size() / 2));
      FUZZ_CHECK(body.empty() == decoded.empty());
      // A beginning decoded alone is the whole decoding's beginning.
      std::size_t whole_units = 0;
      const std::size_t units = pick / 6 + 1;
      FUZZ_CHECK(HTP_DecodeBodyHead(body, text.substr(0, text.size() / 2), units, whole_units) ==
                 decoded.substr(0, units));
      FUZZ_CHECK(whole_units == decoded.size());
      INT_CharsetFromContentType(PLT_AnsiToUtf16(text));
      std::u16string repair = PLT_AnsiToUtf16(text);
      INT_RepairMojibake(repair);
      break;
    }
    case 2: {
      HTP_HeaderArray headers;
      HTP_FormFieldArray fields;
      INT_ParseKeyValuePairs(text, &headers, &fields);
      FUZZ_CHECK(headers.records.size() == fields.records.size());
      for (const HTP_Header& h : headers.records) {
        FUZZ_CHECK(h.name.size() <= 256 && h.value.size() <= 1024);
        // What an error text hides of a credential value is part of it.
        const std::string value = PLT_Utf16ToAnsi(h.value);
        for (const std::string& hidden : INT_CredentialValueTexts(PLT_Utf16ToAnsi(h.name), value))
          FUZZ_CHECK(!hidden.empty() && value.find(hidden) != std::string::npos);
      }
      // The text as an answer that echoes the headers sent: no form of a
      // credential value of 8 characters or more stays (one holding "*"
      // may meet the "***" of another). As a body that broke off it is the
      // whole one less an end that begins such a value, when no shorter
      // value (hidden as it is, after the cut) moves its bytes.
      std::vector<std::string> secrets;
      bool short_ones = false;
      for (const HTP_Header& h : headers.records) {
        const std::string name = PLT_Utf16ToAnsi(TextTrimBlanks(std::u16string_view(h.name)));
        if (!INT_IsCredentialHeaderName(name)) continue;
        for (const std::string& secret : INT_CredentialValueTexts(name, PLT_Utf16ToAnsi(h.value))) {
          short_ones = short_ones || secret.size() < 8;
          if (secret.find('*') == std::string::npos) secrets.push_back(secret);
        }
      }
      const std::string whole = INT_MaskSentSecrets(text, headers);
      const std::string cut = INT_MaskSentSecrets(text, headers, false);
      if (!short_ones) FUZZ_CHECK(whole.starts_with(cut));
      for (const std::string& secret : secrets) {
        FUZZ_CHECK(!fuzz_key::Shown(std::string_view(whole), secret));
        FUZZ_CHECK(!fuzz_key::Shown(std::string_view(cut), secret));
        if (!short_ones) FUZZ_CHECK(cut.size() <= fuzz_key::OpenBeginning(whole, secret));
      }
      break;
    }
    case 3: {
      const std::u16string decoded = HTP_UrlDecode(text);
      // Encoding then decoding gives the text back.
      FUZZ_CHECK(HTP_UrlDecode(HTP_UrlEncode(decoded)) == decoded);
      break;
    }
    case 4: {
      PLT_HttpHeadReader reader;
      std::size_t i = 0;
      while (i < text.size()) {
        std::size_t end = text.find('\n', i);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const PLT_HttpHeadReader::Step step = reader.Line(text.substr(i, end - i));
        FUZZ_CHECK(reader.Pending() <= PLT_kHttpMaxHeadBytes);
        if (step == PLT_HttpHeadReader::Step::TooLarge) break;
        if (step == PLT_HttpHeadReader::Step::Done) {
          const PLT_HttpHead head = reader.Take();
          FUZZ_CHECK(head.status >= 0 && head.status <= 999);
          FUZZ_CHECK(head.raw.size() <= PLT_kHttpMaxHeadBytes);
          head.Field("Location");
          FUZZ_CHECK(head.LengthsAgree() == LengthsAgreeByHand(head));
        }
        i = end;
      }
      break;
    }
    default: {
      std::string media, charset;
      INT_ParseContentType(text, media, charset);
      HTP_Get_Request_Type(text);
      break;
    }
  }
  return 0;
}
