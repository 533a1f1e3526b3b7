// HEAD requests over the HTTP client's request steps, and the resolution of
// a redirect's Location.
#include "web/tools/web_head.h"

#include "foundation/text_ascii.h"

namespace {

// A scheme name must start with a letter; later characters may also be digits, '+', '-' or '.'. So
// "svn+ssh" passes, and "1ab" fails at its first character.
bool IsSchemeChar(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return first ? alpha : alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Whether the text begins with a scheme name and ":" ("mailto:", "ftp:").
bool NamesScheme(std::string_view text) {
  // Only the text before the first ':' is checked. A leading ':' or no ':' at all means no scheme.
  // "page:2.html" counts as naming a scheme, while "a/b:c" does not, because '/' is not a scheme
  // character.
  const std::size_t colon = text.find(':');
  if (colon == 0 || colon == text.npos) return false;
  for (std::size_t i = 0; i < colon; ++i)
    if (!IsSchemeChar(text[i], i == 0)) return false;
  return true;
}

}  // namespace

bool INT_Web_IsHttpUrl(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  const std::string head = TextLowerAscii(text.substr(0, 8));
  return head.starts_with("http://") || head.starts_with("https://");
}

std::string INT_Web_ResolveRedirectUrl(std::string_view current, std::string_view location) {
  current = TextTrimBlanks(current);
  location = TextTrimBlanks(location);
  // An empty Location resolves to the current URL unchanged.
  if (location.empty()) return std::string(current);
  if (INT_Web_IsHttpUrl(location)) return std::string(location);
  // Pasted onto the current folder, it would make up a URL nobody named.
  if (NamesScheme(location)) return {};
  // When the current URL has no "://", all of it is read as host and path, and "https" is assumed
  // as the scheme.
  std::string_view scheme = "https", rest = current;
  if (const std::size_t sep = current.find("://"); sep != current.npos) {
    scheme = current.substr(0, sep);
    rest = current.substr(sep + 3);
  }
  // The host runs up to the first '/'. With no '/', the whole rest is the host and the path is
  // "/".
  const std::size_t slash = rest.find('/');
  const std::string_view host = rest.substr(0, slash);
  std::string_view path = slash == rest.npos ? std::string_view("/") : rest.substr(slash);
  if (location.starts_with("//")) return std::string(scheme) + ":" + std::string(location);
  // A root-relative Location replaces the whole path, including any query.
  if (location.starts_with("/")) return std::string(scheme) + "://" + std::string(host) + std::string(location);
  path = path.substr(0, path.find('?'));
  path = path.substr(0, path.find('#'));
  const std::size_t last = path.rfind('/');
  const std::string_view folder = last == path.npos ? std::string_view("/") : path.substr(0, last + 1);
  return std::string(scheme) + "://" + std::string(host) + std::string(folder) + std::string(location);
}

bool INT_Web_HeadRequest(std::string_view url, std::int32_t flags, std::int32_t user_agent_index,
                         const HTP_HeaderArray& headers, WEB_HeadResponse& response) {
  // The response is reset first, so a failed request reports status 0 and empty texts.
  response = WEB_HeadResponse{};
  // The handles start at 0, and steps never reached leave theirs at 0 when they are closed.
  HINTERNET session = 0, connection = 0, request = 0;
  HTP_UrlParts parts;
  // The && chain stops at the first step that fails, and later steps do not run. The request is
  // created with the verb "HEAD" and sent with an empty body.
  const bool ok = INT_ParseURL(url, parts) && INT_InitializeSession(user_agent_index, session) &&
                  INT_ConfigureSession(session) && INT_ConnectToServer(session, parts, connection) &&
                  INT_CreateRequest(connection, "HEAD", parts, flags, request) && INT_SetRequestTimeouts(request) &&
                  INT_SetRequestOptions(request, parts, flags) && INT_AddHeaders(request, &headers) &&
                  INT_SendRequest(request, {}) && INT_ReceiveHeaders(request);
  // Status and headers are read only after every step succeeded.
  if (ok) {
    response.status = INT_GetStatusCode(request);
    response.content_type = INT_QueryHeaderText(request, u"Content-Type");
    response.content_length = INT_QueryHeaderText(request, u"Content-Length");
    response.last_modified = INT_QueryHeaderText(request, u"Last-Modified");
    response.etag = INT_QueryHeaderText(request, u"ETag");
    response.server = INT_QueryHeaderText(request, u"Server");
    response.location = INT_QueryHeaderText(request, u"Location");
  }
  // The handles are closed on success and failure alike, before the result is returned.
  INT_CloseRequestHandles(request, connection, session);
  return ok;
}
