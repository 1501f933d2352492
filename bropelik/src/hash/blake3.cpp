/*
 * Hashes a byte range with BLAKE3 in one pass, and turns digests into hexadecimal text and back.
 * blake3_digest cuts the input into 1024-byte chunks; chunk_output works through one chunk and
 * parent_output joins two finished subtrees. Both return an Output whose last compression is held
 * back, because it differs for the root of the tree. Nodes below the root go through
 * chaining_value, the root alone through root_value. Calls share no mutable state.
 */
#include "bropelik/src/hash/hash.hpp"

#include <cstddef>
#include <cstring>

namespace nilvo::bropelik {

namespace {

constexpr std::size_t block_len = 64;
constexpr std::size_t chunk_len = 1024;
// 2^64 bytes are 2^54 chunks: the stack never holds more.
constexpr std::size_t max_depth = 54;

// One bit each, so they combine with |. An input of at most 64 bytes is a single block that is
// first, last and root at once: 1 | 2 | 8 = 11.
constexpr std::uint32_t chunk_start = 1;
constexpr std::uint32_t chunk_end = 2;
constexpr std::uint32_t parent = 4;
constexpr std::uint32_t root = 8;

constexpr std::uint32_t iv[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

constexpr std::size_t permutation[16] = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};

using Words = std::array<std::uint32_t, 8>;

// n must lie between 1 and 31: with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline void g(std::uint32_t* s, int a, int b, int c, int d, std::uint32_t mx, std::uint32_t my) {
  s[a] = s[a] + s[b] + mx;
  s[d] = rotr(s[d] ^ s[a], 16);
  s[c] = s[c] + s[d];
  s[b] = rotr(s[b] ^ s[c], 12);
  s[a] = s[a] + s[b] + my;
  s[d] = rotr(s[d] ^ s[a], 8);
  s[c] = s[c] + s[d];
  s[b] = rotr(s[b] ^ s[c], 7);
}

// The compression function; the first eight output words are the next chaining value.
Words compress(const Words& cv, const std::uint8_t* block, std::uint64_t counter, std::uint32_t length,
               std::uint32_t flags) {
  std::uint32_t m[16];
  for (std::size_t i = 0; i < 16; ++i) {
    const std::uint8_t* p = block + 4 * i;
    m[i] = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  }
  std::uint32_t s[16] = {cv[0], cv[1], cv[2], cv[3], cv[4], cv[5], cv[6], cv[7],
                         iv[0], iv[1], iv[2], iv[3], static_cast<std::uint32_t>(counter),
                         static_cast<std::uint32_t>(counter >> 32), length, flags};
  for (int round = 0; round < 7; ++round) {
    g(s, 0, 4, 8, 12, m[0], m[1]);
    g(s, 1, 5, 9, 13, m[2], m[3]);
    g(s, 2, 6, 10, 14, m[4], m[5]);
    g(s, 3, 7, 11, 15, m[6], m[7]);
    g(s, 0, 5, 10, 15, m[8], m[9]);
    g(s, 1, 6, 11, 12, m[10], m[11]);
    g(s, 2, 7, 8, 13, m[12], m[13]);
    g(s, 3, 4, 9, 14, m[14], m[15]);
    // The message words are not read again after the seventh round, so the last shuffle is left
    // out.
    if (round == 6) break;
    // The shuffle needs a second array: done in place, it would overwrite words that later
    // positions still have to read.
    std::uint32_t next[16];
    for (std::size_t i = 0; i < 16; ++i) next[i] = m[permutation[i]];
    std::memcpy(m, next, sizeof m);
  }
  Words out;
  for (std::size_t i = 0; i < 8; ++i) out[i] = s[i] ^ s[i + 8];
  return out;
}

// A node not yet compressed: the root flag is added only once it is known to be the root.
struct Output {
  Words cv;
  std::array<std::uint8_t, block_len> block{};
  std::uint64_t counter = 0;
  std::uint32_t length = 0;
  std::uint32_t flags = 0;

  Words chaining_value() const { return compress(cv, block.data(), counter, length, flags); }
  // For the root the counter numbers the output block, and the 32-byte digest comes from block 0.
  Words root_value() const { return compress(cv, block.data(), 0, length, flags | root); }
};

// The left child fills bytes 0 to 31 and the right child bytes 32 to 63, so swapping the arguments
// changes the digest. The counter stays 0 for parents.
Output parent_output(const Words& left, const Words& right) {
  Output out;
  out.cv = Words{iv[0], iv[1], iv[2], iv[3], iv[4], iv[5], iv[6], iv[7]};
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t b = 0; b < 4; ++b) {
      out.block[4 * i + b] = static_cast<std::uint8_t>(left[i] >> (8 * b));
      out.block[32 + 4 * i + b] = static_cast<std::uint8_t>(right[i] >> (8 * b));
    }
  }
  out.length = block_len;
  out.flags = parent;
  return out;
}

// One chunk (1 to 1024 bytes, or 0 for the empty input) up to its last block, which is
// left uncompressed.
Output chunk_output(const std::uint8_t* data, std::size_t size, std::uint64_t counter) {
  Words cv{iv[0], iv[1], iv[2], iv[3], iv[4], iv[5], iv[6], iv[7]};
  std::uint32_t start = chunk_start;
  // Strictly greater, so that a full last block is kept back for chunk_end: of 128 bytes, the
  // first 64 are compressed here and the other 64 go into the Output.
  while (size > block_len) {
    cv = compress(cv, data, counter, block_len, start);
    start = 0;
    data += block_len;
    size -= block_len;
  }
  Output out;
  out.cv = cv;
  // Empty input may come with a null pointer, which memcpy must not get. Bytes past a short block
  // stay zero, and the length field tells such padding from real zeros.
  if (size > 0) std::memcpy(out.block.data(), data, size);
  out.counter = counter;
  out.length = static_cast<std::uint32_t>(size);
  // If the loop never ran, start still holds chunk_start and this one block carries both flags.
  out.flags = start | chunk_end;
  return out;
}

// Upper-case digits give -1 too, so a digest has just one accepted text form.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr VariantRow hash_parse_variants[] = {
    {"WrongLength", "hash must be 64 hex digits"},
    {"InvalidChar", "hash contains invalid character (must be lowercase hex)"},
};

}  // namespace

ContentHash blake3_digest(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t rest = bytes.size();
  std::array<Words, max_depth> stack;
  std::size_t depth = 0;
  std::uint64_t chunks = 0;
  // Every chunk but the last is merged into the stack: after chunk n, one entry per set
  // bit of n, so equal subtrees join as soon as they are complete.
  while (rest > chunk_len) {
    Words cv = chunk_output(data, chunk_len, chunks).chaining_value();
    ++chunks;
    // One merge per trailing zero bit of the count. After chunk 4 (binary 100) the new value joins
    // chunk 3, then the pair of chunks 1 and 2, and one entry is left on the stack.
    for (std::uint64_t total = chunks; (total & 1) == 0; total >>= 1) {
      cv = parent_output(stack[--depth], cv).chaining_value();
    }
    stack[depth++] = cv;
    data += chunk_len;
    rest -= chunk_len;
  }
  // The last chunk is empty only when the whole input is. With 2049 bytes, two chunks are already
  // merged on the stack and this one holds a single byte; the remaining entries are then joined
  // from the top down, the newest and smallest subtree first.
  Output out = chunk_output(data, rest, chunks);
  while (depth > 0) out = parent_output(stack[--depth], out.chaining_value());
  const Words words = out.root_value();
  ContentHash hash;
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t b = 0; b < 4; ++b) hash.bytes[4 * i + b] = static_cast<std::uint8_t>(words[i] >> (8 * b));
  }
  return hash;
}

std::string hash_to_hex(const ContentHash& hash) {
  return hex_encode(std::string_view(reinterpret_cast<const char*>(hash.bytes.data()), hash.bytes.size()));
}

HashParseError HashParseError::wrong_length() { return {hash_parse_variants, Variant::WrongLength, no_fields()}; }
HashParseError HashParseError::invalid_char() { return {hash_parse_variants, Variant::InvalidChar, no_fields()}; }

std::expected<ContentHash, HashParseError> hash_from_hex(std::string_view text) {
  if (text.size() != 64) return std::unexpected(HashParseError::wrong_length());
  ContentHash hash;
  for (std::size_t i = 0; i < 32; ++i) {
    const int high = hex_value(text[2 * i]);
    const int low = hex_value(text[2 * i + 1]);
    // Both digits are checked before the shift, since -1 would otherwise be packed into the byte.
    if (high < 0 || low < 0) return std::unexpected(HashParseError::invalid_char());
    hash.bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return hash;
}

}  // namespace nilvo::bropelik
