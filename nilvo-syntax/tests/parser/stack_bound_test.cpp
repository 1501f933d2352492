// The parser's stack is bounded as well as its depth: the deepest query each
// recursing rule accepts parses on a thread with a 256 KiB stack (secondary
// threads get 512 KiB or less on some platforms), and one level deeper is the
// nesting refusal there too, not an overflow.

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace nilvo {
namespace {

// "ok" or the failure's display.
std::string stack_test_outcome(std::string_view text) {
  auto lexed = lex_query(text);
  if (!lexed) return lexed.error().display();
  auto query = parse_query(lexed->tokens, lexed->spans, {}, nullptr);
  if (!query) return query.error().display();
  return "ok";
}

// The outcome of parsing `text` on a thread of its own with a stack of `bytes`.
std::string outcome_on_small_stack(const std::string& text, std::size_t bytes) {
  struct Call {
    const std::string* text;
    std::string outcome;
  } call{&text, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  const int created = pthread_create(
      &thread, &attr,
      [](void* arg) -> void* {
        auto* c = static_cast<Call*>(arg);
        c->outcome = stack_test_outcome(*c->text);
        return nullptr;
      },
      &call);
  pthread_attr_destroy(&attr);
  if (created != 0) return "no thread";
  pthread_join(thread, nullptr);
  return call.outcome;
}

// The sanitizer's red zones around every local, and its build's lighter
// inlining, take room an optimised build does not (between 512 KiB and 1 MiB
// here); the 256 KiB bound is the optimised build's, which the module's tests
// hold on a Python thread.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t stack_bytes = 4 * 256 * 1024;
#else
constexpr std::size_t stack_bytes = 256 * 1024;
#endif

// `head`, `open` n times, `middle`, `close` n times, `tail`.
struct Nest {
  const char* head;
  const char* open;
  const char* middle;
  const char* close;
  const char* tail;

  std::string at(std::size_t depth) const {
    std::string text = head;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += middle;
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text + tail;
  }
};

TEST(StackBound, TheDeepestAcceptedNestOfEveryRecursingRuleFitsA256KiBStack) {
  const Nest nests[] = {
      {"= ", "abs(", "1", ")", ""},           // calls: a value expression per argument
      {"= ", "abs(1 + ", "1", ")", ""},       // the right side of a sum in each
      {"= ", "(1 + ", "1", ")", ""},          // value groups
      {"= ", "- ", "1", "", ""},              // negations
      {"/a[", "! ", "::b", "", "]"},          // not
      {"= ", "@(", "1", ")", ""},             // lists
      {"= ", "%(k = ", "1", ")", ""},         // records
      {"= \"", "${\"", "x", "\"}", "\""},     // holes in texts
      {"/a[", "/b[", "::c", "]", "]"},        // paths in predicates
      {"/a[", "(/b", "1", ")", "]"},          // navigation groups
      {"= ", "(::a ? ", "1", " : 2)", ""},    // conditionals
      {"/a[::b = ", "(", "1", ")", "]"},      // the right side of a comparison
      {"= ", "p(", "1", ")", ""},             // an unknown command, refused after its operands
  };
  const std::string too_deep = "query nested more than 64 levels deep";
  for (const Nest& nest : nests) {
    std::size_t depth = 0;
    while (depth < 100 && stack_test_outcome(nest.at(depth + 1)).find(too_deep) == std::string::npos) ++depth;
    ASSERT_LT(depth, 100u) << nest.at(1);
    const std::string deepest = nest.at(depth);
    EXPECT_EQ(outcome_on_small_stack(deepest, stack_bytes), stack_test_outcome(deepest)) << deepest;
    EXPECT_NE(outcome_on_small_stack(nest.at(depth + 1), stack_bytes).find(too_deep), std::string::npos)
        << nest.at(depth + 1);
  }
}

}  // namespace
}  // namespace nilvo
