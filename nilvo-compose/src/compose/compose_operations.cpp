/*
 * Answers questions about nodes by joining a container's own tree with the models of documents
 * grafted onto its nodes. An operation given a node typically asks grafted_node first: an id
 * inside a graft is answered by that graft's model under its local id, and ids in the answer are
 * translated back. Other ids go to the container, and for some questions graft_root then reads the
 * node's document so that its root can add to the answer. Const calls can thus read files, grow
 * grafts_ and fill defines_references_, decode_reports_ and url_index_, so hold no reference into
 * grafts_ across them.
 */
#include "nilvo-compose/src/compose/compose.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/prov/provenance.hpp"
#include "nilvo-engine/src/plan/plan.hpp"

#include <utility>

namespace nilvo {

// ---------------------------------------------------------------- reaching the models

std::optional<ComposeSource::GraftedNode> ComposeSource::grafted_node(NodeId id) const {
  // Empty for the container's own ids, and also for a grafted id whose slot is out of range or
  // holds no model. Callers that must tell these two cases apart ask graft_of as well.
  const std::optional<GraftRef> ref = graft_of(id);
  if (!ref || ref->slot >= grafts_.size()) return std::nullopt;
  // The shared pointer is copied, not referenced: the model stays alive for the caller even if its
  // answer grafts more documents and grafts_ reallocates.
  std::shared_ptr<const Adapter> model = grafts_[static_cast<std::size_t>(ref->slot)].model.model;
  if (!model) return std::nullopt;
  return GraftedNode{std::move(model), ref->slot, ref->node};
}

// Goes from a container node to the root of the document it holds. Unlike grafted_node this may do
// the reading, through graft_on_access, which can append to grafts_ and record a source error for
// the run. Pass container ids here, not grafted ones.
std::optional<ComposeSource::GraftedNode> ComposeSource::graft_root(NodeId node) const {
  const GraftDecision decision = graft_on_access(node);
  if (!decision.grafted || decision.slot >= grafts_.size()) return std::nullopt;
  std::shared_ptr<const Adapter> model = grafts_[static_cast<std::size_t>(decision.slot)].model.model;
  if (!model) return std::nullopt;
  // Asked before the return, because braced initializers run left to right: inside the braces,
  // model would already be moved from when root() was called on it.
  const NodeId model_root = model->root();
  return GraftedNode{std::move(model), decision.slot, model_root};
}

// Empty for no model node, and also when graft_id has no composed id for the one given.
std::optional<NodeId> ComposeSource::translated(std::uint64_t slot, std::optional<NodeId> model_node) const {
  if (!model_node) return std::nullopt;
  return graft_id(slot, *model_node);
}

std::vector<NodeId> ComposeSource::translated_ids(std::uint64_t slot, std::span<const NodeId> model_nodes) const {
  std::vector<NodeId> out;
  graft_ids(slot, model_nodes, out);
  return out;
}

// Turns model ids into composed ids and leaves each depth as it was. No answer stays no answer,
// distinct from an empty list.
std::optional<std::vector<DepthPair>> ComposeSource::translated_pairs(
    std::uint64_t slot, std::optional<std::vector<DepthPair>> pairs) const {
  if (!pairs) return std::nullopt;
  // Compacts in place: write never runs ahead of the pair being read, so no unread pair is
  // overwritten. Of three pairs whose second has no composed id, the first and third land at 0 and
  // 1 and the list shrinks to 2.
  std::size_t write = 0;
  for (const DepthPair& pair : *pairs)
    if (auto id = graft_id(slot, pair.node)) (*pairs)[write++] = DepthPair{*id, pair.depth};
  pairs->resize(write);
  return pairs;
}

// ---------------------------------------------------------------- the node operations

std::vector<std::string> ComposeSource::traits(NodeId node) const {
  if (auto at = grafted_node(node)) return at->model->traits(at->node);
  std::vector<std::string> words = container_->traits(node);
  // A container node also carries the traits of its document's root, after its own and without
  // repeats. With {file} from the container and {file, a} from the root, the result is {file, a}.
  // has_trait must keep to the same union.
  if (auto at = graft_root(node)) {
    for (std::string& word : at->model->traits(at->node)) {
      bool seen = false;
      for (std::size_t i = 0; i < words.size() && !seen; ++i) seen = words[i] == word;
      if (!seen) words.push_back(std::move(word));
    }
  }
  return words;
}

std::optional<Value> ComposeSource::property(NodeId node, std::string_view name) const {
  if (auto at = grafted_node(node)) return at->model->property(at->node, name);
  // The container's value wins over one of the same name at the document's root, and a hit here
  // spares reading the document.
  if (auto own = container_->property(node, name)) return own;
  if (auto at = graft_root(node)) return at->model->property(at->node, name);
  return std::nullopt;
}

std::vector<Field> ComposeSource::properties(NodeId node) const {
  if (auto at = grafted_node(node)) return at->model->properties(at->node);
  // Lists the container's properties without reading the document, while property() can also
  // answer for a name found at the document's root.
  return container_->properties(node);
}

bool ComposeSource::walks_for_references() const { return container_->walks_for_references(); }

std::optional<bool> ComposeSource::may_link(NodeId from, NodeId to) const {
  const auto a = grafted_node(from);
  const auto b = grafted_node(to);
  // Local ids mean something within one model only, so a question about two nodes can be passed on
  // just when both lie in the container or both in the same graft.
  if (!a && !b) return container_->may_link(from, to);
  if (a && b && a->slot == b->slot) return a->model->may_link(a->node, b->node);
  // The pair crosses a boundary between container and graft, or between two grafts. A reference
  // property on the starting node makes a link possible; without one the answer is left open
  // rather than false.
  if (reference_property(from)) return true;
  return std::nullopt;
}

std::vector<std::string> ComposeSource::link_properties(NodeId from, NodeId to) const {
  const auto a = grafted_node(from);
  const auto b = grafted_node(to);
  if (!a && !b) return container_->link_properties(from, to);
  if (a && b && a->slot == b->slot) return a->model->link_properties(a->node, b->node);
  std::vector<std::string> names;
  // A crossing link can only come from the starting node's reference property, so the list holds
  // one name or none.
  if (auto reference = reference_property(from)) names.push_back(std::move(*reference));
  return names;
}

std::optional<Value> ComposeSource::link_property(NodeId from, std::string_view label, NodeId to,
                                                  std::string_view property) const {
  const auto a = grafted_node(from);
  const auto b = grafted_node(to);
  if (!a && !b) return container_->link_property(from, label, to, property);
  if (a && b && a->slot == b->slot) return a->model->link_property(a->node, label, b->node, property);
  return std::nullopt;
}

bool ComposeSource::needs_reference_label(NodeId node, std::string_view property) const {
  if (auto at = grafted_node(node)) return at->model->needs_reference_label(at->node, property);
  return container_->needs_reference_label(node, property);
}

std::optional<std::string> ComposeSource::reference_label(NodeId node) const {
  if (auto at = grafted_node(node)) return at->model->reference_label(at->node);
  return container_->reference_label(node);
}

std::vector<AnchorLocation> ComposeSource::path_anchors() const { return container_->path_anchors(); }

std::vector<std::string> ComposeSource::field_names(NodeId node) const {
  if (auto at = grafted_node(node)) return at->model->field_names(at->node);
  return container_->field_names(node);
}

bool ComposeSource::defines_references() const {
  // Only a yes is kept. A no may change as soon as another document is grafted, so it is worked
  // out again on each call.
  if (defines_references_) return true;
  if (container_->defines_references()) return defines_references_ = true;
  // By index: a model asked may graft more (a nested archive grafts its own).
  for (std::size_t slot = 0; slot < grafts_.size(); ++slot) {
    // A copy, so the model outlives a reallocation of grafts_ while it is being asked.
    const std::shared_ptr<const Adapter> model = grafts_[slot].model.model;
    if (model && model->defines_references()) return defines_references_ = true;
  }
  return false;
}

std::optional<std::vector<NodeId>> ComposeSource::lookup_by_value(std::string_view, std::string_view,
                                                                  const Value&) const {
  // No answer, whatever the arguments; an empty list would instead claim that nothing matches.
  return std::nullopt;
}

std::optional<std::vector<NodeId>> ComposeSource::match_by_value(std::string_view scope_path,
                                                                 std::string_view property,
                                                                 std::optional<std::string_view> label,
                                                                 NodeId node) const {
  // Tests graft_of, not grafted_node, so that a grafted id is kept from the container even when
  // its slot holds no model.
  if (graft_of(node)) return std::nullopt;
  return container_->match_by_value(scope_path, property, label, node);
}

std::vector<NodeId> ComposeSource::non_tree_nodes() const {
  std::vector<NodeId> out;
  // Covers the documents grafted so far and reads none itself. The size is checked anew on each
  // turn because asking a model may append a graft, which is then visited too.
  for (std::size_t slot = 0; slot < grafts_.size(); ++slot) {
    const std::shared_ptr<const Adapter> model = grafts_[slot].model.model;
    if (!model) continue;
    const std::vector<NodeId> listed = model->non_tree_nodes();
    graft_ids(slot, listed, out);
  }
  return out;
}

NodeId ComposeSource::child_host(NodeId node) const {
  // If the host has no composed id, the node stands as its own host.
  if (auto at = grafted_node(node)) return graft_id(at->slot, at->model->child_host(at->node)).value_or(node);
  return container_->child_host(node);
}

std::vector<NodeId> ComposeSource::children_named(NodeId node, std::string_view name) const {
  if (auto at = grafted_node(node)) return translated_ids(at->slot, at->model->children_named(at->node, name));
  std::vector<NodeId> own = container_->children_named(node, name);
  // Children of the container with this name hide any of the same name in a document, and finding
  // them avoids the tests and reading below.
  if (!own.empty()) return own;
  // A leaf may hold a document: one with a file behind it, one a reader takes
  // by its bytes (an archive among them), or one with a text.
  if (!has_file_path() && !holds_document_bytes(node)) {
    const std::optional<Value> text = container_->default_value(node);
    // With no file behind it, no document bytes and no text, the leaf has nothing to graft, so
    // children() is not called.
    if (!text || !text->is(ValueTag::Text)) return {};
  }
  std::vector<NodeId> kids = children(node);
  // Filters in place and keeps order and repeats: for kids a, b, a and the name a, the first and
  // third move to 0 and 1 and the list is cut to 2.
  std::size_t write = 0;
  for (NodeId kid : kids)
    if (name_is(kid, name)) kids[write++] = kid;
  kids.resize(write);
  return kids;
}

bool ComposeSource::name_is(NodeId node, std::string_view text) const {
  if (auto at = grafted_node(node)) return at->model->name_is(at->node, text);
  return container_->name_is(node, text);
}

bool ComposeSource::has_trait(NodeId node, std::string_view word) const {
  if (auto at = grafted_node(node)) return at->model->has_trait(at->node, word);
  if (container_->has_trait(node, word)) return true;
  // Reached only when the container says no, so a trait of its own never costs a reading of the
  // document.
  if (auto at = graft_root(node)) return at->model->has_trait(at->node, word);
  return false;
}

std::optional<DecodedText> ComposeSource::decoded_file(NodeId node, bool& read_failed) const {
  // Set before the first return so that each early exit counts as a failed read. An empty result
  // with read_failed false means something else: the bytes were read but did not decode.
  read_failed = true;
  if (!file_path_) return std::nullopt;
  const std::optional<std::string> path = file_path_(node);
  if (!path) return std::nullopt;
  // The reader is called through a copy, which stays valid if file_reader_ is replaced during the
  // call.
  const DocumentFileReader reader = file_reader_;
  DocumentFileRead read = reader(*path);
  if (read.status != DocumentFileStatus::read) return std::nullopt;
  read_failed = false;
  auto decoded = decode_text_bytes(decode_options_, container_->name(node).value_or(std::string()), read.bytes);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

std::optional<Value> ComposeSource::default_value(NodeId node) const {
  if (auto at = grafted_node(node)) return at->model->default_value(at->node);
  // The file is decoded here only when the options carry a label, a path hook exists and the node
  // has no children; otherwise the container's own text serves.
  if (!decode_options_.label || !file_path_ || !container_->children(node).empty())
    return container_->default_value(node);
  // A file past the size limit reads as failed: the container's text stands.
  bool read_failed = false;
  std::optional<DecodedText> decoded = decoded_file(node, read_failed);
  if (read_failed) return container_->default_value(node);
  // The file was read but does not decode under these options. Falling back to the container here
  // would give text decoded in another way than was asked for.
  if (!decoded) return std::nullopt;
  return Value::text(std::move(decoded->text));
}

std::optional<Value> ComposeSource::metadata(NodeId node, std::string_view name) const {
  if (auto at = grafted_node(node)) return at->model->metadata(at->node, name);
  if (auto own = container_->metadata(node, name)) return own;
  const std::optional<GraftedNode> at = graft_root(node);
  if (!at) return std::nullopt;
  // These two describe how the host file was turned into text, so they come from the report kept
  // for the slot. With no report yet, the file is read and decoded again; if that fails too, the
  // model is asked like for any other name.
  if (name == "encoding" || name == "replaced") {
    std::optional<DecodeReport> report = decode_report(at->slot);
    if (!report) {
      bool read_failed = false;
      if (std::optional<DecodedText> decoded = decoded_file(node, read_failed)) {
        report = DecodeReport{std::move(decoded->encoding), decoded->replacements};
        // Stores a copy, since the encoding is moved out of the local report below. A text decoded
        // with 3 replacements answers "replaced" with 3, and later calls need no second reading.
        decode_reports_.insert_or_assign(at->slot, *report);
      }
    }
    if (report) {
      if (name == "encoding") return Value::text(std::move(report->encoding));
      return Value::integer(static_cast<std::int64_t>(report->replaced));
    }
  }
  return at->model->metadata(at->node, name);
}

std::span<const std::string_view> ComposeSource::metadata_names(NodeId node) const {
  // The span outlives this local handle on the model, so it must point to storage that the model
  // in grafts_, or the program, keeps.
  if (auto at = grafted_node(node)) return at->model->metadata_names(at->node);
  return container_metadata_names(node);
}

std::vector<Link> ComposeSource::links(NodeId node) const {
  if (auto at = grafted_node(node)) return graft_links(at->slot, at->model->links(at->node));
  return container_->links(node);
}

std::vector<Link> ComposeSource::backlinks(NodeId node) const {
  if (auto at = grafted_node(node)) return graft_links(at->slot, at->model->backlinks(at->node));
  return container_->backlinks(node);
}

std::optional<NodeId> ComposeSource::resolve(NodeId node, std::string_view property,
                                             std::optional<std::string_view> label) const {
  if (auto at = grafted_node(node)) return translated(at->slot, at->model->resolve(at->node, property, label));
  return container_->resolve(node, property, label);
}

std::optional<ExternalReference> ComposeSource::external_reference(NodeId node, std::string_view property,
                                                                   std::optional<std::string_view> label) const {
  if (auto at = grafted_node(node)) return at->model->external_reference(at->node, property, label);
  return container_->external_reference(node, property, label);
}

std::optional<NodeId> ComposeSource::resolve_fragment(NodeId base, std::string_view fragment) const {
  std::optional<GraftedNode> at = grafted_node(base);
  // A container node stands for the document it holds, which is read now if need be. The graft_of
  // test keeps out a grafted id without a model, since graft_root expects container ids.
  if (!at && !graft_of(base)) at = graft_root(base);
  if (!at) return std::nullopt;
  return translated(at->slot, at->model->resolve_fragment(at->node, fragment));
}

std::optional<std::string> ComposeSource::reference_property(NodeId node) const {
  if (auto at = grafted_node(node)) return at->model->reference_property(at->node);
  return container_->reference_property(node);
}

std::optional<std::string> ComposeSource::reference_label_of(NodeId node, std::string_view property) const {
  if (auto at = grafted_node(node)) return at->model->reference_label_of(at->node, property);
  return container_->reference_label_of(node, property);
}

std::optional<NodeId> ComposeSource::resolve_address(std::string_view address) const {
  if (!node_url_) return std::nullopt;
  // The index is built on the first call and not refreshed here, so a later change in the
  // container does not show. It maps addresses to nodes without children, as a node with children
  // is passed over.
  if (!url_index_) {
    std::unordered_map<std::string, NodeId, KeyedTextHash, std::equal_to<>> index;
    // An explicit stack: a deep container cannot exhaust the call stack. Only
    // container nodes are met, and no document is read.
    std::vector<NodeId> stack{container_->root()};
    while (!stack.empty()) {
      const NodeId at = stack.back();
      stack.pop_back();
      std::vector<NodeId> kids = container_->children(at);
      if (!kids.empty()) {
        stack.insert(stack.end(), kids.begin(), kids.end());
        continue;
      }
      std::optional<std::string> url = node_url_(at);
      if (!url) continue;
      // Keys end before the first '#': "a#b" is stored as "a". The address asked for is not cut,
      // so callers must strip its fragment or the lookup finds nothing.
      if (const std::size_t hash = url->find('#'); hash != std::string::npos) url->resize(hash);
      // The first node met keeps a shared address. The stack takes the last child first, so of two
      // sibling leaves with one address the later sibling wins.
      index.try_emplace(std::move(*url), at);
    }
    // Stored only once complete: if a hook throws midway, url_index_ stays empty and the next call
    // starts over.
    url_index_ = std::move(index);
  }
  const auto found = url_index_->find(address);
  if (found == url_index_->end()) return std::nullopt;
  // The document is read at this point for its effect, and the decision is dropped. The caller
  // gets the container's node even if nothing was grafted; a refusal has by then been recorded as
  // the run's source error.
  const NodeId node = found->second;
  (void)graft_on_access(node);
  return node;
}

std::optional<std::vector<NodeId>> ComposeSource::referrers_of(NodeId node, std::optional<std::string_view> property,
                                                               std::optional<std::string_view> label) const {
  if (auto at = grafted_node(node)) {
    // The model knows its own nodes only, so referrers found here lie in the same graft; those in
    // the container or in other grafts are not among them.
    std::optional<std::vector<NodeId>> found = at->model->referrers_of(at->node, property, label);
    if (!found) return std::nullopt;
    return translated_ids(at->slot, *found);
  }
  return container_->referrers_of(node, property, label);
}

std::optional<std::vector<DepthPair>> ComposeSource::descendants_with_trait(NodeId node,
                                                                            std::string_view word) const {
  if (auto at = grafted_node(node)) return translated_pairs(at->slot, at->model->descendants_with_trait(at->node, word));
  return container_->descendants_with_trait(node, word);
}

std::optional<std::vector<DepthPair>> ComposeSource::descendants_where(NodeId node, std::string_view name,
                                                                       std::string_view property,
                                                                       const Value& value) const {
  if (auto at = grafted_node(node))
    return translated_pairs(at->slot, at->model->descendants_where(at->node, name, property, value));
  return container_->descendants_where(node, name, property, value);
}

std::optional<StepAnswer> ComposeSource::step_fast_path(NodeId node, const ChildStep& step) const {
  if (auto at = grafted_node(node)) {
    std::optional<StepAnswer> answer = at->model->step_fast_path(at->node, step);
    if (!answer) return std::nullopt;
    auto hits = translated_pairs(at->slot, std::move(answer->hits));
    // translated_pairs returns empty only for an empty argument, and here it was given a list, so
    // the result can be dereferenced. The rest of the answer passes through unchanged.
    answer->hits = std::move(*hits);
    return answer;
  }
  // The default's descendant answers would reach the container's tree only.
  if (step.descendant) return std::nullopt;
  if (container_steps(node)) return container_->step_fast_path(node, step);
  // Where the container does not answer steps itself, only a step with a name goes on to the base
  // class's version; the qualified call below picks that one and not this override.
  if (!step.name) return std::nullopt;
  return Adapter::step_fast_path(node, step);
}

std::optional<std::vector<bool>> ComposeSource::pushable_predicates(std::span<const std::string> path,
                                                                    const ChildStep& step) const {
  return container_->pushable_predicates(path, step);
}

std::optional<StepEstimate> ComposeSource::estimate_step(std::span<const std::string> path,
                                                         const ChildStep& step) const {
  return container_->estimate_step(path, step);
}

// An empty result means no count is offered, not zero children.
std::optional<std::uint64_t> ComposeSource::child_count(NodeId node, const ChildStep& step) const {
  // Children that hold no graft are the container's own, and so is their count.
  if (step.descendant || grafted_node(node) || !container_steps(node)) return std::nullopt;
  return container_->child_count(node, step);
}

void ComposeSource::prefetch_fields(std::span<const NodeId> nodes, std::span<const std::string> names) const {
  Adapter::prefetch_fields(nodes, names);
}

std::uint32_t ComposeSource::quantifier_hint() const { return Adapter::quantifier_hint(); }

void ComposeSource::prefetch(std::span<const NodeId> nodes, LinkDirection direction) const {
  // The nodes may mix both kinds of id, and the container can be handed only its own. With none
  // left it is not called at all.
  const std::vector<NodeId> own = container_ids(nodes);
  if (!own.empty()) container_->prefetch(own, direction);
}

OriginRecord ComposeSource::graft_path_record(const GraftedNode& at) const {
  OriginRecord record;
  // Starts from what is known of the file that holds the graft; a slot out of range leaves the
  // record empty.
  if (at.slot < grafts_.size()) record = host_origin_record(grafts_[static_cast<std::size_t>(at.slot)].host);
  std::string inside = node_path_text(*at.model, at.node);
  // Replaces whatever path the host's record brought: for a grafted node, path means the place
  // inside the document.
  record.path = std::move(inside);
  return record;
}

OriginRecord ComposeSource::origin(NodeId node) const {
  if (auto at = grafted_node(node))
    return merge_origin_records(at->model->origin(at->node), graft_path_record(*at));
  return container_->origin(node);
}

bool ComposeSource::is_attached(NodeId node) const {
  if (auto at = grafted_node(node)) return at->model->is_attached(at->node);
  return container_->is_attached(node);
}

OriginList ComposeSource::origins(NodeId node) const {
  if (auto at = grafted_node(node)) return layered_origin_list(at->model->origins(at->node), graft_path_record(*at));
  return container_->origins(node);
}

std::optional<UnitResolution> ComposeSource::parse_literal(std::string_view text) const {
  return container_->parse_literal(text);
}

// With this empty record, graft_path_record yields the inner path and nothing about the host.
OriginRecord ComposeSource::host_origin_record(NodeId) const { return {}; }

std::span<const std::string_view> ComposeSource::container_metadata_names(NodeId node) const {
  return container_->metadata_names(node);
}

// With this answer child_count gives no count, and step_fast_path sends named child steps of
// container nodes to the base class and declines unnamed ones.
bool ComposeSource::container_steps(NodeId) const { return false; }

}  // namespace nilvo
