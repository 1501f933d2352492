#pragma once

// The document renderers after "|": "html", "gemsu", "conllu" and "markdown"
// write each capsa, its node or its value, as one text.

#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/commands/stage_frame.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

namespace nilvo {

// One capsa out per capsa in: the topic becomes the rendered text; the nodes
// keep where it came from, with parts of their own.
Context document_render_stage(const Call& call, Context context, const StageEnv& env);

}  // namespace nilvo
