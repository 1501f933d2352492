#include "nilvo-kubernetes/src/runner/runner.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-engine/src/exec/commands/child_runner.hpp"

#include <vector>

namespace nilvo {

std::expected<Document, std::string> run_kubectl_with(std::string_view program,
                                                      const std::optional<std::string>& context,
                                                      std::string_view path) {
  std::vector<std::string> argv{std::string(program)};
  if (context) {
    argv.emplace_back("--context");
    argv.push_back(*context);
  }
  argv.insert(argv.end(), {"get", "--raw", std::string(path)});
  auto ran = run_tool(argv, std::nullopt);
  if (!ran) return std::unexpected("running " + std::string(program) + ": " + IoError::from_errno(ran.error().error).message());
  if (ran->output_exceeded)
    return std::unexpected("get --raw " + std::string(path) + ": output exceeds " + std::to_string(tool_output_bound) +
                           " bytes");
  if (!ran->exited || ran->code != 0)
    return std::unexpected("get --raw " + std::string(path) + ": " + tool_errors_text(*ran, CredentialMask()));
  auto document = read_json_strict(ran->output);
  if (!document) return std::unexpected("decoding " + std::string(path) + ": " + document.error());
  return std::move(*document);
}

}  // namespace nilvo
