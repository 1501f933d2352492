/*
 * Answers what a projection reads from a node and filters named addresses down to those that may
 * begin a node's address. eval_projection takes either the scalar view route or the Value route,
 * and both dispatch on the projection's kind to a property, to the engine's own metadata or to the
 * adapter's. core_metadata turns the text into a CoreName, sends origin names to origin_answer and
 * works out the rest from parents, children and names. Values built from ancestors share walk_up,
 * which ends even on a cyclic parent relation, and child positions come from cached_children.
 */
#include "nilvo-engine/src/exec/steps/hops.hpp"

#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/memo/memo.hpp"
#include "nilvo-engine/src/exec/prov/provenance.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// Folds a missing answer into a default Value, so after this call an unknown key can no longer be
// told from one without a value.
Value or_null(std::optional<Value> answer) { return answer ? std::move(*answer) : Value(); }

Value property_value(const Adapter& source, NodeId node, std::string_view key) {
  if (std::optional<Value> value = source.property(node, key)) return std::move(*value);
  // Asked only now, so a lookup the property answers costs one operation.
  const std::span<const std::string_view> names = source.metadata_names(node);
  // metadata is called only for a key the adapter lists. The Adapter kind in projection_value has
  // no such check and asks directly.
  if (std::find(names.begin(), names.end(), key) == names.end()) return Value();
  return or_null(source.metadata(node, key));
}

}  // namespace

// Both none and null become a null Value, so a caller that must tell "no view" from "a null" has
// to look at the kind first, as viewed_projection does.
Value scalar_view_value(const ScalarView& view) {
  switch (view.kind) {
    case ScalarView::Kind::none:
    case ScalarView::Kind::null: return Value::null();
    case ScalarView::Kind::boolean: return Value::boolean(view.flag);
    case ScalarView::Kind::integer: return Value::integer(view.integer);
    case ScalarView::Kind::real: return Value::real(view.real);
    // The characters are copied into a string of their own, so the Value does not lean on the
    // storage behind the view.
    case ScalarView::Kind::text: return Value::text(std::string(view.text));
  }
  return Value::null();
}

// Only Property projections have a scalar route; the other kinds get a default view without a call
// to the adapter. A missing key asks for the node's default scalar.
ScalarView projection_scalar(const Adapter& source, NodeId node, const Projection& projection) {
  if (projection.kind != ProjectionKind::Property) return {};
  return projection.key ? source.property_scalar(node, *projection.key) : source.default_scalar(node);
}

// A missing key means the node's default value for Property, but for Core and Adapter it names
// nothing and gives a default Value.
Value projection_value(const Adapter& source, NodeId node, const Projection& projection) {
  switch (projection.kind) {
    case ProjectionKind::Property:
      if (!projection.key) return or_null(source.default_value(node));
      return property_value(source, node, *projection.key);
    case ProjectionKind::Core:
      if (!projection.key) return Value();
      return or_null(core_metadata(source, node, *projection.key));
    case ProjectionKind::Adapter:
      if (!projection.key) return Value();
      return or_null(source.metadata(node, *projection.key));
  }
  return Value();
}

Value viewed_projection(const Adapter& source, NodeId node, const Projection& projection) {
  const ScalarView view = projection_scalar(source, node, projection);
  // Only none falls through to the Value route. A view of kind null is a real answer and is
  // returned as it is, without a second lookup.
  if (view.kind != ScalarView::Kind::none) return scalar_view_value(view);
  return projection_value(source, node, projection);
}

// With the fast paths off always through the Value operations, so the two compare.
Value eval_projection(const Adapter& source, NodeId node, const Projection& projection) {
  return read_fast_paths() ? viewed_projection(source, node, projection) : projection_value(source, node, projection);
}

namespace {

// A new name needs an enumerator, an entry in core_name_of under its text's length, and a case in
// core_metadata, or in origin_answer together with reads_origins. The switches that answer names
// have default branches, so a forgotten case compiles and yields no answer.
enum class CoreName : std::uint8_t {
  id,
  origin,
  name,
  parent_id,
  parent_name,
  index,
  parent_index,
  depth,
  is_top_level,
  is_root,
  is_leaf,
  n_children,
  n_siblings,
  n_descendants,
  is_first_child,
  is_last_child,
  traits,
  is_non_tree,
  id_path,
  index_path,
  name_path,
  source,
  path,
  dpid,
  instant,
  elided,
  provenance,
  source_record,
  source_records,
  step_record,
  step_records,
};

struct NameEntry {
  std::string_view text;
  CoreName name;
};

// Scans in order and takes the first equal text; nullopt when none is equal.
std::optional<CoreName> among(std::string_view text, std::initializer_list<NameEntry> entries) {
  for (const NameEntry& entry : entries) {
    if (entry.text == text) return entry.name;
  }
  return std::nullopt;
}

// By length first, so an unknown text costs a switch and a few comparisons.
std::optional<CoreName> core_name_of(std::string_view text) {
  using enum CoreName;
  // Each case label must equal the byte length of the texts below it, signs included: "%origin" is
  // 7. An entry under another length would never be found.
  switch (text.size()) {
    case 2:
      return among(text, {{"id", id}});
    case 4:
      return among(text, {{"name", name}, {"path", path}, {"dpid", dpid}});
    case 5:
      return among(text, {{"index", index}, {"depth", depth}});
    case 6:
      return among(text, {{"origin", origin}, {"traits", traits}, {"source", source}, {"elided", elided}});
    case 7:
      return among(text, {{"is-root", is_root},
                          {"is-leaf", is_leaf},
                          {"id-path", id_path},
                          {"instant", instant},
                          {"%origin", step_record},
                          {"@origin", step_records}});
    case 9:
      return among(text, {{"parent-id", parent_id}, {"name-path", name_path}});
    case 10:
      return among(text, {{"n-children", n_children},
                          {"n-siblings", n_siblings},
                          {"index-path", index_path},
                          {"provenance", provenance}});
    case 11:
      return among(text, {{"parent-name", parent_name},
                          {"is-non-tree", is_non_tree},
                          {"%provenance", source_record},
                          {"@provenance", source_records}});
    case 12:
      return among(text, {{"parent-index", parent_index}, {"is-top-level", is_top_level}});
    case 13:
      return among(text, {{"n-descendants", n_descendants}, {"is-last-child", is_last_child}});
    case 14:
      return among(text, {{"is-first-child", is_first_child}});
    default:
      return std::nullopt;
  }
}

// These names are answered from the node's origin list. step_record and step_records stay out
// although their texts end in "origin", because they are built from the node alone.
bool reads_origins(CoreName name) {
  switch (name) {
    case CoreName::source:
    case CoreName::path:
    case CoreName::dpid:
    case CoreName::instant:
    case CoreName::elided:
    case CoreName::provenance:
    case CoreName::source_record:
    case CoreName::source_records:
      return true;
    default:
      return false;
  }
}

// The nodes a parent walk has passed. Walks are short, so the first few are
// scanned inline; a deep one moves to a set.
class WalkGuard {
 public:
  // The start counts as passed, so a parent chain that leads back to it ends there.
  explicit WalkGuard(NodeId start) { add(start); }

  // False when the node was passed already.
  bool add(NodeId node) {
    if (!set_) {
      for (std::size_t i = 0; i < size_; ++i) {
        if (inline_[i] == node) return false;
      }
      // Sixteen nodes fit inline: the start and fifteen ancestors. The next new one, the
      // seventeenth, brings the set into being.
      if (size_ < inline_.size()) {
        inline_[size_++] = node;
        return true;
      }
      // size_ is 16 here, so the whole array holds real nodes and can be copied. From now on the
      // set alone answers, and the new node is inserted below.
      set_.emplace(inline_.begin(), inline_.end());
    }
    return set_->insert(node).second;
  }

 private:
  std::array<NodeId, 16> inline_{};
  std::size_t size_ = 0;
  std::optional<std::unordered_set<NodeId, KeyedWordHash>> set_;
};

// Calls `visit(node, parent)` for the node and each ancestor that has a parent,
// node side first, stopping at a repeated parent (after visiting the level
// that leads to it), as `node_path_text` does.
template <typename Visit>
void walk_up(const Adapter& source, NodeId node, Visit visit) {
  WalkGuard passed(node);
  NodeId current = node;
  for (;;) {
    const std::optional<NodeId> up = source.parent(current);
    if (!up) return;
    // The visit comes before the repeat check. With A and B as each other's parent, a walk from A
    // visits (A, B), then (B, A), and stops because A was passed; node_depth gives 2.
    visit(current, *up);
    if (!passed.add(*up)) return;
    current = *up;
  }
}

// "/" and the parts root side first; the parts come node side first.
std::string join_path(std::vector<std::string>& parts) {
  // No parts give "/" alone, the path of a node without a parent. Parts {"3", "1"} give "/1/3".
  std::string out = "/";
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it != parts.rbegin()) out += '/';
    out += *it;
  }
  return out;
}

// Keeps the id's 64 bits unchanged, so an id with the top bit set reads as a negative integer.
Value id_value(NodeId node) { return Value::integer(std::bit_cast<std::int64_t>(node)); }

Value count_value(std::uint64_t n) { return Value::integer(static_cast<std::int64_t>(n)); }

// Distinct nodes below the node: a node reached twice, or again through a
// cycle, counts once, so a cyclic children relation still ends.
std::uint64_t descendant_count(const Adapter& source, NodeId node) {
  // The node itself is seen from the start, so a cycle back to it is not counted as a descendant.
  std::unordered_set<NodeId, KeyedWordHash> seen{node};
  std::vector<NodeId> stack{node};
  std::uint64_t count = 0;
  while (!stack.empty()) {
    const NodeId top = stack.back();
    stack.pop_back();
    for (NodeId child : source.children(top)) {
      // Counting and pushing both hang on the first insertion. If A and B are the children and
      // both list C, the count is 3 and C is expanded once.
      if (seen.insert(child).second) {
        ++count;
        stack.push_back(child);
      }
    }
  }
  return count;
}

// source, path and dpid come from the first record alone, while instant is taken over the whole
// list. The count of elided records goes into the provenance text too.
std::optional<Value> origin_answer(const Adapter& source, NodeId node, CoreName name) {
  const OriginList origins = node_origins(source, node);
  const std::vector<OriginRecord>& records = origins.records;
  // `node_origins` never answers an empty list; the guard keeps this safe anyway.
  const OriginRecord first = first_origin(records);
  switch (name) {
    case CoreName::source:
      return optional_text(first.source);
    case CoreName::path:
      return optional_text(first.path);
    case CoreName::dpid:
      return optional_text(first.dpid);
    case CoreName::instant: {
      const std::optional<Instant> latest = latest_origin_key(records);
      return latest ? Value::instant(*latest) : Value::null();
    }
    case CoreName::elided:
      return count_value(origins.elided);
    case CoreName::provenance:
      return optional_text(origin_list_text(records, origins.elided));
    case CoreName::source_record:
      return make_source_record(first);
    case CoreName::source_records:
      return collect_source_records(records);
    // Not reached for the names reads_origins accepts; that function and this switch must list the
    // same names.
    default:
      return std::nullopt;
  }
}

}  // namespace

// Counts the steps to a parent: 0 for a node without one, 1 for its children.
std::uint64_t node_depth(const Adapter& source, NodeId node) {
  std::uint64_t depth = 0;
  walk_up(source, node, [&](NodeId, NodeId) { ++depth; });
  return depth;
}

// Positions in the cached list start at 0 and the index at 1. No index when the node has no parent
// or the parent's list does not hold it; a node listed twice gets its first place.
std::optional<std::uint64_t> node_index(const Adapter& source, NodeId node) {
  const std::optional<NodeId> up = source.parent(node);
  if (!up) return std::nullopt;
  const std::optional<std::size_t> at = cached_children(source, *up)->first_position(node);
  if (!at) return std::nullopt;
  return static_cast<std::uint64_t>(*at) + 1;
}

std::string index_path(const Adapter& source, NodeId node) {
  std::vector<std::string> parts;
  walk_up(source, node, [&](NodeId current, NodeId up) {
    // A level whose node is not in its parent's list is left out, so the path can have fewer parts
    // than the node's depth. The second child of a root's first child gives "/1/2".
    if (const std::optional<std::size_t> at = cached_children(source, up)->first_position(current)) {
      parts.push_back(std::to_string(static_cast<std::uint64_t>(*at) + 1));
    }
  });
  return join_path(parts);
}

std::string id_path(const Adapter& source, NodeId node) {
  std::vector<std::string> parts;
  // Only nodes that have a parent add a part, so the root's id does not appear: root 1, then 5,
  // then 9 gives "/5/9".
  walk_up(source, node, [&](NodeId current, NodeId) { parts.push_back(std::to_string(current)); });
  return join_path(parts);
}

// nullopt means the text is no name known here; a known name that has nothing to say for this node
// answers a null Value or false instead. Callers rely on that difference.
std::optional<Value> core_metadata(const Adapter& source, NodeId node, std::string_view text) {
  const std::optional<CoreName> known = core_name_of(text);
  if (!known) return std::nullopt;
  const CoreName name = *known;
  // Must come before the switch below, which has no cases for the origin names and would answer
  // nullopt for them.
  if (reads_origins(name)) return origin_answer(source, node, name);

  switch (name) {
    case CoreName::id:
    case CoreName::origin:
      return id_value(node);
    case CoreName::name:
      return optional_text(source.name(node));
    case CoreName::parent_id: {
      const std::optional<NodeId> up = source.parent(node);
      return up ? id_value(*up) : Value::null();
    }
    case CoreName::parent_name: {
      const std::optional<NodeId> up = source.parent(node);
      return up ? optional_text(source.name(*up)) : Value::null();
    }
    case CoreName::index: {
      const std::optional<std::uint64_t> at = node_index(source, node);
      return at ? count_value(*at) : Value::null();
    }
    case CoreName::parent_index: {
      const std::optional<NodeId> up = source.parent(node);
      if (!up) return Value::null();
      // For a child of the root this is null, since the root has no parent and so no index.
      const std::optional<std::uint64_t> at = node_index(source, *up);
      return at ? count_value(*at) : Value::null();
    }
    case CoreName::depth:
      return count_value(node_depth(source, node));
    case CoreName::is_top_level:
      // Depth 1 means a parent with no parent of its own; the root has depth 0 and is not top
      // level.
      return Value::boolean(node_depth(source, node) == 1);
    case CoreName::is_root:
      return Value::boolean(!source.parent(node));
    case CoreName::is_leaf:
      return Value::boolean(source.children(node).empty());
    case CoreName::n_children:
      return count_value(source.children(node).size());
    case CoreName::n_siblings: {
      const std::optional<std::uint64_t> n = sibling_count(source, node);
      return n ? count_value(*n) : Value::null();
    }
    case CoreName::n_descendants:
      return count_value(descendant_count(source, node));
    case CoreName::is_first_child: {
      const std::optional<NodeId> up = source.parent(node);
      // A node without a parent is neither first nor last child; both questions answer false
      // rather than null.
      if (!up) return Value::boolean(false);
      const ChildListHandle siblings = cached_children(source, *up);
      return Value::boolean(!siblings->empty() && (*siblings)[0] == node);
    }
    case CoreName::is_last_child: {
      // The last child is the one whose index is the sibling count plus one;
      // both read the run's cached list.
      const std::optional<std::uint64_t> n = sibling_count(source, node);
      if (!n) return Value::boolean(false);
      // Dereferencing the parent depends on sibling_count having a value only for a node that has
      // one; the return above covers the rest.
      const std::optional<std::size_t> at = cached_children(source, *source.parent(node))->first_position(node);
      // The position starts at 0, so it equals the sibling count for the last child: of three
      // children the last is at 2 and has 2 siblings.
      return Value::boolean(at && static_cast<std::uint64_t>(*at) == *n);
    }
    case CoreName::traits: {
      List words;
      for (std::string& word : source.traits(node)) words.push_back(Value::text(std::move(word)));
      return list_value(std::move(words));
    }
    case CoreName::is_non_tree: {
      const std::vector<NodeId> extra = source.non_tree_nodes();
      return Value::boolean(std::find(extra.begin(), extra.end(), node) != extra.end());
    }
    case CoreName::id_path:
      return Value::text(id_path(source, node));
    case CoreName::index_path:
      return Value::text(index_path(source, node));
    case CoreName::name_path:
      return Value::text(node_path_text(source, node));
    case CoreName::step_record:
      return make_step_record(node, 0);
    case CoreName::step_records:
      // The same record that step_record gives, wrapped in a list of one.
      return list_value(List{make_step_record(node, 0)});
    default:
      return std::nullopt;
  }
}

namespace {

// Decoded from the end; a broken sequence reads as U+FFFD, which is no letter.
UChar32 last_code_point(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t at = length;
  UChar32 c = 0;
  // Steps back from the end, so the text must not be empty and its size must fit an int32;
  // ends_in_alphanumeric checks both before calling.
  U8_PREV_OR_FFFD(bytes, 0, at, c);
  return c;
}

bool is_alphanumeric(UChar32 c) {
  // The Alphabetic property covers letters of every script but not digits, so the three number
  // categories are tested apart. A superscript two counts, a slash does not.
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto category = static_cast<UCharCategory>(u_charType(c));
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

}  // namespace

bool ends_in_alphanumeric(std::string_view text) {
  if (text.empty() || text.size() > INT32_MAX) return false;
  return is_alphanumeric(last_code_point(text));
}

// The view points into the given text and must not outlive it. For "a" followed by a two-byte
// letter the offset goes from 3 to 1 and both bytes come back. Empty text gives an empty view, and
// text too long for an int32 offset gives its last byte.
std::string_view last_character(std::string_view text) {
  if (text.empty() || text.size() > INT32_MAX) return text.substr(text.empty() ? 0 : text.size() - 1);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto at = static_cast<std::int32_t>(text.size());
  U8_BACK_1(bytes, 0, at);
  return text.substr(static_cast<std::size_t>(at));
}

void address_prefix_candidates(std::vector<AnchorLocation>& entries, std::string_view node_address) {
  std::size_t write = 0;
  for (std::size_t read = 0; read < entries.size(); ++read) {
    AnchorLocation& entry = entries[read];
    // Addresses longer than the int32 offsets of the decoder are no prefixes worth having.
    if (entry.location.empty() || entry.location.size() > INT32_MAX) continue;
    // This answers false for empty and oversized text as well, so the check above has to drop
    // those first. Without a separator at the end, "x/doc" would pass as the beginning of
    // "x/docs/1".
    if (ends_in_alphanumeric(entry.location)) continue;
    std::string normalized = normalize_url(entry.location);
    if (!node_address.starts_with(normalized)) continue;
    // write never passes read, so no entry is overwritten before it was looked at. If the second
    // of three is dropped, the third lands in slot 1 and the list shrinks to two.
    entries[write].location = std::move(normalized);
    entries[write].node = entry.node;
    ++write;
  }
  entries.resize(write);
}

}  // namespace nilvo
