#pragma once

// The query reflected as a tree of named nodes, so that queries can walk
// queries. Each syntax node becomes one arbor node named by its kind word,
// with its scalar fields as properties and its child nodes below it, ids
// assigned in pre-order (a parent's id is always smaller than its child's).
// Reflection works off an explicit task stack, so a tree of any depth or
// length reflects without recursion. The arbor is a source like any other
// (`QueryArborAdapter`); with `data` set it also shows a dataset as the
// root's last child, "data".
//
// Node i of the list has id i and node 0 is the root; ids with the top bit set
// stand for nodes of the embedded data source, interned in first-seen order,
// so the data root hangs under the arbor root as "data". A high-bit id past the
// intern table and a plain id past the node list are missing nodes everywhere.
// A node's plain path text is "/" and the names from the top down, nameless
// nodes left out; the numbered path (`arbor_node_path`) adds "[k]" where a name
// repeats among siblings. Walks upwards are bounded, so a list that breaks the
// parent order, or a data source whose parents cycle, cannot hang them.
// Same-named siblings compare optional names: both absent, or both present
// with the same bytes.

#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nilvo {

struct Query;
struct Step;
struct Expr;
struct Predicate;
struct StepFilter;
struct Push;
struct Projection;
struct CommandArg;

// How a node hangs in the list: the root has no parent; a child names its
// parent's index; a detached node ends a walk upwards where it stands.
enum class ArborLinkKind : std::uint8_t { root = 0, child = 1, detached = 2 };

struct ArborLink {
  ArborLinkKind kind = ArborLinkKind::root;
  NodeId parent = 0;  // read only for `child`
};

struct ArborNode {
  ArborLink link;
  std::optional<std::string> kind;  // the node's name; absent for the root
  Fields properties;                // in the order they were set
  std::vector<NodeId> children;
};

// Ids with the top bit set stand for nodes of the embedded data source, by
// their position in `data_ids`.
inline constexpr NodeId arbor_data_bit = dataset_flag;  // the layout of adapter.hpp

struct QueryArbor {
  std::vector<ArborNode> nodes;  // node i has id i; node 0 is the root
  std::string source;            // the query text; empty for scratch arbors
  std::shared_ptr<const Adapter> data;
  // The data source's ids, interned in first-seen order; filled only by
  // `intern_data_node`. Hold no reference into them across a call into the
  // data source.
  mutable std::vector<NodeId> data_ids;
  // Position in `data_ids` by data id, so interning does not search.
  mutable std::unordered_map<NodeId, NodeId, KeyedWordHash> data_index;
};

// An arbor holding only the root.
QueryArbor new_query_arbor(std::string source = {});

// Back to the root alone, as `new_query_arbor()` makes it, keeping the node
// list's storage for the next reflection into it.
void clear_query_arbor(QueryArbor& arbor);

// Appends a child of `parent` with its properties and returns its id. A parent
// outside the list is a caller's slip: the node is then detached.
NodeId add_arbor_node(QueryArbor& arbor, std::optional<std::string> kind, Fields properties, NodeId parent);

// The first property of that name of a list node; null when it has none.
const Value* arbor_property(const QueryArbor& arbor, NodeId node, std::string_view name);

// The arbor id of a node of the data source: its position with the top bit set.
NodeId intern_data_node(const QueryArbor& arbor, NodeId data_node);

// The parent of a node of the list when its link names one; for a data node,
// the source's parent interned (the data root's parent is the arbor root).
std::optional<NodeId> arbor_parent(const QueryArbor& arbor, NodeId node);

// The children of a list node (the root's last one the data root, when there
// is data), or a data node's children interned.
std::vector<NodeId> arbor_children(const QueryArbor& arbor, NodeId node);

// The stored kind of a list node; "data" for the data root; the source's name
// for its other nodes.
std::optional<std::string> arbor_name(const QueryArbor& arbor, NodeId node);

// Path texts: "/" and the names from the top down, nameless nodes left out;
// the root, and a node with no named ancestors, "/".

// Over the node list alone: a walk ends at the root, at a detached node (whose
// name still counts) or at a link outside the list; an id outside the list
// gives "/".
std::string query_arena_node_path(const QueryArbor& arbor, NodeId node);

// Through `arbor_parent` and `arbor_name`, so nodes of the embedded data
// source are named too, under "data".
std::string query_node_path(const QueryArbor& arbor, NodeId node);

// Same-named siblings: the siblings that bear a node's name, by which the
// node's path numbers it ("step[2]") when there are two or more.

// The optional name of an arbor node, as the arbor keeps it.
using ArborNameOf = std::function<std::optional<std::string_view>(NodeId node)>;

// The next sibling, from `siblings[cursor]` on, whose name equals the
// reference node's: both absent, or both present with the same bytes. On a
// hit `cursor` moves past it, so calling again resumes the walk; none when the
// siblings are used up (the cursor then stands at their end).
std::optional<NodeId> next_same_named_sibling(const ArborNameOf& name_of, std::span<const NodeId> siblings,
                                              NodeId reference, std::size_t& cursor);

// Every such sibling in sibling order (the node itself among them when it is
// among the siblings).
std::vector<NodeId> same_named_siblings(const ArborNameOf& name_of, std::span<const NodeId> siblings,
                                        NodeId reference);

// ---------------------------------------------------------------- reflection
// Each appends the subtree of its syntax node under `parent` in pre-order:
// a node gets all its properties when it is made, then its children follow
// in the fixed order of the kind. Texts become Text values, integers Integer
// values, flags Boolean true; a false flag sets nothing, but a step's "leaf"
// is always set. A tested condition, an expression argument and an
// expression piece of an interpolation reflect as their expression alone.

// `correlation` sets "role" = "correlation". Returns the "query" node's id.
NodeId reflect_query(QueryArbor& arbor, const Query& query, NodeId parent, bool correlation = false);
void reflect_expr(QueryArbor& arbor, const Expr& expr, NodeId parent);
void reflect_push(QueryArbor& arbor, const Push& stage, NodeId parent);
void reflect_predicate(QueryArbor& arbor, const Predicate& predicate, NodeId parent);
void reflect_step_predicate(QueryArbor& arbor, const StepFilter& predicate, NodeId parent);
void reflect_projection(QueryArbor& arbor, const Projection& projection, NodeId parent);
void reflect_args(QueryArbor& arbor, std::span<const CommandArg> args, NodeId parent);
void reflect_step(QueryArbor& arbor, const Step& step, NodeId parent);

// A fresh arbor with the query reflected under its root (no role).
QueryArbor query_arbor(const Query& query, std::string source = {});

// Lexes and parses the text as a whole query (no definitions, no input) and
// reflects it; the lexer's or the parser's error comes back unchanged.
std::expected<QueryArbor, QueryError> query_arbor_from_text(std::string_view text);

// ---------------------------------------------------------------- reading the arbor

// The numbered path: "/" and one segment per node below the root, outermost
// first; a segment is the node's name (empty when it has none), with "[k]",
// its 1-based place among them, when two or more siblings bear that name.
// Id 0 and a missing node give "/". Data nodes are named under "data".
std::string arbor_node_path(const QueryArbor& arbor, NodeId node);

// Each list node's place among its parent's children of the same kind and
// their number, gathered in one pass, so that writing the paths of many nodes
// costs their depths rather than their siblings. Holds for the list as it
// stood when gathered.
struct ArborSiblingPlaces {
  std::vector<std::uint64_t> place;  // 1-based; 0 for the root
  std::vector<std::uint64_t> count;
};
ArborSiblingPlaces arbor_sibling_places(const QueryArbor& arbor);

// The same path, with list nodes under list parents numbered from `places`.
std::string arbor_node_path(const QueryArbor& arbor, NodeId node, const ArborSiblingPlaces& places);

// The children of a "branch" node's parent that are branches, where a child
// "query" gives its own branch nodes in its place, depth first.
std::vector<NodeId> arbor_branch_nodes(const QueryArbor& arbor, NodeId node);

// The nearest "query" node above the node (the node itself not tested).
std::optional<NodeId> enclosing_query_node(const QueryArbor& arbor, NodeId node);

// What a recall or a context level written in the reflected query points at:
// "ref" of a "recall" node whose ref begins with "$.", "index" of a "context"
// node holding a positive Integer. None for any other node or property.
std::optional<NodeId> arbor_deref(const QueryArbor& arbor, NodeId node, std::string_view property);

// Pushes and recalls by name, over every node in id order: "push" and
// "expr-push" nodes with a Text "name"; "recall" nodes whose Text "ref" is
// "$." and a name. Maps ordered by the bytes of the name.
// The parser's register summary is this analysis's result.
using ArborNameCounts = RegisterSummary;
ArborNameCounts arbor_name_counts(const QueryArbor& arbor);

// The names an expression mentions, reflected into a scratch arbor: the
// "name" of push, expr-push and subcontext nodes, the "matcher" of steps, the
// names of recalls and the "value" of literals; Text values only, the first
// property of the name per node, in byte order.
std::set<std::string, std::less<>> expression_words(const Expr& expr);
// The same, reflected into `scratch` (cleared first; left holding the expression).
std::set<std::string, std::less<>> expression_words(QueryArbor& scratch, const Expr& expr);

// ---------------------------------------------------------------- macro arbors

// One argument of a macro call (`MacroArgument`, the parser's): the
// parameter's name (the node's kind), and one expression, or the elements of
// the trailing rest parameter.

// The arbor a macro body runs over: a nameless root, empty source, and one
// child per argument named by its parameter. A single argument's node and its
// expression's top node carry "form", the expression written back as query
// text; a rest argument's node carries nothing, each element's top node its
// own "form".
QueryArbor macro_arbor(std::span<const MacroArgument> arguments);

// The same with the call's arguments bound by position: the named
// parameters take one each, a rest parameter the ones left over (none when
// there are none). Arguments past the parameters without a rest parameter are
// left out; the parser checks the counts before.
QueryArbor macro_arbor(std::span<const std::string> parameters, const std::optional<std::string>& rest,
                       std::span<const Expr> arguments);

// ---------------------------------------------------------------- the arbor as a source

// The arbor through the adapter interface, with the arbor's own ids. A plain
// arbor answers from its nodes: names are kinds, `property` finds the first
// property of a name while `properties` stays empty, `default_value` is the
// kind's primary property, `metadata` of the root gives "source" and
// "vocabulary" (2), `resolve` follows recalls and context levels
// (`arbor_deref`), `field_names` lists the children's distinct kinds, and it
// never allows a whole-arbor walk. With `data` the dataset's root is the
// root's last child, "data"; data nodes are answered by the dataset with ids
// translated both ways, operations without a node forwarded, those with two
// nodes only when both are data nodes; plain nodes then resolve nothing and
// list no field names.
class QueryArborAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo::reflect::QueryArbor";

  explicit QueryArborAdapter(QueryArbor arbor);
  explicit QueryArborAdapter(std::shared_ptr<const QueryArbor> arbor);
  // `data` is borrowed: it must outlive the adapter. It replaces `arbor.data`.
  QueryArborAdapter(QueryArbor arbor, const Adapter& data);
  ~QueryArborAdapter() override;

  const QueryArbor& arbor() const noexcept { return *arbor_; }

  // root, path_anchors, external_reference, resolve_fragment,
  // reference_property, reference_label_of, resolve_address, prefetch_fields,
  // prefetch, origin, is_attached and origins keep the defaults.
  NILVO_ADAPTER_OPERATIONS(NILVO_DECLARE_ADAPTER_OPERATION)
  // Its answers name the container a reference lands in.
  bool links_depend_on_target() const override { return true; }
  bool is_tree() const override;
  std::span<const NodeId> children_view(NodeId node, std::vector<NodeId>& scratch) const override;

 private:
  // The data node a high-bit id stands for; none for plain ids, without data,
  // or past the intern table.
  std::optional<NodeId> data_node(NodeId node) const;
  std::vector<NodeId> interned(std::vector<NodeId> ids) const;
  const Adapter* data() const noexcept { return arbor_->data.get(); }

  std::shared_ptr<const QueryArbor> arbor_;
};

}  // namespace nilvo
