#pragma once

// One element of gcloud's JSON array as a Cloud Logging entry: members read
// by exact name, a missing or mistyped one left absent (or at its default),
// an element without a readable "timestamp" left out. The payload is
// "jsonPayload", else "protoPayload", whatever its JSON type.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-logs/src/values/values.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

using GclLabels = std::vector<std::pair<std::string, std::string>>;

struct GclEntry {
  Instant timestamp;
  std::string severity = "DEFAULT";
  std::string log_name;
  std::string log_id;
  std::optional<std::string> trace;
  std::optional<LogValue> payload;
  std::int64_t severity_rank = 0;
  std::optional<Instant> received;
  std::optional<std::string> span_id;
  std::optional<std::string> insert_id;
  std::optional<std::string> text_payload;
  GclLabels labels;
  std::optional<std::string> resource_type;
  GclLabels resource_labels;
  LogValue http_request;  // an object; no members when absent
};

// DEBUG 100, INFO 200 … EMERGENCY 800; every other word 0.
std::int64_t severity_rank(std::string_view severity) noexcept;

std::optional<GclEntry> convert_entry(const Document& element, std::string_view project);

}  // namespace nilvo
