#pragma once
// The SHA-256 digest. A full backup's record keeps it beside the backup, so that a restore can tell a file
// cut short or changed since it was made from the one that was written.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mx {

// Fed in pieces of any size, so that a file of hundreds of megabytes is never held whole for its digest.
class Sha256 {
 public:
  Sha256();
  void Update(std::string_view bytes);
  // 64 lower-case hexadecimal digits. Ends the digest: Update afterwards starts nothing new.
  std::string FinishHex();

 private:
  void Block(const unsigned char* p);

  std::array<std::uint32_t, 8> m_state;
  std::array<unsigned char, 64> m_buffer{};
  size_t m_buffered = 0;
  std::uint64_t m_length = 0;  // bytes fed so far
};

std::string Sha256Hex(std::string_view bytes);

}  // namespace mx
