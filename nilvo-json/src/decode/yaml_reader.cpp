// The YAML 1.2 reader. The scanner turns the text into tokens; where a plain
// or quoted scalar, an alias or a flow collection might be an implicit key it
// keeps the place, and when the ':' after it arrives, it puts the key token
// (and, in block context, the start of the mapping) in front of it. Implicit
// keys stand on one line and within 1024 characters, so that lookahead is
// bounded. Inside flow mappings no place is kept: there every node before a
// ':' is a key, on any line. The parser is a state machine over the tokens
// with its own stack of states. Every text the events carry is copied out of
// the input, so the caller may give back what the scanner has passed.

#include "nilvo-json/src/decode/yaml_reader.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// Compared with a difference of byte positions, with the limit included: a ':' exactly 1024 bytes
// after the start of the key still makes it one.
constexpr std::size_t kMaxImplicitKey = 1024;

// A place in the text, counted from zero. `pos` counts bytes while `column` counts characters, so
// after a three-byte character the two differ by two more.
struct Mark {
  std::size_t pos = 0;
  std::size_t line = 0;
  std::size_t column = 0;
};

// Not each kind has characters of its own in the text. BlockSequenceStart, BlockMappingStart and
// BlockEnd come from changes of indentation, and Key comes either from '?' or is put in
// afterwards, once a ':' shows that the node before it was a key.
enum class Tok : std::uint8_t {
  StreamStart,
  StreamEnd,
  VersionDirective,
  TagDirective,
  DocumentStart,
  DocumentEnd,
  BlockSequenceStart,
  BlockMappingStart,
  BlockEnd,
  FlowSequenceStart,
  FlowSequenceEnd,
  FlowMappingStart,
  FlowMappingEnd,
  BlockEntry,
  FlowEntry,
  Key,
  Value,
  Alias,
  Anchor,
  Tag,
  Scalar,
};

// Owns its strings, so the parser can move them into an event; it has to do so before it pops the
// token.
struct Token {
  Tok type = Tok::StreamStart;
  YamlScalarStyle style = YamlScalarStyle::Plain;
  Mark mark;
  std::string value;  // scalar text, anchor or alias name, tag handle, directive handle or version
  std::string extra;  // tag suffix, directive prefix
};

std::string at_text(const Mark& m) {
  return " at line " + std::to_string(m.line + 1) + " column " + std::to_string(m.column + 1);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_break(char c) { return c == '\n' || c == '\r'; }
// The end of the text reads as '\0': the text holds no zero bytes once checked.
bool is_blank_or_end(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0'; }
bool is_flow_indicator(char c) { return c == ',' || c == '[' || c == ']' || c == '{' || c == '}'; }
bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Valid for hexadecimal digits alone, so callers test is_hex_digit first. Setting bit 0x20 turns a
// capital into its small letter: 'B' (0x42) becomes 'b' (0x62), which gives 1 + 10 = 11.
int hex_value(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Checks that the text is UTF-8 of printable characters (tab and line breaks
// allowed), a stretch at a time ahead of the scanner, so that a fault far into
// a large text does not keep the reader from giving back what it has passed.
class CharacterCheck {
 public:
  explicit CharacterCheck(std::string_view s) : s_(s) {}

  // Checks on to `limit`; false at the first fault (then `fault` and
  // `fault_at` say what and where).
  bool check_to(std::size_t limit) {
    // A fault is final: i_ stays on the offending character, and later calls answer false without
    // reading on.
    if (!fault.empty()) return false;
    // The limit decides where the last character may start, not where it ends. A four-byte
    // character that starts at limit - 1 is read whole, which leaves i_ three bytes past the
    // limit.
    const std::size_t n = std::min(limit, s_.size());
    while (i_ < n) {
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c < 0x80) {
        if (c >= 0x20 && c != 0x7F) {
          ++i_;
          ++column_;
          continue;
        }
        if (c == '\n') {
          ++line_;
          column_ = 0;
          ++i_;
          continue;
        }
        if (c == '\t' || c == '\r') {
          ++i_;
          ++column_;
          continue;
        }
        // Zero bytes are refused here along with the other control characters. The scanner depends
        // on that, since it reads '\0' as the end of the text.
        return fail("control characters are not allowed");
      }
      // The leading octet gives the length and the first bits of the code point. For E2 82 AC:
      // length 3, cp = 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364, which is U+20AC.
      std::size_t len = 0;
      std::uint32_t cp = 0;
      if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
      else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
      else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
      else return fail("invalid leading UTF-8 octet");
      // Measured against the whole text and not against n, so a sequence that crosses the limit
      // does not look cut off. It must come before the loop, which reads the trailing octets
      // unchecked.
      if (i_ + len > s_.size()) return fail("incomplete UTF-8 octet sequence");
      for (std::size_t k = 1; k < len; ++k) {
        const auto t = static_cast<unsigned char>(s_[i_ + k]);
        if ((t & 0xC0) != 0x80) return fail("invalid trailing UTF-8 octet");
        cp = (cp << 6) | (t & 0x3F);
      }
      // Refuses forms longer than needed. C0 80 decodes to 0 with length 2, and taking it would
      // let a zero character in by another spelling.
      if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000))
        return fail("invalid length of a UTF-8 sequence");
      if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail("invalid Unicode character");
      // Of the range 0x80 to 0x9F just 0x85 passes, as it is a line break character. U+FFFE and
      // U+FFFF fall out as well, whereas U+FEFF lies inside the third range and is accepted.
      const bool printable = cp == 0x85 || (cp >= 0xA0 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
                             (cp >= 0x10000 && cp <= 0x10FFFF);
      if (!printable) return fail("control characters are not allowed");
      i_ += len;
      ++column_;
    }
    return true;
  }
  // How far the text is known to be good: the end of the last character taken, or the start of the
  // faulty one.
  std::size_t checked() const { return i_; }

  std::string fault;
  std::size_t fault_at = 0;

 private:
  // Marks the first octet of the character at fault, since i_ moves on only after the whole
  // character has passed.
  bool fail(const char* what) {
    fault = std::string(what) + at_text(Mark{i_, line_, column_});
    fault_at = i_;
    return false;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::size_t line_ = 0;
  std::size_t column_ = 0;
};

// UTF-16 and UTF-32 as the YAML rules detect them: by the byte-order mark, or
// by the zero bytes around an ASCII first character. Empty when the text is
// (taken as) UTF-8; a fault in the encoding sets `fault`.
std::string transcode(std::string_view s, bool& transcoded, std::string& fault) {
  transcoded = false;
  // Past the end it gives 0x100, a value no byte has, so a missing byte matches neither 0 nor an
  // ASCII test. A text of the single letter "a" is therefore not taken for UTF-16.
  auto b = [&](std::size_t i) -> unsigned { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0x100; };
  int width = 0;
  bool big = false;
  std::size_t skip = 0;
  // The four-byte forms have to be tried first. FF FE 00 00 also begins with the two-byte mark FF
  // FE, and 61 00 00 00 also fits the little-endian UTF-16 test.
  if (b(0) == 0 && b(1) == 0 && b(2) == 0xFE && b(3) == 0xFF) width = 4, big = true, skip = 4;
  else if (b(0) == 0xFF && b(1) == 0xFE && b(2) == 0 && b(3) == 0) width = 4, big = false, skip = 4;
  else if (b(0) == 0 && b(1) == 0 && b(2) == 0 && b(3) != 0 && b(3) < 0x80) width = 4, big = true;
  else if (b(0) != 0 && b(0) < 0x80 && b(1) == 0 && b(2) == 0 && b(3) == 0) width = 4, big = false;
  else if (b(0) == 0xFE && b(1) == 0xFF) width = 2, big = true, skip = 2;
  else if (b(0) == 0xFF && b(1) == 0xFE) width = 2, big = false, skip = 2;
  else if (b(0) == 0 && b(1) != 0 && b(1) < 0x80) width = 2, big = true;
  else if (b(0) != 0 && b(0) < 0x80 && b(1) == 0) width = 2, big = false;
  if (width == 0) return {};
  transcoded = true;
  std::string out;
  out.reserve(s.size());
  std::size_t i = skip;
  // Puts `width` bytes together in the order found. Big-endian 00 41 gives 0x00 << 8 | 0x41, and
  // little-endian 41 00 gives the same 0x41. The caller makes sure that all of them lie inside the
  // text.
  auto unit = [&](std::size_t at) -> std::uint32_t {
    std::uint32_t v = 0;
    for (int k = 0; k < width; ++k) {
      const std::uint32_t byte = static_cast<unsigned char>(s[at + k]);
      v |= big ? byte << (8 * (width - 1 - k)) : byte << (8 * k);
    }
    return v;
  };
  while (i < s.size()) {
    // A remainder shorter than one unit is a fault; reading it would run past the end.
    if (i + width > s.size()) {
      fault = "incomplete UTF-" + std::to_string(width * 8) + " character";
      return {};
    }
    std::uint32_t cp = unit(i);
    i += width;
    // Characters above U+FFFF take two units in UTF-16. D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    if (width == 2 && cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 2 > s.size()) {
        fault = "incomplete UTF-16 surrogate pair";
        return {};
      }
      const std::uint32_t low = unit(i);
      if (low < 0xDC00 || low > 0xDFFF) {
        fault = "invalid UTF-16 surrogate pair";
        return {};
      }
      i += 2;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // Reached by a low surrogate without a high one before it in UTF-16, and by either kind in
      // UTF-32, which has no pairs.
      fault = "invalid UTF-" + std::to_string(width * 8) + " surrogate";
      return {};
    } else if (cp > 0x10FFFF) {
      // Can happen in UTF-32 alone: a two-byte unit ends at 0xFFFF, and the largest surrogate pair
      // makes exactly 0x10FFFF.
      fault = "invalid Unicode character";
      return {};
    }
    append_utf8(out, cp);
  }
  return out;
}

// ---- The scanner -------------------------------------------------------------

class Scanner {
 public:
  // Keeps a pointer to the text and no copy, so the text has to stay in place for as long as it is
  // being read.
  explicit Scanner(std::string_view text) : s_(text.data()), n_(text.size()), check_(text) {}

  // The next token, kept at the head of the queue until `pop`.
  bool peek(Token*& out) {
    // Filling the queue may put tokens in front of others, so a pointer from an earlier peek must
    // not be used after the next peek or pop.
    if (!fill()) return false;
    out = &tokens_.front();
    return true;
  }
  // Counting the tokens taken lets a place in the whole stream be turned into a place in the
  // queue: token number 5 stands at index 2 once three are gone. The queue must hold a token,
  // which a successful peek ensures.
  void pop() {
    tokens_.pop_front();
    ++tokens_taken_;
  }
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  // The first error stays; a later one that follows from it does not replace it.
  void set_error(std::string e) {
    if (error_.empty()) error_ = std::move(e);
  }
  // How far the scanner has read. This can be well past the token the parser is looking at,
  // because a possible key makes the scanner read ahead.
  std::size_t pos() const { return pos_; }
  const char* data() const { return s_; }

 private:
  // The place where an implicit key may have begun. It is kept per flow level, and a ':' met in
  // time uses it to put tokens in front of the node that began there.
  struct SimpleKey {
    bool possible = false;
    // Set in block context when the node stands exactly at the column of the open collection.
    // There it can be nothing but a key, so going without its ':' is an error instead of merely
    // ending the chance.
    bool required = false;
    bool tab_before = false;  // a tab stood in the white space before it on its line
    // Counted from the start of the stream and not within the queue, so it stays right while the
    // parser takes tokens from the front.
    std::size_t token_number = 0;
    Mark mark;
  };

  // ---- reading

  char at(std::size_t k = 0) const {
    // Any place past the end reads as '\0', so callers can look several characters ahead without a
    // check of their own. The end is n_, which a character fault may have moved forward.
    const std::size_t i = pos_ + k;
    return i < n_ ? s_[i] : '\0';
  }
  Mark mark() const { return Mark{pos_, line_, column_}; }
  // Moves past one character (all its bytes), not a line break.
  void skip() {
    // The column grows by one for the whole character, while pos_ also passes the trailing octets,
    // whose top bits are 10. A three-byte character moves pos_ by 3 and column_ by 1.
    ++column_;
    ++pos_;
    while (pos_ < n_ && (static_cast<unsigned char>(s_[pos_]) & 0xC0) == 0x80) ++pos_;
  }
  // For characters already known to be ASCII and not line breaks: here one byte is one column.
  void skip_ascii(std::size_t k) {
    pos_ += k;
    column_ += k;
  }
  // Moves past a line break ("\r\n" is one).
  void skip_break() {
    // Reads s_[pos_] without a bounds check, so callers must already have seen a line break here.
    if (s_[pos_] == '\r' && at(1) == '\n') ++pos_;
    ++pos_;
    ++line_;
    column_ = 0;
  }
  // Copies one character.
  void copy(std::string& out) {
    const std::size_t from = pos_;
    skip();
    out.append(s_ + from, pos_ - from);
  }

  bool fail(std::string message, const Mark& m) {
    set_error(message + at_text(m));
    return false;
  }

  // ---- the queue

  // The check stays this far ahead of the scanner; a token longer than that
  // is checked when the next one is fetched. At a fault the text ends there
  // for the scanner, and whatever the scanner then makes of its end, the
  // fault is what is reported.
  static constexpr std::size_t kCheckAhead = 1 << 16;

  bool check_ahead() {
    // The check runs in strides and not for each token. After the first 65536 bytes nothing is
    // done until the scanner has passed byte 32768; then the check goes on to 65536 bytes ahead of
    // it. Once n_ is reached there is nothing left to check.
    if (check_.checked() >= pos_ + kCheckAhead / 2 || check_.checked() >= n_) return true;
    if (!check_.check_to(pos_ + kCheckAhead)) {
      // The scanner already stands at or behind the fault, so there is no good text left to read
      // first.
      if (check_.fault_at <= pos_) {
        error_ = check_.fault;
        return false;
      }
      // From here on at() gives '\0' at the fault. The check stands still there too, so checked()
      // equals n_ and later calls return at the top.
      n_ = check_.fault_at;
    }
    return true;
  }

 public:
  // At the scanner's end or fault: a fault in the characters up to where it
  // stands is the one reported.
  bool report_fault() {
    // Makes sure that the character the scanner stopped at has been looked at, since a long token
    // may have run past the checked part.
    if (check_.fault.empty()) check_.check_to(pos_ + 1);
    // A fault further on has not been reached yet, so the scanner's or the parser's own error
    // stands.
    if (check_.fault.empty() || check_.fault_at > pos_) return false;
    // Replaces an error already set. Cutting the text short at the fault can make an open quote
    // look unclosed, and that message would hide the real cause.
    error_ = check_.fault;
    return true;
  }

 private:
  // A fault met while looking ahead for a key waits until the tokens before it
  // are taken: what they make (a nesting too deep, say) comes first.
  bool fill() {
    // Reads until the first token in the queue can be handed out for good. That is so once no kept
    // place points at it, because a ':' could otherwise still put a mapping start and a key before
    // it.
    if (failed()) return false;
    for (;;) {
      // Once a fault is held back the scanner reads no further; the loop then just gives out what
      // is queued. Places out of reach are dropped first, so that they don't force more reading.
      if (deferred_.empty()) {
        if (!check_ahead() || !stale_keys()) {
          if (!defer()) return false;
          continue;
        }
      }
      bool need = tokens_.empty();
      if (!need && deferred_.empty()) {
        // In "a: 1" the scalar "a" waits here until the ':' has been read. Handed out at once, it
        // would reach the parser as a plain value, with no mapping around it.
        for (std::size_t i = stale_from_; i < keys_.size(); ++i) {
          if (keys_[i].possible && keys_[i].token_number == tokens_taken_) {
            need = true;
            break;
          }
        }
      }
      if (!need) return true;
      if (!deferred_.empty()) {
        // The tokens before the fault are gone, so now it becomes the error.
        error_ = std::move(deferred_);
        return false;
      }
      if (stream_ended_) {
        if (tokens_.empty()) return fail("no more tokens", mark());
        // With the stream at its end nothing more can be put in front of the queued tokens, so
        // they go out as they are.
        return true;
      }
      if (!fetch() && !defer()) return false;
    }
  }

  // Holds the scanner's fault back while tokens wait; false when none do.
  bool defer() {
    if (tokens_.empty() || keep_fault_) return false;
    // error_ is emptied so that failed() stays false and the reader goes on asking for the tokens
    // still queued.
    deferred_ = std::move(error_);
    error_.clear();
    return true;
  }

  void push(Tok type, const Mark& m) {
    Token t;
    t.type = type;
    t.mark = m;
    tokens_.push_back(std::move(t));
  }

  // ---- implicit keys

  // Keys on an earlier line or too far back can no longer be keys; one that
  // had to be is an error. Places kept grow with the flow level, older ones at
  // lower levels, so the scan stops at the first key still in reach.
  bool stale_keys() {
    // stale_from_ skips the levels already known to hold no usable place. Without it a deeply
    // nested flow collection would have all its levels scanned again for each token.
    for (std::size_t i = stale_from_; i < keys_.size(); ++i) {
      SimpleKey& k = keys_[i];
      if (!k.possible) {
        if (i == stale_from_) ++stale_from_;
        continue;
      }
      if (k.mark.line == line_ && pos_ - k.mark.pos <= kMaxImplicitKey) break;
      // Reached when the line has ended, or the limit is passed, with no ':' for a node that could
      // be nothing but a key.
      if (k.required) return missing_colon(k);
      k.possible = false;
      if (i == stale_from_) ++stale_from_;
    }
    return true;
  }

  // A key that had to be one names the tokens waiting behind it: this fault
  // is not held back.
  bool missing_colon(const SimpleKey& k) {
    keep_fault_ = true;
    return fail("could not find expected ':'", k.mark);
  }

  bool in_flow_mapping() const { return !flow_.empty() && flow_.back() == '{'; }

  // Called before the token of a node is pushed, by the tokens that can begin an implicit key.
  // When keys are not allowed here, a place kept earlier is left alone; that is how a place taken
  // at an anchor survives the scalar after it.
  bool save_key() {
    if (!key_allowed_ || in_flow_mapping()) return true;
    // indent_ is the column of the innermost open block collection. A node at that very column, in
    // block context, has to be the next key of it.
    const bool required = flow_.empty() && indent_ == static_cast<long>(column_);
    SimpleKey& k = keys_.back();
    // The new node would take over the place of one that still lacks its ':', so this is the last
    // moment to report that one.
    if (k.possible && k.required) return missing_colon(k);
    k.possible = true;
    k.required = required;
    k.tab_before = tab_before_;
    // The number the coming token will get: with three taken and two queued it is number 5, the
    // sixth of the stream.
    k.token_number = tokens_taken_ + tokens_.size();
    k.mark = mark();
    // The level may lie below the part the scan still looks at, so the start is drawn back for the
    // new place to be seen.
    stale_from_ = std::min(stale_from_, keys_.size() - 1);
    return true;
  }

  // Gives up the place at the current level, for tokens after which the earlier node can no longer
  // become a key.
  bool remove_key() {
    SimpleKey& k = keys_.back();
    if (k.possible && k.required) return missing_colon(k);
    k.possible = false;
    return true;
  }

  // ---- indentation

  // A block collection opens at `column`: its start token goes at `number`
  // (a place in the token stream) or at the end.
  bool roll_indent(std::size_t column, std::size_t number, bool at_end, Tok type, const Mark& m, bool tab_before) {
    // Inside brackets indentation opens nothing; the brackets do.
    if (!flow_.empty()) return true;
    // Not deeper than the open collection, so the token belongs to it. This is also why a '-' at
    // the column of its parent key brings no BlockSequenceStart: the parser sees bare BlockEntry
    // tokens there.
    if (indent_ >= static_cast<long>(column)) return true;
    if (tab_before) return fail("tabs are not allowed as indentation", m);
    // The outer column is saved for unroll_indent to return to, so indents_ holds one entry per
    // open block collection.
    indents_.push_back(indent_);
    indent_ = static_cast<long>(column);
    Token t;
    t.type = type;
    t.mark = m;
    if (at_end) {
      tokens_.push_back(std::move(t));
    } else {
      // `number` belongs to a token still in the queue, as fill does not hand out a token while a
      // kept place points at it. The subtraction gives its index.
      tokens_.insert(tokens_.begin() + static_cast<std::ptrdiff_t>(number - tokens_taken_), std::move(t));
    }
    return true;
  }

  // Closes the block collections deeper than `column`, with one BlockEnd for each. With 0, 2 and 4
  // open, a token at column 2 closes just the innermost; passing -1 closes them all.
  void unroll_indent(long column) {
    if (!flow_.empty()) return;
    while (indent_ > column) {
      push(Tok::BlockEnd, mark());
      indent_ = indents_.back();
      indents_.pop_back();
    }
  }

  // ---- white space and comments

  // Skips to the next token. `tab_before_` says whether a tab stood in the
  // white space just before it, `line_tab_` whether it is the first token of
  // its line with a tab in its indentation.
  bool skip_to_token() {
    tab_before_ = false;
    line_tab_ = false;
    // Whether a '#' here may open a comment. Directly after a token it may not, unless white space
    // or a line break has been passed.
    bool spaced = pos_ == 0 || column_ == 0;
    for (;;) {
      while (at() == ' ' || at() == '\t') {
        if (at() == '\t') {
          tab_before_ = true;
          // A tab after a token on the same line separates and does not indent, so it counts as
          // indentation just while no token has ended on this line.
          if (last_token_line_ != line_) line_tab_ = true;
        }
        skip_ascii(1);
        spaced = true;
      }
      if (at() == '#') {
        if (!spaced) return fail("a comment must be separated from what it follows by white space", mark());
        while (pos_ < n_ && !is_break(s_[pos_])) skip();
      }
      if (is_break(at())) {
        skip_break();
        // A new line in block context may begin with a key, a '-' or a '?'. In flow context line
        // breaks mean nothing, and the tokens themselves decide.
        if (flow_.empty()) key_allowed_ = true;
        tab_before_ = false;
        line_tab_ = false;
        spaced = true;
        continue;
      }
      return true;
    }
  }

  // ---- tokens

  bool fetch() {
    // The first call just opens the stream. It sets up the place for the block level, which later
    // code expects at keys_[0], and passes a byte-order mark without counting a column, so the
    // first character still stands at column 0.
    if (!stream_started_) {
      stream_started_ = true;
      keys_.emplace_back();
      if (n_ >= 3 && static_cast<unsigned char>(s_[0]) == 0xEF && static_cast<unsigned char>(s_[1]) == 0xBB &&
          static_cast<unsigned char>(s_[2]) == 0xBF)
        pos_ = 3;
      push(Tok::StreamStart, mark());
      return true;
    }
    // After a block scalar, line_ is already the line of the next token. Recording it would make
    // that token look like a later one on its line and hide a tab in its indentation.
    const bool ok = fetch_token();
    // The line the last token ended on; after a block scalar, none.
    last_token_line_ = block_scalar_ended_ ? static_cast<std::size_t>(-1) : line_;
    block_scalar_ended_ = false;
    return ok;
  }

  bool fetch_token() {
    if (!skip_to_token()) return false;
    // The white space may have crossed a line break, so the kept places are aged once more before
    // a ':' at this position could use one.
    if (!stale_keys()) return false;
    const char c = at();

    if (flow_.empty()) {
      // Indentation is spaces: a tab in it may only precede a comment or the
      // end of the line, or white space inside content more indented than
      // the collection it belongs to.
      if (line_tab_ && c != '\0' && static_cast<long>(count_leading_spaces()) <= indent_)
        return fail("tabs are not allowed as indentation", mark());
      // Comes before the token is looked at, so the BlockEnd tokens stand in front of it in the
      // queue.
      unroll_indent(static_cast<long>(column_));
    } else if (line_ != last_token_line_ && static_cast<long>(count_leading_spaces()) <= indent_ && c != '\0') {
      // Tested for the first token of a line. In "a: [" the mapping stands at column 0, so a ']'
      // on the next line fails at column 0 (0 <= 0) and passes at column 1.
      return fail("flow content must be indented more than the block it is in", mark());
    }

    if (c == '\0') return fetch_stream_end();
    if (column_ == 0 && c == '%') return fetch_directive();
    // The fourth character decides: "---" before a space, a line break or the end is a marker,
    // while "---a" goes on and is read as a plain scalar.
    if (column_ == 0 && ((c == '-' && at(1) == '-' && at(2) == '-') || (c == '.' && at(1) == '.' && at(2) == '.')) &&
        is_blank_or_end(at(3)))
      return fetch_document_marker(c == '-' ? Tok::DocumentStart : Tok::DocumentEnd);
    // A comment after "..." has been skipped already, so what is left on that line is content.
    if (after_document_end_ && line_ == document_end_line_)
      return fail("no content may follow \"...\" on its line", mark());

    // Taken and cleared in one go, so the flag speaks of the token directly before this one; white
    // space between them does not matter. It lets {"a":1} have its value without a space, whereas
    // [a:b] holds one plain scalar.
    const bool json_before = json_end_;
    json_end_ = false;
    switch (c) {
      case '[':
        return fetch_flow_start(Tok::FlowSequenceStart, '[');
      case '{':
        return fetch_flow_start(Tok::FlowMappingStart, '{');
      case ']':
        return fetch_flow_end(Tok::FlowSequenceEnd, '[');
      case '}':
        return fetch_flow_end(Tok::FlowMappingEnd, '{');
      case ',':
        return fetch_flow_entry();
      case '*':
        return fetch_anchor(Tok::Alias);
      case '&':
        return fetch_anchor(Tok::Anchor);
      case '!':
        return fetch_tag();
      case '\'':
        return fetch_quoted(true);
      case '"':
        return fetch_quoted(false);
      default:
        break;
    }
    if (c == '-' && is_blank_or_end(at(1))) return fetch_block_entry();
    // In flow context '?' also counts before a flow indicator, as in [?], where no white space
    // follows.
    if (c == '?' && (is_blank_or_end(at(1)) || (!flow_.empty() && is_flow_indicator(at(1))))) return fetch_key();
    if (c == ':' && (is_blank_or_end(at(1)) || (!flow_.empty() && (is_flow_indicator(at(1)) || json_before))))
      return fetch_value();
    // In flow context '|' and '>' open nothing and fall through to the error at the end.
    if ((c == '|' || c == '>') && flow_.empty()) return fetch_block_scalar(c == '|');
    // A plain scalar may start with '-', '?' or ':' when a safe character follows.
    const bool indicator = c == '-' || c == '?' || c == ':' || c == ',' || c == '[' || c == ']' || c == '{' ||
                           c == '}' || c == '#' || c == '&' || c == '*' || c == '!' || c == '|' || c == '>' ||
                           c == '\'' || c == '"' || c == '%' || c == '@' || c == '`';
    // Takes "-1", "?x" and ":x" as plain scalars. The same characters before white space have been
    // handled above as indicators.
    if (!indicator || ((c == '-' || c == '?' || c == ':') && !is_blank_or_end(at(1)) &&
                       (flow_.empty() || !is_flow_indicator(at(1)))))
      return fetch_plain();
    return fail(std::string("found character '") + c + "' that cannot start any token", mark());
  }

  std::size_t count_leading_spaces() const {
    // White space here is one byte per column, so going back column_ bytes reaches the start of
    // the line. The count stops at the first tab: two spaces, a tab and a space give 2.
    std::size_t k = pos_ - column_;  // only white space precedes on this line
    std::size_t spaces = 0;
    while (k < pos_ && s_[k] == ' ') ++k, ++spaces;
    return spaces;
  }

  bool fetch_stream_end() {
    if (column_ != 0) {
      // The last line had no line break: end it.
      column_ = 0;
      ++line_;
    }
    // Closes the open block collections before StreamEnd, so the parser gets their ends first.
    unroll_indent(-1);
    if (!remove_key()) return false;
    // An open flow collection is the parser's to name.
    key_allowed_ = false;
    push(Tok::StreamEnd, mark());
    stream_ended_ = true;
    return true;
  }

  bool fetch_document_marker(Tok type) {
    // Refused before the blocks are closed, because unroll_indent does nothing while a flow
    // collection is open.
    if (!flow_.empty()) return fail("a document marker cannot stand inside a flow collection", mark());
    unroll_indent(-1);
    if (!remove_key()) return false;
    key_allowed_ = false;
    const Mark m = mark();
    skip_ascii(3);
    push(type, m);
    // "---" starts a new document, on whose line content may follow. After "..." the line is
    // remembered, so that content there can be refused.
    if (type == Tok::DocumentStart) {
      after_document_end_ = false;
    } else {
      after_document_end_ = true;
      document_end_line_ = m.line;
    }
    return true;
  }

  // Directives stand outside the content, so open blocks are closed first. YAML and TAG each give
  // a token; other names are read over.
  bool fetch_directive() {
    unroll_indent(-1);
    if (!remove_key()) return false;
    key_allowed_ = false;
    const Mark m = mark();
    skip_ascii(1);
    std::string name;
    while (!is_blank_or_end(at())) copy(name);
    if (name.empty()) return fail("a directive needs a name", m);
    auto skip_blanks = [&] {
      while (is_blank(at())) skip_ascii(1);
    };
    // After its parameters a directive may have white space and a comment. The '#' needs a blank
    // before it, otherwise it counts as stray text.
    auto end_of_line = [&]() -> bool {
      const bool spaced = is_blank(at());
      skip_blanks();
      if (at() == '#' && spaced) {
        while (pos_ < n_ && !is_break(s_[pos_])) skip();
      }
      if (!is_break(at()) && at() != '\0') return fail("unexpected text after a directive", mark());
      return true;
    };
    if (name == "YAML") {
      skip_blanks();
      std::string version;
      while (!is_blank_or_end(at())) copy(version);
      const std::size_t dot = version.find('.');
      auto digits = [](std::string_view v) {
        return !v.empty() && std::all_of(v.begin(), v.end(), [](char d) { return d >= '0' && d <= '9'; });
      };
      // Split at the first dot, with digits needed on both sides: "1.2" passes, while "1", "1."
      // and "1.2.3" fail, the last because "2.3" is not all digits.
      if (dot == std::string::npos || !digits(std::string_view(version).substr(0, dot)) ||
          !digits(std::string_view(version).substr(dot + 1)))
        return fail("the YAML directive needs a version such as 1.2", m);
      if (!end_of_line()) return false;
      Token t;
      t.type = Tok::VersionDirective;
      t.mark = m;
      t.value = std::move(version);
      tokens_.push_back(std::move(t));
      return true;
    }
    if (name == "TAG") {
      skip_blanks();
      std::string handle;
      while (!is_blank_or_end(at())) copy(handle);
      // Allows "!", "!!" and names such as "!e!". For the single "!" both ends are the same
      // character and the range between them is empty, so the end must not be drawn in by one.
      const bool handle_ok = handle.size() >= 1 && handle.front() == '!' && handle.back() == '!' &&
                             std::all_of(handle.begin() + 1, handle.end() - (handle.size() > 1 ? 1 : 0), [](char h) {
                               return (h >= '0' && h <= '9') || (h >= 'a' && h <= 'z') || (h >= 'A' && h <= 'Z') ||
                                      h == '-';
                             });
      if (!handle_ok) return fail("the TAG directive needs a handle such as !e!", m);
      if (!is_blank(at())) return fail("the TAG directive needs a prefix", m);
      skip_blanks();
      std::string prefix;
      while (!is_blank_or_end(at())) copy(prefix);
      if (prefix.empty() || is_flow_indicator(prefix.front()))
        return fail("the TAG directive needs a prefix", m);
      if (!end_of_line()) return false;
      Token t;
      t.type = Tok::TagDirective;
      t.mark = m;
      t.value = std::move(handle);
      t.extra = std::move(prefix);
      tokens_.push_back(std::move(t));
      return true;
    }
    // A reserved directive: its parameters are ignored.
    while (pos_ < n_ && !is_break(s_[pos_])) {
      if (at() == '#' && is_blank(s_[pos_ - 1])) break;
      skip();
    }
    while (pos_ < n_ && !is_break(s_[pos_])) skip();
    // No token has been pushed; fill finds that it still needs one and fetches again.
    return true;
  }

  bool fetch_flow_start(Tok type, char kind) {
    // The whole collection may turn out to be a key, as in "[a, b]: c". Its place is therefore
    // saved at the outer level before the inner level gets a place of its own.
    if (!save_key()) return false;
    keys_.emplace_back();
    flow_.push_back(kind);
    key_allowed_ = true;
    push(type, mark());
    skip_ascii(1);
    return true;
  }

  bool fetch_flow_end(Tok type, char kind) {
    // `kind` is the opening bracket that must be on top, so "[}" is refused here.
    if (flow_.empty() || flow_.back() != kind)
      return fail(std::string("found '") + at() + "' that closes no collection", mark());
    if (!remove_key()) return false;
    // Dropping the inner level brings back the place saved when the collection opened, so a ':'
    // that follows can make the whole collection a key.
    keys_.pop_back();
    // With one level fewer, the start of the scan must not lie past the last one.
    stale_from_ = std::min(stale_from_, keys_.size() - 1);
    flow_.pop_back();
    key_allowed_ = false;
    push(type, mark());
    skip_ascii(1);
    json_end_ = true;
    return true;
  }

  bool fetch_flow_entry() {
    if (flow_.empty()) return fail("found ',' outside a flow collection", mark());
    if (!remove_key()) return false;
    // After a comma a new entry begins, which in a flow sequence may be a key of its own, as in
    // [a: b, c: d].
    key_allowed_ = true;
    push(Tok::FlowEntry, mark());
    skip_ascii(1);
    return true;
  }

  bool fetch_block_entry() {
    if (!flow_.empty()) return fail("block sequence entries are not allowed in flow collections", mark());
    // A '-' may stand first on its line or after another '-', a '?' or the ':' of an explicit key.
    // In "a: - b" the ':' has switched this off, so the '-' is refused.
    if (!key_allowed_) return fail("block sequence entries are not allowed in this context", mark());
    if (!roll_indent(column_, 0, true, Tok::BlockSequenceStart, mark(), tab_before_)) return false;
    if (!remove_key()) return false;
    // Lets a collection begin on the same line, as in "- - x" or "- a: b".
    key_allowed_ = true;
    push(Tok::BlockEntry, mark());
    skip_ascii(1);
    return true;
  }

  bool fetch_key() {
    if (flow_.empty()) {
      if (!key_allowed_) return fail("mapping keys are not allowed in this context", mark());
      if (!roll_indent(column_, 0, true, Tok::BlockMappingStart, mark(), tab_before_)) return false;
    }
    if (!remove_key()) return false;
    // In block context a collection may begin right after '?'. In flow context the Key token is
    // already there, so no place for a second one is kept.
    key_allowed_ = flow_.empty();
    push(Tok::Key, mark());
    skip_ascii(1);
    return true;
  }

  bool fetch_value() {
    SimpleKey& k = keys_.back();
    if (k.possible) {
      // The mapping's start (when one opens) goes first, then the key.
      const std::size_t number = k.token_number;
      const Mark km = k.mark;
      const bool tab = k.tab_before;
      // The place is used up, so a second ':' cannot make the same node a key again.
      k.possible = false;
      const std::size_t queued = tokens_.size();
      if (!roll_indent(km.column, number, false, Tok::BlockMappingStart, km, tab)) return false;
      Token t;
      t.type = Tok::Key;
      t.mark = km;
      // roll_indent may or may not have added a start token, which the size of the queue shows.
      // For "a: 1" the scalar is number 1 with one token taken: the start goes to index 0, and the
      // key to index 1 - 1 + 1 = 1, just before the scalar.
      const std::size_t at = number - tokens_taken_ + (tokens_.size() > queued ? 1 : 0);
      tokens_.insert(tokens_.begin() + static_cast<std::ptrdiff_t>(at), std::move(t));
      // The value of an implicit key cannot itself begin a mapping on that line. In "a: b: c" no
      // place is kept for "b", and the second ':' fails below.
      key_allowed_ = false;
    } else {
      // No place was kept: the key was given with '?', is empty, or stands in a flow mapping,
      // where the parser finds it without a Key token.
      if (flow_.empty()) {
        if (!key_allowed_) return fail("mapping values are not allowed in this context", mark());
        if (!roll_indent(column_, 0, true, Tok::BlockMappingStart, mark(), tab_before_)) return false;
      }
      key_allowed_ = flow_.empty();
    }
    push(Tok::Value, mark());
    skip_ascii(1);
    return true;
  }

  bool fetch_anchor(Tok type) {
    // The place is taken at the anchor, and keys are then switched off, so the scalar behind it
    // does not move it. In "&x k: v" the Key goes in front of the anchor, which then belongs to
    // the key and not to the mapping.
    if (!save_key()) return false;
    key_allowed_ = false;
    const Mark m = mark();
    skip_ascii(1);
    Token t;
    t.type = type;
    t.mark = m;
    while (!is_blank_or_end(at()) && !is_flow_indicator(at())) copy(t.value);
    // The name runs up to white space or a flow indicator, and a ':' is neither. In "*a: b" the
    // name is therefore "a:"; to use the alias as a key, a space is needed before the colon.
    if (t.value.empty())
      return fail(type == Tok::Alias ? "an alias needs a name" : "an anchor needs a name", m);
    tokens_.push_back(std::move(t));
    if (type == Tok::Alias) json_end_ = false;
    return true;
  }

  // Decodes %XX escapes of a tag's characters.
  bool read_uri_char(std::string& out, const Mark& m) {
    // Works on one character: %41 gives 4 * 16 + 1 = 65, the letter 'A'. The two digits are tested
    // first, and at the end of the text '\0' fails that test.
    if (at() != '%') {
      copy(out);
      return true;
    }
    if (!is_hex_digit(at(1)) || !is_hex_digit(at(2))) return fail("a tag holds a bad %-escape", m);
    out += static_cast<char>(hex_value(at(1)) * 16 + hex_value(at(2)));
    skip_ascii(3);
    return true;
  }

  static bool is_tag_char(char c) {
    // URI characters less '!' and the flow indicators; non-ASCII is allowed
    // as the characters it stands for.
    if (static_cast<unsigned char>(c) >= 0x80) return true;
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return std::string_view("-#;/?:@&=+$_.~*'()%").find(c) != std::string_view::npos;
  }

  bool fetch_tag() {
    if (!save_key()) return false;
    key_allowed_ = false;
    const Mark m = mark();
    Token t;
    t.type = Tok::Tag;
    t.mark = m;
    // For the form "!<...>" t.value stays empty, and resolve_tag knows a verbatim tag by that.
    if (at(1) == '<') {
      skip_ascii(2);
      while (at() != '>' && !is_blank_or_end(at())) {
        if (!read_uri_char(t.extra, m)) return false;
      }
      if (at() != '>' || t.extra.empty()) return fail("a verbatim tag needs a closing '>'", m);
      skip_ascii(1);
    } else {
      // "!suffix", "!!suffix", "!handle!suffix" or "!" alone.
      skip_ascii(1);
      std::size_t k = 0;
      // Looks ahead without moving, since letters after '!' may be a handle or already the suffix;
      // a second '!' decides.
      while (true) {
        const char h = at(k);
        if ((h >= '0' && h <= '9') || (h >= 'a' && h <= 'z') || (h >= 'A' && h <= 'Z') || h == '-') {
          ++k;
          continue;
        }
        break;
      }
      // The handle includes the '!' already passed, hence the one step back. For "!e!x" k is 1 and
      // three characters are taken, "!e!"; for "!!str" k is 0 and two are. "!foo" has no second
      // '!', so its handle is "!" and its suffix "foo".
      if (at(k) == '!') {
        t.value.assign(s_ + pos_ - 1, k + 2);
        skip_ascii(k + 1);
      } else {
        t.value = "!";
      }
      while (!is_blank_or_end(at()) && is_tag_char(at())) {
        if (!read_uri_char(t.extra, m)) return false;
      }
      // "!" alone is a tag in its own right. A longer handle just stands for a prefix and says
      // nothing without a suffix.
      if (t.value != "!" && t.extra.empty()) return fail("a tag needs a suffix after its handle", m);
    }
    if (!is_blank_or_end(at()) && !(!flow_.empty() && is_flow_indicator(at())))
      return fail("a tag must be followed by white space", mark());
    tokens_.push_back(std::move(t));
    return true;
  }

  bool at_document_marker() const {
    // Reads three characters directly, so the length is tested first. "---x" is not a marker.
    return column_ == 0 && pos_ + 3 <= n_ &&
           ((s_[pos_] == '-' && s_[pos_ + 1] == '-' && s_[pos_ + 2] == '-') ||
            (s_[pos_] == '.' && s_[pos_ + 1] == '.' && s_[pos_ + 2] == '.')) &&
           is_blank_or_end(at(3));
  }

  // Reads both quoted styles line by line, folding line breaks and, in double quotes, decoding
  // escapes. The text is built up in the token, which is pushed once the closing quote is found.
  bool fetch_quoted(bool single) {
    if (!save_key()) return false;
    key_allowed_ = false;
    const Mark m = mark();
    skip_ascii(1);
    Token t;
    t.type = Tok::Scalar;
    t.style = single ? YamlScalarStyle::SingleQuoted : YamlScalarStyle::DoubleQuoted;
    t.mark = m;
    std::string& out = t.value;
    const char quote = single ? '\'' : '"';
    for (;;) {
      // Characters of one line; white space is held back until something
      // other than a line break follows it.
      std::size_t white_from = std::string::npos;
      for (;;) {
        if (pos_ >= n_) return fail("the quoted scalar is not closed", m);
        const char c = s_[pos_];
        // Must come before the test for the closing quote, or the first half of a doubled quote
        // would end the scalar.
        if (single && c == '\'' && at(1) == '\'') {
          out += '\'';
          skip_ascii(2);
          white_from = std::string::npos;
          continue;
        }
        if (c == quote) break;
        if (is_break(c)) break;
        if (!single && c == '\\') {
          const char e = at(1);
          if (is_break(e)) {
            // An escaped line break: the line's white space stays, the break
            // and the next line's leading white space go.
            skip_ascii(1);
            skip_break();
            // Forgets the held-back white space, so what stood before the backslash is kept.
            white_from = std::string::npos;
            std::size_t spaces = 0;
            for (;;) {
              spaces = 0;
              while (at() == ' ') skip_ascii(1), ++spaces;
              while (is_blank(at())) skip_ascii(1);
              if (!is_break(at())) break;
              skip_break();
              out += '\n';
            }
            if (pos_ >= n_) return fail("the quoted scalar is not closed", m);
            if (!continuation_ok(spaces)) return false;
            continue;
          }
          const Mark em = mark();
          skip_ascii(2);
          int hex = 0;
          switch (e) {
            case '0': out += '\0'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 't': case '\t': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'v': out += '\v'; break;
            case 'f': out += '\f'; break;
            case 'r': out += '\r'; break;
            case 'e': out += '\x1B'; break;
            case ' ': out += ' '; break;
            case '"': out += '"'; break;
            case '/': out += '/'; break;
            case '\\': out += '\\'; break;
            case 'N': out += "\xC2\x85"; break;
            case '_': out += "\xC2\xA0"; break;
            case 'L': out += "\xE2\x80\xA8"; break;
            case 'P': out += "\xE2\x80\xA9"; break;
            case 'x': hex = 2; break;
            case 'u': hex = 4; break;
            case 'U': hex = 8; break;
            default:
              return fail("found an unknown escape in a double-quoted scalar", em);
          }
          // The escape letter has been passed; exactly `hex` digits must follow. "\x41" gives 4 *
          // 16 + 1 = 65.
          if (hex > 0) {
            std::uint32_t cp = 0;
            for (int k = 0; k < hex; ++k) {
              if (!is_hex_digit(at())) return fail("an escape needs " + std::to_string(hex) + " hexadecimal digits", em);
              cp = cp * 16 + static_cast<std::uint32_t>(hex_value(at()));
              skip_ascii(1);
            }
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
              return fail("an escape stands for no Unicode character", em);
            append_utf8(out, cp);
          }
          // An escape counts as text: a "\t" at the end of a line survives the folding, while a
          // real tab there is dropped.
          white_from = std::string::npos;
          continue;
        }
        if (is_blank(c)) {
          // Remembers where in the output the run of white space began. It is cut back to there if
          // a line break follows, and stays if text or the closing quote does.
          if (white_from == std::string::npos) white_from = out.size();
          out += c;
          skip_ascii(1);
          continue;
        }
        white_from = std::string::npos;
        copy(out);
      }
      if (s_[pos_] == quote) {
        skip_ascii(1);
        break;
      }
      // A line break: trailing white space goes, breaks fold.
      if (white_from != std::string::npos) out.resize(white_from);
      // Counts the breaks up to the next text. One break becomes a space, and n breaks become n -
      // 1 newlines: three of them, that is two empty lines, give two.
      std::size_t breaks = 0;
      std::size_t spaces = 0;
      while (true) {
        while (is_blank(at())) skip_ascii(1);
        if (!is_break(at())) break;
        skip_break();
        ++breaks;
        spaces = 0;
        while (at() == ' ') skip_ascii(1), ++spaces;
      }
      if (pos_ >= n_) return fail("the quoted scalar is not closed", m);
      if (!continuation_ok(spaces)) return false;
      if (breaks == 1) out += ' ';
      else out.append(breaks - 1, '\n');
    }
    tokens_.push_back(std::move(t));
    // Lets a ':' directly behind the quote be a value indicator in flow context.
    json_end_ = true;
    return true;
  }

  // A quoted scalar's next line: not a document marker, and in block context
  // indented more than the collection around it.
  bool continuation_ok(std::size_t spaces) {
    if (at_document_marker()) return fail("a document marker stands inside a quoted scalar", mark());
    // Spaces alone count here, tabs do not. At the top level indent_ is -1, so column 0 will do;
    // inside a mapping at column 0 each further line needs at least one space.
    if (static_cast<long>(spaces) <= indent_)
      return fail("a quoted scalar's lines must be indented more than the block it is in", mark());
    return true;
  }

  // Reads a line of text, then looks whether the next line carries the scalar on. Breaks are held
  // in pending_breaks and written when more text comes, so trailing ones leave no trace in the
  // value.
  bool fetch_plain() {
    if (!save_key()) return false;
    key_allowed_ = false;
    const Mark m = mark();
    Token t;
    t.type = Tok::Scalar;
    t.style = YamlScalarStyle::Plain;
    t.mark = m;
    std::string& out = t.value;
    const bool in_flow = !flow_.empty();
    // One column deeper than the open block collection; a line that starts further left belongs to
    // something else.
    const long min_column = indent_ + 1;
    std::size_t pending_breaks = 0;  // line breaks before the next text
    for (;;) {
      // One line's text.
      const std::size_t line_from = out.size();
      (void)line_from;
      std::size_t run_start = pos_;
      bool any = false;
      for (;;) {
        const char c = at();
        // A colon ends the text just when it would be a value indicator: "a:b" is one scalar, "a:
        // b" stops after "a".
        if (c == ':') {
          const char d = at(1);
          if (is_blank_or_end(d) || (in_flow && is_flow_indicator(d))) break;
        } else if (is_blank_or_end(c)) {
          // White space inside the line stays when text follows it.
          std::size_t k = 0;
          while (is_blank(at(k))) ++k;
          // White space belongs to the text if more text follows on the line. It does not before a
          // line break, the end, a value ':' or a '#'; hence "a #b" ends at "a", while "a#b" is
          // one scalar.
          const char after = at(k);
          if (is_break(after) || after == '\0' || after == '#') break;
          if (after == ':' && (is_blank_or_end(at(k + 1)) || (in_flow && is_flow_indicator(at(k + 1))))) break;
          if (in_flow && is_flow_indicator(after)) break;
          // The blanks are just passed; they lie inside the run that is copied in one piece at the
          // end of the line.
          skip_ascii(k);
          continue;
        } else if (in_flow && is_flow_indicator(c)) {
          break;
        }
        if (static_cast<unsigned char>(c) < 0x80) {
          ++pos_;
          ++column_;
        } else {
          skip();
        }
        any = true;
      }
      if (any || pos_ > run_start) {
        // Folds as in quoted scalars: one break gives a space, three give two newlines.
        if (pending_breaks > 0) {
          if (pending_breaks == 1) out += ' ';
          else out.append(pending_breaks - 1, '\n');
          pending_breaks = 0;
        }
        out.append(s_ + run_start, pos_ - run_start);
      }
      // Is there a next line?
      std::size_t k = 0;
      while (is_blank(at(k))) ++k;
      if (!is_break(at(k))) break;
      // Look past the breaks without moving, then commit if the scalar goes on.
      const std::size_t save_pos = pos_;
      // The look ahead moves the scanner itself, so its line and column must be put back together
      // with its position.
      const std::size_t save_line = line_;
      const std::size_t save_column = column_;
      skip_ascii(k);
      std::size_t breaks = 0;
      bool tab_in_indent = false;
      while (true) {
        std::size_t spaces = 0;
        while (at() == ' ') skip_ascii(1), ++spaces;
        if (at() == '\t') {
          while (is_blank(at())) skip_ascii(1);
          // A tab met before enough spaces is indentation by tab, which ends the scalar in block
          // context. With a mapping at column 0 one space is needed before a tab may follow.
          tab_in_indent = static_cast<long>(spaces) < min_column;
        } else {
          tab_in_indent = false;
        }
        if (!is_break(at())) break;
        skip_break();
        ++breaks;
      }
      const char c = at();
      // Text on the next line is carried on even if it looks like a key. At the top level "a"
      // followed by a line "b: c" reads as the scalar "a b", and the ':' is then refused, since
      // the place for the key lies on the line before.
      const bool goes_on = c != '\0' && c != '#' && !at_document_marker() &&
                           (in_flow || static_cast<long>(column_) >= min_column) && !(!in_flow && tab_in_indent) &&
                           !(c == ':' && (is_blank_or_end(at(1)) || (in_flow && is_flow_indicator(at(1))))) &&
                           !(in_flow && is_flow_indicator(c));
      if (!goes_on) {
        // Leave the line breaks to the scanner's skipping.
        pos_ = save_pos;
        // skip_to_token has to pass these breaks itself, because crossing one is what allows a key
        // on the new line.
        line_ = save_line;
        column_ = save_column;
        break;
      }
      if (in_flow && static_cast<long>(column_) <= indent_)
        return fail("flow content must be indented more than the block it is in", mark());
      pending_breaks = breaks;
    }
    tokens_.push_back(std::move(t));
    return true;
  }

  // Reads the header, settles the indentation, collects the lines, and at the end applies the
  // chomping. It stops in front of the first line that is indented less, or at a document marker.
  bool fetch_block_scalar(bool literal) {
    // A block scalar cannot be an implicit key, so the place kept at this level is given up.
    if (!remove_key()) return false;
    key_allowed_ = true;
    const Mark m = mark();
    skip_ascii(1);
    int chomp = 0;  // -1 strip, 0 clip, +1 keep
    long explicit_indent = 0;
    // Two rounds take the two indicators in either order, "2-" as well as "-2". Whatever is left
    // over is caught below as stray text.
    for (int round = 0; round < 2; ++round) {
      const char c = at();
      if ((c == '+' || c == '-') && chomp == 0) {
        chomp = c == '+' ? 1 : -1;
        skip_ascii(1);
      } else if (c >= '1' && c <= '9' && explicit_indent == 0) {
        explicit_indent = c - '0';
        skip_ascii(1);
      } else if (c == '0') {
        return fail("a block scalar's indentation indicator cannot be 0", mark());
      }
    }
    bool spaced = false;
    while (is_blank(at())) skip_ascii(1), spaced = true;
    if (at() == '#') {
      if (!spaced) return fail("a comment must be separated from what it follows by white space", mark());
      while (pos_ < n_ && !is_break(s_[pos_])) skip();
    }
    if (!is_break(at()) && at() != '\0') return fail("unexpected text after a block scalar's header", mark());
    if (is_break(at())) skip_break();

    const long parent = indent_;
    // A given indentation counts from the collection around the scalar: "a: |2" in a mapping at
    // column 0 makes the text start at column 2. Without a digit the value is replaced below.
    long indent = parent + explicit_indent;
    Token t;
    t.type = Tok::Scalar;
    t.style = literal ? YamlScalarStyle::Literal : YamlScalarStyle::Folded;
    t.mark = m;
    std::string& out = t.value;

    if (explicit_indent == 0) {
      // The first line with text sets the indentation; white lines before it
      // may not be longer.
      std::size_t p = pos_;
      // Looks ahead with an index of its own and leaves the scanner where it is, as the lines are
      // read again once the indentation is known.
      std::size_t longest = 0;
      std::size_t found = 0;
      bool have = false;
      while (p < n_) {
        std::size_t spaces = 0;
        while (p < n_ && s_[p] == ' ') ++p, ++spaces;
        if (p < n_ && is_break(s_[p])) {
          longest = std::max(longest, spaces);
          if (s_[p] == '\r' && p + 1 < n_ && s_[p + 1] == '\n') ++p;
          ++p;
          continue;
        }
        if (p >= n_) {
          longest = std::max(longest, spaces);
          break;
        }
        found = spaces;
        have = true;
        break;
      }
      // The text must be at least one column deeper than the collection around it; at the top
      // level, where the parent is -1, column 0 is enough.
      const long least = parent + 1 < 0 ? 0 : parent + 1;
      if (have && static_cast<long>(found) >= least) {
        // After a white line of three spaces, text at column 2 is refused: the extra space would
        // have come before the first line that sets the indentation.
        if (longest > found) return fail("a white line before a block scalar's text is indented more than the text", m);
        indent = static_cast<long>(found);
      } else {
        // No text belongs to the scalar. With the longest white line as indentation, the white
        // lines still count as empty lines and not as text made of spaces.
        indent = std::max<long>(least, static_cast<long>(longest));
      }
    }

    // Empty lines before the first text, which are kept one for one whatever the style.
    std::size_t leading_empty = 0;
    // Line breaks since the last text: the one that ended it and one for each empty line after it.
    // How they are written depends on the next line, or at the end on the chomping.
    std::size_t pending = 0;
    bool seen_text = false;
    // Whether the last line of text began with white space; breaks next to such a line are not
    // folded.
    bool prev_spaced = false;
    for (;;) {
      if (pos_ >= n_) break;
      if (at_document_marker()) break;
      // At most `indent` spaces are taken off. Further ones are part of the text.
      std::size_t spaces = 0;
      const std::size_t line_start = pos_;
      while (at() == ' ' && static_cast<long>(spaces) < indent) skip_ascii(1), ++spaces;
      if (is_break(at()) || at() == '\0') {
        // An empty line (indentation only); white space before the text's
        // end counts as a line of its own.
        if (at() == '\0') {
          if (pos_ > line_start) ++(seen_text ? pending : leading_empty);
          break;
        }
        skip_break();
        if (seen_text) ++pending;
        else ++leading_empty;
        continue;
      }
      if (static_cast<long>(spaces) < indent) {
        // Less indented: the scalar ended. A tab there is neither an empty
        // line of the scalar nor indentation of what follows.
        if (at() == '\t') return fail("tabs are not allowed as indentation", mark());
        // Goes back to the start of the line, so that the next fetch sees its whole indentation
        // and can close blocks by it.
        pos_ = line_start;
        column_ = 0;
        break;
      }
      // A line of text.
      const char first = at();
      const bool spaced = first == ' ' || first == '\t';
      if (!seen_text) {
        out.append(leading_empty, '\n');
      } else if (literal) {
        // Literal text keeps its breaks as they are: one empty line between two lines makes
        // pending 2, so two newlines.
        out.append(pending, '\n');
      } else if (!prev_spaced && !spaced) {
        // Folding, for two lines that both start with something other than white space: with
        // pending 1 they are joined by a space, with pending 3 by two newlines.
        if (pending == 1) out += ' ';
        else out.append(pending - 1, '\n');
      } else {
        // One of the two lines is indented further or begins with a tab, so the breaks between
        // them stay.
        out.append(pending, '\n');
      }
      const std::size_t from = pos_;
      while (pos_ < n_ && !is_break(s_[pos_])) ++pos_;
      out.append(s_ + from, pos_ - from);
      seen_text = true;
      prev_spaced = spaced;
      pending = 0;
      if (is_break(at())) {
        skip_break();
        pending = 1;
      } else {
        // The text's end. A last line of white space alone still counts as a
        // line, its break implied, as an empty line there does.
        if (std::all_of(s_ + from, s_ + pos_, [](char c) { return c == ' ' || c == '\t'; })) pending = 1;
        // The column is counted for the marks after it.
        column_ = 0;
        for (std::size_t q = line_start; q < pos_; ++q)
          if ((static_cast<unsigned char>(s_[q]) & 0xC0) != 0x80) ++column_;
      }
    }
    if (seen_text) {
      // With "x" and two empty lines after it pending is 3: keep writes three newlines, clip one,
      // strip none. If the input ends right after "x", pending is 0 and clip adds nothing.
      if (chomp > 0) out.append(pending, '\n');
      else if (chomp == 0 && pending > 0) out += '\n';
    } else if (chomp > 0) {
      // Without text the empty lines matter for keep alone; clip and strip leave the value empty.
      out.append(leading_empty, '\n');
    }
    tokens_.push_back(std::move(t));
    // A block scalar ends its line: what follows starts a line of its own.
    key_allowed_ = true;
    block_scalar_ended_ = true;
    return true;
  }

  const char* s_;
  // The end of the text as the scanner sees it; it moves back to a character fault once one is
  // found.
  std::size_t n_;
  std::size_t pos_ = 0;
  std::size_t line_ = 0;
  std::size_t column_ = 0;

  std::deque<Token> tokens_;
  // Together with the size of the queue this numbers the tokens over the whole stream.
  std::size_t tokens_taken_ = 0;
  bool stream_started_ = false;
  bool stream_ended_ = false;
  // Whether an implicit key may begin here and, in block context, a '-' or '?' as well.
  bool key_allowed_ = true;
  bool tab_before_ = false;
  bool line_tab_ = false;
  bool block_scalar_ended_ = false;
  bool json_end_ = false;  // the last token ended a quoted scalar or a flow collection
  bool after_document_end_ = false;
  std::size_t document_end_line_ = 0;
  std::size_t last_token_line_ = static_cast<std::size_t>(-1);
  // Column of the innermost open block collection, -1 when there is none. It keeps its value
  // inside flow collections, whose lines are measured against it.
  long indent_ = -1;
  std::vector<long> indents_;
  std::vector<SimpleKey> keys_;  // one per flow level, the block level first
  // Levels below this index hold no possible key.
  std::size_t stale_from_ = 0;
  std::vector<char> flow_;  // '[' or '{' per open flow collection
  CharacterCheck check_;
  std::string error_;
  // A fault waiting for the queue to run empty; while it is set, nothing more is fetched.
  std::string deferred_;
  bool keep_fault_ = false;
};

// ---- The parser --------------------------------------------------------------

enum class St : std::uint8_t {
  // The state names what the parser expects at the next call. States that are entered after a
  // nested node wait on the `states` stack, and the end of that node pops them.
  StreamStart,
  ImplicitDocumentStart,
  DocumentStart,
  DocumentContent,
  DocumentEnd,
  BlockNode,
  BlockNodeOrIndentlessSequence,
  FlowNode,
  BlockSequenceFirstEntry,
  BlockSequenceEntry,
  IndentlessSequenceEntry,
  BlockMappingFirstKey,
  BlockMappingKey,
  BlockMappingValue,
  FlowSequenceFirstEntry,
  FlowSequenceEntry,
  FlowSequenceEntryMappingKey,
  FlowSequenceEntryMappingValue,
  FlowSequenceEntryMappingEnd,
  FlowMappingFirstKey,
  FlowMappingKey,
  FlowMappingValue,
  End,
};

}  // namespace

// Turns tokens into events, one per call of `next`. A method that starts a nested node first
// pushes the state to go on with afterwards; scalars and aliases pop it at once, collections at
// their end.
struct YamlEventReader::State {
  std::string transcoded;
  bool is_transcoded = false;
  std::string fault;
  // Must stay declared after `transcoded`: members are set up in the order of their declaration,
  // and the scanner may point into that string. For the same reason a State must not be moved.
  Scanner scanner;
  St state = St::StreamStart;
  std::vector<St> states;
  // The handles declared for the current document, with their prefixes.
  std::unordered_map<std::string, std::string> handles;
  bool version_seen = false;
  std::size_t scanned_at_fault = 0;

  State(std::string_view text, std::string owned, bool transcoded_flag)
      : transcoded(std::move(owned)),
        is_transcoded(transcoded_flag),
        scanner(transcoded_flag ? std::string_view(transcoded) : text) {}

  bool fail(const std::string& message, const Mark& m) {
    scanner.set_error(message + at_text(m));
    return false;
  }

  bool token(Token*& t) { return scanner.peek(t); }

  static void set_mark(YamlEvent& e, const Mark& m) {
    e.line = m.line;
    e.column = m.column;
  }

  // Stands for a node that was left out. Anchor and tag are not touched, so a node made of
  // properties alone keeps them.
  void empty_scalar(YamlEvent& e, const Mark& m) {
    e.kind = YamlEventKind::Scalar;
    e.style = YamlScalarStyle::Plain;
    e.value.clear();
    set_mark(e, m);
  }

  bool next(YamlEvent& e) {
    // The caller may pass the same event again, so what the last call left in it is cleared first.
    e.anchor.clear();
    e.tag.clear();
    e.value.clear();
    e.flow = false;
    e.explicit_ = false;
    e.style = YamlScalarStyle::Plain;
    Token* t = nullptr;
    switch (state) {
      case St::StreamStart:
        if (!token(t)) return false;
        set_mark(e, t->mark);
        e.kind = YamlEventKind::StreamStart;
        scanner.pop();
        state = St::ImplicitDocumentStart;
        return true;
      case St::ImplicitDocumentStart:
        return document_start(e, true);
      case St::DocumentStart:
        return document_start(e, false);
      case St::DocumentContent:
        if (!token(t)) return false;
        // "---" with nothing after it is a document with one empty node. The token is left for
        // document_end.
        if (t->type == Tok::VersionDirective || t->type == Tok::TagDirective || t->type == Tok::DocumentStart ||
            t->type == Tok::DocumentEnd || t->type == Tok::StreamEnd) {
          pop_state();
          empty_scalar(e, t->mark);
          return true;
        }
        return node(e, true, false);
      case St::DocumentEnd:
        return document_end(e);
      case St::BlockNode:
        return node(e, true, false);
      case St::BlockNodeOrIndentlessSequence:
        return node(e, true, true);
      case St::FlowNode:
        return node(e, false, false);
      case St::BlockSequenceFirstEntry:
      case St::BlockSequenceEntry:
        return block_sequence_entry(e);
      case St::IndentlessSequenceEntry:
        return indentless_sequence_entry(e);
      case St::BlockMappingFirstKey:
      case St::BlockMappingKey:
        return block_mapping_key(e);
      case St::BlockMappingValue:
        return block_mapping_value(e);
      case St::FlowSequenceFirstEntry:
        return flow_sequence_entry(e, true);
      case St::FlowSequenceEntry:
        return flow_sequence_entry(e, false);
      case St::FlowSequenceEntryMappingKey:
        return flow_pair_key(e);
      case St::FlowSequenceEntryMappingValue:
        return flow_pair_value(e);
      // The pair's mapping has no closing token of its own, so nothing is popped: the ',' or ']'
      // belongs to the sequence.
      case St::FlowSequenceEntryMappingEnd:
        if (!token(t)) return false;
        state = St::FlowSequenceEntry;
        e.kind = YamlEventKind::MappingEnd;
        set_mark(e, t->mark);
        return true;
      case St::FlowMappingFirstKey:
        return flow_mapping_key(e, true);
      case St::FlowMappingKey:
        return flow_mapping_key(e, false);
      case St::FlowMappingValue:
        return flow_mapping_value(e);
      // Ends without setting an error, unlike a failure.
      case St::End:
        return false;
    }
    return false;
  }

  // The end event of a block or flow collection, its token consumed.
  bool end_collection(YamlEvent& e, YamlEventKind kind, const Mark& m) {
    // `m` may lie inside the token at the head of the queue, so it has to be read before the pop.
    e.kind = kind;
    set_mark(e, m);
    scanner.pop();
    pop_state();
    return true;
  }

  void pop_state() {
    // Needs a state on the stack. document_start pushes DocumentEnd beneath everything else, so
    // the root node also finds one.
    state = states.back();
    states.pop_back();
  }

  bool document_start(YamlEvent& e, bool implicit_allowed) {
    Token* t = nullptr;
    if (!token(t)) return false;
    // Stray "..." lines between documents are allowed.
    while (t->type == Tok::DocumentEnd) {
      scanner.pop();
      // After "..." the next document may begin without "---", even if the one before it had ended
      // without a marker.
      implicit_allowed = true;
      if (!token(t)) return false;
    }
    if (t->type == Tok::StreamEnd) {
      e.kind = YamlEventKind::StreamEnd;
      set_mark(e, t->mark);
      scanner.pop();
      state = St::End;
      return true;
    }
    // Directives hold for one document, so "%TAG" handles from the last one are forgotten.
    handles.clear();
    version_seen = false;
    if (t->type != Tok::VersionDirective && t->type != Tok::TagDirective && t->type != Tok::DocumentStart) {
      if (!implicit_allowed) return fail("did not find expected \"---\" before the next document", t->mark);
      e.kind = YamlEventKind::DocumentStart;
      set_mark(e, t->mark);
      // When the root node is complete, popping leads to DocumentEnd. The token just seen stays
      // queued, as it is the start of that node.
      states.push_back(St::DocumentEnd);
      state = St::BlockNode;
      return true;
    }
    if (!implicit_allowed && t->type != Tok::DocumentStart)
      return fail("a directive must follow \"...\" after the document before it", t->mark);
    while (t->type == Tok::VersionDirective || t->type == Tok::TagDirective) {
      if (t->type == Tok::VersionDirective) {
        if (version_seen) return fail("found a second YAML directive", t->mark);
        version_seen = true;
        // Just the major number counts: "1.1" and "1.3" are read, "2.0" is refused.
        if (t->value.substr(0, t->value.find('.')) != "1")
          return fail("found an incompatible YAML version " + t->value, t->mark);
      } else {
        if (handles.count(t->value) != 0) return fail("found a second TAG directive for " + t->value, t->mark);
        handles[t->value] = t->extra;
      }
      scanner.pop();
      if (!token(t)) return false;
    }
    if (t->type != Tok::DocumentStart) return fail("did not find expected \"---\" after the directives", t->mark);
    e.kind = YamlEventKind::DocumentStart;
    e.explicit_ = true;
    set_mark(e, t->mark);
    scanner.pop();
    states.push_back(St::DocumentEnd);
    // Not BlockNode as above, because after "---" the content may be missing altogether.
    state = St::DocumentContent;
    return true;
  }

  // Gives the end event whether or not "..." is there. Without it the event takes the mark of the
  // next token, which stays in the queue.
  bool document_end(YamlEvent& e) {
    Token* t = nullptr;
    if (!token(t)) return false;
    e.kind = YamlEventKind::DocumentEnd;
    set_mark(e, t->mark);
    if (t->type == Tok::DocumentEnd) {
      e.explicit_ = true;
      scanner.pop();
      // After an explicit end a document may start with bare content; without one, DocumentStart
      // insists on "---".
      state = St::ImplicitDocumentStart;
    } else {
      // A directive here is the next document's fault: it needed "..." first.
      if (t->type != Tok::DocumentStart && t->type != Tok::StreamEnd && t->type != Tok::VersionDirective &&
          t->type != Tok::TagDirective)
        return fail("did not find expected end of the document", t->mark);
      state = St::DocumentStart;
    }
    return true;
  }

  bool resolve_tag(const Token& t, std::string& out) {
    if (t.value.empty()) {  // verbatim
      out = t.extra;
      return true;
    }
    // A lone "!" stays as it is, even when a directive gives "!" a prefix.
    if (t.value == "!" && t.extra.empty()) {
      out = "!";
      return true;
    }
    // Directives are looked up before the built-in meanings, so "!" and "!!" can be redefined.
    // With "%TAG !e! x:" the tag "!e!y" becomes "x:y"; without directives "!y" stays "!y".
    auto it = handles.find(t.value);
    if (it != handles.end()) {
      out = it->second + t.extra;
      return true;
    }
    if (t.value == "!") {
      out = "!" + t.extra;
      return true;
    }
    if (t.value == "!!") {
      out = "tag:yaml.org,2002:" + t.extra;
      return true;
    }
    return fail("found undefined tag handle " + t.value, t.mark);
  }

  // Reads one node with its properties. `block` allows block collections, which flow context does
  // not; `indentless` allows a run of '-' entries without a start token, as found under a mapping
  // key. The caller has already put the state that follows on the stack.
  bool node(YamlEvent& e, bool block, bool indentless) {
    Token* t = nullptr;
    if (!token(t)) return false;
    if (t->type == Tok::Alias) {
      e.kind = YamlEventKind::Alias;
      // An alias carries its name in the event's anchor field. It is a complete node, so the
      // waiting state is taken up at once.
      e.anchor = std::move(t->value);
      set_mark(e, t->mark);
      scanner.pop();
      pop_state();
      return true;
    }
    bool have_anchor = false;
    bool have_tag = false;
    Mark start = t->mark;
    // Anchor and tag may come in either order, at most one of each.
    while (t->type == Tok::Anchor || t->type == Tok::Tag) {
      if (t->type == Tok::Anchor) {
        if (have_anchor) return fail("found a second anchor on one node", t->mark);
        have_anchor = true;
        e.anchor = std::move(t->value);
      } else {
        if (have_tag) return fail("found a second tag on one node", t->mark);
        have_tag = true;
        if (!resolve_tag(*t, e.tag)) return false;
      }
      scanner.pop();
      if (!token(t)) return false;
    }
    const bool properties = have_anchor || have_tag;
    // With properties the event is placed at the first of them, otherwise at the content itself.
    if (!properties) start = t->mark;
    set_mark(e, start);
    // The '-' stays in the queue for indentless_sequence_entry, which expects to find it.
    if (indentless && t->type == Tok::BlockEntry) {
      e.kind = YamlEventKind::SequenceStart;
      state = St::IndentlessSequenceEntry;
      return true;
    }
    switch (t->type) {
      case Tok::Scalar:
        e.kind = YamlEventKind::Scalar;
        e.style = t->style;
        e.value = std::move(t->value);
        scanner.pop();
        pop_state();
        return true;
      case Tok::FlowSequenceStart:
        e.kind = YamlEventKind::SequenceStart;
        e.flow = true;
        scanner.pop();
        state = St::FlowSequenceFirstEntry;
        return true;
      case Tok::FlowMappingStart:
        e.kind = YamlEventKind::MappingStart;
        e.flow = true;
        scanner.pop();
        state = St::FlowMappingFirstKey;
        return true;
      case Tok::BlockSequenceStart:
        // Leads to the handling below the switch: an empty node if there were properties,
        // otherwise an error.
        if (!block) break;
        e.kind = YamlEventKind::SequenceStart;
        scanner.pop();
        state = St::BlockSequenceFirstEntry;
        return true;
      case Tok::BlockMappingStart:
        if (!block) break;
        e.kind = YamlEventKind::MappingStart;
        scanner.pop();
        state = St::BlockMappingFirstKey;
        return true;
      case Tok::Alias:
        return fail("an alias cannot have an anchor or a tag", t->mark);
      default:
        break;
    }
    // An anchor or tag with no content behind it, as in "a: &x", names an empty scalar. The token
    // that showed this is not consumed.
    if (properties) {
      empty_scalar(e, start);
      pop_state();
      return true;
    }
    return fail("did not find expected node content", t->mark);
  }

  bool block_sequence_entry(YamlEvent& e) {
    Token* t = nullptr;
    if (!token(t)) return false;
    if (t->type == Tok::BlockEntry) {
      // Copied, because the pop destroys the token and the empty scalar below may still need the
      // place of the '-'.
      const Mark m = t->mark;
      scanner.pop();
      if (!token(t)) return false;
      state = St::BlockSequenceEntry;
      // A '-' followed by the next one or by the end of the block is an empty entry. `state` is
      // already set for the next one, so nothing is pushed.
      if (t->type == Tok::BlockEntry || t->type == Tok::BlockEnd) {
        empty_scalar(e, m);
        return true;
      }
      states.push_back(St::BlockSequenceEntry);
      return node(e, true, false);
    }
    if (t->type == Tok::BlockEnd) {
      return end_collection(e, YamlEventKind::SequenceEnd, t->mark);
    }
    return fail("did not find expected '-' indicator", t->mark);
  }

  bool indentless_sequence_entry(YamlEvent& e) {
    Token* t = nullptr;
    if (!token(t)) return false;
    if (t->type == Tok::BlockEntry) {
      const Mark m = t->mark;
      scanner.pop();
      if (!token(t)) return false;
      state = St::IndentlessSequenceEntry;
      // Key and Value count here too: the sequence shares the column of the mapping around it, so
      // the mapping's next key can follow directly.
      if (t->type == Tok::BlockEntry || t->type == Tok::Key || t->type == Tok::Value || t->type == Tok::BlockEnd) {
        empty_scalar(e, m);
        return true;
      }
      states.push_back(St::IndentlessSequenceEntry);
      return node(e, true, false);
    }
    // There is no BlockEnd for such a sequence. Another token than '-' ends it and is left for the
    // mapping, which is why nothing is popped from the scanner.
    e.kind = YamlEventKind::SequenceEnd;
    set_mark(e, t->mark);
    pop_state();
    return true;
  }

  bool block_mapping_key(YamlEvent& e) {
    Token* t = nullptr;
    if (!token(t)) return false;
    if (t->type == Tok::Key) {
      const Mark m = t->mark;
      scanner.pop();
      if (!token(t)) return false;
      state = St::BlockMappingValue;
      // "?" with nothing behind it gives an empty key at the place of the '?'.
      if (t->type == Tok::Key || t->type == Tok::Value || t->type == Tok::BlockEnd) {
        empty_scalar(e, m);
        return true;
      }
      states.push_back(St::BlockMappingValue);
      return node(e, true, true);
    }
    if (t->type == Tok::Value) {
      // A value with no key: the key is empty.
      state = St::BlockMappingValue;
      // The Value token is left in the queue, and block_mapping_value takes it as usual.
      empty_scalar(e, t->mark);
      return true;
    }
    if (t->type == Tok::BlockEnd) {
      return end_collection(e, YamlEventKind::MappingEnd, t->mark);
    }
    return fail("did not find expected key", t->mark);
  }

  bool block_mapping_value(YamlEvent& e) {
    Token* t = nullptr;
    if (!token(t)) return false;
    state = St::BlockMappingKey;
    if (t->type == Tok::Value) {
      const Mark m = t->mark;
      scanner.pop();
      if (!token(t)) return false;
      if (t->type == Tok::Key || t->type == Tok::Value || t->type == Tok::BlockEnd) {
        empty_scalar(e, m);
        return true;
      }
      states.push_back(St::BlockMappingKey);
      // `indentless` is on, so that "k:" may be followed by '-' lines at the column of "k".
      return node(e, true, true);
    }
    // A key without ':', such as "? a" alone, gets an empty value, which keeps keys and values in
    // pairs. The token seen belongs to what comes next.
    empty_scalar(e, t->mark);
    return true;
  }

  bool flow_sequence_entry(YamlEvent& e, bool first) {
    Token* t = nullptr;
    if (!token(t)) return false;
    if (t->type != Tok::FlowSequenceEnd) {
      // Before the first entry there is no comma. After a comma the closing bracket may follow, so
      // "[a, ]" has one entry, whereas "[a,,b]" is refused below.
      if (!first) {
        if (t->type != Tok::FlowEntry) return fail("did not find expected ',' or ']'", t->mark);
        scanner.pop();
        if (!token(t)) return false;
      }
      if (t->type == Tok::FlowEntry) return fail("found an empty entry in a flow sequence", t->mark);
      // A key inside a flow sequence, as in "[a: b]", makes a mapping of a single pair.
      if (t->type == Tok::Key || t->type == Tok::Value) {
        e.kind = YamlEventKind::MappingStart;
        e.flow = true;
        set_mark(e, t->mark);
        // A Value is left in place: flow_pair_key sees it and gives the pair an empty key, as in
        // "[: b]".
        if (t->type == Tok::Key) scanner.pop();
        state = St::FlowSequenceEntryMappingKey;
        return true;
      }
      if (t->type != Tok::FlowSequenceEnd) {
        states.push_back(St::FlowSequenceEntry);
        return node(e, false, false);
      }
      if (first) return fail("did not find expected node content", t->mark);
    }
    return end_collection(e, YamlEventKind::SequenceEnd, t->mark);
  }

  bool flow_pair_key(YamlEvent& e) {
    Token* t = nullptr;
    if (!token(t)) return false;
    // The three tokens excluded here mean that there is no key, as in "[?]"; they are left for
    // flow_pair_value.
    if (t->type != Tok::Value && t->type != Tok::FlowEntry && t->type != Tok::FlowSequenceEnd) {
      states.push_back(St::FlowSequenceEntryMappingValue);
      return node(e, false, false);
    }
    state = St::FlowSequenceEntryMappingValue;
    empty_scalar(e, t->mark);
    return true;
  }

  bool flow_pair_value(YamlEvent& e) {
    Token* t = nullptr;
    if (!token(t)) return false;
    // Without a ':' the pair gets an empty value, as in "[? a]". Either way the end of the
    // one-pair mapping comes next.
    if (t->type == Tok::Value) {
      scanner.pop();
      if (!token(t)) return false;
      if (t->type != Tok::FlowEntry && t->type != Tok::FlowSequenceEnd) {
        states.push_back(St::FlowSequenceEntryMappingEnd);
        return node(e, false, false);
      }
    }
    state = St::FlowSequenceEntryMappingEnd;
    empty_scalar(e, t->mark);
    return true;
  }

  bool flow_mapping_key(YamlEvent& e, bool first) {
    Token* t = nullptr;
    if (!token(t)) return false;
    if (t->type != Tok::FlowMappingEnd) {
      if (!first) {
        if (t->type != Tok::FlowEntry) return fail("did not find expected ',' or '}'", t->mark);
        scanner.pop();
        if (!token(t)) return false;
      }
      if (t->type == Tok::FlowEntry) return fail("found an empty entry in a flow mapping", t->mark);
      if (t->type == Tok::Key) {
        const Mark m = t->mark;
        scanner.pop();
        if (!token(t)) return false;
        // After '?' the key may be missing; the empty one is then placed at the '?'.
        if (t->type != Tok::Value && t->type != Tok::FlowEntry && t->type != Tok::FlowMappingEnd) {
          states.push_back(St::FlowMappingValue);
          return node(e, false, false);
        }
        state = St::FlowMappingValue;
        empty_scalar(e, m);
        return true;
      }
      if (t->type == Tok::Value) {
        state = St::FlowMappingValue;
        empty_scalar(e, t->mark);
        return true;
      }
      // A node without a Key token, the usual case in a flow mapping, since the scanner keeps no
      // places there. It is read as the key whether or not a ':' follows.
      if (t->type != Tok::FlowMappingEnd) {
        states.push_back(St::FlowMappingValue);
        return node(e, false, false);
      }
      if (first) return fail("did not find expected node content", t->mark);
    }
    return end_collection(e, YamlEventKind::MappingEnd, t->mark);
  }

  bool flow_mapping_value(YamlEvent& e) {
    Token* t = nullptr;
    if (!token(t)) return false;
    state = St::FlowMappingKey;
    // A missing ':' or a ':' with nothing after it both give an empty value: "{a}" and "{a:}"
    // bring the same events, apart from the mark of that value.
    if (t->type == Tok::Value) {
      const Mark m = t->mark;
      scanner.pop();
      if (!token(t)) return false;
      if (t->type != Tok::FlowEntry && t->type != Tok::FlowMappingEnd) {
        states.push_back(St::FlowMappingKey);
        return node(e, false, false);
      }
      empty_scalar(e, m);
      return true;
    }
    empty_scalar(e, t->mark);
    return true;
  }
};

// Settles the encoding before anything is scanned. UTF-8 is read where it lies, so the caller's
// text has to stay available; other encodings are read from a copy that State owns.
YamlEventReader::YamlEventReader(std::string_view text) {
  bool transcoded = false;
  std::string fault;
  std::string owned = transcode(text, transcoded, fault);
  state_ = std::make_unique<State>(text, std::move(owned), transcoded);
  if (!fault.empty()) state_->scanner.set_error(fault + at_text(Mark{}));
}

YamlEventReader::~YamlEventReader() = default;

bool YamlEventReader::next(YamlEvent& event) {
  if (state_->scanner.failed()) return false;
  const bool ok = state_->next(event);
  // Also asked at StreamEnd, because text cut short at a bad character looks like a normal end to
  // the scanner. In that case the end event is withdrawn and the fault reported.
  if ((!ok || event.kind == YamlEventKind::StreamEnd) && state_->scanner.report_fault()) return false;
  return ok;
}

const std::string& YamlEventReader::error() const noexcept { return state_->scanner.error(); }

const char* YamlEventReader::position() const noexcept {
  // The scanner then runs over the reader's own copy, and a pointer into it would say nothing
  // about the caller's text.
  if (state_->is_transcoded) return nullptr;
  return state_->scanner.data() + state_->scanner.pos();
}

// Counts bytes of the text being scanned; after a change of encoding that is the UTF-8 copy and
// not the input.
std::size_t YamlEventReader::scanned() const noexcept { return state_->scanner.pos(); }

// Writes an event as one line of text: a sign and a short name, then anchor and tag if present,
// then the value of a scalar.
std::string yaml_event_line(const YamlEvent& e) {
  std::string out;
  auto properties = [&] {
    if (!e.anchor.empty()) out += " &" + e.anchor;
    if (!e.tag.empty()) out += " <" + e.tag + ">";
  };
  switch (e.kind) {
    case YamlEventKind::StreamStart:
      return "+STR";
    case YamlEventKind::StreamEnd:
      return "-STR";
    case YamlEventKind::DocumentStart:
      return e.explicit_ ? "+DOC ---" : "+DOC";
    case YamlEventKind::DocumentEnd:
      return e.explicit_ ? "-DOC ..." : "-DOC";
    case YamlEventKind::SequenceStart:
      out = e.flow ? "+SEQ []" : "+SEQ";
      properties();
      return out;
    case YamlEventKind::SequenceEnd:
      return "-SEQ";
    case YamlEventKind::MappingStart:
      out = e.flow ? "+MAP {}" : "+MAP";
      properties();
      return out;
    case YamlEventKind::MappingEnd:
      return "-MAP";
    case YamlEventKind::Alias:
      return "=ALI *" + e.anchor;
    case YamlEventKind::Scalar: {
      out = "=VAL";
      properties();
      // Indexed by the number of the style, so the order here has to follow the order in which
      // YamlScalarStyle declares its values.
      const char styles[] = {':', '\'', '"', '|', '>'};
      out += ' ';
      out += styles[static_cast<int>(e.style)];
      // Line breaks and some other control characters are written as escapes, so a value of
      // several lines still fills one. The backslash is doubled to tell a real one from an escape.
      for (char c : e.value) {
        switch (c) {
          case '\\': out += "\\\\"; break;
          case '\n': out += "\\n"; break;
          case '\t': out += "\\t"; break;
          case '\b': out += "\\b"; break;
          case '\r': out += "\\r"; break;
          case '\0': out += "\\0"; break;
          default: out += c;
        }
      }
      return out;
    }
  }
  return out;
}

}  // namespace nilvo
