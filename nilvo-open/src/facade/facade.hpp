#pragma once

// The engine as a host sees it: everything the Python module (or a C++ test
// runner) needs, behind one header that shows no engine type but the value.
// A host opens a document (text in a format word, a file whose extension names
// the format, a target the opener dispatches, or several targets mounted under
// one root), then asks it queries: lines as the command-line tool prints them,
// typed values, the table triple, or the priced plan. Every failure comes back
// as a HostError: its kind and message, from which the host's exception class
// follows (`python_exception_name`). Invariants: a query is parsed once, by
// the engine's driver, which also prices it and refuses it under a budget
// before anything is read; the budget text is read before the query; node
// results are written through the document's own locator writer (its format's
// node path, or the adapter's name path for opened and mounted sources); no
// call throws for a failure, and nothing of one call survives into the next:
// an allocation the system refuses is a query error naming the file, member
// or document ("{name}: the document needs more memory than the system
// gives"), what the call held given back.
// A document is used on one thread at a time; each run pushes its frames on it.

#include "nilvo-base/src/translation/translation.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-base/src/files/files.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

class Adapter;
enum class NamePathRoot : std::uint8_t;
class NodePathWriter;

// ---- Failures -------------------------------------------------------------

enum class HostErrorKind : std::uint8_t {
  query = 0,     // the engine's, a reader's or the opener's message
  io = 1,        // a file could not be read: `error_number` is the errno
  not_utf8 = 2,  // a file read as text is not UTF-8
};

struct HostError {
  HostErrorKind kind = HostErrorKind::query;
  std::string message;   // the whole text the host shows
  int error_number = 0;  // set for io

  friend bool operator==(const HostError&, const HostError&) = default;
};

template <class T>
using HostResult = std::expected<T, HostError>;

// The name of the Python exception class the error is raised as: "ValueError"
// for a query error, the errno's OSError subclass for an io error
// ("FileNotFoundError", "PermissionError", ...; "OSError" for an errno without
// one), "OSError" for text that is not UTF-8. Needs no interpreter.
std::string_view python_exception_name(const HostError& error) noexcept;

// ---- Documents ------------------------------------------------------------

// Texts kept in one buffer (locators, or the lines of a result): the i-th is
// `text` from `ends[i - 1]` (0 for the first) to `ends[i]`.
struct LocatorList {
  std::string text;
  std::vector<std::size_t> ends;

  std::size_t size() const noexcept { return ends.size(); }
  std::string_view operator[](std::size_t i) const noexcept {
    const std::size_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(text).substr(begin, ends[i] - begin);
  }
  std::vector<std::string> strings() const;
};

// Whether the run may take the sources' and the counter's shortcuts (and the
// locator writer its way down a tree); the answer is the same either way, which
// the case runner holds them to.
enum class FastPaths : std::uint8_t { on = 0, off = 1 };

// An opened source with the word it was opened under; copies share the source.
class HostDocument {
 public:
  using Locator = std::function<std::string(std::uint64_t)>;

  // `locator` null: nodes are written by the adapter's name path, the root named
  // (or from `name_root`).
  HostDocument(std::string format, std::shared_ptr<const Adapter> source, Locator locator = nullptr);
  HostDocument(std::string format, std::shared_ptr<const Adapter> source, Locator locator, NamePathRoot name_root);

  const std::string& format() const noexcept { return format_; }
  const Adapter& adapter() const noexcept { return *source_; }
  // What the document was read from as a refusal names it (a file, a target
  // without its route word); empty for a text or a mount.
  const std::string& shown() const noexcept { return shown_; }
  void set_shown(std::string shown) { shown_ = std::move(shown); }
  // The memory budget of the readings its queries make (what they gather, the
  // members they graft): its target's memory=, else the default.
  std::optional<std::uint64_t> memory() const noexcept { return memory_; }
  void set_memory(std::optional<std::uint64_t> bytes) noexcept { memory_ = bytes; }
  // The text path that names the node within its document; never fails.
  std::string locator(std::uint64_t node) const;
  // Each node's locator, in order, into one buffer or as texts of their own.
  LocatorList locators(std::span<const std::uint64_t> nodes, FastPaths fast_paths = FastPaths::on) const;
  std::vector<std::string> locator_texts(std::span<const std::uint64_t> nodes,
                                         FastPaths fast_paths = FastPaths::on) const;

 private:
  friend class LocatorStream;

  template <class Take>
  void each_locator(std::span<const std::uint64_t> nodes, FastPaths fast_paths, Take take) const;

  std::string format_;
  std::shared_ptr<const Adapter> source_;  // never null
  Locator locator_;
  NamePathRoot name_root_;
  std::string shown_;
  std::optional<std::uint64_t> memory_;
};

// The locators of many nodes of one document in a row, each as a view valid
// until the next call: a caller that copies each where it goes (a Python text)
// needs no buffer of them all. Holds the document by reference.
class LocatorStream {
 public:
  explicit LocatorStream(const HostDocument& document, FastPaths fast_paths = FastPaths::on);
  LocatorStream(const LocatorStream&) = delete;
  LocatorStream& operator=(const LocatorStream&) = delete;
  ~LocatorStream();
  std::string_view operator()(std::uint64_t node);

 private:
  const HostDocument& document_;
  std::unique_ptr<NodePathWriter> writer_;  // none under a custom locator
  std::string text_;                        // a custom locator's last answer
};

// `text` read under a format word (matched exactly): "unknown format: {word}",
// a reader's failure behind its prefix ("parsing JSON: ..."), or "not yet
// supported: format '{word}'". With `held` (whose text holds `text`), the reader gives
// back the bytes it has passed.
HostResult<HostDocument> open_text(std::string_view text, std::string_view format, HeldText* held = nullptr);

// The format word the path's extension stands for (ASCII letters folded), or
// "cannot infer format from extension: {path}"; the file is not touched.
HostResult<std::string> infer_format(std::string_view path);

// The whole file as UTF-8 text, held for a reader to give back what it passes; a file
// with a UTF-16 or UTF-32 byte-order mark decoded by it. An io error, or not_utf8
// "{path}: not valid UTF-8 at byte {offset}".
HostResult<HeldText> read_text_file(const std::string& path);

// load: the format inferred when none is given, then the file read, then the
// text opened; the document keeps the word as given. A reader's refusal reads
// "reading {path} as {format's name}: " before the reader's own message.
HostResult<HostDocument> load_file(const std::string& path, std::optional<std::string_view> format);

// What open() and mount() take; `descend` is another spelling of `graft`.
struct OpenFlags {
  bool graft = false;
  bool no_graft = false;
  bool descend = false;
};

// A target through the opener (never with the shell): the document's format is
// the opened kind; a failure is the opener's whole chain of messages.
HostResult<HostDocument> open_target(std::string_view target, const OpenFlags& flags);

// One target just opens; several mount under their file stems (format
// "mount"). Names and stored targets come from the password-redacted text.
HostResult<HostDocument> mount_targets(std::span<const std::string> targets, const OpenFlags& flags);

// ---- Queries --------------------------------------------------------------

// The budget argument: none, or its text ("nodes=1M,bytes=2GiB,strict"); an
// empty text is no budget.
using BudgetText = std::optional<std::string_view>;

// A node result as the nodes' locators, or the values; `nodes` tells which.
// Under `AnswerLocators::left` a node result keeps the node ids in `node_ids`
// and no locators, for a caller that writes them itself (`LocatorStream`).
struct QueryAnswer {
  bool nodes = false;
  LocatorList locators;
  std::vector<std::uint64_t> node_ids;
  std::vector<Value> values;
};

enum class AnswerLocators : std::uint8_t { made = 0, left = 1 };

// The run under the budget: the budget's own message first, then the query's
// parse error, the engine's refusals ("refused: ..."), the source's failure.
HostResult<QueryAnswer> query_document(const HostDocument& document, std::string_view query, BudgetText budget,
                                       AnswerLocators locators = AnswerLocators::made);

// The result lines: each node's locator, or each value's text form.
HostResult<std::vector<std::string>> query_lines(const HostDocument& document, std::string_view query,
                                                 FastPaths fast_paths = FastPaths::on);
// The same lines in one buffer, no text of their own per line.
HostResult<LocatorList> query_line_list(const HostDocument& document, std::string_view query,
                                        FastPaths fast_paths = FastPaths::on);

// The query over `text` read as `format`, as lines: open_text, then query_lines.
HostResult<std::vector<std::string>> query_text_lines(std::string_view query, std::string_view text,
                                                      std::string_view format, FastPaths fast_paths = FastPaths::on);

// The same lines in one buffer, no text of their own per line.
HostResult<LocatorList> query_text_line_list(std::string_view query, std::string_view text, std::string_view format);

// The same over a file, its format inferred from its extension; the lines in one buffer.
HostResult<LocatorList> query_file_lines(std::string_view query, const std::string& path);

// A query closing in "@| table" or "@| pretty": the rows (records, or locators
// of a node result), the aligned text and the HTML grid. The closing stage is
// lifted off and the rest run in full before a query without one is refused.
struct TableAnswer {
  std::vector<Value> rows;
  std::string text;
  std::string html;
};
HostResult<TableAnswer> query_table(const HostDocument& document, std::string_view query, BudgetText budget);

// The priced plan as its payload text; the budget only caps the estimators.
HostResult<std::string> query_plan(const HostDocument& document, std::string_view query, BudgetText budget);

// ---- Query text -----------------------------------------------------------

// The query coloured with ANSI escapes.
std::string highlight_text(std::string_view query);

// Whether the query's own pipeline ends in "@| table" or "@| pretty"; text
// that does not parse answers false.
bool closes_in_table(std::string_view query);

// Whether the text reads as a definitions file; the definitions are dropped.
HostResult<void> check_definitions(std::string_view text);

// Another language's query as ours, with the translator's notes: "unknown
// source language: {lang} (jq | xpath | sql)" for a name that is none of the
// three; a translator's failure is a query failure with its display text. A
// translation nested deeper than our parser reads fails here, in the
// translator's words, rather than when it runs.
HostResult<Translation> translate_query(std::string_view source, std::string_view lang);

// The product version.
std::string_view product_version() noexcept;

}  // namespace nilvo
