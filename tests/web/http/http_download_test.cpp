/*
 * Tests saving responses to files, and the masking of credentials in the error texts of downloads
 * and multipart uploads. It also tests the URL coding, MIME type and file-to-Base64 helpers. The
 * Download fixture gives each test a stub server and a temporary folder. It counts the folder's
 * regular files to show that no partial or extra file is left beside the target.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_folder.h"
#include "tests/web/http/http_fixture.h"
#include "web/http/http_download.h"
#include "web/http/http_file_base64.h"
#include "web/http/http_mime.h"
#include "web/http/http_upload.h"
#include "web/http/http_url_coding.h"
#include "json/base64.h"

using http_stub::Reply;

namespace {

struct Download : HttpTest {
  http_stub::Server server;
  TempFolder dir;
  std::size_t Files() const {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) n += e.is_regular_file();
    return n;
  }
};

// A service that quotes the keys it was sent in its error answer: the
// download's and the upload's error texts show "***" in their place (the
// whole Authorization value and its credential alone, each cookie's value)
// and keep the rest.
TEST_F(Download, ErrorTextsHideTheSecretsTheRequestSent) {
  // The fallback echoes every credential back. substr(7) drops "Bearer ". The Cookie substrings
  // take the sid value (16 characters from offset 4) and the theme value (from offset 28).
  server.Fallback([](const http_stub::Request& r) {
    return Reply::Status(401, "bad '" + r.Get("Authorization") + "' key " + r.Get("X-API-Key") + " token " +
                                  r.Get("Authorization").substr(7) + " trace " + r.Get("X-Trace") + " sid " +
                                  r.Get("Cookie").substr(4, 16) + " theme " + r.Get("Cookie").substr(28));
  });
  const HTP_HeaderArray headers =
      Headers({{u"Authorization", u"Bearer sk-or-marker-1"}, {u"X-API-Key", u"xk-marker-2"}, {u"X-Trace", u"t-3"},
               {u"Cookie", u"sid=cookiesecret-222; theme=marker-4"}});
  // Of the echoed header values, only X-Trace's stays readable.
  const std::string shown = "bad '***' key *** token *** trace t-3 sid *** theme ***";
  dir.put("keep.bin", "precious");
  EXPECT_EQ(HTP_DownloadToFile(server.Url("/dl"), dir.ansi("keep.bin"), &headers, 0, 0, 0), 401);
  EXPECT_NE(ErrorTail().find("(Type: GET Status Error: " + shown + ")"), std::string::npos) << ErrorTail();
  std::string response;
  EXPECT_EQ(HTP_UploadMultipartForm("POST", server.Url("/up"), dir.ansi("keep.bin"), "file", nullptr, response,
                                    &headers, 0, 0),
            401);
  EXPECT_NE(ErrorTail().find("(Type: HTTP Status Error. Response Body: " + shown + ")"), std::string::npos)
      << ErrorTail();
  // No piece of any credential is left anywhere in the last error text.
  EXPECT_EQ(HTP_GetLastErrorText().find("marker"), std::string::npos);
  // The caller still gets the answer as the service sent it.
  EXPECT_NE(response.find("sk-or-marker-1"), std::string::npos);
}

// The same service echoing the credentials JSON-escaped or percent-encoded
// (hexadecimal digits in either case): the error texts and the error log
// hide those forms too. An upload's answer that breaks off inside a
// credential shows nothing of its beginning.
TEST_F(Download, ErrorTextsHideEscapedSecretsAndTheStartOfACutOne) {
  const HTP_HeaderArray headers =
      Headers({{u"Authorization", u"Bearer sk-proj-marker-0123"}, {u"X-API-Key", u"xk/marker+4567"}});
  dir.put("up.bin", "data");
  // The first echo uses JSON escapes with upper- and lowercase hex digits and an escaped slash.
  // The second percent-encodes the same characters.
  const std::string echoes[] = {R"(bad sk\u002Dproj\u002dmarker\u002D0123 and xk\/marker+4567)",
                                "bad sk%2Dproj%2dmarker%2D0123 and xk%2Fmarker%2b4567"};
  for (const std::string& echo : echoes) {
    server.Fallback([echo](const http_stub::Request&) { return Reply::Status(401, echo); });
    // Clearing before each pass makes the checks see only this pass's errors.
    HTP_ClearLastError(1);
    EXPECT_EQ(HTP_DownloadToFile(server.Url("/dl"), dir.ansi("out.bin"), &headers, 0, 0, 0), 401);
    EXPECT_NE(ErrorTail().find("(Type: GET Status Error: bad *** and ***)"), std::string::npos) << ErrorTail();
    std::string response;
    EXPECT_EQ(HTP_UploadMultipartForm("POST", server.Url("/up"), dir.ansi("up.bin"), "file", nullptr, response,
                                      &headers, 0, 0),
              401);
    EXPECT_NE(ErrorTail().find("(Type: HTTP Status Error. Response Body: bad *** and ***)"), std::string::npos)
        << ErrorTail();
    EXPECT_EQ((HTP_GetLastErrorText() + HTP_GetErrorLog()).find("marker"), std::string::npos) << HTP_GetErrorLog();
  }
  // The cut reply runs once with a plain body and once in 64-byte chunks.
  for (const std::size_t chunked : {std::size_t{0}, std::size_t{64}}) {
    Reply cut = Reply::Status(401, "bad sk-proj-marker-0123 end");
    cut.chunked = chunked;
    // The connection breaks 11 characters into the credential, after "sk-proj-mar", and that part
    // is what the caller receives.
    cut.cut_at = cut.Wire().find("sk-proj") + 11;
    server.Fallback([cut](const http_stub::Request&) { return cut; });
    HTP_ClearLastError(1);
    std::string response;
    EXPECT_EQ(HTP_UploadMultipartForm("POST", server.Url("/up"), dir.ansi("up.bin"), "file", nullptr, response,
                                      &headers, 0, 0),
              401);
    EXPECT_EQ(response, "bad sk-proj-mar");
    // The error text keeps "bad " and drops the cut credential entirely.
    EXPECT_NE(ErrorTail().find("(Type: HTTP Status Error. Response Body: bad )"), std::string::npos) << ErrorTail();
    EXPECT_EQ((HTP_GetLastErrorText() + HTP_GetErrorLog()).find("sk-"), std::string::npos) << HTP_GetErrorLog();
  }
}

TEST_F(Download, SaveModes) {
  server.Route("/a", Reply::Ok("new", "audio/mpeg"));
  server.Route("/empty", Reply::Ok("", ""));
  dir.put("out.mp3", "old-");
  const std::string out = dir.ansi("out.mp3");
  // The final argument 1 appends here: "new" lands after "old-".
  EXPECT_EQ(HTP_DownloadToFile(server.Url("/a"), out, nullptr, 0, -1, 1), 200);
  EXPECT_EQ(dir.get("out.mp3"), "old-new");
  // HTP_kFlagHead still sends POST with its body, and the file is replaced.
  EXPECT_EQ(HTP_RequestAndSaveToFile("POST", server.Url("/a"), out, "{\"in\":1}", nullptr, HTP_kFlagHead, 0, 0), 200);
  EXPECT_EQ(server.Last().method, "POST");
  EXPECT_EQ(server.Last().body, "{\"in\":1}");
  EXPECT_EQ(dir.get("out.mp3"), "new");
  // An empty body with final argument 2 leaves an empty file.
  EXPECT_EQ(HTP_DownloadToFile(server.Url("/empty"), out, nullptr, 0, 0, 2), 200);
  EXPECT_EQ(dir.get("out.mp3"), "");
  // One file in the folder means no extra file remains.
  EXPECT_EQ(Files(), 1u);
}

TEST_F(Download, FailuresKeepTheOldFile) {
  server.Route("/missing", Reply::Status(404, "<b>gone</b>", "text/html"));
  Reply cut = Reply::Ok(std::string(1000, 'n'));
  // The connection drops 10 bytes before the end of the reply.
  cut.cut_at = cut.Wire().size() - 10;
  server.Route("/cut", cut);
  dir.put("keep.bin", "precious");
  const std::string out = dir.ansi("keep.bin");
  EXPECT_EQ(HTP_DownloadToFile(server.Url("/missing"), out, nullptr, 0, 0, 0), 404);
  EXPECT_EQ(HTP_GetLastErrorCode(), 404u);
  EXPECT_NE(ErrorTail().find("(Type: GET Status Error: <b>gone</b>)"), std::string::npos);
  // The broken read returns 0 and sets 12030. The error entry begins with WinHttpReadData and
  // shows the first 10 characters of the output path in its URL field.
  EXPECT_EQ(HTP_DownloadToFile(server.Url("/cut"), out, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(HTP_GetLastErrorCode(), 12030u);
  EXPECT_EQ(ErrorTail().rfind("WinHttpReadData (URL: " + out.substr(0, 10), 0), 0u) << ErrorTail();
  // Replacing wrote beside the file, so the old content survives whole.
  EXPECT_EQ(dir.get("keep.bin"), "precious");
  EXPECT_EQ(Files(), 1u);
  // A failed download to a new name creates no file.
  EXPECT_EQ(HTP_DownloadToFile(server.Url("/missing"), dir.ansi("new.bin"), nullptr, 0, 0, 0), 404);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "new.bin"));

  struct Case {
    std::string method, url, out;
    std::uint32_t code;
  } refusals[] = {{"GET", " ", out, 12005}, {"GET", server.Url("/a"), " ", 87}, {"TRACE", server.Url("/a"), out, 12006}};
  for (const Case& c : refusals) {
    EXPECT_EQ(HTP_RequestAndSaveToFile(c.method, c.url, c.out, "", nullptr, 0, 0, 0), 0);
    EXPECT_EQ(HTP_GetLastErrorCode(), c.code);
  }
}

TEST(UrlCoding, EncodeAndDecode) {
  // Unreserved characters stay as they are. Space and slash are encoded, and U+00FC goes out as
  // its two UTF-8 bytes in uppercase hex.
  EXPECT_EQ(HTP_UrlEncode(u"a b/\u00FC-._~Z9"), "a%20b%2F%C3%BC-._~Z9");
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {{"%41", u"A"}, {"%4", u"%4"}, {"%zz", u"%zz"}, {"a+b", u"a+b"}, {"%C3%BC", u"\u00FC"}, {"100%", u"100%"}};
  // Escapes that are short or not hex stay literal, "+" stays a plus, and %C3%BC is decoded as
  // UTF-8.
  for (const Case& c : cases) EXPECT_EQ(HTP_UrlDecode(c.in), c.out) << c.in;
}

TEST(MimeTypes, ByExtension) {
  // A bare, dotted, backslash-path and slash-path extension all resolve, without regard to case.
  for (const char* in : {"png", ".PNG", "C:\\img\\a.Png", "x/y.png"}) EXPECT_EQ(HTP_GetMimeTypeByExtension(in), "image/png") << in;
  EXPECT_EQ(HTP_GetMimeTypeByExtension("song.mp3"), "audio/mpeg");
  // An unknown or empty extension gives application/octet-stream.
  EXPECT_EQ(HTP_GetMimeTypeByExtension(".xyz"), "application/octet-stream");
  EXPECT_EQ(HTP_GetMimeTypeByExtension(""), "application/octet-stream");
}

TEST(FileBase64, PiecesAndWhole) {
  TempFolder dir;
  // One byte over 1,048,576, so the file doesn't end on a 1 MiB boundary; the i*31+7 pattern
  // varies the bytes.
  std::string big(1048577, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + 7);
  dir.put("big.bin", big);
  dir.put("abc.txt", "abc\r\n");
  dir.put("empty.bin", "");
  std::string whole;
  // The whole buffer encoded in one call is the reference for the file readers.
  HTP_Encode_Base64(big, 0, whole);
  EXPECT_EQ(HTP_FileToBase64(dir.ansi("big.bin")), whole);
  // "YWJj" is the Base64 of "abc": the trailing CRLF is not encoded.
  EXPECT_EQ(HTP_FileToBase64Encode(dir.ansi("abc.txt")), "YWJj");
  EXPECT_EQ(HTP_FileToBase64(dir.ansi("empty.bin")), "");
  EXPECT_EQ(HTP_FileToBase64File(dir.ansi("big.bin"), dir.ansi("big.b64")), 1);
  EXPECT_EQ(dir.get("big.b64"), whole);
  dir.put("kept.b64", "untouched");
  // An empty input returns 1 and leaves the existing output file as it was.
  EXPECT_EQ(HTP_FileToBase64File(dir.ansi("empty.bin"), dir.ansi("kept.b64")), 1);
  EXPECT_EQ(dir.get("kept.b64"), "untouched");

  EXPECT_EQ(HTP_FileToBase64Encode(dir.ansi("missing.bin")), "");
  // A missing file sets code 53 and a "File not found" text; a blank path sets 87.
  EXPECT_EQ(HTP_GetLastErrorCode(), 53u);
  EXPECT_NE(HTP_GetLastErrorText().find("File not found: "), std::string::npos);
  EXPECT_EQ(HTP_FileToBase64(" "), "");
  EXPECT_EQ(HTP_GetLastErrorCode(), 87u);
  EXPECT_EQ(HTP_FileToBase64File(dir.ansi("missing.bin"), dir.ansi("o.b64")), 0);
  EXPECT_NE(HTP_GetLastErrorText().find("(Type: Input File Open Error)"), std::string::npos);
}

}  // namespace
