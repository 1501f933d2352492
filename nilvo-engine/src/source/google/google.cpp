/*
 * Gives the Google sources their credentials, request form and small text conversions. A caller
 * first obtains a token and base address from google_access, which prefers a configured emulator
 * and otherwise takes a token from the environment or a gcloud child process. It then passes the
 * token, a finished URL and the encoded routing parameters to google_json_request, which sends
 * through the thread's shared client and decodes the reply. Failures travel back as text in
 * std::expected, and no state is kept here between calls, so a token is looked up anew each time.
 */
#include "nilvo-engine/src/source/google/google.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-engine/src/exec/commands/child_runner.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <cstring>
#include <limits>
#include <vector>

namespace nilvo {

std::expected<std::string, std::string> google_access_token(std::optional<std::string_view> account) {
  if (auto variable = utf8_environment_variable("NILVO_GCP_TOKEN")) {
    const std::string_view trimmed = trim_white_space(*variable);
    // A variable holding only white space counts as unset and falls through to gcloud.
    if (!trimmed.empty()) return std::string(trimmed);
  }
  // Reached only without a token from the environment; with one, the account is not looked at.
  if (account && account->starts_with('-'))
    return std::unexpected("gcloud account begins with \"-\": " + std::string(*account));
  std::string program = "gcloud";
  if (auto named = utf8_environment_variable("NILVO_GCLOUD"); named && !named->empty()) program = std::move(*named);
  std::vector<std::string> argv{program, "auth", "print-access-token"};
  if (account) argv.emplace_back(*account);
  auto ran = run_tool(argv, std::nullopt);
  if (!ran) {
    const int error = ran.error().error;
    return std::unexpected("running " + program + ": " +
                           (error != 0 ? std::string(std::strerror(error)) : std::string("the program did not run")));
  }
  if (!ran->exited || ran->code != 0) {
    // The child's error text ends up in the failure, so the mask is told of the variable through
    // which gcloud itself can be handed a token.
    CredentialMask mask;
    mask.add_environment("CLOUDSDK_AUTH_ACCESS_TOKEN");
    return std::unexpected("gcloud auth print-access-token failed: " + tool_errors_text(*ran, mask));
  }
  // Output cut at the bound could pass for a whole token, so it is refused. Testing the exit
  // status first lets a failing tool report its own error.
  if (ran->output_exceeded)
    return std::unexpected("gcloud auth print-access-token failed: its output exceeds " +
                           std::to_string(tool_output_bound) + " bytes");
  // The trimmed view may point into the decoded temporary, so it is copied within the same
  // expression.
  return std::string(trim_white_space(decode_utf8_replacing(ran->output)));
}

// Three outcomes: an error for a bad value, an empty optional for no emulator, or the base
// address.
std::expected<std::optional<std::string>, std::string> google_emulator_base(std::string_view variable) {
  auto value = utf8_environment_variable(std::string(variable).c_str());
  if (!value || value->empty()) return std::nullopt;
  // Nothing but the authority: no user, path, query or fragment can ride along.
  const bool authority_only = value->find_first_of("/?#@\\") == std::string::npos;
  const auto url = authority_only ? parse_url("http://" + *value) : std::nullopt;
  if (!url || !url->host || !is_loopback_host(*url->host) || !url->port)
    return std::unexpected(std::string(variable) + "=" + *value + ": must be HOST:PORT of a loopback host");
  return "http://" + serialize_host(*url->host) + ":" + std::to_string(*url->port);
}

std::expected<GoogleAccess, std::string> google_access(std::string_view emulator_variable,
                                                       std::optional<std::string_view> account) {
  auto emulator = google_emulator_base(emulator_variable);
  if (!emulator) return std::unexpected(std::move(emulator.error()));
  // With an emulator set, this returns before gcloud could be started.
  if (*emulator) return GoogleAccess{std::string(google_emulator_token), std::move(**emulator)};
  auto token = google_access_token(account);
  if (!token) return std::unexpected(std::move(token.error()));
  return GoogleAccess{std::move(*token), {}};
}

std::string_view google_value_trait(const Value& value) noexcept {
  switch (value.tag()) {
    case ValueTag::Boolean: return "boolean";
    case ValueTag::Integer:
    case ValueTag::Float: return "number";
    case ValueTag::Text: return "string";
    default: return "null";
  }
}

std::optional<std::int64_t> parse_google_integer(std::string_view text) noexcept {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulated as a negative number, whose range holds the minimum.
  std::int64_t value = 0;
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Tests before multiplying, since signed overflow is undefined. With value at
    // -922337203685477580, digit 8 gives a bound of -922337203685477580 and passes, reaching the
    // minimum exactly; digit 9 gives -922337203685477579 and is refused.
    if (value < (lowest + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // 9223372036854775808 without a minus sign lands here: its negation does not fit in 64 bits.
    if (value == lowest) return std::nullopt;
    return -value;
  }
  return value;
}

std::string google_path_segments(std::string_view text) {
  std::string out;
  while (true) {
    const std::size_t slash = text.find('/');
    out += percent_encode_segment(text.substr(0, slash));
    // The last part has no slash after it. Empty parts survive, so "a//b" keeps both slashes.
    if (slash == std::string_view::npos) return out;
    out += '/';
    text.remove_prefix(slash + 1);
  }
}

std::string google_request_params(std::string_view project, std::string_view database) {
  return "project_id=" + google_path_segments(project) + "&database_id=" + google_path_segments(database);
}

std::expected<Document, std::string> google_json_request(WebMethod method, const std::string& url,
                                                         const std::string& token, const std::string& request_params,
                                                         std::optional<std::string_view> body,
                                                         std::uint64_t* body_bytes,
                                                         const std::function<bool(const GoogleAnswerSize&)>& admit) {
  WebHeaders headers{{"Authorization", "Bearer " + token}, {"x-goog-request-params", request_params}};
  if (body) headers.emplace_back("Content-Type", "application/json");
  auto response = shared_web_client().request(method, url, headers, body.value_or(""), response_text_limit);
  if (!response) {
    const WebFailure& failure = response.error();
    switch (failure.kind) {
      case WebFailure::Kind::status:
        return std::unexpected(failure.url + ": status code " + std::to_string(failure.status));
      case WebFailure::Kind::transport: return std::unexpected(failure.url + ": " + failure.message);
      case WebFailure::Kind::too_large:
      case WebFailure::Kind::body:
        // For these two kinds read_response_text always returns a failure, so error() is valid
        // here.
        return std::unexpected("decoding response: Failed to read JSON: " + read_response_text(failure).error());
    }
    return std::unexpected(failure.url + ": the request failed");
  }
  // Set before admit is asked, so a refused answer still reports its size; a failed request leaves
  // it untouched.
  if (body_bytes != nullptr) *body_bytes = response->body.size();
  // Values are counted on the raw text, and only when admit is given.
  if (admit && !admit(GoogleAnswerSize{response->body.size(), json_value_count(response->body)}))
    return std::unexpected(std::string(google_answer_refused));
  auto document = read_json_strict(response->body);
  // Swapping with a temporary releases the buffer now, where clear() could keep it; the body must
  // not be read after this.
  std::string().swap(response->body);
  if (!document) return std::unexpected("decoding response: Failed to read JSON: " + document.error());
  return std::move(*document);
}

}  // namespace nilvo
