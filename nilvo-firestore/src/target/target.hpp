#pragma once

// The Firestore target "firestore://PROJECT/DATABASE[?account=EMAIL]": the
// project before the first "/", the database all the rest (further "/"
// included), neither decoded nor checked; the first "account=" piece of the
// options picks the gcloud account, verbatim.

#include "nilvo-firestore/src/error/error.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

struct FirestoreTarget {
  std::string project;
  std::string database;
  std::optional<std::string> account;
};

std::expected<FirestoreTarget, FirestoreError> parse_firestore_target(std::string_view target);

}  // namespace nilvo
