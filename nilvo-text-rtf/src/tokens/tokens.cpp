/*
 * Splits RTF bytes into a flat token vector in one forward pass and leaves the meaning of words to
 * the interpreter, except for "\bin", whose data it must step over. Neighbouring plain characters,
 * or neighbouring raw and escaped bytes, gather in one pending run. A brace, a control word or
 * symbol, or a run of the other kind flushes it first, so tokens keep the order of the source.
 * Byte runs stay undecoded here because their encoding depends on the font in force;
 * decode_rtf_bytes is called once that is known.
 */
#include "nilvo-text-rtf/src/tokens/tokens.hpp"

#include "nilvo-text-rtf/src/charset/charset.hpp"

#include <limits>

namespace nilvo {

namespace {

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Gives -1 for anything that is not a hex digit, which makes backslash drop the escape.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view bytes) : in_(bytes) {}

  // Meant to be called once per object, since it moves the tokens out.
  std::vector<RtfToken> run() {
    while (at_ < in_.size()) {
      const auto c = static_cast<unsigned char>(in_[at_]);
      // A line break in the source is not content and does not flush, so text broken over two
      // lines stays one token.
      if (c == '\r' || c == '\n') {
        ++at_;
      } else if (c == '\\') {
        backslash();
      } else if (c == '{' || c == '}') {
        flush();
        out_.push_back(RtfToken{c == '{' ? RtfTokenKind::GroupStart : RtfTokenKind::GroupEnd, {}, {}});
        ++at_;
      } else {
        // A run of plain characters, or of bytes past ASCII, is taken at once.
        const bool high = c >= 0x80;
        std::size_t end = at_ + 1;
        while (end < in_.size() && plain(static_cast<unsigned char>(in_[end]), high)) ++end;
        if (high) byte(in_.substr(at_, end - at_));
        else text(in_.substr(at_, end - at_));
        at_ = end;
      }
    }
    flush();
    return std::move(out_);
  }

 private:
  // One pending run at a time: a text run or a byte run; the other kind ends it.
  static bool plain(unsigned char c, bool high) {
    if (high) return c >= 0x80;
    return c < 0x80 && c != '\\' && c != '{' && c != '}' && c != '\r' && c != '\n';
  }
  void text(std::string_view run) {
    if (pending_kind_ != RtfTokenKind::Text) flush();
    pending_kind_ = RtfTokenKind::Text;
    pending_.append(run);
  }
  void byte(std::string_view run) {
    if (pending_kind_ != RtfTokenKind::Byte) flush();
    pending_kind_ = RtfTokenKind::Byte;
    pending_.append(run);
  }
  void byte(char c) { byte(std::string_view(&c, 1)); }
  void flush() {
    if (!pending_.empty()) out_.push_back(RtfToken{pending_kind_, std::move(pending_), {}});
    // The string may have been moved from, which leaves its content unspecified; clearing it makes
    // it usable for the next run.
    pending_.clear();
    pending_kind_ = RtfTokenKind::Text;
  }

  void backslash() {
    ++at_;
    if (at_ >= in_.size()) return;  // a trailing backslash is dropped
    const auto next = static_cast<unsigned char>(in_[at_]);
    if (next == '\'') {
      ++at_;
      // An escape cut off by the end of the input is dropped with whatever digit is left.
      if (in_.size() - at_ < 2) {
        at_ = in_.size();
        return;
      }
      const int high = hex_value(static_cast<unsigned char>(in_[at_]));
      const int low = hex_value(static_cast<unsigned char>(in_[at_ + 1]));
      // Both characters are consumed even if they are not hex digits. "\'e9" gives 14 * 16 + 9 =
      // 233, the byte E9.
      at_ += 2;
      // A run of escapes stays one byte run, so a page of Cyrillic is one token.
      if (high >= 0 && low >= 0) byte(static_cast<char>(high * 16 + low));
      return;
    }
    // Placed after the hex escape, which extends the pending run; everything from here on makes a
    // token of its own.
    flush();
    if (next == '\r' || next == '\n') {
      // A backslash ending a line is a paragraph mark, as "\par" is.
      out_.push_back(RtfToken{RtfTokenKind::ControlWord, "par", {}});
      ++at_;
      // CR LF counts as one line end, so it gives one paragraph mark.
      if (next == '\r' && at_ < in_.size() && in_[at_] == '\n') ++at_;
      return;
    }
    // One character makes the symbol, so in "\{" the brace is consumed here and does not open a
    // group.
    if (!is_letter(next)) {
      out_.push_back(RtfToken{RtfTokenKind::ControlSymbol, std::string(1, static_cast<char>(next)), {}});
      ++at_;
      return;
    }
    const std::size_t start = at_;
    while (at_ < in_.size() && is_letter(static_cast<unsigned char>(in_[at_]))) ++at_;
    RtfToken word{RtfTokenKind::ControlWord, std::string(in_.substr(start, at_ - start)), {}};
    if (at_ < in_.size() && (in_[at_] == '-' || is_digit(static_cast<unsigned char>(in_[at_])))) {
      const bool negative = in_[at_] == '-';
      if (negative) ++at_;
      const std::size_t digits = at_;
      std::int64_t value = 0;
      bool fits = true;
      while (at_ < in_.size() && is_digit(static_cast<unsigned char>(in_[at_]))) {
        if (fits) {
          value = value * 10 + (in_[at_] - '0');
          // Stops adding up once the value passes 2147483648, so a long row of digits cannot
          // overflow, yet the rest of the digits are still consumed. The bound is one above the
          // largest int32 so that -2147483648 gets through.
          if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) fits = false;
        }
        ++at_;
      }
      if (negative) value = -value;
      // Refuses a minus sign without digits, and the positive 2147483648 that the loop let pass;
      // the word is then kept without a parameter.
      if (fits && at_ > digits && value >= std::numeric_limits<std::int32_t>::min() &&
          value <= std::numeric_limits<std::int32_t>::max())
        word.parameter = static_cast<std::int32_t>(value);
    }
    // One space ends the word and belongs to it; a second one is text.
    if (at_ < in_.size() && in_[at_] == ' ') ++at_;
    const bool binary = word.text == "bin" && word.parameter && *word.parameter > 0;
    // Worked out before the word is moved away below. The data starts after the delimiting space,
    // and the skip is cut to what is left of the input.
    const std::size_t data = binary ? static_cast<std::size_t>(*word.parameter) : 0;
    out_.push_back(std::move(word));
    // Binary data is skipped as data: its bytes never open groups or become text.
    at_ += std::min(data, in_.size() - at_);
  }

  std::string_view in_;
  std::size_t at_ = 0;
  std::vector<RtfToken> out_;
  std::string pending_;
  RtfTokenKind pending_kind_ = RtfTokenKind::Text;
};

}  // namespace

std::vector<RtfToken> tokenize_rtf(std::string_view bytes) { return Tokenizer(bytes).run(); }

// Windows-1252 is used both when the file names no character set and when the label it gives is
// not a known encoding.
Encoding rtf_document_encoding(std::string_view bytes) {
  if (const auto label = rtf_charset_label(bytes))
    if (const auto encoding = encoding_for_label(*label)) return *encoding;
  return Encoding::Windows1252;
}

std::string decode_rtf_bytes(std::string_view run, Encoding encoding) {
  // A byte order mark at the start of a run outranks the encoding passed in, and is removed before
  // decoding.
  if (run.size() >= 3 && run.starts_with("\xEF\xBB\xBF"))
    return decode_with_encoding(run.substr(3), Encoding::Utf8, DetectedBy::ByteOrderMark).text;
  if (run.size() >= 2 && run.starts_with("\xFF\xFE"))
    return decode_with_encoding(run.substr(2), Encoding::Utf16Le, DetectedBy::ByteOrderMark).text;
  if (run.size() >= 2 && run.starts_with("\xFE\xFF"))
    return decode_with_encoding(run.substr(2), Encoding::Utf16Be, DetectedBy::ByteOrderMark).text;
  return decode_with_encoding(run, encoding, DetectedBy::Declared).text;
}

}  // namespace nilvo
