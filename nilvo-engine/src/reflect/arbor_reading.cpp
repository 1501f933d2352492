// Readings of a reflected query: numbered paths, the branches and queries
// around a node, what recalls and context levels point at, the names pushed
// and recalled, and the arbor a macro body runs over.

#include "nilvo-engine/src/reflect/query_arbor.hpp"

#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/unparse/unparse.hpp"

#include <algorithm>
#include <charconv>
#include <unordered_set>
#include <utility>

namespace nilvo {
namespace {

bool is_kind(const QueryArbor& arbor, NodeId node, std::string_view kind) {
  // The bounds check comes first, so ids of data nodes and ids past the list can be passed in and
  // simply match no kind.
  return node < arbor.nodes.size() && arbor.nodes[node].kind && *arbor.nodes[node].kind == kind;
}

bool is_push_kind(const QueryArbor& arbor, NodeId node) {
  return is_kind(arbor, node, "push") || is_kind(arbor, node, "expr-push") || is_kind(arbor, node, "subcontext");
}

// The parent of a list node, when its link names one inside the list.
std::optional<NodeId> list_parent(const QueryArbor& arbor, NodeId node) {
  if (node >= arbor.nodes.size()) return std::nullopt;
  // The link is trusted only when it is a child link to a node in the list; climbing loops end on
  // the empty answer.
  const ArborLink& link = arbor.nodes[node].link;
  if (link.kind != ArborLinkKind::child || link.parent >= arbor.nodes.size()) return std::nullopt;
  return link.parent;
}

const std::string* arbor_text_property(const QueryArbor& arbor, NodeId node, std::string_view name) {
  const Value* value = arbor_property(arbor, node, name);
  return value != nullptr && value->is(ValueTag::Text) ? &value->as_text() : nullptr;
}

// The name after "$." of a named recall's ref; none for "$." alone and other refs.
std::optional<std::string_view> recalled_name(const QueryArbor& arbor, NodeId node) {
  if (!is_kind(arbor, node, "recall")) return std::nullopt;
  const std::string* ref = arbor_text_property(arbor, node, "ref");
  // The size test leaves out a bare "$.", which means the latest stage and carries no name.
  if (ref == nullptr || ref->size() <= 2 || !ref->starts_with("$.")) return std::nullopt;
  return std::string_view(*ref).substr(2);
}

// Segment names of the siblings, kept so the same-name walk can view them.
class SiblingNames {
 public:
  SiblingNames(const QueryArbor& arbor, std::span<const NodeId> siblings) {
    // The names are stored here because arbor_name hands back strings of its own, while the walk
    // wants views. The views point into this map, so it must not change while they are in use.
    names_.reserve(siblings.size());
    for (NodeId sibling : siblings) names_.emplace(sibling, arbor_name(arbor, sibling));
  }
  ArborNameOf name_of() const {
    // The closure captures this object, so it must not outlive the SiblingNames it came from.
    return [this](NodeId node) -> std::optional<std::string_view> {
      auto it = names_.find(node);
      if (it == names_.end() || !it->second) return std::nullopt;
      return std::string_view(*it->second);
    };
  }

 private:
  std::unordered_map<NodeId, std::optional<std::string>, KeyedWordHash> names_;
};

// "name" or "name[k]" for the node among its parent's children.
std::string path_segment(const QueryArbor& arbor, NodeId node, NodeId parent) {
  const std::vector<NodeId> siblings = arbor_children(arbor, parent);
  std::optional<std::string> name;
  // `count` is how many siblings share the node's name and `place` is the node's 1-based position
  // among them. For children step, branch, step, the last one ends with count 2 and place 2 and
  // becomes "step[2]", while the branch stays "branch".
  std::size_t count = 0;
  std::size_t place = 0;
  if ((parent & arbor_data_bit) == 0) {
    // List nodes keep their kinds: view them in place.
    const ArborNameOf name_of = [&arbor](NodeId n) -> std::optional<std::string_view> {
      if ((n & arbor_data_bit) != 0) return std::string_view("data");  // the dataset's root
      if (n >= arbor.nodes.size() || !arbor.nodes[n].kind) return std::nullopt;
      return std::string_view(*arbor.nodes[n].kind);
    };
    std::size_t cursor = 0;
    // The cursor is carried from call to call, so each search resumes after the last hit and the
    // loop ends when no sibling is left.
    while (std::optional<NodeId> hit = next_same_named_sibling(name_of, siblings, node, cursor)) {
      ++count;
      if (*hit == node) place = count;
    }
    if (std::optional<std::string_view> own = name_of(node)) name.emplace(*own);
  } else {
    // Declared before `name_of`, which refers to it for the whole loop.
    const SiblingNames names(arbor, siblings);
    const ArborNameOf name_of = names.name_of();
    std::size_t cursor = 0;
    while (std::optional<NodeId> hit = next_same_named_sibling(name_of, siblings, node, cursor)) {
      ++count;
      if (*hit == node) place = count;
    }
    name = arbor_name(arbor, node);
  }
  // A node without a name gives an empty segment, or just "[k]" when it has nameless siblings.
  std::string segment = name.value_or(std::string());
  if (count >= 2 && place > 0) segment += "[" + std::to_string(place) + "]";
  return segment;
}

}  // namespace

std::vector<NodeId> arbor_children(const QueryArbor& arbor, NodeId node) {
  if ((node & arbor_data_bit) != 0) {
    // An id with the data bit but no dataset behind it, or with a position that was never
    // interned, has no children.
    if (!arbor.data || (node & ~arbor_data_bit) >= arbor.data_ids.size()) return {};
    // Taken by value, since interning the children below may add to the same table.
    const NodeId inner = arbor.data_ids[node & ~arbor_data_bit];
    std::vector<NodeId> ids = arbor.data->children(inner);
    for (NodeId& id : ids) id = intern_data_node(arbor, id);
    return ids;
  }
  if (node >= arbor.nodes.size()) return {};
  std::vector<NodeId> ids = arbor.nodes[node].children;
  // The dataset hangs under the arbor's root as its last child, after the reflected nodes; no
  // other list node leads into it.
  if (node == 0 && arbor.data) ids.push_back(intern_data_node(arbor, arbor.data->root()));
  return ids;
}

namespace {

// Climbs from the node to the root, collecting segments from the inside out, then joins them in
// reverse. A step under the second of two branches of a query reads "/query/branch[2]/step". Node
// 0 adds no segment and is written "/".
std::string node_path(const QueryArbor& arbor, NodeId node, const ArborSiblingPlaces* places) {
  std::vector<std::string> segments;
  // A data source whose parents cycle must not hang the walk.
  std::unordered_set<NodeId, KeyedWordHash> seen;
  while (node != 0 && seen.insert(node).second) {
    const std::optional<NodeId> up = arbor_parent(arbor, node);
    if (!up) {
      // A missing node names nothing.
      if (segments.empty()) return "/";
      break;
    }
    // The root's children take in the data root, which the places do not count.
    const bool placed = places != nullptr && (node & arbor_data_bit) == 0 && node < places->place.size() &&
                        !(*up == 0 && arbor.data);
    if (placed) {
      // The places replace the scan over the siblings that path_segment makes at each level. Nodes
      // they do not cover take the slower way.
      std::string segment = arbor.nodes[node].kind.value_or(std::string());
      // The number appears only when the kind repeats under the parent, the same rule as in
      // path_segment, so both ways spell a path alike.
      if (places->count[node] >= 2) segment += "[" + std::to_string(places->place[node]) + "]";
      segments.push_back(std::move(segment));
    } else {
      segments.push_back(path_segment(arbor, node, *up));
    }
    node = *up;
  }
  std::string out;
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    out.push_back('/');
    out += *it;
  }
  return out.empty() ? "/" : out;
}

}  // namespace

std::string arbor_node_path(const QueryArbor& arbor, NodeId node) { return node_path(arbor, node, nullptr); }

// For callers that need many paths of one arbor. The places must have been taken from the arbor as
// it is now, because children added later would change the counts.
std::string arbor_node_path(const QueryArbor& arbor, NodeId node, const ArborSiblingPlaces& places) {
  return node_path(arbor, node, &places);
}

// Numbers all siblings in one go over the node list. For children step, branch, step the places
// are 1, 1, 2 and the counts 2, 1, 2. A node that is no one's child keeps 0 in both.
ArborSiblingPlaces arbor_sibling_places(const QueryArbor& arbor) {
  ArborSiblingPlaces places;
  places.place.assign(arbor.nodes.size(), 0);
  places.count.assign(arbor.nodes.size(), 0);
  // Per parent: how many children bear each kind (nameless ones under one key).
  std::unordered_map<std::string_view, std::uint64_t, KeyedTextHash, std::equal_to<>> seen;
  std::uint64_t nameless = 0;
  for (const ArborNode& parent : arbor.nodes) {
    // The counts belong to one parent; without this, equal kinds under different parents would be
    // numbered together.
    seen.clear();
    nameless = 0;
    for (NodeId child : parent.children) {
      if (child >= arbor.nodes.size()) continue;
      const std::optional<std::string>& kind = arbor.nodes[child].kind;
      // A new key starts at 0, so the first child of a kind gets place 1.
      places.place[child] = kind ? ++seen[*kind] : ++nameless;
    }
    // A second pass is needed because the full count of a kind is known only after all the
    // children have been seen.
    for (NodeId child : parent.children) {
      if (child >= arbor.nodes.size()) continue;
      const std::optional<std::string>& kind = arbor.nodes[child].kind;
      places.count[child] = kind ? seen[*kind] : nameless;
    }
  }
  return places;
}

// Lists the branches below a node in query order. Directly nested queries are opened in place, so
// their branches stand where the nested query stood; branches themselves are not entered.
std::vector<NodeId> arbor_branch_nodes(const QueryArbor& arbor, NodeId node) {
  std::vector<NodeId> found;
  if (node >= arbor.nodes.size()) return found;
  // (node, next child) pairs, so nested queries expand without recursion.
  std::vector<std::pair<NodeId, std::size_t>> stack{{node, 0}};
  std::size_t budget = arbor.nodes.size() + 1;  // a list that breaks the parent order cannot loop
  while (!stack.empty()) {
    // These are references into the top of the stack. The emplace_back below can move the stack's
    // storage, so neither may be used after it; the loop fetches them anew each round.
    auto& [at, next] = stack.back();
    const std::vector<NodeId>& children = arbor.nodes[at].children;
    if (next >= children.size()) {
      stack.pop_back();
      continue;
    }
    const NodeId child = children[next++];
    if (is_kind(arbor, child, "branch")) {
      found.push_back(child);
    } else if (is_kind(arbor, child, "query") && budget-- > 0) {
      stack.emplace_back(child, 0);
    }
  }
  return found;
}

std::optional<NodeId> enclosing_query_node(const QueryArbor& arbor, NodeId node) {
  std::size_t steps = 0;
  // The search starts at the parent, so for a query node the answer is the query around it, not
  // the node itself.
  std::optional<NodeId> up = list_parent(arbor, node);
  // The step count ends the climb if parent links should form a loop.
  while (up && steps++ <= arbor.nodes.size()) {
    if (is_kind(arbor, *up, "query")) return up;
    up = list_parent(arbor, *up);
  }
  return std::nullopt;
}

namespace {

// The push stages that belong to a query: those below it with no other query
// between, in id order.
void stages_of_query(const QueryArbor& arbor, NodeId query, std::vector<NodeId>& out) {
  // `out` may already hold the stages of outer queries. Only the part added here is sorted, which
  // keeps the queries in the order the caller visits them.
  const std::size_t first = out.size();
  // Children go on the stack in reverse so that the first child is popped first.
  std::vector<NodeId> stack(arbor.nodes[query].children.rbegin(), arbor.nodes[query].children.rend());
  std::size_t budget = arbor.nodes.size();
  while (!stack.empty() && budget-- > 0) {
    const NodeId node = stack.back();
    stack.pop_back();
    // Descendants are expected to have higher ids than the query, so a lower or equal id is a link
    // that breaks that order and is dropped. Nested queries are left out because their stages
    // belong to them.
    if (node >= arbor.nodes.size() || node <= query || is_kind(arbor, node, "query")) continue;
    if (is_push_kind(arbor, node)) out.push_back(node);
    const std::vector<NodeId>& children = arbor.nodes[node].children;
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

// Resolves a recall in three forms: "$." is the latest stage before it, "$.2" the second visible
// stage, and any other text the latest earlier stage of that name. With outer stages 3 and 30, own
// stage 12 and the recall at 15, the visible list is 3, 30, 12: "$.2" gives 30, while "$." gives
// 12.
std::optional<NodeId> deref_recall(const QueryArbor& arbor, NodeId recall, std::string_view ref) {
  const std::optional<NodeId> own = enclosing_query_node(arbor, recall);
  if (!own) return std::nullopt;
  std::vector<NodeId> chain{*own};
  while (std::optional<NodeId> outer = enclosing_query_node(arbor, chain.back())) {
    // A query seen before means the links loop, so the chain ends here.
    if (std::find(chain.begin(), chain.end(), *outer) != chain.end()) break;
    chain.push_back(*outer);
  }
  // Outermost first, so that positions count from the outer query's stages inwards.
  std::reverse(chain.begin(), chain.end());

  // The enclosing queries show all their stages; the recall's own query only
  // those before it.
  std::vector<NodeId> visible;
  for (NodeId query : chain) {
    const std::size_t from = visible.size();
    stages_of_query(arbor, query, visible);
    if (query == *own) {
      // Ids follow the order of the query, so a stage with an id at or above the recall's comes at
      // or after it.
      visible.erase(std::remove_if(visible.begin() + static_cast<std::ptrdiff_t>(from), visible.end(),
                                   [recall](NodeId stage) { return stage >= recall; }),
                    visible.end());
    }
  }

  // Relies on arbor_deref having checked that the ref starts with "$.".
  const std::string_view rest = ref.substr(2);
  if (rest.empty()) {
    std::optional<NodeId> last;
    for (NodeId stage : visible) {
      // Stages of outer queries may come after the recall, so the id is tested here as well.
      if (stage < recall) last = stage;
    }
    return last;
  }
  // from_chars does not accept a leading plus, so it is cut off first: "$.+2" reads as "$.2".
  std::string_view digits = rest.front() == '+' ? rest.substr(1) : rest;
  std::uint64_t position = 0;
  const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), position);
  // The whole text must be digits. "$.2x" stops early and is looked up as a name instead.
  if (!digits.empty() && failure == std::errc() && end == digits.data() + digits.size()) {
    // A readable position outside 1 to the number of stages resolves to nothing; it does not fall
    // back to a name.
    if (position == 0 || position > visible.size()) return std::nullopt;
    return visible[static_cast<std::size_t>(position - 1)];
  }
  // A position too large to read, or any other text, names a register.
  for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
    if (*it >= recall) continue;
    const Value* name = arbor_property(arbor, *it, "name");
    if (name != nullptr && name->is(ValueTag::Text) && name->as_text() == rest) return *it;
  }
  return std::nullopt;
}

// Counts branches from the outermost query inwards and returns the one at the given level. If the
// outer run has 2 branches and the next has 3, level 4 passes the first run with 2 left over and
// lands on the second branch of the inner one. The level must be at least 1.
std::optional<NodeId> deref_context(const QueryArbor& arbor, NodeId context, std::int64_t level) {
  // The topmost query of each run of directly nested queries, outermost first.
  std::vector<NodeId> queries;
  std::size_t steps = 0;
  std::optional<NodeId> up = list_parent(arbor, context);
  while (up && steps++ <= arbor.nodes.size()) {
    if (is_kind(arbor, *up, "query")) {
      NodeId top = *up;
      // arbor_branch_nodes already opens directly nested queries. Starting from the top of the run
      // keeps their branches from being counted once per query.
      while (std::optional<NodeId> above = list_parent(arbor, top)) {
        if (!is_kind(arbor, *above, "query") || steps++ > arbor.nodes.size()) break;
        top = *above;
      }
      queries.push_back(top);
      up = list_parent(arbor, top);
    } else {
      up = list_parent(arbor, *up);
    }
  }
  std::reverse(queries.begin(), queries.end());
  std::uint64_t wanted = static_cast<std::uint64_t>(level);
  for (NodeId query : queries) {
    const std::vector<NodeId> branches = arbor_branch_nodes(arbor, query);
    if (wanted <= branches.size()) return branches[static_cast<std::size_t>(wanted - 1)];
    // Reached only when `wanted` is larger than the size, so it stays at least 1 and the index
    // above cannot wrap.
    wanted -= branches.size();
  }
  return std::nullopt;
}

}  // namespace

// Two properties point at other nodes: "ref" of a recall and "index" of a context. Any other pair,
// or a value of the wrong type, gives nothing.
std::optional<NodeId> arbor_deref(const QueryArbor& arbor, NodeId node, std::string_view property) {
  if (property == "ref" && is_kind(arbor, node, "recall")) {
    const std::string* ref = arbor_text_property(arbor, node, "ref");
    if (ref == nullptr || !ref->starts_with("$.")) return std::nullopt;
    return deref_recall(arbor, node, *ref);
  }
  if (property == "index" && is_kind(arbor, node, "context")) {
    const Value* index = arbor_property(arbor, node, "index");
    // Zero and negative levels must stop here, because deref_context turns the level into an
    // unsigned number and subtracts 1.
    if (index == nullptr || !index->is(ValueTag::Integer) || index->as_int() <= 0) return std::nullopt;
    return deref_context(arbor, node, index->as_int());
  }
  return std::nullopt;
}

// Tallies names as written, without resolving them. A recall by position counts under its digits,
// so "$.2" adds to the recalled name "2", while a bare "$." adds nothing.
ArborNameCounts arbor_name_counts(const QueryArbor& arbor) {
  ArborNameCounts counts;
  for (NodeId node = 0; node < arbor.nodes.size(); ++node) {
    if (is_kind(arbor, node, "push") || is_kind(arbor, node, "expr-push")) {
      if (const std::string* name = arbor_text_property(arbor, node, "name")) ++counts.pushed[*name];
    } else if (std::optional<std::string_view> name = recalled_name(arbor, node)) {
      ++counts.recalled[std::string(*name)];
    }
  }
  return counts;
}

std::set<std::string, std::less<>> expression_words(const Expr& expr) {
  QueryArbor arbor = new_query_arbor();
  return expression_words(arbor, expr);
}

std::set<std::string, std::less<>> expression_words(QueryArbor& arbor, const Expr& expr) {
  // Whatever the arbor held is dropped, so a caller can reuse one arbor over many expressions but
  // must not need its old nodes.
  clear_query_arbor(arbor);
  reflect_expr(arbor, expr, 0);
  std::set<std::string, std::less<>> words;
  // Starts at 1 because node 0 is the arbor's root and not part of the expression.
  for (NodeId node = 1; node < arbor.nodes.size(); ++node) {
    const char* property = nullptr;
    if (is_push_kind(arbor, node)) {
      property = "name";
    } else if (is_kind(arbor, node, "step")) {
      property = "matcher";
    } else if (is_kind(arbor, node, "literal")) {
      property = "value";
    } else if (std::optional<std::string_view> name = recalled_name(arbor, node)) {
      words.emplace(*name);
      continue;
    }
    // Other kinds carry no word of interest; a property that is not text is skipped on the next
    // line.
    if (property == nullptr) continue;
    if (const std::string* word = arbor_text_property(arbor, node, property)) words.insert(*word);
  }
  return words;
}

// ---------------------------------------------------------------- macro arbors

namespace {

void reflect_argument(QueryArbor& arbor, const Expr& expr, NodeId parent, const std::string& form) {
  // The next free id will be the expression's top node, so it is noted before reflecting.
  const NodeId top = arbor.nodes.size();
  reflect_expr(arbor, expr, parent);
  // If reflecting added nothing there is no node to label, and `top` would lie past the end.
  if (top < arbor.nodes.size()) arbor.nodes[top].properties.push_back({"form", Value::text(form)});
}

}  // namespace

// Builds one child of the root per parameter. A single argument has its source text as "form" on
// both the parameter's node and the expression's top node; a rest parameter's node has no form,
// but each expression under it does.
QueryArbor macro_arbor(std::span<const MacroArgument> arguments) {
  QueryArbor arbor = new_query_arbor();
  for (const MacroArgument& argument : arguments) {
    if (argument.rest) {
      const NodeId node = add_arbor_node(arbor, argument.parameter, {}, 0);
      for (const Expr* element : argument.values) {
        if (element != nullptr) reflect_argument(arbor, *element, node, unparse_expr(*element));
      }
      continue;
    }
    // A parameter without a value still gets an empty node, so the macro body can find it by name.
    const Expr* value = argument.values.empty() ? nullptr : argument.values.front();
    if (value == nullptr) {
      add_arbor_node(arbor, argument.parameter, {}, 0);
      continue;
    }
    const std::string form = unparse_expr(*value);
    const NodeId node = add_arbor_node(arbor, argument.parameter, Fields{{"form", Value::text(form)}}, 0);
    reflect_argument(arbor, *value, node, form);
  }
  return arbor;
}

// Binds arguments by position. With parameters a and b, a rest r and four arguments, a and b take
// the first two and r the other two. With one argument, b gets no node at all and r gets an empty
// one.
QueryArbor macro_arbor(std::span<const std::string> parameters, const std::optional<std::string>& rest,
                       std::span<const Expr> arguments) {
  std::vector<MacroArgument> bound;
  bound.reserve(parameters.size() + 1);
  for (std::size_t i = 0; i < parameters.size() && i < arguments.size(); ++i) {
    // Only the address is kept, so the argument expressions must stay in place until the arbor is
    // built.
    bound.push_back(MacroArgument{parameters[i], {&arguments[i]}, false});
  }
  if (rest) {
    MacroArgument list{*rest, {}, true};
    for (std::size_t i = parameters.size(); i < arguments.size(); ++i) list.values.push_back(&arguments[i]);
    bound.push_back(std::move(list));
  }
  return macro_arbor(bound);
}

}  // namespace nilvo
