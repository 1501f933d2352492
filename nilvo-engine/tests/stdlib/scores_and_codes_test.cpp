// Keyness and collocation scores, the encoders and decode's byte schemes,
// through call_builtin under a frame that keeps the first refusal.

#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-base/tests/value/value_makers.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-engine/tests/stdlib/literal_call.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::call_of;
using testing::expect_literal_cases;
using testing::value_makers::f;
using testing::value_makers::i;
using testing::value_makers::t;
using testing::RunFrameScope;
using testing::take_frame_error;
using testing::TreeSource;

// Runs tables of calls to the scoring, encoding and decoding builtins and compares each answer as
// one tagged string. A row gives a builtin's name, its topic value, its literal operands, the
// expected rendering and, where a refusal is expected, its message. The shared case runner is
// handed this renderer, so the prefixes "f:" and "t:" are part of what a row checks: a number
// answered as text fails even when the digits agree. The last test makes its call by hand, because
// it looks at the answer and the recorded error separately.
std::string scored(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Null: return "null";
    case ValueTag::Float: {
      char buffer[64];
      // to_chars without a precision writes the shortest digits that read back as the same double,
      // so the rows compare scores exactly, not within a tolerance. A whole score has no point:
      // 14.0 renders as "f:14". The shortest form of any double fits well inside 64 characters.
      auto end = std::to_chars(buffer, buffer + sizeof buffer, v.as_float()).ptr;
      return "f:" + std::string(buffer, end);
    }
    case ValueTag::Text: return "t:" + v.as_text();
    default: return "?" + display_text(v);
  }
}

TEST(KeynessScores, FromCounts) {
  // Rates of 20 and 10 in two samples of 1000 give an expected 15 each, and 2 * (20 ln(20/15) + 10
  // ln(10/15)) is about 3.398. Exchanging the two words changes only the sign, so one constant
  // serves both directions.
  const std::string g2 = "3.397980735907945";
  // Counts that cannot occur answer null without a message: a count above its corpus, a negative
  // count, an empty corpus. Worked values: mi is log2(10 * 10000 / (100 * 100)) = log2 10; t_score
  // is (10 - 1) / sqrt(10), 1 being the expected count; log_dice of 1, 4 and 4 is 14 + log2(2 / 8)
  // = 12. The chi2 row in which every token is the counted word is null, since its table has an
  // empty column and the statistic would divide by zero.
  expect_literal_cases({
      {"loglik", i(10), {i(1000), i(10), i(1000)}, "f:0"},
      {"loglik", i(20), {i(1000), i(10), i(1000)}, "f:" + g2},
      {"loglik", i(10), {i(1000), i(20), i(1000)}, "f:-" + g2},
      // A zero count has no term of its own, and the sign follows the rates.
      {"loglik", i(0), {i(1000), i(5), i(1000)}, "f:-6.931471805599453"},
      {"loglik", i(0), {i(1000), i(0), i(1000)}, "null"},
      {"loglik", i(11), {i(10), i(1), i(10)}, "null"},
      {"loglik", i(-1), {i(10), i(1), i(10)}, "null"},
      {"loglik", i(1), {i(0), i(1), i(10)}, "null"},
      // Texts that read as numbers count; a list does not.
      {"loglik", t("20"), {t("1000"), i(10), f(1000)}, "f:" + g2},
      {"loglik", i(20), {i(1000), Value::list({}), i(1000)}, "null"},
      {"chi2", i(20), {i(1000), i(10), i(1000)}, "f:3.3840947546531304"},
      {"chi2", i(10), {i(1000), i(20), i(1000)}, "f:-3.3840947546531304"},
      {"chi2", i(10), {i(10), i(20), i(20)}, "null"},
      {"mi", i(10), {i(100), i(100), i(10000)}, "f:3.321928094887362"},
      {"mi", i(0), {i(100), i(100), i(10000)}, "null"},
      {"mi", i(101), {i(100), i(200), i(10000)}, "null"},
      {"mi", i(10), {i(100), i(100), t("many")}, "null"},
      {"t_score", i(10), {i(100), i(100), i(10000)}, "f:2.846049894151541"},
      {"tscore", i(10), {i(100), i(100), i(10000)}, "f:2.846049894151541"},
      {"log_dice", i(5), {i(5), i(5)}, "f:14"},
      {"logdice", i(1), {i(4), i(4)}, "f:12"},
      {"dice", i(5), {i(5), i(5)}, "f:1"},
      {"dice", i(6), {i(5), i(5)}, "null"},
      {"loglik", Value(), {i(1000), i(10), i(1000)}, "null"},
  }, &scored);
}

TEST(KeynessScores, TooFewOperandsAreRefusedByName) {
  // Each message opens with the name as it was called, so the two t_score spellings differ here,
  // while logdice and log_dice share one text that names log_dice.
  const std::string counts = " takes the two words' counts and the corpus size \u2014 ";
  const std::string log_dice =
      "log_dice takes the two words' counts \u2014 log_dice(fx; fy), log_dice(::fxy; ::fx; ::fy)";
  // The last row has a Null topic as well as no operands and is still refused, so the operand
  // count is tested before a missing topic can answer a silent null.
  expect_literal_cases({
      {"loglik", i(1), {i(2), i(3)}, "null",
       "loglik: takes the corpus size, then the other count and size \u2014 loglik(na; b; nb), "
       "loglik(::a; ::na; ::b; ::nb)"},
      {"chi2", i(1), {}, "null",
       "chi2: takes the corpus size, then the other count and size \u2014 chi2(na; b; nb), "
       "chi2(::a; ::na; ::b; ::nb)"},
      {"t_score", i(1), {i(1), i(2)}, "null", "t_score" + counts + "t_score(fx; fy; n), t_score(::fxy; ::fx; ::fy; ::n)"},
      {"tscore", i(1), {i(1), i(2)}, "null", "tscore" + counts + "tscore(fx; fy; n), tscore(::fxy; ::fx; ::fy; ::n)"},
      {"mi", i(1), {}, "null", "mi" + counts + "mi(fx; fy; n), mi(::fxy; ::fx; ::fy; ::n)"},
      {"dice", i(1), {i(1)}, "null", "dice" + counts + "dice(fx; fy; n), dice(::fxy; ::fx; ::fy; ::n)"},
      {"logdice", i(1), {i(1)}, "null", log_dice},
      {"log_dice", Value(), {}, "null", log_dice},
  }, &scored);
}

TEST(EncodingBuiltins, EncodeTheTopicText) {
  // The Null row and the empty-text row share this constant: a Null topic must be hashed as the
  // empty text.
  const std::string empty_digest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  expect_literal_cases({
      {"hex", t("abc"), {}, "t:616263"},
      {"base64", t("abc"), {}, "t:YWJj"},
      {"base32", t("abc"), {}, "t:MFRGG==="},
      {"crockford32", t("abc"), {}, "t:C5H66"},
      {"base64", t("fo"), {}, "t:Zm8="},
      {"base64url", t("fo"), {}, "t:Zm8"},
      {"base64", t("?\?>"), {}, "t:Pz8+"},
      {"base64url", t("?\?>"), {}, "t:Pz8-"},
      {"base32", t("foobar"), {}, "t:MZXW6YTBOI======"},
      {"crockford32", t("foobar"), {}, "t:CSQPYRK1E8"},
      {"sha256", Value(), {}, "t:" + empty_digest},
      {"sha256", t(""), {}, "t:" + empty_digest},
      {"sha256", t("abc"), {}, "t:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // A number is encoded by its display text.
      {"hex", i(5), {}, "t:35"},
      {"hex", f(0.5), {}, "t:302e35"},
  }, &scored);
}

TEST(EncodingBuiltins, DecodeByteSchemes) {
  expect_literal_cases({
      {"decode", t("61 62 63"), {t("hex")}, "t:abc"},
      {"decode", t("616263"), {t("hex")}, "t:abc"},
      {"decode", t("61626"), {t("hex")}, "null"},
      // A byte sequence that is no UTF-8 is no text.
      {"decode", t("ff"), {t("hex")}, "null"},
      {"dec", t("Zm8"), {t("base64")}, "t:fo"},
      {"decode", t("Pz8-"), {t("base64")}, "t:?\?>"},
      {"decode", t("Pz8+"), {t("base64url")}, "t:?\?>"},
      {"decode", t("Z"), {t("base64")}, "null"},
      {"decode", t(""), {t("base64")}, "t:"},
      {"decode", t("mzxw6ytboi"), {t("base32")}, "t:foobar"},
      {"decode", t("CSQPYRKIE8"), {t("crockford32")}, "t:foobar"},
      {"decode", t("CSQPYRKUE8"), {t("crockford32")}, "null"},
      // Words that are no scheme give Null, and say nothing.
      {"decode", t("nop"), {t("rot13")}, "null"},
      {"decode", t("616263"), {t("HEX")}, "null"},
      {"decode", t("616263"), {}, "null"},
      {"decode", t("616263"), {Value()}, "null"},
      {"decode", t("616263"), {i(5)}, "null", "decode: argument 1 must be text, not a number"},
      {"dec", t("616263"), {i(5)}, "null", "dec: argument 1 must be text, not a number"},
  }, &scored);
}

// sh is a stage of its own; as a call it has no body, and runs nothing.
TEST(EncodingBuiltins, ShAsACallHasNoImplementation) {
  TreeSource source;
  RunFrameScope frame;
  const std::vector<Value> got = call_builtin(call_of("sh", {t("touch /tmp/never")}), t("abc"), source);
  ASSERT_EQ(got.size(), 1u);
  // The topic comes back unchanged, so the recorded error is the only sign that the command did
  // not run.
  EXPECT_EQ(scored(got[0]), "t:abc");
  EXPECT_EQ(take_frame_error(), "command 'sh' has no implementation");
}

}  // namespace
}  // namespace nilvo
