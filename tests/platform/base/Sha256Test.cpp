// The SHA-256 digest against the published test vectors, whole and fed in pieces.
#include "platform/base/Sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Sha256, PublishedVectors) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case kCases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first block's padding
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      // the longest message whose length fits its one block, and a whole block
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : kCases) EXPECT_EQ(mx::Sha256Hex(c.message), c.digest) << c.message.size() << " bytes";
}

// Pieces that straddle the 64-byte blocks give the digest of the whole, at every length around them.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  std::string message;
  for (int i = 0; i < 300; ++i) message.push_back(static_cast<char>(i * 37 + 11));
  for (size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
    const std::string_view whole(message.data(), length);
    for (size_t piece : {1u, 7u, 63u, 64u, 100u}) {
      mx::Sha256 digest;
      for (size_t at = 0; at < length; at += piece) digest.Update(whole.substr(at, piece));
      EXPECT_EQ(digest.FinishHex(), mx::Sha256Hex(whole)) << length << " bytes in pieces of " << piece;
    }
  }
}

}  // namespace
