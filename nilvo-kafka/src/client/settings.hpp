#pragma once

// What a Kafka client is built from: the bootstrap brokers, TLS, SASL, the
// retry policy, and the seams the tests turn (clock, random source, nonce,
// a request log).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace nilvo {

enum class KafkaSaslMechanism : std::uint8_t { Plain, ScramSha256, ScramSha512 };

struct KafkaSasl {
  KafkaSaslMechanism mechanism = KafkaSaslMechanism::ScramSha256;
  std::string user;
  std::string password;
};

// A TLS client set-up: the built-in roots (and, in the tests only, one more CA).
class KafkaTls {
 public:
  ~KafkaTls();
  KafkaTls(const KafkaTls&) = delete;
  KafkaTls& operator=(const KafkaTls&) = delete;
  SSL_CTX* context() const noexcept { return ctx_; }

 private:
  explicit KafkaTls(SSL_CTX* ctx) : ctx_(ctx) {}
  friend std::shared_ptr<const KafkaTls> make_kafka_tls(const std::string&);
  SSL_CTX* ctx_;
};

// TLS 1.2 and 1.3, certificates checked against the built-in public roots and
// the broker's host name; none when OpenSSL fails to set it up.
std::shared_ptr<const KafkaTls> kafka_tls();
// The number of built-in root certificates.
std::size_t kafka_builtin_root_count();

struct KafkaRetryPolicy {
  double initial_delay_seconds = 0.1;
  double max_delay_seconds = 500.0;
  double base = 3.0;
  double deadline_seconds = 30.0;
};

// Replaceable for the tests: waiting, the clock, the uniform draw in [0, 1), the SCRAM
// client nonce, and an observer told of each request (API key, broker).
struct KafkaClientHooks {
  std::function<void(double seconds)> sleep;
  // Seconds on a clock that only goes forward (the retry deadline's).
  std::function<double()> now;
  std::function<double()> uniform;
  std::function<std::string()> nonce;
  std::function<void(std::int16_t api_key, const std::string& broker)> on_request;
};

struct KafkaClientSettings {
  std::vector<std::string> brokers;
  std::optional<std::string> client_id;
  std::uint32_t max_response_bytes = 104857600;
  std::shared_ptr<const KafkaTls> tls;
  std::optional<KafkaSasl> sasl;
  KafkaRetryPolicy retry;
  // Each connect attempt (TCP, TLS and SASL together) and each request.
  std::chrono::milliseconds connect_timeout{10000};
  std::chrono::milliseconds request_timeout{30000};
  std::shared_ptr<const KafkaClientHooks> hooks;
};

// The settings for display: brokers, TLS on or off, the SASL mechanism and
// user; never the password.
std::string describe_settings(const KafkaClientSettings& settings);

}  // namespace nilvo
