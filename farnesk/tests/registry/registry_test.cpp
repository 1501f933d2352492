// The registry's lookup: exact tags, the case-insensitive step, the cut to
// the parent at each "-", and the tags that find nothing.

#include "farnesk/src/registry/embedded.hpp"
#include "farnesk/src/registry/registry.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace nilvo::farnesk {
namespace {

// "root", "unsupported", "none", or the file name with its format.
std::string answer_of(std::string_view tag) {
  const std::optional<TailoringSource> source = lookup_tailoring(tag);
  if (!source) return "none";
  switch (source->kind) {
    case TailoringSource::Kind::Root: return "root";
    case TailoringSource::Kind::Unsupported: return "unsupported";
    case TailoringSource::Kind::File: break;
  }
  return std::string(source->file) + (source->format == TailoringFormat::Json ? " (json)" : " (text)");
}

TEST(TailoringRegistry, LookupAnswersByTagCaseAndParent) {
  struct Case {
    std::string_view tag;
    std::string_view answer;
  };
  const Case cases[] = {
      {"de", "root"},
      {"de-CH", "root"},  // through its parent de
      {"EN-us", "root"},  // the case-insensitive step finds en-US
      {"DE-ch", "root"},  // case step on the parent
      {"sr-Cyrl-BA", "sr.txt (text)"},  // cut twice: sr-Cyrl has no entry
      {"bs-Cyrl", "sr.txt (text)"},
      {"bs", "sh.json (json)"},
      {"hr", "sh.json (json)"},
      {"sr-Latn", "sh.json (json)"},
      {"ssy", "aa.txt (text)"},
      {"zh-Hant-TW", "root"},
      {"zh-CN", "unsupported"},  // through zh
      {"en-US-POSIX", "unsupported"},
      {"en-US-POSIX-x", "unsupported"},
      {"nb", "root"},
      {"no", "no.json (json)"},
      {"ru-x-icu", "ru-x-icu.txt (text)"},
      {"ru-x-icu-extra", "ru-x-icu.txt (text)"},
      {"ru-RU", "ru.txt (text)"},
      {"th", "unsupported"},
      {"sv", "sv.json (json)"},
      {"zu", "root"},  // the last key
      {"aa", "aa.txt (text)"},  // the first
      {"pt_BR", "none"},
      {"", "none"},
      {"-", "none"},
      {"--", "none"},
      {"xx", "none"},
      {"xx-de", "none"},  // a parent is cut from the end, never the front
      {"d", "none"},
      {"dee", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(answer_of(c.tag), c.answer) << "for \"" << c.tag << '"';
}

TEST(TailoringRegistry, TheTableHoldsItsCounts) {
  std::size_t root = 0, unsupported = 0, text = 0, json = 0;
  std::set<std::string_view> files;
  for (const RegistryEntry& entry : tailoring_registry()) {
    const std::optional<TailoringSource> source = lookup_tailoring(entry.key);
    ASSERT_TRUE(source.has_value()) << entry.key;
    if (source->kind == TailoringSource::Kind::Root) ++root;
    if (source->kind == TailoringSource::Kind::Unsupported) ++unsupported;
    if (source->kind != TailoringSource::Kind::File) continue;
    files.insert(source->file);
    (source->format == TailoringFormat::Json ? json : text) += 1;
  }
  EXPECT_EQ(tailoring_registry().size(), 136u);
  EXPECT_EQ(root, 21u);
  EXPECT_EQ(unsupported, 10u);
  EXPECT_EQ(text + json, 105u) << "100 keys with their own file, 5 naming another's";
  EXPECT_EQ(files.size(), 100u) << "every file is some key's own";
}

// The registry's abort on a target without a file cannot be reached: every
// target names exactly one embedded file, and a file answer carries its text.
TEST(TailoringRegistry, EveryTargetNamesOneEmbeddedFile) {
  std::set<std::string_view> names;
  for (const EmbeddedFile& file : embedded_files()) EXPECT_TRUE(names.insert(file.name).second) << file.name;
  std::set<std::string_view> targets;
  for (const RegistryEntry& entry : tailoring_registry()) {
    if (entry.target.empty() || entry.target == "!") continue;
    targets.insert(entry.target);
    EXPECT_TRUE(names.contains(entry.target)) << entry.key << " names " << entry.target;
  }
  EXPECT_EQ(targets.size(), 100u);
  EXPECT_EQ(names.size(), 102u) << "the tailorings, base.bin and fold.bin";

  const std::optional<TailoringSource> serbian = lookup_tailoring("sr-Cyrl-BA");
  ASSERT_TRUE(serbian.has_value());
  EXPECT_EQ(serbian->file, "sr.txt");
  EXPECT_EQ(serbian->text, embedded_tailoring("sr.txt")->text);
  EXPECT_TRUE(serbian->text.starts_with("#! locale sr\n")) << serbian->text.substr(0, 40);
  const std::optional<TailoringSource> norwegian = lookup_tailoring("no");
  ASSERT_TRUE(norwegian.has_value());
  EXPECT_EQ(norwegian->format, TailoringFormat::Json);
  EXPECT_TRUE(norwegian->text.starts_with("{")) << norwegian->text.substr(0, 40);

  EXPECT_FALSE(embedded_tailoring("base.bin").has_value()) << "the tables are no tailorings";
  EXPECT_FALSE(embedded_tailoring("fold.bin").has_value());
  EXPECT_FALSE(embedded_tailoring("SR.txt").has_value()) << "file names match exactly";
  EXPECT_FALSE(embedded_tailoring("").has_value());
}

}  // namespace
}  // namespace nilvo::farnesk
