#pragma once

// A compact one-line text of a syntax tree in its kind words, for tests and
// debugging: `branch(step(/, name "a"), group({3;3}, [step(/, dot)]))`,
// `compare(==, path(property "x"), pattern(*, "abc", *))`. Texts are quoted as
// text literals; label and trait words are written bare. Written without
// recursion, so any tree the parser builds can be dumped.

#include "nilvo-syntax/src/parser/ast.hpp"

#include <string>
#include <vector>

namespace nilvo {

std::string dump_tree(const Query& query);
std::string dump_tree(const Branch& branch);
std::string dump_tree(const Step& step);
std::string dump_tree(const Expr& expr);
std::string dump_tree(const Predicate& predicate);
std::string dump_tree(const StepFilter& predicate);
std::string dump_tree(const Push& stage);
std::string dump_tree(const Anchor& anchor);
std::string dump_tree(const NameTest& test);
std::string dump_tree(const Projection& projection);
// "[[x], [y, !z]]"
std::string dump_labels(const std::vector<std::vector<LabelTest>>& labels);
std::string dump_traits(const TraitFilter& traits);

}  // namespace nilvo
