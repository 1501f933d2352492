#include "nilvo-engine/src/exec/commands/value_records.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <bit>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

namespace nilvo {

namespace {

// A Record stands for the value of its first "id" field, which may be a Record
// again; the chain is followed in a loop. Null when the chain ends in a record
// without one.
const Value* through_records(const Value* value) {
  while (value != nullptr && value->is(ValueTag::Record)) {
    const Value* next = nullptr;
    for (const Field& field : value->as_record()) {
      if (field.name == "id") {
        next = &field.value;
        break;
      }
    }
    value = next;
  }
  return value;
}

// Where the instant came from, as the source record spells it.
Value instant_from_word(std::uint8_t from) {
  switch (from) {
    case 0:
      return Value::text("node");
    case 1:
      return Value::text("source");
    case 2:
      return Value::text("access");
    default:
      return Value::null();
  }
}

}  // namespace

void node_ids_of_value(const Value& value, std::vector<NodeId>& out) {
  // One frame per open List: the list and the next element to look at, so a
  // wide list costs one frame and a deep one a frame per level, on the heap.
  struct Open {
    const List* items;
    std::size_t next;
  };
  std::vector<Open> open;
  const Value* current = &value;
  for (;;) {
    current = through_records(current);
    if (current != nullptr) {
      if (current->is(ValueTag::Integer)) {
        out.push_back(std::bit_cast<NodeId>(current->as_int()));
      } else if (current->is(ValueTag::List) && current->list_handle() != nullptr) {
        open.push_back(Open{&current->as_list(), 0});
      }
    }
    current = nullptr;
    while (!open.empty() && current == nullptr) {
      Open& top = open.back();
      if (top.next < top.items->size()) {
        current = &(*top.items)[top.next++];
      } else {
        open.pop_back();
      }
    }
    if (current == nullptr) return;
  }
}

std::vector<NodeId> distinct_nodes(std::vector<NodeId> ids) {
  // Short lists are compared pairwise: no set to allocate.
  constexpr std::size_t scan_limit = 16;
  std::size_t write = 0;
  if (ids.size() <= scan_limit) {
    for (std::size_t read = 0; read < ids.size(); ++read) {
      bool seen = false;
      for (std::size_t i = 0; i < write; ++i) {
        if (ids[i] == ids[read]) {
          seen = true;
          break;
        }
      }
      if (!seen) ids[write++] = ids[read];
    }
  } else {
    std::unordered_set<NodeId, KeyedWordHash> seen;
    for (std::size_t read = 0; read < ids.size(); ++read) {
      if (seen.insert(ids[read]).second) ids[write++] = ids[read];
    }
  }
  ids.resize(write);
  return ids;
}

Value make_source_record(const OriginRecord& record) {
  Fields fields;
  fields.reserve(5);
  record_push_field(fields, "source", optional_text(record.source));
  record_push_field(fields, "path", optional_text(record.path));
  record_push_field(fields, "instant", record.instant ? Value::instant(*record.instant) : Value::null());
  record_push_field(fields, "instant-from", instant_from_word(record.instant_from));
  record_push_field(fields, "dpid", optional_text(record.dpid));
  return Value::record(std::move(fields));
}

Value make_step_record(NodeId node, std::uint32_t command) {
  Fields fields;
  fields.reserve(2);
  record_push_field(fields, "id", Value::integer(std::bit_cast<std::int64_t>(node)));
  record_push_field(fields, "command", Value::integer(command));
  return Value::record(std::move(fields));
}

Value collect_source_records(std::span<const OriginRecord> records) {
  List items;
  items.reserve(records.size());
  for (const OriginRecord& record : records) items.push_back(make_source_record(record));
  return list_value(std::move(items));
}

}  // namespace nilvo
