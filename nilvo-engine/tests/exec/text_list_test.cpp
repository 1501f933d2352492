/*
 * Checks text_in_text_list, which tells whether a text is in a list and keeps a set built from the
 * list last asked about. The set belongs to one list object rather than to its contents, and
 * text_set_build_count shows when a new one was made. Every test body goes through
 * on_fresh_thread, and the expected counts start from no set built. The lists are made exactly as
 * long as text_list_set_threshold, the length at which these tests expect a set.
 */
#include "nilvo-engine/src/exec/compare/compare.hpp"

#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace nilvo {
namespace {

using nilvo::testing::on_fresh_thread;

// Gives the texts prefix0 to prefix(n-1), all different. The tests look for "t5" and miss "t64",
// which holds only while the threshold lies between 6 and 64.
ListHandle numbered_texts(std::size_t n, const std::string& prefix = "t") {
  auto list = std::make_shared<List>();
  for (std::size_t i = 0; i < n; ++i) list->push_back(Value::text(prefix + std::to_string(i)));
  return list;
}

TEST(TextInTextList, AnswersFromTheSetOfTheListLastAsked) {
  on_fresh_thread([] {
    ListHandle list = numbered_texts(text_list_set_threshold);
    EXPECT_EQ(text_in_text_list("t5", list), TextListAnswer::found);
    EXPECT_EQ(text_in_text_list("t64", list), TextListAnswer::not_found);
    EXPECT_EQ(text_in_text_list("T5", list), TextListAnswer::not_found);
    // Three questions, hits and misses alike, were answered from one build.
    EXPECT_EQ(text_set_build_count(), 1u);

    ListHandle equal = numbered_texts(text_list_set_threshold);  // equal contents, another list
    EXPECT_EQ(text_in_text_list("t5", equal), TextListAnswer::found);
    EXPECT_EQ(text_set_build_count(), 2u);
  });
}

TEST(TextInTextList, ANonTextElementGivesNoAnswerAndKeepsTheEntry) {
  on_fresh_thread([] {
    ListHandle list = numbered_texts(text_list_set_threshold);
    EXPECT_EQ(text_in_text_list("t1", list), TextListAnswer::found);
    ListHandle mixed = numbered_texts(text_list_set_threshold);
    // The Integer comes last, after "t1", so a plain scan would have found the text before
    // reaching it. The answer is still no_answer, because one element that is no Text rules out
    // the whole list.
    mixed->push_back(Value::integer(1));
    EXPECT_EQ(text_in_text_list("t1", mixed), TextListAnswer::no_answer);
    EXPECT_EQ(text_in_text_list("t1", mixed), TextListAnswer::no_answer);
    EXPECT_EQ(text_set_build_count(), 1u);
    EXPECT_EQ(text_in_text_list("t2", list), TextListAnswer::found);  // the old entry still serves
    EXPECT_EQ(text_set_build_count(), 1u);
  });
}

TEST(TextInTextList, AFreedListIsNeverTakenForANewOne) {
  on_fresh_thread([] {
    ListHandle list = numbered_texts(text_list_set_threshold, "old");
    EXPECT_EQ(text_in_text_list("old1", list), TextListAnswer::found);
    // Frees the list so that the next one may be given the same address. An entry matched by
    // address alone would then answer "old1" from the old set.
    list.reset();
    ListHandle replacement = numbered_texts(text_list_set_threshold, "new");
    EXPECT_EQ(text_in_text_list("old1", replacement), TextListAnswer::not_found);
    EXPECT_EQ(text_in_text_list("new1", replacement), TextListAnswer::found);
    EXPECT_EQ(text_set_build_count(), 2u);
  });
}

TEST(TextInTextList, TheEmptyListAnswersNotFound) {
  on_fresh_thread([] {
    EXPECT_EQ(text_in_text_list("", std::make_shared<List>()), TextListAnswer::not_found);
    // A null handle is answered like a list without elements.
    EXPECT_EQ(text_in_text_list("x", nullptr), TextListAnswer::not_found);
  });
}

}  // namespace
}  // namespace nilvo
