/*
 * Opens a source in one pass: the target text is parsed, gcloud runs once, each array element
 * becomes an entry, and the tree is built. The first step that fails ends the open with its own
 * error.
 */
#include "nilvo-gcplogs/src/adapter/adapter.hpp"

#include "nilvo-gcplogs/src/command/command.hpp"
#include "nilvo-gcplogs/src/target/target.hpp"

namespace nilvo {

std::expected<std::shared_ptr<const GclAdapter>, GcplogsError> GclAdapter::open(std::string_view target) {
  auto parsed = parse_gcl_target(target);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto output = run_gcloud(gcloud_program(), gcloud_arguments(*parsed));
  if (!output) return std::unexpected(std::move(output.error()));
  std::vector<GclEntry> entries;
  // An upper bound, since elements that convert_entry rejects are skipped without an error.
  entries.reserve(output->as_array().size());
  for (const Document& element : output->as_array())
    if (auto entry = convert_entry(element, parsed->project)) entries.push_back(std::move(*entry));
  *output = Document();  // the tool's document is dropped once converted
  return build_tree(std::move(parsed->project), std::move(entries), parsed->descending);
}

}  // namespace nilvo
