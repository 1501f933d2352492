#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/source/socket/socket.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nilvo {

// ---------------------------------------------------------------- the child runner

namespace {

std::atomic<std::uint64_t> launches{0};

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }

  int get() const noexcept { return fd_; }
  bool open() const noexcept { return fd_ >= 0; }
  int release() noexcept { return std::exchange(fd_, -1); }
  void reset() noexcept {
    // A close interrupted by a signal has still released the descriptor on
    // Linux; retrying could close somebody else's.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Keeps a pipe end off descriptors 0-2: dup2 onto the same number would leave
// its close-on-exec flag set and the child would lose the stream.
bool lift_above_standard(Fd& fd) {
  if (fd.get() > 2) return true;
  const int lifted = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (lifted < 0) return false;
  fd = Fd(lifted);
  return true;
}

struct Pipe {
  Fd read;
  Fd write;
};

std::optional<Pipe> make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  Pipe pipe{Fd(ends[0]), Fd(ends[1])};
  if (!lift_above_standard(pipe.read) || !lift_above_standard(pipe.write)) return std::nullopt;
  return pipe;
}

class SpawnSetup {
 public:
  SpawnSetup() {
    actions_ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    attributes_ok_ = ::posix_spawnattr_init(&attributes_) == 0;
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    if (actions_ok_) ::posix_spawn_file_actions_destroy(&actions_);
    if (attributes_ok_) ::posix_spawnattr_destroy(&attributes_);
  }

  bool prepare(int child_stdin, int child_stdout, int child_stderr, const sigset_t& mask, ChildErrors errors,
               ChildGroup group) {
    if (!actions_ok_ || !attributes_ok_) return false;
    if (::posix_spawn_file_actions_adddup2(&actions_, child_stdin, STDIN_FILENO) != 0) return false;
    if (::posix_spawn_file_actions_adddup2(&actions_, child_stdout, STDOUT_FILENO) != 0) return false;
    if (errors == ChildErrors::discard &&
        ::posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0) != 0)
      return false;
    if (errors == ChildErrors::capture &&
        ::posix_spawn_file_actions_adddup2(&actions_, child_stderr, STDERR_FILENO) != 0)
      return false;
    // A host that ignores SIGPIPE (an interpreter usually does) would hand
    // that on through exec; the child gets the default dispositions back.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    if (::posix_spawnattr_setsigdefault(&attributes_, &defaults) != 0) return false;
    if (::posix_spawnattr_setsigmask(&attributes_, &mask) != 0) return false;
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (group == ChildGroup::own) {
      if (::posix_spawnattr_setpgroup(&attributes_, 0) != 0) return false;
      flags |= POSIX_SPAWN_SETPGROUP;
    }
    return ::posix_spawnattr_setflags(&attributes_, flags) == 0;
  }

  const posix_spawn_file_actions_t* actions() const noexcept { return &actions_; }
  const posix_spawnattr_t* attributes() const noexcept { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool actions_ok_ = false;
  bool attributes_ok_ = false;
};

// Waits for the child once; when the run unwinds before that, still reaps it
// so no zombie is left behind.
class ChildReaper {
 public:
  explicit ChildReaper(pid_t pid) : pid_(pid) {}
  ChildReaper(const ChildReaper&) = delete;
  ChildReaper& operator=(const ChildReaper&) = delete;
  ~ChildReaper() {
    if (pid_ > 0) wait();
  }

  std::optional<int> wait() noexcept {
    int status = 0;
    pid_t got;
    do {
      got = ::waitpid(pid_, &status, 0);
    } while (got < 0 && errno == EINTR);
    pid_ = -1;
    if (got < 0) return std::nullopt;
    return status;
  }

  // The child's status if it ends by itself within `milliseconds`, else none
  // (and the child is still to be waited for).
  std::optional<int> wait_briefly(int milliseconds) noexcept {
    for (int waited = 0; pid_ > 0 && waited <= milliseconds; ++waited) {
      int status = 0;
      const pid_t got = ::waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        pid_ = -1;
        return status;
      }
      if (got < 0 && errno != EINTR) return std::nullopt;
      ::usleep(1000);
    }
    return std::nullopt;
  }

 private:
  pid_t pid_;
};

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Where the child's output goes: appended to `into` up to `bound` bytes, or
// handed to `sink`; `exceeded` tells that the run was cut there.
struct OutputDrain {
  std::string* into = nullptr;
  std::uint64_t bound = UINT64_MAX;
  const ToolSink* sink = nullptr;
  bool exceeded = false;
};

// Standard error when it is captured: the first `bound` bytes kept.
struct ErrorsDrain {
  Fd* from_child = nullptr;
  std::string* into = nullptr;
  std::uint64_t bound = 0;
};

// One read from `fd` into the tail of `into`, at most `room` bytes kept; what
// lies past the room is read and dropped. Answers the read's result.
// The tail is not cleared first: a read of a few bytes into a 64 KiB chunk would
// otherwise pay for the whole chunk.
ssize_t read_some(int fd, std::string& into, std::size_t room, std::size_t chunk) {
  const std::size_t before = into.size();
  ssize_t got = 0;
  int error = 0;
  into.resize_and_overwrite(before + chunk, [&](char* data, std::size_t) {
    got = ::read(fd, data + before, chunk);
    error = errno;
    return before + (got > 0 ? std::min(static_cast<std::size_t>(got), room) : 0);
  });
  errno = error;
  return got;
}

// Feeds `input` and drains the output (and the captured standard error) until
// all are done. The write end is dropped at the first failed write: the child
// has stopped reading; with `feed_error`, that write's error number is kept
// there and the exchange ends. Output past the drain's bound, or refused by its
// sink, ends the exchange with `exceeded` set. Answers the error number of a
// failed poll or read, else 0.
// With `quiet` set, a child that sends nothing on either stream for that long
// ends the exchange with `*quiet_passed` set.
int exchange(Fd& to_child, Fd& from_child, std::string_view input, OutputDrain& output, ErrorsDrain errors = {},
             int* feed_error = nullptr, std::optional<std::chrono::milliseconds> quiet = std::nullopt,
             bool* quiet_passed = nullptr) {
  constexpr std::size_t chunk = 64 * 1024;
  using Clock = std::chrono::steady_clock;
  Clock::time_point heard = Clock::now();
  std::size_t written = 0;
  Fd none;
  Fd& from_errors = errors.from_child != nullptr ? *errors.from_child : none;
  const auto stop_all = [&] {
    to_child.reset();
    from_child.reset();
    from_errors.reset();
  };
  if (to_child.open() && input.empty()) to_child.reset();
  std::string sink_buffer;
  while (from_child.open() || to_child.open() || from_errors.open()) {
    pollfd watched[3];
    nfds_t count = 0;
    int read_slot = -1;
    int write_slot = -1;
    int errors_slot = -1;
    if (from_child.open()) {
      read_slot = static_cast<int>(count);
      watched[count++] = pollfd{from_child.get(), POLLIN, 0};
    }
    if (to_child.open()) {
      write_slot = static_cast<int>(count);
      watched[count++] = pollfd{to_child.get(), POLLOUT, 0};
    }
    if (from_errors.open()) {
      errors_slot = static_cast<int>(count);
      watched[count++] = pollfd{from_errors.get(), POLLIN, 0};
    }
    int wait_ms = -1;
    if (quiet) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(heard + *quiet - Clock::now()).count();
      wait_ms = static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
    }
    const int ready = ::poll(watched, count, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      // Nothing left to wait on safely: give up feeding, stop reading.
      const int error = errno;
      stop_all();
      return error;
    }
    if (ready == 0 && quiet && Clock::now() >= heard + *quiet) {
      *quiet_passed = true;
      stop_all();
      return 0;
    }
    if (write_slot >= 0 && watched[write_slot].revents != 0) {
      const std::size_t size = std::min(chunk, input.size() - written);
      const ssize_t done = ::write(to_child.get(), input.data() + written, size);
      if (done > 0) {
        written += static_cast<std::size_t>(done);
        if (written == input.size()) to_child.reset();
      } else if (done < 0 && errno != EINTR && !would_block(errno)) {
        const int error = errno;
        to_child.reset();  // EPIPE and the like: the rest is dropped
        if (feed_error != nullptr) {
          *feed_error = error;
          from_child.reset();
          from_errors.reset();
          return 0;
        }
      }
    }
    if (errors_slot >= 0 && watched[errors_slot].revents != 0) {
      const std::size_t room =
          errors.into->size() < errors.bound ? static_cast<std::size_t>(errors.bound - errors.into->size()) : 0;
      const ssize_t got = read_some(from_errors.get(), *errors.into, room, chunk);
      if (got > 0) heard = Clock::now();
      if (got == 0 || (got < 0 && errno != EINTR && !would_block(errno))) from_errors.reset();
    }
    if (read_slot >= 0 && watched[read_slot].revents != 0) {
      // Read straight into the tail of the one output buffer (or the sink's).
      std::string& into = output.sink != nullptr ? sink_buffer : *output.into;
      const ssize_t got = read_some(from_child.get(), into, chunk, chunk);
      const int error = errno;
      if (got > 0) heard = Clock::now();
      if (got == 0) from_child.reset();
      if (got < 0 && error != EINTR && !would_block(error)) {
        stop_all();
        return error;
      }
      const bool refused = output.sink != nullptr ? !sink_buffer.empty() && !(*output.sink)(sink_buffer)
                                                  : into.size() > output.bound;
      sink_buffer.clear();
      if (refused) {
        output.exceeded = true;
        stop_all();
        return 0;
      }
    }
  }
  return 0;
}

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

std::uint64_t child_launch_count() noexcept { return launches.load(std::memory_order_relaxed); }

std::expected<SpawnedChild, ChildError> spawn_child(const std::vector<std::string>& argv, ChildProgram program,
                                                    ChildErrors errors, std::span<const std::string> environment,
                                                    ChildGroup group) {
  const auto not_started = [](int error) { return std::unexpected(ChildError{ChildFailure::NotStarted, error}); };
  if (argv.empty()) return not_started(EINVAL);
  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  for (const std::string& argument : argv) {
    if (holds_nul(argument)) return not_started(EINVAL);
    arguments.push_back(const_cast<char*>(argument.c_str()));
  }
  arguments.push_back(nullptr);
  // The host's environment, less the names given, then the entries given.
  std::vector<char*> entries;
  if (!environment.empty()) {
    for (const std::string& entry : environment) {
      if (holds_nul(entry) || entry.find('=') == std::string::npos) return not_started(EINVAL);
    }
    const auto replaced = [&](std::string_view host) {
      const std::string_view name = host.substr(0, host.find('='));
      return std::any_of(environment.begin(), environment.end(), [&](const std::string& entry) {
        return std::string_view(entry).substr(0, entry.find('=')) == name;
      });
    };
    for (char** at = environ; *at != nullptr; ++at) {
      if (!replaced(*at)) entries.push_back(*at);
    }
    for (const std::string& entry : environment) entries.push_back(const_cast<char*>(entry.c_str()));
    entries.push_back(nullptr);
  }
  char* const* child_environment = environment.empty() ? environ : entries.data();

  std::optional<Pipe> in = make_pipe();
  if (!in) return not_started(errno);
  std::optional<Pipe> out = make_pipe();
  if (!out) return not_started(errno);
  std::optional<Pipe> err;
  if (errors == ChildErrors::capture) {
    err = make_pipe();
    if (!err) return not_started(errno);
  }
  // The child starts with the caller's mask, whatever a writer blocks later.
  sigset_t mask;
  sigemptyset(&mask);
  if (::pthread_sigmask(SIG_BLOCK, nullptr, &mask) != 0) return not_started(errno);
  SpawnSetup setup;
  if (!setup.prepare(in->read.get(), out->write.get(), err ? err->write.get() : -1, mask, errors, group))
    return not_started(errno);
  pid_t pid = 0;
  const int spawned =
      program == ChildProgram::search_path
          ? ::posix_spawnp(&pid, arguments[0], setup.actions(), setup.attributes(), arguments.data(),
                           child_environment)
          : ::posix_spawn(&pid, arguments[0], setup.actions(), setup.attributes(), arguments.data(),
                          child_environment);
  if (spawned != 0) return not_started(spawned);
  launches.fetch_add(1, std::memory_order_relaxed);
  // Only the child keeps its ends, so end of file and broken pipe can be seen.
  in->read.reset();
  out->write.reset();
  SpawnedChild child;
  child.pid = pid;
  child.to_child = in->write.release();
  child.from_child = out->read.release();
  if (err) {
    err->write.reset();
    child.errors_from_child = err->read.release();
  }
  return child;
}

int write_to_child(int fd, std::string_view bytes) {
  SigpipeMask mask;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t done = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (done > 0) {
      written += static_cast<std::size_t>(done);
    } else if (done < 0 && errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

namespace {

// What one run ends with, before its caller shapes it.
struct RunEnd {
  int status = 0;
  bool exceeded = false;
  bool quiet_passed = false;
};

// The one run loop: spawn, feed and drain, then wait; a run cut by its output
// drain has its child killed before it is reaped.
std::expected<RunEnd, ChildError> run_to_end(const std::vector<std::string>& argv,
                                             std::optional<std::string_view> input, ChildProgram program,
                                             ChildErrors errors, ChildFeed feed, OutputDrain& output,
                                             std::string* captured,
                                             std::optional<std::chrono::milliseconds> quiet = std::nullopt,
                                             std::span<const std::string> environment = {}) {
  auto spawned = spawn_child(argv, program, errors, environment);
  if (!spawned) return std::unexpected(spawned.error());
  ChildReaper reaper(spawned->pid);
  // Declared after the reaper: on unwinding they close first, so a child
  // waiting for end of input is not waited for with its input still open.
  Fd to_child(spawned->to_child);
  Fd from_child(spawned->from_child);
  Fd from_errors(spawned->errors_from_child);
  // No input: the child reads end of file at once.
  if (!input) to_child.reset();
  if (to_child.open() && ::fcntl(to_child.get(), F_SETFL, O_NONBLOCK) != 0) {
    const int error = errno;
    to_child.reset();
    from_child.reset();
    from_errors.reset();
    reaper.wait();
    return std::unexpected(ChildError{ChildFailure::NotWaited, error});
  }

  SigpipeMask mask;
  int feed_error = 0;
  ErrorsDrain errors_drain;
  if (from_errors.open()) errors_drain = ErrorsDrain{&from_errors, captured, tool_errors_bound};
  bool quiet_passed = false;
  const int exchange_error = exchange(to_child, from_child, input.value_or(std::string_view{}), output, errors_drain,
                                      feed == ChildFeed::whole ? &feed_error : nullptr, quiet, &quiet_passed);
  std::optional<int> status;
  // Its streams closed, a child still gets the deadline to end.
  if (quiet && !quiet_passed && !output.exceeded && feed_error == 0) {
    status = reaper.wait_briefly(static_cast<int>(std::min<long long>(quiet->count(), 1 << 30)));
    quiet_passed = !status;
  }
  if (quiet_passed) {
    ::kill(spawned->pid, SIGKILL);
    status = reaper.wait();
    if (!status) return std::unexpected(ChildError{ChildFailure::NotWaited, errno});
    return RunEnd{*status, false, true};
  }
  if (status) {
    // Ended within the deadline.
  } else if (output.exceeded) {
    ::kill(spawned->pid, SIGKILL);
    status = reaper.wait();
  } else if (feed_error != 0) {
    // A child that ended by itself on a failure (a missing command, a signal)
    // says more than the pipe it closed; one that stopped reading but lives,
    // or ended well, has not read everything and is stopped, not waited out.
    status = reaper.wait_briefly(100);
    const bool failed_itself = status && !(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    if (!failed_itself) {
      if (!status) {
        ::kill(spawned->pid, SIGKILL);
        reaper.wait();
      }
      return std::unexpected(ChildError{ChildFailure::NotFed, feed_error});
    }
  } else {
    status = reaper.wait();
  }
  if (!status) return std::unexpected(ChildError{ChildFailure::NotWaited, errno});
  if (exchange_error != 0) return std::unexpected(ChildError{ChildFailure::NotWaited, exchange_error});
  return RunEnd{*status, output.exceeded};
}

void set_end(int status, bool& exited, int& code) {
  if (WIFEXITED(status)) {
    exited = true;
    code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    code = WTERMSIG(status);
  }
}

}  // namespace

std::expected<ChildOutcome, ChildError> run_child(const std::vector<std::string>& argv,
                                                  std::optional<std::string_view> input, ChildProgram program,
                                                  ChildErrors errors, ChildFeed feed) {
  ChildOutcome outcome;
  OutputDrain output{&outcome.output};
  // Captured errors belong to run_tool; here they stay the host's.
  if (errors == ChildErrors::capture) errors = ChildErrors::inherit;
  auto ended = run_to_end(argv, input, program, errors, feed, output, nullptr);
  if (!ended) return std::unexpected(ended.error());
  set_end(ended->status, outcome.exited, outcome.code);
  return outcome;
}

std::string tool_quiet_text(std::string_view program, std::chrono::milliseconds deadline) {
  const std::string name(program.substr(program.rfind('/') == std::string_view::npos ? 0 : program.rfind('/') + 1));
  const auto ms = deadline.count();
  const std::string span = ms % 1000 != 0 ? std::to_string(ms) + " ms"
                                          : std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
  return name + " sent nothing for " + span + " and was stopped";
}

std::expected<ToolOutcome, ChildError> run_tool(const std::vector<std::string>& argv,
                                                std::optional<std::string_view> input, const ToolSink& sink,
                                                std::uint64_t output_bound, std::span<const std::string> environment) {
  ToolOutcome outcome;
  OutputDrain output{&outcome.output, output_bound, sink ? &sink : nullptr};
  auto ended = run_to_end(argv, input, ChildProgram::search_path, ChildErrors::capture, ChildFeed::drop_rest, output,
                          &outcome.errors, tool_quiet_deadline, environment);
  if (!ended) return std::unexpected(ended.error());
  set_end(ended->status, outcome.exited, outcome.code);
  outcome.output_exceeded = ended->exceeded;
  if (ended->quiet_passed) {
    // What the callers show of a failed run is its standard error.
    outcome.stopped_quiet = true;
    outcome.errors = tool_quiet_text(argv.front(), tool_quiet_deadline);
  }
  if (outcome.output_exceeded && !sink) outcome.output.resize(static_cast<std::size_t>(output_bound));
  return outcome;
}

std::optional<Value> run_sh_builtin(std::string_view command, const Value* input) {
  if (holds_nul(command)) return std::nullopt;
  std::optional<std::string> text;
  if (input != nullptr) {
    text.emplace();
    display_value(*input, *text);
    if (text->empty() || text->back() != '\n') text->push_back('\n');
  }
  std::expected<ChildOutcome, ChildError> ran =
      run_child({"sh", "-c", std::string(command)}, text ? std::optional<std::string_view>(*text) : std::nullopt);
  if (!ran || !ran->succeeded()) return std::nullopt;
  std::string decoded = decode_utf8_replacing(ran->output);
  if (!decoded.empty() && decoded.back() == '\n') decoded.pop_back();
  return Value::text(std::move(decoded));
}


// ---------------------------------------------------------------- the shell and default stages

namespace {

// The first argument's value: a literal as written, an expression's first
// value (Null for none); none for any other kind or without an argument.
std::optional<Value> first_argument(const Call& call, const Capsa& capsa, const EvalEnv& eval,
                                    const StageEnv& env) {
  if (call.args.empty()) return std::nullopt;
  const CommandArg& first = call.args.front();
  if (const auto* literal = std::get_if<LiteralArg>(&first.node)) return literal->value;
  if (const auto* expression = std::get_if<ExpressionArg>(&first.node)) {
    return eval_operand_first(*env.source, capsa.anchor, expression->expr, eval);
  }
  return std::nullopt;
}

}  // namespace

Context shell_stage(const Call& call, Context context, const StageEnv& env) {
  map_capsae_in_place(context, env, [&](Capsa& capsa, const EvalEnv& eval) {
    std::optional<std::string> command;
    NodeSample read;
    {
      ScratchHold collector;
      if (!call.args.empty()) {
        command.emplace();
        if (std::optional<Value> value = first_argument(call, capsa, eval, env)) display_value(*value, *command);
      }
      read = collector.take();
    }
    std::optional<Value> output;
    if (command && !command->empty()) {
      output = run_sh_builtin(*command, capsa.topic ? &*capsa.topic : nullptr);
    }
    NodeSet nodes = copy_node_list(capsa.nodes);
    nodes.sample.merge(read);
    capsa.nodes = std::move(nodes);
    capsa.topic = output ? std::move(*output) : Value();
    return true;
  });
  return context;
}

namespace {

// The default's value for one capsa, with the nodes it read: the first
// argument, an expression evaluated at the capsa without a position, a topic
// or nodes of its own (it stands in for the missing topic).
SampledValue default_argument_value(const Call& call, const Capsa& capsa, const StageEnv& env) {
  SampledValue out;
  if (call.args.empty()) return out;
  const CommandArg& first = call.args.front();
  if (const auto* literal = std::get_if<LiteralArg>(&first.node)) {
    out.value = literal->value;
    return out;
  }
  const auto* expression = std::get_if<ExpressionArg>(&first.node);
  if (expression == nullptr) return out;
  OperandScope scope = capsa_scope(capsa, 0, env);
  scope.ordinal.reset();
  scope.topic = nullptr;
  scope.topic_sample = nullptr;
  scope.topic_parts = nullptr;
  ScratchHold collector;
  out.value = eval_operand_first(*env.source, capsa.anchor, expression->expr, capsa_eval_env(capsa, scope, env));
  out.nodes.sample = collector.take();
  return out;
}

}  // namespace

Context default_stage(const Call& call, Context context, const StageEnv& env) {
  for (Capsa& capsa : context) {
    if (capsa.topic && !capsa.topic->is_null()) {
      capsa.nodes = copy_node_list(capsa.nodes);
      continue;
    }
    SampledValue given = default_argument_value(call, capsa, env);
    capsa.nodes = node_set_of_sample(std::move(given.nodes.sample));
    capsa.topic = std::move(given.value);
  }
  return context;
}

std::string tool_errors_text(const ToolOutcome& ran, const CredentialMask& mask) {
  return mask.apply(trim_white_space(decode_utf8_replacing(ran.errors)));
}

}  // namespace nilvo
