/*
 * Turns the raw bytes of a DSL source into UTF-8 text with LF line ends. decode_dsl_bytes refuses
 * oversized and gzip input, then tries byte order marks, plain UTF-8 validity and finally a
 * single-byte reading, whose header may switch it to Windows-1251. The order matters, since each
 * later guess assumes the earlier ones failed.
 */
#include "gemsu/src/dsl/dsl.hpp"
#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

namespace {

std::string dsl_latin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  // Each byte is its own code point, so 0xE9 becomes U+00E9. Without the cast, a signed char would
  // turn it negative.
  for (const char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
  return out;
}

// Whether one of the first 8 lines of the Latin-1 reading is the code-page
// header naming Cyrillic; the first such header decides.
bool dsl_names_cyrillic(std::string_view latin1) {
  constexpr std::string_view key = "#SOURCE_CODE_PAGE";
  std::size_t at = 0;
  // A newline as the last byte leaves `at` equal to the size, which substr still accepts.
  for (int line = 0; line < 8 && at <= latin1.size(); ++line) {
    const std::size_t end = latin1.find('\n', at);
    const std::string_view text =
        trim_white_space(latin1.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (text.starts_with(key))
      return ascii_fold_equal(dsl_strip_quotes(trim_white_space(text.substr(key.size()))), "cyrillic");
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return false;
}

// CR LF and lone CR become LF, in place; with `cp1251`, U+0098 (the code
// page's unassigned byte as the shared table gives it) becomes U+FFFD.
void dsl_unify_line_ends(std::string& text, bool cp1251) {
  // Limited to cp1251, because in other encodings U+0098 can be a real character of the source.
  if (cp1251 && text.find("\xC2\x98") != std::string::npos) {
    std::string out;
    out.reserve(text.size() + 64);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\xC2' && i + 1 < text.size() && text[i + 1] == '\x98') {
        out += "\xEF\xBF\xBD";
        ++i;
      } else {
        out += text[i];
      }
    }
    text = std::move(out);
  }
  if (text.find('\r') == std::string::npos) return;
  // Writes never overtake reads, so one buffer is enough: "a\r\nb\rc" shrinks from six bytes to
  // "a\nb\nc", five.
  std::size_t w = 0;
  for (std::size_t r = 0; r < text.size(); ++r) {
    if (text[r] == '\r') {
      text[w++] = '\n';
      if (r + 1 < text.size() && text[r + 1] == '\n') ++r;
    } else {
      text[w++] = text[r];
    }
  }
  text.resize(w);
}

}  // namespace

GemsuError dsl_import_error(std::string_view detail) { return import_error("dsl", ImportErrorKind::Other, detail); }

// Strips every quote at both ends, paired or not; text made only of quotes becomes empty.
std::string_view dsl_strip_quotes(std::string_view text) noexcept {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

Result<std::string> decode_dsl_bytes(std::string_view bytes) {
  if (bytes.size() > dsl_max_source_bytes) return std::unexpected(dsl_import_error("a source over 1 GiB is refused"));
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && byte(0) == 0x1F && byte(1) == 0x8B)
    return std::unexpected(dsl_import_error("a .dsl.dz needs the `bundle` feature (gzip)"));
  std::string text;
  bool cp1251 = false;
  if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
    text = decode_utf16_source(bytes.substr(2), true);
  } else if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
    text = decode_utf16_source(bytes.substr(2), false);
  } else if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    text = decode_utf8_replacing(bytes.substr(3));
  } else if (utf8_valid_up_to(bytes) == bytes.size()) {
    text = std::string(bytes);
  } else {
    // Latin-1 accepts any byte and leaves ASCII unchanged, so the header can be read before the
    // code page is known. It also remains the result when the header does not name Cyrillic.
    text = dsl_latin1(bytes);
    if (dsl_names_cyrillic(text)) {
      // Decodes the original bytes again, not the Latin-1 text, which is already UTF-8.
      text = decode_with_encoding(bytes, Encoding::Windows1251, DetectedBy::Declared).text;
      cp1251 = true;
    }
  }
  dsl_unify_line_ends(text, cp1251);
  return text;
}

}  // namespace nilvo::gemsu
