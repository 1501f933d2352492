/*
 * Finds the charset a document declares in its own first bytes, through an XML-only reader and an
 * HTML reader that tries an XML declaration and then meta elements. Both return the label as text
 * and leave its lookup to the caller. The meta path lower-cases a bounded copy, splits each tag
 * into attributes and picks the label from them.
 */
#include "nilvo-base/src/encoding/encoding.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- the XML declaration

namespace {

// The white space of XML declarations and HTML tags (tab, LF, FF, CR, space).
bool is_markup_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

// Stricter about quotes than the HTML reader's version: a missing closing quote gives none. The
// label keeps its letter case.
std::optional<std::string> sniff_xml_encoding(std::string_view bytes) {
  constexpr std::string_view opening = "<?xml";
  // The size test comes before the index, so input that ends right after "<?xml" is not read past
  // its end.
  if (!bytes.starts_with(opening) || bytes.size() <= opening.size() || !is_markup_space(bytes[opening.size()])) {
    return std::nullopt;
  }
  // Everything below stays inside the declaration: a later "encoding" in
  // the document body is not the document's encoding.
  const std::size_t close = bytes.find("?>", opening.size());
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view declaration = bytes.substr(0, close);

  const std::size_t name = declaration.find("encoding");
  if (name == std::string_view::npos) return std::nullopt;
  // Searching starts after the word, and characters between it and the sign are skipped.
  std::size_t i = declaration.find('=', name + std::string_view("encoding").size());
  if (i == std::string_view::npos) return std::nullopt;
  ++i;
  while (i < declaration.size() && is_markup_space(declaration[i])) ++i;
  if (i == declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return std::nullopt;
  const char quote = declaration[i++];
  const std::size_t end = declaration.find(quote, i);
  if (end == std::string_view::npos) return std::nullopt;

  const std::string_view label = declaration.substr(i, end - i);
  // The check precedes trimming, which works on characters rather than raw bytes.
  if (utf8_valid_up_to(label) != label.size()) return std::nullopt;
  const std::string_view trimmed = trim_white_space(label);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// ---------------------------------------------------------------- the HTML prescan

namespace {

constexpr std::size_t window_size = 1024;
constexpr std::string_view meta_open = "<meta";
constexpr std::string_view bom = "\xEF\xBB\xBF";

// Leading White_Space of valid UTF-8 skipped.
std::string_view skip_white_space(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return {};
  // The trimmed view points into the same buffer, so the pointer difference is the count of
  // leading bytes to drop. The empty case returned earlier because it has no first character to
  // measure from.
  return text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

// Invalid sequences become U+FFFD; a leading byte-order mark is a character
// like any other here, so it is kept.
std::string lossy_utf8(std::string_view bytes) {
  if (utf8_valid_up_to(bytes) == bytes.size()) return std::string(bytes);
  std::string out;
  // Leading marks are copied out before decoding, so the decoder does not get input that starts
  // with one.
  while (bytes.starts_with(bom)) {
    out += bom;
    bytes.remove_prefix(bom.size());
  }
  out += decode_with_encoding(bytes, Encoding::Utf8, DetectedBy::Declared).text;
  return out;
}

// Only white space may stand between the word, the equals sign and the quote. An unclosed quote is
// accepted here, and the label then runs to the end of the declaration.
std::optional<std::string> from_xml_declaration(std::string_view bytes) {
  if (bytes.size() < 6 || !bytes.starts_with("<?xml") || !is_markup_space(bytes[5])) return std::nullopt;
  const std::size_t close = bytes.find("?>", 5);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view declaration = bytes.substr(5, close - 5);
  if (utf8_valid_up_to(declaration) != declaration.size()) return std::nullopt;
  const std::size_t word = declaration.find("encoding");
  if (word == std::string_view::npos) return std::nullopt;
  std::string_view rest = skip_white_space(declaration.substr(word + 8));
  if (!rest.starts_with('=')) return std::nullopt;
  rest = skip_white_space(rest.substr(1));
  if (rest.empty() || (rest.front() != '"' && rest.front() != '\'')) return std::nullopt;
  std::string label = quoted_text(rest, rest.front());
  if (label.empty()) return std::nullopt;
  return label;
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Splits the text between "<meta" and ">" into name and value pairs in source order, duplicates
// included. For ` charset=utf-8 /` it yields one pair, "charset" and "utf-8". Each pass consumes
// at least one name byte, so the loop ends.
Attributes read_attributes(std::string_view tag) {
  Attributes out;
  std::size_t p = 0;
  const std::size_t end = tag.size();
  const auto skip_space = [&] {
    while (p < end && is_markup_space(tag[p])) ++p;
  };
  for (;;) {
    while (p < end && (is_markup_space(tag[p]) || tag[p] == '/')) ++p;
    if (p == end) break;
    const std::size_t name_start = p;
    while (p < end && !is_markup_space(tag[p]) && tag[p] != '/' && tag[p] != '=') ++p;
    // Pairs read so far are still returned.
    if (p == name_start) break;  // "=" where a name belongs
    std::string name = lossy_utf8(tag.substr(name_start, p - name_start));
    skip_space();
    // An attribute without a value is recorded with an empty one.
    if (p == end || tag[p] != '=') {
      out.emplace_back(std::move(name), std::string());
      continue;
    }
    ++p;
    skip_space();
    std::string value;
    if (p < end && (tag[p] == '"' || tag[p] == '\'')) {
      const std::size_t close = tag.find(tag[p], p + 1);
      // An unclosed quote takes the rest of the tag as the value.
      const std::size_t stop = close == std::string_view::npos ? end : close;
      const std::string decoded = lossy_utf8(tag.substr(p + 1, stop - p - 1));
      value = std::string(trim_white_space(decoded));
      p = close == std::string_view::npos ? end : close + 1;
    } else if (p < end) {
      const std::size_t start = p;
      while (p < end && !is_markup_space(tag[p])) ++p;
      value = lossy_utf8(tag.substr(start, p - start));
    }
    out.emplace_back(std::move(name), std::move(value));
  }
  return out;
}

// The first of several equal names wins. The pointer is into the vector and is valid only while
// that stays alive and unchanged.
const std::string* first_named(const Attributes& attributes, std::string_view name) {
  for (const auto& [n, v] : attributes)
    if (n == name) return &v;
  return nullptr;
}

// The charset of a content-type pragma's content, or empty.
std::string pragma_charset(std::string_view content) {
  // For "text/html; charset=utf-8" the match is at 11, so the rest starts at 19 with "utf-8".
  const std::size_t at = content.find("charset=");
  if (at == std::string_view::npos) return {};
  std::string_view rest = content.substr(at + 8);
  const auto strip = [](char c) { return is_markup_space(c) || c == '"' || c == '\''; };
  while (!rest.empty() && strip(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && strip(rest.back())) rest.remove_suffix(1);
  // Drops trailing parameters: "utf-8; a=b" becomes "utf-8". Without a delimiter the whole rest is
  // kept.
  const std::size_t cut = rest.find_first_of(" \"';");
  return std::string(rest.substr(0, cut));
}

// Folding the copied window lets one lower-case search match tags, names and values in either
// case, and is why the returned label is lower case.
std::optional<std::string> from_meta_elements(std::string_view bytes) {
  if (bytes.size() < 5) return std::nullopt;
  std::string window(bytes.substr(0, std::min(bytes.size(), window_size)));
  for (char& c : window)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::size_t pos = 0;
  for (;;) {
    const std::size_t meta = window.find(meta_open, pos);
    if (meta == std::string::npos) return std::nullopt;
    const std::size_t tag_start = meta + meta_open.size();
    const std::size_t close = window.find('>', tag_start);
    // A tag cut off by the window's end is still read as far as it goes.
    const std::size_t tag_end = close == std::string::npos ? window.size() : close;
    const Attributes attributes = read_attributes(std::string_view(window).substr(tag_start, tag_end - tag_start));
    if (const std::string* charset = first_named(attributes, "charset"); charset && !charset->empty()) return *charset;
    const std::string* equiv = first_named(attributes, "http-equiv");
    if (equiv && *equiv == "content-type") {
      if (const std::string* content = first_named(attributes, "content")) {
        std::string label = pragma_charset(*content);
        if (!label.empty()) return label;
      }
    }
    pos = tag_end;
    // Fewer than 5 bytes cannot hold another "<meta".
    if (window.size() - pos < 5) return std::nullopt;
  }
}

}  // namespace

// The first byte is dropped unchecked, so the caller must have verified the quote. With `"utf-8"
// x` the result is "utf-8".
std::string quoted_text(std::string_view text, char quote) {
  if (text.empty()) return {};
  const std::string_view body = text.substr(1);
  return std::string(trim_white_space(body.substr(0, body.find(quote))));
}

// The meta scan runs only when the XML declaration yields no label.
std::optional<std::string> sniff_html_charset(std::string_view bytes) {
  if (auto label = from_xml_declaration(bytes)) return label;
  return from_meta_elements(bytes);
}

}  // namespace nilvo
