#include "nilvo-compose/src/compose/compose.hpp"

#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

namespace nilvo {

namespace {

// What one composed id holds: its pair in the list (and as much again of the
// list's slack), its node in the index with the index's bucket.
constexpr std::int64_t graft_id_bytes = 2 * sizeof(GraftRef) + 48 + 2 * sizeof(void*);

// A nested archive's nodes are ids its own source has interned already: a
// second table here would cost each node a walk reaches once more per level.
// Their ids are made instead from the slot and the inner id (bit 54 set, the
// slot from bit 40, the inner id below with its graft flag moved to bit 39);
// slots and ids past those bits are interned as any other. The last slot is
// left out so that no id is the mount root alias.
constexpr NodeId made_flag = NodeId{1} << 54;
constexpr unsigned made_slot_shift = 40;
constexpr std::uint64_t made_slot_limit = (std::uint64_t{1} << (54 - made_slot_shift)) - 1;
constexpr NodeId made_inner_flag = NodeId{1} << 39;

std::optional<NodeId> made_id(std::uint64_t slot, NodeId inner) noexcept {
  if (slot >= made_slot_limit) return std::nullopt;
  NodeId code = inner;
  if ((inner & graft_flag) != 0 && (inner & ~graft_flag) < made_inner_flag)
    code = made_inner_flag | (inner & ~graft_flag);
  else if (inner >= made_inner_flag)
    return std::nullopt;
  return graft_flag | made_flag | (slot << made_slot_shift) | code;
}

}  // namespace

ComposeSource::ComposeSource(const Adapter& container) : container_(&container), file_reader_(read_document_file) {
  set_archive_budget(archive_memory_bound);
}

// The archives grafted under one composing source share one budget, so the
// open as a whole holds no more decompressed bytes than one archive may.
void ComposeSource::set_archive_budget(std::uint64_t bytes) {
  archive_budget_ = std::make_shared<DecompressionBudget>(bytes);
  archive_opener_ = [budget = archive_budget_](std::string_view path, DecodeOptions options) {
    return open_archive_budgeted(path, std::move(options), budget);
  };
}

ComposeSource::~ComposeSource() = default;

std::size_t GraftRefHash::operator()(const GraftRef& ref) const noexcept {
  SipHash13 hash(keys);
  hash.write_u64(ref.slot);
  hash.write_u64(ref.node);
  return static_cast<std::size_t>(hash.finish());
}

std::optional<GraftRef> ComposeSource::graft_of(NodeId id) const {
  if ((id & graft_flag) == 0) return std::nullopt;
  if ((id & made_flag) != 0) {
    const std::uint64_t slot = (id & ~(graft_flag | made_flag)) >> made_slot_shift;
    if (slot >= grafts_.size() || grafts_[static_cast<std::size_t>(slot)].model.kind != GraftKind::archive)
      return std::nullopt;
    const NodeId code = id & ((NodeId{1} << made_slot_shift) - 1);
    return GraftRef{slot, (code & made_inner_flag) != 0 ? graft_flag | (code & ~made_inner_flag) : code};
  }
  const NodeId number = id & ~graft_flag;
  if (number >= id_pairs_.size()) return std::nullopt;
  return id_pairs_[static_cast<std::size_t>(number)];
}

std::optional<NodeId> ComposeSource::graft_id(std::uint64_t slot, NodeId model_node) const {
  if (slot >= grafts_.size()) return std::nullopt;
  // The handle is copied: asking the model for its root may reach back here.
  const std::shared_ptr<const Adapter> model = grafts_[static_cast<std::size_t>(slot)].model.model;
  const NodeId host = grafts_[static_cast<std::size_t>(slot)].host;
  if (!model) return std::nullopt;
  if (model_node == model->root()) return host;
  if (grafts_[static_cast<std::size_t>(slot)].model.kind == GraftKind::archive)
    if (const std::optional<NodeId> made = made_id(slot, model_node)) return made;
  const GraftRef ref{slot, model_node};
  if (auto found = id_index_.find(ref); found != id_index_.end()) return found->second;
  const NodeId number = id_pairs_.size();
  // Interned numbers stay under the made ids' bit, and so inside a mount's 56
  // bits, short of the all-ones id the mount tree keeps for a source's root.
  if (number >= made_flag) return std::nullopt;
  // Each node a run reaches keeps its id here: asked of the run's budget, so a
  // walk over a huge grafted tree is refused rather than filling memory.
  if (const auto bound = memory_budget_passed(graft_id_bytes)) {
    // Named by the member whose tree the walk was in.
    const std::optional<std::string> path = file_path_ ? file_path_(host) : std::nullopt;
    record_source_error(member_shown(host, path) + ": " + document_memory_message(*bound));
    return std::nullopt;
  }
  charge_memory(graft_id_bytes);
  id_pairs_.push_back(ref);
  const NodeId id = graft_flag | number;
  id_index_.emplace(ref, id);
  return id;
}

void ComposeSource::graft_ids(std::uint64_t slot, std::span<const NodeId> model_nodes,
                              std::vector<NodeId>& out) const {
  out.reserve(out.size() + model_nodes.size());
  for (NodeId node : model_nodes)
    if (auto id = graft_id(slot, node)) out.push_back(*id);
}

std::vector<Link> ComposeSource::graft_links(std::uint64_t slot, std::vector<Link> links) const {
  std::vector<Link> out;
  out.reserve(links.size());
  for (Link& link : links)
    if (auto id = graft_id(slot, link.node)) out.push_back(Link{std::move(link.label), *id});
  return out;
}

std::vector<NodeId> ComposeSource::container_ids(std::span<const NodeId> ids) const {
  std::vector<NodeId> out;
  for (NodeId id : ids)
    if (!graft_of(id)) out.push_back(id);
  return out;
}

std::optional<Graft> ComposeSource::graft_at(std::uint64_t slot) const {
  if (slot >= grafts_.size()) return std::nullopt;
  return grafts_[static_cast<std::size_t>(slot)];
}

std::optional<DecodeReport> ComposeSource::decode_report(std::uint64_t slot) const {
  auto found = decode_reports_.find(slot);
  if (found == decode_reports_.end()) return std::nullopt;
  return found->second;
}

std::uint64_t ComposeSource::append_graft(GraftModel model, NodeId host) const {
  const std::uint64_t slot = grafts_.size();
  grafts_.push_back(Graft{std::move(model), host});
  return slot;
}

void ComposeSource::record_decision(NodeId node, GraftDecision decision) const {
  decisions_.insert_or_assign(node, decision);
}

// ---------------------------------------------------------------- the walk

NodeId ComposeSource::root() const { return container_->root(); }

std::vector<NodeId> ComposeSource::children(NodeId node) const {
  if (auto ref = graft_of(node)) {
    const std::optional<Graft> graft = graft_at(ref->slot);
    if (!graft) return {};
    std::vector<NodeId> out;
    graft_ids(ref->slot, graft->model.model->children(ref->node), out);
    return out;
  }
  std::vector<NodeId> own = container_->children(node);
  // A file that is a folder too holds its members, then its document's nodes.
  if (!own.empty() && !container_->has_trait(node, "file")) return own;
  const GraftDecision decision = graft_on_access(node);
  if (!decision.grafted) return own;
  const std::optional<Graft> graft = graft_at(decision.slot);
  if (!graft) return own;
  const std::shared_ptr<const Adapter>& model = graft->model.model;
  graft_ids(decision.slot, model->children(model->root()), own);
  return own;
}

std::optional<std::string> ComposeSource::name(NodeId node) const {
  if (auto ref = graft_of(node)) {
    const std::optional<Graft> graft = graft_at(ref->slot);
    if (!graft) return std::nullopt;
    return graft->model.model->name(ref->node);
  }
  return container_->name(node);
}

std::optional<NodeId> ComposeSource::parent(NodeId node) const {
  if (auto ref = graft_of(node)) {
    const std::optional<Graft> graft = graft_at(ref->slot);
    if (!graft) return std::nullopt;
    auto up = graft->model.model->parent(ref->node);
    if (!up) return std::nullopt;
    return graft_id(ref->slot, *up);
  }
  return container_->parent(node);
}

// ---------------------------------------------------------------- paths

std::string ComposeSource::graft_node_path(const Graft& graft, NodeId model_node) {
  if (!graft.model.model || !graft.model.path) return {};
  return graft.model.path(*graft.model.model, model_node);
}

std::string ComposeSource::node_path(NodeId id) const {
  if (auto ref = graft_of(id)) {
    const std::optional<Graft> graft = graft_at(ref->slot);
    if (!graft) return {};
    std::string out = container_path(graft->host);
    out += '!';
    out += graft_node_path(*graft, ref->node);
    return out;
  }
  return container_path(id);
}

}  // namespace nilvo
