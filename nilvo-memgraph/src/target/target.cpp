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
  const UserInformationSplit split = split_user_information(address);
  const std::string_view host = split.rest;
  if (const auto& info = split.user_information) {
    out.user = std::string(info->user);
    if (info->password) out.password = std::string(*info->password);
  }
  if (host.empty()) return std::unexpected(MemgraphError::target(std::string(target)));
  out.address = std::string(host);
  if (host.find(':') == std::string_view::npos) out.address += ":7687";
  if (auto keys = target_option(options, "key")) out.keys = split_key_names(*keys);
  if (auto database = target_option(options, "db")) out.database = std::string(*database);
  return out;
}

}  // namespace nilvo
