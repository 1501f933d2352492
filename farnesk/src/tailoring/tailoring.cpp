/*
 * Reads tailorings in two formats, a line-based text and a JSON object, into plain structures. For
 * text, parse_text_tailoring splits the lines and hands them to a TextReader, which gathers
 * directives and buckets and remembers where each code point was first seen. For JSON, read_json
 * takes the members in a fixed order, each through its own reader. Both stop at the first fault
 * and return only that, so a half-filled result does not get out. Limits on size and counts are
 * enforced along the way.
 */
#include "farnesk/src/tailoring/tailoring.hpp"

#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <unordered_map>
#include <utility>

namespace nilvo::farnesk {

namespace {

// Returns a view into the text, empty when it is all white space; white space between words stays.
std::string_view trim_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t at = start;
    if (!is_query_space(next_code_point(text, at))) break;
    start = at;
  }
  // Code points are decoded forwards, so the tail is found by one pass that remembers where the
  // last one that is not white space ended.
  std::size_t end = start;
  for (std::size_t at = start; at < text.size();) {
    if (!is_query_space(next_code_point(text, at))) end = at;
  }
  return text.substr(start, end - start);
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view word : white_space_words(text)) out.emplace_back(word);
  return out;
}

std::string limit_message(std::string_view what) { return std::string(what); }

// ---------------------------------------------------------------- text format

struct TextReader {
  TextTailoring out;
  // Spans all buckets, so a code point may occur once in the whole tailoring; the stored line goes
  // into the duplicate error.
  std::unordered_map<char32_t, std::uint64_t> first_line;

  // Takes the text after "#!". " reorder Grek Latn" splits into the name "reorder" and the value
  // "Grek Latn". A directive given again replaces the earlier value, and a bare "#!" has an empty
  // name and is refused as unknown.
  std::optional<TailoringError> directive(std::uint64_t line, std::string_view rest) {
    rest = trim_white_space(rest);
    std::size_t name_end = 0;
    while (name_end < rest.size()) {
      std::size_t at = name_end;
      if (is_query_space(next_code_point(rest, at))) break;
      name_end = at;
    }
    const std::string_view name = rest.substr(0, name_end);
    const std::string_view value = trim_white_space(rest.substr(name_end));
    if (name == "locale") {
      out.locale = std::string(value);
    } else if (name == "aliases") {
      out.aliases = words_of(value);
    } else if (name == "tier") {
      const std::optional<Tier> tier = tier_from_word(value);
      // A wrong tier word is reported as an unknown directive whose name includes the word.
      if (!tier) return TailoringError::unknown_directive(line, "tier " + std::string(value));
      out.tier = tier;
    } else if (name == "reorder") {
      out.reorder = words_of(value);
    } else if (name != "cldr" && name != "gen") {
      return TailoringError::unknown_directive(line, std::string(name));
    }
    return std::nullopt;
  }

  // Each code point that is not white space is an entry of its own, so "ab c" and "a b c" give the
  // same bucket; a letter followed by a combining mark gives two entries.
  std::optional<TailoringError> bucket(std::uint64_t line, std::string_view text) {
    std::vector<char32_t> entries;
    for (std::size_t at = 0; at < text.size();) {
      const char32_t c = next_code_point(text, at);
      if (is_query_space(c)) continue;
      // Tested before the entry is added, so a bucket of exactly the limit passes and the next
      // code point fails.
      if (entries.size() == kMaxBucketCodePoints)
        return TailoringError::malformed(limit_message("bucket line over 4096 code points"));
      // try_emplace leaves an existing entry alone, so seen->second is still the first line. A
      // repeat inside the same line is caught too.
      const auto [seen, fresh] = first_line.try_emplace(c, line);
      if (!fresh) return TailoringError::duplicate(line, c, seen->second);
      entries.push_back(c);
    }
    if (entries.empty()) return TailoringError::empty_bucket(line);
    if (out.buckets.size() == kMaxBuckets) return TailoringError::malformed(limit_message("more than 65536 buckets"));
    out.buckets.push_back(std::move(entries));
    return std::nullopt;
  }
};

// ---------------------------------------------------------------- JSON format

const Document* member(const Document& object, std::string_view name) {
  for (const DocumentMember& m : object.as_object())
    if (m.name == name) return &m.value;
  return nullptr;
}

// The code point of a string of exactly one code point.
std::optional<char32_t> single_code_point(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t at = 0;
  const char32_t c = next_code_point(text, at);
  // The position must have reached the end: a precomposed "é" passes although it takes two bytes,
  // while "e" with a combining accent leaves bytes over and gives none.
  if (at != text.size()) return std::nullopt;
  return c;
}

// Accepts null, so the result of item or member can be passed straight in; an absent value, a
// wrong kind and a longer string all give none.
std::optional<char32_t> single_code_point(const Document* d) {
  if (d == nullptr || !d->is(DocumentKind::String)) return std::nullopt;
  return single_code_point(d->as_string());
}

const Document* item(const Document& array, std::size_t i) {
  const DocumentItems items = array.as_array();
  return i < items.size() ? &items[i] : nullptr;
}

using Fault = std::optional<std::string>;

// A Fault with text is the failure and none is success, so "if (Fault f = ...)" tests for an
// error.
Fault not_a_string(std::string_view what) { return std::string(what) + " is not a string"; }

Fault read_strings(const Document* d, std::vector<std::string>& out, std::string_view not_array,
                   std::string_view element) {
  // An absent member is allowed and leaves the list as it was.
  if (d == nullptr) return std::nullopt;
  if (!d->is(DocumentKind::Array)) return std::string(not_array);
  for (const Document& e : d->as_array()) {
    if (!e.is(DocumentKind::String)) return not_a_string(element);
    out.emplace_back(e.as_string());
  }
  return std::nullopt;
}

// The alphabet is required, unlike the lists read below. A string stands for a group of one, an
// array for a group of its members: "a", ["b", "c"] gives the groups {a} and {b, c}.
Fault read_alphabet(const Document* d, std::vector<TieGroup>& out) {
  if (d == nullptr || !d->is(DocumentKind::Array)) return "missing alphabet";
  for (const Document& entry : d->as_array()) {
    if (out.size() == kMaxBuckets) return "more than 65536 tie groups";
    TieGroup group;
    if (entry.is(DocumentKind::String)) {
      group.emplace_back(entry.as_string());
    } else if (entry.is(DocumentKind::Array)) {
      for (const Document& m : entry.as_array()) {
        if (!m.is(DocumentKind::String)) return not_a_string("tie-group member");
        group.emplace_back(m.as_string());
      }
      // An empty array would make a group with nothing in it. An empty alphabet, by contrast, is
      // accepted.
      if (group.empty()) return "empty tie group";
    } else {
      return "alphabet entry is neither string nor array";
    }
    out.push_back(std::move(group));
  }
  return std::nullopt;
}

Fault read_digraphs(const Document* d, std::vector<DigraphRule>& out) {
  if (d == nullptr) return std::nullopt;
  if (!d->is(DocumentKind::Array)) return "digraphs not an array";
  for (const Document& rule : d->as_array()) {
    if (!rule.is(DocumentKind::Array)) return "digraph not a pair";
    DigraphRule r;
    // The case patterns are an optional third item; without them the default of DigraphRule stays.
    // They are checked before the letters, so a rule wrong in both reports the patterns. Further
    // items are ignored.
    if (rule.as_array().size() >= 3) {
      const Document* patterns = item(rule, 2);
      std::optional<std::uint8_t> bits;
      if (patterns->is(DocumentKind::String)) bits = parse_case_patterns(patterns->as_string());
      // Reached without bits both when the item is not a string and when its words do not parse.
      if (!bits) return "digraph case patterns";
      r.case_patterns = *bits;
    }
    char32_t* letters[] = {&r.first, &r.second};
    for (std::size_t i = 0; i < 2; ++i) {
      const Document* e = item(rule, i);
      // item gives null past the end, so a rule with fewer than two items ends here.
      if (e == nullptr || !e->is(DocumentKind::String)) return "digraph element";
      const std::optional<char32_t> c = single_code_point(e);
      if (!c) return "digraph element is not one codepoint";
      *letters[i] = *c;
    }
    out.push_back(r);
  }
  return std::nullopt;
}

// "precomposed" and "equivalents": key string to a list of single code points.
struct TargetWords {
  // The message when the member is not an object.
  const char* object;
  // The message when a key's value is not an array.
  const char* list;
  // The message when a target is not a string, and the start of the one for a target of several
  // code points.
  const char* entry;
};

// {"x": ["y", "z"]} becomes one entry with the key "x" and two targets. The key may be of any
// length, and an empty list gives an entry without targets.
Fault read_targets(const Document* d, std::vector<TargetEntry>& out, const TargetWords& words) {
  if (d == nullptr) return std::nullopt;
  if (!d->is(DocumentKind::Object)) return words.object;
  for (const DocumentMember& m : d->as_object()) {
    if (!m.value.is(DocumentKind::Array)) return words.list;
    TargetEntry entry{m.name.str(), {}};
    for (const Document& t : m.value.as_array()) {
      if (!t.is(DocumentKind::String)) return words.entry;
      const std::optional<char32_t> c = single_code_point(t.as_string());
      if (!c) return std::string(words.entry) + " is not one codepoint";
      entry.targets.push_back(*c);
    }
    out.push_back(std::move(entry));
  }
  return std::nullopt;
}

// Each key maps to an array of a member string and a mark. The key and the mark must be single
// code points, while the member may be longer. The entry is built in another order than the JSON:
// member, key, mark.
Fault read_derived(const Document* d, std::vector<DerivedEntry>& out) {
  if (d == nullptr) return std::nullopt;
  if (!d->is(DocumentKind::Object)) return "derived";
  for (const DocumentMember& m : d->as_object()) {
    const std::optional<char32_t> key = single_code_point(m.name.view());
    if (!key) return "derived key is not one codepoint";
    if (!m.value.is(DocumentKind::Array)) return "derived value";
    const Document* member_text = item(m.value, 0);
    if (member_text == nullptr || !member_text->is(DocumentKind::String)) return "derived member";
    const std::optional<char32_t> mark = single_code_point(item(m.value, 1));
    if (!mark) return "derived mark";
    out.push_back(DerivedEntry{std::string(member_text->as_string()), *key, *mark});
  }
  return std::nullopt;
}

Fault read_decompositions(const Document* d, std::vector<DecompositionEntry>& out) {
  if (d == nullptr) return std::nullopt;
  if (!d->is(DocumentKind::Object)) return "decompositions";
  for (const DocumentMember& m : d->as_object()) {
    if (!m.value.is(DocumentKind::Array)) return "decomposition value";
    const std::optional<char32_t> base = single_code_point(item(m.value, 0));
    const std::optional<char32_t> mark = single_code_point(item(m.value, 1));
    const std::optional<char32_t> key = single_code_point(m.name.view());
    if (!base || !mark || !key) return "decomposition element";
    out.push_back(DecompositionEntry{*key, *base, *mark});
  }
  return std::nullopt;
}

// The locale, tier and alphabet are required, the rest optional, and members of other names are
// ignored. The order of the checks decides which fault is reported when there are several.
Fault read_json(const Document& top, JsonTailoring& out) {
  if (!top.is(DocumentKind::Object)) return "not an object";
  const Document* locale = member(top, "locale");
  if (locale == nullptr) return "missing locale";
  if (!locale->is(DocumentKind::String)) return not_a_string("locale");
  out.locale = std::string(locale->as_string());
  if (Fault f = read_strings(member(top, "aliases"), out.aliases, "aliases is not an array", "alias")) return f;
  const Document* tier = member(top, "tier");
  // A missing tier, one that is not a string and an unknown word all end as none and share one
  // message.
  const std::optional<Tier> word =
      tier != nullptr && tier->is(DocumentKind::String) ? tier_from_word(tier->as_string()) : std::nullopt;
  if (!word) return "missing or invalid tier";
  out.tier = *word;
  if (Fault f = read_alphabet(member(top, "alphabet"), out.alphabet)) return f;
  if (Fault f = read_digraphs(member(top, "digraphs"), out.digraphs)) return f;
  if (Fault f = read_targets(member(top, "precomposed"), out.precomposed,
                             {"precomposed", "precomposed list", "precomposed entry"}))
    return f;
  if (Fault f = read_targets(member(top, "equivalents"), out.equivalents,
                             {"equivalents", "equivalents list", "equivalent entry"}))
    return f;
  if (Fault f = read_derived(member(top, "derived"), out.derived)) return f;
  if (Fault f = read_decompositions(member(top, "decompositions"), out.decompositions)) return f;
  return read_strings(member(top, "reorder"), out.reorder, "reorder not an array", "reorder group");
}

}  // namespace

// The words are matched exactly, so "Perfect" gives none.
std::optional<Tier> tier_from_word(std::string_view word) {
  if (word == "perfect") return Tier::Perfect;
  if (word == "deliberate") return Tier::Deliberate;
  if (word == "approximate") return Tier::Approximate;
  if (word == "unsupported") return Tier::Unsupported;
  return std::nullopt;
}

// Each word between bars sets one bit: "ll|UU" gives 1 + 8 = 9, and a repeated word changes
// nothing. Empty pieces are refused, so an empty text and "ll|" both give none.
std::optional<std::uint8_t> parse_case_patterns(std::string_view text) {
  std::uint8_t bits = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = text.find('|', start);
    const std::string_view piece = text.substr(start, bar == std::string_view::npos ? text.npos : bar - start);
    if (piece == "ll")
      bits |= 1;
    else if (piece == "lU")
      bits |= 2;
    else if (piece == "Ul")
      bits |= 4;
    else if (piece == "UU")
      bits |= 8;
    else
      return std::nullopt;
    if (bar == std::string_view::npos) return bits;
    start = bar + 1;
  }
}

std::expected<TextTailoring, TailoringError> parse_text_tailoring(std::string_view text) {
  if (text.size() > kMaxTailoringBytes) return std::unexpected(TailoringError::malformed("tailoring over 1 MiB"));
  // Must precede the reading of lines, which decodes code points from the text.
  if (!is_valid_utf8(text)) return std::unexpected(TailoringError::malformed("tailoring is not UTF-8"));
  TextReader reader;
  std::uint64_t line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    // Moved on before the line is examined, because the "continue" branches below skip the rest of
    // the loop.
    start = end == std::string_view::npos ? text.size() : end + 1;
    // Blank lines and comments count too, so the numbers in errors match the lines of the text,
    // starting from 1.
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_white_space(line);
    std::optional<TailoringError> fault;
    if (line.empty()) continue;
    // Must be tested before the plain "#", or directives would be skipped as comments. Only the
    // start of a line counts: in "! #" the "#" is an ordinary bucket entry.
    if (line.starts_with("#!"))
      fault = reader.directive(line_number, line.substr(2));
    else if (line.starts_with('#'))
      continue;
    else
      fault = reader.bucket(line_number, line);
    if (fault) return std::unexpected(std::move(*fault));
  }
  return std::move(reader.out);
}

std::expected<JsonTailoring, TailoringError> parse_json_tailoring(std::string_view text) {
  if (text.size() > kMaxTailoringBytes) return std::unexpected(TailoringError::malformed("tailoring over 1 MiB"));
  std::expected<Document, std::string> document = read_json_document_reporting(text);
  // Errors of the JSON reader and faults of read_json both come out as malformed, with their
  // message as the detail.
  if (!document) return std::unexpected(TailoringError::malformed(std::move(document.error())));
  JsonTailoring out;
  if (Fault fault = read_json(*document, out)) return std::unexpected(TailoringError::malformed(std::move(*fault)));
  return out;
}

}  // namespace nilvo::farnesk
