// Deflate64 (zip method 9), which no packaged library inflates: Deflate with a
// 64 KiB window, length code 285 carrying 16 extra bits and the distance codes
// 30 and 31. The output is the sink's buffer itself, so back-references read
// what was written and the sink's bound stops a stream that runs long.

#include "nilvo-zip/src/bytes/bytes.hpp"
#include "nilvo-zip/src/zip/zip.hpp"

#include <array>
#include <cstdint>

namespace nilvo {

namespace {

constexpr int max_bits = 15;
constexpr std::size_t window = 65536;

// Hands out bits lowest first from chunks pulled on demand. buffer_ holds count_ unread bits, the
// next one in bit 0.
class BitReader {
 public:
  explicit BitReader(const ChunkSource& pull) : pull_(pull) {}

  // Callers ask for at most 16 bits, so buffer_ never holds more than 23. A need of 0 gives 0 and
  // reads nothing, which lets the codes without extra bits take the same path.
  bool bits(int need, std::uint32_t& out) {
    while (count_ < need) {
      if (at_ == chunk_.size()) {
        // An empty chunk means the end of the input, just as a false return does.
        if (!pull_(chunk_) || chunk_.empty()) return false;
        at_ = 0;
      }
      buffer_ |= std::uint64_t(static_cast<unsigned char>(chunk_[at_++])) << count_;
      count_ += 8;
    }
    out = static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << need) - 1));
    buffer_ >>= need;
    count_ -= need;
    return true;
  }
  // Drops the rest of a partly read byte but keeps whole bytes already buffered: with 13 bits
  // left, 5 go and 8 stay.
  void align() {
    buffer_ >>= count_ & 7;
    count_ -= count_ & 7;
  }

 private:
  // Held by reference, so the source must outlive the reader.
  const ChunkSource& pull_;
  std::string chunk_;
  std::size_t at_ = 0;
  std::uint64_t buffer_ = 0;
  int count_ = 0;
};

// A canonical Huffman code: how many codes of each length, and the symbols in code order.
struct Huffman {
  std::array<std::uint16_t, max_bits + 1> count{};
  std::array<std::uint16_t, 320> symbol{};
};

// False for an over-subscribed set of lengths; incomplete codes are accepted
// and fail only when a missing code is met.
bool build(Huffman& h, const std::uint8_t* lengths, std::size_t n) {
  // Lengths {2, 1, 2} give one code of length 1 and two of length 2, and the symbol order 1, 0, 2.
  // Symbols of length 0 have no code and are left out.
  h.count.fill(0);
  for (std::size_t i = 0; i < n; ++i) ++h.count[lengths[i]];
  // left is the number of codes still free at each length; below zero, more codes are claimed than
  // the bits can tell apart.
  int left = 1;
  for (int len = 1; len <= max_bits; ++len) {
    left = left * 2 - h.count[len];
    if (left < 0) return false;
  }
  std::array<std::uint16_t, max_bits + 2> offsets{};
  for (int len = 1; len <= max_bits; ++len) offsets[len + 1] = static_cast<std::uint16_t>(offsets[len] + h.count[len]);
  for (std::size_t i = 0; i < n; ++i)
    if (lengths[i] != 0) h.symbol[offsets[lengths[i]]++] = static_cast<std::uint16_t>(i);
  return true;
}

// Walks the code one bit at a time: first is the lowest code of the current length and index the
// position of its symbol. With the lengths {2, 1, 2}, bits 1 then 0 pass length 1 and land on
// symbol[1], which is 0. Gives -1 when the input ends or no code matches.
int decode(BitReader& in, const Huffman& h) {
  int code = 0, first = 0, index = 0;
  for (int len = 1; len <= max_bits; ++len) {
    std::uint32_t bit = 0;
    if (!in.bits(1, bit)) return -1;
    code |= static_cast<int>(bit);
    const int count = h.count[len];
    if (code - count < first) return h.symbol[index + (code - first)];
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return -1;
}

constexpr std::uint16_t length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::uint8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Base plus extra bits gives the distance; code 31 reaches 49153 + 16383 = 65536, the whole
// window.
constexpr std::uint16_t distance_base[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                             49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                             2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::uint8_t distance_extra[32] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                             7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

bool put(BoundedSink& sink, char byte) {
  if (sink.written >= sink.bound) {
    sink.exceeded = true;
    return false;
  }
  // Only a push that made the buffer reallocate changes the room it takes, so the charge is
  // settled then and not for every byte.
  const std::size_t room = sink.buffer.capacity();
  sink.buffer.push_back(byte);
  ++sink.written;
  return sink.buffer.capacity() == room || sink.settle_charge();
}

bool codes(BitReader& in, const Huffman& lengths, const Huffman& distances, BoundedSink& sink) {
  while (true) {
    const int symbol = decode(in, lengths);
    if (symbol < 0) return false;
    if (symbol < 256) {
      if (!put(sink, static_cast<char>(symbol))) return false;
      continue;
    }
    if (symbol == 256) return true;
    const int code = symbol - 257;
    // The fixed code also has codes for symbols 286 and 287, which stand for no length and would
    // index past the tables.
    if (code >= 29) return false;
    std::uint32_t extra = 0;
    if (!in.bits(length_extra[code], extra)) return false;
    const std::uint64_t length = length_base[code] + extra;
    const int dcode = decode(in, distances);
    if (dcode < 0 || dcode >= 32) return false;
    if (!in.bits(distance_extra[dcode], extra)) return false;
    const std::size_t distance = distance_base[dcode] + extra;
    // The distance is at least 1 and must not reach back before the first byte written.
    if (distance > sink.buffer.size() || distance > window) return false;
    // Copied byte by byte because source and target may overlap: distance 1 with length 5 repeats
    // the last byte five times. The buffer grows with each put, so the same distance moves the
    // source forward.
    for (std::uint64_t i = 0; i < length; ++i)
      if (!put(sink, sink.buffer[sink.buffer.size() - distance])) return false;
  }
}

bool stored(BitReader& in, BoundedSink& sink) {
  in.align();
  std::uint32_t length = 0, inverse = 0;
  // The length is followed by its complement: 5 must come with 0xFFFA.
  if (!in.bits(16, length) || !in.bits(16, inverse) || (length ^ 0xFFFF) != inverse) return false;
  for (std::uint32_t i = 0; i < length; ++i) {
    std::uint32_t byte = 0;
    if (!in.bits(8, byte) || !put(sink, static_cast<char>(byte))) return false;
  }
  return true;
}

bool fixed(BitReader& in, BoundedSink& sink) {
  std::uint8_t lengths[320];
  std::size_t i = 0;
  for (; i < 144; ++i) lengths[i] = 8;
  for (; i < 256; ++i) lengths[i] = 9;
  for (; i < 280; ++i) lengths[i] = 7;
  for (; i < 288; ++i) lengths[i] = 8;
  for (i = 0; i < 32; ++i) lengths[288 + i] = 5;
  Huffman literal, distance;
  // These lengths form complete codes, so build cannot refuse them.
  build(literal, lengths, 288);
  build(distance, lengths + 288, 32);
  return codes(in, literal, distance, sink);
}

bool dynamic(BitReader& in, BoundedSink& sink) {
  static constexpr std::uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  std::uint32_t nlen = 0, ndist = 0, ncode = 0;
  if (!in.bits(5, nlen) || !in.bits(5, ndist) || !in.bits(4, ncode)) return false;
  nlen += 257;
  ndist += 1;
  ncode += 4;
  // With at most 286 literal and 32 distance lengths, the total of 318 fits in the array.
  if (nlen > 286) return false;
  std::uint8_t lengths[320] = {};
  for (std::uint32_t i = 0; i < ncode; ++i) {
    std::uint32_t value = 0;
    if (!in.bits(3, value)) return false;
    lengths[order[i]] = static_cast<std::uint8_t>(value);
  }
  // Built before the loop below reuses the same array for the literal and distance lengths.
  Huffman code_lengths;
  if (!build(code_lengths, lengths, 19)) return false;
  std::uint32_t at = 0;
  while (at < nlen + ndist) {
    const int symbol = decode(in, code_lengths);
    if (symbol < 0) return false;
    if (symbol < 16) {
      lengths[at++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t repeat = 0;
    std::uint32_t times = 0;
    // 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18 writes 11 to
    // 138. A run may cross from the literal into the distance lengths, but not pass their end.
    if (symbol == 16) {
      if (at == 0 || !in.bits(2, times)) return false;
      repeat = lengths[at - 1];
      times += 3;
    } else if (symbol == 17) {
      if (!in.bits(3, times)) return false;
      times += 3;
    } else {
      if (!in.bits(7, times)) return false;
      times += 11;
    }
    if (at + times > nlen + ndist) return false;
    while (times-- > 0) lengths[at++] = repeat;
  }
  // Without a code for symbol 256 the block could never end.
  if (lengths[256] == 0) return false;
  Huffman literal, distance;
  if (!build(literal, lengths, nlen) || !build(distance, lengths + nlen, ndist)) return false;
  return codes(in, literal, distance, sink);
}

}  // namespace

// Blocks share one sink, so a back-reference may reach into an earlier block. False covers damage,
// early end of input and a sink that refused a byte; the sink's flags tell the last case apart.
bool inflate64(const ChunkSource& pull, BoundedSink& sink) {
  BitReader in(pull);
  std::uint32_t last = 0;
  while (last == 0) {
    std::uint32_t type = 0;
    if (!in.bits(1, last) || !in.bits(2, type)) return false;
    // Block type 3 matches no branch and leaves this false.
    bool ok = false;
    if (type == 0) ok = stored(in, sink);
    else if (type == 1) ok = fixed(in, sink);
    else if (type == 2) ok = dynamic(in, sink);
    if (!ok) return false;
  }
  return true;
}

}  // namespace nilvo
