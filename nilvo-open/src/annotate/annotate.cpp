/*
 * Takes a text model that has already been read and adds the requested annotation in one pass:
 * view settings first, then one segmentation, then the persons and places. annotate_corpus_model
 * drives the stage and passes the one model through each step; the helpers change it in place and
 * return only success or an error. Annotator output and a conllu= file meet in align_annotation,
 * so both are treated as the same kind of annotation. The first error returns at once, and no
 * later step runs on a partly changed model.
 */
#include "nilvo-open/src/annotate/annotate.hpp"

#include "kavritulo/src/bonds/bonds.hpp"
#include "nilvo-compose/src/decode/decode.hpp"
#include "nilvo-engine/src/exec/commands/child_runner.hpp"
#include "nilvo-text/src/cast/cast.hpp"
#include "nilvo-text/src/conllu/conllu.hpp"
#include "nilvo-text/src/modern/modern.hpp"
#include "nilvo-text/src/tier/tier.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/target/target.hpp"

#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

namespace {

// Messages show a path in this form, while the files themselves are opened by the path as given.
std::string annotation_shown_path(std::string_view path) { return redact_target_password(path); }

// A conllu= or sentences= file decoded under the target's label; `as` names
// the reading ("CoNLL-U", "sentences"). A file-system failure keeps the
// system's error beneath the context line; a decoding failure is one line.
OpenResult<std::string> read_annotation_file(std::string_view path, std::string_view as,
                                             const TargetOptions& target) {
  // The label is a view into the string held by target, which outlives this call; with no encoding
  // set it is passed on empty instead of a default being chosen here.
  std::optional<std::string_view> label;
  if (target.encoding) label = *target.encoding;
  auto read = read_text_file(path, label);
  if (read) return std::move(read->text);
  const std::string shown = annotation_shown_path(path);
  // The error is put back into a failed expected because with_open_context takes a result, not a
  // bare error; the string type only has to match this function's return.
  if (const auto* io = std::get_if<IoError>(&read.error().variant))
    return std::unexpected(with_open_context(std::expected<std::string, IoError>(std::unexpected(*io)),
                                             "reading {} as {}", shown, as)
                               .error());
  return open_message("reading " + shown + " as " + std::string(as) + ": " + read.error().message());
}

std::string route_message(std::string_view route, std::string_view message) {
  return std::string(route) + ": " + std::string(message);
}

// The text's own sentence cut, held together by the kvrt= rule files' bonds:
// each file loaded in turn and merged into one set, the first failure ending
// the stage before any later file is read.
OpenResult<void> segment_by_rules(TextModel& model, const CorpusOptions& options) {
  // Without rule files the plain cut is made and no empty rule set is built.
  if (options.kvrt.empty()) {
    segment_text_tiers(model);
    return {};
  }
  // The cut waits until the loop is done: if the second of two files fails, the function returns
  // with the first one merged but the text not yet cut.
  kavritulo::SentenceBondRules rules;
  for (const std::string& path : options.kvrt) {
    const std::string shown = annotation_shown_path(path);
    auto loaded = kavritulo::load_bond_rules(path);
    if (!loaded) {
      if (const auto* io = std::get_if<IoError>(&loaded.error()))
        return std::unexpected(
            with_open_context(std::expected<void, IoError>(std::unexpected(*io)), "reading {}", shown).error());
      return open_message("reading " + shown + ": " + kavritulo::bond_load_error_text(loaded.error()));
    }
    // A file that loads can still be refused against the rules gathered so far; the message then
    // names the file being added, not the earlier one.
    if (auto merged = kavritulo::merge_bond_rules(rules, std::move(*loaded)); !merged)
      return open_message("reading " + shown + ": " + merged.error());
  }
  // The gathered set is moved into a shared const object, so nothing can be merged into it after
  // this point.
  segment_text_tiers(model, std::make_shared<const kavritulo::SentenceBondRules>(std::move(rules)));
  return {};
}

OpenResult<void> align_annotation(TextModel& model, std::string_view annotation, std::string_view route) {
  auto aligned = align_conllu_annotation(model, annotation);
  if (!aligned) return open_message(route_message(route, aligned.error()));
  return {};
}

// The same code field is read two ways: 3 after a normal exit gives "exit status: 3", and 9 after
// a signal gives "signal: 9".
std::string annotator_status_text(const ChildOutcome& outcome) {
  return outcome.exited ? "exit status: " + std::to_string(outcome.code) : "signal: " + std::to_string(outcome.code);
}

std::unexpected<OpenError> annotator_io_failure(std::string label, int error) {
  return std::unexpected(
      with_open_context(std::expected<void, IoError>(std::unexpected(IoError::from_errno(error))), label).error());
}

}  // namespace

// Output is returned only after three checks in order: the child ran, it ended successfully, and
// its bytes are valid UTF-8.
OpenResult<std::string> run_annotator(std::string_view command, std::string_view text) {
  // The child must read the whole text: a failed write stops it (it is
  // killed and reaped) rather than taking what it wrote for an answer.
  auto ran = run_child({"sh", "-c", std::string(command)}, text, ChildProgram::search_path, ChildErrors::inherit,
                       ChildFeed::whole);
  if (!ran) {
    const int error = ran.error().error;
    // Each kind returns, which is what allows ran to be dereferenced below; a new kind needs a
    // returning case of its own.
    switch (ran.error().kind) {
      case ChildFailure::NotStarted:
        return annotator_io_failure("running annotator " + debug_text_of(command), error);
      case ChildFailure::NotFed:
        return annotator_io_failure("feeding the annotator", error);
      case ChildFailure::NotWaited:
        return annotator_io_failure("waiting for the annotator", error);
    }
  }
  // Judged before the output is looked at, so whatever a failing command printed is dropped and
  // only its status is reported.
  if (!ran->succeeded())
    return open_message("annotator " + debug_text_of(command) + " failed: " + annotator_status_text(*ran));
  // The result equals the size only when the whole output is valid. Ten bytes with the first bad
  // one at offset 4 give 4, and the message says byte 4, counted from zero.
  const std::size_t valid = utf8_valid_up_to(ran->output);
  if (valid != ran->output.size())
    return std::unexpected(with_open_context(std::expected<void, IoError>(std::unexpected(IoError(
                                                 0, "not valid UTF-8 at byte " + std::to_string(valid)))),
                                             "annotator output is not UTF-8")
                               .error());
  return std::move(ran->output);
}

OpenResult<TextModel> apply_cast_and_places(TextModel model, const std::optional<std::string>& cast,
                                            const std::optional<std::string>& places, std::string_view route) {
  // Persons first: the places' pass keeps the persons' mentions.
  if (cast) {
    // The table is read completely before the model is touched, so a table that cannot be read
    // applies no entries.
    auto entries = read_cast_table(*cast);
    if (!entries)
      return open_message(std::string(route) + ": reading the cast table " + annotation_shown_path(*cast) + ": " +
                          entries.error());
    apply_person_cast(model, *entries);
  }
  if (places) {
    auto entries = read_cast_table(*places);
    if (!entries)
      return open_message(std::string(route) + ": reading the places table " + annotation_shown_path(*places) +
                          ": " + entries.error());
    apply_place_cast(model, *entries);
  }
  return model;
}

OpenResult<TextModel> annotate_corpus_model(TextModel model, const CorpusOptions& options, bool allow_shell,
                                            std::string_view route, const TargetOptions& target) {
  if (options.notes) {
    // Any value but "omit" is refused, an empty one included.
    if (*options.notes != "omit")
      return open_message(std::string(route) + ": notes=" + *options.notes +
                          " \u2014 notes= takes omit (a note is part of the text by default)");
    set_omit_notes(model, true);
  }
  // Done ahead of the segmentation, so the annotator's input is taken from a model that already
  // has this setting and the notes setting.
  if (options.modernize) {
    auto modernized = set_modernization(model, *options.modernize);
    if (!modernized) return open_message(route_message(route, modernized.error()));
  }
  // Without sentences= one of three sources is used: annotator, CoNLL-U file or the text's own
  // cut. The kvrt= files are opened only in the last case.
  if (!options.sentences) {
    if (options.conllu && options.annotate)
      return open_message(std::string(route) + ": takes conllu= or annotate=, not both");
    if (options.annotate) {
      // Tested before the input text is built or a process started, since run_annotator does not
      // check the permission itself.
      if (!allow_shell)
        return open_message(std::string(route) + ": annotate= runs a command; pass --allow-shell to permit it");
      auto output = run_annotator(*options.annotate, annotator_input_text(model));
      if (!output) return std::unexpected(std::move(output.error()));
      if (auto aligned = align_annotation(model, *output, route); !aligned)
        return std::unexpected(std::move(aligned.error()));
    } else if (options.conllu) {
      auto annotation = read_annotation_file(*options.conllu, "CoNLL-U", target);
      if (!annotation) return std::unexpected(std::move(annotation.error()));
      if (auto aligned = align_annotation(model, *annotation, route); !aligned)
        return std::unexpected(std::move(aligned.error()));
    } else if (auto segmented = segment_by_rules(model, options); !segmented) {
      return std::unexpected(std::move(segmented.error()));
    }
  } else {
    // Both conflicts are settled before the sentences file is opened, so a bad combination is
    // reported even if that file does not exist.
    if (options.conllu || options.annotate)
      return open_message(std::string(route) +
                          ": sentences= is a given segmentation of its own; it takes neither conllu= nor annotate=");
    if (!options.kvrt.empty())
      return open_message(std::string(route) + ": sentences= gives the sentences as they are; kvrt= does not apply");
    auto sentences = read_annotation_file(*options.sentences, "sentences", target);
    if (!sentences) return std::unexpected(std::move(sentences.error()));
    auto applied = apply_sentence_segmentation(model, *sentences);
    if (!applied)
      return open_message(std::string(route) + ": " + annotation_shown_path(*options.sentences) + ": " +
                          applied.error());
  }
  // Both branches end here, so persons and places are applied to a model that is already
  // segmented.
  return apply_cast_and_places(std::move(model), options.cast, options.places, route);
}

}  // namespace nilvo
