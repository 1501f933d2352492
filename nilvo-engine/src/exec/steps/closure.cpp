/*
 * Walks repeated path groups round by round and returns the paths that reach an accepted end.
 * Steps and groups call each other: a walk carries a set of paths through its steps, a group step
 * starts a closure, and the closure walks each alternative once per round. Equal paths are merged
 * after each hop, group or push, and each path refuses nodes it has visited, which keeps hops from
 * running in circles. The quantifier bound, a path limit and a nesting limit stop the rest;
 * hitting one records a source error and yields an empty list for that closure.
 */
#include "nilvo-engine/src/exec/steps/hops.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/register/register.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-syntax/src/unparse/unparse.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace nilvo {

namespace {

// The map already holds keyed digests: hashing them again would add nothing.
// Register key texts of one path, computed once per path.
std::vector<std::string> register_key_texts(const PathRecord& path) {
  std::vector<std::string> texts;
  texts.reserve(path.registers.size());
  for (const Register& reg : path.registers) texts.push_back(display_key_text(reg.value));
  return texts;
}

// The markers between the variable-length parts keep (a, bc) and (ab, c) apart.
std::uint64_t path_key_digest(HashKeys keys, const PathRecord& path, const std::vector<std::string>& texts) {
  // Covers the fields that the equality check compares. Marks are left out, so paths that differ
  // only in marks share a digest. The hash keys are fresh for each deduplication, so digests from
  // two runs cannot be compared.
  SipHash13 h(keys);
  h.write_u64(path.current);
  h.write_u64(path.visited.size());
  for (NodeId node : path.visited) h.write_u64(node);
  h.write_u64(path.registers.size());
  for (std::size_t i = 0; i < path.registers.size(); ++i) {
    const std::optional<std::string>& name = path.registers[i].name;
    h.write_byte(name ? 1 : 0);
    if (name) {
      h.write_u64(name->size());
      h.write(*name);
    }
    h.write_u64(texts[i].size());
    h.write(texts[i]);
  }
  h.write_byte(path.last_edge ? 1 : 0);
  if (path.last_edge) {
    h.write_u64(path.last_edge->from);
    h.write_u64(path.last_edge->to);
    h.write_u64(path.last_edge->label.size());
    h.write(path.last_edge->label);
  }
  return h.finish();
}

// Settles digest collisions. Registers count as equal when name and key text agree, and the size
// check comes first because the loop indexes both sides by the same position.
bool same_path_key(const PathRecord& a, const std::vector<std::string>& a_texts, const PathRecord& b,
              const std::vector<std::string>& b_texts) {
  if (a.current != b.current || a.visited != b.visited || a.last_edge != b.last_edge) return false;
  if (a.registers.size() != b.registers.size()) return false;
  for (std::size_t i = 0; i < a.registers.size(); ++i) {
    if (a.registers[i].name != b.registers[i].name || a_texts[i] != b_texts[i]) return false;
  }
  return true;
}

}  // namespace

PathRecord copy_path_record(const PathRecord& path) {
  // Member-wise copy is the deep copy: the vectors copy their elements, values
  // copy on write, and a register's part list is a shared handle by design.
  return path;
}

// Merges paths with equal keys, keeping the first of each and the order of first appearance. The
// first one's marks win, and its registers take in the node samples of the later ones, so no
// contributing nodes are lost to the merge without being offered to the sample.
std::vector<PathRecord> dedup_paths(std::vector<PathRecord> paths) {
  std::vector<PathRecord> kept;
  if (paths.empty()) return kept;
  kept.reserve(paths.size());
  std::vector<std::vector<std::string>> kept_texts;
  kept_texts.reserve(paths.size());
  const HashKeys keys = fresh_hash_keys();
  // Stores positions in the kept list, not pointers. It is a multimap because two different paths
  // may share a digest, and then both entries are needed.
  std::unordered_multimap<std::uint64_t, std::size_t, DigestHash> positions;
  positions.reserve(paths.size());

  for (PathRecord& path : paths) {
    std::vector<std::string> texts = register_key_texts(path);
    const std::uint64_t digest = path_key_digest(keys, path, texts);
    // The texts and the digest are taken before the path can be moved from; a path that turns out
    // to be a repeat is still whole when its samples are merged below.
    std::optional<std::size_t> twin;
    auto [first, last] = positions.equal_range(digest);
    for (auto it = first; it != last; ++it) {
      if (same_path_key(kept[it->second], kept_texts[it->second], path, texts)) {
        twin = it->second;
        break;
      }
    }
    if (!twin) {
      // The position is recorded before the push, when the list's size is the index the path is
      // about to get. Paths and texts are pushed together so that one index serves both lists.
      positions.emplace(digest, kept.size());
      kept.push_back(std::move(path));
      kept_texts.push_back(std::move(texts));
      continue;
    }
    // Equal keys have equal register counts; the duplicate's marks and parts go.
    std::vector<Register>& into = kept[*twin].registers;
    for (std::size_t i = 0; i < into.size(); ++i) into[i].nodes.sample.merge(path.registers[i].nodes.sample);
  }
  return kept;
}

std::string display_key_text(const Value& value) {
  // A list at or above the threshold is keyed by its length and content hash, so its full text is
  // neither built nor stored for each path. Such lists are equal here when length and hash agree;
  // shorter lists and other values use their display text.
  if (value.is(ValueTag::List) && value.list_handle() && value.as_list().size() >= content_hash_threshold) {
    // Sixteen hexadecimal digits and the terminating null.
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx",
                  static_cast<unsigned long long>(list_content_hash(value.list_handle())));
    return "@list:" + std::to_string(value.as_list().size()) + ":" + digest;
  }
  return display_text(value);
}

namespace {

// Groups nest only as deep as the query text does, but a hand-made tree is not
// bound by the parser's limit.
constexpr std::size_t group_depth_limit = 64;
// The count belongs to the thread, not to a walker, so closures started by a different walker
// further down the same call stack add to it.
thread_local std::size_t group_depth = 0;

// Counts one open closure for as long as the object lives, so early returns and exceptions also
// give the level back. Copying is off because a copy would decrement without having incremented.
class GroupDepth {
 public:
  GroupDepth() noexcept { ++group_depth; }
  ~GroupDepth() { --group_depth; }
  GroupDepth(const GroupDepth&) = delete;
  GroupDepth& operator=(const GroupDepth&) = delete;
};

// An accepted path with the round that reached it; round 0 is the start itself, before any
// repetition.
struct ResultEntry {
  PathRecord path;
  std::uint64_t round = 0;
};

// Copies the path with one more node, leaving the original free to branch to other targets. The
// visited list must be sorted and stays so: adding 7 to 2, 5, 9 gives 2, 5, 7, 9, and a node
// already present is not added twice.
PathRecord extend_path(const PathRecord& path, NodeId node, std::optional<PathEdge> edge) {
  PathRecord out;
  out.visited.reserve(path.visited.size() + 1);
  const auto at = std::lower_bound(path.visited.begin(), path.visited.end(), node);
  out.visited.insert(out.visited.end(), path.visited.begin(), at);
  if (at == path.visited.end() || *at != node) out.visited.push_back(node);
  out.visited.insert(out.visited.end(), at, path.visited.end());
  out.registers = path.registers;
  out.marks = path.marks;
  out.last_edge = std::move(edge);
  out.current = node;
  return out;
}

// Binary search, which relies on the sorted order that extending a path preserves. The caller must
// supply a sorted list in the start path too.
bool path_has_visited(const PathRecord& path, NodeId node) {
  return std::binary_search(path.visited.begin(), path.visited.end(), node);
}

std::string bound_message(const char* what, std::uint64_t value, std::uint64_t bound) {
  return std::string("the pattern's ") + what + " (" + std::to_string(value) + ") exceeds the quantifier bound (" +
         std::to_string(bound) + "); raise --quantifier-bound";
}

std::string negative_message(const char* what, std::int64_t value) {
  return std::string("the pattern's ") + what + " (" + std::to_string(value) +
         ") is negative; a quantifier counts rounds from 0";
}

// Carries the source, environment and path limit through the mutual recursion of steps and groups.
// Errors are recorded on the side and the result is an empty list, so a caller cannot tell a
// failed closure from one that found nothing by the result alone.
class ClosureWalk {
 public:
  ClosureWalk(const Adapter& source, EvalEnv env, std::size_t path_limit)
      : source_(source), env_(env), path_limit_(path_limit) {}

  std::vector<PathRecord> closure(const GroupStep& group, PathRecord start);
  std::vector<PathRecord> walk(std::span<const Step> steps, std::vector<PathRecord> paths);

 private:
  bool group_end_test(const GroupStep& group, std::span<const Predicate* const> conditions, const PathRecord& path);
  void hop(const PlainStep& step, const PathRecord& path, std::vector<PathRecord>& out);
  bool over_limit(const GroupStep& group, std::size_t held, std::uint64_t round);

  const Adapter& source_;
  EvalEnv env_;
  std::size_t path_limit_;
  std::vector<NodeId> targets_;  // reused by every hop; no hop re-enters the walk while it is filled
};

bool ClosureWalk::over_limit(const GroupStep& group, std::size_t held, std::uint64_t round) {
  // Holding exactly the limit is allowed; one more path records the error.
  if (held <= path_limit_) return false;
  record_source_error("the pattern " + unparse_group(group) + " holds " + std::to_string(held) + " paths at round " +
                      std::to_string(round) + ", past the limit of " + std::to_string(path_limit_) +
                      " paths one closure may hold; narrow the pattern or lower its ceiling");
  return true;
}

bool ClosureWalk::group_end_test(const GroupStep& group, std::span<const Predicate* const> conditions,
                                 const PathRecord& path) {
  // The trait groups are tested first, so a path ending on a node of the wrong kind costs no
  // predicate evaluation.
  if (!node_traits_match(source_, path.current, group.traits)) return false;
  if (conditions.empty()) return true;

  // The conditions see the path's marks and last edge, not its registers.
  OperandScope scope;
  scope.marks = path.marks;
  scope.edge_label = path.last_edge ? &*path.last_edge : nullptr;
  scope.outer = env_.scope;
  // The closure's binding is passed on; as with step candidates, its presence decides between
  // evaluation in order and the join search.
  const EvalEnv env{env_.join, env_.bound, &scope};
  if (!env.bound.empty()) {
    for (const Predicate* condition : conditions) {
      if (!eval_predicate(source_, path.current, *condition, env)) return false;
    }
    return true;
  }
  std::vector<BoundNode> assignment;
  return filter_step_candidates(source_, path.current, conditions, env, assignment);
}

std::vector<PathRecord> ClosureWalk::closure(const GroupStep& group, PathRecord start) {
  if (group.max && *group.max < 0) {
    record_source_error(negative_message("explicit ceiling", *group.max));
    return {};
  }
  // The signs are checked before the casts below, since a negative count cast to unsigned would
  // become a huge round number.
  if (group.min < 0) {
    record_source_error(negative_message("minimum", group.min));
    return {};
  }
  const auto min = static_cast<std::uint64_t>(group.min);
  const std::optional<std::uint64_t> max =
      group.max ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(*group.max)) : std::nullopt;

  // A bound set for the run takes precedence; the source's hint is asked for only when there is
  // none.
  std::uint64_t bound = 0;
  if (std::optional<std::uint64_t> run_bound = read_quantifier_bound()) {
    bound = *run_bound;
  } else {
    bound = source_.quantifier_hint();
  }
  // A ceiling above the bound is refused, not lowered: with a bound of 10, a ceiling of 12 is an
  // error and 10 is accepted.
  if (max && *max > bound) {
    record_source_error(bound_message("explicit ceiling", *max, bound));
    return {};
  }
  // With no ceiling the bound ends the walk, so a minimum above it could never be reached. A
  // minimum above an explicit ceiling is no error: 3 with a ceiling of 2 collects nothing and
  // returns an empty list.
  if (!max && min > bound) {
    record_source_error(bound_message("minimum", min, bound));
    return {};
  }
  const std::uint64_t rounds = max ? *max : bound;

  // Checked before this closure is counted: with 64 closures open, the next one is refused.
  if (group_depth >= group_depth_limit) {
    record_source_error("path-pattern groups nested more than " + std::to_string(group_depth_limit) +
                        " levels deep");
    return {};
  }
  const GroupDepth depth;

  // Positional parts of a group have no order across rounds; only conditions count.
  const std::vector<const Predicate*> conditions = step_predicate_parts(group.predicates);

  std::vector<ResultEntry> results;
  // Zero repetitions accept the start itself if it passes the end test. This must happen before
  // the start is moved into the frontier.
  if (min == 0 && group_end_test(group, conditions, start)) results.push_back({copy_path_record(start), 0});
  std::vector<PathRecord> frontier;
  frontier.push_back(std::move(start));

  // A closure cut off by the bound is only suspect without a ceiling of its own.
  bool probe = !max;
  // Leaves through the breaks only; the condition just skips the loop when no rounds are allowed,
  // as with a ceiling of 0.
  for (std::uint64_t round = 1; rounds > 0; ++round) {
    std::vector<PathRecord> next;
    for (const PathRecord& path : frontier) {
      for (const std::vector<Step>& alternative : group.alternatives) {
        std::vector<PathRecord> one;
        // Each alternative gets its own copy, because walking consumes its paths and the frontier
        // path is needed again for the next alternative.
        one.push_back(copy_path_record(path));
        std::vector<PathRecord> reached = walk(alternative, std::move(one));
        next.insert(next.end(), std::make_move_iterator(reached.begin()), std::make_move_iterator(reached.end()));
        // Counts the old frontier, the paths gathered so far and the results, since all three are
        // held at once. Checking after each alternative stops a growing round before it ends; with
        // a limit of 100, 40 + 50 + 11 paths fail.
        if (over_limit(group, frontier.size() + next.size() + results.size(), round)) return {};
      }
    }
    frontier = dedup_paths(std::move(next));
    // No path can go further, so the closure is complete and the check for a cut-off walk is not
    // needed.
    if (frontier.empty()) {
      probe = false;
      break;
    }
    // Rounds below the minimum still move the frontier but add no results: with a minimum of 2,
    // the paths of round 1 are only a way to round 2.
    if (round >= min) {
      const std::size_t before = results.size();
      for (const PathRecord& path : frontier) {
        if (!group_end_test(group, conditions, path)) continue;
        // The accepted path is copied, because the same path may also continue into the next
        // round.
        results.push_back({copy_path_record(path), round});
        if (over_limit(group, frontier.size() + results.size(), round)) return {};
      }
      // The shortest reach needs no later round once one yields a result. The whole frontier is
      // tested first, so paths accepted in the same round all stay.
      if (group.reach == Reach::Question && results.size() > before) {
        probe = false;
        break;
      }
    }
    if (round == rounds) break;
  }

  // Tries one more round without collecting it. With a bound of 3, a single path that could take a
  // fourth round turns the closure into an error, and the results already found are dropped
  // instead of being returned as if complete.
  if (probe) {
    for (const PathRecord& path : frontier) {
      for (const std::vector<Step>& alternative : group.alternatives) {
        std::vector<PathRecord> one;
        one.push_back(copy_path_record(path));
        if (!walk(alternative, std::move(one)).empty()) {
          record_source_error("quantifier bound reached at round " + std::to_string(bound) +
                              " with edges still to take \u2014 the closure would be silently incomplete; raise "
                              "--quantifier-bound");
          return {};
        }
      }
    }
  }

  std::vector<PathRecord> out;
  if (results.empty()) return out;
  // Only the two selective reaches use this round. For results at rounds 1, 2 and 4, the shortest
  // keeps round 1 and the longest round 4, with all the paths of that round; without a reach
  // everything stays.
  std::uint64_t keep_round = 0;
  if (group.reach == Reach::Question) {
    keep_round = std::min_element(results.begin(), results.end(), [](const ResultEntry& a, const ResultEntry& b) {
                   return a.round < b.round;
                 })->round;
  } else if (group.reach == Reach::Bang) {
    keep_round = std::max_element(results.begin(), results.end(), [](const ResultEntry& a, const ResultEntry& b) {
                   return a.round < b.round;
                 })->round;
  }
  out.reserve(results.size());
  for (ResultEntry& entry : results) {
    if (group.reach == Reach::None || entry.round == keep_round) out.push_back(std::move(entry.path));
  }
  return out;
}

void ClosureWalk::hop(const PlainStep& step, const PathRecord& path, std::vector<PathRecord>& out) {
  // The buffer is shared by successive hops, so targets of the previous one must be cleared first.
  targets_.clear();
  evaluate_hop(source_, path.current, step, env_, path.marks, path.registers, targets_);
  for (NodeId target : targets_) {
    // Makes paths simple: a target already on this path is skipped, though another path may still
    // take it. This is what ends a walk around a cycle.
    if (path_has_visited(path, target)) continue;
    out.push_back(extend_path(path, target, hop_edge(source_, path.current, step, target)));
  }
}

// Applies the steps in order to the whole set of paths, each step working on the output of the one
// before. With no steps the paths come back unchanged.
std::vector<PathRecord> ClosureWalk::walk(std::span<const Step> steps, std::vector<PathRecord> paths) {
  for (const Step& step : steps) {
    if (paths.empty()) return {};
    if (const auto* mark = std::get_if<MarkStep>(&step.node)) {
      // A mark is written onto the paths in place and moves nothing, so the set is neither rebuilt
      // nor deduplicated.
      for (PathRecord& path : paths) path.marks.push_back(Mark{mark->name, path.current});
      continue;
    }
    std::vector<PathRecord> next;
    if (const auto* plain = std::get_if<PlainStep>(&step.node)) {
      for (const PathRecord& path : paths) hop(*plain, path, next);
    } else if (const auto* group = std::get_if<GroupStep>(&step.node)) {
      for (const PathRecord& path : paths) {
        // Each path runs its own closure with its own path limit; one that fails adds no paths,
        // while the others still add theirs.
        std::vector<PathRecord> reached = closure(*group, copy_path_record(path));
        next.insert(next.end(), std::make_move_iterator(reached.begin()), std::make_move_iterator(reached.end()));
      }
    } else if (const auto* push = std::get_if<ExprPushStep>(&step.node)) {
      // The body sees the path's last edge; its marks and registers are not in scope.
      for (PathRecord& path : paths) {
        const PathEdge* edge = path.last_edge ? &*path.last_edge : nullptr;
        // The register is computed before the path is moved on; the current node and visited list
        // stay as they were.
        path.registers.push_back(push_register(source_, *push, path.current, edge, env_));
        next.push_back(std::move(path));
      }
    }
    // Merging after each step keeps equal paths from multiplying through the steps that follow.
    paths = dedup_paths(std::move(next));
  }
  return paths;
}

}  // namespace

// Takes the path limit as an argument, so a caller can set another than the default used by the
// two entry points below.
std::vector<PathRecord> bounded_closure_step_within(const Adapter& source, const GroupStep& group, PathRecord start,
                                                    EvalEnv env, std::size_t path_limit) {
  ClosureWalk walker(source, env, path_limit);
  return walker.closure(group, std::move(start));
}

std::vector<PathRecord> bounded_closure_step(const Adapter& source, const GroupStep& group, PathRecord start,
                                             EvalEnv env) {
  return bounded_closure_step_within(source, group, std::move(start), env, closure_path_limit);
}

std::vector<PathRecord> walk_quantified_step(const Adapter& source, std::span<const Step> steps,
                                             std::vector<PathRecord> paths, EvalEnv env) {
  // The limit bounds each closure met on the way, not the set of paths passed in or carried
  // between plain steps.
  ClosureWalk walker(source, env, closure_path_limit);
  return walker.walk(steps, std::move(paths));
}

}  // namespace nilvo
