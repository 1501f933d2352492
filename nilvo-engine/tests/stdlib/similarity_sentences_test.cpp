// The per-capsa comparisons of two texts (levenshtein, jaro_winkler) and the
// sentences of a text under the run's splitter or the text's own boundaries.

#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-engine/tests/stdlib/literal_call.hpp"
#include "nilvo-engine/tests/stdlib/typed_text.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using testing::call_of;
using testing::expect_literal_cases;
using testing::LiteralCase;
using testing::RunFrameScope;
using testing::take_frame_error;
using testing::TreeSource;
using testing::typed_text;
using testing::typed_texts;

using Texts = std::vector<std::string>;

// Checks two text measures as tables of literal cases, then sentence splitting under nested run
// frames. The measures are called through the same builtin entry as user calls, so the rows cover
// the reading of operands as well as the arithmetic. Splitting depends on state outside the call:
// the current frame may carry a splitter, and without one the text's own boundaries decide. The
// frames are therefore opened and closed in a fixed order, and each result is checked while its
// frame is current.
TEST(Similarity, EditDistanceAndJaroWinklerOverCodePoints) {
  const std::string levenshtein_usage =
      "levenshtein takes the other text \u2014 levenshtein(\"word\"), levenshtein(::name)";
  const std::string jaro_usage = "jaro_winkler takes the other text \u2014 jaro_winkler(\"word\"), jaro_winkler(::name)";
  const Value kitten = Value::text("kitten");
  // A Null topic is an empty text to levenshtein, six edits from "kitten", but a Null operand
  // makes the answer null; jaro_winkler answers null for either. The Cyrillic pair differs in one
  // code point but in two UTF-8 bytes, so a byte-wise distance would be 2. For MARHTA the Jaro
  // value 0.9444 gains 3 * 0.1 * 0.0556 for three shared first letters, giving 0.9611.
  expect_literal_cases(
      {
          {"levenshtein", Value::text("sitting"), {kitten}, "i:3"},
          {"levenshtein", Value::text(""), {kitten}, "i:6"},
          {"levenshtein", Value(), {kitten}, "i:6"},
          {"levenshtein", Value::text("abc"), {Value::text("")}, "i:3"},
          {"levenshtein", Value::text("\u0451\u0436"), {Value::text("\u0435\u0436")}, "i:1"},
          {"levenshtein", Value::text("123"), {Value::integer(12)}, "i:1"},
          {"levenshtein", Value::text("flaw"), {Value::text("lawn")}, "i:2"},
          {"levenshtein", Value::text("abc"), {Value()}, "null"},
          {"levenshtein", Value::text("abc"), {}, "null", levenshtein_usage},
          {"jaro_winkler", Value::text("MARHTA"), {Value::text("MARTHA")}, "f:0.9611111111111111"},
          {"jaro_winkler", Value::text(""), {Value::text("")}, "f:1.0"},
          {"jaro_winkler", Value::text("abc"), {Value::text("")}, "f:0.0"},
          {"jaro_winkler", Value::text("abc"), {Value::text("xyz")}, "f:0.0"},
          // A Jaro of 0.7 or less earns no boost, though the first letters agree.
          {"jaro_winkler", Value::text("ab"), {Value::text("ac")}, "f:0.6666666666666666"},
          {"jaro_winkler", Value::text("DIXON"), {Value::text("DICKSONX")}, "f:0.8133333333333332"},
          {"jaro_winkler", Value(), {Value::text("a")}, "null"},
          {"jaro_winkler", Value::text("a"), {Value()}, "null"},
          {"jaro_winkler", Value::text("a"), {}, "null", jaro_usage},
      },
      &typed_text);
}

TEST(Similarity, AnOperandThatIsNoLiteralIsRefused) {
  TreeSource source;
  RunFrameScope frame;
  Call call = call_of("levenshtein");
  // A range counts as an operand present but not as a text, and it earns the same usage message as
  // no operand at all.
  call.args.push_back(CommandArg{SpanArg{1, 2}});
  EXPECT_EQ(typed_texts(call_builtin(call, Value::text("abc"), source)), Texts{"null"});
  EXPECT_EQ(take_frame_error(), "levenshtein takes the other text \u2014 levenshtein(\"word\"), levenshtein(::name)");
}

// Cuts after every "|", keeping blanks around the pieces.
class BarSplitter final : public SentenceSplitter {
 public:
  // Splits without trimming or dropping anything: " a | | b " gives " a ", " " and " b ". The
  // tidying is thus left to the builtin, and the test can see it happen.
  std::vector<std::string> split(std::string_view text) const override {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t bar = text.find('|'); bar != std::string_view::npos; bar = text.find('|', start)) {
      pieces.emplace_back(text.substr(start, bar - start));
      start = bar + 1;
    }
    // The rest after the last bar is pushed even when empty, so an empty text still gives one
    // piece.
    pieces.emplace_back(text.substr(start));
    return pieces;
  }
};

Texts sentences_of(std::string text, TreeSource& source) {
  // The text is copied here because the next call moves it away; exchanging the two calls would
  // split a moved-from string.
  Texts out = typed_texts(call_builtin(call_of("sentences"), Value::text(text), source));
  // The count is appended last, so a single comparison also checks that sc agrees with the number
  // of sentences. The call to at throws if sc answers with no value.
  out.push_back(typed_text(call_builtin(call_of("sc"), Value::text(std::move(text)), source).at(0)));
  return out;
}

TEST(Sentences, SplitUnderTheRunsSplitterOrTheTextsBoundaries) {
  TreeSource source;
  {
    RunFrameScope frame;
    EXPECT_EQ(sentences_of("", source), Texts{"i:0"});
    EXPECT_EQ(sentences_of("   ", source), Texts{"i:0"});
    EXPECT_EQ(sentences_of("One. Two!  ", source), (Texts{"t:One.", "t:Two!", "i:2"}));
    // Without a splitter the abbreviation is cut off as a sentence of its own; the splitter case
    // further down keeps "Dr. Who came" whole.
    EXPECT_EQ(sentences_of("Dr. Who came.", source), (Texts{"t:Dr.", "t:Who came.", "i:2"}));
    // A Null topic gives no sentences and no error, just as an empty text does.
    EXPECT_EQ(typed_texts(call_builtin(call_of("sentences"), Value(), source)), Texts{});
    EXPECT_EQ(take_frame_error(), std::nullopt);
  }
  RunSettings with_splitter;
  with_splitter.sentence_splitter = std::make_shared<BarSplitter>();
  RunFrameScope outer(std::move(with_splitter));
  // The splitter returns " Dr. Who came ", " " and " went. ". The full stop after "Dr" no longer
  // cuts, so the run's splitter replaces the built-in boundaries and does not add to them.
  EXPECT_EQ(sentences_of(" Dr. Who came | | went. ", source), (Texts{"t:Dr. Who came", "t:went.", "i:2"}))
      << "pieces trimmed, blank ones dropped";
  {
    RunFrameScope inner;
    // The bar stays inside the first sentence and the full stop cuts again, which shows that the
    // inner frame has gone back to the text's own boundaries.
    EXPECT_EQ(sentences_of("a|b. C.", source), (Texts{"t:a|b.", "t:C.", "i:2"}))
        << "a frame without a splitter does not borrow the outer one";
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

}  // namespace
}  // namespace nilvo
