#include "nilvo-base/src/target/redact.hpp"

#include <cstddef>

namespace nilvo {

namespace {

// Only `text` is folded, so `prefix` has to be given in lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Every `key=` value of the query replaced by "***".
std::string redact_key_parameter(std::string_view target) {
  const std::size_t question = target.find_first_of("?#");
  // A "?" behind the first "#" belongs to the fragment, so there is no query to edit.
  if (question == std::string_view::npos || target[question] != '?') return std::string(target);
  std::size_t query_end = target.find('#', question);
  if (query_end == std::string_view::npos) query_end = target.size();
  std::string out(target.substr(0, question + 1));
  std::size_t start = question + 1;
  while (start <= query_end) {
    std::size_t amp = target.find('&', start);
    if (amp == std::string_view::npos || amp > query_end) amp = query_end;
    const std::string_view pair = target.substr(start, amp - start);
    // A query "?a=1&key=x#f" comes out as "?a=1&key=***#f".
    if (pair.starts_with("key=")) out += "key=***";
    else out += pair;
    if (amp < query_end) out.push_back('&');
    start = amp + 1;
  }
  out += target.substr(query_end);
  return out;
}

}  // namespace

std::string redact_target_password(std::string_view target) {
  const std::size_t marker = target.find("://");
  const std::size_t rest_at = marker == std::string_view::npos ? 0 : marker + 3;
  const std::string_view rest = target.substr(rest_at);
  // An "@" in the path or query is not user information, so the authority ends at the first "/",
  // "?" or "#".
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(target);
  const std::string_view userinfo = authority.substr(0, at);
  const std::size_t colon = userinfo.find(':');
  if (colon == std::string_view::npos) return std::string(target);
  std::string out(target.substr(0, rest_at));
  out += userinfo.substr(0, colon);
  out += ":***@";
  out += rest.substr(at + 1);
  return out;
}

std::string redact_target(std::string_view target) {
  if (target.find("://") == std::string_view::npos) return std::string(target);
  std::string redacted = redact_target_password(target);
  if (starts_with_ignoring_case(redacted, "gsheet://")) return redact_key_parameter(redacted);
  return redacted;
}

}  // namespace nilvo
