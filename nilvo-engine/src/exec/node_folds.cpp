/*
 * Turns node data into what commands consume: one node set per spread element, one record per
 * capsa, one markup string per node list, each in input order and with no state kept between
 * calls.
 */
#include "nilvo-engine/src/exec/node_folds.hpp"

#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/text/text.hpp"

#include <optional>
#include <utility>

namespace nilvo {

std::vector<NodeSet> spread_node_parts(const NodeSet& nodes, std::size_t count, bool topic_is_list) {
  std::vector<NodeSet> parts;
  parts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    parts.push_back(topic_is_list ? part_at_position(nodes, i) : nodes);
  }
  return parts;
}

Fields node_property_record(const Adapter& source, const Capsa& capsa, std::span<const std::string> names) {
  Fields fields;
  fields.reserve(names.size());
  for (const std::string& name : names) {
    std::optional<Value> value = source.property(capsa.anchor, name);
    // A property the source lacks still yields a field, so the record has exactly one field per
    // requested name.
    fields.push_back(Field{name, value ? std::move(*value) : Value()});
  }
  return fields;
}

std::string concat_node_markup(const Adapter& source, std::span<const NodeId> nodes, const MarkupWriter& write) {
  std::string out;
  for (NodeId node : nodes) {
    const std::optional<std::string> label = source.name(node);
    // The view points into `label`, which must stay alive until the write is done.
    const std::string_view element = label && is_xml_element_name(*label) ? std::string_view(*label) : "item";
    write(source, node, element, out);
  }
  return out;
}

}  // namespace nilvo
