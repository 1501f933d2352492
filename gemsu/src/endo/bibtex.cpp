// BibTeX-style texts into fendoquestil documents: entries in braces or
// parentheses with braced, quoted, numeric and macro values joined by "#";
// @string macros defined and expanded (the month names built in); @comment,
// @preamble and any text between entries passed over, as BibTeX does. Types
// (any identifier, white space allowed after the "@") and field names are
// kept as written, lower-cased; their canonical terms are the definition's
// business, not this reader's. A refusal names the entry and the line and
// column of its fault.

#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <unordered_map>

namespace nilvo::gemsu {

GemsuError bibtex_import_error(std::string_view detail) {
  return import_error("bibtex", ImportErrorKind::Other, detail);
}

namespace {

// The error with the place in the text where it stands.
std::unexpected<GemsuError> bibtex_fault(std::string_view detail, std::string_view text, std::size_t offset) {
  return std::unexpected(bibtex_import_error(std::string(detail) + source_place(text, offset)));
}

// A cursor over the text's bytes that steps by whole UTF-8 characters where
// white space is asked; every delimiter the reader looks for is ASCII, so the
// other steps may go byte by byte without splitting a character.
struct BibtexCursor {
  std::string_view text;
  std::size_t at = 0;

  bool done() const noexcept { return at >= text.size(); }
  char peek() const noexcept { return text[at]; }
  void skip_white_space() noexcept {
    while (at < text.size()) {
      std::size_t length = 1;
      const char32_t c = decode_utf8_at(text, at, length);
      if (c == malformed_utf8 || !is_white_space(c)) return;
      at += length;
    }
  }
  // The whole character at the cursor, for messages; a byte that starts no
  // character shows as U+FFFD, so that the message stays UTF-8.
  std::string_view character() const noexcept {
    std::size_t length = 1;
    if (decode_utf8_at(text, at, length) == malformed_utf8) return "\uFFFD";
    return text.substr(at, length);
  }
};

// BibTeX's identifiers: any printable ASCII but its delimiters ("author+an:default").
bool bibtex_name_char(char c) noexcept {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x80) return true;
  return u > 0x20 && u < 0x7F && std::string_view("{}(),=\"#%'").find(c) == std::string_view::npos;
}

std::string bibtex_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// After an opening "{": the index just past its matching "}", or none.
std::optional<std::size_t> bibtex_matching_brace(std::string_view text, std::size_t after_open) {
  std::size_t depth = 1;
  for (std::size_t i = after_open; i < text.size(); ++i) {
    if (text[i] == '{') {
      ++depth;
    } else if (text[i] == '}' && --depth == 0) {
      return i + 1;
    }
  }
  return std::nullopt;
}

// A quoted value's closing mark: the next '"' at brace depth 0.
std::optional<std::size_t> bibtex_closing_quote(std::string_view text, std::size_t after_open) {
  std::size_t depth = 0;
  for (std::size_t i = after_open; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (depth > 0) --depth;
    } else if (c == '"' && depth == 0) {
      return i;
    }
  }
  return std::nullopt;
}

// The index past the group opened at `open` ("{" or "("), or none.
std::optional<std::size_t> bibtex_group_end(std::string_view text, std::size_t open) {
  if (text[open] == '{') return bibtex_matching_brace(text, open + 1);
  std::size_t depth = 0;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '{') {
      ++depth;
    } else if (text[i] == '}') {
      if (depth > 0) --depth;
    } else if (text[i] == ')' && depth == 0) {
      return i + 1;
    }
  }
  return std::nullopt;
}

// A macro's text, charged to the reading while it is defined.
struct BibtexMacro {
  std::string text;
  TextCharge charge = TextCharge(text);
};

// The macros defined so far, and the bytes their use may still write: a
// macro may name another twice, so each use counts against 64 times the
// text plus 1 MiB, refused before it is built; and the value it goes into
// against the reading's memory.
struct BibtexMacros {
  std::unordered_map<std::string, BibtexMacro> values;
  std::uint64_t budget = 0;
};

// The standard macros: the month abbreviations.
BibtexMacros builtin_macros() {
  static constexpr std::pair<std::string_view, std::string_view> months[] = {
      {"jan", "January"}, {"feb", "February"}, {"mar", "March"},     {"apr", "April"},
      {"may", "May"},     {"jun", "June"},     {"jul", "July"},      {"aug", "August"},
      {"sep", "September"}, {"oct", "October"}, {"nov", "November"}, {"dec", "December"}};
  BibtexMacros macros;
  for (const auto& [name, value] : months) macros.values.emplace(name, BibtexMacro{std::string(value)});
  return macros;
}

// One field's value at the cursor (past "=" and white space): its pieces
// joined by "#", a macro replaced by its text (an unknown one by its name).
// A macro's value is kept as written, so that "Marine " # "Science" keeps
// its space; a field's is one run of text.
Result<std::string> bibtex_value(BibtexCursor& cursor, const std::string& name, BibtexMacros& macros,
                                 std::string_view owner, bool macro_value) {
  std::string value;
  const std::string of = "`" + name + "` in " + std::string(owner);
  while (true) {
    if (cursor.done()) return bibtex_fault("missing value of " + of, cursor.text, cursor.at);
    const char first = cursor.peek();
    if (first == '"') {
      const auto close = bibtex_closing_quote(cursor.text, cursor.at + 1);
      if (!close) return bibtex_fault("unterminated quoted value of " + of, cursor.text, cursor.at);
      value += cursor.text.substr(cursor.at + 1, *close - cursor.at - 1);
      cursor.at = *close + 1;
    } else if (first == '{') {
      const auto end = bibtex_matching_brace(cursor.text, cursor.at + 1);
      if (!end) return bibtex_fault("unterminated braced value of " + of, cursor.text, cursor.at);
      value += cursor.text.substr(cursor.at + 1, *end - cursor.at - 2);
      cursor.at = *end;
    } else if (bibtex_name_char(first)) {
      const std::size_t start = cursor.at;
      while (!cursor.done() && bibtex_name_char(cursor.peek())) ++cursor.at;
      const std::string_view word = cursor.text.substr(start, cursor.at - start);
      const auto macro = macros.values.find(bibtex_lower(word));
      if (macro == macros.values.end()) {
        value += word;
      } else {
        const std::string& expansion = macro->second.text;
        if (expansion.size() > macros.budget)
          return bibtex_fault("macros expand past 64 times the text's size (at `" + name + "`)", cursor.text, start);
        if (auto spent = check_memory_budget(value.size() + expansion.size()); !spent)
          return std::unexpected(std::move(spent.error()));
        macros.budget -= expansion.size();
        value += expansion;
      }
    } else {
      return bibtex_fault("unexpected `" + std::string(cursor.character()) + "` in the value of " + of,
                          cursor.text, cursor.at);
    }
    cursor.skip_white_space();
    if (cursor.done() || cursor.peek() != '#') return macro_value ? value : normalize_text_run(value);
    ++cursor.at;
    cursor.skip_white_space();
  }
}

// An entry after its type and "{": the key, then the fields to the closing
// "}". `start` is where its "@" stands.
Result<GemsuBlock> bibtex_entry(BibtexCursor& cursor, const std::string& type, char closing,
                                BibtexMacros& macros, std::size_t start) {
  const std::size_t key_start = cursor.at;
  const std::size_t key_end = cursor.text.find_first_of(closing == '}' ? ",}" : ",)", key_start);
  cursor.at = key_end == std::string_view::npos ? cursor.text.size() : key_end;
  std::string key(trim_white_space(cursor.text.substr(key_start, cursor.at - key_start)));
  if (key.empty()) return bibtex_fault("@" + type + " entry without a citation key", cursor.text, start);
  // A key is one word: what follows it before the comma is a field whose
  // comma is missing ("@book{k1 title = ...}"), never more of the key.
  const std::size_t word = key.find_first_of(" \t\r\n=");
  if (word != std::string::npos) {
    const std::string_view raw = cursor.text.substr(key_start, cursor.at - key_start);
    const std::size_t at = key_start + (raw.size() - trim_white_space_start(raw).size()) + word;
    return bibtex_fault("missing `,` after the key of @" + type + "{" + key.substr(0, word) + "}", cursor.text, at);
  }
  BlockList fields;
  while (true) {
    while (!cursor.done()) {
      cursor.skip_white_space();
      if (cursor.done() || cursor.peek() != ',') break;
      ++cursor.at;
    }
    if (cursor.done()) return bibtex_fault("unterminated @" + type + "{" + key + "}", cursor.text, start);
    if (cursor.peek() == closing) {
      ++cursor.at;
      return bibliography_entry_block(std::move(key), type, std::move(fields));
    }
    const std::size_t name_start = cursor.at;
    while (!cursor.done() && bibtex_name_char(cursor.peek())) ++cursor.at;
    if (cursor.at == name_start)
      return bibtex_fault("malformed field in @" + type + "{" + key + "}", cursor.text, cursor.at);
    std::string name = bibtex_lower(cursor.text.substr(name_start, cursor.at - name_start));
    cursor.skip_white_space();
    if (cursor.done() || cursor.peek() != '=')
      return bibtex_fault("field `" + name + "` without `=` in @" + type + "{" + key + "}", cursor.text, name_start);
    ++cursor.at;
    cursor.skip_white_space();
    auto value = bibtex_value(cursor, name, macros, "@" + type + "{" + key + "}", false);
    if (!value) return std::unexpected(std::move(value.error()));
    fields.push_back(field_block(std::move(name), std::move(*value)));
  }
}

}  // namespace

Result<GemsuDocument> import_bibliography_entries(std::string_view text) {
  return gathered_document("fendoquestil",
                           [&](const BlockSink& sink) { return import_bibliography_each(text, sink); });
}

Result<void> import_bibliography_each(std::string_view text, const BlockSink& sink) {
  BibtexCursor cursor{text};
  BibtexMacros macros = builtin_macros();
  macros.budget = text.size() > (std::uint64_t{1} << 40) ? std::uint64_t{1} << 46
                                                          : text.size() * 64 + (std::uint64_t{1} << 20);
  while (true) {
    // Text outside entries is a comment.
    const std::size_t next = text.find('@', cursor.at);
    if (next == std::string_view::npos) return {};
    // Entries and macros are charged as they are made: the reading stops near its budget.
    if (auto spent = check_memory_budget(); !spent) return std::unexpected(std::move(spent.error()));
    cursor.at = next + 1;
    // BibTeX allows white space between "@" and the type, and a type is any
    // identifier ("@fake-entry", "@inproceedings2").
    cursor.skip_white_space();
    const std::size_t type_start = cursor.at;
    while (!cursor.done() && bibtex_name_char(cursor.peek()) && cursor.peek() != '@') ++cursor.at;
    const std::string type = bibtex_lower(text.substr(type_start, cursor.at - type_start));
    cursor.skip_white_space();
    if (type.empty() || cursor.done() || (cursor.peek() != '{' && cursor.peek() != '(')) {
      if (type == "comment" || type.empty()) continue;  // "@comment text", or an "@" in a comment
      return bibtex_fault("expected `{` after @" + type, text, next);
    }
    const std::size_t open = cursor.at;
    if (type == "comment" || type == "preamble") {
      const auto end = bibtex_group_end(text, open);
      if (!end) return bibtex_fault("unterminated @" + type, text, next);
      cursor.at = *end;
      continue;
    }
    const char closing = cursor.peek() == '{' ? '}' : ')';
    ++cursor.at;
    if (type == "string") {
      // name = value, the closing delimiter after it.
      cursor.skip_white_space();
      const std::size_t name_start = cursor.at;
      while (!cursor.done() && bibtex_name_char(cursor.peek())) ++cursor.at;
      std::string name = bibtex_lower(text.substr(name_start, cursor.at - name_start));
      cursor.skip_white_space();
      if (name.empty() || cursor.done() || cursor.peek() != '=') return bibtex_fault("malformed @string", text, next);
      ++cursor.at;
      cursor.skip_white_space();
      auto value = bibtex_value(cursor, name, macros, "@string", true);
      if (!value) return std::unexpected(std::move(value.error()));
      cursor.skip_white_space();
      if (cursor.done() || cursor.peek() != closing) return bibtex_fault("unterminated @string{" + name + "}", text, next);
      ++cursor.at;
      macros.values.insert_or_assign(std::move(name), BibtexMacro{std::move(*value)});
      continue;
    }
    auto entry = bibtex_entry(cursor, type, closing, macros, next);
    if (!entry) return std::unexpected(std::move(entry.error()));
    if (auto taken = sink(std::move(*entry)); !taken) return taken;
  }
}

}  // namespace nilvo::gemsu
