/*
 * Turns a text literal of an expression into the instant, duration or quantity it spells, while a
 * text from another kind of operand passes through unchanged.
 */
#include "nilvo-engine/src/exec/compare/compare.hpp"

#include "nilvo-time/src/temporal/temporal.hpp"

#include <optional>
#include <string>
#include <utility>

namespace nilvo {

std::optional<Value> read_temporal_text(std::string_view text, const UnitResolver& units) {
  if (std::optional<Instant> instant = parse_instant(text)) return Value::instant(*instant);
  if (std::optional<Duration> d = parse_iso_duration(text)) return Value::duration(*d);
  if (std::optional<Duration> d = duration_from_quantity_text(text, duration_unit_reader(units))) {
    return Value::duration(*d);
  }
  return std::nullopt;
}

Value coerce_text_literal(const Expr& operand, Value value, const UnitResolver& units) {
  if (operand.kind() != ExprKind::Literal || !value.is(ValueTag::Text)) return value;
  const std::string& text = value.as_text();
  // Temporal reading goes first, so a text that both readers would accept becomes an instant or a
  // duration, not a quantity. A text that neither accepts stays a Text.
  if (std::optional<Value> temporal = read_temporal_text(text, units)) return std::move(*temporal);
  if (std::optional<QuantityParts> parts = split_quantity_text(text, units)) {
    return Value::quantity(quantity_from_parts(std::move(*parts)));
  }
  return value;
}

}  // namespace nilvo
