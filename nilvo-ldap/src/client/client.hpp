#pragma once

// The LDAP client: one libldap connection, driven by its blocking calls on
// the calling thread. LDAPv3 only; no referral chasing, no aliases
// dereferenced, no controls. The connect has a 30-second network time-out,
// every reply a deadline ("no reply within 120 seconds"); one incoming message
// is capped at 256 MiB and one listing's entries at 1 GiB, each entry, attribute
// and value charged what it holds as it is made, so that empty values count too
// ("more than {n} bytes"). A reply
// the client cannot take, a missed deadline or a listing past its bound fails
// the connection: the request is abandoned and every later search is refused
// ("the connection failed earlier: {why}"). An
// "ldaps" connection gets a TLS context of its own that demands a verified
// certificate against the platform's root certificates, set on the handle so
// that no client configuration file can loosen it. A failure is either the
// client's own (its text) or an unsuccessful operation result, written
// "LDAP operation result: rc={code} ({name}), dn: \"{matched}\", text:
// \"{diagnostic}\"" with the RFC 4511 names of the result codes.
// libldap writes its socket with write(), so every call into it runs with
// SIGPIPE masked: a server that closed is a failure, not the host's end.

#include "nilvo-base/src/target/target.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// One attribute of a search result entry as the client hands it over: its
// description as sent and its values as bytes, in the server's order.
struct LdapRawAttribute {
  std::string name;
  std::vector<std::string> values;
};

struct LdapRawEntry {
  std::string dn;
  std::vector<LdapRawAttribute> attributes;
};

struct LdapFailure {
  std::optional<int> result_code;  // none for a failure of the client itself
  std::string text;
  // Refused without a request: the connection had failed before.
  bool failed_earlier = false;
};

inline constexpr std::uint64_t ldap_reply_deadline_seconds = 120;  // the shared reply deadline
inline constexpr std::uint64_t ldap_listing_byte_bound = std::uint64_t{1} << 30;

// "no reply within {n} seconds" ("1 second").
std::string ldap_deadline_text(std::uint64_t seconds);

enum class LdapScope : std::uint8_t { base_object, single_level, whole_subtree };

inline constexpr int ldap_result_size_limit_exceeded = 4;
inline constexpr int ldap_result_no_such_object = 32;
inline constexpr int ldap_result_insufficient_access = 50;

// The RFC 4511 name of a result code; "unknown" for a code it does not name.
std::string_view ldap_result_name(int code) noexcept;
std::string ldap_result_text(int code, std::string_view matched_dn, std::string_view diagnostic);

class LdapConnection {
 public:
  // Connects to "ldap://HOST:PORT" or "ldaps://HOST:PORT"; the failure is the client's text.
  static std::expected<LdapConnection, LdapFailure> connect(const std::string& url, bool tls);

  LdapConnection(LdapConnection&&) noexcept;
  LdapConnection& operator=(LdapConnection&&) noexcept;
  ~LdapConnection();

  // An LDAPv3 simple bind; the password goes into the request and nowhere else
  // (a server's diagnostic message that quotes it shows "***").
  std::expected<void, LdapFailure> simple_bind(const std::string& name, std::string& password);

  // One search for the attributes "*" and "+"; the entries in the server's
  // order, or the failure (any entries that came with it dropped), its text
  // without the bind's password.
  std::expected<std::vector<LdapRawEntry>, LdapFailure> search(const std::string& base, LdapScope scope,
                                                               const std::string& filter);

  // Searches sent on this connection so far.
  std::uint64_t search_count() const noexcept { return searches_; }

 private:
  struct Handle;
  explicit LdapConnection(std::unique_ptr<Handle> handle);
  std::expected<std::vector<LdapRawEntry>, LdapFailure> search_unmasked(const std::string& base, LdapScope scope,
                                                                        const std::string& filter);
  std::unique_ptr<Handle> handle_;
  std::uint64_t searches_ = 0;
  CredentialMask mask_;
  // Why the connection failed; nothing is sent on it after.
  std::optional<std::string> failed_;
};

// A test seam: the CA file "ldaps" connections trust instead of the platform's
// roots; empty restores the platform's. Reached from C++ tests only.
void set_ldap_tls_ca_file_for_tests(std::string path);
// A test seam: the reply deadline and one listing's bound from then on; the
// defaults restore them.
void set_ldap_bounds_for_tests(std::uint64_t reply_deadline = ldap_reply_deadline_seconds,
                               std::uint64_t listing_bytes = ldap_listing_byte_bound);

}  // namespace nilvo
