/*
 * Reads field chains out of expressions, takes named members out of values, and turns source nodes
 * into id lists, records, texts and markup. Values are passed in by value and moved through the
 * helpers, so a member can be taken without copying its siblings. Path operands first settle their
 * start nodes, then run the step walker from each one and append to the caller's vector. The node
 * folds read labels, own values and properties through the adapter and put Null or a fallback name
 * where a node has none.
 */
#include "nilvo-engine/src/exec/access/access.hpp"

#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"
#include "nilvo-engine/src/exec/serialize/serialize.hpp"
#include "nilvo-engine/src/exec/text/text.hpp"
#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- field paths

std::optional<std::vector<std::string>> field_path_of(const Expr& expr) {
  // Down the chain of bases in a loop: the outermost access comes first, so
  // the names are gathered backwards and turned round at the end.
  std::vector<std::string> names;
  const Expr* current = &expr;
  while (const auto* field = std::get_if<ExprField>(&current->node)) {
    if (!field->base) return std::nullopt;
    names.push_back(field->name);
    current = field->base.get();
  }
  // A chain that ends in anything but the topic is no field path. The topic alone passes with no
  // names gathered, so callers can tell an empty path from none.
  if (current->kind() != ExprKind::Topic) return std::nullopt;
  std::reverse(names.begin(), names.end());
  return names;
}

std::optional<std::vector<std::string>> aggregate_field_path_of(const Expr& expr) {
  std::optional<std::vector<std::string>> path = field_path_of(expr);
  if (path && path->empty()) return std::nullopt;
  return path;
}

// ---------------------------------------------------------------- value members

namespace {

// The member of a value that is not a List.
Value member_of_item(Value value, std::string_view name) {
  switch (value.tag()) {
    case ValueTag::Record: {
      std::optional<Field> field = take_field_named(std::move(value.as_record()), name);
      return field ? std::move(field->value) : Value();
    }
    case ValueTag::Table: {
      std::optional<Value> column = table_column_value(value.as_table(), name);
      return column ? std::move(*column) : Value();
    }
    default:
      return Value();
  }
}

// One list being mapped: its items, the next to take, the members so far.
struct ListFrame {
  List items;
  std::size_t next = 0;
  List members;
};

}  // namespace

// The list is the function's own copy or a moved-in one, so the match can be moved out; with
// fields a, b, a the first a wins.
std::optional<Field> take_field_named(Fields fields, std::string_view name) {
  for (Field& field : fields) {
    if (field.name == name) return std::move(field);
  }
  return std::nullopt;
}

Value member_of_value(Value value, std::string_view name) {
  if (!value.is(ValueTag::List)) return member_of_item(std::move(value), name);
  // Lists nest as deep as the data does: mapped with a stack of our own.
  std::vector<ListFrame> stack;
  stack.push_back(ListFrame{std::move(*value_into_list(std::move(value))), 0, {}});
  // A frame stands for one list in progress. For [[r1, r2], r3] the outer frame takes the inner
  // list and a second frame is pushed; that one collects m1 and m2, is popped, and its list
  // becomes the outer frame's first member, after which r3 gives [[m1, m2], m3]. An empty list is
  // finished at once and gives an empty list.
  for (;;) {
    ListFrame& top = stack.back();
    if (top.next == top.items.size()) {
      Value done = list_value(std::move(top.members));
      stack.pop_back();
      if (stack.empty()) return done;
      stack.back().members.push_back(std::move(done));
      continue;
    }
    // The index moves on before a nested frame is pushed, so the outer list resumes after the
    // nested one when that is done.
    Value item = std::move(top.items[top.next++]);
    if (item.is(ValueTag::List)) {
      List inner = std::move(*value_into_list(std::move(item)));
      ListFrame frame{std::move(inner), 0, {}};
      frame.members.reserve(frame.items.size());
      // Pushing may reallocate the stack and leave the reference to the current frame dangling, so
      // the loop goes back to fetch it again.
      stack.push_back(std::move(frame));  // `top` is not used past this point
      continue;
    }
    top.members.push_back(member_of_item(std::move(item), name));
  }
}

void project_field(std::vector<Value>& values, std::string_view name) {
  for (Value& value : values) value = member_of_value(std::move(value), name);
}

// ---------------------------------------------------------------- path operands

void path_operand_nodes(const Adapter& source, const Anchor& anchor, NodeId start, EvalEnv env,
                        std::span<const Step> steps, std::vector<NodeId>& out) {
  // Stands in when the environment has no scope; it is declared first because the reference below
  // may bind to it.
  const OperandScope empty;
  const OperandScope& scope = env.scope != nullptr ? *env.scope : empty;

  std::vector<NodeId> starts;
  if (anchor.kind == AnchorKind::None && scope.stage_members != nullptr && !scope.stage_members->empty()) {
    starts = scope.stage_members->anchors();
  } else {
    starts = resolve_anchor(source, anchor, start, env, scope.marks);
  }
  if (starts.empty()) return;

  // A copy, so that clearing the stage capsae does not reach the caller's scope. It must live
  // until the walks are done, since the walk environment may point at it.
  OperandScope down = scope;
  down.stage_members = nullptr;
  const EvalEnv walk_env{env.join, env.bound.empty() ? scope.bound_nodes : env.bound,
                         scope.is_capsa_scope ? &down : scope.outer};
  for (NodeId from : starts) {
    // Each walk gives its nodes once already; repeats across start nodes stay.
    std::vector<NodeId> reached = walk_step_to_nodes(steps, source, from, walk_env, scope.marks, scope.registers);
    out.insert(out.end(), reached.begin(), reached.end());
  }
}

// ---------------------------------------------------------------- node folds

std::vector<NodeSet> spread_node_parts(const NodeSet& nodes, std::size_t count, bool topic_is_list) {
  if (topic_is_list) return parts_at_positions(nodes, 0, count);
  return std::vector<NodeSet>(count, nodes);
}

Fields node_property_record(const Adapter& source, const Capsa& capsa, std::span<const std::string> names) {
  Fields fields;
  fields.reserve(names.size());
  for (const std::string& name : names) {
    std::optional<Value> value = source.property(capsa.anchor, name);
    fields.push_back(Field{name, value ? std::move(*value) : Value()});
  }
  return fields;
}

Value node_as_record(const Adapter& source, NodeId node) {
  std::vector<Field> properties = source.properties(node);
  Fields fields;
  fields.reserve(properties.size() + 2);
  std::optional<std::string> label = source.name(node);
  fields.push_back(Field{"name", label ? Value::text(std::move(*label)) : Value()});
  std::optional<Value> own = source.default_value(node);
  fields.push_back(Field{"text", own ? std::move(*own) : Value()});
  // An own value that is Null does not count as taken, so a later property named text may still
  // fill the slot.
  bool text_taken = own.has_value() && !fields.back().value.is_null();
  for (Field& property : properties) {
    if (property.name == "name") continue;
    if (property.name == "text") {
      // Index 1 is the text field pushed above, so the two leading fields must keep their places.
      // With no own value and properties text=a, text=b the record gets a, and b is dropped.
      if (!text_taken) fields[1].value = std::move(property.value);
      text_taken = true;
      continue;
    }
    fields.push_back(std::move(property));
  }
  return Value::record(std::move(fields));
}

void drop_child_named_properties(Fields& properties, std::span<const std::optional<std::string>> child_labels) {
  if (properties.empty() || child_labels.empty()) return;
  // One keyed set of the labels, so many properties against many children stay linear.
  std::unordered_set<std::string_view, KeyedTextHash> labels;
  // The set holds views into the labels, so child_labels must stay unchanged until the erase is
  // done.
  labels.reserve(child_labels.size());
  for (const std::optional<std::string>& label : child_labels)
    if (label) labels.insert(*label);
  std::erase_if(properties, [&](const Field& property) { return labels.contains(property.name); });
}

std::vector<std::string> children_texts(const Adapter& source, std::span<const NodeId> children) {
  std::vector<std::string> texts;
  texts.reserve(children.size());
  for (NodeId child : children) {
    std::optional<Value> value = source.default_value(child);
    if (!value) continue;
    std::string text = value->is(ValueTag::Text) ? value->as_text() : display_text(*value);
    if (!text.empty()) texts.push_back(std::move(text));
  }
  return texts;
}

std::string concat_node_markup(const Adapter& source, std::span<const NodeId> nodes, const MarkupWriter& write) {
  std::string out;
  for (NodeId node : nodes) {
    const std::optional<std::string> label = source.name(node);
    // The view may point into the label, which therefore lives in a local for the whole write.
    const std::string_view element = label && is_xml_element_name(*label) ? std::string_view(*label) : "item";
    write(source, node, element, out);
  }
  return out;
}

std::string render_node_xml(const Adapter& source, NodeId node, const MarkupWriter& write) {
  const std::optional<std::string> label = source.name(node);
  if (!label) {
    const std::vector<NodeId> children = source.children(node);
    return concat_node_markup(source, children, write);
  }
  std::string out;
  write(source, node, xml_element_name(*label), out);
  return out;
}

std::string render_node_xml(const Adapter& source, NodeId node) {
  // Fits a serialiser that returns its markup to the writer's shape, which appends to a shared
  // string.
  return render_node_xml(source, node, [](const Adapter& from, NodeId at, std::string_view name, std::string& out) {
    out += serialize_node_markup(from, at, name);
  });
}

}  // namespace nilvo
