/*
 * Turns CoNLL-U text into sentences of string columns and offers a cheap test of whether a text
 * looks like CoNLL-U. The parser fills one open sentence from comment and token lines, and a blank
 * line or the end of the text closes it. Column names are data: they start as the standard ten and
 * may be replaced while reading. Both entry points share the line reader, the tab splitter and the
 * number parser, and the parser stops at the first error with its line number.
 */
#include "nilvo-text/src/conllu/conllu.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-engine/src/bibref/bibref_text.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <array>

namespace nilvo {

namespace {

// known_field pairs these names with the token's members by position, so both lists must keep the
// same order.
constexpr std::array<std::string_view, 10> kDefaultColumns = {"ID",   "FORM",   "LEMMA", "UPOS", "XPOS",
                                                             "FEATS", "HEAD", "DEPREL", "DEPS", "MISC"};

// Lines end at '\n'; trailing carriage returns are not part of a line, and
// nothing after the last '\n' is no line.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool next(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    const std::size_t end = text_.find('\n', at_);
    const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
    line = text_.substr(at_, stop - at_);
    at_ = end == std::string_view::npos ? text_.size() : end + 1;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines and comments count too, so the number in an error is the line's place in the
    // input.
    ++number_;
    return true;
  }
  std::uint64_t number() const noexcept { return number_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::uint64_t number_ = 0;
};

// Empty fields are kept: "a", two tabs and "b" give three fields. The views point into `line`.
std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t at = 0;;) {
    const std::size_t tab = line.find('\t', at);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(at));
      return fields;
    }
    fields.push_back(line.substr(at, tab - at));
    at = tab + 1;
  }
}

// One or more ASCII digits after an optional '+', at most 4294967295.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Cannot overflow: value is at most 4294967295 here, and ten times that plus 9 fits easily in
    // 64 bits.
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so 4294967295 passes and 4294967296 is refused however many digits
    // follow.
    if (value > 0xFFFF'FFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// newdoc and newpar: an optional "id = value" after the word.
ConlluMark read_mark(std::string_view rest) {
  rest = trim_white_space(rest);
  // Returns a mark that is present but has no id: the empty inner optional is wrapped in a filled
  // outer one. "newdoc id = d1" gives "d1" further down.
  if (!rest.starts_with("id")) return std::optional<std::string>{};
  std::string_view after = trim_white_space(rest.substr(2));
  if (!after.starts_with('=')) return std::optional<std::string>{};
  return std::optional<std::string>(std::string(trim_white_space(after.substr(1))));
}

std::string line_error(std::uint64_t line, std::string_view what) {
  return "CoNLL-U line " + std::to_string(line) + ": " + std::string(what);
}

// Matches without regard to ASCII case and returns a pointer into `token`, valid as long as the
// token stays where it is; null means an extra column.
std::string* known_field(ConlluToken& token, std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::string* fields[] = {&token.id,   &token.form, &token.lemma,  &token.upos, &token.xpos,
                           &token.feats, &token.head, &token.deprel, &token.deps, &token.misc};
  for (std::size_t i = 0; i < kDefaultColumns.size(); ++i)
    if (upper == kDefaultColumns[i]) return fields[i];
  return nullptr;
}

// Sets range, number and empty from the id text; a returned string is the error. "3-4" gives the
// range 3 to 4 and number 3, "8.1" an empty node with number 8, and "4-3" is refused.
std::optional<std::string> read_id(ConlluToken& token, std::uint64_t line) {
  const std::string_view id = token.id;
  if (id.empty()) return line_error(line, "no token id");
  if (const std::size_t dash = id.find('-'); dash != std::string_view::npos) {
    const auto first = parse_u32(id.substr(0, dash));
    const auto last = parse_u32(id.substr(dash + 1));
    if (!first || !last || *first > *last) return line_error(line, "malformed multiword range " + token.id);
    token.range = std::pair{*first, *last};
    token.number = *first;
    return std::nullopt;
  }
  if (const std::size_t dot = id.find('.'); dot != std::string_view::npos) {
    const auto number = parse_u32(id.substr(0, dot));
    if (!number) return line_error(line, "malformed empty-node id " + token.id);
    token.empty = true;
    token.number = *number;
    return std::nullopt;
  }
  const auto number = parse_u32(id);
  if (!number) return line_error(line, "malformed token id " + token.id);
  token.number = *number;
  return std::nullopt;
}

// The search starts at the second character, so a leading '-' or '.' is no split and fails as a
// number.
bool is_token_id(std::string_view field) {
  if (field.empty()) return false;
  const std::size_t split = field.find_first_of("-.", 1);
  if (split == std::string_view::npos) return parse_u32(field).has_value();
  return parse_u32(field.substr(0, split)) && parse_u32(field.substr(split + 1));
}

}  // namespace

std::expected<ConlluParse, std::string> parse_conllu(std::string_view text) {
  ConlluParse parse;
  std::vector<std::string> columns(kDefaultColumns.begin(), kDefaultColumns.end());
  ConlluSentence sentence;
  Lines lines(text);
  std::string_view line;
  while (lines.next(line)) {
    if (trim_white_space(line).empty()) {
      // Comments and marks with no token after them are not dropped at a blank line; they stay in
      // the open sentence and go to the next tokens. The exchange leaves a fresh sentence behind.
      if (!sentence.tokens.empty()) parse.sentences.push_back(std::exchange(sentence, ConlluSentence{}));
      continue;
    }
    if (line.front() == '#') {
      const std::string_view s = trim_white_space(line.substr(1));
      if (s.starts_with("newdoc")) {
        sentence.newdoc = read_mark(s.substr(6));
      } else if (s.starts_with("newpar")) {
        // Here and above, a repeated mark before the same sentence replaces the earlier one.
        sentence.newpar = read_mark(s.substr(6));
      } else if (const std::size_t eq = s.find('='); eq != std::string_view::npos) {
        const std::string_view key = trim_white_space(s.substr(0, eq));
        const std::string_view value = trim_white_space(s.substr(eq + 1));
        if (key.size() >= 7 && key.starts_with("global.")) {
          const std::string_view name = key.substr(7);
          if (name == "columns") {
            // The new list holds for the token lines that follow. A list without ID leaves the id
            // empty, and the first token line then fails.
            columns.clear();
            for (std::string_view word : white_space_words(value)) columns.emplace_back(word);
          }
          parse.globals.emplace_back(std::string(name), std::string(value));
        } else {
          sentence.comments.emplace_back(std::string(key), std::string(value));
        }
      }
      // A comment with neither a mark nor a '=' is dropped.
      continue;
    }
    const std::vector<std::string_view> fields = split_tabs(line);
    if (fields.size() < 2) return std::unexpected(line_error(lines.number(), "expected tab-separated columns"));
    ConlluToken token;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      // A short line is filled up with "_", and fields beyond the column list are ignored. Known
      // columns keep "_" as their text, while extra columns are stored only when they have a
      // value.
      const std::string_view value = i < fields.size() ? fields[i] : std::string_view("_");
      if (std::string* field = known_field(token, columns[i])) {
        field->assign(value);
      } else if (!value.empty() && value != "_") {
        std::string name = columns[i];
        for (char& c : name)
          if (c == ':') c = '-';
        token.extra.emplace_back(std::move(name), std::string(value));
      }
    }
    if (auto error = read_id(token, lines.number())) return std::unexpected(std::move(*error));
    sentence.tokens.push_back(std::move(token));
  }
  // The last sentence needs no blank line after it.
  if (!sentence.tokens.empty()) parse.sentences.push_back(std::move(sentence));
  return parse;
}

bool looks_like_conllu(std::string_view text) {
  // The standard column count, unless a global.columns comment comes before the first data line.
  std::size_t expected = 10;
  Lines lines(text);
  std::string_view line;
  while (lines.number() < 200 && lines.next(line)) {
    if (trim_white_space(line).empty()) continue;
    if (line.front() == '#') {
      const std::size_t eq = line.find('=');
      // The line starts with '#', so eq is at least 1 and eq - 1 cannot wrap.
      if (eq != std::string_view::npos && trim_white_space(line.substr(1, eq - 1)) == "global.columns")
        expected = std::max<std::size_t>(2, white_space_words(line.substr(eq + 1)).size());
      continue;
    }
    const std::vector<std::string_view> fields = split_tabs(line);
    // The first data line decides alone, and its field count must match exactly, which is stricter
    // than the parser.
    return fields.size() == expected && is_token_id(fields.front());
  }
  return false;
}

}  // namespace nilvo
