/*
 * Decides whether a label, or a node's name, passes a name test. node_name_matches settles the
 * wildcard and exact kinds without fetching the name, and hands globs and regexes to
 * name_matches_pattern with the fetched label.
 */
#include "nilvo-engine/src/exec/steps/name_tests.hpp"

#include "nilvo-engine/src/exec/text/text.hpp"
#include "nilvo-base/src/names/names.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <re2/re2.h>

#include <optional>
#include <string>
#include <variant>

namespace nilvo {

namespace {

bool regex_found(const NameTestRegex& test, std::string_view label) {
  if (test.compiled) return name_regex_matches(*test.compiled, label);
  // A hand-built test carries only its text; a pattern that does not compile
  // matches nothing, as it would have failed the parse.
  const RegexHandle regex = cached_regex(test.source);
  // The pattern may match anywhere in the label unless it anchors itself: "b" is found in "abc".
  return regex && RE2::PartialMatch(label, *regex);
}

}  // namespace

bool name_matches_pattern(const NameTest& test, std::string_view label) {
  switch (test.kind()) {
    case NameTestKind::Name:
      return std::get<NameTestName>(test.node).name == label;
    case NameTestKind::Glob:
      return glob_matches(std::get<NameTestGlob>(test.node).glob, label);
    case NameTestKind::Regex:
      return regex_found(std::get<NameTestRegex>(test.node), label);
    case NameTestKind::Any:
    case NameTestKind::Dot:
      return true;
  }
  return false;
}

bool node_name_matches(const Adapter& source, NodeId node, const NameTest& test) {
  switch (test.kind()) {
    case NameTestKind::Any:
    case NameTestKind::Dot:
      return true;
    case NameTestKind::Name:
      // The adapter compares the name itself, so no string is fetched for an exact test.
      return source.name_is(node, std::get<NameTestName>(test.node).name);
    case NameTestKind::Glob:
    case NameTestKind::Regex:
      break;
  }
  const std::optional<std::string> label = source.name(node);
  // A node without a name fails here, even for a glob or regex that would accept empty text, while
  // Any and Dot accept it above.
  return label && name_matches_pattern(test, *label);
}

}  // namespace nilvo
