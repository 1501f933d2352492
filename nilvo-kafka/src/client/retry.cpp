#include "nilvo-kafka/src/client/retry.hpp"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

namespace nilvo {

void kafka_sleep(const KafkaClientHooks* hooks, double seconds) {
  if (seconds <= 0) return;
  if (hooks != nullptr && hooks->sleep) return hooks->sleep(seconds);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double KafkaRetrySchedule::clock() const {
  if (hooks_ != nullptr && hooks_->now) return hooks_->now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool KafkaRetrySchedule::wait_after_failure() {
  double draw = 0;
  if (hooks_ != nullptr && hooks_->uniform) {
    draw = hooks_->uniform();
  } else {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    draw = std::uniform_real_distribution<double>(0.0, 1.0)(engine);
  }
  const double low = policy_.initial_delay_seconds;
  const double high = std::max(low, current_ * policy_.base);
  const double next = std::min(low + draw * (high - low), policy_.max_delay_seconds);
  total_ += next;
  if (total_ >= policy_.deadline_seconds || clock() - began_ >= policy_.deadline_seconds) return false;
  kafka_sleep(hooks_, current_);
  current_ = next;
  return true;
}

bool kafka_retriable(const KafkaClientError& error, bool retry_unknown_topic) {
  if (error.kind() != KafkaClientError::Kind::Server) return error.retriable();
  switch (error.code()) {
    case kafka_code::leader_not_available:
    case kafka_code::not_leader_or_follower:
    case kafka_code::invalid_replication_factor:
    case kafka_code::offset_not_available: return true;
    case kafka_code::unknown_topic_or_partition: return retry_unknown_topic;
    default: return false;
  }
}

}  // namespace nilvo
