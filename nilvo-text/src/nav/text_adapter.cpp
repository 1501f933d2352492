/*
 * Presents a text model as a node adapter: each call decodes or forwards a node id to a free
 * function that works on the one model the adapter owns. Most methods add nothing of their own.
 * The exceptions are name_is, which refuses wrong names before a costlier lookup, and
 * children_view, which lends out stored child lists instead of building new ones. Tables that the
 * free functions cache on the model therefore live as long as the adapter.
 */
#include "nilvo-text/src/nav/nav.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-text/src/props/props.hpp"
#include "nilvo-text/src/refs/refs.hpp"
#include "nilvo-text/src/tier/tier.hpp"

#include <utility>

namespace nilvo {

// Takes the model over by move, so views and references handed out by the methods depend on this
// object staying alive.
TextModelAdapter::TextModelAdapter(TextModel model) : model_(std::move(model)) {}

NodeId TextModelAdapter::root() const { return block_node(model_.root); }

std::vector<NodeId> TextModelAdapter::children(NodeId node) const { return text_children(model_, node); }

std::optional<std::string> TextModelAdapter::name(NodeId node) const { return text_name(model_, node); }

std::optional<NodeId> TextModelAdapter::parent(NodeId node) const { return text_parent(model_, node); }

std::vector<std::string> TextModelAdapter::traits(NodeId node) const { return text_traits(model_, node); }

// Gives the same answer as comparing with name(), but settles blocks by their kind word and
// refuses most mismatches early. A block id outside the model matches nothing.
bool TextModelAdapter::name_is(NodeId node, std::string_view text) const {
  const DecodedTextNode decoded = decode(node);
  if (decoded.kind == TextNodeKind::block) {
    const TextBlock* b = text_block(model_, decoded.block);
    const auto word = b ? kind_word(*b) : std::nullopt;
    return word && *word == text;
  }
  // Tier nodes have fixed names: a different text is refused before their tiers are looked up.
  if (decoded.kind == TextNodeKind::tier_sentence && text != "sentence") return false;
  if ((decoded.kind == TextNodeKind::tier_token || decoded.kind == TextNodeKind::corpus_token) && text != "token")
    return false;
  // The right word is not enough: text_name still has to give the node a name.
  const auto own = text_name(model_, node);
  return own && *own == text;
}

std::optional<Value> TextModelAdapter::default_value(NodeId node) const { return text_node_text(model_, node); }

std::optional<StepEstimate> TextModelAdapter::estimate_step(std::span<const std::string> path,
                                                            const ChildStep& step) const {
  return text_resolve_path(model_, path, step);
}

std::optional<Value> TextModelAdapter::property(NodeId node, std::string_view name) const {
  return text_property(model_, node, name);
}

std::optional<Value> TextModelAdapter::metadata(NodeId node, std::string_view name) const {
  return text_meta_property(model_, node, name);
}

// The list is the same for each node, so the id is ignored. The namespace is spelled out because
// the member of the same name would hide the free function.
std::span<const std::string_view> TextModelAdapter::metadata_names(NodeId) const { return nilvo::metadata_names(); }

std::optional<Value> TextModelAdapter::link_property(NodeId from, std::string_view label, NodeId to,
                                                     std::string_view property) const {
  return text_edge_property(model_, from, label, to, property);
}

std::vector<Link> TextModelAdapter::links(NodeId node) const { return text_references(model_, node); }

std::vector<Link> TextModelAdapter::backlinks(NodeId node) const { return text_referrers(model_, node); }

std::optional<NodeId> TextModelAdapter::resolve(NodeId node, std::string_view property,
                                                std::optional<std::string_view> label) const {
  return text_deref(model_, node, property, label);
}

std::optional<ExternalReference> TextModelAdapter::external_reference(NodeId node, std::string_view property,
                                                                      std::optional<std::string_view> label) const {
  return text_resolve_ref(model_, node, property, label);
}

std::optional<NodeId> TextModelAdapter::resolve_fragment(NodeId base, std::string_view fragment) const {
  return text_resolve_fragment(model_, base, fragment);
}

std::optional<std::string> TextModelAdapter::reference_property(NodeId node) const {
  return text_reference_properties(model_, node);
}

std::optional<std::vector<DepthPair>> TextModelAdapter::descendants_where(NodeId node, std::string_view name,
                                                                          std::string_view property,
                                                                          const Value& value) const {
  return text_find_tokens(model_, node, name, property, value);
}

bool TextModelAdapter::is_tree() const { return true; }

// The span points either into the model or into the caller's scratch, so it is good only while
// both stay unchanged. A caller must read the returned span and not scratch, which is left
// untouched when the stored list is lent out.
std::span<const NodeId> TextModelAdapter::children_view(NodeId node, std::vector<NodeId>& scratch) const {
  // A block without corpus tokens or tiers has its child list as stored: block ids are block indices.
  const DecodedTextNode decoded = decode(node);
  if (decoded.kind == TextNodeKind::block) {
    const TextBlock* b = text_block(model_, decoded.block);
    if (b == nullptr) return {};
    const auto tokens = model_.block_tokens.find(decoded.block);
    // Both tests are needed, since either corpus tokens or tiers mean that the stored list is not
    // the full answer. An empty token list counts as having none.
    if ((tokens == model_.block_tokens.end() || tokens->second.empty()) && !has_tier(model_, decoded.block))
      return b->children;
  }
  // Reusing one scratch vector across calls overwrites the span returned by the earlier call.
  scratch = text_children(model_, node);
  return scratch;
}

}  // namespace nilvo
