#pragma once

// The Datastore target "datastore://PROJECT[/DATABASE][?account=EMAIL]": the
// project before the first "/" (never empty), the database all the rest
// (empty: the default database), neither decoded; the first "account=" piece
// of the options picks the gcloud account, verbatim.

#include "nilvo-datastore/src/error/error.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

struct DatastoreTarget {
  std::string project;
  std::string database;
  std::optional<std::string> account;
};

std::expected<DatastoreTarget, DatastoreError> parse_datastore_target(std::string_view target);

}  // namespace nilvo
