#include "nilvo/src/stdlib/builtins.hpp"

#include <array>

namespace nilvo {

namespace {

using K = BuiltinKind;
using F = BuiltinArgForm;

constexpr std::array<std::string_view, 2> melt_options{"--name", "--value"};

constexpr BuiltinEntry row(std::string_view name, BuiltinKind kind, BuiltinArgForm form, std::uint8_t per_capsa,
                           std::span<const std::string_view> options = {}) {
  return BuiltinEntry{name, std::string_view{}, options, kind, form, per_capsa};
}

// The order is fixed: positions are part of the interface.
constexpr std::array<BuiltinEntry, builtin_count> table{{
    // 0-15
    row("upper", K::PerCapsa, F::Plain, 1),
    row("lower", K::PerCapsa, F::Plain, 1),
    row("title", K::PerCapsa, F::Plain, 1),
    row("trim", K::PerCapsa, F::Plain, 1),
    row("ltrim", K::PerCapsa, F::Plain, 1),
    row("rtrim", K::PerCapsa, F::Plain, 1),
    row("alpha", K::PerCapsa, F::Plain, 1),
    row("digit", K::PerCapsa, F::Plain, 1),
    row("alnum", K::PerCapsa, F::Plain, 1),
    row("cc", K::PerCapsa, F::Plain, 1),
    row("bc", K::PerCapsa, F::Plain, 1),
    row("wc", K::PerCapsa, F::Plain, 1),
    row("lc", K::PerCapsa, F::Plain, 1),
    row("sc", K::PerCapsa, F::Plain, 1),
    row("lines", K::PerCapsa, F::Plain, 1),
    row("words", K::PerCapsa, F::Plain, 1),
    // 16
    row("ngrams", K::Aggregate, F::CountOrRange, 1),
    // 17-42
    row("levenshtein", K::PerCapsa, F::Plain, 1),
    row("jaro_winkler", K::PerCapsa, F::Plain, 1),
    row("tokens", K::PerCapsa, F::Plain, 1),
    row("casefold", K::PerCapsa, F::Plain, 1),
    row("deaccent", K::PerCapsa, F::Plain, 1),
    row("stem", K::PerCapsa, F::Plain, 1),
    row("s", K::PerCapsa, F::Plain, 1),
    row("split", K::PerCapsa, F::Plain, 1),
    row("substr", K::PerCapsa, F::Plain, 1),
    row("pad", K::PerCapsa, F::Plain, 1),
    row("lpad", K::PerCapsa, F::Plain, 1),
    row("rpad", K::PerCapsa, F::Plain, 1),
    row("repeat", K::PerCapsa, F::Plain, 1),
    row("indent", K::PerCapsa, F::Plain, 1),
    row("sentences", K::PerCapsa, F::Plain, 1),
    row("default", K::PerCapsa, F::Plain, 1),
    row("nfc", K::PerCapsa, F::Plain, 1),
    row("nfd", K::PerCapsa, F::Plain, 1),
    row("vowels", K::PerCapsa, F::Plain, 1),
    row("stress", K::PerCapsa, F::Plain, 1),
    row("stress_at", K::PerCapsa, F::Plain, 1),
    row("unstress", K::PerCapsa, F::Plain, 1),
    row("accent", K::PerCapsa, F::Plain, 1),
    row("translit", K::PerCapsa, F::Plain, 1),
    row("modernize", K::PerCapsa, F::Plain, 1),
    row("gc", K::PerCapsa, F::Plain, 1),
    // 43
    row("number", K::ContextTransform, F::CountOrRange, 1),
    // 44-64
    row("round", K::PerCapsa, F::Plain, 1),
    row("floor", K::PerCapsa, F::Plain, 1),
    row("ceil", K::PerCapsa, F::Plain, 1),
    row("abs", K::PerCapsa, F::Plain, 1),
    row("log", K::PerCapsa, F::Plain, 1),
    row("log2", K::PerCapsa, F::Plain, 1),
    row("log10", K::PerCapsa, F::Plain, 1),
    row("exp", K::PerCapsa, F::Plain, 1),
    row("sqrt", K::PerCapsa, F::Plain, 1),
    row("pow", K::PerCapsa, F::Plain, 1),
    row("loglik", K::PerCapsa, F::Plain, 1),
    row("chi2", K::PerCapsa, F::Plain, 1),
    row("mi", K::PerCapsa, F::Plain, 1),
    row("t_score", K::PerCapsa, F::Plain, 1),
    row("log_dice", K::PerCapsa, F::Plain, 1),
    row("logdice", K::PerCapsa, F::Plain, 1),
    row("tscore", K::PerCapsa, F::Plain, 1),
    row("dice", K::PerCapsa, F::Plain, 1),
    row("haversine", K::PerCapsa, F::Plain, 1),
    row("quantity", K::PerCapsa, F::Plain, 1),
    row("convert", K::PerCapsa, F::Plain, 1),
    // 65-81
    row("@", K::Aggregate, F::Plain, 1),
    row("%", K::Aggregate, F::Plain, 1),
    row("transpose", K::Aggregate, F::Plain, 1),
    row("#", K::Aggregate, F::Plain, 1),
    row("rows", K::Aggregate, F::Plain, 1),
    row("columns", K::Aggregate, F::Plain, 1),
    row("header", K::Aggregate, F::Plain, 1),
    row("dim", K::Aggregate, F::Plain, 1),
    row("keys", K::Aggregate, F::Plain, 1),
    row("values", K::Aggregate, F::Plain, 1),
    row("flatten", K::Aggregate, F::Plain, 1),
    row("types", K::Aggregate, F::Plain, 1),
    row("[]", K::Aggregate, F::Plain, 1),
    row("cell", K::Aggregate, F::Plain, 1),
    row("row-to-header", K::Aggregate, F::Plain, 1),
    row("header-to-row", K::Aggregate, F::Plain, 1),
    row("pivot", K::Aggregate, F::Plain, 1),
    // 82
    row("melt", K::Aggregate, F::Plain, 1, melt_options),
    // 83-85
    row("json", K::Aggregate, F::Plain, 1),
    row("jsonl", K::Aggregate, F::Plain, 1),
    row("tulm", K::Aggregate, F::Plain, 1),
    // 86-92
    row("link", K::PerCapsa, F::Plain, 1),
    row("xml", K::PerCapsa, F::Plain, 1),
    row("markdown", K::PerCapsa, F::Plain, 1),
    row("html", K::PerCapsa, F::Plain, 1),
    row("gemsu", K::PerCapsa, F::Plain, 1),
    row("conllu", K::PerCapsa, F::Plain, 1),
    row("bibref", K::PerCapsa, F::Plain, 1),
    // 93-94
    row("record", K::PerCapsa, F::Retired, 1),
    row("rec", K::PerCapsa, F::Retired, 1),
    // 95-128
    row("datetime", K::PerCapsa, F::Plain, 1),
    row("epoch", K::PerCapsa, F::Plain, 1),
    row("isoformat", K::PerCapsa, F::Plain, 1),
    row("year", K::PerCapsa, F::Plain, 1),
    row("month", K::PerCapsa, F::Plain, 1),
    row("day", K::PerCapsa, F::Plain, 1),
    row("hour", K::PerCapsa, F::Plain, 1),
    row("minute", K::PerCapsa, F::Plain, 1),
    row("second", K::PerCapsa, F::Plain, 1),
    row("weekday", K::PerCapsa, F::Plain, 1),
    row("date", K::PerCapsa, F::Plain, 1),
    row("isodate", K::PerCapsa, F::Plain, 1),
    row("isomonth", K::PerCapsa, F::Plain, 1),
    row("isoweek", K::PerCapsa, F::Plain, 1),
    row("seconds", K::PerCapsa, F::Plain, 1),
    row("minutes", K::PerCapsa, F::Plain, 1),
    row("hours", K::PerCapsa, F::Plain, 1),
    row("days", K::PerCapsa, F::Plain, 1),
    row("duration", K::PerCapsa, F::Plain, 1),
    row("td", K::PerCapsa, F::Plain, 1),
    row("strptime", K::PerCapsa, F::Plain, 1),
    row("tp", K::PerCapsa, F::Plain, 1),
    row("strftime", K::PerCapsa, F::Plain, 1),
    row("tfmt", K::PerCapsa, F::Plain, 1),
    row("timex", K::PerCapsa, F::Plain, 1),
    row("time_anchor", K::PerCapsa, F::Plain, 1),
    row("period", K::PerCapsa, F::Plain, 1),
    row("grain", K::PerCapsa, F::Plain, 1),
    row("sha256", K::PerCapsa, F::Plain, 1),
    row("base64", K::PerCapsa, F::Plain, 1),
    row("base64url", K::PerCapsa, F::Plain, 1),
    row("base32", K::PerCapsa, F::Plain, 1),
    row("crockford32", K::PerCapsa, F::Plain, 1),
    row("hex", K::PerCapsa, F::Plain, 1),
    // 129-130
    row("decode", K::PerCapsa, F::SchemeWord, 1),
    row("dec", K::PerCapsa, F::SchemeWord, 1),
    // 131
    row("sh", K::PerCapsa, F::Plain, 1),
    // 132-140
    row("count", K::Aggregate, F::Plain, 0),
    row("sum", K::Aggregate, F::Plain, 0),
    row("product", K::Aggregate, F::Plain, 0),
    row("min", K::Aggregate, F::Plain, 0),
    row("max", K::Aggregate, F::Plain, 0),
    row("mean", K::Aggregate, F::Plain, 0),
    row("avg", K::Aggregate, F::Plain, 0),
    row("median", K::Aggregate, F::Plain, 0),
    row("percentile", K::Aggregate, F::Plain, 0),
    // 141-144
    row("std", K::Aggregate, F::ModeOrPair, 0),
    row("var", K::Aggregate, F::ModeOrPair, 0),
    row("stddev", K::Aggregate, F::ModeOrPair, 0),
    row("variance", K::Aggregate, F::ModeOrPair, 0),
    // 145-147
    row("entropy", K::Aggregate, F::Plain, 0),
    row("ttr", K::Aggregate, F::Plain, 0),
    row("hapax", K::Aggregate, F::Plain, 0),
    // 148
    row("skipgrams", K::Aggregate, F::CountOrRange, 0),
    // 149-151
    row("jaccard", K::Aggregate, F::Plain, 0),
    row("yule_k", K::Aggregate, F::Plain, 0),
    row("mtld", K::Aggregate, F::Plain, 0),
    // 152-157
    row("bigrams", K::Aggregate, F::CountOrRange, 0),
    row("trigrams", K::Aggregate, F::CountOrRange, 0),
    row("frequencies", K::Aggregate, F::CountOrRange, 0),
    row("combinations", K::Aggregate, F::CountOrRange, 0),
    row("pairs", K::Aggregate, F::CountOrRange, 0),
    row("triples", K::Aggregate, F::CountOrRange, 0),
    // 158
    row("sort", K::Aggregate, F::KeyList, 0),
    // 159-163
    row("unique", K::Aggregate, F::Plain, 0),
    row("reverse", K::Aggregate, F::Plain, 0),
    row("first", K::Aggregate, F::Plain, 0),
    row("last", K::Aggregate, F::Plain, 0),
    row("join", K::Aggregate, F::Plain, 0),
    // 164-168
    row("corr", K::PairedMeasure, F::ModeOrPair, 0),
    row("spearman", K::PairedMeasure, F::ModeOrPair, 0),
    row("cosine", K::PairedMeasure, F::ModeOrPair, 0),
    row("delta", K::PairedMeasure, F::ModeOrPair, 0),
    row("dp", K::PairedMeasure, F::ModeOrPair, 0),
    // 169-172
    row("kappa", K::LabelMeasure, F::ModeOrPair, 0),
    row("precision", K::LabelMeasure, F::ModeOrPair, 0),
    row("recall", K::LabelMeasure, F::ModeOrPair, 0),
    row("f1", K::LabelMeasure, F::ModeOrPair, 0),
    // 173
    row("ungroup", K::ContextTransform, F::Plain, 0),
    // 174-178
    row("window", K::ContextTransform, F::CountOrRange, 0),
    row("shift", K::ContextTransform, F::CountOrRange, 0),
    row("zscore", K::ContextTransform, F::CountOrRange, 0),
    row("outline", K::ContextTransform, F::CountOrRange, 0),
    row("timeline", K::ContextTransform, F::CountOrRange, 0),
    // 179-181
    row("csv", K::ContextTransform, F::CountOrRange, 1),
    row("pretty", K::ContextTransform, F::CountOrRange, 1),
    row("table", K::ContextTransform, F::CountOrRange, 1),
    // 182
    row("encoding", K::ContextTransform, F::Plain, 0),
    // 183-189
    row("sort_by", K::Keyed, F::KeyList, 0),
    row("unique_by", K::Keyed, F::KeyList, 0),
    row("min_by", K::Keyed, F::KeyList, 0),
    row("max_by", K::Keyed, F::KeyList, 0),
    row("top", K::Keyed, F::KeyList, 0),
    row("bottom", K::Keyed, F::KeyList, 0),
    row("group", K::Keyed, F::KeyList, 0),
}};

}  // namespace

std::span<const BuiltinEntry> builtin_table() noexcept { return table; }

const BuiltinEntry* find_builtin(std::string_view name) noexcept {
  for (const BuiltinEntry& entry : table) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

bool builtin_is_paired_measure(std::string_view name) noexcept {
  const BuiltinEntry* entry = find_builtin(name);
  return entry != nullptr && (entry->kind == K::PairedMeasure || entry->kind == K::LabelMeasure);
}

bool builtin_is_label_measure(std::string_view name) noexcept {
  const BuiltinEntry* entry = find_builtin(name);
  return entry != nullptr && entry->kind == K::LabelMeasure;
}

bool builtin_is_keyed(std::string_view name) noexcept {
  const BuiltinEntry* entry = find_builtin(name);
  return entry != nullptr && entry->kind == K::Keyed;
}

bool builtin_is_pipeline_stage(std::string_view name) noexcept {
  const BuiltinEntry* entry = find_builtin(name);
  return entry != nullptr && entry->kind != K::PerCapsa;
}

std::uint8_t builtin_per_topic_flag(std::string_view name) noexcept {
  const BuiltinEntry* entry = find_builtin(name);
  return entry == nullptr ? 0 : entry->per_capsa;
}

}  // namespace nilvo
