// The registry's lookup: exact tags, the case-insensitive step, the cut to
// the parent at each "-", and the tags that find nothing.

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

}  // namespace
}  // namespace nilvo::farnesk
