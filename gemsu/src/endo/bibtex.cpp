// BibTeX-style texts into fendoquestil documents: entries with braced or
// quoted values and bare numbers, @comment skipped; string macros,
// concatenation and preambles refused by name. Types and field names are
// kept as written, lower-cased; their canonical terms are the definition's
// business, not this reader's.

#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

GemsuError bibtex_import_error(std::string_view detail) {
  return import_error("bibtex", ImportErrorKind::Resource, detail);
}

namespace {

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
  // The whole character at the cursor, for messages.
  std::string_view character() const noexcept {
    std::size_t length = 1;
    (void)decode_utf8_at(text, at, length);
    return text.substr(at, length);
  }
};

bool bibtex_ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool bibtex_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool bibtex_name_char(char c) noexcept { return bibtex_ascii_letter(c) || bibtex_ascii_digit(c) || c == '-' || c == '_'; }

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

Result<void> bibtex_skip_comment(BibtexCursor& cursor) {
  cursor.skip_white_space();
  if (!cursor.done() && cursor.peek() == '{') {
    const auto end = bibtex_matching_brace(cursor.text, cursor.at + 1);
    if (!end) return std::unexpected(bibtex_import_error("unterminated @comment"));
    cursor.at = *end;
    return {};
  }
  const std::size_t next = cursor.text.find('@', cursor.at);
  cursor.at = next == std::string_view::npos ? cursor.text.size() : next;
  return {};
}

// One field's value at the cursor (past "=" and white space).
Result<std::string> bibtex_value(BibtexCursor& cursor, const std::string& name) {
  const std::string unsupported = "unsupported value form for `" + name + "` (macros/concatenation are out of subset)";
  if (cursor.done()) return std::unexpected(bibtex_import_error(unsupported));
  const char first = cursor.peek();
  if (first == '"') {
    const auto close = bibtex_closing_quote(cursor.text, cursor.at + 1);
    if (!close) return std::unexpected(bibtex_import_error("unterminated quoted value of `" + name + "`"));
    std::string value = normalize_text_run(cursor.text.substr(cursor.at + 1, *close - cursor.at - 1));
    cursor.at = *close + 1;
    return value;
  }
  if (first == '{') {
    const auto end = bibtex_matching_brace(cursor.text, cursor.at + 1);
    if (!end) return std::unexpected(bibtex_import_error("unterminated braced value of `" + name + "`"));
    std::string value = normalize_text_run(cursor.text.substr(cursor.at + 1, *end - cursor.at - 2));
    cursor.at = *end;
    return value;
  }
  if (bibtex_ascii_digit(first)) {
    const std::size_t start = cursor.at;
    while (!cursor.done() && bibtex_ascii_digit(cursor.peek())) ++cursor.at;
    return std::string(cursor.text.substr(start, cursor.at - start));
  }
  return std::unexpected(bibtex_import_error(unsupported));
}

// An entry after its type and "{": the key, then the fields to the closing "}".
Result<GemsuBlock> bibtex_entry(BibtexCursor& cursor, const std::string& type) {
  const std::size_t key_start = cursor.at;
  const std::size_t key_end = cursor.text.find_first_of(",}", key_start);
  cursor.at = key_end == std::string_view::npos ? cursor.text.size() : key_end;
  const std::string key(trim_white_space(cursor.text.substr(key_start, cursor.at - key_start)));
  if (key.empty()) return std::unexpected(bibtex_import_error("@" + type + " entry without a citation key"));
  BlockList fields;
  while (true) {
    while (!cursor.done()) {
      cursor.skip_white_space();
      if (cursor.done() || cursor.peek() != ',') break;
      ++cursor.at;
    }
    if (cursor.done()) return std::unexpected(bibtex_import_error("unterminated @" + type + "{" + key + "}"));
    if (cursor.peek() == '}') {
      ++cursor.at;
      return bibliography_entry_block(key, type, std::move(fields));
    }
    const std::size_t name_start = cursor.at;
    while (!cursor.done() && bibtex_name_char(cursor.peek())) ++cursor.at;
    if (cursor.at == name_start)
      return std::unexpected(bibtex_import_error("malformed field in @" + type + "{" + key + "}"));
    const std::string name = bibtex_lower(cursor.text.substr(name_start, cursor.at - name_start));
    cursor.skip_white_space();
    if (cursor.done() || cursor.peek() != '=')
      return std::unexpected(bibtex_import_error("field `" + name + "` without `=`"));
    ++cursor.at;
    cursor.skip_white_space();
    auto value = bibtex_value(cursor, name);
    if (!value) return std::unexpected(std::move(value.error()));
    fields.push_back(field_block(name, *value));
  }
}

}  // namespace

Result<GemsuDocument> import_bibliography_entries(std::string_view text) {
  GemsuDocument document;
  document.name = "fendoquestil";
  BibtexCursor cursor{text};
  while (true) {
    cursor.skip_white_space();
    if (cursor.done()) return document;
    if (cursor.peek() != '@')
      return std::unexpected(
          bibtex_import_error("expected `@` at an entry, found `" + std::string(cursor.character()) + "`"));
    ++cursor.at;
    const std::size_t type_start = cursor.at;
    while (!cursor.done() && bibtex_ascii_letter(cursor.peek())) ++cursor.at;
    const std::string type = bibtex_lower(text.substr(type_start, cursor.at - type_start));
    if (type == "string" || type == "preamble")
      return std::unexpected(bibtex_import_error("@" + type + " is not supported"));
    if (type == "comment") {
      if (auto skipped = bibtex_skip_comment(cursor); !skipped) return std::unexpected(std::move(skipped.error()));
      continue;
    }
    if (type.empty()) return std::unexpected(bibtex_import_error("entry without a type"));
    cursor.skip_white_space();
    if (cursor.done() || cursor.peek() != '{')
      return std::unexpected(bibtex_import_error("expected `{` after @" + type));
    ++cursor.at;
    auto entry = bibtex_entry(cursor, type);
    if (!entry) return std::unexpected(std::move(entry.error()));
    document.blocks.push_back(std::move(*entry));
  }
}

}  // namespace nilvo::gemsu
