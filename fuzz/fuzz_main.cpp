// Mutation runs over the readers of outside files, for the sanitizer build:
//
//   nilvo-fuzz FORMAT RUNS SEED_FILE...
//
// FORMAT is one of chm, zip, tar, tgz, 7z, rar, mhtml, xlsx, xls, ods, sqlite,
// hwp, hwpx, conllu, yaml, serve, tulm, gemsu (a gemsu document opened as a
// source, every node read), source-c, source-js, source-py, source-rs (source text into
// its syntax tree), code-c, code-js, code-py, code-rs (source text into its
// code model) and nast (a syntax-tree cache file, made from the seed source,
// its trailer hash made good after each change so the records are reached).
// Each run takes a seed, changes a few of its bytes (flips, small or extreme
// numbers over a field, cut, copied or dropped spans) with a
// fixed random sequence, and hands the result to the format's reader, whose
// every member, table or value is then read. A crash, a sanitizer report or a
// hang is the finding; the readers' own refusals are expected. The same
// arguments give the same runs.

#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-gemsu/src/adapter/adapter.hpp"
#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-open/src/text/text.hpp"
#include "nilvo-serve/src/values/values.hpp"
#include "nilvo-sqlite/src/adapter/adapter.hpp"
#include "nilvo-text-hwpx/src/hwp5/hwp5.hpp"
#include "nilvo-tree-sitter/src/ast_cache/ast_cache.hpp"
#include "nilvo-code/src/lib/code_model.hpp"
#include "nilvo-tree-sitter/src/lib/syntax_tree.hpp"
#include "nilvo-xlsx/src/adapter/adapter.hpp"
#include "tulm/src/anno/anno.hpp"
#include "tulm/src/compiler/compiler.hpp"
#include "tulm/src/denorm/denorm.hpp"
#include "tulm/src/fmt/fmt.hpp"
#include "tulm/src/lexer/lexer.hpp"
#include "tulm/src/library/library.hpp"
#include "tulm/src/rex/rex.hpp"
#include "tulm/src/unit/unit.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string scratch_file(const std::string& extension, const std::string& bytes) {
  static const fs::path dir = [] {
    fs::path made = fs::temp_directory_path() / ("nilvo-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(made);
    return made;
  }();
  const fs::path path = dir / ("input." + extension);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return path.string();
}

// Every node's value and name below the root, the way a query over it would.
void read_all(const nilvo::Adapter& source) {
  std::vector<nilvo::NodeId> pending{source.root()};
  for (std::size_t seen = 0; !pending.empty() && seen < 100000; ++seen) {
    const nilvo::NodeId node = pending.back();
    pending.pop_back();
    (void)source.name(node);
    (void)source.default_value(node);
    for (nilvo::NodeId child : source.children(node)) pending.push_back(child);
  }
  (void)nilvo::take_source_error();
}

void archive(const std::string& extension, const std::string& bytes) {
  auto opened = nilvo::archive_open(scratch_file(extension, bytes), {});
  if (opened) read_all(**opened);
}

void workbook(const std::string& extension, const std::string& bytes) {
  auto opened = nilvo::open_workbook_source(scratch_file(extension, bytes));
  if (opened) read_all(**opened);
}

void database(const std::string& bytes) {
  auto opened = nilvo::open_sqlite_source(scratch_file("db", bytes));
  if (opened) read_all(**opened);
}

void conllu(const std::string& bytes) { (void)nilvo::read_conllu_model(bytes); }

// YAML into the document model, and again into a value as decode gives it.
void yaml_text(const std::string& bytes) {
  if (auto document = nilvo::read_yaml_document_reporting(bytes)) (void)nilvo::document_to_value(*document, false);
}

void serve_reply(const std::string& bytes) {
  bool too_many = false;
  (void)nilvo::read_plain_node_list(bytes, 1 << 16, too_many);
  if (auto document = nilvo::read_json_document(bytes)) (void)nilvo::reply_to_value(*document);
}

// A gemsu document opened as a source, every node's operations and path read.
void gemsu_document(const std::string& bytes) {
  auto source = nilvo::open_gemsu(bytes, "");
  if (!source) return;
  static constexpr std::string_view properties[] = {"ord", "sim", "symbol", "onym", "text", "body", "lemma",
                                                    "hypograph", "param", "value", "scheme", "target", "genoses",
                                                    "dialect"};
  static constexpr std::string_view attributes[] = {"form", "keyword", "short-desc", "long-desc", "bracket-matching",
                                                    "resolved", "lang", "media", "sha256", "dialect",
                                                    "dialect-version"};
  for (nilvo::NodeId id = 0; id <= source->node_count(); ++id) {
    (void)source->children(id);
    (void)source->traits(id);
    (void)source->default_value(id);
    for (std::string_view name : properties) (void)source->property(id, name);
    for (std::string_view name : attributes) (void)source->metadata(id, name);
    (void)source->links(id);
    (void)source->backlinks(id);
    (void)source->referrers_of(id, std::nullopt, std::nullopt);
    for (std::string_view name : {"onym", "param", "target"}) (void)source->resolve(id, name, std::nullopt);
    (void)nilvo::gemsu_node_path(*source, id);
  }
}

// The text lexed in every profile, compiled and denormalised, loaded as both library kinds (a loaded
// unit library converts each of its units), and each line given to every line
// reader; a line that compiles as a type pattern is matched against itself.
void tulm_text(const std::string& bytes) {
  for (auto profile : {nilvo::LexProfile::Data, nilvo::LexProfile::TypeLibrary, nilvo::LexProfile::UnitLibrary})
    (void)nilvo::lex_tulm(bytes, profile);
  // Compiled alone (no registries), denormalised and laid out again.
  nilvo::Resolver context;
  if (const auto stream = nilvo::compile_tulm(bytes, context)) {
    (void)nilvo::unbuild(*stream);
    if (const auto dulm = nilvo::denormalize(*stream)) (void)nilvo::unbuild(*dulm);
  }
  (void)nilvo::denormalize(bytes);
  (void)nilvo::load_type_library(bytes);
  if (const auto units = nilvo::load_unit_library(bytes))
    for (const auto& [name, definition] : units->units) (void)nilvo::si_unit_of(name, units->units);
  const nilvo::UnitTable library{{"furlong", {"m", "201.168", std::nullopt, std::nullopt}}};
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    (void)nilvo::parse_annotation(line);
    (void)nilvo::parse_constraint_line(line);
    (void)nilvo::parse_dimension_line(line);
    (void)nilvo::si_unit_of(line, library);
    (void)nilvo::normalize_unit_expression(line);
    if (const auto pattern = nilvo::compile_type_pattern(line)) (void)nilvo::type_pattern_is_match(*pattern, line);
  }
}

void source_tree(const std::string& extension, const std::string& bytes) {
  auto tree = nilvo::parse_tree_sitter(bytes, extension);
  if (!tree) return;
  read_all(*tree);
  for (nilvo::NodeId node = 0; node < tree->nodes().size(); node += 97) (void)nilvo::tree_sitter_node_path(*tree, node);
}

// A source text as its code model: every node's answers, its path and its
// references in both directions.
void code_model_text(std::string_view extension, const std::string& bytes) {
  auto model = nilvo::read_code_text(bytes, extension);
  if (!model) return;
  read_all(*model);
  for (nilvo::NodeId node = 0; node < model->nodes().size(); ++node) {
    (void)model->links(node);
    (void)model->backlinks(node);
    if (node % 97 == 0) (void)model->node_path(node);
  }
}

// The source text whose cache file the nast runs change, set by its seed form.
std::string& nast_text() {
  static std::string text;
  return text;
}

const nilvo::Grammar& nast_grammar() { return *nilvo::grammar_for_extension("py"); }

std::string nast_directory() { return (fs::temp_directory_path() / ("nilvo-fuzz-" + std::to_string(::getpid()))).string(); }

// A seed source as the cache file of its tree.
std::string nast_seed(const std::string& source) {
  nast_text() = source;
  const auto tree = nilvo::parse_tree_sitter_uncached(source, "py");
  if (!tree) return {};
  const nilvo::Grammar& grammar = nast_grammar();
  return nilvo::ast_cache_file_bytes(tree->nodes(), grammar.id, grammar, nilvo::sha256_digest(source).value(), source.size())
      .value_or(std::string());
}

void nast_file(const std::string& bytes) {
  std::string file = bytes;
  if (file.size() >= 8) {
    const std::uint64_t hash = nilvo::fnv1a_64(std::string_view(file).substr(0, file.size() - 8));
    for (int k = 0; k < 8; ++k) file[file.size() - 8 + k] = static_cast<char>(hash >> (8 * k));
  }
  const std::string& text = nast_text();
  const nilvo::Grammar& grammar = nast_grammar();
  const nilvo::Sha256Digest digest = nilvo::sha256_digest(text).value();
  const std::string path = nilvo::ast_cache_path(nast_directory(), grammar.id, nilvo::ast_cache_key(grammar.id, grammar)->digest,
                                                 nilvo::hex_encode_digest(digest));
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
  const auto nodes = nilvo::ast_cache_load(nast_directory(), grammar.id, grammar, digest, text);
  if (!nodes) return;
  // What loads must hold together as a parse's list does.
  for (std::size_t i = 0; i < nodes->size(); ++i) {
    const nilvo::SyntaxNode& node = (*nodes)[i];
    if ((i == 0) == node.parent.has_value() || (node.parent && *node.parent >= i) || node.end_byte > text.size() ||
        node.start_byte > node.end_byte)
      std::abort();
  }
  read_all(nilvo::TreeSitterAdapter(text, *nodes));
}

// The form a seed takes before it is changed; the file as read when none is named.
std::string seed_form(const std::string& format, const std::string& seed) {
  if (format == "nast") return nast_seed(seed);
  return seed;
}

const std::map<std::string, std::function<void(const std::string&)>>& targets() {
  static const std::map<std::string, std::function<void(const std::string&)>> table = {
      {"chm", [](const std::string& b) { archive("chm", b); }},
      {"zip", [](const std::string& b) { archive("zip", b); }},
      {"tar", [](const std::string& b) { archive("tar", b); }},
      {"tgz", [](const std::string& b) { archive("tar.gz", b); }},
      {"7z", [](const std::string& b) { archive("7z", b); }},
      {"rar", [](const std::string& b) { archive("rar", b); }},
      {"mhtml", [](const std::string& b) { archive("mht", b); }},
      {"xlsx", [](const std::string& b) { workbook("xlsx", b); }},
      {"xls", [](const std::string& b) { workbook("xls", b); }},
      {"ods", [](const std::string& b) { workbook("ods", b); }},
      {"sqlite", database},
      {"hwp", [](const std::string& b) { (void)nilvo::hwp_text(b); }},
      {"hwpx", [](const std::string& b) { (void)nilvo::hwpx_text(b); }},
      {"conllu", conllu},
      {"yaml", yaml_text},
      {"serve", serve_reply},
      {"tulm", tulm_text},
      {"gemsu", gemsu_document},
      {"source-c", [](const std::string& b) { source_tree("c", b); }},
      {"source-js", [](const std::string& b) { source_tree("js", b); }},
      {"source-py", [](const std::string& b) { source_tree("py", b); }},
      {"source-rs", [](const std::string& b) { source_tree("rs", b); }},
      {"code-c", [](const std::string& b) { code_model_text("c", b); }},
      {"code-js", [](const std::string& b) { code_model_text("js", b); }},
      {"code-py", [](const std::string& b) { code_model_text("py", b); }},
      {"code-rs", [](const std::string& b) { code_model_text("rs", b); }},
      {"nast", nast_file},
  };
  return table;
}

std::string mutate(std::string bytes, std::mt19937_64& random) {
  if (bytes.empty()) bytes.push_back('\0');
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::size_t changes = 1 + below(4);
  for (std::size_t c = 0; c < changes && !bytes.empty(); ++c) {
    const std::size_t at = below(bytes.size());
    switch (below(6)) {
      case 0:
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << below(8)));
        break;
      case 1: {
        static constexpr unsigned char extremes[] = {0x00, 0x01, 0x02, 0x7F, 0x80, 0xFF};
        bytes[at] = static_cast<char>(extremes[below(sizeof extremes)]);
        break;
      }
      case 2: {
        // A little-endian field of 4 bytes set to a number a reader may trust.
        static constexpr std::uint32_t numbers[] = {0, 1, 2, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x8000};
        const std::uint32_t n = numbers[below(sizeof numbers / sizeof numbers[0])];
        for (std::size_t k = 0; k < 4 && at + k < bytes.size(); ++k) bytes[at + k] = static_cast<char>(n >> (8 * k));
        break;
      }
      case 3:
        bytes.resize(at + 1);
        break;
      case 4: {
        const std::size_t length = 1 + below(std::min<std::size_t>(64, bytes.size() - at));
        bytes.erase(at, length);
        break;
      }
      default: {
        const std::size_t from = below(bytes.size());
        const std::size_t length = 1 + below(std::min<std::size_t>(64, bytes.size() - from));
        bytes.insert(at, bytes.substr(from, length));
        break;
      }
    }
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || !targets().contains(argv[1])) {
    std::fprintf(stderr, "usage: nilvo-fuzz FORMAT RUNS SEED_FILE...\n");
    return 2;
  }
  const auto& target = targets().at(argv[1]);
  const long runs = std::stol(argv[2]);
  std::vector<std::string> seeds;
  for (int i = 3; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "nilvo-fuzz: cannot read %s\n", argv[i]);
      return 2;
    }
    seeds.push_back(seed_form(argv[1], std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())));
  }
  std::mt19937_64 random(0x6e696c766f);
  for (const std::string& seed : seeds) target(seed);
  for (long run = 0; run < runs; ++run) target(mutate(seeds[static_cast<std::size_t>(run) % seeds.size()], random));
  std::error_code ignored;
  fs::remove_all(fs::temp_directory_path() / ("nilvo-fuzz-" + std::to_string(::getpid())), ignored);
  std::printf("nilvo-fuzz %s: %ld runs\n", argv[1], runs);
  return 0;
}
