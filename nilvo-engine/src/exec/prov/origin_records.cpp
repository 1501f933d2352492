#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/prov/provenance.hpp"

namespace nilvo {

Value origin_step_records(const NodeSample& sample) {
  List records;
  records.reserve(sample.refs().size());
  for (const NodeRef& ref : sample.refs()) records.push_back(make_step_record(ref.node, ref.ordinal));
  return list_value(std::move(records));
}

}  // namespace nilvo
