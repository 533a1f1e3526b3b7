// Multipart uploads: a multipart/form-data request whose body is streamed,
// the form fields, the file part's header, the file in pieces of at most
// 65536 bytes, CR LF and the closing boundary; the file is never held
// whole. The body's length is announced exactly (fields, part header, file
// size and ending). Names and file names holding a double quote, CR or LF
// go out as %22, %0D and %0A, so they cannot end their part header. File
// paths are the program's (Windows-form, ANSI) paths on the virtual drive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "web/http/http_headers.h"
#include "web/http/http_request.h"

// Uploads the file as the field "file". The status when it lies in
// 200..299, else 0; the answer's body in `response` either way.
std::int32_t HTP_UploadFile(std::string_view method, std::string_view url, std::string_view file_path,
                            const HTP_FormFieldArray* form_fields, const HTP_HeaderArray* extra_headers,
                            std::int32_t flags, std::int32_t user_agent_index, std::string& response);

// Uploads the file as the named field; the status received (2xx or not), 0
// when none was.
std::int32_t HTP_UploadMultipartForm(std::string_view method, std::string_view url, std::string_view file_path,
                                     std::string_view file_field_name, const HTP_FormFieldArray* form_fields,
                                     std::string& response, const HTP_HeaderArray* extra_headers, std::int32_t flags,
                                     std::int32_t user_agent_index);

// The form fields' text and the file part's header; 1, or 0 (87 for an
// empty path, 53 for a missing file).
std::int32_t HTP_BuildMultipartBody_Streamed(std::string_view boundary, std::string_view file_path,
                                             const HTP_FormFieldArray* form_fields, std::string& fields_text,
                                             std::string& file_header_text, std::string_view file_field_name);

// "----WebKitFormBoundary" and 16 random letters and digits.
std::string INT_MakeMultipartBoundary();

// The request steps up to the headers (no send and receive time-outs); on
// failure every handle is closed and all three are 0.
std::int32_t INT_OpenUploadRequest(std::string_view url, std::string_view method, std::int32_t flags,
                                   std::int32_t user_agent_index, const HTP_HeaderArray* headers, HINTERNET& session,
                                   HINTERNET& connection, HINTERNET& request);

// Sends the whole body and receives the response head.
std::int32_t INT_StreamMultipartUpload(HINTERNET request, std::string_view boundary, std::string_view fields_text,
                                       std::string_view file_header_text, std::string_view file_path);

// The write steps, each 1 or 0.
std::int32_t INT_OpenUploadFile(std::string_view file_path, PLT_File& file);
std::int32_t INT_BeginStreamedSend(HINTERNET request, std::uint64_t total_length);
std::int32_t INT_WriteUploadParts(HINTERNET request, std::string_view fields_text, std::string_view file_header_text);
std::int32_t INT_WriteFileChunks(HINTERNET request, PLT_File& file, std::uint64_t size);
std::int32_t INT_WriteCrlfTerminator(HINTERNET request);
std::int32_t INT_WriteClosingBoundary(HINTERNET request, std::string_view boundary);

// "http://" (port 80) or "https://" (443) URLs into host, port and path;
// 1, or 0 with 12005.
std::int32_t INT_Htp_ParseUrlSimple(std::string_view url, std::string& host, std::uint16_t& port, std::string& path);
