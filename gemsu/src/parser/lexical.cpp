/*
 * Reads the small pieces of syntax that follow a sigil, an opening parenthesis or a closing text.
 * The readers move no cursor: they take a view starting at the piece and answer its value with the
 * bytes consumed, or a fault whose offset counts from the start of that view, so the caller adds
 * its own position to either. What `address_sim` finds, the sim and the name if braces were used,
 * is what `closing_text` needs later to build the end of the same span. No state is kept between
 * calls.
 */
#include "gemsu/src/parser/lexical.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu::lexical {

std::size_t sigil_run(std::string_view text, std::size_t at, char sigil) noexcept {
  std::size_t n = 0;
  while (at + n < text.size() && text[at + n] == sigil) ++n;
  return n;
}

// A "{" decides for lookup by name, with no return to symbols if that fails. For "{em}x" the "}"
// is at 3, the name is the two bytes from 1, and 4 bytes are consumed.
Read<Addressed> address_sim(const Dialektos& dialektos, std::string_view after_sigil, char sigil) {
  Addressed found;
  if (after_sigil.starts_with('{')) {
    const std::size_t close = after_sigil.find('}');
    if (close == std::string_view::npos)
      return std::unexpected(Fault{GemsuErrorKind::other("unterminated plerographic name reference"), 0});
    const std::string_view name = after_sigil.substr(1, close - 1);
    const SimByName by_name = sim_by_name(dialektos, name);
    if (by_name.ambiguous)
      return std::unexpected(Fault{GemsuErrorKind::other("sim name " + quoted(name) +
                                                          " is duplicated in this dialektos and not "
                                                          "plerographically addressable"),
                                   0});
    if (by_name.sim == nullptr)
      return std::unexpected(Fault{GemsuErrorKind::undefined_sim("{" + std::string(name) + "}"), 0});
    found.sim = by_name.sim;
    // Kept because a span opened by name must be closed by name: `@{em}text{em}@`.
    found.braced_name = std::string(name);
    found.consumed = close + 1;
    return found;
  }
  found.sim = sim_by_symbol_prefix(dialektos, after_sigil);
  // No sim matches, so the symbol characters that follow are gathered to show in the error what
  // was written; there may be none.
  if (found.sim == nullptr) {
    std::size_t run = 0;
    while (run < after_sigil.size()) {
      std::size_t length = 0;
      const char32_t c = decode_utf8_at(after_sigil, run, length);
      if (c == malformed_utf8 || !is_symbol_char(c)) break;
      run += length;
    }
    return std::unexpected(Fault{GemsuErrorKind::undefined_sim(std::string(1, sigil) + std::string(after_sigil.substr(0, run))), 0});
  }
  found.consumed = found.sim->symbol.size();
  return found;
}

std::string closing_text(const Sim& sim, const std::optional<std::string>& braced_name, char sigil) {
  if (braced_name) return "{" + *braced_name + "}" + sigil;
  return closing_symbol(sim.symbol, sim.matches_brackets) + sigil;
}

bool is_ascii_letter_char(char32_t c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads an onym, then genoses, then one "|", each optional, so text with no suffix consumes 0.
// "(a).b.c| d" gives the onym "a" and the genoses "b" and "c", and consumes 8 bytes.
Read<Suffix> episim_suffix(std::string_view text) {
  Suffix suffix;
  std::size_t at = 0;
  if (text.starts_with('(')) {
    const std::size_t close = text.find(')');
    if (close == std::string_view::npos)
      return std::unexpected(Fault{GemsuErrorKind::other("unterminated onym suffix"), text.size()});
    const std::string_view onym = text.substr(1, close - 1);
    at = close + 1;
    if (!is_valid_sim_name(onym)) return std::unexpected(Fault{GemsuErrorKind::invalid_onym(std::string(onym)), at});
    suffix.episim.onym = std::string(onym);
  }
  while (at + 1 < text.size() && text[at] == '.') {
    std::size_t length = 0;
    const char32_t first = decode_utf8_at(text, at + 1, length);
    // A dot not followed by a letter is left as text, so a full stop after a span stays
    // punctuation, as does ".5".
    if (!(is_ascii_letter_char(first) || (first >= 0x80 && first != malformed_utf8 && is_query_letter(first)))) break;
    std::size_t end = at + 1;
    // A dot is no genos character, so ".b.c" is two genoses; digits and hyphens may follow the
    // first letter.
    while (end < text.size()) {
      const char32_t c = decode_utf8_at(text, end, length);
      const bool ascii = is_ascii_letter_char(c) || (c >= '0' && c <= '9') || c == '-';
      const bool wide = c >= 0x80 && c != malformed_utf8 && (is_query_letter(c) || is_query_digit(c));
      if (!ascii && !wide) break;
      end += length;
    }
    const std::string_view genos = text.substr(at + 1, end - at - 1);
    at = end;
    if (!is_valid_identifier(genos)) return std::unexpected(Fault{GemsuErrorKind::invalid_genos(std::string(genos)), at});
    suffix.episim.genoses.emplace_back(genos);
  }
  // The bar is swallowed as the suffix's explicit end, so a following "(" or ".x" can be plain
  // text.
  if (at < text.size() && text[at] == '|') ++at;
  suffix.consumed = at;
  return suffix;
}

// Ends at the ")" that has no "(" of its own: "a(b)c)" gives "a(b)c" and consumes 6.
Read<Parameter> monosim_parameter(std::string_view text, char escape) {
  Parameter parameter;
  std::size_t depth = 0;
  bool blank = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    // An escaped space enters the value without setting `blank`. The escape before anything else
    // is copied, and does not stop a ")" from closing.
    if (c == escape && at + 1 < text.size() && text[at + 1] == ' ') {
      parameter.value += ' ';
      at += 2;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')') {
      if (depth == 0) {
        parameter.consumed = at + 1;
        // White space is reported at the end and not where it is met, so the error can quote the
        // whole parameter.
        if (blank)
          return std::unexpected(Fault{GemsuErrorKind::monosim_whitespace(std::string(text.substr(0, at))), at + 1});
        return parameter;
      }
      --depth;
    }
    std::size_t length = 0;
    const char32_t cp = decode_utf8_at(text, at, length);
    if (cp != malformed_utf8 && is_white_space(cp)) blank = true;
    parameter.value.append(text.substr(at, length));
    at += length;
  }
  return std::unexpected(Fault{GemsuErrorKind::other("unterminated monosim parameter"), text.size()});
}

std::size_t characters_before(std::string_view text, std::size_t bytes) noexcept {
  return code_point_count(text.substr(0, std::min(bytes, text.size())));
}

}  // namespace nilvo::gemsu::lexical
