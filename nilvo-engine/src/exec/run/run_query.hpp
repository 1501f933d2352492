#pragma once

// One evaluation of a parsed query over one source, under a frame of its own.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/run/settings.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

namespace nilvo {

// Pushes a frame from the settings, evaluates from the source's root with a
// fresh JoinState, turns the result into rows and pops the frame (also when a
// fault unwinds), leaving it as the base frame for the caller to read the
// source error and notices from. Never fails by itself.
ResultRows run_query(const Query& query, const Adapter& source, const RunSettings& settings,
                     const Evaluation& evaluation = evaluate_query);

}  // namespace nilvo
