#include "nilvo-open/src/corpus/corpus.hpp"

#include "nilvo-open/src/annotate/annotate.hpp"
#include "nilvo-open/src/format/format_table.hpp"
#include "nilvo-open/src/tasvu/tasvu.hpp"
#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-compose/src/decode/decode.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-text/src/conllu/conllu.hpp"
#include "nilvo-text/src/modern/modern.hpp"
#include "nilvo-text/src/nav/nav.hpp"
#include "nilvo-text-tasvu/src/identity/identity.hpp"
#include "nilvo-text-tasvu/src/lib/lib.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-base/src/target/target.hpp"

#include <sys/stat.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace nilvo {

namespace {

std::string corpus_shown_path(std::string_view path) { return redact_target_password(path); }

bool corpus_extension_in(const std::optional<std::string>& extension, std::initializer_list<std::string_view> set) {
  if (!extension) return false;
  for (std::string_view one : set)
    if (*extension == one) return true;
  return false;
}

bool corpus_names_directory(std::string_view path) {
  struct stat info {};
  return ::stat(std::string(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// ---------------------------------------------------------------- corpus

OpenResult<TextModel> open_corpus_conllu_text(std::string_view text, std::string_view path,
                                              const CorpusOptions& options) {
  const std::string shown = corpus_shown_path(path);
  auto model = read_conllu_corpus_text(text);
  if (!model) return open_message("reading " + shown + " as CoNLL-U: " + model.error());
  set_text_source_name(*model, shown);
  return finish_treebank_model(std::move(*model), options);
}

std::unexpected<OpenError> own_annotation_refusal(std::string_view path) {
  return open_message("corpus: " + corpus_shown_path(path) +
                      " is its own annotation \u2014 conllu= and annotate= apply to prose");
}

bool brings_annotation(const CorpusOptions& options) { return options.conllu || options.annotate; }

OpenResult<TextModel> open_corpus_treebank(std::string_view path, const CorpusOptions& options,
                                           const TargetOptions& into, std::optional<ConlluFiles> collected) {
  if (brings_annotation(options)) return own_annotation_refusal(path);
  // The collector decodes by the label alone; the options are resolved so a
  // label fails here as it does on every other reading.
  auto decode = resolve_encoding_option(into);
  if (!decode) return std::unexpected(std::move(decode.error()));
  std::optional<std::string_view> label;
  if (into.encoding) label = *into.encoding;
  const std::string shown = corpus_shown_path(path);
  // Collected without a label, so only a target without one may take them.
  auto files = collected && !label ? std::expected<ConlluFiles, std::string>(std::move(*collected))
                                   : find_conllu_files(path, label);
  if (!files) {
    std::string message = std::move(files.error());
    if (shown != path)
      for (std::size_t at = message.find(path); at != std::string::npos; at = message.find(path, at + shown.size()))
        message.replace(at, path.size(), shown);
    return open_message("corpus: over a directory reads its treebank \u2014 " + message);
  }
  auto model = read_conllu_corpus_documents(*files);
  if (!model) return open_message("reading " + shown + " as CoNLL-U: " + model.error());
  set_text_source_name(*model, shown);
  return finish_treebank_model(std::move(*model), options);
}

OpenResult<TextModel> annotate_read_model(OpenResult<TextModel> model, const CorpusOptions& options,
                                          bool allow_shell, std::string_view route, const TargetOptions& into) {
  if (!model) return model;
  // The reading's trees are gone: their pages go back before the tiers are cut,
  // whose large tables would otherwise come from fresh pages beside them.
  release_free_heap();
  return annotate_corpus_model(std::move(*model), options, allow_shell, route, into);
}

// ---------------------------------------------------------------- lit

constexpr std::string_view kLitReads =
    "lit: reads TEI, USX, OSIS, USFM, FictionBook, RNC, OpenCorpora, PROIEL and vendasorik \u2014 ";

std::string_view kind_description(std::string_view kind) {
  if (kind == "doc") return "a Word 97 document";
  if (kind == "odt") return "an OpenDocument text";
  if (kind == "hwp" || kind == "hwpx") return "a Hangul Word Processor document";
  if (kind == "uof") return "a Uniform Office Format text";
  if (kind == "docx") return "a Word document";
  return "an EPUB";
}

bool is_literary_xml_word(std::string_view word) {
  for (std::string_view own : {"tei", "usx", "fb2", "rnc", "osis", "usfm", "proiel", "opencorpora"})
    if (word == own) return true;
  return false;
}

// A name word lit: takes at its word: the editions, vendasorik, and the
// vocabularies it refuses by name (DocBook, JATS, BibTeX).
bool names_lit_edition_word(std::string_view word) {
  return is_literary_xml_word(word) || word == "gvx" || word == "docbook" || word == "jats" || word == "bib";
}

// The vocabularies gemsu imports, read through the tasvu reading on corpus:.
bool names_gemsu_vocabulary(std::string_view word) {
  return is_literary_xml_word(word) || word == "gvx" || word == "docbook" || word == "jats";
}

// The literary readers: a gemsu file by its path, the XML vocabularies (and
// USFM) by the decoded text, each failure under its reading's line.
OpenResult<TextModel> read_lit_edition(std::string_view path, std::string_view word, std::string text,
                                       const std::optional<std::string>& scheme) {
  const std::string shown = corpus_shown_path(path);
  const std::optional<std::string_view> scheme_view =
      scheme ? std::optional<std::string_view>(*scheme) : std::nullopt;
  if (word == "gvx" || word == "gvk")
    return with_open_context(read_gemsu_file_lit(path, scheme_view), reading_gemsu_context, shown);
  auto document = import_xml_text_lit(std::move(text), word, scheme_view);
  return with_open_context(read_literary_document(std::move(document), scheme_view), reading_format_context, shown,
                           word);
}

// A member whose name gives a vocabulary gemsu imports (a bare ".xml" goes
// by what it declares); `literary`: one lit: reads.
bool is_gemsu_member(std::string_view path, const std::optional<std::string>& extension, bool literary) {
  if (corpus_extension_in(extension, {"xml"})) return false;
  const std::optional<std::string_view> named = import_word_by_name(path);
  if (!named) return false;
  return literary ? is_literary_xml_word(*named) || *named == "gvx" : names_gemsu_vocabulary(*named);
}

// Whether the file's bytes decode as a text under the target's encoding.
bool holds_text(std::string_view path, const TargetOptions& target) {
  auto bytes = read_file_bytes(path);
  auto decode = resolve_encoding_option(target);
  return bytes && decode && decode_text_bytes(*decode, path, *bytes).has_value();
}

// Whether the file's text declares an XML vocabulary lit: reads.
bool declares_vocabulary(std::string_view path, TargetOptions& target) {
  auto text = read_text_source(path, target);
  if (!text) return false;
  const std::optional<std::string_view> identity = detect_xml_identity(*text);
  return identity && is_literary_xml_word(*identity);
}

// A member of a "text:" directory, read as that route reads one file.
std::optional<OpenResult<TextModel>> open_text_member(std::string_view path, const std::optional<std::string>& extension,
                                                      TargetOptions& target) {
  if (is_gemsu_member(path, extension, false)) {
    // The member's path goes to the reading as a path: no option is parsed from it.
    auto model = open_tasvu_model(path, target);
    if (model) model = apply_reference_option(std::move(*model), target);
    return model;
  }
  if (const auto kind = document_kind(path)) return read_text_document_file(*kind, path, target);
  // Any other is read as the file alone is when it holds a text; bytes of no
  // text stay a plain file, and Markdown and HTML the container reads.
  // A document read from its bytes (a PDF's page text, …) the container reads.
  if (names_document_member(path) || is_pdf_file(path)) return std::nullopt;
  if (!names_text_route_member(path)) return std::nullopt;
  if (markup_reads_bytes(path)) {
    auto model = read_markup_file(path, target);
    if (model) set_text_source_name(*model, corpus_shown_path(path));
    return model;
  }
  // Read once: a text under a name the route reads is refused when it does
  // not decode; under another, or none, such bytes stay a plain file.
  auto text = read_text_without_bom(path, target);
  if (!text) {
    if (extension && (corpus_extension_in(extension, {"tex", "latex", "rst", "org", "xml", "txt", "conllu", "bib"}) ||
                      is_data_text_extension(*extension)))
      return std::unexpected(std::move(text.error()));
    return std::nullopt;
  }
  if (corpus_extension_in(extension, {"bib"})) return read_bibliography_text(*text, path);
  auto model = open_markup_text(*text, path);
  if (model) model = apply_reference_option(std::move(*model), target);
  if (model) set_text_source_name(*model, corpus_shown_path(path));
  return model;
}

}  // namespace

CorpusTarget split_corpus_target(std::string_view target) {
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return {target, std::nullopt};
  return {target.substr(0, question), target.substr(question + 1)};
}

OpenResult<CorpusOptions> parse_corpus_options(std::optional<std::string_view> option_text, std::string_view route,
                                               TargetOptions& into) {
  CorpusOptions options;
  if (!option_text) return options;
  const bool lit = route == "lit";
  for (const QueryPair& option : split_query_pairs(*option_text, true)) {
    const std::string_view key = option.name;
    const std::string value(option.value);
    if (!option.has_value) {
      // fall through to the refusal
    } else if (key == "conllu") {
      options.conllu = value;
      continue;
    } else if (key == "sentences") {
      options.sentences = value;
      continue;
    } else if (key == "annotate") {
      options.annotate = value;
      continue;
    } else if (key == "kvrt") {
      options.kvrt.push_back(value);
      continue;
    } else if (key == "cast") {
      options.cast = value;
      continue;
    } else if (key == "places") {
      options.places = value;
      continue;
    } else if (key == "modernize") {
      options.modernize = value;
      continue;
    } else if (key == "notes") {
      options.notes = value;
      continue;
    } else if (key == "encoding") {
      if (auto refused = store_encoding_option(option.value, into)) return std::unexpected(std::move(*refused));
      continue;
    } else if (key == "format") {
      if (!lit && value != "conllu")
        return open_message("corpus: format=" + value + " is not a treebank format \u2014 format= takes conllu");
      options.format = value;
      continue;
    } else if (key == "scheme" && lit) {
      options.scheme = value;
      continue;
    } else if (key == "memory" && option.has_value) {
      auto bytes = read_budget_count("memory", option.value);
      if (!bytes) return open_message(std::move(bytes.error()));
      options.memory = *bytes;
      continue;
    }
    if (lit)
      return open_message("unknown lit option " + debug_text_of(option.piece) +
                          " \u2014 supported: conllu=, sentences=, annotate=, kvrt=, cast=, places=, format=, "
                          "scheme=, modernize=, notes=, encoding=, memory=");
    return open_message("unknown corpus option " + debug_text_of(option.piece) +
                        " \u2014 supported: conllu=, sentences=, annotate=, kvrt=, cast=, places=, modernize=, "
                        "notes=, format=, encoding=, memory=");
  }
  return options;
}

OpenResult<TextModel> finish_treebank_model(TextModel model, const CorpusOptions& options) {
  if (options.modernize) {
    auto modernized = set_modernization(model, *options.modernize);
    if (!modernized) return open_message("corpus: " + modernized.error());
  }
  return apply_cast_and_places(std::move(model), options.cast, options.places, "corpus");
}

namespace {

}  // namespace

OpenResult<TextModel> open_corpus_route(std::string_view path, std::optional<std::string_view> option_text,
                                        bool allow_shell, TargetOptions& into, std::optional<ConlluFiles> collected) {
  if (auto refused = refuse_nul_byte(path)) return std::unexpected(std::move(*refused));
  auto parsed = parse_corpus_options(option_text, "corpus", into);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const CorpusOptions& options = *parsed;
  // The reading's memory budget (the model, its import, what annotates it).
  const DocumentMemorySetting budget(options.memory.value_or(default_document_memory));
  const std::string shown = corpus_shown_path(path);
  const std::optional<std::string> extension = lowered_extension(path);
  if (corpus_extension_in(extension, {"ofd"}))
    return open_message("corpus: needs a prose reading, and an OFD's is line geometry \u2014 text:" + shown +
                        " reads its lines");
  const std::optional<std::string_view> kind = document_kind(path);
  if (!kind && is_archive_path(path))
    return open_message("corpus: over an archive is not supported yet \u2014 mount it as text:" + shown +
                        ", or corpus: one member");
  if (corpus_extension_in(extension, {"pdf"}))
    return open_message("corpus: needs a prose reading, and a PDF's is line geometry \u2014 text:" + shown +
                        " reads its lines");
  if (corpus_extension_in(extension, {"conllu", "conllup"}) || options.format) {
    if (brings_annotation(options)) return own_annotation_refusal(path);
    auto text = read_document_text(path, into);
    if (!text) return std::unexpected(std::move(text.error()));
    return open_corpus_conllu_text(*text, path, options);
  }
  if (corpus_names_directory(path)) return open_corpus_treebank(path, options, into, std::move(collected));
  if (!kind || *kind != "dsl") {
    // A Word, OpenDocument or EPUB member of an archive is read from its
    // bytes, told by them whatever its name, as the same file alone is.
    if (auto member = read_archive_member(path, into, true)) {
      if (!*member) return std::unexpected(std::move(member->error()));
      auto model = read_office_member(path, **member, into);
      if (model) return annotate_read_model(std::move(*model), options, allow_shell, "corpus", into);
      if (kind) return open_message("reading " + shown + ": the member is not " + std::string(kind_description(*kind)));
    }
  }
  if (auto member = read_archive_member(path, into, false)) {
    if (!*member) return std::unexpected(std::move(member->error()));
    // XML is read through the tasvu reading, as the file alone is.
    if (looks_like_xml(path, **member)) {
      std::string().swap(**member);
      auto model = open_tasvu_model(path, into);
      if (model) model = apply_reference_option(std::move(*model), into);
      return annotate_read_model(std::move(model), options, allow_shell, "corpus", into);
    }
    if (!extension && looks_like_conllu(**member)) {
      if (brings_annotation(options)) return own_annotation_refusal(path);
      return open_corpus_conllu_text(**member, path, options);
    }
    auto model = open_markup_text(**member, path);
    // A refusal names the member it read.
    if (!model && model.error().chain_text().find(shown) == std::string::npos)
      model = open_message(member_refusal(shown, model.error().chain_text()));
    if (model) model = apply_reference_option(std::move(*model), into);
    if (model) set_text_source_name(*model, shown);
    return annotate_read_model(std::move(model), options, allow_shell, "corpus", into);
  }
  const std::optional<std::string_view> named = import_word_by_name(path);
  if (named && !corpus_extension_in(extension, {"xml"}) && names_gemsu_vocabulary(*named)) {
    auto model = open_tasvu_model(path, into);
    if (model) model = apply_reference_option(std::move(*model), into);
    return annotate_read_model(std::move(model), options, allow_shell, "corpus", into);
  }
  if (kind)
    return annotate_read_model(read_text_document_file(*kind, path, into), options, allow_shell, "corpus", into);
  // Priced before it is read, an RTF read from its bytes as well.
  if (const auto bound = file_past_budget(path, markup_held_per_byte(path)))
    return open_message("reading " + shown + ": " + document_memory_message(*bound));
  if (markup_reads_bytes(path)) {
    auto model = read_markup_file(path, into);
    if (model) set_text_source_name(*model, shown);
    return annotate_read_model(std::move(model), options, allow_shell, "corpus", into);
  }
  auto text = read_text_without_bom(path, into);
  if (!text) return std::unexpected(std::move(text.error()));
  if (looks_like_xml(path, *text)) {
    // The tasvu reading reads the file again: this copy would lie beside its tree.
    std::string().swap(*text);
    auto model = open_tasvu_model(path, into);
    if (model) model = apply_reference_option(std::move(*model), into);
    return annotate_read_model(std::move(model), options, allow_shell, "corpus", into);
  }
  if (!extension && looks_like_conllu(*text)) {
    if (brings_annotation(options)) return own_annotation_refusal(path);
    return open_corpus_conllu_text(*text, path, options);
  }
  auto model = open_markup_text(*text, path);
  if (model) model = apply_reference_option(std::move(*model), into);
  if (model) set_text_source_name(*model, shown);
  return annotate_read_model(std::move(model), options, allow_shell, "corpus", into);
}

OpenResult<TextModel> open_lit_route(std::string_view path, std::optional<std::string_view> option_text,
                                     bool allow_shell, TargetOptions& into) {
  if (auto refused = refuse_nul_byte(path)) return std::unexpected(std::move(*refused));
  auto parsed = parse_corpus_options(option_text, "lit", into);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const CorpusOptions& options = *parsed;
  const DocumentMemorySetting budget(options.memory.value_or(default_document_memory));
  const std::string shown = corpus_shown_path(path);
  const std::optional<std::string> extension = lowered_extension(path);
  if (corpus_extension_in(extension, {"ofd"}))
    return open_message(std::string(kLitReads) + shown + " is an OFD, a fixed layout whose lines text:" + shown +
                        " reads");
  if (corpus_extension_in(extension, {"conllu", "conllup"}))
    return open_message(std::string(kLitReads) + shown + " is a treebank, whose tokens corpus:" + shown + " reads");
  // corpus: refuses a PDF too, so the route named is the one that reads it.
  if (corpus_extension_in(extension, {"pdf"}))
    return open_message(std::string(kLitReads) + shown + " is a PDF, a fixed layout whose lines text:" + shown +
                        " reads");
  const std::optional<std::string_view> kind = document_kind(path);
  if (!kind && is_archive_path(path))
    return open_message("lit: over an archive is not supported yet \u2014 mount it as text:" + shown +
                        ", or lit: one member");
  if (kind) {
    if (*kind == "dsl")
      return open_message(std::string(kLitReads) + shown + " is a dictionary, no literary edition; tasvu:" + shown +
                          " reads it (text:" + shown + " and corpus:" + shown + " alike)");
    return open_message(std::string(kLitReads) + shown + " is " + std::string(kind_description(*kind)) +
                        ", whose prose corpus:" + shown + " reads (text:" + shown + " its structure)");
  }
  std::string word;
  std::optional<std::string> text;  // read once, when the identity needed it
  // The name decides for the editions and the other vocabularies gemsu
  // imports; a bare ".xml" and the markup names go by what the text declares
  // (an HTML page may be an RNC one).
  const std::optional<std::string_view> named = import_word_by_name(path);
  const bool bare_xml = corpus_extension_in(extension, {"xml"});
  if (options.format) {
    word = *options.format;
  } else if (named && !bare_xml && names_lit_edition_word(*named)) {
    word = *named;
  } else {
    // The editions are XML: a bare ".xml" is priced as one before it is read.
    if (const auto bound = file_past_budget(path, bare_xml ? xml_held_per_byte : 1))
      return open_message("reading " + shown + ": " + document_memory_message(*bound));
    auto read = read_document_text(path, into);
    if (!read) return std::unexpected(std::move(read.error()));
    text = std::move(*read);
    std::optional<std::string_view> identity = detect_xml_identity(*text);
    if (!identity && bare_xml) identity = named;
    if (!identity) {
      if (looks_like_xml(path, *text))
        return open_message(std::string(kLitReads) + shown +
                            " declares none of them (tasvu:" + shown + " reads the other XML vocabularies)");
      return open_message(std::string(kLitReads) + "corpus:" + shown + " reads plain prose");
    }
    word = std::string(*identity);
  }
  const bool vendasorik = word == "gvx" || word == "gvk";
  if (!vendasorik && !is_literary_xml_word(word))
    return open_message(std::string(kLitReads) + "not " + word + " (tasvu:" + shown +
                        (word == "bib" ? " reads it)" : " reads the other XML vocabularies)"));
  if (!vendasorik && !text) {
    if (const auto bound = file_past_budget(path, xml_held_per_byte))
      return open_message("reading " + shown + ": " + document_memory_message(*bound));
    auto read = read_document_text(path, into);
    if (!read) return std::unexpected(std::move(read.error()));
    text = std::move(*read);
  }
  auto model = read_lit_edition(path, word, text ? std::move(*text) : std::string(), options.scheme);
  if (model) set_text_source_name(*model, shown);
  return annotate_read_model(std::move(model), options, allow_shell, "lit", into);
}

std::optional<std::expected<TextModel, std::string>> open_directory_member(MemberOpenerSettings& opener,
                                                                           std::string_view member_path) {
  const std::optional<std::string> extension = lowered_extension(member_path);
  // Without an extension only the content can say what it is: for lit: a
  // vocabulary the text declares, for corpus: a document or a text.
  const bool declares = opener.route == "lit" && (!extension || !is_gemsu_member(member_path, extension, true)) &&
                        (!extension || *extension != "xml") && declares_vocabulary(member_path, opener.target);
  if (!extension && opener.route == "lit" && !declares) return std::nullopt;
  if (!extension && opener.route == "corpus" && !document_kind(member_path) && !holds_text(member_path, opener.target))
    return std::nullopt;
  const bool lit_readable = is_gemsu_member(member_path, extension, opener.route == "lit");
  const bool xml = (extension && *extension == "xml") || declares;
  if (xml) {
    auto text = read_text_source(member_path, opener.target);
    if (!text || !detect_xml_identity(*text)) return std::nullopt;
  }
  std::optional<std::string_view> options;
  if (opener.option_text) options = *opener.option_text;
  OpenResult<TextModel> model = open_message("");
  if (opener.route == "lit") {
    if (!lit_readable && !xml) return std::nullopt;
    model = open_lit_route(member_path, options, opener.allow_shell, opener.target);
  } else if (opener.route == "corpus") {
    // A name no reader claims is read as the file alone is, when it holds a text.
    if (extension && !lit_readable && !document_kind(member_path) && !is_data_text_extension(*extension) &&
        !corpus_extension_in(extension, {"md", "htm", "txt", "tex", "xml", "rst", "org", "rtf", "html", "markdown"}) &&
        (names_document_member(member_path) || !holds_text(member_path, opener.target)))
      return std::nullopt;
    model = open_corpus_route(member_path, options, opener.allow_shell, opener.target);
  } else {
    auto read = open_text_member(member_path, extension, opener.target);
    if (!read) return std::nullopt;
    model = std::move(*read);
  }
  if (model) return std::move(*model);
  // A member whose reader is not in this build stays a plain file of the tree.
  if (model.error().message().starts_with("not yet supported")) return std::nullopt;
  // A member its reader refuses fails the run that reaches it, with the
  // reader's error, which names the member.
  const std::string shown = corpus_shown_path(member_path);
  std::string error = model.error().chain_text();
  if (error.find(shown) == std::string::npos) error = opener.route + ": " + shown + ": " + error;
  return std::unexpected(std::move(error));
}

MemberOpener make_member_opener(std::string_view route, std::optional<std::string_view> option_text,
                                bool allow_shell, const TargetOptions& target) {
  auto settings = std::make_shared<MemberOpenerSettings>();
  settings->route = std::string(route);
  if (option_text) settings->option_text = std::string(*option_text);
  settings->allow_shell = allow_shell;
  settings->target = target;
  return [settings](std::string_view path) { return open_directory_member(*settings, path); };
}

OpenResult<OpenedSource> open_corpus_prefix_target(std::string_view rest, std::string_view route,
                                                   const OpenOptions& options, TargetOptions& into) {
  std::optional<ConlluFiles> treebank;
  if (auto directory = split_document_directory_target(rest, &treebank)) {
    std::optional<std::string_view> option_text;
    if (rest.find('?') != std::string_view::npos) option_text = directory->second;
    // An option every member would refuse is refused once, here; the members
    // parse it again into their own copy of the settings.
    TargetOptions scratch = into;
    if (auto checked = parse_corpus_options(option_text, route, scratch); !checked)
      return std::unexpected(std::move(checked.error()));
    return open_document_directory(directory->first, options.include_hidden, options.no_ignore,
                                   make_member_opener(route, option_text, options.allow_shell, into), into,
                                   route == "text");
  }
  const CorpusTarget target = split_corpus_target(rest);
  auto model = route == "lit" ? open_lit_route(target.path, target.options, options.allow_shell, into)
                              : open_corpus_route(target.path, target.options, options.allow_shell, into,
                                                  std::move(treebank));
  if (!model) return std::unexpected(std::move(model.error()));
  // The road's events and trees are gone; their pages would stay resident beside the model.
  release_free_heap();
  return box_text_model(std::move(*model));
}

}  // namespace nilvo
