// The Google token road: the variable first, else a `gcloud` of this test
// written into a scratch directory, which notes each argument on a line of
// its own; and the integer rule the Google sources share.

#include "nilvo-engine/src/source/google/google.hpp"

#include "nilvo-base/tests/files/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace nilvo {
namespace {

// Each test sees a PATH with the scratch `bin` in front and both NILVO variables unset, so neither
// a `gcloud` installed on the machine nor a token in the caller's environment decides a result.
// The environment belongs to the whole process, which is why TearDown puts PATH back.
class GoogleToken : public testing::ScratchDirectoryTest {
 protected:
  void SetUp() override {
    ScratchDirectoryTest::SetUp();
    // Copied before setenv, which may invalidate the pointer getenv gave. With no PATH the pointer
    // is null, and a string must not be built from null.
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    std::filesystem::create_directories(dir_ / "bin");
    ::setenv("PATH", ((dir_ / "bin").string() + ":" + saved_path_).c_str(), 1);
    ::unsetenv("NILVO_GCP_TOKEN");
    ::unsetenv("NILVO_GCLOUD");
  }
  void TearDown() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    ::unsetenv("NILVO_GCP_TOKEN");
    ::unsetenv("NILVO_GCLOUD");
    ScratchDirectoryTest::TearDown();
  }
  // A tool at `where` that notes its arguments and then runs `body`.
  void tool(const std::filesystem::path& where, const std::string& body) {
    // The stream is a temporary, closed at the end of this statement: the script is complete
    // before it runs, and Linux refuses to execute a file still open for writing. The quoted "$@"
    // keeps an argument with spaces whole.
    std::ofstream(where) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '"
                         << (dir_ / "args").string() << "'\n" << body << "\n";
    ::chmod(where.c_str(), 0755);
  }
  void gcloud(const std::string& body) { tool(dir_ / "bin" / "gcloud", body); }
  // The arguments of the last run, "[a][b]"; empty when nothing ran since.
  std::string ran() {
    std::ifstream in(dir_ / "args");
    std::stringstream text;
    text << in.rdbuf();
    std::string out;
    // "[auth]\n[print-access-token]\n" becomes "[auth][print-access-token]"; the brackets keep an
    // empty argument visible as "[]".
    for (char c : text.str())
      if (c != '\n') out += c;
    // Removed so that the next call reports only a later run; without the file the stream reads
    // nothing and the result is empty.
    std::filesystem::remove(dir_ / "args");
    return out;
  }

  std::string saved_path_;
};

std::string outcome(const std::expected<std::string, std::string>& token) {
  return token ? "token " + *token : "fails " + token.error();
}

TEST_F(GoogleToken, TheVariableThenTheTool) {
  gcloud("printf 'tok\\n'");
  // A blank variable counts as none and the tool runs. An account starting with "-" could pass for
  // an option, so it is refused before the tool starts, but only when the variable gave no token.
  // An empty account is still passed on, unlike an absent one.
  const struct {
    const char* variable;  // null: unset
    std::optional<std::string_view> account;
    const char* outcome;
    const char* arguments;
  } cases[] = {
      {" abc\n", std::nullopt, "token abc", ""},
      {" abc\n", "-x", "token abc", ""},
      {"  \n", std::nullopt, "token tok", "[auth][print-access-token]"},
      {nullptr, "me@example.com", "token tok", "[auth][print-access-token][me@example.com]"},
      {nullptr, "", "token tok", "[auth][print-access-token][]"},
      {nullptr, "a b;$(x)", "token tok", "[auth][print-access-token][a b;$(x)]"},
      {nullptr, "-x", "fails gcloud account begins with \"-\": -x", ""},
  };
  for (const auto& c : cases) {
    if (c.variable != nullptr)
      ::setenv("NILVO_GCP_TOKEN", c.variable, 1);
    else
      ::unsetenv("NILVO_GCP_TOKEN");
    EXPECT_EQ(outcome(google_access_token(c.account)), c.outcome) << (c.variable ? c.variable : "(unset)");
    EXPECT_EQ(ran(), c.arguments) << c.outcome;
  }
}

TEST_F(GoogleToken, TheToolsFailuresAndOutput) {
  gcloud("printf 'ERROR: no account\\n' >&2; exit 1");
  EXPECT_EQ(outcome(google_access_token(std::nullopt)), "fails gcloud auth print-access-token failed: ERROR: no account");
  // `$$` is the script's own process, so the tool ends by a signal with nothing on standard error,
  // and the message stops after its colon.
  gcloud("kill -9 $$");
  EXPECT_EQ(outcome(google_access_token(std::nullopt)), "fails gcloud auth print-access-token failed: ");
  // Standard error on success is not the token; an empty output is an empty token.
  gcloud("echo noise >&2; printf ' t\\342\\200\\203\\n'");
  // The trimming covers more than ASCII: the octal bytes are a UTF-8 space, U+2003.
  EXPECT_EQ(outcome(google_access_token(std::nullopt)), "token t");
  gcloud("true");
  EXPECT_EQ(outcome(google_access_token(std::nullopt)), "token ");

  // PATH shrinks to the scratch `bin` alone, or an installed `gcloud` would be found. The scripts
  // still work, as /bin/sh is named in full and echo and printf are built into it.
  std::filesystem::remove(dir_ / "bin" / "gcloud");
  ::setenv("PATH", (dir_ / "bin").c_str(), 1);
  EXPECT_EQ(outcome(google_access_token(std::nullopt)), "fails running gcloud: No such file or directory");

  // NILVO_GCLOUD names the program, off the search path too.
  tool(dir_ / "elsewhere", "echo other");
  ::setenv("NILVO_GCLOUD", (dir_ / "elsewhere").c_str(), 1);
  EXPECT_EQ(outcome(google_access_token("me")), "token other");
  EXPECT_EQ(ran(), "[auth][print-access-token][me]");
  ::setenv("NILVO_GCLOUD", (dir_ / "missing").c_str(), 1);
  EXPECT_EQ(outcome(google_access_token(std::nullopt)),
            "fails running " + (dir_ / "missing").string() + ": No such file or directory");
}

TEST(GoogleInteger, SignDigitsAndRange) {
  // The lowest value has a magnitude one above the highest, so the two limits are tried separately
  // for each sign. Zero and "no integer" stay apart, since the results are compared as optionals.
  const std::pair<std::string_view, std::optional<std::int64_t>> cases[] = {
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"+5", 5},
      {"-0", 0},
      {"007", 7},
      {"12a", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"+-1", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_google_integer(text), expected) << text;
}

}  // namespace
}  // namespace nilvo
