/*
 * Maps the name of a builtin to its table row and answers questions about that row: its kind, its
 * per-capsa flag and its handler. The table is written in a fixed order, and a second array of row
 * positions, sorted by name, is computed from it at compile time. Every query by name goes through
 * one binary search over that second array, then reads a field of the row it finds. An unknown
 * name is an ordinary answer, not an error: the search gives null and each query turns that into
 * false, zero or the empty handler. All the data is constant, so there is nothing to initialise at
 * run time, nothing to lock and nothing for a caller to free.
 */
#include "nilvo-syntax/src/catalog/builtins.hpp"

#include <algorithm>
#include <array>

namespace nilvo {

namespace {

using K = BuiltinKind;
using F = BuiltinArgForm;
using H = BuiltinHandler;

// A span does not own what it views, so the option names need an array that lives as long as the
// table. At namespace scope this one has static storage, which also lets its address appear in a
// constant expression. It has to stand before the table, and the size in its type has to grow
// along with the list. The row for "melt" is the one that passes it.
constexpr std::array<std::string_view, 2> melt_options{"--name", "--value"};

// Builds one table row at compile time, with defaults for what few rows need. Leaving out the
// handler stores None, as "json", "sh" and "count" do; leaving out the options stores an empty
// span. Arguments are positional, so a row with options must also write its handler. The kind and
// the per-capsa flag are set separately because neither follows from the other: "ngrams" and
// "count" are both Aggregate, yet the first has flag 1 and the second 0. The text arguments are
// kept as views, so they must outlive the table, which string literals do.
constexpr BuiltinEntry row(std::string_view name, std::string_view description, BuiltinKind kind, BuiltinArgForm form,
                           std::uint8_t per_capsa, BuiltinHandler handler = BuiltinHandler::None,
                           std::span<const std::string_view> options = {}) {
  // The entry takes its options third, while this function takes them last so that they can be
  // defaulted. The initialiser is positional, so a change to the order of the entry's fields has
  // to be matched here.
  return BuiltinEntry{name, description, options, kind, form, per_capsa, handler};
}

// The order is fixed: positions are part of the interface.
constexpr std::array<BuiltinEntry, builtin_count> builtin_rows{{
    // 0-15
    row("upper", "the text in upper case", K::PerCapsa, F::Plain, 1, H::Upper),
    row("lower", "the text in lower case", K::PerCapsa, F::Plain, 1, H::Lower),
    row("title", "the text with each run of letters capitalised", K::PerCapsa, F::Plain, 1, H::Title),
    row("trim", "the text without leading and trailing whitespace", K::PerCapsa, F::Plain, 1, H::Trim),
    row("ltrim", "the text without leading whitespace", K::PerCapsa, F::Plain, 1, H::Ltrim),
    row("rtrim", "the text without trailing whitespace", K::PerCapsa, F::Plain, 1, H::Rtrim),
    row("alpha", "the letters of the text, with the characters of alpha(extra)", K::PerCapsa, F::Plain, 1, H::Alpha),
    row("digit", "the digits of the text, with the characters of digit(extra)", K::PerCapsa, F::Plain, 1, H::Digit),
    row("alnum", "the letters and digits of the text, with the characters of alnum(extra)",
        K::PerCapsa, F::Plain, 1, H::Alnum),
    row("cc", "the number of codepoints of the text", K::PerCapsa, F::Plain, 1, H::Cc),
    row("bc", "the number of UTF-8 bytes of the text", K::PerCapsa, F::Plain, 1, H::Bc),
    row("wc", "the number of whitespace-separated words of the text", K::PerCapsa, F::Plain, 1, H::Wc),
    row("lc", "the number of lines of the text", K::PerCapsa, F::Plain, 1, H::Lc),
    row("sc", "the number of sentences of the text", K::PerCapsa, F::Plain, 1, H::Sc),
    row("lines", "the lines of the text", K::PerCapsa, F::Plain, 1, H::Lines),
    row("words", "the whitespace-separated words of the text", K::PerCapsa, F::Plain, 1, H::Words),
    // 16
    row("ngrams",
        "the word n-grams of the text: ngrams(N); as an aggregate, the adjacent N-windows of the stream, full "
        "windows only",
        K::Aggregate, F::CountOrRange, 1, H::Ngrams),
    // 17-42
    row("levenshtein", "the edit distance from the text to another: levenshtein(\"word\")",
        K::PerCapsa, F::Plain, 1, H::Levenshtein),
    row("jaro_winkler", "the Jaro-Winkler similarity of the text to another, from 0 to 1",
        K::PerCapsa, F::Plain, 1, H::JaroWinkler),
    row("tokens",
        "the corpus tier's tokens of the text as a list; tokens(word) the word class alone",
        K::PerCapsa, F::Plain, 1, H::Tokens),
    row("casefold", "Unicode case folding (\u00df to ss, final sigma)", K::PerCapsa, F::Plain, 1, H::Casefold),
    row("deaccent",
        "the text without combining marks (NFD, marks stripped); deaccent(ru) folds \u0451 too",
        K::PerCapsa, F::Plain, 1, H::Deaccent),
    row("stem", "the Snowball stem under a language: stem(en), stem(ru), \u2026", K::PerCapsa, F::Plain, 1, H::Stem),
    row("s", "regex substitution: s/pattern/replacement/mods", K::PerCapsa, F::Plain, 1, H::Substitute),
    row("split",
        "the pieces of the text between separators, a comma unless given: split(SEP)",
        K::PerCapsa, F::Plain, 1, H::Split),
    row("substr", "the codepoints of a range: substr(a..b)", K::PerCapsa, F::Plain, 1, H::Substr),
    row("pad", "the text centred in a width of grapheme clusters: pad(width; fill)", K::PerCapsa, F::Plain, 1, H::Pad),
    row("lpad", "the text padded on the left to a width: lpad(width; fill)", K::PerCapsa, F::Plain, 1, H::Lpad),
    row("rpad", "the text padded on the right to a width: rpad(width; fill)", K::PerCapsa, F::Plain, 1, H::Rpad),
    row("repeat", "the text repeated n times: repeat(n)", K::PerCapsa, F::Plain, 1, H::Repeat),
    row("indent", "the text after n indent units, two blanks unless given: indent(n; unit)",
        K::PerCapsa, F::Plain, 1, H::Indent),
    row("sentences", "the sentences of the text, under the session's bonds", K::PerCapsa, F::Plain, 1, H::Sentences),
    row("default", "the argument where the topic is null", K::PerCapsa, F::Plain, 1),
    row("nfc", "the text in Unicode normalisation form NFC", K::PerCapsa, F::Plain, 1, H::Nfc),
    row("nfd", "the text in Unicode normalisation form NFD", K::PerCapsa, F::Plain, 1, H::Nfd),
    row("vowels", "the number of vowels of the word", K::PerCapsa, F::Plain, 1, H::Vowels),
    row("stress", "the word with the stress mark after vowel N: stress(N)", K::PerCapsa, F::Plain, 1, H::Stress),
    row("stress_at", "the position of the word's stressed vowel", K::PerCapsa, F::Plain, 1, H::StressAt),
    row("unstress", "the word without stress marks", K::PerCapsa, F::Plain, 1, H::Unstress),
    row("accent", "the word with its stress rendered in a style: accent(style)", K::PerCapsa, F::Plain, 1, H::Accent),
    row("translit", "the text transliterated under a scheme: translit(scheme)", K::PerCapsa, F::Plain, 1, H::Translit),
    row("modernize", "the historical spelling modernised under a table: modernize(table)",
        K::PerCapsa, F::Plain, 1, H::Modernize),
    row("gc", "the number of grapheme clusters of the text", K::PerCapsa, F::Plain, 1, H::Gc),
    // 43
    row("number",
        "the numeric reading of text (per capsa), or the running number of each capsa (@|)",
        K::ContextTransform, F::CountOrRange, 1, H::Number),
    // 44-64
    row("round", "the number rounded to n decimal digits, none unless given: round(n)",
        K::PerCapsa, F::Plain, 1, H::Round),
    row("floor", "the largest whole number not above the number", K::PerCapsa, F::Plain, 1, H::Floor),
    row("ceil", "the smallest whole number not below the number", K::PerCapsa, F::Plain, 1, H::Ceil),
    row("abs", "the absolute value of the number", K::PerCapsa, F::Plain, 1, H::Abs),
    row("log", "the natural logarithm, or the logarithm to a base: log(base)", K::PerCapsa, F::Plain, 1, H::Log),
    row("log2", "the base-2 logarithm of the number", K::PerCapsa, F::Plain, 1, H::Log2),
    row("log10", "the base-10 logarithm of the number", K::PerCapsa, F::Plain, 1, H::Log10),
    row("exp", "e to the power of the number", K::PerCapsa, F::Plain, 1, H::Exp),
    row("sqrt", "the square root of the number", K::PerCapsa, F::Plain, 1, H::Sqrt),
    row("pow", "the number to a power: pow(exponent)", K::PerCapsa, F::Plain, 1, H::Pow),
    row("loglik", "the log-likelihood keyness of a count: loglik(a; na; b; nb)", K::PerCapsa, F::Plain, 1, H::Loglik),
    row("chi2", "the chi-squared keyness of a count: chi2(a; na; b; nb)", K::PerCapsa, F::Plain, 1, H::Chi2),
    row("mi", "the mutual information of a collocation: mi(fxy; fx; fy; n)", K::PerCapsa, F::Plain, 1, H::Mi),
    row("t_score", "the t-score of a collocation: t_score(fxy; fx; fy; n)", K::PerCapsa, F::Plain, 1, H::TScore),
    row("log_dice", "the logDice of a collocation: log_dice(fxy; fx; fy)", K::PerCapsa, F::Plain, 1, H::LogDice),
    row("logdice", "the logDice of a collocation, as log_dice", K::PerCapsa, F::Plain, 1, H::LogDice),
    row("tscore", "the t-score of a collocation, as t_score", K::PerCapsa, F::Plain, 1, H::TScore),
    row("dice", "the Dice coefficient of a collocation: dice(fxy; fx; fy)", K::PerCapsa, F::Plain, 1, H::Dice),
    row("haversine",
        "the great-circle distance in kilometres: haversine(lat; lon; lat2; lon2)",
        K::PerCapsa, F::Plain, 1, H::Haversine),
    row("quantity", "the quantity the text writes, a number and a unit", K::PerCapsa, F::Plain, 1, H::Quantity),
    row("convert", "the quantity in another unit: convert(unit)", K::PerCapsa, F::Plain, 1, H::Convert),
    // 65-81
    row("@",
        "the row reading: a library value as its rows, a record of lists as a list of records",
        K::Aggregate, F::Plain, 1, H::Rows),
    row("%",
        "the column reading: a library value as its columns, a list of records as a record of lists",
        K::Aggregate, F::Plain, 1, H::Columns),
    row("transpose", "the table or list of lists with rows and columns swapped",
        K::Aggregate, F::Plain, 1, H::Transpose),
    row("#",
        "the table reading: a list of records as a frame, a list of lists as an array, a list of values as a "
        "sample",
        K::Aggregate, F::Plain, 1, H::LayOut),
    row("rows", "the row reading, as @", K::Aggregate, F::Plain, 1, H::Rows),
    row("columns", "the column reading, as %", K::Aggregate, F::Plain, 1, H::Columns),
    row("header", "a table's header, the list of column names (null on the array face)",
        K::Aggregate, F::Plain, 1, H::Header),
    row("dim", "a table's shape, @(rows; columns)", K::Aggregate, F::Plain, 1, H::Dim),
    row("keys", "a record's field names, or a table's header", K::Aggregate, F::Plain, 1, H::Keys),
    row("values",
        "a record's values as a list, in order; a table's rows as an array, columns and types kept",
        K::Aggregate, F::Plain, 1, H::Values),
    row("flatten",
        "every nested list opened to any depth (flatten(n): n levels), scalars and nulls in order; a table's "
        "cells row by row",
        K::Aggregate, F::Plain, 1, H::Flatten),
    row("types",
        "a table's column types, one word per column: boolean, integer, float, instant, duration, period, "
        "quantity, text",
        K::Aggregate, F::Plain, 1, H::Types),
    row("[]",
        "a row of a table by position, or a slice of its rows (written '| [n]', '| [a..b]')",
        K::Aggregate, F::Plain, 1, H::Position),
    row("cell",
        "one cell of a table: cell(i; j), the row by position, the column by position or name",
        K::Aggregate, F::Plain, 1, H::Cell),
    row("row-to-header", "the first row lifted into the header, the table then a frame",
        K::Aggregate, F::Plain, 1, H::RowToHeader),
    row("header-to-row",
        "the header lowered into the first row (as text), the table then an array",
        K::Aggregate, F::Plain, 1, H::HeaderToRow),
    row("pivot",
        "long to wide: pivot(row; column; value) makes one record per row key with a field per column key",
        K::Aggregate, F::Plain, 1, H::Pivot),
    // 82
    row("melt",
        "wide to long: melt(id; \u2026) makes one record per other field, as name and value",
        K::Aggregate, F::Plain, 1, H::Melt, melt_options),
    // 83-85
    row("json", "the topic (per capsa) or the context (@|) as JSON", K::Aggregate, F::Plain, 1),
    row("jsonl", "the topic (per capsa) or the context (@|) as JSON Lines", K::Aggregate, F::Plain, 1),
    row("tulm", "the topic (per capsa) or the context (@|) as tulm", K::Aggregate, F::Plain, 1),
    // 86-92
    row("link", "the node's link address", K::PerCapsa, F::Plain, 1),
    row("xml", "the node as XML", K::PerCapsa, F::Plain, 1),
    row("markdown", "the node as Markdown", K::PerCapsa, F::Plain, 1),
    row("html", "the node as HTML", K::PerCapsa, F::Plain, 1),
    row("gemsu", "the node as gemsu text", K::PerCapsa, F::Plain, 1),
    row("conllu", "the node as CoNLL-U", K::PerCapsa, F::Plain, 1),
    row("bibref", "the reference's fields under a citation style: bibref(gost)", K::PerCapsa, F::Plain, 1,
        H::Bibref),
    // 93-94
    row("record", "retired: the record is %(\u2026)", K::PerCapsa, F::Retired, 1),
    row("rec", "retired: the record is %(\u2026)", K::PerCapsa, F::Retired, 1),
    // 95-128
    row("datetime", "the instant the value denotes", K::PerCapsa, F::Plain, 1, H::Datetime),
    row("epoch", "the instant's whole seconds since 1970-01-01T00:00:00Z", K::PerCapsa, F::Plain, 1, H::Epoch),
    row("isoformat", "the instant in ISO 8601, without a zone designator", K::PerCapsa, F::Plain, 1, H::Isoformat),
    row("year", "the instant's year", K::PerCapsa, F::Plain, 1, H::Year),
    row("month", "the instant's month, 1 to 12", K::PerCapsa, F::Plain, 1, H::Month),
    row("day", "the instant's day of the month", K::PerCapsa, F::Plain, 1, H::Day),
    row("hour", "the instant's hour, 0 to 23", K::PerCapsa, F::Plain, 1, H::Hour),
    row("minute", "the instant's minute", K::PerCapsa, F::Plain, 1, H::Minute),
    row("second", "the instant's second", K::PerCapsa, F::Plain, 1, H::Second),
    row("weekday", "the instant's weekday, 1 Monday to 7 Sunday", K::PerCapsa, F::Plain, 1, H::Weekday),
    row("date", "the instant at the start of its day", K::PerCapsa, F::Plain, 1, H::Date),
    row("isodate", "the instant's date as year-month-day", K::PerCapsa, F::Plain, 1, H::Isodate),
    row("isomonth", "the instant's year and month", K::PerCapsa, F::Plain, 1, H::Isomonth),
    row("isoweek", "the instant's ISO week-numbering year and week", K::PerCapsa, F::Plain, 1, H::Isoweek),
    row("seconds", "a duration's seconds, or a duration of that many seconds", K::PerCapsa, F::Plain, 1, H::Seconds),
    row("minutes", "a duration's minutes, or a duration of that many minutes", K::PerCapsa, F::Plain, 1, H::Minutes),
    row("hours", "a duration's hours, or a duration of that many hours", K::PerCapsa, F::Plain, 1, H::Hours),
    row("days", "a duration's days, or a duration of that many days", K::PerCapsa, F::Plain, 1, H::Days),
    row("duration", "the duration the value denotes", K::PerCapsa, F::Plain, 1, H::Duration),
    row("td", "the duration the value denotes, as duration", K::PerCapsa, F::Plain, 1, H::Duration),
    row("strptime", "the instant a text writes under a pattern: strptime(pattern)", K::PerCapsa, F::Plain, 1, H::Strptime),
    row("tp", "the instant a text writes under a pattern, as strptime", K::PerCapsa, F::Plain, 1, H::Strptime),
    row("strftime", "the instant written under a pattern: strftime(pattern)", K::PerCapsa, F::Plain, 1, H::Strftime),
    row("tfmt", "the instant written under a pattern, as strftime", K::PerCapsa, F::Plain, 1, H::Strftime),
    row("timex", "the time expressions of the text, one record each", K::PerCapsa, F::Plain, 1, H::Timex),
    row("time_anchor",
        "the period a relative time expression names from an anchor: time_anchor(anchor)",
        K::PerCapsa, F::Plain, 1, H::TimeAnchor),
    row("period", "the period the value denotes, at a grain: period(grain)", K::PerCapsa, F::Plain, 1, H::Period),
    row("grain", "the grain word of a period", K::PerCapsa, F::Plain, 1, H::Grain),
    row("sha256", "the SHA-256 digest of the text, in hexadecimal", K::PerCapsa, F::Plain, 1, H::Sha256),
    row("base64", "the text's bytes in base64", K::PerCapsa, F::Plain, 1, H::Base64),
    row("base64url", "the text's bytes in URL-safe base64, unpadded", K::PerCapsa, F::Plain, 1, H::Base64Url),
    row("base32", "the text's bytes in base32", K::PerCapsa, F::Plain, 1, H::Base32),
    row("crockford32", "the text's bytes in Crockford's base32", K::PerCapsa, F::Plain, 1, H::Crockford32),
    row("hex", "the text's bytes in hexadecimal", K::PerCapsa, F::Plain, 1, H::Hex),
    // 129-130
    row("decode",
        "the value the text denotes under a scheme: decode(hex), decode(json), \u2026",
        K::PerCapsa, F::SchemeWord, 1, H::Decode),
    row("dec", "the value the text denotes under a scheme, as decode", K::PerCapsa, F::SchemeWord, 1, H::Decode),
    // 131
    row("sh", "the topic through a shell command (needs --allow-shell)", K::PerCapsa, F::Plain, 1),
    // 132-140
    row("count", "the number of values", K::Aggregate, F::Plain, 0),
    row("sum", "the sum of the numbers", K::Aggregate, F::Plain, 0),
    row("product", "the product of the numbers", K::Aggregate, F::Plain, 0),
    row("min", "the smallest value", K::Aggregate, F::Plain, 0),
    row("max", "the largest value", K::Aggregate, F::Plain, 0),
    row("mean", "the arithmetic mean of the numbers", K::Aggregate, F::Plain, 0),
    row("avg", "the arithmetic mean of the numbers, as mean", K::Aggregate, F::Plain, 0),
    row("median", "the median of the numbers", K::Aggregate, F::Plain, 0),
    row("percentile", "a percentile of the numbers: percentile(p)", K::Aggregate, F::Plain, 0),
    // 141-144
    row("std", "the standard deviation (sample with the word sample)", K::Aggregate, F::ModeOrPair, 0),
    row("var", "the variance (sample with the word sample)", K::Aggregate, F::ModeOrPair, 0),
    row("stddev", "the standard deviation, as std", K::Aggregate, F::ModeOrPair, 0),
    row("variance", "the variance, as var", K::Aggregate, F::ModeOrPair, 0),
    // 145-147
    row("entropy",
        "the Shannon entropy, bits: of a stream of counts, or of the distribution of a stream of values",
        K::Aggregate, F::Plain, 0),
    row("ttr", "the type-token ratio of the values", K::Aggregate, F::Plain, 0),
    row("hapax", "the values that occur once, in first-occurrence order", K::Aggregate, F::Plain, 0),
    // 148
    row("skipgrams", "the skip-grams of the stream: skipgrams(n; k)", K::Aggregate, F::CountOrRange, 0),
    // 149-151
    row("jaccard", "the Jaccard similarity of two sets of values", K::Aggregate, F::Plain, 0),
    row("yule_k", "Yule's K of a stream of frequencies", K::Aggregate, F::Plain, 0),
    row("mtld", "the measure of textual lexical diversity: mtld(threshold)", K::Aggregate, F::Plain, 0),
    // 152-157
    row("bigrams", "the adjacent pairs of the stream", K::Aggregate, F::CountOrRange, 0),
    row("trigrams", "the adjacent triples of the stream", K::Aggregate, F::CountOrRange, 0),
    row("frequencies",
        "each distinct value with its count, most frequent first, as records (value, n); frequencies(K) keeps "
        "the top K",
        K::Aggregate, F::CountOrRange, 0),
    row("combinations", "the combinations of N distinct values: combinations(N)", K::Aggregate, F::CountOrRange, 0),
    row("pairs", "the combinations of two distinct values", K::Aggregate, F::CountOrRange, 0),
    row("triples", "the combinations of three distinct values", K::Aggregate, F::CountOrRange, 0),
    // 158
    row("sort", "the capsae sorted by value (sort(LOCALE), sort(atergo))", K::Aggregate, F::KeyList, 0),
    // 159-163
    row("unique", "the distinct values, in first-occurrence order", K::Aggregate, F::Plain, 0),
    row("reverse", "the capsae in reverse order", K::Aggregate, F::Plain, 0),
    row("first", "the first N (one unless given)", K::Aggregate, F::Plain, 0),
    row("last", "the last N (one unless given)", K::Aggregate, F::Plain, 0),
    row("join", "the values' texts joined by a separator: join(sep)", K::Aggregate, F::Plain, 0),
    // 164-168
    row("corr", "the Pearson correlation of two expressions", K::PairedMeasure, F::ModeOrPair, 0),
    row("spearman", "the Spearman rank correlation of two expressions", K::PairedMeasure, F::ModeOrPair, 0),
    row("cosine", "the cosine similarity of two expressions", K::PairedMeasure, F::ModeOrPair, 0),
    row("delta", "the mean absolute difference of two expressions", K::PairedMeasure, F::ModeOrPair, 0),
    row("dp", "the deviation of proportions of two expressions", K::PairedMeasure, F::ModeOrPair, 0),
    // 169-172
    row("kappa", "Cohen's kappa of two label expressions", K::LabelMeasure, F::ModeOrPair, 0),
    row("precision", "the precision of predicted labels against gold labels", K::LabelMeasure, F::ModeOrPair, 0),
    row("recall", "the recall of predicted labels against gold labels", K::LabelMeasure, F::ModeOrPair, 0),
    row("f1", "the F1 score of predicted labels against gold labels", K::LabelMeasure, F::ModeOrPair, 0),
    // 173
    row("ungroup", "the capsae of each group, the groups opened", K::ContextTransform, F::Plain, 0),
    // 174-178
    row("window", "each capsa with its neighbours: window(-2..0), window(3)", K::ContextTransform, F::CountOrRange, 0),
    row("shift", "each capsa with the value of a neighbour: shift(n)", K::ContextTransform, F::CountOrRange, 0),
    row("zscore", "each capsa's standard score within the context", K::ContextTransform, F::CountOrRange, 0),
    row("outline", "each capsa's outline number", K::ContextTransform, F::CountOrRange, 0),
    row("timeline", "the capsae laid out on a timeline from an anchor", K::ContextTransform, F::CountOrRange, 0),
    // 179-181
    row("csv",
        "the records as CSV (closing: the tool renders it); after a table value, the table as CSV",
        K::ContextTransform, F::CountOrRange, 1, H::RenderTable),
    row("pretty",
        "the records as an aligned table (closing: the tool renders it); after a value, the value "
        "pretty-printed: a table the grid, a record one field per line, a list one item per line",
        K::ContextTransform, F::CountOrRange, 1, H::RenderPretty),
    row("table",
        "the aligned table, as 'pretty' (accepted through 0.37; retired after)",
        K::ContextTransform, F::CountOrRange, 1, H::RenderTable),
    // 182
    row("encoding", "the output encoding (closing: the tool applies it)", K::ContextTransform, F::Plain, 0),
    // 183-189
    row("sort_by", "the capsae sorted by key expressions", K::Keyed, F::KeyList, 0),
    row("unique_by", "the first capsa of each key", K::Keyed, F::KeyList, 0),
    row("min_by", "the capsa with the smallest key", K::Keyed, F::KeyList, 0),
    row("max_by", "the capsa with the largest key", K::Keyed, F::KeyList, 0),
    row("top", "the N capsae with the largest keys", K::Keyed, F::KeyList, 0),
    row("bottom", "the N capsae with the smallest keys", K::Keyed, F::KeyList, 0),
    row("group", "the capsae grouped by key expressions", K::Keyed, F::KeyList, 0),
}};

// The highest position is one less than the count, so exactly 256 rows still fit, with 255 as the
// last. With 257 the cast below would turn position 256 into 0, and a lookup for that row would
// quietly end at the first one. Going past the limit means widening the element type of the sorted
// array and the parameters of both comparison lambdas together.
static_assert(builtin_count <= 256, "row positions are kept in bytes");

// The row positions in name order, so that a lookup, made once per call and
// capsa, is a binary search; equal names would keep the earlier row first.
constexpr std::array<std::uint8_t, builtin_count> rows_by_name = [] {
  // The lambda is called on the spot to initialise a constexpr array, so the filling and sorting
  // run in the compiler and a lookup never waits for a first-use setup. This relies on std::sort
  // being constexpr, which it is from C++20 on.
  std::array<std::uint8_t, builtin_count> order{};
  // Starts from the positions in table order: 0, 1, 2 and so on. Sorting only rearranges them, so
  // each position stays in the array exactly once and no row can drop out of the search.
  for (std::size_t i = 0; i < builtin_count; ++i) order[i] = static_cast<std::uint8_t>(i);
  // The sort moves the one-byte positions, while the comparison looks through them at the names.
  // The table itself therefore keeps its published order. No capture is needed, because the table
  // is a constant at namespace scope; it must be defined above this point to be readable during
  // compilation.
  std::sort(order.begin(), order.end(), [](std::uint8_t a, std::uint8_t b) {
    // Names are compared byte by byte, without regard to locale or letter case. The names made of
    // signs therefore come before the ones made of letters: "#", "%", "@", "[]", then "abs". An
    // underscore also sorts before the small letters, which puts "t_score" ahead of "table".
    const std::string_view left = builtin_rows[a].name;
    const std::string_view right = builtin_rows[b].name;
    // std::sort does not keep equal elements in their original order, so the position decides
    // between equal names and makes the result fully determined. For two rows of one name at
    // positions 5 and 9, position 5 would come first, and the search, which stops at the first
    // match, would never reach 9. Comparing a position with itself gives false, as a strict
    // ordering requires.
    return left < right || (left == right && a < b);
  });
  // The finished array is copied into the constant. From here on the lookup depends on it agreeing
  // with the names in the table, which holds by construction: renaming or adding a row recomputes
  // it in the next build, with no second list to maintain by hand.
  return order;
}();

}  // namespace

// Gives the rows in table order, not in name order, so an index into the span is the published
// position: 0 is "upper" and 16 is "ngrams". Inserting a row in the middle would shift every later
// index for whoever stored one. The span views static storage and stays valid for the whole run.
std::span<const BuiltinEntry> builtin_table() noexcept { return builtin_rows; }

// Returns the row of exactly this name, or null if there is none. Matching is by whole name and
// letter case, so "Upper" does not find "upper". An alias has a row of its own: "td" gives the row
// named "td", which shares its handler with "duration" but is a different entry. The pointer leads
// into the constant table, so it may be kept and must not be freed; subtracting the start of
// builtin_table() from it gives the row's position.
const BuiltinEntry* find_builtin(std::string_view name) noexcept {
  // std::lower_bound calls its comparison with the element first and the wanted value second,
  // hence the two different parameter types in this order. The ordering must be the one the array
  // was sorted with; a comparison that ignored case here, for instance, would make the binary
  // search miss names that are present.
  const auto before = [](std::uint8_t row, std::string_view wanted) { return builtin_rows[row].name < wanted; };
  // Finds the first name that is not less than the wanted one, which need not be equal to it.
  // Looking for "sorted" passes "sort" and "sort_by" and stops at "spearman". With at most 256
  // positions this takes about eight comparisons.
  const auto at = std::lower_bound(rows_by_name.begin(), rows_by_name.end(), name, before);
  // Both ways of missing end here. A name after the last one, such as "zzz" after "zscore", yields
  // the end iterator, which must be tested first because it may not be dereferenced. Any other
  // unknown name stops at a neighbour, as "sorted" does at "spearman", and the comparison of names
  // rejects it.
  if (at == rows_by_name.end() || builtin_rows[*at].name != name) return nullptr;
  // The iterator points at a position, not at a row, so it is dereferenced once to index the
  // table. The address taken is that of the table's own entry, not of a copy.
  return &builtin_rows[*at];
}

// True for both kinds of measure over two expressions, numeric ones such as "corr" and label ones
// such as "kappa". The kind decides, not the description: "jaccard" compares two sets, but its row
// is an Aggregate, so the answer is false.
bool builtin_is_paired_measure(std::string_view name) noexcept {
  const BuiltinEntry* entry = find_builtin(name);
  // The null test has to come first, since the short circuit is what keeps an unknown name from
  // being dereferenced.
  return entry != nullptr && (entry->kind == K::PairedMeasure || entry->kind == K::LabelMeasure);
}

// A narrower question than builtin_is_paired_measure: whatever is true here is true there as well.
// "f1" answers true to both, "cosine" only to the other. Code that branches on the two must
// therefore ask this one first, or the label case is never reached.
bool builtin_is_label_measure(std::string_view name) noexcept {
  const BuiltinEntry* entry = find_builtin(name);
  return entry != nullptr && entry->kind == K::LabelMeasure;
}

// Tells whether the row's kind is Keyed, as for "sort_by", "top" and "group". The argument form is
// not a substitute for this test: "sort" also has the form KeyList, but its kind is Aggregate, so
// it answers false.
bool builtin_is_keyed(std::string_view name) noexcept {
  const BuiltinEntry* entry = find_builtin(name);
  return entry != nullptr && entry->kind == K::Keyed;
}

// Defined by exclusion: every known builtin whose kind is not PerCapsa counts, so a kind added
// later would count as well unless this test is changed. "count", "window" and "csv" answer true,
// "upper" false. False is also the answer for an unknown name, so it does not prove that the name
// is a per-capsa builtin.
bool builtin_is_pipeline_stage(std::string_view name) noexcept {
  const BuiltinEntry* entry = find_builtin(name);
  return entry != nullptr && entry->kind != K::PerCapsa;
}

// Hands out the flag stored in the row. It is not the opposite of builtin_is_pipeline_stage:
// "json" is an Aggregate with flag 1, so both say yes, while "sum" is a stage with flag 0. An
// unknown name gives 0 too and looks the same as "sum" here.
std::uint8_t builtin_per_topic_flag(std::string_view name) noexcept {
  const BuiltinEntry* entry = find_builtin(name);
  return entry == nullptr ? 0 : entry->per_capsa;
}

// Gives the handler stored in the row, which several names may share: "strptime" and "tp" both
// give Strptime. None has two meanings, an unknown name or a known builtin whose row names no
// handler, such as "link" or "median". A caller that must tell them apart has to use find_builtin
// and test for null.
BuiltinHandler builtin_handler(std::string_view name) noexcept {
  const BuiltinEntry* entry = find_builtin(name);
  return entry == nullptr ? H::None : entry->handler;
}

}  // namespace nilvo
