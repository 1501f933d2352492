// Whole queries: the expression head, branches joined by "||", correlations
// and the stages around them.

#include "nilvo-syntax/src/unparse/unparse.hpp"
#include "nilvo-syntax/src/unparse/writer.hpp"

#include <algorithm>

namespace nilvo::unparse_detail {

namespace {

// "= expr …": the one branch is the bare root and the first stage a value.
bool is_expression_head(const Query& q) noexcept {
  // front() below is defined only because the sizes are tested first. A correlation, step or
  // projection rules the form out, as "= " has no place for it.
  if (!q.correlations.empty() || q.branches.size() != 1 || q.pipeline.empty()) return false;
  const Branch& b = q.branches.front();
  return b.anchor.kind == AnchorKind::Anchored && b.steps.empty() && !b.projection &&
         q.pipeline.front().kind() == PushKind::Expr;
}

bool ends_in_leaf_step(const Branch& b) noexcept {
  if (b.projection || b.steps.empty()) return false;
  const auto* step = std::get_if<PlainStep>(&b.steps.back().node);
  return step != nullptr && step->leaf;
}

// An index at or past the end means that no stage follows, so callers need no bounds check.
bool begins_with_pipe(const std::vector<Push>& list, std::size_t at) noexcept {
  return at < list.size() && stage_begins_with_pipe(list[at]);
}

}  // namespace

void QueryWriter::write_query(const Query& q) {
  if (is_expression_head(q)) {
    text("= ");
    expr(&std::get<ExprStage>(q.pipeline.front().node).expr);
    stages_after_blank(q.pipeline, 1, q.pipeline.size());
    return;
  }
  // With three stages and a splice mark of 2, two stages precede the first correlation and the
  // third follows the last. The min keeps a larger mark within the pipeline.
  const std::size_t size = q.pipeline.size();
  // Without correlations every stage follows the branches.
  const std::size_t before = q.correlations.empty() ? 0 : std::min<std::size_t>(q.splice_mark, size);
  const bool main_followed = q.correlations.empty() ? begins_with_pipe(q.pipeline, 0)
                                                    : before > 0 && begins_with_pipe(q.pipeline, 0);
  branches(q.branches, main_followed);
  stages_after_blank(q.pipeline, 0, before);
  for (std::size_t i = 0; i < q.correlations.size(); ++i) {
    const Query& joined = q.correlations[i];
    text(joined.outer ? " <=>? " : " <=> ");
    const bool last = i + 1 == q.correlations.size();
    // A joined query without stages is followed by the outer pipeline only when it is the last
    // one; otherwise the next correlation sign comes after it.
    const bool followed = !joined.pipeline.empty() ? begins_with_pipe(joined.pipeline, 0)
                                                   : last && begins_with_pipe(q.pipeline, before);
    branches(joined.branches, followed);
    stages_after_blank(joined.pipeline, 0, joined.pipeline.size());
  }
  stages_after_blank(q.pipeline, before, size);
}

void QueryWriter::write_branches(const std::vector<Branch>& list, bool followed_by_pipe) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text(" || ");
    // Only the last branch touches the following stage, so "x$ || y$" before a pipe becomes "x$ ||
    // (y$)".
    const bool parenthesized = followed_by_pipe && i + 1 == list.size() && ends_in_leaf_step(list[i]);
    pending_.push_back(Task{Op::Branch, &list[i], {}, parenthesized ? 1u : 0u});
  }
}

void QueryWriter::write_branch(const Branch& b, bool parenthesized) {
  if (parenthesized) text("(");
  // A mark step writes blanks around its dot, so a path can begin or end with one. The trim pair
  // lies inside the parentheses, around the path alone.
  queue(Op::TrimStart, nullptr);
  path(b);
  queue(Op::TrimEnd, nullptr);
  if (parenthesized) text(")");
}

}  // namespace nilvo::unparse_detail
