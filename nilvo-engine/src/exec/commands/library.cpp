#include "nilvo-engine/src/exec/commands/commands.hpp"

#include "nilvo-syntax/src/walk/walk.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- the library

Library::~Library() = default;

// ---------------------------------------------------------------- call checks

namespace {

// One argument as the check sees it.
struct CallArgument {
  bool option = false;
  std::string_view written;  // an option as written, dashes included
  bool has_value = false;
  bool writes_piped = false;
};

bool is_topic(const Expr& expr) noexcept { return expr.kind() == ExprKind::Topic; }

CallArgument classify(const CommandArg& arg) {
  CallArgument out;
  switch (arg.kind()) {
    case CommandArgKind::Expression: out.writes_piped = is_topic(std::get<ExpressionArg>(arg.node).expr); break;
    case CommandArgKind::Option: {
      const auto& option = std::get<OptionArg>(arg.node);
      out.option = true;
      out.written = option.name;
      out.has_value = true;
      break;
    }
    case CommandArgKind::SegmentOption: {
      const auto& option = std::get<SegmentOptionArg>(arg.node);
      out.option = true;
      out.written = option.name;
      out.has_value = option.value.has_value();
      out.writes_piped = option.value && is_topic(*option.value);
      break;
    }
    case CommandArgKind::Literal:
    case CommandArgKind::Span:
    case CommandArgKind::Pairs: break;
  }
  return out;
}

bool open_ended(const CommandSynopsis& synopsis) noexcept {
  return !synopsis.operands.empty() && synopsis.operands.back().name == "...";
}

std::string_view stage_word(CommandStage stage) noexcept {
  switch (stage) {
    case CommandStage::plain: return "|";
    case CommandStage::aggregation: return "@|";
    case CommandStage::either: return "| or @|";
  }
  return "|";
}

const OptionDecl* match_option(const CommandSynopsis& synopsis, std::string_view written) {
  const bool long_form = written.size() > 1 && written.starts_with("--");
  for (const OptionDecl& option : synopsis.options) {
    if (long_form && option.name == written.substr(2)) return &option;
    if (option.alias && *option.alias == written) return &option;
  }
  return nullptr;
}

bool accepts_any_option(const CommandSynopsis& synopsis) {
  for (const OptionDecl& option : synopsis.options) {
    if (option.name == "*") return true;
  }
  return false;
}

std::string plural(std::size_t n) { return n == 1 ? "" : "s"; }

}  // namespace

std::string option_synopsis_word(const OptionDecl& option) {
  std::string out;
  if (option.alias) {
    out += *option.alias;
    out += '/';
  }
  out += option.name == "*" ? std::string("--…") : "--" + option.name;
  if (option.takes_value) out += "=…";
  return out;
}

std::string command_synopsis(std::string_view library_name, const CommandSynopsis& synopsis) {
  std::vector<std::string> items;
  const bool ends_open = open_ended(synopsis);
  for (std::size_t i = 0; i < synopsis.operands.size(); ++i) {
    const OperandDecl& operand = synopsis.operands[i];
    std::string item;
    if (ends_open && i + 1 == synopsis.operands.size()) {
      item = "…";
    } else if (synopsis.piped != PipedFill::never && i == synopsis.piped_index) {
      item = "[" + operand.name + " = $_]";
    } else if (!operand.required) {
      item = "[" + operand.name + "]";
    } else {
      item = operand.name;
    }
    if (!operand.choices.empty()) {
      item += " (";
      for (std::size_t c = 0; c < operand.choices.size(); ++c) {
        if (c > 0) item += '|';
        item += operand.choices[c];
      }
      item += ')';
    }
    items.push_back(std::move(item));
  }
  if (!synopsis.options.empty()) {
    std::string words;
    for (std::size_t i = 0; i < synopsis.options.size(); ++i) {
      if (i > 0) words += " ; ";
      words += option_synopsis_word(synopsis.options[i]);
    }
    items.push_back(std::move(words));
  }
  std::string out(stage_word(synopsis.stage));
  out += ' ';
  out += library_name;
  out += ':';
  out += synopsis.name;
  out += '(';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += "; ";
    out += items[i];
  }
  out += ") → ";
  out += synopsis.result;
  return out;
}

std::vector<GivenOption> map_fields_with_context(std::vector<GivenOption> options, const CommandSynopsis& synopsis) {
  for (GivenOption& given : options) {
    const OptionDecl* option = match_option(synopsis, given.word);
    if (option != nullptr && option->name != "*") {
      given.word = option->name;
      continue;
    }
    // Every leading "-" goes ("---x" is x, "--" and "-" the empty word); a
    // byte 0x2D is never inside a longer UTF-8 character.
    given.word.erase(0, std::min(given.word.find_first_not_of('-'), given.word.size()));
  }
  return options;
}

bool find_quoted_option(std::span<const CommandArg> arguments) {
  for (const CommandArg& arg : arguments) {
    if (classify(arg).writes_piped) return true;
  }
  return false;
}

std::optional<std::string> check_command_call(const Library& library, std::string_view command,
                                              std::span<const CommandArg> arguments, CallPipe pipe) {
  std::expected<CommandSynopsis, std::string> found = library.command(command);
  if (!found) return std::move(found.error());
  const CommandSynopsis& synopsis = *found;
  const std::string library_name(library.name());
  const std::string head = "'" + library_name + ":" + std::string(command) + "'";
  auto with_synopsis = [&](std::string sentence) {
    sentence += "; the synopsis: ";
    sentence += command_synopsis(library_name, synopsis);
    return sentence;
  };

  if (synopsis.stage == CommandStage::aggregation && pipe == CallPipe::plain) {
    return with_synopsis(head + " rides the aggregation pipe; written after '|'");
  }
  if (synopsis.stage == CommandStage::plain && pipe == CallPipe::aggregation) {
    return with_synopsis(head + " rides the plain pipe; written after '@|'");
  }

  std::vector<CallArgument> args;
  args.reserve(arguments.size());
  bool writes_piped = false;
  std::size_t given = 0;
  for (const CommandArg& arg : arguments) {
    args.push_back(classify(arg));
    writes_piped = writes_piped || args.back().writes_piped;
    if (!args.back().option) ++given;
  }

  const bool ends_open = open_ended(synopsis);
  const std::size_t named = synopsis.operands.size() - (ends_open ? 1 : 0);
  const bool fills = !writes_piped && (synopsis.piped == PipedFill::always ||
                                       (synopsis.piped == PipedFill::when_short && given < named));
  const std::size_t most = fills && named > 0 ? named - 1 : named;
  if (given > most && !ends_open) {
    return with_synopsis(head + " takes " + std::to_string(most) + " operand" + plural(most) + ", " +
                         std::to_string(given) + " given");
  }
  std::size_t needed = 0;
  for (std::size_t i = 0; i < named; ++i) {
    if (fills && i == synopsis.piped_index) continue;
    if (synopsis.operands[i].required) ++needed;
  }
  if (given < needed) {
    return with_synopsis(head + " needs " + std::to_string(needed) + " operand" + plural(needed) + ", " +
                         std::to_string(given) + " given");
  }

  const bool any_option = accepts_any_option(synopsis);
  for (const CallArgument& arg : args) {
    if (!arg.option) continue;
    const std::string written(arg.written);
    const OptionDecl* option = match_option(synopsis, arg.written);
    if (option == nullptr) {
      if (any_option) continue;
      return with_synopsis(head + " has no option '" + written + "'");
    }
    if (option->takes_value && !arg.has_value) {
      return with_synopsis("option '" + written + "' of " + head + " takes a value ('" + written + "=…')");
    }
    if (!option->takes_value && arg.has_value) {
      return with_synopsis("option '" + written + "' of " + head + " is a switch and takes no value");
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- call values

namespace {

Value evaluate(const Expr& operand, const CallContext& context) {
  return eval_operand_to_value(context.source, context.current, operand, context.env);
}

Value bound_value(const std::optional<std::int64_t>& bound) {
  return bound ? Value::integer(*bound) : Value();
}

}  // namespace

std::optional<Value> command_argument_value(const CommandArg& argument, const CallContext& context) {
  if (const auto* literal = std::get_if<LiteralArg>(&argument.node)) return literal->value;
  if (const auto* expression = std::get_if<ExpressionArg>(&argument.node)) return evaluate(expression->expr, context);
  if (const auto* span = std::get_if<SpanArg>(&argument.node)) {
    return list_value(List{bound_value(span->from), bound_value(span->to)});
  }
  return std::nullopt;
}

std::optional<GivenOption> command_option_entry(const CommandArg& argument, const CallContext& context) {
  const auto* option = std::get_if<SegmentOptionArg>(&argument.node);
  if (option == nullptr) return std::nullopt;
  GivenOption entry{option->name, std::nullopt};
  if (option->value) {
    if (const auto* literal = std::get_if<ExprLiteral>(&option->value->node)) {
      entry.value = literal->value;
    } else {
      entry.value = evaluate(*option->value, context);
    }
  }
  return entry;
}

CallValues collect_call_values(const Call& call, const CallContext& context) {
  CallValues out;
  ScratchHold collector;
  for (const CommandArg& argument : call.args) {
    if (std::optional<Value> value = command_argument_value(argument, context)) out.arguments.push_back(std::move(*value));
  }
  for (const CommandArg& argument : call.args) {
    if (std::optional<GivenOption> entry = command_option_entry(argument, context)) out.options.push_back(std::move(*entry));
  }
  out.sample = collector.take();
  return out;
}

namespace {

std::string first_value_text(const Expr& operand, const CallContext& context) {
  std::string out;
  display_value(eval_operand_first(context.source, context.current, operand, context.env), out);
  return out;
}

std::string bound_text(const std::optional<std::int64_t>& bound) { return bound ? std::to_string(*bound) : ""; }

}  // namespace

std::optional<std::string> command_argument_text(const CommandArg& argument, const CallContext& context) {
  if (const auto* literal = std::get_if<LiteralArg>(&argument.node)) {
    std::string out;
    display_value(literal->value, out);
    return out;
  }
  if (const auto* expression = std::get_if<ExpressionArg>(&argument.node))
    return first_value_text(expression->expr, context);
  if (const auto* span = std::get_if<SpanArg>(&argument.node)) return bound_text(span->from) + ".." + bound_text(span->to);
  return std::nullopt;
}

std::optional<CommandOption> command_option_text(const CommandArg& argument, const CallContext& context) {
  const auto* option = std::get_if<SegmentOptionArg>(&argument.node);
  if (option == nullptr) return std::nullopt;
  CommandOption entry{option->name, std::nullopt};
  if (option->value) entry.value = first_value_text(*option->value, context);
  return entry;
}

CallTexts environment_arguments(const Call& call, const CallContext& context) {
  CallTexts out;
  ScratchHold collector;
  for (const CommandArg& argument : call.args) {
    if (std::optional<std::string> text = command_argument_text(argument, context)) out.arguments.push_back(std::move(*text));
  }
  for (const CommandArg& argument : call.args) {
    if (std::optional<CommandOption> entry = command_option_text(argument, context)) out.options.push_back(std::move(*entry));
  }
  out.sample = collector.take();
  return out;
}

// ---------------------------------------------------------------- environment commands

namespace {

// The call of a command stage, with whether it stands after "@|".
const Call* command_call(const TreeNode& node, bool& aggregation) {
  const auto* const* push = std::get_if<const Push*>(&node.node);
  if (push == nullptr) return nullptr;
  const PushKind kind = (*push)->kind();
  if (kind != PushKind::Cmd && kind != PushKind::Agg) return nullptr;
  aggregation = kind == PushKind::Agg;
  return (*push)->call();
}

// The first colon, with something on both sides of it.
bool names_environment(std::string_view name) noexcept {
  const std::size_t colon = name.find(':');
  return colon != std::string_view::npos && colon != 0 && colon + 1 != name.size();
}

class EnvironmentStages final : public TreeVisitor {
 public:
  std::vector<EnvironmentCommandRef> found;

  WalkStep visit(const TreeNode& node) override {
    bool aggregation = false;
    const Call* call = command_call(node, aggregation);
    if (call != nullptr && names_environment(call->name)) {
      EnvironmentCommandRef ref;
      ref.name = call->name;
      ref.arguments.reserve(call->args.size());
      for (const CommandArg& arg : call->args) ref.arguments.push_back(arg.clone());
      ref.aggregation = aggregation;
      found.push_back(std::move(ref));
    }
    return WalkStep::Enter;
  }
};

class ShellStages final : public TreeVisitor {
 public:
  bool found = false;

  WalkStep visit(const TreeNode& node) override {
    bool aggregation = false;
    const Call* call = command_call(node, aggregation);
    if (call != nullptr && call->name == "sh") {
      found = true;
      return WalkStep::Stop;
    }
    return WalkStep::Enter;
  }
};

}  // namespace

std::vector<EnvironmentCommandRef> environment_commands(const Query& query) {
  EnvironmentStages visitor;
  walk_tree(TreeNode{&query}, visitor);
  return std::move(visitor.found);
}

bool uses_shell(const Query& query) {
  ShellStages visitor;
  walk_tree(TreeNode{&query}, visitor);
  return visitor.found;
}

}  // namespace nilvo
