/*
 * Turns a flattened syntax tree into a checksummed binary file and back. Storing encodes the nodes
 * in memory, writes them under a random name and renames the file into place; loading derives the
 * same path from grammar fingerprint and source digest, checks checksum, header and digests, then
 * rebuilds parents, children and fields record by record. Encoder and loader must agree on header
 * offsets, varints and the meaning of each delta, so a layout change has to be made in both, with
 * a new format version.
 */
#include "nilvo-tree-sitter/src/ast_cache/ast_cache.hpp"

#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/src/version.hpp"

#include <tree_sitter/api.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace nilvo {

namespace {

constexpr std::string_view magic = "NILVOAST";
constexpr std::uint16_t format_version = 1;
constexpr std::size_t fixed_header = 124;
// The header and the eight-byte trailer, 132 bytes together: a tree with no nodes, kinds or fields
// fills just this.
constexpr std::size_t smallest_file = fixed_header + 8;
// The most nodes reserved ahead, whatever count a file claims. A larger tree still loads; the
// vector then grows as records are read.
constexpr std::size_t first_reservation = 1048576;
// The most varint bytes one record can take; a file longer than this for
// its text's nodes cannot be one this writer made.
constexpr std::uint64_t record_bound = 7 * 10;

// The version text feeds the fingerprint; an edit that changes its length stops the build until
// this number follows.
static_assert(ast_cache_grammar_versions.size() == 119);

// Load and store take their directory as an argument and do not read this.
thread_local std::optional<std::string> cache_directory;
// Keyed by language id alone, so within a thread one id must stand for one grammar: a second
// grammar under the same id would get the first one's fingerprint.
thread_local std::unordered_map<std::uint16_t, std::shared_ptr<const GrammarFingerprint>> fingerprint_memo;

// Integers go out low byte first whatever the host's order, as get_le reads them: 0x1234 becomes
// the bytes 34 12.
void put_u16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8);
}
void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xff);
}
void put_u64(std::string& out, std::uint64_t v) {
  for (int shift = 0; shift < 64; shift += 8) out += static_cast<char>((v >> shift) & 0xff);
}
// The length in front keeps neighbouring strings apart: without it "ab", "c" and "a", "bc" would
// give the same fingerprint bytes.
void put_text(std::string& out, std::string_view text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}
// Seven bits a byte, lowest first, the high bit saying that more follow: 300 becomes AC 02, and 0
// still takes one byte.
void put_varint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

// Does no bounds check: the caller must know that at + width lies within the bytes. The cast to
// uint8_t keeps a char above 0x7f from sign-extending over the higher bytes.
std::uint64_t get_le(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int k = 0; k < width; ++k) v |= std::uint64_t{static_cast<std::uint8_t>(bytes[at + k])} << (8 * k);
  return v;
}

// True when the sum fits. On overflow out holds the wrapped sum, so a caller must stop there.
bool add_checked(std::uint64_t a, std::uint64_t b, std::uint64_t& out) { return !__builtin_add_overflow(a, b, &out); }

bool named_kind(const TSLanguage& language, TSSymbol id) {
  const TSSymbolType type = ts_language_symbol_type(&language, id);
  return type == TSSymbolTypeRegular || type == TSSymbolTypeSupertype;
}

// The grammar's name of a kind or field id, or none.
std::optional<std::string_view> kind_name(const TSLanguage& language, std::uint64_t id) {
  // The limit is the width of TSSymbol and not the symbol count, because tree-sitter gives its
  // ERROR kind the id 65535. Without it the cast would fold a larger id onto a valid one.
  if (id > 0xFFFF) return std::nullopt;
  const char* name = ts_language_symbol_name(&language, static_cast<TSSymbol>(id));
  if (name == nullptr) return std::nullopt;
  return std::string_view(name);
}
std::optional<std::string_view> field_name(const TSLanguage& language, std::uint64_t id) {
  // In tree-sitter the field id 0 means no field.
  if (id == 0 || id > 0xFFFF) return std::nullopt;
  const char* name = ts_language_field_name_for_id(&language, static_cast<TSFieldId>(id));
  if (name == nullptr) return std::nullopt;
  return std::string_view(name);
}

// Creates the directory and its missing ancestors, each 0700.
bool make_directories(const std::string& path) {
  // Searching from position 1 skips a leading slash: "/a/b" makes "/a", then "/a/b". The last
  // round, with no slash left, takes the whole path.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  // EEXIST above is also what a plain file of that name gives, so the final path is checked to be
  // a directory.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// ".tmp" and six random letters or digits.
std::optional<std::string> temporary_name() {
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6];
  std::size_t filled = 0;
  while (filled < sizeof random) {
    const ssize_t got = ::getrandom(random + filled, sizeof random - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    filled += static_cast<std::size_t>(got);
  }
  std::string name = ".tmp";
  // The name need only be unlikely to be taken; the exclusive open in ast_cache_store settles a
  // clash.
  for (unsigned char byte : random) name += alphabet[byte % alphabet.size()];
  return name;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may take fewer bytes than offered, so the rest is offered again until none is left.
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

}  // namespace

std::optional<std::string> ast_cache_dir() { return cache_directory; }

void set_ast_cache_dir(std::optional<std::string> directory) { cache_directory = std::move(directory); }

std::string grammar_fingerprint_bytes(const TSLanguage& language) {
  std::string out;
  put_text(out, ast_cache_grammar_versions);
  put_text(out, version());
  const std::uint32_t kinds = ts_language_symbol_count(&language);
  put_u32(out, kinds);
  // Unnamed kinds are written too, told apart by a flag byte of 0 against 1. Each entry carries
  // its id, so skipping one without a name does not shift the meaning of the others.
  for (std::uint32_t id = 0; id < kinds && id <= 0xFFFF; ++id) {
    const char* name = ts_language_symbol_name(&language, static_cast<TSSymbol>(id));
    if (name == nullptr) continue;
    put_u16(out, static_cast<std::uint16_t>(id));
    out += static_cast<char>(named_kind(language, static_cast<TSSymbol>(id)) ? 1 : 0);
    put_text(out, name);
  }
  const std::uint32_t fields = ts_language_field_count(&language);
  put_u32(out, fields);
  // Field ids run from 1 up to and including the count, unlike kind ids, which start at 0.
  for (std::uint32_t id = 1; id <= fields && id <= 0xFFFF; ++id) {
    const char* name = ts_language_field_name_for_id(&language, static_cast<TSFieldId>(id));
    if (name == nullptr) continue;
    put_u16(out, static_cast<std::uint16_t>(id));
    put_text(out, name);
  }
  return out;
}

std::shared_ptr<const GrammarFingerprint> ast_cache_key(std::uint16_t language_id, const Grammar& grammar) {
  if (auto found = fingerprint_memo.find(language_id); found != fingerprint_memo.end()) return found->second;
  const GrammarHandle language = open_grammar(grammar);
  const auto digest = sha256_digest(grammar_fingerprint_bytes(*language));
  // A failed digest is not remembered, so the next call tries again.
  if (!digest) return nullptr;
  auto fingerprint = std::make_shared<GrammarFingerprint>();
  fingerprint->digest = *digest;
  fingerprint->abi_version = ts_language_abi_version(language.get());
  fingerprint->node_kind_count = ts_language_symbol_count(language.get());
  fingerprint->field_count = ts_language_field_count(language.get());
  fingerprint->parse_state_count = ts_language_state_count(language.get());
  fingerprint_memo.emplace(language_id, fingerprint);
  return fingerprint;
}

std::string hex_encode_digest(const Sha256Digest& digest) {
  return hex_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// With directory "/x", language id 1, a fingerprint starting 0a1b2c3d and a source digest starting
// ab12, the path is "/x/ast/v1/rust-0a1b2c3d/ab/ab12….nast". The folder shows just four bytes of
// the fingerprint; the load compares all 32 from the header.
std::string ast_cache_path(std::string_view directory, std::uint16_t language_id, const Sha256Digest& fingerprint,
                           std::string_view source_hex) {
  const Grammar* grammar = grammar_for_language_id(language_id);
  if (grammar == nullptr || source_hex.size() < 2) return {};
  std::string path(directory);
  if (!path.empty() && path.back() != '/') path += '/';
  path += "ast/v" + std::to_string(format_version) + "/";
  path += std::string(grammar->language) + "-" + hex_encode_digest(fingerprint).substr(0, 8) + "/";
  path += std::string(source_hex.substr(0, 2)) + "/";
  path += std::string(source_hex) + ".nast";
  return path;
}

// The cursor moves with each byte read, on failure too, so a caller cannot go on from it after a
// none.
std::optional<std::uint64_t> read_leb128(std::span<const std::uint8_t> bytes, std::size_t& cursor) {
  if (cursor >= bytes.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (int k = 0; k < 10; ++k) {
    if (cursor >= bytes.size()) return std::nullopt;
    const std::uint8_t byte = bytes[cursor++];
    // Nine bytes have filled bits 0 to 62, so one bit is left; bits 1 to 6 of this byte are
    // dropped without an error.
    if (k == 9) {
      if (byte & 0x80) return std::nullopt;
      return value | (std::uint64_t{byte & 1u} << 63);
    }
    // AC 02 gives 0x2C = 44 from the first byte and 2 << 7 = 256 from the second, 300 in all.
    value |= std::uint64_t{byte & 0x7fu} << (7 * k);
    if ((byte & 0x80) == 0) return value;
  }
  return std::nullopt;
}

std::uint64_t fnv1a_64(std::string_view bytes) noexcept {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::optional<std::vector<SyntaxNode>> ast_cache_load(std::string_view directory, std::uint16_t language_id,
                                                      const Grammar& grammar, const Sha256Digest& source_digest,
                                                      std::string_view text) {
  const auto fingerprint = ast_cache_key(language_id, grammar);
  if (!fingerprint) return std::nullopt;
  const std::string path = ast_cache_path(directory, language_id, fingerprint->digest, hex_encode_digest(source_digest));
  if (path.empty()) return std::nullopt;
  // No file this writer made is longer than its text's records could be.
  const std::uint64_t bound = (std::uint64_t{text.size()} + 1) * record_bound * 4 + (std::uint64_t{1} << 20);
  // A named pipe or device at the path is refused unopened for reading, never waited on.
  auto read = read_regular_file(path, bound);
  if (!read || read->size() > bound) return std::nullopt;
  const std::string_view file = *read;

  // From here on the fixed offsets below 124 lie within the body, and the trailer has its eight
  // bytes.
  if (file.size() < smallest_file) return std::nullopt;
  const std::size_t body = file.size() - 8;
  // Drops a cut or damaged file before its fields are used. A matching checksum does not vouch for
  // the counts and indices, which are still checked one by one.
  if (fnv1a_64(file.substr(0, body)) != get_le(file, body, 8)) return std::nullopt;
  if (file.substr(0, 8) != magic || get_le(file, 8, 2) != format_version || get_le(file, 12, 2) != language_id)
    return std::nullopt;
  // These offsets mirror the order of writes in ast_cache_file_bytes. The zero fields at 10, 14,
  // 32 and 36 are not compared.
  if (get_le(file, 16, 4) != fingerprint->abi_version || get_le(file, 20, 4) != fingerprint->node_kind_count ||
      get_le(file, 24, 4) != fingerprint->field_count || get_le(file, 28, 4) != fingerprint->parse_state_count ||
      std::memcmp(file.data() + 40, fingerprint->digest.data(), 32) != 0)
    return std::nullopt;
  if (std::memcmp(file.data() + 72, source_digest.data(), 32) != 0) return std::nullopt;
  // The text is hashed afresh, so a caller passing the digest of some other text gets a miss and
  // not that text's tree.
  const auto fresh = sha256_digest(text);
  if (!fresh || std::memcmp(file.data() + 72, fresh->data(), 32) != 0 || get_le(file, 104, 8) != text.size())
    return std::nullopt;
  const std::uint64_t node_count = get_le(file, 112, 8);
  const std::uint64_t kind_count = get_le(file, 120, 2);
  const std::uint64_t field_count = get_le(file, 122, 2);

  const GrammarHandle language = open_grammar(grammar);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.data()), body);
  std::size_t cursor = fixed_header;
  std::vector<std::string_view> kinds;
  std::vector<std::string_view> fields;
  // The count is at most 65535, and the loop ends at the first id the body cannot supply.
  for (std::uint64_t k = 0; k < kind_count; ++k) {
    const auto id = read_leb128(bytes, cursor);
    if (!id) return std::nullopt;
    const auto name = kind_name(*language, *id);
    if (!name) return std::nullopt;
    kinds.push_back(*name);
  }
  for (std::uint64_t k = 0; k < field_count; ++k) {
    const auto id = read_leb128(bytes, cursor);
    if (!id) return std::nullopt;
    const auto name = field_name(*language, *id);
    if (!name) return std::nullopt;
    fields.push_back(*name);
  }

  std::vector<SyntaxNode> nodes;
  // A record takes at least seven bytes, one per varint, so body / 7 limits what a false node
  // count can reserve.
  nodes.reserve(std::min<std::uint64_t>({node_count, body / 7, first_reservation}));
  std::uint64_t start_byte = 0;
  std::uint64_t start_line = 0;
  for (std::uint64_t i = 0; i < node_count; ++i) {
    std::uint64_t v[7];
    for (std::uint64_t& one : v) {
      const auto read_one = read_leb128(bytes, cursor);
      if (!read_one) return std::nullopt;
      one = *read_one;
    }
    const std::uint64_t distance = v[0];
    // The distance leads back to the parent: node 5 with distance 2 has parent 3. Requiring 1 to i
    // makes each parent an earlier node, which rules out cycles and keeps i - distance from
    // wrapping.
    if (i == 0 ? distance != 0 : distance < 1 || distance > i) return std::nullopt;
    if (v[1] >= kinds.size()) return std::nullopt;
    // Zero means no field, so a stored value of 1 stands for the first entry of the field table.
    if (v[2] != 0 && v[2] - 1 >= fields.size()) return std::nullopt;
    SyntaxNode node;
    // Starts are running sums of unsigned deltas, so they do not decrease from node to node; ends
    // are counted from the node's own start.
    if (!add_checked(start_byte, v[3], start_byte) || !add_checked(start_line, v[5], start_line)) return std::nullopt;
    node.start_byte = start_byte;
    node.start_line = start_line;
    if (!add_checked(start_byte, v[4], node.end_byte) || !add_checked(start_line, v[6], node.end_line))
      return std::nullopt;
    // The start is not above the end, so this check bounds both.
    if (node.end_byte > text.size()) return std::nullopt;
    node.kind = kinds[v[1]];
    if (v[2] != 0) node.field = fields[v[2] - 1];
    if (i > 0) node.parent = i - distance;
    nodes.push_back(std::move(node));
    if (i > 0) {
      // Taken after the push, which may move the nodes and would leave an earlier reference
      // dangling.
      SyntaxNode& up = nodes[i - distance];
      // Recorded before the child is appended, so the size is the position the child is about to
      // take.
      if (nodes.back().field) up.fields.push_back(SyntaxField{*nodes.back().field, up.children.size()});
      up.children.push_back(i);
    }
  }
  // Bytes left between the last record and the trailer make the file a miss.
  if (cursor != body) return std::nullopt;
  return nodes;
}

std::optional<std::string> ast_cache_file_bytes(std::span<const SyntaxNode> nodes, std::uint16_t language_id,
                                                const Grammar& grammar, const Sha256Digest& source_digest,
                                                std::uint64_t source_length) {
  const auto fingerprint = ast_cache_key(language_id, grammar);
  if (!fingerprint) return std::nullopt;
  const GrammarHandle language = open_grammar(grammar);
  // The grammar's lookups scan its whole table, so each distinct name is looked up once.
  std::vector<std::uint64_t> kind_ids;
  std::vector<std::uint64_t> field_ids;
  // The keys borrow their characters from the first node with that name, so the nodes must stay
  // unchanged during the call.
  std::unordered_map<std::string_view, std::uint64_t> kind_index;
  std::unordered_map<std::string_view, std::uint64_t> field_index;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> coded;  // (kind index, field value) per node
  coded.reserve(nodes.size());
  for (const SyntaxNode& node : nodes) {
    auto kind_at = kind_index.find(node.kind);
    if (kind_at == kind_index.end()) {
      const TSSymbol kind = ts_language_symbol_for_name(language.get(), node.kind.data(),
                                                        static_cast<std::uint32_t>(node.kind.size()), true);
      // An unknown name gets id 0 from tree-sitter; comparing that id's own name with the one
      // asked for catches it, and the tree is then not cached.
      if (kind_name(*language, kind) != node.kind) return std::nullopt;
      kind_at = kind_index.emplace(node.kind, kind_ids.size()).first;
      kind_ids.push_back(kind);
    }
    std::uint64_t field_value = 0;
    if (node.field) {
      auto field_at = field_index.find(*node.field);
      if (field_at == field_index.end()) {
        const TSFieldId field = ts_language_field_id_for_name(language.get(), node.field->data(),
                                                              static_cast<std::uint32_t>(node.field->size()));
        if (field == 0 || field_name(*language, field) != *node.field) return std::nullopt;
        field_at = field_index.emplace(*node.field, field_ids.size()).first;
        field_ids.push_back(field);
      }
      field_value = field_at->second + 1;
    }
    coded.emplace_back(kind_at->second, field_value);
  }

  std::string out;
  out.reserve(smallest_file + 8 * nodes.size());
  out += magic;
  put_u16(out, format_version);
  put_u16(out, 0);
  put_u16(out, language_id);
  put_u16(out, 0);
  put_u32(out, fingerprint->abi_version);
  put_u32(out, fingerprint->node_kind_count);
  put_u32(out, fingerprint->field_count);
  put_u32(out, fingerprint->parse_state_count);
  put_u32(out, 0);
  put_u32(out, 0);
  out.append(reinterpret_cast<const char*>(fingerprint->digest.data()), 32);
  out.append(reinterpret_cast<const char*>(source_digest.data()), 32);
  put_u64(out, source_length);
  put_u64(out, nodes.size());
  put_u16(out, static_cast<std::uint16_t>(kind_ids.size()));
  put_u16(out, static_cast<std::uint16_t>(field_ids.size()));
  // The two counts above were cut to 16 bits on writing; a larger table gives up the whole buffer
  // here.
  if (kind_ids.size() > 0xFFFF || field_ids.size() > 0xFFFF) return std::nullopt;
  for (std::uint64_t id : kind_ids) put_varint(out, id);
  for (std::uint64_t id : field_ids) put_varint(out, id);

  std::uint64_t previous_start = 0;
  std::uint64_t previous_line = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const SyntaxNode& node = nodes[i];
    if (node.parent && *node.parent >= i) return std::nullopt;
    if ((i == 0) == node.parent.has_value()) return std::nullopt;  // the root and only the root has none
    // Deltas are unsigned: a start smaller than the one before would wrap to a huge number, so
    // such an order is refused.
    if (node.start_byte < previous_start || node.start_line < previous_line) return std::nullopt;
    if (node.end_byte < node.start_byte || node.end_line < node.start_line) return std::nullopt;
    // Node 2 under the root, spanning bytes 10 to 15 after a node that starts at 4, is written
    // with distance 2, start delta 6 and length 5.
    put_varint(out, node.parent ? i - *node.parent : 0);
    put_varint(out, coded[i].first);
    put_varint(out, coded[i].second);
    put_varint(out, node.start_byte - previous_start);
    put_varint(out, node.end_byte - node.start_byte);
    put_varint(out, node.start_line - previous_line);
    put_varint(out, node.end_line - node.start_line);
    previous_start = node.start_byte;
    previous_line = node.start_line;
  }
  // The hash is computed before put_u64 appends anything, so it covers all the bytes before the
  // trailer, the same range the load hashes.
  put_u64(out, fnv1a_64(out));
  return out;
}

void ast_cache_store(std::string_view directory, std::span<const SyntaxNode> nodes, std::uint16_t language_id,
                     const Grammar& grammar, const Sha256Digest& source_digest, std::uint64_t source_length) {
  // Encoding comes first, so a tree that cannot be written leaves no directories behind.
  const auto bytes = ast_cache_file_bytes(nodes, language_id, grammar, source_digest, source_length);
  if (!bytes) return;
  const auto fingerprint = ast_cache_key(language_id, grammar);
  if (!fingerprint) return;
  const std::string path = ast_cache_path(directory, language_id, fingerprint->digest, hex_encode_digest(source_digest));
  if (path.empty()) return;
  const std::string folder = path.substr(0, path.rfind('/'));
  if (!make_directories(folder)) return;
  // A name taken already (another writer's) is drawn again, a bounded number of times.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const auto name = temporary_name();
    if (!name) return;
    const std::string temporary = folder + "/" + *name;
    // O_EXCL makes the open fail on an existing name, so two writers cannot share one temporary
    // file.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Another name helps just when this one is taken; other errors end the store.
      if (errno == EEXIST) continue;
      return;
    }
    const bool written = write_all(fd, *bytes);
    ::close(fd);
    // The temporary file lies in the target's folder, so the rename stays within one file system
    // and replaces an older tree in one step.
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) ::unlink(temporary.c_str());
    return;
  }
}

}  // namespace nilvo
