/*
 * Splits a target into project, database and optional account by position alone; a missing prefix
 * or slash gives a Target error.
 */
#include "nilvo-firestore/src/target/target.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

std::expected<FirestoreTarget, FirestoreError> parse_firestore_target(std::string_view target) {
  constexpr std::string_view prefix = "firestore://";
  if (!target.starts_with(prefix)) return std::unexpected(FirestoreError::target(std::string(target)));
  const std::string_view rest = target.substr(prefix.size());
  const std::size_t question = rest.find('?');
  const std::string_view path = rest.substr(0, question);
  // Searched only before the "?", so a slash in the options does not count. "p/d/e" gives project
  // "p" and database "d/e".
  const std::size_t slash = path.find('/');
  if (slash == std::string_view::npos) return std::unexpected(FirestoreError::target(std::string(target)));
  FirestoreTarget parsed;
  parsed.project = std::string(path.substr(0, slash));
  parsed.database = std::string(path.substr(slash + 1));
  if (question != std::string_view::npos)
    if (auto account = target_option(rest.substr(question + 1), "account")) parsed.account = std::string(*account);
  return parsed;
}

}  // namespace nilvo
