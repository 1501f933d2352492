#include "nilvo-firebase/src/target/target.hpp"

#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-engine/src/source/google/google.hpp"

#include <utility>

namespace nilvo {

namespace {

// A function-local static is set up on first use, so it is ready even for callers that run during
// static initialisation.
std::string& scheme_setting() {
  static std::string scheme(firebase_default_scheme);
  return scheme;
}

}  // namespace

std::string firebase_scheme() { return scheme_setting(); }

// Returns the previous scheme so that the caller can put it back.
std::string replace_firebase_scheme(std::string scheme) { return std::exchange(scheme_setting(), std::move(scheme)); }

// Replaces the whole query with an ellipsis, since it may carry credentials, and redacts the rest.
std::string shown_firebase_target(std::string_view target) {
  const std::size_t question = target.find('?');
  std::string shown = redact_target(target.substr(0, question));
  if (question != std::string_view::npos) shown += "?\u2026";
  return shown;
}

std::expected<FirebaseTarget, FirebaseError> parse_firebase_target(std::string_view target) {
  constexpr std::string_view prefix = "firebase://";
  if (!target.starts_with(prefix)) return std::unexpected(FirebaseError::target(shown_firebase_target(target)));
  const std::string_view rest = target.substr(prefix.size());
  const std::size_t question = rest.find('?');
  std::string_view location = rest.substr(0, question);
  if (location.empty()) return std::unexpected(FirebaseError::target(shown_firebase_target(target)));
  while (!location.empty() && location.back() == '/') location.remove_suffix(1);
  FirebaseTarget parsed;
  if (question != std::string_view::npos) parsed.query = std::string(rest.substr(question + 1));
  // Three outcomes: a failed lookup ends the parse, an empty result means the real service, and a
  // value is the emulator's base URL.
  auto emulator = google_emulator_base("FIREBASE_DATABASE_EMULATOR_HOST");
  if (!emulator) return std::unexpected(FirebaseError::api(std::move(emulator.error())));
  if (!*emulator) {
    parsed.base_url = firebase_scheme() + std::string(location);
    return parsed;
  }
  // The emulator serves every database under one address and tells them
  // apart by "ns", the first label of the database's host.
  const std::string_view host = location.substr(0, location.find('/'));
  // For "demo.example:9000/a/b?x=1" the name is "demo", the base becomes the emulator's address
  // plus "/a/b", and the query becomes "ns=demo&x=1".
  const std::string_view name = host.substr(0, host.find_first_of(".:"));
  parsed.base_url = **emulator + std::string(location.substr(host.size()));
  std::string query = "ns=" + percent_encode_component(name);
  if (!parsed.query.empty()) query += "&" + parsed.query;
  parsed.query = std::move(query);
  return parsed;
}

}  // namespace nilvo
