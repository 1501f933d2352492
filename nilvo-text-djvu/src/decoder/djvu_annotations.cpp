// The metadata forms of an annotation chunk: its text is a run of
// s-expressions, of which only "(metadata (key value) …)" at the top is read;
// every other form is passed over by counting brackets, never recursively.

#include "nilvo-text-djvu/src/decoder/djvu_decoder.hpp"

#include <string>

namespace nilvo {

namespace {

// Turns annotation text into optional metadata in one forward pass. The lexer hands out one token
// at a time, and the decoder tracks nesting with a bracket counter and a flag for being inside a
// metadata form. Pairs found there go into the named fields or the list of others. A lexing error
// or unbalanced bracket anywhere fails the whole call, even after pairs have been collected.
enum class TokenKind : std::uint8_t { open, close, string, symbol, end };

struct Token {
  TokenKind kind = TokenKind::end;
  std::string text;
};

// NUL counts as blank, so zero bytes between or after forms never become symbols.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '\0'; }

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  std::expected<Token, std::string> next() {
    while (at_ < text_.size() && is_blank(text_[at_])) ++at_;
    // The position stays put at the end, so further calls keep returning end; the decoder's
    // lookahead reads rely on this.
    if (at_ >= text_.size()) return Token{};
    const char c = text_[at_];
    if (c == '(') return ++at_, Token{TokenKind::open, {}};
    if (c == ')') return ++at_, Token{TokenKind::close, {}};
    if (c == '"') return quoted();
    Token symbol{TokenKind::symbol, {}};
    while (at_ < text_.size() && !is_blank(text_[at_]) && text_[at_] != '(' && text_[at_] != ')' &&
           text_[at_] != '"')
      symbol.text += text_[at_++];
    return symbol;
  }

 private:
  // Expects at_ on the opening quote and leaves it just past the closing one.
  std::expected<Token, std::string> quoted() {
    Token out{TokenKind::string, {}};
    ++at_;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      if (c != '\\') {
        out.text += c;
        continue;
      }
      if (at_ >= text_.size()) break;
      const char e = text_[at_++];
      if (e >= '0' && e <= '7') {
        int value = e - '0';
        // At most three octal digits are taken: \101 gives 1*64 + 0*8 + 1 = 65, 'A', while a
        // fourth digit is ordinary text. \777 is 511, which the mask cuts to 255.
        for (int i = 0; i < 2 && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '7'; ++i)
          value = value * 8 + (text_[at_++] - '0');
        out.text += static_cast<char>(value & 0xFF);
        continue;
      }
      switch (e) {
        case 'n': out.text += '\n'; break;
        case 't': out.text += '\t'; break;
        case 'r': out.text += '\r'; break;
        case 'b': out.text += '\b'; break;
        case 'f': out.text += '\f'; break;
        case 'v': out.text += '\v'; break;
        case 'a': out.text += '\a'; break;
        // Covers \" and \\, which stand for the character itself.
        default: out.text += e;
      }
    }
    return std::unexpected(std::string("an annotation string without its closing quote"));
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

void keep(DjvuMetadata& into, std::string key, std::string value) {
  std::optional<std::string>* named = nullptr;
  if (key == "title") named = &into.title;
  if (key == "author") named = &into.author;
  if (key == "subject") named = &into.subject;
  if (key == "publisher") named = &into.publisher;
  if (key == "year") named = &into.year;
  if (key == "keywords") named = &into.keywords;
  // The first value for a field wins; a repeated title, say, joins the others under its key, as
  // unknown keys do.
  if (named && !*named)
    *named = std::move(value);
  else
    into.others.emplace_back(std::move(key), std::move(value));
}

bool is_word(const Token& t) { return t.kind == TokenKind::string || t.kind == TokenKind::symbol; }

}  // namespace

std::expected<std::optional<DjvuMetadata>, std::string> decode_djvu_metadata(std::string_view chunk) {
  Lexer lexer(chunk);
  std::optional<DjvuMetadata> out;
  // Brackets open so far. Lookahead tokens bypass the checks at the top of the loop, so each place
  // that reads one must count its bracket here.
  std::size_t depth = 0;
  bool in_metadata = false;
  for (;;) {
    auto token = lexer.next();
    if (!token) return std::unexpected(std::move(token.error()));
    if (token->kind == TokenKind::end) break;
    if (token->kind == TokenKind::close) {
      if (depth == 0) return std::unexpected(std::string("an annotation with an unbalanced ')'"));
      if (--depth == 0) in_metadata = false;
      continue;
    }
    if (token->kind != TokenKind::open) continue;
    ++depth;
    if (depth == 1) {
      auto head = lexer.next();
      if (!head) return std::unexpected(std::move(head.error()));
      if (head->kind == TokenKind::symbol && head->text == "metadata") {
        in_metadata = true;
        // A second metadata form adds to the first. An empty form still yields a value, unlike
        // text with no such form.
        if (!out) out.emplace();
      } else if (head->kind == TokenKind::open) {
        ++depth;
      } else if (head->kind == TokenKind::close) {
        --depth;
      }
      continue;
    }
    if (depth != 2 || !in_metadata) continue;
    // (key value): anything else inside the form is passed over.
    auto key = lexer.next();
    if (!key) return std::unexpected(std::move(key.error()));
    if (key->kind == TokenKind::close) {
      --depth;
      continue;
    }
    if (key->kind == TokenKind::open) {
      ++depth;
      continue;
    }
    auto value = lexer.next();
    if (!value) return std::unexpected(std::move(value.error()));
    // In (key (x)) the value is a bracket, so depth becomes 3 and nothing is kept; (key) drops
    // back to 1.
    if (value->kind == TokenKind::open) ++depth;
    if (value->kind == TokenKind::close) --depth;
    if (is_word(*key) && is_word(*value)) keep(*out, std::move(key->text), std::move(value->text));
  }
  if (depth != 0) return std::unexpected(std::string("an annotation with an unclosed '('"));
  return out;
}

}  // namespace nilvo
