// The outside annotator with the shell permitted: real sh running real
// commands and small scripts, fed through pipes while its output is read.

#include "nilvo-open/src/annotate/annotate.hpp"

#include "nilvo-open/src/facade/facade.hpp"
#include "nilvo-open/tests/open_failure.hpp"
#include "nilvo-base/tests/files/scratch_dir.hpp"
#include "nilvo-text/src/nav/nav.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

namespace nilvo {
namespace {

class Annotator : public testing::ScratchDirectoryTest {};

std::string annotator_failure(std::string_view command, std::string_view text) {
  auto output = run_annotator(command, text);
  return output ? "(ran)" : output.error().chain_text();
}

TEST_F(Annotator, FailuresSayWhatWentWrong) {
  const std::pair<std::string, std::string> cases[] = {
      {"echo ignored; exit 1", "annotator \"echo ignored; exit 1\" failed: exit status: 1"},
      {"nosuch-command-of-this-test", "annotator \"nosuch-command-of-this-test\" failed: exit status: 127"},
      {"kill -9 $$", "annotator \"kill -9 $$\" failed: signal: 9"},
      // Reads its input first: a command that ends well before the text is
      // written fails the feed instead, a race under load.
      {"cat >/dev/null; printf '\\351t\\351'", "annotator output is not UTF-8: not valid UTF-8 at byte 0"},
  };
  for (const auto& [command, message] : cases) EXPECT_EQ(annotator_failure(command, "text"), message) << command;
}

// A text far past a pipe's capacity goes in while the echo comes out.
TEST_F(Annotator, FeedsAndCollectsTogether) {
  std::string text;
  while (text.size() < (1u << 20)) text += "Anna met Vronsky. \u00c9t\u00e9.\n";
  auto echoed = run_annotator("cat", text);
  ASSERT_TRUE(echoed.has_value()) << echoed.error().chain_text();
  EXPECT_EQ(*echoed, text);
}

// A child that stops reading is killed and reaped, not waited out.
TEST_F(Annotator, AFailedFeedLeavesNoChildBehind) {
  const std::string text(1u << 20, 'a');
  EXPECT_EQ(annotator_failure("exec 0<&-; sleep 5", text), "feeding the annotator: Broken pipe");
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(Annotator, ItsAnnotationIsAlignedWithTheText) {
  write("n.txt", "Anna met Vronsky. He left.");
  write("annotate.sh",
        "cat > got.txt\n"
        "printf '1\\tAnna\\t_\\tPROPN\\t_\\t_\\t0\\troot\\t_\\t_\\n2\\tmet\\t_\\tVERB\\t_\\t_\\t1\\tx\\t_\\t_\\n"
        "3\\tVronsky.\\t_\\tPROPN\\t_\\t_\\t1\\tx\\t_\\t_\\n\\n1\\tHe\\t_\\tPRON\\t_\\t_\\t0\\troot\\t_\\t_\\n"
        "2\\tleft.\\t_\\tVERB\\t_\\t_\\t1\\tx\\t_\\t_\\n\\n'\n");
  OpenOptions shell;
  shell.allow_shell = true;
  auto opened = open_entry("corpus:n.txt?annotate=sh annotate.sh", shell);
  ASSERT_TRUE(opened.has_value()) << opened.error().chain_text();
  auto lines = query_lines(HostDocument(opened->kind, opened->adapter), "//token::upos");
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(*lines, (std::vector<std::string>{"PROPN", "VERB", "PROPN", "PRON", "VERB"}));
  EXPECT_EQ(testing::failure_of("corpus:n.txt?annotate=exit 3", shell), "annotator \"exit 3\" failed: exit status: 3");
  // Output that is no CoNLL-U; the command reads its input first, as above.
  const std::string not_conllu = testing::failure_of("corpus:n.txt?annotate=cat >/dev/null; echo x", shell);
  EXPECT_TRUE(not_conllu.starts_with("corpus: CoNLL-U")) << not_conllu;
}

}  // namespace
}  // namespace nilvo
