/*
 * Wraps libldap's C calls in a movable connection that returns plain strings and vectors. A
 * connection is made by loading the library, creating a handle, setting its options and only then
 * connecting; a bind and any number of searches follow on the same handle. A search sends one
 * request and takes its replies message by message, copying each entry out before its message is
 * freed. Failures become text in two ways, one for libldap's own errors and one for the server's
 * result codes, and the public calls mask the password in that text. A broken exchange leaves its
 * reason in the connection, which stops later searches.
 */
#include "nilvo-ldap/src/client/client.hpp"

#include "nilvo-base/src/loading/loading.hpp"
#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-engine/src/source/socket/socket.hpp"

#include <ldap.h>
#include <openssl/x509.h>

#include <sys/time.h>

#include <array>
#include <utility>

namespace nilvo {

namespace {

// The functions reached through ldap_lib() are named here, so a call to another one needs its name
// added to this list first.
#define NILVO_LDAP_FUNCTIONS(X)                                                                         \
  X(ldap_initialize) X(ldap_connect) X(ldap_set_option) X(ldap_get_option) X(ldap_sasl_bind_s)          \
  X(ldap_search_ext) X(ldap_result) X(ldap_parse_result) X(ldap_msgfree) X(ldap_get_dn_ber)             \
  X(ldap_get_attribute_ber) X(ldap_memfree) X(ldap_err2string) X(ldap_unbind_ext_s) X(ber_sockbuf_ctrl) \
  X(ber_free) X(ber_memfree) X(X509_get_default_cert_file) X(ldap_abandon_ext)
NILVO_LIBRARY_TABLE(LdapFunctions, NILVO_LDAP_FUNCTIONS)

// libldap, loaded on first use: LdapConnection::connect loads it.
NILVO_LIBRARY_ACCESS(LdapFunctions, ldap_lib, "ldap", "LDAP")

// libldap's own ceiling for one incoming message.
constexpr ber_len_t max_incoming_message = 268435456;
// Used for the network time-out and again for the separate handshake in ldaps_refusal, so a failed
// TLS connect may spend it twice.
constexpr time_t connect_timeout_seconds = 30;

// Returned by reference so that the test seam can overwrite it; the failure texts read the same
// value, so they name the deadline in force.
std::uint64_t& reply_deadline_seconds() {
  static std::uint64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(reply_deadline).count();
  return seconds;
}

// Read once at the start of each search, so a change applies from the next search on.
std::uint64_t& listing_byte_bound() {
  static std::uint64_t bytes = ldap_listing_byte_bound;
  return bytes;
}

timeval reply_timeval() { return timeval{static_cast<time_t>(reply_deadline_seconds()), 0}; }

// Empty means no override, and platform_root_file then asks for the platform's own file.
std::string& test_ca_file() {
  static std::string path;
  return path;
}

struct ResultName {
  int code;
  std::string_view name;
};

// The row count is part of the type: an added row needs 41 raised or the initializer does not
// compile. Codes are not contiguous, so a row is found by its code and not by its index.
constexpr std::array<ResultName, 41> result_names{{
    {0, "success"},
    {1, "operationsError"},
    {2, "protocolError"},
    {3, "timeLimitExceeded"},
    {4, "sizeLimitExceeded"},
    {5, "compareFalse"},
    {6, "compareTrue"},
    {7, "authMethodNotSupported"},
    {8, "strongerAuthRequired"},
    {10, "referral"},
    {11, "adminLimitExceeded"},
    {12, "unavailableCriticalExtension"},
    {13, "confidentialityRequired"},
    {14, "saslBindInProgress"},
    {16, "noSuchAttribute"},
    {17, "undefinedAttributeType"},
    {18, "inappropriateMatching"},
    {19, "constraintViolation"},
    {20, "attributeOrValueExists"},
    {21, "invalidAttributeSyntax"},
    {32, "noSuchObject"},
    {33, "aliasProblem"},
    {34, "invalidDNSyntax"},
    {36, "aliasDereferencingProblem"},
    {48, "inappropriateAuthentication"},
    {49, "invalidCredentials"},
    {50, "insufficientAccessRights"},
    {51, "busy"},
    {52, "unavailable"},
    {53, "unwillingToPerform"},
    {54, "loopDetect"},
    {64, "namingViolation"},
    {65, "objectClassViolation"},
    {66, "notAllowedOnNonLeaf"},
    {67, "notAllowedOnRDN"},
    {68, "entryAlreadyExists"},
    {69, "objectClassModsProhibited"},
    {71, "affectsMultipleDSAs"},
    {80, "other"},
    {118, "canceled"},
    {122, "assertionFailed"},
}};

// Takes ownership of a string libldap allocated: copies it, then frees it with libldap's own
// function. Null gives an empty string, so callers need not check whether an option was filled in.
std::string take_ldap_string(char* text) {
  std::string out = text != nullptr ? text : "";
  if (text != nullptr) ldap_lib().ldap_memfree(text);
  return out;
}

// The client's text for its own failure, with the detail it keeps for the
// handle where there is one (a TLS reason, say).
LdapFailure client_failure(LDAP* ld, int code) {
  // A time-out gets the same wording as a missed search reply, so a bind and a search report it
  // alike.
  if (code == LDAP_TIMEOUT) return LdapFailure{std::nullopt, ldap_deadline_text(reply_deadline_seconds())};
  std::string text = ldap_lib().ldap_err2string(code);
  // The handle can be null when ldap_initialize failed, and then there is no detail to ask for.
  if (ld != nullptr) {
    char* detail = nullptr;
    if (ldap_lib().ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &detail) == LDAP_OPT_SUCCESS) {
      const std::string more = take_ldap_string(detail);
      // The detail is added only when it says something new: "A" with detail "B" becomes "A (B)",
      // while "A" with detail "A" stays "A".
      if (!more.empty() && more != text) text.append(" (").append(more).append(")");
    }
  }
  return LdapFailure{std::nullopt, std::move(text)};
}

LdapFailure result_failure(int code, std::string_view matched, std::string_view diagnostic) {
  return LdapFailure{code, ldap_result_text(code, matched, diagnostic)};
}

// Both set_options and ldaps_refusal take the roots from here; if they differed, the explaining
// handshake could fail for another reason than the connection did.
std::string platform_root_file() {
  const std::string& seam = test_ca_file();
  if (!seam.empty()) return seam;
  return ldap_lib().X509_get_default_cert_file();
}

// Why the TLS handshake with the "ldaps://HOST:PORT" server is refused, checked
// against the same roots the connection trusts.
std::optional<std::string> ldaps_refusal(std::string_view url) {
  std::string_view authority = url.substr(url.find("://") + 3);
  const std::size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string host(authority.substr(0, colon));
  const std::string port(authority.substr(colon + 1));
  const bool bracketed = host.size() > 1 && host.front() == '[' && host.back() == ']';
  if (bracketed) host = host.substr(1, host.size() - 2);
  const bool numeric = bracketed || (!host.empty() && host.find_first_not_of("0123456789.") == std::string::npos);
  return tls_handshake_refusal(host, port, numeric, platform_root_file(),
                               std::chrono::steady_clock::now() + std::chrono::seconds(connect_timeout_seconds));
}

// Must run between ldap_initialize and ldap_connect, so that the limits and TLS settings are in
// force when the connection opens. The first option that fails ends the setup, and none means that
// all were set.
std::optional<LdapFailure> set_options(LDAP* ld, bool tls) {
  const auto check = [&](int rc) -> std::optional<LdapFailure> {
    if (rc == LDAP_OPT_SUCCESS) return std::nullopt;
    return client_failure(ld, rc);
  };
  int version = LDAP_VERSION3;
  int never = LDAP_DEREF_NEVER;
  int no_limit = 0;
  timeval network{connect_timeout_seconds, 0};
  timeval deadline = reply_timeval();
  if (auto failed = check(ldap_lib().ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version))) return failed;
  // This option takes LDAP_OPT_OFF itself as its argument, unlike the integer options around it,
  // which take a pointer.
  if (auto failed = check(ldap_lib().ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF))) return failed;
  if (auto failed = check(ldap_lib().ldap_set_option(ld, LDAP_OPT_DEREF, &never))) return failed;
  if (auto failed = check(ldap_lib().ldap_set_option(ld, LDAP_OPT_SIZELIMIT, &no_limit))) return failed;
  if (auto failed = check(ldap_lib().ldap_set_option(ld, LDAP_OPT_TIMELIMIT, &no_limit))) return failed;
  if (auto failed = check(ldap_lib().ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &network))) return failed;
  // The synchronous calls (the bind) wait for a reply as long as a search does.
  if (auto failed = check(ldap_lib().ldap_set_option(ld, LDAP_OPT_TIMEOUT, &deadline))) return failed;
  Sockbuf* socket_buffer = nullptr;
  if (auto failed = check(ldap_lib().ldap_get_option(ld, LDAP_OPT_SOCKBUF, &socket_buffer))) return failed;
  ber_len_t cap = max_incoming_message;
  // ber_sockbuf_ctrl reports success as 1 and not as LDAP_OPT_SUCCESS, so check cannot be used on
  // it.
  if (socket_buffer == nullptr || ldap_lib().ber_sockbuf_ctrl(socket_buffer, LBER_SB_OPT_SET_MAX_INCOMING, &cap) != 1)
    return LdapFailure{std::nullopt, "cannot cap incoming messages"};
  if (!tls) return std::nullopt;
  int demand = LDAP_OPT_X_TLS_DEMAND;
  const std::string roots = platform_root_file();
  if (auto failed = check(ldap_lib().ldap_set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand))) return failed;
  if (auto failed = check(ldap_lib().ldap_set_option(ld, LDAP_OPT_X_TLS_CACERTFILE, roots.c_str()))) return failed;
  // Null clears any certificate directory, leaving the file above as the one source of roots.
  if (auto failed = check(ldap_lib().ldap_set_option(ld, LDAP_OPT_X_TLS_CACERTDIR, nullptr))) return failed;
  int client_side = 0;
  // The new context is built from the TLS options set so far, so this call has to come last; zero
  // asks for a client context.
  return check(ldap_lib().ldap_set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &client_side));
}

// One pass over the entry's encoding: asking for each attribute by name would
// scan the entry again for every attribute.
// Each part is charged what it holds as it is made, so empty values count too: its
// place in a vector that may have twice the room, and its text's block.
constexpr std::uint64_t ldap_vector_head = 16;

// Adds to a total that spans the whole listing, and the caller compares it with the bound after
// each entry, so the total can pass the bound by at most one entry. An entry whose DN cannot be
// read comes back empty.
LdapRawEntry read_entry(LDAP* ld, LDAPMessage* entry, std::uint64_t& charged) {
  LdapRawEntry out;
  charged += 2 * sizeof(LdapRawEntry) + ldap_vector_head;
  BerElement* position = nullptr;
  berval dn{};
  if (ldap_lib().ldap_get_dn_ber(ld, entry, &position, &dn) != LDAP_SUCCESS) {
    // Zero frees only the reader and leaves the buffer, which belongs to the message; the same
    // holds at the end of the function.
    if (position != nullptr) ldap_lib().ber_free(position, 0);
    return out;
  }
  // The DN, names and values point into the message, so they are copied by length here, before the
  // caller frees it. Copying by length also keeps zero bytes inside binary values.
  out.dn.assign(dn.bv_val, dn.bv_len);
  charged += string_heap_bytes(dn.bv_len);
  berval name{};
  berval* values = nullptr;
  // After the last attribute the call still succeeds but leaves the name null, so both conditions
  // are needed to stop.
  while (ldap_lib().ldap_get_attribute_ber(ld, entry, position, &name, &values) == LDAP_SUCCESS && name.bv_val != nullptr) {
    LdapRawAttribute attribute;
    attribute.name.assign(name.bv_val, name.bv_len);
    charged += 2 * sizeof(LdapRawAttribute) + string_heap_bytes(name.bv_len) + ldap_vector_head;
    if (values != nullptr) {
      for (const berval* value = values; value->bv_val != nullptr; ++value) {
        attribute.values.emplace_back(value->bv_val, value->bv_len);
        // Where std::string takes 32 bytes, an empty value still costs 64 plus
        // string_heap_bytes(0), so a flood of empty values reaches the bound too.
        charged += 2 * sizeof(std::string) + string_heap_bytes(value->bv_len);
      }
      // Frees only the array of values; their bytes are part of the message.
      ldap_lib().ber_memfree(values);
      values = nullptr;
    }
    out.attributes.push_back(std::move(attribute));
  }
  if (position != nullptr) ldap_lib().ber_free(position, 0);
  return out;
}

int scope_code(LdapScope scope) {
  switch (scope) {
    case LdapScope::base_object: return LDAP_SCOPE_BASE;
    case LdapScope::single_level: return LDAP_SCOPE_ONELEVEL;
    case LdapScope::whole_subtree: return LDAP_SCOPE_SUBTREE;
  }
  // Reached only for a value outside the enumeration, which then gets the narrowest scope.
  return LDAP_SCOPE_BASE;
}

}  // namespace

std::string_view ldap_result_name(int code) noexcept {
  for (const ResultName& row : result_names)
    if (row.code == code) return row.name;
  return "unknown";
}

// Code 32 with matched DN "dc=example" and no diagnostic gives: LDAP operation result: rc=32
// (noSuchObject), dn: "dc=example", text: "".
std::string ldap_result_text(int code, std::string_view matched_dn, std::string_view diagnostic) {
  std::string text = "LDAP operation result: rc=";
  text.append(std::to_string(code)).append(" (").append(ldap_result_name(code)).append("), dn: \"");
  text.append(matched_dn).append("\", text: \"").append(diagnostic).append("\"");
  return text;
}

void set_ldap_tls_ca_file_for_tests(std::string path) { test_ca_file() = std::move(path); }

// An open connection follows the new deadline in its searches, which read it for each message, but
// its bind keeps the time-out copied into the handle at connect.
void set_ldap_bounds_for_tests(std::uint64_t reply_deadline, std::uint64_t listing_bytes) {
  reply_deadline_seconds() = reply_deadline;
  listing_byte_bound() = listing_bytes;
}

std::string ldap_deadline_text(std::uint64_t seconds) {
  return no_reply_text(std::chrono::seconds(seconds));
}

// Owns the LDAP handle. Unbinding may write to the socket, so the signal mask is made first and
// lasts until the call returns; a handle that was never created is skipped.
struct LdapConnection::Handle {
  LDAP* ld = nullptr;
  ~Handle() {
    const SigpipeMask mask;
    if (ld != nullptr) ldap_lib().ldap_unbind_ext_s(ld, nullptr, nullptr);
  }
};

LdapConnection::LdapConnection(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// The moves and the destructor are defaulted here, where Handle is complete, because unique_ptr
// must be able to destroy it. A moved-from connection has no handle, so it may only be assigned to
// or destroyed.
LdapConnection::LdapConnection(LdapConnection&&) noexcept = default;
LdapConnection& LdapConnection::operator=(LdapConnection&&) noexcept = default;
LdapConnection::~LdapConnection() = default;

std::expected<LdapConnection, LdapFailure> LdapConnection::connect(const std::string& url, bool tls) {
  // Every other function here uses ldap_lib() without checking it, which relies on this load
  // having succeeded first.
  if (std::string error; ldap_lib(error) == nullptr)
    return std::unexpected(LdapFailure{std::nullopt, std::move(error)});
  auto handle = std::make_unique<Handle>();
  // This only parses the URL and makes the handle; the network is first used by ldap_connect
  // below. From here on, each early return releases the handle through its destructor.
  if (const int rc = ldap_lib().ldap_initialize(&handle->ld, url.c_str()); rc != LDAP_SUCCESS)
    return std::unexpected(client_failure(handle->ld, rc));
  if (auto failed = set_options(handle->ld, tls)) return std::unexpected(std::move(*failed));
  const SigpipeMask mask;
  if (const int rc = ldap_lib().ldap_connect(handle->ld); rc != LDAP_SUCCESS) {
    // Taken before the explaining handshake, and kept as it is when that handshake finds no
    // reason.
    LdapFailure failure = client_failure(handle->ld, rc);
    // libldap over GnuTLS keeps no reason for a refused handshake: one of our own says it.
    if (tls && rc == LDAP_SERVER_DOWN)
      if (auto reason = ldaps_refusal(url)) failure.text = std::string(ldap_lib().ldap_err2string(rc)) + " (TLS: " + *reason + ")";
    return std::unexpected(std::move(failure));
  }
  return LdapConnection(std::move(handle));
}

namespace {

// The password is not const because berval holds a plain char pointer; the request is made
// straight from the caller's buffer, without a copy in this function.
std::expected<void, LdapFailure> bind_once(LDAP* ld, const std::string& name, std::string& password) {
  berval secret{static_cast<ber_len_t>(password.size()), password.data()};
  const SigpipeMask mask;
  const int rc = ldap_lib().ldap_sasl_bind_s(ld, name.c_str(), LDAP_SASL_SIMPLE, &secret, nullptr, nullptr, nullptr);
  if (rc == LDAP_SUCCESS) return {};
  // Negative codes are libldap's own errors and positive ones come from the server, so only the
  // latter have a matched DN and a diagnostic to fetch.
  if (rc < 0) return std::unexpected(client_failure(ld, rc));
  char* matched = nullptr;
  char* diagnostic = nullptr;
  ldap_lib().ldap_get_option(ld, LDAP_OPT_MATCHED_DN, &matched);
  ldap_lib().ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diagnostic);
  const std::string matched_dn = take_ldap_string(matched);
  const std::string text = take_ldap_string(diagnostic);
  return std::unexpected(result_failure(rc, matched_dn, text));
}

}  // namespace

std::expected<void, LdapFailure> LdapConnection::simple_bind(const std::string& name, std::string& password) {
  // Registered before the request goes out, so that a diagnostic quoting the password is already
  // masked when the bind itself fails.
  mask_.add(password);
  auto bound = bind_once(handle_->ld, name, password);
  if (!bound) bound.error().text = mask_.apply(bound.error().text);
  return bound;
}

std::expected<std::vector<LdapRawEntry>, LdapFailure> LdapConnection::search(const std::string& base, LdapScope scope,
                                                                             const std::string& filter) {
  auto found = search_unmasked(base, scope, filter);
  // Every failure of search_unmasked passes through here, including the refusal that quotes an
  // earlier failure.
  if (!found) found.error().text = mask_.apply(found.error().text);
  return found;
}

// Each message is read and freed as it comes, so a large listing is held once,
// already taken apart, and never as the client's chain of messages as well.
std::expected<std::vector<LdapRawEntry>, LdapFailure> LdapConnection::search_unmasked(const std::string& base,
                                                                             LdapScope scope,
                                                                             const std::string& filter) {
  // Returns before the counter is raised, so refused searches do not show in search_count().
  if (failed_) return std::unexpected(LdapFailure{std::nullopt, "the connection failed earlier: " + *failed_, true});
  LDAP* ld = handle_->ld;
  const SigpipeMask mask;
  ++searches_;
  // Writable arrays, because libldap takes the attribute list as non-const char pointers.
  char all_user[] = "*";
  char all_operational[] = "+";
  char* attributes[] = {all_user, all_operational, nullptr};
  int message_id = 0;
  if (const int rc = ldap_lib().ldap_search_ext(ld, base.c_str(), scope_code(scope), filter.c_str(), attributes, 0, nullptr,
                                     nullptr, nullptr, 0, &message_id);
      rc != LDAP_SUCCESS)
    return std::unexpected(client_failure(ld, rc));
  // A reply the client cannot take leaves the connection in no known state: the
  // request is abandoned (an outstanding one would abort the unbind) and nothing
  // more is sent on it.
  const auto broken = [&](LdapFailure failure) {
    ldap_lib().ldap_abandon_ext(ld, message_id, nullptr, nullptr);
    // The text is copied before the failure is moved out; the other way round would record an
    // emptied reason.
    failed_ = failure.text;
    return std::unexpected(std::move(failure));
  };
  std::vector<LdapRawEntry> entries;
  std::uint64_t charged = 0;
  const std::uint64_t bound = listing_byte_bound();
  while (true) {
    LDAPMessage* message = nullptr;
    // Set anew for each message, so the deadline limits the silence between replies and not the
    // length of the whole listing.
    timeval deadline = reply_timeval();
    const int type = ldap_lib().ldap_result(ld, message_id, LDAP_MSG_ONE, &deadline, &message);
    // Zero means the time ran out with no message delivered, so there is nothing to free.
    if (type == 0) return broken(LdapFailure{std::nullopt, ldap_deadline_text(reply_deadline_seconds())});
    if (type < 0) {
      if (message != nullptr) ldap_lib().ldap_msgfree(message);
      int code = LDAP_OTHER;
      // ldap_result only signals that it failed; the reason has to be fetched from the handle,
      // with LDAP_OTHER standing if that gives none.
      ldap_lib().ldap_get_option(ld, LDAP_OPT_RESULT_CODE, &code);
      return broken(client_failure(ld, code));
    }
    if (type == LDAP_RES_SEARCH_ENTRY) {
      entries.push_back(read_entry(ld, message, charged));
      ldap_lib().ldap_msgfree(message);
      // A server that sends entries and never the end would fill memory.
      if (charged > bound)
        return broken(LdapFailure{std::nullopt, "more than " + std::to_string(bound) + " bytes"});
      continue;
    }
    if (type != LDAP_RES_SEARCH_RESULT) {  // a search reference: not followed
      ldap_lib().ldap_msgfree(message);
      continue;
    }
    int code = LDAP_OTHER;
    char* matched = nullptr;
    char* text = nullptr;
    // The final 1 makes libldap free the message, so no ldap_msgfree follows on this path.
    const int parsed = ldap_lib().ldap_parse_result(ld, message, &code, &matched, &text, nullptr, nullptr, 1);
    // Both strings are taken over before the checks, so they are freed whichever return is used.
    const std::string matched_dn = take_ldap_string(matched);
    const std::string diagnostic = take_ldap_string(text);
    if (parsed != LDAP_SUCCESS) return broken(client_failure(ld, parsed));
    // An unsuccessful result is still a complete reply: the entries are dropped but failed_ stays
    // unset, so after a noSuchObject, for example, the next search is sent as usual.
    if (code != LDAP_SUCCESS) return std::unexpected(result_failure(code, matched_dn, diagnostic));
    return entries;
  }
}

}  // namespace nilvo
