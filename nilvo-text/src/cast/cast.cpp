// Cast tables: reading the CSV file into entries with compiled patterns, and
// applying them to a model as blocks, marked words and links.

#include "nilvo-text/src/cast/cast.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-csv/src/table/csv_table.hpp"
#include "nilvo-text/src/ann/ann.hpp"
#include "nilvo-text/src/tier/tier.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace nilvo {

namespace {

// The CSV reader takes bytes as they come, so the text is checked first; the
// place is given as the reader gives its own (line from 1, byte from 0).
std::optional<std::string> invalid_cast_utf8(std::string_view bytes) {
  const std::size_t valid = utf8_valid_up_to(bytes);
  if (valid == bytes.size()) return std::nullopt;
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + valid, '\n'));
  return "CSV error: line " + std::to_string(line) + " (byte: " + std::to_string(valid) + "): invalid UTF-8";
}

std::uint32_t cast_word_count(std::string_view cell) {
  std::uint32_t words = 0;
  bool in_word = false;
  for (std::size_t at = 0; at < cell.size();) {
    const bool white = is_white_space(next_code_point(cell, at));
    if (!white && !in_word) ++words;
    in_word = !white;
  }
  return std::max<std::uint32_t>(words, 1);
}

RE2::Options cast_regex_options() {
  RE2::Options options;
  options.set_log_errors(false);
  return options;
}

// The columns that give a pattern, in their order of priority.
constexpr std::array<std::string_view, 5> cast_pattern_columns = {"pattern", "stem", "prefix", "mention", "form"};

std::optional<std::size_t> first_cast_column(const std::vector<std::string>& headers, std::string_view name) {
  const auto it = std::find(headers.begin(), headers.end(), name);
  if (it == headers.end()) return std::nullopt;
  return static_cast<std::size_t>(it - headers.begin());
}

std::string joined_cast_headers(const std::vector<std::string>& headers) {
  std::string out;
  for (const std::string& name : headers) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// Every entry with a pattern, tested at once: an RE2 set over the patterns
// says which match a text, and its answers are those of testing each pattern
// alone. When the set cannot be built or runs out of memory on a text, the
// patterns are tested one by one instead.
class CastPatternSet {
 public:
  explicit CastPatternSet(std::span<const CastEntry> entries) : entries_(entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i].pattern) continue;
      with_pattern_.push_back(i);
      widest_ = std::max(widest_, entries[i].words);
    }
    if (with_pattern_.empty()) return;
    RE2::Options options = cast_regex_options();
    // The set's program and its DFA grow with the table; a table of thousands
    // of names fits well within this.
    options.set_max_mem(std::int64_t{256} << 20);
    auto set = std::make_unique<RE2::Set>(options, RE2::UNANCHORED);
    for (std::size_t i : with_pattern_)
      if (set->Add(entries[i].pattern->pattern(), nullptr) < 0) return;
    if (set->Compile()) set_ = std::move(set);
  }

  bool empty() const noexcept { return with_pattern_.empty(); }
  // The largest word count of an entry with a pattern.
  std::uint32_t widest() const noexcept { return widest_; }
  const CastEntry& entry(std::size_t index) const { return entries_[index]; }

  // The table indexes of the entries whose pattern matches somewhere in the
  // text, in no particular order.
  void matching(std::string_view text, std::vector<std::size_t>& out) const {
    out.clear();
    if (set_) {
      hits_.clear();
      RE2::Set::ErrorInfo info{RE2::Set::kNoError};
      const bool any = set_->Match(text, &hits_, &info);
      if (any || info.kind == RE2::Set::kNoError) {
        for (int hit : hits_) out.push_back(with_pattern_[static_cast<std::size_t>(hit)]);
        return;
      }
    }
    for (std::size_t i : with_pattern_)
      if (RE2::PartialMatch(text, *entries_[i].pattern)) out.push_back(i);
  }

  // The first entry in table order whose pattern matches the text.
  std::optional<std::size_t> first_match(std::string_view text) const {
    matching(text, found_);
    if (found_.empty()) return std::nullopt;
    return *std::min_element(found_.begin(), found_.end());
  }

 private:
  std::span<const CastEntry> entries_;
  std::vector<std::size_t> with_pattern_;
  std::uint32_t widest_ = 0;
  std::unique_ptr<RE2::Set> set_;
  mutable std::vector<int> hits_;
  mutable std::vector<std::size_t> found_;
};

// A block of the kind for every entry whose id no block of that kind has as
// its name yet, as the root's last children.
void add_cast_blocks(TextModel& model, std::span<const CastEntry> entries, TextBlockKind kind) {
  std::unordered_set<std::string> names;
  for (const TextBlock& b : model.blocks)
    if (b.kind == kind && b.parts().name) names.insert(*b.parts().name);
  for (const CastEntry& entry : entries) {
    if (!names.insert(entry.id).second) continue;
    const std::uint64_t at = push_block(model.blocks, kind, model.root);
    TextBlock& made = model.blocks[static_cast<std::size_t>(at)];
    made.edit().title = entry.name;
    made.edit().name = entry.id;
    made.edit().attributes = entry.attributes;
  }
}

// Marks each word not yet marked with the first entry (table order) whose
// pattern matches the word joined with up to `words - 1` of the words after it
// in the same sentence. The joins of one window are prefixes of one text, kept
// in one buffer.
void mark_cast_words(TextModel& model, const CastPatternSet& patterns, std::string_view attribute) {
  if (patterns.empty()) return;
  const std::vector<WordToken> words = word_tokens(model);
  const std::size_t widest = patterns.widest();
  std::string window;
  std::vector<std::size_t> ends;
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (has_node_attribute(model, words[i].token, attribute)) continue;
    window.clear();
    ends.clear();
    for (std::size_t j = i; j < words.size() && j - i < widest && words[j].sentence == words[i].sentence; ++j) {
      if (j > i) window.push_back(' ');
      window.append(words[j].form);
      ends.push_back(window.size());
    }
    std::optional<std::size_t> best;
    for (std::size_t k = 1; k <= ends.size(); ++k) {
      patterns.matching(std::string_view(window).substr(0, ends[k - 1]), found);
      for (std::size_t entry : found) {
        // An entry is tested on at most as many words as it counts.
        if (patterns.entry(entry).words >= k && (!best || entry < *best)) best = entry;
      }
    }
    if (best) set_node_attribute(model, words[i].token, attribute, patterns.entry(*best).id);
  }
}

// The first token of every coreference mention whose entity id a row's
// "chain" or "cluster" names.
void mark_cast_chains(TextModel& model, std::span<const CastEntry> entries) {
  std::unordered_map<std::string_view, std::size_t> by_chain;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (const auto& [name, value] : entries[i].attributes) {
      if (name != "chain" && name != "cluster") continue;
      by_chain.emplace(value, i);
      break;
    }
  }
  if (by_chain.empty()) return;
  for (const TextMention& mention : model.mention_table) {
    if (!mention.entity_id || mention.first >= model.tokens.size() || mention.first > mention.last) continue;
    const auto it = by_chain.find(string_pool_text(model, *mention.entity_id));
    if (it == by_chain.end()) continue;
    set_node_attribute(model, corpus_token(mention.first), "prosopon", entries[it->second].id);
  }
}

// Dialogues titled by a name the patterns recognise, unless already attributed.
void mark_cast_dialogues(TextModel& model, const CastPatternSet& patterns) {
  if (patterns.empty()) return;
  for (std::uint64_t at = 0; at < model.blocks.size(); ++at) {
    const TextBlock& b = model.blocks[static_cast<std::size_t>(at)];
    if (b.kind != TextBlockKind::dialogue || !b.parts().title) continue;
    if (has_node_attribute(model, block_node(at), "prosopon")) continue;
    if (const auto entry = patterns.first_match(*b.parts().title))
      set_node_attribute(model, block_node(at), "prosopon", patterns.entry(*entry).id);
  }
}

}  // namespace

std::expected<std::vector<CastEntry>, std::string> read_cast_table(std::string_view path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::unexpected(bytes.error().text());
  if (auto invalid = invalid_cast_utf8(*bytes)) return std::unexpected(std::move(*invalid));
  auto read = read_csv_table(*bytes, ',', false, CsvHeaderNames::as_written);
  if (!read) return std::unexpected(read.error().message());
  const CsvTable& table = read->table();
  const std::vector<std::string>& headers = table.headers;
  const auto id_column = first_cast_column(headers, "id");
  if (!id_column) return std::unexpected("a cast table needs an id column (found: " + joined_cast_headers(headers) + ")");
  const auto name_column = first_cast_column(headers, "name");
  std::array<std::optional<std::size_t>, cast_pattern_columns.size()> source_columns;
  for (std::size_t i = 0; i < cast_pattern_columns.size(); ++i)
    source_columns[i] = first_cast_column(headers, cast_pattern_columns[i]);

  std::vector<CastEntry> entries;
  for (std::size_t row = 0; row < table.row_count(); ++row) {
    auto cell = [&](std::size_t column) { return trim_white_space(table.cell(row, column)); };
    const std::string_view id = cell(*id_column);
    if (id.empty()) continue;
    CastEntry entry;
    entry.id = std::string(id);
    for (std::size_t i = 0; i < source_columns.size(); ++i) {
      if (!source_columns[i]) continue;
      const std::string_view source = cell(*source_columns[i]);
      if (source.empty()) continue;
      // A "pattern" is the user's own expression, flags included; the others
      // are literal texts a word must begin with or equal.
      std::string expression;
      if (i == 0) {
        expression = std::string(source);
      } else {
        expression = "^" + RE2::QuoteMeta(source);
        if (i >= 3) expression += "$";
      }
      auto compiled = std::make_shared<const RE2>(expression, cast_regex_options());
      if (!compiled->ok()) return std::unexpected("cast pattern for " + entry.id + ": " + compiled->error());
      entry.pattern = std::move(compiled);
      entry.words = cast_word_count(source);
      break;
    }
    for (std::size_t column = 0; column < headers.size(); ++column) {
      if (headers[column] == "id") continue;
      const std::string_view value = cell(column);
      if (!value.empty()) entry.attributes.emplace_back(headers[column], value);
    }
    const std::string_view name = name_column ? cell(*name_column) : std::string_view{};
    entry.name = name.empty() ? entry.id : std::string(name);
    entries.push_back(std::move(entry));
  }
  return entries;
}

void apply_person_cast(TextModel& model, std::span<const CastEntry> entries) {
  drop_derived_indexes(model);
  add_cast_blocks(model, entries, TextBlockKind::character);
  const CastPatternSet patterns(entries);
  mark_cast_words(model, patterns, "prosopon");
  mark_cast_chains(model, entries);
  mark_cast_dialogues(model, patterns);
  link_cast(model);
}

void apply_place_cast(TextModel& model, std::span<const CastEntry> entries) {
  drop_derived_indexes(model);
  add_cast_blocks(model, entries, TextBlockKind::place);
  mark_cast_words(model, CastPatternSet(entries), "chora");
  link_places(model);
}

}  // namespace nilvo
