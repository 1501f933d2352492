#pragma once

// The "corpus:" and "lit:" routes: one prose document (or a CoNLL-U treebank,
// a file or a directory) read into an annotated text model. The options come
// first, then refusals that name the route that does read the file, then the
// reading (an edition or article by its name's usual extension, as tasvu:
// chooses, a bare ".xml" by what it declares), then the annotation stage
// (src/annotate). "lit:" takes literary editions only. A directory of
// documents opens as a file-system tree whose members the member opener reads
// one by one, on first access, by the same names; a member whose reading
// fails fails the run with its reader's error. memory= sets the reading's
// memory budget, as on tasvu:; a file the budget cannot hold (priced by
// `file_past_budget`) is refused before it is read.
// A lit: or corpus: path may go on inside an archive file ("plays.zip/play.tei"),
// and through the archives inside it (tasvu's `read_archive_member`).
// Invariants: nothing is read before the options parse; a target's path ends
// at its first "?" and a member's path is never split at all, so a member's
// name cannot add options; paths in messages are shown with passwords masked;
// a file's text is held by one reading at a time, and the pages a large
// reading freed go back before the tiers are cut and once the model is made.

#include "nilvo-open/src/entry/open_entry.hpp"
#include "nilvo-open/src/text/text.hpp"

#include "nilvo-text/src/model/model.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// The options of a corpus or lit target; each absent unless given.
struct CorpusOptions {
  std::optional<std::string> conllu;     // a CoNLL-U file annotating the text
  std::optional<std::string> sentences;  // a file of given sentences, one a line
  std::optional<std::string> annotate;   // a shell command line
  std::vector<std::string> kvrt;         // sentence-bond rule files, in order
  std::optional<std::string> cast;       // persons
  std::optional<std::string> places;
  std::optional<std::string> modernize;  // a spelling table's name
  std::optional<std::string> notes;      // only "omit" is taken
  std::optional<std::string> format;
  std::optional<std::string> scheme;  // lit only
  std::optional<std::uint64_t> memory;  // the reading's memory budget, in bytes
};

// A route target: the path before the first "?", the option text after it
// (none without "?").
struct CorpusTarget {
  std::string_view path;
  std::optional<std::string_view> options;
};
CorpusTarget split_corpus_target(std::string_view target);

// The option text of the route ("corpus" or "lit"); encoding= is written into
// `into` at once. Reads nothing.
OpenResult<CorpusOptions> parse_corpus_options(std::optional<std::string_view> option_text, std::string_view route,
                                               TargetOptions& into);

// `collected`: the directory's CoNLL-U files as the treebank test found them,
// taken as they are when the target names no encoding.
OpenResult<TextModel> open_corpus_route(std::string_view path, std::optional<std::string_view> option_text,
                                        bool allow_shell, TargetOptions& into,
                                        std::optional<ConlluFiles> collected = std::nullopt);
OpenResult<TextModel> open_lit_route(std::string_view path, std::optional<std::string_view> option_text,
                                     bool allow_shell, TargetOptions& into);

// A CoNLL-U reading finished: the spelling table, then the persons and places.
OpenResult<TextModel> finish_treebank_model(TextModel model, const CorpusOptions& options);

// What a document directory's members are opened with.
struct MemberOpenerSettings {
  std::string route;  // "corpus", "lit" or "text"
  std::optional<std::string> option_text;
  bool allow_shell = false;
  TargetOptions target;  // a copy; the members' reads share it
};

// A member's text model, or none for a member this route does not read; a
// member that fails answers the reader's error where it names the member,
// else "{route}: {member path}: {message}" (the composing source fails the
// run with it).
std::optional<std::expected<TextModel, std::string>> open_directory_member(MemberOpenerSettings& opener,
                                                                           std::string_view member_path);

// The member opener over copies of the settings; cannot fail.
MemberOpener make_member_opener(std::string_view route, std::optional<std::string_view> option_text,
                                bool allow_shell, const TargetOptions& target);

// The prefix row of "corpus:" or "lit:" on the rest of the target: a document
// directory through the member opener, anything else through the route.
OpenResult<OpenedSource> open_corpus_prefix_target(std::string_view rest, std::string_view route,
                                                   const OpenOptions& options, TargetOptions& into);

}  // namespace nilvo
