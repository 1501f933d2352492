#pragma once

// The mount target imap[s]://HOST[:PORT][/FOLDER] taken apart (host part and
// folder as written, the folder neither decoded nor checked), and the curl
// credential arguments: "-K -" with the login quoted into a `user` line fed
// on standard input when NILVO_IMAP_USER and NILVO_IMAP_PASS are both set,
// else "-n" (the user's netrc). A target holding user information is refused,
// so a password reaches no command line, URL or message.

#include "nilvo-base/src/target/target.hpp"
#include "nilvo-imap/src/error/error.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct ImapTarget {
  std::string base_url;               // imap[s]://HOST[:PORT]
  std::optional<std::string> folder;  // none without "/FOLDER"
};

std::expected<ImapTarget, ImapError> parse_imap_target(std::string_view target);

struct CurlCredentials {
  std::vector<std::string> args;         // "-K", "-" or "-n"
  std::optional<std::string> stdin_text;  // present exactly with "-K", "-"
  CredentialMask mask;                    // the password, for what curl writes back
};

// From the two variables (each absent when unset or not valid UTF-8).
CurlCredentials curl_credentials(std::optional<std::string_view> user, std::optional<std::string_view> password);
// The same read from the environment.
CurlCredentials curl_credentials_from_environment();

// "user = " and the login in curl's configuration quoting, then a line feed.
std::string curl_user_line(std::string_view login);

}  // namespace nilvo
