// The CBOR reader: the first data item of the bytes into the flat item list, and
// the failures it reports in the reader's diagnostic form.

#include "nilvo-cbor/src/decode/cbor_items.hpp"

#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace nilvo {

// ---- Errors -----------------------------------------------------------------

namespace {

constexpr VariantRow variants[] = {
    {"Decode", "cbor: {}"},
};

using V = CborError::Variant;

}  // namespace

CborError CborError::decode(std::string message) { return {variants, V::Decode, text_field(std::move(message))}; }

// ---- The reader -------------------------------------------------------------

namespace {

constexpr std::uint8_t break_byte = 0xFF;

// Widens a 16-bit float: 1 sign bit, 5 exponent bits, 10 mantissa bits. 0x3C00 has exponent 15 and
// mantissa 0, giving 1024 * 2^-10 = 1.0.
double half_to_double(std::uint16_t h) {
  const int exponent = (h >> 10) & 0x1F;
  const int mantissa = h & 0x3FF;
  double magnitude;
  if (exponent == 0) {
    // Subnormals have no implicit leading bit: 0x0001 is 2^-24, and a zero mantissa gives zero.
    magnitude = std::ldexp(static_cast<double>(mantissa), -24);
  } else if (exponent != 31) {
    magnitude = std::ldexp(static_cast<double>(mantissa + 1024), exponent - 25);
  } else {
    magnitude = mantissa == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
  }
  // Negating, rather than subtracting from zero, keeps the sign of zero: 0x8000 becomes -0.0.
  return (h & 0x8000) != 0 ? -magnitude : magnitude;
}

// An item's initial byte taken apart: the major type in the top 3 bits, the additional info in the
// low 5. `argument` has no meaning when `indefinite` is set.
struct Head {
  std::uint64_t at = 0;  // offset of the initial byte
  std::uint8_t major = 0;
  std::uint8_t info = 0;
  std::uint64_t argument = 0;
  bool indefinite = false;
};

// Recursive descent over the input, with `item` calling `array`, `map` and itself for nested data.
// Each step returns false once `failure_` is set, and callers must pass that straight up, since
// the items gathered so far are then incomplete.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

  // Moves the result or the diagnostic out, so a reader serves one run.
  std::expected<CborItems, CborError> run() {
    if (!item(cbor_nesting_limit)) return std::unexpected(CborError::decode(std::move(failure_)));
    return std::move(out_);
  }

 private:
  // The first diagnostic is kept. Returning false lets a caller report and leave in one statement.
  bool fail(std::string diagnostic) {
    if (failure_.empty()) failure_ = std::move(diagnostic);
    return false;
  }
  bool eof() { return fail("Io(UnexpectedEof)"); }
  bool syntax(std::uint64_t at) { return fail("Syntax(" + std::to_string(at) + ")"); }
  bool semantic(std::uint64_t at, std::string_view message) {
    std::string text = "Semantic(Some(" + std::to_string(at) + "), ";
    append_debug_text(text, message);
    text += ')';
    return fail(std::move(text));
  }

  std::uint64_t remaining() const { return in_.size() - pos_; }

  bool read_uint(unsigned width, std::uint64_t& value) {
    // Checked before any byte is taken, so `pos_` never passes the end and `remaining` cannot wrap
    // below zero.
    if (remaining() < width) return eof();
    value = 0;
    // Big-endian: the bytes 01 00 give 256.
    for (unsigned i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(in_[pos_ + i]);
    pos_ += width;
    return true;
  }

  bool read_head(Head& head) {
    if (remaining() < 1) return eof();
    head.at = pos_;
    const auto initial = static_cast<unsigned char>(in_[pos_++]);
    head.major = static_cast<std::uint8_t>(initial >> 5);
    head.info = static_cast<std::uint8_t>(initial & 0x1F);
    head.indefinite = false;
    // Values under 24 sit in the initial byte itself; 24 to 27 announce 1, 2, 4 or 8 more bytes.
    // So 0x05 is 5, while 0x19 0x01 0x00 is 256.
    if (head.info < 24) {
      head.argument = head.info;
      return true;
    }
    switch (head.info) {
      case 24: return read_uint(1, head.argument);
      case 25: return read_uint(2, head.argument);
      case 26: return read_uint(4, head.argument);
      case 27: return read_uint(8, head.argument);
      case 31:
        // Only strings, arrays and maps have an indefinite form; a break (0xFF)
        // where an item belongs is malformed.
        if (head.major == 2 || head.major == 3 || head.major == 4 || head.major == 5) {
          head.indefinite = true;
          return true;
        }
        return syntax(head.at);
      default: return syntax(head.at);
    }
  }

  // Hands back an index, not a reference, because pushing descendants may reallocate the list.
  std::size_t push(CborItemKind kind, std::uint64_t number) {
    CborItem item;
    item.kind = kind;
    item.number = number;
    out_.items.push_back(item);
    return out_.items.size() - 1;
  }

  // Call it once all descendants are pushed. For the bytes 82 01 02 the array at 0 ends at 3 and
  // its elements at 2 and 3; a scalar ends right after itself.
  void close(std::size_t index) { out_.items[index].end = out_.items.size(); }

  bool at_break() const { return pos_ < in_.size() && static_cast<unsigned char>(in_[pos_]) == break_byte; }

  // Appends `length` bytes of the input to the contents; the length must be there.
  bool take_chunk(std::uint64_t length, bool text, std::uint64_t at) {
    if (remaining() < length) return eof();
    std::string_view chunk = in_.substr(pos_, static_cast<std::size_t>(length));
    // Each chunk is checked alone, so a character split across two chunks of an indefinite text is
    // refused.
    if (text && utf8_valid_up_to(chunk) != chunk.size()) return semantic(at, "invalid UTF-8 in a text string");
    out_.contents.append(chunk);
    pos_ += length;
    return true;
  }

  // Chunks are appended in order with nothing pushed between them, so even an indefinite string is
  // one item with one unbroken range of contents.
  bool string(const Head& head) {
    const bool text = head.major == 3;
    const std::size_t index = push(text ? CborItemKind::text : CborItemKind::bytes, 0);
    out_.items[index].offset = out_.contents.size();
    if (!head.indefinite) {
      if (!take_chunk(head.argument, text, head.at)) return false;
    } else {
      for (;;) {
        if (remaining() < 1) return eof();
        if (at_break()) {
          ++pos_;
          break;
        }
        Head chunk;
        if (!read_head(chunk)) return false;
        // Chunks are definite strings of the same type.
        if (chunk.major != head.major || chunk.indefinite) return syntax(chunk.at);
        if (!take_chunk(chunk.argument, text, chunk.at)) return false;
      }
    }
    // The length is taken from the growth of the contents, which covers both forms.
    out_.items[index].length = out_.contents.size() - out_.items[index].offset;
    close(index);
    return true;
  }

  // The count is filled in after the elements, as an indefinite array only knows it at the break.
  // The break is looked for before each element, because `item` would refuse it as malformed.
  bool array(const Head& head, unsigned depth) {
    const std::size_t index = push(CborItemKind::array, 0);
    std::uint64_t count = 0;
    if (head.indefinite) {
      for (;;) {
        if (remaining() < 1) return eof();
        if (at_break()) {
          ++pos_;
          break;
        }
        if (!item(depth)) return false;
        ++count;
      }
    } else {
      // One item per step, so a declared count larger than the input runs out of bytes.
      for (; count < head.argument; ++count)
        if (!item(depth)) return false;
    }
    out_.items[index].number = count;
    close(index);
    return true;
  }

  // `number` counts pairs, so a map of 2 members has 4 direct children, keys and values
  // alternating. Keys may be items of any kind, and repeated keys are kept as they come.
  bool map(const Head& head, unsigned depth) {
    const std::size_t index = push(CborItemKind::map, 0);
    std::uint64_t count = 0;
    if (head.indefinite) {
      for (;;) {
        if (remaining() < 1) return eof();
        if (at_break()) {
          ++pos_;
          break;
        }
        if (!item(depth)) return false;
        // A break between a key and its value leaves the member half written.
        if (at_break()) return syntax(pos_);
        if (!item(depth)) return false;
        ++count;
      }
    } else {
      // No break test is needed here: `read_head` refuses 0xFF in place of a key or a value.
      for (; count < head.argument; ++count)
        if (!item(depth) || !item(depth)) return false;
    }
    out_.items[index].number = count;
    close(index);
    return true;
  }

  bool simple(const Head& head) {
    std::size_t index = 0;
    switch (head.info) {
      case 20: index = push(CborItemKind::boolean, 0); break;
      case 21: index = push(CborItemKind::boolean, 1); break;
      case 22: index = push(CborItemKind::null, 0); break;
      case 24:
        // The two-byte form is reserved for simple values from 32 on.
        if (head.argument < 32) return syntax(head.at);
        return semantic(head.at, "simple value " + std::to_string(head.argument) + " is not supported");
      case 25: {
        index = push(CborItemKind::real, 0);
        out_.items[index].real = half_to_double(static_cast<std::uint16_t>(head.argument));
        break;
      }
      case 26: {
        index = push(CborItemKind::real, 0);
        // The cast loses nothing, as `read_uint` took 4 bytes; widening float to double is exact.
        out_.items[index].real = std::bit_cast<float>(static_cast<std::uint32_t>(head.argument));
        break;
      }
      case 27: {
        index = push(CborItemKind::real, 0);
        out_.items[index].real = std::bit_cast<double>(head.argument);
        break;
      }
      default:
        // Undefined (23) and the other simple values have no value here.
        return semantic(head.at, "simple value " + std::to_string(head.info) + " is not supported");
    }
    close(index);
    return true;
  }

  // `depth` is how many more containers or tags may open.
  bool item(unsigned depth) {
    Head head;
    if (!read_head(head)) return false;
    switch (head.major) {
      case 0: close(push(CborItemKind::unsigned_integer, head.argument)); return true;
      // The raw argument is kept, since -1 - `number` can go below the range of a 64-bit integer:
      // 0x20 carries 0 and means -1.
      case 1: close(push(CborItemKind::negative_integer, head.argument)); return true;
      case 2:
      case 3: return string(head);
      case 4:
      case 5:
      case 6: {
        // Tested before opening, so scalars are still read at depth 0. Starting from 256, the
        // 257th nested container or tag fails.
        if (depth == 0) return fail("RecursionLimitExceeded");
        if (head.major == 4) return array(head, depth - 1);
        if (head.major == 5) return map(head, depth - 1);
        // A tag takes a level like a container and has one child, at `index + 1`.
        const std::size_t index = push(CborItemKind::tag, head.argument);
        if (!item(depth - 1)) return false;
        close(index);
        return true;
      }
      default: return simple(head);
    }
  }

  std::string_view in_;
  std::uint64_t pos_ = 0;
  CborItems out_;
  std::string failure_;
};

}  // namespace

std::expected<CborItems, CborError> decode_cbor_item(std::string_view bytes) { return Reader(bytes).run(); }

}  // namespace nilvo
