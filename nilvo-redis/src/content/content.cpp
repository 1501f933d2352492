/*
 * Builds content trees from plain text or JSON documents. redis_text_value picks between the two;
 * json_to_redis_content then descends through redis_json_members and redis_json_elements, which
 * call it again for each child.
 */
#include "nilvo-redis/src/content/content.hpp"

#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <utility>

namespace nilvo {

// shape keeps its default, scalar.
RedisContent RedisContent::of_scalar(Value value) {
  RedisContent content;
  content.scalar = std::move(value);
  return content;
}

RedisContent RedisContent::of_object(std::vector<RedisMember> members) {
  RedisContent content;
  content.shape = Shape::object;
  content.members = std::move(members);
  return content;
}

RedisContent RedisContent::of_array(std::vector<RedisContent> elements) {
  RedisContent content;
  content.shape = Shape::array;
  content.elements = std::move(elements);
  return content;
}

// Names are not compared, so order and any repeats in the input carry over.
std::vector<RedisMember> redis_json_members(DocumentMembers members) {
  std::vector<RedisMember> out;
  out.reserve(members.size());
  for (const DocumentMember& member : members) out.push_back(RedisMember{member.name.str(), json_to_redis_content(member.value)});
  return out;
}

std::vector<RedisContent> redis_json_elements(DocumentItems elements) {
  std::vector<RedisContent> out;
  out.reserve(elements.size());
  for (const Document& element : elements) out.push_back(json_to_redis_content(element));
  return out;
}

// Recursion follows the document's nesting, which its reader bounds.
RedisContent json_to_redis_content(const Document& value) {
  if (value.is(DocumentKind::Object)) return RedisContent::of_object(redis_json_members(value.as_object()));
  if (value.is(DocumentKind::Array)) return RedisContent::of_array(redis_json_elements(value.as_array()));
  // Whatever is neither object nor array ends the recursion here.
  return RedisContent::of_scalar(document_to_value(value, false));
}

RedisContent redis_text_value(std::string_view text) {
  // The trimmed view only decides whether to try JSON; the full text is what gets read or kept. "
  // [1, 2" passes this test, fails to read, and stays a text with its leading space.
  const std::string_view rest = trim_white_space_start(text);
  if (!rest.empty() && (rest.front() == '[' || rest.front() == '{')) {
    if (auto document = read_json_document(text)) return json_to_redis_content(*document);
  }
  return RedisContent::of_scalar(Value::text(std::string(text)));
}

}  // namespace nilvo
