// Fingerprints of texts that come in pieces: a text cut anywhere (inside
// the library's 64-byte stripes and 1 KiB blocks too) has the fingerprint
// of the whole, a stream started again forgets what it was given, and
// texts that differ in one byte, or only in their end, differ.
#include <gtest/gtest.h>

#include <string>

#include "platform/fingerprint.h"

namespace {

TEST(Fingerprint, PiecesCutAnywhereGiveTheWholesFingerprint) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += static_cast<char>(i * 131 % 251);
  const PLT_Fingerprint whole = PLT_FingerprintOf(text);
  PLT_FingerprintStream stream;
  stream.Add("left over from another text");
  for (const std::size_t piece : {1, 7, 64, 240, 1024, 4999}) {
    stream.Start();
    for (std::size_t at = 0; at < text.size(); at += piece) stream.Add(std::string_view(text).substr(at, piece));
    EXPECT_EQ(stream.Digest(), whole) << "pieces of " << piece;
  }
}

TEST(Fingerprint, TextsThatDifferDiffer) {
  const std::string line(300, 'a');
  const std::string others[] = {"", "\n", line + "\n", line.substr(1), "b" + line.substr(1), line + "a",
                                line.substr(0, 150) + "A" + line.substr(151)};
  for (const std::string& other : others) EXPECT_NE(PLT_FingerprintOf(other), PLT_FingerprintOf(line)) << other;
  EXPECT_NE(PLT_FingerprintOf(""), PLT_FingerprintOf("\n"));
}

}  // namespace
