/*
 * Builds the two Kafka errors from a table whose rows stand in the order of KafkaError::Variant,
 * so change both together. A target goes through redact_target before it enters the message.
 */
#include "nilvo-kafka/src/error/error.hpp"

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

namespace {

constexpr VariantRow kafka_variants[] = {
    {"Api", "kafka: {}"},
    {"Target", "kafka target: {} (expected kafka://HOST:PORT[,HOST:PORT…][?topics=…&from=…&until=…])"},
};

}  // namespace

KafkaError KafkaError::api(std::string message) {
  return {kafka_variants, Variant::Api, text_field(std::move(message))};
}
KafkaError KafkaError::target(std::string target) {
  return {kafka_variants, Variant::Target, text_field(redact_target(target))};
}

}  // namespace nilvo
