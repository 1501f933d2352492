#include "nilvo-kafka/src/target/target.hpp"

#include "nilvo-base/src/target/target.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"

#include <charconv>

namespace nilvo {

namespace {

std::vector<std::string> split_all(std::string_view text, char at) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t next = text.find(at, start);
    out.emplace_back(text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start));
    if (next == std::string_view::npos) return out;
    start = next + 1;
  }
}

}  // namespace

std::string decode_userinfo(std::string_view text) { return decode_target_part(text, false); }

std::expected<std::optional<KafkaBound>, std::string> parse_window_bound(std::string_view query, std::string_view key) {
  const auto value = target_option(query, key);
  if (!value) return std::optional<KafkaBound>{};
  if (auto instant = parse_instant(*value)) return std::optional<KafkaBound>(KafkaBound{instant->seconds, instant->nanos});
  std::string_view digits = *value;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::int64_t ms = 0;
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
  const bool whole = !digits.empty() && digits.front() != '+' && parsed.ec == std::errc() &&
                     parsed.ptr == digits.data() + digits.size() && !(digits.front() == '-' && value->front() == '+');
  if (!whole) return std::unexpected(std::string(key) + "=" + std::string(*value) + ": not an instant or epoch millis");
  // Floor division without overflow at the lowest value: the quotient
  // truncates toward zero, and a negative remainder moves it one down.
  std::int64_t seconds = ms / 1000;
  std::int64_t rest = ms % 1000;
  if (rest < 0) {
    rest += 1000;
    seconds -= 1;
  }
  return std::optional<KafkaBound>(KafkaBound{seconds, static_cast<std::uint32_t>(rest) * 1000000u});
}

std::expected<KafkaTarget, KafkaError> parse_kafka_target(std::string_view target) {
  const auto refuse = [&] { return std::unexpected(KafkaError::target(std::string(target))); };
  std::string_view rest;
  if (target.size() >= 8 && target.starts_with("kafka://")) rest = target.substr(8);
  else if (target.starts_with("kafka:")) rest = target.substr(6);
  else return refuse();
  std::string_view authority = rest;
  std::string_view query;
  bool has_query = false;
  if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
    authority = rest.substr(0, q);
    query = rest.substr(q + 1);
    has_query = true;
  }
  while (authority.ends_with('/')) authority.remove_suffix(1);
  KafkaTarget out;
  const UserInformationSplit split = split_user_information(authority);
  const std::string_view hosts = split.rest;
  std::optional<std::pair<std::string, std::string>> credentials;
  if (const auto& info = split.user_information; info && info->password)
    credentials.emplace(decode_userinfo(info->user), decode_userinfo(*info->password));
  if (hosts.empty()) return refuse();
  const auto bound_failed = [&](std::string why) {
    return std::unexpected(KafkaError::target(std::move(why)));
  };
  if (has_query) {
    auto from = parse_window_bound(query, "from");
    if (!from) return bound_failed(std::move(from.error()));
    auto until = parse_window_bound(query, "until");
    if (!until) return bound_failed(std::move(until.error()));
    out.from = *from;
    out.until = *until;
    if (auto topics = target_option(query, "topics")) out.topics = split_all(*topics, ',');
    if (auto internal = target_option(query, "internal")) out.internal = *internal != "0";
    if (auto tls = target_option(query, "tls")) out.tls = *tls != "0";
  }
  out.brokers = split_all(hosts, ',');
  if (credentials) {
    KafkaSasl sasl;
    const auto mechanism = has_query ? target_option(query, "sasl") : std::nullopt;
    if (!mechanism || *mechanism == "scram-sha-256") sasl.mechanism = KafkaSaslMechanism::ScramSha256;
    else if (*mechanism == "scram-sha-512") sasl.mechanism = KafkaSaslMechanism::ScramSha512;
    else if (*mechanism == "plain") sasl.mechanism = KafkaSaslMechanism::Plain;
    else return bound_failed("sasl=" + std::string(*mechanism) + ": expected scram-sha-256, scram-sha-512, or plain");
    sasl.user = std::move(credentials->first);
    sasl.password = std::move(credentials->second);
    out.sasl = std::move(sasl);
  }
  return out;
}

}  // namespace nilvo
