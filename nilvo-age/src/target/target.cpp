#include "nilvo-age/src/target/target.hpp"

#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-cypher/src/text/text.hpp"

#include <cstdlib>

namespace nilvo {

namespace {

std::optional<std::uint16_t> port_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // The limit is tested after each digit, so a long run of digits cannot overflow: 65536 is
    // refused when 6553 takes its last 6.
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    if (port > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(port);
}

std::optional<std::string> password_variable(const char* name) {
  const char* value = std::getenv(name);
  // An unusable value counts as absent, which lets the caller go on to the next variable.
  if (value == nullptr || *value == '\0' || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::expected<AgeTarget, AgeError> parse_age_target(std::string_view target) {
  const auto refused = [&] { return std::unexpected(AgeError::target(std::string(target))); };
  if (!target.starts_with("age://")) return refused();
  const std::string_view rest = target.substr(6);
  const std::size_t question = rest.find('?');
  const std::string_view main = rest.substr(0, question);
  const std::string_view options = question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);
  AgeTarget out;
  const UserInformationSplit split = split_user_information(main);
  const std::string_view server = split.rest;
  if (const auto& info = split.user_information) {
    out.user = std::string(info->user);
    if (info->password) out.password = std::string(*info->password);
  }
  const std::size_t first = server.find('/');
  if (first == std::string_view::npos || first == 0) return refused();
  const std::size_t second = server.find('/', first + 1);
  // Database and graph must both be non-empty. In "h:6000/shop/g/x" the slashes used are at 6 and
  // 11, giving database "shop" and graph "g/x".
  if (second == std::string_view::npos || second == first + 1 || second + 1 == server.size()) return refused();
  const std::string_view host_port = server.substr(0, first);
  out.database = std::string(server.substr(first + 1, second - first - 1));
  out.graph = std::string(server.substr(second + 1));
  if (const std::size_t colon = host_port.rfind(':'); colon != std::string_view::npos) {
    const std::optional<std::uint16_t> port = port_number(host_port.substr(colon + 1));
    // A colon promises a port, so "h:" is refused instead of falling back to the default.
    if (!port) return refused();
    out.port = *port;
    out.host = std::string(host_port.substr(0, colon));
  } else {
    out.host = std::string(host_port);
  }
  if (auto keys = target_option(options, "key")) out.keys = split_key_names(*keys);
  // The test is for an absent password, not an empty one, and the order gives NILVO_AGE_PASS
  // precedence over PGPASSWORD.
  if (!out.password) out.password = password_variable("NILVO_AGE_PASS");
  if (!out.password) out.password = password_variable("PGPASSWORD");
  return out;
}

}  // namespace nilvo
