#pragma once

// The access folder: how the evaluator reaches into what it holds. An
// expression of the topic and field accesses is read as the names it walks, a
// named member is taken out of a value, a path operand is walked to the nodes
// it stands for, and a node list is folded into per-element parts, a record of
// properties or markup. Each is a plain function over the expression, value or
// source it is given, with no state of its own; a path operand is walked by the
// step walker like every other path. Invariants: order is the input's and
// repeats are kept where the input has them (names, start nodes); field chains
// and nested lists are followed in loops, so depth costs no stack.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- field paths

// An expression made only of the topic and field accesses, read as the names
// it walks ("$_.a.b" walks a, then b). The topic gives the empty list; a field
// access the path of its base followed by its name; anything else (or a field
// without a base) none.
std::optional<std::vector<std::string>> field_path_of(const Expr& expr);

// As `field_path_of`, but the topic alone is no field path: an empty list
// gives none. The aggregate commands read their key paths this way.
std::optional<std::vector<std::string>> aggregate_field_path_of(const Expr& expr);

// ---------------------------------------------------------------- value members

// A named member taken out of a value. A Record: its first field of that name,
// else Null. A Table: its column of that name (by header, or by 1-based number
// when it has none), else Null. A List: a new List of each element's member,
// nested lists giving nested lists. Anything else: Null. The value is
// consumed, so unshared parts are moved.
Value member_of_value(Value value, std::string_view name);
// `member_of_value` of each value under the name, in place and in order.
void project_field(std::vector<Value>& values, std::string_view name);

// The record rule above on a field list it consumes: the first field whose name
// equals `name` byte for byte, or none.
std::optional<Field> take_field_named(Fields fields, std::string_view name);

// ---------------------------------------------------------------- path operands

// The nodes a path operand stands for: its steps walked from each node its
// anchor gives, reduced to node ids. Appends the nodes reached from each start
// node, once per start node in the order first reached; a node reached from
// two start nodes is appended twice.
//
// Start nodes: a relative anchor starts once from the anchor of each of the
// scope's stage capsae when it has any; every other anchor (and a relative one
// without stage capsae) goes through `resolve_anchor` with `env` and the
// scope's marks. The walk runs with the scope's bound nodes when `env` has
// none, and without the stage capsae: an operand met on the way stands at one
// node, not at every capsa of the stage. Its operands see that scope when it
// stands for a capsa's node, else the scope it was made from.
void path_operand_nodes(const Adapter& source, const Anchor& anchor, NodeId start, EvalEnv env,
                        std::span<const Step> steps, std::vector<NodeId>& out);

// ---------------------------------------------------------------- node folds

// Folds over capsae and node lists that the commands share.

// `count` node sets, element i's at index i. A list topic's element i takes
// the part named i (its parts shared), else the sample alone with no parts;
// any other topic's single element shares `nodes` whole.
std::vector<NodeSet> spread_node_parts(const NodeSet& nodes, std::size_t count, bool topic_is_list);

// One field per name, in the order given (repeats kept): the property of the
// capsa's anchor under that name, Null when the source has none.
Fields node_property_record(const Adapter& source, const Capsa& capsa, std::span<const std::string> names);

// A node as a record: "name" (its label as Text, else Null), "text" (its own
// value, else Null), then its properties in the source's order, except those
// named "name" and those named "text" (the first of which fills a Null text).
Value node_as_record(const Adapter& source, NodeId node);

// Removes, in place and keeping the order of the rest, each property whose
// name equals the label of one of the node's children (they are written as
// elements of that name); an unlabelled child matches nothing.
void drop_child_named_properties(Fields& properties, std::span<const std::optional<std::string>> child_labels);

// The children's texts in order: a Text as it is, another value's display
// text; children without a value, and empty texts, are left out.
std::vector<std::string> children_texts(const Adapter& source, std::span<const NodeId> children);

// Appends the markup of the node's subtree, the node written as an element of
// the given name.
using MarkupWriter = std::function<void(const Adapter&, NodeId, std::string_view element_name, std::string& out)>;

// The nodes' markup one after another, each named by its label when that is a
// valid element name, else "item".
std::string concat_node_markup(const Adapter& source, std::span<const NodeId> nodes, const MarkupWriter& write);

// The markup of one node for the xml renderer. A named node: its subtree
// written by `write` under its label when that is a valid element name, else
// under "item". A nameless node (a root): its children's markup one after
// another, with no wrapping element; "" without children.
std::string render_node_xml(const Adapter& source, NodeId node, const MarkupWriter& write);
// The same with the markup serialiser (`serialize_node_markup`) as the writer.
std::string render_node_xml(const Adapter& source, NodeId node);

}  // namespace nilvo
