/*
 * Cuts UTF-8 text into tokens, words, lines, split pieces and sentences, writes a value tree as
 * markup, and compiles patterns through a cache. The cutters walk by code point or by boundary
 * segment and return either owned values or views into the caller's text. The markup writer keeps
 * its pending work on an explicit stack, and element names from data pass the name check first.
 * The pattern functions share one cache per thread, which also stores why a pattern was refused.
 */
#include "nilvo-engine/src/exec/text/text.hpp"

#include "nilvo-time/src/text/text.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/serialize/serialize.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <re2/re2.h>
#include <unicode/utf8.h>

#include <functional>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

// Pieces of a text.

namespace {

// True for an empty segment. The loop has no step of its own because next_code_point moves the
// position on.
bool all_white_space(std::string_view segment) noexcept {
  for (std::size_t at = 0; at < segment.size();)
    if (!is_white_space(next_code_point(segment, at))) return false;
  return true;
}

Value text_value(std::string_view piece) { return Value::text(std::string(piece)); }

}  // namespace

// One letter anywhere decides "word" at once, while a digit only counts if no letter follows:
// "3rd" is a word, "42" a number, and "--" or an empty segment punct.
std::string_view token_class(std::string_view segment) noexcept {
  bool digit = false;
  for (std::size_t at = 0; at < segment.size();) {
    const char32_t c = next_code_point(segment, at);
    if (is_query_letter(c)) return "word";
    digit = digit || is_query_digit(c);
  }
  return digit ? "number" : "punct";
}

// White space segments are dropped before classing, as they would otherwise come out as "punct".
// An empty wanted class keeps every other token.
std::vector<Value> collect_tokens(std::string_view text, std::string_view wanted_class) {
  std::vector<Value> tokens;
  for (std::string_view segment : word_boundary_segments(text)) {
    if (all_white_space(segment)) continue;
    if (!wanted_class.empty() && token_class(segment) != wanted_class) continue;
    tokens.push_back(text_value(segment));
  }
  return tokens;
}

// The slices point into the given text, which must outlive them. In " ab c" the word starts at 1
// and the space at 3 closes it as "ab"; "c" has no space after it and is added after the loop.
std::vector<std::string_view> collect_word_slices(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  bool in_word = false;
  for (std::size_t at = 0; at < text.size();) {
    // Saved before decoding moves the position, so a slice starts at its first code point and ends
    // before the space.
    const std::size_t here = at;
    const bool space = is_white_space(next_code_point(text, at));
    if (space && in_word) words.push_back(text.substr(start, here - start));
    if (!space && !in_word) start = here;
    in_word = !space;
  }
  if (in_word) words.push_back(text.substr(start));
  return words;
}

std::vector<Value> collect_words(std::string_view text) {
  std::vector<Value> words;
  for (std::string_view word : collect_word_slices(text)) words.push_back(text_value(word));
  return words;
}

// A feed ends a line and opens none after it: "a\r\n\nb" gives "a", "" and "b", and "a\n" gives
// only "a". A carriage return is dropped only directly before a feed, so one at the end of the
// text stays.
std::vector<Value> collect_lines(std::string_view text) {
  std::vector<Value> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) {
      lines.push_back(text_value(text.substr(start)));
      break;
    }
    std::size_t end = feed;
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text_value(text.substr(start, end - start)));
    start = feed + 1;
  }
  return lines;
}

// Agrees with the number of lines collect_lines returns: "a\nb" has one feed plus an open last
// line, so 2; "a\n" has 1 and the empty text 0.
std::size_t line_count(std::string_view text) noexcept {
  std::size_t count = 0;
  for (char c : text) count += c == '\n' ? 1 : 0;
  if (!text.empty() && text.back() != '\n') ++count;
  return count;
}

std::vector<Value> collect_split_pieces(std::string_view text, std::string_view separator) {
  std::vector<Value> pieces;
  // An empty separator splits around every code point, ends included: "ab" gives "", "a", "b", "".
  // It needs its own branch, since the search below would find it at the same place forever.
  if (separator.empty()) {
    pieces.push_back(Value::text(""));
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t length = code_point_length(text, at);
      pieces.push_back(text_value(text.substr(at, length)));
      at += length;
    }
    pieces.push_back(Value::text(""));
    return pieces;
  }
  std::size_t start = 0;
  for (std::size_t found = text.find(separator); found != std::string_view::npos;
       found = text.find(separator, start)) {
    pieces.push_back(text_value(text.substr(start, found - start)));
    start = found + separator.size();
  }
  // The rest is added even when empty, so n separators always give n + 1 pieces: "a,,b," on ","
  // gives "a", "", "b", "".
  pieces.push_back(text_value(text.substr(start)));
  return pieces;
}

// Segments without a letter or digit are dropped, not joined to a neighbour. The kept ones are
// untrimmed views into the text.
std::vector<std::string_view> collect_sentences(std::string_view text) {
  std::vector<std::string_view> sentences;
  for (std::string_view segment : sentence_boundary_segments(text)) {
    bool counted = false;
    for (std::size_t at = 0; at < segment.size() && !counted;) {
      const char32_t c = next_code_point(segment, at);
      counted = is_query_letter(c) || is_query_digit(c);
    }
    if (counted) sentences.push_back(segment);
  }
  return sentences;
}

std::vector<std::int64_t> vowel_positions(std::u32string_view text, std::int64_t first, std::u32string_view vowels) {
  std::vector<std::int64_t> positions;
  std::int64_t position = first;
  for (char32_t c : text) {
    // Lowercasing can turn one character into several; the break below still records its position
    // once. With first = 1 and vowels "ae", "Abe" gives 1 and 3.
    const std::u32string lowered = lowercase_mapping(c);
    for (char32_t l : lowered) {
      if (vowels.find(l) != std::u32string_view::npos) {
        positions.push_back(position);
        break;
      }
    }
    // A text longer than the range stops counting at its end rather than wrapping.
    if (position < std::numeric_limits<std::int64_t>::max()) ++position;
  }
  return positions;
}

// Moves U+30A1 to U+30F6 down onto the hiragana block, so U+30AB becomes U+304B. Characters
// outside that range, the long vowel mark U+30FC among them, stay, and the length does not change.
std::u32string fold_katakana(std::u32string_view text) {
  std::u32string folded(text);
  for (char32_t& c : folded)
    if (c >= 0x30A1 && c <= 0x30F6) c -= 0x60;
  return folded;
}

// Element names.

bool is_xml_element_name(std::string_view label) noexcept {
  // Checked before the cast, since U8_NEXT works on int32_t positions.
  if (label.empty() || label.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(label.data());
  const auto length = static_cast<std::int32_t>(label.size());
  std::int32_t at = 0;
  bool first = true;
  while (at < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c < 0) return false;  // an invalid sequence names nothing
    const auto cp = static_cast<char32_t>(c);
    bool ok = cp == U'_' || is_query_letter(cp);
    if (!first) ok = ok || is_query_digit(cp) || cp == U'-' || cp == U'.' || cp == U':';
    if (!ok) return false;
    first = false;
  }
  return true;
}

std::string xml_element_name(std::string_view label) {
  return is_xml_element_name(label) ? std::string(label) : std::string("item");
}

// Values as markup.

namespace {

// One step of the markup walk: a value to write under a name, or a closing
// tag (or a record's text) to append once the steps pushed after it are done.
struct MarkupStep {
  // Borrowed from the tree being written, which must stay unchanged during the walk.
  const Value* value = nullptr;  // null: append `text` as it stands
  std::string text;              // the element name, or the text to append
};

void append_escaped_display(const Value& value, std::string& out) {
  std::string shown;
  display_value(value, shown);
  out += escape_html_text(shown);
}

}  // namespace

// The stack replaces recursion, so deep nesting uses heap and not call stack. The given name is
// written as it stands; only names taken from fields are checked here.
std::string render_value_as_xml(const Value& value, std::string_view name) {
  std::string out;
  std::vector<MarkupStep> steps;
  steps.push_back(MarkupStep{&value, std::string(name)});
  while (!steps.empty()) {
    // Moved out before the pop, because later pushes may reallocate the stack.
    MarkupStep step = std::move(steps.back());
    steps.pop_back();
    if (step.value == nullptr) {
      out += step.text;
      continue;
    }
    const Value& current = *step.value;
    if (current.is(ValueTag::List)) {
      const List& items = current.as_list();
      // Pushed backwards so that the first item is popped first. Each item takes the list's own
      // name, so a list of two under "n" gives two sibling n elements and an empty list writes
      // nothing.
      for (std::size_t i = items.size(); i-- > 0;) steps.push_back(MarkupStep{&items[i], step.text});
      continue;
    }
    if (!current.is(ValueTag::Record)) {
      out += '<';
      out += step.text;
      out += '>';
      append_escaped_display(current, out);
      out += "</";
      out += step.text;
      out += '>';
      continue;
    }
    const Fields& fields = current.as_record();
    out += '<';
    out += step.text;
    // The steps after the start tag, in reverse: the closing tag goes first.
    std::vector<MarkupStep> content;
    content.push_back(MarkupStep{nullptr, "</" + step.text + ">"});
    for (std::size_t i = fields.size(); i-- > 0;) {
      const Field& field = fields[i];
      if (field.name == "#text") {
        std::string text;
        append_escaped_display(field.value, text);
        content.push_back(MarkupStep{nullptr, std::move(text)});
      } else if (!field.name.starts_with('@')) {
        // The value is walked later under its field name, so a list in a field repeats that name.
        content.push_back(MarkupStep{&field.value, xml_element_name(field.name)});
      } else if (!is_xml_element_name(std::string_view(field.name).substr(1))) {
        // An attribute name from data is written only when it is a name, so
        // a field cannot smuggle markup into the start tag.
        content.push_back(MarkupStep{&field.value, "item"});
      }
    }
    // Attributes are written now, while the start tag is open; children wait on the stack. The
    // test mirrors the one above, so each field is written in exactly one place. A bare "@" leaves
    // an empty name and becomes an "item" child.
    for (const Field& field : fields) {
      if (!field.name.starts_with('@') || !is_xml_element_name(std::string_view(field.name).substr(1))) continue;
      out += ' ';
      // Appends from index 1 to the end, leaving out the "@".
      out.append(field.name, 1);
      out += "=\"";
      append_escaped_display(field.value, out);
      out += '"';
    }
    out += '>';
    // Moved in the same order, which leaves the first child on top and the closing tag beneath all
    // of them.
    for (MarkupStep& later : content) steps.push_back(std::move(later));
  }
  return out;
}

// Compiled patterns.

namespace {

struct CachedPattern {
  RegexHandle regex;    // null when the pattern does not compile
  std::string refusal;  // then the message that says why
};

struct RegexCache {
  std::unordered_map<std::string, CachedPattern, KeyedTextHash, std::equal_to<>> patterns;
  // Counts every miss, failures included, and survives the emptying of the map, so a pattern
  // compiled again counts again.
  std::uint64_t compiled = 0;
};

RegexCache& regex_cache() {
  thread_local RegexCache cache;
  return cache;
}

CachedPattern compile(std::string_view pattern) {
  RE2::Options options;
  options.set_log_errors(false);
  auto re = std::make_shared<const RE2>(pattern, options);
  if (re->ok()) return CachedPattern{std::move(re), {}};
  // Takes RE2's own error text when regex_fault has nothing to give.
  return CachedPattern{nullptr, regex_refusal(pattern, regex_fault(pattern).value_or(re->error()))};
}

// The reference lasts until a miss on a full cache empties the map, so take what is needed before
// asking for another pattern. Growth of the map alone does not move its entries.
const CachedPattern& cached_pattern(std::string_view pattern) {
  RegexCache& cache = regex_cache();
  auto it = cache.patterns.find(pattern);
  if (it != cache.patterns.end()) return it->second;
  // Emptied before the insert, so the new entry survives and the size never passes the limit.
  if (cache.patterns.size() >= regex_cache_limit) cache.patterns.clear();
  CachedPattern compiled = compile(pattern);
  ++cache.compiled;
  return cache.patterns.emplace(std::string(pattern), std::move(compiled)).first->second;
}

}  // namespace

// Returns a copy of the handle, which keeps the pattern alive after the cache is emptied. A
// refusal shows only as null.
RegexHandle cached_regex(std::string_view pattern) { return cached_pattern(pattern).regex; }

RegexHandle reported_regex(std::string_view pattern) {
  const CachedPattern& cached = cached_pattern(pattern);
  // Runs on every call, so a refusal found in the cache is recorded again and not just when first
  // compiled.
  if (!cached.regex) record_source_error(cached.refusal);
  return cached.regex;
}

std::uint64_t regex_compile_count() noexcept { return regex_cache().compiled; }

}  // namespace nilvo
