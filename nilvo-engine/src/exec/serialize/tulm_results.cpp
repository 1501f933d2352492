/*
 * Turns query results into assignments on a tulm builder, and optionally into one finished text.
 * Each result goes under its own number: a record's fields are written straight under it, anything
 * else under a field called "value". Records and lists are walked recursively, extending the
 * namepath at each step, until a scalar reaches the single function that makes assignments. The
 * set of used segments belongs to one record and keeps sibling names apart. Refusals travel up as
 * strings, and the first one ends the walk with the earlier assignments still in the builder.
 */
#include "nilvo-engine/src/exec/serialize/serialize.hpp"

#include "nilvo-base/src/quantity/quantity.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "tulm/src/builder/builder.hpp"

namespace nilvo {

namespace {

using Emitted = std::expected<void, std::string>;

std::unexpected<std::string> emitting_error(const TulmError& error) {
  return std::unexpected("emitting tulm: " + error.display());
}

bool is_segment_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A segment name holding "-" or starting with a digit is no bare path step;
// quoted, the reader takes it whole.
std::string path_step(const std::string& segment) {
  // The quotes are added after uniqueness is settled, so the used set holds bare names and the
  // quotes appear in the path alone.
  if (is_valid_segment(segment)) return segment;
  return "\"" + segment + "\"";
}

bool is_empty_container(const Value& v) {
  return (v.is(ValueTag::List) && v.as_list().empty()) || (v.is(ValueTag::Record) && v.as_record().empty());
}

// Values nest without bound; the walk stops well before the stack does.
constexpr std::size_t max_nesting = 200;

// Declared ahead because this function and `emit_fields` call each other: a field may hold a
// record, whose fields come back here.
Emitted emit_value(TulmBuilder& builder, std::string_view parent, std::string_view field, const Value& value,
                   UsedSegments& used, const TulmOriginSource* origins, std::size_t depth);

// The record fields of a result or element, written under one namepath with
// their own set of used segments.
Emitted emit_fields(TulmBuilder& builder, const std::string& namepath, const Fields& fields,
                    const TulmOriginSource* origins, std::size_t depth) {
  // Each record entered adds one level, whether it is a field or a list element; a list adds none
  // of its own. A record result starts at 0, so the one at depth 200 is still written and the next
  // one down is refused. The message carries the prefix itself because it does not pass through
  // `emitting_error`.
  if (depth > max_nesting) return std::unexpected(std::string("emitting tulm: values nest too deeply"));
  // A fresh set for each record: the same field name in two records needs no suffix, while two
  // names in one record that reduce to the same segment do.
  UsedSegments used;
  for (const Field& field : fields) {
    auto done = emit_value(builder, namepath, field.name, field.value, used, origins, depth);
    if (!done) return done;
  }
  return {};
}

// The typed assignment a scalar asks for first; `typed` tells whether a
// refusal falls back to the display text before the JSON text.
struct TypedForm {
  std::string type;
  std::string text;
  // Its presence, not its content, selects the assignment call that takes a unit.
  std::optional<std::string> unit;
  bool typed = false;
  // The type library that must be declared in the builder before `type` can be assigned.
  std::optional<std::string> library;
};

TypedForm typed_form(const Value& value) {
  TypedForm form;
  switch (value.tag()) {
    case ValueTag::Null:
      form.type = "null";
      return form;
    case ValueTag::Boolean:
      form.type = "bool";
      form.text = value.as_bool() ? "true" : "false";
      return form;
    case ValueTag::Integer:
      form.type = "int";
      form.text = std::to_string(value.as_int());
      return form;
    case ValueTag::Float:
      form.type = "float";
      form.text = number_text(value.as_float());
      return form;
    case ValueTag::Text:
      form.type = "str";
      form.text = value.as_text();
      return form;
    // Reached for empty containers and for lists directly inside lists, since the walk opens the
    // others itself. They become a string of JSON text.
    case ValueTag::List:
    case ValueTag::Record:
      form.type = "str";
      form.text = value_to_json(value);
      return form;
    case ValueTag::Instant: {
      const Instant& instant = value.as_instant();
      std::int64_t day_seconds = instant.seconds % 86400;
      // The remainder takes the sign of the seconds, so -1 gives -1 and becomes 86399. Whole days,
      // -86400 included, give 0, and with no offset and no nanoseconds such an instant is written
      // as a date.
      if (day_seconds < 0) day_seconds += 86400;
      if (instant.offset) {
        form.type = "std/time/datetime";
      } else if (day_seconds == 0 && instant.nanos == 0) {
        form.type = "std/time/date";
      } else {
        form.type = "std/time/localdatetime";
      }
      form.text = display_text(value);
      form.typed = true;
      form.library = "std/time";
      return form;
    }
    case ValueTag::Duration: {
      const Duration& duration = value.as_duration();
      form.type = "float";
      form.unit = "s";
      // Seconds and nanoseconds join in one number: 90 s and 500000000 ns give 90.5 with unit "s".
      form.text = number_text(static_cast<double>(duration.seconds) + static_cast<double>(duration.nanos) / 1e9);
      form.typed = true;
      return form;
    }
    case ValueTag::Quantity: {
      const Quantity& quantity = value.as_quantity();
      form.type = "float";
      // The pair the quantity displays with: as written when it was read so.
      if (quantity.written) {
        form.unit = quantity.written->unit;
        form.text = number_text(quantity.written->number);
      } else {
        form.unit = quantity.unit;
        form.text = number_text(quantity.magnitude);
      }
      form.typed = true;
      return form;
    }
    case ValueTag::Table:
    case ValueTag::Period:
    case ValueTag::LibraryValue:
      form.type = "str";
      form.text = display_text(value);
      return form;
  }
  return form;
}

}  // namespace

// Works on bytes, so a multi-byte character counts as part of a separator run, as does "-" itself.
// " net  weight!" becomes "-net-weight-" and, once trimmed, "net-weight".
std::string tulm_segment_name(std::string_view name, UsedSegments& used) {
  std::string segment;
  bool in_run = false;
  for (char c : name) {
    if (is_segment_char(c)) {
      segment += c;
      in_run = false;
    } else if (!in_run) {
      segment += '-';
      in_run = true;
    }
  }
  const std::size_t first = segment.find_first_not_of('-');
  if (first == std::string::npos) {
    segment.clear();
  } else {
    segment = segment.substr(first, segment.find_last_not_of('-') - first + 1);
  }
  // An empty name, or one made up of separators, still needs a path step.
  if (segment.empty()) segment = "value";
  std::string unique = segment;
  // Suffixes start at 2 and each candidate is checked too: with "a" and "a-2" taken, a second "a"
  // becomes "a-3".
  for (std::uint64_t n = 2; used.contains(unique); ++n) unique = segment + "-" + std::to_string(n);
  used.insert(unique);
  return unique;
}

Emitted emit_scalar_as_tulm(TulmBuilder& builder, std::string_view namepath, const Value& value,
                            const TulmOriginSource* origins) {
  std::optional<Provenance> origin;
  if (origins) origin = origins->origin_of(value);
  // Points into the local `origin`, which therefore has to stay alive through the attempts below;
  // null when there is no source or it knows no origin.
  const Provenance* provenance = origin ? &*origin : nullptr;
  const TypedForm form = typed_form(value);
  if (form.library) {
    // A refused declaration ends the emission at once, without trying the text fallbacks.
    auto declared = declare_type_library(builder, *form.library);
    if (!declared) return emitting_error(declared.error());
  }
  auto assigned = form.unit ? builder_assign_with_unit(builder, namepath, form.type, *form.unit, form.text, provenance)
                            : builder_assign(builder, namepath, form.type, form.text, provenance);
  if (assigned) return {};
  if (form.typed) {
    assigned = builder_assign(builder, namepath, "str", display_text(value), provenance);
    if (assigned) return {};
  }
  // Last attempt for every scalar, so its refusal is the one reported, not those of the earlier
  // attempts.
  assigned = builder_assign(builder, namepath, "str", value_to_json(value), provenance);
  if (assigned) return {};
  return emitting_error(assigned.error());
}

namespace {

Emitted emit_value(TulmBuilder& builder, std::string_view parent, std::string_view field, const Value& value,
                   UsedSegments& used, const TulmOriginSource* origins, std::size_t depth) {
  const std::string segment = path_step(tulm_segment_name(field, used));
  const std::string parent_text(parent);
  if (value.is(ValueTag::List) && !value.as_list().empty()) {
    const std::string list_path = parent_text + "/@" + segment;
    const List& items = value.as_list();
    // Both branches number elements by their position in the list, so a mixed list keeps its
    // order: [1, {a: 2}] under "x" gives "/@x::0" and "/@x/1::a".
    for (std::size_t k = 0; k < items.size(); ++k) {
      const Value& item = items[k];
      Emitted done;
      if (item.is(ValueTag::Record) && !item.as_record().empty()) {
        done = emit_fields(builder, list_path + "/" + std::to_string(k), item.as_record(), origins, depth + 1);
      } else {
        done = emit_scalar_as_tulm(builder, list_path + "::" + std::to_string(k), item, origins);
      }
      if (!done) return done;
    }
    return {};
  }
  if (value.is(ValueTag::Record) && !is_empty_container(value)) {
    return emit_fields(builder, parent_text + "/" + segment, value.as_record(), origins, depth + 1);
  }
  // Scalars and empty containers end here; an empty list or record is thus still recorded under
  // its field.
  return emit_scalar_as_tulm(builder, parent_text + "::" + segment, value, origins);
}

}  // namespace

Emitted emit_value_as_tulm(TulmBuilder& builder, std::string_view parent, std::string_view field, const Value& value,
                           UsedSegments& used, const TulmOriginSource* origins) {
  return emit_value(builder, parent, field, value, used, origins, 0);
}

Emitted emit_results_as_tulm(TulmBuilder& builder, std::span<const Value> results, const TulmOriginSource* origins) {
  for (std::size_t n = 0; n < results.size(); ++n) {
    const std::string namepath = "/@results/" + std::to_string(n);
    const Value& result = results[n];
    Emitted done;
    // A record {a: 1, b: [{c: 2}]} as result 0 gives "/@results/0::a" and "/@results/0/@b/0::c"; a
    // plain number gives "/@results/0::value". An empty record adds no assignment, but the results
    // after it keep their numbers.
    if (result.is(ValueTag::Record)) {
      done = emit_fields(builder, namepath, result.as_record(), origins, 0);
    } else {
      UsedSegments used;
      done = emit_value_as_tulm(builder, namepath, "value", result, used, origins);
    }
    if (!done) return done;
  }
  return {};
}

std::expected<std::string, std::string> values_to_tulm_text(std::span<const Value> results) {
  TulmBuilder builder;
  // The builder is local, so a refusal discards the partial document and hands back the message,
  // already prefixed.
  if (Emitted done = emit_results_as_tulm(builder, results); !done) return std::unexpected(std::move(done.error()));
  // Laid out for reading: shared namespaces and arrays grouped, types on their own lines.
  std::expected<std::string, TulmError> text = builder_finish_canonical(builder);
  if (!text) return emitting_error(text.error());
  return std::move(*text);
}

}  // namespace nilvo
