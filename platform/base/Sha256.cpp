/*
 * Computes a SHA-256 digest incrementally. Update feeds full 64-byte blocks to Block and keeps any
 * partial tail in m_buffer, and m_length counts all bytes given. FinishHex pads the last block
 * with 0x80, zeros and the length in bits, turns the state into 64 hex digits and resets the
 * object, so it can hash a new input afterwards. Sha256Hex does all three steps for one string.
 */
#include "platform/base/Sha256.h"

#include <algorithm>
#include <cstring>

namespace mx {
namespace {

constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<std::uint32_t, 8> kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Called only with n from 2 to 25, so the shift by 32 - n is always within range.
std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

Sha256::Sha256() : m_state(kInitialState) {}

void Sha256::Block(const unsigned char* p) {
  std::uint32_t w[64];
  // The 16 input words are read big-endian, four bytes each.
  for (int i = 0; i < 16; ++i)
    w[i] = (static_cast<std::uint32_t>(p[i * 4]) << 24) | (static_cast<std::uint32_t>(p[i * 4 + 1]) << 16) |
           (static_cast<std::uint32_t>(p[i * 4 + 2]) << 8) | p[i * 4 + 3];
  // The other 48 schedule words are mixed from earlier ones.
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
  std::uint32_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRoundConstants[i] + w[i];
    const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Each round's result is added to the chaining state, not stored in its place.
  m_state[0] += a;
  m_state[1] += b;
  m_state[2] += c;
  m_state[3] += d;
  m_state[4] += e;
  m_state[5] += f;
  m_state[6] += g;
  m_state[7] += h;
}

void Sha256::Update(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  m_length += n;
  // A partial block is topped up first: with 60 bytes buffered and 10 given, 4 complete a block,
  // and the other 6 are buffered after the loop below.
  if (m_buffered > 0) {
    const size_t take = std::min(n, m_buffer.size() - m_buffered);
    std::memcpy(m_buffer.data() + m_buffered, p, take);
    m_buffered += take;
    p += take;
    n -= take;
    if (m_buffered < m_buffer.size()) return;
    Block(m_buffer.data());
    m_buffered = 0;
  }
  // Whole blocks go straight from the input without passing through the buffer.
  for (; n >= 64; p += 64, n -= 64) Block(p);
  std::memcpy(m_buffer.data(), p, n);
  m_buffered = n;
}

std::string Sha256::FinishHex() {
  const std::uint64_t bits = m_length * 8;
  m_buffer[m_buffered++] = 0x80;
  // The 8 length bytes need positions 56 to 63; with 56 bytes buffered the 0x80 makes 57, so one
  // zero-filled block is hashed before the length block, while 55 bytes fit in one.
  if (m_buffered > 56) {
    std::memset(m_buffer.data() + m_buffered, 0, 64 - m_buffered);
    Block(m_buffer.data());
    m_buffered = 0;
  }
  std::memset(m_buffer.data() + m_buffered, 0, 56 - m_buffered);
  // The bit length is written big-endian in the last 8 bytes.
  for (int i = 0; i < 8; ++i) m_buffer[56 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  Block(m_buffer.data());
  m_buffered = 0;

  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  // Each state word gives 8 hex digits, high nibble first: 8 words, 64 digits.
  for (std::uint32_t word : m_state)
    for (int shift = 28; shift >= 0; shift -= 4) hex.push_back(kDigits[(word >> shift) & 0xF]);
  // Resetting the state and length makes the object ready for a new input.
  m_state = kInitialState;
  m_length = 0;
  return hex;
}

std::string Sha256Hex(std::string_view bytes) {
  Sha256 digest;
  digest.Update(bytes);
  return digest.FinishHex();
}

}  // namespace mx
