#pragma once

// The retry schedule: the first wait is the initial delay; each failure draws
// the next delay uniformly in [initial, current × base), capped at the
// longest, and adds it to a running total; once the total reaches the
// deadline, or the time since the operation began does (its attempts
// included: a silent broker makes each attempt last a request time-out), the
// request fails for good.

#include "nilvo-kafka/src/client/errors.hpp"
#include "nilvo-kafka/src/client/settings.hpp"

#include <functional>

namespace nilvo {

class KafkaRetrySchedule {
 public:
  KafkaRetrySchedule(const KafkaRetryPolicy& policy, const KafkaClientHooks* hooks)
      : policy_(policy), hooks_(hooks), current_(policy.initial_delay_seconds), began_(clock()) {}

  // After a failure worth retrying: waits and answers true, or answers false
  // once the deadline is reached.
  bool wait_after_failure();
  double total_seconds() const noexcept { return total_; }

 private:
  KafkaRetryPolicy policy_;
  const KafkaClientHooks* hooks_;
  double clock() const;
  double current_;
  double total_ = 0;
  double began_;
};

// Waits `seconds` with the hooks' sleep, else for real.
void kafka_sleep(const KafkaClientHooks* hooks, double seconds);

// Whether a failure is worth another attempt: a failed or broken connection,
// or the broker codes LeaderNotAvailable, NotLeaderOrFollower,
// InvalidReplicationFactor and OffsetNotAvailable (UnknownTopicOrPartition
// only when asked).
bool kafka_retriable(const KafkaClientError& error, bool retry_unknown_topic = false);

// Runs `attempt` until it succeeds, fails in a way not worth retrying, or the
// schedule's deadline passes ("All retries failed: Retry exceeded deadline. Source: …").
template <typename T>
KafkaResult<T> kafka_with_retries(const KafkaRetryPolicy& policy, const KafkaClientHooks* hooks,
                                  const std::function<KafkaResult<T>()>& attempt, bool retry_unknown_topic = false) {
  KafkaRetrySchedule schedule(policy, hooks);
  while (true) {
    auto result = attempt();
    if (result || !kafka_retriable(result.error(), retry_unknown_topic)) return result;
    if (!schedule.wait_after_failure()) return std::unexpected(KafkaClientError::retries_exceeded(result.error()));
  }
}

}  // namespace nilvo
