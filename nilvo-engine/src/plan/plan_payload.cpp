#include "nilvo-engine/src/plan/plan.hpp"

#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/unparse/unparse.hpp"

#include <algorithm>

namespace nilvo {

namespace {

constexpr std::string_view conjunct_ops[] = {"=", "!=", "<", "<=", ">", ">=", "*="};

std::string_view axis_text(PlanAxis axis) {
  switch (axis) {
    case PlanAxis::child: return "child";
    case PlanAxis::descendant: return "descendant";
    case PlanAxis::walk: return "walk";
  }
  return "walk";
}

std::string_view latency_text(CostClass cost) {
  switch (cost) {
    case CostClass::memory: return "memory";
    case CostClass::local: return "local";
    case CostClass::remote: return "remote";
  }
  return "remote";
}

std::string_view confidence_text(Exactness exactness) {
  switch (exactness) {
    case Exactness::guess: return "guess";
    case Exactness::bound: return "bound";
    case Exactness::exact: return "exact";
  }
  return "guess";
}

void line(std::string& out, std::string_view text) {
  out += text;
  out += '\n';
}

void text_line(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += '=';
  out += sanitize_payload_value(value);
  out += '\n';
}

void int_line(std::string& out, std::string_view key, std::uint64_t value) {
  out += "!int\n";
  out += key;
  out += '=';
  out += std::to_string(value);
  out += '\n';
}

void estimate_lines(std::string& out, const CostEstimate& estimate) {
  int_line(out, "nodes-min", estimate.nodes.low);
  if (estimate.nodes.high != unbounded_count) int_line(out, "nodes-max", estimate.nodes.high);
  if (estimate.bytes) {
    int_line(out, "bytes-min", estimate.bytes->low);
    if (estimate.bytes->high != unbounded_count) int_line(out, "bytes-max", estimate.bytes->high);
  }
  if (estimate.requests) int_line(out, "requests", *estimate.requests);
  text_line(out, "latency", latency_text(estimate.cost));
  text_line(out, "confidence", confidence_text(estimate.exactness));
}

std::string literal_text(const Value& value) {
  const Expr literal(ExprLiteral{value});
  return unparse_expr(literal);
}

std::string conjunct_text(const Conjunct& conjunct, const StepPlan& step, std::size_t position) {
  std::string_view state = "unknown";
  if (step.pushdown && position < step.pushdown->size()) state = (*step.pushdown)[position] ? "pushed" : "residual";
  const std::string_view op = conjunct.op < std::size(conjunct_ops) ? conjunct_ops[conjunct.op] : "=";
  return "::" + conjunct.name + " " + std::string(op) + " " + literal_text(conjunct.value) + " (" +
         std::string(state) + ")";
}

std::uint64_t residual_count(const StepPlan& step) {
  if (!step.pushdown) return step.predicates;
  const auto refused = static_cast<std::uint64_t>(std::ranges::count(*step.pushdown, false));
  const std::uint64_t conjuncts = step.conjuncts.size();
  const std::uint64_t others = step.predicates > conjuncts ? step.predicates - conjuncts : 0;
  return refused + others;
}

void step_record(std::string& out, const std::string& branch, std::size_t k, bool anchored, const StepPlan& step) {
  line(out, "[/plan/@steps]");
  text_line(out, "branch", branch);
  int_line(out, "step", k);
  text_line(out, "anchored", anchored ? "true" : "false");
  text_line(out, "axis", axis_text(step.axis));
  if (step.name) text_line(out, "name", *step.name);
  if (step.scope) {
    std::string scope = "/";
    for (std::size_t i = 0; i < step.scope->size(); ++i) {
      if (i > 0) scope += '/';
      scope += (*step.scope)[i];
    }
    text_line(out, "scope", scope);
  }
  for (const auto& trait : step.traits) text_line(out, "trait", trait);
  for (std::size_t i = 0; i < step.conjuncts.size(); ++i)
    text_line(out, "conjunct", conjunct_text(step.conjuncts[i], step, i));
  int_line(out, "residual", residual_count(step));
  if (step.estimate) estimate_lines(out, *step.estimate);
}

// Sub-branches first, labelled by their position; returns whether a record was written.
bool step_records(std::string& out, const PlanBranch& branch, const std::string& prefix) {
  bool wrote = false;
  for (std::size_t i = 0; i < branch.branches.size(); ++i)
    wrote |= step_records(out, branch.branches[i], prefix + std::to_string(i) + ".");
  for (std::size_t j = 0; j < branch.paths.size(); ++j) {
    const PathPlan& path = branch.paths[j];
    const std::string label = prefix + std::to_string(j);
    for (std::size_t k = 0; k < path.steps.size(); ++k) {
      step_record(out, label, k, path.anchored, path.steps[k]);
      wrote = true;
    }
  }
  return wrote;
}

}  // namespace

std::string sanitize_payload_value(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r' || c == '\0') c = ' ';
  }
  return out;
}

std::string write_plan_payload(const PricedPlan& plan, std::string_view query_text) {
  std::string out;
  line(out, ".!tulm");
  line(out, ".!verbatim");
  line(out, "");
  line(out, "# nilvo/plan payload \u2014 engine-emitted.");
  line(out, "(/meta)");
  text_line(out, "contract", "nilvo/plan1");
  text_line(out, "version", "1");
  text_line(out, "query", query_text);
  line(out, "()");
  line(out, "");
  if (step_records(out, plan, "")) {
    line(out, "[]");
    line(out, "");
  }
  if (auto total = total_estimate(plan)) {
    line(out, "(/plan/estimate)");
    estimate_lines(out, *total);
    line(out, "()");
  }
  return out;
}

}  // namespace nilvo
