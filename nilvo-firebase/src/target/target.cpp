#include "nilvo-firebase/src/target/target.hpp"

#include "nilvo-base/src/target/target.hpp"

#include <utility>

namespace nilvo {

namespace {

std::string& scheme_setting() {
  static std::string scheme(firebase_default_scheme);
  return scheme;
}

}  // namespace

std::string firebase_scheme() { return scheme_setting(); }

std::string replace_firebase_scheme(std::string scheme) { return std::exchange(scheme_setting(), std::move(scheme)); }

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
  parsed.base_url = firebase_scheme() + std::string(location);
  if (question != std::string_view::npos) parsed.query = std::string(rest.substr(question + 1));
  return parsed;
}

}  // namespace nilvo
