/*
 * Makes KafkaError values by pairing a variant with its message pattern and one text field. Rows
 * follow the enum's order, and target text is redacted before being stored.
 */
#include "nilvo-kafka/src/error/kafka_error.hpp"

#include "nilvo/src/target/redact.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {"Api", "kafka: {}"},
    {"Target", "kafka target: {} (expected kafka://HOST:PORT[,HOST:PORT…][?topics=…&from=…&until=…])"},
};

using V = KafkaError::Variant;

}  // namespace

KafkaError KafkaError::api(std::string message) { return {variants, V::Api, text_field(std::move(message))}; }
KafkaError KafkaError::target(std::string target) { return {variants, V::Target, text_field(redact_target(target))}; }

}  // namespace nilvo
