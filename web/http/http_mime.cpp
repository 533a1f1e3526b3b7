/*
 * Finds a MIME type by widening the given path or extension to UTF-16, normalizing it with
 * UTL_NormalizeExtension and comparing it with each row of a fixed table in order. The first equal
 * row gives the type; no match gives the generic binary type.
 */
#include "web/http/http_mime.h"

#include "foundation/file_names.h"
#include "platform/codepage.h"

namespace {

struct Mime {
  std::u16string_view extension;
  std::string_view type;
};

// Rows match only by exact equality with the normalized extension, so synonyms such as .htm and
// .html, or .jpg and .jpeg, each need their own row.
constexpr Mime kTypes[] = {
    {u".txt", "text/plain"},          {u".json", "application/json"},
    {u".xml", "application/xml"},     {u".csv", "text/csv"},
    {u".htm", "text/html"},           {u".html", "text/html"},
    {u".css", "text/css"},            {u".js", "application/javascript"},
    {u".jpg", "image/jpeg"},          {u".jpeg", "image/jpeg"},
    {u".png", "image/png"},           {u".gif", "image/gif"},
    {u".bmp", "image/bmp"},           {u".webp", "image/webp"},
    {u".svg", "image/svg+xml"},       {u".pdf", "application/pdf"},
    {u".zip", "application/zip"},     {u".gz", "application/gzip"},
    {u".rar", "application/vnd.rar"}, {u".wav", "audio/wav"},
    {u".mp3", "audio/mpeg"},          {u".ogg", "audio/ogg"},
    {u".aac", "audio/aac"},           {u".mp4", "video/mp4"},
    {u".webm", "video/webm"},         {u".avi", "video/x-msvideo"},
    {u".mov", "video/quicktime"},
};

}  // namespace

std::string HTP_GetMimeTypeByExtension(std::string_view path_or_extension) {
  // The input is widened first because both the normalizer and the table's extensions are UTF-16.
  const std::u16string ext = UTL_NormalizeExtension(PLT_AnsiToUtf16(path_or_extension));
  for (const Mime& m : kTypes)
    if (m.extension == ext) return std::string(m.type);
  return "application/octet-stream";
}
