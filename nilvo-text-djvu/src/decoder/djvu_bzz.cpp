// BZZ, the compression of DjVu's text, annotation, bookmark and directory
// chunks: a ZP binary arithmetic decoder feeding a move-to-front coder whose
// blocks are inverse Burrows-Wheeler transformed. Each chunk is decoded alone,
// with a fresh decoder and fresh contexts.
//
// Hostile streams are bounded three ways: a block declares at most 4 MiB of
// symbols, the bytes a document decompresses stay within the caller's budget,
// and a stream that runs more than a few dozen bytes past its end is cut short.

#include "nilvo-text-djvu/src/decoder/djvu_decoder.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace nilvo {

namespace {

struct ZpState {
  std::uint16_t p;   // how far the interval shrinks on a more probable symbol
  std::uint16_t m;   // the threshold at and above which that symbol adapts
  std::uint8_t up;   // the next state after it adapts
  std::uint8_t dn;   // the next state after a less probable symbol
};

// The ZP coder's adaptation table, as the Lizardtech DjVu Reference (DjVu v3,
// November 2005), Appendix 3, Table 9 gives it; states 251 to 255 are never
// reached.
constexpr std::array<ZpState, 256> zp_table{{
    {0x8000, 0x0000, 84, 145}, {0x8000, 0x0000, 3, 4}, {0x8000, 0x0000, 4, 3}, {0x6BBD, 0x10A5, 5, 1},
    {0x6BBD, 0x10A5, 6, 2}, {0x5D45, 0x1F28, 7, 3}, {0x5D45, 0x1F28, 8, 4}, {0x51B9, 0x2BD3, 9, 5},
    {0x51B9, 0x2BD3, 10, 6}, {0x4813, 0x36E3, 11, 7}, {0x4813, 0x36E3, 12, 8}, {0x3FD5, 0x408C, 13, 9},
    {0x3FD5, 0x408C, 14, 10}, {0x38B1, 0x48FD, 15, 11}, {0x38B1, 0x48FD, 16, 12}, {0x3275, 0x505D, 17, 13},
    {0x3275, 0x505D, 18, 14}, {0x2CFD, 0x56D0, 19, 15}, {0x2CFD, 0x56D0, 20, 16}, {0x2825, 0x5C71, 21, 17},
    {0x2825, 0x5C71, 22, 18}, {0x23AB, 0x615B, 23, 19}, {0x23AB, 0x615B, 24, 20}, {0x1F87, 0x65A5, 25, 21},
    {0x1F87, 0x65A5, 26, 22}, {0x1BBB, 0x6962, 27, 23}, {0x1BBB, 0x6962, 28, 24}, {0x1845, 0x6CA2, 29, 25},
    {0x1845, 0x6CA2, 30, 26}, {0x1523, 0x6F74, 31, 27}, {0x1523, 0x6F74, 32, 28}, {0x1253, 0x71E6, 33, 29},
    {0x1253, 0x71E6, 34, 30}, {0x0FCF, 0x7404, 35, 31}, {0x0FCF, 0x7404, 36, 32}, {0x0D95, 0x75D6, 37, 33},
    {0x0D95, 0x75D6, 38, 34}, {0x0B9D, 0x7768, 39, 35}, {0x0B9D, 0x7768, 40, 36}, {0x09E3, 0x78C2, 41, 37},
    {0x09E3, 0x78C2, 42, 38}, {0x0861, 0x79EA, 43, 39}, {0x0861, 0x79EA, 44, 40}, {0x0711, 0x7AE7, 45, 41},
    {0x0711, 0x7AE7, 46, 42}, {0x05F1, 0x7BBE, 47, 43}, {0x05F1, 0x7BBE, 48, 44}, {0x04F9, 0x7C75, 49, 45},
    {0x04F9, 0x7C75, 50, 46}, {0x0425, 0x7D0F, 51, 47}, {0x0425, 0x7D0F, 52, 48}, {0x0371, 0x7D91, 53, 49},
    {0x0371, 0x7D91, 54, 50}, {0x02D9, 0x7DFE, 55, 51}, {0x02D9, 0x7DFE, 56, 52}, {0x0259, 0x7E5A, 57, 53},
    {0x0259, 0x7E5A, 58, 54}, {0x01ED, 0x7EA6, 59, 55}, {0x01ED, 0x7EA6, 60, 56}, {0x0193, 0x7EE6, 61, 57},
    {0x0193, 0x7EE6, 62, 58}, {0x0149, 0x7F1A, 63, 59}, {0x0149, 0x7F1A, 64, 60}, {0x010B, 0x7F45, 65, 61},
    {0x010B, 0x7F45, 66, 62}, {0x00D5, 0x7F6B, 67, 63}, {0x00D5, 0x7F6B, 68, 64}, {0x00A5, 0x7F8D, 69, 65},
    {0x00A5, 0x7F8D, 70, 66}, {0x007B, 0x7FAA, 71, 67}, {0x007B, 0x7FAA, 72, 68}, {0x0057, 0x7FC3, 73, 69},
    {0x0057, 0x7FC3, 74, 70}, {0x003B, 0x7FD7, 75, 71}, {0x003B, 0x7FD7, 76, 72}, {0x0023, 0x7FE7, 77, 73},
    {0x0023, 0x7FE7, 78, 74}, {0x0013, 0x7FF2, 79, 75}, {0x0013, 0x7FF2, 80, 76}, {0x0007, 0x7FFA, 81, 77},
    {0x0007, 0x7FFA, 82, 78}, {0x0001, 0x7FFF, 81, 79}, {0x0001, 0x7FFF, 82, 80}, {0x5695, 0x0000, 9, 85},
    {0x24EE, 0x0000, 86, 226}, {0x8000, 0x0000, 5, 6}, {0x0D30, 0x0000, 88, 176}, {0x481A, 0x0000, 89, 143},
    {0x0481, 0x0000, 90, 138}, {0x3579, 0x0000, 91, 141}, {0x017A, 0x0000, 92, 112}, {0x24EF, 0x0000, 93, 135},
    {0x007B, 0x0000, 94, 104}, {0x1978, 0x0000, 95, 133}, {0x0028, 0x0000, 96, 100}, {0x10CA, 0x0000, 97, 129},
    {0x000D, 0x0000, 82, 98}, {0x0B5D, 0x0000, 99, 127}, {0x0034, 0x0000, 76, 72}, {0x078A, 0x0000, 101, 125},
    {0x00A0, 0x0000, 70, 102}, {0x050F, 0x0000, 103, 123}, {0x0117, 0x0000, 66, 60}, {0x0358, 0x0000, 105, 121},
    {0x01EA, 0x0000, 106, 110}, {0x0234, 0x0000, 107, 119}, {0x0144, 0x0000, 66, 108}, {0x0173, 0x0000, 109, 117},
    {0x0234, 0x0000, 60, 54}, {0x00F5, 0x0000, 111, 115}, {0x0353, 0x0000, 56, 48}, {0x00A1, 0x0000, 69, 113},
    {0x05C5, 0x0000, 114, 134}, {0x011A, 0x0000, 65, 59}, {0x03CF, 0x0000, 116, 132}, {0x01AA, 0x0000, 61, 55},
    {0x0285, 0x0000, 118, 130}, {0x0286, 0x0000, 57, 51}, {0x01AB, 0x0000, 120, 128}, {0x03D3, 0x0000, 53, 47},
    {0x011A, 0x0000, 122, 126}, {0x05C5, 0x0000, 49, 41}, {0x00BA, 0x0000, 124, 62}, {0x08AD, 0x0000, 43, 37},
    {0x007A, 0x0000, 72, 66}, {0x0CCC, 0x0000, 39, 31}, {0x01EB, 0x0000, 60, 54}, {0x1302, 0x0000, 33, 25},
    {0x02E6, 0x0000, 56, 50}, {0x1B81, 0x0000, 29, 131}, {0x045E, 0x0000, 52, 46}, {0x24EF, 0x0000, 23, 17},
    {0x0690, 0x0000, 48, 40}, {0x2865, 0x0000, 23, 15}, {0x09DE, 0x0000, 42, 136}, {0x3987, 0x0000, 137, 7},
    {0x0DC8, 0x0000, 38, 32}, {0x2C99, 0x0000, 21, 139}, {0x10CA, 0x0000, 140, 172}, {0x3B5F, 0x0000, 15, 9},
    {0x0B5D, 0x0000, 142, 170}, {0x5695, 0x0000, 9, 85}, {0x078A, 0x0000, 144, 168}, {0x8000, 0x0000, 141, 248},
    {0x050F, 0x0000, 146, 166}, {0x24EE, 0x0000, 147, 247}, {0x0358, 0x0000, 148, 164}, {0x0D30, 0x0000, 149, 197},
    {0x0234, 0x0000, 150, 162}, {0x0481, 0x0000, 151, 95}, {0x0173, 0x0000, 152, 160}, {0x017A, 0x0000, 153, 173},
    {0x00F5, 0x0000, 154, 158}, {0x007B, 0x0000, 155, 165}, {0x00A1, 0x0000, 70, 156}, {0x0028, 0x0000, 157, 161},
    {0x011A, 0x0000, 66, 60}, {0x000D, 0x0000, 81, 159}, {0x01AA, 0x0000, 62, 56}, {0x0034, 0x0000, 75, 71},
    {0x0286, 0x0000, 58, 52}, {0x00A0, 0x0000, 69, 163}, {0x03D3, 0x0000, 54, 48}, {0x0117, 0x0000, 65, 59},
    {0x05C5, 0x0000, 50, 42}, {0x01EA, 0x0000, 167, 171}, {0x08AD, 0x0000, 44, 38}, {0x0144, 0x0000, 65, 169},
    {0x0CCC, 0x0000, 40, 32}, {0x0234, 0x0000, 59, 53}, {0x1302, 0x0000, 34, 26}, {0x0353, 0x0000, 55, 47},
    {0x1B81, 0x0000, 30, 174}, {0x05C5, 0x0000, 175, 193}, {0x24EF, 0x0000, 24, 18}, {0x03CF, 0x0000, 177, 191},
    {0x2B74, 0x0000, 178, 222}, {0x0285, 0x0000, 179, 189}, {0x201D, 0x0000, 180, 218}, {0x01AB, 0x0000, 181, 187},
    {0x1715, 0x0000, 182, 216}, {0x011A, 0x0000, 183, 185}, {0x0FB7, 0x0000, 184, 214}, {0x00BA, 0x0000, 69, 61},
    {0x0A67, 0x0000, 186, 212}, {0x01EB, 0x0000, 59, 53}, {0x06E7, 0x0000, 188, 210}, {0x02E6, 0x0000, 55, 49},
    {0x0496, 0x0000, 190, 208}, {0x045E, 0x0000, 51, 45}, {0x030D, 0x0000, 192, 206}, {0x0690, 0x0000, 47, 39},
    {0x0206, 0x0000, 194, 204}, {0x09DE, 0x0000, 41, 195}, {0x0155, 0x0000, 196, 202}, {0x0DC8, 0x0000, 37, 31},
    {0x00E1, 0x0000, 198, 200}, {0x2B74, 0x0000, 199, 243}, {0x0094, 0x0000, 72, 64}, {0x201D, 0x0000, 201, 239},
    {0x0188, 0x0000, 62, 56}, {0x1715, 0x0000, 203, 237}, {0x0252, 0x0000, 58, 52}, {0x0FB7, 0x0000, 205, 235},
    {0x0383, 0x0000, 54, 48}, {0x0A67, 0x0000, 207, 233}, {0x0547, 0x0000, 50, 44}, {0x06E7, 0x0000, 209, 231},
    {0x07E2, 0x0000, 46, 38}, {0x0496, 0x0000, 211, 229}, {0x0BC0, 0x0000, 40, 34}, {0x030D, 0x0000, 213, 227},
    {0x1178, 0x0000, 36, 28}, {0x0206, 0x0000, 215, 225}, {0x19DA, 0x0000, 30, 22}, {0x0155, 0x0000, 217, 223},
    {0x24EF, 0x0000, 26, 16}, {0x00E1, 0x0000, 219, 221}, {0x320E, 0x0000, 20, 220}, {0x0094, 0x0000, 71, 63},
    {0x432A, 0x0000, 14, 8}, {0x0188, 0x0000, 61, 55}, {0x447D, 0x0000, 14, 224}, {0x0252, 0x0000, 57, 51},
    {0x5ECE, 0x0000, 8, 2}, {0x0383, 0x0000, 53, 47}, {0x8000, 0x0000, 228, 87}, {0x0547, 0x0000, 49, 43},
    {0x481A, 0x0000, 230, 246}, {0x07E2, 0x0000, 45, 37}, {0x3579, 0x0000, 232, 244}, {0x0BC0, 0x0000, 39, 33},
    {0x24EF, 0x0000, 234, 238}, {0x1178, 0x0000, 35, 27}, {0x1978, 0x0000, 138, 236}, {0x19DA, 0x0000, 29, 21},
    {0x2865, 0x0000, 24, 16}, {0x24EF, 0x0000, 25, 15}, {0x3987, 0x0000, 240, 8}, {0x320E, 0x0000, 19, 241},
    {0x2C99, 0x0000, 22, 242}, {0x432A, 0x0000, 13, 7}, {0x3B5F, 0x0000, 16, 10}, {0x447D, 0x0000, 13, 245},
    {0x5695, 0x0000, 10, 2}, {0x5ECE, 0x0000, 7, 1}, {0x8000, 0x0000, 244, 83}, {0x8000, 0x0000, 249, 250},
    {0x5695, 0x0000, 10, 2}, {0x481A, 0x0000, 89, 143}, {0x481A, 0x0000, 230, 246},
}};

// Bytes past the end read as 0xFF; an encoder's flush needs a handful of them,
// a stream needing more than this is cut short or corrupt.
constexpr std::uint32_t max_implied_bytes = 32;

class ZpDecoder {
 public:
  explicit ZpDecoder(std::string_view stream)
      : at_(reinterpret_cast<const unsigned char*>(stream.data())), end_(at_ + stream.size()) {
    c_ = (next_byte() << 8) | next_byte();
    set_fence();
  }

  bool overrun() const noexcept { return implied_ > max_implied_bytes; }

  // One bit under a context, whose state adapts.
  unsigned decode(std::uint8_t& context) {
    const unsigned k = context;
    const ZpState& s = zp_table[k];
    std::uint32_t z = a_ + s.p;
    if (z <= fence_) {
      a_ = z;
      return k & 1;
    }
    const std::uint32_t d = 0x6000 + ((z + a_) >> 2);
    if (z > d) z = d;
    if (z > c_) {
      z = 0x10000 - z;
      a_ += z;
      c_ += z;
      context = s.dn;
      shift(static_cast<unsigned>(std::countl_one(static_cast<std::uint16_t>(a_))));
      return (k & 1) ^ 1;
    }
    if (a_ >= s.m) context = s.up;
    a_ = z;
    shift(1);
    return k & 1;
  }

  // One bit without a context: the interval halves.
  unsigned pass() {
    std::uint32_t z = 0x8000 + (a_ >> 1);
    if (z > c_) {
      z = 0x10000 - z;
      a_ += z;
      c_ += z;
      shift(static_cast<unsigned>(std::countl_one(static_cast<std::uint16_t>(a_))));
      return 1;
    }
    a_ = z;
    shift(1);
    return 0;
  }

  // A `bits`-wide number of pass-through bits, the most significant first.
  std::uint32_t raw(unsigned bits) {
    std::uint32_t n = 0;
    for (unsigned i = 0; i < bits; ++i) n = (n << 1) | pass();
    return n;
  }

 private:
  std::uint32_t next_byte() {
    if (at_ < end_) return *at_++;
    ++implied_;
    return 0xFF;
  }

  // Both registers move `n` bits (1 to 16) left, C taking the source's next bits.
  void shift(unsigned n) {
    if (bits_ < n) {
      while (bits_ <= 56) {
        buffer_ |= std::uint64_t{next_byte()} << (56 - bits_);
        bits_ += 8;
      }
    }
    const auto in = static_cast<std::uint32_t>(buffer_ >> (64 - n));
    buffer_ <<= n;
    bits_ -= n;
    a_ = (a_ << n) & 0xFFFF;
    c_ = ((c_ << n) | in) & 0xFFFF;
    set_fence();
  }

  void set_fence() { fence_ = c_ < 0x7FFF ? c_ : 0x7FFF; }

  const unsigned char* at_;
  const unsigned char* end_;
  std::uint32_t a_ = 0, c_ = 0, fence_ = 0;
  std::uint64_t buffer_ = 0;  // source bits not yet in C, left-aligned
  unsigned bits_ = 0;
  std::uint32_t implied_ = 0;
};

constexpr std::uint32_t max_block_symbols = 4u << 20;
constexpr std::uint32_t no_marker = 0xFFFFFFFF;

std::string cut_short() { return "the BZZ stream is cut short or corrupt"; }

// One block of `size` symbols appended to `out`; the contexts carry over.
std::optional<std::string> decode_block(ZpDecoder& zp, std::array<std::uint8_t, 260>& ctx, std::uint32_t size,
                                        std::string& out) {
  unsigned fshift = 0;
  if (zp.pass()) fshift = zp.pass() ? 2 : 1;
  std::array<std::uint8_t, 256> list;
  for (unsigned i = 0; i < 256; ++i) list[i] = static_cast<std::uint8_t>(i);
  std::array<std::uint32_t, 4> freq{};
  std::uint32_t fadd = 4;
  unsigned prev = 3;
  std::uint32_t marker = no_marker;
  std::vector<std::uint8_t> symbols(size);
  for (std::uint32_t i = 0; i < size; ++i) {
    if (zp.overrun()) return cut_short();
    const unsigned s = prev <= 1 ? prev : 2;
    unsigned j;
    if (zp.decode(ctx[s])) {
      j = 0;
    } else if (zp.decode(ctx[3 + s])) {
      j = 1;
    } else {
      // Groups of 2^g positions from 2^g, g = 1..7: a flag, then a g-bit tree.
      j = 256;
      for (unsigned g = 1; g <= 7; ++g) {
        const unsigned flag = 4 + (1u << g);
        if (!zp.decode(ctx[flag])) continue;
        unsigned n = 1;
        while (n < (1u << g)) n = (n << 1) | zp.decode(ctx[flag + n]);
        j = n;  // 2^g plus the tree's value
        break;
      }
    }
    if (j == 256) {
      if (marker != no_marker) return std::string("a BZZ block with two end markers");
      marker = i;
      symbols[i] = 0;
      prev = 256;
      continue;
    }
    const std::uint8_t c = list[j];
    symbols[i] = c;
    fadd += fadd >> fshift;
    if (fadd > 0x10000000) {
      fadd >>= 24;
      for (std::uint32_t& f : freq) f >>= 24;
    }
    const std::uint32_t fc = fadd + (j < 4 ? freq[j] : 0);
    unsigned q = j;
    for (; q > 3; --q) list[q] = list[q - 1];
    for (; q > 0 && fc >= freq[q - 1]; --q) {
      list[q] = list[q - 1];
      freq[q] = freq[q - 1];
    }
    list[q] = c;
    freq[q] = fc;
    prev = j;
  }
  if (marker == no_marker || marker == 0) return std::string("a BZZ block without its end marker");
  // Inverse Burrows-Wheeler: each symbol with its rank among equal symbols
  // before it, the value in the top byte (ranks stay below 2^22).
  std::array<std::uint32_t, 256> count{};
  std::vector<std::uint32_t> ranked(size);
  for (std::uint32_t i = 0; i < size; ++i) {
    if (i == marker) continue;
    const std::uint8_t v = symbols[i];
    ranked[i] = (std::uint32_t{v} << 24) | count[v]++;
  }
  std::array<std::uint32_t, 256> start{};
  std::uint32_t total = 1;  // row 0 begins with the marker
  for (unsigned v = 0; v < 256; ++v) {
    start[v] = total;
    total += count[v];
  }
  const std::size_t base = out.size();
  out.resize(base + size - 1);
  char* const to = out.data() + base;
  std::uint32_t r = 0;
  for (std::uint32_t t = size - 1; t-- > 0;) {
    if (r == marker) return std::string("a BZZ block whose transform does not close");
    const std::uint32_t e = ranked[r];
    const std::uint32_t v = e >> 24;
    to[t] = static_cast<char>(v);
    r = start[v] + (e & 0xFFFFFF);
  }
  if (r != marker) return std::string("a BZZ block whose transform does not close");
  return std::nullopt;
}

}  // namespace

std::expected<std::string, std::string> decode_djvu_bzz(std::string_view stream, std::size_t limit) {
  ZpDecoder zp(stream);
  std::array<std::uint8_t, 260> contexts{};
  std::string out;
  for (;;) {
    const std::uint32_t size = zp.raw(24);
    if (zp.overrun()) return std::unexpected(cut_short());
    if (size == 0) return out;
    if (size > max_block_symbols)
      return std::unexpected(
          djvu_reason("a BZZ block of {} symbols, past the 4 MiB a block holds", {std::to_string(size)}));
    if (size - 1 > limit - out.size())
      return std::unexpected(std::string("BZZ text past the 256 MiB a document may decompress"));
    if (auto fault = decode_block(zp, contexts, size, out)) return std::unexpected(std::move(*fault));
  }
}

}  // namespace nilvo
