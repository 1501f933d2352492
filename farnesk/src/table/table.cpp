/*
 * Checks the two binary tables once and then answers lookups straight from their bytes. The parse
 * functions test sizes before they read, and the base parser ends with reference_fault, which
 * follows the stored references so that lookups can index without further size tests. The loaders
 * run the parsers over the embedded files, keep the result for the life of the program and abort
 * if it is invalid. base_elements goes from code point to slot to a run of elements, and
 * fold_code_point searches sorted pairs.
 */
#include "farnesk/src/table/table.hpp"

#include "farnesk/src/registry/embedded.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace nilvo::farnesk {

namespace {

// The header is 48 bytes of fields and the page index: 0x40000 / 64 = 4096 entries of 2 bytes, so
// 48 + 8192 = 8240.
constexpr std::size_t kHeadSize = 8240;
constexpr std::size_t kPageIndexOffset = 48;
// A page holds 64 slots of 4 bytes, one per code point.
constexpr std::size_t kPageSize = 256;
constexpr std::uint32_t kPagedLimit = 0x40000;
constexpr std::uint16_t kNoPage = 0xFFFF;
constexpr std::uint32_t kNoSlot = 0xFFFFFFFF;

// Reads little-endian byte by byte, so neither the host's byte order nor the alignment matters.
// There is no bounds check: the caller must know that the bytes are there.
std::uint16_t u16_at(std::string_view bytes, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t u32_at(const unsigned char* p) {
  // Each byte is widened before its shift; a plain unsigned char would become an int, which a top
  // byte of 0x80 or more would overflow.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t u32_at(std::string_view bytes, std::size_t at) {
  return u32_at(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}

CollatorError base_fault(std::string_view check) { return CollatorError::data("base table: " + std::string(check)); }
CollatorError fold_fault(std::string_view check) { return CollatorError::data("fold table: " + std::string(check)); }

// A slot packs the index of its first element above a 5-bit count, so a run has at most 31
// elements. Slot 67 is index 2 with count 3 and needs an element_count of at least 5.
bool slot_fits(const BaseTable& table, std::uint32_t slot) {
  // The marker must be let through first, since decoded as a slot it would be a huge index with
  // count 31.
  if (slot == kNoSlot) return true;
  return std::uint64_t{slot >> 5} + (slot & 31) <= table.element_count;
}

// Every page index entry, every slot of the pages and every high entry,
// checked once so that no lookup can leave the table.
std::optional<std::string_view> reference_fault(const BaseTable& table) {
  for (std::size_t i = 0; i < kPagedLimit / 64; ++i) {
    const std::uint16_t page = u16_at(table.bytes, kPageIndexOffset + 2 * i);
    if (page != kNoPage && page >= table.page_count) return "page index out of range";
  }
  for (std::size_t at = kHeadSize; at < table.element_offset; at += 4)
    if (!slot_fits(table, u32_at(table.bytes, at))) return "slot out of range";
  std::uint64_t previous = 0;
  for (std::uint32_t i = 0; i < table.high_count; ++i) {
    const std::size_t at = table.high_offset + std::size_t{i} * 8;
    const std::uint32_t cp = u32_at(table.bytes, at);
    // The binary search in base_elements needs strictly ascending code points, and entries below
    // the paged limit would never be looked up there.
    if (cp < kPagedLimit || (i > 0 && cp <= previous)) return "high code point section out of order";
    if (!slot_fits(table, u32_at(table.bytes, at + 4))) return "slot out of range";
    previous = cp;
  }
  return std::nullopt;
}

[[noreturn]] void embedded_fault(const char* name, const CollatorError& error) {
  std::string out = std::string("embedded ") + name + " is invalid: ";
  render_debug(out, error.debug());
  out += '\n';
  std::fputs(out.c_str(), stderr);
  std::abort();
}

// An unknown name gives an empty view, which the parsers reject as a truncated header, so a
// missing file also ends in embedded_fault.
std::string_view embedded_bytes(std::string_view name) {
  for (const EmbeddedFile& file : embedded_files())
    if (file.name == name) return file.bytes;
  return {};
}

}  // namespace

// The low word is stored first, so the primary comes from the last four bytes. The index is not
// checked and must be below size().
std::uint64_t ElementRun::operator[](std::size_t i) const noexcept {
  const unsigned char* p = at_ + i * 8;
  return std::uint64_t{u32_at(p)} | std::uint64_t{u32_at(p + 4)} << 32;
}

std::expected<BaseTable, CollatorError> parse_base_table(std::string_view bytes) {
  if (bytes.size() < kHeadSize || bytes.substr(0, 4) != "FNKB")
    return std::unexpected(base_fault("bad magic or truncated header"));
  if (u32_at(bytes, 4) != 1) return std::unexpected(base_fault("unsupported version"));
  BaseTable table;
  table.bytes = bytes;
  table.page_count = u32_at(bytes, 20);
  table.element_count = u32_at(bytes, 24);
  table.high_count = u32_at(bytes, 28);
  const std::uint32_t group_count = u32_at(bytes, 32);
  table.implicit_base = u32_at(bytes, 36);
  // The sums are made in 64 bits because the counts come from the data: 2^24 pages of 256 bytes
  // would wrap to 0 in 32 bits and pass the size test below. Once that test has passed, the
  // offsets also fit a size_t.
  const std::uint64_t element_offset = kHeadSize + std::uint64_t{table.page_count} * kPageSize;
  const std::uint64_t high_offset = element_offset + std::uint64_t{table.element_count} * 8;
  const std::uint64_t groups_offset = high_offset + std::uint64_t{table.high_count} * 8;
  if (bytes.size() < groups_offset) return std::unexpected(base_fault("truncated body"));
  table.element_offset = static_cast<std::size_t>(element_offset);
  table.high_offset = static_cast<std::size_t>(high_offset);

  std::size_t at = static_cast<std::size_t>(groups_offset);
  // Each record takes at least 6 bytes, so the bytes left bound the count
  // before anything is reserved.
  table.groups.reserve(std::min<std::size_t>(group_count, (bytes.size() - at) / 6));
  for (std::uint32_t i = 0; i < group_count; ++i) {
    // The position never passes the end, so this subtraction cannot wrap; both length tests keep
    // it that way.
    if (bytes.size() - at < 6) return std::unexpected(base_fault("truncated groups section"));
    const std::uint32_t first = u32_at(bytes, at);
    const bool begins = bytes[at + 4] != 0;
    const std::size_t length = static_cast<unsigned char>(bytes[at + 5]);
    if (bytes.size() - at < 6 + length) return std::unexpected(base_fault("truncated group name"));
    const std::string_view name = bytes.substr(at + 6, length);
    if (!is_valid_utf8(name)) return std::unexpected(base_fault("group name is not UTF-8"));
    table.groups.push_back(ReorderGroup{std::string(name), first, begins});
    at += 6 + length;
  }
  // Comes last because it reads through the counts and offsets set above, which must already be
  // known to lie inside the bytes.
  if (std::optional<std::string_view> fault = reference_fault(table)) return std::unexpected(base_fault(*fault));
  return table;
}

// Only the size is settled here. fold_code_point relies on ascending keys, and it tests a folded
// value when it reads one.
std::expected<FoldTable, CollatorError> parse_fold_table(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "FNKF") return std::unexpected(fold_fault("bad magic or truncated header"));
  if (u32_at(bytes, 4) != 1) return std::unexpected(fold_fault("unsupported version"));
  const std::uint32_t count = u32_at(bytes, 8);
  if (bytes.size() < 12 + std::uint64_t{count} * 8) return std::unexpected(fold_fault("truncated body"));
  return FoldTable{bytes.substr(12, std::size_t{count} * 8), count};
}

const BaseTable& load_collation_base() {
  static const BaseTable table = [] {
    std::expected<BaseTable, CollatorError> parsed = parse_base_table(embedded_bytes("base.bin"));
    if (!parsed) embedded_fault("base.bin", parsed.error());
    return std::move(*parsed);
  }();
  return table;
}

const FoldTable& load_collation_fold() {
  static const FoldTable table = [] {
    std::expected<FoldTable, CollatorError> parsed = parse_fold_table(embedded_bytes("fold.bin"));
    if (!parsed) embedded_fault("fold.bin", parsed.error());
    return *parsed;
  }();
  return table;
}

std::optional<ElementRun> base_elements(const BaseTable& table, std::uint32_t cp) {
  std::uint32_t slot = kNoSlot;
  if (cp < kPagedLimit) {
    // U+0041 is 65, so it uses index entry 65 / 64 = 1 and slot 65 % 64 = 1 of the page found
    // there.
    const std::uint16_t page = u16_at(table.bytes, kPageIndexOffset + 2 * std::size_t{cp / 64});
    if (page == kNoPage || page >= table.page_count) return std::nullopt;
    slot = u32_at(table.bytes, kHeadSize + std::size_t{page} * kPageSize + std::size_t{cp % 64} * 4);
  } else {
    // The range still to search is low up to but not including high. Entries are 8 bytes, the code
    // point and then its slot; when none matches, the slot stays kNoSlot.
    std::uint32_t low = 0;
    std::uint32_t high = table.high_count;
    while (low < high) {
      const std::uint32_t mid = low + (high - low) / 2;
      const std::uint32_t at_mid = u32_at(table.bytes, table.high_offset + std::size_t{mid} * 8);
      if (at_mid < cp) {
        low = mid + 1;
      } else if (at_mid > cp) {
        high = mid;
      } else {
        slot = u32_at(table.bytes, table.high_offset + std::size_t{mid} * 8 + 4);
        break;
      }
    }
  }
  // Validation saw every slot; the check stays so that a table assembled by
  // hand cannot lead a read astray either.
  if (slot == kNoSlot || !slot_fits(table, slot)) return std::nullopt;
  const auto* base = reinterpret_cast<const unsigned char*>(table.bytes.data());
  return ElementRun(base + table.element_offset + std::size_t{slot >> 5} * 8, slot & 31);
}

std::uint32_t fold_code_point(const FoldTable& table, std::uint32_t cp) {
  const auto* pairs = reinterpret_cast<const unsigned char*>(table.pairs.data());
  std::uint32_t low = 0;
  std::uint32_t high = table.count;
  while (low < high) {
    const std::uint32_t mid = low + (high - low) / 2;
    const std::uint32_t key = u32_at(pairs + std::size_t{mid} * 8);
    if (key < cp) {
      low = mid + 1;
    } else if (key > cp) {
      high = mid;
    } else {
      const std::uint32_t folded = u32_at(pairs + std::size_t{mid} * 8 + 4);
      // A surrogate or a value above U+10FFFF is not a valid code point to hand on, so the input
      // is returned in its place.
      const bool scalar = folded <= 0x10FFFF && (folded < 0xD800 || folded > 0xDFFF);
      return scalar ? folded : cp;
    }
  }
  return cp;
}

}  // namespace nilvo::farnesk
