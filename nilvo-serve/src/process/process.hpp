#pragma once

// The served program as a process: `sh -c COMMAND` started through the child
// runner's spawn setup, with its standard input and output on pipes that only
// the host and the child hold (close-on-exec), standard error, environment and
// working directory the host's. Messages are written whole, straight to the
// pipe; replies are read a line at a time through an 8192-byte buffer, a line
// held to at most `max_serve_reply_bytes` and waited for until a deadline
// (`serve_reply_deadline` for each reply). The command runs in a process
// group of its own, and the whole group goes with this object, with `stop`
// or when the host process exits: SIGTERM, `serve_stop_grace` for the program
// to end, SIGKILL to what is left, and the program waited for, so neither a
// program `sh` did not exec, nor what it started, nor a zombie is left. A host
// ended by a signal runs no exit handler: a watcher (a shell of its own group
// reading a pipe only the host holds, a fork of the host giving up its copy
// at once) then meets the pipe's end and ends the group the same way, whatever
// the host's forks live on to hold.

#include "nilvo-serve/src/error/error.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// How long a program given up has to end after SIGTERM before its group is killed.
inline constexpr std::chrono::milliseconds serve_stop_grace{1'000};

// The most bytes one reply line or frame may hold.
inline constexpr std::size_t max_serve_reply_bytes = 268'435'456;

// How long one reply may take, from its request to its last line.
inline constexpr std::chrono::milliseconds serve_reply_deadline{30'000};

// The failure of a reply past `bound` bytes.
ServeError reply_too_long_error(std::size_t bound);
// The failure of a reply not complete within `deadline`.
ServeError reply_deadline_error(std::chrono::milliseconds deadline);

class ServeProcess {
 public:
  // Starts `sh -c command`; Io when it cannot be started. Lines are held to
  // `reply_bound` bytes and replies to `reply_deadline` (smaller in tests).
  static std::expected<ServeProcess, ServeError> start(std::string_view command,
                                                       std::size_t reply_bound = max_serve_reply_bytes,
                                                       std::chrono::milliseconds reply_deadline = serve_reply_deadline);

  ServeProcess(ServeProcess&& other) noexcept;
  ServeProcess& operator=(ServeProcess&&) = delete;
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;
  ~ServeProcess();

  // The whole of `bytes` on the pipe; Io when the write fails (the program has
  // exited or closed its input), never a broken-pipe signal.
  std::expected<void, ServeError> write(std::string_view bytes);

  // The next line with its line feed (the last line of the stream may lack
  // one), the end of the stream, a line past the bound (known as soon as the
  // bound is passed; its rest is not read) or the deadline passed first. The
  // text lasts until the next call. A read failure gives Protocol with the
  // system's text.
  struct Line {
    enum class Kind : std::uint8_t { text, end, too_long, timed_out };
    Kind kind = Kind::end;
    std::string_view text;
  };
  std::expected<Line, ServeError> read_line(std::chrono::steady_clock::time_point deadline);
  // Gives back the memory of a long line once its text is read (it would else
  // stay held beside what was made of it).
  void release_line() noexcept;
  // The part of the last line's text (a view `read_line` gave) as a string of
  // its own, the line's memory moved into it, none left held here.
  std::string take_line_part(std::string_view part);

  // The deadline of a reply whose request is written now.
  std::chrono::steady_clock::time_point reply_deadline_from_now() const {
    return std::chrono::steady_clock::now() + reply_deadline_;
  }

  // Closes both pipes, ends the program's group and reaps the program; later
  // writes fail and later reads meet the end of the stream.
  void stop() noexcept;

  int pid() const noexcept { return pid_; }
  std::size_t reply_bound() const noexcept { return reply_bound_; }
  std::chrono::milliseconds reply_deadline() const noexcept { return reply_deadline_; }

 private:
  ServeProcess(int pid, int to_child, int from_child, int watcher, int to_watcher) noexcept;
  // Refills the buffer once bytes come before the deadline; 0 at the end of
  // the stream, else the bytes read, the error number as a negative count, or
  // `fill_timed_out`.
  static constexpr long fill_timed_out = -1'000'000;
  long fill(std::chrono::steady_clock::time_point deadline);

  int pid_ = -1;
  int watcher_ = -1;     // the group's watcher
  int to_watcher_ = -1;  // the pipe whose end wakes it
  std::size_t reply_bound_ = max_serve_reply_bytes;
  std::chrono::milliseconds reply_deadline_ = serve_reply_deadline;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffer_;  // 8192 bytes once started
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::string line_;
};

}  // namespace nilvo
