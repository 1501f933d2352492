#pragma once

// The one request of the DynamoDB source: a compact JSON body POSTed to the
// endpoint with "content-type: application/x-amz-json-1.0" and
// "x-amz-target: DynamoDB_20120810.{op}", signed by SigV4 for "dynamodb"
// (every signed header but "host", which the client writes from the URL).
// The answer is the parsed JSON, or a message that begins with the
// operation's name ("{op}: {status}: {detail}", "{op}: reading response: …",
// "{op}: parsing response: …", "{op}: {transport text}"). Nothing of a
// request is kept. Also the bodies of the five operations, written once.

#include "nilvo-aws/src/chain/chain.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace nilvo {

struct DynamodbConnection {
  AwsCredentials credentials;
  std::string region;
  std::string endpoint;
};

// The response of one signed call; `body_bytes`, when given, gets the
// response body's size.
std::expected<Document, std::string> request(const DynamodbConnection& connection, std::string_view operation,
                                             std::string_view body, std::uint64_t* body_bytes = nullptr);

// The request bodies; `start_key` and `key` are compact JSON texts.
std::string list_tables_body(const std::string* start_name);
std::string describe_table_body(std::string_view table);
std::string scan_body(std::string_view table, const std::string* start_key);
std::string get_item_body(std::string_view table, std::string_view partition_key, std::string_view key);
std::string query_body(std::string_view table, std::string_view partition_key, std::string_view key);

}  // namespace nilvo
