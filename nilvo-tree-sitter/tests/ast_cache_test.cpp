/*
 * Exercises the syntax tree cache from its byte coding up to the parse entry that uses it. An
 * uncached parse supplies the reference nodes, which are compared with what a direct load and the
 * cached entry return. For damage tests a valid file is decoded into header, tables and records,
 * changed in one place and encoded again with a matching hash. The cache directory is a setting of
 * the calling thread, so a guard object sets it before the parse and clears it afterwards; direct
 * loads and stores take the directory as an argument.
 */
#include "nilvo-tree-sitter/src/ast_cache/ast_cache.hpp"
#include "nilvo-tree-sitter/src/grammar/grammar.hpp"
#include "nilvo-tree-sitter/src/lib/syntax_tree.hpp"
#include "nilvo-tree-sitter/tests/fixtures.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace nilvo {
namespace {

namespace fs = std::filesystem;

using syntax_tree_tests::data_dir;
using syntax_tree_tests::file_text;

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// caller reads it back. An existing file is truncated first.
void put_file(const std::string& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A fresh cache directory set for this thread, cleared and removed after.
class CacheDirectory {
 public:
  // The tag keeps the directories of different tests apart and the process id those of parallel
  // runs. Anything left by an earlier process with the same id is removed, so a first load is a
  // true miss.
  explicit CacheDirectory(const std::string& tag)
      : root_(fs::temp_directory_path() / ("nilvo-ast-cache-" + tag + "-" + std::to_string(::getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_);
    set_ast_cache_dir(root_.string());
  }
  // The setting is cleared before the directory goes, so no later parse on this thread is sent to
  // a removed path.
  ~CacheDirectory() {
    set_ast_cache_dir(std::nullopt);
    fs::remove_all(root_);
  }
  std::string path() const { return root_.string(); }
  // Bare file names from any depth below the root. Directories are left out, so an empty result
  // means that no file was stored, not that no directory was made.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root_))
      if (entry.is_regular_file()) out.push_back(entry.path().filename().string());
    return out;
  }

 private:
  fs::path root_;
};

// Where the cache keeps this text's tree: the path depends on the grammar's fingerprint as well as
// on the digest of the text, so either one changing leads to another file.
std::string cache_file(const CacheDirectory& dir, const Grammar& grammar, std::string_view text) {
  return ast_cache_path(dir.path(), grammar.id, ast_cache_key(grammar.id, grammar)->digest,
                        hex_encode_digest(sha256_digest(text).value()));
}

// The reference result, parsed without touching the cache. The error message is evaluated only
// when the expectation fails, so error() is never called on a good tree; after a failure the
// caller gets an empty list.
std::vector<SyntaxNode> fresh_nodes(std::string_view text, std::string_view extension) {
  auto tree = parse_tree_sitter_uncached(text, extension);
  EXPECT_TRUE(tree) << tree.error().message();
  return tree ? tree->nodes() : std::vector<SyntaxNode>{};
}

// Asks the cache directly, because parse_tree_sitter gives the same nodes on a hit and on a miss
// and so cannot show which one happened.
std::optional<std::vector<SyntaxNode>> load(const CacheDirectory& dir, const Grammar& grammar, std::string_view text) {
  return ast_cache_load(dir.path(), grammar.id, grammar, sha256_digest(text).value(), text);
}

void store(const CacheDirectory& dir, const Grammar& grammar, std::string_view text,
           const std::vector<SyntaxNode>& nodes) {
  ast_cache_store(dir.path(), nodes, grammar.id, grammar, sha256_digest(text).value(), text.size());
}

TEST(AstCacheLeb128, Values) {
  using Bytes = std::vector<std::uint8_t>;
  // Each byte gives seven bits, lowest group first, and a set high bit means that more follow. For
  // e5 8e 26 the groups are 101, 14 and 38: 101 + 14 * 128 + 38 * 16384 = 624485.
  const struct {
    Bytes bytes;
    std::optional<std::uint64_t> value;
    // Bytes consumed; compared only in rows that expect a value.
    std::size_t cursor;
  } rows[] = {
      {{0x00}, 0, 1},
      {{0x7f, 0x55}, 127, 1},
      {{0xe5, 0x8e, 0x26}, 624485, 3},
      {{0x80, 0x01}, 128, 2},
      {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}, UINT64_MAX, 10},
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, std::uint64_t{1} << 63, 10},
      // Of a tenth byte only bit 63 counts; with its high bit set it is no value.
      {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}, UINT64_MAX, 10},
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x81}, std::nullopt, 0},
      {{}, std::nullopt, 0},
      {{0x80}, std::nullopt, 0},
      {{0xff, 0xff}, std::nullopt, 0},
  };
  for (const auto& row : rows) {
    std::size_t cursor = 0;
    EXPECT_EQ(read_leb128(row.bytes, cursor), row.value) << testing::PrintToString(row.bytes);
    if (row.value) EXPECT_EQ(cursor, row.cursor);
  }
  // A cursor already beyond the two bytes must give no value instead of reading out of bounds.
  std::size_t past = 3;
  EXPECT_FALSE(read_leb128(Bytes{1, 2}, past));
  EXPECT_EQ(fnv1a_64(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a_64("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnv1a_64("foobar"), 0x85944171f73967e8ull);
}

TEST(AstCacheDirectory, NoneSetNothingWritten) {
  // HOME and XDG_CACHE_HOME both point into this empty directory, so a cache falling back to a
  // default place under either would leave something visible here.
  const fs::path home = fs::temp_directory_path() / ("nilvo-ast-home-" + std::to_string(::getpid()));
  fs::create_directories(home);
  const char* old_home = std::getenv("HOME");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string saved_home = old_home ? old_home : "";
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  EXPECT_FALSE(ast_cache_dir());
  // The second round repeats the same text, the case in which a cache would be used if one were
  // active.
  for (int round = 0; round < 2; ++round) {
    auto tree = parse_tree_sitter("def f():\n    return 1\n", "py");
    ASSERT_TRUE(tree);
  }
  EXPECT_TRUE(fs::is_empty(home));
  // Another thread's directory is its own.
  std::optional<std::string> seen_there;
  // The thread is joined within the same statement, so the captured locals outlive it and
  // seen_there is complete when it is read below.
  std::thread([&] {
    set_ast_cache_dir((home / "elsewhere").string());
    seen_there = ast_cache_dir();
  }).join();
  EXPECT_EQ(seen_there, (home / "elsewhere").string());
  EXPECT_FALSE(ast_cache_dir());
  ::unsetenv("XDG_CACHE_HOME");
  if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
  fs::remove_all(home);
}

class AstCacheRoundTrip : public testing::TestWithParam<const char*> {};

TEST_P(AstCacheRoundTrip, StoredTreeLoadsEqualToAFreshParse) {
  const std::string name = GetParam();
  const std::string extension = name.substr(name.rfind('.') + 1);
  const Grammar& grammar = *grammar_for_extension(extension);
  const std::string text = file_text(data_dir + name);
  CacheDirectory dir("trip-" + extension);
  const std::vector<SyntaxNode> fresh = fresh_nodes(text, extension);
  // The uncached parse above must not have stored anything, so the first lookup misses.
  ASSERT_FALSE(load(dir, grammar, text));
  auto first = parse_tree_sitter(text, extension);  // a miss: parses and stores
  ASSERT_TRUE(first);
  EXPECT_EQ(first->nodes(), fresh);
  const std::string path = cache_file(dir, grammar, text);
  ASSERT_TRUE(fs::exists(path)) << path;
  // The directory name carries the first 8 hex digits of the grammar's digest, and the next level
  // the first 2 of the text's digest; the file name holds the text's digest in full.
  EXPECT_EQ(path, dir.path() + "/ast/v1/" + std::string(grammar.language) + "-" +
                      hex_encode_digest(ast_cache_key(grammar.id, grammar)->digest).substr(0, 8) + "/" +
                      hex_encode_digest(sha256_digest(text).value()).substr(0, 2) + "/" +
                      hex_encode_digest(sha256_digest(text).value()) + ".nast");
  const auto bytes = ast_cache_file_bytes(fresh, grammar.id, grammar, sha256_digest(text).value(), text.size());
  ASSERT_TRUE(bytes);
  // The file equals a separate encoding of the reference nodes byte for byte, so the same tree
  // always has to encode the same way.
  EXPECT_EQ(file_text(path), *bytes);
  EXPECT_EQ(file_text(path).substr(0, 8), "NILVOAST");
  const auto loaded = load(dir, grammar, text);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, fresh);
  // The hit: the same nodes through the entry, with the file left as it was.
  auto second = parse_tree_sitter(text, extension);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->nodes(), fresh);
  EXPECT_EQ(second->source(), text);
  EXPECT_EQ(dir.files().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AstCacheRoundTrip, testing::Values("sample.rs", "sample.py", "sample.js", "sample.c"));

// The varints of a file after its fixed header, read back.
struct Decoded {
  // Offsets used by the tests: version at 8, language at 12, source length at 104, node count at
  // 112, and the sizes of the kind and field tables at 120 and 122.
  std::string header;  // the fixed 124 bytes
  std::vector<std::uint64_t> kinds;
  std::vector<std::uint64_t> fields;
  std::vector<std::array<std::uint64_t, 7>> records;
};

// Meant for valid files only: each varint is dereferenced without a check, so damaged bytes must
// not be passed in.
Decoded decode(const std::string& file) {
  Decoded out;
  out.header = file.substr(0, 124);
  // Little-endian integer of the given width. The cast to an unsigned byte keeps a char above 0x7f
  // from spreading its sign bit over the higher bytes.
  const auto le = [&](std::size_t at, int width) {
    std::uint64_t v = 0;
    for (int k = 0; k < width; ++k) v |= std::uint64_t{static_cast<std::uint8_t>(file[at + k])} << (8 * k);
    return v;
  };
  // The last 8 bytes are the hash and not varints, so they are cut off here; the cursor has to
  // stop exactly in front of them.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size() - 8);
  std::size_t cursor = 124;
  for (std::uint64_t k = 0; k < le(120, 2); ++k) out.kinds.push_back(*read_leb128(bytes, cursor));
  for (std::uint64_t k = 0; k < le(122, 2); ++k) out.fields.push_back(*read_leb128(bytes, cursor));
  for (std::uint64_t n = 0; n < le(112, 8); ++n) {
    std::array<std::uint64_t, 7> record{};
    for (std::uint64_t& v : record) v = *read_leb128(bytes, cursor);
    out.records.push_back(record);
  }
  EXPECT_EQ(cursor, file.size() - 8);
  return out;
}

// The inverse of read_leb128: 300 is written as AC 02, its low seven bits with the high bit set
// and then 2. Zero still takes one byte.
void varint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

// The file again, with its hash made good; `raw_first` replaces the first
// record's first varint.
std::string encode(const Decoded& d, std::string_view raw_first = {}) {
  std::string out = d.header;
  for (std::uint64_t v : d.kinds) varint(out, v);
  for (std::uint64_t v : d.fields) varint(out, v);
  for (std::size_t n = 0; n < d.records.size(); ++n)
    for (std::size_t k = 0; k < 7; ++k) {
      // Lets a malformed varint into the file, which varint() itself cannot produce.
      if (n == 0 && k == 0 && !raw_first.empty()) out += raw_first;
      else varint(out, d.records[n][k]);
    }
  // The hash covers all bytes before it. Recomputing it lets a changed field get past the hash
  // comparison, so the check for that field is what has to refuse the file.
  const std::uint64_t hash = fnv1a_64(out);
  for (int shift = 0; shift < 64; shift += 8) out += static_cast<char>((hash >> shift) & 0xff);
  return out;
}

TEST(AstCacheFormat, OneNodeTreeAndATreeWithoutFields) {
  const Grammar& python = *grammar_for_extension("py");
  CacheDirectory dir("format");
  // Byte offsets stay 0, which fits the empty text this tree is stored for.
  std::vector<SyntaxNode> one(1);
  one[0].kind = "module";
  one[0].start_line = 1;
  one[0].end_line = 1;
  const auto bytes = ast_cache_file_bytes(one, python.id, python, sha256_digest("").value(), 0);
  ASSERT_TRUE(bytes);
  const Decoded d = decode(*bytes);
  ASSERT_EQ(d.kinds.size(), 1u);
  std::string kind_varint;
  varint(kind_varint, d.kinds[0]);
  // Header, the single kind, seven one-byte varints for the record, then the hash.
  EXPECT_EQ(bytes->size(), 124 + kind_varint.size() + 7 + 8);
  EXPECT_EQ(d.records.size(), 1u);
  EXPECT_EQ(d.records[0], (std::array<std::uint64_t, 7>{0, 0, 0, 0, 0, 1, 0}));
  // The explicit length 2 keeps the NUL in the expected string. Both numbers are little-endian:
  // version 1, and 2 for the language.
  EXPECT_EQ(d.header.substr(8, 2), std::string("\x01\x00", 2));
  EXPECT_EQ(d.header.substr(12, 2), std::string("\x02\x00", 2));
  store(dir, python, "", one);
  const auto loaded = load(dir, python, "");
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->size(), 1u);
  EXPECT_EQ((*loaded)[0], one[0]);
  EXPECT_FALSE((*loaded)[0].parent);
  EXPECT_TRUE((*loaded)[0].children.empty());

  // "x\ny\n": statements and names, none under a field.
  const std::string text = "x\ny\n";
  const auto plain = fresh_nodes(text, "py");
  ASSERT_GT(plain.size(), 2u);
  const Decoded flat = decode(*ast_cache_file_bytes(plain, python.id, python, sha256_digest(text).value(), text.size()));
  EXPECT_TRUE(flat.fields.empty());
  for (const auto& record : flat.records) EXPECT_EQ(record[2], 0u);

  // A kind the grammar does not name, or nodes out of order, are not stored.
  std::vector<SyntaxNode> foreign = one;
  foreign[0].kind = "no_such_kind";
  EXPECT_FALSE(ast_cache_file_bytes(foreign, python.id, python, sha256_digest("").value(), 0));
  std::vector<SyntaxNode> backwards = plain;
  ASSERT_EQ(plain.size(), 5u);  // module, then statement and identifier twice
  ASSERT_EQ(plain[3].start_byte, 2u);
  // The statement starts at byte 2, so its identifier would need a delta of -1, which an unsigned
  // varint cannot hold.
  backwards[4].start_byte = 1;  // before the statement that holds it
  EXPECT_FALSE(ast_cache_file_bytes(backwards, python.id, python, sha256_digest(text).value(), text.size()));
}

TEST(AstCacheMisses, DamagedForeignOrStaleFilesAreMissesAndReplaced) {
  const Grammar& python = *grammar_for_extension("py");
  const std::string text = file_text(data_dir + "sample.py");
  const std::vector<SyntaxNode> nodes = fresh_nodes(text, "py");
  CacheDirectory dir("misses");
  const std::string path = cache_file(dir, python, text);
  store(dir, python, text, nodes);
  const std::string valid = file_text(path);
  // 131 is one byte short of the header plus the hash, 124 + 8, and the valid file must be longer
  // for the truncation below to shorten it.
  ASSERT_GT(valid.size(), 131u);
  const Decoded base = decode(valid);
  ASSERT_GE(base.records.size(), 3u);
  ASSERT_FALSE(base.fields.empty());

  // Works on a copy, so each row differs from the valid file by its own change alone.
  const auto with = [&](auto change) {
    Decoded d = base;
    change(d);
    return encode(d);
  };
  std::string last = valid;
  last.back() ^= 1;
  // The first three rows break the file without mending the hash; the others carry a correct one
  // and must be caught by the check on the changed value itself. The last row passes its length,
  // 11, because the literal ends in a NUL.
  const std::vector<std::pair<std::string, std::string>> mutations = {
      {"last byte changed", last},
      {"truncated to 131 bytes", valid.substr(0, 131)},
      {"one byte appended", valid + "x"},
      {"magic", with([](Decoded& d) { d.header[0] = 'M'; })},
      {"version", with([](Decoded& d) { d.header[8] = 2; })},
      {"language", with([](Decoded& d) { d.header[12] = 3; })},
      {"grammar count", with([](Decoded& d) { d.header[20] ^= 1; })},
      {"source length", with([](Decoded& d) { d.header[104] ^= 1; })},
      {"node count", with([](Decoded& d) { d.header[112] ^= 1; })},
      {"kind id above 0xFFFF", with([](Decoded& d) { d.kinds[0] = 0x10000; })},
      {"kind id the grammar lacks", with([](Decoded& d) { d.kinds[0] = 0xFF00; })},
      {"field value past the table", with([](Decoded& d) { d.records[1][2] = d.fields.size() + 1; })},
      {"kind index past the table", with([](Decoded& d) { d.records[1][1] = d.kinds.size(); })},
      {"parent distance 0 on record 2", with([](Decoded& d) { d.records[1][0] = 0; })},
      {"parent distance past the start", with([](Decoded& d) { d.records[2][0] = 3; })},
      {"start delta that overflows", with([](Decoded& d) {
         d.records[1][3] = UINT64_MAX;
         d.records[1][4] = 1;  // wraps to 0, inside the text, were it not caught
       })},
      {"end byte past the text", with([&](Decoded& d) { d.records[0][4] = text.size() + 1; })},
      {"tenth varint byte with its high bit set",
       encode(base, std::string("\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x00", 11))},
  };
  for (const auto& [what, bytes] : mutations) {
    put_file(path, bytes);
    // Must come before the parse, which puts a good file back at the path.
    EXPECT_FALSE(load(dir, python, text)) << what;
    auto parsed = parse_tree_sitter(text, "py");  // the miss parses and stores again
    ASSERT_TRUE(parsed) << what;
    EXPECT_EQ(parsed->nodes(), nodes) << what;
    EXPECT_EQ(file_text(path), valid) << what << ": replaced";
    const auto hit = load(dir, python, text);
    ASSERT_TRUE(hit) << what;
    EXPECT_EQ(*hit, nodes) << what;
  }
  // Re-encoding without a change is the same valid file.
  EXPECT_EQ(encode(base), valid);

  // A named pipe planted at the path is a miss, never a wait for a writer; the parse goes on.
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(load(dir, python, text));
  auto parsed = parse_tree_sitter(text, "py");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->nodes(), nodes);
  // Clears whatever the parse left at the path, pipe or file, so that the store below starts from
  // nothing.
  fs::remove(path);
  store(dir, python, text, nodes);

  // Another text's file at this text's path: its digest and length differ.
  const std::string other = "def g():\n    pass\n";
  store(dir, python, other, fresh_nodes(other, "py"));
  // The copied file is intact, hash included, so only what its header says about the source can
  // refuse it.
  put_file(path, file_text(cache_file(dir, python, other)));
  EXPECT_FALSE(load(dir, python, text));
  store(dir, python, text, nodes);
  EXPECT_TRUE(load(dir, python, text));
  for (const std::string& name : dir.files()) EXPECT_FALSE(name.starts_with(".tmp")) << name;
}

TEST(AstCacheStore, TwoProcessesStoreTheSameTreeAtOnce) {
  const Grammar& c = *grammar_for_extension("c");
  const std::string text = file_text(data_dir + "sample.c");
  const std::vector<SyntaxNode> nodes = fresh_nodes(text, "c");
  CacheDirectory dir("race");
  const std::string path = cache_file(dir, c, text);
  for (int round = 0; round < 10; ++round) {
    // Each round stores to a missing file. In the first one the directories are missing too, so
    // the two processes also compete in creating them.
    fs::remove(path);
    // A starting gate: nothing is ever written, and a reader sees end of file only once all copies
    // of the write end are closed, the parent's last.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    pid_t children[2];
    for (pid_t& child : children) {
      child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        char go = 0;
        ::close(gate[1]);
        // The child has just closed its own write end; had it not, this read would wait forever.
        const bool opened = ::read(gate[0], &go, 1) == 0;  // both start when the gate closes
        // The child leaves through _exit, which runs no destructors, so it does not remove the
        // cache directory that the parent still uses.
        ast_cache_store(dir.path(), nodes, c.id, c, sha256_digest(text).value(), text.size());
        ::_exit(opened ? 0 : 1);
      }
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      // Status 0 says only that the gate worked; whether the store did is seen from the file
      // below.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // One name exactly: neither process may leave a temporary file beside the result.
    EXPECT_EQ(dir.files(), std::vector<std::string>{fs::path(path).filename().string()});
    const auto hit = load(dir, c, text);
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, nodes);
  }
}

TEST(AstCacheStore, OnlyItsOwnerMayWriteWhatItMakes) {
  const Grammar& rust = *grammar_for_extension("rs");
  const std::string text = "fn main() {}\n";
  CacheDirectory dir("modes");
  // With no umask the modes checked below come from the cache's own calls and not from the
  // environment. The old mask is put back right after the store.
  const mode_t before = ::umask(0);
  store(dir, rust, text, fresh_nodes(text, "rs"));
  ::umask(before);
  const std::string path = cache_file(dir, rust, text);
  const auto mode = [](const fs::path& at) {
    struct stat info {};
    EXPECT_EQ(::stat(at.c_str(), &info), 0) << at;
    return info.st_mode & 0777;
  };
  EXPECT_EQ(mode(path), 0600u);
  // Climbs from the file's directory to just below the cache root, which the test made itself:
  // four levels, ending with "ast".
  for (fs::path at = fs::path(path).parent_path(); at != fs::path(dir.path()); at = at.parent_path())
    EXPECT_EQ(mode(at), 0700u) << at;

  // A directory it cannot make leaves nothing behind and says nothing.
  const std::string blocked = dir.path() + "/file";
  put_file(blocked, "x");
  ast_cache_store(blocked, fresh_nodes(text, "rs"), rust.id, rust, sha256_digest(text).value(), text.size());
  EXPECT_EQ(file_text(blocked), "x");
}

TEST(AstCacheStore, ATextPastTheLimitNeverReachesTheCache) {
  CacheDirectory dir("limit");
  // One byte over the limit, 268435457 in all.
  const std::string huge(tree_sitter_source_limit + 1, ' ');
  auto refused = parse_tree_sitter(huge, "py");
  ASSERT_FALSE(refused);
  // The extension is a known one, so the refusal can only come from the size and not from a
  // missing grammar.
  EXPECT_EQ(refused.error().variant(), TreeSitterError::Variant::Io);
  EXPECT_TRUE(dir.files().empty());
}

TEST(AstCacheKey, FingerprintOfTheGrammarOncePerThread) {
  const Grammar& js = *grammar_for_extension("js");
  const auto first = ast_cache_key(js.id, js);
  // Compares the shared pointers, not their contents: the second call on a thread must return the
  // same object.
  EXPECT_EQ(first, ast_cache_key(js.id, js));
  EXPECT_GT(first->node_kind_count, 0u);
  EXPECT_GT(first->field_count, 0u);
  // These are the versions of the grammars linked in, so replacing a grammar can change the
  // expected numbers.
  EXPECT_EQ(first->abi_version, 14u);
  EXPECT_EQ(ast_cache_key(1, *grammar_for_extension("rs"))->abi_version, 15u);
  const GrammarHandle language = open_grammar(js);
  const std::string stream = grammar_fingerprint_bytes(*language);
  // The stream opens with a 32-bit little-endian length, 0x77 = 119, followed by that many bytes
  // of the version text. If that text changes length, this prefix and the 119 below must change
  // together.
  EXPECT_EQ(stream.substr(0, 4), std::string("\x77\x00\x00\x00", 4));
  EXPECT_EQ(stream.substr(4, 119), ast_cache_grammar_versions);
  EXPECT_EQ(first->digest, sha256_digest(stream).value());
  std::shared_ptr<const GrammarFingerprint> there;
  std::thread([&] { there = ast_cache_key(js.id, js); }).join();
  // Another thread builds its own object, so the pointers differ while the digests agree.
  EXPECT_NE(there, first);
  EXPECT_EQ(there->digest, first->digest);
}

}  // namespace
}  // namespace nilvo
