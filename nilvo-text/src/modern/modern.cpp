#include "nilvo-text/src/modern/modern.hpp"

#include "nilvo-engine/src/translit/translit.hpp"
#include "nilvo-text/src/ann/ann.hpp"
#include "nilvo-text/src/props/props.hpp"
#include "nilvo-text/src/tier/tier.hpp"

#include <utility>

namespace nilvo {

std::string modern_text(const TextModel& model, std::string_view text) {
  if (!model.modernization) return std::string(text);
  auto modern = modernize_spelling(text, *model.modernization);
  return modern ? std::move(*modern) : std::string(text);
}

std::expected<void, std::string> set_modernization(TextModel& model, std::string_view table) {
  drop_derived_indexes(model);
  // Keys made under the old table would no longer match the tokens' forms.
  model.token_index.reset();
  if (auto checked = modernize_spelling("", table); !checked) return std::unexpected(std::move(checked.error()));
  model.modernization = std::string(table);
  return {};
}

TokenIndex build_token_index(const TextModel& model) {
  TokenIndex index;
  if (model.lazy_tiers) {
    for (std::uint64_t block : tiered_blocks(model)) {
      const SharedBlockTiers tiers = block_tiers(model, block);
      const std::string_view text = tier_text(model, block);
      for (std::uint32_t i = 0; i < tiers->tokens.size(); ++i) {
        const TierToken& t = tiers->tokens[i];
        if (t.start > t.end || t.end > text.size()) continue;
        index[lower_token_text(model, text.substr(t.start, t.end - t.start))].push_back(tier_token(block, i));
      }
    }
    return index;
  }
  for (std::uint32_t i = 0; i < model.tokens.size(); ++i)
    index[lower_token_text(model, token_form(model, i))].push_back(corpus_token(i));
  return index;
}

const TokenIndex& token_index(const TextModel& model) {
  if (!model.token_index) model.token_index = std::make_shared<const TokenIndex>(build_token_index(model));
  return *model.token_index;
}

}  // namespace nilvo
