#pragma once

// The Firebase target "firebase://HOST/BASE/PATH[?QUERY]": the location (its
// trailing "/" removed) behind the scheme of every request, and the query
// text the user gives (credentials such as auth= among it), sent verbatim
// after "shallow=true&" with every request and shown nowhere. With
// FIREBASE_DATABASE_EMULATOR_HOST set, requests go to that loopback emulator
// instead, "ns={first label of HOST}&" in front of the query.

#include "nilvo-firebase/src/error/error.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace nilvo {

inline constexpr std::string_view firebase_default_scheme = "https://";

// The scheme requests are sent with. For tests, which reach a loopback
// server over "http://": process-wide and not guarded.
std::string firebase_scheme();
std::string replace_firebase_scheme(std::string scheme);

struct FirebaseTarget {
  std::string base_url;  // the scheme, then the location
  std::string query;     // after the first "?", verbatim; empty without one
};

std::expected<FirebaseTarget, FirebaseError> parse_firebase_target(std::string_view target);

// The target as messages show it: its text up to the first "?", then "?…"
// when a query followed, user information hidden.
std::string shown_firebase_target(std::string_view target);

}  // namespace nilvo
