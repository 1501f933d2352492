/*
 * Splits a target at its first "?" and then the part before it at the first "/", giving project,
 * database and account. Where either mark is missing, find gives npos and substr takes the whole
 * remainder, so both cuts need no branch.
 */
#include "nilvo-datastore/src/target/target.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

std::expected<DatastoreTarget, DatastoreError> parse_datastore_target(std::string_view target) {
  constexpr std::string_view prefix = "datastore://";
  if (!target.starts_with(prefix)) return std::unexpected(DatastoreError::target(std::string(target)));
  const std::string_view rest = target.substr(prefix.size());
  const std::size_t question = rest.find('?');
  const std::string_view path = rest.substr(0, question);
  const std::size_t slash = path.find('/');
  DatastoreTarget parsed;
  parsed.project = std::string(path.substr(0, slash));
  if (slash != std::string_view::npos) parsed.database = std::string(path.substr(slash + 1));
  if (parsed.project.empty()) return std::unexpected(DatastoreError::target(std::string(target)));
  // With "account=&account=z" the account is an empty text, not an absent one.
  if (question != std::string_view::npos)
    if (auto account = target_option(rest.substr(question + 1), "account")) parsed.account = std::string(*account);
  return parsed;
}

}  // namespace nilvo
