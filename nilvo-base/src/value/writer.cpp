/*
 * Turns a value or a table into text appended to a caller's string, working through a list of
 * small tasks instead of recursing. Writing one value either appends its text at once, as scalars
 * do, or queues brackets, separators, names and children in reading order. That queue is then
 * moved onto a stack, and a loop pops tasks until none are left. Queued tasks hold pointers and
 * views, not copies, so what they refer to must stay alive until the loop ends. A value must not
 * both append and queue, because queued text comes out later than appended text.
 */
#include "nilvo-base/src/value/writer.hpp"

#include "nilvo-base/src/value/value.hpp"

#include <charconv>
#include <cmath>
#include <deque>
#include <string_view>
#include <vector>

namespace nilvo {

namespace {

// One pending step: Write uses mode and value, the other operations use text. Both value and text
// are borrowed, pointing at string literals, at the value being written or at an entry of
// temporaries_.
struct Task {
  enum class Op : std::uint8_t { Write, Emit, FieldName, JsonName } op;
  WriteMode mode = WriteMode::Display;
  const Value* value = nullptr;
  std::string_view text;
};

// The longest 64-bit integer, -9223372036854775808, takes 20 characters, so the buffer is large
// enough for to_chars to succeed. to_chars adds no terminating zero, hence the append up to r.ptr.
void append_integer(std::int64_t n, std::string& out) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

// True for two or more records whose field names agree in the same order, with at least one field.
// Order matters because the table form writes the names once and the values by position: records
// with fields a, b and b, a do not qualify. The size test comes first, so front() is not reached
// on an empty list.
bool is_record_table(const List& items) {
  if (items.size() < 2) return false;
  if (!items.front().is(ValueTag::Record) || items.front().as_record().empty()) return false;
  const Fields& first = items.front().as_record();
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (!items[i].is(ValueTag::Record)) return false;
    const Fields& f = items[i].as_record();
    if (f.size() != first.size()) return false;
    for (std::size_t k = 0; k < f.size(); ++k) {
      if (f[k].name != first[k].name) return false;
    }
  }
  return true;
}

// A scalar's display form: what every mode shows of a value that holds no others.
void append_scalar_display(const Value& v, std::string& out) {
  switch (v.tag()) {
    case ValueTag::Null:
      break;
    case ValueTag::Boolean:
      out += v.as_bool() ? "true" : "false";
      break;
    case ValueTag::Integer:
      append_integer(v.as_int(), out);
      break;
    case ValueTag::Float:
      append_number_text(v.as_float(), out);
      break;
    case ValueTag::Text:
      out += v.as_text();
      break;
    case ValueTag::Instant:
      out += format_instant(v.as_instant());
      break;
    case ValueTag::Duration:
      out += format_iso_duration(v.as_duration());
      break;
    case ValueTag::Period:
      out += format_period(v.as_period());
      break;
    case ValueTag::Quantity: {
      const Quantity& q = v.as_quantity();
      // The number and unit as written take precedence over magnitude and unit, so the two pairs
      // are not mixed.
      if (q.written) {
        append_number_text(q.written->number, out);
        out += ' ';
        out += q.written->unit;
      } else {
        append_number_text(q.magnitude, out);
        out += ' ';
        out += q.unit;
      }
      break;
    }
    case ValueTag::LibraryValue:
      if (v.as_library()) out += v.as_library()->text();
      break;
    // Lists, records and tables add nothing here; callers have to route them elsewhere first.
    default:
      break;
  }
}

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void run(const Value& root, WriteMode mode) {
    stack_.push_back(Task{Task::Op::Write, mode, &root, {}});
    drain();
  }

  // A TableData is not a Value, so no Write task can carry it. The table is queued directly, and
  // flush(), which write() would otherwise call, has to run here before drain().
  void run_table(const TableData& table) {
    literal_mode_ = WriteMode::Literal;
    write_table_literal(table);
    flush();
    drain();
  }

 private:
  void drain() {
    while (!stack_.empty()) {
      // The task is copied before it is popped because write() pushes onto stack_, which may
      // reallocate and would leave a reference dangling.
      Task t = stack_.back();
      stack_.pop_back();
      switch (t.op) {
        case Task::Op::Emit:
          out_.append(t.text);
          break;
        case Task::Op::FieldName:
          out_ += field_name_literal(t.text);
          break;
        case Task::Op::JsonName:
          append_json_member_name(t.text, out_);
          break;
        case Task::Op::Write:
          write(*t.value, t.mode);
          break;
      }
    }
  }

  // Tasks of one value are gathered in order, then pushed reversed.
  void emit(std::string_view s) { pending_.push_back(Task{Task::Op::Emit, WriteMode::Display, nullptr, s}); }
  void child(const Value& v, WriteMode m) { pending_.push_back(Task{Task::Op::Write, m, &v, {}}); }
  void name(std::string_view n, bool json) {
    pending_.push_back(Task{json ? Task::Op::JsonName : Task::Op::FieldName, WriteMode::Display, nullptr, n});
  }
  // Reversing puts the first queued task on top. For the list 1, 2 the queue is Write 1, ", ",
  // Write 2, and the stack then pops them in that order. Since the batch lands above older tasks,
  // a nested child is finished before its parent's next separator appears. Clearing pending_ keeps
  // one value's tasks out of the next batch.
  void flush() {
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) stack_.push_back(*it);
    pending_.clear();
  }

  void write(const Value& v, WriteMode mode) {
    switch (mode) {
      case WriteMode::Display:
        write_display(v);
        break;
      case WriteMode::Literal:
      case WriteMode::QueryLiteral:
        // Set from the task's own mode, so children queued by write_literal inherit it and
        // QueryLiteral reaches floats at any depth.
        literal_mode_ = mode;
        write_literal(v);
        break;
      case WriteMode::Json:
        write_json(v);
        break;
    }
    flush();
  }

  void write_scalar_display(const Value& v) { append_scalar_display(v, out_); }

  void write_display(const Value& v) {
    switch (v.tag()) {
      // Nested lists run together without brackets: a list holding the list 1, 2 and then 3 shows
      // as "1, 2, 3". A Null item shows as nothing between its separators.
      case ValueTag::List: {
        const List& items = v.as_list();
        for (std::size_t i = 0; i < items.size(); ++i) {
          if (i > 0) emit(", ");
          child(items[i], WriteMode::Display);
        }
        break;
      }
      case ValueTag::Record:
      case ValueTag::Table:
        // Records and tables have no display form of their own, so from here down the literal form
        // applies, and texts inside them go through text_literal.
        literal_mode_ = WriteMode::Literal;
        write_literal(v);
        break;
      default:
        write_scalar_display(v);
        break;
    }
  }

  void write_table_literal(const TableData& table) {
    emit("#(");
    // Tracks whether a separator is due, since the header is optional and the first row may open
    // the table. Without a header, rows 1, 2 and 3, 4 give "#(%(1; 2); %(3; 4))".
    bool first_line = true;
    if (table.header) {
      emit("@(");
      for (std::size_t i = 0; i < table.header->size(); ++i) {
        if (i > 0) emit("; ");
        name((*table.header)[i], false);
      }
      emit(")");
      first_line = false;
    }
    for (const auto& row : table.rows) {
      if (!first_line) emit("; ");
      first_line = false;
      emit("%(");
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) emit("; ");
        child(row[i], literal_mode_);
      }
      emit(")");
    }
    emit(")");
  }

  void write_literal(const Value& v) {
    switch (v.tag()) {
      case ValueTag::Null:
        out_ += "null";
        break;
      case ValueTag::Text:
        out_ += text_literal(v.as_text());
        break;
      case ValueTag::Record: {
        emit("%(");
        const Fields& fields = v.as_record();
        for (std::size_t i = 0; i < fields.size(); ++i) {
          if (i > 0) emit("; ");
          name(fields[i].name, false);
          emit(" = ");
          child(fields[i].value, literal_mode_);
        }
        emit(")");
        break;
      }
      case ValueTag::List: {
        const List& items = v.as_list();
        // Matching records share one list of names, and each row then holds bare values, as in
        // "%(1; 2)". A single record, or records whose names differ, take the plain list form
        // below, where names are repeated per record.
        if (is_record_table(items)) {
          emit("@%(@(");
          const Fields& first = items.front().as_record();
          for (std::size_t i = 0; i < first.size(); ++i) {
            if (i > 0) emit("; ");
            name(first[i].name, false);
          }
          emit(")");
          for (const Value& item : items) {
            emit("; %(");
            const Fields& f = item.as_record();
            for (std::size_t i = 0; i < f.size(); ++i) {
              if (i > 0) emit("; ");
              child(f[i].value, literal_mode_);
            }
            emit(")");
          }
          emit(")");
        } else {
          emit("@(");
          for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) emit("; ");
            child(items[i], literal_mode_);
          }
          emit(")");
        }
        break;
      }
      case ValueTag::Table:
        write_table_literal(v.as_table());
        break;
      case ValueTag::Float: {
        // A number text without ".", an exponent, "inf" or "nan" would read
        // back as an Integer.
        const std::size_t at = out_.size();
        append_number_text(v.as_float(), out_);
        // The search starts at the position where this number began, so a letter or point in text
        // written earlier cannot hide a missing ".0".
        if (literal_mode_ == WriteMode::QueryLiteral && out_.find_first_of(".ein", at) == std::string::npos) {
          out_ += ".0";
        }
        break;
      }
      default:
        write_scalar_display(v);
        break;
    }
  }

  void write_json(const Value& v) {
    switch (v.tag()) {
      case ValueTag::Null:
        out_ += "null";
        break;
      case ValueTag::Boolean:
      case ValueTag::Integer:
        write_scalar_display(v);
        break;
      case ValueTag::Float:
        // JSON has no notation for infinity or NaN, so these become null.
        if (std::isfinite(v.as_float())) {
          append_number_text(v.as_float(), out_);
        } else {
          out_ += "null";
        }
        break;
      case ValueTag::Text:
        append_json_quote(v.as_text(), out_);
        break;
      case ValueTag::List: {
        emit("[");
        const List& items = v.as_list();
        for (std::size_t i = 0; i < items.size(); ++i) {
          if (i > 0) emit(", ");
          child(items[i], WriteMode::Json);
        }
        emit("]");
        break;
      }
      case ValueTag::Record: {
        emit("{");
        const Fields& fields = v.as_record();
        for (std::size_t i = 0; i < fields.size(); ++i) {
          if (i > 0) emit(", ");
          // No colon is queued between name and value, so append_json_member_name has to supply
          // it.
          name(fields[i].name, true);
          child(fields[i].value, WriteMode::Json);
        }
        emit("}");
        break;
      }
      case ValueTag::Table:
        // The converted value must outlive this call because its Write task runs later, so it is
        // stored in temporaries_ and queued by address.
        temporaries_.push_back(table_to_value(v.as_table()));
        child(temporaries_.back(), WriteMode::Json);
        break;
      case ValueTag::LibraryValue: {
        // A library value that offers a plain value is written as that value, in whatever JSON
        // form it has; otherwise its text is written as a quoted string. A null pointer is checked
        // for on both routes.
        std::optional<Value> plain = v.as_library() ? v.as_library()->as_value() : std::nullopt;
        if (plain) {
          temporaries_.push_back(std::move(*plain));
          child(temporaries_.back(), WriteMode::Json);
        } else {
          append_json_quote(v.as_library() ? v.as_library()->text() : std::string(), out_);
        }
        break;
      }
      // Instants, durations, periods and quantities end up here as quoted strings of their display
      // text.
      default: {
        std::string shown;
        append_scalar_display(v, shown);
        append_json_quote(shown, out_);
        break;
      }
    }
  }

  std::string& out_;
  std::vector<Task> stack_;
  // Tasks of the value being written, in reading order; empty again after flush().
  std::vector<Task> pending_;
  // A deque keeps references to its elements valid across push_back, which a vector would not when
  // it grows. Entries stay until the Writer is destroyed.
  std::deque<Value> temporaries_;  // values made while writing; stable addresses
  WriteMode literal_mode_ = WriteMode::Literal;  // the mode children of a literal take
};

}  // namespace

// Appends to out and leaves what it already holds in place.
void write_value(const Value& v, WriteMode mode, std::string& out) {
  // A scalar shown as itself needs no task stack (one value per result line).
  if (mode == WriteMode::Display && !v.is(ValueTag::List) && !v.is(ValueTag::Record) && !v.is(ValueTag::Table)) {
    append_scalar_display(v, out);
    return;
  }
  Writer writer(out);
  writer.run(v, mode);
}

void write_table_literal(const TableData& table, std::string& out) {
  Writer writer(out);
  writer.run_table(table);
}

}  // namespace nilvo
