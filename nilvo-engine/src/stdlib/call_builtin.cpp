/*
 * Routes a built-in call to the body bound to its handler and holds the bodies shared by rendering
 * and reshaping calls. A call passes through a replaceable function pointer, at first route_call,
 * which looks the handler up in a table built once from the families' bindings, screens the topic
 * and runs the body. Refusals are recorded as source errors while a value is still answered, so
 * control returns normally. The operand readers and shape words below serve the bodies and their
 * messages.
 */
#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/stdlib/bodies.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <array>
#include <cassert>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

namespace {

using H = BuiltinHandler;

// ---------------------------------------------------------------- the shared routes

// The call reached no body: the run fails with this, but the capsa keeps its
// topic so the rest of the stage still runs.
std::vector<Value> no_implementation_body(const BuiltinCall& call) {
  record_source_error("command '" + call.call.name + "' has no implementation");
  return one(call.topic);
}

// A table topic as text, counted against what the run may still produce.
std::vector<Value> written_table(const BuiltinCall& call, bool delimited) {
  const std::vector<std::string> columns = literal_text_arguments(call.call.args);
  // The delimiter operand is consulted for delimited output only; the other rendering passes a
  // comma and ignores such an option.
  const unsigned char delimiter = delimited ? delimiter_option(call.call.args) : static_cast<unsigned char>(',');
  OutputTally room(run_output_room());
  std::expected<std::string, std::string> text =
      write_table_value(call.topic.as_table(), delimited, columns, delimiter, room);
  // The test order matters: the size is read only when the writer gave a text, and nothing is
  // claimed for a failed write. Both failures end in the same refusal and a null topic.
  if (!text || !claim_run_output(text->size())) {
    record_source_error(run_output_refusal(delimited ? "csv" : "table"));
    return one(Value::null());
  }
  return one(Value::text(std::move(*text)));
}

// On the plain pipe csv and table render a table value; over a stream of
// records they are stages of their own.
std::vector<Value> table_rendering_body(const BuiltinCall& call) {
  const std::string& name = call.call.name;
  // The call's name picks the format: "csv" writes delimited text, and any other name bound to
  // this handler writes the plain table.
  if (call.topic.is(ValueTag::Table)) return written_table(call, name == "csv");
  record_source_error(name + ": on the plain pipe '" + name + "' renders a table value, not " +
                      describe_value_shape(call.topic) + "; over a stream of records write '@| " + name + "'");
  return one(Value::null());
}

std::vector<Value> pretty_body(const BuiltinCall& call) {
  // A table takes the route of the plain table rendering, so a refusal for lack of room names
  // "table" here, while the path below names "pretty".
  if (call.topic.is(ValueTag::Table)) return written_table(call, false);
  std::string text = pretty_value(call.topic);
  if (!claim_run_output(text.size())) {
    record_source_error(run_output_refusal("pretty"));
    return one(Value::null());
  }
  return one(Value::text(std::move(text)));
}

// pivot and melt read a topic as a context: a list's items, else the topic
// alone; the records they make are the new topic, one list.
std::vector<Value> reshaping_body(const BuiltinCall& call) {
  std::vector<Value> values;
  if (call.topic.is(ValueTag::List)) {
    const List& items = call.topic.as_list();
    // The items are copied because the topic is const and the context built-in takes its values by
    // move.
    values.assign(items.begin(), items.end());
  } else {
    values.push_back(call.topic);
  }
  std::vector<Value> records = call_context_builtin(call.call, std::move(values), call.source);
  // The records are moved out one by one into a single list value: three records give one answer
  // holding three items, not three answers.
  return one(list_value(List(std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()))));
}

// The entry for None must stay, since route_call falls back on it and dereferences the result
// untested. The first two entries are false for any topic, so a table or library value meets its
// own refusal before their messages; the other four inspect the topic themselves.
constexpr BuiltinBinding call_route_bindings[] = {
    {H::None, false, &no_implementation_body},
    {H::Later, false, &not_yet_supported},
    {H::Pivot, true, &reshaping_body},
    {H::Melt, true, &reshaping_body},
    {H::RenderTable, true, &table_rendering_body},
    {H::RenderPretty, true, &pretty_body},
};

// ---------------------------------------------------------------- the handler table

using BoundHandlers = std::array<const BuiltinBinding*, builtin_handler_count>;

// Turns the families' lists into an array indexed by the handler's number, so a lookup needs no
// search. Slots of handlers no family binds stay null. The array stores pointers into the
// families' tables, which therefore must live as long as the process uses it.
BoundHandlers bind_every_handler() {
  BoundHandlers slots{};
  const std::span<const BuiltinBinding> families[] = {call_route_bindings, table_reading_bindings(), text_bindings(),
                                                      number_bindings(),     time_bindings(),          keyness_bindings(),
                                                      encoding_bindings(),   word_form_bindings(),     row_reading_bindings(),
                                                      similarity_bindings()};
  for (const std::span<const BuiltinBinding> family : families) {
    for (const BuiltinBinding& binding : family) {
      const auto slot = static_cast<std::size_t>(binding.handler);
      // Each handler may be bound by one family only; where assertions are on, a second binding or
      // a number outside the array stops here.
      assert(slot < slots.size() && slots[slot] == nullptr && "a handler is bound twice");
      slots[slot] = &binding;
    }
  }
  return slots;
}

const BoundHandlers& bound_handlers() {
  // Built on the first lookup and then shared; the language makes this initialization run once
  // even when threads race to it.
  static const BoundHandlers slots = bind_every_handler();
  return slots;
}

// Runs the checks in a fixed order: find the binding, hand over bodies that take any topic, refuse
// library values and tables, and only then render the topic as text. A refused topic is thus never
// rendered.
std::vector<Value> route_call(const Call& call, const Value& topic, const Adapter& source) {
  const BuiltinBinding* binding = builtin_binding(builtin_handler(call.name));
  if (binding == nullptr) binding = builtin_binding(H::None);

  // Table readings, renderings and reshapings take any topic, tables and
  // library values included; they record their own refusals and do not read
  // the topic text.
  if (binding->any_topic) {
    // BuiltinCall holds its text by reference, so even an empty text needs an object to refer to.
    static const std::string no_text;
    return binding->body(BuiltinCall{call, topic, no_text, source});
  }

  // Every other body reads plain values, the ones still to come too.
  if (topic.is(ValueTag::LibraryValue)) {
    record_source_error(library_value_refusal(call.name, topic));
    return one(Value::null());
  }
  if (topic.is(ValueTag::Table)) {
    record_source_error(table_refusal_message(topic, call.name));
    return one(Value::null());
  }
  // The text lives in this frame, so a body may read it while it runs but must not keep a view of
  // it in its result.
  const std::string topic_text = display_text(topic);
  return binding->body(BuiltinCall{call, topic, topic_text, source});
}

BuiltinCaller& caller() {
  // Returned by reference so that call_builtin reads the current function and
  // replace_builtin_caller can swap it in place.
  static BuiltinCaller current = &route_call;
  return current;
}

// ---------------------------------------------------------------- operand readers

const CommandArg* argument_at(const Call& call, std::size_t position) noexcept {
  return position < call.args.size() ? &call.args[position] : nullptr;
}

void refuse(const Call& call, std::string what, const CommandArg& argument) {
  record_source_error(call.name + ": " + std::move(what) + ", not " + std::string(operand_kind_word(argument)));
}

}  // namespace

std::vector<Value> call_builtin(const Call& call, const Value& topic, const Adapter& source) {
  return caller()(call, topic, source);
}

BuiltinCaller replace_builtin_caller(BuiltinCaller replacement) noexcept {
  // Passing the answered pointer back restores the earlier caller. The replacement must not be
  // null, as call_builtin calls it untested.
  return std::exchange(caller(), replacement);
}

const BuiltinBinding* builtin_binding(BuiltinHandler handler) noexcept {
  const auto slot = static_cast<std::size_t>(handler);
  const BoundHandlers& slots = bound_handlers();
  // Null has two sources: a number outside the array and a handler without a binding.
  return slot < slots.size() ? slots[slot] : nullptr;
}

BuiltinResult run_family_body(std::span<const BuiltinBinding> family, const BuiltinCall& call) {
  const BuiltinHandler handler = builtin_handler(call.call.name);
  for (const BuiltinBinding& binding : family) {
    // The binding's any_topic flag is not consulted on this path, so the caller must have screened
    // the topic and filled in its text already.
    if (binding.handler == handler) return binding.body(call);
  }
  return std::nullopt;
}

std::vector<Value> not_yet_supported(const BuiltinCall& call) {
  record_source_error("not yet supported: built-in '" + call.call.name + "'");
  return one(call.topic);
}

std::string_view operand_kind_word(const CommandArg& argument) noexcept {
  switch (argument.kind()) {
    case CommandArgKind::Literal: {
      const Value& value = std::get<LiteralArg>(argument.node).value;
      switch (value.tag()) {
        case ValueTag::Boolean: return "a boolean";
        case ValueTag::Integer:
        case ValueTag::Float: return "a number";
        case ValueTag::Text: return "text";
        default: return "a value";
      }
    }
    case CommandArgKind::Expression: return "an expression";
    case CommandArgKind::Span: return "a range";
    case CommandArgKind::Option:
    case CommandArgKind::SegmentOption: return "an option";
    case CommandArgKind::Pairs: return "a pairwise field";
  }
  return "a value";
}

std::optional<std::int64_t> integer_argument(const Call& call, std::size_t position) {
  const CommandArg* argument = argument_at(call, position);
  if (argument == nullptr) return std::nullopt;
  if (const Value* value = literal_of(*argument)) {
    // A null literal counts as an operand left out, so no error is recorded and a later operand
    // can be given without this one.
    if (value->is_null()) return std::nullopt;
    if (value->tag() == ValueTag::Integer) return value->as_int();
  }
  refuse(call, "argument " + std::to_string(position + 1) + " must be an integer", *argument);
  return std::nullopt;
}

std::string text_argument(const Call& call, std::size_t position, std::string_view default_text) {
  const CommandArg* argument = argument_at(call, position);
  if (argument == nullptr) return std::string(default_text);
  if (const Value* value = literal_of(*argument)) {
    if (value->is_null()) return std::string(default_text);
    if (value->tag() == ValueTag::Text) return value->as_text();
  }
  // Positions count from 0 but the message counts from 1: a boolean at position 1 of a call named
  // f gives "f: argument 2 must be text, not a boolean".
  refuse(call, "argument " + std::to_string(position + 1) + " must be text", *argument);
  return std::string(default_text);
}

std::optional<std::int64_t> digits_argument(const Call& call) {
  const CommandArg* argument = argument_at(call, 0);
  if (argument == nullptr) return std::nullopt;
  // Null is not let through here as in the two readers above: it fails the tag test and is refused
  // as "a value".
  if (const Value* value = literal_of(*argument); value != nullptr && value->tag() == ValueTag::Integer)
    return value->as_int();
  refuse(call, "the digits must be an integer", *argument);
  return std::nullopt;
}

// ---------------------------------------------------------------- shape words

std::string describe_value_shape(const Value& value) {
  switch (value.tag()) {
    case ValueTag::Null:
      return "null";
    case ValueTag::Boolean:
      return "a boolean";
    case ValueTag::Integer:
    case ValueTag::Float:
      return "a number";
    case ValueTag::Text:
      return "text";
    case ValueTag::List:
      return "a list";
    case ValueTag::Record:
      return "a record";
    case ValueTag::Table: {
      const TableData& table = value.as_table();
      // A table with a header, 3 rows and 2 columns reads "a frame 3×2"; without the header it
      // reads "an array 3×2".
      std::string out = table.header ? "a frame " : "an array ";
      out += std::to_string(table.rows.size());
      out += "\u00d7";
      out += std::to_string(table.column_count());
      return out;
    }
    case ValueTag::Instant:
      return "an instant";
    case ValueTag::Duration:
      return "a duration";
    case ValueTag::Period:
      return "a period";
    case ValueTag::Quantity:
      return "a quantity";
    case ValueTag::LibraryValue:
      // The library pointer is tested before its kind is asked, so an empty one still gets a
      // general word.
      return value.as_library() ? value.as_library()->kind() : std::string("a library value");
  }
  return "null";
}

}  // namespace nilvo
