#include "nilvo-engine/src/exec/serialize/serialize.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <string>
#include <string_view>

namespace nilvo {

namespace {

// The subtree walks come later; until then a node asked for refuses the run.
std::string unbuilt_json(const Adapter&, NodeId) {
  record_source_error("not yet supported: serialize_node_json");
  return {};
}

Value unbuilt_value(const Adapter&, NodeId) {
  record_source_error("not yet supported: serialize_node_value");
  return Value();
}

std::string unbuilt_markup(const Adapter&, NodeId, std::string_view) {
  record_source_error("not yet supported: serialize_node_markup");
  return {};
}

NodeSerializers installed{&unbuilt_json, &unbuilt_value, &unbuilt_markup};

}  // namespace

std::string serialize_node_json(const Adapter& source, NodeId node) { return installed.json(source, node); }

Value serialize_node_value(const Adapter& source, NodeId node) { return installed.value(source, node); }

std::string serialize_node_markup(const Adapter& source, NodeId node, std::string_view element_name) {
  return installed.markup(source, node, element_name);
}

NodeSerializers replace_node_serializers(NodeSerializers writers) noexcept {
  const NodeSerializers previous = installed;
  // A writer left out is the unbuilt one.
  installed.json = writers.json != nullptr ? writers.json : &unbuilt_json;
  installed.value = writers.value != nullptr ? writers.value : &unbuilt_value;
  installed.markup = writers.markup != nullptr ? writers.markup : &unbuilt_markup;
  return previous;
}

}  // namespace nilvo
