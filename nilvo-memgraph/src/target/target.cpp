#include "nilvo-memgraph/src/target/target.hpp"

#include "nilvo-base/src/target/target.hpp"
#include "nilvo-cypher/src/text/text.hpp"

namespace nilvo {

std::expected<MemgraphTarget, MemgraphError> parse_memgraph_target(std::string_view target) {
  MemgraphTarget out;
  std::string_view rest;
  if (target.starts_with("memgraph://")) {
    rest = target.substr(11);
  } else if (target.starts_with("memgraph+s://")) {
    rest = target.substr(13);
    out.tls = true;
  } else {
    return std::unexpected(MemgraphError::target(std::string(target)));
  }
  const std::size_t question = rest.find('?');
  const std::string_view address = rest.substr(0, question);
  const std::string_view options = question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);
  std::string_view host = address;
  if (const std::size_t at = address.rfind('@'); at != std::string_view::npos) {
    const std::string_view user = address.substr(0, at);
    host = address.substr(at + 1);
    const std::size_t colon = user.find(':');
    out.user = std::string(user.substr(0, colon));
    if (colon != std::string_view::npos) out.password = std::string(user.substr(colon + 1));
  }
  if (host.empty()) return std::unexpected(MemgraphError::target(std::string(target)));
  out.address = std::string(host);
  if (host.find(':') == std::string_view::npos) out.address += ":7687";
  if (auto keys = target_option(options, "key")) out.keys = split_key_names(*keys);
  if (auto database = target_option(options, "db")) out.database = std::string(*database);
  return out;
}

}  // namespace nilvo
