#pragma once

// The annotation stage of the corpus and lit routes: notes left out, the
// spelling modernised, exactly one segmentation (the text's own sentence cut,
// a given sentences file, a CoNLL-U file, or an outside annotator run through
// the shell), then the tables of persons and places. The annotator is a user
// command: it runs only when the run permits the shell, as `sh -c COMMAND`,
// fed the model's text on its standard input while its output is collected.
// "kvrt=" names sentence-bond rule files (in order, merged into one set) that
// hold the text's own sentence cut together; it applies to that cut only.
// Invariants: the checks run in a fixed order and the first broken rule is
// the one reported; a refused option starts no process and reads no file;
// a failed stage drops the model.

#include "nilvo-open/src/corpus/corpus.hpp"
#include "nilvo-open/src/entry/open_entry.hpp"

#include "nilvo-text/src/model/model.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// `route` ("corpus" or "lit") opens most messages; of `target` only the
// encoding label is read, for the conllu= and sentences= files.
OpenResult<TextModel> annotate_corpus_model(TextModel model, const CorpusOptions& options, bool allow_shell,
                                            std::string_view route, const TargetOptions& target);

// The command's standard output for the text on its standard input; a start,
// feed or wait failure, an unsuccessful exit or output that is not UTF-8 is
// an error. The caller has checked the shell permission.
OpenResult<std::string> run_annotator(std::string_view command, std::string_view text);

OpenResult<TextModel> apply_cast_and_places(TextModel model, const std::optional<std::string>& cast,
                                            const std::optional<std::string>& places, std::string_view route);

}  // namespace nilvo
