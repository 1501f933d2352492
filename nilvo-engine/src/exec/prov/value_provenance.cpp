#include "nilvo-engine/src/exec/prov/provenance.hpp"

#include "nilvo-engine/src/exec/capsa/capsa.hpp"

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// Whether two records tell of one origin: the same source and the same dpid,
// or path where a record has no dpid; compared as texts alone.
bool same_origin(const OriginRecord& a, const OriginRecord& b) {
  if (a.source != b.source) return false;
  const std::optional<std::string>& a_at = a.dpid ? a.dpid : a.path;
  const std::optional<std::string>& b_at = b.dpid ? b.dpid : b.path;
  return a_at == b_at;
}

bool later_instant(const Instant& a, const Instant& b) {
  return a.seconds > b.seconds || (a.seconds == b.seconds && a.nanos > b.nanos);
}

// A record merged into the one kept for its origin keeps the earlier texts
// and takes the later instant; the accumulator is searched from its start (a
// sample holds at most 8 nodes, each with a few records).
void accumulate(std::vector<OriginRecord>& kept, OriginRecord record) {
  for (OriginRecord& held : kept) {
    if (!same_origin(held, record)) continue;
    if (record.instant && (!held.instant || later_instant(*record.instant, *held.instant))) {
      held.instant = record.instant;
      held.instant_from = record.instant_from;
    }
    return;
  }
  kept.push_back(std::move(record));
}

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - a;
  return b > room ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

Value text_or_null(const std::optional<std::string>& text) { return text ? Value::text(*text) : Value(); }

}  // namespace

std::optional<Value> collect_provenance(const Adapter& source, const NodeSample& sample, std::string_view key) {
  const std::span<const NodeRef> refs = sample.refs();
  // The sample and its ordinals alone answer these; no source is asked.
  if (key == "origin") return refs.empty() ? Value() : Value::integer(std::bit_cast<std::int64_t>(refs.front().node));
  if (key == "%origin") return refs.empty() ? Value() : make_step_record(refs.front().node, refs.front().ordinal);
  if (key == "@origin") return origin_step_records(sample);
  static constexpr std::string_view origin_keys[] = {"provenance", "%provenance", "@provenance", "source",
                                                     "path",       "dpid",        "instant",     "elided"};
  bool known = false;
  for (std::string_view k : origin_keys) known = known || k == key;
  if (!known) return std::nullopt;

  std::uint32_t elided = sample.further();
  std::vector<OriginRecord> kept;
  for (const NodeRef& ref : refs) {
    OriginList origins = node_origins(source, ref.node);
    elided = saturating_add(elided, origins.elided);
    for (OriginRecord& record : origins.records) accumulate(kept, std::move(record));
  }

  if (key == "elided") return Value::integer(elided);
  if (key == "provenance") return text_or_null(origin_list_text(kept, elided));
  if (key == "@provenance") return collect_source_records(kept);
  const OriginRecord first = first_origin(kept);
  if (key == "source") return text_or_null(first.source);
  if (key == "path") return text_or_null(first.path);
  if (key == "dpid") return text_or_null(first.dpid);
  const OriginRecord* latest = latest_origin_record(kept);
  if (key == "instant") return latest ? Value::instant(*latest->instant) : Value();
  // "%provenance": the first record's texts with the latest instant.
  OriginRecord shown = first;
  shown.instant = latest ? latest->instant : std::nullopt;
  shown.instant_from = latest ? latest->instant_from : std::uint8_t{255};
  return make_source_record(shown);
}

}  // namespace nilvo
