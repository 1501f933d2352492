#include "nilvo-neo4j/src/target/target.hpp"

#include "nilvo-aws/src/chain/chain.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/target/target.hpp"
#include "nilvo-cypher/src/text/text.hpp"

namespace nilvo {

namespace {

std::optional<unsigned> port_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<unsigned>(c - '0');
  }
  return port <= 65535 ? std::optional(port) : std::nullopt;
}

}  // namespace

std::expected<Neo4jTarget, Neo4jError> parse_neo4j_target(std::string_view target) {
  const auto refused = [&] { return std::unexpected(Neo4jError::target(std::string(target))); };
  std::string_view rest;
  std::string scheme;
  unsigned port = 7474;
  if (target.starts_with("neo4j://")) {
    scheme = "http";
    rest = target.substr(8);
  } else if (target.starts_with("neo4j+s://")) {
    scheme = "https";
    port = 7473;
    rest = target.substr(10);
  } else {
    return refused();
  }
  const std::size_t question = rest.find('?');
  const std::string_view options = question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);
  const UserInformationSplit split = split_user_information(rest.substr(0, question));
  const std::string_view place = split.rest;
  std::optional<std::string_view> user;
  std::optional<std::string_view> password;
  if (const auto& info = split.user_information) {
    user = info->user;
    password = info->password;
  }
  const std::size_t slash = place.find('/');
  std::string database = "neo4j";
  if (slash != std::string_view::npos && slash + 1 < place.size()) database = std::string(place.substr(slash + 1));
  std::string_view host = place.substr(0, slash);
  if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    const std::optional<unsigned> written = port_number(host.substr(colon + 1));
    if (!written) return refused();
    port = *written;
    host = host.substr(0, colon);
  }
  if (host.empty()) return refused();
  Neo4jTarget out;
  out.endpoint = scheme + "://" + std::string(host) + ":" + std::to_string(port) + "/db/" + database + "/tx/commit";
  if (user) {
    std::string pass = password ? std::string(*password) : utf8_environment_variable("NILVO_NEO4J_PASS").value_or("");
    out.authorization = "Basic " + base64_encode(std::string(*user) + ":" + pass);
  }
  if (auto keys = target_option(options, "key")) out.keys = split_key_names(*keys);
  return out;
}

}  // namespace nilvo
