/*
 * Exercises the run state kept per thread: the stack of run frames with their settings, errors,
 * notices and output tally, and beside it topics, memos, node samples and stage ordinals. Short
 * scenarios sit in the frame_life table, and longer ones are tests of their own. A plain pop
 * leaves the popped frame in a base frame, where the take functions and last_run_output find its
 * results. NestedRunFrame instead passes its error and notices to the frame around it. Tests that
 * touch thread state run through on_fresh_thread, so what one leaves behind cannot reach the next.
 */
#include "nilvo-engine/src/exec/memo/memo.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::on_fresh_thread;
using nilvo::testing::TestLibrary;

// The bound serves as a marker: reading it back tells which frame's settings are in force.
RunSettings with_bound(std::uint64_t bound) {
  RunSettings s;
  s.quantifier_bound = bound;
  return s;
}

EnvironmentEntry environment(std::string name, bool shell) {
  return EnvironmentEntry{std::move(name), shell ? "shell:" : "exec:/bin", shell};
}

// One scenario of the table below; the name is the rule it shows, and the body is run by
// RunFrames.Sequences.
struct Sequence {
  const char* name;
  std::function<void()> body;
};

// Each sequence starts on a thread of its own, so from an empty stack and a
// base frame with default settings.
const Sequence frame_life[] = {
    {"a push without settings on an empty stack takes the defaults, not the base's",
     [] {
       push_run_frame(with_bound(5));
       pop_run_frame();
       EXPECT_EQ(read_quantifier_bound(), 5u);  // the base holds the popped frame
       push_run_frame();
       // Settings are inherited from a frame on the stack only. The base still holds the bound 5,
       // but the stack is empty, so the new frame has no bound.
       EXPECT_EQ(read_quantifier_bound(), std::nullopt);
       pop_run_frame();
     }},
    {"an inner frame inherits the settings but keeps its notices to itself",
     [] {
       push_run_frame(with_bound(5));
       push_run_frame();
       EXPECT_EQ(read_quantifier_bound(), 5u);
       note_notice("inner");
       pop_run_frame();
       // The notice is read from the base, where the inner frame landed, although the outer frame
       // is still pushed.
       EXPECT_EQ(take_notices(), std::vector<std::string>{"inner"});
       pop_run_frame();
       EXPECT_EQ(take_notices(), std::vector<std::string>{});
     }},
    {"a pop on an empty stack changes nothing",
     [] {
       push_run_frame(with_bound(7));
       record_source_error("kept");
       pop_run_frame();
       // The stack is already empty here. The base must keep the bound and error it got from the
       // first pop.
       pop_run_frame();
       EXPECT_EQ(read_quantifier_bound(), 7u);
       EXPECT_EQ(take_source_error(), "kept");
     }},
    {"after two pops the base holds the second frame; the first one's error is gone",
     [] {
       push_run_frame(with_bound(1));
       record_source_error("outer");
       push_run_frame(with_bound(2));
       record_source_error("inner");
       note_notice("inner notice");
       pop_run_frame();
       pop_run_frame();
       // The inner frame is popped first and fills the base with bound 2 and its error and notice.
       // Popping the outer one replaces all of that, so the bound is 1 and the notice list is
       // empty.
       EXPECT_EQ(read_quantifier_bound(), 1u);
       EXPECT_EQ(take_source_error(), "outer");
       EXPECT_EQ(take_notices(), std::vector<std::string>{});
     }},
    {"with no frame pushed, errors and notices go to the base",
     [] {
       record_source_error("base");
       note_notice("base notice");
       EXPECT_EQ(take_source_error(), "base");
       EXPECT_EQ(take_notices(), std::vector<std::string>{"base notice"});
     }},
    {"the topic is the last bound value",
     [] {
       EXPECT_EQ(current_topic(), std::nullopt);
       push_topic(Value::integer(1));
       push_topic(Value::text("two"));
       ASSERT_TRUE(current_topic());
       EXPECT_EQ(current_topic()->as_text(), "two");
       pop_topic();
       ASSERT_TRUE(current_topic());
       EXPECT_EQ(current_topic()->as_int(), 1);
       pop_topic();
       EXPECT_EQ(current_topic(), std::nullopt);
       pop_topic();  // nothing bound: no effect
       EXPECT_EQ(current_topic(), std::nullopt);
     }},
    {"memo slots match on both key words and are independent",
     [] {
       auto table = std::make_shared<const std::vector<Link>>(std::vector<Link>{{"r", 9}});
       cache_edges(MemoSlot::links, 1, 2, table);
       // Handles compare by address, so this asks for the very table that was stored and not for
       // an equal copy.
       EXPECT_EQ(cached_edges(MemoSlot::links, 1, 2), table);
       EXPECT_EQ(cached_edges(MemoSlot::links, 1, 3), nullptr);
       EXPECT_EQ(cached_edges(MemoSlot::links, 2, 2), nullptr);
       EXPECT_EQ(cached_edges(MemoSlot::backlinks, 1, 2), nullptr);  // a put into A leaves B untouched
       auto other = std::make_shared<const std::vector<Link>>();
       cache_edges(MemoSlot::backlinks, 1, 2, other);
       EXPECT_EQ(cached_edges(MemoSlot::links, 1, 2), table);
       EXPECT_EQ(cached_edges(MemoSlot::backlinks, 1, 2), other);
       // The test compares with a count taken just before the replacement, so it need not know how
       // many references exist, only that the slot gives up one.
       const long held = table.use_count();
       cache_edges(MemoSlot::links, 5, 6, other);  // replaces and releases the old table
       EXPECT_EQ(table.use_count(), held - 1);
       EXPECT_EQ(cached_edges(MemoSlot::links, 1, 2), nullptr);
       EXPECT_EQ(cached_edges(MemoSlot::links, 5, 6), other);
     }},
    {"a put into a full child cache leaves exactly the new entry",
     [] {
       auto list = std::make_shared<const ChildList>(std::vector<NodeId>{1, 2});
       // The entries share one list, so its use count can later show whether they have all been
       // released. Keys run from 0 to child_cache_limit - 1.
       for (NodeId n = 0; n < child_cache_limit; ++n) store_children(7, n, list);
       EXPECT_EQ(current_frame().child_cache.size(), child_cache_limit);
       EXPECT_EQ(stored_children(7, 0), list);
       auto fresh = std::make_shared<const ChildList>(std::vector<NodeId>{3});
       // The key must be one the loop did not store, or this would be a replacement and the cache
       // would not be emptied.
       store_children(7, 1'000'000, fresh);
       EXPECT_EQ(current_frame().child_cache.size(), 1u);
       EXPECT_EQ(stored_children(7, 1'000'000), fresh);
       EXPECT_EQ(stored_children(8, 1'000'000), nullptr);  // another source's node of the same id
       EXPECT_EQ(stored_children(7, 0), nullptr);
       EXPECT_EQ(list.use_count(), 1);  // every emptied entry released
       // A put under a held key swaps the list, and the count of fresh falls back to the local
       // handle alone.
       store_children(7, 1'000'000, list);  // same key: replaced
       EXPECT_EQ(stored_children(7, 1'000'000), list);
       EXPECT_EQ(fresh.use_count(), 1);
     }},
    {"scope memos need both the source serial and the scope text",
     [] {
       // The memo type is the memo layer's; only its handle is stored here.
       auto owner = std::make_shared<int>(0);
       // This handle shares ownership with owner but carries a pointer of another type. The
       // pointer is compared and never dereferenced, and the use count of owner shows how long the
       // memo slot holds on.
       ScopeMemoHandle index(owner, reinterpret_cast<const ScopeMemo*>(owner.get()));
       cache_scope_memo(7, "href", index);
       EXPECT_EQ(cached_scope_memo(7, "href"), index);
       EXPECT_EQ(cached_scope_memo(8, "href"), nullptr);
       EXPECT_EQ(cached_scope_memo(7, "hrefs"), nullptr);
       EXPECT_EQ(cached_scope_memo(7, "Href"), nullptr);
       auto other_owner = std::make_shared<int>(1);
       ScopeMemoHandle other(other_owner, reinterpret_cast<const ScopeMemo*>(other_owner.get()));
       const long held = owner.use_count();
       cache_scope_memo(7, "href", other);
       EXPECT_EQ(cached_scope_memo(7, "href"), other);
       EXPECT_EQ(owner.use_count(), held - 1);
     }},
    {"the first of two libraries of one name is found",
     [] {
       auto first = std::make_shared<TestLibrary>("L");
       auto second = std::make_shared<TestLibrary>("L");
       RunSettings s;
       // "M" stands in front so that a lookup returning simply the first library would fail.
       s.libraries = {std::make_shared<TestLibrary>("M"), first, second};
       push_run_frame(std::move(s));
       EXPECT_EQ(find_library("L"), first);
       EXPECT_EQ(find_library("l"), nullptr);
       EXPECT_EQ(find_library(""), nullptr);
       pop_run_frame();
     }},
    {"a shell environment permits sh without allow_shell",
     [] {
       EXPECT_FALSE(shell_allowed());
       RunSettings exec_only;
       // An environment that is not a shell one gives no permission; further down, one shell entry
       // among several is enough.
       exec_only.environments = {environment("x", false)};
       push_run_frame(exec_only);
       EXPECT_FALSE(shell_allowed());
       pop_run_frame();
       RunSettings with_shell;
       with_shell.environments = {environment("x", false), environment("s", true)};
       push_run_frame(with_shell);
       EXPECT_TRUE(shell_allowed());
       pop_run_frame();
       RunSettings allowed;
       // The flag works by itself too: this frame has no environments.
       allowed.allow_shell = true;
       push_run_frame(allowed);
       EXPECT_TRUE(shell_allowed());
       pop_run_frame();
     }},
    {"the settings readers read the current frame",
     [] {
       RunSettings s;
       s.now = SecondsNanos{1700000000, 5};
       s.clear_origin_times = true;
       s.locale = "sv";
       s.names.emplace("/a/b", 42);
       // Two entries share the name "x" and differ in the shell flag, which shows below that the
       // earlier one is returned.
       s.environments = {environment("x", false), environment("x", true)};
       push_run_frame(std::move(s));
       EXPECT_EQ(read_run_now(), (SecondsNanos{1700000000, 5}));
       OriginTimes origin = origin_times();
       EXPECT_TRUE(origin.clear_origin_times);
       EXPECT_EQ(origin.now, (SecondsNanos{1700000000, 5}));
       EXPECT_EQ(read_locale(), "sv");
       EXPECT_EQ(find_run_name("/a/b"), 42u);
       // Names match whole: "/a" does not find the entry for "/a/b".
       EXPECT_EQ(find_run_name("/a"), std::nullopt);
       ASSERT_TRUE(find_environment("x"));
       EXPECT_FALSE(find_environment("x")->shell);  // the first of that name
       EXPECT_EQ(find_environment("y"), std::nullopt);
       EXPECT_EQ(read_sentence_splitter(), nullptr);
       pop_run_frame();
     }},
};

TEST(RunFrames, Sequences) {
  // A failed ASSERT returns from its own body only, so the sequences after it still run.
  for (const Sequence& sequence : frame_life) {
    SCOPED_TRACE(sequence.name);
    on_fresh_thread(sequence.body);
  }
}

// A push without settings copies those of the frame below. Copied library handles still point to
// the same objects, while the name table is copied by value, so a name added inside stays inside.
TEST(RunFrames, InheritedSettingsShareLibrariesButNotTheNameTable) {
  on_fresh_thread([] {
    auto library = std::make_shared<TestLibrary>("L");
    RunSettings s;
    s.libraries = {library};
    s.names.emplace("a", 1);
    push_run_frame(std::move(s));
    push_run_frame();
    EXPECT_EQ(find_library("L"), library);  // the same object
    current_frame().settings.names["b"] = 2;
    EXPECT_EQ(find_run_name("a"), 1u);
    pop_run_frame();
    EXPECT_EQ(find_run_name("b"), std::nullopt);  // the outer table is its own
    pop_run_frame();
  });
}

// NestedRunFrame pushes a frame when constructed and pops it when its scope ends. What it recorded
// then moves to the enclosing frame, where the first error wins.
TEST(RunFrames, NestedFrameCarriesItsFailureOutward) {
  on_fresh_thread([] {
    push_run_frame(with_bound(3));
    {
      NestedRunFrame nested;
      EXPECT_EQ(read_quantifier_bound(), 3u);
      EXPECT_EQ(run_frame_stack().stack.size(), 2u);
      record_source_error("inside /source");
      note_notice("b");
    }
    EXPECT_EQ(run_frame_stack().stack.size(), 1u);
    EXPECT_EQ(current_frame().source_error, "inside /source");
    // A later nested failure does not replace the enclosing frame's first one.
    note_notice("a");
    // The lambda gives the nested frame a scope that is left through a return statement.
    [] {
      NestedRunFrame nested;
      record_source_error("second");
      note_notice("b");
      return;  // popped on this way out as on any other
    }();
    EXPECT_EQ(run_frame_stack().stack.size(), 1u);
    pop_run_frame();
    EXPECT_EQ(take_source_error(), "inside /source");
    // The notices were made in the order b, a, b. The repeated one is listed once, and the result
    // does not follow first arrival.
    EXPECT_EQ(take_notices(), (std::vector<std::string>{"a", "b"}));
  });
}

TEST(RunFrames, NestedFrameKeepsTheEnclosingFirstError) {
  on_fresh_thread([] {
    push_run_frame();
    record_source_error("outer first");
    {
      NestedRunFrame nested;
      // An error in the enclosing frame is not visible inside, so the nested frame records its
      // own, which is dropped on the way out because "outer first" was there earlier.
      EXPECT_EQ(current_frame().source_error, std::nullopt);  // its own, empty state
      record_source_error("nested");
    }
    pop_run_frame();
    EXPECT_EQ(take_source_error(), "outer first");
  });
}

// ---------------------------------------------------------------- run output

RunSettings with_output_limit(std::uint64_t limit) {
  RunSettings s;
  s.output_limit = limit;
  return s;
}

// Frames pushed without settings draw on the tally of the run they belong to. With a limit of
// 1000, the claims of 600, 300 and 100 use it up across three frames, and the refused 401 and 1
// leave it unchanged.
TEST(RunFrames, NestedFramesShareTheRunsOutputAndRunsKeepTheirOwn) {
  on_fresh_thread([] {
    EXPECT_EQ(RunSettings{}.output_limit, run_output_limit);
    push_run_frame(with_output_limit(1000));
    EXPECT_TRUE(claim_run_output(600));
    {
      NestedRunFrame nested;
      EXPECT_EQ(run_output_room(), 400u);
      EXPECT_FALSE(claim_run_output(401));  // refused whole: nothing is added
      EXPECT_TRUE(claim_run_output(300));
      push_run_frame();  // nested deeper, as a sub-query of the sub-query
      EXPECT_TRUE(claim_run_output(100));
      EXPECT_FALSE(claim_run_output(1));
      EXPECT_EQ(run_output_refusal("repeat(3)"), "repeat(3): the run's output would exceed 1000 bytes");
      pop_run_frame();
    }
    EXPECT_EQ(run_output_room(), 0u);  // what the nested frames produced stays counted
    {
      // A frame pushed with settings is a run of its own under its own cap.
      push_run_frame(with_output_limit(50));
      EXPECT_EQ(run_output_room(), 50u);
      EXPECT_TRUE(claim_run_output(50));
      pop_run_frame();
    }
    // The separate run's 50 bytes gave this one no new room: its tally is still at 1000 of 1000.
    EXPECT_FALSE(claim_run_output(1));
    pop_run_frame();
    // The popped run's tally stays in the base for the writers of its rows.
    const OutputTallyHandle last = last_run_output();
    ASSERT_NE(last, nullptr);
    // The outer run was popped last, so the base now holds its tally in place of that of the
    // 50-byte run.
    EXPECT_EQ(last->used(), 1000u);
    EXPECT_EQ(last->limit(), 1000u);
  });
}

TEST(RunFrames, AnOutputTallyNeverPassesItsLimit) {
  OutputTally tally(10);
  EXPECT_TRUE(tally.claim(0));
  EXPECT_TRUE(tally.claim(10));
  // Adding first and comparing afterwards would let this through, since 10 plus the largest 64-bit
  // value wraps to 9, which is below the limit.
  EXPECT_FALSE(tally.claim(std::numeric_limits<std::uint64_t>::max()));  // no wrap past the limit
  EXPECT_EQ(tally.used(), 10u);
  OutputTally huge(std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(huge.claim(std::numeric_limits<std::uint64_t>::max() - 1));
  // The same at the top of the range: one byte of room is left, and the sum would wrap to 0.
  EXPECT_FALSE(huge.claim(2));
  EXPECT_EQ(huge.room(), 1u);
}

// ---------------------------------------------------------------- samples and ordinals

NodeSample full_sample() {
  // Fills a sample exactly to capacity, with nodes 1 to 8 under ordinal 1 and a further count of
  // 0.
  NodeSample s;
  for (NodeId n = 1; n <= NodeSample::capacity; ++n) s.note(NodeRef{n, 1});
  return s;
}

TEST(NodeSamples, EightPairsThenACount) {
  NodeSample s = full_sample();
  ASSERT_EQ(s.refs().size(), 8u);
  EXPECT_EQ(s.further(), 0u);
  // A pair already held is recognised even when the sample is full, so it does not add to the
  // count.
  s.note(NodeRef{3, 1});  // held already
  EXPECT_EQ(s.further(), 0u);
  s.note(NodeRef{3, 2});  // the same node under another ordinal is another pair
  EXPECT_EQ(s.further(), 1u);
  s.note(NodeRef{9, 1});
  EXPECT_EQ(s.further(), 2u);
  EXPECT_EQ(s.refs().size(), 8u);
  EXPECT_EQ(s.refs()[7], (NodeRef{8, 1}));  // arrival order kept

  // The count is at 2 here. In 32 bits the sum would wrap to 1; it stops at the largest value
  // instead, and another new pair leaves it there.
  s.add_further(std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(s.further(), 4294967295u);
  s.note(NodeRef{10, 1});
  EXPECT_EQ(s.further(), 4294967295u);
}

TEST(NodeSamples, TheAccessorsNoteWithTheCurrentOrdinal) {
  on_fresh_thread([] {
    note_sample_node(1);  // no collector: nothing happens
    EXPECT_EQ(end_node_sample(), std::nullopt);

    // The ordinal is base + index + 1, here 2 + 0 + 1 = 3.
    set_stage_ordinal(2, 0);
    EXPECT_EQ(current_stage_ordinal(), 3u);
    begin_node_sample();
    note_sample_node(7);
    begin_node_sample();  // collectors nest; notes go to the innermost
    note_sample_node(8);
    std::optional<NodeSample> inner = end_node_sample();
    ASSERT_TRUE(inner);
    ASSERT_EQ(inner->refs().size(), 1u);
    EXPECT_EQ(inner->refs()[0], (NodeRef{8, 3}));

    // A merge keeps the sample's own ordinals and adds its count, saturating.
    set_stage_ordinal(10, 4);
    // The current ordinal is now 15, yet the merged pairs must keep 3 and 1. The first merge fills
    // the collector, so both pairs of this sample are only counted, on top of a count already at
    // its maximum.
    NodeSample saturated;
    saturated.note(NodeRef{8, 3});
    saturated.note(NodeRef{9, 1});
    saturated.add_further(4294967295u);
    NodeSample one = full_sample();
    one.add_further(1);
    begin_node_sample();
    merge_node_sample(one);
    merge_node_sample(saturated);
    std::optional<NodeSample> merged = end_node_sample();
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->further(), 4294967295u);
    EXPECT_EQ(merged->refs()[0], (NodeRef{1, 1}));

    std::optional<NodeSample> outer = end_node_sample();
    ASSERT_TRUE(outer);
    ASSERT_EQ(outer->refs().size(), 1u);
    // The outer collector noted node 7 while the ordinal was 3; neither the later ordinal nor the
    // inner samples changed it.
    EXPECT_EQ(outer->refs()[0], (NodeRef{7, 3}));
    EXPECT_EQ(end_node_sample(), std::nullopt);
  });
}

TEST(NodeSamples, MergeKeepsOrdinalsAndOrder) {
  on_fresh_thread([] {
    set_stage_ordinal(0, 0);
    begin_node_sample();
    note_sample_node(5);  // (5, 1)
    NodeSample other;
    other.note(NodeRef{5, 1});  // held
    other.note(NodeRef{5, 9});  // new: its own ordinal, not the current one
    other.add_further(1);
    merge_node_sample(other);
    std::optional<NodeSample> got = end_node_sample();
    ASSERT_TRUE(got);
    // Of the two merged pairs one was held already and one is new, which gives two in total. The
    // count of 1 comes from the other sample alone.
    ASSERT_EQ(got->refs().size(), 2u);
    EXPECT_EQ(got->refs()[0], (NodeRef{5, 1}));
    EXPECT_EQ(got->refs()[1], (NodeRef{5, 9}));
    EXPECT_EQ(got->further(), 1u);
  });
}

// A ScratchHold opens a sample when constructed. take closes it and returns what was gathered;
// without take, the end of the scope closes and discards it.
TEST(NodeSamples, ScratchHoldsOpenOneSampleAndCloseIt) {
  on_fresh_thread([] {
    set_stage_ordinal(0, 0);
    {
      ScratchHold hold;
      EXPECT_EQ(hold.take(), NodeSample{}) << "touching nothing gives an empty sample";
    }
    EXPECT_EQ(end_node_sample(), std::nullopt) << "take closed the one sample it opened";

    {
      ScratchHold hold;
      note_sample_node(4);
      note_sample_node(4);
      const NodeSample once = hold.take();
      ASSERT_EQ(once.refs().size(), 1u);
      EXPECT_EQ(once.refs()[0], (NodeRef{4, 1}));
      EXPECT_EQ(once.further(), 0u);
    }

    // A hold released without taking drops what it gathered; the enclosing
    // sample is as it was, and nested holds leave the stack as deep as before.
    begin_node_sample();
    note_sample_node(7);
    {
      ScratchHold outer;
      note_sample_node(8);
      {
        ScratchHold inner;
        note_sample_node(9);
        EXPECT_EQ(inner.take().refs().size(), 1u);
      }
      // The inner sample was closed by take, so the end of that hold must not close a second one.
      // This note goes to the outer hold and is dropped with it, leaving node 7 alone in the
      // enclosing sample.
      note_sample_node(10);
    }
    std::optional<NodeSample> enclosing = end_node_sample();
    ASSERT_TRUE(enclosing);
    ASSERT_EQ(enclosing->refs().size(), 1u);
    EXPECT_EQ(enclosing->refs()[0], (NodeRef{7, 1}));
    EXPECT_EQ(end_node_sample(), std::nullopt);
  });
}

TEST(StageOrdinal, KeepsTheLowThirtyTwoBits) {
  struct Case {
    std::uint64_t base, index;
    std::uint32_t ordinal;
  };
  // Expected is base + index + 1, cut to 32 bits. For a base of 4294967295 the sum is 2^32, which
  // gives 0, and 4294967296 + 1 + 1 gives 2.
  const Case cases[] = {
      {0, 0, 1},
      {2, 0, 3},
      {1, 5, 7},
      {4294967295u, 0, 0},
      {4294967296u, 1, 2},
      {std::numeric_limits<std::uint64_t>::max(), 0, 0},  // the sum wraps in 64 bits too
  };
  on_fresh_thread([&cases] {
    for (const Case& c : cases) {
      set_stage_ordinal(c.base, c.index);
      EXPECT_EQ(current_stage_ordinal(), c.ordinal) << c.base << " + " << c.index;
    }
  });
}

// Unlike the run frames, serials are shared between threads: the one drawn on another thread
// differs from those drawn here before and after it. Zero is not handed out as the first one here.
TEST(SourceSerials, AreNeverHandedOutTwice) {
  const std::uint64_t a = new_source_serial();
  std::uint64_t b = 0;
  on_fresh_thread([&b] { b = new_source_serial(); });
  const std::uint64_t c = new_source_serial();
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_NE(a, c);
}

}  // namespace
}  // namespace nilvo
