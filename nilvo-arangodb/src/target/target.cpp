#include "nilvo-arangodb/src/target/target.hpp"

#include "nilvo-aws/src/chain/chain.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/target/target.hpp"

namespace nilvo {

std::expected<ArangoTarget, ArangodbError> parse_arango_target(std::string_view target) {
  const auto refused = [&] { return std::unexpected(ArangodbError::target(std::string(target))); };
  std::string_view rest;
  std::string scheme;
  if (target.starts_with("arango://")) {
    scheme = "http";
    rest = target.substr(9);
  } else if (target.starts_with("arango+s://")) {
    scheme = "https";
    rest = target.substr(11);
  } else {
    return refused();
  }
  const UserInformationSplit split = split_user_information(rest);
  // Credentials must be cut off first, or a "/" or ":" inside them would be taken for the end of
  // the host or for its port.
  rest = split.rest;
  const std::size_t slash = rest.find('/');
  // Refuses a missing "/", an empty host ("/db") and an empty database ("h/").
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == rest.size()) return refused();
  std::string host(rest.substr(0, slash));
  if (host.find(':') == std::string::npos) host += ":8529";
  ArangoTarget out;
  out.base_url = scheme + "://" + host + "/_db/" + std::string(rest.substr(slash + 1));
  if (const auto& info = split.user_information) {
    std::string pair(info->user);
    pair += ':';
    if (info->password) pair += *info->password;
    else pair += utf8_environment_variable("NILVO_ARANGO_PASS").value_or("");
    out.authorization = "Basic " + base64_encode(pair);
  }
  return out;
}

}  // namespace nilvo
