#include "nilvo-engine/src/exec/memo/memo.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

// Child lists.

struct ChildList::Index {
  std::unordered_map<NodeId, std::size_t, KeyedWordHash> first;
};

ChildList::ChildList(std::vector<NodeId> ids) : ids_(std::move(ids)) {}

ChildList::~ChildList() = default;

std::optional<std::size_t> ChildList::first_position(NodeId node) const {
  if (ids_.size() <= scan_limit) {
    for (std::size_t i = 0; i < ids_.size(); ++i) {
      if (ids_[i] == node) return i;
    }
    return std::nullopt;
  }
  if (!index_) {
    auto index = std::make_unique<Index>();
    index->first.reserve(ids_.size());
    // try_emplace keeps the earlier position of a repeated id.
    for (std::size_t i = 0; i < ids_.size(); ++i) index->first.try_emplace(ids_[i], i);
    index_ = std::move(index);
  }
  auto it = index_->first.find(node);
  if (it == index_->first.end()) return std::nullopt;
  return it->second;
}

ChildListHandle cached_children(const Adapter& source, NodeId node) {
  const std::uint64_t serial = source.source_serial();
  if (ChildListHandle hit = stored_children(serial, node)) return hit;
  // The frame is not held here: a source may itself ask for cached children.
  auto list = std::make_shared<const ChildList>(source.children(node));
  store_children(serial, node, list);
  return list;
}

std::optional<NodeId> sibling_at_offset(const Adapter& source, NodeId node, std::int64_t offset) {
  const std::optional<NodeId> up = source.parent(node);
  if (!up) return std::nullopt;
  const ChildListHandle siblings = cached_children(source, *up);
  const std::optional<std::size_t> at = siblings->first_position(node);
  if (!at) return std::nullopt;
  const std::uint64_t p = *at;
  if (offset >= 0) {
    const auto forward = static_cast<std::uint64_t>(offset);
    if (forward >= siblings->size() - p) return std::nullopt;
    return (*siblings)[p + forward];
  }
  // Unsigned negation is defined for every offset, the most negative included.
  const std::uint64_t back = 0 - static_cast<std::uint64_t>(offset);
  if (back > p) return std::nullopt;
  return (*siblings)[p - back];
}

// References.

namespace {

// The frame is not held while the source answers (cached_edges and
// cache_edges each hold it only for their own look).
template <typename Ask>
EdgeListHandle memoised(MemoSlot slot, const Adapter& source, NodeId node, Ask ask) {
  if (EdgeListHandle hit = cached_edges(slot, source.source_serial(), node)) return hit;
  EdgeListHandle list = std::make_shared<const std::vector<Link>>(ask());
  cache_edges(slot, source.source_serial(), node, list);
  return list;
}

}  // namespace

EdgeListHandle references_memo(const Adapter& source, NodeId node) {
  return memoised(MemoSlot::links, source, node, [&] { return source.links(node); });
}

EdgeListHandle referrers_memo(const Adapter& source, NodeId node) {
  return memoised(MemoSlot::backlinks, source, node, [&] { return source.backlinks(node); });
}

}  // namespace nilvo

// Scope memos.

namespace nilvo {

namespace {

// Marks one table busy for a lookup or a store. Nothing inside either calls a
// source or the evaluator, so finding the flag set means a reference into the
// table escaped across such a call: a fault of the program, thrown so that the
// module boundary reports it instead of the process ending.
class TableUse {
 public:
  explicit TableUse(bool& flag) : flag_(flag) {
    if (flag_) throw std::logic_error("a scope memo table was entered twice");
    flag_ = true;
  }
  ~TableUse() { flag_ = false; }
  TableUse(const TableUse&) = delete;
  TableUse& operator=(const TableUse&) = delete;

 private:
  bool& flag_;
};

constexpr NodeId no_parent_key = UINT64_MAX;

}  // namespace

std::size_t ReferenceIndexKeyHash::operator()(const ReferenceIndexKey& key) const noexcept {
  SipHash13 h(keys);
  h.write_u64(key.key.size());
  h.write(key.key);
  h.write_byte(key.label ? 1 : 0);
  if (key.label) h.write(*key.label);
  return static_cast<std::size_t>(h.finish());
}

std::string any_reference_key() { return std::string("\0any", 4); }

std::string default_reference_key(std::optional<NodeId> parent) {
  return std::string("\0default:", 9) + std::to_string(parent.value_or(no_parent_key));
}

// Outside the anonymous namespace: the memo's tables hold it.
struct ReverseAnswerKey {
  bool any_form = false;
  NodeId parent = 0;
  friend bool operator==(const ReverseAnswerKey&, const ReverseAnswerKey&) = default;
};
struct ReverseAnswerKeyHash {
  HashKeys keys = fresh_hash_keys();
  std::size_t operator()(const ReverseAnswerKey& key) const noexcept {
    SipHash13 h(keys);
    h.write_byte(key.any_form ? 1 : 0);
    h.write_u64(key.parent);
    return static_cast<std::size_t>(h.finish());
  }
};

struct ScopeMemo::Tables {
  std::unordered_map<std::string, std::shared_ptr<const ScopeValueIndex>, KeyedTextHash, std::equal_to<>> values;
  std::unordered_map<ReferenceIndexKey, std::shared_ptr<const ReferenceIndex>, ReferenceIndexKeyHash> references;
  std::unordered_map<ReverseAnswerKey, bool, ReverseAnswerKeyHash> reverse;
  bool values_in_use = false;
  bool references_in_use = false;
  bool reverse_in_use = false;
};

ScopeMemo::ScopeMemo(std::vector<NodeId> nodes) : nodes_(std::move(nodes)), tables_(std::make_unique<Tables>()) {}

ScopeMemo::~ScopeMemo() = default;

std::shared_ptr<const ScopeValueIndex> ScopeMemo::value_index(std::string_view property) const {
  TableUse use(tables_->values_in_use);
  auto it = tables_->values.find(property);
  return it == tables_->values.end() ? nullptr : it->second;
}

void ScopeMemo::store_value_index(std::string property, std::shared_ptr<const ScopeValueIndex> index) const {
  TableUse use(tables_->values_in_use);
  tables_->values.insert_or_assign(std::move(property), std::move(index));
}

std::shared_ptr<const ReferenceIndex> ScopeMemo::reference_index(const ReferenceIndexKey& key) const {
  TableUse use(tables_->references_in_use);
  auto it = tables_->references.find(key);
  return it == tables_->references.end() ? nullptr : it->second;
}

void ScopeMemo::store_reference_index(ReferenceIndexKey key, std::shared_ptr<const ReferenceIndex> index) const {
  TableUse use(tables_->references_in_use);
  tables_->references.insert_or_assign(std::move(key), std::move(index));
}

std::optional<bool> ScopeMemo::reverse_answer(bool any_form, std::optional<NodeId> parent) const {
  TableUse use(tables_->reverse_in_use);
  auto it = tables_->reverse.find(ReverseAnswerKey{any_form, parent.value_or(no_parent_key)});
  if (it == tables_->reverse.end()) return std::nullopt;
  return it->second;
}

void ScopeMemo::store_reverse_answer(bool any_form, std::optional<NodeId> parent, bool answer) const {
  TableUse use(tables_->reverse_in_use);
  tables_->reverse.insert_or_assign(ReverseAnswerKey{any_form, parent.value_or(no_parent_key)}, answer);
}

std::vector<NodeId> build_value_index(const Adapter& source, const ScopeMemo& memo, std::string_view property,
                                      const Value& value, std::vector<Value>* values) {
  const std::span<const NodeId> nodes = memo.scope_nodes();
  const std::optional<std::string> probe = index_key_text(value);
  if (!probe) return {nodes.begin(), nodes.end()};

  std::shared_ptr<const ScopeValueIndex> index = memo.value_index(property);
  if (!index) {
    // Built with no table held: the source answers every read.
    auto built = std::make_shared<ScopeValueIndex>();
    built->held.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      built->held.push_back(source.property(nodes[i], property));
      const std::optional<Value>& held = built->held.back();
      if (!held) continue;
      if (std::optional<std::string> key = index_key_text(*held)) {
        built->by_key[std::move(*key)].push_back(i);
      } else {
        built->unkeyed.push_back(i);
      }
    }
    index = built;
    memo.store_value_index(std::string(property), index);
  }

  // Both lists ascend; merged, they keep scope order.
  static const std::vector<std::size_t> none;
  auto it = index->by_key.find(*probe);
  const std::vector<std::size_t>& keyed = it == index->by_key.end() ? none : it->second;
  const std::vector<std::size_t>& unkeyed = index->unkeyed;
  std::vector<NodeId> out;
  out.reserve(keyed.size() + unkeyed.size());
  std::size_t a = 0;
  std::size_t b = 0;
  while (a < keyed.size() || b < unkeyed.size()) {
    std::size_t next;
    if (b == unkeyed.size() || (a < keyed.size() && keyed[a] < unkeyed[b])) {
      next = keyed[a++];
    } else {
      next = unkeyed[b++];
    }
    out.push_back(nodes[next]);
    if (values != nullptr) values->push_back(*index->held[next]);
  }
  return out;
}

// `Declared` relies on the contract of the adapter's slot 10: for targets that
// share a parent, `link_properties` names every property through which any of
// them is reached, since one table per (scope, parent) is built with the names
// given toward the first target asked and answers its siblings. The defaults
// and the delimited table ignore the target; the relational sources answer per
// table of the target, which siblings share; the mount tree differs only
// across mount roots, which `resolve` never crosses.
std::vector<NodeId> build_reference_index(const Adapter& source, const ScopeMemo& memo, ReferencePolicy policy,
                                          std::string_view key, std::optional<std::string_view> label, NodeId node) {
  ReferenceIndexKey table_key{std::string(key), label ? std::optional<std::string>(*label) : std::nullopt};
  std::shared_ptr<const ReferenceIndex> index = memo.reference_index(table_key);
  if (!index) {
    auto built = std::make_shared<ReferenceIndex>();
    for (NodeId candidate : memo.scope_nodes()) {
      std::vector<std::string> names;
      switch (policy) {
        case ReferencePolicy::Any:
          names = source.field_names(candidate);
          break;
        case ReferencePolicy::Declared:
          names = source.link_properties(candidate, node);
          break;
        case ReferencePolicy::Named:
          names.emplace_back(key);
          break;
      }
      for (const std::string& name : names) {
        const std::optional<NodeId> target = source.resolve(candidate, name, label);
        if (!target) continue;
        std::vector<NodeId>& listed = built->referrers[*target];
        // Two names leading to one target list the candidate once.
        if (listed.empty() || listed.back() != candidate) listed.push_back(candidate);
      }
    }
    index = built;
    memo.store_reference_index(std::move(table_key), index);
  }
  auto it = index->referrers.find(node);
  if (it == index->referrers.end()) return {};
  return it->second;
}

}  // namespace nilvo
