/*
 * Turns a text node into a slash-separated path, and wraps the model so that steps along such
 * paths can be estimated. text_node_path decodes the node id: a block is written by climbing its
 * parents, a corpus token extends the path of its sentence block, and tier nodes add sentence and
 * token segments below their block. A segment gets a one-based number when siblings share its
 * kind. The block numbers come from a table kept on the model, so the first path pays for the
 * count and later ones read it.
 */
#include "nilvo-text/src/nav/nav.hpp"

#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-text/src/tier/tier.hpp"

#include <algorithm>
#include <array>

namespace nilvo {

namespace {

// Fills the table once for all blocks and keeps it on the model; a changed block count triggers a
// rebuild. The reference points into the model, so it lasts only until the table is replaced.
const SiblingPlaces& sibling_places(const TextModel& model) {
  if (model.sibling_places && model.sibling_places->block_count == model.blocks.size()) return *model.sibling_places;
  SiblingPlaces places;
  places.block_count = model.blocks.size();
  places.place.assign(model.blocks.size(), 1);
  places.shared.assign(model.blocks.size(), false);
  std::array<std::uint32_t, 256> counts{};
  for (const TextBlock& b : model.blocks) {
    if (b.children.empty()) continue;
    // The counters are shared by all parents, so the kinds found here are zeroed first. Children
    // of kinds A, B, A then get places 1, 1, 2, and only the two A blocks are marked shared.
    for (std::uint64_t kid : b.children) counts[static_cast<std::size_t>(model.blocks[kid].kind)] = 0;
    for (std::uint64_t kid : b.children) places.place[kid] = ++counts[static_cast<std::size_t>(model.blocks[kid].kind)];
    for (std::uint64_t kid : b.children) places.shared[kid] = counts[static_cast<std::size_t>(model.blocks[kid].kind)] >= 2;
  }
  model.sibling_places = std::move(places);
  return *model.sibling_places;
}

// Segments are gathered from the block up to the root and written out in reverse. A block whose
// kind has no path word is skipped, but the climb goes on through it.
std::string block_path(const TextModel& model, std::uint64_t block) {
  if (block >= model.blocks.size()) return {};
  const SiblingPlaces& places = sibling_places(model);
  std::vector<std::string> segments;
  for (std::uint64_t at = block;;) {
    const TextBlock& b = model.blocks[at];
    if (const auto word = kind_path_word(b.kind)) {
      std::string segment(*word);
      if (b.parent && places.shared[at]) segment += "[" + std::to_string(places.place[at]) + "]";
      segments.push_back(std::move(segment));
    }
    // Parents come before their children, so this ends at the root.
    if (!b.parent || *b.parent >= at) break;
    at = *b.parent;
  }
  std::string out;
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    out.push_back('/');
    out += *it;
  }
  return out.empty() ? std::string("/") : out;
}

// A segment below a block's path; the root's "/" takes no second slash.
void append_segment(std::string& path, std::string_view word, std::uint64_t place, bool numbered) {
  if (path != "/") path.push_back('/');
  path += word;
  if (numbered) path += "[" + std::to_string(place) + "]";
}

// An unknown sentence gives an empty path, while an unknown token gives the path of its block.
std::string tier_node_path(const TextModel& model, const DecodedTextNode& decoded) {
  const SharedBlockTiers tiers = tiers_of(model, decoded.block);
  if (!tiers) return {};
  const std::size_t sentences = tiers->sentences.size();
  std::string path = block_path(model, decoded.block);
  if (decoded.kind == TextNodeKind::tier_sentence) {
    if (decoded.index >= sentences) return {};
    append_segment(path, "sentence", decoded.index + 1, sentences > 1);
    return path;
  }
  const TierToken* token = tiers->token(decoded.index);
  if (token == nullptr) return path;
  append_segment(path, "sentence", token->sentence + 1, sentences > 1);
  // Token indices run through the whole block, and first_tokens has one entry past the last
  // sentence. With first_tokens {0, 3, 5}, token 4 lies in the second sentence and becomes
  // sentence[2]/token[2], since 4 - 3 + 1 = 2.
  const std::uint32_t first = tiers->first_tokens[token->sentence];
  const std::uint32_t end = tiers->first_tokens[token->sentence + 1];
  append_segment(path, "token", decoded.index - first + 1, end - first >= 2);
  return path;
}

// Holds the model by reference, so it must not outlive it.
class TextWalk final : public CountWalkTree {
 public:
  explicit TextWalk(const TextModel& model) : model_(model) {}
  NodeId walk_root() const override { return block_node(model_.root); }
  void walk_children(NodeId node, std::vector<NodeId>& out) const override {
    const std::vector<TextNodeId> kids = text_children(model_, node);
    out.insert(out.end(), kids.begin(), kids.end());
  }
  bool walk_name_is(NodeId node, std::string_view name) const override {
    const auto own = text_name(model_, node);
    return own && *own == name;
  }

 private:
  const TextModel& model_;
};

}  // namespace

// The block itself is in the result when it is a child of the parent; the stored child order is
// kept.
std::vector<std::uint64_t> same_kind_siblings(const TextModel& model, std::uint64_t parent, std::uint64_t block) {
  std::vector<std::uint64_t> out;
  const TextBlock* p = text_block(model, parent);
  const TextBlock* b = text_block(model, block);
  if (p == nullptr || b == nullptr) return out;
  for (std::uint64_t kid : p->children)
    if (model.blocks[kid].kind == b->kind) out.push_back(kid);
  return out;
}

// Nodes without a name are dropped too.
void keep_children_named(const TextModel& model, std::vector<TextNodeId>& nodes, std::string_view name) {
  std::erase_if(nodes, [&](TextNodeId node) {
    const auto own = text_name(model, node);
    return !own || *own != name;
  });
}

std::string text_node_path(const TextModel& model, TextNodeId node) {
  const DecodedTextNode decoded = decode(node);
  switch (decoded.kind) {
    case TextNodeKind::block:
      return block_path(model, decoded.block);
    case TextNodeKind::corpus_token: {
      if (decoded.index >= model.tokens.size()) return {};
      const std::uint64_t sentence = model.tokens[decoded.index].sentence;
      std::string path = block_path(model, sentence);
      const auto it = model.block_tokens.find(sentence);
      path += "/token";
      if (it != model.block_tokens.end() && it->second.size() > 1) {
        // The number is the token's place in its sentence's list, not its index in the model; a
        // token missing from the list stays unnumbered.
        const auto at = std::find(it->second.begin(), it->second.end(), decoded.index);
        if (at != it->second.end()) path += "[" + std::to_string(at - it->second.begin() + 1) + "]";
      }
      return path;
    }
    default:
      return tier_node_path(model, decoded);
  }
}

std::optional<StepEstimate> text_resolve_path(const TextModel& model, std::span<const std::string> segments,
                                              const ChildStep& step) {
  return estimate_tree_step(TextWalk(model), segments, step);
}

}  // namespace nilvo
