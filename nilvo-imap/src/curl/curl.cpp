/*
 * Runs curl once for a URL and turns the outcome into either output bytes or a message.
 * run_curl_bytes builds the argument list with curl_argv, feeds the credentials' text to standard
 * input and sorts out the ways a run can fail; run_curl adds decode_curl_output when the run
 * succeeds. percent_encode_path stands apart: it is for a name before it goes into a URL, since
 * the other functions pass their URL on as given.
 */
#include "nilvo-imap/src/curl/curl.hpp"

#include "nilvo-engine/src/exec/commands/child_runner.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <cstring>

namespace nilvo {

std::vector<std::string> curl_argv(std::string_view url, const CurlCredentials& credentials,
                                   std::optional<std::string_view> command) {
  std::vector<std::string> argv = {"curl", "-s", "--url", std::string(url)};
  argv.insert(argv.end(), credentials.args.begin(), credentials.args.end());
  if (command) {
    // The command stays one argument, spaces included, as in "UID FETCH 4 FLAGS".
    argv.emplace_back("-X");
    argv.emplace_back(*command);
  }
  return argv;
}

std::expected<std::string, std::string> run_curl_bytes(std::string_view url, const CurlCredentials& credentials,
                                                       std::optional<std::string_view> command) {
  std::optional<std::string_view> input;
  if (credentials.stdin_text) input = *credentials.stdin_text;
  auto ran = run_tool(curl_argv(url, credentials, command), input);
  // An error number of 0 would read as success, so EIO's text stands in for it.
  if (!ran) return std::unexpected(std::string(std::strerror(ran.error().error != 0 ? ran.error().error : EIO)));
  // Tested before the exit status, so a run over the bound is reported as such whatever its code.
  if (ran->output_exceeded) return std::unexpected("curl output exceeds " + std::to_string(tool_output_bound) + " bytes");
  if (!ran->exited || ran->code != 0) {
    return std::unexpected("curl exit " + std::to_string(ran->exited ? ran->code : -1) + ": " +
                           tool_errors_text(*ran, credentials.mask));
  }
  return std::move(ran->output);
}

std::expected<std::string, std::string> decode_curl_output(std::string_view url, const DecodeOptions& decoding,
                                                           std::string_view bytes) {
  auto decoded = decode_text_bytes(decoding, url, bytes);
  if (!decoded) return std::unexpected(std::string(url) + ": " + decoded.error().message());
  return std::move(decoded->text);
}

std::expected<std::string, std::string> run_curl(std::string_view url, const CurlCredentials& credentials,
                                                 const DecodeOptions& decoding, std::optional<std::string_view> command) {
  auto bytes = run_curl_bytes(url, credentials, command);
  if (!bytes) return bytes;
  return decode_curl_output(url, decoding, *bytes);
}

std::string percent_encode_path(std::string_view name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    // The sign must go first: as a signed char, 0xC3 is negative and would index outside hex.
    // Unsigned, it splits into 12 and 3 and gives %C3.
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                      byte == '-' || byte == '.' || byte == '/' || byte == '_' || byte == '~';
    if (kept) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 15]);
    }
  }
  return out;
}

}  // namespace nilvo
