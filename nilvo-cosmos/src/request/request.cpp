/*
 * Carries one signed request from call to parsed JSON, or to a single error text. cosmos_request
 * only supplies the clock; cosmos_request_at signs, sends, checks and parses, stopping at the
 * first step that fails. A continuation header is folded into the document by with_continuation,
 * so callers find the next page's token in the answer itself.
 */
#include "nilvo-cosmos/src/request/request.hpp"

#include "nilvo-cosmos/src/auth/auth.hpp"
#include "nilvo-time/src/timex/http_date.hpp"

#include <chrono>

namespace nilvo {

namespace {

std::string where(const CosmosCall& call) { return std::string(call.verb) + " " + std::string(call.path) + ": "; }

// An error body's "message" when it is JSON with one, else the body's text.
std::string error_message(const WebFailure& failure) {
  // A body that cannot be read as text yields an empty message, so the error then ends after the
  // status.
  auto text = read_response_text(failure);
  if (!text) return {};
  if (auto document = read_json_document(*text); document && document->is(DocumentKind::Object))
    if (const Document* message = document_at_pointer(*document, "/message");
        message != nullptr && message->is(DocumentKind::String))
      return std::string(message->as_string());
  return std::move(*text);
}

}  // namespace

// Writes the object out as JSON text with the member replaced or added, then parses that text
// again.
Document with_continuation(Document document, std::string_view continuation) {
  if (!document.is(DocumentKind::Object)) return document;
  std::string text = "{";
  bool placed = false;
  for (const DocumentMember& member : document.as_object()) {
    // The text starts as "{", so a size above 1 means a member is already written and a comma is
    // due.
    if (text.size() > 1) text += ',';
    append_json_quote(member.name.view(), text);
    text += ':';
    if (member.name.view() == "__continuation") {
      append_json_quote(continuation, text);
      placed = true;
    } else {
      append_document_compact_json(member.value, text);
    }
  }
  if (!placed) {
    if (text.size() > 1) text += ',';
    text += "\"__continuation\":";
    append_json_quote(continuation, text);
  }
  text += '}';
  auto rebuilt = read_json_strict(text);
  // The members were only read above, so the document is still whole to hand back if the new text
  // does not parse.
  return rebuilt ? std::move(*rebuilt) : std::move(document);
}

std::string cosmos_id_query(std::string_view value) {
  std::string body = R"({"query":"SELECT * FROM c WHERE c.id = @v","parameters":[{"name":"@v","value":)";
  // The value travels as a quoted JSON parameter and not as part of the SQL, so quotes in an id
  // cannot change the query.
  append_json_quote(value, body);
  return body += "}]}";
}

std::expected<Document, CosmosError> cosmos_request_at(const CosmosConnection& connection, std::int64_t seconds,
                                                       const CosmosCall& call, std::uint64_t* body_bytes) {
  // One string serves both the signature and "x-ms-date"; formatting the time twice could give two
  // different seconds and a signature that does not match.
  const std::string date = rfc1123_date(seconds);
  auto authorization = cosmos_authorization(connection.key, call.verb, call.resource_type, call.resource_link, date);
  if (!authorization) return std::unexpected(CosmosError::api(where(call) + authorization.error()));
  WebHeaders headers{
      {"authorization", std::move(*authorization)},
      {"x-ms-date", date},
      {"x-ms-version", "2018-12-31"}};
  headers.insert(headers.end(), call.headers.begin(), call.headers.end());
  const std::string url = connection.endpoint + "/" + std::string(call.path);
  const WebMethod method = call.verb == "POST" ? WebMethod::post : WebMethod::get;
  auto response = shared_web_client().request(method, url, headers, call.body.value_or(""), response_text_limit);
  if (!response) {
    const WebFailure& failure = response.error();
    switch (failure.kind) {
      // The service answered with an error status, so its own message is worth showing; a
      // transport failure has only the client's text.
      case WebFailure::Kind::status:
        return std::unexpected(
            CosmosError::api(where(call) + std::to_string(failure.status) + ": " + error_message(failure)));
      case WebFailure::Kind::transport: return std::unexpected(CosmosError::api(where(call) + failure.message));
      case WebFailure::Kind::too_large:
      case WebFailure::Kind::body:
        return std::unexpected(CosmosError::api(where(call) + "reading: " + read_response_text(failure).error()));
    }
    // Reached only by a kind that none of the cases names.
    return std::unexpected(CosmosError::api(where(call) + "the request failed"));
  }
  // The size is taken before the body is moved out below, and is written only when a response
  // arrived.
  if (body_bytes != nullptr) *body_bytes = response->body.size();
  std::optional<std::string> continuation;
  if (auto header = response->header("x-ms-continuation")) continuation = std::string(*header);
  // Text is checked before it is parsed, so bad UTF-8 is reported as "reading" and not as a JSON
  // error.
  auto text = read_response_text(std::move(response->body));
  if (!text) return std::unexpected(CosmosError::api(where(call) + "reading: " + text.error()));
  auto document = read_json_strict(*text);
  if (!document) return std::unexpected(CosmosError::api(where(call) + "parsing: " + document.error()));
  if (continuation) return with_continuation(std::move(*document), *continuation);
  return std::move(*document);
}

std::expected<Document, CosmosError> cosmos_request(const CosmosConnection& connection, const CosmosCall& call,
                                                    std::uint64_t* body_bytes) {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return cosmos_request_at(connection, now.count(), call, body_bytes);
}

}  // namespace nilvo
