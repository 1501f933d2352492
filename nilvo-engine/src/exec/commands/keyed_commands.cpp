#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-engine/src/exec/commands/builtin_support.hpp"
#include "nilvo-engine/src/exec/commands/capsa_builders.hpp"
#include "nilvo-engine/src/exec/commands/keyed_rows.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

namespace {

bool holds_null(std::span<const Value> keys) {
  return std::any_of(keys.begin(), keys.end(), [](const Value& key) { return key.is_null(); });
}

// The rows whose key lists hold no Null, in order.
template <class Row>
void drop_null_rows(std::vector<Row>& rows) {
  std::erase_if(rows, [](const Row& row) { return holds_null(row.keys); });
}

Context capsae_of_rows(std::vector<KeyRow> rows) {
  Context context;
  context.reserve(rows.size());
  for (KeyRow& row : rows) context.push_back(std::move(row.capsa));
  return context;
}

// The count of "top" and "bottom": a first argument that is an Integer
// literal or a range; none otherwise.
const CommandArg* count_argument(const Call& call) {
  if (call.name != "top" && call.name != "bottom") return nullptr;
  if (call.args.empty()) return nullptr;
  const CommandArg& first = call.args.front();
  if (std::holds_alternative<SpanArg>(first.node)) return &first;
  if (const Value* literal = literal_of(first); literal != nullptr && literal->is(ValueTag::Integer)) return &first;
  return nullptr;
}

// A group as it fills: the first capsa's fields as the key registers, and its
// members' row indexes, or in counting mode only their count, sample and first anchor.
struct KeyGroup {
  std::vector<Value> keys;
  std::vector<RegisterEntry> registers;
  std::vector<std::size_t> rows;
  NodeSample sample;
  std::uint64_t count = 0;
  NodeId anchor = 0;
};

// The nodes a capsa stands for in a count, merged into `sample`: a node
// capsa's node (noted, as merging its one-node sample would), a value capsa's
// own sample.
void merge_own_sample(NodeSample& sample, const Capsa& capsa, std::uint32_t ordinal) {
  if (!capsa.topic) sample.note(NodeRef{capsa.anchor, ordinal});
  else sample.merge(capsa.nodes.sample);
}

// Whether the capsa is only a node, or a value with that node alone at one
// command (`command` takes it from the first such capsa): all a member list
// held as nodes keeps of it.
bool plain_member(const Capsa& capsa, bool valued, std::optional<std::uint32_t>& command) {
  if (capsa.topic.has_value() != valued || !capsa.registers.empty() || !capsa.captures.empty() ||
      !capsa.named_captures.empty() || !capsa.marks.empty() || !capsa.bound.empty() || !capsa.edges.empty() ||
      !capsa.piped.empty() || capsa.nodes.parts)
    return false;
  if (!valued) return capsa.nodes.sample.empty();
  const std::span<const NodeRef> refs = capsa.nodes.sample.refs();
  if (refs.size() != 1 || capsa.nodes.sample.further() != 0 || refs.front().node != capsa.anchor) return false;
  if (!command) command = refs.front().ordinal;
  return refs.front().ordinal == *command;
}

// The rows as a group's members: held as nodes when every one is plain. With
// the fast paths off they stay capsae, the form the held one is checked against.
MemberList member_list_of_rows(Context& context, std::span<const std::size_t> rows) {
  const bool valued = !rows.empty() && context[rows.front()].topic.has_value();
  std::optional<std::uint32_t> command;
  if (read_fast_paths() && std::all_of(rows.begin(), rows.end(), [&](std::size_t row) { return plain_member(context[row], valued, command); })) {
    std::vector<NodeId> nodes;
    nodes.reserve(rows.size());
    std::vector<Value> topics;
    if (valued) topics.reserve(rows.size());
    for (const std::size_t row : rows) {
      nodes.push_back(context[row].anchor);
      if (valued) topics.push_back(std::move(*context[row].topic));
    }
    return MemberList::of_nodes(std::move(nodes), std::move(topics), command.value_or(0));
  }
  Context members;
  members.reserve(rows.size());
  for (const std::size_t row : rows) members.push_back(std::move(context[row]));
  return MemberList(std::move(members));
}

}  // namespace

std::strong_ordering compare_key_lists(std::span<const Value> a, std::span<const Value> b, const UnitResolver& units) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i)
    if (const std::strong_ordering order = compare_values(a[i], b[i], units); order != 0) return order;
  return std::strong_ordering::equal;
}

std::vector<Value> extreme_key(std::span<const KeyRow> rest, std::vector<Value> holder, std::strong_ordering wanted,
                               const UnitResolver& units) {
  return extreme_row_key(rest, std::move(holder), wanted, units);
}

void add_key_samples(std::vector<RegisterEntry>& registers, const std::vector<RecordField>& fields) {
  // Equal keys hold as many sort keys, so as many fields: anything else would
  // lose a key's provenance without a word.
  if (registers.size() != fields.size())
    throw std::logic_error("a group's " + std::to_string(registers.size()) + " key registers met " +
                           std::to_string(fields.size()) + " key fields");
  for (std::size_t f = 0; f < fields.size(); ++f) registers[f].nodes.sample.merge(fields[f].value.nodes.sample);
}

std::vector<Capsa> group_count_capsae(std::vector<GroupCount> groups) {
  Context context;
  context.reserve(groups.size());
  for (GroupCount& group : groups) {
    Capsa capsa = new_capsa(group.anchor, Value::integer(static_cast<std::int64_t>(
                                              std::min<std::uint64_t>(group.count, INT64_MAX))));
    capsa.registers = registers_of_entries(std::move(group.registers), group.anchor);
    capsa.nodes = node_set_of_sample(group.sample);
    context.push_back(std::move(capsa));
  }
  return context;
}

namespace {

// The groups of `count` rows, row i read as the capsa `row_at(i)` gives (the
// context's own, or a probe standing for a walk's end). A group notes its rows'
// indexes as it fills; unless only counted, `members_of(rows)` hands the rows
// into each group's member list at the end and `release` then frees what held
// them, before the groups' own lists are built.
template <class RowAt, class MembersOf, class Release>
Context group_rows(std::span<const CommandArg> args, std::size_t count, RowAt row_at, MembersOf members_of,
                   Release release, const StageEnv& env, bool fused_count, bool keeps_members) {
  const literal_parser units(*env.source);
  const std::uint32_t ordinal = current_stage_ordinal();
  std::unordered_map<std::vector<SortKey>, std::size_t, SortKeyListHash, SortKeyListEqual> index;
  // A one-field key that is a text: its group by the text itself, which keys
  // alike every time, so a repeated text is never read as a literal. The map
  // holds each text's digest, so a lookup hashes the text once and never again
  // while it walks a bucket; the text is compared in `texts`.
  const KeyedTextHash text_hash;
  std::vector<std::pair<std::string, std::size_t>> texts;
  std::unordered_multimap<std::uint64_t, std::size_t> by_text;
  std::vector<KeyGroup> groups;
  // A lone key that reads the row's own node ("::city") is read there
  // directly, its sample that one node, as the general evaluation notes it.
  const Branch* bare = nullptr;
  std::string bare_name;
  if (args.size() == 1)
    if (const auto* expression = std::get_if<ExpressionArg>(&args.front().node))
      if ((bare = bare_node_branch(expression->expr)) != nullptr)
        bare_name = std::string(expression_field_name(expression->expr).value_or(std::string_view()));
  std::expected<std::vector<RecordField>, std::string> fields;
  if (bare != nullptr) fields->push_back(RecordField{bare_name, {}});
  // A bare property key whose text the source lends: a row of a text met
  // before joins its group from that text, with no value made.
  const std::string* bare_key = nullptr;
  if (bare != nullptr && bare->projection && bare->projection->kind == ProjectionKind::Property && bare->projection->key)
    bare_key = &*bare->projection->key;
  const auto text_seen = [&](std::string_view text, std::uint64_t digest) {
    for (auto [at, end] = by_text.equal_range(digest); at != end; ++at)
      if (texts[at->second].first == text) return at->second;
    return texts.size();
  };
  // A row's text is first tried against the one last found under its length and
  // end bytes, then, while the texts are few, looked for among them directly: no
  // digest to make for a text met before. The texts differ, so any text found equal
  // is the one the map would find.
  constexpr std::size_t few_texts = 16;
  std::array<std::size_t, 64> hints;
  hints.fill(SIZE_MAX);
  const auto lent_text_seen = [&](std::string_view text) {
    const std::size_t slot =
        text.empty() ? 0
                     : (text.size() * 7 + static_cast<unsigned char>(text.front()) * 3 +
                        static_cast<unsigned char>(text.back())) % hints.size();
    if (const std::size_t hint = hints[slot]; hint < texts.size() && texts[hint].first == text) return hint;
    std::size_t found = texts.size();
    if (texts.size() > few_texts) {
      found = text_seen(text, text_hash(text));
    } else {
      for (std::size_t k = 0; k < texts.size(); ++k)
        if (texts[k].first == text) {
          found = k;
          break;
        }
    }
    if (found < texts.size()) hints[slot] = found;
    return found;
  };
  const auto join = [&](KeyGroup& group, Capsa& capsa, std::size_t i) {
    if (fused_count) {
      ++group.count;
      merge_own_sample(group.sample, capsa, ordinal);
    }
    if (!fused_count || keeps_members) group.rows.push_back(i);
  };
  for (std::size_t i = 0; i < count; ++i) {
    Capsa& capsa = row_at(i);
    if (bare_key != nullptr)
      if (const std::optional<std::string_view> lent = env.source->property_text(capsa.anchor, *bare_key))
        if (const std::size_t seen = lent_text_seen(*lent); seen < texts.size()) {
          KeyGroup& group = groups[texts[seen].second];
          group.registers.front().nodes.sample.note(NodeRef{capsa.anchor, ordinal});
          join(group, capsa, i);
          continue;
        }
    if (bare != nullptr) {
      RecordField& field = fields->front();
      field.value.value = bare_path_value(*env.source, capsa.anchor, *bare);
    } else {
      // The scope borrows the capsa's lists; it ends before the row is read again.
      const OperandScope scope = capsa_scope(capsa, static_cast<std::int64_t>(i) + 1, env);
      fields = eval_record_fields(args, *env.source, capsa.anchor, capsa_eval_env(capsa, scope, env));
    }
    if (!fields) {
      record_source_error(std::move(fields.error()));
      continue;
    }
    // The key: the fields' values (their names are no part of it), compared
    // as sort keys read with the source's literal reader; a Null leaves the
    // capsa out without a word.
    if (std::any_of(fields->begin(), fields->end(), [](const RecordField& f) { return f.value.value.is_null(); }))
      continue;
    const std::string* text = nullptr;
    if (fields->size() == 1 && fields->front().value.value.is(ValueTag::Text)) text = &fields->front().value.value.as_text();
    std::size_t place = groups.size();
    bool fresh = false;
    const std::uint64_t digest = text != nullptr ? text_hash(*text) : 0;
    const std::size_t seen = text != nullptr ? text_seen(*text, digest) : texts.size();
    if (seen < texts.size()) {
      place = texts[seen].second;
    } else {
      std::vector<SortKey> key;
      key.reserve(fields->size());
      for (const RecordField& field : *fields) key.push_back(value_sort_key(field.value.value, units));
      const auto inserted = index.try_emplace(std::move(key), groups.size());
      place = inserted.first->second;
      fresh = inserted.second;
      if (text != nullptr) {
        by_text.emplace(digest, texts.size());
        texts.emplace_back(*text, place);
      }
    }
    if (fresh) {
      if (bare != nullptr) fields->front().value.nodes.sample = node_sample_of_node(capsa.anchor, ordinal);
      KeyGroup group;
      group.anchor = capsa.anchor;
      for (RecordField& field : *fields) {
        group.keys.push_back(field.value.value);
        group.registers.push_back(RegisterEntry{std::move(field.value.nodes), std::move(field.name),
                                                std::move(field.value.value)});
      }
      // The reused field gets back the name the group took.
      if (bare != nullptr) fields->front().name = bare_name;
      groups.push_back(std::move(group));
    } else if (bare != nullptr) {
      // The one node the key read, as merging its sample would note it.
      groups[place].registers.front().nodes.sample.note(NodeRef{capsa.anchor, ordinal});
    } else {
      add_key_samples(groups[place].registers, *fields);
    }
    join(groups[place], capsa, i);
  }
  if (fused_count && !keeps_members) {
    std::vector<GroupCount> counts;
    counts.reserve(groups.size());
    for (KeyGroup& group : groups)
      counts.push_back(GroupCount{std::move(group.registers), group.sample, group.count, group.anchor});
    return group_count_capsae(std::move(counts));
  }
  std::vector<MemberList> members(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) members[g] = members_of(std::move(groups[g].rows));
  release();
  Context out;
  out.reserve(groups.size());
  if (fused_count) {
    // The group's own capsa but for its topic: the count, with the sample the
    // member list's would have had.
    for (std::size_t g = 0; g < groups.size(); ++g) {
      KeyGroup& group = groups[g];
      Capsa capsa = new_capsa(group.anchor, Value::integer(static_cast<std::int64_t>(
                                                 std::min<std::uint64_t>(group.count, INT64_MAX))));
      capsa.registers = registers_of_entries(std::move(group.registers), group.anchor);
      capsa.nodes = node_set_of_sample(group.sample);
      capsa.piped = std::move(members[g]);
      out.push_back(std::move(capsa));
    }
    return out;
  }
  for (std::size_t g = 0; g < groups.size(); ++g)
    out.push_back(capsa_of_group(
        CapsaGroup{std::move(groups[g].keys), std::move(groups[g].registers), std::move(members[g])}, *env.source));
  return out;
}

}  // namespace

Context group_command(std::span<const CommandArg> args, Context context, const StageEnv& env, bool fused_count,
                      bool keeps_members) {
  const auto members_of = [&](std::vector<std::size_t> rows) { return member_list_of_rows(context, rows); };
  return group_rows(
      args, context.size(), [&](std::size_t i) -> Capsa& { return context[i]; }, members_of,
      [&] { Context().swap(context); }, env, fused_count, keeps_members);
}

namespace {

// The capsa the walk would have made for end i, its topic taken from the
// ends, or read now for ends whose values are unread.
Capsa capsa_of_end(WalkEnds& ends, std::size_t i, const Adapter& source) {
  std::optional<Value> topic;
  if (ends.unread != nullptr) topic = viewed_projection(source, ends.nodes[i], *ends.unread);
  else if (ends.projected) topic = std::move(ends.topics[i]);
  return end_capsa(ends.nodes[i], std::move(topic), ends.ordinal);
}

// The groups of a walk's ends: each end read through one probe, the capsa the
// walk would have made for it (its topic lent and given back before the next
// end); a group keeps its members' nodes and values, not capsae.
Context group_ends(const Call& call, WalkEnds& ends, const StageEnv& env, bool fused_count, bool keeps_members) {
  Capsa probe;
  std::size_t lent = ends.nodes.size();
  const auto give_back = [&] {
    if (lent < ends.nodes.size() && ends.projected) ends.topics[lent] = std::move(*probe.topic);
    lent = ends.nodes.size();
  };
  const auto row_at = [&](std::size_t i) -> Capsa& {
    give_back();
    probe.anchor = ends.nodes[i];
    if (ends.projected) {
      probe.topic = std::move(ends.topics[i]);
      probe.nodes = node_set_of_node(ends.nodes[i], ends.ordinal);
    }
    lent = i;
    return probe;
  };
  const auto members_of = [&](std::vector<std::size_t> rows) {
    give_back();
    std::vector<NodeId> nodes;
    nodes.reserve(rows.size());
    std::vector<Value> topics;
    if (ends.projected) topics.reserve(rows.size());
    for (const std::size_t row : rows) {
      nodes.push_back(ends.nodes[row]);
      if (ends.projected) topics.push_back(std::move(ends.topics[row]));
    }
    return MemberList::of_nodes(std::move(nodes), std::move(topics), ends.ordinal);
  };
  const auto release = [&] {
    std::vector<NodeId>().swap(ends.nodes);
    std::vector<Value>().swap(ends.topics);
  };
  return group_rows(call.args, ends.nodes.size(), row_at, members_of, release, env, fused_count, keeps_members);
}

}  // namespace

Context group_count_over_ends(const Call& call, WalkEnds ends, const StageEnv& env) {
  return group_ends(call, ends, env, true, false);
}

Context group_counted_members_over_ends(const Call& call, WalkEnds ends, const StageEnv& env) {
  return group_ends(call, ends, env, true, true);
}

Context group_over_ends(const Call& call, WalkEnds ends, const StageEnv& env) {
  return group_ends(call, ends, env, false, false);
}

void push_group_counts(Context& context, const Push& push) {
  const std::optional<std::string>& name = std::get<ExprPushStage>(push.node).name;
  const std::uint32_t command = current_stage_ordinal();
  for (Capsa& capsa : context)
    capsa.registers.push_back(Register{capsa.nodes, name, *capsa.topic, capsa.anchor, command});
}

namespace {

std::strong_ordering compare_sort_key_lists(std::span<const SortKey> a, std::span<const SortKey> b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i)
    if (const std::strong_ordering order = compare_sort_keys(a[i], b[i]); order != 0) return order;
  return std::strong_ordering::equal;
}

// The rows sorted stably by `before(a, b)` over their keys, each made a sort
// key once (the value order compares exactly those), not twice per
// comparison; a row's keys are `keys[at[i], at[i + 1])`, with whether any is Null.
struct RowSortKeys {
  std::vector<SortKey> keys;
  std::vector<std::size_t> at;
  std::vector<std::uint8_t> null;

  std::span<const SortKey> of(std::size_t row) const { return std::span<const SortKey>(keys).subspan(at[row], at[row + 1] - at[row]); }
};

template <class Row, class Before>
void sort_keyed_rows(std::vector<Row>& rows, const UnitResolver& units, Before before) {
  RowSortKeys keys;
  keys.at.reserve(rows.size() + 1);
  keys.null.reserve(rows.size());
  keys.keys.reserve(rows.empty() ? 0 : rows.size() * rows.front().keys.size());
  for (const Row& row : rows) {
    keys.at.push_back(keys.keys.size());
    keys.null.push_back(holds_null(row.keys) ? 1 : 0);
    for (const Value& key : row.keys) keys.keys.push_back(value_sort_key(key, units));
  }
  keys.at.push_back(keys.keys.size());
  std::vector<std::size_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return before(keys, a, b); });
  move_into_order(rows, std::move(order));
}

// The rows a keyed command other than "group" leaves, in its order.
template <class Row>
void order_keyed_rows(const Call& call, const CommandArg* count, std::vector<Row>& rows, const UnitResolver& units) {
  const auto ascending = [](const RowSortKeys& keys, std::size_t a, std::size_t b) {
    return compare_sort_key_lists(keys.of(a), keys.of(b)) < 0;
  };
  if (call.name == "sort_by") {
    // Ascending key lists, a list holding Null after every list without one.
    sort_keyed_rows(rows, units, [&](const RowSortKeys& keys, std::size_t a, std::size_t b) {
      if (keys.null[a] != keys.null[b]) return keys.null[b] != 0;
      return ascending(keys, a, b);
    });
  } else if (call.name == "unique_by") {
    dedup_rows(rows, units);
  } else if (call.name == "min_by" || call.name == "max_by") {
    drop_null_rows(rows);
    if (!rows.empty()) {
      const std::strong_ordering wanted =
          call.name == "min_by" ? std::strong_ordering::less : std::strong_ordering::greater;
      const std::vector<Value> best =
          extreme_row_key(std::span<const Row>(rows).subspan(1), rows.front().keys, wanted, units);
      keep_tied(rows, units, best);
    }
  } else if (call.name == "top" || call.name == "bottom") {
    drop_null_rows(rows);
    if (call.name == "top")
      sort_keyed_rows(rows, units, [&](const RowSortKeys& keys, std::size_t a, std::size_t b) { return ascending(keys, b, a); });
    else sort_keyed_rows(rows, units, ascending);
    const std::optional<IndexStretch> stretch = index_range_bounds(count, rows.size(), false);
    if (!stretch) {
      rows.clear();
    } else {
      rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(stretch->end), rows.end());
      rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(stretch->begin));
    }
  }
}

std::span<const CommandArg> key_arguments(const Call& call, const CommandArg* count) {
  return count != nullptr ? std::span<const CommandArg>(call.args).subspan(1) : std::span<const CommandArg>(call.args);
}

// A held member's keys and its position in the list.
struct MemberKeys {
  std::vector<Value> keys;
  std::size_t at = 0;
};

}  // namespace

Context keyed_commands(const Call& call, Context context, const StageEnv& env, bool fused_count, bool keeps_members) {
  if (call.name == "group") return group_command(call.args, std::move(context), env, fused_count, keeps_members);
  const CommandArg* count = count_argument(call);
  std::vector<KeyRow> rows = capsa_key_values(*env.source, key_arguments(call, count), env, std::move(context));
  order_keyed_rows(call, count, rows, literal_parser(*env.source));
  return capsae_of_rows(std::move(rows));
}

MemberList keyed_members(const Call& call, const MemberList& members, const StageEnv& env) {
  const CommandArg* count = count_argument(call);
  const std::span<const CommandArg> key_args = key_arguments(call, count);
  const std::size_t key_count = key_argument_count(key_args);
  std::vector<MemberKeys> rows;
  rows.reserve(members.size());
  members.visit([&](std::size_t i, const Capsa& member) {
    rows.push_back(MemberKeys{capsa_keys(*env.source, key_args, env, member, i, key_count), i});
  });
  order_keyed_rows(call, count, rows, literal_parser(*env.source));
  const std::span<const NodeId> nodes = members.nodes();
  const std::span<const Value> topics = members.topics();
  std::vector<NodeId> kept_nodes;
  kept_nodes.reserve(rows.size());
  std::vector<Value> kept_topics;
  if (!topics.empty()) kept_topics.reserve(rows.size());
  for (const MemberKeys& row : rows) {
    kept_nodes.push_back(nodes[row.at]);
    if (!topics.empty()) kept_topics.push_back(topics[row.at]);
  }
  return MemberList::of_nodes(std::move(kept_nodes), std::move(kept_topics), members.command());
}

namespace {

// The order of "sort_by" over ends, made total by position: an end with a
// Null key after every end without one, then the keys in turn, then position.
bool end_precedes(bool null_a, const SortKey* a, std::size_t at_a, bool null_b, const SortKey* b, std::size_t at_b,
                  std::size_t key_count) {
  if (null_a != null_b) return null_b;
  for (std::size_t k = 0; k < key_count; ++k) {
    const std::strong_ordering order = compare_sort_keys(a[k], b[k]);
    if (order != 0) return order < 0;
  }
  return at_a < at_b;
}

// A window this near either end of the order is kept while the keys are
// read, so no end's keys are held past their turn.
constexpr std::size_t held_window = 64;

}  // namespace

Context sorted_window_over_ends(const Call& call, const StepFilter* window, WalkEnds ends, const StageEnv& env) {
  const Adapter& source = *env.source;
  const std::size_t count = ends.nodes.size();
  std::size_t key_count = 0;
  for (const CommandArg& arg : call.args) {
    if (std::holds_alternative<ExpressionArg>(arg.node)) ++key_count;
  }
  const literal_parser units(*env.source);
  // Literals and bare paths ("::", "::price") read the end's node alone, as
  // their direct reading does, so no scope is made and no value is read but
  // the keys and the kept ends'.
  std::vector<const Value*> literals;  // per key: its literal, or null for a bare path's
  std::vector<const Branch*> bare;     // per key: a bare path's branch
  bool direct = read_fast_paths();
  for (const CommandArg& arg : call.args) {
    const auto* expression = std::get_if<ExpressionArg>(&arg.node);
    if (expression == nullptr || !direct) continue;
    const auto* literal = std::get_if<ExprLiteral>(&expression->expr.node);
    literals.push_back(literal != nullptr ? &literal->value : nullptr);
    bare.push_back(literal != nullptr ? nullptr : bare_node_branch(expression->expr));
    direct = literal != nullptr || bare.back() != nullptr;
  }
  if (!direct) read_end_topics(ends, source);
  // End i's keys into `out`, each evaluated as in the scope the end's capsa
  // would give it, then keyed once; whether one of them is Null.
  Capsa probe;
  const auto read_keys = [&](std::size_t i, SortKey* out) {
    bool null = false;
    std::size_t k = 0;
    if (direct) {
      for (; k < key_count; ++k) {
        Value key;
        if (literals[k] != nullptr) {
          key = *literals[k];
        } else {
          note_sample_node(ends.nodes[i]);
          key = bare[k]->projection ? viewed_projection(source, ends.nodes[i], *bare[k]->projection)
                                    : Value::boolean(true);
        }
        null = null || key.is_null();
        out[k] = value_sort_key(key, units);
      }
      return null;
    }
    probe.anchor = ends.nodes[i];
    if (ends.projected) {
      probe.topic = std::move(ends.topics[i]);
      probe.nodes = node_set_of_node(ends.nodes[i], ends.ordinal);
    }
    {
      const OperandScope scope = capsa_scope(probe, static_cast<std::int64_t>(i) + 1, env);
      const EvalEnv eval = capsa_eval_env(probe, scope, env);
      for (const CommandArg& arg : call.args) {
        if (const auto* expression = std::get_if<ExpressionArg>(&arg.node)) {
          const Value key = eval_operand_first(source, probe.anchor, expression->expr, eval);
          null = null || key.is_null();
          out[k++] = value_sort_key(key, units);
        }
      }
    }
    if (ends.projected) ends.topics[i] = std::move(*probe.topic);
    return null;
  };

  const PositionWindow kept = window != nullptr ? position_window(count, *window) : PositionWindow{0, count};
  std::vector<std::size_t> chosen;  // the window's ends, in order
  if (kept.begin < kept.end && (kept.end <= held_window || count - kept.begin <= held_window)) {
    // The window's ends are the first (or the last) few in order: held in a
    // heap whose top is the end to give up first while the keys come.
    struct Held {
      std::size_t at = 0;
      bool null = false;
      std::vector<SortKey> keys;
    };
    const bool front = kept.end <= held_window;
    const std::size_t room = front ? kept.end : count - kept.begin;
    const auto before = [&](const Held& a, const Held& b) {
      return end_precedes(a.null, a.keys.data(), a.at, b.null, b.keys.data(), b.at, key_count);
    };
    const auto gives_up_later = [&](const Held& a, const Held& b) { return front ? before(a, b) : before(b, a); };
    std::vector<Held> held;
    held.reserve(room);
    Held next;
    next.keys.resize(key_count);
    for (std::size_t i = 0; i < count; ++i) {
      next.at = i;
      next.null = read_keys(i, next.keys.data());
      if (held.size() < room) {
        held.push_back(std::move(next));
        std::push_heap(held.begin(), held.end(), gives_up_later);
        next = Held{};
        next.keys.resize(key_count);
      } else if (gives_up_later(next, held.front())) {
        std::pop_heap(held.begin(), held.end(), gives_up_later);
        std::swap(held.back(), next);
        std::push_heap(held.begin(), held.end(), gives_up_later);
      }
    }
    std::sort(held.begin(), held.end(), before);
    // Held end j stands at position j, or at the back at kept.begin + j.
    const std::size_t first = front ? kept.begin : 0;
    for (std::size_t j = first; j < first + (kept.end - kept.begin); ++j) chosen.push_back(held[j].at);
  } else if (kept.begin < kept.end) {
    // The keys of end i are keys[i * key_count, (i + 1) * key_count); the
    // window is found by selection instead of a sort of every end.
    std::vector<SortKey> keys(count * key_count);
    std::vector<std::uint8_t> null_keys(count, 0);
    for (std::size_t i = 0; i < count; ++i) null_keys[i] = read_keys(i, keys.data() + i * key_count) ? 1 : 0;
    const auto precedes = [&](std::size_t a, std::size_t b) {
      return end_precedes(null_keys[a] != 0, keys.data() + a * key_count, a, null_keys[b] != 0,
                          keys.data() + b * key_count, b, key_count);
    };
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    sort_window(order.begin(), order.end(), kept.begin, kept.end, precedes);
    chosen.assign(order.begin() + static_cast<std::ptrdiff_t>(kept.begin),
                  order.begin() + static_cast<std::ptrdiff_t>(kept.end));
  } else {
    // An empty window still reads every key, as the general road does.
    std::vector<SortKey> keys(key_count);
    for (std::size_t i = 0; i < count; ++i) read_keys(i, keys.data());
  }
  Context context;
  context.reserve(chosen.size());
  for (const std::size_t at : chosen) context.push_back(capsa_of_end(ends, at, source));
  return context;
}

}  // namespace nilvo
