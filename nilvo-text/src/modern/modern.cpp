#include "nilvo-text/src/modern/modern.hpp"

#include "nilvo-engine/src/translit/translit.hpp"
#include "nilvo-text/src/ann/ann.hpp"
#include "nilvo-text/src/props/props.hpp"
#include "nilvo-text/src/tier/tier.hpp"

#include <algorithm>
#include <utility>
#include <vector>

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

namespace {

// Each block's place in a walk of the tree; the reading order puts notes
// elsewhere, and the index must answer in the walk's order.
std::vector<std::uint64_t> tree_ranks(const TextModel& model) {
  std::vector<std::uint64_t> rank(model.blocks.size(), 0);
  std::vector<std::uint64_t> stack{model.root};
  std::uint64_t next = 0;
  while (!stack.empty()) {
    const std::uint64_t block = stack.back();
    stack.pop_back();
    if (block >= model.blocks.size()) continue;
    rank[block] = next++;
    const auto& children = model.blocks[block].children;
    // Children come after their parent, so the walk meets each block once.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if (*it > block) stack.push_back(*it);
  }
  return rank;
}

}  // namespace

TokenIndex build_token_index(const TextModel& model) {
  TokenIndex index;
  const std::vector<std::uint64_t> rank = tree_ranks(model);
  if (model.lazy_tiers) {
    std::vector<std::uint64_t> blocks = tiered_blocks(model);
    std::stable_sort(blocks.begin(), blocks.end(),
                     [&](std::uint64_t a, std::uint64_t b) { return rank[a] < rank[b]; });
    for (std::uint64_t block : blocks) {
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
  // Corpus tokens by their sentence block's place in the walk, table order
  // within one: a counting sort, skipped when the table is in that order already.
  const auto block_rank = [&](std::uint32_t token) {
    const std::uint32_t s = model.tokens[token].sentence;
    return s < rank.size() ? rank[s] : std::uint64_t{0};
  };
  const auto count = static_cast<std::uint32_t>(model.tokens.size());
  std::vector<std::uint32_t> order(count);
  bool sorted = true;
  for (std::uint32_t i = 1; i < count && sorted; ++i) sorted = block_rank(i - 1) <= block_rank(i);
  if (sorted) {
    for (std::uint32_t i = 0; i < count; ++i) order[i] = i;
  } else {
    std::vector<std::uint32_t> start(rank.size() + 1, 0);
    for (std::uint32_t i = 0; i < count; ++i) ++start[block_rank(i) + 1];
    for (std::size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
    for (std::uint32_t i = 0; i < count; ++i) order[start[block_rank(i)]++] = i;
  }
  for (std::uint32_t i : order) index[lower_token_text(model, token_form(model, i))].push_back(corpus_token(i));
  return index;
}

const TokenIndex& token_index(const TextModel& model) {
  if (!model.token_index) model.token_index = std::make_shared<const TokenIndex>(build_token_index(model));
  return *model.token_index;
}

}  // namespace nilvo
