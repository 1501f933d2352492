#include "nilvo-engine/src/stdlib/call_builtin.hpp"

#include "nilvo-engine/src/exec/run/context.hpp"
#include "nilvo-engine/src/stdlib/builtin_call.hpp"
#include "nilvo-engine/src/stdlib/number_builtins.hpp"
#include "nilvo-engine/src/stdlib/table_reading.hpp"
#include "nilvo-engine/src/stdlib/text_builtins.hpp"
#include "nilvo-engine/src/stdlib/value_shape.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

std::vector<Value> null_result() {
  std::vector<Value> out;
  out.emplace_back();
  return out;
}

std::vector<Value> topic_result(const Value& topic) {
  std::vector<Value> out;
  out.push_back(topic);
  return out;
}

// A built-in whose handler comes with later work: the run fails with this, but
// the capsa keeps its topic so the rest of the stage still runs.
std::vector<Value> not_yet_supported(const Call& call, const Value& topic) {
  record_source_error("not yet supported: built-in '" + call.name + "'");
  return topic_result(topic);
}

// Step 2: handed to the context dispatcher once it exists.
bool is_reshaping(std::string_view name) noexcept {
  return (name.size() == 4 && is_name(name, "melt")) || (name.size() == 5 && is_name(name, "pivot"));
}

enum class Rendering : std::uint8_t { none, csv, table, pretty };

Rendering rendering_of(std::string_view name) noexcept {
  switch (name.size()) {
    case 3: return is_name(name, "csv") ? Rendering::csv : Rendering::none;
    case 5: return is_name(name, "table") ? Rendering::table : Rendering::none;
    case 6: return is_name(name, "pretty") ? Rendering::pretty : Rendering::none;
    default: return Rendering::none;
  }
}

// The per-capsa names of word forms, similarity, time values, keyness,
// citations, time expressions, sentences, quantity conversion and encodings.
bool is_later_builtin(std::string_view n) noexcept {
  switch (n.size()) {
    case 2: return is_name(n, "mi") || is_name(n, "sc") || is_name(n, "td") || is_name(n, "tp");
    case 3: return is_name(n, "day") || is_name(n, "hex") || is_name(n, "dec");
    case 4:
      return is_name(n, "year") || is_name(n, "hour") || is_name(n, "date") || is_name(n, "days") || is_name(n, "tfmt") ||
             is_name(n, "chi2") || is_name(n, "dice");
    case 5: return is_name(n, "epoch") || is_name(n, "month") || is_name(n, "hours") || is_name(n, "timex") || is_name(n, "grain");
    case 6:
      return is_name(n, "vowels") || is_name(n, "stress") || is_name(n, "accent") || is_name(n, "substr") || is_name(n, "minute") ||
             is_name(n, "second") || is_name(n, "loglik") || is_name(n, "tscore") || is_name(n, "bibref") || is_name(n, "period") ||
             is_name(n, "sha256") || is_name(n, "base64") || is_name(n, "base32") || is_name(n, "decode");
    case 7:
      return is_name(n, "convert") || is_name(n, "weekday") || is_name(n, "isodate") || is_name(n, "isoweek") || is_name(n, "seconds") ||
             is_name(n, "minutes") || is_name(n, "t_score") || is_name(n, "logdice");
    case 8:
      return is_name(n, "unstress") || is_name(n, "casefold") || is_name(n, "deaccent") || is_name(n, "translit") ||
             is_name(n, "datetime") || is_name(n, "isomonth") || is_name(n, "duration") || is_name(n, "strptime") ||
             is_name(n, "strftime") || is_name(n, "log_dice");
    case 9:
      return is_name(n, "stress_at") || is_name(n, "modernize") || is_name(n, "isoformat") || is_name(n, "sentences") ||
             is_name(n, "base64url");
    case 11: return is_name(n, "levenshtein") || is_name(n, "time_anchor") || is_name(n, "crockford32");
    case 12: return is_name(n, "jaro_winkler");
    default: return false;
  }
}

std::vector<Value> dispatch(const Call& call, const Value& topic, const Adapter& source) {
  const std::string_view name = call.name;

  // 1. Table readings take any topic, tables and library values included; they
  // record their own refusals and do not read the topic text.
  {
    static const std::string no_text;
    if (BuiltinResult read = table_reading_builtin(BuiltinCall{call, topic, no_text, source}))
      return std::move(*read);
  }

  // 2. Reshaping.
  if (is_reshaping(name)) return not_yet_supported(call, topic);

  // 3. Renderings of a table value.
  switch (rendering_of(name)) {
    case Rendering::csv:
    case Rendering::table:
      if (topic.is(ValueTag::Table)) return not_yet_supported(call, topic);
      record_source_error(call.name + ": on the plain pipe '" + call.name + "' renders a table value, not " +
                          describe_value_shape(topic) + "; over a stream of records write '@| " + call.name +
                          "'");
      return null_result();
    case Rendering::pretty: return not_yet_supported(call, topic);
    case Rendering::none: break;
  }

  // 4. Every other built-in reads plain values.
  if (topic.is(ValueTag::LibraryValue)) {
    record_source_error(library_value_refusal(name, topic));
    return null_result();
  }
  if (topic.is(ValueTag::Table)) {
    record_source_error(table_refusal_message(topic, name));
    return null_result();
  }

  // 5. Once per call, shared by whichever family claims the name.
  const std::string topic_text = display_text(topic);
  const BuiltinCall builtin{call, topic, topic_text, source};

  // 6. The families match their own names by length and bytes.
  if (BuiltinResult out = text_builtin(builtin)) return std::move(*out);
  if (BuiltinResult out = number_builtin(builtin)) return std::move(*out);
  if (is_later_builtin(name)) return not_yet_supported(call, topic);

  // 7.
  record_source_error("command '" + call.name + "' has no implementation");
  return topic_result(topic);
}

BuiltinCaller& caller() {
  static BuiltinCaller current = &dispatch;
  return current;
}

}  // namespace

std::vector<Value> call_builtin(const Call& call, const Value& topic, const Adapter& source) {
  return caller()(call, topic, source);
}

BuiltinCaller replace_builtin_caller(BuiltinCaller replacement) noexcept {
  return std::exchange(caller(), replacement);
}

}  // namespace nilvo
