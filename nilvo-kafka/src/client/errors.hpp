#pragma once

// The Kafka client's error value: a kind, the inner text, and for a broker's
// error code the code with its name, message and what it answered.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace nilvo {

class KafkaClientError {
 public:
  enum class Kind : std::uint8_t { Connection, Request, InvalidResponse, Server, Retries, Timeout };

  // `retriable`: a broken or failed connection, worth another attempt.
  static KafkaClientError connection(std::string detail, bool retriable = true) {
    return {Kind::Connection, std::move(detail), retriable};
  }
  static KafkaClientError request(std::string detail, bool retriable = true) {
    return {Kind::Request, std::move(detail), retriable};
  }
  static KafkaClientError invalid_response(std::string detail) { return {Kind::InvalidResponse, std::move(detail)}; }
  static KafkaClientError timeout() { return {Kind::Timeout, {}, true}; }
  // "Retry exceeded deadline. Source: {last}".
  static KafkaClientError retries_exceeded(const KafkaClientError& last);
  // A broker's error code; `message` empty when the broker sent none.
  static KafkaClientError server(std::int16_t code, std::string message, std::string request, std::string response,
                                 bool is_virtual = false);

  Kind kind() const noexcept { return kind_; }
  // The broker's error code (0 unless the kind is Server).
  std::int16_t code() const noexcept { return code_; }
  const std::string& detail() const noexcept { return detail_; }
  std::string display() const;
  // A connection failure worth another attempt; broker codes are judged by
  // the retry schedule.
  bool retriable() const noexcept { return retriable_; }

 private:
  KafkaClientError(Kind kind, std::string detail, bool retriable = false)
      : kind_(kind), retriable_(retriable), detail_(std::move(detail)) {}

  Kind kind_;
  std::int16_t code_ = 0;
  bool retriable_ = false;
  bool virtual_ = false;
  std::string detail_;
  std::string message_;
  std::string request_;
  std::string response_;
};

// Binds `var` to the result of `expr`, or returns its error.
#define NILVO_KAFKA_TRY(var, expr) \
  auto var = (expr);               \
  if (!var) return std::unexpected(std::move(var.error()))

template <typename T>
using KafkaResult = std::expected<T, KafkaClientError>;

// The protocol's name of an error code in upper camel case ("UnknownTopicOrPartition"),
// or "Unknown({code})" for a code outside the table.
std::string kafka_error_name(std::int16_t code);

namespace kafka_code {
inline constexpr std::int16_t none = 0;
inline constexpr std::int16_t offset_out_of_range = 1;
inline constexpr std::int16_t unknown_topic_or_partition = 3;
inline constexpr std::int16_t leader_not_available = 5;
inline constexpr std::int16_t not_leader_or_follower = 6;
inline constexpr std::int16_t invalid_replication_factor = 38;
inline constexpr std::int16_t offset_not_available = 78;
}  // namespace kafka_code

}  // namespace nilvo
