/*
 * Fills each table's row store from the model's readers and answers lookups by key, by column
 * value and by listing place. A lookup that the store cannot answer goes to `keyed_read`, which
 * fetches just the wanted values; if that is not possible or fails, `ensure_table_rows` reads the
 * whole table and `absorb_table_rows` merges it with what is stored. A non-null `row_list` marks a
 * table as loaded, and from then on the store alone answers. Rows are only appended, so a
 * position, and a node id built from it, keeps naming the same row.
 */
#include "nilvo-relational/src/rows/rows.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <string>
#include <utility>

namespace nilvo {

namespace {

std::string key_text_of(const TableRecord& table, const FetchedRow& row) {
  if (table.key_column) return display_text(row.cells[static_cast<std::size_t>(*table.key_column)]);
  return row.rowid ? std::to_string(*row.rowid) : std::string("0");
}

// Every stored row carries one cell per column.
void fit_cells(const TableRecord& table, FetchedRow& row) { row.cells.resize(table.columns.size()); }

// Stores the row at the next free position; none when the table is full (the
// failure is recorded once per read through `overflowed`).
std::optional<RowPosition> store_row(RelationalModel& model, TableRecord& table, FetchedRow row, std::string key,
                                     bool& overflowed) {
  TableRows& state = table.state;
  // With a limit of 5 the rows take positions 0 to 4 and the sixth is refused; rows stored by
  // earlier keyed reads count too.
  if (state.rows.size() >= model.row_limit) {
    if (!overflowed) {
      record_source_error("loading table '" + table.name + "': more than " + std::to_string(model.row_limit) +
                          " rows");
      overflowed = true;
    }
    return std::nullopt;
  }
  const auto position = static_cast<RowPosition>(state.rows.size());
  // The index takes its copy before the next line moves `key` away. For a repeated key the latest
  // row replaces the earlier one in the index, while both stay in `rows`.
  state.key_index.insert_or_assign(key, position);
  state.rows.push_back(std::make_shared<const RowRecord>(RowRecord{row.rowid, std::move(key), std::move(row.cells)}));
  return position;
}

// Answers a call made while the table is being read. It is not null, since a null list means not
// loaded, and it is not stored as the table's listing.
const RowList& empty_list() {
  static const RowList empty = std::make_shared<const std::vector<RowPosition>>();
  return empty;
}

// Marks the table's reader call for its duration, so that a call coming back in
// answers from the store.
class ReadingMark {
 public:
  explicit ReadingMark(TableRows& state) : state_(state) { state_.reading = true; }
  // Runs also when the reader throws, so a failed read cannot leave the table marked as being
  // read.
  ~ReadingMark() { state_.reading = false; }
  ReadingMark(const ReadingMark&) = delete;
  ReadingMark& operator=(const ReadingMark&) = delete;

 private:
  TableRows& state_;
};

}  // namespace

bool table_fully_loaded(const RelationalModel& model, std::size_t table) {
  return table < model.tables.size() && model.tables[table].state.row_list != nullptr;
}

bool needs_pushdown(const RelationalModel& model, std::size_t table) {
  return model.filtered_reader && table < model.tables.size() && !model.tables[table].state.keyed_off &&
         !model.tables[table].state.row_list;
}

void absorb_table_rows(RelationalModel& model, std::size_t table, std::vector<FetchedRow> fetched) {
  TableRecord& record = model.tables[table];
  TableRows& state = record.state;
  const std::size_t before = state.rows.size();
  auto listing = std::make_shared<std::vector<RowPosition>>();
  listing->reserve(fetched.size());
  bool overflowed = false;
  for (FetchedRow& row : fetched) {
    fit_cells(record, row);
    std::string key = key_text_of(record, row);
    // Only rows stored before this read count as already there: rows of one read
    // are all kept, also when their keys repeat.
    if (before != 0) {
      const auto found = state.key_index.find(key);
      // With 3 rows stored before, a known key at position 1 is listed again as 1. Two new rows
      // that share a key are both stored, at 3 and 4, because 3 is not below `before`.
      if (found != state.key_index.end() && found->second < before) {
        listing->push_back(found->second);
        continue;
      }
    }
    if (std::optional<RowPosition> stored = store_row(model, record, std::move(row), std::move(key), overflowed)) {
      listing->push_back(*stored);
    }
  }
  // From here the table counts as loaded. The partial column indexes left by keyed reads must go,
  // because `rows_with_value` takes an existing index as complete.
  state.row_list = std::move(listing);
  state.column_index.clear();
  state.fetched_keys.clear();
  state.listed_places.clear();
  state.places_built = false;
}

RowList ensure_table_rows(RelationalModel& model, std::size_t table) {
  TableRecord& record = model.tables[table];
  if (record.state.row_list) return record.state.row_list;
  if (record.state.reading) return empty_list();
  // One row past the limit is enough to know the table overflows; no more
  // rows are asked for than the byte budget could hold at their least, plus
  // one, so the database's own work stops near the budget too.
  const std::uint64_t least_row = ReadBound::row_bytes + ReadBound::cell_bytes * record.columns.size();
  const std::uint64_t by_bytes = model.read_byte_limit / least_row + 1;
  // The test keeps the extra row from pushing the bound past `all_rows`.
  const std::uint64_t by_rows = model.row_limit < all_rows ? model.row_limit + 1 : all_rows;
  ReadBound bound{.rows = std::min(by_rows, by_bytes), .bytes = OutputTally(model.read_byte_limit)};
  RowsOrError rows = [&] {
    ReadingMark mark(record.state);
    return model.row_reader(table, record, bound);
  }();
  if (!rows) {
    record_source_error("loading table '" + record.name + "': " + rows.error());
    // A failed read is absorbed as an empty one, so the table still gets a listing and later calls
    // neither read again nor record the error twice.
    rows = std::vector<FetchedRow>{};
  } else if (bound.bytes_passed) {
    record_source_error("loading table '" + record.name + "': " + read_bytes_refusal(bound.bytes.limit()));
  }
  absorb_table_rows(model, table, std::move(*rows));
  return record.state.row_list;
}

// Returns true when the store can now answer for the wanted values, even if the answer is that no
// row matches. False means the caller must go by the listing, since the keyed way was closed or
// failed and the full read was tried instead.
bool keyed_read(RelationalModel& model, std::size_t table, std::uint64_t column, std::span<const Value> values) {
  TableRecord& record = model.tables[table];
  if (!needs_pushdown(model, table) || record.state.reading) {
    ensure_table_rows(model, table);
    return false;
  }
  const bool by_column = column != KEY_COLUMN;
  if (by_column && column >= record.columns.size()) return true;  // no such column: nothing can match

  std::vector<std::string> texts;
  std::vector<Value> wanted;
  {
    // The views point into `all`, which is complete before the loop and does not change; views
    // into the growing `texts` could dangle when it reallocates.
    std::unordered_set<std::string_view, KeyedTextHash, std::equal_to<>> seen;
    std::vector<std::string> all;
    all.reserve(values.size());
    for (const Value& value : values) all.push_back(value.is_null() ? std::string() : display_text(value));
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (values[i].is_null()) continue;
      const std::string& text = all[i];
      if (record.state.fetched_keys.contains(FetchedKey{column, text})) continue;
      // A stored row settles a key lookup, but for another column it proves nothing, since more
      // rows may hold the same value.
      if (!by_column && record.state.key_index.contains(text)) continue;
      if (!seen.insert(text).second) continue;
      texts.push_back(text);
      wanted.push_back(values[i]);
    }
  }
  if (wanted.empty()) return true;

  bool failed = false;
  for (std::size_t start = 0; start < wanted.size() && !failed; start += keyed_read_batch) {
    const std::size_t end = std::min(wanted.size(), start + keyed_read_batch);
    if (++record.state.keyed_reads > keyed_read_budget) {
      failed = true;
      break;
    }
    RowsOrError rows = [&] {
      ReadingMark mark(record.state);
      return model.filtered_reader(table, record, by_column, column,
                                   std::span<const Value>(wanted).subspan(start, end - start));
    }();
    if (!rows) {
      failed = true;
      break;
    }
    TableRows& state = record.state;
    ValueIndex found;
    bool overflowed = false;
    for (FetchedRow& row : *rows) {
      fit_cells(record, row);
      std::string key = key_text_of(record, row);
      std::optional<RowPosition> position;
      if (const auto known = state.key_index.find(key); known != state.key_index.end()) {
        position = known->second;
      } else {
        position = store_row(model, record, std::move(row), std::move(key), overflowed);
      }
      if (!position || !by_column) continue;
      // Read from the store, because the cells of a new `row` have been moved away by now.
      const Value& cell = state.rows[*position]->cells[static_cast<std::size_t>(column)];
      if (!cell.is_null()) found[display_text(cell)].push_back(*position);
    }
    // Each asked value is marked as fetched even if no row came back, so a miss is not asked for
    // again; its index entry is replaced or erased, not added to.
    for (std::size_t i = start; i < end; ++i) {
      if (by_column) {
        ValueIndex& index = state.column_index[column];
        if (auto hit = found.find(texts[i]); hit != found.end()) {
          index.insert_or_assign(texts[i], std::move(hit->second));
        } else {
          index.erase(texts[i]);
        }
      }
      state.fetched_keys.insert(FetchedKey{column, texts[i]});
    }
  }
  if (!failed) return true;
  // Keyed reads stop for this table. Rows from earlier batches stay in the store, and the full
  // read finds them again by key.
  record.state.keyed_off = true;
  ensure_table_rows(model, table);
  return false;
}

std::vector<RowPosition> rows_with_value(RelationalModel& model, std::size_t table, std::uint64_t column,
                                         const Value& value) {
  if (table >= model.tables.size() || column >= model.tables[table].columns.size() || value.is_null()) return {};
  const std::string text = display_text(value);
  if (!table_fully_loaded(model, table) && keyed_read(model, table, column, std::span<const Value>(&value, 1))) {
    const TableRows& state = model.tables[table].state;
    const auto index = state.column_index.find(column);
    if (index == state.column_index.end()) return {};
    const auto hit = index->second.find(text);
    return hit == index->second.end() ? std::vector<RowPosition>{} : hit->second;
  }
  const RowList listing = ensure_table_rows(model, table);
  TableRows& state = model.tables[table].state;
  // After a full read the first lookup on a column indexes the listed rows, and later ones reuse
  // that index. Nulls are left out, so a Null cell never matches.
  auto [index, fresh] = state.column_index.try_emplace(column);
  if (fresh) {
    for (RowPosition position : *listing) {
      const Value& cell = state.rows[position]->cells[static_cast<std::size_t>(column)];
      if (!cell.is_null()) index->second[display_text(cell)].push_back(position);
    }
  }
  const auto hit = index->second.find(text);
  return hit == index->second.end() ? std::vector<RowPosition>{} : hit->second;
}

std::optional<RowPosition> row_by_key(RelationalModel& model, std::size_t table, std::string_view key,
                                      const Value& value) {
  if (table >= model.tables.size()) return std::nullopt;
  {
    const TableRows& state = model.tables[table].state;
    if (const auto hit = state.key_index.find(key); hit != state.key_index.end()) return hit->second;
    if (state.row_list) return std::nullopt;
  }
  if (value.is_null()) return std::nullopt;
  // The result can be ignored: whether one value or the whole table was read, the key index now
  // holds what was stored.
  keyed_read(model, table, KEY_COLUMN, std::span<const Value>(&value, 1));
  const TableRows& state = model.tables[table].state;
  if (const auto hit = state.key_index.find(key); hit != state.key_index.end()) return hit->second;
  return std::nullopt;
}

std::optional<RelationalNodeId> find_row_by_key(RelationalModel& model, std::string_view table_name,
                                                std::string_view column_name, const Value& value) {
  const std::optional<std::size_t> table = model.find_table(table_name);
  if (!table || value.is_null()) return std::nullopt;
  if (!column_name.empty()) {
    const std::optional<std::uint64_t> column = model.tables[*table].find_column(column_name);
    if (!column) return std::nullopt;
    const std::vector<RowPosition> hits = rows_with_value(model, *table, *column, value);
    if (hits.empty()) return std::nullopt;
    return row_node_id(*table, hits.front());
  }
  const std::optional<RowPosition> position = row_by_key(model, *table, display_text(value), value);
  if (!position) return std::nullopt;
  return row_node_id(*table, *position);
}

std::optional<Value> row_key_value(const RelationalModel& model, std::size_t table, const RowRecord& row,
                                   std::string_view column_name) {
  const TableRecord& record = model.tables[table];
  auto cell = [&](std::uint64_t column) {
    return column < row.cells.size() ? row.cells[static_cast<std::size_t>(column)] : Value();
  };
  if (!column_name.empty()) {
    const std::optional<std::uint64_t> column = record.find_column(column_name);
    // None means only that the named column does not exist; a row with neither key column nor
    // rowid gives a Null value instead.
    if (!column) return std::nullopt;
    return cell(*column);
  }
  if (record.key_column) return cell(*record.key_column);
  if (row.rowid) return Value::integer(*row.rowid);
  return Value();
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> listed_place(RelationalModel& model, std::size_t table,
                                                                    RowPosition position) {
  TableRows& state = model.tables[table].state;
  if (!state.row_list) return std::nullopt;
  if (!state.places_built) {
    const std::vector<RowPosition>& listing = *state.row_list;
    state.listed_places.reserve(listing.size());
    for (std::size_t i = 0; i < listing.size(); ++i) {
      const auto place = static_cast<std::uint32_t>(i);
      auto [entry, fresh] = state.listed_places.try_emplace(listing[i], place, place);
      // A listing of 4, 7, 4 gives position 4 the places 0 and 2, and position 7 the places 1 and
      // 1. A position repeats when rows of one full read share a key that was stored before.
      if (!fresh) entry->second.second = place;
    }
    state.places_built = true;
  }
  const auto hit = state.listed_places.find(position);
  if (hit == state.listed_places.end()) return std::nullopt;
  return hit->second;
}

}  // namespace nilvo
