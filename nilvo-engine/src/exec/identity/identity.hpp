#pragma once

// Node identity: where a reference that leaves the document lands. A target
// text is a location (an absolute URL, an absolute path, or a reference read
// against the base of the document that holds the referring node), optionally
// followed by "!" and a path into the node found there. The location is looked
// up in the run's name table, then asked of the source, then matched against
// the source's path anchors (an exact anchor, else the longest anchor that
// begins it, walked name by name). The answer is a node, nothing, or a notice
// for the run's notice set. Nothing is opened or fetched: only what the source
// and the run already know is consulted, and the source's anchors are asked
// at most twice per target.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nilvo {

struct TargetOutcome {
  enum class Kind : std::uint8_t { none = 0, node = 1, notice = 2 };
  Kind kind = Kind::none;
  NodeId node = 0;     // with `node`
  std::string notice;  // with `notice`: for the run's notices
};

// The walk context of the calling step; a "!" path is walked in it.
struct TargetWalk {
  EvalEnv env;
  std::span<const Mark> marks;
  std::span<const Register> registers;
};

// Where `target`, read from `node`'s reference, leads. A location that cannot
// be found is a notice of its resolved text when the document has a base or
// the location is an absolute URL, else nothing. A "!" path is walked from the
// node found, and its first node is the answer; a path that does not parse,
// that would run anything (a pipeline, a pushed stage, a command) or that
// reaches nothing is the notice "{resolved}!{path}".
TargetOutcome resolve_external_target(const Adapter& source, std::string_view target, NodeId node,
                                      const TargetWalk& walk = {});

// The reference as one text: the document, then "#" and the fragment when
// there is one (also when it is empty).
std::string external_reference_text(const ExternalReference& reference);

}  // namespace nilvo
