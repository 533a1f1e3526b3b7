// A request for the multipart upload receiver, then the peer's close. The
// first byte's low bit puts a head with a boundary (the text up to the
// first newline) and the right Content-Length before the rest, so the body
// parser is reached often. Whatever comes, files land only in the save
// folder, under the safe names reported, with no working file left over,
// and the fields keep their fixed widths.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_net_pair.h"
#include "fuzz/fuzz_scratch.h"
#include "json/encoding.h"
#include "net/net_protocols.h"
#include "platform/vdrive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzScratch scratch("vrk_net_upload_fuzz_");
  static const std::u16string folder = PLT_PathFromNative((scratch.folder() / "in").string());
  std::filesystem::create_directory(scratch.folder() / "in");
  FuzzInput in(data, size);
  const bool framed = in.Byte() & 1;
  std::string request;
  if (framed) {
    const std::string_view boundary = in.Until('\n');
    const std::string_view body = in.Rest();
    request = "POST /up HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=" + std::string(boundary) +
              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
  } else {
    request = in.Rest();
  }
  if (request.size() > 131072) return 0;
  FuzzNetPair pair;
  FUZZ_CHECK(pair.Ready());
  FUZZ_CHECK(pair.PeerSends(request, true));
  std::vector<std::u16string> files;
  std::vector<NW_FormField> fields;
  const std::int32_t result = NW_ReceiveHttpUpload(pair.ours, folder, files, fields, 1);
  FUZZ_CHECK(result == 0 || result == 1);
  FUZZ_CHECK(result == 1 || (files.empty() && fields.empty()));
  std::set<std::string> reported;
  for (const std::u16string& f : files) {
    const std::string name = INT_WstrToUtf8(f);
    FUZZ_CHECK(!name.empty() && name.find_first_of("/\\:*?<>|\"") == std::string::npos);
    FUZZ_CHECK(name.find("..") == std::string::npos);
    reported.insert(name);
  }
  std::set<std::string> present;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.folder() / "in"))
    present.insert(entry.path().filename().string());
  FUZZ_CHECK(present == reported);
  for (const NW_FormField& f : fields)
    FUZZ_CHECK(f.name.size() == NW_kFormNameBytes && f.value.size() == NW_kFormValueBytes);
  std::filesystem::remove_all(scratch.folder() / "in");
  return 0;
}
