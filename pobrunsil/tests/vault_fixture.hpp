/*
 * Builds real vault files for tests and hands back the hashes needed to link them. Content goes
 * from the JSON builders through put, which derives the cell name from the bytes, to put_named,
 * which writes the bytes with a matching meta. The object holds nothing but the root path, so its
 * methods are const although they change the disk. States are written oldest first, since each
 * needs the hash of the one before, and the head is set separately. Names and head bytes are taken
 * unchecked, so tests can also write vaults that must be refused.
 */
#pragma once

// Writes vault directories the way a vault writer lays them out: cells under
// "cella/deposita" named by our BLAKE3 with their meta (size, SHA-256), state and fact
// blobs as compact JSON, and the "head" pinax. Damage helpers change one file each.

#include "bropelik/src/hash/hash.hpp"
#include "bropelik/src/store/store.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo::pobrunsil::testing {

using bropelik::ContentHash;
using bropelik::hash_to_hex;

// A version-7 entry id whose last group is `n`.
inline std::string v7_id(std::uint64_t n) {
  // The text takes 24 fixed characters, 12 digits and the ending NUL, 37 in all. The number must
  // stay below 2^48, or the last group grows beyond twelve digits; 1 gives "000000000001".
  char text[40];
  std::snprintf(text, sizeof text, "0190a1b2-c3d4-7e5f-8a6b-%012llx", static_cast<unsigned long long>(n));
  return text;
}

// Replaces the whole file. Binary mode keeps line ends as given, and the temporary stream closes
// at the end of the statement, so the bytes are written out before the next call.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class VaultFixture {
 public:
  explicit VaultFixture(std::filesystem::path root) : root_(std::move(root)) {
    // Creates the root as well and accepts directories that already exist.
    std::filesystem::create_directories(root_ / "cella" / "deposita");
    std::filesystem::create_directories(root_ / "cella" / "pinakes");
  }

  static void put_file(const std::filesystem::path& path, std::string_view bytes) { write_file(path, bytes); }

  const std::filesystem::path& root() const { return root_; }
  std::string cella() const { return (root_ / "cella").string(); }
  // Pass false for cells stored under names that are not their digest, as a chain with a cycle
  // needs.
  bropelik::BlobStore store(bool verify = true) const { return {cella(), verify}; }
  std::filesystem::path cell_dir(std::string_view name) const { return root_ / "cella" / "deposita" / std::string(name); }
  std::filesystem::path cell_dir(const ContentHash& hash) const { return cell_dir(hash_to_hex(hash)); }

  // For "{}" this gives a line "size 2" and a line with the SHA-256 of those two bytes, both ended
  // by a newline.
  static std::string meta_for(std::string_view bytes) {
    return "size " + std::to_string(bytes.size()) + "\nsha256 " + sha256_hex(bytes).value() + "\n";
  }

  // A cell under `name` with a meta that matches its bytes.
  void put_named(std::string_view name, std::string_view bytes) const {
    // Succeeds for an existing cell too, which lets alter write over one.
    std::filesystem::create_directories(cell_dir(name));
    write_file(cell_dir(name) / "bytes", bytes);
    write_file(cell_dir(name) / "meta", meta_for(bytes));
  }
  ContentHash put(std::string_view bytes) const {
    const ContentHash hash = bropelik::blake3_digest(bytes);
    put_named(hash_to_hex(hash), bytes);
    return hash;
  }

  static std::string hashes_json(const std::vector<std::string>& hexes) {
    std::string out = "[";
    // The comma goes before every element but the first, so an empty list gives "[]".
    for (std::size_t i = 0; i < hexes.size(); ++i) out += (i ? ",\"" : "\"") + hexes[i] + "\"";
    return out + "]";
  }
  static std::string state_json(const std::optional<std::string>& previous, const std::vector<std::string>& facts,
                                std::int64_t created_at_ns) {
    // The hash text goes in without escaping, so it must not hold quotes or backslashes. No
    // predecessor is written as null rather than left out.
    return "{\"type\":\"state\",\"version\":1,\"previous\":" + (previous ? "\"" + *previous + "\"" : std::string("null")) +
           ",\"added_facts\":" + hashes_json(facts) + ",\"created_at_ns\":" + std::to_string(created_at_ns) + "}";
  }
  static std::string state_json(const std::optional<ContentHash>& previous, const std::vector<ContentHash>& facts,
                                std::int64_t created_at_ns) {
    std::vector<std::string> hexes;
    for (const ContentHash& f : facts) hexes.push_back(hash_to_hex(f));
    // Both arguments are now text, which selects the overload above instead of calling this one
    // again.
    return state_json(previous ? std::optional(hash_to_hex(*previous)) : std::nullopt, hexes, created_at_ns);
  }
  ContentHash state(const std::optional<ContentHash>& previous, const std::vector<ContentHash>& facts,
                    std::int64_t created_at_ns) const {
    return put(state_json(previous, facts, created_at_ns));
  }

  static std::string fact_json(std::string_view kind, std::string_view entry, std::string_view body_json) {
    // Kind and entry are inserted unescaped, and the body must already be JSON text.
    return "{\"type\":\"fact\",\"version\":1,\"kind\":\"" + std::string(kind) + "\",\"entry\":\"" + std::string(entry) +
           "\",\"body\":" + std::string(body_json) + "}";
  }
  ContentHash fact(std::string_view kind, std::string_view entry, std::string_view body_json) const {
    return put(fact_json(kind, entry, body_json));
  }

  // Writes the bytes exactly as given, with no newline added, so a test can store a malformed
  // head.
  void set_head_bytes(std::string_view bytes) const { write_file(root_ / "cella" / "pinakes" / "head", bytes); }
  void set_head(const ContentHash& hash) const { set_head_bytes(hash_to_hex(hash)); }

  void remove(const ContentHash& hash) const { std::filesystem::remove_all(cell_dir(hash)); }
  // New bytes of the same size under the old name, their meta made to match: only the
  // BLAKE3 check sees it.
  void alter(const ContentHash& hash) const {
    std::string bytes = read_file(cell_dir(hash) / "bytes");
    // The choice between space and tab makes sure the byte changes even if it was a space already,
    // as after an earlier call. The cell must not be empty.
    bytes.back() = bytes.back() == ' ' ? '\t' : ' ';
    put_named(hash_to_hex(hash), bytes);
  }
  // Leaves the bytes alone and writes a meta with a carriage return and no sha256 line, unlike
  // what meta_for produces.
  void damage_meta(const ContentHash& hash) const { write_file(cell_dir(hash) / "meta", "size 1\r\n"); }

 private:
  std::filesystem::path root_;
};

}  // namespace nilvo::pobrunsil::testing
