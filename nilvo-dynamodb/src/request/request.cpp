/*
 * Sends one signed DynamoDB call and builds the JSON bodies such calls carry. A call signs the
 * body, posts those same bytes through the shared web client, then decodes and parses the answer;
 * the first step that fails ends it with a message starting with the operation's name. The body
 * builders are pure string functions whose result the caller passes to request.
 */
#include "nilvo-dynamodb/src/request/request.hpp"

#include "nilvo-aws/src/sign/sign.hpp"
#include "nilvo-engine/src/source/http/http.hpp"

namespace nilvo {

namespace {

// The detail of an error status: the body's "message", else its "Message",
// else the whole body; an unreadable body gives the empty text.
std::string error_detail(const WebFailure& failure) {
  auto text = read_response_text(failure);
  if (!text) return {};
  // The names form the outer loop, so "message" wins wherever it stands:
  // {"Message":"a","message":"b"} gives b. A body that is no JSON object, or has neither as a
  // string, falls through to be returned whole.
  if (auto document = read_json_document(*text); document && document->is(DocumentKind::Object))
    for (std::string_view name : {"message", "Message"})
      for (const DocumentMember& member : document->as_object())
        if (member.name == name && member.value.is(DocumentKind::String)) return std::string(member.value.as_string());
  return std::move(*text);
}

std::string failure_message(std::string_view operation, const WebFailure& failure) {
  std::string out(operation);
  switch (failure.kind) {
    // A refused scan reads, for example, "Scan: 400: " followed by the detail.
    case WebFailure::Kind::status:
      return out.append(": ").append(std::to_string(failure.status)).append(": ").append(error_detail(failure));
    case WebFailure::Kind::transport:
      return out.append(": ").append(failure.message);
    case WebFailure::Kind::too_large:
    case WebFailure::Kind::body: {
      // The read is repeated here for its error text; if it succeeds, a fixed phrase stands in.
      auto text = read_response_text(failure);
      return out.append(": reading response: ").append(text ? std::string("the response broke off") : text.error());
    }
  }
  return out.append(": the request failed");
}

}  // namespace

std::expected<Document, std::string> request(const DynamodbConnection& connection, std::string_view operation,
                                             std::string_view body, std::uint64_t* body_bytes) {
  // These headers go into the signature too, so they must be sent with exactly these values.
  const AwsHeaders own{{"content-type", "application/x-amz-json-1.0"},
                       {"x-amz-target", "DynamoDB_20120810." + std::string(operation)}};
  const auto signed_headers = sign_aws_request(connection.credentials, "POST", connection.endpoint,
                                               connection.region, "dynamodb", body, own);
  if (!signed_headers) return std::unexpected(std::string(operation) + ": " + signed_headers.error());
  WebHeaders headers;
  headers.reserve(signed_headers->size());
  for (const auto& [name, value] : *signed_headers)
    if (name != "host") headers.emplace_back(name, value);
  // SigV4 covers a hash of the body, so the bytes posted must be the ones signed above; a change
  // between the two steps would make the signature invalid.
  auto response =
      shared_web_client().request(WebMethod::post, connection.endpoint, headers, body, response_text_limit);
  if (!response) return std::unexpected(failure_message(operation, response.error()));
  // The size is taken before the next statement moves the body away. It is set even when decoding
  // or parsing then fails, but stays untouched when no response came.
  if (body_bytes != nullptr) *body_bytes = response->body.size();
  auto text = read_response_text(std::move(response->body));
  if (!text) return std::unexpected(std::string(operation) + ": reading response: " + text.error());
  auto document = read_json_document_reporting(*text);
  if (!document) return std::unexpected(std::string(operation) + ": parsing response: " + document.error());
  return std::move(*document);
}

std::string list_tables_body(const std::string* start_name) {
  if (start_name == nullptr) return "{}";
  // json_quote supplies the surrounding quotes as well as the escapes.
  return "{\"ExclusiveStartTableName\":" + json_quote(*start_name) + "}";
}

std::string describe_table_body(std::string_view table) { return "{\"TableName\":" + json_quote(table) + "}"; }

std::string scan_body(std::string_view table, const std::string* start_key) {
  std::string body = "{\"TableName\":" + json_quote(table);
  // The start key is spliced in unquoted because it is already a JSON object; a plain string here
  // would break the body.
  if (start_key != nullptr) body.append(",\"ExclusiveStartKey\":").append(*start_key);
  return body.append("}");
}

std::string get_item_body(std::string_view table, std::string_view partition_key, std::string_view key) {
  std::string body = "{\"TableName\":" + json_quote(table) + ",\"Key\":{";
  append_json_quote(partition_key, body);
  return body.append(":").append(key).append("}}");
}

std::string query_body(std::string_view table, std::string_view partition_key, std::string_view key) {
  // The attribute name goes through the placeholder #k because DynamoDB rejects reserved words,
  // such as "user", written directly in an expression.
  std::string body = "{\"TableName\":" + json_quote(table) +
                     ",\"KeyConditionExpression\":\"#k = :v\",\"ExpressionAttributeNames\":{\"#k\":";
  append_json_quote(partition_key, body);
  // The limit of 1 suffices for a lookup that wants a single item of the partition, however many
  // sort keys it holds.
  return body.append("},\"ExpressionAttributeValues\":{\":v\":").append(key).append("},\"Limit\":1}");
}

}  // namespace nilvo
