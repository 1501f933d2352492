/*
 * Opens 7z, RAR, CHM and MHTML archives through archive_open or open_archive_bounded and checks
 * the node tree, decoded texts, metadata and errors that come back. The archives come from the 7zz
 * tool, from byte writers, from a stored CHM fixture or from literal text. Damage is done to a
 * sound archive's bytes before they are written to the test's folder and opened, and a refusal is
 * checked by its variant, its message or both. The MIME and charset helpers are also called
 * directly, without an archive.
 */
#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-archive/src/mhtml/mhtml.hpp"
#include "nilvo-archive/tests/fixtures.hpp"
#include "nilvo-base/tests/support/needs.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace nilvo {
namespace {

using namespace archive_tests;

// The message expected when a reading passes its bound. The name is that of the member which
// crossed it or, for an MHTML page, the path of the file.
std::string too_large(std::string_view name, std::uint64_t bound, std::string_view holds) {
  return "archive: " + std::string(name) + ": the members read so far exceed " + std::to_string(bound) +
         " bytes decompressed; this reading holds " + std::string(holds) + " in memory";
}

// Node ids run from 0 without gaps, so the paths come out in node order, the root first.
std::vector<std::string> all_paths(const ArchiveAdapter& a) {
  std::vector<std::string> out;
  for (NodeId id = 0; id < a.nodes().size(); ++id) out.push_back(archive_node_path(a, id));
  return out;
}

// ---------------------------------------------------------------- 7z

class SevenZ : public ArchiveFiles {
 protected:
  void SetUp() override {
    NILVO_NEED_TOOL("7zz", "7zip");  // it writes the 7z fixtures
    ArchiveFiles::SetUp();
  }
  // Writes the files into a fresh folder and packs them, names as given.
  std::string pack(const std::string& archive, const std::vector<std::pair<std::string, std::string>>& files,
                   const std::string& flags = "") {
    // One folder per archive name, so that two packs in one test do not mix their files.
    const fs::path folder = dir_ / (archive + ".d");
    fs::create_directories(folder);
    std::string names;
    for (const auto& [name, data] : files) {
      // On a POSIX file system a backslash is an ordinary character, so "dir\sub\f.txt" is one
      // file in this folder and needs no subfolders.
      std::ofstream(folder / name, std::ios::binary) << data;
      names += " '" + name + "'";
    }
    const std::string path = (dir_ / archive).string();
    // Changing into the folder first makes the stored names relative. Names and paths stand in
    // single quotes for the shell, so they must not contain one themselves.
    const std::string command = "cd '" + folder.string() + "' && 7zz a -bso0 -bsp0 -bse0 " + flags + " '" + path +
                                "'" + names;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }
};

TEST_F(SevenZ, MembersBecomeNodesWithTheirTexts) {
  auto got = archive_open(pack("t.7z", {{"dir\\sub\\f.txt", "hello"},
                                       {"bad.bin", "\x80\x81\xFE"},
                                       {"empty.txt", ""},
                                       {"\u043f\u0440\u0438.txt", "named in Cyrillic"}}),
                          {});
  ASSERT_TRUE(got.has_value()) << got.error().message();
  const ArchiveAdapter& a = **got;
  const auto f = find_path(a, "/dir/sub/f.txt");
  ASSERT_TRUE(f.has_value()) << ::testing::PrintToString(all_paths(a));
  // The backslashes of the stored name have become path separators, with dir and sub as nodes
  // above the file.
  EXPECT_EQ(a.default_value(*f)->as_text(), "hello");
  EXPECT_FALSE(a.metadata(*f, "compressed").has_value());
  const NodeId bad = *find_path(a, "/bad.bin");
  // Bytes that do not decode as text leave the member without a value or an encoding, yet it still
  // counts as a node and reports its size.
  EXPECT_FALSE(a.default_value(bad).has_value());
  EXPECT_FALSE(a.metadata(bad, "encoding").has_value());
  EXPECT_EQ(a.metadata(bad, "size")->as_quantity().magnitude, 3);
  const NodeId empty = *find_path(a, "/empty.txt");
  EXPECT_EQ(a.traits(empty), (std::vector<std::string>{"file"}));
  EXPECT_EQ(a.default_value(empty)->as_text(), "");
  // Whatever the process's locale (the tests run under "C"), names arrive as UTF-8.
  ASSERT_TRUE(find_path(a, "/\u043f\u0440\u0438.txt").has_value()) << ::testing::PrintToString(all_paths(a));
}

TEST_F(SevenZ, BoundAndEncryptedHeader) {
  // The bound is on the sum over the members: 600 + 401 = 1001 passes 1000 at b.txt, which the
  // message names. The second archive adds up to exactly 1000 and still opens.
  auto over = open_archive_bounded(pack("b.7z", {{"a.txt", std::string(600, 'a')}, {"b.txt", std::string(401, 'b')}}),
                                   {}, 1000);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message(), too_large("b.txt", 1000, "a tar or 7z archive"));
  EXPECT_TRUE(
      open_archive_bounded(pack("f.7z", {{"a.txt", std::string(600, 'a')}, {"b.txt", std::string(400, 'b')}}), {}, 1000)
          .has_value());

  // With -mhe=on the list of names is encrypted as well, so without the password not even the tree
  // can be built, and the opening itself has to fail.
  auto sealed = archive_open(pack("s.7z", {{"a.txt", "secret"}}, "-psecret -mhe=on"), {});
  ASSERT_FALSE(sealed.has_value());
  EXPECT_EQ(sealed.error().variant(), ArchiveError::Variant::SevenZ);
  EXPECT_TRUE(sealed.error().message().starts_with("archive: 7z: ")) << sealed.error().message();
}

// ---------------------------------------------------------------- RAR

TEST_F(ArchiveFiles, RarStoredMembersAndDirectories) {
  auto got = archive_open(write("t.rar", rar5_bytes({{"empty", "", true},
                                                     {"a.txt", "alpha"},
                                                     {"d\\b.txt", "beta"}})),
                          {});
  ASSERT_TRUE(got.has_value()) << got.error().message();
  const ArchiveAdapter& a = **got;
  // No directory entry for d is stored; its node comes from the path of b.txt and stands just
  // before it. The empty directory does have an entry of its own, and gets id 1 after the root.
  EXPECT_EQ(all_paths(a), (std::vector<std::string>{"/", "/empty", "/a.txt", "/d", "/d/b.txt"}));
  EXPECT_EQ(a.traits(1), (std::vector<std::string>{"dir"}));
  EXPECT_EQ(a.default_value(*find_path(a, "/a.txt"))->as_text(), "alpha");
  EXPECT_EQ(a.default_value(*find_path(a, "/d/b.txt"))->as_text(), "beta");
  EXPECT_EQ(a.metadata(*find_path(a, "/d/b.txt"), "size")->as_quantity().magnitude, 4);
}

TEST_F(ArchiveFiles, Rar4StoredMembers) {
  const std::vector<RarMember> members = {{"empty", "", true}, {"a.txt", "alpha"}, {"d\\b.txt", "beta"}};
  auto got = archive_open(write("t.rar", rar4_bytes(members)), {});
  ASSERT_TRUE(got.has_value()) << got.error().message();
  const ArchiveAdapter& a = **got;
  // The same members as in the RAR5 test give the same tree from the older format.
  EXPECT_EQ(all_paths(a), (std::vector<std::string>{"/", "/empty", "/a.txt", "/d", "/d/b.txt"}));
  EXPECT_EQ(a.traits(1), (std::vector<std::string>{"dir"}));
  EXPECT_EQ(a.default_value(*find_path(a, "/d/b.txt"))->as_text(), "beta");

  std::string changed = rar4_bytes(members);
  // The data changes after its CRC32 was written into the header. "beta" occurs only as data,
  // since the member itself is called b.txt.
  changed[changed.find("beta")] = 'B';
  const std::string whole = rar4_bytes(members);
  // The name is the last field before the data, so cutting 3 bytes before "alpha" ends the file
  // inside the name, after "a.". The other cut leaves two of the five data bytes.
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"bad.rar", changed},
                                    {"cut.rar", whole.substr(0, whole.find("alpha") + 2)},
                                    {"cut-header.rar", whole.substr(0, whole.find("alpha") - 3)}}) {
    auto damaged = archive_open(write(name, bytes), {});
    ASSERT_FALSE(damaged.has_value()) << name;
    EXPECT_EQ(damaged.error().variant(), ArchiveError::Variant::Rar) << name;
  }
}

TEST_F(ArchiveFiles, RarFailuresFailTheOpening) {
  // Only the header of the second member is damaged, yet the whole opening fails: a.txt is not
  // handed out as a partial result.
  auto damaged = archive_open(write("bad.rar", rar5_bytes({{"a.txt", "alpha"}, {"b.txt", "beta", false, true}})), {});
  ASSERT_FALSE(damaged.has_value());
  EXPECT_EQ(damaged.error().variant(), ArchiveError::Variant::Rar);
  EXPECT_TRUE(damaged.error().message().starts_with("archive: rar: ")) << damaged.error().message();

  // 11 bytes against a bound of 10, so one byte too many is enough.
  auto over = open_archive_bounded(write("big.rar", rar5_bytes({{"big.txt", std::string(11, 'x')}})), {}, 10);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message(), too_large("big.txt", 10, "a RAR archive"));

  // Cut anywhere, or a stored member changed after its CRC32 was taken.
  const std::string whole = rar5_bytes({{"a.txt", "alpha"}, {"b.txt", "beta"}});
  std::string changed = whole;
  changed[changed.find("beta")] = 'B';
  // The signature and main header take 16 bytes and the first file header 23, so a cut at 30 falls
  // inside that header. The third archive holds both members whole and lacks only its end header,
  // which is refused as well.
  const std::pair<std::string, std::string> broken[] = {
      {"cut-in-header.rar", whole.substr(0, 30)},
      {"cut-in-data.rar", whole.substr(0, whole.find("alpha") + 2)},
      {"no-end.rar", whole.substr(0, whole.find("beta") + 4)},
      {"changed.rar", changed},
  };
  for (const auto& [name, bytes] : broken) {
    auto got = archive_open(write(name, bytes), {});
    ASSERT_FALSE(got.has_value()) << name;
    EXPECT_EQ(got.error().variant(), ArchiveError::Variant::Rar) << name;
  }
  EXPECT_EQ(archive_open(write("c.rar", changed), {}).error().message(), "archive: rar: checksum error in stored data");
}

// ---------------------------------------------------------------- CHM

TEST(Chm, CharsetsByLanguage) {
  // Different ids may share a charset, as 0x0804 and 0x1004 do, and id 0 gives windows-1252.
  const std::pair<std::uint32_t, std::string_view> table[] = {
      {0x0419, "windows-1251"}, {0x0404, "big5"},         {0x0804, "gbk"},          {0x1004, "gbk"},
      {0x0427, "windows-1257"}, {0x0401, "windows-1256"}, {0x0411, "shift_jis"},    {0, "windows-1252"},
      {0x0412, "euc-kr"},       {0x041E, "windows-874"},  {0x0405, "windows-1250"}, {0x0408, "windows-1253"},
  };
  for (const auto& [lcid, label] : table) EXPECT_EQ(chm_charset_for_lcid(lcid), label) << lcid;

  // After the 4-byte version come records of a 2-byte code, a 2-byte length and that many bytes.
  // The language id opens record 4, so the reader has to step over record 9 and its two bytes to
  // reach it.
  std::string system;
  put_le(system, 3, 4);  // version
  put_le(system, 9, 2);  // some other record first
  put_le(system, 2, 2);
  system += "ab";
  put_le(system, 4, 2);
  put_le(system, 8, 2);
  put_le(system, 0x0419, 4);
  put_le(system, 0, 4);
  EXPECT_EQ(chm_system_charset(system), "windows-1251");
  std::string past = system.substr(0, 10);
  put_le(past, 40, 2);  // a record longer than what is left
  EXPECT_FALSE(chm_system_charset(past).has_value());
  // After the version only 3 bytes are left, fewer than a record's code and length need.
  EXPECT_FALSE(chm_system_charset("1234567").has_value());
}

// The fixture lies in the source tree, so tests only read it; damaged copies go to the test's own
// folder.
std::string chm_fixture() { return std::string(NILVO_SOURCE_DIR) + "/nilvo-archive/tests/data/chm/ru.chm"; }

TEST(Chm, MembersDecodeByTheLanguageOfTheFile) {
  auto got = archive_open(chm_fixture(), {});
  ASSERT_TRUE(got.has_value()) << got.error().message();
  const ArchiveAdapter& a = **got;
  // The format's internal objects have names starting with # or $, or containing "::". They must
  // not turn up as nodes.
  for (const std::string& path : all_paths(a)) {
    EXPECT_EQ(path.find("/#"), std::string::npos) << path;
    EXPECT_EQ(path.find("/$"), std::string::npos) << path;
    EXPECT_EQ(path.find("::"), std::string::npos) << path;
  }
  const auto page = find_path(a, "/page.htm");
  ASSERT_TRUE(page.has_value()) << ::testing::PrintToString(all_paths(a));
  EXPECT_EQ(a.metadata(*page, "encoding")->as_text(), "windows-1251");
  EXPECT_NE(a.default_value(*page)->as_text().find("\u041F\u0440\u0438\u0432\u0435\u0442"), std::string::npos);
  ASSERT_TRUE(find_path(a, "/sub/note.txt").has_value());
  // Plain ASCII decodes under the file's charset too: the label sits before strict UTF-8.
  EXPECT_EQ(a.metadata(*find_path(a, "/sub/note.txt"), "encoding")->as_text(), "windows-1251");

  // A label given by the caller wins over the file's language. The Cyrillic bytes are not valid
  // UTF-8, so the page still opens but reports replaced characters.
  DecodeOptions utf8;
  utf8.label = "utf-8";
  auto declared = archive_open(chm_fixture(), utf8);
  ASSERT_TRUE(declared.has_value());
  const NodeId again = *find_path(**declared, "/page.htm");
  EXPECT_EQ((*declared)->metadata(again, "encoding")->as_text(), "UTF-8");
  EXPECT_GT((*declared)->metadata(again, "replaced")->as_int(), 0);
}

TEST_F(ArchiveFiles, ChmThatIsNoHelpFile) {
  // The signature is right and the rest is filler, so the file is taken for a CHM and then refused
  // as one.
  auto got = archive_open(write("x.chm", "ITSF" + std::string(60, '\x01')), {});
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().variant(), ArchiveError::Variant::Chm);
  EXPECT_TRUE(got.error().message().starts_with("archive: chm: "));
}

// The fixture's layout, as chmcmd wrote it: the directory at 120 (its one
// listing chunk at 204), the content section at 4300 with the LZX control
// data at 4402 and the reset table at 4476 of it.
class ChmDamage : public ArchiveFiles {
 protected:
  // These are offsets into the whole file: the control data is at 8702 and the reset table at
  // 8776.
  static constexpr std::size_t directory = 120, chunk = 204, control = 4300 + 4402, reset = 4300 + 4476;
  void SetUp() override {
    ArchiveFiles::SetUp();
    std::ifstream in(chm_fixture(), std::ios::binary);
    sound_.assign(std::istreambuf_iterator<char>(in), {});
    // The offsets hold for this one fixture. If it is ever replaced by a file laid out
    // differently, these checks stop the test before the damage lands on unrelated bytes.
    ASSERT_EQ(sound_.substr(directory, 4), "ITSP");
    ASSERT_EQ(sound_.substr(chunk, 4), "PMGL");
    ASSERT_EQ(sound_.substr(control + 4, 4), "LZXC");
    ASSERT_EQ(read_le(sound_, reset + 32, 8), 0x8000u);
  }
  // Overwrites width bytes, low byte first, without changing the file's length, so the other
  // offsets stay valid.
  static void put(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
    std::string le;
    put_le(le, value, width);
    bytes.replace(at, le.size(), le);
  }
  // Returns the error message, or "opened" when the bytes were accepted, so that a missed fault
  // shows up as a plain mismatch in the caller's comparison.
  std::string refusal(const std::string& bytes) {
    auto got = archive_open(write("d.chm", bytes), {});
    if (got) return "opened";
    EXPECT_EQ(got.error().variant(), ArchiveError::Variant::Chm);
    return got.error().message();
  }
  std::string sound_;
};

TEST_F(ChmDamage, LayoutFaultsAreRefusedBeforeChmlibReadsThem) {
  struct Case {
    const char* what;
    // Each write is an offset, a value and a width in bytes. A fault may need more than one.
    std::vector<std::tuple<std::size_t, std::uint64_t, int>> writes;
    const char* message;
  };
  // The values sit just outside what the fixture allows: it has one directory chunk, so a count of
  // 2 or a next chunk of 7 is out of range, and 5000 bytes of free space exceed a chunk of 4096. A
  // second block offset of 0 is not above the first.
  const Case cases[] = {
      // chmlib divides by the blocks per reset interval.
      {"no windows per reset", {{control + 20, 0, 4}}, "LZX windows per reset 0 out of range"},
      // A window of 2 bytes leaves chmlib without a decoder.
      {"two-byte window", {{control + 8, 1, 4}, {control + 16, 2, 4}}, "LZX window size 2 out of range"},
      {"no reset interval", {{control + 12, 0, 4}}, "LZX reset interval 0 not a multiple of half the window"},
      {"block length zero", {{reset + 32, 0, 8}}, "LZX block length 0"},
      {"blocks out of order", {{reset + 40 + 8, 0, 8}}, "LZX block offsets not increasing inside the stream"},
      {"table past its object", {{reset + 4, 1000, 4}}, "LZX reset table runs past its object"},
      {"listing chunk names itself", {{chunk + 16, 0, 4}}, "directory chunk 0 appears twice in the listing chain"},
      {"next chunk out of range", {{chunk + 16, 7, 4}}, "directory chunk 0 names a next chunk out of range"},
      {"free space past the chunk", {{chunk + 4, 5000, 4}}, "directory chunk 0 declares more free space than it holds"},
      {"chunk count past the directory", {{directory + 44, 2, 4}}, "directory chunk count 2 past the directory"},
  };
  for (const Case& c : cases) {
    std::string bytes = sound_;
    for (const auto& [at, value, width] : c.writes) put(bytes, at, value, width);
    EXPECT_EQ(refusal(bytes), std::string("archive: chm: ") + c.message) << c.what;
  }
}

TEST_F(ChmDamage, AnIndexChunkThatIsItsOwnChildIsRefused) {
  // The one chunk becomes an index whose only entry leads back to it, and the
  // index root: chmlib's lookup would descend for ever.
  std::string bytes = sound_;
  std::string index = "PMGI";
  // Free space is what is left after the 8-byte header and the 3-byte entry: 4096 - 8 - 3 = 4085.
  put_le(index, 4096 - 8 - 3, 4);
  // The entry is a name length of 1, the name "/" and the child chunk 0. The explicit length keeps
  // the final zero byte, which a plain literal would lose.
  index += std::string("\x01/\x00", 3);
  // The index is padded to the size of the chunk it replaces, so nothing after it moves.
  index.resize(4096, '\0');
  bytes.replace(chunk, 4096, index);
  put(bytes, directory + 28, 0, 4);
  EXPECT_EQ(refusal(bytes), "archive: chm: directory chunk 0 is its own ancestor in the index");
}

TEST_F(ChmDamage, EverySingleByteFlipOfTheHeadersAndDirectoryEndsCleanly) {
  // The headers, the directory and the control data and reset table: each
  // byte flipped either opens or is refused, never a crash or a hang.
  std::vector<std::size_t> places;
  // This covers bytes 0 to 803, that is, the headers and the first 600 bytes of the listing chunk.
  // With the 28 and 56 bytes below it makes 888 openings.
  for (std::size_t at = 0; at < chunk + 600; ++at) places.push_back(at);
  for (std::size_t at = control; at < control + 28; ++at) places.push_back(at);
  for (std::size_t at = reset; at < reset + 56; ++at) places.push_back(at);
  for (std::size_t at : places) {
    std::string bytes = sound_;
    // XOR with 0xFF inverts all eight bits, so the byte is certain to change whatever it was.
    bytes[at] = static_cast<char>(bytes[at] ^ 0xFF);
    auto got = archive_open(write("f.chm", bytes), {});
    // Opening is a valid outcome too, as a flipped byte may be one that the reader ignores. A
    // refusal must carry an archive message.
    if (!got) {
      EXPECT_TRUE(got.error().message().starts_with("archive: ")) << at << ": " << got.error().message();
    }
  }
}

// ---------------------------------------------------------------- MHTML

MimePart part_of(std::optional<std::string> location, std::optional<std::string> id, std::optional<std::string> type) {
  MimePart part;
  part.content_location = std::move(location);
  part.content_id = std::move(id);
  part.media_type = std::move(type);
  return part;
}

TEST(Mhtml, PartPaths) {
  struct Row {
    MimePart part;
    std::uint64_t index;
    std::string path;
  };
  // The scheme, query and fragment are dropped, a trailing slash becomes index.html, and a missing
  // extension is taken from the media type where it has one; application/octet-stream has none.
  // With neither a location nor an id, or with both empty, the name is the index plus one: index 2
  // gives part-3.
  const Row rows[] = {
      {part_of("file:///site/", {}, "text/html"), 0, "site/index.html"},
      {part_of("x-scheme://host/page?x=1#top", {}, "text/html"), 0, "host/page.html"},
      {part_of("x-scheme://host/a.css?v=2", {}, "text/css"), 0, "host/a.css"},
      {part_of("file:///C:/dir/x.png", {}, "image/png"), 0, "C:/dir/x.png"},
      {part_of("cid:frame", {}, "text/html"), 0, "frame.html"},
      {part_of({}, "<img.part1>", "image/png"), 0, "img.part1.png"},
      {part_of({}, {}, "application/octet-stream"), 2, "part-3"},
      {part_of({}, {}, "text/plain"), 2, "part-3.txt"},
      {part_of("", "", {}), 0, "part-1"},
  };
  for (const Row& row : rows) EXPECT_EQ(mhtml_part_path(row.part, row.index), row.path) << row.path;
}

TEST(Mhtml, HeadersAndTransferDecodings) {
  std::vector<MimePart> parts;
  // The line starting with a tab continues the one before it, and the break becomes a single
  // space: "dir/a" and "b.html" give "dir/a b.html". The line without a colon is passed over and
  // the headers go on.
  parse_mime_parts("Content-Type: Text/HTML; Charset=\"windows-1251\"\r\nContent-Location: dir/a\r\n\tb.html\r\n"
                   "X: y\r\nno colon here\r\n\r\nbody",
                   parts, 0);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].media_type, "text/html");
  EXPECT_EQ(parts[0].charset, "windows-1251");
  EXPECT_EQ(parts[0].content_location, "dir/a b.html");
  EXPECT_EQ(parts[0].body(), "body");

  // An equals sign at the line end joins the two lines and keeps the space before it, while blanks
  // before a real line end are dropped.
  EXPECT_EQ(quoted_printable_decode("caf=C3=A9 =\r\nbar  \r\n"), "caf\xC3\xA9 bar\r\n");
  // An equals sign that starts neither a hex pair nor a line break stays as it is, so malformed
  // text is kept instead of failing.
  EXPECT_EQ(quoted_printable_decode("=4x"), "=4x");
  EXPECT_EQ(quoted_printable_decode("100%="), "100%=");
  EXPECT_EQ(quoted_printable_decode("a=\nb=3d=3D"), "ab==");
  // Parameter names match without regard to case, and the quotes around the value are removed. The
  // dashes belong to the value.
  EXPECT_EQ(header_parameter("multipart/related; type=\"text/html\"; BOUNDARY=\"--x\"", "boundary"), "--x");
  EXPECT_FALSE(header_parameter("text/html", "charset").has_value());

  parts.clear();
  // Base64 that cannot be decoded gives an empty body; the part itself stays in the list.
  parse_mime_parts("Content-Transfer-Encoding: base64\n\nnot*base64", parts, 0);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].body(), "");
  parts.clear();
  // The encoding's name matches without regard to case or the trailing space, and line breaks
  // inside the data are skipped: aGVsbG8= is "hello".
  parse_mime_parts("Content-Transfer-Encoding: BASE64 \n\naGVs\nbG8=\n", parts, 0);
  EXPECT_EQ(parts.at(0).body(), "hello");
}

TEST(Mhtml, MultipartSplitting) {
  // The preamble, the epilogue and the first line, which has no colon, must leave no trace in the
  // parts.
  const std::string message =
      "From someone\r\nContent-Type: multipart/related; boundary=\"outer\"\r\n\r\npreamble\r\n"
      "--outer\r\nContent-Type: multipart/alternative; boundary=inner\r\n\r\n"
      "--inner\r\nContent-Type: text/plain\r\n\r\none\r\n--inner\r\nContent-Type: text/html\r\n\r\ntwo\r\n--inner--\r\n"
      "--outer\r\nContent-Type: image/png\r\n\r\nthree\r\n"
      "--outer--\r\nepilogue";
  std::vector<MimePart> parts;
  parse_mime_parts(message, parts, 0);
  // Nested multiparts are flattened in document order: the two inner leaves come first, then the
  // image. The multiparts themselves are not parts.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].body(), "one");
  EXPECT_EQ(parts[1].body(), "two");
  EXPECT_EQ(parts[2].body(), "three");
  EXPECT_EQ(mhtml_part_path(parts[2], 2), "part-3.png");

  // parse_mime_parts appends to the vector, so it is cleared between calls that may have added
  // something.
  parts.clear();
  parse_mime_parts("Content-Type: text/html\n\n<p>all</p>", parts, 0);
  ASSERT_EQ(parts.size(), 1u);
  parts.clear();
  // A multipart whose delimiter never occurs yields no part at all, not one part with the whole
  // body.
  parse_mime_parts("Content-Type: multipart/related; boundary=b\n\nno delimiter here", parts, 0);
  EXPECT_TRUE(parts.empty());
  parse_mime_parts("Content-Type: text/html\nno blank line", parts, 0);
  EXPECT_TRUE(parts.empty());
  // Without a closing delimiter the last piece runs to the end.
  parse_mime_parts("Content-Type: multipart/mixed; boundary=b\n\n--b\n\nx\n--b\nA: 1\n\ny\n", parts, 0);
  ASSERT_EQ(parts.size(), 1u);  // the first piece, "x" without a blank line after it, gives nothing
  EXPECT_EQ(parts[0].body(), "y\n");

  // Nine nested levels: the ninth (depth 8) is one leaf holding its body undivided.
  std::string nested = "--l8\n\nleaf\n--l8--\n";
  // Built from the inside out: each round adds the header for its level and, except at level 0,
  // wraps the result in the delimiters of the level above. Level 0 is the message itself and has
  // nothing around it.
  for (int level = 8; level >= 0; --level) {
    const std::string header = "Content-Type: multipart/mixed; boundary=l" + std::to_string(level) + "\n\n";
    nested = level == 0 ? header + nested : "--l" + std::to_string(level - 1) + "\n" + header + nested + "--l" +
                                                 std::to_string(level - 1) + "--\n";
  }
  parts.clear();
  parse_mime_parts(nested, parts, 0);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].body(), "--l8\n\nleaf\n--l8--");  // less the line end before its parent's delimiter
}

TEST_F(ArchiveFiles, MhtmlOpensAsAnArchive) {
  // The image's body, "*", is not valid base64, so its node is expected with size 0 and an empty
  // text rather than an error.
  const std::string page =
      "From: <saved>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"B\"\r\n\r\n"
      "--B\r\nContent-Type: text/html; charset=\"windows-1251\"\r\nContent-Transfer-Encoding: quoted-printable\r\n"
      "Content-Location: https://host/page\r\n\r\n<p>=CF=F0=E8</p>\r\n"
      "--B\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\nContent-Location: https://host/i.png\r\n"
      "\r\n*\r\n--B--\r\n";
  auto got = archive_open(write("page.mht", page), {});
  ASSERT_TRUE(got.has_value()) << got.error().message();
  const ArchiveAdapter& a = **got;
  // The scheme is gone from the paths, the host has become a directory, and "page" has got its
  // extension from text/html.
  EXPECT_EQ(all_paths(a), (std::vector<std::string>{"/", "/host", "/host/page.html", "/host/i.png"}));
  const NodeId html = *find_path(a, "/host/page.html");
  // The transfer encoding is undone first and the charset applied after: =CF=F0=E8 becomes the
  // bytes CF F0 E8, three Cyrillic letters in windows-1251.
  EXPECT_EQ(a.default_value(html)->as_text(), "<p>\u041F\u0440\u0438</p>");
  EXPECT_EQ(a.metadata(html, "encoding")->as_text(), "windows-1251");
  const NodeId image = *find_path(a, "/host/i.png");
  EXPECT_EQ(a.metadata(image, "size")->as_quantity().magnitude, 0);
  EXPECT_EQ(a.default_value(image)->as_text(), "");

  // The caller's label wins over the charset in the part's own header. It is reported under its
  // canonical name: latin1 stands for windows-1252.
  DecodeOptions latin;
  latin.label = "latin1";
  auto declared = archive_open(write("page.mhtml", page), latin);
  ASSERT_TRUE(declared.has_value());
  EXPECT_EQ((*declared)->metadata(*find_path(**declared, "/host/page.html"), "encoding")->as_text(), "windows-1252");

  // Taken for a message by its head, whatever its name.
  auto sniffed = archive_open(write("page.bin", page), {});
  ASSERT_TRUE(sniffed.has_value());

  const std::string big = write("big.mht", page);
  // The message names the file and not a member, because the page is held in memory as a whole and
  // the bound applies to it.
  auto too_big = open_archive_bounded(big, {}, 100);
  ASSERT_FALSE(too_big.has_value());
  EXPECT_EQ(too_big.error().variant(), ArchiveError::Variant::TooLarge);
  EXPECT_EQ(too_big.error().message(), too_large(big, 100, "an MHTML page"));
  // Without a blank line the headers never end and no part is found, which is a Format error and
  // not an archive with an empty tree.
  auto no_parts = archive_open(write("none.mht", "Content-Type: text/html\r\nno blank line"), {});
  ASSERT_FALSE(no_parts.has_value());
  EXPECT_EQ(no_parts.error().variant(), ArchiveError::Variant::Format);
}

}  // namespace
}  // namespace nilvo
