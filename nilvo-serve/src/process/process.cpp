#include "nilvo-serve/src/process/process.hpp"

#include "nilvo-engine/src/exec/commands/child_runner.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nilvo {

namespace {

constexpr std::size_t serve_read_buffer_bytes = 8192;

void close_serve_descriptor(int& fd) noexcept {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Whether the child `pid` has ended, left unreaped so its id stays its group's.
bool leader_ended(int pid) noexcept {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    if (errno != EINTR) return true;  // not our child any more: nothing to wait for
  return info.si_pid == pid;
}

// Ends the groups the programs in `leaders` lead: SIGTERM to all of each, a
// grace for the programs to go, then SIGKILL to whatever is left, and the
// programs reaped. A leader is reaped last, so until its group has been killed
// its id cannot be taken by another process and the signals reach only it.
void end_served_groups(std::span<const int> leaders) noexcept {
  for (int pid : leaders) ::kill(-pid, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + serve_stop_grace;
  const auto ended = [&] { return std::all_of(leaders.begin(), leaders.end(), leader_ended); };
  while (!ended() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (int pid : leaders) {
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

// A served program's group, the process that started it, the group's watcher
// and this process's end of the pipe the watcher reads.
struct ServedGroup {
  int group = -1;
  int owner = -1;
  int watcher = -1;
  int to_watcher = -1;
  bool operator==(const ServedGroup&) const = default;
};

// The groups of the programs this process serves from, ended when it exits
// (a document still open then is never destroyed). A child of a fork does not
// end its parent's groups, nor holds their watchers' pipes open.
struct ServedGroups {
  std::mutex mutex;
  std::vector<ServedGroup> groups;
};

void end_groups_at_exit() noexcept;
void lock_groups_for_fork() noexcept;
void unlock_groups_after_fork() noexcept;
void let_go_of_watchers_in_fork() noexcept;

ServedGroups& served_groups() {
  static ServedGroups* const groups = [] {
    auto* made = new ServedGroups();  // never destroyed: the exit handler uses it
    std::atexit(end_groups_at_exit);
    ::pthread_atfork(lock_groups_for_fork, unlock_groups_after_fork, let_go_of_watchers_in_fork);
    return made;
  }();
  return *groups;
}

// A fork copies this process's end of every watcher's pipe, close-on-exec or
// not, and a copy held open would keep the group alive past this process for
// as long as the fork lives. So a fork gives its copies up at once: each is
// made a descriptor of a pipe of its own under the same number (the fork's
// documents close that number as theirs when they go), closed where no pipe
// can be made. The list is held across the fork, so none is added meanwhile.
void lock_groups_for_fork() noexcept { served_groups().mutex.lock(); }

void unlock_groups_after_fork() noexcept { served_groups().mutex.unlock(); }

void let_go_of_watchers_in_fork() noexcept {
  for (const ServedGroup& group : served_groups().groups) {
    if (group.to_watcher < 0) continue;
    int spare[2];
    if (::pipe2(spare, O_CLOEXEC) != 0) {
      ::close(group.to_watcher);
      continue;
    }
    if (::dup3(spare[1], group.to_watcher, O_CLOEXEC) < 0) ::close(group.to_watcher);
    ::close(spare[0]);
    ::close(spare[1]);
  }
  served_groups().mutex.unlock();
}

// Ends a group's watcher before the group is ended here: once the group's
// leader is reaped its id may be another's, and a watcher woken later would
// signal that.
void end_watcher(int pid) noexcept {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void end_groups_at_exit() noexcept {
  std::vector<ServedGroup> left;
  {
    const std::lock_guard lock(served_groups().mutex);
    left.swap(served_groups().groups);
  }
  const int self = static_cast<int>(::getpid());
  std::vector<int> ours;
  for (const ServedGroup& group : left) {
    if (group.owner != self) continue;
    end_watcher(group.watcher);
    ours.push_back(group.group);
  }
  end_served_groups(ours);
}

// The caller holds the list's lock from before the watcher's pipe was made, so
// no fork between the two keeps a copy of it.
void add_served_group(int pid, int watcher, int to_watcher) {
  served_groups().groups.push_back({pid, static_cast<int>(::getpid()), watcher, to_watcher});
}

// False when the exit handler has taken the group already, or when this is a
// child of a fork and the group its parent's.
bool remove_served_group(int pid, int watcher, int to_watcher) noexcept {
  ServedGroups& groups = served_groups();
  const std::lock_guard lock(groups.mutex);
  const ServedGroup entry{pid, static_cast<int>(::getpid()), watcher, to_watcher};
  const auto found = std::find(groups.groups.begin(), groups.groups.end(), entry);
  if (found == groups.groups.end()) return false;
  groups.groups.erase(found);
  return true;
}

// The watcher of group `group`: a shell reading a pipe only this process
// writes to (its end close-on-exec, so no program started holds it, and given
// up by every fork, see `let_go_of_watchers_in_fork`), that
// meets the pipe's end when this process has gone however it went, a signal
// that no exit handler sees included, and then ends the group as `stop`
// does. In a group of its own, out of reach of signals sent to the host's.
std::expected<SpawnedChild, ChildError> start_watcher(int group) {
  static const std::string script =
      "read x; kill -TERM -$1 2>/dev/null && sleep " + std::to_string(serve_stop_grace.count() / 1000) +
      " && kill -KILL -$1 2>/dev/null; exit 0";
  auto spawned = spawn_child({"sh", "-c", script, "sh", std::to_string(group)}, ChildProgram::search_path,
                             ChildErrors::inherit, {}, ChildGroup::own);
  if (spawned) close_serve_descriptor(spawned->from_child);
  return spawned;
}

}  // namespace

ServeError reply_too_long_error(std::size_t bound) {
  return ServeError::protocol("reply exceeds " + std::to_string(bound) + " bytes");
}

ServeError reply_deadline_error(std::chrono::milliseconds deadline) {
  const auto count = deadline.count();
  return ServeError::protocol(count % 1000 == 0 ? "no reply within " + std::to_string(count / 1000) + " s"
                                                : "no reply within " + std::to_string(count) + " ms");
}

ServeProcess::ServeProcess(int pid, int to_child, int from_child, int watcher, int to_watcher) noexcept
    : pid_(pid), watcher_(watcher), to_watcher_(to_watcher), to_child_(to_child), from_child_(from_child) {}

ServeProcess::ServeProcess(ServeProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      watcher_(std::exchange(other.watcher_, -1)),
      to_watcher_(std::exchange(other.to_watcher_, -1)),
      reply_bound_(other.reply_bound_),
      reply_deadline_(other.reply_deadline_),
      to_child_(std::exchange(other.to_child_, -1)),
      from_child_(std::exchange(other.from_child_, -1)),
      buffer_(std::move(other.buffer_)),
      begin_(other.begin_),
      end_(other.end_),
      line_(std::move(other.line_)) {}

ServeProcess::~ServeProcess() { stop(); }

void ServeProcess::stop() noexcept {
  // Signalled before its pipes close, so the program does not meet a broken
  // pipe of its own first; a failure to signal (the group is gone already) is
  // no concern, the wait collects the program either way. A group the exit
  // handler has taken is its to end.
  const bool ours = pid_ > 0 && remove_served_group(pid_, watcher_, to_watcher_);
  if (ours) ::kill(-pid_, SIGTERM);
  close_serve_descriptor(to_child_);
  close_serve_descriptor(from_child_);
  if (ours) end_watcher(watcher_);
  close_serve_descriptor(to_watcher_);
  if (ours) end_served_groups(std::span<const int>(&pid_, 1));
  pid_ = -1;
  watcher_ = -1;
}

std::expected<ServeProcess, ServeError> ServeProcess::start(std::string_view command, std::size_t reply_bound,
                                                            std::chrono::milliseconds reply_deadline) {
  // A group of its own: `sh -c` may run the program as a child of its own
  // rather than exec it, and the program may start others; all go together.
  auto spawned = spawn_child({"sh", "-c", std::string(command)}, ChildProgram::search_path, ChildErrors::inherit, {},
                             ChildGroup::own);
  if (!spawned) return std::unexpected(ServeError::io(IoError::from_errno(spawned.error().error)));
  std::unique_lock groups(served_groups().mutex);
  auto watcher = start_watcher(spawned->pid);
  if (!watcher) {
    groups.unlock();
    ::close(spawned->to_child);
    ::close(spawned->from_child);
    end_served_groups(std::span<const int>(&spawned->pid, 1));
    return std::unexpected(ServeError::io(IoError::from_errno(watcher.error().error)));
  }
  add_served_group(spawned->pid, watcher->pid, watcher->to_child);
  groups.unlock();
  ServeProcess process(spawned->pid, spawned->to_child, spawned->from_child, watcher->pid, watcher->to_child);
  process.buffer_.resize(serve_read_buffer_bytes);
  process.reply_bound_ = reply_bound;
  process.reply_deadline_ = reply_deadline;
  return process;
}

std::expected<void, ServeError> ServeProcess::write(std::string_view bytes) {
  if (to_child_ < 0) return std::unexpected(ServeError::io(IoError::from_errno(EPIPE)));
  if (const int error = write_to_child(to_child_, bytes); error != 0)
    return std::unexpected(ServeError::io(IoError::from_errno(error)));
  return {};
}

long ServeProcess::fill(std::chrono::steady_clock::time_point deadline) {
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return fill_timed_out;
    pollfd ready{.fd = from_child_, .events = POLLIN, .revents = 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
    if (polled < 0 && errno != EINTR) return -static_cast<long>(errno);
    if (polled <= 0) continue;
    const ssize_t got = ::read(from_child_, buffer_.data(), buffer_.size());
    if (got >= 0) {
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
      return static_cast<long>(got);
    }
    if (errno != EINTR && errno != EAGAIN) return -static_cast<long>(errno);
  }
}

void ServeProcess::release_line() noexcept {
  if (line_.capacity() > (std::size_t{1} << 20)) std::string().swap(line_);
}

std::string ServeProcess::take_line_part(std::string_view part) {
  const std::size_t from = static_cast<std::size_t>(part.data() - line_.data());
  std::string out = std::move(line_);
  line_ = std::string();
  out.resize(from + part.size());
  out.erase(0, from);
  return out;
}

std::expected<ServeProcess::Line, ServeError> ServeProcess::read_line(std::chrono::steady_clock::time_point deadline) {
  line_.clear();
  bool any = false;
  while (true) {
    if (begin_ == end_) {
      if (from_child_ < 0) break;
      const long got = fill(deadline);
      if (got == fill_timed_out) return Line{Line::Kind::timed_out, {}};
      if (got < 0) return std::unexpected(ServeError::protocol(IoError::from_errno(static_cast<int>(-got)).text()));
      if (got == 0) break;
    }
    any = true;
    const char* start = buffer_.data() + begin_;
    const std::size_t available = end_ - begin_;
    const void* found = std::memchr(start, '\n', available);
    const std::size_t take = found ? static_cast<std::size_t>(static_cast<const char*>(found) - start) + 1 : available;
    if (line_.size() + take > reply_bound_) {
      // The stream is out of step from here: the caller gives the program up.
      line_.clear();
      line_.shrink_to_fit();
      return Line{Line::Kind::too_long, {}};
    }
    // Grown by half its size at a time, not doubled: a long reply's line then
    // holds at most half as much again as its text.
    if (line_.capacity() < line_.size() + take)
      line_.reserve(std::max({line_.size() + take, line_.size() + line_.size() / 2, std::size_t{8192}}));
    line_.append(start, take);
    begin_ += take;
    if (found) break;
  }
  if (!any) return Line{Line::Kind::end, {}};
  return Line{Line::Kind::text, line_};
}

}  // namespace nilvo
