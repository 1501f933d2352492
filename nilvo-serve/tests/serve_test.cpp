/*
 * Exercises the serve client at its different depths: `serve_open` with its hello and format
 * exchange, `ServeTransport` with its cache and framings, and `ServeProcess` with the life of the
 * child program. Most tests write a `Plan`, start the scripted program over it, send requests and
 * then compare both the answers and the log the program kept. Others run plain shell commands that
 * stall, flood, exit or leave children behind. Failures are compared as message text, so a
 * reworded error shows up here.
 */
#include "nilvo-serve/src/adapter/adapter.hpp"

#include "nilvo-serve/tests/served_program.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace nilvo {
namespace {

using testing::format_request;
using testing::hello_request;
using testing::Plan;

class ServeOpen : public testing::ScriptedProgramTest {
 protected:
  std::expected<std::shared_ptr<ServeAdapter>, ServeError> open(const Plan& plan) {
    return serve_open(scripted(plan.text()));
  }
  // Gives "opened" on success, so that a test expecting a failure prints a readable mismatch.
  std::string failure(const Plan& plan) {
    auto opened = open(plan);
    return opened ? "opened" : opened.error().message();
  }
};

TEST_F(ServeOpen, TheHelloReplyDecidesNameAndFraming) {
  // A hello without a name leaves the served name at "served", and without formats no framing is
  // asked for.
  auto plain = open(Plan().hello());
  ASSERT_TRUE(plain) << plain.error().message();
  EXPECT_EQ((*plain)->served_name(), "served");
  EXPECT_FALSE((*plain)->dulm_framing());

  auto named = open(Plan().hello("{\"serve\":1,\"name\":\"notes\",\"formats\":[]}\n"));
  ASSERT_TRUE(named);
  EXPECT_EQ((*named)->served_name(), "notes");
  // Both programs logged into the one directory of this test, so two opens leave two hello
  // requests.
  EXPECT_EQ(requests(), (std::vector<std::string>{std::string(hello_request), std::string(hello_request)}));

  // The version must be the integer 1: the string "1", the float 1.0, another number, a reply that
  // is no object and a missing key all end in the same handshake message.
  for (std::string_view refused : {"{\"serve\":\"1\"}\n", "{\"serve\":1.0}\n", "{\"serve\":2}\n", "[1]\n", "{}\n"})
    EXPECT_EQ(failure(Plan().hello(refused)), "serve: handshake failed (no {\"serve\":1})") << refused;
  // An error reply to the hello is passed on in its own words instead of the handshake message.
  EXPECT_EQ(failure(Plan().hello("{\"error\":\"busy\"}\n")), "serve: busy");
}

TEST_F(ServeOpen, TheDulmFramingIsTakenOnlyWhenOfferedAndAccepted) {
  // Declining with `"ok":false` is no failure: the format request was sent, and the conversation
  // stays with JSON lines.
  auto declined = open(Plan().hello("{\"serve\":1,\"formats\":[\"dulm\"]}\n").reply(format_request, "{\"ok\":false}\n"));
  ASSERT_TRUE(declined);
  EXPECT_FALSE((*declined)->dulm_framing());
  EXPECT_EQ(requests().back(), format_request);

  // Without this the log would still hold the requests of the open above, and the exact comparison
  // below would fail.
  std::filesystem::remove(dir_ / "log");
  // Format names are matched by case: "DULM" is no offer, so the hello stays the only request.
  auto other_case = open(Plan().hello("{\"serve\":1,\"formats\":[\"DULM\",\"json\"]}\n"));
  ASSERT_TRUE(other_case);
  EXPECT_EQ(requests(), (std::vector<std::string>{std::string(hello_request)}));

  std::filesystem::remove(dir_ / "log");
  const std::string frame = ".!tulm\n!str'/@serve::op=root\n";
  // The planned reply to the root request starts with a blank line. It is skipped, not taken for
  // an empty frame, and the id 7 is read from the line after it.
  auto framed = open(Plan()
                         .hello("{\"serve\":1,\"formats\":[\"x\",\"dulm\"]}\n")
                         .reply(format_request, "{\"ok\":true}\n")
                         .reply(frame, "\n\n!int'/@serve::node=7\n\n")
                         .raw("frames_after_format", "true"));
  ASSERT_TRUE(framed);
  EXPECT_TRUE((*framed)->dulm_framing());
  EXPECT_EQ((*framed)->root(), 7u);
  // The log keeps a frame as one JSON string, so its line breaks survive and the whole frame
  // compares as a single request.
  EXPECT_EQ(requests().back(), frame);

  // Unlike `"ok":false`, an error reply to the format request fails the whole open.
  EXPECT_EQ(failure(Plan().hello("{\"serve\":1,\"formats\":[\"dulm\"]}\n").reply(format_request, "{\"error\":\"no\"}\n")),
            "serve: no");
}

// The message depends on timing: a program gone before the hello is written gives a broken pipe,
// one gone afterwards gives a closed stream. Both are accepted.
TEST_F(ServeOpen, ACommandThatEndsAtOnceFailsTheOpen) {
  for (std::string_view command : {"", "exit 3", "true", "exec /nonexistent/program 2>/dev/null"}) {
    auto opened = serve_open(command);
    ASSERT_FALSE(opened) << command;
    const std::string message = opened.error().message();
    EXPECT_TRUE(message == "serve: server closed the stream" || message == "serve: Broken pipe") << message;
  }
}

class ServeTransportTest : public testing::ScriptedProgramTest {
 protected:
  ServeTransport start(const Plan& plan, std::size_t bound = max_serve_reply_bytes) {
    auto process = ServeProcess::start(scripted(plan.text()), bound);
    EXPECT_TRUE(process.has_value());
    return ServeTransport(std::move(*process));
  }
};

// Text that does not parse is recorded as a test failure and yields an empty `Document`. `EXPECT`
// is needed because gtest's `ASSERT` macros cannot be used in a function that returns a value.
Document message(std::string_view json) {
  auto read = read_json_document(json);
  EXPECT_TRUE(read.has_value()) << json;
  return read ? std::move(*read) : Document();
}

// Quotes text as a JSON string, because `Plan::raw` inserts its value as it stands.
std::string json_text_of(std::string_view text) {
  std::string out;
  append_json_quote(text, out);
  return out;
}

// Folds reply and failure into one string, so both are checked with the same comparison.
std::string answer(ServeTransport& transport, std::string_view request) {
  auto reply = transport.request(message(request));
  return reply ? document_compact_json(**reply) : reply.error().message();
}

TEST_F(ServeTransportTest, RepliesAreCachedByRequestTextButErrorsAreNot) {
  const std::string a = R"({"op":"a"})";
  const std::string b = R"({"op":"b"})";
  ServeTransport transport = start(Plan()
                                       .replies(a, {"{\"n\":1}\n", "{\"n\":2}\n"})
                                       .replies(b, {"{\"error\":\"later\"}\n", "  \n\t\n[3]\n", "7\n"}));
  EXPECT_EQ(answer(transport, a), R"({"n":1})");
  // The extra spaces vanish when the request is parsed and written again, so it meets the cache
  // entry of `a`; a second exchange would have brought `{"n":2}`.
  EXPECT_EQ(answer(transport, R"({ "op" : "a" })"), R"({"n":1})");
  // The error is not kept, so `b` is sent again. Its second reply starts with lines of white
  // space, which are skipped before `[3]`; that answer is cached and the planned 7 is never asked
  // for.
  EXPECT_EQ(answer(transport, b), "serve: later");
  EXPECT_EQ(answer(transport, b), "[3]");
  EXPECT_EQ(answer(transport, b), "[3]");
  EXPECT_EQ(requests(), (std::vector<std::string>{a, b, b}));
  // One exchange for `a` and two for `b`; cached answers do not count.
  EXPECT_EQ(transport.exchanges(), 3u);
}

TEST_F(ServeTransportTest, AReplyLineMustHoldOneJsonValue) {
  const std::string two = R"({"op":"two"})";
  const std::string next = R"({"op":"next"})";
  // The second reply is wrapped in U+00A0 and U+3000, white space outside ASCII, and must still
  // read as one value.
  ServeTransport transport =
      start(Plan().reply(two, "{\"a\":1} {\"b\":2}\n").reply(next, "\xC2\xA0{\"ok\":1}\xE3\x80\x80\n"));
  const std::string bad = answer(transport, two);
  EXPECT_TRUE(bad.starts_with("serve: bad message: ")) << bad;
  // The conversation goes on with the next request.
  EXPECT_EQ(answer(transport, next), R"({"ok":1})");
}

TEST_F(ServeTransportTest, AfterTheProgramEndsCachedAnswersStay) {
  const std::string a = R"({"op":"a"})";
  ServeTransport transport = start(Plan().reply(a, "{\"n\":1}\n").raw("exit_on", json_text_of(R"({"op":"bye"})")));
  EXPECT_EQ(answer(transport, a), R"({"n":1})");
  // The program ends on this request without a reply, which the transport reports as a closed
  // stream.
  EXPECT_EQ(answer(transport, R"({"op":"bye"})"), "serve: server closed the stream");
  EXPECT_EQ(answer(transport, a), R"({"n":1})");
  // `c` was never answered before, so it meets the failure, while `a` above was served from the
  // cache.
  EXPECT_EQ(answer(transport, R"({"op":"c"})"), "serve: server closed the stream");
}

TEST_F(ServeTransportTest, ALinePastTheBoundEndsTheConversation) {
  const std::string a = R"({"op":"a"})";
  const std::string b = R"({"op":"b"})";
  // The 100 bytes of the second reply pass the bound of 64. The `{"n":1}` line behind them would
  // be taken for the answer to the next request if reading went on.
  ServeTransport transport = start(Plan().reply(a, "{\"n\":0}\n").reply(b, std::string(100, 'x') + "\n{\"n\":1}\n"), 64);
  EXPECT_EQ(answer(transport, a), R"({"n":0})");
  EXPECT_EQ(answer(transport, b), "serve: reply exceeds 64 bytes");
  // The stream is out of step: the program is given up, and only the cache answers.
  EXPECT_EQ(answer(transport, R"({"op":"c"})"), "serve: reply exceeds 64 bytes");
  EXPECT_EQ(answer(transport, a), R"({"n":0})");
  // `c` is missing from the log: after the failure nothing more is sent.
  EXPECT_EQ(requests(), (std::vector<std::string>{a, b}));
}

// Programs that never finish a reply, each with the failure it ends in; the
// program is killed and reaped, and the next request fails at once the same way
// (well within one more deadline, however slow the machine).
TEST(ServeProcessTest, RepliesThatNeverEndFailWithinTheirBounds) {
  // `sleep` sends nothing and `printf` stops in mid-line, so both meet the deadline. `yes ''`
  // sends endless blank lines, which must count toward the byte bound although they are skipped,
  // and `/dev/zero` never ends its line.
  const std::pair<std::string_view, std::string_view> programs[] = {
      {"exec sleep 600", "serve: no reply within 1 s"},
      {"exec yes ''", "serve: reply exceeds 4096 bytes"},
      {"exec cat /dev/zero", "serve: reply exceeds 4096 bytes"},
      {"printf '{\"serve\"'; exec sleep 600", "serve: no reply within 1 s"},
  };
  for (const bool frames : {false, true}) {
    for (const auto& [command, failure] : programs) {
      auto process = ServeProcess::start(command, 4096, std::chrono::milliseconds(1000));
      ASSERT_TRUE(process);
      const int pid = process->pid();
      ServeTransport transport(std::move(*process));
      if (frames) transport.use_dulm_framing();
      EXPECT_EQ(answer(transport, R"({"op":"a"})"), failure) << command;
      EXPECT_EQ(::kill(pid, 0), -1) << command << ": the program is reaped";
      const auto before = std::chrono::steady_clock::now();
      EXPECT_EQ(answer(transport, R"({"op":"b"})"), failure) << command;
      EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000)) << command;
      ASSERT_TRUE(transport.failure().has_value());
      // The second request failed without being sent, so the count stays at 1.
      EXPECT_EQ(transport.exchanges(), 1u);
    }
  }
}

TEST_F(ServeTransportTest, FramesEndAtABlankLineOrTheEndOfTheStream) {
  const std::string first = ".!tulm\n!str'/@serve::op=a\n";
  const std::string second = ".!tulm\n!str'/@serve::op=b\n";
  const std::string third = ".!tulm\n!str'/@serve::op=c\n";
  // The first frame is closed by a line holding a single space, the second by an empty line. The
  // third is cut off in mid-line by the program's exit.
  ServeTransport transport = start(Plan()
                                       .reply(first, "!int'/@serve/n::0=1\n!str'/@serve/n::kind=list\n \n")
                                       .reply(second, "!int'/@serve::x=1\n!int'/@serve::y=1\n\n")
                                       .reply(third, "!int'/@serve::x=1")
                                       .raw("exit_after", json_text_of(third))
                                       .raw("frames", "true"));
  transport.use_dulm_framing();
  EXPECT_EQ(answer(transport, R"({"op":"a"})"), R"({"n":[1]})");
  EXPECT_EQ(answer(transport, R"({"op":"b"})"), R"({"x":1,"y":1})");
  // The end of the stream hands over what was read, and the frame reader then refuses it for its
  // missing line end; the failure is not reported as a closed stream.
  EXPECT_EQ(answer(transport, R"({"op":"c"})"), "serve: dulm frame: LexErrorAt { error: MissingFinalEol, line: 0 }");
  EXPECT_EQ(requests(), (std::vector<std::string>{first, second, third}));
}

TEST_F(ServeTransportTest, AFrameEndingWithTheStreamIsRead) {
  const std::string first = ".!tulm\n!str'/@serve::op=a\n";
  // The last line is whole here and no blank line follows, so the end of the stream alone closes
  // the frame.
  ServeTransport transport = start(Plan().reply(first, "\n!int'/@serve::z=2\n").raw("exit_after", json_text_of(first)).raw("frames", "true"));
  transport.use_dulm_framing();
  EXPECT_EQ(answer(transport, R"({"op":"a"})"), R"({"z":2})");
}

TEST(ServeProcessTest, DroppingTheProcessKillsAndReapsIt) {
  auto process = ServeProcess::start("exec sleep 30");
  ASSERT_TRUE(process);
  const int pid = process->pid();
  ASSERT_EQ(::kill(pid, 0), 0);
  { ServeProcess gone = std::move(*process); }
  // A zombie still answers kill(pid, 0); a reaped child does not.
  EXPECT_EQ(::kill(pid, 0), -1);
  // `kill` also returns -1 when permission is lacking; ESRCH shows that the process is gone.
  EXPECT_EQ(errno, ESRCH);
}

// By default such a write raises SIGPIPE, which would end the test binary; it has to come back as
// an Io error.
TEST(ServeProcessTest, WritingToAnEndedProgramFailsWithoutASignal) {
  auto process = ServeProcess::start("exec true");
  ASSERT_TRUE(process);
  // More than a pipe holds: the write meets the closed end whatever the timing.
  auto written = process->write(std::string(1 << 20, 'x'));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().variant(), ServeError::Variant::Io);
  EXPECT_EQ(written.error().message(), "serve: Broken pipe");
}

// The program and all it started, as a test sees them: the ids written by a
// command that leaves a background child and a foreground one `sh` does not
// exec. Once `sh` is gone they are orphans reaped by whoever adopts them, so
// their end is waited for (a zombie counts as ended).
class ServeGroupTest : public testing::ScriptedProgramTest {
 protected:
  // The closing `true` keeps `sh` from replacing itself with the inner shell. That inner shell
  // writes its own id and then execs `sleep`, which keeps the id, so the file names the process
  // that lasts.
  std::string leaving_children(std::string_view prefix = "") {
    const std::string dir = dir_.string();
    return std::string(prefix) + "sleep 600 & echo $! > '" + dir + "/background'; sh -c 'echo $$ > \"" + dir +
           "/foreground\"; exec sleep 600'; true";
  }
  // The id in `name` once the command has written it whole.
  int written_pid(std::string_view name) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      std::ifstream in(dir_ / name);
      std::stringstream text;
      text << in.rdbuf();
      // `echo` writes the line end last, so a file that reads "123" without it may be half written
      // and is read again.
      if (const std::string got = text.str(); got.ends_with('\n')) return std::stoi(got);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << name << " was never written";
    return -1;
  }
  static bool ended(int pid) {
    // Only ESRCH means gone; a process that exists but may not be signalled still counts as
    // running.
    if (::kill(pid, 0) != 0) return errno == ESRCH;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The program name stands in parentheses and may itself hold spaces or `)`, so the last `)` is
    // searched and the state letter lies two characters on: in "12 (sleep) Z" that is index 9,
    // then 11. An empty line means the process vanished after the `kill` above.
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || (close + 2 < line.size() && line[close + 2] == 'Z');
  }
  static bool ends_in_time(int pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ended(pid)) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  void expect_children_end(std::string_view what) {
    for (const char* name : {"background", "foreground"}) {
      const int pid = written_pid(name);
      // `written_pid` gives -1 on a timeout, and `kill(-1, SIGKILL)` would hit every process this
      // user may signal.
      if (pid <= 0) continue;
      EXPECT_TRUE(ends_in_time(pid)) << what << ": the " << name << " child " << pid << " is left running";
      ::kill(pid, SIGKILL);  // not to outlive a failed test
    }
    // The next command in this directory writes the same names; old files would hand out the ids
    // of children already gone.
    std::filesystem::remove(dir_ / "background");
    std::filesystem::remove(dir_ / "foreground");
  }
};

// The command's whole group goes when the process is dropped, a group that
// ignores SIGTERM after the grace, and when a reply's deadline gives it up.
TEST_F(ServeGroupTest, AProgramGivenUpTakesAllItStartedWithIt) {
  // A signal ignored through `trap ''` stays ignored in the children, so SIGTERM ends none of the
  // group in the second round.
  for (std::string_view prefix : {"", "trap '' TERM; "}) {
    auto process = ServeProcess::start(leaving_children(prefix));
    ASSERT_TRUE(process);
    // Waits until both children exist, as the background id is written first; dropping the process
    // sooner would test too little.
    written_pid("foreground");
    { ServeProcess gone = std::move(*process); }
    expect_children_end(prefix.empty() ? "dropped" : "dropped, deaf to SIGTERM");
  }
  // The command never answers the hello, so the open fails at its deadline. No adapter is returned
  // that could be dropped, so the failed open itself has to end the group.
  auto opened = serve_open(leaving_children(), ServeLimits{.reply_deadline = std::chrono::milliseconds(500)});
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message(), "serve: no reply within 500 ms");
  expect_children_end("past the deadline");
}

}  // namespace
}  // namespace nilvo
