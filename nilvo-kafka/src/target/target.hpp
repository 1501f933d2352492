#pragma once

// Kafka mount targets: "kafka://[USER:PASS@]HOST:PORT[,HOST:PORT…][/][?OPTIONS]"
// (also "kafka:" without the slashes), the options topics, from, until,
// internal, sasl and tls read as written (the first piece of each key), the
// credentials percent-decoded. Refusals are `Target` errors showing the target
// with its password hidden.

#include "nilvo-kafka/src/client/settings.hpp"
#include "nilvo-kafka/src/error/error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// A window bound: seconds since the epoch and nanoseconds, no offset.
struct KafkaBound {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;
  friend auto operator<=>(const KafkaBound&, const KafkaBound&) = default;
};

struct KafkaTarget {
  std::vector<std::string> brokers;
  std::optional<KafkaSasl> sasl;
  bool tls = false;
  std::optional<KafkaBound> from;
  std::optional<KafkaBound> until;
  // The wanted topic names, when `topics` is given.
  std::optional<std::vector<std::string>> topics;
  bool internal = false;
};

// User and password of a target, percent-decoded ("+" stays).
std::string decode_userinfo(std::string_view text);

// The option `key` of the query as an instant or epoch milliseconds; none
// when absent; "{key}={value}: not an instant or epoch millis" otherwise.
std::expected<std::optional<KafkaBound>, std::string> parse_window_bound(std::string_view query, std::string_view key);

std::expected<KafkaTarget, KafkaError> parse_kafka_target(std::string_view target);

}  // namespace nilvo
