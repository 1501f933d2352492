#include "nilvo-engine/src/exec/operand/services.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-engine/src/exec/commands/stages.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <sys/stat.h>

namespace nilvo {

std::vector<std::string> build_command_arguments(std::span<const CommandOption> options,
                                                 std::span<const std::string> operands) {
  std::vector<std::string> arguments;
  arguments.reserve(options.size() * 2 + operands.size());
  for (const CommandOption& option : options) {
    if (!option.value) {
      arguments.push_back(option.name);
    } else if (option.name.size() >= 2 && option.name.starts_with("--")) {
      arguments.push_back(option.name + "=" + *option.value);
    } else {
      arguments.push_back(option.name);
      arguments.push_back(*option.value);
    }
  }
  for (const std::string& operand : operands) arguments.push_back(operand);
  return arguments;
}

namespace {

CommandOutcome runner_unavailable(std::string text) { return {CommandOutcome::Kind::Unavailable, std::move(text)}; }
CommandOutcome runner_failed(std::string text) { return {CommandOutcome::Kind::Failed, std::move(text)}; }

std::string runner_unsupported(std::string message) {
  return QueryError(QueryErrorKind::Unsupported, std::move(message)).display();
}

// "{strerror} (errno {n})", as the module writes system errors.
std::string runner_error_text(int error) {
  return std::string(std::strerror(error)) + " (errno " + std::to_string(error) + ")";
}

std::string runner_quoted(std::string_view environment, std::string_view command) {
  return "environment '" + std::string(environment) + "': '" + std::string(command) + "'";
}

std::string runner_exec_path(const EnvironmentEntry& environment) {
  std::string_view definition = environment.definition;
  if (definition.starts_with("exec:")) definition.remove_prefix(5);
  return std::string(definition);
}

bool runner_is_directory(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool runner_is_regular_file(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A command names one entry of the directory, never a path through it.
bool runner_names_one_entry(std::string_view command) {
  return !command.empty() && command != "." && command != ".." && command.find('/') == std::string_view::npos;
}

bool runner_holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::string runner_shell_program() {
  const char* shell = std::getenv("SHELL");
  if (shell == nullptr) return "sh";
  const std::string_view text(shell);
  if (!text.empty() && utf8_valid_up_to(text) == text.size()) return std::string(text);
  return "sh";
}

}  // namespace

CommandOutcome run_environment_command(const EnvironmentEntry& environment, std::string_view command,
                                       std::span<const std::string> arguments, std::string_view input) {
  const std::string& name = environment.name;
  // A NUL would cut a C string short and run something else.
  bool nul = runner_holds_nul(command);
  for (const std::string& argument : arguments) nul = nul || runner_holds_nul(argument);
  if (nul) {
    return runner_unavailable("environment '" + name + "': cannot run '" + std::string(command) +
                              "': the command or an argument holds a NUL byte");
  }
  std::vector<std::string> argv;
  ChildProgram lookup = ChildProgram::search_path;
  if (environment.shell) {
    argv = {runner_shell_program(), "-c", "\"$0\" \"$@\"", std::string(command)};
  } else {
    const std::string path = runner_exec_path(environment);
    if (runner_is_directory(path)) {
      const std::string entry = path + "/" + std::string(command);
      if (!runner_names_one_entry(command) || !runner_is_regular_file(entry)) {
        return runner_unavailable(runner_unsupported("environment '" + name + "' has no command '" + std::string(command) +
                                       "' (exec:" + path + ")"));
      }
      argv.push_back(entry);
    } else {
      const std::string shown = decode_utf8_replacing(path);
      const std::size_t slash = shown.rfind('/');
      const std::string file = slash == std::string::npos ? shown : shown.substr(slash + 1);
      const std::size_t dot = file.rfind('.');
      const std::string stem = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
      if (file.empty() || (command != file && command != stem)) {
        return runner_unavailable(runner_unsupported("environment '" + name + "' has one command, '" + stem + "' (exec:" + path +
                                       "), not '" + std::string(command) + "'"));
      }
      argv.push_back(path);
    }
    lookup = ChildProgram::exact_path;
  }
  for (const std::string& argument : arguments) argv.push_back(argument);

  // One copy of the input, with the final line end the program expects.
  std::string fed(input);
  if (!fed.empty() && fed.back() != '\n') fed.push_back('\n');
  std::expected<ChildOutcome, ChildError> ran = run_child(argv, std::string_view(fed), lookup);
  if (!ran) {
    const std::string cause = runner_error_text(ran.error().error);
    if (ran.error().kind == ChildFailure::NotStarted) {
      return runner_unavailable("environment '" + name + "': cannot run '" + std::string(command) + "': " + cause);
    }
    return runner_failed(runner_quoted(name, command) + " did not finish: " + cause);
  }
  if (environment.shell && ran->exited && ran->code == 127) {
    return runner_unavailable("environment '" + name + "' has no command '" + std::string(command) +
                       "' (shell: command not found)");
  }
  if (ran->succeeded()) return {CommandOutcome::Kind::Output, decode_utf8_replacing(ran->output)};
  const std::string status =
      ran->exited ? "exit status: " + std::to_string(ran->code) : "signal: " + std::to_string(ran->code);
  return runner_failed(runner_quoted(name, command) + " failed (" + status + ")");
}

}  // namespace nilvo
