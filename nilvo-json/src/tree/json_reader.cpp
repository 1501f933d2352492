// The strict JSON reader: one pass from text into the records, no document value in
// between. Errors carry the reader's exact message and byte position. The quick ways
// (string bodies copied in runs, numbers converted in place, a cache before the name
// table) decide nothing the byte-by-byte checks would decide otherwise.

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-json/src/tree/tree_builder.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nilvo {

namespace {

constexpr int nesting_budget = 128;
constexpr std::uint32_t no_parent = JsonTree::no_parent;
// The items of a deferred json2 array: their holder is made later, if at all.
constexpr std::uint32_t placeholder_parent = JsonTree::no_parent - 1;

struct Slot {
  JsonLabel label;
  std::uint32_t parent = no_parent;  // no_parent for the root
  bool member_value = false;
};

bool has_parent(const Slot& slot) { return slot.parent != no_parent; }
std::uint32_t record_parent(std::uint32_t parent) { return parent == placeholder_parent ? no_parent : parent; }

// What a json2 read hands back: a scalar (a deferred member array's items as a list), or a node.
struct Json2Result {
  bool node = false;
  NodeId id = 0;
  JsonScalar scalar;
};

struct Failure {
  std::string message;
  std::size_t at;  // offending byte; the text's size for the end
};

// The first byte at or past `p` that ends a run of plain string bytes: a quote, a
// backslash or a control character; `end` when there is none.
const char* string_run_end(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                      _mm_cmpeq_epi8(_mm_min_epu8(v, control), v));
    const int mask = _mm_movemask_epi8(stop);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20) return p;
  }
  return end;
}

// The first byte at or past `p` that is not a blank (space, tab, line feed, carriage
// return); `end` when there is none.
const char* blank_run_end(const char* p, const char* end) noexcept {
  for (int k = 0; k < 4 && p < end; ++k, ++p) {
    const char c = *p;
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return p;
  }
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, line_feed), _mm_cmpeq_epi8(v, carriage_return)));
    const unsigned mask = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFF;
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    const char c = *p;
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return p;
  }
  return end;
}

// The digits from `p` on, appended to `mantissa` (which wraps past 19 digits; the caller
// counts them); the first byte past them. Eight bytes are looked at a time.
const char* take_digits(const char* p, const char* end, std::uint64_t& mantissa) noexcept {
  static constexpr std::uint64_t scale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  std::uint64_t m = mantissa;
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      std::uint64_t chunk;
      std::memcpy(&chunk, p, 8);
      // A zero byte here for each digit; the first nonzero one ends the run (a carry
      // only runs from a byte that is not a digit to the ones after it).
      const std::uint64_t other =
          ((chunk & 0xF0F0F0F0F0F0F0F0ull) | (((chunk + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) ^
          0x3333333333333333ull;
      const int digits = other == 0 ? 8 : std::countr_zero(other) / 8;
      if (digits == 0) break;
      // The digits moved to the top bytes, zeros below them: an eight-digit number.
      std::uint64_t v = (chunk - 0x3030303030303030ull) << (8 * (8 - digits));
      v = v * 10 + (v >> 8);
      v = (((v & 0x000000FF000000FFull) * 0x000F424000000064ull) +
           (((v >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull)) >>
          32;
      m = m * scale[digits] + (v & 0xFFFFFFFF);
      p += digits;
      if (digits < 8) {
        mantissa = m;
        return p;
      }
    }
  }
  for (; p < end && *p >= '0' && *p <= '9'; ++p) m = m * 10 + static_cast<std::uint64_t>(*p - '0');
  mantissa = m;
  return p;
}

// Enough room for any reading of the text: every value but the first of its holder
// follows a comma, and a holder's first follows its bracket (commas and brackets inside
// strings only make the guess larger).
struct SizeGuess {
  std::size_t commas = 0;
  std::size_t opens = 0;
};

SizeGuess guess_sizes(std::string_view text) noexcept {
  SizeGuess guess;
  const char* p = text.data();
  const char* end = p + text.size();
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i bracket = _mm_set1_epi8('[');
  const __m128i brace = _mm_set1_epi8('{');
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 16) {
    // Byte counters, summed before any can pass 255.
    __m128i commas = zero;
    __m128i opens = zero;
    for (int round = 0; round < 255 && end - p >= 16; ++round, p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      commas = _mm_sub_epi8(commas, _mm_cmpeq_epi8(v, comma));
      opens = _mm_sub_epi8(opens, _mm_or_si128(_mm_cmpeq_epi8(v, bracket), _mm_cmpeq_epi8(v, brace)));
    }
    const __m128i c = _mm_sad_epu8(commas, zero);
    const __m128i o = _mm_sad_epu8(opens, zero);
    guess.commas += static_cast<std::size_t>(_mm_cvtsi128_si32(c) + _mm_extract_epi16(c, 4));
    guess.opens += static_cast<std::size_t>(_mm_cvtsi128_si32(o) + _mm_extract_epi16(o, 4));
  }
#endif
  for (; p < end; ++p) {
    guess.commas += *p == ',';
    guess.opens += *p == '[' || *p == '{';
  }
  return guess;
}

// Member names by a hash of their bytes, ahead of the name table: most names repeat.
class KeyCache {
 public:
  std::uint32_t intern(NameTable& names, std::string_view key) {
    std::uint32_t& slot = slots_[slot_of(key)];
    if (slot != 0 && names.names[slot - 1] == key) return slot - 1;
    const std::uint32_t id = name_table_intern(names, key);
    if (id != std::numeric_limits<std::uint32_t>::max()) slot = id + 1;
    return id;
  }

 private:
  static constexpr int bits = 12;

  static std::size_t slot_of(std::string_view key) noexcept {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    if (key.size() >= 8) {
      std::memcpy(&head, key.data(), 8);
      std::memcpy(&tail, key.data() + key.size() - 8, 8);
    } else {
      for (char c : key) head = head << 8 | static_cast<unsigned char>(c);
    }
    const std::uint64_t h = head * 0x9E3779B97F4A7C15ull + tail * 0xC2B2AE3D27D4EB4Full + key.size();
    return static_cast<std::size_t>((h * 0xFF51AFD7ED558CCDull) >> (64 - bits));
  }

  std::vector<std::uint32_t> slots_ = std::vector<std::uint32_t>(std::size_t{1} << bits, 0);
};

class Reader {
 public:
  Reader(std::string_view text, JsonTreeBuilder& builder, KeyCache& keys)
      : text_(text), builder_(builder), keys_(keys) {}

  std::optional<Failure> failure;

  void skip_blank() {
    if (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > ' ') return;
    pos_ = static_cast<std::size_t>(blank_run_end(text_.data() + pos_, text_.data() + text_.size()) - text_.data());
  }
  bool at_end() const { return pos_ >= text_.size(); }
  std::size_t pos() const { return pos_; }

  // Out of the way of the reading paths: each failure is met once.
  [[gnu::cold]] [[gnu::noinline]] bool fail(const char* message, std::size_t at) {
    if (!failure) failure = Failure{message, at};
    return false;
  }

  bool read_json_value(const Slot& slot) {
    skip_blank();
    if (at_end()) return fail("EOF while parsing a value", text_.size());
    char c = text_[pos_];
    if (c == '{' || c == '[') {
      bool object = c == '{';
      if (!enter() || !room()) return false;
      NodeId id = builder_.add(slot.label, object ? JsonNodeKind::object : JsonNodeKind::array, {}, slot.parent);
      const JsonTreeBuilder::Mark mark = builder_.mark();
      ++pos_;
      bool ok = object ? read_members_json(id) : read_items_json(id);
      --depth_;
      if (!ok) return false;
      builder_.close_children(id, mark, false);
      if (has_parent(slot)) builder_.push_child(id);
      return true;
    }
    JsonNodeKind kind;
    JsonScalar scalar;
    if (!read_scalar(kind, scalar) || !room()) return false;
    NodeId id = builder_.add(slot.label, kind, scalar, slot.parent);
    if (has_parent(slot)) builder_.push_child(id);
    return true;
  }

  std::optional<Json2Result> read_json2_value(const Slot& slot) {
    skip_blank();
    if (at_end()) return fail("EOF while parsing a value", text_.size()), std::nullopt;
    char c = text_[pos_];
    if (c == '{') {
      if (!enter() || !room()) return std::nullopt;
      NodeId id = builder_.add(slot.label, JsonNodeKind::object, {}, record_parent(slot.parent));
      const JsonTreeBuilder::Mark mark = builder_.mark();
      ++pos_;
      bool ok = read_members_json2(id);
      --depth_;
      if (!ok) return std::nullopt;
      builder_.close_children(id, mark, false);
      builder_.close_pairs(id, mark);
      if (has_parent(slot)) builder_.push_child(id);
      return Json2Result{true, id, {}};
    }
    if (c == '[') {
      if (!enter()) return std::nullopt;
      ++pos_;
      auto result = read_items_json2(slot);
      --depth_;
      return result;
    }
    JsonNodeKind kind;
    JsonScalar scalar;
    if (!read_scalar(kind, scalar)) return std::nullopt;
    if (has_parent(slot)) return Json2Result{false, 0, scalar};
    if (!room()) return std::nullopt;
    return Json2Result{true, builder_.add(slot.label, kind, scalar, no_parent), {}};
  }

  // A json2 scalar read on its own: it becomes a pair of the node that closes next.
  bool push_pair(std::uint32_t key, JsonScalar scalar) {
    if (!pair_room()) return false;
    builder_.push_pair(key, scalar);
    return true;
  }

 private:
  bool enter() {
    if (depth_ + 1 >= nesting_budget) return fail("recursion limit exceeded", pos_);
    ++depth_;
    return true;
  }

  bool room() {
    if (!builder_.full()) [[likely]]
      return true;
    return fail_full();
  }

  bool pair_room() {
    if (!builder_.pairs_full()) [[likely]]
      return true;
    return fail_full();
  }

  [[gnu::cold]] [[gnu::noinline]] bool fail_full() { return fail("too many values", pos_); }

  // After an item: true to go on, false at the closing bracket; failure set on error.
  enum class After { more, done, error };
  After after_entry(char close, const char* eof_message, const char* expected_message) {
    skip_blank();
    if (at_end()) return fail(eof_message, text_.size()), After::error;
    char c = text_[pos_];
    if (c == close) {
      ++pos_;
      return After::done;
    }
    if (c != ',') return fail(expected_message, pos_), After::error;
    ++pos_;
    skip_blank();
    if (at_end()) return fail("EOF while parsing a value", text_.size()), After::error;
    if (text_[pos_] == close) return fail("trailing comma", pos_), After::error;
    return After::more;
  }

  // Opening position just past the bracket: true for an empty container (closed), false
  // otherwise; failure set at the end of text.
  std::optional<bool> empty_container(char close, const char* eof_message) {
    skip_blank();
    if (at_end()) return fail(eof_message, text_.size()), std::nullopt;
    if (text_[pos_] == close) {
      ++pos_;
      return true;
    }
    return false;
  }

  std::optional<std::uint32_t> read_key() {
    if (at_end()) return fail("EOF while parsing an object", text_.size()), std::nullopt;
    if (text_[pos_] != '"') return fail("key must be a string", pos_), std::nullopt;
    ++pos_;
    // A key without escapes is looked up where it stands.
    const char* data = text_.data();
    const char* body = data + pos_;
    const char* stop = string_run_end(body, data + text_.size());
    std::string_view key;
    if (stop != data + text_.size() && *stop == '"') {
      key = std::string_view(body, static_cast<std::size_t>(stop - body));
      pos_ = static_cast<std::size_t>(stop - data) + 1;
    } else {
      key_buffer_.clear();
      if (!read_string_body(key_buffer_)) return std::nullopt;
      key = key_buffer_;
    }
    skip_blank();
    if (at_end()) return fail("EOF while parsing an object", text_.size()), std::nullopt;
    if (text_[pos_] != ':') return fail("expected `:`", pos_), std::nullopt;
    ++pos_;
    return keys_.intern(builder_.names(), key);
  }

  bool read_members_json(NodeId id) {
    auto empty = empty_container('}', "EOF while parsing an object");
    if (!empty) return false;
    if (*empty) return true;
    const auto parent = static_cast<std::uint32_t>(id);
    for (;;) {
      auto key = read_key();
      if (!key) return false;
      if (!read_json_value(Slot{{JsonLabelKind::member, *key}, parent, true})) return false;
      After a = after_entry('}', "EOF while parsing an object", "expected `,` or `}`");
      if (a == After::error) return false;
      if (a == After::done) return true;
    }
  }

  bool read_items_json(NodeId id) {
    auto empty = empty_container(']', "EOF while parsing a list");
    if (!empty) return false;
    if (*empty) return true;
    const auto parent = static_cast<std::uint32_t>(id);
    for (std::uint32_t i = 0;; ++i) {
      if (!read_json_value(Slot{{JsonLabelKind::index, i}, parent, false})) return false;
      After a = after_entry(']', "EOF while parsing a list", "expected `,` or `]`");
      if (a == After::error) return false;
      if (a == After::done) return true;
    }
  }

  bool read_members_json2(NodeId id) {
    auto empty = empty_container('}', "EOF while parsing an object");
    if (!empty) return false;
    if (*empty) return true;
    const auto parent = static_cast<std::uint32_t>(id);
    for (;;) {
      auto key = read_key();
      if (!key) return false;
      auto got = read_json2_value(Slot{{JsonLabelKind::member, *key}, parent, true});
      if (!got) return false;
      if (!got->node && !push_pair(*key, got->scalar)) return false;
      After a = after_entry('}', "EOF while parsing an object", "expected `,` or `}`");
      if (a == After::error) return false;
      if (a == After::done) return true;
    }
  }

  // A member's array is deferred: it stays a list pair of its object until an item is a
  // container, and only then becomes a node, after that item.
  std::optional<Json2Result> read_items_json2(const Slot& slot) {
    const bool deferred = has_parent(slot) && slot.member_value;
    std::optional<NodeId> node;
    if (!deferred) {
      if (!room()) return std::nullopt;
      node = builder_.add(slot.label, JsonNodeKind::array, {}, record_parent(slot.parent));
    }
    const JsonTreeBuilder::Mark mark = builder_.mark();
    auto empty = empty_container(']', "EOF while parsing a list");
    if (!empty) return std::nullopt;
    if (!*empty) {
      for (std::uint32_t i = 0;; ++i) {
        const std::uint32_t holder = node ? static_cast<std::uint32_t>(*node) : placeholder_parent;
        auto got = read_json2_value(Slot{{JsonLabelKind::index, i}, holder, false});
        if (!got) return std::nullopt;
        if (!got->node) {
          if (!push_pair(i, got->scalar)) return std::nullopt;
        } else if (!node) {
          if (!room()) return std::nullopt;
          node = builder_.add(slot.label, JsonNodeKind::array, {}, record_parent(slot.parent));
        }
        After a = after_entry(']', "EOF while parsing a list", "expected `,` or `]`");
        if (a == After::error) return std::nullopt;
        if (a == After::done) break;
      }
    }
    if (!node) return Json2Result{false, 0, builder_.take_list(mark)};
    if (!has_parent(slot) && !builder_.has_children_since(mark)) {
      // The root array of scalars holds its items as its value.
      builder_.set_list_value(*node, builder_.take_list(mark));
      return Json2Result{true, *node, {}};
    }
    builder_.close_pairs(*node, mark);
    builder_.close_children(*node, mark, deferred);
    if (has_parent(slot)) builder_.push_child(*node);
    return Json2Result{true, *node, {}};
  }

  bool read_scalar(JsonNodeKind& kind, JsonScalar& scalar) {
    char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      std::string& texts = builder_.texts();
      const std::size_t start = texts.size();
      if (!read_string_body(texts)) return false;
      kind = JsonNodeKind::string;
      scalar = builder_.text_since(start);
      return true;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      kind = JsonNodeKind::number;
      auto number = read_number();
      if (!number) return false;
      scalar = *number;
      return true;
    }
    if (c == 't' || c == 'f' || c == 'n') {
      std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
      for (char expected : word) {
        if (at_end()) return fail("EOF while parsing a value", text_.size());
        if (text_[pos_] != expected) return fail("expected ident", pos_);
        ++pos_;
      }
      if (c == 'n') {
        kind = JsonNodeKind::null;
        scalar = JsonScalar{};
        return true;
      }
      kind = JsonNodeKind::boolean;
      scalar = json_boolean(c == 't');
      return true;
    }
    return fail("expected value", pos_);
  }

  bool is_digit(std::size_t i) const { return i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; }

  bool need_digit() {
    if (at_end()) return fail("EOF while parsing a value", text_.size());
    if (!is_digit(pos_)) return fail("invalid number", pos_);
    return true;
  }

  std::optional<JsonScalar> read_number() {
    const char* const data = text_.data();
    const char* const end = data + text_.size();
    std::size_t start = pos_;
    bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    if (!need_digit()) return std::nullopt;
    std::size_t int_start = pos_;
    std::uint64_t mantissa = 0;
    if (text_[pos_] == '0') {
      ++pos_;
      if (is_digit(pos_)) return fail("invalid number", pos_), std::nullopt;
    } else {
      pos_ = static_cast<std::size_t>(take_digits(data + pos_, end, mantissa) - data);
    }
    std::size_t int_end = pos_;
    bool is_float = false;
    std::size_t frac_start = pos_, frac_end = pos_;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      is_float = true;
      ++pos_;
      if (!need_digit()) return std::nullopt;
      frac_start = pos_;
      pos_ = static_cast<std::size_t>(take_digits(data + pos_, end, mantissa) - data);
      frac_end = pos_;
    }
    std::int64_t exponent = 0;
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      is_float = true;
      ++pos_;
      bool exp_negative = false;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
        exp_negative = text_[pos_] == '-';
        ++pos_;
      }
      if (!need_digit()) return std::nullopt;
      while (is_digit(pos_)) {
        if (exponent < 1000000) exponent = exponent * 10 + (text_[pos_] - '0');
        ++pos_;
      }
      if (exp_negative) exponent = -exponent;
    }
    const std::size_t int_digits = int_end - int_start;
    const std::size_t frac_digits = frac_end - frac_start;
    if (!is_float && int_digits <= 18) {
      // Fits an int64 either way; "-0" is the real negative zero.
      if (negative && mantissa == 0) return json_real(-0.0);
      return json_integer(negative ? -static_cast<std::int64_t>(mantissa) : static_cast<std::int64_t>(mantissa));
    }
    if (is_float && exponent < 1000000 && exponent > -1000000) {
      // Leading zeros of "0.00…" carry no digit of the mantissa.
      std::size_t significant = int_digits + frac_digits;
      if (text_[int_start] == '0') {
        std::size_t f = frac_start;
        while (f < frac_end && text_[f] == '0') ++f;
        significant = frac_end - f;
      }
      if (significant <= 19) {
        if (auto x = json_decimal_to_double(mantissa, exponent - static_cast<std::int64_t>(frac_digits)))
          return json_real(negative ? -*x : *x);
      }
    }
    return read_number_slowly(start, negative, int_start, int_end, is_float, frac_start, frac_end, exponent);
  }

  // The rest: integers of 19 digits or more, and reals the quick conversion leaves open.
  std::optional<JsonScalar> read_number_slowly(std::size_t start, bool negative, std::size_t int_start,
                                               std::size_t int_end, bool is_float, std::size_t frac_start,
                                               std::size_t frac_end, std::int64_t exponent) {
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    if (!is_float) {
      if (negative) {
        if (int_end - int_start == 1 && text_[int_start] == '0') return json_real(-0.0);
        std::int64_t n = 0;
        auto r = std::from_chars(first, last, n);
        if (r.ec == std::errc{} && r.ptr == last) return json_integer(n);
      } else {
        std::uint64_t n = 0;
        auto r = std::from_chars(first, last, n);
        if (r.ec == std::errc{} && r.ptr == last) {
          if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return json_integer(static_cast<std::int64_t>(n));
          return json_real(static_cast<double>(n));
        }
      }
    }
    double x = 0.0;
    auto r = std::from_chars(first, last, x);
    if (r.ec == std::errc{} && r.ptr == last) return json_real(x);
    if (r.ec == std::errc::result_out_of_range) {
      // from_chars reports underflow and overflow alike: the decimal magnitude decides.
      std::int64_t magnitude = exponent;
      std::size_t lead = int_start;
      while (lead < int_end && text_[lead] == '0') ++lead;
      if (lead < int_end) {
        magnitude += static_cast<std::int64_t>(int_end - lead);
      } else {
        std::size_t f = frac_start;
        while (f < frac_end && text_[f] == '0') ++f;
        if (f == frac_end) return json_real(negative ? -0.0 : 0.0);
        magnitude -= static_cast<std::int64_t>(f - frac_start);
      }
      if (magnitude <= 0) return json_real(negative ? -0.0 : 0.0);
    }
    fail("number out of range", start);
    return std::nullopt;
  }

  int hex_digit(char c) const {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  std::optional<std::uint32_t> read_hex4() {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) return fail("EOF while parsing a string", text_.size()), std::nullopt;
      int d = hex_digit(text_[pos_]);
      if (d < 0) return fail("unexpected end of hex escape", pos_), std::nullopt;
      v = v * 16 + static_cast<std::uint32_t>(d);
      ++pos_;
    }
    return v;
  }

  // Just past the opening quote; ends past the closing one. Plain runs are copied whole.
  bool read_string_body(std::string& out) {
    const char* data = text_.data();
    const char* end = data + text_.size();
    for (;;) {
      const char* run = data + pos_;
      const char* stop = string_run_end(run, end);
      out.append(run, static_cast<std::size_t>(stop - run));
      pos_ = static_cast<std::size_t>(stop - data);
      if (at_end()) return fail("EOF while parsing a string", text_.size());
      unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string", pos_);
      ++pos_;
      if (at_end()) return fail("EOF while parsing a string", text_.size());
      char e = text_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          auto high = read_hex4();
          if (!high) return false;
          std::uint32_t cp = *high;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("invalid unicode code point", pos_ - 1);
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
              if (at_end()) return fail("EOF while parsing a string", text_.size());
              return fail("lone leading surrogate in hex escape", pos_);
            }
            pos_ += 2;
            auto low = read_hex4();
            if (!low) return false;
            if (*low < 0xDC00 || *low > 0xDFFF) return fail("lone leading surrogate in hex escape", pos_ - 1);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
          }
          append_utf8(out, static_cast<char32_t>(cp));
          break;
        }
        default:
          return fail("invalid escape", pos_ - 1);
      }
    }
  }

  std::string_view text_;
  JsonTreeBuilder& builder_;
  KeyCache& keys_;
  std::string key_buffer_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

JsonError make_error(std::string_view text, const Failure& f) {
  std::size_t at = f.at < text.size() ? f.at : text.size();
  std::uint64_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  std::uint64_t column = f.at < text.size() ? at - line_start + 1 : at - line_start;
  return JsonError{f.message, line, column};
}

// Reads one value into `slot` and checks that only blanks follow.
bool read_one(Reader& reader, bool json2, const Slot& slot, std::uint32_t line_index) {
  if (json2) {
    auto got = reader.read_json2_value(slot);
    if (!got) return false;
    if (!got->node && !reader.push_pair(line_index, got->scalar)) return false;
  } else if (!reader.read_json_value(slot)) {
    return false;
  }
  reader.skip_blank();
  if (!reader.at_end()) return reader.fail("trailing characters", reader.pos());
  return true;
}

// JSON lines are separated by line ends, each of which may start a value.
JsonTreeBuilder builder_for(std::string_view text, bool json2, bool lines) {
  const SizeGuess guess = guess_sizes(text);
  const std::size_t line_ends = lines ? static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1 : 0;
  const std::size_t values = 1 + guess.commas + guess.opens + line_ends;
  return JsonTreeBuilder(json2, json2 ? 1 + guess.opens : values, json2 ? values : 0, text.size());
}

}  // namespace

std::string JsonError::text() const {
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::expected<JsonTree, JsonError> parse_json_tree_text(std::string_view text, bool json2) {
  JsonTreeBuilder builder = builder_for(text, json2, false);
  KeyCache keys;
  Reader reader(text, builder, keys);
  Slot root{{JsonLabelKind::none, 0}, no_parent, false};
  if (!read_one(reader, json2, root, 0)) return std::unexpected(make_error(text, *reader.failure));
  return std::move(builder).finish();
}

std::expected<JsonTree, JsonError> parse_json_lines_tree(std::string_view text, bool json2) {
  JsonTreeBuilder builder = builder_for(text, json2, true);
  KeyCache keys;
  const NodeId root = builder.add({JsonLabelKind::none, 0}, JsonNodeKind::array, {}, no_parent);
  const JsonTreeBuilder::Mark mark = builder.mark();
  std::uint32_t k = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (end != text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = next;
    if (trim_white_space(line).empty()) continue;
    Reader reader(line, builder, keys);
    Slot slot{{JsonLabelKind::index, k}, static_cast<std::uint32_t>(root), false};
    if (!read_one(reader, json2, slot, k)) return std::unexpected(make_error(line, *reader.failure));
    ++k;
  }
  builder.close_children(root, mark, false);
  if (json2) builder.close_pairs(root, mark);
  return std::move(builder).finish();
}

std::expected<JsonAdapter, JsonError> parse_json_node_text(std::string_view text, bool json2) {
  auto tree = parse_json_tree_text(text, json2);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return JsonAdapter(std::move(*tree));
}

std::expected<JsonAdapter, JsonError> parse_json_document(std::string_view text) {
  return parse_json_node_text(text, false);
}

std::expected<JsonAdapter, JsonError> parse_json_lines(std::string_view text, bool json2) {
  auto tree = parse_json_lines_tree(text, json2);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return JsonAdapter(std::move(*tree));
}

}  // namespace nilvo
