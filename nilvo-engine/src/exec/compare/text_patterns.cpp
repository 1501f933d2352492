#include "nilvo-engine/src/exec/compare/compare.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>

namespace nilvo {

namespace {

bool adjacent_wildcards(std::span<const std::optional<std::string>> pieces) {
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    if (!pieces[i - 1] && !pieces[i]) return true;
  }
  return false;
}

// One UTF-8 character on; stray continuation bytes are stepped over with it.
std::size_t next_character(std::string_view text, std::size_t at) {
  ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0U) == 0x80U) ++at;
  return at;
}

}  // namespace

bool match_wildcard_pattern(std::span<const std::optional<std::string>> pieces, std::string_view text) {
  if (adjacent_wildcards(pieces)) return false;
  // Only the last wildcard passed needs to be retried: giving it more text
  // covers every way an earlier one could have been stretched, so one resume
  // point replaces the recursion over each occurrence.
  std::size_t piece = 0;
  std::size_t at = 0;
  bool resumable = false;
  std::size_t resume_piece = 0;  // the piece after the last wildcard
  std::size_t resume_at = 0;     // where the text after that wildcard starts
  for (;;) {
    if (piece < pieces.size()) {
      const std::optional<std::string>& current = pieces[piece];
      if (!current) {
        if (piece + 1 == pieces.size()) return true;  // a final wildcard takes the rest
        resumable = true;
        resume_piece = piece + 1;
        resume_at = at;
        ++piece;
        continue;
      }
      if (text.substr(at).starts_with(*current)) {
        at += current->size();
        ++piece;
        continue;
      }
    } else if (at == text.size()) {
      return true;
    }
    // Every way on from here failed: the last wildcard takes one more character.
    if (!resumable || resume_at >= text.size()) return false;
    resume_at = next_character(text, resume_at);
    piece = resume_piece;
    at = resume_at;
  }
}

bool display_matches_text(std::span<const std::optional<std::string>> pieces, const Value& value) {
  if (value.is_null()) return false;
  std::string text;
  display_value(value, text);
  return match_wildcard_pattern(pieces, text);
}

namespace {

// The code point that ends at `end`, moving `end` to its start. A byte that
// closes no valid sequence counts alone, as U+FFFD, so the walk always moves.
char32_t previous_code_point(std::string_view text, std::size_t& end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  std::size_t at = start;
  const char32_t c = next_code_point(text, at);
  if (at != end) {
    end -= 1;
    return 0xFFFD;
  }
  end = start;
  return c;
}

}  // namespace

int compare_text_from_end(std::string_view a, std::string_view b) {
  std::size_t ea = a.size();
  std::size_t eb = b.size();
  while (ea > 0 && eb > 0) {
    const char32_t ca = previous_code_point(a, ea);
    const char32_t cb = previous_code_point(b, eb);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (ea == 0 && eb == 0) return 0;
  return ea == 0 ? -1 : 1;
}

}  // namespace nilvo
