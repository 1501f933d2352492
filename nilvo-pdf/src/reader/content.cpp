// Content streams read into operations: the plain run of tokens most writers
// emit is read here, anything else by libqpdf's parser.

#include "nilvo-pdf/src/reader/functions.hpp"
#include "nilvo-pdf/src/reader/reader.hpp"

#include <charconv>

namespace nilvo {
namespace {

// Numbers, names and strings without escapes beyond the common ones, hex
// strings, flat or nested arrays and operator words, read into the values
// libqpdf's parser would give, each token once; any other byte (a comment, a
// dictionary, an inline image, a "#" in a name, true/false/null, a malformed
// number) makes it give up, and the whole stream goes through libqpdf.
class PlainContent {
 public:
  // Only a view is kept, so the text must outlive the parser.
  explicit PlainContent(std::string_view text) : text_(text) {}

  // Operands go to the builder as they are met, and the operator word after them closes the
  // operation: "1 0 0 RG" gives three integers, then operation("RG"). On false the builder may
  // hold a partial result, which must be dropped.
  bool parse(PdfContentBuilder& out) {
    while (true) {
      skip_space();
      if (at_ == text_.size()) return true;
      const char c = text_[at_];
      if (is_regular(c) && !starts_number(c)) {
        const std::string_view word = take_word();
        // The longest of these words has five letters, so longer words skip the comparisons.
        if (word.size() <= 5 && (word == "BI" || word == "true" || word == "false" || word == "null")) return false;
        if (!out.operation(word)) return false;
        continue;
      }
      if (!value(out, 0)) return false;
    }
  }

 private:
  // A NUL byte is neither a space nor regular here, so it makes the parse give up.
  static bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; }
  static bool is_delimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
  }
  static bool is_regular(char c) {
    // The cast keeps bytes from 0x80 up regular where char is signed; they would otherwise compare
    // as negative.
    return !is_space(c) && !is_delimiter(c) && static_cast<unsigned char>(c) >= 0x20;
  }
  static bool starts_number(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

  void skip_space() {
    while (at_ < text_.size() && is_space(text_[at_])) ++at_;
  }
  std::string_view take_word() {
    const std::size_t from = at_;
    while (at_ < text_.size() && is_regular(text_[at_])) ++at_;
    return text_.substr(from, at_ - from);
  }

  // The caller must have checked that a byte is left. The depth counts the arrays already open
  // around this value.
  bool value(PdfContentBuilder& out, std::size_t depth) {
    const char c = text_[at_];
    if (starts_number(c)) return number(out);
    if (c == '/') {
      ++at_;
      const std::string_view word = take_word();
      if (word.empty() || word.find('#') != std::string_view::npos) return false;
      return out.text(PdfObjectKind::name, word);
    }
    if (c == '(') return literal(out);
    if (c == '<') return hex(out);
    if (c == '[') {
      // This bounds the recursion: 64 nested arrays are read, and a 65th gives up.
      if (depth >= 64) return false;
      ++at_;
      out.open_array();
      while (true) {
        skip_space();
        if (at_ == text_.size()) return false;
        if (text_[at_] == ']') {
          ++at_;
          return out.close_array();
        }
        if (is_regular(text_[at_]) && !starts_number(text_[at_])) return false;
        if (!value(out, depth + 1)) return false;
      }
    }
    return false;
  }

  // [+-]?(digits[.digits*] | .digits), ended by a space or a delimiter.
  bool number(PdfContentBuilder& out) {
    const std::size_t from = at_;
    std::size_t i = at_;
    if (text_[i] == '+' || text_[i] == '-') ++i;
    std::size_t digits = 0;
    bool point = false;
    for (; i < text_.size(); ++i) {
      const char c = text_[i];
      if (c >= '0' && c <= '9') {
        ++digits;
      } else if (c == '.' && !point) {
        point = true;
      } else {
        break;
      }
    }
    // A lone sign or point has no digits. Eighteen digits stay below the long long maximum of
    // about 9.2e18, so the integer cannot overflow.
    if (digits == 0 || digits > 18) return false;
    // "1.2.3" stops at its second point and "5-3" at its minus; both are regular bytes, so both
    // are left to libqpdf.
    if (i < text_.size() && is_regular(text_[i])) return false;
    at_ = i;
    // from_chars accepts a leading minus but not a plus, so "+12.5" is converted from its "1".
    const char* first = text_.data() + from + (text_[from] == '+' ? 1 : 0);
    const char* last = text_.data() + i;
    if (point) {
      // The reader's reading of a real: its digits as a 32-bit float.
      float r = 0;
      const auto [end, ec] = std::from_chars(first, last, r);
      return out.real(ec == std::errc{} && end == last ? std::optional<float>(r) : std::nullopt);
    }
    long long n = 0;
    if (std::from_chars(first, last, n).ec != std::errc{}) return false;
    return out.integer(n);
  }

  bool literal(PdfContentBuilder& out) {
    ++at_;
    // The string's bytes are appended straight to the builder's buffer, and this start position
    // tells end_bytes where they begin.
    const std::uint32_t from = out.begin_bytes();
    std::string& bytes = out.bytes();
    // Unescaped parentheses may nest and belong to the string: "(a(b)c)" counts 1, 2, 1, 0 and
    // yields a(b)c.
    std::size_t open = 1;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      // PDF reads a raw carriage return in a string as a newline, a conversion left to libqpdf.
      if (c == '\r') return false;
      if (c == '(') {
        ++open;
      } else if (c == ')') {
        if (--open == 0) return out.end_bytes(PdfObjectKind::string, from);
      } else if (c == '\\') {
        if (at_ == text_.size()) return false;
        const char e = text_[at_++];
        switch (e) {
          case 'n': bytes += '\n'; continue;
          case 'r': bytes += '\r'; continue;
          case 't': bytes += '\t'; continue;
          case 'b': bytes += '\b'; continue;
          case 'f': bytes += '\f'; continue;
          case '(': case ')': case '\\': bytes += e; continue;
          default: break;
        }
        if (e >= '0' && e <= '7') {
          unsigned v = static_cast<unsigned>(e - '0');
          // Up to two more octal digits follow the first: "\053" goes 0, 5, 43, which is "+".
          for (int k = 0; k < 2 && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '7'; ++k)
            v = v * 8 + static_cast<unsigned>(text_[at_++] - '0');
          // Three digits can reach 511, so only the low eight bits are kept.
          bytes += static_cast<char>(v & 0xFF);
          continue;
        }
        return false;  // a line end and other escapes: left to libqpdf
      }
      bytes += c;
    }
    return false;
  }

  bool hex(PdfContentBuilder& out) {
    ++at_;
    // A second "<" opens a dictionary, not a string.
    if (at_ < text_.size() && text_[at_] == '<') return false;
    const std::uint32_t from = out.begin_bytes();
    std::string& bytes = out.bytes();
    // Holds the first digit of a pair until its second arrives; -1 means none is waiting.
    int high = -1;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '>') {
        // An odd last digit is taken as if a 0 followed it, so "<901FA>" ends in the byte 0xA0.
        if (high >= 0) bytes += static_cast<char>(high << 4);
        return out.end_bytes(PdfObjectKind::string, from);
      }
      if (is_space(c)) continue;
      int v;
      if (c >= '0' && c <= '9') v = c - '0';
      else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
      else return false;
      if (high < 0) {
        high = v;
      } else {
        bytes += static_cast<char>((high << 4) | v);
        high = -1;
      }
    }
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

// Returns nothing when the plain parser gives up, which does not mean the content is malformed.
// Exceptions are turned into the same result, so the caller can still try libqpdf, and the partly
// filled builder is discarded.
std::optional<PdfContent> parse_pdf_content_directly(std::string_view content) {
  if (content.size() > PdfContentBuilder::content_limit) return std::nullopt;
  try {
    PdfContentBuilder out;
    if (PlainContent(content).parse(out)) return std::move(out).finish();
  } catch (...) {
  }
  return std::nullopt;
}

// The limit is tested here as well, because an empty direct result would otherwise send oversized
// content on to libqpdf.
std::optional<PdfContent> parse_pdf_content(std::string_view content) {
  if (content.size() > PdfContentBuilder::content_limit) return std::nullopt;
  if (auto direct = parse_pdf_content_directly(content)) return direct;
  return parse_pdf_content_by_libqpdf(content);
}

}  // namespace nilvo
