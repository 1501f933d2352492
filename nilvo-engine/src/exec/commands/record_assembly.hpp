#pragma once

// A record made from named results: its fields in input order and one node set
// whose parts are the results' node sets, by name.

#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/operand/record_fields.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <vector>

namespace nilvo {

struct RecordAssembly {
  Fields fields;
  NodeSet nodes;
};

// Never fails; repeated names stay separate fields, in input order.
RecordAssembly command_value_stage(std::vector<RecordField> items);

}  // namespace nilvo
