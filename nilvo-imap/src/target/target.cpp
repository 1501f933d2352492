/*
 * Splits the mount target into server and folder, and turns a login into what a curl run needs.
 * The two halves do not meet here: parse_imap_target handles no login, while
 * curl_credentials_from_environment reads one and hands it to curl_credentials, which quotes it
 * through curl_user_line and masks the password.
 */
#include "nilvo-imap/src/target/target.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"

#include <cstdlib>

namespace nilvo {

std::expected<ImapTarget, ImapError> parse_imap_target(std::string_view target) {
  if (!target.starts_with("imap://") && !target.starts_with("imaps://")) return std::unexpected(ImapError::target(std::string(target)));
  const std::size_t marker = target.find("://");
  const std::string_view rest = target.substr(marker + 3);
  const std::size_t slash = rest.find('/');
  const std::string_view host = rest.substr(0, slash);
  // User information would put a password on curl's command line; the
  // credentials come from the environment or netrc only.
  if (host.empty() || host.find('@') != std::string_view::npos)
    return std::unexpected(ImapError::target(std::string(target)));
  ImapTarget parsed{std::string(target.substr(0, marker + 3)) + std::string(host), std::nullopt};
  if (slash != std::string_view::npos && slash + 1 < rest.size()) parsed.folder = std::string(rest.substr(slash + 1));
  return parsed;
}

std::string curl_user_line(std::string_view login) {
  std::string line = "user = \"";
  for (const char c : login) {
    switch (c) {
      case '\\': line += "\\\\"; break;
      case '"': line += "\\\""; break;
      // A raw line feed would end the configuration line in the middle of the login.
      case '\n': line += "\\n"; break;
      case '\r': line += "\\r"; break;
      case '\t': line += "\\t"; break;
      default: line.push_back(c);
    }
  }
  line += "\"\n";
  return line;
}

CurlCredentials curl_credentials(std::optional<std::string_view> user, std::optional<std::string_view> password) {
  // A user without a password, or the reverse, counts as no login at all.
  if (!user || !password) return {{"-n"}, std::nullopt};
  std::string login(*user);
  login.push_back(':');
  login += *password;
  CredentialMask mask;
  mask.add(*password);
  // As the configuration line writes it, should curl quote the line back.
  const std::string quoted = curl_user_line(*password);
  // The text before the password, user = and the opening quote, is 8 characters; the closing quote
  // and line feed are 2 more, hence the 10.
  mask.add(std::string_view(quoted).substr(8, quoted.size() - 10));
  return {{"-K", "-"}, curl_user_line(login), std::move(mask)};
}

CurlCredentials curl_credentials_from_environment() {
  const auto read = [](const char* name) -> std::optional<std::string_view> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    const std::string_view text(value);
    if (utf8_valid_up_to(text) != text.size()) return std::nullopt;
    // A view of the environment's own storage, good only while the variable is left unchanged.
    return text;
  };
  return curl_credentials(read("NILVO_IMAP_USER"), read("NILVO_IMAP_PASS"));
}

}  // namespace nilvo
