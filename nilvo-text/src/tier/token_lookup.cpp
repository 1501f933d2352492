#include "nilvo-base/src/text/text.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/bibref/bibref_text.hpp"
#include "nilvo-text/src/modern/modern.hpp"
#include "nilvo-text/src/nav/nav.hpp"
#include "nilvo-text/src/tier/tier.hpp"

namespace nilvo {
namespace {

// Letters (ASCII, or Alphabetic from U+00AA), apostrophes and hyphens: what a
// token the index holds can be; anything else is left to the ordinary walk.
bool is_index_word(std::string_view text) noexcept {
  if (text.empty()) return false;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = next_code_point(text, at);
    if (c == U'\'' || c == U'\u2019' || c == U'-') continue;
    if (!bibref_detail::is_ref_letter(c)) return false;
  }
  return true;
}

}  // namespace

const std::vector<TextNodeId>* lookup_token_index(const TokenIndex& index, std::string_view key) {
  const auto at = index.find(key);
  return at == index.end() ? nullptr : &at->second;
}

std::optional<std::vector<DepthPair>> text_find_tokens(const TextModel& model, TextNodeId scope,
                                                       std::string_view step, std::string_view property,
                                                       const Value& value) {
  if (step != "token" || property != "lower" || !value.is(ValueTag::Text)) return std::nullopt;
  if (!is_index_word(value.as_text()) || (scope & text_tier_bit) != 0) return std::nullopt;
  std::vector<DepthPair> hits;
  const std::vector<TextNodeId>* tokens = lookup_token_index(token_index(model), value.as_text());
  if (tokens == nullptr) return hits;
  for (TextNodeId token : *tokens) {
    // Every step up lowers the block index, so the climb ends at the root.
    std::uint64_t depth = 0;
    for (std::optional<TextNodeId> up = text_parent(model, token); up; up = text_parent(model, *up)) {
      ++depth;
      if (*up == scope) {
        hits.push_back(DepthPair{token, depth});
        break;
      }
    }
  }
  return hits;
}

}  // namespace nilvo
