// The commit graph under the reference name "parent": a commit (or the ref
// standing for it) refers to its parents and is referred to by its children.

#include "nilvo-git/src/adapter/adapter.hpp"

#include <algorithm>

namespace nilvo {

namespace {

constexpr std::string_view parent_name = "parent";

}  // namespace

// Inverts the parent lists once, at the first call, and keeps the result in child_index_ for later
// calls. A commit that nothing names as a parent has no entry and gives an empty list.
std::vector<std::string> GitAdapter::child_commits(const std::string& oid) const {
  if (!child_index_) {
    // Every commit a ref or HEAD reaches is in the record cache after the listing.
    children(commits_group);
    std::unordered_map<std::string, std::vector<std::string>> index;
    // commit_slots_ and commit_names_.names run in parallel: the same position gives a commit's
    // record and its name. A slot without a record adds no edges.
    for (std::size_t position = 0; position < commit_slots_.size(); ++position) {
      const CommitSlot& slot = commit_slots_[position];
      if (!slot.has_record) continue;
      for (const std::string_view parent : commit_record_parents(record_text(slot)))
        index[std::string(parent)].push_back(commit_names_.names[position]);
    }
    // Sorted by name, so the order of children does not depend on the order of the slots.
    for (auto& [parent, list] : index) std::sort(list.begin(), list.end());
    // Stored only when complete: an exception while building leaves child_index_ unset, and the
    // next call starts over.
    child_index_ = std::move(index);
  }
  const auto found = child_index_->find(oid);
  return found == child_index_->end() ? std::vector<std::string>{} : found->second;
}

bool GitAdapter::walks_for_references() const { return false; }
bool GitAdapter::defines_references() const { return true; }

std::optional<std::string> GitAdapter::reference_property(NodeId id) const {
  if (!oid_of(id)) return std::nullopt;
  return std::string(parent_name);
}

// Looks at the source alone, so true is no promise that an edge to the target exists.
std::optional<bool> GitAdapter::may_link(NodeId from, NodeId) const {
  if (!oid_of(from)) return std::nullopt;
  return true;
}

std::vector<std::string> GitAdapter::link_properties(NodeId from, NodeId) const {
  if (!oid_of(from)) return {};
  return {std::string(parent_name)};
}

// Gives every parent in record order, where resolve gives only the first. For a merge M with
// parents A and B, links lists A and B, and resolve gives A.
std::vector<Link> GitAdapter::links(NodeId id) const {
  const std::optional<std::string> oid = oid_of(id);
  if (!oid) return {};
  const std::optional<CommitRecord> record = commit_record(*oid, names_a_commit(id));
  if (!record) return {};
  std::vector<Link> out;
  for (const std::string& parent : record->parents) out.push_back(Link{std::string(parent_name), intern_commit(parent)});
  return out;
}

std::vector<Link> GitAdapter::backlinks(NodeId id) const {
  const std::optional<std::string> oid = oid_of(id);
  if (!oid) return {};
  std::vector<Link> out;
  for (const std::string& child : child_commits(*oid)) out.push_back(Link{std::string(parent_name), intern_commit(child)});
  return out;
}

std::optional<NodeId> GitAdapter::resolve(NodeId id, std::string_view property, std::optional<std::string_view>) const {
  if (property != parent_name) return std::nullopt;
  const std::optional<std::string> oid = oid_of(id);
  if (!oid) return std::nullopt;
  const std::optional<CommitRecord> record = commit_record(*oid, names_a_commit(id));
  if (!record || record->parents.empty()) return std::nullopt;
  return intern_commit(record->parents.front());
}

// The inverse of resolve, not of links: a child counts only when this commit is its first parent.
// With M merging A and B, M is a referrer of A but not of B, though backlinks of B lists it.
std::optional<std::vector<NodeId>> GitAdapter::referrers_of(NodeId id, std::optional<std::string_view> property,
                                                            std::optional<std::string_view>) const {
  const std::optional<std::string> oid = oid_of(id);
  if (!oid) return std::nullopt;
  // A commit asked about another property has a known answer, the empty list; none is kept for
  // nodes that have no commit behind them.
  if (property && *property != parent_name) return std::vector<NodeId>{};
  std::vector<NodeId> out;
  for (const std::string& child : child_commits(*oid)) {
    const std::optional<CommitRecord> record = commit_record(child, true);
    if (record && !record->parents.empty() && record->parents.front() == *oid) out.push_back(intern_commit(child));
  }
  return out;
}

}  // namespace nilvo
