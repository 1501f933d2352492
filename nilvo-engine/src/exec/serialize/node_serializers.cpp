// A node's subtree written whole: as one value, as one JSON text, as markup.
// The three walks share one shape: frames on an explicit stack, a node's
// children fetched when its frame opens, its properties when it finishes, its
// own text only when it ends with neither. So depth costs no call stack, and
// each walk is linear in what it writes:
// - the value walk moves each finished value into its parent;
// - the JSON walk keeps each finished node as pieces that point at its
//   children's pieces, joined once at the end;
// - the markup walk writes into one buffer, the start tag when a frame opens
//   and the end tag when it finishes.
// A source that lists a node among its own descendants has that occurrence
// cut (written without children). A walk opens at most a bounded number of
// frames, which bounds its depth too and keeps a source that shares subtrees
// from growing it past the bound; the text walks also stop once they pass
// what the run may still write. Each of these records one error; a walk that
// stops answers Null or the empty text.

#include "nilvo-engine/src/exec/serialize/serialize.hpp"

#include "nilvo-base/src/number/number.hpp"
#include "nilvo-engine/src/exec/access/access.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/text/text.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace nilvo {

std::optional<std::uint64_t> integer_label(std::string_view label) noexcept { return parse_unsigned(label); }

bool natural_number_compare(std::string_view a, std::string_view b) noexcept {
  constexpr std::uint64_t unreadable = std::numeric_limits<std::uint64_t>::max();
  return integer_label(a).value_or(unreadable) < integer_label(b).value_or(unreadable);
}

namespace {
// Named, so the engine's unity build keeps these apart from its neighbours'.
namespace node_walks {

std::atomic<std::uint64_t> frame_limit{node_walk_frame_limit};

// ---------------------------------------------------------------- the guard

enum class Admission : std::uint8_t { Open, Cut, Stop };

// What one walk may still open: the nodes on the frame stack, the frames
// opened so far and, for the text walks, the bytes the run may still write.
class WalkGuard {
 public:
  WalkGuard(NodeId start, bool counts_output)
      : start_(start), limit_(frame_limit.load(std::memory_order_relaxed)),
        room_(counts_output ? run_output_room() : std::numeric_limits<std::uint64_t>::max()) {
    open_.insert(start);
    opened_ = 1;
  }

  // Open: the child's frame opens with its children. Cut: the child is on
  // the stack already, so its frame opens without them. Stop: the walk has
  // reached its bound and ends.
  Admission admit(NodeId child) {
    if (opened_ >= limit_) {
      record_source_error("serialising node " + std::to_string(start_) + ": the walk would open more than " +
                          std::to_string(limit_) + " nodes; it stops there");
      return Admission::Stop;
    }
    ++opened_;
    if (open_.insert(child).second) return Admission::Open;
    if (!cycle_told_) {
      cycle_told_ = true;
      record_source_error("serialising node " + std::to_string(child) +
                          ": the source lists it among its own descendants; the subtree is cut there");
    }
    return Admission::Cut;
  }

  // The frame of a node that was admitted with Open closes.
  void leave(NodeId node) { open_.erase(node); }

  // False, with the refusal recorded, when the bytes written exceed what the
  // run may still write; the walk then ends.
  bool within_output(std::uint64_t bytes) {
    if (bytes <= room_) return true;
    record_source_error(run_output_refusal("serialising node " + std::to_string(start_)));
    return false;
  }

 private:
  NodeId start_;
  std::uint64_t limit_;
  std::uint64_t room_;
  std::uint64_t opened_ = 0;
  std::unordered_set<NodeId> open_;
  bool cycle_told_ = false;
};

// ---------------------------------------------------------------- shared finishing steps

// The properties that join a node's fields: none named like a field it holds
// already (`taken`), and of two of one name the first.
std::vector<Field> kept_properties(std::vector<Field> properties, std::vector<std::string_view> taken) {
  if (properties.empty()) return properties;
  std::unordered_set<std::string_view> names(taken.begin(), taken.end());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < properties.size(); ++i) {
    if (names.contains(properties[i].name)) continue;
    if (kept != i) properties[kept] = std::move(properties[i]);
    // Viewed where it stays: later moves only fill places after it.
    names.insert(properties[kept].name);
    ++kept;
  }
  properties.resize(kept);
  return properties;
}

bool is_position_text(std::string_view label, std::size_t position) {
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, position);
  return ec == std::errc() && label == std::string_view(digits, static_cast<std::size_t>(end - digits));
}

// Two or more fields whose labels are all integer labels are put in the
// order of their numbers, equal numbers keeping their order; then true when
// the labels are the positions 0, 1, 2, …, so the node is a list.
template <class Fieldlike>
bool order_as_list(std::vector<Fieldlike>& fields) {
  if (fields.size() >= 2) {
    std::vector<std::uint64_t> numbers;
    numbers.reserve(fields.size());
    for (const Fieldlike& field : fields) {
      const std::optional<std::uint64_t> n = integer_label(field.name);
      if (!n) break;
      numbers.push_back(*n);
    }
    if (numbers.size() == fields.size() && !std::is_sorted(numbers.begin(), numbers.end())) {
      std::vector<std::size_t> order(fields.size());
      std::iota(order.begin(), order.end(), std::size_t{0});
      std::stable_sort(order.begin(), order.end(),
                       [&](std::size_t a, std::size_t b) { return numbers[a] < numbers[b]; });
      std::vector<Fieldlike> sorted;
      sorted.reserve(fields.size());
      for (std::size_t at : order) sorted.push_back(std::move(fields[at]));
      fields = std::move(sorted);
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (!is_position_text(fields[i].name, i)) return false;
  return true;
}

template <class Fieldlike>
std::vector<std::string_view> labels_of(const std::vector<Fieldlike>& fields) {
  std::vector<std::string_view> labels;
  labels.reserve(fields.size());
  for (const Fieldlike& field : fields) labels.emplace_back(field.name);
  return labels;
}

std::vector<NodeId> children_if(const Adapter& source, NodeId node, Admission admission) {
  return admission == Admission::Open ? source.children(node) : std::vector<NodeId>{};
}

// ---------------------------------------------------------------- the walk of fields

// The frame of the value and JSON walks: a node whose children become its
// fields, each a label and what the child's walk made of it.
template <class FieldOf>
struct FieldFrame {
  NodeId node;
  bool open;  // admitted with its children, so it is on the guard's stack
  std::vector<NodeId> children;
  std::size_t next = 0;
  std::vector<FieldOf> fields;
};

// Depth first over an explicit stack: `finish` makes a frame's node of its
// fields once its children are done, and `keep_going` is asked after each;
// none when the walk stops.
template <class FieldOf, class Finish, class KeepGoing>
auto walk_fields(const Adapter& source, NodeId start, WalkGuard& guard, Finish finish, KeepGoing keep_going)
    -> std::optional<std::invoke_result_t<Finish, FieldFrame<FieldOf>&>> {
  std::vector<FieldFrame<FieldOf>> stack;
  stack.push_back(FieldFrame<FieldOf>{start, true, source.children(start)});
  for (;;) {
    FieldFrame<FieldOf>& top = stack.back();
    if (top.next < top.children.size()) {
      const NodeId child = top.children[top.next++];
      const Admission admission = guard.admit(child);
      if (admission == Admission::Stop) return std::nullopt;
      stack.push_back(FieldFrame<FieldOf>{child, admission == Admission::Open, children_if(source, child, admission)});
      continue;
    }
    auto made = finish(top);
    const NodeId node = top.node;
    if (top.open) guard.leave(node);
    stack.pop_back();
    if (!keep_going()) return std::nullopt;
    if (stack.empty()) return made;
    std::optional<std::string> label = source.name(node);
    stack.back().fields.push_back(FieldOf{label ? std::move(*label) : std::string(), std::move(made)});
  }
}

// ---------------------------------------------------------------- the value walk

Value finish_value(const Adapter& source, FieldFrame<Field>& frame) {
  Fields& fields = frame.fields;
  std::vector<Field> kept = kept_properties(source.properties(frame.node), labels_of(fields));
  for (Field& property : kept) fields.push_back(std::move(property));
  if (fields.empty()) {
    std::optional<Value> text = source.default_value(frame.node);
    return text ? std::move(*text) : Value();
  }
  if (!order_as_list(fields)) return Value::record(std::move(fields));
  List items;
  items.reserve(fields.size());
  for (Field& field : fields) items.push_back(std::move(field.value));
  return list_value(std::move(items));
}

Value walk_value(const Adapter& source, NodeId start) {
  WalkGuard guard(start, false);
  std::optional<Value> value = walk_fields<Field>(
      source, start, guard, [&](FieldFrame<Field>& frame) { return finish_value(source, frame); }, [] { return true; });
  return value ? std::move(*value) : Value();
}

// ---------------------------------------------------------------- the JSON walk

constexpr std::size_t no_piece = std::numeric_limits<std::size_t>::max();

// A finished node's JSON: texts, each followed by the JSON of a finished
// child (a rope's index) or by nothing; `size` counts the whole.
struct RopePiece {
  std::string text;
  std::size_t child = no_piece;
};
struct Rope {
  std::vector<RopePiece> pieces;
  std::uint64_t size = 0;
};
struct JsonField {
  std::string name;
  std::size_t rope;
};

class JsonWriter {
 public:
  explicit JsonWriter(const Adapter& source) : source_(source) {}

  std::size_t leaf(std::string json) {
    Rope rope;
    rope.size = json.size();
    written_ += json.size();
    rope.pieces.push_back(RopePiece{std::move(json)});
    ropes_.push_back(std::move(rope));
    return ropes_.size() - 1;
  }

  std::size_t finish(FieldFrame<JsonField>& frame) {
    std::vector<JsonField>& fields = frame.fields;
    for (Field& property : kept_properties(source_.properties(frame.node), labels_of(fields)))
      fields.push_back(JsonField{std::move(property.name), leaf(value_to_json(property.value))});
    if (fields.empty()) {
      const std::optional<Value> text = source_.default_value(frame.node);
      return leaf(text ? value_to_json(*text) : std::string("null"));
    }
    const bool list = order_as_list(fields);
    Rope rope;
    rope.pieces.reserve(fields.size() + 1);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      std::string text = i == 0 ? std::string(list ? "[" : "{") : std::string(", ");
      if (!list) append_json_member_name(fields[i].name, text);
      rope.size += text.size() + ropes_[fields[i].rope].size;
      written_ += text.size();
      rope.pieces.push_back(RopePiece{std::move(text), fields[i].rope});
    }
    rope.pieces.push_back(RopePiece{list ? "]" : "}"});
    rope.size += 1;
    written_ += 1;
    ropes_.push_back(std::move(rope));
    return ropes_.size() - 1;
  }

  std::uint64_t written() const { return written_; }

  // The rope's text, each piece copied once.
  std::string joined(std::size_t root) const {
    std::string out;
    out.reserve(static_cast<std::size_t>(ropes_[root].size));
    std::vector<std::pair<std::size_t, std::size_t>> stack{{root, 0}};
    while (!stack.empty()) {
      auto& [rope, at] = stack.back();
      if (at == ropes_[rope].pieces.size()) {
        stack.pop_back();
        continue;
      }
      const RopePiece& piece = ropes_[rope].pieces[at++];
      out += piece.text;
      if (piece.child != no_piece) stack.emplace_back(piece.child, 0);
    }
    return out;
  }

 private:
  const Adapter& source_;
  std::vector<Rope> ropes_;
  std::uint64_t written_ = 0;
};

std::string walk_json(const Adapter& source, NodeId start) {
  WalkGuard guard(start, true);
  JsonWriter writer(source);
  // Every piece ends up in the result once, so what is written so far counts.
  const std::optional<std::size_t> rope = walk_fields<JsonField>(
      source, start, guard, [&](FieldFrame<JsonField>& frame) { return writer.finish(frame); },
      [&] { return guard.within_output(writer.written()); });
  return rope ? writer.joined(*rope) : std::string();
}

// ---------------------------------------------------------------- the markup walk

struct MarkupFrame {
  NodeId node;
  bool open;
  std::string element;
  std::vector<NodeId> children;
  std::vector<std::optional<std::string>> labels;
  std::size_t next = 0;
};

MarkupFrame open_markup_frame(const Adapter& source, NodeId node, bool open, std::string element,
                              std::string& out) {
  MarkupFrame frame{node, open, std::move(element)};
  if (open) {
    frame.children = source.children(node);
    frame.labels.reserve(frame.children.size());
    for (NodeId child : frame.children) frame.labels.push_back(source.name(child));
  }
  out += '<';
  out += frame.element;
  out += '>';
  return frame;
}

void finish_markup(const Adapter& source, const MarkupFrame& frame, std::string& out) {
  Fields kept = source.properties(frame.node);
  drop_child_named_properties(kept, frame.labels);
  if (!frame.children.empty() || !kept.empty()) {
    for (const Field& property : kept) out += render_value_as_xml(property.value, xml_element_name(property.name));
  } else if (const std::optional<Value> text = source.default_value(frame.node)) {
    out += escape_html_text(display_text(*text));
  }
  out += "</";
  out += frame.element;
  out += '>';
}

std::string walk_markup(const Adapter& source, NodeId start, std::string_view element_name) {
  WalkGuard guard(start, true);
  std::string out;
  std::vector<MarkupFrame> stack;
  stack.push_back(open_markup_frame(source, start, true, std::string(element_name), out));
  for (;;) {
    MarkupFrame& top = stack.back();
    if (top.next < top.children.size()) {
      if (!guard.within_output(out.size())) return {};
      const std::size_t at = top.next++;
      const NodeId child = top.children[at];
      const Admission admission = guard.admit(child);
      if (admission == Admission::Stop) return {};
      std::string element = top.labels[at] ? xml_element_name(*top.labels[at]) : std::string("item");
      stack.push_back(open_markup_frame(source, child, admission == Admission::Open, std::move(element), out));
      continue;
    }
    finish_markup(source, top, out);
    if (top.open) guard.leave(top.node);
    stack.pop_back();
    if (!guard.within_output(out.size())) return {};
    if (stack.empty()) return out;
  }
}

NodeSerializers installed{&walk_json, &walk_value, &walk_markup};

}  // namespace node_walks
}  // namespace

std::string serialize_node_json(const Adapter& source, NodeId node) {
  return node_walks::installed.json(source, node);
}

Value serialize_node_value(const Adapter& source, NodeId node) { return node_walks::installed.value(source, node); }

std::string serialize_node_markup(const Adapter& source, NodeId node, std::string_view element_name) {
  return node_walks::installed.markup(source, node, element_name);
}

NodeSerializers replace_node_serializers(NodeSerializers writers) noexcept {
  const NodeSerializers previous = node_walks::installed;
  // A writer left out is the walk.
  node_walks::installed.json = writers.json != nullptr ? writers.json : &node_walks::walk_json;
  node_walks::installed.value = writers.value != nullptr ? writers.value : &node_walks::walk_value;
  node_walks::installed.markup = writers.markup != nullptr ? writers.markup : &node_walks::walk_markup;
  return previous;
}

std::uint64_t replace_node_walk_frame_limit(std::uint64_t limit) noexcept {
  return node_walks::frame_limit.exchange(limit, std::memory_order_relaxed);
}

}  // namespace nilvo
