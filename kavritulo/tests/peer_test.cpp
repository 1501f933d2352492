// ICU's own sentence iterator with its CLDR suppressions (the "ss=standard"
// locale key) as a peer: on ordinary prose both hold the same boundaries.
// They part by design where ICU's suppressions differ from bonds, so such
// texts are left out of the table: ICU matches an entry inside a word (German
// "kam." held by "am."), does not hold across a line break ("Mr.\nSmith"),
// nor with entries holding inner spaces (Russian "до н. э.") or one that
// begins another ("z." beside "z.B.").

#include "kavritulo/src/split/split.hpp"

#include <gtest/gtest.h>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <vector>

namespace nilvo::kavritulo {
namespace {

// The sentences of ICU's suppressing iterator, as UTF-8.
std::vector<std::string> icu_sentences(const std::string& language, const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createSentenceInstance(icu::Locale((language + "@ss=standard").c_str()), status));
  EXPECT_TRUE(U_SUCCESS(status));
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  it->setText(u);
  std::vector<std::string> out;
  std::int32_t start = it->first();
  for (std::int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    std::string piece;
    u.tempSubStringBetween(start, end).toUTF8String(piece);
    out.push_back(piece);
  }
  return out;
}

std::vector<std::string> bonded(const std::string& language, const std::string& text) {
  auto rules = builtin_bond_rules(language, std::nullopt);
  EXPECT_TRUE(rules);
  std::vector<std::string> out;
  for (const SentenceSpan& span : split_sentences(*rules, text)) out.emplace_back(span.text);
  return out;
}

TEST(PeerIcu, SuppressedBoundariesAgreeOnProse) {
  const std::pair<std::string, std::string> table[] = {
      {"en", "Mr. Smith came. He sat down."},
      {"en", "Mrs. Jones and Mr. Brown met at approx. noon. They talked."},
      {"en", "See Fig. 3 and Vol. 2 of the report. Then stop."},
      {"en", "It was Mr. Smith again! Was it? Yes."},
      {"en", "(Mr. X) came late. Nobody minded."},
      {"en", "He wrote E.g. in capitals. Odd."},
      {"de", "Herr Dr. Meier ging. Er blieb."},
      {"de", "Sie kam spät. Danach ging sie."},
      {"fr", "M. Dupont est venu. Il est parti."},
      {"es", "La Sra. Pérez llegó. Se fue."},
      {"ru", "Проф. Иванов пришёл. Он ушёл."},
  };
  for (const auto& [language, text] : table) EXPECT_EQ(bonded(language, text), icu_sentences(language, text)) << text;
}

}  // namespace
}  // namespace nilvo::kavritulo
