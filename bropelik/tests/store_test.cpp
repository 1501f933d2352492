/*
 * Tests the blob store against real directories and files. The fixture opens a fresh store in a
 * scratch directory, and its helpers write cells straight to disk, since the store itself has no
 * call that writes one. Tests then damage, remove or replace single files and check which error
 * variant and message the read functions give. Name and meta parsing are tested on plain strings,
 * without a store.
 */
#include "bropelik/src/store/store.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/tests/files/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace nilvo::bropelik {
namespace {

namespace fs = std::filesystem;

// For names known to be valid: the result is dereferenced unchecked, so a refused name must go
// through check_name itself.
CellName name_of(std::string_view text) { return *check_name(text); }

// Builds the exact form parse_cell_meta accepts; for "hello" the first line is "size 5", and the
// second holds the digest of those five bytes.
std::string meta_for(std::string_view bytes) {
  return "size " + std::to_string(bytes.size()) + "\nsha256 " + sha256_hex(bytes).value() + "\n";
}

class StoreTest : public nilvo::testing::ScratchDirectoryTest {
 protected:
  // The base class runs first because the store path is built from dir_. Verification is switched
  // on here, as open_store leaves it off.
  void SetUp() override {
    ScratchDirectoryTest::SetUp();
    auto opened = open_store((dir_ / "cella").string());
    ASSERT_TRUE(opened);
    store_ = *opened;
    store_.verify = true;
  }

  // Joins the name without check_name, so a test can prepare any directory it likes.
  std::string cell_dir(std::string_view name) const { return store_.root + "/deposita/" + std::string(name); }

  // A cell as a writer makes one: named by our BLAKE3 unless told otherwise.
  std::string put(std::string_view bytes, std::optional<std::string> name = std::nullopt) {
    // With a name given, the meta still matches the bytes and only the name is wrong, so nothing
    // but the BLAKE3 check can notice.
    const std::string cell = name ? *name : hash_to_hex(blake3_digest(bytes));
    fs::create_directories(cell_dir(cell));
    write(cell_dir(cell) + "/bytes", std::string(bytes));
    write(cell_dir(cell) + "/meta", meta_for(bytes));
    return cell;
  }

  BlobStore store_;
};

TEST(CellNames, AreOnePathComponent) {
  using V = NameError::Variant;
  struct Case {
    std::string text;
    V variant;
    std::string message;
  };
  // The order of checks decides cases with two faults: 300 slashes are too long before they are
  // slashes, and "a\0/" reports the slash although the NUL comes first. The explicit length 3
  // keeps the string from ending at its NUL.
  const Case refused[] = {
      {"", V::Empty, "name is empty"},
      {std::string(256, 'a'), V::TooLong, "name exceeds 255 octets"},
      {std::string(300, '/'), V::TooLong, "name exceeds 255 octets"},
      {"a/b", V::ContainsSlash, "name contains '/'"},
      {std::string("a\0/", 3), V::ContainsSlash, "name contains '/'"},
      {std::string("a\0b", 3), V::ContainsNul, "name contains NUL"},
      {".", V::DotOrDotDot, "name is '.' or '..'"},
      {"..", V::DotOrDotDot, "name is '.' or '..'"},
  };
  for (const Case& c : refused) {
    const auto result = check_name(c.text);
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().variant(), c.variant) << c.text;
    EXPECT_EQ(result.error().message(), c.message) << c.text;
  }
  // 255 bytes is the longest name taken. Dots are refused only as the whole names "." and "..",
  // and bytes outside ASCII pass.
  for (const std::string& text : {std::string(255, 'a'), std::string("..."), std::string(".a"), std::string("é")}) {
    const auto result = check_name(text);
    ASSERT_TRUE(result) << text;
    EXPECT_EQ(result->text(), text);
  }
}

TEST(CellMetaForm, IsExact) {
  const std::string digest = sha256_hex("").value();
  const auto zero = parse_cell_meta("size 0\nsha256 " + digest + "\n");
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->size, 0u);
  EXPECT_EQ(zero->digest, sha256_digest("").value());
  // 2^63 - 1 is the largest size accepted, so adding one byte to it for the read limit still fits
  // in 64 unsigned bits.
  const auto largest = parse_cell_meta("size 9223372036854775807\nsha256 " + digest + "\n");
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->size, 9223372036854775807u);

  // The SHA-256 of empty input starts with 'e', so this changes the case of one digit and not its
  // value.
  std::string upper = digest;
  upper[0] = 'E';
  // Each text departs from the exact form in spacing, sign, line ends, case, length or order.
  // 9223372036854775808 would fit in an unsigned 64-bit integer and is refused by the limit;
  // 99999999999999999999 would not fit at all.
  const std::string refused[] = {
      "size 007\nsha256 " + digest + "\n",
      "size +7\nsha256 " + digest + "\n",
      "size -0\nsha256 " + digest + "\n",
      "size \nsha256 " + digest + "\n",
      "size  7\nsha256 " + digest + "\n",
      "size 7 \nsha256 " + digest + "\n",
      "size 0\r\nsha256 " + digest + "\n",
      "size 0\nsha256 " + digest + "\r\n",
      "size 0\nsha256 " + digest + "\n\n",
      "size 0\nsha256 " + digest,
      "size 0\nsha256 " + upper + "\n",
      "size 0\nsha256 " + digest.substr(1) + "\n",
      "size 0\nsha256 " + digest + "0\n",
      "size 9223372036854775808\nsha256 " + digest + "\n",
      "size 99999999999999999999\nsha256 " + digest + "\n",
      "sha256 " + digest + "\nsize 0\n",
      "size 0\nsha256 " + digest + "\nkey 1\n",
      "Size 0\nsha256 " + digest + "\n",
      "",
  };
  for (const std::string& text : refused) EXPECT_FALSE(parse_cell_meta(text)) << text;
}

TEST_F(StoreTest, OpeningMakesTheFourDirectoriesAndNoFile) {
  for (const char* dir : {"deposita", "pinakes", "pinax-locks", "tmp"}) {
    EXPECT_TRUE(fs::is_directory(store_.root + "/" + dir)) << dir;
  }
  // Counting every entry below the root also catches directories beyond the four expected.
  std::size_t entries = 0;
  for (const auto& entry : fs::recursive_directory_iterator(store_.root)) {
    EXPECT_TRUE(entry.is_directory()) << entry.path();
    ++entries;
  }
  EXPECT_EQ(entries, 4u);
  // Opening a store that already exists succeeds, and verification is off until the caller asks
  // for it.
  EXPECT_FALSE(open_store(store_.root)->verify);

  // Mode 0777 before the umask.
  const mode_t previous = ::umask(0);
  // With the umask cleared the created mode shows unchanged; a common umask of 022 would turn 0777
  // into 0755.
  ASSERT_TRUE(open_store("wide"));
  ::umask(previous);
  struct stat info {};
  ASSERT_EQ(::stat("wide/tmp", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0777u);
}

// A regular file stands where a parent directory is needed, so creation fails and the message is
// the system's own text with no path added.
TEST_F(StoreTest, OpeningUnderAFileFailsWithTheSystemText) {
  write("plain", "x");
  const auto result = open_store("plain/cella");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "Not a directory");
  EXPECT_FALSE(fs::exists("plain/cella"));
}

TEST_F(StoreTest, CellsAreCheckedAgainstTheirMeta) {
  // An empty cell is still a cell: zero bytes are checked against a recorded size of 0 and the
  // digest of empty input.
  const auto empty = read_cell(store_, name_of(put("")));
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");

  const std::string bytes = "content of a cell";
  const std::string name = put(bytes);
  EXPECT_EQ(read_cell(store_, name_of(name)).value(), bytes);
  EXPECT_EQ(get_blob(store_, *hash_from_hex(name)).value(), bytes);

  // One flipped byte.
  std::string flipped = bytes;
  // Turns the 't' at index 3 into 'u'. The length stays 17, so only the digest can reveal the
  // change.
  flipped[3] ^= 1;
  write(cell_dir(name) + "/bytes", flipped);
  const auto cell = read_cell(store_, name_of(name));
  ASSERT_FALSE(cell);
  EXPECT_EQ(cell.error().variant(), CellError::Variant::Integrity);
  EXPECT_EQ(cell.error().message(), "integrity error: stored digest does not match bytes");
  // BlobError has no integrity variant, so the same damage comes back from get_blob as a mismatch
  // with its own message.
  const auto blob = get_blob(store_, *hash_from_hex(name));
  ASSERT_FALSE(blob);
  EXPECT_EQ(blob.error().variant(), BlobError::Variant::Mismatch);
  EXPECT_EQ(blob.error().message(), "integrity error: stored bytes do not match expected hash");

  // A size that disagrees (shorter bytes) is the same integrity failure.
  write(cell_dir(name) + "/bytes", bytes.substr(1));
  // 16 bytes now stand against a recorded size of 17.
  EXPECT_EQ(read_cell(store_, name_of(name)).error().variant(), CellError::Variant::Integrity);
}

TEST_F(StoreTest, MissingFilesAndMalformedMeta) {
  // A cell directory without a meta file reads the same as no directory at all: not found.
  fs::create_directories(cell_dir("nometa"));
  const auto no_meta = read_cell(store_, name_of("nometa"));
  ASSERT_FALSE(no_meta);
  EXPECT_EQ(no_meta.error().variant(), CellError::Variant::NotFound);
  EXPECT_EQ(no_meta.error().message(), "not found");
  EXPECT_EQ(read_cell(store_, name_of("nocell")).error().variant(), CellError::Variant::NotFound);

  const ContentHash absent = blake3_digest("never stored");
  const auto missing_blob = get_blob(store_, absent);
  ASSERT_FALSE(missing_blob);
  EXPECT_EQ(missing_blob.error().variant(), BlobError::Variant::NotFound);
  EXPECT_EQ(missing_blob.error().message(), "not found");

  const std::string name = put("some bytes");
  // Once the meta file is there the cell counts as present, so absent bytes are an I/O failure and
  // not "not found".
  fs::remove(cell_dir(name) + "/bytes");
  const auto no_bytes = read_cell(store_, name_of(name));
  ASSERT_FALSE(no_bytes);
  EXPECT_EQ(no_bytes.error().variant(), CellError::Variant::Io);
  EXPECT_EQ(no_bytes.error().message(), "No such file or directory");
  EXPECT_EQ(get_blob(store_, *hash_from_hex(name)).error().variant(), BlobError::Variant::Io);

  // The bytes file is still gone here, so getting the malformed error shows that the meta is
  // judged before the bytes are opened.
  write(cell_dir(name) + "/meta", "size 007\nsha256 " + sha256_hex("").value() + "\n");
  EXPECT_EQ(read_cell(store_, name_of(name)).error().message(), "malformed meta file in cella");
  const auto malformed = get_blob(store_, *hash_from_hex(name));
  ASSERT_FALSE(malformed);
  EXPECT_EQ(malformed.error().variant(), BlobError::Variant::MalformedMeta);
  EXPECT_EQ(malformed.error().message(), "malformed meta file in cella");

  // Longer than any valid meta: refused after 256 bytes.
  write(cell_dir(name) + "/meta", meta_for("some bytes") + std::string(1000, 'x'));
  // The longest valid meta has 5 + 19 + 1 + 7 + 64 + 1 = 97 bytes, so the limit of 256 cuts no
  // valid one short.
  EXPECT_EQ(read_cell(store_, name_of(name)).error().variant(), CellError::Variant::MalformedMeta);

  // Not UTF-8: the read fails before the form is weighed.
  write(cell_dir(name) + "/meta", "size 1\xff\n");
  // The byte 0xff never occurs in UTF-8.
  EXPECT_EQ(read_cell(store_, name_of(name)).error().variant(), CellError::Variant::Io);
}

TEST_F(StoreTest, BlobsAreCheckedAgainstTheirNameWhenVerifying) {
  const std::string bytes = "lies under another name";
  const ContentHash other = blake3_digest("the name's own content");
  put(bytes, hash_to_hex(other));
  const auto verified = get_blob(store_, other);
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error().variant(), BlobError::Variant::Mismatch);
  // Works on a copy, so the fixture's store keeps verifying. Without the name check the bytes
  // agree with their meta and are returned, although they hash to another name.
  BlobStore trusting = store_;
  trusting.verify = false;
  EXPECT_EQ(get_blob(trusting, other).value(), bytes);
}

TEST_F(StoreTest, ReadsAreBoundedByTheRecordedSize) {
  const std::string bytes = "short";
  const std::string name = put(bytes);
  // One GiB of holes past the recorded size: refused after reading one byte too many.
  {
    std::ofstream out(cell_dir(name) + "/bytes", std::ios::binary | std::ios::app);
  }
  fs::resize_file(cell_dir(name) + "/bytes", bytes.size() + (std::uint64_t{1} << 30));
  // The meta records 5 bytes, so at most 6 are read; the sixth proves the file too long, which is
  // an integrity error and not an I/O one.
  const auto cell = read_cell(store_, name_of(name));
  ASSERT_FALSE(cell);
  EXPECT_EQ(cell.error().variant(), CellError::Variant::Integrity);

  // A size of 9 EiB with a small file sets nothing aside up front.
  write(cell_dir(name) + "/meta", "size 9223372036854775807\nsha256 " + sha256_hex(bytes).value() + "\n");
  // The short file has to come back here: under the huge recorded size the whole GiB of zeros
  // would be within the limit and be read.
  write(cell_dir(name) + "/bytes", bytes);
  // The digest in the meta is right for these 5 bytes, so the size alone causes the refusal.
  EXPECT_EQ(read_cell(store_, name_of(name)).error().variant(), CellError::Variant::Integrity);
}

TEST_F(StoreTest, OnlyRegularFilesAreRead) {
  const std::string name = put("bytes");
  fs::remove(cell_dir(name) + "/meta");
  // Nothing ever writes to this FIFO, so a blocking open for reading would hang the test. The read
  // has to return and refuse the file by its kind.
  ASSERT_EQ(::mkfifo((cell_dir(name) + "/meta").c_str(), 0600), 0);
  const auto cell = read_cell(store_, name_of(name));
  ASSERT_FALSE(cell);
  EXPECT_EQ(cell.error().variant(), CellError::Variant::Io);
  EXPECT_EQ(cell.error().message(), "not a regular file");

  ASSERT_EQ(::mkfifo((store_.root + "/pinakes/fifo").c_str(), 0600), 0);
  EXPECT_EQ(read_pinax(store_, name_of("fifo")).error().message(), "not a regular file");

  // A link is followed to what it names.
  const std::string linked = put("linked");
  // The old file must go first, since a symlink cannot be created over an existing path. The
  // target holds the same six bytes, so the meta still matches.
  fs::remove(cell_dir(linked) + "/bytes");
  write("elsewhere", "linked");
  fs::create_symlink(dir_ / "elsewhere", cell_dir(linked) + "/bytes");
  EXPECT_EQ(read_cell(store_, name_of(linked)).value(), "linked");
}

TEST_F(StoreTest, PinakesAreReturnedAsTheyAre) {
  const std::string head = hash_to_hex(blake3_digest("state")) + "\n";
  write(store_.root + "/pinakes/head", head);
  EXPECT_EQ(read_pinax(store_, name_of("head")).value(), head);
  // A CR LF ending comes back intact: read_pinax neither trims nor judges the content.
  write(store_.root + "/pinakes/odd", "anything at all\r\n");
  EXPECT_EQ(read_pinax(store_, name_of("odd")).value(), "anything at all\r\n");

  const auto missing = read_pinax(store_, name_of("none"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().variant(), PinaxError::Variant::NotFound);
  EXPECT_EQ(missing.error().message(), "not found");

  // Exactly 1048576 bytes are accepted and one more is refused, so a pinax is never returned cut
  // short at the limit.
  write(store_.root + "/pinakes/big", std::string(pinax_read_bound, 'a'));
  EXPECT_TRUE(read_pinax(store_, name_of("big")));
  write(store_.root + "/pinakes/big", std::string(pinax_read_bound + 1, 'a'));
  const auto big = read_pinax(store_, name_of("big"));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().variant(), PinaxError::Variant::Io);
  EXPECT_EQ(big.error().message(), "pinax exceeds 1048576 bytes");

  fs::create_directories(store_.root + "/pinakes/dir");
  // A directory under that name does exist, so the result is an I/O error and not "not found".
  EXPECT_EQ(read_pinax(store_, name_of("dir")).error().variant(), PinaxError::Variant::Io);
}

// Wrapping a NameError keeps its message unchanged in all three error types, so callers see the
// same text whichever read refused the name.
TEST(StoreErrors, NameFailuresShowTheNameText) {
  const NameError slash = check_name("a/b").error();
  EXPECT_EQ((CellError::name(slash)).message(), "name contains '/'");
  EXPECT_EQ((PinaxError::name(slash)).message(), "name contains '/'");
  EXPECT_EQ((BlobError::name(slash)).message(), "name contains '/'");
  EXPECT_EQ((PinaxError::integrity()).message(), "integrity error: stored digest does not match bytes");
}

}  // namespace
}  // namespace nilvo::bropelik

namespace nilvo::bropelik {
namespace {

TEST_F(StoreTest, CellSizeReadsTheMetaAlone) {
  const std::string name = put("hello");
  // put returns the hex of the bytes' BLAKE3 digest, so the name parses back into the hash that
  // finds the cell.
  const ContentHash hash = *hash_from_hex(name);
  EXPECT_EQ(cell_size(store_, hash).value(), 5u);
  // The bytes are not read: a cell whose bytes are gone still tells its size.
  std::filesystem::remove(cell_dir(name) + "/bytes");
  EXPECT_EQ(cell_size(store_, hash).value(), 5u);
  // Refused twice over: the size has a leading zero and the digest line is absent. cell_size
  // therefore needs the whole meta to be valid, though it returns the size alone.
  write(cell_dir(name) + "/meta", "size 05\n");
  EXPECT_EQ(cell_size(store_, hash).error().message(), "malformed meta file in cella");
  EXPECT_EQ(cell_size(store_, blake3_digest("absent")).error().message(), "not found");
}

}  // namespace
}  // namespace nilvo::bropelik
