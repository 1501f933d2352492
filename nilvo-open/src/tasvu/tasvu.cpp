#include "nilvo-open/src/tasvu/tasvu.hpp"

#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-compose/src/compose/compose.hpp"

#include "gemsu/src/parser/parser.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-open/src/format/format_table.hpp"
#include "nilvo-text-tasvu/src/identity/identity.hpp"
#include "nilvo-text-tasvu/src/lib/lib.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// What an importer is given: the decoded text, the file's bytes, or the path
// (the readers that open the file themselves).
enum class TasvuInput : std::uint8_t { text, bytes, path };

struct TasvuFormat {
  std::string_view name;  // as format= writes it
  std::string_view word;  // the reading it selects
  TasvuInput input;
  // What its reading holds per byte of the file before the import charges
  // its own: the text or bytes, and for XML the markup library's tree of
  // them (an OSIS or TEI file peaks near ten times its size when read whole).
  unsigned held_per_byte = 1;
};

// The values format= takes, compared exactly; the words the file name gives
// (`import_word_by_name`) are among them.
constexpr TasvuFormat kTasvuFormats[] = {
    {"md", "md", TasvuInput::text},         {"markdown", "md", TasvuInput::text},
    {"dj", "djot", TasvuInput::text},       {"djot", "djot", TasvuInput::text},
    {"html", "html", TasvuInput::text},     {"rst", "rst", TasvuInput::text},
    {"org", "org", TasvuInput::text},       {"usfm", "usfm", TasvuInput::text},
    {"sfm", "usfm", TasvuInput::text},
    {"tei", "tei", TasvuInput::text, xml_held_per_byte},
    {"usx", "usx", TasvuInput::text, xml_held_per_byte},
    {"fb2", "fb2", TasvuInput::text, xml_held_per_byte},
    {"rnc", "rnc", TasvuInput::text, xml_held_per_byte},
    {"jats", "jats", TasvuInput::text, xml_held_per_byte},
    {"osis", "osis", TasvuInput::text, xml_held_per_byte},
    {"proiel", "proiel", TasvuInput::text, xml_held_per_byte},
    {"docbook", "docbook", TasvuInput::text, xml_held_per_byte},
    {"opencorpora", "opencorpora", TasvuInput::text, xml_held_per_byte},
    {"bib", "bib", TasvuInput::text},       {"docx", "docx", TasvuInput::bytes},
    {"dsl", "dsl", TasvuInput::path},       {"gvx", "gvx", TasvuInput::path},
    {"gvk", "gvx", TasvuInput::path},
};

const TasvuFormat* tasvu_row(std::string_view name) {
  for (const TasvuFormat& row : kTasvuFormats)
    if (row.name == name) return &row;
  return nullptr;
}

struct OtherRoute {
  std::string_view extension;  // lowered
  std::string_view refusal;    // "{}" is the path
};

// Formats no gemsu import reads, and the route that reads each.
constexpr OtherRoute kOtherRoutes[] = {
    {"pdf", "gemsu cannot import a PDF \u2014 the print reading is text:{}"},
    {"ofd", "gemsu cannot import an OFD \u2014 the print reading is text:{}"},
    {"conllu", "gemsu cannot import CoNLL-U \u2014 corpus:{} reads its tokens"},
    {"conllup", "gemsu cannot import CoNLL-U \u2014 corpus:{} reads its tokens"},
};


std::string with_path(std::string_view line, std::string_view shown) {
  std::string out(line);
  const std::size_t at = out.find("{}");
  out.replace(at, 2, shown);
  return out;
}

// A file `file_past_budget` refused, under the import's wording as a refusal
// while reading would be.
OpenResult<TextModel> refusal_unread(std::uint64_t bound, std::string_view shown,
                                     std::optional<std::string_view> forced) {
  std::expected<TextModel, TasvuError> refused =
      std::unexpected(TasvuError::gemsu(gemsu::GemsuError(gemsu::GemsuErrorKind::other(document_memory_message(bound)))));
  return forced ? with_open_context(std::move(refused), importing_gemsu_format_context, shown, *forced)
                : with_open_context(std::move(refused), importing_gemsu_context, shown);
}

// The text handed over is freed once imported: the tree and then the events
// take its place, never all at once.
std::expected<TextModel, TasvuError> import_text_then_build(std::string text, std::string_view word) {
  if (word == "bib") return read_bibliography(text);
  return read_gemsu_text(std::move(text), word);
}

// The reading's input, as the reading takes it: the decoded text, the file's
// bytes, or the path. `forced` is the format= word as written, when it chose.
OpenResult<TextModel> read_for_import(std::string_view path, const TasvuFormat& format, TargetOptions& options,
                                      std::optional<std::string_view> forced) {
  const std::string shown = redact_target_password(path);
  if (format.input == TasvuInput::path) {
    // These readers open their file (and the files beside it) themselves.
    if (const auto slash = archive_part_of(path))
      return open_message("reading " + shown + ": " +
                          std::string(format.word == "dsl" ? "a dictionary" : "an gemsu document") +
                          " is read from a file of its own, not from inside " +
                          redact_target_password(path.substr(0, *slash)));
    if (format.word == "dsl") {
      auto model = forced ? with_open_context(read_dsl_dictionary(path), importing_gemsu_format_context, shown, *forced)
                          : with_open_context(read_dsl_dictionary(path), importing_dictionary_context, shown);
      if (model) set_text_source_name(*model, shown);
      return model;
    }
    auto model = with_open_context(read_gemsu_file_text(path), reading_gemsu_context, shown);
    if (model) set_text_source_name(*model, shown);
    return model;
  }
  if (format.input == TasvuInput::bytes) {
    if (const auto bound = file_past_budget(path, format.held_per_byte)) return refusal_unread(*bound, shown, forced);
    OpenResult<std::string> bytes = open_message("");
    if (auto member = read_archive_member(path, options, true)) {
      bytes = std::move(*member);
      // A member of no bytes is an empty document, not a broken one.
      if (bytes && bytes->empty()) {
        TextModel empty = text_model_from_plain_text("");
        set_text_source_name(empty, shown);
        return empty;
      }
    } else if (auto read = read_file_bytes(path)) {
      bytes = std::move(*read);
    } else {
      return std::unexpected(OpenError(std::move(read.error())));
    }
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto read = import_docx_bytes(*bytes);
    std::string().swap(*bytes);
    OpenResult<TextModel> model = forced
                                      ? with_open_context(std::move(read), importing_gemsu_format_context, shown, *forced)
                                      : with_open_context(std::move(read), importing_gemsu_context, shown);
    if (model) set_text_source_name(*model, shown);
    return model;
  }
  if (const auto bound = file_past_budget(path, format.held_per_byte)) return refusal_unread(*bound, shown, forced);
  auto text = read_document_text(path, options);
  if (!text) return std::unexpected(std::move(text.error()));
  auto read = import_text_then_build(std::move(*text), format.word);
  OpenResult<TextModel> model = forced ? with_open_context(std::move(read), importing_gemsu_format_context, shown, *forced)
                                       : with_open_context(std::move(read), importing_gemsu_context, shown);
  if (model) set_text_source_name(*model, shown);
  return model;
}

}  // namespace

std::optional<std::size_t> archive_part_of(std::string_view path) {
  for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
    if (slash == 0) continue;
    const std::string head(path.substr(0, slash));
    struct stat info {};
    if (::stat(head.c_str(), &info) != 0) return std::nullopt;
    if (S_ISDIR(info.st_mode)) continue;
    if (!S_ISREG(info.st_mode) || !is_archive_path(head)) return std::nullopt;
    return slash;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> file_past_budget(std::string_view path, unsigned held_per_byte) {
  if (archive_part_of(path)) return std::nullopt;
  std::error_code unsized;
  const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(std::string(path)), unsized);
  const std::uint64_t bound = document_memory_bound();
  // Past the whole-file bound the read refuses it, which no budget lifts.
  if (unsized || size <= bound / held_per_byte || size > whole_file_bound) return std::nullopt;
  return bound;
}

namespace {

// Why a member could not be read, as its archive told it (a damaged zip
// member, a bound), else `otherwise`.
std::string member_failure(bool error_before, std::string otherwise) {
  if (!error_before)
    if (std::optional<std::string> told = take_source_error()) return std::move(*told);
  return otherwise;
}

}  // namespace

std::optional<OpenResult<std::string>> read_archive_member(std::string_view path, TargetOptions& into, bool bytes) {
  const bool error_before = current_frame().source_error.has_value();
  const std::optional<std::size_t> slash = archive_part_of(path);
  if (!slash) return std::nullopt;
  const std::string head(path.substr(0, *slash));
  const std::string shown = redact_target_password(path);
  auto decode = resolve_encoding_option(into);
  if (!decode) return std::unexpected(std::move(decode.error()));
  // One budget of decompressed bytes for every level the path opens.
  const SharedDecompressionBudget budget = std::make_shared<DecompressionBudget>(archive_memory_bound);
  auto archive = with_open_context(open_archive_budgeted(head, *decode, budget), "opening archive");
  if (!archive) return std::unexpected(std::move(archive.error()));
  std::shared_ptr<const ArchiveAdapter> held_tree = std::move(*archive);
  // The inner archives' bytes are held while the path is walked: one reading
  // of the memory budget in force, as at the top.
  const MemoryBudget reading;
  std::vector<MemoryCharge> held_levels;
  std::size_t inside = *slash + 1;  // where the member path of the archive walked starts
  unsigned depth = 0;
  bool missing = false;
  NodeId node = held_tree->root();
  for (std::size_t at = inside; at < path.size() && !missing;) {
    const std::size_t cut = std::min(path.find('/', at), path.size());
    const std::string_view step = path.substr(at, cut - at);
    if (step.empty()) {
      at = cut + 1;
      continue;
    }
    const ArchiveNode* here = held_tree->node_at(node);
    // A member's own members first (a file that is a folder too holds both).
    if (const std::vector<NodeId> found = held_tree->children_named(node, step); !found.empty() || !here ||
                                                                                 !here->is_file) {
      missing = found.empty();
      if (!missing) node = found.front();
      at = cut + 1;
      continue;
    }
    // A step below a file member goes on inside it, an archive opened from its
    // bytes under the checks the top one's member has.
    std::string_view nested = path.substr(0, at);
    while (nested.ends_with('/')) nested.remove_suffix(1);
    const std::string nested_shown = redact_target_password(nested);
    if (++depth > nested_archive_depth_bound)
      return open_message("reading " + shown + ": " + nested_shown + ": " + nested_archive_depth_refusal());
    if (here->size && *here->size > document_memory_bound())
      return open_message("reading " + shown + ": " + document_memory_message(document_memory_bound()));
    std::optional<std::string> archive_bytes = held_tree->read_member_bytes(here->slot);
    if (!archive_bytes)
      return open_message("reading " + shown + ": " +
                          member_failure(error_before, nested_shown + ": the member cannot be read"));
    held_levels.emplace_back(archive_bytes->size());
    if (const auto bound = memory_budget_passed())
      return open_message("reading " + shown + ": " + document_memory_message(*bound));
    auto opened = open_archive_bytes(nested_shown, std::move(*archive_bytes), *decode, budget);
    if (!opened) {
      // Bytes of no archive read from memory hold no members.
      if (opened.error().variant() != ArchiveError::Variant::Format)
        return open_message("reading " + shown + ": " + nested_shown + ": " + opened.error().message());
      missing = true;
      continue;
    }
    held_tree = std::move(*opened);
    node = held_tree->root();
    inside = at;
  }
  if (missing) {
    std::string_view within = path.substr(0, inside - 1);
    while (within.ends_with('/')) within.remove_suffix(1);
    return open_message("reading " + shown + ": " + redact_target_password(within) + " holds no member " +
                        std::string(path.substr(inside)));
  }
  const ArchiveAdapter& tree = *held_tree;
  const ArchiveNode* member = tree.node_at(node);
  // The member's size from the archive's directory is asked of the budget as a
  // plain file's is: past it the member is refused before it is inflated.
  if (member && member->is_file && member->size && *member->size > document_memory_bound())
    return open_message("reading " + shown + ": " + document_memory_message(document_memory_bound()));
  if (bytes) {
    std::optional<std::string> held = member && member->is_file ? tree.read_member_bytes(member->slot) : std::nullopt;
    if (!held) return open_message("reading " + shown + ": " + member_failure(error_before, "the member cannot be read"));
    return std::move(*held);
  }
  std::optional<Value> text = tree.default_value(node);
  if (!text || !text->is(ValueTag::Text)) {
    // A member whose bytes do not decode is refused with the decoder's reason.
    std::optional<std::string> held = member && member->is_file ? tree.read_member_bytes(member->slot) : std::nullopt;
    if (auto options = resolve_encoding_option(into); held && options)
      if (auto decoded = decode_text_bytes(*options, member->name, *held); !decoded) {
        std::string cause;
        decoded.error().display(cause);
        return open_message(member_refusal(shown, cause));
      }
    return open_message("reading " + shown + ": " + member_failure(error_before, "the member is no text"));
  }
  return std::move(text->as_text());
}

OpenResult<std::string> read_document_text(std::string_view path, TargetOptions& options) {
  if (auto member = read_archive_member(path, options, false)) {
    if (*member && (*member)->starts_with("\xEF\xBB\xBF")) (*member)->erase(0, 3);
    return std::move(*member);
  }
  return read_text_without_bom(path, options);
}

OpenResult<TextModel> open_tasvu_model(std::string_view path, TargetOptions& options) {
  const std::string shown = redact_target_password(path);
  const std::string extension = lowered_extension(path).value_or("");
  const std::optional<std::string_view> named = import_word_by_name(path);
  // A bare ".xml" is read by the vocabulary it declares; a double extension
  // (".tei.xml") decides only where the text declares none.
  if (extension == "xml") {
    if (const auto bound = file_past_budget(path, xml_held_per_byte)) return refusal_unread(*bound, shown, std::nullopt);
    auto text = read_document_text(path, options);
    if (!text) return std::unexpected(std::move(text.error()));
    std::optional<std::string_view> identity = detect_xml_identity(*text);
    if (!identity) identity = named;
    if (!identity)
      return open_message(shown +
                          " declares no XML identity this route knows (no namespace, DOCTYPE, or unambiguous root) "
                          "\u2014 force one with tasvu:" +
                          shown + "?format=tei|docbook|jats|usx|osis|fb2|rnc|opencorpora|proiel");
    // The identity found is passed down: the importer does not detect it again.
    auto model = with_open_context(import_text_then_build(std::move(*text), *identity), importing_gemsu_context, shown);
    if (model) set_text_source_name(*model, shown);
    return model;
  }
  if (named)
    if (const TasvuFormat* format = tasvu_row(*named)) return read_for_import(path, *format, options, std::nullopt);
  if (!named) {
    // The bytes decide before the name: a text that declares a vocabulary is read by it.
    // A member that cannot be read fails with its archive's reason (its damage), not the name's refusal.
    if (archive_part_of(path))
      if (auto member = read_archive_member(path, options, true); member && !*member)
        return std::unexpected(std::move(member->error()));
    if (const auto bound = file_past_budget(path, 1)) return refusal_unread(*bound, shown, std::nullopt);
    auto text = read_document_text(path, options);
    if (text)
      if (const std::optional<std::string_view> identity = detect_xml_identity(*text)) {
        auto model =
            with_open_context(import_text_then_build(std::move(*text), *identity), importing_gemsu_context, shown);
        if (model) set_text_source_name(*model, shown);
        return model;
      }
  }
  for (const OtherRoute& other : kOtherRoutes)
    if (other.extension == extension) return open_message(with_path(other.refusal, shown));
  return open_message("no gemsu import for this format yet \u2014 the native reading is text:" + shown);
}

OpenResult<std::string> read_text_without_bom(std::string_view path, TargetOptions& options) {
  auto text = read_text_source(path, options);
  if (text && text->starts_with("\xEF\xBB\xBF")) text->erase(0, 3);
  return text;
}

OpenResult<TextModel> import_into_gemsu(std::string_view target, TargetOptions& options) {
  options.references.reset();
  const std::size_t question = target.find('?');
  const std::string_view path = target.substr(0, question);
  std::optional<std::string_view> format;
  std::optional<std::uint64_t> memory;
  if (question != std::string_view::npos) {
    for (const QueryPair& option : split_query_pairs(target.substr(question + 1), true)) {
      if (option.has_value && option.name == "format") {
        format = option.value;
      } else if (option.has_value && option.name == "encoding") {
        if (auto refused = store_encoding_option(option.value, options)) return std::unexpected(std::move(*refused));
      } else if (option.has_value && option.name == "references") {
        if (auto refused = check_reference_standard(option.value)) return std::unexpected(std::move(*refused));
        options.references = std::string(option.value);
      } else if (option.has_value && option.name == "memory") {
        auto bytes = read_budget_count("memory", option.value);
        if (!bytes) return open_message(std::move(bytes.error()));
        memory = *bytes;
      } else {
        return open_message("unknown tasvu option " + shown_option(option) +
                            " \u2014 supported: format=, encoding=, references=, memory=");
      }
    }
  }
  // The reading's memory budget (the gemsu road, its import and the model).
  const gemsu::DocumentMemorySetting budget(memory.value_or(gemsu::default_document_memory));
  if (!format) return open_tasvu_model(path, options);
  const TasvuFormat* chosen = tasvu_row(*format);
  if (chosen == nullptr)
    return open_message("unknown tasvu format " + debug_text_of(*format) +
                        " \u2014 known: md, html, rst, org, djot, tei, docbook, jats, usx, osis, fb2, usfm, docx, dsl, "
                        "gvx, bib");
  return read_for_import(path, *chosen, options, *format);
}

}  // namespace nilvo
