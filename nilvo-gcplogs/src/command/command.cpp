/*
 * Runs gcloud and turns its captured output into a JSON array, or into a Gcloud error that tells
 * which stage failed. The checks go from start to output size, exit status, JSON syntax and array
 * shape, so the caller can use as_array without testing the kind again.
 */
#include "nilvo-gcplogs/src/command/command.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <cstdlib>

namespace nilvo {

std::string gcloud_program() {
  if (const char* named = std::getenv("NILVO_GCLOUD"); named != nullptr && is_valid_utf8(named)) return named;
  return "gcloud";
}

std::expected<Document, GcplogsError> run_gcloud(const std::string& program, const std::vector<std::string>& arguments,
                                                 std::uint64_t output_bound) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  auto ran = run_tool(argv, std::nullopt, {}, output_bound);
  if (!ran)
    return std::unexpected(
        GcplogsError::gcloud("running " + program + ": " + IoError::from_errno(ran.error().error).message()));
  // Tested before the exit status, so oversized output yields advice on narrowing the mount
  // instead of a report on how the child ended.
  if (ran->output_exceeded)
    return std::unexpected(GcplogsError::gcloud("gcloud output exceeds " + std::to_string(tool_output_bound) +
                                                " bytes; narrow the mount with since=, filter= or limit="));
  if (!ran->exited || ran->code != 0) {
    // The tool's error text may repeat a token, so both variables are added before the message is
    // built.
    CredentialMask mask;
    mask.add_environment("NILVO_GCP_TOKEN");
    mask.add_environment("CLOUDSDK_AUTH_ACCESS_TOKEN");
    return std::unexpected(GcplogsError::gcloud(tool_errors_text(*ran, mask)));
  }
  auto document = read_json_strict(ran->output);
  if (!document) return std::unexpected(GcplogsError::gcloud("parsing gcloud output: " + document.error()));
  if (!document->is(DocumentKind::Array))
    return std::unexpected(GcplogsError::gcloud("parsing gcloud output: the output is not a JSON array"));
  return std::move(*document);
}

}  // namespace nilvo
