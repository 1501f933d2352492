#pragma once

// One broker connection: TCP, TLS when set, ApiVersions, SASL when set, then
// one request at a time with the response read into one buffer sized from
// its checked frame length.

#include "nilvo-kafka/src/client/errors.hpp"
#include "nilvo-kafka/src/client/settings.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

typedef struct ssl_st SSL;

namespace nilvo {

namespace kafka_api {
inline constexpr std::int16_t fetch = 1;
inline constexpr std::int16_t list_offsets = 2;
inline constexpr std::int16_t metadata = 3;
inline constexpr std::int16_t sasl_handshake = 17;
inline constexpr std::int16_t api_versions = 18;
inline constexpr std::int16_t sasl_authenticate = 36;
}  // namespace kafka_api

// The API's name for messages ("Metadata").
std::string_view kafka_api_name(std::int16_t api_key);

class KafkaConnection {
 public:
  ~KafkaConnection();
  KafkaConnection(const KafkaConnection&) = delete;
  KafkaConnection& operator=(const KafkaConnection&) = delete;

  // Connects to "HOST:PORT"; failures are connection errors, the SASL ones
  // "Sasl handshake failed: …".
  static KafkaResult<std::unique_ptr<KafkaConnection>> open(const std::string& broker,
                                                            const KafkaClientSettings& settings);

  // Sends the request and answers its response body (after the correlation
  // id). A failure leaves the connection broken.
  KafkaResult<std::string> request(std::int16_t api_key, std::int16_t version, std::string_view body);
  // Fails with "Cannot find matching version for: …" unless the broker
  // accepts `version` of the API.
  KafkaResult<void> require_version(std::int16_t api_key, std::int16_t version) const;

  bool broken() const noexcept { return broken_; }
  const std::string& broker() const noexcept { return broker_; }

 private:
  KafkaConnection() = default;
  KafkaResult<void> read_versions();
  KafkaResult<void> authenticate();
  std::string write_all(std::string_view bytes);
  std::string read_exact(char* out, std::size_t n);
  std::string wait(short events);

  const KafkaClientSettings* settings_ = nullptr;
  std::string broker_;
  std::string host_;
  int fd_ = -1;
  SSL* ssl_ = nullptr;
  bool broken_ = false;
  std::int32_t correlation_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  // The accepted version range per API key below 128; min > max when not offered.
  std::array<std::pair<std::int16_t, std::int16_t>, 128> versions_{};
};

}  // namespace nilvo
