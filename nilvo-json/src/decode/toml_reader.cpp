// The TOML reader: text into the document model in one pass. Tables that the
// document may still add to (the root, tables made by headers and dotted keys,
// arrays of tables) live in an arena of nodes, which remembers how each came
// to be, so the rules on defining and extending tables are checked where the
// text breaks them. A closed value (a scalar, a static array, a finished inline
// table) is a Document at once. Recursion follows only the nesting of values,
// which the depth bound stops at 127 levels; positions are byte offsets, turned
// into a line and a column only for the one error a read can give.

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {

namespace {

constexpr std::uint32_t kTomlNoNode = std::numeric_limits<std::uint32_t>::max();
constexpr std::string_view kTomlDepthMessage = "the document nests more than 127 levels deep";
constexpr std::string_view kTomlRangeMessage =
    "integer out of range (a signed 64-bit integer holds -9223372036854775808 to 9223372036854775807)";
// Tables up to this size look keys up by a scan; larger ones keep a hash index.
constexpr std::size_t kTomlScanMembers = 32;
// A longer offending line is shown as a window around the error.
constexpr std::size_t kTomlShownLine = 1000;

// Byte classes, from one table.
enum : std::uint8_t {
  kTomlBare = 1,      // may stand in a bare key
  kTomlBasic = 2,     // stands for itself in a basic string
  kTomlLiteral = 4,   // stands for itself in a literal string
  kTomlNumber = 8,    // may stand in the token of a number
};

constexpr std::array<std::uint8_t, 256> toml_byte_classes() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 128; ++c) {
    std::uint8_t k = 0;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (letter || digit || c == '_' || c == '-') k |= kTomlBare;
    const bool text = (c >= 0x20 && c != 0x7F) || c == '\t';
    if (text && c != '"' && c != '\\') k |= kTomlBasic;
    if (text && c != '\'') k |= kTomlLiteral;
    if (letter || digit || c == '_' || c == '-' || c == '+' || c == '.') k |= kTomlNumber;
    t[static_cast<std::size_t>(c)] = k;
  }
  return t;
}

constexpr std::array<std::uint8_t, 256> kTomlClasses = toml_byte_classes();

bool toml_is(char c, std::uint8_t cls) { return (kTomlClasses[static_cast<unsigned char>(c)] & cls) != 0; }

// How a table came to be, which decides what may define or extend it later.
enum class TomlOrigin : std::uint8_t {
  implicit,      // named on the way to a header's table; its own header may still define it
  header,        // defined by its header, or a table of an array of tables
  dotted,        // defined by dotted keys, which may extend it within the same section
  inline_table,  // an inline table being read
};

// A member of an open table holds a closed value, or stands for an open table
// or array of tables by its node number as an Unsigned, a kind the reader
// never gives a value; so the members are packed where they are.
using TomlMember = DocumentMember;

std::uint32_t toml_open_node(const TomlMember& member) {
  return member.value.is(DocumentKind::Unsigned) ? static_cast<std::uint32_t>(member.value.as_uint()) : kTomlNoNode;
}

// Kept small: a document holds about one node per table until the end.
struct TomlNode {
  // An array of tables holds its tables here, unnamed, in order.
  std::vector<TomlMember> members;
  std::uint32_t index = 0;    // past a few members, its probe table in `indexes_`; 0 for none
  std::uint32_t section = 0;  // the section whose dotted keys defined it
  std::uint32_t made_in = 0;  // the section that made it
  std::uint8_t depth = 1;     // the root is the first level
  TomlOrigin origin = TomlOrigin::header;
  bool array_of_tables = false;
};

struct TomlKeyPart {
  std::string name;
  const char* at = nullptr;
};

// A dotted key's parts; the vector is reused from statement to statement.
struct TomlKey {
  std::vector<TomlKeyPart> parts;
  std::size_t size = 0;
};

// A key part as it could be written back: bare when it can be, else quoted.
std::string toml_key_part_text(std::string_view name) {
  constexpr std::size_t kShown = 200;
  const bool bare = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return toml_is(c, kTomlBare); });
  if (bare && name.size() <= kShown) return std::string(name);
  std::string out = "\"";
  std::size_t shown = 0;
  for (std::size_t i = 0; i < name.size(); ++i, ++shown) {
    if (shown == kShown) {
      out += "…";
      break;
    }
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
      // A character's continuation bytes go with it.
      while (i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) out += name[++i];
    }
  }
  return out + "\"";
}

class TomlReader {
 public:
  TomlReader(std::string_view text, MemoryCharge& charge)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), charge_(charge) {}

  std::expected<Document, std::string> read() {
    nodes_.emplace_back();  // the root
    if (!document()) {
      if (refused_) return std::unexpected(document_memory_message(*refused_));
      return std::unexpected(error_text());
    }
    return build(0);
  }

 private:
  // ---------------------------------------------------------------- errors

  bool fail(const char* at, std::string_view message) {
    if (!failed_) {
      failed_ = true;
      error_at_ = at;
      error_message_ = std::string(message);
    }
    return false;
  }

  bool fail_control(const char* at, std::string_view where) {
    constexpr char kHex[] = "0123456789ABCDEF";
    const auto c = static_cast<unsigned char>(*at);
    if (c == '\r') return fail(at, "a carriage return must be followed by a line feed");
    std::string message = "control character U+00";
    message += kHex[c >> 4];
    message += kHex[c & 15];
    message += " is not allowed in ";
    message += where;
    return fail(at, message);
  }

  // "TOML parse error at line L, column C", the offending line, the message.
  std::string error_text() const {
    std::size_t line = 1;
    const char* line_start = begin_;
    for (const char* q = begin_; q < error_at_;) {
      const void* nl = std::memchr(q, '\n', static_cast<std::size_t>(error_at_ - q));
      if (nl == nullptr) break;
      q = static_cast<const char*>(nl) + 1;
      line_start = q;
      ++line;
    }
    std::size_t column = 1;
    for (const char* q = line_start; q < error_at_; ++q) {
      if ((static_cast<unsigned char>(*q) & 0xC0) != 0x80) ++column;
    }
    const char* line_end = static_cast<const char*>(std::memchr(line_start, '\n', static_cast<std::size_t>(end_ - line_start)));
    if (line_end == nullptr) line_end = end_;
    if (line_end > line_start && line_end[-1] == '\r') --line_end;
    return "TOML parse error at line " + std::to_string(line) + ", column " + std::to_string(column) + "\n" +
           shown_line(line_start, line_end) + "\n" + error_message_;
  }

  // The line as it can be printed: control characters as their pictures,
  // invalid UTF-8 as U+FFFD, a long line cut to a window around the error.
  std::string shown_line(const char* from, const char* to) const {
    std::string prefix;
    std::string suffix;
    if (static_cast<std::size_t>(to - from) > kTomlShownLine) {
      const char* at = std::clamp(error_at_, from, to);
      const char* lo = at - from > 400 ? at - 400 : from;
      const char* hi = to - at > 400 ? at + 400 : to;
      while (lo > from && (static_cast<unsigned char>(*lo) & 0xC0) == 0x80) --lo;
      while (hi < to && (static_cast<unsigned char>(*hi) & 0xC0) == 0x80) ++hi;
      if (lo > from) prefix = "…";
      if (hi < to) suffix = "…";
      from = lo;
      to = hi;
    }
    std::string raw;
    raw.reserve(static_cast<std::size_t>(to - from));
    for (const char* q = from; q < to; ++q) {
      const auto c = static_cast<unsigned char>(*q);
      if ((c < 0x20 && c != '\t') || c == 0x7F) {
        append_utf8(raw, c == 0x7F ? 0x2421 : 0x2400 + c);
      } else {
        raw += static_cast<char>(c);
      }
    }
    return prefix + decode_utf8_replacing(raw) + suffix;
  }

  std::string key_text(const TomlKey& key, std::size_t parts) const {
    std::string out;
    for (std::size_t i = 0; i < parts; ++i) {
      if (i != 0) out += '.';
      out += toml_key_part_text(key.parts[i].name);
    }
    return "`" + out + "`";
  }

  // ---------------------------------------------------------------- lines

  void skip_ws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t')) ++p_;
  }

  // A well-formed character at a byte of 0x80 or above; false at invalid UTF-8.
  bool step_utf8() {
    const auto* s = reinterpret_cast<const std::uint8_t*>(p_);
    const std::int32_t length = static_cast<std::int32_t>(std::min<std::ptrdiff_t>(end_ - p_, 4));
    std::int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) return fail(p_, "invalid UTF-8");
    p_ += i;
    return true;
  }

  // Before refusing the character at the cursor: invalid UTF-8 is the error
  // there, when it is invalid; the cursor stays.
  bool character_is_valid() {
    if (p_ == end_ || static_cast<unsigned char>(*p_) < 0x80) return true;
    const char* at = p_;
    const bool valid = step_utf8();
    p_ = at;
    return valid;
  }

  // From '#' to the end of its line, which stays unread.
  bool comment() {
    ++p_;
    while (p_ < end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '\n' || c == '\r') return true;
      if (c >= 0x80) {
        if (!step_utf8()) return false;
        continue;
      }
      if ((c < 0x20 && c != '\t') || c == 0x7F) return fail_control(p_, "a comment");
      ++p_;
    }
    return true;
  }

  // At a line break: LF or CRLF.
  bool newline() {
    if (*p_ == '\n') {
      ++p_;
      return true;
    }
    if (p_ + 1 < end_ && p_[1] == '\n') {
      p_ += 2;
      return true;
    }
    return fail(p_, "a carriage return must be followed by a line feed");
  }

  // White space and a comment up to the end of the line, then its break.
  bool end_of_line(std::string_view after) {
    skip_ws();
    if (p_ < end_ && *p_ == '#' && !comment()) return false;
    if (p_ == end_) return true;
    if (*p_ == '\n' || *p_ == '\r') return newline();
    if (!character_is_valid()) return false;
    return fail(p_, "expected the end of the line after " + std::string(after));
  }

  // Between the items of an array or an inline table: white space, comments, line breaks.
  bool skip_ws_comments_newlines() {
    while (p_ < end_) {
      const char c = *p_;
      if (c == ' ' || c == '\t') {
        ++p_;
      } else if (c == '\n' || c == '\r') {
        if (!newline()) return false;
      } else if (c == '#') {
        if (!comment()) return false;
      } else {
        break;
      }
    }
    return true;
  }

  // ---------------------------------------------------------------- the document

  bool document() {
    // The mark is dropped once before any reader sees the text; one here is a second.
    TomlKey& key = key_buffer(0);
    while (true) {
      skip_ws();
      if (p_ == end_) return true;
      const char c = *p_;
      if (c == '[') {
        if (!header(key) || !end_of_line("the table header")) return false;
      } else if (c == '#' || c == '\n' || c == '\r') {
        if (!end_of_line("a comment")) return false;
      } else {
        if (!keyval(section_, key) || !end_of_line("a value")) return false;
      }
    }
  }

  // The key buffer of a nesting level of inline tables; levels are bounded by the depth.
  TomlKey& key_buffer(std::size_t level) {
    while (keys_.size() <= level) keys_.emplace_back();
    return keys_[level];
  }

  // ---------------------------------------------------------------- keys

  bool simple_key(TomlKeyPart& part) {
    part.at = p_;
    part.name.clear();
    if (p_ < end_ && toml_is(*p_, kTomlBare)) {
      const char* start = p_;
      while (p_ < end_ && toml_is(*p_, kTomlBare)) ++p_;
      part.name.assign(start, p_);
      return true;
    }
    if (p_ < end_ && (*p_ == '"' || *p_ == '\'')) {
      if (end_ - p_ >= 3 && p_[1] == *p_ && p_[2] == *p_) return fail(p_, "a key cannot be a multi-line string");
      return one_line_string(part.name);
    }
    if (!character_is_valid()) return false;
    return fail(p_, "expected a key");
  }

  // A key of one or more parts joined by dots; white space after it is read.
  bool read_key(TomlKey& key) {
    key.size = 0;
    while (true) {
      if (key.size == key.parts.size()) key.parts.emplace_back();
      if (!simple_key(key.parts[key.size])) return false;
      ++key.size;
      skip_ws();
      if (p_ == end_ || *p_ != '.') return true;
      ++p_;
      skip_ws();
    }
  }

  // ---------------------------------------------------------------- tables

  std::uint32_t find_member(const TomlNode& node, std::string_view name) const {
    if (node.index == 0) {
      for (std::size_t i = 0; i < node.members.size(); ++i) {
        if (node.members[i].name == name) return static_cast<std::uint32_t>(i);
      }
      return kTomlNoNode;
    }
    const std::vector<std::uint32_t>& index = indexes_[node.index];
    const std::size_t mask = index.size() - 1;
    for (std::size_t slot = hash_(name) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t at = index[slot];
      if (at == 0) return kTomlNoNode;
      if (node.members[at - 1].name == name) return at - 1;
    }
  }

  void index_member(const TomlNode& node, std::vector<std::uint32_t>& index, std::uint32_t position) const {
    const std::size_t mask = index.size() - 1;
    std::size_t slot = hash_(node.members[position].name) & mask;
    while (index[slot] != 0) slot = (slot + 1) & mask;
    index[slot] = position + 1;
  }

  void add_member(TomlNode& node, std::string_view name, Document value, std::uint32_t child) {
    // A table trimmed at the end of its section grows by an eighth, not double,
    // when a later header adds a sub-table: it stays in the arena to the end.
    if (node.members.size() == node.members.capacity() && node.made_in != section_serial_) {
      node.members.reserve(node.members.size() + node.members.size() / 8 + 1);
    }
    if (child != kTomlNoNode) value = Document::unsigned_integer(child);
    node.members.push_back(TomlMember{DocumentText(name), std::move(value)});
    const std::size_t count = node.members.size();
    if (count <= kTomlScanMembers) return;
    if (node.index == 0) {
      node.index = static_cast<std::uint32_t>(indexes_.size());
      indexes_.emplace_back();
    }
    std::vector<std::uint32_t>& index = indexes_[node.index];
    if (index.size() < 2 * count) {
      std::size_t size = 64;
      while (size < 4 * count) size *= 2;
      index.assign(size, 0);
      for (std::size_t i = 0; i < count; ++i) index_member(node, index, static_cast<std::uint32_t>(i));
    } else {
      index_member(node, index, static_cast<std::uint32_t>(count - 1));
    }
  }

  // A new table or array of tables under `parent`; none past the depth bound.
  std::uint32_t add_node(std::uint32_t parent, const TomlKeyPart& part, TomlOrigin origin, bool array_of_tables) {
    const std::uint32_t depth = nodes_[parent].depth + 1;
    if (depth > kMaxDocumentDepth) {
      fail(part.at, kTomlDepthMessage);
      return kTomlNoNode;
    }
    const auto id = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
    nodes_.back().depth = static_cast<std::uint8_t>(depth);
    nodes_.back().made_in = section_serial_;
    nodes_.back().origin = origin;
    nodes_.back().section = section_serial_;
    nodes_.back().array_of_tables = array_of_tables;
    add_member(nodes_[parent], part.name, Document(), id);
    return id;
  }

  // A further table of an array of tables.
  std::uint32_t add_array_table(std::uint32_t array, const TomlKeyPart& part) {
    const std::uint32_t depth = nodes_[array].depth + 1;
    if (depth > kMaxDocumentDepth) {
      fail(part.at, kTomlDepthMessage);
      return kTomlNoNode;
    }
    const auto id = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
    nodes_.back().depth = static_cast<std::uint8_t>(depth);
    nodes_.back().made_in = section_serial_;
    nodes_.back().origin = TomlOrigin::header;
    nodes_[array].members.push_back(TomlMember{DocumentText(), Document::unsigned_integer(id)});
    return id;
  }

  // Why a closed value cannot take a table under it.
  bool fail_closed_value(const TomlMember& member, const TomlKey& key, std::size_t parts) {
    const TomlKeyPart& part = key.parts[parts - 1];
    if (member.value.is(DocumentKind::Array)) return fail(part.at, "cannot extend the static array " + key_text(key, parts));
    if (member.value.is(DocumentKind::Object)) return fail(part.at, "cannot extend the inline table " + key_text(key, parts));
    return fail(part.at, "key " + key_text(key, parts) + " is not a table");
  }

  // `[a.b]` or `[[a.b]]`: the section the lines below fill.
  bool header(TomlKey& key) {
    const bool array = end_ - p_ >= 2 && p_[1] == '[';
    p_ += array ? 2 : 1;
    skip_ws();
    if (!read_key(key)) return false;
    if (array) {
      if (end_ - p_ < 2 || p_[0] != ']' || p_[1] != ']') {
        return fail(p_, "expected `]]` to close the header of an array of tables");
      }
      p_ += 2;
    } else {
      if (p_ == end_ || *p_ != ']') return fail(p_, "expected `]` to close the table header");
      ++p_;
    }
    end_section();
    ++section_count_;
    section_serial_ = section_count_;
    std::uint32_t table = 0;
    for (std::size_t i = 0; i + 1 < key.size; ++i) {
      const std::uint32_t at = find_member(nodes_[table], key.parts[i].name);
      if (at == kTomlNoNode) {
        table = add_node(table, key.parts[i], TomlOrigin::implicit, false);
        if (table == kTomlNoNode) return false;
        continue;
      }
      const TomlMember& member = nodes_[table].members[at];
      const std::uint32_t open = toml_open_node(member);
      if (open == kTomlNoNode) return fail_closed_value(member, key, i + 1);
      const TomlNode& child = nodes_[open];
      table = child.array_of_tables ? toml_open_node(child.members.back()) : open;
    }
    const TomlKeyPart& last = key.parts[key.size - 1];
    const std::uint32_t at = find_member(nodes_[table], last.name);
    if (at == kTomlNoNode) {
      if (!array) {
        section_ = add_node(table, last, TomlOrigin::header, false);
        return section_ != kTomlNoNode;
      }
      const std::uint32_t list = add_node(table, last, TomlOrigin::header, true);
      if (list == kTomlNoNode) return false;
      section_ = add_array_table(list, last);
      return section_ != kTomlNoNode;
    }
    const TomlMember& member = nodes_[table].members[at];
    const std::uint32_t existing = toml_open_node(member);
    if (existing == kTomlNoNode) {
      if (array && member.value.is(DocumentKind::Array)) {
        return fail(last.at, "cannot extend the static array " + key_text(key, key.size));
      }
      return fail(last.at, "key " + key_text(key, key.size) + " already defined");
    }
    TomlNode& node = nodes_[existing];
    if (array) {
      if (!node.array_of_tables) {
        return fail(last.at, "table " + key_text(key, key.size) + " already defined, not as an array of tables");
      }
      section_ = add_array_table(existing, last);
      return section_ != kTomlNoNode;
    }
    if (node.array_of_tables) {
      return fail(last.at, "table " + key_text(key, key.size) + " already defined as an array of tables");
    }
    if (node.origin != TomlOrigin::implicit) {
      return fail(last.at, "table " + key_text(key, key.size) + " already defined");
    }
    node.origin = TomlOrigin::header;
    section_ = existing;
    return true;
  }

  // One part of a dotted key before the last: the table it names under `table`.
  std::uint32_t dotted_table(std::uint32_t table, const TomlKey& key, std::size_t i) {
    const TomlKeyPart& part = key.parts[i];
    const std::uint32_t at = find_member(nodes_[table], part.name);
    if (at == kTomlNoNode) return add_node(table, part, TomlOrigin::dotted, false);
    const TomlMember& member = nodes_[table].members[at];
    const std::uint32_t id = toml_open_node(member);
    if (id == kTomlNoNode) {
      fail_closed_value(member, key, i + 1);
      return kTomlNoNode;
    }
    TomlNode& node = nodes_[id];
    if (node.array_of_tables) {
      fail(part.at, "cannot extend the array of tables " + key_text(key, i + 1) + " with a dotted key");
      return kTomlNoNode;
    }
    if (node.origin == TomlOrigin::implicit) {
      node.origin = TomlOrigin::dotted;
      node.section = section_serial_;
      return id;
    }
    if (node.origin == TomlOrigin::dotted && node.section == section_serial_) return id;
    fail(part.at, "table " + key_text(key, i + 1) + " already defined");
    return kTomlNoNode;
  }

  // `key = value` into `table`.
  bool keyval(std::uint32_t table, TomlKey& key) {
    if (!read_key(key)) return false;
    if (p_ == end_ || *p_ != '=') {
      if (!character_is_valid()) return false;
      return fail(p_, "expected `=` after a key");
    }
    ++p_;
    skip_ws();
    for (std::size_t i = 0; i + 1 < key.size; ++i) {
      table = dotted_table(table, key, i);
      if (table == kTomlNoNode) return false;
    }
    TomlKeyPart& last = key.parts[key.size - 1];
    if (find_member(nodes_[table], last.name) != kTomlNoNode) {
      return fail(last.at, "duplicate key " + key_text(key, key.size));
    }
    Document item = value(nodes_[table].depth);
    if (failed_) return false;
    add_member(nodes_[table], last.name, std::move(item), kTomlNoNode);
    return true;
  }

  // ---------------------------------------------------------------- values

  // The values below answer an empty document when they fail, the error
  // recorded; callers look at `failed_`. Returned, not assigned, each is
  // built in its place.

  Document failure(const char* at, std::string_view message) {
    fail(at, message);
    return Document();
  }

  // A value held by a container at `depth`.
  Document value(std::uint32_t depth) {
    if (p_ == end_) return failure(p_, "expected a value");
    if ((++values_ & (document_charge_every - 1)) == 0 && !within_memory_budget()) return Document();
    const char c = *p_;
    switch (c) {
      case '"':
      case '\'': {
        std::string text;
        const bool multi = end_ - p_ >= 3 && p_[1] == c && p_[2] == c;
        if (!(multi ? multi_line_string(text) : one_line_string(text))) return Document();
        return Document::string(std::move(text));
      }
      case 't':
        return word("true") ? Document::boolean(true) : Document();
      case 'f':
        return word("false") ? Document::boolean(false) : Document();
      case '[':
        return array(depth + 1);
      case '{':
        return inline_table(depth + 1);
      default:
        break;
    }
    if (is_ascii_digit(static_cast<unsigned char>(c))) {
      if (digits_at(p_, 4) && end_ - p_ > 4 && p_[4] == '-') return date_time();
      if (digits_at(p_, 2) && end_ - p_ > 2 && p_[2] == ':') return local_time();
    }
    if (is_ascii_digit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == 'i' || c == 'n') return number();
    if (!character_is_valid()) return Document();
    return failure(p_, "expected a value");
  }

  bool word(std::string_view text) {
    const bool whole = static_cast<std::size_t>(end_ - p_) >= text.size() && std::memcmp(p_, text.data(), text.size()) == 0 &&
                       (end_ - p_ == static_cast<std::ptrdiff_t>(text.size()) || !toml_is(p_[text.size()], kTomlBare));
    if (!whole) return fail(p_, "expected a value");
    p_ += text.size();
    return true;
  }

  Document array(std::uint32_t depth) {
    const char* open = p_;
    if (depth > kMaxDocumentDepth) return failure(open, kTomlDepthMessage);
    ++p_;
    // Items of the open arrays share one stack; each array is packed once, at its size.
    const std::size_t start = items_.size();
    while (true) {
      if (!skip_ws_comments_newlines()) return Document();
      if (p_ == end_) return failure(open, "unclosed array: expected `]`");
      if (*p_ == ']') break;
      items_.push_back(value(depth));
      if (failed_ || !skip_ws_comments_newlines()) return Document();
      if (p_ == end_) return failure(open, "unclosed array: expected `]`");
      if (*p_ == ']') break;
      if (*p_ != ',') return failure(p_, "expected `,` or `]` after an item of the array");
      ++p_;
    }
    ++p_;
    Document array = Document::array(std::span<Document>(items_).subspan(start));
    items_.resize(start);
    return array;
  }

  Document inline_table(std::uint32_t depth) {
    const char* open = p_;
    if (depth > kMaxDocumentDepth) return failure(open, kTomlDepthMessage);
    ++p_;
    const auto id = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
    nodes_.back().depth = static_cast<std::uint8_t>(depth);
    nodes_.back().origin = TomlOrigin::inline_table;
    const std::uint32_t outer_serial = section_serial_;
    ++section_count_;
    section_serial_ = section_count_;
    nodes_.back().made_in = section_serial_;
    ++inline_level_;
    TomlKey& key = key_buffer(inline_level_);
    while (true) {
      if (!skip_ws_comments_newlines()) return Document();
      if (p_ == end_) return failure(open, "unclosed inline table: expected `}`");
      if (*p_ == '}') break;
      if (!keyval(id, key) || !skip_ws_comments_newlines()) return Document();
      if (p_ == end_) return failure(open, "unclosed inline table: expected `}`");
      if (*p_ == '}') break;
      if (*p_ != ',') return failure(p_, "expected `,` or `}` after a key/value pair of the inline table");
      ++p_;
    }
    ++p_;
    --inline_level_;
    section_serial_ = outer_serial;
    // Every node made since the table opened belongs to it.
    Document table = build(id);
    nodes_.resize(id);
    return table;
  }

  // ---------------------------------------------------------------- strings

  bool escape(std::string& out) {
    const char* at = p_;
    if (end_ - p_ < 2) return fail(at, "unterminated string");
    const char e = p_[1];
    p_ += 2;
    int digits = 0;
    switch (e) {
      case 'b': out += '\b'; return true;
      case 't': out += '\t'; return true;
      case 'n': out += '\n'; return true;
      case 'f': out += '\f'; return true;
      case 'r': out += '\r'; return true;
      case 'e': out += '\x1B'; return true;
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case 'x': digits = 2; break;
      case 'u': digits = 4; break;
      case 'U': digits = 8; break;
      default: {
        const auto c = static_cast<unsigned char>(e);
        if (c >= 0x21 && c < 0x7F) return fail(at, std::string("invalid escape `\\") + e + "`");
        return fail(at, "invalid escape: a backslash must be followed by an escape letter");
      }
    }
    if (end_ - p_ < digits) return fail(at, std::string("the escape `\\") + e + "` takes " + std::to_string(digits) + " hexadecimal digits");
    char32_t code = 0;
    for (int i = 0; i < digits; ++i) {
      const int v = ascii_hex_value(static_cast<unsigned char>(p_[i]));
      if (v < 0) return fail(at, std::string("the escape `\\") + e + "` takes " + std::to_string(digits) + " hexadecimal digits");
      code = code * 16 + static_cast<char32_t>(v);
    }
    p_ += digits;
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return fail(at, "the escape `" + std::string(at, p_) + "` names no Unicode scalar value");
    }
    append_utf8(out, code);
    return true;
  }

  // A character that ends a run in a string: UTF-8 is checked and copied, a
  // control character refused. False when the text is wrong there.
  bool string_byte(std::string& out) {
    const auto c = static_cast<unsigned char>(*p_);
    if (c >= 0x80) {
      const char* start = p_;
      if (!step_utf8()) return false;
      out.append(start, p_);
      return true;
    }
    return fail_control(p_, "a string");
  }

  // A one-line string at its opening quote: '"' reads escapes, '\'' does not.
  bool one_line_string(std::string& out) {
    const char* open = p_;
    const char quote = *p_++;
    const bool basic = quote == '"';
    while (true) {
      const char* run = p_;
      while (p_ < end_ && toml_is(*p_, basic ? kTomlBasic : kTomlLiteral)) ++p_;
      out.append(run, p_);
      if (p_ == end_) return fail(open, "unterminated string");
      const char c = *p_;
      if (c == quote) {
        ++p_;
        return true;
      }
      if (basic && c == '\\') {
        if (!escape(out)) return false;
        continue;
      }
      if (c == '\n' || (c == '\r' && end_ - p_ >= 2 && p_[1] == '\n')) return fail(open, "unterminated string");
      if (!string_byte(out)) return false;
    }
  }

  // After the opening delimiter of a multi-line string: a line break there is dropped.
  void skip_first_newline() {
    if (p_ < end_ && *p_ == '\n') {
      ++p_;
    } else if (end_ - p_ >= 2 && p_[0] == '\r' && p_[1] == '\n') {
      p_ += 2;
    }
  }

  // At a run of the closing quote in a multi-line string: true when the
  // string ends there (up to two quotes before the delimiter are content).
  bool closing_quotes(char quote, std::string& out) {
    std::size_t run = 0;
    while (p_ + run < end_ && p_[run] == quote) ++run;
    if (run < 3) {
      out.append(run, quote);
      p_ += run;
      return false;
    }
    const std::size_t content = std::min<std::size_t>(run - 3, 2);
    out.append(content, quote);
    p_ += content + 3;
    return true;
  }

  // A line break inside a multi-line string, kept as written.
  bool string_newline(std::string& out) {
    const char* start = p_;
    if (!newline()) return false;
    out.append(start, p_);
    return true;
  }

  // A multi-line string at its opening quotes: '"""' reads escapes and line-ending
  // backslashes, "'''" does not.
  bool multi_line_string(std::string& out) {
    const char* open = p_;
    const char quote = *p_;
    const bool basic = quote == '"';
    p_ += 3;
    skip_first_newline();
    while (true) {
      const char* run = p_;
      while (p_ < end_ && (toml_is(*p_, basic ? kTomlBasic : kTomlLiteral) || *p_ == '\n')) ++p_;
      out.append(run, p_);
      if (p_ == end_) return fail(open, "unterminated multi-line string");
      const char c = *p_;
      if (c == quote) {
        if (closing_quotes(quote, out)) return true;
      } else if (basic && c == '\\') {
        if (!line_ending_backslash() && (failed_ || !escape(out))) return false;
      } else if (c == '\r') {
        if (!string_newline(out)) return false;
      } else if (!string_byte(out)) {
        return false;
      }
    }
  }

  // A backslash that ends its line (white space may follow it) joins the
  // next non-blank text; false when this backslash starts an escape instead.
  bool line_ending_backslash() {
    const char* q = p_ + 1;
    while (q < end_ && (*q == ' ' || *q == '\t')) ++q;
    if (q == end_ || (*q != '\n' && *q != '\r')) {
      if (q != p_ + 1) return fail(p_, "a backslash followed by white space must end its line");
      return false;
    }
    p_ = q;
    while (p_ < end_) {
      if (*p_ == ' ' || *p_ == '\t') {
        ++p_;
      } else if (*p_ == '\n' || *p_ == '\r') {
        if (!newline()) return false;
      } else {
        break;
      }
    }
    return true;
  }


  // ---------------------------------------------------------------- numbers

  bool digits_at(const char* at, std::ptrdiff_t count) const {
    if (end_ - at < count) return false;
    for (std::ptrdiff_t i = 0; i < count; ++i) {
      if (!is_ascii_digit(static_cast<unsigned char>(at[i]))) return false;
    }
    return true;
  }

  // Digits of `base` with single underscores between them, from `i` of the
  // token at `start`; the index past them, or none (and the error) when wrong.
  std::optional<std::size_t> digit_run(std::string_view token, std::size_t i, int base, const char* start) {
    auto is_digit = [base](char c) {
      const int v = ascii_hex_value(static_cast<unsigned char>(c));
      return v >= 0 && v < base;
    };
    if (i >= token.size() || !is_digit(token[i])) {
      const bool underscore = i < token.size() && token[i] == '_';
      fail(start + std::min(i, token.size()), underscore ? "`_` must stand between two digits" : "expected a digit");
      return std::nullopt;
    }
    while (i < token.size()) {
      if (is_digit(token[i])) {
        ++i;
      } else if (token[i] == '_') {
        if (i + 1 >= token.size() || !is_digit(token[i + 1])) {
          fail(start + i, "`_` must stand between two digits");
          return std::nullopt;
        }
        ++i;
      } else {
        break;
      }
    }
    return i;
  }

  // The value of digits with underscores; false (and the error) past the limit.
  bool accumulate(std::string_view digits, int base, std::uint64_t limit, const char* start, std::uint64_t& out) {
    std::uint64_t n = 0;
    for (char c : digits) {
      if (c == '_') continue;
      const auto d = static_cast<std::uint64_t>(ascii_hex_value(static_cast<unsigned char>(c)));
      if (n > (limit - d) / static_cast<std::uint64_t>(base)) return fail(start, kTomlRangeMessage);
      n = n * static_cast<std::uint64_t>(base) + d;
    }
    out = n;
    return true;
  }

  Document number() {
    const char* start = p_;
    while (p_ < end_ && toml_is(*p_, kTomlNumber)) ++p_;
    const std::string_view token(start, static_cast<std::size_t>(p_ - start));
    // The common case first: a short decimal integer without separators.
    if (token.size() <= 18 && (token.size() == 1 || token[0] != '0')) {
      std::int64_t n = 0;
      std::size_t k = 0;
      while (k < token.size() && is_ascii_digit(static_cast<unsigned char>(token[k]))) n = n * 10 + (token[k++] - '0');
      if (k == token.size() && k != 0) return Document::integer(n);
    }
    std::size_t i = 0;
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
      negative = token[0] == '-';
      i = 1;
    }
    const std::string_view body = token.substr(i);
    if (body == "inf" || body == "nan") return Document::null();  // no infinite or NaN numbers in the model
    if (body.empty() || !is_ascii_digit(static_cast<unsigned char>(body[0]))) return failure(start, "expected a value");
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (body.size() >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) {
      if (i != 0) return failure(start, "only a decimal integer may have a sign");
      const int base = body[1] == 'x' ? 16 : body[1] == 'o' ? 8 : 2;
      const std::optional<std::size_t> end = digit_run(token, 2, base, start);
      if (!end) return Document();
      if (*end != token.size()) return failure(start + *end, "invalid digit in the integer");
      std::uint64_t n = 0;
      if (!accumulate(token.substr(2), base, kMax, start, n)) return Document();
      return Document::integer(static_cast<std::int64_t>(n));
    }
    if (body.size() >= 2 && body[0] == '0' && (is_ascii_digit(static_cast<unsigned char>(body[1])) || body[1] == '_')) {
      return failure(start + i, "leading zeros are not allowed in a number");
    }
    const std::optional<std::size_t> integral = digit_run(token, i, 10, start);
    if (!integral) return Document();
    std::size_t at = *integral;
    bool is_float = false;
    if (at < token.size() && token[at] == '.') {
      const std::optional<std::size_t> fraction = digit_run(token, at + 1, 10, start);
      if (!fraction) return Document();
      at = *fraction;
      is_float = true;
    }
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
      std::size_t e = at + 1;
      if (e < token.size() && (token[e] == '+' || token[e] == '-')) ++e;
      const std::optional<std::size_t> exponent = digit_run(token, e, 10, start);
      if (!exponent) return Document();
      at = *exponent;
      is_float = true;
    }
    if (at != token.size()) return failure(start + at, "invalid number");
    if (is_float) return real(token.substr(i), negative);
    std::uint64_t n = 0;
    if (!accumulate(token.substr(i), 10, kMax + (negative ? 1 : 0), start, n)) return Document();
    return Document::integer(negative ? static_cast<std::int64_t>(0 - n) : static_cast<std::int64_t>(n));
  }

  // A float of a checked token without its sign, correctly rounded; past the
  // double range it is infinite (null in the model) or zero.
  Document real(std::string_view digits, bool negative) {
    buffer_.clear();
    for (char c : digits) {
      if (c != '_') buffer_ += c;
    }
    double x = 0;
    const auto [end, ec] = std::from_chars(buffer_.data(), buffer_.data() + buffer_.size(), x);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
      if (!toml_underflows(buffer_)) return Document::null();
      x = 0;
    }
    if (!std::isfinite(x)) return Document::null();
    return Document::real(negative ? -x : x);
  }

  // Whether a number out of the double range is small rather than large: the
  // power of ten of its first significant digit is negative.
  static bool toml_underflows(std::string_view digits) {
    const std::size_t mark = digits.find_first_of("eE");
    const std::string_view mantissa = digits.substr(0, mark);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    std::int64_t power = 0;
    bool found = false;
    for (std::size_t k = 0; k < mantissa.size(); ++k) {
      if (mantissa[k] == '.' || mantissa[k] == '0') continue;
      power = k < point ? static_cast<std::int64_t>(point - k - 1) : -static_cast<std::int64_t>(k - point);
      found = true;
      break;
    }
    if (!found) return true;
    std::int64_t exponent = 0;
    if (mark != std::string_view::npos) {
      std::size_t k = mark + 1;
      const bool minus = k < digits.size() && digits[k] == '-';
      if (k < digits.size() && (digits[k] == '-' || digits[k] == '+')) ++k;
      for (; k < digits.size(); ++k) exponent = std::min<std::int64_t>(exponent * 10 + (digits[k] - '0'), 1'000'000'000);
      if (minus) exponent = -exponent;
    }
    return power + exponent < 0;
  }

  // ---------------------------------------------------------------- dates and times

  // Two digits at `at` as a number no greater than `max`; -1 otherwise.
  int two_digits(const char* at, int max) const {
    if (!digits_at(at, 2)) return -1;
    const int v = (at[0] - '0') * 10 + (at[1] - '0');
    return v <= max ? v : -1;
  }

  // "HH:MM", optionally ":SS" and a fraction, appended to `text` with the
  // seconds written out when the document left them away.
  bool time_of_day(std::string& text) {
    const char* start = p_;
    if (two_digits(p_, 23) < 0 || end_ - p_ < 5 || p_[2] != ':' || two_digits(p_ + 3, 59) < 0) {
      return fail(start, "invalid time: expected HH:MM with an hour up to 23 and minutes up to 59");
    }
    p_ += 5;
    if (p_ < end_ && *p_ == ':') {
      if (two_digits(p_ + 1, 60) < 0) return fail(start, "invalid time: seconds must be two digits up to 60");
      p_ += 3;
      if (p_ < end_ && *p_ == '.') {
        if (!digits_at(p_ + 1, 1)) return fail(p_, "expected digits after the decimal point of the seconds");
        ++p_;
        while (p_ < end_ && is_ascii_digit(static_cast<unsigned char>(*p_))) ++p_;
      }
      text.append(start, p_);
    } else {
      text.append(start, p_);
      text += ":00";
    }
    return true;
  }

  Document local_time() {
    std::string text;
    if (!time_of_day(text)) return Document();
    return Document::date_time(std::move(text));
  }

  Document date_time() {
    const char* start = p_;
    const int month = end_ - p_ >= 10 && p_[4] == '-' && p_[7] == '-' ? two_digits(p_ + 5, 12) : -1;
    const int day = month > 0 ? two_digits(p_ + 8, 31) : -1;
    const std::int64_t year = (p_[0] - '0') * 1000 + (p_[1] - '0') * 100 + (p_[2] - '0') * 10 + (p_[3] - '0');
    if (month < 1 || day < 1 || static_cast<std::uint32_t>(day) > days_in_month(year, static_cast<std::uint32_t>(month))) {
      return failure(start, "invalid date: expected YYYY-MM-DD naming a day of the calendar");
    }
    p_ += 10;
    std::string text(start, p_);
    const bool time = p_ < end_ && (*p_ == 'T' || *p_ == 't' || (*p_ == ' ' && digits_at(p_ + 1, 2) && end_ - p_ > 3 && p_[3] == ':'));
    if (!time) return Document::date_time(std::move(text));
    text += *p_++;
    if (!time_of_day(text)) return Document();
    if (p_ < end_ && (*p_ == 'Z' || *p_ == 'z')) {
      text += *p_++;
    } else if (p_ < end_ && (*p_ == '+' || *p_ == '-')) {
      if (two_digits(p_ + 1, 23) < 0 || end_ - p_ < 6 || p_[3] != ':' || two_digits(p_ + 4, 59) < 0) {
        return failure(p_, "invalid offset: expected +HH:MM or -HH:MM");
      }
      text.append(p_, 6);
      p_ += 6;
    }
    return Document::date_time(std::move(text));
  }

  // ---------------------------------------------------------------- the result

  // The document of a node and of the nodes under it; their members are moved out.
  // A node's members are packed where they stand, each open node among them
  // replaced by its document first; the arena shrinks while the document grows.
  Document build(std::uint32_t id) {
    if (nodes_[id].array_of_tables) {
      const std::size_t start = items_.size();
      for (std::size_t i = 0; i < nodes_[id].members.size(); ++i) {
        items_.push_back(build(toml_open_node(nodes_[id].members[i])));
      }
      std::vector<TomlMember>().swap(nodes_[id].members);
      Document array = Document::array(std::span<Document>(items_).subspan(start));
      items_.resize(start);
      return array;
    }
    // `build` changes only the nodes under this one, and the deque keeps places.
    std::vector<TomlMember>& members = nodes_[id].members;
    for (TomlMember& member : members) {
      const std::uint32_t open = toml_open_node(member);
      if (open != kTomlNoNode) member.value = build(open);
    }
    Document object = Document::object(std::span<TomlMember>(members));
    std::vector<TomlMember>().swap(members);
    if (nodes_[id].index != 0) std::vector<std::uint32_t>().swap(indexes_[nodes_[id].index]);
    return object;
  }

  // The tables a section made are complete but for later sub-tables: their
  // members are trimmed to size, as they stay in the arena to the end.
  void end_section() {
    nodes_[section_].members.shrink_to_fit();
    for (std::size_t i = section_first_node_; i < nodes_.size(); ++i) nodes_[i].members.shrink_to_fit();
    section_first_node_ = nodes_.size();
  }

  // What the document holds so far, by its values and the text read for them,
  // settled with the reading's budget; past it the reading fails with its message.
  bool within_memory_budget() {
    charge_.settle(values_ * document_held_per_node + static_cast<std::uint64_t>(p_ - begin_));
    if (const auto bound = memory_budget_passed()) {
      refused_ = bound;
      return fail(p_, document_memory_message(*bound));
    }
    return true;
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  MemoryCharge& charge_;
  std::uint64_t values_ = 0;
  std::optional<std::uint64_t> refused_;  // the budget's bound, once the document passed it

  bool failed_ = false;
  const char* error_at_ = nullptr;
  std::string error_message_;

  std::deque<TomlNode> nodes_;  // a deque: no spare half while it grows
  std::vector<std::vector<std::uint32_t>> indexes_{1};
  std::vector<Document> items_;            // the items of the open arrays
  std::size_t section_first_node_ = 0;
  std::uint32_t section_ = 0;         // the table the key/value lines fill
  std::uint32_t section_serial_ = 0;  // which section (header or inline table) is being read
  std::uint32_t section_count_ = 0;
  std::size_t inline_level_ = 0;
  std::deque<TomlKey> keys_;
  std::string buffer_;
  KeyedTextHash hash_;
};

}  // namespace

std::expected<Document, std::string> read_toml_document_reporting(std::string_view text, MemoryCharge* charge) {
  MemoryCharge own;
  return TomlReader(text, charge != nullptr ? *charge : own).read();
}

}  // namespace nilvo
