/*
 * Parses a target string into a GclTarget and turns that into gcloud's argument list. The time
 * window is split on the way: an absolute since and the until become filter clauses, while a
 * relative since and the limit become flags.
 */
#include "nilvo-gcplogs/src/target/target.hpp"

#include "nilvo-logs/src/options/options.hpp"
#include "nilvo-time/src/text/text.hpp"

namespace nilvo {

std::expected<GclTarget, GcplogsError> parse_gcl_target(std::string_view target) {
  std::string_view rest;
  if (target.starts_with("gcl:"))
    rest = target.substr(4);
  else if (target.starts_with("gcplogs:"))
    rest = target.substr(8);
  else
    return std::unexpected(GcplogsError::target(std::string(target)));
  while (rest.starts_with("//")) rest.remove_prefix(2);
  const std::size_t question = rest.find('?');
  // Without options there can be no since or limit, so a named project gets the message about
  // bounds and an empty one the general target error.
  if (question == std::string_view::npos) {
    if (rest.empty()) return std::unexpected(GcplogsError::target(std::string(target)));
    return std::unexpected(GcplogsError::target(log_bound_message(LogSource::gcplogs, target)));
  }
  // A project id begins with a letter; a leading "-" would read as a flag.
  if (question == 0 || rest.front() == '-') return std::unexpected(GcplogsError::target(std::string(target)));
  GclTarget out;
  out.project = std::string(rest.substr(0, question));
  const std::string_view options = rest.substr(question + 1);
  auto window = read_log_window(options, target, LogSource::gcplogs);
  if (!window) return std::unexpected(GcplogsError::target(std::move(window.error())));
  out.window = std::move(*window);
  out.filter = query_option(options, "filter");
  out.account = query_option(options, "account");
  // A missing order compares unequal to "desc" and leaves this false.
  out.descending = query_option(options, "order") == "desc";
  return out;
}

std::string gcl_filter_argument(const GclTarget& target) {
  std::string out;
  const auto clause = [&out](std::string_view text) {
    if (!out.empty()) out += " AND ";
    out += text;
  };
  // The parentheses keep a filter such as "a OR b" together as one operand when AND clauses
  // follow. A filter of white space alone adds no clause.
  if (target.filter) {
    const std::string_view trimmed = trim_white_space(*target.filter);
    if (!trimmed.empty()) clause("(" + std::string(trimmed) + ")");
  }
  // A relative since is left to --freshness in gcloud_arguments, so the lower bound is sent once.
  if (target.window.since && !target.window.since_relative) clause("timestamp>=\"" + *target.window.since + "\"");
  if (target.window.until) clause("timestamp<=\"" + *target.window.until + "\"");
  return out;
}

std::vector<std::string> gcloud_arguments(const GclTarget& target) {
  // The filter keeps its place even when empty.
  std::vector<std::string> argv{"logging", "read", gcl_filter_argument(target), "--project", target.project,
                                "--format=json"};
  if (target.window.since && target.window.since_relative) argv.push_back("--freshness=" + *target.window.since);
  if (target.window.limit) argv.push_back("--limit=" + std::to_string(*target.window.limit));
  // Joined with "=", a value that begins with "-" stays part of this argument.
  if (target.account) argv.push_back("--account=" + *target.account);
  return argv;
}

}  // namespace nilvo
