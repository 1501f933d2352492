#include "nilvo-neo4j/src/http/http.hpp"

#include "nilvo-engine/src/source/http/http.hpp"

namespace nilvo {

Neo4jRows::Neo4jRows(Document response) : response_(std::move(response)) {
  const Document* data = document_at_pointer(response_, "/results/0/data");
  if (data == nullptr || !data->is(DocumentKind::Array)) return;
  rows_.reserve(data->as_array().size());
  for (const Document& each : data->as_array()) {
    const Document* row = document_at_pointer(each, "/row");
    if (row != nullptr && row->is(DocumentKind::Array)) rows_.push_back(row->as_array());
  }
}

std::string after_last_colon(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  return std::string(colon == std::string_view::npos ? text : text.substr(colon + 1));
}

std::string neo4j_request_body(std::string_view statement, std::string_view parameters) {
  std::string body = "{\"statements\":[{\"statement\":";
  append_json_quote(statement, body);
  body += ",\"parameters\":";
  body += parameters;
  body += "}]}";
  return body;
}

std::string text_parameters(std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
  std::string out = "{";
  for (const auto& [name, text] : members) {
    if (out.size() > 1) out += ',';
    append_json_quote(name, out);
    out += ':';
    append_json_quote(text, out);
  }
  return out + "}";
}

std::expected<Neo4jRows, Neo4jError> neo4j_send_statements(const Neo4jTarget& target, std::string_view statement,
                                                           std::string_view parameters) {
  WebHeaders headers{{"content-type", "application/json"}, {"accept", "application/json"}};
  if (target.authorization) headers.emplace_back("authorization", *target.authorization);
  auto response = shared_web_client().request(WebMethod::post, target.endpoint, headers,
                                              neo4j_request_body(statement, parameters), response_text_limit);
  if (!response) return std::unexpected(Neo4jError::api(web_failure_text(response.error())));
  auto document = read_json_document_reporting(response->body);
  if (!document) return std::unexpected(Neo4jError::api("decoding response: Failed to read JSON: " + document.error()));
  const Document* errors = document_at_pointer(*document, "/errors");
  if (errors != nullptr && errors->is(DocumentKind::Array) && !errors->as_array().empty()) {
    const Document& first = errors->as_array()[0];
    const Document* code = document_at_pointer(first, "/code");
    const Document* message = document_at_pointer(first, "/message");
    std::string text = code != nullptr && code->is(DocumentKind::String) ? std::string(code->as_string()) : "";
    text += ": ";
    text += message != nullptr && message->is(DocumentKind::String) ? std::string(message->as_string())
                                                                     : std::string("unknown error");
    return std::unexpected(Neo4jError::api(std::move(text)));
  }
  return Neo4jRows(std::move(*document));
}

}  // namespace nilvo
