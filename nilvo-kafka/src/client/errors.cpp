/*
 * Builds the client's error values and turns them into text. Numeric broker codes are mapped to
 * names through a table indexed by position, and the name becomes the detail of a server error,
 * while the number is kept beside it for code that must decide on it. Wrapping an error after
 * retries flattens it to its display text, so its kind and code do not survive.
 */
#include "nilvo-kafka/src/client/errors.hpp"

#include <array>
#include <utility>

namespace nilvo {

namespace {

// The protocol's error codes from -1 up, by name.
constexpr std::array<std::string_view, 121> code_names = {
    "UnknownServerError",  // -1
    "None",
    "OffsetOutOfRange",
    "CorruptMessage",
    "UnknownTopicOrPartition",
    "InvalidFetchSize",
    "LeaderNotAvailable",
    "NotLeaderOrFollower",
    "RequestTimedOut",
    "BrokerNotAvailable",
    "ReplicaNotAvailable",
    "MessageTooLarge",
    "StaleControllerEpoch",
    "OffsetMetadataTooLarge",
    "NetworkException",
    "CoordinatorLoadInProgress",
    "CoordinatorNotAvailable",
    "NotCoordinator",
    "InvalidTopicException",
    "RecordListTooLarge",
    "NotEnoughReplicas",
    "NotEnoughReplicasAfterAppend",
    "InvalidRequiredAcks",
    "IllegalGeneration",
    "InconsistentGroupProtocol",
    "InvalidGroupId",
    "UnknownMemberId",
    "InvalidSessionTimeout",
    "RebalanceInProgress",
    "InvalidCommitOffsetSize",
    "TopicAuthorizationFailed",
    "GroupAuthorizationFailed",
    "ClusterAuthorizationFailed",
    "InvalidTimestamp",
    "UnsupportedSaslMechanism",
    "IllegalSaslState",
    "UnsupportedVersion",
    "TopicAlreadyExists",
    "InvalidPartitions",
    "InvalidReplicationFactor",
    "InvalidReplicaAssignment",
    "InvalidConfig",
    "NotController",
    "InvalidRequest",
    "UnsupportedForMessageFormat",
    "PolicyViolation",
    "OutOfOrderSequenceNumber",
    "DuplicateSequenceNumber",
    "InvalidProducerEpoch",
    "InvalidTxnState",
    "InvalidProducerIdMapping",
    "InvalidTransactionTimeout",
    "ConcurrentTransactions",
    "TransactionCoordinatorFenced",
    "TransactionalIdAuthorizationFailed",
    "SecurityDisabled",
    "OperationNotAttempted",
    "KafkaStorageError",
    "LogDirNotFound",
    "SaslAuthenticationFailed",
    "UnknownProducerId",
    "ReassignmentInProgress",
    "DelegationTokenAuthDisabled",
    "DelegationTokenNotFound",
    "DelegationTokenOwnerMismatch",
    "DelegationTokenRequestNotAllowed",
    "DelegationTokenAuthorizationFailed",
    "DelegationTokenExpired",
    "InvalidPrincipalType",
    "NonEmptyGroup",
    "GroupIdNotFound",
    "FetchSessionIdNotFound",
    "InvalidFetchSessionEpoch",
    "ListenerNotFound",
    "TopicDeletionDisabled",
    "FencedLeaderEpoch",
    "UnknownLeaderEpoch",
    "UnsupportedCompressionType",
    "StaleBrokerEpoch",
    "OffsetNotAvailable",
    "MemberIdRequired",
    "PreferredLeaderNotAvailable",
    "GroupMaxSizeReached",
    "FencedInstanceId",
    "EligibleLeadersNotAvailable",
    "ElectionNotNeeded",
    "NoReassignmentInProgress",
    "GroupSubscribedToTopic",
    "InvalidRecord",
    "UnstableOffsetCommit",
    "ThrottlingQuotaExceeded",
    "ProducerFenced",
    "ResourceNotFound",
    "DuplicateResource",
    "UnacceptableCredential",
    "InconsistentVoterSet",
    "InvalidUpdateVersion",
    "FeatureUpdateFailed",
    "PrincipalDeserializationFailure",
    "SnapshotNotFound",
    "PositionOutOfRange",
    "UnknownTopicId",
    "DuplicateBrokerRegistration",
    "BrokerIdNotRegistered",
    "InconsistentTopicId",
    "InconsistentClusterId",
    "TransactionalIdNotFound",
    "FetchSessionTopicIdError",
    "IneligibleReplica",
    "NewLeaderElected",
    "OffsetMovedToTieredStorage",
    "FencedMemberEpoch",
    "UnreleasedInstanceId",
    "UnsupportedAssignor",
    "StaleMemberEpoch",
    "MismatchedEndpointType",
    "UnsupportedEndpointType",
    "UnknownControllerId",
    "UnknownSubscriptionId",
    "TelemetryTooLarge",
    "InvalidRegistration",
};

}  // namespace

// The table starts at code -1, so the index is the code plus one: code 3 reads entry 4,
// "UnknownTopicOrPartition". A name inserted or removed in the middle of the table would shift
// every name after it.
std::string kafka_error_name(std::int16_t code) {
  // Held as an int so that adding one to the largest 16-bit code cannot overflow.
  const int index = code + 1;
  if (index >= 0 && index < static_cast<int>(code_names.size())) return std::string(code_names[index]);
  // Codes past either end keep their number: -2 gives "Unknown(-2)" and 120 gives "Unknown(120)".
  return "Unknown(" + std::to_string(code) + ")";
}

// The result is not retriable and its code() is 0, whatever `last` was. Wrapping a timeout
// displays as "All retries failed: Retry exceeded deadline. Source: Timeout".
KafkaClientError KafkaClientError::retries_exceeded(const KafkaClientError& last) {
  return {Kind::Retries, "Retry exceeded deadline. Source: " + last.display()};
}

// `request` and `response` are descriptions for the display text and play no part in decisions
// made here.
KafkaClientError KafkaClientError::server(std::int16_t code, std::string message, std::string request,
                                          std::string response, bool is_virtual) {
  // The retriable flag stays false even for passing conditions such as a moved leader, so callers
  // have to look at the code.
  KafkaClientError error(Kind::Server, kafka_error_name(code));
  error.code_ = code;
  error.virtual_ = is_virtual;
  error.message_ = std::move(message);
  error.request_ = std::move(request);
  error.response_ = std::move(response);
  return error;
}

// The prefix comes from the kind and the rest from the stored detail.
std::string KafkaClientError::display() const {
  switch (kind_) {
    case Kind::Connection: return "Connection error: " + detail_;
    case Kind::Request: return "Request error: " + detail_;
    case Kind::InvalidResponse: return "Invalid response: " + detail_;
    case Kind::Server:
      // Only this kind uses the extra fields. Code 3 without a message, for request "Metadata t/0"
      // and response "topic error", gives: Server error UnknownTopicOrPartition with message
      // "n/a", request: Metadata t/0, response: topic error, virtual: false.
      return "Server error " + detail_ + " with message \"" + (message_.empty() ? "n/a" : message_) +
             "\", request: " + request_ + ", response: " + response_ + ", virtual: " + (virtual_ ? "true" : "false");
    case Kind::Retries: return "All retries failed: " + detail_;
    // timeout() stores no detail, so there is nothing to append.
    case Kind::Timeout: return "Timeout";
  }
  // Reached only if kind_ holds none of the listed values. The switch has no default, which lets a
  // compiler warn when a new kind is not handled.
  return detail_;
}

}  // namespace nilvo
