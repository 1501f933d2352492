#pragma once

// What the Google sources share: the bearer token every request of a mount
// carries, the one form of their REST requests, and the one rule by which
// their services' decimal texts become 64-bit integers.
// Invariants: the token is never part of a failure text; `gcloud` runs
// without a shell, its account one positional argument.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/source/http/http.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// NILVO_GCP_TOKEN trimmed, when it is set, UTF-8 and not blank; else the
// trimmed standard output of `{program} auth print-access-token [ACCOUNT]`,
// the program NILVO_GCLOUD names or "gcloud" on the search path. Fails with
// "running {program}: {system text}", "gcloud auth print-access-token
// failed: {its standard error, trimmed}", or before anything starts for an
// account beginning with "-", which the tool would read as an option. An
// empty output is an empty token: the service's refusal says the rest.
std::expected<std::string, std::string> google_access_token(std::optional<std::string_view> account);

// The base address "http://HOST:PORT" of the local emulator the environment
// variable names ("HOST:PORT", as the official emulators set it); none when
// it is unset or empty. The emulators speak plain HTTP, so only a loopback
// host is taken: anything else fails with "{variable}={value}: must be
// HOST:PORT of a loopback host". A source on an emulator reads no token and
// sends `google_emulator_token`.
std::expected<std::optional<std::string>, std::string> google_emulator_base(std::string_view variable);

// What the emulators take as the administrator's bearer token: no credential.
inline constexpr std::string_view google_emulator_token = "owner";

// Where a source's requests go and the token they carry.
struct GoogleAccess {
  std::string token;
  std::string api_base;  // an emulator's base address; empty: the service's own
};

// The emulator the variable names with `google_emulator_token`, else the
// service with `google_access_token(account)`; the failure of either.
std::expected<GoogleAccess, std::string> google_access(std::string_view emulator_variable,
                                                       std::optional<std::string_view> account);

// The kind word of a plain value in the Google sources' trees: "boolean",
// "number" (integers and floats), "string", else "null".
std::string_view google_value_trait(const Value& value) noexcept;

// An optional "+" or "-", then one or more ASCII digits and nothing else,
// within the signed 64-bit range; none otherwise.
std::optional<std::int64_t> parse_google_integer(std::string_view text) noexcept;

// Each "/"-separated part of the text percent-encoded as one path segment
// ("." and ".." included), the "/" between them kept.
std::string google_path_segments(std::string_view text);

// The "x-goog-request-params" value: "project_id={}&database_id={}", both as
// path segments, so no byte of theirs can end the header or add a parameter.
std::string google_request_params(std::string_view project, std::string_view database);

// One request to a Google REST service through the thread's shared client,
// with "Authorization: Bearer {token}" and "x-goog-request-params"; a body
// goes as JSON. The answer read whole as one JSON document, or the failure:
// "{url}: status code {n}", "{url}: {transport text}" (the URL without its
// query), or "decoding response: Failed to read JSON: {reason}". The token
// is in no failure. `body_bytes`, when given, gets the answer's size.
std::expected<Document, std::string> google_json_request(WebMethod method, const std::string& url,
                                                         const std::string& token, const std::string& request_params,
                                                         std::optional<std::string_view> body,
                                                         std::uint64_t* body_bytes = nullptr);

}  // namespace nilvo
