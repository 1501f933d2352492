/*
 * Builds small archives in memory, some sound and some deliberately damaged, opens them and
 * compares the node tree, member texts, metadata, estimates and exact error messages. Most cases
 * turn a list of members into zip or tar bytes, often compress them, write them to a file and open
 * that; others hand the bytes over directly or build a tree with no archive behind it. Two kinds
 * of state outlast a single call: a DecompressionBudget shared between opens, and the pending
 * source error, which stays until take_source_error collects it. Cases that check that error
 * therefore drain it first. Node ids and slots follow insertion order, so the numbers expected
 * here depend on the order in which members are listed.
 */
#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-archive/src/tree/tree.hpp"
#include "nilvo-archive/tests/fixtures.hpp"
#include "nilvo-base/src/quantity/quantity.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/plan/plan.hpp"

#include <gtest/gtest.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using namespace archive_tests;

// The bound is inclusive: 6 + 4 bytes fill the sink to exactly 10 and both writes succeed, then
// one byte more is refused. The refused write leaves the buffer as it was and sets exceeded. An
// empty write still succeeds afterwards, since it adds nothing past the bound.
TEST(BoundedSink, StopsAtTheBoundKeepingWhatItHolds) {
  BoundedSink sink(10);
  EXPECT_TRUE(sink.write_all("abcdef").has_value());
  EXPECT_TRUE(sink.write_all("ghij").has_value());
  auto over = sink.write_all("k");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message(), "decompressed stream exceeds the bound");
  EXPECT_EQ(sink.buffer, "abcdefghij");
  EXPECT_TRUE(sink.exceeded);
  EXPECT_TRUE(sink.write_all("").has_value());
  EXPECT_EQ(sink.buffer, "abcdefghij");
}

TEST(MemberTree, NormalisesPaths) {
  // Empty and "." segments are dropped and ".." removes the segment before it, so "a/./b/../c"
  // goes a, a/b, a, a/c. At the root ".." has nothing to remove and vanishes, which keeps
  // "../../etc/f" inside the tree as "etc/f". A backslash is an ordinary character of a name, not
  // a separator.
  const std::pair<std::string, std::string> cases[] = {
      {"a/./b/../c", "a/c"}, {"/x//y/", "x/y"}, {"../../etc/f", "etc/f"}, {"./../a//b/./c", "a/b/c"},
      {"a\\b", "a\\b"},      {"", ""},          {"..", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(normalise_member_path(in), want) << in;
}

// Ids are handed out in insertion order with the root as 0: a is 1, b is 2, c.txt is 3, x is 4,
// x/1.txt is 5 and f is 6. Directories on a path are made on first need and found again later, but
// files are appended even when the name is taken.
TEST(MemberTree, BuildsDirectoriesOnceAndKeepsDuplicates) {
  MemberTreeBuilder tree = new_tree();
  add_file(tree, "a/b/c.txt", 0, 5, std::nullopt);
  add_file(tree, "x/1.txt", 1, 1, std::nullopt);
  EXPECT_EQ(ensure_dir(tree, "x/"), 4u);  // the directory made for x/1.txt
  // The file f later serves as the parent of f/g. It keeps its node and its "file" trait and gains
  // a child, so code that walks the tree can't assume that a file is a leaf.
  const NodeId f = add_file(tree, "f", 2, 1, std::nullopt);
  add_file(tree, "f/g", 3, 1, std::nullopt);
  add_file(tree, "dup.txt", 4, 1, std::nullopt);
  add_file(tree, "dup.txt", 5, 1, std::nullopt);
  // The two vectors are indexed by slot, not by node id, and have one place for each slot from 0
  // to 5. The nodes are moved out of the builder, so from here on the tree is read through the
  // adapter.
  ArchiveAdapter a(std::move(tree.nodes), DecodeOptions{}, std::vector<std::optional<std::string>>(6),
                   std::vector<std::optional<MemberReport>>(6));
  EXPECT_EQ(child_names(a, 0), (std::vector<std::string>{"a", "x", "f", "dup.txt", "dup.txt"}));
  EXPECT_EQ(a.nodes()[1].name, "a");
  EXPECT_EQ(a.nodes()[2].name, "b");
  EXPECT_EQ(a.nodes()[3].name, "c.txt");
  EXPECT_EQ(archive_node_path(a, 3), "/a/b/c.txt");
  EXPECT_EQ(archive_node_path(a, 0), "/");
  EXPECT_EQ(child_names(a, f), (std::vector<std::string>{"g"}));
  EXPECT_EQ(a.traits(f), (std::vector<std::string>{"file"}));
  // Both duplicates are returned in the order they were added; the slots 4 and 5 tell them apart,
  // as the names can't.
  const auto dups = a.children_named(0, "dup.txt");
  ASSERT_EQ(dups.size(), 2u);
  EXPECT_EQ(a.nodes()[dups[0]].slot, 4u);
  EXPECT_EQ(a.nodes()[dups[1]].slot, 5u);
  const std::vector<std::string> through_dup = {"dup.txt"};
  // A path through a name that two nodes share has no single starting node, so no estimate is
  // given.
  EXPECT_FALSE(a.estimate_step(through_dup, ChildStep{}).has_value());
}

// One hundred thousand nested directories would exhaust the stack if each level cost a call. The
// count is the root, 100000 directories and the leaf, 100002 in all; the leaf has id 100001 and
// its parent, the innermost directory, has id 100000.
TEST(MemberTree, DeepPathsAreBuiltWithoutRecursion) {
  std::string path;
  for (int i = 0; i < 100000; ++i) path += "d/";
  path += "leaf";
  MemberTreeBuilder tree = new_tree();
  add_file(tree, path, 0, 1, std::nullopt);
  EXPECT_EQ(tree.nodes.size(), 100002u);
  EXPECT_EQ(tree.nodes.back().name, "leaf");
  EXPECT_EQ(tree.nodes.back().parent, 100000u);
}

// Extensions are compared without regard to case and without a leading dot. The two predicates
// divide the names: chm and mht are not archive extensions although the format error lists chm and
// mhtml among what can be opened, and zip is not a container document.
TEST(Detection, ExtensionTests) {
  for (const char* yes : {"TGZ", "Zip", "tar", "tzst", "bz2"}) EXPECT_TRUE(is_archive_extension(yes)) << yes;
  for (const char* no : {"chm", "mht", "lzma", "bz", ""}) EXPECT_FALSE(is_archive_extension(no)) << no;
  EXPECT_TRUE(is_container_document_extension("EPUB"));
  EXPECT_TRUE(is_container_document_extension("mhtml"));
  EXPECT_FALSE(is_container_document_extension("zip"));
}

TEST_F(ArchiveFiles, SniffsMimeMessages) {
  const std::string header = "Content-Type: multipart/related; boundary=x\n";
  // After a leading "From " line, lines that are no headers are passed over for a short way:
  // Content-Type on the fifth line is still found, on the ninth it is not. A first line whose
  // field name holds a space is no header, so the valid one right below it does not count. An
  // empty file gives false, not an error.
  const std::pair<std::string, bool> cases[] = {
      {"From someone\na\nb\nc\n" + header, true},
      {"From someone\na\nb\nc\nd\ne\nf\ng\n" + header, false},
      {"X Header: y\n" + header, false},
      {"MIME-Version: 1.0\r\n", true},
      {"", false},
  };
  for (const auto& [bytes, want] : cases) {
    auto got = sniff_mhtml(write("m.bin", bytes));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, want) << bytes;
  }
}

TEST_F(ArchiveFiles, DetectsByMagicThenExtension) {
  const std::string tar = tar_bytes({{"a.txt", "hello"}});
  // A tar is told by its first header, whatever its name says.
  for (const char* name : {"data.TAR", "data", "data.md"}) {
    // The second write of the same name replaces the file with the same bytes, so the open and the
    // format lookup judge identical content.
    auto opened = archive_open(write(name, tar), {});
    ASSERT_TRUE(opened.has_value()) << name;
    EXPECT_EQ(archive_format_of_file(write(name, tar)), ArchiveFormat::tar) << name;
  }
  // Neither the bytes nor the extension points to an archive here, which is what yields the Format
  // variant and the list of accepted formats.
  auto plain = archive_open(write("data.TXT", "plain words, no archive"), {});
  ASSERT_FALSE(plain.has_value());
  EXPECT_EQ(plain.error().variant(), ArchiveError::Variant::Format);
  EXPECT_EQ(plain.error().message(),
            "archive: unrecognized format (expected zip, 7z, rar, chm, mhtml, or tar plain / gzip / xz / bzip2 / zstd)");
  auto lower = archive_open(write("data.tar", tar), {});
  ASSERT_TRUE(lower.has_value());
  EXPECT_EQ(child_names(**lower, 0), (std::vector<std::string>{"a.txt"}));

  // With no bytes to judge by, the extension decides: an empty .tar is an archive with no members,
  // leaving just the root node, while an empty .bin is an unrecognized format.
  auto empty = archive_open(write("x.tar", ""), {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ((*empty)->nodes().size(), 1u);
  auto empty_bin = archive_open(write("x.bin", ""), {});
  ASSERT_FALSE(empty_bin.has_value());
  EXPECT_EQ(empty_bin.error().variant(), ArchiveError::Variant::Format);

  // Content outranks the name: zip bytes called a.tar are read as a zip.
  auto zip_as_tar = archive_open(write("a.tar", zip_bytes({{"z.txt", "zip!"}})), {});
  ASSERT_TRUE(zip_as_tar.has_value());
  EXPECT_EQ(child_names(**zip_as_tar, 0), (std::vector<std::string>{"z.txt"}));

  // A compressed file that holds no tar is an archive of its one file, named as it without the extension.
  auto lone = archive_open(write("notes.md.gz", gzip_bytes("just some text, no tar here")), {});
  ASSERT_TRUE(lone.has_value());
  EXPECT_EQ(child_names(**lone, 0), (std::vector<std::string>{"notes.md"}));
  EXPECT_EQ(archive_member_texts(**lone).at(0).second, "just some text, no tar here");
  // A gzip member ends in eight bytes, its CRC-32 and its length. Dropping six leaves the
  // compressed data whole and cuts the trailer alone, so the refusal shows that a lone file is not
  // accepted on its data without the trailer.
  const std::string cut = gzip_bytes(std::string(5000, 'w'));
  auto cut_lone = archive_open(write("cut.gz", cut.substr(0, cut.size() - 6)), {});
  ASSERT_FALSE(cut_lone.has_value());
  EXPECT_EQ(cut_lone.error().variant(), ArchiveError::Variant::Io);
  // The directories and one compression extension are removed, with the extension matched in
  // either case and the rest keeping its spelling. A name without such an extension comes back
  // unchanged.
  EXPECT_EQ(lone_inner_name("a/b/Notes.MD.GZ"), "Notes.MD");
  EXPECT_EQ(lone_inner_name("changelog"), "changelog");

  auto missing = archive_open((dir_ / "missing.zip").string(), {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "archive: No such file or directory");

  // Opening a pipe for reading normally blocks until a writer appears. No writer ever comes here,
  // so an open that waited would hang the run instead of failing the expectation.
  const std::string fifo = (dir_ / "pipe.zip").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto pipe = archive_open(fifo, {});
  ASSERT_FALSE(pipe.has_value());
  EXPECT_EQ(pipe.error().message(), "archive: not a regular file");
}

// An archive held in memory (another archive's member) opens as the same file
// does: its members and texts, and for a cut one the same refusal.
TEST_F(ArchiveFiles, OpensFromBytesAsFromItsFile) {
  const std::string tar = tar_bytes({{"a.txt", "hello"}, {"d/b.md", "# words"}});
  const std::pair<std::string, std::string> cases[] = {
      {"m.tar", tar},
      {"m.tar.gz", gzip_bytes(tar)},
      {"m.tar.xz", xz_bytes(tar)},
      {"m.tar.bz2", bzip2_bytes(tar)},
      {"m.tar.zst", zstd_bytes(tar)},
      {"m.zip", zip_bytes({{"a.txt", "hello"}, {"d/b.md", "# words"}})},
  };
  // Folds success and refusal into one string, so that a single comparison covers member paths,
  // texts, their order and the error message.
  const auto shown = [](const ArchiveResult& opened) {
    if (!opened) return "error " + opened.error().message();
    std::string out;
    for (const auto& [path, text] : archive_member_texts(**opened)) out += path + "=" + text + ";";
    return out;
  };
  for (const auto& [name, bytes] : cases) {
    const std::string file = write(name, bytes);
    // Makes a new budget for each open. A shared one would carry the charges of earlier cases into
    // later ones, and the two sides of a comparison would no longer start equal.
    const auto budget = [] { return std::make_shared<DecompressionBudget>(archive_memory_bound); };
    const std::string whole = shown(open_archive_budgeted(file, {}, budget()));
    EXPECT_EQ(whole, "a.txt=hello;d/b.md=# words;") << name;
    // The zip reads its members after the bytes were handed over: it holds them.
    EXPECT_EQ(shown(open_archive_bytes(name, std::string(bytes), {}, budget())), whole) << name;
    // Half the bytes are too few in every form: the tar loses content, the compressed streams
    // their ends, and the zip the directory and end record that stand at its tail.
    const std::string cut = bytes.substr(0, bytes.size() / 2);
    const std::string cut_file = write("cut-" + name, cut);
    const std::string refused = shown(open_archive_budgeted(cut_file, {}, budget()));
    EXPECT_TRUE(refused.starts_with("error ")) << name << ": " << refused;
    // A cut stream is truncated, never a size past the bound.
    if (name != "m.zip") {
      EXPECT_NE(refused.find("truncated"), std::string::npos) << name << ": " << refused;
    }
    // The file is called "cut-" plus the name and the bytes are opened under the bare name, so
    // equal messages also show that the refusal does not quote the archive's own name.
    EXPECT_EQ(shown(open_archive_bytes(name, cut, {}, budget())), refused) << name;
  }
  // Past the budget, refused as the file is.
  auto small = open_archive_bytes("m.tar", tar, {}, std::make_shared<DecompressionBudget>(3));
  // The first member, a.txt, holds 5 bytes, which already passes a budget of 3.
  ASSERT_FALSE(small.has_value());
  EXPECT_EQ(small.error().variant(), ArchiveError::Variant::TooLarge);
  // Formats read from files only are read through a temporary copy, refused
  // as the same file is; no archive at all gives the format error.
  const auto budget = [] { return std::make_shared<DecompressionBudget>(archive_memory_bound); };
  for (const std::string& bytes : {std::string("7z\xBC\xAF\x27\x1C\0\4", 8), std::string("Rar!\x1A\x07\0")}) {
    const std::string file = write("cut.bin", bytes);
    // The expected message is not written out but taken from opening the file, so the case holds
    // whatever the reader for that format says, as long as both ways say the same.
    auto alone = open_archive_budgeted(file, {}, budget());
    auto held = open_archive_bytes("m.bin", bytes, {}, budget());
    ASSERT_FALSE(alone.has_value());
    ASSERT_FALSE(held.has_value());
    EXPECT_EQ(held.error().message(), alone.error().message());
  }
  for (const std::string& bytes : {std::string("plain words"), std::string()}) {
    auto opened = open_archive_bytes("m.bin", bytes, {}, std::make_shared<DecompressionBudget>(archive_memory_bound));
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().variant(), ArchiveError::Variant::Format);
  }
}

TEST_F(ArchiveFiles, TarBoundCountsDeclaredSizes) {
  // The sizes 600 + 400 make exactly 1000 and pass; 600 + 401 make 1001 and fail at b.txt, the
  // member that crosses the bound. Just the members' sizes are counted: with its 512-byte headers
  // and padding the tar that passes is itself well over 1000 bytes long.
  const std::string fits = tar_bytes({{"a.txt", std::string(600, 'a')}, {"b.txt", std::string(400, 'b')}});
  const std::string over = tar_bytes({{"a.txt", std::string(600, 'a')}, {"b.txt", std::string(401, 'b')}});
  const std::string too_large =
      "archive: b.txt: the members read so far exceed 1000 bytes decompressed; this reading holds a tar or 7z "
      "archive in memory";
  using Compress = std::string (*)(const std::string&);
  // The lambda captures nothing, so it converts to the plain function pointer type and the
  // uncompressed tar can share the table with the compressors. The refusal must read the same
  // through each of them.
  const std::pair<const char*, Compress> forms[] = {
      {"tar", [](const std::string& b) { return b; }},
      {"tgz", gzip_bytes},
      {"tar.bz2", bzip2_bytes},
      {"tar.zst", zstd_bytes},
  };
  for (const auto& [extension, compress] : forms) {
    EXPECT_TRUE(open_archive_bounded(write(std::string("fits.") + extension, compress(fits)), {}, 1000).has_value())
        << extension;
    auto got = open_archive_bounded(write(std::string("over.") + extension, compress(over)), {}, 1000);
    ASSERT_FALSE(got.has_value()) << extension;
    EXPECT_EQ(got.error().message(), too_large) << extension;
  }
}

// The bound of archive_open is checked before a member is read, so headers
// alone show where it lies: a member declaring exactly 1 GiB passes the check
// (and then finds its content missing), one byte more is refused.
TEST_F(ArchiveFiles, ArchiveOpenBoundIsOneGibInclusive) {
  auto exact = archive_open(write("exact.tar", tar_header("big.bin", 1073741824, '0')), {});
  ASSERT_FALSE(exact.has_value());
  // Io rather than TooLarge is the proof that the size check let 1073741824 through: the reader
  // went on to look for the content.
  EXPECT_EQ(exact.error().variant(), ArchiveError::Variant::Io);
  EXPECT_EQ(exact.error().message(), "archive: tar: truncated archive");
  auto over = archive_open(write("over.tar", tar_header("big.bin", 1073741825, '0')), {});
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message(),
            "archive: big.bin: the members read so far exceed 1073741824 bytes decompressed; this reading holds a "
            "tar or 7z archive in memory");
  // The first 1024 bytes of the small tar are its header block and the one padded block of "abc".
  // Cutting there removes the end-of-archive blocks, so the second header is read as the next
  // member. The declared sizes add up to 3 + 1073741822 = 1073741825, one past the bound, though
  // neither member passes it alone.
  auto summed = archive_open(
      write("sum.tar", tar_bytes({{"a.txt", "abc"}}).substr(0, 1024) + tar_header("b.bin", 1073741822, '0')), {});
  ASSERT_FALSE(summed.has_value());
  EXPECT_EQ(summed.error().variant(), ArchiveError::Variant::TooLarge);
}

TEST_F(ArchiveFiles, XzDeclaredSizeReadsEveryStreamIndex) {
  const std::string one = xz_bytes(std::string(1000, 'x'));
  const std::string two = xz_bytes(std::string(3000, 'y'));
  // Xz files may be concatenated, with zero padding in multiples of four bytes between and after
  // the streams. The declared size has to step over the 4 and the 8 zero bytes and add both
  // indexes, 1000 + 3000 = 4000; reading the last index alone would give 3000.
  const std::string both = one + std::string(4, '\0') + two + std::string(8, '\0');
  EXPECT_EQ(xz_declared_size(both), (std::pair<bool, std::uint64_t>{true, 4000}));
  // The first half of the pair says whether a size was found. Bytes that are no xz and an empty
  // string both give false, so the number beside it must not be used then.
  EXPECT_FALSE(xz_declared_size(std::string(40, 'a')).first);
  EXPECT_FALSE(xz_declared_size("").first);

  // The literal is split after \xFD because the 7 that follows is a hex digit and would be taken
  // into the escape. The length of 10 is given because the bytes contain a NUL, at which the
  // string would otherwise end.
  auto broken = open_archive_bounded(write("x.tar.xz", std::string("\xFD" "7zXZ\0abcd", 10)), {}, 1000);
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().message(), "archive: xz: truncated stream") << "a stream without its index was cut";

  auto fits = open_archive_bounded(write("ok.tar.xz", xz_bytes(tar_bytes({{"a.txt", "hi"}}))), {}, 1u << 20);
  ASSERT_TRUE(fits.has_value());
  EXPECT_EQ((*fits)->read_member_text(0), "hi");
  // The member alone is 5000 bytes against a bound of 4000. The result must be TooLarge and not an
  // Io error, so a caller can tell a large archive from a damaged one.
  auto over = open_archive_bounded(write("big.tar.xz", xz_bytes(tar_bytes({{"a.txt", std::string(5000, 'a')}}))), {},
                                   4000);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().variant(), ArchiveError::Variant::TooLarge);
}

TEST_F(ArchiveFiles, ZipMemberBoundsAndReadFailures) {
  (void)take_source_error();
  // After the name and data, a member may state a declared size, a method and flags that do not
  // fit its data; UINT64_MAX is passed where no false size is wanted. The archive still opens,
  // because these faults are found when a member is read and not when the directory is.
  auto zip = archive_open(write("m.zip", zip_bytes({{"big.bin", "tiny", 1073741825},
                                                    {"long.txt", "0123456789", 5},
                                                    {"sealed.txt", "secret", UINT64_MAX, 0, 1},
                                                    {"ok.txt", "fine"}})),
                          {});
  ASSERT_TRUE(zip.has_value()) << zip.error().message();
  const ArchiveAdapter& a = **zip;
  const NodeId big = *find_path(a, "/big.bin");
  // Two failing requests are followed by one take. The message waits until it is collected, and a
  // repeated failure leaves the same message.
  EXPECT_FALSE(a.default_value(big).has_value());
  EXPECT_FALSE(a.default_value(big).has_value());
  EXPECT_EQ(take_source_error(),
            "archive: big.bin: 1073741825 bytes decompressed exceeds the 1073741824-byte bound on a member read into "
            "memory");
  EXPECT_FALSE(a.default_value(big).has_value());
  EXPECT_TRUE(take_source_error().has_value());  // recorded again on every request

  // The data is 10 bytes long and 5 are declared. The member is refused as a whole; the first 5
  // bytes are not handed out.
  EXPECT_FALSE(a.default_value(*find_path(a, "/long.txt")).has_value());
  EXPECT_EQ(take_source_error(), "archive: long.txt: zip: the entry's data is longer or shorter than the 5 bytes declared");
  // A sealed member fails the run that reads it, as a damaged one does: never an empty value.
  EXPECT_FALSE(a.default_value(*find_path(a, "/sealed.txt")).has_value());
  EXPECT_EQ(take_source_error(), "archive: sealed.txt: zip: the entry is encrypted");
  // Failures of other members leave this one readable.
  EXPECT_EQ(a.default_value(*find_path(a, "/ok.txt"))->as_text(), "fine");
}

TEST_F(ArchiveFiles, AMembersOwnBytesReachADocumentReader) {
  // Bytes that decode as no text (a package's), UTF-8 text, and text a label decodes.
  const std::string binary("PK\x03\x04\xff\xfe\x00\x01", 8);
  // These three bytes are a Russian word in windows-1251 and malformed as UTF-8, so the text
  // depends on the label while the raw bytes must not.
  const std::string cyrillic("\xcf\xf0\xe8", 3);
  const std::vector<TarMember> members = {{"cut.docx", binary}, {"a.txt", "plain"}, {"ru.txt", cyrillic}};
  const std::string tar = write("m.tar", tar_bytes(members));
  const std::string zip = write("m.zip", zip_bytes({{"cut.docx", binary}, {"a.txt", "plain"}, {"ru.txt", cyrillic}}));
  for (const std::string& path : {tar, zip}) {
    // Without a label the package has no text, since 0xFF and 0xFE occur nowhere in UTF-8. Under
    // windows-1251 both are letters, so the same bytes do decode and a text is returned, even if a
    // meaningless one.
    for (const bool labelled : {false, true}) {
      auto options = labelled ? *with_declared_label(DecodeOptions{}, "windows-1251") : DecodeOptions{};
      auto opened = archive_open(path, options);
      ASSERT_TRUE(opened.has_value()) << opened.error().message();
      const ArchiveAdapter& a = **opened;
      auto bytes = [&](std::string_view member) {
        // Members are read by slot, so the path is resolved to a node first and the node's slot is
        // passed on; a node id would name another member.
        return a.read_member_bytes(a.node_at(*find_path(a, member))->slot);
      };
      EXPECT_EQ(bytes("/cut.docx"), binary) << path << labelled;
      EXPECT_EQ(bytes("/a.txt"), "plain") << path << labelled;
      EXPECT_EQ(bytes("/ru.txt"), cyrillic) << path << labelled;
      // The texts are as before: none for the package unless a label decodes it.
      EXPECT_EQ(a.default_value(*find_path(a, "/cut.docx")).has_value(), labelled) << path;
      if (labelled) EXPECT_EQ(a.default_value(*find_path(a, "/ru.txt"))->as_text(), "\u041f\u0440\u0438");
    }
  }
}

TEST_F(ArchiveFiles, OneBudgetServesEveryArchiveOfAnOpen) {
  const std::string body(4000, 'x');
  // The charges add up across archives: a.tar takes 4000 and b.tar.gz 4000 more. In c.tar the one
  // byte of one.txt still fits, at 8001, and c.txt would bring the sum to 12001, so the message
  // names c.txt and not the first member of that archive.
  auto budget = std::make_shared<DecompressionBudget>(10'000);
  const std::string a = write("a.tar", tar_bytes({{"a.txt", body}}));
  const std::string b = write("b.tar.gz", gzip_bytes(tar_bytes({{"b.txt", body}})));
  const std::string c = write("c.tar", tar_bytes({{"one.txt", "1"}, {"c.txt", body}}));
  ASSERT_TRUE(open_archive_budgeted(a, {}, budget).has_value());
  ASSERT_TRUE(open_archive_budgeted(b, {}, budget).has_value());
  auto over = open_archive_budgeted(c, {}, budget);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message(),
            "archive: c.txt: the members read so far exceed 10000 bytes decompressed; this reading holds a tar or 7z "
            "archive in memory")
      << "the refusal names the member that passed it";
  // Apart, each fits its own budget.
  EXPECT_TRUE(open_archive_bounded(c, {}, 10'000).has_value());

  // A zip's members claim their bytes as they are read, before the work.
  (void)take_source_error();
  auto shared = std::make_shared<DecompressionBudget>(10'000);
  auto zip = open_archive_budgeted(write("m.zip", zip_bytes({{"p.txt", body}, {"q.txt", body}, {"r.txt", body}})), {},
                                   shared);
  ASSERT_TRUE(zip.has_value()) << zip.error().message();
  // Opening the zip charged nothing. The first two members bring the budget to 8000; the third
  // would need 12000 and is refused. The repeated read in between is answered from the kept text.
  EXPECT_EQ((*zip)->read_member_text(0)->size(), 4000u);
  EXPECT_EQ((*zip)->read_member_text(1)->size(), 4000u);
  EXPECT_EQ((*zip)->read_member_text(0)->size(), 4000u) << "a kept text costs nothing again";
  EXPECT_FALSE((*zip)->read_member_text(2).has_value());
  EXPECT_EQ(take_source_error(), "archive: r.txt: the members read so far exceed 10000 bytes decompressed");
  // Two, not three or four: neither the kept text nor the refused member counts as a read, so the
  // budget is asked before any data is read.
  EXPECT_EQ((*zip)->member_reads(), 2u);

  // A member is charged once however often it is read: its bytes, then its text, then its bytes again.
  const std::string bytes(4000, '\xFF');
  auto once = open_archive_budgeted(write("o.zip", zip_bytes({{"p.bin", bytes}, {"q.bin", bytes}})), {},
                                    std::make_shared<DecompressionBudget>(8'000));
  ASSERT_TRUE(once.has_value()) << once.error().message();
  // The budget of 8000 is exactly two members. 0xFF bytes are no text, so nothing is kept and each
  // of the three rounds reads the member twice, which gives the 6 reads below. If any of those
  // were charged again, q.bin would no longer fit.
  for (int read = 0; read < 3; ++read) {
    ASSERT_TRUE((*once)->read_member_bytes(0).has_value()) << read;
    EXPECT_FALSE((*once)->read_member_text(0).has_value()) << "no text: read again each time";
  }
  EXPECT_EQ((*once)->member_reads(), 6u);
  EXPECT_EQ((*once)->read_member_bytes(1)->size(), 4000u) << take_source_error().value_or("");
  // Nothing is left pending: bytes that merely decode as no text are not recorded as a source
  // error, unlike a damaged or refused member.
  EXPECT_FALSE(take_source_error().has_value());
}

TEST_F(ArchiveFiles, ADamagedZipMemberFailsTheRunNamingItAndTheDamage) {
  // Each written as the directory states it: a wrong CRC-32, a declared size a third of the data, a deflate
  // stream cut at half, method 99 and the sealed flag.
  const std::string text(3000, 'l');
  // Window bits of -15 make zlib write a raw deflate stream without its own header and trailer,
  // the form that zip's method 8 holds.
  const std::string deflated = deflate_bytes(text, -15);
  // Puts a sound member after the damaged one, so lamp.md has index 0 and other.md index 1 in the
  // reads below.
  const auto with_lamp = [&](ZipMember lamp) { return zip_bytes({std::move(lamp), {"other.md", "Other words."}}); };
  // The third case declares the true size of 3000, so it is the stream ending early that is
  // reported and not a size mismatch. The CRC-32 case has the right length and is caught by the
  // checksum alone.
  const std::pair<std::string, std::string> damages[] = {
      {with_lamp({"lamp.md", text, UINT64_MAX, 0, 0, -1, 0x12345678u}), "zip: the entry's CRC-32 does not match its data"},
      {with_lamp({"lamp.md", text, 1000}), "zip: the entry's data is longer or shorter than the 1000 bytes declared"},
      {with_lamp({"lamp.md", deflated.substr(0, deflated.size() / 2), 3000, 8}),
       "zip: the entry's compressed data is damaged"},
      {with_lamp({"lamp.md", text, UINT64_MAX, 99}), "zip: compression method 99 is not read here"},
      {with_lamp({"lamp.md", text, UINT64_MAX, 0, 1}), "zip: the entry is encrypted"},
  };
  for (const auto& [bytes, damage] : damages) {
    // Opened from a file, the message names the member alone. Opened from bytes, the name given
    // for the archive is put before it, so a member of a nested archive can be traced through the
    // archives that hold it.
    for (const std::string& shown : {std::string("lamp.md"), std::string("outer.zip/inner.zip/lamp.md")}) {
      (void)take_source_error();
      auto zip = shown == "lamp.md" ? open_archive_budgeted(write("d.zip", bytes), {},
                                                            std::make_shared<DecompressionBudget>(archive_memory_bound))
                                    : open_archive_bytes("outer.zip/inner.zip", bytes, {},
                                                         std::make_shared<DecompressionBudget>(archive_memory_bound));
      ASSERT_TRUE(zip.has_value()) << damage << ": " << zip.error().message();
      // Text and raw bytes must fail alike, so a caller that asks for bytes can't receive damaged
      // data that the text reader would have refused.
      for (const bool as_text : {true, false}) {
        EXPECT_FALSE(as_text ? (*zip)->read_member_text(0).has_value() : (*zip)->read_member_bytes(0).has_value());
        EXPECT_EQ(take_source_error(), "archive: " + shown + ": " + damage) << as_text;
      }
      // The damage stays with its member: the neighbour reads, and no error is left behind to be
      // blamed on it.
      EXPECT_EQ((*zip)->read_member_text(1), "Other words.");
      EXPECT_FALSE(take_source_error().has_value());
    }
  }
}

TEST_F(ArchiveFiles, ZipEntriesThatShareLocalBytesAreRefusedAtOpen) {
  // Directory entries pointing at one stream: a small file that would
  // decompress that stream once per entry.
  std::vector<ZipMember> shared{{"a.txt", std::string(4000, 'a')}};
  // The last value is the header offset, and 0 is where the local header of a.txt lies. Four
  // entries then claim one stream of 4000 bytes, which would come out as 16000. The names differ,
  // so the overlap is found from the offsets.
  for (int k = 1; k <= 3; ++k) shared.push_back({"copy" + std::to_string(k) + ".txt", std::string(4000, 'a'), UINT64_MAX, 0, 0, 0});
  auto refused = archive_open(write("shared.zip", zip_bytes(shared)), {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "archive: zip: entries 0 and 1 overlap");

  // A stream that runs into the next entry's local header.
  std::string bytes = zip_bytes({{"a.txt", "aaaa"}, {"b.txt", "bbbb"}});
  // Finds the first central directory record by its signature. The compressed size stands 20 bytes
  // into it, low byte first, so the single write below turns 4 into 40. That carries a.txt over
  // the local header of b.txt yet stays within the file, so the overlap check has to catch it and
  // not the check against the file's length.
  const std::size_t directory = bytes.find("PK\x01\x02");
  ASSERT_NE(directory, std::string::npos);
  bytes[directory + 20] = 40;  // the first entry's compressed size
  auto overlapping = archive_open(write("tail.zip", bytes), {});
  ASSERT_FALSE(overlapping.has_value());
  EXPECT_EQ(overlapping.error().message(), "archive: zip: entries 0 and 1 overlap");

  // The empty b.txt has a local header and no data, so it ends where c.txt begins. Ranges that
  // merely touch must not count as overlapping.
  auto sound = archive_open(write("sound.zip", zip_bytes({{"a.txt", "aaaa"}, {"b.txt", ""}, {"c.txt", "cc"}})), {});
  ASSERT_TRUE(sound.has_value()) << sound.error().message();
}

TEST_F(ArchiveFiles, MemberNamesDecodeUnderTheDeclaredLabel) {
  const std::string cp1251_name = "\xEF\xF0\xE8\xE2\xE5\xF2.txt";  // "привет.txt"
  const std::string cp1251_text = "\xE4\xE0";                       // "да"
  // 0xEF opens a three-byte UTF-8 sequence but 0xF0 can't continue one, hence the error at byte 0.
  // An undecodable name refuses the whole archive at open, while an undecodable text just leaves
  // its own member without a value.
  const std::string want_error =
      "archive: entry name not valid UTF-8 at byte 0 (no byte-order mark, no declaration); say its encoding with "
      "?encoding=LABEL";
  auto labelled = with_declared_label(DecodeOptions{}, "windows-1251");
  ASSERT_TRUE(labelled.has_value());
  // Zip and tar names go through the same decoding, so one expected message serves both. The label
  // covers the member's text as well as its name.
  for (const auto& [file, bytes] : {std::pair{"names.zip", zip_bytes({{cp1251_name, cp1251_text}})},
                                    std::pair{"names.tar", tar_bytes({{cp1251_name, cp1251_text}})}}) {
    const std::string path = write(file, bytes);
    auto plain = archive_open(path, {});
    ASSERT_FALSE(plain.has_value()) << file;
    EXPECT_EQ(plain.error().message(), want_error) << file;
    auto declared = archive_open(path, *labelled);
    ASSERT_TRUE(declared.has_value()) << file;
    EXPECT_EQ(child_names(**declared, 0), (std::vector<std::string>{"привет.txt"})) << file;
    EXPECT_EQ((*declared)->read_member_text(0), "да") << file;
  }
}

TEST_F(ArchiveFiles, ZipTextsAreReadOnceAndFailuresAgain) {
  auto zip = archive_open(write("t.zip", zip_bytes({{"a.html", "<p>x</p>"}, {"b.bin", "\x80\x81\xC3"}})), {});
  ASSERT_TRUE(zip.has_value());
  const ArchiveAdapter& a = **zip;
  const NodeId html = *find_path(a, "/a.html");
  const NodeId bin = *find_path(a, "/b.bin");
  // Asking for the encoding reads and decodes the member, which is the one read counted. The text
  // and the replaced count then come from what was kept.
  EXPECT_EQ(a.metadata(html, "encoding")->as_text(), "UTF-8");
  EXPECT_EQ(a.member_reads(), 1u);
  EXPECT_EQ(a.default_value(html)->as_text(), "<p>x</p>");
  EXPECT_EQ(a.metadata(html, "replaced")->as_int(), 0);
  EXPECT_EQ(a.member_reads(), 1u);
  // A failed decoding is not kept, so these three requests read the member three times and the
  // count goes from 1 to 4.
  EXPECT_FALSE(a.default_value(bin).has_value());
  EXPECT_FALSE(a.metadata(bin, "encoding").has_value());
  EXPECT_FALSE(a.metadata(bin, "replaced").has_value());
  EXPECT_EQ(a.member_reads(), 4u);

  // Members without a text are left out here and listed by archive_unreadable_members instead, so
  // the two lists together account for both members. Paths in them carry no leading slash.
  const auto texts = archive_member_texts(a);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], (std::pair<std::string, std::string>{"a.html", "<p>x</p>"}));
  EXPECT_EQ(archive_unreadable_members(a), (std::vector<std::string>{"b.bin"}));

  auto tar = archive_open(write("t.tar", tar_bytes({{"b.bin", "\x80\x81\xC3"}})), {});
  ASSERT_TRUE(tar.has_value());
  // Node 1 is the first member, as the root is 0. A tar member that decodes as no text is reported
  // just like one of a zip.
  EXPECT_FALSE((*tar)->default_value(1).has_value());
  EXPECT_EQ(archive_unreadable_members(**tar), (std::vector<std::string>{"b.bin"}));
}

TEST_F(ArchiveFiles, Operations) {
  auto zip = archive_open(write("o.zip", zip_bytes({{"a/b/c.txt", "hello"}})), {});
  ASSERT_TRUE(zip.has_value());
  const ArchiveAdapter& z = **zip;
  EXPECT_EQ(child_names(z, 0), (std::vector<std::string>{"a"}));
  // The root is neither "dir" nor "file" and has no name or parent, so code that climbs the tree
  // must stop at an absent parent. The directories a and b have ids 1 and 2, and c.txt has 3.
  EXPECT_EQ(z.traits(0), std::vector<std::string>{});
  EXPECT_EQ(z.traits(1), (std::vector<std::string>{"dir"}));
  EXPECT_EQ(z.traits(3), (std::vector<std::string>{"file"}));
  EXPECT_FALSE(z.name(0).has_value());
  EXPECT_FALSE(z.parent(0).has_value());
  EXPECT_EQ(z.parent(3), 2u);
  // The count takes in the directories made from the path: a, b and c.txt give 3 although the zip
  // holds one entry. Only the root answers it, not the directory a.
  EXPECT_EQ(z.metadata(0, "n-entries")->as_int(), 3);
  EXPECT_FALSE(z.metadata(1, "n-entries").has_value());
  // Metadata names match exactly, in case and without trailing spaces.
  for (const char* name : {"Size", "SIZE", "size "}) EXPECT_FALSE(z.metadata(3, name).has_value()) << name;
  EXPECT_FALSE(z.metadata(1, "size").has_value());
  ASSERT_TRUE(z.metadata(3, "size")->is(ValueTag::Quantity));
  // The size is a quantity with a unit, while the compressed size is a plain integer; code that
  // reads both must treat them differently. They are equal because the member is stored
  // uncompressed.
  EXPECT_EQ(z.metadata(3, "size")->as_quantity().magnitude, 5);
  EXPECT_EQ(z.metadata(3, "size")->as_quantity().unit, "B");
  EXPECT_EQ(z.metadata(3, "compressed")->as_int(), 5);
  // An id never handed out answers nothing.
  EXPECT_TRUE(z.children(99).empty());
  EXPECT_FALSE(z.name(99).has_value());
  EXPECT_TRUE(z.traits(99).empty());
  EXPECT_FALSE(z.metadata(99, "size").has_value());
  EXPECT_FALSE(z.default_value(99).has_value());

  auto tar = archive_open(write("o.tar", tar_bytes({{"file.txt", "x"},
                                                     {"sym", "", '2'},
                                                     {"hard", "", '1'},
                                                     {"a/b/c", "deep"}})),
                          {});
  ASSERT_TRUE(tar.has_value());
  const ArchiveAdapter& t = **tar;
  // Type flags '2' and '1' mark symbolic and hard links. Neither gets a node, so a reader of the
  // tree meets no member without content of its own.
  EXPECT_EQ(child_names(t, 0), (std::vector<std::string>{"file.txt", "a"}));
  EXPECT_EQ(archive_node_path(t, t.nodes().size() - 1), "/a/b/c");
  // A tar compresses no member by itself, so there is no such figure to give, not even one equal
  // to the size.
  EXPECT_FALSE(t.metadata(1, "compressed").has_value());
  EXPECT_EQ(t.metadata(1, "size")->as_quantity().magnitude, 1);
}

TEST(ArchiveEstimate, CountsChildrenAndTheirBytes) {
  MemberTreeBuilder tree = new_tree();
  ensure_dir(tree, "d");
  add_file(tree, "d/x", 0, 10, std::nullopt);
  add_file(tree, "d/y", 1, 20, std::nullopt);
  // The size of z is unknown. It counts as a node but adds nothing to the bytes, whose upper end
  // is 10 + 20 = 30. The node count stays exact even so.
  add_file(tree, "d/z", 2, std::nullopt, std::nullopt);
  ArchiveAdapter a(std::move(tree.nodes), DecodeOptions{}, std::vector<std::optional<std::string>>(3),
                   std::vector<std::optional<MemberReport>>(3));
  const std::vector<std::string> at_d = {"d"};
  auto plain = a.estimate_step(at_d, ChildStep{});
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->nodes, (CountRange{3, 3}));
  EXPECT_EQ(plain->bytes, (CountRange{0, 30}));
  EXPECT_EQ(plain->exactness, Exactness::exact);
  EXPECT_EQ(plain->cost, CostClass::memory);
  EXPECT_EQ(plain->requests, 0u);

  ChildStep capped;
  // The walk stops at the child that passes the cap, and counts it: with a cap of 1 it has seen x
  // and y, so at least 2 nodes and 30 bytes, with no upper end known. The result drops from exact
  // to bound.
  capped.node_cap = 1;
  auto stopped = a.estimate_step(at_d, capped);
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(stopped->nodes, (CountRange{2, unbounded_count}));
  EXPECT_EQ(stopped->bytes, (CountRange{30, unbounded_count}));
  EXPECT_EQ(stopped->exactness, Exactness::bound);

  ChildStep byte_capped;
  // The first child's 10 bytes already pass the cap of 5, so one node is counted.
  byte_capped.byte_cap = 5;
  auto by_bytes = a.estimate_step(at_d, byte_capped);
  ASSERT_TRUE(by_bytes.has_value());
  EXPECT_EQ(by_bytes->nodes, (CountRange{1, unbounded_count}));

  ChildStep residual;
  // The estimate does not test traits. All three children are files, yet the range opens down to
  // 0, since a filter may remove any of them and can add none.
  residual.traits = {"file"};
  auto bound = a.estimate_step(at_d, residual);
  ASSERT_TRUE(bound.has_value());
  EXPECT_EQ(bound->nodes, (CountRange{0, 3}));
  EXPECT_EQ(bound->exactness, Exactness::bound);
}

// The descendant walk takes the last child first, so which nodes a cap stops
// at follows the member order.
TEST(ArchiveEstimate, DescendantWalkTakesTheLastChildFirst) {
  MemberTreeBuilder tree = new_tree();
  add_file(tree, "x/f", 0, 5, std::nullopt);
  add_file(tree, "y", 1, 100, std::nullopt);
  ArchiveAdapter a(std::move(tree.nodes), DecodeOptions{}, std::vector<std::optional<std::string>>(2),
                   std::vector<std::optional<MemberReport>>(2));
  ChildStep step;
  step.descendant = true;
  // The walk meets y first, and its 100 bytes pass the cap of 50 at once. Taking the first child
  // first would have gone through x and f and reported 3 nodes and 105 bytes.
  step.byte_cap = 50;
  auto got = a.estimate_step({}, step);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->nodes, (CountRange{1, unbounded_count}));
  EXPECT_EQ(got->bytes, (CountRange{100, unbounded_count}));
  // The byte cap has to go, or y would still end the walk before the node cap of 1 could.
  step.byte_cap.reset();
  step.node_cap = 1;
  got = a.estimate_step({}, step);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->nodes, (CountRange{2, unbounded_count}));
  EXPECT_EQ(got->bytes, (CountRange{100, unbounded_count}));  // y, then x: f is never reached
}

TEST_F(ArchiveFiles, HostileHeadersFailWithOneError) {
  // An end record claiming 2^32 - 1 entries (through zip64) in a file of 100 bytes.
  std::string claim(22, '\0');
  std::string bogus = "PK" + std::string(56, '\0');
  std::string record;
  // The zip64 end record is 56 bytes long and its size field leaves out the first 12, hence 44. It
  // claims the same huge count for this disk and in total, and a directory of 1 MiB, far more than
  // the file holds.
  put_le(record, 0x06064b50, 4);
  put_le(record, 44, 8);
  put_le(record, 45, 2);
  put_le(record, 45, 2);
  put_le(record, 0, 4);
  put_le(record, 0, 4);
  put_le(record, 0xFFFFFFFFull, 8);
  put_le(record, 0xFFFFFFFFull, 8);
  put_le(record, 1u << 20, 8);
  put_le(record, 0, 8);
  std::string file = "PK" + std::string(2, '\0');
  // Taken before the record is appended, as the locator written next must give the offset at which
  // the record starts.
  const std::uint64_t record_at = file.size();
  file += record;
  put_le(file, 0x07064b50, 4);
  put_le(file, 0, 4);
  put_le(file, record_at, 8);
  put_le(file, 1, 4);
  // In the ordinary end record, fields filled with ones send the reader to the zip64 record for
  // the real values. Without them the large claim would never be looked at.
  put_le(file, 0x06054b50, 4);
  put_le(file, 0, 4);
  put_le(file, 0xFFFF, 2);
  put_le(file, 0xFFFF, 2);
  put_le(file, 0xFFFFFFFF, 4);
  put_le(file, 0xFFFFFFFF, 4);
  put_le(file, 0, 2);
  auto zip = archive_open(write("claims.zip", file), {});
  ASSERT_FALSE(zip.has_value());
  // The claim must end in an ordinary Zip error. Reserving room for the stated number of entries
  // first would ask for an enormous amount of memory.
  EXPECT_EQ(zip.error().variant(), ArchiveError::Variant::Zip);

  // A pax header that declares 2 GiB.
  std::string pax = tar_header("pax", 2ull << 30, 'x') + std::string(1024, '\0');
  auto tar = archive_open(write("pax.tar", pax), {});
  ASSERT_FALSE(tar.has_value());
  // The file holds just 1024 bytes after the header, so a reader that went for the content first
  // would report truncation. This message shows that the declared length is checked against 1 MiB
  // before that.
  EXPECT_EQ(tar.error().message(), "archive: tar: extended header of 2147483648 bytes exceeds 1048576");

  // A tar.gz cut short, and a damaged tar header.
  const std::string whole = gzip_bytes(tar_bytes({{"a.txt", std::string(5000, 'a')}}));
  auto cut = archive_open(write("cut.tgz", whole.substr(0, whole.size() / 2)), {});
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error().variant(), ArchiveError::Variant::Io);
  EXPECT_NE(cut.error().message().find("gzip: truncated stream"), std::string::npos) << cut.error().message();
  // A tar split over two concatenated gzip members reads whole.
  const std::string plain = tar_bytes({{"a.txt", std::string(5000, 'a')}});
  // Byte 3000 falls inside the data of a.txt, so the reader has to carry on into the second gzip
  // member in the middle of a file. Stopping at the first trailer would leave the tar cut short.
  const std::string halves = gzip_bytes(plain.substr(0, 3000)) + gzip_bytes(plain.substr(3000));
  auto two = archive_open(write("two.tgz", halves), {});
  ASSERT_TRUE(two.has_value()) << two.error().message();
  std::string damaged = tar_bytes({{"a.txt", "x"}});
  // Changes the first letter of the name and leaves the checksum stored in the header alone, so
  // the two no longer agree.
  damaged[0] = 'b';
  auto bad = archive_open(write("bad.tar", damaged), {});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "archive: tar: damaged header");
}

}  // namespace
}  // namespace nilvo
