/*
 * Tests multipart uploads against the stub server: the exact bytes of the body, how form fields
 * are trimmed or skipped, how quotes and line breaks in names are escaped, and how caller headers
 * are merged. It also checks the return values, error codes and log text on failure, along with
 * the simple URL parser. The fixture gives each test an OK route and a 400 route, plus a temporary
 * folder for source files.
 */
#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"
#include "tests/web/http/http_fixture.h"
#include "web/http/http_upload.h"

using http_stub::Reply;

namespace {

struct Upload : HttpTest {
  http_stub::Server server;
  TempFolder dir;
  std::string response;
  void SetUp() override {
    HttpTest::SetUp();
    server.Route("/up", Reply::Ok("stored", "text/plain"));
    server.Route("/bad", Reply::Status(400, "{\"error\":\"no\"}", "application/json"));
  }
  // Writes the bytes to the temporary folder and returns the file's ANSI path, which is the form
  // the upload calls take.
  std::string File(const std::string& name, const std::string& bytes) {
    dir.put(name, bytes);
    return dir.ansi(name);
  }
};

TEST_F(Upload, BodyOnTheWireEqualsTheParts) {
  // 65537 bytes is one past 64 KiB. Since 7 is odd, `i * 7` runs through every byte value,
  // including zero.
  std::string content(65537, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  const std::string path = File("data.bin", content);
  // " assistants " is sent trimmed, and the entry with a blank name is left out of the body.
  HTP_FormFieldArray fields{1, {{"purpose", " assistants "}, {" ", "skipped"}, {"model", "m1"}}};
  EXPECT_EQ(HTP_UploadFile("POST", server.Url("/up"), path, &fields, nullptr, 0, 0, response), 200);
  EXPECT_EQ(response, "stored");
  const http_stub::Request got = server.Last();
  const std::string type = got.Get("Content-Type");
  ASSERT_EQ(type.rfind("multipart/form-data; boundary=----WebKitFormBoundary", 0), 0u);
  const std::string boundary = type.substr(type.find('=') + 1);
  // The fixed prefix is 22 characters, followed by 16 more.
  ASSERT_EQ(boundary.size(), 22u + 16u);
  EXPECT_EQ(got.Get("Expect"), "100-continue");
  EXPECT_EQ(got.Get("Content-Length"), std::to_string(got.body.size()));
  // The fields come in order, then a part named "file" with its filename and an octet-stream type,
  // then the closing boundary ending in "--".
  EXPECT_EQ(got.body, "--" + boundary + "\r\nContent-Disposition: form-data; name=\"purpose\"\r\n\r\nassistants\r\n" +
                          "--" + boundary + "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\nm1\r\n" + "--" +
                          boundary +
                          "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"data.bin\"\r\n"
                          "Content-Type: application/octet-stream\r\n\r\n" +
                          content + "\r\n--" + boundary + "--\r\n");
  // Parsing the body again confirms that the binary file part comes back byte for byte.
  const std::vector<http_stub::Part> parts = http_stub::SplitMultipart(got);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[2].data, content);
}

TEST_F(Upload, EmptyFileAndNamedField) {
  const std::string path = File("empty.txt", "");
  // With a leading 0 the entry is not sent, as the single part below shows.
  HTP_FormFieldArray none{0, {{"ignored", "x"}}};
  // An empty file still gets a part, and " audio " is trimmed to "audio" as that part's name.
  EXPECT_EQ(HTP_UploadMultipartForm("POST", server.Url("/up"), path, " audio ", &none, response, nullptr, 0, -1), 200);
  const std::vector<http_stub::Part> parts = http_stub::SplitMultipart(server.Last());
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].name, "audio");
  EXPECT_EQ(parts[0].filename, "empty.txt");
  EXPECT_EQ(parts[0].data, "");
}

TEST_F(Upload, QuotesAndLineBreaksInNamesStayInsideTheirHeader) {
  const std::string path = File("a\"b.txt", "x");
  HTP_FormFieldArray fields{1, {{"n\"\r\nX-Injected: 1", "v"}}};
  EXPECT_EQ(HTP_UploadMultipartForm("POST", server.Url("/up"), path, "f\"ield", &fields, response, nullptr, 0, 0), 200);
  const std::string body = server.Last().body;
  // Quote, CR and LF become %22, %0D and %0A, so the injected text never begins a header line of
  // its own.
  EXPECT_NE(body.find("name=\"n%22%0D%0AX-Injected: 1\"\r\n"), std::string::npos);
  EXPECT_NE(body.find("name=\"f%22ield\"; filename=\"a%22b.txt\"\r\n"), std::string::npos);
  EXPECT_EQ(body.find("\r\nX-Injected"), std::string::npos);
}

TEST_F(Upload, CallerHeadersComeFirstAndReplaceByName) {
  const std::string path = File("f.txt", "x");
  // The lower-case "content-type" replaces the generated Content-Type by name but keeps the
  // caller's spelling.
  HTP_HeaderArray extra = Headers({{u"content-type", u"text/plain"}, {u"Authorization", u"Bearer k"}});
  EXPECT_EQ(HTP_UploadFile("PUT", server.Url("/up"), path, nullptr, &extra, 0, 0, response), 200);
  const http_stub::Request got = server.Last();
  EXPECT_EQ(got.method, "PUT");
  EXPECT_EQ(got.Get("Content-Type"), "text/plain");
  EXPECT_EQ(got.Get("Authorization"), "Bearer k");
  EXPECT_EQ(got.headers[2].name, "content-type");  // after Host and User-Agent
}

TEST_F(Upload, Failures) {
  const std::string path = File("f.txt", "x");
  // A missing file fails before any request reaches the server, so the count stays 0.
  EXPECT_EQ(HTP_UploadFile("POST", server.Url("/up"), dir.ansi("missing.bin"), nullptr, nullptr, 0, 0, response), 0);
  EXPECT_EQ(HTP_GetLastErrorCode(), 53u);
  EXPECT_EQ(server.Count(), 0u);
  EXPECT_EQ(HTP_UploadFile("POST", " ", path, nullptr, nullptr, 0, 0, response), 0);
  EXPECT_EQ(ErrorTail(), "HTP_UploadFile (URL: URL empty...): Error ( 12005): Invalid URL format");

  // On a 400, `HTP_UploadFile` returns 0 with the status as the error code but still fills in the
  // response body. `HTP_UploadMultipartForm` returns the 400 itself and writes the body into the
  // log.
  EXPECT_EQ(HTP_UploadFile("POST", server.Url("/bad"), path, nullptr, nullptr, 0, 0, response), 0);
  EXPECT_EQ(HTP_GetLastErrorCode(), 400u);
  EXPECT_EQ(response, "{\"error\":\"no\"}");
  EXPECT_EQ(HTP_UploadMultipartForm("POST", server.Url("/bad"), path, "file", nullptr, response, nullptr, 0, 0), 400);
  EXPECT_NE(ErrorTail().find("(Type: HTTP Status Error. Response Body: {\"error\":\"no\"})"), std::string::npos);

  std::string host, p;
  std::uint16_t port = 0;
  // The scheme is matched in any case, an explicit port is kept, and the query stays in the path.
  // Without a path the result is "/" with http's port 80.
  EXPECT_EQ(INT_Htp_ParseUrlSimple("HTTPS://h:8443/a?b", host, port, p), 1);
  EXPECT_EQ(host + "|" + std::to_string(port) + "|" + p, "h|8443|/a?b");
  EXPECT_EQ(INT_Htp_ParseUrlSimple("http://h", host, port, p), 1);
  EXPECT_EQ(host + "|" + std::to_string(port) + "|" + p, "h|80|/");
  // Another scheme, an empty host, and ports 0 or above 65535 are all rejected with the same error
  // code.
  for (const char* bad : {"ftp://h/", "http://:80/", "http://h:0/", "http://h:70000/"}) {
    EXPECT_EQ(INT_Htp_ParseUrlSimple(bad, host, port, p), 0) << bad;
    EXPECT_EQ(HTP_GetLastErrorCode(), 12005u) << bad;
  }
}

}  // namespace
