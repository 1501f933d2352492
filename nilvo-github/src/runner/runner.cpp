/*
 * Turns a request path into JSON by running the client, and builds listings out of such requests.
 * run_gh reports a failure as text and leaves it to the caller to show. fetched_record and
 * list_paged turn that text into a notice or a source error and return what they have. Entries of
 * a page alias the page's document, so holding one entry keeps its whole page in memory.
 */
#include "nilvo-github/src/runner/runner.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-engine/src/exec/commands/child_runner.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-time/src/text/text.hpp"

namespace nilvo {

std::expected<Document, std::string> run_gh(std::string_view program, std::string_view path) {
  auto ran = run_tool({std::string(program), "api", std::string(path)}, std::nullopt);
  if (!ran) return std::unexpected("running " + std::string(program) + ": " + IoError::from_errno(ran.error().error).message());
  // Tested before the exit status, so an oversized output is named as the cause whatever the exit
  // code.
  if (ran->output_exceeded)
    return std::unexpected("api " + std::string(path) + ": output exceeds " + std::to_string(tool_output_bound) + " bytes");
  if (!ran->exited || ran->code != 0) {
    // gh and glab take their tokens from the environment and may quote them.
    CredentialMask mask;
    // The masked names must be registered before tool_errors_text builds the message.
    for (const char* variable : {"GH_TOKEN", "GITHUB_TOKEN", "GH_ENTERPRISE_TOKEN", "GITHUB_ENTERPRISE_TOKEN",
                                 "GITLAB_TOKEN", "GLAB_TOKEN", "GITLAB_ACCESS_TOKEN"})
      mask.add_environment(variable);
    return std::unexpected("api " + std::string(path) + ": " + tool_errors_text(*ran, mask));
  }
  auto document = read_json_strict(ran->output);
  if (!document) return std::unexpected("decoding " + std::string(path) + ": " + document.error());
  return std::move(*document);
}

// The loop ends at the last segment, so "" gives "" and "../x" gives "%2E%2E/x".
std::string escaped_path(std::string_view path) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    out += percent_encode_segment(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return out;
    out += '/';
    start = slash + 1;
  }
}

SharedJson fetched_record(std::string_view word, std::string_view path, std::expected<Document, std::string> answer) {
  if (!answer) {
    note_notice(std::string(word) + ": " + std::string(path) + ": " + answer.error());
    return nullptr;
  }
  return std::make_shared<const Document>(std::move(*answer));
}

std::vector<SharedJson> list_paged(const GhRun& run, std::string_view path, std::string_view word) {
  // A path that already has a query is extended with "&": "/x?state=all" becomes
  // "/x?state=all&per_page=100&page=1".
  const std::string base = std::string(path) + (path.find('?') == std::string_view::npos ? "?" : "&");
  std::vector<SharedJson> result;
  for (std::uint64_t page = 1;; ++page) {
    if (page > kMaxListedPages) {
      record_source_error(std::string(word) + ": listing " + std::string(path) + " truncated at page " +
                          std::to_string(page) + ": more than " + std::to_string(kMaxListedPages) + " pages");
      return result;
    }
    auto answer = run(base + "per_page=100&page=" + std::to_string(page));
    if (!answer) {
      // With nothing read yet a failure is a notice; later it means an incomplete list and is a
      // source error.
      if (page == 1)
        note_notice(std::string(word) + ": " + std::string(path) + ": " + answer.error());
      else
        record_source_error(std::string(word) + ": listing " + std::string(path) + " truncated at page " +
                            std::to_string(page) + ": " + answer.error());
      return result;
    }
    if (!answer->is(DocumentKind::Array)) return result;
    auto shared = std::make_shared<const Document>(std::move(*answer));
    const DocumentItems entries = shared->as_array();
    for (const Document& entry : entries) result.emplace_back(shared, &entry);
    // A full page may be the last, so exactly 100 entries cost a second request.
    if (entries.size() < 100) return result;
  }
}

}  // namespace nilvo
